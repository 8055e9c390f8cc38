/*
 * Implements the option pages for display, fonts, folder paths, map server flags, locale and
 * extension modules, and the Grid Style page of the map grid. Each page binds to a piece of
 * preferences data passed to its constructor by reference. OnInitDialog pushes that data into the
 * controls with UpdateData(false), and it comes back through DoDataExchange, OnApply or OnOK. The
 * Display, Paths and Grid Style pages also read their controls on WM_DESTROY, so what the page
 * shows is kept even when its validation never runs. Colour buttons draw and react only because
 * the pages forward WM_DRAWITEM and WM_COMMAND to them.
 */
#include "shell/options/display_pages.h"

#include <cstdio>

#include "core/file_version_info.h"
#include "core/folder_tree.h"
#include "core/language_module.h"
#include "map/dialogs/font_dlg.h"
#include "platform/res/locale.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/theme.h"
#include "resources/zres.h"
#include "shell/options/gps_pages.h"
#include "shell/options/option_helpers.h"
#include "shell/options/options_sheet.h"

namespace {
// Colour buttons draw themselves and run their chooser when clicked; the
// page hands them its WM_DRAWITEM and WM_COMMAND.
bool ForwardToColorButtons(UINT msg, WPARAM wParam, LPARAM lParam,
                           std::initializer_list<CColorButton*> buttons) {
    // Stops at the first button whose handler reports the message as handled. Returns false when
    // none does, so the page's own processing continues.
    for (CColorButton* b : buttons) {
        if (msg == WM_DRAWITEM && b->OnParentDrawItem(lParam)) return true;
        if (msg == WM_COMMAND && b->OnParentCommand(wParam, lParam)) return true;
    }
    return false;
}
}  // namespace

// ---------------------------------------------------------------- Display

const WChar* const CDisplayPage::kCoordinateFormats[6] = {u"Auto", u"Projection", u"DMS",
                                                          u"DMM",  u"UTM",        u"MGRS"};

// Holds the whole preferences data, not just the display section, because the coordinate format
// lives in the status-bar section.
CDisplayPage::CDisplayPage(PreferencesData& options)
    : CPropertyPageExt(IDD_OPT_DISPLAY, IDD_OPT_DISPLAY), m_options(options) {}

bool CDisplayPage::OnInitDialog() {
    CPropertyPageExt::OnInitDialog();
    // Both colour buttons are subclassed before UpdateData(false) below, which pushes the stored
    // colours into them.
    m_background.SubclassDlgItem(IDC_DISPLAY_BACKGROUND, GetSafeHwnd());
    m_highlight.SubclassDlgItem(IDC_DISPLAY_HIGHLIGHT, GetSafeHwnd());
    // The combo must hold its six texts before DDX_CBIndex selects the stored format index, where
    // index 0 is Auto.
    FillComboTexts(GetSafeHwnd(), IDC_DISPLAY_FORMAT,
                   {std::begin(kCoordinateFormats), std::end(kCoordinateFormats)});
    UpdateData(false);
    return true;
}

// Colours don't pass through DDX, so each direction is handled by hand: saving reads the buttons,
// loading sets them.
void CDisplayPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPageExt::DoDataExchange(dx);
    PreferencesData::Display& d = m_options.display;
    if (dx->m_bSaveAndValidate) {
        d.backgroundcolor = m_background.GetColor();
        d.highlightcolor = m_highlight.GetColor();
    } else {
        m_background.SetColor(d.backgroundcolor);
        m_highlight.SetColor(d.highlightcolor);
    }
    // DDX_Radio gives the index of the checked radio in the group that starts at
    // IDC_DISPLAY_METRIC. TakeUncheckedValues assumes three radios with consecutive IDs.
    DDX_Radio(dx, IDC_DISPLAY_METRIC, d.units);
    DDX_CBIndex(dx, IDC_DISPLAY_FORMAT, m_options.statusbar.coordsformat);
    // A width below one pixel makes a pen and a point mark of nothing.
    DDX_Text(dx, IDC_DISPLAY_HIGHLIGHT_WIDTH, d.highlightwidth);
    DDV_MinMaxInt(dx, d.highlightwidth, 1, 99);
    DDX_Text(dx, IDC_DISPLAY_TOLERANCE, d.tolerance);
    // Tolerance is limited to 1..15; TakeUncheckedValues applies the same bounds.
    DDV_MinMaxInt(dx, d.tolerance, 1, 15);
}

