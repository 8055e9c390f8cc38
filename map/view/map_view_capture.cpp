// The pen on the capture and editing tools: select, point, line, polyline,
// freehand, rectangle, polygon, circle and ellipse; the vertex edit tool
// with its menus; the sketch menu of tap and hold; and the sketch's start
// and finish.
//
// A motionless click (the pen goes up on the pixel it went down on) is a
// vertex for the polyline and polygon tools and the vertex-add mode; the
// line tool and vertex drags make nothing of it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/tap_and_hold.h"
#include "formats/shape/shp_engine.h"
#include "map/layers/shape_layer.h"
#include "map/services/gps.h"
#include "map/services/main_window.h"
#include "map/view/map_view.h"
#include "platform/win/menu.h"
#include "platform/win/theme.h"
#include "resources/zres_bars.h"
#include "resources/zres_commands.h"

namespace {

// Runs the capture and editing tools of the map view: each pen press goes to OnEditToolDown, which
// either handles it at once through the tracker's rubber bands or returns true so that
// OnEditToolUp acts on the tap. Polyline and polygon vertices build up in m_sketch, which holds
// map vertices and their screen pixels; BeginOrFinishSketch starts the sketch when none is active
// and writes it to the edit layer otherwise. A tap and hold opens a menu of the sketch, of a
// vertex or of a feature instead. The vertex edit tool reads the selection box that
// UpdateSelectionBox puts in m_tracker, and obeys the layer's moving, sizing and vertex-moving
// flags and the add mode of m_vertexMarkers. Circles and ellipses pass kEllipsePointsPerQuarter as
// their point count for each quarter.
constexpr int kEllipsePointsPerQuarter = 25;

// Every call sets both states, so an item shown unchecked is one whose check was cleared here, not
// left from the menu resource.
void SetItem(HMENU menu, UINT id, bool enabled, bool checked = false) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? 0 : MF_GRAYED));
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : 0));
}

// A point taken from the screen has no height and no measure: Z is 0 and M is kNoDataMeasure.
SketchVertex VertexAt(double x, double y) {
    return SketchVertex{x, y, 0, kNoDataMeasure};
}

}  // namespace

// ---- menus ----

UINT CMapView::TrackViewMenu(UINT menuId, POINT p, const std::function<void(HMENU)>& states) {
    // A menu that fails to load returns 0, which every caller's switch falls through to its
    // default case, so the press is used up and nothing is done.
    HMENU menu = GetShellServices()->LoadImageMenu(menuId);
    if (!menu) return 0;
    // The caller's callback greys and checks items on the fresh menu before it is shown, so each
    // opening reflects the state at that moment.
    states(menu);
    POINT screen = p;
    // TrackPopupMenu takes screen coordinates, while p is in the view's client pixels.
    ClientToScreen(GetSafeHwnd(), &screen);
    // With TPM_RETURNCMD the chosen command id is returned here instead of being posted as
    // WM_COMMAND; a menu dismissed without a choice gives 0.
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, screen.x,
                                                   screen.y, 0, GetSafeHwnd(), nullptr));
    DestroyMenu(menu);
    return chosen;
}

// Gives kShapeNull when there is no document, no current feature layer or no open shape file, so
// callers need no null checks of their own.
int CMapView::CurrentShapeType() const {
    CLayer* layer = m_doc ? m_doc->GetLayers().GetCurrentFeatureLayer() : nullptr;
    ShpHandle h = layer ? layer->GetShapeFile() : nullptr;
    return h ? ShpGetShapeType(h) : kShapeNull;
}

// ---- the sketch ----

