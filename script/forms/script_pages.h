// Pages: the pages of one form, by name or 1-based position.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CForm;

class CScriptPages : public CScriptObject<CScriptPages> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new collection (count 0).
    static CScriptPages* Create(CForm* form);
    void Detach() { m_form = nullptr; }

    // IPages
    HRESULT get__NewEnum(IUnknown** out);
    HRESULT get_Count(int32_t* out);
    HRESULT Item(VARIANT index, IDispatch** out);

private:
    friend class DispatchObject<CScriptPages>;
    CScriptPages() = default;
    ~CScriptPages() override = default;

    CForm* m_form = nullptr;
};
