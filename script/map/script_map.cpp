/*
 * Implements the script Map object: Desc binds each IMap name and DISPID to a member function, and
 * Class pairs that table with the IMapEvents interface. Every member reaches the program through
 * the helpers in the anonymous namespace. Those helpers fetch the site, view, document, layer list
 * and coordinate system again on each call and yield null as soon as a link is missing. Members
 * then return E_FAIL, or S_OK with a null or false result. Objects handed back to the caller are
 * AddRef'd for it. Feature adding, tracking and selection go through the map view, Clear, Open and
 * AddLayerFromFile through the site, and Save through the document.
 */
#include "script/map/script_map.h"

#include <cfloat>
#include <cmath>

#include "formats/shape/shape_file.h"
#include "map/layers/feature_layer.h"
#include "map/layers/layer_list.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/view/map_view.h"
#include "script/data/script_point.h"
#include "script/data/script_rect.h"
#include "script/event_table.h"
#include "script/map/script_layer.h"
#include "script/map/script_layers.h"
#include "script/map/script_map_site.h"
#include "script/map/script_navigation.h"
#include "script/member_ids.h"

namespace {

// Whatever SetScriptMapSite last installed; it may be null, so every helper below checks it before
// use.
IScriptMapSite* Site() {
    return GetScriptMapSite();
}
// Null when there is no site or the site has no view.
CMapView* View() {
    IScriptMapSite* site = Site();
    return site ? site->View() : nullptr;
}
// Null when there is no site or the site has no document.
CMapDoc* Document() {
    IScriptMapSite* site = Site();
    return site ? site->Document() : nullptr;
}
// Null when there is no site or the site's document is missing.
CLayerList* Layers() {
    IScriptMapSite* site = Site();
    return site ? site->Layers() : nullptr;
}
// Null when there is no document, otherwise whatever the document returns.
CCoordSys* MapCoordSys() {
    CMapDoc* doc = Document();
    return doc ? doc->GetMapCoordSys() : nullptr;
}

// Maps to VARIANT_BOOL, where true is VARIANT_TRUE (-1) rather than 1, as COM scripting expects.
int16_t Bool(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// The layer's object for a script, AddRef'd; null stays null.
IDispatch* LayerObject(CLayer* layer) {
    return layer ? layer->GetScriptObject(true) : nullptr;
}

// The shapefile layer in the edit slot of the class, with its file open.
CShapeLayer* EditShapeLayer(DisplayClass displayClass) {
    CLayerList* list = Layers();
    CLayer* layer = list ? list->GetEditLayer(displayClass) : nullptr;
    // The kind check is what makes the static_cast below valid; a layer of any other kind in the
    // edit slot counts as no edit layer.
    if (!layer || layer->GetKind() != LayerKind::Shape) return nullptr;
    auto* shape = static_cast<CShapeLayer*>(layer);
    // A shape layer without an open file handle is treated as absent, so callers that write
    // records never get a layer whose file is closed.
    return shape->GetHandle() ? shape : nullptr;
}

// Invalidates the whole client area; erase also repaints the background. Without a view nothing
// happens.
void InvalidateView(bool erase) {
    if (CMapView* view = View()) InvalidateRect(view->GetSafeHwnd(), nullptr, erase);
}

}  // namespace

const InterfaceDesc& CScriptMap::Desc() {
    using C = CScriptMap;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    // Built once, on the first call, as a function-local static. Layers is the default member
    // (DISPID 0). Optional parameters default as follows: EditLayer's ShapeType to 0, ShowForm to
    // true, Refresh's Full to false, Select's Bookmark to 0 and Save's FileName to an empty
    // string. Get and put of Extent, Scale and FixedZoom share one DISPID each and differ only in
    // invoke kind.
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IMap", ScriptLibGuid(kLibIMap))
            .PropGet(u"Layers", dispid::kDefault, &C::get_Layers)
            .PropGet(u"Extent", p::Extent, &C::get_Extent)
            .PropPut(u"Extent", p::Extent, &C::put_Extent)
            .PropGet(u"hWnd", p::hWnd, &C::get_hWnd)
            .PropGet(u"CoordinateSystem", p::CoordinateSystem, &C::get_CoordinateSystem)
            .PropGet(u"PointerX", p::PointerX, &C::get_PointerX)
            .PropGet(u"PointerY", p::PointerY, &C::get_PointerY)
            .PropGet(u"PointerDisplayX", p::PointerDisplayX, &C::get_PointerDisplayX)
            .PropGet(u"PointerDisplayY", p::PointerDisplayY, &C::get_PointerDisplayY)
            .PropGet(u"EditLayer", p::EditLayer, &C::get_EditLayer,
                     {Param(u"ShapeType").Optional(int32_t{0})})
            .PropGet(u"SelectionLayer", p::SelectionLayer, &C::get_SelectionLayer)
            .PropGet(u"SelectionBookmark", p::SelectionBookmark, &C::get_SelectionBookmark)
            .PropGet(u"Scale", p::Scale, &C::get_Scale)
            .PropPut(u"Scale", p::Scale, &C::put_Scale)
            .PropPut(u"FixedZoom", p::FixedZoom, &C::put_FixedZoom)
            .PropGet(u"FixedZoom", p::FixedZoom, &C::get_FixedZoom)
            .PropGet(u"Navigation", p::Navigation, &C::get_Navigation)
            .Method(u"CenterAt", m::CenterAt, &C::CenterAt, {Param(u"Point")})
            .Method(u"CenterAtXY", m::CenterAtXY, &C::CenterAtXY, {Param(u"x"), Param(u"y")})
            .Method(u"AddFeature", m::AddFeature, &C::AddFeature,
                    {Param(u"Shape"), Param(u"ShowForm", VT_BOOL).Optional(true)}, VT_BOOL)
            .Method(u"AddFeatureXY", m::AddFeatureXY, &C::AddFeatureXY,
                    {Param(u"x"), Param(u"y"), Param(u"ShowForm", VT_BOOL).Optional(true)}, VT_BOOL)
            .Method(u"AddLayerFromFile", m::AddLayerFromFile, &C::AddLayerFromFile,
                    {Param(u"FileName")})
            .Method(u"TrackRectangle", m::TrackRectangle, &C::TrackRectangle)
            .Method(u"TrackEllipse", m::TrackEllipse, &C::TrackEllipse)
            .Method(u"IdentifyXY", m::IdentifyXY, &C::IdentifyXY, {Param(u"x"), Param(u"y")},
                    VT_BOOL)
            .Method(u"HyperlinkXY", m::HyperlinkXY, &C::HyperlinkXY, {Param(u"x"), Param(u"y")},
                    VT_BOOL)
            .Method(u"Refresh", m::Refresh, &C::Refresh, {Param(u"Full", VT_BOOL).Optional(false)})
            .Method(u"SelectXY", m::SelectXY, &C::SelectXY, {Param(u"x"), Param(u"y")}, VT_BOOL)
            .Method(u"Select", m::Select, &C::Select,
                    {Param(u"Layer"), Param(u"Bookmark").Optional(int32_t{0})}, VT_BOOL)
            .Method(u"Clear", m::Clear, &C::Clear)
            .Method(u"Open", m::Open, &C::Open, {Param(u"FileName")}, VT_BOOL)
            .Method(u"Save", m::Save, &C::Save, {Param(u"FileName").Optional(u"")}, VT_BOOL)
            .Build();
    return d;
}

// The coclass ties the IMap table to the IMapEvents source interface; it is built once, like the
// table.
const CoclassDesc& CScriptMap::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibMap), u"Map", &Desc(),
                               ScriptEventInterface(kLibIMapEvents)};
    return c;
}

