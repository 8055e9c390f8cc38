// Image layers: world files, extents, cache windows, and drawings compared
// pixel for pixel with GDAL's warp of the same picture to the same view.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "core/user_abort.h"
#include "crs/coord_sys.h"
#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_reader.h"
#include "map/layers/bitmap_layer.h"
#include "map/layers/jpeg_layer.h"
#include "map/layers/layer_factory.h"
#include "map/layers/rpf_layer.h"
#include "map/layers/sid_layer.h"
#include "platform/sys/thread.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "tests/formats/raster_test_util.h"
#include "tests/formats/rpf_test_writer.h"
#include "tests/formats/sid_test_writer.h"

namespace {

// Prints with 17 significant digits, enough for a double to read back unchanged, so world files
// and GDAL arguments carry the exact values the checks use.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A six-line world file: pixel width, two zero rotation terms, the negated pixel height (rows run
// downward), then x and y. World(0.5, 0.5, 10, 20) gives 0.5, 0, 0, -0.5, 10, 20.
std::string World(double pw, double ph, double x, double y) {
    return Num(pw) + "\n0\n0\n" + Num(-ph) + "\n" + Num(x) + "\n" + Num(y) + "\n";
}

// Screen size and display metrics are reset both before and after each test, because several tests
// change them and a later test must not inherit a larger screen or a palette display. The abort
// flag is cleared for the same reason.
class RasterLayerTest : public DbfRootTest {
protected:
    void SetUp() override {
        DbfRootTest::SetUp();
        win::SetScreenSize(240, 320);
        gdi::SetScreenMetrics({});
        ResetAbort();
    }
    void TearDown() override {
        win::SetScreenSize(240, 320);
        gdi::SetScreenMetrics({});
        ResetAbort();
        DbfRootTest::TearDown();
    }

    // Draws the layer for an extent into a 32-bit surface of w x h.
    static Picture DrawView(CLayer& layer, const CDoubleRect& extent, int w, int h) {
        // The magenta fill comes first, so pixels the layer leaves alone stay 255,0,255, which
        // ExpectSame expects outside the image.
        HBITMAP surface = gdi::CreateSurface(w, h);
        HDC dc = gdi::CreateSurfaceDC(surface);
        RECT all = {0, 0, w, h};
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &all, magenta);
        DeleteObject(magenta);
        // SetDrawExtent prepares the cache for the view and must succeed before DrawTo paints it.
        EXPECT_TRUE(layer.SetDrawExtent(extent, w, h));
        layer.DrawTo(dc, nullptr, 0);
        Picture p;
        p.width = w;
        p.height = h;
        p.channels = 3;
        int sw, sh, stride;
        const uint32_t* px = gdi::SurfacePixels(surface, &sw, &sh, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are stride bytes apart. Each 32-bit pixel holds red in bits 16 to 23, green
                // in 8 to 15 and blue in 0 to 7, unpacked here as RGB.
                const uint32_t c = reinterpret_cast<const uint32_t*>(
                    reinterpret_cast<const uint8_t*>(px) + y * stride)[x];
                p.pixels.push_back(static_cast<uint8_t>(c >> 16));
                p.pixels.push_back(static_cast<uint8_t>(c >> 8));
                p.pixels.push_back(static_cast<uint8_t>(c));
            }
        DeleteDC(dc);
        DeleteObject(surface);
        return p;
    }

    // GDAL's nearest-neighbour warp of a host file to the extent and size,
    // as RGB. `ullr` sets the picture's corners first (GDAL would read a
    // world file half a pixel away).
    Picture Reference(const std::string& rel, const CDoubleRect* ullr, const CDoubleRect& e, int w,
                      int h) {
        std::string src = Host(rel);
        int status = -1;
        // With ullr, a VRT copy gets those corners in GDAL's order: upper-left x and y, then
        // lower-right x and y, that is xmin, ymax, xmax, ymin.
        if (ullr) {
            std::string out =
                RunTool("gdal_translate -q -of VRT -a_ullr " + Num(ullr->xmin) + " " +
                            Num(ullr->ymax) + " " + Num(ullr->xmax) + " " + Num(ullr->ymin) + " '" +
                            src + "' '" + Host("ref.vrt") + "' 2>&1",
                        &status);
            EXPECT_EQ(status, 0) << out;
            src = Host("ref.vrt");
        }
        // Removing the old output first means a failed warp cannot leave an earlier result to
        // compare against.
        std::filesystem::remove(Host("warp.tif"));
        // -te takes xmin ymin xmax ymax and -ts the size in pixels. Nearest sampling with no
        // overviews reads full-resolution pixels.
        std::string out = RunTool(
            "gdalwarp -q -overwrite -te " + Num(e.xmin) + " " + Num(e.ymin) + " " + Num(e.xmax) +
                " " + Num(e.ymax) + " -ts " + std::to_string(w) + " " + std::to_string(h) +
                " -r near -ovr NONE '" + src + "' '" + Host("warp.tif") + "' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        // -expand rgb turns a paletted result into colours; when it fails, as for a file with no
        // palette, the plain conversion after || runs instead.
        out = RunTool("gdal_translate -q -expand rgb -of PNM '" + Host("warp.tif") + "' '" +
                          Host("warp.ppm") + "' 2>&1 || gdal_translate -q -of PNM '" +
                          Host("warp.tif") + "' '" + Host("warp.ppm") + "' 2>&1",
                      &status);
        Picture p = ParsePnm(Get("warp.ppm"));
        // A grey result is widened to three equal channels, so both pictures compare as RGB.
        if (p.channels == 1) {
            Picture rgb{p.width, p.height, 3, {}, {}};
            for (uint8_t v : p.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
            return rgb;
        }
        return p;
    }

    // Pixels whose centres lie outside the image's corners must be left
    // alone (GDAL fills them with black); the others must equal GDAL's.
    static void ExpectSame(const Picture& ours, const Picture& theirs, const CDoubleRect& image,
                           const CDoubleRect& view) {
        // Both pictures must match in size, and GDAL's must be RGB.
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        ASSERT_EQ(theirs.channels, 3);
        static const uint8_t kUntouched[3] = {255, 0, 255};
        int bad = 0;
        // Stops after five mismatches to keep the output short.
        for (int y = 0; y < ours.height && bad < 5; ++y)
            for (int x = 0; x < ours.width && bad < 5; ++x) {
                // The map position of the pixel's centre; y runs down from ymax.
                const double mx = view.xmin + (x + 0.5) * (view.xmax - view.xmin) / ours.width;
                const double my = view.ymax - (y + 0.5) * (view.ymax - view.ymin) / ours.height;
                // The inequalities are strict, so a centre lying exactly on the image edge counts
                // as outside and must stay magenta.
                const bool inside =
                    mx > image.xmin && mx < image.xmax && my > image.ymin && my < image.ymax;
                const uint8_t* a = ours.At(x, y);
                const uint8_t* b = inside ? theirs.At(x, y) : kUntouched;
                if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << int(a[0]) << " "
                                  << int(a[1]) << " " << int(a[2]) << ", GDAL " << int(b[0]) << " "
                                  << int(b[1]) << " " << int(b[2]);
                    ++bad;
                }
            }
    }

    // cjpeg reads the PPM from src.ppm on the host and writes the JPEG at rel with the given
    // options; a failing tool fails the test.
    void WriteJpeg(const std::string& rel, const std::string& ppm, const std::string& options) {
        Put("src.ppm", ppm);
        int status = -1;
        RunTool("cjpeg " + options + " -outfile '" + Host(rel) + "' '" + Host("src.ppm") + "'",
                &status);
        ASSERT_EQ(status, 0);
    }
};

// A picture of flat 8 x 8 blocks.
std::string BlockyPpm(int w, int h, unsigned seed) {
    // Each 8 x 8 block gets one seeded random colour, so the picture is the same on every run and
    // any sample inside a block has the block's colour at every reduction up to 8.
    std::mt19937 rng(seed);
    std::vector<uint8_t> blocks(static_cast<size_t>((w / 8) * (h / 8)) * 3);
    for (uint8_t& b : blocks) b = static_cast<uint8_t>(rng() & 255);
    // A P6 header, then RGB bytes row by row; callers pass sizes that are multiples of 8.
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                s += static_cast<char>(
                    blocks[(static_cast<size_t>(y / 8) * (w / 8) + x / 8) * 3 + c]);
    return s;
}

}  // namespace

TEST_F(RasterLayerTest, CompanionsAreFoundInAnyCaseAndBadWorldFilesRefuse) {
    WriteJpeg("roads.jpg", MakePpm(40, 30), "-quality 90");
    CJpegLayer missing;
    // No world file, so Open refuses.
    EXPECT_FALSE(missing.Open(u"\\roads.jpg"));
    // Five lines instead of six, so Open refuses as well.
    Put("roads.jgw", "1\n0\n0\n-1\n5\n");
    CJpegLayer malformed;
    EXPECT_FALSE(malformed.Open(u"\\roads.jpg"));
    std::filesystem::remove(Host("roads.jgw"));
    // The companion file is found under an upper-case name.
    Put("ROADS.JGW", World(0.5, 0.5, 10, 20));
    CJpegLayer layer;
    ASSERT_TRUE(layer.Open(u"\\roads.jpg"));
    // 40 x 30 pixels of 0.5 units: x from 10 to 10 + 20 = 30 and y from 20 down to 20 - 15 = 5, so
    // the world file's x and y are taken as the image's top-left corner.
    EXPECT_EQ(layer.Extent(), CDoubleRect(10, 5, 30, 20));
}

