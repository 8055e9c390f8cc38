/*
 * Exposes a map layer to scripts as ILayer, and holds the process-wide script map site pointer
 * that the map script objects read. A CScriptLayer keeps a raw CLayer pointer until Detach clears
 * it; after that every member but Execute fails. For shape layers it is also the data source of a
 * recordset made on first request, serving handle, index and pack calls, and it hooks the layer's
 * before-records-change callback so the recordset is warned first. The setters for name, comments,
 * visibility, identify and edit layer mark the map document modified only when the state really
 * changes.
 */
#include "script/map/script_layer.h"

#include "formats/shape/spatial_index.h"
#include "map/layers/layer_list.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/services/script_events.h"
#include "script/data/script_rect.h"
#include "script/event_table.h"
#include "script/forms/form_script_objects.h"
#include "script/map/script_map_site.h"
#include "script/member_ids.h"
#include "shell/extensions/ext_feature_layer.h"
#include "shell/extensions/ext_image_layer.h"
#include "shell/forms/forms.h"

namespace {

// Set by SetScriptMapSite and null until then; every use in this file checks it first.
IScriptMapSite* g_site = nullptr;

// Order matters: PermissionIndex returns the position, and get_Properties and put_Properties
// switch on 0 to 3 in this order.
const char16_t* const kPermissionNames[] = {u"FeatureMoving", u"FeatureSizing", u"VertexMoving",
                                            u"ShowEditForm"};

int16_t Bool(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// A layer's name, comments, visibility, identify and edit settings are kept
// in the map document: a script that changes one changes the map, which is
// then offered for saving when it closes.
void MapChanged() {
    // Does nothing without a site or without an open document.
    if (g_site)
        if (CMapDoc* doc = g_site->Document()) doc->SetModifiedFlag(true);
}

}  // namespace

IScriptMapSite* GetScriptMapSite() {
    return g_site;
}
// Installing null turns the site off. Script objects read the site at each call, so a change takes
// effect at once.
void SetScriptMapSite(IScriptMapSite* site) {
    g_site = site;
}

// Built once on first use. Properties takes the permission name as its parameter for both get and
// put.
const InterfaceDesc& CScriptLayer::Desc() {
    using C = CScriptLayer;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"ILayer", ScriptLibGuid(kLibILayer))
            .PropGet(u"FilePath", p::FilePath, &C::get_FilePath)
            .PropGet(u"Extent", p::Extent, &C::get_Extent)
            .PropGet(u"Comments", p::Comments, &C::get_Comments)
            .PropPut(u"Comments", p::Comments, &C::put_Comments)
            .PropGet(u"Visible", p::Visible, &C::get_Visible, {}, VT_BOOL)
            .PropPut(u"Visible", p::Visible, &C::put_Visible, {Param(u"Visible", VT_BOOL)})
            .PropGet(u"Name", p::Name, &C::get_Name)
            .PropPut(u"Name", p::Name, &C::put_Name)
            .PropGet(u"CanEdit", p::CanEdit, &C::get_CanEdit, {}, VT_BOOL)
            .PropGet(u"Editable", p::Editable, &C::get_Editable, {}, VT_BOOL)
            .PropPut(u"Editable", p::Editable, &C::put_Editable, {Param(u"Editable", VT_BOOL)})
            .PropGet(u"CanIdentify", p::CanIdentify, &C::get_CanIdentify, {}, VT_BOOL)
            .PropGet(u"Identifiable", p::Identifiable, &C::get_Identifiable, {}, VT_BOOL)
            .PropPut(u"Identifiable", p::Identifiable, &C::put_Identifiable,
                     {Param(u"Identifiable", VT_BOOL)})
            .PropGet(u"Records", p::Records, &C::get_Records)
            .PropGet(u"Forms", p::Forms, &C::get_Forms)
            .PropGet(u"LayerType", p::LayerType, &C::get_LayerType)
            .PropGet(u"LayerFormat", p::LayerFormat, &C::get_LayerFormat)
            .PropGet(u"Properties", p::Properties, &C::get_Properties, {Param(u"Property")})
            .PropPut(u"Properties", p::Properties, &C::put_Properties, {Param(u"Property")})
            .Method(u"Edit", m::Edit, &C::Edit, {Param(u"Bookmark")}, VT_BOOL)
            .Method(u"Identify", m::Identify, &C::Identify, {Param(u"Bookmark")}, VT_BOOL)
            .Method(u"Hyperlink", m::Hyperlink, &C::Hyperlink, {Param(u"Bookmark")}, VT_BOOL)
            .Method(u"Escape", m::Escape, &C::Escape,
                    {Param(u"p1").Optional(), Param(u"p2").Optional(), Param(u"p3").Optional()})
            .Method(u"Execute", m::Execute, &C::Execute, {Param(u"Script")})
            .Build();
    return d;
}

