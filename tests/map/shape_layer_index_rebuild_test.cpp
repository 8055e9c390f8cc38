// Rebuilding a shapefile layer's spatial index when editing ends: in the
// progress window, which can stop it; a stopped rebuild leaves the layer
// usable without an index, says so, and loses nothing that was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/dbf/dbf_engine.h"
#include "formats/dbf/dbf_field.h"
#include "formats/shape/shape_builders.h"
#include "formats/shape/shape_pack.h"
#include "formats/shape/shp_engine.h"
#include "formats/shape/spatial_index.h"
#include "map/layers/layer_factory.h"
#include "map/layers/shape_layer.h"
#include "platform/fs/fs.h"
#include "platform/sys/thread.h"
#include "tests/formats/point_lattice.h"
#include "tests/map/map_doubles.h"
#include "tests/support/run_command.h"

namespace {

constexpr int kSide = 150;  // 22,500 points, 1 apart
constexpr double kTolerance = 0.3;

// A progress window whose user presses Cancel at its `stopAt`-th step (0:
// never); it records what it was shown.
class CStoppingUi : public IPackUi {
public:
    int MessageBox(const WString& text, UINT) override {
        boxes.push_back(text);
        return IDOK;
    }
    void BeginProgress(const WString& title, int range, int, const WString&) override {
        titles.push_back(title);
        this->range = range;
        open = true;
    }
    bool StepProgress() override {
        EXPECT_TRUE(open);
        ++steps;
        return stopAt == 0 || steps < stopAt;
    }
    bool PumpProgress() override {
        EXPECT_TRUE(open);
        ++pumps;
        return pumpStopAt == 0 || pumps < pumpStopAt;
    }
    void EndProgress() override { open = false; }
    void Beep(UINT) override {}

