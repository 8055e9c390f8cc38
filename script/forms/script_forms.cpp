/*
 * Serves a CForms list to scripts through IForms, with enumeration, Count and a default Item
 * member. Each call reads the list anew through m_forms, so forms that are added or removed show
 * at once. Item uses FindFormItem, matching each form's Name(), to turn a name or position into a
 * zero-based slot, and hands out that form's own script object. After Detach clears m_forms, every
 * member returns E_FAIL.
 */
#include "script/forms/script_forms.h"

#include "platform/com/objects.h"
#include "script/forms/form_lookup.h"
#include "script/member_ids.h"
#include "shell/forms/forms.h"

const InterfaceDesc& CScriptForms::Desc() {
    using C = CScriptForms;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IForms", ScriptLibGuid(kLibIForms))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", dispid::prop::Count, &C::get_Count)
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Build();
    return d;
}

const CoclassDesc& CScriptForms::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibForms), u"Forms", &Desc(), nullptr};
    return c;
}

CScriptForms* CScriptForms::Create(CForms* forms) {
    auto* o = new CScriptForms;
    o->m_forms = forms;
    return o;
}

HRESULT CScriptForms::get__NewEnum(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_forms) return E_FAIL;
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptForms::get_Count(int32_t* out) {
    *out = 0;
    if (!m_forms) return E_FAIL;
    *out = m_forms->Count();
    return S_OK;
}

HRESULT CScriptForms::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_forms) return E_FAIL;
    int at = -1;
    const HRESULT hr = FindFormItem(
        index, m_forms->Count(), [&](int i) { return WStringView(m_forms->GetAt(i)->Name()); },
        &at);
    // A failed lookup's HRESULT goes back to the script unchanged, with out still null.
    if (FAILED(hr)) return hr;
    // A name or position that matches no form answers Nothing.
    if (CForm* form = m_forms->GetAt(at)) *out = form->GetScriptObject();
    return S_OK;
}
