/*
 * Provides three things: the Vertex dialog, which edits one sketch vertex and can fill it from the
 * GPS with a single capture or by averaging; the Relative Vertex dialog, which places a new vertex
 * by azimuth, length and slope from a reference vertex or the current GPS position; and an
 * owner-drawn list of a shape's vertices. Averaging ties the dialog to the view: StartAveraging
 * registers the dialog window as the view's averaging listener, each WM_AVERAGING_GPSFIX message
 * refreshes the vertex and the count, and OnDestroy stops averaging and unregisters. The Do and
 * Run functions copy the edited vertex back only on OK.
 */
#include "map/dialogs/vertex_dlg.h"

#include <cmath>
#include <numbers>

#include "core/text_helpers.h"
#include "core/window_helpers.h"
#include "formats/shape/shape_geometry.h"
#include "map/dialogs/coord_ddx.h"
#include "map/map_messages.h"
#include "map/services/gps.h"
#include "map/services/preferences.h"
#include "map/services/view_messages.h"
#include "map/view/dialog_seams.h"
#include "platform/win/commctrl.h"
#include "platform/win/theme.h"
#include "resources/zres.h"

namespace {

// Multiplying radians by this gives degrees; dividing degrees by it gives radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// A null view gives a null owner window.
HWND ViewWindow(IDialogMapView* view) {
    return view ? view->ViewWindow() : nullptr;
}

}  // namespace

// ---- the Vertex dialog ----

CVertexDlg::CVertexDlg(IDialogMapView* view, int shapeType, const SketchVertex& vertex,
                       bool startAveraging, HWND parent)
    : CDialogExt(IDD_VERTEX, parent ? parent : ViewWindow(view)),
      m_view(view),
      m_hasZ(ShapeTypeHasZ(shapeType)),
      m_hasM(ShapeTypeHasM(shapeType)),
      m_geographic(view && view->GetCoordinateEntryMode() == kCoordinateDms),
      m_vertex(vertex),
      m_finishWhenAveraged(startAveraging) {}

CVertexDlg::~CVertexDlg() = default;

// Shows how many readings are still needed, "OK" at the target, and "+k" once over it, where k is
// the total averaged. With target 10: 7 averaged gives "3", 10 gives "OK", and 12 gives "+12".
WString CVertexDlg::CountText(int target, int averaged) {
    const int n = target - averaged;
    if (n == 0) return u"OK";
    if (n > 0) return text::Format(u"%d", n);
    return text::Format(u"+%d", averaged);
}

int CVertexDlg::AveragingTarget() const {
    return GetPreferences()->Data().gps.averagingVertex;
}

bool CVertexDlg::OnInitDialog() {
    bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    m_gpsButton.AutoLoad(GetSafeHwnd(), IDC_VERTEX_GPS, IDB_GPS_BUTTON_UP, IDB_GPS_BUTTON_DOWN,
                         IDB_GPS_BUTTON_FOCUS, IDB_GPS_BUTTON_DISABLED);
    // The GPS button is enabled only if GPS is active when the dialog opens.
    EnableWindow(GetDlgItem(IDC_VERTEX_GPS), IsGpsActive());
    m_gpsButton.Refresh();
    EnableEdits(true);
    // Progress and count stay hidden until averaging starts.
    ShowWindow(GetDlgItem(IDC_VERTEX_PROGRESS), SW_HIDE);
    ShowWindow(GetDlgItem(IDC_VERTEX_COUNT), SW_HIDE);
    // A dialog opened to average starts at once, and OnAveragedFix closes it when the target is
    // reached.
    if (m_finishWhenAveraged) StartAveraging();
    return result;
}

void CVertexDlg::DoDataExchange(CDataExchange* dx) {
    const int type = m_geographic ? kCoordinateDms : kCoordinateNumber;
    DDX_Coordinate(dx, IDC_VERTEX_X, m_vertex.x, type, false);
    DDX_Coordinate(dx, IDC_VERTEX_Y, m_vertex.y, type, true);
    DDX_Text(dx, IDC_VERTEX_Z, m_vertex.z);
    DDX_DoubleNoData(dx, IDC_VERTEX_M, m_vertex.m);
}

void CVertexDlg::EnableEdits(bool enable) {
    EnableWindow(GetDlgItem(IDC_VERTEX_X), enable);
    EnableWindow(GetDlgItem(IDC_VERTEX_Y), enable);
    EnableWindow(GetDlgItem(IDC_VERTEX_Z), enable && m_hasZ);
    EnableWindow(GetDlgItem(IDC_VERTEX_M), enable && m_hasM);
}

