#include "formats/shape/shp_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <vector>

#include "core/side_files.h"
#include "formats/dbf/file_io.h"
#include "formats/engine_error.h"
#include "formats/shape/index_entry.h"
#include "formats/shape/shape_extent.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shapefile_set.h"
#include "formats/shape/shp_internal.h"
#include "platform/fs/fs.h"

using namespace shp_detail;

namespace {

struct OpenError {
    int code = 0;
    uint32_t systemError = 0;
};
thread_local OpenError t_openError;

ShpHandle FailOpen(std::unique_ptr<ShpFile>& h, int code) {
    t_openError.code = code;
    t_openError.systemError = fioGetLastError();
    h.reset();
    return nullptr;
}

int Fail(ShpHandle h, int code, const WChar* format = nullptr, ...) {
    va_list ap;
    va_start(ap, format);
    SetEngineErrorV(*h, u"SHAPE", code, fioGetLastError(), format, ap);
    va_end(ap);
    return 0;
}

struct Access {
    uint32_t access, share, attributes, fioFlags;
};

// As the dBASE engine computes them from the same flags.
Access AccessOf(int flags) {
    Access a;
    a.access = kFioRead | ((flags & kShpReadWrite) ? kFioWrite : 0);
    a.share = kFioShareReadWrite;
    if (flags & kShpNoSharing)
        a.share = kFioShareNone;
    else if (flags & kShpShareAll)
        a.share = kFioShareReadWrite;
    else if (flags & kShpReadWrite)
        a.share = kFioShareRead;
    a.attributes = kFioAttrNormal;
    if (flags & kShpRandomAccess)
        a.attributes |= kFioRandomAccess;
    else if (flags & kShpSequential)
        a.attributes |= kFioSequentialScan;
    a.fioFlags = (flags & kShpForMapping) ? kFioForMapping : 0;
    return a;
}

bool CanWrite(const ShpFile* h) {
    return h->shp && (fioGetAccess(h->shp) & kFioWrite) && h->shx &&
           (fioGetAccess(h->shx) & kFioWrite) && !h->damaged;
}

// Why a handle may not write: damage, or no write access.
int RefusalCode(const ShpFile* h) {
    return h->damaged ? kShpErrDamaged : kShpErrReadOnly;
}

// The entries of a `.shx` found again by walking the records of `.shp`
// from its header on, up to `records` of them or the first record that
// does not fit.
std::vector<uint8_t> FindIndex(FioFile* shp, const uint8_t* header, int records) {
    std::vector<uint8_t> index(header, header + 100);
    const int64_t size = fioGetSize(shp);
    int64_t at = 100;
    for (int i = 0; i < records && at + 8 <= size; ++i) {
        uint8_t rh[8];
        if (fioSeek(shp, at, 0) != at || fioRead(shp, rh, 8) != 8) break;
        const int64_t length = 2 * static_cast<int64_t>(static_cast<int32_t>(LoadBe32(rh + 4)));
        if (length < 0 || at + 8 + length > size) break;
        uint8_t e[index_entry::kSize];
        index_entry::Encode(e, at, length);
        index.insert(index.end(), e, e + sizeof e);
        at += 8 + length;
    }
    return index;
}

bool WriteAt(FioFile* f, int64_t offset, const void* data, uint32_t n) {
    return fioWriteAt(f, offset, data, n) == n;
}
bool ReadAt(FioFile* f, int64_t offset, void* data, uint32_t n) {
    return fioSeek(f, offset, 0) == offset && fioRead(f, data, n) == n;
}

bool Cacheable(const ShpFile* h) {
    return !(h->openFlags & kShpShareAll);
}

void DropCaches(ShpFile* h) {
    h->ahead.clear();
    h->aheadAt = -1;
    h->lastEnd = -1;
    h->shpSize = -1;
}

// Drops the caches when a write path starts and when it ends.
struct WriteScope {
    ShpFile* h;
    explicit WriteScope(ShpFile* file) : h(file) {
        ++h->changes;
        DropCaches(h);
        h->appendedShp = h->appendedShx = -1;
    }
    ~WriteScope() { DropCaches(h); }
};

// Lists a record a write path is about to write (ShpGetWrittenSince). The
// list keeps the latest writes; the older half goes when it is full.
constexpr size_t kWrittenListed = 4096;
void NoteWritten(ShpFile* h, int record) {
    if (record < 0) return;
    if (h->written.size() >= kWrittenListed) {
        const size_t half = kWrittenListed / 2;
        // Writes counted after the last one dropped stay whole.
        h->writtenFrom = h->written[half - 1].first + 1;
        h->written.erase(h->written.begin(),
                         h->written.begin() + static_cast<std::ptrdiff_t>(half));
    }
    h->written.emplace_back(h->changes, record);
}

int64_t MainSize(ShpHandle h) {
    if (h->shpSize >= 0) return h->shpSize;
    const int64_t size = fioGetSize(h->shp);
    if (Cacheable(h)) h->shpSize = size;
    return size;
}

// Reads `.shp` bytes at an offset. Reads that follow one another are served
// from a read-ahead block, so a sequential pass costs one call per block.
uint32_t ReadMain(ShpFile* h, int64_t offset, void* dst, uint32_t n) {
    constexpr uint32_t kBlock = 64 * 1024;
    const int64_t end = h->aheadAt + static_cast<int64_t>(h->ahead.size());
    if (h->aheadAt >= 0 && offset >= h->aheadAt && offset + n <= end) {
        memcpy(dst, h->ahead.data() + (offset - h->aheadAt), n);
        h->lastEnd = offset + n;
        return n;
    }
    const bool sequential = Cacheable(h) && offset == h->lastEnd && n < kBlock;
    h->lastEnd = offset + n;
    if (!sequential) {
        if (fioSeek(h->shp, offset, 0) != offset) return 0;
        return fioRead(h->shp, dst, n);
    }
    h->ahead.resize(kBlock);
    uint32_t got = 0;
    if (fioSeek(h->shp, offset, 0) == offset) got = fioRead(h->shp, h->ahead.data(), kBlock);
    h->ahead.resize(got);
    h->aheadAt = got ? offset : -1;
    const uint32_t out = std::min(got, n);
    memcpy(dst, h->ahead.data(), out);
    return out;
}

// The `.shx` entry of a record: offset and length in bytes. Read from the
// view when the index is mapped, else alone (8 bytes): reading one record
// never costs the whole index (31 MB at 4,000,000 records).
bool IndexEntry(ShpHandle h, int record, int64_t* offset, int64_t* length) {
    if (record < 0) return false;
    uint8_t e[index_entry::kSize];
    const int64_t at = index_entry::Position(record);
    const uint8_t* view = static_cast<const uint8_t*>(fioGetView(h->shx));
    if (!h->foundIndex.empty()) {
        if (at + index_entry::kSize > static_cast<int64_t>(h->foundIndex.size())) return false;
        memcpy(e, h->foundIndex.data() + at, sizeof e);
    } else if (view && at + index_entry::kSize <= static_cast<int64_t>(fioGetViewLength(h->shx))) {
        memcpy(e, view + at, sizeof e);
    } else if (!ReadAt(h->shx, at, e, sizeof e)) {
        return false;
    }
    const index_entry::Words w = index_entry::Decode(e);
    *offset = index_entry::Bytes(w.offset);
    *length = index_entry::Bytes(w.length);
    return true;
}

// Reads the `.shp` record header of a record (number and content bytes) and
// up to `want` bytes of content after it into `head`; *got is how many.
// Checks the record lies inside the file.
bool RecordHeader(ShpHandle h, int record, int64_t* offset, int* number, int64_t* length,
                  uint8_t* head = nullptr, uint32_t want = 0, uint32_t* got = nullptr) {
    int64_t shxLength;
    if (record < 0 || record >= ShpGetRecordCount(h) ||
        !IndexEntry(h, record, offset, &shxLength) || *offset < 100) {
        Fail(h, kShpErrRead, u"Read incomplete %d, %d", 0, 8);
        return false;
    }
    uint8_t buffer[8 + 64];
    want = std::min<uint32_t>(want, 64);
    uint32_t read = 0;
    read = ReadMain(h, *offset, buffer, 8 + want);
    if (read < 8) {
        Fail(h, kShpErrRead, u"Read incomplete %d, %d", static_cast<int>(read), 8);
        return false;
    }
    *number = static_cast<int32_t>(LoadBe32(buffer));
    *length = 2 * static_cast<int64_t>(static_cast<int32_t>(LoadBe32(buffer + 4)));
    int64_t size = MainSize(h);
    if (*length >= 0 && *offset + 8 + *length > size) size = fioGetSize(h->shp);  // grown since
    if (*length < 0 || *offset + 8 + *length > size) {
        Fail(h, kShpErrRead, u"Read incomplete %d, %d", static_cast<int>(size - *offset - 8),
             static_cast<int>(*length));
        return false;
    }
    if (head) {
        const uint32_t inContent = static_cast<uint32_t>(std::min<int64_t>(read - 8, *length));
        memcpy(head, buffer + 8, inContent);
        *got = inContent;
        h->lastEnd = *offset + 8 + inContent;
    }
    return true;
}

// Widens (or with first sets) the header's Z and M ranges by the record's.
void HeaderAddZM(ShpHandle h, const ShapeRecord* r, bool first) {
    const int type = ShpGetRecordShapeType(nullptr, r);
    ShapeExtent rec;
    if (!ShpGetShapeExtent(nullptr, &rec, r)) return;
    ShapeExtent e = HeaderExtent(h);
    if (ShapeTypeHasZ(type) && !std::isnan(rec.zmin) && !std::isnan(rec.zmax)) {
        if (first) {
            e.zmin = rec.zmin;
            e.zmax = rec.zmax;
        } else {
            e.zmin = std::fmin(e.zmin, rec.zmin);
            e.zmax = std::fmax(e.zmax, rec.zmax);
        }
        h->headerChanged = true;
    }
    if (ShapeTypeHasM(type)) {
        bool reset = first || IsNoDataMeasure(e.mmin) || IsNoDataMeasure(e.mmax);
        for (double m : {rec.mmin, rec.mmax}) {
            if (IsNoDataMeasure(m)) continue;
            if (reset) {
                e.mmin = e.mmax = m;
                reset = false;
            } else {
                e.mmin = std::fmin(e.mmin, m);
                e.mmax = std::fmax(e.mmax, m);
            }
            h->headerChanged = true;
        }
    }
    SetHeaderExtent(h, e);
}

// Writes a record header and content at `offset` of `.shp`, in one write.
bool WriteRecord(ShpHandle h, int64_t offset, int number, const ShapeRecord* r, size_t size) {
    std::vector<uint8_t>& out = h->ahead;  // free while writing (caches are dropped)
    out.resize(8 + size);
    StoreBe32(out.data(), static_cast<uint32_t>(number));
    StoreBe32(out.data() + 4, static_cast<uint32_t>(size / 2));
    memcpy(out.data() + 8, r, size);
    const uint32_t put = fioWriteAt(h->shp, offset, out.data(), static_cast<uint32_t>(out.size()));
    out.clear();
    if (put < 8) {
        Fail(h, kShpErrWriteRecordHeader, u"Write record header incomplete");
        return false;
    }
    if (put != 8 + size) {
        Fail(h, kShpErrWrite, u"Write incomplete %d, %d", static_cast<int>(put - 8),
             static_cast<int>(size));
        return false;
    }
    return true;
}

bool WriteIndexEntry(ShpHandle h, int record, int64_t offset, size_t size) {
    uint8_t e[index_entry::kSize];
    index_entry::Encode(e, offset, static_cast<int64_t>(size));
    if (!WriteAt(h->shx, index_entry::Position(record), e, sizeof e)) {
        Fail(h, kShpErrWriteIndex, u"Write index record incomplete");
        return false;
    }
    return true;
}

bool TruncateAt(FioFile* f, int64_t size) {
    return fioSeek(f, size, 0) == size && fioTruncate(f);
}

int WriteHeaders(ShpHandle h, int64_t shpSize, int64_t shxSize);
void AddToHeader(ShpHandle h, const ShapeRecord* r, bool first);

// Does what a failed write left to do (ShpFile::settle) before anything
// else is written; false, with the error set, while the disk refuses it.
bool Settle(ShpHandle h) {
    if (!h->settle) return true;
    if (!h->settle()) {
        if (h->errorCode == 0) Fail(h, kShpErrWrite);
        return false;
    }
    h->settle = nullptr;
    return true;
}

// Writes `n` bytes at `offset` unless the file holds them already.
bool PutBack(FioFile* f, int64_t offset, const uint8_t* bytes, uint32_t n) {
    std::vector<uint8_t> now(n);
    if (ReadAt(f, offset, now.data(), n) && memcmp(now.data(), bytes, n) == 0) return true;
    return fioWriteAt(f, offset, bytes, n) == n;
}

// What an append changes before it counts, kept to take it back out.
// The header as it goes to the files. In memory an unused range keeps the
// program's marks (the empty box 0, 0, -1, -1, no-data measures); the format
// writes 0.0 for a range that holds no value, as other writers do.
void HeaderForFile(const uint8_t* memory, uint8_t* out) {
    memcpy(out, memory, 100);
    ShapeExtent e;
    memcpy(&e, out + 36, sizeof e);
    if (!(e.xmin <= e.xmax) || !(e.ymin <= e.ymax)) e.xmin = e.ymin = e.xmax = e.ymax = 0;
    const int type = ShapeLoadInt(out + 32);
    if (!ShapeTypeHasZ(type) || std::isnan(e.zmin) || std::isnan(e.zmax)) e.zmin = e.zmax = 0;
    if (!ShapeTypeHasM(type) || IsNoDataValue(e.mmin) || IsNoDataValue(e.mmax)) e.mmin = e.mmax = 0;
    memcpy(out + 36, &e, sizeof e);
}

// The header as read, with the unused ranges of a file without records
// (0.0 in the format) as the program marks them.
void HeaderFromFile(uint8_t* header, int records) {
    ShapeExtent e;
    memcpy(&e, header + 36, sizeof e);
    const int type = ShapeLoadInt(header + 32);
    if (records == 0) {
        if (e.xmin == 0 && e.ymin == 0 && e.xmax == 0 && e.ymax == 0) e.xmax = e.ymax = -1;
        if (e.mmin == 0 && e.mmax == 0) e.mmin = e.mmax = kNoDataMeasure;
    }
    if (!ShapeTypeHasM(type)) e.mmin = e.mmax = kNoDataMeasure;
    memcpy(header + 36, &e, sizeof e);
}

struct AppendStart {
    int64_t shpSize = 0, shxSize = 0;
    int rows = 0;
    int shxRecords = 0;
    uint8_t header[100] = {};      // the handle's
    uint8_t tableHeader[32] = {};  // the table's first bytes, as on the disk
};

// Takes a failed append back out, in the reverse order of its writes: the
// headers of `.shx` and `.shp` as they were, the cuts, then the table's
// header and end mark and its cut. Bytes already as they were are not
// written again. False when the disk refused a write: the files then still
// hold what the counts on them name, and it is tried again (Settle).
bool TakeOutAppend(ShpHandle h, const AppendStart& start) {
    memcpy(h->header, start.header, 100);
    for (FioFile* f : {h->shx, h->shp}) {
        uint8_t want[100];
        HeaderForFile(start.header, want);
        const int64_t size = f == h->shp ? start.shpSize : start.shxSize;
        StoreBe32(want + 24, static_cast<uint32_t>(std::max<int64_t>(size, 100) / 2));
        if (!PutBack(f, 0, want, 100))
            return Fail(h, kShpErrWriteHeader, u"Write header incomplete") != 0;
    }
    h->shxRecords = start.shxRecords;
    if (!TruncateAt(h->shp, start.shpSize) || !TruncateAt(h->shx, start.shxSize))
        return Fail(h, kShpErrWrite) != 0;
    FioFile* table = DbfGetFile(h->table);
    const int64_t end =
        DbfGetHeaderLength(h->table) + int64_t{start.rows} * DbfGetRecordLength(h->table);
    const uint8_t eof = 0x1A;
    if (!PutBack(table, 0, start.tableHeader, 32) || !PutBack(table, end, &eof, 1))
        return Fail(h, kShpErrWrite) != 0;
    if (fioGetSize(table) > end + 1 && !TruncateAt(table, end + 1))
        return Fail(h, kShpErrWrite) != 0;
    DbfRereadHeader(h->table);
    return true;
}

// Appends a record with a `.dbf` row (the table's record buffer, or a blank
// one). On failure the three files go back to their old sizes; within an
// update (`undoneByCaller`) its journal does that.
int AppendRecord(ShpHandle h, ShapeRecord* r, bool blankRow, bool undoneByCaller = false) {
    const int64_t knownShp = h->appendedShp, knownShx = h->appendedShx;
    WriteScope scope(h);
    if (!CanWrite(h)) return Fail(h, RefusalCode(h)), -1;
    if (!Settle(h)) return -1;
    const int type = ShpGetRecordShapeType(nullptr, r);
    if (type != HeaderType(h) || !IsBuildableShapeType(type)) {
        Fail(h, kShpErrTypeMismatch, u"Shape type mismatch");
        return -1;
    }
    const size_t size = ShapeGetRecordSize(r);
    const int64_t shpSize = knownShp >= 0 ? knownShp : fioGetSize(h->shp);
    int64_t shxSize = knownShx >= 0 ? knownShx : fioGetSize(h->shx);
    // An append cut short by the end of the process leaves at most one
    // record that the `.shx` header does not count: its entry (always
    // written before its row) and perhaps its row go before the next one is
    // written. Anything else out of step is refused below, never cut.
    const int count = ShpGetRecordCount(h);
    if (h->shxRecords == count && shxSize == index_entry::Position(count + 1) &&
        DbfGetRecordCount(h->table) <= count + 1 && TruncateAt(h->shx, shxSize - 8)) {
        shxSize -= 8;
        if (DbfGetRecordCount(h->table) == count + 1 && !DbfSetRecordCount(h->table, count))
            return Fail(h, kShpErrAppendRow, u"Append table record"), -1;
    }
    if (shpSize < 100 || shxSize < 100) return Fail(h, kShpErrRead), -1;
    if (shpSize + 8 + static_cast<int64_t>(size) > kShpMaxFileSize ||
        shxSize + 8 > kShpMaxFileSize || shxSize != index_entry::Position(count) ||
        DbfGetRecordCount(h->table) != count) {
        // A `.shx` out of step with the `.dbf` would misplace the new entry.
        Fail(h, kShpErrFileLimit, u"Shapefile size limit");
        return -1;
    }
    AppendStart start;
    start.shpSize = shpSize;
    start.shxSize = shxSize;
    start.rows = count;
    start.shxRecords = h->shxRecords;
    memcpy(start.header, h->header, 100);
    // The table's header as on the disk is what its engine last read or wrote there.
    if (!undoneByCaller) DbfGetFileHeader(h->table, start.tableHeader);
    ShpComputeShapeBounds(r);
    if (blankRow) DbfBlankRecord(h->table);
    // The order keeps every reader in step if the process dies between any
    // two writes: the record and its `.shx` entry first, then the table's
    // row and count, then the headers, the `.shx` header's length last (the
    // count other programs read; ours is the smaller of it and the table's).
    const int c = count + 1;
    NoteWritten(h, c - 1);
    bool ok = WriteRecord(h, shpSize, c, r, size) && WriteIndexEntry(h, c - 1, shpSize, size);
    // A table append that fails takes its row back out itself.
    if (ok && !DbfWriteRecord(h->table, kDbfAppend)) {
        Fail(h, kShpErrAppendRow, u"Append table record");
        ok = false;
    }
    if (ok) {
        AddToHeader(h, r, c == 1);
        ok = WriteHeaders(h, shpSize + 8 + static_cast<int64_t>(size), shxSize + 8) != 0;
        // The record is not counted until its headers are: take it back out.
        if (!ok) (void)DbfUndoAppend(h->table);  // best effort: the write failed
    }
    if (!ok) {
        const int code = h->errorCode;
        const WString message = h->message;
        const uint32_t system = h->systemError;
        if (undoneByCaller) {
            memcpy(h->header, start.header, 100);
            h->shxRecords = start.shxRecords;
        } else if (!TakeOutAppend(h, start)) {
            h->settle = [h, start]() { return TakeOutAppend(h, start); };
        }
        h->errorCode = code;
        h->message = message;
        h->systemError = system;
        return -1;
    }
    h->current = c - 1;
    h->appendedShp = shpSize + 8 + static_cast<int64_t>(size);
    h->appendedShx = shxSize + 8;
    return c - 1;
}

}  // namespace

