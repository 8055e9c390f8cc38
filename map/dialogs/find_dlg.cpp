/*
 * Runs a modal Find dialog that searches one feature layer's records for a text, number range,
 * date range or yes/no value and lists the matches, and keeps the chosen match as a module-wide
 * mark on the map. OnInitDialog measures the template layout and picks the first searchable layer.
 * ChooseLayerAndField switches layer and field, and UpdateFieldControls then shows the value
 * controls for that field's type. Find reads the controls and tests each record with Matches.
 * Selecting a row fills the shared FoundFeature that RunAction, DrawFoundFeature and the extent
 * query read; it stays set after the dialog closes until ClearFoundFeature runs.
 */
#include "map/dialogs/find_dlg.h"

#include <algorithm>

#include "core/text_helpers.h"
#include "map/dialogs/feature_action_menu.h"
#include "map/layers/feature_layer.h"
#include "map/layers/map_doc.h"
#include "map/map_messages.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/services/view_messages.h"
#include "map/view/dialog_seams.h"
#include "platform/gdi/owned.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

// The found-feature mark: module-wide, kept after the dialog closes.
struct FoundFeature {
    bool marked = false;
    CDoubleRect extent;
    double cx = 0, cy = 0;
    WString label;
};

// A function-local static, so every dialog instance and the free functions below share one mark,
// built on first use.
FoundFeature& Found() {
    static FoundFeature found;
    return found;
}

// Index i of this array pairs with row i of kButtonBitmaps, and OnInitDialog loads them together
// in that order.
constexpr int kButtonIds[6] = {IDC_FIND_FIND, IDC_FIND_LAYER, IDC_FIND_INFO,
                               IDC_FIND_EDIT, IDC_FIND_GOTO,  IDC_FIND_ACTIONS};
// Up, down, focused, disabled.
constexpr UINT kButtonBitmaps[6][4] = {
    {IDB_FIND_FIND_UP, IDB_FIND_FIND_DOWN, IDB_FIND_FIND_FOCUS, IDB_FIND_FIND_DISABLED},
    {IDB_FIND_LAYER_UP, IDB_FIND_LAYER_DOWN, IDB_FIND_LAYER_FOCUS, IDB_FIND_LAYER_DISABLED},
    {IDB_FIND_INFO_UP, IDB_FIND_INFO_DOWN, IDB_FIND_INFO_FOCUS, IDB_FIND_INFO_DISABLED},
    {IDB_FIND_EDIT_UP, IDB_FIND_EDIT_DOWN, IDB_FIND_EDIT_FOCUS, IDB_FIND_EDIT_DISABLED},
    {IDB_FIND_GOTO_UP, IDB_FIND_GOTO_DOWN, IDB_FIND_GOTO_FOCUS, IDB_FIND_GOTO_DISABLED},
    {IDB_FIND_ACTIONS_UP, IDB_FIND_ACTIONS_DOWN, IDB_FIND_ACTIONS_FOCUS, IDB_FIND_ACTIONS_DISABLED},
};

constexpr int kValueControls[] = {IDC_FIND_TEXT,  IDC_FIND_MIN, IDC_FIND_MAX,
                                  IDC_FIND_START, IDC_FIND_END, IDC_FIND_LOGICAL};

// The control's rectangle in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, int id) {
    // With no such control the zeroed rectangle comes back, so callers get 0 for tops and heights
    // rather than a failure.
    RECT r{};
    HWND control = GetDlgItem(dialog, id);
    if (!control) return r;
    GetWindowRect(control, &r);
    // Both corners, the two POINTs inside the RECT, are converted together from screen coordinates
    // into the dialog's client coordinates.
    MapPointsToWindow(nullptr, reinterpret_cast<POINT*>(&r), 2, dialog);
    return r;
}

