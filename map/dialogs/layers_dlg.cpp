/*
 * The Layers dialog and its list control. The list shows the tracklog, then the grid, then each
 * layer of the document's layer list, and each row's item data tells them apart. Clicks on cells,
 * on the header and on the buttons act on the layers at once and set the layer list's changed
 * flag. Whenever order or membership changes, FillList rebuilds every row and keeps the selection
 * by item data, and UpdateButtons then enables the buttons for the selected item. The dialog
 * clears the flag when it opens, and RunLayersDialog returns that flag however the dialog closes.
 */
#include "map/dialogs/layers_dlg.h"

#include "core/language_module.h"
#include "crs/coord_sys.h"
#include "crs/wkt.h"
#include "map/dialogs/crs_dialogs.h"
#include "map/dialogs/layer_property_sheet.h"
#include "map/layers/layer_list.h"
#include "map/layers/map_doc.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);

// The buttons in template order with their pictures.
struct ButtonPictures {
    int id;
    UINT up, down, focus, disabled;
};
// OnInitDialog loads m_buttons[i] from entry i, so this table must have exactly as many entries as
// m_buttons.
constexpr ButtonPictures kButtons[7] = {
    {IDC_LAYERS_CP, IDB_CP_UP, IDB_CP_DOWN, IDB_CP_FOCUS, IDB_CP_DISABLED},
    {IDC_LAYERS_PRJ, IDB_PRJ_UP, IDB_PRJ_DOWN, IDB_PRJ_FOCUS, IDB_PRJ_DISABLED},
    {IDC_LAYERS_DTM, IDB_DTM_UP, IDB_DTM_DOWN, IDB_DTM_FOCUS, IDB_DTM_DISABLED},
    {IDC_LAYERS_PP, IDB_PP_UP, IDB_PP_DOWN, IDB_PP_FOCUS, IDB_PP_DISABLED},
    {IDC_LAYERS_UP, IDB_MOVE_UP_UP, IDB_MOVE_UP_DOWN, IDB_MOVE_UP_FOCUS, IDB_MOVE_UP_DISABLED},
    {IDC_LAYERS_DN, IDB_MOVE_DOWN_UP, IDB_MOVE_DOWN_DOWN, IDB_MOVE_DOWN_FOCUS,
     IDB_MOVE_DOWN_DISABLED},
    {IDC_LAYERS_DL, IDB_DELETE_UP, IDB_DELETE_DOWN, IDB_DELETE_FOCUS, IDB_DELETE_DISABLED},
};

// The item data of the two system rows. They are negative so they never equal a list position (0
// to count - 1), and Move, OnRemove and UpdateButtons treat any item below 0 as a row that cannot
// be moved or removed.
constexpr int kItemTracklog = -1;
constexpr int kItemGrid = -2;

bool IsSystemLayer(const CLayer* layer) {
    return layer->GetKind() == LayerKind::System;
}

}  // namespace

// ---------------------------------------------------------------- list

bool CLayerListCtrl::Setup(HWND dialog, int id, CLayerList* layers) {
    // Stored even when subclassing fails. LayerAt returns null for every row while this is null.
    m_layers = layers;
    if (!SubclassDlgItem(id, dialog)) return false;
    if (CLanguageModule* lang = GetLanguageModule()) {
        lang->ApplyRtlStyle(GetSafeHwnd());
        lang->ApplyRtlStyle(GetHeader());
    }
    SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    InsertColumn(kColumnTitle, u"Title", LVCFMT_LEFT, win::theme::Scale(125));
    InsertColumn(kColumnVisible, u"", LVCFMT_LEFT, win::theme::Scale(20));
    InsertColumn(kColumnIdentify, u"", LVCFMT_LEFT, win::theme::Scale(20));
    InsertColumn(kColumnEdit, u"", LVCFMT_LEFT, win::theme::Scale(20));
    // The header pictures are image 0 for the visible column, 1 for identify and 3 for edit.
    SetImageList(IDB_LAYER_ROWS, ListImages::Small, 16, kMagenta);
    if (m_header.Attach(GetHeader())) {
        m_header.SetImageList(IDB_LAYER_HEADER, 16, kMagenta);
        m_header.SetItemImage(kColumnVisible, 0);
        m_header.SetItemImage(kColumnIdentify, 1);
        m_header.SetItemImage(kColumnEdit, 3);
    }
    // The visible cell is the one the eye meets first.
    SwapColumns(kColumnTitle, kColumnVisible);
    return true;
}