bool shp_detail::RowDeleted(ShpFile* h, int record) {
    if (const uint8_t* row = DbfGetMappedRecord(h->table, record)) return row[0] == '*';
    const int64_t off = DbfGetRecordOffset(h->table, record);
    FioFile* f = DbfGetFile(h->table);
    uint8_t flag = 0;
    const bool ok = off > 0 && ReadAt(f, off, &flag, 1);
    DbfSeek(h->table, kDbfCurrent);
    return ok && flag == '*';
}

ShpFile::~ShpFile() {
    // ShpClose wrote the headers and tells their failure; the table's own
    // header goes with it (its failure is the shapefile's too).
    (void)DbfClose(table);
    fioClose(shp);
    fioClose(shx);
    ShapeFreeBuffer(buffer);
}

// ---- files ----

WString ShpSwapJournal(const WChar* path) {
    // A shapefile is named with an extension; a name without one has no files.
    return path && HasExtension(path) ? DbfSwapJournal(path) : WString();
}

WString ShpIndexSwapJournal(const WChar* path) {
    return path && HasExtension(path) ? SideFilePath(path, u"sbn") + u".swap" : WString();
}

bool ShpRecoverSwap(const WChar* path) {
    return fs::RecoverRenames(ShpSwapJournal(path)) &&
           fs::RecoverRenames(ShpIndexSwapJournal(path));
}