bool CVertexDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_VERTEX_GPS && HIWORD(wParam) == BN_CLICKED) {
        OnGpsButton();
        return true;
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

void CVertexDlg::OnGpsButton() {
    IGps* gps = GetGps();
    // Beeps and does nothing when GPS is not active.
    if (!gps->IsGpsActive()) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    // During averaging, a press calls the GPS's StartAveraging again without registering the
    // listener again, then refreshes the count.
    if (m_averaging) {
        gps->StartAveraging();
        UpdateCount();
        return;
    }
    const PreferencesData& prefs = GetPreferences()->Data();
    // With averaging enabled and a positive target, the button starts averaging; this does not
    // finish on its own unless the dialog was opened to average.
    if (prefs.gps.averagingEnabled && prefs.gps.averagingVertex > 0) {
        StartAveraging();
        return;
    }
    // Keep what was typed in the other fields.
    if (!UpdateData(true)) return;
    // Through the view's capture: never a position without data.
    SketchVertex fix;
    if (!m_view || !m_view->GpsCapturePosition(fix, true)) return;
    m_vertex.x = fix.x;
    m_vertex.y = fix.y;
    m_vertex.z = fix.z;
    // Puts the captured X, Y and Z into the edits; M keeps the value that was typed.
    UpdateData(false);
}

void CVertexDlg::StartAveraging() {
    GetGps()->StartAveraging();
    HWND progress = GetDlgItem(IDC_VERTEX_PROGRESS);
    // The bar runs from 0 to the target, and UpdateCount sets its position to the averaged count.
    SendMessage(progress, PBM_SETRANGE32, 0, AveragingTarget());
    ShowWindow(progress, SW_SHOW);
    ShowWindow(GetDlgItem(IDC_VERTEX_COUNT), SW_SHOW);
    if (m_view) {
        // The listener is registered only when there is a view, and m_listenerSet records it for
        // OnDestroy.
        m_view->SetAveragingListener(GetSafeHwnd());
        m_listenerSet = true;
    }
    m_averaging = true;
    // The edits stay disabled during averaging because each update overwrites X, Y and Z.
    EnableEdits(false);
    UpdateCount();
}

void CVertexDlg::UpdateCount() {
    const int averaged = GetGps()->GetAveragedCount();
    SetWindowText(GetDlgItem(IDC_VERTEX_COUNT), CountText(AveragingTarget(), averaged).c_str());
    SendMessage(GetDlgItem(IDC_VERTEX_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(averaged), 0);
}

void CVertexDlg::OnAveragedFix() {
    // Messages that arrive after averaging has stopped are ignored.
    if (!m_averaging) return;
    UpdateCount();
    GpsFix fix = GetGps()->GetAveragedFix();
    m_vertex.x = fix.x;
    m_vertex.y = fix.y;
    m_vertex.z = fix.z;
    UpdateData(false);
    // Only a dialog opened to average closes itself, once the count reaches the target. Averaging
    // is stopped before OnOK, so OnOK's under-target question is skipped.
    if (m_finishWhenAveraged && AveragingTarget() - GetGps()->GetAveragedCount() <= 0) {
        GetGps()->StopAveraging();
        m_averaging = false;
        OnOK();
    }
}

LRESULT CVertexDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Each WM_AVERAGING_GPSFIX reaching this window drives one update, and 0 is returned as
    // handled.
    if (msg == WM_AVERAGING_GPSFIX) {
        OnAveragedFix();
        return 0;
    }
    return CDialogExt::WindowProc(msg, wParam, lParam);
}

void CVertexDlg::OnOK() {
    if (!UpdateData(true)) return;
    // Closing below the target asks first, with No as the default; answering No keeps the dialog
    // open.
    if (m_averaging && GetGps()->GetAveragedCount() < AveragingTarget()) {
        if (ShowMapMessage(IDP_AVERAGING_NOT_REACHED, MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION,
                           kBeepNone) != IDYES)
            return;
    }
    EndDialog(IDOK);
}

void CVertexDlg::OnDestroy() {
    // Undoes only what StartAveraging registered, and clears the view's listener only if it is
    // still this window.
    if (m_listenerSet) {
        GetGps()->StopAveraging();
        if (m_view && m_view->GetAveragingListener() == GetSafeHwnd())
            m_view->SetAveragingListener(nullptr);
        m_listenerSet = false;
    }
    m_averaging = false;
    CDialogExt::OnDestroy();
}

// vertex is changed only when the dialog ends with OK.
bool DoVertexDialog(IDialogMapView* view, int shapeType, SketchVertex& vertex,
                    bool startAveraging) {
    CVertexDlg dialog(view, shapeType, vertex, startAveraging);
    if (dialog.DoModal() != IDOK) return false;
    vertex = dialog.GetVertex();
    return true;
}

// ---- the Relative Vertex dialog ----

CRelativeVertexDlg::CRelativeVertexDlg(IDialogMapView* view, int shapeType,
                                       const SketchVertex& newVertex, const SketchVertex& reference,
                                       HWND parent)
    : CDialogExt(IDD_RELATIVE_VERTEX, parent ? parent : ViewWindow(view)),
      m_view(view),
      m_hasZ(ShapeTypeHasZ(shapeType)),
      m_hasM(ShapeTypeHasM(shapeType)),
      m_newVertex(newVertex),
      m_reference(reference) {
    // The fields start from the existing offset between the reference and the new vertex, so OK
    // without edits gives back that vertex within the rounding.
    Measure(reference, newVertex, m_hasZ, m_azimuth, m_length, m_slope);
}

// Azimuth is clockwise from +Y because atan2 takes dx first: dx=1, dy=1 gives 45, and dx=-1, dy=0
// gives -90. Length is the 3-D distance to 3 decimals, and slope is the angle above the
// horizontal, or 0 without Z.
void CRelativeVertexDlg::Measure(const SketchVertex& from, const SketchVertex& to, bool hasZ,
                                 double& azimuth, double& length, double& slope) {
    const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const double h = std::sqrt(dx * dx + dy * dy);
    azimuth = RoundToDecimals(std::atan2(dx, dy) * kDegrees, 2);
    slope = hasZ ? RoundToDecimals(std::atan2(dz, h) * kDegrees, 2) : 0;
    length = RoundToDecimals(std::sqrt(dx * dx + dy * dy + dz * dz), 3);
}

bool CRelativeVertexDlg::OnInitDialog() {
    m_gpsOpen = IsGpsActive();
    // Relative-to-GPS starts checked only when GPS is active at open.
    m_gpsRelative = m_gpsOpen ? 1 : 0;
    bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    EnableWindow(GetDlgItem(IDC_RELATIVE_SLOPE), m_hasZ);
    EnableWindow(GetDlgItem(IDC_VERTEX_M), m_hasM);
    EnableWindow(GetDlgItem(IDC_RELATIVE_GPS), m_gpsOpen);
    return result;
}

void CRelativeVertexDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_RELATIVE_LENGTH, m_length);
    DDX_Text(dx, IDC_RELATIVE_SLOPE, m_slope);
    // An out-of-range slope or azimuth makes UpdateData fail, so OnOK keeps the dialog open.
    DDV_MinMaxDouble(dx, m_slope, -90, 90);
    DDX_Check(dx, IDC_RELATIVE_GPS, m_gpsRelative);
    DDX_Text(dx, IDC_RELATIVE_AZIMUTH, m_azimuth);
    DDV_MinMaxDouble(dx, m_azimuth, -360, 360);
    DDX_DoubleNoData(dx, IDC_VERTEX_M, m_newVertex.m);
}

