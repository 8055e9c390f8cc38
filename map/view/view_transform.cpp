/*
 * Maps between client pixels and map coordinates using one origin (the map point at the view's
 * bottom-left pixel) and per-axis scales in pixels per map unit. Fit picks the origin and a single
 * scale that shows the whole stored extent, then rewrites the extent to what the client area
 * really covers. Offset pans the extent and the origin together. MapToScreen clamps its results to
 * the int range, so far-off points never overflow a pixel coordinate.
 */
#include "map/view/view_transform.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/measure.h"

namespace {

// Truncation toward zero of a pixel offset, held to the 32-bit range.
int64_t TruncatePixels(double v) {
    // NaN has no integer value, so it maps to pixel 0. Example: 3.7 gives 3 and -3.7 gives -3.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int64_t>(v);
}

// Used after subtracting from the client height, where an already clamped value can still fall
// outside int.
int SaturateInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

bool IsFiniteRect(const CDoubleRect& r) {
    return std::isfinite(r.xmin) && std::isfinite(r.ymin) && std::isfinite(r.xmax) &&
           std::isfinite(r.ymax);
}

void ViewTransform::SetExtent(const CDoubleRect& extent) {
    // A non-finite extent is ignored, so the previous extent stays in place.
    if (IsFiniteRect(extent)) m_extent = extent;
}

void ViewTransform::Offset(double dx, double dy) {
    m_extent.Offset(dx, dy);
    // The origin follows the extent's min corner, and the scale is unchanged.
    m_originX = m_extent.xmin;
    m_originY = m_extent.ymin;
}

bool ViewTransform::Fit() {
    if (!HasArea() || !IsFiniteRect(m_extent)) return false;
    CDoubleRect e = m_extent;
    double originX = e.xmin, originY = e.ymin;
    // A zero-width or zero-height extent is widened by 0.1 map units on each side, so the division
    // below has a nonzero divisor.
    if (e.xmax == e.xmin) {
        e.xmin -= 0.1;
        e.xmax += 0.1;
    }
    if (e.ymax == e.ymin) {
        e.ymin -= 0.1;
        e.ymax += 0.1;
    }
    double xs = m_clientWidth / (e.xmax - e.xmin);
    double ys = m_clientHeight / (e.ymax - e.ymin);
    // The smaller scale makes the whole extent fit. Example: a 400x200 client and extent 0..100 on
    // both axes give xs 4, ys 2, so s is 2.
    double s = std::min(xs, ys);
    if (!(s > 0) || !std::isfinite(s)) return false;
    m_originX = originX;
    m_originY = originY;
    m_xScale = m_yScale = s;
    // With the example above, the stored extent becomes x 0..200, y 0..100: the spare width is
    // added on the right.
    SetExtent(ScreenRectToMap(RECT{0, 0, m_clientWidth, m_clientHeight}));
    return true;
}

void ViewTransform::ScreenToMap(int px, int py, double& x, double& y) const {
    x = static_cast<double>(px) / m_xScale + m_originX;
    // Pixel rows grow downward and map y grows upward, so y is measured up from the bottom edge.
    // py is widened first so the subtraction cannot overflow.
    y = static_cast<double>(m_clientHeight - static_cast<int64_t>(py)) / m_yScale + m_originY;
}

void ViewTransform::MapToScreen(double x, double y, int& px, int& py) const {
    px = SaturateInt(TruncatePixels((x - m_originX) * m_xScale));
    py = SaturateInt(m_clientHeight - TruncatePixels((y - m_originY) * m_yScale));
}

POINT ViewTransform::MapPointToScreen(const DoublePoint& p) const {
    int x, y;
    MapToScreen(p.x, p.y, x, y);
    return POINT{x, y};
}

CDoubleRect ViewTransform::ScreenRectToMap(const RECT& r) const {
    CDoubleRect out;
    ScreenToMap(r.left, r.top, out.xmin, out.ymax);
    ScreenToMap(r.right, r.bottom, out.xmax, out.ymin);
    return out;
}

int ViewTransform::GroundDistanceToPixels(double metres, double latitude, CCoordSys* cs) const {
    // 0 means no usable distance: there is no system, or the system is unknown or gives a
    // non-positive unit.
    if (!cs || cs->IsUnknown()) return 0;
    double mapUnits;
    if (cs->IsGeographic()) {
        // Metres per degree of longitude along the given parallel.
        double perDegree = MeasureDistanceXY(cs, 0, latitude, 1, latitude);
        if (!(perDegree > 0)) return 0;
        mapUnits = metres / perDegree;
    } else {
        double factor = cs->GetProjectionUnit().factor;
        if (!(factor > 0)) return 0;
        mapUnits = metres / factor;
    }
    // Only the x scale is used.
    return SaturateInt(TruncatePixels(mapUnits * m_xScale));
}
