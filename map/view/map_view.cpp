/*
 * Runs the map window: it routes commands, turns window messages into handler calls, and keeps the
 * view's transform between client pixels and the map extent. OnCmdMsg first offers each command to
 * the tool, feature, GPS and dialog handlers, then enables or runs the view's own zoom, pan, layer
 * and bookmark commands. Extent changes end in OnRefresh, which refits the transform, gives the
 * tracker its copy, sets the layers' draw extent, stores the extent in the document and
 * invalidates the window. ZoomToExtent calls OnUpdate with hint 1, which skips the refresh, and
 * leaves that refresh to the CenterAt that follows it.
 */
#include "map/view/map_view.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/window_helpers.h"
#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/measure.h"
#include "formats/shape/shape_record.h"
#include "formats/shape/shp_engine.h"
#include "map/layers/feature_layer.h"
#include "map/layers/map_messages.h"
#include "map/services/gps.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/services/script_events.h"
#include "platform/res/resource.h"
#include "platform/sys/thread.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "resources/zres.h"

namespace {
// Set by SetMapScriptObject and returned by GetMapScriptObject; the pointer is stored as given,
// with no AddRef or Release here.
IDispatch* g_mapScriptObject = nullptr;
}

void SetMapScriptObject(IDispatch* object) {
    g_mapScriptObject = object;
}

IDispatch* GetMapScriptObject() {
    return g_mapScriptObject;
}

namespace {

// Null until SetMapViewDialogs is called; while it is null, MapViewDialogs returns a static
// CNoMapViewDialogs instead.
IMapViewDialogs* g_dialogs = nullptr;

// Function keys by their distance from F1.
constexpr UINT kVkF5 = VK_F1 + 4, kVkF11 = VK_F1 + 10, kVkF12 = VK_F1 + 11, kVkF23 = VK_F1 + 22;

// The tracklog's extent (degrees on WGS 1984) in the units of a projected
// map: the bounds of its corners and edge midpoints shifted to the map's
// datum and projected; unchanged when none of them projects.
CDoubleRect TracklogExtentInMapUnits(CCoordSys* cs, const CDoubleRect& degrees) {
    // The 3×3 grid also takes the centre. Sampling the edge midpoints as well as the corners keeps
    // an edge that projects to a curve from being judged by its two ends alone.
    CDoubleRect out;
    bool any = false;
    const double xs[] = {degrees.xmin, (degrees.xmin + degrees.xmax) / 2, degrees.xmax};
    const double ys[] = {degrees.ymin, (degrees.ymin + degrees.ymax) / 2, degrees.ymax};
    for (double lon : xs) {
        for (double lat : ys) {
            double x = lon, y = lat;
            TransformDatum(cs->GetDatum(), x, y, 0, &x, &y, nullptr, true);
            cs->GeographicToProjected(x, y, &x, &y);
            // A sample that does not project to finite numbers is left out of the bounds instead
            // of spoiling them.
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            // The first finite sample seeds the rectangle, so the min and max never start from the
            // default CDoubleRect's values.
            if (!any) out = CDoubleRect(x, y, x, y);
            out.xmin = std::min(out.xmin, x);
            out.xmax = std::max(out.xmax, x);
            out.ymin = std::min(out.ymin, y);
            out.ymax = std::max(out.ymax, y);
            any = true;
        }
    }
    // When no sample projects, the extent stays in degrees, even though the map is in other units.
    return any ? out : degrees;
}

}  // namespace

void SetMapViewDialogs(IMapViewDialogs* dialogs) {
    g_dialogs = dialogs;
}

IMapViewDialogs& MapViewDialogs() {
    static CNoMapViewDialogs none;
    return g_dialogs ? *g_dialogs : none;
}

// ---- creation ----

CMapView::CMapView() {
    // Setting up tolerance, handle size and coordinate format here means they are right before any
    // window exists. UpdateEditToolbars returns early at this point because there is no HWND yet.
    OnPreferencesChanged();
}

CMapView::~CMapView() {
    if (GetSafeHwnd()) DestroyWindow();
}

bool CMapView::PreCreateWindow(CREATESTRUCT& cs, UINT& classStyle) {
    // Without CS_DBLCLKS, Windows sends no WM_LBUTTONDBLCLK, and a double click arrives as two
    // button-downs.
    classStyle |= CS_DBLCLKS;
    return win::View::PreCreateWindow(cs, classStyle);
}

