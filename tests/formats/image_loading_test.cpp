// Image files by type: the routing by extension, bitmap files of every depth
// against GDAL's reading of the same files, and icons made from bitmaps.
#include "formats/raster/image_loading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "raster_test_util.h"

namespace {

// Little-endian: 0x1234 is written as the bytes 0x34 and then 0x12, as BMP headers require.
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so the whole 32-bit value is little-endian.
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A bitmap file written by hand: `pixel(x, y)` gives the stored value of
// each pixel (an index, or the packed 16- or 32-bit value, or 0xRRGGBB).
struct BmpSpec {
    int width, height, bits;
    bool topDown = false;
    int rle = 0;                  // 8 or 4
    std::vector<uint32_t> masks;  // 16-bit bit fields
    // For uncompressed files y = 0 is the top row in either orientation; EncodeRle writes rows in
    // y order into a bottom-up file, so there y = 0 is the bottom row.
    std::function<uint32_t(int, int)> pixel;
};

// Encoded mode only: each run is a count byte followed by a value byte. The count is capped at 255
// because it must fit in one byte.
std::string EncodeRle(const BmpSpec& b) {
    std::string out;
    for (int y = 0; y < b.height; ++y) {
        int x = 0;
        while (x < b.width) {
            int n = 1;
            const uint32_t v = b.pixel(x, y);
            if (b.rle == 8) {
                while (x + n < b.width && n < 255 && b.pixel(x + n, y) == v) ++n;
                out += static_cast<char>(n);
                out += static_cast<char>(v);
            } else {
                // Runs of two alternating nibbles.
                const uint32_t w = x + 1 < b.width ? b.pixel(x + 1, y) : 0;
                while (x + n < b.width && n < 255 && b.pixel(x + n, y) == (n % 2 ? w : v)) ++n;
                out += static_cast<char>(n);
                out += static_cast<char>((v << 4) | w);
            }
            x += n;
        }
        // A 0,0 pair ends each line.
        out += std::string("\0\0", 2);
    }
    // A 0,1 pair ends the bitmap.
    out += std::string("\0\1", 2);
    return out;
}

// Lays out a 14-byte file header and a 40-byte info header, then any bit-field masks, then a
// palette for depths of 8 or less, then the pixel data.
std::string MakeBmp(const BmpSpec& b) {
    std::string data;
    if (b.rle) {
        data = EncodeRle(b);
    } else {
        // Each line is DibStride bytes and starts zero-filled, so padding after the last pixel
        // stays zero.
        const int stride = DibStride(b.bits, b.width);
        for (int row = 0; row < b.height; ++row) {
            // Bottom-up files store the last picture row first.
            const int y = b.topDown ? row : b.height - 1 - row;
            std::string line(static_cast<size_t>(stride), '\0');
            for (int x = 0; x < b.width; ++x) {
                const uint32_t v = b.pixel(x, y);
                if (b.bits < 8) {
                    // Sub-byte pixels are packed from the high bits down. For 4 bits, x = 3 gives
                    // bit 12, so byte 1 with shift 8 − 4 − 4 = 0, the low nibble; for 1 bit, x = 0
                    // shifts by 7.
                    const int bit = x * b.bits;
                    line[bit / 8] =
                        static_cast<char>(line[bit / 8] | (v << (8 - b.bits - bit % 8)));
                } else {
                    // Wider pixels go in little-endian, so 0xRRGGBB at 24 bits is stored as the
                    // bytes B, G, R.
                    for (int k = 0; k < b.bits / 8; ++k)
                        line[x * b.bits / 8 + k] = static_cast<char>(v >> (8 * k));
                }
            }
            data += line;
        }
    }
    // Depths of 1, 2, 4 or 8 get a full palette of 2^bits entries; 16, 24 and 32 bits get none.
    const int colours = b.bits <= 8 ? 1 << b.bits : 0;
    // For example, 8 bits gives 14 + 40 + 256 × 4 = 1078, and 16 bits with three masks gives 14 +
    // 40 + 12 = 66.
    const uint32_t headers = 14 + 40 + static_cast<uint32_t>(b.masks.size()) * 4 + colours * 4;
    std::string s = "BM";
    Put32(s, headers + static_cast<uint32_t>(data.size()));
    Put32(s, 0);
    Put32(s, headers);
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(b.width));
    // A negative height marks a top-down file.
    Put32(s, static_cast<uint32_t>(b.topDown ? -b.height : b.height));
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(b.bits));
    // Compression 1 is RLE8, 2 is RLE4, 3 is bit fields (used when masks are given), and 0 is
    // none.
    Put32(s, b.rle == 8 ? 1 : b.rle == 4 ? 2 : b.masks.empty() ? 0 : 3);
    Put32(s, static_cast<uint32_t>(data.size()));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, static_cast<uint32_t>(colours));
    Put32(s, 0);
    for (uint32_t m : b.masks) Put32(s, m);
    // Entries are stored as B, G, R, 0, so index i has red (i × 53 + 200) & 255.
    for (int i = 0; i < colours; ++i) {  // a palette of distinct colours
        s += static_cast<char>((i * 37 + 11) & 255);
        s += static_cast<char>((i * 91 + 3) & 255);
        s += static_cast<char>((i * 53 + 200) & 255);
        s += '\0';
    }
    return s + data;
}