const CoclassDesc& CScriptLayer::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibLayer), u"Layer", &Desc(),
                               ScriptEventInterface(kLibILayerEvents)};
    return c;
}

// Returns with no reference taken; the layer is not owned.
CScriptLayer* CScriptLayer::Create(CLayer* layer) {
    auto* o = new CScriptLayer;
    o->m_layer = layer;
    return o;
}

// Returns empty for null, for an object that refuses the ILayer IID, and for one that answers it
// but is not a CScriptLayer.
ComPtr<CScriptLayer> CScriptLayer::From(IDispatch* object) {
    ComPtr<IDispatch> d;
    if (!object || FAILED(object->QueryInterface(Desc().iid, d.ReceiveVoid())) || !d) return {};
    // Another object may answer the interface (a stand-in, an extension's
    // layer object): only one of ours is used as one.
    return ComPtr<CScriptLayer>(dynamic_cast<CScriptLayer*>(d.Get()));
}

CScriptLayer::~CScriptLayer() {
    // A recordset a script still holds must not ask a dead object.
    // The layer holds this object until it closes, so its hook was cleared
    // by Detach; m_layer may be stale here and is not read.
    if (m_records) m_records->DetachLayer();
}

// Order matters: the layer's callback is unhooked while m_layer is still set, since ShapeLayer()
// needs it, then the recordset is cut loose, then the layer is dropped. Clearing m_layer first
// would leave the layer holding a hook that captured this object.
void CScriptLayer::Detach() {
    if (CShapeLayer* l = ShapeLayer()) l->SetBeforeRecordsChange(nullptr);
    if (m_records) m_records->DetachLayer();
    m_layer = nullptr;
}

// Null for any non-shape layer and after Detach. The recordset methods and shape-only properties
// use this to fail with null, false or E_FAIL.
CShapeLayer* CScriptLayer::ShapeLayer() const {
    return m_layer && m_layer->GetKind() == LayerKind::Shape ? static_cast<CShapeLayer*>(m_layer)
                                                             : nullptr;
}

// ---- the recordset's view of the layer ----

ShpHandle CScriptLayer::Handle() {
    // The members in this section answer the recordset; each returns null or false for a non-shape
    // layer instead of failing.
    CShapeLayer* l = ShapeLayer();
    return l ? l->GetHandle() : nullptr;
}
CSpatialIndex* CScriptLayer::Index() {
    CShapeLayer* l = ShapeLayer();
    return l ? l->GetSpatialIndex() : nullptr;
}
CCoordSys* CScriptLayer::MapCoordSys() {
    return m_layer ? m_layer->GetMapCoordSys() : nullptr;
}
bool CScriptLayer::RebuildIndex() {
    CShapeLayer* l = ShapeLayer();
    return l && l->BuildSpatialIndex();
}
bool CScriptLayer::DeleteIndex() {
    CShapeLayer* l = ShapeLayer();
    return l && l->DeleteSpatialIndex();
}
bool CScriptLayer::Pack() {
    CShapeLayer* l = ShapeLayer();
    return l && l->Pack(false);
}
void CScriptLayer::RecordDeleted(int record) {
    // Passes the deletion to the site so it can react, for instance by clearing a selection of
    // that record. Without a site or layer the notice is dropped.
    if (m_layer && g_site) g_site->RecordDeleted(m_layer, record);
}