TEST_F(RasterLayerTest, ExtentIsGdalsCornersMovedHalfAPixel) {
    REQUIRE_TOOL("gdalinfo");
    WriteJpeg("a.jpg", MakePpm(64, 48), "-quality 90");
    Put("a.jgw", World(2.5, 1.25, 1000.5, 5000.25));
    CJpegLayer layer;
    ASSERT_TRUE(layer.Open(u"\\a.jpg"));
    // gdalinfo reads the same world file.
    const std::string info = RunTool("gdalinfo '" + Host("a.jpg") + "'");
    double ulx, uly, lrx, lry;
    ASSERT_EQ(std::sscanf(info.substr(info.find("Upper Left")).c_str(), "Upper Left ( %lf, %lf)",
                          &ulx, &uly),
              2);
    ASSERT_EQ(std::sscanf(info.substr(info.find("Lower Right")).c_str(), "Lower Right ( %lf, %lf)",
                          &lrx, &lry),
              2);
    // GDAL takes the world file's point as the centre of the top-left pixel, so its corners lie
    // half a pixel (1.25 across, 0.625 up and down) outside the layer's. The layer's xmin is
    // 1000.5 where GDAL's is 999.25.
    EXPECT_NEAR(layer.Extent().xmin, ulx + 1.25, 1e-6);
    EXPECT_NEAR(layer.Extent().ymax, uly - 0.625, 1e-6);
    EXPECT_NEAR(layer.Extent().xmax, lrx + 1.25, 1e-6);
    EXPECT_NEAR(layer.Extent().ymin, lry - 0.625, 1e-6);
}

TEST_F(RasterLayerTest, JpegViewsEqualGdal) {
    REQUIRE_TOOL("gdalwarp");
    REQUIRE_TOOL("cjpeg");
    // Small: loaded whole (narrower than the 512-pixel cache).
    WriteJpeg("small.jpg", MakePpm(300, 700, 3), "-quality 85");
    Put("small.jgw", World(1, 1, 0, 700));
    CJpegLayer small;
    ASSERT_TRUE(small.Open(u"\\small.jpg"));
    EXPECT_TRUE(small.GetImageCache().IsFullyLoaded());
    // The layer's own corners go to GDAL through Reference, so both sides place the picture
    // identically despite the half-pixel difference.
    const CDoubleRect smallCorners = small.Extent();
    struct View {
        CDoubleRect e;
        int w, h;
    };
    // The whole picture at 1:1, a 60 x 40 area enlarged 3 times, and a view reaching past the
    // top-left corner, whose outside part must stay untouched.
    for (const View& v : {View{{0, 0, 300, 700}, 300, 700}, View{{40, 300, 100, 340}, 180, 120},
                          View{{-20, 650, 60, 720}, 80, 70}}) {
        SCOPED_TRACE(testing::Message()
                     << "small " << v.e.xmin << "," << v.e.ymin << " " << v.w << "x" << v.h);
        ExpectSame(DrawView(small, v.e, v.w, v.h),
                   Reference("small.jpg", &smallCorners, v.e, v.w, v.h), smallCorners, v.e);
    }

    // Large: decoded window by window, enlarged 1, 2 and 3 times.
    WriteJpeg("big.jpg", MakePpm(1200, 900, 5), "-quality 85");
    // Pixels are 0.5 map units, so 100 units across a 200-pixel view is 1:1.
    Put("big.jgw", World(0.5, 0.5, 1000, 2000));
    CJpegLayer big;
    ASSERT_TRUE(big.Open(u"\\big.jpg"));
    EXPECT_FALSE(big.GetImageCache().IsFullyLoaded());
    const CDoubleRect corners = big.Extent();                           // 1000..1600, 1550..2000
    for (const View& v : {View{{1200, 1700, 1300, 1800}, 200, 200},     // 1:1 centre
                          View{{1200, 1700, 1250, 1760}, 200, 240},     // 2x
                          View{{1210, 1720, 1240, 1740}, 180, 120},     // 3x
                          View{{1500, 1550, 1600, 1650}, 200, 200},     // bottom-right corner
                          View{{1550, 1500, 1650, 1600}, 200, 200}}) {  // past the corner
        SCOPED_TRACE(testing::Message()
                     << "big " << v.e.xmin << "," << v.e.ymin << " " << v.w << "x" << v.h);
        ExpectSame(DrawView(big, v.e, v.w, v.h), Reference("big.jpg", &corners, v.e, v.w, v.h),
                   corners, v.e);
    }
    // The clamped window stays inside the image.
    EXPECT_EQ(big.GetImageCache().GetWindow().right, 1199);
    EXPECT_EQ(big.GetImageCache().GetWindow().bottom, 899);
    EXPECT_EQ(big.GetImageCache().GetWindow().left, 1200 - 512);
    EXPECT_EQ(big.GetImageCache().GetWindow().top, 900 - 512);
    EXPECT_EQ(big.GetImageCache().GetZoom(), 1);
}

TEST_F(RasterLayerTest, ReducedJpegViewsOfFlatBlocksEqualGdal) {
    REQUIRE_TOOL("gdalwarp");
    // Quality 100 without chroma subsampling keeps the flat blocks flat.
    WriteJpeg("blocks.jpg", BlockyPpm(2048, 2048, 9), "-quality 100 -sample 1x1");
    Put("blocks.jgw", World(1, 1, 0, 2048));
    CJpegLayer layer;
    ASSERT_TRUE(layer.Open(u"\\blocks.jpg"));
    const CDoubleRect corners = layer.Extent();
    for (int reduction : {2, 4, 8}) {
        SCOPED_TRACE(reduction);
        const CDoubleRect e(0, 0, 2048, 2048);
        // One map unit per pixel, so the whole 2,048-pixel image drawn in 1,024, 512 and 256
        // pixels is reduced 2, 4 and 8 times.
        const int size = 2048 / reduction;
        ExpectSame(DrawView(layer, e, size, size), Reference("blocks.jpg", &corners, e, size, size),
                   corners, e);
        // Each reduced view reports zoom 999, as the wide view in a later test does.
        EXPECT_EQ(layer.GetImageCache().GetZoom(), 999);
    }
}

TEST_F(RasterLayerTest, BitmapViewsEqualGdal) {
    REQUIRE_TOOL("gdal_translate");
    Put("grey.pgm", [] {
        // A 90 x 70 grey picture with values (i * 37) & 255 in reading order.
        std::string s = "P5\n90 70\n255\n";
        for (int i = 0; i < 90 * 70; ++i) s += static_cast<char>((i * 37) & 255);
        return s;
    }());
    Put("rgb.ppm", MakePpm(90, 70, 4));
    int status = -1;
    // GDAL converts both sources to BMP, so the layer reads what GDAL writes.
    RunTool("gdal_translate -q -of BMP '" + Host("grey.pgm") + "' '" + Host("grey.bmp") + "'",
            &status);
    ASSERT_EQ(status, 0);
    RunTool("gdal_translate -q -of BMP '" + Host("rgb.ppm") + "' '" + Host("rgb.bmp") + "'",
            &status);
    ASSERT_EQ(status, 0);
    for (const char* name : {"grey", "rgb"}) {
        SCOPED_TRACE(name);
        // Pixels of 2 units from (100, 300): 90 * 2 = 180 across and 70 * 2 = 140 down.
        Put(std::string(name) + ".bpw", World(2, 2, 100, 300));
        CBitmapLayer layer;
        ASSERT_TRUE(layer.Open((u"\\" + WidenText(name) + u".bmp").c_str()));
        const CDoubleRect corners = layer.Extent();  // 100..280, 160..300
        EXPECT_EQ(corners, CDoubleRect(100, 160, 280, 300));
        struct View {
            CDoubleRect e;
            int w, h;
        };
        // The whole image at 1:1, then three views enlarged twice (for example 80 units, or 40
        // pixels, over 80 device pixels), one of them past the bottom-left corner.
        for (const View& v :
             {View{corners, 90, 70}, View{{120, 200, 200, 260}, 80, 60},
              View{{90, 150, 150, 190}, 60, 40}, View{{120, 200, 160, 240}, 40, 40}}) {
            SCOPED_TRACE(testing::Message()
                         << v.e.xmin << "," << v.e.ymin << " " << v.w << "x" << v.h);
            ExpectSame(DrawView(layer, v.e, v.w, v.h),
                       Reference(std::string(name) + ".bmp", &corners, v.e, v.w, v.h), corners,
                       v.e);
        }
    }
}

namespace {

// A frame of 1.5 degrees (pixel intervals of 2^-10 degrees) whose codebook
// entries are flat 4 x 4 blocks, so any sample inside a block is the same.
rpftest::FrameSpec FlatBlockFrame(unsigned seed) {
    std::mt19937 rng(seed);
    rpftest::FrameSpec f;
    // 216 palette entries of four bytes; every fourth byte is 255, and the others are random.
    for (int i = 0; i < 216 * 4; ++i)
        f.palette.push_back(static_cast<uint8_t>(i % 4 == 3 ? 255 : rng() & 255));
    f.codebook.resize(65536);
    // Each code writes one colour index below 216 at offset t * 16384 + code * 4 + c in all four
    // tables, so every sample of its block is the same.
    for (int code = 0; code < 4096; ++code) {
        const auto v = static_cast<uint8_t>(rng() % 216);
        for (int t = 0; t < 4; ++t)
            for (int c = 0; c < 4; ++c) f.codebook[t * 16384 + code * 4 + c] = v;
    }
    // Random code bytes for 36 subframes of 6,144 bytes each.
    f.spatial.resize(36 * 6144);
    for (uint8_t& b : f.spatial) b = static_cast<uint8_t>(rng() & 255);
    // Corner latitudes and longitudes in the order north-west, south-west, north-east and
    // south-east, 1.5 degrees on each side. Pixel intervals of 1.5 / 1536 degrees give 1,536
    // pixels a side.
    const double c[12] = {40.0, -105.0, 38.5, -105.0, 40.0,       -103.5,
                          38.5, -103.5, 100,  100,    1.5 / 1536, 1.5 / 1536};
    std::copy(c, c + 12, f.coverage);
    return f;
}

// The frame's pixels (column, row) as a map rectangle.
CDoubleRect FramePixels(double x0, double y0, double x1, double y1) {
    // Rows count down from latitude 40, so row y1 gives the southern edge. FramePixels(0, 0, 1536,
    // 1536) spans longitude -105 to -103.5 and latitude 38.5 to 40.
    const double d = 1.5 / 1536;
    return CDoubleRect(-105.0 + x0 * d, 40.0 - y1 * d, -105.0 + x1 * d, 40.0 - y0 * d);
}

}  // namespace

