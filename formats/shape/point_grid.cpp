#include "formats/shape/point_grid.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <utility>

#include "formats/dbf/file_io.h"
#include "formats/shape/index_entry.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/shp_internal.h"
#include "formats/shape/shp_visit.h"
#include "platform/byte_order.h"
#include "platform/fs/fs.h"

namespace {

// Coordinates further apart than this are not held as floats.
constexpr double kFloatReach = 1e30;

bool Finite(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

std::mutex g_hookMutex;
std::function<void()> g_buildHook;

// Calls `take(x, y, record)` for every finite point of a record.
template <class Take>
bool RecordPoints(const ShapeRecord* r, int record, Take& t) {
    const int n = ShpGetPointCount(r);
    const uint8_t* points = ShapeGetPoints(r);
    for (int i = 0; i < n && points; ++i) {
        const DoublePoint q = ShapeLoadPoint(points, i);
        if (Finite(q.x, q.y) && !t(q.x, q.y, record)) return false;
    }
    return true;
}

// Calls `take(x, y, record)` for every finite point of every record, deleted
// rows too; false when the walk fails.
template <class Take>
bool EachPoint(ShpHandle h, Take&& take) {
    using T = std::remove_reference_t<Take>;
    auto visit = [](ShpHandle, int record, ShapeRecord* r, void* user) {
        return RecordPoints(r, record, *static_cast<T*>(user)) ? 1 : 0;
    };
    return ShpForEachMapped(h, visit, &take, nullptr, 0, -1, kShpVisitDeletedRows) != 0;
}

// The same over the shared views of a shapefile: every record the `.shx`
// view and the count name, deleted ones too (the table is not read). The
// pages walked are given back as the walk goes, so that a walk over a
// large file holds a few megabytes of it, not all of it.
template <class Take>
bool EachPoint(const CPointGrid::Source& s, Take&& take) {
    constexpr uint64_t kKeep = 2 << 20;
    const uint8_t* shp = static_cast<const uint8_t*>(s.shp->Data());
    const uint8_t* shx = static_cast<const uint8_t*>(s.shx->Data());
    const int64_t shpSize = static_cast<int64_t>(s.shp->Size());
    const int64_t shxSize = static_cast<int64_t>(s.shx->Size());
    uint64_t shpFrom = 0, shxFrom = 0;
    struct Release {
        const CPointGrid::Source& s;
        ~Release() {
            fioReleaseView(*s.shp, 0, s.shp->Size());
            fioReleaseView(*s.shx, 0, s.shx->Size());
        }
    } release{s};
    const int last = std::min(s.records, index_entry::Count(shxSize));
    for (int i = 0; i < last; ++i) {
        const int64_t at = index_entry::Position(i);
        const index_entry::Words w = index_entry::Decode(shx + at);
        const int64_t offset = index_entry::Bytes(w.offset);
        if (offset < 100 || offset + 8 > shpSize) return false;
        const uint8_t* rh = shp + offset;
        const int64_t length =
            2 * static_cast<int64_t>(static_cast<int32_t>(byte_order::LoadBe32(rh + 4)));
        if (length < 0 || offset + 8 + length > shpSize) return false;
        if (static_cast<uint64_t>(at) > shxFrom + kKeep) {
            fioReleaseView(*s.shx, shxFrom, static_cast<uint64_t>(at) - shxFrom);
            shxFrom = static_cast<uint64_t>(at);
        }
        if (static_cast<uint64_t>(offset) > shpFrom + kKeep) {
            fioReleaseView(*s.shp, shpFrom, static_cast<uint64_t>(offset) - shpFrom);
            shpFrom = static_cast<uint64_t>(offset);
        }
        // Deleted and null records hold no points.
        if (static_cast<int32_t>(byte_order::LoadBe32(rh)) <= 0 || length < 4) continue;
        const ShapeRecord* r = AsShapeRecord(rh + 8);
        if (ShapeLoadInt(rh + 8) <= 0) continue;
        if (!ShapeValidateRecord(r, static_cast<size_t>(length))) return false;
        if (!RecordPoints(r, i, take)) return false;
    }
    return true;
}

}  // namespace

CPointGrid::Source CPointGrid::ShareViews(ShpHandle h) {
    Source s;
    // A damaged file's entries are found by walking `.shp`, not in `.shx`.
    if (!h || ShpIsDamaged(h)) return s;
    s.shp = fioShareView(ShpGetMainFile(h));
    s.shx = fioShareView(ShpGetIndexFile(h));
    s.records = ShpGetRecordCount(h);
    s.geometryClass = GetShapeGeometryClass(h);
    if (!s.shp || !s.shx) s = Source();
    return s;
}

int CPointGrid::Cell(double x, double y) const {
    const int cx = std::clamp(static_cast<int>((x - m_x0) * m_sx), 0, m_nx - 1);
    const int cy = std::clamp(static_cast<int>((y - m_y0) * m_sy), 0, m_ny - 1);
    return cy * m_nx + cx;
}

void CPointGrid::SetBuildHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_buildHook = std::move(hook);
}

