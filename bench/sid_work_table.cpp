// The MrSID decoder's work per pixel shown (SidWorkDone units over the
// view's output pixels), set beside the per-pixel share of a view's work
// budget (kSidWorkPerPixel), for the views an image layer decodes on the
// handheld's 240 x 320 screen:
//
//   build/bench/sid_work_table [--screen WxH] [--unbounded] [--whole] [--allowance N]
//       [--encode PICTURE.ppm OUT.sid LEVELS Q] ... FILE.sid ...
//
// For each file: the whole image, and at each level a grid of 3 x 3 views
// of one screen that show that level at 1:1 (the finest level's views are
// the 1:1 views of the image). Each view is decoded cold through the
// layer, as the program draws it; a line gives its output pixels, its work,
// the work per pixel, its time and whether it ran past its budget. The
// file's worst figure closes its block. --unbounded decodes every view whole
// whatever its budget (what a view past it would cost); --whole measures
// only the whole views; --allowance N gives each view kSidWorkFloor + N
// units a pixel (another per-pixel allowance tried without a rebuild). --encode first writes
// OUT.sid from a binary PPM (P5 or P6) with our encoder at LEVELS levels and quantisation Q (0 for
// the finest step), so that dense files of one level and of many can be measured beside the files
// the project ships.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_encode.h"
#include "formats/sid/sid_file.h"
#include "map/layers/sid_layer.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/win/window.h"

namespace {

int g_screenW = 240, g_screenH = 320;
// --unbounded: every view decodes whole, past its budget, to show what it costs.
bool g_unbounded = false;
// --whole: only the whole view of each file.
bool g_wholeOnly = false;
// --allowance N: views get kSidWorkFloor + N units a pixel instead of
// kSidWorkPerPixel (what another allowance would give).
uint64_t g_allowance = 0;

bool ReadPpm(const std::string& path, std::vector<uint8_t>* px, uint32_t* w, uint32_t* h,
             uint32_t* bands) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned max = 0;
    in >> magic >> *w >> *h >> max;
    in.get();
    // The sizes our encoder takes (a side of 1 to kSidMaxSize), and the
    // pixels all in the file, checked before they are given room.
    if (!in || (magic != "P5" && magic != "P6") || max != 255 || *w < 1 || *h < 1 ||
        *w > kSidMaxSize || *h > kSidMaxSize)
        return false;
    *bands = magic == "P6" ? 3 : 1;
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    const uint64_t need = uint64_t(*w) * *h * *bands;
    if (error || need > size) return false;
    px->resize(size_t(need));
    in.read(reinterpret_cast<char*>(px->data()), static_cast<std::streamsize>(px->size()));
    return bool(in);
}

// The output pixels of the layer's last decoded view.
uint64_t Pixels(const CSidLayer& layer, int width, int height) {
    const auto& d = layer.GetDecodedViews().back();
    const int lw = int(SidLevelSize(uint32_t(width), d.level)),
              lh = int(SidLevelSize(uint32_t(height), d.level));
    const int cols = std::min(int(d.window.right), lw - 1) - std::max(0, int(d.window.left)) + 1;
    const int rows = std::min(int(d.window.bottom), lh - 1) - std::max(0, int(d.window.top)) + 1;
    // The factor the layer chose: the level's window over the cache.
    const int f = std::max(1, layer.GetCurrentFactor());
    return uint64_t((cols - 1) / f + 1) * uint64_t((rows - 1) / f + 1);
}

struct View {
    std::string name;
    CDoubleRect extent;
};

