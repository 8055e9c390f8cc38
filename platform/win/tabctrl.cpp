// The tab control (SysTabControl32): tabs with text, image, data and state,
// the selection with its notifications, rectangles and the display area.
// A single row of tabs wider than the control scrolls: an up-down control
// (the scroll arrows) sits at the right end of the row and moves the first
// tab shown, and the selected tab is always scrolled into view.
#include <algorithm>

#include "platform/win/command.h"
#include "platform/win/common_impl.h"
#include "platform/win/controls.h"
#include "platform/win/look.h"

using namespace win::detail;

namespace {

constexpr int kTabHeight = 20;
constexpr int kArrowsId = 1;

struct Tab {
    WString text;
    int image = -1;
    LPARAM lParam = 0;
    DWORD state = 0;
    bool rtlReading = false;
};

struct TabState : ControlState {
    std::vector<Tab> tabs;
    int sel = -1;
    int focus = -1;
    HIMAGELIST images = nullptr;
    int first = 0;            // the first tab shown in a scrolled row
    HWND arrows = nullptr;    // the scroll arrows, made when first needed
    std::vector<int> widths;  // each tab's, measured
};

int Count(const TabState* st) {
    return static_cast<int>(st->tabs.size());
}

// A tab's width: its image and text with a margin, at least what six
// pixels a letter give (the dialog font's average at 96 dpi), more where
// the control's font needs it.
int MeasureTab(HDC dc, const TabState* st, const Tab& t) {
    int cx = 0;
    if (st->images && t.image >= 0) ImageList_GetIconSize(st->images, &cx, nullptr);
    int estimate =
        static_cast<int>(t.text.size()) * win::theme::Scale(6) + win::theme::Scale(12) + cx;
    if (!dc || t.text.empty()) return estimate;
    SIZE extent{};
    GetTextExtentPoint32(dc, t.text.c_str(), static_cast<int>(t.text.size()), &extent);
    int needed = 4 + (cx ? cx + 2 : 0) + extent.cx + win::theme::Scale(6);
    return std::max(estimate, needed);
}

// Measures every tab with the control's font (after any change to the
// tabs, their images or the font).
void Measure(HWND h, TabState* st) {
    st->widths.clear();
    HDC dc = GetDC(h);
    HGDIOBJ old = nullptr;
    if (dc)
        if (Window* w = Find(h); w && w->font)
            old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(w->font));
    for (const Tab& t : st->tabs) st->widths.push_back(MeasureTab(dc, st, t));
    if (dc) {
        if (old) SelectObject(dc, old);
        ReleaseDC(h, dc);
    }
}

int TabWidth(const TabState* st, int index) {
    size_t i = static_cast<size_t>(index);
    return i < st->widths.size() ? st->widths[i] : MeasureTab(nullptr, st, st->tabs[i]);
}

// Where tab `index` starts in the unscrolled row.
int RowOffset(const TabState* st, int index) {
    int x = 0;
    for (int i = 0; i < index && i < Count(st); ++i) x += TabWidth(st, i);
    return x;
}

int ClientWidth(HWND h) {
    RECT client;
    GetClientRect(h, &client);
    return client.right - client.left;
}

int RowTop(HWND h) {
    RECT client;
    GetClientRect(h, &client);
    return (StyleOf(h) & TCS_BOTTOM) ? client.bottom - win::theme::Scale(kTabHeight) : 0;
}

int ArrowsWidth() {
    return 2 * GetSystemMetrics(SM_CXVSCROLL);
}

// A single row that does not fit scrolls (a control not yet given a size
// does not).
bool Scrolls(HWND h, const TabState* st) {
    int width = ClientWidth(h);
    return !(StyleOf(h) & TCS_MULTILINE) && width > 0 && RowOffset(st, Count(st)) > width;
}

// The width the tabs show in: the row less the arrows when it scrolls.
int ShownWidth(HWND h, const TabState* st) {
    int width = ClientWidth(h);
    return Scrolls(h, st) ? std::max(0, width - ArrowsWidth()) : width;
}

// The last tab that may come first: the row scrolled no further than
// needed to show its last tab whole.
int LastFirst(HWND h, const TabState* st) {
    int n = Count(st), total = RowOffset(st, n), shown = ShownWidth(h, st);
    for (int i = 0; i < n; ++i)
        if (total - RowOffset(st, i) <= shown) return i;
    return std::max(0, n - 1);
}

RECT TabRect(HWND h, const TabState* st, int index) {
    int x = RowOffset(st, index) - RowOffset(st, st->first);
    int w = TabWidth(st, index);
    int top = RowTop(h);
    return RECT{x, top, x + w, top + win::theme::Scale(kTabHeight)};
}

