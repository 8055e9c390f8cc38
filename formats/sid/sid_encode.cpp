#include "formats/sid/sid_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "formats/sid/sid_file.h"
#include "formats/sid/sid_memory.h"
#include "platform/byte_order.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

int SidEncodeLevels(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return 0;
    uint32_t side = std::max(width, height);
    const uint32_t coarsest = uint64_t{width} * height <= kSidSmallPicturePixels
                                  ? kSidSmallCoarsestSide
                                  : kSidCoarsestSide;
    int levels = 0;
    do {
        side = side - side / 2;
        ++levels;
    } while (side > coarsest && levels < static_cast<int>(kSidMaxLevels));
    return levels;
}

namespace {

// The coefficients of the image, worked out again on each of the layout
// writer's passes rather than kept: the memory a band's full plane of
// floats would take is three times the picture's.
//
// Level 1 is analysed in windows of the picture, each a block of the
// level-1 subbands with a margin of picture samples around it: the lifting
// reaches 4 samples each way, so every sample inside the margin comes out
// as the analysis of whole rows and columns gives it (the same operations
// on the same values, in the same order). Its three high-pass subbands are
// read straight from such windows; its low-pass subband is gathered into
// the one plane kept (a quarter of a band) and analysed there, level by
// level, rows then columns, for the deeper subbands.
class Coefficients : public SidCoefficientSource {
public:
    bool Prepare(const uint8_t* pixels, size_t stride, uint32_t width, uint32_t height,
                 uint32_t bands, int levels, int threads) {
        pixels_ = pixels;
        stride_ = stride;
        width_ = width;
        height_ = height;
        bands_ = bands;
        tree_ = SidBuildTree(width, height, levels);
        if (tree_.empty() || levels < 1) return false;
        const size_t leaves = 3 * static_cast<size_t>(levels) + 1;
        leaf_.assign(leaves, Leaf{});
        Place(0, 0, 0);
        const SidTreeNode& low = tree_[static_cast<size_t>(tree_[0].child[0])];
        lowWidth_ = low.width;
        lowHeight_ = low.height;
        if (!low_.Allocate(size_t{lowWidth_} * lowHeight_)) return false;
        // Scratch for each thread, from this one.
        threads_ = std::max(threads, 1);
        scratch_ = std::vector<Scratch>(static_cast<size_t>(threads_));
        constexpr int m = kSidSynthesisMargin;
        const uint32_t longest = std::max(lowWidth_, lowHeight_);
        for (Scratch& k : scratch_)
            if (!k.run.Allocate(longest) ||
                !k.work.Allocate(std::max(longest, kWindowSide) + 2 * m) ||
                !k.lines.Allocate((size_t{lowHeight_} + 2 * m) * kStrip) ||
                !k.window.Allocate((size_t{kWindowSide} + 2 * m) * kWindowSide) ||
                !k.across.Allocate((size_t{kWindowSide} + 2 * m) * kWindowSide))
                return false;
        return true;
    }

    // What Prepare allocates.
    static uint64_t WorkingBytes(uint32_t width, uint32_t height, int threads) {
        constexpr uint64_t m = kSidSynthesisMargin, f = sizeof(float);
        const uint64_t lowWidth = width - width / 2, lowHeight = height - height / 2;
        const uint64_t longest = std::max(lowWidth, lowHeight);
        const uint64_t perThread = longest + std::max<uint64_t>(longest, kWindowSide) + 2 * m +
                                   (lowHeight + 2 * m) * kStrip +
                                   2 * (kWindowSide + 2 * m) * kWindowSide;
        return (lowWidth * lowHeight + static_cast<uint64_t>(std::max(threads, 1)) * perThread) * f;
    }

