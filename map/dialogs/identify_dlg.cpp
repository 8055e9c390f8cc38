/*
 * Builds and runs the single Feature Information window: entry points record a point, rectangle or
 * single feature and post a refresh, and the refresh rebuilds a result tree from the map view's
 * document. The tree's shape carries meaning: a "Coordinates" root, then one top-level item per
 * layer or server sub-layer, feature items under those and field items under features.
 * GetSelection reads the caret item's depth and item data back into a Selection, and the buttons,
 * the action menu, link opening and the map overlay all work from that Selection. A function-local
 * unique_ptr holds the one object, and free functions forward the map's questions to it, answering
 * "nothing" until it is made.
 */
#include "map/dialogs/identify_dlg.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/text_helpers.h"
#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/coord_text.h"
#include "crs/mgrs.h"
#include "crs/transverse_mercator.h"
#include "formats/shape/shp_engine.h"
#include "map/dialogs/feature_action_menu.h"
#include "map/dialogs/identify_search.h"
#include "map/layers/feature_layer.h"
#include "map/layers/internet_layer.h"
#include "map/layers/map_doc.h"
#include "map/server/feature_response.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "platform/gdi/owned.h"
#include "platform/res/resource.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

constexpr COLORREF kWhiteMask = 0xFFFFFF;

// Function-local static, so the slot exists from the first call; it stays empty until
// GetIdentifyDlg fills it and ReleaseIdentifyDlg empties it.
std::unique_ptr<CIdentifyDlg>& Instance() {
    static std::unique_ptr<CIdentifyDlg> dialog;
    return dialog;
}

// Walks up the GetParent chain until a window has no parent; null in gives null out.
HWND TopLevelOf(HWND window) {
    HWND top = window;
    while (top && GetParent(top)) top = GetParent(top);
    return top;
}

HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
    return reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Answers 0 when the tree refuses the request, so a failed read looks the same as an item stored
// with data 0 (coordinate and server items).
LPARAM ItemData(HWND tree, HTREEITEM item) {
    TVITEM tv;
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    return SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.lParam : 0;
}

// The buffer is zeroed and sized like the insert buffer, so a text of up to kItemTextUnits - 1
// units comes back terminated; a failed read gives an empty string.
WString ItemText(HWND tree, HTREEITEM item) {
    WChar buffer[CIdentifyDlg::kItemTextUnits] = {};
    TVITEM tv;
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = static_cast<int>(CIdentifyDlg::kItemTextUnits);
    if (!SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv))) return WString();
    return WString(buffer);
}

// Field -1, which FindLabelField may return, or an unreadable record gives an empty text rather
// than touching the layer's fields.
WString LabelText(CFeatureLayer* layer, int record, int field) {
    WString text;
    if (field >= 0 && field < layer->GetFieldCount() && layer->ReadRecord(record))
        layer->GetFieldText(field, text);
    return text;
}

}  // namespace

// The dialog's parent is the view's top window, or none when there is no view or it has no window
// yet.
CIdentifyDlg::CIdentifyDlg(IDialogMapView* view)
    : CDialogExt(IDD_IDENTIFY,
                 view && view->ViewWindow() ? TopLevelOf(view->ViewWindow()) : nullptr),
      m_view(view) {
    // Both start empty so the overlay draws no feature extent before the first identify.
    m_rect.SetEmpty();
    m_featureExtent.SetEmpty();
}

CIdentifyDlg::~CIdentifyDlg() {
    if (GetSafeHwnd()) ::DestroyWindow(GetSafeHwnd());
    // WM_DESTROY normally frees the list and nulls it first, so this only frees a list left by a
    // window that never got that message.
    if (m_images) ImageList_Destroy(m_images);
}

WString CIdentifyDlg::FitItemText(WString text) {
    // One unit stays for the terminator. Example: a 310-unit text with a high surrogate at index
    // 298 is cut to 298 units, not 299.
    const size_t limit = kItemTextUnits - 1;
    if (text.size() <= limit) return text;
    size_t cut = limit;
    // Never keep the first half of a surrogate pair alone.
    if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    text.resize(cut);
    return text;
}

