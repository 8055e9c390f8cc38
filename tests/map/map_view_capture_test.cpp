// Capture and editing as the user does it: whole gestures queued before
// they are dispatched, holds on the fake clock, menus answered by the
// pop-up responder, and the files read back by our reader and by shapelib's
// and GDAL's tools.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shp_engine.h"
#include "map/dialogs/vertex_dlg.h"
#include "platform/fs/fs.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "resources/zres.h"
#include "tests/map/edit_harness.h"

using namespace viewtest;

namespace {

class MapViewCapture : public EditHarness {
protected:
    void TearDown() override {
        win::SetPopupMenuResponder(nullptr);
        win::ClearModalHooks();
        EditHarness::TearDown();
    }
    void Tap(POINT p) {
        win::input::Gesture g;
        g.Down(0, View(), p).Up(30, View(), p);
        win::input::Play(g);
        Pump();
    }
    void Drag(std::vector<POINT> path) {
        win::input::Gesture g;
        uint32_t t = 0;
        g.Down(t, View(), path.front());
        for (size_t i = 1; i < path.size(); ++i) g.Move(t += 20, View(), path[i]);
        g.Up(t += 20, View(), path.back());
        win::input::Play(g);
        Pump();
    }
    // Down, held past the tap-and-hold time, up: the responder answers.
    void Hold(POINT p, std::function<void()> probe = nullptr) {
        win::input::Gesture g;
        g.Down(0, View(), p);
        if (probe) g.Probe(300, probe);
        g.Up(900, View(), p);
        win::input::Play(g);
        Pump();
    }
    DoublePoint MapOf(POINT p) const {
        DoublePoint m;
        view_->ScreenToMap(p.x, p.y, m.x, m.y);
        return m;
    }
    POINT PixelOf(double x, double y) const {
        int px, py;
        view_->MapToScreen(x, y, px, py);
        return POINT{px, py};
    }
    // Answers the next pop-up with `command` after recording which of
    // `ids` are greyed and checked.
    void Answer(UINT command) {
        win::SetPopupMenuResponder([this, command](HMENU menu, POINT, HWND) {
            menuStates_.clear();
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                UINT id = GetMenuItemID(menu, i);
                if (id == UINT(-1)) {
                    HMENU sub = GetSubMenu(menu, i);
                    for (int j = 0; sub && j < GetMenuItemCount(sub); ++j)
                        menuStates_[GetMenuItemID(sub, j)] =
                            GetMenuState(sub, GetMenuItemID(sub, j), MF_BYCOMMAND);
                } else {
                    menuStates_[id] = GetMenuState(menu, id, MF_BYCOMMAND);
                }
            }
            return command;
        });
    }
    bool Greyed(UINT id) { return (menuStates_.at(id) & MF_GRAYED) != 0; }
    bool Checked(UINT id) { return (menuStates_.at(id) & MF_CHECKED) != 0; }
    std::map<UINT, UINT> menuStates_;
};

// ---- capture, read back ----

TEST_F(MapViewCapture, EveryToolWritesThePenPointsAsOtherToolsReadThem) {
    OpenEditView();
    // A point.
    Command(1822);
    Tap({30, 40});
    EXPECT_EQ(Points(points_, 2), (std::vector<DoublePoint>{MapOf({30, 40})}));
    // A line dragged.
    Command(1823);
    Drag({{20, 200}, {60, 220}, {90, 230}});
    EXPECT_EQ(Points(lines_, 2), (std::vector<DoublePoint>{MapOf({20, 200}), MapOf({90, 230})}));
    // A polyline of motionless clicks, finished by its command.
    Command(1824);
    Tap({100, 100});
    Tap({130, 110});
    Tap({150, 90});
    Command(1824);
    EXPECT_EQ(Points(lines_, 3),
              (std::vector<DoublePoint>{MapOf({100, 100}), MapOf({130, 110}), MapOf({150, 90})}));
    // A polygon finished by a tap on its first vertex.
    Command(1827);
    Tap({160, 160});
    Tap({200, 160});
    Tap({200, 200});
    Tap({160, 160});
    ASSERT_EQ(ShpGetRecordCount(polygons_->GetHandle()), 3);
    auto ring = Points(polygons_, 2);
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring.front(), ring.back());
    // A rectangle, a circle and an ellipse.
    Command(1826);
    Drag({{20, 250}, {50, 280}});
    EXPECT_EQ(PointCount(polygons_, 3), 5);
    Command(1829);
    Drag({{120, 250}, {135, 260}});
    EXPECT_EQ(PointCount(polygons_, 4), 101);
    Command(1828);
    Drag({{200, 250}, {220, 262}});
    EXPECT_EQ(PointCount(polygons_, 5), 101);
    EXPECT_NEAR(Bounds(polygons_, 5).xmin, MapOf({180, 0}).x, 1e-9);
    // Freehand: the n points the pen moved through, the polygon closed
    // with n + 1.
    Command(1825);
    Drag({{10, 120}, {20, 125}, {30, 118}, {40, 130}});
    EXPECT_EQ(Points(lines_, 4),
              (std::vector<DoublePoint>{MapOf({20, 125}), MapOf({30, 118}), MapOf({40, 130})}));
    Command(1830);
    Drag({{60, 60}, {90, 60}, {90, 90}, {60, 90}, {50, 75}});
    ring = Points(polygons_, 6);
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front(), ring.back());
    // Every layer reads without complaint; the rings are already wound the
    // way other programs write them.
    for (const char* name : {"pts", "lines", "polys"}) {
        std::string info = Tool(std::string("ogrinfo -ro -al -q d/") + name + ".shp");
        EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    }
    EXPECT_EQ(Tool("shprewind d/polys.shp d/rewound.shp >/dev/null; cmp d/polys.shp d/rewound.shp "
                   "&& echo same"),
              "same\n");
    EXPECT_EQ(DbfRows("polys"), 7);
    // Each new feature was selected and shown in its form.
    EXPECT_EQ(shell_.sheets.size(), 9u);
}

