// The Feature Properties sheet over real shapefiles in the map view: what
// OK writes (read back by shapelib's and GDAL's tools), what Cancel and
// failed writes leave, the one modeless sheet the view re-targets, the
// averaging of a new point, the highlight on the view's surface and the
// built-in pages.
#include "shell/forms/feature_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "core/stylus.h"
#include "core/xml_node.h"
#include "formats/dbf/dbf_field.h"
#include "formats/dbf/dbf_table.h"
#include "formats/dbf/dbf_value_rule.h"
#include "formats/shape/shape_draw.h"
#include "map/services/gps.h"
#include "map/services/preferences.h"
#include "map/services/view_messages.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/propsheet.h"
#include "resources/zres.h"
#include "shell/forms/forms.h"
#include "tests/map/edit_harness.h"
#include "tests/shell/forms_fixture.h"
#ifdef ZN_EVERY_WRITING_PATH
#include "desktop/host/feature_cursor.h"
#include "platform/com/com.h"
#include "script/data/script_data_objects.h"
#endif

namespace {

// The view's Clear Selected command.
constexpr UINT kClearSelectedCommand = 1031;

// The shell services of the program as far as the feature sheet goes; the
// recording double for the rest.
class SheetShell : public CRecordingShell {
public:
    // Logs the request, then hands it to the real sheet owner. The result is whatever Show gives:
    // false for the modeless identify sheet, and for a modal sheet whether OK was taken.
    bool ShowFeatureSheet(CLayer* layer, int record, int mode) override {
        sheets.push_back({layer, record, mode});
        return Sheets().Show(layer, record, mode);
    }
    bool IsFeatureSheetOpen() override { return Sheets().IsOpen(); }
    void CloseFeatureSheet() override { Sheets().Close(); }
    bool IsFeatureSheetWindow() override { return Sheets().IsWindowShown(); }
    bool GetFeatureSheetShape(CDoubleRect& bounds) override { return Sheets().GetShape(bounds); }
    void DrawFeatureSheetShape(HDC dc) override { Sheets().DrawShape(dc); }
    void ForgetLayer(CLayer* layer) override { Sheets().ForgetLayer(layer); }
    // The sheets over the test's view of the moment.
    CFeatureSheets& Sheets() {
        // The owner is pointed at the fixture's current view on every call, because view holds the
        // fixture's owning pointer and tests may replace or reset the view.
        owner.SetMapView(view ? view->get() : nullptr);
        return owner;
    }

    // Null until the fixture's SetUp points it at its view_.
    const std::unique_ptr<CMapView>* view = nullptr;
    CFeatureSheets owner;
};

// The view's script services, which also give forms their script objects.
class FormAwareScript : public CRecordingScript {
public:
    // Every node counts as having event attributes, so forms create script objects whose events
    // Count can then find.
    bool HasEventAttributes(const CXmlNode*, const WChar*) override { return true; }
    // Counts the recorded events from one source with one id, used to see exactly one more
    // OnRefresh after the sheet is re-targeted.
    int Count(IDispatch* source, int id) const {
        int n = 0;
        for (const auto& e : events) n += e.source == source && e.id == id;
        return n;
    }
};

// A receiver that is open and averages what the test feeds it.
class AveragingGps : public CInactiveGps {
public:
    // active is what IsGpsActive reports. starts and stops count the calls. samples is returned as
    // the averaged count, and averaged and projected are returned as set.
    bool active = true;
    int starts = 0;
    int stops = 0;
    int samples = 0;
    GpsFix averaged{};
    GpsFix projected{};
    bool IsGpsActive() override { return active; }
    // Resets the sample count and sets ZN_GPS_STATE_AVERAGING in the position's state bits.
    // Averaging() reads that bit back, so a sheet that stops averaging shows up as the bit
    // clearing.
    void StartAveraging() override {
        ++starts;
        samples = 0;
        Position().stateBits |= ZN_GPS_STATE_AVERAGING;
    }
    void StopAveraging() override {
        ++stops;
        Position().stateBits &= ~ZN_GPS_STATE_AVERAGING;
    }
    GpsFix GetAveragedFix() override { return averaged; }
    GpsFix GetProjectedFix() override { return projected; }
    int32_t GetAveragedCount() override { return samples; }
    bool Averaging() { return (Position().stateBits & ZN_GPS_STATE_AVERAGING) != 0; }
};

// These helpers read the answer from the sheet's DWLP_MSGRESULT slot after sending, not from
// SendMessage's return.
HWND PageWindow(HWND sheet, int index) {
    SendMessage(sheet, PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0);
    return reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT));
}

// Two steps: first the current page's window, then that window's index.
int ActiveIndex(HWND sheet) {
    SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    auto page = static_cast<WPARAM>(GetWindowLongPtr(sheet, DWLP_MSGRESULT));
    SendMessage(sheet, PSM_HWNDTOINDEX, page, 0);
    return static_cast<int>(GetWindowLongPtr(sheet, DWLP_MSGRESULT));
}

// Selects the tab as a user would, so the sheet gets the same change notifications, then pumps
// until the page switch is done.
void TapTab(HWND sheet, int index) {
    SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    win::TabUserSelect(reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT)), index);
    Pump();
}

// Sends the click as a BN_CLICKED command with the control's window, as a real click does, then
// pumps so any message box or closing has run.
void TapButton(HWND window, int id) {
    SendMessage(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    Pump();
}

// A zeroed buffer of 300, so a failed read gives an empty string. Longer text is cut to 299
// characters.
WString Text(HWND window) {
    WChar buffer[300] = {};
    GetWindowText(window, buffer, 300);
    return buffer;
}

// sub 0 is the row's label column, where the attribute value is shown.
WString ItemText(HWND list, int item, int sub) {
    WChar buffer[300] = {};
    LVITEM it{};
    it.iSubItem = sub;
    it.pszText = buffer;
    it.cchTextMax = 300;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return buffer;
}

// The user edits a row's value in place; false when editing did not start.
bool EditValue(HWND list, int row, const WChar* text) {
    // LVM_EDITLABEL gives null when the list refuses to edit that row. Otherwise the text is set
    // and the edit is ended keeping it (false; true abandons it), and the pump lets the list's
    // end-of-edit handling, including any message box, finish.
    HWND edit =
        reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, static_cast<WPARAM>(row), 0));
    if (!edit) return false;
    Pump();
    SetWindowText(edit, text);
    win::ListViewUserEndEdit(list, false);
    Pump();
    return true;
}

// Keeps, in order, the lines holding `with`, to pick one record's row out of a tool's dump.
std::vector<std::string> Lines(const std::string& text, const std::string& with) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(with) != std::string::npos) out.push_back(line);
    return out;
}

}  // namespace

// Installs the sheet shell, the form-aware script and the averaging receiver as the process-wide
// services. TearDown puts the harness's own shell and script back, and first takes the forms off
// both layers.
class FeatureSheetTest : public viewtest::EditHarness {
protected:
    void SetUp() override {
        EditHarness::SetUp();
        InitCommonControls();
        win::ClearModalHooks();
        // Sheets() follows view_ through this pointer, so a view made later in a test is still the
        // one the owner uses.
        sheetShell_.view = &view_;
        SetShellServices(&sheetShell_);
        SetScriptServices(&formScript_);
        SetGps(&gps_);
        // Zeroes the counter that ConstructionCount reads, so each test counts its own sheets from
        // 0.
        ResetFeatureSheetCountForTests();
    }
    void TearDown() override {
        // The owner lets go of the view before the harness destroys it.
        sheetShell_.owner.SetMapView(nullptr);
        ResetFeatureSheetCountForTests();
        win::ClearModalHooks();
        win::SetMessageBoxResponder(nullptr);
        SetGps(nullptr);
        SetFormScriptObjects(nullptr);
        SetShellServices(&shell_);
        for (CShapeLayer* layer : {feat_, way_})
            if (layer) layer->SetForms(nullptr);
        SetScriptServices(&script_);
        EditHarness::TearDown();
    }

    // "feat": points P1 (20 30, VAL 1.25) and P2 (70 80, VAL 2); "way": the
    // line L1 10 20 - 30 20 - 30 40; both edit layers of the view.
    void OpenFeatures(bool editable = true) {
        // The shapelib command-line tools build the files. "-n VAL 8 2" makes VAL 8 wide with 2
        // decimals, which is why 1.25 later shows as "    1.25".
        ASSERT_TRUE(
            ShellIn("d",
                    "shpcreate feat point >/dev/null && dbfcreate feat -s NAME 10 -n VAL 8 2"
                    " >/dev/null && shpadd feat 20 30 >/dev/null && dbfadd feat.dbf P1 1.25"
                    " >/dev/null && shpadd feat 70 80 >/dev/null && dbfadd feat.dbf P2 2"
                    " >/dev/null && shpcreate way arc >/dev/null && dbfcreate way -s NAME 10"
                    " >/dev/null && shpadd way 10 20 30 20 30 40 >/dev/null && dbfadd way.dbf"
                    " L1 >/dev/null"));
        // A projected map: lengths in metres.
        UseCoordSys(MakeCoordSys(kUtm33Wkt));
        // The loop below sorts the two opened layers by display class into feat_ and way_.
        ASSERT_NE(OpenShapefileView({"way", "feat"}), nullptr);
        CLayerList& layers = doc_.GetLayers();
        for (int i = 0; i < layers.GetCount(); ++i) {
            auto* layer = dynamic_cast<CShapeLayer*>(layers.GetAt(i));
            if (!layer) continue;
            // With editable false neither layer becomes an edit layer, which the failed-write test
            // uses as its read-only case.
            if (editable) layers.SetEditLayer(layer);
            (layer->GetDisplayClass() == DisplayClass::Point ? feat_ : way_) = layer;
        }
        ASSERT_TRUE(feat_ && way_);
    }
    // A form of the layer read from its FORMS markup.
    void GiveForm(CShapeLayer* layer, const std::string& forms) {
        // The forms read their script objects through scripting_, so it is installed before the
        // forms are created.
        SetFormScriptObjects(&scripting_);
        Put("d/forms.xml", "<X>" + forms + "</X>");
        ASSERT_TRUE(formsDoc_.LoadFile(u"\\d\\forms.xml"));
        layer->SetForms(CreateLayerForms(&scripting_));
        layer->GetForms()->ReadForms(formsDoc_.GetRoot()->FindChild(u"FORMS"), 1033);
        ASSERT_NE(layer->GetForm(true), nullptr);
    }
    // Runs a modal sheet whose user acts through `user`.
    bool RunModal(CLayer* layer, int record, int mode, const std::function<void(HWND)>& user) {
        // The hook runs once the sheet's modal loop starts. It pumps so the sheet is laid out,
        // then acts as the user, and it must end the sheet with OK or Cancel.
        bool ran = false;
        win::PushModalHook([&](HWND sheet) {
            ran = true;
            Pump();
            user(sheet);
        });
        const bool ok = Sheets().Show(layer, record, mode);
        // When Show returns without a modal loop, for example for a refused layer, the unused hook
        // is removed so it cannot fire on a later dialog.
        if (!ran) win::ClearModalHooks();
        return ok;
    }
    // Runs an external tool and returns what it prints.
    std::string Dump(const std::string& command) const { return Tool(command); }

public:
    SheetShell sheetShell_;
    CFeatureSheets& Sheets() { return sheetShell_.Sheets(); }
    FormAwareScript formScript_;
    AveragingGps gps_;
    CFormScripting scripting_;
    CXmlDocument formsDoc_;
    // Set by OpenFeatures: the point layer and the line layer, or null before it runs or after
    // their layers are removed.
    CShapeLayer* feat_ = nullptr;
    CShapeLayer* way_ = nullptr;
};