bool CIdentifyDlg::IsOpenableAddress(WStringView address) {
    // Rejects an empty text, anything over kMaxLinkUnits, and any unit below 0x20 or equal to
    // 0x7F, which covers line breaks and tabs.
    if (address.empty() || address.size() > kMaxLinkUnits) return false;
    for (WChar c : address)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// ---- entry points ----

void CIdentifyDlg::EnsureWindow() {
    // The object outlives its window, so every entry point creates the window again after a close
    // and shows it if it is hidden.
    if (!GetSafeHwnd()) Create();
    if (GetSafeHwnd() && !IsWindowVisible(GetSafeHwnd())) ShowWindow(GetSafeHwnd(), SW_SHOW);
}

void CIdentifyDlg::PostRefresh() {
    EnsureWindow();
    // Posting rather than calling lets the caller finish setting state before the tree is rebuilt;
    // IdentifyLayerAtPoint depends on this.
    if (GetSafeHwnd()) PostMessage(GetSafeHwnd(), kRefreshMessage, 0, 0);
}

void CIdentifyDlg::IdentifyArea(double x, double y, double tolerance, const CDoubleRect* rect) {
    m_x = x;
    m_y = y;
    m_tolerance = tolerance;
    // With a rectangle, the search and overlay use that rectangle; with none, a square of side 2 ×
    // tolerance around the point, e.g. (100, 50) with tolerance 5 gives (95, 45)–(105, 55).
    if (rect) {
        m_rect = *rect;
        m_pointMode = false;
    } else {
        m_rect = CDoubleRect(x - tolerance, y - tolerance, x + tolerance, y + tolerance);
        m_pointMode = true;
    }
    // A new area search drops any earlier server-only or single-feature request.
    m_serverLayer = nullptr;
    m_singleLayer = nullptr;
    m_singleRecord = 0;
    PostRefresh();
}

void CIdentifyDlg::IdentifyLayerAtPoint(CLayer* layer, double x, double y, double tolerance) {
    IdentifyArea(x, y, tolerance, nullptr);
    // Runs after IdentifyArea has posted but before the refresh runs. A layer that is not a map
    // server layer casts to null, so the refresh falls back to every identifiable layer.
    m_serverLayer = dynamic_cast<CInternetLayer*>(layer);
}

HWND CIdentifyDlg::CurrentViewWindow() const {
    return m_view ? m_view->ViewWindow() : nullptr;
}

CMapDoc* CIdentifyDlg::MapDoc() const {
    return m_view ? m_view->GetDocument() : nullptr;
}

// Layers handed around as item data are checked against the map before use:
// the layer may have been removed while the window stayed open.
bool CIdentifyDlg::IsMapLayer(const CLayer* layer) const {
    CMapDoc* doc = MapDoc();
    return layer && doc && doc->GetLayers().IndexOf(layer) >= 0;
}

void CIdentifyDlg::IdentifyFeature(CLayer* layer, int record) {
    auto* features = dynamic_cast<CFeatureLayer*>(layer);
    // Records count from 1, so 0 and negatives are ignored and the window is left as it was.
    if (!features || record <= 0) return;
    m_serverLayer = nullptr;
    m_singleLayer = features;
    m_singleRecord = record;
    // m_x and m_y are left alone here; AddSingleFeature moves them to the feature's centre when
    // its extent is known.
    m_pointMode = true;
    PostRefresh();
}

void CIdentifyDlg::ClearIdentifyPoint() {
    // (0, 0) is what HasIdentifyPoint reads as "no point", so this also hides the overlay mark.
    m_x = m_y = 0;
    m_featureExtent.SetEmpty();
}

bool CIdentifyDlg::IsIdentifyWindowVisible() const {
    return GetSafeHwnd() && IsWindowVisible(GetSafeHwnd());
}

bool CIdentifyDlg::GetSelectedFeatureExtent(CDoubleRect& extent) const {
    if (!IsIdentifyWindowVisible()) return false;
    Selection s = GetSelection();
    if (s.kind != Selection::Feature && s.kind != Selection::Attribute) return false;
    // Asks the layer afresh rather than using m_featureExtent; Coordinates and None selections
    // give false.
    return s.layer->GetFeatureExtent(s.record, extent);
}

// ---- the window ----

bool CIdentifyDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    HWND tree = GetTree();
    // The image list is freed on WM_DESTROY, so each new window loads it again.
    if (!m_images)
        m_images = win::LoadScaledImageList(res::GetProgramModule(),
                                            MAKEINTRESOURCE(static_cast<WORD>(IDB_IDENTIFY_IMAGES)),
                                            16, 1, kWhiteMask);
    if (m_images)
        SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));
    // The checkbox shows the remembered choice, which lives in the object and so survives closing
    // the window.
    SendMessage(GetDlgItem(IDC_IDENTIFY_CLOSE_AFTER), BM_SETCHECK,
                m_closeAfterAction ? BST_CHECKED : BST_UNCHECKED, 0);
    AddAnchor(IDC_IDENTIFY_TREE, kAnchorStretch, kAnchorStretch);
    // Info, Edit, Go To and the action menu show the Find dialog's pictures.
    constexpr int kButtons[4] = {IDC_IDENTIFY_INFO, IDC_IDENTIFY_EDIT, IDC_IDENTIFY_GOTO,
                                 IDC_IDENTIFY_ACTIONS};
    constexpr UINT kBitmaps[4][4] = {
        {IDB_FIND_INFO_UP, IDB_FIND_INFO_DOWN, IDB_FIND_INFO_FOCUS, IDB_FIND_INFO_DISABLED},
        {IDB_FIND_EDIT_UP, IDB_FIND_EDIT_DOWN, IDB_FIND_EDIT_FOCUS, IDB_FIND_EDIT_DISABLED},
        {IDB_FIND_GOTO_UP, IDB_FIND_GOTO_DOWN, IDB_FIND_GOTO_FOCUS, IDB_FIND_GOTO_DISABLED},
        {IDB_FIND_ACTIONS_UP, IDB_FIND_ACTIONS_DOWN, IDB_FIND_ACTIONS_FOCUS,
         IDB_FIND_ACTIONS_DISABLED},
    };
    for (int i = 0; i < 4; ++i)
        m_buttons[i].AutoLoad(GetSafeHwnd(), kButtons[i], kBitmaps[i][0], kBitmaps[i][1],
                              kBitmaps[i][2], kBitmaps[i][3]);
    // The tree is still empty here, so this leaves every action button disabled until a refresh
    // selects something.
    UpdateButtons();
    return true;
}

