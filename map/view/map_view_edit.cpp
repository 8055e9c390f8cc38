// Feature capture and selection in the map view: new features appended to
// the edit layer of their class, the new feature's form (whose Cancel takes
// exactly that record away again), the one selected feature with its
// events, the selection at a point by the edit layers' priority, deleting,
// finishing a sketch into a feature, and the feature commands.
#include <algorithm>
#include <cmath>
#include <vector>

#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shp_engine.h"
#include "map/layers/shape_layer.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/services/script_events.h"
#include "map/view/map_view.h"
#include "platform/win/theme.h"
#include "resources/zres.h"

namespace {

// The map's script object hears the event before the layer does; with a null layer, as
// FireFeatureChanged passes when there is no document, only the map hears it.
void FireOnMapAndLayer(CLayer* layer, int eventId) {
    FireScriptEvent(GetMapScriptObject(), eventId, true, 0);
    if (layer) layer->FireEvent(eventId);
}

}  // namespace

// ---- helpers ----

CShapeLayer* CMapView::EditShapeLayer(DisplayClass displayClass) const {
    // A missing document, no edit layer for the class, or an edit layer of another kind all give
    // null. The file handle is not tested here: AddPointFeature and the selection code test
    // GetHandle themselves.
    if (!m_doc) return nullptr;
    CLayer* layer = m_doc->GetLayers().GetEditLayer(displayClass);
    if (!layer || layer->GetKind() != LayerKind::Shape) return nullptr;
    return dynamic_cast<CShapeLayer*>(layer);
}

// Succeeds only for a current feature on a shape layer with an open handle and a record index of
// zero or more. The record is written only on success, so a caller's starting value, such as
// DeleteSelected's -1, stands on failure.
CShapeLayer* CMapView::CurrentShapeLayer(int* record) const {
    if (!m_doc) return nullptr;
    CLayerList& layers = m_doc->GetLayers();
    CLayer* layer = layers.GetCurrentFeatureLayer();
    int index = layers.GetCurrentFeatureRecord();
    if (!layer || index < 0 || layer->GetKind() != LayerKind::Shape) return nullptr;
    auto* shape = dynamic_cast<CShapeLayer*>(layer);
    if (!shape || !shape->GetHandle()) return nullptr;
    if (record) *record = index;
    return shape;
}

// Prefers the writer's own account of the failure; a null layer or an empty text falls back to the
// generic sentence. Without a main window nothing is shown.
void CMapView::ReportWriteFailure(CShapeLayer* layer) {
    IMainWindow* frame = GetMainWindowServices();
    if (!frame) return;
    const WString text =
        layer ? ShapefileWriteFailureText(layer->GetHandle(), layer->Writer()) : WString();
    frame->SetStatusText(!text.empty() ? text.c_str() : u"The shapefile could not be written.");
}

// ---- adding ----

bool CMapView::FinishAppend(CShapeLayer* layer, int index, const bool* form, bool* written) {
    // written tells only whether a record was appended: it stays true when the form's Cancel later
    // takes that record back and this returns false.
    if (written) *written = index >= 0;
    if (index < 0) {
        // The layer has beeped; nothing is selected and no form opens.
        ReportWriteFailure(layer);
        return false;
    }
    // The new record must be made current first: AddFeatureFinish reads the layer and record from
    // the layer list, not from its arguments.
    SelectFeature(layer, index, true);
    return AddFeatureFinish(form);
}

bool CMapView::AddPointFeatureRecord(const SketchVertex& point, const bool* form) {
    return AddPointFeature(point.x, point.y, point.z, point.m, form);
}

bool CMapView::AddPointFeature(double x, double y, double z, double m, const bool* form,
                               bool* written) {
    // Cleared first so that the early return for a missing layer or closed file reports nothing
    // written.
    if (written) *written = false;
    CShapeLayer* layer = EditShapeLayer(DisplayClass::Point);
    if (!layer || !layer->GetHandle()) return false;
    return FinishAppend(layer, layer->AddPoint(SketchVertex{x, y, z, m}), form, written);
}

