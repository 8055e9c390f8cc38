// The MrSID encoder: the inverse of our decoder piece by piece (wavelet,
// colour, subband tree, layout against the hand-made files), whole images
// through encode and decode, quality and size at 20:1, and failures that
// leave no file behind.
#include "formats/sid/sid_encode.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_file.h"
#include "formats/sid/sid_memory.h"
#include "platform/fs/fs.h"
#include "tests/formats/dbf_test_util.h"
#include "tests/formats/sid_scene.h"
#include "tests/formats/sid_test_writer.h"
#include "tests/platform/fs_test_root.h"

namespace {

struct Picture {
    int width = 0, height = 0, bands = 3;
    std::vector<uint8_t> px;
    uint8_t At(int x, int y, int b) const { return px[(size_t(y) * width + x) * bands + b]; }
};

// ---- the pieces ----

TEST(SidEncodeWavelet, AnalysisThenSynthesisIsTheIdentity) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    constexpr int m = kSidSynthesisMargin;
    for (int length : {1, 2, 3, 4, 5, 8, 9, 17}) {
        for (int origin : {0, 1}) {
            std::vector<float> x(length), work(length + 2 * m);
            for (float& v : x) v = value(rng);
            std::vector<float> y = x;
            SidAnalyze1D(y.data(), origin, length, work.data());
            SidSynthesize1D(y.data(), origin, length, work.data());
            for (int i = 0; i < length; ++i)
                EXPECT_NEAR(y[i], x[i], 1e-3) << length << " " << origin << " " << i;
        }
    }
    // One level in two dimensions: rows then columns, undone columns then rows.
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {13, 9}, {65, 33}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        std::vector<float> img(size_t(w) * h);
        for (float& v : img) v = value(rng);
        std::vector<float> lines((h + 2 * m) * size_t(w)), work(std::max(w, h) + 2 * m);
        for (int y = 0; y < h; ++y)
            std::memcpy(&lines[(y + m) * size_t(w)], &img[y * size_t(w)], 4 * size_t(w));
        for (int y = 0; y < h; ++y) SidAnalyze1D(&lines[(y + m) * size_t(w)], 0, w, work.data());
        SidAnalyzeLines(lines.data(), 0, h, w, w);
        // Something really happened (unless 1 x 1).
        if (w * h > 1) {
            EXPECT_GT(std::fabs(lines[(m + h - 1) * size_t(w) + w - 1] - img.back()), 1e-6);
        }
        SidSynthesizeLines(lines.data(), 0, h, w, w);
        for (int y = 0; y < h; ++y) SidSynthesize1D(&lines[(y + m) * size_t(w)], 0, w, work.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_NEAR(lines[(y + m) * size_t(w) + x], img[y * size_t(w) + x], 1e-3)
                    << w << "x" << h;
    }
}

TEST(SidEncodeColour, TheTwoMatricesAreInverses) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += double(kSidYiqToRgb[r][k]) * kSidRgbToYiq[k][c];
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-6) << r << c;
        }
    // The decoder's own conversion takes the encoder's colours back.
    float y, i, q, r, g, b;
    SidRgbToYiq(200, 30, 90, &y, &i, &q);
    SidYiqToRgb(y, i, q, &r, &g, &b);
    EXPECT_NEAR(r, 200, 1e-3);
    EXPECT_NEAR(g, 30, 1e-3);
    EXPECT_NEAR(b, 90, 1e-3);
}