HWND CIdentifyDlg::GetTree() const {
    return GetDlgItem(IDC_IDENTIFY_TREE);
}

void CIdentifyDlg::OnCancel() {
    // Closing destroys the window only; the object stays for the next
    // identify.
    ::DestroyWindow(GetSafeHwnd());
}

LRESULT CIdentifyDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT forwarded = 0;
    // ForwardMenuOwnerMessage runs before this dialog's own handling of each message; when it
    // reports that it handled one, its result is returned as is.
    if (ForwardMenuOwnerMessage(m_view, msg, wParam, lParam, &forwarded)) return forwarded;
    switch (msg) {
        case kRefreshMessage:
            Refresh();
            return 0;
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMHDR*>(lParam);
            if (nm && nm->hwndFrom == GetTree()) {
                if (nm->code == TVN_SELCHANGED) {
                    OnSelectionChanged();
                    return 0;
                }
                if (nm->code == NM_DBLCLK) {
                    // A double click acts on the caret item, which the click has already made
                    // current.
                    OpenItemLink(Next(GetTree(), nullptr, TVGN_CARET));
                    return 0;
                }
            }
            break;
        }
        case WM_DESTROY: {
            // The base class handles the destroy first; then the image list is freed and nulled so
            // the destructor does not free it again.
            LRESULT result = CDialogExt::WindowProc(msg, wParam, lParam);
            if (m_images) {
                ImageList_Destroy(m_images);
                m_images = nullptr;
            }
            // The overlay goes with the window.
            if (HWND view = CurrentViewWindow()) InvalidateRect(view, nullptr, TRUE);
            return result;
        }
        default:
            break;
    }
    return CDialogExt::WindowProc(msg, wParam, lParam);
}

bool CIdentifyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case IDC_IDENTIFY_INFO:
        case IDC_IDENTIFY_EDIT:
        case IDC_IDENTIFY_GOTO:
            RunAction(id);
            return true;
        case IDC_IDENTIFY_ACTIONS:
            OnActionMenu();
            return true;
        case IDC_IDENTIFY_CLOSE_AFTER:
            // Kept in the object so the next window starts with the same setting.
            m_closeAfterAction =
                SendMessage(GetDlgItem(IDC_IDENTIFY_CLOSE_AFTER), BM_GETCHECK, 0, 0) == BST_CHECKED;
            return true;
        default:
            // The action commands, from the menu or sent by id.
            if (id >= ID_FEATURE_FLASH && id <= ID_FEATURE_HYPERLINK) {
                RunAction(id);
                return true;
            }
            return CDialogExt::OnCommand(wParam, lParam);
    }
}

// ---- the tree ----

