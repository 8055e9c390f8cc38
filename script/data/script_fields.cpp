/*
 * Resolves a field argument, a name or a 1-based position, to a 0-based index, then either wraps
 * it in a Field object or reads its value straight from the shared record buffer. Name lookups
 * pass through a small cache keyed on the table's layout stamp. The current shape is copied into a
 * new point, polyline, polygon or multipoint object that carries the recordset's CoordSys, and a
 * point can be written back. Each script member fails with E_FAIL while the files are not open.
 */
#include "script/data/script_fields.h"

#include "formats/dbf/dbf_field.h"
#include "platform/com/objects.h"
#include "script/data/script_field.h"
#include "script/data/script_point.h"
#include "script/data/script_points.h"
#include "script/data/script_polygon.h"
#include "script/data/script_polyline.h"
#include "script/member_ids.h"

const InterfaceDesc& CScriptFields::Desc() {
    using C = CScriptFields;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    // Item has the default dispatch id, so a script can write Fields("NAME") or Fields(1).
    // _NewEnum lets For Each walk the collection, and Append's size and scale are 0 when left out.
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IFields", ScriptLibGuid(kLibIFields))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", p::Count, &C::get_Count)
            .PropGet(u"Shape", p::Shape, &C::get_Shape)
            .PropPutRef(u"Shape", p::Shape, &C::putref_Shape)
            .PropGet(u"ShapeType", p::ShapeType, &C::get_ShapeType)
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Method(u"Append", m::Append, &C::Append,
                    {Param(u"Name"), Param(u"Type"), Param(u"DefinedSize").Optional(int32_t{0}),
                     Param(u"NumericScale").Optional(int32_t{0})})
            .Build();
    return d;
}

const CoclassDesc& CScriptFields::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibFields), u"Fields", &Desc(), nullptr};
    return c;
}

// Count 0: the caller takes the first reference. With tableOnly, the Shape members see no
// shapefile.
CScriptFields* CScriptFields::Create(RecordsetFilesPtr files, bool tableOnly) {
    auto* o = new CScriptFields;
    o->m_files = std::move(files);
    o->m_tableOnly = tableOnly;
    return o;
}

HRESULT CScriptFields::get__NewEnum(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_files->IsOpen()) return E_FAIL;
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptFields::get_Count(int32_t* out) {
    *out = 0;
    if (!m_files->IsOpen()) return E_FAIL;
    *out = DbfGetFieldCount(m_files->Table());
    return S_OK;
}

// Positions are 1-based: in a table of 5 fields, 3 gives 2, while 0 or 6 give -1. A value that
// ScriptCollectionIndex rejects gives -2.
int CScriptFields::FieldIndex(const VARIANT& index) const {
    const VARIANT* v = VariantDeref(&index);
    // A name reads up to its first NUL, as the table's names do.
    if (v->vt == VT_BSTR) return FindFieldByName(v->bstrVal ? v->bstrVal : u"");
    int32_t position;
    if (FAILED(ScriptCollectionIndex(*v, &position))) return -2;
    return position >= 1 && position <= DbfGetFieldCount(m_files->Table()) ? position - 1 : -1;
}

namespace {

// Whether name (up to its NUL) is known, a name without NULs: a shorter
// name differs at its NUL before its end is passed.
bool SameName(const WString& known, const WChar* name) {
    const size_t n = known.size();
    for (size_t i = 0; i < n; ++i)
        if (name[i] != known[i]) return false;
    return name[n] == 0;
}

}  // namespace

int CScriptFields::FindFieldByName(const WChar* name) const {
    const DbfHandle table = m_files->Table();
    const uint64_t layout = DbfGetLayoutStamp(table);
    // A stamp of 0 marks an empty slot, so a table reporting 0 never hits the cache and is
    // searched every time.
    if (layout != 0)
        for (const FoundName& f : m_found)
            if (f.layout == layout && SameName(f.name, name)) return f.field;
    const WStringView wanted(name);
    const int field = DbfFindField(table, name);
    // Misses are cached too, as -1, so an absent name keeps answering -1 until the layout stamp
    // changes. The four slots are reused in turn, so a fifth new name replaces the oldest.
    FoundName& f = m_found[m_nextFound];
    m_nextFound = (m_nextFound + 1) % m_found.size();
    f.layout = layout;
    f.name.assign(wanted);
    f.field = field;
    return field;
}

