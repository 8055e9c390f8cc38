// The shapefile layer: opening each shape type, its layer file, the record
// interface, searches with and without the spatial index, and edits that
// other GIS tools read back.
#include "map/layers/shape_layer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include "crs/coord_sys.h"
#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_engine.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shape_pack.h"
#include "formats/shape/spatial_index.h"
#include "map/layers/feature_writer.h"
#include "map/layers/layer_factory.h"
#include "map/layers/layer_list.h"
#include "map/layers/map_doc.h"
#include "platform/fs/fs.h"
#include "platform/win/window.h"
#include "tests/map/map_doubles.h"
#include "tests/platform/gdi_picture.h"
#include "tests/support/damaged_set.h"
#include "tests/support/run_command.h"

namespace {

// Root of the fixture files, taken from the build's ZN_TEST_DATA. Copy reads from its shape and
// shape_layer subfolders, and the exporter test reads from its symbology subfolder.
const std::string kData = ZN_TEST_DATA;

// Runs a shell command and expects exit status 0; on failure the command and its output go into
// the message. The output is returned either way, so callers can still search it.
std::string RunTool(const std::string& command) {
    int status = -1;
    std::string out = testsupport::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Answers every question of packing with yes and counts nothing else.
class CQuietPackUi : public IPackUi {
public:
    // Every question asked during a pack or rebuild gets IDYES, and its text is kept in boxes.
    // WithoutAutopackOnlyAnIndexThatWasThereIsRebuilt uses this to check that nothing was asked.
    int MessageBox(const WString& text, UINT) override {
        boxes.push_back(text);
        return IDYES;
    }
    // Progress is ignored, and StepProgress always returns true, so no work driven through this UI
    // is ever stopped from a step.
    void BeginProgress(const WString&, int, int, const WString&) override {}
    bool StepProgress() override { return true; }
    void EndProgress() override {}
    void Beep(UINT) override {}
    std::vector<WString> boxes;
};

// Fixture for the shapefile layer tests. Each test writes into its own small folder (d, p, i, e
// and so on) through MapTest's shell helpers.
class ShapeLayerTest : public MapTest {
protected:
    // Ties LayerKind::Shape to the built-in layer class before any test makes a layer. CreateLayer
    // and the map documents below depend on this.
    void SetUp() override {
        MapTest::SetUp();
        UseBuiltInLayerClass(LayerKind::Shape);
    }
    // Copies fixture files (base names with extensions) into a folder.
    void Copy(const std::string& folder, const std::string& files) {
        // Each name is a glob such as "blockgroups.*". $f sits outside the quotes, so the shell
        // expands it inside the data folder. cp errors are silenced because a name usually lives
        // in only one of the two subfolders. The final chmod makes the copies writable, so that
        // edits and index rebuilds can write to them.
        ASSERT_TRUE(ShellIn(folder, "for f in " + files + "; do cp '" + kData +
                                        "'/shape/$f . "
                                        "2>/dev/null; cp '" +
                                        kData +
                                        "'/shape_layer/$f . "
                                        "2>/dev/null; done; chmod u+w *"));
    }
    // Every layer opened through here reports to packUi_, so a pack or index rebuild at the end of
    // editing runs without a window. The function returns nullptr on a failed Open, so tests can
    // use ASSERT_TRUE(layer).
    std::unique_ptr<CShapeLayer> Open(const WString& path) {
        auto layer = std::make_unique<CShapeLayer>();
        layer->SetPackUi(&packUi_);
        if (!layer->Open(path.c_str())) return nullptr;
        return layer;
    }
    // Shared by all layers a test opens; its boxes accumulate across them.
    CQuietPackUi packUi_;
};

TEST_F(ShapeLayerTest, OpensEachShapeType) {
    // Copies all companions of each set, including any .sbn/.sbx pair it has.
    Copy("d", "blockgroups.* linez.* multipoint.* NullTest.* balancing.* releaseArea20090407.*");
    struct Case {
        const WChar* path;
        DisplayClass displayClass;
        bool canEdit;
    };
    // Multipoint files are shown as points but cannot be edited; every other type listed here can
    // be.
    const Case cases[] = {
        {u"\\d\\blockgroups.shp", DisplayClass::Polygon, true},
        {u"\\d\\linez.shp", DisplayClass::Line, true},
        {u"\\d\\multipoint.shp", DisplayClass::Point, false},
        {u"\\d\\NullTest.shp", DisplayClass::Point, true},
        {u"\\d\\releaseArea20090407.shp", DisplayClass::Polygon, true},
        {u"\\d\\balancing.shp", DisplayClass::Point, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        auto layer = Open(c.path);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->GetDisplayClass(), c.displayClass);
        EXPECT_EQ(layer->CanEdit(), c.canEdit);
        // The class worked out from the path alone must agree with the class of the opened layer.
        EXPECT_EQ(GetShapefileClass(c.path), c.displayClass);
        EXPECT_EQ(layer->GetKind(), LayerKind::Shape);
    }
    // A multipatch and a null-type file: the shape type at byte 32 patched.
    for (int type : {31, 0}) {
        // Copies linez under a new name, then overwrites one byte at offset 32 in place
        // (conv=notrunc keeps the rest of the file). printf writes that byte as 0x1f for type 31,
        // or 0x00 for type 0.
        ASSERT_TRUE(ShellIn("d",
                            "cp linez.shp patched.shp && cp linez.shx patched.shx && "
                            "cp linez.dbf patched.dbf && printf '\\x" +
                                std::string(type == 31 ? "1f" : "00") +
                                "' | dd of=patched.shp bs=1 seek=32 conv=notrunc 2>/dev/null"));
        CShapeLayer layer;
        // Both patched types are refused, and a refused open holds no shape file handle.
        EXPECT_FALSE(layer.Open(u"\\d\\patched.shp")) << type;
        EXPECT_EQ(layer.GetShapeFile(), nullptr);
    }
}

TEST_F(ShapeLayerTest, OnePointExtentAndInfoText) {
    // One record, a point at (5, 7).
    MakePointShapefile("p", "one", {"5 7"});
    auto layer = Open(u"\\p\\one.shp");
    ASSERT_TRUE(layer);
    CDoubleRect e;
    layer->GetExtent(e);
    // The extent of a single point is padded by 1 on each side: (5-1, 7-1, 5+1, 7+1) = (4, 6, 6,
    // 8).
    EXPECT_EQ(e, CDoubleRect(4, 6, 6, 8));
    WString info;
    layer->GetInfoText(info);
    // "1 Features" is 10 characters; with "\r\n" that makes the 12 compared here. There is no
    // .sbn, so no index line follows.
    EXPECT_EQ(info.substr(0, 12), u"1 Features\r\n");
    EXPECT_EQ(info.find(u"Using Spatial Index"), WString::npos);

    // A .cpg names the code page in use; the header's language driver id
    // gives the table's own.
    Copy("c", "releaseArea20090407.*");
    auto withCpg = Open(u"\\c\\releaseArea20090407.shp");
    ASSERT_TRUE(withCpg);
    withCpg->GetInfoText(info);
    unsigned cp = DbfGetCodePage(withCpg->GetTable());
    int ldid = DbfGetLanguageDriverId(withCpg->GetTable());
    EXPECT_NE(cp, 0u);
    // The whole text is checked. The header's language driver id is mapped to a code page and also
    // printed as two hex digits, then the code page actually in use follows.
    EXPECT_EQ(info, text::Format(u"1 Features\r\nDBF Codepage : %u (0x%02X)\r\nCodepage in use : "
                                 u"%u\r\n\r\n",
                                 DbfLdidToCodePage(ldid), static_cast<unsigned>(ldid), cp));

    Copy("b", "blockgroups.*");
    // blockgroups.* brings its .sbn/.sbx along, so this layer opens with an index.
    auto indexed = Open(u"\\b\\blockgroups.shp");
    ASSERT_TRUE(indexed);
    EXPECT_TRUE(indexed->HasSpatialIndex());
    indexed->GetInfoText(info);
    EXPECT_NE(info.find(u"Using Spatial Index\r\n"), WString::npos);
}

TEST_F(ShapeLayerTest, SearchesGiveTheSameRecordsWithAndWithoutTheIndex) {
    // Folder i gets the full set, index included. Folder n gets only .shp, .shx and .dbf, so the
    // same data is searched both ways.
    Copy("i", "blockgroups.*");
    Copy("n", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    auto indexed = Open(u"\\i\\blockgroups.shp");
    auto plain = Open(u"\\n\\blockgroups.shp");
    ASSERT_TRUE(indexed && plain);
    ASSERT_TRUE(indexed->HasSpatialIndex());
    ASSERT_FALSE(plain->HasSpatialIndex());
    CDoubleRect full;
    plain->GetExtent(full);
    // Three windows: the full extent; a box from 30% to 50% of the width and 30% to 45% of the
    // height; and a box wholly beyond the top-right corner, which should find nothing.
    const CDoubleRect windows[] = {
        full,
        CDoubleRect(
            full.xmin + (full.xmax - full.xmin) * 0.3, full.ymin + (full.ymax - full.ymin) * 0.3,
            full.xmin + (full.xmax - full.xmin) * 0.5, full.ymin + (full.ymax - full.ymin) * 0.45),
        CDoubleRect(full.xmax + 1, full.ymax + 1, full.xmax + 2, full.ymax + 2),
    };
    for (const CDoubleRect& w : windows) {
        std::vector<int> a, b;
        // FindNext(0, w) gives the first record in the window and FindNext(r, w) the next one
        // after r; 0 ends the list. Both layers must list the same records, in ascending order.
        for (int r = indexed->FindNext(0, &w); r; r = indexed->FindNext(r, &w)) a.push_back(r);
        for (int r = plain->FindNext(0, &w); r; r = plain->FindNext(r, &w)) b.push_back(r);
        EXPECT_EQ(a, b);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    }
    std::vector<int> all;
    // A null window lists every record, so the count must match the record count.
    for (int r = plain->FindNext(0, nullptr); r; r = plain->FindNext(r, nullptr)) all.push_back(r);
    EXPECT_EQ(static_cast<int>(all.size()), ShpGetRecordCount(plain->GetShapeFile()));

    // Hit tests at the label points of a few records.
    for (int record : {1, 17, 100, 300}) {
        CDoubleRect box;
        ASSERT_TRUE(plain->GetFeatureExtent(record, box));
        // The centre of the bounding box need not lie inside the polygon. Only agreement between
        // the two layers is checked here.
        DoublePoint centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
        double d1 = 0, d2 = 0;
        EXPECT_EQ(indexed->HitTest(centre, &d1, 1e-4, full),
                  plain->HitTest(centre, &d2, 1e-4, full))
            << record;
    }
}

// Taps through the spatial index read the candidates and the table's
// deletion flags from views the layer keeps open; they must answer as a walk
// over every point does, on a table with deleted rows the index still lists
// and after an edit that appended points and grew the files under the views.
TEST_F(ShapeLayerTest, IndexedTapsAnswerAsBruteForceWithDeletedRowsAndAfterAnAppend) {
    // autopack="false" keeps the end of editing from packing. Deleted rows then keep their
    // numbers, so the indices into points and deleted stay valid for brute.
    ASSERT_TRUE(
        ShellIn("h", "printf '<Zarnip><LAYER name=\"p\" autopack=\"false\"/></Zarnip>' > p.znl"));
    // A fixed seed gives the same points and taps on every run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<DoublePoint> points;
    // 400 points on a 20 x 20 grid, 1 apart, each moved by at most 0.3 on each axis. For example,
    // i = 45 lands near (5, 2). Neighbours therefore stay at least 0.4 apart on an axis.
    for (int i = 0; i < 400; ++i) points.push_back({i % 20 + jitter(rng), i / 20 + jitter(rng)});
    ShpHandle made = ShpCreate(u"\\h\\p.shp", kShapePoint, 0);
    ASSERT_NE(made, nullptr);
    DbfAddField(ShpGetTable(made), "ID", 'N', 6, 0);
    for (const DoublePoint& p : points) ASSERT_GE(ShpAppendPointXY(made, p.x, p.y), 0);
    // Closing writes the files before the index is built from them.
    ShpClose(made);
    {
        CShapeFile file;
        ASSERT_TRUE(file.Open(u"\\h\\p.shp", 0));
        CSpatialIndex index;
        // The index is built from the complete file. CShapeFile closes when the block ends.
        ASSERT_TRUE(index.Rebuild(file.GetHandle()));
    }
    // Rows deleted after the index was built: it still lists them.
    std::set<int> deleted = {0, 7, 21, 22, 150, 399};
    // Rows are deleted with the file opened for writing, outside any layer, so the already-built
    // index keeps listing them.
    made = ShpOpen(u"\\h\\p.shp", kShpReadWrite);
    ASSERT_NE(made, nullptr);
    for (int r : deleted) ASSERT_EQ(DbfDeleteRecord(ShpGetTable(made), r), 1);
    ShpClose(made);

    // The nearest live point within the tolerance, the first of equals.
    const double tolerance = 0.35;
    // Distance is Euclidean. d <= tolerance counts a tap exactly on the edge, and the strict d <
    // bestD keeps the lower record on ties. The result is 1-based, so the -1 for no hit becomes 0,
    // as HitTest reports it.
    auto brute = [&](const DoublePoint& tap) {
        int best = -1;
        double bestD = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (deleted.count(static_cast<int>(i))) continue;
            const double d = std::hypot(points[i].x - tap.x, points[i].y - tap.y);
            if (d <= tolerance && (best < 0 || d < bestD)) best = static_cast<int>(i), bestD = d;
        }
        return best + 1;
    };
    std::vector<DoublePoint> taps;
    // One tap near each point, off by at most 0.15 per axis, so nearly every one should hit.
    for (const DoublePoint& p : points)
        taps.push_back({p.x + jitter(rng) / 2, p.y + jitter(rng) / 2});
    // 100 taps spread over about ±21 on each axis; many fall off the grid and must give 0.
    for (int i = 0; i < 100; ++i) taps.push_back({jitter(rng) * 70, jitter(rng) * 70});
    // Taps at the tolerance's very edge: touching counts.
    for (size_t i = 0; i < points.size(); i += 7) {
        taps.push_back({points[i].x + tolerance, points[i].y});
        taps.push_back({points[i].x, points[i].y - tolerance});
    }
    auto layer = Open(u"\\h\\p.shp");
    ASSERT_TRUE(layer);
    // The extent is read anew on each pass, so it covers points moved or appended since the last
    // one.
    auto expectBrute = [&](const char* when) {
        SCOPED_TRACE(when);
        CDoubleRect full;
        layer->GetExtent(full);
        int found = 0;
        for (const DoublePoint& tap : taps) {
            double d = 0;
            const int hit = layer->HitTest(tap, &d, tolerance, full);
            // ASSERT_EQ inside the lambda ends only the current pass, at the first tap that
            // disagrees.
            ASSERT_EQ(hit, brute(tap)) << tap.x << " " << tap.y;
            found += hit > 0;
        }
        // Guards against passing by answering 0 everywhere. About 400 taps sit close to live
        // points.
        EXPECT_GT(found, 300);
    };
    ASSERT_TRUE(layer->HasSpatialIndex());
    expectBrute("rows deleted under the index");

    // Writes through the layer's own file while the index stays open: a
    // point moved, one appended; what the taps keep of the points is made
    // again.
    {
        // The layer's own handle is used, so the writes happen under the views the open index
        // keeps.
        ShpHandle h = layer->GetShapeFile();
        ASSERT_TRUE(ShpSetWritable(h, 1));
        ShapeRecord* moved = ShpReadShape(h, 5);
        ASSERT_NE(moved, nullptr);
        // y = 30.25 is far above the grid's rows 0 to 19, outside the extent the index was built
        // for.
        points[5] = {12.5, 30.25};
        ASSERT_TRUE(ShpSetPointXY(h, points[5].x, points[5].y, moved));
        ASSERT_TRUE(ShpRewriteShape(h, 5, moved));
        points.push_back({-3.5, 4.0});
        // The appended point becomes record 400 and is not in the index.
        ASSERT_GE(ShpAppendPointXY(h, points.back().x, points.back().y), 0);
        ASSERT_TRUE(ShpSetWritable(h, 0));
        // Each changed point is tapped directly and at the tolerance's edge.
        for (const DoublePoint& p : {points[5], points.back()}) {
            taps.push_back(p);
            taps.push_back({p.x + tolerance, p.y});
        }
    }
    ASSERT_TRUE(layer->HasSpatialIndex());
    expectBrute("a point moved and one appended under the open index");

    // An edit: two more rows deleted, points appended; the index is rebuilt
    // when it ends and the files have grown under the kept views.
    ASSERT_TRUE(layer->SetEditMode(true));
    // Deletions made in edit mode go into the table through the layer; they join deleted so brute
    // skips them too.
    for (int r : {40, 41}) {
        ASSERT_EQ(DbfDeleteRecord(layer->GetTable(), r), 1);
        deleted.insert(r);
    }
    for (int i = 0; i < 30; ++i) {
        // Thirty points in a block of 5 columns by 6 rows, x from 25 and y from 3, jittered like
        // the grid.
        const DoublePoint p{25 + i % 5 + jitter(rng), 3 + i / 5 + jitter(rng)};
        ASSERT_GE(ShpAppendPointXY(layer->GetShapeFile(), p.x, p.y), 0);
        points.push_back(p);
        taps.push_back({p.x + jitter(rng) / 2, p.y + jitter(rng) / 2});
    }
    ASSERT_TRUE(layer->SetEditMode(false));
    // 400 + 1 appended above + 30 here = 431. Without autopack nothing is removed.
    ASSERT_EQ(ShpGetRecordCount(layer->GetShapeFile()), 431);
    ASSERT_TRUE(layer->HasSpatialIndex());
    expectBrute("after the append, through the rebuilt index");
    // With the index closed, taps must give the same answers by walking every record.
    layer->CloseSpatialIndex();
    expectBrute("after the append, without the index");
}

TEST_F(ShapeLayerTest, EditsAreReadBackByOtherTools) {
    Copy("e", "blockgroups.*");
    auto layer = Open(u"\\e\\blockgroups.shp");
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->HasSpatialIndex());
    int before = ShpGetRecordCount(layer->GetShapeFile());
    ASSERT_TRUE(layer->CanEdit());
    ASSERT_TRUE(layer->SetEditMode(true));
    EXPECT_TRUE(layer->IsOpenForEdit());
    // Entering edit mode removes both index files.
    EXPECT_FALSE(HostExists("e/blockgroups.sbn"));
    EXPECT_FALSE(HostExists("e/blockgroups.sbx"));
    const SketchVertex triangle[] = {{-100, 40}, {-99, 41}, {-98, 40}};
    // Too few vertices are refused with -1: two vertices with true, and one with false.
    EXPECT_EQ(layer->AddShapeFromPoints(2, triangle, true), -1);
    EXPECT_EQ(layer->AddShapeFromPoints(1, triangle, false), -1);
    int added = layer->AddShapeFromPoints(3, triangle, true);
    // The new record's 0-based number equals the record count before the add.
    ASSERT_EQ(added, before);
    // The three tapped vertices are stored as four, because the ring is closed by repeating its
    // first vertex.
    EXPECT_EQ(ShpGetPointCount(ShpReadShape(layer->GetShapeFile(), added)), 4);
    int bkg = DbfFindField(layer->GetTable(), u"BKG_KEY");
    ASSERT_GE(bkg, 0);
    // Layer record numbers here are the shapefile's 0-based number plus 1.
    ASSERT_TRUE(layer->ReadRecord(added + 1));
    DbfPutText(layer->GetTable(), bkg, u"NEWGROUP");
    ASSERT_TRUE(layer->WriteRecord(added + 1));
    int rect = layer->AddRectangle(CDoubleRect(-97, 39, -96, 40));
    EXPECT_EQ(rect, before + 1);
    int ellipse = layer->AddEllipse(CDoubleRect(-95, 39, -94, 40), 2);
    EXPECT_EQ(ellipse, before + 2);
    // Segments belong to line files: a polygon file refuses them with a beep.
    win::ResetForTests();
    EXPECT_EQ(layer->AddSegment({0, 0}, {1, 1}), -1);
    EXPECT_EQ(win::BeepLog().size(), 1u);
    ASSERT_TRUE(layer->SetEditMode(false));
    EXPECT_FALSE(layer->IsOpenForEdit());
    // Leaving edit mode writes both index files again.
    EXPECT_TRUE(HostExists("e/blockgroups.sbn"));
    EXPECT_TRUE(HostExists("e/blockgroups.sbx"));
    EXPECT_TRUE(layer->HasSpatialIndex());
    layer.reset();

    std::string shp = Host("e/blockgroups.shp");
    std::string info = RunTool("ogrinfo -ro -al -where \"BKG_KEY='NEWGROUP'\" '" + shp + "'");
    // The filter on the written key finds the triangle, and its ring ends on its first vertex.
    EXPECT_NE(info.find("POLYGON ((-100 40,-99 41,-98 40,-100 40))"), std::string::npos) << info;
    // The first three lines of shpdump include the record count, before + 3.
    std::string dump = RunTool("shpdump '" + shp + "' | head -3");
    EXPECT_NE(dump.find(std::to_string(before + 3)), std::string::npos) << dump;
    // grep -c counts exactly one row holding the new key.
    std::string dbf = RunTool("dbfdump -m '" + Host("e/blockgroups.dbf") + "' | grep -c NEWGROUP");
    EXPECT_EQ(dbf, "1\n");
    std::string last =
        RunTool("ogrinfo -ro -al -fid " + std::to_string(before + 1) + " '" + shp + "'");
    // The rectangle (fid before + 1) is written starting at (-97, 40) and turning clockwise.
    EXPECT_NE(last.find("POLYGON ((-97 40,-96 40,-96 39,-97 39,-97 40))"), std::string::npos)
        << last;

    auto again = Open(u"\\e\\blockgroups.shp");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->HasSpatialIndex());
    CDoubleRect around(-100.5, 39.5, -97.5, 41.5);
    // The reopened layer uses the rebuilt index, and the first record found in a window around the
    // triangle is the triangle itself.
    EXPECT_EQ(again->FindNext(0, &around), added + 1);
}

