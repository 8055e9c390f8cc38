// CSidReader without decoding: header values, level sizes, views.
#include "formats/sid/sid_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/user_abort.h"
#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_memory.h"
#include "platform/win/window.h"
#include "tests/formats/sid_test_writer.h"
#include "tests/platform/fs_test_root.h"

namespace {

// A header of `bands` x width x height with `levels`, and a zeroed directory.
std::string Header(uint32_t bands, uint32_t levels, uint32_t width, uint32_t height,
                   const char* magic = "msid", char version = 1) {
    // Seven bytes of magic, generation and "\0\1", then bands, levels, width and height
    // big-endian, ending at offset 23. Then 4 × (3 × levels + 1) zero bytes follow. Header(3, 4,
    // 1000, 700) is therefore 23 + 52 = 75 bytes.
    std::string s = std::string(magic, 4) + version + std::string("\0\1", 2);
    for (uint32_t v : {bands, levels, width, height})
        for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
    return s + std::string(4 * (3 * levels + 1), '\0');
}

class SidReaderTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        SidResetMemoryForTests();
        // Every test here sees img.sid: 3 bands, 4 levels, 1000 by 700, with an all-zero
        // directory.
        Put("img.sid", Header(3, 4, 1000, 700));
    }
};

TEST_F(SidReaderTest, LevelsAndViews) {
    CSidReader r;
    // Opened with a differently cased path than the one written.
    ASSERT_TRUE(r.Open(u"\\IMG.SID"));
    EXPECT_EQ(r.GetBands(), 3);
    EXPECT_EQ(r.GetLevels(), 4);
    // The level sizes round up when halving: 700 → 350 → 175 → 88.
    const int sizes[4][2] = {{1000, 700}, {500, 350}, {250, 175}, {125, 88}};
    for (int level = 0; level < 4; ++level) {
        int w = 0, h = 0;
        ASSERT_TRUE(r.GetLevelSize(level, &w, &h));
        EXPECT_EQ(w, sizes[level][0]);
        EXPECT_EQ(h, sizes[level][1]);
        EXPECT_EQ(r.GetLevelWidth(level), w);
        EXPECT_EQ(r.GetLevelHeight(level), h);
    }
    int w, h;
    // Level 4, equal to the level count, is refused here, although a descriptor accepts it. Level
    // -1 is refused too.
    EXPECT_FALSE(r.GetLevelSize(4, &w, &h));
    EXPECT_FALSE(r.GetLevelSize(-1, &w, &h));

    // RECT is inclusive: a width is right − left + 1. Strides traced from the rows: -1 rounds a
    // row up to 4 bytes, so 125 × 3 = 375 becomes 376 = 4 × 94. 0 packs the row, giving 375, and
    // any other value is kept as given. The clamped window at level 1 (500 × 350) becomes columns
    // 0 to 499 and rows 0 to 10, packed into 1500 bytes. Level -1 selects the coarsest level, 3.
    const struct {
        const char* what;
        int level;
        bool hasRect;
        RECT rect;
        int stride;
        bool ok;
        RECT extent;
        int wantStride;
    } views[] = {
        {"coarsest, whole, word rows", -1, false, {}, -1, true, {0, 0, 124, 87}, 4 * 94},
        {"packed rows", 3, false, {}, 0, true, {0, 0, 124, 87}, 375},
        {"stride as given", 0, false, {}, 4000, true, {0, 0, 999, 699}, 4000},
        {"clamped window", 1, true, {-5, -7, 900, 10}, 0, true, {0, 0, 499, 10}, 1500},
        {"one pixel", 2, true, {249, 174, 249, 174}, -1, true, {249, 174, 249, 174}, 4},
        {"right of the level", 3, true, {125, 0, 200, 10}, 0, false, {}, 0},
        {"above the level", 0, true, {0, -20, 10, -1}, 0, false, {}, 0},
        {"level 4", 4, false, {}, 0, false, {}, 0},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        // A refused view leaves no view, a zero extent, stride 0 and status Failed.
        EXPECT_EQ(r.SelectView(v.level, v.hasRect ? &v.rect : nullptr, v.stride), v.ok);
        EXPECT_EQ(r.HasView(), v.ok);
        RECT e;
        r.GetExtent(&e);
        EXPECT_EQ(
            (std::vector<LONG>{e.left, e.top, e.right, e.bottom}),
            (std::vector<LONG>{v.extent.left, v.extent.top, v.extent.right, v.extent.bottom}));
        EXPECT_EQ(r.GetStride(), v.wantStride);
        if (v.ok) {
            EXPECT_EQ(r.GetWidth(), v.extent.right - v.extent.left + 1);
            EXPECT_EQ(r.GetHeight(), v.extent.bottom - v.extent.top + 1);
            EXPECT_EQ(r.GetLevel(), v.level < 0 ? 3 : v.level);
        } else {
            EXPECT_EQ(r.GetStatus(), kSidFailed);
        }
    }
    // Close drops the view selected just before, and its descriptor block is freed with it.
    r.SelectView(0, nullptr, 0);
    r.Close();
    EXPECT_FALSE(r.HasView());
    EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
}

