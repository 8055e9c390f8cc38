// Drawing of the shapefile layer: against gdal_rasterize's burn of the public
// samples, label placement, classes, the spatial index and progress copies;
// and the map grid on small surfaces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "core/user_abort.h"
#include "crs/coord_sys.h"
#include "crs/coord_text.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_draw.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/shp_visit.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/layers/system_layer.h"
#include "platform/sys/thread.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "tests/map/map_doubles.h"
#include "tests/platform/gdi_picture.h"

namespace {

using gditest::Canvas;
using gditest::kBlack;
using gditest::kBlue;
using gditest::kRed;
using gditest::kWhite;

const std::string kData = ZN_TEST_DATA;

// ---- the nearest segment and line labels ----

TEST(NearestSegment, Table) {
    struct Case {
        const char* what;
        POINT c;
        std::vector<POINT> points;
        int segment;
        POINT foot;
    };
    // In "nearer of two", (9, 4) lies 4 from segment 0 but 1 from segment 1, so segment 1 with
    // foot (10, 4) wins. In "ties", (5, 5) is 5 from each of the four segments and the first is
    // kept. In "far coordinates", squared distances reach about 2^54, well beyond a 32-bit int.
    const Case cases[] = {
        {"on the segment", {5, 0}, {{0, 0}, {10, 0}, {10, 10}}, 0, {5, 0}},
        {"no foot inside", {20, 20}, {{0, 0}, {10, 0}}, -1, {}},
        {"nearer of two", {9, 4}, {{0, 0}, {10, 0}, {10, 10}}, 1, {10, 4}},
        {"zero-length segments passed", {5, 3}, {{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 1, {5, 0}},
        {"only zero length", {0, 0}, {{3, 3}, {3, 3}}, -1, {}},
        {"ties: the first wins", {5, 5}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, {5, 0}},
        {"far coordinates", {1 << 26, 1}, {{-(1 << 27), 0}, {1 << 27, 0}}, 0, {1 << 26, 0}},
        {"fewer than two points", {0, 0}, {{0, 0}}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The foot starts away from every expected value, so a foot left unwritten cannot pass by
        // chance.
        POINT foot{-1, -1};
        int s = NearestSegment(c.c, c.points.data(), static_cast<int>(c.points.size()), &foot);
        // The foot is compared only when a segment was found, because a result of -1 has no foot
        // to check.
        EXPECT_EQ(s, c.segment);
        if (s >= 0) {
            EXPECT_EQ(foot.x, c.foot.x);
            EXPECT_EQ(foot.y, c.foot.y);
        }
    }
}

// Each label is fitted on a 100 x 100 surface with a text 20 pixels wide. A line that runs right
// to left must give the same angle and start as its reverse.
TEST(LineLabels, UprightAndCentredOnTheFoot) {
    struct Case {
        const char* what;
        std::vector<POINT> points;
        int angle;
        POINT start;  // for a text 20 pixels wide
    };
    // For "left to right", the midpoint of (10, 50)-(90, 50) is x 50, and starting half the
    // 20-pixel text before it gives (40, 50). An expected angle of -1 marks a case that must not
    // be placed.
    const Case cases[] = {
        {"left to right", {{10, 50}, {90, 50}}, 0, {40, 50}},
        {"right to left", {{90, 50}, {10, 50}}, 0, {40, 50}},
        {"45 degrees", {{10, 90}, {90, 10}}, 450, {43, 57}},
        {"120 degrees is turned", {{60, 44}, {40, 10}}, 3004, {45, 19}},
        {"zero-length beside", {{10, 50}, {10, 50}, {90, 50}, {90, 50}}, 0, {40, 50}},
        {"outside the surface", {{200, 50}, {300, 50}}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineLabelPlace place;
        bool placed = PlaceLineLabel(c.points.data(), static_cast<int>(c.points.size()), 100, 100,
                                     20, &place);
        // placed must agree with whether an angle is expected, and the ASSERT stops the case
        // before an unset place is read.
        ASSERT_EQ(placed, c.angle >= 0);
        if (!placed) continue;
        EXPECT_EQ(place.angle, c.angle);
        EXPECT_EQ(place.start.x, c.start.x);
        EXPECT_EQ(place.start.y, c.start.y);
    }
}

// ---- drawing through the document ----

class ShapeDrawTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        UseBuiltInLayerClass(LayerKind::Shape);
        GetStockObject(WHITE_BRUSH);
    }
    // Each pattern is looked for in both sample folders, and copy errors are hidden by
    // 2>/dev/null. The command's status therefore comes from the closing chmod, which makes the
    // copies writable.
    void Copy(const std::string& folder, const std::string& files) {
        ASSERT_TRUE(ShellIn(folder, "for f in " + files + "; do cp '" + kData +
                                        "'/shape/$f . "
                                        "2>/dev/null; cp '" +
                                        kData +
                                        "'/shape_layer/$f . "
                                        "2>/dev/null; done; chmod u+w *"));
    }
    // The one layer of a dataset opened as a map.
    CShapeLayer* OpenMap(CMapDoc& doc, const WString& path) {
        // Any open failure, or a document with anything other than exactly one layer, gives
        // nullptr, which every caller asserts against.
        if (!doc.OnOpenDocument(path) || doc.GetLayers().GetCount() != 1) return nullptr;
        // The cast also yields nullptr when the single layer is not a shape layer.
        return dynamic_cast<CShapeLayer*>(doc.GetLayers().GetAt(0));
    }
};

// The display class indexes the table (0 marker, 1 line, 2 polygon), so it must be 0, 1 or 2.
// Polygons get a null pen, so only their solid fill marks pixels, like a burn without outlines.
void SolidBlack(CSymbol& s, int displayClass) {
    static const int types[] = {CSymbol::kTypeSimpleMarker, CSymbol::kTypeSimpleLine,
                                CSymbol::kTypeSimplePolygon};
    s.Reset(types[displayClass]);
    SymbolStyle style = s.GetStyle();
    style.fillColor = kBlack;
    style.pen.lopnColor = kBlack;
    style.pen.lopnWidth = {1, 0};
    style.pen.lopnStyle = displayClass == 2 ? PS_NULL : PS_SOLID;
    style.lineWidth = 1;
    style.size = 1;
    style.fillMode = CSymbol::kFillSolid;
    style.brushKind = CSymbol::kBrushSolid;
    s.SetStyle(style);
}

// A reference holds the world extent and pixel size it was made at, plus one text row per pixel
// row, with '#' for burned pixels.
struct Reference {
    CDoubleRect extent;
    int width = 0, height = 0;
    std::vector<std::string> rows;
};

// Lines beginning "# te " give xmin ymin xmax ymax, lines beginning "# ts " give width and height,
// and every other non-empty line is a row. A missing file leaves every field at its default.
Reference ReadReference(const std::string& name) {
    Reference r;
    std::ifstream in(kData + "/shape_layer/" + name + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# te ", 0) == 0) {
            std::istringstream s(line.substr(5));
            s >> r.extent.xmin >> r.extent.ymin >> r.extent.xmax >> r.extent.ymax;
        } else if (line.rfind("# ts ", 0) == 0) {
            std::istringstream s(line.substr(5));
            s >> r.width >> r.height;
        } else if (!line.empty()) {
            r.rows.push_back(line);
        }
    }
    return r;
}

// Every segment of every shape (a point as a segment of no length) in
// continuous device coordinates of the reference's extent and size.
struct Edge {
    double x1, y1, x2, y2;
};
std::vector<Edge> DeviceEdges(ShpHandle h, const Reference& ref) {
    // These are pixels per world unit on each axis: an extent 10 units wide on 40 pixels gives sx
    // 4.
    double sx = ref.width / (ref.extent.xmax - ref.extent.xmin);
    double sy = ref.height / (ref.extent.ymax - ref.extent.ymin);
    std::vector<Edge> edges;
    for (int i = 0; i < ShpGetRecordCount(h); ++i) {
        // Records that cannot be read are passed over and add no edges.
        const ShapeRecord* r = ShpReadShape(h, i);
        if (!r) continue;
        int type = ShpGetRecordShapeType(h, r);
        auto dev = [&](DoublePoint p) {
            // Device y runs downwards, so a world y equal to ymax maps to 0 and ymin maps to the
            // height.
            return DoublePoint{(p.x - ref.extent.xmin) * sx, (ref.extent.ymax - p.y) * sy};
        };
        // A single point becomes a zero-length edge, which EdgeDistance measures as a plain
        // distance to that point.
        if (IsPointShapeType(type)) {
            DoublePoint p{};
            if (ShpGetPoint(h, &p, r)) {
                DoublePoint d = dev(p);
                edges.push_back({d.x, d.y, d.x, d.y});
            }
            continue;
        }
        const uint8_t* pts = ShapeGetPoints(r);
        int n = ShpGetPointCount(r);
        if (IsMultiPointShapeType(type)) {
            for (int k = 0; k < n; ++k) {
                DoublePoint d = dev(ShapeLoadPoint(pts, k));
                edges.push_back({d.x, d.y, d.x, d.y});
            }
            continue;
        }
        for (int part = 0; part < ShapeGetPartCount(r); ++part) {
            int last = 0;
            // Each vertex from first up to the one before last is joined to the next, so last is
            // the part's final vertex. A negative first skips the part.
            int first = ShapeGetPartRange(r, part, &last);
            for (int k = first; k >= 0 && k < last; ++k) {
                DoublePoint a = dev(ShapeLoadPoint(pts, k)), b = dev(ShapeLoadPoint(pts, k + 1));
                edges.push_back({a.x, a.y, b.x, b.y});
            }
        }
    }
    return edges;
}

// Gives the shortest distance from (x, y) to any edge. It projects the point onto each segment and
// clamps the parameter to 0..1, so beyond an end the end itself is used.
double EdgeDistance(const std::vector<Edge>& edges, double x, double y) {
    // With no edges the result stays at 1e300, so every differing pixel counts as far.
    double best = 1e300;
    for (const Edge& e : edges) {
        double dx = e.x2 - e.x1, dy = e.y2 - e.y1;
        double l2 = dx * dx + dy * dy;
        // For example, take edge (0,0)-(10,0) and pixel centre (12.5, 3.5). Then t = 125 / 100 =
        // 1.25, which is clamped to 1, and the distance is hypot(2.5, 3.5), about 4.3.
        double t = l2 > 0 ? std::clamp(((x - e.x1) * dx + (y - e.y1) * dy) / l2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(e.x1 + t * dx - x, e.y1 + t * dy - y));
    }
    return best;
}

// A differing pixel must itself lie within one pixel of an edge, a line or
// a point: its centre at most one pixel plus half a diagonal away.
constexpr double kNear = 1.0 + 0.7072;

// Each case opens a sample as a one-layer map, paints it solid black at the reference's extent and
// size, and compares the result pixel by pixel. Every difference must lie near an edge, and there
// must be few enough against the burned count. Folder "s" holds every sidecar file found, while
// "n" holds only shp, shx and dbf, so the same pictures are expected with and without them.
TEST_F(ShapeDrawTest, SamplesMatchGdalRasterize) {
    Copy("s", "blockgroups.* balancing.* NullTest.* linez.* multipoint.* releaseArea20090407.*");
    Copy("n", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    struct Case {
        const char* reference;
        const WChar* path;
        // With 400 burned pixels and share 0.05, up to 0.05 * 400 + 1 = 21 pixels may differ. A
        // share of 2.0 allows points and lines to differ on both pictures' pixels.
        double share;  // largest share of differing pixels among the burned ones
    };
    const Case cases[] = {
        {"blockgroups_full", u"\\s\\blockgroups.shp", 0.25},
        {"blockgroups_zoom", u"\\s\\blockgroups.shp", 0.05},
        {"blockgroups_full", u"\\n\\blockgroups.shp", 0.25},
        {"blockgroups_zoom", u"\\n\\blockgroups.shp", 0.05},
        {"releaseArea20090407_full", u"\\s\\releaseArea20090407.shp", 0.05},
        {"releaseArea20090407_zoom", u"\\s\\releaseArea20090407.shp", 0.0},
        {"linez_full", u"\\s\\linez.shp", 0.7},
        {"linez_zoom", u"\\s\\linez.shp", 0.6},
        {"balancing_full", u"\\s\\balancing.shp", 2.0},
        {"balancing_zoom", u"\\s\\balancing.shp", 2.0},
        {"NullTest_full", u"\\s\\NullTest.shp", 2.0},
        {"NullTest_zoom", u"\\s\\NullTest.shp", 2.0},
        {"multipoint_full", u"\\s\\multipoint.shp", 2.0},
        {"multipoint_zoom", u"\\s\\multipoint.shp", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " " + text::ToUtf8(c.path));
        Reference ref = ReadReference(c.reference);
        // Rows are indexed up to the height below, so the row count and the stated height must
        // agree.
        ASSERT_EQ(static_cast<int>(ref.rows.size()), ref.height);
        CMapDoc doc;
        CShapeLayer* layer = OpenMap(doc, c.path);
        ASSERT_NE(layer, nullptr);
        SolidBlack(layer->DefaultSymbol(), static_cast<int>(layer->GetDisplayClass()));
        ASSERT_TRUE(layer->SetDrawExtent(ref.extent, ref.width, ref.height));
        Canvas canvas(ref.width, ref.height);
        layer->DrawTo(canvas.dc, nullptr, 0);
        std::vector<std::string> ours = canvas.Picture();
        {
            // A second draw of the same layer must give the same picture, so drawing must leave no
            // state that changes the next draw.
            Canvas again(ref.width, ref.height);
            layer->DrawTo(again.dc, nullptr, 0);
            EXPECT_EQ(again.Picture(), ours) << "second drawing differs";
        }
        // Edges are built from the layer's own shapefile in the reference's device space, the same
        // space the pixel centres use.
        std::vector<Edge> edges = DeviceEdges(layer->GetShapeFile(), ref);
        int burned = 0, differing = 0, far = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                char want = ref.rows[y][x];
                burned += want == '#';
                if (ours[y][x] == want) continue;
                ++differing;
                // A difference must lie within one pixel of an edge, a line
                // or a point: the reference has our value next to it.
                far += EdgeDistance(edges, x + 0.5, y + 0.5) > kNear;
            }
        // The diff shows agreeing pixels as the reference has them, '+' where only this drawing
        // burned and '-' where only the reference did. It is printed only when a far difference
        // fails the check.
        std::vector<std::string> diff = ours;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x)
                diff[y][x] = ours[y][x] == ref.rows[y][x] ? ref.rows[y][x]
                             : ours[y][x] == '#'          ? '+'
                                                          : '-';
        EXPECT_EQ(far, 0) << gditest::Show(diff);
        // Points and lines one pixel wide differ wholly when moved by one
        // pixel: their share is counted against both pictures' pixels.
        EXPECT_LE(differing, c.share * burned + 1) << differing << " of " << burned;
        if (layer->GetDisplayClass() == DisplayClass::Polygon) {
            // Inverting instead of painting: a pixel filled twice would come
            // back white.
            Canvas inverted(ref.width, ref.height);
            // Starting from a white canvas, each pixel painted an odd number of times ends black.
            // The result can therefore equal the plain drawing only if no pixel was painted twice.
            SetROP2(inverted.dc, R2_NOT);
            layer->DrawTo(inverted.dc, nullptr, 0);
            EXPECT_EQ(inverted.Picture(), ours) << "a pixel was filled twice";
        }
        // Only full views are required to burn something; zoomed references may contain no burned
        // pixel.
        if (std::string(c.reference).find("_full") != std::string::npos) EXPECT_GT(burned, 0);
    }
}

// The same data is opened with its sidecar files (folder "i") and without them (folder "n"). The
// layer that reports a spatial index must draw exactly what the plain one draws, window by window,
// and neither may beep.
TEST_F(ShapeDrawTest, TheIndexChoosesWhatIsDrawn) {
    Copy("i", "blockgroups.*");
    Copy("n", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    CMapDoc a, b;
    CShapeLayer* indexed = OpenMap(a, u"\\i\\blockgroups.shp");
    CShapeLayer* plain = OpenMap(b, u"\\n\\blockgroups.shp");
    ASSERT_TRUE(indexed && plain);
    ASSERT_TRUE(indexed->HasSpatialIndex());
    // The second window lies inside the first, and the third lies far from both, so nothing should
    // be drawn in it.
    const CDoubleRect windows[] = {CDoubleRect(-122.515048, 37.652916, -122.327622, 37.863433),
                                   CDoubleRect(-122.47, 37.70, -122.39, 37.80),
                                   CDoubleRect(-100, 10, -99, 11)};
    for (const CDoubleRect& w : windows) {
        Canvas one(80, 60), two(80, 60);
        for (CShapeLayer* l : {indexed, plain}) {
            SolidBlack(l->DefaultSymbol(), 2);
            ASSERT_TRUE(l->SetDrawExtent(w, 80, 60));
        }
        // The beep log is cleared so that each window's check sees only its own draws.
        win::ResetForTests();
        plain->DrawTo(two.dc, nullptr, 0);
        indexed->DrawTo(one.dc, nullptr, 0);
        std::vector<std::string> pa = one.Picture(), pb = two.Picture();
        // Rows are compared one at a time so that a failure names the row.
        for (size_t y = 0; y < pa.size(); ++y) EXPECT_EQ(pa[y], pb[y]) << y;
        EXPECT_TRUE(win::BeepLog().empty());
    }
    // Nothing in the window: nothing drawn.
    Canvas empty(80, 60);
    // The extent set last is the third window, far from the data, so the indexed layer must leave
    // the canvas as blank as a fresh one.
    indexed->DrawTo(empty.dc, nullptr, 0);
    EXPECT_EQ(empty.Picture(), Canvas(80, 60).Picture());
}

// Four bytes are overwritten in place, and conv=notrunc keeps the file's length. Drawing the whole
// extent must then beep exactly once.
TEST_F(ShapeDrawTest, ADamagedRecordBeepsOnce) {
    Copy("d", "linez.*");
    // Record 1's part count (at byte 100 + 8 + 36) made impossible.
    ASSERT_TRUE(ShellIn("d",
                        "printf '\\xff\\xff\\xff\\x7f' | dd of=linez.shp bs=1 seek=144 "
                        "conv=notrunc 2>/dev/null"));
    CMapDoc doc;
    CShapeLayer* layer = OpenMap(doc, u"\\d\\linez.shp");
    ASSERT_NE(layer, nullptr);
    CDoubleRect full;
    // GetExtent fills full with the layer's extent, so the whole file is drawn at 40 x 40.
    layer->GetExtent(full);
    ASSERT_TRUE(layer->SetDrawExtent(full, 40, 40));
    Canvas canvas(40, 40);
    win::ResetForTests();
    layer->DrawTo(canvas.dc, nullptr, 0);
    EXPECT_EQ(win::BeepLog().size(), 1u);
}

// A clock that moves on by a step each time it is read.
struct SteppingClock : sys::Clock {
    // now starts at 1000. With step 0 the clock stands still; with step 10 every read moves it on
    // by 10 ms.
    uint64_t now = 1000;
    uint64_t step = 0;
    // The step is added before the value is returned, so even the first read sees now + step.
    uint64_t NowMs() override { return now += step; }
    void SleepMs(uint32_t ms) override { now += ms; }
    bool IsReal() const override { return false; }
};

// Points are laid one per pixel on a 40 x 30 grid: i % 40 + 0.5 gives the column centre and i / 40
// + 1 the row. Point 0 sits at (0.5, 1) and point 1199 at (39.5, 30), filling all 1200 pixels.
TEST_F(ShapeDrawTest, ProgressCopiesFollowTheClockNotTheFeatureCount) {
    // 1200 points, one a pixel, written by the engine (2400 runs of the
    // shapelib tools take minutes on a busy machine).
    ASSERT_TRUE(ShellIn("p", "true"));
    ShpHandle made = ShpCreate(u"\\p\\pts.shp", kShapePoint, 0);
    ASSERT_NE(made, nullptr);
    DbfAddField(ShpGetTable(made), "NAME", 'C', 8, 0);
    for (int i = 0; i < 1200; ++i) {
        // The append returns the new record's index, which must equal i so that the table rows
        // written next stay in step with the points.
        ASSERT_EQ(ShpAppendPointXY(made, i % 40 + 0.5, i / 40 + 1), i);
        // Each table row is read, given its text and written back at the same index as its point.
        DbfReadRecord(ShpGetTable(made), i);
        DbfPutText(ShpGetTable(made), 0, u"x");
        DbfWriteRecord(ShpGetTable(made), i);
    }
    ShpClose(made);
    CMapDoc doc;
    CShapeLayer* layer = OpenMap(doc, u"\\p\\pts.shp");
    ASSERT_NE(layer, nullptr);
    SolidBlack(layer->DefaultSymbol(), 0);
    ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 40, 30), 40, 30));
    // Collects the (x, y) of every '#' pixel so that pictures compare as sets. std::includes below
    // needs sorted ranges, which std::set provides.
    auto marked = [](const Canvas& c) {
        std::set<std::pair<size_t, size_t>> at;
        const std::vector<std::string> rows = c.Picture();
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') at.insert({x, y});
        return at;
    };
    SteppingClock clock;
    // The stepping clock stays installed until SetClock(nullptr) at the end of the test.
    sys::SetClock(&clock);
    // A draw that takes no time shows the window nothing on the way, however
    // many features it draws.
    {
        Canvas target(40, 30), window(40, 30);
        // The target receives the full drawing, while the window receives only the progress
        // copies.
        layer->DrawTo(target.dc, window.dc, 0);
        EXPECT_EQ(marked(target).size(), 1200u);
        EXPECT_TRUE(marked(window).empty());
    }
    // One that takes time shows part of what is drawn, and only that.
    clock.step = 10;
    {
        Canvas target(40, 30), window(40, 30);
        layer->DrawTo(target.dc, window.dc, 0);
        const auto all = marked(target), shown = marked(window);
        EXPECT_EQ(all.size(), 1200u);
        EXPECT_GT(shown.size(), 0u);
        EXPECT_LT(shown.size(), 1200u);
        EXPECT_TRUE(std::includes(all.begin(), all.end(), shown.begin(), shown.end()));
    }
    sys::SetClock(nullptr);
}

