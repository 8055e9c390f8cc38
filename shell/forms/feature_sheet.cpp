/*
 * Shows one feature of a shapefile layer in a property sheet and writes it back. CFeatureSheet
 * reads the shape and its table row into its own buffers through SetRecord, and keeps the shape's
 * bytes as read in m_originalShape. It adds the pages the layer's form allows and, on OK, hands
 * the current shape, the row and the original bytes to the layer's writer. Every mode but identify
 * runs modally; identify mode runs as a single modeless sheet owned by CFeatureSheets, which moves
 * it to another record by posting WM_FEATURESHEET_SHOWRECORD and draws its feature as the
 * highlight in the map view. For edited point features the sheet can drive GPS averaging, moving
 * the point with each averaged fix and showing progress in its title.
 */
#include "shell/forms/feature_sheet.h"

#include <cstring>

#include "core/language_module.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_draw.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shp_engine.h"
#include "map/layers/shape_layer.h"
#include "map/map_messages.h"
#include "map/services/gps.h"
#include "map/services/preferences.h"
#include "map/services/script_events.h"
#include "map/services/view_messages.h"
#include "map/view/map_view.h"
#include "platform/gdi/owned.h"
#include "platform/win/commctrl.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

// Counts every CFeatureSheet constructed, for ConstructionCount; only
// ResetFeatureSheetCountForTests sets it back to 0.
int g_constructions = 0;

// Null when there is no layer; the editable flag picks which of the layer's forms is used.
CForm* LayerForm(CShapeLayer* layer, bool editable) {
    return layer ? static_cast<CForm*>(layer->GetForm(editable)) : nullptr;
}

bool IsPointFileType(int type) {
    return type == kShapePoint || type == kShapePointZ || type == kShapePointM;
}

// True while the receiver reports averaging in its state bits, whether or not this sheet started
// it.
bool ReceiverAveraging(IGps* gps) {
    return (gps->Position().stateBits & ZN_GPS_STATE_AVERAGING) != 0;
}

void TellWriteFailure(const WString& engineText) {
    ShowMapMessageText(engineText, MB_OK | MB_ICONERROR, kBeepError);
}

}  // namespace

// ------------------------------------------------------------------ data --

FeatureSheetData::FeatureSheetData(CShapeLayer* layer)
    : m_layer(layer), m_file(layer ? layer->GetShapeFile() : nullptr, false) {
    // The record source points at the sheet's own file copy and its table; the row buffer is taken
    // only when the table is open, so with no table the record stays null.
    m_recordSource.table = &m_file.GetTable();
    m_recordSource.record =
        m_file.GetTable().Table() ? m_file.GetTable().GetRecordBuffer() : nullptr;
    m_recordSource.layer = layer;
    m_recordSource.shapes = &m_file;
}

// ----------------------------------------------------------------- sheet --

CFeatureSheet::CFeatureSheet(CShapeLayer* layer, int record, int mode, CMapView* view, HWND parent)
    : FeatureSheetData(layer),
      CFormPropertySheet(LayerForm(layer, mode != kFeatureSheetIdentify), &m_recordSource,
                         mode != kFeatureSheetIdentify, mode, IDS_FEATURE_PROPERTIES, parent, 0),
      m_attributesPage(this),
      m_symbologyPage(this),
      m_geographyPage(this),
      m_pointPage(this),
      m_view(view) {
    ++g_constructions;
    const bool editable = mode != kFeatureSheetIdentify;
    // No Help button and no Apply button: changes reach the file only through OK on a modal sheet.
    m_psh.dwFlags &= ~PSH_HASHELP;
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    if (GetLanguageModule() && GetLanguageModule()->IsRightToLeft())
        m_psh.dwFlags |= PSH_RTLREADING;
    IGps* gps = GetGps();
    // A run that is already going is joined only when editing a point file while the receiver is
    // already averaging; OnInitDialog then calls StartAveraging, which does not restart it.
    m_averaging =
        editable && gps->IsGpsActive() && ReceiverAveraging(gps) && IsPointFileType(GetShapeType());
    // The record is read before the pages are added; a failed shape or row read leaves it at -1
    // for RunModal to refuse.
    SetRecord(record);
    const CForm* form = m_form;
    if (!form || form->AttributesPageVisible()) AddPage(&m_attributesPage);
    // The symbology page needs at least one legend class to choose from.
    if (layer && layer->Renderer().GetClassCount() > 0 && (!form || form->SymbologyPageVisible()))
        AddPage(&m_symbologyPage);
    if (!form || form->GeographyPageVisible()) {
        // Point, PointZ and PointM files get the point page instead of the vertex list, so at most
        // one of the two is added.
        if (IsPointFileType(GetShapeType()))
            AddPage(&m_pointPage);
        else
            AddPage(&m_geographyPage);
    }
}