TEST(SidEncodeHuffman, CodesAreLimitedTo16BitsAndNeverAllOnes) {
    // Fibonacci frequencies make an unlimited code 30 bits deep.
    uint32_t freq[256] = {};
    uint32_t a = 1, b = 1;
    for (int s = 1; s <= 30; ++s) {
        freq[s * 7] = a;
        const uint32_t c = a + b;
        a = b;
        b = c;
    }
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint32_t>> freq;
    };
    std::vector<Case> cases = {
        {"one symbol", {{180, 9}}}, {"two", {{1, 5}, {255, 5}}}, {"deep", {}}, {"all", {}}};
    for (int s = 0; s < 256; ++s) {
        if (freq[s]) cases[2].freq.push_back({s, freq[s]});
        if (s) cases[3].freq.push_back({s, uint32_t(1 + s * s)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t f[256] = {};
        for (auto [s, n] : c.freq) f[s] = n;
        uint8_t counts[16], symbols[256];
        ASSERT_TRUE(SidBuildCodeLengths(f, counts, symbols));
        ASSERT_EQ(SidHuffman::SymbolCount(counts), int(c.freq.size()));
        uint16_t codes[256];
        uint8_t lengths[256];
        ASSERT_TRUE(SidAssignCodes(counts, codes, lengths));
        // Kraft sum below 1: a code point stays free, and no code is all ones.
        double kraft = 0;
        for (size_t k = 0; k < c.freq.size(); ++k) {
            kraft += std::ldexp(1.0, -lengths[k]);
            EXPECT_NE(codes[k], (1u << lengths[k]) - 1) << k;
        }
        EXPECT_LT(kraft, 1.0);
        // The decoder's code reads every symbol back.
        SidHuffman h;
        ASSERT_TRUE(h.Build(counts, symbols));
        for (size_t k = 0; k < c.freq.size(); ++k) {
            int bit = lengths[k];
            EXPECT_EQ(h.Decode([&] { return bit > 0 ? (codes[k] >> --bit) & 1 : -1; }), symbols[k]);
        }
    }
    uint32_t none[256] = {};
    uint8_t counts[16], symbols[256];
    EXPECT_FALSE(SidBuildCodeLengths(none, counts, symbols));
}

// ---- the layout ----

// The coefficients of a hand-made file as a source.
struct WriterSource : SidCoefficientSource {
    SidFileWriter& w;
    explicit WriterSource(SidFileWriter& fw) : w(fw) {}
    bool Read(int band, int subband, uint32_t x0, uint32_t y0, uint32_t cw, uint32_t ch,
              int32_t* out, int) override {
        const auto leaves = w.Leaves();
        const uint32_t sw = leaves[size_t(subband)].width;
        const auto& c = w.coefficients[size_t(band)][size_t(subband)];
        for (uint32_t y = 0; y < ch; ++y)
            for (uint32_t x = 0; x < cw; ++x) out[y * cw + x] = c[(y0 + y) * sw + x0 + x];
        return true;
    }
};

class SidEncodeFileTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        SidResetMemoryForTests();
    }
    void TearDown() override {
        fs::test::Reset();
        DeviceRootTest::TearDown();
    }
    static std::string Bytes(const SidBytes& b) {
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }

    // Decodes a window of a level; the status, with the pixels in *out.
    static int Decode(const char* path, int level, int c0, int c1, int r0, int r1, int bands,
                      Picture* out) {
        SidImage* image = nullptr;
        const int w = c1 - c0 + 1, h = r1 - r0 + 1;
        int status = SidOpenImage(path, &image, level, c0, c1, r0, r1, w * bands);
        if (status != kSidOk) return status;
        out->width = w;
        out->height = h;
        out->bands = bands;
        out->px.assign(size_t(w) * h * bands, 0xAB);
        status = SidDecodeRegion(path, image, nullptr, out->px.data(), {});
        if (status == kSidOk) SidCloseImage(image);
        return status;
    }
    static Picture Level(const char* path, int level) {
        int bands, levels, width, height;
        EXPECT_EQ(SidReadImageInfo(path, &bands, &levels, &width, &height, nullptr), kSidOk);
        const int w = int(SidLevelSize(uint32_t(width), level)),
                  h = int(SidLevelSize(uint32_t(height), level));
        Picture p;
        EXPECT_EQ(Decode(path, level, 0, w - 1, 0, h - 1, bands, &p), kSidOk) << level;
        return p;
    }
};

TEST_F(SidEncodeFileTest, TheLayoutWriterMatchesTheHandMadeFiles) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> small(-80, 80), wide(-3000, 3000), pick(0, 9);
    for (uint32_t bands : {1u, 3u}) {
        SidFileWriter fw;
        fw.bands = bands;
        fw.levels = 2;
        fw.width = 150;
        fw.height = 90;
        fw.tileWidth = 32;
        fw.tileHeight = 24;
        fw.quantisation = 0.75f;
        fw.At(0, 0);
        for (auto& band : fw.coefficients)
            for (auto& sb : band)
                for (int32_t& c : sb)
                    c = pick(rng) < 5 ? 0 : pick(rng) == 0 ? wide(rng) : small(rng);
        Put("hand.sid", fw.Write());
        WriterSource source(fw);
        for (uint32_t block : {1024u, 256u, 40u}) {
            SCOPED_TRACE(block);
            SidLayout layout;
            layout.bands = bands;
            layout.levels = 2;
            layout.width = 150;
            layout.height = 90;
            layout.quantisation = 0.75f;
            layout.tileWidth = 32;
            layout.tileHeight = 24;
            layout.blockSize = block;
            SidBytes out;
            uint64_t size = 0;
            ASSERT_EQ(SidWriteLayout(layout, source, &out, &size), kSidOk);
            EXPECT_EQ(size, out.size());
            Put("ours.sid", Bytes(out));
            for (int level : {0, 1, 2}) {
                const Picture a = Level("\\hand.sid", level), b = Level("\\ours.sid", level);
                EXPECT_EQ(a.px, b.px) << level;
            }
        }
    }
}

