// Setting up the controls of a page window: fonts, limits, list entries,
// pickers, ranges, buddies, pictures and related-table lists.
#include <algorithm>
#include <cmath>

#include "core/dialog_ext.h"
#include "core/path.h"
#include "formats/dbf/dbf_table.h"
#include "formats/raster/image_loading.h"
#include "map/services/preferences.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "shell/forms/forms.h"
#include "shell/forms/table_list.h"

namespace {

constexpr UINT kCapEditAllWords = 0x401;

void SetFont(HWND hwnd, HFONT font) {
    if (hwnd && font) SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// The locale from the preferences that combo and list boxes sort their entries by; 0 without
// preferences, and the controls then keep their own locale.
DWORD SortLocale() {
    IPreferences* prefs = GetPreferences();
    return prefs ? prefs->Data().locale.lcid : 0;
}

// Finds a buddy by control name among the page's edits only. An empty name, a control of another
// type or one without a window yields null, and the slider or up-down then gets no buddy.
HWND BuddyEdit(const CFormPageDef& page, const WString& name) {
    if (name.empty()) return nullptr;
    for (const auto& c : page.m_controls)
        if (c->Name() == name && c->Type() == kCtlEdit) return c->Hwnd();
    return nullptr;
}

}  // namespace

// Binds the page definition to its window, sets the fonts and prepares each control by type. The
// page window takes the page's font, else the form's, else the program font; each control prefers
// its own font, then the form's, then the program font.
void CForm::InitPage(HWND pageWindow, int page) {
    CFormPageDef* def = GetPage(page);
    if (!def) return;
    def->m_hwnd = pageWindow;
    const HFONT dialogFont = GetProgramFont();
    const HFONT pageFont = def->m_font ? def->m_font.get() : m_font ? m_font.get() : dialogFont;
    SetFont(pageWindow, pageFont);
    // One walk over the page's children finds every control's window.
    for (auto& cp : def->m_controls) cp->AttachWindow(nullptr);
    for (HWND child : GetChildren(pageWindow)) {
        const int index = GetDlgCtrlID(child) - kFirstFormControlId;
        if (index >= 0 && index < static_cast<int>(def->m_controls.size()))
            def->m_controls[static_cast<size_t>(index)]->AttachWindow(child);
    }
    const DWORD lcid = SortLocale();
    const DbfHandle table = m_source && m_source->table ? m_source->table->Table() : nullptr;
    for (auto& cp : def->m_controls) {
        CFormControl& c = *cp;
        HWND hwnd = c.Hwnd();
        if (!hwnd) continue;
        SetFont(hwnd, c.Font() ? c.Font() : m_font ? m_font.get() : dialogFont);
        switch (c.Type()) {
            case kCtlEdit:
                // The edit's text limit is the DBF field's length, so the user cannot type more
                // than the field holds.
                if (table && c.Field() >= 0)
                    SendMessage(hwnd, EM_LIMITTEXT,
                                static_cast<WPARAM>(DbfGetFieldLength(table, c.Field())), 0);
                // A Capitalize setting of 2 sends kCapEditAllWords with wParam 1.
                if (c.Capitalize() == 2) SendMessage(hwnd, kCapEditAllWords, 1, 0);
                break;
            case kCtlComboBox:
                if (lcid) SendMessage(hwnd, CB_SETLOCALE, lcid, 0);
                FillComboBox(c);
                break;
            case kCtlListBox:
                if (lcid) SendMessage(hwnd, LB_SETLOCALE, lcid, 0);
                FillListBox(c);
                break;
            case kCtlDateTime: {
                // The picker is first set to the current time so that it holds a valid date. With
                // DTS_SHOWNONE it is then set to "none", so an empty value is not shown as today.
                SYSTEMTIME now{};
                GetLocalTime(&now);
                SendMessage(hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
                if (GetWindowLong(hwnd, GWL_STYLE) & DTS_SHOWNONE)
                    SendMessage(hwnd, DTM_SETSYSTEMTIME, GDT_NONE, 0);
                if (!c.Format().empty())
                    SendMessage(hwnd, DTM_SETFORMAT, 0,
                                reinterpret_cast<LPARAM>(c.Format().c_str()));
                break;
            }
            case kCtlSlider:
                // TBM_SETRANGE takes the lower bound in the low word and the upper bound in the
                // high word of lParam; TRUE redraws.
                SendMessage(hwnd, TBM_SETRANGE, TRUE,
                            static_cast<LPARAM>(MAKELONG(c.Lower(), c.Upper())));
                if (HWND buddy = BuddyEdit(*def, c.Buddy()))
                    SendMessage(hwnd, TBM_SETBUDDY, TRUE, reinterpret_cast<LPARAM>(buddy));
                break;
            case kCtlUpDown:
                // UDM_SETRANGE32 takes full 32-bit bounds, the lower one in wParam and the upper
                // one in lParam.
                SendMessage(hwnd, UDM_SETRANGE32, static_cast<WPARAM>(c.Lower()), c.Upper());
                if (HWND buddy = BuddyEdit(*def, c.Buddy()))
                    SendMessage(hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
                break;
            case kCtlImageBox:
                c.ForgetPicture();
                break;
            case kCtlSubTable:
                if (c.TableList()) {
                    // A related-table list is read-only when the form is not editable or the
                    // control is marked read-only. A data-table path that resolves to empty is
                    // passed as null.
                    c.TableList()->SetReadOnly(!m_editable || c.ReadOnly());
                    const WString path = ResolvePath(c.DataTable());
                    c.TableList()->Open(path.empty() ? nullptr : path.c_str(),
                                        c.FieldName().c_str());
                }
                break;
            default:
                break;
        }
    }
}

// Empties both the window's list and the control's stored items.
void CForm::ClearComboItems(CFormControl& control) {
    if (control.Hwnd()) SendMessage(control.Hwnd(), CB_RESETCONTENT, 0, 0);
    control.ClearListItems();
}

void CForm::ClearListItems(CFormControl& control) {
    if (control.Hwnd()) SendMessage(control.Hwnd(), LB_RESETCONTENT, 0, 0);
    control.ClearListItems();
}

// Each entry's item data is the index of its value/text pair, because sorting may move entries;
// ExchangeListValue finds values through it. A combo limited to its list shows the pairs' texts. A
// free-text combo shows the values, so a picked entry puts the value itself in the edit.
void CForm::FillComboBox(CFormControl& c) {
    if (!c.Hwnd()) return;
    SendMessage(c.Hwnd(), CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < c.Items().Count(); ++i) {
        const CValueTextPair& pair = c.Items().At(i);
        const WString& shown = c.LimitToList() ? pair.text : pair.value;
        const LRESULT at =
            SendMessage(c.Hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        // An entry that fails to be added (a negative answer) gets no item data.
        if (at >= 0) SendMessage(c.Hwnd(), CB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
}

void CForm::FillListBox(CFormControl& c) {
    if (!c.Hwnd()) return;
    SendMessage(c.Hwnd(), LB_RESETCONTENT, 0, 0);
    size_t longestEntry = 0;
    size_t longestValue = 0;
    for (int i = 0; i < c.Items().Count(); ++i) {
        const CValueTextPair& pair = c.Items().At(i);
        // With ShowValues each entry is the value and the text separated by a tab, and a tab stop
        // is set below for them.
        const WString shown = c.ShowValues() ? pair.value + u"\t" + pair.text : pair.text;
        longestEntry = std::max(longestEntry, shown.size());
        longestValue = std::max(longestValue, pair.value.size());
        const LRESULT at =
            SendMessage(c.Hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        if (at >= 0) SendMessage(c.Hwnd(), LB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
    // The horizontal extent is the longest entry's character count times the dialog base width: 20
    // characters with baseX 8 give 160. The tab stop is the longest value's count times baseX / 4:
    // 6 characters with baseX 8 give 12.
    const int baseX = LOWORD(GetDialogBaseUnits());
    SendMessage(c.Hwnd(), LB_SETHORIZONTALEXTENT,
                static_cast<WPARAM>(static_cast<int>(longestEntry) * baseX), 0);
    if (c.ShowValues()) {
        int stop = static_cast<int>(longestValue) * baseX / 4;
        SendMessage(c.Hwnd(), LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    }
}

// Writes the slider's position as decimal text into its buddy window; nothing happens when it has
// no buddy.
void CForm::ShowSliderBuddy(CFormControl& c) {
    if (!c.Hwnd()) return;
    HWND buddy = reinterpret_cast<HWND>(SendMessage(c.Hwnd(), TBM_GETBUDDY, TRUE, 0));
    if (!buddy) return;
    const int pos = static_cast<int>(SendMessage(c.Hwnd(), TBM_GETPOS, 0, 0));
    SetWindowText(buddy, text::Format(u"%d", pos).c_str());
}

// The shown text is the path as given, or only the file name when the file lies in the form's
// folder (m_folder, compared without case). A bare file name is loaded through ResolvePath.
void CForm::LoadImageControl(CFormControl& c, const WString& path) {
    const CPath p{WStringView(path)};
    const WString folder = p.GetDirectory();
    WString full = path;
    if (folder.empty()) {
        c.SetText(path);
        full = ResolvePath(path);
    } else if (text::EqualsNoCase(folder, m_folder)) {
        c.SetText(p.GetFileName());
    } else {
        c.SetText(path);
    }
    if (!c.Hwnd()) return;
    // Draws off-screen into a bitmap the size of the control's client area: a light grey
    // background, then the image scaled by the smaller of the two ratios and centred. For example,
    // a 400x200 image in a 100x100 box scales by 0.25 to 100x50, placed at x 0, y 25.
    RECT client{};
    GetClientRect(c.Hwnd(), &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP old = SelectObject(dc, c.MakePicture(screen, width, height));
    RECT all{0, 0, width, height};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    CImageBitmap image;
    if (!path.empty() && image.LoadFile(full)) {
        BITMAP info{};
        GetObject(image.GetSafeHandle(), sizeof info, &info);
        // A negative bmHeight marks a top-down bitmap, so the absolute value is the height. A zero
        // size, or a missing or unreadable file, leaves only the grey background.
        if (info.bmWidth > 0 && info.bmHeight != 0) {
            const int imageHeight = std::abs(static_cast<int>(info.bmHeight));
            const double scale = std::min(static_cast<double>(width) / info.bmWidth,
                                          static_cast<double>(height) / imageHeight);
            const int w = static_cast<int>(info.bmWidth * scale);
            const int h = static_cast<int>(imageHeight * scale);
            HDC src = CreateCompatibleDC(screen);
            HBITMAP oldSrc = SelectObject(src, image.GetSafeHandle());
            // COLORONCOLOR drops removed rows and columns rather than blending them.
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, (width - w) / 2, (height - h) / 2, w, h, src, 0, 0, info.bmWidth,
                       imageHeight, SRCCOPY);
            SelectObject(src, oldSrc);
            DeleteDC(src);
        }
    }
    // The bitmap is deselected and the memory DC deleted before the bitmap is handed to the static
    // control with STM_SETIMAGE.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    c.PictureShown();
    SendMessage(c.Hwnd(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(c.Picture()));
}
