/*
 * Turns a GPS position record and its fixes into display strings and shows them in a dialog.
 * CPositionFormatter::Format reads the record's update bits and rewrites only the text groups
 * whose bits are set (position and height, accuracy, mode, speed and course); the destination
 * distance and bearing are rewritten on every call. CGpsPositionDlg keeps a by-value copy of the
 * last input with its pointers cleared, so that when a popup menu changes a choice, Refresh can
 * re-format every group by setting all update bits. UpdateStatus gathers the fixes and map datum
 * from the IGps and hands them to Show, which feeds the sky plot and the formatter.
 * CGpsPositionWindow owns the choices and creates and destroys the dialog, which writes its menu
 * choices back into those choices through a reference.
 */
#include "gps/position_window.h"

#include <cmath>

#include "core/stylus.h"
#include "crs/code_tables.h"
#include "crs/coord_sys.h"
#include "crs/coord_text.h"
#include "crs/unit_text.h"
#include "gps/alerts.h"
#include "map/services/preferences.h"
#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

namespace {

// A value counts only when it is finite and not the no-data marker recognised by IsNoData; every
// formatter below shows "N/A" or a blank otherwise.
bool HasData(double v) {
    return std::isfinite(v) && !IsNoData(v);
}

// A finite value truncated toward zero, as a whole number ("-0" never
// shows). Never through an integer cast: the value may be out of range.
WString Whole(double v) {
    // Adding 0.0 turns the negative zero that trunc gives for, say, -0.4 into +0.0, so "0" prints.
    // "%.0f" then has nothing to round: 12.9 becomes "12", not "13".
    return text::Format(u"%.0f", std::trunc(v) + 0.0);
}

// A projected pair: whole numbers below DGPS quality, one decimal from it.
void FormatProjected(double x, double y, int quality, PositionTexts& texts) {
    if (!HasData(x) || !HasData(y)) {
        texts.line1 = texts.line2 = u"N/A";
        return;
    }
    // Fix quality 0 or 1 gives whole units; 2 and above gives one decimal. For example, x =
    // 512345.67 shows "512345E" at quality 1 and "512345.7E" at quality 2.
    if (quality < 2) {
        texts.line1 = Whole(x) + u"E";
        texts.line2 = Whole(y) + u"N";
    } else {
        texts.line1 = text::Format(u"%.1fE", x);
        texts.line2 = text::Format(u"%.1fN", y);
    }
}

// An angle in degrees brought into 0 to 359 and truncated.
WString Degrees(double v) {
    // fmod keeps the sign of v, so negative angles land in (-360, 0] and are lifted by adding 360.
    // For example, -10 becomes 350, shown as "350°".
    double d = std::fmod(v, 360.0);
    if (d < 0) d += 360.0;
    d = std::trunc(d);
    // An angle a hair below zero, such as -1e-15, gives 360.0 after the addition because of double
    // rounding; this maps it back to 0.
    if (d >= 360.0) d = 0;
    return Whole(d) + u"°";
}

// Both tables are indexed by their enum's numeric value, so entries must stay in the order of
// PositionFormat and AccuracyKind respectively.
const WChar* const kTitles[] = {u"Map Projection", u"DMS",       u"DMM",      u"DD",  u"UTM",
                                u"WGS84 DMS",      u"WGS84 DMM", u"WGS84 DD", u"MGRS"};
const WChar* const kAccuracyLabels[] = {u"PDOP", u"HDOP", u"VDOP", u"TDOP", u"HPE",
                                        u"VPE",  u"EPE",  u"SATS", u"DAGE", u"DSID"};

}  // namespace

// An out-of-range format yields an empty title, which ShowTexts leaves off the caption.
WString CPositionFormatter::FormatTitle(PositionFormat format) {
    const int i = static_cast<int>(format);
    return i >= 0 && i < static_cast<int>(PositionFormat::Count) ? kTitles[i] : u"";
}

WString CPositionFormatter::AccuracyLabel(AccuracyKind kind) {
    const int i = static_cast<int>(kind);
    return i >= 0 && i < static_cast<int>(AccuracyKind::Count) ? kAccuracyLabels[i] : u"";
}

