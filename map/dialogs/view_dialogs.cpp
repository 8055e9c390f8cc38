/*
 * Two modal dialogs over the map view. Set View Coordinates holds an extent and its centre as six
 * edited values and keeps them consistent each time an edit loses focus. Leaving a centre edit
 * shifts the extent by the same amount, leaving an extent edit recomputes the centre, and the last
 * kind of edit left chooses which of the two applies. Set Map Scale exchanges a single number.
 * Each Run function builds its dialog, runs it modally and copies its members out only when it
 * ends with OK.
 */
#include "map/dialogs/view_dialogs.h"

#include "map/dialogs/coord_ddx.h"
#include "map/view/dialog_seams.h"
#include "platform/win/controls.h"
#include "platform/win/ddx.h"
#include "resources/zres.h"

// ---- Set View Coordinates ----

CViewCoordsDlg::CViewCoordsDlg(const CDoubleRect& extent, bool geographic, HWND parent)
    : CDialogExt(IDD_VIEW_COORDS, parent),
      m_xmax(extent.xmax),
      m_ymax(extent.ymax),
      m_xmin(extent.xmin),
      m_ymin(extent.ymin),
      m_viewExtent(extent),
      m_geographic(geographic) {
    // The centre edits start at the middle of the given extent.
    CenterFromExtent();
}

void CViewCoordsDlg::CenterFromExtent() {
    // Midpoint of each axis: xmin 10 and xmax 30 give (30 - 10) * 0.5 + 10 = 20.
    m_centerX = (m_xmax - m_xmin) * 0.5 + m_xmin;
    m_centerY = (m_ymax - m_ymin) * 0.5 + m_ymin;
}

bool CViewCoordsDlg::OnInitDialog() {
    bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    // Opens in extent mode, with the Extent radio button checked.
    SetMode(false);
    return result;
}

void CViewCoordsDlg::DoDataExchange(CDataExchange* dx) {
    // Geographic views show all six values in DMS, others as plain numbers.
    const int type = m_geographic ? kCoordinateDms : kCoordinateNumber;
    DDX_Coordinate(dx, IDC_VIEW_COORDS_XMAX, m_xmax, type, false);
    DDX_Coordinate(dx, IDC_VIEW_COORDS_YMAX, m_ymax, type, true);
    DDX_Coordinate(dx, IDC_VIEW_COORDS_XMIN, m_xmin, type, false);
    DDX_Coordinate(dx, IDC_VIEW_COORDS_YMIN, m_ymin, type, true);
    DDX_Coordinate(dx, IDC_VIEW_COORDS_CX, m_centerX, type, false);
    DDX_Coordinate(dx, IDC_VIEW_COORDS_CY, m_centerY, type, true);
}

void CViewCoordsDlg::SetMode(bool center) {
    m_centerMode = center;
    // Checks one of the two radio buttons from Center to Extent and clears the other, so
    // m_centerMode and the buttons agree.
    CheckRadioButton(GetSafeHwnd(), IDC_VIEW_COORDS_CENTER, IDC_VIEW_COORDS_EXTENT,
                     center ? IDC_VIEW_COORDS_CENTER : IDC_VIEW_COORDS_EXTENT);
}

bool CViewCoordsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // The edit that had the focus loses it as the dialog closes: the
    // values and the mode are final by then.
    if (code == EN_KILLFOCUS && m_closing) return true;
    if (code == EN_KILLFOCUS && (id == IDC_VIEW_COORDS_CX || id == IDC_VIEW_COORDS_CY)) {
        SetMode(true);
        // The old centre is kept so the extent moves by the change and keeps its size: centre X
        // from 20 to 25 moves xmin 10 to 15 and xmax 30 to 35.
        const double oldX = m_centerX, oldY = m_centerY;
        if (UpdateData(true)) {
            const double dx = m_centerX - oldX, dy = m_centerY - oldY;
            m_xmin += dx;
            m_xmax += dx;
            m_ymin += dy;
            m_ymax += dy;
        }
        // Runs whether or not the read succeeded, so the edits show the members' current values.
        UpdateData(false);
        return true;
    }
    if (code == EN_KILLFOCUS && (id == IDC_VIEW_COORDS_XMAX || id == IDC_VIEW_COORDS_YMAX ||
                                 id == IDC_VIEW_COORDS_XMIN || id == IDC_VIEW_COORDS_YMIN)) {
        SetMode(false);
        // Only a successful read recomputes the centre from the new extent.
        if (UpdateData(true)) CenterFromExtent();
        UpdateData(false);
        return true;
    }
    if (id == IDC_VIEW_COORDS_VIEW && code == STN_CLICKED) {
        // Back to the view's extent.
        const CDoubleRect& e = m_viewExtent;
        UpdateData(true);
        m_xmin = e.xmin;
        m_ymin = e.ymin;
        m_xmax = e.xmax;
        m_ymax = e.ymax;
        CenterFromExtent();
        UpdateData(false);
        return true;
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

void CViewCoordsDlg::OnOK() {
    // A value that fails to read keeps the dialog open.
    if (!UpdateData(true)) return;
    // The radio buttons only say which applies.
    m_centerMode = IsDlgButtonChecked(GetSafeHwnd(), IDC_VIEW_COORDS_CENTER) == BST_CHECKED;
    m_closing = true;
    EndDialog(IDOK);
}

// ---- Set Map Scale ----

CMapScaleDlg::CMapScaleDlg(double scale, HWND parent)
    : CDialogExt(IDD_MAP_SCALE, parent), m_scale(scale) {}

bool CMapScaleDlg::OnInitDialog() {
    bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    return result;
}

void CMapScaleDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_MAP_SCALE, m_scale);
}

void CMapScaleDlg::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

bool RunMapScaleDialog(HWND owner, double& scale) {
    CMapScaleDlg dialog(scale, owner);
    if (dialog.DoModal() != IDOK) return false;
    // On Cancel `scale` keeps the value it came with.
    scale = dialog.m_scale;
    return true;
}

bool RunViewCoordinatesDialog(HWND owner, const CDoubleRect& extent, bool geographic,
                              ViewCoordinates& result) {
    CViewCoordsDlg dialog(extent, geographic, owner);
    if (dialog.DoModal() != IDOK) return false;
    // Both the centre and the extent are passed out; centreMode tells the caller which one to use.
    result.centerMode = dialog.m_centerMode;
    result.center = DoublePoint{dialog.m_centerX, dialog.m_centerY};
    result.extent = dialog.Extent();
    return true;
}
