// Shapefiles: reading every vertex of a 1,000,000-point and a 100,000-polygon
// shapefile, appending 100,000 points, and visiting the records inside a
// window, our engine beside shapelib's SHP functions on the same files in the
// same run. Each pair checks that both saw the same coordinates.
//   build/bench/shape_bench [--benchmark_filter=Points]
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/shp_internal.h"
#include "formats/shape/shp_visit.h"
#include "platform/fs/fs.h"

namespace {

constexpr int kPoints = 1000000;
constexpr int kPolygons = 100000;
// Each ring holds 21 points, but the last repeats the first, so there are 20 distinct vertices. In
// PolygonContent, k % (kRing - 1) sends k = 20 back to angle 0, which closes the ring on an
// identical point.
constexpr int kRing = 21;  // points per polygon ring, closed
constexpr int kAppends = 100000;

// Appends v as four big-endian bytes. Shapefile record headers and the file code and length are
// big-endian, while the rest of the format is little-endian.
void Be(std::string& s, uint32_t v) {
    uint8_t b[4];
    byte_order::StoreBe32(b, v);
    s.append(reinterpret_cast<char*>(b), 4);
}
// Appends n bytes in host order, so the content comes out little-endian only on a little-endian
// host.
void Le(std::string& s, const void* p, size_t n) {
    s.append(static_cast<const char*>(p), n);
}

// Writes the three files directly, so setting up takes no engine's time.
void WriteShapefile(const std::string& host, const std::string& name, int type, int count,
                    const std::function<std::string(int)>& content) {
    std::string shp, shx;
    // The 100-byte header is left zeroed and filled in after the loop, because the file length and
    // the bounding box are only known once every record is written.
    std::string header(100, '\0');
    shp.reserve(static_cast<size_t>(count) * 64);
    shp = header;
    shx = header;
    // The box starts inverted so that the first record sets it; with a count of 0 it stays
    // inverted.
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i < count; ++i) {
        const std::string c = content(i);
        // Each index entry is the record's offset and content length in 16-bit words. The first
        // record sits at byte 100, so its offset is 50.
        Be(shx, static_cast<uint32_t>(shp.size() / 2));
        Be(shx, static_cast<uint32_t>(c.size() / 2));
        // The record number is 1-based. A point's content is 4 + 16 = 20 bytes, so its length
        // field is 10 words.
        Be(shp, static_cast<uint32_t>(i + 1));
        Be(shp, static_cast<uint32_t>(c.size() / 2));
        shp += c;
        double b[4];
        // A point's content is its type followed by x and y at byte 4, so that point serves as
        // both the min and the max corner. A polygon's content holds its own xmin, ymin, xmax,
        // ymax at bytes 4 to 36.
        if (type == 1) {
            memcpy(b, c.data() + 4, 16);
            memcpy(b + 2, c.data() + 4, 16);
        } else {
            memcpy(b, c.data() + 4, 32);
        }
        box[0] = std::min(box[0], b[0]), box[1] = std::min(box[1], b[1]);
        box[2] = std::max(box[2], b[2]), box[3] = std::max(box[3], b[3]);
    }
    // Both files get the same header apart from their length: code 9994 and the word length (at
    // 24) are big-endian, while version 1000 (at 28), the type (at 32) and the box (at 36) are in
    // host order.
    for (std::string* f : {&shp, &shx}) {
        auto* h = reinterpret_cast<uint8_t*>(f->data());
        byte_order::StoreBe32(h, 9994);
        byte_order::StoreBe32(h + 24, static_cast<uint32_t>(f->size() / 2));
        const int32_t version = 1000;
        memcpy(h + 28, &version, 4);
        memcpy(h + 32, &type, 4);
        memcpy(h + 36, box, 32);
    }
    std::ofstream(host + "/" + name + ".shp", std::ios::binary) << shp;
    std::ofstream(host + "/" + name + ".shx", std::ios::binary) << shx;
    // The table goes through the engine's path, which resolves under ZARNIP_ROOT. This needs the
    // Fixture's setenv and ResetConfiguration to have run first. Setting the row count to count
    // keeps one row per shape.
    const WString dbf = text::FromUtf8("\\" + name + ".dbf");
    DbfHandle t = DbfCreate(dbf.c_str(), 0);
    DbfAddField(t, u"ID", 'N', 10, 0);
    DbfSetRecordCount(t, count);
    DbfClose(t);
}

std::string PointContent(int i) {
    std::string c;
    const int32_t type = 1;
    // Points lie on a grid of 1000 columns spaced 10 apart; for example, i = 1234 gives x = 502340
    // and y = 5200010.
    const double xy[2] = {500000.0 + (i % 1000) * 10.0, 5200000.0 + (i / 1000) * 10.0};
    Le(c, &type, 4);
    Le(c, xy, 16);
    return c;
}