class ImageLoadingTest : public DbfRootTest {
protected:
    // Converts the file to PNM and parses the result. `-expand rgb` turns palette indices into
    // colours, and any failure gives an empty Picture, which then fails the channels check.
    Picture Gdal(const std::string& rel, bool expand) {
        int status = -1;
        RunTool("gdal_translate -q -of PNM " + std::string(expand ? "-expand rgb " : "") + "'" +
                    Host(rel) + "' '" + Host(rel + ".pnm") + "' 2>&1",
                &status);
        return status == 0 ? ParsePnm(Get(rel + ".pnm")) : Picture{};
    }
};

TEST_F(ImageLoadingTest, BitmapFilesEqualGdal) {
    REQUIRE_TOOL("gdal_translate");
    // Runs of four equal values, which compress in both RLE modes.
    auto stripes = [](int x, int y) { return static_cast<uint32_t>((x / 4 + y) % 3); };
    struct Case {
        const char* name;
        BmpSpec spec;
        bool palette;
    } cases[] = {
        {"b1.bmp",
         {13, 5, 1, false, 0, {}, [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); }},
         true},
        {"b4.bmp",
         {11,
          6,
          4,
          false,
          0,
          {},
          [](int x, int y) { return static_cast<uint32_t>((x * 3 + y) % 16); }},
         true},
        {"b8.bmp",
         {9,
          7,
          8,
          false,
          0,
          {},
          [](int x, int y) { return static_cast<uint32_t>(x * 29 + y * 7) & 255; }},
         true},
        {"b555.bmp",
         {7,
          4,
          16,
          false,
          0,
          {0x7C00, 0x03E0, 0x001F},
          [](int x, int y) { return static_cast<uint32_t>((x * 4561 + y * 977) & 0x7FFF); }},
         false},
        {"b565.bmp",
         {7,
          4,
          16,
          false,
          0,
          {0xF800, 0x07E0, 0x001F},
          [](int x, int y) { return static_cast<uint32_t>((x * 4561 + y * 977) & 0xFFFF); }},
         false},
        {"b24.bmp",
         {5,
          3,
          24,
          false,
          0,
          {},
          [](int x, int y) { return static_cast<uint32_t>(x * 0x30507 + y * 0x112233); }},
         false},
        {"b32.bmp",
         {5,
          3,
          32,
          false,
          0,
          {},
          [](int x, int y) {
              return static_cast<uint32_t>(x * 0x30507 + y * 0x1A2B3C) & 0xFFFFFF;
          }},
         false},
        {"top.bmp",
         {6,
          4,
          24,
          true,
          0,
          {},
          [](int x, int y) { return static_cast<uint32_t>(x * 40 + y * 0x5000); }},
         false},
        {"rle8.bmp", {16, 4, 8, false, 8, {}, stripes}, true},
        {"rle4.bmp", {16, 4, 4, false, 4, {}, stripes}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, MakeBmp(c.spec));
        HBITMAP b = LoadImageFile(text::FromUtf8(std::string("\\") + c.name));
        ASSERT_NE(b, nullptr);
        const Picture theirs = Gdal(c.name, c.palette);
        ASSERT_EQ(theirs.channels, 3);
        // An empty string from FirstDifference means every pixel matches GDAL's decoding.
        EXPECT_EQ(FirstDifference(RgbOf(b), theirs), "");
        DeleteObject(b);
    }
}

TEST_F(ImageLoadingTest, TwoBitFilesByHand) {
    // GDAL does not read 2-bit files: the palette colours computed by hand.
    BmpSpec spec{
        6, 2, 2, false, 0, {}, [](int x, int y) { return static_cast<uint32_t>((x + y) % 4); }};
    Put("two.2bp", MakeBmp(spec));
    // The upper-case name and extension show that lookup and routing ignore case.
    HBITMAP b = LoadImageFile(u"\\TWO.2BP");
    ASSERT_NE(b, nullptr);
    const Picture p = RgbOf(b);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
            const int i = (x + y) % 4;
            // The expected values are in R, G, B order, read back from the palette bytes, which
            // are stored B, G, R.
            const uint8_t want[3] = {static_cast<uint8_t>((i * 53 + 200) & 255),
                                     static_cast<uint8_t>((i * 91 + 3) & 255),
                                     static_cast<uint8_t>((i * 37 + 11) & 255)};
            EXPECT_EQ(std::memcmp(p.At(x, y), want, 3), 0) << x << "," << y;
        }
    DeleteObject(b);
}

