// The pen tools of the map view: choosing a tool, the commands' enable and
// check states, pen down, move, up and double tap per tool, the panning
// frame's taps, the crosshair, the cursors and the sketch buffer.
#include <algorithm>
#include <cmath>

#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "map/layers/feature_layer.h"
#include "map/services/gps.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/services/script_events.h"
#include "map/view/map_view.h"
#include "platform/res/resource.h"
#include "platform/win/theme.h"

namespace {

// A drag whose shorter side stays below this (pixels at 96 dpi) is a tap.
constexpr int kTapThreshold = 8;

}  // namespace

// ---- choosing a tool ----

bool CMapView::SetCurrentTool(MapToolId tool, bool invalidate) {
    // Choose's result is returned as is. When invalidate is true, the repaint happens even if the
    // choice was refused.
    bool chosen = m_tools.Choose(tool);
    if (invalidate) Repaint(false);
    return chosen;
}

bool CMapView::HasEditLayer(DisplayClass c) const {
    // There is one edit layer per display class, and with no document none exist.
    return m_doc && m_doc->GetLayers().GetEditLayer(c) != nullptr;
}

bool CMapView::AnyEditLayer() const {
    return HasEditLayer(DisplayClass::Point) || HasEditLayer(DisplayClass::Line) ||
           HasEditLayer(DisplayClass::Polygon);
}

bool CMapView::OnToolCommand(UINT id, CCmdUI* ui) {
    // A false return leaves ids outside the mode range, or ids with no tool, to other handlers.
    // With ui set this only updates the command's state; without ui it carries the command out.
    if (id < ID_MODE_FIRST || id > ID_MODE_LAST) return false;
    MapToolId tool = MapToolOfCommand(id);
    if (tool == kToolNone) return false;
    const bool current = m_tools.Current() == tool;
    const bool sketching = m_sketch.IsActive();
    const bool addingVertices = m_vertexMarkers.AddMode() != VertexAddMode::Off;
    CCoordSys* cs = MapCoordSys();
    // By default a tool is enabled unless a sketch is active, and checked only when current.
    bool enabled = !sketching;
    bool checked = current;
    switch (tool) {
        case kToolIdentify:
            enabled = HasLayers() && !sketching;
            break;
        case kToolMeasure:
        case kToolMeasureRadial:
        case kToolMeasureFreehand:
            // Measuring needs a known map coordinate system.
            enabled = cs && !cs->IsUnknown() && !sketching;
            break;
        case kToolHyperlink: {
            bool links = m_doc && m_doc->GetLayers().AnyHasHyperlink();
            enabled = links && !sketching;
            // Hyperlink shows checked only while some layer has a hyperlink, so a current tool
            // with nothing to follow does not look chosen.
            checked = current && links;
            break;
        }
        case kToolSelect:
            enabled = AnyEditLayer() && !sketching;
            checked = current && AnyEditLayer();
            break;
        case kToolVertexEdit:
            enabled = AnyEditLayer() && HasCurrentFeature() && !sketching;
            checked = current && AnyEditLayer();
            break;
        case kToolPoint:
            enabled = HasEditLayer(DisplayClass::Point) && !sketching;
            checked = current && HasEditLayer(DisplayClass::Point);
            break;
        case kToolLine:
        case kToolFreehandLine:
            enabled = HasEditLayer(DisplayClass::Line) &&
                      (!sketching || (tool == kToolFreehandLine && current));
            checked = current && HasEditLayer(DisplayClass::Line);
            break;
        case kToolPolyline:
            // Polyline stays enabled during a sketch, because choosing it again finishes the
            // sketch through BeginOrFinishSketch. It also shows checked while vertices are being
            // added.
            enabled = HasEditLayer(DisplayClass::Line);
            checked = HasEditLayer(DisplayClass::Line) && (current || addingVertices);
            break;
        case kToolRectangle:
        case kToolEllipse:
        case kToolCircle:
            enabled = HasEditLayer(DisplayClass::Polygon) && !sketching;
            checked = current && HasEditLayer(DisplayClass::Polygon);
            break;
        case kToolFreehandPolygon:
            enabled = HasEditLayer(DisplayClass::Polygon) && (!sketching || current);
            checked = current && HasEditLayer(DisplayClass::Polygon);
            break;
        case kToolPolygon:
            enabled = HasEditLayer(DisplayClass::Polygon);
            checked = HasEditLayer(DisplayClass::Polygon) && (current || addingVertices);
            break;
        default:
            break;
    }
    if (ui) {
        ui->Enable(enabled);
        ui->SetCheck(checked ? 1 : 0);
        return true;
    }
    // A disabled command is swallowed: it is reported handled, but nothing is done.
    if (!enabled) return true;
    // Clean-up of the old tool runs only when switching to a different one.
    if (!current) LeaveToolFor(tool);
    switch (tool) {
        case kToolMeasure:
            // Choosing measure while it is already current finishes the measure. Choosing it fresh
            // starts with an emptied sketch buffer.
            if (current) {
                SetCurrentTool(tool);
                FinishMeasure();
            } else {
                SetCurrentTool(tool);
                ReserveSketch(0);
            }
            break;
        case kToolSelect:
        case kToolVertexEdit:
            SetCurrentTool(tool);
            Repaint(false);
            break;
        case kToolPolyline:
        case kToolPolygon:
            // While vertices are being added, the command switches that mode off instead of
            // starting a sketch, and the current tool stays as it was.
            if (addingVertices) {
                m_vertexMarkers.SetAddMode(VertexAddMode::Off);
                break;
            }
            SetCurrentTool(tool);
            BeginOrFinishSketch(tool == kToolPolyline ? SketchKind::Line : SketchKind::Polygon);
            break;
        default:
            SetCurrentTool(tool);
            break;
    }
    return true;
}

