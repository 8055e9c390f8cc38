// The list view (SysListView32), report mode first: columns kept in its
// header control, rows of cells with text and image, item states with the
// state image (check boxes), sorting with a callback, hit tests, label editing
// with an edit control that the owner may move over a sub-item, and custom
// draw notifications when painting.
#include <algorithm>
#include <numeric>

#include "platform/win/command.h"
#include "platform/win/common_impl.h"
#include "platform/win/controls.h"
#include "platform/win/label_edit.h"
#include "platform/win/look.h"
#include "platform/win/nonclient.h"

using namespace win::detail;

namespace {

// Control id given to the label edit control that BeginEdit opens over a row's label.
constexpr int kEditId = 1;

// One cell of a row. When textCallback is set, FillItem asks the owner for the text through
// LVN_GETDISPINFO. The image starts as I_IMAGECALLBACK, so a cell whose image was never set is
// also asked of the owner, for sub-item 0 or with LVS_EX_SUBITEMIMAGES.
struct Cell {
    WString text;
    int image = I_IMAGECALLBACK;
    bool textCallback = false;
};

// One row of the list. cells grows on demand through CellOf. state holds the LVIS_ bits, and in
// LVIS_STATEIMAGEMASK the one-based state image index. lParam and indent are set only through
// sub-item 0.
struct Row {
    std::vector<Cell> cells;  // by sub-item
    UINT state = 0;
    LPARAM lParam = 0;
    int indent = 0;
};

// Per-window data of a list, found through StateOf. Column widths, texts and order live in the
// header control. Only the column-to-sub-item mapping is kept here.
struct ListState : ControlState {
    HWND header = nullptr;
    std::vector<int> columnSubItem;  // column index -> sub-item
    std::vector<Row> rows;
    HIMAGELIST images[3] = {};
    DWORD exStyle = 0;
    int top = 0;   // first visible row
    int left = 0;  // pixels scrolled off at the left
    // Set while SyncBars runs, so a nested call made from within it returns at once instead of
    // starting another round.
    bool syncing = false;
    // Selection mark: the row most recently selected through ChangeState, or -1. Inserts and
    // deletes shift it, and sorting resets it to -1.
    int mark = -1;
    // Colour set with LVM_SETBKCOLOR. 0xFFFFFFFF means none was set, and LVM_GETBKCOLOR then
    // reports COLOR_WINDOW.
    COLORREF bk = 0xFFFFFFFF;
};

// Callers fetch the state again after each notification, since the owner's handler may change the
// rows or destroy the list.
ListState* StateOf(HWND h) {
    return Control<ListState>(h);
}

int Count(const ListState* st) {
    return static_cast<int>(st->rows.size());
}

// Returns null for a row out of range or a negative sub-item. Otherwise it grows the row's cells
// so that `sub` exists: asking for sub-item 3 of a row with one cell resizes it to four default
// cells. Reading a cell can therefore enlarge a row.
Cell* CellOf(ListState* st, int item, int sub) {
    if (item < 0 || item >= Count(st) || sub < 0) return nullptr;
    auto& cells = st->rows[static_cast<size_t>(item)].cells;
    if (static_cast<size_t>(sub) >= cells.size()) cells.resize(static_cast<size_t>(sub) + 1);
    return &cells[static_cast<size_t>(sub)];
}

// Rows start below this height. It is zero outside report view or with LVS_NOCOLUMNHEADER, and
// then the header is also hidden by LayoutHeader.
int HeaderHeight(HWND h) {
    if ((StyleOf(h) & LVS_NOCOLUMNHEADER) || (StyleOf(h) & LVS_TYPEMASK) != LVS_REPORT) return 0;
    return win::theme::Scale(kHeaderHeight);
}

// The small icon's height plus one, but at least a scaled 16. With 20 px icons and no scaling,
// rows are 21 px high.
int RowHeight(const ListState* st) {
    int cy = 0;
    if (st->images[LVSIL_SMALL]) ImageList_GetIconSize(st->images[LVSIL_SMALL], nullptr, &cy);
    return std::max(win::theme::Scale(16), cy + 1);
}

int ColumnCount(const ListState* st) {
    return static_cast<int>(st->columnSubItem.size());
}

// Width of a column by its header index, not its display position. It is 0 when the header rejects
// the index.
int ColumnWidth(const ListState* st, int col) {
    HDITEM hd;
    hd.mask = HDI_WIDTH;
    if (!SendMessage(st->header, HDM_GETITEM, static_cast<WPARAM>(col),
                     reinterpret_cast<LPARAM>(&hd)))
        return 0;
    return hd.cxy;
}

// Columns in display order.
std::vector<int> DisplayOrder(const ListState* st) {
    // Header indices left to right. With no columns the header is not asked, and the vector is
    // empty.
    std::vector<int> order(st->columnSubItem.size());
    if (!order.empty())
        SendMessage(st->header, HDM_GETORDERARRAY, order.size(),
                    reinterpret_cast<LPARAM>(order.data()));
    return order;
}

// Walks the display order, adding widths until it reaches `col`, and gives the column's horizontal
// span in unscrolled content coordinates. With widths 80, 60, 50 for columns 0, 1, 2 and order {2,
// 0, 1}, column 0 spans 50..130. Top and bottom stay 0 for callers to fill, and an unknown column
// gives an empty rect.
RECT ColumnStrip(const ListState* st, int col) {
    int x = 0;
    for (int c : DisplayOrder(st)) {
        int w = ColumnWidth(st, c);
        if (c == col) return RECT{x, 0, x + w, 0};
        x += w;
    }
    return RECT{};
}

// Sum of all column widths; the order does not matter for the total.
int TotalWidth(const ListState* st) {
    int w = 0;
    for (int c = 0; c < ColumnCount(st); ++c) w += ColumnWidth(st, c);
    return w;
}

// Row rect in client coordinates, shifted left by the horizontal scroll. With a 24 px header, 21
// px rows, top 5 and item 7, y is 24 + 2 * 21 = 66. Rows above `top` get a negative y. Without
// columns a row spans the client width.
RECT RowRect(HWND h, const ListState* st, int item) {
    int rh = RowHeight(st);
    int y = HeaderHeight(h) + (item - st->top) * rh;
    RECT client;
    GetClientRect(h, &client);
    int width = ColumnCount(st) ? TotalWidth(st) : client.right;
    return RECT{-st->left, y, width - st->left, y + rh};
}

// 0 without a small image list, so the label starts right after the state image.
int SmallImageWidth(const ListState* st) {
    int cx = 0;
    if (st->images[LVSIL_SMALL]) ImageList_GetIconSize(st->images[LVSIL_SMALL], &cx, nullptr);
    return cx;
}
// Space kept at the left of sub-item 0 for the state image. With LVS_EX_CHECKBOXES but no state
// image list, a scaled 16 is kept for the list's own check boxes.
int StateImageWidth(const ListState* st) {
    int cx = 0;
    if (st->images[LVSIL_STATE]) ImageList_GetIconSize(st->images[LVSIL_STATE], &cx, nullptr);
    if (!cx && (st->exStyle & LVS_EX_CHECKBOXES)) cx = win::theme::Scale(16);
    return cx;
}

// The rectangle of a cell (sub-item 0: the label, after state and images).
RECT CellRect(HWND h, const ListState* st, int item, int sub, int code) {
    // The loop has no break, so if several columns map to `sub`, the last one wins. A sub-item
    // shown by no column gets the whole row's width.
    RECT row = RowRect(h, st, item);
    int col = -1;
    for (int c = 0; c < ColumnCount(st); ++c)
        if (st->columnSubItem[static_cast<size_t>(c)] == sub) col = c;
    RECT strip = col >= 0 ? ColumnStrip(st, col) : RECT{0, 0, row.right - row.left, 0};
    // Adding row.left applies the horizontal scroll to the unscrolled strip.
    RECT r{strip.left + row.left, row.top, strip.right + row.left, row.bottom};
    // For sub-item 0, LVIR_ICON is the small icon after the state image, and other codes give the
    // label after both. With the row scrolled by 10, a 16 px state image and a 16 px icon, the
    // icon spans -10+16 = 6..22 and the label starts at 22.
    if (sub == 0 && code != LVIR_BOUNDS) {
        int left = r.left + StateImageWidth(st);
        int icon = SmallImageWidth(st);
        if (code == LVIR_ICON) return RECT{left, r.top, left + icon, r.bottom};
        r.left = left + icon;
    }
    return r;
}

// Sends an NMLISTVIEW to the owner and returns its answer. The row's lParam goes along only when
// `item` names an existing row.
LRESULT NotifyList(HWND h, UINT code, int item, int sub, UINT newState, UINT oldState,
                   UINT changed) {
    ListState* st = StateOf(h);
    NMLISTVIEW nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    if (st && item >= 0 && item < Count(st)) nm.lParam = st->rows[static_cast<size_t>(item)].lParam;
    return SendNotify(h, code, &nm.hdr);
}

// Changes the state bits of one row, with LVN_ITEMCHANGING (non-zero refuses)
// and LVN_ITEMCHANGED; false when refused.
bool ChangeState(HWND h, int item, UINT state, UINT mask) {
    ListState* st = StateOf(h);
    if (!st || item < 0 || item >= Count(st)) return false;
    UINT old = st->rows[static_cast<size_t>(item)].state;
    // Only the masked bits change. With old = SELECTED|FOCUSED, state 0 and mask SELECTED, the new
    // state is FOCUSED.
    UINT now = (old & ~mask) | (state & mask);
    // An unchanged state counts as success and sends no notifications.
    if (now == old) return true;
    if (NotifyList(h, LVN_ITEMCHANGING, item, 0, now, old, LVIF_STATE)) return false;
    // The owner's LVN_ITEMCHANGING handler may have removed rows or the list, so the row is
    // checked again before it is written.
    st = StateOf(h);
    if (!st || item >= Count(st)) return false;
    st->rows[static_cast<size_t>(item)].state = now;
    // Only a row that turns selected moves the mark. Deselecting leaves it where it was.
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) st->mark = item;
    InvalidateRect(h, nullptr, false);
    NotifyList(h, LVN_ITEMCHANGED, item, 0, now, old, LVIF_STATE);
    return true;
}