template <class Walk>
bool CPointGrid::Fill(int geometryClass, Walk&& each, const std::atomic<bool>* stop) {
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            hook = g_buildHook;
        }
        if (hook) hook();
    }
    m_built = false;
    m_cellStart = {};
    m_entries = {};
    m_extra = {};
    if (geometryClass != 0) return false;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // The corners and the number of points.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    int64_t count = 0;
    if (!each([&](double x, double y, int) {
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
            return ++count <= kMaxPoints && ((count & 0xFFFF) != 0 || !stopped());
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
        m_nx =
            static_cast<int>(std::clamp<double>(std::round(across), 1, static_cast<double>(cells)));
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
    int64_t counted = 0;
    if (!each([&](double x, double y, int) {
            ++start[static_cast<size_t>(Cell(x, y)) + 1];
            return (++counted & 0xFFFF) != 0 || !stopped();
        }))
        return false;
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    if (start.back() != count) return false;  // the file changed under the walks
    std::vector<Entry> entries(static_cast<size_t>(count));
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    int64_t placed = 0;
    if (!each([&](double x, double y, int record) {
            if (++placed > count) return false;
            const size_t c = static_cast<size_t>(Cell(x, y));
            uint32_t& at = next[c];
            if (at >= start[c + 1]) return false;
            entries[at++] = Entry{static_cast<float>(x - x0), static_cast<float>(y - y0), record};
            return (placed & 0xFFFF) != 0 || !stopped();
        }) ||
        placed != count)
        return false;
    m_cellStart = std::move(start);
    m_entries = std::move(entries);
    m_built = true;
    return true;
}

bool CPointGrid::Build(ShpHandle h, const std::atomic<bool>* stop) {
    m_handle = h;
    m_changes = ShpGetChangeCount(h);
    m_recordCount = ShpGetRecordCount(h);
    return Fill(
        h ? GetShapeGeometryClass(h) : -1, [h](auto&& take) { return EachPoint(h, take); }, stop);
}

bool CPointGrid::Build(const Source& s, const std::atomic<bool>* stop) {
    m_handle = nullptr;
    m_changes = 0;
    m_recordCount = s.records;
    return Fill(
        s.shp && s.shx ? s.geometryClass : -1, [&s](auto&& take) { return EachPoint(s, take); },
        stop);
}

bool CPointGrid::IsCurrent(ShpHandle h) const {
    return h && h == m_handle && ShpGetChangeCount(h) == m_changes &&
           ShpGetRecordCount(h) == m_recordCount;
}

void CPointGrid::Stamp(ShpHandle h, uint32_t changes, int records) {
    m_handle = h;
    m_changes = changes;
    m_recordCount = records;
}

bool CPointGrid::CatchUp(ShpHandle h) {
    if (IsCurrent(h)) return true;
    if (!m_built || !h || h != m_handle || !ShpGetWrittenSince(h, m_changes, &m_written))
        return false;
    // Records counted since the grid was made (appended, or written by a
    // handle whose headers this one reads now).
    const int count = ShpGetRecordCount(h);
    for (int record = std::max(m_recordCount, 0); record < count; ++record)
        m_written.push_back(record);
    std::sort(m_written.begin(), m_written.end());
    m_written.erase(std::unique(m_written.begin(), m_written.end()), m_written.end());
    auto take = [this](double x, double y, int record) {
        m_extra.push_back(Extra{x, y, record});
        return true;
    };
    for (const int32_t record : m_written) {
        if (record >= count) continue;
        // A record that cannot be read (deleted, damaged) adds nothing: its
        // old points, if any, stay candidates.
        if (ShapeRecord* r = ShpReadShape(h, record)) RecordPoints(r, record, take);
    }
    m_changes = ShpGetChangeCount(h);
    m_recordCount = count;
    return true;
}

bool CPointGrid::Near(const DoublePoint& p, double tolerance, std::vector<int32_t>& records) const {
    records.clear();
    if (!m_built || !Finite(p.x, p.y) || !std::isfinite(tolerance) || tolerance < 0) return false;
    // Points taken in since, exactly as read (with room for the distance's
    // own rounding).
    const double near2 = tolerance * tolerance * (1 + std::ldexp(1.0, -40));
    for (const Extra& e : m_extra) {
        const double dx = e.x - p.x, dy = e.y - p.y;
        if (dx * dx + dy * dy <= near2) records.push_back(e.record);
    }
    const double reach = tolerance + m_slack +
                         (std::fabs(p.x) + std::fabs(p.y)) * std::ldexp(1.0, -48) +
                         tolerance * std::ldexp(1.0, -40);
    const double qx = p.x - m_x0, qy = p.y - m_y0;
    // The cells the square of `reach` around the point meets.
    const double lx = qx - reach, hx = qx + reach, ly = qy - reach, hy = qy + reach;
    const double wx = m_sx > 0 ? m_nx / m_sx : 0, wy = m_sy > 0 ? m_ny / m_sy : 0;
    if (hx < 0 || hy < 0 || lx > wx || ly > wy) {
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
        return true;
    }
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
    return m_entries.capacity() * sizeof(Entry) + m_cellStart.capacity() * sizeof(uint32_t) +
           m_extra.capacity() * sizeof(Extra);
}

// ---- building on a thread of its own ----

CPointGridLoader::CPointGridLoader(ShpHandle caller)
    : m_changes(ShpGetChangeCount(caller)),
      m_records(ShpGetRecordCount(caller)),
      m_source(CPointGrid::ShareViews(caller)) {
    if (m_source.shp)
        m_thread = std::thread([this] { RunOnViews(); });
    else
        m_thread = std::thread([this, path = WString(ShpGetPath(caller))] { Run(path); });
}

CPointGridLoader::~CPointGridLoader() {
    m_stop.store(true, std::memory_order_relaxed);
    Wait();
}

void CPointGridLoader::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

void CPointGridLoader::Run(WString path) {
    // A handle of its own: the caller's handle keeps read-ahead blocks,
    // views and cached index entries that its thread alone may touch. Opened
    // read-only and sharing reads and writes, it keeps the caller's writers
    // out of nothing, and it never settles a replacement of the files that
    // the caller's side may be making.
    ShpHandle own = ShpOpenDuringSwap(path.c_str(), 0);
    auto grid = std::make_unique<CPointGrid>();
    const bool built = own && grid->Build(own, &m_stop);
    if (own) {
        m_seen = ShpGetRecordCount(own);
        static_cast<void>(ShpClose(own));  // read-only: nothing to write
    }
    if (built && !m_stop.load(std::memory_order_relaxed)) m_grid = std::move(grid);
    m_done.store(true, std::memory_order_release);
}

void CPointGridLoader::RunOnViews() {
    auto grid = std::make_unique<CPointGrid>();
    const bool built = grid->Build(m_source, &m_stop);
    m_seen = std::min(m_source.records, m_records);
    // The views go with the thread's work: the caller may have given them
    // up meanwhile, and then they are unmapped here.
    m_source = CPointGrid::Source();
    if (built && !m_stop.load(std::memory_order_relaxed)) m_grid = std::move(grid);
    m_done.store(true, std::memory_order_release);
}

std::unique_ptr<CPointGrid> CPointGridLoader::Take(ShpHandle caller) {
    Wait();
    if (!m_grid) return nullptr;
    // Records the thread saw beyond the caller's count at the start were
    // being written then: they are taken in again with the rest.
    m_grid->Stamp(caller, m_changes, std::min(m_seen, m_records));
    return std::move(m_grid);
}