    // The smallest Q at which every quantised value fits in 16 bits (dither
    // included), over every band.
    bool FinestStep(float* finest) {
        double q = 1e-6;
        for (uint32_t b = 0; b < bands_; ++b) {
            PrepareBand(static_cast<int>(b));
            for (size_t s = 0; s < leaf_.size(); ++s) {
                const Leaf& f = leaf_[s];
                float big = f.top ? top_[f.child] : 0.0f;
                if (!f.top)
                    for (uint32_t y = 0; y < f.height; ++y) {
                        const float* row = low_.get() + size_t{f.y + y} * lowWidth_ + f.x;
                        for (uint32_t x = 0; x < f.width; ++x)
                            big = std::max(big, std::fabs(row[x]));
                    }
                // |c| / t + 0.44 + 0.21 (the largest dither) below 32767.
                q = std::max(q, double{big} * f.weight / 32766.0);
            }
        }
        *finest = static_cast<float>(q);
        return true;
    }

    void SetQuantisation(float q) { quantisation_ = q; }

    // The writer reads the level-1 high-pass subbands of a band first: the
    // windows they are read from give the level-1 low-pass subband too.
    bool BeginBand(int band) override {
        if (band == band_) return true;
        band_ = -1;
        gathering_ = band;
        gathered_.assign(LowBlocks(), 0);
        return true;
    }

    // The low-pass blocks no window gave, then the deeper levels.
    bool FinestLevelDone(int band) override {
        if (band == band_) return true;
        if (band != gathering_) return false;
        const uint32_t across = (lowWidth_ + kBlock - 1) / kBlock;
        SidParallelFor(gathered_.size(), threads_, [&](size_t i, int t) {
            if (!gathered_[i]) {
                Scratch& k = scratch_[static_cast<size_t>(t)];
                const uint32_t x0 = static_cast<uint32_t>(i % across) * kBlock,
                               y0 = static_cast<uint32_t>(i / across) * kBlock;
                Window(k, static_cast<uint32_t>(band), 2 * x0, std::min(width_, 2 * (x0 + kBlock)),
                       2 * y0, std::min(height_, 2 * (y0 + kBlock)));
                Gather(k, x0, y0, nullptr);
            }
            return true;
        });
        gathering_ = -1;
        AnalyseLow();
        band_ = band;
        return true;
    }

    bool Read(int band, int subband, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, int32_t* out,
              int worker) override {
        const Leaf& f = leaf_[static_cast<size_t>(subband)];
        // The step RegionDecoder uses at level 0.
        const float t = quantisation_ / f.weight;
        const float inverse = 1.0f / t;
        const float* base;
        size_t rowStep, step;
        if (!f.top) {
            if (band != band_) return false;
            base = low_.get() + size_t{f.y + y0} * lowWidth_ + f.x + x0;
            rowStep = lowWidth_;
            step = 1;
        } else {
            if (worker < 0 || worker >= threads_) return false;
            Scratch& k = scratch_[static_cast<size_t>(worker)];
            // Samples 2x + x filter and 2y + y filter of the picture's analysis.
            const uint32_t xf = static_cast<uint32_t>(f.child >> 1),
                           yf = static_cast<uint32_t>(f.child & 1);
            const uint32_t first = 2 * x0 + xf, last = 2 * (x0 + w - 1) + xf + 1;
            const uint32_t top = 2 * y0 + yf, bottom = 2 * (y0 + h - 1) + yf + 1;
            if (k.band != static_cast<uint32_t>(band) || first < k.c0 || last > k.c1 ||
                top < k.r0 || bottom > k.r1) {
                // The sibling blocks at this place too.
                const uint32_t c1 = std::min(width_, 2 * (x0 + w) + 2),
                               r1 = std::min(height_, 2 * (y0 + h) + 2);
                if (c1 - 2 * x0 > kWindowSide - 2 * kMargin ||
                    r1 - 2 * y0 > kWindowSide - 2 * kMargin)
                    return false;
                Window(k, static_cast<uint32_t>(band), 2 * x0, c1, 2 * y0, r1);
                // Its low-pass block, whole: the window reaches the next
                // block or the picture's edge.
                if (band == gathering_ && x0 % kBlock == 0 && y0 % kBlock == 0) {
                    const size_t i =
                        size_t{y0 / kBlock} * ((lowWidth_ + kBlock - 1) / kBlock) + x0 / kBlock;
                    if (i < gathered_.size() && !gathered_[i]) {
                        Gather(k, x0, y0, nullptr);
                        gathered_[i] = 1;
                    }
                }
            }
            base = k.At(top, first);
            rowStep = 2 * k.stride;
            step = 2;
        }
        for (uint32_t y = 0; y < h; ++y) {
            const float* src = base + y * rowStep;
            int32_t* dst = out + size_t{y} * w;
            for (uint32_t x = 0; x < w; ++x) dst[x] = Quantise(src[x * step], inverse);
            // The first band carries the dither the decoder removes; the
            // table is zero past its first two rows and ten columns.
            if (band == 0 && ((y0 + y) % 128) < 2)
                for (uint32_t x = 0; x < w; ++x) {
                    const float d = SidDither(x0 + x, y0 + y);
                    if (d != 0.0f) dst[x] = Quantise(src[x * step] + t * d, inverse);
                }
        }
        return true;
    }

private:
    static constexpr uint32_t kBlock = kSidBlockSize;
    // Picture samples beyond a window's wanted ones: the lifting's reach
    // (4) with room to spare.
    static constexpr uint32_t kMargin = 8;
    // The longest side of a window: a block of level-1 subband samples at
    // both filters (2 x kBlock), the next place's samples (2) and margins.
    static constexpr uint32_t kWindowSide = 2 * kBlock + 2 + 2 * kMargin;
    static constexpr uint32_t kStrip = 64;  // columns analysed side by side

