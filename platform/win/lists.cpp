// LISTBOX and COMBOBOX, which share one item list model.
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/res/locale.h"
#include "platform/win/controls.h"
#include "platform/win/ctlcolor.h"
#include "platform/win/list_actions.h"
#include "platform/win/look.h"
#include "platform/win/menu.h"
#include "platform/win/nonclient.h"
#include "platform/win/shown_line.h"
#include "platform/win/window_impl.h"

using namespace win::detail;

namespace win {

namespace {

// Primary collation key of a character: letters without accents, folded.
WChar BaseLetter(WChar c) {
    static const char16_t* const kFrom = u"ÀÁÂÃÄÅàáâãäåÇçÈÉÊËèéêëÌÍÎÏìíîïÑñÒÓÔÕÖòóôõöÙÚÛÜùúûüÝýÿ";
    static const char16_t* const kTo = u"aaaaaaaaaaaacceeeeeeeeiiiiiiiinnooooooooooouuuuuuuuyyy";
    for (size_t i = 0; kFrom[i]; ++i)
        if (kFrom[i] == c) return kTo[i];
    return text::ToLowerChar(c);
}

// Letters that some languages sort after z, in their order.
int NordicRank(DWORD lang, WChar c) {
    WChar l = text::ToLowerChar(c);
    if (lang == 0x1D || lang == 0x0B) {  // Swedish, Finnish: å ä ö
        if (l == u'å') return 1;
        if (l == u'ä') return 2;
        if (l == u'ö') return 3;
    }
    if (lang == 0x06 || lang == 0x14) {  // Danish, Norwegian: æ ø å
        if (l == u'æ') return 1;
        if (l == u'ø') return 2;
        if (l == u'å') return 3;
    }
    return 0;
}

}  // namespace

// Compares in three passes: primary keys (base letters, with the language's extra letters ranked
// after every other letter), then length, then case-folded code units, which tell accented from
// plain letters, and last the exact code units. The result is -1, 0 or 1, and 0 only for identical
// strings.
int CompareForLocale(DWORD lcid, WStringView a, WStringView b) {
    // The low ten bits of an LCID are its primary language, which is the value NordicRank tests.
    DWORD lang = lcid & 0x3FF;
    size_t n = std::min(a.size(), b.size());
    // Adding 0x10000 lifts every ranked letter above any 16-bit base letter. In Swedish, for
    // example, 'ä' gets 0x10002, which is above 'z' (0x7A), so it sorts after z.
    auto key = [lang](WChar c) -> uint32_t {
        int rank = NordicRank(lang, c);
        return rank ? 0x10000u + static_cast<uint32_t>(rank) : BaseLetter(c);
    };
    for (size_t i = 0; i < n; ++i) {
        uint32_t x = key(a[i]), y = key(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // Length decides before accents and case, so a primary-level prefix sorts first: "ab" comes
    // before "Abc", whatever the accents or case.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Equal at the primary level: accents, then case decide.
    for (size_t i = 0; i < n; ++i) {
        // BaseLetter folded accents away, so this pass, on lower case alone, is the one that tells
        // "é" from "e".
        WChar x = text::ToLowerChar(a[i]), y = text::ToLowerChar(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // Only case differs now. The larger code unit wins the earlier place: 'a' (0x61) against 'A'
    // (0x41) returns -1, so "a" sorts before "A".
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;  // lower case first
    return 0;
}

}  // namespace win

namespace {

// The standard row height: 13 logical pixels through theme::Scale. It is used when no row height
// of its own was set, and always for combo box rows.
int ItemHeight() {
    return win::theme::Scale(13);
}

// One list entry. `data` is the value the item-data messages get and set. `selected` is read only
// in multi-selection list boxes; elsewhere the selection is the model's `cur`.
struct Item {
    WString text;
    uintptr_t data = 0;
    bool selected = false;
};

struct ListModel {
    std::vector<Item> items;
    // Index of the current item, or -1 for none.
    int cur = -1;
    // Index of the first row shown; Reveal keeps it within 0..items-visible.
    int top = 0;
    int anchor = -1;
    DWORD lcid = res::GetUserDefaultLCID();
    // Given in quarters of the average character width; TabPixels turns them into pixels.
    std::vector<int> tabStops;
    int hExtent = 0;    // LB_SETHORIZONTALEXTENT: how wide the rows may be drawn
    int left = 0;       // pixels scrolled to the left within that width
    int rowHeight = 0;  // set by WM_MEASUREITEM or LB_SETITEMHEIGHT; 0: the standard

    // A sorted insert ignores `index` and goes after every item that compares less or equal, so
    // equal texts keep the order they were added in. With "a" and "c" present, "b" lands at 1.
    // Unsorted, -1 appends and any other value out of range fails with -1. The result is the index
    // used.
    int Insert(int index, WString s, bool sorted) {
        if (sorted) {
            index = 0;
            while (index < static_cast<int>(items.size()) &&
                   win::CompareForLocale(lcid, items[static_cast<size_t>(index)].text, s) <= 0)
                ++index;
        } else if (index < 0 || index > static_cast<int>(items.size())) {
            // -1 is the only out-of-range index taken, meaning "at the end".
            if (index != -1) return -1;
            index = static_cast<int>(items.size());
        }
        // The new item has data 0 and is not selected.
        items.insert(items.begin() + index, Item{std::move(s)});
        // Keeps `cur` on the same item. With cur 2, an insert at 1 or at 2 pushes that item down,
        // so cur becomes 3.
        if (cur >= index) ++cur;
        return index;
    }
    // Returns how many items remain, or -1 for an index outside the list.
    int Delete(int index) {
        if (index < 0 || index >= static_cast<int>(items.size())) return -1;
        items.erase(items.begin() + index);
        // Removing the current item leaves none current; items after it move up one place, and so
        // does `cur`.
        if (cur == index)
            cur = -1;
        else if (cur > index)
            --cur;
        return static_cast<int>(items.size());
    }
    // Takes intptr_t so that message parameters, negative ones included, can be tested as they
    // are.
    bool Valid(intptr_t i) const { return i >= 0 && i < static_cast<intptr_t>(items.size()); }
    // Prefix (or exact) search without regard to case, after `start`, wrapping.
    int FindText(int start, WStringView s, bool exact) const {
        int n = static_cast<int>(items.size());
        if (n == 0) return -1;
        // Any start outside the list, -1 included, searches from item 0. With n = 3 and start = 1,
        // the items are tried in the order 2, 0, 1, so `start` itself comes last.
        if (start < -1 || start >= n) start = -1;
        for (int k = 1; k <= n; ++k) {
            int i = (start + k) % n;
            const WString& t = items[static_cast<size_t>(i)].text;
            // An empty `s` matches every item as a prefix, so a prefix search then returns the
            // item after `start`.
            if (exact ? text::EqualsNoCase(t, s)
                      : (t.size() >= s.size() &&
                         text::EqualsNoCase(WStringView(t).substr(0, s.size()), s)))
                return i;
        }
        return -1;
    }
};

// Copies the text and a terminating zero, so the caller's buffer must hold size+1 characters. A
// null buffer copies nothing. Either way the result is the length without the terminator.
LRESULT CopyText(const WString& s, LPARAM lp) {
    auto* buf = reinterpret_cast<WChar*>(lp);
    if (buf) {
        std::copy(s.begin(), s.end(), buf);
        buf[s.size()] = 0;
    }
    return static_cast<LRESULT>(s.size());
}

DWORD Style(HWND h) {
    return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
}

// The message numbers of one kind of list (list box or combo box).
struct ListMessages {
    // One table per control kind lets ItemMessage serve both with the same code.
    UINT add, insert, remove, count, getText, getTextLen, find, findExact, getData, setData,
        setLocale, getLocale;
};
constexpr ListMessages kListBoxMessages{
    LB_ADDSTRING,  LB_INSERTSTRING,    LB_DELETESTRING, LB_GETCOUNT,    LB_GETTEXT,   LB_GETTEXTLEN,
    LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_GETITEMDATA,  LB_SETITEMDATA, LB_SETLOCALE, LB_GETLOCALE};
constexpr ListMessages kComboMessages{CB_ADDSTRING,   CB_INSERTSTRING,    CB_DELETESTRING,
                                      CB_GETCOUNT,    CB_GETLBTEXT,       CB_GETLBTEXTLEN,
                                      CB_FINDSTRING,  CB_FINDSTRINGEXACT, CB_GETITEMDATA,
                                      CB_SETITEMDATA, CB_SETLOCALE,       CB_GETLOCALE};

// The item messages both kinds share; nullopt for any other message.
// `adjust` changes added texts (the combo box's case styles).
std::optional<LRESULT> ItemMessage(ListModel& m, const ListMessages& k, bool sorted,
                                   WString (*adjust)(DWORD, WString), DWORD style, UINT msg,
                                   WPARAM wp, LPARAM lp) {
    // wp is cut to int before widening, so an all-bits WPARAM becomes -1 and fails Valid. `at` is
    // used only after Valid has passed.
    intptr_t i = static_cast<int>(wp);
    size_t at = static_cast<size_t>(i);
    // Add appends, or places by collation when the control sorts. Insert always goes to the index
    // given in wp, even in a sorted control.
    if (msg == k.add || msg == k.insert) {
        const WChar* s = reinterpret_cast<const WChar*>(lp);
        // A null text adds an empty item.
        WString t = s ? s : u"";
        if (adjust) t = adjust(style, std::move(t));
        int r =
            m.Insert(msg == k.add ? -1 : static_cast<int>(i), std::move(t), msg == k.add && sorted);
        // Both LB_ERR and CB_ERR are -1.
        return r < 0 ? LRESULT(-1) : r;
    }
    // Returns the count left, or -1 for a bad index.
    if (msg == k.remove) return m.Delete(static_cast<int>(i));
    if (msg == k.count) return static_cast<LRESULT>(m.items.size());
    // Returns the copied length, or -1 for an index outside the list.
    if (msg == k.getText) return m.Valid(i) ? CopyText(m.items[at].text, lp) : -1;
    if (msg == k.getTextLen) return m.Valid(i) ? static_cast<LRESULT>(m.items[at].text.size()) : -1;
    if (msg == k.find || msg == k.findExact) {
        const WChar* s = reinterpret_cast<const WChar*>(lp);
        // Prefix or exact, case-insensitive, starting after wp and wrapping; see FindText.
        return m.FindText(static_cast<int>(i), s ? s : u"", msg == k.findExact);
    }
    if (msg == k.getData) return m.Valid(i) ? static_cast<LRESULT>(m.items[at].data) : -1;
    if (msg == k.setData) {
        if (!m.Valid(i)) return -1;
        m.items[at].data = static_cast<uintptr_t>(lp);
        return 0;
    }
    // Returns the previous locale. The new one applies to later sorted adds only; items already in
    // the list are not re-sorted.
    if (msg == k.setLocale)
        return static_cast<LRESULT>(std::exchange(m.lcid, static_cast<DWORD>(wp)));
    if (msg == k.getLocale) return static_cast<LRESULT>(m.lcid);
    // nullopt tells the window procedure to handle the message itself.
    return std::nullopt;
}

// ---------------------------------------------------------------- LISTBOX

struct ListBoxState : ControlState {
    ListModel list;
    // Set and cleared by WM_SETFOCUS and WM_KILLFOCUS; it decides whether the focus rectangle is
    // drawn.
    bool focused = false;
};

// The row height of a list box (its own one when measured), or the standard.
int RowHeight(HWND h) {
    // Falls back to the standard height when the window has no list box state.
    ListBoxState* st = Control<ListBoxState>(h);
    return st && st->list.rowHeight > 0 ? st->list.rowHeight : ItemHeight();
}

// The tab stops of a row in pixels (given in quarters of the average
// character width): the list, then every last stop again up to `width`.
std::vector<int> TabPixels(HDC dc, const std::vector<int>& stops, int width) {
    // Example: with an average width of 8 and stops {16, 40}, px starts as 32 and 80. `every` is
    // 40*8/4 = 80, so stops follow at 160, 240 and on until one interval past `width`. With no
    // stops, the interval is 32*8/4 = 64, starting at 64.
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // At least 1, so a font that reports zero width still gives increasing stops.
    int unit = std::max(1, static_cast<int>(tm.tmAveCharWidth));
    std::vector<int> px;
    for (int s : stops) px.push_back(s * unit / 4);
    int every = (stops.empty() ? 32 : stops.back()) * unit / 4;
    // A last stop of zero or less would keep the filler loop from advancing; eight average
    // characters stand in.
    if (every <= 0) every = 8 * unit;
    int last = px.empty() ? 0 : px.back();
    // Filling one interval past `width` leaves a stop for a tab near the right edge.
    for (int at = (last / every + 1) * every; at <= width + every; at += every) px.push_back(at);
    return px;
}

// Text with tab stops at x; read right to left, it ends at x instead and
// its first piece stands at the right.
void TabbedText(HDC dc, int x, int y, const WString& t, const std::vector<int>& stops, int width,
                bool rtl = false) {
    std::vector<int> px = TabPixels(dc, stops, width);
    int n = static_cast<int>(t.size()), count = static_cast<int>(px.size());
    if (rtl) {
        // Keeps the previous alignment so it can be put back before returning.
        UINT align = SetTextAlign(dc, TA_RTLREADING);
        // GetTabbedTextExtent returns the width in its low word; that width places the text so it
        // ends at x.
        DWORD ext = GetTabbedTextExtent(dc, t.data(), n, count, px.data());
        int left = x - static_cast<int>(ext & 0xFFFF);
        // The tab origin is the run's left end, so stops count from where the drawn text begins.
        TabbedTextOut(dc, left, y, t.data(), n, count, px.data(), left);
        SetTextAlign(dc, align);
        return;
    }
    TabbedTextOut(dc, x, y, t.data(), n, count, px.data(), x);
}

// Rows of items from `top`, the selected ones in highlight colours.
void PaintRows(HWND h, HDC dc, const ListModel& m, int top, bool multi, int hot, bool focused,
               const win::ControlColors& colours) {
    // Fills the whole client area, then draws rows from `top` until the items run out or the
    // bottom is passed. In a multi-selection list the rows use their own flags; otherwise only row
    // `hot` is highlighted (the caller passes `cur`, or the combo box's marked item).
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, colours.Background());
    SelectObject(dc, win::look::ControlFont(h));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    int ih = RowHeight(h);
    bool enabled = IsWindowEnabled(h);
    // When the parent supplied colours, its text colour wins; otherwise the system window text
    // colour is used, in grey when disabled.
    COLORREF ink = colours.fromParent ? colours.text
                                      : GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    for (int i = top, y = 0; i < static_cast<int>(m.items.size()) && y < rc.bottom; ++i, y += ih) {
        const Item& it = m.items[static_cast<size_t>(i)];
        RECT r{0, y, rc.right, y + ih};
        bool sel = multi ? it.selected : i == hot;
        if (sel) {
            // A system colour index plus one, cast to HBRUSH, is the Win32 convention for that
            // colour's system brush.
            FillRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, ink);
        }
        // Right to left, the horizontal offset moves the text the other way, and the stops reach
        // only across the client width.
        if (win::look::StartsAtRight(h)) {
            // Right-to-left reading: rows stand at the right edge.
            TabbedText(dc, r.right - 2 + m.left, y + (ih - tm.tmHeight) / 2, it.text, m.tabStops,
                       rc.right, true);
        } else {
            // Left to right, the text shifts left by the scroll offset, and the stops cover the
            // wider of the client area and the horizontal extent.
            TabbedText(dc, r.left + 2 - m.left, y + (ih - tm.tmHeight) / 2, it.text, m.tabStops,
                       std::max<int>(rc.right, m.hExtent));
        }
        // The focus rectangle goes on the current row, or on row 0 when none is current.
        if (focused && i == (m.cur < 0 ? 0 : m.cur)) win::look::Focus(dc, r);
    }
}

// Asks the parent to draw each visible row through WM_DRAWITEM, always with ODA_DRAWENTIRE. The
// caller has already filled the background.
void OwnerDrawRows(HWND h, HDC dc, const ListModel& m, bool multi, bool focused) {
    RECT rc;
    GetClientRect(h, &rc);
    int ih = RowHeight(h);
    for (int i = m.top, y = 0; i < static_cast<int>(m.items.size()) && y < rc.bottom;
         ++i, y += ih) {
        const Item& it = m.items[static_cast<size_t>(i)];
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        // Without multi-selection, the selected row is `cur`, the same row PaintRows highlights
        // for a list box.
        bool sel = multi ? it.selected : i == m.cur;
        dis.itemState = (sel ? ODS_SELECTED : 0) | (focused && i == m.cur ? ODS_FOCUS : 0) |
                        (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = RECT{0, y, rc.right, y + ih};
        dis.itemData = it.data;
        // The DRAWITEMSTRUCT lives on this stack, so it is valid only while the parent handles
        // this call.
        SendMessage(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    }
}

// At least 1, so paging and Reveal never work with zero rows. A client 40 pixels high with
// 13-pixel rows gives 3.
int VisibleRows(HWND h) {
    RECT rc;
    GetClientRect(h, &rc);
    return std::max(1, static_cast<int>(rc.bottom) / RowHeight(h));
}

// Keeps the current item in view and the window's scroll bar in step.
void Reveal(HWND h, ListModel& m) {
    // Scrolls by the least amount that brings `cur` into view, then clamps `top` so the last page
    // stays full. With 10 items, 4 visible, cur 7 and top 0, top becomes 4; top can be at most 6.
    int vis = VisibleRows(h);
    if (m.cur >= 0) {
        if (m.cur < m.top) m.top = m.cur;
        if (m.cur >= m.top + vis) m.top = m.cur - vis + 1;
    }
    m.top = std::clamp(m.top, 0, std::max(0, static_cast<int>(m.items.size()) - vis));
}

// The horizontal bar of a list box wider inside than its window.
void SyncHorizontalBar(HWND h, const ListModel& m) {
    RECT rc;
    GetClientRect(h, &rc);
    // The extent is the range, the client width (at least 1) the page, and `left` the position.
    SyncWindowBar(h, SB_HORZ, m.hExtent, std::max<int>(1, rc.right), m.left, false);
}

void SyncBar(HWND h, const ListModel& m) {
    SyncHorizontalBar(h, m);
    // Rows are the unit: the item count is the range, the visible rows the page, and `top` the
    // position.
    SyncWindowBar(h, SB_VERT, static_cast<int>(m.items.size()), VisibleRows(h), m.top, false);
}

// Both multiple and extended selection styles take the same toggling behaviour here.
bool MultiSel(DWORD style) {
    return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
}

void ListNotify(HWND h, WORD code) {
    // The parent hears list box notifications only when the box has LBS_NOTIFY.
    if (Style(h) & LBS_NOTIFY) NotifyParent(h, code);
}

// The user picks an item (click or arrow key).
void ListUserSelect(HWND h, ListBoxState* st, int index) {
    // An index outside the list does nothing.
    if (!st->list.Valid(index)) return;
    // In multi-selection, each pick toggles the item, moves `cur` there and always notifies, even
    // when the flag goes off.
    if (MultiSel(Style(h))) {
        auto& it = st->list.items[static_cast<size_t>(index)];
        it.selected = !it.selected;
        st->list.cur = index;
        ListNotify(h, LBN_SELCHANGE);
        return;
    }
    // In single selection, picking the current item again is a no-op with no notification.
    if (st->list.cur == index) return;
    st->list.cur = index;
    InvalidateRect(h, nullptr, false);
    ListNotify(h, LBN_SELCHANGE);
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Without control state the message is answered with 0 and goes no further.
    ListBoxState* st = EnsureControl<ListBoxState>(h);
    if (!st) return 0;
    ListModel& m = st->list;
    DWORD style = Style(h);
    // As in ItemMessage: an all-bits wp reads as -1.
    intptr_t iw = static_cast<int>(wp);
    // Shared item messages come first. Only those that change the rows repaint, and they erase the
    // background.
    if (auto r = ItemMessage(m, kListBoxMessages, style & LBS_SORT, nullptr, style, msg, wp, lp)) {
        if (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_DELETESTRING)
            InvalidateRect(h, nullptr, true);
        return *r;
    }
    switch (msg) {
        // Tab stops, extent and row height survive a reset; only the items and scroll position go.
        case LB_RESETCONTENT:
            m.items.clear();
            m.cur = -1;
            m.top = 0;
            InvalidateRect(h, nullptr, true);
            return 0;
        // Not allowed in multi-selection. -1 clears the selection yet returns LB_ERR; an index
        // outside the list also clears it.
        case LB_SETCURSEL:
            if (MultiSel(style)) return LB_ERR;
            if (iw != -1 && !m.Valid(iw)) {
                m.cur = -1;
                return LB_ERR;
            }
            m.cur = static_cast<int>(iw);
            InvalidateRect(h, nullptr, false);
            return iw == -1 ? LB_ERR : iw;
        case LB_GETCURSEL:
            if (MultiSel(style)) return m.cur;
            return m.cur;
        case LB_SETSEL:
            if (!MultiSel(style)) return LB_ERR;
            // lp -1 means every item; a nonzero wp selects and zero deselects.
            if (lp == -1) {
                for (auto& it : m.items) it.selected = wp != 0;
            } else if (m.Valid(lp)) {
                m.items[static_cast<size_t>(lp)].selected = wp != 0;
            } else {
                return LB_ERR;
            }
            return 0;
        case LB_GETSEL:
            // In single selection, "selected" means being `cur`. The answer is 1 or 0.
            if (!m.Valid(iw)) return LB_ERR;
            return MultiSel(style) ? m.items[static_cast<size_t>(iw)].selected : m.cur == iw;
        case LB_GETSELCOUNT: {
            if (!MultiSel(style)) return LB_ERR;
            return std::count_if(m.items.begin(), m.items.end(),
                                 [](const Item& i) { return i.selected; });
        }
        // wp is the capacity of the caller's int array. Indices go out in ascending order and stop
        // when it is full; the count written is returned.
        case LB_GETSELITEMS: {
            if (!MultiSel(style)) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lp);
            int n = 0;
            for (size_t i = 0; i < m.items.size() && n < static_cast<int>(wp); ++i)
                if (m.items[i].selected) out[n++] = static_cast<int>(i);
            return n;
        }
        // Prefix search after wp, wrapping. In a multi-selection box the match is only reported,
        // not selected.
        case LB_SELECTSTRING: {
            const WChar* s = reinterpret_cast<const WChar*>(lp);
            int i = m.FindText(static_cast<int>(iw), s ? s : u"", false);
            if (i < 0) return LB_ERR;
            if (!MultiSel(style)) {
                m.cur = i;
                InvalidateRect(h, nullptr, false);
            }
            return i;
        }
        case LB_SETTABSTOPS: {
            // Without LBS_USETABSTOPS the stops are left as they were. With wp 1, TabPixels
            // repeats that single stop along the row. With wp above 1 but a null array, the list
            // stays empty and TabPixels uses its default interval.
            if (!(style & LBS_USETABSTOPS)) return FALSE;
            m.tabStops.clear();
            auto* stops = reinterpret_cast<const int*>(lp);
            if (wp == 0) {
                m.tabStops.push_back(32);  // every 32 dialog units / 4
            } else if (wp == 1 && stops) {
                m.tabStops.push_back(stops[0]);
            } else if (stops) {
                m.tabStops.assign(stops, stops + wp);
            }
            return TRUE;
        }
        case LB_SETHORIZONTALEXTENT: {
            RECT rc;
            GetClientRect(h, &rc);
            // A negative extent counts as 0. `left` is then clamped so the view cannot scroll past
            // the extent: an extent of 300 and a client 200 wide allow 0..100.
            m.hExtent = std::max(0, static_cast<int>(wp));
            m.left = std::clamp(m.left, 0, std::max(0, m.hExtent - static_cast<int>(rc.right)));
            SyncHorizontalBar(h, m);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case WM_HSCROLL: {
            RECT rc;
            GetClientRect(h, &rc);
            // The new offset comes from the scroll code in wp, with a line step of 8 scaled
            // pixels, the client width as page and the extent as range. The box repaints only when
            // the offset changes.
            int to = ScrollRequestTarget(wp, m.left, win::theme::Scale(8),
                                         std::max<int>(1, rc.right), m.hExtent);
            if (to != m.left) {
                m.left = to;
                SyncHorizontalBar(h, m);
                InvalidateRect(h, nullptr, false);
            }
            return 0;
        }
        case LB_SETITEMHEIGHT:
            // Heights 1..255 are accepted, the same bounds applied to the WM_MEASUREITEM answer.
            if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
            m.rowHeight = LOWORD(lp);
            InvalidateRect(h, nullptr, true);
            return 0;
        case LB_GETITEMHEIGHT:
            return RowHeight(h);
        case WM_CREATE:
            // Handled once, at creation. The parent may change itemHeight from the standard value
            // it is offered; an answer out of range keeps the standard. The message then also goes
            // on to DefWindowProc.
            if (style & LBS_OWNERDRAWFIXED) {
                // The owner says how high its rows are, once.
                MEASUREITEMSTRUCT mis;
                mis.CtlType = ODT_LISTBOX;
                mis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
                mis.itemHeight = static_cast<UINT>(ItemHeight());
                RECT rc;
                GetClientRect(h, &rc);
                mis.itemWidth = static_cast<UINT>(rc.right);
                if (HWND parent = GetParent(h))
                    SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
                if (mis.itemHeight > 0 && mis.itemHeight <= 255)
                    m.rowHeight = static_cast<int>(mis.itemHeight);
            }
            break;
        case LB_GETHORIZONTALEXTENT:
            return m.hExtent;
        case LB_SETTOPINDEX:
            // Only the index is checked; nothing scrolls into place until a later Reveal.
            if (!m.Valid(iw)) return LB_ERR;
            m.top = static_cast<int>(iw);
            return 0;
        case LB_GETTOPINDEX:
            return m.top;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // SetFocus sends focus messages whose handlers can destroy this window, hence the
            // IsWindow test.
            SetFocus(h);
            if (!IsWindow(h)) return 0;
            // The row comes from the pen's y. With top 5, y 30 and 13-pixel rows, it is 5 + 2 = 7.
            // A tap below the last item does nothing.
            int index = m.top + GET_Y_LPARAM(lp) / RowHeight(h);
            if (!m.Valid(index)) return 0;
            // A double click on the current item only notifies LBN_DBLCLK; on any other item it
            // acts as a single click.
            if (msg == WM_LBUTTONDBLCLK && index == m.cur) {
                ListNotify(h, LBN_DBLCLK);
                return 0;
            }
            ListUserSelect(h, st, index);
            return 0;
        }
        case WM_KEYDOWN: {
            int n = static_cast<int>(m.items.size());
            if (n == 0) return 0;
            int to = m.cur;
            // A page moves one row less than is visible, so one row stays in view. With no current
            // item, Down, Home and Up give 0, and Page Down gives `page`.
            int page = std::max(1, VisibleRows(h) - 1);
            if (wp == VK_DOWN)
                to = std::min(n - 1, m.cur + 1);
            else if (wp == VK_UP)
                to = std::max(0, m.cur - 1);
            else if (wp == VK_HOME)
                to = 0;
            else if (wp == VK_END)
                to = n - 1;
            else if (wp == VK_NEXT)
                to = std::min(n - 1, std::max(m.cur, 0) + page);
            else if (wp == VK_PRIOR)
                to = std::max(0, m.cur - page);
            else
                return 0;
            // In multi-selection this toggles the target item, as a click does.
            ListUserSelect(h, st, to);
            Reveal(h, m);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case WM_CHAR: {
            // Type-ahead: the next item starting with the letter.
            WChar one[1] = {static_cast<WChar>(wp)};
            // Control characters, backspace included, do not search.
            if (one[0] < 0x20) return 0;
            // One-character prefix, case-insensitive, after the current item and wrapping. When
            // only the current item matches, nothing changes.
            int i = m.FindText(m.cur, WStringView(one, 1), false);
            if (i >= 0 && i != m.cur) {
                ListUserSelect(h, st, i);
                Reveal(h, m);
                InvalidateRect(h, nullptr, false);
            }
            return 0;
        }
        case WM_VSCROLL:
            // The line step is one row, the page the visible rows, and the range the item count.
            m.top =
                ScrollRequestTarget(wp, m.top, 1, VisibleRows(h), static_cast<int>(m.items.size()));
            InvalidateRect(h, nullptr, false);
            return 0;
        case WM_SETFOCUS:
            st->focused = true;
            InvalidateRect(h, nullptr, false);
            ListNotify(h, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            st->focused = false;
            InvalidateRect(h, nullptr, false);
            ListNotify(h, LBN_KILLFOCUS);
            return 0;
        case WM_ERASEBKGND:
            // Painting fills the whole client area itself, so erasing is skipped to avoid a flash.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            // OwnerDrawRows does not fill the background, so the background is filled here first,
            // in the colours for this control.
            if (style & LBS_OWNERDRAWFIXED) {
                win::ControlColors colours = win::QueryControlColors(h, dc);
                RECT rc;
                GetClientRect(h, &rc);
                FillRect(dc, &rc, colours.Background());
                OwnerDrawRows(h, dc, m, MultiSel(style), st->focused);
            } else {
                PaintRows(h, dc, m, m.top, MultiSel(style), m.cur, st->focused,
                          win::QueryControlColors(h, dc));
            }
            EndPaint(h, &ps);
            // The bars are brought in step after each paint, so messages that only invalidate
            // still end with scroll bars that match `top` and the extent.
            SyncBar(h, m);
            return 0;
        }
        case WM_GETDLGCODE:
            // Arrows and characters reach the list box instead of moving the dialog's focus.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---------------------------------------------------------------- COMBOBOX

namespace {

// A combo box window has the height of its closed field; the height it was
// created with is that of the open drop-down.
int ComboFieldHeight() {
    // 20 logical pixels through theme::Scale, for every style except CBS_SIMPLE.
    return win::theme::Scale(20);
}

struct ComboState : ControlState {
    ListModel list;
    // The window height at creation; OpenList derives the pop-up height from it.
    int droppedHeight = 0;
    // The state the parent and callers see. `dropList` is the pop-up window that shows it, and it
    // can be null while `dropped` is true, for instance before OpenList runs or when its window
    // could not be made.
    bool dropped = false;
    // 0 means no limit on typed text.
    size_t limit = 0;
    // Edit selection in code units. `selEnd` is the caret side, `selStart` the anchor; either may
    // be the larger.
    size_t selStart = 0, selEnd = 0;
    bool focused = false;
    HWND dropList = nullptr;  // the open drop-down
    int hot = -1;             // the item marked in it
    bool armed = false;       // the pen went down in it
};

bool IsDropList(DWORD style) {
    // The low two style bits hold the kind: simple, drop-down or drop-down list.
    return (style & 3) == CBS_DROPDOWNLIST;
}

WString CaseOf(DWORD style, WString s) {
    // Upper case wins when both case styles are set.
    if (style & CBS_UPPERCASE) return text::ToUpper(s);
    if (style & CBS_LOWERCASE) return text::ToLower(s);
    return s;
}

void SetEditText(HWND h, const WString& s) {
    // Writes the shared window text record directly; the edit selection is left as it is.
    Window* w = Find(h);
    if (w) w->text = s;
    InvalidateRect(h, nullptr, false);
}

void SelectItem(HWND h, ComboState* st, int index) {
    // An index outside the list, -1 included, clears the selection and empties the field.
    st->list.cur = st->list.Valid(index) ? index : -1;
    SetEditText(h, st->list.cur >= 0 ? st->list.items[static_cast<size_t>(index)].text : WString());
}

// Opens the drop-down: a pop-up below the field, as high as the combo box
// was made in whole rows (no more than it has), marking the current item. Without room
// below the field it opens above it; with room on neither side, it is cut
// to whole rows of the taller side. It lies inside the screen.
void OpenList(HWND h, ComboState* st) {
    // A pop-up that is already open stays as it is.
    if (st->dropList && IsWindow(st->dropList)) return;
    RECT wr;
    GetWindowRect(h, &wr);
    // The window now has the field's height, so the rest of the creation height is the list, at
    // least one row plus 2 for the border. Created 120 high with a 20-pixel field and 13-pixel
    // rows, that gives 100.
    int height = std::max(st->droppedHeight - (wr.bottom - wr.top), ItemHeight() + 2);
    int rows = static_cast<int>(st->list.items.size());
    // Never taller than the items need: 3 items give 3*13+2 = 41, and whole rows keep it at 41.
    // With 20 items, 100 becomes 7 rows, 93.
    height = std::min(height, std::max(rows, 1) * ItemHeight() + 2);
    height = std::max(1, (height - 2) / ItemHeight()) * ItemHeight() + 2;  // whole rows
    const int roomBelow = GetSystemMetrics(SM_CYSCREEN) - wr.bottom, roomAbove = wr.top;
    // Below when it fits there, or when it does not fit above either; the next block then settles
    // that case.
    bool below = height <= roomBelow || height > roomAbove;
    // When neither side fits, the larger side wins and the height is cut to its whole rows.
    if (height > roomBelow && height > roomAbove) {
        below = roomBelow >= roomAbove;
        const int room = below ? roomBelow : roomAbove;
        height = std::max(1, (room - 2) / ItemHeight()) * ItemHeight() + 2;
    }
    DWORD style = WS_POPUP | WS_BORDER;
    // The scroll bar appears only when the rows exceed the inner height.
    if (rows * ItemHeight() > height - 2) style |= WS_VSCROLL;
    const int width = wr.right - wr.left;
    // Moved left if needed so the pop-up's full width stays on screen.
    const int x = std::clamp(static_cast<int>(wr.left), 0,
                             std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
    // The marked item starts at the current one. Not armed, so the button-up of the tap that
    // opened the list picks nothing.
    st->hot = st->list.cur;
    st->armed = false;
    st->list.top = 0;
    HWND list = CreateWindowEx(WS_EX_TOPMOST, u"ComboLBox", u"", style, x,
                               below ? wr.bottom : wr.top - height, width, height, h, nullptr,
                               nullptr, nullptr);
    if (!list) return;
    st->dropList = list;
    // ComboListProc finds its combo box through this value.
    SetWindowLongPtr(list, GWLP_USERDATA, reinterpret_cast<intptr_t>(h));
    SendMessage(list, WM_SETFONT, SendMessage(h, WM_GETFONT, 0, 0), 0);
    Reveal(list, st->list);
    if (st->hot >= 0) {
        int vis = VisibleRows(list);
        // After Reveal, a marked item beyond the first page is moved to the top row where the list
        // allows. With 20 rows, 7 visible and hot 10, top becomes min(10, 13) = 10.
        if (st->hot >= vis) st->list.top = std::min(st->hot, rows - vis);
    }
    // SW_SHOWNA leaves the focus in the combo box. The capture sends taps anywhere to the pop-up,
    // which closes on one outside.
    ShowWindow(list, SW_SHOWNA);
    SetCapture(list);
    InvalidateRect(h, nullptr, false);
}

void CloseList(HWND h, ComboState* st) {
    HWND list = st->dropList;
    // Cleared before destroying, so messages the pop-up gets while it goes fail ComboListProc's
    // dropList test. `dropped` is left to the callers.
    st->dropList = nullptr;
    st->armed = false;
    if (list && IsWindow(list)) {
        if (GetCapture() == list) ReleaseCapture();
        DestroyWindow(list);
    }
    // A notification handler may have destroyed the combo box already.
    if (IsWindow(h)) InvalidateRect(h, nullptr, false);
}

// Ends a drop-down: with a pick, as the user's selection does (change,
// ok, close-up); without, as a cancel.
void EndDrop(HWND h, ComboState* st, int pick) {
    // A second call, or one while closed, does nothing. The order is SELCHANGE (only when the item
    // changed), SELENDOK or SELENDCANCEL, close, then CLOSEUP. Any notification may destroy the
    // box, hence the IsWindow tests between them.
    if (!st->dropped) return;
    if (pick >= 0 && st->list.Valid(pick)) {
        bool changed = st->list.cur != pick;
        SelectItem(h, st, pick);
        if (changed) NotifyParent(h, CBN_SELCHANGE);
        if (!IsWindow(h)) return;
        NotifyParent(h, CBN_SELENDOK);
    } else {
        NotifyParent(h, CBN_SELENDCANCEL);
    }
    if (!IsWindow(h)) return;
    st->dropped = false;
    CloseList(h, st);
    NotifyParent(h, CBN_CLOSEUP);
}

// The editable field's text reads right to left with the reading bit or a
// mirrored layout (as it is drawn).
UINT FieldTextOptions(HWND h) {
    // ETO_RTLREADING when ReadingOrder reports right-to-left reading; ShownLine lays the field out
    // with these options.
    return win::look::ReadingOrder(h) ? ETO_RTLREADING : 0;
}

// The arrow button's left edge: inside the sunken edge, at the right.
int ComboButtonLeft(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    InflateRect(&r, -2, -2);  // the sunken edge
    // The button is as wide as a system vertical scroll bar, but never starts left of the field.
    return std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
}

// Draws the sunken edge, the arrow button, the field background, then the text. A focused, closed
// drop-down list shows its whole field highlighted with a focus rectangle; an editable field with
// focus adds its selection and places the caret.
void PaintCombo(HWND h, ComboState* st, HDC dc) {
    DWORD style = Style(h);
    RECT rc;
    GetClientRect(h, &rc);
    win::ControlColors colours = win::QueryControlColors(h, dc);
    RECT r = rc;
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    bool enabled = IsWindowEnabled(h);
    RECT button = r;
    button.left = ComboButtonLeft(h);
    // The button shows pressed while the list is down.
    win::look::ArrowButton(dc, button, win::look::Arrow::Down, st->dropped, enabled);
    RECT field = r;
    field.right = button.left;
    FillRect(dc, &field, colours.Background());
    SelectObject(dc, win::look::ControlFont(h));
    SetBkMode(dc, TRANSPARENT);
    COLORREF ink = colours.fromParent ? colours.text
                                      : GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    // The same window text record that SetEditText writes.
    const WString& t = Find(h)->text;
    RECT tr = field;
    InflateRect(&tr, -1, -1);
    if (IsDropList(style) && st->focused && !st->dropped) {
        FillRect(dc, &tr, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
        RECT text = tr;
        text.left += 1;
        win::look::Label(dc, t, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true,
                         GetSysColor(COLOR_HIGHLIGHTTEXT));
        win::look::Focus(dc, tr);
        return;
    }
    RECT text = tr;
    text.left += 1;
    UINT align = (win::look::StartsAtRight(h) ? DT_RIGHT : DT_LEFT) | win::look::ReadingOrder(h);
    win::look::Label(dc, t, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align, enabled, ink);
    // An editable field with the keys: its selection, and the caret at its end.
    if (IsDropList(style) || !st->focused) return;
    // The selection is normalised to a <= b and clamped to the text; the caret stands at selEnd.
    size_t a = std::min({st->selStart, st->selEnd, t.size()});
    size_t b = std::min(std::max(st->selStart, st->selEnd), t.size());
    size_t caret = std::min(st->selEnd, t.size());
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // Centres one text line in the field, as DT_VCENTER does for the label.
    int top = text.top + (text.bottom - text.top - tm.tmHeight) / 2;
    win::detail::ShownLine line(dc, t, 0, t.size(), FieldTextOptions(h));
    int left = text.left;
    // Right-aligned text begins its full width before the right edge, so caret positions count
    // from there.
    if (align & DT_RIGHT) {
        SIZE sz{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &sz);
        left = text.right - sz.cx;
    }
    // Maps a code unit index to an x, through the shown line's caret positions.
    auto xAt = [&](size_t i) { return left + line.CaretX(i); };
    // When the line is plain, one rectangle from a to b covers the selection, and that part of the
    // text is drawn again in highlight text.
    if (a < b && line.Plain()) {
        RECT sel{xAt(a), top, xAt(b), top + tm.tmHeight};
        FillRect(dc, &sel, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
        win::look::Label(dc, t.substr(a, b - a), sel, DT_SINGLELINE | DT_TOP | DT_NOPREFIX, true,
                         GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (a < b) {
        // Runs read right to left: the selected units may show apart. Their
        // places in highlight, and the text again in highlight text there.
        HRGN sel = CreateRectRgn(0, 0, 0, 0);
        // Each selected unit's place, clipped to the field, is added to one region.
        for (size_t i = a; i < b; ++i) {
            const gdi::TextUnitPlace& q = line.Places()[i];
            RECT r{left + q.left, top, left + q.right, top + tm.tmHeight};
            IntersectRect(&r, &r, &field);
            HRGN one = CreateRectRgnIndirect(&r);
            CombineRgn(sel, sel, one, RGN_OR);
            DeleteObject(one);
        }
        FillRgn(dc, sel, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
        // SaveDC and RestoreDC undo the clip region after the highlight text is drawn.
        int saved = SaveDC(dc);
        SelectClipRgn(dc, sel);
        win::look::Label(dc, t, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align, true,
                         GetSysColor(COLOR_HIGHLIGHTTEXT));
        RestoreDC(dc, saved);
        DeleteObject(sel);
    }
    // The caret made in WM_SETFOCUS moves here, kept inside the field and 2 pixels short of its
    // right edge.
    SetCaretPos(
        std::clamp(xAt(caret), static_cast<int>(field.left), static_cast<int>(field.right) - 2),
        top);
}

// What f gives for the field's text as it is shown (ShownLine).
template <class F>
size_t OnFieldLine(HWND h, const WString& t, F f) {
    // Builds the line with the font and options PaintCombo uses, so caret moves follow the text as
    // drawn.
    HDC dc = GetDC(h);
    HFONT old = SelectObject(dc, win::look::ControlFont(h));
    size_t result = f(win::detail::ShownLine(dc, t, 0, t.size(), FieldTextOptions(h)));
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return result;
}

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ComboState* st = EnsureControl<ComboState>(h);
    if (!st) return 0;
    ListModel& m = st->list;
    DWORD style = Style(h);
    intptr_t iw = static_cast<int>(wp);
    // Added texts pass through CaseOf for the case styles. These messages do not repaint, since
    // only the field shows.
    if (auto r = ItemMessage(m, kComboMessages, style & CBS_SORT, CaseOf, style, msg, wp, lp))
        return *r;
    switch (msg) {
        case WM_CREATE: {
            Window* w = Find(h);
            // The creation height is kept for the drop-down. Any style but simple then shrinks the
            // window record to the field: created 150 high, it becomes 20, with droppedHeight 150.
            st->droppedHeight = w->rect.bottom - w->rect.top;
            if ((style & 3) != CBS_SIMPLE)
                w->rect.bottom = w->rect.top + std::min(st->droppedHeight, ComboFieldHeight());
            return 0;
        }
        case CB_GETDROPPEDCONTROLRECT: {
            // The rectangle is in screen coordinates, reaching down by the creation height and
            // never less than the field.
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return CB_ERR;
            GetWindowRect(h, r);
            r->bottom = r->top + std::max(st->droppedHeight, ComboFieldHeight());
            return CB_OKAY;
        }
        case CB_RESETCONTENT:
            // The field is emptied too. The scroll position and an open pop-up are left as they
            // are.
            m.items.clear();
            m.cur = -1;
            SetEditText(h, WString());
            return CB_OKAY;
        case CB_SETCURSEL:
            // -1 or an index outside the list clears the selection and returns CB_ERR.
            SelectItem(h, st, static_cast<int>(iw));
            return m.cur < 0 ? CB_ERR : m.cur;
        case CB_GETCURSEL:
            return m.cur;
        case CB_SELECTSTRING: {
            const WChar* s = reinterpret_cast<const WChar*>(lp);
            // Prefix search after wp, wrapping; a match is selected and shown in the field.
            int i = m.FindText(static_cast<int>(iw), s ? s : u"", false);
            if (i < 0) return CB_ERR;
            SelectItem(h, st, i);
            return i;
        }
        case CB_SHOWDROPDOWN:
            // Only a change of state acts. `dropped` is set before CBN_DROPDOWN so the handler
            // sees it, and is tested again afterwards because that handler may close or destroy
            // the box.
            if ((wp != 0) != st->dropped) {
                st->dropped = wp != 0;
                if (st->dropped) {
                    NotifyParent(h, CBN_DROPDOWN);
                    if (IsWindow(h) && st->dropped) OpenList(h, st);
                } else {
                    CloseList(h, st);
                    NotifyParent(h, CBN_CLOSEUP);
                }
            }
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return st->dropped;
        case CB_LIMITTEXT:
            // 0 removes the limit; WM_CHAR checks it.
            st->limit = wp;
            return TRUE;
        case CB_GETEDITSEL: {
            if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(st->selStart);
            if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(st->selEnd);
            // The low word is the start and the high word the end; values above 65535 are cut only
            // in this return value.
            return MAKELONG(static_cast<WORD>(st->selStart), static_cast<WORD>(st->selEnd));
        }
        case CB_SETEDITSEL: {
            // Each half is a signed 16-bit offset, and a negative one means the end of the text:
            // MAKELPARAM(0, -1) selects everything.
            if (IsDropList(style)) return CB_ERR;
            size_t n = Find(h)->text.size();
            int a = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp)));
            int b = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp)));
            st->selStart = a < 0 ? n : std::min<size_t>(static_cast<size_t>(a), n);
            st->selEnd = b < 0 ? n : std::min<size_t>(static_cast<size_t>(b), n);
            // The field shows the new selection and its caret.
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case WM_SETTEXT: {
            const WChar* s = reinterpret_cast<const WChar*>(lp);
            if (IsDropList(style)) {
                // A drop-down list only takes a text that equals an item, ignoring case, searched
                // from the first item; without a match the field stays unchanged and CB_ERR is
                // returned.
                int i = m.FindText(-1, s ? s : u"", true);
                if (i < 0) return CB_ERR;
                SelectItem(h, st, i);
                return TRUE;
            }
            // An editable field takes the text as given, without the case styles, and its
            // selection moves to 0.
            SetEditText(h, s ? s : u"");
            st->selStart = st->selEnd = 0;
            return TRUE;
        }
        case WM_CHAR: {
            WChar c = static_cast<WChar>(wp);
            if (IsDropList(style)) {
                // Typing in a drop-down list selects the next entry with that initial.
                WChar one[1] = {c};
                // As in a list box: a one-letter prefix after the current item, wrapping, with a
                // notice only when the selection moves.
                int i = m.FindText(m.cur, WStringView(one, 1), false);
                if (i >= 0 && i != m.cur) {
                    SelectItem(h, st, i);
                    NotifyParent(h, CBN_SELCHANGE);
                }
                return 0;
            }
            WString& t = Find(h)->text;
            size_t a = std::min({st->selStart, st->selEnd, t.size()});
            size_t b = std::min(std::max(st->selStart, st->selEnd), t.size());
            // Backspace removes the selection, or the unit before the caret when nothing is
            // selected; at position 0 nothing happens.
            if (c == 8) {
                if (a == b) {
                    if (a == 0) return 0;
                    --a;
                }
                t.erase(a, b - a);
            } else if (c >= 0x20) {
                WString ins = CaseOf(style, WString(1, c));
                // The limit counts the resulting length: with a limit of 5, five characters and no
                // selection, 5 - 0 + 1 = 6 is over, so it beeps.
                if (st->limit && t.size() - (b - a) + 1 > st->limit) {
                    MessageBeep(MB_OK);
                    return 0;
                }
                t.replace(a, b - a, ins);
                ++a;
            } else {
                return 0;
            }
            // The caret collapses after the edit, and the typed text no longer stands for a list
            // item, so `cur` goes to -1.
            st->selStart = st->selEnd = a;
            m.cur = -1;
            InvalidateRect(h, nullptr, false);  // the typed text shows at once
            NotifyParent(h, CBN_EDITUPDATE);
            NotifyParent(h, CBN_EDITCHANGE);
            return 0;
        }
        case WM_SYSKEYDOWN:
            // Alt with Down or Up opens the list, or closes it picking the marked item.
            if (wp == VK_DOWN || wp == VK_UP) {
                if (st->dropped)
                    EndDrop(h, st, st->hot);
                else
                    SendMessage(h, CB_SHOWDROPDOWN, TRUE, 0);
                return 0;
            }
            break;
        case WM_KEYDOWN: {
            if (wp == VK_F1 + 3) {  // F4 opens and closes the list
                if (st->dropped)
                    EndDrop(h, st, st->hot);
                else
                    SendMessage(h, CB_SHOWDROPDOWN, TRUE, 0);
                return 0;
            }
            int n = static_cast<int>(m.items.size());
            // While the list is down, Enter picks the marked item and Escape cancels. The arrows
            // move only the mark; from -1, either arrow gives 0.
            if (st->dropped) {
                if (wp == VK_RETURN) {
                    EndDrop(h, st, st->hot);
                } else if (wp == VK_ESCAPE) {
                    EndDrop(h, st, -1);
                } else if (n > 0 && (wp == VK_DOWN || wp == VK_UP)) {
                    st->hot =
                        wp == VK_DOWN ? std::min(n - 1, st->hot + 1) : std::max(0, st->hot - 1);
                    if (st->dropList) {
                        // Reveal works on `cur`, which must stay the committed selection, so a
                        // copy carries the mark and only its scroll position is taken back.
                        ListModel view = m;
                        view.cur = st->hot;
                        Reveal(st->dropList, view);
                        m.top = view.top;
                        InvalidateRect(st->dropList, nullptr, false);
                    }
                }
                return 0;
            }
            if (!IsDropList(style) &&
                (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_HOME || wp == VK_END)) {
                // The caret in the field, moved by the arrows in the order
                // the text is shown, as in an edit; Shift extends the
                // selection, and without it an arrow ends a selection at its
                // side shown in the arrow's direction.
                const WString& t = Find(h)->text;
                // Moves start from the caret end of the selection.
                size_t len = t.size(), at = std::min(st->selEnd, len);
                bool shift = GetKeyState(VK_SHIFT) < 0;
                int dir = wp == VK_LEFT ? -1 : 1;
                if (wp == VK_LEFT || wp == VK_RIGHT) {
                    size_t a = std::min({st->selStart, st->selEnd, len});
                    size_t b = std::min(std::max(st->selStart, st->selEnd), len);
                    at = OnFieldLine(h, t, [&](const win::detail::ShownLine& line) {
                        // Without Shift, an arrow over a selection collapses it to one side.
                        // Otherwise the caret steps one shown unit, staying put when Step reports
                        // the end of the line.
                        if (!shift && a != b) return line.Side(a, b, dir);
                        size_t to = line.Step(at, dir);
                        return to == WString::npos ? at : to;
                    });
                }
                // Home and End go to the logical start and end of the text.
                if (wp == VK_HOME) at = 0;
                if (wp == VK_END) at = len;
                st->selEnd = at;
                // With Shift, `selStart` stays as the anchor.
                if (!shift) st->selStart = at;
                InvalidateRect(h, nullptr, false);
                return 0;
            }
            // When closed, Up and Down step the selection and notify; from none selected, either
            // gives item 0. Other keys do nothing.
            if (n == 0 || (wp != VK_DOWN && wp != VK_UP)) return 0;
            int to = wp == VK_DOWN ? std::min(n - 1, m.cur + 1) : std::max(0, m.cur - 1);
            if (to != m.cur) {
                SelectItem(h, st, to);
                NotifyParent(h, CBN_SELCHANGE);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            SetFocus(h);
            if (!IsWindow(h)) return 0;
            // An editable field takes a tap as an edit does: only the arrow
            // button drops the list (a list left down would swallow the
            // next tap elsewhere).
            if (!IsDropList(style)) {
                // In an editable box, a tap left of the button while closed does nothing more than
                // focus; while open, any tap closes the list.
                if (GET_X_LPARAM(lp) < ComboButtonLeft(h) && !st->dropped) return 0;
            }
            // Toggling through CB_SHOWDROPDOWN gives the same notifications as the program's own
            // request.
            SendMessage(h, CB_SHOWDROPDOWN, !st->dropped, 0);
            return 0;
        }
        case WM_SETFOCUS:
            st->focused = true;
            // The caret is one pixel wide and as high as the font; PaintCombo places it on the
            // next paint.
            if (!IsDropList(style)) {
                // The editable field's caret; painting places it.
                HDC dc = GetDC(h);
                SelectObject(dc, win::look::ControlFont(h));
                TEXTMETRIC tm;
                GetTextMetrics(dc, &tm);
                ReleaseDC(h, dc);
                CreateCaret(h, nullptr, 1, tm.tmHeight);
                ShowCaret(h);
            }
            InvalidateRect(h, nullptr, false);
            NotifyParent(h, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            st->focused = false;
            if (!IsDropList(style)) DestroyCaret();
            InvalidateRect(h, nullptr, false);
            // Losing focus with the list down cancels: SELENDCANCEL and CLOSEUP, never SELENDOK.
            if (st->dropped) {
                st->dropped = false;
                CloseList(h, st);
                NotifyParent(h, CBN_SELENDCANCEL);
                if (IsWindow(h)) NotifyParent(h, CBN_CLOSEUP);
            }
            if (IsWindow(h)) NotifyParent(h, CBN_KILLFOCUS);
            return 0;
        case WM_DESTROY:
            // The pop-up goes with the combo box.
            CloseList(h, st);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            PaintCombo(h, st, dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_GETDLGCODE:
            // While the list is down, Enter picks and Escape dismisses it
            // instead of pressing the dialog's buttons.
            if (st->dropped && (wp == VK_RETURN || wp == VK_ESCAPE))
                return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
            // Arrows and characters reach the combo box rather than the dialog.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// The pop-up's window procedure. It finds its combo box through the user data and ignores messages
// once it is no longer that box's open pop-up. `itemAt` turns a client point into an item index,
// or -1 outside the client area or past the last item.
LRESULT ComboListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtr(h, GWLP_USERDATA));
    ComboState* st = Control<ComboState>(combo);
    if (!st || st->dropList != h) return DefWindowProc(h, msg, wp, lp);
    ListModel& m = st->list;
    auto itemAt = [&](POINT p) {
        RECT rc;
        GetClientRect(h, &rc);
        if (!PtInRect(&rc, p)) return -1;
        int i = m.top + p.y / ItemHeight();
        return m.Valid(i) ? i : -1;
    };
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT wr, sr;
            GetWindowRect(h, &wr);
            GetClientRect(h, &sr);
            POINT screen = p;
            ClientToScreen(h, &screen);
            // With the capture held, taps anywhere arrive here, so the test uses screen
            // coordinates against the whole window, border and bar included.
            if (!PtInRect(&wr, screen)) {
                // A tap outside dismisses the list and goes no further.
                EndDrop(combo, st, -1);
                return 0;
            }
            if (!PtInRect(&sr, p)) {
                // The list's own scroll bar.
                LRESULT hit = NonClientHit(h, screen);
                // The capture is let go so the bar's own tracking can run, then taken back if this
                // pop-up is still the open one.
                if (GetCapture() == h) ReleaseCapture();
                NonClientButtonDown(h, hit, screen);
                if (IsWindow(h) && st->dropList == h) SetCapture(h);
                return 0;
            }
            // A press inside the items arms the list, then falls through to mark the item under
            // the pen.
            st->armed = true;
            [[fallthrough]];
        }
        case WM_MOUSEMOVE: {
            // Moves before a press inside the list are ignored, so hovering does not move the
            // mark.
            if (msg == WM_MOUSEMOVE && !st->armed) return 0;
            int i = itemAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            if (i >= 0 && i != st->hot) {
                st->hot = i;
                InvalidateRect(h, nullptr, false);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!st->armed) return 0;  // the lift of the tap that opened the list
            int i = itemAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            st->armed = false;
            // A lift outside the items leaves the list open.
            if (i >= 0) EndDrop(combo, st, i);
            return 0;
        }
        case WM_VSCROLL:
            m.top =
                ScrollRequestTarget(wp, m.top, 1, VisibleRows(h), static_cast<int>(m.items.size()));
            InvalidateRect(h, nullptr, false);
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture neither closes the list nor ends it.
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            // Single selection with the marked item highlighted and no focus rectangle.
            PaintRows(h, dc, m, m.top, false, st->hot, false, win::QueryControlColors(h, dc));
            EndPaint(h, &ps);
            // Keeps the pop-up's scroll bar in step with `top` after each paint.
            SyncBar(h, m);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

namespace win {

// Plays a whole user pick: focus, open, select, then SELCHANGE (when the item changed), SELENDOK,
// close and CLOSEUP, in EndDrop's order. Each of these calls can run the parent's code, so
// IsWindow is checked after each.
void ComboUserSelect(HWND combo, int index) {
    ComboState* st = Control<ComboState>(combo);
    if (!st || !st->list.Valid(index)) return;
    SetFocus(combo);
    if (!IsWindow(combo)) return;
    if (!st->dropped) SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    if (!IsWindow(combo)) return;
    bool changed = st->list.cur != index;
    SelectItem(combo, st, index);
    if (changed) NotifyParent(combo, CBN_SELCHANGE);
    if (!IsWindow(combo)) return;
    NotifyParent(combo, CBN_SELENDOK);
    if (!IsWindow(combo)) return;
    st->dropped = false;
    CloseList(combo, st);
    NotifyParent(combo, CBN_CLOSEUP);
}

// Takes the focus first, then follows the same path as a click on that row.
void ListBoxUserSelect(HWND list, int index) {
    ListBoxState* st = Control<ListBoxState>(list);
    if (!st) return;
    SetFocus(list);
    if (IsWindow(list)) ListUserSelect(list, st, index);
}

// Returns a copy of the stops, in quarter-character units, or an empty list when the window has no
// list box state.
std::vector<int> ListBoxTabStops(HWND list) {
    ListBoxState* st = Control<ListBoxState>(list);
    return st ? st->list.tabStops : std::vector<int>{};
}

}  // namespace win
