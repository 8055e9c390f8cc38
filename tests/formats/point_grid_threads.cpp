// The points a shapefile object holds for hit tests on a file of points: made
// on a thread of their own, never inside a tap; taps meanwhile answer through
// the spatial index; records written later are taken in without making the
// points again; the thread never keeps writers, packs or closes waiting.
// Labelled "threads" too (run under ThreadSanitizer by the tsan preset).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dbf_test_util.h"
#include "formats/shape/point_grid.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_file.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shape_pack.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/spatial_index.h"
#include "tests/formats/point_grid_watch.h"
#include "tests/formats/point_lattice.h"

namespace {

constexpr int kSide = 60;  // points on a 60 x 60 lattice, 10 apart
constexpr double kTolerance = 2;

class PointGridThreads : public DbfRootTest {
protected:
    void SetUp() override {
        DbfRootTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(WritePointLattice(u"\\p.shp", kSide, 10));
        ShpHandle r = ShpOpen(u"\\p.shp", 0);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(CSpatialIndex().Rebuild(r));
        ASSERT_EQ(ShpClose(r), 1);
    }

    // What the file object answers through the index, and what a walk over
    // every record answers (the reference), at a point.
    static int Tap(CShapeFile& f, CSpatialIndex& index, double x, double y) {
        double d = -1;
        return f.HitTestIndexed(DoublePoint{x, y}, &d, kTolerance, index);
    }
    static int Walk(CShapeFile& f, double x, double y) {
        double d = -1;
        return f.HitTest(DoublePoint{x, y}, &d, kTolerance, nullptr);
    }

    // Moves record `i` to (x, y) in place.
    static void Move(ShpHandle h, int i, double x, double y) {
        ShapeRecord* r = ShpReadShape(h, i);
        ASSERT_NE(r, nullptr);
        ShapeStorePoint(ShapeGetPoints(r), 0, DoublePoint{x, y});
        ASSERT_EQ(ShpRewriteShape(h, i, r), i);
    }
};

struct Probe {
    double x, y;
};
// Taps on points, beside them within and beyond the tolerance, outside the
// lattice and on its corners.
const Probe kProbes[] = {{0, 0},     {10, 0},    {11.5, 0.5}, {590, 590}, {593, 589},
                         {300, 300}, {305, 305}, {-1.5, -1},  {700, 700}, {255, 121}};

TEST_F(PointGridThreads, TheFirstTapAnswersThroughTheIndexWhileAnotherThreadMakesThePoints) {
    BuildWatch watch;
    watch.Close();
    CShapeFile f;
    ASSERT_TRUE(f.Open(u"\\p.shp", 0));
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(f.GetHandle()));
    // The tap starts the making of the points and answers at once.
    for (const Probe& p : kProbes)
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    watch.WaitForBuilds(1);
    EXPECT_FALSE(f.PointsReady());
    for (const Probe& p : kProbes)
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    watch.Open();
    ASSERT_TRUE(f.WaitForPoints());
    for (const Probe& p : kProbes)
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    // One build, and not on this thread.
    const std::vector<std::thread::id> threads = watch.Threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST_F(PointGridThreads, WrittenRecordsAreTakenInWithoutMakingThePointsAgain) {
    BuildWatch watch;
    CShapeFile f;
    ASSERT_TRUE(f.Open(u"\\p.shp", kShpReadWrite));
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(f.GetHandle()));
    f.PreparePoints();
    ASSERT_TRUE(f.WaitForPoints());
    ShpHandle h = f.GetHandle();
    // Record 0 moves far out of the lattice, record 61 beside another point;
    // two points are appended; record 62 is deleted.
    Move(h, 0, 1000, 1000);
    Move(h, 61, 21, 20.5);
    ASSERT_EQ(ShpAppendPointXY(h, 155, 155), kSide * kSide);
    ASSERT_EQ(ShpAppendPointXY(h, -50, -50), kSide * kSide + 1);
    ASSERT_EQ(ShpDeleteShape(h, 62, 0), 1);
    // The index no longer knows where the records are: the held points must
    // answer (the index would miss the moved and appended ones).
    ASSERT_TRUE(f.PointsReady());
    const Probe probes[] = {{0, 0},   {1000, 1000}, {155, 155}, {-50, -50}, {10, 10},
                            {21, 20}, {20, 20},     {11, 10.5}, {20, 10},   {300, 300}};
    for (const Probe& p : probes)
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(Tap(f, index, 1000, 1000), 0);
    EXPECT_EQ(Tap(f, index, 155, 155), kSide * kSide);
    EXPECT_EQ(Tap(f, index, -50, -50), kSide * kSide + 1);
    EXPECT_EQ(Tap(f, index, 0, 0), -1);
    EXPECT_EQ(Tap(f, index, 20, 10), -1);
    // Switching the files to reading and back is no write of records.
    ASSERT_EQ(ShpSetWritable(h, 0), 1);
    ASSERT_EQ(ShpSetWritable(h, 1), 1);
    Move(h, 5, 1001, 1000);
    EXPECT_EQ(Tap(f, index, 1001.5, 1000), 5);
    EXPECT_EQ(watch.Threads().size(), 1u);
}