// ---- what OK writes, what Cancel and failures leave ----

TEST_F(FeatureSheetTest, OkWritesTheEditedAttributeAndVertexThatOtherToolsRead) {
    OpenFeatures();
    // With no form, page 0 is Attributes and row 1 is VAL. The typed "3.5" is redisplayed in the
    // field's 8.2 layout as "    3.50".
    EXPECT_TRUE(RunModal(feat_, 0, kFeatureSheetEdit, [&](HWND sheet) {
        HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
        EXPECT_EQ(ItemText(list, 1, 0), u"    1.25");
        EXPECT_TRUE(EditValue(list, 1, u"3.5"));
        EXPECT_EQ(ItemText(list, 1, 0), u"    3.50");
        // Page 1 of a point layer is the point page.
        TapTab(sheet, 1);
        HWND point = PageWindow(sheet, 1);
        EXPECT_EQ(Text(GetDlgItem(point, IDC_POINT_X)), u"20");
        SetWindowText(GetDlgItem(point, IDC_POINT_X), u"25");
        TapButton(sheet, IDOK);
    }));
    // dbfdump prints NAME padded to its width and then VAL, so the whole row proves P1's new
    // value.
    EXPECT_EQ(Lines(Dump("dbfdump d/feat.dbf"), "P1"),
              std::vector<std::string>{"P1             3.50 "});
    // shpdump shows the moved X of 25 with Y still 30.
    EXPECT_NE(Dump("shpdump d/feat.shp")
                  .find("Shape:0 (Point)  nVertices=1, nParts=0\n  Bounds:(25,30, 0)"),
              std::string::npos)
        << Dump("shpdump d/feat.shp");
    // GDAL's reader must see the same values as shapelib's tools.
    const std::string ogr = Dump("ogrinfo -al -q d/feat.shp");
    EXPECT_NE(ogr.find("VAL (Real) = 3.50\n"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("POINT (25 30)"), std::string::npos) << ogr;
    // The other feature is as it was.
    EXPECT_NE(ogr.find("VAL (Real) = 2.00\n"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("POINT (70 80)"), std::string::npos) << ogr;

    // A vertex of the line through the vertex dialog of the Geography page.
    struct TypedVertex : viewtest::HarnessDialogs {
        // Stands in for the vertex dialog. It checks that it was asked for the line's second
        // vertex (30, 20) without averaging, moves it to (35, 15) and accepts.
        bool RunVertex(IDialogMapView&, int, SketchVertex& v, bool averaging) override {
            EXPECT_FALSE(averaging);
            EXPECT_EQ(v.x, 30);
            EXPECT_EQ(v.y, 20);
            v.x = 35;
            v.y = 15;
            return true;
        }
    } typed;
    SetMapViewDialogs(&typed);
    EXPECT_TRUE(RunModal(way_, 0, kFeatureSheetEdit, [&](HWND sheet) {
        TapTab(sheet, 1);
        HWND page = PageWindow(sheet, 1);
        // The length is (10,20)→(30,20) plus (30,20)→(30,40): 20 + 20 = 40.000 m.
        EXPECT_EQ(Text(GetDlgItem(page, IDC_GEOGRAPHY_LENGTH)), u"40.000 m");
        HWND list = GetDlgItem(page, IDC_GEOGRAPHY_VERTICES);
        // One tap selects vertex 1, and the double tap opens the vertex dialog on it.
        win::ListViewUserTap(list, 1);
        win::ListViewUserDoubleTap(list, 1);
        Pump();
        // After the move: hypot(25,5) ≈ 25.495 plus hypot(5,25) ≈ 25.495, so the page must show
        // about 50.990 m.
        const double expected = std::hypot(25.0, 5.0) + std::hypot(5.0, 25.0);
        EXPECT_EQ(Text(GetDlgItem(page, IDC_GEOGRAPHY_LENGTH)), text::Format(u"%.3f m", expected));
        TapButton(sheet, IDOK);
    }));
    const std::string way = Dump("ogrinfo -al -q d/way.shp");
    EXPECT_NE(way.find("LINESTRING (10 20,35 15,30 40)"), std::string::npos) << way;
}

TEST_F(FeatureSheetTest, CancelLeavesBothFilesByteIdentical) {
    OpenFeatures();
    // Take snapshots the .shp, .shx and .dbf bytes so the three can be compared after Cancel.
    const auto before = Take("feat");
    EXPECT_FALSE(RunModal(feat_, 0, kFeatureSheetEdit, [&](HWND sheet) {
        EXPECT_TRUE(EditValue(GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS), 0, u"Changed"));
        TapTab(sheet, 1);
        SetWindowText(GetDlgItem(PageWindow(sheet, 1), IDC_POINT_Y), u"99");
        // Both pages are edited and left before Cancel, so edits held on either page must still be
        // dropped.
        TapTab(sheet, 0);
        TapButton(sheet, IDCANCEL);
    }));
    const auto after = Take("feat");
    EXPECT_EQ(after.shp, before.shp);
    EXPECT_EQ(after.shx, before.shx);
    EXPECT_EQ(after.dbf, before.dbf);
}

TEST_F(FeatureSheetTest, AFailedWriteIsReportedAndLeavesTheFileItFailedOn) {
    // Each case reopens the files: without an edit layer, or with the nth write of the OK made to
    // fail.
    struct Case {
        const char* name;
        bool editLayer;       // opened for writing
        int failingWrite;     // 0 none
        const char* failing;  // the file whose write fails: "shp" or "dbf"
    };
    // OK writes the shape's content, the two headers' boxes, then the record.
    const Case cases[] = {
        {"read-only files", false, 0, "shp"},
        {"the shape write fails", true, 1, "shp"},
        {"the record write fails", true, 4, "dbf"},
    };
    // Each case removes layers, view and frame window and rebuilds the files, so a previous case's
    // partial write cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_.GetLayers().RemoveAll();
        feat_ = way_ = nullptr;
        if (view_) {
            doc_.RemoveView(view_.get());
            view_.reset();
        }
        if (frame_) DestroyWindow(frame_);
        frame_ = nullptr;
        ShellIn("d", "rm -f feat.* way.*");
        OpenFeatures(c.editLayer);
        const auto before = Take("feat");
        win::ClearMessageBoxLog();
        const bool ok = RunModal(feat_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            EXPECT_TRUE(EditValue(GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS), 1, u"7"));
            TapTab(sheet, 1);
            SetWindowText(GetDlgItem(PageWindow(sheet, 1), IDC_POINT_X), u"21");
            // Armed just before OK. Counting the OK's writes in their order, 1 fails the shape's
            // content and 4 fails the record.
            if (c.failingWrite) fs::test::FailNthWrite(c.failingWrite);
            TapButton(sheet, IDOK);
        });
        // Reset at once, so the armed failure cannot hit a later write.
        fs::test::Reset();
        EXPECT_FALSE(ok);
        // Every failing case must show exactly one message box with text.
        const auto boxes = win::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(boxes[0].text.empty());
        const auto after = Take("feat");
        // Nothing of the edit is left behind: neither the file that failed
        // nor, when the record failed, the shape written before it.
        EXPECT_EQ(after.dbf, before.dbf);
        // The first 100 bytes are the shapefile's main header, whose box may already be rewritten,
        // so only the records after it are compared.
        EXPECT_EQ(after.shp.substr(100), before.shp.substr(100));
    }
}

// A new-mode sheet on record 1 takes the form's default NAME. OK writes "Oak" into that record
// while VAL keeps 2.00, so the only row with 2.00 is now Oak's.
TEST_F(FeatureSheetTest, ANewFeatureStartsWithTheFormsDefaultValues) {
    OpenFeatures();
    GiveForm(feat_,
             "<FORMS><EDITFORM name=\"F\"><PAGE name=\"P\"><EDIT name=\"E\" field=\"NAME\" "
             "defaultvalue=\"Oak\"/></PAGE></EDITFORM></FORMS>");
    // The default value goes through the form's script objects, which this double answers from its
    // values map.
    scripting_.values["Oak"] = "Oak";
    int pages = 0;
    EXPECT_TRUE(RunModal(feat_, 1, kFeatureSheetNew, [&](HWND sheet) {
        // The page count is the tab control's item count.
        SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
        pages = static_cast<int>(
            SendMessage(reinterpret_cast<HWND>(GetWindowLongPtr(sheet, DWLP_MSGRESULT)),
                        TCM_GETITEMCOUNT, 0, 0));
        TapButton(sheet, IDOK);
    }));
    // The form's page, Attributes and the point page.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(Lines(Dump("dbfdump d/feat.dbf"), "2.00"),
              std::vector<std::string>{"Oak            2.00 "});
}

