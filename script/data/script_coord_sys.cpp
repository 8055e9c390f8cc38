/*
 * Exposes a coordinate system to scripts as the CoordSys object. Its properties read or write
 * parts of the wrapped system: units, names, the datum row, the ellipsoid and projection
 * parameters. Its methods import and export .prj files, project points and rectangles, and look up
 * codes. An object either owns its system (CreateFree; put_String and Import replace it whole, and
 * they are refused otherwise) or wraps one of the program's systems through ForSystem. ForSystem
 * attaches the object to that system, so later calls for the same system return the same object.
 * Members that use the system return E_FAIL when none is set.
 */
#include "script/data/script_coord_sys.h"

#include "crs/code_tables.h"
#include "crs/datum_table.h"
#include "crs/geographic.h"
#include "crs/wkt.h"
#include "script/data/script_point.h"
#include "script/data/script_rect.h"
#include "script/member_ids.h"

namespace {

// The datum row keeps names of this length at most.
constexpr size_t kDatumNameLimit = 40;

// A code argument: a string looked up by name (-1 when absent), else the
// number (0 when it is none).
int32_t ResolveCode(const VARIANT& argument) {
    const VARIANT* v = VariantDeref(&argument);
    if (v->vt == VT_BSTR) return GetCrsCodeFromName(BstrView(v->bstrVal));
    ComVariant n;
    // A value that converts to no integer yields 0. LookupConstant rejects it, and ParameterSlot
    // has no slot for it, so the Parameters property answers E_INVALIDARG.
    if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return 0;
    return n.lVal;
}

}  // namespace

const InterfaceDesc& CScriptCoordSys::Desc() {
    using C = CScriptCoordSys;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    // The descriptor is built once, on the first call. String is registered under the default
    // dispid, so reading the object itself yields its WKT text.
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"ICoordSys", ScriptLibGuid(kLibICoordSys))
            .PropGet(u"String", dispid::kDefault, &C::get_String)
            .PropPut(u"String", dispid::kDefault, &C::put_String)
            .PropGet(u"GeographicUnit", p::GeographicUnit, &C::get_GeographicUnit)
            .PropPut(u"GeographicUnit", p::GeographicUnit, &C::put_GeographicUnit)
            .PropGet(u"GeographicName", p::GeographicName, &C::get_GeographicName)
            .PropPut(u"GeographicName", p::GeographicName, &C::put_GeographicName)
            .PropGet(u"Projection", p::Projection, &C::get_Projection)
            .PropGet(u"ProjectionUnit", p::ProjectionUnit, &C::get_ProjectionUnit)
            .PropPut(u"ProjectionUnit", p::ProjectionUnit, &C::put_ProjectionUnit)
            .PropGet(u"ProjectionName", p::ProjectionName, &C::get_ProjectionName)
            .PropPut(u"ProjectionName", p::ProjectionName, &C::put_ProjectionName)
            .PropGet(u"Datum", p::Datum, &C::get_Datum)
            .PropPut(u"Datum", p::Datum, &C::put_Datum)
            .PropGet(u"DatumName", p::DatumName, &C::get_DatumName)
            .PropPut(u"DatumName", p::DatumName, &C::put_DatumName)
            .PropGet(u"Method", p::Method, &C::get_Method)
            .PropPut(u"Method", p::Method, &C::put_Method)
            .PropGet(u"Transform", p::Transform, &C::get_Transform)
            .PropPut(u"Transform", p::Transform, &C::put_Transform)
            .PropGet(u"SemiMajorAxis", p::SemiMajorAxis, &C::get_SemiMajorAxis)
            .PropPut(u"SemiMajorAxis", p::SemiMajorAxis, &C::put_SemiMajorAxis)
            .PropGet(u"Flattening", p::Flattening, &C::get_Flattening)
            .PropPut(u"Flattening", p::Flattening, &C::put_Flattening)
            .PropGet(u"Parameters", p::Parameters, &C::get_Parameters, {Param(u"Parameter")})
            .PropPut(u"Parameters", p::Parameters, &C::put_Parameters, {Param(u"Parameter")})
            .Method(u"Update", m::Update, &C::Update)
            .Method(u"Import", m::Import, &C::Import, {Param(u"File")}, VT_BOOL)
            .Method(u"Export", m::Export, &C::Export, {Param(u"File")}, VT_BOOL)
            .Method(u"Project", m::Project, &C::Project, {Param(u"Shape")})
            .Method(u"LookupCode", m::LookupCode, &C::LookupCode, {Param(u"CodeName")})
            .Method(u"LookupConstant", m::LookupConstant, &C::LookupConstant, {Param(u"Parameter")})
            .Build();
    return d;
}