void CMapView::BeginOrFinishSketch(SketchKind kind) {
    // Start: with no active sketch and a real kind, the edit layer of that kind (Line for a line,
    // Polygon for any other kind) is selected with record -1 and the kind is stored; nothing is
    // written.
    if (!m_sketch.IsActive() && kind != SketchKind::None) {
        ReserveSketch(0);
        SelectFeature(
            EditShapeLayer(kind == SketchKind::Line ? DisplayClass::Line : DisplayClass::Polygon),
            -1, true);
        m_sketch.SetKind(kind);
        return;
    }
    // Finish, also reached when the call starts nothing: a polygon needs at least 3 vertices and a
    // line at least 2 (n > 2 or n > 1), so a two-vertex polygon ends without a feature.
    const bool polygon = m_sketch.Kind() == SketchKind::Polygon;
    const int n = m_sketch.Count();
    CShapeLayer* layer = EditShapeLayer(polygon ? DisplayClass::Polygon : DisplayClass::Line);
    if (layer && m_sketch.IsActive() && n > (polygon ? 2 : 1)) {
        // The vertices as taken, with their heights and measures.
        const int index = layer->AddShapeFromPoints(n, m_sketch.Vertices(), polygon);
        // Returning before the kind is cleared keeps the sketch and its vertices, so the user can
        // try to finish again.
        if (index < 0) {
            // Nothing was written: the sketch stays for another try.
            ReportWriteFailure(layer);
            return;
        }
        m_sketch.SetKind(SketchKind::None);
        StopStreaming();
        FinishAppend(layer, index, nullptr);
    }
    // Reached after a successful write and also when there is no layer or too few vertices; the
    // sketch ends in each case, and the toolbars, status text and view are updated.
    m_sketch.SetKind(SketchKind::None);
    StopStreaming();
    UpdateEditToolbars();
    if (IMainWindow* frame = GetMainWindowServices()) frame->SetStatusText(kIdleStatusText);
    Repaint(false);
}

// Returns false when the press is not a hold, so the caller goes on with an ordinary vertex; once
// the menu has been shown it returns true whether or not an item was chosen.
bool CMapView::SketchVertexMenu(POINT p) {
    HWND h = GetSafeHwnd();
    if (!RecognizeHold(h, p)) return false;
    const int count = m_sketch.Count();
    // A vertex by angle and length needs a previous vertex to measure from and a projected map; on
    // a geographic map the item stays grey.
    const bool projected = !IsGeographicMap();
    UINT chosen = TrackViewMenu(IDR_MENU_VERTEX_ADD, p, [&](HMENU menu) {
        SetItem(menu, ID_SKETCH_ABSOLUTE, true);
        SetItem(menu, ID_SKETCH_GPS, IsGpsActive());
        SetItem(menu, ID_SKETCH_ANGLE_LENGTH, count > 0 && projected);
        SetItem(menu, ID_SKETCH_DELETE_LAST, count > 0);
        SetItem(menu, ID_SKETCH_FINISH, true);
    });
    // The vertex starts at the pressed map point with Z 0 and no measure; the dialogs and the GPS
    // capture may overwrite it before it is added.
    double mx, my;
    ScreenToMap(p.x, p.y, mx, my);
    SketchVertex v = VertexAt(mx, my);
    IMapViewDialogs& dialogs = MapViewDialogs();
    switch (chosen) {
        case ID_SKETCH_ABSOLUTE:
            if (dialogs.RunVertex(*this, CurrentShapeType(), v, false)) AddSketchVertex(v);
            break;
        case ID_SKETCH_GPS:
            if (GpsCapturePosition(v, true)) AddSketchVertex(v);
            break;
        case ID_SKETCH_ANGLE_LENGTH:
            // The count is checked again though the item is grey when it is 0; a choice that
            // reaches this case with no vertex only beeps.
            if (m_sketch.Count() == 0) {
                MessageBeep(kSimpleBeep);
                break;
            }
            // The angle and length are measured from the last vertex of the sketch.
            if (dialogs.RunRelativeVertex(*this, CurrentShapeType(), v,
                                          m_sketch.Vertices()[m_sketch.Count() - 1]))
                AddSketchVertex(v);
            break;
        case ID_SKETCH_DELETE_LAST:
            if (m_sketch.Count() == 0) {
                MessageBeep(kSimpleBeep);
                break;
            }
            m_sketch.DropLast();
            Repaint(false);
            break;
        case ID_SKETCH_FINISH:
            // The tool is set to the one already current before the sketch is finished with its
            // own kind, which is not None while the sketch has a kind, so the finish branch runs.
            SetCurrentTool(m_tools.Current());
            BeginOrFinishSketch(m_sketch.Kind());
            break;
        default:
            break;
    }
    return true;
}