HTREEITEM CIdentifyDlg::Insert(HTREEITEM parent, const WString& text, int image, LPARAM data) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    // TVI_LAST keeps items in the order the Add methods insert them, which GetSelection and the
    // numbering rely on.
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // The control needs a writable pointer, so a cut copy is made; it only has to live until
    // TVM_INSERTITEM returns.
    WString copy = FitItemText(text);
    ins.item.pszText = copy.data();
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    ins.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(
        SendMessage(GetTree(), TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
}

void CIdentifyDlg::Refresh() {
    HWND tree = GetTree();
    if (!tree) return;
    win::BeginWaitCursor();
    // Deleting TVI_ROOT clears every item, so m_root and m_firstResult from the last build are no
    // longer valid and are reset below.
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    m_featureExtent.SetEmpty();
    m_firstResult = nullptr;
    UpdateButtons();
    // Item data 0 on the root and its children lets GetSelection tell coordinates from layers.
    m_root = Insert(TVI_ROOT, u"Coordinates", kImageCoordinates, 0);
    // A single-feature request is honoured only if its layer is still in the map; otherwise it is
    // dropped and a normal point search runs.
    if (m_singleLayer && IsMapLayer(m_singleLayer)) {
        AddSingleFeature();
    } else {
        m_singleLayer = nullptr;
        AddCoordinates(m_root);
        if (CMapDoc* doc = MapDoc()) {
            CLayerList& layers = doc->GetLayers();
            for (int i = 0; i < layers.GetCount(); ++i) {
                CLayer* layer = layers.GetAt(i);
                if (!layer) continue;
                // A server-only request lists that one layer and skips all others, whether or not
                // their identify flag is set.
                if (m_serverLayer) {
                    if (layer == m_serverLayer) AddServerLayer(m_serverLayer);
                    continue;
                }
                if (!layer->GetIdentify()) continue;
                // Shape and extension layers are searched as feature layers; any other kind is
                // listed only if it is a map server layer.
                if (layer->GetKind() == LayerKind::Shape ||
                    layer->GetKind() == LayerKind::Extension) {
                    if (auto* features = dynamic_cast<CFeatureLayer*>(layer))
                        AddFeatureLayer(features);
                } else if (auto* server = dynamic_cast<CInternetLayer*>(layer)) {
                    AddServerLayer(server);
                }
            }
        }
    }
    // The first result found is selected; with no results the Coordinates branch is opened and
    // selected instead.
    if (m_firstResult) {
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(m_firstResult));
    } else {
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(m_root));
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(m_root));
    }
    // Called directly so the buttons and feature extent match the new selection even when the
    // caret item did not change.
    OnSelectionChanged();
    win::EndWaitCursor();
    if (HWND view = CurrentViewWindow()) InvalidateRect(view, nullptr, FALSE);
}

void CIdentifyDlg::AddCoordinates(HTREEITEM root) {
    CMapDoc* doc = MapDoc();
    CCoordSys* cs = doc ? doc->GetMapCoordSys() : nullptr;
    // With no known coordinate system only the raw map values are shown.
    if (!cs || cs->IsUnknown()) {
        Insert(root, text::Format(u"X=%.3f", m_x), kImageValue, 0);
        Insert(root, text::Format(u"Y=%.3f", m_y), kImageValue, 0);
        return;
    }
    double lon = m_x, lat = m_y;
    // For a projected system the map values are easting and northing and are converted to
    // geographic; for a geographic one m_x is already longitude and m_y latitude.
    if (!cs->IsGeographic()) {
        Insert(root, text::Format(u"Easting=%.3f", m_x), kImageValue, 0);
        Insert(root, text::Format(u"Northing=%.3f", m_y), kImageValue, 0);
        cs->ProjectedToGeographic(m_x, m_y, &lon, &lat);
    }
    Insert(root, text::Format(u"Datum=%s", cs->GetDatum().datumName.c_str()), kImageValue, 0);
    // A conversion that gives NaN or infinity ends the list after the datum.
    if (!std::isfinite(lon) || !std::isfinite(lat)) return;
    Insert(root, u"Latitude=" + FormatDms(lat, true), kImageValue, 0);
    Insert(root, u"Longitude=" + FormatDms(lon, false), kImageValue, 0);
    const int zone = UtmZoneFromLongitude(lon, lat);
    CTransverseMercator utm;
    utm.SetUtmZone(zone);
    utm.SetDatum(cs->GetDatum());
    double e = 0, n = 0;
    utm.GeographicToProjected(lon, lat, &e, &n);
    if (std::isfinite(e) && std::isfinite(n)) {
        Insert(root, text::Format(u"UTM Easting=%.3f", e), kImageValue, 0);
        Insert(root, text::Format(u"UTM Northing=%.3f", n), kImageValue, 0);
        // The zone's sign picks the hemisphere: zone -33 is shown as "33S", zone 18 as "18N".
        Insert(root, text::Format(u"UTM Zone=%d%c", std::abs(zone), zone > 0 ? u'N' : u'S'),
               kImageValue, 0);
    }
    CMGRSConverter mgrs;
    // MGRS is listed even when the UTM values were not finite.
    Insert(root, u"MGRS=" + mgrs.Format(lon, lat, cs->GetDatum()), kImageValue, 0);
}

void CIdentifyDlg::AddFields(HTREEITEM parent, CFeatureLayer* layer, int record) {
    // An unreadable record adds no field items.
    if (!layer->ReadRecord(record)) return;
    for (int f = 0; f < layer->GetFieldCount(); ++f) {
        WString value;
        layer->GetFieldText(f, value);
        WString name = layer->GetFieldName(f);
        // Item data is the field index, which GetSelection returns as Selection::field.
        HTREEITEM item = Insert(parent, text::Format(u"%s=%s", name.c_str(), value.c_str()),
                                kIdentifyImages.OfField(layer->GetFieldType(f)), f);
        // In single-feature mode there are no feature items, so the first field becomes the first
        // result; in a search the feature item has already taken that place.
        if (!m_firstResult && m_singleLayer) m_firstResult = item;
    }
}