// The sample map as a new user finds it: a polygon drawn into its empty
// edit layer is its first record, GDAL reads it, and it is there when the
// map is opened again.
TEST_F(MapViewCapture, APolygonOnTheSampleMapIsThereWhenTheMapOpensAgain) {
    UseBuiltInLayerClass(LayerKind::Shape);
    const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
    ASSERT_TRUE(ShellIn("Samples", "cp '" + samples + "'/* ."));
    ASSERT_TRUE(doc_.OnOpenDocument(u"\\Samples\\Sample.znm"));
    CreateView();
    CLayer* layer = doc_.GetLayers().GetEditLayer(DisplayClass::Polygon);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetName(), u"Polygons");
    Command(1827);
    const POINT corners[] = {{60, 60}, {180, 70}, {140, 170}};
    for (POINT p : corners) Tap(p);
    Tap(corners[0]);
    EXPECT_TRUE(Beeps().empty() || Beeps().back() != 0x10u);
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{layer, 0}));
    const std::vector<DoublePoint> ring = {MapOf(corners[0]), MapOf(corners[1]), MapOf(corners[2]),
                                           MapOf(corners[0])};
    EXPECT_EQ(Points(static_cast<CShapeLayer*>(layer), 0), ring);
    doc_.GetLayers().RemoveAll();
    EXPECT_NE(Tool("ogrinfo -ro -al -so Samples/Polygons.shp").find("Feature Count: 1"),
              std::string::npos);
    EXPECT_EQ(Tool("ogrinfo -ro -al -q Samples/Polygons.shp").find("ERROR"), std::string::npos);
    CMapDoc again;
    ASSERT_TRUE(again.OnOpenDocument(u"\\Samples\\Sample.znm"));
    auto* polygons =
        dynamic_cast<CShapeLayer*>(again.GetLayers().GetEditLayer(DisplayClass::Polygon));
    ASSERT_NE(polygons, nullptr);
    ASSERT_EQ(ShpGetRecordCount(polygons->GetHandle()), 1);
    EXPECT_EQ(Points(polygons, 0), ring);
}

TEST_F(MapViewCapture, APolylineFiresSelectionAndAddedAndACancelledFormLeavesNothing) {
    OpenEditView();
    Command(1824);
    Tap({100, 100});
    Tap({130, 110});
    script_.events.clear();
    Command(1824);
    std::vector<std::pair<int, bool>> events;
    for (const auto& e : script_.events)
        if (e.id != kEventOnAfterDraw) events.push_back({e.id, e.source == mapObject_});
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{kEventOnSelectionChanged, true},
                                                         {kEventOnFeatureAdded, true},
                                                         {kEventOnFeatureAdded, false}}));
    // Cancelled: the new line is gone, nothing selected, no event.
    shell_.sheetResult = false;
    Command(1824);
    Tap({100, 150});
    Tap({130, 150});
    script_.events.clear();
    Command(1824);
    EXPECT_EQ(ShpGetRecordCount(lines_->GetHandle()), 3);
    EXPECT_EQ(Selected().first, nullptr);
    EXPECT_EQ(ScriptEventsWith(kEventOnFeatureAdded), 0);
    EXPECT_EQ(DbfRows("lines"), 3);
}

// ---- selection ----

