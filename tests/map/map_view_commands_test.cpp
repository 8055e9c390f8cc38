// The map view's commands and keys, as queued WM_COMMANDs and key presses.
#include <string>

#include "crs/coord_sys.h"
#include "map/layers/bookmarks.h"
#include "map/layers/tracklog_layer.h"
#include "map/services/preferences.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/list_actions.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "tests/map/view_harness.h"

namespace {

using viewtest::CFillLayer;
using viewtest::ViewHarness;

// Fixture on top of ViewHarness. Its helpers read the view's current extent in map units, so each
// test can compare zoom and pan results with plain numbers.
class MapViewCommands : public ViewHarness {
protected:
    // Width of the shown extent in map units. Tests compare it with the width before a command: a
    // fixed zoom in from 100 wide is expected to give 50.
    double Width() const { return view_->GetExtent().xmax - view_->GetExtent().xmin; }
    void Center(double& x, double& y) const { view_->GetExtent().GetCenter(x, y); }
    // Writes a point shapefile under \d from the "x y" strings, opens it as a point layer and
    // returns it for the caller to pass to AddLayer. A failed Open is recorded as a test failure,
    // but the layer is still returned.
    CLayer* PointLayer(const std::string& name, const std::vector<std::string>& points) {
        MakePointShapefile("d", name, points);
        auto* layer = new CTestShapeLayer();
        layer->SetDisplayClass(DisplayClass::Point);
        EXPECT_TRUE(layer->Open(text::FromUtf8("\\d\\" + name + ".shp").c_str()));
        return layer;
    }
};

// The history is walked as a list of extents. The widths go 100, 50, 100 and 200. Previous steps
// back to 100 and then 50, and next returns to 100. The centre stays at (50,50) throughout.
TEST_F(MapViewCommands, FixedZoomPreviousAndNext) {
    OpenView();
    view_->ZoomToExtent(CDoubleRect(0, 0, 100, 100), false, 1.0);
    double w0 = Width();
    Command(ID_VIEW_FIXEDZOOMIN);
    EXPECT_NEAR(Width(), w0 * 0.5, 1e-9);
    Command(ID_VIEW_FIXEDZOOMOUT);
    Command(ID_VIEW_FIXEDZOOMOUT);
    EXPECT_NEAR(Width(), w0 * 2, 1e-9);
    Command(ID_VIEW_ZOOMPREVIOUS);
    EXPECT_NEAR(Width(), w0, 1e-9);
    Command(ID_VIEW_ZOOMPREVIOUS);
    EXPECT_NEAR(Width(), w0 * 0.5, 1e-9);
    Command(ID_VIEW_ZOOMNEXT);
    EXPECT_NEAR(Width(), w0, 1e-9);
    double cx, cy;
    Center(cx, cy);
    EXPECT_NEAR(cx, 50, 1e-9);
    EXPECT_NEAR(cy, 50, 1e-9);
    // The scale pane follows every zoom.
    EXPECT_FALSE(mainWindow_.scaleTexts.empty());
    // rfind from position 0 matches only at the start, so this checks that the newest scale text
    // begins with "1:".
    EXPECT_EQ(mainWindow_.scaleTexts.back().rfind(u"1:", 0), 0u);
}

TEST_F(MapViewCommands, FullExtent) {
    // The combined bounds of the two layers are (0,0)-(40,50), centre (20,25). Zooming in first
    // makes sure full extent really moves the view.
    auto* a = new CFillLayer(0xFF0000, {CDoubleRect(0, 0, 10, 10)});
    auto* b = new CFillLayer(0x00FF00, {CDoubleRect(20, 30, 40, 50)});
    AddLayer(a);
    AddLayer(b);
    OpenView();
    Command(ID_VIEW_FIXEDZOOMIN);
    Command(ID_VIEW_ZOOMFULLEXTENT);
    double cx, cy;
    Center(cx, cy);
    EXPECT_NEAR(cx, 20, 1e-9);
    EXPECT_NEAR(cy, 25, 1e-9);
    // Margin 1.1 on the 50 units of height: 55 across 300 pixels.
    EXPECT_NEAR(view_->GetXScale(), 300 / 55.0, 1e-9);
    // All layers hidden: string 8400 and the extent kept.
    a->SetVisible(false);
    b->SetVisible(false);
    CDoubleRect before = view_->GetExtent();
    Command(ID_VIEW_ZOOMFULLEXTENT);
    EXPECT_EQ(view_->GetExtent(), before);
    // Exactly one message text and one box are expected, so the hidden-layers case must report
    // once and leave the view alone.
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], u"No visible layers! All layers set to invisible.");
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    // Masking with 0xF0 keeps only the icon bits of the box type.
    EXPECT_EQ(win::MessageBoxLog()[0].type & 0xF0, MB_ICONEXCLAMATION);
}

