// The seam between the application's scripting and the script objects it
// registers but does not make itself: the map's, the receiver's and the data
// objects.
#pragma once

#include "platform/com/com.h"

class CGps;

// What the map and data script objects give the application's scripting.
// CAppScripting installs the map's own (MapScriptObjects) unless a set was
// installed before it; without one the Map, Navigation and GPS items are
// not registered and the objects they stand for answer E_FAIL.
class IAppDataObjects {
public:
    virtual ~IAppDataObjects() = default;
    // The Map object, made at the first registration; one reference for the
    // caller, null when there is none.
    virtual IDispatch* CreateMapObject() { return nullptr; }
    // The Map object's Navigation object; one reference for the caller.
    virtual IDispatch* GetNavigationObject(IDispatch* map) {
        (void)map;
        return nullptr;
    }
    // A new GPS object over the receiver (null: none); one reference for
    // the caller.
    virtual IDispatch* GetGpsObject(CGps* gps) {
        (void)gps;
        return nullptr;
    }
    // The receiver is going: the object lets go of it.
    virtual void DetachGpsObject(IDispatch* object) { (void)object; }
    // A data object by its CreateAppObject name ("recordset", ...) with one
    // reference, S_OK; S_FALSE when the name is not one of them.
    virtual HRESULT CreateDataObject(WStringView name, IDispatch* map, IDispatch** out) {
        (void)name;
        (void)map;
        *out = nullptr;
        return S_FALSE;
    }
};