TEST_F(SidReaderTest, OpenKeepsTheStatus) {
    const struct {
        const char* what;
        std::string bytes;
        int status;
    } files[] = {
        {"MSID", Header(3, 4, 1000, 700, "MSID"), kSidFailed},
        {"newer generation", Header(3, 4, 1000, 700, "msid", 3), kSidUnsupported},
        {"4 bands", Header(4, 4, 1000, 700), kSidUnsupported},
        {"one band", Header(1, 2, 10, 10), kSidOk},
    };
    for (const auto& f : files) {
        Put("x.sid", f.bytes);
        CSidReader r;
        // Open returns true only for Ok. GetStatus keeps apart Failed (bad magic, missing file)
        // and Unsupported (newer generation, 4 bands).
        EXPECT_EQ(r.Open(u"\\x.sid"), f.status == kSidOk) << f.what;
        EXPECT_EQ(r.GetStatus(), f.status) << f.what;
    }
    CSidReader r;
    EXPECT_FALSE(r.Open(u"\\missing.sid"));
    EXPECT_EQ(r.GetStatus(), kSidFailed);

    EXPECT_TRUE(CSidReader::IsSidFile(u"\\img.sid"));
    // A file shorter than the 23-byte header is not a MrSID file. Neither is one whose upper-case
    // magic the decoder refuses, or a missing one.
    Put("short.sid", "msid\1\0\1\0\0\0");
    EXPECT_FALSE(CSidReader::IsSidFile(u"\\short.sid"));
    Put("upper.sid", Header(3, 4, 1000, 700, "MSID"));
    EXPECT_FALSE(CSidReader::IsSidFile(u"\\upper.sid"));
    EXPECT_FALSE(CSidReader::IsSidFile(u"\\missing.sid"));

    // The descriptor's window order against the reader's rectangle.
    const RECT rect = SidWindowToRect(1, 2, 3, 4);
    EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<LONG>{1, 3, 2, 4}));
    int fc, lc, fr, lr;
    SidRectToWindow(rect, &fc, &lc, &fr, &lr);
    EXPECT_EQ((std::vector<int>{fc, lc, fr, lr}), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace

namespace {

class SidDrawTest : public DeviceRootTest {
protected:
    // Each test starts with a fresh memory counter and no pending abort. The sample is kept in
    // sample_ for tests that derive copies from it.
    void SetUp() override {
        DeviceRootTest::SetUp();
        SidResetMemoryForTests();
        ResetAbort();
        std::ifstream in(std::string(ZN_TEST_DATA) + "/mrsid/n13250i.sid", std::ios::binary);
        sample_.assign(std::istreambuf_iterator<char>(in), {});
        Put("n13250i.sid", sample_);
    }
    void TearDown() override {
        // The draw hook and abort flag are cleared so a stopped draw cannot leak into the next
        // test.
        SidSetDrawHookForTests(nullptr);
        ResetAbort();
        DeviceRootTest::TearDown();
    }
    // The decoder's own output for a view: rows top first, bands packed.
    static std::vector<uint8_t> Decoded(const char* path, int level, RECT r, int bands) {
        // Decodes the window through the descriptor with a packed stride of w × bands. It uses
        // EXPECT rather than ASSERT, so a failed decode still returns the zero-filled buffer, and
        // the comparisons then fail.
        const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
        SidImage* image = nullptr;
        std::vector<uint8_t> px(size_t(w) * h * bands);
        EXPECT_EQ(SidOpenImage(path, &image, level, r.left, r.right, r.top, r.bottom, w * bands),
                  kSidOk);
        EXPECT_EQ(SidDecodeRegion(path, image, nullptr, px.data(), {}), kSidOk);
        SidCloseImage(image);
        return px;
    }
    // Pixel (x, y) from the top of a DIB section, as its bytes.
    static std::vector<uint8_t> Pixel(HBITMAP bitmap, int x, int y) {
        // A DIB with positive biHeight stores its rows bottom-up, so row y from the top sits at
        // biHeight − 1 − y. The bytes come back in memory order, which for 24 bits is blue, green,
        // red.
        DIBSECTION ds{};
        GetObject(bitmap, sizeof ds, &ds);
        const int bytes = ds.dsBm.bmBitsPixel / 8;
        const auto* row = static_cast<const uint8_t*>(ds.dsBm.bmBits) +
                          size_t(ds.dsBmih.biHeight - 1 - y) * ds.dsBm.bmWidthBytes;
        return std::vector<uint8_t>(row + x * bytes, row + (x + 1) * bytes);
    }
    std::string sample_;
};

TEST_F(SidDrawTest, DrawsTheViewAtTheBitmapsTopLeft) {
    CSidReader r;
    ASSERT_TRUE(r.Open(u"\\n13250i.sid"));
    // Level 1, columns 40 to 139, rows 300 to 379: a 100 × 80 view.
    const RECT window{40, 300, 139, 379};
    ASSERT_TRUE(r.SelectView(1, &window, -1));
    EXPECT_EQ(r.Draw(nullptr, nullptr), false);  // no bitmap yet
    HBITMAP b = r.CreateBitmap(-1, 10, SIZE{240, 320});
    ASSERT_NE(b, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(b, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biWidth, 240);  // the screen's width
    EXPECT_EQ(ds.dsBmih.biHeight, 80);  // raised to the window's height
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
    ASSERT_TRUE(r.Draw(nullptr, nullptr));
    const std::vector<uint8_t> want = Decoded("\\n13250i.sid", 1, window, 3);
    // Samples every third column and seventh row of the 100 × 80 view. The decoder's RGB is
    // compared reversed, because the bitmap holds blue first.
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 100; x += 3) {
            const uint8_t* rgb = &want[(size_t(y) * 100 + x) * 3];
            EXPECT_EQ(Pixel(b, x, y), (std::vector<uint8_t>{rgb[2], rgb[1], rgb[0]}))
                << x << "," << y;
        }

    // Targets that cannot take the view are refused before decoding.
    const struct {
        const char* what;
        int width, height, bits;
    } bad[] = {{"too narrow", 99, 80, 24},
               {"too low", 100, 79, 24},
               {"8 bits", 100, 80, 8},
               {"32 bits", 100, 80, 32}};
    // Each target is one pixel too narrow or too low, or has the wrong depth. A refusal creates no
    // decode heap and keeps the view for later draws.
    for (const auto& t : bad) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biWidth = t.width;
        bmi.bmiHeader.biHeight = t.height;
        bmi.bmiHeader.biBitCount = WORD(t.bits);
        if (t.bits == 8) bmi.bmiHeader.biClrUsed = 1;  // the one colour the structure holds
        void* bits = nullptr;
        HBITMAP target = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(target, nullptr);
        SidResetMemoryForTests();
        EXPECT_FALSE(r.Draw(target, nullptr)) << t.what;
        EXPECT_EQ(SidGetMemoryCounters().heapsCreated, 0u) << t.what;
        EXPECT_TRUE(r.HasView());
        DeleteObject(target);
    }
    r.Close();
    EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
}

// A draw decodes its view in pieces; the pieces together give, pixel for
// pixel, the whole level decoded at once: windows larger than one piece at
// full resolution and below, and reduced views (every factor-th pixel of
// every factor-th row from the window's first), whose pieces hold fewer
// output pixels the larger the factor.
TEST_F(SidDrawTest, PiecesEqualTheWholeLevel) {
    struct Case {
        int level;
        RECT window;
        int factor;
    };
    // Output sizes round up. For a window of columns 100 to 617 (518 wide) and factor 200, (518 +
    // 199) / 200 = 3 columns at 100, 300 and 500. For its 1201 rows from 64, 7 rows at 64, 264 and
    // on to 1264. Factor 1000 on 618 × 1265 gives 1 × 2.
    const Case cases[] = {
        {0, {0, 0, 617, 1264}, 1},  {0, {0, 0, 617, 1264}, 3},      {0, {3, 5, 600, 1200}, 8},
        {0, {1, 0, 617, 1264}, 13}, {0, {100, 64, 617, 1264}, 200}, {0, {0, 0, 617, 1264}, 1000},
        {1, {0, 0, 308, 632}, 1},   {1, {7, 2, 308, 632}, 9},       {2, {0, 0, 154, 316}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " factor " << c.factor << " from "
                                        << c.window.left << "," << c.window.top);
        const int lw = int(SidLevelSize(618, c.level)), lh = int(SidLevelSize(1265, c.level));
        // The reference: the whole level decoded in a single call, against which every drawn pixel
        // is checked.
        const std::vector<uint8_t> whole =
            Decoded("\\n13250i.sid", c.level, RECT{0, 0, lw - 1, lh - 1}, 3);
        CSidReader r;
        ASSERT_TRUE(r.Open(u"\\n13250i.sid"));
        ASSERT_TRUE(r.SelectView(c.level, &c.window, 0, c.factor));
        const int w = c.window.right - c.window.left + 1, h = c.window.bottom - c.window.top + 1;
        EXPECT_EQ(r.GetOutputWidth(), (w + c.factor - 1) / c.factor);
        EXPECT_EQ(r.GetOutputHeight(), (h + c.factor - 1) / c.factor);
        HBITMAP b = r.CreateBitmap(0, 0);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(r.Draw(nullptr, nullptr));
        for (int y = 0; y < r.GetOutputHeight(); ++y)
            for (int x = 0; x < r.GetOutputWidth(); ++x) {
                // Output pixel (x, y) comes from level pixel (left + x × factor, top + y ×
                // factor).
                const size_t lx = size_t(c.window.left) + size_t(x) * c.factor;
                const size_t ly = size_t(c.window.top) + size_t(y) * c.factor;
                const uint8_t* rgb = &whole[(ly * lw + lx) * 3];
                ASSERT_EQ(Pixel(b, x, y), (std::vector<uint8_t>{rgb[2], rgb[1], rgb[0]}))
                    << x << "," << y;
            }
    }
}

TEST_F(SidDrawTest, LoadsTheCoarsestLevelThatIsLargeEnough) {
    // A generated 3-band, 4-level image of 1000 × 700: levels of 1000 × 700, 500 × 350, 250 × 175
    // and 125 × 88.
    SidFileWriter w;
    w.bands = 3;
    w.levels = 4;
    w.width = 1000;
    w.height = 700;
    w.tileWidth = w.tileHeight = 1024;
    for (int32_t& v : w.At(0, 0)) v = 100;
    Put("big.sid", w.Write());
    const struct {
        int minWidth, minHeight, width, height;
    } cases[] = {{200, 150, 250, 175}, {0, 0, 125, 88}, {251, 0, 500, 350}, {2000, 10, 1000, 700}};
    for (const auto& c : cases) {
        HBITMAP b = SidLoadBitmap(u"\\big.sid", c.minWidth, c.minHeight);
        ASSERT_NE(b, nullptr);
        BITMAP bm{};
        GetObject(b, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.width) << c.minWidth;
        EXPECT_EQ(bm.bmHeight, c.height) << c.minWidth;
        DeleteObject(b);
    }
    EXPECT_EQ(SidLoadBitmap(u"\\missing.sid", 0, 0), nullptr);
    // A load leaves no decoder blocks behind, whether it succeeds or fails.
    EXPECT_EQ(SidGetMemoryCounters().blocks, 0u);
}

// A stopped draw gives false and leaves no view; another reader's view and
// drawing are untouched.
TEST_F(SidDrawTest, AStoppedDrawLeavesTheOtherReaderAlone) {
    CSidReader a, b;
    ASSERT_TRUE(a.Open(u"\\n13250i.sid"));
    ASSERT_TRUE(b.Open(u"\\n13250i.sid"));
    ASSERT_TRUE(a.SelectView(2, nullptr, -1));
    ASSERT_TRUE(b.SelectView(2, nullptr, -1));
    ASSERT_NE(a.CreateBitmap(0, 0), nullptr);
    ASSERT_NE(b.CreateBitmap(0, 0), nullptr);
    int steps = 0;
    // Requests an abort on the hook's 30th call during the draw, which a's abort check then sees.
    SidSetDrawHookForTests([&] {
        if (++steps == 30) RequestAbort();
    });
    EXPECT_FALSE(a.Draw(nullptr, &IsAbortRequested));
    EXPECT_EQ(a.GetStatus(), kSidStopped);
    EXPECT_FALSE(a.HasView());
    SidSetDrawHookForTests(nullptr);
    ResetAbort();
    // With the abort cleared, a still cannot draw, because the stop dropped its view.
    EXPECT_FALSE(a.Draw(nullptr, &IsAbortRequested));  // nothing to draw without a new view

    ASSERT_TRUE(b.Draw(nullptr, &IsAbortRequested));
    // Level 2 of the sample is 155 × 317, so columns 0, 77 and 154 and rows 0, 100 and 316 reach
    // its edges and centre.
    const std::vector<uint8_t> want = Decoded("\\n13250i.sid", 2, RECT{0, 0, 154, 316}, 3);
    for (int y : {0, 100, 316})
        for (int x : {0, 77, 154}) {
            const uint8_t* rgb = &want[(size_t(y) * 155 + x) * 3];
            EXPECT_EQ(Pixel(b.GetBitmap(), x, y), (std::vector<uint8_t>{rgb[2], rgb[1], rgb[0]}));
        }
    // A new view makes a usable again, even with no abort callback.
    ASSERT_TRUE(a.SelectView(2, nullptr, -1));
    EXPECT_TRUE(a.Draw(nullptr, nullptr));
}

// A one-band copy of the sample draws grey, without the red/blue swap, close
// to the luminance of the colour decode.
TEST_F(SidDrawTest, OneBandFilesDrawGrey) {
    Put("grey.sid", SidOneBandCopy(sample_));
    CSidReader r;
    ASSERT_TRUE(r.Open(u"\\grey.sid"));
    EXPECT_EQ(r.GetBands(), 1);
    for (int level : {0, 2}) {
        ASSERT_TRUE(r.SelectView(level, nullptr, -1));
        HBITMAP b = r.CreateBitmap(0, 0);
        ASSERT_NE(b, nullptr);
        DIBSECTION ds{};
        GetObject(b, sizeof ds, &ds);
        // One band gives 8 bits per pixel, so Pixel's single byte is a palette index.
        ASSERT_EQ(ds.dsBm.bmBitsPixel, 8);
        RGBQUAD palette[256];
        HDC dc = CreateCompatibleDC(nullptr);
        auto old = SelectObject(dc, b);
        ASSERT_EQ(GetDIBColorTable(dc, 0, 256, palette), 256u);
        SelectObject(dc, old);
        DeleteDC(dc);
        // Checks palette entries 0, 51, …, 255, each of which must be the grey with all three
        // channels equal to its index.
        for (int i = 0; i < 256; i += 51)
            EXPECT_EQ(
                (std::vector<int>{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue}),
                (std::vector<int>{i, i, i}));
        ASSERT_TRUE(r.Draw(nullptr, nullptr));
        const int w = r.GetWidth(), h = r.GetHeight();
        const std::vector<uint8_t> colour =
            Decoded("\\n13250i.sid", level, RECT{0, 0, w - 1, h - 1}, 3);
        // The mean absolute difference per pixel between the grey index and the colour decode's
        // luminance, 0.299 R + 0.587 G + 0.114 B. It is recorded per level and must stay under
        // 1.5.
        double diff = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* rgb = &colour[(size_t(y) * w + x) * 3];
                diff += std::fabs(Pixel(b, x, y)[0] -
                                  (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]));
            }
        diff /= double(w) * h;
        RecordProperty("greyDiff" + std::to_string(level), std::to_string(diff));
        EXPECT_LT(diff, 1.5) << level;
    }
}

}  // namespace