// The arrows shown (at the row's right end, their position the first tab
// shown) while the row scrolls, hidden otherwise.
void PlaceArrows(HWND h, TabState* st) {
    if (!Scrolls(h, st)) {
        st->first = 0;
        if (st->arrows && IsWindow(st->arrows)) ShowWindow(st->arrows, SW_HIDE);
        return;
    }
    st->first = std::clamp(st->first, 0, LastFirst(h, st));
    int w = ArrowsWidth(), top = RowTop(h), height = win::theme::Scale(kTabHeight);
    if (!st->arrows || !IsWindow(st->arrows)) {
        HWND arrows = CreateWindowEx(0, UPDOWN_CLASS, u"", WS_CHILD | UDS_HORZ, 0, 0, w, height, h,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(kArrowsId)),
                                     nullptr, nullptr);
        if (!(st = Control<TabState>(h))) return;
        st->arrows = arrows;
        if (!arrows) return;
    }
    MoveWindow(st->arrows, ClientWidth(h) - w, top, w, height, true);
    SendMessage(st->arrows, UDM_SETRANGE32, 0, LastFirst(h, st));
    SendMessage(st->arrows, UDM_SETPOS32, 0, st->first);
    ShowWindow(st->arrows, SW_SHOWNA);
}

// Whatever changed the tabs' widths or the control's: the arrows follow.
void Relayout(HWND h, TabState* st) {
    Measure(h, st);
    PlaceArrows(h, st);
    InvalidateRect(h, nullptr, true);
}

// Scrolls the row so that the selected tab shows whole (or, wider than the
// row, from its start).
void ShowSelection(HWND h, TabState* st) {
    if (st->sel < 0 || !Scrolls(h, st)) return;
    int shown = ShownWidth(h, st);
    int first = std::min(st->first, st->sel);
    while (first < st->sel && RowOffset(st, st->sel + 1) - RowOffset(st, first) > shown) ++first;
    if (first == st->first) return;
    st->first = first;
    Relayout(h, st);
}

void Paint(HWND h, TabState* st) {
    ControlPaint p(h, COLOR_BTNFACE);
    HDC dc = p.dc();
    if (!dc) return;
    int shown = ShownWidth(h, st);
    for (int i = st->first; i < Count(st); ++i) {
        RECT r = TabRect(h, st, i);
        if (r.left >= shown) break;  // the rest lies under the arrows
        RECT edge = r;
        DrawEdge(dc, &edge, i == st->sel ? EDGE_RAISED : EDGE_ETCHED, BF_RECT);
        const Tab& t = st->tabs[static_cast<size_t>(i)];
        r.left += 4;
        if (st->images && t.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(st->images, &cx, &cy);
            ImageList_Draw(st->images, t.image, dc, r.left, (r.top + r.bottom - cy) / 2,
                           ILD_TRANSPARENT);
            r.left += cx + 2;
        }
        DrawTextIn(dc, t.text, r,
                   DT_LEFT | DT_VCENTER | DT_SINGLELINE | (t.rtlReading ? DT_RTLREADING : 0) |
                       win::look::ReadingOrder(h));
    }
}

}  // namespace

