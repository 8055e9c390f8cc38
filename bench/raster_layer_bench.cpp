// Image layers redrawn at full view on a 1024 x 768 surface with a pinned
// 1024 x 768 screen, beside GDAL's C API reading the same extent into
// 1024 x 768 with nearest resampling (its default overview use) in the same
// run.
//   build/bench/raster_layer_bench
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/layers/jpeg_layer.h"
#include "map/layers/rpf_layer.h"
#include "map/layers/sid_layer.h"
#include "platform/fs/fs.h"
#include "platform/win/window.h"
#include "tests/formats/rpf_test_writer.h"

namespace {

// The size of the drawing surface and of the pinned screen, and also the output size of every GDAL
// read, so both sides produce the same number of pixels.
constexpr int kW = 1024, kH = 768;

// Built once by Data(): it points ZARNIP_ROOT at a new temporary folder and resets the fs
// configuration, so paths such as u"\\big.jpg" resolve inside it, then writes the JPEG, the CADRG
// frame and the MrSID copy there.
struct Fixture {
    std::string root;
    Fixture() {
        char tmpl[] = "/tmp/zn-raster-bench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("ZARNIP_ROOT", root.c_str(), 1);
        fs::ResetConfiguration();
        win::SetScreenSize(kW, kH);
        // GDAL drivers must be registered before GdalRead calls GDALOpen.
        GDALAllRegister();
        // An 8000 x 6000 photo-like picture.
        const std::string ppm = root + "/big.ppm";
        // A binary PPM: the P6 header, then 6000 rows of 8000 RGB triples. If fopen fails, no PPM
        // is written, cjpeg fails, and the JPEG benchmarks skip with "open".
        if (FILE* f = fopen(ppm.c_str(), "wb")) {
            fprintf(f, "P6\n8000 6000\n255\n");
            std::vector<unsigned char> row(8000 * 3);
            uint32_t r = 1;
            for (int y = 0; y < 6000; ++y) {
                for (int x = 0; x < 8000; ++x) {
                    // A linear congruential step. Its top four bits add 0 to 15 of noise to the
                    // red ramp; for example, x = 30 with r >> 28 = 5 gives 10 + 5 = 15.
                    r = r * 1103515245u + 12345u;
                    row[3 * x] = static_cast<unsigned char>((x / 3 + (r >> 28)) & 255);
                    row[3 * x + 1] = static_cast<unsigned char>((y / 5 + x / 7) & 255);
                    row[3 * x + 2] = static_cast<unsigned char>(((x ^ y) >> 3) & 255);
                }
                fwrite(row.data(), 1, row.size(), f);
            }
            fclose(f);
        }
        const std::string cmd = "cjpeg -quality 85 -outfile '" + root + "/big.jpg' '" + ppm + "'";
        // A cjpeg failure is only reported here; the layer's Open then fails and the benchmark
        // skips.
        if (system(cmd.c_str()) != 0) fprintf(stderr, "cjpeg failed\n");
        std::filesystem::remove(ppm);
        // A world file with 1-unit pixels, y running downward and the upper-left corner at (0,
        // 6000), so the picture spans 0..8000 by 0..6000.
        std::ofstream(root + "/big.jgw") << "1\n0\n0\n-1\n0\n6000\n";
        // A CADRG frame of random indices.
        rpftest::FrameSpec spec;
        uint32_t r = 7;
        // Each call advances r and returns bits 16 to 23 of the new value.
        auto next = [&] { return r = r * 1103515245u + 12345u, static_cast<uint8_t>(r >> 16); };
        // 216 palette entries of four bytes each, with every fourth byte fixed at 255 and the rest
        // random.
        for (int i = 0; i < 216 * 4; ++i) spec.palette.push_back(i % 4 == 3 ? 255 : next());
        spec.codebook.resize(65536);
        // Reducing modulo 216 keeps every codebook value a valid index into the 216-entry palette.
        for (uint8_t& b : spec.codebook) b = static_cast<uint8_t>(next() % 216);
        spec.spatial.resize(36 * 6144);
        for (uint8_t& b : spec.spatial) b = next();
        std::ofstream(root + "/A0000000.TL1", std::ios::binary) << rpftest::WriteFrame(spec);
        // The MrSID harbour chart with its world file.
        for (const char* ext : {".sid", ".sdw"})
            std::filesystem::copy_file(
                std::string(ZN_SOURCE_DIR) + "/tests/data/mrsid/n13250i" + ext,
                root + "/chart" + ext);
    }
    // Runs at process exit, because the fixture is a function-local static.
    ~Fixture() { std::filesystem::remove_all(root); }
};

// Each benchmark calls this first, so the files exist before any layer opens them; the fixture is
// built only on the first call.
Fixture& Data() {
    static Fixture f;
    return f;
}

// A kW x kH offscreen bitmap with a DC selected on it; the destructor deletes the DC before the
// bitmap.
struct Surface {
    HBITMAP bitmap = gdi::CreateSurface(kW, kH);
    HDC dc = gdi::CreateSurfaceDC(bitmap);
    ~Surface() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// Drops the layer's cached window, so the next DrawTo has to read the file again; this makes an
// iteration "cold".
void Forget(CRasterLayer& layer) {
    layer.DiscardCacheWindow();
}

void BM_JpegLayerCold(benchmark::State& state) {
    Data();
    CJpegLayer layer;
    if (!layer.Open(u"\\big.jpg")) return state.SkipWithError("open");
    Surface s;
    CDoubleRect full = layer.Extent();
    for (auto _ : state) {
        Forget(layer);
        layer.SetDrawExtent(full, kW, kH);
        layer.DrawTo(s.dc, nullptr, 0);
    }
}
BENCHMARK(BM_JpegLayerCold)->Unit(benchmark::kMillisecond);

// A view of the lower right three quarters of the picture, cold: a window of
// 6000 x 4500 pixels, decoded at one quarter and cut to its columns.
void BM_JpegLayerWindowCold(benchmark::State& state) {
    Data();
    CJpegLayer layer;
    if (!layer.Open(u"\\big.jpg")) return state.SkipWithError("open");
    Surface s;
    const CDoubleRect full = layer.Extent();
    CDoubleRect view = full;
    // Moving xmin right by a quarter of the width and ymax down by a quarter of the height gives
    // 2000..8000 by 0..4500 on the 8000 x 6000 extent.
    view.xmin = full.xmin + (full.xmax - full.xmin) / 4;
    view.ymax = full.ymax - (full.ymax - full.ymin) / 4;
    for (auto _ : state) {
        Forget(layer);
        layer.SetDrawExtent(view, kW, kH);
        layer.DrawTo(s.dc, nullptr, 0);
    }
}
BENCHMARK(BM_JpegLayerWindowCold)->Unit(benchmark::kMillisecond);

void BM_JpegLayerWarm(benchmark::State& state) {
    Data();
    CJpegLayer layer;
    if (!layer.Open(u"\\big.jpg")) return state.SkipWithError("open");
    Surface s;
    layer.SetDrawExtent(layer.Extent(), kW, kH);
    // Only the first draw fills the cache; every timed draw after it reuses the cache.
    for (auto _ : state) layer.DrawTo(s.dc, nullptr, 0);
}
BENCHMARK(BM_JpegLayerWarm)->Unit(benchmark::kMillisecond);

// Opens, reads and closes the dataset in every iteration, so GDAL's open cost is timed just as the
// layer's cold draw is.
void GdalRead(benchmark::State& state, const std::string& file) {
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3);
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpen(file.c_str(), GA_ReadOnly);
        if (!ds) return state.SkipWithError("GDAL open");
        const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
        const int bands = GDALGetRasterCount(ds);
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = GRIORA_NearestNeighbour;
        int list[3] = {1, 2, 3};
        // With fewer than three bands, only band 1 is read; it still lands at a 3-byte pixel
        // spacing.
        const int n = bands >= 3 ? 3 : 1;
        // The same extent as the layer's full view (the frame is square:
        // its full view is the upper 1536 x 1152 rows' aspect).
        const int readH = w * kH / kW < h ? w * kH / kW : h;
        // A pixel spacing of 3, a line spacing of 3 * kW and a band spacing of 1 interleave the
        // bands into RGB rows in out.
        CPLErr e = GDALDatasetRasterIOEx(ds, GF_Read, 0, 0, w, readH, out.data(), kW, kH, GDT_Byte,
                                         n, list, 3, 3 * kW, 1, &extra);
        benchmark::DoNotOptimize(out.data());
        GDALClose(ds);
        // The error is checked only after GDALClose, so a failed read still closes the dataset.
        if (e != CE_None) return state.SkipWithError("GDAL read");
    }
}