// ---- a tap stops a long draw ----

TEST_F(ShapeDrawTest, ATapWaitingBeforeTheDrawStopsItAfterTheFirstFeature) {
    // Three points sit at pixel centres on a 12 x 12 map, one per pixel, so the count of '#'
    // pixels equals the number of points drawn.
    MakePointShapefile("t", "pts", {"1.5 1.5", "5.5 5.5", "9.5 9.5"});
    CMapDoc doc;
    CShapeLayer* layer = OpenMap(doc, u"\\t\\pts.shp");
    ASSERT_NE(layer, nullptr);
    SolidBlack(layer->DefaultSymbol(), 0);
    ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 12, 12), 12, 12));
    auto count = [](const Canvas& c) {
        int n = 0;
        for (const std::string& row : c.Picture())
            for (char ch : row) n += ch == '#';
        return n;
    };
    HWND wnd = CreateWindowEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    // The tap is already waiting in the input queue before DrawTo starts.
    win::input::TapAt(wnd, {2, 2});
    Canvas stopped(12, 12);
    layer->DrawTo(stopped.dc, nullptr, 0);
    EXPECT_EQ(count(stopped), 1);
    // The abort state and the queued tap are both cleared before the full draw, which expects all
    // three points.
    ResetAbort();
    win::input::DrainQueue();
    Canvas whole(12, 12);
    layer->DrawTo(whole.dc, nullptr, 0);
    EXPECT_EQ(count(whole), 3);
    DestroyWindow(wnd);
}