TEST_F(RasterLayerTest, CadrgViewsEqualGdalForEachTileFactor) {
    REQUIRE_TOOL("gdalwarp");
    Put("A0000000.TL1", rpftest::WriteFrame(FlatBlockFrame(21)));
    // The whole frame, 1,536 pixels on each side.
    const CDoubleRect frame = FramePixels(0, 0, 1536, 1536);
    struct Case {
        int screenW, screenH;
        CDoubleRect view;
        int w, h;
        int tileFactor, subframeSide;
    };
    // Each case gives the screen size, the view, the device size, the tile factor the screen gives
    // the cache, and the side in subframes of the window read; a draw reads that side squared.
    const Case cases[] = {
        {800, 600, frame, 768, 768, 6, 6},  // whole frame at step 1, reduced 2x
        {800, 600, FramePixels(700, 300, 1000, 500), 300, 200, 6, 6},
        {240, 320, FramePixels(100, 50, 400, 300), 300, 250, 2, 2},  // 2 x 2 subframes at step 1
        {240, 320, FramePixels(0, 0, 1024, 1024), 512, 512, 2, 4},   // 4 x 4 at step 2
        {240, 320, FramePixels(300, 520, 800, 1000), 250, 240, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.screenW << "x" << c.screenH << " view " << c.w << "x" << c.h);
        win::SetScreenSize(c.screenW, c.screenH);
        CRpfLayer layer;
        // Opened by its lower-case name, though the file was written in upper case.
        ASSERT_TRUE(layer.Open(u"\\a0000000.tl1"));
        EXPECT_EQ(layer.GetImageCache().GetTileFactor(), c.tileFactor);
        // Default display metrics give colour mode 0.
        EXPECT_EQ(layer.GetColourMode(), 0);
        EXPECT_NEAR(layer.Extent().xmin, frame.xmin, 1e-12);
        EXPECT_NEAR(layer.Extent().ymin, frame.ymin, 1e-12);
        // Reads are counted before and after the draw, so only the subframes this view needs are
        // counted.
        const int before = layer.GetSubframeReads();
        const Picture ours = DrawView(layer, c.view, c.w, c.h);
        EXPECT_EQ(layer.GetSubframeReads() - before, c.subframeSide * c.subframeSide);
        // No corners are passed, so GDAL reads the frame's own georeference.
        ExpectSame(ours, Reference("A0000000.TL1", nullptr, c.view, c.w, c.h), frame, c.view);
    }
}

TEST_F(RasterLayerTest, CadrgColourModesFollowTheDisplay) {
    REQUIRE_TOOL("gdal_translate");
    rpftest::FrameSpec spec = FlatBlockFrame(22);
    // Two extra colour tables, of 32 and 16 entries, each with a map from the 216 palette indexes
    // to its entries.
    for (int n : {32, 16}) {
        std::vector<uint8_t> target;
        std::vector<uint32_t> map;
        for (int i = 0; i < n; ++i)
            target.insert(target.end(), {uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i), 255});
        for (int i = 0; i < 216; ++i) map.push_back(static_cast<uint32_t>((i * 5 + n) % n));
        spec.targets.push_back(target);
        spec.maps.push_back(map);
    }
    Put("A0000000.TL1", rpftest::WriteFrame(spec));
    int status = -1;
    // Without -expand, GDAL writes the frame's palette indexes as a one-band picture, used below
    // to look up the expected colour of each pixel.
    RunTool(
        "gdal_translate -q -of PNM '" + Host("A0000000.TL1") + "' '" + Host("idx.pgm") + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const Picture indices = ParsePnm(Get("idx.pgm"));
    ASSERT_EQ(indices.width, 1536);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Six-bit screens give mode 1 with the 32-colour table in an 8-bit cache; four-bit screens
        // give mode 2 with the 16-colour table in a 4-bit cache.
        gdi::SetScreenMetrics({mode == 1 ? 6 : 4, 96, 96});
        win::SetScreenSize(240, 320);
        CRpfLayer layer;
        ASSERT_TRUE(layer.Open(u"\\a0000000.tl1"));
        ASSERT_EQ(layer.GetColourMode(), mode);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(layer.GetImageCache().GetBitmap(), sizeof ds, &ds),
                  static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBmih.biBitCount, mode == 2 ? 4 : 8);
        // Subframes 1..2 of row 2 at 1:1.
        const CDoubleRect view = FramePixels(300, 520, 500, 700);
        const Picture ours = DrawView(layer, view, 200, 180);
        // Mode m uses table m - 1, since the tables were pushed in the order 32, then 16.
        const std::vector<uint32_t>& map = spec.maps[mode - 1];
        const std::vector<uint8_t>& target = spec.targets[mode - 1];
        int bad = 0;
        for (int y = 0; y < 180 && bad < 5; ++y)
            for (int x = 0; x < 200 && bad < 5; ++x) {
                // At 1:1, view pixel (x, y) is frame pixel (300 + x, 520 + y); its index goes
                // through the mode's map to the table's colour.
                const uint32_t k = map[*indices.At(300 + x, 520 + y)];
                const uint8_t* p = ours.At(x, y);
                if (p[0] != target[k * 4] || p[1] != target[k * 4 + 1] ||
                    p[2] != target[k * 4 + 2]) {
                    ADD_FAILURE() << x << "," << y;
                    ++bad;
                }
            }
        if (mode == 2) {
            // Two pixels a byte, the first in the high nibble.
            const auto* bits = static_cast<const uint8_t*>(layer.GetImageCache().GetBits());
            // The DIB is bottom-up, so its top row is the last in memory. The cache starts at
            // column 256 and row 512, the corner of subframe 1 of row 2.
            const uint8_t* top = bits + static_cast<size_t>(layer.GetImageCache().GetStride()) *
                                            (layer.GetImageCache().GetCacheHeight() - 1);
            EXPECT_EQ(top[0] >> 4, static_cast<int>(map[*indices.At(256, 512)]));
            EXPECT_EQ(top[0] & 15, static_cast<int>(map[*indices.At(257, 512)]));
        }
    }
}

TEST_F(RasterLayerTest, CadrgRefusalsAndCoordinateSystem) {
    rpftest::FrameSpec spec = FlatBlockFrame(23);
    // A frame written without its compression section is refused, and no cache bitmap is made.
    spec.compressionSection = false;
    Put("B0000000.TL1", rpftest::WriteFrame(spec));
    CRpfLayer refused;
    EXPECT_FALSE(refused.Open(u"\\b0000000.tl1"));
    EXPECT_EQ(refused.GetImageCache().GetBitmap(), nullptr);

    Put("A0000000.TL1", rpftest::WriteFrame(FlatBlockFrame(24)));
    CRpfLayer layer;
    ASSERT_TRUE(layer.Open(u"\\a0000000.tl1"));
    // GetCoordSys hands over a new object, owned here.
    std::unique_ptr<CCoordSys> cs(layer.GetCoordSys());
    ASSERT_NE(cs, nullptr);
    WString info;
    layer.GetInfoText(info);
    // The info text names the cache level and size, each line ending in CRLF.
    EXPECT_EQ(info, WString(u"CacheLevel=2\r\nCache Size=512 x 512\r\n"));
    EXPECT_EQ(layer.GetName(), WString(u"a0000000.tl1 - TLM 50 (CADRG/CIB)"));
}

TEST_F(RasterLayerTest, PanningDecodesOnlyWhatTheViewNeeds) {
    WriteJpeg("small.jpg", MakePpm(300, 200, 6), "-quality 80");
    Put("small.jgw", World(1, 1, 0, 200));
    CJpegLayer small;
    ASSERT_TRUE(small.Open(u"\\small.jpg"));
    // Three extents, one of them far past the image, all draw from the single whole decode made at
    // Open.
    for (const CDoubleRect& e : {CDoubleRect(0, 0, 300, 200), CDoubleRect(10, 10, 50, 40),
                                 CDoubleRect(-500, -500, 900, 900)})
        ASSERT_TRUE(small.SetDrawExtent(e, 100, 80));
    EXPECT_EQ(small.GetWholeDecodes(), 1);
    EXPECT_TRUE(small.GetDecodedWindows().empty());

    WriteJpeg("big.jpg", MakePpm(1500, 1300, 7), "-quality 80");
    Put("big.jgw", World(1, 1, 0, 1300));
    CJpegLayer big;
    ASSERT_TRUE(big.Open(u"\\big.jpg"));
    // A 1,500 x 1,300 image is not decoded at Open.
    EXPECT_EQ(big.GetWholeDecodes(), 0);
    ASSERT_TRUE(big.SetDrawExtent(CDoubleRect(600, 600, 800, 800), 200, 200));
    ASSERT_EQ(big.GetDecodedWindows().size(), 1u);
    const RECT first = big.GetDecodedWindows()[0];
    // The view spans x 600 to 800 and y 600 to 800 with one unit a pixel, which gives column 600
    // and row 1300 - 800 = 500 from the top.
    EXPECT_EQ(first.left, 600);
    EXPECT_EQ(first.top, 500);
    EXPECT_EQ(first.right - first.left + 1, 512);
    // Pans inside the cache decode nothing.
    for (double dx : {10.0, 100.0, 300.0})
        ASSERT_TRUE(big.SetDrawExtent(CDoubleRect(600 + dx, 600, 800 + dx, 800), 200, 200));
    // The furthest pan ends at column 1,100, still inside the window's columns 600 to 1,111, so no
    // new window was decoded.
    EXPECT_EQ(big.GetDecodedWindows().size(), 1u);
    // Leaving it decodes exactly one cache-sized window.
    ASSERT_TRUE(big.SetDrawExtent(CDoubleRect(1000, 600, 1200, 800), 200, 200));
    // The new view starts at column 1,000, and its right edge at 1,200 lies past the loaded
    // window, so one more window is decoded.
    ASSERT_EQ(big.GetDecodedWindows().size(), 2u);
    const RECT second = big.GetDecodedWindows()[1];
    // A 512-wide window from column 1,000 would pass the last column 1,499, so it is moved to
    // start at 1,500 - 512 = 988.
    EXPECT_EQ(second.left, 1500 - 512);  // kept inside the image
    EXPECT_EQ(second.right - second.left + 1, 512);
    EXPECT_EQ(second.bottom - second.top + 1, 512);

    // CADRG: a pan inside the loaded subframes reads nothing, a new window
    // reads (s + 1)^2 subframes.
    Put("A0000000.TL1", rpftest::WriteFrame(FlatBlockFrame(30)));
    CRpfLayer rpf;
    ASSERT_TRUE(rpf.Open(u"\\a0000000.tl1"));
    // Pixels 10 to 200 lie in the first subframe, yet a window of 2 x 2 subframes (s = 1) is read:
    // four reads.
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(10, 10, 200, 200), 190, 190));
    EXPECT_EQ(rpf.GetSubframeReads(), 4);
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(60, 60, 250, 250), 190, 190));
    EXPECT_EQ(rpf.GetSubframeReads(), 4);
    // Pixels 800 to 990 lie outside the loaded subframes, so a new window reads four more.
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(800, 800, 990, 990), 190, 190));
    EXPECT_EQ(rpf.GetSubframeReads(), 8);
}