// Another tool is chosen: the measure line goes with the measure tool, and
// a capture tool takes the Go To mark off the map as well.
void CMapView::LeaveToolFor(MapToolId tool) {
    bool repaint = false;
    // Measure points sit in the sketch buffer while no sketch is active. They are emptied only
    // when measure is the tool being left.
    if (m_tools.Current() == kToolMeasure && !m_sketch.IsActive() && m_sketch.Count() > 0) {
        ReserveSketch(0);
        repaint = true;
    }
    // The range test relies on the capture tools lying between kToolPoint and kToolFreehandPolygon
    // in the tool id order.
    if (tool >= kToolPoint && tool <= kToolFreehandPolygon && m_destination.IsSet()) {
        ClearDestination();
        repaint = true;
    }
    if (repaint) Repaint(false);
}

void CMapView::FinishMeasure() {
    // A single vertex gives no measure, but the buffer is emptied either way.
    if (m_sketch.Count() > 1) {
        std::vector<DoublePoint> points(static_cast<size_t>(m_sketch.Count()));
        for (int i = 0; i < m_sketch.Count(); ++i)
            points[static_cast<size_t>(i)] =
                DoublePoint{m_sketch.Vertices()[i].x, m_sketch.Vertices()[i].y};
        MeasurePolyline(GetPreferences()->Data().display.units, MapCoordSys(), m_sketch.Count(),
                        points.data());
    }
    Repaint(false);
    ReserveSketch(0);
}

// ---- the panning frame and the crosshair ----

int CMapView::HitTestPanningFrame(POINT p) const {
    // Returns -1 when the frame preference is off or the point is outside the band. The band runs
    // from the client edge to the inner rectangle, both edges inclusive. Corners are tested first.
    // For example, with client 0..400 and inner 20..380 on both axes, (10,10) is UpLeft, (200,10)
    // is Up, (10,200) is Left and (200,200) is -1.
    if (!GetPreferences()->Data().display.panframe) return -1;
    const RECT& c = m_panFrame.ClientRect();
    const RECT& i = m_panFrame.InnerRect();
    const int x = p.x, y = p.y;
    const bool top = c.top <= y && y <= i.top;
    const bool bottom = i.bottom <= y && y <= c.bottom;
    const bool left = c.left <= x && x <= i.left;
    const bool right = i.right <= x && x <= c.right;
    const bool midX = i.left < x && x < i.right;
    const bool midY = i.top < y && y < i.bottom;
    if (left && top) return static_cast<int>(PanDirection::UpLeft);
    if (right && top) return static_cast<int>(PanDirection::UpRight);
    if (left && bottom) return static_cast<int>(PanDirection::DownLeft);
    if (right && bottom) return static_cast<int>(PanDirection::DownRight);
    if (midX && top) return static_cast<int>(PanDirection::Up);
    if (midX && bottom) return static_cast<int>(PanDirection::Down);
    if (left && midY) return static_cast<int>(PanDirection::Left);
    if (right && midY) return static_cast<int>(PanDirection::Right);
    return -1;
}