// A sheet destroyed while its window still exists takes the window down first.
CFeatureSheet::~CFeatureSheet() {
    if (GetSafeHwnd()) DestroyWindow();
}

int CFeatureSheet::ConstructionCount() {
    return g_constructions;
}

int CFeatureSheet::GetShapeType() const {
    ShpHandle h = m_layer ? m_layer->GetShapeFile() : nullptr;
    return h ? ShpGetShapeType(h) : kShapeNull;
}

// m_record is set before the checks, so an early false keeps the number asked for; only a failed
// shape or row read resets it to -1.
bool CFeatureSheet::SetRecord(int record) {
    m_record = record;
    ShpHandle h = m_layer ? m_layer->GetShapeFile() : nullptr;
    DbfHandle table = GetTable();
    if (!h || !table || record < 0) return false;
    const int length = ShpGetContentLength(h, record);
    // A negative content length is reserved as 0 bytes.
    ShapeRecord* buffer = m_file.ReserveBuffer(static_cast<size_t>(length > 0 ? length : 0));
    ShapeRecord* shape =
        buffer ? ShpReadShape(h, record, buffer, ShapeHeapCapacity(buffer)) : nullptr;
    if (shape) {
        const size_t size = ShapeGetRecordSize(shape);
        const uint8_t* bytes = ShapeBytes(shape);
        // The bytes as read are kept for the writer; a record size of 0 falls back to the content
        // length.
        m_originalShape.assign(bytes, bytes + (size ? size : static_cast<size_t>(length)));
    } else {
        m_originalShape.clear();
    }
    // The row is read into the record source's buffer, the one handed to the form sheet.
    const bool attributes = DbfReadRecord(table, record, m_recordSource.record) != 0;
    if (!shape || !attributes) {
        m_record = -1;
        return false;
    }
    return true;
}

// Reads the first vertex of part 0; false for a missing or empty shape or when the read returns a
// negative result.
bool CFeatureSheet::GetPointVertex(double& x, double& y, double& z, double& m) const {
    const ShapeRecord* shape = GetShape();
    if (!shape || ShpGetPointCount(shape) < 1) return false;
    return ShpGetPartPoint(nullptr, 0, &x, &y, &z, &m, shape) >= 0;
}

// Changes only the sheet's shape copy; nothing reaches the file before WriteBack.
void CFeatureSheet::SetPointVertex(double x, double y, double z, double m) {
    ShapeRecord* shape = GetShape();
    if (!shape || ShpGetPointCount(shape) < 1) return;
    ShpSetPartPoint(nullptr, 0, x, y, z, m, shape);
}

bool CFeatureSheet::RunModal() {
    if (GetRecord() < 0) {
        // Editing what could not be read would write it back damaged.
        ShpHandle h = m_layer->GetShapeFile();
        // The shape file's error text is used when it reports an error, otherwise the table's.
        WString why =
            ShpGetError(h) ? WString(ShpGetErrorText(h)) : WString(DbfGetErrorInfo(GetTable()));
        TellWriteFailure(why);
        return false;
    }
    // Cancel or close returns false without writing anything.
    if (DoModal() != IDOK) return false;
    return WriteBack();
}

