/*
 * Implements the script Navigation object over the view's Go To destination. Getters read
 * view->GetDestination() afresh on each call. Setters work through the view's Go To target or
 * SetGoToDestination and then invalidate the view so the destination redraws. Range alone lives in
 * the preferences and needs no view. Every view-bound member zeroes its output and returns E_FAIL
 * when there is no site or view.
 */
#include "script/map/script_navigation.h"

#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "map/layers/map_doc.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "script/event_table.h"
#include "script/map/script_map_site.h"
#include "script/member_ids.h"

namespace {

CMapView* View() {
    IScriptMapSite* site = GetScriptMapSite();
    return site ? site->View() : nullptr;
}

// True only when the view has a document whose map coordinate system exists and is geographic. A
// missing document or coordinate system gives false, so x and y fall back to the planar values.
bool GeographicMap(CMapView* view) {
    CMapDoc* doc = view->GetDocument();
    CCoordSys* cs = doc ? doc->GetMapCoordSys() : nullptr;
    return cs && cs->IsGeographic();
}

// Does nothing while the view has no window handle, so setters stay harmless before the window
// exists.
void Invalidate(CMapView* view, bool erase) {
    if (view->GetSafeHwnd()) InvalidateRect(view->GetSafeHwnd(), nullptr, erase);
}

}  // namespace

const InterfaceDesc& CScriptNavigation::Desc() {
    using C = CScriptNavigation;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    // Built once on first use. Active is declared VT_BOOL both for reading and for its put
    // parameter.
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"INavigation", ScriptLibGuid(kLibINavigation))
            .PropGet(u"Distance", p::Distance, &C::get_Distance)
            .PropGet(u"Bearing", p::Bearing, &C::get_Bearing)
            .PropGet(u"Label", p::Label, &C::get_Label)
            .PropPut(u"Label", p::Label, &C::put_Label)
            .PropGet(u"Range", p::Range, &C::get_Range)
            .PropPut(u"Range", p::Range, &C::put_Range)
            .PropGet(u"x", p::x, &C::get_x)
            .PropGet(u"y", p::y, &C::get_y)
            .PropGet(u"Active", p::Active, &C::get_Active, {}, VT_BOOL)
            .PropPut(u"Active", p::Active, &C::put_Active, {Param(u"Active", VT_BOOL)})
            .Method(u"GotoXY", m::GotoXY, &C::GotoXY, {Param(u"x"), Param(u"y"), Param(u"Label")})
            .Method(u"Clear", m::Clear, &C::Clear)
            .Build();
    return d;
}

const CoclassDesc& CScriptNavigation::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibNavigation), u"Navigation", &Desc(),
                               ScriptEventInterface(kLibINavigationEvents)};
    return c;
}

CScriptNavigation* CScriptNavigation::Create() {
    return new CScriptNavigation;
}

// Distance and Bearing are read from the destination as the view last computed them; nothing is
// recalculated here.
HRESULT CScriptNavigation::get_Distance(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetDestination().distance;
    return S_OK;
}

HRESULT CScriptNavigation::get_Bearing(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetDestination().bearing;
    return S_OK;
}

HRESULT CScriptNavigation::get_Label(BSTR* out) {
    *out = nullptr;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = SysAllocString(WStringView(view->GetDestination().label));
    return S_OK;
}

HRESULT CScriptNavigation::put_Label(BSTR value) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    view->GetGoToTarget().SetLabel(WString(BstrView(value)));
    // Unlike the other setters, this one also erases the background.
    Invalidate(view, true);
    return S_OK;
}

HRESULT CScriptNavigation::get_Range(double* out) {
    *out = GetPreferences()->Data().location.dstalert;
    return S_OK;
}

HRESULT CScriptNavigation::put_Range(double value) {
    // In memory: the preferences file takes it when it is next written.
    GetPreferences()->Data().location.dstalert = value;
    return S_OK;
}

HRESULT CScriptNavigation::get_x(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    const GoToDestination& d = view->GetDestination();
    *out = GeographicMap(view) ? d.longitude : d.x;
    return S_OK;
}

HRESULT CScriptNavigation::get_y(double* out) {
    *out = 0;
    CMapView* view = View();
    if (!view) return E_FAIL;
    const GoToDestination& d = view->GetDestination();
    *out = GeographicMap(view) ? d.latitude : d.y;
    return S_OK;
}

HRESULT CScriptNavigation::get_Active(int16_t* out) {
    *out = VARIANT_FALSE;
    CMapView* view = View();
    if (!view) return E_FAIL;
    *out = view->GetDestination().set ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptNavigation::put_Active(int16_t value) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // Any nonzero value counts as true, not only VARIANT_TRUE.
    view->GetGoToTarget().SetActive(value != 0);
    Invalidate(view, false);
    return S_OK;
}

HRESULT CScriptNavigation::GotoXY(double x, double y, BSTR label) {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // The script's label as given, an empty one included.
    const WString text(BstrView(label));
    // The label goes by pointer to the view together with the given x and y. The coordinates are
    // not checked for finiteness here.
    view->SetGoToDestination(x, y, &text);
    Invalidate(view, false);
    return S_OK;
}

HRESULT CScriptNavigation::Clear() {
    CMapView* view = View();
    if (!view) return E_FAIL;
    // The target is cleared through ClearKeepingPosition, and the view is redrawn without erasing.
    view->GetGoToTarget().ClearKeepingPosition();
    Invalidate(view, false);
    return S_OK;
}
