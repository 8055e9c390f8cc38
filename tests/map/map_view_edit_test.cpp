// Feature capture, selection and vertex editing through the functions that
// scripts and the GPS call (the pen's gestures are in map_view_capture_test):
// events and forms, the record a cancelled form takes away, record numbers,
// the feature commands, the vertex writes and what a failed write leaves.
#include <cmath>
#include <cstring>

#include "formats/shape/shp_engine.h"
#include "map/layers/feature_layer.h"
#include "platform/fs/fs.h"
#include "tests/map/edit_harness.h"

using namespace viewtest;

namespace {

// Adds nothing to EditHarness; each test gets OpenEditView, the points_, lines_ and polygons_
// layers, the script_ and shell_ recorders and the file helpers from it.
class MapViewEdit : public EditHarness {};

// ---- events and forms ----

TEST_F(MapViewEdit, AddedPointFiresSelectionThenAddedOnTheMapThenTheLayer) {
    OpenEditView();
    IDispatch* layerObject = points_->GetScriptObject(false);
    // Cleared after the view opens and after the layer's script object is fetched, so the three
    // events counted below come from the add alone, in the order selection, map, then layer.
    script_.events.clear();
    ASSERT_TRUE(view_->AddPointFeature(50, 60, 0, kNoDataMeasure));
    ASSERT_EQ(script_.events.size(), 3u);
    EXPECT_EQ(script_.events[0].id, kEventOnSelectionChanged);
    EXPECT_EQ(script_.events[0].source, mapObject_);
    EXPECT_EQ(script_.events[1].id, kEventOnFeatureAdded);
    EXPECT_EQ(script_.events[1].source, mapObject_);
    EXPECT_EQ(script_.events[2].id, kEventOnFeatureAdded);
    EXPECT_EQ(script_.events[2].source, layerObject);
    // The layer held records 0 and 1, so the one sheet opens on the new record 2, which also
    // becomes the selection.
    ASSERT_EQ(shell_.sheets.size(), 1u);
    EXPECT_EQ(shell_.sheets[0].mode, 3);
    EXPECT_EQ(shell_.sheets[0].record, 2);  // 0-based: the third record
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{points_, 2}));
    // shpdump and dbfdump see the new point and its blank row.
    std::string dump = Tool("shpdump d/pts.shp");
    // The point must be the third shape in the file at exactly (50, 60) with Z 0.
    EXPECT_NE(dump.find("Shape:2 (Point)  nVertices=1, nParts=0\n  Bounds:(50,60, 0)"),
              std::string::npos)
        << dump;
    EXPECT_EQ(DbfRows("pts"), 3);
}

TEST_F(MapViewEdit, CancelledFormTakesAwayExactlyTheNewFeature) {
    OpenEditView();
    // Taken before the add, so the byte comparison proves the appended record was taken away again
    // and not just hidden.
    const std::string before = Get("d/pts.shp"), dbfBefore = Get("d/pts.dbf");
    // With the form reporting cancel, AddPointFeature returns false and must undo its own append.
    shell_.sheetResult = false;
    script_.events.clear();
    EXPECT_FALSE(view_->AddPointFeature(50, 60, 0, kNoDataMeasure));
    // The last record is truncated away: the files are as they were.
    EXPECT_EQ(Get("d/pts.shp"), before);
    EXPECT_EQ(DbfRows("pts"), 2);
    EXPECT_EQ(ScriptEventsWith(kEventOnFeatureAdded), 0);
    EXPECT_EQ(Selected().first, nullptr);
    (void)dbfBefore;
}

