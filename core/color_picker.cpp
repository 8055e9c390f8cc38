/*
 * A colour chooser dialog and an owner-drawn button that opens it. The dialog keeps its working
 * colour only in the positions of three scroll bars from 0 to 255. Dragging, a palette swatch or
 * the old swatch rewrites those bars, and the new swatch is repainted from them at once.
 * Accepting, with OK or a click on the new swatch, stores the bars' colour with
 * kPaletteColorMarker as the result, which ShowColorPicker hands back; any other ending leaves the
 * caller's colour as it was. The button needs its owner to forward WM_DRAWITEM and WM_COMMAND,
 * draws its own bevel and swatch, and replaces its colour with the chooser's result when clicked.
 */
#include "core/color_picker.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "resources/zres.h"

namespace {

// The five channel levels of the palette; each of the 125 palette colours takes one level for red,
// one for green and one for blue.
constexpr int kLevels[5] = {0, 95, 127, 191, 255};

// The text control showing a bar's value must have the id one above that bar's id; SetBars and
// OnScroll both find it this way.
int BarValueId(int barId) {
    return barId + 1;
}

}  // namespace

COLORREF PaletteColor(int id) {
    // Ids outside the palette give 0, without the marker.
    if (id < IDC_COLOR_FIRST || id > IDC_COLOR_LAST) return 0;
    const int i = id - IDC_COLOR_FIRST;
    // The index counts in base five with red as the slowest digit: index 37 gives red kLevels[1] =
    // 95, green kLevels[7 % 5] = 127 and blue kLevels[2] = 127.
    return RGB(kLevels[(i / 25) % 5], kLevels[(i / 5) % 5], kLevels[i % 5]) | kPaletteColorMarker;
}

// ---------------------------------------------------------------- chooser

CColorPickerDlg::CColorPickerDlg(HWND parent, COLORREF initial)
    : CDialogExt(u"DLG_COLORPICKER", parent), m_initial(initial), m_result(initial) {}

bool CColorPickerDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    // No redraw here, because SetBars sets each position next with redraw.
    for (int bar : {IDC_COLOR_RED, IDC_COLOR_GREEN, IDC_COLOR_BLUE})
        SetScrollRange(GetDlgItem(bar), SB_CTL, 0, 255, false);
    SetBars(m_initial);
    return true;
}

COLORREF CColorPickerDlg::GetCurrentColor() const {
    // The colour is read back from the bar positions on every call; the dialog stores no separate
    // copy.
    return RGB(GetScrollPos(GetDlgItem(IDC_COLOR_RED), SB_CTL),
               GetScrollPos(GetDlgItem(IDC_COLOR_GREEN), SB_CTL),
               GetScrollPos(GetDlgItem(IDC_COLOR_BLUE), SB_CTL));
}

void CColorPickerDlg::SetBars(COLORREF colour) {
    // COLORREF holds red in its low byte, then green, then blue; the marker bit above them is
    // masked off, so a marked palette colour sets the same bars as an unmarked one.
    const int values[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>((colour >> 16) & 0xFF)};
    const int bars[3] = {IDC_COLOR_RED, IDC_COLOR_GREEN, IDC_COLOR_BLUE};
    for (int i = 0; i < 3; ++i) {
        SetScrollPos(GetDlgItem(bars[i]), SB_CTL, values[i], true);
        SetWindowText(GetDlgItem(BarValueId(bars[i])), text::IntToText(values[i]).c_str());
    }
    HWND swatch = GetDlgItem(IDC_COLOR_NEW);
    // UpdateWindow paints the swatch now instead of leaving the invalid area for a later WM_PAINT.
    InvalidateRect(swatch, nullptr, false);
    UpdateWindow(swatch);
}

