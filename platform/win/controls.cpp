// BUTTON, STATIC, EDIT and SCROLLBAR, and the dialog item helpers.
#include "platform/win/controls.h"

#include <algorithm>

#include "platform/win/clipboard.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/dialog.h"
#include "platform/win/list_actions.h"
#include "platform/win/look.h"
#include "platform/win/nonclient.h"
#include "platform/win/shown_line.h"
#include "platform/win/window_impl.h"

using namespace win::detail;

namespace {

// Reads the window's style bits. Every control here branches on them afresh in each message rather
// than caching them, so a style changed by SetWindowLongPtr or BM_SETSTYLE takes effect at once.
DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
}
// Returns the parent held in the window's own record, or null when the handle has no record.
// Notifications and WM_DRAWITEM are sent to this window.
HWND Parent(HWND h) {
    Window* w = Find(h);
    return w ? w->parent : nullptr;
}
// Uses the signed GET_X_LPARAM and GET_Y_LPARAM, so a captured pointer left of or above the
// control yields negative coordinates rather than large positive ones.
POINT PointOf(LPARAM lp) {
    return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
}
// Uses a half-open test that leaves out the right and bottom edges. In a client area 80 wide, x =
// 79 is inside and x = 80 is not.
bool InClient(HWND h, POINT p) {
    RECT r;
    GetClientRect(h, &r);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// ---------------------------------------------------------------- BUTTON

struct ButtonState : ControlState {
    // Holds BST_UNCHECKED, BST_CHECKED, or 2 (indeterminate) for the three-state types.
    WPARAM check = BST_UNCHECKED;
    // Gives the pressed look while the pen or Space is held. Release, loss of capture and loss of
    // focus clear it.
    bool pushed = false;
    bool focused = false;
    // Holds the bitmap set by BM_SETIMAGE. The next BM_SETIMAGE hands it back to the caller, and
    // nothing here deletes it.
    HGDIOBJ image = nullptr;
};

// Matches both manual and automatic radio buttons.
bool IsRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The buttons of the radio group holding `button`: from the previous
// WS_GROUP sibling up to the next one.
std::vector<HWND> RadioGroup(HWND button) {
    std::vector<HWND> sibs = GetChildren(Parent(button));
    auto it = std::find(sibs.begin(), sibs.end(), button);
    // A button that is not found among its parent's children forms a group of one.
    if (it == sibs.end()) return {button};
    // Walks back from the button to the nearest sibling carrying WS_GROUP, or to the first child
    // when there is none.
    auto first = it;
    while (first != sibs.begin() && !(Style(*first) & WS_GROUP)) --first;
    std::vector<HWND> out;
    // Collects forward until the next sibling with WS_GROUP. For siblings A(group) B C D(group) E,
    // asking for C yields A, B, C. Asking for D yields D and E.
    for (auto i = first; i != sibs.end(); ++i) {
        if (i != first && (Style(*i) & WS_GROUP)) break;
        out.push_back(*i);
    }
    return out;
}

// Has the parent draw the button by sending it a DRAWITEMSTRUCT. The item state is built from
// pushed, enabled and focused. WM_PAINT passes its paint DC. A state change passes null, and a
// window DC is then borrowed for the drawing.
void DrawOwnerButton(HWND h, ButtonState* st, HDC dc, UINT action) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    dis.itemAction = action;
    dis.itemState = (st->pushed ? ODS_SELECTED : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED) |
                    (st->focused ? ODS_FOCUS : 0);
    dis.hwndItem = h;
    // A DC fetched here is released after the parent has drawn. A DC passed in stays with the
    // caller.
    bool own = !dc;
    dis.hDC = own ? GetDC(h) : dc;
    GetClientRect(h, &dis.rcItem);
    // SendMessage returns only after the parent has drawn, so releasing the DC afterwards is in
    // order.
    SendMessage(Parent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    if (own) ReleaseDC(h, dis.hDC);
}

// Draws a bitmap centred in r.
void CentredBitmap(HDC dc, HGDIOBJ image, RECT r) {
    // Takes the bitmap's size from GetObject and draws nothing when the handle is null or not a
    // bitmap.
    BITMAP bm;
    if (!image || !GetObject(image, sizeof bm, &bm)) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, image);
    // A bitmap larger than r gets a negative offset and spills past r. For r 0..40 and a bitmap 16
    // wide, the left edge is at 12.
    BitBlt(dc, r.left + (r.right - r.left - bm.bmWidth) / 2,
           r.top + (r.bottom - r.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0,
           SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// BS_CENTER is BS_LEFT and BS_RIGHT together, so masking with it leaves exactly one of the four
// cases. None of the bits set means the caller's fallback applies.
UINT TextAlignment(DWORD style, UINT fallback) {
    switch (style & BS_CENTER) {
        case BS_LEFT:
            return DT_LEFT;
        case BS_RIGHT:
            return DT_RIGHT;
        case BS_CENTER:
            return DT_CENTER;
        default:
            return fallback;
    }
}

// Draws a push button, a group box, or a check or radio box with its label. The font is selected
// first and restored at the end. A text colour supplied by the parent through QueryControlColors
// overrides the button text colour.
void PaintButton(HWND h, ButtonState* st, HDC dc) {
    DWORD style = Style(h), type = style & BS_TYPEMASK;
    RECT rc;
    GetClientRect(h, &rc);
    bool enabled = IsWindowEnabled(h);
    win::ControlColors colours = win::QueryControlColors(h, dc);
    HFONT oldFont = SelectObject(dc, win::look::ControlFont(h));
    WString text = GetWindowTextString(h);
    // A multi-line button wraps its words. Any other button is one line centred vertically.
    UINT lines = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
    if (win::look::StartsAtRight(h)) lines |= DT_RIGHT;
    lines |= win::look::ReadingOrder(h);
    COLORREF ink = colours.fromParent ? colours.text : GetSysColor(COLOR_BTNTEXT);
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        // A push button is drawn pressed while held down or while its check state is set.
        bool pressed = st->pushed || st->check == BST_CHECKED;
        // PushButtonFrame draws the frame and returns the area inside it, which the bitmap or
        // label then fills.
        RECT in = win::look::PushButtonFrame(dc, rc, pressed, type == BS_DEFPUSHBUTTON);
        if ((style & BS_BITMAP) && st->image) {
            CentredBitmap(dc, st->image, in);
        } else {
            RECT t = in;
            // The label is inset 2 pixels on each side, unscaled, so it does not touch the frame.
            InflateRect(&t, -2, 0);
            UINT fmt = TextAlignment(style, DT_CENTER) | lines;
            if (style & BS_MULTILINE) {
                // Centre the block of lines vertically.
                RECT calc = t;
                // Measures the wrapped block at the label's width. With t 30 pixels tall and two
                // lines of 13 (26 in all), the top moves down 2. A block taller than t keeps its
                // top, because the offset is never negative.
                DrawText(dc, text.c_str(), int(text.size()), &calc, fmt | DT_CALCRECT);
                int hgt = calc.bottom - calc.top;
                t.top += std::max(0, (t.bottom - t.top - hgt) / 2);
            }
            win::look::Label(dc, text, t, fmt, enabled, ink);
        }
        if (st->focused) {
            RECT f = in;
            InflateRect(&f, -1, -1);
            win::look::Focus(dc, f);
        }
    } else if (type == BS_GROUPBOX) {
        // Frame and label only: the inside belongs to the controls in it.
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        RECT frame = rc;
        // The etched frame starts half a text line down so that the label sits across its top
        // edge. A tmHeight of 16 starts the frame 8 pixels down.
        frame.top += tm.tmHeight / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // The label line is inset a scaled 8 pixels from each side and is one text line tall.
            RECT t{rc.left + win::theme::Scale(8), rc.top, rc.right - win::theme::Scale(8),
                   rc.top + tm.tmHeight};
            RECT calc = t;
            DrawText(dc, text.c_str(), int(text.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
            // Shrinks the label to its measured width plus 2, so that only that much of the frame
            // line is covered.
            t.right = std::min(t.right, calc.right + 2);
            // A right-aligned label, or any label in a right-to-left layout, is shifted so that
            // its right end lands a scaled 8 pixels inside the right edge.
            if (TextAlignment(style, DT_LEFT) == DT_RIGHT || win::look::StartsAtRight(h))
                OffsetRect(&t, rc.right - win::theme::Scale(8) - t.right, 0);
            // The background behind the label is filled 2 pixels wider on the left, which erases
            // the etched line on both sides of the text.
            RECT back = t;
            back.left -= 2;
            FillRect(dc, &back, colours.Background());
            win::look::Label(dc, text, t, DT_SINGLELINE | DT_LEFT | win::look::ReadingOrder(h),
                             enabled, ink);
        }
    } else {
        // Fills the whole client area itself, because WM_ERASEBKGND erases nothing.
        FillRect(dc, &rc, colours.Background());
        int box = win::look::CheckSize();
        bool leftText = (style & BS_LEFTTEXT) || win::look::StartsAtRight(h);
        // The box is centred vertically at the left, or at the right when the text goes left. A
        // client 20 tall with a box of 13 puts the box top at 3, since integer division drops the
        // half.
        RECT b{rc.left, rc.top + (rc.bottom - rc.top - box) / 2, rc.left + box, 0};
        if (leftText) b.left = rc.right - box, b.right = rc.right;
        b.bottom = b.top + box;
        if (IsRadio(type))
            win::look::RadioButton(dc, b, st->check == BST_CHECKED, enabled, st->pushed);
        else
            win::look::CheckBox(dc, b, static_cast<int>(st->check), enabled, st->pushed);
        RECT t = rc;
        int gap = win::theme::Scale(4);
        if (leftText)
            t.right = b.left - gap;
        else
            t.left = b.right + gap;
        // The default alignment is right only when the text sits left of the box because the
        // layout starts at the right. BS_LEFTTEXT alone still aligns left unless the style asks
        // otherwise.
        UINT fmt =
            TextAlignment(style, leftText && win::look::StartsAtRight(h) ? DT_RIGHT : DT_LEFT) |
            lines;
        RECT calc = t;
        // Measures the text so that the label rectangle, and the focus rectangle around it, hug
        // the text rather than filling the whole area.
        DrawText(dc, text.c_str(), int(text.size()), &calc, fmt | DT_CALCRECT);
        int tw = calc.right - calc.left, th = calc.bottom - calc.top;
        RECT label = t;
        // For a right-aligned label 40 wide in t 100..200, the label spans 160..200. Centred, it
        // spans 130..170.
        if (fmt & DT_RIGHT)
            label.left = label.right - tw;
        else if (fmt & DT_CENTER)
            label.left += (t.right - t.left - tw) / 2;
        label.right = std::min(t.right, label.left + tw);
        label.top = t.top + std::max(0, (t.bottom - t.top - th) / 2);
        label.bottom = std::min(t.bottom, label.top + th);
        // The label rectangle already carries the alignment, so the text is drawn left-aligned
        // into it without vertical centring.
        win::look::Label(dc, text, label, (fmt & ~(DT_VCENTER | DT_CENTER | DT_RIGHT)) | DT_LEFT,
                         enabled, ink);
        if (st->focused) {
            // The focus rectangle is one pixel outside the label, cut back to the client area.
            RECT f = label;
            InflateRect(&f, 1, 1);
            IntersectRect(&f, &f, &rc);
            win::look::Focus(dc, f);
        }
    }
    SelectObject(dc, oldFont);
}

// A state change: an owner-drawn button is drawn at once with the action
// that changed; the others paint again.
void ButtonChanged(HWND h, ButtonState* st, UINT action) {
    // Only a visible owner-drawn button is drawn at once, through a borrowed DC. A hidden
    // owner-drawn button, like any other type, is only invalidated without erasing.
    if ((Style(h) & BS_TYPEMASK) == BS_OWNERDRAW && IsWindowVisible(h))
        DrawOwnerButton(h, st, nullptr, action);
    else
        InvalidateRect(h, nullptr, false);
}

// Applies the automatic state change for the button's type, then sends BN_CLICKED. The
// notification comes last, so a handler reading BM_GETCHECK sees the new state.
void ButtonClicked(HWND h) {
    ButtonState* st = EnsureControl<ButtonState>(h);
    DWORD type = Style(h) & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) {
        st->check = st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == BS_AUTO3STATE) {
        // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate, unchecked.
        st->check = (st->check + 1) % 3;
    } else if (type == BS_AUTORADIOBUTTON) {
        // Unchecks every other radio in the group through BM_SETCHECK, so each of them repaints.
        // Non-radio members of the group are left alone.
        for (HWND b : RadioGroup(h)) {
            if (b == h) continue;
            if (IsRadio(Style(b) & BS_TYPEMASK)) SendMessage(b, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        st->check = BST_CHECKED;
    }
    // Owner-drawn buttons are not invalidated here.
    if (type != BS_OWNERDRAW) InvalidateRect(h, nullptr, false);
    NotifyParent(h, BN_CLICKED);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Without a state record the message is answered with 0, and no default processing takes
    // place.
    ButtonState* st = EnsureControl<ButtonState>(h);
    if (!st) return 0;
    DWORD style = Style(h);
    DWORD type = style & BS_TYPEMASK;
    switch (msg) {
        case BM_GETCHECK:
            return static_cast<LRESULT>(st->check);
        case BM_SETCHECK:
            // Push buttons and group boxes ignore the request. Three-state types cap the value at
            // 2, and others treat any nonzero value as checked. A value of 5 gives 2 on a
            // three-state box and 1 on a check box.
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX) return 0;
            st->check = (type == BS_3STATE || type == BS_AUTO3STATE) ? std::min<WPARAM>(wp, 2)
                                                                     : (wp ? BST_CHECKED : 0);
            InvalidateRect(h, nullptr, false);
            return 0;
        case BM_GETSTATE:
            // Combines the check value with the pushed and focus bits.
            return static_cast<LRESULT>(st->check | (st->pushed ? BST_PUSHED : 0) |
                                        (st->focused ? BST_FOCUS : 0));
        case BM_SETSTATE:
            st->pushed = wp != 0;
            InvalidateRect(h, nullptr, false);
            return 0;
        case BM_SETSTYLE:
            // Replaces the low 16 bits of the style, which hold the button type and the BS_ flags,
            // and keeps the window style bits above them. A nonzero LOWORD(lp) repaints with
            // erasing.
            SetWindowLongPtr(h, GWL_STYLE, (style & ~0xFFFFu) | (wp & 0xFFFF));
            if (LOWORD(lp)) InvalidateRect(h, nullptr, true);
            return 0;
        case BM_CLICK:
            // A programmatic click skips the pressed look and goes straight to ButtonClicked.
            // Disabled buttons and group boxes ignore it.
            if (type != BS_GROUPBOX && IsWindowEnabled(h)) ButtonClicked(h);
            return 0;
        case BM_SETIMAGE: {
            HGDIOBJ old = st->image;
            st->image = reinterpret_cast<HGDIOBJ>(lp);
            // Returns the previous image to the caller and does not repaint.
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE:
            return reinterpret_cast<LRESULT>(st->image);
        case WM_GETDLGCODE:
            // Tells the dialog manager the role of each type. Default push buttons, other push
            // buttons and owner-drawn buttons, radios, and group boxes (as statics) are told
            // apart.
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
                return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            return DLGC_BUTTON;
        case WM_LBUTTONDBLCLK:
            // A radio or owner-drawn button with BS_NOTIFY only reports the double tap and is not
            // pressed again. Without BS_NOTIFY it falls through and is pressed like a single tap.
            if ((IsRadio(type) || type == BS_OWNERDRAW) && (style & BS_NOTIFY)) {
                NotifyParent(h, BN_DBLCLK);
                return 0;
            }
            // Push buttons and check boxes that ask for notifications are
            // told of the double tap, and its second tap still presses them.
            if (type != BS_GROUPBOX && (style & BS_NOTIFY)) {
                NotifyParent(h, BN_DBLCLK);
                // The parent may destroy the button while handling the notification, so the window
                // is checked before its state is touched.
                if (!IsWindow(h)) return 0;
            }
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            if (type == BS_GROUPBOX) return 0;
            // SetFocus can run the parent's handlers, through BN_SETFOCUS, and those may destroy
            // the button.
            SetFocus(h);
            if (!IsWindow(h)) return 0;
            st->pushed = true;
            // Capture makes the release reach the button even when the pen is lifted outside it.
            SetCapture(h);
            ButtonChanged(h, st, ODA_SELECT);
            return 0;
        case WM_LBUTTONUP: {
            // A release without a press on this button, such as the end of a press that began
            // elsewhere, is ignored.
            if (!st->pushed) return 0;
            st->pushed = false;
            bool had = GetCapture() == h;
            if (had) ReleaseCapture();
            ButtonChanged(h, st, ODA_SELECT);
            // The unpressed look is drawn first. The click then counts only when the release is
            // inside the client area, so dragging off before lifting cancels it.
            if (InClient(h, PointOf(lp))) ButtonClicked(h);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // lp is the window taking the capture. Losing it to another window drops the press
            // without a click.
            if (reinterpret_cast<HWND>(lp) != h && st->pushed) {
                st->pushed = false;
                InvalidateRect(h, nullptr, false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_SPACE) st->pushed = true;
            return 0;
        case WM_KEYUP:
            // A click needs Space to go down and come up on this button. Losing focus in between
            // clears pushed and cancels the click.
            if (wp == VK_SPACE && st->pushed) {
                st->pushed = false;
                ButtonClicked(h);
            }
            return 0;
        case WM_SETFOCUS:
            st->focused = true;
            // BN_SETFOCUS is sent only with BS_NOTIFY. The parent may destroy the button while
            // handling it, hence the IsWindow check before redrawing.
            if (style & BS_NOTIFY) NotifyParent(h, BN_SETFOCUS);
            if (IsWindow(h)) ButtonChanged(h, st, ODA_FOCUS);
            return 0;
        case WM_KILLFOCUS:
            st->focused = false;
            // Losing focus also releases a press in progress.
            st->pushed = false;
            if (style & BS_NOTIFY) NotifyParent(h, BN_KILLFOCUS);
            if (IsWindow(h)) ButtonChanged(h, st, ODA_FOCUS);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            if (type == BS_OWNERDRAW)
                DrawOwnerButton(h, st, dc, ODA_DRAWENTIRE);
            else
                PaintButton(h, st, dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // painting covers it (a group box leaves its inside alone)
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---------------------------------------------------------------- STATIC

namespace {
// Holds the image handed in by STM_SETIMAGE and the icon handed in by STM_SETICON.
struct StaticState : ControlState {
    HGDIOBJ image = nullptr;
    // For SS_ICON, this icon takes precedence over an icon passed as the image.
    HICON icon = nullptr;
    HICON templateIcon = nullptr;  // loaded for the control from its template; owned
};

// Fills the background for every type. It then draws an icon at the origin, a bitmap at the origin
// or centred, or text for the three text types. Any other type shows only the background.
void PaintStatic(HWND h, StaticState* st, HDC dc) {
    DWORD style = Style(h), type = style & SS_TYPEMASK;
    RECT rc;
    GetClientRect(h, &rc);
    win::ControlColors colours = win::QueryControlColors(h, dc);
    FillRect(dc, &rc, colours.Background());
    if (type == SS_ICON) {
        HICON icon = st->icon ? st->icon : reinterpret_cast<HICON>(st->image);
        // DrawIcon draws at the icon's own size, with no scaling to the control.
        if (icon) DrawIcon(dc, 0, 0, icon);
        return;
    }
    if (type == SS_BITMAP) {
        BITMAP bm;
        if (!st->image || !GetObject(st->image, sizeof bm, &bm)) return;
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
            // Centres in the client area. A client 100 wide and a bitmap 32 wide start at 34. A
            // bitmap larger than the client gets a negative offset.
            x = (rc.right - bm.bmWidth) / 2;
            y = (rc.bottom - bm.bmHeight) / 2;
        }
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, st->image);
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    // SS_LEFT, SS_CENTER and SS_RIGHT are the only text types drawn.
    if (type > SS_RIGHT) return;
    HFONT oldFont = SelectObject(dc, win::look::ControlFont(h));
    UINT fmt = DT_WORDBREAK | DT_EXPANDTABS;
    fmt |= type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    // A right-to-left layout turns only SS_LEFT to the right. Centred and right-aligned text keep
    // their alignment.
    if (win::look::StartsAtRight(h) && type == SS_LEFT) fmt = (fmt & ~DT_LEFT) | DT_RIGHT;
    fmt |= win::look::ReadingOrder(h);
    if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    // Any ellipsis style makes the text a single line without word wrap. Only SS_PATHELLIPSIS
    // shortens the middle of a path. SS_ENDELLIPSIS and SS_WORDELLIPSIS both shorten the end.
    if (const DWORD ellipsis = style & SS_ELLIPSISMASK) {
        fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE |
              (ellipsis == SS_PATHELLIPSIS ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS);
    }
    COLORREF ink = colours.fromParent ? colours.text : GetSysColor(COLOR_WINDOWTEXT);
    win::look::Label(dc, GetWindowTextString(h), rc, fmt, IsWindowEnabled(h), ink);
    SelectObject(dc, oldFont);
}
}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    StaticState* st = EnsureControl<StaticState>(h);
    if (!st) return 0;
    DWORD style = Style(h);
    switch (msg) {
        case STM_SETIMAGE: {
            HGDIOBJ old = st->image;
            st->image = reinterpret_cast<HGDIOBJ>(lp);
            InvalidateRect(h, nullptr, true);
            // Returns the previous image and repaints.
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
            return reinterpret_cast<LRESULT>(st->image);
        case STM_SETICON: {
            HICON old = st->icon;
            // The icon arrives in wParam, unlike STM_SETIMAGE whose handle arrives in lParam.
            st->icon = reinterpret_cast<HICON>(wp);
            InvalidateRect(h, nullptr, true);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(st->icon);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_DESTROY:
            // Destroys only the icon this control loaded itself. Images and icons set by callers
            // stay theirs. Processing then continues to DefWindowProc.
            if (st->templateIcon) DestroyIcon(st->templateIcon);
            st->templateIcon = nullptr;
            break;
        case WM_LBUTTONUP:
            // Clicks and double clicks are reported only with SS_NOTIFY.
            if (style & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (style & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
            return 0;
        case WM_SETTEXT: {
            // The default processing stores the text, then the control repaints to show it.
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            InvalidateRect(h, nullptr, true);
            return r;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            PaintStatic(h, st, dc);
            EndPaint(h, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

namespace win::detail {

// Works only for SS_ICON statics. It asks for the image whose size is the shorter side of the
// client area, at least 1, so a 32 by 48 control asks for 32. On failure the current icon stays.
void LoadTemplateIcon(HWND control, HINSTANCE instance, WORD id) {
    StaticState* st = EnsureControl<StaticState>(control);
    if (!st || (Style(control) & SS_TYPEMASK) != SS_ICON) return;
    // The icon's image nearest the control's size: a dense screen takes
    // the larger one.
    RECT rc;
    GetClientRect(control, &rc);
    const int side = std::max<int>(1, std::min(rc.right, rc.bottom));
    HICON icon = LoadIcon(instance, MAKEINTRESOURCE(id), side);
    if (!icon) return;
    // The previously owned template icon is destroyed before the new one becomes owned and shown.
    // The previous icon returned by STM_SETICON is not used.
    if (st->templateIcon) DestroyIcon(st->templateIcon);
    st->templateIcon = icon;
    SendMessage(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

}  // namespace win::detail

// ---------------------------------------------------------------- EDIT

namespace {

// Positions count UTF-16 units of the window text. selStart is the anchor and selEnd the caret,
// and the two may be in either order. Users take the min and max of them, and clamp both to the
// text length.
struct EditState : ControlState {
    size_t selStart = 0, selEnd = 0;  // selEnd is where the caret is
    size_t limit = 0;                 // 0: the default
    // Set by every edit through EditChanged. Cleared by WM_SETTEXT and EM_SETMODIFY.
    bool modified = false;
    // Holds the character shown in place of each unit. Zero shows the text, and a multi-line edit
    // ignores it.
    WChar passwordChar = 0;
    bool focused = false;
    bool tracking = false;  // the pen is selecting
    // scrollX applies to single-line edits only, firstLine to multi-line edits only.
    int scrollX = 0;        // pixels scrolled off the left
    int firstLine = 0;      // first visible line of a multi-line edit
};

// A limit of 0, including one set by EM_LIMITTEXT 0, means 0x7FFE units for a single-line edit and
// 0x7FFFFFFE for a multi-line one.
size_t EditLimit(HWND h, EditState* st) {
    if (st->limit) return st->limit;
    return (Style(h) & ES_MULTILINE) ? 0x7FFFFFFE : 0x7FFE;
}

// The text lives in the window record and is edited in place through this reference.
WString& EditText(HWND h) {
    return Find(h)->text;
}

// Marks the text modified, repaints with erasing, then sends EN_UPDATE followed by EN_CHANGE.
void EditChanged(HWND h, EditState* st) {
    st->modified = true;
    InvalidateRect(h, nullptr, true);
    NotifyParent(h, EN_UPDATE);
    NotifyParent(h, EN_CHANGE);
}

// Replaces the selection with `in`, within the limit; false when nothing fit.
bool EditReplace(HWND h, EditState* st, WStringView in, bool typed) {
    WString& t = EditText(h);
    // The selection is normalised and clamped to the text, so a stale selection beyond the end
    // cannot index past it.
    size_t a = std::min(st->selStart, st->selEnd), b = std::max(st->selStart, st->selEnd);
    a = std::min(a, t.size());
    b = std::min(b, t.size());
    WString ins(in);
    DWORD style = Style(h);
    // Case mapping applies only to typed characters. Pasted text and text from EM_REPLACESEL keep
    // their case.
    if (typed && (style & ES_UPPERCASE)) ins = text::ToUpper(ins);
    if (typed && (style & ES_LOWERCASE)) ins = text::ToLower(ins);
    // The room is the limit less the length that remains once the selection is gone. With a limit
    // of 10, text of 8 and a selection of 3, room is 5. The inner min keeps the unsigned
    // subtraction from wrapping when the remaining text already exceeds the limit.
    size_t room = EditLimit(h, st) - std::min(EditLimit(h, st), t.size() - (b - a));
    if (ins.size() > room) {
        // The insertion is cut to the room, and EN_MAXTEXT is sent before the text changes. A
        // partial insert still returns true. When nothing fits, or the parent destroys the edit,
        // the text stays as it was.
        ins.resize(room);
        NotifyParent(h, EN_MAXTEXT);
        if (!IsWindow(h)) return false;
        if (ins.empty()) return false;
    }
    t.replace(a, b - a, ins);
    // The caret and the anchor both land just after the inserted text.
    st->selStart = st->selEnd = a + ins.size();
    return true;
}

// Splits the text at CR LF pairs only, so a lone CR or LF stays inside its line. The result holds
// at least one entry: empty text gives (0,0), and a trailing CR LF gives an empty last line.
// "ab\r\ncd" gives (0,2) and (4,2).
std::vector<std::pair<size_t, size_t>> EditLines(const WString& t) {
    std::vector<std::pair<size_t, size_t>> lines;  // start, length
    size_t start = 0;
    for (;;) {
        size_t nl = t.find(u"\r\n", start);
        if (nl == WString::npos) {
            lines.emplace_back(start, t.size() - start);
            return lines;
        }
        lines.emplace_back(start, nl - start);
        start = nl + 2;
    }
}

// ---- display ----

struct VisualLine {
    // A line as shown after wrapping. Password masking keeps the length, so its positions index
    // both the shown string and the text.
    size_t start = 0, length = 0;  // in the text
};

// What a DC with the edit's font needs to lay the text out.
struct EditView {
    // Each operation builds a view, which selects the edit's font into a DC and lays the lines out
    // anew. The destructor puts back the old font and releases a DC it fetched itself.
    HWND h = nullptr;
    HDC dc = nullptr;
    HFONT old = nullptr;
    bool own = false;
    // Masked only for single-line edits, with one password character per unit.
    WString shown;  // the text as drawn (password characters)
    std::vector<VisualLine> lines;
    RECT area{};  // where text goes, client coordinates
    int lineH = 0;
    bool multi = false;

    EditView(HWND hwnd, EditState* st, HDC paintDc) : h(hwnd), dc(paintDc) {
        if (!dc) {
            dc = GetDC(h);
            own = true;
        }
        old = SelectObject(dc, win::look::ControlFont(h));
        DWORD style = Style(h);
        multi = (style & ES_MULTILINE) != 0;
        const WString& t = Find(h)->text;
        shown = st->passwordChar && !multi ? WString(t.size(), st->passwordChar) : t;
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        lineH = tm.tmHeight;
        GetClientRect(h, &area);
        // The text area is inset 1 pixel left and right. A single-line edit drops its top by 1
        // only when a line still fits: a client 20 tall with 16-pixel lines gets 1, and one 16
        // tall gets 0.
        area.left += 1;
        area.right -= 1;
        if (multi)
            area.top += 1;
        else
            area.top += std::max(0, std::min(1, int(area.bottom - lineH)));
        Layout(style);
    }
    ~EditView() {
        SelectObject(dc, old);
        if (own) ReleaseDC(h, dc);
    }
    // Gives the pixel width of n shown units from start in the selected font.
    int Width(size_t start, size_t n) const {
        if (n == 0) return 0;
        SIZE sz{};
        GetTextExtentPoint32(dc, shown.data() + start, static_cast<int>(n), &sz);
        return sz.cx;
    }
    // A single-line edit is one visual line holding all of the text. A multi-line edit splits at
    // CR LF, and wraps to the area's width only when it has neither ES_AUTOHSCROLL nor WS_HSCROLL.
    void Layout(DWORD style) {
        lines.clear();
        if (!multi) {
            lines.push_back({0, shown.size()});
            return;
        }
        bool wrap = !(style & ES_AUTOHSCROLL) && !(style & WS_HSCROLL);
        int width = area.right - area.left;
        size_t start = 0;
        for (;;) {
            size_t nl = shown.find(u"\r\n", start);
            size_t end = nl == WString::npos ? shown.size() : nl;
            // Break the paragraph at blanks, or inside a word too long.
            size_t a = start;
            // Keeps cutting while the rest of the paragraph is too wide. fit becomes the furthest
            // unit boundary whose prefix still fits, and StepRight keeps surrogate pairs whole.
            while (wrap && a < end && Width(a, end - a) > width) {
                size_t fit = a;
                for (size_t i = a; i < end; i = StepRight(shown, i)) {
                    if (Width(a, StepRight(shown, i) - a) > width) break;
                    fit = StepRight(shown, i);
                }
                size_t brk = fit;
                // Backs up to just after the last blank before fit, so the blank stays at the end
                // of the upper line. With "hello world" where "hello w" fits, the lines become
                // "hello " and "world".
                for (size_t i = fit; i > a; --i)
                    if (shown[i - 1] == u' ') {
                        brk = i;
                        break;
                    }
                // With no blank the cut falls at fit. When not even one unit fits, one unit is
                // taken anyway, so that each pass moves on.
                if (brk == a) brk = std::max(fit, StepRight(shown, a));
                lines.push_back({a, brk - a});
                a = brk;
            }
            // The rest of the paragraph, possibly empty, becomes a line. The CR LF itself belongs
            // to no line, and the next paragraph starts after it.
            lines.push_back({a, end - a});
            if (nl == WString::npos) break;
            start = nl + 2;
        }
    }
    int LineOf(size_t pos) const {
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].start <= pos) return static_cast<int>(i);
        return 0;
    }
    // Counts whole lines that fit in the area, and never fewer than 1.
    int VisibleLines() const {
        return std::max(1, int(area.bottom - area.top) / std::max(1, lineH));
    }
    // Left of a line's text before scrolling (alignment of a single line).
    int LineLeft(const VisualLine& l) const {
        DWORD style = Style(h);
        int w = Width(l.start, l.length), room = area.right - area.left;
        // A line as wide as the area or wider stays at the left, and single-line scrolling
        // measures from there.
        if (w >= room) return area.left;
        if (style & ES_CENTER) return area.left + (room - w) / 2;
        if ((style & ES_RIGHT) || win::look::StartsAtRight(h)) return area.right - w;
        return area.left;
    }
    // Text options of the lines: right-to-left reading with the reading bit.
    UINT TextOptions() const {
        // Only the WS_EX_RTLREADING extended style turns on right-to-left reading.
        return (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_RTLREADING) ? ETO_RTLREADING : 0;
    }
    ShownLine Shown(const VisualLine& l) const {
        return ShownLine(dc, shown, l.start, l.length, TextOptions());
    }
    // Where each unit of a line shows, when the line needs more than its
    // widths from the left (runs read right to left); empty otherwise.
    std::vector<gdi::TextUnitPlace> Places(const VisualLine& l) const { return Shown(l).Places(); }
    // The caret's x in a line (from its left) before its unit k, or at its end.
    int CaretX(const VisualLine& l, size_t k) const { return Shown(l).CaretX(k); }
    // Whether lines read right to left (the side Left leaves them by).
    bool RightToLeftLines() const { return TextOptions() || win::look::StartsAtRight(h); }
    // The caret position next to pos in the shown order: towards the left of
    // the screen for dir < 0, the right for dir > 0. Where runs read right
    // to left, that is not the next unit in the text. Past the line's end in
    // that direction, the neighbouring line in reading order (multi-line), or
    // pos itself.
    size_t ShownStep(size_t pos, int dir) const {
        int li = LineOf(pos);
        const VisualLine& l = lines[static_cast<size_t>(li)];
        ShownLine line = Shown(l);
        // Plain lines step in text order. Otherwise the line's Step is asked with the position's
        // offset in the line, and npos means the step ran off the shown end.
        if (line.Plain()) return dir < 0 ? StepLeft(shown, pos) : StepRight(shown, pos);
        size_t to = line.Step(std::min(pos, l.start + l.length) - l.start, dir);
        if (to != WString::npos) return l.start + to;
        if (!multi) return pos;
        // Off the line's shown end: on to the next line or back to the
        // previous one, by the way the lines read.
        bool forward = (dir < 0) == RightToLeftLines();
        if (forward && li + 1 < static_cast<int>(lines.size()))
            return lines[static_cast<size_t>(li) + 1].start;
        if (!forward && li > 0) {
            const VisualLine& prev = lines[static_cast<size_t>(li) - 1];
            return prev.start + prev.length;
        }
        return pos;
    }
    // Of two positions a <= b, the one shown further left (dir < 0) or right.
    size_t ShownSide(size_t a, size_t b, int dir) const {
        const VisualLine& l = lines[static_cast<size_t>(LineOf(a))];
        // Positions on different lines give the earlier one for left and the later one for right,
        // whatever the line's reading order.
        if (LineOf(a) != LineOf(b)) return dir < 0 ? a : b;
        return l.start + Shown(l).Side(a - l.start, b - l.start, dir);
    }
    // The text position nearest to a client point.
    size_t Hit(const EditState* st, POINT p) const {
        // The line comes from y counted from the first visible line and is clamped to the existing
        // lines. x is measured from the line's text start, with the single-line scroll added back.
        int li = multi ? st->firstLine + (p.y - area.top) / std::max(1, lineH) : 0;
        li = std::clamp(li, 0, static_cast<int>(lines.size()) - 1);
        const VisualLine& l = lines[static_cast<size_t>(li)];
        int x = p.x - LineLeft(l) + (multi ? 0 : st->scrollX);
        ShownLine line = Shown(l);
        if (!line.Plain()) {
            // Runs read right to left: the nearest caret position.
            size_t best = l.start;
            int dist = INT32_MAX;
            // Tries every caret position up to and including the line's end and keeps the one
            // whose caret x is closest.
            for (size_t i = l.start;; i = StepRight(shown, i)) {
                int d = std::abs(line.CaretX(i - l.start) - x);
                if (d < dist) dist = d, best = i;
                if (i >= l.start + l.length) break;
            }
            return best;
        }
        size_t best = l.start;
        for (size_t i = l.start; i < l.start + l.length;) {
            size_t next = StepRight(shown, i);
            int a = Width(l.start, i - l.start), b = Width(l.start, next - l.start);
            // The hit falls before a unit when x is left of the unit's midpoint, rounded up. For a
            // unit spanning 10..17, x 13 lands before it and x 14 after it. Past the last unit,
            // the hit is the line's end.
            if (x < (a + b + 1) / 2) return i;
            best = next;
            i = next;
        }
        return best;
    }
    POINT CaretAt(const EditState* st, size_t pos) const {
        int li = LineOf(pos);
        const VisualLine& l = lines[static_cast<size_t>(li)];
        // The position is capped at the line's end before the caret x is asked for.
        int x = LineLeft(l) + CaretX(l, std::min(pos, l.start + l.length) - l.start);
        if (!multi) x -= st->scrollX;
        // y is counted from the first visible line, so a line scrolled out of view gives a point
        // outside the area.
        int y = area.top + (multi ? (li - st->firstLine) * lineH : 0);
        return POINT{x, y};
    }
    // Scrolls so that the caret is in view.
    void Reveal(EditState* st) const {
        // A multi-line edit only moves firstLine so that the caret's line is visible.
        size_t caret = std::min(st->selEnd, shown.size());
        if (multi) {
            int li = LineOf(caret);
            if (li < st->firstLine) st->firstLine = li;
            if (li >= st->firstLine + VisibleLines()) st->firstLine = li - VisibleLines() + 1;
            return;
        }
        const VisualLine& l = lines[0];
        int room = area.right - area.left - 1;
        int cx = CaretX(l, caret - l.start);
        int total = Width(l.start, l.length);
        // A caret past the right edge scrolls until it sits at the edge. A caret left of the view
        // scrolls to a third of the width in. With room 99 and the caret at 150 from scroll 0,
        // scrollX becomes 51.
        if (cx - st->scrollX > room) st->scrollX = cx - room;
        if (cx < st->scrollX) st->scrollX = std::max(0, cx - room / 3);
        // Scrolling never leaves empty space after the text's end, and text that fits is never
        // scrolled.
        if (total - st->scrollX < room) st->scrollX = std::max(0, total - room);
        if (total <= room) st->scrollX = 0;
    }
};

// The selection shows only while focused, or always with ES_NOHIDESEL.
bool ShowsSelection(HWND h, const EditState* st) {
    return st->focused || (Style(h) & ES_NOHIDESEL);
}

void UpdateWindowBars(HWND h, const EditView& v, const EditState* st) {
    // Only multi-line edits drive the window's vertical bar: the line count as range, the visible
    // lines as page and the first line as position.
    if (!v.multi) return;
    SyncWindowBar(h, SB_VERT, static_cast<int>(v.lines.size()), v.VisibleLines(), st->firstLine,
                  false);
}

void PlaceCaret(HWND h, EditState* st) {
    // Does nothing without focus, since the caret exists only between WM_SETFOCUS and
    // WM_KILLFOCUS. Reveal may change the scroll, and callers invalidate to show it.
    if (!st->focused) return;
    EditView v(h, st, nullptr);
    v.Reveal(st);
    POINT p = v.CaretAt(st, std::min(st->selEnd, v.shown.size()));
    SetCaretPos(p.x, p.y);
}

void PaintEdit(HWND h, EditState* st, HDC dc) {
    win::ControlColors colours = win::QueryControlColors(h, dc);
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, colours.Background());
    EditView v(h, st, dc);
    // Reveal runs before drawing, so the scroll matches where the caret is placed below.
    v.Reveal(st);
    bool enabled = IsWindowEnabled(h);
    COLORREF ink = colours.fromParent ? colours.text
                                      : GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    size_t a = std::min(st->selStart, st->selEnd), b = std::max(st->selStart, st->selEnd);
    // A hidden selection becomes the empty range 0..0, so no run is highlighted.
    if (!ShowsSelection(h, st)) a = b = 0;
    SetBkMode(dc, TRANSPARENT);
    // The clip spans the text area plus one pixel on each side over the full height, so scrolled
    // text does not draw into the margins.
    HRGN clip = CreateRectRgn(v.area.left - 1, 0, v.area.right + 1, rc.bottom);
    SelectClipRgn(dc, clip);
    // SelectClipRgn keeps its own copy of the region, so the handle can be deleted at once.
    DeleteObject(clip);
    // One extra line is drawn for the line partly visible at the bottom.
    int visible = v.multi ? v.VisibleLines() + 1 : 1;
    for (int k = 0; k < visible; ++k) {
        size_t li = static_cast<size_t>((v.multi ? st->firstLine : 0) + k);
        if (li >= v.lines.size()) break;
        const VisualLine& l = v.lines[li];
        int x = v.LineLeft(l) - (v.multi ? 0 : st->scrollX);
        int y = v.area.top + k * v.lineH;
        size_t end = l.start + l.length;
        std::vector<gdi::TextUnitPlace> places = v.Places(l);
        // For a line whose runs read right to left, the whole line is drawn in ink first. A region
        // is then built from the selected units' places and filled with the highlight colour. The
        // line is drawn again in highlight text, clipped to that region within the field.
        if (!places.empty()) {
            // Runs read right to left: the line as a whole, then the
            // selected units' places in highlight colours.
            UINT opts = v.TextOptions();
            SetTextColor(dc, ink);
            ExtTextOut(dc, x, y, opts, nullptr, v.shown.data() + l.start,
                       static_cast<UINT>(l.length), nullptr);
            HRGN sel = CreateRectRgn(0, 0, 0, 0);
            for (size_t i = std::max(a, l.start); i < std::min(b, end); ++i) {
                const gdi::TextUnitPlace& q = places[i - l.start];
                RECT r{x + q.left, y, x + q.right, y + v.lineH};
                HRGN one = CreateRectRgnIndirect(&r);
                CombineRgn(sel, sel, one, RGN_OR);
                DeleteObject(one);
            }
            RECT box;
            if (GetRgnBox(sel, &box) != NULLREGION) {
                // A system colour index plus one serves as a brush, as Win32 allows for FillRect
                // and FillRgn.
                FillRgn(dc, sel, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
                // SaveDC and RestoreDC bring back the field clip once the highlighted pass is
                // done.
                int saved = SaveDC(dc);
                HRGN field = CreateRectRgn(v.area.left - 1, 0, v.area.right + 1, rc.bottom);
                CombineRgn(sel, sel, field, RGN_AND);
                DeleteObject(field);
                SelectClipRgn(dc, sel);
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                ExtTextOut(dc, x, y, opts, nullptr, v.shown.data() + l.start,
                           static_cast<UINT>(l.length), nullptr);
                RestoreDC(dc, saved);
            }
            DeleteObject(sel);
            continue;
        }
        // Three runs: before, inside and after the selection.
        size_t cuts[4] = {l.start, std::clamp(a, l.start, end), std::clamp(b, l.start, end), end};
        for (int r = 0; r < 3; ++r) {
            size_t from = cuts[r], to = cuts[r + 1];
            if (from >= to) continue;
            // Each run starts at the width of the text before it, so the runs abut exactly.
            int x0 = x + v.Width(l.start, from - l.start);
            int w = v.Width(from, to - from);
            if (r == 1) {
                RECT sel{x0, y, x0 + w, y + v.lineH};
                FillRect(dc, &sel, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, ink);
            }
            TextOut(dc, x0, y, v.shown.data() + from, static_cast<int>(to - from));
        }
    }
    // Drops the clip before updating the bar and the caret, which lie outside it.
    SelectClipRgn(dc, nullptr);
    UpdateWindowBars(h, v, st);
    if (st->focused) {
        POINT p = v.CaretAt(st, std::min(st->selEnd, v.shown.size()));
        SetCaretPos(p.x, p.y);
    }
}

// Moves the caret, extending the selection when asked.
void EditMoveTo(HWND h, EditState* st, size_t to, bool extend) {
    // The anchor stays put when extending, so Shift+movement grows or shrinks the selection from
    // it.
    st->selEnd = to;
    if (!extend) st->selStart = to;
    InvalidateRect(h, nullptr, false);
    PlaceCaret(h, st);
}

// Backs up to just after a blank or LF. WordEnd runs forward to a blank or CR, so a word never
// takes in a line break. In "ab cd", a hit at 1 selects 0..2.
size_t WordStart(const WString& t, size_t i) {
    while (i > 0 && t[i - 1] != u' ' && t[i - 1] != u'\n') --i;
    return i;
}
size_t WordEnd(const WString& t, size_t i) {
    while (i < t.size() && t[i] != u' ' && t[i] != u'\r') ++i;
    return i;
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    EditState* st = EnsureControl<EditState>(h);
    if (!st) return 0;
    DWORD style = Style(h);
    switch (msg) {
        case WM_CREATE:
            // ES_PASSWORD starts with '*' shown. EM_SETPASSWORDCHAR can change that later, and 0
            // shows the text.
            if (style & ES_PASSWORD) st->passwordChar = u'*';
            return 0;
        case WM_SETTEXT: {
            // The default processing stores the text. The caret then goes to the start and the
            // text is unmodified, yet EN_UPDATE and EN_CHANGE are sent as for typing. TRUE is
            // returned whatever the default processing gave.
            DefWindowProc(h, msg, wp, lp);
            st->selStart = st->selEnd = 0;
            st->modified = false;
            InvalidateRect(h, nullptr, true);
            NotifyParent(h, EN_UPDATE);
            NotifyParent(h, EN_CHANGE);
            return TRUE;
        }
        case WM_CHAR: {
            // A read-only edit beeps at every character, backspace included.
            if (style & ES_READONLY) {
                MessageBeep(MB_OK);
                return 0;
            }
            WChar c = static_cast<WChar>(wp);
            WString& t = EditText(h);
            if (c == 8) {  // backspace: a surrogate pair goes whole
                // With no selection, the unit before the caret is selected and then replaced with
                // nothing. At the start of the text nothing happens.
                if (st->selStart == st->selEnd) {
                    if (st->selStart == 0) return 0;
                    st->selStart = StepLeft(t, std::min(st->selStart, t.size()));
                }
                EditReplace(h, st, u"", false);
                EditChanged(h, st);
                PlaceCaret(h, st);
                return 0;
            }
            if (c == u'\r') {
                // Enter inserts CR LF only in a multi-line edit with ES_WANTRETURN. Otherwise it
                // is dropped here.
                if (!(style & ES_MULTILINE) || !(style & ES_WANTRETURN)) return 0;
                if (EditReplace(h, st, u"\r\n", true)) EditChanged(h, st);
                return 0;
            }
            // Other control characters are dropped, and tab is accepted only by a multi-line edit.
            if (c < 0x20 && c != u'\t') return 0;
            if (c == u'\t' && !(style & ES_MULTILINE)) return 0;
            // ES_NUMBER accepts only the digits 0 to 9 and beeps at anything else.
            if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
                MessageBeep(MB_OK);
                return 0;
            }
            WChar one[1] = {c};
            // Inserts one unit. Each half of a surrogate pair arrives in its own WM_CHAR.
            if (EditReplace(h, st, WStringView(one, 1), true)) EditChanged(h, st);
            PlaceCaret(h, st);
            return 0;
        }
        case WM_KEYDOWN: {
            WString& t = EditText(h);
            size_t caret = std::min(st->selEnd, t.size());
            bool shift = GetKeyState(VK_SHIFT) < 0;
            // With Ctrl held, only C, X and V do anything, sent as messages so that the read-only
            // and password rules apply. Every other Ctrl key, arrows included, is swallowed.
            if (GetKeyState(VK_CONTROL) < 0) {
                UINT cmd = wp == 'C' ? WM_COPY : wp == 'X' ? WM_CUT : wp == 'V' ? WM_PASTE : 0;
                if (cmd) SendMessage(h, cmd, 0, 0);
                return 0;
            }
            switch (wp) {
                case VK_DELETE:
                    if (style & ES_READONLY) return 0;
                    // With no selection, Delete selects the unit after the caret, a pair whole,
                    // and removes it. At the end of the text nothing happens.
                    if (st->selStart == st->selEnd) {
                        if (caret >= t.size()) return 0;
                        st->selStart = caret;
                        st->selEnd = StepRight(t, caret);
                    }
                    EditReplace(h, st, u"", false);
                    EditChanged(h, st);
                    PlaceCaret(h, st);
                    return 0;
                case VK_LEFT:
                case VK_RIGHT: {
                    // The arrows move the caret as the text is shown.
                    int dir = wp == VK_LEFT ? -1 : 1;
                    EditView v(h, st, nullptr);
                    if (!shift && st->selStart != st->selEnd) {
                        // Without Shift a selection collapses to the side
                        // shown in the arrow's direction.
                        size_t a = std::min(st->selStart, st->selEnd),
                               b = std::max(st->selStart, st->selEnd);
                        caret = v.ShownSide(std::min(a, t.size()), std::min(b, t.size()), dir);
                    } else {
                        caret = v.ShownStep(caret, dir);
                    }
                    break;
                }
                case VK_HOME:
                case VK_END:
                case VK_UP:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT: {
                    // A single-line edit sends Home and End to the ends of the text and ignores
                    // the other four keys.
                    if (!(style & ES_MULTILINE)) {
                        if (wp == VK_HOME)
                            caret = 0;
                        else if (wp == VK_END)
                            caret = t.size();
                        else
                            return 0;
                        break;
                    }
                    EditView v(h, st, nullptr);
                    int li = v.LineOf(caret);
                    const VisualLine& l = v.lines[static_cast<size_t>(li)];
                    // In a multi-line edit, Home and End go to the ends of the caret's visual
                    // line.
                    if (wp == VK_HOME) {
                        caret = l.start;
                        break;
                    }
                    if (wp == VK_END) {
                        caret = l.start + l.length;
                        break;
                    }
                    int step = (wp == VK_UP || wp == VK_DOWN) ? 1 : v.VisibleLines();
                    int to = std::clamp(li + ((wp == VK_UP || wp == VK_PRIOR) ? -step : step), 0,
                                        static_cast<int>(v.lines.size()) - 1);
                    if (wp == VK_PRIOR || wp == VK_NEXT)
                        st->firstLine = std::max(0, st->firstLine + (to - li));
                    POINT at = v.CaretAt(st, caret);
                    // The caret keeps its x, and the target line's y is hit-tested against the new
                    // first line.
                    at.y = v.area.top + (to - st->firstLine) * v.lineH;
                    caret = v.Hit(st, at);
                    break;
                }
                default:
                    return 0;
            }
            // Shift extends from the anchor, and without it the selection collapses to the new
            // caret.
            EditMoveTo(h, st, caret, shift);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // Focus comes first, which creates the caret. Its handlers may destroy the edit.
            SetFocus(h);
            if (!IsWindow(h)) return 0;
            size_t at;
            {
                // The view is scoped so that its DC is released before EditMoveTo builds another.
                EditView v(h, st, nullptr);
                at = v.Hit(st, PointOf(lp));
            }
            EditMoveTo(h, st, at, (wp & MK_SHIFT) != 0);
            st->tracking = true;
            // Capture keeps the selection following the pen outside the field until release.
            SetCapture(h);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (st->tracking) {
                // Past the field's ends the hit is the first or last visible
                // character and Reveal scrolls on.
                EditView v(h, st, nullptr);
                POINT p = PointOf(lp);
                size_t at = v.Hit(st, p);
                if (!v.multi) {
                    // A single-line edit steps one unit past the hit for each move message beyond
                    // an edge, so Reveal scrolls on. A multi-line edit scrolls up one line for
                    // each move above the area.
                    if (p.x < v.area.left) at = StepLeft(v.shown, at);
                    if (p.x >= v.area.right) at = StepRight(v.shown, at);
                } else if (p.y < v.area.top && st->firstLine > 0) {
                    --st->firstLine;
                }
                if (at != st->selEnd) EditMoveTo(h, st, at, true);
            }
            return 0;
        case WM_LBUTTONUP:
            if (st->tracking) {
                st->tracking = false;
                if (GetCapture() == h) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture ends the drag selection.
            st->tracking = false;
            return 0;
        case WM_LBUTTONDBLCLK: {
            const WString& t = EditText(h);
            size_t at;
            {
                EditView v(h, st, nullptr);
                at = v.Hit(st, PointOf(lp));
            }
            // A double tap selects the word under the hit, with the anchor at its start and the
            // caret at its end.
            st->selStart = WordStart(t, at);
            EditMoveTo(h, st, WordEnd(t, at), true);
            return 0;
        }
        case WM_SETFOCUS: {
            st->focused = true;
            EditView v(h, st, nullptr);
            // The caret is one pixel wide and a line tall, created before it is placed.
            CreateCaret(h, nullptr, 1, v.lineH);
            PlaceCaret(h, st);
            ShowCaret(h);
            InvalidateRect(h, nullptr, false);
            NotifyParent(h, EN_SETFOCUS);
            return 0;
        }
        case WM_KILLFOCUS:
            st->focused = false;
            // Repainting after destroying the caret hides the selection unless ES_NOHIDESEL is
            // set.
            DestroyCaret();
            InvalidateRect(h, nullptr, false);
            NotifyParent(h, EN_KILLFOCUS);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            PaintEdit(h, st, dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_COPY:
        case WM_CUT: {
            size_t a = std::min(st->selStart, st->selEnd), b = std::max(st->selStart, st->selEnd);
            const WString& t = EditText(h);
            // Nothing is copied from an empty selection or from a password field. If the clipboard
            // refuses the text, a cut deletes nothing.
            if (a >= b || (style & ES_PASSWORD)) return 0;
            if (!win::PutClipboardText(WStringView(t).substr(a, std::min(b, t.size()) - a)))
                return 0;
            // A read-only edit treats a cut as a copy.
            if (msg == WM_CUT && !(style & ES_READONLY)) {
                EditReplace(h, st, u"", false);
                EditChanged(h, st);
                PlaceCaret(h, st);
            }
            return 0;
        }
        case WM_CLEAR:
            if (style & ES_READONLY || st->selStart == st->selEnd) return 0;
            EditReplace(h, st, u"", false);
            EditChanged(h, st);
            PlaceCaret(h, st);
            return 0;
        case WM_PASTE: {
            if (style & ES_READONLY) return 0;
            WString in = win::ClipboardText();
            // A single-line paste keeps the text up to the first CR or LF, or all of it when there
            // is none. The limit applies, but case mapping does not.
            if (!(style & ES_MULTILINE)) in = in.substr(0, in.find_first_of(u"\r\n"));
            if (EditReplace(h, st, in, false)) EditChanged(h, st);
            PlaceCaret(h, st);
            return 0;
        }
        case EM_SCROLLCARET: {
            EditView v(h, st, nullptr);
            // Reveal only adjusts the scroll, and the repaint shows the result.
            v.Reveal(st);
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case EM_GETFIRSTVISIBLELINE:
            return (style & ES_MULTILINE) ? st->firstLine : 0;
        case EM_LINESCROLL: {
            if (!(style & ES_MULTILINE)) return FALSE;
            EditView v(h, st, nullptr);
            // Scrolls by lp lines, clamped so that the last line can still be the first shown. The
            // horizontal count in wParam is not used.
            st->firstLine = std::clamp(st->firstLine + static_cast<int>(lp), 0,
                                       std::max(0, static_cast<int>(v.lines.size()) - 1));
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case WM_VSCROLL: {
            if (!(style & ES_MULTILINE)) return 0;
            EditView v(h, st, nullptr);
            // The new first line comes from the request, the current first line, a step of 1, the
            // visible lines and the line count.
            st->firstLine = ScrollRequestTarget(wp, st->firstLine, 1, v.VisibleLines(),
                                                static_cast<int>(v.lines.size()));
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // All keys are asked for only by a multi-line edit with ES_WANTRETURN, so that Enter
            // reaches WM_CHAR instead of the dialog.
            if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case EM_GETSEL: {
            size_t a = std::min(st->selStart, st->selEnd), b = std::max(st->selStart, st->selEnd);
            // The full positions go through the pointers. The packed result caps each at 0xFFFF,
            // so a start of 70000 reads 65535 there.
            if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(a);
            if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(b);
            return MAKELONG(static_cast<WORD>(std::min<size_t>(a, 0xFFFF)),
                            static_cast<WORD>(std::min<size_t>(b, 0xFFFF)));
        }
        case EM_SETSEL: {
            size_t n = EditText(h).size();
            // A start of -1 collapses the selection onto the caret. A negative end means the
            // text's end, and a negative start means 0. The order is kept, so (5,2) puts the
            // anchor at 5 and the caret at 2.
            intptr_t a = static_cast<intptr_t>(static_cast<int>(wp));
            intptr_t b = static_cast<intptr_t>(static_cast<int>(lp));
            if (a == -1) {
                st->selStart = st->selEnd = std::min(st->selEnd, n);
                return 0;
            }
            if (b < 0) b = static_cast<intptr_t>(n);
            st->selStart = std::min<size_t>(static_cast<size_t>(std::max<intptr_t>(a, 0)), n);
            st->selEnd = std::min<size_t>(static_cast<size_t>(b), n);
            // The caret goes to the selection's end and the field shows the
            // new selection.
            PlaceCaret(h, st);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case EM_REPLACESEL: {
            const WChar* s = reinterpret_cast<const WChar*>(lp);
            // A null string deletes the selection. The inserted text is not case-mapped, and the
            // caret is not moved on screen.
            if (EditReplace(h, st, s ? WStringView(s) : WStringView(), false)) EditChanged(h, st);
            return 0;
        }
        case EM_LIMITTEXT:
            // Text already longer than a new limit is not cut. Only later insertions are held to
            // it.
            st->limit = static_cast<size_t>(wp);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(EditLimit(h, st));
        case EM_GETMODIFY:
            return st->modified;
        case EM_SETMODIFY:
            st->modified = wp != 0;
            return 0;
        case EM_SETREADONLY:
            SetWindowLongPtr(h, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
            return TRUE;
        case EM_SETPASSWORDCHAR:
            // The character takes effect at the next layout, and only for a single-line edit.
            st->passwordChar = static_cast<WChar>(wp);
            return 0;
        case EM_GETPASSWORDCHAR:
            return st->passwordChar;
        case EM_GETLINECOUNT:
            // Counts lines split at CR LF only, not wrapped visual lines, unlike firstLine and
            // EM_GETFIRSTVISIBLELINE.
            return static_cast<LRESULT>(EditLines(EditText(h)).size());
        case EM_LINEINDEX: {
            auto lines = EditLines(EditText(h));
            // A negative line gives the start of the line holding the caret. A line past the last
            // gives -1.
            intptr_t line = static_cast<int>(wp);
            if (line < 0) {
                size_t caret = st->selEnd;
                for (size_t i = lines.size(); i-- > 0;)
                    if (lines[i].first <= caret) return static_cast<LRESULT>(lines[i].first);
                return 0;
            }
            return static_cast<size_t>(line) < lines.size()
                       ? static_cast<LRESULT>(lines[static_cast<size_t>(line)].first)
                       : -1;
        }
        case EM_LINEFROMCHAR: {
            auto lines = EditLines(EditText(h));
            // A negative index means the caret's position. The result is the last line starting at
            // or before it.
            size_t ch = static_cast<int>(wp) < 0 ? st->selEnd : wp;
            for (size_t i = lines.size(); i-- > 0;)
                if (lines[i].first <= ch) return static_cast<LRESULT>(i);
            return 0;
        }
        case EM_LINELENGTH: {
            auto lines = EditLines(EditText(h));
            // Gives the length of the line holding the unit, without its CR LF. For "ab\r\ncd",
            // index 4 gives 2.
            size_t ch = static_cast<int>(wp) < 0 ? st->selEnd : wp;
            for (size_t i = lines.size(); i-- > 0;)
                if (lines[i].first <= ch) return static_cast<LRESULT>(lines[i].second);
            return 0;
        }
        case EM_GETLINE: {
            auto lines = EditLines(EditText(h));
            auto* buf = reinterpret_cast<WChar*>(lp);
            if (wp >= lines.size() || !buf) return 0;
            size_t cap = buf[0];  // the first unit holds the buffer size
            // Copies at most the stated number of units over the buffer, the size unit included,
            // adds no terminator and returns the count.
            size_t n = std::min(cap, lines[wp].second);
            std::copy_n(EditText(h).data() + lines[wp].first, n, buf);
            return static_cast<LRESULT>(n);
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---------------------------------------------------------------- scroll bars

namespace {
// Bars are indexed 0 to 2, SB_HORZ, SB_VERT and SB_CTL. Null comes back for an unknown window or
// any other index.
Window::Bar* BarOf(HWND h, int bar) {
    Window* w = Find(h);
    if (!w || bar < 0 || bar > 2) return nullptr;
    return &w->bars[bar];
}
// Keeps pos within min and max less page plus one. For 0..99 with a page of 10, pos stays in
// 0..90. A page of 0 allows up to max, and a range shorter than the page pins pos to min.
void ClampBar(Window::Bar* b) {
    int maxPos = b->max - std::max(0, static_cast<int>(b->page) - 1);
    b->pos = std::clamp(b->pos, b->min, std::max(b->min, maxPos));
}
}  // namespace

// Applies only the parts named in the mask, clamps the position, and returns it. The track
// position is not set here, and the result is 0 without a bar or a structure.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO* si, bool redraw) {
    Window::Bar* b = BarOf(h, bar);
    if (!b || !si) return 0;
    if (si->fMask & SIF_RANGE) {
        b->min = si->nMin;
        b->max = si->nMax;
    }
    if (si->fMask & SIF_PAGE) b->page = si->nPage;
    if (si->fMask & SIF_POS) b->pos = si->nPos;
    ClampBar(b);
    if (redraw) InvalidateRect(h, nullptr, false);
    return b->pos;
}

// Fills only the fields the mask asks for and leaves the rest of the structure as it was.
bool GetScrollInfo(HWND h, int bar, SCROLLINFO* si) {
    Window::Bar* b = BarOf(h, bar);
    if (!b || !si) return false;
    if (si->fMask & SIF_RANGE) {
        si->nMin = b->min;
        si->nMax = b->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(b->page);
    if (si->fMask & SIF_POS) si->nPos = b->pos;
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->trackPos;
    return true;
}

// Returns the position before the change. The new one is clamped to the range.
int SetScrollPos(HWND h, int bar, int pos, bool redraw) {
    Window::Bar* b = BarOf(h, bar);
    if (!b) return 0;
    int old = b->pos;
    b->pos = pos;
    ClampBar(b);
    if (redraw) InvalidateRect(h, nullptr, false);
    return old;
}

int GetScrollPos(HWND h, int bar) {
    Window::Bar* b = BarOf(h, bar);
    return b ? b->pos : 0;
}

// Takes the range as given, without ordering min and max, then clamps the position into it.
bool SetScrollRange(HWND h, int bar, int minPos, int maxPos, bool redraw) {
    Window::Bar* b = BarOf(h, bar);
    if (!b) return false;
    b->min = minPos;
    b->max = maxPos;
    ClampBar(b);
    if (redraw) InvalidateRect(h, nullptr, false);
    return true;
}

// Serves a scroll bar control, whose state is the SB_CTL entry of its own window record.
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case SBM_SETPOS:
            // lp is the redraw flag.
            return SetScrollPos(h, SB_CTL, static_cast<int>(wp), lp != 0);
        case SBM_GETPOS:
            return GetScrollPos(h, SB_CTL);
        case SBM_SETRANGE:
            // A range set through the message never repaints.
            SetScrollRange(h, SB_CTL, static_cast<int>(wp), static_cast<int>(lp), false);
            return 0;
        case SBM_GETRANGE: {
            Window::Bar* b = BarOf(h, SB_CTL);
            if (b && wp) *reinterpret_cast<int*>(wp) = b->min;
            if (b && lp) *reinterpret_cast<int*>(lp) = b->max;
            return 0;
        }
        case SBM_SETSCROLLINFO:
            return SetScrollInfo(h, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lp), wp != 0);
        case SBM_GETSCROLLINFO:
            return GetScrollInfo(h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT rc;
            GetClientRect(h, &rc);
            Window::Bar* b = BarOf(h, SB_CTL);
            win::look::ScrollState s{b->min, b->max, b->page, b->pos};
            win::look::DrawScrollBar(dc, rc, (Style(h) & SBS_VERT) != 0, s, PressedScrollPart(h),
                                     IsWindowEnabled(h));
            EndPaint(h, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            RECT rc;
            GetClientRect(h, &rc);
            // TrackScrollBar takes over the click and the drag that follows, with the bar's client
            // area and orientation.
            TrackScrollBar(h, SB_CTL, rc, (Style(h) & SBS_VERT) != 0, PointOf(lp));
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---------------------------------------------------------------- helpers

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Gives 0 when the dialog has no item with that id.
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

bool SetDlgItemText(HWND dialog, int id, const WChar* text) {
    HWND item = GetDlgItem(dialog, id);
    // False when the item is missing or the text is not taken.
    return item && SetWindowText(item, text);
}

WString GetDlgItemTextString(HWND dialog, int id) {
    return GetWindowTextString(GetDlgItem(dialog, id));
}

bool SetDlgItemInt(HWND dialog, int id, UINT value, bool isSigned) {
    // A signed value is the same bits read as int, so 4294967295 is written as "-1".
    WString s = isSigned ? text::IntToText(static_cast<int>(value)) : text::IntToText(value);
    return SetDlgItemText(dialog, id, s.c_str());
}

// The trimmed text must parse completely. translated turns TRUE only on success, and every failure
// returns 0. Unsigned parsing rejects a leading minus.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, bool isSigned) {
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    WString s = text::Trim(GetWindowTextString(item));
    if (s.empty()) return 0;
    size_t used = 0;
    if (isSigned) {
        int32_t v = text::ParseLong(s, &used);
        if (used != s.size()) return 0;
        if (translated) *translated = TRUE;
        return static_cast<UINT>(v);
    }
    if (s[0] == u'-') return 0;
    uint32_t v = text::ParseULong(s, &used);
    if (used != s.size()) return 0;
    if (translated) *translated = TRUE;
    return v;
}

bool CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return false;
    // True whenever the item exists, whatever its type.
    SendMessage(item, BM_SETCHECK, check, 0);
    return true;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Sets every existing id from first to last inclusive, checked or unchecked, and skips missing
// ones. No BN_CLICKED is sent, and a checkId outside the range leaves all unchecked. The result is
// true in every case.
bool CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id)
        if (HWND item = GetDlgItem(dialog, id))
            SendMessage(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
}

namespace win {

// Reports a user action on the bar to its parent as WM_VSCROLL or WM_HSCROLL, picked by SBS_VERT,
// with the bar's handle in lParam. Disabled bars and bars without a parent report nothing.
void ScrollBarUserAction(HWND bar, WORD code, int thumbPos) {
    Window* w = Find(bar);
    if (!w || !w->parent || !IsWindowEnabled(bar)) return;
    // Thumb tracking stores the position, so that GetScrollInfo with SIF_TRACKPOS reads it during
    // the drag.
    if (code == SB_THUMBTRACK) w->bars[SB_CTL].trackPos = thumbPos;
    UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // Only thumb codes carry a position, cut to 16 bits. The bar's own position does not move
    // here.
    WORD pos =
        (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(thumbPos) : 0;
    SendMessage(w->parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar));
}

}  // namespace win