// A layer with no shapefile behind it is refused in both modes before any sheet is constructed.
TEST_F(FeatureSheetTest, LayersWithoutAShapefileGetNoSheet) {
    OpenFeatures();
    CTestExtensionLayer extension;
    EXPECT_FALSE(Sheets().Show(&extension, 0, kFeatureSheetIdentify));
    EXPECT_FALSE(Sheets().Show(&extension, 0, kFeatureSheetEdit));
    EXPECT_EQ(CFeatureSheet::ConstructionCount(), 0);
    EXPECT_EQ(Sheets().GetModeless(), nullptr);
}

// ---- the modeless sheet ----

TEST_F(FeatureSheetTest, TheModelessSheetIsRetargetedWithinALayerAndMadeAgainForAnother) {
    OpenFeatures();
    GiveForm(feat_,
             "<FORMS><IDENTIFYFORM name=\"F\" OnRefresh=\"x\"><PAGE name=\"P\"><EDIT name=\"E\" "
             "field=\"NAME\"/></PAGE></IDENTIFYFORM></FORMS>");
    // An identify sheet is modeless, so Show returns false even though a sheet was made.
    EXPECT_FALSE(GetShellServices()->ShowFeatureSheet(feat_, 0, kFeatureSheetIdentify));
    // Pumps so the modeless sheet's window is created and shown.
    Pump();
    CFeatureSheet* sheet = Sheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(Sheets().IsOpen());
    // Identify mode makes the sheet read-only, on record 0 as asked.
    EXPECT_FALSE(sheet->IsEditable());
    EXPECT_EQ(sheet->GetRecord(), 0);
    HWND window = sheet->GetSafeHwnd();
    // The form's page, Attributes, the point page.
    EXPECT_EQ(sheet->GetPageCount(), 3);
    // The form's page is page 0 here, so Attributes is page 1.
    TapTab(window, 1);
    HWND list = GetDlgItem(PageWindow(window, 1), IDC_FEATURE_FIELDS);
    EXPECT_EQ(ItemText(list, 0, 0), u"P1");
    // Read-only: no value can be edited.
    EXPECT_EQ(SendMessage(list, LVM_EDITLABEL, 0, 0), 0);

    // The form's script object is taken before re-targeting, so that exactly one added OnRefresh
    // can be checked.
    auto* form = static_cast<CForm*>(feat_->GetForm(false));
    ASSERT_NE(form->MadeScriptObject(), nullptr);
    const int refreshes = formScript_.Count(form->MadeScriptObject(), kFormEventOnRefresh);
    // The same layer with another record reuses the same sheet object. The construction count
    // stays 1, tab 1 stays in front, the list shows P2, and the form is refreshed once.
    EXPECT_FALSE(GetShellServices()->ShowFeatureSheet(feat_, 1, kFeatureSheetIdentify));
    Pump();
    EXPECT_EQ(Sheets().GetModeless(), sheet);
    EXPECT_EQ(CFeatureSheet::ConstructionCount(), 1);
    EXPECT_EQ(sheet->GetRecord(), 1);
    EXPECT_EQ(ActiveIndex(window), 1);
    EXPECT_EQ(ItemText(list, 0, 0), u"P2");
    EXPECT_EQ(formScript_.Count(form->MadeScriptObject(), kFormEventOnRefresh), refreshes + 1);
    // The form's page shows the new record when it is shown.
    TapTab(window, 0);
    // Takes the first child of the form's page whose class is EDIT, the form's only edit box.
    HWND formEdit = nullptr;
    for (HWND c = GetWindow(PageWindow(window, 0), GW_CHILD); c && !formEdit;
         c = GetWindow(c, GW_HWNDNEXT))
        if (text::EqualsNoCase(GetClassNameText(c), u"EDIT")) formEdit = c;
    ASSERT_NE(formEdit, nullptr);
    EXPECT_EQ(Text(formEdit), u"P2");
    // Shown at once when the form's page is the one in front.
    for (int record : {0, 1}) {
        // The form's page is now in front, so the edit box changes as soon as the sheet is
        // re-targeted.
        GetShellServices()->ShowFeatureSheet(feat_, record, kFeatureSheetIdentify);
        Pump();
        EXPECT_EQ(ActiveIndex(window), 0);
        EXPECT_EQ(Text(formEdit), record == 0 ? u"P1" : u"P2");
    }

    // Zoom to selected with no current feature takes the sheet's feature.
    view_->SelectFeature(nullptr, -1, true);
    // The view's current feature was cleared, so zoom to selected uses the sheet's feature P2 at
    // (70, 80). The extent must hold that point and be narrower than 100 map units.
    Command(ID_VIEW_ZOOMTOSELECTED);
    const CDoubleRect e = view_->GetExtent();
    EXPECT_TRUE(e.xmin <= 70 && e.xmax >= 70 && e.ymin <= 80 && e.ymax >= 80);
    EXPECT_LT(e.xmax - e.xmin, 100);

    // Another layer: a new sheet.
    EXPECT_FALSE(GetShellServices()->ShowFeatureSheet(way_, 0, kFeatureSheetIdentify));
    // A sheet for another layer is a new object (count 2), and the old sheet's window is
    // destroyed.
    Pump();
    EXPECT_EQ(CFeatureSheet::ConstructionCount(), 2);
    ASSERT_NE(Sheets().GetModeless(), nullptr);
    EXPECT_EQ(Sheets().GetModeless()->GetLayer(), way_);
    EXPECT_FALSE(IsWindow(window));

    // OK hides it; the next identify shows it again; clearing the
    // selection destroys it.
    TapButton(Sheets().GetModeless()->GetSafeHwnd(), IDOK);
    // OK only hides the modeless sheet. The next identify shows it again without constructing a
    // new one.
    EXPECT_FALSE(Sheets().IsWindowShown());
    GetShellServices()->ShowFeatureSheet(way_, 0, kFeatureSheetIdentify);
    Pump();
    EXPECT_TRUE(Sheets().IsWindowShown());
    EXPECT_EQ(CFeatureSheet::ConstructionCount(), 2);
    // Clear Selected destroys the modeless sheet.
    Command(kClearSelectedCommand);
    EXPECT_EQ(Sheets().GetModeless(), nullptr);

    // A layer leaving the map takes its sheet with it; another layer's stays.
    GetShellServices()->ShowFeatureSheet(way_, 0, kFeatureSheetIdentify);
    // way_'s sheet is shown again, so that removing the other layer can be seen to leave it alone.
    Pump();
    // Removing feat_ keeps way_'s sheet, while removing way_ itself destroys its sheet.
    ASSERT_TRUE(doc_.GetLayers().RemoveLayer(feat_));
    feat_ = nullptr;
    EXPECT_NE(Sheets().GetModeless(), nullptr);
    ASSERT_TRUE(doc_.GetLayers().RemoveLayer(way_));
    way_ = nullptr;
    EXPECT_EQ(Sheets().GetModeless(), nullptr);
    // Repaints with no sheet and no layers left, so drawing runs over the emptied map.
    Repaint();
}

