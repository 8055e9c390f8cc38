#include "shell/forms/table_list.h"

#include <algorithm>

#include "core/language_module.h"
#include "core/stylus.h"
#include "map/layers/feature_writer.h"
#include "map/value_checks.h"
#include "platform/fs/fs.h"
#include "platform/res/resource.h"
#include "platform/text/text.h"
#include "platform/win/controls.h"
#include "platform/win/theme.h"
#include "resources/zres.h"

namespace {

constexpr COLORREF kMaskColour = 0xFF00FF;

int FieldTypeImage(char type) {
    switch (type) {
        case 'C':
            return 0;
        case 'N':
            return 1;
        case 'D':
            return 2;
        case 'L':
            return 3;
        default:
            return -1;
    }
}

bool IsNumberType(char type) {
    return type == 'N' || type == 'F';
}

}  // namespace

CTableListCtrl::~CTableListCtrl() {
    m_table.Close();
    if (m_rowImages) ImageList_Destroy(m_rowImages);
    if (m_headerImages) ImageList_Destroy(m_headerImages);
}

void CTableListCtrl::Prepare() {
    HWND list = GetSafeHwnd();
    if (!list || m_prepared == list) return;
    m_prepared = list;
    SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    auto load = [](UINT id) {
        return win::LoadScaledImageList(res::GetProgramModule(),
                                        MAKEINTRESOURCE(static_cast<WORD>(id)), 16, 1, kMaskColour);
    };
    if (!m_rowImages) m_rowImages = load(IDB_TABLE_ROWS);
    if (m_rowImages)
        SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_rowImages));
    HWND header = GetHeader();
    if (header && !m_headerImages) m_headerImages = load(IDB_FIELD_TYPES);
    if (header && m_headerImages)
        SendMessage(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_headerImages));
    if (GetLanguageModule()->IsRightToLeft()) {
        GetLanguageModule()->ApplyRtlStyle(list);
        if (header) GetLanguageModule()->ApplyRtlStyle(header);
    }
}

bool CTableListCtrl::Open(const WChar* path, const WChar* linkField) {
    m_table.Close();
    m_linkField = -1;
    m_changed.clear();
    m_keyColumn = 0;
    DeleteAllItems();
    DeleteAllColumns();
    if (!path) {
        // Closed with its page: the next window it is shown in is set up anew.
        m_prepared = nullptr;
        return false;
    }
    Prepare();
    // Read-only media still show their rows.
    bool opened = !m_readOnly && m_table.Open(path, kDbfReadWrite);
    if (!opened) opened = m_table.Open(path, 0);
    if (!opened) return false;
    m_linkField = linkField ? m_table.FindField(linkField) : -1;
    int column = 0;
    for (int f = 0; f < m_table.GetFieldCount(); ++f) {
        if (f == m_linkField) continue;
        const WString name = m_table.GetFieldName(f);
        InsertColumn(column, name.c_str(), LVCFMT_LEFT,
                     win::theme::Scale(11 * static_cast<int>(name.size()) + 32));
        SetColumnData(column, f);
        const int image = FieldTypeImage(DbfGetFieldType(m_table.Table(), f));
        if (image >= 0) SetColumnImage(column, image);
        ++column;
    }
    return true;
}

bool CTableListCtrl::Refresh(const WChar* linkValue, bool writeBack) {
    if (linkValue) m_linkValue = text::Trim(WStringView(linkValue));
    if (writeBack) return WriteBack();
    Reload();
    return true;
}

void CTableListCtrl::Reload() {
    DeleteAllItems();
    m_changed.clear();
    m_loadedLinkValue = m_linkValue;
    // A record without a key (a new feature's) has no rows: rows whose link
    // is blank belong to no record.
    if (m_linkField < 0 || !m_table.Table() || m_linkValue.empty()) return;
    const DbfHandle h = m_table.Table();
    const int columns = GetColumnCount();
    for (int r = 0; r < m_table.GetRecordCount(); ++r) {
        if (!DbfReadRecord(h, r) || !DbfIsRecordActive(h)) continue;
        // Keys of different widths are right-aligned numbers or padded
        // texts: they are compared without their blanks.
        if (text::Trim(DbfGetString(h, m_linkField)) != m_linkValue) continue;
        const int item = InsertItem(GetItemCount(), nullptr, 1);
        SetItemData(item, r);
        for (int c = 0; c < columns; ++c) {
            const int field = ColumnField(c);
            WString cell = DbfGetString(h, field);
            if (IsNumberType(DbfGetFieldType(h, field))) cell = text::Trim(cell);
            SetItemText(item, c, cell.c_str());
        }
    }
}