int CMapView::OnCreate(CREATESTRUCT* cs) {
    if (win::View::OnCreate(cs) == -1) return -1;
    WString title = LoadMapString(IDS_APP_TITLE);
    // OnDestroy undoes this by calling SetTrayIcon with 0 and no text.
    SetTrayIcon(1, title.c_str(), false);
    return 0;
}

void CMapView::OnDestroy() {
    // GPS is closed and the tray-blink timer killed while the window still exists, so neither
    // keeps posting to a window that is going away.
    if (IsGpsActive()) CloseGps();
    KillTimer(GetSafeHwnd(), kTimerTrayBlink);
    SetTrayIcon(0, nullptr, false);
}

// A non-null ui marks an update query, which only enables or disables the command; a null ui runs
// it. Returning false leaves an unknown id to other command targets.
bool CMapView::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
    // The tool time-out counts commands the user gave.
    if (!ui) m_commandRouted = true;
    if (OnToolCommand(id, ui)) return true;
    if (OnFeatureCommand(id, ui)) return true;
    if (OnGpsCommand(id, ui)) return true;
    if (OnViewDialogCommand(id, ui)) return true;
    bool known = true;
    bool enabled = true;
    switch (id) {
        case ID_VIEW_ZOOMPREVIOUS:
        case ID_VIEW_ZOOMNEXT:
        case ID_VIEW_FIXEDZOOMIN:
        case ID_VIEW_FIXEDZOOMOUT:
        case ID_VIEW_ZOOMFULLEXTENT:
        case ID_VIEW_REPAINT:
        case ID_VIEW_LAYERS:
        case ID_VIEW_REFRESH:
            break;
        case ID_VIEW_ZOOMTOSELECTED: {
            CDoubleRect shape;
            enabled = HasLayers() &&
                      (HasCurrentFeature() || GetShellServices()->GetFeatureSheetShape(shape) ||
                       MapViewDialogs().GetIdentifySelectionExtent(shape) ||
                       MapViewDialogs().HasFoundFeature());
            break;
        }
        case ID_VIEW_FIND:
            enabled = HasLayers();
            break;
        case ID_VIEW_CENTERONSELECTED:
        case ID_VIEW_ZOOMTOSELECTEDFEATURE:
        case ID_VIEW_GOTOSELECTEDFEATURE:
        // The draw bar's Edit menu names the selected feature's centring
        // and Go To by the feature actions' commands.
        case ID_FEATURE_CENTER:
        case ID_FEATURE_GOTO:
            enabled = HasCurrentFeature();
            break;
        case ID_VIEW_SCALEBAR:
            enabled = HasLayers();
            break;
        default:
            // Every id from the first zoom-to-layer id through the last bookmark id is the view's,
            // with no extra enable check.
            known = (id >= ID_VIEW_ZOOMTOLAYER_FIRST && id <= ID_VIEW_BOOKMARK_LAST);
    }
    if (!known) return false;
    if (ui) {
        ui->Enable(enabled);
        return true;
    }
    (void)code;
    // A disabled command is still reported as handled, but nothing runs.
    if (!enabled) return true;
    CDoubleRect e;
    switch (id) {
        case ID_VIEW_ZOOMPREVIOUS:
            ZoomPrevious();
            break;
        case ID_VIEW_ZOOMNEXT:
            ZoomNext();
            break;
        case ID_VIEW_FIXEDZOOMIN:
        case ID_VIEW_FIXEDZOOMOUT:
            e = GetExtent();
            // Scale enlarges the extent for factors above 1. With m_fixedZoom at 0.5, zoom in
            // halves the extent's width and height and zoom out doubles them.
            e.Scale(id == ID_VIEW_FIXEDZOOMIN ? m_fixedZoom : 1.0 / m_fixedZoom);
            ZoomToExtent(e, true, 1.0);
            break;
        case ID_VIEW_ZOOMTOSELECTED:
            OnZoomToSelected();
            break;
        case ID_VIEW_FIND:
            MapViewDialogs().RunFind(*this);
            Repaint(false);
            break;
        case ID_VIEW_ZOOMFULLEXTENT:
            ZoomToFullExtent();
            break;
        case ID_VIEW_REPAINT:
        case ID_VIEW_SCALEBAR:
            Repaint(false);
            break;
        case ID_VIEW_LAYERS:
            OnLayersCommand();
            break;
        case ID_VIEW_REFRESH:
            // Every layer is invalidated, and the refresh is posted rather than run, so it happens
            // after this command returns.
            if (m_doc) m_doc->GetLayers().InvalidateAll();
            PostRefresh();
            break;
        case ID_VIEW_CENTERONSELECTED:
        case ID_FEATURE_CENTER:
            if (CurrentFeatureExtent(e)) {
                double cx, cy;
                e.GetCenter(cx, cy);
                CenterAt(cx, cy);
            }
            break;
        case ID_VIEW_ZOOMTOSELECTEDFEATURE:
            if (CurrentFeatureExtent(e)) ZoomToExtent(e, true, 1.1);
            break;
        case ID_VIEW_GOTOSELECTEDFEATURE:
        case ID_FEATURE_GOTO:
            if (CurrentFeatureExtent(e)) {
                double cx, cy;
                e.GetCenter(cx, cy);
                SetGoToDestination(cx, cy, nullptr);
                Repaint(true);
            }
            break;
        default:
            // Ids up to ID_VIEW_ZOOMTOLAYER_LAST pick a layer; the rest of the range picks a
            // bookmark.
            if (id <= ID_VIEW_ZOOMTOLAYER_LAST) {
                // Id 2100 is the last layer of the list.
                if (!m_doc) break;
                CLayerList& layers = m_doc->GetLayers();
                // The menu lists layers in reverse. With 5 layers, id 2100 gives index 4 (the
                // last) and id 2104 gives index 0.
                CLayer* layer = layers.GetAt(layers.GetCount() - static_cast<int>(id) + 2099);
                if (!layer) break;  // a stale menu id
                // A shapefile without features has no extent of its own (its
                // layer makes up one about 0,0): the view stays where it is.
                if (ShpHandle shp = layer->GetShapeFile(); shp && ShpCountLiveRecords(shp) == 0) {
                    if (IMainWindow* frame = GetMainWindowServices())
                        frame->SetStatusText(
                            text::Format(u"Layer '%s' has no features.", layer->GetName().c_str())
                                .c_str());
                    break;
                }
                layer->GetExtent(e);
                // Scaling by 1.1 here adds the margin, so ZoomToExtent gets margin 1.0 and adds
                // none of its own.
                e.Scale(1.1);
                ZoomToExtent(e, true, 1.0);
            } else {
                IMainWindow* frame = GetMainWindowServices();
                // Bookmark index is the id minus 2200, so id 2203 asks for bookmark 3. An index
                // the list lacks leaves the view unchanged.
                if (frame && frame->GetBookmarks().GetExtentAt(static_cast<int>(id) - 2200, e))
                    ZoomToExtent(e, true, 1.0);
            }
    }
    return true;
}