TEST_F(ImageLoadingTest, RoutingByExtension) {
    int status = -1;
    Put("src.ppm", MakePpm(8, 6));
    Put("data/readme.txt", "");
    RunTool("cjpeg -outfile '" + Host("data/roads.jpg") + "' '" + Host("src.ppm") + "' 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    const std::string jpeg = Get("data/roads.jpg");
    Put("data/b.jpeg", jpeg);
    Put("data/c.jpe", jpeg);
    Put("data/d.bmp", MakeBmp({3, 2, 24, false, 0, {}, [](int, int) { return 0x102030u; }}));
    Put("data/e.2bp",
        MakeBmp({3, 2, 2, false, 0, {}, [](int x, int) { return static_cast<uint32_t>(x); }}));
    // Only a PNG signature: a .png file gives no bitmap.
    Put("data/f.png", "\x89PNG\r\n\x1a\n");
    // The decoder is chosen by extension, but the content must also match it.
    Put("data/g.bmp", jpeg);  // a JPEG named .bmp is not a bitmap
    std::ifstream sid(std::string(ZN_TEST_DATA) + "/mrsid/n13250i.sid", std::ios::binary);
    Put("data/chart.sid", std::string(std::istreambuf_iterator<char>(sid), {}));
    Put("data/h.sid", jpeg);
    struct Case {
        const char16_t* path;
        int width;  // 0: no bitmap
    } cases[] = {
        {u"\\data\\roads.jpg", 8},
        {u"\\DATA\\ROADS.JPG", 8},
        {u"\\data\\B.JPEG", 8},
        {u"\\Data\\c.JPE", 8},
        {u"\\data\\d.bmp", 3},
        {u"\\DATA\\D.BMP", 3},
        {u"\\data\\E.2bp", 3},
        {u"\\data\\f.png", 0},
        {u"\\data\\g.bmp", 0},
        {u"\\data\\missing.jpg", 0},
        // MrSID: the coarsest level the reader offers (level 4 of 5, 39 x 80).
        {u"\\DATA\\Chart.SID", 39},
        {u"\\data\\h.sid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        HBITMAP b = LoadImageFile(c.path);
        BITMAP bm{};
        // GetObject runs only when loading succeeded; a width of 0 stands for no bitmap.
        if (b) GetObject(b, sizeof bm, &bm);
        EXPECT_EQ(b ? bm.bmWidth : 0, c.width);
        if (b) DeleteObject(b);
    }
    // The owner: a failed load leaves it empty.
    CImageBitmap image;
    EXPECT_TRUE(image.LoadFile(u"\\data\\roads.jpg"));
    EXPECT_NE(image.GetSafeHandle(), nullptr);
    // A failed load also releases the bitmap loaded earlier.
    EXPECT_FALSE(image.LoadFile(u"\\data\\f.png"));
    EXPECT_EQ(image.GetSafeHandle(), nullptr);
    EXPECT_TRUE(image.LoadDib(u"\\data\\d.bmp"));
    // LoadDib accepts bitmap files only.
    EXPECT_FALSE(image.LoadDib(u"\\data\\roads.jpg"));
}

TEST_F(ImageLoadingTest, IconsFromBitmapsAreOpaque) {
    EXPECT_EQ(CreateIconFromBitmap(nullptr), nullptr);
    Put("i.bmp", MakeBmp({32, 32, 24, false, 0, {}, [](int x, int y) {
                              return static_cast<uint32_t>(x * 0x0800 + y * 8);
                          }}));
    HBITMAP b = LoadImageFile(u"\\i.bmp");
    ASSERT_NE(b, nullptr);
    HICON icon = CreateIconFromBitmap(b);
    ASSERT_NE(icon, nullptr);
    // Drawn over white and over black, every pixel is the bitmap's own.
    const Picture want = RgbOf(b);
    // Any transparent pixel would let the background through and differ between the black and
    // white runs.
    for (uint8_t background : {0x00, 0xFF}) {
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 4, 0);
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader = BITMAPINFOHEADER{};
        bmi->bmiHeader.biWidth = 32;
        bmi->bmiHeader.biHeight = 32;
        bmi->bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HBITMAP canvas = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Stride times 32 lines covers the canvas's whole pixel area.
        std::memset(bits, background, static_cast<size_t>(DibStride(24, 32)) * 32);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(canvas));
        EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
        // The old object is put back before DeleteDC, so the canvas is no longer selected when it
        // is deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_EQ(FirstDifference(RgbOf(canvas), want), "") << int(background);
        DeleteObject(canvas);
    }
    DestroyIcon(icon);
    DeleteObject(b);  // the caller still owns the bitmap
}

}  // namespace