namespace {

// Keeps the first damage found.
void NoteDamage(ShpFile* h, const ShpDamage& damage) {
    if (!h->damaged) h->damage = damage;
    h->damaged = true;
}

// Files that disagree with one another or with their headers. What a process
// killed in an append leaves (one entry, perhaps with its row, past the
// `.shx` header's count; `.shp` longer than its header says) is no damage:
// the next append settles it. `entries` is how many the `.shx` holds.
void FindDamage(ShpFile* h, int entries) {
    DbfHandle t = h->table;
    if (DbfIsDamaged(t)) {
        const int64_t rowBytes = std::max(1, DbfGetRecordLength(t));
        const int64_t present = (DbfGetFileSize(t) - DbfGetHeaderLength(t)) / rowBytes;
        NoteDamage(h,
                   {kShpDamageDbfCut, -1, -1, std::max<int64_t>(0, present), DbfGetRecordCount(t)});
    }
    const int64_t shpSize = fioGetSize(h->shp);
    const int64_t stated = 2 * static_cast<int64_t>(LoadBe32(h->header + 24) & 0x7FFFFFFF);
    if (stated > shpSize) NoteDamage(h, {kShpDamageShpCut, -1, -1, shpSize, stated});
    const int rows = DbfGetRecordCount(t);
    const bool cutAppend = rows == h->shxRecords + 1 && entries == h->shxRecords + 1;
    if (rows != h->shxRecords && !cutAppend)
        NoteDamage(h, {kShpDamageRowCount, -1, -1, rows, h->shxRecords});
    // Every entry counted must lie inside `.shp` and apart from the others.
    const int count = ShpGetRecordCount(h);
    int64_t size = 0;
    std::vector<uint8_t> read;
    const uint8_t* index = nullptr;
    if (!h->foundIndex.empty()) {
        index = h->foundIndex.data();
        size = static_cast<int64_t>(h->foundIndex.size());
    } else {
        size = index_entry::Position(std::min(count, entries));
        read.resize(static_cast<size_t>(size));
        if (!ReadAt(h->shx, 0, read.data(), static_cast<uint32_t>(size))) return;
        index = read.data();
    }
    const int n = std::min<int64_t>(count, index_entry::Count(size));
    struct Span {
        int64_t start, end;
        int record;
    };
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(n));
    bool ascending = true;
    for (int i = 0; i < n; ++i) {
        const index_entry::Words w = index_entry::Decode(index + index_entry::Position(i));
        const int64_t offset = index_entry::Bytes(w.offset);
        const int64_t length = index_entry::Bytes(w.length);
        if (offset < 100 || length < 0 || offset + 8 + length > shpSize) {
            NoteDamage(h, {kShpDamageEntryPastEnd, i, -1, offset, shpSize});
            continue;
        }
        if (!spans.empty() && offset < spans.back().start) ascending = false;
        spans.push_back({offset, offset + 8 + length, i});
    }
    if (!ascending)
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].start >= spans[i - 1].end) continue;
        const int a = spans[i - 1].record, b = spans[i].record;
        NoteDamage(h, {kShpDamageEntryOverlap, std::max(a, b), std::min(a, b), 0, 0});
        break;
    }
}

ShpHandle OpenShapefile(const WChar* path, int flags, bool recover) {
    t_openError = OpenError{};
    std::unique_ptr<ShpFile> h(new (std::nothrow) ShpFile);
    if (!h) return FailOpen(h, kShpErrMemory);
    h->openFlags = flags;
    const WString wpath = path ? WString(path) : WString();
    if (!HasExtension(wpath)) return FailOpen(h, kShpErrNoExtension);
    const WString shp = SideFilePath(wpath, u"shp");
    // Files a process left half replaced are put back to one side first.
    if (recover && !ShpRecoverSwap(wpath.c_str())) return FailOpen(h, kShpErrSwap);
    const Access a = AccessOf(flags);
    h->shp = fioOpen(shp.c_str(), a.access, a.share, kFioOpenExisting, a.attributes, a.fioFlags);
    if (!h->shp) return FailOpen(h, kShpErrShpOpen);
    h->shx = fioOpen(SideFilePath(wpath, u"shx").c_str(), a.access, a.share, kFioOpenExisting,
                     a.attributes, a.fioFlags);
    if (!h->shx) return FailOpen(h, kShpErrShxOpen);
    if (fioRead(h->shp, h->header, 100) != 100) return FailOpen(h, kShpErrHeader);
    // A `.shx` without its whole header locates no record: every read would fail.
    const int64_t shxSize = fioGetSize(h->shx);
    uint8_t shxHeader[100];
    if (shxSize < 100 || fioRead(h->shx, shxHeader, 100) != 100) return FailOpen(h, kShpErrHeader);
    {
        // Its stored length counts the records, as other readers take it. A
        // `.shx` cut below it is damage (the entries are found again below).
        // More than one entry past it is a stale length, not an append cut
        // short by the end of a process: then the entries there count.
        const int64_t bytes = 2 * static_cast<int64_t>(LoadBe32(shxHeader + 24) & 0x7FFFFFFF);
        const int64_t stored = index_entry::Count(bytes);
        const int64_t present = index_entry::Count(shxSize);
        h->shxRecords = static_cast<int>(
            std::min<int64_t>(present > stored + 1 ? present : stored, 0x7FFFFFFF));
    }
    if (LoadBe32(h->header) != 9994) return FailOpen(h, kShpErrFileCode);
    h->table = DbfOpen(SideFilePath(wpath, u"dbf").c_str(), flags);
    if (!h->table) return FailOpen(h, kShpErrDbfOpen);
    h->buffer = ShapeHeapRealloc(nullptr, 256);
    if (!h->buffer) return FailOpen(h, kShpErrMemory);
    // A `.shx` cut below the records its header and the table count would
    // hide the shapes past the cut: they are found again in `.shp`.
    const int wanted = std::min(DbfGetRecordCount(h->table), h->shxRecords);
    if (shxSize < index_entry::Position(wanted)) {
        h->foundIndex = FindIndex(h->shp, h->header, wanted);
        NoteDamage(h.get(), {kShpDamageShxCut, -1, -1, index_entry::Count(shxSize), wanted});
    }
    HeaderFromFile(h->header, std::min(DbfGetRecordCount(h->table), h->shxRecords));
    FindDamage(h.get(), index_entry::Count(shxSize));
    if (h->damaged) Fail(h.get(), kShpErrDamaged, u"Damaged shapefile");
    return h.release();
}

}  // namespace