bool CMapView::AddFreehandFeature(bool polygon, const bool* form) {
    // The first call, with null buffers, only returns the point count; a trace of 0 or 1 point
    // makes no feature and returns false.
    const int n = m_tracker.GetPointList(nullptr, nullptr);
    if (n <= 1) return false;
    std::vector<DoublePoint> points(static_cast<size_t>(n));
    CDoubleRect bounds;
    m_tracker.GetPointList(points.data(), &bounds);
    std::vector<SketchVertex> vertices(static_cast<size_t>(n));
    // Each traced map point becomes a vertex with Z 0 and no measure.
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = VertexAt(points[i].x, points[i].y);
    return AddPointListFeature(n, vertices.data(), polygon, form);
}

// ---- pen down, up and double tap of the edit tools ----

bool CMapView::OnEditToolDown(MapToolId tool, POINT p) {
    // Returning true means the press waits for pen-up, where OnEditToolUp acts on a tap; false
    // means the press was handled here.
    HWND h = GetSafeHwnd();
    switch (tool) {
        case kToolSelect:
        case kToolPoint:
            return true;  // acts on pen-up
        case kToolVertexEdit:
            OnVertexEditDown(p);
            return false;
        case kToolLine:
            // The line tool makes a feature only from a completed drag between the two band ends;
            // a motionless click adds nothing.
            if (m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandLine)) {
                DoublePoint a, b;
                m_tracker.GetLineEnds(a.x, a.y, b.x, b.y);
                AddLineFeature(a, b);
            }
            return false;
        case kToolPolyline:
        case kToolPolygon: {
            // A hold opens the sketch menu and takes the whole press.
            if (SketchVertexMenu(p)) return false;
            const int n = m_sketch.Count();
            if (n == 0) return true;  // the first vertex comes on pen-up
            const POINT last = m_sketch.ScreenPoints()[n - 1];
            const POINT first = m_sketch.ScreenPoints()[0];
            // A polygon with 2 or more vertices also draws the band back to its first vertex,
            // showing the edge that will close it.
            const bool closing = tool == kToolPolygon && n >= 2;
            const bool tracked =
                m_tracker.TrackLine(h, p.x, p.y, true, last, closing ? &first : nullptr);
            // A press that is neither a completed drag nor a tap, such as one that was cancelled,
            // adds nothing.
            if (!tracked && !m_tracker.EndedAsTap()) return false;
            // The first vertex is drawn where its map point falls, which can
            // be a pixel off the tap that made it: a tap is taken through
            // the same round trip before it is compared.
            double tx, ty;
            ScreenToMap(p.x, p.y, tx, ty);
            const POINT again = MapPointToScreen(DoublePoint{tx, ty});
            // Example: a tap at (100, 50) whose map point is redrawn at (101, 50) still matches a
            // first vertex drawn at (101, 50).
            const bool onFirst =
                (p.x == first.x && p.y == first.y) || (again.x == first.x && again.y == first.y);
            // On a polygon of 3 or more vertices, a tap on the first vertex adds no vertex; the
            // polygon tool's command is posted, to be handled after this press returns.
            if (tool == kToolPolygon && n > 2 && onFirst) {
                PostMessage(h, WM_COMMAND, FindMapTool(kToolPolygon)->command, 0);
                return false;
            }
            // A drag adds its end pixel; a tap adds the pixel that was pressed.
            const POINT end = tracked ? m_tracker.GetEndPixel() : p;
            double mx, my;
            ScreenToMap(end.x, end.y, mx, my);
            AddSketchPoint(mx, my);
            return false;
        }
        case kToolFreehandLine:
        case kToolFreehandPolygon: {
            const bool polygon = tool == kToolFreehandPolygon;
            if (m_tracker.TrackFreehand(h, p.x, p.y, polygon)) AddFreehandFeature(polygon);
            return false;
        }
        case kToolRectangle:
            if (m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandRectangle))
                AddPolygonFeature(m_tracker.GetTrackRect());
            return false;
        case kToolCircle:
            if (m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandCircle))
                AddEllipseFeature(m_tracker.GetCircleRect(), kEllipsePointsPerQuarter);
            return false;
        case kToolEllipse:
            if (m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandEllipse))
                AddEllipseFeature(m_tracker.GetEllipseRect(), kEllipsePointsPerQuarter);
            return false;
        default:
            return false;
    }
}

