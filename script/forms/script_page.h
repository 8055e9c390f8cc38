// Page: the script face of one page definition of a form, with its events
// and its Controls collection. Kept by the definition as a Form is, and
// detached the same way when the definition goes.
#pragma once

#include "platform/com/com.h"
#include "platform/win/window.h"
#include "script/script_object.h"

class CForm;
class CFormPageDef;
class CScriptControls;

class CScriptPage : public CScriptConnectable<CScriptPage> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new object over the page with its Controls collection (count 0).
    static CScriptPage* Create(CForm* form, CFormPageDef* page);
    static ComPtr<CScriptPage> From(IDispatch* object);
    void Detach();

    // IPage
    HRESULT get_Controls(IDispatch** out);
    HRESULT get_Name(BSTR* out);
    HRESULT get_Index(int32_t* out);
    HRESULT get_Caption(BSTR* out);
    HRESULT put_Caption(BSTR value);
    HRESULT get_hWnd(int32_t* out);
    HRESULT get_Parent(IDispatch** out);
    HRESULT get_IsActive(int16_t* out);
    HRESULT Activate();
    HRESULT Validate(int16_t* ok);

private:
    friend class DispatchObject<CScriptPage>;
    CScriptPage() = default;
    ~CScriptPage() override;
    // The page's window while it is alive, else null.
    HWND Window() const;

    CForm* m_form = nullptr;
    CFormPageDef* m_page = nullptr;
    ComPtr<CScriptControls> m_controls;
};