void Measure(const std::string& root, const std::string& file) {
    const std::string base = std::filesystem::path(file).stem().string();
    const std::string local = root + "/" + base;
    std::filesystem::copy_file(file, local + ".sid",
                               std::filesystem::copy_options::overwrite_existing);
    int bands = 0, levels = 0, width = 0, height = 0;
    if (SidReadImageInfo(("\\" + base + ".sid").c_str(), &bands, &levels, &width, &height,
                         nullptr) != kSidOk) {
        std::printf("%s: not readable\n", file.c_str());
        return;
    }
    // Pixel size 1, the top-left corner at (0, height).
    std::ofstream(local + ".sdw") << "1\n0\n0\n-1\n0\n" << height << "\n";
    std::printf("%s: %d x %d, %d levels, %d bands, %ju bytes\n", file.c_str(), width, height,
                levels, bands, static_cast<uintmax_t>(std::filesystem::file_size(file)));
    std::vector<View> views;
    views.push_back({"whole", CDoubleRect(0, 0, width, height)});
    for (int level = 0; level < levels && !g_wholeOnly; ++level) {
        const double px = double(1 << level);
        const double vw = g_screenW * px, vh = g_screenH * px;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const double x0 = std::max(0.0, std::floor((width - vw) * i / 2 / px) * px),
                             y0 = std::max(0.0, std::floor((height - vh) * j / 2 / px) * px);
                if (level > 0 && vw >= width && vh >= height) continue;  // the whole view
                views.push_back({"level " + std::to_string(level) + " at " + std::to_string(i) +
                                     "," + std::to_string(j),
                                 CDoubleRect(x0, y0, x0 + vw, y0 + vh)});
            }
    }
    double worst = 0;
    std::string worstName;
    for (const View& v : views) {
        CSidLayer layer;
        if (!layer.Open(text::FromUtf8("\\" + base + ".sid").c_str())) {
            std::printf("  cannot open the layer\n");
            return;
        }
        if (g_unbounded) layer.SetWorkBudgetForTests(UINT64_MAX);
        if (g_allowance) {
            // The view's pixels first, from a draw that stops at once.
            CSidLayer probe;
            probe.Open(text::FromUtf8("\\" + base + ".sid").c_str());
            probe.SetWorkBudgetForTests(1);
            probe.SetDrawExtent(v.extent, g_screenW, g_screenH);
            if (probe.GetDecodedViews().empty()) continue;
            layer.SetWorkBudgetForTests(kSidWorkFloor + g_allowance * Pixels(probe, width, height));
        }
        const uint64_t before = SidWorkDone();
        const auto start = std::chrono::steady_clock::now();
        layer.SetDrawExtent(v.extent, g_screenW, g_screenH);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t work = SidWorkDone() - before;
        if (layer.GetDecodedViews().empty()) continue;
        const auto& d = layer.GetDecodedViews().back();
        const int f = layer.GetCurrentFactor();
        const uint64_t pixels = Pixels(layer, width, height);
        const double perPixel = double(work) / double(pixels);
        const bool over =
            work > (g_allowance ? kSidWorkFloor + g_allowance * pixels : SidViewWorkBudget(pixels));
        std::printf("  %-18s level %d factor %3d %9ju px %12ju work %8.1f /px %7.3f s%s\n",
                    v.name.c_str(), d.level, f, static_cast<uintmax_t>(pixels),
                    static_cast<uintmax_t>(work), perPixel, seconds,
                    layer.IsTooCostly() ? "  too costly"
                    : over              ? "  over the budget"
                                        : "");
        if (perPixel > worst) worst = perPixel, worstName = v.name;
    }
    const uint64_t allowance = g_allowance ? g_allowance : kSidWorkPerPixel;
    std::printf("  worst %.1f per pixel (%s), allowance %ju per pixel: %.1f times the worst\n",
                worst, worstName.c_str(), static_cast<uintmax_t>(allowance),
                worst > 0 ? double(allowance) / worst : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/zn-sid-work-XXXXXX";
    const std::string root = mkdtemp(tmpl);
    setenv("ZARNIP_ROOT", root.c_str(), 1);
    fs::ResetConfiguration();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--unbounded")) {
            g_unbounded = true;
        } else if (!std::strcmp(argv[i], "--allowance") && i + 1 < argc) {
            g_allowance = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--whole")) {
            g_wholeOnly = true;
        } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &g_screenW, &g_screenH);
        } else if (!std::strcmp(argv[i], "--encode") && i + 4 < argc) {
            std::vector<uint8_t> px;
            uint32_t w, h, bands;
            if (!ReadPpm(argv[i + 1], &px, &w, &h, &bands)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
                return 1;
            }
            SidEncodeSettings settings;
            settings.levels = std::atoi(argv[i + 3]);
            settings.threads = 1;
            const float q = float(std::atof(argv[i + 4]));
            settings.quantisation = q > 0 ? q : kSidFinestStep;
            SidBytes bytes;
            SidEncodeStats stats;
            if (SidEncodeImage(px.data(), w, h, bands, size_t(w) * bands, settings, &bytes,
                               &stats) != kSidOk) {
                std::fprintf(stderr, "cannot encode %s\n", argv[i + 1]);
                return 1;
            }
            std::ofstream(argv[i + 2], std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            std::printf("encoded %s: Q %g, %ju bytes\n", argv[i + 2], double(stats.quantisation),
                        static_cast<uintmax_t>(stats.bytes));
            files.push_back(argv[i + 2]);
            i += 4;
        } else {
            files.push_back(argv[i]);
        }
    }
    win::SetScreenSize(g_screenW, g_screenH);
    for (const std::string& f : files) Measure(root, f);
    std::filesystem::remove_all(root);
    return 0;
}