    struct Leaf {
        uint32_t x = 0, y = 0;  // deeper subbands: in the low-pass plane
        uint32_t width = 0, height = 0;
        float weight = 1.0f;
        bool top = false;  // a level-1 high-pass subband, read from windows
        int child = 0;     // its child number (x filter x 2 + y filter)
    };

    struct Scratch {
        SidArray<float> run, work, lines;
        // A window of the picture's level-1 analysis: rows [r0, r1) and
        // columns [c0, c1) of band `band`, row r at line r - r0 + margin
        // (lines before and after for the column lifting's extension).
        SidArray<float> window;
        SidArray<float> across;  // the same samples by columns, for the rows' analysis
        uint32_t band = UINT32_MAX;
        uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;  // the exact samples
        uint32_t w0 = 0, h0 = 0;                  // where the window starts
        size_t stride = 0;
        const float* At(uint32_t row, uint32_t column) const {
            return window.get() + (size_t{row - h0} + kSidSynthesisMargin) * stride + (column - w0);
        }
    };

    size_t LowBlocks() const {
        return size_t{(lowWidth_ + kBlock - 1) / kBlock} * ((lowHeight_ + kBlock - 1) / kBlock);
    }

    // From k's window, the samples of the low-pass block at subband column
    // x0 and row y0 into the plane, and (with `most`) the largest magnitude
    // of each high-pass subband's samples at the same place.
    void Gather(const Scratch& k, uint32_t x0, uint32_t y0, std::array<float, 4>* most) {
        const uint32_t c0 = 2 * x0, c1 = std::min(width_, 2 * (x0 + kBlock));
        const uint32_t r0 = 2 * y0, r1 = std::min(height_, 2 * (y0 + kBlock));
        for (uint32_t y = r0; y < r1; ++y) {
            const float* row = k.At(y, c0);
            float* low = low_.get() + size_t{y / 2} * lowWidth_;
            for (uint32_t x = c0; x < c1; ++x) {
                const size_t child = 2 * (x & 1) + (y & 1);
                if (child == 0)
                    low[x / 2] = row[x - c0];
                else if (most)
                    (*most)[child] = std::max((*most)[child], std::fabs(row[x - c0]));
            }
        }
    }

