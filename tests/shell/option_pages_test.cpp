// The option pages, run by the Options command on the null backend: what
// each page shows of the options, what it refuses, and what OK and Cancel
// leave behind (in the options and in the preferences file).
#include "shell/options/option_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "crs/datum_table.h"
#include "formats/dbf/dbf_engine.h"
#include "map/dialogs/layer_property_sheet.h"
#include "map/layers/system_layer.h"
#include "map/layers/tracklog_layer.h"
#include "platform/fs/fs.h"
#include "platform/res/locale.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/list_actions.h"
#include "platform/win/msgbox.h"
#include "platform/win/propsheet.h"
#include "resources/zres.h"
#include "shell/app/win_app_ext.h"
#include "shell/app_services.h"
#include "shell/options/options_sheet.h"
#include "tests/platform/win_golden.h"
#include "tests/platform/win_screen_pictures.h"
#include "tests/shell/shell_doubles.h"
#include "tools/datum_table_writer.h"

namespace {

// The preferences file as the tests name it to XPath, Host and Put; tests query it after OK to see
// what was written, and the layer sheet tests also check whether it exists at all.
const char kPrefs[] = "Docs/ZarnipPrefs.znx";

// Two loaded modules: a GPS protocol with a properties dialog and a layer
// module without one.
class StandInExtensions : public IAppExtensions {
public:
    // Each index passed to ShowExtensionProperties, in call order; the Extensions test expects
    // exactly {0}, so no call may be made for the module at index 1.
    std::vector<int> propertiesShown;
    void LoadAll(HWND) override {}
    bool PreTranslateMessage(MSG*) override { return false; }
    void TerminateAll() override {}
    // Only indexes 0 and 1 are expected; any index other than 0 takes the else branch and gets the
    // second module's info.
    int GetCount() override { return 2; }
    ExtensionInfo GetExtensionInfo(int index) override {
        ExtensionInfo info;
        if (index == 0) {
            // The first module: its name is expected in the Protocol page's list and its code
            // "SONR" in the file once that entry is picked; the Extensions page enables Properties
            // only for this row.
            info = {u"Sonar Feed", u"SONR", 16, nullptr, u"\\Program\\Extensions\\sonar.so", true};
        } else {
            info = {u"Parcels", u"PRCL", 1, nullptr, u"\\Program\\Extensions\\parcels.so", false};
        }
        return info;
    }
    // Accepts every index and records it; the test counts calls rather than what a dialog would
    // show.
    bool ShowExtensionProperties(int index, HWND) override {
        propertiesShown.push_back(index);
        return true;
    }
};

// All rows share one id, spheroid and method and differ only in name, so the Protocol page's datum
// list is tested on names alone: sorting and dropping duplicates.
DatumFileRow Datum(const char16_t* name) {
    DatumFileRow r;
    r.datumId = 6326;
    r.datum = name;
    r.spheroid = u"WGS84";
    r.a = 6378137.0;
    r.inverseFlattening = 298.257223563;
    r.method = u"Geocentric_Translation";
    return r;
}

// BM_CLICK makes the button act as if tapped, so the page gets the same BN_CLICKED command a user
// would cause.
void Click(HWND page, int id) {
    SendMessage(GetDlgItem(page, id), BM_CLICK, 0, 0);
}
void SetText(HWND page, int id, const char16_t* text) {
    SetDlgItemText(page, id, text);
}
std::string Text(HWND page, int id) {
    return Narrow(GetDlgItemTextString(page, id));
}
// CB_GETCURSEL answers -1 when nothing is selected, which fails against every expected index in
// these tests.
int Selected(HWND page, int id) {
    return static_cast<int>(SendMessage(GetDlgItem(page, id), CB_GETCURSEL, 0, 0));
}
// CB_SETCURSEL alone does not notify the parent, so the CBN_SELCHANGE a user's pick would send is
// sent by hand; without it pages that react to a change, such as the location unit converting the
// distance, would see nothing.
void Select(HWND page, int id, int index) {
    SendMessage(GetDlgItem(page, id), CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}
// Reads every entry in list order and narrows it, so a whole list can be compared to string
// literals at once.
std::vector<std::string> ComboTexts(HWND page, int id) {
    HWND combo = GetDlgItem(page, id);
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WChar buffer[128] = {};
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
        out.push_back(Narrow(buffer));
    }
    return out;
}
bool Enabled(HWND page, int id) {
    return IsWindowEnabled(GetDlgItem(page, id));
}

// A click in a cell of a list, as the list reports it to its page.
void ClickCell(HWND page, int listId, int item, int column) {
    // The notification is zeroed first so the fields not set here read as zero; the page's
    // WM_NOTIFY handler then sees a tap on one item and subitem, which is how the alert columns
    // are chosen.
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = GetDlgItem(page, listId);
    click.hdr.idFrom = static_cast<decltype(click.hdr.idFrom)>(listId);
    click.hdr.code = NM_CLICK;
    click.iItem = item;
    click.iSubItem = column;
    SendMessage(page, WM_NOTIFY, WPARAM(listId), reinterpret_cast<LPARAM>(&click));
}

class OptionPages : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Common controls and the SIPPREF class must be registered before any page template loads,
        // since templates hold list views, up-down controls and the SIPPREF control checked below.
        InitCommonControls();
        CWinAppExt::RegisterSipPref();
        // Hooks left queued by an earlier test would otherwise run on this test's first modal
        // loop.
        win::ClearModalHooks();
        DbfResetForTests();
        // Six rows with NAD27 three times; the Protocol test expects four sorted names, which
        // holds only if repeats are dropped.
        ASSERT_TRUE(WriteDatumTable(u"\\Program\\System\\znDatums.dbf",
                                    {Datum(u"WGS84"), Datum(u"Clarke_1866"), Datum(u"NAD27"),
                                     Datum(u"NAD27"), Datum(u"NAD27"), Datum(u"Tokyo")}));
    }
    // Pages go before the sheet because pages_ was built on a reference to *sheet_; the datum
    // table path is cleared so the next test starts without it.
    void TearDown() override {
        pages_.reset();
        sheet_.reset();
        win::ClearModalHooks();
        SetDatumTableFile(u"");
        ShellTest::TearDown();
    }
    // Built on first use; resetting sheet_ and pages_ makes the next call build new ones, as the
    // scale test does between dots per inch.
    COptionsSheet& Sheet() {
        if (!sheet_) {
            sheet_ = std::make_unique<COptionsSheet>();
            // Stands in for the sheet's own check so the extension list is treated as already
            // loaded.
            sheet_->m_extensionsLoaded = [] { return true; };
            pages_ = std::make_unique<COptionPages>(*sheet_, &extensions_);
        }
        return *sheet_;
    }
    // pages_ exists only once Sheet has run, so Sheet is called first.
    COptionPages& Pages() {
        Sheet();
        return *pages_;
    }
    // Runs the Options command: `act` gets the page's window once the page
    // is shown, then the sheet ends with OK or Cancel. Run's answer.
    bool RunOn(win::PropertyPage& page, bool ok, const std::function<void(HWND)>& act) {
        COptionsSheet& sheet = Sheet();
        // The hook runs once the sheet's modal loop starts; act gets the chosen page's window, and
        // OK or Cancel is pressed only if act has not already ended the sheet.
        win::PushModalHook([&](HWND) {
            sheet.SetActivePage(&page);
            act(page.GetSafeHwnd());
            // The act may have ended the sheet itself.
            if (win::IsDialogRunning(sheet.GetSafeHwnd()))
                sheet.PressButton(ok ? PSBTN_OK : PSBTN_CANCEL);
        });
        // Tests read true as the sheet ending with OK and false as Cancel.
        return sheet.Run();
    }
    // The number of data exchange prompts shown so far.
    size_t Prompts() const { return win::MessageBoxLog().size(); }
    // An empty string when no box has been shown yet.
    std::string LastPrompt() const {
        auto log = win::MessageBoxLog();
        return log.empty() ? "" : Narrow(log.back().text);
    }

    StandInExtensions extensions_;
    std::unique_ptr<COptionsSheet> sheet_;
    std::unique_ptr<COptionPages> pages_;
};