HRESULT CScriptFields::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_files->IsOpen()) return E_FAIL;
    const int field = FieldIndex(index);
    // An unknown name or an out-of-range position is not an error: the script gets Nothing with
    // S_OK. Only an unusable argument fails.
    if (field == -2) return E_FAIL;
    if (field < 0) return S_OK;
    *out = CScriptField::Create(m_files, field);
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptFields::ValueOf(const VARIANT& index, VARIANT* out) {
    VariantInit(out);
    if (!m_files->IsOpen()) return E_FAIL;
    const int field = FieldIndex(index);
    // Unlike Item, every miss here is E_INVALIDARG, an unusable argument included, and out stays
    // empty.
    if (field < 0) return E_INVALIDARG;
    return CScriptField::ReadValue(*m_files, field, out);
}

HRESULT CScriptFields::get_ShapeType(int32_t* out) {
    *out = 0;
    if (!m_files->IsOpen()) return E_FAIL;
    // Stays 0 when the collection is table-only or the recordset has no shapefile.
    if (ShpHandle h = Shapes()) *out = ShpGetShapeType(h);
    return S_OK;
}

HRESULT CScriptFields::get_Shape(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_files->IsOpen()) return E_FAIL;
    ShpHandle h = Shapes();
    if (!h) return S_OK;
    const int type = ShpGetShapeType(h);
    const ShapeRecord* buffer = m_files->ShapeFile()->GetBuffer();
    CScriptCoordSys* cs = m_files->cs.Get();
    IDispatch* made = nullptr;
    if (IsPointShapeType(type)) {
        double v[4];
        // A deleted record holds no point: there is no shape to hand out.
        if (!buffer || ShpGetPartPointXYZM(h, 0, v, buffer) < 0) return S_OK;
        made = CScriptPoint::Create(type, v[0], v[1], v[2], v[3], cs);
    } else if (IsPolylineShapeType(type) || IsPolygonShapeType(type) ||
               IsMultiPointShapeType(type)) {
        // The objects keep a copy of their own: later moves overwrite and
        // may move the recordset's buffer.
        ScriptShapePtr shape = ScriptShape::Copy(buffer);
        if (!shape) return S_OK;
        if (IsPolylineShapeType(type))
            made = CScriptPolyline::Create(std::move(shape), cs);
        else if (IsPolygonShapeType(type))
            made = CScriptPolygon::Create(std::move(shape), cs);
        else
            made = CScriptPoints::Create(std::move(shape), 0, cs);
    } else {
        return E_NOTIMPL;
    }
    made->AddRef();
    *out = made;
    return S_OK;
}

// The checks run in order. A recordset without shapes accepts the value and ignores it. After
// that, only a point layer takes a shape, and only from an SPoint. The point's four values
// overwrite the record's shape buffer, and the point's own coordinate system is not consulted.
HRESULT CScriptFields::putref_Shape(IDispatch* shape) {
    if (!m_files->IsOpen()) return E_FAIL;
    ShpHandle h = Shapes();
    if (!h) return S_OK;
    if (!shape) return E_INVALIDARG;
    if (!IsPointShapeType(ShpGetShapeType(h))) return E_NOTIMPL;
    ComPtr<CScriptPoint> point = CScriptPoint::From(shape);
    if (!point) return E_NOINTERFACE;
    if (!m_files->Writable()) return E_ACCESSDENIED;
    ShapeRecord* buffer = m_files->ShapeFile()->GetBuffer();
    if (!buffer ||
        ShpSetPartPointXYZM(h, 0, point->m_x, point->m_y, point->m_z, point->m_m, buffer) < 0)
        return E_INVALIDARG;
    m_files->shapeModified = true;
    return S_OK;
}

HRESULT CScriptFields::Append(BSTR name, int32_t type, int32_t definedSize, int32_t numericScale) {
    const DbfHandle t = m_files->Table();
    if (!m_files->IsOpen()) return E_FAIL;
    // A record AddNew began counts: its row is laid out for these fields.
    if (DbfGetRecordCount(t) > 0 || m_files->adding) return E_FAIL;
    char letter;
    // Script type numbers map onto dBASE letters: 129 or 130 to text, 7 or 133 to date, 11 to
    // logical, and 2, 5 or 20 to numeric. The numbers get_Type returns (129, 7, 11, 5) are all
    // accepted, but 10, the number for any other field, is refused.
    switch (type) {
        case 129:
        case 130:
            letter = 'C';
            break;
        case 7:
        case 133:
            letter = 'D';
            break;
        case 11:
            letter = 'L';
            break;
        case 2:
        case 5:
        case 20:
            letter = 'N';
            break;
        default:
            return E_FAIL;
    }
    // definedSize and numericScale are passed on unchecked; a negative result from DbfAddField is
    // the only failure reported here.
    if (DbfAddField(t, WString(BstrView(name)).c_str(), letter, definedSize, numericScale) < 0)
        return E_FAIL;
    return S_OK;
}
