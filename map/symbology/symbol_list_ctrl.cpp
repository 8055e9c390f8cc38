/*
 * Fills a checkbox list with the classes of either a renderer or an extension layer's legend, one
 * row per class showing its value, label and visibility, and paints each symbol cell itself after
 * its row. Only one source is held at a time: filling from one clears the other. ApplyChecks,
 * DrawSymbolCell and the click handling each branch on whichever source is set. Each row's item
 * data is its class index, so a row is traced back to its class through that index rather than
 * through its position.
 */
#include "map/symbology/symbol_list_ctrl.h"

#include "core/window_helpers.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"

void CSymbolListCtrl::Initialize() {
    SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const HWND list = GetSafeHwnd();
    InsertColumn(kColumnValue, u"Value", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Value", 70));
    InsertColumn(kColumnSymbol, u"Symbol", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Symbol", 50));
    InsertColumn(kColumnLabel, u"Label", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Label", 200));
    SwapColumns(kColumnValue, kColumnSymbol);
}

void CSymbolListCtrl::FillFromRenderer(CRenderer* renderer) {
    DeleteAllItems();
    m_renderer = renderer;
    m_layer = nullptr;
    if (!renderer) return;
    for (int i = 0; i < renderer->GetClassCount(); ++i) {
        // The value text depends on the class kind: an exact class shows its value, a range from
        // 10 to 20 shows "10 - 20", and any other kind shows "<Other>".
        const CSymbol& s = *renderer->GetClass(i);
        WString value;
        if (s.GetClassKind() == CSymbol::kClassExact)
            value = s.GetValue();
        else if (s.GetClassKind() == CSymbol::kClassRange)
            value = text::Format(u"%s - %s", s.GetValue().c_str(), s.GetUpper().c_str());
        else
            value = u"<Other>";
        int row = InsertItem(i, value.c_str());
        SetItemText(row, kColumnLabel, s.GetLabel().c_str());
        // The class index is stored with the row, so checks and drawing still find the right class
        // if the row order changes.
        SetItemData(row, i);
        SetCheck(row, s.IsVisible());
    }
}

void CSymbolListCtrl::FillFromExtensionLayer(ILegendSource* layer) {
    DeleteAllItems();
    m_renderer = nullptr;
    m_layer = layer;
    if (!layer) return;
    int count = layer->GetLegendClassCount();
    for (int i = 0; i < count; ++i) {
        int row = InsertItem(i, layer->GetString302(i).c_str());
        SetItemText(row, kColumnLabel, layer->GetString301(i).c_str());
        SetItemData(row, i);
        SetCheck(row, layer->GetRecordFlag(i));
    }
}

// Checks are written back only when this is called; ticking a box alone changes neither the
// renderer nor the layer.
void CSymbolListCtrl::ApplyChecks() {
    for (int row = 0; row < GetItemCount(); ++row) {
        int index = static_cast<int>(GetItemData(row));
        bool on = GetCheck(row);
        if (m_renderer) {
            if (CSymbol* s = m_renderer->GetClass(index)) s->SetVisible(on);
        } else if (m_layer) {
            m_layer->SetRecordFlag(index, on);
        }
    }
}

void CSymbolListCtrl::DrawSymbolCell(HDC dc, int row) {
    RECT cell{};
    // LVM_GETSUBITEMRECT takes the subitem number from top and the rectangle kind from left, then
    // overwrites the rectangle with the result; a row it fails on is left undrawn.
    cell.top = kColumnSymbol;
    cell.left = LVIR_BOUNDS;
    if (!SendMessage(GetSafeHwnd(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&cell)))
        return;
    int index = static_cast<int>(GetItemData(row));
    // The context is saved and restored so that whatever the swatch or the layer selects does not
    // carry into the list's later painting.
    int saved = SaveDC(dc);
    if (m_renderer) {
        if (CSymbol* s = m_renderer->GetClass(index)) s->DrawSwatch(dc, cell);
    } else if (m_layer) {
        m_layer->DrawRecord(index, dc, cell);
    }
    RestoreDC(dc, saved);
}

bool CSymbolListCtrl::HandleNotify(NMHDR* nm, LRESULT* result) {
    if (!nm || nm->hwndFrom != GetSafeHwnd()) return false;
    if (AnswerRowPostPaint(nm, result, [this](HDC dc, int row) { DrawSymbolCell(dc, row); }))
        return true;
    // A click edits symbols only for a layer. Any NM_CLICK while a layer is set is answered with
    // 0, even off the symbol column, while clicks on a renderer's list fall through as unhandled.
    if (nm->code == NM_CLICK && m_layer) {
        auto* click = reinterpret_cast<NMITEMACTIVATE*>(nm);
        if (click->iItem >= 0 && click->iSubItem == kColumnSymbol) {
            int index = static_cast<int>(GetItemData(click->iItem));
            // The whole list is repainted at once, but only when the dialog reports a change.
            if (m_layer->DialogSymbol(GetSafeHwnd(), index)) {
                InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
                UpdateWindow(GetSafeHwnd());
            }
        }
        *result = 0;
        return true;
    }
    return false;
}