// A million points written straight into a shapefile, on a 1000 x 1000 square.
void WriteManyPoints(const std::string& hostBase, int count) {
    // be32 writes big-endian values, and le32 writes little-endian ones. le64 copies the double's
    // bytes in host order.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le64 = [](std::string& s, double d) {
        char b[8];
        std::memcpy(b, &d, 8);
        s.append(b, 8);
    };
    // The 100-byte header is shared by .shp and .shx: 28 bytes of big-endian fields, two
    // little-endian ones, then eight doubles, the first four being 0, 0, 1000, 1000 to match the
    // square. The file length is stored halved, in 16-bit words.
    auto header = [&](uint32_t bytes) {
        std::string h;
        be32(h, 9994);
        for (int i = 0; i < 5; ++i) be32(h, 0);
        be32(h, bytes / 2);
        le32(h, 1000);
        le32(h, 1);
        for (double d : {0.0, 0.0, 1000.0, 1000.0, 0.0, 0.0, 0.0, 0.0}) le64(h, d);
        return h;
    };
    // Each .shp record takes 28 bytes (an 8-byte record header, a 4-byte field and two doubles),
    // and each .shx entry takes 8. A million points make the .shp 100 + 28,000,000 bytes.
    std::string shp = header(100 + 28u * count), shx = header(100 + 8u * count);
    shp.reserve(100 + 28u * count);
    shx.reserve(100 + 8u * count);
    for (int i = 0; i < count; ++i) {
        // Each index entry holds the record's offset and content length in 16-bit words. Record 1,
        // at byte 128, is written as 64, and its 20 content bytes as 10.
        be32(shx, (100 + 28u * i) / 2);
        be32(shx, 10);
        // Record numbers count from 1, while i counts from 0.
        be32(shp, i + 1);
        be32(shp, 10);
        le32(shp, 1);
        // x cycles from 0.5 to 999.5 within each row, and y steps once every 1000 points. The %
        // 1000 would wrap y again beyond a million points.
        le64(shp, (i % 1000) + 0.5);
        le64(shp, (i / 1000 % 1000) + 0.5);
    }
    // One character field.
    std::string dbf(32, '\0');
    dbf[0] = 3;
    dbf[1] = 126, dbf[2] = 1, dbf[3] = 1;
    // The record count is copied from count in host byte order.
    std::memcpy(&dbf[4], &count, 4);
    // The header length is 65: 32 bytes of header, one 32-byte field descriptor, and the closing
    // "\r". The record length is 2: a leading byte plus the one-character field.
    dbf[8] = 65, dbf[10] = 2;
    std::string field(32, '\0');
    std::memcpy(&field[0], "ID", 2);
    // The single field is named ID, has type 'C' and is one character wide.
    field[11] = 'C', field[16] = 1;
    // Each record is two spaces, and the end-of-file byte follows the last record.
    dbf += field + "\r" + std::string(static_cast<size_t>(count) * 2, ' ') + "\x1a";
    for (const auto& [ext, bytes] : {std::pair<const char*, const std::string*>{".shp", &shp},
                                     {".shx", &shx},
                                     {".dbf", &dbf}}) {
        // Binary mode keeps the stream from translating any byte on the way out.
        std::ofstream out(hostBase + ext, std::ios::binary);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
}

