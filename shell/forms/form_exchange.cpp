// Moving a form's values between the record being edited, the control
// records and the control windows, with the required and OnValidate checks,
// default values and the enabling of controls.
#include <cmath>
#include <string_view>

#include "core/dialog_ext.h"
#include "core/language_module.h"
#include "formats/dbf/dbf_table.h"
#include "map/layers/layer.h"
#include "map/map_messages.h"
#include "map/services/script_events.h"
#include "map/value_checks.h"
#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "resources/zres_checks.h"
#include "shell/forms/forms.h"
#include "shell/forms/table_list.h"

namespace {

// %.15g gives up to 15 significant digits without trailing zeros: 2.50 becomes "2.5".
WString NumberText(double v) {
    return text::Format(u"%.15g", v);
}

// The whole text as a number; false for an empty text or trailing garbage.
bool ParseWholeNumber(const WString& textValue, double& value) {
    // Surrounding spaces are trimmed. The parse must use every remaining character and give a
    // finite value, so " 12 " gives 12, while "12a" or an infinite or NaN result fails.
    const WString t = text::Trim(textValue);
    if (t.empty()) return false;
    size_t used = 0;
    value = text::ParseDouble(WStringView(t), &used);
    return used == t.size() && std::isfinite(value);
}

// Any text that is not a whole number reads as 0.
double NumberOrZero(const WString& textValue) {
    double v = 0;
    return ParseWholeNumber(textValue, v) ? v : 0;
}

WString AppTitle() {
    return res::LoadStringText(nullptr, IDS_APP_TITLE);
}

// The control's window as the one a failure focuses (the page knows its
// controls' windows: no search by id).
HWND Prepare(CDataExchange* dx, const CFormControl& c, bool edit = false) {
    // The recorded window is the one the framework puts the focus back on after a failure; `edit`
    // marks it as an edit control.
    HWND h = c.Hwnd() ? c.Hwnd() : GetDlgItem(dx->m_hDlg, c.Id());
    dx->m_hWndLastControl = h;
    dx->m_bEditLastControl = edit;
    return h;
}

int ItemData(HWND control, UINT getData, int index) {
    return static_cast<int>(SendMessage(control, getData, static_cast<WPARAM>(index), 0));
}

// The entry of a list whose item data is the pair index, or -1.
int FindEntryOfPair(HWND control, UINT getCount, UINT getData, int pair) {
    // Searches by item data linearly, since entries of a sorted list need not sit at their pair's
    // index.
    const int count = static_cast<int>(SendMessage(control, getCount, 0, 0));
    for (int i = 0; i < count; ++i)
        if (ItemData(control, getData, i) == pair) return i;
    return -1;
}

// Selection by whole value in a COMBOBOX (limited to its list) or LISTBOX.
void ExchangeListValue(CDataExchange* dx, CFormControl& c, bool combo) {
    HWND hwnd = Prepare(dx, c);
    if (!hwnd) return;
    const UINT getCount = combo ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT getData = combo ? CB_GETITEMDATA : LB_GETITEMDATA;
    const UINT getSel = combo ? CB_GETCURSEL : LB_GETCURSEL;
    const UINT setSel = combo ? CB_SETCURSEL : LB_SETCURSEL;
    if (!dx->m_bSaveAndValidate) {
        // Loading clears the selection first, so a value found among no pair leaves nothing
        // selected. SetListValueFound records whether the value was found.
        SendMessage(hwnd, setSel, static_cast<WPARAM>(-1), 0);
        const int pair = c.Items().IndexOfValue(c.Text());
        const int entry = pair < 0 ? -1 : FindEntryOfPair(hwnd, getCount, getData, pair);
        if (entry >= 0) SendMessage(hwnd, setSel, static_cast<WPARAM>(entry), 0);
        c.SetListValueFound(entry >= 0);
        return;
    }
    // Saving maps the selected entry back through its item data to its pair's value; item data
    // outside the pairs counts as no selection.
    const int sel = static_cast<int>(SendMessage(hwnd, getSel, 0, 0));
    const int pair = sel < 0 ? -1 : ItemData(hwnd, getData, sel);
    if (pair >= 0 && pair < c.Items().Count())
        c.SetValueText(c.Items().At(pair).value);
    else if (!c.ValueNotInList())  // one that is not in the list stays as it was loaded
        c.SetValueText(WString());
}

void ExchangeWindowText(CDataExchange* dx, CFormControl& c) {
    HWND hwnd = Prepare(dx, c);
    if (!hwnd) return;
    // Loading always shows the control's text. Saving a number-bound control goes through
    // SetValueText, which also sets the number and its blank flag; other controls just take the
    // text.
    if (!dx->m_bSaveAndValidate)
        SetWindowText(hwnd, c.Text().c_str());
    else if (c.IsBoundToNumber())  // its number is read from the text
        c.SetValueText(GetWindowTextString(hwnd));
    else
        c.SetText(GetWindowTextString(hwnd));
}

// Refuses the value of a control: the reason, then the focus on the control.
[[noreturn]] void RefuseValue(CDataExchange* dx, const CFormControl& c, const WString& why) {
    // The focus target is set before the message box, so the framework returns to this control
    // when Fail ends the exchange.
    Prepare(dx, c);
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBox(dx->m_hDlg, why.c_str(), AppTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

// An EDIT bound to a number field: an empty text is a blank field; a text
// the field cannot keep (no number, too wide) is refused with the table's
// reason.
void ExchangeNumberEdit(CDataExchange* dx, CFormControl& c, FormRecordSource* source) {
    HWND hwnd = Prepare(dx, c, true);
    if (!hwnd) return;
    if (!dx->m_bSaveAndValidate) {
        SetWindowText(hwnd, c.Text().c_str());
        return;
    }
    // A trimmed empty text stores a blank number. With a table and a bound field, DbfCheckText
    // decides whether the field accepts the text, and a refusal shows the table's reason. Accepted
    // text is then parsed as the number.
    const WString typed = text::Trim(GetWindowTextString(hwnd));
    if (typed.empty()) {
        c.SetValueText(WString());
        return;
    }
    if (source && source->table && c.Field() >= 0) {
        const DbfHandle h = source->table->Table();
        const DbfValueCheck check = DbfCheckText(h, c.Field(), typed);
        if (!check.Accepted()) RefuseValue(dx, c, DbfValueMessage(h, c.Field(), check));
        c.SetNumberValue(text::ParseDouble(WStringView(typed)));
        return;
    }
    double value = 0;
    DDX_Text(dx, c.Id(), value);  // the framework's prompt for a text that is not a number
    c.SetNumberValue(value);
}

}  // namespace

// ---------------------------------------------------- the control's value --

void CFormControl::BindTo(DbfHandle table) {
    // Finds the field by the control's field name. No table or no name leaves the control unbound
    // (-1, type 0), and LoadFromRecord and ValueToStore then do nothing with it.
    m_field = table && !m_def.fieldName.empty() ? DbfFindField(table, m_def.fieldName.c_str()) : -1;
    m_fieldType = m_field >= 0 ? DbfGetFieldType(table, m_field) : 0;
}

// The text rules here: the number is parsed from it, and a text that is not a whole number leaves
// the number blank at 0. For example, "3.5" gives 3.5, and "abc" gives 0 with the blank flag set.
// Any new value also clears ValueNotInList.
void CFormControl::SetValueText(WString text) {
    m_text = std::move(text);
    double number = 0;
    m_numberBlank = !ParseWholeNumber(m_text, number);
    m_number = m_numberBlank ? 0 : number;
    m_valueNotInList = false;
}

// The text is rebuilt from the number, so a typed "1.50" is kept as "1.5".
void CFormControl::SetNumberValue(double number) {
    m_number = number;
    m_text = NumberText(number);
    m_numberBlank = false;
}

// Before showing, a number-bound control's text is rebuilt from its number, so a number set by a
// default shows up; a blank number shows as empty text.
void CFormControl::ShowNumberAsText() {
    if (IsBoundToNumber()) m_text = m_numberBlank ? WString() : NumberText(m_number);
}

// Sets the integer, the number and the text together: 7 gives number 7 and text "7".
void CFormControl::SetPosition(int position) {
    m_integer = position;
    m_number = position;
    m_numberBlank = false;
    m_text = text::Format(u"%d", position);
}

// A checked button takes the definition's value and number; an unchecked one gets empty text and 0
// but keeps its blank flag as it was.
void CFormControl::SetRadioChecked(bool checked) {
    m_checked = checked;
    m_text = checked ? m_def.value : WString();
    m_number = checked ? m_def.valueNumber : 0;
    if (checked) m_numberBlank = false;
}

// Converts a default-value result to the control's value kind: VT_I4 for integers, VT_R8 for
// doubles, VT_DATE for dates and text otherwise. A failed conversion leaves the control unchanged
// and answers false. A date that converts but cannot become a SYSTEMTIME also leaves the date as
// it was.
bool CFormControl::SetDefaultResult(const VARIANT& result) {
    const FormValueKind kind = ValueKind();
    const VARTYPE to = kind == kValueInteger  ? VT_I4
                       : kind == kValueDouble ? VT_R8
                       : kind == kValueDate   ? VT_DATE
                                              : VT_BSTR;
    VARIANT converted;
    VariantInit(&converted);
    const bool ok = SUCCEEDED(VariantChangeType(&converted, &result, 0, to));
    if (ok) {
        switch (kind) {
            case kValueInteger:
                m_integer = converted.lVal;
                break;
            case kValueDouble:
                m_number = converted.dblVal;
                m_numberBlank = false;
                break;
            case kValueDate: {
                SYSTEMTIME st{};
                if (VariantTimeToSystemTime(converted.date, &st)) m_date = st;
                break;
            }
            default:
                m_text = converted.bstrVal ? WString(converted.bstrVal) : WString();
                break;
        }
    }
    // Frees the BSTR of a text conversion.
    VariantClear(&converted);
    return ok;
}

// Unbound controls keep their values. How the field is read depends on its DBF type code and on
// the control's type.
void CFormControl::LoadFromRecord(DbfHandle h, const uint8_t* record) {
    if (m_field < 0) return;
    const FormControlType type = m_def.type;
    switch (m_fieldType) {
        case 'D':
            if (type == kCtlDateTime) {
                DbfDateTime d{};
                // An unreadable date becomes all zeros, which ValueToStore and the required check
                // take as empty.
                if (!DbfGetDate(h, m_field, &d, record)) d = DbfDateTime{};
                m_date = SYSTEMTIME{d.year, d.month, d.dayOfWeek, d.day, 0, 0, 0, 0};
            } else {
                m_text = DbfGetString(h, m_field, record);
            }
            break;
        case 'L':
            if (type == kCtlCheckBox) {
                // The field counts as blank unless its first byte is one of TtYyFfNn. An unchecked
                // box on such a field then writes nothing (see ValueToStore).
                m_integer = DbfGetLogical(h, m_field, record);
                const uint8_t* bytes = DbfGetFieldBytes(h, m_field, nullptr, record);
                const char v = bytes ? static_cast<char>(bytes[0]) : ' ';
                m_numberBlank = std::string_view("TtYyFfNn").find(v) == std::string_view::npos;
            } else {
                m_text = DbfGetString(h, m_field, record);
            }
            break;
        case 'N':
        case 'F':
            // The blank flag comes from the record; a check box on a number field is checked for
            // any non-zero number.
            m_numberBlank = DbfIsBlank(h, m_field, record) != 0;
            m_number = m_numberBlank ? 0 : DbfGetNumber(h, m_field, record);
            if (type == kCtlCheckBox) m_integer = m_number != 0;
            m_text = m_numberBlank ? WString() : NumberText(m_number);
            break;
        default:
            m_text = DbfGetString(h, m_field, record);
            break;
    }
}

// Answers the checked value the control would write, or nullopt when it writes nothing. It writes
// nothing when it is unbound, a sub-table, read-only or display-only, or when a list value was
// kept because it was not in the list. It also writes nothing for an untouched blank check box or
// an unchecked radio button. The table's verdict inside feeds both StoreRefusal and SaveToRecord.
std::optional<DbfValueCheck> CFormControl::ValueToStore(DbfHandle h) const {
    const FormControlType type = m_def.type;
    if (!h || m_field < 0 || type == kCtlSubTable || m_def.readOnly || IsBoundReadOnly())
        return std::nullopt;
    // Labels, buttons and spinners show a value; the user cannot change it.
    if (type == kCtlLabel || type == kCtlButton || type == kCtlUpDown) return std::nullopt;
    if (m_valueNotInList) return std::nullopt;
    // A check box left unchecked on a field without a value keeps it so.
    if (type == kCtlCheckBox && m_numberBlank && !m_integer) return std::nullopt;
    if (type == kCtlRadioButton && !m_checked) return std::nullopt;
    switch (m_fieldType) {
        case 'D':
            if (type == kCtlDateTime) {
                // Any zero date part stores an empty text; otherwise the text is a four-digit
                // year, a two-digit month and a two-digit day.
                const bool empty = m_date.wYear == 0 || m_date.wMonth == 0 || m_date.wDay == 0;
                return DbfCheckText(h, m_field,
                                    empty ? WString()
                                          : text::Format(u"%04u%02u%02u", m_date.wYear,
                                                         m_date.wMonth, m_date.wDay));
            }
            break;
        case 'L':
            // A check box on a logical field stores T or F.
            if (type == kCtlCheckBox) return DbfCheckText(h, m_field, m_integer ? u"T" : u"F");
            break;
        case 'N':
        case 'F':
            if (type == kCtlCheckBox) return DbfCheckNumber(h, m_field, m_integer);
            // A text that is no number is the table's to refuse.
            if (m_numberBlank) return DbfCheckText(h, m_field, m_text);
            return DbfCheckNumber(h, m_field, m_number);
        default:
            break;
    }
    // Other combinations, such as a text field or a date field in an edit, store the control's
    // text.
    return DbfCheckText(h, m_field, m_text);
}

bool CFormControl::SaveToRecord(CDbfTable& table, uint8_t* record) {
    const std::optional<DbfValueCheck> value = ValueToStore(table.Table());
    if (!value) return true;
    // A radio button that writes sets its checked state again, which restores its text and number
    // from the definition.
    if (m_def.type == kCtlRadioButton) SetRadioChecked(true);
    return DbfPutChecked(table.Table(), m_field, *value, record) != 0;
}

// ---------------------------------------------------------------- CForm --

WString CForm::StoreRefusal(const CFormControl& c) const {
    const DbfHandle h = m_source && m_source->table ? m_source->table->Table() : nullptr;
    const std::optional<DbfValueCheck> value = c.ValueToStore(h);
    return value ? DbfValueMessage(h, c.Field(), *value) : WString();
}

void CForm::BindToTable(FormRecordSource* source) {
    // The script object hears of a change only when the source really changes. The controls are
    // bound again every time, since the table's fields give each control its field index and type.
    if (source != m_source) NotifyRecordSourceChange();
    m_source = source;
    const DbfHandle h = source && source->table ? source->table->Table() : nullptr;
    for (auto& page : m_pages)
        for (auto& c : page->m_controls) c->BindTo(h);
}

void CForm::ForgetRecordSource(const FormRecordSource* source) {
    // Only the current source can be forgotten; any other is ignored.
    if (!source || source != m_source) return;
    NotifyRecordSourceChange();
    m_source = nullptr;
}

void CForm::NotifyRecordSourceChange() {
    if (m_scriptObject)
        if (IFormScriptObjects* objects = GetFormScriptObjects())
            objects->RecordSourceChanged(m_scriptObject);
}

void CForm::LoadPageValues(int page) {
    CFormPageDef* def = GetPage(page);
    // Without a page, a source or a table the controls keep their values.
    if (!def || !m_source || !m_source->table) return;
    const DbfHandle h = m_source->table->Table();
    for (auto& c : def->m_controls) c->LoadFromRecord(h, m_source->record);
}

bool CForm::SavePageValues(int page) {
    CFormPageDef* def = GetPage(page);
    if (!def || !m_source || !m_source->table) return true;
    // Every control is written even after one fails, and the result is false if any did.
    bool all = true;
    for (auto& c : def->m_controls)
        if (!c->SaveToRecord(*m_source->table, m_source->record)) all = false;
    return all;
}

bool CForm::ExchangePage(HWND pageWindow, int page, bool save) {
    // With save true, the control windows are read into the control values and validated; with
    // save false, the values are shown.
    return UpdateDialogData(pageWindow, save, [&](CDataExchange* dx) { DoDataExchange(dx, page); });
}

// Read-only controls are skipped on save, so their loaded values never come back from the window.
// On an editable form each control is validated right after it is read, so the first refused
// control ends the exchange before later ones are read.
bool CForm::DoDataExchange(CDataExchange* dx, int page) {
    CFormPageDef* def = GetPage(page);
    if (!def) return false;
    const bool save = dx->m_bSaveAndValidate;
    for (auto& cp : def->m_controls) {
        CFormControl& c = *cp;
        if (save && (c.ReadOnly() || c.IsBoundReadOnly())) continue;
        if (!save) c.ShowNumberAsText();
        switch (c.Type()) {
            case kCtlEdit:
                // An EDIT takes text; a number field has it read as a number.
                if (c.IsBoundToNumber())
                    ExchangeNumberEdit(dx, c, m_source);
                else
                    ExchangeWindowText(dx, c);
                break;
            case kCtlCheckBox:
                if (HWND hwnd = Prepare(dx, c)) {
                    if (save)
                        c.SetCheckState(static_cast<int>(SendMessage(hwnd, BM_GETCHECK, 0, 0)));
                    else
                        SendMessage(hwnd, BM_SETCHECK, static_cast<WPARAM>(c.Integer()), 0);
                }
                break;
            case kCtlDateTime: {
                // Goes through a copy because DDX_DateTime reads or writes its argument by
                // reference.
                SYSTEMTIME date = c.Date();
                DDX_DateTime(dx, c.Id(), date);
                c.SetDate(date);
                break;
            }
            case kCtlComboBox:
                // A combo limited to its list is exchanged by pair, like a list box. A free-text
                // combo on a date field is not exchanged. Other free-text combos exchange their
                // edit text, with the selection cleared on load so no entry stays highlighted.
                if (c.LimitToList()) {
                    ExchangeListValue(dx, c, true);
                } else if (c.FieldType() == 'D') {
                    // nothing: a date field takes no free text from a list
                } else {
                    if (!save) {
                        if (HWND hwnd = Prepare(dx, c))
                            SendMessage(hwnd, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                    }
                    // Saving reads the number of a number field from the text.
                    ExchangeWindowText(dx, c);
                }
                break;
            case kCtlListBox:
                ExchangeListValue(dx, c, false);
                break;
            case kCtlSlider: {
                HWND hwnd = Prepare(dx, c);
                if (!hwnd) break;
                if (save) {
                    const int pos = static_cast<int>(SendMessage(hwnd, TBM_GETPOS, 0, 0));
                    // A slider always shows a position: one left where an
                    // empty value put it does not invent a value.
                    const bool empty = c.IsBoundToNumber() ? c.NumberBlank() : c.Text().empty();
                    if (empty && pos == c.LoadedPosition()) break;
                    c.SetPosition(pos);
                } else {
                    // Numbers are truncated toward zero: 3.9 gives 3 and -3.9 gives -3.
                    const int pos = c.IsBoundToNumber() ? static_cast<int>(std::trunc(c.Number()))
                                                        : static_cast<int>(NumberOrZero(c.Text()));
                    SendMessage(hwnd, TBM_SETPOS, TRUE, pos);
                    // The position is read back after the slider clamps it. On a slider ranged
                    // 5..10, an empty value sets 0, the slider shows 5 and 5 is remembered; the
                    // save case compares against that.
                    c.SetLoadedPosition(static_cast<int>(SendMessage(hwnd, TBM_GETPOS, 0, 0)));
                    ShowSliderBuddy(c);
                }
                break;
            }
            case kCtlRadioButton: {
                HWND hwnd = Prepare(dx, c);
                if (!hwnd) break;
                if (save) {
                    c.SetRadioChecked(SendMessage(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED);
                } else {
                    // Checks the button when the field holds the button's own value: by number for
                    // number fields, by text for character fields or unbound controls. Other field
                    // types leave the button as it is.
                    bool check = false;
                    if (c.IsBoundToNumber())
                        check = !c.NumberBlank() && c.Number() == c.ValueNumber();
                    else if (c.FieldType() == 'C' || c.FieldType() == 0)
                        check = !c.Text().empty() && c.Text() == c.Value();
                    else
                        break;
                    c.SetRadioChecked(check);
                    SendMessage(hwnd, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
                }
                break;
            }
            case kCtlImageBox:
                // Reloads the picture only when the text names a file other than the one shown.
                if (!save && c.Text() != c.PicturePath()) LoadImageControl(c, c.Text());
                break;
            default:
                break;
        }
        if (save && m_editable) ValidateControl(dx, c);
    }
    return true;
}

bool CForm::ValidateControl(CDataExchange* dx, CFormControl& c) {
    // Checks in order: the table's refusal, then the required check, then the script's OnValidate.
    // Each failure ends the exchange with the focus on the control.
    if (const WString refusal = StoreRefusal(c); !refusal.empty()) RefuseValue(dx, c, refusal);
    if (c.Required()) {
        bool empty = false;
        switch (c.Type()) {
            case kCtlEdit:
            case kCtlComboBox:
            case kCtlListBox:
                // Text of spaces only counts as empty.
                empty = text::Trim(c.Text()).empty();
                break;
            case kCtlDateTime:
                empty = c.Date().wYear == 0 || c.Date().wMonth == 0 || c.Date().wDay == 0;
                break;
            default:  // a check box always holds a value: checked or not
                break;
        }
        if (empty) {
            WString message;
            GetLanguageModule()->FormatString1(message, IDP_FORM_VALUE_REQUIRED,
                                               c.FieldName().c_str());
            Prepare(dx, c);
            MessageBox(dx->m_hDlg, message.c_str(), AppTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
            dx->Fail();
        }
    }
    if (!c.ScriptObject()) return true;
    IScriptServices* services = GetScriptServices();
    // The result is preset to true, so a script that does not set it accepts the value.
    services->ResetEventState();
    services->SetEventResultBool(true);
    services->FireScriptEvent(c.ScriptObject(), kFormEventOnValidate, false, 0);
    if (services->GetEventResultBool(true)) return true;
    // With no message type the value is refused without a message. Otherwise the script's text, or
    // a standard text when it is empty, is shown with that MessageBox type. When the type has
    // buttons beyond plain OK ((type & 0xF) != 0) and the user answers OK, Retry, Ignore or Yes,
    // the value is accepted.
    const UINT type = services->GetEventMessageType();
    if (type != 0) {
        WString message = services->GetEventMessageText();
        if (message.empty())
            message = GetLanguageModule()->LoadString(IDS_FORM_VALIDATION_ERROR, true);
        const int answer = MessageBox(dx->m_hDlg, message.c_str(), AppTitle().c_str(), type);
        if ((type & 0xF) != 0 &&
            (answer == IDOK || answer == IDRETRY || answer == IDIGNORE || answer == IDYES))
            return true;
    }
    Prepare(dx, c);
    dx->Fail();
}

// Each control with a default-value expression has it evaluated by the host and converted to the
// control's kind. Without a host nothing happens, and a failed evaluation leaves the control's
// value.
void CForm::ApplyDefaultValues() {
    if (!m_host) return;
    for (auto& page : m_pages)
        for (auto& cp : page->m_controls) {
            CFormControl& c = *cp;
            if (c.DefaultValue().empty()) continue;
            VARIANT result;
            VariantInit(&result);
            if (m_host->Evaluate(c.DefaultValue().c_str(), &result)) c.SetDefaultResult(result);
            VariantClear(&result);
        }
}

// Also records on the form whether it is editable, which InitPage and DoDataExchange read. Edits
// toggle EM_SETREADONLY, sub-tables toggle their own read-only state, and other controls except
// labels and buttons are enabled or disabled. Each change is sent only when the state differs.
void CForm::EnablePageControls(HWND pageWindow, int page, bool editable) {
    m_editable = editable;
    CFormPageDef* def = GetPage(page);
    if (!def) return;
    for (auto& cp : def->m_controls) {
        CFormControl& c = *cp;
        const bool writable = editable && !c.ReadOnly() && !c.IsBoundReadOnly();
        HWND hwnd = c.Hwnd() ? c.Hwnd() : GetDlgItem(pageWindow, c.Id());
        switch (c.Type()) {
            case kCtlLabel:
            case kCtlButton:
                break;
            case kCtlEdit:
                if (hwnd && ((GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY) != 0) == writable)
                    SendMessage(hwnd, EM_SETREADONLY, writable ? FALSE : TRUE, 0);
                break;
            case kCtlSubTable:
                if (c.TableList()) c.TableList()->SetReadOnly(!writable);
                break;
            default:
                if (hwnd && (IsWindowEnabled(hwnd) != 0) != writable) EnableWindow(hwnd, writable);
                break;
        }
    }
}
