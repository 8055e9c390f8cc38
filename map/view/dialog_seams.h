// The map view and the map engine's dialogs meet here. The dialogs see the
// view only as IDialogMapView, which the view implements; the view opens
// and asks its dialogs only through the functions and interfaces declared
// below, which map/dialogs defines, so the view includes nothing of the
// dialogs.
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

// The map view of the moment; null while there is none.
IDialogMapView* GetCurrentDialogMapView();

// ---- the dialogs as the view opens and asks them ----

// The identify window, as the view asks it: at a place (point mode, rect
// null) or over a rectangle, and one server layer at a point. The program
// installs its window; until then the view asks nobody.
class IIdentifyWindow {
public:
    virtual ~IIdentifyWindow() = default;
    virtual void IdentifyArea(double x, double y, double tolerance, const CDoubleRect* rect) = 0;
    virtual void IdentifyLayerAtPoint(CLayer* layer, double x, double y, double tolerance) = 0;
};

// The identify window's marks on the map (false and nothing when it was
// never made).
void ClearIdentifyPoint();
bool HasIdentifyPoint();
bool GetIdentifySelectionExtent(CDoubleRect& extent);
void DrawIdentifyOverlay(IDialogMapView& view, HDC dc);

// Clears the found-feature mark and runs the Find dialog modally over the
// view; the map is repainted after it closes.
void RunFindDialog(IDialogMapView* view);
// The found-feature mark, kept after the Find dialog closes.
void ClearFoundFeature();
bool HasFoundFeature();
// The extent while a feature is marked; false otherwise.
bool GetFoundFeatureExtent(CDoubleRect& extent);
void DrawFoundFeature(IDialogMapView& view, HDC dc);

// The texts of a measurement, as the map view writes them.
struct MeasureTexts {
    WString area, forwardAzimuth, backAzimuth, length, distance, from, to;
    int kind = 0;
};
// Runs the Measurement Information dialog over the view.
void RunMeasureInfoDialog(HWND owner, const MeasureTexts& texts);

// Runs the scale dialog on `scale`; true on OK with the typed value in it.
bool RunMapScaleDialog(HWND owner, double& scale);

// What Set View Coordinates ends with: a new centre, or a new extent (not
// normalised).
struct ViewCoordinates {
    bool centerMode = false;
    DoublePoint center{};
    CDoubleRect extent;
};
// Runs Set View Coordinates over the extent (`geographic`: longitudes and
// latitudes in DMS); true on OK.
bool RunViewCoordinatesDialog(HWND owner, const CDoubleRect& extent, bool geographic,
                              ViewCoordinates& result);