// Subband records carry the sizes of the tree, numbered 0, then the
// children 2, 1, 3 from the coarsest level up; a subband of no width or
// height has no blocks.
TEST_F(SidEncodeFileTest, SubbandSizesAndNumbersAreTheDecodersOnes) {
    struct Zero : SidCoefficientSource {
        bool Read(int, int, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t* out,
                  int) override {
            std::fill(out, out + size_t(w) * h, 1);
            return true;
        }
    } zero;
    auto be32 = [](const SidBytes& f, size_t at) {
        const uint8_t* p = f.data() + at;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    auto half = [](uint32_t n, bool high) { return high ? n / 2 : n - n / 2; };
    for (uint32_t w = 1; w <= 40; ++w)
        for (uint32_t h = 1; h <= 40; ++h) {
            SidLayout layout;
            layout.width = w;
            layout.height = h;
            layout.levels = 1 + (w * h) % 4;
            layout.blockSize = 16;
            SidBytes f;
            ASSERT_EQ(SidWriteLayout(layout, zero, &f, nullptr), kSidOk);
            const uint32_t L = layout.levels;
            for (uint32_t s = 0; s <= 3 * L; ++s) {
                // Worked out here: the parent's size halved L - depth times,
                // then the child's own half.
                uint32_t depth = s == 0 ? L : L - (s - 1) / 3;
                const int child = s == 0 ? 0 : (int[]){2, 1, 3}[(s - 1) % 3];
                uint32_t pw = w, ph = h;
                for (uint32_t d = 1; d < depth; ++d) pw = half(pw, false), ph = half(ph, false);
                const uint32_t sw = half(pw, child >= 2), sh = half(ph, child & 1);
                const uint32_t record = be32(f, 23 + 4 * s);
                const uint32_t blocks = be32(f, record + 4);
                ASSERT_EQ(blocks, sw && sh ? ((sw + 15) / 16) * ((sh + 15) / 16) : 0u)
                    << w << "x" << h << " " << s;
                if (!blocks) continue;
                const uint32_t last = record + 8 + (blocks - 1) * 20;
                EXPECT_EQ(be32(f, last + 12), sw - 1);
                EXPECT_EQ(be32(f, last + 16), sh - 1);
            }
        }
}

// ---- whole images ----

double Psnr(const Picture& a, const Picture& b) {
    double se = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        se += (double(a.px[i]) - b.px[i]) * (double(a.px[i]) - b.px[i]);
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.px.size()) / se);
}

// The picture reduced by 2 x 2 averages (edges replicated), as the levels are.
Picture Reduce(const Picture& p) {
    Picture r;
    r.width = (p.width + 1) / 2;
    r.height = (p.height + 1) / 2;
    r.bands = p.bands;
    r.px.resize(size_t(r.width) * r.height * r.bands);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            for (int b = 0; b < p.bands; ++b) {
                const int x1 = std::min(2 * x + 1, p.width - 1),
                          y1 = std::min(2 * y + 1, p.height - 1);
                const int s = p.At(2 * x, 2 * y, b) + p.At(x1, 2 * y, b) + p.At(2 * x, y1, b) +
                              p.At(x1, y1, b);
                r.px[(size_t(y) * r.width + x) * r.bands + b] = uint8_t((s + 2) / 4);
            }
    return r;
}

Picture Crop(const Picture& p, int x0, int y0, int w, int h) {
    Picture c;
    c.width = w;
    c.height = h;
    c.bands = p.bands;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int b = 0; b < p.bands; ++b) c.px.push_back(p.At(x, y, b));
    return c;
}