// Every template loads from the program's resources, each control where the
// page expects it, of the right class, and every page ends with the hidden
// input panel control.
TEST_F(OptionPages, TemplatesHoldTheirControls) {
    // One page's expected controls, as pairs of control id and window class name.
    struct Expected {
        int page;
        std::vector<std::pair<int, const char*>> controls;
    };
    const Expected table[] = {
        {COptionsSheet::kProtocol,
         {{11201, "BUTTON"},
          {11202, "BUTTON"},
          {11203, "STATIC"},
          {1076, "COMBOBOX"},
          {11204, "BUTTON"},
          {11205, "STATIC"},
          {1070, "COMBOBOX"},
          {11206, "BUTTON"},
          {11207, "BUTTON"},
          {11208, "STATIC"},
          {1156, "EDIT"}}},
        {COptionsSheet::kGps,
         {{11301, "STATIC"},
          {1113, "COMBOBOX"},
          {11302, "BUTTON"},
          {11303, "STATIC"},
          {1074, "COMBOBOX"},
          {11304, "STATIC"},
          {1182, "COMBOBOX"},
          {11305, "STATIC"},
          {1181, "COMBOBOX"},
          {11306, "STATIC"},
          {1183, "COMBOBOX"},
          {11307, "STATIC"},
          {1114, "COMBOBOX"},
          {11308, "BUTTON"},
          {11309, "STATIC"},
          {1115, "COMBOBOX"},
          {11310, "BUTTON"},
          {11311, "BUTTON"},
          {11312, "BUTTON"}}},
        {COptionsSheet::kQuality,
         {{11401, "BUTTON"},
          {11402, "BUTTON"},
          {11403, "BUTTON"},
          {11404, "BUTTON"},
          {1216, "EDIT"},
          {11405, "BUTTON"},
          {1217, "EDIT"},
          {11406, "BUTTON"},
          {11407, "BUTTON"}}},
        {COptionsSheet::kCapture,
         {{12201, "BUTTON"},
          {12202, "STATIC"},
          {12203, "STATIC"},
          {1214, "EDIT"},
          {12204, "STATIC"},
          {1215, "EDIT"},
          {12205, "STATIC"},
          {1221, "EDIT"}}},
        {COptionsSheet::kAlerts, {{1219, "SysListView32"}}},
        {COptionsSheet::kLocation,
         {{11801, "STATIC"},
          {11802, "STATIC"},
          {1117, "EDIT"},
          {11803, "STATIC"},
          {1118, "EDIT"},
          {11804, "STATIC"},
          {1119, "EDIT"},
          {11805, "BUTTON"},
          {11806, "STATIC"},
          {1120, "EDIT"},
          {1267, "COMBOBOX"}}},
        {COptionsSheet::kDisplay,
         {{11101, "STATIC"},
          {11102, "BUTTON"},
          {11103, "BUTTON"},
          {11104, "BUTTON"},
          {11105, "STATIC"},
          {1265, "COMBOBOX"},
          {11106, "STATIC"},
          {11107, "BUTTON"},
          {11108, "STATIC"},
          {11109, "BUTTON"},
          {1139, "EDIT"},
          {11110, "STATIC"},
          {11111, "STATIC"},
          {1138, "EDIT"},
          {11112, "STATIC"}}},
        {COptionsSheet::kFonts,
         {{12301, "STATIC"},
          {1253, "EDIT"},
          {12302, "BUTTON"},
          {12303, "BUTTON"},
          {12304, "STATIC"},
          {1254, "EDIT"},
          {12305, "BUTTON"}}},
        {COptionsSheet::kPaths,
         {{11903, "STATIC"},
          {1031, "EDIT"},
          {11904, "BUTTON"},
          {11901, "STATIC"},
          {1028, "EDIT"},
          {11902, "BUTTON"},
          {11905, "STATIC"},
          {1029, "EDIT"},
          {11906, "BUTTON"}}},
        {COptionsSheet::kIms, {{11601, "BUTTON"}, {11602, "BUTTON"}}},
        {COptionsSheet::kLocale, {{1257, "SysListView32"}, {11701, "BUTTON"}}},
        {COptionsSheet::kAux,
         {{11001, "STATIC"},
          {1113, "COMBOBOX"},
          {11002, "BUTTON"},
          {11003, "STATIC"},
          {1074, "COMBOBOX"},
          {11004, "STATIC"},
          {1182, "COMBOBOX"},
          {11005, "STATIC"},
          {1181, "COMBOBOX"},
          {11006, "STATIC"},
          {1183, "COMBOBOX"},
          {11007, "STATIC"},
          {1114, "COMBOBOX"},
          {11008, "BUTTON"},
          {11009, "STATIC"},
          {1115, "COMBOBOX"},
          {11010, "BUTTON"}}},
        {COptionsSheet::kExtensions, {{1268, "SysListView32"}, {12401, "BUTTON"}}},
    };
    // A failed ASSERT inside this lambda returns from the lambda only, so a missing control stops
    // that page's checks while the other pages are still checked.
    auto check = [](HWND page, const std::vector<std::pair<int, const char*>>& controls,
                    const std::string& name) {
        ASSERT_NE(page, nullptr) << name;
        for (const auto& [id, cls] : controls) {
            HWND control = GetDlgItem(page, id);
            ASSERT_NE(control, nullptr) << name << " " << id;
            EXPECT_TRUE(text::EqualsNoCase(GetClassNameText(control), text::FromUtf8(cls)))
                << name << " " << id;
        }
        // Every page must hold a hidden SIPPREF control with id 65535, and it must be the last
        // child in z-order.
        HWND sip = GetDlgItem(page, 65535);
        ASSERT_NE(sip, nullptr) << name;
        EXPECT_EQ(Narrow(GetClassNameText(sip)), "SIPPREF") << name;
        EXPECT_FALSE(IsWindowVisible(sip)) << name;
        // GW_HWNDLAST from the first child gives the last sibling; a page with no children gives
        // nullptr, which fails against the SIPPREF control.
        EXPECT_EQ(
            GetWindow(page, GW_CHILD) ? GetWindow(GetWindow(page, GW_CHILD), GW_HWNDLAST) : nullptr,
            sip)
            << name << ": the last control";
    };
    COptionsSheet& sheet = Sheet();
    std::vector<std::string> titles;
    // All thirteen pages are visited inside a single modal run of the sheet, then it is cancelled.
    win::PushModalHook([&](HWND) {
        for (const Expected& e : table) {
            win::PropertyPage* page = sheet.GetOptionPage(static_cast<COptionsSheet::Page>(e.page));
            sheet.SetActivePage(page);
            check(page->GetSafeHwnd(), e.controls, std::to_string(e.page));
            WString title;
            sheet.GetPageTitle(page, title);
            titles.push_back(Narrow(title));
        }
        sheet.PressButton(PSBTN_CANCEL);
    });
    sheet.Run();
    // Titles are gathered in table order, so this also checks each page's place in the table
    // against its title.
    EXPECT_EQ(titles, (std::vector<std::string>{"Protocol", "GPS", "Quality", "Capture", "Alerts",
                                                "Location", "Display", "Fonts", "Paths", "Ombrix",
                                                "Locale", "AUX", "Extensions"}));

    // The two pages of the layer properties.
    using Controls = std::vector<std::pair<int, const char*>>;
    // The layer pages are owned here and each is shown in its own one-page sheet; extra outlives
    // every such sheet since each is local to one loop pass.
    std::vector<std::pair<std::unique_ptr<win::PropertyPage>, Controls>> extra;
    extra.emplace_back(sheet.CreateGridStylePage(), Controls{{11501, "STATIC"},
                                                             {1010, "COMBOBOX"},
                                                             {11502, "STATIC"},
                                                             {1011, "EDIT"},
                                                             {1064, "msctls_updown32"},
                                                             {11503, "STATIC"},
                                                             {11504, "BUTTON"},
                                                             {11505, "STATIC"},
                                                             {1041, "EDIT"},
                                                             {1065, "msctls_updown32"},
                                                             {11506, "STATIC"},
                                                             {11507, "BUTTON"}});
    extra.emplace_back(sheet.CreateTracklogPage(), Controls{{12001, "STATIC"},
                                                            {1041, "EDIT"},
                                                            {12002, "BUTTON"},
                                                            {12003, "STATIC"},
                                                            {1043, "EDIT"},
                                                            {12004, "BUTTON"},
                                                            {12005, "STATIC"},
                                                            {1045, "EDIT"},
                                                            {1080, "msctls_updown32"},
                                                            {12006, "BUTTON"},
                                                            {12007, "STATIC"},
                                                            {1223, "COMBOBOX"}});
    for (const auto& [page, controls] : extra) {
        CPropertySheetExt layer(u"Layer", nullptr);
        layer.AddPage(page.get());
        win::PushModalHook([&](HWND) {
            check(page->GetSafeHwnd(), controls, "layer page");
            layer.PressButton(PSBTN_CANCEL);
        });
        layer.DoModal();
    }
}