LRESULT TabControlProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    TabState* st = EnsureControl<TabState>(h);
    if (!st) return DefWindowProc(h, msg, wp, lp);
    int index = static_cast<int>(wp);
    switch (msg) {
        case TCM_GETITEMCOUNT:
            return Count(st);
        case TCM_INSERTITEM: {
            auto* in = reinterpret_cast<const TCITEM*>(lp);
            if (!in || index < 0) return -1;
            int at = std::min(index, Count(st));
            Tab t;
            if ((in->mask & TCIF_TEXT) && in->pszText) t.text = in->pszText;
            if (in->mask & TCIF_IMAGE) t.image = in->iImage;
            if (in->mask & TCIF_PARAM) t.lParam = in->lParam;
            if (in->mask & TCIF_STATE) t.state = in->dwState & in->dwStateMask;
            t.rtlReading = in->mask & TCIF_RTLREADING;
            st->tabs.insert(st->tabs.begin() + at, t);
            if (st->sel >= at) ++st->sel;
            if (st->sel < 0) st->sel = 0;  // the first tab is selected
            Relayout(h, st);
            return at;
        }
        case TCM_SETITEM: {
            auto* in = reinterpret_cast<const TCITEM*>(lp);
            if (!in || index < 0 || index >= Count(st)) return FALSE;
            Tab& t = st->tabs[static_cast<size_t>(index)];
            if ((in->mask & TCIF_TEXT) && in->pszText) t.text = in->pszText;
            if (in->mask & TCIF_IMAGE) t.image = in->iImage;
            if (in->mask & TCIF_PARAM) t.lParam = in->lParam;
            if (in->mask & TCIF_STATE)
                t.state = (t.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
            if (in->mask & TCIF_RTLREADING) t.rtlReading = true;
            Relayout(h, st);
            return TRUE;
        }
        case TCM_GETITEM: {
            auto* out = reinterpret_cast<TCITEM*>(lp);
            if (!out || index < 0 || index >= Count(st)) return FALSE;
            const Tab& t = st->tabs[static_cast<size_t>(index)];
            if (out->mask & TCIF_TEXT) CopyText(t.text, out->pszText, out->cchTextMax);
            if (out->mask & TCIF_IMAGE) out->iImage = t.image;
            if (out->mask & TCIF_PARAM) out->lParam = t.lParam;
            if (out->mask & TCIF_STATE) out->dwState = t.state & out->dwStateMask;
            if (out->mask & TCIF_RTLREADING && !t.rtlReading) out->mask &= ~TCIF_RTLREADING;
            return TRUE;
        }
        case TCM_DELETEITEM:
            if (index < 0 || index >= Count(st)) return FALSE;
            st->tabs.erase(st->tabs.begin() + index);
            if (st->sel == index)
                st->sel = -1;
            else if (st->sel > index)
                --st->sel;
            Relayout(h, st);
            return TRUE;
        case TCM_DELETEALLITEMS:
            st->tabs.clear();
            st->sel = st->focus = -1;
            Relayout(h, st);
            return TRUE;
        case TCM_GETCURSEL:
            return st->sel;
        case TCM_SETCURSEL: {
            // No notifications: a program's change of tab is silent.
            if (index < 0 || index >= Count(st)) return -1;
            int old = st->sel;
            st->sel = index;
            InvalidateRect(h, nullptr, true);
            ShowSelection(h, st);
            return old;
        }
        case TCM_GETCURFOCUS:
            return st->focus >= 0 ? st->focus : st->sel;
        case TCM_SETCURFOCUS:
            st->focus = index;
            return 0;
        case TCM_SETIMAGELIST: {
            HIMAGELIST old = st->images;
            st->images = reinterpret_cast<HIMAGELIST>(lp);
            Relayout(h, st);
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(st->images);
        case TCM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r || index < 0 || index >= Count(st)) return FALSE;
            *r = TabRect(h, st, index);
            return TRUE;
        }
        case TCM_GETROWCOUNT:
            return Count(st) ? 1 : 0;
        case TCM_HITTEST: {
            auto* hi = reinterpret_cast<TCHITTESTINFO*>(lp);
            if (!hi) return -1;
            // Tabs scrolled away to the left, or under the arrows, are not hit.
            int shown = ShownWidth(h, st);
            for (int i = st->first; i < Count(st); ++i) {
                RECT r = TabRect(h, st, i);
                if (hi->pt.x >= r.left && hi->pt.x < r.right && hi->pt.x >= 0 && hi->pt.x < shown &&
                    hi->pt.y >= r.top && hi->pt.y < r.bottom) {
                    hi->flags = 6;  // on the item
                    return i;
                }
            }
            hi->flags = 1;
            return -1;
        }
        case TCM_ADJUSTRECT: {
            // wp true: display rectangle to window rectangle; false: the reverse.
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return 0;
            bool bottom = StyleOf(h) & TCS_BOTTOM;
            int tabs = Count(st) ? win::theme::Scale(kTabHeight) : 0;
            int sign = wp ? -1 : 1;
            r->left += sign * 2, r->right -= sign * 2;
            if (bottom)
                r->top += sign * 2, r->bottom -= sign * (tabs + 2);
            else
                r->top += sign * (tabs + 2), r->bottom -= sign * 2;
            return 0;
        }
        case WM_LBUTTONDOWN: {
            TCHITTESTINFO hi;
            hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            int i = static_cast<int>(SendMessage(h, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
            if (i >= 0) win::TabUserSelect(h, i);
            return 0;
        }
        case WM_KEYDOWN: {
            int to = st->sel;
            if (wp == VK_RIGHT) to = std::min(st->sel + 1, Count(st) - 1);
            if (wp == VK_LEFT) to = std::max(st->sel - 1, 0);
            if (to != st->sel && to >= 0) win::TabUserSelect(h, to);
            return 0;
        }
        case WM_HSCROLL:
            // The arrows: their position is the first tab shown.
            if (st->arrows && reinterpret_cast<HWND>(lp) == st->arrows &&
                LOWORD(wp) == SB_THUMBPOSITION) {
                int first = std::clamp(static_cast<int>(static_cast<int16_t>(HIWORD(wp))), 0,
                                       LastFirst(h, st));
                if (first != st->first) {
                    st->first = first;
                    InvalidateRect(h, nullptr, true);
                }
            }
            return 0;
        case WM_SETFONT: {
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            if ((st = Control<TabState>(h))) {
                Relayout(h, st);
                ShowSelection(h, st);
            }
            return r;
        }
        case WM_SIZE:
            Relayout(h, st);
            ShowSelection(h, st);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_PAINT:
            Paint(h, st);
            return 0;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

namespace win {
void TabUserSelect(HWND tab, int index) {
    auto* st = Control<TabState>(tab);
    if (!st || index < 0 || index >= Count(st) || index == st->sel || !IsWindowEnabled(tab)) return;
    if (SendNotify(tab, TCN_SELCHANGING)) return;
    if (!(st = Control<TabState>(tab)) || index >= Count(st)) return;
    st->sel = index;
    InvalidateRect(tab, nullptr, true);
    ShowSelection(tab, st);
    SendNotify(tab, TCN_SELCHANGE);
}
}  // namespace win
