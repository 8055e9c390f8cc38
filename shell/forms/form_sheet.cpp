/*
 * Shows a form as a Win32 property sheet, with one page window per form page, and routes control
 * notifications to the form's script events. CFormPropertySheet binds the form to an optional
 * record source and builds a CFormPage for each form page. Each page copies values between its
 * controls and the form (Exchange), loads and saves record values, and refreshes sub-table lists
 * for the current record. CFormSheet applies the form's defaults, caption and tab visibility, and
 * CForm::RunModal shows it modally. The sheet's constructor attaches it to the form, and its
 * destructor destroys the window before detaching and forgetting the record source.
 */
#include "shell/forms/form_sheet.h"

#include "core/language_module.h"
#include "core/path.h"
#include "core/shell_helpers.h"
#include "map/layers/layer.h"
#include "map/services/script_events.h"
#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/frame_wnd.h"
#include "platform/win/view.h"
#include "resources/zres.h"
#include "shell/forms/table_list.h"

namespace {

// Mask colour given to the tab image list when the strip is loaded.
constexpr COLORREF kMaskColour = 0xFF00FF;
// Filter for the picture file dialog in the usual description|pattern pair form, ended by an empty
// pair.
constexpr const WChar* kPictureFilter =
    u"Images|*.bmp;*.jpg;*.sid|Windows Bitmap|*.bmp|JPEG|*.jpg|MrSID|*.sid|All Files|*.*||";

// A null script object is skipped, so callers need not check whether a page, control or form has
// script attached.
void FireEvent(IDispatch* object, int eventId) {
    if (object) GetScriptServices()->FireScriptEvent(object, eventId, true, 0);
}

// The text of the record's field that links a sub-table's rows.
WString LinkValue(const CForm& form, const CFormControl& control) {
    const FormRecordSource* source = form.GetRecordSource();
    // An empty string comes back when there is no bound table or the control has no field (a
    // negative index), so the sub-table is refreshed with an empty link.
    if (!source || !source->table || control.Field() < 0) return {};
    return DbfGetString(source->table->Table(), control.Field(), source->record);
}

}  // namespace