// Each page's template comes from the program's resources with its
// controls, by id and class.
TEST_F(FeatureSheetTest, ThePageTemplatesHoldTheirControls) {
    struct Expected {
        int id;
        std::vector<std::pair<int, const char*>> controls;
    };
    // Each row lists a page template's dialog id and the controls it must hold, by id and window
    // class.
    const Expected table[] = {
        {IDD_FEATURE_ATTRIBUTES, {{IDC_FEATURE_FIELDS, "SysListView32"}}},
        {IDD_FEATURE_SYMBOLOGY, {{IDC_SYMBOLOGY_LIST, "SysListView32"}}},
        {IDD_FEATURE_GEOGRAPHY,
         {{IDC_GEOGRAPHY_VERTICES, "SysListView32"},
          {IDC_GEOGRAPHY_LENGTH, "EDIT"},
          {IDC_GEOGRAPHY_AREA, "EDIT"}}},
        {IDD_FEATURE_POINT,
         {{IDC_POINT_X, "EDIT"},
          {IDC_POINT_Y, "EDIT"},
          {IDC_POINT_Z, "EDIT"},
          {IDC_POINT_M, "EDIT"},
          {IDC_POINT_GPS, "BUTTON"},
          {IDC_POINT_PROGRESS, "msctls_progress32"},
          {IDC_POINT_COUNT, "STATIC"}}},
    };
    InitCommonControls();
    // Pages are child windows: a frame holds them.
    HWND frame = CreateWindowEx(0, u"STATIC", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    for (const Expected& e : table) {
        // Each template is made into a dialog under the frame with a procedure that handles
        // nothing, so only the template's controls appear.
        HWND page = CreateDialogParam(
            nullptr, MAKEINTRESOURCE(e.id), frame,
            [](HWND, UINT, WPARAM, LPARAM) -> intptr_t { return 0; }, 0);
        ASSERT_NE(page, nullptr) << e.id;
        for (const auto& [id, cls] : e.controls) {
            HWND control = GetDlgItem(page, id);
            ASSERT_NE(control, nullptr) << e.id << " " << id;
            // Class names are compared without case.
            EXPECT_TRUE(text::EqualsNoCase(GetClassNameText(control), text::FromUtf8(cls)))
                << e.id << " " << id;
        }
        // Length and area are shown, not typed.
        for (int id : {IDC_GEOGRAPHY_LENGTH, IDC_GEOGRAPHY_AREA})
            if (HWND edit = GetDlgItem(page, id)) {
                // Only the Geography template has these ids, so the other pages skip this check.
                EXPECT_TRUE(GetWindowLong(edit, GWL_STYLE) & ES_READONLY) << id;
            }
        DestroyWindow(page);
    }
    DestroyWindow(frame);
}

// Without a form a sheet shows Attributes, then Symbology only when the renderer has classes, then
// Geography for lines or the point page for points. A form adds its own page first and can hide
// built-in pages by its attributes.
TEST_F(FeatureSheetTest, TheSheetShowsThePagesTheLayerAndItsFormAllow) {
    OpenFeatures();
    struct Case {
        const char* name;
        // A pointer to member, resolved through this at the loop, because the case table names
        // which fixture layer to use.
        CShapeLayer* FeatureSheetTest::*layer;
        const char* forms;  // none: no form
        bool classes;       // the renderer has legend classes
        // The template id of each page in order, with 0 for a page that is not a CPropertyPageExt,
        // which is the form's page.
        std::vector<UINT> pages;
    };
    const Case cases[] = {
        {"point layer",
         &FeatureSheetTest::feat_,
         nullptr,
         false,
         {IDD_FEATURE_ATTRIBUTES, IDD_FEATURE_POINT}},
        {"line layer with classes",
         &FeatureSheetTest::way_,
         nullptr,
         true,
         {IDD_FEATURE_ATTRIBUTES, IDD_FEATURE_SYMBOLOGY, IDD_FEATURE_GEOGRAPHY}},
        {"form hides Geography",
         &FeatureSheetTest::way_,
         "<FORMS><EDITFORM name=\"F\" geographypagevisible=\"false\"><PAGE name=\"P\"/></EDITFORM>"
         "</FORMS>",
         true,
         {0, IDD_FEATURE_ATTRIBUTES, IDD_FEATURE_SYMBOLOGY}},
        {"form hides Attributes and Symbology",
         &FeatureSheetTest::feat_,
         "<FORMS><EDITFORM name=\"F\" attributespagevisible=\"false\" "
         "symbologypagevisible=\"false\"><PAGE name=\"P\"/></EDITFORM></FORMS>",
         true,
         {0, IDD_FEATURE_POINT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CShapeLayer* layer = this->*c.layer;
        if (c.forms) GiveForm(layer, c.forms);
        if (c.classes) {
            Put("d/classes.znl",
                "<Zarnip><LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"NAME\">"
                "<EXACT value=\"L1\"><SIMPLELINESYMBOL/></EXACT></VALUEMAPRENDERER></SYMBOLOGY>"
                "</LAYER></Zarnip>");
            // A value-map renderer with one EXACT class gives the layer legend classes and so a
            // Symbology page. The renderer stays read across the later cases.
            ASSERT_TRUE(layer->Renderer().ReadLayerFile(u"\\d\\classes.znl"));
        }
        {
            // Built without being shown, so only its page list is read, and destroyed at the end
            // of the block.
            CFeatureSheet sheet(layer, 0, kFeatureSheetEdit, view_.get(), nullptr);
            std::vector<UINT> pages;
            for (int i = 0; i < sheet.GetPageCount(); ++i) {
                auto* page = dynamic_cast<CPropertyPageExt*>(sheet.GetPage(i));
                pages.push_back(page ? page->GetTemplateId() : 0);
            }
            EXPECT_EQ(pages, c.pages);
        }
        // The forms go after the sheet that uses them.
        layer->SetForms(nullptr);
    }
}

// ---- averaging ----

TEST_F(FeatureSheetTest, TheSheetFollowsTheAveragingOfANewPoint) {
    OpenFeatures();
    // The point is ready after 10 averaged samples.
    GetPreferences()->Data().gps.averagingPoint = 10;
    // Sets the sample count and puts the averaged X at 40 plus the samples (5 gives 45, 10 gives
    // 50, 11 gives 51) and Y at 50. It then sends the fix message to whichever window the view
    // names as its averaging listener.
    auto fix = [&](int samples) {
        gps_.samples = samples;
        gps_.averaged = GpsFix{};
        gps_.averaged.x = 40 + samples;
        gps_.averaged.y = 50;
        SendMessage(view_->GetAveragingListener(), WM_AVERAGING_GPSFIX, 0, 0);
        Pump();
    };
    // Averaging runs as the point is captured.
    gps_.StartAveraging();
    int questions = 0;
    // Answers No to each question and counts them. Every question must be the "not reached"
    // warning.
    win::SetMessageBoxResponder([&](const win::MessageBoxRecord& r) {
        ++questions;
        EXPECT_NE(r.text.find(u"Position averaging default not reached"), WString::npos);
        return IDNO;
    });
    EXPECT_TRUE(RunModal(feat_, 1, kFeatureSheetNew, [&](HWND sheet) {
        // The modal sheet registers itself as the view's averaging listener while it runs.
        EXPECT_EQ(view_->GetAveragingListener(), sheet);
        const WString title = Text(sheet);
        EXPECT_EQ(title, u"Feature Properties");
        fix(5);
        // 5 of 10 samples puts "[50%]" after the title.
        EXPECT_EQ(Text(sheet), u"Feature Properties [50%]");
        // OK before the count is reached asks; No keeps the sheet averaging.
        TapButton(sheet, IDOK);
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(win::IsDialogRunning(sheet));
        EXPECT_TRUE(gps_.Averaging());
        TapTab(sheet, 1);
        HWND point = PageWindow(sheet, 1);
        // While averaging, X shows the averaged 45 and cannot be typed. The count shows the
        // samples still to go: 10 − 5 = 5.
        EXPECT_EQ(Text(GetDlgItem(point, IDC_POINT_X)), u"45");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(point, IDC_POINT_X)));
        EXPECT_EQ(Text(GetDlgItem(point, IDC_POINT_COUNT)), u"5");
        fix(10);
        EXPECT_EQ(Text(sheet), title);
        EXPECT_FALSE(gps_.Averaging());
        // At 10 of 10 the title loses its percentage, the sheet stops the averaging, and the count
        // reads "Ready".
        EXPECT_EQ(Text(GetDlgItem(point, IDC_POINT_COUNT)), u"Ready");
        // Fixes after the averaging stopped change nothing.
        fix(11);
        // X keeps the 50 of the tenth sample, not the 51 of the later fix.
        EXPECT_EQ(Text(GetDlgItem(point, IDC_POINT_X)), u"50");
        TapButton(sheet, IDOK);
    }));
    // One question in all, averaging started only by the test, the listener cleared when the sheet
    // closes, and the point written at the last averaged (50, 50).
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(gps_.starts, 1);
    EXPECT_EQ(view_->GetAveragingListener(), nullptr);
    EXPECT_NE(Dump("ogrinfo -al -q d/feat.shp").find("POINT (50 50)"), std::string::npos);
}

TEST_F(FeatureSheetTest, ACountOfZeroCompletesAndDestroyingStopsTheAveraging) {
    OpenFeatures();
    gps_.StartAveraging();
    // A target of 0 means the first fix completes the averaging at once.
    GetPreferences()->Data().gps.averagingPoint = 0;
    EXPECT_FALSE(RunModal(feat_, 1, kFeatureSheetEdit, [&](HWND sheet) {
        gps_.samples = 3;
        SendMessage(sheet, WM_AVERAGING_GPSFIX, 0, 0);
        // The title shows no percentage, and the receiver was stopped by that first fix.
        EXPECT_EQ(Text(sheet), u"Feature Properties");
        EXPECT_FALSE(gps_.Averaging());
        TapButton(sheet, IDCANCEL);
    }));
    // Destroyed while averaging: the receiver stops, the view forgets it.
    gps_.StartAveraging();
    GetPreferences()->Data().gps.averagingPoint = 10;
    // Counted before the run, so exactly one stop from destroying the sheet can be checked.
    const int stops = gps_.stops;
    EXPECT_FALSE(RunModal(feat_, 1, kFeatureSheetEdit, [&](HWND sheet) {
        EXPECT_EQ(view_->GetAveragingListener(), sheet);
        TapButton(sheet, IDCANCEL);
    }));
    EXPECT_EQ(gps_.stops, stops + 1);
    EXPECT_EQ(view_->GetAveragingListener(), nullptr);
}

TEST_F(FeatureSheetTest, ThePointPageTakesTheGpsPosition) {
    OpenFeatures();
    struct Case {
        const char* name;
        bool active;
        bool enabled;
        int count;
        const char* x;  // X after the tap
        int beeps;
        bool averaging;
    };
    // The projected fix is (12, 13). Without averaging, or with a count of 0, the tap takes it at
    // once. With a count of 5 averaging starts and X keeps 20. With the receiver not active the
    // button is disabled and the tap beeps.
    const Case cases[] = {
        {"averaging off", true, false, 5, "12", 0, false},
        {"averaging with count 0", true, true, 0, "12", 0, false},
        {"averaging", true, true, 5, "20", 0, true},
        {"GPS not active", false, true, 5, "20", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gps_.active = c.active;
        // Clears the averaging bit a previous case may have left set.
        gps_.Position().stateBits = 0;
        gps_.projected = GpsFix{};
        gps_.projected.x = 12;
        gps_.projected.y = 13;
        GetPreferences()->Data().gps.averagingEnabled = c.enabled;
        GetPreferences()->Data().gps.averagingPoint = c.count;
        const size_t beeps = win::BeepLog().size();
        RunModal(feat_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            TapTab(sheet, 1);
            HWND page = PageWindow(sheet, 1);
            // The GPS button is enabled only while the receiver reports itself active.
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_POINT_GPS)) != 0, c.active);
            // A plain point layer has no Z or M to edit.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_POINT_Z)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_POINT_M)));
            // TapButton sends the command even to a disabled button, which is how the inactive
            // case produces its beep.
            TapButton(page, IDC_POINT_GPS);
            EXPECT_EQ(Text(GetDlgItem(page, IDC_POINT_X)), text::FromUtf8(c.x));
            EXPECT_EQ(gps_.Averaging(), c.averaging);
            // The progress bar is shown only while the tap started averaging.
            EXPECT_EQ(IsWindowVisible(GetDlgItem(page, IDC_POINT_PROGRESS)) != 0, c.averaging);
            if (c.averaging) {
                EXPECT_EQ(Text(GetDlgItem(page, IDC_POINT_COUNT)), u"5");
            }
            TapButton(sheet, IDCANCEL);
        });
        EXPECT_EQ(static_cast<int>(win::BeepLog().size() - beeps), c.beeps);
    }
}

TEST(FeaturePointPage, ProgressTextCountsDownThenUp) {
    const std::vector<std::pair<int, const char16_t*>> rows = {
        {0, u"5"}, {1, u"4"}, {4, u"1"}, {5, u"Ready"}, {6, u"+6"}};
    // Below the target it counts down the samples left (5−0 = 5, 5−1 = 4, 5−4 = 1). At the target
    // it shows "Ready", and past it "+" with the sample count (6 gives "+6").
    for (const auto& [samples, text] : rows)
        EXPECT_EQ(CFeaturePointPage::ProgressText(5, samples), text) << samples;
}

// ---- the highlight of the modeless sheet's feature ----