void MoveTo(HWND dialog, int id, const RECT& r) {
    if (HWND control = GetDlgItem(dialog, id))
        MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

bool IsLeapYear(int y) {
    // Gregorian rule: year 100 is not a leap year, year 400 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A calendar date: month 1 to 12, a day the month has.
bool IsValidDate(int y, int m, int d) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked before indexing kDays, so m - 1 always falls in 0 to 11.
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    int days = kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
    return d <= days;
}

// Dates compare as whole days (time of day, day of week and milliseconds
// set to zero), as their file times would.
long long DayKey(int y, int m, int d) {
    // Month times 100 plus day is at most 1231, below 10000, so key order is calendar order; y 12,
    // m 3, d 9 gives 120309.
    return static_cast<long long>(y) * 10000 + m * 100 + d;
}

bool IsBlank(const WString& s) {
    // An empty string also counts as blank, since all_of holds on no characters.
    return std::all_of(s.begin(), s.end(), [](WChar c) { return c == u' '; });
}

}  // namespace

CFindDlg::CFindDlg(IDialogMapView* view)
    : CDialogExt(IDD_FIND, view ? view->ViewWindow() : nullptr),
      m_view(view),
      m_doc(view ? view->GetDocument() : nullptr) {
    // Both range ends start as today at midnight, so the default date search covers only today.
    GetLocalTime(&m_startDate);
    m_startDate.wHour = m_startDate.wMinute = m_startDate.wSecond = 0;
    m_startDate.wMilliseconds = 0;
    m_endDate = m_startDate;
    m_viewExtent.SetEmpty();
}

CFindDlg::~CFindDlg() = default;

// Searching all fields (field below 0) is always a text search; 'N' and 'F' fields are both read
// as numbers.
WChar CFindDlg::SearchType(CFeatureLayer* layer, int field) {
    if (!layer || field < 0) return u'C';
    switch (layer->GetFieldType(field)) {
        case u'N':
        case u'F':
            return u'N';
        case u'D':
            return u'D';
        case u'L':
            return u'L';
        default:
            return u'C';
    }
}

bool CFindDlg::OnInitDialog() {
    // The base setup runs first so the controls exist before they are measured and moved.
    CDialogExt::OnInitDialog();
    UseCaptionButtons(true, false);
    HWND dialog = GetSafeHwnd();
    // The value controls span the In text's width.
    const RECT in = ClientRectOf(dialog, IDC_FIND_IN);
    // Each value control keeps its own top and height and takes only the left and right edges of
    // the In text.
    for (int id : kValueControls) {
        RECT r = ClientRectOf(dialog, id);
        r.left = in.left;
        r.right = in.right;
        MoveTo(dialog, id, r);
    }
    // Measured once from the template: the gap between the Min and Max tops is one row step. With
    // first row 40, step 24 and check box top 100, m_checkGap is 100 - 88 = 12, and
    // UpdateFieldControls places the box at 40 + rows * 24 + 12.
    m_firstRowTop = ClientRectOf(dialog, IDC_FIND_MIN).top;
    m_rowStep = ClientRectOf(dialog, IDC_FIND_MAX).top - m_firstRowTop;
    const RECT check = ClientRectOf(dialog, IDC_FIND_ONLY_IN_VIEW);
    m_checkTop = check.top;
    m_checkGap = check.top - (m_firstRowTop + 2 * m_rowStep);
    m_listGap = ClientRectOf(dialog, IDC_FIND_RESULTS).top - check.bottom;

    // Value controls widen with the dialog, the list grows both ways, and the buttons slide
    // sideways.
    for (int id : {IDC_FIND_IN, IDC_FIND_TEXT, IDC_FIND_MIN, IDC_FIND_MAX, IDC_FIND_START,
                   IDC_FIND_END, IDC_FIND_LOGICAL})
        AddAnchor(id, kAnchorStretch, kAnchorNone);
    AddAnchor(IDC_FIND_RESULTS, kAnchorStretch, kAnchorStretch);
    for (int id : {IDC_FIND_LAYER, IDC_FIND_FIND, IDC_FIND_INFO, IDC_FIND_EDIT, IDC_FIND_GOTO,
                   IDC_FIND_ACTIONS})
        AddAnchor(id, kAnchorMove, kAnchorNone);
    for (int i = 0; i < 6; ++i)
        m_buttons[i].AutoLoad(dialog, kButtonIds[i], kButtonBitmaps[i][0], kButtonBitmaps[i][1],
                              kButtonBitmaps[i][2], kButtonBitmaps[i][3]);
    // The results control is attached here so RebuildList and the message handling can use m_list.
    m_list.Attach(GetDlgItem(IDC_FIND_RESULTS));

    // The first layer that can be searched.
    if (m_doc) {
        CLayerList& layers = m_doc->GetLayers();
        // The loop stops once m_layer is set; if the cast yields null for a searchable layer,
        // m_layer stays null and the search goes on to the next layer.
        for (int i = 0; i < layers.GetCount() && !m_layer; ++i) {
            CLayer* layer = layers.GetAt(i);
            if (!layer) continue;
            const bool searchable =
                layer->GetKind() == LayerKind::Shape ||
                (layer->GetKind() == LayerKind::Extension && layer->HasAttributes());
            if (searchable) m_layer = dynamic_cast<CFeatureLayer*>(layer);
        }
    }
    // The type must be set before UpdateFieldControls, which chooses the visible controls from it.
    m_fieldType = SearchType(m_layer, m_field);
    if (m_layer) RebuildList();
    UpdateFieldControls();
    UpdateButtons();
    return true;
}

void CFindDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_FIND_TEXT, m_findText);
    DDX_Text(dx, IDC_FIND_IN, m_inText);
    DDX_Check(dx, IDC_FIND_ONLY_IN_VIEW, m_onlyInView);
    DDX_Check(dx, IDC_FIND_LOGICAL, m_logical);
    DDX_DateTime(dx, IDC_FIND_START, m_startDate);
    DDX_DateTime(dx, IDC_FIND_END, m_endDate);
    // An empty Min or Max edit reads as the wide default bound, so leaving one empty makes that
    // side of the range open.
    DDX_DoubleDefault(dx, IDC_FIND_MIN, m_minimum, kNoMinimum);
    DDX_DoubleDefault(dx, IDC_FIND_MAX, m_maximum, kNoMaximum);
}

void CFindDlg::RebuildList() {
    m_list.SetLayer(m_layer);
    m_list.SetupColumns(m_field);
    // Rows listed for the previous layer or field no longer apply, so no record stays chosen.
    m_selectedRecord = 0;
}

void CFindDlg::UpdateFieldControls() {
    HWND dialog = GetSafeHwnd();
    if (!m_layer)
        m_inText.clear();
    else if (m_field < 0)
        m_inText = m_layer->GetName();
    else
        m_inText = text::Format(u"%s (%s)", m_layer->GetFieldName(m_field).c_str(),
                                m_layer->GetName().c_str());
    // Every value control is hidden first, so the switch only has to show the ones for the current
    // type.
    for (int id : kValueControls) ShowWindow(GetDlgItem(id), SW_HIDE);
    SetWindowText(GetDlgItem(IDC_FIND_VALUE2_LABEL), u"");
    int rows = 1;
    auto show = [&](int id) { ShowWindow(GetDlgItem(id), SW_SHOW); };
    switch (m_fieldType) {
        case u'D':
            show(IDC_FIND_START);
            show(IDC_FIND_END);
            SetWindowText(GetDlgItem(IDC_FIND_VALUE_LABEL), u"Start");
            SetWindowText(GetDlgItem(IDC_FIND_VALUE2_LABEL), u"End");
            rows = 2;
            break;
        case u'L':
            show(IDC_FIND_LOGICAL);
            SetWindowText(GetDlgItem(IDC_FIND_VALUE_LABEL), u"Find");
            break;
        case u'N':
            show(IDC_FIND_MIN);
            show(IDC_FIND_MAX);
            SetWindowText(GetDlgItem(IDC_FIND_VALUE_LABEL), u"Min");
            SetWindowText(GetDlgItem(IDC_FIND_VALUE2_LABEL), u"Max");
            rows = 2;
            break;
        default:
            show(IDC_FIND_TEXT);
            SetWindowText(GetDlgItem(IDC_FIND_VALUE_LABEL), u"Find");
            break;
    }
    // The second label's place is the check box's with one value row.
    ShowWindow(GetDlgItem(IDC_FIND_VALUE2_LABEL), rows == 2 ? SW_SHOW : SW_HIDE);
    // Pushes m_inText and the stored values into the controls just shown.
    UpdateData(false);
    // The check box below the value rows, the list's top below it (its
    // bottom stays).
    RECT check = ClientRectOf(dialog, IDC_FIND_ONLY_IN_VIEW);
    const int height = check.bottom - check.top;
    // Measured from the template's first row, so the box returns to its template position with two
    // rows and moves up one step with one.
    check.top = m_firstRowTop + rows * m_rowStep + m_checkGap;
    check.bottom = check.top + height;
    MoveTo(dialog, IDC_FIND_ONLY_IN_VIEW, check);
    RECT list = ClientRectOf(dialog, IDC_FIND_RESULTS);
    // Only the top moves; the list keeps its bottom edge and so grows or shrinks by the same
    // amount.
    list.top = check.bottom + m_listGap;
    MoveTo(dialog, IDC_FIND_RESULTS, list);
}

