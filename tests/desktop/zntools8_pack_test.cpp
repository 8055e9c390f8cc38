// The add-in's Pack Shapefile command over the host's roles: the pack in
// place against GDAL's own repack, new and existing destinations, the
// dialog's boxes, and a failure at each step that leaves the user's files
// and map as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "crs/wkt.h"
#include "desktop/host/feature_cursor.h"
#include "desktop/host/host_faults.h"
#include "desktop/host/host_objects.h"
#include "desktop/host/host_ui_scripted.h"
#include "desktop/tools/pack_shapefile.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/spatial_index.h"
#include "platform/fs/fs.h"
#include "tests/desktop/zntools3_test_util.h"
#include "tests/support/run_command.h"

namespace {

using namespace host;
using namespace zntools8;
using testsupport::RunCommand;
using zn3test::ReadAll;
using zn3test::WriteAll;
namespace fsys = std::filesystem;

// Thrown by the scripted UI's fallback when a prompt arrives that the script did not answer, so an
// unexpected prompt fails the test with the prompt's text instead of waiting for input.
struct Unanswered : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Written as the .prj of every test shapefile, and parsed again in the in-place test to compare
// the packed .prj's projection with it.
const char kUtm10[] =
    "PROJCS[\"NAD_1983_UTM_Zone_10N\",GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_"
    "1983\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
    "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0]"
    ","
    "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",-123.0],PARAMETER[\"Scale_"
    "Factor\","
    "0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";

// Each test gets a fresh temp folder; the data, the .dmap document and any temp or backup files
// the tool makes all live there side by side.
class Pack : public ::testing::Test {
protected:
    // Resets the file layer's root, mounts and test hooks, the host fault table and the engine's
    // test state, so no fault or hook from an earlier test reaches this one; then caches the
    // folder that the documents use as their workspace.
    void SetUp() override {
        fs::SetDeviceRoot("/");
        fs::ClearMounts();
        fs::test::Reset();
        HostFaults::Reset();
        ShpResetForTests();
        folder = dir.Path("");
    }
    // Clears injected file faults, host faults and configuration again, so a fault armed by a test
    // that stopped at a failed assertion cannot reach the next test.
    void TearDown() override {
        fs::test::Reset();
        HostFaults::Reset();
        fs::ResetConfiguration();
    }
    std::string P(const std::string& name) const { return dir.Path(name); }

    // A polygon shapefile of 12 records (NAME "row<i>", VALUE i * 1.25) with
    // records 2 and 7 deleted by the engine and rows 4 and 9 flagged '*' only
    // in the .dbf; language driver 0x57, a .prj and an index.
    void MakeDeletedRows(const std::string& name) {
        // The engine takes device paths, so the host path is mapped first; the last argument is
        // passed as 0.
        ShpHandle h = ShpCreate(fs::DevicePathFromHost(P(name + ".shp")).c_str(), kShapePolygon, 0);
        ASSERT_NE(h, nullptr);
        DbfHandle t = ShpGetTable(h);
        ASSERT_EQ(DbfAddField(t, "NAME", 'C', 10, 0), 0);
        ASSERT_EQ(DbfAddField(t, "VALUE", 'N', 8, 2), 1);
        DbfSetLanguageDriverId(t, 0x57);
        std::vector<uint8_t> storage;
        // Record i is a 200 by 200 square whose corner steps 400 east and 300 north per record,
        // e.g. i = 3 starts at (551200, 4177900), so no two boxes overlap; each appended index
        // must equal i, and the attribute row is read, filled and written back under that number.
        for (int i = 0; i < 12; ++i) {
            HostGeometry g;
            g.shapeType = kShapePolygon;
            g.parts = {0};
            const double x = 550000 + 400.0 * i, y = 4177000 + 300.0 * i;
            g.points = {{x, y}, {x, y + 200}, {x + 200, y + 200}, {x + 200, y}, {x, y}};
            ASSERT_EQ(ShpAppendShape(h, RecordOfGeometry(g, storage)), i);
            ASSERT_TRUE(DbfReadRecord(t, i));
            DbfPutText(t, 0, text::FromUtf8("row" + std::to_string(i)).c_str());
            DbfPutNumber(t, 1, i * 1.25);
            ASSERT_TRUE(DbfWriteRecord(t, i));
        }
        // Two kinds of deletion, engine-side on 2 and 7 and a bare '*' flag on 4 and 9, so a pack
        // must drop both; 12 − 4 leaves 8 records, the progress maximum the in-place test expects.
        for (int d : {2, 7}) ASSERT_EQ(ShpDeleteShape(h, d, 0), 1);
        for (int d : {4, 9}) ASSERT_TRUE(DbfDeleteRecord(t, d));
        // The index is rebuilt after the deletions, so the source carries an index of its current
        // state.
        CSpatialIndex index;
        ASSERT_TRUE(index.Rebuild(h));
        ShpClose(h);
        WriteAll(P(name + ".prj"), kUtm10);
    }

    // A map: a raster, the layer "Parcels" showing `dataset`, a layer of
    // another shapefile; the selected layer as given.
    std::shared_ptr<HostApplicationImpl> Open(const std::string& dataset,
                                              const std::string& selected, IHostUi& ui) {
        // Layer order is Ortho, Parcels, Cities, so Parcels sits at index 1 with renderer label
        // "Parcels"; Cities is a feature layer over a GeoPackage in an ogr workspace, a feature
        // layer that is not a shapefile.
        const std::string dmap =
            "<desktopmap version=\"1\"><map name=\"m\" selected=\"" + selected +
            "\">"
            "<layer kind=\"raster\" name=\"Ortho\" file=\"ortho.jpg\"/>"
            "<layer kind=\"feature\" name=\"Parcels\"><data workspace=\"" +
            folder + "\" dataset=\"" + dataset +
            "\"/><simplerenderer label=\"Parcels\"><simplefill hsv=\"120,100,50\" style=\"solid\"/>"
            "</simplerenderer></layer>"
            "<layer kind=\"feature\" name=\"Cities\"><data workspace=\"" +
            folder +
            "\" dataset=\"cities.gpkg\" wskind=\"ogr\"/></layer>"
            "</map></desktopmap>";
        // Written beside the data; Snapshot skips .dmap files, so the tool saving the document
        // never counts as a change to the user's files.
        const std::string path = dir.Write("m.dmap", dmap);
        DmapError e;
        auto app = OpenHostDocument(path, ui, &e);
        // EXPECT rather than ASSERT because the helper returns a value; the parser's error text is
        // shown when the document does not open.
        EXPECT_TRUE(app) << e.Text();
        return app;
    }

    // A malformed script line is reported by its number and the UI then starts with no answers;
    // every prompt past the script throws Unanswered.
    ScriptedHostUi Ui(const std::string& answers) {
        int bad = 0;
        auto parsed = ParseAnswers(answers, &bad);
        EXPECT_TRUE(parsed) << "answers line " << bad;
        return ScriptedHostUi(parsed.value_or(std::deque<ScriptedAnswer>{}),
                              [](const std::string& prompt) { throw Unanswered(prompt); });
    }

    // Maps file name to bytes for every non-.dmap file whose name begins with the prefix;
    // rfind(prefix, 0) == 0 is a starts-with test, and the empty prefix matches every name.
    std::map<std::string, std::string> Snapshot(const std::string& prefix = "") const {
        std::map<std::string, std::string> files;
        for (const auto& e : fsys::directory_iterator(dir.Path("")))
            if (e.path().filename().string().rfind(prefix, 0) == 0 &&
                e.path().extension() != ".dmap")
                files[e.path().filename().string()] = ReadAll(e.path().string());
        return files;
    }
    // " -name" for a file only in a, " ~name" for changed bytes, " +name" for a file only in b;
    // e.g. a = {x.shp}, b = {x.shp changed, y.tmp} gives " ~x.shp +y.tmp", and "" means identical.
    static std::string Diff(const std::map<std::string, std::string>& a,
                            const std::map<std::string, std::string>& b) {
        std::string out;
        for (const auto& [n, bytes] : a) {
            auto it = b.find(n);
            if (it == b.end())
                out += " -" + n;
            else if (it->second != bytes)
                out += " ~" + n;
        }
        for (const auto& [n, bytes] : b)
            if (!a.count(n)) out += " +" + n;
        return out;
    }

    // Names of the focus map's layers in index order.
    std::vector<std::string> LayerNames(IHostApplication& app) {
        std::vector<std::string> out;
        auto map = app.Document()->FocusMap();
        for (int i = 0; i < map->LayerCount(); ++i) out.push_back(map->Layer(i)->Name());
        return out;
    }
    // "(none)" when the layer is not a geo feature layer or has no renderer, "(other)" when its
    // renderer is not a simple one.
    std::string RendererLabel(IHostApplication& app, int index) {
        auto l = std::dynamic_pointer_cast<IHostGeoFeatureLayer>(
            app.Document()->FocusMap()->Layer(index));
        if (!l || !l->Renderer()) return "(none)";
        auto simple = std::dynamic_pointer_cast<IHostSimpleRenderer>(l->Renderer());
        return simple ? simple->Label() : "(other)";
    }

    zn3test::TempDir dir;
    std::string folder;
};

TEST_F(Pack, InPlaceEqualsGdalsRepackAndTheLayerComesBack) {
    MakeDeletedRows("del");
    // GDAL's own repack of a copy is the reference.
    fsys::create_directory(P("ref"));
    // A twin of the four files goes into ref, so GDAL repacks the twin while the tool packs the
    // original.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        fsys::copy_file(P(std::string("del") + ext), P(std::string("ref/del") + ext));
    int st = -1;
    // st receives the command's exit status; REPACK is sent as OGR SQL on the copy.
    RunCommand("ogrinfo -q " + P("ref/del.shp") + " -sql 'REPACK del' 2>&1", &st);
    ASSERT_EQ(st, 0);

    ScriptedHostUi ui = Ui("");
    auto app = Open("del", "Parcels", ui);
    PackShapefileDialog d;
    d.Initialize(*app);
    d.Prefill();
    // Prefill takes the source from the selected layer's workspace and dataset and proposes the
    // layer's name in the same folder as destination.
    EXPECT_EQ(d.Path(0), folder + "/del");
    EXPECT_EQ(d.Path(1), folder + "/Parcels");
    EXPECT_TRUE(d.OkEnabled());
    d.Edit(1, folder + "/del");  // in place
    ASSERT_TRUE(d.Act("press", "&OK"));
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(d.DoneText(), "Finished!");
    // Both 8: the records that survive the four deletions.
    EXPECT_EQ(d.ProgressMaximum(), 8);
    EXPECT_EQ(d.ProgressPeak(), 8);
    EXPECT_EQ(ui.Log().find("Failed"), std::string::npos) << ui.Log();

    // The same features as GDAL's repack holds.
    EXPECT_EQ(
        RunCommand("ogrinfo -al -q " + P("del.shp") + " | grep -v -e DBF_DATE -e Metadata", &st),
        RunCommand("ogrinfo -al -q " + P("ref/del.shp") + " | grep -v -e DBF_DATE -e Metadata",
                   &st));
    const std::string dump = RunCommand("dbfdump " + P("del.dbf"), &st);
    EXPECT_EQ(dump.find("(DELETED)"), std::string::npos);
    EXPECT_EQ(dump, RunCommand("dbfdump " + P("ref/del.dbf"), &st));
    EXPECT_EQ(RunCommand("shpdump -ro " + P("del.shp") + " | tail -n +2", &st),
              RunCommand("shpdump -ro " + P("ref/del.shp") + " | tail -n +2", &st));
    // Byte 29 of a dBase header holds the language driver id, which must survive the pack.
    EXPECT_EQ(static_cast<unsigned char>(ReadAll(P("del.dbf"))[29]), 0x57);
    CWktCoordSys a, b;
    ASSERT_TRUE(a.ReadPrjFile(fs::DevicePathFromHost(P("del.prj"))));
    ASSERT_TRUE(b.ParseWkt(text::FromUtf8(kUtm10)));
    // Compared as parsed projections, so text differences in the written WKT do not matter.
    EXPECT_TRUE(a.CreateProjection()->IsEqual(b.CreateProjection().get()));
    // No temporary or backup file stays.
    for (const auto& [name, bytes] : Snapshot())
        EXPECT_EQ(name.find("____________"), std::string::npos) << name;

    // The new index answers like a scan of the boxes.
    ShpHandle h = ShpOpen(fs::DevicePathFromHost(P("del.shp")).c_str(), 0);
    ASSERT_NE(h, nullptr);
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(h));
    // Twenty rectangles that drift and grow with q; q = 0 is (550000, 4177000)–(550300, 4177400).
    for (int q = 0; q < 20; ++q) {
        const CDoubleRect rect(550000 + 173.0 * q, 4177000 + 131.0 * q, 550300 + 211.0 * q,
                               4177400 + 160.0 * q);
        std::set<int> brute, found;
        for (int i = 0; i < ShpGetRecordCount(h); ++i) {
            CDoubleRect box;
            ShpGetShapeBounds(ShpReadShape(h, i), &box);
            if (box.Intersects(rect)) brute.insert(i);
        }
        index.QueryRect(rect, 0);
        const uint32_t* bits = index.GetResultData(0);
        for (int i = 0; i < ShpGetRecordCount(h); ++i) {
            CDoubleRect box;
            ShpGetShapeBounds(ShpReadShape(h, i), &box);
            // Bit i + 1 marks record i, e.g. i = 0 is word 0 bit 1 and i = 31 is word 1 bit 0; the
            // box test trims extra candidates, so found equals brute only if the index misses no
            // hit.
            if (bits && (bits[(i + 1) / 32] & (1u << ((i + 1) % 32))) && box.Intersects(rect))
                found.insert(i);
        }
        EXPECT_EQ(found, brute) << q;
    }
    index.Close();
    ShpClose(h);

    // The layer is back at its place with its renderer, named after the class.
    EXPECT_EQ(LayerNames(*app), (std::vector<std::string>{"Ortho", "del", "Cities"}));
    EXPECT_EQ(RendererLabel(*app, 1), "Parcels");
    // And the document was saved with it.
    DmapError e;
    // Read back from disk, so the check covers the saved document, not the in-memory map.
    auto saved = ReadDmapFile(P("m.dmap"), &e);
    ASSERT_TRUE(saved) << e.Text();
    EXPECT_EQ(saved->maps[0].layers[1]->name, "del");
}