std::string PolygonContent(int i) {
    std::string c;
    const int32_t type = 5, parts = 1, points = kRing, start = 0;
    // Centres run 300 to a row, 100 apart, with a radius of 40, so neighbouring boxes leave a gap
    // of 20 and never overlap.
    const double cx = (i % 300) * 100.0, cy = (i / 300) * 100.0, r = 40;
    const double box[4] = {cx - r, cy - r, cx + r, cy + r};
    Le(c, &type, 4);
    Le(c, box, 32);
    Le(c, &parts, 4);
    Le(c, &points, 4);
    Le(c, &start, 4);
    for (int k = 0; k < kRing; ++k) {
        // The negative angle puts the vertices in clockwise order, which is the order shapefiles
        // use for outer rings.
        const double a = -2 * M_PI * (k % (kRing - 1)) / (kRing - 1);
        const double xy[2] = {cx + r * std::cos(a), cy + r * std::sin(a)};
        Le(c, xy, 16);
    }
    return c;
}

struct Fixture {
    std::string root;
    Fixture() {
        char tmpl[] = "/tmp/zn-shape-bench-XXXXXX";
        // The environment is set and the configuration reset before anything is written, because
        // WriteShapefile creates the .dbf through the engine's own paths.
        root = mkdtemp(tmpl);
        setenv("ZARNIP_ROOT", root.c_str(), 1);
        fs::ResetConfiguration();
        WriteShapefile(root, "points", 1, kPoints, PointContent);
        WriteShapefile(root, "polys", 5, kPolygons, PolygonContent);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string Host(const char* name) const { return root + "/" + name; }
    // Removes the three files of a base name: each append run starts with
    // none, on both sides (a create over old files is a replace, not an append).
    void Remove(const std::string& base) const {
        for (const char* ext : {".shp", ".shx", ".dbf"})
            std::remove((root + "/" + base + ext).c_str());
    }
};

// Function-local static: the files are written once, on the first call, and removed at exit. Each
// benchmark calls it before it opens anything.
Fixture& Data() {
    static Fixture f;
    return f;
}

// The checksum both engines must agree on.
double g_expected[2] = {0, 0};

// The first run of a pair stores its sum, and every later run, from either engine, must match it
// exactly. which is 0 for points and 1 for polygons.
void Check(benchmark::State& state, int which, double sum) {
    if (g_expected[which] == 0) g_expected[which] = sum;
    if (sum != g_expected[which]) state.SkipWithError("engines disagree");
}

// Adds x + y of every vertex of the record to the double that user points at, so both engines
// produce the same kind of checksum.
int SumVertices(ShpHandle, int, ShapeRecord* r, void* user) {
    double* sum = static_cast<double*>(user);
    const uint8_t* pts = ShapeGetPoints(r);
    for (int i = 0, n = ShpGetPointCount(r); i < n; ++i) {
        const DoublePoint p = ShapeLoadPoint(pts, i);
        *sum += p.x + p.y;
    }
    return 1;
}

void ZarnipRead(benchmark::State& state, const char16_t* path, int which, bool mapped) {
    Data();
    for (auto _ : state) {
        ShpHandle h = ShpOpen(path, 0);
        double sum = 0;
        // The mapped path visits all records through one call with no window. The other path reads
        // each record by index and skips any that come back null.
        if (mapped) {
            ShpForEachMapped(h, SumVertices, &sum, nullptr, 0, -1, 0);
        } else {
            for (int i = 0, n = ShpGetRecordCount(h); i < n; ++i)
                if (ShapeRecord* r = ShpReadShape(h, i)) SumVertices(h, i, r, &sum);
        }
        ShpClose(h);
        Check(state, which, sum);
        benchmark::DoNotOptimize(sum);
    }
}

void ShapelibRead(benchmark::State& state, const char* name, int which) {
    const std::string path = Data().Host(name);
    for (auto _ : state) {
        SHPHandle h = SHPOpen(path.c_str(), "rb");
        int count = 0;
        SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            SHPObject* o = SHPReadObject(h, i);
            // The o test keeps a failed read from being dereferenced, so that record simply adds
            // nothing.
            for (int k = 0; o && k < o->nVertices; ++k) sum += o->padfX[k] + o->padfY[k];
            SHPDestroyObject(o);
        }
        SHPClose(h);
        Check(state, which, sum);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Points_Zarnip_Mapped(benchmark::State& s) {
    ZarnipRead(s, u"\\points.shp", 0, true);
}
void BM_Points_Zarnip_Read(benchmark::State& s) {
    ZarnipRead(s, u"\\points.shp", 0, false);
}
void BM_Points_Shapelib(benchmark::State& s) {
    ShapelibRead(s, "points.shp", 0);
}
void BM_Polygons_Zarnip_Mapped(benchmark::State& s) {
    ZarnipRead(s, u"\\polys.shp", 1, true);
}
void BM_Polygons_Zarnip_Read(benchmark::State& s) {
    ZarnipRead(s, u"\\polys.shp", 1, false);
}
void BM_Polygons_Shapelib(benchmark::State& s) {
    ShapelibRead(s, "polys.shp", 1);
}

// Appends of 10,000, 100,000 and 1,000,000 points (the argument), each with
// its row, to a new shapefile.
void BM_Append_Zarnip(benchmark::State& state) {
    Data();
    // The argument comes from the Arg list at registration: 10000, kAppends or 1000000.
    const int appends = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Deleting the old files is excluded from the timing, so only create, append and close are
        // measured.
        state.PauseTiming();
        Data().Remove("append");
        state.ResumeTiming();
        ShpHandle h = ShpCreate(u"\\append.shp", kShapePoint, 0);
        DbfAddField(ShpGetTable(h), u"ID", 'N', 10, 0);
        for (int i = 0; i < appends; ++i) ShpAppendPointXY(h, i, -i);
        ShpClose(h);
    }
    // Reports appended points per second, alongside time per run.
    state.SetItemsProcessed(state.iterations() * appends);
}

void BM_Append_Shapelib(benchmark::State& state) {
    const std::string path = Data().Host("append_peer");
    const int appends = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Data().Remove("append_peer");
        state.ResumeTiming();
        SHPHandle h = SHPCreate(path.c_str(), SHPT_POINT);
        DBFHandle t = DBFCreate(path.c_str());
        DBFAddField(t, "ID", FTInteger, 10, 0);
        for (int i = 0; i < appends; ++i) {
            const double x = i, y = -i;
            SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            // A shape id of -1 appends a new shape, and the index it returns names the matching
            // .dbf row.
            const int n = SHPWriteObject(h, -1, o);
            DBFWriteNULLAttribute(t, n, 0);
            SHPDestroyObject(o);
        }
        DBFClose(t);
        SHPClose(h);
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

// A window over a tenth of the polygons' area.
constexpr double kWindow[4] = {0, 0, 30000 * 0.316, 33400 * 0.316};
double g_windowSum = 0;

void BM_Window_Zarnip(benchmark::State& state) {
    Data();
    const CDoubleRect w(kWindow[0], kWindow[1], kWindow[2], kWindow[3]);
    for (auto _ : state) {
        ShpHandle h = ShpOpen(u"\\polys.shp", 0);
        double sum = 0;
        ShpForEachMapped(h, SumVertices, &sum, &w, 0, -1, 0);
        ShpClose(h);
        // The window pair has its own checksum, kept apart from g_expected, because it sums only a
        // subset of the polygons.
        if (g_windowSum == 0) g_windowSum = sum;
        if (sum != g_windowSum) state.SkipWithError("engines disagree");
    }
}

void BM_Window_Shapelib(benchmark::State& state) {
    const std::string path = Data().Host("polys.shp");
    for (auto _ : state) {
        SHPHandle h = SHPOpen(path.c_str(), "rb");
        int count = 0;
        SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            SHPObject* o = SHPReadObject(h, i);
            // A record counts when its bounding box overlaps the window, with touching edges
            // included; its vertices are not tested one by one.
            if (o && o->dfXMin <= kWindow[2] && o->dfXMax >= kWindow[0] &&
                o->dfYMin <= kWindow[3] && o->dfYMax >= kWindow[1])
                for (int k = 0; k < o->nVertices; ++k) sum += o->padfX[k] + o->padfY[k];
            SHPDestroyObject(o);
        }
        SHPClose(h);
        if (g_windowSum == 0) g_windowSum = sum;
        if (sum != g_windowSum) state.SkipWithError("engines disagree");
    }
}

}  // namespace

// Benchmarks run in the order they are registered, so within each pair the engine's run comes
// first and sets the sum the peer must match.
BENCHMARK(BM_Points_Zarnip_Mapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points_Zarnip_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points_Shapelib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polygons_Zarnip_Mapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polygons_Zarnip_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polygons_Shapelib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append_Zarnip)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(kAppends)->Arg(1000000);
BENCHMARK(BM_Append_Shapelib)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(kAppends)
    ->Arg(1000000);
BENCHMARK(BM_Window_Zarnip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Shapelib)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