void CMapView::OnEditToolUp(MapToolId tool, POINT p, bool tapped) {
    // Only a tap counts; a pen that moved between down and up does nothing here.
    if (!tapped) return;
    double mx, my;
    ScreenToMap(p.x, p.y, mx, my);
    switch (tool) {
        case kToolSelect:
            SelectAtScreenPoint(p);
            break;
        case kToolPoint:
            AddPointFeature(mx, my, 0, kNoDataMeasure);
            break;
        case kToolPolyline:
        case kToolPolygon:
            // This is the vertex that OnEditToolDown left for pen-up, the first of a sketch.
            AddSketchPoint(mx, my);
            break;
        default:
            break;
    }
}

void CMapView::OnEditToolDoubleTap(POINT p) {
    // A double tap opens the feature's properties only with the select tool, only when an edit
    // layer exists and only when the tap selects a feature.
    if (m_tools.Current() != kToolSelect || !AnyEditLayer()) return;
    if (SelectAtScreenPoint(p)) OnFeatureCommand(ID_FEATURE_PROPERTIES, nullptr);
}

// ---- the vertex edit tool ----

void CMapView::OnVertexEditDown(POINT p) {
    // The record of the current feature comes back through the pointer; only a layer that is the
    // edit layer of an editable class can be changed.
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    if (!layer || !IsMapEditLayer(layer)) return;
    // A hit vertex, a hold or the vertex-add mode takes the press here, before any move or resize.
    if (VertexEditMenu(p)) return;
    // The selection box is rebuilt before the hit test; with no selected shape the hit is nothing,
    // and the user gets a beep.
    const int hit = UpdateSelectionBox() ? m_tracker.HitTest(p) : CMapTracker::kHitNothing;
    if (hit == CMapTracker::kHitNothing) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    const bool middle = hit == CMapTracker::kHitMiddle;
    // A drag on the middle needs the layer's moving mode, a drag on a handle its sizing mode;
    // without it the press does nothing, silently.
    if (!(middle ? layer->IsFeatureMoving() : layer->IsFeatureSizing())) return;
    RECT before = m_tracker.m_rect;
    if (!m_tracker.Track(GetSafeHwnd(), p, false)) return;
    RECT after = m_tracker.m_rect;
    // The boxes are put in order so that left is below right and top below bottom, and a pair of
    // edges with the same name are compared even after a handle is dragged past the opposite edge.
    for (RECT* r : {&before, &after}) {
        if (r->left > r->right) std::swap(r->left, r->right);
        if (r->top > r->bottom) std::swap(r->top, r->bottom);
    }
    // The box is the feature's pixel bounds grown by a margin: the feature
    // follows the pen by exactly its motion, edge by edge.
    CDoubleRect bounds;
    const ShapeRecord* shape = ShpReadShape(layer->GetHandle(), record);
    if (!shape || !ShpGetShapeBounds(shape, &bounds)) return;
    const double xs = GetXScale(), ys = GetYScale();
    if (!(xs > 0) || !(ys > 0)) return;
    CDoubleRect rect = bounds;
    // The pixel shifts become map units through the scales, with y reversed: a right edge dragged
    // 10 px at an xs of 2 adds 5 to xmax, and a top edge moved 4 px down at a ys of 2 takes 2 from
    // ymax.
    rect.xmin += (after.left - before.left) / xs;
    rect.xmax += (after.right - before.right) / xs;
    rect.ymax -= (after.top - before.top) / ys;
    rect.ymin -= (after.bottom - before.bottom) / ys;
    if (middle) {
        // A move: both edges by the same offset, whatever the rounding.
        const double dx = (after.left - before.left) / xs, dy = -(after.top - before.top) / ys;
        // Width and height stay exactly as they were, since only the left and top shifts are used.
        rect = CDoubleRect(bounds.xmin + dx, bounds.ymin + dy, bounds.xmax + dx, bounds.ymax + dy);
    }
    // A write the disk refused is heard as well as shown.
    if (!MoveOrResizeFeature(rect, !middle)) MessageBeep(MB_ICONHAND);
}