ShpHandle ShpOpen(const WChar* path, int flags) {
    return OpenShapefile(path, flags, true);
}

ShpHandle ShpOpenDuringSwap(const WChar* path, int flags) {
    return OpenShapefile(path, flags, false);
}

ShpHandle ShpOpen(const char* utf8Path, int flags) {
    return ShpOpen(text::FromUtf8(utf8Path ? utf8Path : "").c_str(), flags);
}

namespace {

// A new shapefile, with the fields of `like` when given. Over an old one it
// is all or nothing: the old files stay until the new ones are complete.
ShpHandle CreateShapefile(const WChar* path, int type, int flags, int newTable, ShpHandle like) {
    t_openError = OpenError{};
    std::unique_ptr<ShpFile> h(new (std::nothrow) ShpFile);
    if (!h) return FailOpen(h, kShpErrShpOpen);
    h->openFlags = flags | 1;
    const WString wpath = path ? WString(path) : WString();
    if (!HasExtension(wpath)) return FailOpen(h, kShpErrNoExtension);
    // An interrupted replacement is settled before its files are set aside again.
    if (!ShpRecoverSwap(wpath.c_str())) return FailOpen(h, kShpErrSwap);
    // The new files keep the names (and letter case) of the old ones.
    const WString shp = fs::ExistingName(SideFilePath(wpath, u"shp"));
    const WString shx = fs::ExistingName(SideFilePath(wpath, u"shx"));
    const WString dbf = fs::ExistingName(SideFilePath(wpath, u"dbf"));
    // Every file of the old shapefile is moved aside together (all or none)
    // and kept until the new one is complete: a create that fails puts them
    // back as they were. An index, a projection or a code page left beside
    // the new shapes would describe the old ones, so a file that cannot be
    // moved stops the create before anything changes. An existing table
    // that the new shapes take keeps its code page.
    fs::RenameSet old(ShpSwapJournal(wpath.c_str()));
    for (const WChar* ext : kShapefileFiles) {
        const WStringView side(ext);
        if (!newTable && (side == u"dbf" || side == u"cpg")) continue;
        const int error = side == u"shx"   ? kShpErrShxCreate
                          : side == u"dbf" ? kShpErrDbfCreate
                                           : kShpErrShpCreate;
        if (!old.SetAside(SideFilePath(wpath, side))) return FailOpen(h, error);
    }
    // What this call created goes again when it fails, so no `.shp`/`.shx`
    // without a matching `.dbf` is left behind; then the old files return.
    struct Rollback {
        std::unique_ptr<ShpFile>& h;
        std::vector<WString> made;
        bool committed = false;
        ~Rollback() {
            if (committed) return;
            const uint32_t error = fs::GetLastError();
            h.reset();
            for (const WString& p : made) fs::DeleteFile(p);
            fs::SetLastError(error);
        }
    } rollback{h, {}};
    const uint32_t mapping = (flags & kShpForMapping) ? kFioForMapping : 0;
    h->shp = fioOpen(shp.c_str(), kFioRead | kFioWrite, kFioShareRead, kFioCreateAlways,
                     kFioAttrNormal, mapping);
    if (!h->shp) return FailOpen(h, kShpErrShpCreate);
    rollback.made.push_back(shp);
    h->shx = fioOpen(shx.c_str(), kFioRead | kFioWrite, kFioShareRead, kFioCreateAlways,
                     kFioAttrNormal, mapping);
    if (!h->shx) return FailOpen(h, kShpErrShxCreate);
    rollback.made.push_back(shx);
    if (newTable) {
        h->table = DbfCreate(dbf.c_str(), 0);
        if (!h->table) return FailOpen(h, kShpErrDbfCreate);
        rollback.made.push_back(dbf);
    } else {
        h->table = DbfOpen(dbf.c_str(), 0);
        if (!h->table) return FailOpen(h, kShpErrDbfOpen);
    }
    h->buffer = ShapeHeapRealloc(nullptr, 256);
    if (!h->buffer) return FailOpen(h, kShpErrMemory);
    StoreBe32(h->header, 9994);
    ShapeStoreInt(h->header + 28, 1000);
    ShapeStoreInt(h->header + 32, type);
    ShapeExtent e;
    ExtentInitNew(&e);
    SetHeaderExtent(h.get(), e);
    if (!ShpWriteHeaders(h.get())) return FailOpen(h, h->errorCode);
    if (!ShpFlush(h.get())) return FailOpen(h, kShpErrWrite);
    // Without all its fields the new table is no copy.
    if (like && !DbfCopyFields(h->table, like->table)) return FailOpen(h, kShpErrDbfCreate);
    // A set that could not be recorded as kept is undone (as `old` goes),
    // with the new files.
    if (!old.Commit() && old.IsPending()) return FailOpen(h, kShpErrShpCreate);
    rollback.committed = true;
    return h.release();
}

}  // namespace

ShpHandle ShpCreateEx(const WChar* path, int type, int flags, int newTable) {
    return CreateShapefile(path, type, flags, newTable, nullptr);
}

ShpHandle ShpCreate(const WChar* path, int type, int flags) {
    return ShpCreateEx(path, type, flags, 1);
}

ShpHandle ShpCreate(const char* utf8Path, int type, int flags) {
    return ShpCreate(text::FromUtf8(utf8Path ? utf8Path : "").c_str(), type, flags);
}

ShpHandle ShpCreateLike(const WChar* path, ShpHandle source) {
    if (!source) return nullptr;
    return CreateShapefile(path, HeaderType(source), 0, 1, source);
}

int ShpClose(ShpHandle h) {
    if (!h) return 0;
    // Headers written over what a failed write left would count it.
    bool ok = Settle(h) && (!h->headerChanged || ShpWriteHeaders(h));
    // The table's own pending header counts too.
    if (h->table && !DbfClose(h->table)) ok = false;
    h->table = nullptr;
    fioUnmap(h->shp);
    fioUnmap(h->shx);
    delete h;
    return ok ? 1 : 0;
}

int ShpFlush(ShpHandle h) {
    if (!h) return 0;
    // A header that could not be written stays pending (and is reported).
    bool ok = Settle(h) && (!h->headerChanged || ShpWriteHeaders(h));
    // Every file is flushed even after one failed; any failure is reported.
    if ((fioGetAccess(h->shp) & kFioWrite) && !fioFlush(h->shp)) ok = false;
    if ((fioGetAccess(h->shx) & kFioWrite) && !fioFlush(h->shx)) ok = false;
    if (DbfIsWritable(h->table) && !DbfFlush(h->table)) ok = false;
    return ok ? 1 : 0;
}

int ShpWriteThrough(ShpHandle h) {
    if (!h) return 0;
    // Rows and shapes go to the files as they are written; only the headers wait.
    return Settle(h) && (!h->headerChanged || ShpWriteHeaders(h)) ? 1 : 0;
}

DbfHandle ShpGetTable(ShpHandle h) {
    return h ? h->table : nullptr;
}
FioFile* ShpGetMainFile(ShpHandle h) {
    return h ? h->shp : nullptr;
}
FioFile* ShpGetIndexFile(ShpHandle h) {
    return h ? h->shx : nullptr;
}

const WChar* ShpGetPath(ShpHandle h, WChar* buffer) {
    if (!h) return nullptr;
    const WChar* p = fioGetPath(h->shp);
    if (!buffer) return p;
    const WString s(p);
    const size_t n = std::min<size_t>(s.size(), 259);
    memcpy(buffer, s.data(), n * sizeof(WChar));
    buffer[n] = 0;
    return buffer;
}

int ShpGetOpenFlags(ShpHandle h) {
    return h ? h->openFlags : 0;
}

int64_t ShpGetTotalSize(ShpHandle h) {
    if (!h) return 0;
    return std::max<int64_t>(0, fioGetSize(h->shp)) + std::max<int64_t>(0, fioGetSize(h->shx)) +
           DbfGetFileSize(h->table);
}

int ShpGetRecordCount(ShpHandle h) {
    // A record counts once both the table and the `.shx` header hold it.
    return h ? std::min(DbfGetRecordCount(h->table), h->shxRecords) : -1;
}

uint32_t ShpGetChangeCount(ShpHandle h) {
    return h ? h->changes : 0;
}

int ShpGetWrittenSince(ShpHandle h, uint32_t since, std::vector<int32_t>* records) {
    if (!h || !records) return 0;
    records->clear();
    if (since > h->changes) return 0;
    // Every write counted after `since` must still be listed.
    if (h->writtenFrom > since + 1) return 0;
    for (const auto& [change, record] : h->written)
        if (change > since) records->push_back(record);
    std::sort(records->begin(), records->end());
    records->erase(std::unique(records->begin(), records->end()), records->end());
    return 1;
}

void ShpForgetWritten(ShpHandle h) {
    if (!h) return;
    ++h->changes;
    h->written.clear();
    h->writtenFrom = h->changes + 1;
}

int ShpIsDamaged(ShpHandle h) {
    return h && h->damaged ? 1 : 0;
}

int ShpGetDamage(ShpHandle h, ShpDamage* out) {
    if (out) *out = h && h->damaged ? h->damage : ShpDamage{};
    return ShpIsDamaged(h);
}