    // The whole of band b's level 1 at once: the low-pass plane analysed
    // into the deeper levels, and the largest magnitude of each high-pass
    // subband.
    void PrepareBand(int band) {
        band_ = -1;
        gathering_ = -1;
        const uint32_t across = (lowWidth_ + kBlock - 1) / kBlock;
        std::vector<std::array<float, 4>> big(static_cast<size_t>(threads_),
                                              std::array<float, 4>{});
        SidParallelFor(LowBlocks(), threads_, [&](size_t i, int t) {
            Scratch& k = scratch_[static_cast<size_t>(t)];
            const uint32_t x0 = static_cast<uint32_t>(i % across) * kBlock,
                           y0 = static_cast<uint32_t>(i / across) * kBlock;
            Window(k, static_cast<uint32_t>(band), 2 * x0, std::min(width_, 2 * (x0 + kBlock)),
                   2 * y0, std::min(height_, 2 * (y0 + kBlock)));
            Gather(k, x0, y0, &big[static_cast<size_t>(t)]);
            return true;
        });
        top_ = {};
        for (const auto& most : big)
            for (size_t c = 1; c < 4; ++c) top_[c] = std::max(top_[c], most[c]);
        AnalyseLow();
        band_ = band;
    }

    // Analyses level 1 of band b over picture columns [c0, c1) and rows
    // [r0, r1) into k's window: exact there, whatever lies around.
    void Window(Scratch& k, uint32_t b, uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1) {
        constexpr int m = kSidSynthesisMargin;
        const uint32_t w0 = c0 > kMargin ? c0 - kMargin : 0, w1 = std::min(width_, c1 + kMargin);
        const uint32_t h0 = r0 > kMargin ? r0 - kMargin : 0, h1 = std::min(height_, r1 + kMargin);
        const uint32_t cw = w1 - w0, rh = h1 - h0;
        k.band = UINT32_MAX;
        k.stride = cw;
        k.w0 = w0;
        k.h0 = h0;
        // The rows side by side (column x of every row on line x), then
        // the columns side by side: each sample sees the operations of
        // SidAnalyze1D on its row and then of its column.
        float* across = k.across.get();
        float* row = k.work.get();
        for (uint32_t y = h0; y < h1; ++y) {
            Load(b, y, w0, w1, row);
            float* dst = across + (size_t{m} * rh) + (y - h0);
            for (uint32_t x = 0; x < cw; ++x) dst[size_t{x} * rh] = row[x];
        }
        SidAnalyzeLines(across, static_cast<int>(w0), static_cast<int>(cw), rh,
                        static_cast<int>(rh));
        float* lines = k.window.get();
        for (uint32_t y = 0; y < rh; ++y) {
            float* dst = lines + (size_t{y} + m) * cw;
            const float* src = across + size_t{m} * rh + y;
            for (uint32_t x = 0; x < cw; ++x) dst[x] = src[size_t{x} * rh];
        }
        SidAnalyzeLines(lines, static_cast<int>(h0), static_cast<int>(rh), cw,
                        static_cast<int>(cw));
        k.band = b;
        k.c0 = c0;
        k.c1 = c1;
        k.r0 = r0;
        k.r1 = r1;
    }

    // Columns [x0, x1) of row y of band b from 8-bit pixels: Y, I, Q for
    // three bands; the first band +0.5 so that the decoder's truncation
    // rounds.
    void Load(uint32_t b, uint32_t y, uint32_t x0, uint32_t x1, float* dst) const {
        const uint8_t* row = pixels_ + y * stride_;
        if (bands_ == 1) {
            for (uint32_t x = x0; x < x1; ++x) dst[x - x0] = static_cast<float>(row[x]) + 0.5f;
            return;
        }
        const float* m = kSidRgbToYiq[b];
        const float add = b == 0 ? 0.5f : 0.0f;
        for (uint32_t x = x0; x < x1; ++x) {
            const uint8_t* s = row + 3 * size_t{x};
            dst[x - x0] = m[0] * s[0] + m[1] * s[1] + m[2] * s[2] + add;
        }
    }