// The display's own input, pending from a time of the fake clock: queued only
// when the model asks the display for its input, which is counted.
struct TimedTapDisplay : win::DisplayBackend {
    sys::FakeClock* clock = nullptr;
    HWND target = nullptr;
    uint64_t tapAt = UINT64_MAX;
    bool tapped = false;
    int pumps = 0;
    uint64_t lastPump = 0, shortestGap = UINT64_MAX;
    // This runs whenever the model asks for the display's input. It records the smallest gap
    // between successive calls, with the first call only setting lastPump, and queues a single tap
    // at target once fake time reaches tapAt.
    void PumpNativeEvents() override {
        const uint64_t now = clock->NowMs();
        if (pumps++ > 0) shortestGap = std::min(shortestGap, now - lastPump);
        lastPump = now;
        if (!tapped && now >= tapAt) {
            tapped = true;
            win::input::TapAt(target, {3, 3});
        }
    }
};

// Drawing that costs 10 microseconds a point: a whole million takes 10 s of
// the fake clock.
struct CostlyDraw {
    sys::FakeClock* clock;
    int points = 0;
};
// Every hundredth point advances the fake clock by 1 ms, so each point costs 10 µs and a million
// points take 10,000 ms.
int CostlyPoint(ShpHandle, int, const ShapeRecord*, POINT*, void* user, int, int) {
    auto& d = *static_cast<CostlyDraw*>(user);
    if (++d.points % 100 == 0) d.clock->Advance(1);
    return 1;
}