bool CTableListCtrl::WriteBack() {
    m_writeError.clear();
    if (m_readOnly || m_linkField < 0 || !m_table.Table()) return true;
    const DbfHandle h = m_table.Table();
    if (!DbfIsWritable(h)) {
        // Opened for reading only (read-only media): edits cannot be kept.
        if (m_changed.empty()) return true;
        return WriteFailed(fs::ErrorText(fs::kErrorAccessDenied));
    }
    const char linkType = DbfGetFieldType(h, m_linkField);
    // Rows follow a changed key; otherwise only rows the user edited are
    // written.
    const bool keyChanged = m_linkValue != m_loadedLinkValue;
    for (int item = 0; item < GetItemCount(); ++item) {
        const int record = static_cast<int>(GetItemData(item));
        if (record < 0 || record >= m_table.GetRecordCount()) continue;
        if (!keyChanged && std::none_of(m_changed.begin(), m_changed.end(),
                                        [item](const auto& cell) { return cell.first == item; }))
            continue;
        if (!DbfReadRecord(h, record)) return WriteFailed(EngineText());
        uint8_t* const buffer = nullptr;  // the table's own record buffer
        const uint8_t* record0 = DbfGetRecordBuffer(h);
        const std::vector<uint8_t> before(record0, record0 + DbfGetRecordLength(h));
        // A number key that is empty or no number leaves the link as it is.
        const DbfValueCheck link = DbfCheckText(h, m_linkField, m_linkValue);
        if (link.Accepted() && !(IsNumberType(linkType) && m_linkValue.empty()) &&
            !DbfPutChecked(h, m_linkField, link, buffer))
            return WriteFailed(EngineText());
        for (const auto& [row, column] : m_changed) {
            if (row != item) continue;
            const int field = ColumnField(column);
            const DbfValueCheck cell = DbfCheckText(h, field, GetItemText(item, column));
            if (!DbfPutChecked(h, field, cell, buffer))
                return WriteFailed(DbfValueMessage(h, field, cell));
        }
        // Rows the user did not change keep their bytes (and the file its time).
        if (std::equal(before.begin(), before.end(), DbfGetRecordBuffer(h))) continue;
        // A row that cannot be written stops the write: the cells keep what
        // the user typed, rows already written compare equal next time.
        if (!CFeatureWriter(nullptr, h).WriteRow(record)) return WriteFailed(EngineText());
    }
    m_changed.clear();
    m_loadedLinkValue = m_linkValue;
    return true;
}

WString CTableListCtrl::EngineText() const {
    uint32_t system = 0;
    DbfGetError(m_table.Table(), &system);
    WString why = system ? fs::ErrorText(system) : WString();
    if (why.empty())
        if (const WChar* engine = DbfGetErrorInfo(m_table.Table())) why = engine;
    return why;
}

bool CTableListCtrl::WriteFailed(const WString& why) {
    const WChar* path = m_table.Table() ? DbfGetPath(m_table.Table()) : nullptr;
    GetLanguageModule()->FormatString2(m_writeError, IDP_FORM_SUBTABLE_WRITE, path ? path : u"",
                                       why.c_str());
    return false;
}

bool CTableListCtrl::OnBeginLabelEdit(int item) {
    if (m_readOnly || item < 0) return true;
    if (m_retryColumn >= 0) {
        // A refused value: the editor opens again over the same cell.
        m_column = m_retryColumn;
        m_retryColumn = -1;
    } else {
        m_retryText.reset();
        POINT point = GetLastStylusPoint();
        ScreenToClient(GetSafeHwnd(), &point);
        if (m_editByKey) {
            // The middle of the key's column on the row.
            RECT strip{};
            strip.top = m_keyColumn;
            strip.left = m_keyColumn == 0 ? LVIR_LABEL : LVIR_BOUNDS;
            if (m_keyColumn >= GetColumnCount() ||
                !SendMessage(GetSafeHwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                             reinterpret_cast<LPARAM>(&strip)))
                return true;
            point = POINT{(strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2};
        }
        RECT cell{};
        m_column = SubItemHitTest(item, point, &cell);
        if (m_column < 0) return true;
        ScrollCellIntoView(item, cell);
        m_cellLeft = cell.left;
        m_cellTop = cell.top;
        m_cellWidth = cell.right - cell.left;
        if (GetWindowLong(GetSafeHwnd(), GWL_EXSTYLE) & 0x00200000) {
            // Mirrored layout: the cell's sides are exchanged.
            m_cellLeft = cell.right;
            m_cellWidth = cell.left - cell.right;
        }
    }
    m_placePending = true;
    if (SendMessage(GetSafeHwnd(), LVM_GETEDITCONTROL, 0, 0))
        PlaceEditor(item);
    else
        PostMessage(GetSafeHwnd(), kMsgPlaceEditor, static_cast<WPARAM>(item), 0);
    return false;
}

// A cell partly beyond the list's sides is scrolled in, so its editor shows
// the whole value; a cell wider than the list shows from its left side.
void CTableListCtrl::ScrollCellIntoView(int item, RECT& cell) {
    if (GetWindowLong(GetSafeHwnd(), GWL_EXSTYLE) & 0x00200000) return;
    RECT client{};
    GetClientRect(GetSafeHwnd(), &client);
    int dx = 0;
    if (cell.right > client.right) dx = cell.right - client.right;
    if (cell.left - dx < client.left) dx = cell.left - client.left;
    if (dx == 0) return;
    RECT before{LVIR_BOUNDS, 0, 0, 0}, after{LVIR_BOUNDS, 0, 0, 0};
    const WPARAM row = static_cast<WPARAM>(item);
    SendMessage(GetSafeHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&before));
    SendMessage(GetSafeHwnd(), LVM_SCROLL, static_cast<WPARAM>(dx), 0);
    SendMessage(GetSafeHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&after));
    // The list may stop short of dx at its ends: move the cell as far as it did.
    const int moved = before.left - after.left;
    cell.left -= moved;
    cell.right -= moved;
}

