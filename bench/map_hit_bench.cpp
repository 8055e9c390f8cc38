// An identify tap on a shapefile layer of 10,000, 100,000, 1,000,000 and
// 4,000,000 points (the argument): the layer's hit test in the tolerance box
// around the tap (what the identify tool's FindFeatureAt runs), through the
// layer's spatial bin index, in edit mode (no index), on a copy without an
// index and by a walk over every record, beside shapelib's reader of the same
// .sbn index with its own reading of the candidates. The same taps find the
// same points on both sides. Also the longest wait of the progress window
// while a 4,000,000-point index is rebuilt, and the peak memory of a process
// that opens a layer and makes the points held for its taps, beside one
// that opens the files with shapelib and taps through the .sbn. Run
// build/bench/map_hit_bench; tools/ratio_table.sh compares the pairs.
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/points_layer_fixture.h"
#include "formats/shape/shape_file.h"
#include "formats/shape/spatial_index.h"
#include "platform/sys/thread.h"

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
    ->Arg(4000000)
    ->Iterations(3);

// A copy of the layer's shapefile (without its index) under another name.
WString CopyLayer(int count, const std::string& name) {
    const std::string from = Root() + "/" + LayerName(count);
    for (const char* ext : {".shp", ".shx", ".dbf"})
        std::filesystem::copy_file(from + ext, Root() + "/" + name + ext,
                                   std::filesystem::copy_options::overwrite_existing);
    return text::FromUtf8("\\" + name + ".shp");
}

// Taps on a layer in edit mode (which gives up its index) after a user's
// edits: 100 points captured, 100 moved, 100 deleted, the points held for
// taps made first. On a copy of the layer; edit mode ends without a pack.
void BM_TapInEditMode(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    const WString path = CopyLayer(count, "edit" + std::to_string(count));
    {
        CShapeLayer index;
        index.SetPackUi(&Quiet());
        if (!index.OpenDataset(path) || !index.BuildSpatialIndex()) {
            state.SkipWithError("no index for the copy");
            return;
        }
    }
    auto layer = std::make_unique<CShapeLayer>();
    layer->SetPackUi(&Quiet());
    if (!layer->OpenDataset(path) || !layer->HasSpatialIndex() || !layer->SetEditMode(true)) {
        state.SkipWithError("the copy does not open for editing");
        return;
    }
    CFeatureWriter& writer = layer->Writer();
    const Points2& points = Points(count);
    bool written = true;
    for (int i = 0; i < 100; ++i) {
        const auto [x, y] = points[static_cast<size_t>(i) * 997];
        written = written && writer.AddPoint(x + 1, y + 1, 0, 0) >= 0;
        ShapeRecord* r = ShpReadShape(layer->GetHandle(), i * 991 + 1);
        if (!r) break;
        ShapeStorePoint(ShapeGetPoints(r), 0, DoublePoint{x - 1, y - 1});
        written = written && writer.UpdateShape(i * 991 + 1, r) >= 0;
        written = written && writer.Delete(count / 2 + i * 983);
    }
    if (!written || !layer->GetFile().WaitForPoints()) {
        state.SkipWithError("the edits were not written");
        return;
    }
    int64_t found = 0;
    for (auto _ : state) found += TapAll(*layer, count);
    // Out of edit mode without a pack or a new index: not timed, not wanted.
    static_cast<void>(ShpSetWritable(layer->GetHandle(), 0));
    state.SetItemsProcessed(state.iterations() * kTaps);
    state.counters["found/tap"] = static_cast<double>(found) / (state.iterations() * kTaps);
}
BENCHMARK(BM_TapInEditMode)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(4000000)
    ->Iterations(3);

// Taps on a copy of the layer without an index (as most files from other
// tools come), once the points held for taps are made.
void BM_TapWithoutIndex(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    CShapeLayer layer;
    if (!layer.OpenDataset(CopyLayer(count, "plain" + std::to_string(count))) ||
        layer.HasSpatialIndex() || !layer.GetFile().WaitForPoints()) {
        state.SkipWithError("the copy does not open without an index");
        return;
    }
    int64_t found = 0;
    for (auto _ : state) found += TapAll(layer, count);
    state.SetItemsProcessed(state.iterations() * kTaps);
    state.counters["found/tap"] = static_cast<double>(found) / (state.iterations() * kTaps);
}
BENCHMARK(BM_TapWithoutIndex)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(4000000)
    ->Iterations(3);