TEST_F(MapViewCapture, TheSelectToolPicksByTheEditLayersPriority) {
    OpenEditView();
    // Six places far apart along a row, each with its own neighbours.
    struct Case {
        const char* name;
        double pointAt;  // distance of a point, < 0 none
        double lineAt;   // distance of a line, < 0 none
        bool polygon;    // inside a small polygon
        CLayer* expect;
    };
    const Case cases[] = {
        {"point under the pen", 0, 0.25, false, points_},
        {"nearer line", 0.5, 0.25, false, lines_},
        {"nearer point", 0.5, 0.75, false, points_},
        {"equal: the line", 0.5, 0.5, false, lines_},
        {"inside a polygon", -1, -1, true, polygons_},
        {"nothing", -1, -1, false, nullptr},
    };
    std::vector<POINT> taps;
    std::vector<int> expectedRecord;
    for (size_t k = 0; k < std::size(cases); ++k) {
        POINT tap{20 + 40 * int(k), 60};
        taps.push_back(tap);
        DoublePoint m = MapOf(tap);
        const Case& c = cases[k];
        int record = -1;
        if (c.pointAt >= 0) {
            int r = ShpAppendPointXY(points_->GetHandle(), m.x + c.pointAt, m.y);
            if (c.expect == points_) record = r;
        }
        if (c.lineAt >= 0) {
            int r = ShpAppendSegment(lines_->GetHandle(), {m.x - 1, m.y + c.lineAt},
                                     {m.x + 1, m.y + c.lineAt});
            if (c.expect == lines_) record = r;
        }
        if (c.polygon)
            record = ShpAppendRectangle(polygons_->GetHandle(),
                                        CDoubleRect(m.x - 3, m.y - 3, m.x + 3, m.y + 3));
        expectedRecord.push_back(record);
    }
    Command(1820);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        mainWindow_.toolButtonImages.clear();
        script_.events.clear();
        Tap(taps[k]);
        EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{cases[k].expect, expectedRecord[k]}));
        EXPECT_EQ(ScriptEventsWith(kEventOnSelectionChanged), 1);
        const UINT image = cases[k].expect == points_  ? 1822
                           : cases[k].expect == lines_ ? 1824
                                                       : 1827;
        if (cases[k].expect)
            EXPECT_EQ(mainWindow_.toolButtonImages, std::vector<UINT>{image});
        else
            EXPECT_TRUE(mainWindow_.toolButtonImages.empty());
    }
    // A double tap on a feature opens its properties.
    win::input::Gesture g;
    g.Down(0, View(), taps[0])
        .Up(30, View(), taps[0])
        .Down(120, View(), taps[0])
        .Up(150, View(), taps[0]);
    shell_.sheets.clear();
    win::input::Play(g);
    Pump();
    ASSERT_EQ(shell_.sheets.size(), 1u);
    EXPECT_EQ(shell_.sheets[0].mode, 2);
    EXPECT_EQ(shell_.sheets[0].record, expectedRecord[0]);
    EXPECT_EQ(shell_.sheets[0].layer, points_);
}

TEST_F(MapViewCapture, TheRecordTheUserTappedIsTheOneEditedAndDeleted) {
    OpenEditView();
    // Records 0 and 1 of the points differ: tap record 1.
    Command(1820);
    Tap(PixelOf(70, 80));
    ASSERT_EQ(Selected(), (std::pair<CLayer*, int>{points_, 1}));
    const std::string first = RecordBytes(points_, 0);
    win::QueueMessageBoxAnswers({IDYES});
    Command(1017);
    EXPECT_EQ(RecordBytes(points_, 0), first);
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), 1);
    Tap(PixelOf(20, 30));
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{points_, 0}));
}

// ---- sketch rules and the "Vertex Add" menu ----

TEST_F(MapViewCapture, ShortSketchesAddNothingAndThreeCornersMakeAPolygon) {
    OpenEditView();
    Command(1824);
    Tap({100, 100});
    Command(1824);
    EXPECT_EQ(ShpGetRecordCount(lines_->GetHandle()), 2);
    Command(1827);
    Tap({100, 100});
    Tap({140, 100});
    Command(1827);
    EXPECT_EQ(ShpGetRecordCount(polygons_->GetHandle()), 2);
    Command(1827);
    Tap({100, 100});
    Tap({140, 100});
    Tap({140, 140});
    Command(1827);
    EXPECT_EQ(ShpGetRecordCount(polygons_->GetHandle()), 3);
}

