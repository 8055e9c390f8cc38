// A MrSID layer on the map view decodes its view in the paint, not when the
// extent changes: the window can show first, and a tap stops the decode as
// it stops any drawing. A view past its work budget shows what was decoded,
// says so on the status bar and is not decoded again while it stays.
#include <fstream>
#include <iterator>
#include <string>

#include "core/user_abort.h"
#include "formats/sid/sid_decode.h"
#include "formats/sid/sid_reader.h"
#include "map/layers/sid_layer.h"
#include "map/services/preferences.h"
#include "platform/win/input.h"
#include "tests/map/view_harness.h"

namespace {

class SidViewPaintTest : public viewtest::ViewHarness {
protected:
    void SetUp() override {
        ViewHarness::SetUp();
        std::ifstream in(std::string(ZN_TEST_DATA) + "/mrsid/n13250i.sid", std::ios::binary);
        Put("d/chart.sid", std::string(std::istreambuf_iterator<char>(in), {}));
        // Pixel size 1, the upper-left corner at (1000, 3000).
        Put("d/chart.sdw", "1\n0\n0\n-1\n1000\n3000\n");
        UseBuiltInLayerClass(LayerKind::Sid);
    }
    void TearDown() override {
        SidSetDrawHookForTests(nullptr);
        ResetAbort();
        ViewHarness::TearDown();
    }
    CSidLayer* OpenChart() {
        UseExtent(CDoubleRect(900, 1700, 1700, 3100));
        OpenView();
        CLayer* layer = nullptr;
        EXPECT_TRUE(doc_.AddLayerFromPath(u"\\d\\chart.sid", &layer));
        Pump();
        return dynamic_cast<CSidLayer*>(layer);
    }
};

// 1:1 at the chart's upper-left corner.
const CDoubleRect kCorner(1000, 2700, 1240, 3000);

TEST_F(SidViewPaintTest, TheViewIsDecodedInThePaint) {
    CSidLayer* sid = OpenChart();
    ASSERT_NE(sid, nullptr);
    const size_t decoded = sid->GetDecodedViews().size();
    view_->ZoomToExtent(kCorner, false, 1.0);
    EXPECT_TRUE(sid->IsViewChangePending());
    EXPECT_EQ(sid->GetDecodedViews().size(), decoded);
    Repaint();
    EXPECT_FALSE(sid->IsViewChangePending());
    ASSERT_EQ(sid->GetDecodedViews().size(), decoded + 1);
    EXPECT_EQ(sid->GetCurrentLevel(), 0);
    EXPECT_FALSE(view_->IsDrawingInterrupted());
    // The chart's corner pixel is on the view's corner: not the background.
    EXPECT_NE(Pixel(1, 1), GetPreferences()->Data().display.backgroundcolor);
}

// A tap while the paint decodes stops the decode and the paint, which says
// it was interrupted; the next refresh decodes the view again.
TEST_F(SidViewPaintTest, ATapStopsThePaintsDecode) {
    CSidLayer* sid = OpenChart();
    ASSERT_NE(sid, nullptr);
    bool tapped = false;
    SidSetDrawHookForTests([&] {
        if (tapped) return;
        tapped = true;
        win::input::TapAt(View(), POINT{5, 5});
    });
    view_->ZoomToExtent(kCorner, false, 1.0);
    Repaint();
    EXPECT_TRUE(tapped);
    EXPECT_EQ(sid->GetCurrentLevel(), -1);
    EXPECT_TRUE(sid->NeedsRefresh());
    EXPECT_TRUE(view_->IsDrawingInterrupted());

    SidSetDrawHookForTests(nullptr);
    const size_t decoded = sid->GetDecodedViews().size();
    Command(ID_VIEW_REFRESH);
    Repaint();
    EXPECT_EQ(sid->GetDecodedViews().size(), decoded + 1);
    EXPECT_EQ(sid->GetCurrentLevel(), 0);
    EXPECT_FALSE(view_->IsDrawingInterrupted());
}

// With a budget far below what the view costs, the paint ends the decode
// there: the layer keeps the view, the status bar says the image is too
// costly to draw at this scale, and a refresh of the same view decodes
// nothing more. A view at another scale decodes again.
TEST_F(SidViewPaintTest, AViewPastItsBudgetSaysSoAndStays) {
    CSidLayer* sid = OpenChart();
    ASSERT_NE(sid, nullptr);
    sid->SetWorkBudgetForTests(1000);
    view_->ZoomToExtent(kCorner, false, 1.0);
    Repaint();
    EXPECT_TRUE(sid->IsTooCostly());
    EXPECT_EQ(sid->GetCurrentLevel(), 0);
    EXPECT_FALSE(view_->IsDrawingInterrupted());
    ASSERT_FALSE(mainWindow_.paneTexts.empty());
    EXPECT_EQ(mainWindow_.paneTexts.back(),
              u"The image " + sid->GetName() + u" is too costly to draw at this scale");
    const size_t decoded = sid->GetDecodedViews().size();
    Command(ID_VIEW_REFRESH);
    Repaint();
    EXPECT_EQ(sid->GetDecodedViews().size(), decoded);

    sid->SetWorkBudgetForTests(0);
    view_->ZoomToExtent(CDoubleRect(900, 1700, 1700, 3100), false, 1.0);
    Repaint();
    EXPECT_EQ(sid->GetDecodedViews().size(), decoded + 1);
    EXPECT_FALSE(sid->IsTooCostly());
    EXPECT_GT(sid->GetCurrentLevel(), 0);
}

// The images of a map share one view's work: a second costly image is cut
// short by what the first spent, and says so; every drawing of a view cut
// short says so again.
TEST_F(SidViewPaintTest, TheMapsImagesShareOneBudget) {
    CSidLayer* first = OpenChart();
    ASSERT_NE(first, nullptr);
    // What one image's view costs on its own.
    view_->ZoomToExtent(kCorner, false, 1.0);
    const uint64_t before = SidWorkDone();
    Repaint();
    const uint64_t alone = SidWorkDone() - before;
    ASSERT_FALSE(first->IsTooCostly());
    ASSERT_GT(alone, 0u);

    Put("d/copy.sid", Get("d/chart.sid"));
    Put("d/copy.sdw", Get("d/chart.sdw"));
    CLayer* layer = nullptr;
    ASSERT_TRUE(doc_.AddLayerFromPath(u"\\d\\copy.sid", &layer));
    auto* second = dynamic_cast<CSidLayer*>(layer);
    ASSERT_NE(second, nullptr);
    // Room for one and a half of them: one is drawn whole, the other is cut short.
    first->SetWorkBudgetForTests(alone + alone / 2);
    second->SetWorkBudgetForTests(alone + alone / 2);
    view_->ZoomToExtent(CDoubleRect(1000, 2600, 1240, 2900), false, 1.0);
    mainWindow_.paneTexts.clear();
    Repaint();
    ASSERT_NE(first->IsTooCostly(), second->IsTooCostly());
    CSidLayer* cut = first->IsTooCostly() ? first : second;
    const WString said = u"The image " + cut->GetName() + u" is too costly to draw at this scale";
    ASSERT_FALSE(mainWindow_.paneTexts.empty());
    EXPECT_EQ(mainWindow_.paneTexts.back(), said);

    mainWindow_.paneTexts.clear();
    Command(ID_VIEW_REFRESH);
    Repaint();
    ASSERT_FALSE(mainWindow_.paneTexts.empty());
    EXPECT_EQ(mainWindow_.paneTexts.back(), said);
}

}  // namespace