TEST_F(Pack, NewDestinationIsAddedOnTopAndTheSourceStays) {
    MakeDeletedRows("del");
    // A later Diff against Snapshot("del") fails on any changed source file or any leftover
    // del-prefixed file.
    const auto source = Snapshot("del");
    ScriptedHostUi ui = Ui("");
    auto app = Open("del", "Parcels", ui);
    PackShapefileDialog d;
    d.Initialize(*app);
    d.Prefill();  // destination: the layer's name, a new shapefile
    ASSERT_TRUE(d.Act("press", "&OK"));
    EXPECT_EQ(d.DoneText(), "Finished!");
    EXPECT_EQ(Diff(source, Snapshot("del")), "");
    // The new layer goes on top under the old layer's name; the source layer stays.
    EXPECT_EQ(LayerNames(*app),
              (std::vector<std::string>{"Parcels", "Ortho", "Parcels", "Cities"}));
    // The new shapefile gets an .sbn index and no .znl file.
    EXPECT_TRUE(fsys::exists(P("Parcels.sbn")));
    EXPECT_FALSE(fsys::exists(P("Parcels.znl")));
    int st = -1;
    EXPECT_EQ(RunCommand("dbfdump " + P("Parcels.dbf"), &st).find("(DELETED)"), std::string::npos);
}