TEST_F(ShapeLayerTest, LinesTakeSegments) {
    Copy("l", "linez.*");
    auto layer = Open(u"\\l\\linez.shp");
    ASSERT_TRUE(layer);
    int before = ShpGetRecordCount(layer->GetShapeFile());
    ASSERT_TRUE(layer->SetEditMode(true));
    // A line file takes the segment as the next record.
    EXPECT_EQ(layer->AddSegment({1, 2}, {3, 4}), before);
    const SketchVertex path[] = {{0, 0}, {5, 0}, {5, 5}};
    EXPECT_EQ(layer->AddShapeFromPoints(3, path, false), before + 1);
    ASSERT_TRUE(layer->SetEditMode(false));
    layer.reset();
    std::string info = RunTool("ogrinfo -ro -al '" + Host("l/linez.shp") + "'");
    // Only the start of the segment is checked; its Z is written as 0.
    EXPECT_NE(info.find("LINESTRING ZM (1 2 0 "), std::string::npos) << info;
    // Measures are written as the lowest double, which the shapefile format reads as no data. Z is
    // written as 0 here too.
    EXPECT_NE(info.find("LINESTRING ZM (0 0 0 -1.79769313486232E+308,5 0 0 "
                        "-1.79769313486232E+308,5 5 0 -1.79769313486232E+308)"),
              std::string::npos)
        << info;
}

