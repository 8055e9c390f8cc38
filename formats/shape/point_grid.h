// CPointGrid: the points of a point or multipoint shapefile held in memory
// for hit tests. Each point is kept as two floats measured from the lower
// left corner of all points, with its record index, ordered by the cell of a
// grid over the points (about one cell for every two points), so that a tap
// looks at the points of the few cells around it, in one stretch of memory,
// and reads only the records of those that can lie within its tolerance.
//
// Memory: 12 bytes a point and 4 a cell, about 14 bytes a point (14 MB for
// a million); files of more than kMaxPoints points are not held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/double_rect.h"
#include "formats/shape/shape_record.h"

class CPointGrid {
public:
    static constexpr int kMaxPoints = 1 << 24;

    // Takes every point of every record of `h`, rows marked deleted too (a
    // row can be recalled; the hit test reads the rows of what it finds).
    // False, holding no points, for a file of lines or polygons, one of more
    // than kMaxPoints points or of coordinates too far apart for floats, or
    // when a record cannot be read; IsCurrent is true after either.
    bool Build(ShpHandle h);
    // Built from the records `h` holds now: no write through it since and
    // the same record count.
    bool IsCurrent(ShpHandle h) const;
    bool HasPoints() const { return m_built; }
    // The record indexes, ascending and each once, of every point within
    // `tolerance` of `p`, and of points just beyond it that the floats'
    // rounding cannot tell apart. False (nothing found) for a point or
    // tolerance that is not finite.
    bool Near(const DoublePoint& p, double tolerance, std::vector<int32_t>& records) const;
    size_t GetMemoryBytes() const;

private:
    struct Entry {
        float x, y;
        int32_t record;
    };
    int Cell(double x, double y) const;

    ShpHandle m_handle = nullptr;
    uint32_t m_changes = 0;
    int m_recordCount = -1;
    bool m_built = false;
    // Lower left corner of the points, cells along x and y, cells per unit.
    double m_x0 = 0, m_y0 = 0;
    int m_nx = 0, m_ny = 0;
    double m_sx = 0, m_sy = 0;
    // How far a stored point may lie from the true one (its float and the
    // differences taken on the way), with room to spare.
    double m_slack = 0;
    // Cell c holds m_entries[m_cellStart[c] .. m_cellStart[c + 1]), cells
    // numbered row by row (y, then x).
    std::vector<uint32_t> m_cellStart;
    std::vector<Entry> m_entries;
};
