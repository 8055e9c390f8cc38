// Navigation: the script face of the view's Go To destination (its label,
// position, distance and bearing from the last GPS position, the approach
// alert's range) with its events OnGoto and OnInRange, which the view
// raises. The Map object makes it and keeps it; it works on the view of the
// open map and holds nothing of its own.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CScriptNavigation : public CScriptConnectable<CScriptNavigation> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new object (count 0).
    static CScriptNavigation* Create();

    // INavigation
    HRESULT get_Distance(double* out);
    HRESULT get_Bearing(double* out);
    HRESULT get_Label(BSTR* out);
    HRESULT put_Label(BSTR value);
    HRESULT get_Range(double* out);
    HRESULT put_Range(double value);
    HRESULT get_x(double* out);
    HRESULT get_y(double* out);
    HRESULT get_Active(int16_t* out);
    HRESULT put_Active(int16_t value);
    HRESULT GotoXY(double x, double y, BSTR label);
    HRESULT Clear();

private:
    friend class DispatchObject<CScriptNavigation>;
    CScriptNavigation() = default;
    ~CScriptNavigation() override = default;
};
