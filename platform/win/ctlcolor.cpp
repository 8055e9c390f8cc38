/*
 * Works out the colours and background brush used to draw a control. It picks the WM_CTLCOLOR*
 * message that fits the control's class and style, puts system-colour defaults into a DC and sends
 * that message to the parent. The drop-down list of a combo box sends it to the combo's parent
 * instead. If the parent answers with a brush, the text and background colours it set on the DC
 * replace the defaults. ControlColors::Background later returns that brush, or a system brush that
 * matches the default background.
 */
#include "platform/win/ctlcolor.h"

#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/theme.h"

namespace win {

namespace {

// Class names are compared without regard to case, and any class not listed gets
// WM_CTLCOLORSTATIC. A combo box counts as edit-like unless (style & 3) is CBS_DROPDOWNLIST (3),
// so CBS_SIMPLE (1) and CBS_DROPDOWN (2) fall into the edit branch, while a drop-down list falls
// through to WM_CTLCOLORLISTBOX. The out flag is set only for the edit and list-box messages, and
// it selects a window background over a button face.
UINT ColorMessage(HWND control, bool* window) {
    WString cls = GetClassNameText(control);
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(control, GWL_STYLE));
    UINT msg = WM_CTLCOLORSTATIC;
    bool editLike = text::EqualsNoCase(cls, u"EDIT") ||
                    (text::EqualsNoCase(cls, u"COMBOBOX") && (style & 3) != CBS_DROPDOWNLIST);
    if (editLike)
        msg = (style & ES_READONLY) || !IsWindowEnabled(control) ? WM_CTLCOLORSTATIC
                                                                 : WM_CTLCOLOREDIT;
    else if (text::EqualsNoCase(cls, u"LISTBOX") || text::EqualsNoCase(cls, u"COMBOBOX") ||
             text::EqualsNoCase(cls, u"ComboLBox"))
        msg = WM_CTLCOLORLISTBOX;
    else if (text::EqualsNoCase(cls, u"BUTTON") || text::EqualsNoCase(cls, u"TTBUTTON"))
        msg = WM_CTLCOLORBTN;
    else if (text::EqualsNoCase(cls, u"SCROLLBAR"))
        msg = WM_CTLCOLORSCROLLBAR;
    *window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    return msg;
}

}  // namespace

ControlColors QueryControlColors(HWND control, HDC paintDc) {
    ControlColors c;
    bool window = false;
    UINT msg = ColorMessage(control, &window);
    c.text = GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    c.background = GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE);
    HWND parent = GetParent(control);
    // A drop-down list asks its combo box's parent.
    if (text::EqualsNoCase(GetClassNameText(control), u"ComboLBox") && parent)
        parent = GetParent(parent);
    // With no paint DC, a memory DC is created only to carry the colours to the parent and back.
    // It is freed again before returning.
    HDC dc = paintDc ? paintDc : CreateCompatibleDC(nullptr);
    SetTextColor(dc, c.text);
    SetBkColor(dc, c.background);
    // A control with no parent keeps the system defaults, because r stays 0.
    LRESULT r = parent ? SendMessage(parent, msg, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(control))
                       : 0;
    // A nonzero reply is taken as the brush. The colours are read back from the DC because the
    // parent sets them there, not in its return value.
    if (r) {
        c.brush = reinterpret_cast<HBRUSH>(r);
        c.text = GetTextColor(dc);
        c.background = GetBkColor(dc);
        c.fromParent = true;
    }
    if (!paintDc) DeleteDC(dc);
    return c;
}

ControlColors QueryControlColors(HWND control) {
    return QueryControlColors(control, nullptr);
}

// Without a parent brush, this picks COLOR_WINDOW only when the background equals that system
// colour. A button therefore gets COLOR_BTNFACE.
HBRUSH ControlColors::Background() const {
    return brush ? brush
                 : GetSysColorBrush(background == GetSysColor(COLOR_WINDOW) ? COLOR_WINDOW
                                                                            : COLOR_BTNFACE);
}

}  // namespace win