const CoclassDesc& CScriptCoordSys::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibCoordSys), u"CoordSys", &Desc(), nullptr};
    return c;
}

// A free object starts with an unknown projection that it owns. Every property therefore has a
// system to work on from the start, and put_String and Import are allowed on it.
CScriptCoordSys* CScriptCoordSys::CreateFree() {
    auto* o = new CScriptCoordSys;
    o->m_owned = std::make_unique<CUnknownProjection>();
    o->m_cs = o->m_owned.get();
    return o;
}

// A null system gives a null pointer. A system that already has an object returns that object, so
// one system never gets two script objects.
ComPtr<CScriptCoordSys> CScriptCoordSys::ForSystem(CCoordSys* system) {
    if (!system) return {};
    // The program's systems are attached to no other kind of object.
    if (auto* attached = static_cast<CScriptCoordSys*>(system->GetScriptObject()))
        return ComPtr<CScriptCoordSys>(attached);
    ComPtr<CScriptCoordSys> o(new CScriptCoordSys);
    o->m_cs = system;
    // Attaching is what lets the next call for this system find the object above instead of making
    // another.
    system->AttachScriptObject(o.Get());
    return o;
}

CScriptCoordSys::~CScriptCoordSys() {
    // An owned system never holds this object (that would be a cycle).
    m_cs = nullptr;
}

// Assigning m_owned frees the previous owned system, so m_cs is reset to the new one at once and
// never points at freed memory.
void CScriptCoordSys::ReplaceOwned(std::unique_ptr<CCoordSys> system) {
    m_owned = std::move(system);
    m_cs = m_owned.get();
}

// A null object means no system and succeeds with null. An object that has lost its system gives
// E_FAIL.
HRESULT ScriptSystemOf(CScriptCoordSys* object, CCoordSys** system) {
    *system = nullptr;
    if (!object) return S_OK;
    *system = object->System();
    return *system ? S_OK : E_FAIL;
}

// The caller receives its own reference. A null object hands out null and still succeeds.
HRESULT HandOutCoordSys(CScriptCoordSys* object, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = object;
    if (object) object->AddRef();
    return S_OK;
}

// Getters clear their out-parameter before this check, so a script that gets E_FAIL never sees
// stale data.
#define ZN_NEED_SYSTEM \
    if (!m_cs) return E_FAIL

HRESULT CScriptCoordSys::get_String(BSTR* out) {
    *out = nullptr;
    ZN_NEED_SYSTEM;
    *out = SysAllocString(FormatWkt(*m_cs, false));
    return S_OK;
}

// The new system replaces the old one only after both parsing and creation succeed. A bad string
// therefore returns E_FAIL and leaves the object as it was.
HRESULT CScriptCoordSys::put_String(BSTR value) {
    if (!m_owned) return E_ACCESSDENIED;
    CWktCoordSys wkt;
    if (!wkt.ParseWkt(BstrView(value))) return E_FAIL;
    std::unique_ptr<CCoordSys> system = wkt.CreateProjection();
    if (!system) return E_FAIL;
    ReplaceOwned(std::move(system));
    return S_OK;
}

HRESULT CScriptCoordSys::get_GeographicUnit(int32_t* out) {
    *out = 0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetGeographicUnit().code;
    return S_OK;
}