TEST_F(MapViewCapture, TheVertexAddMenuOnTapAndHold) {
    OpenEditView();
    dialogs_.vertices = true;
    Command(1824);
    Repaint();
    const std::vector<COLORREF> before = Client();
    // With no vertex: Delete Last Vertex and Angle/Length are greyed; the
    // dots of the hold show on the view and are gone afterwards.
    bool dotsSeen = false;
    Answer(0);
    Hold({100, 100}, [&] { dotsSeen = Client() != before; });
    EXPECT_TRUE(dotsSeen);
    EXPECT_EQ(Client(), before);
    EXPECT_TRUE(Greyed(1041));
    EXPECT_TRUE(Greyed(1046));
    EXPECT_FALSE(Greyed(1044));
    EXPECT_TRUE(Greyed(1045));  // the GPS is closed
    EXPECT_EQ(view_->GetSketch().Count(), 0);
    // Absolute X,Y through the Vertex dialog.
    win::PushModalHook([](HWND dialog) {
        SetWindowText(GetDlgItem(dialog, IDC_VERTEX_X), u"12.5");
        SetWindowText(GetDlgItem(dialog, IDC_VERTEX_Y), u"40");
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    Answer(1044);
    Hold({100, 100});
    ASSERT_EQ(view_->GetSketch().Count(), 1);
    EXPECT_EQ(view_->GetSketch().Vertices()[0].x, 12.5);
    EXPECT_EQ(view_->GetSketch().Vertices()[0].y, 40);
    // Angle/Length needs a projected map.
    Answer(0);
    Hold({150, 150});
    EXPECT_TRUE(Greyed(1046));
    EXPECT_FALSE(Greyed(1041));
    Tap({150, 150});
    ASSERT_EQ(view_->GetSketch().Count(), 2);
    clock_.Advance(1000);  // no double tap with what follows
    // Delete Last Vertex, then Finish Sketch with one vertex: nothing made.
    Answer(1041);
    Hold({150, 150});
    EXPECT_EQ(view_->GetSketch().Count(), 1);
    Answer(1047);
    Hold({150, 150});
    EXPECT_FALSE(view_->GetSketch().IsActive());
    EXPECT_EQ(view_->GetCurrentTool(), kToolNone);
    EXPECT_EQ(ShpGetRecordCount(lines_->GetHandle()), 2);
}

// ---- vertex editing ----

// A polygon is an outline whichever way its corners were tapped: both
// windings are written clockwise, valid to shapelib and one polygon of the
// same area to GDAL. Filed 2026-12: an anticlockwise tap order was written
// as a hole without an outline.
TEST_F(MapViewCapture, PolygonsTappedEitherWayAreValidAndOfEqualArea) {
    OpenEditView();
    polygons_->SetShowEditForm(false);
    const std::vector<POINT> clockwise = {{100, 100}, {180, 100}, {180, 170}, {100, 170}};
    for (bool reverse : {false, true}) {
        std::vector<POINT> taps = clockwise;
        if (reverse) std::reverse(taps.begin(), taps.end());
        Command(1827);
        for (POINT p : taps) Tap(p);
        Tap(taps.front());  // closes it
    }
    ASSERT_EQ(ShpGetRecordCount(polygons_->GetHandle()), 4);
    EXPECT_EQ(Points(polygons_, 2).size(), 5u);
    const std::string validate = Tool("shpdump -validate d/polys.shp");
    EXPECT_NE(validate.find("0 object has invalid ring orderings"), std::string::npos) << validate;
    const std::string areas = Tool(
        "ogrinfo -ro -q -sql 'SELECT OGR_GEOM_AREA AS a FROM polys WHERE FID >= 2' d/polys.shp "
        "| grep 'a (Real)'");
    const double side = MapOf({180, 170}).x - MapOf({100, 100}).x;
    const double height = MapOf({100, 100}).y - MapOf({180, 170}).y;
    double a1 = 0, a2 = 0;
    ASSERT_EQ(std::sscanf(areas.c_str(), " a (Real) = %lf a (Real) = %lf", &a1, &a2), 2) << areas;
    EXPECT_NEAR(a1, side * height, 1e-9 * side * height);
    EXPECT_EQ(a1, a2);
    // Each is one ring with no hole.
    const std::string wkt = Tool("ogrinfo -ro -al -q d/polys.shp | grep POLYGON | tail -2");
    EXPECT_EQ(wkt.find("),("), std::string::npos) << wkt;
    EXPECT_EQ(wkt.find("MULTI"), std::string::npos) << wkt;
}

// A vertex moved across its ring turns the ring over: the edit is written
// with the rings wound again, the outline clockwise and the hole
// anticlockwise, with the heights going with their points.
TEST_F(MapViewCapture, AVertexMovedAcrossItsRingLeavesTheRingsWoundAsTheFormatSays) {
    MakeFixtures();
    // An outline 0..40 with a triangular hole, both written right.
    ASSERT_TRUE(ShellIn("d",
                        "shpadd polys 0 0 0 40 40 40 40 0 0 0 + 10 10 30 10 20 30 10 10 "
                        ">/dev/null && dbfadd polys.dbf G3 >/dev/null"));
    ASSERT_NE(OpenShapefileView({"polys", "lines", "pts"}), nullptr);
    AddEditLayers();
    ASSERT_NE(Tool("shpdump -validate d/polys.shp").find("0 object has invalid"),
              std::string::npos);
    view_->SelectFeature(polygons_, 2, true);
    // The hole's apex (20, 30), point 7, dragged below its base: the hole
    // now runs the other way round.
    ASSERT_TRUE(view_->SetVertex(7, SketchVertex{20, 5, 0, kNoDataMeasure}));
    const std::string validate = Tool("shpdump -validate d/polys.shp");
    EXPECT_NE(validate.find("0 object has invalid ring orderings"), std::string::npos) << validate;
    const std::string wkt = Tool("ogrinfo -ro -al -q d/polys.shp | grep POLYGON | tail -1");
    EXPECT_NE(wkt.find("POLYGON ((0 0,0 40,40 40,40 0,0 0),("), std::string::npos) << wkt;
    EXPECT_NE(wkt.find("20 5"), std::string::npos) << wkt;
    // And the same ring moved whole with the box stays as it is.
    ASSERT_TRUE(view_->MoveOrResizeFeature(CDoubleRect(50, 50, 90, 90), false));
    EXPECT_NE(Tool("shpdump -validate d/polys.shp").find("0 object has invalid"),
              std::string::npos);
}

TEST_F(MapViewCapture, VertexEditingWithThePen) {
    OpenEditView();
    Command(1820);
    Tap(PixelOf(20, 20));  // on line L1 (10 20 - 30 20 - 30 40)
    ASSERT_EQ(Selected(), (std::pair<CLayer*, int>{lines_, 0}));
    Command(1821);
    lines_->SetVertexMoving(true);
    // Drag the middle vertex.
    const POINT corner = PixelOf(30, 20);
    const POINT to{corner.x + 12, corner.y + 7};
    Drag({corner, {corner.x + 5, corner.y + 3}, to});
    EXPECT_EQ(Points(lines_, 0)[1], MapOf(to));
    // Menu 349 away from the vertices: Insert Vertex grows the record,
    // which moves to the end with its row.
    const POINT start = PixelOf(10, 20);
    const POINT middle{(start.x + to.x) / 2, (start.y + to.y) / 2};
    Answer(1048);
    Hold(middle);
    EXPECT_FALSE(Greyed(1048));
    EXPECT_TRUE(Greyed(1051));
    EXPECT_TRUE(Checked(1052));
    EXPECT_FALSE(Checked(1061));
    ASSERT_EQ(Selected(), (std::pair<CLayer*, int>{lines_, 2}));
    EXPECT_EQ(Points(lines_, 2).size(), 4u);
    EXPECT_EQ(Tool("dbfdump d/lines.dbf"),
              "NAME                 \nL1                   (DELETED)\nL2                   \n"
              "L1                   \n");
    // Menu 347 on a vertex; Delete Vertex removes it.
    Answer(1040);
    Hold(to);
    EXPECT_FALSE(Greyed(1042));
    EXPECT_TRUE(Greyed(1043));
    EXPECT_EQ(Points(lines_, 2).size(), 3u);
    // "Add To Tail" twice turns the mode off; once, a click adds at the tail.
    const POINT away{210, 280};
    Answer(1049);
    Hold(away);
    EXPECT_EQ(view_->GetVertexAddMode(), VertexAddMode::Tail);
    Answer(1049);
    Hold(away);
    EXPECT_TRUE(Checked(1049));
    EXPECT_EQ(view_->GetVertexAddMode(), VertexAddMode::Off);
    Answer(1049);
    Hold(away);
    Tap({200, 40});
    EXPECT_EQ(Points(lines_, Selected().second).back(), MapOf({200, 40}));
    // A triangle keeps its three corners: Delete Vertex beeps.
    view_->SelectFeature(polygons_, 1, false);
    Pump();
    const std::string triangle = RecordBytes(polygons_, 1);
    Answer(1040);
    Hold(PixelOf(60, 30));
    EXPECT_EQ(RecordBytes(polygons_, 1), triangle);
    EXPECT_EQ(Beeps().back(), 0x30u);
    // On a point: Delete Vertex greyed, Feature Sizing and Vertex Moving too.
    view_->SelectFeature(points_, 0, false);
    Pump();
    Answer(0);
    Hold(PixelOf(20, 30));
    EXPECT_TRUE(Greyed(1040));
}

TEST_F(MapViewCapture, MovingAndResizingWithTheBox) {
    OpenEditView();
    view_->SelectFeature(polygons_, 0, true);  // the square 10..30
    polygons_->SetFeatureMoving(true);
    polygons_->SetFeatureSizing(true);
    Command(1821);
    const double scale = view_->GetXScale();
    const CDoubleRect before = Bounds(polygons_, 0);
    // A 10-pixel drag inside the box moves every vertex by 10 / scale.
    const POINT inside = PixelOf(15, 15);
    Drag({inside, {inside.x + 4, inside.y}, {inside.x + 10, inside.y}});
    const CDoubleRect moved = Bounds(polygons_, 0);
    EXPECT_DOUBLE_EQ(moved.xmin, before.xmin + 10 / scale);
    EXPECT_DOUBLE_EQ(moved.xmax, before.xmax + 10 / scale);
    EXPECT_EQ(moved.ymin, before.ymin);
    // The right handle dragged to twice the width keeps the left edge.
    view_->GetTracker();
    int left, top, right, bottom;
    view_->MapToScreen(moved.xmin, moved.ymax, left, top);
    view_->MapToScreen(moved.xmax, moved.ymin, right, bottom);
    const int grow = view_->GetVertexMarkerSize() + 1;
    const POINT handle{right + grow, (top + bottom) / 2};
    const int width = right - left;
    Drag({handle, {handle.x + width / 2, handle.y}, {handle.x + width, handle.y}});
    const CDoubleRect resized = Bounds(polygons_, 0);
    EXPECT_DOUBLE_EQ(resized.xmin, moved.xmin);
    EXPECT_NEAR(resized.xmax - resized.xmin, 2 * (moved.xmax - moved.xmin), 1.0 / scale);
    EXPECT_EQ(resized.ymin, moved.ymin);
    EXPECT_EQ(resized.ymax, moved.ymax);
    // A horizontal line resized: its y stays, nothing is NaN.
    view_->SelectFeature(lines_, 1, true);  // (40 50) - (60 50)
    lines_->SetFeatureSizing(true);
    Pump();
    view_->MapToScreen(40, 50, left, top);
    view_->MapToScreen(60, 50, right, bottom);
    const POINT lineHandle{right + grow, top};
    Drag({lineHandle, {lineHandle.x + 20, lineHandle.y + 15}});
    auto line = Points(lines_, 1);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].y, 50);
    EXPECT_EQ(line[1].y, 50);
    EXPECT_EQ(Tool("shpdump d/lines.shp").find("nan"), std::string::npos);
    // A point moved by the box and then dragged by its vertex.
    view_->SelectFeature(points_, 0, true);
    points_->SetFeatureMoving(true);
    Pump();
    const POINT p = PixelOf(20, 30);
    Drag({p, {p.x + 6, p.y + 4}});
    EXPECT_EQ(Points(points_, 0), (std::vector<DoublePoint>{MapOf({p.x + 6, p.y + 4})}));
}