// Reads the controls directly instead of through DDX, so no validation runs while the window goes
// away. Each value is kept only when it would pass the DDV ranges.
void CDisplayPage::TakeUncheckedValues() {
    PreferencesData::Display& d = m_options.display;
    HWND dialog = GetSafeHwnd();
    d.backgroundcolor = m_background.GetColor();
    d.highlightcolor = m_highlight.GetColor();
    // Scans the three radios from IDC_DISPLAY_METRIC; if none is checked, units stays as it was.
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(dialog, IDC_DISPLAY_METRIC + i) == BST_CHECKED) d.units = i;
    // CB_GETCURSEL gives -1 when nothing is selected, and the test below skips that case.
    LRESULT format = SendMessage(GetDlgItem(IDC_DISPLAY_FORMAT), CB_GETCURSEL, 0, 0);
    if (format >= 0) m_options.statusbar.coordsformat = static_cast<int>(format);
    int value = 0;
    // The width is taken only when ReadIntQuietly succeeds and the value lies in 1..99; for
    // example 0 or 120 leave the stored width.
    if (ReadIntQuietly(dialog, IDC_DISPLAY_HIGHLIGHT_WIDTH, value) && value >= 1 && value <= 99)
        d.highlightwidth = value;
    if (ReadIntQuietly(dialog, IDC_DISPLAY_TOLERANCE, value) && value >= 1 && value <= 15)
        d.tolerance = value;
}

LRESULT CDisplayPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A WM_DRAWITEM handled by a colour button returns 1, as owner-draw expects; a handled
    // WM_COMMAND returns 0.
    if (ForwardToColorButtons(msg, wParam, lParam, {&m_background, &m_highlight}))
        return msg == WM_DRAWITEM ? 1 : 0;
    // The page keeps what it shows when the sheet closes; a value its
    // check would refuse is left as it was.
    if (msg == WM_DESTROY) TakeUncheckedValues();
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- Fonts

CFontsPage::CFontsPage(COptionsSheet& sheet)
    : CPropertyPageExt(IDD_OPT_FONTS, IDD_OPT_FONTS), m_sheet(sheet) {}

bool CFontsPage::OnInitDialog() {
    CPropertyPageExt::OnInitDialog();
    m_labelButton.AutoLoad(GetSafeHwnd(), IDC_FONTS_LABEL_BUTTON, IDB_FONT_UP, IDB_FONT_DOWN,
                           IDB_FONT_FOCUS, IDB_FONT_DISABLED);
    m_dialogButton.AutoLoad(GetSafeHwnd(), IDC_FONTS_DIALOG_BUTTON, IDB_FONT_UP, IDB_FONT_DOWN,
                            IDB_FONT_FOCUS, IDB_FONT_DISABLED);
    // The page works on copies: fonts and the system-font flag are read from the sheet's data into
    // members and written back only in OnApply.
    const PreferencesData::Fonts& f = m_sheet.Data().fonts;
    m_systemFont = f.systemDialogFont ? 1 : 0;
    m_labelFont = f.label;
    m_dialogFont = f.dialog;
    // The sample fonts must exist before Refresh hands them to the sample controls.
    MakeSampleFonts();
    UpdateData(false);
    Refresh();
    return true;
}

// Rebuilds both sample fonts from the current LOGFONT copies; the owned handles free the fonts
// they held before.
void CFontsPage::MakeSampleFonts() {
    m_labelSampleFont.reset(CreateFontIndirect(&m_labelFont));
    m_dialogSampleFont.reset(CreateFontIndirect(&m_dialogFont));
}

void CFontsPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPageExt::DoDataExchange(dx);
    DDX_Check(dx, IDC_FONTS_SYSTEM, m_systemFont);
    DDX_Text(dx, IDC_FONTS_DIALOG_SAMPLE, m_dialogSample);
    DDX_Text(dx, IDC_FONTS_LABEL_SAMPLE, m_labelSample);
}

