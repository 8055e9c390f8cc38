#include "formats/shape/shape_pack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/file_stream.h"
#include "core/path.h"
#include "core/side_files.h"
#include "formats/dbf/dbf_internal.h"
#include "formats/message_sink.h"
#include "formats/shape/shapefile_set.h"
#include "formats/shape/shp_internal.h"
#include "formats/shape/spatial_index.h"
#include "platform/fs/fs.h"
#include "platform/sys/thread.h"
#include "resources/zres.h"

bool IPackUi::GetFreeBytes(const WString& path, uint64_t* bytes) {
    return fs::GetDiskFreeSpace(path, bytes, nullptr, nullptr);
}

WString IPackUi::LoadString(UINT id) {
    switch (id) {
        case IDS_ERROR_CREATING_SHAPEFILE:
            return u"Error creating shape file '%1'";
        case IDS_PACKING_SHAPEFILE:
            return u"Packing shapefile";
        case IDS_PACK_CANCELLED:
            return u"Shapefile pack cancelled.";
        case IDS_BUILDING_SPATIAL_INDEX:
            return u"Building spatial index";
        case IDS_SPATIAL_INDEX_STOPPED:
            return u"Building the spatial index was stopped: %1 is used without a spatial index.";
        default:
            return {};
    }
}

namespace {

// When the progress window is due to answer again (IPackUi::PumpProgress):
// kAnswerMs after its last step or pump.
class CAnswerClock {
public:
    // The window answered (a step or a pump).
    void Answered() { m_last = sys::GetTickCount64(); }
    bool Due() const { return sys::GetTickCount64() - m_last >= IPackUi::kAnswerMs; }
    // Pumps the window when due; false when the user cancelled.
    bool Pump(IPackUi& ui) {
        if (!Due()) return true;
        Answered();
        return ui.PumpProgress();
    }

private:
    uint64_t m_last = sys::GetTickCount64();
};

WString Insert(WString text, WStringView value) {
    const size_t p = text.find(u"%1");
    if (p != WString::npos) text.replace(p, 2, value);
    return text;
}

CPath WithTitlePrefix(const CPath& path, WStringView prefix) {
    CPath p = path;
    p.SetTitle(WString(prefix) + path.GetTitle());
    return p;
}

// The packed files are opened into the caller's handles: the shapefile and
// its table keep their identity, so whoever holds them (a script recordset,
// the layer, the table object) goes on working. Every field but the shape
// buffer changes hands.
void SwapTables(DbfTable& a, DbfTable& b) {
    std::swap(a.file, b.file);
    std::swap(a.header, b.header);
    std::swap(a.fieldCount, b.fieldCount);
    std::swap(a.descriptors, b.descriptors);
    std::swap(a.current, b.current);
    std::swap(a.record, b.record);
    std::swap(a.headerChanged, b.headerChanged);
    std::swap(a.errorCode, b.errorCode);
    std::swap(a.systemError, b.systemError);
    std::swap(a.message, b.message);
    std::swap(a.codePage, b.codePage);
    std::swap(a.openFlags, b.openFlags);
}

void SwapShapefiles(ShpFile& a, ShpFile& b) {
    SwapTables(*a.table, *b.table);
    std::swap(a.shp, b.shp);
    std::swap(a.shx, b.shx);
    std::swap(a.header, b.header);
    std::swap(a.headerChanged, b.headerChanged);
    std::swap(a.errorCode, b.errorCode);
    std::swap(a.systemError, b.systemError);
    std::swap(a.message, b.message);
    std::swap(a.current, b.current);
    std::swap(a.openFlags, b.openFlags);
    std::swap(a.mapped, b.mapped);
    std::swap(a.shpSize, b.shpSize);
    std::swap(a.ahead, b.ahead);
    std::swap(a.aheadAt, b.aheadAt);
    std::swap(a.lastEnd, b.lastEnd);
}

// Writes what the handle still holds and closes its files, leaving the
// handle itself (and its table object) in place without files.
bool CloseFilesInPlace(ShpHandle h) {
    bool ok = ShpFlush(h) != 0;
    DbfTable* t = h->table;
    if (t->headerChanged && (fioGetAccess(t->file) & kFioWrite)) ok = DbfWriteHeader(t, 0) && ok;
    t->headerChanged = false;
    h->headerChanged = false;
    fioClose(h->shp);
    fioClose(h->shx);
    fioClose(t->file);
    h->shp = h->shx = nullptr;
    t->file = nullptr;
    h->mapped[0] = h->mapped[1] = false;
    return ok;
}

// Opens `path` and moves its files into `h`. False (h unchanged) on failure.
bool ReopenInPlace(ShpHandle h, const WString& path, int flags) {
    ShpHandle n = ShpOpenDuringSwap(path.c_str(), flags);
    if (!n) return false;
    SwapShapefiles(*h, *n);
    // Records are numbered anew: what holders kept of them is read again.
    ShpForgetWritten(h);
    // `n` now holds no files; its destructor frees the rest.
    n->headerChanged = false;
    n->table->headerChanged = false;
    delete n;
    return true;
}

// The files a pack writes anew (kShapefileDataFiles), by their order there.
struct Triple {
    CPath shp, shx, dbf;
    explicit Triple(const CPath& p)
        : shp(SideFilePath(p.GetPath(), kShapefileDataFiles[0])),
          shx(SideFilePath(p.GetPath(), kShapefileDataFiles[1])),
          dbf(SideFilePath(p.GetPath(), kShapefileDataFiles[2])) {}
    const CPath& operator[](int i) const { return i == 0 ? shp : i == 1 ? shx : dbf; }
};

// Reads the packed files back and compares every shape and row with the
// source: a write the engines did not report would otherwise cost data.
bool VerifyCopy(CShapeFile& source, ShpHandle copy, int live, const CPath& copyShp, uint8_t* row) {
    ShpHandle h = source.GetHandle();
    DbfHandle st = ShpGetTable(h), ct = ShpGetTable(copy);
    uint64_t shpSize = 0;
    if (ShpGetRecordCount(copy) != live || ShpGetIndexCount(copy) != live ||
        DbfGetRecordCount(ct) != live || !copyShp.GetFileSize(&shpSize) ||
        static_cast<uint64_t>(ShpGetFileLength(copy)) * 2 != shpSize ||
        DbfGetFieldCount(ct) != DbfGetFieldCount(st) ||
        DbfGetRecordLength(ct) != DbfGetRecordLength(st))
        return false;
    const size_t rowLength = static_cast<size_t>(DbfGetRecordLength(st));
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> other(DbfAllocRecordBuffer(ct),
                                                       DbfFreeRecordBuffer);
    if (!other) return false;
    int i = 0;
    for (int j = 0; j < ShpGetRecordCount(h); ++j) {
        if (source.IsNullShape(j)) continue;
        if (!DbfReadRecord(st, j, row) || !DbfReadRecord(ct, i, other.get()) ||
            memcmp(row, other.get(), rowLength) != 0)
            return false;
        const int length = ShpGetContentLength(h, j);
        if (length <= 0 || ShpGetContentLength(copy, i) != length) return false;
        ShapeRecord* a = source.ReserveBuffer(static_cast<size_t>(length) + 8);
        if (!a || !ShpReadShape(h, j, a, ShapeHeapCapacity(a))) return false;
        const ShapeRecord* b = ShpReadShape(copy, i);
        if (!b || memcmp(ShapeBytes(a), ShapeBytes(b), ShapeGetRecordSize(a)) != 0) return false;
        ++i;
    }
    return i == live;
}

}  // namespace