void CColorPickerDlg::OnScroll(HWND bar, WORD code, int thumb) {
    const int id = GetDlgCtrlID(bar);
    // Horizontal scroll bars other than the three colour bars change nothing.
    if (id != IDC_COLOR_RED && id != IDC_COLOR_GREEN && id != IDC_COLOR_BLUE) return;
    int pos = GetScrollPos(bar, SB_CTL);
    switch (code) {
        case SB_LINELEFT:
            pos -= 1;
            break;
        case SB_LINERIGHT:
            pos += 1;
            break;
        case SB_PAGELEFT:
            pos -= 10;
            break;
        case SB_PAGERIGHT:
            pos += 10;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = thumb;
            break;
        case SB_LEFT:
            pos = 0;
            break;
        case SB_RIGHT:
            pos = 255;
            break;
        // Other codes, such as SB_ENDSCROLL, change and repaint nothing.
        default:
            return;
    }
    // Page steps can overshoot: 250 plus a page of 10 gives 260, clamped to 255; 3 minus 10 gives
    // 0.
    pos = std::clamp(pos, 0, 255);
    SetScrollPos(bar, SB_CTL, pos, true);
    SetWindowText(GetDlgItem(BarValueId(id)), text::IntToText(pos).c_str());
    // The new swatch follows at once, also while the thumb is dragged.
    HWND swatch = GetDlgItem(IDC_COLOR_NEW);
    InvalidateRect(swatch, nullptr, false);
    UpdateWindow(swatch);
}

void CColorPickerDlg::DrawSwatch(const DRAWITEMSTRUCT& dis) {
    COLORREF colour;
    UINT edge = EDGE_SUNKEN;
    // The new swatch shows the bars' colour with a raised edge; the old and palette swatches are
    // sunken.
    if (dis.CtlID == IDC_COLOR_NEW) {
        colour = GetCurrentColor();
        edge = EDGE_RAISED;
    } else if (dis.CtlID == IDC_COLOR_OLD) {
        // Masking to the three colour bytes drops the marker, so the brush gets a plain RGB value.
        colour = m_initial & 0xFFFFFF;
    } else {
        colour = PaletteColor(static_cast<int>(dis.CtlID)) & 0xFFFFFF;
    }
    RECT r = dis.rcItem;
    gdi::OwnedBrush brush(CreateSolidBrush(colour));
    FillRect(dis.hDC, &r, brush.get());
    DrawEdge(dis.hDC, &r, edge, BF_RECT);
}

LRESULT CColorPickerDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A non-zero lParam names a scroll bar control; the thumb position is the signed high word of
    // wParam.
    if (msg == WM_HSCROLL && lParam) {
        OnScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam),
                 static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    }
    if (msg == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the dialog's own swatches are drawn here; other owner-drawn items go to the base
        // class.
        if (dis && (dis->CtlID == IDC_COLOR_NEW || dis->CtlID == IDC_COLOR_OLD ||
                    (dis->CtlID >= IDC_COLOR_FIRST && dis->CtlID <= IDC_COLOR_LAST))) {
            DrawSwatch(*dis);
            return TRUE;
        }
    }
    return CDialogExt::WindowProc(msg, wParam, lParam);
}

bool CColorPickerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        // A click on the new swatch accepts the colour just as OK does.
        if (id == IDC_COLOR_NEW) {
            OnOK();
            return true;
        }
        if (id == IDC_COLOR_OLD) {
            // The old swatch puts the initial colour back on the bars without closing the dialog.
            SetBars(m_initial);
            return true;
        }
        if (id >= IDC_COLOR_FIRST && id <= IDC_COLOR_LAST) {
            SetBars(PaletteColor(id));
            return true;
        }
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

void CColorPickerDlg::OnOK() {
    // The result carries the marker even when the bars still hold the initial colour.
    m_result = GetCurrentColor() | kPaletteColorMarker;
    EndDialog(IDOK);
}

int ShowColorPicker(HWND parent, COLORREF* colour) {
    // A null pointer returns IDCANCEL without showing the dialog.
    if (!colour) return IDCANCEL;
    CColorPickerDlg dlg(parent, *colour);
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    *colour = dlg.GetResult();
    return IDOK;
}

COLORREF ShowColorPicker(HWND parent, COLORREF colour) {
    COLORREF c = colour;
    // The return code is dropped: after a cancel c still holds the initial colour, so it comes
    // back unchanged.
    ShowColorPicker(parent, &c);
    return c;
}

// ---------------------------------------------------------------- button

CColorButton::CColorButton()
    : m_faceBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))),
      m_grayPen(CreatePen(PS_SOLID, 1, RGB(128, 128, 128))) {}

CColorButton::~CColorButton() {
    if (GetSafeHwnd()) Detach();
}