// Enables the dialog-font button only when the system font is not chosen. In that case the dialog
// sample shows the stock SYSTEM_FONT instead of the chosen font. The last WM_SETFONT argument, 1,
// asks the control to redraw.
void CFontsPage::Refresh() {
    m_dialogButton.Refresh();
    EnableWindow(GetDlgItem(IDC_FONTS_DIALOG_BUTTON), !m_systemFont);
    m_dialogButton.Refresh();
    SendMessage(GetDlgItem(IDC_FONTS_LABEL_SAMPLE), WM_SETFONT,
                reinterpret_cast<WPARAM>(m_labelSampleFont.get()), 1);
    HFONT dialogFont = m_systemFont ? reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT))
                                    : m_dialogSampleFont.get();
    SendMessage(GetDlgItem(IDC_FONTS_DIALOG_SAMPLE), WM_SETFONT,
                reinterpret_cast<WPARAM>(dialogFont), 1);
}

bool CFontsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const WORD code = HIWORD(wParam);
    switch (LOWORD(wParam)) {
        case IDC_FONTS_LABEL_BUTTON:
        case IDC_FONTS_DIALOG_BUTTON: {
            if (code != BN_CLICKED && code != BN_DBLCLK) break;
            // The button that sent the command decides which LOGFONT copy the chooser edits in
            // place.
            LOGFONT& font = LOWORD(wParam) == IDC_FONTS_LABEL_BUTTON ? m_labelFont : m_dialogFont;
            // On cancel nothing is rebuilt, but the command still counts as handled.
            if (ChooseFontDlg(GetSafeHwnd(), font)) {
                MakeSampleFonts();
                Refresh();
            }
            return true;
        }
        case IDC_FONTS_SYSTEM:
            if (code != BN_CLICKED) break;
            // Base handling runs first. UpdateData(true) then reads the new check state into
            // m_systemFont before Refresh uses it.
            CPropertyPageExt::OnCommand(wParam, lParam);
            UpdateData(true);
            Refresh();
            return true;
        default:
            break;
    }
    return CPropertyPageExt::OnCommand(wParam, lParam);
}

bool CFontsPage::OnApply() {
    // Both fonts go to the sheet through its setters; only the system-font flag is written into
    // the data directly.
    m_sheet.SetLabelLogFont(m_labelFont);
    m_sheet.SetDialogLogFont(m_dialogFont);
    m_sheet.Data().fonts.systemDialogFont = m_systemFont != 0;
    return CPropertyPageExt::OnApply();
}

LRESULT CFontsPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        // The samples let go of the fonts before they are deleted.
        LRESULT result = CPropertyPageExt::WindowProc(msg, wParam, lParam);
        m_labelSampleFont.reset();
        m_dialogSampleFont.reset();
        return result;
    }
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- Paths

namespace {
// Pairs each path edit with its browse button, in the same system, data, applets order as the
// targets array in OnCommand.
struct PathControls {
    int edit;
    int button;
};
const PathControls kPathControls[3] = {
    {IDC_PATHS_SYSTEM, IDC_PATHS_SYSTEM_BROWSE},
    {IDC_PATHS_DATA, IDC_PATHS_DATA_BROWSE},
    {IDC_PATHS_APPLETS, IDC_PATHS_APPLETS_BROWSE},
};
}  // namespace

CPathsPage::CPathsPage(PreferencesData::Paths& paths)
    : CPropertyPageExt(IDD_OPT_PATHS, IDD_OPT_PATHS), m_paths(paths) {
    // The default browser is the folder dialog. m_browse is public and can be replaced.
    m_browse = [](HWND parent, WString& path) { return BrowseForFolder(parent, path); };
}

bool CPathsPage::OnInitDialog() {
    CPropertyPageExt::OnInitDialog();
    // All three buttons use the same bitmaps and no focus bitmap (0).
    for (int i = 0; i < 3; ++i)
        m_buttons[i].AutoLoad(GetSafeHwnd(), kPathControls[i].button, IDB_BROWSE_UP,
                              IDB_BROWSE_DOWN, 0, IDB_BROWSE_DISABLED);
    UpdateData(false);
    return true;
}

void CPathsPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPageExt::DoDataExchange(dx);
    DDX_Text(dx, IDC_PATHS_SYSTEM, m_paths.system);
    DDX_Text(dx, IDC_PATHS_DATA, m_paths.data);
    DDX_Text(dx, IDC_PATHS_APPLETS, m_paths.applets);
}

bool CPathsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const WORD code = HIWORD(wParam);
    // Only button clicks are looked at; the loop finds which browse button sent the click.
    if (code == BN_CLICKED || code == BN_DBLCLK) {
        WString* targets[3] = {&m_paths.system, &m_paths.data, &m_paths.applets};
        for (int i = 0; i < 3; ++i) {
            if (LOWORD(wParam) != kPathControls[i].button) continue;
            // UpdateData(true) comes first, so text typed into the edits is kept and the browser
            // starts from it. A chosen folder is written back and shown with UpdateData(false); a
            // cancelled browse leaves the field as typed.
            UpdateData(true);
            WString path = *targets[i];
            if (m_browse && m_browse(GetSafeHwnd(), path)) {
                *targets[i] = path;
                UpdateData(false);
            }
            return true;
        }
    }
    return CPropertyPageExt::OnCommand(wParam, lParam);
}

LRESULT CPathsPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) UpdateData(true);  // plain texts: nothing to refuse
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- map server

COmbrixOptionsPage::COmbrixOptionsPage(PreferencesData::Ims& ims)
    : CPropertyPageExt(IDD_OPT_IMS, IDD_OPT_IMS), m_ims(ims) {}

bool COmbrixOptionsPage::OnInitDialog() {
    // The check states live in int members for DDX_Check and are set from the stored flags before
    // the base initialisation runs.
    m_autoRefresh = m_ims.autorefresh ? 1 : 0;
    m_log = m_ims.log ? 1 : 0;
    return CPropertyPageExt::OnInitDialog();
}

void COmbrixOptionsPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPageExt::DoDataExchange(dx);
    DDX_Check(dx, IDC_IMS_AUTOREFRESH, m_autoRefresh);
    DDX_Check(dx, IDC_IMS_LOG, m_log);
}

bool COmbrixOptionsPage::OnApply() {
    // The stored flags change only here, so without an apply they stay as they were.
    m_ims.autorefresh = m_autoRefresh != 0;
    m_ims.log = m_log != 0;
    return CPropertyPageExt::OnApply();
}

// ---------------------------------------------------------------- Locale

CLocalePage::CLocalePage(PreferencesData::Locale& locale)
    : CPropertyPageExt(IDD_OPT_LOCALE, IDD_OPT_LOCALE), m_locale(locale) {
    // By default a locale counts as having a library when the language module finds one for its
    // LCID.
    m_hasLanguageLibrary = [](DWORD lcid) { return GetLanguageModule()->ModuleExists(lcid); };
}

bool CLocalePage::OnInitDialog() {
    CPropertyPageExt::OnInitDialog();
    m_list.SubclassDlgItem(IDC_LOCALE_LIST, GetSafeHwnd());
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // Magenta, RGB(255, 0, 255), is the bitmap's transparent colour.
    m_list.SetImageList(IDB_LOCALE_IMAGES, ListImages::Small, 16, RGB(255, 0, 255));
    // Widths at 96 dots per inch, grown with the screen. The code-page
    // columns are wider than the device's 50: the program's face is wider
    // than the device's, and 50 cut their titles.
    const std::pair<const WChar*, int> columns[] = {
        {u"Abbrev", 60},  {u"Language", 70}, {u"Country", 80}, {u"Language", 90},
        {u"Country", 90}, {u"LCID", 80},     {u"ANSI CP", 62}, {u"OEM CP", 62}};
    // Eight columns in the order Fill writes them: abbreviation, native language and country,
    // English language and country, LCID, ANSI and OEM code pages.
    for (int i = 0; i < 8; ++i)
        m_list.InsertColumn(i, columns[i].first, LVCFMT_LEFT, win::theme::Scale(columns[i].second));
    m_showAll = 0;
    UpdateData(false);
    Fill();
    return true;
}

