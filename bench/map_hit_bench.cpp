// An identify tap on a shapefile layer of 10,000, 100,000 and 1,000,000
// points (the argument): the layer's hit test in the tolerance box around the
// tap (what the identify tool's FindFeatureAt runs), through the layer's
// spatial bin index and by a walk over every record, beside shapelib's reader
// of the same .sbn index with its own reading of the candidates. The same
// taps find the same points on both sides. Run build/bench/map_hit_bench;
// tools/ratio_table.sh compares the pairs size by size.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bench/points_layer_fixture.h"
#include "formats/shape/shape_file.h"
#include "formats/shape/spatial_index.h"

namespace {

using namespace points_bench;

int64_t TapAll(CShapeLayer& layer, int count) {
    int64_t found = 0;
    for (const auto& [x, y] : Taps(count)) {
        double d = 0;
        found += layer.HitTest(DoublePoint{x, y}, &d, kTolerance, kExtent) > 0;
    }
    return found;
}

void BM_TapThroughIndex(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CShapeLayer& layer = Layer(count);
    if (!layer.HasSpatialIndex()) layer.OpenSpatialIndex();
    int64_t found = 0;
    for (auto _ : state) found += TapAll(layer, count);
    state.SetItemsProcessed(state.iterations() * kTaps);
    state.counters["found/tap"] = static_cast<double>(found) / (state.iterations() * kTaps);
    state.counters["s/tap"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTaps),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TapThroughIndex)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(kPoints)
    ->Iterations(3);

void BM_TapBruteForce(benchmark::State& state) {
    CShapeLayer& layer = Layer();
    layer.CloseSpatialIndex();
    int64_t found = 0;
    for (auto _ : state) {
        // A tenth of the taps: each walks every record.
        for (size_t k = 0; k < Taps().size(); k += 10) {
            double d = 0;
            found += layer.HitTest(DoublePoint{Taps()[k].first, Taps()[k].second}, &d, kTolerance,
                                   kExtent) > 0;
        }
    }
    layer.OpenSpatialIndex();
    state.SetItemsProcessed(state.iterations() * kTaps / 10);
    state.counters["s/tap"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTaps / 10),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TapBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

// shapelib: the same .sbn searched in the tolerance box, each candidate read
// and the nearest within the tolerance kept.
void BM_TapShapelib(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    const std::string base = Root() + "/" + LayerName(count);
    SBNSearchHandle sbn = SBNOpenDiskTree((base + ".sbn").c_str(), nullptr);
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    if (!sbn || !shp) {
        state.SkipWithError("shapelib cannot open the files");
        return;
    }
    int64_t found = 0;
    for (auto _ : state) {
        for (const auto& [x, y] : Taps(count)) {
            double lo[4] = {x - kTolerance, y - kTolerance, 0, 0};
            double hi[4] = {x + kTolerance, y + kTolerance, 0, 0};
            int n = 0;
            int* ids = SBNSearchDiskTree(sbn, lo, hi, &n);
            double best = kTolerance;
            int hit = -1;
            for (int i = 0; i < n; ++i) {
                SHPObject* o = SHPReadObject(shp, ids[i]);
                if (!o) continue;
                double d = std::hypot(o->padfX[0] - x, o->padfY[0] - y);
                if (d <= best) best = d, hit = ids[i];
                SHPDestroyObject(o);
            }
            SBNSearchFreeIds(ids);
            found += hit >= 0;
        }
    }
    SHPClose(shp);
    SBNCloseDiskTree(sbn);
    state.SetItemsProcessed(state.iterations() * kTaps);
    state.counters["found/tap"] = static_cast<double>(found) / (state.iterations() * kTaps);
    state.counters["s/tap"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTaps),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TapShapelib)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(kPoints)
    ->Iterations(3);

// The first tap on a layer just opened: opening the layer (its index, and
// the start of the points held for taps) and one tap, each iteration on a
// layer of its own; closing is not timed. Beside it shapelib opening the
// same .sbn and .shp and answering its first tap.
constexpr int kBigPoints = 4000000;

void BM_FirstTapAfterOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    const WString path = text::FromUtf8("\\" + LayerName(count) + ".shp");
    size_t k = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto [x, y] = Taps(count)[k++ % kTaps];
        auto layer = std::make_unique<CShapeLayer>();
        if (!layer->OpenDataset(path) || !layer->HasSpatialIndex()) {
            state.SkipWithError("the layer does not open with its index");
            return;
        }
        double d = 0;
        found += layer->HitTest(DoublePoint{x, y}, &d, kTolerance, kExtent) > 0;
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["found/tap"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstTapAfterOpen)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(kBigPoints)
    ->Iterations(5);

void BM_FirstTapShapelibOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    const std::string base = Root() + "/" + LayerName(count);
    size_t k = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto [x, y] = Taps(count)[k++ % kTaps];
        SBNSearchHandle sbn = SBNOpenDiskTree((base + ".sbn").c_str(), nullptr);
        SHPHandle shp = SHPOpen(base.c_str(), "rb");
        if (!sbn || !shp) {
            state.SkipWithError("shapelib cannot open the files");
            return;
        }
        double lo[4] = {x - kTolerance, y - kTolerance, 0, 0};
        double hi[4] = {x + kTolerance, y + kTolerance, 0, 0};
        int n = 0;
        int* ids = SBNSearchDiskTree(sbn, lo, hi, &n);
        double best = kTolerance;
        int hit = -1;
        for (int i = 0; i < n; ++i) {
            SHPObject* o = SHPReadObject(shp, ids[i]);
            if (!o) continue;
            const double d = std::hypot(o->padfX[0] - x, o->padfY[0] - y);
            if (d <= best) best = d, hit = ids[i];
            SHPDestroyObject(o);
        }
        SBNSearchFreeIds(ids);
        found += hit >= 0;
        state.PauseTiming();
        SHPClose(shp);
        SBNCloseDiskTree(sbn);
        state.ResumeTiming();
    }
    state.counters["found/tap"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstTapShapelibOpen)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(kBigPoints)
    ->Iterations(5);

// The first tap after one write, on a file whose points are held: a point
// moved to where the tap falls (the write itself is not timed), through
// the shapefile object and the index as scripts tap. On a copy of the layer.
void BM_FirstTapAfterWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    const std::string from = Root() + "/" + LayerName(count);
    const std::string copy = Root() + "/written" + std::to_string(count);
    for (const char* ext : {".shp", ".shx", ".dbf", ".sbn", ".sbx"})
        std::filesystem::copy_file(from + ext, copy + ext,
                                   std::filesystem::copy_options::overwrite_existing);
    CShapeFile file;
    CSpatialIndex index;
    if (!file.Open(text::FromUtf8("\\written" + std::to_string(count) + ".shp").c_str(),
                   kShpReadWrite) ||
        !index.OpenForLayer(file.GetHandle())) {
        state.SkipWithError("the copy does not open");
        return;
    }
    file.PreparePoints();
    if (!file.WaitForPoints()) {
        state.SkipWithError("no points held");
        return;
    }
    ShpHandle h = file.GetHandle();
    int record = 0;
    int64_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double x = 0.5 * kSide + record, y = 0.25 * kSide;
        ShapeRecord* r = ShpReadShape(h, record);
        if (!r) {
            state.SkipWithError("a record cannot be read");
            return;
        }
        ShapeStorePoint(ShapeGetPoints(r), 0, DoublePoint{x, y});
        if (ShpRewriteShape(h, record, r) != record) {
            state.SkipWithError("the write failed");
            return;
        }
        state.ResumeTiming();
        double d = 0;
        found += file.HitTestIndexed(DoublePoint{x, y}, &d, kTolerance, index) == record;
        ++record;
    }
    state.counters["found/tap"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstTapAfterWrite)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(kBigPoints)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