bool CFeatureSheet::CreateModeless(HWND parent) {
    if (!Create(parent)) return false;
    // Links the form to the sheet once the sheet's window exists.
    if (m_form) m_form->AttachSheet(this);
    return true;
}

void CFeatureSheet::InvalidateView() const {
    // The whole view is repainted without erasing, so the highlight drawn by DrawShape follows the
    // record.
    if (m_view && m_view->GetSafeHwnd()) InvalidateRect(m_view->GetSafeHwnd(), nullptr, false);
}

bool CFeatureSheet::WriteBack() {
    if (!m_layer->GetShapeFile() || !GetTable() || m_record < 0) return false;
    // The shape as the pages left it, and the row, or neither.
    CFeatureWriter& writer = m_layer->Writer();
    // On failure the writer's own error text is shown and the result is false.
    if (!writer.WriteFeature(m_record, GetShape(), m_recordSource.record, m_originalShape)) {
        TellWriteFailure(writer.ErrorText());
        return false;
    }
    return true;
}

void CFeatureSheet::PreCreateSheet(DialogTemplate& tmpl) {
    if (m_mode == kFeatureSheetNew && m_form) {
        // A new feature starts with the form's default values, in the record
        // before the pages show it.
        for (int i = 0; i < m_form->GetPageCount(); ++i) m_form->LoadPageValues(i);
        // Loading every page first gives ApplyDefaultValues the current values to lay its defaults
        // over; the save below puts the result into the record.
        m_form->ApplyDefaultValues();
        // A default the field cannot hold is not kept: the field stays empty.
        for (int i = 0; i < m_form->GetPageCount(); ++i) (void)m_form->SavePageValues(i);
    }
    CFormPropertySheet::PreCreateSheet(tmpl);
}

bool CFeatureSheet::OnInitDialog() {
    const bool r = CFormPropertySheet::OnInitDialog();
    // Sets an image only on pages the constructor added; the point and geography pages share image
    // 3, and only one of them is ever added.
    auto image = [this](win::PropertyPage* page, int index) {
        if (GetPageIndex(page) >= 0) SetPageImage(page, index);
    };
    image(&m_attributesPage, 1);
    image(&m_symbologyPage, 2);
    image(&m_geographyPage, 3);
    image(&m_pointPage, 3);
    if (m_form && !m_form->Caption().empty())
        SetWindowText(GetSafeHwnd(), m_form->Caption().c_str());
    if (m_averaging) StartAveraging();
    // The title is read after the form's caption is set, so OnAveragedFix appends progress to the
    // caption the user sees; titles longer than 259 characters are cut.
    WChar text[260] = {};
    GetWindowText(GetSafeHwnd(), text, 260);
    m_title = text;
    return r;
}

// Registers the sheet's window as the view's averaging listener, then starts GPS averaging unless
// the sheet already takes part in a run the receiver still reports.
void CFeatureSheet::StartAveraging() {
    if (m_view) {
        m_view->SetAveragingListener(GetSafeHwnd());
        m_listening = true;
    }
    if (!m_averaging || !ReceiverAveraging(GetGps())) {
        m_averaging = true;
        GetGps()->StartAveraging();
    }
}

void CFeatureSheet::StopAveraging() {
    // The GPS is stopped only when this sheet started or joined averaging, and the listener is
    // cleared only if the view still points at this window, so another sheet's listener is not cut
    // off.
    if (m_averaging) GetGps()->StopAveraging();
    m_averaging = false;
    if (m_listening && m_view && m_view->GetAveragingListener() == GetSafeHwnd())
        m_view->SetAveragingListener(nullptr);
    m_listening = false;
}