void CLocalePage::DoDataExchange(CDataExchange* dx) {
    CPropertyPageExt::DoDataExchange(dx);
    DDX_Check(dx, IDC_LOCALE_SHOW_ALL, m_showAll);
}

void CLocalePage::Fill() {
    m_list.DeleteAllItems();
    constexpr DWORD kUsEnglish = 1033;
    // The first pass lists US English and every locale with a language library, with image 0. The
    // second pass runs only when Show All is checked and appends the rest with no image (-1). For
    // example, with Show All off and a library only for 1031, the list holds 1033 and 1031 in the
    // order AllLocales gives them.
    for (int pass = 0; pass < (m_showAll ? 2 : 1); ++pass) {
        for (const res::LocaleInfo& l : res::AllLocales()) {
            const bool first =
                l.lcid == kUsEnglish || (m_hasLanguageLibrary && m_hasLanguageLibrary(l.lcid));
            // Each locale belongs to exactly one pass, so none appears twice.
            if (first != (pass == 0)) continue;
            const int item =
                m_list.InsertItem(m_list.GetItemCount(), l.abbreviation, pass == 0 ? 0 : -1);
            m_list.SetItemText(item, 1, l.nativeLanguage);
            m_list.SetItemText(item, 2, l.nativeCountry);
            m_list.SetItemText(item, 3, l.englishLanguage);
            m_list.SetItemText(item, 4, l.englishCountry);
            m_list.SetItemText(item, 5,
                               text::Format(u"%04x", static_cast<unsigned>(l.lcid)).c_str());
            m_list.SetItemText(item, 6, text::Format(u"%u", l.ansiCodePage).c_str());
            m_list.SetItemText(item, 7, text::Format(u"%u", l.oemCodePage).c_str());
            // The item data carries the LCID, so selection and OnOK don't depend on the row's
            // position.
            m_list.SetItemData(item, static_cast<LPARAM>(l.lcid));
        }
    }
    // Selects the row of the stored LCID. If the stored locale isn't listed (for example, Show All
    // off and no library), nothing is selected.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (static_cast<DWORD>(m_list.GetItemData(i)) == m_locale.lcid) m_list.SelectItem(i);
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (selected >= 0) SendMessage(m_list.GetSafeHwnd(), LVM_ENSUREVISIBLE, WPARAM(selected), 0);
}

bool CLocalePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_LOCALE_SHOW_ALL && HIWORD(wParam) == BN_CLICKED) {
        CPropertyPageExt::OnCommand(wParam, lParam);
        // After the base handler, UpdateData(true) reads the check box into m_showAll. The rebuilt
        // list then reselects the stored locale, not the row the user had picked.
        UpdateData(true);
        Fill();
        return true;
    }
    return CPropertyPageExt::OnCommand(wParam, lParam);
}

void CLocalePage::OnOK() {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    // With no row selected, the stored LCID becomes 0.
    m_locale.lcid = selected >= 0 ? static_cast<DWORD>(m_list.GetItemData(selected)) : 0;
}

LRESULT CLocalePage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The list takes the full page width and the height less 20 pixels. The height is clamped at 0
    // for a page smaller than that.
    if (msg == WM_SIZE && m_list.GetSafeHwnd())
        MoveWindow(m_list.GetSafeHwnd(), 0, 0, LOWORD(lParam), std::max(0, HIWORD(lParam) - 20),
                   true);
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- Extensions

CExtensionsPage::CExtensionsPage(IAppExtensions* extensions)
    : CPropertyPageExt(IDD_OPT_EXTENSIONS, IDD_OPT_EXTENSIONS), m_extensions(extensions) {}

CExtensionsPage::~CExtensionsPage() {
    // Frees the image list made in the last OnInitDialog.
    if (m_icons) ImageList_Destroy(m_icons);
}

