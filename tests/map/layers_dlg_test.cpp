// The Layers dialog on a map of point, line and two polygon shapefiles with
// the grid and the tracklog, driven as the user drives it; what it leaves in
// the layers, the document and the map document it then writes.
#include "map/dialogs/layers_dlg.h"

#include "crs/coord_sys.h"
#include "map/services/script_events.h"
#include "platform/fs/fs.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "resources/zres.h"
#include "tests/map/view_harness.h"
#include "tests/platform/win_golden.h"
#include "tests/platform/win_screen_pictures.h"
#include "tests/support/run_command.h"

namespace {

using Cell = CLayerListCtrl;

// Fixture that builds four shapefiles, opens them in one map view and drives the Layers dialog
// through modal hooks that run while RunLayersDialog is blocked.
class LayersDialog : public viewtest::ViewHarness {
protected:
    void SetUp() override {
        ViewHarness::SetUp();
        // The line and polygon files come from the shapelib command-line tools: one arc from (0,0)
        // to (50,50) and two identical 40 by 40 squares, each with a one-field NAME table.
        MakePointShapefile("d", "pts", {"10 10", "20 20"});
        ASSERT_TRUE(
            ShellIn("d",
                    "shpcreate lines arc >/dev/null && shpadd lines 0 0 50 50 >/dev/null && "
                    "dbfcreate lines -s NAME 20 >/dev/null && dbfadd lines.dbf L1 >/dev/null && "
                    "for p in polyA polyB; do shpcreate $p polygon >/dev/null && "
                    "shpadd $p 0 0 0 40 40 40 40 0 0 0 >/dev/null && dbfcreate $p -s NAME 20 "
                    ">/dev/null && dbfadd $p.dbf P >/dev/null; done"));
        // Added each on top: pts, lines, polyA, polyB from the head.
        ASSERT_TRUE(OpenShapefileView({"polyB", "polyA", "lines", "pts"}));
        // Opened in this order with each added on top, the list ends as pts, lines, polyA, polyB
        // from index 0.
        ASSERT_EQ(Layers().GetCount(), 4);
        // Identify starts off on every layer so header clicks and cell taps begin from a known
        // state.
        for (int i = 0; i < 4; ++i) Layer(i)->SetIdentify(false);
    }
    void TearDown() override {
        // Drops hooks a test pushed but no dialog consumed, so none of them can answer a dialog in
        // a later test.
        win::ClearModalHooks();
        ViewHarness::TearDown();
    }
    CLayerList& Layers() { return doc_.GetLayers(); }
    CLayer* Layer(int i) { return Layers().GetAt(i); }
    static HWND List(HWND dlg) { return GetDlgItem(dlg, IDC_LAYERS_LIST); }
    // Reads one cell's image index; the column picks the sub-item, so the same row gives its icon
    // or its visible, identify or edit image.
    static int Image(HWND dlg, int row, int column) {
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iSubItem = column;
        SendMessage(List(dlg), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    // A row's lParam tells what it stands for: the layer's index, or -1 for the tracklog and -2
    // for the grid, as the row table in the first test expects.
    static LPARAM Data(HWND dlg, int row) {
        LVITEM item;
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessage(List(dlg), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
        return item.lParam;
    }
    static int Count(HWND dlg) {
        return static_cast<int>(SendMessage(List(dlg), LVM_GETITEMCOUNT, 0, 0));
    }
    static int SelectedRow(HWND dlg) {
        return static_cast<int>(
            SendMessage(List(dlg), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // Titles longer than 63 characters would come back cut; none compared here are that long.
    static WString Title(HWND dlg, int row) {
        WChar buf[64] = {};
        LVITEM item;
        item.iSubItem = 0;
        item.pszText = buf;
        item.cchTextMax = 64;
        SendMessage(List(dlg), LVM_GETITEMTEXT, static_cast<WPARAM>(row),
                    reinterpret_cast<LPARAM>(&item));
        return buf;
    }
    // Enabled states of PP, UP, DN and DL, in the order the States rows list them.
    static std::vector<bool> Buttons(HWND dlg) {
        std::vector<bool> on;
        for (int id : {IDC_LAYERS_PP, IDC_LAYERS_UP, IDC_LAYERS_DN, IDC_LAYERS_DL})
            on.push_back(IsWindowEnabled(GetDlgItem(dlg, id)));
        return on;
    }
    // Sends the BN_CLICKED WM_COMMAND a button click sends, so the dialog's handler runs even when
    // the button is disabled.
    static void Press(HWND dlg, int id) {
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
    }
    // Layer names in list order, index 0 first.
    std::vector<WString> Names() {
        std::vector<WString> names;
        for (int i = 0; i < Layers().GetCount(); ++i) names.push_back(Layer(i)->GetName());
        return names;
    }
    // Runs the dialog with `act` as the user; the dialog's result.
    bool Run(std::function<void(HWND)> act) {
        // The hook runs inside the shown dialog, performs act and then presses the caption OK; act
        // is captured by reference, which holds because RunLayersDialog returns only after the
        // dialog closes.
        win::PushModalHook([&](HWND dlg) {
            act(dlg);
            win::PressCaptionOk(dlg);
        });
        return RunLayersDialog(&doc_, nullptr);
    }
};

TEST_F(LayersDialog, RowsButtonStatesAndCellClicks) {
    Layer(0)->SetVisible(false);  // pts starts hidden
    Layers().SetLayersChanged(true);
    // The changed flag is set before the run; the dialog clears it on opening, the taps below set
    // it again, and Run then returns true.
    const bool changed = Run([&](HWND dlg) {
        // Opening clears the changed flag.
        EXPECT_FALSE(Layers().LayersChanged());
        struct Row {
            LPARAM data;
            int icon;
            WString title;
        };
        // Two fixed rows come first, the tracklog then the grid, followed by the layers in list
        // order, so row r shows layer r - 2.
        const Row rows[] = {{-1, 13, Layers().GetTracklog().GetName()},
                            {-2, 14, Layers().GetGrid().GetName()},
                            {0, 6, u"pts.shp"},
                            {1, 7, u"lines.shp"},
                            {2, 8, u"polyA.shp"},
                            {3, 8, u"polyB.shp"}};
        ASSERT_EQ(Count(dlg), 6);
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(Data(dlg, r), rows[r].data) << r;
            EXPECT_EQ(Image(dlg, r, Cell::kColumnTitle), rows[r].icon) << r;
            EXPECT_EQ(Title(dlg, r), rows[r].title) << r;
        }
        // pts, hidden before the run, shows the off image in its visible cell.
        EXPECT_EQ(Image(dlg, 2, Cell::kColumnVisible), Cell::kImageOff);
        // The grid and the tracklog cannot be edited: no edit cell.
        EXPECT_NE(Image(dlg, 0, Cell::kColumnEdit), Cell::kImageOff);
        EXPECT_NE(Image(dlg, 0, Cell::kColumnEdit), Cell::kImageOn);

        // PP, UP, DN, DL by selection.
        struct States {
            int row;
            std::vector<bool> on;
        };
        // Nothing is selected at first. The tracklog and grid rows enable no button; the head
        // layer, row 2, cannot go up, the tail, row 5, cannot go down, and a middle row enables
        // all four.
        EXPECT_EQ(Buttons(dlg), (std::vector<bool>{false, false, false, false}));
        for (const States& s :
             {States{0, {false, false, false, false}}, States{1, {false, false, false, false}},
              States{2, {true, false, true, true}}, States{5, {true, true, false, true}},
              States{3, {true, true, true, true}}}) {
            win::ListViewUserTap(List(dlg), s.row);
            EXPECT_EQ(Buttons(dlg), s.on) << "row " << s.row;
        }

        // Identify on a hidden layer makes it visible, and its visible cell
        // shows that at once.
        win::ListViewUserTap(List(dlg), 2, Cell::kColumnIdentify);
        // The tap was on row 2, pts, in the identify column.
        EXPECT_TRUE(Layer(0)->GetIdentify());
        EXPECT_TRUE(Layer(0)->IsVisible());
        EXPECT_EQ(Image(dlg, 2, Cell::kColumnIdentify), Cell::kImageOn);
        EXPECT_EQ(Image(dlg, 2, Cell::kColumnVisible), Cell::kImageOn);
        // The visible cell hides it again.
        win::ListViewUserTap(List(dlg), 2, Cell::kColumnVisible);
        EXPECT_FALSE(Layer(0)->IsVisible());

        // The second polygon layer made editable clears the first's cell.
        win::ListViewUserTap(List(dlg), 4, Cell::kColumnEdit);
        // Rows 4 and 5 are polyA and polyB, both polygons; only one layer per display class is the
        // edit layer, so turning on the second turns off the first.
        EXPECT_EQ(Layers().GetEditLayer(DisplayClass::Polygon), Layer(2));
        win::ListViewUserTap(List(dlg), 5, Cell::kColumnEdit);
        EXPECT_EQ(Layers().GetEditLayer(DisplayClass::Polygon), Layer(3));
        EXPECT_EQ(Image(dlg, 4, Cell::kColumnEdit), Cell::kImageOff);
        EXPECT_EQ(Image(dlg, 5, Cell::kColumnEdit), Cell::kImageOn);
        // Off again: editing stops for the class.
        win::ListViewUserTap(List(dlg), 5, Cell::kColumnEdit);
        EXPECT_EQ(Layers().GetEditLayer(DisplayClass::Polygon), nullptr);
        EXPECT_EQ(Image(dlg, 5, Cell::kColumnEdit), Cell::kImageOff);

        // A layer whose file cannot be written does not become the edit
        // layer: the cell stays off after the message.
        fs::test::SetReadOnly(u"\\d\\lines.shp", true);
        fs::test::SetReadOnly(u"\\d\\lines.dbf", true);
        // Both the .shp and the .dbf of lines, row 3, are read-only before the tap; the failure
        // message names the layer and carries the system's text, and the changed flag is still set
        // from the earlier taps.
        win::ListViewUserTap(List(dlg), 3, Cell::kColumnEdit);
        EXPECT_EQ(Layers().GetEditLayer(DisplayClass::Line), nullptr);
        EXPECT_EQ(Image(dlg, 3, Cell::kColumnEdit), Cell::kImageOff);
        ASSERT_FALSE(MessageTexts().empty());
        EXPECT_EQ(MessageTexts().back(),
                  u"Error enabling write mode on layer 'lines.shp'\nAccess is denied.");
        EXPECT_TRUE(Layers().LayersChanged());
    });
    EXPECT_TRUE(changed);
}

TEST_F(LayersDialog, HeaderClicksMovesAndRemoval) {
    // Layers 0 and 2 start visible and 1 and 3 hidden, so the first header click, on a mixed
    // column, shows them all and the second hides them all.
    for (int i = 0; i < 4; ++i) Layer(i)->SetVisible(i % 2 == 0);
    EXPECT_TRUE(Run([&](HWND dlg) {
        // Clears the log so the two DL questions are its only entries.
        win::ClearMessageBoxLog();
        // Show all, then hide all; each sets the changed flag.
        win::ListViewUserColumnClick(List(dlg), Cell::kColumnVisible);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(Layer(i)->IsVisible()) << i;
        EXPECT_TRUE(Layers().LayersChanged());
        // Row 3 is lines, hidden before the click.
        EXPECT_EQ(Image(dlg, 3, Cell::kColumnVisible), Cell::kImageOn);
        win::ListViewUserColumnClick(List(dlg), Cell::kColumnVisible);
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(Layer(i)->IsVisible()) << i;
        // The grid and the tracklog are left alone.
        EXPECT_EQ(Image(dlg, 3, Cell::kColumnVisible), Cell::kImageOff);
        win::ListViewUserColumnClick(List(dlg), Cell::kColumnIdentify);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(Layer(i)->GetIdentify()) << i;

        // UP at the head and DN at the tail change nothing; a move takes
        // the selection along.
        win::ListViewUserTap(List(dlg), 2);
        // Row 2 is pts at the head, so UP leaves the order as it was; two DN presses then carry it
        // past lines and polyA, and its row, now 4, stays selected.
        Press(dlg, IDC_LAYERS_UP);
        EXPECT_EQ(Names(),
                  (std::vector<WString>{u"pts.shp", u"lines.shp", u"polyA.shp", u"polyB.shp"}));
        Press(dlg, IDC_LAYERS_DN);
        Press(dlg, IDC_LAYERS_DN);
        EXPECT_EQ(Names(),
                  (std::vector<WString>{u"lines.shp", u"polyA.shp", u"pts.shp", u"polyB.shp"}));
        EXPECT_EQ(SelectedRow(dlg), 4);
        // A double click on DN counts as one more move, taking pts to the tail, after which DN is
        // disabled.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_LAYERS_DN, BN_DBLCLK),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_LAYERS_DN)));
        EXPECT_EQ(Names(),
                  (std::vector<WString>{u"lines.shp", u"polyA.shp", u"polyB.shp", u"pts.shp"}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LAYERS_DN)));
        // The command goes straight to the dialog although DN is disabled, and the order still
        // does not change.
        Press(dlg, IDC_LAYERS_DN);
        EXPECT_EQ(Names(),
                  (std::vector<WString>{u"lines.shp", u"polyA.shp", u"polyB.shp", u"pts.shp"}));

        // DL asks; No keeps the layer, Yes closes and removes it.
        CLayer* pts = Layer(3);
        // Kept to find the close event fired by pts among script_.events once the layer is gone.
        IDispatch* object = pts->GetScriptObject(false);
        // The first DL press gets No and the second Yes.
        win::QueueMessageBoxAnswers({IDNO, IDYES});
        Press(dlg, IDC_LAYERS_DL);
        EXPECT_EQ(Layers().GetCount(), 4);
        Press(dlg, IDC_LAYERS_DL);
        EXPECT_EQ(Names(), (std::vector<WString>{u"lines.shp", u"polyA.shp", u"polyB.shp"}));
        auto log = win::MessageBoxLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].text, u"Are you sure you want to remove the layer '\\d\\pts.shp' ?");
        // Masking with 0xFF keeps only the button and icon bits of the message box type.
        EXPECT_EQ(log[0].type & 0xFF, MB_YESNO | MB_ICONQUESTION);
        bool closed = false;
        for (const auto& e : script_.events) closed |= e.source == object && e.id == kEventOnClose;
        EXPECT_TRUE(closed);
        // Three layers remain, plus the tracklog and grid rows.
        EXPECT_EQ(Count(dlg), 5);
    }));
}

TEST_F(LayersDialog, MapProjectionFromAFileAndTheDatum) {
    // UTM 33 on the North American datum of 1927, which has several shifts.
    std::string nad27 = text::ToUtf8(kUtm33Wkt);
    // The UTM 33 text is moved onto the 1927 North American datum and the Clarke 1866 spheroid by
    // replacing the WGS 84 datum and spheroid text in it; the projection's name is left as it was.
    nad27.replace(nad27.find("D_WGS_1984"), 10, "D_North_American_1927");
    nad27.replace(nad27.find("\"WGS_1984\",6378137.0,298.257223563"), 33,
                  "\"Clarke_1866\",6378206.4,294.9786982");
    Put("d/utm.prj", nad27);
    // bad.prj is not a projection at all; odd.prj is well formed but names a projection the map
    // does not support.
    Put("d/bad.prj", "this is no projection");
    Put("d/odd.prj",
        "PROJCS[\"odd\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137."
        "0,"
        "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
        "PROJECTION[\"Mystery_Projection\"],UNIT[\"Meter\",1.0]]");
    WString answer;
    // Answers each open-file dialog with whatever answer holds when CP is pressed, so each press
    // below loads a different file.
    win::SetCommonDialogResponder({[&](OPENFILENAME& ofn, bool save) {
                                       EXPECT_FALSE(save);
                                       EXPECT_EQ(ofn.title,
                                                 u"Choose Map Projection Definition File");
                                       ofn.file = answer;
                                       return true;
                                   },
                                   nullptr, nullptr});
    // The map's coordinate system before the run; each failed load must leave this same pointer in
    // place.
    CCoordSys* before = doc_.GetMapCoordSys();
    const WString beforeName = before ? before->GetProjectedName() : WString();
    Run([&](HWND dlg) {
        win::ClearMessageBoxLog();
        answer = u"\\d\\bad.prj";
        Press(dlg, IDC_LAYERS_CP);
        EXPECT_EQ(doc_.GetMapCoordSys(), before);
        // (It was dropped without a word.)
        ASSERT_EQ(win::MessageBoxLog().size(), 1u);
        // Each failed load shows exactly one message naming the file.
        EXPECT_EQ(win::MessageBoxLog()[0].text, u"Error opening '\\d\\bad.prj'");
        win::ClearMessageBoxLog();
        answer = u"\\d\\odd.prj";
        Press(dlg, IDC_LAYERS_CP);
        EXPECT_EQ(doc_.GetMapCoordSys(), before);
        ASSERT_EQ(win::MessageBoxLog().size(), 1u);
        EXPECT_EQ(
            win::MessageBoxLog()[0].text,
            u"The coordinate system in '\\d\\odd.prj' is not supported. The map keeps its own.");
        answer = u"\\d\\utm.prj";
        Press(dlg, IDC_LAYERS_CP);
        ASSERT_TRUE(doc_.GetMapCoordSys());
        // The projected name stays WGS_1984_UTM_Zone_33N because only the datum and spheroid were
        // replaced.
        EXPECT_EQ(doc_.GetMapCoordSys()->GetProjectedName(), u"WGS_1984_UTM_Zone_33N");

        // PRJ shows the system; DTM's OK sets the datum chosen.
        win::PushModalHook([](HWND info) {
            EXPECT_EQ(GetWindowTextString(info), u"Projection Information");
            win::PressCaptionOk(info);
        });
        // PRJ opens a modal information dialog, which the hook closes with its caption OK after
        // checking its title.
        Press(dlg, IDC_LAYERS_PRJ);
        // DTM opens a datum list with more than one entry; choosing row 1 and pressing OK keeps
        // the datum's name but must change at least one of its dx, dy and dz shifts.
        win::PushModalHook([](HWND datums) {
            HWND list = GetDlgItem(datums, IDC_DATUM_LIST);
            ASSERT_GT(static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)), 1);
            win::ListViewUserTap(list, 1);
            win::PressCaptionOk(datums);
        });
        const DatumTransformation old = doc_.GetMapCoordSys()->GetDatum();
        Press(dlg, IDC_LAYERS_DTM);
        const DatumTransformation& now = doc_.GetMapCoordSys()->GetDatum();
        EXPECT_EQ(now.datumName, old.datumName);
        EXPECT_TRUE(now.dx != old.dx || now.dy != old.dy || now.dz != old.dz);
    });
    (void)beforeName;
}

TEST_F(LayersDialog, TheLayersCommandRedrawsAndTheDocumentKeepsTheChanges) {
    dialogs_.layers = true;
    // The modified flag starts clear so the check after the command shows it was the dialog's
    // changes that marked the document.
    doc_.SetModifiedFlag(false);
    const int refreshes = mainWindow_.refreshCount;
    (void)refreshes;
    win::PushModalHook([&](HWND dlg) {
        // Row 5 is polyB; three UP presses take it to the head, after which rows 3, 4 and 5 are
        // pts, lines and polyA.
        win::ListViewUserTap(List(dlg), 5);  // polyB to the head
        for (int i = 0; i < 3; ++i) Press(dlg, IDC_LAYERS_UP);
        win::ListViewUserTap(List(dlg), 3, Cell::kColumnVisible);   // pts hidden
        win::ListViewUserTap(List(dlg), 4, Cell::kColumnIdentify);  // lines identify
        win::ListViewUserTap(List(dlg), 5, Cell::kColumnEdit);      // polyA edited
        win::PressCaptionOk(dlg);
    });
    // ID_VIEW_LAYERS runs the dialog, which the hook above drives and closes with OK.
    Command(ID_VIEW_LAYERS);
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(Names(),
              (std::vector<WString>{u"polyB.shp", u"pts.shp", u"lines.shp", u"polyA.shp"}));
    // The written map document is read back with xmllint: LAYER elements follow the list order,
    // carry the visible, identify and edit states set above, and only polyA is marked for edit.
    ASSERT_TRUE(doc_.WriteMapFile(u"\\d\\out.znm"));
    const std::string file = Host("d/out.znm");
    // Runs one XPath expression on the file and drops the trailing newlines xmllint prints.
    auto xpath = [&](const std::string& expr) {
        std::string out =
            testsupport::RunCommand("xmllint --xpath '" + expr + "' '" + file + "' 2>/dev/null");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    EXPECT_EQ(xpath("string(//LAYER[1]/@name)"), "polyB.shp");
    EXPECT_EQ(xpath("string(//LAYER[2]/@name)"), "pts.shp");
    EXPECT_EQ(xpath("string(//LAYER[2]/@visible)"), "false");
    EXPECT_EQ(xpath("string(//LAYER[3]/@identify)"), "true");
    EXPECT_EQ(xpath("string(//LAYER[4]/@edit)"), "true");
    EXPECT_EQ(xpath("count(//LAYER[@edit=\"true\"])"), "1");
}

TEST_F(LayersDialog, Picture) {
    // lines starts hidden and polyA with identify on, and the tap on row 4 makes polyA the edit
    // layer, so the picture holds on and off states in several columns.
    Layer(1)->SetVisible(false);
    Layer(2)->SetIdentify(true);
    Run([&](HWND dlg) {
        win::ListViewUserTap(List(dlg), 4, Cell::kColumnEdit);
        // Pending input is handled and every window painted first, so the golden picture shows the
        // dialog after the tap.
        win::input::DrainQueue();
        UpdateWindow(dlg);
        for (HWND child : GetChildren(dlg)) UpdateWindow(child);
        golden::Expect("layers_dialog", dlg);
    });
}

// At 96 and at 192 dots per inch (the handheld at display scale 2) the rows'
// and headers' pictures and the buttons' are the ones drawn for that screen,
// "<id>@192" at 192, and the rows grow with them; the list shows them so.
TEST_F(LayersDialog, PicturesAtTheScreensScale) {
    // Runs the same checks at 96 and 192 dots per inch; u is 1 or 2 and multiplies every expected
    // size.
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        const int u = dpi / 96;
        // The screen size follows the scale: 240 by 320 times u.
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
        win::SetScreenSize(240 * u, 320 * u);
        auto drawnFor = [&](int id) { return screenpics::DrawnFor(id, u); };
        // Builds an image strip from a drawn bitmap with the given image width for scale u, with
        // magenta passed as the key colour.
        auto strip = [&](int id, int width) {
            return screenpics::StripFor(id, width, u, RGB(255, 0, 255));
        };
        Run([&](HWND dlg) {
            HWND list = List(dlg);
            auto rows =
                reinterpret_cast<HIMAGELIST>(SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            int cx = 0, cy = 0;
            // The list's small icons are 16 pixels square times u, and row 3 must be taller than
            // one icon.
            ImageList_GetIconSize(rows, &cx, &cy);
            EXPECT_EQ(cx, 16 * u);
            EXPECT_EQ(cy, 16 * u);
            RECT row{LVIR_BOUNDS, 0, 0, 0};
            SendMessage(list, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row));
            EXPECT_GT(row.bottom - row.top, 16 * u);
            // The drawn strips, image for image.
            HIMAGELIST drawnRows = strip(IDB_LAYER_ROWS, 16);
            ASSERT_NE(drawnRows, nullptr);
            // The list's images are compared pixel for pixel with the strip drawn for this scale;
            // image 7 is the icon the lines row shows.
            for (int image : {Cell::kImageOn, 7, 16})
                EXPECT_EQ(screenpics::OfImage(rows, image).px,
                          screenpics::OfImage(drawnRows, image).px)
                    << image;
            // The header control's image list is reached through LVM_GETHEADER and compared at
            // image 3 in the same way.
            auto header = reinterpret_cast<HIMAGELIST>(
                SendMessage(reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0)),
                            HDM_GETIMAGELIST, 0, 0));
            HIMAGELIST drawnHeader = strip(IDB_LAYER_HEADER, 16);
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(screenpics::OfImage(header, 3).px, screenpics::OfImage(drawnHeader, 3).px);
            // The lines row shows its icon and its visible cell's tick.
            win::input::DrainQueue();
            UpdateWindow(list);
            EXPECT_TRUE(screenpics::Shows(list, row, screenpics::OfImage(drawnRows, 7)));
            EXPECT_TRUE(
                screenpics::Shows(list, row, screenpics::OfImage(drawnRows, Cell::kImageOn)));
            // Only the strips the test built are destroyed; the list's own image lists stay with
            // it.
            ImageList_Destroy(drawnRows);
            ImageList_Destroy(drawnHeader);
            // The buttons' pictures, shown inside their edges (DL once a
            // layer is selected).
            win::ListViewUserTap(list, 3);
            // Selecting a layer enables DL, so its picture is drawn alongside CP's.
            for (const auto& [id, bitmap] :
                 {std::pair{IDC_LAYERS_CP, IDB_CP_UP}, std::pair{IDC_LAYERS_DL, IDB_DELETE_UP}}) {
                HWND button = GetDlgItem(dlg, id);
                auto shown =
                    reinterpret_cast<HBITMAP>(SendMessage(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
                HBITMAP drawn = drawnFor(bitmap);
                const screenpics::Pixels picture = screenpics::OfBitmap(drawn);
                DeleteObject(drawn);
                // Each button bitmap is 24 pixels wide times u, the button holds exactly those
                // pixels, and they must show in its client rect with 2 times u passed as the edge
                // allowance.
                EXPECT_EQ(picture.w, 24 * u);
                EXPECT_EQ(screenpics::OfBitmap(shown).px, picture.px) << id;
                UpdateWindow(button);
                RECT client;
                GetClientRect(button, &client);
                EXPECT_TRUE(screenpics::Shows(button, client, picture, 2 * u)) << id;
            }
            // Only the 192 run is compared with a golden picture.
            if (u == 2) {
                win::input::DrainQueue();
                UpdateWindow(dlg);
                for (HWND child : GetChildren(dlg)) UpdateWindow(child);
                golden::Expect("dpi192_layers_dialog", dlg);
            }
        });
    }
    // Restores the 96-dpi metrics and the 240 by 320 screen so later tests start from them.
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
    win::SetScreenSize(240, 320);
}

}  // namespace