TEST_F(MapViewCommands, FullExtentWithoutLayers) {
    OpenView();  // geographic
    // From a one-unit extent, full extent on a geographic map with no layers is expected to show
    // 360 units across centred on (0,0), with the history position at 0.
    view_->ZoomToExtent(CDoubleRect(0, 0, 1, 1), false, 1.0);
    Command(ID_VIEW_ZOOMFULLEXTENT);
    double cx, cy;
    Center(cx, cy);
    EXPECT_NEAR(cx, 0, 1e-9);
    EXPECT_NEAR(cy, 0, 1e-9);
    EXPECT_NEAR(Width(), 360, 1e-9);
    EXPECT_EQ(view_->GetHistoryPosition(), 0);
    // A projected map stays where it is.
    doc_.SetMapCoordSys(MakeCoordSys(kUtm33Wkt), false);
    // Resetting to a one-unit extent gives a known starting view for the projected case.
    view_->ZoomToExtent(CDoubleRect(0, 0, 1, 1), false, 1.0);
    CDoubleRect before = view_->GetExtent();
    Command(ID_VIEW_ZOOMFULLEXTENT);
    EXPECT_EQ(view_->GetExtent(), before);
}

// Layer commands start at 2100 and bookmark commands at 2200. Ids beyond the existing layers or
// bookmarks must change neither the extent nor the history position.
TEST_F(MapViewCommands, ZoomToLayerAndBookmarkIgnoreStaleIds) {
    AddLayer(new CFillLayer(0xFF0000, {CDoubleRect(0, 0, 10, 10)}));
    AddLayer(new CFillLayer(0x00FF00, {CDoubleRect(100, 100, 120, 120)}));
    mainWindow_.bookmarks.Add(u"far", CDoubleRect(500, 500, 600, 600), true);
    OpenView();
    double cx, cy;
    Command(2100);  // the last layer of the list
    Center(cx, cy);
    EXPECT_NEAR(cx, 110, 1e-9);
    // The second layer id reaches the first layer added, (0,0)-(10,10). Its centre is 5, and its
    // 10 units grown by 1.1 to 11 fill 240 pixels.
    Command(2101);
    Center(cx, cy);
    EXPECT_NEAR(cx, 5, 1e-9);
    EXPECT_NEAR(view_->GetXScale(), 240 / 11.0, 1e-9);  // scaled by 1.1
    // 2200 is the only bookmark, (500,500)-(600,600), centred at 550.
    Command(2200);
    Center(cx, cy);
    EXPECT_NEAR(cx, 550, 1e-9);
    CDoubleRect before = view_->GetExtent();
    int pos = view_->GetHistoryPosition();
    // 2102 and 2201 are one past the two layers and the one bookmark; 2199 and 2299 are the top of
    // each range.
    for (UINT stale : {2102u, 2199u, 2201u, 2299u}) Command(stale);
    EXPECT_EQ(view_->GetExtent(), before);
    EXPECT_EQ(view_->GetHistoryPosition(), pos);
}