TEST_F(Pack, ExistingDestinationNoLayerShowsIsReplacedWithoutALayer) {
    MakeDeletedRows("del");
    MakeDeletedRows("other");
    ScriptedHostUi ui = Ui("");
    auto app = Open("del", "Parcels", ui);
    PackShapefileDialog d;
    d.Initialize(*app);
    d.Prefill();
    d.Edit(1, folder + "/other");
    ASSERT_TRUE(d.Act("press", "&OK"));
    EXPECT_EQ(d.DoneText(), "Finished!");
    // "other" exists but no layer shows it, so it is replaced and the map keeps its three layers.
    EXPECT_EQ(LayerNames(*app), (std::vector<std::string>{"Ortho", "Parcels", "Cities"}));
    int st = -1;
    EXPECT_EQ(RunCommand("dbfdump " + P("other.dbf"), &st).find("(DELETED)"), std::string::npos);
}

// A pack into an existing shapefile of another name replaces its whole set:
// the old index files (spatial and attribute), projection and code page
// go, and only the packed set with the source's projection is left.
TEST_F(Pack, ReplacingADestinationLeavesNoFileOfItsOldSet) {
    MakeDeletedRows("del");
    MakeDeletedRows("old");
    // These extra files exist only in old's set, each holding the text "old", to show the whole
    // set is replaced.
    for (const char* ext : {".ain", ".aih", ".cpg", ".prj"})
        WriteAll(P(std::string("old") + ext), "old");
    ScriptedHostUi ui = Ui("");
    auto app = Open("del", "Parcels", ui);
    PackShapefileDialog d;
    d.Initialize(*app);
    d.Prefill();
    d.Edit(1, folder + "/old");
    ASSERT_TRUE(d.Act("press", "&OK"));
    EXPECT_EQ(d.DoneText(), "Finished!");
    std::vector<std::string> left;
    // std::map keeps names sorted, which is the order of the expected list.
    for (const auto& [name, bytes] : Snapshot("old.")) left.push_back(name);
    EXPECT_EQ(left, (std::vector<std::string>{"old.dbf", "old.prj", "old.sbn", "old.sbx", "old.shp",
                                              "old.shx"}));
    EXPECT_NE(ReadAll(P("old.prj")), "old");  // the source's projection
}