// Returns the script event and keyboard (SIP) action for a control notification. The action is 1
// to raise, -1 to lower or 0 for none, matching CFormPage::Sip. With notify true, code is a
// WM_NOTIFY code; otherwise it is a WM_COMMAND notification code. Unmatched codes give an empty
// result, which callers treat as nothing to do.
FormNotification MapFormNotification(FormControlType type, UINT code, bool notify) {
    if (notify) {
        // Through WM_NOTIFY, only date-time pickers move the keyboard on focus; other controls get
        // the focus events with no SIP action.
        const bool picker = type == kCtlDateTime;
        if (code == NM_SETFOCUS) return {kFormEventOnSetFocus, picker ? 1 : 0};
        if (code == NM_KILLFOCUS) return {kFormEventOnKillFocus, picker ? -1 : 0};
        // Change, drop-down and close-up come through WM_NOTIFY only for date-time pickers.
        if (picker && code == DTN_DATETIMECHANGE) return {kFormEventOnChange, -1};
        if (picker && code == DTN_DROPDOWN) return {kFormEventOnDropDown, 0};
        if (picker && code == DTN_CLOSEUP) return {kFormEventOnCloseUp, 0};
        return {};
    }
    // WM_COMMAND codes are matched per control type. For example, CBN_SETFOCUS on a combo box
    // gives OnSetFocus with action 1.
    switch (type) {
        case kCtlEdit:
            if (code == EN_SETFOCUS) return {kFormEventOnSetFocus, 1};
            if (code == EN_KILLFOCUS) return {kFormEventOnKillFocus, -1};
            if (code == EN_CHANGE) return {kFormEventOnChange, 0};
            break;
        case kCtlComboBox:
            switch (code) {
                case CBN_SELCHANGE:
                    return {kFormEventOnSelChange, -1};
                case CBN_SETFOCUS:
                    return {kFormEventOnSetFocus, 1};
                case CBN_KILLFOCUS:
                    return {kFormEventOnKillFocus, -1};
                case CBN_EDITCHANGE:
                    return {kFormEventOnChange, -1};
                case CBN_DROPDOWN:
                    return {kFormEventOnDropDown, 0};
                case CBN_CLOSEUP:
                    return {kFormEventOnCloseUp, 0};
                case CBN_SELENDOK:
                    return {kFormEventOnSelOK, -1};
                case CBN_SELENDCANCEL:
                    return {kFormEventOnSelCancel, -1};
                default:
                    break;
            }
            break;
        case kCtlListBox:
            switch (code) {
                case LBN_SELCHANGE:
                    return {kFormEventOnSelChange, -1};
                case LBN_SELCANCEL:
                    return {kFormEventOnSelCancel, -1};
                case LBN_SETFOCUS:
                    return {kFormEventOnSetFocus, 1};
                case LBN_KILLFOCUS:
                    return {kFormEventOnKillFocus, -1};
                case LBN_DBLCLK:
                    return {kFormEventOnDblClick, 0};
                default:
                    break;
            }
            break;
        // Buttons, check boxes and radio buttons share one mapping and never move the keyboard,
        // even on focus.
        case kCtlButton:
        case kCtlCheckBox:
        case kCtlRadioButton:
            switch (code) {
                case BN_CLICKED:
                    return {kFormEventOnClick, 0};
                case BN_DBLCLK:
                    return {kFormEventOnDblClick, 0};
                case BN_SETFOCUS:
                    return {kFormEventOnSetFocus, 0};
                case BN_KILLFOCUS:
                    return {kFormEventOnKillFocus, 0};
                default:
                    break;
            }
            break;
        case kCtlLabel:
            // A label reports only double-clicks.
            if (code == STN_DBLCLK) return {kFormEventOnDblClick, 0};
            break;
        default:
            break;
    }
    return {};
}

// ------------------------------------------------------------ CFormPage --

CFormPage::CFormPage(CForm* form, int pageIndex, CFormPropertySheet* sheet)
    : win::PropertyPage(form->GetPage(pageIndex)->m_template),
      m_form(form),
      m_pageIndex(pageIndex),
      m_sheet(sheet) {
    // PSP_PREMATURE makes the page window at sheet creation, so every page runs OnInitDialog up
    // front, and the form's OnLoad can wait for the last page's notice.
    m_psp.dwFlags &= ~PSP_HASHELP;
    m_psp.dwFlags |= PSP_PREMATURE;
    if (form->GetPage(pageIndex)->m_rtl) m_psp.dwFlags |= PSP_RTLREADING;
}

CFormPage::~CFormPage() = default;

// Without a record source a page is always writable. With one, the source's layer (if it has one)
// must be open for editing, and the sheet must not be in mode 1.
bool CFormPage::IsWritable() const {
    const FormRecordSource* source = m_sheet->GetRecordSource();
    if (!source) return true;
    return (!source->layer || source->layer->IsOpenForEdit()) && m_sheet->GetMode() != 1;
}

// Clears the remembered failing control, then runs the form's data exchange for this page. If a
// control fails, its window is kept for WM_FORMSHEET_SHOWPAGE to focus, and the exception is
// rethrown so the exchange still reports failure.
bool CFormPage::Exchange(bool save) {
    m_failedControl = nullptr;
    bool ok = UpdateDialogData(GetSafeHwnd(), save, [&](CDataExchange* dx) {
        try {
            m_form->DoDataExchange(dx, m_pageIndex);
        } catch (const DataExchangeFailure&) {
            m_failedControl = dx->m_hWndLastControl;
            throw;
        }
    });
    return ok;
}

void CFormPage::Fire(int eventId) {
    const CFormPageDef* def = m_form->GetPage(m_pageIndex);
    if (def) FireEvent(def->m_scriptObject, eventId);
}

