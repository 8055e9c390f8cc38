#include "formats/shape/point_grid.h"

#include <algorithm>
#include <cmath>

#include "formats/shape/shp_engine.h"
#include "formats/shape/shp_visit.h"

namespace {

// Coordinates further apart than this are not held as floats.
constexpr double kFloatReach = 1e30;

bool Finite(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Calls `take(x, y, record)` for every finite point of every record, deleted
// rows too; false when the walk fails.
template <class Take>
bool EachPoint(ShpHandle h, Take&& take) {
    auto visit = [](ShpHandle, int record, ShapeRecord* r, void* user) {
        Take& t = *static_cast<Take*>(user);
        const int n = ShpGetPointCount(r);
        const uint8_t* points = ShapeGetPoints(r);
        for (int i = 0; i < n && points; ++i) {
            const DoublePoint q = ShapeLoadPoint(points, i);
            if (Finite(q.x, q.y) && !t(q.x, q.y, record)) return 0;
        }
        return 1;
    };
    return ShpForEachMapped(h, visit, &take, nullptr, 0, -1, kShpVisitDeletedRows) != 0;
}

}  // namespace

int CPointGrid::Cell(double x, double y) const {
    const int cx = std::clamp(static_cast<int>((x - m_x0) * m_sx), 0, m_nx - 1);
    const int cy = std::clamp(static_cast<int>((y - m_y0) * m_sy), 0, m_ny - 1);
    return cy * m_nx + cx;
}

bool CPointGrid::Build(ShpHandle h) {
    m_handle = h;
    m_changes = ShpGetChangeCount(h);
    m_recordCount = ShpGetRecordCount(h);
    m_built = false;
    m_cellStart = {};
    m_entries = {};
    if (!h || GetShapeGeometryClass(h) != 0) return false;
    // The corners and the number of points.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    int64_t count = 0;
    if (!EachPoint(h, [&](double x, double y, int) {
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
            return ++count <= kMaxPoints;
        }) ||
        count > kMaxPoints)
        return false;
    if (count == 0) x0 = y0 = x1 = y1 = 0;
    const double w = x1 - x0, hgt = y1 - y0;
    if (!(w < kFloatReach && hgt < kFloatReach)) return false;
    // About one cell for every two points, as square as the extent allows.
    const int64_t cells = std::max<int64_t>(1, count / 2);
    if (w > 0 && hgt > 0) {
        const double across = std::sqrt(static_cast<double>(cells) * (w / hgt));
        m_nx = static_cast<int>(std::clamp<double>(std::round(across), 1, static_cast<double>(cells)));
        m_ny = static_cast<int>(std::max<int64_t>(1, cells / m_nx));
    } else {
        m_nx = w > 0 ? static_cast<int>(cells) : 1;
        m_ny = hgt > 0 ? static_cast<int>(cells) : 1;
    }
    m_x0 = x0, m_y0 = y0;
    m_sx = w > 0 ? m_nx / w : 0;
    m_sy = hgt > 0 ? m_ny / hgt : 0;
    m_slack = (w + hgt) * std::ldexp(1.0, -22) +
              (std::fabs(x0) + std::fabs(y0) + w + hgt) * std::ldexp(1.0, -48);
    // Points per cell, then each point into its cell's stretch, in record
    // order within a cell.
    std::vector<uint32_t> start(static_cast<size_t>(m_nx) * m_ny + 1, 0);
    if (!EachPoint(h, [&](double x, double y, int) {
            ++start[static_cast<size_t>(Cell(x, y)) + 1];
            return true;
        }))
        return false;
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    if (start.back() != count) return false;  // the file changed under the walks
    std::vector<Entry> entries(static_cast<size_t>(count));
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    int64_t placed = 0;
    if (!EachPoint(h, [&](double x, double y, int record) {
            if (++placed > count) return false;
            const size_t c = static_cast<size_t>(Cell(x, y));
            uint32_t& at = next[c];
            if (at >= start[c + 1]) return false;
            entries[at++] = Entry{static_cast<float>(x - x0), static_cast<float>(y - y0), record};
            return true;
        }) ||
        placed != count)
        return false;
    m_cellStart = std::move(start);
    m_entries = std::move(entries);
    m_built = true;
    return true;
}

bool CPointGrid::IsCurrent(ShpHandle h) const {
    return h && h == m_handle && ShpGetChangeCount(h) == m_changes &&
           ShpGetRecordCount(h) == m_recordCount;
}

bool CPointGrid::Near(const DoublePoint& p, double tolerance, std::vector<int32_t>& records) const {
    records.clear();
    if (!m_built || !Finite(p.x, p.y) || !std::isfinite(tolerance) || tolerance < 0) return false;
    const double reach = tolerance + m_slack + (std::fabs(p.x) + std::fabs(p.y)) * std::ldexp(1.0, -48) +
                         tolerance * std::ldexp(1.0, -40);
    const double qx = p.x - m_x0, qy = p.y - m_y0;
    // The cells the square of `reach` around the point meets.
    const double lx = qx - reach, hx = qx + reach, ly = qy - reach, hy = qy + reach;
    const double wx = m_sx > 0 ? m_nx / m_sx : 0, wy = m_sy > 0 ? m_ny / m_sy : 0;
    if (hx < 0 || hy < 0 || lx > wx || ly > wy) return true;
    auto cellOf = [](double v, double scale, int cellsAlong) {
        return static_cast<int>(std::clamp(v * scale, 0.0, static_cast<double>(cellsAlong - 1)));
    };
    const int cx0 = cellOf(lx, m_sx, m_nx), cx1 = cellOf(hx, m_sx, m_nx);
    const int cy0 = cellOf(ly, m_sy, m_ny), cy1 = cellOf(hy, m_sy, m_ny);
    const double reach2 = reach * reach;
    for (int cy = cy0; cy <= cy1; ++cy) {
        const size_t row = static_cast<size_t>(cy) * m_nx;
        const Entry* e = m_entries.data() + m_cellStart[row + cx0];
        const Entry* end = m_entries.data() + m_cellStart[row + cx1 + 1];
        for (; e < end; ++e) {
            const double dx = e->x - qx, dy = e->y - qy;
            if (dx * dx + dy * dy <= reach2) records.push_back(e->record);
        }
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return true;
}

size_t CPointGrid::GetMemoryBytes() const {
    return m_entries.capacity() * sizeof(Entry) + m_cellStart.capacity() * sizeof(uint32_t);
}