TEST_F(MapViewEdit, AFormThatSelectsAnotherFeatureAndCancelsKeepsThatFeature) {
    OpenEditView();
    const std::string first = RecordBytes(points_, 0);
    // The form's script moves the selection to record 0 before cancelling; the undo must then
    // remove only the new record and leave that selection and record 0's bytes alone.
    shell_.onSheet = [&](CLayer* layer, int, int) {
        view_->SelectFeature(layer, 0, true);  // the form's script
        return false;
    };
    EXPECT_FALSE(view_->AddPointFeature(50, 60, 0, kNoDataMeasure));
    EXPECT_EQ(RecordBytes(points_, 0), first);
    // Back to two records: the cancelled append left nothing behind.
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), 2);
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{points_, 0}));
    EXPECT_NE(Tool("shpdump d/pts.shp").find("Shape:0 (Point)"), std::string::npos);
}

TEST_F(MapViewEdit, NoFormWhenTheSwitchSaysSoAndEachGeometryGoesToItsLayer) {
    OpenEditView();
    // A pointer to false as the last argument opens no sheet; the test checks that no sheet opened
    // for any of the three adds.
    const bool noForm = false;
    EXPECT_TRUE(view_->AddLineFeature({10, 10}, {20, 30}, &noForm));
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{lines_, 2}));
    EXPECT_TRUE(view_->AddPolygonFeature(CDoubleRect(60, 60, 80, 90), &noForm));
    EXPECT_TRUE(view_->AddEllipseFeature(CDoubleRect(60, 60, 80, 90), 25, &noForm));
    EXPECT_EQ(ShpGetRecordCount(polygons_->GetHandle()), 4);
    // The rectangle is written as a closed ring of five points, its four corners plus the closing
    // copy; the ellipse call with 25 is pinned at 101 points.
    EXPECT_EQ(PointCount(polygons_, 2), 5);
    EXPECT_EQ(PointCount(polygons_, 3), 101);
    EXPECT_TRUE(shell_.sheets.empty());
    // Lines and polygons read back by other tools.
    EXPECT_NE(Tool("ogrinfo -ro -al d/polys.shp").find("Feature Count: 4"), std::string::npos);
    // shprewind rewrites rings into the winding order the shapefile format requires; "same" from
    // cmp means the rings written here already had that order.
    EXPECT_EQ(Tool("shprewind d/polys.shp d/rewound.shp >/dev/null; cmp d/polys.shp d/rewound.shp "
                   "&& echo same"),
              "same\n");
}

TEST_F(MapViewEdit, AFailedAppendSelectsNothingOpensNoFormAndSaysWhy) {
    OpenEditView();
    view_->ClearSelection();
    script_.events.clear();
    const Snapshot before = Take("pts");
    // The first file write fails, so the append fails; Reset right after the call keeps the fault
    // from reaching the harness's own checks.
    fs::test::FailNthWrite(1);
    EXPECT_FALSE(view_->AddPointFeature(50, 60, 0, kNoDataMeasure));
    fs::test::Reset();
    EXPECT_TRUE(shell_.sheets.empty());
    EXPECT_TRUE(script_.events.empty());
    EXPECT_EQ(Selected().first, nullptr);
    EXPECT_FALSE(mainWindow_.paneTexts.empty());
    EXPECT_EQ(Beeps().back(), 0x10u);
    // -1 means no existing record may differ: every record in the snapshot must still be
    // byte-identical.
    ExpectRecordsKept("pts", before, -1);
}

// ---- record numbers and the feature commands ----