void CPositionFormatter::FormatPosition(const PositionInput& in, const PositionChoices& choices,
                                        PositionTexts& texts) {
    const GpsPosition& p = *in.position;
    const PositionFormat format = choices.format;
    // The UTM title carries the zone and is set further down, and only when a fix exists; without
    // one, the previous title stays.
    if (format != PositionFormat::Utm) texts.title = FormatTitle(format);
    const bool wgs84 = format == PositionFormat::Wgs84Dms || format == PositionFormat::Wgs84Dmm ||
                       format == PositionFormat::Wgs84Dd;
    const GpsFix& geo = wgs84 ? in.wgs84 : in.datum;
    const bool geoKnown = HasData(geo.x) && HasData(geo.y);
    switch (format) {
        case PositionFormat::MapProjection:
            FormatProjected(in.projected.x, in.projected.y, p.fixQuality, texts);
            break;
        case PositionFormat::Dms:
        case PositionFormat::Wgs84Dms:
            texts.line1 = geoKnown ? FormatDms(geo.y, true) : WString(u"N/A");
            texts.line2 = geoKnown ? FormatDms(geo.x, false) : WString(u"N/A");
            break;
        case PositionFormat::Dmm:
        case PositionFormat::Wgs84Dmm:
            texts.line1 = geoKnown ? FormatDmm(geo.y, true) : WString(u"N/A");
            texts.line2 = geoKnown ? FormatDmm(geo.x, false) : WString(u"N/A");
            break;
        case PositionFormat::Dd:
        case PositionFormat::Wgs84Dd:
            texts.line1 = geoKnown ? text::Format(u"%13.8f°", geo.y) : WString(u"N/A");
            texts.line2 = geoKnown ? text::Format(u"%13.8f°", geo.x) : WString(u"N/A");
            break;
        case PositionFormat::Utm: {
            if (!geoKnown) {
                texts.line1 = texts.line2 = u"N/A";
                break;
            }
            // The zone is signed, and the title reads a value below 1 as southern. For example,
            // -33 gives "UTM Zone 33S".
            const int zone = UtmZoneFromLongitude(geo.x, geo.y);
            // A new zone, or a map on another datum, re-makes the system.
            if (zone != m_utm.m_utmZone || !(in.mapDatum == m_utmDatum)) {
                m_utmDatum = in.mapDatum;
                m_utm.SetDatum(in.mapDatum);
                m_utm.m_utmZone = 0;  // SetUtmZone sets up the new datum too
                m_utm.SetUtmZone(zone);
            }
            texts.title = text::Format(u"UTM Zone %d%c", std::abs(zone), zone < 1 ? 'S' : 'N');
            double x, y;
            m_utm.GeographicToProjected(geo.x, geo.y, &x, &y);
            FormatProjected(x, y, p.fixQuality, texts);
            break;
        }
        case PositionFormat::Mgrs:
        default: {
            WString reference = geoKnown ? m_mgrs.Format(geo.x, geo.y, in.mapDatum) : WString();
            texts.line1 = reference.empty() ? WString(u"N/A") : reference;
            texts.line2.clear();
            break;
        }
    }

    // Height or depth, truncated; "N/A" without a value.
    const bool depth =
        choices.height == HeightKind::DepthMetres || choices.height == HeightKind::DepthFeet;
    const bool feet =
        choices.height == HeightKind::AltitudeFeet || choices.height == HeightKind::DepthFeet;
    // Depth comes from the record, and altitude from the datum fix's z. A depth of -12.7 m shows
    // as "-12m".
    double h = depth ? p.depth : in.datum.z;
    if (!HasData(h)) {
        texts.height = u"N/A";
    } else {
        // Feet are obtained by dividing metres by the factor that GetUnitFactor returns for unit
        // code 9002.
        if (feet) h /= GetUnitFactor(9002);
        texts.height = Whole(h) + (feet ? u"ft" : u"m");
    }
}