TEST_F(RasterLayerTest, AbortedDecodesAreDoneAgainOnTheNextViewChange) {
    WriteJpeg("big.jpg", MakePpm(1500, 1300, 8), "-quality 80");
    Put("big.jgw", World(1, 1, 0, 1300));
    CJpegLayer jpeg;
    ASSERT_TRUE(jpeg.Open(u"\\big.jpg"));
    // With the abort set before the call, SetDrawExtent still returns true but leaves zoom -1,
    // meaning no valid cache.
    RequestAbort();
    ASSERT_TRUE(jpeg.SetDrawExtent(CDoubleRect(600, 600, 800, 800), 200, 200));
    EXPECT_EQ(jpeg.GetImageCache().GetZoom(), -1);
    ResetAbort();
    ASSERT_TRUE(jpeg.SetDrawExtent(CDoubleRect(600, 600, 800, 800), 200, 200));
    // The aborted window counts as a decode too, so the second attempt makes two.
    EXPECT_EQ(jpeg.GetDecodedWindows().size(), 2u);
    EXPECT_EQ(jpeg.GetImageCache().GetZoom(), 1);

    Put("A0000000.TL1", rpftest::WriteFrame(FlatBlockFrame(31)));
    CRpfLayer rpf;
    ASSERT_TRUE(rpf.Open(u"\\a0000000.tl1"));
    RequestAbort();
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(10, 10, 200, 200), 190, 190));
    EXPECT_EQ(rpf.GetSubframeReads(), 1);  // stopped after the first subframe
    ResetAbort();
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(10, 10, 200, 200), 190, 190));
    // The stopped read of one subframe, then the full window of four: five in all.
    EXPECT_EQ(rpf.GetSubframeReads(), 5);
}

// An abort asked for by the reader part way through a decode: a few rows
// into a JPEG window, a few subframes into a frame.
TEST_F(RasterLayerTest, AbortsFromInsideTheReadersAreDoneAgainOnTheNextViewChange) {
    win::ClearMessageBoxLog();
    WriteJpeg("big.jpg", MakePpm(1500, 1300, 8), "-quality 80");
    Put("big.jgw", World(1, 1, 0, 1300));
    CJpegLayer jpeg;
    ASSERT_TRUE(jpeg.Open(u"\\big.jpg"));
    int rows = 0;
    // The hook counts rows as the reader decodes them and asks for an abort at the fifth. The
    // count stays at 5, so the decode stops at once.
    JpegSetRowHookForTests([&] {
        if (++rows == 5) RequestAbort();
    });
    ASSERT_TRUE(jpeg.SetDrawExtent(CDoubleRect(600, 600, 800, 800), 200, 200));
    JpegSetRowHookForTests(nullptr);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(jpeg.GetImageCache().GetZoom(), -1);
    ResetAbort();
    ASSERT_TRUE(jpeg.SetDrawExtent(CDoubleRect(600, 600, 800, 800), 200, 200));
    EXPECT_EQ(jpeg.GetDecodedWindows().size(), 2u);
    EXPECT_EQ(jpeg.GetImageCache().GetZoom(), 1);

    Put("A0000000.TL1", rpftest::WriteFrame(FlatBlockFrame(31)));
    CRpfLayer rpf;
    ASSERT_TRUE(rpf.Open(u"\\a0000000.tl1"));
    int subframes = 0;
    // The abort is asked for at the third subframe; the second attempt reads the full four, 3 + 4
    // = 7.
    RpfSetSubframeHookForTests([&] {
        if (++subframes == 3) RequestAbort();
    });
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(10, 10, 200, 200), 190, 190));
    RpfSetSubframeHookForTests(nullptr);
    EXPECT_EQ(rpf.GetSubframeReads(), 3);  // stopped after the third subframe
    ResetAbort();
    ASSERT_TRUE(rpf.SetDrawExtent(FramePixels(10, 10, 200, 200), 190, 190));
    EXPECT_EQ(rpf.GetSubframeReads(), 7);
    // Aborts from inside the readers show no message box.
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

TEST_F(RasterLayerTest, CacheBitmapsHatchPalettesAndRamps) {
    // Uncovered parts show a diagonal hatch of black and white, on 8-bit
    // and 24-bit caches alike.
    for (int count : {256, 0}) {
        SCOPED_TRACE(count);
        ImageCache layer;
        // A count of 256 makes an 8-bit cache with a palette, and 0 makes a 24-bit one.
        ASSERT_TRUE(layer.Create(24, 16, count, nullptr, nullptr));
        const Picture p = RgbOf(layer.GetBitmap());
        const uint8_t* odd = p.At(7, 0);
        const uint8_t* even = p.At(0, 0);
        EXPECT_NE(odd[0], even[0]);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const uint8_t* c = p.At(x, y);
                // Cells with (x + y) % 8 == 7 form the diagonal lines; (7, 0) is one of them and
                // (0, 0) is not.
                const uint8_t* want = (x + y) % 8 == 7 ? odd : even;
                ASSERT_TRUE(c[0] == want[0] && c[1] == want[1] && c[2] == want[2]) << x << "," << y;
                ASSERT_TRUE(c[0] == 0 || c[0] == 255);
            }
    }
    // A palette file overlays listed entries; bad lines are skipped.
    Put("p.clr",
        "# comment\n\n1 255 0 0\n2 0 255 0 extra\n300 1 2 3\n3 -1 0 0\n4 256 0 0\n5 1 2\n6 " +
            std::string(90, ' ') + "7 7 7\n7 10 20 30\r\n");
    // In p.clr, valid lines set entries 1, 2 and 7, and trailing words and a CRLF ending are
    // accepted. Index 300, the values -1 and 256, the short line and the long padded line for 6
    // all leave their entries grey.
    ImageCache grey;
    const WString clr = u"\\p.clr";
    ASSERT_TRUE(grey.Create(4, 4, 256, nullptr, &clr));
    const Picture idx = FromDib(grey.GetBitmap());
    ASSERT_EQ(idx.palette.size(), 256u * 3);
    auto entry = [&](int i) {
        return std::vector<int>{idx.palette[i * 3], idx.palette[i * 3 + 1], idx.palette[i * 3 + 2]};
    };
    EXPECT_EQ(entry(1), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(entry(2), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(entry(7), (std::vector<int>{10, 20, 30}));
    // Entries not set keep the grey ramp value i, i, i.
    for (int i : {0, 3, 4, 5, 6, 100, 255}) EXPECT_EQ(entry(i), (std::vector<int>{i, i, i})) << i;
    // A one-entry ramp is black.
    ImageCache one;
    // The only entry of a one-entry ramp is black.
    ASSERT_TRUE(one.Create(4, 4, 1, nullptr, nullptr));
    const Picture single = FromDib(one.GetBitmap());
    ASSERT_GE(single.palette.size(), 3u);
    EXPECT_EQ(single.palette[0] + single.palette[1] + single.palette[2], 0);
}

TEST_F(RasterLayerTest, TwoBitBitmapsDrawTheirFourColours) {
    // 4 x 2 pixels, two bits each (first pixel in the high bits), bottom-up.
    std::string bmp = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 255);
    };
    auto u16 = [&](uint32_t v) {
        bmp += static_cast<char>(v & 255);
        bmp += static_cast<char>(v >> 8);
    };
    // File header: total size 14 + 40 + 16 + 8 = 78, reserved 0, and pixel data at offset 70,
    // after the 16-byte palette.
    u32(14 + 40 + 16 + 8);
    u32(0);
    u32(14 + 40 + 16);
    // Info header: 40 bytes, 4 x 2 pixels (positive height, bottom-up), one plane, 2 bits, no
    // compression, 8 bytes of pixels, no resolution, and 4 colours used.
    u32(40);
    u32(4);
    u32(2);
    u16(1);
    u16(2);
    u32(0);
    u32(8);
    u32(0);
    u32(0);
    u32(4);
    u32(0);
    const uint8_t colours[4][3] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};  // RGB
    // Palette entries are stored blue, green, red, then a zero byte.
    for (auto& c : colours) {
        bmp += static_cast<char>(c[2]);
        bmp += static_cast<char>(c[1]);
        bmp += static_cast<char>(c[0]);
        bmp += '\0';
    }
    // Each row of four 2-bit pixels takes one byte, padded to four.
    bmp += std::string("\x1B\0\0\0", 4);  // bottom row: 0 1 2 3
    bmp += std::string("\xE4\0\0\0", 4);  // top row:    3 2 1 0
    Put("tiny.2bp", bmp);
    Put("tiny.2pw", World(1, 1, 0, 2));
    CBitmapLayer layer;
    ASSERT_TRUE(layer.Open(u"\\tiny.2bp"));
    // Drawn enlarged twice: 8 x 4 device pixels, two for each image pixel.
    const Picture p = DrawView(layer, CDoubleRect(0, 0, 4, 2), 8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The upper two device rows show the top image row, 3 2 1 0, and each image column
            // spans the device columns with the same x / 2.
            const int index = y < 2 ? 3 - x / 2 : x / 2;
            const uint8_t* want = colours[index];
            const uint8_t* got = p.At(x, y);
            EXPECT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                << x << "," << y << ": " << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                << " want " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
        }
}

