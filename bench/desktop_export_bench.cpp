// The desktop host's feature converter and the pack's copy beside GDAL's
// GDALVectorTranslate (ogr2ogr as a library, in this process, with the same
// options and shapefile output), on one layer made once: 100,000 polygons of
// 20 vertices in a geographic system, ten attribute fields.
//   convert/projected   into UTM 10N               ogr2ogr -t_srs
//   convert/filtered    the same, about half kept  ogr2ogr -t_srs -spat -spat_srs
//   convert/plain       no projection              ogr2ogr
//   pack                10 % of the rows deleted   ogr2ogr (which skips them)
//   wizard              the map export wizard's    ogr2ogr
//                       run: shapefile, layer file,
//                       map file and summary
// The pack flushes every feature to the system, as the command does, and
// syncs the copy to the disk once (before its index is built).
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "crs/datum_table.h"
#include "desktop/host/feature_cursor.h"
#include "desktop/host/host_names.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/host_ui_scripted.h"
#include "desktop/host/ogr_workspace.h"
#include "desktop/host/role_factories.h"
#include "desktop/host/shapefile_workspace.h"
#include "desktop/tools/entry_points.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shapefile_set.h"
#include "formats/shape/shp_engine.h"
#include "platform/fs/fs.h"

namespace {

using namespace host;
namespace fsys = std::filesystem;

constexpr int kFeatures = 100000;
// The size of the "del" layer, and the row count the pack benchmarks report.
constexpr int kPackFeatures = kFeatures;
const char kGeo[] =
    "GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\","
    "6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
// Built around kGeo, so the target shares the source's NAD83 datum. Zone 10N's central meridian of
// -123 lies inside the layer's longitude range of -123.9 to -122.1.
const std::string kUtm =
    "PROJCS[\"NAD_1983_UTM_Zone_10N\"," + std::string(kGeo) +
    ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],"
    "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",-123.0],"
    "PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
// West half of the layer, in UTM 10N.
const HostEnvelope kHalf{300000, 3000000, 528000, 6000000};

std::string g_dir;

// Writes text files such as the .prj files and the desktop map, replacing any file already there.
void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The layer "src" (and "del", the same with every tenth row deleted).
void MakeLayer(const std::string& name, bool deleteTenth, int count) {
    // Polygons go in at 20 points each, with ten attribute fields: F0, F3, F6 and F9 are text of
    // width 16, F1, F4 and F7 are whole numbers of width 12, and F2, F5 and F8 are numbers with 4
    // decimals.
    ShpHandle h =
        ShpCreate(fs::DevicePathFromHost(g_dir + "/" + name + ".shp").c_str(), kShapePolygon, 0);
    DbfHandle t = ShpGetTable(h);
    for (int f = 0; f < 10; ++f) {
        const std::string n = "F" + std::to_string(f);
        if (f % 3 == 0)
            DbfAddField(t, n.c_str(), 'C', 16, 0);
        else
            DbfAddField(t, n.c_str(), 'N', 12, f % 3 == 1 ? 0 : 4);
    }
    std::vector<uint8_t> storage;
    HostGeometry g;
    g.shapeType = kShapePolygon;
    g.parts = {0};
    for (int i = 0; i < count; ++i) {
        // The centres form a grid of 1000 columns by 100 rows. For example, i = 12345 gives cx =
        // -123.9 + 1.8 * 345 / 1000 = -123.279 and cy = 36 + 3 * 12 / 100 = 36.36.
        const double cx = -123.9 + 1.8 * (i % 1000) / 1000.0, cy = 36.0 + 3.0 * (i / 1000) / 100.0;
        g.points.clear();
        for (int k = 0; k < 20; ++k) {
            // Angles run from 0 to -2π in 19 steps, so point 19 repeats point 0 and closes the
            // ring. The negative direction makes the ring clockwise, the shapefile order for an
            // outer ring.
            const double a = -2 * M_PI * k / 19;
            g.points.push_back({cx + 0.0005 * std::cos(a), cy + 0.0005 * std::sin(a)});
        }
        ShpAppendShape(h, RecordOfGeometry(g, storage));
        DbfReadRecord(t, i);
        for (int f = 0; f < 10; ++f) {
            if (f % 3 == 0)
                DbfPutText(t, f, text::FromUtf8("value " + std::to_string(i * 10 + f)).c_str());
            else
                DbfPutNumber(t, f, i * 0.5 + f);
        }
        DbfWriteRecord(t, i);
    }
    // Rows 0, 10, 20 and so on are deleted, which is 10,000 of the 100,000.
    if (deleteTenth)
        for (int i = 0; i < count; i += 10) DbfDeleteRecord(t, i);
    ShpClose(h);
    Write(g_dir + "/" + name + ".prj", kGeo);
}