// Settings go out through the preferences file and back before the page loads them, and each value
// must land on the right list index.
TEST_F(OptionPages, PortPagesMapSettingsToListsAndBack) {
    CSerialSettings& gps = GetGpsPortSettings();
    gps.port = 3;
    gps.baud = 4000;  // not in the list
    gps.parity = 'E';
    gps.databits = 8;
    gps.stopbits = 2;
    gps.rtscontrol = 2;
    gps.dtrcontrol = 0;
    gps.ctshandshake = 1;
    ASSERT_TRUE(Sheet().WritePreferences());
    Sheet().ReadPreferences();
    struct Shown {
        int id;
        int index;
    };
    // Ports list COM1 to COM32, so port 3 is index 2; parity 'E' is index 2 of None, Odd, Even,
    // Mark, Space; 8 data bits is index 1; the unlisted 4000 baud shows index 0.
    ASSERT_TRUE(RunOn(Pages().Gps(), true, [&](HWND page) {
        for (const Shown& s :
             {Shown{IDC_PORT_PORT, 2}, Shown{IDC_PORT_BAUD, 0}, Shown{IDC_PORT_PARITY, 2},
              Shown{IDC_PORT_DATABITS, 1}, Shown{IDC_PORT_STOPBITS, 2}, Shown{IDC_PORT_RTS, 2},
              Shown{IDC_PORT_DTR, 0}})
            EXPECT_EQ(Selected(page, s.id), s.index) << s.id;
        EXPECT_EQ(ComboTexts(page, IDC_PORT_PORT).size(), 32u);
        EXPECT_EQ(ComboTexts(page, IDC_PORT_PORT)[31], "COM32");
        EXPECT_EQ(ComboTexts(page, IDC_PORT_PARITY),
                  (std::vector<std::string>{"None", "Odd", "Even", "Mark", "Space"}));
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_GPS_CTS), BST_CHECKED);
        // Index 3 is "Mark", which comes back as parity 'M' after OK.
        Select(page, IDC_PORT_PARITY, 3);
    }));
    // The unlisted rate became the first entry; the rest came back as shown.
    EXPECT_EQ(gps.baud, 1200u);
    EXPECT_EQ(gps.port, 3u);
    EXPECT_EQ(gps.parity, 'M');
    EXPECT_EQ(gps.databits, 8u);
    EXPECT_EQ(gps.stopbits, 2u);
    // OK wrote the first listed rate (1200) rather than the 4000 that was not in the list.
    EXPECT_EQ(XPath(kPrefs, "string(//GPS/COMPORT/@baud)"), "1200");
    EXPECT_EQ(XPath(kPrefs, "string(//GPS/COMPORT/@parity)"), "M");

    // The AUX page has its own rates; Cancel leaves the port as it was.
    CSerialSettings& aux = GetAuxPortSettings();
    // 256000 sits at index 14 of the AUX rates, which start at 110.
    aux.baud = 256000;
    ASSERT_TRUE(Sheet().WritePreferences());
    // Picking index 0 and then Cancel must leave the port's rate untouched.
    EXPECT_FALSE(RunOn(Pages().Aux(), false, [&](HWND page) {
        EXPECT_EQ(ComboTexts(page, IDC_PORT_BAUD).front(), "110");
        EXPECT_EQ(Selected(page, IDC_PORT_BAUD), 14);
        Select(page, IDC_PORT_BAUD, 0);
    }));
    EXPECT_EQ(aux.baud, 256000u);
}

// The GPS page's Log box has three states, and a double tap on it chooses
// the log file.
TEST_F(OptionPages, GpsLogStatesAndFile) {
    // Each file dialog is recorded as its kind, default extension, initial folder and file, then
    // answered with \Temp\trip.log.
    std::vector<std::string> dialogs;
    win::CommonDialogResponder responder;
    responder.file = [&](OPENFILENAME& ofn, bool save) {
        dialogs.push_back(std::string(save ? "save " : "open ") + Narrow(ofn.defExt) + " " +
                          Narrow(ofn.initialDir) + " " + Narrow(ofn.file));
        ofn.file = u"\\Temp\\trip.log";
        return true;
    };
    win::SetCommonDialogResponder(responder);
    // Each of the box's three states survives OK into the data as its button state value.
    for (UINT state : {BST_INDETERMINATE, BST_CHECKED, BST_UNCHECKED}) {
        ASSERT_TRUE(RunOn(Pages().Gps(), true,
                          [&](HWND page) { CheckDlgButton(page, IDC_GPS_LOG, state); }));
        EXPECT_EQ(Sheet().Data().gps.log, static_cast<int>(state));
    }
    // After the three runs the file holds no log attribute under GPS.
    EXPECT_EQ(XPath(kPrefs, "count(//GPS/@log)"), "0");
    // The double tap is sent by hand as BN_DBLCLK, which a plain BM_CLICK would never produce.
    ASSERT_TRUE(RunOn(Pages().Gps(), true, [&](HWND page) {
        SendMessage(page, WM_COMMAND, MAKEWPARAM(IDC_GPS_LOG, BN_DBLCLK),
                    reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_GPS_LOG)));
        Click(page, IDC_GPS_TRAY);
    }));
    EXPECT_EQ(dialogs, std::vector<std::string>{"save log \\Temp\\ \\Docs\\GPS.log"});
    EXPECT_EQ(XPath(kPrefs, "string(//GPS/@logfile)"), "\\Temp\\trip.log");
    // One click on the tray box turns it off in the file.
    EXPECT_EQ(XPath(kPrefs, "string(//DISPLAY/SYSTEMTRAY/@gps)"), "false");
}