void CFormPage::FireControl(CFormControl& control, int eventId) {
    FireEvent(control.ScriptObject(), eventId);
}

// A negative action always lowers the keyboard, and zero does nothing. A positive action raises it
// only on an editable sheet, when the control's mode is 1 or its mode is 2 and the form's mode is
// nonzero. For example, control mode 2 with form mode 0 leaves the keyboard down.
void CFormPage::Sip(CFormControl& control, int action) {
    if (action < 0) {
        SipPreference(GetSafeHwnd(), kSipDown);
        return;
    }
    if (action == 0 || !m_sheet->IsEditable()) return;
    if (control.SipMode() == 1 || (control.SipMode() == 2 && m_form->SipMode() != 0))
        SipPreference(GetSafeHwnd(), kSipUp);
}

// Reloads each sub-table control's rows for the current record, keyed by the link field's text;
// writeBack is handed to Refresh. The first failure shows the list's write error and stops with
// false, so later sub-tables are not refreshed.
bool CFormPage::RefreshSubTables(bool writeBack) {
    CFormPageDef* def = m_form->GetPage(m_pageIndex);
    if (!def) return true;
    for (auto& c : def->m_controls)
        if (c->Type() == kCtlSubTable && c->TableList()) {
            const WString link = LinkValue(*m_form, *c);
            if (c->TableList()->Refresh(link.c_str(), writeBack)) continue;
            // The rows stay as the user left them, to be written again.
            MessageBox(GetSafeHwnd(), c->TableList()->WriteError().c_str(),
                       res::LoadStringText(nullptr, IDS_APP_TITLE).c_str(), MB_OK | MB_ICONERROR);
            return false;
        }
    return true;
}

bool CFormPage::OnInitDialog() {
    // The editable state is set before the form builds the page, and the same rule then enables or
    // disables the page's controls after base initialisation.
    m_form->SetEditable(m_sheet->IsEditable() && IsWritable());
    m_form->InitPage(GetSafeHwnd(), m_pageIndex);
    win::PropertyPage::OnInitDialog();
    m_form->EnablePageControls(GetSafeHwnd(), m_pageIndex, m_sheet->IsEditable() && IsWritable());
    Fire(kFormEventOnLoad);
    if (m_sheet->GetRecordSource()) (void)RefreshSubTables(false);  // a reload cannot fail
    // Posted rather than sent, so the sheet counts the page as created only after this
    // initialisation returns.
    PostMessage(m_sheet->GetSafeHwnd(), WM_FORMSHEET_PAGECREATED, static_cast<WPARAM>(m_pageIndex),
                0);
    // Record values are loaded into the form first; Exchange(false) then pushes them into the
    // controls.
    if (m_sheet->GetRecordSource()) m_form->LoadPageValues(m_pageIndex);
    Exchange(false);
    return true;
}

// Values are reloaded on every activation so the page shows the form's current state. OnSetActive
// fires only if the base class accepted the activation.
bool CFormPage::OnSetActive() {
    const bool accepted = win::PropertyPage::OnSetActive();
    if (m_sheet->GetRecordSource()) m_form->LoadPageValues(m_pageIndex);
    Exchange(false);
    if (accepted) Fire(kFormEventOnSetActive);
    return accepted;
}

// Returning false keeps this page active. With a writable source, controls are read back and the
// record values saved. With a read-only source nothing is read back. With no source, controls are
// only read back.
bool CFormPage::OnKillActive() {
    const bool source = m_sheet->GetRecordSource() != nullptr;
    if (source && IsWritable()) {
        if (!Exchange(true)) return false;
        // (The exchange asked the same rule: a refusal here keeps the page.)
        if (!m_form->SavePageValues(m_pageIndex)) return false;
    } else if (!source) {
        if (!Exchange(true)) return false;
    }
    SipPreference(GetSafeHwnd(), kSipDown);
    Fire(kFormEventOnKillActive);
    return true;
}