CScriptMap* CScriptMap::Create() {
    return new CScriptMap;
}

// The Navigation object is made here once and held for the object's whole life, so get_Navigation
// can hand it out without a null check.
CScriptMap::CScriptMap() : m_navigation(CScriptNavigation::Create()) {}

CScriptMap::~CScriptMap() = default;

// Clamps to the range (0, 1]. Zero, negatives and NaN all fail value > 0 and give 0.01; anything
// above 1, infinity included, gives 1.0. For example 0.5 stays 0.5, 2 gives 1.0 and -3 gives 0.01.
double CScriptMap::FixedZoomSetting(double value) {
    if (!(value > 0)) return 0.01;
    return value > 1 ? 1.0 : value;
}

HRESULT CScriptMap::get_Layers(IDispatch** out) {
    // The collection is made on the first request and then reused, so every call returns the same
    // object. The caller gets its own reference from the AddRef below.
    if (!m_layers) m_layers = ComPtr<CScriptLayers>(CScriptLayers::Create());
    *out = m_layers.Get();
    (*out)->AddRef();
    return S_OK;
}

// Returns the view's current extent as a new rectangle tagged with the map's coordinate system;
// without a view the result is null with E_FAIL.
HRESULT CScriptMap::get_Extent(IDispatch** out) {
    *out = nullptr;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = CScriptRect::FromBox(view->GetExtent(), CScriptCoordSys::ForSystem(MapCoordSys()).Get());
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptMap::put_Extent(IDispatch* rect) {
    // Anything other than a script rectangle is refused with E_NOINTERFACE, before the view is
    // even looked up.
    ComPtr<CScriptRect> r = CScriptRect::From(rect);
    if (!r) return E_NOINTERFACE;
    CMapView* view = View();
    if (!view) return E_FAIL;
    // A rectangle given right to left or top to bottom is the same area.
    view->ZoomToExtent(r->Normalized(), true, 1.0);
    return S_OK;
}

// Always succeeds; without a view the result is 0, otherwise the window handle is passed through
// HandleToToken.
HRESULT CScriptMap::get_hWnd(int32_t* out) {
    CMapView* view = View();
    *out = view ? static_cast<int32_t>(HandleToToken(view->GetSafeHwnd())) : 0;
    return S_OK;
}

HRESULT CScriptMap::get_CoordinateSystem(IDispatch** out) {
    *out = nullptr;
    ComPtr<CScriptCoordSys> cs = CScriptCoordSys::ForSystem(MapCoordSys());
    if (!cs) return E_FAIL;
    *out = cs.Detach();
    return S_OK;
}

// PointerX and PointerY are in map coordinates, taken from the view; PointerDisplayX and
// PointerDisplayY are the view's own pointer point. Each zeroes its output first and fails without
// a view.
HRESULT CScriptMap::get_PointerX(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetPointerMapX();
    return S_OK;
}

HRESULT CScriptMap::get_PointerY(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetPointerMapY();
    return S_OK;
}

HRESULT CScriptMap::get_PointerDisplayX(int32_t* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetPointer().x;
    return S_OK;
}

HRESULT CScriptMap::get_PointerDisplayY(int32_t* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetPointer().y;
    return S_OK;
}

// ShapeType must lie in 0..3, otherwise E_INVALIDARG. Without a layer list the result is null with
// S_OK. For example, shapeType 2 indexes kClasses[1], which is Line. With 0, the classes are tried
// in the order Point, Line, Polygon, and the first non-null edit layer wins.
HRESULT CScriptMap::get_EditLayer(int32_t shapeType, IDispatch** out) {
    *out = nullptr;
    if (shapeType < 0 || shapeType > 3) return E_INVALIDARG;
    CLayerList* list = Layers();
    if (!list) return S_OK;
    // 1 point, 2 line, 3 polygon; 0 the first of them that exists.
    static const DisplayClass kClasses[] = {DisplayClass::Point, DisplayClass::Line,
                                            DisplayClass::Polygon};
    CLayer* layer = nullptr;
    if (shapeType == 0) {
        for (DisplayClass c : kClasses)
            if ((layer = list->GetEditLayer(c)) != nullptr) break;
    } else {
        layer = list->GetEditLayer(kClasses[shapeType - 1]);
    }
    *out = LayerObject(layer);
    return S_OK;
}

// A layer is returned only while the list has a current record (index 0 or more); otherwise the
// result is null, and the call still succeeds.
HRESULT CScriptMap::get_SelectionLayer(IDispatch** out) {
    *out = nullptr;
    CLayerList* list = Layers();
    if (list && list->GetCurrentFeatureRecord() >= 0)
        *out = LayerObject(list->GetCurrentFeatureLayer());
    return S_OK;
}

// The bookmark is the record number that RecordNumberFromIndex gives for the current 0-based
// record, or 0 when there is no current feature layer.
HRESULT CScriptMap::get_SelectionBookmark(int32_t* out) {
    CLayerList* list = Layers();
    *out = list && list->GetCurrentFeatureLayer()
               ? RecordNumberFromIndex(list->GetCurrentFeatureRecord())
               : 0;
    return S_OK;
}

HRESULT CScriptMap::get_Scale(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetMapScale(false);
    return S_OK;
}

// The view is checked first, so without a view even a bad value yields E_FAIL. Zero, negative, NaN
// and infinite scales are then refused with E_INVALIDARG.
HRESULT CScriptMap::put_Scale(double value) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    if (!(value > 0) || !std::isfinite(value)) return E_INVALIDARG;
    view->SetMapScale(value);
    return S_OK;
}