// ---- failed writes under the pen ----

// A record as a reader lists it: its NAME and its vertices.
struct Listed {
    std::string name;
    std::vector<double> coords;
};
using Listing = std::vector<Listed>;

// The shapes of a `shpdump -precision 17` listing: index and x, y of each vertex.
std::vector<std::pair<int, std::vector<double>>> DumpShapes(const std::string& out) {
    std::vector<std::pair<int, std::vector<double>>> shapes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Shape:", 0) == 0) {
            shapes.push_back({atoi(line.c_str() + 6), {}});
            continue;
        }
        const size_t p = line.find('(');
        if (shapes.empty() || p == std::string::npos || line.find("Bounds") != std::string::npos ||
            line.find(" to ") != std::string::npos)
            continue;
        char* end;
        const double x = strtod(line.c_str() + p + 1, &end);
        while (*end == ',' || *end == ' ') ++end;
        shapes.back().second.push_back(x);
        shapes.back().second.push_back(strtod(end, nullptr));
    }
    return shapes;
}

bool SameListing(const Listing& a, const Listing& b, double tolerance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].coords.size() != b[i].coords.size()) return false;
        for (size_t k = 0; k < a[i].coords.size(); ++k)
            if (std::fabs(a[i].coords[k] - b[i].coords[k]) >
                tolerance * std::max(1.0, std::fabs(b[i].coords[k])))
                return false;
    }
    return true;
}