void CMapView::OnInitialUpdate() {
    // Extent fallback order: the document's stored map extent, then the full extent of the layers,
    // then the square from -1,-1 to 1,1. A stored extent that is non-finite, flat in either axis
    // or empty is not used.
    CDoubleRect extent = m_doc ? m_doc->GetMapExtent() : CDoubleRect();
    if (!IsFiniteRect(extent) || extent.xmax - extent.xmin == 0 || extent.ymax - extent.ymin == 0 ||
        extent.IsEmpty()) {
        if (!m_doc || m_doc->GetLayers().GetFullExtent(extent, false) == 0 || !IsFiniteRect(extent))
            extent = CDoubleRect(-1, -1, 1, 1);
    }
    extent.Normalize();
    // The transform needs an extent before OnUpdate, whose RecomputeTransform fits that extent to
    // the window.
    m_transform.SetExtent(extent);
    // Hint 0 makes OnUpdate run a full OnRefresh.
    OnUpdate(nullptr, 0);
    double cx, cy;
    extent.GetCenter(cx, cy);
    CenterAt(cx, cy);
    IMainWindow* frame = GetMainWindowServices();
    PreferencesData& prefs = GetPreferences()->Data();
    // Status-bar panes 0 (distance) and 1 (coordinates), with one decimal place; the coordinate
    // switch and format come from the preferences.
    m_tracker.SetReadout(frame ? frame->GetMainStatusBar() : nullptr, 0, 1, 1,
                         prefs.statusbar.coordinates, prefs.statusbar.coordsformat);
    if (frame) {
        frame->SetModeIndicator(static_cast<int>(m_arrowKeyMode));
        frame->SetStatusText(kIdleStatusText);
    }
    ClearDestination();
    // Record -1 leaves no current feature on the newly shown map.
    if (m_doc) m_doc->GetLayers().SetCurrentFeature(nullptr, -1);
    // The tool buttons answer for the map now shown.
    UpdateEditToolbars();
    // Any running GPS is closed. It is reopened only when the map has a usable coordinate system,
    // automatic activation is on and there are layers.
    if (IsGpsActive()) CloseGps();
    if (HasUsableCoordSys() && prefs.gps.autoactivate && HasLayers()) OnGpsActive();
}