    int stopAt = 0;
    int steps = 0;
    // The same for Cancel taken between steps.
    int pumpStopAt = 0;
    int pumps = 0;
    int range = 0;
    bool open = false;
    std::vector<WString> titles;
    std::vector<WString> boxes;
};

// A clock that moves on by `step` milliseconds whenever it is read, as if
// each stretch of work between two reads took that long.
class CSlowWorkClock : public sys::Clock {
public:
    explicit CSlowWorkClock(uint64_t step) : m_step(step) {}
    uint64_t NowMs() override { return m_now += m_step; }
    void SleepMs(uint32_t ms) override { m_now += ms; }

private:
    std::atomic<uint64_t> m_now{1000};
    const uint64_t m_step;
};

class ShapeLayerIndexRebuildTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        UseBuiltInLayerClass(LayerKind::Shape);
        ASSERT_TRUE(ShellIn("e", "true"));
        ASSERT_NO_FATAL_FAILURE(WritePointLattice(u"\\e\\p.shp", kSide, 1));
        ShpHandle r = ShpOpen(u"\\e\\p.shp", 0);
        ASSERT_TRUE(CSpatialIndex().Rebuild(r));
        ASSERT_EQ(ShpClose(r), 1);
    }

    std::string Validate() {
        int status = -1;
        const std::string out =
            testsupport::RunCommand("shpdump -validate '" + Host("e/p.shp") + "'", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

TEST_F(ShapeLayerIndexRebuildTest, CancelStopsTheRebuildAndTheLayerGoesOnWithoutAnIndex) {
    // Stopped while the records are read, and while their shapes are filed.
    for (const int stopAt : {1, 45}) {
        SCOPED_TRACE(stopAt);
        CStoppingUi ui;
        auto layer = std::make_unique<CShapeLayer>();
        layer->SetPackUi(&ui);
        ASSERT_TRUE(layer->Open(u"\\e\\p.shp"));
        ASSERT_TRUE(layer->HasSpatialIndex());
        const int before = ShpGetRecordCount(layer->GetShapeFile());
        ASSERT_TRUE(layer->SetEditMode(true));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ShpAppendPointXY(layer->GetShapeFile(), 500.0 + i, -20), before + i);
        ui.stopAt = stopAt;
        ASSERT_TRUE(layer->SetEditMode(false));
        EXPECT_EQ(ui.steps, stopAt);
        EXPECT_FALSE(ui.open);
        ASSERT_EQ(ui.titles.size(), 1u);
        EXPECT_EQ(ui.titles[0], u"Building spatial index");
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_NE(ui.boxes[0].find(u"stopped"), WString::npos) << text::ToUtf8(ui.boxes[0]);
        EXPECT_NE(ui.boxes[0].find(u"p.shp"), WString::npos) << text::ToUtf8(ui.boxes[0]);
        // Without an index: no index files, none half made, and it says so.
        EXPECT_FALSE(layer->HasSpatialIndex());
        for (const char* file : {"e/p.sbn", "e/p.sbx", "e/p~.sbn", "e/p~.sbx", "e/p~old.sbn"})
            EXPECT_FALSE(HostExists(file)) << file;
        WString info;
        layer->GetInfoText(info);
        EXPECT_EQ(info.find(u"Using Spatial Index"), WString::npos);
        // Taps answer by walking the records, the new points too.
        CDoubleRect all(-100, -100, 1000, 1000);
        double d = 0;
        EXPECT_EQ(layer->HitTest(DoublePoint{501.1, -20.1}, &d, kTolerance, all), before + 2);
        EXPECT_EQ(layer->HitTest(DoublePoint{37.2, 99}, &d, kTolerance, all), 99 * kSide + 37 + 1);
        EXPECT_EQ(layer->HitTest(DoublePoint{37.5, 99.5}, &d, kTolerance, all), 0);
        EXPECT_EQ(ShpGetRecordCount(layer->GetShapeFile()), before + 3);
        layer.reset();
        // Nothing written is lost, and the files are whole.
        const std::string dump = Validate();
        EXPECT_NE(dump.find("Shape:" + std::to_string(before + 2) + " (Point)"), std::string::npos);
        EXPECT_NE(dump.find("502"), std::string::npos);
        // Built later, the index answers for every record.
        CStoppingUi again;
        CShapeLayer reopened;
        reopened.SetPackUi(&again);
        ASSERT_TRUE(reopened.Open(u"\\e\\p.shp"));
        EXPECT_FALSE(reopened.HasSpatialIndex());
        ASSERT_TRUE(reopened.BuildSpatialIndex());
        EXPECT_TRUE(reopened.HasSpatialIndex());
        EXPECT_EQ(again.steps, again.range);
        EXPECT_TRUE(again.boxes.empty());
        EXPECT_EQ(reopened.HitTest(DoublePoint{501.1, -20.1}, &d, kTolerance, all), before + 2);
        Validate();
        // The three new points go again, for the next round.
        ASSERT_TRUE(reopened.SetEditMode(true));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ShpDeleteShape(reopened.GetShapeFile(), before + i, 0), 1);
        ASSERT_TRUE(reopened.SetEditMode(false));
        ASSERT_EQ(ShpGetRecordCount(reopened.GetShapeFile()), before);
        ASSERT_TRUE(reopened.HasSpatialIndex());
    }
}

// Stopped at any step, a rebuild keeps the old pair as it was and leaves no
// new files; let go, it reports its work up to the whole.
TEST_F(ShapeLayerIndexRebuildTest, AStoppedRebuildKeepsTheOldPair) {
    const std::string sbn = Get("e/p.sbn"), sbx = Get("e/p.sbx");
    ShpHandle h = ShpOpen(u"\\e\\p.shp", 0);
    ASSERT_NE(h, nullptr);
    int64_t calls = 0;
    {
        int64_t last = -1, whole = 0;
        ASSERT_TRUE(CSpatialIndex().Rebuild(h, [&](int64_t done, int64_t total) {
            EXPECT_GE(done, last);
            EXPECT_LE(done, total);
            last = done, whole = total;
            ++calls;
            return true;
        }));
        EXPECT_EQ(last, whole);
        EXPECT_EQ(Get("e/p.sbn"), sbn);
    }
    for (int64_t stop = 1; stop < calls; stop += std::max<int64_t>(1, calls / 5)) {
        int64_t seen = 0;
        EXPECT_FALSE(CSpatialIndex().Rebuild(h, [&](int64_t, int64_t) { return ++seen < stop; }))
            << stop;
        EXPECT_EQ(Get("e/p.sbn"), sbn);
        EXPECT_EQ(Get("e/p.sbx"), sbx);
        for (const char* file :
             {"e/p~.sbn", "e/p~.sbx", "e/p~old.sbn", "e/p~old.sbx", "e/p.sbn.swap"})
            EXPECT_FALSE(HostExists(file)) << file;
    }
    ASSERT_EQ(ShpClose(h), 1);
}