TEST_F(ShapeLayerTest, UpperCaseCompanionsAreFoundAndKept) {
    Copy("u", "blockgroups.*");
    // Renames every companion to ROADS plus an upper-case extension. It also adds a .CPG naming
    // 1252, a .PRJ, and an empty .SPI.
    ASSERT_TRUE(ShellIn(
        "u",
        "for e in shp shx dbf sbn sbx; do mv blockgroups.$e ROADS.$(echo $e | tr a-z A-Z); done"
        " && printf '1252' > ROADS.CPG && cp '" +
            kData + "/shape_layer/releaseArea20090407.prj' ROADS.PRJ && : > ROADS.SPI"));
    // The layer file's LOCALE names code page 1251, which must win over the .CPG.
    Put("u/ROADS.ZNL",
        "<?xml version=\"1.0\"?>\n<Zarnip><LAYER name=\"Roads title\"><LOCALE lcid=\"0x419\" "
        "codepage=\"1251\"/></LAYER></Zarnip>\n");
    // The folder's names are recorded before opening, so the check at the end can tell whether any
    // file was added, renamed or removed.
    std::vector<std::string> names = HostList("u");
    WString path = u"\\u\\ROADS.SHP";
    // Made from the path alone, through the factory; the cast below checks that it is a shape
    // layer.
    std::unique_ptr<CLayer> owner = CLayer::CreateLayer(path);
    CLayer* made = owner.get();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->Open(path.c_str()));
    auto* layer = dynamic_cast<CShapeLayer*>(made);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->HasSpatialIndex());
    EXPECT_EQ(layer->GetName(), u"Roads title");
    EXPECT_EQ(layer->GetLocaleId(), 0x419);
    EXPECT_EQ(DbfGetCodePage(layer->GetTable()), 1251u);
    // The pack UI is set after Open, before editing begins.
    layer->SetPackUi(&packUi_);
    ASSERT_TRUE(layer->SetEditMode(true));
    const SketchVertex triangle[] = {{-100, 40}, {-99, 41}, {-98, 40}};
    EXPECT_GE(layer->AddShapeFromPoints(3, triangle, true), 0);
    ASSERT_TRUE(layer->SetEditMode(false));
    owner.reset();
    // After an edit and close, the folder holds the same names; no lower-case companions appear.
    EXPECT_EQ(HostList("u"), names);
}