// Paths and the map server options: the folder browser replaces a path;
// Cancel puts everything back.
TEST_F(OptionPages, PathsAndMapServer) {
    // Browse then fills in \Maps without a real folder dialog.
    Pages().Paths().m_browse = [](HWND, WString& path) {
        path = u"\\Maps";
        return true;
    };
    EXPECT_FALSE(RunOn(Pages().Paths(), false, [&](HWND page) {
        // Every browse button carries a bitmap.
        for (int id : {IDC_PATHS_SYSTEM_BROWSE, IDC_PATHS_DATA_BROWSE, IDC_PATHS_APPLETS_BROWSE})
            EXPECT_NE(SendMessage(GetDlgItem(page, id), BM_GETIMAGE, IMAGE_BITMAP, 0), 0) << id;
        Click(page, IDC_PATHS_DATA_BROWSE);
        EXPECT_EQ(Text(page, IDC_PATHS_DATA), "\\Maps");
    }));
    // Cancel keeps the data path as it was, even though the page showed \Maps.
    EXPECT_EQ(Sheet().Data().paths.data, u"\\Docs");
    ASSERT_TRUE(
        RunOn(Pages().Paths(), true, [&](HWND page) { Click(page, IDC_PATHS_APPLETS_BROWSE); }));
    EXPECT_EQ(XPath(kPrefs, "string(//PATHS/@applets)"), "\\Maps");

    // A toggle followed by Cancel leaves the server's log option off.
    EXPECT_FALSE(RunOn(Pages().Ims(), false, [&](HWND page) { Click(page, IDC_IMS_LOG); }));
    EXPECT_FALSE(Sheet().Data().ims.log);
    ASSERT_TRUE(RunOn(Pages().Ims(), true, [&](HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_IMS_AUTOREFRESH), BST_CHECKED);
        Click(page, IDC_IMS_LOG);
        Click(page, IDC_IMS_AUTOREFRESH);
    }));
    EXPECT_EQ(XPath(kPrefs, "string(//IMS/@log)"), "true");
    EXPECT_EQ(XPath(kPrefs, "string(//IMS/@autorefresh)"), "false");
}

TEST_F(OptionPages, QualityLimitsFollowTheWarningLevelAndTheirRanges) {
    ASSERT_TRUE(RunOn(Pages().Quality(), true, [&](HWND page) {
        // All limits stay disabled until the compulsory warning level is chosen.
        const int limits[] = {IDC_QUALITY_PDOP_ON, IDC_QUALITY_PDOP, IDC_QUALITY_EPE_ON,
                              IDC_QUALITY_EPE,     IDC_QUALITY_DGPS, IDC_QUALITY_3D};
        for (int id : limits) EXPECT_FALSE(Enabled(page, id)) << id;
        Click(page, IDC_QUALITY_COMPULSORY);
        for (int id : limits) EXPECT_TRUE(Enabled(page, id)) << id;
        Click(page, IDC_QUALITY_PDOP_ON);
        SetText(page, IDC_QUALITY_PDOP, u"10");
        const size_t before = Prompts();
        // The PDOP range is 0 to 9, so 10 is refused with one prompt and the sheet stays open;
        // RunOn's hook then presses OK again after the fixes below.
        Sheet().PressButton(PSBTN_OK);  // refused: the sheet stays
        EXPECT_EQ(Prompts(), before + 1);
        EXPECT_EQ(LastPrompt(), "Please enter a number between 0 and 9.");
        SetText(page, IDC_QUALITY_PDOP, u"9");
        // An empty EPE box is accepted and read as 0.
        SetText(page, IDC_QUALITY_EPE, u"");
    }));
    const PreferencesData::Gps& g = Sheet().Data().gps;
    EXPECT_EQ(g.qualitycontrolLevel, 2);
    EXPECT_TRUE(g.pdopActive);
    EXPECT_EQ(g.pdopMaximum, 9);
    EXPECT_EQ(g.epeMaximum, 0);
    EXPECT_EQ(XPath(kPrefs, "string(//QUALITYCONTROL/PDOP/@maximum)"), "9");
}

TEST_F(OptionPages, CaptureAveragingEditsAndRanges) {
    struct Case {
        const char16_t* points;
        const char16_t* streaming;
        const char* prompt;  // null: accepted
    };
    // Points must be 0 to 9999 and streaming 1 to 9999; "x" is not an integer; an empty points box
    // with 9999 streaming passes, as does 25 and 3.
    const Case cases[] = {
        {u"10000", u"1", "Please enter an integer between 0 and 9999."},
        {u"5", u"0", "Please enter an integer between 1 and 9999."},
        {u"x", u"1", "Please enter an integer."},
        {u"", u"9999", nullptr},
        {u"25", u"3", nullptr},
    };
    for (const Case& c : cases) {
        bool refused = false;
        // Run's answer is ignored; a refusal is read from the sheet still running after OK.
        RunOn(Pages().Capture(), true, [&](HWND page) {
            // A refused case ends with Cancel, which leaves averaging off, so the next run must
            // tick it again; once a case is accepted, the box stays checked.
            if (IsDlgButtonChecked(page, IDC_CAPTURE_AVERAGING) != BST_CHECKED) {
                EXPECT_FALSE(Enabled(page, IDC_CAPTURE_POINTS));
                Click(page, IDC_CAPTURE_AVERAGING);
            }
            EXPECT_TRUE(Enabled(page, IDC_CAPTURE_POINTS));
            EXPECT_TRUE(Enabled(page, IDC_CAPTURE_VERTICES));
            SetText(page, IDC_CAPTURE_POINTS, c.points);
            SetText(page, IDC_CAPTURE_STREAMING, c.streaming);
            const size_t before = Prompts();
            Sheet().PressButton(PSBTN_OK);
            refused = win::IsDialogRunning(Sheet().GetSafeHwnd());
            if (refused) {
                EXPECT_EQ(Prompts(), before + 1);
                // An unexpected refusal compares against "", so the message shown is reported in
                // the failure.
                EXPECT_EQ(LastPrompt(), c.prompt ? c.prompt : "");
                Sheet().PressButton(PSBTN_CANCEL);
            }
        });
        EXPECT_EQ(refused, c.prompt != nullptr) << Narrow(c.points);
    }
    // The last accepted case (25 and 3) is what the data holds.
    EXPECT_EQ(Sheet().Data().gps.averagingPoint, 25);
    EXPECT_EQ(Sheet().Data().gps.streamingInterval, 3);
    // Empty shows and reads as 0.
    Sheet().Data().gps.averagingVertex = 0;
    // A vertex count of 0 shows as an empty box.
    RunOn(Pages().Capture(), false,
          [&](HWND page) { EXPECT_EQ(Text(page, IDC_CAPTURE_VERTICES), ""); });
}