bool CFormPage::OnApply() {
    // A read-only page skips the exchange. On failure, the sheet is asked to show this page, where
    // the failed control gets focus.
    if (IsWritable() && !Exchange(true)) {
        PostMessage(m_sheet->GetSafeHwnd(), WM_FORMSHEET_SHOWPAGE, static_cast<WPARAM>(m_pageIndex),
                    0);
        return false;
    }
    // Rows of a related table that cannot be written keep the sheet open.
    if (m_sheet->GetRecordSource() && IsWritable() && !RefreshSubTables(true)) {
        PostMessage(m_sheet->GetSafeHwnd(), WM_FORMSHEET_SHOWPAGE, static_cast<WPARAM>(m_pageIndex),
                    0);
        return false;
    }
    Fire(kFormEventOnOK);
    return true;
}

// Without a record source, or on a read-only page, OnOK fires straight away. With a writable
// source it fires only once sub-table rows were written.
void CFormPage::OnOK() {
    if (m_sheet->GetRecordSource() && IsWritable() && !RefreshSubTables(true)) return;
    Fire(kFormEventOnOK);
}

void CFormPage::OnCancel() {
    Fire(kFormEventOnCancel);
}

// Only ids in the form control range are handled here. A click on an enabled image box opens the
// picture chooser. Any control with a script object has the command consumed, even when the
// mapping gives no event.
bool CFormPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id >= kFirstFormControlId && id <= kLastFormControlId) {
        CFormControl* control = m_form->GetControlById(m_pageIndex, id);
        if (control && control->Type() == kCtlImageBox && code == STN_CLICKED &&
            IsWindowEnabled(control->Hwnd())) {
            ChoosePicture(*control);
            return true;
        }
        if (control && control->ScriptObject()) {
            const FormNotification n = MapFormNotification(control->Type(), code, false);
            if (n.sip) Sip(*control, n.sip);
            if (n.event) FireControl(*control, n.event);
            return true;
        }
    }
    return win::PropertyPage::OnCommand(wParam, lParam);
}

// Sub-table list views hand label edits and clicks to their TableList. Under list-view rules, TRUE
// for LVN_BEGINLABELEDIT stops the edit, and TRUE for LVN_ENDLABELEDIT keeps the new text.
bool CFormPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (nm && nm->idFrom >= static_cast<uintptr_t>(kFirstFormControlId) &&
        nm->idFrom <= static_cast<uintptr_t>(kLastFormControlId)) {
        CFormControl* control = m_form->GetControlById(m_pageIndex, static_cast<int>(nm->idFrom));
        if (control && control->Type() == kCtlSubTable && control->TableList()) {
            if (nm->code == LVN_BEGINLABELEDIT) {
                const auto* info = reinterpret_cast<const NMLVDISPINFO*>(nm);
                *result = control->TableList()->OnBeginLabelEdit(info->item.iItem) ? TRUE : FALSE;
                return true;
            }
            if (nm->code == LVN_ENDLABELEDIT) {
                const auto* info = reinterpret_cast<const NMLVDISPINFO*>(nm);
                *result = control->TableList()->OnEndLabelEdit(info->item.iItem, info->item.pszText)
                              ? TRUE
                              : FALSE;
                return true;
            }
            if (nm->code == NM_CLICK || nm->code == NM_DBLCLK) {
                const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(nm);
                if (nm->code == NM_CLICK)
                    control->TableList()->OnClick(click->iItem, click->iSubItem);
                else
                    control->TableList()->OnDoubleClick(click->iItem);
                *result = 0;
                return true;
            }
            // Item changes on a sub-table list are consumed with no further action.
            if (nm->code == LVN_ITEMCHANGED) {
                *result = 0;
                return true;
            }
        }
        if (control && control->ScriptObject()) {
            const FormNotification n = MapFormNotification(control->Type(), nm->code, true);
            if (n.sip) Sip(*control, n.sip);
            if (n.event) FireControl(*control, n.event);
            // Unlike WM_COMMAND, a notification is consumed only when the mapping produced an
            // event or a SIP action; otherwise it reaches the base class.
            if (n.event || n.sip) {
                *result = 0;
                return true;
            }
        }
    }
    return win::PropertyPage::OnNotify(wParam, lParam, result);
}

