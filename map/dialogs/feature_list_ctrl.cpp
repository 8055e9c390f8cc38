/*
 * Runs an owner-drawn list view of a feature layer's records, in which each row's item data is a
 * record number and each column's data is a field index, with -1 for the symbol column. SetLayer
 * clears the list, SetupColumns builds the columns from the layer's fields, and AddRecord adds
 * rows. When a row is painted, DrawRow reads its record and draws each field cell, and DrawSymbol
 * then paints the symbol into the first column. Sorting by a header click compares field texts
 * read straight from the layer through SortContext. FillComboFromList fills another control with
 * the same field names and indices.
 */
#include "map/dialogs/feature_list_ctrl.h"

#include <algorithm>
#include <utility>

#include "core/language_module.h"
#include "map/layers/feature_layer.h"
#include "map/services/main_window.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

// Colours treated as transparent: white in the row images and magenta in the header's field-type
// images.
constexpr COLORREF kWhiteMask = 0xFFFFFF;
constexpr COLORREF kMagentaMask = 0xFF00FF;

// The layer reads through one record buffer: the comparison copies the
// first record's text before it reads the second.
struct SortContext {
    CFeatureLayer* layer;
    int field;
    bool caseSensitive;
};

// The field's text without the blanks a dBASE table pads it with.
WString FieldText(CFeatureLayer* layer, int record, int field) {
    WString text;
    if (layer->ReadRecord(record)) layer->GetFieldText(field, text);
    // Blanks are trimmed from both ends: "  Oak  " gives first 2 and last 4, so the result is
    // "Oak". A text of blanks only, or a record that cannot be read, gives an empty string.
    const size_t first = text.find_first_not_of(u' ');
    if (first == WString::npos) return WString();
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// LVM_SORTITEMS passes each row's item data, here the record number, as a and b, so each
// comparison reads both records from the layer again.
int CompareRecords(LPARAM a, LPARAM b, LPARAM context) {
    auto* sort = reinterpret_cast<SortContext*>(context);
    const WString first = FieldText(sort->layer, static_cast<int>(a), sort->field);
    const WString second = FieldText(sort->layer, static_cast<int>(b), sort->field);
    // Case-sensitive order is the plain code-unit order of the strings; otherwise CompareNoCase
    // decides.
    if (sort->caseSensitive) return first < second ? -1 : (second < first ? 1 : 0);
    return text::CompareNoCase(first, second);
}

}  // namespace

bool CFeatureListCtrl::Attach(HWND list) {
    if (!CListCtrlEx::Attach(list)) return false;
    SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    SetImageList(IDB_IDENTIFY_IMAGES, ListImages::Small, 16, kWhiteMask);
    // The header's images are set only when the header could be attached.
    if (m_header.Attach(GetHeader())) m_header.SetImageList(IDB_FIELD_TYPES, 16, kMagentaMask);
    CLanguageModule* lang = GetLanguageModule();
    if (lang->IsRightToLeft()) {
        lang->ApplyRtlStyle(list);
        lang->ApplyRtlStyle(GetHeader());
    }
    return true;
}

int CFeatureListCtrl::FieldColumnWidth(const WString& name) {
    // For example, "NAME" gets 4 × 11 + 32 = 76 pixels before SetupColumns scales it.
    return static_cast<int>(name.size()) * 11 + 32;
}

void CFeatureListCtrl::SetLayer(CFeatureLayer* layer) {
    DeleteAllItems();
    DeleteAllColumns();
    m_layer = layer;
    // The sort field is reset because the new layer's field indices need not match the old
    // layer's; m_columnOrder is refilled with zeros, sized to the field count plus four.
    m_sortField = -1;
    m_columnOrder.assign(static_cast<size_t>((layer ? layer->GetFieldCount() : 0) + 4), 0);
}