// The progress window of an index rebuild: the longest time between two of
// its answers (a step or a pump), from its start to its end.
class GapUi : public QuietUi {
public:
    void BeginProgress(const WString&, int, int, const WString&) override { Answer(); }
    bool StepProgress() override { return Answer(); }
    bool PumpProgress() override { return Answer(); }
    void EndProgress() override { Answer(); }
    uint64_t longest = 0;

private:
    bool Answer() {
        const uint64_t now = sys::GetTickCount64();
        if (last) longest = std::max(longest, now - last);
        last = now;
        return true;
    }
    uint64_t last = 0;
};

void BM_RebuildLongestWait(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    const WString path = CopyLayer(count, "rebuilt" + std::to_string(count));
    ShpHandle h = ShpOpen(path.c_str(), 0);
    if (!h) {
        state.SkipWithError("the copy does not open");
        return;
    }
    for (auto _ : state) {
        GapUi ui;
        if (RebuildSpatialIndex(h, ui) != EIndexRebuild::kBuilt) {
            state.SkipWithError("the rebuild failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(ui.longest) / 1000);
    }
    static_cast<void>(ShpClose(h));
}
BENCHMARK(BM_RebuildLongestWait)
    ->Unit(benchmark::kMillisecond)
    ->Arg(4000000)
    ->UseManualTime()
    ->Iterations(1);

// What the window may wait at most between answers.
void BM_AnswerBudget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.1);
}
BENCHMARK(BM_AnswerBudget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Peak memory of a process of its own (this program again, told what to
// do, which tells its own peak), in megabytes.
double PeakMegabytes(const std::string& what) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    const std::string command =
        "'" + std::string(self) + "' --peak-child '" + what + ":" + Root() + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    long kilobytes = -1;
    if (fscanf(child, "%ld", &kilobytes) != 1) kilobytes = -1;
    if (pclose(child) != 0) return -1;
    return kilobytes < 0 ? -1 : static_cast<double>(kilobytes) / 1024;
}

void PeakRss(benchmark::State& state, const char* kind) {
    const int count = static_cast<int>(state.range(0));
    Layer(count);
    for (auto _ : state) {
        const double mb = PeakMegabytes(std::string(kind) + ":" + std::to_string(count));
        if (mb < 0) {
            state.SkipWithError("the measuring process failed");
            break;
        }
        state.SetIterationTime(mb / 1000);
    }
}
void BM_GridPeakRss(benchmark::State& state) {
    PeakRss(state, "grid");
}
void BM_ShapelibPeakRss(benchmark::State& state) {
    PeakRss(state, "shapelib");
}

BENCHMARK(BM_GridPeakRss)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(4000000)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_ShapelibPeakRss)
    ->Unit(benchmark::kMillisecond)
    ->Arg(kPoints)
    ->Arg(4000000)
    ->UseManualTime()
    ->Iterations(1);

// The measured process: "grid:N:ROOT" opens the layer of N points (with its
// index) and waits for its points; "shapelib:N:ROOT" opens the same files
// with shapelib and answers a tap through the .sbn. Prints its peak
// resident memory in kilobytes.
bool PeakWork(const std::string& what) {
    const size_t a = what.find(':'), b = what.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    const std::string kind = what.substr(0, a), root = what.substr(b + 1);
    const int count = std::stoi(what.substr(a + 1, b - a - 1));
    const std::string base = root + "/" + LayerName(count);
    if (kind == "shapelib") {
        // Open, and a tap through the .sbn.
        SBNSearchHandle sbn = SBNOpenDiskTree((base + ".sbn").c_str(), nullptr);
        SHPHandle shp = SHPOpen(base.c_str(), "rb");
        bool found = false;
        if (sbn && shp) {
            const double x = kSide / 2, y = kSide / 2;
            double lo[4] = {x - kTolerance, y - kTolerance, 0, 0};
            double hi[4] = {x + kTolerance, y + kTolerance, 0, 0};
            int n = 0;
            int* ids = SBNSearchDiskTree(sbn, lo, hi, &n);
            for (int i = 0; i < n; ++i)
                if (SHPObject* o = SHPReadObject(shp, ids[i])) found = true, SHPDestroyObject(o);
            SBNSearchFreeIds(ids);
            found = found || n == 0;
        }
        if (shp) SHPClose(shp);
        if (sbn) SBNCloseDiskTree(sbn);
        return found;
    }
    setenv("ZARNIP_ROOT", root.c_str(), 1);
    fs::ResetConfiguration();
    CShapeLayer layer;
    return layer.OpenDataset(text::FromUtf8("\\" + LayerName(count) + ".shp")) &&
           layer.GetFile().WaitForPoints();
}

int PeakChild(const std::string& what) {
    if (!PeakWork(what)) return 1;
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return 1;
    char line[256];
    long kilobytes = -1;
    while (fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kilobytes = std::atol(line + 6);
    fclose(status);
    std::printf("%ld\n", kilobytes);
    return kilobytes > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0) return PeakChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