HRESULT CScriptMap::get_FixedZoom(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetFixedZoom();
    return S_OK;
}

HRESULT CScriptMap::put_FixedZoom(double value) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // The value is clamped by FixedZoomSetting before the view stores it, so a script never sets a
    // zoom outside (0, 1].
    view->SetFixedZoom(FixedZoomSetting(value));
    return S_OK;
}

// Hands out the same Navigation object on every call, with a reference added for the caller.
HRESULT CScriptMap::get_Navigation(IDispatch** out) {
    *out = m_navigation.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptMap::CenterAt(IDispatch* point) {
    ComPtr<CScriptPoint> p = CScriptPoint::From(point);
    if (!p) return E_NOINTERFACE;
    // Only the point's x and y are used, and CenterAtXY applies the same view and finiteness
    // checks. The point's z and m are ignored.
    return CenterAtXY(p->m_x, p->m_y);
}

HRESULT CScriptMap::CenterAtXY(double x, double y) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // Checked after the view, so a NaN or infinite coordinate gives E_INVALIDARG only when a view
    // exists.
    if (!std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
    view->CenterAt(x, y);
    return S_OK;
}

bool CScriptMap::AddPoint(double x, double y, double z, double m, bool showForm) {
    CMapView* view = View();
    // Without a view, or without an open point edit layer, the call returns false and the view is
    // never asked.
    if (!view || !EditShapeLayer(DisplayClass::Point)) return false;
    // The view answers false also when the user cancelled the form, which
    // takes the new record away again: the call succeeded when the record
    // was written.
    bool written = false;
    view->AddPointFeature(x, y, z, m, &showForm, &written);
    return written;
}

// The shape's type picks the path. A script point goes to the point edit layer through AddPoint,
// and a script rectangle becomes a polygon in the polygon edit layer. Any other object returns
// S_OK with success left false. The map is redrawn, without erasing, only when a feature was
// added.
HRESULT CScriptMap::AddFeature(IDispatch* shape, int16_t showForm, int16_t* success) {
    *success = VARIANT_FALSE;
    bool added = false;
    if (ComPtr<CScriptPoint> p = CScriptPoint::From(shape)) {
        added = AddPoint(p->m_x, p->m_y, p->m_z, p->m_m, showForm != 0);
    } else if (ComPtr<CScriptRect> r = CScriptRect::From(shape)) {
        // The ring goes clockwise around the box whichever way the
        // rectangle's sides were given; a box without area adds nothing.
        const CDoubleRect box = r->Normalized();
        CMapView* view = View();
        CShapeLayer* layer = EditShapeLayer(DisplayClass::Polygon);
        // All four edges must be finite and the box must have area. For example, a box with xmin
        // equal to xmax adds nothing and reports false.
        if (view && layer && box.xmax > box.xmin && box.ymax > box.ymin &&
            std::isfinite(box.xmin) && std::isfinite(box.xmax) && std::isfinite(box.ymin) &&
            std::isfinite(box.ymax)) {
            const bool form = showForm != 0;
            view->AddPolygonFeature(box, &form, &added);
        }
    } else {
        return S_OK;
    }
    *success = Bool(added);
    if (added) InvalidateView(false);
    return S_OK;
}

HRESULT CScriptMap::AddFeatureXY(double x, double y, int16_t showForm, int16_t* success) {
    // Passes z as 0 and m as -DBL_MAX, since the XY form carries no z or m. Success and redraw are
    // handled as in AddFeature.
    const bool added = AddPoint(x, y, 0, -DBL_MAX, showForm != 0);
    *success = Bool(added);
    if (added) InvalidateView(false);
    return S_OK;
}

HRESULT CScriptMap::AddLayerFromFile(BSTR fileName, IDispatch** layer) {
    *layer = nullptr;
    IScriptMapSite* site = Site();
    // The result is null without a site or when the site opened no layer. It can be a layer that
    // was already open with that path. The call returns S_OK in every case.
    if (site) *layer = LayerObject(site->AddLayerFile(WString(BstrView(fileName))));
    return S_OK;
}

// Without a view, or when TrackFromPen returns false, the result is null with S_OK. Otherwise the
// tracked box comes back as a new rectangle in the map's coordinate system.
HRESULT CScriptMap::Track(int style, IDispatch** rect) {
    *rect = nullptr;
    CMapView* view = View();
    CDoubleRect box;
    if (!view || !view->TrackFromPen(style, box)) return S_OK;
    *rect = CScriptRect::FromBox(box, CScriptCoordSys::ForSystem(MapCoordSys()).Get());
    (*rect)->AddRef();
    return S_OK;
}

HRESULT CScriptMap::TrackRectangle(IDispatch** rect) {
    return Track(CMapTracker::kBandRectangle, rect);
}

HRESULT CScriptMap::TrackEllipse(IDispatch** rect) {
    return Track(CMapTracker::kBandEllipse, rect);
}

// E_FAIL only without a view; otherwise success is whatever the view's IdentifyAt reports for the
// map point. HyperlinkXY and SelectXY follow the same pattern.
HRESULT CScriptMap::IdentifyXY(double x, double y, int16_t* success) {
    *success = VARIANT_FALSE;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *success = Bool(view->IdentifyAt(x, y));
    return S_OK;
}

HRESULT CScriptMap::HyperlinkXY(double x, double y, int16_t* success) {
    *success = VARIANT_FALSE;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *success = Bool(view->HyperlinkAt(x, y));
    return S_OK;
}

HRESULT CScriptMap::Refresh(int16_t full) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // A full refresh is left to the view's PostRefresh. Otherwise the window is invalidated with
    // its background erased.
    if (full)
        view->PostRefresh();
    else
        InvalidateRect(view->GetSafeHwnd(), nullptr, true);
    return S_OK;
}

