/*
 * Wraps header and list-view controls, driving each one through messages sent to its window
 * handle. It adds column images, per-column data, sorting, row copying and moving, cell hit
 * testing, check boxes and typing into a row's editor. The header helpers in the anonymous
 * namespace serve both classes, and the list reaches its column images and data through its own
 * header. Each class destroys the image lists it loaded from the program's bitmaps when it is
 * destroyed. Text passed as a pointer is copied into a local string, because the message
 * structures take writable pointers; null text becomes empty.
 */
#include "core/list_ctrl_ex.h"

#include <algorithm>
#include <numeric>

#include "platform/res/resource.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {

// Images at the screen's size: a dense screen takes the bitmap's "<id>@192"
// version, or the images resized, so rows and headers grow with them.
HIMAGELIST LoadProgramBitmap(UINT bitmapId, int width, int grow, COLORREF mask) {
    return win::LoadScaledImageList(
        res::GetProgramModule(), MAKEINTRESOURCE(static_cast<WORD>(bitmapId)), width, grow, mask);
}

bool GetHeaderItem(HWND header, int i, HDITEM& item) {
    // Returns false for a null header or a failed message. Only the fields named in item.mask are
    // filled or applied.
    return header && SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&item)) != 0;
}

bool SetHeaderItem(HWND header, int i, HDITEM& item) {
    return header && SendMessage(header, HDM_SETITEM, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&item)) != 0;
}

