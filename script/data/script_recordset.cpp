/*
 * Implements the script-facing record cursor over a shapefile or dBASE table, either opened by the
 * script itself or borrowed from a layer. Every member first calls Ready, which for a layer
 * recordset rebinds the shared RecordsetFiles to the layer's current handle and coordinate system;
 * Fields objects share the same m_files and so read the cursor's buffers. Navigation funnels
 * through MoveTo, which writes pending shape and row edits before reading the next record into the
 * buffers, while MoveToReadable and NextHit step past records that cannot be read. A record begun
 * by AddNew lives only in the buffers, as the last record, until Update or an updating move writes
 * it through WriteAdded; it is taken back if it is left unedited, if the files are dropped, or
 * when scripts end. DropAll writes pending edits and then replaces m_files, so Field objects a
 * script kept stay with the old files.
 */
#include "script/data/script_recordset.h"

#include <cstring>
#include <stdexcept>

#include "core/no_data.h"
#include "core/path.h"
#include "core/side_files.h"
#include "core/text_helpers.h"
#include "crs/geographic.h"
#include "crs/wkt.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_pack.h"
#include "formats/shape/spatial_index.h"
#include "map/services/script_events.h"
#include "map/services/shape_pack_ui.h"
#include "platform/fs/fs.h"
#include "platform/scripting/script_engine.h"
#include "platform/win/window.h"
#include "script/data/record_query.h"
#include "script/data/script_fields.h"
#include "script/data/script_rect.h"
#include "script/member_ids.h"
#include "script/script_host.h"

namespace {

// The function the map view installs to supply FindNearestXY's default tolerance. It is shared by
// every recordset, and while it is null the default is 0.
double (*g_toleranceSource)() = nullptr;

// The outcome of one move.
enum class MoveResult { Moved, OutOfRange, Failed };

// The kind of file a path names by its extension: 1 shapefile, 2 table, 0
// anything else.
int FileKind(const WString& path) {
    // The extension is compared without regard to case, so "roads.SHP" gives 1 and "notes.txt"
    // gives 0.
    const WString ext = CPath(path).GetExtension(false);
    if (text::EqualsNoCase(ext, u"shp")) return 1;
    if (text::EqualsNoCase(ext, u"dbf")) return 2;
    return 0;
}

// A linear scan of the known shape type constants; Create accepts a shapefile's shape type only
// when it is one of them.
bool IsShapeTypeConstant(int32_t type) {
    for (const ShapeTypeConstant& c : ShapeTypeConstants())
        if (c.value == type) return true;
    return false;
}

// The wait cursor begins on construction and ends in the destructor, so every early return of a
// search still ends it. Copying is deleted so the end call happens exactly once.
struct WaitCursor {
    WaitCursor() { win::BeginWaitCursor(); }
    ~WaitCursor() { win::EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Cursor options a script may ask about (a record cursor's numbering).
constexpr int32_t kSupportsAddNew = 0x1000400;
constexpr int32_t kSupportsDelete = 0x1000800;
constexpr int32_t kSupportsUpdate = 0x1008000;
constexpr int32_t kSupportsMovePrevious = 0x200;
constexpr int32_t kSupportsBookmark = 0x2000;

}  // namespace

// Builds the script interface description once, as a function-local static. Each entry binds a
// script name and dispatch id to a member, and Optional gives the value passed when a script omits
// the argument. For example, Open's Mode defaults to 0, which Open treats as read only, and
// FindNearestXY's Tolerance defaults to -1, which asks the installed tolerance source.
const InterfaceDesc& CScriptRecordset::Desc() {
    using C = CScriptRecordset;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IRecordset", ScriptLibGuid(kLibIRecordset))
            .PropGet(u"Fields", dispid::kDefault, &C::get_Fields)
            .PropGet(u"RecordCount", p::RecordCount, &C::get_RecordCount)
            .PropGet(u"EOF", p::Eof, &C::get_EOF, {}, VT_BOOL)
            .PropGet(u"BOF", p::BOF, &C::get_BOF, {}, VT_BOOL)
            .PropGet(u"Bookmark", p::Bookmark, &C::get_Bookmark)
            .PropPut(u"Bookmark", p::Bookmark, &C::put_Bookmark)
            .PropGet(u"IsDeleted", p::IsDeleted, &C::get_IsDeleted, {}, VT_BOOL)
            .PropGet(u"CoordinateSystem", p::CoordinateSystem, &C::get_CoordinateSystem)
            .PropGet(u"CodePage", p::CodePage, &C::get_CodePage)
            .PropPut(u"CodePage", p::CodePage, &C::put_CodePage)
            .Method(u"Open", m::Open, &C::Open,
                    {Param(u"FileName"), Param(u"Mode").Optional(int32_t{0})})
            .Method(u"Create", m::Create, &C::Create,
                    {Param(u"FileName"), Param(u"ShapeType").Optional(int32_t{0})})
            .Method(u"Close", m::Close, &C::Close)
            .Method(u"MoveFirst", m::MoveFirst, &C::MoveFirst)
            .Method(u"MoveLast", m::MoveLast, &C::MoveLast)
            .Method(u"MoveNext", m::MoveNext, &C::MoveNext)
            .Method(u"MovePrevious", m::MovePrevious, &C::MovePrevious)
            .Method(u"Move", m::Move, &C::Move,
                    {Param(u"NumRecords"), Param(u"Start").Optional(int32_t{0})})
            .Method(u"AddNew", m::AddNew, &C::AddNew)
            .Method(u"Update", m::Update, &C::Update)
            .Method(u"CancelUpdate", m::CancelUpdate, &C::CancelUpdate)
            .Method(u"Supports", m::Supports, &C::Supports, {Param(u"CursorOptions")}, VT_BOOL)
            .Method(u"Delete", m::Delete, &C::Delete)
            .Method(u"FindNearestXY", m::FindNearestXY, &C::FindNearestXY,
                    {Param(u"x"), Param(u"y"), Param(u"Tolerance").Optional(-1.0),
                     Param(u"Envelope").Optional(static_cast<IDispatch*>(nullptr))})
            .Method(u"Find", m::Find, &C::Find,
                    {Param(u"Expression"),
                     Param(u"Envelope").Optional(static_cast<IDispatch*>(nullptr)),
                     Param(u"FromBookmark").Optional(int32_t{0})})
            .Method(u"BuildSpatialIndex", m::BuildSpatialIndex, &C::BuildSpatialIndex, {}, VT_BOOL)
            .Method(u"DeleteSpatialIndex", m::DeleteSpatialIndex, &C::DeleteSpatialIndex, {},
                    VT_BOOL)
            .Method(u"Pack", m::Pack, &C::Pack, {}, VT_BOOL)
            .Method(u"Export", m::Export, &C::Export,
                    {Param(u"FileName"), Param(u"Format").Optional()}, VT_BOOL)
            .Build();
    return d;
}

// The coclass is built once and points at Desc's static description, so both last for the
// program's life.
const CoclassDesc& CScriptRecordset::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibRecordset), u"Recordset", &Desc(), nullptr};
    return c;
}