std::string Print(const Listing& l) {
    std::string out;
    for (const Listed& f : l) {
        out += f.name + ":";
        for (double c : f.coords) out += " " + std::to_string(c);
        out += "\n";
    }
    return out;
}

class MapViewWriteFaults : public MapViewCapture {
protected:
    // The files as made, nothing selected, no sketch and no vertex-add mode.
    void Fresh() {
        // A tap where the last one was is no double tap a second later.
        clock_.Advance(1000);
        ResetFiles();
        view_->ClearSelection();
        view_->GetSketch().SetKind(SketchKind::None);
        view_->SetVertexAddMode(VertexAddMode::Off);
        view_->SetCurrentTool(kToolPan);
        win::SetPopupMenuResponder(nullptr);
        Pump();
    }
    // The live records of a layer as our reader gives them, from a handle of
    // its own; *shapes: every record by index (deleted ones empty).
    Listing Ours(const std::string& name, std::vector<std::vector<double>>* shapes = nullptr) {
        Listing out;
        ShpHandle h = ShpOpen(text::FromUtf8("\\d\\" + name + ".shp").c_str(), 0);
        EXPECT_NE(h, nullptr);
        if (!h) return out;
        for (int i = 0; i < ShpGetRecordCount(h); ++i) {
            std::vector<double> coords;
            if (!ShpIsRecordDeleted(h, i)) {
                ShapeRecord* r = ShpReadShape(h, i);
                EXPECT_NE(r, nullptr) << i;
                if (r && DbfReadRecord(ShpGetTable(h), i)) {
                    const uint8_t* p = ShapeGetPoints(r);
                    for (int k = 0; k < ShpGetPointCount(r); ++k) {
                        const DoublePoint v =
                            p ? ShapeLoadPoint(p, k) : ShapeLoadPoint(ShapeBytes(r) + 4, 0);
                        coords.push_back(v.x);
                        coords.push_back(v.y);
                    }
                    std::string label = text::ToUtf8(DbfGetString(ShpGetTable(h), 0));
                    while (!label.empty() && label.back() == ' ') label.pop_back();
                    out.push_back({label, coords});
                }
            }
            if (shapes) shapes->push_back(coords);
        }
        ShpClose(h);
        return out;
    }
    // GDAL's listing.
    Listing Theirs(const std::string& name, std::string* errors) {
        Listing out;
        const std::string info = Tool("ogrinfo -ro -al -q d/" + name + ".shp");
        if (info.find("ERROR") != std::string::npos) *errors = info;
        std::istringstream in(info);
        std::string line, label;
        while (std::getline(in, line)) {
            const size_t named = line.find("NAME (String) = ");
            if (named != std::string::npos) {
                label = line.substr(named + 16);
                if (label == "(null)") label.clear();
                continue;
            }
            const size_t open = line.find('(');
            if (line.rfind("  POINT", 0) != 0 && line.rfind("  LINESTRING", 0) != 0 &&
                line.rfind("  POLYGON", 0) != 0)
                continue;
            Listed f{label, {}};
            const char* c = line.c_str() + open;
            while (*c) {
                if ((*c >= '0' && *c <= '9') || *c == '-') {
                    char* end;
                    f.coords.push_back(strtod(c, &end));
                    c = end;
                } else {
                    ++c;
                }
            }
            out.push_back(f);
        }
        return out;
    }
    // Our reader, GDAL and shpdump agree on the layer, and give `old` or
    // `edited`; dbfdump reads the table.
    void ExpectOldOrNew(const std::string& name, const Listing& old, const Listing& edited) {
        std::vector<std::vector<double>> shapes;
        const Listing ours = Ours(name, &shapes);
        EXPECT_TRUE(SameListing(ours, old, 0) || SameListing(ours, edited, 0)) << Print(ours);
        const ToolsRead& theirs = ReadByTools(name);
        EXPECT_EQ(theirs.errors, "");
        EXPECT_TRUE(SameListing(theirs.gdal, ours, 1e-13)) << Print(theirs.gdal) << "ours:\n"
                                                           << Print(ours);
        // shpdump lists the shapes by index up to a deleted one in the middle
        // (its entry keeps the offset with length 0); GDAL and our reader
        // take a record whose row is marked deleted as deleted.
        for (const auto& [index, flat] : theirs.dump) {
            ASSERT_LT(size_t(index), shapes.size());
            if (shapes[size_t(index)].empty()) continue;
            EXPECT_EQ(flat, shapes[size_t(index)]) << "record " << index;
        }
    }

private:
    // What GDAL, shpdump and dbfdump make of a layer's files, once for each
    // state of them (boxes in the headers and the table's date aside, which
    // none of them lists).
    struct ToolsRead {
        Listing gdal;
        std::vector<std::pair<int, std::vector<double>>> dump;
        std::string errors;
    };
    const ToolsRead& ReadByTools(const std::string& name) {
        Snapshot now = Take(name);
        for (std::string* header : {&now.shp, &now.shx})
            if (header->size() >= 100) header->replace(36, 64, 64, '\0');
        if (now.dbf.size() >= 4) now.dbf.replace(1, 3, 3, '\0');
        const std::string key = name + '\n' + now.shp + '\n' + now.shx + '\n' + now.dbf;
        auto it = read_.find(key);
        if (it != read_.end()) return it->second;
        ToolsRead t;
        t.gdal = Theirs(name, &t.errors);
        t.errors += Tool("dbfdump d/" + name + ".dbf >/dev/null || echo dbfdump failed");
        t.dump = DumpShapes(Tool("shpdump -precision 17 d/" + name + ".shp"));
        return read_.emplace(key, t).first->second;
    }
    std::map<std::string, ToolsRead> read_;
};

