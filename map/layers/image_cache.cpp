/*
 * Builds and fills the bitmap an image layer caches, reads palette files into its colour table,
 * converts between map coordinates and pixels of the whole image and of the cached window, and
 * copies the cached part into a view. Create makes a DIB section and clears it to a hatch, while
 * Adopt takes a bitmap decoded elsewhere that has no bits or stride here. HoldExtent and
 * PlaceByWorldFile set the geometry that MapToCachePixel reads. Draw needs that geometry and the
 * cache extent to pick its source rectangle, so both must be set before drawing.
 */
#include "map/layers/image_cache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "map/layers/layer.h"
#include "platform/fs/fs.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"

// Truncates toward zero, so 2.9 gives 2 and -0.7 gives 0. NaN and infinities give 0, and anything
// beyond a billion either way is held there before the cast, which keeps the conversion to int
// defined.
int TruncPixel(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

namespace {

// "index red green blue": four decimal integers, blanks before each, as a
// C scan of "%d %d %d %d" takes them (anything may follow).
bool ReadPaletteLine(const std::string& line, int values[4]) {
    const char* p = line.data();
    const char* end = p + line.size();
    // Blanks other than newlines are skipped; newlines never reach here because the caller splits
    // lines on them.
    for (int i = 0; i < 4; ++i) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')) ++p;
        // Steps over a leading plus, which a C scan accepts and from_chars does not.
        if (p < end && *p == '+') ++p;
        // from_chars stops at the first non-digit, so "12abc" reads 12 and the next value then
        // fails at 'a'; a number out of int range fails too.
        const auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc()) return false;
        p = next;
    }
    return true;
}

}  // namespace

// Each line stands alone: one that does not parse or holds a value outside 0..255 is skipped, and
// entries no line names keep what they held. A readable file with no valid line still returns
// true.
bool ReadPaletteFile(const WString& path, RGBQUAD palette[256]) {
    std::string bytes;
    if (!fs::ReadWholeFile(path, &bytes)) return false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        // Moves past the newline; for a last line without one this lands one past the end, which
        // stops the loop.
        pos = end + 1;
        // Drops a carriage return so CRLF files read the same as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines are at most 80 characters; longer ones are not palette lines.
        if (line.empty() || line.size() > 80 || line[0] == '#') continue;
        int values[4];
        if (!ReadPaletteLine(line, values)) continue;
        const int index = values[0], red = values[1], green = values[2], blue = values[3];
        // The index is checked too, since it indexes the 256-entry table: a line such as "300 0 0
        // 0" is skipped.
        auto byte = [](int v) { return v >= 0 && v <= 255; };
        if (!byte(index) || !byte(red) || !byte(green) || !byte(blue)) continue;
        palette[index].rgbRed = static_cast<BYTE>(red);
        palette[index].rgbGreen = static_cast<BYTE>(green);
        palette[index].rgbBlue = static_cast<BYTE>(blue);
        palette[index].rgbReserved = 0;
    }
    return true;
}

void ImageCache::Free() {
    m_bitmap.reset();
    m_bits = nullptr;
    m_stride = 0;
}

// Free runs first so the bits and stride of a created bitmap do not outlive it.
void ImageCache::Adopt(gdi::OwnedBitmap bitmap) {
    Free();
    m_bitmap = std::move(bitmap);
}

bool ImageCache::Create(int width, int height, int paletteCount, const RGBQUAD* palette,
                        const WString* paletteFile, int bitsPerPixel) {
    Free();
    if (width <= 0 || height <= 0) return false;
    // A count of 300 becomes 256 and -1 becomes 0. An explicit bitsPerPixel wins over the choice
    // of 8 bits with a palette and 24 without.
    const int count = std::clamp(paletteCount, 0, 256);
    const int bits = bitsPerPixel ? bitsPerPixel : count > 0 ? 8 : 24;
    // Room for the header and a full, zeroed 256-entry colour table, whatever the count.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi->bmiHeader.biWidth = width;
    bmi->bmiHeader.biHeight = height;
    bmi->bmiHeader.biPlanes = 1;
    bmi->bmiHeader.biBitCount = static_cast<WORD>(bits);
    bmi->bmiHeader.biCompression = BI_RGB;
    // Rows are padded to whole 32-bit words: a 24-bit image 10 pixels wide needs (240 + 31) / 32 =
    // 8 words, 32 bytes per row.
    bmi->bmiHeader.biSizeImage = static_cast<DWORD>(height * (((bits * width + 31) / 32) * 4));
    if (count > 0) {
        RGBQUAD* colours = bmi->bmiColors;
        if (palette) {
            std::memcpy(colours, palette, count * sizeof(RGBQUAD));
        } else {
            for (int i = 0; i < count; ++i) {
                // A single entry is black.
                BYTE v = count > 1 ? static_cast<BYTE>(i * 255 / (count - 1)) : 0;
                colours[i] = {v, v, v, 0};
            }
        }
        if (paletteFile) {
            // The file is read into a full 256-entry copy, so an index above the count never
            // writes past the colours in use. Only the first count entries are copied back, and
            // only when the file could be read.
            RGBQUAD full[256] = {};
            std::memcpy(full, colours, count * sizeof(RGBQUAD));
            if (ReadPaletteFile(*paletteFile, full))
                std::memcpy(colours, full, count * sizeof(RGBQUAD));
        }
        bmi->bmiHeader.biClrUsed = static_cast<DWORD>(count);
    }
    void* bitsPtr = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bitsPtr, nullptr, 0);
    if (!bitmap) return false;
    m_bitmap.reset(bitmap);
    m_bits = bitsPtr;
    // Same row formula as the image size above, so GetStride matches the DIB's row length.
    m_stride = ((bits * width + 31) / 32) * 4;
    // The new bitmap shows the hatch until pixels are written into it.
    Clear();
    return true;
}