namespace {

// The pixels with `draw` done over them, as the view's surface would show it.
std::vector<COLORREF> DrawnOver(const std::vector<COLORREF>& base, int w, int h,
                                const std::function<void(HDC)>& draw) {
    // Builds an off-screen bitmap holding `base`, runs `draw` on it, and reads every pixel back as
    // a COLORREF in row order.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    int bw = 0, bh = 0, stride = 0;
    uint32_t* px = gdi::SurfacePixels(bitmap, &bw, &bh, &stride);
    // A surface smaller than asked fails the test and returns empty, which Differences then counts
    // as every pixel differing.
    if (!px || bw < w || bh < h) {
        ADD_FAILURE() << "no surface of " << w << "x" << h;
        return {};
    }
    auto at = [&](int x, int y) -> uint32_t& {
        // stride is in bytes, so stride / 4 is the number of 32-bit pixels per row.
        return px[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) +
                  static_cast<size_t>(x)];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = base[static_cast<size_t>(y * w + x)];
            // A COLORREF keeps red in its low byte, while the surface keeps red in bits 16 to 23,
            // so red and blue are swapped on the way in. SurfaceToColorref turns them back on the
            // way out.
            at(x, y) = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    draw(dc);
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(viewtest::SurfaceToColorref(at(x, y)));
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    DeleteDC(dc);
    return out;
}

// The number of unequal pixels, plus the difference in length, so an empty image against a full
// one counts every pixel.
int Differences(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

}  // namespace

TEST_F(FeatureSheetTest, TheModelessSheetsFeatureIsHighlightedOnTheView) {
    OpenFeatures();
    PreferencesData& prefs = GetPreferences()->Data();
    // A 4-pixel green highlight, which the expected drawings below repeat exactly.
    prefs.display.highlightwidth = 4;
    prefs.display.highlightcolor = RGB(0, 200, 0);
    const int w = view_->GetClientWidth(), h = view_->GetClientHeight();
    Repaint();
    // The view as drawn with no sheet open, the base for each expected image.
    const std::vector<COLORREF> plain = Client();

    GetShellServices()->ShowFeatureSheet(feat_, 1, kFeatureSheetIdentify);
    Pump();
    Repaint();
    // The expected point highlight is an unfilled green circle of pen width 4 in the 8×8 box
    // around P2's device position.
    const POINT p = ShpWorldToDevice(feat_->GetHandle(), 70, 80);
    const auto point = DrawnOver(plain, w, h, [&](HDC dc) {
        HPEN pen = CreatePen(PS_SOLID, 4, RGB(0, 200, 0));
        HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, p.x - 4, p.y - 4, p.x + 4, p.y + 4);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    });
    // The expected image must differ from the plain view, so an empty highlight cannot pass by
    // matching it, and the screen must then match it pixel for pixel.
    EXPECT_GT(Differences(plain, point), 0);
    EXPECT_EQ(Differences(Client(), point), 0);

    // A line through the engine's drawing; a hidden sheet draws nothing.
    GetShellServices()->ShowFeatureSheet(way_, 0, kFeatureSheetIdentify);
    // Pumps so the sheet moves to the line before the repaint.
    Pump();
    Repaint();
    const auto line = DrawnOver(plain, w, h, [&](HDC dc) {
        HPEN pen = CreatePen(PS_SOLID, 4, RGB(0, 200, 0));
        HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
        // The expected line highlight is the shape drawn by the shape-drawing routine with the
        // same green 4-pixel pen.
        ShpDrawShape(way_->GetHandle(), dc, ShpReadShape(way_->GetHandle(), 0), false);
        SelectObject(dc, oldPen);
        DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    });
    EXPECT_GT(Differences(plain, line), 0);
    EXPECT_EQ(Differences(Client(), line), 0);
    // Cancel hides the modeless sheet, so after a repaint the view must equal the plain one.
    TapButton(Sheets().GetModeless()->GetSafeHwnd(), IDCANCEL);
    Repaint();
    EXPECT_EQ(Differences(Client(), plain), 0);
}

// ---- the pages ----

class FeaturePagesTest : public FeatureSheetTest {
protected:
    // "attrs": one point with a field of each type the list shows.
    void OpenAttributes() {
        // Builds one point whose table has a field of each type the list shows. Fields 2 to 7 are
        // created as N or C and then retyped in the header.
        OpenFeatures();
        // dbfcreate makes C and N fields; the others are retyped in place.
        ASSERT_TRUE(ShellIn(
            "d",
            "shpcreate attrs point >/dev/null && dbfcreate attrs -s NAME 10 -n VAL 8 2 -n RATIO"
            " 10 3 -s OK 1 -s CNT 4 -s AMT 8 -s BIN 8 -s WHEN 8 >/dev/null && shpadd attrs 5 5"
            " >/dev/null && dbfadd attrs.dbf Oak 1.25 0.5 T 7 9 1 20040307 >/dev/null"));
        // In a dBASE header the field descriptors are 32 bytes each after the 32-byte file header,
        // and byte 11 of a descriptor is the type letter. So field 2 becomes F, 3 L, 4 I, 5 Y, 6 B
        // and 7 D.
        const std::pair<int, char> retype[] = {{2, 'F'}, {3, 'L'}, {4, 'I'},
                                               {5, 'Y'}, {6, 'B'}, {7, 'D'}};
        std::string dbf = Get("d/attrs.dbf");
        for (const auto& [field, type] : retype)
            dbf[static_cast<size_t>(32 + 32 * field + 11)] = type;
        Put("d/attrs.dbf", dbf);
        // The retyped bytes are kept, so every Reopen starts from the same table.
        pristine_ = dbf;
        Reopen();
    }
    // The layer again over the table as it was made.
    void Reopen() {
        // Removes the previous layer before the table is rewritten underneath it, then reopens the
        // layer as the edit layer.
        if (attrs_) doc_.GetLayers().RemoveLayer(attrs_);
        attrs_ = nullptr;
        Put("d/attrs.dbf", pristine_);
        CLayer* layer = nullptr;
        ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\attrs.shp", &layer));
        attrs_ = dynamic_cast<CShapeLayer*>(layer);
        ASSERT_NE(attrs_, nullptr);
        doc_.GetLayers().SetEditLayer(attrs_);
    }
    // The first record's bytes in the file.
    std::string Record() const {
        // Header bytes 8–9 hold the header length and 10–11 the record length, both little-endian,
        // so the first record starts right after the header.
        const std::string dbf = Get("d/attrs.dbf");
        auto le16 = [&](size_t at) {
            return size_t(uint8_t(dbf[at])) | size_t(uint8_t(dbf[at + 1])) << 8;
        };
        return dbf.substr(le16(8), le16(10));
    }
    // Where a field lies in a record: after the deletion flag and the fields
    // before it.
    std::pair<size_t, size_t> FieldSpan(int field) const {
        const std::string dbf = Get("d/attrs.dbf");
        // Byte 16 of each descriptor is the field's width. For example VAL, field 1, starts at 1 +
        // 10 = 11 and is 8 wide.
        size_t at = 1;
        for (int i = 0; i < field; ++i) at += uint8_t(dbf[static_cast<size_t>(32 + 32 * i + 16)]);
        return {at, uint8_t(dbf[static_cast<size_t>(32 + 32 * field + 16)])};
    }

    CShapeLayer* attrs_ = nullptr;
    std::string pristine_;
};

TEST_F(FeaturePagesTest, TheAttributeListStoresWhatEachFieldCanHold) {
    OpenAttributes();
    const std::string original = Record();
    struct Case {
        const char* name;
        int field;
        const WChar* typed;
        bool edits;          // editing starts
        const WChar* shown;  // the cell after the edit
        const char* stored;  // the field's bytes after OK (null: unchanged)
    };
    // VAL is N 8.2, so "3.5" is stored as "    3.50", while "12345678" cannot fit with two
    // decimals and is refused. RATIO is F 10.3, so "2.5" becomes "     2.500". An emptied logical
    // is stored as a blank. For I, Y and B fields editing never starts and the cell keeps its
    // value.
    const Case cases[] = {
        {"a number reformatted", 1, u"3.5", true, u"    3.50", "    3.50"},
        {"a number too wide", 1, u"12345678", true, u"    1.25", nullptr},
        {"an empty number", 1, u"", true, u"    1.25", nullptr},
        {"not a number", 1, u"abc", true, u"    1.25", nullptr},
        {"a float", 2, u"2.5", true, u"     2.500", "     2.500"},
        {"an empty logical", 3, u"", true, u"", " "},
        {"a logical", 3, u"F", true, u"F", "F"},
        {"a text", 0, u"Elm", true, u"Elm", "Elm       "},
        {"a date", 7, u"20240101", true, u"20240101", "20240101"},
        {"an integer", 4, u"8", false, u"7", nullptr},
        {"a currency", 5, u"8", false, u"9", nullptr},
        {"a binary", 6, u"8", false, u"1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the pristine table, so only its own field can differ.
        Reopen();
        bool edited = false;
        const bool ok = RunModal(attrs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
            edited = EditValue(list, c.field, c.typed);
            EXPECT_EQ(ItemText(list, c.field, 0), c.shown);
            // Leaving the page and coming back shows what was stored.
            TapTab(sheet, 1);
            TapTab(sheet, 0);
            EXPECT_EQ(ItemText(list, c.field, 0), c.shown);
            TapButton(sheet, IDOK);
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(edited, c.edits);
        // The expected record is the original with only this field's span replaced. The stored
        // text must be exactly the field's width.
        std::string expected = original;
        if (c.stored) {
            const auto [at, length] = FieldSpan(c.field);
            ASSERT_EQ(std::string(c.stored).size(), length);
            expected.replace(at, length, c.stored);
        }
        EXPECT_EQ(Record(), expected);
    }
    // The numbers as shapelib's own dump reads them.
    Reopen();
    // Both numbers are typed in one sheet, so dbfdump can check them together.
    RunModal(attrs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
        HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
        EditValue(list, 1, u"-7.126");
        EditValue(list, 2, u"1e3");
        TapButton(sheet, IDOK);
    });
    // −7.126 rounds to −7.13 in VAL's 2 decimals, and "1e3" is read as 1000, stored as 1000.000 in
    // RATIO's 10.3.
    EXPECT_EQ(Lines(Dump("dbfdump d/attrs.dbf"), "Oak").at(0).substr(0, 30),
              "Oak           -7.13   1000.000");
}

// Text a field cannot hold is refused when the edit ends, with a message that
// names the field and what is wrong; the edit opens again on the text for the
// user to change, and the record keeps its value. (Characters outside the
// table's code page were stored as '?', and a date field took any 8
// characters: "13/12/26" then read as year 13.)
TEST_F(FeaturePagesTest, TheAttributeListRefusesWhatAFieldCannotHoldWithTheReason) {
    OpenAttributes();  // code page 1252
    const std::string original = Record();
    // NAME (field 0) gets characters outside code page 1252, and WHEN (field 7) gets dates that
    // are not eight valid digits: month 13, 30 February, seven digits or a slashed form. The
    // message quotes a text with “” and a date with ''.
    struct Case {
        int field;
        const WChar* typed;
        const WChar* named;  // in the message
    } cases[] = {
        {0, u"Привет Café", u"“Привет”"}, {0, u"東京", u"“東京”"},
        {7, u"13/12/26", u"'13/12/26'"},  {7, u"20261301", u"'20261301'"},
        {7, u"20260230", u"'20260230'"},  {7, u"2026121", u"'2026121'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.typed));
        Reopen();
        win::ClearMessageBoxLog();
        WString reopened;
        RunModal(attrs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
            EXPECT_TRUE(EditValue(list, c.field, c.typed));
            // After the refusal the list has reopened its editor; its text is read, then the edit
            // is abandoned with true.
            HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
            if (edit) reopened = Text(edit);
            win::ListViewUserEndEdit(list, true);
            Pump();
            EXPECT_NE(ItemText(list, c.field, 0), c.typed);
            TapButton(sheet, IDOK);
        });
        const auto boxes = win::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.field == 0 ? u"NAME" : u"WHEN"), WString::npos);
        EXPECT_NE(boxes[0].text.find(c.named), WString::npos) << text::ToUtf8(boxes[0].text);
        EXPECT_EQ(reopened, c.typed) << "the edit opens again on the text";
        // Neither the refusal nor the OK afterwards may change the record.
        EXPECT_EQ(Record(), original);
    }
}

