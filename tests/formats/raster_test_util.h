// Shared by the raster tests: generated pictures, the oracle tools' outputs
// (djpeg, gdal_translate) parsed into plain pixel arrays, and DIB sections
// read back pixel by pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbf_test_util.h"
#include "platform/gdi/gdi.h"

// Top-down RGB (3 bytes a pixel) or grey (1 byte).
struct Picture {
    // Pixels are stored top-down with no row padding, so `pixels` holds width * height * channels
    // bytes. A Picture left at its defaults, with width 0, is what every reader here returns on
    // failure.
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // RGB triples, for indexed pictures
    // No bounds check: x and y must lie inside the picture. With width 4 and 3 channels, At(1, 2)
    // starts at byte (2 * 4 + 1) * 3 = 27.
    const uint8_t* At(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * channels];
    }
};

// A deterministic test picture with gradients, edges and noise.
inline std::string MakePpm(int w, int h, unsigned seed = 1) {
    // A binary PPM: the text header, then w * h RGB triples.
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // r is a linear congruential state advanced once per pixel, so the same w, h and seed always
    // give the same bytes.
    uint32_t r = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            r = r * 1103515245u + 12345u;
            // The noise is bits 16 to 20 of the state, 0 to 31.
            const uint8_t noise = static_cast<uint8_t>((r >> 16) & 31);
            // Red is a horizontal gradient XORed with the noise. The w > 1 guard avoids a division
            // by zero for one-pixel-wide pictures; for w 256, x 255 gives 255 ^ noise.
            s += static_cast<char>((x * 255 / (w > 1 ? w - 1 : 1)) ^ noise);
            // Green is a vertical gradient plus the noise, wrapped at 256.
            s += static_cast<char>(((y * 255 / (h > 1 ? h - 1 : 1)) + noise) & 255);
            // Blue is an 8 by 8 checkerboard, 189..220 on odd cells and 30..61 on even ones, which
            // gives hard edges.
            s += static_cast<char>(((x / 8 + y / 8) % 2) ? 220 - noise : 30 + noise);
        }
    return s;
}

// P5/P6 with maxval 255.
inline Picture ParsePnm(const std::string& s) {
    Picture p;
    // Anything but a P5 or P6 signature gives an empty Picture.
    if (s.size() < 3 || s[0] != 'P' || (s[1] != '5' && s[1] != '6')) return p;
    p.channels = s[1] == '6' ? 3 : 1;
    size_t i = 2;
    int values[3];
    // Reads width, height and maxval in that order, skipping whitespace and '#' comments up to the
    // end of their line. Maxval is only consumed so the cursor passes it.
    for (int& v : values) {
        while (i < s.size() && (isspace(static_cast<unsigned char>(s[i])) || s[i] == '#')) {
            if (s[i] == '#')
                while (i < s.size() && s[i] != '\n') ++i;
            else
                ++i;
        }
        v = 0;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i])))
            v = v * 10 + (s[i++] - '0');
    }
    // Steps over the single whitespace byte that ends a PNM header.
    ++i;
    p.width = values[0];
    p.height = values[1];
    const size_t n = static_cast<size_t>(p.width) * p.height * p.channels;
    // Short pixel data gives an empty Picture rather than a partial one.
    if (s.size() < i + n) return Picture{};
    p.pixels.assign(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + n));
    return p;
}