bool CMapView::IsMapEditLayer(const CLayer* layer) const {
    if (!m_doc || !layer) return false;
    // Compares the layer with the edit layer of each editable class.
    for (DisplayClass c : kEditableClasses)
        if (m_doc->GetLayers().GetEditLayer(c) == layer) return true;
    return false;
}

bool CMapView::VertexEditMenu(POINT p) {
    // The indexes of the vertices before and after the hit come back as previous and next; -1 is
    // left where there is none.
    int previous = -1, next = -1;
    const int i = HitTestVertex(p, &previous, &next);
    if (i < 0) return FeatureEditMenu(p);
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    // Once a vertex was hit, the press is used up even when no layer or point can be read.
    if (!layer) return true;
    ShpHandle h = layer->GetHandle();
    const int type = CurrentShapeType();
    // Point and multipoint features have no vertex delete and no line-band drag of a vertex.
    const bool pointType = IsPointShapeType(type) || IsMultiPointShapeType(type);
    // The vertex as it is (its Z and M stay through a drag).
    SketchVertex v{};
    // Z and M are read with X and Y, so a later move keeps the height and measure.
    if (ShpGetPartPoint(h, i, &v.x, &v.y, &v.z, &v.m, ShpReadShape(h, record)) < 0) return true;
    HWND view = GetSafeHwnd();
    // A hold opens the vertex menu: move to typed coordinates, move to an averaged GPS fix, or
    // delete.
    if (RecognizeHold(view, p)) {
        UINT chosen = TrackViewMenu(IDR_MENU_VERTEX_EDIT, p, [&](HMENU menu) {
            SetItem(menu, ID_VERTEX_MOVE_TO, true);
            SetItem(menu, ID_VERTEX_MOVE_TO_GPS, IsGpsActive());
            SetItem(menu, ID_VERTEX_DELETE, !pointType);
        });
        switch (chosen) {
            case ID_VERTEX_MOVE_TO:
                if (MapViewDialogs().RunVertex(*this, type, v, false)) SetVertex(i, v);
                break;
            case ID_VERTEX_MOVE_TO_GPS:
                if (GpsCapturePositionAveraged(v, true)) SetVertex(i, v);
                break;
            case ID_VERTEX_DELETE:
                DeleteVertex(i);
                break;
            default:
                break;
        }
        return true;
    }
    bool tracked = false;
    // In vertex-moving mode the band runs from the previous vertex, or from the vertex itself when
    // it is the first, and on to the next vertex when there is one, so both edges that meet at it
    // follow the pen.
    if (layer->IsVertexMoving() && !pointType) {
        const ShapeRecord* shape = ShpReadShape(h, record);
        const uint8_t* points = shape ? ShapeGetPoints(shape) : nullptr;
        if (!points) return true;
        const POINT from = MapPointToScreen(ShapeLoadPoint(points, previous >= 0 ? previous : i));
        POINT third{};
        if (next >= 0) third = MapPointToScreen(ShapeLoadPoint(points, next));
        tracked = m_tracker.TrackLine(view, p.x, p.y, true, from, next >= 0 ? &third : nullptr);
    } else if (layer->IsFeatureMoving() && pointType) {
        tracked = m_tracker.TrackWithStyle(view, p.x, p.y, true, CMapTracker::kBandLine);
    }
    if (tracked) {
        const POINT end = m_tracker.GetEndPixel();
        // Only X and Y are replaced by the end pixel's map point; the Z and M read above stay.
        ScreenToMap(end.x, end.y, v.x, v.y);
        SetVertex(i, v);
    }
    return true;
}