// Writes the million points, maps the 1000 x 1000 square onto 100 x 100 device pixels, and walks
// every point under the fake clock and the timed display. It checks how often input is polled and
// how soon a tap ends the walk.
TEST_F(ShapeDrawTest, ATapStopsAMillionPointDrawWithinATenthOfASecond) {
    ASSERT_TRUE(ShellIn("m", "true"));
    WriteManyPoints(Host("m/pts"), 1000000);
    ShpHandle h = ShpOpen(u"\\m\\pts.shp", 0);
    ASSERT_NE(h, nullptr);
    const CDoubleRect all(0, 0, 1000, 1000);
    ShpSetDrawTransform(h, RECT{0, 0, 100, 100}, &all);
    HWND wnd = CreateWindowEx(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                              nullptr, nullptr, nullptr);
    sys::FakeClock clock(1000);
    sys::SetClock(&clock);
    TimedTapDisplay display;
    display.clock = &clock;
    display.target = wnd;
    win::SetDisplayBackend(&display);
    // What the map layers give the engine.
    const CAbortCheck::Poll previous = ShpSetAbortPoll(&IsAbortRequested);
    struct Case {
        const char* what;
        uint64_t tapAfterMs;
    } cases[] = {
        {"no tap", UINT64_MAX}, {"a tap 2 s into the draw", 2000}, {"a tap 7.3 s in", 7300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAbort();
        win::input::DrainQueue();
        const uint64_t start = clock.NowMs();
        // tapAt is an absolute fake time. At 10 µs a point, a tap 2000 ms in must end the walk by
        // 2100 ms, so after at most about 210,000 points.
        display.tapAt = c.tapAfterMs == UINT64_MAX ? UINT64_MAX : start + c.tapAfterMs;
        display.tapped = false;
        // The pump counters restart for each case so that its gap and count limits see only its
        // own walk.
        display.pumps = 0;
        display.shortestGap = UINT64_MAX;
        CostlyDraw draw{&clock};
        ASSERT_EQ(ShpForEachInExtent(h, &all, kShpDrawMapped, CostlyPoint, &draw), 1);
        // The display's input is looked at no more than once per interval.
        EXPECT_GE(display.shortestGap, kAbortInputIntervalMs);
        // With interval I, a walk of T ms allows at most T / I + 1 pumps, counting the first one
        // at the start.
        EXPECT_LE(display.pumps,
                  static_cast<int>((clock.NowMs() - start) / kAbortInputIntervalMs + 1));
        if (c.tapAfterMs == UINT64_MAX) {
            // Without a tap the whole million is walked.
            EXPECT_EQ(draw.points, 1000000);
            continue;
        }
        EXPECT_TRUE(display.tapped);
        EXPECT_LT(draw.points, 1000000);
        // The walk must end within 100 ms of fake time after the tap.
        EXPECT_LE(clock.NowMs(), display.tapAt + 100) << draw.points << " points drawn";
        // The tap is still there, to be handled as a tap.
        MSG m;
        EXPECT_TRUE(
            PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE | PM_NOYIELD));
    }
    // The poll, the abort flag, the display backend and the clock are all restored so that later
    // tests see none of this state.
    ShpSetAbortPoll(previous);
    ResetAbort();
    win::SetDisplayBackend(nullptr);
    sys::SetClock(nullptr);
    DestroyWindow(wnd);
    ShpClose(h);
}

// ---- small pictures ----

