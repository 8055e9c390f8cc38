/*
 * Shows a modal dialog with a tree of the map's feature layers that carry attributes, each with
 * its fields, so the caller can pick a layer or one field of it. CLayerFieldTree fills the tree
 * from a layer list. It stores each layer item's CFeatureLayer pointer and each field item's field
 * index as item data, and keeps m_layer and m_field in step with the tree's selection.
 * CFieldBrowserDlg seeds the tree with the caller's choice before filling it and writes the
 * selection back through the references it holds, and only on OK. BrowseField wraps the whole
 * round trip.
 */
#include "shell/forms/field_browser.h"

#include "core/language_module.h"
#include "map/layers/layer_list.h"
#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "resources/zres.h"

namespace {

constexpr COLORREF kMaskColour = 0xFF00FF;

// Reads an item's lParam through TVM_GETITEM; it answers 0 when the tree refuses the request.
LPARAM ItemData(HWND tree, HTREEITEM item) {
    TVITEM tv;
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    return SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.lParam : 0;
}

// With TVGN_CARET the item argument is ignored and may be null; with TVGN_PARENT it names the
// child. Answers null when there is no such item.
HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
    return reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

}  // namespace

CLayerFieldTree::~CLayerFieldTree() {
    if (m_images) ImageList_Destroy(m_images);
}

bool CLayerFieldTree::Attach(HWND tree) {
    if (!win::Wnd::Attach(tree)) return false;
    if (GetLanguageModule()->IsRightToLeft()) GetLanguageModule()->ApplyRtlStyle(tree);
    // The image list is loaded once per tree object and kept across later attachments; the
    // destructor frees it.
    if (!m_images)
        m_images = win::LoadScaledImageList(res::GetProgramModule(),
                                            MAKEINTRESOURCE(static_cast<WORD>(IDB_FIELD_TYPES)), 16,
                                            1, kMaskColour);
    if (m_images)
        SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));
    return true;
}

HTREEITEM CLayerFieldTree::Insert(HTREEITEM parent, const WString& text, int image, LPARAM data) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // TVINSERTSTRUCT wants a writable buffer, so the text is copied. The tree copies the text
    // during TVM_INSERTITEM, so the local copy may die afterwards.
    WString copy = text;
    ins.item.pszText = copy.data();
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    ins.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(
        SendMessage(GetSafeHwnd(), TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
}

// A layer's kind icon is added to the image list the first time it is seen and cached by icon
// handle, so each distinct icon is added only once. Without an icon or an image list the layer
// gets its standard image. A failed add also falls back to the standard image, and that result is
// cached so the add is not retried.
int CLayerFieldTree::LayerImageOf(CLayer& layer) {
    const HICON icon = layer.GetKindIcon();
    if (!icon || !m_images) return LayerImage(kFieldTypeImages, layer);
    auto it = m_extensionImages.find(icon);
    if (it == m_extensionImages.end()) {
        const int image = ImageList_AddIcon(m_images, icon);
        it = m_extensionImages
                 .emplace(icon, image >= 0 ? image : LayerImage(kFieldTypeImages, layer))
                 .first;
    }
    return it->second;
}

// Rebuilds the tree, and deleting TVI_ROOT clears every old item first. Only shape layers, and
// extension layers with attributes, that are CFeatureLayers are listed. With no preset layer, the
// first listed one becomes m_layer. The item to select is the preset field of the preset layer, or
// that layer's own item when m_field is negative.
void CLayerFieldTree::Fill(CLayerList* layers) {
    HWND tree = GetSafeHwnd();
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    HTREEITEM select = nullptr;
    for (int i = 0; layers && i < layers->GetCount(); ++i) {
        CLayer* layer = layers->GetAt(i);
        const bool takes =
            layer && (layer->GetKind() == LayerKind::Shape ||
                      (layer->GetKind() == LayerKind::Extension && layer->HasAttributes()));
        auto* features = takes ? dynamic_cast<CFeatureLayer*>(layer) : nullptr;
        if (!features) continue;
        if (!m_layer) m_layer = features;
        HTREEITEM layerItem = Insert(TVI_ROOT, layer->GetName(), LayerImageOf(*layer),
                                     reinterpret_cast<LPARAM>(features));
        if (features == m_layer && m_field < 0) select = layerItem;
        for (int f = 0; f < features->GetFieldCount(); ++f) {
            const int image = kFieldTypeImages.OfField(features->GetFieldType(f));
            // Fields whose type has no image are left out, so a preset field of such a type
            // selects nothing.
            if (image < 0) continue;
            HTREEITEM fieldItem = Insert(layerItem, features->GetFieldName(f), image, f);
            if (features == m_layer && f == m_field) select = fieldItem;
        }
    }
    if (select) SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(select));
    // Syncs m_layer and m_field with the item actually selected; with no selected item they keep
    // their preset values.
    FollowSelection();
}

void CLayerFieldTree::FollowSelection() {
    HWND tree = GetSafeHwnd();
    HTREEITEM item = Next(tree, nullptr, TVGN_CARET);
    if (!item) return;
    // A field item has a layer item as parent: the parent's data is the layer and the item's own
    // data is the field index. A root item is a layer chosen as a whole (field -1).
    if (HTREEITEM parent = Next(tree, item, TVGN_PARENT)) {
        m_layer = reinterpret_cast<CFeatureLayer*>(ItemData(tree, parent));
        m_field = static_cast<int>(ItemData(tree, item));
    } else {
        m_layer = reinterpret_cast<CFeatureLayer*>(ItemData(tree, item));
        m_field = -1;
    }
}

// Holds references to the caller's layer and field. They are read in OnInitDialog and written only
// in OnOK, so Cancel leaves them untouched.
CFieldBrowserDlg::CFieldBrowserDlg(CLayerList* layers, CFeatureLayer*& layer, int& field,
                                   HWND parent)
    : CDialogExt(IDD_FIELD_BROWSER, parent),
      m_layers(layers),
      m_callerLayer(layer),
      m_callerField(field) {}

bool CFieldBrowserDlg::OnInitDialog() {
    const bool r = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    AddAnchor(IDC_FIELD_TREE, kAnchorStretch, kAnchorStretch);
    AddAnchor(IDOK, kAnchorMove, kAnchorMove);
    AddAnchor(IDCANCEL, kAnchorMove, kAnchorMove);
    m_tree.m_layer = m_callerLayer;
    m_tree.m_field = m_callerField;
    // The layer and field must be preset before Fill, which picks the item to select from them.
    m_tree.Attach(GetDlgItem(IDC_FIELD_TREE));
    m_tree.Fill(m_layers);
    return r;
}

bool CFieldBrowserDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Every selection change updates the tree's layer and field at once, so they always match the
    // highlighted item.
    if (nm && nm->idFrom == IDC_FIELD_TREE && nm->code == TVN_SELCHANGED) {
        m_tree.FollowSelection();
        *result = 0;
        return true;
    }
    return CDialogExt::OnNotify(wParam, lParam, result);
}

void CFieldBrowserDlg::OnOK() {
    m_tree.FollowSelection();
    m_callerLayer = m_tree.m_layer;
    // Without a layer no field is reported.
    m_callerField = m_tree.m_layer ? m_tree.m_field : -1;
    CDialogExt::OnOK();
}

bool BrowseField(HWND parent, CLayerList* layers, CFeatureLayer*& layer, int& field) {
    CFieldBrowserDlg dialog(layers, layer, field, parent);
    return dialog.DoModal() == IDOK;
}