void CPositionFormatter::Format(const PositionInput& in, const PositionChoices& choices,
                                PositionTexts& texts) {
    // Without a record nothing is touched, and the texts keep their earlier values.
    if (!in.position) return;
    const GpsPosition& p = *in.position;
    // Each group below is rewritten only when its bit is set; unset groups keep the text from
    // earlier calls. Refresh forces every bit.
    const uint32_t bits = p.updateBits;
    using namespace position_bits;

    if (bits & kPosition) FormatPosition(in, choices, texts);

    // Either a DOP or an error update refreshes the accuracy text, and its label is re-set too
    // because the chosen kind may have changed.
    if (bits & (kDop | kError)) {
        texts.accuracyLabel = AccuracyLabel(choices.accuracy);
        auto one = [](double v) { return HasData(v) ? text::Format(u"%.1f", v) : WString(u"N/A"); };
        auto metres = [](double v) {
            return HasData(v) ? text::Format(u"%.1f%c", v, 'm') : WString(u"N/A");
        };
        switch (choices.accuracy) {
            case AccuracyKind::Pdop:
                texts.accuracy = one(p.pdop);
                break;
            case AccuracyKind::Hdop:
                texts.accuracy = one(p.hdop);
                break;
            case AccuracyKind::Vdop:
                texts.accuracy = one(p.vdop);
                break;
            case AccuracyKind::Tdop:
                texts.accuracy = one(p.tdop);
                break;
            case AccuracyKind::Hpe:
                texts.accuracy = metres(p.hpe);
                break;
            case AccuracyKind::Vpe:
                texts.accuracy = metres(p.vpe);
                break;
            case AccuracyKind::Epe:
                texts.accuracy = metres(p.epe);
                break;
            case AccuracyKind::Sats:
                // A satellitesUsed of 0xFFFE shows as "N/A"; otherwise the text is used/in view,
                // for example "7/11".
                texts.accuracy =
                    p.satellitesUsed == 0xFFFE
                        ? WString(u"N/A")
                        : text::Format(u"%d/%d", int(p.satellitesUsed), int(p.satellitesInView));
                break;
            case AccuracyKind::Dage:
                // DGPS age and station appear only at fix quality 2; at any other quality the
                // field is blank rather than "N/A". The station is zero-padded, so 12 shows as
                // "0012".
                texts.accuracy = p.fixQuality == 2 ? text::Format(u"%d", p.dgpsAge) : WString();
                break;
            case AccuracyKind::Dsid:
            default:
                texts.accuracy =
                    p.fixQuality == 2 ? text::Format(u"%04d", p.dgpsStation) : WString();
                break;
        }
    }

    if (bits & kMode) {
        // Bit 0 of modeBits selects 3D over 2D. Quality 2 with the bit set shows "DGPS 3D", and
        // quality 6 shows "Qual6 3D".
        const int dimension = (p.modeBits & 1) ? 3 : 2;
        switch (p.fixQuality) {
            case 0:
                texts.mode = u"NOFIX";
                break;
            case 1:
                texts.mode = text::Format(u"%dD", dimension);
                break;
            case 2:
                texts.mode = text::Format(u"DGPS %dD", dimension);
                break;
            case 3:
                texts.mode = text::Format(u"PPS %dD", dimension);
                break;
            default:
                texts.mode = text::Format(u"Qual%d %dD", int(p.fixQuality), dimension);
                break;
        }
    }

    if (bits & kVelocity) {
        if (HasData(p.sog)) {
            double v = p.sog;
            const WChar* label =
                ScaleSpeedForDisplay(in.unitSystem, crs_code::kKilometerPerHour, &v);
            texts.speed = v < 10 ? text::Format(u"%.1f%s", v, label) : Whole(v) + label;
        } else {
            texts.speed.clear();
        }
        // The magnetic course needs the variation as well.
        const bool known =
            HasData(p.cog) && (!choices.magneticCourse || HasData(p.magneticVariation));
        // The magnetic course subtracts the variation, and Degrees wraps the result. For example,
        // a course of 5 with a variation of 10 gives -5, shown as "355°".
        const double course = choices.magneticCourse ? p.cog - p.magneticVariation : p.cog;
        texts.course = known ? Degrees(course) : WString();
    }

    const GoToDestination* d = in.destination;
    // This part runs on every call, whatever the update bits say. With no destination, or one that
    // is not set, both fields are blanked.
    if (d && d->set) {
        double distance = d->distance;
        if (HasData(distance)) {
            // The distance is rescaled in place into the display unit system, and the call returns
            // the label that goes after the number.
            const WChar* label = ScaleDistanceForDisplay(in.unitSystem, 9001, &distance);
            texts.distance = text::Format(u"%.1f%s", distance, label);
        } else {
            texts.distance.clear();
        }
        texts.bearing = HasData(d->bearing) ? Degrees(d->bearing) : WString();
    } else {
        texts.distance.clear();
        texts.bearing.clear();
    }
}

// ---- the window ----

CGpsPositionDlg::CGpsPositionDlg(HWND parent, PositionChoices& choices)
    : CDialogExt(IDD_GPS_POSITION, parent), m_choices(choices) {}

CGpsPositionDlg::~CGpsPositionDlg() = default;