int PackShapefile(CShapeFile& shapefile, bool rebuildIndex, IPackUi& ui) {
    ShpHandle h = shapefile.GetHandle();
    if (!h) return 0;
    // Points being made for hit tests hold the files open; the records are
    // numbered anew anyway.
    shapefile.ForgetPoints();
    const int count = ShpGetRecordCount(h);
    // Nothing deleted, nothing to do: asked with a few large reads, which a
    // layer of a million records answers at once (before any window shows).
    if (ShpCountLiveRecords(h) == count) return 1;

    const CPath source(ShpGetPath(h));
    const Triple src(source);
    uint64_t needed = 0;
    for (int i = 0; i < 3; ++i) {
        uint64_t size = 0;
        if (src[i].GetFileSize(&size)) needed += size;
    }
    uint64_t freeBytes = 0;
    if (ui.GetFreeBytes(source.GetPath(), &freeBytes) && freeBytes < needed) {
        const int percent = static_cast<int>(freeBytes * 100 / needed);
        const WString text = text::Format(
            u"%d%% of the size of %s is available as free disk space, this may not be enough to "
            u"pack the file. Do you wish to continue ?",
            percent, source.GetPath().c_str());
        if (ui.MessageBox(text, kEBoxYesNo | kEIconWarning) != kEAnswerYes) return 0;
    }

    const CPath packPath = WithTitlePrefix(source, u"$Pack_");
    const CPath origPath = WithTitlePrefix(source, u"$Original_");
    const Triple pack(packPath), orig(origPath);
    const int flags = ShpGetOpenFlags(h);
    std::unique_ptr<CShapeFile> packed(shapefile.CreateLike(packPath.GetPath().c_str()));
    if (!packed) {
        ui.MessageBox(Insert(ui.LoadString(IDS_ERROR_CREATING_SHAPEFILE), packPath.GetPath()),
                      kEBoxOk | kEIconError);
        return 0;
    }
    DbfHandle srcTable = ShpGetTable(h);
    DbfHandle newTable = ShpGetTable(packed->GetHandle());
    // The packed table keeps the source's language driver (and so its code page).
    DbfSetLanguageDriverId(newTable, DbfGetLanguageDriverId(srcTable));

    auto fail = [&](bool showCancelled) {
        (void)packed->DeleteFiles();  // what cannot go is the "$Pack_" set, never the source
        packed.reset();
        for (int i = 0; i < 3; ++i) fs::DeleteFile(pack[i].GetPath());
        if (showCancelled) {
            ui.MessageBox(ui.LoadString(IDS_PACK_CANCELLED), kEBoxOk | kEIconWarning);
            ui.Beep(kEIconWarning);
        }
        return 0;
    };

    const double unrounded = count * 0.05;
    const int step = std::max(1, static_cast<int>(unrounded));
    ui.BeginProgress(ui.LoadString(IDS_PACKING_SHAPEFILE), count, step,
                     text::Format(u"%s ...", source.GetPath().c_str()));
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> row(DbfAllocRecordBuffer(srcTable),
                                                     DbfFreeRecordBuffer);
    bool ok = row != nullptr;
    int live = 0;
    CAnswerClock clock;
    for (int j = 0; ok && j < count; ++j) {
        if (unrounded < 2 || j % step == 0) {
            clock.Answered();
            if (!ui.StepProgress()) {
                ok = false;
                break;
            }
        } else if (j % 256 == 0 && !clock.Pump(ui)) {
            ok = false;
            break;
        }
        if (shapefile.IsNullShape(j)) continue;
        const int length = ShpGetContentLength(h, j);
        ShapeRecord* buffer =
            shapefile.ReserveBuffer(static_cast<size_t>(length > 0 ? length : 0) + 8);
        if (!buffer) {
            ok = false;
            break;
        }
        ShapeRecord* r = ShpReadShape(h, j, buffer, ShapeHeapCapacity(buffer));
        if (!r || !DbfReadRecord(srcTable, j, row.get())) {
            ok = false;
            break;
        }
        if (ShpAppendFeature(packed->GetHandle(), r, row.get()) < 0) ok = false;
        ++live;
    }
    // The copies must be on disk, whole, before anything of the source moves:
    // closed (which writes the headers) and read back.
    if (ok) {
        ok = ShpFlush(packed->GetHandle()) != 0;
        packed->Close(true);
        ShpHandle check = ok ? ShpOpen(packPath.GetPath().c_str(), 0) : nullptr;
        ok = check && VerifyCopy(shapefile, check, live, pack.shp, row.get());
        (void)ShpClose(check);  // opened for reading
    }
    ui.EndProgress();
    if (!ok) return fail(true);
    packed.reset();

    if (!CloseFilesInPlace(h)) {
        ReopenInPlace(h, source.GetPath(), flags);
        return fail(true);
    }
    // Swap, checking every rename: each source file goes aside as
    // "$Original_" and its packed copy takes its name. The originals stay
    // until the packed files are open in their place; until then any failure
    // moves everything back.
    // The journal beside them lets the next open finish or undo a swap this
    // process could not complete, so the three files always belong together.
    fs::RenameSet swap(ShpSwapJournal(source.GetPath().c_str()));
    // The old indexes would number the packed records wrongly: they are set
    // aside in the same swap, so they stay until the packed files are in
    // place and come back with the originals. An index held open elsewhere
    // cannot move, and then nothing is swapped. The projection and the code
    // page stay: they describe the packed records too.
    bool swapped = true;
    for (const WChar* ext : kShapefileIndexFiles)
        if (swapped)
            swapped = swap.SetAside(SideFilePath(source.GetPath(), ext),
                                    SideFilePath(origPath.GetPath(), ext));
    for (int i = 0; i < 3 && swapped; ++i)
        swapped = swap.Replace(pack[i].GetPath(), src[i].GetPath(), orig[i].GetPath());
    const bool reopened = swapped && ReopenInPlace(h, source.GetPath(), flags);
    // Kept before the index is rebuilt: an index of the packed records must
    // never sit beside the original ones.
    if (reopened && (swap.Commit() || !swap.IsPending())) {
        ui.Beep(kEIconInformation);
        // The data is packed; an index that fails or is stopped is only
        // missing, and can be rebuilt later.
        if (rebuildIndex && RebuildSpatialIndex(h, ui) == EIndexRebuild::kBuilt)
            shapefile.NoteIndexCurrent();
        return 1;
    }
    // Packed files back to "$Pack_", originals back home.
    if (reopened) CloseFilesInPlace(h);
    swap.Rollback();
    ReopenInPlace(h, source.GetPath(), flags);
    for (int i = 0; i < 3; ++i) fs::DeleteFile(pack[i].GetPath());
    ui.MessageBox(ui.LoadString(IDS_PACK_CANCELLED), kEBoxOk | kEIconWarning);
    ui.Beep(kEIconWarning);
    return 0;
}