bool CExtensionsPage::OnInitDialog() {
    CPropertyPageExt::OnInitDialog();
    m_list.SubclassDlgItem(IDC_EXTENSIONS_LIST, GetSafeHwnd());
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    if (m_icons) ImageList_Destroy(m_icons);  // the list of the previous showing is gone
    // Icons are 16 pixels scaled for the screen, 24-bit with a mask. The list starts with room for
    // 4 and grows by 4.
    m_icons = ImageList_Create(win::theme::Scale(16), win::theme::Scale(16), ILC_COLOR24 | ILC_MASK,
                               4, 4);
    SendMessage(m_list.GetSafeHwnd(), LVM_SETIMAGELIST, LVSIL_SMALL,
                reinterpret_cast<LPARAM>(m_icons));
    m_list.InsertColumn(0, u"Name", LVCFMT_LEFT, win::theme::Scale(220));
    m_list.InsertColumn(1, u"Version", LVCFMT_LEFT, win::theme::Scale(80));
    m_list.InsertColumn(2, u"Code", LVCFMT_LEFT, win::theme::Scale(50));
    // Without an extensions interface the list stays empty.
    const int count = m_extensions ? m_extensions->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const ExtensionInfo row = m_extensions->GetExtensionInfo(i);
        // An extension without a small icon gets image -1.
        const int image = row.smallIcon ? ImageList_AddIcon(m_icons, row.smallIcon) : -1;
        const int item = m_list.InsertItem(i, row.name.c_str(), image);
        // No version resource beside the module: no version shown.
        CFileVersionInfo version(row.modulePath);
        // A product version whose MS and LS parts are both zero counts as none, so the cell is
        // left blank.
        const bool hasVersion =
            version.GetProductVersionMS() != 0 || version.GetProductVersionLS() != 0;
        m_list.SetItemText(item, 1, hasVersion ? version.GetProductVersion().c_str() : u"");
        m_list.SetItemText(item, 2, row.code.c_str());
        // The item data holds the extension index, which UpdateButton and ShowProperties pass back
        // to the interface.
        m_list.SetItemData(item, i);
    }
    UpdateButton();
    return true;
}

// The Properties button is enabled only when a row is selected and its extension reports
// hasProperties, asked afresh on each call.
void CExtensionsPage::UpdateButton() {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    bool enable = false;
    if (selected >= 0 && m_extensions)
        enable = m_extensions->GetExtensionInfo(static_cast<int>(m_list.GetItemData(selected)))
                     .hasProperties;
    EnableWindow(GetDlgItem(IDC_EXTENSIONS_PROPERTIES), enable);
}

void CExtensionsPage::ShowProperties() {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0 || !m_extensions) return;
    const int index = static_cast<int>(m_list.GetItemData(selected));
    // Checks hasProperties again, so a double-click on a row without properties does nothing.
    if (m_extensions->GetExtensionInfo(index).hasProperties)
        m_extensions->ShowExtensionProperties(index, GetSafeHwnd());
}

bool CExtensionsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_EXTENSIONS_PROPERTIES && HIWORD(wParam) == BN_CLICKED) {
        ShowProperties();
        return true;
    }
    return CPropertyPageExt::OnCommand(wParam, lParam);
}

bool CExtensionsPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_EXTENSIONS_LIST) {
        // A click or selection change refreshes the button, and a double-click opens the
        // properties. Those three codes are reported as handled with result 0. Other notifications
        // from the list also get result 0 but continue to the base handler.
        if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED) UpdateButton();
        if (header->code == NM_DBLCLK) ShowProperties();
        *result = 0;
        if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED ||
            header->code == NM_DBLCLK)
            return true;
    }
    return CPropertyPageExt::OnNotify(wParam, lParam, result);
}

LRESULT CExtensionsPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Sized like the locale list, but leaves 24 pixels below the list.
    if (msg == WM_SIZE && m_list.GetSafeHwnd())
        MoveWindow(m_list.GetSafeHwnd(), 0, 0, LOWORD(lParam), std::max(0, HIWORD(lParam) - 24),
                   true);
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- Grid Style

CGridStylePage::CGridStylePage(PreferencesData::MapGrid& grid)
    : CPropertyPageExt(IDD_OPT_GRID, IDD_OPT_GRID), m_grid(grid) {
    // Copies the grid's current pen: colour, style and width, which LOGPEN keeps in lopnWidth.x.
    const LOGPEN& pen = grid.line.GetStyle().pen;
    m_lineColor = pen.lopnColor;
    m_lineStyle = static_cast<int>(pen.lopnStyle);
    m_lineWidth = pen.lopnWidth.x;
    m_textColor = grid.text.m_textColor;
    // For example, a stored size of 125 gives 12 points; OnApply multiplies by 10, so it would
    // store 120.
    m_textSize = static_cast<int>(grid.text.m_size * 0.1);  // tenths of a point, truncated
}