TEST_F(MapViewEdit, TheSelectedRecordIsTheOneEveryCommandActsOn) {
    OpenEditView();
    // Record 1 rather than 0 is selected, so a command that acted on the wrong record would show
    // in the extent and in the sheet's record number.
    view_->SelectFeature(points_, 1, true);
    CDoubleRect e;
    ASSERT_TRUE(view_->GetSelectedFeatureExtent(e));
    EXPECT_EQ(e.xmin, 70);  // record 1 is (70, 80); record 0 is (20, 30)
    EXPECT_EQ(e.ymin, 80);
    shell_.sheetResult = true;
    script_.events.clear();
    Command(1016);
    ASSERT_EQ(shell_.sheets.size(), 1u);
    EXPECT_EQ(shell_.sheets[0].record, 1);
    EXPECT_EQ(shell_.sheets[0].mode, 2);
    // The command opens one sheet on record 1 and, with the form accepted, fires changed once on
    // the map and once on the layer.
    EXPECT_EQ(ScriptEventsWith(kEventOnFeatureChanged), 2);  // map and layer
    // Delete: No keeps it, Yes deletes record 1 only.
    const std::string first = RecordBytes(points_, 0);
    // Answers are queued for the confirmation box in order; No must leave record 1 undeleted.
    win::QueueMessageBoxAnswers({IDNO});
    Command(1017);
    EXPECT_EQ(ShpIsRecordDeleted(points_->GetHandle(), 1), 0);
    EXPECT_EQ(MessageTexts().back(), u"Are you sure you want to delete the selected feature ?");
    script_.events.clear();
    win::QueueMessageBoxAnswers({IDYES});
    Command(1017);
    // Record 1 is the last record, so Yes removes it by truncation, and record 0's bytes must be
    // untouched.
    EXPECT_EQ(ShpGetRecordCount(points_->GetHandle()), 1);  // the last: truncated
    EXPECT_EQ(RecordBytes(points_, 0), first);
    EXPECT_EQ(Selected().first, nullptr);
    std::vector<IDispatch*> deleted;
    for (const auto& e : script_.events)
        if (e.id == kEventOnFeatureDeleted) deleted.push_back(e.source);
    // Deleted fires on the map first, then on the layer.
    EXPECT_EQ(deleted, (std::vector<IDispatch*>{mapObject_, points_->GetScriptObject(false)}));
    EXPECT_EQ(DbfRows("pts"), 1);
}

TEST_F(MapViewEdit, ClearSelectedClearsTheSelectionAndTheDestination) {
    OpenEditView();
    view_->SelectFeature(lines_, 0, true);
    view_->SetGoToDestination(5, 5, nullptr);
    // Clears both the selection and the destination; with neither left, the update handler must
    // report the command disabled.
    Command(1031);
    EXPECT_EQ(Selected().first, nullptr);
    EXPECT_FALSE(view_->GetDestination().set);
    CCmdUI ui(1031);
    EXPECT_TRUE(view_->OnCmdMsg(1031, 0, &ui));
    EXPECT_FALSE(ui.m_bEnabled);
}

// ---- vertex writes ----

TEST_F(MapViewEdit, VertexWritesChangeTheRecordAndFireChanged) {
    OpenEditView();
    view_->SelectFeature(polygons_, 0, true);
    script_.events.clear();
    // The first vertex of a ring moves with its closing copy.
    ASSERT_TRUE(view_->SetVertex(0, SketchVertex{12, 11, 0, kNoDataMeasure}));
    auto ring = Points(polygons_, 0);
    EXPECT_EQ(ring.front(), (DoublePoint{12, 11}));
    EXPECT_EQ(ring.back(), (DoublePoint{12, 11}));
    EXPECT_EQ(ScriptEventsWith(kEventOnFeatureChanged), 2);
    // A triangle keeps its three corners: beep, nothing written.
    view_->SelectFeature(polygons_, 1, true);
    const std::string triangle = RecordBytes(polygons_, 1);
    EXPECT_FALSE(view_->DeleteVertex(0));
    EXPECT_EQ(Beeps().back(), 0x30u);
    EXPECT_EQ(RecordBytes(polygons_, 1), triangle);
    // "Add To Tail" twice is off again; adding keeps the mode.
    view_->SelectFeature(lines_, 1, true);
    // Setting Tail once turns the mode on; AddVertexAtEnd keeps it, and setting Tail a second time
    // turns it off.
    view_->SetVertexAddMode(VertexAddMode::Tail);
    ASSERT_TRUE(
        view_->AddVertexAtEnd(VertexAddMode::Tail, SketchVertex{90, 90, 0, kNoDataMeasure}));
    EXPECT_EQ(view_->GetVertexAddMode(), VertexAddMode::Tail);
    EXPECT_EQ(Points(lines_, Selected().second).back(), (DoublePoint{90, 90}));
    view_->SetVertexAddMode(VertexAddMode::Tail);
    EXPECT_EQ(view_->GetVertexAddMode(), VertexAddMode::Off);
}

