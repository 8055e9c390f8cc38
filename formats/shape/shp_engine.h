// The shapefile engine: `.shp` (shapes), `.shx` (one entry per record) and
// `.dbf` (one row per record, through the dBASE engine) kept in step.
// C-style: ShpOpen and ShpCreate give a ShpHandle that every other call
// takes; results are 1/0, or a record index/-1; a failure keeps a code, the
// platform error and a message in the handle (for open and create in the
// calling thread's last open error, read with ShpGetError(nullptr)).
//
// Record i is `.shx` entry i, the `.shp` record it points to (numbered i + 1)
// and `.dbf` row i. A deleted record has number 0 and type 0 in `.shp`,
// length 0 in `.shx` and `*` in `.dbf`; a row marked `*` only in the `.dbf`
// (as other programs delete) also counts as deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/double_rect.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_record.h"
#include "platform/text/text.h"

struct FioFile;

// Open flags: those of the dBASE engine.
constexpr int kShpReadWrite = kDbfReadWrite;
constexpr int kShpRandomAccess = kDbfRandomAccess;
constexpr int kShpSequential = kDbfSequential;
constexpr int kShpNoSharing = kDbfNoSharing;
constexpr int kShpShareAll = kDbfShareAll;
constexpr int kShpForMapping = kDbfForMapping;

enum ShpError {
    kShpErrNone = 0,
    kShpErrShpOpen = 1,  // also: out of memory on create
    kShpErrShxOpen = 2,
    kShpErrDbfOpen = 3,
    kShpErrShpCreate = 4,
    kShpErrShxCreate = 5,
    kShpErrDbfCreate = 6,
    kShpErrMemory = 7,
    kShpErrRealloc = 8,
    kShpErrNoExtension = 9,
    kShpErrHeader = 10,
    kShpErrShape = 12,
    kShpErrWriteHeader = 13,
    kShpErrWriteRecordHeader = 14,
    kShpErrHeaderSeek = 16,
    kShpErrWriteIndex = 17,
    kShpErrAppendRow = 19,
    kShpErrWrite = 20,
    kShpErrRead = 21,
    kShpErrFileCode = 24,
    kShpErrTypeMismatch = 25,
    kShpErrTooLarge = 26,
    kShpErrFileLimit = 27,  // the files would pass the format's 2 GiB
    kShpErrDeleted = 28,    // the record is deleted
    kShpErrReadOnly = 29,   // a write on a handle without write access
    kShpErrDamaged = 30,    // a cut `.shx` or `.dbf`: read, never written
    kShpErrSwap = 31,       // files left half replaced that could not be mended
};

constexpr size_t kShpHeaderSize = 100;
// Largest `.shp` or `.shx` the engine writes (offsets are signed 16-bit-word
// counts, and other programs stop at 2 GiB).
constexpr int64_t kShpMaxFileSize = 0x7FFFFFFF;

// ---- files ----
// The journal kept beside a shapefile while its files are replaced together
// (a create over old files, a pack): "<name>.shp.swap"; the index files'
// own is "<name>.sbn.swap".
WString ShpSwapJournal(const WChar* path);
WString ShpIndexSwapJournal(const WChar* path);
// Finishes or undoes a replacement of the shapefile's files, or of its
// index files, that was interrupted; false when the files could not be
// mended. Opening and creating do this first.
[[nodiscard]] bool ShpRecoverSwap(const WChar* path);
// Opening fails with kShpErrSwap when ShpRecoverSwap fails.
ShpHandle ShpOpen(const WChar* path, int flags);
// Opens without settling a replacement: for the code doing the replacing,
// which opens the new files while its journal is still there.
ShpHandle ShpOpenDuringSwap(const WChar* path, int flags);
ShpHandle ShpOpen(const char* utf8Path, int flags);
ShpHandle ShpCreate(const WChar* path, int type, int flags);
ShpHandle ShpCreate(const char* utf8Path, int type, int flags);
// newTable 1 creates a new `.dbf`, 0 opens the existing one read-only.
ShpHandle ShpCreateEx(const WChar* path, int type, int flags, int newTable);
ShpHandle ShpCreateLike(const WChar* path, ShpHandle source);
// Closes even when the pending header cannot be written; 0 then.
[[nodiscard]] int ShpClose(ShpHandle h);
// 1 when every buffered byte reached the files; 0 with the error set when
// the pending header could not be written (it stays pending).
[[nodiscard]] int ShpFlush(ShpHandle h);
// Writes the pending headers without syncing the disk: every byte written is
// the system's then (an end of the program loses none of them), but a power
// loss may. ShpFlush (or ShpClose after it) makes the files durable.
// 1 when done; 0 as ShpFlush.
[[nodiscard]] int ShpWriteThrough(ShpHandle h);