// Outside edit mode the point's coordinates only show: what was typed into
// them was dropped without a word when the sheet closed.
TEST_F(FeaturePagesTest, TheIdentifySheetsCoordinatesAreReadOnly) {
    OpenAttributes();
    // An identify sheet on the same record, to contrast with edit mode below.
    GetShellServices()->ShowFeatureSheet(attrs_, 0, kFeatureSheetIdentify);
    Pump();
    CFeatureSheet* sheet = Sheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    TapTab(sheet->GetSafeHwnd(), 1);
    HWND page = PageWindow(sheet->GetSafeHwnd(), 1);
    for (int id : {IDC_POINT_X, IDC_POINT_Y, IDC_POINT_Z, IDC_POINT_M})
        EXPECT_TRUE(GetWindowLong(GetDlgItem(page, id), GWL_STYLE) & ES_READONLY) << id;
    // The GPS button is disabled in identify mode too.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_POINT_GPS)));
    TapButton(sheet->GetSafeHwnd(), IDCANCEL);
    // In edit mode they take typing.
    bool checked = false;
    RunModal(attrs_, 0, kFeatureSheetEdit, [&](HWND s) {
        TapTab(s, 1);
        for (int id : {IDC_POINT_X, IDC_POINT_Y})
            EXPECT_FALSE(GetWindowLong(GetDlgItem(PageWindow(s, 1), id), GWL_STYLE) & ES_READONLY);
        checked = true;
        TapButton(s, IDCANCEL);
    });
    EXPECT_TRUE(checked);
}

// The identify sheet shows the record and refuses every edit.
TEST_F(FeaturePagesTest, TheReadOnlySheetRefusesEveryEdit) {
    OpenAttributes();
    const std::string original = Record();
    GetShellServices()->ShowFeatureSheet(attrs_, 0, kFeatureSheetIdentify);
    Pump();
    CFeatureSheet* sheet = Sheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    HWND list = GetDlgItem(PageWindow(sheet->GetSafeHwnd(), 0), IDC_FEATURE_FIELDS);
    // One row for each of the table's eight fields.
    ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 8);
    EXPECT_EQ(ItemText(list, 0, 0), u"Oak");
    // EditValue returns false when the list refuses to open its editor, so each row must refuse.
    for (int row = 0; row < 8; ++row) EXPECT_FALSE(EditValue(list, row, u"1")) << row;
    TapButton(sheet->GetSafeHwnd(), IDCANCEL);
    EXPECT_EQ(Record(), original);
}

TEST_F(FeaturePagesTest, TheClassifyingFieldIsDrawnInRed) {
    OpenAttributes();
    // The renderer classifies on OK, which is row 3 of the attribute list.
    Put("d/classes.znl",
        "<Zarnip><LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"OK\">"
        "<EXACT value=\"T\"><SIMPLEMARKERSYMBOL/></EXACT></VALUEMAPRENDERER></SYMBOLOGY>"
        "</LAYER></Zarnip>");
    ASSERT_TRUE(attrs_->Renderer().ReadLayerFile(u"\\d\\classes.znl"));
    RunModal(attrs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
        HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
        InvalidateRect(list, nullptr, true);
        UpdateWindow(list);
        RECT row{};
        int redRows = 0;
        POINT offset{};
        // The list's pixels come from the surface of its window, and offset places the list's
        // client coordinates in that surface.
        HBITMAP surface = win::GetWindowSurface(list, &offset);
        int w = 0, h = 0, stride = 0;
        uint32_t* px = gdi::SurfacePixels(surface, &w, &h, &stride);
        ASSERT_NE(px, nullptr);
        for (int item = 0; item < 8; ++item) {
            // With LVIR_BOUNDS in left, LVM_GETITEMRECT gives the whole row's rectangle.
            row.left = LVIR_BOUNDS;
            SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(item),
                        reinterpret_cast<LPARAM>(&row));
            bool red = false;
            // A row counts as red when any pixel in its band is pure red in the surface's
            // 0x00RRGGBB layout.
            for (int y = std::max(0, static_cast<int>(row.top) + offset.y);
                 y < std::min(h, static_cast<int>(row.bottom) + offset.y); ++y)
                for (int x = 0; x < w; ++x)
                    red |= px[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) +
                              static_cast<size_t>(x)] == 0xFF0000;
            if (red) {
                ++redRows;
                EXPECT_EQ(item, 3);
            }
        }
        EXPECT_EQ(redRows, 1);
        TapButton(sheet, IDCANCEL);
    });
}

TEST_F(FeaturePagesTest, TheSymbologyPageWritesOnlyAClassTheUserChose) {
    OpenFeatures();
    // Classes on NAME; the second feature's value matches none of them.
    ASSERT_TRUE(ShellIn("d", "shpadd way 40 50 60 50 >/dev/null && dbfadd way.dbf X9 >/dev/null"));
    // The layers are reloaded so the table includes the added X9 record, with way as the only,
    // editable layer.
    doc_.GetLayers().RemoveAll();
    CLayer* layer = nullptr;
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\way.shp", &layer));
    way_ = dynamic_cast<CShapeLayer*>(layer);
    feat_ = nullptr;
    doc_.GetLayers().SetEditLayer(way_);
    Put("d/classes.znl",
        "<Zarnip><LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"NAME\">"
        "<EXACT value=\"L1\"><SIMPLELINESYMBOL/></EXACT><EXACT value=\"L2\"><SIMPLELINESYMBOL/>"
        "</EXACT></VALUEMAPRENDERER></SYMBOLOGY></LAYER></Zarnip>");
    ASSERT_TRUE(way_->Renderer().ReadLayerFile(u"\\d\\classes.znl"));
    // Opening the sheet and visiting every page without choosing a class must leave the table
    // byte-identical. This holds both for L1's own class and for X9, which has no class.
    for (int record : {0, 1}) {
        SCOPED_TRACE(record);
        const std::string before = Get("d/way.dbf");
        RunModal(way_, record, kFeatureSheetEdit, [&](HWND sheet) {
            HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
            const WString name = ItemText(list, 0, 0);
            TapTab(sheet, 1);
            HWND symbols = GetDlgItem(PageWindow(sheet, 1), IDC_SYMBOLOGY_LIST);
            // The feature's class is selected (row 0 is the class of other
            // values; X9 has none).
            EXPECT_EQ(SendMessage(symbols, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED),
                      record == 0 ? 1 : -1);
            // Visits Geography, then Symbology, then Attributes, and the name must come back
            // unchanged.
            TapTab(sheet, 2);
            TapTab(sheet, 1);
            TapTab(sheet, 0);
            EXPECT_EQ(ItemText(list, 0, 0), name);
            TapButton(sheet, IDOK);
        });
        EXPECT_EQ(Get("d/way.dbf"), before);
    }
    // Choosing a class writes its value.
    RunModal(way_, 1, kFeatureSheetEdit, [&](HWND sheet) {
        TapTab(sheet, 1);
        // Tapping row 2 chooses the class L2, which writes that value into the record's NAME.
        win::ListViewUserTap(GetDlgItem(PageWindow(sheet, 1), IDC_SYMBOLOGY_LIST), 2);
        Pump();
        TapTab(sheet, 0);
        EXPECT_EQ(ItemText(GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS), 0, 0), u"L2");
        TapButton(sheet, IDOK);
    });
    // The rows holding "L" are both records, padded to NAME's width 10: L1 as before and X9 now
    // L2.
    EXPECT_EQ(Lines(Dump("dbfdump d/way.dbf"), "L"),
              (std::vector<std::string>{"L1         ", "L2         "}));
}

