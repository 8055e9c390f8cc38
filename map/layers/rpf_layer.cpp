/*
 * Shows one RPF frame as an image layer by decoding its subframes straight into the cache bitmap.
 * The constructor picks a tile factor from the screen size and a colour mode from the display
 * depth. OpenDataset sizes the cache as a square of tile factor × 256 pixels, builds its palette
 * from the frame's colour table and georeferences the layer and cache from the frame's corners. On
 * a view change LoadViewImage always takes the first chance, chooses a square block of subframes
 * around the visible area, and ReadSubframes samples them down into the cache.
 */
#include "map/layers/rpf_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/path.h"
#include "core/user_abort.h"
#include "crs/coord_sys.h"
#include "crs/wkt.h"
#include "map/layers/map_doc.h"

CRpfLayer::CRpfLayer() {
    SetKind(LayerKind::Rpf);
    // Screens under 513 pixels on their longer side get a 512-pixel cache, larger ones 1536 (tile
    // factor × 256 in OpenDataset).
    Cache().SetTileFactor(LargerScreenSide() < 513 ? 2 : 6);
    const int bits = GetDeviceCaps(nullptr, BITSPIXEL);
    // Mode 2 (4 bits or fewer) uses 16 colours packed two pixels per byte, mode 1 (5 to 7 bits) 32
    // colours, mode 0 216 colours, at 8 bits per pixel for the last two.
    m_colourMode = bits <= 4 ? 2 : bits < 8 ? 1 : 0;
}

CRpfLayer::~CRpfLayer() {
    CloseDataset();
}

CCoordSys* CRpfLayer::GetCoordSys() {
    if (CCoordSys* own = CLayer::GetCoordSys()) return own;
    // Frames are in WGS 1984 degrees unless a .prj says otherwise.
    CWktCoordSys wkt;
    // Without a layer system each call builds a new projection from the map's default WKT and
    // hands it over through release().
    if (!wkt.ParseWkt(CMapDoc::kDefaultWkt)) return nullptr;
    return wkt.CreateProjection().release();
}

void CRpfLayer::GetInfoText(WString& text) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "CacheLevel=%d\r\nCache Size=%d x %d\r\n",
                  Cache().GetTileFactor(), Cache().GetCacheWidth(), Cache().GetCacheHeight());
    text = WidenText(buf);
}

bool CRpfLayer::OpenDataset(const WString& path) {
    if (!m_frame.Open(path)) return false;
    const int32_t side = Cache().GetTileFactor() * 256;
    const int32_t frameSide = CRpfFrame::kSubframes * CRpfFrame::kSubframeSize;
    Cache().SetCacheSize(side, side);
    ImageGeometry held = Cache().GetHeld();
    held.width = held.height = side;
    Cache().SetHeld(held);
    ImageGeometry whole = Cache().GetWhole();
    whole.width = whole.height = frameSide;
    Cache().SetWhole(whole);
    // A frame whose colours or codebook cannot be read would draw wrong
    // pixels: it does not open.
    if (!m_frame.ReadColorTables(m_colourMode) || !m_frame.ReadCompression()) {
        CloseDataset();
        return false;
    }
    m_paletteCount = m_colourMode == 1 ? 32 : m_colourMode == 2 ? 16 : 216;
    RGBQUAD palette[256] = {};
    const CRpfFrame::Colour* colours = m_frame.GetPalette();
    // Only as many entries as both the mode and the frame provide are copied; the rest of the 256
    // stay zero, in RGBQUAD's blue, green, red order.
    const int have = std::min(m_paletteCount, m_frame.GetPaletteCount());
    for (int i = 0; i < have; ++i)
        palette[i] = {colours[i].blue, colours[i].green, colours[i].red, 0};
    if (!Cache().Create(side, side, m_paletteCount, palette, nullptr,
                        m_paletteCount <= 16 ? 4 : 8)) {
        CloseDataset();
        return false;
    }
    const double* c = m_frame.GetCoverage();
    double north, west, south, east;
    m_frame.PixelToGround(0, 0, &north, &west);
    // The frame's outer pixel corners give the layer extent and a placement whose pixel size is
    // that extent divided by the frame's side.
    m_frame.PixelToGround(frameSide, frameSide, &south, &east);
    (void)c;
    SetExtent(CDoubleRect(west, south, east, north));
    Cache().SetCacheExtent(StoredExtent());
    WorldFile placement;
    placement.pixelWidth = (east - west) / frameSide;
    placement.pixelHeight = (north - south) / frameSide;
    placement.leftX = west;
    placement.topY = north;
    Cache().PlaceByWorldFile(placement);
    // One zeroed buffer is reused by every ReadSubframes call; it is empty once the dataset is
    // closed, and reads then fail.
    m_subframe.assign(CRpfFrame::kSubframeBytes, 0);
    CPath file(path);
    WString title = file.GetFileName();
    SetName(title + u" - " + WidenText(m_frame.GetSeries().shortName) + u" (CADRG/CIB)");
    SetComments(WidenText(m_frame.GetSeries().description));
    return true;
}

