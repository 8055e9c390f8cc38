/*
 * Implements the map view's dialog interface by forwarding each call to a free function of a
 * dialog module. Identify and find calls reach the global identify and found-feature state. The
 * Run calls open modal dialogs over the view's window, or over the main window for layers. The
 * class has no data members, so the single instance from ProgramMapDialogs can serve every view.
 */
#include "map/dialogs/map_dialogs.h"

#include "map/dialogs/find_dlg.h"
#include "map/dialogs/identify_dlg.h"
#include "map/dialogs/layers_dlg.h"
#include "map/dialogs/measure_info_dlg.h"
#include "map/dialogs/vertex_dlg.h"
#include "map/dialogs/view_dialogs.h"
#include "platform/win/window.h"

void CMapDialogs::IdentifyArea(IDialogMapView& view, double x, double y, double tolerance,
                               const CDoubleRect* rect) {
    // The dialog is handed the calling view before each request, so its results and later drawing
    // refer to that view.
    CIdentifyDlg& dialog = GetIdentifyDlg();
    dialog.SetMapView(&view);
    dialog.IdentifyArea(x, y, tolerance, rect);
}

void CMapDialogs::IdentifyLayerAtPoint(IDialogMapView& view, CLayer* layer, double x, double y,
                                       double tolerance) {
    CIdentifyDlg& dialog = GetIdentifyDlg();
    dialog.SetMapView(&view);
    dialog.IdentifyLayerAtPoint(layer, x, y, tolerance);
}

// The :: prefix selects the global function of the same name; without it the call would recurse
// into this member.
void CMapDialogs::ClearIdentifyPoint() {
    ::ClearIdentifyPoint();
}

bool CMapDialogs::HasIdentifyPoint() {
    return ::HasIdentifyPoint();
}

bool CMapDialogs::GetIdentifySelectionExtent(CDoubleRect& extent) {
    return ::GetIdentifySelectionExtent(extent);
}

void CMapDialogs::DrawIdentifyOverlay(IDialogMapView& view, HDC dc) {
    ::DrawIdentifyOverlay(view, dc);
}

void CMapDialogs::RunFind(IDialogMapView& view) {
    RunFindDialog(&view);
}

void CMapDialogs::ClearFoundFeature() {
    ::ClearFoundFeature();
}

bool CMapDialogs::HasFoundFeature() {
    return ::HasFoundFeature();
}

bool CMapDialogs::GetFoundFeatureExtent(CDoubleRect& extent) {
    return ::GetFoundFeatureExtent(extent);
}

void CMapDialogs::DrawFoundFeature(IDialogMapView& view, HDC dc) {
    // The found-feature check comes first, so the global draw routine is reached only when there
    // is a feature to draw.
    if (::HasFoundFeature()) ::DrawFoundFeature(view, dc);
}

// Returns false without opening anything when the view has no document; otherwise it returns the
// dialog's own result.
bool CMapDialogs::RunLayers(IDialogMapView& view) {
    // Over the main window, as the frame's own Layers command.
    return view.GetDocument() && RunLayersDialog(view.GetDocument(), win::GetMainWindow(), &view);
}

void CMapDialogs::RunMeasureInfo(IDialogMapView& view, const MeasureTexts& texts) {
    RunMeasureInfoDialog(view.ViewWindow(), texts);
}

bool CMapDialogs::RunMapScale(IDialogMapView& view, double& scale) {
    return RunMapScaleDialog(view.ViewWindow(), scale);
}

bool CMapDialogs::RunViewCoordinates(IDialogMapView& view, const CDoubleRect& extent,
                                     bool geographic, ViewCoordinates& result) {
    return RunViewCoordinatesDialog(view.ViewWindow(), extent, geographic, result);
}

bool CMapDialogs::RunVertex(IDialogMapView& view, int shapeType, SketchVertex& vertex,
                            bool averaging) {
    return DoVertexDialog(&view, shapeType, vertex, averaging);
}

bool CMapDialogs::RunRelativeVertex(IDialogMapView& view, int shapeType, SketchVertex& vertex,
                                    const SketchVertex& reference) {
    return RunRelativeVertexDialog(&view, shapeType, vertex, reference);
}

// A function-local static: it is constructed on the first call and the same instance is returned
// by reference on every later call.
CMapDialogs& ProgramMapDialogs() {
    static CMapDialogs dialogs;
    return dialogs;
}