// Runs its work once per process: g_dir stays set after the first call, and main removes it at the
// end.
void Setup() {
    if (!g_dir.empty()) return;
    char t[] = "/tmp/zn-export-bench-XXXXXX";
    g_dir = mkdtemp(t);
    fs::SetDeviceRoot("/");
    EnsureGdal();
    // The datum table is read from the source tree, so the benchmark has to run where
    // ZN_SOURCE_DIR still exists.
    SetDatumTableFile(fs::DevicePathFromHost(ZN_SOURCE_DIR "/data/System/znDatums.dbf"));
    MakeLayer("src", false, kFeatures);
    MakeLayer("del", true, kPackFeatures);
    Write(g_dir + "/utm.prj", kUtm);
}

// Each timed run must write fresh files, so every file of the output's shapefile set is removed
// first, with timing paused.
void RemoveOutput(const std::string& name) {
    for (const std::string& ext : DottedExtensions(kShapefileFiles))
        fsys::remove(g_dir + "/" + name + ext);
}

void Ours(benchmark::State& state, const std::string& target, bool filtered) {
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput("ours");
        state.ResumeTiming();
        // The conversion is timed from here, including opening the source and validating its
        // fields.
        auto src = OpenShapefileClass(g_dir, "src");
        auto checker = CreateFieldChecker();
        checker->SetInputWorkspace(src->Dataset()->Workspace());
        std::vector<HostField> fields;
        checker->Validate(src->Fields(), &fields);
        HostGeometryDef def = src->GeometryDef();
        def.reference = SpatialReferenceFromPrj(target);
        // The converter opens the source again by name, so this handle, opened only for its fields
        // and geometry definition, is released first.
        src.reset();
        auto filter = CreateSpatialFilter();
        filter->SetGeometry(kHalf);
        // Only the filtered variant passes the spatial filter set to kHalf; the others convert
        // every feature.
        CreateFeatureDataConverter()->Convert(
            FeatureClassName(g_dir, kShapefileWorkspaceFactory, "src"),
            filtered ? filter.get() : nullptr, nullptr,
            FeatureClassName(g_dir, kShapefileWorkspaceFactory, "ours"), def, fields, 1000);
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

void Gdal(benchmark::State& state, const std::string& source, std::vector<std::string> args) {
    Setup();
    std::vector<char*> argv;
    // The argv pointers point into args, which lives for the whole call. The trailing null ends
    // the list for GDALVectorTranslateOptionsNew.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput("gdal");
        state.ResumeTiming();
        GDALVectorTranslateOptions* o = GDALVectorTranslateOptionsNew(argv.data(), nullptr);
        GDALDatasetH in = GDALOpenEx((g_dir + "/" + source + ".shp").c_str(), GDAL_OF_VECTOR,
                                     nullptr, nullptr, nullptr);
        int err = 0;
        GDALDatasetH out =
            GDALVectorTranslate((g_dir + "/gdal.shp").c_str(), nullptr, 1, &in, o, &err);
        // The output is written when GDALClose is called, so closing it stays inside the timed
        // part.
        GDALClose(out);
        GDALClose(in);
        GDALVectorTranslateOptionsFree(o);
        // A run that fails is reported as an error instead of a time.
        if (err) state.SkipWithError("GDALVectorTranslate failed");
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

void BM_ConvertProjected_Ours(benchmark::State& s) {
    Ours(s, kUtm, false);
}
void BM_ConvertProjected_Ogr2ogr(benchmark::State& s) {
    // Setup must run before g_dir is read to build the arguments; Gdal's own Setup call comes too
    // late for that.
    Setup();
    Gdal(s, "src", {"-f", "ESRI Shapefile", "-t_srs", g_dir + "/utm.prj"});
}
void BM_ConvertFiltered_Ours(benchmark::State& s) {
    Ours(s, kUtm, true);
}
void BM_ConvertFiltered_Ogr2ogr(benchmark::State& s) {
    Setup();
    // The -spat box repeats kHalf, given in UTM 10N through -spat_srs, so both sides keep the same
    // features.
    Gdal(s, "src",
         {"-f", "ESRI Shapefile", "-t_srs", g_dir + "/utm.prj", "-spat", "300000", "3000000",
          "528000", "6000000", "-spat_srs", g_dir + "/utm.prj"});
}
void BM_ConvertPlain_Ours(benchmark::State& s) {
    Ours(s, kGeo, false);
}
void BM_ConvertPlain_Ogr2ogr(benchmark::State& s) {
    Gdal(s, "src", {"-f", "ESRI Shapefile"});
}

// The pack's copy: every row the cursor gives, through a buffered insert
// cursor flushed after each feature, as the pack does; AddIndex syncs it.
void BM_Pack_Ours(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput("packed");
        state.ResumeTiming();
        // The source is "del", so the cursor meets the 10,000 deleted rows as well.
        auto src = OpenShapefileClass(g_dir, "del");
        const auto fields = src->Fields();
        auto target = OpenShapefileWorkspace(g_dir)->CreateFeatureClass("packed", fields, "Shape");
        auto insert = target->Insert(true);
        HostFeature buffer = target->CreateFeatureBuffer();
        auto cursor = src->Search(nullptr, true);
        while (HostFeature* f = cursor->NextFeature()) {
            // Only editable attribute values are copied; the object ID and geometry fields are
            // skipped, and the shape is set on its own just below.
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].editable && fields[i].fieldType != kFieldOID &&
                    fields[i].fieldType != kFieldGeometry)
                    buffer.values[i] = f->values[i];
            buffer.shape = f->shape;
            insert->InsertFeature(buffer);
            insert->Flush();
        }
        insert->Flush();
        // The insert cursor is released before the index is built, and AddIndex does the single
        // sync to disk.
        insert.reset();
        target->AddIndex("Sp_Idx", {"Shape"});
    }
    // Counts every row of the layer, the deleted ones included.
    state.SetItemsProcessed(state.iterations() * kPackFeatures);
}
// The whole wizard through the scripted host: the layer in a desktop map
// of its own system (as ogr2ogr's plain copy), the full layer extent, into
// a fresh folder each time.
void BM_Wizard_Ours(benchmark::State& state) {
    Setup();
    Write(g_dir + "/bench.dmap",
          "<desktopmap version=\"1\"><map name=\"m\"><coordsys prj=\"src.prj\"/>"
          "<view xmin=\"-124\" ymin=\"35.9\" xmax=\"-122\" ymax=\"39.1\"/>"
          "<layer kind=\"feature\" name=\"src\"><data workspace=\".\" dataset=\"src\"/>"
          "<simplerenderer><simplefill color=\"200,180,120\"/></simplerenderer></layer>"
          "</map></desktopmap>");
    const std::string out = g_dir + "/wizard";
    // Each press, choose and type answers one step of the wizard in order. The output folder is
    // typed in, so it must be in place before the run.
    const std::string answers =
        "dialog \"Zarnip Map Wizard\" press=\"Next >\" choose=\"Full layer extent\" "
        "press=\"Next >\" type=\"txtFolderName=" +
        out + "\" type=\"txtMapName=Bench\" press=\"&Finish\" press=\"&OK\"\n";
    for (auto _ : state) {
        state.PauseTiming();
        fsys::remove_all(out);
        fsys::create_directory(out);
        int bad = 0;
        auto parsed = ParseAnswers(answers, &bad);
        // Any prompt that reaches this callback throws, with the prompt's text as the message.
        ScriptedHostUi ui(*parsed,
                          [](const std::string& prompt) { throw std::runtime_error(prompt); });
        DmapError e;
        auto app = OpenHostDocument(g_dir + "/bench.dmap", ui, &e);
        if (!app) {
            state.SkipWithError(e.Text().c_str());
            break;
        }
        auto map = app->Document()->FocusMap();
        // Only RunMapWizard is timed; opening the document before it and checking its output after
        // it are not.
        state.ResumeTiming();
        zntools8::RunMapWizard(*app, map, {map->Layer(0)});
        state.PauseTiming();
        // A run also counts as failed when answers are left over, since then the wizard skipped
        // steps the script expected.
        if (!fsys::exists(out + "/src.shp") || !fsys::exists(out + "/Bench.znm") ||
            !fsys::exists(out + "/Summary.txt") || ui.AnswersLeft() != 0)
            state.SkipWithError("the wizard did not write its files");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

void BM_Pack_Ogr2ogr(benchmark::State& s) {
    Gdal(s, "del", {"-f", "ESRI Shapefile"});
    // Replaces the count Gdal set with the pack's row count, which is the same number while
    // kPackFeatures equals kFeatures.
    s.SetItemsProcessed(s.iterations() * kPackFeatures);
}

// Each iteration writes 100,000 polygons, so the iteration counts are fixed and kept small.
BENCHMARK(BM_ConvertProjected_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertProjected_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertFiltered_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertFiltered_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertPlain_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertPlain_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Pack_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pack_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Wizard_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The scratch folder is removed only when a benchmark has created it.
    if (!g_dir.empty()) fsys::remove_all(g_dir);
    return 0;
}