TEST_F(MapViewCommands, SelectedFeatureCommands) {
    AddLayer(PointLayer("pts", {"10 20", "30 40"}));
    OpenView();
    CLayer* layer = doc_.GetLayers().GetAt(0);
    // With no current feature, the selection commands are disabled, while find and zoom previous
    // stay enabled.
    EXPECT_FALSE(view_->QueryCommand(ID_VIEW_CENTERONSELECTED).m_bEnabled);
    EXPECT_FALSE(view_->QueryCommand(ID_VIEW_ZOOMTOSELECTED).m_bEnabled);
    EXPECT_TRUE(view_->QueryCommand(ID_VIEW_FIND).m_bEnabled);  // the map has layers
    EXPECT_TRUE(view_->QueryCommand(ID_VIEW_ZOOMPREVIOUS).m_bEnabled);
    // Nothing selected: zoom to selected does nothing.
    CDoubleRect before = view_->GetExtent();
    Command(ID_VIEW_ZOOMTOSELECTED);
    EXPECT_EQ(view_->GetExtent(), before);

    // Index 1 is the second point, so centring moves the view to (30,40).
    doc_.GetLayers().SetCurrentFeature(layer, 1);
    EXPECT_TRUE(view_->QueryCommand(ID_VIEW_GOTOSELECTEDFEATURE).m_bEnabled);
    Command(ID_VIEW_CENTERONSELECTED);
    double cx, cy;
    Center(cx, cy);
    EXPECT_NEAR(cx, 30, 1e-9);
    EXPECT_NEAR(cy, 40, 1e-9);
    Command(ID_VIEW_ZOOMTOSELECTEDFEATURE);  // a point: 5 % of the old extent
    Center(cx, cy);
    EXPECT_NEAR(cx, 30, 1e-9);
    // The destination's events go to the script's Navigation object.
    IDispatch* navigation = CreatePlainScriptObject();
    SetNavigationScriptObject(navigation);
    Command(ID_VIEW_GOTOSELECTEDFEATURE);
    SetNavigationScriptObject(nullptr);
    // The destination takes the selected point's x and y as longitude and latitude, labelled
    // "MARK".
    const GoToDestination& d = view_->GetDestination();
    EXPECT_TRUE(d.set);
    EXPECT_EQ(d.label, u"MARK");
    EXPECT_DOUBLE_EQ(d.longitude, 30);
    EXPECT_DOUBLE_EQ(d.latitude, 40);
    bool gotoFired = false;
    // Any event whose source is the Navigation object and whose id is the goto event sets the
    // flag.
    for (const auto& e : script_.events)
        gotoFired |= e.source == navigation && e.id == kEventOnGoto;
    EXPECT_TRUE(gotoFired);
    // Releases the reference from CreatePlainScriptObject once the view no longer holds the
    // object.
    navigation->Release();
}