HRESULT CScriptMap::SelectXY(double x, double y, int16_t* success) {
    *success = VARIANT_FALSE;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *success = Bool(view->SelectAtMapPoint(x, y));
    return S_OK;
}

// The checks run in this order. A non-layer object gives E_NOINTERFACE. A layer that is closed,
// not a shape layer or not in the list gives E_INVALIDARG. A missing view gives E_FAIL. A layer
// not open for edit gives S_OK with false. Bookmark 0 clears the selection and reports true.
HRESULT CScriptMap::Select(IDispatch* layer, int32_t bookmark, int16_t* success) {
    *success = VARIANT_FALSE;
    ComPtr<CScriptLayer> object = CScriptLayer::From(layer);
    if (!object) return E_NOINTERFACE;
    CLayer* target = object->GetLayer();
    CLayerList* list = Layers();
    // A layer that has left the map (or closed) cannot take a selection.
    if (!target || target->GetKind() != LayerKind::Shape || !list || list->IndexOf(target) < 0)
        return E_INVALIDARG;
    auto* shape = static_cast<CShapeLayer*>(target);
    CMapView* view = View();
    if (!view) return E_FAIL;
    if (!shape->IsOpenForEdit()) return S_OK;
    // Computed before the bookmark 0 branch, which does not use it.
    const int record = IndexFromRecordNumber(bookmark);
    if (bookmark == 0) {
        // A null layer with record -1 clears the selection; this is reported as success.
        view->SelectFeature(nullptr, -1, true);
        *success = VARIANT_TRUE;
        return S_OK;
    }
    // A deleted record (its shape null) is no feature to select.
    if (bookmark < 0 || record >= ShpGetRecordCount(shape->GetHandle()) ||
        shape->IsNullFeature(bookmark))
        return S_OK;
    view->SelectFeature(shape, record, true);
    *success = VARIANT_TRUE;
    return S_OK;
}

