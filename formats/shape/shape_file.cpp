#include "formats/shape/shape_file.h"

#include <algorithm>
#include <memory>

#include "core/path.h"
#include "core/side_files.h"
#include "formats/shape/point_grid.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shapefile_set.h"
#include "formats/shape/spatial_index.h"
#include "platform/fs/fs.h"

CShapeFile::~CShapeFile() {
    Close(false);
}

void CShapeFile::Attach(ShpHandle shapefile, bool owns) {
    // A handle we own would leak if it were simply forgotten.
    if (m_shapefile && m_owns && m_shapefile != shapefile) (void)ShpClose(m_shapefile);
    m_table.Attach(shapefile ? ShpGetTable(shapefile) : nullptr, false);
    ForgetPoints();
    m_indexFrom = ShpGetChangeCount(shapefile);
    m_shapefile = shapefile;
    m_owns = shapefile != nullptr && owns;
}

bool CShapeFile::Create(const WChar* path, int shapeType, int flags) {
    Close(false);
    ShpHandle h = ShpCreate(path, shapeType, flags);
    if (!h) return false;
    Attach(h, true);
    return true;
}

bool CShapeFile::Open(const WChar* path, int flags) {
    Close(false);
    ShpHandle h = ShpOpen(path, flags);
    if (!h) return false;
    Attach(h, true);
    return true;
}

void CShapeFile::Close(bool force) {
    m_table.Attach(nullptr, false);
    // Writers flush (and tell a failure) before the files close; what a
    // close adds is a header already pending, kept by ShpFlush's failure.
    if (m_shapefile && (m_owns || force)) (void)ShpClose(m_shapefile);
    m_shapefile = nullptr;
    m_owns = false;
    ForgetPoints();
    ShapeFreeBuffer(m_buffer);
    m_buffer = nullptr;
}

int CShapeFile::DeleteFiles() {
    if (m_shapefile && !m_owns) return 0;
    const WString path = m_shapefile ? WString(ShpGetPath(m_shapefile)) : WString();
    Close(false);
    if (path.empty()) return 0;
    for (const WChar* ext : kShapefileFiles) fs::DeleteFile(SideFilePath(path, ext));
    return 1;
}

ShapeRecord* CShapeFile::ReserveBuffer(size_t size) {
    ShapeRecord* b = ShapeHeapRealloc(m_buffer, size < 48 ? 48 : size);
    if (b) m_buffer = b;
    return b;
}

ShapeRecord* CShapeFile::ReadIntoBuffer(int record) {
    if (!m_buffer && !ReserveBuffer(48)) return nullptr;
    return ShpReadShapeInto(m_shapefile, record, &m_buffer);
}

int CShapeFile::IsNullShape(int record) const {
    return ShpIsRecordDeleted(m_shapefile, record);
}

int CShapeFile::ShapeIntersects(const CDoubleRect& e) const {
    CDoubleRect box;
    if (!m_buffer || !ShpGetShapeBounds(m_buffer, &box)) return 0;
    return box.xmin <= e.xmax && box.xmax >= e.xmin && box.ymin <= e.ymax && box.ymax >= e.ymin ? 1
                                                                                                : 0;
}

namespace {

// Points are held for files of points that no other writer shares.
bool HoldsPoints(ShpHandle h) {
    return h && GetShapeGeometryClass(h) == 0 && !(ShpGetOpenFlags(h) & kShpShareAll);
}

// The hit test of the file's geometry class: nearest point, nearest line or
// containing polygon (at distance 0). The distance is given only for a hit.
template <class Point, class Line, class Polygon>
int HitByClass(ShpHandle h, double* distance, Point point, Line line, Polygon polygon) {
    double d = 0;
    int found = -1;
    switch (GetShapeGeometryClass(h)) {
        case 0:
            found = point(&d);
            break;
        case 1:
            found = line(&d);
            break;
        case 2:
            found = polygon();
            d = 0;
            break;
        default:
            return -1;
    }
    if (found >= 0 && distance) *distance = d;
    return found;
}

}  // namespace

int CShapeFile::HitTest(const DoublePoint& p, double* distance, double tolerance,
                        const CDoubleRect* extent) {
    if (!m_shapefile) return -1;
    ShpHandle h = m_shapefile;
    return HitByClass(
        h, distance, [&](double* d) { return FindNearestPoint(h, p, tolerance, d, extent, false); },
        [&](double* d) { return FindNearestLine(h, p, tolerance, d, extent, false); },
        [&] { return FindContainingPolygon(h, p, tolerance, extent, false); });
}

int CShapeFile::HitTestRecords(const DoublePoint& p, double* distance, double tolerance, int limit,
                               int members, const uint32_t* words) {
    if (!m_shapefile) return -1;
    ShpHandle h = m_shapefile;
    return HitByClass(
        h, distance,
        [&](double* d) { return FindNearestPointInSet(h, p, tolerance, d, limit, members, words); },
        [&](double* d) { return FindNearestLineInSet(h, p, tolerance, d, limit, members, words); },
        [&] { return FindContainingPolygonInSet(h, p, tolerance, limit, members, words); });
}

