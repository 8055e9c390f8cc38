// The map view and the map engine's dialogs meet here. The dialogs see the
// view only as IDialogMapView, which the view implements and hands to each
// call; the view opens and asks its dialogs only through IMapViewDialogs,
// which map/dialogs implements and the program installs, so the view
// includes nothing of the dialogs.
#pragma once

#include "core/double_rect.h"
#include "map/view/sketch.h"
#include "platform/text/text.h"
#include "platform/types.h"

class CLayer;
class CMapDoc;

// What the dialogs ask of the map view.
class IDialogMapView {
public:
    virtual ~IDialogMapView() = default;
    // The view's window.
    virtual HWND ViewWindow() const = 0;
    virtual CMapDoc* GetDocument() const = 0;
    virtual const CDoubleRect& GetExtent() const = 0;
    virtual double GetXScale() const = 0;
    virtual double GetMapScale(bool rounded) const = 0;
    virtual int GetCoordinateEntryMode() const = 0;
    virtual void MapToScreen(double x, double y, int& px, int& py) const = 0;
    virtual POINT MapPointToScreen(const DoublePoint& p) const = 0;
    virtual void ZoomToExtent(const CDoubleRect& extent, bool recordHistory, double margin) = 0;
    virtual void CenterAt(double x, double y) = 0;
    virtual void SetGoToDestination(double x, double y, const WString* label) = 0;
    virtual void SelectFeature(CLayer* layer, int record, bool resetVertexAdd) = 0;
    // A GPS position for a vertex, checked against the quality settings.
    virtual bool GpsCapturePosition(SketchVertex& vertex, bool check) = 0;
    // The window told of each averaged GPS fix.
    virtual void SetAveragingListener(HWND window) = 0;
    virtual HWND GetAveragingListener() const = 0;
};

// The texts of a measurement, as the map view writes them.
struct MeasureTexts {
    WString area, forwardAzimuth, backAzimuth, length, distance, from, to;
    int kind = 0;
};

// What Set View Coordinates ends with: a new centre, or a new extent (not
// normalised).
struct ViewCoordinates {
    bool centerMode = false;
    DoublePoint center{};
    CDoubleRect extent;
};

// The dialogs as the view opens and asks them, each over the view that asks.
class IMapViewDialogs {
public:
    virtual ~IMapViewDialogs() = default;

    // The identify window: at a place (point mode, rect null) or over a
    // rectangle, and one server layer at a point.
    virtual void IdentifyArea(IDialogMapView& view, double x, double y, double tolerance,
                              const CDoubleRect* rect) = 0;
    virtual void IdentifyLayerAtPoint(IDialogMapView& view, CLayer* layer, double x, double y,
                                      double tolerance) = 0;
    // The identify window's marks on the map (false and nothing when it was
    // never made).
    virtual void ClearIdentifyPoint() = 0;
    virtual bool HasIdentifyPoint() = 0;
    virtual bool GetIdentifySelectionExtent(CDoubleRect& extent) = 0;
    virtual void DrawIdentifyOverlay(IDialogMapView& view, HDC dc) = 0;

    // Clears the found-feature mark and runs the Find dialog modally; the
    // map is repainted after it closes.
    virtual void RunFind(IDialogMapView& view) = 0;
    // The found-feature mark, kept after the Find dialog closes; its extent
    // while a feature is marked.
    virtual void ClearFoundFeature() = 0;
    virtual bool HasFoundFeature() = 0;
    virtual bool GetFoundFeatureExtent(CDoubleRect& extent) = 0;
    virtual void DrawFoundFeature(IDialogMapView& view, HDC dc) = 0;

    // The Layers dialog of the view's document; true when the layer list
    // changed.
    virtual bool RunLayers(IDialogMapView& view) = 0;
    // Measurement Information.
    virtual void RunMeasureInfo(IDialogMapView& view, const MeasureTexts& texts) = 0;
    // The scale dialog on `scale`; true on OK with the typed value in it.
    virtual bool RunMapScale(IDialogMapView& view, double& scale) = 0;
    // Set View Coordinates over the extent (`geographic`: longitudes and
    // latitudes in DMS); true on OK.
    virtual bool RunViewCoordinates(IDialogMapView& view, const CDoubleRect& extent,
                                    bool geographic, ViewCoordinates& result) = 0;
    // A vertex typed or from the GPS (averaging: start at once, close when
    // averaged), and a vertex by azimuth and length from a reference
    // vertex. True on OK.
    virtual bool RunVertex(IDialogMapView& view, int shapeType, SketchVertex& vertex,
                           bool averaging) = 0;
    virtual bool RunRelativeVertex(IDialogMapView& view, int shapeType, SketchVertex& vertex,
                                   const SketchVertex& reference) = 0;
};

// No dialogs: nothing is shown or marked, nothing typed, nothing changed.
// Doubles derive from it and answer what they are about.
class CNoMapViewDialogs : public IMapViewDialogs {
public:
    void IdentifyArea(IDialogMapView&, double, double, double, const CDoubleRect*) override {}
    void IdentifyLayerAtPoint(IDialogMapView&, CLayer*, double, double, double) override {}
    void ClearIdentifyPoint() override {}
    bool HasIdentifyPoint() override { return false; }
    bool GetIdentifySelectionExtent(CDoubleRect&) override { return false; }
    void DrawIdentifyOverlay(IDialogMapView&, HDC) override {}
    void RunFind(IDialogMapView&) override {}
    void ClearFoundFeature() override {}
    bool HasFoundFeature() override { return false; }
    bool GetFoundFeatureExtent(CDoubleRect&) override { return false; }
    void DrawFoundFeature(IDialogMapView&, HDC) override {}
    bool RunLayers(IDialogMapView&) override { return false; }
    void RunMeasureInfo(IDialogMapView&, const MeasureTexts&) override {}
    bool RunMapScale(IDialogMapView&, double&) override { return false; }
    bool RunViewCoordinates(IDialogMapView&, const CDoubleRect&, bool, ViewCoordinates&) override {
        return false;
    }
    bool RunVertex(IDialogMapView&, int, SketchVertex&, bool) override { return false; }
    bool RunRelativeVertex(IDialogMapView&, int, SketchVertex&, const SketchVertex&) override {
        return false;
    }
};

// The dialogs the program installs at start-up (null: none again); until
// then the view asks nobody and MapViewDialogs() answers as
// CNoMapViewDialogs.
void SetMapViewDialogs(IMapViewDialogs* dialogs);
IMapViewDialogs& MapViewDialogs();
