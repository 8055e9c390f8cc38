/*
 * Serves a form page's controls to scripts through IControls, with enumeration, Count and a
 * default Item member. Every member reads the page definition's m_controls at the time of the
 * call, so Count and Item follow the live list. Item uses FindFormItem, matching each control's
 * Name(), to turn a name or position into a zero-based slot, then asks the form for that control's
 * script object. Once Detach clears m_page, every member returns E_FAIL.
 */
#include "script/forms/script_controls.h"

#include "platform/com/objects.h"
#include "script/forms/form_lookup.h"
#include "script/member_ids.h"
#include "shell/forms/forms.h"

const InterfaceDesc& CScriptControls::Desc() {
    using C = CScriptControls;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IControls", ScriptLibGuid(kLibIControls))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", dispid::prop::Count, &C::get_Count)
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Build();
    return d;
}

const CoclassDesc& CScriptControls::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibControls), u"Controls", &Desc(), nullptr};
    return c;
}

CScriptControls* CScriptControls::Create(CForm* form, CFormPageDef* page) {
    auto* o = new CScriptControls;
    o->m_form = form;
    o->m_page = page;
    return o;
}

HRESULT CScriptControls::get__NewEnum(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_page) return E_FAIL;
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptControls::get_Count(int32_t* out) {
    *out = 0;
    if (!m_page) return E_FAIL;
    *out = static_cast<int32_t>(m_page->m_controls.size());
    return S_OK;
}

HRESULT CScriptControls::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_page) return E_FAIL;
    const auto& controls = m_page->m_controls;
    // The slot starts at -1, so if the lookup succeeds without setting it, out stays null and Item
    // returns S_OK, which a script sees as Nothing.
    int at = -1;
    const HRESULT hr = FindFormItem(
        index, static_cast<int>(controls.size()),
        [&](int i) { return WStringView(controls[static_cast<size_t>(i)]->Name()); }, &at);
    if (FAILED(hr)) return hr;
    // The form supplies the Control object, keyed by the page's zero-based m_index and the slot
    // within m_controls.
    if (at >= 0) *out = m_form->GetScriptControl(m_page->m_index, at);
    return S_OK;
}
