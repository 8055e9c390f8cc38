// The SUBTABLE control of a form: a report list of the records of a second
// dBASE table whose link field holds the value of the form's record (one to
// many). Cells are edited in place; the rows are written back when the form
// is confirmed. Rows are never added or deleted.
#pragma once

#include <optional>
#include <vector>

#include "core/list_ctrl_ex.h"
#include "formats/dbf/dbf_table.h"

// The list's label editor while it edits a cell.
class CTableEdit : public win::Wnd {};

class CTableListCtrl : public CListCtrlEx {
public:
    CTableListCtrl() = default;
    ~CTableListCtrl() override;

    // Closes what was open and empties the list; with a path opens the table
    // (read-only when the list is read-only, or when it cannot be opened for
    // writing) and builds the columns. False when no table opened.
    bool Open(const WChar* path, const WChar* linkField);
    // A link value (when given) selects the rows; then either writes the rows
    // back or reloads them. False when a row could not be written: the list
    // keeps every cell the user changed, and WriteError() says what failed
    // on which table.
    [[nodiscard]] bool Refresh(const WChar* linkValue, bool writeBack);
    const WString& WriteError() const { return m_writeError; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }
    CDbfTable& Table() { return m_table; }
    int GetLinkField() const { return m_linkField; }
    const WString& GetLinkValue() const { return m_linkValue; }

    // The page hands these notifications of the list here. Begin answers
    // true to refuse the edit; end always refuses the list's own change.
    bool OnBeginLabelEdit(int item);
    bool OnEndLabelEdit(int item, const WChar* text);
    int GetEditColumn() const { return m_column; }
    // A tap on a cell makes its column the one keys edit; a double tap edits
    // the cell under the stylus.
    void OnClick(int item, int column);
    void OnDoubleClick(int item);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // The list makes its label editor once the edit was allowed: the editor
    // is placed over the cell then.
    static constexpr UINT kMsgPlaceEditor = 0x8020;
    // A refused value: the editor opens again on it (wParam: the row).
    static constexpr UINT kMsgEditAgain = 0x8021;
    void ScrollCellIntoView(int item, RECT& cell);
    void PlaceEditor(int item);
    // Edits the current row's cell in the column keys edit; its editor.
    HWND EditCurrentCell(int item);
    void Prepare();
    void Reload();
    bool WriteBack();
    bool WriteFailed(const WString& why);
    WString EngineText() const;
    // The field whose cell a column shows.
    int ColumnField(int column) const { return static_cast<int>(GetColumnData(column)); }

    CDbfTable m_table;
    int m_linkField = -1;
    WString m_linkValue;
    CTableEdit m_edit;
    int m_cellLeft = 0;
    int m_cellTop = 0;
    int m_cellWidth = 0;
    int m_column = -1;
    // The cell and text of a refused value, for the editor that opens again.
    int m_retryColumn = -1;
    std::optional<WString> m_retryText;
    // The column a key edits: the one last tapped.
    int m_keyColumn = 0;
    // An edit started by a key takes its column from m_keyColumn, not from
    // the stylus.
    bool m_editByKey = false;
    bool m_placePending = false;
    bool m_readOnly = false;
    // The window the list's styles and images were set up for: a form's
    // page makes a new one each time it is shown.
    HWND m_prepared = nullptr;
    HIMAGELIST m_rowImages = nullptr;
    HIMAGELIST m_headerImages = nullptr;
    // The link value the rows were loaded with: when OK brings another,
    // every shown row follows it.
    WString m_loadedLinkValue;
    // Cells the user changed (row, column) since the rows were loaded.
    std::vector<std::pair<int, int>> m_changed;
    WString m_writeError;
};
