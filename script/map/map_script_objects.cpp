/*
 * Supplies scripting with its map-side objects through one function-local static CMapScriptObjects
 * returned by MapScriptObjects(). Each creator or getter hands back an object with one reference
 * added for the caller. The Navigation and GPS getters return null when given null or an object of
 * the wrong type.
 */
#include "script/map/map_script_objects.h"

#include "map/layers/map_doc.h"
#include "script/data/script_data_objects.h"
#include "script/map/script_gps.h"
#include "script/map/script_map.h"
#include "script/map/script_map_site.h"
#include "script/map/script_navigation.h"

namespace {

class CMapScriptObjects : public IAppDataObjects {
public:
    IDispatch* CreateMapObject() override {
        CScriptMap* map = CScriptMap::Create();
        map->AddRef();
        return map;
    }
    IDispatch* GetNavigationObject(IDispatch* map) override {
        ComPtr<IDispatch> typed;
        // The map's own interface IID must be answered before the static_cast below is allowed;
        // any other IDispatch yields null.
        if (!map || FAILED(map->QueryInterface(CScriptMap::Desc().iid, typed.ReceiveVoid())))
            return nullptr;
        IDispatch* navigation = static_cast<CScriptMap*>(typed.Get())->Navigation();
        if (navigation) navigation->AddRef();
        return navigation;
    }
    IDispatch* GetGpsObject(CGps* gps) override {
        if (!gps) return nullptr;
        CScriptGPS* object = CScriptGPS::Create(gps);
        object->AddRef();
        return object;
    }
    void DetachGpsObject(IDispatch* object) override {
        ComPtr<IDispatch> typed;
        if (object &&
            SUCCEEDED(object->QueryInterface(CScriptGPS::Desc().iid, typed.ReceiveVoid())))
            static_cast<CScriptGPS*>(typed.Get())->Detach();
    }
    // The map argument is ignored: the coordinate system comes from the site's open document, and
    // is null without a site or document.
    HRESULT CreateDataObject(WStringView name, IDispatch* map, IDispatch** out) override {
        (void)map;
        IScriptMapSite* site = GetScriptMapSite();
        CMapDoc* doc = site ? site->Document() : nullptr;
        return CreateDataScriptObject(name, doc ? doc->GetMapCoordSys() : nullptr, out);
    }
};

}  // namespace

IAppDataObjects& MapScriptObjects() {
    static CMapScriptObjects objects;
    return objects;
}