TEST_F(ShapeDrawTest, PointLabelsBesideTheMarker) {
    // The table has one point at (10, 10), whose NAME is "II" after two leading spaces.
    ASSERT_TRUE(ShellIn("l",
                        "shpcreate pts point >/dev/null && shpadd pts 10 10 >/dev/null && "
                        "dbfcreate pts -s NAME 20 >/dev/null && dbfadd pts.dbf '  II' >/dev/null"));
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        // Each direction reopens the map, so settings from the first pass do not carry into the
        // second.
        CMapDoc doc;
        CShapeLayer* layer = OpenMap(doc, u"\\l\\pts.shp");
        ASSERT_NE(layer, nullptr);
        SolidBlack(layer->DefaultSymbol(), 0);
        SymbolStyle red = layer->DefaultSymbol().GetStyle();
        red.size = 2;  // an ellipse 5 pixels across, half width 3
        red.fillColor = kRed;
        red.pen.lopnColor = kRed;
        layer->DefaultSymbol().SetStyle(red);
        layer->LabelRenderer().Show(true);
        layer->LabelRenderer().TextSymbol().m_textColor = kBlue;
        layer->SetRightToLeft(rtl);
        ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 40, 40), 40, 40));
        Canvas canvas(40, 40);
        layer->DrawTo(canvas.dc, nullptr, 0);
        // The point is at (10, 30); blue text starts one pixel past the
        // marker's half width on the reading side.
        int minX = 40, maxX = -1, minY = 40;
        // Any pixel that is neither white nor red is taken as label text, whatever its exact
        // colour.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (canvas.At(x, y) != kWhite && canvas.At(x, y) != kRed) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                }
        ASSERT_GE(maxX, 0) << gditest::Show(canvas.Picture());
        // The text must not start above the point's row, 30.
        EXPECT_GE(minY, 30);
        if (!rtl)
            EXPECT_GE(minX, 10 + 3 + 1) << gditest::Show(canvas.Picture());
        else
            EXPECT_LE(maxX, 10 - 3 - 1) << gditest::Show(canvas.Picture());
        // The marker's centre must still be red, so the label must not cover it.
        EXPECT_EQ(canvas.At(10, 30), kRed);
    }
}

TEST_F(ShapeDrawTest, PolygonLabelsOnlyInLargeEnoughRings) {
    // Two squares are defined, the first from (1,1) to (4,4) and the second from (10,2) to
    // (30,18), both labelled W.
    ASSERT_TRUE(ShellIn("g",
                        "shpcreate g polygon >/dev/null && dbfcreate g -s NAME 8 >/dev/null"
                        " && shpadd g 1 1 1 4 4 4 4 1 1 1 && dbfadd g.dbf W >/dev/null"
                        " && shpadd g 10 2 10 18 30 18 30 2 10 2 && dbfadd g.dbf W >/dev/null"));
    CMapDoc doc;
    CShapeLayer* layer = OpenMap(doc, u"\\g\\g.shp");
    ASSERT_NE(layer, nullptr);
    SolidBlack(layer->DefaultSymbol(), 2);
    // With a white fill and a black outline, the only blue pixels can come from label text.
    SymbolStyle white = layer->DefaultSymbol().GetStyle();
    white.fillColor = kWhite;
    layer->DefaultSymbol().SetStyle(white);
    layer->LabelRenderer().Show(true);
    layer->LabelRenderer().TextSymbol().m_textColor = kBlue;
    ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 40, 20), 40, 20));
    Canvas canvas(40, 20);
    layer->DrawTo(canvas.dc, nullptr, 0);
    // The 3 x 3 ring (9 square pixels) has no label; the 20 x 16 one has its
    // label around its centre (20, 10).
    int left = 40, right = -1, top = 20, bottom = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (canvas.At(x, y) == kBlue) {
                // Every blue pixel must lie at x 10 or beyond, so none can belong to the small
                // ring at 1..4.
                EXPECT_GE(x, 10) << gditest::Show(canvas.Picture());
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    // The centre of the label's bounding box must be within 2 pixels across and 3 pixels down of
    // (20, 10).
    EXPECT_LE(std::abs((left + right) / 2 - 20), 2) << gditest::Show(canvas.Picture());
    EXPECT_LE(std::abs((top + bottom) / 2 - 10), 3) << gditest::Show(canvas.Picture());
}

TEST_F(ShapeDrawTest, HiddenClassesAreCountedNotDrawn) {
    // Two adjacent 4 x 4 squares are created, the left with KIND a and the right with b, and they
    // are classified by the value map written to v.znl.
    ASSERT_TRUE(ShellIn("v",
                        "shpcreate v polygon >/dev/null && dbfcreate v -s KIND 8 >/dev/null"
                        " && shpadd v 0 0 0 4 4 4 4 0 0 0 && dbfadd v.dbf a >/dev/null"
                        " && shpadd v 4 0 4 4 8 4 8 0 4 0 && dbfadd v.dbf b >/dev/null"));
    Put("v/v.znl",
        "<Zarnip><LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"KIND\">"
        "<EXACT value=\"A\"><SIMPLEPOLYGONSYMBOL filltype=\"solid\" fillcolor=\"255,0,0\" "
        "boundarycolor=\"255,0,0\"/></EXACT><OTHER><SIMPLEPOLYGONSYMBOL filltype=\"solid\" "
        "fillcolor=\"0,0,255\" boundarycolor=\"0,0,255\"/></OTHER>"
        "</VALUEMAPRENDERER></SYMBOLOGY></LAYER></Zarnip>");
    CMapDoc doc;
    CShapeLayer* layer = OpenMap(doc, u"\\v\\v.shp");
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->UsesRenderer());
    ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 8, 4), 8, 4));
    // Class 1 is hidden after opening and before drawing.
    layer->Renderer().GetClass(1)->SetVisible(false);
    Canvas canvas(8, 4);
    layer->DrawTo(canvas.dc, nullptr, 0);
    // Hidden or not, each class counts the one feature it took.
    EXPECT_EQ(layer->Renderer().GetClass(1)->GetDrawCount(), 1);
    EXPECT_EQ(layer->Renderer().GetClass(0)->GetDrawCount(), 1);
    // Column 1 lies in the left square, which must stay white. Column 6 lies in the right square,
    // which must show the OTHER colour.
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(canvas.At(1, y), kWhite);
        EXPECT_EQ(canvas.At(6, y), kBlue);
    }
}