int CFeatureListCtrl::SymbolColumnWidth() const {
    // The header shows its picture, then the word: the column is wide
    // enough for both, whole.
    static constexpr WChar kTitle[] = u"Symbol";
    const HWND list = GetSafeHwnd();
    const HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    int cx = 0, cy = 0;
    if (auto images =
            header ? reinterpret_cast<HIMAGELIST>(SendMessage(header, HDM_GETIMAGELIST, 0, 0))
                   : nullptr)
        ImageList_GetIconSize(images, &cx, &cy);
    SIZE text{};
    HDC dc = GetDC(list);
    // The list's own font is selected so the word is measured in the font it is drawn with; the
    // old font goes back before the DC is released.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32(dc, kTitle, 6, &text);
    if (old) SelectObject(dc, old);
    ReleaseDC(list, dc);
    // Left margin, icon and gap (only when the header has an image list), word and right margin,
    // all scaled. At 100% with a 16-pixel icon and a 40-pixel word this is 4 + 18 + 40 + 6 = 68,
    // and the result is never less than the scaled 27.
    const int needed = win::theme::Scale(4) + (cx ? cx + win::theme::Scale(2) : 0) + text.cx +
                       win::theme::Scale(6);
    return std::max(win::theme::Scale(kSymbolColumnWidth), needed);
}

void CFeatureListCtrl::SetupColumns(int field) {
    int column = InsertColumn(0, u"Symbol", LVCFMT_LEFT, SymbolColumnWidth());
    // Column data -1 marks the symbol column, which DrawRow and SortByColumn skip.
    SetColumnData(column, -1);
    SetColumnImage(column, kSymbolHeaderImage);
    if (!m_layer) return;
    const int count = m_layer->GetFieldCount();
    for (int i = 0; i < count; ++i) {
        WString name = m_layer->GetFieldName(i);
        column = InsertColumn(i + 1, name.c_str(), LVCFMT_LEFT,
                              win::theme::Scale(FieldColumnWidth(name)));
        SetColumnData(column, i);
        SetColumnImage(column, FieldTypeToColumnFormat(m_layer->GetFieldType(i)));
    }
    MoveColumnToSecond(field);
}

int CFeatureListCtrl::AddRecord(int row, int record) {
    // The item text stays empty because DrawRow paints every cell from the layer.
    int item = InsertItem(row, u"");
    if (item >= 0) SetItemData(item, record);
    return item;
}

void CFeatureListCtrl::MoveColumnToSecond(int field) {
    if (field < 0) return;
    const int columns = GetColumnCount();
    // Column 0 is the symbol column, so the search starts at 1, and only the first column holding
    // the field is moved.
    for (int c = 1; c < columns; ++c) {
        if (static_cast<int>(GetColumnData(c)) != field) continue;
        // Swap the positions in the display order, not the columns.
        std::vector<int> order(static_cast<size_t>(columns));
        SendMessage(GetSafeHwnd(), LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(columns),
                    reinterpret_cast<LPARAM>(order.data()));
        if (columns < 2) return;
        for (int p = 0; p < columns; ++p) {
            if (order[static_cast<size_t>(p)] == c) {
                // The position holding column c trades places with position 1: with four columns
                // in order [0,1,2,3] and the field in column 3, the order becomes [0,3,2,1].
                std::swap(order[static_cast<size_t>(p)], order[1]);
                break;
            }
        }
        SendMessage(GetSafeHwnd(), LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(columns),
                    reinterpret_cast<LPARAM>(order.data()));
        return;
    }
}