bool CMapView::AddLineFeature(const DoublePoint& start, const DoublePoint& end, const bool* form) {
    CShapeLayer* layer = EditShapeLayer(DisplayClass::Line);
    if (!layer) return false;
    return FinishAppend(layer, layer->AddSegment(start, end), form);
}

bool CMapView::AddPolygonFeature(const CDoubleRect& rect, const bool* form, bool* written) {
    if (written) *written = false;
    CShapeLayer* layer = EditShapeLayer(DisplayClass::Polygon);
    if (!layer) return false;
    return FinishAppend(layer, layer->AddRectangle(rect), form, written);
}

bool CMapView::AddEllipseFeature(const CDoubleRect& rect, int segments, const bool* form) {
    CShapeLayer* layer = EditShapeLayer(DisplayClass::Polygon);
    if (!layer) return false;
    return FinishAppend(layer, layer->AddEllipse(rect, segments), form);
}

bool CMapView::AddPointListFeature(int count, const SketchVertex* points, bool polygon,
                                   const bool* form) {
    // One vertex makes neither a line nor a polygon: a count of 0 or 1, or no array, fails before
    // any layer is looked up.
    if (count <= 1 || !points) return false;
    CShapeLayer* layer = EditShapeLayer(polygon ? DisplayClass::Polygon : DisplayClass::Line);
    if (!layer) return false;
    return FinishAppend(layer, layer->AddShapeFromPoints(count, points, polygon), form);
}

bool CMapView::AddFeatureFinish(const bool* form) {
    if (!m_doc) return false;
    CLayerList& layers = m_doc->GetLayers();
    CLayer* layer = layers.GetCurrentFeatureLayer();
    const int added = layers.GetCurrentFeatureRecord();
    auto* shapes = dynamic_cast<CShapeLayer*>(layer);
    if (!shapes || !shapes->GetHandle() || added < 0) return false;
    // A failed flush is reported but does not stop the add: the record stays, is still offered to
    // the form and can still raise the added event.
    if (!shapes->Writer().Flush()) {
        MessageBeep(MB_ICONHAND);
        ReportWriteFailure(shapes);
    }
    // A non-null form overrides the layer's own show-form setting; the GPS point capture passes
    // null to use the layer's.
    const bool showForm = form ? *form : layer->GetShowEditForm();
    if (showForm) {
        // The form's scripts may select or change other features while the
        // sheet runs: what Cancel takes away is the record added here.
        bool ok = GetShellServices()->ShowFeatureSheet(layer, added, kFeatureSheetNew);
        // The form may have closed the layer.
        if (layers.IndexOf(layer) < 0) return false;
        // The layer can still be listed while its file has been closed by the form.
        if (!shapes->GetHandle()) return false;
        if (ok) {
            // After OK the record is flushed again, since the form has run on it; a failure is
            // only reported.
            if (!shapes->Writer().Flush()) {
                MessageBeep(MB_ICONHAND);
                ReportWriteFailure(shapes);
            }
        } else {
            // Cancel removes the record by the index captured before the sheet opened, even if the
            // current feature has moved on meanwhile.
            if (!shapes->Writer().TakeBack(added)) {
                MessageBeep(MB_ICONHAND);
                ReportWriteFailure(shapes);
            }
            Repaint(false);
            // Only a selection still on the taken-back record is cleared; a feature the form's
            // scripts selected instead stays selected. Returning false here means no added event
            // is fired.
            if (layers.GetCurrentFeatureLayer() == layer &&
                layers.GetCurrentFeatureRecord() == added)
                ClearSelection();
            return false;
        }
    }
    // Reached with no form or after OK: the added event fires on the map and then on the layer.
    FireOnMapAndLayer(layer, kEventOnFeatureAdded);
    Repaint(false);
    return true;
}

// ---- selection ----

