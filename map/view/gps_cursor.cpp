/*
 * Draws the GPS cursor on a view's DC. Show saves the pixels under a square box, draws an
 * image-list icon over them and, when given a radius, XOR-draws an accuracy circle around the
 * cursor point. Hide undoes this in reverse order: the circle is XORed away, then the saved pixels
 * are blitted back. Start makes the save DC and bitmap that Show and Hide rely on. ImageFor turns
 * fix quality, speed and course into the icon index that callers store with SetImage.
 */
#include "map/view/gps_cursor.h"

#include <algorithm>
#include <cmath>

#include "map/services/gps.h"
#include "map/view/panning_frame.h"
#include "platform/win/theme.h"

namespace {

// The side at 96 dpi. The constructor scales it for the screen, while the image list is loaded at
// this unscaled size.
constexpr int kCursorSide = 32;
// Pixel coordinates beyond any window, with room for the box and circle.
constexpr int kFarAway = 1 << 28;

// The accuracy circle's pen, one for the program: solid white, 3 pixels
// at 96 dpi.
HPEN AccuracyPen() {
    // Made once on first call and kept for the program's life, so every cursor shares one pen.
    static gdi::OwnedPen pen(CreatePen(PS_SOLID, win::theme::Scale(3), 0xFFFFFF));
    return pen.get();
}

}  // namespace

GpsCursor::GpsCursor() : m_size(win::theme::Scale(kCursorSide)) {}

GpsCursor::~GpsCursor() {
    if (m_saveDc) {
        // Selecting the DC's first bitmap back releases m_saveBitmap from the DC before the DC is
        // deleted and the owned bitmap is destroyed after this body.
        if (m_oldSaveBitmap) SelectObject(m_saveDc, m_oldSaveBitmap);
        DeleteDC(m_saveDc);
    }
    if (m_images) ImageList_Destroy(m_images);
}

void GpsCursor::Start(HWND window, const SketchVertex& position) {
    // The save DC is made only once per cursor; a later Start reuses it.
    if (!m_saveDc) {
        HDC dc = GetDC(window);
        m_saveBitmap.reset(CreateCompatibleBitmap(dc, m_size, m_size));
        m_saveDc = CreateCompatibleDC(dc);
        ReleaseDC(window, dc);
        // The DC's first bitmap is kept so that the destructor can select it back.
        if (m_saveDc && m_saveBitmap) m_oldSaveBitmap = SelectObject(m_saveDc, m_saveBitmap.get());
    }
    m_position = position;
    // -1 means no speed or course has been drawn yet.
    m_lastSpeed = m_lastCourse = -1.0;
    m_shown = true;
    m_drawn = false;
    m_image = kImageNoFix;
    m_lastFixQuality = 0;
}

HIMAGELIST GpsCursor::Images() const {
    if (!m_imagesLoaded) {
        // Set before loading, so a failed load is not tried again on every call.
        m_imagesLoaded = true;
        m_images = LoadViewImageList(320, kCursorSide, 0xFFFFFF);
    }
    return m_images;
}

RECT GpsCursor::BoxAt(POINT p) const {
    const int half = m_size / 2;
    // A point far off the window stays in range.
    const int x = std::clamp(p.x, -kFarAway, kFarAway), y = std::clamp(p.y, -kFarAway, kFarAway);
    return RECT{x - half, y - half, x - half + m_size, y - half + m_size};
}

void GpsCursor::Show(HDC dc, int radius) {
    if (!dc) return;
    Hide(dc);
    const RECT box = BoxAt(m_point);
    m_savePos = POINT{box.left, box.top};
    // Hide ran first, so the saved pixels are the map and not an earlier cursor.
    if (m_saveDc) BitBlt(m_saveDc, 0, 0, m_size, m_size, dc, m_savePos.x, m_savePos.y, SRCCOPY);
    if (HIMAGELIST images = Images())
        ImageList_Draw(images, m_image, dc, m_savePos.x, m_savePos.y, ILD_TRANSPARENT);
    m_accuracyCircle = RECT{};
    if (radius > 0) {
        const int x = std::clamp(m_point.x, -kFarAway, kFarAway);
        const int y = std::clamp(m_point.y, -kFarAway, kFarAway);
        radius = std::min(radius, kFarAway);
        m_accuracyCircle = RECT{x - radius, y - radius, x + radius, y + radius};
        DrawAccuracyCircle(dc, m_accuracyCircle);
    }
    m_drawn = true;
}

void GpsCursor::Hide(HDC dc) {
    if (!m_drawn || !dc) return;
    m_drawn = false;
    // A second XOR draw of the same circle restores the pixels under it; this runs before the box
    // is restored, the reverse of Show's order.
    if (!IsRectEmpty(&m_accuracyCircle)) DrawAccuracyCircle(dc, m_accuracyCircle);
    if (m_saveDc) BitBlt(dc, m_savePos.x, m_savePos.y, m_size, m_size, m_saveDc, 0, 0, SRCCOPY);
}

int GpsCursor::ImageFor(int quality, double speed, double course) {
    if (quality < 1) return kImageNoFix;
    if (IsNoData(speed) || speed == 0 || IsNoData(course) || !std::isfinite(course)) return 0;
    // Whole turns change nothing (and keep the arithmetic in range).
    int a = static_cast<int>(std::trunc(std::fmod(course, 360.0) - 22.5));
    if (a < 0) a += 360;
    const int n = static_cast<int>(a / 45.0 + 0.5);
    return n % 8 + 1;
}

void GpsCursor::DrawAccuracyCircle(HDC dc, const RECT& rect) {
    const int saved = SaveDC(dc);
    SelectObject(dc, AccuracyPen());
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetROP2(dc, R2_XORPEN);
    Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom);
    RestoreDC(dc, saved);
}
