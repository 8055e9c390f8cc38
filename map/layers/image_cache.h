// The image of an image layer as the view needs it: one bitmap holding a
// window of the image (or all of it), where that window lies in the image
// and on the map, and the one routine that copies the cached pixels into
// the view. Raster layers and internet layers each own one.
#pragma once

#include <cstdint>

#include "core/double_rect.h"
#include "core/side_files.h"
#include "core/text_helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/owned.h"
#include "platform/types.h"

class CLayer;

// Where a bitmap's pixels lie on the map: their count, their size on the map
// and the outer corner of the upper-left one.
struct ImageGeometry {
    int32_t width = 0;
    int32_t height = 0;
    double pixelWidth = 0;
    double pixelHeight = 0;
    double leftX = 0;
    double topY = 0;

    // The map extent the pixels cover up to their outer edges.
    CDoubleRect Extent() const {
        return CDoubleRect(leftX, topY - height * pixelHeight, leftX + width * pixelWidth, topY);
    }
};

class ImageCache {
public:
    ImageCache() = default;
    ~ImageCache() { Free(); }
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // ---- the bitmap ----
    HBITMAP GetBitmap() const { return m_bitmap.get(); }
    // The pixels of a bitmap made by Create (null for an adopted one).
    void* GetBits() const { return m_bits; }
    int32_t GetStride() const { return m_stride; }
    // A bottom-up DIB section: 8 bits with `paletteCount` entries (the
    // given palette, else a grey ramp, overlaid by the palette file) when
    // the count is above 0, else 24 bits. It is cleared to the hatch.
    bool Create(int width, int height, int paletteCount, const RGBQUAD* palette,
                const WString* paletteFile, int bitsPerPixel = 0);
    // Takes a bitmap decoded elsewhere (a whole image).
    void Adopt(gdi::OwnedBitmap bitmap);
    // Fills the bitmap with the diagonal hatch of uncovered parts.
    void Clear();
    void Free();

    // Copies the cached pixels that fall in the layer's draw extent into the
    // target, stretched by the layer's draw transform. With `clipToBitmap`
    // only what the bitmap covers is drawn (the cache extent may run past
    // it). False when nothing is drawn.
    bool Draw(HDC target, const CLayer& layer, bool clipToBitmap) const;

    // ---- where the image lies ----
    // The whole image as its world file places it, and the bitmap's pixels.
    const ImageGeometry& GetWhole() const { return m_whole; }
    const ImageGeometry& GetHeld() const { return m_held; }
    void SetWhole(const ImageGeometry& whole) { m_whole = whole; }
    void SetHeld(const ImageGeometry& held) { m_held = held; }
    // The world file's placement, of the whole image and of the bitmap.
    void PlaceByWorldFile(const WorldFile& world);
    // The whole image's size in pixels, which the bitmap holds all of.
    void SetImageSize(int32_t width, int32_t height);
    // The bitmap holds `width` x `height` pixels covering `extent`, which
    // the cache covers.
    void HoldExtent(const CDoubleRect& extent, int32_t width, int32_t height);
    void MapToImagePixel(double x, double y, double* px, double* py) const;
    void ImagePixelToMap(double px, double py, double* x, double* y) const;
    void MapToCachePixel(double x, double y, int* px, int* py) const;

    // ---- the cache window ----
    // The size of the cache bitmap and the tile factor it was chosen by.
    int32_t GetCacheWidth() const { return m_cacheWidth; }
    int32_t GetCacheHeight() const { return m_cacheHeight; }
    void SetCacheSize(int32_t width, int32_t height);
    int32_t GetTileFactor() const { return m_tileFactor; }
    void SetTileFactor(int32_t factor) { m_tileFactor = factor; }
    // The image pixels the cache holds (inclusive; all -1 for none) and its
    // zoom (negative: decode again on the next view change).
    const RECT& GetWindow() const { return m_window; }
    double GetZoom() const { return m_zoom; }
    void SetWindow(const RECT& window, double zoom);
    // The zoom of what a layer decoded without a window of the base.
    void SetZoom(double zoom) { m_zoom = zoom; }
    // The next view change decodes again: the window stays.
    void MarkStale() { m_zoom = -1; }
    // The next view change decodes its window again, whatever it is.
    void DiscardWindow();
    // The whole image is in the bitmap: view changes decode nothing.
    bool IsFullyLoaded() const { return m_fullyLoaded; }
    void MarkFullyLoaded() { m_fullyLoaded = true; }
    // The map extent the cache covers, and the visible part of the image.
    const CDoubleRect& GetCacheExtent() const { return m_cacheExtent; }
    void SetCacheExtent(const CDoubleRect& extent) { m_cacheExtent = extent; }
    const CDoubleRect& GetVisibleExtent() const { return m_visibleExtent; }
    void SetVisibleExtent(const CDoubleRect& extent) { m_visibleExtent = extent; }

private:
    gdi::OwnedBitmap m_bitmap;
    void* m_bits = nullptr;
    int32_t m_stride = 0;
    ImageGeometry m_held;
    ImageGeometry m_whole;
    RECT m_window = {-1, -1, -1, -1};
    int32_t m_cacheWidth = 0;
    int32_t m_cacheHeight = 0;
    double m_zoom = 0;
    int32_t m_tileFactor = 0;
    bool m_fullyLoaded = false;
    CDoubleRect m_cacheExtent;
    CDoubleRect m_visibleExtent;
};

// Overlays a palette file ("index red green blue" lines, "#" comments) on
// a colour table of 256 entries. False when the file cannot be read.
bool ReadPaletteFile(const WString& path, RGBQUAD palette[256]);

// A pixel coordinate from a map computation: truncated, non-finite values 0,
// kept within a billion either way.
int TruncPixel(double v);