TEST_F(OptionPages, AlertsListTogglesAtOnceAndShowsOnOk) {
    // Alert 2 gets a sound file and alert 3 has play off, written out before the page reads them.
    GetAlertSettings()[2].sound = u"\\Windows\\chime.wav";
    GetAlertSettings()[3].play = false;
    ASSERT_TRUE(Sheet().WritePreferences());
    win::CommonDialogResponder responder;
    // The sound column must open an open dialog for wav files.
    responder.file = [](OPENFILENAME& ofn, bool save) {
        EXPECT_FALSE(save);
        EXPECT_EQ(ofn.defExt, u"wav");
        ofn.file = u"\\Windows\\siren.wav";
        return true;
    };
    win::SetCommonDialogResponder(responder);
    EXPECT_FALSE(RunOn(Pages().Alerts(), false, [&](HWND page) {
        CListCtrlEx& list = Pages().Alerts().GetList();
        ASSERT_EQ(list.GetItemCount(), kAlertCount);
        EXPECT_TRUE(GetWindowLong(list.GetSafeHwnd(), GWL_STYLE) & LVS_REPORT);
        const DWORD ex =
            static_cast<DWORD>(SendMessage(list.GetSafeHwnd(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
        EXPECT_EQ(ex & (LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES),
                  LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
        // Column 1 is shown first, then column 0, then the rest in order.
        int order[5] = {};
        SendMessage(list.GetSafeHwnd(), LVM_GETCOLUMNORDERARRAY, 5,
                    reinterpret_cast<LPARAM>(order));
        EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{1, 0, 2, 3, 4}));
        const int widths[5] = {28, 110, 26, 26, 220};
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(SendMessage(list.GetSafeHwnd(), LVM_GETCOLUMNWIDTH, WPARAM(c), 0), widths[c])
                << c;
        struct Row {
            int item;
            const char* caption;
            int icon, play;
            const char* sound;
        };
        // Play shows image 7 when on and 6 when off (row 3); the sample column always shows 5; a
        // row without a sound file shows <Default>.
        for (const Row& r : {Row{0, "No GPS data being received", 1, 7, "<Default>"},
                             Row{2, "Maximum EPE exceeded", 0, 7, "\\Windows\\chime.wav"},
                             Row{3, "No current position fix", 0, 6, "<Default>"},
                             Row{6, "Approaching Destination", 2, 7, "<Default>"}}) {
            EXPECT_EQ(Narrow(list.GetItemText(r.item, 1)), r.caption);
            EXPECT_EQ(list.GetItemImage(r.item, 1), r.icon) << r.item;
            EXPECT_EQ(list.GetItemImage(r.item, 2), r.play) << r.item;
            EXPECT_EQ(list.GetItemImage(r.item, 3), 5) << r.item;
            EXPECT_EQ(Narrow(list.GetItemText(r.item, 4)), r.sound);
            EXPECT_TRUE(list.GetCheck(r.item));
        }
        // The play toggle changes the alert at once, before OK or Cancel.
        ClickCell(page, IDC_ALERTS_LIST, 1, CAlertsPage::kPlayColumn);
        EXPECT_FALSE(GetAlertSettings()[1].play);
        EXPECT_EQ(list.GetItemImage(1, 2), 6);
        // The sample plays even with the alert's sound off: here the beep of
        // an alert without a sound file.
        const size_t beeps = win::BeepLog().size();
        // The sample beeps for row 3 though its play is off.
        ClickCell(page, IDC_ALERTS_LIST, 3, CAlertsPage::kSampleColumn);
        ASSERT_EQ(win::BeepLog().size(), beeps + 1);
        EXPECT_EQ(win::BeepLog().back(), MB_ICONEXCLAMATION);
        ClickCell(page, IDC_ALERTS_LIST, 5, CAlertsPage::kSoundColumn);
        EXPECT_EQ(Narrow(list.GetItemText(5, 4)), "\\Windows\\siren.wav");
        // Unchecking row 0 and then Cancel must leave the show flag set.
        list.SetCheck(0, false);
    }));
    // Play and sound changed at once and stay; the show flag waits for OK.
    EXPECT_FALSE(GetAlertSettings()[1].play);
    EXPECT_EQ(GetAlertSettings()[5].sound, u"\\Windows\\siren.wav");
    EXPECT_TRUE(GetAlertSettings()[0].show);

    // The same uncheck with OK clears show, and the file marks that alert's show as false.
    ASSERT_TRUE(RunOn(Pages().Alerts(), true,
                      [&](HWND) { Pages().Alerts().GetList().SetCheck(0, false); }));
    EXPECT_FALSE(GetAlertSettings()[0].show);
    EXPECT_EQ(XPath(kPrefs, "string(//ALERT[@name=\"nogpsdata\"]/@show)"), "false");
}

TEST_F(OptionPages, LocationDistanceInTheDisplayUnit) {
    struct Case {
        int units;
        const char* unit;
        const char* shown;
    };
    // 1000 m shows as 1 km, as 1000 / 1609.344 ≈ 0.62137 mi shown 0.6214, and as 1000 / 1852 ≈
    // 0.53996 NM shown 0.54.
    const Case cases[] = {{0, "km", "1"}, {1, "mi", "0.6214"}, {2, "NM", "0.54"}};
    for (const Case& c : cases) {
        Sheet().Data().display.units = c.units;
        Sheet().Data().location.dstalert = 1000;
        ASSERT_TRUE(Sheet().WritePreferences());
        // Cancel, even after changing unit and value: metres as they were.
        EXPECT_FALSE(RunOn(Pages().Location(), false, [&](HWND page) {
            EXPECT_EQ(Narrow(GetDlgItemTextString(page, IDC_LOCATION_UNIT)), c.unit);
            EXPECT_EQ(Text(page, IDC_LOCATION_DST), c.shown);
            SetText(page, IDC_LOCATION_DST, u"7");
        }));
        EXPECT_EQ(Sheet().Data().location.dstalert, 1000) << c.unit;
        // OK untouched keeps exactly 1000 m, whatever rounding the unit shows.
        ASSERT_TRUE(RunOn(Pages().Location(), true, [](HWND) {}));
        EXPECT_EQ(Sheet().Data().location.dstalert, 1000) << c.unit;
        EXPECT_EQ(XPath(kPrefs, "string(//LOCATION/@dstalert)"), "1000");
    }
    // Another unit converts what is shown; OK stores metres.
    Sheet().Data().display.units = 0;
    ASSERT_TRUE(Sheet().WritePreferences());
    // The metre entry is looked up by text; ASSERT_LT stops the run if it is not listed.
    ASSERT_TRUE(RunOn(Pages().Location(), true, [&](HWND page) {
        const std::vector<std::string> units = ComboTexts(page, IDC_LOCATION_UNIT);
        const int metre =
            static_cast<int>(std::find(units.begin(), units.end(), "m") - units.begin());
        ASSERT_LT(metre, static_cast<int>(units.size()));
        // Switching units converts the shown 1 km to 1000.
        Select(page, IDC_LOCATION_UNIT, metre);
        EXPECT_EQ(Text(page, IDC_LOCATION_DST), "1000");
        SetText(page, IDC_LOCATION_DST, u"2500.5");
        // 30 minutes is half a degree, so 45 30 0 N reads as 45.5; the empty altitude reads as 0.
        SetText(page, IDC_LOCATION_LAT, u"45 30 0 N");
        SetText(page, IDC_LOCATION_ALT, u"");
    }));
    EXPECT_EQ(Sheet().Data().location.dstalert, 2500.5);
    EXPECT_EQ(Sheet().Data().location.latitude, 45.5);
    EXPECT_EQ(Sheet().Data().location.altitude, 0);
}

TEST_F(OptionPages, ProtocolListKeepsAnUnknownCodeAndListsDatumsOnce) {
    // A code matching no listed protocol must stay listed, selected and stored, both after Cancel
    // and after OK.
    Sheet().Data().gps.protocol = u"ABCD";
    ASSERT_TRUE(Sheet().WritePreferences());
    for (bool ok : {false, true}) {
        RunOn(Pages().Protocol(), ok, [&](HWND page) {
            // The built-in protocols, then the extension's name, then the unknown code appended
            // last.
            EXPECT_EQ(ComboTexts(page, IDC_PROTOCOL_LIST),
                      (std::vector<std::string>{"NMEA 0183", "TSIP", "Earthmate\xC2\xAE",
                                                "Sonar Feed", "ABCD"}));
            EXPECT_EQ(Selected(page, IDC_PROTOCOL_LIST), 4);
            // Sorted, each name once.
            EXPECT_EQ(ComboTexts(page, IDC_PROTOCOL_DATUM),
                      (std::vector<std::string>{"Clarke_1866", "NAD27", "Tokyo", "WGS84"}));
            // Both controls are hidden with this protocol selected.
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_PROTOCOL_CHECKSUM)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_PROTOCOL_ADVANCED)));
        });
        EXPECT_EQ(Sheet().Data().gps.protocol, u"ABCD") << ok;
    }
    EXPECT_EQ(XPath(kPrefs, "string(//GPS/@protocol)"), "ABCD");
    // Picking another entry changes it, and the extension's code is stored;
    // "Info.." shows the datum chosen on the page.
    std::string shown;
    ASSERT_TRUE(RunOn(Pages().Protocol(), true, [&](HWND page) {
        // Index 3 is the extension's entry; CB_SELECTSTRING picks Tokyo without notifying the
        // page.
        Select(page, IDC_PROTOCOL_LIST, 3);
        SendMessage(GetDlgItem(page, IDC_PROTOCOL_DATUM), CB_SELECTSTRING, WPARAM(-1),
                    reinterpret_cast<LPARAM>(u"Tokyo"));
        // This hook catches the Info dialog opened by the click below, reading its title and datum
        // name before ending it.
        win::PushModalHook([&](HWND info) {
            shown = Narrow(GetWindowTextString(info)) + ": " + Text(info, IDC_DATUM_NAME);
            EndDialog(info, IDOK);
        });
        Click(page, IDC_PROTOCOL_INFO);
    }));
    EXPECT_EQ(shown, "Datum Transformation Information: Tokyo");
    // The extension's code is stored, not its name.
    EXPECT_EQ(XPath(kPrefs, "string(//GPS/@protocol)"), "SONR");
    EXPECT_EQ(XPath(kPrefs, "string(//GPS/@datum)"), "Tokyo");
}