// Template with one %s, the value map's lookup field. Tests fill it with snprintf.
const char kLayerFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Zarnip>\n"
    "  <LAYER name=\"Groups\" autopack=\"false\" minscale=\"1:5000\" maxscale=\"1:250000\">\n"
    "    <LOCALE lcid=\"1037\" codepage=\"1255\"/>\n"
    "    <HYPERLINK field=\"BKG_KEY\"/>\n"
    "    <SYMBOLOGY>\n"
    "      <SIMPLELABELRENDERER field=\"BKG_KEY\" visible=\"true\" rotationfield=\"POP90\">\n"
    "        <TEXTSYMBOL font=\"Arial\" fontsize=\"8\"/>\n"
    "      </SIMPLELABELRENDERER>\n"
    "      <VALUEMAPRENDERER lookupfield=\"%s\">\n"
    "        <EXACT value=\"1\" label=\"one\"><SIMPLEPOLYGONSYMBOL "
    "fillcolor=\"255,0,0\"/></EXACT>\n"
    "        <RANGE lower=\"2\" upper=\"100\" label=\"few\"><SIMPLEPOLYGONSYMBOL "
    "fillcolor=\"0,255,0\"/></RANGE>\n"
    "        <OTHER label=\"other\"><SIMPLEPOLYGONSYMBOL fillcolor=\"0,0,255\"/></OTHER>\n"
    "      </VALUEMAPRENDERER>\n"
    "    </SYMBOLOGY>\n"
    "    <BOOKMARKS><BOOKMARK name=\"*\" minx=\"1\" miny=\"2\" maxx=\"3\" "
    "maxy=\"4\"/></BOOKMARKS>\n"
    "  </LAYER>\n"
    "</Zarnip>\n";