// The bold font is kept as a member because the two coordinate controls use it until they are
// destroyed. The accuracy label is shown before any data arrives.
bool CGpsPositionDlg::OnInitDialog() {
    const bool result = CDialogExt::OnInitDialog();
    UseCaptionButtons(true, false);
    m_boldFont.reset(CreateHeavyFont(GetDlgItem(IDC_POSITION_LINE1), 1.1));
    if (m_boldFont) {
        for (int id : {IDC_POSITION_LINE1, IDC_POSITION_LINE2})
            SendMessage(GetDlgItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.get()), 1);
    }
    m_skyPlot.Attach(GetDlgItem(IDC_POSITION_SKY));
    m_texts.accuracyLabel = CPositionFormatter::AccuracyLabel(m_choices.accuracy);
    ShowTexts();
    return result;
}

// The sky plot is detached first, and the font is released only after the base class has destroyed
// the controls that use it.
void CGpsPositionDlg::OnDestroy() {
    m_skyPlot.Detach();
    CDialogExt::OnDestroy();
    m_boldFont.reset();
}

// The dialog is made with Create, so both OK and Cancel close it by destroying the window.
void CGpsPositionDlg::OnOK() {
    DestroyWindow();
}
void CGpsPositionDlg::OnCancel() {
    DestroyWindow();
}

bool CGpsPositionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Clicks on the static texts open the popup menu for that text; every other command goes to
    // the base class.
    if (HIWORD(wParam) == STN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDC_POSITION_LINE1:
            case IDC_POSITION_LINE2:
                OnCoordinateMenu();
                return true;
            case IDC_POSITION_HEIGHT:
                OnHeightMenu();
                return true;
            case IDC_POSITION_COURSE_LABEL:
            case IDC_POSITION_COURSE:
                OnCourseMenu();
                return true;
            case IDC_POSITION_ACCURACY_LABEL:
            case IDC_POSITION_ACCURACY:
                OnAccuracyMenu();
                return true;
            default:
                break;
        }
    }
    return CDialogExt::OnCommand(wParam, lParam);
}

// The menu resource is loaded on each call, and index selects the submenu. TPM_RETURNCMD makes
// TrackPopupMenu return the chosen ID, or 0 on dismissal, which leaves -1. An item at position 2
// has ID 3 and so yields 2. The loaded menu is destroyed on every path.
int CGpsPositionDlg::ChooseFromMenu(int index, int current) {
    HMENU menus = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_POSITION_MENUS));
    if (!menus) return -1;
    HMENU menu = GetSubMenu(menus, index);
    int chosen = -1;
    if (menu) {
        CheckMenuItem(menu, static_cast<UINT>(current), MF_BYPOSITION | MF_CHECKED);
        const POINT at = GetLastStylusPoint();
        const UINT command = static_cast<UINT>(TrackPopupMenu(
            menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, 0, GetSafeHwnd(), nullptr));
        // Items carry their position + 1.
        if (command > 0) chosen = static_cast<int>(command) - 1;
    }
    DestroyMenu(menus);
    return chosen;
}

// Values at or past Count are rejected. A valid choice is written through the reference into the
// owner's choices, and the texts are re-formatted.
template <typename Kind>
bool CGpsPositionDlg::ChooseKind(int menu, Kind& value) {
    const int chosen = ChooseFromMenu(menu, static_cast<int>(value));
    if (chosen < 0 || chosen >= static_cast<int>(Kind::Count)) return false;
    value = static_cast<Kind>(chosen);
    Refresh();
    return true;
}

void CGpsPositionDlg::OnCoordinateMenu() {
    ChooseKind(0, m_choices.format);
}

void CGpsPositionDlg::OnHeightMenu() {
    ChooseKind(1, m_choices.height);
}

void CGpsPositionDlg::OnCourseMenu() {
    // The course menu has two items: 0 for true course and 1 for magnetic. The sky plot is redrawn
    // as well.
    const int chosen = ChooseFromMenu(2, m_choices.magneticCourse ? 1 : 0);
    if (chosen < 0 || chosen > 1) return;
    m_choices.magneticCourse = chosen == 1;
    Refresh();
    InvalidateRect(m_skyPlot.GetSafeHwnd(), nullptr, false);
}

void CGpsPositionDlg::OnAccuracyMenu() {
    ChooseKind(3, m_choices.accuracy);
}