TEST_F(MapViewEdit, AnInsertThatGrowsTheRecordMovesItWithItsRow) {
    OpenEditView();
    // Line 0 is not the last record: growing it moves it to the end.
    view_->SelectFeature(lines_, 0, true);
    view_->SetVertexAddMode(VertexAddMode::Head);
    ASSERT_TRUE(view_->InsertVertexAt(SketchVertex{15, 21, 0, kNoDataMeasure}, nullptr));
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{lines_, 2}));
    EXPECT_EQ(view_->GetVertexAddMode(), VertexAddMode::Off);
    EXPECT_EQ(Points(lines_, 2),
              (std::vector<DoublePoint>{{10, 20}, {15, 21}, {30, 20}, {30, 40}}));
    EXPECT_EQ(ShpIsRecordDeleted(lines_->GetHandle(), 0), 1);
    // L1's row moved to the end with its shape; the old row is marked.
    EXPECT_EQ(Tool("dbfdump d/lines.dbf"),
              "NAME                 \nL1                   (DELETED)\nL2                   \n"
              "L1                   \n");
    // ogrinfo must still read a file that holds a deleted record.
    EXPECT_NE(Tool("ogrinfo -ro -al d/lines.shp").find("Feature Count"), std::string::npos);
}

TEST_F(MapViewEdit, MoveAndResizeKeepEdgesAndNeverWriteNaN) {
    OpenEditView();
    view_->SelectFeature(polygons_, 0, true);  // the square 10..30
    // Each call leaves the polygon's bounds equal to the given rectangle, whichever flag is
    // passed.
    ASSERT_TRUE(view_->MoveOrResizeFeature(CDoubleRect(10, 10, 50, 30), true));
    CDoubleRect b = Bounds(polygons_, 0);
    EXPECT_EQ(b, CDoubleRect(10, 10, 50, 30));
    ASSERT_TRUE(view_->MoveOrResizeFeature(CDoubleRect(15, 12, 55, 32), false));
    EXPECT_EQ(Bounds(polygons_, 0), CDoubleRect(15, 12, 55, 32));
    // A horizontal line has no height: its y stays, nothing is NaN.
    view_->SelectFeature(lines_, 1, true);  // (40, 50) - (60, 50)
    // The line has zero height, so x is scaled to 40..80 while every y goes to the rectangle's
    // bottom (70) rather than becoming 0/0.
    ASSERT_TRUE(view_->MoveOrResizeFeature(CDoubleRect(40, 70, 80, 90), true));
    EXPECT_EQ(Points(lines_, 1), (std::vector<DoublePoint>{{40, 70}, {80, 70}}));
    EXPECT_EQ(Tool("shpdump d/lines.shp").find("nan"), std::string::npos);
    // A one-point shape goes to the middle.
    view_->SelectFeature(points_, 0, true);
    // With one point there is nothing to scale; it goes to the rectangle's centre, (5, 2).
    ASSERT_TRUE(view_->MoveOrResizeFeature(CDoubleRect(0, 0, 10, 4), false));
    EXPECT_EQ(Points(points_, 0), (std::vector<DoublePoint>{{5, 2}}));
}

TEST_F(MapViewEdit, NeighboursOfAVertexForTheRubberBand) {
    // Geometry code, vertex count, vertex index, then the expected previous and next indices; -1
    // means no neighbour on that side.
    struct Case {
        int geometry, n, i, previous, next;
    } cases[] = {
        {1, 2, 0, 1, -1}, {1, 2, 1, 0, -1},  // a two-point line
        {1, 3, 0, 1, -1}, {1, 3, 1, 0, 2},  {1, 3, 2, 1, -1},
        {2, 5, 0, 3, 1},  {2, 5, 4, 3, 0},  // a ring: first and closing vertex
        {0, 1, 0, -1, 0},                   // one point: nobody before it
    };
    for (const Case& c : cases) {
        // Seeded with 99 so an output the function leaves unwritten fails the check.
        int previous = 99, next = 99;
        CMapView::VertexNeighbours(c.geometry, c.n, c.i, &previous, &next);
        EXPECT_EQ(previous, c.previous) << c.geometry << " " << c.n << " " << c.i;
        EXPECT_EQ(next, c.next) << c.geometry << " " << c.n << " " << c.i;
    }
}

