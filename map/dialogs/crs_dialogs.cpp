/*
 * Turns coordinate-system and datum-table data into text and shows it in three dialogs: a
 * read-only projection list, a single datum row, and a list of datum table rows to pick from. The
 * free functions build the texts (name = value lines, column headings and cell strings), so the
 * dialogs only place them into controls. Numbers are printed with %.15g throughout, and inverse
 * flattening is derived from the stored flattening in one place. ChooseDatumTransformation runs
 * CDatumsDlg modally and copies its choice back to the caller's row, while OK in that dialog also
 * offers the chosen row to the datum table as its default.
 */
#include "map/dialogs/crs_dialogs.h"

#include "core/language_module.h"
#include "crs/code_tables.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "resources/zres.h"

namespace {

// A code with no known name gives an empty string rather than a null pointer, so callers can
// format the result directly.
WString Name(int32_t code) {
    const WChar* n = GetCrsCodeName(code);
    return n ? WString(n) : WString();
}

// %.15g keeps up to 15 significant digits and drops trailing zeros: 6378137.0 prints as 6378137,
// and 298.257223563 keeps all its digits.
WString Number(double v) {
    return text::Format(u"%.15g", v);
}

WString TextLine(const WChar* name, const WString& value) {
    return text::Format(u"%s = %s", name, value.c_str());
}

WString NumberLine(const WChar* name, double value) {
    return text::Format(u"%s = %.15g", name, value);
}

// Four values in a row, the three rotations and then the scale difference, separated by commas
// with no spaces.
WString Rotations(const DatumTransformation& r) {
    return text::Format(u"%.15g,%.15g,%.15g,%.15g", r.rx, r.ry, r.rz, r.ds);
}

WString Translations(const DatumTransformation& r) {
    return text::Format(u"%.15g,%.15g,%.15g", r.dx, r.dy, r.dz);
}

}  // namespace

// A zero flattening (a sphere) gives 0 instead of dividing by zero; otherwise f = 0.0033528106647
// gives about 298.257.
double InverseFlattening(double f) {
    return f == 0 ? 0.0 : 1.0 / f;
}

// Method 0 shows as "Unknown"; any other code goes through the name table and may come back empty.
WString DatumMethodName(int32_t method) {
    if (method == 0) return u"Unknown";
    return Name(method);
}

// Builds 28 "name = value" lines in a fixed order: projection, units, datum and spheroid, the
// projection parameters, the prime meridian, the geographic units, and then the method with the
// seven datum transformation values.
std::vector<WString> ProjectionInfoLines(const CCoordSys& cs) {
    const DatumTransformation& d = cs.GetDatum();
    const Ellipsoid spheroid = cs.GetEllipsoid();
    const ProjectionParameters p = cs.GetParameters();
    const PrimeMeridian& primeMeridian = cs.GetPrimeMeridian();
    const CrsUnit& projectionUnit = cs.GetProjectionUnit();
    const CrsUnit& geographicUnit = cs.GetGeographicUnit();
    return {
        TextLine(u"Projection", cs.GetProjectedName()),
        TextLine(u"Projection Type", Name(cs.GetProjectionCode())),
        TextLine(u"Projection Units", Name(projectionUnit.code)),
        NumberLine(u"Projection Units Factor", projectionUnit.factor),
        TextLine(u"Datum Name", d.datumName),
        TextLine(u"Spheroid Name", d.spheroidName),
        NumberLine(u"Semi-major Axis", spheroid.a),
        NumberLine(u"Inverse Flattening", InverseFlattening(spheroid.f)),
        NumberLine(u"False Easting", p.falseEasting),
        NumberLine(u"False Northing", p.falseNorthing),
        NumberLine(u"Scale Factor", p.scaleFactor),
        NumberLine(u"Origin Longitude", p.centralMeridian),
        NumberLine(u"Origin Latitude", p.latitudeOfOrigin),
        NumberLine(u"Standard Parallel 1", p.standardParallel1),
        NumberLine(u"Standard Parallel 2", p.standardParallel2),
        NumberLine(u"Azimuth", p.azimuth),
        NumberLine(u"Prime Meridian", primeMeridian.longitude),
        TextLine(u"Prime Meridian Name", Name(primeMeridian.code)),
        TextLine(u"Geographic Units", Name(geographicUnit.code)),
        NumberLine(u"Geographic Units Factor", geographicUnit.factor),
        TextLine(u"Method", Name(d.method)),
        NumberLine(u"dX", d.dx),
        NumberLine(u"dY", d.dy),
        NumberLine(u"dZ", d.dz),
        NumberLine(u"Rx", d.rx),
        NumberLine(u"Ry", d.ry),
        NumberLine(u"Rz", d.rz),
        NumberLine(u"Sc", d.ds),
    };
}