// Reads a little-endian 32-bit value; the caller must make sure at + 3 is inside s. The top byte
// is widened to uint32_t before the shift by 24.
inline uint32_t Le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
           (static_cast<uint8_t>(s[at + 2]) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// An uncompressed 8- or 24-bit BMP as djpeg writes it: indices with the
// palette, or RGB.
inline Picture ParseBmp(const std::string& s) {
    Picture p;
    // 54 bytes are the 14-byte file header plus a 40-byte info header. The pixel offset is at 10,
    // the width at 18, the signed height at 22 and the bit count at 28.
    if (s.size() < 54 || s[0] != 'B' || s[1] != 'M') return p;
    const uint32_t offset = Le32(s, 10);
    p.width = static_cast<int>(Le32(s, 18));
    const auto h = static_cast<int32_t>(Le32(s, 22));
    p.height = h < 0 ? -h : h;
    const int bits = static_cast<uint8_t>(s[28]);
    p.channels = bits == 8 ? 1 : 3;
    if (bits == 8) {
        // The colours-used field at 46; 0 means the full 256 entries.
        uint32_t used = Le32(s, 46);
        if (used == 0) used = 256;
        for (uint32_t k = 0; k < used; ++k) {
            // The palette follows the info header, whose size is stored at 14. Entries are 4 bytes
            // in BGR order and are stored here as RGB.
            const size_t at = 14 + Le32(s, 14) + 4 * k;
            p.palette.push_back(static_cast<uint8_t>(s[at + 2]));
            p.palette.push_back(static_cast<uint8_t>(s[at + 1]));
            p.palette.push_back(static_cast<uint8_t>(s[at]));
        }
    }
    // Rows are padded to 4 bytes. An 8-bit row of width 5 takes (40 + 31) / 32 * 4 = 8 bytes; a
    // 24-bit row of width 5 takes 16.
    const size_t stride = static_cast<size_t>(((bits * p.width + 31) / 32) * 4);
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
    for (int y = 0; y < p.height; ++y) {
        // A positive height means rows are stored bottom-up, so output row y comes from stored row
        // height - 1 - y.
        const size_t row = offset + stride * static_cast<size_t>(h > 0 ? p.height - 1 - y : y);
        for (int x = 0; x < p.width; ++x) {
            uint8_t* d = &p.pixels[(static_cast<size_t>(y) * p.width + x) * p.channels];
            if (bits == 8) {
                d[0] = static_cast<uint8_t>(s[row + x]);
            } else {
                // Stored order is blue, green, red, swapped here to RGB.
                d[0] = static_cast<uint8_t>(s[row + 3 * x + 2]);
                d[1] = static_cast<uint8_t>(s[row + 3 * x + 1]);
                d[2] = static_cast<uint8_t>(s[row + 3 * x]);
            }
        }
    }
    return p;
}

// A DIB section (8-bit indices with palette, or 24-bit) as a top-down picture.
inline Picture FromDib(HBITMAP bitmap) {
    Picture p;
    DIBSECTION ds{};
    // A null handle, a bitmap whose GetObject does not fill a whole DIBSECTION, or one without
    // bits gives an empty Picture.
    if (!bitmap || GetObject(bitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds) ||
        !ds.dsBm.bmBits)
        return p;
    const int bits = ds.dsBmih.biBitCount;
    if (bits != 8 && bits != 24) return p;
    p.width = ds.dsBmih.biWidth;
    const int h = ds.dsBmih.biHeight;
    p.height = h < 0 ? -h : h;
    p.channels = bits == 8 ? 1 : 3;
    const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    // DibStride gives the byte distance between stored rows, used as in ParseBmp.
    const size_t stride = static_cast<size_t>(DibStride(bits, p.width));
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = base + stride * static_cast<size_t>(h > 0 ? p.height - 1 - y : y);
        for (int x = 0; x < p.width; ++x) {
            uint8_t* d = &p.pixels[(static_cast<size_t>(y) * p.width + x) * p.channels];
            if (bits == 8) {
                d[0] = row[x];
            } else {
                d[0] = row[3 * x + 2];
                d[1] = row[3 * x + 1];
                d[2] = row[3 * x];
            }
        }
    }
    // The colour table is read through a memory DC with the bitmap selected. The previous object
    // is put back before the DC is deleted.
    if (bits == 8) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
        RGBQUAD colours[256];
        // n may be under 256, so the palette can be shorter than the largest index; Expanded shows
        // such indices as black.
        const UINT n = GetDIBColorTable(dc, 0, 256, colours);
        for (UINT k = 0; k < n; ++k) {
            p.palette.push_back(colours[k].rgbRed);
            p.palette.push_back(colours[k].rgbGreen);
            p.palette.push_back(colours[k].rgbBlue);
        }
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    return p;
}

// Any bitmap read back as RGB through a memory DC.
inline Picture RgbOf(HBITMAP bitmap) {
    Picture p;
    BITMAP bm{};
    // Works for any GDI bitmap, not only DIB sections, by asking GetPixel for each pixel.
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return p;
    p.width = bm.bmWidth;
    p.height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    p.channels = 3;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // A COLORREF holds red in its low byte, then green, then blue.
            const COLORREF c = GetPixel(dc, x, y);
            p.pixels.push_back(static_cast<uint8_t>(c & 0xFF));
            p.pixels.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
            p.pixels.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    return p;
}

// Indexed pictures compared as the colours they show.
inline Picture Expanded(const Picture& p) {
    // RGB pictures, and grey ones without a palette, are returned unchanged.
    if (p.channels != 1 || p.palette.empty()) return p;
    Picture e = p;
    e.channels = 3;
    e.palette.clear();
    e.pixels.clear();
    for (uint8_t i : p.pixels)
        for (int k = 0; k < 3; ++k)
            e.pixels.push_back(3u * i + k < p.palette.size() ? p.palette[3u * i + k] : 0);
    return e;
}

// The first differing pixel, for a readable failure.
inline std::string FirstDifference(const Picture& a, const Picture& b) {
    // Sizes are compared first, so At is never called outside b.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return "sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + "x" +
               std::to_string(a.channels) + " vs " + std::to_string(b.width) + "x" +
               std::to_string(b.height) + "x" + std::to_string(b.channels);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.At(x, y), b.At(x, y), static_cast<size_t>(a.channels)) != 0)
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
    // An empty string means equal, so tests can compare the result with "".
    return "";
}