EIndexRebuild RebuildSpatialIndex(ShpHandle shapefile, IPackUi& ui) {
    if (!shapefile) return EIndexRebuild::kFailed;
    constexpr int kRange = 100;
    const WString path = ShpGetPath(shapefile);
    bool stopped = false;
    int shown = 0;
    ui.BeginProgress(ui.LoadString(IDS_BUILDING_SPATIAL_INDEX), kRange, 1,
                     text::Format(u"%s ...", path.c_str()));
    // The window is stepped to the share of the work done; each step looks
    // at its messages and tells whether the user stopped it. Between steps
    // it answers by time.
    CAnswerClock clock;
    auto progress = [&](int64_t done, int64_t whole) {
        const int due = whole > 0 ? static_cast<int>(done * kRange / whole) : kRange;
        while (shown < due) {
            ++shown;
            clock.Answered();
            if (!ui.StepProgress()) {
                stopped = true;
                return false;
            }
        }
        if (!clock.Pump(ui)) {
            stopped = true;
            return false;
        }
        return true;
    };
    bool built = false;
    try {
        CSpatialIndex index;
        built = index.Rebuild(shapefile, progress);
    } catch (const std::exception&) {  // the index files or memory failed
        built = false;
    }
    ui.EndProgress();
    if (built) return EIndexRebuild::kBuilt;
    if (!stopped) return EIndexRebuild::kFailed;
    ui.MessageBox(Insert(ui.LoadString(IDS_SPATIAL_INDEX_STOPPED), path), kEBoxOk | kEIconWarning);
    return EIndexRebuild::kStopped;
}