// Starts with an empty files holder, so m_files is never null; members test IsOpen rather than the
// pointer.
CScriptRecordset::CScriptRecordset() : m_files(std::make_shared<RecordsetFiles>()) {}

CScriptRecordset::~CScriptRecordset() {
    // DropAll writes pending edits of a writable file before the files close, so releasing the
    // last reference does not lose them; an unwritten AddNew record is taken back.
    DropAll();
}

CScriptRecordset* CScriptRecordset::Create() {
    return new CScriptRecordset;
}

// The layer is not owned. m_isLayerRecordset stays true even after DetachLayer clears m_layer, so
// Ready then fails while Open, Create and Close keep refusing.
CScriptRecordset* CScriptRecordset::ForLayer(IRecordsetLayer* layer) {
    auto* o = new CScriptRecordset;
    o->m_layer = layer;
    o->m_isLayerRecordset = true;
    return o;
}

// DropAll runs before m_layer is cleared, because it writes pending edits through files still
// bound to the layer's handle.
void CScriptRecordset::DetachLayer() {
    DropAll();
    m_layer = nullptr;
    ResetCursor();
}

void CScriptRecordset::LayerRecordsChanging() {
    // Its own Pack has written its edits and resets its cursor itself.
    if (m_packing) return;
    // As a move would: edits are written, those of a record being added too.
    if (m_files->IsOpen() && HasPendingEdits() && m_files->Writable()) UpdateCurrent();
    // Unlike DropAll's own order, an edited added record is written here first. DropAll then finds
    // no pending edits unless that write failed, takes back an unedited added record, and replaces
    // m_files.
    DropAll();
    ResetCursor();
}

// A plain function pointer stored process-wide; passing null restores the default of 0.
void CScriptRecordset::SetDefaultToleranceSource(double (*source)()) {
    g_toleranceSource = source;
}

// ---- state ----

bool CScriptRecordset::Ready() {
    // A layer recordset asks the layer afresh on every call, since packing and edit mode replace
    // its handle and the layer may have closed.
    if (m_isLayerRecordset) {
        ShpHandle h = m_layer ? m_layer->Handle() : nullptr;
        // The layer has closed, so files still bound to its old handle are dropped and no member
        // reaches a stale handle.
        if (!h) {
            if (m_files->IsOpen()) m_files->Drop();
            return false;
        }
        // On a changed handle the old files are dropped and a new CShapeFile is made over the
        // layer's handle. The table pointer then points at that shapefile's own table.
        if (m_files->Shapes() != h) {
            m_files->Drop();
            m_files->shapefile = std::make_unique<CShapeFile>(h, false);
            m_files->table = &m_files->shapefile->GetTable();
        }
        // The script coordinate system object is replaced only when the map's system pointer
        // differs. While the map keeps the same system, repeated calls hand out the same object.
        CCoordSys* cs = m_layer->MapCoordSys();
        if (!cs)
            m_files->cs.Reset();
        else if (!m_files->cs || m_files->cs->System() != cs)
            m_files->cs = CScriptCoordSys::ForSystem(cs);
    }
    // A closed file fails here. When a record is being added with 10 records in the files, its
    // index becomes 10 (bookmark 11), and 11 once another writer has appended a record.
    if (!m_files->IsOpen()) return false;
    // A record being added stays after the last one, whatever another
    // writer appended meanwhile.
    if (m_files->adding) m_current = FileRecordCount();
    return true;
}

// A layer recordset uses the layer's current index. An own index counts only while it is open;
// otherwise the result is null and searches scan the shapes.
CSpatialIndex* CScriptRecordset::Index() {
    if (m_isLayerRecordset) return m_layer ? m_layer->Index() : nullptr;
    return m_ownIndex && m_ownIndex->IsOpen() ? m_ownIndex.get() : nullptr;
}