void CMapView::OnUpdate(win::DocumentView* sender, LPARAM hint) {
    (void)sender;
    // The tracker takes the map's system again on every update, which also resets its UTM read-out
    // for a changed datum.
    m_tracker.SetCoordSys(MapCoordSys());
    RecomputeTransform();
    // Only hint 0 refreshes here. ZoomToExtent passes 1 because its CenterAt refreshes afterwards,
    // which avoids drawing twice.
    if (hint == 0) OnRefresh();
    StoreDocumentExtent();
    ShowMapScale();
}

void CMapView::ShowMapScale() {
    if (IMainWindow* frame = GetMainWindowServices())
        frame->SetScaleText(ShownScaleDenominator(GetMapScale(true)));
}

RECT CMapView::ClientRect() const {
    // A transform with negative client size gives an empty rectangle rather than an inverted one.
    return RECT{0, 0, std::max(m_transform.ClientWidth(), 0),
                std::max(m_transform.ClientHeight(), 0)};
}

void CMapView::UpdateEditToolbars() {
    IMainWindow* frame = GetMainWindowServices();
    // A view not yet shown answers no update query: nothing to follow yet.
    if (!frame || !GetSafeHwnd()) return;
    using Bar = IMainWindow::ToolBar;
    if (frame->IsToolBarShown(Bar::Browse)) {
        frame->UpdateToolBarStates(Bar::Browse);
        // The action button falls back to Identify when its tool is off.
        if (!frame->IsToolBarButtonEnabled(Bar::Browse, 3)) {
            frame->SetToolBarButton(Bar::Browse, 3, ID_MODE_IDENTIFY, 5);
            frame->UpdateToolBarStates(Bar::Browse);
        }
    }
    // The draw bar is kept in step only when some edit layer exists and the bar is shown.
    if (!AnyEditLayer() || !frame->IsToolBarShown(Bar::Draw)) return;
    frame->UpdateToolBarStates(Bar::Draw);
    // An enabled draw button keeps its command; only a disabled one is reassigned.
    if (frame->IsToolBarButtonEnabled(Bar::Draw, 2)) return;
    // The draw button takes the draw command of an edit layer there is.
    UINT command = ID_MODE_DRAWPOLYGON;
    if (HasEditLayer(DisplayClass::Point))
        command = ID_MODE_DRAWPOINT;
    else if (HasEditLayer(DisplayClass::Line))
        command = m_tools.Current() == kToolPolyline       ? ID_MODE_DRAWPOLYLINE
                  : m_tools.Current() == kToolFreehandLine ? ID_MODE_DRAWFREEHANDLINE
                                                           : ID_MODE_DRAWLINE;
    // The button image index is the command's distance from ID_MODE_SELECT.
    frame->SetToolBarButton(Bar::Draw, 2, command, static_cast<int>(command) - ID_MODE_SELECT);
    frame->UpdateToolBarStates(Bar::Draw);
}

// ---- messages ----