// While dragging, the thumb position comes in the message and is read as a signed 16-bit value. At
// the end of a drag it is read from the slider. The value is written as decimal text to the
// slider's left or top buddy, if any.
void CFormPage::OnSliderScroll(HWND slider, WORD code, WORD position) {
    CFormControl* control = m_form->GetControlByWindow(slider);
    if (!control || control->Type() != kCtlSlider) return;
    int pos = 0;
    if (code == TB_THUMBTRACK)
        pos = static_cast<int16_t>(position);
    else if (code == TB_ENDTRACK)
        pos = static_cast<int>(SendMessage(slider, TBM_GETPOS, 0, 0));
    else
        return;
    HWND buddy = reinterpret_cast<HWND>(SendMessage(slider, TBM_GETBUDDY, TRUE, 0));
    if (buddy) SetWindowText(buddy, text::Format(u"%d", pos).c_str());
}

// Only enabled form controls with a text or back colour are coloured; the value -1 means unset.
// Default() runs first so the standard settings are in place before being overridden. The returned
// brush paints the background and is created once per control id, then cached in m_brushes.
LRESULT CFormPage::OnControlColour(HDC dc, HWND hwnd, bool& handled) {
    handled = false;
    const int id = GetDlgCtrlID(hwnd);
    if (id < kFirstFormControlId || id > kLastFormControlId || !IsWindowEnabled(hwnd)) return 0;
    CFormControl* control = m_form->GetControlById(m_pageIndex, id);
    if (!control) return 0;
    const COLORREF none = static_cast<COLORREF>(-1);
    if (control->TextColor() == none && control->BackColor() == none) return 0;
    LRESULT r = Default();
    if (control->TextColor() != none) SetTextColor(dc, control->TextColor());
    if (control->BackColor() != none) {
        gdi::OwnedBrush& brush = m_brushes[id];
        if (!brush) brush.reset(CreateSolidBrush(control->BackColor()));
        SetBkColor(dc, control->BackColor());
        r = reinterpret_cast<LRESULT>(brush.get());
    }
    handled = true;
    return r;
}

void CFormPage::ChoosePicture(CFormControl& control) {
    WString current = control.PicturePath();
    // A stored path that does not exist as given is resolved through the form, for example
    // relative to the form's folder.
    if (!current.empty() && !FileExists(current)) current = m_form->ResolvePath(current);
    CFileDialogEx dialog(true, u"bmp", current.c_str(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         kPictureFilter, GetSafeHwnd());
    const WString folder = CPath(WStringView(current)).GetDirectory();
    // The dialog opens in the current picture's folder, or the form's folder when there is none.
    // Cancelling leaves the picture as it was.
    dialog.m_ofn.initialDir = folder.empty() ? m_form->Folder() : folder;
    if (dialog.DoModal() != IDOK) return;
    m_form->LoadImageControl(control, dialog.GetPathName());
}

LRESULT CFormPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_FORMPAGE_EXCHANGE:
            // Lets other code run an exchange on this page; the result is 1 on success, 0 on
            // failure.
            return Exchange(wParam != 0) ? 1 : 0;
        case WM_FORMPAGE_REFRESH:
            if (m_sheet->GetRecordSource()) (void)RefreshSubTables(false);  // a reload cannot fail
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // Only scroll messages from a control (non-null lParam) reach the slider handler;
            // window scroll bars are ignored.
            if (lParam)
                OnSliderScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: {
            bool handled = false;
            LRESULT r = OnControlColour(reinterpret_cast<HDC>(wParam),
                                        reinterpret_cast<HWND>(lParam), handled);
            if (handled) return r;
            break;
        }
        // Controls are detached and the page's window handle cleared so the form keeps no stale
        // windows once the page is gone. The message then continues to the base class.
        case WM_DESTROY: {
            Fire(kFormEventOnUnload);
            if (CFormPageDef* def = m_form->GetPage(m_pageIndex)) {
                for (auto& c : def->m_controls) c->DetachWindow();
                def->m_hwnd = nullptr;
            }
            break;
        }
        default:
            break;
    }
    return win::PropertyPage::WindowProc(msg, wParam, lParam);
}