// Only edits of the cursor's record are tracked. An AddNew record not yet edited does not count,
// so a move takes it back rather than writing it.
bool CScriptRecordset::HasPendingEdits() const {
    return m_files->shapeModified || m_files->recordModified;
}

void CScriptRecordset::DropAll() {
    // A record AddNew began and nothing wrote goes with the files.
    TakeBackAdded();
    // Edits not yet written are written, not lost, when the files go.
    if (m_files->IsOpen() && HasPendingEdits() && m_files->Writable()) UpdateCurrent();
    // The own index is dropped before the files it was opened over.
    m_ownIndex.reset();
    m_files->Drop();
    // Fields and Field objects a script keeps stay with the old files.
    m_files = std::make_shared<RecordsetFiles>();
    // The fields, coordinate system, hits and compiled query all read the old files, so they all
    // go with them.
    m_fields.Reset();
    m_ownCs.reset();
    m_hits.reset();
    m_spatialSearch = false;
    m_query.reset();
}

// Parks before the first record with both BOF and EOF set, as for an empty recordset. Spatial hits
// go too, since they use record numbers that may no longer hold.
void CScriptRecordset::ResetCursor() {
    m_current = -1;
    m_bof = m_eof = true;
    m_spatialSearch = false;
    m_hits.reset();
}

// An AddNew record counts as one more: with 10 file records and one being added, the count is 11.
int CScriptRecordset::RecordCount() {
    return FileRecordCount() + (m_files->adding ? 1 : 0);
}

int CScriptRecordset::FileRecordCount() {
    return DbfGetRecordCount(m_files->Table());
}

// Both out flags are cleared first, so callers may read them after any return.
bool CScriptRecordset::MoveTo(int i, bool* failed, bool* unreadable) {
    if (failed) *failed = false;
    if (unreadable) *unreadable = false;
    // Pending edits are written before the cursor leaves. A failed write keeps m_current where it
    // was and reports failed without unreadable.
    if (HasPendingEdits() && m_files->Writable() && FAILED(UpdateCurrent())) {
        if (failed) *failed = true;
        return false;
    }
    // Staying on the added record does nothing, since it has no file record to read. Going
    // elsewhere takes it back, so the count drops by one before the range check.
    if (m_files->adding) {
        if (i == m_current) return true;
        TakeBackAdded();
    }
    const int count = RecordCount();
    // Out of range is a plain false with neither flag set; MoveToReadable and Move read this as
    // reaching an end.
    if (i < 0 || i >= count) return false;
    uint8_t* record = m_files->Record();
    // The row is read first; for a shapefile, the shape at the same index then goes into the shape
    // buffer.
    bool read = record && DbfReadRecord(m_files->Table(), i, record) != 0;
    if (read && m_files->shapefile) {
        CShapeFile& f = *m_files->shapefile;
        if (!f.ReadIntoBuffer(i)) {
            // A deleted record has no shape: its buffer holds a null shape.
            if (f.GetBuffer() && ShpIsRecordDeleted(f.GetHandle(), i))
                ShapeStoreInt(ShapeBytes(f.GetBuffer()), kShapeNull);
            else
                read = false;
        }
    }
    // A record that cannot be read sets both flags and leaves m_current unchanged, so callers can
    // skip past it.
    if (!read) {
        if (failed) *failed = true;
        if (unreadable) *unreadable = true;
        return false;
    }
    // Freshly read buffers carry no edits.
    m_current = i;
    m_files->recordModified = m_files->shapeModified = false;
    return true;
}

// Example: with 8 records, starting at i=5 with step 1, unreadable records 5 and 6 are skipped and
// 7 is reached. If 7 cannot be read either, the loop ends and *failed is cleared, so the caller
// sees an ordinary end. A failed write stops the walk at once with *failed still set.
bool CScriptRecordset::MoveToReadable(int i, int step, bool* failed) {
    *failed = false;
    for (const int count = RecordCount(); i >= 0 && i < count; i += step) {
        bool unreadable = false;
        if (MoveTo(i, failed, &unreadable)) return true;
        if (!unreadable) return false;
    }
    *failed = false;
    return false;
}

// Writes the cursor's edited shape, then its row. The shape goes first because UpdateShape returns
// the index the shape was written at, and the row is then written at that index.
HRESULT CScriptRecordset::UpdateCurrent() {
    RecordsetFiles& f = *m_files;
    if (!HasPendingEdits()) return S_OK;
    if (f.adding) return WriteAdded();
    if (m_current < 0 || m_current >= RecordCount()) return E_FAIL;
    CFeatureWriter writer(f.Shapes(), f.Table());
    if (f.shapeModified) {
        const int at = writer.UpdateShape(m_current, f.ShapeFile()->GetBuffer());
        if (at < 0) return E_FAIL;
        // The cursor follows the index the writer reports, so the row lands with its shape.
        m_current = at;
        f.shapeModified = false;
    }
    if (f.recordModified) {
        if (!writer.WriteRow(m_current, f.Record())) return E_FAIL;
        f.recordModified = false;
    }
    return S_OK;
}

// A shapefile writes shape and row together as one feature; a table alone gets just a row. The
// returned index becomes the cursor's record, and clearing all three flags makes it an ordinary
// record.
HRESULT CScriptRecordset::WriteAdded() {
    RecordsetFiles& f = *m_files;
    CFeatureWriter writer(f.Shapes(), f.Table());
    const int at = f.Shapes() ? writer.AddFeature(f.ShapeFile()->GetBuffer(), f.Record())
                              : writer.AddRow(f.Record());
    if (at < 0) return E_FAIL;
    f.adding = f.recordModified = f.shapeModified = false;
    m_current = at;
    return S_OK;
}