void CRelativeVertexDlg::OnOK() {
    if (!UpdateData(true)) return;
    // Reverses Measure: the slope splits the length into a horizontal d and a vertical dz, then
    // the azimuth splits d into dx and dy. For example, length 10, slope 0 and azimuth 90 give
    // dx=10, dy≈0 and dz=0.
    const double s = m_slope / kDegrees, a = m_azimuth / kDegrees;
    const double d = m_length * std::cos(s);
    const double dz = m_length * std::sin(s);
    const double dx = d * std::sin(a), dy = d * std::cos(a);
    SketchVertex base = m_reference;
    // The GPS base applies only when the box is checked and GPS is still active at OK; otherwise
    // the reference vertex is the base.
    if (m_gpsRelative && IsGpsActive()) {
        // Relative to a position without data there is no vertex.
        SketchVertex fix;
        if (!m_view || !m_view->GpsCapturePosition(fix, true)) return;
        base.x = fix.x;
        base.y = fix.y;
        base.z = fix.z;
    }
    // M is not computed; it keeps the value exchanged from the M edit.
    m_newVertex.x = base.x + dx;
    m_newVertex.y = base.y + dy;
    m_newVertex.z = base.z + dz;
    EndDialog(IDOK);
}

bool RunRelativeVertexDialog(IDialogMapView* view, int shapeType, SketchVertex& newVertex,
                             const SketchVertex& reference) {
    CRelativeVertexDlg dialog(view, shapeType, newVertex, reference);
    if (dialog.DoModal() != IDOK) return false;
    newVertex = dialog.GetNewVertex();
    return true;
}