int CShapeFile::HitTestIndexed(const DoublePoint& p, double* distance, double tolerance,
                               CSpatialIndex& index) {
    return HitTestNear(p, distance, tolerance, &index, nullptr);
}

int CShapeFile::HitTestNear(const DoublePoint& p, double* distance, double tolerance,
                            CSpatialIndex* index, const CDoubleRect* extent) {
    if (!m_shapefile) return -1;
    if (PointsAnswer()) {
        if (m_points->Near(p, tolerance, m_near)) {
            double d = 0;
            const int found = FindNearestPointInList(m_shapefile, p, tolerance, &d, m_near.data(),
                                                     static_cast<int>(m_near.size()));
            if (found >= 0 && distance) *distance = d;
            return found;
        }
    }
    if (!index) return HitTest(p, distance, tolerance, extent);
    const CDoubleRect square(p.x - tolerance, p.y - tolerance, p.x + tolerance, p.y + tolerance);
    const ERecordSet* set = index->QueryRect(square, 0) > 0 ? index->GetResultSet(0) : nullptr;
    if (HoldsPoints(m_shapefile)) {
        // Records written through the handle since the index was made may
        // lie elsewhere than it says: they are read too, and every record
        // when they are no longer all known.
        if (!ShpGetWrittenSince(m_shapefile, m_indexFrom, &m_near))
            return HitTest(p, distance, tolerance, nullptr);
        if (!m_near.empty()) {
            for (int number = set ? set->FindNext(0) : 0; number > 0;
                 number = set->FindNext(number))
                m_near.push_back(number - 1);
            std::sort(m_near.begin(), m_near.end());
            m_near.erase(std::unique(m_near.begin(), m_near.end()), m_near.end());
            double d = 0;
            const int found = FindNearestPointInList(m_shapefile, p, tolerance, &d, m_near.data(),
                                                     static_cast<int>(m_near.size()));
            if (found >= 0 && distance) *distance = d;
            return found;
        }
    }
    if (!set) return -1;
    ShpHandle h = m_shapefile;
    return HitByClass(
        h, distance, [&](double* d) { return FindNearestPointInSet(h, p, tolerance, d, *set); },
        [&](double* d) { return FindNearestLineInSet(h, p, tolerance, d, *set); },
        [&] { return FindContainingPolygonInSet(h, p, tolerance, *set); });
}

void CShapeFile::PreparePoints() {
    if (m_loader || m_points || !HoldsPoints(m_shapefile)) return;
    m_pointsFailed = false;
    m_loader = std::make_unique<CPointGridLoader>(m_shapefile);
}

void CShapeFile::ForgetPoints() {
    m_loader.reset();
    m_points.reset();
    m_pointsFailed = false;
}

bool CShapeFile::PointsAnswer() {
    if (!HoldsPoints(m_shapefile)) return false;
    if (m_loader && m_loader->IsDone()) {
        const uint32_t started = m_loader->GetStartChanges();
        std::unique_ptr<CPointGrid> made = m_loader->Take(m_shapefile);
        m_loader.reset();
        if (made) {
            m_points = std::move(made);
        } else if (!m_points) {
            m_pointsFailed = true;
            m_failedAt = started;
        }
    }
    // Records replaced (a pack) or too many written to follow: the points
    // are made anew.
    if (m_points && !m_points->CatchUp(m_shapefile)) m_points.reset();
    if (!m_points) {
        // Points that could not be made (a record that cannot be read, too
        // many points, or one caught half written by this handle) are tried
        // again once something was written since that try began.
        if (!m_pointsFailed || m_failedAt != ShpGetChangeCount(m_shapefile)) PreparePoints();
        return false;
    }
    // Many points taken in one by one slow every tap: the grid is made
    // again beside them, and the old one answers until then.
    if (!m_loader &&
        m_points->GetExtraCount() > std::max<size_t>(4096, m_points->GetGridCount() / 16))
        m_loader = std::make_unique<CPointGridLoader>(m_shapefile);
    return m_points->HasPoints();
}

void CShapeFile::NoteIndexCurrent() {
    m_indexFrom = ShpGetChangeCount(m_shapefile);
}

bool CShapeFile::PointsReady() {
    return PointsAnswer();
}

bool CShapeFile::WaitForPoints() {
    // A try spoilt by writes made meanwhile starts another one.
    for (;;) {
        if (m_loader) m_loader->Wait();
        if (PointsAnswer()) return true;
        if (!m_loader) return false;
    }
}

CShapeFile* CShapeFile::CreateLike(const WChar* path) const {
    if (!m_shapefile) return nullptr;
    ShpHandle h = ShpCreateLike(path, m_shapefile);
    if (!h) return nullptr;
    return new CShapeFile(h, true);
}
