// GPS: the script face of the receiver. It reads the receiver's state and
// position record in place, the view's quality circle and auto-pan margin,
// and opens and closes the receiver through the view's GPS command. The
// receiver fires its events on it (CGps::SetScriptObject). The application's
// scripting makes it once and detaches it before the receiver goes; a
// detached object answers E_FAIL.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CGps;

class CScriptGPS : public CScriptConnectable<CScriptGPS> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new object over the receiver (count 0).
    static CScriptGPS* Create(CGps* gps);
    void Detach() { m_gps = nullptr; }

    // IGPS
    HRESULT get_Properties(BSTR property, VARIANT* out);
    HRESULT get_IsOpen(int16_t* out);
    HRESULT get_Longitude(double* out);
    HRESULT get_Latitude(double* out);
    HRESULT get_Altitude(double* out);
    HRESULT get_x(double* out);
    HRESULT get_y(double* out);
    HRESULT get_Z(double* out);
    HRESULT get_QualityRadius(double* out);
    HRESULT put_QualityRadius(double value);
    HRESULT get_AutoPanMargin(double* out);
    HRESULT put_AutoPanMargin(double value);
    HRESULT get_IsValidFix(int16_t* out);
    HRESULT get_Protocol(BSTR* out);
    HRESULT get_Sentence(BSTR* out);
    HRESULT Open(int16_t* success);
    HRESULT Close();
    HRESULT Escape(VARIANT* p1, VARIANT* p2, VARIANT* p3, VARIANT* result);

    // What put QualityRadius stores for a value, and put AutoPanMargin.
    static double QualityRadiusSetting(double value);
    static double AutoPanMarginSetting(double value);

private:
    friend class DispatchObject<CScriptGPS>;
    CScriptGPS() = default;
    ~CScriptGPS() override = default;

    CGps* m_gps = nullptr;
};