// The headings and unscaled widths of the datum list. Their order matches the cells built by
// DatumListRows, fourteen of each, and CDatumsDlg scales the widths when it inserts the columns.
const std::vector<DatumColumn>& DatumListColumns() {
    static const std::vector<DatumColumn> columns = {
        {u"Name", 80}, {u"ID", 50},  {u"TranID", 50}, {u"Method", 80}, {u"Spheroid", 80},
        {u"A", 80},    {u"1/F", 80}, {u"DX", 50},     {u"DY", 50},     {u"DZ", 50},
        {u"RX", 50},   {u"RY", 50},  {u"RZ", 50},     {u"SF", 50},
    };
    return columns;
}

std::vector<DatumListRow> DatumListRows(const DatumTransformation& current, bool showAll) {
    // The table is loaded before it is counted.
    LoadDatumTable();
    std::vector<DatumListRow> rows;
    const int32_t n = GetDatumCount();
    for (int32_t i = 0; i < n; ++i) {
        const DatumTransformation* r = GetDatumRow(i);
        if (!r) continue;
        // Without showAll, only rows whose datum name equals the current one, ignoring case, are
        // listed, so the user picks among that datum's transformations.
        if (!showAll && !text::EqualsNoCase(r->datumName, current.datumName)) continue;
        DatumListRow row;
        // tableIndex keeps the row's position in the full table, so a filtered list can still
        // fetch the whole row back.
        row.tableIndex = i;
        // The first table row is always marked; any other row is marked when its index is set (not
        // -1) and carries kDatumDefaultFlag.
        row.marked = i == 0 || (r->index != -1 && (r->index & kDatumDefaultFlag) != 0);
        row.cells = {r->datumName,
                     text::Format(u"%u", static_cast<uint32_t>(r->datumId)),
                     text::Format(u"%u", static_cast<uint32_t>(r->transformationId)),
                     Name(r->method),
                     r->spheroidName,
                     Number(r->a),
                     Number(InverseFlattening(r->f)),
                     Number(r->dx),
                     Number(r->dy),
                     Number(r->dz),
                     Number(r->rx),
                     Number(r->ry),
                     Number(r->rz),
                     Number(r->ds)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---------------------------------------------------------------- projection

CProjectionInfoDlg::CProjectionInfoDlg(HWND parent, const CCoordSys* cs)
    : CDialogExt(IDD_PROJECTION_INFO, parent), m_cs(cs) {}

bool CProjectionInfoDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    AddAnchor(IDC_PROJECTION_LIST, kAnchorStretch, kAnchorStretch);
    HWND list = GetDlgItem(IDC_PROJECTION_LIST);
    // With no coordinate system the list stays empty.
    if (m_cs) {
        for (const WString& line : ProjectionInfoLines(*m_cs))
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    return true;
}

void ShowProjectionInfo(HWND parent, const CCoordSys* cs) {
    CProjectionInfoDlg dlg(parent, cs);
    dlg.DoModal();
}

// ---------------------------------------------------------------- one row

CDatumTransformationDlg::CDatumTransformationDlg(HWND parent)
    : CDialogExt(IDD_DATUM_INFO, parent) {}

bool CDatumTransformationDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    auto set = [&](int id, const WString& t) { SetWindowText(GetDlgItem(id), t.c_str()); };
    set(IDC_DATUM_NAME, m_datumName);
    set(IDC_SPHEROID_NAME, m_spheroidName);
    set(IDC_SEMI_MAJOR, Number(m_a));
    set(IDC_INV_FLATTENING, Number(m_inverseFlattening));
    set(IDC_METHOD_NAME, m_methodName);
    set(IDC_ROTATIONS, m_rotations);
    set(IDC_TRANSLATIONS, m_translations);
    return true;
}

// The fields are filled before DoModal because OnInitDialog copies them into the controls when the
// dialog is created; the result is whatever DoModal returns.
intptr_t CDatumTransformationDlg::ShowRow(const DatumTransformation& row) {
    m_datumName = row.datumName;
    m_spheroidName = row.spheroidName;
    m_a = row.a;
    m_inverseFlattening = InverseFlattening(row.f);
    m_methodName = DatumMethodName(row.method);
    m_rotations = Rotations(row);
    m_translations = Translations(row);
    return DoModal();
}

intptr_t CDatumTransformationDlg::ShowDatum(WStringView datumName) {
    const DatumTransformation* row = FindDatumByName(datumName);
    // An unknown name only beeps and reports IDCANCEL, without opening the dialog.
    if (!row) {
        MessageBeep(MB_ICONHAND);
        return IDCANCEL;
    }
    const DatumTransformation copy = *row;
    return ShowRow(copy);
}

// ---------------------------------------------------------------- datums

CDatumsDlg::CDatumsDlg(HWND parent, const DatumTransformation& current, bool showAll)
    : CDialogExt(IDD_DATUMS, parent), m_current(current), m_showAll(showAll) {}

bool CDatumsDlg::OnInitDialog() {
    CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    m_list.SubclassDlgItem(IDC_DATUM_LIST, GetSafeHwnd());
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    int c = 0;
    for (const DatumColumn& col : DatumListColumns())
        m_list.InsertColumn(c++, col.heading, LVCFMT_LEFT, win::theme::Scale(col.width));
    // Image 0 of this list is the mark that Fill gives default rows; -1 shows no image.
    m_list.SetImageList(IDB_DEFAULT_MARK, 16, 1, RGB(255, 0, 255));
    AddAnchor(IDC_DATUM_LIST, kAnchorStretch, kAnchorStretch);
    AddAnchor(IDOK, kAnchorMove, kAnchorMove);
    AddAnchor(IDCANCEL, kAnchorMove, kAnchorMove);
    Fill();
    return true;
}

void CDatumsDlg::Fill() {
    m_list.DeleteAllItems();
    // m_currentItem is reset so that a refill never keeps a row index from an earlier fill.
    m_currentItem = -1;
    int item = 0;
    for (const DatumListRow& row : DatumListRows(m_current, m_showAll)) {
        const int at = m_list.InsertItem(item, row.cells[0].c_str(), row.marked ? 0 : -1);
        for (size_t c = 1; c < row.cells.size(); ++c)
            m_list.SetItemText(at, static_cast<int>(c), row.cells[c].c_str());
        // The item data holds the table index, which OnOK uses to fetch the full row.
        m_list.SetItemData(at, row.tableIndex);
        const DatumTransformation* r = GetDatumRow(row.tableIndex);
        // The first row equal to the current transformation becomes the selected one; later equal
        // rows are ignored.
        if (m_currentItem < 0 && r && *r == m_current) m_currentItem = at;
        ++item;
    }
    if (m_currentItem >= 0) m_list.SelectItem(m_currentItem);
}

void CDatumsDlg::OnOK() {
    // With no selection, or an index that no longer gives a row, m_current stays as it was and the
    // dialog still closes with IDOK.
    const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
    const DatumTransformation* row =
        item >= 0 ? GetDatumRow(static_cast<int32_t>(m_list.GetItemData(item))) : nullptr;
    if (row) {
        m_current = *row;
        // The choice holds for the map even when the table cannot keep it.
        if (!SaveDefaultDatums(m_current)) {
            CLanguageModule* lang = GetLanguageModule();
            // The warning appears only when a language module is present.
            if (lang) lang->MessageBox(IDS_DEFAULT_DATUM_NOT_SAVED, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    EndDialog(IDOK);
}

// Returns false on cancel and leaves row untouched. On OK, row gets the dialog's current value,
// which is the passed-in value when nothing was chosen.
bool ChooseDatumTransformation(HWND parent, DatumTransformation& row, bool showAll) {
    CDatumsDlg dlg(parent, row, showAll);
    if (dlg.DoModal() != IDOK) return false;
    row = dlg.GetCurrent();
    return true;
}