int ShpGetIndexCount(ShpHandle h) {
    if (!h) return 0;
    const int64_t size =
        !h->foundIndex.empty() ? static_cast<int64_t>(h->foundIndex.size()) : fioGetSize(h->shx);
    return index_entry::Count(size);
}

int ShpGetShapeType(ShpHandle h) {
    return h ? HeaderType(h) : -1;
}

int ShpGetBounds(ShpHandle h, CDoubleRect* box) {
    if (!h || !box) return -1;
    memcpy(box, h->header + 36, 32);
    return 1;
}

int ShpGetFullExtent(ShpHandle h, ShapeExtent* extent) {
    if (!h || !extent) return 0;
    *extent = HeaderExtent(h);
    return 1;
}

int ShpGetFileCode(ShpHandle h) {
    return h ? static_cast<int>(LoadBe32(h->header)) : 0;
}
int ShpGetFileLength(ShpHandle h) {
    return h ? static_cast<int>(LoadBe32(h->header + 24)) : 0;
}
int ShpGetVersion(ShpHandle h) {
    return h ? ShapeLoadInt(h->header + 28) : 0;
}
uint8_t* ShpGetHeader(ShpHandle h) {
    return h ? h->header : nullptr;
}
void ShpSetHeaderChanged(ShpHandle h) {
    if (h) h->headerChanged = true;
}

// ---- errors ----

int ShpGetError(ShpHandle h, uint32_t* systemError, WChar* textOut) {
    if (!h) {
        if (systemError) *systemError = t_openError.systemError;
        if (textOut) textOut[0] = 0;
        return t_openError.code;
    }
    if (systemError) *systemError = h->systemError;
    if (textOut) {
        memcpy(textOut, h->message.c_str(), (h->message.size() + 1) * sizeof(WChar));
    }
    return h->errorCode;
}

const WChar* ShpGetErrorText(ShpHandle h) {
    return h ? h->message.c_str() : u"";
}

void ShpSetError(ShpHandle h, int code, const WChar* format, ...) {
    if (!h) return;
    va_list ap;
    va_start(ap, format);
    SetEngineErrorV(*h, u"SHAPE", code, fioGetLastError(), format, ap);
    va_end(ap);
}

void ShpResetForTests() {
    t_openError = OpenError{};
    ShapeHeapFailAllocation(0);
}

// ---- headers ----

namespace {

// Writes both headers for files of the given sizes (-1: ask the file).
int WriteHeaders(ShpHandle h, int64_t shpSize, int64_t shxSize) {
    // A read-only view or descriptor cannot take the header: the change stays
    // in memory only.
    if (!CanWrite(h)) {
        h->headerChanged = false;
        return 1;
    }
    for (FioFile* f : {h->shp, h->shx}) {
        uint8_t header[100];
        HeaderForFile(h->header, header);
        const int64_t known = f == h->shp ? shpSize : shxSize;
        const int64_t size = known >= 0 ? known : fioGetSize(f);
        StoreBe32(header + 24,
                  size < 2 ? 50u : static_cast<uint32_t>(std::max<int64_t>(size, 100) / 2));
        if (f == h->shp) memcpy(h->header + 24, header + 24, 4);
        const int records = index_entry::Count(size);
        if (uint8_t* view = static_cast<uint8_t*>(fioGetView(f));
            view && fioGetViewLength(f) >= 100) {
            memcpy(view, header, 100);
            if (f == h->shx) h->shxRecords = records;
            continue;
        }
        const int64_t back = fioTell(f);
        if (fioWriteAt(f, 0, header, 100) != 100)
            return Fail(h, kShpErrWriteHeader, u"Write header incomplete");
        if (f == h->shx) h->shxRecords = records;
        fioSeek(f, back, 0);
    }
    h->headerChanged = false;
    return 1;
}

// Widens the header's box and Z and M ranges by a record's.
void AddToHeader(ShpHandle h, const ShapeRecord* r, bool first) {
    CDoubleRect box;
    if (r && ShpGetShapeBounds(r, &box) && !box.IsEmpty()) {
        const bool realMin = IsRealXY(box.xmin, box.ymin);
        HeaderAddXY(h, box.xmin, box.ymin, first && realMin);
        HeaderAddXY(h, box.xmax, box.ymax, first && !realMin);
        HeaderAddZM(h, r, first);
    }
}

}  // namespace

int ShpWriteHeaders(ShpHandle h) {
    return h && Settle(h) ? WriteHeaders(h, -1, -1) : 0;
}

int ShpUpdateBounds(ShpHandle h, const ShapeRecord* r, int first) {
    if (!h) return 0;
    AddToHeader(h, r ? r : h->buffer, first != 0);
    return ShpWriteHeaders(h);
}

// ---- records ----

int64_t ShpGetRecordOffset(ShpHandle h, int record) {
    if (!h) return 0;
    int64_t offset, length;
    return IndexEntry(h, record, &offset, &length) ? offset : 0;
}

int ShpSeekRecord(ShpHandle h, int record) {
    if (!h) return 0;
    const int64_t offset = ShpGetRecordOffset(h, record);
    if (offset < 100) return 0;
    if (fioSeek(h->shp, offset, 0) != offset) return 0;
    return fioSeek(h->shx, index_entry::Position(record), 0) >= 0 ? 1 : 0;
}

int ShpGetContentLength(ShpHandle h, int record) {
    if (!h) return 0;
    int64_t offset, length;
    int number;
    if (!RecordHeader(h, record, &offset, &number, &length)) return 0;
    return static_cast<int>(length);
}

int ShpIsRecordDeleted(ShpHandle h, int record) {
    if (!h) return 0;
    int64_t offset, length;
    int number;
    if (!RecordHeader(h, record, &offset, &number, &length)) return 0;
    return number <= 0 || RowDeleted(h, record) ? 1 : 0;
}

namespace {

// Bytes of a file read a block at a time, for reads that mostly move forward.
class BlockReader {
public:
    explicit BlockReader(FioFile* f) : f_(f) {}
    // The n bytes at offset, or null when the file does not hold them.
    const uint8_t* At(int64_t offset, uint32_t n) {
        if (offset < 0) return nullptr;
        if (offset < at_ || offset + n > at_ + static_cast<int64_t>(got_)) {
            block_.resize(std::max<size_t>(kBlock, n));
            got_ = fioSeek(f_, offset, 0) == offset
                       ? fioRead(f_, block_.data(), static_cast<uint32_t>(block_.size()))
                       : 0;
            at_ = offset;
            if (got_ < n) return nullptr;
        }
        return block_.data() + (offset - at_);
    }

private:
    static constexpr size_t kBlock = 1 << 20;
    FioFile* f_;
    std::vector<uint8_t> block_;
    int64_t at_ = -1;
    uint32_t got_ = 0;
};

}  // namespace

int ShpCountLiveRecords(ShpHandle h) {
    if (!h) return 0;
    const int n = ShpGetRecordCount(h);
    if (!h->foundIndex.empty() || !h->shx) {
        // An index rebuilt in memory: record by record.
        int live = 0;
        for (int i = 0; i < n; ++i) live += ShpIsRecordDeleted(h, i) ? 0 : 1;
        return live;
    }
    BlockReader shx(h->shx), shp(h->shp), dbf(DbfGetFile(h->table));
    int64_t size = MainSize(h);
    int live = 0;
    for (int i = 0; i < n; ++i) {
        // As ShpIsRecordDeleted: a record whose headers cannot be read
        // counts as kept.
        const uint8_t* e = shx.At(index_entry::Position(i), index_entry::kSize);
        if (!e) {
            ++live;
            continue;
        }
        const int64_t offset = index_entry::Bytes(index_entry::Decode(e).offset);
        const uint8_t* head = offset >= 100 ? shp.At(offset, 8) : nullptr;
        if (!head) {
            ++live;
            continue;
        }
        const int number = static_cast<int32_t>(LoadBe32(head));
        const int64_t length = 2 * static_cast<int64_t>(static_cast<int32_t>(LoadBe32(head + 4)));
        if (length >= 0 && offset + 8 + length > size) size = fioGetSize(h->shp);
        if (length < 0 || offset + 8 + length > size) {
            ++live;
            continue;
        }
        if (number <= 0) continue;
        const uint8_t* row = DbfGetMappedRecord(h->table, i);
        if (!row) {
            const int64_t at = DbfGetRecordOffset(h->table, i);
            row = at > 0 ? dbf.At(at, 1) : nullptr;
        }
        if (!row || row[0] != '*') ++live;
    }
    DbfSeek(h->table, kDbfCurrent);
    h->lastEnd = -1;
    return live;
}

namespace shp_detail {

// Completes a record whose content leaves out its tail: zeros for what is
// missing, and no-data measures when the content stops at or before them.
void FillShortRecord(uint8_t* b, size_t length, size_t full) {
    if (length >= full) return;
    memset(b + length, 0, full - length);
    ShapeRecord* r = AsShapeRecord(b);
    const int type = ShapeLoadInt(b);
    if (!ShapeTypeHasM(type)) return;
    uint8_t* mRange = ShapeGetMRange(r);
    uint8_t* m = ShapeGetMArray(r);
    const size_t mStart = static_cast<size_t>((mRange ? mRange : m) - b);
    if (length > mStart) return;
    ShapeFillM(r, kNoDataMeasure);
}

}  // namespace shp_detail

ShapeRecord* ShpReadShape(ShpHandle h, int record, ShapeRecord* buffer, size_t capacity) {
    int number;
    return h ? ReadShape(h, record, buffer, capacity, &number) : nullptr;
}

