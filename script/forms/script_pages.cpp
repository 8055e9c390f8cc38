/*
 * Serves a form's pages to scripts through IPages, with enumeration, Count and a default Item
 * member. It reads the page count and page definitions from the CForm at each call. Item uses
 * FindFormItem, matching each definition's m_name, to turn a name or position into a zero-based
 * page number, then asks the form for that page's script object. Once Detach clears m_form, every
 * member returns E_FAIL.
 */
#include "script/forms/script_pages.h"

#include "platform/com/objects.h"
#include "script/forms/form_lookup.h"
#include "script/member_ids.h"
#include "shell/forms/forms.h"

const InterfaceDesc& CScriptPages::Desc() {
    using C = CScriptPages;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IPages", ScriptLibGuid(kLibIPages))
            .PropGet(u"_NewEnum", dispid::kNewEnum, &C::get__NewEnum)
            .PropGet(u"Count", dispid::prop::Count, &C::get_Count)
            .Method(u"Item", dispid::kDefault, &C::Item, {Param(u"Index")})
            .Build();
    return d;
}

const CoclassDesc& CScriptPages::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibPages), u"Pages", &Desc(), nullptr};
    return c;
}

CScriptPages* CScriptPages::Create(CForm* form) {
    auto* o = new CScriptPages;
    o->m_form = form;
    return o;
}

HRESULT CScriptPages::get__NewEnum(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_form) return E_FAIL;
    *out = NewCollectionEnumerator(this);
    return S_OK;
}

HRESULT CScriptPages::get_Count(int32_t* out) {
    *out = 0;
    if (!m_form) return E_FAIL;
    *out = m_form->GetPageCount();
    return S_OK;
}

HRESULT CScriptPages::Item(VARIANT index, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_form) return E_FAIL;
    int at = -1;
    const HRESULT hr = FindFormItem(
        index, m_form->GetPageCount(),
        [&](int i) { return WStringView(m_form->GetPage(i)->m_name); }, &at);
    if (FAILED(hr)) return hr;
    // A slot still at -1 after a successful lookup leaves out null with S_OK, which reaches the
    // script as Nothing.
    if (at >= 0) *out = m_form->GetScriptPage(at);
    return S_OK;
}
