#include "script/forms/script_form.h"

#include "map/layers/layer.h"
#include "map/services/main_window.h"
#include "map/services/script_events.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/propsheet.h"
#include "script/data/script_fields.h"
#include "script/forms/script_pages.h"
#include "script/member_ids.h"
#include "shell/forms/feature_sheet.h"
#include "shell/forms/form_sheet.h"

namespace {

int32_t Token(HWND h) {
    return static_cast<int32_t>(HandleToToken(h));
}

}  // namespace

const InterfaceDesc& CScriptForm::Desc() {
    using C = CScriptForm;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IForm", ScriptLibGuid(kLibIForm))
            .PropGet(u"Pages", dispid::kDefault, &C::get_Pages)
            .PropGet(u"Name", p::Name, &C::get_Name)
            .PropGet(u"Caption", p::Caption, &C::get_Caption)
            .PropPut(u"Caption", p::Caption, &C::put_Caption)
            .PropGet(u"hWnd", p::hWnd, &C::get_hWnd)
            .PropGet(u"Fields", p::Fields, &C::get_Fields)
            .PropGet(u"Mode", p::Mode, &C::get_Mode)
            .PropGet(u"ActivePage", p::ActivePage, &C::get_ActivePage)
            .Method(u"Show", m::Show, &C::Show, {}, VT_BOOL)
            .Method(u"Close", m::Close, &C::Close, {Param(u"OK", VT_BOOL).Optional(false)})
            .Build();
    return d;
}

const CoclassDesc& CScriptForm::Class() {
    static const CoclassDesc c{ScriptLibGuid(kLibForm), u"Form", &Desc(),
                               ScriptEventInterface(kLibIFormEvents)};
    return c;
}

CScriptForm* CScriptForm::Create(CForm* form) {
    auto* o = new CScriptForm;
    o->m_form = form;
    o->m_pages = ComPtr<CScriptPages>(CScriptPages::Create(form));
    return o;
}

ComPtr<CScriptForm> CScriptForm::From(IDispatch* object) {
    ComPtr<IDispatch> d;
    if (!object || FAILED(object->QueryInterface(Desc().iid, d.ReceiveVoid())) || !d) return {};
    return ComPtr<CScriptForm>(static_cast<CScriptForm*>(d.Get()));
}

CScriptForm::~CScriptForm() {
    DropRecordFiles();
}

void CScriptForm::Detach() {
    DropRecordFiles();
    if (m_pages) m_pages->Detach();
    m_form = nullptr;
}

void CScriptForm::DropRecordFiles() {
    // Fields and Field objects a script still holds then fail.
    if (m_files) m_files->Drop();
    m_files.reset();
}

RecordsetFilesPtr CScriptForm::RecordFiles() {
    const FormRecordSource* source = m_form ? m_form->GetRecordSource() : nullptr;
    if (!source || !source->table || !source->table->Table() || !source->record) return nullptr;
    if (!m_files) {
        m_files = std::make_shared<RecordsetFiles>();
        m_files->table = source->table;
        // Scripts read and write the record the sheet edits; the sheet's
        // exchange writes its controls' fields over it when it saves.
        m_files->borrowedRecord = source->record;
        // A feature's shape likewise: the sheet writes it back on OK.
        m_files->borrowedShapes = source->shapes;
        if (source->layer)
            m_files->cs = CScriptCoordSys::ForSystem(source->layer->GetMapCoordSys());
    }
    return m_files;
}

CFormPropertySheet* CScriptForm::ShownSheet() const {
    CFormPropertySheet* sheet = m_form ? m_form->GetSheet() : nullptr;
    HWND h = sheet ? sheet->GetSafeHwnd() : nullptr;
    return h && IsWindow(h) ? sheet : nullptr;
}