TEST_F(SidEncodeFileTest, RoundTrips) {
    struct Source {
        const char* what;
        int width, height;
        std::vector<uint8_t> (*make)(int, int, int);
        // The levels compared with the picture reduced by 2 x 2 averages:
        // the checkerboard's sharp edges come 8 samples apart at level 2,
        // where the wavelet's low-pass rings as averages do not.
        int averaged;
    };
    const Source sources[] = {
        {"scene 1x1", 1, 1, [](int w, int h, int b) { return sidscene::Scene(w, h, b); }, 31},
        {"scene 2x3", 2, 3, [](int w, int h, int b) { return sidscene::Scene(w, h, b); }, 31},
        {"gradient 255x257", 255, 257, sidscene::Gradient, 31},
        {"checkerboard 255x257", 255, 257,
         [](int w, int h, int b) { return sidscene::Checkerboard(w, h, b, 32); }, 1},
        {"scene 618x1265", 618, 1265, [](int w, int h, int b) { return sidscene::Scene(w, h, b); },
         31},
    };
    std::mt19937 rng(3);
    for (const Source& s : sources)
        for (int bands : {1, 3}) {
            SCOPED_TRACE(std::string(s.what) + " bands " + std::to_string(bands));
            Picture src;
            src.width = s.width;
            src.height = s.height;
            src.bands = bands;
            src.px = s.make(s.width, s.height, bands);
            const int levels = SidEncodeLevels(uint32_t(s.width), uint32_t(s.height));
            ASSERT_GE(levels, 1);

            // The finest step: every sample back within 1, and every level
            // agrees with the source reduced as often (the levels sit where
            // they should, at the right brightness).
            SidEncodeSettings finest;
            finest.quantisation = kSidFinestStep;
            ASSERT_EQ(
                SidEncodeFile("\\fine.sid", src.px.data(), uint32_t(s.width), uint32_t(s.height),
                              uint32_t(bands), size_t(s.width) * bands, finest),
                kSidOk);
            const Picture fine = Level("\\fine.sid", 0);
            ASSERT_EQ(fine.px.size(), src.px.size());
            int worst = 0;
            for (size_t i = 0; i < src.px.size(); ++i)
                worst = std::max(worst, std::abs(int(fine.px[i]) - src.px[i]));
            EXPECT_LE(worst, 1);
            Picture reduced = src;
            for (int level = 0; level <= levels; ++level) {
                const Picture whole = Level("\\fine.sid", level);
                ASSERT_EQ(whole.width, reduced.width);
                ASSERT_EQ(whole.height, reduced.height);
                // Each level adds the difference between the wavelet's
                // low-pass and plain averages.
                if (s.width * s.height > 16 && level <= s.averaged) {
                    EXPECT_GE(Psnr(whole, reduced), level <= 3 ? 23.0 : 21.0) << level;
                }
                reduced = Reduce(reduced);
            }

            // 20:1: the bytes the same on every run and with any number of threads,
            // every level decodes,
            // windows equal crops.
            SidBytes a, b;
            SidEncodeStats stats;
            ASSERT_EQ(SidEncodeImage(src.px.data(), uint32_t(s.width), uint32_t(s.height),
                                     uint32_t(bands), size_t(s.width) * bands, SidEncodeSettings{},
                                     &a, &stats),
                      kSidOk);
            ASSERT_EQ(
                SidEncodeImage(src.px.data(), uint32_t(s.width), uint32_t(s.height),
                               uint32_t(bands), size_t(s.width) * bands, SidEncodeSettings{}, &b),
                kSidOk);
            ASSERT_EQ(Bytes(a), Bytes(b));
            // Whatever the number of threads.
            for (int threads : {1, 2, 7}) {
                SidEncodeSettings t;
                t.threads = threads;
                SidBytes c;
                ASSERT_EQ(SidEncodeImage(src.px.data(), uint32_t(s.width), uint32_t(s.height),
                                         uint32_t(bands), size_t(s.width) * bands, t, &c),
                          kSidOk);
                ASSERT_EQ(Bytes(a), Bytes(c)) << threads;
            }
            if (stats.bytes > stats.target) {
                EXPECT_EQ(stats.quantisation, stats.finestStep);
            }
            Put("t.sid", Bytes(a));
            for (int level = 0; level <= levels; ++level) {
                const Picture whole = Level("\\t.sid", level);
                if (level == 0 || level == 1 || level == levels)
                    for (int k = 0; k < 4; ++k) {
                        std::uniform_int_distribution<int> px(0, whole.width - 1),
                            py(0, whole.height - 1);
                        int x0 = px(rng), x1 = px(rng), y0 = py(rng), y1 = py(rng);
                        if (x0 > x1) std::swap(x0, x1);
                        if (y0 > y1) std::swap(y0, y1);
                        Picture win;
                        ASSERT_EQ(Decode("\\t.sid", level, x0, x1, y0, y1, bands, &win), kSidOk);
                        EXPECT_EQ(win.px, Crop(whole, x0, y0, x1 - x0 + 1, y1 - y0 + 1).px)
                            << level;
                    }
            }
        }
}

// The picture's analysis as it is defined: each band a whole plane of
// floats, every level its rows and then its columns, the subbands where
// the analysis leaves them; quantised with the encoder's step and dither.
class WholePlanes : public SidCoefficientSource {
public:
    WholePlanes(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint32_t bands, int levels,
                float q)
        : w_(w), q_(q) {
        constexpr int m = kSidSynthesisMargin;
        const auto tree = SidBuildTree(w, h, levels);
        leaves_.resize(3 * size_t(levels) + 1);
        Place(tree, 0, 0, 0);
        for (uint32_t b = 0; b < bands; ++b) {
            std::vector<float> p(size_t(w) * h);
            for (size_t i = 0; i < p.size(); ++i) {
                const uint8_t* s = &px[i * bands];
                p[i] = bands == 1 ? float(s[0]) + 0.5f
                                  : kSidRgbToYiq[b][0] * s[0] + kSidRgbToYiq[b][1] * s[1] +
                                        kSidRgbToYiq[b][2] * s[2] + (b == 0 ? 0.5f : 0.0f);
            }
            for (int node = 0; tree[size_t(node)].child[0] >= 0;
                 node = tree[size_t(node)].child[0]) {
                const uint32_t nw = tree[size_t(node)].width, nh = tree[size_t(node)].height;
                std::vector<float> run(std::max(nw, nh) + 2 * m), work(std::max(nw, nh) + 2 * m);
                for (uint32_t y = 0; y < nh; ++y) {
                    std::copy_n(&p[size_t(y) * w], nw, run.begin());
                    SidAnalyze1D(run.data(), 0, int(nw), work.data());
                    for (uint32_t x = 0; x < nw; ++x)
                        p[size_t(y) * w + ((x & 1) ? nw - nw / 2 + x / 2 : x / 2)] = run[x];
                }
                for (uint32_t x = 0; x < nw; ++x) {
                    for (uint32_t y = 0; y < nh; ++y) run[y + m] = p[size_t(y) * w + x];
                    SidAnalyzeLines(run.data(), 0, int(nh), 1, 1);
                    for (uint32_t y = 0; y < nh; ++y)
                        p[size_t((y & 1) ? nh - nh / 2 + y / 2 : y / 2) * w + x] = run[y + m];
                }
            }
            planes_.push_back(std::move(p));
        }
    }
    bool Read(int band, int subband, uint32_t x0, uint32_t y0, uint32_t cw, uint32_t ch,
              int32_t* out, int) override {
        const Leaf& f = leaves_[size_t(subband)];
        const float t = q_ / f.weight, inverse = 1.0f / t;
        auto quantise = [&](float c) {
            const int32_t v = int32_t(std::min(std::fabs(c) * inverse + 0.44f, 32767.0f));
            return c < 0 ? -v : v;
        };
        for (uint32_t y = 0; y < ch; ++y)
            for (uint32_t x = 0; x < cw; ++x) {
                float c = planes_[size_t(band)][size_t(f.y + y0 + y) * w_ + f.x + x0 + x];
                if (band == 0 && SidDither(x0 + x, y0 + y) != 0.0f)
                    c += t * SidDither(x0 + x, y0 + y);
                out[size_t(y) * cw + x] = quantise(c);
            }
        return true;
    }

private:
    struct Leaf {
        uint32_t x = 0, y = 0;
        float weight = 1;
    };
    void Place(const std::vector<SidTreeNode>& tree, int node, uint32_t x, uint32_t y) {
        const SidTreeNode& n = tree[size_t(node)];
        if (n.child[0] < 0) {
            leaves_[size_t(n.subband)] = {x, y, n.weight};
            return;
        }
        for (int i = 0; i < 4; ++i)
            Place(tree, n.child[i], x + (i >= 2 ? n.width - n.width / 2 : 0),
                  y + ((i & 1) ? n.height - n.height / 2 : 0));
    }
    uint32_t w_;
    float q_;
    std::vector<Leaf> leaves_;
    std::vector<std::vector<float>> planes_;
};