CLayer* CLayerListCtrl::LayerAt(int row) const {
    // Rows out of range, or a list with no layers set, give null. Otherwise the item data goes
    // through LayerFromItem, so the tracklog and grid rows resolve through the layer list like any
    // other row.
    if (row < 0 || row >= GetItemCount() || !m_layers) return nullptr;
    return m_layers->LayerFromItem(static_cast<int>(GetItemData(row)));
}

// Internet layers get a fixed image. An extension layer whose extension supplies an icon gets that
// icon added once to the list's small image list, and the index is cached in m_extensionIcons. If
// the lookup or the addition fails, the choice falls through to the display class images, and any
// other class gets image 0.
int CLayerListCtrl::IconOf(CLayer* layer) {
    if (layer->GetKind() == LayerKind::Internet) return 16;
    if (layer->GetKind() == LayerKind::Extension) {
        IShellServices* shell = GetShellServices();
        const LayerExtensionInfo* info =
            shell ? shell->FindLayerExtension(layer->GetPath()) : nullptr;
        if (info && info->icon) {
            // The cache is matched on the extension pointer itself, so two rows of the same
            // extension reuse one image index.
            for (const auto& [extension, image] : m_extensionIcons)
                if (extension == info->extension) return image;
            HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
                SendMessage(GetSafeHwnd(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            const int image = images ? ImageList_AddIcon(images, info->icon) : -1;
            if (image >= 0) {
                m_extensionIcons.emplace_back(info->extension, image);
                return image;
            }
        }
    }
    switch (layer->GetDisplayClass()) {
        case DisplayClass::Point:
            return 6;
        case DisplayClass::Line:
            return 7;
        case DisplayClass::Polygon:
            return 8;
        case DisplayClass::Image:
            return 9;
        case DisplayClass::OtherFeatures:
            return 10;
        case DisplayClass::Grid:
            return 14;
        case DisplayClass::Tracklog:
            return 13;
        default:
            return 0;
    }
}

// The row is appended with its title and icon. On a failed insert, -1 comes back and no data is
// set. The item data must be set before UpdateCells, because LayerAt resolves the layer through
// it.
int CLayerListCtrl::AddRow(CLayer* layer, int itemData) {
    const int row = InsertItem(GetItemCount(), layer->GetName().c_str(), IconOf(layer));
    if (row < 0) return row;
    SetItemData(row, itemData);
    UpdateCells(row);
    return row;
}

void CLayerListCtrl::UpdateCells(int row) {
    CLayer* layer = LayerAt(row);
    if (!layer) return;
    SetItemImage(row, kColumnVisible, layer->IsVisible() ? kImageOn : kImageOff);
    // The identify cell is empty for a layer that cannot be identified. The edit cell below is
    // empty for a layer that cannot be edited, and is on only when the layer is its display
    // class's edit layer.
    SetItemImage(row, kColumnIdentify,
                 !layer->IsIdentifiable() ? kNoImage
                 : layer->GetIdentify()   ? kImageOn
                                          : kImageOff);
    int edit = kNoImage;
    if (layer->CanEdit())
        edit = m_layers->GetEditLayer(layer->GetDisplayClass()) == layer ? kImageOn : kImageOff;
    SetItemImage(row, kColumnEdit, edit);
}

int CLayerListCtrl::FindRow(const CLayer* layer) const {
    for (int row = 0; row < GetItemCount(); ++row)
        if (LayerAt(row) == layer) return row;
    return -1;
}

void CLayerListCtrl::FillList() {
    // While this is set, the LVN_ITEMCHANGED notices raised by deleting and inserting rows do not
    // reach UpdateButtons (see OnNotify).
    m_filling = true;
    const int selected = GetNextItem(-1, LVNI_SELECTED);
    // -100 matches no row, since item data range from -2 to count - 1. With nothing selected,
    // nothing is selected after the refill.
    const LPARAM keep = selected >= 0 ? GetItemData(selected) : LPARAM(-100);
    DeleteAllItems();
    // The tracklog is row 0 and the grid row 1, so list position p sits in row p + 2.
    AddRow(&m_layers->GetTracklog(), kItemTracklog);
    AddRow(&m_layers->GetGrid(), kItemGrid);
    for (int i = 0; i < m_layers->GetCount(); ++i) AddRow(m_layers->GetAt(i), i);
    for (int row = 0; row < GetItemCount(); ++row) {
        // The match is by item data, not by layer. After a move, position 3 may hold a different
        // layer, which is why Move reselects with FindRow.
        if (GetItemData(row) == keep) {
            SelectItem(row);
            break;
        }
    }
    m_filling = false;
}

// Only list layers are set, not the tracklog or grid. The first click shows all of them and the
// next hides all of them. changed is true only if some layer's visibility differed from the new
// state.
bool CLayerListCtrl::ToggleAllVisible() {
    bool changed = false;
    for (int i = 0; i < m_layers->GetCount(); ++i) {
        CLayer* layer = m_layers->GetAt(i);
        changed |= layer->IsVisible() != m_showAll;
        layer->SetVisible(m_showAll);
    }
    m_showAll = !m_showAll;
    for (int row = 0; row < GetItemCount(); ++row) UpdateCells(row);
    return changed;
}

bool CLayerListCtrl::ToggleAllIdentify() {
    bool changed = false;
    for (int i = 0; i < m_layers->GetCount(); ++i) {
        CLayer* layer = m_layers->GetAt(i);
        if (!layer->IsIdentifiable()) continue;
        // This is also true when switching identify on for a hidden layer, even if its flag was
        // already on.
        changed |= layer->GetIdentify() != m_identifyAll || (m_identifyAll && !layer->IsVisible());
        layer->SetIdentify(m_identifyAll);
    }
    m_identifyAll = !m_identifyAll;
    for (int row = 0; row < GetItemCount(); ++row) UpdateCells(row);
    return changed;
}

// ---------------------------------------------------------------- dialog

CLayersDlg::CLayersDlg(CMapDoc* doc, HWND parent) : CDialogExt(IDD_LAYERS, parent), m_doc(doc) {}

CLayersDlg::~CLayersDlg() = default;

bool CLayersDlg::Changed() const {
    // The flag lives in the layer list, so it outlives the dialog and is what RunLayersDialog
    // reads.
    return m_doc->GetLayers().LayersChanged();
}

void CLayersDlg::SetChanged() {
    m_doc->GetLayers().SetLayersChanged(true);
}

bool CLayersDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    // An OK button in the caption and no system menu.
    UseCaptionButtons(true, false);
    SetWindowLong(GetSafeHwnd(), GWL_EXSTYLE,
                  static_cast<LONG>(static_cast<DWORD>(GetWindowLong(GetSafeHwnd(), GWL_EXSTYLE)) |
                                    WS_EX_CAPTIONOKBTN));
    SetWindowLong(GetSafeHwnd(), GWL_STYLE,
                  static_cast<LONG>(static_cast<DWORD>(GetWindowLong(GetSafeHwnd(), GWL_STYLE)) &
                                    ~WS_SYSMENU));
    AddAnchor(IDC_LAYERS_LIST, kAnchorStretch, kAnchorStretch);
    for (int i = 0; i < 7; ++i) {
        const ButtonPictures& b = kButtons[i];
        m_buttons[i].AutoLoad(GetSafeHwnd(), b.id, b.up, b.down, b.focus, b.disabled);
        AddAnchor(b.id, kAnchorMove, kAnchorNone);
    }
    // Cleared before anything can change, so the result reflects only this session's changes.
    m_doc->GetLayers().SetLayersChanged(false);
    m_list.Setup(GetSafeHwnd(), IDC_LAYERS_LIST, &m_doc->GetLayers());
    m_list.FillList();
    UpdateButtons();
    return true;
}

CLayer* CLayersDlg::Selected(int* itemData) const {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return nullptr;
    // Written only when a row is selected. Callers initialise their item to 0.
    if (itemData) *itemData = static_cast<int>(m_list.GetItemData(row));
    return m_list.LayerAt(row);
}

void CLayersDlg::UpdateButtons() {
    int item = 0;
    CLayer* layer = Selected(&item);
    bool pp = layer != nullptr;
    // The grid and the tracklog show the preferences' own pages: without
    // one there is nothing to show.
    if (layer && item == kItemGrid) pp = GetPreferences()->CreateGridStylePage() != nullptr;
    if (layer && item == kItemTracklog) pp = GetPreferences()->CreateTracklogPage() != nullptr;
    // Movable means a non-system layer from the list itself (item >= 0). With 3 layers and item 2,
    // Up is enabled and Down is not, because 2 is not below 3 - 1.
    const bool movable = layer && !IsSystemLayer(layer) && item >= 0;
    const int count = m_doc->GetLayers().GetCount();
    EnableWindow(GetDlgItem(IDC_LAYERS_PP), pp);
    EnableWindow(GetDlgItem(IDC_LAYERS_UP), movable && item > 0);
    EnableWindow(GetDlgItem(IDC_LAYERS_DN), movable && item < count - 1);
    EnableWindow(GetDlgItem(IDC_LAYERS_DL), movable);
    for (win::BitmapButton& b : m_buttons) b.Refresh();
}

bool CLayersDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A double tap on a button is a second tap for the ones that repeat.
    const bool repeats =
        id == IDC_LAYERS_PP || id == IDC_LAYERS_UP || id == IDC_LAYERS_DN || id == IDC_LAYERS_DL;
    // Other ids, and other notification codes, go to the base class.
    if (code == BN_CLICKED || (code == BN_DBLCLK && repeats)) {
        switch (id) {
            case IDC_LAYERS_CP:
                OnChooseProjection();
                return true;
            case IDC_LAYERS_PRJ:
                OnProjectionInfo();
                return true;
            case IDC_LAYERS_DTM:
                OnDatum();
                return true;
            case IDC_LAYERS_PP:
                OnProperties();
                return true;
            case IDC_LAYERS_UP:
                OnMoveUp();
                return true;
            case IDC_LAYERS_DN:
                OnMoveDown();
                return true;
            case IDC_LAYERS_DL:
                OnRemove();
                return true;
            default:
                break;
        }
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

bool CLayersDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->hwndFrom == m_list.GetSafeHwnd()) {
        switch (hdr->code) {
            case LVN_ITEMCHANGED:
                if (!m_list.IsFilling()) UpdateButtons();
                return true;
            case NM_CLICK: {
                const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                // A tap on empty space below the rows does nothing.
                if (click->iItem < 0) return true;
                // The list reports the cell under the tap.
                OnCellClick(click->iItem, click->iSubItem);
                return true;
            }
            case NM_DBLCLK: {
                const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                // A double tap opens properties only when the Properties button is enabled, so it
                // follows the same rules as the button.
                if (click->iItem >= 0 && IsWindowEnabled(GetDlgItem(IDC_LAYERS_PP))) OnProperties();
                return true;
            }
            case LVN_COLUMNCLICK: {
                const auto* column = reinterpret_cast<const NMLISTVIEW*>(lParam);
                bool changed = false;
                // Clicks on the title or edit headers change nothing.
                if (column->iSubItem == CLayerListCtrl::kColumnVisible)
                    changed = m_list.ToggleAllVisible();
                else if (column->iSubItem == CLayerListCtrl::kColumnIdentify)
                    changed = m_list.ToggleAllIdentify();
                // What the header changed must be drawn and saved like a
                // cell's change.
                if (changed) SetChanged();
                return true;
            }
            default:
                break;
        }
    }
    return CDialogExt::OnNotify(wParam, lParam, result);
}

