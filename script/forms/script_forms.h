// Forms: the forms of a layer file, an applet or the configuration, by name
// or 1-based position. The collection reads its CForms at each call; once
// the forms are deleted the object lets go and its members fail.
#pragma once

#include "platform/com/com.h"
#include "script/script_object.h"

class CForms;

class CScriptForms : public CScriptObject<CScriptForms> {
public:
    static const InterfaceDesc& Desc();
    static const CoclassDesc& Class();

    // A new collection (count 0).
    static CScriptForms* Create(CForms* forms);
    void Detach() { m_forms = nullptr; }

    // IForms
    HRESULT get__NewEnum(IUnknown** out);
    HRESULT get_Count(int32_t* out);
    HRESULT Item(VARIANT index, IDispatch** out);

private:
    friend class DispatchObject<CScriptForms>;
    CScriptForms() = default;
    ~CScriptForms() override = default;

    CForms* m_forms = nullptr;
};
