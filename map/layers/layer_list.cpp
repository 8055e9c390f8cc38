/*
 * Keeps the map's layers as owned pointers in drawing order, beside the embedded grid and
 * tracklog, together with raw pointers into that list: one edit layer per editable display class
 * and the current feature. Both paths that take layers out, RemoveLayer and RemoveAll, first clear
 * those raw pointers through ForgetReferences. They then hand the layer to CloseWhenNoScriptRuns,
 * which defers its closing and destruction until no script runs. Extent and coordinate-system
 * changes are pushed to every listed layer and to the grid and tracklog. Searches return list
 * positions, or null pointers.
 */
#include "map/layers/layer_list.h"

#include <algorithm>
#include <cfloat>
#include <memory>

#include "formats/dbf/dbf_engine.h"
#include "map/layers/shape_layer.h"
#include "map/layers/sid_layer.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "map/services/script_events.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

CLayerList::CLayerList() {
    // Runs the same reset as the destructor, so a new list starts with the grid and tracklog
    // hidden and IsReady true.
    RemoveAll();
}

CLayerList::~CLayerList() {
    RemoveAll();
}

CLayer* CLayerList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_layers[static_cast<size_t>(index)].get();
}

// Compares pointers only. Returns -1 for a layer the list does not hold, including null.
int CLayerList::IndexOf(const CLayer* layer) const {
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].get() == layer) return static_cast<int>(i);
    return -1;
}

void CLayerList::Insert(int index, std::unique_ptr<CLayer> layer) {
    // A null layer is ignored. Index must lie in 0..GetCount(), as vector insert requires.
    if (layer) m_layers.insert(m_layers.begin() + index, std::move(layer));
}

void CLayerList::RemoveAll() {
    while (!m_layers.empty()) {
        // Each layer leaves the vector before it is closed, so anything that walks the list while
        // closing pumps messages no longer sees it.
        std::unique_ptr<CLayer> layer = std::move(m_layers.front());
        m_layers.erase(m_layers.begin());
        // Closing can pump messages (packing shows its progress): a paint
        // then must not draw a layer already gone.
        ForgetReferences(layer.get());
        CloseWhenNoScriptRuns(std::move(layer));
    }
    // Cleared after the loop as well, since ForgetReferences only clears slots that point at a
    // removed layer.
    m_editLayers[0] = m_editLayers[1] = m_editLayers[2] = nullptr;
    m_currentFeatureLayer = nullptr;
    m_currentFeatureRecord = -1;
    m_grid.SetVisible(false);
    m_tracklog.SetVisible(false);
    m_ready = true;
}

int CLayerList::GetFullExtent(CDoubleRect& extent, bool visibleOnly) {
    return FullExtent(extent, visibleOnly, nullptr);
}

int CLayerList::GetFullExtent(CDoubleRect& extent, bool visibleOnly, LayerCategory category) {
    return FullExtent(extent, visibleOnly, &category);
}