void CLayersDlg::OnCellClick(int row, int column) {
    if (column != CLayerListCtrl::kColumnVisible && column != CLayerListCtrl::kColumnIdentify &&
        column != CLayerListCtrl::kColumnEdit)
        return;
    CLayer* layer = m_list.LayerAt(row);
    const int image = m_list.GetItemImage(row, column);
    // A cell showing no image belongs to a layer that cannot do that action and is ignored. on is
    // the opposite of what the cell shows now.
    if (!layer || (image != CLayerListCtrl::kImageOff && image != CLayerListCtrl::kImageOn)) return;
    const bool on = image == CLayerListCtrl::kImageOff;
    CLayerList& layers = m_doc->GetLayers();
    if (column == CLayerListCtrl::kColumnVisible) {
        layer->SetVisible(on);
    } else if (column == CLayerListCtrl::kColumnIdentify) {
        layer->SetIdentify(on);
    } else if (on) {
        layer->SetVisible(true);
        CLayer* previous = layers.SetEditLayer(layer);
        if (previous && previous != layer) {
            const int previousRow = m_list.FindRow(previous);
            if (previousRow >= 0) m_list.UpdateCells(previousRow);
        }
    } else {
        layers.ClearEditLayer(layer->GetDisplayClass());
    }
    SetChanged();
    // The row shows the layer as it now is: one made visible by identify or
    // editing shows it at once, and a layer that did not become the edit
    // layer stays off.
    const int editImage = m_list.GetItemImage(row, CLayerListCtrl::kColumnEdit);
    m_list.UpdateCells(row);
    if (column == CLayerListCtrl::kColumnEdit || editImage == CLayerListCtrl::kImageOff ||
        editImage == CLayerListCtrl::kImageOn) {
        const bool editing = layers.GetEditLayer(layer->GetDisplayClass()) == layer;
        m_list.SetItemImage(row, CLayerListCtrl::kColumnEdit,
                            editing ? CLayerListCtrl::kImageOn : CLayerListCtrl::kImageOff);
    }
}