// ---- the vertex list ----

bool CVertexListCtrl::Attach(HWND list) {
    if (!win::Wnd::Attach(list)) return false;
    // With owner-draw fixed added, the control calls for DrawItem to paint each row.
    SetWindowLong(list, GWL_STYLE, GetWindowLong(list, GWL_STYLE) | LVS_OWNERDRAWFIXED);
    SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    static const struct {
        const WChar* heading;
        int width;
    } columns[] = {{u"Part", 25}, {u"#", 25}, {u"X", 70}, {u"Y", 70}, {u"Z", 70}, {u"M", 45}};
    int i = 0;
    for (const auto& c : columns)
        InsertColumn(i++, c.heading, LVCFMT_LEFT, ColumnWidthForHeading(list, c.heading, c.width));
    return true;
}

// Rows hold only their point index, and CellText reads from the shape on every draw, so the shape
// must stay valid while the list can be painted.
void CVertexListCtrl::SetShape(const ShapeRecord* shape) {
    DeleteAllItems();
    m_shape = shape;
    if (!shape) return;
    const int n = ShpGetPointCount(shape);
    for (int i = 0; i < n; ++i) {
        int row = InsertItem(i, u"");
        SetItemData(row, i);
    }
}

WString CVertexListCtrl::CellText(int row, int column) const {
    if (!m_shape || row < 0 || row >= GetItemCount()) return {};
    const int index = static_cast<int>(GetItemData(row));
    const int n = ShpGetPointCount(m_shape);
    if (index < 0 || index >= n) return {};
    // The shape type is read as an int from the start of the record's bytes and decides whether Z
    // and M are shown.
    const int type = ShapeLoadInt(ShapeBytes(m_shape));
    int inPart = index;
    int part = ShapeFindPart(m_shape, index, &inPart);
    // A point found in no part is shown as part 0, with its overall index.
    if (part < 0) {
        part = 0;
        inPart = index;
    }
    const uint8_t* points = ShapeGetPoints(m_shape);
    switch (column) {
        case 0:
            return text::Format(u"%d", part);
        case 1:
            return text::Format(u"%d", inPart);
        case 2:
        case 3: {
            if (!points) return {};
            DoublePoint p = ShapeLoadPoint(points, index);
            return text::Format(u" %.6lf", column == 2 ? p.x : p.y);
        }
        case 4: {
            const uint8_t* z = ShapeGetZArray(m_shape);
            if (!ShapeTypeHasZ(type) || !z) return {};
            // Z values are 8-byte doubles, one per point, so point i sits at offset 8*i; M is laid
            // out the same way.
            return text::Format(u" %.6lf", ShapeLoadDouble(z + 8 * index));
        }
        case 5: {
            const uint8_t* m = ShapeGetMArray(m_shape);
            if (!ShapeTypeHasM(type) || !m) return {};
            double value = ShapeLoadDouble(m + 8 * index);
            // A no-data measure is shown as a blank cell.
            if (IsNoDataMeasure(value)) return {};
            return text::Format(u" %.8lf", value);
        }
        default:
            return {};
    }
}

bool CVertexListCtrl::DrawItem(const DRAWITEMSTRUCT* item) {
    if (!item || item->hwndItem != GetSafeHwnd() || !GetSafeHwnd()) return false;
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // Selected rows use the system highlight colours; the brush is deleted right after filling.
    HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(dc, &r, back);
    DeleteObject(back);
    const COLORREF oldText =
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    int x = r.left;
    const int columns = GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        // Cells are laid left to right from the row's left edge, each clipped to its column's
        // current width, so resized columns draw in place.
        const int width = static_cast<int>(SendMessage(GetSafeHwnd(), LVM_GETCOLUMNWIDTH, c, 0));
        WString cell = CellText(static_cast<int>(item->itemID), c);
        RECT cr{x + 1, r.top, x + width, r.bottom};
        if (!cell.empty())
            DrawText(dc, cell.c_str(), static_cast<int>(cell.size()), &cr,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        x += width;
    }
    // Restores the DC's background mode and text colour before the focus rectangle is drawn.
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
    return true;
}