void CColorButton::SetColor(COLORREF colour) {
    m_color = colour;
    // Before the button is attached the colour is only stored, and it shows at the first paint.
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, false);
}

// Uses no members, so it can paint any item with the colour, face brush and gray pen passed in.
void CColorButton::Draw(HDC dc, const RECT& item, UINT state, COLORREF colour, HBRUSH face,
                        HPEN gray) {
    const int l = item.left, t = item.top, r = item.right, b = item.bottom;
    FillRect(dc, &item, face);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    auto line = [&](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    int offset = 0;
    // Pressed: gray outside and black inside on the top and left, white on the bottom and right,
    // and the swatch moves one pixel down and right. Released puts the dark lines on the bottom
    // and right instead.
    if (state & ODS_SELECTED) {
        SelectObject(dc, gray);
        line(l, t, r, t);
        line(l, t, l, b);
        SelectObject(dc, GetStockObject(WHITE_PEN));
        line(l, b - 1, r, b - 1);
        line(r - 1, t, r - 1, b);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        line(l + 1, t + 1, r - 1, t + 1);
        line(l + 1, t + 1, l + 1, b - 1);
        offset = 1;
    } else {
        SelectObject(dc, GetStockObject(BLACK_PEN));
        line(l, b - 1, r, b - 1);
        line(r - 1, t, r - 1, b);
        SelectObject(dc, gray);
        line(l + 1, b - 2, r - 1, b - 2);
        line(r - 2, t + 1, r - 2, b - 1);
        SelectObject(dc, GetStockObject(WHITE_PEN));
        line(l + 1, t + 1, r - 2, t + 1);
        line(l + 1, t + 1, l + 1, b - 2);
    }
    if (!(state & ODS_DISABLED)) {
        // Outlined with the pen selected last: white released, black pressed.
        gdi::OwnedBrush brush(CreateSolidBrush(colour & 0xFFFFFF));
        HBRUSH oldBrush = SelectObject(dc, brush.get());
        // Inset 5 across and 4 down: on a 60 by 24 item the released swatch spans 5,4 to 55,20 and
        // the pressed one 6,5 to 56,21.
        Rectangle(dc, l + 5 + offset, t + 4 + offset, r - 5 + offset, b - 4 + offset);
        SelectObject(dc, oldBrush);
    }
    // The caller's pen is restored before the focus dots, which are set pixel by pixel without a
    // pen.
    SelectObject(dc, oldPen);
    if (state & ODS_FOCUS) {
        // On a 60 by 24 item the dots run along the edges of x 3 to 55 and y 3 to 19.
        const int fl = l + 3, ft = t + 3, fr = r - 4, fb = b - 4;
        auto dot = [&](int x, int y) {
            // Parity is counted from the top-left corner, so that corner is always dotted and the
            // dots alternate from there.
            if (((x - fl) + (y - ft)) % 2 == 0) SetPixel(dc, x, y, RGB(0, 0, 0));
        };
        for (int x = fl; x < fr; ++x) {
            dot(x, ft);
            dot(x, fb - 1);
        }
        for (int y = ft; y < fb; ++y) {
            dot(fl, y);
            dot(fr - 1, y);
        }
    }
}

bool CColorButton::OnParentDrawItem(LPARAM lParam) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // A draw request for another control returns false, leaving it to the owner.
    if (!dis || !GetSafeHwnd() || dis->hwndItem != GetSafeHwnd()) return false;
    Draw(dis->hDC, dis->rcItem, dis->itemState, m_color, m_faceBrush.get(), m_grayPen.get());
    return true;
}

bool CColorButton::OnParentCommand(WPARAM wParam, LPARAM lParam) {
    // In WM_COMMAND lParam is the handle of the sending control.
    if (!GetSafeHwnd() || reinterpret_cast<HWND>(lParam) != GetSafeHwnd() ||
        HIWORD(wParam) != BN_CLICKED)
        return false;
    OnClicked();
    return true;
}

void CColorButton::OnClicked() {
    // The chooser is owned by the button's parent; after a cancel m_color comes back unchanged,
    // after OK it carries the marker.
    m_color = ShowColorPicker(GetParent(GetSafeHwnd()), m_color);
    InvalidateRect(GetSafeHwnd(), nullptr, false);
    UpdateWindow(GetSafeHwnd());
}