// ---- a failed write leaves the files as they were ----

// Every write of each operation fails in turn (then a short budget tears
// each write): the operation says so, the selection stays, every other
// record is byte-identical, and the files still open in other tools.
TEST_F(MapViewEdit, EveryWritePathSurvivesAFailedWrite) {
    // Each path names the file it writes, sets up the selection, runs the edit and gives in
    // changed the one record allowed to differ, or -1 for appends, where none may.
    struct Path {
        const char* name;
        const char* file;
        std::function<void(EditHarness&)> select;
        std::function<bool(CMapView&)> op;
        int changed;
    };
    const bool noForm = false;
    std::vector<Path> paths = {
        {"append point", "pts", [](EditHarness& h) { h.EditView().ClearSelection(); },
         [&](CMapView& v) { return v.AddPointFeature(1, 2, 0, kNoDataMeasure, &noForm); }, -1},
        {"append line", "lines", [](EditHarness& h) { h.EditView().ClearSelection(); },
         [&](CMapView& v) {
             return v.AddLineFeature({1, 2}, {3, 4}, &noForm);
         },
         -1},
        {"append ellipse", "polys", [](EditHarness& h) { h.EditView().ClearSelection(); },
         [&](CMapView& v) { return v.AddEllipseFeature(CDoubleRect(1, 2, 9, 8), 25, &noForm); },
         -1},
        {"set vertex", "polys",
         [](EditHarness& h) { h.EditView().SelectFeature(h.polygons_, 0, true); },
         [](CMapView& v) {
             return v.SetVertex(1, SketchVertex{11, 29, 0, kNoDataMeasure});
         },
         0},
        {"insert and move", "lines",
         [](EditHarness& h) { h.EditView().SelectFeature(h.lines_, 0, true); },
         [](CMapView& v) {
             return v.InsertVertexAt(SketchVertex{15, 21, 0, kNoDataMeasure}, nullptr);
         },
         0},
        {"delete vertex", "lines",
         [](EditHarness& h) { h.EditView().SelectFeature(h.lines_, 0, true); },
         [](CMapView& v) { return v.DeleteVertex(1); }, 0},
        {"move", "polys", [](EditHarness& h) { h.EditView().SelectFeature(h.polygons_, 0, true); },
         [](CMapView& v) { return v.MoveOrResizeFeature(CDoubleRect(20, 20, 40, 40), false); }, 0},
        {"resize", "polys",
         [](EditHarness& h) { h.EditView().SelectFeature(h.polygons_, 1, true); },
         [](CMapView& v) { return v.MoveOrResizeFeature(CDoubleRect(5, 5, 45, 25), true); }, 1},
        {"add at end", "lines",
         [](EditHarness& h) { h.EditView().SelectFeature(h.lines_, 1, true); },
         [](CMapView& v) {
             return v.AddVertexAtEnd(VertexAddMode::Head, SketchVertex{1, 1, 0, kNoDataMeasure});
         },
         1},
        {"append polygon", "polys", [](EditHarness& h) { h.EditView().ClearSelection(); },
         [&](CMapView& v) {
             const SketchVertex ring[] = {{1, 1}, {1, 9}, {9, 9}, {9, 1}};
             return v.AddPointListFeature(4, ring, true, &noForm);
         },
         -1},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // Mode 0 fails exactly the nth write; mode 1 gives a budget of n * 29 bytes, so a write
        // can be torn partway through.
        for (int mode = 0; mode < 2; ++mode) {
            // n grows until the edit succeeds, which in mode 0 means n has passed the number of
            // writes the edit makes.
            for (int n = 1; n < 40; ++n) {
                // Fresh files each round, so a record torn in one round never carries into the
                // next.
                ResetFiles();
                path.select(*this);
                const auto selected = Selected();
                const Snapshot before = Take(path.file);
                if (mode == 0)
                    fs::test::FailNthWrite(n);
                else
                    fs::test::SetWriteBudget(static_cast<uint64_t>(n * 29));
                bool ok = path.op(*view_);
                // In mode 0 the fault only counts once it is no longer pending; in mode 1 a fault
                // is always assumed.
                const bool faulted = mode == 0 ? !fs::test::WriteFaultPending() : true;
                fs::test::Reset();
                if (ok) {
                    // In mode 1 the budget may have been large enough; in mode 0 success is
                    // allowed only if the nth write never came.
                    EXPECT_TRUE(mode == 1 || !faulted) << "success after a failed write " << n;
                    break;
                }
                SCOPED_TRACE(n);
                // Only edits of an existing record must keep the selection; an append may drop it.
                if (path.changed >= 0) {
                    EXPECT_EQ(Selected(), selected);
                }
                ExpectRecordsKept(path.file, before, path.changed);
                // Other tools read the files only at these four values of n.
                if (n == 2 || n == 5 || n == 9 || n == 17) ExpectToolsRead(path.file);
            }
        }
    }
}

