// Map: the script face of the open map, its view and its layers, with the
// events the view raises on it (OnSelectionChanged, OnAfterDraw and the
// feature events). There is one for the run; it owns its Navigation object
// and hands out the Layers collection, made on first request. It keeps no
// state of the map: every member asks the program (IScriptMapSite) for the
// current document and view, so it survives File New and Open.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CScriptLayers;
class CScriptNavigation;

class CScriptMap : public CScriptConnectable<CScriptMap> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new object with its Navigation object (count 0).
    static CScriptMap* Create();
    // Not counted.
    CScriptNavigation* Navigation() const { return m_navigation.Get(); }

    // What put FixedZoom stores for a value.
    static double FixedZoomSetting(double value);

    // IMap
    HRESULT get_Layers(IDispatch** out);
    HRESULT get_Extent(IDispatch** out);
    HRESULT put_Extent(IDispatch* rect);
    HRESULT get_hWnd(int32_t* out);
    HRESULT get_CoordinateSystem(IDispatch** out);
    HRESULT get_PointerX(double* out);
    HRESULT get_PointerY(double* out);
    HRESULT get_PointerDisplayX(int32_t* out);
    HRESULT get_PointerDisplayY(int32_t* out);
    HRESULT get_EditLayer(int32_t shapeType, IDispatch** out);
    HRESULT get_SelectionLayer(IDispatch** out);
    HRESULT get_SelectionBookmark(int32_t* out);
    HRESULT get_Scale(double* out);
    HRESULT put_Scale(double value);
    HRESULT get_FixedZoom(double* out);
    HRESULT put_FixedZoom(double value);
    HRESULT get_Navigation(IDispatch** out);
    HRESULT CenterAt(IDispatch* point);
    HRESULT CenterAtXY(double x, double y);
    HRESULT AddFeature(IDispatch* shape, int16_t showForm, int16_t* success);
    HRESULT AddFeatureXY(double x, double y, int16_t showForm, int16_t* success);
    HRESULT AddLayerFromFile(BSTR fileName, IDispatch** layer);
    HRESULT TrackRectangle(IDispatch** rect);
    HRESULT TrackEllipse(IDispatch** rect);
    HRESULT IdentifyXY(double x, double y, int16_t* success);
    HRESULT HyperlinkXY(double x, double y, int16_t* success);
    HRESULT Refresh(int16_t full);
    HRESULT SelectXY(double x, double y, int16_t* success);
    HRESULT Select(IDispatch* layer, int32_t bookmark, int16_t* success);
    HRESULT Clear();
    HRESULT Open(BSTR fileName, int16_t* success);
    HRESULT Save(BSTR fileName, int16_t* success);

private:
    friend class DispatchObject<CScriptMap>;
    CScriptMap();
    ~CScriptMap() override;
    HRESULT Track(int style, IDispatch** rect);
    // A point appended to the point edit layer: true once the record was
    // written, also when the user then cancelled its form.
    bool AddPoint(double x, double y, double z, double m, bool showForm);

    ComPtr<CScriptLayers> m_layers;
    ComPtr<CScriptNavigation> m_navigation;
};
