/*
 * Runs the New Shapefile dialog. The user picks a shape type and a code page and builds a list of
 * dBASE fields, either typed in through the field dialog or imported from an existing DBF; on OK
 * they choose a .shp path. CFieldListCtrl is also the store of field definitions: AddField writes
 * a DbfFieldInfo into a row, and GetField reads it back from the row's text, so what is shown is
 * what gets created. Create writes the code page, adds the fields in row order and flushes,
 * deleting the whole file set on any failure. RunNewShapefileDialog then writes the projection
 * file.
 */
#include "map/dialogs/new_shapefile_dlg.h"

#include <algorithm>

#include "core/file_stream.h"
#include "core/language_module.h"
#include "core/path.h"
#include "core/side_files.h"
#include "core/window_helpers.h"
#include "crs/coord_sys.h"
#include "crs/wkt.h"
#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_table.h"
#include "formats/shape/shape_file.h"
#include "map/dialogs/field_dlg.h"
#include "map/layers/feature_layer.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "platform/win/winconst.h"
#include "resources/zres.h"

namespace {

// Listed in the type combo box in this order; Create maps the chosen index through kShapeTypes, so
// both arrays must match index for index.
const WChar* const kShapeTypeNames[9] = {u"Point",  u"Polyline",  u"Polygon",
                                         u"PointZ", u"PolylineZ", u"PolygonZ",
                                         u"PointM", u"PolylineM", u"PolygonM"};

// DBF field names need not be null-terminated, so the name ends at the first null or after 10
// characters, whichever comes first.
WString FieldName(const DbfFieldInfo& field) {
    return WString(field.name, std::find(field.name, field.name + 10, u'\0'));
}

}  // namespace

// ---------------------------------------------------------------- list