bool CFindDlg::IsCurrentEditLayer() const {
    // True only when this layer is the document's edit layer for its own display class; selecting
    // or editing a feature in the view requires it.
    return m_doc && m_layer &&
           m_doc->GetLayers().GetEditLayer(m_layer->GetDisplayClass()) == m_layer;
}

void CFindDlg::UpdateButtons() {
    // A row counts as chosen only if a record was stored and the list still shows a selection.
    const bool row = m_selectedRecord > 0 && m_list.GetNextItem(-1, LVNI_SELECTED) >= 0;
    EnableWindow(GetDlgItem(IDC_FIND_FIND), m_layer != nullptr);
    EnableWindow(GetDlgItem(IDC_FIND_INFO), row);
    EnableWindow(GetDlgItem(IDC_FIND_GOTO), row);
    EnableWindow(GetDlgItem(IDC_FIND_ACTIONS), row);
    // The edit-state query runs only when a row is chosen, which SelectRow allows only with a
    // layer set.
    EnableWindow(GetDlgItem(IDC_FIND_EDIT), row && m_layer->IsOpenForEdit());
    // The bitmap buttons are refreshed so each one draws the bitmap for its new enabled state.
    for (auto& button : m_buttons) button.Refresh();
}

// Reads the record that ReadRecord last loaded into the layer, so Find must call ReadRecord first.
bool CFindDlg::Matches(int record) const {
    switch (m_fieldType) {
        case u'D': {
            int y = 0, m = 0, d = 0;
            // Records with no date or an impossible one never match; comparing whole day keys
            // ignores the time fields of the range ends.
            if (!m_layer->GetFieldDate(m_field, y, m, d, nullptr) || !IsValidDate(y, m, d))
                return false;
            const long long key = DayKey(y, m, d);
            return DayKey(m_startDate.wYear, m_startDate.wMonth, m_startDate.wDay) <= key &&
                   key <= DayKey(m_endDate.wYear, m_endDate.wMonth, m_endDate.wDay);
        }
        case u'L': {
            // Only a stated value matches: '?' and blanks are neither.
            WString value;
            m_layer->GetFieldText(m_field, value);
            // Only the first non-space character counts, so " t" reads as yes; an all-space value
            // matches nothing.
            size_t i = value.find_first_not_of(u' ');
            if (i == WString::npos) return false;
            const WChar c = value[i];
            const bool yes = c == u'T' || c == u't' || c == u'Y' || c == u'y';
            const bool no = c == u'F' || c == u'f' || c == u'N' || c == u'n';
            if (!yes && !no) return false;
            // m_logical holds the check box, 1 for checked, so a yes value matches only when it is
            // checked and a no value only when it is cleared.
            return yes == (m_logical != 0);
        }
        case u'N': {
            // A blank number is no number.
            WString value;
            m_layer->GetFieldText(m_field, value);
            // Tested on the text first, so an empty field is not read as a number and compared
            // with the range.
            if (IsBlank(value)) return false;
            const double n = m_layer->GetFieldNumber(m_field, nullptr);
            // Both bounds are inclusive: a range of 5 to 5 finds exactly 5.
            return m_minimum <= n && n <= m_maximum;
        }
        default: {
            // An empty search text matches every record, which is why Find asks before listing all
            // of them.
            if (m_findText.empty()) return true;
            (void)record;
            auto contains = [&](int field) {
                WString value;
                m_layer->GetFieldText(field, value);
                // A substring test that ignores case: "ROAD" finds "Main road".
                return FindTextNoCase(value.c_str(), m_findText.c_str()) != nullptr;
            };
            // With a field chosen only that field is tested; otherwise any field containing the
            // text is a match.
            if (m_field >= 0) return contains(m_field);
            for (int f = 0; f < m_layer->GetFieldCount(); ++f)
                if (contains(f)) return true;
            return false;
        }
    }
}

