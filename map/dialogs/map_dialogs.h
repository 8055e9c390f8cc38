// The map engine's dialogs as the map view opens and asks them: what the
// program installs as the view's dialogs (SetMapViewDialogs) at start-up.
#pragma once

#include "map/view/dialog_seams.h"

// Has no data members, and every override only forwards to a dialog module, so any instance
// behaves like any other.
class CMapDialogs final : public IMapViewDialogs {
public:
    // rect may be null; it is passed unchanged to the identify dialog together with the point and
    // tolerance.
    void IdentifyArea(IDialogMapView& view, double x, double y, double tolerance,
                      const CDoubleRect* rect) override;
    void IdentifyLayerAtPoint(IDialogMapView& view, CLayer* layer, double x, double y,
                              double tolerance) override;
    void ClearIdentifyPoint() override;
    bool HasIdentifyPoint() override;
    bool GetIdentifySelectionExtent(CDoubleRect& extent) override;
    void DrawIdentifyOverlay(IDialogMapView& view, HDC dc) override;
    void RunFind(IDialogMapView& view) override;
    void ClearFoundFeature() override;
    bool HasFoundFeature() override;
    bool GetFoundFeatureExtent(CDoubleRect& extent) override;
    void DrawFoundFeature(IDialogMapView& view, HDC dc) override;
    // False both when the view has no document and when the layers dialog itself returns false.
    bool RunLayers(IDialogMapView& view) override;
    void RunMeasureInfo(IDialogMapView& view, const MeasureTexts& texts) override;
    // scale is in and out: it goes to the map scale dialog, which may change it, and the bool is
    // that dialog's result.
    bool RunMapScale(IDialogMapView& view, double& scale) override;
    bool RunViewCoordinates(IDialogMapView& view, const CDoubleRect& extent, bool geographic,
                            ViewCoordinates& result) override;
    bool RunVertex(IDialogMapView& view, int shapeType, SketchVertex& vertex,
                   bool averaging) override;
    bool RunRelativeVertex(IDialogMapView& view, int shapeType, SketchVertex& vertex,
                           const SketchVertex& reference) override;
};

// The program's one set of them.
CMapDialogs& ProgramMapDialogs();