// Sets the state of `item` (-1: every row), keeping single selection and one
// focused row.
bool SetItemState(HWND h, int item, UINT state, UINT mask) {
    ListState* st = StateOf(h);
    if (!st) return false;
    if (item == -1) {
        bool ok = true;
        // For -1, each row is changed in turn and the state is fetched again after each one. The
        // result is false if the owner refused any row, but the other rows still change.
        for (int i = 0; st && i < Count(st); ++i, st = StateOf(h))
            ok &= ChangeState(h, i, state, mask);
        return ok;
    }
    if (item < 0 || item >= Count(st)) return false;
    // For single selection, other selected rows are cleared first, so at most one row ends up
    // selected.
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL)) {
        for (int i = 0; (st = StateOf(h)) && i < Count(st); ++i)
            if (i != item && (st->rows[static_cast<size_t>(i)].state & LVIS_SELECTED))
                ChangeState(h, i, 0, LVIS_SELECTED);
    }
    // Focus is exclusive in every style: setting it on one row takes it from any other row.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        for (int i = 0; (st = StateOf(h)) && i < Count(st); ++i)
            if (i != item && (st->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED))
                ChangeState(h, i, 0, LVIS_FOCUSED);
    }
    return ChangeState(h, item, state, mask);
}

void FillItem(HWND h, ListState* st, LVITEM* it) {
    if (it->iItem < 0 || it->iItem >= Count(st)) return;
    Row& row = st->rows[static_cast<size_t>(it->iItem)];
    Cell* cell = CellOf(st, it->iItem, it->iSubItem);
    // Text and image are asked of the owner only for the parts the caller wants that are
    // callbacks. The image is asked only for sub-item 0 or with LVS_EX_SUBITEMIMAGES.
    bool askText = (it->mask & LVIF_TEXT) && cell->textCallback;
    bool askImage = (it->mask & LVIF_IMAGE) && cell->image == I_IMAGECALLBACK &&
                    (it->iSubItem == 0 || (st->exStyle & LVS_EX_SUBITEMIMAGES));
    // Stored values are copied first. The owner's answer below overwrites the asked parts.
    if (it->mask & LVIF_TEXT) CopyText(cell->text, it->pszText, it->cchTextMax);
    if (it->mask & LVIF_IMAGE) it->iImage = cell->image;
    if (it->mask & LVIF_PARAM) it->lParam = row.lParam;
    if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
    if (it->mask & LVIF_INDENT) it->iIndent = row.indent;
    if (askText || askImage) {
        NMLVDISPINFO di;
        di.item = *it;
        // The owner sees only the asked parts in the mask, with the caller's buffer and the row's
        // lParam.
        di.item.mask = (askText ? LVIF_TEXT : 0) | (askImage ? LVIF_IMAGE : 0);
        di.item.lParam = row.lParam;
        SendNotify(h, LVN_GETDISPINFO, &di.hdr);
        if (askImage) it->iImage = di.item.iImage;
        // If the owner wrote into the caller's buffer, the text is already there. Text is copied
        // only when the owner returned another buffer.
        if (askText && di.item.pszText && di.item.pszText != it->pszText)
            CopyText(di.item.pszText, it->pszText, it->cchTextMax);
    }
}

bool SetItem(HWND h, ListState* st, const LVITEM& it) {
    if (it.iItem < 0 || it.iItem >= Count(st) || it.iSubItem < 0) return false;
    Row& row = st->rows[static_cast<size_t>(it.iItem)];
    Cell* cell = CellOf(st, it.iItem, it.iSubItem);
    if (it.mask & LVIF_TEXT) {
        // LPSTR_TEXTCALLBACK marks the cell as owner-supplied and clears its stored text. A null
        // text also clears it.
        cell->textCallback = it.pszText == LPSTR_TEXTCALLBACK;
        cell->text = (it.pszText && !cell->textCallback) ? WString(it.pszText) : WString();
    }
    if (it.mask & LVIF_IMAGE) cell->image = it.iImage;
    if (it.iSubItem == 0) {
        if (it.mask & LVIF_PARAM) row.lParam = it.lParam;
        if (it.mask & LVIF_INDENT) row.indent = it.iIndent;
    }
    InvalidateRect(h, nullptr, false);
    // The state goes last through SetItemState, so notifications and single selection apply. A
    // refusal returns false even though text, image and lParam are already stored.
    if ((it.mask & LVIF_STATE) && it.iSubItem == 0)
        return SetItemState(h, it.iItem, it.state, it.stateMask);
    return true;
}