void ImageCache::Clear() {
    if (!m_bitmap) return;
    BITMAP bm{};
    // The size comes from the bitmap itself, so this works for adopted bitmaps as well as created
    // ones.
    if (!GetObject(m_bitmap.get(), sizeof bm, &bm)) return;
    static const WORD kDiagonal[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    gdi::OwnedBitmap pattern(CreateBitmap(8, 8, 1, 1, kDiagonal));
    gdi::OwnedBrush brush(CreatePatternBrush(pattern.get()));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(m_bitmap.get()));
    // These two colours are the ones the monochrome pattern brush is painted in.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    RECT all = {0, 0, bm.bmWidth, bm.bmHeight};
    FillRect(dc, &all, brush.get());
    // The previous object goes back before the DC is deleted, so the bitmap is not left selected
    // in it.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
}

// Image pixels are fractional and grow downward: y is measured down from topY, so a point below
// the top gives a positive py.
void ImageCache::MapToImagePixel(double x, double y, double* px, double* py) const {
    *px = (x - m_whole.leftX) / m_whole.pixelWidth;
    *py = (m_whole.topY - y) / m_whole.pixelHeight;
}

void ImageCache::ImagePixelToMap(double px, double py, double* x, double* y) const {
    *x = px * m_whole.pixelWidth + m_whole.leftX;
    *y = m_whole.topY - py * m_whole.pixelHeight;
}

// Measured against the held window, not the whole image, and truncated by TruncPixel.
void ImageCache::MapToCachePixel(double x, double y, int* px, int* py) const {
    *px = TruncPixel((x - m_held.leftX) / m_held.pixelWidth);
    *py = TruncPixel((m_held.topY - y) / m_held.pixelHeight);
}

void ImageCache::PlaceByWorldFile(const WorldFile& world) {
    for (ImageGeometry* g : {&m_whole, &m_held}) {
        g->pixelWidth = world.pixelWidth;
        g->pixelHeight = world.pixelHeight;
        g->leftX = world.leftX;
        g->topY = world.topY;
    }
}

void ImageCache::SetImageSize(int32_t width, int32_t height) {
    m_whole.width = m_held.width = width;
    m_whole.height = m_held.height = height;
}

// The held geometry follows from the extent: 1000 map units over 500 pixels give a pixel width of
// 2, with the upper-left corner at (xmin, ymax). Width and height must be above zero.
void ImageCache::HoldExtent(const CDoubleRect& extent, int32_t width, int32_t height) {
    m_cacheExtent = extent;
    m_held.width = width;
    m_held.height = height;
    m_held.leftX = extent.xmin;
    m_held.topY = extent.ymax;
    m_held.pixelWidth = (extent.xmax - extent.xmin) / width;
    m_held.pixelHeight = (extent.ymax - extent.ymin) / height;
}

void ImageCache::SetCacheSize(int32_t width, int32_t height) {
    m_cacheWidth = width;
    m_cacheHeight = height;
}

void ImageCache::SetWindow(const RECT& window, double zoom) {
    m_window = window;
    m_zoom = zoom;
}

// Unlike MarkStale this also forgets the window, so both are -1 afterwards.
void ImageCache::DiscardWindow() {
    m_zoom = -1;
    m_window = {-1, -1, -1, -1};
}

bool ImageCache::Draw(HDC target, const CLayer& layer, bool clipToBitmap) const {
    if (!m_bitmap) return false;
    CDoubleRect part;
    // Only the part of the cache extent inside the layer's draw extent is drawn; with clipping it
    // is also cut to what the held pixels cover.
    if (!CDoubleRect::Intersect(&part, m_cacheExtent, layer.GetDrawExtent())) return false;
    if (clipToBitmap && !CDoubleRect::Intersect(&part, part, m_held.Extent())) return false;
    int sx0, sy0, sx1, sy1;
    // The part's upper-left and lower-right corners give the source rectangle in cache pixels, and
    // the same corners through the layer's transform give the destination.
    MapToCachePixel(part.xmin, part.ymax, &sx0, &sy0);
    MapToCachePixel(part.xmax, part.ymin, &sx1, &sy1);
    // Clamping keeps the source inside the bitmap; an empty or inverted rectangle after it means
    // there is nothing to draw.
    if (clipToBitmap) {
        sx0 = std::clamp(sx0, 0, m_held.width);
        sx1 = std::clamp(sx1, 0, m_held.width);
        sy0 = std::clamp(sy0, 0, m_held.height);
        sy1 = std::clamp(sy1, 0, m_held.height);
        if (sx1 <= sx0 || sy1 <= sy0) return false;
    }
    const POINT d0 = layer.MapToDevice(part.xmin, part.ymax);
    const POINT d1 = layer.MapToDevice(part.xmax, part.ymin);
    HDC mem = CreateCompatibleDC(target);
    if (!mem) return false;
    HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(m_bitmap.get()));
    // A failed select beeps and draws nothing.
    if (!old) {
        MessageBeep(MB_ICONHAND);
        DeleteDC(mem);
        return false;
    }
    // Source and destination sizes may differ, so the cached pixels are scaled to the view.
    StretchBlt(target, d0.x, d0.y, d1.x - d0.x, d1.y - d0.y, mem, sx0, sy0, sx1 - sx0, sy1 - sy0,
               SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return true;
}