void CMapView::DrawCrosshair(POINT p) {
    HWND h = GetSafeHwnd();
    if (!h) return;
    // Callers erase an old crosshair by drawing it again at its point, so each erase pairs with an
    // earlier draw at the same point.
    HDC dc = GetDC(h);
    Crosshair::Draw(dc, ClientRect(), p);
    ReleaseDC(h, dc);
}

// ---- pen input ----

void CMapView::OnLButtonDown(UINT flags, POINT p) {
    (void)flags;
    // The pen point is recorded before any early return, so TrackFromPen and the script handlers
    // see it.
    m_tools.SetLastPen(p);
    // A press inside the frame does nothing here; OnLButtonUp does the panning.
    if (HitTestPanningFrame(p) != -1) return;  // the frame pans on pen-up
    HWND h = GetSafeHwnd();
    const MapToolId tool = m_tools.Current();
    bool crosshair = false;
    // Configured tools get both the screen and map position and a crosshair. Their script event
    // fires at the end of this method.
    if (IsConfiguredTool(tool)) {
        crosshair = true;
        double mx, my;
        ScreenToMap(p.x, p.y, mx, my);
        m_tools.SetPointer(p, mx, my);
    } else {
        switch (tool) {
            case kToolZoomIn:
            case kToolZoomOut: {
                // A pen that went up without moving tracked nothing: that is
                // a tap, which zooms at its point. Escape or the right
                // button leave the map as it is.
                if (!m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandRectangle) &&
                    m_tracker.LastEnd() != CMapTracker::TrackEnd::PenUp)
                    break;
                RECT r = m_tracker.m_rect;
                // The drag can run in any direction, so the corners are put in order before the
                // rectangle is converted to map coordinates.
                if (r.left > r.right) std::swap(r.left, r.right);
                if (r.top > r.bottom) std::swap(r.top, r.bottom);
                CDoubleRect box = ScreenRectToMap(r);
                double cx, cy;
                box.GetCenter(cx, cy);
                // A drag shorter than the scaled threshold on either side counts as a tap and
                // zooms at its centre.
                if (m_tracker.GetShortSide() < win::theme::Scale(kTapThreshold)) {
                    if (tool == kToolZoomIn)
                        ZoomInAt(cx, cy);
                    else
                        ZoomOutAt(cx, cy);
                } else if (tool == kToolZoomIn) {
                    ZoomToExtent(box, true, 1.0);
                } else {
                    // The extent shown shrinks into the dragged box: the new
                    // extent is to the old as the old is to the box (w / r
                    // twice over; once would only centre the map on the box).
                    double w = GetExtent().xmax - GetExtent().xmin;
                    double bw = box.xmax - box.xmin;
                    // A zero-width extent or box would divide by zero, so this falls back to
                    // zooming out at the centre.
                    if (w == 0 || bw == 0) {
                        ZoomOutAt(cx, cy);
                    } else {
                        // For example, a 1000-unit-wide extent and a 250-unit-wide box give a
                        // factor of 4 × 4 = 16.
                        box.Scale(w / bw * (w / bw));
                        ZoomToExtent(box, true, 1.0);
                    }
                }
                break;
            }
            case kToolPan:
                // The window captures the pen so that moves and the pen-up arrive even outside it.
                // Drawing stays off until EndPanDrag.
                SetCapture(h);
                m_tools.StartPan(p);
                EnableDrawing(false);
                break;
            case kToolMeasure:
                // Once the sketch has points, the rubber band runs from the last vertex. A drag
                // adds its end point and a tap adds the pen-down point. With an empty sketch, the
                // crosshair marks where OnLButtonUp adds the first vertex.
                if (m_sketch.Count() > 0) {
                    POINT last = m_sketch.ScreenPoints()[m_sketch.Count() - 1];
                    if (m_tracker.TrackLine(h, p.x, p.y, true, last, nullptr)) {
                        POINT end = m_tracker.GetEndPixel();
                        double mx, my;
                        ScreenToMap(end.x, end.y, mx, my);
                        AddSketchPoint(mx, my);
                    } else if (m_tracker.EndedAsTap()) {
                        // A click: the vertex where the pen went down.
                        double mx, my;
                        ScreenToMap(p.x, p.y, mx, my);
                        AddSketchPoint(mx, my);
                    }
                } else {
                    crosshair = true;  // the first vertex comes on pen-up
                }
                break;
            case kToolMeasureRadial:
                // The circle is tracked and measured during pen-down, and the tracker holds the
                // pen until it goes up.
                if (m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandCircle)) {
                    POINT s = m_tracker.GetStartPoint(), e = m_tracker.GetEndPixel();
                    DoublePoint centre, edge;
                    ScreenToMap(s.x, s.y, centre.x, centre.y);
                    ScreenToMap(e.x, e.y, edge.x, edge.y);
                    MeasureRadial(GetPreferences()->Data().display.units, MapCoordSys(), centre,
                                  edge);
                }
                break;
            case kToolMeasureFreehand:
                // Moves draw and collect the line, and the pen-up measures it.
                m_freehand.Begin(p);
                break;
            case kToolIdentify:
            case kToolHyperlink:
            case kToolGoTo:
                crosshair = true;
                break;
            case kToolAdvancedSelect: {
                // The track result is ignored. Only a drag ended by pen-up selects, so Escape or
                // the right button select nothing.
                m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandRectangle);
                RECT r = m_tracker.m_rect;
                if (r.left > r.right) std::swap(r.left, r.right);
                if (r.top > r.bottom) std::swap(r.top, r.bottom);
                if (m_tracker.LastEnd() == CMapTracker::TrackEnd::PenUp)
                    AdvancedSelect(ScreenRectToMap(r), m_tracker.GetShortSide());
                break;
            }
            case kToolSelect:
            case kToolVertexEdit:
            case kToolPoint:
            case kToolLine:
            case kToolPolyline:
            case kToolFreehandLine:
            case kToolRectangle:
            case kToolPolygon:
            case kToolCircle:
            case kToolEllipse:
            case kToolFreehandPolygon:
                // Each edit tool decides for itself whether the crosshair shows.
                crosshair = OnEditToolDown(tool, p);
                break;
            default:
                // Other tools track a plain line band and throw the result away.
                m_tracker.TrackWithStyle(h, p.x, p.y, true, CMapTracker::kBandLine);
                break;
        }
    }
    if (crosshair) {
        m_crosshair.Show(p);
        DrawCrosshair(p);
    }
    if (IsConfiguredTool(tool))
        if (IMainWindow* frame = GetMainWindowServices()) {
            // m_penHeld is true only while the script's handler runs, so TrackFromPen works only
            // from inside that handler.
            m_penHeld = true;
            frame->FireCommandEvent(static_cast<UINT>(tool - kToolConfiguredBase),
                                    kEventOnPointerDown);
            m_penHeld = false;
        }
}