TEST_F(OptionPages, DisplayRangesAndItsPicture) {
    struct Case {
        const char16_t* tolerance;
        const char16_t* width;
        const char* prompt;
    };
    // Tolerance must be 1 to 15 and highlight width 1 to 99; 0 and -2 both get the width prompt.
    const Case cases[] = {
        {u"16", u"3", "Please enter an integer between 1 and 15."},
        {u"15", u"0", "Please enter an integer between 1 and 99."},
        {u"15", u"-2", "Please enter an integer between 1 and 99."},
        {u"15", u"4", nullptr},
    };
    for (const Case& c : cases) {
        bool refused = false;
        RunOn(Pages().Display(), true, [&](HWND page) {
            SetText(page, IDC_DISPLAY_TOLERANCE, c.tolerance);
            SetText(page, IDC_DISPLAY_HIGHLIGHT_WIDTH, c.width);
            Sheet().PressButton(PSBTN_OK);
            refused = win::IsDialogRunning(Sheet().GetSafeHwnd());
            if (refused) {
                EXPECT_EQ(LastPrompt(), c.prompt ? c.prompt : "");
                Sheet().PressButton(PSBTN_CANCEL);
            }
        });
        EXPECT_EQ(refused, c.prompt != nullptr) << Narrow(c.tolerance) << " " << Narrow(c.width);
    }
    EXPECT_EQ(Sheet().Data().display.tolerance, 15);
    EXPECT_EQ(Sheet().Data().display.highlightwidth, 4);
    EXPECT_EQ(XPath(kPrefs, "string(//DISPLAY/@tolerance)"), "15");
}

// The font buttons run the program's Font dialog over the page; a face
// chosen there reaches the preferences file only for the font it edits.
TEST_F(OptionPages, FontsWithTheSystemDialogFontWriteNoDialogFont) {
    std::vector<HWND> owners;
    // Queues a hook for the next modal dialog: it records the dialog's owner, picks DejaVu Serif
    // as a user would, ticks Bold, drains the input queue so those clicks are handled before OK is
    // pressed.
    auto chooseSerifBold = [&] {
        win::PushModalHook([&](HWND dialog) {
            owners.push_back(GetParent(dialog));
            HWND faces = GetDlgItem(dialog, IDC_FONT_FACES);
            ASSERT_NE(faces, nullptr);
            win::ListBoxUserSelect(
                faces, static_cast<int>(SendMessage(faces, LB_FINDSTRINGEXACT, WPARAM(-1),
                                                    reinterpret_cast<LPARAM>(u"DejaVu Serif"))));
            Click(dialog, IDC_FONT_BOLD);
            win::input::DrainQueue();
            win::PressCaptionOk(dialog);
        });
    };
    auto image = [](HWND page, int id) {
        return SendMessage(GetDlgItem(page, id), BM_GETIMAGE, IMAGE_BITMAP, 0);
    };
    // With the system dialog font on, the dialog font button starts disabled.
    ASSERT_TRUE(Sheet().Data().fonts.systemDialogFont);
    HWND shown = nullptr;
    ASSERT_TRUE(RunOn(Pages().Fonts(), true, [&](HWND page) {
        shown = page;
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_FONTS_SYSTEM), BST_CHECKED);
        EXPECT_FALSE(Enabled(page, IDC_FONTS_DIALOG_BUTTON));
        EXPECT_TRUE(Enabled(page, IDC_FONTS_LABEL_BUTTON));
        // Both buttons show a picture; the disabled one its own.
        EXPECT_NE(image(page, IDC_FONTS_LABEL_BUTTON), 0);
        const LRESULT disabled = image(page, IDC_FONTS_DIALOG_BUTTON);
        EXPECT_NE(disabled, 0);
        chooseSerifBold();
        Click(page, IDC_FONTS_LABEL_BUTTON);
        // Cancel in the Font dialog keeps the page's font.
        win::PushModalHook([](HWND dialog) { win::PressCaptionClose(dialog); });
        Click(page, IDC_FONTS_LABEL_BUTTON);
        // Turning the system font off swaps the disabled button's picture; turning it back on
        // restores the first one.
        Click(page, IDC_FONTS_SYSTEM);
        EXPECT_NE(image(page, IDC_FONTS_DIALOG_BUTTON), disabled);
        Click(page, IDC_FONTS_SYSTEM);
        EXPECT_EQ(image(page, IDC_FONTS_DIALOG_BUTTON), disabled);
    }));
    // Only the chooseSerifBold hook records an owner, so one entry, and it must be the page.
    EXPECT_EQ(owners, std::vector<HWND>{shown});
    // With the system font on, no DIALOG font is written even though one was never chosen.
    EXPECT_EQ(XPath(kPrefs, "count(//FONTS/DIALOG)"), "0");
    EXPECT_EQ(XPath(kPrefs, "string(//FONTS/LABEL/@font)"), "DejaVu Serif");
    EXPECT_EQ(XPath(kPrefs, "string(//FONTS/LABEL/@fontstyle)"), "bold");

    ASSERT_TRUE(RunOn(Pages().Fonts(), true, [&](HWND page) {
        Click(page, IDC_FONTS_SYSTEM);
        EXPECT_TRUE(Enabled(page, IDC_FONTS_DIALOG_BUTTON));
        chooseSerifBold();
        Click(page, IDC_FONTS_DIALOG_BUTTON);
    }));
    EXPECT_FALSE(Sheet().Data().fonts.systemDialogFont);
    EXPECT_EQ(XPath(kPrefs, "string(//FONTS/DIALOG/@font)"), "DejaVu Serif");
}