bool CMapView::FeatureEditMenu(POINT p) {
    int record = -1;
    CShapeLayer* layer = CurrentShapeLayer(&record);
    // A false return lets OnVertexEditDown go on to the selection box's hit test.
    if (!layer) return false;
    double mx, my;
    ScreenToMap(p.x, p.y, mx, my);
    const SketchVertex m = VertexAt(mx, my);
    const int type = CurrentShapeType();
    const bool pointType = IsPointShapeType(type) || IsMultiPointShapeType(type);
    const bool polyline = IsPolylineShapeType(type);
    HWND view = GetSafeHwnd();
    // The check marks show the layer's current modes; choosing a mode item flips its flag and
    // redraws.
    if (RecognizeHold(view, p)) {
        const VertexAddMode mode = m_vertexMarkers.AddMode();
        UINT chosen = TrackViewMenu(IDR_MENU_FEATURE_EDIT, p, [&](HMENU menu) {
            SetItem(menu, ID_FEATURE_INSERT_VERTEX, !pointType);
            SetItem(menu, ID_FEATURE_INSERT_AT_GPS, !pointType && IsGpsActive());
            SetItem(menu, ID_FEATURE_ADD_TO_HEAD, polyline, mode == VertexAddMode::Head);
            SetItem(menu, ID_FEATURE_ADD_TO_TAIL, polyline, mode == VertexAddMode::Tail);
            SetItem(menu, ID_FEATURE_MOVING, true, layer->IsFeatureMoving());
            SetItem(menu, ID_FEATURE_SIZING, !pointType, layer->IsFeatureSizing());
            SetItem(menu, ID_FEATURE_VERTEX_MOVING, !pointType, layer->IsVertexMoving());
        });
        switch (chosen) {
            case ID_FEATURE_INSERT_VERTEX:
                if (!InsertVertexAt(m, nullptr)) MessageBeep(MB_ICONEXCLAMATION);
                break;
            case ID_FEATURE_INSERT_AT_GPS: {
                SketchVertex gps = m;
                // The press point and the averaged fix are both handed to InsertVertexAt; a fix
                // that is not taken inserts nothing and makes no beep.
                if (GpsCapturePositionAveraged(gps, true) && !InsertVertexAt(m, &gps))
                    MessageBeep(MB_ICONEXCLAMATION);
                break;
            }
            case ID_FEATURE_ADD_TO_HEAD:
                SetVertexAddMode(VertexAddMode::Head);
                break;
            case ID_FEATURE_ADD_TO_TAIL:
                SetVertexAddMode(VertexAddMode::Tail);
                break;
            case ID_FEATURE_MOVING:
                layer->SetFeatureMoving(!layer->IsFeatureMoving());
                Repaint(false);
                break;
            case ID_FEATURE_SIZING:
                layer->SetFeatureSizing(!layer->IsFeatureSizing());
                Repaint(false);
                break;
            case ID_FEATURE_VERTEX_MOVING:
                layer->SetVertexMoving(!layer->IsVertexMoving());
                Repaint(false);
                break;
            default:
                break;
        }
        return true;
    }
    const VertexAddMode mode = m_vertexMarkers.AddMode();
    // With the add mode off, a plain press falls through to the move and resize of the selection
    // box.
    if (mode == VertexAddMode::Off) return false;
    const ShapeRecord* shape = ShpReadShape(layer->GetHandle(), record);
    const uint8_t* points = shape ? ShapeGetPoints(shape) : nullptr;
    const int n = shape ? ShpGetPointCount(shape) : 0;
    // A feature with no points takes the press and adds nothing.
    if (!points || n <= 0) return true;
    const POINT from =
        MapPointToScreen(ShapeLoadPoint(points, mode == VertexAddMode::Head ? 0 : n - 1));
    const bool tracked = m_tracker.TrackLine(view, p.x, p.y, true, from, nullptr);
    if (!tracked && !m_tracker.EndedAsTap()) return true;
    const POINT end = tracked ? m_tracker.GetEndPixel() : p;
    double ex, ey;
    ScreenToMap(end.x, end.y, ex, ey);
    if (!AddVertexAtEnd(mode, VertexAt(ex, ey))) MessageBeep(MB_ICONHAND);
    return true;
}
