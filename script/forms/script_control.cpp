/*
 * Implements the Control script object, which wraps one control of a form definition and its
 * window. Most members first check that the definition is still attached and that its window still
 * exists; list members also require a combo box or a list box. Values are read from and written to
 * the window by messages and also stored in the definition (check state, date, value text) so the
 * form holds what the script set. A list entry maps back to the definition's value/text pairs
 * through its item data, which holds the pair's index.
 */
#include "script/forms/script_control.h"

#include <iterator>

#include "core/text_helpers.h"
#include "formats/dbf/dbf_field.h"
#include "formats/dbf/dbf_table.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"
#include "script/data/record_query.h"
#include "script/data/script_field.h"
#include "script/data/script_fields.h"
#include "script/forms/script_form.h"
#include "script/member_ids.h"
#include "shell/forms/forms.h"

namespace {

// Indexed by control type minus one, as get_Type uses it: type 1 is LABEL and type 12 is SUBTABLE.
const char16_t* const kTypeNames[] = {u"LABEL",    u"EDIT",        u"CHECKBOX", u"COMBOBOX",
                                      u"DATETIME", u"BUTTON",      u"SLIDER",   u"UPDOWN",
                                      u"LISTBOX",  u"RADIOBUTTON", u"IMAGEBOX", u"SUBTABLE"};

// Gives the automation Boolean, where true is -1 rather than 1.
int16_t Bool(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// Button types are values, not flags, so BS_TYPEMASK strips the other style bits before the exact
// comparison; only the auto three-state style counts.
bool IsThreeState(HWND h) {
    return (static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTO3STATE;
}

// Accepts anything VariantChangeType can turn into a BSTR, so 12 becomes "12"; a value with no
// text form gives E_INVALIDARG.
HRESULT ToText(const VARIANT& value, WString* out) {
    ComVariant s;
    if (FAILED(VariantChangeType(&s, &value, 0, VT_BSTR))) return E_INVALIDARG;
    *out = BstrView(s.bstrVal);
    return S_OK;
}

// Shows the wait cursor for its scope and ends it on every return path, early failures included;
// copying is deleted so the end call is made once.
struct WaitCursor {
    WaitCursor() { win::BeginWaitCursor(); }
    ~WaitCursor() { win::EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

const InterfaceDesc& CScriptControl::Desc() {
    using C = CScriptControl;
    namespace p = dispid::prop;
    namespace m = dispid::method;
    // Built once on first use; Value sits at the default member id, so it is what a script gets
    // when it uses the control without a property name.
    static const InterfaceDesc d =
        InterfaceBuilder<C>(u"IControl", ScriptLibGuid(kLibIControl))
            .PropGet(u"Value", dispid::kDefault, &C::get_Value)
            .PropPut(u"Value", dispid::kDefault, &C::put_Value)
            .PropGet(u"Visible", p::Visible, &C::get_Visible, {}, VT_BOOL)
            .PropPut(u"Visible", p::Visible, &C::put_Visible, {Param(u"Visible", VT_BOOL)})
            .PropGet(u"Enabled", p::Enabled, &C::get_Enabled, {}, VT_BOOL)
            .PropPut(u"Enabled", p::Enabled, &C::put_Enabled, {Param(u"Enabled", VT_BOOL)})
            .PropGet(u"Name", p::Name, &C::get_Name)
            .PropGet(u"Text", p::Text, &C::get_Text)
            .PropPut(u"Text", p::Text, &C::put_Text)
            .PropGet(u"Index", p::Index, &C::get_Index)
            .PropGet(u"hWnd", p::hWnd, &C::get_hWnd)
            .PropGet(u"Parent", p::Parent, &C::get_Parent)
            .PropGet(u"Type", p::Type, &C::get_Type)
            .PropGet(u"ListCount", p::ListCount, &C::get_ListCount)
            .PropGet(u"ListIndex", p::ListIndex, &C::get_ListIndex)
            .PropPut(u"ListIndex", p::ListIndex, &C::put_ListIndex)
            .PropGet(u"ListValues", p::ListValues, &C::get_ListValues, {Param(u"Index")})
            .PropPut(u"ListValues", p::ListValues, &C::put_ListValues, {Param(u"Index")})
            .PropGet(u"ListText", p::ListText, &C::get_ListText, {Param(u"Index")})
            .PropPut(u"ListText", p::ListText, &C::put_ListText, {Param(u"Index")})
            .PropGet(u"Field", p::Field, &C::get_Field)
            .PropGet(u"Properties", p::Properties, &C::get_Properties, {Param(u"Property")})
            .Method(u"AddItem", m::AddItem, &C::AddItem, {Param(u"Value"), Param(u"Text")})
            .Method(u"AddItemsFromTable", m::AddItemsFromTable, &C::AddItemsFromTable,
                    {Param(u"TableName"), Param(u"ValueField"), Param(u"TextField"),
                     Param(u"Qualifier").Optional()})
            .Method(u"SetFocus", m::SetFocus, &C::SetFocus)
            .Method(u"Clear", m::Clear, &C::Clear)
            .Method(u"RemoveItem", m::RemoveItem, &C::RemoveItem, {Param(u"Value")})
            .Build();
    return d;
}

const CoclassDesc& CScriptControl::Class() {
    // Pairs IControl with the control events interface, so handlers can be bound to a Control
    // object.
    static const CoclassDesc c{ScriptLibGuid(kLibControl), u"Control", &Desc(),
                               ScriptEventInterface(kLibIControlEvents)};
    return c;
}

CScriptControl* CScriptControl::Create(CForm* form, CFormControl* control) {
    // Keeps plain pointers to the form and the control without owning them; most members test
    // m_control for null before using it.
    auto* o = new CScriptControl;
    o->m_form = form;
    o->m_control = control;
    return o;
}

ComPtr<CScriptControl> CScriptControl::From(IDispatch* object) {
    // Casts only for an object that answers the IControl id, so another script object or a foreign
    // IDispatch gives null.
    ComPtr<IDispatch> d;
    if (!object || FAILED(object->QueryInterface(Desc().iid, d.ReceiveVoid())) || !d) return {};
    return ComPtr<CScriptControl>(static_cast<CScriptControl*>(d.Get()));
}

// Two failures are told apart: E_FAIL when there is no definition, E_ACCESSDENIED when the
// definition has no live window.
HRESULT CScriptControl::CheckWindow() const {
    if (!m_control) return E_FAIL;
    // Handles are not reused within a run: a closed form's window is gone.
    return m_control->Hwnd() && IsWindow(m_control->Hwnd()) ? S_OK : E_ACCESSDENIED;
}

// Looks only at the definition, never the window, so ListCount and AddItem work before the form is
// shown; other control types get E_NOINTERFACE.
HRESULT CScriptControl::CheckList() const {
    if (!m_control) return E_FAIL;
    return m_control->Type() == kCtlComboBox || m_control->Type() == kCtlListBox ? S_OK
                                                                                 : E_NOINTERFACE;
}

bool CScriptControl::IsCombo() const {
    return m_control->Type() == kCtlComboBox;
}

// The selected entry's item data is its pair's index in the definition; -1 when nothing is
// selected or the data lies outside the items, e.g. data 5 with 3 items.
int CScriptControl::SelectedPair() const {
    HWND h = m_control->Hwnd();
    const int sel = static_cast<int>(SendMessage(h, IsCombo() ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    if (sel < 0) return -1;
    const int pair = static_cast<int>(
        SendMessage(h, IsCombo() ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    return pair >= 0 && pair < m_control->Items().Count() ? pair : -1;
}

// Rebuilds the window's entries from the definition's items after they change; with no window
// there is nothing to rebuild and the definition alone holds them.
void CScriptControl::Refill() {
    if (!m_control->Hwnd()) return;
    if (IsCombo())
        m_form->FillComboBox(*m_control);
    else
        m_form->FillListBox(*m_control);
}

HRESULT CScriptControl::SelectValue(const WString& value) {
    // A list holds values only: the entry whose pair has this value is
    // selected, and a value it does not hold is refused.
    CFormControl& c = *m_control;
    const int pair = c.Items().IndexOfValue(value);
    if (pair < 0) return E_INVALIDARG;
    HWND h = c.Hwnd();
    const UINT getCount = IsCombo() ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT getData = IsCombo() ? CB_GETITEMDATA : LB_GETITEMDATA;
    // The entry is found by its item data rather than its position, so the selection lands on
    // whichever entry shows that pair, e.g. pair 2 shown third selects index 2.
    const int count = static_cast<int>(SendMessage(h, getCount, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<int>(SendMessage(h, getData, static_cast<WPARAM>(i), 0)) == pair) {
            SendMessage(h, IsCombo() ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            // The value goes into the definition as well as the window's selection.
            c.SetValueText(value);
            return S_OK;
        }
    // A pair that no entry in the window shows is refused like an unknown value.
    return E_INVALIDARG;
}

// ---- value ----

HRESULT CScriptControl::get_Value(VARIANT* out) {
    // Initialised first, so every early return, including no selection and an unset date, leaves
    // Empty.
    VariantInit(out);
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    CFormControl& c = *m_control;
    HWND h = c.Hwnd();
    switch (c.Type()) {
        case kCtlCheckBox: {
            const auto state = static_cast<int16_t>(SendMessage(h, BM_GETCHECK, 0, 0));
            // A three-state box answers its raw state as a number, 0, 1 or 2 for indeterminate; a
            // two-state box answers a Boolean that is true only for BST_CHECKED.
            if (IsThreeState(h)) {
                out->vt = VT_I2;
                out->iVal = state;
            } else {
                out->vt = VT_BOOL;
                out->boolVal = Bool(state == BST_CHECKED);
            }
            return S_OK;
        }
        case kCtlComboBox:
        case kCtlListBox:
            // A list's value is the selected pair's value, not the text it shows; with no
            // selection the result stays Empty.
            if (const int pair = SelectedPair(); pair >= 0)
                VariantFromString(out, c.Items().At(pair).value);
            return S_OK;
        case kCtlDateTime: {
            SYSTEMTIME st{};
            // An unset date (GDT_NONE) or a failed conversion answers Empty rather than an error.
            if (SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
                return S_OK;
            DATE date = 0;
            if (!SystemTimeToVariantTime(&st, &date)) return S_OK;
            out->vt = VT_DATE;
            out->date = date;
            return S_OK;
        }
        case kCtlButton:
            // A button answers its BM_GETSTATE flags, so a pushed or focused button reads nonzero.
            out->vt = VT_I2;
            out->iVal = static_cast<int16_t>(SendMessage(h, BM_GETSTATE, 0, 0));
            return S_OK;
        case kCtlSlider:
            out->vt = VT_I4;
            out->lVal = static_cast<int32_t>(SendMessage(h, TBM_GETPOS, 0, 0));
            return S_OK;
        case kCtlImageBox:
            // An image box answers the definition's text instead of window text.
            VariantFromString(out, c.Text());
            return S_OK;
        default:
            // Edits, labels and every other remaining type answer the window text.
            VariantFromString(out, GetWindowTextString(h));
            return S_OK;
    }
}

HRESULT CScriptControl::put_Value(VARIANT value) {
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    CFormControl& c = *m_control;
    HWND h = c.Hwnd();
    const VARIANT* v = VariantDeref(&value);
    switch (c.Type()) {
        case kCtlCheckBox: {
            ComVariant n;
            const bool three = IsThreeState(h);
            // A three-state box takes a number passed to the window as given; a two-state box
            // takes anything that converts to Boolean, e.g. 5 checks it and 0 clears it.
            if (FAILED(VariantChangeType(&n, v, 0, three ? VT_I2 : VT_BOOL))) return E_INVALIDARG;
            const WPARAM state = three ? static_cast<WPARAM>(n.iVal)
                                       : (n.boolVal != VARIANT_FALSE ? BST_CHECKED : BST_UNCHECKED);
            SendMessage(h, BM_SETCHECK, state, 0);
            // The state is read back from the window, so the definition stores what the window
            // accepted rather than what was asked.
            c.SetCheckState(static_cast<int>(SendMessage(h, BM_GETCHECK, 0, 0)));
            return S_OK;
        }
        case kCtlDateTime: {
            // Empty clears the date: the picker shows none and the definition stores an all-zero
            // SYSTEMTIME.
            if (v->vt == VT_EMPTY) {
                SendMessage(h, DTM_SETSYSTEMTIME, GDT_NONE, 0);
                c.SetDate(SYSTEMTIME{});
                return S_OK;
            }
            ComVariant d;
            SYSTEMTIME st{};
            if (FAILED(VariantChangeType(&d, v, 0, VT_DATE)) ||
                !VariantTimeToSystemTime(d.date, &st))
                return E_INVALIDARG;
            // Reached only once the value has converted, so a bad value changes neither the
            // definition nor the window.
            c.SetDate(st);
            SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
            return S_OK;
        }
        case kCtlButton: {
            // True clicks the button: its page hears of it as of a tap.
            ComVariant b;
            // False, or a value that does not convert to Boolean, does nothing and still succeeds.
            if (SUCCEEDED(VariantChangeType(&b, v, 0, VT_BOOL)) && b.boolVal != VARIANT_FALSE)
                SendMessage(GetParent(h), WM_COMMAND, MAKEWPARAM(c.Id(), BN_CLICKED),
                            reinterpret_cast<LPARAM>(h));
            return S_OK;
        }
        case kCtlSlider: {
            ComVariant n;
            // A value that does not convert to a number is ignored with success; TRUE asks the
            // slider to redraw.
            if (SUCCEEDED(VariantChangeType(&n, v, 0, VT_I4)))
                SendMessage(h, TBM_SETPOS, TRUE, static_cast<LPARAM>(n.lVal));
            return S_OK;
        }
        case kCtlImageBox: {
            WString path;
            if (FAILED(ToText(*v, &path))) return E_INVALIDARG;
            // The text is taken as the image's path and handed to the form to load.
            m_form->LoadImageControl(c, path);
            return S_OK;
        }
        default:
            break;
    }
    WString textValue;
    if (FAILED(ToText(*v, &textValue))) return E_INVALIDARG;
    // A list box, or a combo box limited to its list, only accepts a value one of its pairs holds;
    // a free combo box takes any text, like an edit.
    if (c.Type() == kCtlListBox || (c.Type() == kCtlComboBox && c.LimitToList()))
        return SelectValue(textValue);
    SetWindowText(h, textValue.c_str());
    // Stores the text read back from the window, so the definition holds what the window actually
    // shows.
    c.SetValueText(GetWindowTextString(h));
    return S_OK;
}

// ---- window ----

HRESULT CScriptControl::get_Visible(int16_t* out) {
    *out = VARIANT_FALSE;
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    *out = Bool(IsWindowVisible(m_control->Hwnd()));
    return S_OK;
}

HRESULT CScriptControl::put_Visible(int16_t value) {
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // Any nonzero value shows the window, so 1 works as well as VARIANT_TRUE.
    ShowWindow(m_control->Hwnd(), value ? SW_SHOW : SW_HIDE);
    return S_OK;
}

HRESULT CScriptControl::get_Enabled(int16_t* out) {
    *out = VARIANT_FALSE;
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    *out = Bool(IsWindowEnabled(m_control->Hwnd()));
    return S_OK;
}

HRESULT CScriptControl::put_Enabled(int16_t value) {
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    EnableWindow(m_control->Hwnd(), value != 0);
    return S_OK;
}

// Name, Index, Type, hWnd, Parent and Field need only the definition, so they still answer after
// the window is gone.
HRESULT CScriptControl::get_Name(BSTR* out) {
    *out = nullptr;
    if (!m_control) return E_FAIL;
    *out = SysAllocString(WStringView(m_control->Name()));
    return S_OK;
}

HRESULT CScriptControl::get_Text(BSTR* out) {
    *out = nullptr;
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // A list's text is the selected pair's text; with no selection it is an empty string rather
    // than an error.
    if (m_control->Type() == kCtlComboBox || m_control->Type() == kCtlListBox) {
        const int pair = SelectedPair();
        *out = SysAllocString(pair >= 0 ? WStringView(m_control->Items().At(pair).text)
                                        : WStringView());
        return S_OK;
    }
    *out = SysAllocString(WStringView(GetWindowTextString(m_control->Hwnd())));
    return S_OK;
}

HRESULT CScriptControl::put_Text(BSTR value) {
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // Lists refuse Text with E_NOINTERFACE, since the text they show comes only from their pairs.
    if (m_control->Type() == kCtlComboBox || m_control->Type() == kCtlListBox) return E_NOINTERFACE;
    return SetWindowText(m_control->Hwnd(), WString(BstrView(value)).c_str()) ? S_OK : E_FAIL;
}

// The definition's 0-based index is given to scripts as 1-based, so the first control answers 1.
HRESULT CScriptControl::get_Index(int32_t* out) {
    *out = 0;
    if (!m_control) return E_FAIL;
    *out = m_control->Index() + 1;
    return S_OK;
}

HRESULT CScriptControl::get_hWnd(int32_t* out) {
    *out = 0;
    if (!m_control) return E_FAIL;
    // A handle that is not a live window answers 0 rather than a stale value.
    HWND h = m_control->Hwnd();
    *out = h && IsWindow(h) ? static_cast<int32_t>(HandleToToken(h)) : 0;
    return S_OK;
}

// The parent is the Page object the form gives for the control's page; E_FAIL when the form gives
// none.
HRESULT CScriptControl::get_Parent(IDispatch** out) {
    *out = nullptr;
    if (!m_control) return E_FAIL;
    *out = m_form->GetScriptPage(m_control->PageIndex());
    return *out ? S_OK : E_FAIL;
}

HRESULT CScriptControl::get_Type(BSTR* out) {
    *out = nullptr;
    if (!m_control) return E_FAIL;
    const int type = static_cast<int>(m_control->Type());
    // e.g. type 3 answers CHECKBOX, while 0 or 13 gives E_INVALIDARG.
    if (type < 1 || type > static_cast<int>(std::size(kTypeNames))) return E_INVALIDARG;
    *out = SysAllocString(kTypeNames[type - 1]);
    return S_OK;
}

// The global qualifier below reaches the Win32 function; unqualified, the call would name this
// method.
HRESULT CScriptControl::SetFocus() {
    if (const HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    ::SetFocus(m_control->Hwnd());
    return S_OK;
}

// ---- lists ----

HRESULT CScriptControl::get_ListCount(int32_t* out) {
    *out = 0;
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    *out = m_control->Items().Count();
    return S_OK;
}

HRESULT CScriptControl::get_ListIndex(int32_t* out) {
    *out = -1;
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    // Unlike the value members, a list without a window answers E_FAIL here, not CheckWindow's
    // E_ACCESSDENIED, leaving -1 in out.
    if (FAILED(CheckWindow())) return E_FAIL;
    *out = static_cast<int32_t>(
        SendMessage(m_control->Hwnd(), IsCombo() ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    return S_OK;
}

HRESULT CScriptControl::put_ListIndex(int32_t value) {
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    if (FAILED(CheckWindow())) return E_FAIL;
    // The 0-based index goes to the window as given; the window's own rules apply, and -1 clears a
    // single selection.
    SendMessage(m_control->Hwnd(), IsCombo() ? CB_SETCURSEL : LB_SETCURSEL,
                static_cast<WPARAM>(value), 0);
    return S_OK;
}

HRESULT CScriptControl::get_ListValues(int32_t index, VARIANT* out) {
    VariantInit(out);
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    const int count = m_control->Items().Count();
    return index <= 0 || index > count ? E_INVALIDARG : E_NOTIMPL;
}

HRESULT CScriptControl::put_ListValues(int32_t index, VARIANT) {
    VARIANT unused;
    const HRESULT hr = get_ListValues(index, &unused);
    VariantClear(&unused);
    return hr;
}

HRESULT CScriptControl::get_ListText(int32_t index, BSTR* out) {
    *out = nullptr;
    VARIANT unused;
    const HRESULT hr = get_ListValues(index, &unused);
    VariantClear(&unused);
    return hr;
}

HRESULT CScriptControl::put_ListText(int32_t index, BSTR) {
    VARIANT unused;
    const HRESULT hr = get_ListValues(index, &unused);
    VariantClear(&unused);
    return hr;
}

HRESULT CScriptControl::AddItem(BSTR value, BSTR itemText) {
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    // The pair is added to the definition first and the window is rebuilt from it, so both show
    // it.
    m_control->AddListItem(MakeValueTextPair(BstrView(value), BstrView(itemText)));
    Refill();
    return S_OK;
}

HRESULT CScriptControl::AddItemsFromTable(BSTR tableName, BSTR valueField, BSTR textField,
                                          BSTR qualifier, int32_t* count) {
    *count = 0;
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    // The path is taken as the script gives it.
    auto files = std::make_shared<RecordsetFiles>();
    files->ownTable = std::make_unique<CDbfTable>();
    // A table that does not open gives E_FAIL before any field is looked up.
    if (!files->ownTable->Open(WString(BstrView(tableName)).c_str(), 0)) return E_FAIL;
    files->table = files->ownTable.get();
    const DbfHandle t = files->Table();
    const int valueAt = DbfFindField(t, WString(BstrView(valueField)).c_str());
    const int textAt = DbfFindField(t, WString(BstrView(textField)).c_str());
    // A field the table lacks is the script's mistake: nothing is read.
    if (valueAt < 0 || textAt < 0) {
        files->Drop();
        return E_INVALIDARG;
    }
    // The wait cursor covers compiling the qualifier and reading every record.
    WaitCursor wait;
    std::unique_ptr<CRecordQuery> query;
    ComPtr<CScriptFields> fields;
    // An empty qualifier takes every record not marked deleted; otherwise it is compiled over a
    // Fields object on the same files, and a compile error returns before any record is read.
    if (!BstrView(qualifier).empty()) {
        fields = ComPtr<CScriptFields>(CScriptFields::Create(files, true));
        query = std::make_unique<CRecordQuery>();
        if (const HRESULT hr = query->Compile(BstrView(qualifier), fields.Get()); FAILED(hr)) {
            files->Drop();
            return hr;
        }
    }
    std::vector<CValueTextPair> found;
    const int records = DbfGetRecordCount(t);
    HRESULT result = S_OK;
    for (int i = 0; i < records; ++i) {
        // The buffer the Fields object reads, so Qualifies below judges the record just loaded.
        uint8_t* record = files->Record();
        if (!DbfReadRecord(t, i, record)) {
            result = E_FAIL;
            break;
        }
        if (record[0] == '*') continue;  // deleted
        if (query) {
            bool qualifies = false;
            if (const HRESULT hr = query->Qualifies(&qualifies); FAILED(hr)) {
                result = hr;
                break;
            }
            if (!qualifies) continue;
        }
        // Pairs are gathered rather than added as read, so a failure part way through leaves the
        // control's list as it was.
        found.push_back(
            MakeValueTextPair(DbfGetString(t, valueAt, record), DbfGetString(t, textAt, record)));
    }
    // The query goes before the files are dropped and both before the list is touched, so the
    // table is closed on every path past this point.
    query.reset();
    files->Drop();
    if (FAILED(result)) return result;
    if (!m_control) return E_FAIL;  // the qualifier's script took the form away
    // e.g. 3 qualifying records out of 10 add 3 pairs to the definition and answer 3.
    for (auto& pair : found) m_control->AddListItem(std::move(pair));
    *count = static_cast<int32_t>(found.size());
    Refill();
    return S_OK;
}

HRESULT CScriptControl::Clear() {
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    if (FAILED(CheckWindow())) return E_FAIL;
    // Unlike AddItem and RemoveItem, Clear needs a live window and fails with E_FAIL without one.
    if (IsCombo())
        m_form->ClearComboItems(*m_control);
    else
        m_form->ClearListItems(*m_control);
    return S_OK;
}

HRESULT CScriptControl::RemoveItem(BSTR value) {
    if (const HRESULT hr = CheckList(); FAILED(hr)) return hr;
    if (m_control->Items().Count() == 0) return S_OK;
    m_control->RemoveListItems(BstrView(value));
    Refill();
    return S_OK;
}

// ---- data ----

HRESULT CScriptControl::get_Field(IDispatch** out) {
    *out = nullptr;
    if (!m_control) return E_FAIL;
    // A control bound to no field, shown by a negative index, answers Nothing with success.
    if (m_control->Field() < 0) return S_OK;
    // Only a form bound to a record has fields to give.
    ComPtr<IDispatch> formObject = ComPtr<IDispatch>::Adopt(m_form->GetScriptObject());
    ComPtr<CScriptForm> form = CScriptForm::From(formObject.Get());
    RecordsetFilesPtr files = form ? form->RecordFiles() : nullptr;
    // A field index past the table's fields, e.g. 7 on a table with 5 fields, also answers
    // Nothing.
    if (!files || m_control->Field() >= DbfGetFieldCount(files->Table())) return S_OK;
    *out = CScriptField::Create(files, m_control->Field());
    (*out)->AddRef();
    return S_OK;
}

HRESULT CScriptControl::get_Properties(BSTR property, VARIANT* out) {
    VariantInit(out);
    if (!m_control) return E_FAIL;
    // Only the "listtable" property is known, compared ignoring case; any other name gives
    // E_INVALIDARG.
    if (!text::EqualsNoCase(BstrView(property), u"listtable")) return E_INVALIDARG;
    // The list table's path is answered after the form has resolved it.
    VariantFromString(out, m_form->ResolvePath(m_control->ListTable()));
    return S_OK;
}