int InsertItem(HWND h, ListState* st, const LVITEM& in) {
    // Only sub-item 0 can insert a row; other sub-items are set afterwards with LVM_SETITEM.
    if (in.iSubItem != 0) return -1;
    // Out-of-range positions are clamped: with 5 rows, 99 appends at 5 and -3 inserts at 0.
    int at = std::clamp(in.iItem, 0, Count(st));
    DWORD style = StyleOf(h);
    // Sorted styles ignore the requested position when real text is given and scan for the first
    // row that should follow it. Ascending, "banana" goes before "cherry" in {"apple", "cherry"}
    // and lands at 1. Equal labels go after existing ones.
    if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && (in.mask & LVIF_TEXT) && in.pszText &&
        in.pszText != LPSTR_TEXTCALLBACK) {
        bool desc = style & LVS_SORTDESCENDING;
        at = 0;
        while (at < Count(st)) {
            int c =
                text::CompareNoCase(in.pszText, st->rows[static_cast<size_t>(at)].cells[0].text);
            if (desc ? c > 0 : c < 0) break;
            ++at;
        }
    }
    Row row;
    row.cells.resize(1);
    // With check boxes, new rows start unchecked at state image 1.
    if (st->exStyle & LVS_EX_CHECKBOXES) row.state = INDEXTOSTATEIMAGEMASK(1);
    st->rows.insert(st->rows.begin() + at, row);
    // Rows from `at` onward move down by one, and the mark moves with them.
    if (st->mark >= at) ++st->mark;
    LVITEM copy = in;
    copy.iItem = at;
    // The state is kept out of SetItem so that a new row sends no LVN_ITEMCHANGING or
    // LVN_ITEMCHANGED. The bits are ORed in directly below.
    copy.mask &= ~LVIF_STATE;
    SetItem(h, st, copy);
    st->rows[static_cast<size_t>(at)].state |=
        (in.mask & LVIF_STATE) ? (in.state & in.stateMask) : 0;
    NotifyList(h, LVN_INSERTITEM, at, 0, 0, 0, 0);
    InvalidateRect(h, nullptr, false);
    return at;
}

bool DeleteItem(HWND h, int item) {
    ListState* st = StateOf(h);
    if (!st || item < 0 || item >= Count(st)) return false;
    // The owner is told before the row goes, while its lParam is still readable. The row is
    // checked again afterwards, since the handler may have changed the list.
    NotifyList(h, LVN_DELETEITEM, item, 0, 0, 0, 0);
    st = StateOf(h);
    if (!st || item >= Count(st)) return false;
    st->rows.erase(st->rows.begin() + item);
    if (st->mark == item)
        st->mark = -1;
    else if (st->mark > item)
        --st->mark;
    // Keeps the first visible row inside the remaining rows, or at 0 when the list is empty.
    st->top = std::clamp(st->top, 0, std::max(0, Count(st) - 1));
    InvalidateRect(h, nullptr, true);
    return true;
}

int CountPerPage(HWND h, const ListState* st) {
    RECT client;
    GetClientRect(h, &client);
    // Whole rows that fit below the header, at least one. A client 200 px high with a 24 px header
    // and 21 px rows gives 176 / 21 = 8.
    return std::max(1, (client.bottom - HeaderHeight(h)) / RowHeight(st));
}

// The width of what the rows show: the columns side by side in report view.
int ContentWidth(HWND h, const ListState* st) {
    // Outside report view, or with no columns, there is nothing to scroll across.
    if ((StyleOf(h) & LVS_TYPEMASK) != LVS_REPORT || !ColumnCount(st)) return 0;
    return TotalWidth(st);
}

void LayoutHeader(HWND h, ListState* st);

// Shows a bar where the rows pass the window (below: more rows than fit;
// across: columns wider than the window) and keeps the bars in step with the
// first row and the columns' offset.
void SyncBars(HWND h, ListState* st) {
    if (st->syncing) return;
    st->syncing = true;
    // Showing one bar shrinks the client area and can make the other bar necessary. Up to three
    // rounds run, ending early once no bar changed. Each change relays the header to the new
    // client width.
    for (int round = 0; round < 3; ++round) {
        const int across = ContentWidth(h, st);
        const BarFit fit = FitWindowBars(h, across, Count(st), RowHeight(st), HeaderHeight(h));
        // The first row and the offset are clamped to what the current bars allow, before the bars
        // take them as positions.
        st->top = std::clamp(st->top, 0, std::max(0, Count(st) - fit.rows));
        st->left = std::clamp(st->left, 0, std::max(0, across - fit.width));
        bool changed =
            SyncWindowBar(h, SB_VERT, fit.vertical ? Count(st) : 0, fit.rows, st->top, true);
        changed |=
            SyncWindowBar(h, SB_HORZ, fit.horizontal ? across : 0, fit.width, st->left, true);
        if (!changed) break;
        LayoutHeader(h, st);
    }
    st->syncing = false;
}

// Scrolls to a first row and a column offset; the label editor moves with
// the rows.
void ScrollTo(HWND h, ListState* st, int top, int left) {
    // Bars are synced first so that the page size and client width used for clamping match the
    // bars as shown.
    SyncBars(h, st);
    RECT client;
    GetClientRect(h, &client);
    top = std::clamp(top, 0, std::max(0, Count(st) - CountPerPage(h, st)));
    left = std::clamp(left, 0, std::max(0, ContentWidth(h, st) - static_cast<int>(client.right)));
    if (top == st->top && left == st->left) return;
    // dy is positive when scrolling back up, since rows move down. Going from top 10 to top 7 with
    // 21 px rows moves the editor by 63 px.
    int dy = (st->top - top) * RowHeight(st), dx = st->left - left;
    st->top = top;
    st->left = left;
    // The header moves only with a horizontal change.
    if (dx) LayoutHeader(h, st);
    ScrollLabelEdit(h, dx, dy);
    InvalidateRect(h, nullptr, false);
    // The second sync updates the bars' thumbs to the new positions.
    SyncBars(h, st);
}

void EnsureVisible(HWND h, ListState* st, int item) {
    if (item < 0 || item >= Count(st)) return;
    SyncBars(h, st);
    // Scrolls as little as needed. With 8 rows per page and top 0, item 12 makes 5 the top, so
    // item 12 is the last row shown.
    int page = CountPerPage(h, st), top = st->top;
    if (item < top)
        top = item;
    else if (item >= top + page)
        top = item - page + 1;
    ScrollTo(h, st, top, st->left);
}

// Fills `hi` and returns the row under pt, or -1. Part flags come from sub-item 0's geometry, even
// when the point lies over another column.
int HitTest(HWND h, ListState* st, LVHITTESTINFO* hi, bool sub) {
    hi->iItem = -1;
    hi->iSubItem = 0;
    hi->flags = LVHT_NOWHERE;
    int y = hi->pt.y - HeaderHeight(h);
    // Points over the header report LVHT_ABOVE.
    if (y < 0) {
        hi->flags = LVHT_ABOVE;
        return -1;
    }
    // With a 50 px offset below the header, 21 px rows and top 3, the point is on row 3 + 50 / 21
    // = 5.
    int item = st->top + y / RowHeight(st);
    if (item >= Count(st)) {
        hi->flags = LVHT_BELOW;
        return -1;
    }
    RECT row = RowRect(h, st, item);
    // Points beyond the row's horizontal extent leave the item at -1 with LVHT_NOWHERE.
    if (hi->pt.x < row.left || hi->pt.x >= row.right) return -1;
    hi->iItem = item;
    RECT icon = CellRect(h, st, item, 0, LVIR_ICON);
    // The state icon zone is the StateImageWidth just left of the small icon. Points right of the
    // icon count as the label.
    if (hi->pt.x < icon.left - 0 && hi->pt.x >= icon.left - StateImageWidth(st))
        hi->flags = LVHT_ONITEMSTATEICON;
    else if (hi->pt.x >= icon.left && hi->pt.x < icon.right)
        hi->flags = LVHT_ONITEMICON;
    else
        hi->flags = LVHT_ONITEMLABEL;
    if (sub) {
        for (int c = 0; c < ColumnCount(st); ++c) {
            RECT s = ColumnStrip(st, c);
            // Strips are in unscrolled coordinates, so the scroll offset is added to the point.
            // The last matching column's sub-item is taken.
            if (hi->pt.x + st->left >= s.left && hi->pt.x + st->left < s.right)
                hi->iSubItem = st->columnSubItem[static_cast<size_t>(c)];
        }
    }
    return item;
}

// ---- label editing ----

void EndEdit(HWND h, bool cancel) {
    EndLabelEdit(h, cancel);
}