// ---- properties ----

HRESULT CScriptLayer::get_FilePath(BSTR* out) {
    *out = nullptr;
    if (!m_layer) return E_FAIL;
    *out = SysAllocString(WStringView(m_layer->GetPath()));
    return S_OK;
}

// The rectangle carries the layer's map coordinate system; FromBox's result gets one AddRef for
// the caller.
HRESULT CScriptLayer::get_Extent(IDispatch** out) {
    *out = nullptr;
    if (!m_layer) return E_FAIL;
    *out = CScriptRect::FromBox(m_layer->Extent(),
                                CScriptCoordSys::ForSystem(m_layer->GetMapCoordSys()).Get());
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptLayer::get_Comments(BSTR* out) {
    *out = nullptr;
    if (!m_layer) return E_FAIL;
    *out = SysAllocString(WStringView(m_layer->GetComments()));
    return S_OK;
}
HRESULT CScriptLayer::put_Comments(BSTR value) {
    if (!m_layer) return E_FAIL;
    // Comparing before setting keeps a same-value write from marking the map modified.
    if (m_layer->GetComments() != BstrView(value)) MapChanged();
    m_layer->SetComments(BstrView(value));
    return S_OK;
}

HRESULT CScriptLayer::get_Visible(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_layer) return E_FAIL;
    *out = Bool(m_layer->IsVisible());
    return S_OK;
}
HRESULT CScriptLayer::put_Visible(int16_t value) {
    if (!m_layer) return E_FAIL;
    if (m_layer->IsVisible() != (value != 0)) MapChanged();
    m_layer->SetVisible(value != 0);
    // The view is redrawn even when visibility did not change.
    if (g_site) g_site->RefreshView();
    return S_OK;
}

HRESULT CScriptLayer::get_Name(BSTR* out) {
    *out = nullptr;
    if (!m_layer) return E_FAIL;
    *out = SysAllocString(WStringView(m_layer->GetName()));
    return S_OK;
}
HRESULT CScriptLayer::put_Name(BSTR value) {
    if (!m_layer) return E_FAIL;
    if (m_layer->GetName() != BstrView(value)) MapChanged();
    m_layer->SetName(BstrView(value));
    return S_OK;
}

// CanEdit asks whether the shape layer could be edited at all; Editable asks whether it is the
// list's current edit layer for its display class.
HRESULT CScriptLayer::get_CanEdit(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_layer) return E_FAIL;
    CShapeLayer* l = ShapeLayer();
    *out = Bool(l && l->CanEdit());
    return S_OK;
}

HRESULT CScriptLayer::get_Editable(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_layer) return E_FAIL;
    // A negative EditSlot for the display class makes the answer false without asking the list.
    CLayerList* list = g_site ? g_site->Layers() : nullptr;
    *out = Bool(list && EditSlot(m_layer->GetDisplayClass()) >= 0 &&
                list->GetEditLayer(m_layer->GetDisplayClass()) == m_layer);
    return S_OK;
}

// Fails unless the layer is an editable shape layer in the site's list. Turning edit off clears
// the slot only when this layer holds it, so another layer's edit mode is never cleared.
HRESULT CScriptLayer::put_Editable(int16_t value) {
    CShapeLayer* l = ShapeLayer();
    if (!l || !l->CanEdit()) return E_FAIL;
    CLayerList* list = g_site ? g_site->Layers() : nullptr;
    if (!list || list->IndexOf(l) < 0) return E_FAIL;
    if ((list->GetEditLayer(l->GetDisplayClass()) == l) != (value != 0)) MapChanged();
    if (value)
        list->SetEditLayer(l);
    else if (list->GetEditLayer(l->GetDisplayClass()) == l)
        list->ClearEditLayer(l->GetDisplayClass());
    if (g_site) g_site->RefreshView();
    // Edit mode refused (a damaged set): the user was told why, and the
    // script must not go on as if it had been granted.
    if (value && list->GetEditLayer(l->GetDisplayClass()) != l) return E_FAIL;
    return S_OK;
}