bool CGridStylePage::OnInitDialog() {
    CPropertyPageExt::OnInitDialog();
    // Spin ranges are 0 to 10 for the width and 1 to 72 points for the text size. A typed width is
    // accepted up to 25 by DoDataExchange.
    SendMessage(GetDlgItem(IDC_GRID_WIDTH_SPIN), UDM_SETRANGE32, 0, 10);
    SendMessage(GetDlgItem(IDC_GRID_SIZE_SPIN), UDM_SETRANGE32, 1, 72);
    m_lineButton.SubclassDlgItem(IDC_GRID_LINE_COLOR, GetSafeHwnd());
    m_textButton.SubclassDlgItem(IDC_GRID_TEXT_COLOR, GetSafeHwnd());
    // The line-style list must be filled before DDX_CBIndex selects m_lineStyle.
    FillLineStyleCombo(GetSafeHwnd(), IDC_GRID_STYLE);
    UpdateData(false);
    return true;
}

void CGridStylePage::DoDataExchange(CDataExchange* dx) {
    CPropertyPageExt::DoDataExchange(dx);
    // Colours pass through the buttons by hand, as on the Display page: saving reads them, loading
    // sets them.
    if (dx->m_bSaveAndValidate) {
        m_lineColor = m_lineButton.GetColor();
        m_textColor = m_textButton.GetColor();
    } else {
        m_lineButton.SetColor(m_lineColor);
        m_textButton.SetColor(m_textColor);
    }
    DDX_CBIndex(dx, IDC_GRID_STYLE, m_lineStyle);
    DDX_Text(dx, IDC_GRID_WIDTH, m_lineWidth);
    // A width of 0 is allowed.
    DDV_MinMaxInt(dx, m_lineWidth, 0, 25);
    DDX_Text(dx, IDC_GRID_SIZE, m_textSize);
}

LRESULT CGridStylePage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ForwardToColorButtons(msg, wParam, lParam, {&m_lineButton, &m_textButton}))
        return msg == WM_DRAWITEM ? 1 : 0;
    if (msg == WM_DESTROY) {
        // Keeps what the page shows; values a check would refuse stay.
        HWND dialog = GetSafeHwnd();
        m_lineColor = m_lineButton.GetColor();
        m_textColor = m_textButton.GetColor();
        LRESULT style = SendMessage(GetDlgItem(IDC_GRID_STYLE), CB_GETCURSEL, 0, 0);
        // No selection (-1) keeps the style that was read before.
        if (style >= 0) m_lineStyle = static_cast<int>(style);
        int value = 0;
        if (ReadIntQuietly(dialog, IDC_GRID_WIDTH, value) && value >= 0 && value <= 25)
            m_lineWidth = value;
        // The text size is taken whenever it parses, with no range test, just as DoDataExchange
        // applies none.
        if (ReadIntQuietly(dialog, IDC_GRID_SIZE, value)) m_textSize = value;
    }
    return CPropertyPageExt::WindowProc(msg, wParam, lParam);
}

bool CGridStylePage::OnApply() {
    // Starts from the grid's full style, so fields the page doesn't edit are kept.
    SymbolStyle line = m_grid.line.GetStyle();
    line.pen.lopnColor = m_lineColor;
    // No style chosen keeps the grid's own.
    if (m_lineStyle >= 0) line.pen.lopnStyle = static_cast<UINT>(m_lineStyle);
    m_grid.line.SetStyle(line);
    m_grid.line.SetLineWidth(m_lineWidth);
    m_grid.text.m_textColor = m_textColor;
    // Converted back to tenths, for example 12 points stored as 120.
    m_grid.text.m_size = m_textSize * 10;
    // Rebuilds the text font so the new size and colour take effect.
    m_grid.text.CreateFont();
    return CPropertyPageExt::OnApply();
}