HRESULT CScriptForm::get_Pages(IDispatch** out) {
    *out = nullptr;
    if (!m_form) return E_FAIL;
    *out = m_pages.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptForm::get_Name(BSTR* out) {
    *out = nullptr;
    if (!m_form) return E_FAIL;
    *out = SysAllocString(WStringView(m_form->Name()));
    return S_OK;
}

HRESULT CScriptForm::get_Caption(BSTR* out) {
    *out = nullptr;
    if (!m_form) return E_FAIL;
    if (CFormPropertySheet* sheet = ShownSheet())
        *out = SysAllocString(WStringView(GetWindowTextString(sheet->GetSafeHwnd())));
    else
        *out = SysAllocString(WStringView(m_form->Caption()));
    return S_OK;
}

HRESULT CScriptForm::put_Caption(BSTR value) {
    if (!m_form) return E_FAIL;
    // Only the sheet on the screen is retitled: the next showing takes the
    // definition's caption again.
    if (CFormPropertySheet* sheet = ShownSheet())
        SetWindowText(sheet->GetSafeHwnd(), WString(BstrView(value)).c_str());
    return S_OK;
}

HRESULT CScriptForm::get_hWnd(int32_t* out) {
    *out = 0;
    if (!m_form) return E_FAIL;
    CFormPropertySheet* sheet = ShownSheet();
    if (!sheet) return E_FAIL;
    *out = Token(sheet->GetSafeHwnd());
    return S_OK;
}

HRESULT CScriptForm::get_Fields(IDispatch** out) {
    *out = nullptr;
    if (!m_form) return E_FAIL;
    RecordsetFilesPtr files = RecordFiles();
    if (!files) return S_OK;
    // The record being edited, with its shape when it is a feature's.
    *out = CScriptFields::Create(files, false);
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptForm::get_Mode(int16_t* out) {
    *out = 0;
    if (!m_form) return E_FAIL;
    CFormPropertySheet* sheet = ShownSheet();
    if (!sheet) return E_FAIL;
    *out = static_cast<int16_t>(sheet->GetMode());
    return S_OK;
}

HRESULT CScriptForm::get_ActivePage(IDispatch** out) {
    *out = nullptr;
    if (!m_form) return E_FAIL;
    CFormPropertySheet* sheet = ShownSheet();
    if (!sheet) return E_FAIL;
    win::PropertyPage* active = sheet->GetActivePage();
    const int page = m_form->FindPageByWindow(active ? active->GetSafeHwnd() : nullptr);
    if (page < 0) return E_FAIL;
    *out = m_form->GetScriptPage(page);
    return *out ? S_OK : E_FAIL;
}

HRESULT CScriptForm::Show(int16_t* ok) {
    *ok = VARIANT_FALSE;
    if (!m_form) return E_FAIL;
    // Edit, identify and query forms are shown by the feature sheet.
    if (m_form->Kind() != kFormGeneral) return E_NOTIMPL;
    // One sheet per form: a form on the screen is not shown again.
    if (m_form->GetSheet()) return E_ACCESSDENIED;
    ComPtr<CScriptForm> keep(this);
    *ok = m_form->RunModal() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CScriptForm::Close(int16_t ok) {
    if (!m_form) return E_FAIL;
    CFormPropertySheet* sheet = ShownSheet();
    if (!sheet) return S_OK;
    if (sheet->GetMode() == kFeatureSheetIdentify && sheet == GetFeatureSheet()) {
        // The modeless feature sheet is the shell's to close, once the
        // handler that asked (perhaps on the sheet itself) has returned.
        GetScriptServices()->RunAfterScripts([] {
            if (IShellServices* shell = GetShellServices()) shell->CloseFeatureSheet();
        });
        return S_OK;
    }
    // As a tap on the button would: OK runs the form's OnOK and the pages'
    // checks, and the sheet ends only when they accept; Cancel always ends.
    HWND h = sheet->GetSafeHwnd();
    const int id = ok ? IDOK : IDCANCEL;
    SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
    if (!ok && IsWindow(h) && win::IsDialogRunning(h)) EndDialog(h, IDCANCEL);
    return S_OK;
}