TEST_F(FeaturePagesTest, TheGeographyPageMeasuresInTheChosenUnits) {
    OpenFeatures();
    // One line of 1 point, one of 2 and a closed one (a square of 3 km).
    ASSERT_TRUE(
        ShellIn("d",
                "shpcreate m arc >/dev/null && dbfcreate m -s NAME 4 >/dev/null && shpadd m"
                " 5 5 >/dev/null && dbfadd m.dbf A >/dev/null && shpadd m 0 0 3000 4000"
                " >/dev/null && dbfadd m.dbf B >/dev/null && shpcreate g polygon >/dev/null"
                " && dbfcreate g -s NAME 4 >/dev/null && shpadd g 0 0 0 3000 3000 3000 3000 0"
                " 0 0 >/dev/null && dbfadd g.dbf C >/dev/null"));
    // m is a line layer whose record 0 is a single point and record 1 runs (0,0)→(3000,4000). g is
    // a 3000 m square.
    CLayer* m = nullptr;
    CLayer* g = nullptr;
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\m.shp", &m));
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\g.shp", &g));
    struct Case {
        CLayer* layer;
        int record;
        int units;
        const WChar* length;
        const WChar* area;
    };
    // Units 0 show km and ha, 1 miles and acres, 2 nautical miles and m². One point gives N/A for
    // both, and the 2-point line is 5000 m = 5.000 km. The square has a 12 km perimeter (7.456 mi,
    // 12 / 1.852 = 6.479 NM) and 9,000,000 m² = 900 ha. A line has no area.
    const Case cases[] = {
        {m, 0, 0, u"N/A", u"N/A"},
        {m, 1, 0, u"5.000 km", u"N/A"},
        {g, 0, 0, u"12.000 km", u"900.000 ha"},
        {g, 0, 1, u"7.456 mi", u"2223.940 acres"},
        {g, 0, 2, u"6.479 NM", u"9000000.000 m²"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.length));
        GetPreferences()->Data().display.units = c.units;
        // Identify sheets are modeless, so each case re-targets or remakes the one sheet and reads
        // its Geography page on tab 1.
        GetShellServices()->ShowFeatureSheet(c.layer, c.record, kFeatureSheetIdentify);
        Pump();
        HWND sheet = Sheets().GetModeless()->GetSafeHwnd();
        TapTab(sheet, 1);
        HWND page = PageWindow(sheet, 1);
        EXPECT_EQ(Text(GetDlgItem(page, IDC_GEOGRAPHY_LENGTH)), c.length);
        EXPECT_EQ(Text(GetDlgItem(page, IDC_GEOGRAPHY_AREA)), c.area);
        TapTab(sheet, 0);
    }
}

TEST_F(FeaturePagesTest, GeographicMapsMeasureOnTheEllipsoid) {
    // Reference values from GeographicLib (tests/data/shell/make_feature_measures.sh).
    std::map<std::string, double> reference;
    std::ifstream table(ZN_SOURCE_DIR "/tests/data/shell/feature_measures.txt");
    // Reads key and value pairs by whitespace. A key starting with '#' makes the rest of its line
    // a comment.
    for (std::string key; table >> key;) {
        if (key[0] == '#') {
            std::getline(table, key);
            continue;
        }
        table >> reference[key];
    }
    // Exactly the two keys length_m and area_m2 must be present.
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_TRUE(
        ShellIn("d",
                "shpcreate geo arc >/dev/null && dbfcreate geo -s NAME 4 >/dev/null && shpadd"
                " geo 10 20 10.1 20.1 10.2 20.05 >/dev/null && dbfadd geo.dbf A >/dev/null &&"
                " shpcreate geoarea polygon >/dev/null && dbfcreate geoarea -s NAME 4"
                " >/dev/null && shpadd geoarea 10 20 10 20.1 10.1 20.1 10.1 20 10 20"
                " >/dev/null && dbfadd geoarea.dbf B >/dev/null"));
    // The harness's map is geographic on WGS 1984.
    ASSERT_NE(OpenShapefileView({"geo", "geoarea"}), nullptr);
    CLayerList& layers = doc_.GetLayers();
    // std::stod reads the leading number and stops at the unit text.
    auto number = [](const WString& text) { return std::stod(text::ToUtf8(text)); };
    for (int i = 0; i < layers.GetCount(); ++i) {
        CLayer* layer = layers.GetAt(i);
        GetShellServices()->ShowFeatureSheet(layer, 0, kFeatureSheetIdentify);
        Pump();
        HWND sheet = Sheets().GetModeless()->GetSafeHwnd();
        TapTab(sheet, 1);
        HWND page = PageWindow(sheet, 1);
        const WString length = Text(GetDlgItem(page, IDC_GEOGRAPHY_LENGTH));
        const WString area = Text(GetDlgItem(page, IDC_GEOGRAPHY_AREA));
        if (layer->GetDisplayClass() == DisplayClass::Line) {
            ASSERT_EQ(length.substr(length.size() - 3), u" km");
            // Geodesic: to the text's last digit.
            EXPECT_NEAR(number(length) * 1000, reference["length_m"], 0.5);
        } else {
            ASSERT_EQ(area.substr(area.size() - 3), u" ha");
            // The area of the equal-area projection of the polygon's straight
            // sides: within 1e-4 of the geodesic polygon at this size.
            EXPECT_NEAR(number(area) * 1e4, reference["area_m2"], reference["area_m2"] * 1e-4);
        }
    }
}

TEST_F(FeaturePagesTest, ThePointPageOffersZAndMByShapeType) {
    OpenFeatures();
    // pz is PointZ and pm is PointM, each with one point at (5, 5).
    ASSERT_TRUE(
        ShellIn("d",
                "shpcreate pz pointz >/dev/null && dbfcreate pz -s NAME 4 >/dev/null && shpadd"
                " pz 5 5 </dev/null >/dev/null && dbfadd pz.dbf A >/dev/null && shpcreate pm pointm"
                " >/dev/null && dbfcreate pm -s NAME 4 >/dev/null && shpadd pm 5 5 >/dev/null"
                " </dev/null && dbfadd pm.dbf B >/dev/null"));
    CLayer* pz = nullptr;
    CLayer* pm = nullptr;
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\pz.shp", &pz));
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\pm.shp", &pm));
    doc_.GetLayers().SetEditLayer(pm);
    struct Case {
        const char* name;
        CLayer* layer;
        bool z, m;
        const WChar* zText;
    };
    // A plain point enables neither Z nor M, PointZ enables both, and PointM only M. Z shows "0"
    // in each case.
    const Case cases[] = {
        {"point", feat_, false, false, u"0"},
        {"point with Z", pz, true, true, u"0"},
        {"point with M", pm, false, true, u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunModal(c.layer, 0, kFeatureSheetEdit, [&](HWND sheet) {
            TapTab(sheet, 1);
            HWND page = PageWindow(sheet, 1);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_POINT_X)));
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_POINT_Z)) != 0, c.z);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_POINT_M)) != 0, c.m);
            EXPECT_EQ(Text(GetDlgItem(page, IDC_POINT_Z)), c.zText);
            TapButton(sheet, IDCANCEL);
        });
    }
    // An M without data shows empty, and an emptied M is stored without data.
    for (const WChar* typed : {u"2.5", u""}) {
        // "2.5" is stored and shown again. An emptied M is stored as having no value and then
        // shows empty.
        EXPECT_TRUE(RunModal(pm, 0, kFeatureSheetEdit, [&](HWND sheet) {
            TapTab(sheet, 1);
            SetWindowText(GetDlgItem(PageWindow(sheet, 1), IDC_POINT_M), typed);
            TapButton(sheet, IDOK);
        }));
        RunModal(pm, 0, kFeatureSheetEdit, [&](HWND sheet) {
            TapTab(sheet, 1);
            EXPECT_EQ(Text(GetDlgItem(PageWindow(sheet, 1), IDC_POINT_M)), typed);
            TapButton(sheet, IDCANCEL);
        });
    }
}

// Typing while a row's value is current opens its editor with what was
// typed, and a double tap on a row opens it too; where nothing may be
// edited a key beeps. (One tap on a value and "Hyd" typed vanished, and a
// quick double tap opened no editor.)
TEST_F(FeaturePagesTest, TypingOrADoubleTapOnARowEditsItsValue) {
    OpenAttributes();
    auto editor = [](HWND list) {
        return reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
    };
    WString typed, doubled;
    EXPECT_TRUE(RunModal(attrs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
        HWND list = GetDlgItem(PageWindow(sheet, 0), IDC_FEATURE_FIELDS);
        // A tap on row 0's value makes it current without opening an editor.
        win::ListViewUserTap(list, 0, 0);
        Pump();
        EXPECT_EQ(editor(list), nullptr);
        // Queued for the list before its editor opens, as quick typing is.
        win::input::Type(u"Hyd");
        Pump();
        // The typed "Hyd" must be the reopened editor's text, with nothing lost before the editor
        // opened.
        if (HWND e = editor(list)) typed = Text(e);
        win::ListViewUserEndEdit(list, false);
        Pump();
        // A tap and then a double tap on VAL opens its editor on the shown "    1.25", which is
        // then replaced by "3.5".
        win::ListViewUserTap(list, 1, 0);
        win::ListViewUserDoubleTap(list, 1, 0);
        Pump();
        if (HWND e = editor(list)) {
            doubled = Text(e);
            SetWindowText(e, u"3.5");
        }
        win::ListViewUserEndEdit(list, false);
        Pump();
        TapButton(sheet, IDOK);
    }));
    EXPECT_EQ(typed, u"Hyd");
    EXPECT_EQ(doubled, u"    1.25");
    // The dump shows both edits kept: NAME "Hyd" and VAL 3.50.
    EXPECT_EQ(Lines(Dump("dbfdump d/attrs.dbf"), "Hyd").at(0).substr(0, 19), "Hyd            3.50");

    GetShellServices()->ShowFeatureSheet(attrs_, 0, kFeatureSheetIdentify);
    Pump();
    CFeatureSheet* sheet = Sheets().GetModeless();
    ASSERT_NE(sheet, nullptr);
    HWND list = GetDlgItem(PageWindow(sheet->GetSafeHwnd(), 0), IDC_FEATURE_FIELDS);
    win::ListViewUserTap(list, 0, 0);
    const size_t beeps = win::BeepLog().size();
    // On the read-only identify sheet a typed key opens no editor and beeps exactly once.
    win::input::Type(u"x");
    Pump();
    EXPECT_EQ(editor(list), nullptr);
    EXPECT_EQ(win::BeepLog().size(), beeps + 1);
    TapButton(sheet->GetSafeHwnd(), IDCANCEL);
}

// ---- one rule for what a field can keep, on every path that writes ----