// Code 0 names no unit ("Unknown"): a system needs a real one.
HRESULT CScriptCoordSys::put_GeographicUnit(int32_t value) {
    ZN_NEED_SYSTEM;
    // The checks run in order and stop at the first failure. A code of 0 or below, or one with no
    // name in the code table, never reaches the system. Any failure, including the system refusing
    // the unit, gives E_INVALIDARG.
    if (value <= 0 || !GetCrsCodeName(value) || !m_cs->SetGeographicUnit(value))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CScriptCoordSys::get_GeographicName(BSTR* out) {
    *out = nullptr;
    ZN_NEED_SYSTEM;
    *out = SysAllocString(m_cs->GetGeographicName());
    return S_OK;
}

HRESULT CScriptCoordSys::put_GeographicName(BSTR value) {
    ZN_NEED_SYSTEM;
    // SetNames sets both names together, so the projected name is read back and passed on
    // unchanged. The same holds the other way in put_ProjectionName.
    m_cs->SetNames(WString(BstrView(value)), m_cs->GetProjectedName());
    return S_OK;
}

HRESULT CScriptCoordSys::get_Projection(int32_t* out) {
    *out = 0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetProjectionCode();
    return S_OK;
}

HRESULT CScriptCoordSys::get_ProjectionUnit(int32_t* out) {
    *out = 0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetProjectionUnit().code;
    return S_OK;
}

HRESULT CScriptCoordSys::put_ProjectionUnit(int32_t value) {
    ZN_NEED_SYSTEM;
    if (value <= 0 || !GetCrsCodeName(value) || !m_cs->SetProjectionUnit(value))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CScriptCoordSys::get_ProjectionName(BSTR* out) {
    *out = nullptr;
    ZN_NEED_SYSTEM;
    *out = SysAllocString(m_cs->GetProjectedName());
    return S_OK;
}

HRESULT CScriptCoordSys::put_ProjectionName(BSTR value) {
    ZN_NEED_SYSTEM;
    m_cs->SetNames(m_cs->GetGeographicName(), WString(BstrView(value)));
    return S_OK;
}

HRESULT CScriptCoordSys::get_Datum(int32_t* out) {
    *out = 0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetDatum().datumId;
    return S_OK;
}

// The id must name a row of the datum table. That whole row becomes the system's datum record. An
// unknown id gives E_FAIL.
HRESULT CScriptCoordSys::put_Datum(int32_t value) {
    ZN_NEED_SYSTEM;
    const DatumTransformation* row = FindDatumById(value);
    if (!row) return E_FAIL;
    m_cs->SetDatumRecord(row);
    return S_OK;
}

HRESULT CScriptCoordSys::get_DatumName(BSTR* out) {
    *out = nullptr;
    ZN_NEED_SYSTEM;
    *out = SysAllocString(m_cs->GetDatum().datumName);
    return S_OK;
}

HRESULT CScriptCoordSys::put_DatumName(BSTR value) {
    ZN_NEED_SYSTEM;
    WStringView name = BstrView(value);
    // The row is copied, edited and written back whole; the other datum members keep their values.
    DatumTransformation row = m_cs->GetDatum();
    // Longer names are cut to the limit: a 50-character name keeps its first 40 characters.
    row.datumName = WString(name.substr(0, kDatumNameLimit));
    m_cs->ReplaceDatum(row);
    return S_OK;
}

HRESULT CScriptCoordSys::get_Method(int32_t* out) {
    *out = 0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetDatum().method;
    return S_OK;
}

HRESULT CScriptCoordSys::put_Method(int32_t value) {
    ZN_NEED_SYSTEM;
    DatumTransformation row = m_cs->GetDatum();
    row.method = value;
    m_cs->ReplaceDatum(row);
    return S_OK;
}

HRESULT CScriptCoordSys::get_Transform(int32_t* out) {
    *out = 0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetDatum().transformationId;
    return S_OK;
}

HRESULT CScriptCoordSys::put_Transform(int32_t value) {
    ZN_NEED_SYSTEM;
    // Same as put_Datum, but the row is found by its transformation id.
    const DatumTransformation* row = FindDatumByTransformId(value);
    if (!row) return E_FAIL;
    m_cs->SetDatumRecord(row);
    return S_OK;
}

HRESULT CScriptCoordSys::get_SemiMajorAxis(double* out) {
    *out = 0.0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetEllipsoid().a;
    return S_OK;
}

// The axis is written both into the datum row and into the ellipsoid, whose flattening is kept, so
// the two stay in agreement. put_Flattening does the same for f.
HRESULT CScriptCoordSys::put_SemiMajorAxis(double value) {
    ZN_NEED_SYSTEM;
    DatumTransformation row = m_cs->GetDatum();
    row.a = value;
    m_cs->ReplaceDatum(row);
    m_cs->SetSpheroid(value, m_cs->GetEllipsoid().f);
    return S_OK;
}

HRESULT CScriptCoordSys::get_Flattening(double* out) {
    *out = 0.0;
    ZN_NEED_SYSTEM;
    *out = m_cs->GetEllipsoid().f;
    return S_OK;
}

HRESULT CScriptCoordSys::put_Flattening(double value) {
    ZN_NEED_SYSTEM;
    DatumTransformation row = m_cs->GetDatum();
    row.f = value;
    m_cs->ReplaceDatum(row);
    m_cs->SetSpheroid(m_cs->GetEllipsoid().a, value);
    return S_OK;
}

namespace {

// Codes from here on name the datum shift's seven parameters.
constexpr int32_t kFirstShiftParameter = 100040;

// Where a parameter code's value is kept: in the projection's parameters or
// in the datum's shift; null for a code of neither.
double* ParameterSlot(int32_t code, ProjectionParameters& p, DatumTransformation& d) {
    // Codes 100020 and 100021 both name the latitude of origin. Any code not listed, including 0
    // and -1 from ResolveCode, gives null.
    switch (code) {
        case 100001:
            return &p.falseEasting;
        case 100002:
            return &p.falseNorthing;
        case 100003:
            return &p.scaleFactor;
        case 100004:
            return &p.azimuth;
        case 100010:
            return &p.centralMeridian;
        case 100020:
        case 100021:
            return &p.latitudeOfOrigin;
        case 100025:
            return &p.standardParallel1;
        case 100026:
            return &p.standardParallel2;
        case kFirstShiftParameter:
            return &d.dx;
        case 100041:
            return &d.dy;
        case 100042:
            return &d.dz;
        case 100043:
            return &d.rx;
        case 100044:
            return &d.ry;
        case 100045:
            return &d.rz;
        case 100046:
            return &d.ds;
        default:
            return nullptr;
    }
}

}  // namespace

HRESULT CScriptCoordSys::get_Parameters(VARIANT parameter, double* out) {
    *out = 0.0;
    ZN_NEED_SYSTEM;
    // Both records are copies. A read uses only the copy that holds the slot.
    ProjectionParameters p = m_cs->GetParameters();
    DatumTransformation d = m_cs->GetDatum();
    const double* slot = ParameterSlot(ResolveCode(parameter), p, d);
    if (!slot) return E_INVALIDARG;
    *out = *slot;
    return S_OK;
}

HRESULT CScriptCoordSys::put_Parameters(VARIANT parameter, double value) {
    ZN_NEED_SYSTEM;
    ProjectionParameters p = m_cs->GetParameters();
    DatumTransformation d = m_cs->GetDatum();
    const int32_t code = ResolveCode(parameter);
    double* slot = ParameterSlot(code, p, d);
    if (!slot) return E_INVALIDARG;
    *slot = value;
    // The code decides which record is written back. For example, 100042 (dz) is at least
    // kFirstShiftParameter, so only the datum is replaced; 100003 (scale factor) goes to
    // SetParameters. Codes above 100046 never get here, because they have no slot.
    if (code >= kFirstShiftParameter)
        m_cs->ReplaceDatum(d);
    else
        m_cs->SetParameters(p);
    return S_OK;
}

HRESULT CScriptCoordSys::Update() {
    ZN_NEED_SYSTEM;
    // None of the setters above call Setup. Scripts call Update to have the system run it after
    // their changes.
    m_cs->Setup();
    return S_OK;
}

HRESULT CScriptCoordSys::Import(BSTR file, int16_t* success) {
    *success = VARIANT_FALSE;
    // Like put_String, this replaces only an owned system. Unlike it, a file that cannot be read
    // or made into a system is not an error: the result is S_OK with False, and the old system
    // stays.
    if (!m_owned) return E_ACCESSDENIED;
    CWktCoordSys wkt;
    if (!wkt.ReadPrjFile(BstrView(file))) return S_OK;
    std::unique_ptr<CCoordSys> system = wkt.CreateProjection();
    if (!system) return S_OK;
    ReplaceOwned(std::move(system));
    *success = VARIANT_TRUE;
    return S_OK;
}

HRESULT CScriptCoordSys::Export(BSTR file, int16_t* success) {
    *success = VARIANT_FALSE;
    ZN_NEED_SYSTEM;
    *success = WritePrjFile(BstrView(file), *m_cs) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// The shape's coordinates are converted from the shape's system into this
// one, and the new shape carries this system.
HRESULT CScriptCoordSys::Project(IDispatch* shape, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (ComPtr<CScriptPoint> point = CScriptPoint::From(shape)) {
        CCoordSys* from = nullptr;
        // The shape's own system is checked before this object's, so a shape without one fails
        // with E_FAIL either way.
        if (!point->m_cs || FAILED(ScriptSystemOf(point->m_cs.Get(), &from))) return E_FAIL;
        ZN_NEED_SYSTEM;
        double x, y;
        from->ConvertTo(point->m_x, point->m_y, m_cs, &x, &y);
        *out = CScriptPoint::Create(point->m_shapeType, x, y, point->m_z, point->m_m, this);
        (*out)->AddRef();
        return S_OK;
    }
    // Only points and rectangles can be projected; any other object gives E_NOINTERFACE.
    if (ComPtr<CScriptRect> rect = CScriptRect::From(shape)) {
        CCoordSys* from = nullptr;
        if (!rect->m_cs || FAILED(ScriptSystemOf(rect->m_cs.Get(), &from))) return E_FAIL;
        ZN_NEED_SYSTEM;
        // A rectangle written with its sides swapped is the same area.
        const CDoubleRect box = rect->Normalized();
        CScriptRect* result = CScriptRect::Create(this);
        // Only two corners are converted: the top-left from (xmin, ymax) and the bottom-right from
        // (xmax, ymin). The result is the box those two corners span in this system.
        from->ConvertTo(box.xmin, box.ymax, m_cs, &result->m_left, &result->m_top);
        from->ConvertTo(box.xmax, box.ymin, m_cs, &result->m_right, &result->m_bottom);
        // Z and measure ranges are copied unchanged, since projection converts only x and y.
        result->m_floor = rect->m_floor;
        result->m_ceiling = rect->m_ceiling;
        result->m_minMeasure = rect->m_minMeasure;
        result->m_maxMeasure = rect->m_maxMeasure;
        *out = result;
        result->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CScriptCoordSys::LookupCode(VARIANT codeName, VARIANT* out) {
    VariantInit(out);
    const VARIANT* v = VariantDeref(&codeName);
    // A string gives its code, and anything else is read as a number and gives its name. An
    // unknown name (-1), an unknown code or an argument that is not a number gives E_INVALIDARG.
    if (v->vt == VT_BSTR) {
        const int32_t code = GetCrsCodeFromName(BstrView(v->bstrVal));
        if (code == -1) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = code;
        return S_OK;
    }
    ComVariant n;
    if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return E_INVALIDARG;
    const WChar* name = GetCrsCodeName(n.lVal);
    if (!name) return E_INVALIDARG;
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(name);
    return S_OK;
}

HRESULT CScriptCoordSys::LookupConstant(VARIANT parameter, double* out) {
    *out = 0.0;
    const int32_t code = ResolveCode(parameter);
    // A zero or non-numeric argument resolves to 0 and is rejected here. Every other code is
    // passed to GetUnitFactor.
    if (code == 0) return E_INVALIDARG;
    *out = GetUnitFactor(code);
    return S_OK;
}