void CRpfLayer::CloseDataset() {
    m_subframe.clear();
    m_subframe.shrink_to_fit();
    m_frame.Close();
    m_loadedColumn = m_loadedRow = m_loadedSide = -1;
}

bool CRpfLayer::LoadViewImage(bool firstChance) {
    // Returning true on the first chance, even after a failed read, keeps the base from computing
    // a window of its own.
    if (!firstChance) return false;
    int c0, r0, c1, r1;
    const CDoubleRect& visible = Cache().GetVisibleExtent();
    const ImageGeometry& whole = Cache().GetWhole();
    m_frame.GroundToSubframe(visible.ymax, visible.xmin, &c0, &r0);
    // A lower-right corner on a subframe boundary belongs to the subframe
    // before it: half a frame pixel inside decides.
    m_frame.GroundToSubframe(visible.ymin + whole.pixelHeight / 2,
                             visible.xmax - whole.pixelWidth / 2, &c1, &r1);
    // Example: with tile factor 6 a view inside one subframe gives side max(0, 0, 5) = 5, so 6
    // subframes are read; with tile factor 2 a view crossing two columns gives side 1 and a 2 by 2
    // block. An even side is raised by one, so side + 1 subframes are always an even count.
    int side = std::max({c1 - c0, r1 - r0, Cache().GetTileFactor() - 1});
    if (side % 2 == 0) ++side;
    while (c0 > 0 && c0 + side > 5) --c0;
    while (r0 > 0 && r0 + side > 5) --r0;
    // The same block as last read leaves the cache as it is.
    if (c0 == m_loadedColumn && r0 == m_loadedRow && side == m_loadedSide) return true;
    if (ReadSubframes(c0, r0, side + 1)) {
        m_loadedColumn = c0;
        m_loadedRow = r0;
        m_loadedSide = side;
    } else {
        // A half-filled cache is read again on the next view change.
        m_loadedColumn = m_loadedRow = m_loadedSide = -1;
        Cache().MarkStale();
    }
    return true;
}

bool CRpfLayer::ReadSubframes(int firstColumn, int firstRow, int count) {
    if (!Cache().GetBits() || m_subframe.empty()) return false;
    const int size = CRpfFrame::kSubframeSize;
    const int32_t cacheWidth = Cache().GetCacheWidth(), cacheHeight = Cache().GetCacheHeight();
    // Zoom is source pixels per cache pixel; the integer step samples every step-th pixel of each
    // subframe into a cell of cacheWidth / count pixels.
    Cache().SetZoom(static_cast<double>(count * size) / cacheWidth);
    const int step = std::max(1, (count * size) / cacheWidth);
    const int cellW = cacheWidth / count;
    const int cellH = cacheHeight / count;
    // The cache's georeference is that of the window's subframes.
    double north, west, south, east;
    m_frame.PixelToGround(firstColumn * size, firstRow * size, &north, &west);
    m_frame.PixelToGround((firstColumn + count) * size, (firstRow + count) * size, &south, &east);
    Cache().HoldExtent(CDoubleRect(west, south, east, north), cacheWidth, cacheHeight);
    auto* bits = static_cast<uint8_t*>(Cache().GetBits());
    // Cleared first so subframes that are skipped or fail to read stay at palette index 0.
    std::memset(bits, 0, static_cast<size_t>(Cache().GetStride()) * cacheHeight);
    const bool packed = m_colourMode == 2;
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < count; ++c) {
            const int column = firstColumn + c, row = firstRow + r;
            if (column > 5 || row > 5) continue;
            ++m_subframeReads;
            if (!m_frame.ReadSubframe(row * CRpfFrame::kSubframes + column, m_subframe.data()))
                continue;
            for (int y = 0; y < cellH; ++y) {
                const int cacheRow = r * cellH + y;
                // Bottom-up rows.
                uint8_t* out =
                    bits + static_cast<size_t>(cacheHeight - 1 - cacheRow) * Cache().GetStride();
                // Source rows are size bytes apart, one byte per pixel.
                const uint8_t* in = m_subframe.data() + static_cast<size_t>(y * step) * size;
                for (int x = 0; x < cellW; ++x) {
                    const int cx = c * cellW + x;
                    const uint8_t v = in[x * step];
                    if (packed) {
                        // In packed mode an even x takes the high nibble and an odd x the low one,
                        // keeping the other half of the byte.
                        uint8_t& b = out[cx / 2];
                        b = (cx % 2 == 0) ? static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4))
                                          : static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
                    } else {
                        out[cx] = v;
                    }
                }
            }
            // An abort leaves the block part-filled; LoadViewImage then resets its markers and
            // marks the cache stale.
            if (IsAbortRequested()) return false;
        }
    }
    return true;
}