void CLayersDlg::OnChooseProjection() {
    // The dialog starts in the preferences' data folder and accepts only existing .prj files.
    CFileDialogEx dialog(true, u"prj", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         u"Projection Files|*.prj||", GetSafeHwnd());
    dialog.m_ofn.title = LoadMapString(IDS_CHOOSE_PROJECTION_FILE);
    dialog.m_ofn.initialDir = GetPreferences()->Data().paths.data;
    if (dialog.DoModal() != IDOK) return;
    const WString path = dialog.GetPathName();
    // A file that cannot be read, or holds no coordinate system, leaves the
    // map's system as it is, and the user is told which file it was.
    CWktCoordSys wkt;
    std::unique_ptr<CCoordSys> cs;
    if (wkt.ReadPrjFile(path)) cs = wkt.CreateProjection();
    if (!cs) {
        ShowMapMessage(IDP_ERROR_OPENING, MB_OK | MB_ICONERROR, kBeepError, {path});
        return;
    }
    // A system the program cannot project with would misplace every layer.
    if (!wkt.m_projectionSupported) {
        ShowMapMessage(IDP_PROJECTION_NOT_SUPPORTED, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation,
                       {path});
        return;
    }
    // release hands the system to SetMapCoordSys, and cs no longer owns it.
    m_doc->SetMapCoordSys(cs.release(), true);
    SetChanged();
}