// Needs both a site and a document, otherwise E_FAIL.
HRESULT CScriptMap::Clear() {
    IScriptMapSite* site = Site();
    CMapDoc* doc = Document();
    if (!site || !doc) return E_FAIL;
    // A new map without asking to save the old one.
    doc->SetModifiedFlag(false);
    // An empty path opens a new map. Whether the site opened one is not checked, so the call
    // returns S_OK either way.
    site->OpenDocument(WString());
    return S_OK;
}

HRESULT CScriptMap::Open(BSTR fileName, int16_t* success) {
    *success = VARIANT_FALSE;
    IScriptMapSite* site = Site();
    if (!site) return E_FAIL;
    *success = Bool(site->OpenDocument(WString(BstrView(fileName))));
    return S_OK;
}

HRESULT CScriptMap::Save(BSTR fileName, int16_t* success) {
    *success = VARIANT_FALSE;
    CMapDoc* doc = Document();
    if (!doc) return E_FAIL;
    // An empty name falls back to the document's own path. A document without a path then gives
    // S_OK with false and writes nothing.
    WString path(BstrView(fileName));
    if (path.empty()) path = doc->GetPathName();
    if (path.empty()) return S_OK;
    // On a failed write the path and modified flag stay as they were; they change only after
    // WriteMapFile succeeds.
    if (!doc->WriteMapFile(path)) return S_OK;
    // Not added to the recent files; the saved map is no longer modified.
    doc->SetPathName(path);
    doc->SetModifiedFlag(false);
    *success = VARIANT_TRUE;
    return S_OK;
}