TEST_F(RasterLayerTest, FactoryMakesEachImageKindAndMrSidDoesNotOpenYet) {
    // Registers the built-in class for each image kind before CreateLayer is called.
    for (LayerKind kind : {LayerKind::Bitmap, LayerKind::Jpeg, LayerKind::Rpf, LayerKind::Sid})
        UseBuiltInLayerClass(kind);
    WriteJpeg("photo.jpg", MakePpm(20, 20), "-quality 80");
    Put("photo.jgw", World(1, 1, 0, 20));
    // Only four bytes, so the SID layer is made from the extension but Open fails.
    Put("map.sid", "msid");
    Put("map.sdw", World(1, 1, 0, 20));
    Put("A0000000.TL1", rpftest::WriteFrame(FlatBlockFrame(40)));
    struct Case {
        const char16_t* path;
        LayerKind kind;
        bool opens;
    };
    // The upper-case PHOTO.JPG still gives a JPEG layer.
    for (const Case& c :
         {Case{u"\\PHOTO.JPG", LayerKind::Jpeg, true}, Case{u"\\map.sid", LayerKind::Sid, false},
          Case{u"\\a0000000.tl1", LayerKind::Rpf, true}}) {
        SCOPED_TRACE(testing::Message() << NarrowText(c.path));
        WString path = c.path;
        std::unique_ptr<CLayer> layer = CLayer::CreateLayer(path);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetKind(), c.kind);
        EXPECT_EQ(layer->GetCategory(), LayerCategory::Image);
        EXPECT_EQ(layer->GetDisplayClass(), DisplayClass::Image);
        EXPECT_EQ(layer->Open(path.c_str()), c.opens);
        if (!c.opens) continue;
        // Closing lets the image go.
        auto* raster = dynamic_cast<CRasterLayer*>(layer.get());
        ASSERT_NE(raster, nullptr);
        EXPECT_NE(raster->GetImageCache().GetBitmap(), nullptr);
        // Close releases the cache bitmap.
        layer->Close();
        EXPECT_EQ(raster->GetImageCache().GetBitmap(), nullptr);
    }
    ResetLayerClassesForTests();
}

TEST_F(RasterLayerTest, AFailedBitmapSelectionBeepsAndDrawsNothing) {
    WriteJpeg("photo.jpg", MakePpm(20, 20), "-quality 80");
    Put("photo.jgw", World(1, 1, 0, 20));
    CJpegLayer layer;
    ASSERT_TRUE(layer.Open(u"\\photo.jpg"));
    // A bitmap is selected into one context at a time.
    HDC holder = CreateCompatibleDC(nullptr);
    // Holding the cache bitmap in another context makes the layer's own selection of it fail.
    HGDIOBJ old =
        SelectObject(holder, reinterpret_cast<HGDIOBJ>(layer.GetImageCache().GetBitmap()));
    ASSERT_NE(old, nullptr);
    const size_t beeps = win::BeepLog().size();
    const Picture p = DrawView(layer, CDoubleRect(0, 0, 20, 20), 20, 20);
    // The failure beeps once with MB_ICONHAND and draws nothing.
    ASSERT_EQ(win::BeepLog().size(), beeps + 1);
    EXPECT_EQ(win::BeepLog().back(), MB_ICONHAND);
    for (int i = 0; i < 20 * 20; ++i)
        ASSERT_EQ(p.pixels[i * 3 + 1], 0) << i;  // still the background
    SelectObject(holder, old);
    DeleteDC(holder);
}

TEST_F(RasterLayerTest, WindowsPastTheImageAndGreyOutputOnPaletteDisplays) {
    // Zoomed out on a wide picture: the square window reaches past the
    // bottom, whose rows stay hatched, and the cache is cut to the image.
    WriteJpeg("wide.jpg", MakePpm(1200, 520, 11), "-quality 80");
    Put("wide.jgw", World(1, 1, 0, 520));
    CJpegLayer wide;
    ASSERT_TRUE(wide.Open(u"\\wide.jpg"));
    // The whole 1,200 x 520 image in 600 x 260 device pixels, reduced twice.
    const Picture p = DrawView(wide, CDoubleRect(0, 0, 1200, 520), 600, 260);
    // The window is square, with rows 0 to 1,199, although the image has only 520; the cache
    // extent is still cut to the image.
    EXPECT_EQ(wide.GetImageCache().GetWindow().top, 0);
    EXPECT_EQ(wide.GetImageCache().GetWindow().bottom, 1199);
    EXPECT_EQ(wide.GetImageCache().GetZoom(), 999);
    EXPECT_EQ(wide.GetImageCache().GetCacheExtent(), wide.Extent());
    int untouched = 0;
    for (int i = 0; i < 600 * 260; ++i)
        untouched +=
            p.pixels[i * 3] == 255 && p.pixels[i * 3 + 1] == 0 && p.pixels[i * 3 + 2] == 255;
    // The view covers only the image, so no pixel keeps the magenta fill.
    EXPECT_EQ(untouched, 0);

    // A palette display of 4 bits gets grey output in an 8-bit cache; a
    // real display never does.
    for (int bits : {4, 32}) {
        SCOPED_TRACE(bits);
        gdi::SetScreenMetrics({bits, 96, 96});
        CJpegLayer layer;
        ASSERT_TRUE(layer.Open(u"\\wide.jpg"));
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(layer.GetImageCache().GetBitmap(), sizeof ds, &ds),
                  static_cast<int>(sizeof ds));
        // A 4-bit display gets an 8-bit cache, and a 32-bit display a 24-bit one.
        EXPECT_EQ(ds.dsBmih.biBitCount, bits == 4 ? 8 : 24);
        const Picture view = DrawView(layer, CDoubleRect(100, 100, 300, 300), 200, 200);
        bool grey = true;
        for (int i = 0; i < 200 * 200; ++i)
            grey = grey && view.pixels[i * 3] == view.pixels[i * 3 + 1] &&
                   view.pixels[i * 3 + 1] == view.pixels[i * 3 + 2];
        EXPECT_EQ(grey, bits == 4);
    }
}

// ---- MrSID ----