bool CFieldListCtrl::Setup(HWND dialog, int id) {
    // If the control cannot be subclassed, this fails before any column is added.
    if (!SubclassDlgItem(id, dialog)) return false;
    if (CLanguageModule* lang = GetLanguageModule()) {
        lang->ApplyRtlStyle(GetSafeHwnd());
        lang->ApplyRtlStyle(GetHeader());
    }
    const HWND list = GetSafeHwnd();
    // AddField and GetField read and write cells by these column indexes, 0 to 3, so their order
    // is fixed.
    InsertColumn(0, u"Field", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Field", 95));
    InsertColumn(1, u"Type", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Type", 40));
    InsertColumn(2, u"Size", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Size", 40));
    InsertColumn(3, u"Precision", LVCFMT_LEFT, ColumnWidthForHeading(list, u"Precision", 60));
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
    SetImageList(IDB_FIELD_TYPES, ListImages::Small, 16, RGB(255, 0, 255));
    return true;
}

void CFieldListCtrl::ShowLayer(CFeatureLayer* layer) {
    m_layer = layer;
    Fill();
}

// Showing a table clears the layer, because Fill prefers the layer whenever both are set.
void CFieldListCtrl::ShowTable(DbfHandle table) {
    m_table = table;
    m_layer = nullptr;
    Fill();
}

void CFieldListCtrl::Fill() {
    DeleteAllItems();
    // A layer takes precedence over a table; with neither set, the list stays empty.
    const int count = m_layer ? m_layer->GetFieldCount() : m_table ? DbfGetFieldCount(m_table) : 0;
    for (int i = 0; i < count; ++i) {
        DbfFieldInfo field{};
        WString name;
        if (m_layer) {
            name = m_layer->GetFieldName(i);
            field.type = static_cast<char>(m_layer->GetFieldType(i));
            // Width and decimals are narrowed to uint8_t, so any value above 255 wraps.
            field.length = static_cast<uint8_t>(m_layer->GetFieldWidth(i));
            field.decimals = static_cast<uint8_t>(m_layer->GetFieldDecimals(i));
        } else {
            const WChar* n = DbfGetFieldName(m_table, i);
            name = n ? n : u"";
            field.type = DbfGetFieldType(m_table, i);
            field.length = static_cast<uint8_t>(DbfGetFieldLength(m_table, i));
            field.decimals = static_cast<uint8_t>(DbfGetFieldDecimals(m_table, i));
        }
        // Names longer than 10 characters are cut to 10, and the rest of field.name stays zero
        // from the value-initialisation.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 10), field.name);
        AddField(field);
    }
}

int CFieldListCtrl::AddField(const DbfFieldInfo& field) {
    const int row = GetItemCount();
    const WString name = FieldName(field);
    InsertItem(row, name.c_str());
    // The type letter is shown as a one-character string and also chooses the row's icon.
    const WChar type[2] = {static_cast<WChar>(field.type), 0};
    SetItemText(row, 1, type);
    SetItemText(row, 2, text::Format(u"%d", field.length).c_str());
    SetItemText(row, 3, text::Format(u"%d", field.decimals).c_str());
    // Item data keeps the row index at insertion time, and HandleCustomDraw compares it with
    // m_highlightField; after a delete, rows below keep their old numbers.
    SetItemData(row, row);
    SetFieldTypeImage(GetSafeHwnd(), row, type[0]);
    return row;
}

bool CFieldListCtrl::GetField(int row, DbfFieldInfo& field) const {
    if (row < 0 || row >= GetItemCount()) return false;
    field = DbfFieldInfo{};
    const WString name = GetItemText(row, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 10), field.name);
    const WString type = GetItemText(row, 1);
    // An empty type cell falls back to the character type 'C'; size and precision are parsed and
    // narrowed to uint8_t.
    field.type = type.empty() ? 'C' : static_cast<char>(type[0]);
    field.length = static_cast<uint8_t>(text::ParseLong(GetItemText(row, 2)));
    field.decimals = static_cast<uint8_t>(text::ParseLong(GetItemText(row, 3)));
    return true;
}

bool CFieldListCtrl::HandleCustomDraw(NMHDR* nm, LRESULT* result) {
    // Returns false for anything other than this list's custom-draw notification, so the caller
    // can pass the notification on.
    if (!nm || nm->hwndFrom != GetSafeHwnd() || nm->code != NM_CUSTOMDRAW) return false;
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    // Asking for item notifications at prepaint is what makes the per-item stage arrive at all.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
               static_cast<int>(draw->nmcd.lItemlParam) == m_highlightField &&
               m_highlightField >= 0) {
        // The highlighted field is drawn in red, and every other item takes the default drawing.
        draw->clrText = RGB(255, 0, 0);
        *result = CDRF_NEWFONT;
    } else {
        *result = 0;
    }
    return true;
}

// ---------------------------------------------------------------- dialog

CNewShapefileDlg::CNewShapefileDlg(const WString& path, const CCoordSys* coordSys, HWND parent)
    : CDialogExt(IDD_NEW_SHAPEFILE, parent), m_path(path), m_coordSys(coordSys) {}

CNewShapefileDlg::~CNewShapefileDlg() = default;

bool CNewShapefileDlg::OnInitDialog() {
    // An unsupported ANSI code page becomes 0, which Create treats as no code page to record.
    const unsigned cp = GetPreferences()->GetAnsiCodePage();
    m_codePage = text::IsCodePageSupported(cp) ? static_cast<int>(cp) : 0;
    HWND types = GetDlgItem(IDC_NEWSHP_TYPE);
    for (const WChar* name : kShapeTypeNames)
        SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    m_fields.Setup(GetSafeHwnd(), IDC_NEWSHP_FIELDS);
    m_delete.AutoLoad(GetSafeHwnd(), IDC_NEWSHP_DELETE, IDB_DELETE_UP, IDB_DELETE_DOWN,
                      IDB_DELETE_FOCUS, IDB_DELETE_DISABLED);
    CDialogExt::OnInitDialog();
    UseCaptionButtons(true, true);
    // On resize, the field list stretches in both directions, and the three buttons are moved
    // rather than resized.
    AddAnchor(IDC_NEWSHP_FIELDS, kAnchorStretch, kAnchorStretch);
    for (int id : {IDC_NEWSHP_DELETE, IDC_NEWSHP_ADD, IDC_NEWSHP_IMPORT})
        AddAnchor(id, kAnchorNone, kAnchorMove);
    // The list is still empty here, so Delete and OK start disabled.
    UpdateButtons();
    return true;
}

void CNewShapefileDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, IDC_NEWSHP_TYPE, m_typeIndex);
    DDX_IntDefault(dx, IDC_NEWSHP_CODEPAGE, m_codePage, 0);
}