// More writes than the handle lists: the points are made again, and until
// then every record is read, so nothing written is missed.
TEST_F(PointGridThreads, ManyWritesMakeThePointsAgain) {
    BuildWatch watch;
    CShapeFile f;
    ASSERT_TRUE(f.Open(u"\\p.shp", kShpReadWrite));
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(f.GetHandle()));
    f.PreparePoints();
    ASSERT_TRUE(f.WaitForPoints());
    watch.Close();
    ShpHandle h = f.GetHandle();
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(ShpAppendPointXY(f.GetHandle(), 3 + (i % 590), 7 + (i / 590) * 10),
                  kSide * kSide + i);
    Move(h, 100, 4, 4);
    for (const Probe& p : {Probe{3, 7}, Probe{592, 97}, Probe{4, 4}, Probe{400, 20}, Probe{100, 0}})
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(Tap(f, index, 4, 4.5), 100);
    EXPECT_EQ(Tap(f, index, 102, 107), kSide * kSide + 5999);
    watch.Open();
    ASSERT_TRUE(f.WaitForPoints());
    EXPECT_EQ(watch.Threads().size(), 2u);
    for (const Probe& p : {Probe{3, 7}, Probe{592, 97}, Probe{4, 4}, Probe{400, 20}, Probe{100, 0}})
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(Tap(f, index, 4, 4.5), 100);
}

// Whole files replaced under the handle (a pack) renumber the records: the
// points are made again, and taps answer through the index until then.
TEST_F(PointGridThreads, APackMakesThePointsAgain) {
    BuildWatch watch;
    CShapeFile f;
    ASSERT_TRUE(f.Open(u"\\p.shp", kShpReadWrite));
    f.PreparePoints();
    ASSERT_TRUE(f.WaitForPoints());
    for (int i = 0; i < kSide; ++i) ASSERT_EQ(ShpDeleteShape(f.GetHandle(), i, 0), 1);
    QuietPackUi ui;
    ASSERT_EQ(PackShapefile(f, true, ui), 1);
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(f.GetHandle()));
    // Record 0 is now the point at (0, 10).
    EXPECT_EQ(Tap(f, index, 0, 10), 0);
    ASSERT_TRUE(f.WaitForPoints());
    EXPECT_EQ(watch.Threads().size(), 2u);
    for (const Probe& p : kProbes)
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(Tap(f, index, 0, 10), 0);
    EXPECT_EQ(Tap(f, index, 0, 0), -1);
}

// While the points are being made, the handle's own writes, its switch to
// writing and its closing go on; whatever was written meanwhile is found.
TEST_F(PointGridThreads, WritesAndClosingDoNotWaitForTheThread) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CShapeFile f;
        ASSERT_TRUE(f.Open(u"\\p.shp", 0));
        CSpatialIndex index;
        ASSERT_TRUE(index.OpenForLayer(f.GetHandle()));
        f.PreparePoints();
        ShpHandle h = f.GetHandle();
        ASSERT_EQ(ShpSetWritable(h, 1), 1);
        // Within the lattice's box (an index that does not cover every
        // shape is not used), between its points.
        const double x = 5 + 10.0 * round;
        const int added = ShpAppendPointXY(h, x, 5);
        ASSERT_GE(added, 0);
        Move(h, round, x, 15);
        // Every third file is closed while the points may still be made.
        if (round % 3 != 0) {
            ASSERT_TRUE(f.WaitForPoints());
            EXPECT_EQ(Tap(f, index, x, 5), added);
            EXPECT_EQ(Tap(f, index, x + 1, 15), round);
        }
        // The index stays in use only while it counts every record.
        ASSERT_EQ(ShpTruncateLast(h), 1);
        ASSERT_EQ(ShpSetWritable(h, 0), 1);
        EXPECT_EQ(Tap(f, index, x, 5), -1);
        EXPECT_EQ(Tap(f, index, x, 15.5), round);
    }
}

// Records cut off the files' ends and another appended while the thread
// reads the views the handle shares with it: the points it makes (or makes
// again) answer for the files as they are now.
TEST_F(PointGridThreads, RecordsCutWhileThePointsAreMadeAreNotReadFromTheGoneFile) {
    BuildWatch watch;
    watch.Close();
    CShapeFile f;
    ASSERT_TRUE(f.Open(u"\\p.shp", kShpReadWrite));
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(f.GetHandle()));
    f.PreparePoints();
    watch.WaitForBuilds(1);
    ShpHandle h = f.GetHandle();
    // Several pages of both files go.
    constexpr int kLeft = kSide * kSide - 2000;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ShpTruncateLast(h), 1) << i;
    ASSERT_EQ(ShpAppendPointXY(h, 5, 5), kLeft);
    watch.Open();
    ASSERT_TRUE(f.WaitForPoints());
    for (const Probe& p : kProbes)
        EXPECT_EQ(Tap(f, index, p.x, p.y), Walk(f, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(Tap(f, index, 5, 5), kLeft);
    EXPECT_EQ(Tap(f, index, 590, 590), -1);
    EXPECT_EQ(Tap(f, index, 10.0 * ((kLeft - 1) % kSide), 10.0 * ((kLeft - 1) / kSide)), kLeft - 1);
}

// A file the object shares with other writers, or of lines, holds no points.
TEST_F(PointGridThreads, NoPointsForSharedFilesOrLines) {
    BuildWatch watch;
    CShapeFile shared;
    ASSERT_TRUE(shared.Open(u"\\p.shp", kShpShareAll));
    CSpatialIndex index;
    ASSERT_TRUE(index.OpenForLayer(shared.GetHandle()));
    EXPECT_EQ(Tap(shared, index, 10, 0), 1);
    EXPECT_FALSE(shared.WaitForPoints());
    ShpHandle l = ShpCreate(u"\\l.shp", kShapePolyline, 0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(ShpAppendSegmentXY(l, 0, 0, 10, 10, 0, 0), 0);
    ASSERT_EQ(ShpClose(l), 1);
    CShapeFile lines;
    ASSERT_TRUE(lines.Open(u"\\l.shp", 0));
    lines.PreparePoints();
    EXPECT_FALSE(lines.WaitForPoints());
    EXPECT_TRUE(watch.Threads().empty());
}

}  // namespace