LRESULT CMapView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that return here skip the base window procedure. Those that break (destroy, timer,
    // mouse, cursor, capture change, a keydown other than a consumed Escape) still reach it after
    // their handler.
    switch (msg) {
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                   static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_ERASEBKGND:
            return OnEraseBackground(reinterpret_cast<HDC>(wParam)) ? 1 : 0;
        case WM_KEYDOWN:
            // Escape is consumed only when OnEscapeKey reports that it acted; otherwise the base
            // procedure sees the key.
            if (wParam == VK_ESCAPE && OnEscapeKey()) return 0;
            break;
        case WM_KEYUP:
            OnKeyUp(static_cast<UINT>(wParam));
            return 0;
        case WM_VIEW_REFRESH:
            OnRefresh();
            return 0;
        case WM_VIEW_PREFSCHANGED:
            OnPreferencesChanged();
            return 0;
        case WM_VIEW_FLASHSHAPE:
            OnFlashShape(reinterpret_cast<CFeatureLayer*>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_VIEW_AFTERDRAW:
            OnAfterDraw();
            return 0;
        case WM_GPS_DATA:
            OnGpsData(wParam, lParam);
            return 0;
        case WM_GPS_POSITION:
            return OnGpsPosition(reinterpret_cast<GpsPosition*>(wParam));
        case WM_COMMONDIALOG_CLOSED:
            OnAlertClosed(static_cast<int>(wParam));
            return 0;
        case WM_VIEW_TRAYNOTIFY:
            OnTrayNotify(lParam);
            return 0;
        case WM_TIMER:
            OnTimer(static_cast<uintptr_t>(wParam));
            break;
        case WM_VIEW_GPSCATCHUP:
            CatchUpGps();
            return 0;
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            // The pictures of the view's menus are drawn by the main frame.
            if (wParam == 0 && GetParent(GetSafeHwnd()))
                return SendMessage(GetParent(GetSafeHwnd()), msg, wParam, lParam);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDBLCLK: {
            // The int16_t casts keep negative coordinates when the captured pen is left of or
            // above the client area.
            POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            UINT flags = static_cast<UINT>(wParam);
            if (msg == WM_LBUTTONDOWN)
                OnLButtonDown(flags, p);
            else if (msg == WM_LBUTTONUP)
                OnLButtonUp(flags, p);
            else if (msg == WM_MOUSEMOVE)
                OnMouseMove(flags, p);
            else
                OnLButtonDblClk(flags, p);
            break;
        }
        case WM_SETCURSOR:
            // Only when the cursor is over the view itself and OnSetCursor set a cursor; returning
            // 1 stops the default cursor from replacing it.
            if (reinterpret_cast<HWND>(wParam) == GetSafeHwnd() &&
                OnSetCursor(static_cast<UINT>(LOWORD(lParam))))
                return 1;
            break;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(reinterpret_cast<HWND>(lParam));
            break;
        default:
            break;
    }
    return win::View::WindowProc(msg, wParam, lParam);
}

void CMapView::OnKeyUp(UINT vk) {
    // A function key first goes to a bound command, by its distance from F1, and the built-in
    // action runs only when no bound command ran.
    if (vk >= VK_F1 && vk <= VK_F24) {
        IMainWindow* frame = GetMainWindowServices();
        if (frame && frame->RunBoundKeyCommand(static_cast<int>(vk - VK_F1), 0)) return;
    }
    switch (vk) {
        // Arrow keys return without Default(); the other keys fall through to it.
        case VK_LEFT:
            PanStep(PanDirection::Left);
            return;
        case VK_RIGHT:
            PanStep(PanDirection::Right);
            return;
        case VK_UP:
            // In Zoom mode, Up zooms out and Down zooms in. Vertical pan moves up or down; the
            // remaining mode turns Up and Down into left and right steps.
            if (m_arrowKeyMode == ArrowKeyMode::Zoom)
                OnCmdMsg(ID_VIEW_FIXEDZOOMOUT, 0, nullptr);
            else
                PanStep(m_arrowKeyMode == ArrowKeyMode::VerticalPan ? PanDirection::Up
                                                                    : PanDirection::Left);
            return;
        case VK_DOWN:
            if (m_arrowKeyMode == ArrowKeyMode::Zoom)
                OnCmdMsg(ID_VIEW_FIXEDZOOMIN, 0, nullptr);
            else
                PanStep(m_arrowKeyMode == ArrowKeyMode::VerticalPan ? PanDirection::Down
                                                                    : PanDirection::Right);
            return;
        case kVkF11:
        case kVkF23:
            // The mode cycles through three values: 0, 1, 2, then back to 0. A beep and the
            // frame's mode indicator report the change.
            m_arrowKeyMode = static_cast<ArrowKeyMode>((static_cast<int>(m_arrowKeyMode) + 1) % 3);
            MessageBeep(MB_ICONASTERISK);
            if (IMainWindow* frame = GetMainWindowServices())
                frame->SetModeIndicator(static_cast<int>(m_arrowKeyMode));
            break;
        case kVkF5:
        case kVkF12:
        case VK_F24:
            Repaint(true);
            break;
        default:
            break;
    }
    Default();
}

void CMapView::OnPreferencesChanged() {
    PreferencesData& prefs = GetPreferences()->Data();
    int tolerance = prefs.display.tolerance;
    // The tolerance is in pixels at 96 dots per inch: the same reach of the
    // pen, and markers of the same size, on a denser screen.
    m_vertexMarkers.SetTolerance(tolerance);
    // Handles are twice the vertex-marker size, so they follow the tolerance preference.
    m_tracker.SetHandleSize(m_vertexMarkers.Size() * 2);
    m_tracker.SetCoordinateFormat(prefs.statusbar.coordsformat);
    // The pen tolerance is scaled to the screen's density and paired with the current map units
    // per pixel.
    m_tools.SetPenTolerance(win::theme::Scale(tolerance), m_transform.XScale());
    // The sketch pen is dropped so no gesture continues with the old tolerance.
    m_sketch.DropPen();
    UpdateEditToolbars();
}

// ---- transform ----

double CMapView::RecomputeTransform() {
    // A window without area (minimised) has no transform: keep the last one.
    if (m_transform.Fit())
        m_tools.SetPenTolerance(win::theme::Scale(GetPreferences()->Data().display.tolerance),
                                m_transform.XScale());
    return m_tools.PenTolerance();
}

void CMapView::ScreenToMap(int px, int py, double& x, double& y) const {
    m_transform.ScreenToMap(px, py, x, y);
}

void CMapView::MapToScreen(double x, double y, int& px, int& py) const {
    m_transform.MapToScreen(x, y, px, py);
}

POINT CMapView::MapPointToScreen(const DoublePoint& p) const {
    return m_transform.MapPointToScreen(p);
}

CDoubleRect CMapView::ScreenRectToMap(const RECT& r) const {
    return m_transform.ScreenRectToMap(r);
}

int CMapView::GroundDistanceToPixels(double metres, double latitude) const {
    return m_transform.GroundDistanceToPixels(metres, latitude, MapCoordSys());
}

double CMapView::GetMapScale(bool rounded) const {
    // The dots per inch come from a memory DC compatible with the screen. A zero or negative value
    // gives scale 0, which callers treat as unknown.
    HDC screen = CreateCompatibleDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    DeleteDC(screen);
    if (dpi <= 0) return 0;
    // Screen width in metres. At 96 dpi, a 960-pixel window gives 0.0254 / 96 × 960 = 0.254 m.
    double screenWidth = 0.0254 / dpi * m_transform.ClientWidth();
    if (screenWidth <= 0) return 0;
    const CDoubleRect& extent = m_transform.Extent();
    double cy = extent.ymin + (extent.ymax - extent.ymin) * 0.5;
    CCoordSys* cs = MapCoordSys();
    // The map width is measured along the extent's middle row, from left to right edge. Projected
    // units with a code other than 0 or 9001 are multiplied by their unit factor.
    double mapWidth = MeasureDistanceXY(cs, extent.xmin, cy, extent.xmax, cy);
    if (cs && !cs->IsGeographic() && cs->GetProjectionUnit().code != 0 &&
        cs->GetProjectionUnit().code != 9001)
        mapWidth *= GetUnitFactor(cs->GetProjectionUnit().code);
    double scale = mapWidth / screenWidth;
    if (!std::isfinite(scale)) return 0;
    if (!rounded) return scale;
    // Rounded down by size: 25000.7 gives 25000, 3.47 gives 3.4 and 0.456 gives 0.45.
    if (scale > 10) return std::floor(scale);
    if (scale > 1) return std::floor(scale * 10) * 0.1;
    return std::floor(scale * 100) * 0.01;
}

void CMapView::SetMapScale(double denominator) {
    double current = GetMapScale(false);
    // A non-positive or non-finite request, or an unknown current scale, only beeps.
    if (!(denominator > 0) || !std::isfinite(denominator) || current == 0) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // The extent scales by the ratio of the scales. Going from 1:50000 to 1:25000 gives q = 0.5,
    // which halves the extent.
    double q = denominator / current;
    if (q == 1) return;
    CDoubleRect e = GetExtent();
    e.Scale(q);
    ZoomToExtent(e, true, 1.0);
}

int CMapView::GetCoordinateEntryMode() const {
    return IsGeographicMap() ? 2 : 0;
}

// ---- extents ----

void CMapView::ZoomToExtent(const CDoubleRect& extent, bool recordHistory, double margin) {
    // An empty or non-finite extent or margin leaves the view and the history untouched. History
    // is recorded before the extent changes, so Previous returns to the old view.
    if (extent.IsEmpty() || !IsFiniteRect(extent) || !std::isfinite(margin)) return;
    CDoubleRect e = extent;
    e.Normalize();
    if (recordHistory) PushExtentHistory();
    const CDoubleRect& current = m_transform.Extent();
    double hx = (current.xmax - current.xmin) * 0.1 * 0.5;
    double hy = (current.ymax - current.ymin) * 0.1 * 0.5;
    CDoubleRect shown = e;
    double w = e.xmax - e.xmin, h = e.ymax - e.ymin;
    // Each side grows by half the size times (margin − 1). A width of 100 with margin 1.1 grows 5
    // on each side, to 110. A zero-width extent (a single point) grows instead by 5% of the
    // current width on each side, even at margin 1.0.
    double gx = w == 0 ? hx : w * 0.5 * (margin - 1);
    double gy = h == 0 ? hy : h * 0.5 * (margin - 1);
    shown.xmin -= gx;
    shown.xmax += gx;
    shown.ymin -= gy;
    shown.ymax += gy;
    m_transform.SetExtent(shown);
    // Hint 1 skips OnUpdate's refresh; the CenterAt below pans and refreshes once.
    OnUpdate(nullptr, 1);
    double cx, cy;
    e.GetCenter(cx, cy);
    CenterAt(cx, cy);
}

void CMapView::CenterAt(double x, double y) {
    const CDoubleRect& e = m_transform.Extent();
    // The pan is the offset between the wanted centre and the extent's current centre, with no
    // history entry.
    double dx = x - (e.xmin + (e.xmax - e.xmin) * 0.5);
    double dy = y - (e.ymin + (e.ymax - e.ymin) * 0.5);
    Pan(dx, dy, false);
}

void CMapView::Pan(double dx, double dy, bool recordHistory) {
    // Non-finite steps are dropped before they can reach the transform.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    if (recordHistory) PushExtentHistory();
    m_transform.Offset(dx, dy);
    OnRefresh();
}

void CMapView::PanStep(PanDirection direction) {
    static const int signs[8][2] = {{0, 1},  {0, -1}, {-1, 0},  {1, 0},
                                    {-1, 1}, {1, 1},  {-1, -1}, {1, -1}};
    int d = static_cast<int>(direction);
    // Direction values outside the table's eight rows are ignored.
    if (d < 0 || d > 7) return;
    const CDoubleRect& e = m_transform.Extent();
    // A step is a sixth of the extent in each axis, signed by the table row. An extent 600 wide
    // moves 100 along x for a row whose x sign is 1.
    double dx = (e.xmax - e.xmin) / 6 * signs[d][0];
    double dy = (e.ymax - e.ymin) / 6 * signs[d][1];
    Pan(dx, dy, true);
}

void CMapView::PushExtentHistory() {
    m_history.Push(GetExtent());
}

void CMapView::ZoomPrevious() {
    CDoubleRect before;
    // Stepping through the history records nothing new, so Previous and Next do not add entries to
    // the history they walk.
    if (m_history.Previous(GetExtent(), before)) ZoomToExtent(before, false, 1.0);
}

void CMapView::ZoomNext() {
    CDoubleRect after;
    if (m_history.Next(after)) ZoomToExtent(after, false, 1.0);
}

void CMapView::ZoomAt(double x, double y, double factor, bool recordHistory) {
    CDoubleRect e = GetExtent();
    double w = e.xmax - e.xmin, h = e.ymax - e.ymin;
    e.SetFromCenter(x, y, w, h);
    e.Scale(factor);
    ZoomToExtent(e, recordHistory, 1.0);
}

void CMapView::ZoomToFullExtent() {
    if (!m_doc) return;
    CLayerList& layers = m_doc->GetLayers();
    CDoubleRect e;
    if (layers.GetCount() > 0) {
        // With layers, a zero result means nothing is visible, and the user is told instead of the
        // view moving.
        if (layers.GetFullExtent(e, true) == 0) {
            ShowMapMessage(IDS_NO_VISIBLE_LAYERS, MB_OK | MB_ICONEXCLAMATION, kBeepNone);
            return;
        }
        ZoomToExtent(e, true, 1.1);
        return;
    }
    // Without layers, the view needs a known coordinate system. It then uses the visible tracklog
    // (projected for projected maps), or the whole world for a geographic map. Neither case
    // records history.
    CCoordSys* cs = MapCoordSys();
    if (!cs || cs->IsUnknown()) return;
    CTracklogLayer& track = layers.GetTracklog();
    if (track.IsVisible()) {
        track.GetExtent(e);
        if (!cs->IsGeographic()) e = TracklogExtentInMapUnits(cs, e);
        ZoomToExtent(e, false, 1.1);
    } else if (cs->IsGeographic()) {
        ZoomToExtent(CDoubleRect(-180, -90, 180, 90), false, 1.0);
    }
}

void CMapView::OnRefresh() {
    RecomputeTransform();
    win::BeginWaitCursor();
    // The size is read after RecomputeTransform so the tracker and layers get the refitted client
    // area.
    int width = m_transform.ClientWidth(), height = m_transform.ClientHeight();
    m_tracker.SetTransform(RECT{0, 0, width, height}, GetExtent());
    // Images are decoded for the new extent when the paint draws them,
    // where a tap or Escape stops them (and at start, after the window
    // shows).
    if (m_doc) m_doc->GetLayers().SetDrawExtent(GetExtent(), width, height, true);
    win::EndWaitCursor();
    // Pans and the final centring of a zoom end here: the document keeps
    // the extent shown, so a saved map opens where it was left.
    StoreDocumentExtent();
    // A resize refits the extent without an update: the pane follows.
    ShowMapScale();
    // Marking the buffer invalid, and not interrupted, makes the next paint redraw everything for
    // the new extent.
    m_buffer.SetValid(false);
    m_buffer.SetInterrupted(false);
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, false);
}