TEST_F(Pack, BoxesFillOnlyFromAShapefileLayer) {
    ScriptedHostUi ui = Ui("");
    // A raster, an ogr layer and no selection: none is a shapefile layer, so both boxes stay
    // empty.
    for (const char* selected : {"Ortho", "Cities", ""}) {
        SCOPED_TRACE(selected);
        auto app = Open("del", selected, ui);
        PackShapefileDialog d;
        d.Initialize(*app);
        d.Prefill();
        EXPECT_EQ(d.Path(0), "");
        EXPECT_EQ(d.Path(1), "");
        EXPECT_FALSE(d.OkEnabled());
        EXPECT_FALSE(d.Act("press", "&OK"));
        // A source of spaces only counts as empty: OK stays disabled.
        d.Edit(0, "   ");
        d.Edit(1, folder + "/x");
        EXPECT_FALSE(d.OkEnabled());
        d.Edit(0, folder + "/y");
        EXPECT_TRUE(d.OkEnabled());
        // Nothing ran, so there is no done text.
        EXPECT_EQ(d.DoneText(), "");
    }
    // Browsing: the filter, the flags as the host knows them, the ".shp" cut,
    // and the source copied into an empty destination.
    ScriptedHostUi browse = Ui("file \"Select input shapefile\" path=" + folder +
                               "/a.shp\n"
                               "file \"Save output shapefile as...\" cancel\n");
    auto app = Open("del", "", browse);
    PackShapefileDialog d;
    d.Initialize(*app);
    // The ".shp" is cut, and the empty destination takes the same path.
    d.Browse(PackShapefileDialog::kSource);
    EXPECT_EQ(d.Path(0), folder + "/a");
    EXPECT_EQ(d.Path(1), folder + "/a");
    EXPECT_TRUE(d.OkEnabled());
    // Cancelling leaves the destination as it was.
    d.Browse(PackShapefileDialog::kDestination);
    EXPECT_EQ(d.Path(1), folder + "/a");
    // How the tool's open and save flag values, and the raw value 0x1002, translate into the
    // host's file dialog flags.
    EXPECT_EQ(MapFileDialogFlags(kPackOpenFlags), kFileCreatePrompt);
    EXPECT_EQ(MapFileDialogFlags(kPackSaveFlags), 0u);
    EXPECT_EQ(MapFileDialogFlags(0x1002), kFileMustExist | kFileOverwritePrompt);
}