    // The levels below level 1 on the low-pass plane: rows, then columns,
    // each share of rows or columns on a thread of its own.
    void AnalyseLow() {
        float* p = low_.get();
        const size_t stride = lowWidth_;
        constexpr int m = kSidSynthesisMargin;
        constexpr uint32_t rowsAtOnce = 32;
        for (int node = tree_[0].child[0]; tree_[static_cast<size_t>(node)].child[0] >= 0;
             node = tree_[static_cast<size_t>(node)].child[0]) {
            const uint32_t w = tree_[static_cast<size_t>(node)].width,
                           h = tree_[static_cast<size_t>(node)].height;
            const uint32_t wl = w - w / 2, hl = h - h / 2;
            SidParallelFor((h + rowsAtOnce - 1) / rowsAtOnce, threads_, [&](size_t i, int t) {
                float* run = scratch_[static_cast<size_t>(t)].run.get();
                float* work = scratch_[static_cast<size_t>(t)].work.get();
                const uint32_t y0 = static_cast<uint32_t>(i) * rowsAtOnce,
                               y1 = std::min(h, y0 + rowsAtOnce);
                for (uint32_t y = y0; y < y1; ++y) {
                    float* row = p + size_t{y} * stride;
                    std::memcpy(run, row, sizeof(float) * w);
                    SidAnalyze1D(run, 0, static_cast<int>(w), work);
                    for (uint32_t x = 0; x < w; ++x) row[(x & 1) ? wl + x / 2 : x / 2] = run[x];
                }
                return true;
            });
            SidParallelFor((w + kStrip - 1) / kStrip, threads_, [&](size_t i, int t) {
                float* lines = scratch_[static_cast<size_t>(t)].lines.get();
                const uint32_t x0 = static_cast<uint32_t>(i) * kStrip, n = std::min(kStrip, w - x0);
                for (uint32_t y = 0; y < h; ++y)
                    std::memcpy(lines + (size_t{y} + m) * n, p + size_t{y} * stride + x0,
                                sizeof(float) * n);
                SidAnalyzeLines(lines, 0, static_cast<int>(h), n, static_cast<int>(n));
                for (uint32_t y = 0; y < h; ++y)
                    std::memcpy(p + size_t{(y & 1) ? hl + y / 2 : y / 2} * stride + x0,
                                lines + (size_t{y} + m) * n, sizeof(float) * n);
                return true;
            });
        }
    }

    // The inverse of SidDequantise: (|q| + 0.06) t holds [|q| - 0.44, |q| + 0.56) t.
    // At most 32767, so that 16 bits hold every value.
    static int32_t Quantise(float c, float inverse) {
        const float a = std::min(std::fabs(c) * inverse + 0.44f, 32767.0f);
        const int32_t q = static_cast<int32_t>(a);  // a >= 0: truncation is floor
        return c < 0 ? -q : q;
    }

    // Where each leaf lies: level-1 high-pass subbands by their child
    // number, the others in the low-pass plane (child 1 of a node below
    // child 0, child 2 to its right, child 3 below that).
    void Place(int node, uint32_t x, uint32_t y) {
        const SidTreeNode& n = tree_[static_cast<size_t>(node)];
        const uint32_t wl = n.width - n.width / 2, hl = n.height - n.height / 2;
        for (int i = 0; i < 4; ++i) {
            const SidTreeNode& c = tree_[static_cast<size_t>(n.child[i])];
            const uint32_t cx = x + (i >= 2 ? wl : 0), cy = y + ((i & 1) ? hl : 0);
            if (c.child[0] >= 0) {
                Place(n.child[i], cx, cy);
                continue;
            }
            Leaf& f = leaf_[static_cast<size_t>(c.subband)];
            f.x = cx;
            f.y = cy;
            f.width = c.width;
            f.height = c.height;
            f.weight = c.weight;
            f.top = node == 0 && i != 0;
            f.child = i;
        }
    }