TEST_F(MapViewCommands, LayersCommandUpdatesOnlyWhenSomethingChanged) {
    AddLayer(new CFillLayer(0xFF0000, {CDoubleRect(0, 0, 10, 10)}));
    OpenView();
    // Replaces only the Layers dialog; it counts its runs and returns changed as the dialog's
    // result.
    struct CountedLayers : viewtest::HarnessDialogs {
        bool changed = false;
        int runs = 0;
        bool RunLayers(IDialogMapView&) override {
            ++runs;
            return changed;
        }
    } counted;
    SetMapViewDialogs(&counted);
    // These references let the test flip the result after counted was handed to the view; counted
    // has to outlive both commands.
    bool& changed = counted.changed;
    int& runs = counted.runs;
    doc_.SetModifiedFlag(false);
    Command(ID_VIEW_LAYERS);
    EXPECT_EQ(runs, 1);
    // A Layers dialog that reports no change must leave the document unmodified.
    EXPECT_FALSE(doc_.IsModified());
    changed = true;
    Command(ID_VIEW_LAYERS);
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(MapViewCommands, KeysCycleTheModeAndPanOrZoom) {
    OpenView();
    // From a 60-unit square the expected steps are easy to check: a zoom halves or doubles the
    // width, and a pan moves a sixth of it, 10 units.
    view_->ZoomToExtent(CDoubleRect(0, 0, 60, 60), false, 1.0);
    double w0 = Width();
    double cx0, cy0, cx, cy;
    Center(cx0, cy0);
    // Mode 0: Up zooms out, Down zooms in; Left and Right pan.
    KeyPress(VK_UP);
    EXPECT_NEAR(Width(), w0 * 2, 1e-9);
    KeyPress(VK_DOWN);
    EXPECT_NEAR(Width(), w0, 1e-9);
    KeyPress(VK_RIGHT);
    Center(cx, cy);
    // Right pans east by a sixth of the width, 10 units here.
    EXPECT_NEAR(cx - cx0, w0 / 6, 1e-9);
    KeyPress(VK_LEFT);
    // F11 and F23 cycle the mode with a beep and the mode pane.
    size_t beeps = win::BeepLog().size();
    KeyPress(122);
    EXPECT_EQ(view_->GetArrowKeyMode(), ArrowKeyMode::VerticalPan);
    KeyPress(VK_UP);  // north by a sixth of the height
    Center(cx, cy);
    double h = view_->GetExtent().ymax - view_->GetExtent().ymin;
    EXPECT_NEAR(cy - cy0, h / 6, 1e-9);
    KeyPress(VK_DOWN);
    // F23 also advances the mode: the cycle runs Zoom, VerticalPan, HorizontalPan and back to
    // Zoom.
    KeyPress(134);
    EXPECT_EQ(view_->GetArrowKeyMode(), ArrowKeyMode::HorizontalPan);
    KeyPress(VK_UP);  // west
    Center(cx, cy);
    EXPECT_NEAR(cx - cx0, -w0 / 6, 1e-9);
    KeyPress(122);
    EXPECT_EQ(view_->GetArrowKeyMode(), ArrowKeyMode::Zoom);
    // Each mode change beeps once, the last one with 0x40, and writes the new mode's letter to the
    // mode pane.
    std::vector<UINT> log = win::BeepLog();
    ASSERT_EQ(log.size(), beeps + 3);
    EXPECT_EQ(log.back(), 0x40u);
    std::vector<WString> letters(mainWindow_.modeLetters.end() - 3, mainWindow_.modeLetters.end());
    EXPECT_EQ(letters, (std::vector<WString>{u"V", u"H", u"Z"}));
    // A bound function key runs its command and stops there.
    mainWindow_.boundKeyResult = 1;
    KeyPress(122);
    EXPECT_EQ(view_->GetArrowKeyMode(), ArrowKeyMode::Zoom);
    EXPECT_EQ(mainWindow_.boundKeys.back(), 10);
}

TEST_F(MapViewCommands, KeysAsATimedGesture) {
    OpenView();
    // F11 held for 300 ms, then Down 100 ms later: the mode changes on the
    // release, so Down pans south.
    view_->ZoomToExtent(CDoubleRect(0, 0, 60, 60), false, 1.0);
    double cx0, cy0, cx, cy;
    Center(cx0, cy0);
    uint64_t start = sys::GetTickCount64();
    ArrowKeyMode modeDuringHold = ArrowKeyMode::HorizontalPan;
    // Events are scheduled by millisecond offsets from the start. The probe at 150 reads the mode
    // while F11 is still held down.
    win::input::Play(win::input::Gesture()
                         .KeyDown(0, 122)
                         .Probe(150, [&] { modeDuringHold = view_->GetArrowKeyMode(); })
                         .KeyUp(300, 122)
                         .KeyDown(400, VK_DOWN)
                         .KeyUp(450, VK_DOWN));
    Pump();
    // The tick count advances by exactly the offset of the last event, 450.
    EXPECT_EQ(sys::GetTickCount64() - start, 450u);
    EXPECT_EQ(modeDuringHold, ArrowKeyMode::Zoom);
    EXPECT_EQ(view_->GetArrowKeyMode(), ArrowKeyMode::VerticalPan);
    Center(cx, cy);
    EXPECT_NEAR(cx, cx0, 1e-9);
    // In vertical pan, Down moves the view south: x is unchanged and y is lower.
    EXPECT_LT(cy, cy0);
}

TEST_F(MapViewCommands, AWaitThatCanNeverEndFailsInsteadOfHanging) {
    OpenView();
    // Static because the handler lambda captures nothing, so it can convert to a plain function
    // pointer and still reach this string.
    static std::string reported;
    reported.clear();
    win::input::SetStallHandler([](const char* loop) { reported = loop; });
    MSG m;
    // With nothing queued or scheduled, GetMessage would block forever. The stall handler instead
    // records the loop's name, and GetMessage returns FALSE as it does for WM_QUIT.
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));  // the quit that ends the loop
    EXPECT_EQ(reported, "GetMessage");
}

