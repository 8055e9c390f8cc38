#include "map/layers/sid_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/path.h"
#include "core/user_abort.h"
#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_file.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"
#include "resources/zres.h"

CSidLayer::CSidLayer() {
    SetKind(LayerKind::Sid);
}

CSidLayer::~CSidLayer() {
    CloseDataset();
}

bool CSidLayer::OpenDataset(const WString& path) {
    if (!ReadWorldFile(path)) return false;
    if (!m_reader.Open(path) || m_reader.GetBands() >= 4) {
        // A newer generation, or bands the decoder does not know.
        if (m_reader.GetStatus() == kSidUnsupported || m_reader.GetBands() >= 4)
            ShowMapMessage(IDP_UNSUPPORTED_MRSID, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation);
        CloseDataset();
        return false;
    }
    m_bands = m_reader.GetBands();
    m_levels = m_reader.GetLevels();
    // An image without levels has no view the reader can select.
    if (m_levels < 1) {
        CloseDataset();
        return false;
    }
    Cache().SetImageSize(m_reader.GetImageWidth(), m_reader.GetImageHeight());
    // The cache takes the screen, or the whole coarsest level when that is
    // larger, up to a few screens: a file may declare any size, and a view
    // costs a small multiple of what it shows.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    Cache().SetCacheSize(
        std::max(sw, std::min(m_reader.GetLevelWidth(m_levels - 1), kSidCacheScreens * sw)),
        std::max(sh, std::min(m_reader.GetLevelHeight(m_levels - 1), kSidCacheScreens * sh)));
    // One band: grey, overlaid by the palette file beside the image.
    const WString clr = CPath(path).GetPathWithoutExtension() + u".clr";
    if (!Cache().Create(Cache().GetCacheWidth(), Cache().GetCacheHeight(), m_bands == 1 ? 256 : 0,
                        nullptr, m_bands == 1 ? &clr : nullptr)) {
        CloseDataset();
        return false;
    }
    ComputeExtent();
    return true;
}

void CSidLayer::CloseDataset() {
    m_reader.Close();
}

void CSidLayer::GetInfoText(WString& text) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Cache Size=%d x %d\r\nImage Level=%d of %d\r\n",
                  Cache().GetCacheWidth(), Cache().GetCacheHeight(), m_currentLevel + 1, m_levels);
    text = WidenText(buf);
}

namespace {

// A pixel of a level, kept a little beyond the largest level (2^30 pixels)
// so that a window's width still fits an int.
int Pixel(double v) {
    if (!std::isfinite(v)) return 0;
    constexpr double kMargin = 1 << 28;
    return static_cast<int>(std::clamp(v, -kMargin, double(kSidMaxSize) + kMargin));
}

}  // namespace

int CSidLayer::ChooseLevel(const CDoubleRect& visible, RECT* window) const {
    const double ew = StoredExtent().xmax - StoredExtent().xmin,
                 eh = StoredExtent().ymax - StoredExtent().ymin;
    for (int level = 0; level < m_levels; ++level) {
        const int w = m_reader.GetLevelWidth(level), h = m_reader.GetLevelHeight(level);
        const double pw = ew / w, ph = eh / h;
        const ImageGeometry& whole = Cache().GetWhole();
        const double fx0 = (visible.xmin - whole.leftX) / pw,
                     fy0 = (whole.topY - visible.ymax) / ph;
        const double fx1 = (visible.xmax - whole.leftX) / pw,
                     fy1 = (whole.topY - visible.ymin) / ph;
        // The window's last pixel is the one before an edge on a pixel boundary.
        const int left = Pixel(std::floor(fx0)), top = Pixel(std::floor(fy0));
        const int right = std::max(left, Pixel(std::ceil(fx1)) - 1);
        const int bottom = std::max(top, Pixel(std::ceil(fy1)) - 1);
        *window = RECT{left, top, right, bottom};
        // The window must fit the cache bitmap it is decoded into.
        if (right - left + 1 <= Cache().GetCacheWidth() &&
            bottom - top + 1 <= Cache().GetCacheHeight())
            return level;
    }
    return m_levels - 1;
}

bool CSidLayer::Draw(HDC target, HDC second, double mapScale) {
    // A view kept although it was cut short says so each time it is drawn,
    // whatever the status bar showed since.
    CDoubleRect shown;
    if (m_tooCostly && IsVisible() &&
        CDoubleRect::Intersect(&shown, GetDrawExtent(), StoredExtent()))
        SayTooCostly();
    return CRasterLayer::Draw(target, second, mapScale);
}