TEST_F(ShapeLayerTest, LayerFileSettings) {
    Copy("f", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    char text[4096];
    // 4096 bytes leaves room for the template and any field name used here.
    std::snprintf(text, sizeof text, kLayerFile, "POP90");
    Put("f/blockgroups.znl", text);
    auto layer = Open(u"\\f\\blockgroups.shp");
    ASSERT_TRUE(layer);
    EXPECT_TRUE(MessageTexts().empty());
    CShapeLayer& l = *layer;
    EXPECT_EQ(l.GetName(), u"Groups");
    EXPECT_FALSE(l.Autopack());
    // Scales are written "1:5000" and read as the denominator.
    EXPECT_EQ(l.GetMinScale(), 5000);
    EXPECT_EQ(l.GetMaxScale(), 250000);
    EXPECT_EQ(l.GetLocaleId(), 1037);
    // LCID 1037 is Hebrew, so the layer reads right to left.
    EXPECT_TRUE(l.IsRightToLeft());
    EXPECT_EQ(DbfGetCodePage(l.GetTable()), 1255u);
    EXPECT_EQ(l.GetHyperlinkField(), DbfFindField(l.GetTable(), u"BKG_KEY"));
    EXPECT_TRUE(l.HasHyperlink());
    EXPECT_EQ(l.LabelField(), DbfFindField(l.GetTable(), u"BKG_KEY"));
    EXPECT_TRUE(l.LabelRenderer().IsVisible());
    EXPECT_EQ(l.LabelRotationField(), DbfFindField(l.GetTable(), u"POP90"));
    EXPECT_TRUE(l.UsesRenderer());
    EXPECT_TRUE(l.HasLegendClasses());
    EXPECT_EQ(l.RendererField(), DbfFindField(l.GetTable(), u"POP90"));
    EXPECT_EQ(l.Renderer().GetClassCount(), 3);
    EXPECT_EQ(l.GetBookmarks().GetCount(), 1);
    // Classes by the record's value.
    for (int r = 0; r < 20; ++r) {
        DbfReadRecord(l.GetTable(), r);
        double pop = DbfGetNumber(l.GetTable(), l.RendererField());
        // EXACT value 1 is class 1, RANGE 2..100 (both ends included) is class 2, and anything
        // else is the OTHER class, 0. So 50 gives class 2 and 150 gives class 0.
        CSymbol* expected = pop == 1                   ? l.Renderer().GetClass(1)
                            : (pop >= 2 && pop <= 100) ? l.Renderer().GetClass(2)
                                                       : l.Renderer().GetClass(0);
        EXPECT_EQ(l.ClassForRecord(r), expected) << r;
    }

    // A lookup field the table lacks: index -1 and class 0 for everything.
    std::snprintf(text, sizeof text, kLayerFile, "NOSUCH");
    Put("f/blockgroups.znl", text);
    layer = Open(u"\\f\\blockgroups.shp");
    ASSERT_TRUE(layer);
    // A missing lookup field reads as field -1.
    EXPECT_EQ(layer->RendererField(), -1);
    EXPECT_EQ(layer->ClassForRecord(3), layer->Renderer().GetClass(0));

    // A label field the table lacks leaves labels off although visible.
    std::string missingLabel = text;
    // The 15 characters replaced are exactly field="BKG_KEY", so visible="true" stays in the text.
    missingLabel.replace(missingLabel.find("field=\"BKG_KEY\" visible"), 15, "field=\"NOLABEL\"");
    Put("f/blockgroups.znl", missingLabel);
    layer = Open(u"\\f\\blockgroups.shp");
    ASSERT_TRUE(layer);
    // The label field is missing, so labels are turned off even though the file says visible.
    EXPECT_FALSE(layer->LabelRenderer().IsVisible());
}

TEST_F(ShapeLayerTest, BrokenLayerFilesAreReportedOnceAndDefaultsKept) {
    Copy("f", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    struct Case {
        const char* bytes;
        uint32_t openError;  // fails opening the layer file (0: it opens)
        const WChar* message;
    };
    // With the reason, as a map document's message gives it.
    const Case cases[] = {
        {"<Zarnip><LAYER name=\"x\">", 0, u"Error parsing \\f\\blockgroups.znl\nXML parse error."},
        {"<Zarnip><LAYER name=\"x\"/></Zarnip>", fs::kErrorAccessDenied,
         u"Error parsing \\f\\blockgroups.znl\nAccess is denied."},
        {"<Other><LAYER name=\"x\"/></Other>", 0,
         u"Error in \\f\\blockgroups.znl, the root tag is not Zarnip."},
    };
    for (const Case& c : cases) {
        Put("f/blockgroups.znl", c.bytes);
        // Clears earlier messages and injected faults so the count below belongs to this open
        // only.
        win::ResetForTests();
        fs::test::Reset();
        if (c.openError) fs::test::FailPath(u"\\f\\blockgroups.znl", c.openError);
        auto layer = Open(u"\\f\\blockgroups.shp");
        // The fault is removed before any assertion can end the test early.
        fs::test::Reset();
        ASSERT_TRUE(layer);
        ASSERT_EQ(MessageTexts().size(), 1u);
        EXPECT_EQ(MessageTexts()[0], c.message);
        // The layer keeps its defaults: the file name as its name, and no renderer.
        EXPECT_EQ(layer->GetName(), u"blockgroups.shp");
        EXPECT_FALSE(layer->UsesRenderer());
    }
    // A missing layer file says nothing.
    ASSERT_TRUE(ShellIn("f", "rm blockgroups.znl"));
    win::ResetForTests();
    auto layer = Open(u"\\f\\blockgroups.shp");
    ASSERT_TRUE(layer);
    EXPECT_TRUE(MessageTexts().empty());
}

// Damaged sets: the open tells once what is wrong, the readable features are
// found, edit mode and captures are refused with the reason, and the files
// stay as they were.
TEST_F(ShapeLayerTest, DamagedSetsAreToldReadAsFarAsSoundAndNeverWritten) {
    // Six points, (1, 1) through (6, 6).
    MakePointShapefile("g", "p", {"1 1", "2 2", "3 3", "4 4", "5 5", "6 6"});
    const std::string shp = Get("g/p.shp"), shx = Get("g/p.shx"), dbf = Get("g/p.dbf");
    // The .dbf header stores its own length at bytes 8 to 9 and the row length at bytes 10 to 11,
    // both little-endian.
    const size_t headerLength = static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8;
    const size_t rowLength = static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8;
    const WString tail = u"\nIt is shown as far as it can be read, and it cannot be edited.";
    struct Case {
        const char* what;
        SetDamage damage;
        WString damage_;
        std::vector<int> found;
    } cases[] = {
        {"a table of 3 rows",
         [&](std::string&, std::string&, std::string& d) {
             // The table is cut after three rows and ended with the 0x1a end-of-file byte. Byte 4,
             // the low byte of the record count, is set to 3 to match.
             d = d.substr(0, headerLength + 3 * rowLength) + '\x1a';
             d[4] = 3;
         },
         u"its table '\\g\\p.dbf' has 3 rows for 6 shapes.",
         {1, 2, 3}},
        {"an entry past the end",
         [](std::string&, std::string& x, std::string&) { x[100 + 2 * 8 + 2] = 0x13; },
         u"the index entry of record 3 in '\\g\\p.shx' points outside the shapes file.",
         {1, 2, 4, 5, 6}},
        {"a cut .shp",
         [](std::string& s, std::string&, std::string&) { s.resize(s.size() - 10); },
         u"'\\g\\p.shp' holds 258 of the 268 bytes its header counts.",
         {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the damaged set through Put and returns the bytes written; the files must still
        // hold them after the layer closes.
        const SetBytes written =
            PutDamagedSet([this](const std::string& n, const std::string& b) { Put(n, b); }, "g/p",
                          {shp, shx, dbf}, c.damage);
        win::ResetForTests();
        {
            auto layer = Open(u"\\g\\p.shp");
            ASSERT_TRUE(layer);
            ASSERT_EQ(MessageTexts().size(), 1u);
            EXPECT_EQ(MessageTexts()[0],
                      u"The shapefile '\\g\\p.shp' is damaged: " + c.damage_ + tail);
            // Every feature that can be read is found, with a box or without.
            CDoubleRect all;
            layer->GetExtent(all);
            // The found list is checked both with no window and with the layer's own full extent.
            for (const CDoubleRect* extent :
                 {static_cast<const CDoubleRect*>(nullptr), &std::as_const(all)}) {
                std::vector<int> found;
                for (int r = layer->FindNext(0, extent); r > 0; r = layer->FindNext(r, extent))
                    found.push_back(r);
                EXPECT_EQ(found, c.found);
            }
            // Edit mode is refused with the reason; so is a feature added anyway.
            const WString why =
                u"It is damaged: " + c.damage_ + u" Damaged files are read, never written.";
            CLayerList list;
            // Choosing a damaged layer for editing is refused: no point edit layer is set, and a
            // second message gives the reason.
            list.SetEditLayer(layer.get());
            EXPECT_EQ(list.GetEditLayer(DisplayClass::Point), nullptr);
            EXPECT_FALSE(layer->IsOpenForEdit());
            ASSERT_EQ(MessageTexts().size(), 2u);
            EXPECT_EQ(MessageTexts()[1], u"Error enabling write mode on layer 'p.shp'\n" + why);
            // A direct add is refused too, with a third message.
            EXPECT_EQ(layer->AddPoint(SketchVertex{7, 7, 0, 0}), -1);
            ASSERT_EQ(MessageTexts().size(), 3u);
            EXPECT_EQ(MessageTexts()[2],
                      u"The feature could not be added to the layer p.shp.\n" + why);
        }
        // The layer was closed at the end of the block above, so these compare the files after
        // close.
        EXPECT_EQ(Get("g/p.shp"), written.shp);
        EXPECT_EQ(Get("g/p.shx"), written.shx);
        EXPECT_EQ(Get("g/p.dbf"), written.dbf);
    }
}

// The script host double records its calls in order.
class CRecordingHost : public IScriptHost {
public:
    explicit CRecordingHost(std::vector<std::string>* log) : log_(log) {}
    bool StartEngine(const WChar* language) override {
        // A null language is logged as an empty name.
        log_->push_back("start " + text::ToUtf8(language ? language : u""));
        started_ = true;
        return true;
    }
    bool AddNamedItem(const WChar* name, IDispatch* object, DWORD flags) override {
        // A host keeps its own reference; the layer keeps its own.
        (void)object;
        log_->push_back("item " + text::ToUtf8(name) + " " + std::to_string(flags));
        return true;
    }
    bool BindElementEvents(const CXmlNode* element, const WChar* item) override {
        log_->push_back("bind " + text::ToUtf8(element->GetName()) + " " + text::ToUtf8(item));
        return true;
    }
    int RunScriptElements(const CXmlNode* element) override {
        log_->push_back("run " + text::ToUtf8(element->GetName()));
        return 0;
    }
    bool SetScriptState(ScriptState state) override {
        log_->push_back("state " + std::to_string(static_cast<int>(state)));
        return true;
    }
    void StopEngine() override {
        log_->push_back("stop");
        started_ = false;
    }
    bool IsStarted() override { return started_; }
    void EnableDebugging(bool on) override { log_->push_back(on ? "debug" : "nodebug"); }

private:
    std::vector<std::string>* log_;
    bool started_ = false;
};

// Script services that hand out a recording host sharing this object's log. Only elements carrying
// OnOpen count as having events, and the language is read from a SCRIPT child.
class CScriptingOn : public CRecordingScript {
public:
    std::unique_ptr<IScriptHost> CreateScriptHost() override {
        return std::make_unique<CRecordingHost>(&log);
    }
    bool HasEventAttributes(const CXmlNode* e, const WChar*) override {
        return e->HasAttribute(u"OnOpen");
    }
    bool GetScriptLanguage(const CXmlNode* e, WString& language) override {
        const CXmlNode* s = e->FindChild(u"SCRIPT");
        if (!s || !s->HasAttribute(u"language")) return false;
        language = s->GetAttribute(u"language");
        return true;
    }
    std::vector<std::string> log;
};

// The factory makes new instances, so they all log through one static pointer, set by the test
// before any instance exists.
class CRecordingForms : public ILayerForms {
public:
    static std::vector<std::string>* s_log;
    bool ReadForms(const CXmlNode* forms, DWORD lcid) override {
        s_log->push_back("forms " + text::ToUtf8(forms->GetName()) + " " + std::to_string(lcid));
        return true;
    }
    // Returns a non-null pointer only for the edit form, which lets the test see that forms were
    // read.
    void* GetForm(bool edit) override { return edit ? this : nullptr; }
};
std::vector<std::string>* CRecordingForms::s_log = nullptr;

TEST_F(ShapeLayerTest, LayerFileScriptsStartTheLayersEngine) {
    CScriptingOn scripting;
    SetScriptServices(&scripting);
    // Must be set before the layer opens, because ReadForms logs through it.
    CRecordingForms::s_log = &scripting.log;
    SetLayerFormsFactory([](IScriptHost*) -> std::unique_ptr<ILayerForms> {
        return std::make_unique<CRecordingForms>();
    });
    Copy("s", "linez.*");
    Put("s/linez.znl",
        "<Zarnip debug=\"true\"><SCRIPT language=\"JScript\">var a;</SCRIPT>"
        "<LAYER name=\"s\" OnOpen=\"Go\"><LOCALE lcid=\"1033\"/><FORMS/></LAYER></Zarnip>");
    {
        auto layer = Open(u"\\s\\linez.shp");
        ASSERT_TRUE(layer);
        EXPECT_NE(layer->GetForm(true), nullptr);
    }
    // The fixture's own script services are put back before the log is checked.
    SetLayerFormsFactory(nullptr);
    SetScriptServices(&script_);
    // Calls in this exact order: the engine starts, debugging is turned on from debug="true", the
    // layer item is added and bound, the root's scripts run, forms are read with the LOCALE's
    // LCID, the state is set, and the engine stops when the layer goes.
    EXPECT_EQ(scripting.log, (std::vector<std::string>{"start JScript", "debug", "item Layer 6",
                                                       "bind LAYER Layer", "run Zarnip",
                                                       "forms FORMS 1033", "state 2", "stop"}));
}

TEST_F(ShapeLayerTest, MapDocumentRoundTrip) {
    Copy("m", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    char text[4096];
    std::snprintf(text, sizeof text, kLayerFile, "POP90");
    Put("m/blockgroups.znl", text);
    const std::string znl = Get("m/blockgroups.znl");
    std::string first, second;
    std::vector<std::string> picture;
    // Draws layer 0 at the document's map extent on a 90 x 100 canvas, so two documents can be
    // compared picture to picture.
    auto Draw = [](CMapDoc& doc) {
        CLayer* layer = doc.GetLayers().GetAt(0);
        gditest::Canvas canvas(90, 100);
        layer->SetDrawExtent(doc.GetMapExtent(), 90, 100);
        layer->DrawTo(canvas.dc, nullptr, 0);
        return canvas.Picture();
    };
    {
        CMapDoc doc;
        // The shapefile opens as a document; its map file is written and read back below.
        ASSERT_TRUE(doc.OnOpenDocument(u"\\m\\blockgroups.shp"));
        ASSERT_TRUE(doc.WriteMapFile(u"\\m\\map.znm"));
        first = Get("m/map.znm");
        picture = Draw(doc);
    }
    {
        CMapDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(u"\\m\\map.znm"));
        ASSERT_EQ(doc.GetLayers().GetCount(), 1);
        auto* layer = dynamic_cast<CShapeLayer*>(doc.GetLayers().GetAt(0));
        ASSERT_NE(layer, nullptr);
        // The layer file's value map still draws; the document does not carry it.
        EXPECT_TRUE(layer->UsesRenderer());
        EXPECT_EQ(layer->Renderer().GetClassCount(), 3);
        ASSERT_TRUE(doc.WriteMapFile(u"\\m\\map2.znm"));
        second = Get("m/map2.znm");
        EXPECT_EQ(Draw(doc), picture);
    }
    // A second write gives the same bytes as the first.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.find("VALUEMAPRENDERER"), std::string::npos);
    EXPECT_NE(first.find("<HYPERLINK field=\"BKG_KEY\""), std::string::npos) << first;
    EXPECT_NE(first.find("SIMPLELABELRENDERER field=\"BKG_KEY\""), std::string::npos) << first;
    // Neither open changes the layer file.
    EXPECT_EQ(Get("m/blockgroups.znl"), znl);
    // The written map file must be well-formed XML.
    EXPECT_EQ(std::system(("xmllint --noout '" + Host("m/map.znm") + "'").c_str()), 0);
}

TEST_F(ShapeLayerTest, AGeographicPrjOverMetresIsNotUsed) {
    Copy("w", "releaseArea20090407.shp releaseArea20090407.shx releaseArea20090407.dbf");
    Put("w/releaseArea20090407.prj",
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
        "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]");
    auto layer = Open(u"\\w\\releaseArea20090407.shp");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetCoordSys(), nullptr);
    // Asked twice, both times refused, with only one message in all.
    EXPECT_EQ(layer->GetCoordSys(), nullptr);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts()[0].find(u"releaseArea20090407"), WString::npos);
    EXPECT_NE(MessageTexts()[0].find(u"does not fit its data"), WString::npos);
    // The same .prj over degrees is used.
    Copy("d", "blockgroups.shp blockgroups.shx blockgroups.dbf");
    Put("d/blockgroups.prj", Get("w/releaseArea20090407.prj"));
    auto degrees = Open(u"\\d\\blockgroups.shp");
    ASSERT_TRUE(degrees);
    // The coordinate system is owned by the test here and freed at the end of scope.
    std::unique_ptr<CCoordSys> system(degrees->GetCoordSys());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetProjectionCode(), 43000);
    // The accepted .prj adds no message.
    EXPECT_EQ(MessageTexts().size(), 1u);
}

TEST_F(ShapeLayerTest, TheDesktopExportersLayerFile) {
    // Builds a one-square polygon set with fields OWNER, ZONE and URL, and one row, using the
    // shapelib command-line tools.
    ASSERT_TRUE(ShellIn("x",
                        "shpcreate parcels polygon >/dev/null && dbfcreate parcels -s OWNER 20 "
                        "-s ZONE 4 -s URL 40 >/dev/null && shpadd parcels 0 0 0 5 5 5 5 0 0 0 "
                        ">/dev/null && dbfadd parcels.dbf Ann C http://x >/dev/null"));
    ASSERT_TRUE(ShellIn("x", "cp '" + kData + "/symbology/exporter_layer.znl' parcels.znl"));
    const std::string znl = Get("x/parcels.znl");
    {
        auto layer = Open(u"\\x\\parcels.shp");
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->GetName(), u"Parcels");
        EXPECT_EQ(layer->GetMinScale(), 1000);
        EXPECT_EQ(layer->GetMaxScale(), 50000);
        EXPECT_EQ(layer->Renderer().GetClassCount(), 6);
        // Field indices follow creation order: OWNER 0, ZONE 1, URL 2.
        EXPECT_EQ(layer->RendererField(), 1);
        EXPECT_EQ(layer->GetHyperlinkField(), 2);
        EXPECT_TRUE(layer->LabelRenderer().IsVisible());
        EXPECT_EQ(layer->LabelField(), 0);
        EXPECT_EQ(layer->LabelRenderer().GetReferenceScale(), 2500.5);
        EXPECT_EQ(layer->ClassForRecord(0), layer->Renderer().GetClass(2));
    }
    // A map document's own scale range is read afterwards and wins.
    Put("x/map.znm",
        "<?xml version=\"1.0\"?>\n<Zarnip><MAP name=\"m\"><PROPERTIES><ENVELOPE minx=\"0\" "
        "miny=\"0\" maxx=\"5\" maxy=\"5\"/></PROPERTIES><LAYER name=\"P\" minscale=\"1:200\">"
        "<DATASET name=\"parcels.shp\"/></LAYER></MAP></Zarnip>\n");
    CMapDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(u"\\x\\map.znm"));
    ASSERT_EQ(doc.GetLayers().GetCount(), 1);
    // The document's minimum, 200, replaces the layer file's 1000. The maximum, 50000, still comes
    // from the layer file.
    EXPECT_EQ(doc.GetLayers().GetAt(0)->GetMinScale(), 200);
    EXPECT_EQ(doc.GetLayers().GetAt(0)->GetMaxScale(), 50000);
    doc.OnCloseDocument();
    // Closing the document leaves the layer file unchanged.
    EXPECT_EQ(Get("x/parcels.znl"), znl);
}