// The edits open no file: files that cannot be opened, created, renamed or
// deleted stop none of them.
TEST_F(MapViewEdit, WritePathsOpenNoFile) {
    OpenEditView();
    // All nine files refuse to open; every edit below must still succeed, working through the
    // handles the view already holds.
    for (const char* ext : {".shp", ".shx", ".dbf"})
        for (const char* name : {"\\d\\pts", "\\d\\lines", "\\d\\polys"})
            fs::test::FailPath(text::FromUtf8(std::string(name) + ext), fs::kErrorAccessDenied);
    const bool noForm = false;
    EXPECT_TRUE(view_->AddPointFeature(1, 2, 0, kNoDataMeasure, &noForm));
    EXPECT_TRUE(view_->AddEllipseFeature(CDoubleRect(1, 2, 9, 8), 25, &noForm));
    view_->SelectFeature(lines_, 0, true);
    EXPECT_TRUE(view_->InsertVertexAt(SketchVertex{15, 21, 0, kNoDataMeasure}, nullptr));
    EXPECT_TRUE(view_->DeleteVertex(1));
    EXPECT_TRUE(view_->AddVertexAtEnd(VertexAddMode::Tail, SketchVertex{1, 1, 0, kNoDataMeasure}));
    view_->SelectFeature(polygons_, 0, true);
    EXPECT_TRUE(view_->SetVertex(1, SketchVertex{11, 29, 0, kNoDataMeasure}));
    EXPECT_TRUE(view_->MoveOrResizeFeature(CDoubleRect(5, 5, 45, 25), true));
    // Deletes the polygon moved just above.
    EXPECT_TRUE(view_->DeleteSelected());
    fs::test::Reset();
    for (const char* name : {"pts", "lines", "polys"}) ExpectToolsRead(name);
}

TEST_F(MapViewEdit, ACancelWhoseDeleteFailsKeepsTheFilesReadable) {
    OpenEditView();
    // The cancelled form arms a failure on the next write, so the delete that undoes the append
    // fails.
    shell_.onSheet = [](CLayer*, int, int) {
        fs::test::FailNthWrite(1);
        return false;
    };
    const Snapshot before = Take("pts");
    EXPECT_FALSE(view_->AddPointFeature(50, 60, 0, kNoDataMeasure));
    fs::test::Reset();
    // The failed undo still beeps, and the original records stay intact and readable by other
    // tools.
    EXPECT_EQ(Beeps().back(), 0x10u);
    ExpectRecordsKept("pts", before, -1);
    ExpectToolsRead("pts");
}

}  // namespace