// The owner's LVN_ENDLABELEDIT; an accepted text becomes the item's label.
void FinishEdit(HWND h, int item, const WString* typed) {
    ListState* st = StateOf(h);
    if (!st) return;
    // A copy gives the owner a writable buffer that the notification can point at.
    WString text = typed ? *typed : WString();
    NMLVDISPINFO di;
    di.item.mask = LVIF_TEXT;
    di.item.iItem = item;
    // With no typed text, the owner gets a null pszText.
    di.item.pszText = typed ? text.data() : nullptr;
    di.item.cchTextMax = static_cast<int>(text.size()) + 1;
    if (item >= 0 && item < Count(st)) di.item.lParam = st->rows[static_cast<size_t>(item)].lParam;
    LRESULT accept = SendNotify(h, LVN_ENDLABELEDIT, &di.hdr);
    st = StateOf(h);
    if (!st) return;
    // The label changes only when there is typed text, the owner returned non-zero, and the row
    // still exists. A callback label becomes stored text.
    if (typed && accept && item >= 0 && item < Count(st)) {
        st->rows[static_cast<size_t>(item)].cells[0].text = *typed;
        st->rows[static_cast<size_t>(item)].cells[0].textCallback = false;
    }
}

HWND BeginEdit(HWND h, int item) {
    ListState* st = StateOf(h);
    if (!st || item < 0 || item >= Count(st)) return nullptr;
    // Any edit already open is ended, not cancelled, before a new one begins. The row is checked
    // again after it.
    EndLabelEdit(h, false);
    st = StateOf(h);
    if (!st || item >= Count(st)) return nullptr;
    NMLVDISPINFO di;
    WChar buffer[260] = {};
    // The owner's LVN_BEGINLABELEDIT carries the current text, param and every state bit, filled
    // as for LVM_GETITEM, with at most 259 characters of text.
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = item;
    di.item.pszText = buffer;
    di.item.cchTextMax = 260;
    di.item.stateMask = 0xFFFFFFFF;
    FillItem(h, st, &di.item);
    if (SendNotify(h, LVN_BEGINLABELEDIT, &di.hdr)) return nullptr;  // the owner refused
    st = StateOf(h);
    if (!st || item >= Count(st)) return nullptr;
    // The editor opens over the label rect. The callback holds the row's index at this moment, so
    // FinishEdit applies to whichever row has that index when editing ends.
    return BeginLabelEdit(h, buffer, CellRect(h, st, item, 0, LVIR_LABEL), ES_AUTOHSCROLL, kEditId,
                          [item](HWND list, const WString* text) { FinishEdit(list, item, text); });
}

// ---- painting ----

// Text cut to a width with "..." at its end.
WString Ellipsis(HDC dc, const WString& text, int width) {
    auto measure = [&](const WString& t) {
        SIZE sz{};
        GetTextExtentPoint32(dc, t.data(), static_cast<int>(t.size()), &sz);
        return static_cast<int>(sz.cx);
    };
    // Text that fits is returned unchanged.
    if (measure(text) <= width) return text;
    WString t = text;
    // Characters are dropped from the end one at a time, and each shortened text is measured with
    // "..." appended. The result is empty when not even "..." alone fits.
    while (!t.empty()) {
        t.pop_back();
        // After a low surrogate is dropped, its high surrogate would be left alone at the end, so
        // it goes too and no half pair is drawn.
        if (!t.empty() && t.back() >= 0xD800 && t.back() < 0xDC00) t.pop_back();
        if (measure(t + u"...") <= width) return t + u"...";
    }
    return u"";
}