void CLayersDlg::OnProjectionInfo() {
    ShowProjectionInfo(GetSafeHwnd(), m_doc->GetMapCoordSys());
}

void CLayersDlg::OnDatum() {
    CCoordSys* cs = m_doc->GetMapCoordSys();
    // With no map system there is nothing to change. If the datum chooser is cancelled, the datum
    // stays as it was.
    if (!cs) return;
    DatumTransformation row = cs->GetDatum();
    if (!ChooseDatumTransformation(GetSafeHwnd(), row, false)) return;
    cs->SetDatum(row);
    // The same system: the layers and views take the new datum.
    m_doc->SetMapCoordSys(cs, true);
    SetChanged();
}

void CLayersDlg::OnProperties() {
    CLayer* layer = Selected();
    if (!layer) return;
    // The rows are rebuilt and the changed flag is set only when the sheet returns OK, because a
    // layer's name, icon and cells may have changed.
    if (!RunLayerPropertySheet(layer, LayerGeographyText(layer), GetSafeHwnd(), m_mapScale)) return;
    m_list.FillList();
    UpdateButtons();
    SetChanged();
}

void CLayersDlg::Move(int by) {
    int item = 0;
    CLayer* layer = Selected(&item);
    if (!layer || item < 0 || IsSystemLayer(layer)) return;
    // The new position is the current one plus by, which is -1 or 1. For example, item 2 moved up
    // goes to position 1.
    m_doc->GetLayers().MoveLayer(layer, item + by);
    m_list.FillList();
    // The selection goes with the layer, so that it can be moved again.
    const int row = m_list.FindRow(layer);
    if (row >= 0) m_list.SelectItem(row);
    UpdateButtons();
    SetChanged();
}