TEST_F(ShapeLayerTest, WithoutAutopackOnlyAnIndexThatWasThereIsRebuilt) {
    // Folder a gets blockgroups with its .sbn/.sbx; linez in folder b has no index.
    Copy("a", "blockgroups.*");
    Copy("b", "linez.*");
    Put("a/blockgroups.znl", "<Zarnip><LAYER autopack=\"false\"/></Zarnip>");
    Put("b/linez.znl", "<Zarnip><LAYER autopack=\"false\"/></Zarnip>");
    for (const WChar* path : {u"\\a\\blockgroups.shp", u"\\b\\linez.shp"}) {
        auto layer = Open(path);
        ASSERT_TRUE(layer);
        EXPECT_FALSE(layer->Autopack());
        ASSERT_TRUE(layer->SetEditMode(true));
        ASSERT_TRUE(layer->SetEditMode(false));
    }
    // Without autopack, an index that was there is rebuilt and none is made where there was none.
    // No question is asked either way.
    EXPECT_TRUE(HostExists("a/blockgroups.sbn"));
    EXPECT_FALSE(HostExists("b/linez.sbn"));
    EXPECT_TRUE(packUi_.boxes.empty());
}

}  // namespace

// ---- the writer of a layer's files ----

namespace {

// Reads every vertex of a record with its Z and M. A record that cannot be read gives an empty
// list.
std::vector<SketchVertex> ReadVertices(ShpHandle h, int record) {
    std::vector<SketchVertex> out;
    const ShapeRecord* shape = ShpReadShape(h, record);
    for (int i = 0; shape && i < ShpGetPointCount(shape); ++i) {
        SketchVertex v{};
        ShpGetPartPoint(nullptr, i, &v.x, &v.y, &v.z, &v.m, shape);
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST_F(ShapeLayerTest, WriterTurnsRingsAndKeepsZAndM) {
    ASSERT_TRUE(ShellIn("w", "true"));
    // A PolygonZ file created for writing, so each vertex carries Z and M.
    ShpHandle h = ShpCreate(u"\\w\\rings.shp", kShapePolygonZ, kShpReadWrite);
    ASSERT_NE(h, nullptr);
    CFeatureWriter writer(h);
    // Tapped counter-clockwise: the outer ring is written clockwise, each
    // vertex keeping its own height and measure.
    const SketchVertex tapped[] = {{0, 0, 1, 10}, {4, 0, 2, 20}, {0, 4, 3, 30}};
    ASSERT_EQ(writer.AddShape(3, tapped, true), 0);
    std::vector<SketchVertex> got = ReadVertices(h, 0);
    ASSERT_EQ(got.size(), 4u);
    // Written clockwise and closed: (0,0), (0,4), (4,0), then (0,0) again. Each Z and M stays with
    // its own vertex.
    const double expected[4][4] = {{0, 0, 1, 10}, {0, 4, 3, 30}, {4, 0, 2, 20}, {0, 0, 1, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].x, expected[i][0]) << i;
        EXPECT_EQ(got[i].y, expected[i][1]) << i;
        EXPECT_EQ(got[i].z, expected[i][2]) << i;
        EXPECT_EQ(got[i].m, expected[i][3]) << i;
    }
    // An update that turns the ring back and grows the shape is written
    // turned, under the new index at the end; the old record is deleted.
    const SketchVertex bigger[] = {{0, 0, 5, 1}, {8, 0, 6, 2}, {8, 8, 7, 3}, {0, 8, 8, 4}};
    // A second writer adds the square as record 1, only to obtain a record buffer in file format.
    CFeatureWriter scratch(h);
    ASSERT_EQ(scratch.AddShape(4, bigger, true), 1);
    // The buffer is copied to a heap buffer of the same size, so it can be rewound and passed to
    // UpdateShape.
    ShapeRecord* copy = ShapeHeapRealloc(nullptr, ShapeGetRecordSize(ShpReadShape(h, 1)));
    ASSERT_NE(copy, nullptr);
    std::memcpy(ShapeBytes(copy), ShapeBytes(ShpReadShape(h, 1)),
                ShapeGetRecordSize(ShpReadShape(h, 1)));
    ShapeRewindRings(copy);  // as a careless editor would leave it
    const int moved = writer.UpdateShape(0, copy);
    ShapeFreeBuffer(copy);
    // Five vertices do not fit where record 0's four were. The shape is appended as record 2, and
    // record 0 is marked deleted.
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(ShpIsRecordDeleted(h, 0), 1);
    got = ReadVertices(h, moved);
    ASSERT_EQ(got.size(), 5u);
    // Turned back to clockwise, the ring goes from (0,0) to (0,8), whose Z is 8.
    EXPECT_EQ(got[1].x, 0);
    EXPECT_EQ(got[1].y, 8);
    EXPECT_EQ(got[1].z, 8);
    ShapeExtent extent{};
    ASSERT_TRUE(ShpGetFullExtent(h, &extent));
    // The header's Z range is widened to the new shape's 8.
    EXPECT_EQ(extent.zmax, 8);
    // Flushes the writer before the handle closes.
    ASSERT_TRUE(writer.Flush());
    ShpClose(h);
    const std::string info = RunTool("ogrinfo -ro -al '" + Host("w/rings.shp") + "'");
    EXPECT_NE(info.find("POLYGON Z ((0 0 5,0 8 8,8 8 7,8 0 6,0 0 5))"), std::string::npos) << info;
}

TEST_F(ShapeLayerTest, WriterTakesBackOnlyTheRecordItAdded) {
    ASSERT_TRUE(ShellIn("w", "true"));
    ShpHandle h = ShpCreate(u"\\w\\points.shp", kShapePointZ, kShpReadWrite);
    ASSERT_NE(h, nullptr);
    CFeatureWriter writer(h);
    ASSERT_EQ(writer.AddPoint(5, 5, 10, 1), 0);
    ASSERT_EQ(writer.AddPoint(6, 6, 11, 2), 1);
    // A placeholder lies nowhere until its shape is written; then the
    // header knows only the real points (its Z of 0 is forgotten).
    ShapeRecord* buffer = ShapeHeapRealloc(nullptr, ShapeRecordSize(kShapePointZ, 1, 1));
    CFeatureWriter::Placeholder added;
    // The placeholder takes the next record number, 2, and added records that number for the
    // update below.
    ASSERT_EQ(writer.AddPlaceholderPoint(buffer, &added), 2);
    ASSERT_EQ(added.record, 2);
    ShpSetPartPointXYZM(h, 0, 7, 8, 12, 3, buffer);
    // Given the placeholder, the update writes the shape in place under record 2.
    EXPECT_EQ(writer.UpdateShape(2, buffer, &added), 2);
    ShapeFreeBuffer(buffer);
    ShapeExtent extent{};
    ASSERT_TRUE(ShpGetFullExtent(h, &extent));
    EXPECT_EQ(extent.xmin, 5);
    EXPECT_EQ(extent.ymax, 8);
    // zmin is 10, not 0: the placeholder's Z was never counted.
    EXPECT_EQ(extent.zmin, 10);
    EXPECT_EQ(extent.zmax, 12);
    // Take back: the record added goes (the last: the files are cut); one
    // that something else deleted meanwhile stays as it is.
    ASSERT_TRUE(writer.TakeBack(2));
    // Taking back the last record cuts both the .shp and the .dbf back to 2 records.
    EXPECT_EQ(ShpGetRecordCount(h), 2);
    EXPECT_EQ(DbfGetRecordCount(ShpGetTable(h)), 2);
    ASSERT_TRUE(writer.Delete(0));
    // Record 0 was not added by this writer, so TakeBack leaves it deleted as it was, and still
    // returns true.
    EXPECT_TRUE(writer.TakeBack(0));
    EXPECT_EQ(ShpGetRecordCount(h), 2);
    EXPECT_EQ(ShpIsRecordDeleted(h, 0), 1);
    EXPECT_EQ(ShpIsRecordDeleted(h, 1), 0);
    ShpClose(h);

    // Read-only files refuse every write, and the writer says why.
    h = ShpOpen(u"\\w\\points.shp", 0);
    ASSERT_NE(h, nullptr);
    CFeatureWriter refused(h);
    // -1 and an error text, and the record count stays at 2.
    EXPECT_EQ(refused.AddPoint(1, 1, 0, 0), -1);
    EXPECT_FALSE(refused.ErrorText().empty());
    // Delete and WriteRow on the read-only file both return false; record 1 stays live.
    EXPECT_FALSE(refused.Delete(1));
    EXPECT_FALSE(refused.WriteRow(1, DbfGetRecordBuffer(ShpGetTable(h))));
    EXPECT_FALSE(refused.ErrorText().empty());
    EXPECT_EQ(ShpGetRecordCount(h), 2);
    EXPECT_EQ(ShpIsRecordDeleted(h, 1), 0);
    ShpClose(h);
}