void CNewShapefileDlg::UpdateButtons() {
    // Delete needs a selected row, and OK needs at least one field, the same condition OnOK
    // checks.
    EnableWindow(GetDlgItem(IDC_NEWSHP_DELETE), m_fields.GetNextItem(-1, LVNI_SELECTED) >= 0);
    m_delete.Refresh();
    EnableOk(m_fields.GetItemCount() > 0);
}

bool CNewShapefileDlg::IsNameFree(const WString& name, bool tell) const {
    // Names are compared without case on their first 10 characters; for example, "Population1" and
    // "POPULATION2" collide as "POPULATION".
    const WString key = text::ToUpper(WStringView(name).substr(0, 10));
    for (int row = 0; row < m_fields.GetItemCount(); ++row) {
        if (text::ToUpper(WStringView(m_fields.GetItemText(row, 0)).substr(0, 10)) != key) continue;
        // The duplicate message appears only when tell is set; OnAddField probes silently while it
        // looks for a default name.
        if (tell)
            ShowMapMessage(IDP_DUPLICATE_FIELD, MB_OK | MB_ICONEXCLAMATION, kBeepExclamation,
                           {name});
        return false;
    }
    return true;
}

void CNewShapefileDlg::OnAddField() {
    DbfFieldInfo field{};
    // The first free default name.
    WString name;
    // Counts up from the field count plus one until a name is free; with two fields, one of them
    // FIELD3, the first free name is FIELD4.
    for (int n = m_fields.GetItemCount() + 1;; ++n) {
        name = text::Format(u"FIELD%d", n);
        if (IsNameFree(name, false)) break;
    }
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 10), field.name);
    field.type = 'C';
    field.length = 10;
    field.decimals = 0;
    // After a duplicate name, the field dialog reopens with the user's entry, until a free name is
    // given or the dialog is cancelled.
    while (RunFieldDialog(GetSafeHwnd(), field)) {
        if (IsNameFree(FieldName(field), true)) {
            m_fields.AddField(field);
            break;
        }
    }
    UpdateButtons();
}

void CNewShapefileDlg::OnDeleteField() {
    const int row = m_fields.GetNextItem(-1, LVNI_SELECTED);
    // With no row selected, nothing is deleted.
    if (row < 0) return;
    m_fields.DeleteItem(row);
    UpdateButtons();
}

void CNewShapefileDlg::OnImportFields() {
    CFileDialogEx dialog(true, u"dbf", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         u"DBF files|*.dbf||", GetSafeHwnd());
    dialog.m_ofn.title = LoadMapString(IDS_IMPORT_FIELDS_TITLE);
    dialog.m_ofn.initialDir = GetPreferences()->Data().paths.data;
    if (dialog.DoModal() != IDOK) return;
    const WString path = dialog.GetPathName();
    CDbfTable table;
    // If the table cannot be opened, the error is shown and no field is imported.
    if (!table.Open(path.c_str(), 0)) {
        ShowMapMessage(IDP_ERROR_OPENING, MB_OK | MB_ICONERROR, kBeepError, {path});
        return;
    }
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        DbfFieldInfo field{};
        // Fields whose info cannot be read are skipped; duplicates are reported one by one and
        // left out.
        if (!table.GetFieldInfo(i, &field)) continue;
        if (IsNameFree(FieldName(field), true)) m_fields.AddField(field);
    }
    table.Close();
    UpdateButtons();
}

bool CNewShapefileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A double-click on Delete counts as a click too, deleting whichever row is then selected.
    if (code == BN_CLICKED || (code == BN_DBLCLK && id == IDC_NEWSHP_DELETE)) {
        switch (id) {
            case IDC_NEWSHP_ADD:
                OnAddField();
                return true;
            case IDC_NEWSHP_DELETE:
                OnDeleteField();
                return true;
            case IDC_NEWSHP_IMPORT:
                OnImportFields();
                return true;
            default:
                break;
        }
    }
    // Every other command, OK and Cancel included, goes to the base class.
    return CDialogExt::OnCommand(wParam, lParam);
}