void CSidLayer::SayTooCostly() {
    const WString text = u"The image " + GetName() + u" is too costly to draw at this scale";
    if (IMainWindow* main = GetMainWindowServices()) main->SetStatusText(text.c_str());
}

bool CSidLayer::LoadViewImage(bool firstChance) {
    if (!firstChance) return false;
    RECT window;
    const int level = ChooseLevel(Cache().GetVisibleExtent(), &window);
    // Only the coarsest level's window can be larger than the cache: it is
    // reduced by a whole factor until it fits.
    const int columns =
        std::min(window.right, m_reader.GetLevelWidth(level) - 1) - std::max(0, window.left) + 1;
    const int rows =
        std::min(window.bottom, m_reader.GetLevelHeight(level) - 1) - std::max(0, window.top) + 1;
    const int32_t cacheWidth = Cache().GetCacheWidth(), cacheHeight = Cache().GetCacheHeight();
    const int factor = std::max(
        {1, (columns + cacheWidth - 1) / cacheWidth, (rows + cacheHeight - 1) / cacheHeight});
    if (level == m_currentLevel && factor == m_currentFactor && Cache().GetZoom() >= 0 &&
        Cache().GetVisibleExtent().IsInside(Cache().GetCacheExtent()))
        return true;
    Cache().Clear();
    m_decodedViews.push_back({level, window});
    bool ok = m_reader.SelectView(level, &window, Cache().GetStride(), factor);
    bool outOfWork = false;
    if (ok) {
        // This layer's share of the view's work: what the map's other images
        // left of the budget set by the first of them.
        uint64_t budget = m_budget;
        if (budget == 0)
            budget = SidViewWorkBudget(static_cast<uint64_t>(m_reader.GetOutputWidth()) *
                                       static_cast<uint64_t>(m_reader.GetOutputHeight()));
        if (m_viewWork) {
            if (m_viewWork->budget == 0) m_viewWork->budget = budget;
            budget = m_viewWork->budget - std::min(m_viewWork->spent, m_viewWork->budget);
        }
        if (budget == 0) {
            outOfWork = true;
            ok = false;
        } else {
            const uint64_t start = SidWorkDone();
            ok = m_reader.Draw(Cache().GetBitmap(), &IsAbortRequested, budget);
            if (m_viewWork) m_viewWork->spent += SidWorkDone() - start;
        }
    }
    // A view that costs more than its pixels allow keeps what was decoded,
    // and stays as it is until the view moves on.
    m_tooCostly = outOfWork || (!ok && m_reader.GetStatus() == kSidTooCostly);
    if (m_tooCostly) SayTooCostly();
    if (!ok && !m_tooCostly) {
        // Decode again on the next view change.
        SetRefresh(true);
        m_currentLevel = -1;
        Cache().MarkStale();
        return true;
    }
    m_currentLevel = level;
    m_currentFactor = factor;
    Cache().SetZoom(level == 0 && factor == 1 ? 1 : 9999);
    // The cache holds the decoded window's pixels, placed by their edges at
    // this level.
    RECT got;
    m_reader.GetExtent(&got);
    const double levelPixelWidth =
        (StoredExtent().xmax - StoredExtent().xmin) / m_reader.GetLevelWidth(level);
    const double levelPixelHeight =
        (StoredExtent().ymax - StoredExtent().ymin) / m_reader.GetLevelHeight(level);
    const ImageGeometry& whole = Cache().GetWhole();
    ImageGeometry held;
    held.pixelWidth = levelPixelWidth * factor;
    held.pixelHeight = levelPixelHeight * factor;
    held.width = m_reader.GetOutputWidth();
    held.height = m_reader.GetOutputHeight();
    held.leftX = whole.leftX + got.left * levelPixelWidth;
    held.topY = whole.topY - got.top * levelPixelHeight;
    Cache().SetHeld(held);
    // A window reaching the level's edge ends exactly on the image's edge.
    const bool lastColumn = got.right == m_reader.GetLevelWidth(level) - 1;
    const bool lastRow = got.bottom == m_reader.GetLevelHeight(level) - 1;
    const CDoubleRect heldExtent = held.Extent();
    Cache().SetCacheExtent(CDoubleRect(got.left == 0 ? StoredExtent().xmin : heldExtent.xmin,
                                       lastRow ? StoredExtent().ymin : heldExtent.ymin,
                                       lastColumn ? StoredExtent().xmax : heldExtent.xmax,
                                       got.top == 0 ? StoredExtent().ymax : heldExtent.ymax));
    return true;
}
