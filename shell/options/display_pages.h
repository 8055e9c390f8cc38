// The option pages of the display, fonts, folders, map server, locale and
// extension modules, and the Grid Style page of the map grid's properties.
#pragma once

#include <functional>
#include <vector>

#include "core/color_picker.h"
#include "core/dialog_ext.h"
#include "core/list_ctrl_ex.h"
#include "map/services/preferences.h"
#include "platform/gdi/owned.h"
#include "shell/app_services.h"

class COptionsSheet;

// Display options, edited in place through DoDataExchange and again on WM_DESTROY.
class CDisplayPage : public CPropertyPageExt {
public:
    // Combo texts of the status-bar coordinate format in index order; the stored coordsformat is
    // an index into this array.
    static const WChar* const kCoordinateFormats[6];

    explicit CDisplayPage(PreferencesData& options);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Reads the controls into the preferences without DDX validation; called on WM_DESTROY.
    void TakeUncheckedValues();

    // The whole preferences: the display section plus the status-bar coordinate format.
    PreferencesData& m_options;
    CColorButton m_background;
    CColorButton m_highlight;
};

// Edits copies of the label and dialog fonts and hands them to the sheet in OnApply.
class CFontsPage : public CPropertyPageExt {
public:
    explicit CFontsPage(COptionsSheet& sheet);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnApply() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Check state of the system-font box; while it is 1, the dialog sample uses the stock system
    // font and the dialog-font button is disabled.
    int m_systemFont = 1;
    // Working copies of the fonts, overwritten from the sheet's data in OnInitDialog.
    LOGFONT m_labelFont{};
    LOGFONT m_dialogFont{};

private:
    void Refresh();
    void MakeSampleFonts();

    COptionsSheet& m_sheet;
    WString m_dialogSample = u"Dialog Text";
    WString m_labelSample = u"Label Text";
    // GDI fonts built from the LOGFONT copies for the two sample texts; they are released after
    // the window's destruction has been processed.
    gdi::OwnedFont m_dialogSampleFont;
    gdi::OwnedFont m_labelSampleFont;
    win::BitmapButton m_labelButton;
    win::BitmapButton m_dialogButton;
};

// Edits the three folder paths directly in the preferences.
class CPathsPage : public CPropertyPageExt {
public:
    explicit CPathsPage(PreferencesData::Paths& paths);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The folder browser on a path; true when the user chose one.
    std::function<bool(HWND parent, WString& path)> m_browse;

private:
    PreferencesData::Paths& m_paths;
    // Browse buttons in the order of the system, data and applets paths.
    win::BitmapButton m_buttons[3];
};

// The internet map server page.
class COmbrixOptionsPage : public CPropertyPageExt {
public:
    explicit COmbrixOptionsPage(PreferencesData::Ims& ims);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnApply() override;

    int m_log = 0;
    int m_autoRefresh = 0;

private:
    PreferencesData::Ims& m_ims;
};

// Lists locales, with the ones that have a language library first, and stores the selected LCID in
// OnOK.
class CLocalePage : public CPropertyPageExt {
public:
    explicit CLocalePage(PreferencesData::Locale& locale);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CListCtrlEx& GetList() { return m_list; }
    // Whether the locale has a language library (replaced by tests).
    std::function<bool(DWORD lcid)> m_hasLanguageLibrary;
    // Check state of Show All; at 0, only US English and locales with a language library are
    // listed.
    int m_showAll = 0;

private:
    void Fill();

    PreferencesData::Locale& m_locale;
    CListCtrlEx m_list;
};

// Lists the extensions with icon, product version and code, and opens the properties of the
// selected one.
class CExtensionsPage : public CPropertyPageExt {
public:
    explicit CExtensionsPage(IAppExtensions* extensions);
    ~CExtensionsPage() override;
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CListCtrlEx& GetList() { return m_list; }

private:
    void UpdateButton();
    void ShowProperties();

    // May be null; the list is then empty and the Properties button disabled.
    IAppExtensions* m_extensions;
    CListCtrlEx m_list;
    // Image list for the small icons, held by the page and rebuilt on each OnInitDialog.
    HIMAGELIST m_icons = nullptr;
};

class CGridStylePage : public CPropertyPageExt {
public:
    // Copies the grid's line and text values in.
    explicit CGridStylePage(PreferencesData::MapGrid& grid);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Copies the values out and rebuilds the grid's drawing objects.
    bool OnApply() override;

    // Combo index of the pen style; -1 leaves the grid's own style in OnApply.
    int m_lineStyle = -1;
    int m_lineWidth = 0;
    int m_textSize = 0;  // points
    // Colours picked with the buttons, written into the grid in OnApply.
    COLORREF m_lineColor = 0;
    COLORREF m_textColor = 0;

private:
    // The grid the constructor reads its starting values from and OnApply writes back to.
    PreferencesData::MapGrid& m_grid;
    CColorButton m_lineButton;
    CColorButton m_textButton;
};