void BM_GdalJpegFullView(benchmark::State& state) {
    GdalRead(state, Data().root + "/big.jpg");
}
BENCHMARK(BM_GdalJpegFullView)->Unit(benchmark::kMillisecond);

void BM_RpfLayerCold(benchmark::State& state) {
    Data();
    CRpfLayer layer;
    if (!layer.Open(u"\\a0000000.tl1")) return state.SkipWithError("open");
    Surface s;
    // The frame's full width at the surface's aspect.
    CDoubleRect view = layer.Extent();
    // Keeps the top edge and the full width, and sets the height to width * 768 / 1024.
    view.ymin = view.ymax - (view.xmax - view.xmin) * kH / kW;
    for (auto _ : state) {
        // A new layer in each iteration, so Open is timed as part of the cold draw; Open's result
        // is not checked here.
        CRpfLayer fresh;
        fresh.Open(u"\\a0000000.tl1");
        fresh.SetDrawExtent(view, kW, kH);
        fresh.DrawTo(s.dc, nullptr, 0);
    }
}
BENCHMARK(BM_RpfLayerCold)->Unit(benchmark::kMillisecond);

void BM_GdalRpfFullView(benchmark::State& state) {
    GdalRead(state, Data().root + "/A0000000.TL1");
}
BENCHMARK(BM_GdalRpfFullView)->Unit(benchmark::kMillisecond);

// The MrSID chart at full view, cold: the time only, as no peer reads MrSID.
void BM_SidLayerCold(benchmark::State& state) {
    Data();
    CSidLayer layer;
    if (!layer.Open(u"\\chart.sid")) return state.SkipWithError("open");
    Surface s;
    const CDoubleRect full = layer.Extent();
    for (auto _ : state) {
        // Like the JPEG cold case, the cache is dropped before each full-view draw.
        Forget(layer);
        layer.SetDrawExtent(full, kW, kH);
        layer.DrawTo(s.dc, nullptr, 0);
    }
}
BENCHMARK(BM_SidLayerCold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