void CMapView::SelectFeature(CLayer* layer, int record, bool resetVertexAdd) {
    // A null layer with -1 clears the current feature. The event fires and the view repaints on
    // every call, even when the same feature is selected again.
    if (m_doc) m_doc->GetLayers().SetCurrentFeature(layer, record);
    // Outside a sketch the drawing tool's button shows the selected layer's class, e.g. a line
    // layer shows the polyline mode; other classes leave the button as it is.
    if (layer && !m_sketch.IsActive()) {
        UINT command = 0;
        switch (layer->GetDisplayClass()) {
            case DisplayClass::Point:
                command = ID_MODE_DRAWPOINT;
                break;
            case DisplayClass::Line:
                command = ID_MODE_DRAWPOLYLINE;
                break;
            case DisplayClass::Polygon:
                command = ID_MODE_DRAWPOLYGON;
                break;
            default:
                break;
        }
        if (command)
            if (IMainWindow* frame = GetMainWindowServices()) frame->SetToolButtonImage(command);
    }
    // FinishAppend, SelectAtMapPoint and ClearSelection all pass true, so vertex adding ends with
    // each of them.
    if (resetVertexAdd) m_vertexMarkers.SetAddMode(VertexAddMode::Off);
    FireScriptEvent(GetMapScriptObject(), kEventOnSelectionChanged, true, 0);
    Repaint(false);
}

void CMapView::ClearSelection() {
    // Unlike a selection miss in SelectAtMapPoint, this also drops the identify point, the found
    // feature and the open feature sheet, then repaints with true after SelectFeature's false.
    SelectFeature(nullptr, -1, true);
    MapViewDialogs().ClearIdentifyPoint();
    GetShellServices()->CloseFeatureSheet();
    MapViewDialogs().ClearFoundFeature();
    Repaint(true);
}

bool CMapView::SelectAtScreenPoint(POINT p) {
    double x, y;
    m_tracker.ScreenToMap(p.x, p.y, x, y);
    return SelectAtMapPoint(x, y);
}

bool CMapView::SelectAtMapPoint(double x, double y) {
    // The tolerance is the preference's distance after theme scaling, divided by the larger scale;
    // e.g. 8 over scales 2 and 1.5 gives 4. A scale of zero or less gives tolerance 0.
    const double scale = std::max(GetXScale(), GetYScale());
    const double tolerance =
        scale > 0 ? win::theme::Scale(GetPreferences()->Data().display.tolerance) / scale : 0;
    const DoublePoint at{x, y};
    const CDoubleRect extent = GetExtent();
    CShapeLayer* points = EditShapeLayer(DisplayClass::Point);
    int e = -1;
    double de = 0;
    // Priority, by distance: an exact point hit, then a line within tolerance unless a point is
    // strictly nearer, then any point within tolerance, then a polygon containing the spot.
    if (points && points->GetHandle()) {
        e = FindNearestPoint(points->GetHandle(), at, tolerance, &de, &extent, false);
        if (e >= 0 && de == 0) {
            SelectFeature(points, e, true);
            return true;
        }
    }
    if (CShapeLayer* lines = EditShapeLayer(DisplayClass::Line); lines && lines->GetHandle()) {
        double df = 0;
        int f = FindNearestLine(lines->GetHandle(), at, tolerance, &df, &extent, false);
        // E.g. a point at 1 and a line at 3 selects the point; at 3 and 3 the tie goes to the
        // line, and a line hit at exactly 0 always wins.
        if (f >= 0) {
            // A point wins only when it is strictly nearer.
            if (df != 0 && e >= 0 && de < df)
                SelectFeature(points, e, true);
            else
                SelectFeature(lines, f, true);
            return true;
        }
    }
    if (e >= 0) {
        SelectFeature(points, e, true);
        return true;
    }
    if (CShapeLayer* polygons = EditShapeLayer(DisplayClass::Polygon);
        polygons && polygons->GetHandle()) {
        int g = FindContainingPolygon(polygons->GetHandle(), at, tolerance, &extent, false);
        if (g >= 0) {
            SelectFeature(polygons, g, true);
            return true;
        }
    }
    // A miss clears only the current feature, not the dialogs or the sheet that ClearSelection
    // closes.
    SelectFeature(nullptr, -1, true);
    return false;
}