TEST_F(OptionPages, LocaleListsLanguageLibrariesFirst) {
    // The count of every locale, which the show-all list must match.
    const size_t all = res::AllLocales().size();
    // Each row's first column, with "*" added where its image index is 0.
    auto rows = [&] {
        std::vector<std::string> out;
        CListCtrlEx& list = Pages().Locale().GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            out.push_back(Narrow(list.GetItemText(i, 0)) +
                          (list.GetItemImage(i, 0) == 0 ? "*" : ""));
        return out;
    };
    ASSERT_TRUE(RunOn(Pages().Locale(), true, [&](HWND page) {
        // At first only ENU is listed.
        EXPECT_EQ(rows(), std::vector<std::string>{"ENU*"});
        CListCtrlEx& list = Pages().Locale().GetList();
        EXPECT_EQ(Narrow(list.GetItemText(0, 5)), "0409");
        EXPECT_EQ(Narrow(list.GetItemText(0, 6)), "1252");
        EXPECT_EQ(Narrow(list.GetItemText(0, 7)), "437");
        // Show all lists every locale: the starred rows first, then the rest beginning with ARA.
        Click(page, IDC_LOCALE_SHOW_ALL);
        const std::vector<std::string> shown = rows();
        ASSERT_EQ(shown.size(), all);
        EXPECT_EQ(shown[0], "ENU*");
        EXPECT_EQ(shown[1], "ARA");
        // The user picks German.
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (Narrow(list.GetItemText(i, 0)) == "DEU") list.SelectItem(i);
    }));
    // Picking DEU stores 0x0407, written as eight hex digits.
    EXPECT_EQ(Sheet().Data().locale.lcid, 0x0407u);
    EXPECT_EQ(XPath(kPrefs, "string(//LOCALE/@lcid)"), "00000407");

    // A German language library joins the first pass; the option's row is
    // selected.
    std::filesystem::create_directories(Host("Program/Locales"));
    // A DEU library file makes DEU join the starred rows ahead of ENU, and its row is selected
    // because the stored lcid is now 0x0407.
    Put("Program/Locales/DEU.res", "x");
    EXPECT_FALSE(RunOn(Pages().Locale(), false, [&](HWND) {
        EXPECT_EQ(rows(), (std::vector<std::string>{"DEU*", "ENU*"}));
        EXPECT_EQ(Pages().Locale().GetList().GetNextItem(-1, LVNI_SELECTED), 0);
    }));
}

TEST_F(OptionPages, ExtensionsPropertiesOnlyForAModuleThatHasThem) {
    // The folder exists but holds no version resource, so the version column stays empty.
    std::filesystem::create_directories(Host("Program/Extensions"));
    RunOn(Pages().Extensions(), false, [&](HWND page) {
        CListCtrlEx& list = Pages().Extensions().GetList();
        ASSERT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(Narrow(list.GetItemText(0, 0)), "Sonar Feed");
        EXPECT_EQ(Narrow(list.GetItemText(0, 1)), "");  // no version resource beside it
        EXPECT_EQ(Narrow(list.GetItemText(0, 2)), "SONR");
        EXPECT_EQ(Narrow(list.GetItemText(1, 2)), "PRCL");
        // Properties is disabled with nothing selected and with the second module selected; the
        // click on it below must not reach ShowExtensionProperties.
        EXPECT_FALSE(Enabled(page, IDC_EXTENSIONS_PROPERTIES));
        list.SelectItem(1);
        EXPECT_FALSE(Enabled(page, IDC_EXTENSIONS_PROPERTIES));
        Click(page, IDC_EXTENSIONS_PROPERTIES);
        list.SelectItem(0);
        EXPECT_TRUE(Enabled(page, IDC_EXTENSIONS_PROPERTIES));
        Click(page, IDC_EXTENSIONS_PROPERTIES);
    });
    EXPECT_EQ(extensions_.propertiesShown, std::vector<int>{0});
}

// The Grid Style and Tracklog pages as the Layer Properties sheet of the
// map grid and of the tracklog shows them: copies in when made, out on OK
// only; OK writes the preferences file, Cancel leaves it unwritten.
TEST_F(OptionPages, GridStyleAndTracklogThroughTheLayerSheet) {
    // The layer sheet's pages then work on this sheet's data.
    SetPreferences(&Sheet());
    PreferencesData& d = Sheet().Data();
    // 85 is shown as "8"; Cancel keeps 85, while OK stores what the page shows.
    d.mapgrid.text.m_size = 85;
    d.tracklog.interval = 5;
    CGridLayer gridLayer;
    CTracklogLayer tracklogLayer;
    // Builds a Layer Properties sheet for one of the two layers; it must hold one page, which the
    // hook acts on before pressing OK or Cancel.
    auto run = [&](bool grid, bool ok, const std::function<void(HWND)>& act) {
        CLayerPropertySheet layer(grid ? static_cast<CLayer*>(&gridLayer) : &tracklogLayer,
                                  IDS_LAYER_PROPERTIES);
        EXPECT_EQ(layer.Pages().size(), 1u);
        win::PushModalHook([&](HWND) {
            act(layer.Pages()[0]->GetSafeHwnd());
            layer.PressButton(ok ? PSBTN_OK : PSBTN_CANCEL);
        });
        return layer.RunModal();
    };
    // No preferences file exists before the layer sheets run, so its presence shows whether OK or
    // Cancel wrote it.
    ASSERT_FALSE(std::filesystem::exists(Host(kPrefs)));
    {
        EXPECT_FALSE(run(true, false, [&](HWND page) {
            EXPECT_EQ(Text(page, IDC_GRID_SIZE), "8");
            EXPECT_EQ(ComboTexts(page, IDC_GRID_STYLE),
                      (std::vector<std::string>{"Solid", "Dash"}));
            SetText(page, IDC_GRID_SIZE, u"12");
        }));
    }
    EXPECT_EQ(d.mapgrid.text.m_size, 85);
    EXPECT_FALSE(std::filesystem::exists(Host(kPrefs)));
    EXPECT_TRUE(run(true, true, [](HWND) {}));
    EXPECT_TRUE(std::filesystem::exists(Host(kPrefs)));
    EXPECT_EQ(d.mapgrid.text.m_size, 80);  // 8.5 points shown as 8, stored as 8
    {
        // A width of 26 is refused (range 0 to 25) and the sheet stays open; then 2 and the Dash
        // entry are accepted.
        EXPECT_TRUE(run(true, true, [&](HWND page) {
            SetText(page, IDC_GRID_WIDTH, u"26");
            HWND sheet = GetParent(page);
            SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            EXPECT_TRUE(win::IsDialogRunning(sheet));
            EXPECT_EQ(LastPrompt(), "Please enter an integer between 0 and 25.");
            SetText(page, IDC_GRID_WIDTH, u"2");
            Select(page, IDC_GRID_STYLE, 1);
        }));
    }
    EXPECT_EQ(d.mapgrid.line.GetStyle().pen.lopnWidth.x, 2);
    EXPECT_EQ(d.mapgrid.line.GetStyle().pen.lopnStyle,
              static_cast<UINT>(PS_DASH));  // the list's index is the pen style

    // Tracklog: Cancel leaves the options; OK takes the page's values.
    std::filesystem::remove(Host(kPrefs));
    {
        EXPECT_FALSE(run(false, false, [&](HWND page) {
            EXPECT_EQ(Text(page, IDC_TRACKLOG_INTERVAL), "5");
            // Eleven measures; index 10, picked below, is the last.
            EXPECT_EQ(ComboTexts(page, IDC_TRACKLOG_MEASURE).size(), 11u);
            SetText(page, IDC_TRACKLOG_INTERVAL, u"30");
        }));
    }
    EXPECT_EQ(d.tracklog.interval, 5);
    EXPECT_FALSE(std::filesystem::exists(Host(kPrefs)));
    {
        EXPECT_TRUE(run(false, true, [&](HWND page) {
            // -1 is refused with the positive integer prompt before 30 is accepted.
            SetText(page, IDC_TRACKLOG_INTERVAL, u"-1");
            SendMessage(GetParent(page), PSM_PRESSBUTTON, PSBTN_OK, 0);
            EXPECT_EQ(LastPrompt(), "Please enter a positive integer.");
            SetText(page, IDC_TRACKLOG_INTERVAL, u"30");
            Select(page, IDC_TRACKLOG_MEASURE, 10);
        }));
    }
    EXPECT_EQ(d.tracklog.interval, 30);
    EXPECT_EQ(d.tracklog.measure, 10);
    EXPECT_EQ(XPath(kPrefs, "string(//TRACKLOG/@interval)"), "30");
}