// Each class's marker in its own colour, whatever the default symbol holds,
// for points and multipoints alike.
TEST_F(ShapeDrawTest, ClassedMarkersDrawInTheirClassColours) {
    // Each kind gets its own folder, c followed by the kind, so both runs write fresh files.
    for (const char* kind : {"point", "multipoint"}) {
        SCOPED_TRACE(kind);
        const std::string dir = std::string("c") + kind;
        ASSERT_TRUE(
            ShellIn(dir, std::string("shpcreate c ") + kind +
                             " >/dev/null && dbfcreate c -n POP 10 0 >/dev/null"
                             " && shpadd c 5 5 >/dev/null && dbfadd c.dbf 500 >/dev/null"
                             " && shpadd c 20 20 >/dev/null && dbfadd c.dbf 5000 >/dev/null"
                             " && shpadd c 35 35 >/dev/null && dbfadd c.dbf 99999 >/dev/null"));
        // Two ranges are defined: 0 to 1000 in red and 1000 to 10000 in blue. The third point's
        // 99999 falls in neither.
        Put(dir + "/c.znl",
            "<Zarnip><LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"POP\">"
            "<RANGE lower=\"0\" upper=\"1000\"><SIMPLEMARKERSYMBOL width=\"3\" "
            "color=\"255,0,0\" outline=\"255,0,0\"/></RANGE>"
            "<RANGE lower=\"1000\" upper=\"10000\"><SIMPLEMARKERSYMBOL width=\"3\" "
            "color=\"0,0,255\" outline=\"0,0,255\"/></RANGE>"
            "</VALUEMAPRENDERER></SYMBOLOGY></LAYER></Zarnip>");
        CMapDoc doc;
        CShapeLayer* layer = OpenMap(doc, text::FromUtf8("\\" + dir + "\\c.shp"));
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->UsesRenderer());
        SolidBlack(layer->DefaultSymbol(), 0);
        ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 40, 40), 40, 40));
        Canvas canvas(40, 40);
        layer->DrawTo(canvas.dc, nullptr, 0);
        // World (5, 5), on a 40-unit extent drawn at 40 x 40, maps to pixel (5, 35) because y is
        // flipped.
        EXPECT_EQ(canvas.At(5, 35), kRed) << gditest::Show(canvas.Picture());
        EXPECT_EQ(canvas.At(20, 20), kBlue) << gditest::Show(canvas.Picture());
        // Beyond every range: class 0, without a symbol of its own, in the
        // layer's default symbol.
        EXPECT_EQ(canvas.At(35, 5), RGB(0, 0, 0)) << gditest::Show(canvas.Picture());
    }
}

TEST_F(ShapeDrawTest, ATransparentStippleLetsTheLayerBelowShow) {
    // Two identical 8 x 8 squares, below and above, are created, each with its own symbology file.
    ASSERT_TRUE(ShellIn("t",
                        "for n in below above; do shpcreate $n polygon >/dev/null && "
                        "dbfcreate $n -s NAME 8 >/dev/null && "
                        "shpadd $n 0 0 0 8 8 8 8 0 0 0 && dbfadd $n.dbf x >/dev/null; done"));
    Put("t/below.znl",
        "<Zarnip><LAYER><SYMBOLOGY><SIMPLERENDERER><SIMPLEPOLYGONSYMBOL filltype=\"solid\" "
        "fillcolor=\"255,0,0\" "
        "boundarycolor=\"255,0,0\"/></SIMPLERENDERER></SYMBOLOGY></LAYER></Zarnip>");
    Put("t/above.znl",
        "<Zarnip><LAYER><SYMBOLOGY><SIMPLERENDERER><SIMPLEPOLYGONSYMBOL filltype=\"stipple\" "
        "fillcolor=\"0,0,255\" stipplewidth=\"8\" stippleheight=\"2\" stipplepattern=\"AA55\" "
        "boundarytype=\"none\"/></SIMPLERENDERER></SYMBOLOGY></LAYER></Zarnip>");
    CMapDoc a, b;
    CShapeLayer* below = OpenMap(a, u"\\t\\below.shp");
    CShapeLayer* above = OpenMap(b, u"\\t\\above.shp");
    ASSERT_TRUE(below && above);
    ASSERT_TRUE(above->UsesRenderer());
    // Both layers draw onto the same canvas, below first, so the stipple of above lies over the
    // red.
    Canvas canvas(8, 8);
    for (CShapeLayer* l : {below, above}) {
        ASSERT_TRUE(l->SetDrawExtent(CDoubleRect(0, 0, 8, 8), 8, 8));
        l->DrawTo(canvas.dc, nullptr, 0);
    }
    // Inside the square (its outline aside): the pattern's fill bits blue,
    // its clear bits the red below.
    int red = 0, blue = 0, other = 0;
    // The 6 x 6 interior holds 36 pixels, which must split into 18 blue and 18 red with nothing
    // else.
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) {
            COLORREF c = canvas.At(x, y);
            red += c == kRed;
            blue += c == kBlue;
            other += c != kRed && c != kBlue;
        }
    EXPECT_EQ(other, 0) << gditest::Show(canvas.Picture());
    EXPECT_EQ(red, 18) << gditest::Show(canvas.Picture());
    EXPECT_EQ(blue, 18) << gditest::Show(canvas.Picture());
}

TEST_F(ShapeDrawTest, MultipointMarkersAndLabels) {
    // A single multipoint record holds three points and one label.
    ASSERT_TRUE(
        ShellIn("m",
                "shpcreate m multipoint >/dev/null && dbfcreate m -s NAME 8 >/dev/null"
                " && shpadd m 5 5 + 20 10 + 30 25 >/dev/null && dbfadd m.dbf I >/dev/null"));
    CMapDoc doc;
    CShapeLayer* layer = OpenMap(doc, u"\\m\\m.shp");
    ASSERT_NE(layer, nullptr);
    // A multipoint layer must not be editable.
    EXPECT_FALSE(layer->CanEdit());
    SolidBlack(layer->DefaultSymbol(), 0);
    SymbolStyle red = layer->DefaultSymbol().GetStyle();
    red.fillColor = kRed;
    layer->DefaultSymbol().SetStyle(red);
    layer->LabelRenderer().Show(true);
    ASSERT_TRUE(layer->SetDrawExtent(CDoubleRect(0, 0, 40, 40), 40, 40));
    Canvas canvas(40, 40);
    layer->DrawTo(canvas.dc, nullptr, 0);
    // World points (5,5), (20,10) and (30,25) appear at these pixels, with y flipped on the
    // 40-pixel height.
    for (POINT p : {POINT{5, 35}, POINT{20, 30}, POINT{30, 15}}) {
        EXPECT_EQ(canvas.At(p.x, p.y), kRed)
            << p.x << "," << p.y << gditest::Show(canvas.Picture());
        // The label starts two pixels right (half a one-pixel marker, plus one).
        int text = 0;
        for (int y = p.y; y < std::min(40, p.y + 12); ++y)
            for (int x = p.x + 2; x < std::min(40, p.x + 8); ++x) text += canvas.At(x, y) != kWhite;
        EXPECT_GT(text, 0) << p.x << "," << p.y << gditest::Show(canvas.Picture());
        // Column p.x + 1, between the marker and the text, must stay blank.
        for (int y = p.y; y < std::min(40, p.y + 12); ++y)
            EXPECT_EQ(canvas.At(p.x + 1, y), kWhite) << gditest::Show(canvas.Picture());
    }
}

