// The shapefile handle's layout, shared by the shape engine's files.
// Not for use outside formats/shape.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "formats/dbf/dbf_engine.h"
#include "formats/dbf/file_io.h"
#include "formats/shape/shape_draw.h"
#include "formats/shape/shape_record.h"
#include "formats/shape/shp_engine.h"
#include "platform/byte_order.h"
#include "platform/text/text.h"

struct ShpFile {
    DbfHandle table = nullptr;
    FioFile* shp = nullptr;
    FioFile* shx = nullptr;
    uint8_t header[100] = {};
    bool headerChanged = false;
    int errorCode = 0;
    uint32_t systemError = 0;
    WString message;
    ShapeRecord* buffer = nullptr;
    int current = -1;
    int openFlags = 0;
    // Records the `.shx` header's file length announces: the last write of an
    // append, so a process killed before it leaves the record out for every
    // reader alike.
    int shxRecords = 0;
    // The sizes of `.shp` and `.shx` after this handle's last append, so
    // that appends in a row do not ask the files again; every other write
    // forgets them (-1).
    int64_t appendedShp = -1;
    int64_t appendedShx = -1;
    // A `.shx` cut short is replaced by entries found by walking `.shp`
    // (100-byte header, then the entries), kept for the handle's life.
    std::vector<uint8_t> foundIndex;
    bool damaged = false;
    ShpDamage damage;
    // Views mapped by ShpMapFile (0 .shp, 1 .shx).
    bool mapped[2] = {false, false};
    // Read views kept between walks (ShpKeepViews).
    bool keepViews = false;
    // The `.shp` size, read once for the reading paths and dropped by every
    // write (not kept for files shared with writers).
    int64_t shpSize = -1;
    // Counts the write paths started on this handle (ShpGetChangeCount).
    uint32_t changes = 0;
    // The records whose shapes the write paths wrote or set out to write,
    // each with the change count of its write (ShpGetWrittenSince); writes
    // counted below `writtenFrom` are no longer listed.
    std::vector<std::pair<uint32_t, int32_t>> written;
    uint32_t writtenFrom = 0;
    // Read-ahead block of `.shp` for sequential reads.
    std::vector<uint8_t> ahead;
    int64_t aheadAt = -1;
    int64_t lastEnd = -1;
    // The world to device transform of the layer's drawing.
    ShpDrawTransform draw;
    // What a failed write could not put back (the disk refused that too):
    // done before anything else is written, at the latest on close; true
    // when done.
    std::function<bool()> settle;

    ~ShpFile();
};

namespace shp_detail {

// The main file's header and record headers are partly big-endian.
using byte_order::LoadBe32;
using byte_order::StoreBe32;

inline int HeaderType(const ShpFile* h) {
    return ShapeLoadInt(h->header + 32);
}
inline ShapeExtent HeaderExtent(const ShpFile* h) {
    ShapeExtent e;
    memcpy(&e, h->header + 36, sizeof e);
    return e;
}
inline void SetHeaderExtent(ShpFile* h, const ShapeExtent& e) {
    memcpy(h->header + 36, &e, sizeof e);
}

// True when neither value is NaN nor the no-data measure.
bool IsRealXY(double x, double y);
// Widens the header box by one point (first: the box becomes the point);
// marks the header changed. Skips points that are not real.
void HeaderAddXY(ShpFile* h, double x, double y, bool first);
// Whether the table marks the record's row deleted: from the table's view
// when it is mapped, else by reading the row's flag alone.
bool RowDeleted(ShpFile* h, int record);
// Completes a record whose content (length bytes) leaves out the tail of its
// full size: zeros, and no-data measures when it stops before them.
void FillShortRecord(uint8_t* b, size_t length, size_t full);
// ShpReadShape, also giving the record's number from its `.shp` header.
// grow: read into *grow instead of buffer, a shape-heap block (or null)
// grown to fit first (ShpReadShapeInto).
ShapeRecord* ReadShape(ShpFile* h, int record, ShapeRecord* buffer, size_t capacity, int* number,
                       ShapeRecord** grow = nullptr);

}  // namespace shp_detail