bool CNewShapefileDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    NMHDR* nm = reinterpret_cast<NMHDR*>(lParam);
    if (m_fields.HandleCustomDraw(nm, result)) return true;
    // Any item change, selection included, refreshes the button states.
    if (nm && nm->hwndFrom == m_fields.GetSafeHwnd() && nm->code == LVN_ITEMCHANGED) {
        UpdateButtons();
        return true;
    }
    return CDialogExt::OnNotify(wParam, lParam, result);
}

bool CNewShapefileDlg::Create(const WString& path) {
    // The index is clamped to 0..8, so a selection of -1 (none) becomes the first type.
    const int type = kShapeTypes[std::clamp(m_typeIndex, 0, 8)];
    // The engine replaces every file of an old shapefile of this name (its
    // indexes, projection and code page too), and keeps them when the
    // create fails.
    CShapeFile shapefile;
    // Shows the error naming the path and returns false, so each failure point can end with return
    // fail().
    auto fail = [&] {
        ShowMapMessage(IDS_ERROR_CREATING_SHAPEFILE, MB_OK | MB_ICONERROR, kBeepError, {path});
        return false;
    };
    if (!shapefile.Create(path.c_str(), type, 0)) return fail();
    DbfHandle table = shapefile.GetTable().Table();
    const WString cpg = GetCodePageFilePath(path);
    bool ok = true;
    // With a code page set, the DBF's language driver id carries it if one exists for that code
    // page; otherwise the id is set to 0 and the number goes into the .cpg text file.
    if (m_codePage > 0) {
        const int ldid = DbfCodePageToLdid(static_cast<unsigned>(m_codePage));
        ok = DbfSetLanguageDriverId(table, ldid > 0 ? ldid : 0) >= 0;
        if (ok && ldid <= 0) ok = WriteTextFile(cpg, text::Format(u"%d\r\n", m_codePage), 0);
    }
    // Fields are added one at a time in list order, stopping at the first failure.
    for (int row = 0; ok && row < m_fields.GetItemCount(); ++row) {
        DbfFieldInfo field{};
        m_fields.GetField(row, field);
        ok = DbfAddFields(table, 1, &field) >= 0;
    }
    // The headers reach the files before the shapefile counts as made.
    if (ok) ok = ShpFlush(shapefile.GetHandle()) != 0;
    if (!ok) {
        // A table without all its fields is no shapefile the user asked for:
        // its whole set goes, the code page file written above too.
        (void)shapefile.DeleteFiles();  // the message names the shapefile either way
        return fail();
    }
    shapefile.Close(true);
    return true;
}

void CNewShapefileDlg::OnOK() {
    if (!UpdateData(true)) return;
    // An empty field list does nothing, the same condition that keeps OK disabled.
    if (m_fields.GetItemCount() == 0) return;
    CFileDialogEx dialog(false, u"shp", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                         u"Shapefiles|*.shp||", GetSafeHwnd());
    dialog.m_ofn.title = LoadMapString(IDS_CREATE_SHAPEFILE_TITLE);
    dialog.m_ofn.initialDir = GetPreferences()->Data().paths.data;
    if (dialog.DoModal() != IDOK) return;
    WString path = dialog.GetPathName();
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') path.erase(0, 1);
    CPath shp(path);
    // Forces the .shp extension, whatever the user typed.
    shp.SetExtension(u"shp");
    path = shp.GetPath();
    // On failure, the dialog stays open; Create has already shown the error.
    if (!Create(path)) return;
    // RunNewShapefileDialog reads this path back through GetPath.
    m_path = path;
    EndDialog(IDOK);
}

bool RunNewShapefileDialog(HWND parent, WString& path, const CCoordSys* coordSys) {
    CNewShapefileDlg dialog(path, coordSys, parent);
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPath();
    // The shapefile stands without its projection file; the user is told.
    const WString prj = GetProjectionFilePath(path);
    // The projection file is written only for a known coordinate system. A failed write is
    // reported but does not undo the shapefile, so the function still returns true.
    if (coordSys && !coordSys->IsUnknown() && !WritePrjFile(prj, *coordSys))
        ShowMapMessage(IDP_FILE_NOT_WRITTEN, MB_OK | MB_ICONERROR, kBeepError,
                       {prj, fs::ErrorText(fs::GetLastError())});
    return true;
}