class FieldValuePaths : public FeatureSheetTest {
protected:
    // TEXT is C 6, QTY N 4.0, AMT N 6.2, WHEN 8 and OK 1 (retyped D and L below), and KEY is C 4.
    // obs and visit share this layout.
    static constexpr const char* kFields =
        "-s TEXT 6 -n QTY 4 0 -n AMT 6 2 -s WHEN 8 -s OK 1 -s KEY 4";
    // "obs": one point whose form edits its five values and lists its
    // visits (visit.dbf, the same fields, linked by KEY).
    void Open() {
        ASSERT_TRUE(ShellIn("d", std::string("shpcreate obs point >/dev/null && dbfcreate obs ") +
                                     kFields +
                                     " >/dev/null && shpadd obs 5 5 >/dev/null && "
                                     "dbfadd obs.dbf Oak 3 1.50 20261201 T K1 >/dev/null && "
                                     "dbfcreate visit " +
                                     kFields +
                                     " >/dev/null && dbfadd "
                                     "visit.dbf Ash 2 0.75 20261130 F K1 >/dev/null"));
        for (const char* name : {"d/obs.dbf", "d/visit.dbf"}) {
            std::string dbf = Get(name);
            // Field 3 becomes a date and field 4 a logical, in both tables.
            dbf[32 + 32 * 3 + 11] = 'D';
            dbf[32 + 32 * 4 + 11] = 'L';
            Put(name, dbf);
        }
        UseCoordSys(MakeCoordSys(kUtm33Wkt));
        ASSERT_NE(OpenShapefileView({"obs"}), nullptr);
        obs_ = dynamic_cast<CShapeLayer*>(doc_.GetLayers().GetAt(0));
        ASSERT_NE(obs_, nullptr);
        doc_.GetLayers().SetEditLayer(obs_);
        // The test reaches the five EDITs as control ids 4000 to 4004, in the markup's order, and
        // the SUBTABLE's list of visit rows linked by KEY as 4005.
        GiveForm(
            obs_,
            "<FORMS><EDITFORM name=\"F\"><PAGE name=\"P\"><EDIT name=\"T\" field=\"TEXT\"/>"
            "<EDIT name=\"Q\" field=\"QTY\"/><EDIT name=\"A\" field=\"AMT\"/><EDIT name=\"W\" "
            "field=\"WHEN\"/><EDIT name=\"O\" field=\"OK\"/><SUBTABLE name=\"S\" field=\"KEY\" "
            "datatable=\"visit.dbf\" width=\"120\" height=\"60\"/></PAGE></EDITFORM></FORMS>");
    }
    // The texts of the boxes shown since the last call.
    static std::vector<WString> Boxes() {
        // Returns the message texts since the last call and clears the log, so each path's boxes
        // are counted on their own.
        std::vector<WString> texts;
        for (const auto& box : win::MessageBoxLog()) texts.push_back(box.text);
        win::ClearMessageBoxLog();
        return texts;
    }
    CShapeLayer* obs_ = nullptr;
};

// Each case is first checked by the table's own rule, then typed through the Attributes page, a
// form control and the related-table list, and, when ZN_EVERY_WRITING_PATH is set, through a
// script's Field.Value and the desktop export. Every path must show one message equal to the
// rule's, and neither table may change.
TEST_F(FieldValuePaths, EveryPathRefusesWhatAFieldCannotKeepWithTheSameMessage) {
    Open();
    const std::string obs = Get("d/obs.dbf");
    const std::string visit = Get("d/visit.dbf");
    CDbfTable table;
    ASSERT_TRUE(table.Open(u"\\d\\visit.dbf", 0));
    struct Case {
        int field;  // TEXT 0, QTY 1, AMT 2, WHEN 3, OK 4 (the form's controls and columns too)
        const WChar* typed;
        DbfValueFault fault;
    } cases[] = {
        {2, u"999999", DbfValueFault::kNumberTooWide},
        {1, u"12345", DbfValueFault::kNumberTooWide},
        {2, u"abc", DbfValueFault::kNotANumber},
        {2, u"12,5", DbfValueFault::kNotANumber},
        {3, u"20261313", DbfValueFault::kNotADate},
        {3, u"tomorrow", DbfValueFault::kNotADate},
        {3, u"13/12/26", DbfValueFault::kNotADate},
        {4, u"maybe", DbfValueFault::kNotALogical},
        {0, u"abcdefg", DbfValueFault::kTextTooWide},
        {0, u"Привет", DbfValueFault::kNotInCodePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.typed));
        // Checked against visit's table, whose layout is the same as obs's, so the fault holds for
        // both. For example AMT 6.2 cannot hold "999999" with two decimals, and QTY 4.0 cannot
        // hold five digits.
        const DbfValueCheck check = DbfCheckText(table.Table(), c.field, c.typed);
        ASSERT_EQ(check.fault, c.fault);
        const WString message = DbfValueMessage(table.Table(), c.field, check);
        // The message must name the field it refuses.
        EXPECT_NE(message.find(DbfGetFieldName(table.Table(), c.field)), WString::npos);
        std::map<std::string, std::vector<WString>> said;  // path -> the boxes it showed
        win::ClearMessageBoxLog();

        // The Attributes page: the edit opens again on the text.
        WString reopened;
        EXPECT_TRUE(RunModal(obs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            // The form's page is page 0, so Attributes is page 1 here.
            TapTab(sheet, 1);
            HWND list = GetDlgItem(PageWindow(sheet, 1), IDC_FEATURE_FIELDS);
            EXPECT_TRUE(EditValue(list, c.field, c.typed));
            if (HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0)))
                reopened = Text(edit);
            win::ListViewUserEndEdit(list, true);
            Pump();
            TapButton(sheet, IDOK);
        }));
        EXPECT_EQ(reopened, c.typed);
        said["attributes"] = Boxes();

        // A form control: OK is refused, the sheet stays.
        bool stayed = false;
        RunModal(obs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            // Only the form control is changed before OK, so the refusal must come from checking
            // that control's text.
            SetWindowText(GetDlgItem(PageWindow(sheet, 0), 4000 + c.field), c.typed);
            TapButton(sheet, IDOK);
            // A refused OK must leave the modal sheet open; it is then cancelled.
            stayed = IsWindow(sheet);
            said["form control"] = Boxes();
            if (stayed) TapButton(sheet, IDCANCEL);
        });
        EXPECT_TRUE(stayed);

        // The related-table list: the editor opens again on the text.
        WString retyped;
        RunModal(obs_, 0, kFeatureSheetEdit, [&](HWND sheet) {
            // The subtable list holds the single visit row, item 0.
            HWND list = GetDlgItem(PageWindow(sheet, 0), 4005);
            RECT cell{};
            // For LVM_GETSUBITEMRECT, top names the column and left the rectangle kind.
            cell.top = c.field;
            cell.left = c.field == 0 ? LVIR_LABEL : LVIR_BOUNDS;  // (0 and bounds: the row)
            SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
            POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
            ClientToScreen(list, &at);
            // The stylus point is set on the cell's centre before the editor opens, so the editor
            // opens on that column.
            SetLastStylusPoint(at);
            SendMessage(list, LVM_EDITLABEL, 0, 0);
            Pump();
            HWND editor = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
            ASSERT_NE(editor, nullptr);
            SetWindowText(editor, c.typed);
            win::ListViewUserEndEdit(list, false);
            Pump();
            said["related table"] = Boxes();
            // After the refusal the editor has reopened; its text is read and the edit abandoned.
            editor = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
            if (editor) retyped = Text(editor);
            win::ListViewUserEndEdit(list, true);
            Pump();
            TapButton(sheet, IDOK);
        });
        EXPECT_EQ(retyped, c.typed);

#ifdef ZN_EVERY_WRITING_PATH
        // A script's Field.Value: an error it can trap, with the message.
        {
            // Opens visit.dbf as a recordset and puts the text through the named field's Value
            // property, which must fail with DISP_E_EXCEPTION.
            ComPtr<IDispatch> rs;
            ASSERT_EQ(CreateDataScriptObject(u"recordset", nullptr, rs.Receive()), S_OK);
            VARIANT args[2];
            VariantFromString(&args[0], u"\\d\\visit.dbf");
            VariantFromLong(&args[1], 2);
            ComVariant opened;
            ASSERT_EQ(CallMethod(rs.Get(), u"Open", args, 2, &opened), S_OK);
            VariantClear(&args[0]);
            ComVariant fields, field, name;
            ASSERT_EQ(GetProperty(rs.Get(), u"Fields", &fields), S_OK);
            VariantFromString(&name, DbfGetFieldName(table.Table(), c.field));
            ASSERT_EQ(InvokeHelper(fields.pdispVal, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                   &name, 1, &field),
                      S_OK);
            ComVariant value;
            VariantFromString(&value, WString(c.typed));
            EXCEPINFO error{};
            EXPECT_EQ(
                InvokeHelper(field.pdispVal, 0, DISPATCH_PROPERTYPUT, &value, 1, nullptr, &error),
                DISP_E_EXCEPTION);
            // The exception's description is what a script would see, so it counts as this path's
            // message.
            said["script"] = {WString(BstrView(error.bstrDescription))};
            ClearExcepInfo(&error);
            ComVariant closed;
            EXPECT_EQ(CallMethod(rs.Get(), u"Close", nullptr, 0, &closed), S_OK);
        }
        // The desktop export's rows.
        {
            // Only the case's field gets the text; the other five values stay empty.
            std::vector<host::HostValue> values(6);
            values[static_cast<size_t>(c.field)] = text::ToUtf8(c.typed);
            std::vector<uint8_t> row(static_cast<size_t>(DbfGetRecordLength(table.Table())), ' ');
            const std::vector<uint8_t> blank = row;
            std::string why;
            // WriteRowValues must refuse the row, leave the buffer blank, and give its reason in
            // `why`.
            EXPECT_FALSE(host::WriteRowValues(table.Table(), values, row.data(), &why));
            EXPECT_EQ(row, blank);
            said["desktop export"] = {text::FromUtf8(why)};
        }
#endif
        // Every path that ran showed exactly one text, and it equals the rule's message.
        for (const auto& [path, boxes] : said) {
            ASSERT_EQ(boxes.size(), 1u) << path;
            EXPECT_EQ(boxes[0], message) << path << ": " << text::ToUtf8(boxes[0]);
        }
        // No path may have written either table.
        EXPECT_EQ(Get("d/obs.dbf"), obs);
        EXPECT_EQ(Get("d/visit.dbf"), visit);
    }
}
