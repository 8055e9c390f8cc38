/*
 * Decodes an uncompressed bitmap resource from the embedded resource image into opaque 32-bit
 * pixels. The resource module is parsed once and reused. Each call finds the RT_BITMAP entry by
 * id, reads its DIB header, then walks the rows in display order and turns 4-, 8-, 24- or 32-bit
 * pixels into 0xAARRGGBB. Any failure gives an empty image.
 */
#include "desktop/tools/bitmaps.h"

#include <cstring>
#include <span>

#include "platform/res/formats.h"
#include "platform/res/resource.h"

namespace zntools8 {
std::span<const uint8_t> Resources();  // the embedded .res image

namespace {

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened to uint32_t first, because a uint8_t promoted to int and shifted
    // left by 24 could reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

host::HostImage LoadBitmapImage(int id) {
    // Built on the first call and shared by later calls; a null module makes each call return an
    // empty image.
    static const std::shared_ptr<res::ResourceModule> module = [] {
        const auto bytes = Resources();
        return res::ResourceModule::FromLastingBytes(bytes.data(), bytes.size());
    }();
    host::HostImage img;
    if (!module) return img;
    const res::Resource* r = module->Find(res::RT_BITMAP, static_cast<WORD>(id));
    if (!r) return img;
    auto info = res::ParseDib(r->data);
    if (!info || info->compression != 0 || info->width <= 0 || info->height == 0) return img;
    const int w = info->width;
    const int h = info->height < 0 ? -info->height : info->height;
    const uint8_t* data = r->data.data();
    const uint8_t* palette = data + info->colorTableOffset;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        // A positive height stores rows bottom-up, so output row 0 reads the last stored row; a
        // negative height is already top-down.
        const int srcRow = info->height < 0 ? y : h - 1 - y;
        const uint8_t* row = data + info->bitsOffset + static_cast<size_t>(srcRow) * info->stride;
        for (int x = 0; x < w; ++x) {
            uint32_t bgr = 0;
            switch (info->bitCount) {
                case 4: {
                    // Two pixels a byte, high nibble first: byte 0xAB gives index 0xA at even x
                    // and 0xB at odd x.
                    const int index = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
                    // An index past the palette discards the whole image, not just this pixel.
                    if (static_cast<DWORD>(index) >= info->colorsUsed) return {};
                    bgr = Le32(palette + 4 * index);
                    break;
                }
                case 8: {
                    const int index = row[x];
                    if (static_cast<DWORD>(index) >= info->colorsUsed) return {};
                    bgr = Le32(palette + 4 * index);
                    break;
                }
                case 24:
                    // File bytes 10, 20, 30 give 0x1E140A, blue in the low byte, which already
                    // matches the image's byte order.
                    bgr = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
                    break;
                case 32:
                    bgr = Le32(row + 4 * x);
                    break;
                default:
                    return {};
            }
            // BGR in the file; 0xAARRGGBB in the image.
            img.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | (bgr & 0x00FFFFFFu);
        }
    }
    return img;
}

}  // namespace zntools8