void CFeatureSheet::OnAveragedFix() {
    IGps* gps = GetGps();
    // Fixes that arrive after averaging ended, or for a sheet that is not averaging, are ignored.
    if (!m_averaging || !ReceiverAveraging(gps)) return;
    const GpsFix fix = gps->GetAveragedFix();
    double x = 0, y = 0, z = 0, m = 0;
    // Only X and Y follow the fix; Z and M keep the shape's values.
    if (GetPointVertex(x, y, z, m)) SetPointVertex(fix.x, fix.y, z, m);
    const int count = GetPreferences()->Data().gps.averagingPoint;
    const int samples = gps->GetAveragedCount();
    // A count of 0 or less asks for no samples: averaging is complete.
    const int progress = count > 0 ? static_cast<int>(samples * 100.0 / count) : 100;
    if (progress > 99) {
        SetWindowText(GetSafeHwnd(), m_title.c_str());
        gps->StopAveraging();
    } else {
        SetWindowText(GetSafeHwnd(), text::Format(u"%s [%d%%]", m_title.c_str(), progress).c_str());
    }
    // The point page, when its window exists, gets the same message to update its own display.
    if (HWND page = m_pointPage.GetSafeHwnd()) SendMessage(page, WM_AVERAGING_GPSFIX, 0, 0);
}

bool CFeatureSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only an IDOK command with notification code 0, the button click, is checked; other IDOK
    // notifications pass straight on.
    if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0 && m_averaging) {
        IGps* gps = GetGps();
        const int count = GetPreferences()->Data().gps.averagingPoint;
        // With fewer samples than the preference asks for, the user must confirm; No, the default
        // button, swallows the OK and keeps the sheet open.
        if (count > 0 && gps->GetAveragedCount() < count &&
            ShowMapMessage(IDP_AVERAGING_NOT_REACHED, MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION,
                           kBeepNone) != IDYES)
            return true;
    }
    return CFormPropertySheet::OnCommand(wParam, lParam);
}

void CFeatureSheet::OnShowRecord(int page, int record) {
    // A page below 0 means the active page.
    const int index = page < 0 ? GetActiveIndex() : page;
    // A failed read only beeps; the refresh below still runs.
    if (!SetRecord(record)) MessageBeep(MB_ICONHAND);
    PostRefresh();
    // Calling OnSetActive again makes the current page reload from the new record; any other page
    // loads when SetActivePage activates it.
    if (index == GetActiveIndex()) {
        if (win::PropertyPage* active = GetActivePage()) active->OnSetActive();
    } else {
        SetActivePage(index);
    }
    if (m_form && m_form->MadeScriptObject())
        GetScriptServices()->FireScriptEvent(m_form->MadeScriptObject(), kFormEventOnRefresh, true,
                                             0);
    InvalidateView();
}

LRESULT CFeatureSheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_FEATURESHEET_SHOWRECORD:
            // wParam goes through intptr_t so that the -1 posted by CFeatureSheets::Show comes
            // back as -1.
            OnShowRecord(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
            return 0;
        case WM_AVERAGING_GPSFIX:
            OnAveragedFix();
            return 0;
        case WM_SHOWWINDOW:
            // The highlight follows the sheet.
            if (GetMode() == kFeatureSheetIdentify) InvalidateView();
            break;
        case WM_DESTROY: {
            // The base class handles destruction first; then the highlight is repainted away and
            // averaging is stopped.
            LRESULT r = CFormPropertySheet::WindowProc(msg, wParam, lParam);
            InvalidateView();
            StopAveraging();
            return r;
        }
        default:
            break;
    }
    return CFormPropertySheet::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- sheets --

CFeatureSheets::~CFeatureSheets() {
    Close();
}

void CFeatureSheets::SetMapView(CMapView* view) {
    // A modeless sheet keeps its view pointer, so any change of view closes it first.
    if (view == m_view) return;
    Close();
    m_view = view;
}