TEST_F(OptionPages, TracklogClearAndFileActAtOnce) {
    SetPreferences(&Sheet());  // the tracklog layer reads its file name there
    PreferencesData& d = Sheet().Data();
    // A real file is made at this name and closed, so the page has a file to count and clear.
    d.tracklog.name = u"\\Docs\\Track.shp";
    CTracklogLayer layer;
    ASSERT_TRUE(layer.CreateFile());
    layer.CloseFile();
    // The sheet then hands this layer to the Tracklog page.
    Sheet().m_tracklogLayer = [&] { return &layer; };
    std::vector<std::string> dialogs;
    win::CommonDialogResponder responder;
    // Every file dialog here must be a save dialog; its title, extension and initial folder are
    // recorded, and it answers monday.txt.
    responder.file = [&](OPENFILENAME& ofn, bool save) {
        EXPECT_TRUE(save);
        dialogs.push_back(Narrow(ofn.title) + "|" + Narrow(ofn.defExt) + "|" +
                          Narrow(ofn.initialDir));
        ofn.file = u"\\Docs\\Trips\\monday.txt";
        return true;
    };
    win::SetCommonDialogResponder(responder);
    std::filesystem::create_directories(Host("Docs/Trips"));
    auto tracklog = Sheet().CreateTracklogPage();
    CPropertySheetExt sheet(u"Layer", nullptr);
    sheet.AddPage(tracklog.get());
    win::PushModalHook([&](HWND) {
        HWND page = tracklog->GetSafeHwnd();
        EXPECT_EQ(Text(page, IDC_TRACKLOG_NAME), "\\Docs\\Track.shp");
        EXPECT_EQ(Text(page, IDC_TRACKLOG_COUNT), "0");
        const size_t beeps = win::BeepLog().size();
        // The first Clear is answered No and the second Yes; each click must beep once.
        win::QueueMessageBoxAnswers({IDNO, IDYES});
        Click(page, IDC_TRACKLOG_CLEAR);
        Click(page, IDC_TRACKLOG_CLEAR);
        auto log = win::MessageBoxLog();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(Narrow(log.back().text), "Are you sure you want to clear the track log file ?");
        // The low byte of the type holds the buttons and the icon.
        EXPECT_EQ(log.back().type & 0xFF, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(win::BeepLog().size() - beeps, 2u);
        // The chosen monday.txt comes back with its extension replaced by shp.
        Click(page, IDC_TRACKLOG_FILE);
        EXPECT_EQ(Text(page, IDC_TRACKLOG_NAME), "\\Docs\\Trips\\monday.shp");
        sheet.PressButton(PSBTN_CANCEL);
    });
    sheet.DoModal();
    // The initial folder is the folder of the current file name, \Docs.
    EXPECT_EQ(dialogs, std::vector<std::string>{"Tracklog File|shp|\\Docs"});
    // The file choice stays, even after Cancel.
    EXPECT_EQ(d.tracklog.name, u"\\Docs\\Trips\\monday.shp");
    // \Docs\Track.shp still exists after the clear and the new file choice.
    EXPECT_TRUE(fs::GetFileAttributes(u"\\Docs\\Track.shp") != fs::kInvalidAttributes);
}

TEST_F(OptionPages, ProtocolAndDisplayPictures) {
    Sheet();
    for (win::PropertyPage* page : {static_cast<win::PropertyPage*>(&Pages().Protocol()),
                                    static_cast<win::PropertyPage*>(&Pages().Display())}) {
        // Sheet, page and every child are repainted before the picture is compared, so it shows
        // the whole page as drawn.
        RunOn(*page, false, [&](HWND p) {
            HWND sheet = GetParent(p);
            UpdateWindow(sheet);
            InvalidateRect(p, nullptr, TRUE);
            UpdateWindow(p);
            for (HWND child = GetWindow(p, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                InvalidateRect(child, nullptr, TRUE);
                UpdateWindow(child);
            }
            golden::Expect(
                page == &Pages().Protocol() ? "options_protocol_page" : "options_display_page",
                sheet);
        });
    }
}

// The pages' lists grow with the screen: at 96 and at 192 dots per inch
// every column title fits its column.
TEST_F(OptionPages, ListColumnTitlesFitAtTheScreensScale) {
    // The screen is 240 by 320 at 96 dots per inch, scaled with the dots: 480 by 640 at 192.
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        win::SetScreenSize(240 * dpi / 96, 320 * dpi / 96);
        const std::pair<win::PropertyPage*, CListCtrlEx*> pages[] = {
            {&Pages().Locale(), &Pages().Locale().GetList()},
            {&Pages().Alerts(), &Pages().Alerts().GetList()},
            {&Pages().Extensions(), &Pages().Extensions().GetList()}};
        for (const auto& [page, list] : pages)
            RunOn(*page, false, [&](HWND) {
                // CutTitles lists the titles that do not fit their columns; none may.
                EXPECT_EQ(screenpics::CutTitles(list->GetSafeHwnd()), std::vector<std::string>{});
            });
        // The next scale gets new pages built under its own metrics.
        pages_.reset();
        sheet_.reset();
    }
    // Restores the 96 dots per inch screen for the tests that follow.
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

}  // namespace
