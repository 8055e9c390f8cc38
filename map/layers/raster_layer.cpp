/*
 * Places an image on the map through its world file and keeps the cache bitmap in step with the
 * view. ReadWorldFile and ComputeExtent georeference the cache and give the layer its extent. On a
 * view change the visible part of the layer goes first to the subclass's LoadViewImage(true). When
 * that declines, the base works out a pixel window at least the cache's size, clamps it inside the
 * image, records the map extent it covers and asks LoadViewImage(false) to fill it.
 */
#include "map/layers/raster_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/side_files.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"

int LargerScreenSide() {
    return std::max(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

CRasterLayer::CRasterLayer() {
    SetCategory(LayerCategory::Image);
    SetDisplayClass(DisplayClass::Image);
    m_cache.SetTileFactor(2);
}

CRasterLayer::~CRasterLayer() = default;

bool CRasterLayer::ReadWorldFile(const WString& imagePath) {
    std::string bytes;
    if (!fs::ReadWholeFile(GetWorldFilePath(imagePath), &bytes)) return false;
    WorldFile w;
    if (!ParseWorldFile(bytes, w)) return false;
    m_cache.PlaceByWorldFile(w);
    return true;
}

void CRasterLayer::ComputeExtent() {
    const CDoubleRect extent = m_cache.GetHeld().Extent();
    SetExtent(extent);
    m_cache.SetCacheExtent(extent);
}

void CRasterLayer::OnViewChanged() {
    if (!IsVisible() || m_cache.IsFullyLoaded()) return;
    // At zoom 1, with the whole draw extent already inside the cached extent, the held pixels
    // serve unchanged.
    if (m_cache.GetZoom() == 1 && GetDrawExtent().IsInside(m_cache.GetCacheExtent())) return;
    CDoubleRect visible = m_cache.GetVisibleExtent();
    const bool inView = CDoubleRect::Intersect(&visible, GetDrawExtent(), StoredExtent());
    m_cache.SetVisibleExtent(visible);
    if (!inView) return;
    if (LoadViewImage(true)) return;

    double fx0, fy0, fx1, fy1;
    m_cache.MapToImagePixel(visible.xmin, visible.ymax, &fx0, &fy0);
    m_cache.MapToImagePixel(visible.xmax, visible.ymin, &fx1, &fy1);
    int left = TruncPixel(fx0), top = TruncPixel(fy0);
    // An edge on a pixel boundary ends with the pixel before it: the pixel
    // beyond would widen the window past the image.
    int right = std::max(left, TruncPixel(std::ceil(fx1)) - 1);
    int bottom = std::max(top, TruncPixel(std::ceil(fy1)) - 1);
    const int m = std::max(right - left + 1, bottom - top + 1);
    int ww, wh;
    const int32_t cacheWidth = m_cache.GetCacheWidth(), cacheHeight = m_cache.GetCacheHeight();
    // A window smaller than the cache in either direction takes the cache's size, so a 40 by 30
    // pixel view with a 512 by 512 cache reads a 512 by 512 window; a larger one becomes a square
    // of its longer side.
    if (m < cacheWidth || m < cacheHeight) {
        ww = cacheWidth;
        wh = cacheHeight;
    } else {
        ww = wh = m;
    }
    right = left + ww - 1;
    bottom = top + wh - 1;
    // A window past the image's last column or row moves back inside it.
    const ImageGeometry& whole = m_cache.GetWhole();
    if (right > whole.width - 1) {
        right = whole.width - 1;
        // Example: width 1000, ww 256, left 900 gives right 999 and left 744; an image narrower
        // than the window starts at 0 and the window overhangs it.
        left = whole.width - ww;
        if (left < 0) {
            left = 0;
            right = ww - 1;
        }
    }
    if (bottom > whole.height - 1) {
        bottom = whole.height - 1;
        top = whole.height - wh;
        if (top < 0) {
            top = 0;
            bottom = wh - 1;
        }
    }
    RECT window = {left, top, right, bottom};
    // The same window as last time is not decoded again unless the zoom is negative.
    if (m_cache.GetZoom() >= 0 && EqualRect(&window, &m_cache.GetWindow())) return;

    // The cache covers the window's pixels up to their outer edges.
    CDoubleRect covered = m_cache.GetCacheExtent();
    m_cache.ImagePixelToMap(left, top, &covered.xmin, &covered.ymax);
    m_cache.ImagePixelToMap(right + 1, bottom + 1, &covered.xmax, &covered.ymin);
    m_cache.SetWindow(window, ww == cacheWidth ? 1 : 999);
    m_cache.HoldExtent(covered, cacheWidth, cacheHeight);
    LoadViewImage(false);
}

bool CRasterLayer::Draw(HDC target, HDC second, double mapScale) {
    (void)second;
    (void)mapScale;
    return m_cache.Draw(target, *this, false);
}