bool CFeatureSheets::Show(CLayer* layer, int record, int mode) {
    auto* shapeLayer = dynamic_cast<CShapeLayer*>(layer);
    // Extension layers show their features in their own identify dialogs;
    // without a shapefile there is nothing to show or write.
    if (!shapeLayer || !shapeLayer->GetShapeFile() || !shapeLayer->GetTable()) return false;
    HWND main = win::GetMainWindow();
    // Other modes close the identify sheet and run a modal sheet on the stack; the result tells
    // whether it was written back.
    if (mode != kFeatureSheetIdentify) {
        Close();
        CFeatureSheet sheet(shapeLayer, record, mode, m_view, main);
        return sheet.RunModal();
    }
    // A single modeless sheet is kept, for one layer at a time; a different layer replaces it.
    if (m_modeless && m_modeless->GetLayer() != shapeLayer) Close();
    if (!m_modeless) {
        auto sheet = std::make_unique<CFeatureSheet>(shapeLayer, record, mode, m_view, main);
        if (!sheet->CreateModeless(main)) return false;
        m_modeless = std::move(sheet);
    } else if (!IsWindowVisible(m_modeless->GetSafeHwnd())) {
        ShowWindow(m_modeless->GetSafeHwnd(), SW_SHOWNORMAL);
    }
    // The record is posted with -1 for the active page, so the sheet loads it from its message
    // loop after this call returns; identify mode always returns false.
    PostMessage(m_modeless->GetSafeHwnd(), WM_FEATURESHEET_SHOWRECORD, static_cast<WPARAM>(-1),
                static_cast<LPARAM>(record));
    return false;
}

bool CFeatureSheets::IsWindowShown() const {
    return m_modeless && m_modeless->GetSafeHwnd() && IsWindowVisible(m_modeless->GetSafeHwnd());
}

bool CFeatureSheets::IsOpen() const {
    // True when the sheet is shown and holds a readable record.
    return IsWindowShown() && m_modeless->GetRecord() >= 0;
}

bool CFeatureSheets::GetShape(CDoubleRect& bounds) const {
    if (!m_modeless || m_modeless->GetRecord() < 0) return false;
    const ShapeRecord* shape = m_modeless->GetShape();
    return shape && ShpGetShapeBounds(shape, &bounds);
}

void CFeatureSheets::DrawShape(HDC dc) const {
    if (!dc || !IsOpen()) return;
    ShpHandle h = m_modeless->GetLayer()->GetShapeFile();
    const ShapeRecord* shape = m_modeless->GetShape();
    if (!h || !shape) return;
    const PreferencesData& prefs = GetPreferences()->Data();
    // The highlight pen width also sizes the point marker: a circle of that radius around the
    // point.
    const int width = prefs.display.highlightwidth;
    gdi::OwnedPen pen(CreatePen(PS_SOLID, width, prefs.display.highlightcolor));
    HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen.get()));
    // A null brush keeps polygons unfilled.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (IsPointFileType(m_modeless->GetShapeType())) {
        double x = 0, y = 0, z = 0, m = 0;
        if (m_modeless->GetPointVertex(x, y, z, m)) {
            const POINT p = ShpWorldToDevice(h, x, y);
            Ellipse(dc, p.x - width, p.y - width, p.x + width, p.y + width);
        }
    } else {
        ShpDrawShape(h, dc, shape, false);
    }
    // The old objects go back into the DC before the owned pen goes out of scope.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void CFeatureSheets::Close() {
    // Taken out first: what its window does while it goes finds no sheet.
    std::unique_ptr<CFeatureSheet> sheet = std::move(m_modeless);
    if (sheet && sheet->GetSafeHwnd()) sheet->DestroyWindow();
}

void CFeatureSheets::ForgetLayer(const CLayer* layer) {
    // Closes the sheet only when it shows the given layer; a null layer closes nothing.
    if (m_modeless && layer && static_cast<const CLayer*>(m_modeless->GetLayer()) == layer) Close();
}

void ResetFeatureSheetCountForTests() {
    g_constructions = 0;
}