namespace {

// The whole sample file as bytes.
std::string SampleSid() {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/mrsid/n13250i.sid", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample's own world file.
const char* kSampleWorld =
    "1.052095703780650\n0.000000000000000\n0.000000000000000\n-1.052095703780650\n311716."
    "682047851910000\n"
    "835165.250017430630000\n";

// Each test starts with two copies of the sample: chart.sid at its own placement, and unit.sid on
// whole units, whose extent is 1000 to 1618 across and 1735 to 3000 up.
class SidLayerTest : public RasterLayerTest {
protected:
    void SetUp() override {
        RasterLayerTest::SetUp();
        win::ClearMessageBoxLog();
        Put("chart.sid", SampleSid());
        Put("chart.sdw", kSampleWorld);
        // A copy placed on whole units: pixel size 1, origin (1000, 3000).
        Put("unit.sid", SampleSid());
        Put("unit.sdw", World(1, 1, 1000, 3000));
    }
    void TearDown() override {
        // The draw hook is cleared even when a test stops early.
        SidSetDrawHookForTests(nullptr);
        RasterLayerTest::TearDown();
    }
    // A whole level decoded by the reader, written as PPM (or PGM) on the host.
    void SaveLevel(const char16_t* path, int level, const std::string& rel) {
        CSidReader r;
        ASSERT_TRUE(r.Open(path));
        const int w = r.GetLevelWidth(level), h = r.GetLevelHeight(level), bands = r.GetBands();
        SidImage* image = nullptr;
        const std::string utf8 = text::ToUtf8(path);
        // The window is the whole level, with rows w * bands bytes apart.
        ASSERT_EQ(SidOpenImage(utf8.c_str(), &image, level, 0, w - 1, 0, h - 1, w * bands), kSidOk);
        std::string px(size_t(w) * h * bands, '\0');
        ASSERT_EQ(SidDecodeRegion(utf8.c_str(), image, nullptr,
                                  reinterpret_cast<uint8_t*>(px.data()), {}),
                  kSidOk);
        SidCloseImage(image);
        Put(rel, std::string(bands == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " +
                     std::to_string(h) + "\n255\n" + px);
    }
};

}  // namespace

TEST_F(SidLayerTest, LevelChoiceAndInfoText) {
    CSidLayer layer;
    ASSERT_TRUE(layer.Open(u"\\chart.sid"));
    const CDoubleRect e = layer.Extent();
    // The cache takes the screen's 240 x 320.
    EXPECT_EQ(layer.GetImageCache().GetCacheWidth(),
              240);  // the screen: larger than the coarsest level
    EXPECT_EQ(layer.GetImageCache().GetCacheHeight(), 320);
    const double px = 1.052095703780650;
    // Levels halve the size, rounding up: 618 x 1265 at level 0, 309 x 633 at 1 and 155 x 317 at
    // 2. A view gets the finest level at which it fits the cache. Views of 200 x 300 and exactly
    // 240 x 320 pixels fit level 0. A view 241 pixels wide does not, but fits level 1, and 400 x
    // 600 fits level 1 as 200 x 300. A 600 x 600 corner needs level 2, and so does the whole
    // image.
    const struct {
        const char* what;
        CDoubleRect view;
        int level;
    } cases[] = {
        {"whole image", e, 2},
        {"200 x 300 pixels",
         CDoubleRect(e.xmin + 50 * px, e.ymax - 400 * px, e.xmin + 250 * px, e.ymax - 100 * px), 0},
        {"240 x 320 pixels", CDoubleRect(e.xmin, e.ymax - 320 * px, e.xmin + 240 * px, e.ymax), 0},
        {"241 pixels wide", CDoubleRect(e.xmin, e.ymax - 320 * px, e.xmin + 241 * px, e.ymax), 1},
        {"400 x 600 pixels",
         CDoubleRect(e.xmin + 10 * px, e.ymax - 610 * px, e.xmin + 410 * px, e.ymax - 10 * px), 1},
        {"a corner of 600 x 600 pixels",
         CDoubleRect(e.xmin, e.ymax - 600 * px, e.xmin + 600 * px, e.ymax), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RECT window;
        // ChooseLevel on its own picks the same level that SetDrawExtent then uses.
        EXPECT_EQ(layer.ChooseLevel(c.view, &window), c.level);
        ASSERT_TRUE(layer.SetDrawExtent(c.view, 240, 320));
        EXPECT_EQ(layer.GetCurrentLevel(), c.level);
        // Zoom is 1 at level 0 and 9999 at any coarser level.
        EXPECT_EQ(layer.GetImageCache().GetZoom(), c.level == 0 ? 1 : 9999);
    }
    WString info;
    layer.GetInfoText(info);
    // After the last case, at level 2, the text counts levels from 1: level 3 of 5.
    EXPECT_EQ(info, u"Cache Size=240 x 320\r\nImage Level=3 of 5\r\n");

    // A larger screen makes a larger cache, and the whole image fits level 1
    // on its width but not on its height.
    win::SetScreenSize(800, 600);
    CSidLayer big;
    ASSERT_TRUE(big.Open(u"\\chart.sid"));
    RECT window;
    // On an 800 x 600 screen, level 1 of the whole image (309 x 633) is narrow enough but too
    // tall, so level 2 is chosen; a view of 618 x 600 pixels fits level 0.
    EXPECT_EQ(big.ChooseLevel(e, &window), 2);
    EXPECT_EQ(big.ChooseLevel(CDoubleRect(e.xmin, e.ymax - 600 * px, e.xmax, e.ymax), &window), 0);
}

// Drawn pixels against GDAL's warp of the reader's decode of the chosen
// level, placed on that level's georeference.
TEST_F(SidLayerTest, ViewsEqualGdalsWarpOfTheLevel) {
    REQUIRE_TOOL("gdalwarp");
    CSidLayer unit;
    ASSERT_TRUE(unit.Open(u"\\unit.sid"));
    const CDoubleRect corners = unit.Extent();  // 1000..1618, 1735..3000
    EXPECT_EQ(corners, CDoubleRect(1000, 1735, 1618, 3000));
    SaveLevel(u"\\unit.sid", 0, "level0.ppm");
    struct View {
        CDoubleRect e;
        int w, h;
    };
    // A 1:1 view, one past the bottom-right corner, and one enlarged twice (100 units over 200
    // pixels), all at level 0.
    for (const View& v : {View{{1100, 2000, 1300, 2300}, 200, 300},  // 1:1
                          View{{1400, 1700, 1640, 1900}, 240, 200},  // past the bottom-right corner
                          View{{1100, 2000, 1200, 2150}, 200, 300}}) {  // 2x
        SCOPED_TRACE(testing::Message() << v.e.xmin << "," << v.e.ymin << " " << v.w << "x" << v.h);
        const Picture ours = DrawView(unit, v.e, v.w, v.h);
        EXPECT_EQ(unit.GetCurrentLevel(), 0);
        // Level 0 of unit.sid has one-unit pixels, so the saved level placed on the layer's
        // corners serves as the reference.
        ExpectSame(ours, Reference("level0.ppm", &corners, v.e, v.w, v.h), corners, v.e);
    }

    // The sample's own placement, at coarser levels: every pixel equals a
    // reference pixel in its 3 x 3 neighbourhood.
    CSidLayer chart;
    ASSERT_TRUE(chart.Open(u"\\chart.sid"));
    const CDoubleRect ce = chart.Extent();
    struct LevelView {
        CDoubleRect e;
        int w, h, level;
    };
    // The base draws from whole cache pixels, so a view edge inside a level
    // pixel can show that pixel one device pixel early. The views have
    // dyadic corners and sizes, so that device coordinates come out exact,
    // and keep their edges inside the image, where GDAL has the neighbours
    // too.
    for (const LevelView& v :
         {LevelView{ce, 155, 317, 2},
          LevelView{{311740, 833900, 311740 + 512, 833900 + 1024}, 200, 300, 2},
          LevelView{{311800, 834200, 311800 + 256, 834200 + 256}, 200, 200, 1}}) {
        SCOPED_TRACE(testing::Message() << "level " << v.level << " " << v.w << "x" << v.h);
        const Picture ours = DrawView(chart, v.e, v.w, v.h);
        ASSERT_EQ(chart.GetCurrentLevel(), v.level);
        SaveLevel(u"\\chart.sid", v.level, "level.ppm");
        // The reference reaches one device pixel further on every side.
        const double dx = (v.e.xmax - v.e.xmin) / v.w, dy = (v.e.ymax - v.e.ymin) / v.h;
        // The reference covers the view grown by one device pixel on each side, so every pixel has
        // a full 3 x 3 neighbourhood centred at ref (x + 1, y + 1).
        const Picture ref =
            Reference("level.ppm", &ce,
                      CDoubleRect(v.e.xmin - dx, v.e.ymin - dy, v.e.xmax + dx, v.e.ymax + dy),
                      v.w + 2, v.h + 2);
        int bad = 0;
        for (int y = 0; y < v.h && bad < 5; ++y)
            for (int x = 0; x < v.w && bad < 5; ++x) {
                bool found = false;
                for (int ny = -1; ny <= 1 && !found; ++ny)
                    for (int nx = -1; nx <= 1 && !found; ++nx) {
                        // A match anywhere in the neighbourhood passes.
                        found = std::equal(ours.At(x, y), ours.At(x, y) + 3,
                                           ref.At(x + 1 + nx, y + 1 + ny));
                    }
                if (!found) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " ours " << int(ours.At(x, y)[0])
                                  << " " << int(ours.At(x, y)[1]) << " " << int(ours.At(x, y)[2])
                                  << " ref " << int(ref.At(x + 1, y + 1)[0]) << " "
                                  << int(ref.At(x + 1, y + 1)[1]) << " "
                                  << int(ref.At(x + 1, y + 1)[2]);
                    ++bad;
                }
            }
    }
}

// Each view change decodes the visible window at the chosen level, no more.
TEST_F(SidLayerTest, PansDecodeOnlyTheVisibleWindow) {
    CSidLayer layer;
    ASSERT_TRUE(layer.Open(u"\\unit.sid"));
    // Two pans at 1:1, the whole image reduced, and a small view; each view change must add
    // exactly one decode.
    const struct {
        CDoubleRect view;
        int w, h;
    } pans[] = {{{1100, 2000, 1300, 2300}, 200, 300},
                {{1150, 2000, 1350, 2300}, 200, 300},
                {{1000, 1735, 1618, 3000}, 150, 300},
                {{1300, 1800, 1400, 1900}, 100, 100}};
    size_t decodes = 0;
    for (const auto& p : pans) {
        ASSERT_TRUE(layer.SetDrawExtent(p.view, p.w, p.h));
        ASSERT_EQ(layer.GetDecodedViews().size(), ++decodes);
        const auto& d = layer.GetDecodedViews().back();
        const int level = d.level, ww = d.window.right - d.window.left + 1,
                  wh = d.window.bottom - d.window.top + 1;
        // At most the view's size in pixels of the level, plus 2.
        const double lw = SidLevelSize(618, level), lh = SidLevelSize(1265, level);
        // lw is the level's width in pixels, so 618 / lw is the width of a level pixel in map
        // units and the quotient is the view's width in level pixels.
        EXPECT_LE(ww, std::ceil((p.view.xmax - p.view.xmin) / (618 / lw)) + 2) << level;
        EXPECT_LE(wh, std::ceil((p.view.ymax - p.view.ymin) / (1265 / lh)) + 2) << level;
        // The decoded window also never exceeds the cache.
        EXPECT_LE(ww, layer.GetImageCache().GetCacheWidth());
        EXPECT_LE(wh, layer.GetImageCache().GetCacheHeight());
    }
    // The same view again decodes nothing.
    ASSERT_TRUE(layer.SetDrawExtent(CDoubleRect(1300, 1800, 1400, 1900), 100, 100));
    EXPECT_EQ(layer.GetDecodedViews().size(), decodes);
}

TEST_F(SidLayerTest, AbortStopsTheDecodeAndTheNextViewChangeDecodesAgain) {
    CSidLayer layer;
    ASSERT_TRUE(layer.Open(u"\\unit.sid"));
    int steps = 0;
    // The draw hook asks for an abort at the fortieth step.
    SidSetDrawHookForTests([&] {
        if (++steps == 40) RequestAbort();
    });
    ASSERT_TRUE(layer.SetDrawExtent(CDoubleRect(1100, 2000, 1300, 2300), 200, 300));
    EXPECT_GE(steps, 40);
    // An aborted decode leaves level -1, zoom -1 and a pending refresh, and shows no message.
    EXPECT_EQ(layer.GetCurrentLevel(), -1);
    EXPECT_EQ(layer.GetImageCache().GetZoom(), -1);
    EXPECT_TRUE(layer.NeedsRefresh());
    EXPECT_TRUE(win::MessageBoxLog().empty());
    SidSetDrawHookForTests(nullptr);
    ResetAbort();
    ASSERT_TRUE(layer.SetDrawExtent(CDoubleRect(1100, 2000, 1300, 2300), 200, 300));
    // The aborted decode is counted too, so the second attempt makes two.
    EXPECT_EQ(layer.GetDecodedViews().size(), 2u);
    EXPECT_EQ(layer.GetCurrentLevel(), 0);
    EXPECT_EQ(layer.GetImageCache().GetZoom(), 1);
}

TEST_F(SidLayerTest, UnsupportedFilesAreRefusedWithAMessage) {
    const std::string sample = SampleSid();
    // Writes a band count as four big-endian bytes at offsets 7 to 10 of a copy of the sample.
    auto withBands = [&](uint32_t bands) {
        std::string s = sample;
        for (int i = 0; i < 4; ++i) s[7 + i] = char(bands >> (8 * (3 - i)));
        return s;
    };
    std::string newer = sample;
    // Byte 4 set to 3.
    newer[4] = 3;
    const struct {
        const char* what;
        std::string bytes;
        bool message;
    } cases[] = {
        {"version byte 3", newer, true},
        {"2 bands", withBands(2), true},
        {"4 bands", withBands(4), true},
        {"damaged magic", "MSID" + sample.substr(4), false},
        {"cut in the header", sample.substr(0, 20), false},
    };
    // A newer version or an unsupported band count brings the message; a damaged magic or a header
    // cut short are refused without one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win::ClearMessageBoxLog();
        Put("bad.sid", c.bytes);
        Put("bad.sdw", kSampleWorld);
        CSidLayer layer;
        EXPECT_FALSE(layer.Open(u"\\bad.sid"));
        const auto log = win::MessageBoxLog();
        ASSERT_EQ(log.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(log[0].text, u"Sorry, this is an unsupported MrSID format.");
        }
    }
    // No world file: no layer, no message.
    win::ClearMessageBoxLog();
    // The sample without an .sdw file.
    Put("alone.sid", sample);
    CSidLayer alone;
    EXPECT_FALSE(alone.Open(u"\\alone.sid"));
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

// A one-band image with a palette file shows the listed colours at the
// listed indexes and grey elsewhere.
TEST_F(SidLayerTest, PaletteFileOnAOneBandImage) {
    Put("grey.sid", SidOneBandCopy(SampleSid()));
    Put("grey.sdw", World(1, 1, 1000, 3000));
    // An upper-case name that is still found for grey.sid. Indexes 200 and 150 get colours, while
    // index 300 and the green value 300 are out of range and leave their entries grey.
    Put("GREY.CLR", "# harbour colours\n200 255 0 0\n150 0 0 255\n300 1 2 3\n90 0 300 0\n");
    SaveLevel(u"\\grey.sid", 0, "grey.pgm");
    const Picture decoded = ParsePnm(Get("grey.pgm"));
    ASSERT_EQ(decoded.channels, 1);
    CSidLayer layer;
    ASSERT_TRUE(layer.Open(u"\\grey.sid"));
    // A 1:1 view at level 0: device pixel (x, y) is level pixel (100 + x, 700 + y), since 1100 -
    // 1000 = 100 and 3000 - 2300 = 700.
    const Picture p = DrawView(layer, CDoubleRect(1100, 2000, 1300, 2300), 200, 300);
    int listed = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t v = decoded.At(100 + x, 700 + y)[0];
            std::vector<uint8_t> want = {v, v, v};
            if (v == 200) want = {255, 0, 0};
            if (v == 150) want = {0, 0, 255};
            listed += v == 200 || v == 150;
            ASSERT_EQ(std::vector<uint8_t>(p.At(x, y), p.At(x, y) + 3), want)
                << x << "," << y << " index " << int(v);
        }
    // At least one listed index must appear, or the colour check proves nothing.
    EXPECT_GT(listed, 0);
}

// A view of more of the coarsest level than the cache holds (a few screens)
// is decoded reduced by a whole factor: every factor-th pixel of the level,
// the same bytes as the whole level decoded at once. Zooming in decodes at
// full resolution again.
TEST_F(SidLayerTest, ViewsLargerThanTheCacheAreReducedToFitIt) {
    win::SetScreenSize(10, 20);
    CSidLayer layer;
    ASSERT_TRUE(layer.Open(u"\\unit.sid"));
    EXPECT_EQ(layer.GetImageCache().GetCacheWidth(), 20);  // the coarsest level is 39 x 80
    EXPECT_EQ(layer.GetImageCache().GetCacheHeight(), 40);
    // The whole image on a 10 x 20 screen uses level 4 at factor 2, so 39 x 80 becomes 20 x 40 (39
    // / 2 rounded up).
    ASSERT_TRUE(layer.SetDrawExtent(layer.Extent(), 10, 20));
    ASSERT_EQ(layer.GetCurrentLevel(), 4);
    EXPECT_EQ(layer.GetCurrentFactor(), 2);
    EXPECT_EQ(layer.GetImageCache().GetCacheExtent(), layer.Extent());
    SaveLevel(u"\\unit.sid", 4, "level4.ppm");
    const Picture level = ParsePnm(Get("level4.ppm"));
    ASSERT_EQ(level.width, 39);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(layer.GetImageCache().GetBitmap(), sizeof ds, &ds),
              static_cast<int>(sizeof ds));
    ASSERT_EQ(ds.dsBm.bmBitsPixel, 24);
    const int height = std::abs(ds.dsBmih.biHeight);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) {
            // A DIB is bottom-up when biHeight is positive, so the row index is flipped in that
            // case; pixels are stored blue, green, red.
            const auto* row =
                static_cast<const uint8_t*>(ds.dsBm.bmBits) +
                size_t(ds.dsBmih.biHeight > 0 ? height - 1 - y : y) * ds.dsBm.bmWidthBytes;
            // Cache pixel (x, y) equals level pixel (2x, 2y), that is, every second pixel.
            const uint8_t* want = level.At(2 * x, 2 * y);
            ASSERT_EQ((std::vector<uint8_t>{row[3 * x + 2], row[3 * x + 1], row[3 * x]}),
                      std::vector<uint8_t>(want, want + 3))
                << x << "," << y;
        }
    // Ten units across ten device pixels: level 0 at full resolution.
    ASSERT_TRUE(layer.SetDrawExtent(CDoubleRect(1100, 2000, 1110, 2020), 10, 20));
    EXPECT_EQ(layer.GetCurrentLevel(), 0);
    EXPECT_EQ(layer.GetCurrentFactor(), 1);
}