LRESULT CustomDraw(HWND h, HDC dc, DWORD stage, int item, int sub, RECT rc, UINT state,
                   LPARAM lParam, COLORREF* background = nullptr) {
    NMLVCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    // Whole-control stages pass -1, which is sent as item 0.
    cd.nmcd.dwItemSpec = static_cast<uintptr_t>(item < 0 ? 0 : item);
    cd.nmcd.uItemState = state;
    cd.nmcd.lItemlParam = lParam;
    cd.clrText = GetSysColor(COLOR_WINDOWTEXT);
    cd.clrTextBk = GetSysColor(COLOR_WINDOW);
    cd.iSubItem = sub;
    LRESULT r = SendNotify(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    // The owner may change clrText, and that colour is applied to the DC. The chosen background
    // goes back only to callers that ask for it. The return value holds the owner's CDRF flags.
    SetTextColor(dc, cd.clrText);
    if (background) *background = cd.clrTextBk;
    return r;
}

void Paint(HWND h) {
    ControlPaint p(h, -1);
    HDC dc = p.dc();
    ListState* st = StateOf(h);
    if (!dc || !st) return;
    RECT client;
    GetClientRect(h, &client);
    // One prepaint for the whole client. CDRF_SKIPDEFAULT leaves all drawing to the owner, and its
    // answer decides whether per-row notifications follow.
    LRESULT pre = CustomDraw(h, dc, CDDS_PREPAINT, -1, 0, client, 0, 0);
    if (pre & CDRF_SKIPDEFAULT) return;
    if (!(st = StateOf(h))) return;
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // One extra row covers the partly visible row at the bottom.
    int page = CountPerPage(h, st) + 1;
    for (int i = st->top; i < Count(st) && i < st->top + page; ++i) {
        if (!(st = StateOf(h))) return;
        // The row is a copy, so the notifications below can change the rows without invalidating
        // what this pass draws.
        const Row row = st->rows[static_cast<size_t>(i)];
        // Selection shows only while the list has the focus, or with LVS_SHOWSELALWAYS.
        bool selected =
            (row.state & LVIS_SELECTED) && (GetFocus() == h || (StyleOf(h) & LVS_SHOWSELALWAYS));
        UINT cdState =
            (selected ? CDIS_SELECTED : 0) | ((row.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
        RECT rr = RowRect(h, st, i);
        LRESULT itemRes = 0;
        COLORREF rowBk = GetSysColor(COLOR_WINDOW);
        // Each row starts from the window text colour: a selected row above
        // must not leave its highlight text colour behind.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        if (pre & CDRF_NOTIFYITEMDRAW)
            itemRes = CustomDraw(h, dc, CDDS_ITEMPREPAINT, i, 0, rr, cdState, row.lParam, &rowBk);
        if (itemRes & CDRF_SKIPDEFAULT) continue;
        // A background the owner chose is painted only for unselected rows. Selected rows get the
        // highlight below.
        if (rowBk != GetSysColor(COLOR_WINDOW) && !selected) {
            // The row's background as the parent chose it.
            HBRUSH b = CreateSolidBrush(rowBk);
            FillRect(dc, &rr, b);
            DeleteObject(b);
        }
        // With LVS_OWNERDRAWFIXED in report view, the parent gets WM_DRAWITEM for the row, and no
        // cells, images or grid lines are drawn here.
        if ((StyleOf(h) & LVS_OWNERDRAWFIXED) && (StyleOf(h) & LVS_TYPEMASK) == LVS_REPORT) {
            // The owner draws the whole row.
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_LISTVIEW;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) |
                            ((row.state & LVIS_FOCUSED) && GetFocus() == h ? ODS_FOCUS : 0);
            dis.hwndItem = h;
            dis.hDC = dc;
            dis.rcItem = rr;
            dis.itemData = static_cast<uintptr_t>(row.lParam);
            SendMessage(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            if (!(st = StateOf(h))) return;
            if (itemRes & CDRF_NOTIFYPOSTPAINT)
                CustomDraw(h, dc, CDDS_ITEMPOSTPAINT, i, 0, rr, cdState, row.lParam);
            continue;
        }
        if (selected) {
            // Without full-row selection, only sub-item 0's label is highlighted.
            RECT sel =
                (st->exStyle & LVS_EX_FULLROWSELECT) ? rr : CellRect(h, st, i, 0, LVIR_LABEL);
            HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            FillRect(dc, &sel, b);
            DeleteObject(b);
        }
        // The text colour after the row's custom draw is the owner's choice. Cells that are not
        // highlighted return to it after any highlighted cell.
        const COLORREF rowText = GetTextColor(dc);
        int cols = std::max(1, ColumnCount(st));
        for (int c = 0; c < cols; ++c) {
            int sub = ColumnCount(st) ? st->columnSubItem[static_cast<size_t>(c)] : 0;
            RECT cr = CellRect(h, st, i, sub, LVIR_BOUNDS);
            // A sub-item notification is sent only when the row's answer asked for one.
            // CDRF_SKIPDEFAULT from it skips just that cell.
            if ((itemRes & CDRF_NOTIFYSUBITEMDRAW) &&
                (CustomDraw(h, dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, sub, cr, cdState,
                            row.lParam) &
                 CDRF_SKIPDEFAULT))
                continue;
            if (!(st = StateOf(h))) return;
            const bool highlighted = selected && (sub == 0 || (st->exStyle & LVS_EX_FULLROWSELECT));
            SetTextColor(dc, highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : rowText);
            // The state bits hold a one-based index, so INDEXTOSTATEIMAGEMASK(2) draws image 1 of
            // the state list.
            if (sub == 0 && st->images[LVSIL_STATE] && (row.state & LVIS_STATEIMAGEMASK)) {
                ImageList_Draw(st->images[LVSIL_STATE], static_cast<int>(row.state >> 12) - 1, dc,
                               cr.left, cr.top, ILD_TRANSPARENT);
            } else if (sub == 0 && (st->exStyle & LVS_EX_CHECKBOXES) &&
                       (row.state & LVIS_STATEIMAGEMASK)) {
                // Check boxes without a state image list of the owner's:
                // the list's own boxes, state 2 ticked.
                const int side = win::look::CheckSize(), space = StateImageWidth(st);
                // The box is centred in the state image space and in the row's height.
                RECT box{cr.left + (space - side) / 2, (cr.top + cr.bottom - side) / 2, 0, 0};
                box.right = box.left + side;
                box.bottom = box.top + side;
                win::look::CheckBox(
                    dc, box, (row.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? 1 : 0,
                    IsWindowEnabled(h) != 0, false);
            }
            LVITEM it;
            WChar buffer[260] = {};
            it.mask = LVIF_TEXT | LVIF_IMAGE;
            it.iItem = i;
            it.iSubItem = sub;
            it.pszText = buffer;
            it.cchTextMax = 260;
            FillItem(h, st, &it);
            RECT label = sub == 0 ? CellRect(h, st, i, 0, LVIR_LABEL) : cr;
            // The image is drawn only for a non-negative index, after FillItem has resolved any
            // callback. Sub-item text shifts right by the icon's width.
            if (st->images[LVSIL_SMALL] && it.iImage >= 0 &&
                (sub == 0 || (st->exStyle & LVS_EX_SUBITEMIMAGES))) {
                int left = sub == 0 ? CellRect(h, st, i, 0, LVIR_ICON).left : label.left;
                ImageList_Draw(st->images[LVSIL_SMALL], it.iImage, dc, left, label.top,
                               ILD_TRANSPARENT);
                if (sub != 0) label.left += SmallImageWidth(st);
            }
            // 2 px padding on the left. The ellipsis width keeps 2 px more on the right.
            label.left += 2;
            DrawTextIn(
                dc, Ellipsis(dc, buffer, label.right - label.left - 2), label,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | win::look::ReadingOrder(h));
        }
        // Grid lines here are one horizontal line along each row's bottom, in the button face
        // colour.
        if (st->exStyle & LVS_EX_GRIDLINES) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
            HPEN old = SelectObject(dc, pen);
            MoveToEx(dc, rr.left, rr.bottom - 1, nullptr);
            LineTo(dc, rr.right, rr.bottom - 1);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        if (itemRes & CDRF_NOTIFYPOSTPAINT)
            CustomDraw(h, dc, CDDS_ITEMPOSTPAINT, i, 0, rr, cdState, row.lParam);
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, dc, CDDS_POSTPAINT, -1, 0, client, 0, 0);
}

void LayoutHeader(HWND h, ListState* st) {
    if (!st->header) return;
    RECT client;
    GetClientRect(h, &client);
    int height = HeaderHeight(h);
    // The header sits at -left so that it scrolls with the columns. Its width is the client width
    // plus the scroll or the total column width, whichever is larger.
    MoveWindow(st->header, -st->left, 0, std::max<int>(client.right + st->left, TotalWidth(st)),
               height, false);
    // A zero height, outside report view or with LVS_NOCOLUMNHEADER, hides the header.
    ShowWindow(st->header, height ? SW_SHOW : SW_HIDE);
}

LRESULT InsertColumn(HWND h, ListState* st, int index, const LVCOLUMN& col) {
    HDITEM hd;
    hd.mask = HDI_FORMAT | HDI_LPARAM;
    hd.fmt = (col.mask & LVCF_FMT) ? col.fmt : LVCFMT_LEFT;
    if (col.mask & LVCF_WIDTH) hd.mask |= HDI_WIDTH, hd.cxy = col.cx;
    if (col.mask & LVCF_TEXT) hd.mask |= HDI_TEXT, hd.pszText = col.pszText;
    if (col.mask & LVCF_IMAGE) hd.mask |= HDI_IMAGE, hd.iImage = col.iImage;
    if (col.mask & LVCF_ORDER) hd.mask |= HDI_ORDER, hd.iOrder = col.iOrder;
    // The header decides the final index. The requested index is clamped to the column count
    // first.
    int at = static_cast<int>(SendMessage(
        st->header, HDM_INSERTITEM, static_cast<WPARAM>(std::clamp(index, 0, ColumnCount(st))),
        reinterpret_cast<LPARAM>(&hd)));
    if (at < 0) return -1;
    // Without LVCF_SUBITEM, the sub-item equals the position the header returned. Columns already
    // present keep their sub-items.
    int sub = (col.mask & LVCF_SUBITEM) ? col.iSubItem : at;
    st->columnSubItem.insert(st->columnSubItem.begin() + at, sub);
    LayoutHeader(h, st);
    InvalidateRect(h, nullptr, true);
    return at;
}

bool GetColumn(ListState* st, int index, LVCOLUMN* out) {
    if (index < 0 || index >= ColumnCount(st)) return false;
    HDITEM hd;
    hd.mask =
        HDI_FORMAT | HDI_WIDTH | HDI_ORDER | HDI_IMAGE | ((out->mask & LVCF_TEXT) ? HDI_TEXT : 0);
    // The header writes the text straight into the caller's buffer.
    hd.pszText = out->pszText;
    hd.cchTextMax = out->cchTextMax;
    SendMessage(st->header, HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hd));
    if (out->mask & LVCF_FMT) out->fmt = hd.fmt;
    if (out->mask & LVCF_WIDTH) out->cx = hd.cxy;
    if (out->mask & LVCF_SUBITEM) out->iSubItem = st->columnSubItem[static_cast<size_t>(index)];
    if (out->mask & LVCF_IMAGE) out->iImage = hd.iImage;
    if (out->mask & LVCF_ORDER) out->iOrder = hd.iOrder;
    return true;
}

bool SetColumn(HWND h, ListState* st, int index, const LVCOLUMN& in) {
    if (index < 0 || index >= ColumnCount(st)) return false;
    HDITEM hd;
    if (in.mask & LVCF_FMT) hd.mask |= HDI_FORMAT, hd.fmt = in.fmt;
    if (in.mask & LVCF_WIDTH) hd.mask |= HDI_WIDTH, hd.cxy = in.cx;
    if (in.mask & LVCF_TEXT) hd.mask |= HDI_TEXT, hd.pszText = in.pszText;
    if (in.mask & LVCF_IMAGE) hd.mask |= HDI_IMAGE, hd.iImage = in.iImage;
    if (in.mask & LVCF_ORDER) hd.mask |= HDI_ORDER, hd.iOrder = in.iOrder;
    // The sub-item mapping is stored here, whatever the header answers about the other fields.
    if (in.mask & LVCF_SUBITEM) st->columnSubItem[static_cast<size_t>(index)] = in.iSubItem;
    bool ok = SendMessage(st->header, HDM_SETITEM, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&hd)) != 0;
    LayoutHeader(h, st);
    InvalidateRect(h, nullptr, true);
    return ok;
}

// Width that fits the column's texts (-1) or also its header text (-2).
int AutoWidth(HWND h, ListState* st, int col, bool withHeader) {
    HDC dc = GetDC(h);
    Window* w = Find(h);
    // The list's font is selected while measuring, so widths match the drawn text.
    HFONT old = (w && w->font) ? SelectObject(dc, w->font) : nullptr;
    auto measure = [&](const WString& s) {
        SIZE sz{};
        GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &sz);
        return static_cast<int>(sz.cx);
    };
    int sub = st->columnSubItem[static_cast<size_t>(col)];
    int width = 0;
    for (int i = 0; i < Count(st); ++i) {
        LVITEM it;
        WChar buffer[260] = {};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.iSubItem = sub;
        it.pszText = buffer;
        it.cchTextMax = 260;
        FillItem(h, st, &it);
        // The widest text over all rows, fetched through FillItem, so owner-supplied text counts
        // too.
        width = std::max(width, measure(buffer));
    }
    // Sub-item 0 also holds the state image and the small icon. A widest text of 70 with two 16 px
    // images gives 102, and 108 after the final padding.
    if (sub == 0) width += StateImageWidth(st) + SmallImageWidth(st);
    if (withHeader) {
        WChar buffer[260] = {};
        HDITEM hd;
        hd.mask = HDI_TEXT;
        hd.pszText = buffer;
        hd.cchTextMax = 260;
        SendMessage(st->header, HDM_GETITEM, static_cast<WPARAM>(col),
                    reinterpret_cast<LPARAM>(&hd));
        width = std::max(width, measure(buffer) + 8);
    }
    if (old) SelectObject(dc, old);
    ReleaseDC(h, dc);
    return width + 6;
}

}  // namespace