// The encoder works level 1 out in windows of the picture, again for each
// size it tries: its files are those of the whole planes, byte for byte,
// for sizes around the blocks and windows, both band counts, one level and
// many, a given step and the step found for 20:1.
TEST_F(SidEncodeFileTest, FilesAreThoseOfTheWholePlanes) {
    const struct {
        uint32_t w, h;
        int levels;  // 0: the encoder's choice
    } cases[] = {{1, 1, 0}, {2, 9, 3}, {513, 7, 0}, {511, 530, 1}, {530, 1041, 0}, {1100, 515, 4}};
    for (const auto& c : cases)
        for (uint32_t bands : {1u, 3u})
            for (float step : {0.0f, 3.0f}) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " levels " +
                             std::to_string(c.levels) + " bands " + std::to_string(bands) +
                             " step " + std::to_string(step));
                const std::vector<uint8_t> px =
                    sidscene::Scene(int(c.w), int(c.h), int(bands), c.w + c.h);
                SidEncodeSettings settings;
                settings.levels = c.levels;
                settings.quantisation = step;
                SidBytes ours;
                SidEncodeStats stats;
                ASSERT_EQ(SidEncodeImage(px.data(), c.w, c.h, bands, size_t(c.w) * bands, settings,
                                         &ours, &stats),
                          kSidOk);
                const int levels = c.levels ? c.levels : SidEncodeLevels(c.w, c.h);
                WholePlanes whole(px, c.w, c.h, bands, levels, stats.quantisation);
                SidLayout layout;
                layout.bands = bands;
                layout.levels = uint32_t(levels);
                layout.width = c.w;
                layout.height = c.h;
                layout.quantisation = stats.quantisation;
                SidBytes theirs;
                ASSERT_EQ(SidWriteLayout(layout, whole, &theirs, nullptr), kSidOk);
                EXPECT_EQ(Bytes(ours), Bytes(theirs));
            }
}

// Flat pictures at the finest step and at 2:1 (at 20:1 so small a picture
// has no room for its coarsest subband: the format codes it sample by
// sample).
TEST_F(SidEncodeFileTest, FlatPatchesComeBackWithinOne) {
    SidEncodeSettings finest, two;
    finest.quantisation = kSidFinestStep;
    two.ratio = 2;
    for (const SidEncodeSettings& settings : {finest, two})
        for (int bands : {1, 3})
            for (int v : {0, 1, 127, 128, 254, 255}) {
                SCOPED_TRACE(std::to_string(bands) + " bands, value " + std::to_string(v) +
                             ", ratio " + std::to_string(settings.ratio) + ", step " +
                             std::to_string(settings.quantisation));
                const int w = 70, h = 45;
                std::vector<uint8_t> px(size_t(w) * h * bands);
                for (size_t i = 0; i < px.size(); ++i)
                    px[i] = uint8_t(bands == 1 || i % 3 == 0 ? v : i % 3 == 1 ? 255 - v : 128);
                ASSERT_EQ(SidEncodeFile("\\flat.sid", px.data(), w, h, uint32_t(bands),
                                        size_t(w) * bands, settings),
                          kSidOk);
                const Picture p = Level("\\flat.sid", 0);
                size_t exact = 0;
                for (size_t i = 0; i < px.size(); ++i) {
                    ASSERT_LE(std::abs(int(p.px[i]) - px[i]), 1) << i;
                    exact += p.px[i] == px[i];
                }
                EXPECT_GE(exact, px.size() * 9 / 10);
            }
}