void CLayersDlg::OnMoveUp() {
    Move(-1);
}

void CLayersDlg::OnMoveDown() {
    Move(1);
}

void CLayersDlg::OnRemove() {
    int item = 0;
    CLayer* layer = Selected(&item);
    if (!layer || item < 0 || IsSystemLayer(layer)) return;
    // The user is asked with the layer's path, and only Yes removes the layer.
    if (ShowMapMessage(IDP_REMOVE_LAYER, MB_YESNO | MB_ICONQUESTION, static_cast<MapBeep>(0x20),
                       {layer->GetPath()}) != IDYES)
        return;
    m_doc->GetLayers().RemoveLayer(layer);
    m_list.FillList();
    UpdateButtons();
    SetChanged();
}

void CLayersDlg::OnOK() {
    // OK and Cancel end alike and undo nothing. Each returns 1 when any layer changed and 0 when
    // none did.
    EndDialog(Changed() ? 1 : 0);
}

void CLayersDlg::OnCancel() {
    EndDialog(Changed() ? 1 : 0);
}

bool RunLayersDialog(CMapDoc* doc, HWND parent, const IDialogMapView* view) {
    // A null document gives false. Without a view, the sheets' scale buttons get 0.
    if (!doc) return false;
    CLayersDlg dialog(doc, parent);
    dialog.SetMapScale(view ? view->GetMapScale(true) : 0.0);
    dialog.DoModal();
    // The result is the layer list's flag, not what DoModal returned.
    return doc->GetLayers().LayersChanged();
}

WString LayerGeographyText(CLayer* layer) {
    WString text;
    layer->GetInfoText(text);
    if (!IsSystemLayer(layer)) {
        const CDoubleRect e = layer->Extent();
        // The extent is given with 15 significant digits, in the order xMin, yMax, xMax, yMin,
        // then width and height. For example, xmin 10 and xmax 25 give Width=15.
        text += text::Format(
            u"xMin=%.15g\r\nyMax=%.15g\r\nxMax=%.15g\r\nyMin=%.15g\r\nWidth=%.15g\r\nHeight=%."
            u"15g\r\n",
            e.xmin, e.ymax, e.xmax, e.ymin, e.xmax - e.xmin, e.ymax - e.ymin);
    }
    return text;
}