int HeaderCount(HWND header) {
    return header ? static_cast<int>(SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int HeaderSetImage(HWND header, int i, int image) {
    HDITEM item;
    item.mask = HDI_IMAGE | HDI_FORMAT;
    // The item is read first so that its other format bits survive and the old image can be
    // returned. A negative image clears HDF_IMAGE so that no image is shown. Returns -1, changing
    // nothing, when the item cannot be read.
    if (!GetHeaderItem(header, i, item)) return -1;
    const int old = item.iImage;
    item.mask = HDI_IMAGE | HDI_FORMAT;
    item.iImage = image;
    if (image < 0)
        item.fmt &= ~HDF_IMAGE;
    else
        item.fmt |= HDF_IMAGE;
    SetHeaderItem(header, i, item);
    return old;
}

int HeaderGetImage(HWND header, int i) {
    HDITEM item;
    item.mask = HDI_IMAGE;
    return GetHeaderItem(header, i, item) ? item.iImage : -1;
}

LPARAM HeaderGetData(HWND header, int i) {
    HDITEM item;
    item.mask = HDI_LPARAM;
    // Gives 0 both for a failed read and for stored data of 0.
    return GetHeaderItem(header, i, item) ? item.lParam : 0;
}

bool HeaderSetData(HWND header, int i, LPARAM value) {
    HDITEM item;
    item.mask = HDI_LPARAM;
    item.lParam = value;
    return SetHeaderItem(header, i, item);
}

}  // namespace

void MapPointsToWindow(HWND from, POINT* points, int count, HWND to) {
    // Each point goes from from's client coordinates to screen coordinates, then to to's client
    // coordinates. A null to leaves the points in screen coordinates.
    for (int i = 0; i < count; ++i) {
        ClientToScreen(from, &points[i]);
        if (to) ScreenToClient(to, &points[i]);
    }
}

// ---------------------------------------------------------------- header

CHeaderCtrlEx::~CHeaderCtrlEx() {
    if (m_imageList) ImageList_Destroy(m_imageList);
}

int CHeaderCtrlEx::InsertItem(int index, const WChar* text, int width, int format, HBITMAP bitmap,
                              LPARAM data) {
    HWND h = GetSafeHwnd();
    // A negative index appends after the last item. A width of -1 or a format of 0 leaves that
    // field unset. The result is the new item's index as the control reports it.
    if (index < 0) index = HeaderCount(h);
    WString t = text ? WString(text) : WString();
    HDITEM item;
    item.mask = HDI_TEXT | HDI_LPARAM;
    item.pszText = t.data();
    item.lParam = data;
    if (width != -1) {
        item.mask |= HDI_WIDTH;
        item.cxy = width;
    }
    if (format != 0) {
        item.mask |= HDI_FORMAT;
        item.fmt = format;
    }
    if (bitmap) {
        item.mask |= HDI_BITMAP;
        item.hbm = bitmap;
    }
    return static_cast<int>(SendMessage(h, HDM_INSERTITEM, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(&item)));
}

void CHeaderCtrlEx::DeleteAllItems() {
    // Deletes from the last item down, so each index still exists when its turn comes.
    for (int i = GetItemCount() - 1; i >= 0; --i)
        SendMessage(GetSafeHwnd(), HDM_DELETEITEM, static_cast<WPARAM>(i), 0);
}

int CHeaderCtrlEx::GetItemCount() const {
    return HeaderCount(GetSafeHwnd());
}

int CHeaderCtrlEx::GetItemWidth(int i) const {
    HDITEM item;
    item.mask = HDI_WIDTH;
    return GetHeaderItem(GetSafeHwnd(), i, item) ? item.cxy : 0;
}

bool CHeaderCtrlEx::SetItemWidth(int i, int width) {
    HDITEM item;
    item.mask = HDI_WIDTH;
    item.cxy = width;
    return SetHeaderItem(GetSafeHwnd(), i, item);
}

int CHeaderCtrlEx::GetTotalWidth() const {
    int total = 0;
    for (int i = 0; i < GetItemCount(); ++i) total += GetItemWidth(i);
    return total;
}

LPARAM CHeaderCtrlEx::GetItemData(int i) const {
    return HeaderGetData(GetSafeHwnd(), i);
}

bool CHeaderCtrlEx::SetItemData(int i, LPARAM value) {
    return HeaderSetData(GetSafeHwnd(), i, value);
}

bool CHeaderCtrlEx::SetImageList(UINT bitmapId, int width, COLORREF maskColour) {
    HIMAGELIST list = LoadProgramBitmap(bitmapId, width, 1, maskColour);
    if (!list) return false;
    // The new list is attached before the old one is destroyed, so the header is not left holding
    // a destroyed list. If loading fails, the old list stays.
    SendMessage(GetSafeHwnd(), HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
    if (m_imageList) ImageList_Destroy(m_imageList);
    m_imageList = list;
    return true;
}

int CHeaderCtrlEx::SetItemImage(int i, int image) {
    return HeaderSetImage(GetSafeHwnd(), i, image);
}

int CHeaderCtrlEx::GetItemImage(int i) const {
    return HeaderGetImage(GetSafeHwnd(), i);
}

// ---------------------------------------------------------------- list

CListCtrlEx::~CListCtrlEx() {
    // Every list loaded by either SetImageList stays alive until here, including lists that were
    // later replaced.
    for (HIMAGELIST list : m_imageLists) ImageList_Destroy(list);
}

int CListCtrlEx::InsertColumn(int index, const WChar* heading, int format, int width) {
    WString t = heading ? WString(heading) : WString();
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = format;
    col.pszText = t.data();
    // The column index also becomes the column's subitem. A negative width leaves the width unset.
    col.iSubItem = index;
    if (width >= 0) {
        col.mask |= LVCF_WIDTH;
        col.cx = width;
    }
    return static_cast<int>(SendMessage(GetSafeHwnd(), LVM_INSERTCOLUMN, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(&col)));
}

int CListCtrlEx::GetColumnCount() const {
    return HeaderCount(GetHeader());
}

int CListCtrlEx::InsertItem(int index, const WChar* text, int image) {
    WString t = text ? WString(text) : WString();
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = t.data();
    item.iImage = image;
    return static_cast<int>(
        SendMessage(GetSafeHwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
}

bool CListCtrlEx::SetItemText(int item, int subItem, const WChar* text) {
    WString t = text ? WString(text) : WString();
    LVITEM it;
    it.iSubItem = subItem;
    it.pszText = t.data();
    return SendMessage(GetSafeHwnd(), LVM_SETITEMTEXT, static_cast<WPARAM>(item),
                       reinterpret_cast<LPARAM>(&it)) != 0;
}

WString CListCtrlEx::GetItemText(int item, int subItem) const {
    // Doubles the buffer from 256 characters until the text is shorter than size - 1, which shows
    // it was not cut, or until the size reaches 1 << 20. Example: 300 characters give 255 at size
    // 256, then 300 at size 512, which is returned. A negative count gives empty text.
    for (int size = 256;; size *= 2) {
        WString buffer(static_cast<size_t>(size), u'\0');
        LVITEM it;
        it.iSubItem = subItem;
        it.pszText = buffer.data();
        it.cchTextMax = size;
        const int n =
            static_cast<int>(SendMessage(GetSafeHwnd(), LVM_GETITEMTEXT, static_cast<WPARAM>(item),
                                         reinterpret_cast<LPARAM>(&it)));
        if (n < size - 1 || size >= (1 << 20)) {
            buffer.resize(static_cast<size_t>(std::max(n, 0)));
            return buffer;
        }
    }
}

bool CListCtrlEx::SetItemData(int item, LPARAM data) {
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = item;
    it.lParam = data;
    return SendMessage(GetSafeHwnd(), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)) != 0;
}

LPARAM CListCtrlEx::GetItemData(int item) const {
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = item;
    // Gives 0 both when the item cannot be read and when its data is 0.
    if (!SendMessage(GetSafeHwnd(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it))) return 0;
    return it.lParam;
}

int CListCtrlEx::GetItemCount() const {
    return static_cast<int>(SendMessage(GetSafeHwnd(), LVM_GETITEMCOUNT, 0, 0));
}

bool CListCtrlEx::DeleteItem(int item) {
    return SendMessage(GetSafeHwnd(), LVM_DELETEITEM, static_cast<WPARAM>(item), 0) != 0;
}

bool CListCtrlEx::DeleteAllItems() {
    return SendMessage(GetSafeHwnd(), LVM_DELETEALLITEMS, 0, 0) != 0;
}

int CListCtrlEx::GetNextItem(int start, UINT flags) const {
    return static_cast<int>(SendMessage(GetSafeHwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(start),
                                        static_cast<LPARAM>(flags)));
}

UINT CListCtrlEx::GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(GetSafeHwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(item),
                                         static_cast<LPARAM>(mask)));
}

bool CListCtrlEx::SetItemState(int item, UINT state, UINT mask) {
    LVITEM it;
    it.state = state;
    it.stateMask = mask;
    return SendMessage(GetSafeHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                       reinterpret_cast<LPARAM>(&it)) != 0;
}

HWND CListCtrlEx::GetHeader() const {
    return reinterpret_cast<HWND>(SendMessage(GetSafeHwnd(), LVM_GETHEADER, 0, 0));
}

DWORD CListCtrlEx::SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(
        SendMessage(GetSafeHwnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

void CListCtrlEx::SwapColumns(int i, int j) {
    const int n = GetColumnCount();
    // Works on display positions, not column indices: the columns shown at positions i and j trade
    // places, while their data and subitem numbering stay the same. Out-of-range positions do
    // nothing.
    if (i < 0 || j < 0 || i >= n || j >= n) return;
    std::vector<int> order(static_cast<size_t>(n));
    SendMessage(GetSafeHwnd(), LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(n),
                reinterpret_cast<LPARAM>(order.data()));
    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
    SendMessage(GetSafeHwnd(), LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(n),
                reinterpret_cast<LPARAM>(order.data()));
}

int CListCtrlEx::SetItemImage(int item, int subItem, int image) {
    const int old = GetItemImage(item, subItem);
    LVITEM it;
    it.mask = LVIF_IMAGE;
    it.iItem = item;
    it.iSubItem = subItem;
    // kNoImage and any negative image are stored as -1. Returns the image before the change, or -1
    // when it could not be read.
    it.iImage = (image == kNoImage || image < 0) ? -1 : image;
    SendMessage(GetSafeHwnd(), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return old;
}

int CListCtrlEx::GetItemImage(int item, int subItem) const {
    LVITEM it;
    it.mask = LVIF_IMAGE;
    it.iItem = item;
    it.iSubItem = subItem;
    if (!SendMessage(GetSafeHwnd(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it))) return -1;
    return it.iImage;
}

bool CListCtrlEx::SetImageList(UINT bitmapId, ListImages which, int width, COLORREF maskColour) {
    HIMAGELIST list = LoadProgramBitmap(bitmapId, width, 1, maskColour);
    if (!list) return false;
    SendMessage(GetSafeHwnd(), LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                reinterpret_cast<LPARAM>(list));
    // Each call keeps its list, so a replaced list lives on until the control object is destroyed.
    m_imageLists.push_back(list);
    return true;
}

bool CListCtrlEx::SetImageList(UINT bitmapId, int width, int grow, COLORREF maskColour) {
    HIMAGELIST list = LoadProgramBitmap(bitmapId, width, grow, maskColour);
    if (!list) return false;
    SendMessage(GetSafeHwnd(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
    m_imageLists.push_back(list);
    return true;
}

void CListCtrlEx::SetColumnWidths(std::initializer_list<int> widths) {
    int column = 0;
    // The first width goes to column 0, the next to column 1, and so on. Columns beyond the given
    // widths keep their widths.
    for (int w : widths)
        SendMessage(GetSafeHwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column++),
                    static_cast<LPARAM>(w));
}

void CListCtrlEx::SelectItem(int item) {
    // Other items keep their state, so earlier selections remain. The item is then scrolled into
    // view.
    SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessage(GetSafeHwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), 0);
}

void CListCtrlEx::SelectFocused() {
    const int item = GetNextItem(-1, LVNI_FOCUSED);
    if (item < 0) return;
    SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    SendMessage(GetSafeHwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), 0);
}

void CListCtrlEx::DeselectFirst() {
    const int item = GetNextItem(-1, LVNI_SELECTED);
    // The first selected item loses its selection and gains the focus, because the state sets
    // focused while the mask covers both bits. Other selected items are untouched.
    if (item >= 0) SetItemState(item, LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

namespace {

// Holds a snapshot of one row for SortByColumn: the text and image of each column, the item data,
// and the selection, focus and check bits.
struct Row {
    std::vector<WString> texts;
    std::vector<int> images;
    LPARAM data = 0;
    UINT state = 0;
};

}  // namespace

void CListCtrlEx::SortByColumn(int column, bool caseSensitive) {
    const int n = GetItemCount();
    // Every row is read into memory, the copies are sorted, and each is written back over row i
    // with drawing off. A list with no header columns still sorts on column 0. Fewer than two rows
    // or an out-of-range column do nothing.
    const int columns = std::max(GetColumnCount(), 1);
    if (column < 0 || column >= columns || n < 2) return;
    constexpr UINT kStates = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK;
    std::vector<Row> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Row& r = rows[static_cast<size_t>(i)];
        for (int c = 0; c < columns; ++c) {
            r.texts.push_back(GetItemText(i, c));
            r.images.push_back(GetItemImage(i, c));
        }
        r.data = GetItemData(i);
        r.state = GetItemState(i, kStates);
    }
    const size_t key = static_cast<size_t>(column);
    // Rows with equal keys keep their old order. Without case, rows b, A, a become A, a, b, with A
    // still ahead of a. With case, comparison is by code unit, so A, a and b sort in that order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return caseSensitive ? a.texts[key] < b.texts[key]
                             : text::CompareNoCase(a.texts[key], b.texts[key]) < 0;
    });
    SendMessage(GetSafeHwnd(), WM_SETREDRAW, 0, 0);
    for (int i = 0; i < n; ++i) {
        Row& r = rows[static_cast<size_t>(i)];
        for (int c = 0; c < columns; ++c) {
            LVITEM it;
            it.mask = LVIF_TEXT | LVIF_IMAGE;
            it.iItem = i;
            it.iSubItem = c;
            it.pszText = r.texts[static_cast<size_t>(c)].data();
            it.iImage = r.images[static_cast<size_t>(c)];
            SendMessage(GetSafeHwnd(), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
        }
        SetItemData(i, r.data);
        SetItemState(i, r.state, kStates);
    }
    SendMessage(GetSafeHwnd(), WM_SETREDRAW, 1, 0);
}

void CListCtrlEx::SetItemNumber(int item, int subItem, double value, bool emptyIfZero) {
    // %.15g gives at most 15 significant digits without trailing zeros: 2.5 stays 2.5 and 1e20
    // becomes 1e+20. With emptyIfZero, both 0 and -0 leave the cell empty.
    const WString t = (value == 0 && emptyIfZero) ? WString() : text::Format(u"%.15g", value);
    SetItemText(item, subItem, t.c_str());
}

void CListCtrlEx::SetColumnData(int column, LPARAM value) {
    HeaderSetData(GetHeader(), column, value);
}

LPARAM CListCtrlEx::GetColumnData(int column) const {
    return HeaderGetData(GetHeader(), column);
}

int CListCtrlEx::SetColumnImage(int column, int image) {
    return HeaderSetImage(GetHeader(), column, image);
}

int CListCtrlEx::GetColumnImage(int column) const {
    return HeaderGetImage(GetHeader(), column);
}

void CListCtrlEx::DeleteAllColumns() {
    // Always deletes column 0, because the remaining columns shift down after each deletion. The
    // count is taken once beforehand.
    for (int n = GetColumnCount(); n > 0; --n) SendMessage(GetSafeHwnd(), LVM_DELETECOLUMN, 0, 0);
}

bool CListCtrlEx::CopyItem(int from, int to) {
    // Inserts a new row at to holding the first column's text and image and the item data, then
    // copies the other columns from the source. State is not copied. Returns false when from
    // equals to, when either is negative, when from is past the end, or when the insert fails.
    if (from == to || from < 0 || to < 0 || from >= GetItemCount()) return false;
    const int columns = std::max(GetColumnCount(), 1);
    WString first = GetItemText(from, 0);
    LVITEM it;
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = to;
    it.pszText = first.data();
    it.iImage = GetItemImage(from, 0);
    it.lParam = GetItemData(from);
    const int at = static_cast<int>(
        SendMessage(GetSafeHwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
    if (at < 0) return false;
    // Inserting at or before the source pushes it down one row. Example: copying row 3 to 1 puts
    // the new row at 1, and the rest is read from row 4.
    const int source = at <= from ? from + 1 : from;
    for (int c = 1; c < columns; ++c) {
        WString t = GetItemText(source, c);
        LVITEM cell;
        cell.mask = LVIF_TEXT | LVIF_IMAGE;
        cell.iItem = at;
        cell.iSubItem = c;
        cell.pszText = t.data();
        cell.iImage = GetItemImage(source, c);
        SendMessage(GetSafeHwnd(), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&cell));
    }
    return true;
}

bool CListCtrlEx::MoveItem(int from, int to) {
    if (to < 0) to = 0;
    if (from == to || from < 0) return false;
    if (!CopyItem(from, to)) return false;
    // The original is deleted at its shifted index. Example: in seven rows, moving row 2 to 5
    // inserts at 5, then deleting row 2 leaves the moved row at 4.
    DeleteItem(to <= from ? from + 1 : from);
    return true;
}

int CListCtrlEx::SubItemHitTest(int item, POINT point, RECT* rect) const {
    RECT row{};
    row.left = LVIR_BOUNDS;
    if (!SendMessage(GetSafeHwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(&row)))
        return -1;
    // Walks the columns in display order from the row's left edge, adding up their widths, and
    // returns the column whose strip holds the point; rect gets that strip when given. Example:
    // widths 100 for column 0 and 50 for column 1, shown in order 1, 0 from a left edge of 0, put
    // x 60 in column 0's strip from 50 to 150. Returns -1 when the row's rectangle cannot be read
    // or the point lies outside every strip.
    int x = row.left;
    const int columns = GetColumnCount();
    // The strips lie in display order, which need not be column order.
    std::vector<int> order(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) order[static_cast<size_t>(c)] = c;
    if (columns > 0)
        SendMessage(GetSafeHwnd(), LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(columns),
                    reinterpret_cast<LPARAM>(order.data()));
    for (int c : order) {
        const int w = static_cast<int>(
            SendMessage(GetSafeHwnd(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        const RECT strip{x, row.top, x + w, row.bottom};
        if (point.x >= strip.left && point.x < strip.right && point.y >= strip.top &&
            point.y < strip.bottom) {
            if (rect) *rect = strip;
            return c;
        }
        x += w;
    }
    return -1;
}

void CListCtrlEx::SetCheck(int item, bool on) {
    // State image 2 is the list view's checked box and 1 is its unchecked box.
    SetItemState(item, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}

bool CListCtrlEx::GetCheck(int item) const {
    // Any state image other than 1, including none at all, reads as checked.
    return ((GetItemState(item, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) != 1;
}

bool CListCtrlEx::TypeIntoRow(WPARAM character, const std::function<HWND(int item)>& open) {
    // Control characters and DEL return false so that the caller handles them. An editor that is
    // already open gets the character. Otherwise open is asked for an editor for the focused row;
    // when it gives none, a beep sounds but true is still returned. A new editor's text becomes
    // the typed character, with the caret after it.
    if (character < 0x20 || character == 0x7F) return false;
    HWND list = GetSafeHwnd();
    if (HWND editor = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0))) {
        SendMessage(editor, WM_CHAR, character, 1);
        return true;
    }
    const int item = GetNextItem(-1, LVNI_FOCUSED);
    HWND editor = item >= 0 ? open(item) : nullptr;
    if (!editor || !IsWindow(editor)) {
        MessageBeep(MB_ICONHAND);
        return true;
    }
    const WChar typed[2] = {static_cast<WChar>(character), 0};
    SetWindowText(editor, typed);
    SendMessage(editor, EM_SETSEL, 1, 1);
    return true;
}