TEST_F(SidEncodeFileTest, BadArgumentsAreRefused) {
    std::vector<uint8_t> px(12, 9);
    const struct {
        const char* what;
        uint32_t w, h, bands;
        size_t stride;
        double ratio;
    } cases[] = {
        {"no width", 0, 2, 1, 2, 20},
        {"no height", 2, 0, 1, 2, 20},
        {"two bands", 2, 2, 2, 4, 20},
        {"short stride", 2, 2, 3, 5, 20},
        {"ratio 1", 2, 2, 1, 2, 1.0},
        {"ratio 0.5", 2, 2, 1, 2, 0.5},
        {"ratio NaN", 2, 2, 1, 2, NAN},
        {"ratio infinite", 2, 2, 1, 2, INFINITY},
        {"too wide", kSidMaxSize + 1, 1, 1, kSidMaxSize + 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidEncodeSettings s;
        s.ratio = c.ratio;
        EXPECT_EQ(SidEncodeFile("\\bad.sid", px.data(), c.w, c.h, c.bands, c.stride, s),
                  kSidFailed);
        EXPECT_FALSE(HostExists("bad.sid"));
    }
}

// Failures of the file system and of memory at every point: failure
// returned, no temporary file, an older file kept byte for byte.
TEST_F(SidEncodeFileTest, FailuresLeaveTheOldFile) {
    const int w = 300, h = 280;
    const std::vector<uint8_t> px = sidscene::Scene(w, h, 3);
    SidEncodeSettings settings;
    settings.threads = 2;
    auto encode = [&] {
        Put("out.sid", "older file");
        return SidEncodeFile("\\out.sid", px.data(), w, h, 3, size_t(w) * 3, settings);
    };
    auto check = [&](const std::string& what, int status) {
        SCOPED_TRACE(what);
        EXPECT_EQ(status, kSidFailed);
        EXPECT_EQ(Get("out.sid"), "older file");
        EXPECT_EQ(HostList(""), std::vector<std::string>{"out.sid"});
        EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
    };
    for (int k = 1;; ++k) {
        fs::test::Reset();
        fs::test::FailNthWrite(k);
        const int status = encode();
        if (fs::test::WriteFaultPending()) {
            EXPECT_EQ(status, kSidOk);
            EXPECT_GT(k, 1);
            break;
        }
        check("write " + std::to_string(k), status);
    }
    fs::test::Reset();
    for (uint64_t budget : {0ull, 100ull, 5000ull}) {
        fs::test::SetWriteBudget(budget);
        check("budget " + std::to_string(budget), encode());
        fs::test::Reset();
    }
    fs::test::FailPath(u"\\out.sid", fs::kErrorAccessDenied);
    check("rename", encode());
    fs::test::Reset();
    for (int k = 1;; ++k) {
        SidResetMemoryForTests();
        SidTestFailAllocation(k);
        const int status = encode();
        if (status == kSidOk) {
            EXPECT_GT(k, 5);
            break;
        }
        check("allocation " + std::to_string(k), status);
    }
}

// The working memory the encoder states is what it asks for: its peak
// stays within the stated working memory and the file, and the working
// memory stays about a byte a pixel, far below the picture's three bands
// as floats.
TEST_F(SidEncodeFileTest, PeakMemoryStaysWithinWhatIsStated) {
    const struct {
        uint32_t w, h, bands;
    } cases[] = {{1, 1, 3}, {70, 45, 1}, {618, 1265, 3}, {1500, 1100, 3}, {1500, 1100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bands " +
                     std::to_string(c.bands));
        const std::vector<uint8_t> px = sidscene::Scene(int(c.w), int(c.h), int(c.bands));
        for (const SidEncodeSettings& settings : {SidEncodeSettings{}, [] {
                                                      SidEncodeSettings fine;
                                                      fine.quantisation = kSidFinestStep;
                                                      return fine;
                                                  }()}) {
            SidResetMemoryForTests();
            SidBytes file;
            SidEncodeStats stats;
            ASSERT_EQ(SidEncodeImage(px.data(), c.w, c.h, c.bands, size_t(c.w) * c.bands, settings,
                                     &file, &stats),
                      kSidOk);
            const uint64_t working = SidEncodeWorkingBytes(c.w, c.h, c.bands);
            EXPECT_LE(stats.peakBytes, working + stats.bytes);
            // A byte a pixel, and for each of at most 8 threads 3 MB and a
            // little for each row and column.
            EXPECT_LE(working, uint64_t{c.w} * c.h +
                                   8 * ((uint64_t{3} << 20) + 132 * uint64_t{std::max(c.w, c.h)}));
        }
    }
}

// Past the memory bound nothing is allocated and nothing written: an image
// whose working memory passes it, and one whose file would.
TEST_F(SidEncodeFileTest, ImagesPastTheMemoryBoundAreRefused) {
    const uint32_t w = 400, h = 300;
    const std::vector<uint8_t> px = sidscene::Scene(int(w), int(h), 3);
    const uint64_t working = SidEncodeWorkingBytes(w, h, 3);
    struct Case {
        const char* what;
        uint64_t bound;
        float step;
        bool fits;
    };
    const Case cases[] = {
        {"working memory past the bound", working - 1, 0, false},
        {"the file at the finest step past the bound", working + 100000, kSidFinestStep, false},
        {"the file at 20:1 within the bound", working + w * h * 3 / 10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("out.sid", "older file");
        SidResetMemoryForTests();
        SidEncodeSettings settings;
        settings.memoryBound = c.bound;
        settings.quantisation = c.step;
        SidEncodeStats stats;
        const int status =
            SidEncodeFile("\\out.sid", px.data(), w, h, 3, size_t(w) * 3, settings, &stats);
        EXPECT_EQ(HostList(""), std::vector<std::string>{"out.sid"});
        EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
        if (c.fits) {
            EXPECT_EQ(status, kSidOk);
            EXPECT_LE(stats.peakBytes, c.bound);
            continue;
        }
        EXPECT_EQ(status, kSidFailed);
        EXPECT_EQ(Get("out.sid"), "older file");
        if (c.bound < working) {
            EXPECT_EQ(SidGetMemoryCounters().allocations, 0u);
        }
    }
    // At the stated bound: a picture of 40000 x 40000 (mapped, never
    // touched) is refused before a byte of it is read.
    const uint32_t side = 40000;
    ASSERT_GT(SidEncodeWorkingBytes(side, side, 1), kSidEncodeMemoryBound);
    const size_t bytes = size_t{side} * side;
    void* big = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(big, MAP_FAILED);
    SidResetMemoryForTests();
    EXPECT_EQ(SidEncodeFile("\\big.sid", static_cast<const uint8_t*>(big), side, side, 1, side,
                            SidEncodeSettings{}),
              kSidFailed);
    munmap(big, bytes);
    EXPECT_EQ(SidGetMemoryCounters().allocations, 0u);
    EXPECT_FALSE(HostExists("big.sid"));
    EXPECT_EQ(HostList(""), std::vector<std::string>{"out.sid"});
}

}  // namespace

namespace {

// ---- quality and size at 20:1 ----

class SidEncodeQualityTest : public SidEncodeFileTest {
protected:
    static std::string Sample() {
        std::ifstream in(std::string(ZN_TEST_DATA) + "/mrsid/n13250i.sid", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Encodes at 20:1 and decodes level 0 again; the file's size in *bytes.
    Picture Again(const Picture& p, uint64_t* bytes) {
        SidEncodeStats stats;
        EXPECT_EQ(SidEncodeFile("\\again.sid", p.px.data(), uint32_t(p.width), uint32_t(p.height),
                                uint32_t(p.bands), size_t(p.width) * p.bands, SidEncodeSettings{},
                                &stats),
                  kSidOk);
        *bytes = Get("again.sid").size();
        EXPECT_EQ(*bytes, stats.bytes);
        return Level("\\again.sid", 0);
    }
    void SavePnm(const Picture& p, const std::string& file) {
        std::ofstream out(file, std::ios::binary);
        out << (p.bands == 1 ? "P5\n" : "P6\n") << p.width << " " << p.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(p.px.data()), std::streamsize(p.px.size()));
    }
    // JPEG 2000 (opj_compress with its 9/7 wavelet) of the picture in at most
    // `bytes`, decoded again: its PSNR, and its size in *used; 0 when no
    // ratio tried fits (opj_compress cannot go below its own structure).
    double Jpeg2000AtMost(const Picture& p, uint64_t bytes, uint64_t* used = nullptr) {
        SavePnm(p, Host("square.ppm"));
        double ratio = double(p.px.size()) / double(bytes);
        for (int i = 0; i < 8; ++i, ratio *= 1.01) {
            char cmd[512];
            std::snprintf(
                cmd, sizeof cmd,
                "cd '%s' && opj_compress -i square.ppm -o square.j2k -I -r %.5f >/dev/null",
                Host("").c_str(), ratio);
            RunTool(cmd);
            const uint64_t size = Get("square.j2k").size();
            if (size == 0 || size > bytes) continue;
            RunTool("cd '" + Host("") + "' && opj_decompress -i square.j2k -o back.ppm >/dev/null");
            const std::string back = Get("back.ppm");
            Picture j = p;
            if (back.size() < j.px.size()) return 0;
            std::copy(back.end() - std::ptrdiff_t(j.px.size()), back.end(), j.px.begin());
            if (used) *used = size;
            return Psnr(j, p);
        }
        return 0;
    }
};

// Thresholds measured on 2026-12-13 and pinned 1 dB lower: the synthetic
// scene of 1024 x 1024 at 20:1 gave 33.4 dB (3 bands) and 32.7 dB (1 band);
// the sample chart decoded at level 0 and encoded again gave 37.0 dB.
TEST_F(SidEncodeQualityTest, QualityAndSizeAtTwentyToOne) {
    Put("n13250i.sid", Sample());
    Picture chart = Level("\\n13250i.sid", 0);
    Picture scene3{1024, 1024, 3, sidscene::Scene(1024, 1024, 3)};
    Picture scene1{1024, 1024, 1, sidscene::Scene(1024, 1024, 1)};
    const struct {
        const char* what;
        const Picture& picture;
        double psnr;
    } cases[] = {{"scene", scene3, 32.4}, {"grey scene", scene1, 31.7}, {"chart", chart, 36.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t bytes = 0;
        const Picture back = Again(c.picture, &bytes);
        const double psnr = Psnr(back, c.picture);
        RecordProperty(std::string(c.what) + "_psnr", std::to_string(psnr));
        EXPECT_GE(psnr, c.psnr);
        const double target = double(c.picture.px.size()) / 20;
        EXPECT_LE(double(bytes), target);
        EXPECT_GE(double(bytes), 0.7 * target);
    }
}

// Small images get the levels their size allows: the chart's centre cut
// to 256 x 256 and 512 x 512 comes within 2.5 dB of JPEG 2000 (opj_compress
// with its 9/7 wavelet) at no more bytes than ours. With the one level they
// had before they were 7 and 9 dB below; measured on 2026-12-13 about 1 dB.
TEST_F(SidEncodeQualityTest, SmallImagesComeNearJpeg2000AtTheSameSize) {
    REQUIRE_TOOL("opj_compress");
    REQUIRE_TOOL("opj_decompress");
    Put("n13250i.sid", Sample());
    const Picture chart = Level("\\n13250i.sid", 0);
    for (int side : {256, 512}) {
        SCOPED_TRACE(side);
        const Picture square =
            Crop(chart, (chart.width - side) / 2, (chart.height - side) / 2, side, side);
        uint64_t bytes = 0;
        const double ours = Psnr(Again(square, &bytes), square);
        const double theirs = Jpeg2000AtMost(square, bytes);
        ASSERT_GT(theirs, 0);
        RecordProperty("psnr_" + std::to_string(side),
                       std::to_string(ours) + " vs " + std::to_string(theirs));
        EXPECT_GE(ours, theirs - 2.5);
    }
}

// The chart's harbour name stays legible after our own 20:1 (the original
// file is about 26:1).
TEST_F(SidEncodeQualityTest, TheHarbourNameIsLegibleAfterReencoding) {
    REQUIRE_TOOL("tesseract");
    Put("n13250i.sid", Sample());
    uint64_t bytes = 0;
    const Picture back = Again(Level("\\n13250i.sid", 0), &bytes);
    const std::string file = Host("ocr.ppm");
    SavePnm(Crop(back, 100, 1100, 500, 165), file);
    const std::string text =
        RunTool("OMP_THREAD_LIMIT=1 tesseract '" + file + "' stdout 2>/dev/null");
    EXPECT_NE(text.find("SESUIT HARBOR"), std::string::npos) << text;
}

}  // namespace

namespace {

// Pictures from 1 x 1 to 128 x 128 at 20:1 decode sound: no blocks of the
// wrong colour (a 64 x 48 gradient came out at 14.8 dB with one level and
// the step that met the size). The smallest ones cannot be held in the size
// asked for and are written at the finest step; from 48 pixels the step is
// held at kSidSmallPictureStep. Printed beside JPEG 2000 at the same size.
TEST_F(SidEncodeQualityTest, SmallPicturesDecodeSoundAtTwentyToOne) {
    REQUIRE_TOOL("opj_compress");
    REQUIRE_TOOL("opj_decompress");
    Put("n13250i.sid", Sample());
    const Picture chart = Level("\\n13250i.sid", 0);
    const struct {
        int width, height;
    } sizes[] = {{1, 1},   {2, 3},   {4, 4},   {8, 8},   {16, 16}, {24, 24},
                 {32, 32}, {48, 48}, {64, 48}, {64, 64}, {96, 96}, {128, 128}};
    for (const auto& s : sizes) {
        const Picture pictures[] = {
            {s.width, s.height, 3, sidscene::Gradient(s.width, s.height, 3)},
            {s.width, s.height, 3, sidscene::Scene(s.width, s.height, 3)},
            Crop(chart, (chart.width - s.width) / 2, (chart.height - s.height) / 2, s.width,
                 s.height),
        };
        const char* names[] = {"gradient", "scene", "chart"};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(names[k]) + " " + std::to_string(s.width) + " x " +
                         std::to_string(s.height));
            uint64_t bytes = 0;
            const double ours = Psnr(Again(pictures[k], &bytes), pictures[k]);
            EXPECT_GE(ours, 28.0);
            uint64_t theirBytes = 0;
            const double theirs = Jpeg2000AtMost(pictures[k], bytes, &theirBytes);
            std::printf(
                "[ measured ] %-8s %3d x %-3d %6llu bytes %6.2f dB; JPEG 2000 %6llu bytes %6.2f "
                "dB\n",
                names[k], s.width, s.height, static_cast<unsigned long long>(bytes), ours,
                static_cast<unsigned long long>(theirBytes), theirs);
        }
    }
}

}  // namespace