ShapeRecord* ShpReadShapeInto(ShpHandle h, int record, ShapeRecord** buffer) {
    int number;
    return h && buffer ? ReadShape(h, record, nullptr, 0, &number, buffer) : nullptr;
}

ShapeRecord* shp_detail::ReadShape(ShpFile* h, int record, ShapeRecord* buffer, size_t capacity,
                                   int* numberOut, ShapeRecord** grow) {
    int64_t offset, length;
    int& number = *numberOut;
    // Room for the whole record of the type even when the file stored less.
    // Counts that would need far more than the content holds are refused
    // before anything is allocated.
    uint8_t head[64] = {};
    uint32_t peek = 0;
    if (!RecordHeader(h, record, &offset, &number, &length, head, 64, &peek)) return nullptr;
    const size_t typed = peek >= 4 ? ShapeGetRecordSize(AsShapeRecord(head)) : 0;
    if (typed > 3 * static_cast<size_t>(length) + 64) {
        Fail(h, kShpErrRead, u"Read incomplete %d, %d", static_cast<int>(length),
             static_cast<int>(std::min<size_t>(typed, 0x7FFFFFFF)));
        return nullptr;
    }
    const size_t full = std::max({static_cast<size_t>(length), typed, size_t{4}});
    ShapeRecord* dst = grow ? *grow : buffer;
    if (grow) {
        if (!dst || ShapeHeapCapacity(dst) < full) {
            ShapeRecord* grown = ShapeHeapRealloc(dst, full);
            if (!grown) {
                Fail(h, kShpErrRealloc, u"Realloc %d bytes", static_cast<int>(full));
                return nullptr;
            }
            *grow = dst = grown;
        }
    } else if (dst) {
        if (capacity == 0) capacity = ShapeHeapCapacity(dst);
        if (capacity < full) {
            Fail(h, kShpErrRealloc, u"Realloc %d bytes", static_cast<int>(full));
            return nullptr;
        }
    } else {
        dst = ShpReserveShapeBuffer(h, full);
        if (!dst) {
            Fail(h, kShpErrRealloc, u"Realloc %d bytes", static_cast<int>(full));
            return nullptr;
        }
    }
    uint8_t* b = ShapeBytes(dst);
    memcpy(b, head, peek);
    // The peek may already hold the whole record (points).
    const uint32_t rest = static_cast<uint32_t>(length - peek);
    const uint32_t got = rest ? ReadMain(h, offset + 8 + peek, b + peek, rest) : 0;
    if (got != rest) {
        Fail(h, kShpErrRead, u"Read incomplete %d, %d", static_cast<int>(got + peek),
             static_cast<int>(length));
        return nullptr;
    }
    if (length < 4) ShapeStoreInt(b, 0);
    if (!ShapeValidateRecord(dst, static_cast<size_t>(std::max<int64_t>(length, 4)))) {
        Fail(h, kShpErrRead, u"Read incomplete %d, %d", static_cast<int>(length),
             static_cast<int>(ShapeGetRecordSize(dst)));
        return nullptr;
    }
    FillShortRecord(b, static_cast<size_t>(length), ShapeGetRecordSize(dst));
    return dst;
}

int ShpAppendShape(ShpHandle h, ShapeRecord* r) {
    if (!h) return -1;
    if (!r) r = h->buffer;
    return AppendRecord(h, r, true);
}

int ShpAppendFeature(ShpHandle h, ShapeRecord* r, const uint8_t* row) {
    if (!h || !r || !row) return -1;
    const int at = ShpAppendShape(h, r);
    if (at < 0) return -1;
    if (!DbfWriteRecord(h->table, at, row)) {
        // A shape that could not be taken back is told with the row's failure.
        const bool takenBack = ShpTruncateLast(h) != 0;
        Fail(h, kShpErrAppendRow,
             takenBack ? u"Write table record"
                       : u"Write table record; the shape stays without its row");
        return -1;
    }
    return at;
}

namespace {

// A record may replace record `record`: the handle writes, the type is the
// file's and the record is there and not deleted (an edit of a deleted
// record would stay invisible). Gives its header offset and content length.
bool CanReplace(ShpHandle h, int record, const ShapeRecord* r, int64_t* offset, int64_t* length,
                int* numberOut = nullptr) {
    if (!CanWrite(h)) return Fail(h, RefusalCode(h)) != 0;
    if (ShpGetRecordShapeType(nullptr, r) != HeaderType(h))
        return Fail(h, kShpErrTypeMismatch, u"Shape type mismatch") != 0;
    int number;
    if (!RecordHeader(h, record, offset, &number, length)) return false;
    if (number <= 0) return Fail(h, kShpErrDeleted, u"Record deleted") != 0;
    if (numberOut) *numberOut = number;
    return true;
}

// What an update may change, saved before its first write so that any
// failure puts the three files (and the handle) back byte for byte: the
// sizes (appends are cut off again), both headers, the record and its index
// entry, the table's header, the row's deletion flag and the table's end mark.
class UpdateJournal {
public:
    explicit UpdateJournal(ShpHandle h) : h_(h) {}

    bool Begin(int record, int64_t offset, int64_t length) {
        FioFile* dbf = DbfGetFile(h_->table);
        files_[0] = h_->shp;
        files_[1] = h_->shx;
        files_[2] = dbf;
        for (int i = 0; i < 3; ++i) {
            sizes_[i] = fioGetSize(files_[i]);
            if (sizes_[i] < 0) return false;
        }
        const int64_t rowAt = DbfGetHeaderLength(h_->table) +
                              static_cast<int64_t>(record) * DbfGetRecordLength(h_->table);
        // In the order they go back, the reverse of the order an edit writes
        // them: the marks of a delete (the table's flag, which every reader
        // of both files takes, last), then the counts, `.shx`'s first (the
        // one shapelib reads), then the table's end mark.
        if (!Save(1, index_entry::Position(record), index_entry::kSize) ||
            !Save(0, offset, 8 + length) || !Save(2, rowAt, 1) || !Save(1, 0, 100) ||
            !Save(0, 0, 100) || !Save(2, 0, 32) || !Save(2, sizes_[2] - 1, 1))
            return false;
        memcpy(header_, h_->header, 100);
        headerChanged_ = h_->headerChanged;
        shxRecords_ = h_->shxRecords;
        current_ = h_->current;
        return true;
    }

    // Puts everything back; the error of the failed step stays the handle's.
    // False when the disk refused some of it: the files then read as the
    // bytes that did go back leave them, and Undo may be called again.
    bool Undo() {
        const uint32_t error = fs::GetLastError();
        // The saved bytes go back first (those still as saved are left
        // alone); the files are cut only when all of them did. A full disk
        // that refuses them leaves headers that may count what was added,
        // so what was added stays for readers.
        bool restored = true;
        std::vector<uint8_t> now;
        for (const Region& r : regions_) {
            if (!restored) break;
            FioFile* f = files_[r.file];
            const uint32_t n = static_cast<uint32_t>(r.bytes.size());
            now.resize(n);
            if (ReadAt(f, r.offset, now.data(), n) && now == r.bytes) continue;
            if (fioWriteAt(f, r.offset, r.bytes.data(), n) != n) restored = false;
        }
        if (restored)
            for (int i = 0; i < 3; ++i)
                if (fioGetSize(files_[i]) != sizes_[i] &&
                    fioSeek(files_[i], sizes_[i], 0) == sizes_[i])
                    (void)fioTruncate(files_[i]);  // best effort, as above
        DbfRereadHeader(h_->table);
        memcpy(h_->header, header_, 100);
        h_->headerChanged = headerChanged_;
        h_->shxRecords = shxRecords_;
        h_->current = current_;
        fs::SetLastError(error);
        return restored;
    }

private:
    struct Region {
        int file;
        int64_t offset;
        std::vector<uint8_t> bytes;
    };

    // Bytes past the end are not saved: the cut takes care of them.
    bool Save(int file, int64_t offset, int64_t n) {
        if (offset < 0) return true;
        n = std::min(n, sizes_[file] - offset);
        if (n <= 0) return true;
        Region r{file, offset, std::vector<uint8_t>(static_cast<size_t>(n))};
        if (!ReadAt(files_[file], offset, r.bytes.data(), static_cast<uint32_t>(n))) return false;
        regions_.push_back(std::move(r));
        return true;
    }

    ShpHandle h_;
    FioFile* files_[3] = {};
    int64_t sizes_[3] = {-1, -1, -1};
    std::vector<Region> regions_;
    uint8_t header_[100] = {};
    bool headerChanged_ = false;
    int shxRecords_ = 0;
    int current_ = -1;
};

// Undoes through the journal; what the disk refuses is kept for Settle.
void UndoOrSettle(ShpHandle h, std::unique_ptr<UpdateJournal> journal) {
    const int code = h->errorCode;
    const WString message = h->message;
    const uint32_t system = h->systemError;
    if (!journal->Undo()) {
        std::shared_ptr<UpdateJournal> kept(std::move(journal));
        h->settle = [kept]() { return kept->Undo(); };
    }
    h->errorCode = code;
    h->message = message;
    h->systemError = system;
}

// Marks a record deleted. The table's flag goes first: our reader and GDAL
// take a record as deleted from it alone, so a disk that refuses the rest
// leaves the record deleted for them; the `.shp` number and type and the
// `.shx` length follow for readers of the shapes alone.
bool DeleteRecord(ShpHandle h, int record) {
    int64_t offset, length;
    int number;
    if (!RecordHeader(h, record, &offset, &number, &length)) return false;
    if (!DbfDeleteRecord(h->table, record))
        return Fail(h, kShpErrAppendRow, u"Delete table record") != 0;
    const uint8_t zero[4] = {};
    if (!WriteAt(h->shp, offset, zero, 4))
        return Fail(h, kShpErrWriteRecordHeader, u"Write record header incomplete") != 0;
    if (length >= 4 && !WriteAt(h->shp, offset + 8, zero, 4))
        return Fail(h, kShpErrWrite, u"Write incomplete 0, 4") != 0;
    if (!WriteAt(h->shx, index_entry::Position(record) + 4, zero, 4))
        return Fail(h, kShpErrWriteIndex, u"Write index record incomplete") != 0;
    return true;
}

}  // namespace