void CFeatureListCtrl::SortByColumn(int column) {
    if (!m_layer || column < 0 || column >= GetColumnCount()) return;
    const int field = static_cast<int>(GetColumnData(column));
    if (field < 0) return;  // the symbol column
    // The field is recorded before the sort request so that GetSortField reports it.
    m_sortField = field;
    SortContext context{m_layer, field, m_caseSensitive};
    // The context can live on this stack frame because LVM_SORTITEMS finishes the sort before
    // SendMessage returns.
    SendMessage(GetSafeHwnd(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                reinterpret_cast<LPARAM>(&CompareRecords));
}

bool CFeatureListCtrl::HandleDrawItem(DRAWITEMSTRUCT* item) {
    if (!item || item->hwndItem != GetSafeHwnd()) return false;
    DrawRow(*item);
    return true;
}

void CFeatureListCtrl::DrawRow(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const int row = static_cast<int>(item.itemID);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // SaveDC lets the colour and background-mode changes below be undone in one step at the end.
    int saved = SaveDC(dc);
    if (selected) {
        HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &item.rcItem, b);
        DeleteObject(b);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    // The record is read once for the whole row, and each GetFieldText below reads from it.
    if (m_layer && m_layer->ReadRecord(GetRecord(row))) {
        const int columns = GetColumnCount();
        std::vector<int> order(static_cast<size_t>(columns));
        SendMessage(GetSafeHwnd(), LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(columns),
                    reinterpret_cast<LPARAM>(order.data()));
        // Cells are visited in display order, and each entry of the order array is a column index.
        for (int c : order) {
            const int field = static_cast<int>(GetColumnData(c));
            if (field < 0) continue;
            RECT cell{};
            // On input, LVM_GETSUBITEMRECT takes the subitem in top and the kind of rectangle in
            // left.
            cell.top = c;
            cell.left = LVIR_BOUNDS;
            if (!SendMessage(GetSafeHwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(&cell)))
                continue;
            // A one-pixel inset keeps the text off the cell's left edge.
            cell.left += 1;
            // A table pads its numbers with blanks; narrow columns show digits.
            WString text;
            m_layer->GetFieldText(field, text);
            const size_t first = text.find_first_not_of(u' ');
            text.erase(0, first == WString::npos ? text.size() : first);
            DrawText(dc, text.c_str(), -1, &cell,
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        }
    }
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
    RestoreDC(dc, saved);
}

void CFeatureListCtrl::DrawSymbol(HDC dc, int row) {
    if (!m_layer) return;
    RECT cell{};
    // For subitem 0, LVIR_BOUNDS returns the whole row's rectangle, so the width of column 0 trims
    // it below.
    cell.top = 0;
    cell.left = LVIR_BOUNDS;
    if (!SendMessage(GetSafeHwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&cell)))
        return;
    // The first column's strip of the row, wherever it stands.
    int width = static_cast<int>(SendMessage(GetSafeHwnd(), LVM_GETCOLUMNWIDTH, 0, 0));
    cell.right = cell.left + width;
    int saved = SaveDC(dc);
    // Any DC state the layer's drawing changes is undone by RestoreDC.
    m_layer->DrawFeatureSymbol(GetRecord(row), dc, cell);
    RestoreDC(dc, saved);
}

bool CFeatureListCtrl::HandleNotify(NMHDR* nm, LRESULT* result) {
    if (!nm || nm->hwndFrom != GetSafeHwnd()) return false;
    // AnswerRowPostPaint answers the custom draw notifications and calls back with each row's DC
    // and index, so the symbol is drawn after the row.
    if (AnswerRowPostPaint(nm, result, [this](HDC dc, int row) { DrawSymbol(dc, row); }))
        return true;
    if (nm->code == LVN_COLUMNCLICK) {
        // iSubItem is the clicked column's index, which SortByColumn turns into a field.
        SortByColumn(reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem);
        *result = 0;
        return true;
    }
    return false;
}

void FillComboFromList(HWND dialog, int comboId, CFeatureLayer* layer, bool addNone) {
    HWND combo = GetDlgItem(dialog, comboId);
    if (!combo) return;
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    auto add = [&](const WString& text, LPARAM data) {
        // CB_ADDSTRING returns the position where the string landed, which in a sorted combo can
        // differ from the order of the calls, so the item data is set at that position; a negative
        // result gets no data.
        LRESULT i = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (i >= 0) SendMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
    };
    // "<None>" is added before the layer check, so the combo still offers it when there is no
    // layer.
    if (addNone) add(u"<None>", -1);
    if (!layer) return;
    for (int i = 0; i < layer->GetFieldCount(); ++i) add(layer->GetFieldName(i), i);
}