HRESULT CScriptLayer::get_CanIdentify(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_layer) return E_FAIL;
    *out = Bool(m_layer->IsIdentifiable());
    return S_OK;
}
HRESULT CScriptLayer::get_Identifiable(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_layer) return E_FAIL;
    *out = Bool(m_layer->GetIdentify());
    return S_OK;
}
HRESULT CScriptLayer::put_Identifiable(int16_t value) {
    if (!m_layer) return E_FAIL;
    // A layer that cannot be identified refuses with E_ACCESSDENIED, distinct from the E_FAIL of a
    // detached object.
    if (!m_layer->IsIdentifiable()) return E_ACCESSDENIED;
    if (m_layer->GetIdentify() != (value != 0)) MapChanged();
    m_layer->SetIdentify(value != 0);
    return S_OK;
}

HRESULT CScriptLayer::get_Records(IDispatch** out) {
    *out = nullptr;
    if (!ShapeLayer()) return E_FAIL;
    // Made on first request and returned again on later calls, each call adding one reference for
    // the caller while m_records keeps its own.
    if (!m_records) {
        m_records = ComPtr<CScriptRecordset>(CScriptRecordset::ForLayer(this));
        // Edit mode ending and packing renumber the records under the
        // recordset: its pending edits go first, then its cursor and the
        // Fields and Field objects taken from it let go.
        ShapeLayer()->SetBeforeRecordsChange([this] {
            // The hook captures this, so it must be cleared before the object goes; Detach does
            // that.
            if (m_records) m_records->LayerRecordsChanging();
        });
    }
    *out = m_records.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptLayer::get_Forms(IDispatch** out) {
    *out = nullptr;
    CShapeLayer* layer = ShapeLayer();
    if (!layer) return E_FAIL;
    // The forms object is cast with dynamic_cast, so one of another type arrives as null, and
    // GetFormsScriptObject decides what that yields.
    return GetFormsScriptObject(dynamic_cast<CForms*>(layer->GetForms()), out);
}

HRESULT CScriptLayer::get_LayerType(int16_t* out) {
    *out = 0;
    // The layer's category number is returned as it stands.
    if (!m_layer) return E_FAIL;
    *out = static_cast<int16_t>(m_layer->GetCategory());
    return S_OK;
}

HRESULT CScriptLayer::get_LayerFormat(BSTR* out) {
    *out = nullptr;
    if (!m_layer) return E_FAIL;
    // Indexed by the LayerKind value, so the order must match LayerKind's; a kind outside the
    // table returns E_FAIL instead of reading past it.
    static const char16_t* const kFormats[] = {u"SHAPEFILE", u"BITMAP",   u"JPEG",   u"CADRG",
                                               u"MRSID",     u"INTERNAL", u"OMBRIX", u"EXTERNAL"};
    const int kind = static_cast<int>(m_layer->GetKind());
    if (kind < 0 || kind >= static_cast<int>(std::size(kFormats))) return E_FAIL;
    *out = SysAllocString(kFormats[kind]);
    return S_OK;
}

int CScriptLayer::PermissionIndex(BSTR property) {
    // Case-insensitive; 4 is the number of entries in kPermissionNames, and -1 means no match.
    for (int i = 0; i < 4; ++i)
        if (text::EqualsNoCase(BstrView(property), kPermissionNames[i])) return i;
    return -1;
}

HRESULT CScriptLayer::get_Properties(BSTR property, VARIANT* out) {
    VariantInit(out);
    // An unknown name returns E_INVALIDARG after out has been emptied.
    if (!m_layer) return E_FAIL;
    bool on;
    switch (PermissionIndex(property)) {
        case 0:
            on = m_layer->IsFeatureMoving();
            break;
        case 1:
            on = m_layer->IsFeatureSizing();
            break;
        case 2:
            on = m_layer->IsVertexMoving();
            break;
        case 3:
            on = m_layer->GetShowEditForm();
            break;
        default:
            return E_INVALIDARG;
    }
    VariantFromBool(out, on);
    return S_OK;
}

HRESULT CScriptLayer::put_Properties(BSTR property, VARIANT value) {
    if (!m_layer) return E_FAIL;
    const VARIANT* v = VariantDeref(&value);
    // Only a true Boolean turns a permission on.
    const bool on = v->vt == VT_BOOL && v->boolVal != VARIANT_FALSE;
    // Any other type, including the number -1 or a string, turns the permission off rather than
    // failing. Unlike the other setters, these do not mark the map modified.
    switch (PermissionIndex(property)) {
        case 0:
            m_layer->SetFeatureMoving(on);
            break;
        case 1:
            m_layer->SetFeatureSizing(on);
            break;
        case 2:
            m_layer->SetVertexMoving(on);
            break;
        case 3:
            m_layer->SetShowEditForm(on);
            break;
        default:
            return E_INVALIDARG;
    }
    return S_OK;
}

// The which argument picks the command: 0 edits properties, 1 shows properties, 2 opens the
// hyperlink, as Edit, Identify and Hyperlink pass. A non-shape layer gives E_NOTIMPL, distinct
// from E_FAIL for a detached one. With 10 records, bookmarks 1 to 10 pass, while 0 and 11 give
// E_INVALIDARG.
HRESULT CScriptLayer::FeatureCommand(int32_t bookmark, int16_t* ok, int which) {
    *ok = VARIANT_FALSE;
    if (!m_layer) return E_FAIL;
    CShapeLayer* l = ShapeLayer();
    if (!l) return E_NOTIMPL;
    // The feature commands count records from 1, as bookmarks do.
    if (bookmark < 1 || bookmark > DbfGetRecordCount(l->GetTable())) return E_INVALIDARG;
    // Dialogs get the view window as parent, or no parent without a site.
    HWND parent = g_site ? g_site->ViewWindow() : nullptr;
    bool done;
    if (which == 0)
        done = l->EditFeatureProperties(parent, bookmark);
    else if (which == 1)
        done = l->ShowFeatureProperties(parent, bookmark);
    else
        done = l->OpenHyperlink(parent, bookmark);
    *ok = Bool(done);
    // The command's own outcome goes to ok; the call itself succeeds.
    return S_OK;
}

HRESULT CScriptLayer::Edit(int32_t bookmark, int16_t* ok) {
    return FeatureCommand(bookmark, ok, 0);
}
HRESULT CScriptLayer::Identify(int32_t bookmark, int16_t* ok) {
    return FeatureCommand(bookmark, ok, 1);
}
HRESULT CScriptLayer::Hyperlink(int32_t bookmark, int16_t* ok) {
    return FeatureCommand(bookmark, ok, 2);
}

HRESULT CScriptLayer::Escape(VARIANT* p1, VARIANT* p2, VARIANT* p3, VARIANT* result) {
    VariantInit(result);
    // Only extension layers forward Escape. A layer of that kind that is neither a feature nor an
    // image extension layer still fails.
    if (!m_layer || m_layer->GetKind() != LayerKind::Extension) return E_FAIL;
    if (auto* feature = dynamic_cast<CExtFeatureLayer*>(m_layer))
        return feature->Escape(p1, p2, p3, result);
    if (auto* image = dynamic_cast<CExtImageLayer*>(m_layer))
        return image->Escape(p1, p2, p3, result);
    return E_FAIL;
}

// Runs the text through the layer's script host when it has one, and returns S_OK in every case,
// even on a detached object; the host's outcome is not reported.
HRESULT CScriptLayer::Execute(BSTR script) {
    if (IScriptHost* host = m_layer ? m_layer->GetScriptHost() : nullptr)
        host->ExecuteScriptText(WString(BstrView(script)).c_str());
    return S_OK;
}