void CMapView::StoreDocumentExtent() {
    // Only a map with layers, a finite extent and a window with area is written back to the
    // document.
    if (HasLayers() && IsFiniteRect(GetExtent()) && m_transform.HasArea())
        m_doc->SetMapExtent(GetExtent());
}

void CMapView::PostRefresh() {
    // Posting instead of sending defers the refresh until the current message is finished; without
    // a window nothing is posted.
    if (GetSafeHwnd()) PostMessage(GetSafeHwnd(), WM_VIEW_REFRESH, 0, 0);
}

// ---- selection, destination, tools ----

void CMapView::SetGoToDestination(double x, double y, const WString* label) {
    // With no label, the resource string is used, or "MARK" when that string is empty. A label
    // given as empty stays empty.
    WString text = label ? *label : LoadMapString(IDS_GOTO_DEFAULT_LABEL);
    if (text.empty() && !label) text = u"MARK";
    // The arrival alert is armed only when the destination-alert preference is above zero.
    const bool arm = GetPreferences()->Data().location.dstalert > 0;
    m_destination.Set(x, y, text, IsGeographicMap(), MapCoordSys(), arm, sys::GetTickCount64());
    FireScriptEvent(GetNavigationScriptObject(), kEventOnGoto, false, 0);
}

void CMapView::ClearDestination() {
    m_destination.Clear();
}