int CLayerList::FullExtent(CDoubleRect& extent, bool visibleOnly, const LayerCategory* category) {
    // Starts inverted so the first used extent replaces it through min/max. Example: layers
    // (0,0,10,10) and (5,-5,20,8) give (0,-5,20,10) and a return of 2.
    extent = CDoubleRect(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    int used = 0;
    for (const auto& layer : m_layers) {
        if (category && layer->GetCategory() != *category) continue;
        if (visibleOnly && !layer->IsVisible()) continue;
        // Shape layers without a table, or with zero records, add nothing even when their extent
        // is not null.
        if (layer->GetKind() == LayerKind::Shape) {
            DbfHandle table = layer->GetTable();
            if (!table || DbfGetRecordCount(table) < 1) continue;
        }
        CDoubleRect e;
        layer->GetExtent(e);
        if (e.IsNull()) continue;
        extent.xmin = std::min(extent.xmin, e.xmin);
        extent.ymin = std::min(extent.ymin, e.ymin);
        extent.xmax = std::max(extent.xmax, e.xmax);
        extent.ymax = std::max(extent.ymax, e.ymax);
        ++used;
    }
    // With no layer used, the caller gets an empty rectangle, not the inverted one.
    if (used == 0) extent.SetEmpty();
    return used;
}

void CLayerList::SetDrawExtent(const CDoubleRect& extent, int width, int height, bool deferred) {
    // Each extent is one view: its images share one decoding budget.
    auto work = std::make_shared<SidViewWork>();
    for (const auto& layer : m_layers) {
        if (layer->GetKind() == LayerKind::Sid)
            static_cast<CSidLayer*>(layer.get())->ShareViewWork(work);
        layer->SetDrawExtent(extent, width, height, deferred);
    }
    m_grid.SetDrawExtent(extent, width, height);
    m_tracklog.SetDrawExtent(extent, width, height);
}

CLayer* CLayerList::SetEditLayer(CLayer* layer) {
    if (!layer) return nullptr;
    const int slot = EditSlot(layer->GetDisplayClass());
    if (slot < 0) return nullptr;
    CLayer* previous = m_editLayers[slot];
    // Only shape layers become edit layers. For any other layer nothing changes, and the current
    // edit layer of its class is returned.
    if (layer->GetKind() != LayerKind::Shape) return previous;
    // The old layer leaves its slot, and the current feature if it held it, before its edit mode
    // is switched off. Setting the layer already in the slot switches its edit mode off and then
    // on again.
    if (CLayer* old = m_editLayers[slot]) {
        m_editLayers[slot] = nullptr;
        if (m_currentFeatureLayer == old) SetCurrentFeature(nullptr, -1);
        if (!old->SetEditMode(false))
            ShowMapMessage(IDP_READONLY_MODE, MB_OK | MB_ICONEXCLAMATION, kBeepError,
                           {old->GetName()});
    }
    layer->SetVisible(true);
    // On refusal the slot stays empty, because the old layer has already left it. The message adds
    // the shape layer's refusal text when the layer is one.
    if (layer->SetEditMode(true)) {
        m_editLayers[slot] = layer;
    } else {
        auto* shapes = dynamic_cast<CShapeLayer*>(layer);
        ShowMapMessage(IDP_WRITE_MODE, MB_OK | MB_ICONERROR, kBeepError, {layer->GetName()},
                       shapes ? shapes->GetEditModeRefusal() : WString());
    }
    return previous;
}

CLayer* CLayerList::GetEditLayer(DisplayClass displayClass) const {
    const int slot = EditSlot(displayClass);
    return slot < 0 ? nullptr : m_editLayers[slot];
}

CLayer* CLayerList::ClearEditLayer(DisplayClass displayClass) {
    const int slot = EditSlot(displayClass);
    if (slot < 0) return nullptr;
    CLayer* layer = m_editLayers[slot];
    m_editLayers[slot] = nullptr;
    if (!layer) return nullptr;
    if (m_currentFeatureLayer == layer) SetCurrentFeature(nullptr, -1);
    // The slot is already empty when edit mode is switched off, and the layer is returned even
    // when switching fails.
    if (!layer->SetEditMode(false))
        ShowMapMessage(IDP_READONLY_MODE, MB_OK | MB_ICONEXCLAMATION, kBeepError,
                       {layer->GetName()});
    return layer;
}

bool CLayerList::MoveLayer(CLayer* layer, int index) {
    const int from = IndexOf(layer);
    if (from < 0) return false;
    // Clamped against the count before the erase, so any index of GetCount()-1 or more puts the
    // layer last. Example: A,B,C with MoveLayer(A, 5) gives to = 2; the erase leaves B,C, and the
    // insert gives B,C,A.
    const int to = std::clamp(index, 0, GetCount() - 1);
    std::unique_ptr<CLayer> held = std::move(m_layers[static_cast<size_t>(from)]);
    m_layers.erase(m_layers.begin() + from);
    m_layers.insert(m_layers.begin() + to, std::move(held));
    return true;
}

CLayer* CLayerList::LayerFromItem(int item) {
    if (item == -2) return &m_grid;
    if (item == -1) return &m_tracklog;
    return GetAt(item);
}

// Clears every edit slot that holds the layer and the current feature if it is that layer, then
// tells the shell services to drop it, so no raw pointer outlives the layer.
void CLayerList::ForgetReferences(const CLayer* layer) {
    for (auto& slot : m_editLayers)
        if (slot == layer) slot = nullptr;
    if (m_currentFeatureLayer == layer) SetCurrentFeature(nullptr, -1);
    GetShellServices()->ForgetLayer(const_cast<CLayer*>(layer));
}

bool CLayerList::RemoveLayer(CLayer* layer) {
    // Null and system layers are never removed, and false is returned.
    if (!layer || layer->GetKind() == LayerKind::System) return false;
    // The edit slots are emptied without switching edit mode off: closing
    // the layer does that (and packs).
    ForgetReferences(layer);
    int index = IndexOf(layer);
    if (index < 0) return false;
    std::unique_ptr<CLayer> owned = std::move(m_layers[static_cast<size_t>(index)]);
    m_layers.erase(m_layers.begin() + index);
    CloseWhenNoScriptRuns(std::move(owned));
    return true;
}

void CLayerList::CloseWhenNoScriptRuns(std::unique_ptr<CLayer> layer) {
    // A script may be running in the layer's own host, or hold its objects
    // on the stack (a layer removed from its own event handler): the layer
    // has left the list, and is closed and destroyed once that script has
    // returned. Without a script running this happens at once.
    std::shared_ptr<CLayer> closing(std::move(layer));
    // Set by the callback. True right after RunAfterScripts means it ran at once, so the layer is
    // already closed and the edit-mode step below is skipped.
    auto closed = std::make_shared<bool>(false);
    GetScriptServices()->RunAfterScripts([closing, closed] {
        closing->Close();
        *closed = true;
    });
    // While it waits, its edits are written and its files are open for
    // reading only: a map the script opens may edit them.
    if (!*closed && closing->IsOpenForEdit() && !closing->SetEditMode(false))
        ShowMapMessage(IDP_READONLY_MODE, MB_OK | MB_ICONEXCLAMATION, kBeepError,
                       {closing->GetName()});
}

void CLayerList::SetCurrentFeature(CLayer* layer, int record) {
    m_currentFeatureLayer = layer;
    m_currentFeatureRecord = record;
}

void CLayerList::SetMapCoordSys(CCoordSys* coordSys) {
    m_grid.SetCoordSys(coordSys);
    m_tracklog.SetCoordSys(coordSys);
}

int CLayerList::FindByName(WStringView name) const {
    // A ten-character name of the form $XXXXXXXX$ looks up an extension layer by handle. The eight
    // characters between the dollars are read as hexadecimal, so "$0000001A$" looks for handle 26.
    // Such a name never falls through to the name search.
    if (name.size() == 10 && name.front() == u'$' && name.back() == u'$') {
        uint32_t handle = 0;
        for (size_t i = 1; i < 9; ++i) {
            int d = text::HexDigit(name[i]);
            if (d < 0) break;
            handle = handle * 16 + static_cast<uint32_t>(d);
        }
        for (size_t i = 0; i < m_layers.size(); ++i)
            if (m_layers[i]->GetKind() == LayerKind::Extension &&
                m_layers[i]->GetExtensionHandle() == handle)
                return static_cast<int>(i);
        return -1;
    }
    // Otherwise returns the position of the first layer whose name matches, ignoring case.
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (text::EqualsNoCase(m_layers[i]->GetName(), name)) return static_cast<int>(i);
    return -1;
}

int CLayerList::FindByPath(WStringView title) const {
    // Only feature layers are searched, and the match is on the title of their dataset path,
    // ignoring case.
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->GetCategory() == LayerCategory::Feature &&
            text::EqualsNoCase(m_layers[i]->GetDatasetPath().GetTitle(), title))
            return static_cast<int>(i);
    return -1;
}

CLayer* CLayerList::FindByHandle(uint32_t handle) const {
    // Handle 0 never matches, so layers without an extension handle are never found.
    if (handle == 0) return nullptr;
    for (const auto& layer : m_layers)
        if (layer->GetExtensionHandle() == handle) return layer.get();
    return nullptr;
}

void CLayerList::InvalidateAll() {
    for (const auto& layer : m_layers) layer->SetRefresh(true);
}

bool CLayerList::AnyHasHyperlink() const {
    for (const auto& layer : m_layers)
        if (layer->HasHyperlink()) return true;
    return false;
}

bool CLayerList::AnyIdentifiable() const {
    for (const auto& layer : m_layers)
        if (layer->GetIdentify()) return true;
    return false;
}
