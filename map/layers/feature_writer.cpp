#include "map/layers/feature_writer.h"

#include <cfloat>
#include <cstring>

#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_geometry.h"

namespace {

// The header's box and its Z and M ranges: bytes 36 to 100.
constexpr size_t kHeaderBoundsOffset = 36;
constexpr size_t kHeaderBoundsSize = 64;

}  // namespace

void CFeatureWriter::Attach(ShpHandle shapes, DbfHandle table) {
    m_shapes = shapes;
    m_table = table ? table : (shapes ? ShpGetTable(shapes) : nullptr);
    m_tableFailed = false;
}

int CFeatureWriter::Added(int written) {
    m_tableFailed = false;
    if (!m_shapes || written < 0) return -1;
    return ShpGetRecordCount(m_shapes) - 1;
}

bool CFeatureWriter::ShapeFailed() {
    m_tableFailed = false;
    return false;
}

bool CFeatureWriter::TableFailed() {
    m_tableFailed = true;
    return false;
}

// ---- adding ----

int CFeatureWriter::AddPoint(double x, double y, double z, double m) {
    return Added(m_shapes ? ShpAppendPointZM(m_shapes, x, y, z, m) : -1);
}

int CFeatureWriter::AddSegment(const DoublePoint& a, const DoublePoint& b) {
    return Added(m_shapes ? ShpAppendSegment(m_shapes, a, b) : -1);
}

int CFeatureWriter::AddRectangle(const CDoubleRect& rect) {
    return Added(m_shapes ? ShpAppendRectangle(m_shapes, rect) : -1);
}

int CFeatureWriter::AddEllipse(const CDoubleRect& rect, int pointsPerQuarter) {
    return Added(m_shapes ? ShpAppendEllipse(m_shapes, rect, pointsPerQuarter) : -1);
}

int CFeatureWriter::AppendShape(ShapeRecord* shape) {
    return Added(m_shapes && shape ? ShpAppendShape(m_shapes, shape) : -1);
}

int CFeatureWriter::AddShape(int count, const SketchVertex* vertices, bool closed) {
    ShpHandle h = m_shapes;
    if (!h || !vertices || count < 2 || (closed && count < 3)) return -1;
    const int type = ShpGetShapeType(h);
    if (!IsLineOrPolygonShapeType(type)) return -1;
    const int total = count + (closed ? 1 : 0);
    const size_t size = ShapeRecordSize(type, 1, total);
    if (size == 0) return -1;
    ShapeRecord* r = ShapeHeapRealloc(nullptr, size);
    if (!r) return -1;
    int result = -1;
    if (ShapeInitRecord(h, type, 1, total, r)) {
        if (uint8_t* parts = ShapeGetParts(r)) ShapeStoreInt(parts, 0);
        // Each vertex with its height and measure (from the GPS, a dialog or
        // a script); a closed shape repeats the first at the end.
        uint8_t* points = ShapeGetPoints(r);
        uint8_t* z = ShapeGetZArray(r);
        uint8_t* m = ShapeGetMArray(r);
        for (int i = 0; i < total; ++i) {
            const SketchVertex& v = vertices[i < count ? i : 0];
            if (points) ShapeStorePoint(points, i, DoublePoint{v.x, v.y});
            if (z) ShapeStoreDouble(z + 8 * i, v.z);
            if (m) ShapeStoreDouble(m + 8 * i, v.m);
        }
        // Rings as the format defines them, whichever way they were tapped.
        ShapePrepareForWrite(r);
        result = AppendShape(r);
    }
    ShapeFreeBuffer(r);
    return result;
}

bool CFeatureWriter::MakePlaceholderPoint(ShapeRecord* buffer) const {
    ShpHandle h = m_shapes;
    if (!h || !buffer || !IsPointShapeType(ShpGetShapeType(h))) return false;
    if (!ShapeInitRecord(h, ShpGetShapeType(h), 1, 1, buffer)) return false;
    ShpSetPartPointXYZM(h, 0, -DBL_MAX, -DBL_MAX, 0.0, kNoDataMeasure, buffer);
    return true;
}

int CFeatureWriter::AddPlaceholderPoint(ShapeRecord* buffer, Placeholder* kept) {
    ShpHandle h = m_shapes;
    if (!MakePlaceholderPoint(buffer)) return -1;
    // Other readers see the new record at once; until its shape is set it
    // lies nowhere.
    Placeholder before;
    std::memcpy(before.bounds, ShpGetHeader(h) + kHeaderBoundsOffset, kHeaderBoundsSize);
    const int record = AppendShape(buffer);
    if (record < 0) return -1;
    before.record = record;
    if (kept) *kept = before;
    return record;
}