// Nothing reached the files, so clearing the flags is all that is needed. The buffers keep the
// blank record until the next read, and each caller sets m_current itself.
bool CScriptRecordset::TakeBackAdded() {
    RecordsetFiles& f = *m_files;
    if (!f.adding) return false;
    f.adding = f.recordModified = f.shapeModified = false;
    return true;
}

// Queued at most once per recordset. The lambda holds a reference, so the object lives until the
// queued call runs even if the script releases it.
void CScriptRecordset::TakeBackWhenScriptsEnd() {
    // Outside any script the program's own caller decides.
    if (m_takeBackQueued || ScriptNestingDepth() == 0) return;
    m_takeBackQueued = true;
    ComPtr<CScriptRecordset> self(this);
    GetScriptServices()->RunAfterScripts([self] {
        self->m_takeBackQueued = false;
        // Nothing to do if the record was written or taken back in the meantime.
        if (!self->TakeBackAdded()) return;
        // The cursor is past the end, as after the last record was deleted.
        self->m_current = self->FileRecordCount();
        self->m_eof = true;
    });
}

// ---- properties ----

HRESULT CScriptRecordset::get_Fields(IDispatch** out) {
    // The Fields object is made lazily and kept until DropAll. It shares m_files, so it works on
    // the cursor's current buffers.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready()) return E_FAIL;
    if (!m_fields) m_fields = ComPtr<CScriptFields>(CScriptFields::Create(m_files, false));
    *out = m_fields.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptRecordset::get_RecordCount(int32_t* out) {
    *out = 0;
    if (!Ready()) return E_FAIL;
    *out = RecordCount();
    return S_OK;
}

// EOF and BOF report the cursor flags without calling Ready; Close and DropAll callers reset them
// through ResetCursor.
HRESULT CScriptRecordset::get_EOF(int16_t* out) {
    *out = m_eof ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptRecordset::get_BOF(int16_t* out) {
    *out = m_bof ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Bookmarks are 1-based record numbers, with index 0 as bookmark 1. This leaves 0 free to mean
// "none" in Find and FindNearestXY.
HRESULT CScriptRecordset::get_Bookmark(int32_t* out) {
    *out = 0;
    if (!Ready() || m_bof || m_eof) return E_FAIL;
    *out = m_current + 1;
    return S_OK;
}

// Bookmark 0 is refused outright. Otherwise Move counts from start 1, whose base is index 0:
// bookmark 5 calls Move(4, 1), and 0 + 4 gives index 4.
HRESULT CScriptRecordset::put_Bookmark(int32_t value) {
    if (!Ready()) return E_FAIL;
    if (value == 0) return E_INVALIDARG;
    if (FAILED(Move(value - 1, 1))) return E_FAIL;
    // Move succeeds on stepping past an end too, so success is reported only when the cursor's
    // bookmark equals the one asked for.
    return value == m_current + 1 ? S_OK : E_FAIL;
}

// The added record has no file record and is never reported as deleted. A shapefile asks its
// deletion mark; a plain table reads the row buffer's first byte, where dBASE marks a deleted row
// with '*'.
HRESULT CScriptRecordset::get_IsDeleted(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!Ready() || m_current < 0 || m_current >= RecordCount()) return E_FAIL;
    if (m_files->adding) return S_OK;
    bool deleted;
    if (ShpHandle h = m_files->Shapes())
        deleted = ShpIsRecordDeleted(h, m_current) != 0;
    else
        deleted = m_files->Record()[0] == '*';
    *out = deleted ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptRecordset::get_CoordinateSystem(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Ready()) return E_FAIL;
    return HandOutCoordSys(m_files->cs.Get(), out);
}

HRESULT CScriptRecordset::get_CodePage(int32_t* out) {
    *out = 0;
    if (!Ready()) return E_FAIL;
    *out = static_cast<int32_t>(DbfGetCodePage(m_files->Table()));
    return S_OK;
}

// Negative values are refused before the unsigned cast, so -1 cannot turn into a huge code page.
HRESULT CScriptRecordset::put_CodePage(int32_t value) {
    if (!Ready()) return E_FAIL;
    if (value < 0 || !DbfSetCodePage(m_files->Table(), static_cast<unsigned>(value)))
        return E_INVALIDARG;
    return S_OK;
}

// ---- opening and closing ----

HRESULT CScriptRecordset::Open(BSTR fileName, int32_t mode) {
    // A layer's recordset works on the layer's own files.
    if (m_isLayerRecordset) return E_ACCESSDENIED;
    const WString path(BstrView(fileName));
    // The kind is judged by extension alone and before anything is dropped, so a bad name leaves
    // the open files as they were.
    const int kind = FileKind(path);
    if (kind == 0) return E_FAIL;
    // Open files are closed first, with pending edits written; if opening the new file fails, the
    // recordset is left empty.
    DropAll();
    ResetCursor();
    // Mode 0 means read only, and any other value is kept as given. Only kModeReadWrite opens the
    // file for writing.
    m_mode = mode == 0 ? kModeReadOnly : mode;
    const int flags = m_mode == kModeReadWrite ? kShpReadWrite : 0;
    if (kind == 1) {
        auto shapefile = std::make_unique<CShapeFile>();
        if (!shapefile->Open(path.c_str(), flags)) return E_FAIL;
        m_files->shapefile = std::move(shapefile);
        m_files->table = &m_files->shapefile->GetTable();
        // The coordinate system comes from the side projection file when it exists and parses.
        // Otherwise an unknown projection is used, so an opened shapefile always has a system
        // object.
        const WString prj = GetProjectionFilePath(path);
        CWktCoordSys wkt;
        if (fs::Exists(prj) && wkt.ReadPrjFile(prj)) m_ownCs = wkt.CreateProjection();
        if (!m_ownCs) m_ownCs = std::make_unique<CUnknownProjection>();
        m_files->cs = CScriptCoordSys::ForSystem(m_ownCs.get());
        // The own spatial index is opened only in read-only mode. If it is missing or cannot be
        // opened, no index is kept and searches scan instead.
        if (m_mode == kModeReadOnly) {
            m_ownIndex = std::make_unique<CSpatialIndex>();
            if (!m_ownIndex->OpenForLayer(m_files->Shapes())) m_ownIndex.reset();
        }
    } else {
        // A table opened alone is owned by the files holder, and table points at it, just as it
        // points into a shapefile's table otherwise.
        m_files->ownTable = std::make_unique<CDbfTable>();
        if (!m_files->ownTable->Open(path.c_str(), flags)) {
            m_files->ownTable.reset();
            return E_FAIL;
        }
        m_files->table = m_files->ownTable.get();
    }
    return S_OK;
}

HRESULT CScriptRecordset::Create(BSTR fileName, int32_t shapeType) {
    if (m_isLayerRecordset) return E_ACCESSDENIED;
    const WString path(BstrView(fileName));
    const int kind = FileKind(path);
    if (kind == 0) return E_FAIL;
    // The shape type is checked before DropAll, so an invalid one leaves the current files open.
    // Created files are opened for writing, and no coordinate system is set up.
    if (kind == 1 && !IsShapeTypeConstant(shapeType)) return E_INVALIDARG;
    DropAll();
    ResetCursor();
    if (kind == 1) {
        auto shapefile = std::make_unique<CShapeFile>();
        if (!shapefile->Create(path.c_str(), shapeType, kShpReadWrite)) return E_FAIL;
        m_files->shapefile = std::move(shapefile);
        m_files->table = &m_files->shapefile->GetTable();
    } else {
        m_files->ownTable = std::make_unique<CDbfTable>();
        if (!m_files->ownTable->Create(path.c_str(), kDbfReadWrite)) {
            m_files->ownTable.reset();
            return E_FAIL;
        }
        m_files->table = m_files->ownTable.get();
    }
    return S_OK;
}

HRESULT CScriptRecordset::Close() {
    // Layer recordsets refuse this because their files belong to the layer; closing when nothing
    // is open is an error.
    if (m_isLayerRecordset) return E_ACCESSDENIED;
    if (!m_files->IsOpen()) return E_FAIL;
    DropAll();
    ResetCursor();
    return S_OK;
}

// ---- moving ----

HRESULT CScriptRecordset::MoveFirst() {
    // Walks forward from index 0 to the first readable record. An empty or wholly unreadable
    // recordset sets both BOF and EOF, while a failed write of pending edits leaves the flags
    // alone.
    if (!Ready()) return E_FAIL;
    bool failed;
    if (MoveToReadable(0, 1, &failed)) {
        m_bof = m_eof = false;
        return S_OK;
    }
    if (!failed) m_bof = m_eof = true;
    return E_FAIL;
}

HRESULT CScriptRecordset::MoveLast() {
    if (!Ready()) return E_FAIL;
    bool failed;
    // Walks backward from the last record. With an added record pending, that record is the last
    // one, and MoveTo keeps it without reading.
    if (MoveToReadable(RecordCount() - 1, -1, &failed)) {
        m_bof = m_eof = false;
        return S_OK;
    }
    if (!failed) m_bof = m_eof = true;
    return E_FAIL;
}

// Stepping off the last record sets EOF and parks the cursor at RecordCount, one past the end.
// This succeeds once; a second MoveNext at EOF fails.
HRESULT CScriptRecordset::MoveNext() {
    if (!Ready()) return E_FAIL;
    bool failed;
    // From BOF, where m_current is -1, this starts at index 0.
    if (MoveToReadable(m_current + 1, 1, &failed)) return S_OK;
    if (failed || m_eof) return E_FAIL;
    m_eof = true;
    m_current = RecordCount();
    return S_OK;
}

// From index 0 this steps to -1 with BOF set, succeeding once. A second call at BOF fails, and a
// later MoveNext starts again at 0.
HRESULT CScriptRecordset::MovePrevious() {
    if (!Ready()) return E_FAIL;
    bool failed;
    if (MoveToReadable(m_current - 1, -1, &failed)) return S_OK;
    if (failed || m_bof) return E_FAIL;
    m_bof = true;
    m_current = -1;
    return S_OK;
}

// Start 0 counts from the current record; any other start is a 1-based bookmark to count from.
// With 8 records and the cursor at 2, Move(3) targets 5, and Move(2, 4) targets 3 + 2 = 5.
HRESULT CScriptRecordset::Move(int32_t numRecords, int32_t start) {
    if (!Ready()) return E_FAIL;
    const int count = RecordCount();
    if (count == 0) return E_FAIL;
    // The sum is done in 64 bits so base + numRecords cannot overflow; targets outside the int
    // range go straight to the end handling.
    const int64_t base = start != 0 ? int64_t{start} - 1 : m_current;
    const int64_t target = base + numRecords;
    bool failed;
    if (target >= INT32_MIN && target <= INT32_MAX && MoveTo(static_cast<int>(target), &failed))
        return S_OK;
    if (target >= 0 && target < count) return E_FAIL;  // the implicit update failed
    // Past either end the cursor parks at -1 with BOF or at count with EOF, succeeding once and
    // failing if it is already there.
    if (target < 0) {
        if (m_bof) return E_FAIL;
        m_bof = true;
        m_current = -1;
    } else {
        if (m_eof) return E_FAIL;
        m_eof = true;
        m_current = count;
    }
    return S_OK;
}

// ---- editing ----

HRESULT CScriptRecordset::AddNew() {
    if (!Ready()) return E_FAIL;
    if (!m_files->Writable()) return E_ACCESSDENIED;
    RecordsetFiles& f = *m_files;
    ShpHandle h = f.Shapes();
    // Only point shapefiles may add records; a plain table has no shape type and may always add.
    if (h && !IsPointShapeType(ShpGetShapeType(h))) return E_NOTIMPL;
    // Edits of the record the cursor is on are written before it leaves; a
    // record added before and left unedited is taken back.
    if (FAILED(UpdateCurrent())) return E_FAIL;
    TakeBackAdded();
    // The new record is a point lying nowhere with a blank row, in the
    // buffers only: it reaches the files with Update (or a move that
    // updates), so that a script that ends, fails or is killed first leaves
    // no record that nobody completed. Meanwhile it is the last record.
    uint8_t* row = f.Record();
    // The table blanks the row buffer. For a shapefile the shape buffer is reserved at the size
    // ShapeRecordSize gives for the layer's shape type, then filled with the placeholder point.
    if (!row || !DbfBlankRecord(f.Table(), row)) return E_FAIL;
    if (h) {
        ShapeRecord* buffer =
            f.ShapeFile()->ReserveBuffer(ShapeRecordSize(ShpGetShapeType(h), 1, 1));
        if (!CFeatureWriter(h, f.Table()).MakePlaceholderPoint(buffer)) return E_FAIL;
    }
    // The flags say "not edited", so a move, a close or the end of scripts takes the record back
    // unless the script edits it or calls Update.
    f.adding = true;
    f.recordModified = f.shapeModified = false;
    // The new record's index is one past the file records: with 10 in the files it is 10, so
    // Bookmark reads 11.
    m_current = FileRecordCount();
    m_bof = m_eof = false;
    TakeBackWhenScriptsEnd();
    return S_OK;
}

HRESULT CScriptRecordset::Update() {
    if (!Ready()) return E_FAIL;
    if (!m_files->Writable()) return E_ACCESSDENIED;
    // A record being added is written even unedited: the script asks for it.
    if (m_files->adding) return WriteAdded();
    return UpdateCurrent();
}

// Only the flags are cleared, so the buffers keep the edited values until the next read. A record
// begun by AddNew stays begun.
HRESULT CScriptRecordset::CancelUpdate() {
    if (!Ready()) return E_FAIL;
    m_files->shapeModified = m_files->recordModified = false;
    return S_OK;
}

// The edit options need an open, writable file, and moving back and bookmarks are always
// supported. Any other value answers false, and the call returns S_OK either way.
HRESULT CScriptRecordset::Supports(int32_t options, int16_t* out) {
    bool yes = false;
    switch (options) {
        case kSupportsAddNew:
        case kSupportsDelete:
        case kSupportsUpdate:
            yes = Ready() && m_files->Writable();
            break;
        case kSupportsMovePrevious:
        case kSupportsBookmark:
            yes = true;
            break;
        default:
            break;
    }
    *out = yes ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptRecordset::Delete() {
    if (!Ready()) return E_FAIL;
    if (!m_files->Writable()) return E_ACCESSDENIED;
    const int count = RecordCount();
    if (m_current < 0 || m_current >= count) return E_FAIL;
    RecordsetFiles& f = *m_files;
    if (TakeBackAdded()) {
        // Never written: it goes as the last record cut off the files does.
        m_current = RecordCount();
        m_eof = true;
        return S_OK;
    }
    // The writer deletes by 0-based index.
    if (!CFeatureWriter(f.Shapes(), f.Table()).Delete(m_current)) return E_FAIL;
    // Edits of a deleted record are dropped, never written over its mark.
    f.shapeModified = f.recordModified = false;
    const int deleted = m_current;
    // Deleting may cut the last record off the files, which lowers the count, or only mark it;
    // comparing against the new count tells which happened.
    if (m_current < RecordCount()) {
        MoveTo(m_current);  // the buffers show the deletion
    } else {
        // The last record was cut off the files: the cursor is past the end.
        m_current = RecordCount();
        m_eof = true;
    }
    // Only a layer recordset has m_layer; it is told the index the cursor was on before any move.
    if (m_layer) m_layer->RecordDeleted(deleted);
    return S_OK;
}

// ---- searching ----

HRESULT CScriptRecordset::FindNearestXY(double x, double y, double tolerance, IDispatch* envelope,
                                        int32_t* out) {
    *out = 0;
    // A nearest search needs shapes, and an envelope, when given, must be a rectangle object.
    if (!Ready() || !m_files->Shapes()) return E_FAIL;
    ComPtr<CScriptRect> rect;
    if (envelope && !(rect = CScriptRect::From(envelope))) return E_NOINTERFACE;
    WaitCursor wait;
    // Any negative tolerance, including the default -1, asks the installed source.
    if (tolerance < 0) tolerance = g_toleranceSource ? g_toleranceSource() : 0.0;
    const DoublePoint point{x, y};
    // The search gives a 0-based record, or a negative value for none. It is returned as a 1-based
    // bookmark, with 0 meaning nothing within the tolerance.
    double distance = 0;
    int found;
    // With an index, the envelope is not used. The scan path passes a normalized copy of the
    // rectangle, or no box at all.
    if (CSpatialIndex* index = Index()) {
        found = m_files->shapefile->HitTestIndexed(point, &distance, tolerance, *index);
    } else {
        CDoubleRect box;
        if (rect) box = rect->Normalized();
        found = m_files->shapefile->HitTest(point, &distance, tolerance, rect ? &box : nullptr);
    }
    *out = found >= 0 ? found + 1 : 0;
    return S_OK;
}

// FindNext gives 1-based record numbers after `after`, so passing a bookmark continues past that
// record. Numbers are turned into indexes for MoveTo, and a number of 0 or less ends the hits.
bool CScriptRecordset::NextHit(int after, bool* failed) {
    *failed = false;
    for (int number = m_hits->FindNext(after); number > 0; number = m_hits->FindNext(number)) {
        bool unreadable = false;
        if (MoveTo(number - 1, failed, &unreadable)) return true;
        if (!unreadable) return false;
    }
    *failed = false;
    return false;
}

HRESULT CScriptRecordset::Find(BSTR expression, IDispatch* envelope, int32_t fromBookmark,
                               int32_t* out) {
    *out = 0;
    if (!Ready()) return E_FAIL;
    ComPtr<CScriptRect> rect;
    if (envelope) {
        // Testing an envelope needs shapes, so a plain table with an envelope fails.
        if (!m_files->Shapes()) return E_FAIL;
        if (!(rect = CScriptRect::From(envelope))) return E_NOINTERFACE;
    }
    const CDoubleRect box = rect ? rect->Normalized() : CDoubleRect();
    // An empty recordset finds nothing, and the cursor stays where it is.
    if (RecordCount() == 0) return S_OK;
    WaitCursor wait;

    // The hits of an index query are copied: the index's own result sets
    // serve the layer's searches too. A continuing call walks the earlier
    // hits only when it searches the same box.
    CSpatialIndex* index = rect ? Index() : nullptr;
    // Example: a first Find with box B queries the index and copies its hits. A second Find from
    // the returned bookmark with the same B walks that copy. A different box, or FromBookmark 0,
    // queries the index anew, and with no box the records are scanned.
    const bool sameHits =
        fromBookmark != 0 && m_spatialSearch && m_hits && rect && box == m_hitsBox;
    m_spatialSearch = false;
    if (index && !sameHits) {
        // Result set 2 of the index is used. No hits means nothing is found, and the cursor is not
        // moved.
        const int n = index->QueryRect(box, 2);
        ERecordSet* set = index->GetResultSet(2);
        if (n <= 0 || !set) return S_OK;
        m_hits = std::make_unique<ERecordSet>(*set);
        m_hitsBox = box;
    }
    m_spatialSearch = index || sameHits;

    // Positioning.
    bool failed = false;
    bool positioned;
    if (m_spatialSearch) {
        // NextHit starts with the first hit numbered above fromBookmark.
        positioned = NextHit(fromBookmark, &failed);
    } else {
        // A 1-based bookmark used as a 0-based start is the record after it: 0 starts at the first
        // record, and bookmark 3 starts at index 3.
        positioned = MoveToReadable(fromBookmark, 1, &failed);
        if (!positioned && !failed) {
            m_eof = true;
            m_current = RecordCount();
        }
    }
    if (failed) return E_FAIL;
    if (!positioned) return S_OK;

    // The expression runs in a query host of its own: [NAME] reads the
    // field NAME of the record the cursor is on.
    const WStringView text = BstrView(expression);
    CRecordQuery* query = nullptr;
    // With an empty expression, every record that passes the deletion, shape and box tests
    // qualifies.
    if (!text.empty()) {
        // Compared as bytes: a loop calls with the same text on every hit.
        if (!m_query || text.size() != m_queryText.size() ||
            std::memcmp(text.data(), m_queryText.data(), text.size() * sizeof(WChar)) != 0) {
            m_query.reset();
            auto made = std::make_unique<CRecordQuery>();
            ComPtr<CScriptFields> fields(CScriptFields::Create(m_files, true));
            if (const HRESULT hr = made->Compile(text, fields.Get()); FAILED(hr)) return hr;
            m_query = std::move(made);
            m_queryText = text;
        }
        query = m_query.get();
    }

    ShpHandle h = m_files->Shapes();
    while (positioned) {
        // A row marked '*' is deleted. In a shapefile a null shape, such as a deleted record's,
        // does not qualify either, and with a box the shape must also intersect it.
        bool qualifies = m_files->Record()[0] != '*';
        if (qualifies && h)
            qualifies = ShapeLoadInt(ShapeBytes(m_files->shapefile->GetBuffer())) != kShapeNull;
        if (qualifies && rect) qualifies = m_files->shapefile->ShapeIntersects(box) != 0;
        if (qualifies && query) {
            // The first error ends the search: one message, not one a record.
            // The next search compiles the expression afresh.
            if (const HRESULT hr = query->Qualifies(&qualifies); FAILED(hr)) {
                m_query.reset();
                return hr;
            }
        }
        // On a match the cursor stays on the record and its bookmark is returned.
        if (qualifies) {
            m_bof = m_eof = false;
            *out = m_current + 1;
            return S_OK;
        }
        // Otherwise the walk goes on past the cursor. A scan that runs off the end parks at EOF,
        // while running out of spatial hits leaves the cursor on the last hit examined.
        if (m_spatialSearch) {
            positioned = NextHit(m_current + 1, &failed);
        } else {
            positioned = MoveToReadable(m_current + 1, 1, &failed);
            if (!positioned && !failed) {
                m_eof = true;
                m_current = RecordCount();
            }
        }
        if (failed) return E_FAIL;
    }
    // Nothing qualified: *out stays 0 and the call still succeeds.
    return S_OK;
}

// ---- index, packing, export ----

HRESULT CScriptRecordset::BuildSpatialIndex(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!Ready()) return E_FAIL;
    ShpHandle h = m_files->Shapes();
    // A plain table has no shapes to index, so the call succeeds with false.
    if (!h) return S_OK;
    bool built;
    if (m_isLayerRecordset) {
        built = m_layer->RebuildIndex();
    } else {
        // The own index is closed before its files are rebuilt, and it is reopened afterwards only
        // in read-only mode.
        m_ownIndex.reset();
        CPlatformPackUi ui;
        built = RebuildSpatialIndex(h, ui) == EIndexRebuild::kBuilt;
        if (m_mode == kModeReadOnly) {
            m_ownIndex = std::make_unique<CSpatialIndex>();
            if (!m_ownIndex->OpenForLayer(h)) m_ownIndex.reset();
        }
    }
    // Earlier spatial hits are not reused after the index changes; the next Find queries afresh.
    m_spatialSearch = false;
    *out = built ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptRecordset::DeleteSpatialIndex(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!Ready()) return E_FAIL;
    ShpHandle h = m_files->Shapes();
    if (!h) return S_OK;
    bool deleted;
    if (m_isLayerRecordset) {
        deleted = m_layer->DeleteIndex();
    } else {
        // The own index is closed before its files are deleted.
        m_ownIndex.reset();
        deleted = CSpatialIndex::DeleteForLayer(h);
    }
    m_spatialSearch = false;
    *out = deleted ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptRecordset::Pack(int16_t* out) {
    *out = VARIANT_FALSE;
    // Unlike the other members, a recordset with nothing open answers E_NOTIMPL here.
    if (!Ready()) return E_NOTIMPL;
    ShpHandle h = m_files->Shapes();
    if (!h) return S_OK;
    if (HasPendingEdits() && m_files->Writable() && FAILED(UpdateCurrent())) return E_FAIL;
    TakeBackAdded();  // unedited: the pack renumbers the records anyway
    bool packed;
    if (m_isLayerRecordset) {
        // m_packing makes LayerRecordsChanging skip its write and reset while the layer packs,
        // since this member does both itself.
        m_packing = true;
        packed = m_layer->Pack();
        m_packing = false;
    } else {
        // The index keeps its files open; it is opened again on the packed
        // records.
        m_ownIndex.reset();
        CPlatformPackUi ui;
        packed = PackShapefile(*m_files->shapefile, false, ui) != 0;
        if (m_mode == kModeReadOnly) {
            m_ownIndex = std::make_unique<CSpatialIndex>();
            if (!m_ownIndex->OpenForLayer(h)) m_ownIndex.reset();
        }
    }
    // Records are numbered anew.
    ResetCursor();
    *out = packed ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptRecordset::Export(BSTR fileName, VARIANT format, int16_t* out) {
    (void)format;
    *out = VARIANT_FALSE;
    if (!Ready()) return E_FAIL;
    // Pending edits belong in the export.
    if (HasPendingEdits() && m_files->Writable() && FAILED(UpdateCurrent())) return E_FAIL;
    // Writes a tab-separated text file: a header line of field names, then one line per record,
    // each ending in CRLF, as UTF-16 little-endian with a byte order mark.
    const DbfHandle t = m_files->Table();
    std::u16string text;
    const int fields = DbfGetFieldCount(t);
    for (int i = 0; i < fields; ++i) {
        if (i) text += u'\t';
        text += DbfGetFieldName(t, i);
    }
    text += u"\r\n";
    // Records are read through a buffer of the export's own, so the cursor's
    // record (and its edits) stay as they are.
    std::vector<uint8_t> record(static_cast<size_t>(DbfGetRecordLength(t)) + 8, ' ');
    const int count = RecordCount();
    for (int r = 0; r < count; ++r) {
        // Deleted rows are exported too, since no deletion test is made.
        if (!DbfReadRecord(t, r, record.data())) return E_FAIL;
        for (int i = 0; i < fields; ++i) {
            if (i) text += u'\t';
            text += m_files->table->GetFieldString(i, record.data());
        }
        text += u"\r\n";
    }
    // Each UTF-16 unit follows the FF FE mark with its low byte first, so 'A' (0x0041) becomes the
    // bytes 41 00.
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + 2 * text.size());
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    if (!fs::WriteWholeFile(BstrView(fileName), bytes.data(), bytes.size())) return E_FAIL;
    *out = VARIANT_TRUE;
    return S_OK;
}