namespace {

// What readers find after a rewrite that failed: the record as it was, or
// the new one (whole, wherever its index entry points).
enum class Found { kOld, kNew };

// The word offset nearest above `minWords` that differs from `words` in one
// byte of its big-endian form only (*byteAt: which), so that an index entry
// moves between the two with a one-byte write, which a disk takes whole or
// not at all; -1 when there is none below `maxWords`.
int64_t OneByteAway(int64_t words, int64_t minWords, int64_t maxWords, int* byteAt) {
    for (int at = 3; at >= 0; --at) {
        const int shift = 8 * (3 - at);
        const int64_t unit = int64_t{1} << shift;
        const int64_t base = words & ~(int64_t{0xFF} << shift);
        const int64_t current = (words >> shift) & 0xFF;
        int64_t v = current + 1;
        if (base + v * unit < minWords) v = (minWords - base + unit - 1) / unit;
        if (v > 0xFF) continue;
        const int64_t candidate = base + v * unit;
        if (candidate > maxWords) return -1;
        *byteAt = at;
        return candidate;
    }
    return -1;
}

// The values a big-endian 32-bit field holds while it is written from
// `from` to `to` one byte at a time in the given order: the largest of them.
uint32_t LargestOnTheWay(uint32_t from, uint32_t to, const int (&order)[4]) {
    uint8_t now[4], want[4];
    StoreBe32(now, from);
    StoreBe32(want, to);
    uint32_t largest = std::max(from, to);
    for (int i : order) {
        now[i] = want[i];
        largest = std::max(largest, LoadBe32(now));
    }
    return largest;
}

// Changes an entry's length to `to` words one byte at a time, so that
// whatever part of the change reaches the disk, the length is at least the
// smaller of the two (growing: the high bytes first; shrinking: the low
// bytes first). Readers that take the entry's length read at least the
// record then, and the caller keeps the file long enough for the largest
// value on the way (LargestOnTheWay).
bool WriteEntryLength(ShpHandle h, int record, uint32_t to) {
    static constexpr int kGrow[4] = {0, 1, 2, 3}, kShrink[4] = {3, 2, 1, 0};
    const int64_t at = index_entry::Position(record) + 4;
    uint8_t now[4], want[4];
    if (!ReadAt(h->shx, at, now, 4)) return Fail(h, kShpErrRead) != 0;
    StoreBe32(want, to);
    for (int i : to > LoadBe32(now) ? kGrow : kShrink) {
        if (now[i] == want[i]) continue;
        if (!WriteAt(h->shx, at + i, &want[i], 1))
            return Fail(h, kShpErrWriteIndex, u"Write index record incomplete") != 0;
        now[i] = want[i];
    }
    return true;
}

// A copy that would land further than this past the end of `.shp` is not
// made: a file system without holes (a storage card's) writes the whole gap.
constexpr int64_t kFarCopyBytes = int64_t{1} << 20;

// Writes a record that fits where it stands over itself, for a `.shp` where
// no copy can go near its end (RewriteInPlace). An over-write needs no room
// on the disk, so a full disk still takes it; one refused all the same puts
// the old bytes back, and *found says what readers have.
bool RewriteOver(ShpHandle h, int64_t offset, const uint8_t* content, size_t size, Found* found) {
    *found = Found::kOld;
    std::vector<uint8_t> old(size);
    if (!ReadAt(h->shp, offset + 8, old.data(), static_cast<uint32_t>(size)))
        return Fail(h, kShpErrRead) != 0;
    *found = Found::kNew;
    if (WriteAt(h->shp, offset + 8, content, static_cast<uint32_t>(size))) return true;
    Fail(h, kShpErrWrite, u"Write incomplete %d, %d", 0, static_cast<int>(size));
    const int code = h->errorCode;
    const WString message = h->message;
    const uint32_t system = h->systemError;
    if (WriteAt(h->shp, offset + 8, old.data(), static_cast<uint32_t>(size))) *found = Found::kOld;
    h->errorCode = code;
    h->message = message;
    h->systemError = system;
    return false;
}

// Rewrites record `record` (its header at `offset` with `length` content
// bytes; `entryLength` as `.shx` has it) to `size` bytes of `content`, where
// it stands, so that every prefix of the writes, the last one cut anywhere,
// leaves every reader the old record or the new one whole:
//  1. a copy of the new record goes past the end of `.shp`, where nobody
//     reads (as long as the old one, so readers that take the entry's length
//     find it all);
//  2. for a record that grows (the last of the file), the entry's length
//     grows first, readers still finding the old record at its offset;
//  3. the entry points at the copy: one byte changes (see OneByteAway);
//  4. the record is written in place, then 5. the entry points back (one
//     byte) and 6. the copy is cut off.
// A failure before 3 cuts off what was written (a cut needs no room on the
// disk); after it the old record goes back the same way when the disk takes
// it, else readers keep the copy, the new record. *found tells which.
bool RewriteInPlace(ShpHandle h, int record, int number, int64_t offset, int64_t length,
                    const uint8_t* content, size_t size, Found* found) {
    *found = Found::kOld;
    const int64_t shpSize = fioGetSize(h->shp);
    int64_t entryOffset, entryLength;
    if (shpSize < 0 || !IndexEntry(h, record, &entryOffset, &entryLength) || entryOffset != offset)
        return Fail(h, kShpErrRead) != 0;
    const bool grows = static_cast<int64_t>(size) > length;
    if (grows && offset + 8 + length != shpSize) return Fail(h, kShpErrTooLarge) != 0;
    // The record's content length in place afterwards: a record that fits
    // keeps its own.
    const int64_t declared = grows ? static_cast<int64_t>(size) : length;
    const uint32_t oldWords = static_cast<uint32_t>(entryLength / 2);
    const uint32_t newWords = static_cast<uint32_t>(std::max(declared, entryLength) / 2);
    const int64_t reach = 2 * int64_t{LargestOnTheWay(oldWords, newWords, {0, 1, 2, 3})};
    // The copy is as long as any length the entry holds on the way, and past
    // where the record ends in place.
    const int64_t copyLength = std::max(declared, reach);
    int byteAt = 0;
    const int64_t copyWords =
        OneByteAway(offset / 2, (std::max(shpSize, offset + 8 + copyLength) + 1) / 2,
                    (kShpMaxFileSize - 8 - copyLength) / 2, &byteAt);
    // In a large file the one-byte switch can only reach megabytes past the
    // end, or nothing below the size limit: a record that fits is written
    // over itself instead.
    const int64_t end = std::max(shpSize, offset + 8 + copyLength);
    if (!grows && (copyWords < 0 || 2 * copyWords - end > kFarCopyBytes))
        return RewriteOver(h, offset, content, size, found);
    if (copyWords < 0) return Fail(h, kShpErrFileLimit, u"Shapefile size limit") != 0;
    const int64_t copyAt = 2 * copyWords;
    std::vector<uint8_t> old(static_cast<size_t>(8 + length));
    if (!ReadAt(h->shp, offset, old.data(), static_cast<uint32_t>(old.size())))
        return Fail(h, kShpErrRead) != 0;

    auto error = [&]() {
        const int code = h->errorCode;
        const WString message = h->message;
        const uint32_t system = h->systemError;
        return [=]() {
            h->errorCode = code;
            h->message = message;
            h->systemError = system;
        };
    };
    // Before the switch: the entry's length back, the copy cut off.
    auto takeBack = [&](bool lengthChanged) {
        const auto keep = error();
        if (lengthChanged && !WriteEntryLength(h, record, oldWords)) {
            // The longer length stays, and the copy that keeps the file long
            // enough for it, until the disk takes the old length.
            h->settle = [h, record, oldWords, shpSize]() {
                return WriteEntryLength(h, record, oldWords) && TruncateAt(h->shp, shpSize);
            };
            keep();
            return false;
        }
        TruncateAt(h->shp, shpSize);
        keep();
        return false;
    };
    const uint8_t toCopy = static_cast<uint8_t>(copyWords >> (8 * (3 - byteAt)));
    const uint8_t toRecord = static_cast<uint8_t>((offset / 2) >> (8 * (3 - byteAt)));
    const int64_t switchAt = index_entry::Position(record) + byteAt;

    std::vector<uint8_t> copy(static_cast<size_t>(8 + copyLength), 0);
    StoreBe32(copy.data(), static_cast<uint32_t>(number));
    StoreBe32(copy.data() + 4, static_cast<uint32_t>(declared / 2));
    memcpy(copy.data() + 8, content, size);
    if (fioWriteAt(h->shp, copyAt, copy.data(), static_cast<uint32_t>(copy.size())) !=
        copy.size()) {
        Fail(h, kShpErrWrite, u"Write incomplete %d, %d", 0, static_cast<int>(size));
        return takeBack(false);
    }
    const bool lengthChanges = newWords != oldWords;
    if (lengthChanges && !WriteEntryLength(h, record, newWords)) return takeBack(true);
    if (!WriteAt(h->shx, switchAt, &toCopy, 1)) {
        Fail(h, kShpErrWriteIndex, u"Write index record incomplete");
        return takeBack(lengthChanges);
    }
    *found = Found::kNew;
    // In place: a record that fits keeps its header.
    std::vector<uint8_t>& place = copy;
    place.resize(static_cast<size_t>(8 + declared));
    const bool written =
        grows ? fioWriteAt(h->shp, offset, place.data(), static_cast<uint32_t>(place.size())) ==
                    place.size()
              : fioWriteAt(h->shp, offset + 8, content, static_cast<uint32_t>(size)) == size;
    if (!written) Fail(h, kShpErrWrite, u"Write incomplete %d, %d", 0, static_cast<int>(size));
    if (written && !WriteAt(h->shx, switchAt, &toRecord, 1)) {
        Fail(h, kShpErrWriteIndex, u"Write index record incomplete");
        // Readers keep the copy: the old record goes back in place for them.
    } else if (written) {
        if (!TruncateAt(h->shp, std::max(shpSize, offset + 8 + 2 * int64_t{newWords})))
            return Fail(h, kShpErrWrite) != 0;
        return true;
    }
    // The old record back in place while readers read the copy, then the
    // entry back to it.
    const auto keep = error();
    if (fioWriteAt(h->shp, offset, old.data(), static_cast<uint32_t>(old.size())) == old.size() &&
        WriteAt(h->shx, switchAt, &toRecord, 1)) {
        *found = Found::kOld;
        takeBack(lengthChanges);
    }
    keep();
    return false;
}

}  // namespace