TEST_F(MapViewCommands, APannedMapIsSavedWhereItWasLeft) {
    AddLayer(new CFillLayer(0xFF0000, {CDoubleRect(0, 0, 100, 100)}));
    OpenView();
    Command(ID_VIEW_FIXEDZOOMIN);
    KeyPress(VK_RIGHT);
    // The zoom and the pan must already be stored in the document before it is saved.
    EXPECT_EQ(doc_.GetMapExtent(), view_->GetExtent());
    ASSERT_TRUE(doc_.WriteMapFile(u"\\Docs\\m.znm"));
    CMapDoc again;
    ASSERT_TRUE(again.ReadMapFile(u"\\Docs\\m.znm", false));
    const CDoubleRect& saved = again.GetMapExtent();
    const CDoubleRect& shown = view_->GetExtent();
    // The reread extent is compared with a 1e-6 tolerance rather than exactly.
    EXPECT_NEAR(saved.xmin, shown.xmin, 1e-6);
    EXPECT_NEAR(saved.ymin, shown.ymin, 1e-6);
    EXPECT_NEAR(saved.xmax, shown.xmax, 1e-6);
    EXPECT_NEAR(saved.ymax, shown.ymax, 1e-6);
}

TEST_F(MapViewCommands, F5RepaintsWithErase) {
    auto* dynamic = new CFillLayer(0x0000FF, {CDoubleRect(0, 0, 10, 10)});
    dynamic->SetDynamic(true);
    AddLayer(dynamic);
    OpenView();
    int draws = dynamic->draws;
    // F5 must redraw the dynamic layer exactly once more.
    KeyPress(116);
    EXPECT_EQ(dynamic->draws, draws + 1);
}

TEST_F(MapViewCommands, FullExtentOfTheTracklogOnAProjectedMap) {
    // The tracklog file name is set before OpenView, so the tracklog layer is created with it.
    GetPreferences()->Data().tracklog.name = u"\\TrackLog.shp";
    OpenView();
    CCoordSys* utm = MakeCoordSys(kUtm33Wkt);
    doc_.SetMapCoordSys(utm, false);
    CTracklogLayer& track = doc_.GetLayers().GetTracklog();
    GpsPosition p{};
    p.satellitesUsed = 0xFFFE;
    // Both positions are given in longitude and latitude, with the UTM system as the map's.
    ASSERT_TRUE(track.AppendPosition(utm, {14.5, 47.0, 0, 0}, {14.5, 47.0, 0, 0}, {}, p));
    ASSERT_TRUE(track.AppendPosition(utm, {15.5, 47.5, 0, 0}, {15.5, 47.5, 0, 0}, {}, p));
    track.CloseFile();
    track.SetVisible(true);
    Command(ID_VIEW_ZOOMFULLEXTENT);
    // The two points in map units lie inside the extent shown, which is a
    // few kilometres across, not a few degrees.
    const CDoubleRect e = view_->GetExtent();
    for (const auto& ll : {std::pair{14.5, 47.0}, std::pair{15.5, 47.5}}) {
        double x, y;
        utm->GeographicToProjected(ll.first, ll.second, &x, &y);
        EXPECT_TRUE(e.xmin <= x && x <= e.xmax && e.ymin <= y && y <= e.ymax) << x << " " << y;
    }
    // The UTM extent is in metres. The two points are one degree of longitude apart at about 47°
    // north, roughly 76 km, so the view should span tens to hundreds of kilometres.
    EXPECT_GT(e.xmax - e.xmin, 50000);
    EXPECT_LT(e.xmax - e.xmin, 500000);
    // Hides the tracklog again after the check.
    track.SetVisible(false);
}

