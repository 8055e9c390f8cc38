// CShapeFile: the object wrapper of an open shapefile for layers, the
// spatial index, packing and scripts. It holds the engine's handle, a table
// object attached (not owning) to the handle's `.dbf`, and a shape buffer of
// its own, so records read into it survive the engine's own reads. Callers
// use the engine's functions on its handle, table and buffer for the rest.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/double_rect.h"
#include "formats/dbf/dbf_table.h"
#include "formats/shape/point_grid.h"
#include "formats/shape/shape_record.h"
#include "formats/shape/shp_engine.h"

class CSpatialIndex;

class CShapeFile {
public:
    CShapeFile() = default;
    CShapeFile(ShpHandle shapefile, bool owns) { Attach(shapefile, owns); }
    CShapeFile(const CShapeFile&) = delete;
    CShapeFile& operator=(const CShapeFile&) = delete;
    virtual ~CShapeFile();

    // An owned handle held before is closed first.
    void Attach(ShpHandle shapefile, bool owns);
    bool Create(const WChar* path, int shapeType, int flags);
    bool Open(const WChar* path, int flags);
    // Closes the shapefile when owning or forced; always frees the buffer and
    // forgets the handle.
    void Close(bool force = false);
    // Deletes every file of the shapefile's set (kShapefileFiles: with its
    // indexes, projection and code page). 0 without doing anything when the object holds a
    // handle it does not own: the owner's files are not ours to remove.
    [[nodiscard]] int DeleteFiles();
    // The object's buffer, at least `size` and at least 48 bytes; null when
    // memory runs out (the old buffer is kept).
    ShapeRecord* ReserveBuffer(size_t size);
    // Reads a record into the object's buffer, grown as the record needs
    // (never below 48 bytes); null when it cannot be read, the buffer then
    // holding at least 48 bytes unless memory ran out.
    ShapeRecord* ReadIntoBuffer(int record);
    int IsNullShape(int record) const;
    // 1 when the box of the shape in the buffer meets the extent (touching counts).
    int ShapeIntersects(const CDoubleRect& extent) const;
    // The record index under the point by the file's geometry class, or -1.
    int HitTest(const DoublePoint& point, double* distance, double tolerance,
                const CDoubleRect* extent);
    int HitTestRecords(const DoublePoint& point, double* distance, double tolerance, int limit,
                       int members, const uint32_t* words);
    // The same through the spatial index: its candidates in the tolerance
    // square around the point (its result 0), and those alone. A file of
    // points is searched through its points held in memory instead
    // (CPointGrid), reading only the records that can be within the
    // tolerance, once they are held: the first such test starts making
    // them on a thread of its own (unless PreparePoints did) and tests go
    // through the index until they are ready. Records written later are
    // taken in one by one; the points are made again only when the file
    // was replaced (a pack) or many records were written.
    int HitTestIndexed(const DoublePoint& point, double* distance, double tolerance,
                       CSpatialIndex& index);
    // The same for a file that may have no index (null): a file of points
    // answers through its points held in memory whatever the index, and
    // until they are ready through the index and the records written since
    // it was made, or without an index through every record (in `extent`).
    int HitTestNear(const DoublePoint& point, double* distance, double tolerance,
                    CSpatialIndex* index, const CDoubleRect* extent);
    // Until the points are held, records written through the handle since
    // it was attached or since NoteIndexCurrent (the index was rebuilt) are
    // tested besides the index's candidates, and all records when more were
    // written than the handle keeps count of.
    void NoteIndexCurrent();
    // Starts making the points held for HitTestIndexed, for a file of points
    // that is not shared with other writers (no-op otherwise, or when they
    // are held or being made).
    void PreparePoints();
    // Stops making the points and forgets them (before the files are
    // replaced or renamed: the thread holds them open).
    void ForgetPoints();
    // The points are held and answer the next hit test (after taking in
    // what a finished thread made); WaitForPoints first waits for a thread
    // still making them (tests, benchmarks).
    bool PointsReady();
    bool WaitForPoints();
    // A new object owning a new shapefile with this one's type and fields.
    CShapeFile* CreateLike(const WChar* path) const;

    ShpHandle GetHandle() const { return m_shapefile; }
    CDbfTable& GetTable() { return m_table; }
    ShapeRecord* GetBuffer() const { return m_buffer; }
    bool Owns() const { return m_owns; }

private:
    ShpHandle m_shapefile = nullptr;
    CDbfTable m_table;
    ShapeRecord* m_buffer = nullptr;
    bool m_owns = false;
    // True when the held points answer for the records of the handle now.
    bool PointsAnswer();

    std::unique_ptr<CPointGrid> m_points;
    std::unique_ptr<CPointGridLoader> m_loader;
    bool m_pointsFailed = false;
    uint32_t m_failedAt = 0;
    uint32_t m_indexFrom = 0;
    std::vector<int32_t> m_near;
};
