// Controls: the controls of one form page, by name or 1-based position.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CForm;
class CFormPageDef;

class CScriptControls : public CScriptObject<CScriptControls> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new collection (count 0).
    static CScriptControls* Create(CForm* form, CFormPageDef* page);
    void Detach() {
        m_form = nullptr;
        m_page = nullptr;
    }

    // IControls
    HRESULT get__NewEnum(IUnknown** out);
    HRESULT get_Count(int32_t* out);
    HRESULT Item(VARIANT index, IDispatch** out);

private:
    friend class DispatchObject<CScriptControls>;
    CScriptControls() = default;
    ~CScriptControls() override = default;

    CForm* m_form = nullptr;
    CFormPageDef* m_page = nullptr;
};