void CIdentifyDlg::AddFeatureLayer(CFeatureLayer* layer) {
    // The layer pointer is the item data; GetSelection checks it against the map before using it.
    HTREEITEM layerItem = Insert(TVI_ROOT, layer->GetName(), LayerImage(kIdentifyImages, *layer),
                                 reinterpret_cast<LPARAM>(layer));
    const int label = layer->FindLabelField();
    IdentifySearch search;
    search.x = m_x;
    search.y = m_y;
    search.tolerance = m_tolerance;
    search.rect = m_rect;
    search.pointMode = m_pointMode;
    int number = 0;
    // Feature items are numbered from 1 in the order ForEach reports records, and their data is
    // the record number.
    const int counted = search.ForEach(*layer, [&](int record) {
        WString labelText = LabelText(layer, record, label);
        HTREEITEM item = Insert(layerItem, text::Format(u"%d: %s", ++number, labelText.c_str()),
                                kImageValue, record);
        if (!m_firstResult) m_firstResult = item;
        AddFields(item, layer, record);
    });
    // A layer with no hits is removed again, so only layers with results stay in the tree.
    if (counted == 0)
        SendMessage(GetTree(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(layerItem));
}

void CIdentifyDlg::AddServerLayer(CInternetLayer* layer) {
    auto& subLayers = layer->SubLayers();
    // Sub-layers are walked from last to first; the index i passed to QueryFeatures is the
    // position in SubLayers().
    for (int i = static_cast<int>(subLayers.size()) - 1; i >= 0; --i) {
        const InternetSubLayer& sub = subLayers[static_cast<size_t>(i)];
        int image;
        // Type 0, 1 and 2 choose the point, line and polygon picture; a sub-layer of any other
        // type is not queried at all.
        switch (sub.type) {
            case 0:
                image = kImagePointLayer;
                break;
            case 1:
                image = kImageLineLayer;
                break;
            case 2:
                image = kImagePolygonLayer;
                break;
            default:
                continue;
        }
        CMapServerResponse response;
        // A failed query or an unreadable answer skips the sub-layer without adding anything to
        // the tree.
        if (!layer->QueryFeatures(i, m_rect, response)) continue;
        ServerFeatureSet answer;
        if (!ReadFeatureResponse(response, answer)) continue;
        WString name = sub.name;
        HTREEITEM subItem =
            Insert(TVI_ROOT, text::Format(u"%s (%d)", name.c_str(), answer.count), image, 0);
        bool anyField = false;
        int number = 0;
        for (const ServerFeature& feature : answer.features) {
            // Features with no fields are not listed, and each one is titled by its first field's
            // value.
            if (feature.fields.empty()) continue;
            const WString& first = feature.fields.front().second;
            HTREEITEM item = Insert(
                subItem, text::Format(u"Feature %d : %s", ++number, first.c_str()), kImageValue, 0);
            for (const auto& [fieldName, value] : feature.fields) {
                // Fields whose name begins with '#' are hidden; they still give the feature its
                // title when they come first.
                if (!fieldName.empty() && fieldName[0] == u'#') continue;
                Insert(item, text::Format(u"%s=%s", fieldName.c_str(), value.c_str()), kImageValue,
                       0);
                anyField = true;
            }
        }
        // The sub-layer item stays only if at least one field was shown.
        if (!anyField) SendMessage(GetTree(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(subItem));
        // Repaints the tree after each sub-layer while the refresh is still running.
        UpdateWindow(GetTree());
    }
}

void CIdentifyDlg::AddSingleFeature() {
    CFeatureLayer* layer = m_singleLayer;
    CDoubleRect extent;
    extent.SetEmpty();
    // With no extent, m_featureExtent and the identify point stay as they were, and the bounds
    // listed come from the empty rectangle.
    if (layer->GetFeatureExtent(m_singleRecord, extent)) {
        m_featureExtent = extent;
        // The coordinates are those of the feature, not of an earlier tap.
        extent.GetCenter(m_x, m_y);
    }
    AddCoordinates(m_root);
    Insert(m_root, text::Format(u"xMin=%.15g", extent.xmin), kImageValue, 0);
    Insert(m_root, text::Format(u"yMin=%.15g", extent.ymin), kImageValue, 0);
    Insert(m_root, text::Format(u"xMax=%.15g", extent.xmax), kImageValue, 0);
    Insert(m_root, text::Format(u"yMax=%.15g", extent.ymax), kImageValue, 0);
    // Its fields go straight under the layer item, one level higher than in a search, which
    // GetSelection allows for through m_singleLayer.
    HTREEITEM layerItem = Insert(TVI_ROOT, layer->GetName(), LayerImage(kIdentifyImages, *layer),
                                 reinterpret_cast<LPARAM>(layer));
    AddFields(layerItem, layer, m_singleRecord);
    SendMessage(GetTree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(layerItem));
}

// ---- selection and buttons ----

CIdentifyDlg::Selection CIdentifyDlg::GetSelection() const {
    Selection s;
    HWND tree = GetTree();
    if (!tree) return s;
    HTREEITEM item = Next(tree, nullptr, TVGN_CARET);
    if (!item) return s;
    // Depth decides the kind: the root and its children are coordinates, top-level items are
    // layers, their children features, and grandchildren fields.
    if (item == m_root) {
        s.kind = Selection::Coordinates;
        return s;
    }
    HTREEITEM parent = Next(tree, item, TVGN_PARENT);
    // Top-level items, layer or server sub-layer, give None, as do server feature items, whose
    // top-level parent holds data 0.
    if (!parent) return s;  // a layer or server item
    if (parent == m_root) {
        s.kind = Selection::Coordinates;
        return s;
    }
    HTREEITEM grand = Next(tree, parent, TVGN_PARENT);
    // For a field the layer is on the grandparent, for a feature on the parent. Server items hold
    // 0 there, so they end as None here.
    auto* layer = reinterpret_cast<CFeatureLayer*>(ItemData(tree, grand ? grand : parent));
    if (!layer || !IsMapLayer(layer)) return s;
    s.layer = layer;
    if (!grand) {
        if (m_singleLayer) {
            // One feature: its fields stand right under the layer.
            s.kind = Selection::Attribute;
            s.record = m_singleRecord;
            s.field = static_cast<int>(ItemData(tree, item));
        } else {
            s.kind = Selection::Feature;
            s.record = static_cast<int>(ItemData(tree, item));
        }
        return s;
    }
    // An item nested deeper than a field gives None.
    if (Next(tree, grand, TVGN_PARENT)) return Selection();
    s.kind = Selection::Attribute;
    s.record = static_cast<int>(ItemData(tree, parent));
    s.field = static_cast<int>(ItemData(tree, item));
    return s;
}

void CIdentifyDlg::UpdateButtons() {
    if (!GetSafeHwnd()) return;
    Selection s = GetSelection();
    const bool feature = s.kind == Selection::Feature;
    const bool featureOrAttribute = feature || s.kind == Selection::Attribute;
    // Go To works on coordinates too; Info needs a feature not on an extension layer; Edit needs a
    // feature on a shape layer open for edit.
    EnableWindow(GetDlgItem(IDC_IDENTIFY_GOTO), s.kind != Selection::None);
    EnableWindow(GetDlgItem(IDC_IDENTIFY_INFO),
                 feature && s.layer->GetKind() != LayerKind::Extension);
    EnableWindow(GetDlgItem(IDC_IDENTIFY_EDIT),
                 feature && s.layer->GetKind() == LayerKind::Shape && s.layer->IsOpenForEdit());
    EnableWindow(GetDlgItem(IDC_IDENTIFY_ACTIONS), featureOrAttribute);
    for (auto& button : m_buttons) button.Refresh();
    // The extent is worked out again for each selection; it stays empty for coordinates and None.
    m_featureExtent.SetEmpty();
    if (featureOrAttribute) {
        CDoubleRect extent;
        if (s.layer->GetFeatureExtent(s.record, extent)) m_featureExtent = extent;
    }
}

void CIdentifyDlg::OnSelectionChanged() {
    UpdateButtons();
    if (HWND view = CurrentViewWindow()) InvalidateRect(view, nullptr, FALSE);
}

void CIdentifyDlg::CloseAfterAction(bool succeeded) {
    // The window closes only after an action that succeeded and only while the box is checked.
    if (succeeded && m_closeAfterAction && GetSafeHwnd()) ::DestroyWindow(GetSafeHwnd());
}

bool CIdentifyDlg::RunAction(UINT command) {
    IDialogMapView* view = m_view;
    Selection s = GetSelection();
    const bool featureOrAttribute = s.kind == Selection::Feature || s.kind == Selection::Attribute;
    // Go To and Center use the feature extent's centre when there is one, otherwise the identify
    // point.
    double cx = m_x, cy = m_y;
    if (featureOrAttribute && !m_featureExtent.IsEmpty()) m_featureExtent.GetCenter(cx, cy);
    bool done = false;
    switch (command) {
        case IDC_IDENTIFY_GOTO:
        case ID_FEATURE_GOTO: {
            if (!view || s.kind == Selection::None) break;
            WString label;
            // The label shown at the destination is the feature's label field, or for an attribute
            // the value of that field; coordinates get no label.
            if (s.kind == Selection::Feature)
                label = LabelText(s.layer, s.record, s.layer->FindLabelField());
            else if (s.kind == Selection::Attribute)
                label = LabelText(s.layer, s.record, s.field);
            view->SetGoToDestination(cx, cy, s.kind == Selection::Coordinates ? nullptr : &label);
            view->CenterAt(cx, cy);
            done = true;
            break;
        }
        case IDC_IDENTIFY_INFO:
        case ID_FEATURE_ACTION_INFO:
            if (s.kind == Selection::Feature && s.layer->GetKind() != LayerKind::Extension)
                done = s.layer->ShowFeatureProperties(GetSafeHwnd(), s.record);
            break;
        case IDC_IDENTIFY_EDIT:
        case ID_FEATURE_ACTION_EDIT:
            if (view && s.kind == Selection::Feature && s.layer->GetKind() == LayerKind::Shape &&
                s.layer->IsOpenForEdit()) {
                // The view's selection counts from 0, so the record number is converted before the
                // feature is selected and edited.
                view->SelectFeature(s.layer, IndexFromRecordNumber(s.record), true);
                done = s.layer->EditFeatureProperties(GetSafeHwnd(), s.record);
            }
            break;
        case ID_FEATURE_ZOOMTO:
            if (view && featureOrAttribute && !m_featureExtent.IsEmpty()) {
                view->ZoomToExtent(m_featureExtent, true, 1.25);
                done = true;
            }
            break;
        case ID_FEATURE_CENTER:
            if (view && featureOrAttribute && !m_featureExtent.IsEmpty()) {
                view->CenterAt(cx, cy);
                done = true;
            }
            break;
        case ID_FEATURE_SELECT:
            if (view && featureOrAttribute && s.layer->IsOpenForEdit()) {
                view->SelectFeature(s.layer, IndexFromRecordNumber(s.record), true);
                done = true;
            }
            break;
        case ID_FEATURE_HYPERLINK:
            done = OpenItemLink(Next(GetTree(), nullptr, TVGN_CARET));
            break;
        default:
            // Unknown commands return false without touching the close-after setting.
            return false;
    }
    CloseAfterAction(done);
    return done;
}

void CIdentifyDlg::OnActionMenu() {
    Selection s = GetSelection();
    if (s.kind != Selection::Feature && s.kind != Selection::Attribute) return;
    HTREEITEM item = Next(GetTree(), nullptr, TVGN_CARET);
    WString text = item ? ItemText(GetTree(), item) : WString();
    size_t eq = text.find(u'=');
    // The menu offers Hyperlink when the layer has one or when the item's text after its first '='
    // starts with "http:", in any case.
    const bool linkItem = eq != WString::npos && StartsWithNoCase(text.substr(eq + 1), u"http:");
    const UINT chosen =
        TrackFeatureActionMenu(GetSafeHwnd(), GetDlgItem(IDC_IDENTIFY_ACTIONS),
                               s.layer->IsOpenForEdit(), s.layer->HasHyperlink() || linkItem);
    // 0 means the menu was dismissed without a choice.
    if (chosen) RunAction(chosen);
}

bool CIdentifyDlg::OpenItemLink(HTREEITEM item) {
    HWND tree = GetTree();
    if (!tree || !item) return false;
    // The selection rules, for this item.
    HTREEITEM caret = Next(tree, nullptr, TVGN_CARET);
    // Selecting the item first makes GetSelection describe it rather than the previous caret item.
    if (caret != item)
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    Selection s = GetSelection();
    if (s.kind != Selection::Feature) {
        // An attribute, or an item that is not a result (a server field).
        WString value = ItemText(tree, item);
        size_t eq = value.find(u'=');
        if (eq != WString::npos) {
            value = value.substr(eq + 1);
            // The item shows a cut text: the layer's field holds all of it.
            if (s.kind == Selection::Attribute) value = LabelText(s.layer, s.record, s.field);
            if (StartsWithNoCase(value, u"http:")) {
                // An address that fails IsOpenableAddress is refused with a beep instead of being
                // passed to the shell.
                if (!IsOpenableAddress(value)) {
                    MessageBeep(MB_ICONEXCLAMATION);
                    return false;
                }
                return GetShellServices()->OpenUrlShortcut(GetSafeHwnd(), value.c_str()) != 0;
            }
        }
    }
    // An item whose text is not an http address falls back to the layer's own hyperlink, for
    // features and attributes only.
    if ((s.kind == Selection::Feature || s.kind == Selection::Attribute) && s.layer->HasHyperlink())
        return s.layer->OpenHyperlink(GetSafeHwnd(), s.record);
    return false;
}

// ---- the map overlay ----

void CIdentifyDlg::DrawIdentifyOverlay(IDialogMapView& view, HDC dc) {
    // A cleared point takes the whole mark away, not just moves it to (0, 0).
    if (!IsIdentifyWindowVisible() || !HasIdentifyPoint()) return;
    const auto& display = GetPreferences()->Data().display;
    // RestoreDC puts back the DC's original pen before the OwnedPen goes out of scope, so the pen
    // is never destroyed while still selected.
    int saved = SaveDC(dc);
    gdi::OwnedPen pen(CreatePen(PS_SOLID, display.highlightwidth, display.highlightcolor));
    SelectObject(dc, pen.get());
    // A null brush keeps the circle and rectangles as outlines over the map.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (m_pointMode) {
        int px = 0, py = 0;
        view.MapToScreen(m_x, m_y, px, py);
        // m_tolerance is scaled by view.GetXScale() and rounded to the nearest pixel, with a floor
        // of 1, e.g. 5 × 2.3 = 11.5 gives 12.
        int radius = static_cast<int>(m_tolerance * view.GetXScale() + 0.5);
        radius = std::max(radius, 1);
        Ellipse(dc, px - radius, py - radius, px + radius, py + radius);
    } else {
        int l, b, r, t;
        // The map minimum gives the screen left and bottom, the maximum the right and top, because
        // screen y grows downward.
        view.MapToScreen(m_rect.xmin, m_rect.ymin, l, b);
        view.MapToScreen(m_rect.xmax, m_rect.ymax, r, t);
        Rectangle(dc, l, t, r, b);
    }
    Selection s = GetSelection();
    bool drawn = false;
    if ((s.kind == Selection::Feature || s.kind == Selection::Attribute) &&
        s.layer->GetKind() == LayerKind::Shape) {
        ShpHandle shp = s.layer->GetShapeFile();
        const ShapeRecord* shape =
            shp ? ShpReadShape(shp, IndexFromRecordNumber(s.record)) : nullptr;
        const int geometry =
            shape ? GetShapeTypeGeometryClass(ShpGetRecordShapeType(shp, shape)) : -1;
        // Only shapes whose geometry class is 1 or 2 are traced, one polyline per part; everything
        // else falls back to the extent rectangle.
        if (geometry == 1 || geometry == 2) {
            const uint8_t* raw = ShapeGetPoints(shape);
            for (int part = 0; part < ShapeGetPartCount(shape); ++part) {
                int last = 0;
                int first = ShapeGetPartRange(shape, part, &last);
                // Parts with an invalid range are skipped, and parts with fewer than two points
                // are not drawn.
                if (first < 0 || last < first) continue;
                std::vector<POINT> points;
                for (int i = first; i <= last; ++i)
                    points.push_back(view.MapPointToScreen(ShapeLoadPoint(raw, i)));
                if (points.size() >= 2)
                    Polyline(dc, points.data(), static_cast<int>(points.size()));
            }
            // Set once the shape is traced, even if no part was drawn, so the extent box is then
            // skipped.
            drawn = true;
        }
    }
    // The extent box is drawn only when it has positive width and height; an extent that is a
    // single point draws nothing.
    if (!drawn && !m_featureExtent.IsEmpty() && m_featureExtent.xmax > m_featureExtent.xmin &&
        m_featureExtent.ymax > m_featureExtent.ymin) {
        int l, b, r, t;
        view.MapToScreen(m_featureExtent.xmin, m_featureExtent.ymin, l, b);
        view.MapToScreen(m_featureExtent.xmax, m_featureExtent.ymax, r, t);
        Rectangle(dc, l, t, r, b);
    }
    RestoreDC(dc, saved);
}

// ---- the one window ----

CIdentifyDlg& GetIdentifyDlg(IDialogMapView* view) {
    // The first call makes the object with the given view; later calls switch to a non-null view,
    // and null keeps the current one.
    if (!Instance())
        Instance() = std::make_unique<CIdentifyDlg>(view);
    else if (view)
        Instance()->SetMapView(view);
    return *Instance();
}

void ForgetIdentifyMapView(const IDialogMapView* view) {
    // Only the window's own view is forgotten; a call for another view changes nothing.
    if (Instance() && Instance()->GetMapView() == view) Instance()->SetMapView(nullptr);
}

void ReleaseIdentifyDlg() {
    // Resetting runs the destructor, which also destroys any open window.
    Instance().reset();
}

void ClearIdentifyPoint() {
    if (Instance()) Instance()->ClearIdentifyPoint();
}

bool HasIdentifyPoint() {
    return Instance() && Instance()->HasIdentifyPoint();
}

CDoubleRect GetIdentifyPointExtent() {
    if (Instance()) return Instance()->GetIdentifyPointExtent();
    // A zero rectangle when the object was never made, matching the cleared point.
    return CDoubleRect(0, 0, 0, 0);
}

bool IsIdentifyWindowVisible() {
    return Instance() && Instance()->IsIdentifyWindowVisible();
}

bool GetIdentifySelectionExtent(CDoubleRect& extent) {
    return Instance() && Instance()->GetSelectedFeatureExtent(extent);
}

void DrawIdentifyOverlay(IDialogMapView& view, HDC dc) {
    if (Instance()) Instance()->DrawIdentifyOverlay(view, dc);
}
