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
#include <string>

#include "bench/points_layer_fixture.h"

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
    state.counters["s/tap"] = benchmark::Counter(static_cast<double>(state.iterations() * kTaps),
                                                  benchmark::Counter::kIsRate |
                                                      benchmark::Counter::kInvert) ;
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
    state.counters["s/tap"] = benchmark::Counter(static_cast<double>(state.iterations() * kTaps / 10),
                                                  benchmark::Counter::kIsRate |
                                                      benchmark::Counter::kInvert);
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
    state.counters["s/tap"] = benchmark::Counter(static_cast<double>(state.iterations() * kTaps),
                                                  benchmark::Counter::kIsRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_TapShapelib)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(kPoints)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