int ShpRewriteShape(ShpHandle h, int record, ShapeRecord* r) {
    if (!h) return -1;
    WriteScope scope(h);
    if (!r) r = h->buffer;
    int64_t offset, length;
    int number = 0;
    if (!CanReplace(h, record, r, &offset, &length, &number) || !Settle(h)) return -1;
    NoteWritten(h, record);
    const size_t size = ShapeGetRecordSize(r);
    if (static_cast<int64_t>(size) > length) {
        Fail(h, kShpErrTooLarge, u"Shape size > available content length");
        return -1;
    }
    ShpComputeShapeBounds(r);
    Found found;
    if (!RewriteInPlace(h, record, number, offset, length, reinterpret_cast<const uint8_t*>(r),
                        size, &found)) {
        // The header's box widens for a record that reads new.
        if (found == Found::kNew) {
            AddToHeader(h, r, false);
            h->headerChanged = true;
        }
        return -1;
    }
    return ShpUpdateBounds(h, r, 0) ? record : -1;
}

int ShpUpdateShape(ShpHandle h, int record, ShapeRecord* r) {
    if (!h) return -1;
    WriteScope scope(h);
    if (!r) r = h->buffer;
    int64_t offset, length;
    int number = 0;
    if (!CanReplace(h, record, r, &offset, &length, &number) || !Settle(h)) return -1;
    NoteWritten(h, record);
    ShpComputeShapeBounds(r);
    const size_t size = ShapeGetRecordSize(r);
    const int count = ShpGetRecordCount(h);
    // A record that fits, or the last record physically last (the file
    // grows), is rewritten where it is and keeps its index.
    const int64_t shpSize = fioGetSize(h->shp);
    if (static_cast<int64_t>(size) <= length ||
        (record == count - 1 && offset + 8 + length == shpSize)) {
        Found found;
        const bool written = RewriteInPlace(h, record, number, offset, length,
                                            reinterpret_cast<const uint8_t*>(r), size, &found);
        if (found == Found::kNew) {
            // A feature moved outside the old box must widen it, or views
            // cull it. A header the disk refuses waits for the next flush
            // (the record reads new already).
            AddToHeader(h, r, count == 1);
            h->headerChanged = true;
            if (written && WriteHeaders(h, -1, -1)) {
                h->current = record;
                return record;
            }
        }
        return -1;
    }
    // Append the new copy, then delete the old one; all or nothing.
    auto journal = std::make_unique<UpdateJournal>(h);
    if (!journal->Begin(record, offset, length)) return Fail(h, kShpErrRead), -1;
    if (!DbfReadRecord(h->table, record)) return Fail(h, kShpErrRead), -1;
    const int moved = AppendRecord(h, r, false, true);
    if (moved < 0 || !DeleteRecord(h, record)) {
        UndoOrSettle(h, std::move(journal));
        return -1;
    }
    h->current = moved;
    return moved;
}

int ShpDeleteShape(ShpHandle h, int record, int truncate) {
    if (!h) return 0;
    WriteScope scope(h);
    if (!CanWrite(h) || !DbfIsWritable(h->table)) return Fail(h, RefusalCode(h));
    if (!Settle(h)) return 0;
    int64_t offset, length;
    int number;
    if (!RecordHeader(h, record, &offset, &number, &length)) return 0;
    // The four marks go together or not at all.
    auto journal = std::make_unique<UpdateJournal>(h);
    if (!journal->Begin(record, offset, length)) return Fail(h, kShpErrRead);
    if (!DeleteRecord(h, record)) {
        UndoOrSettle(h, std::move(journal));
        return 0;
    }
    ShpSeekRecord(h, record);
    if (truncate && record == ShpGetRecordCount(h) - 1) return ShpTruncateLast(h);
    return 1;
}

int ShpTruncateLast(ShpHandle h) {
    if (!h) return 0;
    WriteScope scope(h);
    const int c = ShpGetRecordCount(h);
    if (c < 1) return 0;
    if (!CanWrite(h)) return Fail(h, RefusalCode(h));
    if (!Settle(h)) return 0;
    int64_t offset = 0, shxLength = 0;
    const bool indexed = IndexEntry(h, c - 1, &offset, &shxLength);
    int64_t length = -1;
    if (indexed && offset >= 100) {
        uint8_t rh[8];
        if (ReadAt(h->shp, offset, rh, 8))
            length = 2 * static_cast<int64_t>(static_cast<int32_t>(LoadBe32(rh + 4)));
    }
    // The counts go first, the cuts last: a cut needs no room on the disk,
    // and until the cuts each file still holds what its count leaves out,
    // so a disk that refuses a write part way leaves every file readable.
    // The table's count first (a record counts for our reader and GDAL while
    // both the table and the `.shx` hold it), then the headers of `.shx`
    // and `.shp`.
    const int64_t shxEnd = index_entry::Position(c - 1);
    const int64_t shpSize = fioGetSize(h->shp);
    // `.shp` is cut only where the record really is the file's end: a file
    // rewritten out of order keeps other records after it.
    const int64_t shpEnd = length >= 0 && offset + 8 + length == shpSize ? offset : shpSize;
    const bool tableCut = DbfSetRecordCount(h->table, c - 1) != 0;
    if (!tableCut) {
        // The count as the file has it: a count that reached the disk (the
        // end mark after it did not) takes the record out of the table, and
        // the other files follow it; the call still fails.
        DbfRereadHeader(h->table);
        if (DbfGetRecordCount(h->table) != c - 1) return Fail(h, kShpErrWrite);
    }
    auto cut = [h, shxEnd, shpEnd]() {
        if (!WriteHeaders(h, shpEnd, shxEnd)) return false;
        if (fioGetSize(h->shx) > shxEnd && !TruncateAt(h->shx, shxEnd)) return false;
        if (fioGetSize(h->shp) > shpEnd && !TruncateAt(h->shp, shpEnd)) return false;
        return true;
    };
    if (cut()) return tableCut ? 1 : Fail(h, kShpErrWrite);
    // The table no longer counts the record: it is out for every reader
    // that reads both; the headers and cuts follow when the disk takes them.
    h->headerChanged = true;
    h->settle = cut;
    return 0;
}

// ---- writability ----

int ShpIsFileWritable(ShpHandle h) {
    if (!h) return 0;
    for (FioFile* f : {h->shp, h->shx}) {
        const uint32_t a = fioGetAttributes(f);
        if (a == 0xFFFFFFFF || (a & 1)) return 0;
    }
    return DbfIsFileWritable(h->table);
}

int ShpIsWritable(ShpHandle h) {
    return h && CanWrite(h) && DbfIsWritable(h->table) ? 1 : 0;
}

int ShpSetWritable(ShpHandle h, int writable) {
    if (!h) return 0;
    WriteScope scope(h);
    // Pending headers reach the files before write access goes.
    if (!writable && h->headerChanged && !ShpWriteHeaders(h)) return 0;
    const uint32_t oldAccess = fioGetAccess(h->shp);
    const uint32_t oldShare = fioGetShare(h->shp);
    const uint32_t access = writable ? (oldAccess | kFioWrite) : (oldAccess & ~kFioWrite);
    const uint32_t share = writable ? kFioShareRead : kFioShareReadWrite;
    if (!fioSetMode(h->shp, access, share)) return Fail(h, kShpErrShpOpen);
    if (!fioSetMode(h->shx, access, share)) {
        fioSetMode(h->shp, oldAccess, oldShare);
        return Fail(h, kShpErrShxOpen);
    }
    if (!DbfSetWritable(h->table, writable)) {
        fioSetMode(h->shx, oldAccess, oldShare);
        fioSetMode(h->shp, oldAccess, oldShare);
        return Fail(h, kShpErrDbfOpen);
    }
    return 1;
}