// --------------------------------------------------- CFormPropertySheet --

CFormPropertySheet::CFormPropertySheet(CForm* form, FormRecordSource* source, bool editable,
                                       int mode, UINT captionId, HWND parent, UINT selectPage)
    : CPropertySheetExt(captionId, parent, selectPage),
      m_form(form),
      m_source(source),
      m_editable(editable),
      m_mode(mode) {
    // A null source is passed on as well, so the form is unbound.
    if (m_form) m_form->BindToTable(source);
    BuildPages(form);
}

CFormPropertySheet::CFormPropertySheet(CForm* form, UINT captionId, HWND parent, UINT selectPage)
    : CPropertySheetExt(captionId, parent, selectPage), m_form(form) {
    // This sheet has no record source, so pages exchange values with the form only, and IsWritable
    // is always true.
    if (m_form) m_form->BindToTable(nullptr);
    BuildPages(form);
}

CFormPropertySheet::~CFormPropertySheet() {
    // The window is destroyed while the form is still attached, so the unload events still reach
    // it.
    if (GetSafeHwnd()) DestroyWindow();
    if (m_form) m_form->DetachSheet(this);
    // The record source dies with the sheet that made it.
    if (m_form) m_form->ForgetRecordSource(m_source);
    if (m_tabImages) ImageList_Destroy(m_tabImages);
}

// Each page is owned by m_pages and added to the sheet in form order, so page index i matches
// m_pages[i].
void CFormPropertySheet::BuildPages(CForm* form) {
    if (!form) return;
    // The templates name the shell's extra classes when it offers them.
    if (HasExtraControls()) InitExtraControls();
    for (int i = 0; i < form->GetPageCount(); ++i) {
        m_pages.push_back(std::make_unique<CFormPage>(form, i, this));
        AddPage(m_pages.back().get());
    }
    form->AttachSheet(this);
    if (form->IsRightToLeft()) m_psh.dwFlags |= PSH_RTLREADING;
}

CFormPage* CFormPropertySheet::FindPageWindow(HWND window) const {
    // A null window never matches, even against a page whose window is not yet made.
    for (const auto& p : m_pages)
        if (window && p->GetSafeHwnd() == window) return p.get();
    return nullptr;
}

// Each page with a window is asked to reload its sub-tables. Because the message is posted, the
// reload happens later on the page's thread.
void CFormPropertySheet::PostRefresh() {
    for (const auto& p : m_pages)
        if (p->GetSafeHwnd()) PostMessage(p->GetSafeHwnd(), WM_FORMPAGE_REFRESH, 0, 0);
}

bool CFormPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of zero covers button clicks and menu commands. Before IDOK goes through, the
    // result is preset to true and the form's OnOK script runs. If the script sets the result to
    // false, the command is swallowed and the sheet stays open. IDCANCEL fires OnCancel but cannot
    // be blocked.
    if (m_form && HIWORD(wParam) == 0) {
        if (LOWORD(wParam) == IDOK) {
            IScriptServices* services = GetScriptServices();
            services->SetEventResultBool(true);
            if (m_form->MadeScriptObject())
                services->FireScriptEvent(m_form->MadeScriptObject(), kFormEventOnOK, false, 0);
            if (!services->GetEventResultBool(true)) return true;
        } else if (LOWORD(wParam) == IDCANCEL) {
            FireEvent(m_form->MadeScriptObject(), kFormEventOnCancel);
        }
    }
    return CPropertySheetExt::OnCommand(wParam, lParam);
}