// Re-formats the last input with every update bit set, so that each group reflects the new choice.
// Before the first Show, only the accuracy label changes.
void CGpsPositionDlg::Refresh() {
    m_texts.accuracyLabel = CPositionFormatter::AccuracyLabel(m_choices.accuracy);
    if (m_hasInput) {
        // A copy is used so that the stored record keeps its own update bits.
        GpsPosition all = m_lastPosition;
        all.updateBits = 0xFFFFFFFF;
        PositionInput in = m_lastInput;
        in.position = &all;
        in.destination = &m_lastDestination;
        m_formatter.Format(in, m_choices, m_texts);
    }
    ShowTexts();
}

// The position and destination are stored by value and the stored pointers are cleared, so nothing
// refers back into the caller's data after the call. A missing destination is stored as a default
// GoToDestination.
void CGpsPositionDlg::Show(const PositionInput& in) {
    if (!IsOpen() || !in.position) return;
    m_lastPosition = *in.position;
    m_lastInput = in;
    m_lastInput.position = nullptr;
    m_lastDestination = in.destination ? *in.destination : GoToDestination{};
    m_lastInput.destination = nullptr;
    m_hasInput = true;

    m_skyPlot.SetData(*in.position, m_lastDestination);
    // In course-dial mode the sky plot is redrawn on every update; otherwise it is redrawn only
    // when the satellites bit is set.
    if (m_skyPlot.GetMode() == CSkyPlotCtrl::kCourseDial ||
        (in.position->updateBits & position_bits::kSatellites))
        InvalidateRect(m_skyPlot.GetSafeHwnd(), nullptr, false);
    m_formatter.Format(in, m_choices, m_texts);
    ShowTexts();
}

void CGpsPositionDlg::UpdateStatus(CCoordSys* mapCoordSys, IGps* gps,
                                   const GoToDestination* destination) {
    if (!IsOpen() || !gps) return;
    PositionInput in;
    // This pointer into the GPS record lives only for this call, because Show copies the record.
    in.position = &gps->Position();
    in.wgs84 = gps->GetWgs84Fix();
    in.datum = gps->GetDatumFix();
    in.projected = gps->GetProjectedFix();
    // Without a map coordinate system, mapDatum keeps PositionInput's default.
    if (mapCoordSys) in.mapDatum = mapCoordSys->GetDatum();
    in.destination = destination;
    in.unitSystem = GetPreferences()->Data().display.units;
    Show(in);
}

void CGpsPositionDlg::ShowTexts() {
    HWND h = GetSafeHwnd();
    if (!h) return;
    // An empty title leaves the current caption as it is.
    if (!m_texts.title.empty()) SetWindowText(h, m_texts.title.c_str());
    const struct {
        int id;
        const WString& text;
    } items[] = {
        {IDC_POSITION_LINE1, m_texts.line1},
        {IDC_POSITION_LINE2, m_texts.line2},
        {IDC_POSITION_HEIGHT, m_texts.height},
        {IDC_POSITION_MODE, m_texts.mode},
        {IDC_POSITION_SOG, m_texts.speed},
        {IDC_POSITION_COURSE, m_texts.course},
        {IDC_POSITION_DST, m_texts.distance},
        {IDC_POSITION_BRG, m_texts.bearing},
        {IDC_POSITION_ACCURACY_LABEL, m_texts.accuracyLabel},
        {IDC_POSITION_ACCURACY, m_texts.accuracy},
    };
    for (const auto& item : items) SetWindowText(GetDlgItem(item.id), item.text.c_str());
    SetWindowText(GetDlgItem(IDC_POSITION_COURSE_LABEL),
                  CPositionFormatter::CourseLabel(m_choices.magneticCourse).c_str());
}

// ---- the owner ----

CGpsPositionWindow::~CGpsPositionWindow() {
    Close();
}

// A dialog that is already open is simply reported as shown. If Create fails, the object is
// dropped and IsOpen stays false.
bool CGpsPositionWindow::Show(HWND parent) {
    if (IsOpen()) return true;
    m_dialog = std::make_unique<CGpsPositionDlg>(parent, m_choices);
    if (!m_dialog->Create()) {
        m_dialog.reset();
        return false;
    }
    ShowWindow(m_dialog->GetSafeHwnd(), SW_SHOW);
    return true;
}

void CGpsPositionWindow::Close() {
    // The window is destroyed only when it is open, and the object is dropped in either case.
    if (IsOpen()) m_dialog->DestroyWindow();
    m_dialog.reset();
}