// ---- helpers ----

bool CMapView::HasLayers() const {
    return m_doc && m_doc->GetLayers().GetCount() > 0;
}

bool CMapView::HasCurrentFeature() const {
    // Record -1 means no current feature, even when a layer is set.
    return m_doc && m_doc->GetLayers().GetCurrentFeatureLayer() &&
           m_doc->GetLayers().GetCurrentFeatureRecord() != -1;
}

bool CMapView::CurrentFeatureExtent(CDoubleRect& extent) const {
    if (!HasCurrentFeature()) return false;
    CLayer* layer = m_doc->GetLayers().GetCurrentFeatureLayer();
    ShpHandle shp = layer->GetShapeFile();
    if (!shp) return false;
    ShapeRecord* shape = ShpReadShape(shp, m_doc->GetLayers().GetCurrentFeatureRecord());
    // False when the shape cannot be read or its bounds are not finite.
    return shape && ShpGetShapeBounds(shape, &extent) && IsFiniteRect(extent);
}

void CMapView::OnZoomToSelected() {
    CDoubleRect e;
    e.SetEmpty();
    // The current feature first, else the feature the modeless sheet shows,
    // the identify window's, the one Find marked.
    if (!CurrentFeatureExtent(e) && !GetShellServices()->GetFeatureSheetShape(e) &&
        !MapViewDialogs().GetIdentifySelectionExtent(e) &&
        !MapViewDialogs().GetFoundFeatureExtent(e))
        e.SetEmpty();
    // An empty extent changes nothing.
    ZoomToExtent(e, true, 1.25);
}

void CMapView::OnLayersCommand() {
    if (!m_doc) return;
    // Closing the layers dialog counts as a change when the dialog reports one or the list flags
    // one itself. Only then is the document marked modified and fully updated; otherwise the map
    // is just repainted.
    bool changed = MapViewDialogs().RunLayers(*this);
    if (changed || m_doc->GetLayers().LayersChanged()) {
        m_doc->SetModifiedFlag(true);
        CLayerList& layers = m_doc->GetLayers();
        if (layers.GetEditLayer(DisplayClass::Point) || layers.GetEditLayer(DisplayClass::Line) ||
            layers.GetEditLayer(DisplayClass::Polygon))
            if (IMainWindow* frame = GetMainWindowServices()) frame->RefreshEditToolbar();
        OnUpdate(nullptr, 0);
        UpdateEditToolbars();
    } else {
        Repaint(false);
    }
}

void CMapView::Repaint(bool erase) {
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, erase);
}

bool CMapView::IsGeographicMap() const {
    CCoordSys* cs = MapCoordSys();
    return cs && cs->IsGeographic();
}

CCoordSys* CMapView::MapCoordSys() const {
    return m_doc ? m_doc->GetMapCoordSys() : nullptr;
}