// A failure at any write, rename or host call of the pack: the user's files
// byte for byte, the layer back at its place with its renderer and name, the
// failure message and no "Finished!"; in place and to a new destination.
TEST_F(Pack, EveryFailureLeavesFilesAndMapAsTheyWere) {
    MakeDeletedRows("del");
    // Restored into the folder after each run that succeeds, so every case starts from the same
    // files.
    const auto original = Snapshot();
    struct Case {
        std::string what;
        // count bounds k: the k-th write fails for k up to 400, the disk holds k × 700 bytes for k
        // up to 12, the k-th flush fails for k up to 60.
        std::function<void(int)> arm;  // arms the k-th fault; k = 0 for the named ones
        int count;
    };
    std::vector<Case> cases = {
        {"write", [](int k) { fs::test::FailNthWrite(k); }, 400},
        {"full disk", [](int k) { fs::test::SetWriteBudget(static_cast<uint64_t>(k) * 700); }, 12},
        {"disk sync", [](int k) { fs::test::FailNthFlush(k); }, 60},
    };
    const char* ops[] = {"IHostWorkspaceFactory::OpenFromFile",
                         "IHostWorkspace::CreateFeatureClass",
                         "IHostInsertCursor::InsertFeature",
                         "IHostInsertCursor::Flush",
                         "IHostFeatureCursor::NextFeature",
                         "IHostMap::DeleteLayer",
                         "IHostFeatureClass::AddIndex",
                         "IHostMap::AddLayer",
                         "IHostMap::MoveLayer",
                         "IHostGeoFeatureLayer::SetRenderer"};
    // Each host call fails on its first or its second use, one case each.
    for (const char* op : ops)
        for (int n : {1, 2})
            cases.push_back({std::string(op) + " #" + std::to_string(n),
                             [op, n](int) { HostFaults::FailNth(op, n); }, 1});
    // Access is denied on del's own files, so every rename onto them fails.
    for (const char* ext : {".shp", ".dbf", ".sbn", ".prj"})
        cases.push_back({std::string("rename of del") + ext,
                         [this, ext](int) {
                             fs::test::FailPath(fs::DevicePathFromHost(P(std::string("del") + ext)),
                                                fs::kErrorAccessDenied);
                         },
                         1});
    for (const bool inPlace : {true, false}) {
        int failures = 0;
        for (const Case& c : cases) {
            // Once a run succeeds the fault was never reached, so the files are restored and the
            // loop moves to the next case.
            for (int k = 1; k <= c.count; ++k) {
                SCOPED_TRACE(c.what + " " + std::to_string(k) + (inPlace ? " in place" : " new"));
                ScriptedHostUi ui = Ui("message \"Zarnip Tools\" OK\n");
                auto app = Open("del", "Parcels", ui);
                PackShapefileDialog d;
                d.Initialize(*app);
                d.Prefill();
                if (inPlace) d.Edit(1, folder + "/del");
                // Armed after Prefill, so opening the document and filling the boxes use up none
                // of the counted faults.
                c.arm(k);
                ASSERT_TRUE(d.Act("press", "&OK"));
                // Failure is read from the message in the UI log, not from DoneText.
                const bool failed =
                    ui.Log().find("Failed to compact the shapefile!") != std::string::npos;
                // Faults are cleared before checking, so Snapshot and the map calls below run
                // normally.
                fs::test::Reset();
                HostFaults::Reset();
                EXPECT_TRUE(d.Finished());
                if (!failed) {
                    // Success: the fault was never reached. Start again from the original.
                    EXPECT_EQ(d.DoneText(), "Finished!");
                    for (const auto& e : fsys::directory_iterator(dir.Path("")))
                        if (e.path().extension() != ".dmap") fsys::remove(e.path());
                    for (const auto& [name, bytes] : original) WriteAll(P(name), bytes);
                    break;
                }
                ++failures;
                EXPECT_NE(d.DoneText(), "Finished!");
                // Byte for byte as before, with no temp or backup file left.
                EXPECT_EQ(Diff(original, Snapshot()), "");
                EXPECT_EQ(LayerNames(*app),
                          (std::vector<std::string>{"Ortho", "Parcels", "Cities"}));
                EXPECT_EQ(RendererLabel(*app, 1), "Parcels");
                EXPECT_NE(ui.Log().find("icon: stop"), std::string::npos);
            }
        }
        // In each mode more than 30 armed faults must really be hit.
        EXPECT_GT(failures, 30);
    }
}