void CFindDlg::Find() {
    // If the controls fail validation the previous results stay listed.
    if (!UpdateData(true)) return;
    m_list.DeleteAllItems();
    m_selectedRecord = 0;
    SetWindowText(GetSafeHwnd(), u"Find");
    // The old mark is cleared and the view repainted so it disappears at the start of a new
    // search.
    ClearFoundFeature();
    if (m_view && m_view->ViewWindow()) InvalidateRect(m_view->ViewWindow(), nullptr, FALSE);
    while (!m_findText.empty() && m_findText.back() == u' ') m_findText.pop_back();
    // The extent is copied into a member so m_searchExtent, which points at it, stays valid for
    // the whole loop.
    m_viewExtent = m_view ? m_view->GetExtent() : CDoubleRect();
    m_searchExtent = m_onlyInView ? &m_viewExtent : nullptr;
    UpdateButtons();
    if (!m_layer) return;
    if (m_fieldType == u'C' && m_findText.empty() &&
        ShowMapMessage(IDP_FIND_SHOW_ALL, MB_YESNO | MB_ICONEXCLAMATION, kBeepNone) != IDYES)
        return;
    m_matchLimit = kMatchLimit;
    win::BeginWaitCursor();
    int rows = 0;
    // Record numbers start at 1, so FindNext from 0 gives the first record and 0 or less means no
    // more. Listing stops at m_matchLimit rows even if records remain.
    for (int record = m_layer->FindNext(0, m_searchExtent); record > 0 && rows < m_matchLimit;
         record = m_layer->FindNext(record, m_searchExtent)) {
        if (!m_layer->ReadRecord(record) || !Matches(record)) continue;
        m_list.AddRecord(rows++, record);
        // Each new row is painted at once, so results show while the wait cursor is up.
        UpdateWindow(m_list.GetSafeHwnd());
    }
    win::EndWaitCursor();
    MessageBeep(MB_ICONASTERISK);
    const int found = m_list.GetItemCount();
    SetWindowText(GetSafeHwnd(),
                  found == 1 ? u"1 match" : text::Format(u"%d matches", found).c_str());
    UpdateButtons();
}

void CFindDlg::SelectRow(int row) {
    if (!m_layer || row < 0 || row >= m_list.GetItemCount()) return;
    const int record = m_list.GetRecord(row);
    m_selectedRecord = record;
    FoundFeature& found = Found();
    CDoubleRect extent;
    // A feature with no extent gets an empty one, which DrawFoundFeature and zooming both skip.
    if (!m_layer->GetFeatureExtent(record, extent)) extent.SetEmpty();
    found.extent = extent;
    extent.GetCenter(found.cx, found.cy);
    found.label.clear();
    // With all fields searched, the layer's own label field names the mark.
    const int field = m_field >= 0 ? m_field : m_layer->FindLabelField();
    // The record is read first so GetFieldText returns this record's value, and the field index is
    // bounds-checked.
    if (m_layer->ReadRecord(record) && field >= 0 && field < m_layer->GetFieldCount())
        m_layer->GetFieldText(field, found.label);
    if (m_view && IsCurrentEditLayer())
        m_view->SelectFeature(m_layer, IndexFromRecordNumber(record), false);
    found.marked = true;
    // The view is repainted so DrawFoundFeature shows the new mark.
    if (m_view && m_view->ViewWindow()) InvalidateRect(m_view->ViewWindow(), nullptr, FALSE);
    UpdateButtons();
    IShellServices* shell = GetShellServices();
    // The feature sheet is updated only if it is already open; it is not opened here.
    if (shell->IsFeatureSheetOpen())
        shell->ShowFeatureSheet(m_layer, IndexFromRecordNumber(record), kFeatureSheetIdentify);
}