// A view command that changes what the map document holds marks it changed,
// so that closing offers to save it: a map bookmark created or deleted, the
// scale bar shown or hidden (none did). A global bookmark goes to the
// bookmarks file instead, and one that cannot be saved is reported with the
// file's name (it was dropped without a word).
TEST_F(MapViewCommands, CommandsThatChangeTheDocumentMarkItChanged) {
    OpenView();
    CBookmarkList& list = mainWindow_.bookmarks;
    // The bookmarks file lies in a folder that does not exist, so saving global bookmarks fails.
    list.Load(u"\\NoSuchFolder\\ZarnipBookmarks.znx");
    doc_.SetModifiedFlag(false);
    win::ClearMessageBoxLog();
    // Queues a hook for the next modal dialog. The hook sets the Global box as asked and presses
    // OK.
    auto answer = [](bool global) {
        win::PushModalHook([global](HWND d) {
            CheckDlgButton(d, IDC_BOOKMARK_GLOBAL, global ? BST_CHECKED : BST_UNCHECKED);
            win::PressCaptionOk(d);
        });
    };

    answer(false);
    Command(ID_VIEW_CREATEBOOKMARK);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(doc_.IsModified()) << "a map bookmark";
    // A map bookmark is stored in the document, so nothing is written to the bookmarks file and no
    // box appears.
    EXPECT_TRUE(win::MessageBoxLog().empty());

    doc_.SetModifiedFlag(false);
    answer(true);
    Command(ID_VIEW_CREATEBOOKMARK);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_FALSE(doc_.IsModified()) << "a global bookmark";
    auto boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              u"The bookmarks could not be saved to '\\NoSuchFolder\\ZarnipBookmarks.znx'.");
    win::ClearMessageBoxLog();

    // The Bookmarks dialog: closed without a change, then a map bookmark
    // deleted.
    win::PushModalHook([](HWND d) { win::PressCaptionOk(d); });
    Command(ID_VIEW_MANAGEBOOKMARKS);
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_TRUE(win::MessageBoxLog().empty()) << "nothing to save";
    win::PushModalHook([](HWND d) {
        // Finds "Bookmark 1", the map bookmark made first, and selects it as a user would. It then
        // queues Yes for the confirmation, clicks Delete and closes.
        HWND box = GetDlgItem(d, 1199);
        const LRESULT at = SendMessage(box, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(u"Bookmark 1"));
        win::ListBoxUserSelect(box, static_cast<int>(at));
        win::QueueMessageBoxAnswers({IDYES});
        SendMessage(GetDlgItem(d, IDC_BOOKMARK_DELETE), BM_CLICK, 0, 0);
        win::PressCaptionOk(d);
    });
    Command(ID_VIEW_MANAGEBOOKMARKS);
    ASSERT_EQ(list.GetCount(), 1);
    // Only the global bookmark remains.
    EXPECT_TRUE(list.GetAt(0)->m_global);
    EXPECT_TRUE(doc_.IsModified()) << "a map bookmark deleted";

    doc_.SetModifiedFlag(false);
    // Whatever the starting state, the toggle must flip it and mark the document changed.
    const bool shown = doc_.IsScaleBarVisible();
    Command(ID_VIEW_TOGGLESCALEBAR);
    EXPECT_NE(doc_.IsScaleBarVisible(), shown);
    EXPECT_TRUE(doc_.IsModified()) << "the scale bar";
}

}  // namespace
