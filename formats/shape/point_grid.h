// CPointGrid: the points of a point or multipoint shapefile held in memory
// for hit tests. Each point is kept as two floats measured from the lower
// left corner of all points, with its record index, ordered by the cell of a
// grid over the points (about one cell for every two points), so that a tap
// looks at the points of the few cells around it, in one stretch of memory,
// and reads only the records of those that can lie within its tolerance.
//
// Memory: 12 bytes a point and 4 a cell, about 14 bytes a point (14 MB for
// a million); files of more than kMaxPoints points are not held.
//
// Records written after the grid was made are taken in one by one
// (CatchUp): their points are kept beside the grid and looked at by every
// tap, while the grid's own entries of those records stay (a tap reads the
// records it finds, so a point that moved away is only a candidate too many).
//
// CPointGridLoader makes a grid on a thread of its own, so that opening a
// layer of millions of points does not make a tap wait. It reads the views
// of `.shp` and `.shx` that the caller's handle shares with it (the
// handle's own kept views when it has them: the files are not mapped
// twice), and gives back the pages it walked as it goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/double_rect.h"
#include "formats/shape/shape_record.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

class CPointGrid {
public:
    static constexpr int kMaxPoints = 1 << 24;

    // The views of a shapefile's `.shp` and `.shx` shared by its handle
    // (fioShareView), its record count and geometry class then. Empty when
    // they cannot be shared (a damaged file, a view that cannot be made).
    struct Source {
        std::shared_ptr<const fs::FileMapping> shp, shx;
        int records = 0;
        int geometryClass = -1;
    };
    // Made on the handle's thread.
    static Source ShareViews(ShpHandle h);

    // Takes every point of every record of `h`, rows marked deleted too (a
    // row can be recalled; the hit test reads the rows of what it finds).
    // False, holding no points, for a file of lines or polygons, one of more
    // than kMaxPoints points or of coordinates too far apart for floats, or
    // when a record cannot be read or `stop` was set; IsCurrent is true
    // after either.
    bool Build(ShpHandle h, const std::atomic<bool>* stop = nullptr);
    // The same from shared views, on any thread; the grid is then stamped
    // by the caller (Stamp).
    bool Build(const Source& source, const std::atomic<bool>* stop = nullptr);
    // Built from the records `h` holds now: no write through it since and
    // the same record count.
    bool IsCurrent(ShpHandle h) const;
    // Makes the grid stand for the records of `h` as they were at its change
    // count `changes`, when it held `records` records (a grid built from
    // another handle on the same files).
    void Stamp(ShpHandle h, uint32_t changes, int records);
    // Takes in the records written through `h` since the stamp and those
    // counted since (reading them through `h`). False when the grid cannot
    // tell what changed (another handle, files replaced, many writes): it
    // must be built again.
    bool CatchUp(ShpHandle h);
    // Points of records taken in by CatchUp.
    size_t GetExtraCount() const { return m_extra.size(); }
    size_t GetGridCount() const { return m_entries.size(); }
    bool HasPoints() const { return m_built; }
    // The record indexes, ascending and each once, of every point within
    // `tolerance` of `p`, and of points just beyond it that the floats'
    // rounding cannot tell apart. False (nothing found) for a point or
    // tolerance that is not finite.
    bool Near(const DoublePoint& p, double tolerance, std::vector<int32_t>& records) const;
    size_t GetMemoryBytes() const;

    // Called at the start of every Build, on the thread that builds (tests).
    static void SetBuildHook(std::function<void()> hook);

private:
    struct Entry {
        float x, y;
        int32_t record;
    };
    struct Extra {
        double x, y;
        int32_t record;
    };
    int Cell(double x, double y) const;
    template <class Walk>
    bool Fill(int geometryClass, Walk&& each, const std::atomic<bool>* stop);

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
    std::vector<Extra> m_extra;
    std::vector<int32_t> m_written;
};

class CPointGridLoader {
public:
    // Starts building from the views `caller` shares (from a handle of its
    // own on the same files when it cannot share them), as the records are
    // now: the caller's change count and record count are kept for Take.
    explicit CPointGridLoader(ShpHandle caller);
    // Stops the build and waits for its thread.
    ~CPointGridLoader();
    CPointGridLoader(const CPointGridLoader&) = delete;
    CPointGridLoader& operator=(const CPointGridLoader&) = delete;

    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // The caller's change count when the build started.
    uint32_t GetStartChanges() const { return m_changes; }
    void Wait();
    // Once done: the grid, stamped with the caller's counts (StampFor), or
    // null when it could not be built.
    std::unique_ptr<CPointGrid> Take(ShpHandle caller);

private:
    void Run(WString path);
    void RunOnViews();

    uint32_t m_changes;
    int m_records;
    int m_seen = 0;
    CPointGrid::Source m_source;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::unique_ptr<CPointGrid> m_grid;
    std::thread m_thread;
};