DbfHandle ShpGetTable(ShpHandle h);
FioFile* ShpGetMainFile(ShpHandle h);
FioFile* ShpGetIndexFile(ShpHandle h);
// The `.shp` path; copied when a buffer (MAX_PATH characters) is given.
const WChar* ShpGetPath(ShpHandle h, WChar* buffer = nullptr);
int ShpGetOpenFlags(ShpHandle h);
int64_t ShpGetTotalSize(ShpHandle h);
int ShpGetRecordCount(ShpHandle h);
// Entries in `.shx`.
int ShpGetIndexCount(ShpHandle h);
// Grows with every write through this handle (appends, rewrites, deletes,
// switching to or from writing): what is kept from the records is current
// while it and the record count are as they were.
uint32_t ShpGetChangeCount(ShpHandle h);
// The records whose shapes were written through this handle after its change
// count was `since` (appended, rewritten or moved by an update; a write that
// failed may be among them), ascending and each once, into `records`. 0 when
// they are no longer all known (many writes since, or files replaced by a
// pack): what was kept from the records must be read again.
int ShpGetWrittenSince(ShpHandle h, uint32_t since, std::vector<int32_t>* records);
// Forgets every listed write and counts a change: for code that replaces the
// handle's files under it.
void ShpForgetWritten(ShpHandle h);
int ShpGetShapeType(ShpHandle h);
int ShpGetBounds(ShpHandle h, CDoubleRect* box);
int ShpGetFullExtent(ShpHandle h, ShapeExtent* extent);
int ShpGetFileCode(ShpHandle h);
int ShpGetFileLength(ShpHandle h);
int ShpGetVersion(ShpHandle h);
// Mutable header bytes (extent recomputation).
uint8_t* ShpGetHeader(ShpHandle h);
void ShpSetHeaderChanged(ShpHandle h);

// 1 when the shapefile opened damaged: its files disagree with one another
// or with their headers (ShpDamage). A `.shx` cut short has its entries found
// again by walking `.shp`, so every shape stays reachable; a record whose
// entry is unsound fails to read and the others read as before. The open
// leaves kShpErrDamaged as the handle's error, and every write fails with it.
int ShpIsDamaged(ShpHandle h);

// What the open found wrong, the first of these it met.
enum ShpDamageKind {
    kShpDamageNone = 0,
    kShpDamageShxCut = 1,        // `.shx` holds `found` of the `expected` entries its header counts
    kShpDamageDbfCut = 2,        // `.dbf` holds `found` of the `expected` rows its header counts
    kShpDamageShpCut = 3,        // `.shp` holds `found` of the `expected` bytes its header counts
    kShpDamageRowCount = 4,      // `.dbf` has `found` rows for `expected` shapes
    kShpDamageEntryPastEnd = 5,  // the entry of `record` points outside `.shp`
    kShpDamageEntryOverlap = 6,  // the entry of `record` overlaps the record of `other`
};
struct ShpDamage {
    int kind = kShpDamageNone;
    int record = -1;  // 0-based
    int other = -1;
    int64_t found = 0;
    int64_t expected = 0;
};
// 1 with the damage when the shapefile opened damaged, else 0 (kind None).
int ShpGetDamage(ShpHandle h, ShpDamage* out);

// ---- errors ----
// text, when given, has room for 256 characters.
int ShpGetError(ShpHandle h, uint32_t* systemError = nullptr, WChar* text = nullptr);
const WChar* ShpGetErrorText(ShpHandle h);
// Format null gives "SHAPE Error:%d WinError:%d(%08lX)".
void ShpSetError(ShpHandle h, int code, const WChar* format = nullptr, ...);
void ShpResetForTests();

// ---- records ----
// Byte offset of the record's header in `.shp`; 0 when the index has no
// such entry or it cannot be read.
int64_t ShpGetRecordOffset(ShpHandle h, int record);
int ShpSeekRecord(ShpHandle h, int record);
// Content length in bytes from `.shp`; 0 on failure.
int ShpGetContentLength(ShpHandle h, int record);
// 1 when the `.shp` record number is 0 or below, or the `.dbf` row is `*`.
int ShpIsRecordDeleted(ShpHandle h, int record);
// The records ShpIsRecordDeleted keeps, counted with a few large reads
// instead of three small ones a record.
int ShpCountLiveRecords(ShpHandle h);
// Reads a record into `buffer` (`capacity` bytes, 0: its shape-heap capacity)
// or into the handle's buffer. The record is checked against its length; a Z
// or M tail the file leaves out reads as Z 0 and M no-data.
ShapeRecord* ShpReadShape(ShpHandle h, int record, ShapeRecord* buffer = nullptr,
                          size_t capacity = 0);
// The same into *buffer, a shape-heap block or null, grown first to the room
// the record needs when it has less (the record's header is read once).
// *buffer is the block to keep whether or not the read succeeds; a failed
// growth leaves it as it was.
ShapeRecord* ShpReadShapeInto(ShpHandle h, int record, ShapeRecord** buffer);
[[nodiscard]] int ShpAppendShape(ShpHandle h, ShapeRecord* r = nullptr);
// A feature with its row: the shape is appended and `row` written over the
// blank row it got. Both or neither: when the row cannot be written the new
// record is taken back, so the file never holds a shape whose row lost its
// values. The new index, or -1 (kShpErrAppendRow when the row failed).
[[nodiscard]] int ShpAppendFeature(ShpHandle h, ShapeRecord* r, const uint8_t* row);
// Both refuse a deleted record (kShpErrDeleted).
[[nodiscard]] int ShpRewriteShape(ShpHandle h, int record, ShapeRecord* r = nullptr);
[[nodiscard]] int ShpUpdateShape(ShpHandle h, int record, ShapeRecord* r = nullptr);
// 1, or 0 with the error set when a write failed.
[[nodiscard]] int ShpDeleteShape(ShpHandle h, int record, int truncate);
[[nodiscard]] int ShpTruncateLast(ShpHandle h);
// Widens the header's box (and Z and M ranges) by the record's; first makes
// them the record's. Writes both headers.
[[nodiscard]] int ShpUpdateBounds(ShpHandle h, const ShapeRecord* r, int first);
[[nodiscard]] int ShpWriteHeaders(ShpHandle h);

int ShpIsFileWritable(ShpHandle h);
int ShpIsWritable(ShpHandle h);
int ShpSetWritable(ShpHandle h, int writable);
