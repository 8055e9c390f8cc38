/*
 * Exposes the site's current layer list to scripts as the ILayers collection. The object keeps no
 * list of its own: each call fetches the list through the script map site, so it follows the open
 * map. With no list it acts as an empty collection. Item hands out each layer's own script object,
 * while Remove and Clear change the list and redraw the view.
 */
#include "script/map/script_layers.h"

#include "map/layers/layer_list.h"
#include "map/layers/map_doc.h"
#include "platform/com/objects.h"
#include "script/data/script_points.h"
#include "script/data/script_rect.h"
#include "script/map/script_layer.h"
#include "script/map/script_map_site.h"
#include "script/member_ids.h"

namespace {

CLayerList* CurrentLayers() {
    IScriptMapSite* site = GetScriptMapSite();
    return site ? site->Layers() : nullptr;
}

}  // namespace

const InterfaceDesc& CScriptLayers::Desc() {
    using C = CScriptLayers;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"ILayers", ScriptLibGuid(kLibILayers))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", p::Count, &C::get_Count)
            .PropGet(u"Extent", p::Extent, &C::get_Extent)
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Method(u"Clear", m::Clear, &C::Clear)
            .Method(u"Remove", m::Remove, &C::Remove, {Param(u"Index")})
            .Build();
    return d;
}

const CoclassDesc& CScriptLayers::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibLayers), u"Layers", &Desc(), nullptr};
    return c;
}

CScriptLayers* CScriptLayers::Create() {
    return new CScriptLayers;
}

// A string is tried as a layer name, then as a file path. Anything else goes through
// ScriptCollectionIndex as a 1-based position, so 1 is the first layer. In a list of 3, Item(0) or
// Item(99) leaves out null and still returns S_OK; only an unusable index type fails.
HRESULT CScriptLayers::Find(CLayerList& list, const VARIANT& index, CLayer** out) {
    *out = nullptr;
    const VARIANT* v = VariantDeref(&index);
    int at;
    if (v->vt == VT_BSTR) {
        at = list.FindByName(BstrView(v->bstrVal));
        if (at < 0) at = list.FindByPath(BstrView(v->bstrVal));
    } else {
        int32_t position;
        if (FAILED(ScriptCollectionIndex(*v, &position))) return E_FAIL;
        at = position - 1;
    }
    if (at >= 0 && at < list.GetCount()) *out = list.GetAt(at);
    return S_OK;
}

HRESULT CScriptLayers::get__NewEnum(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptLayers::get_Count(int32_t* out) {
    CLayerList* list = CurrentLayers();
    *out = list ? list->GetCount() : 0;
    return S_OK;
}

// With no list or no layers, the rectangle is the default box with no coordinate system; otherwise
// the first layer's map coordinate system is used.
HRESULT CScriptLayers::get_Extent(IDispatch** out) {
    *out = nullptr;
    CLayerList* list = CurrentLayers();
    CDoubleRect box;
    CCoordSys* cs = nullptr;
    if (list) {
        list->GetFullExtent(box, false);
        if (list->GetCount() > 0) cs = list->GetAt(0)->GetMapCoordSys();
    }
    *out = CScriptRect::FromBox(box, CScriptCoordSys::ForSystem(cs).Get());
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptLayers::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CLayerList* list = CurrentLayers();
    // No list answers null with S_OK.
    if (!list) return S_OK;
    CLayer* layer = nullptr;
    if (FAILED(Find(*list, index, &layer))) return E_FAIL;
    if (layer) *out = layer->GetScriptObject(true);
    return S_OK;
}

HRESULT CScriptLayers::Clear() {
    CLayerList* list = CurrentLayers();
    if (!list) return S_OK;
    // Layers leave the list at once; they close once no script runs.
    list->RemoveAll();
    // The site is known to exist here because the list came from it.
    GetScriptMapSite()->RefreshView();
    return S_OK;
}

// Accepts a layer object as well as a name, path or 1-based position. Every way of failing to name
// a layer in the list, including having no list, returns E_INVALIDARG.
HRESULT CScriptLayers::Remove(VARIANT index) {
    CLayerList* list = CurrentLayers();
    const VARIANT* v = VariantDeref(&index);
    CLayer* layer = nullptr;
    if (v->vt == VT_DISPATCH) {
        ComPtr<CScriptLayer> object = CScriptLayer::From(v->pdispVal);
        // A layer object whose layer is gone names nothing to remove.
        if (!object || !object->GetLayer()) return E_INVALIDARG;
        layer = object->GetLayer();
    } else if (list && FAILED(Find(*list, index, &layer))) {
        return E_INVALIDARG;
    }
    // RemoveLayer refusing the layer also ends as E_INVALIDARG.
    if (!list || !layer || !list->RemoveLayer(layer)) return E_INVALIDARG;
    // The map document lists its layers: the map changed.
    if (CMapDoc* doc = GetScriptMapSite()->Document()) doc->SetModifiedFlag(true);
    GetScriptMapSite()->RefreshView();
    return S_OK;
}