bool CFindDlg::RunAction(UINT command) {
    // Every action needs a chosen record, so none runs before a row is selected.
    if (!m_layer || m_selectedRecord <= 0) return false;
    const FoundFeature& found = Found();
    HWND window = GetSafeHwnd();
    switch (command) {
        case IDC_FIND_INFO:
        case ID_FEATURE_ACTION_INFO:
            return m_layer->ShowFeatureProperties(window, m_selectedRecord);
        case IDC_FIND_EDIT:
        case ID_FEATURE_ACTION_EDIT:
            // Editing also selects the feature in the view first, and requires the layer to be
            // open for edit and current.
            if (!m_view || !m_layer->IsOpenForEdit() || !IsCurrentEditLayer()) return false;
            m_view->SelectFeature(m_layer, IndexFromRecordNumber(m_selectedRecord), true);
            return m_layer->EditFeatureProperties(window, m_selectedRecord);
        case IDC_FIND_GOTO:
        case ID_FEATURE_GOTO: {
            if (!m_view) return false;
            // A local copy of the label is passed, so the view never gets a pointer into the
            // shared mark.
            WString label = found.label;
            m_view->SetGoToDestination(found.cx, found.cy, &label);
            m_view->CenterAt(found.cx, found.cy);
            // Going to the feature closes the dialog with IDOK; the mark stays and RunFindDialog
            // repaints the view.
            EndDialog(IDOK);
            return true;
        }
        case ID_FEATURE_ZOOMTO:
            // A feature with an empty extent cannot be zoomed to, so the command reports false.
            if (!m_view || found.extent.IsEmpty()) return false;
            m_view->ZoomToExtent(found.extent, true, 1.25);
            return true;
        case ID_FEATURE_CENTER:
            if (!m_view) return false;
            m_view->CenterAt(found.cx, found.cy);
            return true;
        case ID_FEATURE_SELECT:
            if (!m_view || !IsCurrentEditLayer()) return false;
            m_view->SelectFeature(m_layer, IndexFromRecordNumber(m_selectedRecord), true);
            EndDialog(IDOK);
            return true;
        case ID_FEATURE_HYPERLINK:
            return m_layer->HasHyperlink() && m_layer->OpenHyperlink(window, m_selectedRecord);
        case ID_FEATURE_FLASH:
            if (!m_view || !m_view->ViewWindow()) return false;
            // The layer pointer travels in WPARAM and the record number in LPARAM.
            SendMessage(m_view->ViewWindow(), WM_VIEW_FLASHSHAPE, reinterpret_cast<WPARAM>(m_layer),
                        m_selectedRecord);
            return true;
        default:
            return false;
    }
}

void CFindDlg::OnActionMenu() {
    if (!m_layer || m_selectedRecord <= 0) return;
    // The menu opens at the Actions button and offers edit-layer and hyperlink items only when
    // they apply; 0 means nothing was chosen.
    const UINT chosen = TrackFeatureActionMenu(GetSafeHwnd(), GetDlgItem(IDC_FIND_ACTIONS),
                                               IsCurrentEditLayer(), m_layer->HasHyperlink());
    if (chosen) RunAction(chosen);
}

void CFindDlg::ChooseLayerAndField() {
    CFeatureLayer* layer = m_layer;
    int field = m_field;
    // The browser works on copies, so a cancelled browse or no layer leaves the dialog's layer and
    // field unchanged.
    if (!GetShellServices()->BrowseField(GetSafeHwnd(), layer, field) || !layer) return;
    // A field index past the layer's fields becomes -1, meaning all fields.
    if (field >= layer->GetFieldCount()) field = -1;
    m_layer = layer;
    m_field = field;
    m_fieldType = SearchType(m_layer, m_field);
    UpdateFieldControls();
    RebuildList();
    UpdateButtons();
}

bool CFindDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The buttons and the action menu items share RunAction, so each action behaves the same from
    // either.
    switch (id) {
        case IDC_FIND_FIND:
            Find();
            return true;
        case IDC_FIND_LAYER:
            ChooseLayerAndField();
            return true;
        case IDC_FIND_ACTIONS:
            OnActionMenu();
            return true;
        case IDC_FIND_INFO:
        case IDC_FIND_EDIT:
        case IDC_FIND_GOTO:
            RunAction(id);
            return true;
        default:
            // The action commands, from the menu or sent by id.
            if (id >= ID_FEATURE_FLASH && id <= ID_FEATURE_HYPERLINK) {
                RunAction(id);
                return true;
            }
            return CDialogExt::OnCommand(wParam, lParam);
    }
}