// Every gesture that writes, with each of its writes refused in turn and
// with a disk that fills up at every few bytes of it: the user hears of
// the failure, the record the gesture changes reads old or new alike for
// our reader, GDAL and shpdump, every other record is byte for byte as it
// was, the tools open the files, and the selection and the sketch are
// still there for another try. (Moves and resizes by the box write as a
// moved vertex does; their failures are in map_view_edit_test.)
TEST_F(MapViewWriteFaults, EveryGestureThatWritesSurvivesAFullDiskAndARefusedWrite) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void()> setup;
        std::function<void()> gesture;
        int changed;  // the record the gesture changes, -1 for a new one
    };
    auto selectAndEdit = [this](CShapeLayer* EditHarness::*layer, int record) {
        return [this, layer, record] {
            view_->SelectFeature(this->*layer, record, true);
            (this->*layer)->SetVertexMoving(true);
            Command(1821);
            Pump();
        };
    };
    const std::vector<Case> cases = {
        {"point", "pts", [this] { Command(1822); },
         [this] {
             Tap({30, 40});
         },
         -1},
        {"line", "lines", [this] { Command(1823); },
         [this] {
             Drag({{20, 200}, {60, 220}, {90, 230}});
         },
         -1},
        {"polyline", "lines",
         [this] {
             Command(1824);
             Tap({100, 100});
             Tap({130, 110});
             Tap({150, 90});
         },
         [this] { Command(1824); }, -1},
        {"polygon", "polys",
         [this] {
             Command(1827);
             Tap({160, 160});
             Tap({200, 160});
             Tap({200, 200});
         },
         [this] {
             Tap({160, 160});
         },
         -1},
        {"rectangle", "polys", [this] { Command(1826); },
         [this] {
             Drag({{20, 250}, {50, 280}});
         },
         -1},
        {"circle", "polys", [this] { Command(1829); },
         [this] {
             Drag({{120, 250}, {135, 260}});
         },
         -1},
        {"ellipse", "polys", [this] { Command(1828); },
         [this] {
             Drag({{200, 250}, {220, 262}});
         },
         -1},
        {"freehand line", "lines", [this] { Command(1825); },
         [this] {
             Drag({{10, 120}, {20, 125}, {30, 118}, {40, 130}});
         },
         -1},
        {"freehand polygon", "polys", [this] { Command(1830); },
         [this] {
             Drag({{60, 60}, {90, 60}, {90, 90}, {60, 90}, {50, 75}});
         },
         -1},
        {"drag a vertex", "lines", selectAndEdit(&EditHarness::lines_, 0),
         [this] {
             const POINT corner = PixelOf(30, 20);
             Drag({corner, {corner.x + 5, corner.y + 3}, {corner.x + 12, corner.y + 7}});
         },
         0},
        {"insert a vertex", "lines", selectAndEdit(&EditHarness::lines_, 0),
         [this] {
             const POINT a = PixelOf(10, 20), b = PixelOf(30, 20);
             Answer(1048);
             Hold({(a.x + b.x) / 2, a.y + 1});
         },
         0},
        {"delete a vertex", "lines", selectAndEdit(&EditHarness::lines_, 0),
         [this] {
             Answer(1040);
             Hold(PixelOf(30, 20));
         },
         0},
        {"add at the tail", "lines",
         [this, selectAndEdit] {
             selectAndEdit(&EditHarness::lines_, 1)();
             Answer(1049);
             Hold({210, 280});
         },
         [this] {
             Tap({200, 40});
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the gesture writes when nothing fails.
        Fresh();
        const Listing old = Ours(c.file);
        c.setup();
        c.gesture();
        const Listing edited = Ours(c.file);
        ASSERT_FALSE(SameListing(old, edited, 0));
        // Each write refused in turn, then the disk full after a number of
        // bytes that grows by half each time.
        for (int mode = 0; mode < 2; ++mode) {
            bool done = false;
            for (int step = 0; step < 400 && !done; ++step) {
                // 0, 1, 2, 3, 4, 6, 8, 12, 16, ... bytes.
                const uint64_t budget =
                    step < 2 ? uint64_t(step) : uint64_t(step % 2 ? 3 : 2) << ((step - 2) / 2);
                SCOPED_TRACE(testing::Message() << (mode ? "budget " : "refused write ")
                                                << (mode ? budget : uint64_t(step + 1)));
                Fresh();
                c.setup();
                const auto selected = Selected();
                const SketchKind kind = view_->GetSketch().Kind();
                const int vertices = view_->GetSketch().Count();
                const Snapshot before = Take(c.file);
                const size_t beeps = Beeps().size();
                if (mode == 0)
                    fs::test::FailNthWrite(step + 1);
                else
                    fs::test::SetWriteBudget(budget);
                c.gesture();
                const bool reached = mode == 1 || !fs::test::WriteFaultPending();
                fs::test::Reset();
                const bool reported = Beeps().size() > beeps;
                if (!reported) {
                    EXPECT_TRUE(mode == 1 || !reached) << "a refused write went unreported";
                    EXPECT_TRUE(SameListing(Ours(c.file), edited, 0));
                    done = true;
                    continue;
                }
                EXPECT_EQ(Selected(), selected);
                EXPECT_EQ(view_->GetSketch().Kind(), kind);
                EXPECT_EQ(view_->GetSketch().Count(), vertices);
                ExpectRecordsKept(c.file, before, c.changed);
                ExpectOldOrNew(c.file, old, edited);
            }
            EXPECT_TRUE(done);
        }
    }
}

// The form cancelled on a disk that refuses the delete: the new record
// stays as written (or goes), every other record is as it was, and the
// tools read the files.
TEST_F(MapViewWriteFaults, ACancelledFormOnAFullDiskLeavesTheFilesReadable) {
    for (int mode = 0; mode < 2; ++mode) {
        bool done = false;
        for (int step = 0; step < 60 && !done; ++step) {
            SCOPED_TRACE(testing::Message() << (mode ? "budget " : "refused write ") << step);
            Fresh();
            Snapshot before;
            Listing added;
            shell_.onSheet = [&](CLayer*, int, int) {
                before = Take("pts");
                added = Ours("pts");
                if (mode == 0)
                    fs::test::FailNthWrite(step + 1);
                else
                    fs::test::SetWriteBudget(uint64_t(step) * 5);
                return false;
            };
            const Listing old = Ours("pts");
            const size_t beeps = Beeps().size();
            Command(1822);
            Tap({30, 40});
            shell_.onSheet = nullptr;
            const bool reached = mode == 1 || !fs::test::WriteFaultPending();
            fs::test::Reset();
            if (Beeps().size() == beeps) {
                EXPECT_TRUE(mode == 1 || !reached);
                EXPECT_TRUE(SameListing(Ours("pts"), old, 0));
                done = true;
                continue;
            }
            ASSERT_EQ(added.size(), old.size() + 1);
            EXPECT_EQ(Selected().first, nullptr);
            ExpectRecordsKept("pts", before, 2);
            ExpectOldOrNew("pts", added, old);
        }
        EXPECT_TRUE(done);
    }
}

}  // namespace