bool CMapView::TrackFromPen(int style, CDoubleRect& rect) {
    HWND h = GetSafeHwnd();
    // A track is refused outside a pointer-down or pointer-move script handler, or once one track
    // has already been taken.
    if (!h || !m_penHeld) return false;
    // The tracker takes the pen until it goes up: a second request of the
    // same handler finds it up.
    m_penHeld = false;
    // The crosshair is erased so it does not stay drawn under the band.
    if (m_crosshair.IsShown()) {
        DrawCrosshair(m_crosshair.Point());
        m_crosshair.Hide();
    }
    const POINT p = m_tools.LastPen();
    if (!m_tracker.TrackWithStyle(h, p.x, p.y, true, style)) return false;
    rect =
        style == CMapTracker::kBandEllipse ? m_tracker.GetEllipseRect() : m_tracker.GetTrackRect();
    rect.Normalize();
    return true;
}

void CMapView::OnMouseMove(UINT flags, POINT p) {
    m_tools.SetLastPen(p);
    // The readout follows every move, including moves with the pen up.
    m_tracker.UpdateReadout(&p);
    // The crosshair follows the pen: it is erased at its old point and drawn at the new one.
    if (m_crosshair.IsShown()) {
        DrawCrosshair(m_crosshair.Point());
        m_crosshair.Show(p);
        DrawCrosshair(p);
    }
    // Everything after this runs only while the left button is held.
    if (!(flags & MK_LBUTTON)) return;
    const MapToolId tool = m_tools.Current();
    if (IsConfiguredTool(tool)) {
        double mx, my;
        ScreenToMap(p.x, p.y, mx, my);
        m_tools.SetPointer(p, mx, my);
        if (IMainWindow* frame = GetMainWindowServices()) {
            m_penHeld = true;
            frame->FireCommandEvent(static_cast<UINT>(tool - kToolConfiguredBase),
                                    kEventOnPointerMove);
            m_penHeld = false;
        }
        return;
    }
    if (tool == kToolPan) {
        if (!m_tools.IsPanning()) return;
        POINT last = m_tools.PanLast();
        // The scroll is by the step since the last move. For example, a move from (100,100) to
        // (103,98) scrolls 3 pixels right and 2 up, one axis at a time. The uncovered strips are
        // invalidated for repainting.
        int dx = p.x - last.x, dy = p.y - last.y;
        HWND h = GetSafeHwnd();
        if (dx != 0)
            ScrollWindowEx(h, dx, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
        if (dy != 0)
            ScrollWindowEx(h, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
        m_tools.MovePan(p);
        return;
    }
    if (tool == kToolMeasureFreehand) {
        HWND h = GetSafeHwnd();
        HDC dc = GetDC(h);
        // The new segment is drawn straight onto the window with the freehand pen, and the DC is
        // restored afterwards.
        int saved = SaveDC(dc);
        SelectObject(dc, m_freehand.Pen());
        POINT last = m_freehand.Last();
        MoveToEx(dc, last.x, last.y, nullptr);
        LineTo(dc, p.x, p.y);
        RestoreDC(dc, saved);
        ReleaseDC(h, dc);
        AddFreehandPoint(p);
    }
    // This runs for every remaining tool while the button is held, not only for freehand.
    m_freehand.SetLast(p);
}

void CMapView::EndPanDrag(bool pan, POINT p) {
    // EndPan comes before ReleaseCapture. When ReleaseCapture triggers OnCaptureChanged, that call
    // then finds no pan and returns at once.
    if (!m_tools.IsPanning()) return;
    m_tools.EndPan();
    if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
    EnableDrawing(true);
    if (!pan) {
        // The drag was broken off: show the map where it was.
        OnRefresh();
        return;
    }
    POINT start = m_tools.PanStart();
    // Pixel offsets become map units through the view scales. The x sign is flipped because the
    // map follows the pen, and y is not flipped because screen y grows downward. For example, a
    // drag 50 pixels right at 2 pixels per unit gives dx = -25.
    double dx = (start.x - p.x) / GetXScale();
    double dy = (p.y - start.y) / GetYScale();
    Pan(dx, dy, true);
}

void CMapView::OnCaptureChanged(HWND newHolder) {
    // Losing capture to another window breaks the pan off and restores the map.
    if (newHolder != GetSafeHwnd()) EndPanDrag(false, POINT{});
    // Whatever the gesture was, the GPS drawing it held back comes once
    // the view has finished with the pen.
    if (m_gpsHeldBack && GetSafeHwnd()) PostMessage(GetSafeHwnd(), WM_VIEW_GPSCATCHUP, 0, 0);
}

// Escape while the pen is down with a tap tool (the crosshair shows until
// the pen goes up) breaks the tap off, as it breaks off a tracked drag: the
// crosshair goes and the pen-up identifies, marks or places nothing (a
// configured tool's script still hears its pen-up, as it heard the down).
bool CMapView::OnEscapeKey() {
    // A pan being dragged is broken off: the map shows where it was and the
    // pen-up moves nothing.
    if (m_tools.IsPanning()) {
        EndPanDrag(false, POINT{});
        return true;
    }
    // Without a shown crosshair, Escape is left to other handlers.
    if (!m_crosshair.IsShown()) return false;
    DrawCrosshair(m_crosshair.Point());
    m_crosshair.Hide();
    return true;
}

void CMapView::OnLButtonUp(UINT flags, POINT p) {
    (void)flags;
    // A pen-up inside the frame breaks off any drag, erases the crosshair and pans one step
    // instead of running the tool.
    int direction = HitTestPanningFrame(p);
    if (direction != -1) {
        if (m_tools.IsPanning()) EndPanDrag(false, p);
        if (m_crosshair.IsShown()) {
            DrawCrosshair(m_crosshair.Point());
            m_crosshair.Hide();
        }
        PanStep(static_cast<PanDirection>(direction));
        return;
    }
    // The tap tools act on the pen-up of their own pen-down (which showed
    // the crosshair): not on one left over from a drag broken off by Escape
    // or by another window.
    const bool tapped = m_crosshair.IsShown();
    if (tapped) {
        DrawCrosshair(m_crosshair.Point());
        m_crosshair.Show(p);
        m_crosshair.Hide();
    }
    const MapToolId tool = m_tools.Current();
    double mx, my;
    // The map point is computed once, for whichever branch runs.
    ScreenToMap(p.x, p.y, mx, my);
    if (IsConfiguredTool(tool)) {
        m_tools.SetPointer(p, mx, my);
        if (IMainWindow* frame = GetMainWindowServices())
            frame->FireCommandEvent(static_cast<UINT>(tool - kToolConfiguredBase),
                                    kEventOnPointerUp);
        // A configured tool's pen-up event fires whether or not a tap was broken off.
        return;
    }
    switch (tool) {
        case kToolPan:
            EndPanDrag(true, p);
            break;
        case kToolMeasure:
            // Measure adds a vertex only on an unbroken tap. Dragged vertices were already added
            // during pen-down.
            if (tapped) AddSketchPoint(mx, my);
            break;
        case kToolMeasureFreehand:
            // Freehand takes the pen-up point as its last vertex and measures whether or not the
            // crosshair showed.
            AddFreehandPoint(p);
            MeasureFreehand();
            break;
        case kToolIdentify:
            if (tapped) IdentifyAt(mx, my);
            break;
        case kToolHyperlink:
            if (tapped) HyperlinkAt(mx, my);
            break;
        case kToolGoTo:
            if (!tapped) break;
            SetGoToDestination(mx, my, nullptr);
            Repaint(false);
            break;
        default:
            // Edit tools receive the tapped flag and decide for themselves how to react.
            OnEditToolUp(tool, p, tapped);
            break;
    }
}

void CMapView::OnLButtonDblClk(UINT flags, POINT p) {
    (void)flags;
    m_tools.SetLastPen(p);
    // A double tap inside the frame is ignored.
    if (HitTestPanningFrame(p) != -1) return;
    OnEditToolDoubleTap(p);
}

bool CMapView::OnSetCursor(UINT hitTest) {
    // Returning false outside the client area, or when the tool has no cursor, leaves the cursor
    // to default handling.
    if (hitTest != HTCLIENT) return false;
    const MapToolInfo* info = FindMapTool(m_tools.Current());
    if (!info || !info->cursor) return false;
    HCURSOR cursor = LoadCursor(res::GetProgramModule(), info->cursor);
    if (!cursor) return false;
    SetCursor(cursor);
    return true;
}

// ---- the sketch buffer ----

void CMapView::ReserveSketch(int count) {
    m_sketch.Reserve(count);
}

bool CMapView::AddSketchVertex(const SketchVertex& v) {
    m_sketch.Reserve(m_sketch.Count() + 1);
    // A vertex that repeats the last one is refused silently, while a full buffer is refused with
    // a beep.
    if (m_sketch.RepeatsLast(v)) return false;
    if (m_sketch.IsFull()) {
        MessageBeep(MB_ICONHAND);
        return false;
    }
    int px, py;
    // The screen position is stored with the vertex; the measure tool's rubber band starts from
    // it.
    MapToScreen(v.x, v.y, px, py);
    m_sketch.Append(v, POINT{px, py});
    if (HWND h = GetSafeHwnd()) {
        HDC dc = GetDC(h);
        // The sketch is redrawn straight onto the window, without waiting for a paint.
        DrawSketch(dc);
        ReleaseDC(h, dc);
    }
    return true;
}

bool CMapView::AddSketchPoint(double x, double y) {
    SketchVertex v;
    v.x = x;
    v.y = y;
    v.z = 0;
    // Points added this way have zero height and no measure value.
    v.m = kNoDataMeasure;
    return AddSketchVertex(v);
}
