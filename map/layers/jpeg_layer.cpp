/*
 * Opens a JPEG image that has a world file as a map layer and decodes it into the layer's image
 * cache. OpenDataset reads the world file and opens the reader. It sizes the cache as a square
 * from the larger screen side. When the image is larger than that square both ways, it sets up the
 * square cache bitmap for decoding per view. Otherwise it decodes the whole image once and marks
 * the cache fully loaded. LoadViewImage later fills the cache window with a scaled decode of the
 * view's part.
 */
#include "map/layers/jpeg_layer.h"

#include <algorithm>

#include "core/user_abort.h"

CJpegLayer::CJpegLayer() {
    SetKind(LayerKind::Jpeg);
}

CJpegLayer::~CJpegLayer() {
    m_reader.Close();
}

bool CJpegLayer::OpenDataset(const WString& path) {
    if (!ReadWorldFile(path)) return false;
    if (!m_reader.Open(path)) {
        CloseDataset();
        return false;
    }
    // A palette display with fewer than 8 bits of colour gets grey output.
    const bool grey =
        (GetDeviceCaps(nullptr, RASTERCAPS) & RC_PALETTE) && GetDeviceCaps(nullptr, COLORRES) < 8;
    if (grey) m_reader.SetGrayscale();
    Cache().SetImageSize(m_reader.GetWidth(), m_reader.GetHeight());
    // The tile factor is the larger screen side in 256-pixel units, rounded up and at least 2: a
    // 1920-pixel side gives (1920+255)/256 = 8, so a 2048-pixel square.
    Cache().SetTileFactor(std::max(2, (LargerScreenSide() + 255) / 256));
    const int32_t side = Cache().GetTileFactor() * 256;
    Cache().SetCacheSize(side, side);
    if (side < m_reader.GetWidth() && side < m_reader.GetHeight()) {
        bool ok;
        if (grey || m_reader.GetComponents() == 1) {
            RGBQUAD palette[256] = {};
            int count = m_reader.GetPalette(palette);
            // When the reader gives no palette, a 256-entry bitmap is asked for without colours.
            ok = Cache().Create(side, side, count > 0 ? count : 256, count > 0 ? palette : nullptr,
                                nullptr);
        } else {
            ok = Cache().Create(side, side, 0, nullptr, nullptr);
        }
        if (!ok) {
            CloseDataset();
            return false;
        }
    } else {
        ++m_wholeDecodes;
        gdi::OwnedBitmap whole(m_reader.ReadBitmap());
        if (!whole) {
            CloseDataset();
            return false;
        }
        Cache().Adopt(std::move(whole));
        Cache().MarkFullyLoaded();
    }
    ComputeExtent();
    return true;
}

void CJpegLayer::CloseDataset() {
    m_reader.Close();
}

bool CJpegLayer::LoadViewImage(bool firstChance) {
    // The first chance always returns at once; the decode happens only on the later call, and
    // every path returns false.
    if (firstChance) return false;
    Cache().Clear();
    const RECT& w = Cache().GetWindow();
    m_decodedWindows.push_back(w);
    if (!m_reader.DrawScaled(Cache().GetBitmap(), w.left, w.top, w.right - w.left + 1,
                             w.bottom - w.top + 1, &IsAbortRequested)) {
        // The next view change decodes again.
        Cache().MarkStale();
    }
    // The cache extent is cut to the layer's own extent; when the two do not meet it stays as it
    // was.
    CDoubleRect cut;
    if (CDoubleRect::Intersect(&cut, Cache().GetCacheExtent(), StoredExtent()))
        Cache().SetCacheExtent(cut);
    return false;
}