void CTableListCtrl::PlaceEditor(int item) {
    m_placePending = false;
    HWND editor = reinterpret_cast<HWND>(SendMessage(GetSafeHwnd(), LVM_GETEDITCONTROL, 0, 0));
    if (!editor || m_column < 0) return;
    if (m_edit.GetSafeHwnd() != editor) {
        if (m_edit.GetSafeHwnd()) m_edit.Detach();
        m_edit.Attach(editor);
    }
    SendMessage(editor, WM_SETFONT, SendMessage(GetSafeHwnd(), WM_GETFONT, 0, 0), 0);
    RECT editRect{};
    GetWindowRect(editor, &editRect);
    const int left = m_cellWidth < 0 ? m_cellLeft + m_cellWidth : m_cellLeft;
    SetWindowPos(editor, nullptr, left, m_cellTop, m_cellWidth < 0 ? -m_cellWidth : m_cellWidth,
                 editRect.bottom - editRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const WString text = m_retryText ? *m_retryText : GetItemText(item, m_column);
    m_retryText.reset();
    SetWindowText(editor, text.c_str());
    SendMessage(editor, EM_LIMITTEXT,
                static_cast<WPARAM>(DbfGetFieldLength(m_table.Table(), ColumnField(m_column))), 0);
    SendMessage(editor, EM_SETSEL, 0, -1);
}

HWND CTableListCtrl::EditCurrentCell(int item) {
    m_editByKey = true;
    HWND editor = reinterpret_cast<HWND>(
        SendMessage(GetSafeHwnd(), LVM_EDITLABEL, static_cast<WPARAM>(item), 0));
    m_editByKey = false;
    // Placed now: what is typed next goes into the cell's own text.
    if (editor && m_placePending) PlaceEditor(item);
    return editor;
}

void CTableListCtrl::OnClick(int item, int column) {
    if (item >= 0 && column >= 0 && column < GetColumnCount()) m_keyColumn = column;
}

void CTableListCtrl::OnDoubleClick(int item) {
    if (item >= 0 && !SendMessage(GetSafeHwnd(), LVM_GETEDITCONTROL, 0, 0))
        SendMessage(GetSafeHwnd(), LVM_EDITLABEL, static_cast<WPARAM>(item), 0);
}

LRESULT CTableListCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgPlaceEditor) {
        if (m_placePending) PlaceEditor(static_cast<int>(wParam));
        return 0;
    }
    if (msg == kMsgEditAgain) {
        // (Not when the edit ended because the form went.)
        if (m_retryColumn < 0 || static_cast<int>(wParam) >= GetItemCount() ||
            !IsWindowVisible(GetSafeHwnd())) {
            m_retryColumn = -1;
            m_retryText.reset();
            return 0;
        }
        SetFocus(GetSafeHwnd());
        SendMessage(GetSafeHwnd(), LVM_EDITLABEL, wParam, 0);
        return 0;
    }
    if (msg == WM_CHAR && TypeIntoRow(wParam, [this](int item) { return EditCurrentCell(item); }))
        return 0;
    return CListCtrlEx::WindowProc(msg, wParam, lParam);
}

bool CTableListCtrl::OnEndLabelEdit(int item, const WChar* text) {
    if (m_column >= 0 && item >= 0 && text && *text && m_table.Table()) {
        const int field = ColumnField(m_column);
        const DbfValueCheck check = DbfCheckText(m_table.Table(), field, text);
        if (!check.Accepted()) {
            // Refused with the reason; the editor opens again on the text
            // for the user to correct, and the cell keeps its value.
            ShowValueRefusal(m_table.Table(), field, check);
            m_retryColumn = m_column;
            m_retryText = WString(text);
            PostMessage(GetSafeHwnd(), kMsgEditAgain, static_cast<WPARAM>(item), 0);
        } else {
            // A number shows as the table keeps it.
            const WString cell = IsNumberType(DbfGetFieldType(m_table.Table(), field))
                                     ? text::Trim(text::FromUtf8(check.bytes))
                                     : WString(text);
            if (GetItemText(item, m_column) != cell) {
                SetItemText(item, m_column, cell.c_str());
                m_changed.emplace_back(item, m_column);
            }
        }
    }
    m_column = -1;
    if (m_edit.GetSafeHwnd()) m_edit.Detach();
    SetItemState(item, 0, LVIS_SELECTED | LVIS_FOCUSED);
    return false;
}