int CFeatureWriter::AddFeature(ShapeRecord* shape, const uint8_t* row) {
    if (!m_shapes || !shape || !row) return Added(-1);
    ShapePrepareForWrite(shape);
    return Added(ShpAppendFeature(m_shapes, shape, row));
}

int CFeatureWriter::AddRow(const uint8_t* row) {
    if (!m_table || !row || !DbfWriteRecord(m_table, kDbfAppend, row)) {
        TableFailed();
        return -1;
    }
    m_tableFailed = false;
    return DbfGetRecordCount(m_table) - 1;
}

// ---- changing ----

int CFeatureWriter::UpdateShape(int record, ShapeRecord* shape, const Placeholder* added) {
    ShpHandle h = m_shapes;
    m_tableFailed = false;
    if (!h || !shape) return -1;
    // An edit may have turned a ring or moved a height out of its range.
    ShapePrepareForWrite(shape);
    // The header's box and ranges without the placeholder (its Z of 0 would
    // stay in the Z range for good).
    uint8_t* bounds = ShpGetHeader(h) + kHeaderBoundsOffset;
    uint8_t now[kHeaderBoundsSize];
    std::memcpy(now, bounds, kHeaderBoundsSize);
    const bool placeholder = added && added->record == record && record == ShpGetRecordCount(h) - 1;
    if (placeholder) std::memcpy(bounds, added->bounds, kHeaderBoundsSize);
    // All or nothing: a grown record moves to the end under a new index.
    const int written = ShpUpdateShape(h, record, shape);
    if (written < 0) std::memcpy(bounds, now, kHeaderBoundsSize);
    return written;
}

bool CFeatureWriter::WriteFeature(int record, ShapeRecord* shape, const uint8_t* row,
                                  const std::vector<uint8_t>& original) {
    ShpHandle h = m_shapes;
    m_tableFailed = false;
    m_shapeKept = true;
    if (!h || !m_table || !shape || record < 0) return false;
    ShapePrepareForWrite(shape);
    // In place; a record the file keeps shorter than its type's full size
    // cannot hold the edited shape there, and moves to the end instead.
    const bool fits =
        ShapeGetRecordSize(shape) <= static_cast<size_t>(ShpGetContentLength(h, record));
    if ((fits ? ShpRewriteShape(h, record, shape) : ShpUpdateShape(h, record, shape)) < 0)
        return ShapeFailed();
    if (!DbfWriteRecord(m_table, record, row)) {
        // The feature keeps its old shape rather than half of the edit.
        if (!original.empty()) {
            if (ShapeRecord* old = ShapeHeapRealloc(nullptr, original.size())) {
                std::memcpy(ShapeBytes(old), original.data(), original.size());
                // The row's failure is the one told; a shape that could not
                // go back is told with it (ErrorText).
                m_shapeKept = ShpRewriteShape(h, record, old) >= 0;
                ShapeFreeBuffer(old);
            }
        }
        return TableFailed();
    }
    return Flush();
}

bool CFeatureWriter::WriteRow(int record, const uint8_t* row) {
    if (!m_table || !DbfWriteRecord(m_table, record, row)) return TableFailed();
    m_tableFailed = false;
    return true;
}

bool CFeatureWriter::Delete(int record) {
    m_tableFailed = false;
    if (m_shapes) return ShpDeleteShape(m_shapes, record, 1) > 0 || ShapeFailed();
    if (!m_table || DbfDeleteRecord(m_table, record) <= 0) return TableFailed();
    return true;
}

bool CFeatureWriter::TakeBack(int record) {
    ShpHandle h = m_shapes;
    m_tableFailed = false;
    if (!h) return false;
    bool removed = true;
    if (record >= 0 && record < ShpGetRecordCount(h) && !ShpIsRecordDeleted(h, record))
        removed = ShpDeleteShape(h, record, 1) != 0;
    if (!Flush()) removed = false;
    return removed;
}

bool CFeatureWriter::Flush() {
    m_tableFailed = false;
    if (m_shapes) return ShpFlush(m_shapes) != 0;
    if (m_table && !DbfFlush(m_table)) return TableFailed();
    return m_table != nullptr;
}

uint32_t CFeatureWriter::SystemError() const {
    uint32_t system = 0;
    if (m_tableFailed && m_table)
        DbfGetError(m_table, &system);
    else if (m_shapes)
        ShpGetError(m_shapes, &system);
    return system;
}

WString CFeatureWriter::ErrorText() const {
    const WChar* text = nullptr;
    if (m_tableFailed && m_table)
        text = DbfGetErrorInfo(m_table);
    else if (m_shapes)
        text = ShpGetErrorText(m_shapes);
    WString said = text ? WString(text) : WString();
    if (m_tableFailed && !m_shapeKept && m_shapes)
        if (const WChar* shapeText = ShpGetErrorText(m_shapes)) said += u"\n" + WString(shapeText);
    return said;
}
