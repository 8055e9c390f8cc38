// Taps on a layer of points answer as a walk over every record would, with
// or without a spatial index, in edit mode after captures, moves and
// deletes, while the points held for taps are still being made and after.
// Labelled "threads" (the points are made on a thread of their own; run
// under ThreadSanitizer by the tsan preset).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/dbf/dbf_engine.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_geometry.h"
#include "formats/shape/shape_pack.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/spatial_index.h"
#include "map/layers/layer_factory.h"
#include "map/layers/shape_layer.h"
#include "tests/formats/point_grid_watch.h"
#include "tests/formats/point_lattice.h"
#include "tests/map/map_doubles.h"

namespace {

constexpr int kSide = 60;  // points on a 60 x 60 lattice, 10 apart
constexpr double kTolerance = 2;

struct Probe {
    double x, y;
};

class ShapeLayerTapsTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        UseBuiltInLayerClass(LayerKind::Shape);
    }

    // The lattice, anew (without an index).
    void MakeLattice() {
        ASSERT_TRUE(ShellIn("e", "rm -f p.*"));
        ASSERT_NO_FATAL_FAILURE(WritePointLattice(u"\\e\\p.shp", kSide, 10));
    }

    void MakeIndex() {
        ShpHandle r = ShpOpen(u"\\e\\p.shp", 0);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(CSpatialIndex().Rebuild(r));
        ASSERT_EQ(ShpClose(r), 1);
    }

    // The layer's tap (1-based, 0 for none) and the walk over every record.
    static void ExpectTapsAsWalk(CShapeLayer& layer, const std::vector<Probe>& probes) {
        const CDoubleRect all(-1000, -1000, 2000, 2000);
        for (const Probe& p : probes) {
            double d = -1, walked = -1;
            const int want =
                layer.GetFile().HitTest(DoublePoint{p.x, p.y}, &walked, kTolerance, nullptr) + 1;
            EXPECT_EQ(layer.HitTest(DoublePoint{p.x, p.y}, &d, kTolerance, all), want)
                << p.x << "," << p.y;
            if (want > 0) {
                EXPECT_DOUBLE_EQ(d, walked) << p.x << "," << p.y;
            }
        }
    }

    // A round of edits through the layer's writer: a point captured, one
    // moved, one deleted (never the last record).
    static void Edit(CShapeLayer& layer, int round, std::vector<Probe>* probes) {
        CFeatureWriter& w = layer.Writer();
        const double x = 5 + 10.0 * round, y = 5 + 3.0 * round;
        ASSERT_GE(w.AddPoint(x, y, 0, 0), 0);
        const int moved = 61 * round + 1;
        ShapeRecord* r = ShpReadShape(layer.GetHandle(), moved);
        ASSERT_NE(r, nullptr);
        ShapeStorePoint(ShapeGetPoints(r), 0, DoublePoint{x + 1000, y});
        ASSERT_EQ(w.UpdateShape(moved, r), moved);
        const int deleted = 59 * round + 200;
        ASSERT_TRUE(w.Delete(deleted));
        // Where the new and moved points are, where the moved and deleted
        // ones were, and beside them.
        const double mx = 10.0 * (moved % kSide), my = 10.0 * (moved / kSide);
        const double dx = 10.0 * (deleted % kSide), dy = 10.0 * (deleted / kSide);
        for (const Probe& p :
             {Probe{x, y}, Probe{x + 1.5, y - 1}, Probe{x + 1000, y}, Probe{x + 1001, y + 1},
              Probe{mx, my}, Probe{mx + 1, my}, Probe{dx, dy}, Probe{dx + 0.5, dy - 1}})
            probes->push_back(p);
    }
};

const std::vector<Probe> kLattice = {{0, 0},     {10, 0},    {11.5, 0.5}, {590, 590},
                                     {593, 589}, {300, 300}, {305, 305},  {-1.5, -1},
                                     {700, 700}, {255, 121}, {1000, 5},   {1011, 8}};

TEST_F(ShapeLayerTapsTest, TapsInEditModeAnswerAsAWalkWhileThePointsAreMadeAndAfter) {
    struct Case {
        bool index;     // the layer opens with a .sbn
        bool building;  // the points are still being made while it is edited
    };
    for (const Case c :
         {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.index ? "with" : "without") + " .sbn, " +
                     (c.building ? "points being made" : "points made"));
        MakeLattice();
        if (c.index) MakeIndex();
        BuildWatch watch;
        if (c.building) watch.Close();
        QuietPackUi ui;
        auto layer = std::make_unique<CShapeLayer>();
        layer->SetPackUi(&ui);
        layer->SetAutopack(true);
        ASSERT_TRUE(layer->Open(u"\\e\\p.shp"));
        EXPECT_EQ(layer->HasSpatialIndex(), c.index);
        // The points are made on opening, whatever the index.
        watch.WaitForBuilds(1);
        if (!c.building) {
            ASSERT_TRUE(layer->GetFile().WaitForPoints());
        }
        std::vector<Probe> probes = kLattice;
        ExpectTapsAsWalk(*layer, probes);
        ASSERT_TRUE(layer->SetEditMode(true));
        for (int round = 0; round < 3; ++round) {
            Edit(*layer, round, &probes);
            ExpectTapsAsWalk(*layer, probes);
        }
        EXPECT_EQ(layer->GetFile().PointsReady(), !c.building);
        watch.Open();
        ASSERT_TRUE(layer->GetFile().WaitForPoints());
        ExpectTapsAsWalk(*layer, probes);
        for (int round = 3; round < 6; ++round) {
            Edit(*layer, round, &probes);
            ExpectTapsAsWalk(*layer, probes);
        }
        // Held points follow the edits: none made again in edit mode.
        EXPECT_EQ(watch.Threads().size(), 1u);
        // The pack at the end of editing numbers the records anew.
        ASSERT_TRUE(layer->SetEditMode(false));
        ASSERT_TRUE(layer->GetFile().WaitForPoints());
        ExpectTapsAsWalk(*layer, probes);
        layer.reset();
    }
}

}  // namespace