// What each disk sync saw: the file, its size, and whether D still held its
// own bytes then.
struct SyncSeen {
    // The file being flushed.
    std::string path;
    // Its size at flush time; the error_code overload returns (uintmax_t)-1 if the size could not
    // be read.
    uintmax_t size;
    // Whether del.shp still held its bytes from before the pack.
    bool destUntouched;
};
// File-scope so the capture-free flush hook can reach them.
std::vector<SyncSeen> g_syncs;
std::string g_destShp, g_destShpBytes;

TEST_F(Pack, TheWholeCopyIsSyncedOnceBeforeItTakesTheNames) {
    MakeDeletedRows("del");
    g_syncs.clear();
    g_destShp = P("del.shp");
    g_destShpBytes = ReadAll(g_destShp);
    // Records every flush the pack makes, with the state of del.shp at that moment.
    fs::test::OnFlush([](const std::string& path) {
        std::error_code e;
        g_syncs.push_back({path, fsys::file_size(path, e), ReadAll(g_destShp) == g_destShpBytes});
    });
    ScriptedHostUi ui = Ui("");
    auto app = Open("del", "Parcels", ui);
    PackShapefileDialog d;
    d.Initialize(*app);
    d.Prefill();
    d.Edit(1, folder + "/del");
    ASSERT_TRUE(d.Act("press", "&OK"));
    // Unhooked before the assertions, so nothing else is recorded.
    fs::test::OnFlush(nullptr);
    ASSERT_EQ(d.DoneText(), "Finished!");
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        SCOPED_TRACE(ext);
        // The temp name is D's name with a run of underscores and TEMP.
        const std::string temp = P(std::string("del____________TEMP") + ext);
        int syncs = 0;
        bool complete = false;
        for (const SyncSeen& s : g_syncs) {
            if (s.path != temp) continue;
            ++syncs;
            // The last sync holds every byte that is then renamed to D's name.
            complete = s.size == fsys::file_size(P(std::string("del") + ext)) && s.destUntouched;
        }
        EXPECT_TRUE(complete);
        // Not once per feature (ten are copied).
        EXPECT_LE(syncs, 4);
    }
}

