/*
 * Routes the map engine's shell requests to the program's own windows, and passes anything it does
 * not handle to the services that were current before it. One CProgramShellServices lives in a
 * function-local static. Install creates it once, with the earlier services as its fallback, and
 * makes it current. GetProgramShellServices returns it only while it is still the current
 * services.
 */
#include "shell/app/program_shell.h"

#include <memory>

#include "map/dialogs/identify_dlg.h"
#include "map/dialogs/map_dialogs.h"
#include "map/layers/map_doc.h"
#include "map/view/map_view.h"
#include "shell/app/map_app.h"
#include "shell/forms/feature_sheet.h"
#include "shell/forms/field_browser.h"
#include "shell/frame/image_menu.h"

// The extension modules are asked first. If they miss, or there is no application or no module
// list, the fallback answers.
const LayerExtensionInfo* CProgramShellServices::FindLayerExtension(WStringView path) {
    CMapApp* app = GetMapApp();
    if (app && app->m_extensions)
        if (const LayerExtensionInfo* info = app->m_extensions->FindLayerExtension(path))
            return info;
    return m_fallback->FindLayerExtension(path);
}

bool CProgramShellServices::ShowFeatureSheet(CLayer* layer, int record, int mode) {
    return m_sheets.Show(layer, record, mode);
}

bool CProgramShellServices::IsFeatureSheetOpen() {
    return m_sheets.IsOpen();
}

void CProgramShellServices::CloseFeatureSheet() {
    m_sheets.Close();
}

bool CProgramShellServices::IsFeatureSheetWindow() {
    return m_sheets.IsWindowShown();
}

bool CProgramShellServices::GetFeatureSheetShape(CDoubleRect& bounds) {
    return m_sheets.GetShape(bounds);
}

void CProgramShellServices::DrawFeatureSheetShape(HDC dc) {
    m_sheets.DrawShape(dc);
}

void CProgramShellServices::SetMapView(CMapView* view) {
    // Setting the same view again does nothing. A view being replaced is first passed to
    // ForgetIdentifyMapView.
    if (view == m_view) return;
    if (m_view) ForgetIdentifyMapView(m_view);
    m_view = view;
    m_sheets.SetMapView(view);
}

void CProgramShellServices::IdentifyFeature(CLayer* layer, int record) {
    GetIdentifyDlg(m_view).IdentifyFeature(layer, record);
}

// Both this shell's sheets and the fallback are told, since either may still refer to the layer.
void CProgramShellServices::ForgetLayer(CLayer* layer) {
    m_sheets.ForgetLayer(layer);
    m_fallback->ForgetLayer(layer);
}

bool CProgramShellServices::BrowseField(HWND parent, CFeatureLayer*& layer, int& field) {
    CMapApp* app = GetMapApp();
    CMapDoc* doc = app ? app->GetMapDocument() : nullptr;
    return ::BrowseField(parent, doc ? &doc->GetLayers() : nullptr, layer, field);
}

HMENU CProgramShellServices::LoadImageMenu(UINT menuId) {
    return LoadDetachedImageMenu(menuId);
}

namespace {
std::unique_ptr<CProgramShellServices>& Installed() {
    static std::unique_ptr<CProgramShellServices> shell;
    return shell;
}
}  // namespace

CProgramShellServices* GetProgramShellServices() {
    // Returns null once some other services object has been made current after Install.
    return GetShellServices() == Installed().get() ? Installed().get() : nullptr;
}

void InstallProgramShellServices() {
    if (!Installed()) {
        // Services are set to null first, so the fallback captured on the next line is what
        // GetShellServices answers with no shell set. A second Install reuses the existing object.
        SetShellServices(nullptr);
        Installed() = std::make_unique<CProgramShellServices>(GetShellServices());
    }
    SetShellServices(Installed().get());
    SetMapViewDialogs(&ProgramMapDialogs());
}

void UninstallProgramShellServices() {
    // Current services are cleared only when they are this shell's, so services set by someone
    // else are kept.
    if (GetShellServices() == Installed().get()) SetShellServices(nullptr);
    Installed().reset();
    if (&MapViewDialogs() == &ProgramMapDialogs()) SetMapViewDialogs(nullptr);
    ReleaseIdentifyDlg();
}