// Checks with xmllint that the shipped layer file is well-formed XML, then opens the sample map
// and draws its block groups layer.
TEST_F(ShapeDrawTest, SampleMapDrawsClassedBlockGroups) {
    const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
    ASSERT_EQ(std::system(("xmllint --noout '" + samples + "/blockgroups.znl'").c_str()), 0);
    ASSERT_TRUE(ShellIn("Samples", "cp '" + samples + "'/* ."));
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\Samples\\Sample.znm"));
    EXPECT_TRUE(MessageTexts().empty());
    ASSERT_EQ(doc.GetLayers().GetCount(), 4);  // under the three edit layers
    // The shape layer is the fourth layer, at index 3.
    auto* layer = dynamic_cast<CShapeLayer*>(doc.GetLayers().GetAt(3));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetName(), u"Block groups");
    ASSERT_TRUE(layer->UsesRenderer());
    EXPECT_EQ(layer->Renderer().GetClassCount(), 5);
    EXPECT_TRUE(layer->LabelRenderer().IsVisible());
    EXPECT_TRUE(layer->HasSpatialIndex());
    ASSERT_TRUE(layer->SetDrawExtent(doc.GetMapExtent(), 160, 180));
    Canvas canvas(160, 180);
    layer->DrawTo(canvas.dc, nullptr, 60000);
    int drawn = 0;
    for (int i = 0; i < 5; ++i) drawn += layer->Renderer().GetClass(i)->GetDrawCount();
    // The draw counts of the five classes must add up to 663 features.
    EXPECT_EQ(drawn, 663);
    // Each range shows on the map.
    std::set<COLORREF> colours;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 160; ++x) colours.insert(canvas.At(x, y));
    // Four class colours must each appear somewhere on the map.
    for (COLORREF c : {RGB(255, 255, 204), RGB(161, 218, 180), RGB(65, 182, 196), RGB(34, 94, 168)})
        EXPECT_TRUE(colours.count(c)) << std::hex << c;
}

// ---- the map grid ----

class GridDrawTest : public MapTest {};

TEST_F(GridDrawTest, LinesAtTheirColumnsAndRows) {
    // The grid takes its line and text symbols from the shared preferences, set here to a red
    // one-pixel solid line and blue text without blockout.
    PreferencesData::MapGrid& grid = GetPreferences()->Data().mapgrid;
    SymbolStyle line = grid.line.GetStyle();
    line.pen.lopnColor = kRed;
    line.pen.lopnStyle = PS_SOLID;
    grid.line.SetStyle(line);
    grid.line.SetLineWidth(1);
    grid.text.m_textColor = kBlue;
    grid.text.m_blockout = false;
    // Columns and rows with a mark where the line colour is, along the
    // bottom row and the right column (away from the labels).
    auto marks = [](const Canvas& c, bool bottom) {
        std::vector<int> at;
        int n = bottom ? c.w : c.h;
        for (int i = 0; i < n; ++i)
            if ((bottom ? c.At(i, c.h - 1) : c.At(c.w - 1, i)) == kRed) at.push_back(i);
        return at;
    };
    CGridLayer layer;
    // 8000 m by 3000 m on 400 x 150 pixels: a line every 1000 m, 50 pixels.
    ASSERT_TRUE(layer.SetDrawExtent(CDoubleRect(430500, 5000500, 438500, 5003500), 400, 150));
    Canvas canvas(400, 150);
    ASSERT_TRUE(layer.Draw(canvas.dc, nullptr, 0));
    EXPECT_EQ(marks(canvas, true), (std::vector<int>{25, 75, 125, 175, 225, 275, 325, 375}));
    EXPECT_EQ(marks(canvas, false), (std::vector<int>{25, 75, 125}));
    // Vertical labels read downwards from the top beside their lines.
    int labelPixels = 0;
    // Label pixels are looked for in the first 40 rows, at columns 25 to 44, beside the first
    // vertical line.
    for (int y = 0; y < 40; ++y)
        for (int x = 25; x < 45; ++x)
            labelPixels += canvas.At(x, y) != kWhite && canvas.At(x, y) != kRed;
    EXPECT_GT(labelPixels, 20);
    GridPlan plan = layer.Plan();
    ASSERT_FALSE(plan.lines.empty());
    // The plan's first line is at 430000, west of the window's left edge at 430500, and it still
    // carries a label.
    EXPECT_EQ(plan.lines[0].label, u"430000E");

    // Geographic: 40 by 20 degrees, every 5 degrees; wider than the world
    // stops at -180 and 180.
    std::unique_ptr<CCoordSys> wgs(MakeCoordSys(
        u"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        u"PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]"));
    ASSERT_TRUE(wgs);
    CCoordSys* map = wgs.get();
    CGridLayer geo;
    geo.SetMapCoordSysRef(&map);
    geo.SetCoordSys(map);
    ASSERT_TRUE(geo.IsGeographic());
    // At 0.1 degree a pixel, 5 degrees is 50 pixels. The line at 40 would fall at column 400, past
    // the last column, and latitude 30 at row 200, past the last row.
    ASSERT_TRUE(geo.SetDrawExtent(CDoubleRect(0, 30, 40, 50), 400, 200));
    Canvas g(400, 200);
    ASSERT_TRUE(geo.Draw(g.dc, nullptr, 0));
    EXPECT_EQ(marks(g, true), (std::vector<int>{0, 50, 100, 150, 200, 250, 300, 350}));
    EXPECT_EQ(marks(g, false), (std::vector<int>{0, 50, 100, 150}));
    // lines[1] is the line at 5 degrees, which follows the one at 0.
    EXPECT_EQ(geo.Plan().lines[1].label, FormatDms(5, false));
    // The window is 600 degrees wide, yet the plan's vertical lines must run only from -180 to
    // 180.
    ASSERT_TRUE(geo.SetDrawExtent(CDoubleRect(-300, -80, 300, 80), 60, 16));
    GridPlan wide = geo.Plan();
    ASSERT_FALSE(wide.lines.empty());
    EXPECT_EQ(wide.lines.front().value, -180);
    double lastVertical = 0;
    for (const GridLine& l : wide.lines)
        if (l.vertical) lastVertical = l.value;
    EXPECT_EQ(lastVertical, 180);
    geo.SetCoordSys(nullptr);
}

}  // namespace
