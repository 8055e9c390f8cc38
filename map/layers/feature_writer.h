// CFeatureWriter: the one code that changes the files of a shapefile layer
// (or of a plain table): appends features and rows, updates shapes and
// attributes, deletes, takes back the record just added, and flushes. It
// holds no files of its own; a shape layer owns the writer of its files, and
// a script's recordset makes one over the files it opened.
//
// The rules every write follows:
// - a shape is prepared for the file first: rings turned as the format
//   defines them, its box and its Z and M ranges computed again;
// - an update is all or nothing (the engine journals it), and a record that
//   grows moves to the end under a new index, which the caller is given;
// - a feature written with its row either gets both or keeps its old shape
//   (a new feature with its row is the engine's ShpAppendFeature, the same
//   rule the desktop host's insert cursor and the pack follow);
// - nothing reports success after a failed write: the failing call returns
//   -1 or false and ErrorText() says what the engine said.
// Flush() makes what was written durable; writes without it are the
// system's (an end of the program loses none of them) but not the disk's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/double_rect.h"
#include "core/sketch_vertex.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_record.h"
#include "formats/shape/shp_engine.h"
#include "platform/text/text.h"

class CFeatureWriter {
public:
    CFeatureWriter() = default;
    // Over a shapefile (its own table unless another is given) or, with
    // shapes null, over a plain table.
    CFeatureWriter(ShpHandle shapes, DbfHandle table = nullptr) { Attach(shapes, table); }
    void Attach(ShpHandle shapes, DbfHandle table = nullptr);
    ShpHandle Shapes() const { return m_shapes; }
    DbfHandle Table() const { return m_table; }

    // ---- adding: the new record's index, -1 when refused or not written ----
    // Each appends a shape with a blank row.
    [[nodiscard]] int AddPoint(double x, double y, double z, double m);
    [[nodiscard]] int AddSegment(const DoublePoint& a, const DoublePoint& b);
    [[nodiscard]] int AddRectangle(const CDoubleRect& rect);
    [[nodiscard]] int AddEllipse(const CDoubleRect& rect, int pointsPerQuarter);
    // A line through the vertices, or a polygon closed back to the first,
    // each vertex with its height and measure.
    [[nodiscard]] int AddShape(int count, const SketchVertex* vertices, bool closed);
    [[nodiscard]] int AppendShape(ShapeRecord* shape);
    // The header's box and ranges as they were before a placeholder went in.
    struct Placeholder {
        int record = -1;
        uint8_t bounds[64] = {};
    };
    // A point lying nowhere, built in `buffer` (room for one point of the
    // file's type), for a cursor that sets its shape later: false when the
    // file holds no points.
    [[nodiscard]] bool MakePlaceholderPoint(ShapeRecord* buffer) const;
    // The same point appended; `kept` remembers the header's box and ranges
    // without it.
    [[nodiscard]] int AddPlaceholderPoint(ShapeRecord* buffer, Placeholder* kept);
    // A shape with its row, both or neither (a cursor's new record).
    [[nodiscard]] int AddFeature(ShapeRecord* shape, const uint8_t* row);
    // A row at the end of a plain table.
    [[nodiscard]] int AddRow(const uint8_t* row);

    // ---- changing ----
    // Writes the shape over the record: the new index (the same, or the end
    // when it grew), -1 when not written. The placeholder the record was
    // added as (if it is that record, still last) leaves the header's box
    // and ranges as if it had never been there.
    [[nodiscard]] int UpdateShape(int record, ShapeRecord* shape,
                                  const Placeholder* added = nullptr);
    // A feature edited whole (shape and row) at its place: a record the file
    // keeps shorter than the shape needs (a Z or M tail left out by another
    // program) moves to the end. When the row cannot be written the feature
    // keeps `original` (its shape's bytes before the edit) rather than half
    // of the edit. Flushes.
    [[nodiscard]] bool WriteFeature(int record, ShapeRecord* shape, const uint8_t* row,
                                    const std::vector<uint8_t>& original);
    // The row from `row` (null: the table's own buffer).
    [[nodiscard]] bool WriteRow(int record, const uint8_t* row = nullptr);
    // Deletes the record (shape and row; a plain table's row).
    [[nodiscard]] bool Delete(int record);
    // Takes back the record just added, when it is still there and not
    // deleted, and flushes: true when the files no longer hold it.
    [[nodiscard]] bool TakeBack(int record);
    [[nodiscard]] bool Flush();

    // What the engine said of the last failure.
    WString ErrorText() const;
    // The system's error behind the last failure (0: none).
    uint32_t SystemError() const;

private:
    int Added(int written);
    bool ShapeFailed();
    bool TableFailed();

    ShpHandle m_shapes = nullptr;
    DbfHandle m_table = nullptr;
    bool m_tableFailed = false;
    // False when a feature whose row failed could not get its old shape back.
    bool m_shapeKept = true;
};
