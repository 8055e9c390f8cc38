// MrSID window decoding, in MB of output pixels per second: the whole of
// level 0 of the harbour chart, 256 x 256 windows at 16 fixed places of
// level 0, and the whole of level 2. As a yardstick in the same run,
// libjpeg-turbo decodes the level-0 picture saved as JPEG (quality 90).
//
// Then the image layer's views on a 240 x 320 screen, cold (each decodes
// its window again): the chart at full view and a 1:1 view of its middle,
// and a file of a few kilobytes that declares 2^30 x 2^30 pixels at one
// level (all its tiles empty): its full view, a view of its top-left
// corner 2^20 pixels on a side, and a 1:1 view of its bottom-right corner.
// Each of those shows at most the cache's pixels, so its time should be of
// the order of the chart's views, whatever size the file declares. Last, the
// full view of a crafted file whose large tiles, each its own, code every
// place: bounded by the view's work budget.
//   build/bench/sid_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_file.h"
#include "map/layers/sid_layer.h"
#include "platform/fs/fs.h"
#include "platform/win/window.h"
#include "tests/formats/sid_test_writer.h"

namespace {

constexpr int kWidth = 618, kHeight = 1265;
constexpr int kScreenW = 240, kScreenH = 320;  // the handheld's screen

struct Fixture {
    std::string root, jpeg;
    Fixture() {
        char tmpl[] = "/tmp/zn-sid-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("ZARNIP_ROOT", root.c_str(), 1);
        fs::ResetConfiguration();
        for (const char* ext : {".sid", ".sdw"})
            std::filesystem::copy_file(
                std::string(ZN_SOURCE_DIR) + "/tests/data/mrsid/n13250i" + ext,
                root + "/chart" + ext);
        win::SetScreenSize(kScreenW, kScreenH);
        std::ofstream(root + "/huge.sid", std::ios::binary) << SidDeclaredHugeFile(3, 1);
        std::ofstream(root + "/huge.sdw") << "1\n0\n0\n-1\n0\n1073741824\n";
        // A crafted file of 7.5 MB: 8192 x 8192 pixels at one level, each
        // subband one tile of 4096 x 4096 of its own that codes every place,
        // 580,000 values and then runs of zeros.
        std::ofstream(root + "/tiles.sid", std::ios::binary)
            << SidCodedTilesFile(3, 1, 8192, 1, 580000);
        std::ofstream(root + "/tiles.sdw") << "1\n0\n0\n-1\n0\n8192\n";
        // The level-0 picture as PPM, then JPEG.
        std::vector<uint8_t> px(size_t(kWidth) * kHeight * 3);
        SidImage* image = nullptr;
        if (SidOpenImage("\\chart.sid", &image, 0, 0, kWidth - 1, 0, kHeight - 1, kWidth * 3) !=
                kSidOk ||
            SidDecodeRegion("\\chart.sid", image, nullptr, px.data(), {}) != kSidOk) {
            fprintf(stderr, "decode failed\n");
            return;
        }
        SidCloseImage(image);
        const std::string ppm = root + "/chart.ppm";
        std::ofstream(ppm, std::ios::binary) << "P6\n"
                                             << kWidth << " " << kHeight << "\n255\n"
                                             << std::string(px.begin(), px.end());
        jpeg = root + "/chart.jpg";
        const std::string cmd = "cjpeg -quality 90 -outfile '" + jpeg + "' '" + ppm + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "cjpeg failed\n");
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

bool DecodeWindow(int level, int c0, int r0, int w, int h, std::vector<uint8_t>& px) {
    px.resize(size_t(w) * h * 3);
    SidImage* image = nullptr;
    if (SidOpenImage("\\chart.sid", &image, level, c0, c0 + w - 1, r0, r0 + h - 1, w * 3) != kSidOk)
        return false;
    if (SidDecodeRegion("\\chart.sid", image, nullptr, px.data(), {}) != kSidOk) return false;
    SidCloseImage(image);
    return true;
}

void BM_SidLevel0Whole(benchmark::State& state) {
    Data();
    std::vector<uint8_t> px;
    for (auto _ : state)
        if (!DecodeWindow(0, 0, 0, kWidth, kHeight, px)) state.SkipWithError("decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_SidLevel0Whole)->Unit(benchmark::kMillisecond);

void BM_SidLevel0Windows(benchmark::State& state) {
    Data();
    std::vector<uint8_t> px;
    for (auto _ : state)
        for (int i = 0; i < 16; ++i) {
            const int x = (i % 4) * (kWidth - 256) / 3, y = (i / 4) * (kHeight - 256) / 3;
            if (!DecodeWindow(0, x, y, 256, 256, px)) state.SkipWithError("decode failed");
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * 256 * 256 * 3);
}
BENCHMARK(BM_SidLevel0Windows)->Unit(benchmark::kMillisecond);

void BM_SidLevel2Whole(benchmark::State& state) {
    Data();
    std::vector<uint8_t> px;
    const int w = int(SidLevelSize(kWidth, 2)), h = int(SidLevelSize(kHeight, 2));
    for (auto _ : state)
        if (!DecodeWindow(2, 0, 0, w, h, px)) state.SkipWithError("decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 3);
}
BENCHMARK(BM_SidLevel2Whole)->Unit(benchmark::kMillisecond);

// libjpeg-turbo on the same pixels: djpeg's defaults, one row at a time.
void BM_JpegLevel0Peer(benchmark::State& state) {
    const std::string path = Data().jpeg;
    std::vector<JSAMPLE> px(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        FILE* f = fopen(path.c_str(), "rb");
        jpeg_stdio_src(&c, f);
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            JSAMPROW r = px.data() + size_t(c.output_scanline) * c.output_width * 3;
            jpeg_read_scanlines(&c, &r, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        fclose(f);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_JpegLevel0Peer)->Unit(benchmark::kMillisecond);

// A layer's view decoded again on every iteration.
void LayerView(benchmark::State& state, const char16_t* path,
               CDoubleRect (*view)(const CDoubleRect& extent)) {
    Data();
    CSidLayer layer;
    if (!layer.Open(path)) return state.SkipWithError("open");
    const CDoubleRect v = view(layer.Extent());
    const uint64_t work = SidWorkDone();
    for (auto _ : state) {
        layer.DiscardCacheWindow();
        if (!layer.SetDrawExtent(v, kScreenW, kScreenH) || layer.GetCurrentLevel() < 0)
            return state.SkipWithError("view");
    }
    state.counters["level"] = layer.GetCurrentLevel();
    state.counters["factor"] = layer.GetCurrentFactor();
    // The decoder's measure of its work, per view and per second.
    const double units = double(SidWorkDone() - work);
    state.counters["work"] = units / double(state.iterations());
    state.counters["work_rate"] = benchmark::Counter(units, benchmark::Counter::kIsRate);
}

CDoubleRect Whole(const CDoubleRect& e) {
    return e;
}
// The screen's size in pixels of level 0 around the middle, on pixel edges.
CDoubleRect Middle(const CDoubleRect& e) {
    const double px = (e.xmax - e.xmin) / kWidth;
    const double x0 = e.xmin + (kWidth - kScreenW) / 2 * px,
                 y1 = e.ymax - (kHeight - kScreenH) / 2 * px;
    return CDoubleRect(x0, y1 - kScreenH * px, x0 + kScreenW * px, y1);
}
CDoubleRect TopLeftCorner(const CDoubleRect& e) {
    const double side = (e.xmax - e.xmin) / 1024;
    return CDoubleRect(e.xmin, e.ymax - side * kScreenH / kScreenW, e.xmin + side, e.ymax);
}
CDoubleRect BottomRightAtOne(const CDoubleRect& e) {
    return CDoubleRect(e.xmax - kScreenW, e.ymin, e.xmax, e.ymin + kScreenH);
}

void BM_SidLayerChartWhole(benchmark::State& state) {
    LayerView(state, u"\\chart.sid", Whole);
}
BENCHMARK(BM_SidLayerChartWhole)->Unit(benchmark::kMillisecond);
void BM_SidLayerChartMiddle(benchmark::State& state) {
    LayerView(state, u"\\chart.sid", Middle);
}
BENCHMARK(BM_SidLayerChartMiddle)->Unit(benchmark::kMillisecond);
void BM_SidLayerHugeWhole(benchmark::State& state) {
    LayerView(state, u"\\huge.sid", Whole);
}
BENCHMARK(BM_SidLayerHugeWhole)->Unit(benchmark::kMillisecond);
void BM_SidLayerHugeCorner(benchmark::State& state) {
    LayerView(state, u"\\huge.sid", TopLeftCorner);
}
BENCHMARK(BM_SidLayerHugeCorner)->Unit(benchmark::kMillisecond);
void BM_SidLayerHugeBottomRight(benchmark::State& state) {
    LayerView(state, u"\\huge.sid", BottomRightAtOne);
}
BENCHMARK(BM_SidLayerHugeBottomRight)->Unit(benchmark::kMillisecond);
void BM_SidLayerCraftedTilesWhole(benchmark::State& state) {
    LayerView(state, u"\\tiles.sid", Whole);
}
BENCHMARK(BM_SidLayerCraftedTilesWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