TEST_F(Pack, LeftoverTempFilesGoAndBackupsRefuse) {
    MakeDeletedRows("del");
    // Leftover temp files are in the way; the pack must still succeed and remove them.
    WriteAll(P("del____________TEMP.shp"), "junk");
    WriteAll(P("del____________TEMP.dbf"), "junk");
    {
        ScriptedHostUi ui = Ui("");
        auto app = Open("del", "Parcels", ui);
        PackShapefileDialog d;
        d.Initialize(*app);
        d.Prefill();
        d.Edit(1, folder + "/del");
        ASSERT_TRUE(d.Act("press", "&OK"));
        EXPECT_EQ(d.DoneText(), "Finished!") << ui.Log();
        EXPECT_FALSE(fsys::exists(P("del____________TEMP.shp")));
    }
    // A leftover backup makes the tool refuse, and nothing changes, the backup included.
    WriteAll(P("del____________BACKUP.shp"), "the only copy");
    const auto before = Snapshot();
    ScriptedHostUi ui = Ui("message \"Zarnip Tools\" OK\n");
    auto app = Open("del", "Parcels", ui);
    PackShapefileDialog d;
    d.Initialize(*app);
    d.Prefill();
    d.Edit(1, folder + "/del");
    ASSERT_TRUE(d.Act("press", "&OK"));
    // The message ends with CR LF.
    EXPECT_NE(ui.Log().find("Failed to compact the shapefile!\r\n"), std::string::npos);
    EXPECT_NE(d.DoneText(), "Finished!");
    EXPECT_EQ(Diff(before, Snapshot()), "");
}

// The command's click runs the whole dialog through the host's interface.
TEST_F(Pack, TheCommandRunsTheDialog) {
    MakeDeletedRows("del");
    ScriptedHostUi ui =
        Ui("dialog \"Zarnip Pack Shapefile Tool\" type=destination=" + folder + "/del press=&OK\n");
    auto app = Open("del", "Parcels", ui);
    // Runs the dialog through the host's UI; the log shows the prefilled source.
    ShowPackShapefile(*app);
    EXPECT_NE(ui.Log().find("source: " + folder + "/del"), std::string::npos) << ui.Log();
    // Every scripted answer was used.
    EXPECT_EQ(ui.AnswersLeft(), 0u);
    EXPECT_EQ(LayerNames(*app), (std::vector<std::string>{"Ortho", "del", "Cities"}));
}

}  // namespace