    const uint8_t* pixels_ = nullptr;
    size_t stride_ = 0;
    uint32_t width_ = 0, height_ = 0, bands_ = 0;
    std::vector<SidTreeNode> tree_;
    std::vector<Leaf> leaf_;
    SidArray<float> low_;  // the level-1 low-pass subband of band_, analysed further
    uint32_t lowWidth_ = 0, lowHeight_ = 0;
    int band_ = -1;                  // whose plane is complete
    int gathering_ = -1;             // whose plane the windows are filling
    std::vector<uint8_t> gathered_;  // for each low-pass block: filled
    std::array<float, 4> top_{};     // the level-1 subbands' largest magnitudes in band_
    int threads_ = 1;
    std::vector<Scratch> scratch_;
    float quantisation_ = 1.0f;
};

bool RatioIsValid(double r) {
    return std::isfinite(r) && r > 1.0;
}

// Threads pay off from about a megasample on.
int Threads(uint32_t width, uint32_t height, uint32_t bands, int asked) {
    if (asked > 0) return asked;
    if (uint64_t{width} * height * bands < (uint64_t{1} << 20)) return 1;
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

uint64_t WorkingBytes(uint32_t width, uint32_t height, int threads) {
    SidLayout layout;
    layout.threads = threads;
    return Coefficients::WorkingBytes(width, height, threads) + SidLayoutWorkingBytes(layout);
}

int Encode(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bands, size_t stride,
           const SidEncodeSettings& settings, SidBytes* file, SidEncodeStats* stats) {
    if (!pixels || !file || width == 0 || height == 0 || width > kSidMaxSize ||
        height > kSidMaxSize || (bands != 1 && bands != 3) || stride < size_t{width} * bands)
        return kSidFailed;
    const bool givenStep = settings.quantisation > 0.0f && std::isfinite(settings.quantisation);
    if (!givenStep && !RatioIsValid(settings.ratio)) return kSidFailed;
    if (settings.levels < 0 || settings.levels > static_cast<int>(kSidMaxLevels)) return kSidFailed;
    SidLayout layout;
    layout.bands = bands;
    layout.levels = static_cast<uint32_t>(settings.levels > 0 ? settings.levels
                                                              : SidEncodeLevels(width, height));
    layout.width = width;
    layout.height = height;

    const int threads = Threads(width, height, bands, settings.threads);
    layout.threads = threads;
    // Nothing is allocated for what would not fit the bound.
    const uint64_t working = WorkingBytes(width, height, threads);
    if (working > settings.memoryBound) return kSidFailed;
    layout.maxFileBytes = settings.memoryBound - working;
    Coefficients c;
    if (!c.Prepare(pixels, stride, width, height, bands, static_cast<int>(layout.levels), threads))
        return kSidFailed;
    float finest;
    if (!c.FinestStep(&finest)) return kSidFailed;
    SidEncodeStats st;
    st.finestStep = finest;

    auto sizeAt = [&](float q, uint64_t* n) {
        c.SetQuantisation(q);
        layout.quantisation = q;
        ++st.trials;
        return SidWriteLayout(layout, c, nullptr, n, true) == kSidOk;
    };
    float q = finest;
    if (givenStep) {
        q = std::max(settings.quantisation, finest);
    } else {
        const double raw = static_cast<double>(width) * height * bands;
        const uint64_t target = static_cast<uint64_t>(raw / settings.ratio);
        st.target = target;
        // Bracket the target between lo (too big) and hi (small enough),
        // starting from a Q that suits photographs at about 20:1; then
        // narrow it in log Q, guessing by the slope of log size over log Q.
        double lo = 0, hi = 0, loSize = 0, hiSize = 0;
        double at = std::max<double>(finest, 16.0);
        uint64_t n;
        if (!sizeAt(static_cast<float>(at), &n)) return kSidFailed;
        bool bracketed = false, useFinest = false;
        if (n <= target) {
            hi = at, hiSize = static_cast<double>(n);
            while (!bracketed) {
                if (hi <= finest) {
                    useFinest = true;  // compresses further even at the finest step
                    break;
                }
                at = std::max<double>(finest, hi / 4);
                if (!sizeAt(static_cast<float>(at), &n)) return kSidFailed;
                if (n <= target)
                    hi = at, hiSize = static_cast<double>(n);
                else
                    lo = at, loSize = static_cast<double>(n), bracketed = true;
            }
        } else {
            lo = at, loSize = static_cast<double>(n);
            for (int i = 0; i < 64 && !bracketed; ++i) {
                at = lo * 4;
                if (!sizeAt(static_cast<float>(at), &n)) return kSidFailed;
                if (n <= target)
                    hi = at, hiSize = static_cast<double>(n), bracketed = true;
                else if (static_cast<double>(n) >= loSize)
                    break;  // the structure alone passes the target
                else
                    lo = at, loSize = static_cast<double>(n);
            }
            useFinest = !bracketed;
        }
        if (useFinest) {
            q = finest;
        } else {
            for (int i = 0; i < 24; ++i) {
                if (hiSize >= 0.98 * target || hi / lo < 1.0005) break;
                double guess;
                const double ls = std::log(loSize), hs = std::log(hiSize),
                             t = std::log(double(target) * 0.99);
                if (i % 3 == 2 || ls <= hs)
                    guess = std::sqrt(lo * hi);
                else
                    guess = std::exp(std::log(lo) +
                                     (std::log(hi) - std::log(lo)) * (ls - t) / (ls - hs));
                guess = std::clamp(guess, lo * 1.0001, hi / 1.0001);
                if (!sizeAt(static_cast<float>(guess), &n)) return kSidFailed;
                if (n <= target)
                    hi = guess, hiSize = static_cast<double>(n);
                else
                    lo = guess, loSize = static_cast<double>(n);
            }
            q = static_cast<float>(hi);
        }
    }
    // A small picture's fixed structure leaves its coefficients little of the
    // size asked for, and the step that meets it can turn the picture into
    // blocks of the wrong colour: the step is held where it comes out sound,
    // and the file larger than asked.
    const bool held = !givenStep && uint64_t{width} * height <= kSidSmallPicturePixels &&
                      q > std::max(finest, kSidSmallPictureStep);
    if (held) q = std::max(finest, kSidSmallPictureStep);
    // The stuffed bytes may push the file past the target: a little
    // coarser until it fits.
    for (int i = 0;; ++i) {
        c.SetQuantisation(q);
        layout.quantisation = q;
        if (SidWriteLayout(layout, c, file, &st.bytes) != kSidOk) return kSidFailed;
        if (givenStep || held || st.target == 0 || st.bytes <= st.target || q == finest || i == 20)
            break;
        q = q * 1.005f;
    }
    st.quantisation = q;
    st.peakBytes = SidGetMemoryCounters().currentPeak;
    if (stats) *stats = st;
    return kSidOk;
}

}  // namespace

uint64_t SidEncodeWorkingBytes(uint32_t width, uint32_t height, uint32_t bands) {
    return WorkingBytes(width, height, Threads(width, height, bands, 0));
}

int SidEncodeImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bands,
                   size_t stride, const SidEncodeSettings& settings, SidBytes* file,
                   SidEncodeStats* stats) {
    return Encode(pixels, width, height, bands, stride, settings, file, stats);
}

int SidEncodeFile(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                  uint32_t bands, size_t stride, const SidEncodeSettings& settings,
                  SidEncodeStats* stats) {
    if (!path) return kSidFailed;
    SidBytes file;
    if (Encode(pixels, width, height, bands, stride, settings, &file, stats) != kSidOk)
        return kSidFailed;
    return fs::WriteWholeFile(text::FromUtf8(path), file.data(), file.size()) ? kSidOk : kSidFailed;
}