bool CFormPropertySheet::OnInitDialog() {
    const bool r = CPropertySheetExt::OnInitDialog();
    if (HWND tab = GetTabControl()) {
        // Every tab gets image 0 of this strip, and only when the strip loads.
        m_tabImages = win::LoadScaledImageList(res::GetProgramModule(),
                                               MAKEINTRESOURCE(static_cast<WORD>(IDB_OPTION_TABS)),
                                               16, 1, kMaskColour);
        if (m_tabImages) {
            SendMessage(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_tabImages));
            for (const auto& p : m_pages) SetPageImage(p.get(), 0);
        }
    }
    return r;
}

LRESULT CFormPropertySheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ACTIVATE:
            // A nonzero low word is an activation, mapped to OnSetActive, and zero to
            // OnKillActive.
            if (m_form)
                FireEvent(m_form->MadeScriptObject(),
                          LOWORD(wParam) ? kFormEventOnSetActive : kFormEventOnKillActive);
            break;
        case WM_FORMSHEET_PAGECREATED:
            // The form's OnLoad fires only on the notice from the highest page index.
            if (m_form && static_cast<int>(wParam) == GetFormPageCount() - 1)
                FireEvent(m_form->MadeScriptObject(), kFormEventOnLoad);
            return 0;
        case WM_FORMSHEET_SHOWPAGE: {
            const int index = static_cast<int>(wParam);
            // After a failed apply, the page is shown and focus goes back to the control that
            // failed, if its window still exists.
            if (SetActivePage(index)) {
                if (CFormPage* page = index < GetFormPageCount()
                                          ? m_pages[static_cast<size_t>(index)].get()
                                          : nullptr)
                    if (HWND failed = page->GetFailedControl(); failed && IsWindow(failed))
                        SetFocus(failed);
            }
            return 0;
        }
        case WM_DESTROY:
            if (m_form) {
                // OnUnload fires for the form, and the sheet detaches itself before the window
                // goes away.
                FireEvent(m_form->MadeScriptObject(), kFormEventOnUnload);
                m_form->DetachSheet(this);
            }
            break;
        default:
            break;
    }
    return CPropertySheetExt::WindowProc(msg, wParam, lParam);
}

// ----------------------------------------------------------- CFormSheet --

void CFormSheet::PreCreateSheet(DialogTemplate& tmpl) {
    // Defaults are applied before the sheet is made, so each page's first exchange shows them.
    if (m_form) m_form->ApplyDefaultValues();
    CFormPropertySheet::PreCreateSheet(tmpl);
}

bool CFormSheet::OnInitDialog() {
    const bool r = CFormPropertySheet::OnInitDialog();
    if (!m_form) return r;
    // A non-empty form caption replaces the untitled caption resource.
    if (!m_form->Caption().empty()) SetWindowText(GetSafeHwnd(), m_form->Caption().c_str());
    // With tabs hidden, the user cannot switch pages from the tab row.
    if (!m_form->TabsVisible())
        if (HWND tab = GetTabControl()) ShowWindow(tab, SW_HIDE);
    return r;
}

// ---------------------------------------------------------------- CForm --

bool CForm::RunModal() {
    // The parent is the main window, or the active view when the main window is a frame that has
    // one. The sheet has no Apply or Help button and follows the language's reading direction.
    // Only OK returns true.
    HWND parent = win::GetMainWindow();
    if (auto* frame = dynamic_cast<win::FrameWnd*>(win::Wnd::FromHandlePermanent(parent)))
        if (win::View* view = frame->GetActiveView()) parent = view->GetSafeHwnd();
    CFormSheet sheet(this, IDS_UNTITLED_FORM, parent, 0);
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    if (GetLanguageModule()->IsRightToLeft()) sheet.m_psh.dwFlags |= PSH_RTLREADING;
    return sheet.DoModal() == IDOK;
}