// The new `.sbn` reaching a slow disk (200 ms): the caller is asked on
// meanwhile, and a stop then removes the new pair and keeps the old one.
std::atomic<bool> g_sbnFlushing{false};
void SlowSbnFlush(const std::string& host) {
    if (host.size() < 4 || host.compare(host.size() - 4, 4, ".sbn") != 0) return;
    g_sbnFlushing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST_F(ShapeLayerIndexRebuildTest, WhileTheNewPairReachesTheDiskTheCallerIsAskedOn) {
    const std::string sbn = Get("e/p.sbn"), sbx = Get("e/p.sbx");
    ShpHandle h = ShpOpen(u"\\e\\p.shp", 0);
    ASSERT_NE(h, nullptr);
    fs::test::OnFlush(&SlowSbnFlush);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        g_sbnFlushing = false;
        int asked = 0;
        const bool built = CSpatialIndex().Rebuild(h, [&](int64_t, int64_t) {
            if (!g_sbnFlushing) return true;
            ++asked;
            return !stop;
        });
        EXPECT_EQ(built, !stop);
        // Asked every few milliseconds (not stopped), once (stopped).
        if (stop)
            EXPECT_EQ(asked, 1);
        else
            EXPECT_GE(asked, 5);
        EXPECT_EQ(Get("e/p.sbn"), sbn);
        EXPECT_EQ(Get("e/p.sbx"), sbx);
        for (const char* file :
             {"e/p~.sbn", "e/p~.sbx", "e/p~old.sbn", "e/p~old.sbx", "e/p.sbn.swap"})
            EXPECT_FALSE(HostExists(file)) << file;
    }
    fs::test::OnFlush(nullptr);
    ASSERT_EQ(ShpClose(h), 1);
}

// Work that takes long between two steps of the bar lets the window answer
// (and take Cancel) by time, in the pack and in the index rebuild alike.
TEST_F(ShapeLayerIndexRebuildTest, BetweenStepsTheWindowAnswersAndTakesCancel) {
    struct Case {
        bool autopack;
        const char16_t* told;  // what the stopped work says
    };
    for (const Case c : {Case{true, u"pack cancelled"}, Case{false, u"stopped"}}) {
        SCOPED_TRACE(c.autopack ? "pack" : "rebuild");
        CStoppingUi ui;
        auto layer = std::make_unique<CShapeLayer>();
        layer->SetPackUi(&ui);
        layer->SetAutopack(c.autopack);
        ASSERT_TRUE(layer->Open(u"\\e\\p.shp"));
        ASSERT_TRUE(layer->SetEditMode(true));
        const int deleted = c.autopack ? 7 : 8;
        ASSERT_EQ(ShpDeleteShape(layer->GetShapeFile(), deleted, 0), 1);
        // Each read of the clock finds more than the window's wait gone by.
        CSlowWorkClock clock(IPackUi::kAnswerMs + 1);
        sys::SetClock(&clock);
        ui.pumpStopAt = 3;
        const bool left = layer->SetEditMode(false);
        sys::SetClock(nullptr);
        ASSERT_TRUE(left);
        EXPECT_EQ(ui.pumps, 3);
        EXPECT_LT(ui.steps, ui.range);
        EXPECT_FALSE(ui.open);
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_NE(ui.boxes[0].find(c.told), WString::npos) << text::ToUtf8(ui.boxes[0]);
        layer.reset();
        // The records stay as they were (the deleted one too), without an
        // index and without scratch files.
        ShpHandle h = ShpOpen(u"\\e\\p.shp", 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ShpGetRecordCount(h), kSide * kSide);
        EXPECT_EQ(ShpIsRecordDeleted(h, deleted), 1);
        ASSERT_EQ(ShpClose(h), 1);
        for (const char* file :
             {"e/p.sbn", "e/p~.sbn", "e/p~.sbx", "e/$Pack_p.shp", "e/$Pack_p.dbf"})
            EXPECT_FALSE(HostExists(file)) << file;
        // The next round starts from an index again.
        ShpHandle r = ShpOpen(u"\\e\\p.shp", 0);
        ASSERT_TRUE(CSpatialIndex().Rebuild(r));
        ASSERT_EQ(ShpClose(r), 1);
    }
}

}  // namespace
