/*
 * Exposes one form page definition to scripts through IPage, with page events. It pairs the
 * definition's name, index and caption with the live page window while the form's sheet is shown.
 * Create builds the page's Controls collection once, and Detach passes the detach on to it, so
 * both stop working together. Members that touch the window go through Window(), which yields null
 * once the window is gone. They then fall back to the definition, or do nothing and return S_OK.
 */
#include "script/forms/script_page.h"

#include "script/forms/script_controls.h"
#include "script/member_ids.h"
#include "shell/forms/form_sheet.h"

const InterfaceDesc& CScriptPage::Desc() {
    using C = CScriptPage;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IPage", ScriptLibGuid(kLibIPage))
            .PropGet(u"Controls", dispid::kDefault, &C::get_Controls)
            .PropGet(u"Name", p::Name, &C::get_Name)
            .PropGet(u"Index", p::Index, &C::get_Index)
            .PropGet(u"Caption", p::Caption, &C::get_Caption)
            .PropPut(u"Caption", p::Caption, &C::put_Caption)
            .PropGet(u"hWnd", p::hWnd, &C::get_hWnd)
            .PropGet(u"Parent", p::Parent, &C::get_Parent)
            .PropGet(u"IsActive", p::IsActive, &C::get_IsActive, {}, VT_BOOL)
            .Method(u"Activate", m::Activate, &C::Activate)
            .Method(u"Validate", m::Validate, &C::Validate, {}, VT_BOOL)
            .Build();
    return d;
}

const CoclassDesc& CScriptPage::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibPage), u"Page", &Desc(),
                               ScriptEventInterface(kLibIPageEvents)};
    return c;
}

CScriptPage* CScriptPage::Create(CForm* form, CFormPageDef* page) {
    auto* o = new CScriptPage;
    o->m_form = form;
    o->m_page = page;
    o->m_controls = ComPtr<CScriptControls>(CScriptControls::Create(form, page));
    return o;
}

// Returns empty for a null argument or an object that refuses IPage's iid. Otherwise the interface
// it answers is taken as a CScriptPage.
ComPtr<CScriptPage> CScriptPage::From(IDispatch* object) {
    ComPtr<IDispatch> d;
    if (!object || FAILED(object->QueryInterface(Desc().iid, d.ReceiveVoid())) || !d) return {};
    return ComPtr<CScriptPage>(static_cast<CScriptPage*>(d.Get()));
}

CScriptPage::~CScriptPage() = default;

// m_form and m_page are cleared together, so later members test only m_page before they use
// m_form.
void CScriptPage::Detach() {
    if (m_controls) m_controls->Detach();
    m_form = nullptr;
    m_page = nullptr;
}

HWND CScriptPage::Window() const {
    // IsWindow drops a handle whose window has been destroyed but is still stored in the
    // definition.
    HWND h = m_page ? m_page->m_hwnd : nullptr;
    return h && IsWindow(h) ? h : nullptr;
}

HRESULT CScriptPage::get_Controls(IDispatch** out) {
    *out = nullptr;
    if (!m_page) return E_FAIL;
    *out = m_controls.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptPage::get_Name(BSTR* out) {
    *out = nullptr;
    if (!m_page) return E_FAIL;
    *out = SysAllocString(WStringView(m_page->m_name));
    return S_OK;
}

HRESULT CScriptPage::get_Index(int32_t* out) {
    *out = 0;
    if (!m_page) return E_FAIL;
    *out = m_page->m_index + 1;
    return S_OK;
}

HRESULT CScriptPage::get_Caption(BSTR* out) {
    *out = nullptr;
    if (!m_page) return E_FAIL;
    // Starts from the definition's caption and replaces it with the sheet's tab title only when
    // the shown sheet owns this page window.
    WString caption = m_page->m_caption;
    if (HWND h = Window())
        if (CFormPropertySheet* sheet = m_form->GetSheet())
            if (CFormPage* page = sheet->FindPageWindow(h)) sheet->GetPageTitle(page, caption);
    *out = SysAllocString(WStringView(caption));
    return S_OK;
}

HRESULT CScriptPage::put_Caption(BSTR value) {
    if (!m_page) return E_FAIL;
    // Stored in the definition first, so the new caption outlives the current showing, unlike
    // Form.Caption; the tab is retitled only while shown.
    m_page->m_caption = BstrView(value);
    if (HWND h = Window())
        if (CFormPropertySheet* sheet = m_form->GetSheet())
            if (CFormPage* page = sheet->FindPageWindow(h))
                sheet->SetPageTitle(page, m_page->m_caption.c_str());
    return S_OK;
}

HRESULT CScriptPage::get_hWnd(int32_t* out) {
    *out = 0;
    if (!m_page) return E_FAIL;
    *out = static_cast<int32_t>(HandleToToken(Window()));
    return S_OK;
}

HRESULT CScriptPage::get_Parent(IDispatch** out) {
    *out = nullptr;
    // Checks m_form rather than m_page; both are cleared together by Detach.
    if (!m_form) return E_FAIL;
    *out = m_form->GetScriptObject();
    return S_OK;
}

HRESULT CScriptPage::get_IsActive(int16_t* out) {
    *out = VARIANT_FALSE;
    if (!m_page) return E_FAIL;
    HWND h = Window();
    CFormPropertySheet* sheet = m_form->GetSheet();
    win::PropertyPage* active = h && sheet ? sheet->GetActivePage() : nullptr;
    *out = active && active->GetSafeHwnd() == h ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptPage::Activate() {
    if (!m_page) return E_FAIL;
    HWND h = Window();
    CFormPropertySheet* sheet = m_form->GetSheet();
    if (!h || !sheet) return S_OK;
    // The sheet selects by position, so the page object is turned into its index first; an unshown
    // page is a no-op returning S_OK.
    if (CFormPage* page = sheet->FindPageWindow(h)) sheet->SetActivePage(sheet->GetPageIndex(page));
    return S_OK;
}

HRESULT CScriptPage::Validate(int16_t* ok) {
    *ok = VARIANT_FALSE;
    if (!m_page) return E_FAIL;
    // The page saves and checks its controls' values.
    if (HWND h = Window())
        *ok = SendMessage(h, WM_FORMPAGE_EXCHANGE, 1, 0) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