// The address sanitizer keeps freed blocks aside (up to 256 MiB) before it
// reuses them, so its peak holds the pieces decoded before.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kBombLimitMiB = 64 + 320;
#else
// The peak growth the child process may show in the bomb test.
constexpr long kBombLimitMiB = 64;
#endif

// A decompression bomb: a few kilobytes declaring 6000 x 6000 pixels at
// one level, every tile empty. Viewing it whole costs a few screens of
// memory, not the level (peak measured in a child process).
TEST_F(SidLayerTest, HugeDeclaredLevelsCostAFewScreensOfMemory) {
    // 6000 x 6000 pixels declared at one level in under 10,000 bytes.
    const std::string s = SidEmptyFile(3, 1, 6000, 6000, 1024);
    EXPECT_LT(s.size(), 10000u);
    Put("bomb.sid", s);
    Put("bomb.sdw", World(1, 1, 0, 6000));
    // A child process has its own peak memory count, so memory used by earlier tests does not
    // count.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        CSidLayer layer;
        // The cache is 480 x 640. The smallest factor that fits 6,000 pixels in 480 is 13, because
        // 6000 / 12 = 500 is too many while 6000 / 13 is about 462.
        bool ok = layer.Open(u"\\bomb.sid") && layer.SetDrawExtent(layer.Extent(), 240, 320) &&
                  layer.GetCurrentLevel() == 0 && layer.GetCurrentFactor() == 13 &&
                  layer.GetImageCache().GetCacheWidth() == 480 &&
                  layer.GetImageCache().GetCacheHeight() == 640;
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
        const long grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024;
        std::printf("bomb.sid (%zu bytes, 6000 x 6000): peak memory grew by %ld MiB\n", s.size(),
                    grownMiB);
        std::fflush(stdout);
        // _exit leaves without running the test framework's exit handlers in the child; its status
        // carries the result to the parent.
        _exit(ok && grownMiB < kBombLimitMiB ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A file of a few kilobytes that declares 2^30 x 2^30 pixels (every tile
// empty, so every pixel black): each view decodes the window it shows, at
// the place it shows, and the decoding work stays within a fixed amount per
// pixel of the cache, whatever size the file declares and however few
// levels it has. A view of the sample chart costs about 15 units of work
// per cache pixel; a view reduced from a level much larger than the cache
// about 300, as each of its pixels needs the filter margins around it in
// every subband; a window of one pixel decoded on its own costs over 4,000.
TEST_F(SidLayerTest, HugeDeclaredSizesCostWhatTheViewShows) {
    // 2^30 pixels on each side.
    const uint32_t side = 1u << 30;
    // The decoding work of one view change, divided by the cache's pixel count.
    auto workPerCachePixel = [](CSidLayer& layer, const CDoubleRect& view) {
        const uint64_t before = SidWorkDone();
        EXPECT_TRUE(layer.SetDrawExtent(view, 240, 320));
        EXPECT_GE(layer.GetCurrentLevel(), 0);
        const double pixels =
            double(layer.GetImageCache().GetCacheWidth()) * layer.GetImageCache().GetCacheHeight();
        return double(SidWorkDone() - before) / pixels;
    };
    CSidLayer chart;
    ASSERT_TRUE(chart.Open(u"\\unit.sid"));
    // The sample chart, whole and at 1:1, must stay within 30 units of work per pixel.
    for (const CDoubleRect& v : {chart.Extent(), CDoubleRect(1100, 2000, 1340, 2320)})
        EXPECT_LE(workPerCachePixel(chart, v), 30);
    // The cost must not depend on how many levels the file has, whether one or six.
    for (uint32_t levels : {1u, 6u}) {
        SCOPED_TRACE(testing::Message() << levels << " levels");
        Put("huge.sid", SidDeclaredHugeFile(3, levels, side));
        Put("huge.sdw", World(1, 1, 0, side));
        CSidLayer layer;
        ASSERT_TRUE(layer.Open(u"\\huge.sid"));
        const double s = side;
        const struct {
            const char* what;
            CDoubleRect view;
            RECT window;  // of level 0, or none (left -1)
        } views[] = {
            {"whole", layer.Extent(), {-1, 0, 0, 0}},
            {"top-left corner, 2^20 pixels",
             CDoubleRect(0, s - (1 << 20), 1 << 20, s),
             {-1, 0, 0, 0}},
            {"bottom-right corner at 1:1",
             CDoubleRect(s - 240, 0, s, 320),
             {int(side) - 240, int(side) - 320, int(side) - 1, int(side) - 1}},
        };
        for (const auto& v : views) {
            SCOPED_TRACE(v.what);
            const double work = workPerCachePixel(layer, v.view);
            RecordProperty(std::string(v.what) + " " + std::to_string(levels),
                           std::to_string(work));
            EXPECT_LE(work, 600);
            // For the 1:1 corner, the decoded window must be exactly the one shown, the last 240 x
            // 320 pixels of level 0, and it must be all black since every tile is empty.
            if (v.window.left >= 0) {
                ASSERT_EQ(layer.GetCurrentLevel(), 0);
                const RECT got = layer.GetDecodedViews().back().window;
                EXPECT_EQ((std::vector<long>{got.left, got.top, got.right, got.bottom}),
                          (std::vector<long>{v.window.left, v.window.top, v.window.right,
                                             v.window.bottom}));
                const Picture p = DrawView(layer, v.view, 240, 320);
                EXPECT_EQ(p.pixels, std::vector<uint8_t>(p.pixels.size(), 0));
            }
        }
    }
}

// Crafted files cost a few views of the sample chart, counted by the
// decoder's work, whole and at 1:1 at either corner: tiles with every
// coefficient coded (values, then runs of zeros to the tile's end) that
// every tile entry shares, and a file of 2^30 x 2^30 pixels whose tiles are
// empty. Tiles past 2^24 coefficients are refused at once: the view stays
// empty and the next view change tries again.
TEST_F(SidLayerTest, CraftedFilesCostAFewChartViews) {
    auto viewWork = [](CSidLayer& layer, const CDoubleRect& view) {
        // Discarding the cache window makes every call decode, so the work of each view is counted
        // in full.
        layer.DiscardCacheWindow();
        const uint64_t before = SidWorkDone();
        EXPECT_TRUE(layer.SetDrawExtent(view, 240, 320));
        return SidWorkDone() - before;
    };
    CSidLayer chart;
    ASSERT_TRUE(chart.Open(u"\\unit.sid"));
    const CDoubleRect ce = chart.Extent();
    // The costlier of the chart's whole view and a 1:1 view sets the budget.
    const uint64_t chartWork = std::max(
        viewWork(chart, ce),
        viewWork(chart, CDoubleRect(ce.xmin + 200, ce.ymax - 800, ce.xmin + 440, ce.ymax - 480)));
    RecordProperty("chart", std::to_string(chartWork));
    // One coded tile of 2^24 coefficients, shared by every tile entry of the files below.
    const std::string coded = SidCodedTile(uint64_t{1} << 24, 4096);
    // The last file's tile of 2^28 coefficients is past the 2^24 limit and must be refused.
    const struct {
        const char* what;
        uint32_t side;
        std::string bytes;
        bool refused;
    } files[] = {
        {"2^30 x 2^30, empty tiles", 1u << 30, SidDeclaredHugeFile(3, 1), false},
        {"2^16 x 2^16, one shared coded tile of 4096 x 4096", 1u << 16,
         SidEmptyFile(3, 1, 1u << 16, 1u << 16, 4096, coded), false},
        {"2^20 x 2^20, one shared coded tile of 4096 x 4096", 1u << 20,
         SidEmptyFile(3, 1, 1u << 20, 1u << 20, 4096, coded), false},
        {"4,194,304 x 4,194,304, one shared coded tile of 16384 x 16384", 1u << 22,
         SidEmptyFile(3, 1, 1u << 22, 1u << 22, 1u << 14, SidCodedTile(uint64_t{1} << 28, 4096)),
         true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        Put("crafted.sid", f.bytes);
        Put("crafted.sdw", World(1, 1, 0, f.side));
        CSidLayer layer;
        ASSERT_TRUE(layer.Open(u"\\crafted.sid"));
        const double s = f.side;
        const struct {
            const char* what;
            CDoubleRect view;
        } views[] = {
            {"whole", layer.Extent()},
            {"top-left corner at 1:1", CDoubleRect(0, s - 320, 240, s)},
            {"bottom-right corner at 1:1", CDoubleRect(s - 240, 0, s, 320)},
        };
        for (const auto& v : views) {
            SCOPED_TRACE(v.what);
            const uint64_t work = viewWork(layer, v.view);
            RecordProperty(std::string(f.what) + ", " + v.what, std::to_string(work));
            if (f.refused) {
                EXPECT_EQ(layer.GetCurrentLevel(), -1);
                EXPECT_TRUE(layer.NeedsRefresh());
                // A refused tile costs under a hundredth of a chart view.
                EXPECT_LE(work, chartWork / 100);
            } else {
                EXPECT_EQ(layer.GetCurrentLevel(), 0);
                // Accepted files cost at most ten chart views.
                EXPECT_LE(work, 10 * chartWork);
            }
        }
    }
}

namespace {

// The display's own input, pending from a time of the fake clock: queued
// only when the model asks the display for its input.
struct TimedInputDisplay : win::DisplayBackend {
    // The fake clock that decides when the input is due.
    sys::FakeClock* clock = nullptr;
    std::function<void()> input;
    uint64_t at = UINT64_MAX;
    bool given = false;
    // Runs when the model asks the display for input. Once the clock reaches at, the input is
    // queued, and only once.
    void PumpNativeEvents() override {
        if (!given && clock->NowMs() >= at) {
            given = true;
            input();
        }
    }
};

// Decoding is charged to the fake clock by its work: 1 ms for every
// kSidWorkPerMs units, a tenth or less of what a desktop machine decodes in
// a millisecond (100,000 to 280,000 units in the benchmark's views).
constexpr uint64_t kSidWorkPerMs = 10000;

}  // namespace

// A tap or Escape during a MrSID draw stops it within 100 ms of the fake
// clock, which moves by the decoder's work as it goes; the input stays
// queued for the view, and the next view change decodes again. The views
// take seconds: the whole of a file of 2^20 x 2^20 pixels at one level whose
// tile entries share one tile with every coefficient coded, and the sample
// chart at full resolution, both on large screens.
TEST_F(SidLayerTest, ATapOrEscapeStopsADrawWithinATenthOfASecond) {
    // A file whose every tile entry shares one fully coded tile, so a whole view takes a long time
    // to decode.
    Put("huge.sid",
        SidEmptyFile(3, 1, 1u << 20, 1u << 20, 4096, SidCodedTile(uint64_t{1} << 24, 4096)));
    Put("huge.sdw", World(1, 1, 0, 1u << 20));
    HWND wnd = CreateWindowEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                              nullptr, nullptr, nullptr);
    // The window receives the taps.
    SetFocus(wnd);
    sys::FakeClock clock(1000);
    TimedInputDisplay display;
    display.clock = &clock;
    // Put back on every way out.
    struct Restore {
        HWND wnd;
        // The destructor runs on any exit, failed assertions included, and undoes the hook, the
        // abort, the input queue, the backend, the clock and the window.
        ~Restore() {
            SidSetDrawHookForTests(nullptr);
            ResetAbort();
            win::input::DrainQueue();
            win::SetDisplayBackend(nullptr);
            sys::SetClock(nullptr);
            DestroyWindow(wnd);
        }
    } restore{wnd};
    sys::SetClock(&clock);
    win::SetDisplayBackend(&display);
    uint64_t charged = SidWorkDone();
    // Each draw step charges whole milliseconds for the work done since the last charge; the
    // remainder below kSidWorkPerMs carries over in charged.
    SidSetDrawHookForTests([&] {
        const uint64_t ms = (SidWorkDone() - charged) / kSidWorkPerMs;
        charged += ms * kSidWorkPerMs;
        clock.Advance(ms);
    });
    struct File {
        const char16_t* path;
        int screen;
        bool whole;  // the whole image, or a 1:1 view of its top-left corner
    };
    for (const File& f : {File{u"\\huge.sid", 720, true}, File{u"\\unit.sid", 2000, false}}) {
        win::SetScreenSize(f.screen, f.screen);
        CSidLayer layer;
        ASSERT_TRUE(layer.Open(f.path));
        const CDoubleRect e = layer.Extent();
        const CDoubleRect view =
            f.whole ? e : CDoubleRect(e.xmin, e.ymax - f.screen, e.xmin + f.screen, e.ymax);
        // Undisturbed, the draw takes this long.
        ResetAbort();
        win::input::DrainQueue();
        display.at = UINT64_MAX;
        display.given = false;
        uint64_t start = clock.NowMs();
        ASSERT_TRUE(layer.SetDrawExtent(view, f.screen, f.screen));
        ASSERT_GE(layer.GetCurrentLevel(), 0);
        // The undisturbed draw time must be at least one second, so that the cases at 10, 50 and
        // 90 per cent fall well inside it.
        const uint64_t whole = clock.NowMs() - start;
        RecordProperty("ms", std::to_string(whole));
        ASSERT_GE(whole, 1000u);
        const struct {
            const char* what;
            double at;  // of the undisturbed draw
            std::function<void()> input;
            UINT message;
        } cases[] = {
            {"a tap early", 0.1,
             [&] {
                 win::input::TapAt(wnd, {3, 3});
             },
             WM_LBUTTONDOWN},
            {"Escape half way", 0.5, [] { win::input::Key(VK_ESCAPE); }, WM_KEYUP},
            {"a tap near the end", 0.9,
             [&] {
                 win::input::TapAt(wnd, {3, 3});
             },
             WM_LBUTTONDOWN},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (f.whole ? "huge file: " : "chart: ") << c.what);
            ResetAbort();
            win::input::DrainQueue();
            // Each case decodes from scratch.
            layer.DiscardCacheWindow();
            start = clock.NowMs();
            // The input is due at that fraction of the undisturbed time.
            display.at = start + uint64_t(c.at * double(whole));
            display.input = c.input;
            display.given = false;
            ASSERT_TRUE(layer.SetDrawExtent(view, f.screen, f.screen));
            EXPECT_TRUE(display.given);
            EXPECT_EQ(layer.GetCurrentLevel(), -1);  // stopped
            EXPECT_TRUE(layer.NeedsRefresh());
            // The draw stops within 100 ms of the input.
            EXPECT_LE(clock.NowMs(), display.at + 100);
            MSG m;
            // PM_NOREMOVE checks that the input is still queued for the view; Escape is checked by
            // its key-up message.
            EXPECT_TRUE(PeekMessage(&m, nullptr, c.message, c.message, PM_NOREMOVE | PM_NOYIELD));
        }
        // Nothing pending: the next view change decodes the view again.
        ResetAbort();
        win::input::DrainQueue();
        display.at = UINT64_MAX;
        ASSERT_TRUE(layer.SetDrawExtent(view, f.screen, f.screen));
        EXPECT_GE(layer.GetCurrentLevel(), 0);
    }
}