LRESULT CFindDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT forwarded = 0;
    // Menu owner messages go to the view first, so its menus can work while this dialog is up.
    if (ForwardMenuOwnerMessage(m_view, msg, wParam, lParam, &forwarded)) return forwarded;
    if (msg == WM_DRAWITEM && m_list.HandleDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)))
        return TRUE;
    if (msg == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm && nm->hwndFrom == m_list.GetSafeHwnd()) {
            if (nm->code == LVN_ITEMCHANGED) {
                auto* change = reinterpret_cast<NMLISTVIEW*>(nm);
                // Only a change into the selected state counts, so deselecting a row or a repeated
                // notice for the same state does not run SelectRow again.
                if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
                    SelectRow(change->iItem);
                return 0;
            }
            if (nm->code == NM_DBLCLK) {
                // Double-clicking a row shows that feature's properties.
                RunAction(IDC_FIND_INFO);
                return 0;
            }
            LRESULT result = 0;
            // Other list notifications go to the list control; anything it does not handle falls
            // through to the base procedure.
            if (m_list.HandleNotify(nm, &result)) return result;
        }
        if (nm && nm->hwndFrom == GetDlgItem(IDC_FIND_FIND) && nm->code == NM_DBLCLK) {
            Find();
            return 0;
        }
    }
    return CDialogExt::WindowProc(msg, wParam, lParam);
}

// ---- running it and the mark ----

void RunFindDialog(IDialogMapView* view) {
    // Cleared before the dialog opens, so a mark from an earlier run is not shown during this one.
    ClearFoundFeature();
    CFindDlg dialog(view);
    dialog.DoModal();
    // Repainting after the dialog closes draws the kept mark, or removes it if none was chosen.
    if (view && view->ViewWindow()) InvalidateRect(view->ViewWindow(), nullptr, FALSE);
}

void ClearFoundFeature() {
    Found().marked = false;
}

bool HasFoundFeature() {
    return Found().marked;
}

bool GetFoundFeatureExtent(CDoubleRect& extent) {
    if (!Found().marked) return false;
    extent = Found().extent;
    return true;
}

void DrawFoundFeature(IDialogMapView& view, HDC dc) {
    const FoundFeature& found = Found();
    // Nothing is drawn without a mark or for a feature with no extent.
    if (!found.marked || found.extent.IsEmpty()) return;
    const auto& display = GetPreferences()->Data().display;
    const int w = display.highlightwidth;
    // The DC state is saved so the pen and brush selections can be undone together.
    int saved = SaveDC(dc);
    gdi::OwnedPen pen(CreatePen(PS_SOLID, w, display.highlightcolor));
    SelectObject(dc, pen.get());
    // The null brush leaves the shape unfilled, so the feature below stays visible.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    int l, b, r, t;
    // Map ymin becomes the screen bottom and ymax the top, so t and b come from opposite corners.
    view.MapToScreen(found.extent.xmin, found.extent.ymin, l, b);
    view.MapToScreen(found.extent.xmax, found.extent.ymax, r, t);
    const bool noWidth = found.extent.xmax == found.extent.xmin;
    const bool noHeight = found.extent.ymax == found.extent.ymin;
    // A point gets a circle of radius w around it: width 3 at screen point (100, 50) draws from
    // (97, 47) to (103, 53). A zero-width or zero-height extent gets an ellipse widened by w on
    // its thin side.
    if (noWidth && noHeight)
        Ellipse(dc, l - w, t - w, l + w, t + w);
    else if (noWidth)
        Ellipse(dc, l - w, t, r + w, b);
    else if (noHeight)
        Ellipse(dc, l, t - w, r, b + w);
    else
        Rectangle(dc, l, t, r, b);
    // Restored before the owned pen goes out of scope, so the pen is no longer selected into the
    // DC when it is destroyed.
    RestoreDC(dc, saved);
}
