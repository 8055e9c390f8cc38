/*
 * Runs pen gestures on the map view: a selection rectangle with resize handles, rubber bands drawn
 * as rectangle, segments, circle, ellipse or focus rectangles, and freehand paths. Every gesture
 * goes through RunLoop, a modal message loop that holds mouse capture. It asks a per-gesture
 * Follow how each pen point changes m_rect, and it XOR-draws the figure through DrawTrackerRect
 * before and after every change. SetTransform must first be given the view's client area and
 * extent, because ScreenToMap converts every pixel result with it. While the band moves, distance
 * and coordinates are written to status-bar panes. The Get methods read the results afterwards.
 */
#include "map/view/map_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/measure.h"
#include "crs/unit_text.h"
#include "map/services/preferences.h"
#include "map/view/crosshair.h"
#include "platform/gdi/owned.h"
#include "platform/win/commctrl.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"

namespace {

// Pen positions arrive as signed 16-bit client coordinates (negative
// outside the window).
POINT PenPoint(LPARAM lParam) {
    // The casts to int16_t sign-extend each word, so 0xFFF6 becomes -10 rather than 65526.
    return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT Normalized(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The coordinates of the rectangle a handle moves: x and y (null when the
// handle does not move them). The middle moves the top-left corner.
void ModifiedSides(RECT& r, int handle, LONG*& x, LONG*& y) {
    // Both are cleared first, so kHitNothing or an unknown handle moves nothing.
    x = y = nullptr;
    switch (handle) {
        case CMapTracker::kHitTopLeft:
            x = &r.left, y = &r.top;
            break;
        case CMapTracker::kHitTopRight:
            x = &r.right, y = &r.top;
            break;
        case CMapTracker::kHitBottomRight:
            x = &r.right, y = &r.bottom;
            break;
        case CMapTracker::kHitBottomLeft:
            x = &r.left, y = &r.bottom;
            break;
        case CMapTracker::kHitTop:
            y = &r.top;
            break;
        case CMapTracker::kHitRight:
            x = &r.right;
            break;
        case CMapTracker::kHitBottom:
            y = &r.bottom;
            break;
        case CMapTracker::kHitLeft:
            x = &r.left;
            break;
        case CMapTracker::kHitMiddle:
            // Only the top-left corner moves here; RunHandleLoop then sets right and bottom again
            // from the saved size.
            x = &r.left, y = &r.top;
            break;
        default:
            break;
    }
}

// Whole degrees, minutes and truncated seconds of a value's magnitude.
void SplitDms(double v, int& d, int& m, int& s) {
    // The sign is dropped, and the caller appends the hemisphere letter. Example: 12.5125 gives d
    // 12, minutes 30.75, m 30 and s 45. Seconds are truncated, so 59.99 shows as 59.
    v = std::fabs(v);
    d = static_cast<int>(v);
    double minutes = (v - d) * 60.0;
    m = static_cast<int>(minutes);
    s = static_cast<int>((minutes - m) * 60.0);
}

}  // namespace

// The window DC the band is drawn on, for the length of one gesture.
struct CMapTracker::Loop {
    // The band is drawn on the clip window when one is given, otherwise on the view. The
    // destructor releases the DC on every way out of RunLoop.
    Loop(HWND view, HWND clip) : target(clip ? clip : view), dc(GetDC(target)) {}
    ~Loop() { ReleaseDC(target, dc); }
    HWND target;
    HDC dc;
};

CMapTracker::CMapTracker() = default;
CMapTracker::~CMapTracker() = default;

// ---- transform and read-out ----

void CMapTracker::SetTransform(const RECT& client, const CDoubleRect& extent) {
    int w = client.right - client.left;
    int h = client.bottom - client.top;
    double ew = extent.xmax - extent.xmin;
    double eh = extent.ymax - extent.ymin;
    // An empty or non-finite client area or extent leaves the previous transform unchanged.
    // Example: 800 pixels over 4000 map units gives a scale of 0.2 pixels per unit.
    if (w <= 0 || h <= 0 || !(ew > 0) || !(eh > 0) || !std::isfinite(ew) || !std::isfinite(eh))
        return;
    double xs = w / ew, ys = h / eh;
    if (!std::isfinite(xs) || !std::isfinite(ys) || !(xs > 0) || !(ys > 0)) return;
    m_client = RECT{0, 0, w, h};
    m_extent = extent;
    m_xScale = xs;
    m_yScale = ys;
}

void CMapTracker::ScreenToMap(int px, int py, double& x, double& y) const {
    x = px / m_xScale + m_extent.xmin;
    // Pixel rows run down and map y runs up. Example: with client bottom 600, y scale 0.2 and ymin
    // 1000, py 100 gives 500 / 0.2 + 1000 = 3500.
    y = (m_client.bottom - static_cast<double>(py)) / m_yScale + m_extent.ymin;
}

void CMapTracker::SetCoordSys(CCoordSys* cs) {
    m_coordSys = cs;
    // The abbreviation stays empty when there is no system or the unit code has no abbreviation.
    m_unitAbbreviation.clear();
    if (cs) {
        if (const WChar* a = GetUnitAbbreviation(cs->GetProjectionUnit().code))
            m_unitAbbreviation = a;
    }
    // The zone projection is made again, on the map's datum, at the next
    // UTM read-out.
    m_utm.m_utmZone = 0;
}

void CMapTracker::SetReadout(HWND statusBar, int distancePane, int coordPane, int decimals,
                             bool coords, int format) {
    SetReadoutTargets(statusBar, distancePane, coordPane);
    m_decimals = decimals;
    m_showCoords = coords;
    m_coordFormat = format;
}

void CMapTracker::SetReadoutTargets(HWND statusBar, int distancePane, int coordPane) {
    m_statusBar = statusBar;
    m_distancePane = distancePane;
    m_coordPane = coordPane;
}

WString CMapTracker::DistanceText(double sx, double sy, double x, double y) const {
    if (!m_coordSys) return WString();
    double azimuth = 0;
    double d = MeasureDistanceXY(m_coordSys, sx, sy, x, y, &azimuth);
    // For projected systems the measured distance is converted with the projection unit's factor;
    // geographic distances are used as measured. ScaleDistanceForDisplay then picks the display
    // unit from the preferences and rescales d.
    if (!m_coordSys->IsGeographic()) d *= m_coordSys->GetProjectionUnit().factor;
    const WChar* unit = ScaleDistanceForDisplay(GetPreferences()->Data().display.units, 9001, &d);
    return text::Format(u"%3d\u00B0 %.1f%s", WholeAzimuth(azimuth), d, unit);
}

WString CMapTracker::CoordinateText(double x, double y) {
    CCoordSys* cs = m_coordSys;
    bool geographic = cs && cs->IsGeographic();
    int format = m_coordFormat;
    // Format 0 means automatic: DMS (2) for geographic systems, plain numbers (1) otherwise. The
    // other values are 3 for degrees and decimal minutes, 4 for UTM and 5 for MGRS.
    if (format == 0) format = geographic ? 2 : 1;
    if (format == 1) {
        return text::Format(u"%.*f %.*f %s", m_decimals, x, m_decimals, y,
                            m_unitAbbreviation.c_str());
    }
    // Formats 2 to 5 need longitude and latitude, so without a known system the text is empty.
    if (!cs || cs->IsUnknown()) return WString();
    double lon = x, lat = y;
    if (!geographic) cs->ProjectedToGeographic(x, y, &lon, &lat);
    if (!std::isfinite(lon) || !std::isfinite(lat)) return WString();
    WChar ns = lat < 0 ? u'S' : u'N';
    WChar ew = lon < 0 ? u'W' : u'E';
    switch (format) {
        case 2: {
            int d1, m1, s1, d2, m2, s2;
            SplitDms(lat, d1, m1, s1);
            SplitDms(lon, d2, m2, s2);
            return text::Format(u"%d\u00B0%d'%d\"%c %d\u00B0%d'%d\"%c", d1, m1, s1, ns, d2, m2, s2,
                                ew);
        }
        case 3: {
            double alat = std::fabs(lat), alon = std::fabs(lon);
            int d1 = static_cast<int>(alat), d2 = static_cast<int>(alon);
            return text::Format(u"%3d\u00B0%7.4f'%c %3d\u00B0%7.4f'%c", d1, (alat - d1) * 60.0, ns,
                                d2, (alon - d2) * 60.0, ew);
        }
        case 4: {
            int zone = UtmZoneFromLongitude(lon, lat);
            // The UTM projection is rebuilt only when the zone changes, or after SetCoordSys
            // cleared it. A negative zone is southern: it is written as its absolute value with S.
            if (zone != m_utm.m_utmZone) {
                m_utm.SetUtmZone(zone);
                m_utm.SetDatum(cs->GetDatum());
            }
            double e = 0, n = 0;
            m_utm.GeographicToProjected(lon, lat, &e, &n);
            if (!std::isfinite(e) || !std::isfinite(n)) return WString();
            // Easting and northing are truncated to whole units.
            return text::Format(u"%d %d %d%c", static_cast<int>(e), static_cast<int>(n),
                                std::abs(zone), zone >= 1 ? u'N' : u'S');
        }
        case 5:
            return m_mgrs.Format(lon, lat, cs->GetDatum());
        default:
            return WString();
    }
}

void CMapTracker::Redraw(const RECT* rect, HWND clip, HDC dc, HWND view) {
    // The band only: a read-out written here would repaint the status bar,
    // whose paint comes back through the loop and would draw again.
    m_quiet = true;
    // While m_quiet is set, UpdateReadout returns at once.
    DrawTrackerRect(rect, clip, dc, view);
    m_quiet = false;
}

void CMapTracker::UpdateReadout(const POINT* point) {
    // A negative coordinate format turns the read-out off entirely.
    if (!m_statusBar || m_coordFormat < 0 || m_quiet) return;
    POINT p = point ? *point : m_endPoint;
    double x, y;
    ScreenToMap(p.x, p.y, x, y);
    // Distance is written only when following the band (point null) and only for styles measured
    // from a start point.
    if (!point && (m_rubberBandStyle == kBandLine || m_rubberBandStyle == kBandSegment ||
                   m_rubberBandStyle == kBandTwoSegments || m_rubberBandStyle == kBandCircle)) {
        double sx, sy;
        ScreenToMap(m_startPoint.x, m_startPoint.y, sx, sy);
        WString text = DistanceText(sx, sy, x, y);
        SendMessage(m_statusBar, SB_SETTEXT, static_cast<WPARAM>(m_distancePane),
                    reinterpret_cast<LPARAM>(text.c_str()));
    }
    if (m_showCoords) {
        WString text = CoordinateText(x, y);
        SendMessage(m_statusBar, SB_SETTEXT, static_cast<WPARAM>(m_coordPane),
                    reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// ---- the selection box ----

UINT CMapTracker::GetHandleMask() const {
    // Any value other than kRuleHandles is taken as the mask as it is.
    if (m_handleMask != kRuleHandles) return m_handleMask;
    // Bits 0 to 3 are the corners and are always present. Bits 4 and 6, the top and bottom
    // middles, need width; bits 5 and 7, the right and left middles, need height. Example: with
    // handle size 6, a width of 23 leaves 23 - 18 = 5 > 4, so the middles show; a width of 22 does
    // not.
    UINT mask = 0x0F;
    int size = GetHandleSize() * 3;
    if (std::abs(m_rect.right - m_rect.left) - size > 4) mask |= 0x50;
    if (std::abs(m_rect.bottom - m_rect.top) - size > 4) mask |= 0xA0;
    return mask;
}

void CMapTracker::NormalizeRect() {
    m_rect = Normalized(m_rect);
}

namespace {

// The handles' squares of a normalised rectangle, in mask-bit order.
void HandleRects(const RECT& r, int s, bool outside, RECT out[8]) {
    int cx = r.left + (r.right - r.left - s) / 2;
    int cy = r.top + (r.bottom - r.top - s) / 2;
    // With outside set, the corner squares sit just beyond the rectangle, otherwise just within
    // it. cx and cy centre the middle squares on each side.
    int left = outside ? r.left - s : r.left;
    int right = outside ? r.right : r.right - s;
    int top = outside ? r.top - s : r.top;
    int bottom = outside ? r.bottom : r.bottom - s;
    const POINT at[8] = {{left, top}, {right, top}, {right, bottom}, {left, bottom},
                         {cx, top},   {right, cy},  {cx, bottom},    {left, cy}};
    for (int i = 0; i < 8; ++i) out[i] = RECT{at[i].x, at[i].y, at[i].x + s, at[i].y + s};
}

}  // namespace

void CMapTracker::Draw(HDC dc) const {
    int saved = SaveDC(dc);
    RECT r = m_rect;
    // A point's box gets neither outline nor handles.
    if (m_rubberBandStyle == kBandFocusRects) {
        // A point's box: three focus rectangles.
        RECT n = Normalized(r);
        for (int grow = 0; grow <= 2; ++grow) {
            RECT g = n;
            InflateRect(&g, grow, grow);
            DrawFocusRect(dc, &g);
        }
        RestoreDC(dc, saved);
        return;
    }
    if (m_style & (kDottedLine | kSolidLine)) {
        // The pen is deselected by RestoreDC before it is destroyed. The DC state is then saved
        // again for the handles.
        gdi::OwnedPen pen(CreatePen((m_style & kDottedLine) ? PS_DOT : PS_SOLID, 1, 0x000000));
        SelectObject(dc, pen.get());
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        // An opaque white background fills the gaps of the dotted pen.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, 0xFFFFFF);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        RestoreDC(dc, saved);
        pen.reset();
        saved = SaveDC(dc);
    }
    UINT mask = GetHandleMask();
    // Handles are drawn only when a resize style is set and the mask is not empty.
    if (mask && (m_style & (kResizeInside | kResizeOutside))) {
        RECT handles[8];
        HandleRects(r, GetHandleSize(), (m_style & kResizeOutside) != 0, handles);
        HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        for (int i = 0; i < 8; ++i)
            if (mask & (1u << i)) FillRect(dc, &handles[i], black);
    }
    RestoreDC(dc, saved);
}

int CMapTracker::HitTest(POINT p) const {
    RECT r = Normalized(m_rect);
    UINT mask = (m_style & (kResizeInside | kResizeOutside)) ? GetHandleMask() : 0;
    if (mask) {
        RECT handles[8];
        HandleRects(r, GetHandleSize(), (m_style & kResizeOutside) != 0, handles);
        // The handles of the rectangle as it is, whatever its orientation:
        // a handle's hit names the side it moves.
        for (int i = 0; i < 8; ++i)
            if ((mask & (1u << i)) && PtInRect(&handles[i], p)) {
                // The square's index is returned directly as the hit code. If m_rect is inverted,
                // the square drawn at the left belongs to m_rect.right, so the index is swapped.
                // Example: with left > right, a hit on square 0 (top-left) becomes 1 (top-right),
                // whose handle moves m_rect.right.
                int hit = i;
                bool flipX = m_rect.left > m_rect.right, flipY = m_rect.top > m_rect.bottom;
                static const int swapX[8] = {1, 0, 3, 2, 4, 7, 6, 5};
                static const int swapY[8] = {3, 2, 1, 0, 6, 5, 4, 7};
                if (flipX) hit = swapX[hit];
                if (flipY) hit = swapY[hit];
                return hit;
            }
    }
    // Inside the rectangle but off every handle means the middle, which moves the whole rectangle.
    return PtInRect(&r, p) ? kHitMiddle : kHitNothing;
}

// ---- modal tracking ----

void CMapTracker::AdjustRect(int handle, RECT* rect) {
    // Lines, circles and ellipses run from their anchor to the pen exactly;
    // only a rectangle keeps its least size.
    if (handle == kHitMiddle || !rect ||
        (m_rubberBandStyle != kBandRectangle && m_rubberBandStyle != kBandFocusRects))
        return;
    LONG *x, *y;
    // Example, assuming the scaled minimum is 8: dragging the right side to left + 3 sets right to
    // left + 8. With invert allowed, right at left - 20 stays as it is, and right at left - 3
    // becomes left - 8.
    ModifiedSides(*rect, handle, x, y);
    int min = win::theme::Scale(kMinSize);
    auto enforce = [&](LONG* side, LONG* low, LONG* high) {
        LONG* other = side == low ? high : low;
        LONG extent = *high - *low;
        LONG absExtent = m_allowInvert ? std::abs(extent) : extent;
        if (absExtent >= min) return;
        // Keep the direction the pen dragged in; a zero extent grows right
        // or down.
        LONG sign = (absExtent != 0 && extent < 0) ? -1 : 1;
        if (side == high)
            *side = *other + sign * min;
        else
            *side = *other - sign * min;
    };
    if (x) enforce(x, &rect->left, &rect->right);
    if (y) enforce(y, &rect->top, &rect->bottom);
}

// The one modal loop of every tracking gesture. What differs between the
// gestures comes in `follow`: how a pen point changes the rectangle, and
// what a point that is shown records.
CMapTracker::TrackEnd CMapTracker::RunLoop(HWND view, POINT p, HWND clip, bool showAtOnce,
                                           const Follow& follow, bool& moved) {
    moved = false;
    m_downPoint = m_upPoint = p;
    // The result is also kept in m_end, which TrackLine reads.
    if (GetCapture() != nullptr || !IsWindow(view)) return m_end = TrackEnd::Refused;
    SetCapture(view);
    // Pending paints run before the first XOR draw, so a late paint cannot cover the band and
    // break the pairing of draw and erase.
    UpdateWindow(view);
    if (clip) UpdateWindow(clip);
    Loop loop(view, clip);
    bool drawn = false;
    if (showAtOnce) {
        DrawTrackerRect(&m_rect, clip, loop.dc, view);
        drawn = true;
    }
    TrackEnd end = TrackEnd::CaptureLost;
    MSG m;
    for (;;) {
        if (!GetMessage(&m, nullptr, 0, 0)) {
            // WM_QUIT is posted again so that the program's own loop also ends.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // If another window took capture or the view is gone, the loop ends as CaptureLost.
        if (!IsWindow(view) || GetCapture() != view) break;
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            const POINT at = PenPoint(m.lParam);
            bool up = m.message == WM_LBUTTONUP;
            const RECT old = m_rect;
            // follow.move changes m_rect. A step marked last ends the gesture as if the pen had
            // gone up.
            const Step step = follow.move(at);
            if (step.last) up = true;
            const bool changed = !SameRect(old, m_rect);
            // The figure shown is taken away before anything it is drawn
            // from changes, so that XOR stays exact.
            if (changed || up || step.fresh) {
                // The old figure is erased using the old rectangle.
                if (drawn) DrawTrackerRect(&old, clip, loop.dc, view);
                drawn = false;
                OnChangedRect(old);
            }
            // A point that arrives with the pen going up changes the rectangle but is never passed
            // to follow.shown.
            if (up) {
                m_upPoint = at;
                end = TrackEnd::PenUp;
                break;
            }
            // Nothing changed, so nothing is redrawn and nothing is recorded.
            if (!changed && !step.fresh) continue;
            // shown runs before the draw, so a freehand point is already in the list when
            // DrawFigure runs.
            if (follow.shown) follow.shown(at);
            DrawTrackerRect(&m_rect, clip, loop.dc, view);
            drawn = moved = true;
            continue;
        }
        // A right click or Escape erases the band and ends the gesture as Cancelled; the callers
        // then put the rectangle back.
        if (m.message == WM_RBUTTONDOWN || (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE)) {
            if (drawn) DrawTrackerRect(&m_rect, clip, loop.dc, view);
            drawn = false;
            end = TrackEnd::Cancelled;
            break;
        }
        // Anything else runs as usual. It may paint the view: the band is
        // taken away first and shown again after, so that XOR stays exact.
        if (drawn) Redraw(&m_rect, clip, loop.dc, view);
        DispatchMessage(&m);
        // If dispatching cost the view its capture, whatever is on screen is no longer the band,
        // so it is not erased again.
        if (!IsWindow(view) || GetCapture() != view) {
            drawn = false;
            break;
        }
        if (drawn) Redraw(&m_rect, clip, loop.dc, view);
    }
    if (end == TrackEnd::CaptureLost && IsWindow(view)) {
        // The window that took the pen ran in between: the band on the
        // surface is not ours to erase any more. Paint the view afresh.
        InvalidateRect(view, nullptr, false);
        if (clip) InvalidateRect(clip, nullptr, false);
    }
    if (IsWindow(view) && GetCapture() == view) ReleaseCapture();
    return m_end = end;
}

CMapTracker::TrackEnd CMapTracker::RunHandleLoop(int handle, HWND view, POINT p, HWND clip,
                                                 bool showAtOnce, bool& moved) {
    const int width = m_rect.right - m_rect.left, height = m_rect.bottom - m_rect.top;
    LONG *px, *py;
    ModifiedSides(m_rect, handle, px, py);
    // The offsets keep the grabbed point's distance from the side, so the side does not jump to
    // the pen. Example: left at 100 and the pen at 104 give offX 4; the pen at 150 then puts left
    // at 146.
    const int offX = px ? p.x - *px : 0, offY = py ? p.y - *py : 0;
    // The handle's sides follow the pen; the middle keeps the size.
    Follow follow;
    // px and py point into m_rect, and the lambda captures by reference; both are valid only while
    // RunLoop runs inside this call.
    follow.move = [&](POINT at) {
        if (px) *px = at.x - offX;
        if (py) *py = at.y - offY;
        if (handle == kHitMiddle) {
            m_rect.right = m_rect.left + width;
            m_rect.bottom = m_rect.top + height;
        }
        AdjustRect(handle, &m_rect);
        return Step{};
    };
    TrackEnd end = RunLoop(view, p, clip, showAtOnce, follow, moved);
    // The end point is taken from the final rectangle even when the gesture was cancelled.
    if (end != TrackEnd::Refused) SetEndFromRect(m_rect);
    return end;
}

bool CMapTracker::Track(HWND view, POINT p, bool allowInvert, HWND clip) {
    int hit = HitTest(p);
    if (hit == kHitNothing) return false;
    m_allowInvert = allowInvert;
    RECT saved = m_rect;
    bool moved = false;
    TrackEnd end = RunHandleLoop(hit, view, p, clip, false, moved);
    // A cancelled gesture, lost capture or a click without movement restores the rectangle. The
    // result is true only if the rectangle ended up different.
    if (end != TrackEnd::PenUp || !moved) m_rect = saved;
    return !SameRect(saved, m_rect);
}

bool CMapTracker::TrackRubberBand(HWND view, POINT p, bool allowInvert) {
    // Capture is checked here, before m_rect is overwritten, so a refused gesture leaves the old
    // rectangle.
    if (GetCapture() != nullptr) {
        m_downPoint = m_upPoint = p;
        m_end = TrackEnd::Refused;
        return false;
    }
    m_allowInvert = allowInvert;
    // The rectangle starts as a point at the pen, and the bottom-right handle drags its opposite
    // corner.
    m_rect = RECT{p.x, p.y, p.x, p.y};
    RECT saved = m_rect;
    bool moved = false;
    TrackEnd end = RunHandleLoop(kHitBottomRight, view, p, nullptr, false, moved);
    if (end != TrackEnd::PenUp || !moved) m_rect = saved;
    return !SameRect(saved, m_rect);
}

bool CMapTracker::TrackWithStyle(HWND view, int x, int y, bool allowInvert, int style) {
    // The style holds only for this gesture. The start and end points are set first because
    // DrawFigure draws from them.
    m_rubberBandStyle = style;
    m_startPoint = m_endPoint = POINT{x, y};
    bool tracked = TrackRubberBand(view, POINT{x, y}, allowInvert);
    m_rubberBandStyle = kBandRectangle;
    return tracked;
}

bool CMapTracker::TrackLine(HWND view, int x, int y, bool allowInvert, POINT from,
                            const POINT* third) {
    m_rubberBandStyle = third ? kBandTwoSegments : kBandSegment;
    if (third) m_thirdPoint = *third;
    m_startPoint = from;
    m_endPoint = POINT{x, y};
    m_allowInvert = allowInvert;
    // The rectangle runs from `from` to the pen, so the bottom-right handle is the moving end and
    // SetEndFromRect yields the pen point. Example: from (10,10) and pen (40,5) give end (40,5).
    m_rect = RECT{from.x, from.y, x, y};
    RECT saved = m_rect;
    TrackHandle(kHitBottomRight, view, x, y, nullptr);
    m_rubberBandStyle = kBandRectangle;
    // Unlike Track, the result comes from m_end, and the segment is drawn at once.
    return m_end == TrackEnd::PenUp && !SameRect(saved, m_rect);
}

bool CMapTracker::TrackHandle(int handle, HWND view, int x, int y, HWND clip) {
    RECT saved = m_rect;
    bool moved = false;
    TrackEnd end = RunHandleLoop(handle, view, POINT{x, y}, clip, true, moved);
    // Returns true for a cancelled gesture too, after the rectangle is restored; false only when
    // the gesture was refused.
    if (end == TrackEnd::Refused) return false;
    if (end != TrackEnd::PenUp) m_rect = saved;
    return true;
}

bool CMapTracker::TrackFreehand(HWND view, int x, int y, bool polygon) {
    if (GetCapture() != nullptr || !IsWindow(view)) {
        m_downPoint = m_upPoint = POINT{x, y};
        m_end = TrackEnd::Refused;
        return false;
    }
    m_rubberBandStyle = polygon ? kBandFreehandPolygon : kBandFreehandLine;
    m_startPoint = m_endPoint = POINT{x, y};
    m_rect = RECT{x, y, x, y};
    const RECT saved = m_rect;
    m_pointCount = 0;
    // The buffer is allocated on the first freehand gesture and then kept.
    if (!m_points) m_points = std::make_unique<POINT[]>(kMaxFreehandPoints);
    // The rectangle grows to hold the pen's path; every point that differs
    // from the last one recorded is recorded (and shown), and the point
    // after a full list ends the gesture.
    Follow follow;
    follow.move = [&](POINT at) {
        Step step;
        // Only points that differ from the last recorded one count as fresh. A fresh point that
        // arrives once kFreehandStop points are recorded ends the gesture, and RunLoop does not
        // record that point.
        step.fresh = m_pointCount == 0 || at.x != m_points[m_pointCount - 1].x ||
                     at.y != m_points[m_pointCount - 1].y;
        step.last = step.fresh && m_pointCount >= kFreehandStop;
        // The rectangle is the bounding box of the path and only ever grows.
        m_rect.left = std::min(m_rect.left, at.x);
        m_rect.top = std::min(m_rect.top, at.y);
        m_rect.right = std::max(m_rect.right, at.x);
        m_rect.bottom = std::max(m_rect.bottom, at.y);
        return step;
    };
    follow.shown = [&](POINT at) {
        const bool fresh = m_pointCount == 0 || at.x != m_points[m_pointCount - 1].x ||
                           at.y != m_points[m_pointCount - 1].y;
        if (fresh) m_points[m_pointCount++] = at;
        m_endPoint = at;
    };
    bool moved = false;
    const TrackEnd end = RunLoop(view, POINT{x, y}, nullptr, false, follow, moved);
    // The point list is not cleared on cancel; callers must check the result.
    if (end != TrackEnd::PenUp || !moved) m_rect = saved;
    m_rubberBandStyle = kBandRectangle;
    // Points are reordered only for a polygon that ended with the pen going up.
    if (polygon && end == TrackEnd::PenUp) OrientFreehandPolygon();
    return end == TrackEnd::PenUp && !SameRect(saved, m_rect);
}

void CMapTracker::OrientFreehandPolygon() {
    int n = m_pointCount;
    if (n <= 2) return;
    // Twice the signed area in pixels (y down), the ring closed from the
    // last point to the first: positive runs anticlockwise on the map.
    double s = 0;
    for (int i = 0; i < n; ++i) {
        const POINT& a = m_points[(i + n - 1) % n];
        const POINT& b = m_points[i];
        // Example: pixels (0,0), (10,0), (10,10), (0,10) go right along the top and then down,
        // clockwise on screen. The terms give 0, 0, 0 and -10 × 20, so s is -200 and the order is
        // kept. A positive sum is reversed, so the ring always ends up clockwise on the map.
        s += static_cast<double>(b.x - a.x) * static_cast<double>(a.y + b.y);
    }
    if (s > 0) std::reverse(m_points.get(), m_points.get() + n);
}

// ---- drawing the band ----

void CMapTracker::SetEndFromRect(const RECT& r) {
    // The end takes whichever coordinate is not the start's. Example: start (50,50) and rect
    // {50,50,80,20} give end (80,20). When both equal the start, the right and bottom values are
    // used.
    m_endPoint.x = r.left != m_startPoint.x ? r.left : r.right;
    m_endPoint.y = r.top != m_startPoint.y ? r.top : r.bottom;
}

void CMapTracker::DrawFigure(HDC dc, const RECT& r) {
    const POINT s = m_startPoint, e = m_endPoint;
    auto line = [&](POINT a, POINT b) {
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
    };
    switch (m_rubberBandStyle) {
        case kBandRectangle:
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            break;
        case kBandEllipse: {
            // The ellipse is centred on the start point, with half-axes equal to the band's width
            // and height. The dragged rectangle is therefore one quarter of it.
            int w = r.right - r.left, h = r.bottom - r.top;
            Ellipse(dc, s.x - w, s.y - h, s.x + w, s.y + h);
            line(s, e);
            break;
        }
        case kBandLine:
        case kBandSegment:
            line(s, e);
            break;
        case kBandTwoSegments: {
            const POINT path[3] = {s, e, m_thirdPoint};
            Polyline(dc, path, 3);
            break;
        }
        case kBandFreehandLine:
        case kBandFreehandPolygon: {
            RECT focus = r;
            DrawFocusRect(dc, &focus);
            if (m_pointCount >= 2) {
                if (m_rubberBandStyle == kBandFreehandPolygon)
                    Polygon(dc, m_points.get(), m_pointCount);
                else
                    Polyline(dc, m_points.get(), m_pointCount);
            }
            break;
        }
        case kBandFocusRects:
            for (int grow = 0; grow <= 2; ++grow) {
                RECT g = r;
                InflateRect(&g, grow, grow);
                DrawFocusRect(dc, &g);
            }
            break;
        case kBandCircle: {
            double dx = e.x - s.x, dy = e.y - s.y;
            // The radius is the pixel distance from start to end, truncated.
            int radius = static_cast<int>(std::sqrt(dx * dx + dy * dy));
            Ellipse(dc, s.x - radius, s.y - radius, s.x + radius, s.y + radius);
            line(s, e);
            break;
        }
        default:
            line(s, e);
            break;
    }
}

void CMapTracker::DrawTrackerRect(const RECT* rect, HWND clip, HDC dc, HWND view) {
    if (!rect || !dc) return;
    // Freehand keeps the end point that shown recorded; every other style derives its end point
    // from the rectangle.
    if (m_rubberBandStyle != kBandFreehandLine && m_rubberBandStyle != kBandFreehandPolygon)
        SetEndFromRect(*rect);
    // The read-out follows every draw, erasing draws included, unless Redraw made it quiet.
    UpdateReadout(nullptr);
    if (m_crosshair) {
        RECT client{};
        GetClientRect(view, &client);
        Crosshair::Draw(dc, client, m_endPoint);
    }
    RECT r = Normalized(*rect);
    // The band is held in view client coordinates; drawing on another window maps it into that
    // window's coordinates first.
    if (clip && clip != view) {
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(view, clip, corners, 2);
        r = Normalized(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
    }
    int saved = SaveDC(dc);
    // A white pen in XOR mode means drawing the same figure twice restores the pixels. This is why
    // every change is erased with the old rectangle first.
    gdi::OwnedPen pen(CreatePen(PS_SOLID, win::theme::Scale(3), 0xFFFFFF));
    SelectObject(dc, pen.get());
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetROP2(dc, R2_XORPEN);
    DrawFigure(dc, r);
    RestoreDC(dc, saved);
}

// ---- results ----

CDoubleRect CMapTracker::GetTrackRect() const {
    CDoubleRect out;
    // Because y flips, the bottom pixel gives the map minimum. Normalize also straightens an
    // inverted rectangle.
    ScreenToMap(m_rect.left, m_rect.bottom, out.xmin, out.ymin);
    ScreenToMap(m_rect.right, m_rect.top, out.xmax, out.ymax);
    out.Normalize();
    return out;
}

CDoubleRect CMapTracker::GetCircleRect() const {
    double cx, cy, ex, ey;
    ScreenToMap(m_startPoint.x, m_startPoint.y, cx, cy);
    ScreenToMap(m_endPoint.x, m_endPoint.y, ex, ey);
    // The circle's radius in map units, from the start point to the end point.
    double r = std::hypot(ex - cx, ey - cy);
    return CDoubleRect(cx - r, cy - r, cx + r, cy + r);
}

CDoubleRect CMapTracker::GetEllipseRect() const {
    double cx, cy;
    ScreenToMap(m_startPoint.x, m_startPoint.y, cx, cy);
    CDoubleRect t = GetTrackRect();
    // The half-axes are the full width and height of the track rectangle, matching the ellipse
    // that DrawFigure shows.
    double hw = std::fabs(t.xmax - t.xmin), hh = std::fabs(t.ymax - t.ymin);
    return CDoubleRect(cx - hw, cy - hh, cx + hw, cy + hh);
}

void CMapTracker::GetLineEnds(double& x1, double& y1, double& x2, double& y2) const {
    ScreenToMap(m_startPoint.x, m_startPoint.y, x1, y1);
    ScreenToMap(m_endPoint.x, m_endPoint.y, x2, y2);
}

void CMapTracker::GetEndPoint(double& x, double& y) const {
    ScreenToMap(m_endPoint.x, m_endPoint.y, x, y);
}

int CMapTracker::GetPointList(DoublePoint* points, CDoubleRect* bounds) const {
    // With no points, the bounds stay inverted (max below min) to mark that they are empty.
    CDoubleRect b(0, 0, -1, -1);
    for (int i = 0; i < m_pointCount; ++i) {
        double x, y;
        ScreenToMap(m_points[i].x, m_points[i].y, x, y);
        // points must have room for m_pointCount entries; a null points pointer asks for the count
        // and bounds only.
        if (points) points[i] = DoublePoint{x, y};
        if (i == 0) {
            b = CDoubleRect(x, y, x, y);
        } else {
            b.xmin = std::min(b.xmin, x);
            b.ymin = std::min(b.ymin, y);
            b.xmax = std::max(b.xmax, x);
            b.ymax = std::max(b.ymax, y);
        }
    }
    if (bounds) *bounds = b;
    return m_pointCount;
}

int CMapTracker::GetShortSide() const {
    // The shorter side in pixels, whatever the rectangle's orientation.
    return std::min(std::abs(m_rect.right - m_rect.left), std::abs(m_rect.bottom - m_rect.top));
}