namespace {

LRESULT ListViewMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ListState* st = StateOf(h);
    // State is created on first use for any message but the two creation messages. WM_CREATE makes
    // it itself.
    if (!st && msg != WM_NCCREATE && msg != WM_CREATE) {
        st = EnsureControl<ListState>(h);
        if (!st) return DefWindowProc(h, msg, wp, lp);
    }
    // Many list messages pass a row or column index in wParam.
    int item = static_cast<int>(wp);
    switch (msg) {
        case WM_SETFONT:
            // The header shows its columns in the list's font.
            if (st && st->header) SendMessage(st->header, WM_SETFONT, wp, lp);
            break;
        case WM_CREATE: {
            st = EnsureControl<ListState>(h);
            // The header is created with zero size, and LayoutHeader then places it.
            st->header = CreateWindowEx(0, WC_HEADER, u"", WS_CHILD | HDS_HORZ | HDS_BUTTONS, 0, 0,
                                        0, 0, h, nullptr, nullptr, nullptr);
            LayoutHeader(h, st);
            return 0;
        }
        case WM_SIZE:
            LayoutHeader(h, st);
            return 0;
        case LVM_GETHEADER:
            return reinterpret_cast<LRESULT>(st->header);
        case LVM_GETITEMCOUNT:
            return Count(st);
        case LVM_INSERTITEM:
            return lp ? InsertItem(h, st, *reinterpret_cast<const LVITEM*>(lp)) : -1;
        case LVM_SETITEM:
            return lp && SetItem(h, st, *reinterpret_cast<const LVITEM*>(lp));
        case LVM_GETITEM: {
            auto* it = reinterpret_cast<LVITEM*>(lp);
            if (!it || it->iItem < 0 || it->iItem >= Count(st)) return FALSE;
            FillItem(h, st, it);
            return TRUE;
        }
        case LVM_SETITEMTEXT: {
            auto* it = reinterpret_cast<LVITEM*>(lp);
            if (!it) return FALSE;
            // The row comes from wParam; only the sub-item and text are taken from the caller's
            // LVITEM.
            LVITEM copy;
            copy.mask = LVIF_TEXT;
            copy.iItem = item;
            copy.iSubItem = it->iSubItem;
            copy.pszText = it->pszText;
            return SetItem(h, st, copy);
        }
        case LVM_GETITEMTEXT: {
            auto* it = reinterpret_cast<LVITEM*>(lp);
            if (!it || item < 0 || item >= Count(st)) return 0;
            it->mask = LVIF_TEXT;
            it->iItem = item;
            FillItem(h, st, it);
            // Returns the length of the text copied into the caller's buffer.
            return it->pszText ? static_cast<LRESULT>(std::char_traits<WChar>::length(it->pszText))
                               : 0;
        }
        case LVM_SETITEMSTATE: {
            auto* it = reinterpret_cast<const LVITEM*>(lp);
            return it && SetItemState(h, item, it->state, it->stateMask);
        }
        case LVM_GETITEMSTATE:
            // lParam is the mask of state bits wanted.
            return item >= 0 && item < Count(st)
                       ? static_cast<LRESULT>(st->rows[static_cast<size_t>(item)].state &
                                              static_cast<UINT>(lp))
                       : 0;
        case LVM_DELETEITEM:
            return DeleteItem(h, item);
        case LVM_DELETEALLITEMS: {
            // A non-zero answer from the owner skips the per-row LVN_DELETEITEM. Otherwise rows
            // are deleted from the front, each with its notification. The rows are cleared in
            // either case.
            bool quiet = NotifyList(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0) != 0;
            st = StateOf(h);
            if (!st) return FALSE;
            if (!quiet) {
                while (StateOf(h) && Count(StateOf(h)) > 0)
                    if (!DeleteItem(h, 0)) break;
            }
            if ((st = StateOf(h))) st->rows.clear(), st->top = 0, st->mark = -1;
            InvalidateRect(h, nullptr, true);
            return TRUE;
        }
        case LVM_GETNEXTITEM: {
            UINT flags = LOWORD(lp);
            // With neither flag, `want` is 0 and the next row in the direction matches. From item
            // 3 with LVNI_SELECTED, when row 5 is the next selected row, the result is 5.
            UINT want = ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0) |
                        ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0);
            int step = (flags & LVNI_ABOVE) ? -1 : 1;
            // -1 starts at the first row, or at the last row with LVNI_ABOVE. Otherwise the search
            // starts just past `item`.
            int i = item < 0 ? (step > 0 ? 0 : Count(st) - 1) : item + step;
            for (; i >= 0 && i < Count(st); i += step)
                if ((st->rows[static_cast<size_t>(i)].state & want) == want) return i;
            return -1;
        }
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(st->rows.begin(), st->rows.end(),
                                 [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
        case LVM_GETSELECTIONMARK:
            return st->mark;
        case LVM_SETSELECTIONMARK: {
            int old = st->mark;
            st->mark = static_cast<int>(lp);
            return old;
        }
        case LVM_FINDITEM: {
            auto* fi = reinterpret_cast<const LVFINDINFO*>(lp);
            if (!fi) return -1;
            // The search starts after `item`, so -1 searches from row 0. Matching is by lParam, or
            // a case-insensitive match of the stored label, whole or, with LVFI_PARTIAL, as a
            // prefix of the search text's length.
            for (int i = item + 1; i < Count(st); ++i) {
                const Row& r = st->rows[static_cast<size_t>(i)];
                if ((fi->flags & LVFI_PARAM) && r.lParam == fi->lParam) return i;
                if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
                    WStringView want(fi->psz);
                    WStringView have(r.cells[0].text);
                    if (fi->flags & LVFI_PARTIAL) have = have.substr(0, want.size());
                    if (text::EqualsNoCase(have, want)) return i;
                }
            }
            return -1;
        }
        case LVM_SORTITEMS:
        case LVM_SORTITEMSEX: {
            auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
            if (!cmp) return FALSE;
            // Indices are sorted instead of rows. The callback gets row indices for
            // LVM_SORTITEMSEX, otherwise the rows' lParams. The stable sort keeps the order of
            // rows it finds equal.
            std::vector<int> idx(st->rows.size());
            std::iota(idx.begin(), idx.end(), 0);
            std::vector<Row> rows = st->rows;
            bool byIndex = msg == LVM_SORTITEMSEX;
            std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
                LPARAM la = byIndex ? a : rows[static_cast<size_t>(a)].lParam;
                LPARAM lb = byIndex ? b : rows[static_cast<size_t>(b)].lParam;
                return cmp(la, lb, static_cast<LPARAM>(wp)) < 0;
            });
            // If the callback changed the row count, the sort is abandoned and nothing is
            // reordered.
            if (!(st = StateOf(h)) || st->rows.size() != rows.size()) return FALSE;
            for (size_t i = 0; i < idx.size(); ++i) st->rows[i] = rows[static_cast<size_t>(idx[i])];
            st->mark = -1;
            InvalidateRect(h, nullptr, false);
            return TRUE;
        }
        case LVM_INSERTCOLUMN:
            return lp ? InsertColumn(h, st, item, *reinterpret_cast<const LVCOLUMN*>(lp)) : -1;
        case LVM_DELETECOLUMN:
            if (item < 0 || item >= ColumnCount(st)) return FALSE;
            SendMessage(st->header, HDM_DELETEITEM, wp, 0);
            st->columnSubItem.erase(st->columnSubItem.begin() + item);
            LayoutHeader(h, st);
            InvalidateRect(h, nullptr, true);
            return TRUE;
        case LVM_GETCOLUMN:
            return lp && GetColumn(st, item, reinterpret_cast<LVCOLUMN*>(lp));
        case LVM_SETCOLUMN:
            return lp && SetColumn(h, st, item, *reinterpret_cast<const LVCOLUMN*>(lp));
        case LVM_GETCOLUMNWIDTH:
            return item >= 0 && item < ColumnCount(st) ? ColumnWidth(st, item) : 0;
        case LVM_SETCOLUMNWIDTH: {
            if (item < 0 || item >= ColumnCount(st)) return FALSE;
            LVCOLUMN col;
            col.mask = LVCF_WIDTH;
            // The width is read as a signed 16-bit value, so -1 sizes the column to its texts and
            // -2 also fits its header text.
            int want = static_cast<int>(static_cast<int16_t>(LOWORD(lp)));
            col.cx = want < 0 ? AutoWidth(h, st, item, want == -2) : want;
            return SetColumn(h, st, item, col);
        }
        case LVM_SETCOLUMNORDERARRAY:
            return SendMessage(st->header, HDM_SETORDERARRAY, wp, lp);
        case LVM_GETCOLUMNORDERARRAY:
            return SendMessage(st->header, HDM_GETORDERARRAY, wp, lp);
        case LVM_SETIMAGELIST: {
            // wParam picks one of the three image lists, LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE.
            // The previous list is returned.
            if (wp > 2) return 0;
            HIMAGELIST old = st->images[wp];
            st->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
            InvalidateRect(h, nullptr, true);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETIMAGELIST:
            return wp <= 2 ? reinterpret_cast<LRESULT>(st->images[wp]) : 0;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = st->exStyle;
            // A zero wParam changes every bit. Turning check boxes on gives rows with no state
            // image the unchecked image 1.
            DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFF;
            st->exStyle = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
            if ((st->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
                for (Row& r : st->rows)
                    if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1);
            InvalidateRect(h, nullptr, true);
            return static_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return static_cast<LRESULT>(st->exStyle);
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r || item < 0 || item >= Count(st)) return FALSE;
            // On input, left holds the LVIR_ code. Bounds and select bounds both give the whole
            // row.
            int code = r->left;
            *r = code == LVIR_BOUNDS || code == LVIR_SELECTBOUNDS ? RowRect(h, st, item)
                                                                  : CellRect(h, st, item, 0, code);
            return TRUE;
        }
        case LVM_GETSUBITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r || item < 0 || item >= Count(st)) return FALSE;
            // On input, top holds the sub-item and left the LVIR_ code. Sub-item 0 with
            // LVIR_BOUNDS gives the whole row.
            int sub = r->top, code = r->left;
            *r = sub == 0 && code == LVIR_BOUNDS ? RowRect(h, st, item)
                                                 : CellRect(h, st, item, sub, code);
            return TRUE;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
            return hi ? HitTest(h, st, hi, msg == LVM_SUBITEMHITTEST) : -1;
        }
        case LVM_ENSUREVISIBLE:
            EnsureVisible(h, st, item);
            return item >= 0 && item < Count(st);
        case LVM_GETTOPINDEX:
            return st->top;
        case LVM_SCROLL: {
            // dx in pixels, dy in pixels rounded to whole rows.
            int rh = RowHeight(st), dy = static_cast<int>(lp);
            // dy rounds away from zero to whole rows: 30 px with 21 px rows scrolls 2 rows down,
            // and -30 scrolls 2 rows up.
            int rows = dy >= 0 ? (dy + rh - 1) / rh : -((-dy + rh - 1) / rh);
            ScrollTo(h, st, st->top + rows, st->left + static_cast<int>(wp));
            return TRUE;
        }
        case WM_VSCROLL:
            ScrollTo(h, st, ScrollRequestTarget(wp, st->top, 1, CountPerPage(h, st), Count(st)),
                     st->left);
            return 0;
        case WM_HSCROLL: {
            RECT client;
            GetClientRect(h, &client);
            ScrollTo(h, st, st->top,
                     ScrollRequestTarget(wp, st->left, win::theme::Scale(8),
                                         std::max<int>(1, client.right), ContentWidth(h, st)));
            return 0;
        }
        case WM_MOUSEWHEEL: {
            // One notch forward (+120) gives -1 and scrolls kWheelRows rows up. Deltas under one
            // notch truncate to 0 and do not scroll.
            int notches = -static_cast<int16_t>(HIWORD(wp)) / WHEEL_DELTA;
            ScrollTo(h, st, st->top + kWheelRows * notches, st->left);
            return 0;
        }
        case LVM_GETCOUNTPERPAGE:
            return CountPerPage(h, st);
        case LVM_REDRAWITEMS:
        case LVM_UPDATE:
            InvalidateRect(h, nullptr, false);
            return TRUE;
        case LVM_SETITEMCOUNT:
            // Only reserves room; no rows are created.
            st->rows.reserve(wp);
            return TRUE;
        case LVM_SETBKCOLOR:
            st->bk = static_cast<COLORREF>(lp);
            return TRUE;
        case LVM_GETBKCOLOR:
            return st->bk == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOW) : st->bk;
        case LVM_EDITLABEL:
            // -1 cancels any open edit. Otherwise editing needs LVS_EDITLABELS and takes the focus
            // first.
            if (item < 0) {
                EndEdit(h, true);
                return 0;
            }
            if (!(StyleOf(h) & LVS_EDITLABELS)) return 0;
            SetFocus(h);
            return reinterpret_cast<LRESULT>(BeginEdit(h, item));
        case LVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(LabelEditOf(h));
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm && nm->hwndFrom == st->header && nm->code == HDN_ITEMCHANGED)
                InvalidateRect(h, nullptr, true);  // a column was resized
            // A header click becomes LVN_COLUMNCLICK, with the header index in iSubItem, unless
            // LVS_NOSORTHEADER is set.
            if (nm && nm->hwndFrom == st->header && nm->code == HDN_ITEMCLICK &&
                !(StyleOf(h) & LVS_NOSORTHEADER)) {
                auto* hn = reinterpret_cast<NMHEADER*>(lp);
                NotifyList(h, LVN_COLUMNCLICK, -1, hn->iItem, 0, 0, 0);
            }
            return 0;
        }
        case WM_SETFOCUS:
            SendNotify(h, NM_SETFOCUS);
            InvalidateRect(h, nullptr, false);
            return 0;
        case WM_KILLFOCUS:
            SendNotify(h, NM_KILLFOCUS);
            InvalidateRect(h, nullptr, false);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN: {
            NMLVKEYDOWN kd;
            kd.wVKey = static_cast<WORD>(wp);
            // The owner hears of the key before the focus moves.
            SendNotify(h, LVN_KEYDOWN, &kd.hdr);
            if (!(st = StateOf(h))) return 0;
            int focus = static_cast<int>(
                SendMessage(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
            int to = focus;
            // Page keys move one row less than a page: with 8 rows per page, Page Down from row 3
            // goes to 10.
            int page = std::max(1, CountPerPage(h, st) - 1);
            if (wp == VK_DOWN) to = std::min(focus + 1, Count(st) - 1);
            if (wp == VK_UP) to = std::max(focus - 1, 0);
            if (wp == VK_HOME) to = 0;
            if (wp == VK_END) to = Count(st) - 1;
            if (wp == VK_NEXT) to = std::min(std::max(focus, 0) + page, Count(st) - 1);
            if (wp == VK_PRIOR) to = std::max(focus - page, 0);
            // The target must be a real row: in an empty list Count - 1 is -1, and nothing moves.
            if (to != focus && to >= 0) {
                if (StyleOf(h) & LVS_SINGLESEL) {
                    SetItemState(h, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                } else {
                    // With multiple selection, the key clears all selection, then selects and
                    // focuses the target.
                    SetItemState(h, -1, 0, LVIS_SELECTED);
                    SetItemState(h, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                }
                if ((st = StateOf(h))) EnsureVisible(h, st, to);
            }
            if (wp == VK_RETURN) SendNotify(h, NM_RETURN);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            LVHITTESTINFO hi;
            hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            HitTest(h, st, &hi, true);
            // Mouse clicks go through ListViewUserTap, with the sub-item and whether the state
            // icon was hit.
            win::ListViewUserTap(h, hi.iItem, hi.iSubItem, hi.flags == LVHT_ONITEMSTATEICON);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            LVHITTESTINFO hi;
            hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            HitTest(h, st, &hi, true);
            win::ListViewUserDoubleTap(h, hi.iItem, hi.iSubItem);
            return 0;
        }
        case WM_PAINT:
            Paint(h);
            return 0;
        case WM_DESTROY:
            ForgetLabelEdit(h);
            return 0;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The message is handled first. SyncsBarsAfter then decides whether the bars are synced to
    // what changed.
    LRESULT r = ListViewMessage(h, msg, wp, lp);
    // Whatever the message changed (rows, columns, the window's size), the
    // bars follow.
    if (SyncsBarsAfter(msg))
        if (ListState* st = StateOf(h)) SyncBars(h, st);
    return r;
}

namespace win {

// Handles a tap: toggles a check box, or selects and focuses the row, or clears the selection on
// empty space. Then it sends NM_CLICK and may start label editing.
void ListViewUserTap(HWND list, int item, int subItem, bool onStateIcon) {
    ListState* st = StateOf(list);
    if (!st || !IsWindowEnabled(list)) return;
    // A tap on the label of the row that already had the focus, in a list
    // that had it, edits the label (the list's own way into label editing).
    // With full-row selection the whole row is its label: the owner learns
    // the cell from the tap.
    const bool onLabel = subItem == 0 || (st->exStyle & LVS_EX_FULLROWSELECT);
    // Computed before the focus or selection changes, so only a tap on a row that was already
    // selected and focused, in a list that already had the focus, edits.
    const bool editsLabel = (StyleOf(list) & LVS_EDITLABELS) && GetFocus() == list && item >= 0 &&
                            item < Count(st) && onLabel && !onStateIcon &&
                            (st->rows[static_cast<size_t>(item)].state &
                             (LVIS_SELECTED | LVIS_FOCUSED)) == (LVIS_SELECTED | LVIS_FOCUSED);
    if (GetFocus() != list) SetFocus(list);
    if (!(st = StateOf(list))) return;
    if (item >= 0 && item < Count(st) && onStateIcon && (st->exStyle & LVS_EX_CHECKBOXES)) {
        UINT s = st->rows[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK;
        // Checked (2) becomes 1, and any other state image becomes 2.
        SetItemState(list, item, INDEXTOSTATEIMAGEMASK(s == INDEXTOSTATEIMAGEMASK(2) ? 1 : 2),
                     LVIS_STATEIMAGEMASK);
    } else if (item >= 0 && item < Count(st)) {
        // With multiple selection, a tap keeps only the tapped row selected. Single selection
        // relies on SetItemState.
        if (!(StyleOf(list) & LVS_SINGLESEL))
            for (int i = 0; (st = StateOf(list)) && i < Count(st); ++i)
                if (i != item) ChangeState(list, i, 0, LVIS_SELECTED);
        SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
        SetItemState(list, -1, 0, LVIS_SELECTED);
    }
    NMITEMACTIVATE nm;
    nm.iItem = item;
    nm.iSubItem = subItem;
    if ((st = StateOf(list)) && item >= 0 && item < Count(st)) {
        RECT r = CellRect(list, st, item, subItem, LVIR_BOUNDS);
        // ptAction is the tapped cell's top-left corner plus one, and only for a real row.
        nm.ptAction = POINT{r.left + 1, r.top + 1};
    }
    SendNotify(list, NM_CLICK, &nm.hdr);
    // Editing starts after the owner's NM_CLICK handler has run, and only if the list still exists
    // and no editor is open.
    if (editsLabel && IsWindow(list) && !SendMessage(list, LVM_GETEDITCONTROL, 0, 0))
        SendMessage(list, LVM_EDITLABEL, static_cast<WPARAM>(item), 0);
}

void ListViewUserDoubleTap(HWND list, int item, int subItem) {
    if (!StateOf(list)) return;
    NMITEMACTIVATE nm;
    nm.iItem = item;
    nm.iSubItem = subItem;
    // NM_DBLCLK goes out for any double tap, and LVN_ITEMACTIVATE only for one on a row.
    SendNotify(list, NM_DBLCLK, &nm.hdr);
    if (item >= 0) {
        NMITEMACTIVATE act;
        act.iItem = item;
        act.iSubItem = subItem;
        SendNotify(list, LVN_ITEMACTIVATE, &act.hdr);
    }
}

void ListViewUserColumnClick(HWND list, int column) {
    ListState* st = StateOf(list);
    if (!st) return;
    RECT r;
    // Nothing is sent when the header has no such column.
    if (!SendMessage(st->header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&r)))
        return;
    // A button-up one pixel inside the column's top-left corner is sent to the header.
    SendMessage(st->header, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 1, r.top + 1));
}

void ListViewUserEndEdit(HWND list, bool cancel) {
    // Sends a key press to the open editor, Escape to cancel and Return otherwise. Nothing happens
    // when no editor is open.
    if (HWND edit = LabelEditOf(list))
        SendMessage(edit, WM_KEYDOWN, cancel ? VK_ESCAPE : VK_RETURN, 0);
}

}  // namespace win