bool CMapView::DeleteSelected() {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    // Nothing deletable: a selection on another kind of layer, or on a layer without an open file,
    // is dropped anyway.
    if (!layer) {
        if (m_doc && m_doc->GetLayers().GetCurrentFeatureLayer()) ClearSelection();
        return false;
    }
    CFeatureWriter& writer = layer->Writer();
    // A failed delete or flush beeps, reports and keeps the selection as it was.
    if (!writer.Delete(record) || !writer.Flush()) {
        MessageBeep(MB_ICONHAND);
        ReportWriteFailure(layer);
        return false;
    }
    // Only after both succeed is the selection, with the sheet and dialogs, cleared.
    ClearSelection();
    return true;
}

bool CMapView::GetSelectedFeatureExtent(CDoubleRect& extent) {
    // Works for any feature layer, not only shape layers; a missing document, layer or negative
    // index gives false with the extent untouched.
    if (!m_doc) return false;
    CLayerList& layers = m_doc->GetLayers();
    auto* layer = dynamic_cast<CFeatureLayer*>(layers.GetCurrentFeatureLayer());
    int index = layers.GetCurrentFeatureRecord();
    if (!layer || index < 0) return false;
    return layer->GetFeatureExtent(RecordNumberFromIndex(index), extent);
}

void CMapView::FireFeatureChanged() {
    // Without a document only the map's script object hears the event.
    CLayer* layer = m_doc ? m_doc->GetLayers().GetCurrentFeatureLayer() : nullptr;
    FireOnMapAndLayer(layer, kEventOnFeatureChanged);
    Repaint(false);
}

// ---- commands ----

bool CMapView::OnFeatureCommand(UINT id, CCmdUI* ui) {
    // Other ids return false so the caller can route them elsewhere. With ui the call only sets
    // the enabled state; without it a disabled command is swallowed, returning true without
    // acting.
    if (id != ID_FEATURE_PROPERTIES && id != ID_FEATURE_DELETE && id != ID_FEATURE_CLEARSELECTED)
        return false;
    const bool selected = HasCurrentFeature();
    bool enabled = selected;
    // Clear is also offered when only a destination, an open sheet, an identify point or a found
    // feature remains.
    if (id == ID_FEATURE_CLEARSELECTED)
        enabled = selected || m_destination.IsSet() || GetShellServices()->IsFeatureSheetOpen() ||
                  MapViewDialogs().HasIdentifyPoint() || MapViewDialogs().HasFoundFeature();
    if (ui) {
        ui->Enable(enabled);
        return true;
    }
    if (!enabled) return true;
    CLayerList& layers = m_doc->GetLayers();
    switch (id) {
        case ID_FEATURE_PROPERTIES:
            if (GetShellServices()->ShowFeatureSheet(layers.GetCurrentFeatureLayer(),
                                                     layers.GetCurrentFeatureRecord(),
                                                     kFeatureSheetEdit))
                FireFeatureChanged();
            break;
        case ID_FEATURE_DELETE: {
            MessageBeep(MB_ICONQUESTION);
            // No is the default button, so Enter keeps the feature.
            if (ShowMapMessage(IDP_DELETE_FEATURE, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION,
                               kBeepNone) != IDYES)
                break;
            // Deleting clears the selection: keep what the events need.
            CLayer* layer = layers.GetCurrentFeatureLayer();
            // The event is fired only for a successful delete, on the layer captured before
            // ClearSelection emptied the current feature.
            if (DeleteSelected()) FireOnMapAndLayer(layer, kEventOnFeatureDeleted);
            break;
        }
        case ID_FEATURE_CLEARSELECTED:
            // Clears the destination as well as the selection, matching the wider enabling rule
            // above.
            ClearSelection();
            ClearDestination();
            Repaint(true);
            break;
        default:
            break;
    }
    return true;
}
