// A polygon drawn with the pen as the desktop shows it on Qt's offscreen
// display: the sketch in progress (its highlight line, blue vertex squares
// with white centres) and the finished polygon with its dotted selection
// box are, pixel for pixel, the view's surface. The pictures are kept
// beside the test log for review.
#include <QGuiApplication>
#include <QImage>

#include "platform/win/msgbox.h"
#include "tests/map/edit_harness.h"
#include "tests/map/offscreen_display.h"

using namespace viewtest;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new OffscreenDisplay);
znqt::Display* Desktop() {
    return OffscreenDisplay::Current();
}

class MapViewCaptureQt : public EditHarness {
protected:
    // Questions take their default answers, as on the null display.
    void SetUp() override {
        EditHarness::SetUp();
        win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return 0; });
    }
    void TearDown() override {
        win::SetMessageBoxResponder(nullptr);
        EditHarness::TearDown();
    }
    // The pixels of the view's part of a desktop picture that differ from
    // the surface.
    int Differences(const QImage& shown, const std::vector<COLORREF>& surface) const {
        const int w = view_->GetClientWidth(), h = view_->GetClientHeight();
        if (shown.width() < w || shown.height() < h) return w * h;
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF c = surface[static_cast<size_t>(y * w + x)];
                differ += (shown.pixel(x, y) & 0xFFFFFF) !=
                          (QColor(GetRValue(c), GetGValue(c), GetBValue(c)).rgb() & 0xFFFFFF);
            }
        return differ;
    }
    COLORREF At(const std::vector<COLORREF>& surface, POINT p) const {
        return surface[static_cast<size_t>(p.y * view_->GetClientWidth() + p.x)] & 0xFFFFFF;
    }
    void Tap(POINT p, std::function<void()> before = nullptr) {
        win::input::Gesture g;
        if (before) g.Probe(0, before);
        g.Down(10, View(), p).Up(40, View(), p);
        win::input::Play(g);
        Pump();
    }
};

TEST_F(MapViewCaptureQt, APolygonSketchAndTheFinishedPolygonAsTheDesktopShowsThem) {
    ASSERT_NE(Desktop(), nullptr);
    OpenEditView();
    SetActiveWindow(frame_);
    Pump();
    Command(1827);
    const POINT corners[] = {{60, 60}, {180, 70}, {140, 170}};
    for (POINT p : corners) Tap(p);
    // The sketch in progress, seen just before the tap that closes it.
    QImage sketch;
    std::vector<COLORREF> sketchSurface;
    Tap(corners[0], [&] {
        sketchSurface = Client();
        Desktop()->PresentNow();
        sketch = Desktop()->Snapshot(frame_);
    });
    ASSERT_FALSE(sketch.isNull());
    sketch.save("map_view_capture_sketch_qt.png");
    EXPECT_EQ(Differences(sketch, sketchSurface), 0);
    for (POINT p : corners) {
        EXPECT_EQ(At(sketchSurface, p), 0xFFFFFFu);                        // the white centre
        EXPECT_EQ(At(sketchSurface, POINT{p.x + 2, p.y + 2}), 0xFF0000u);  // the blue square
    }

    // The finished polygon, written and selected, with its selection box.
    ASSERT_EQ(ShpGetRecordCount(polygons_->GetHandle()), 3);
    EXPECT_EQ(Selected(), (std::pair<CLayer*, int>{polygons_, 2}));
    Repaint();
    Desktop()->PresentNow();
    const QImage done = Desktop()->Snapshot(frame_);
    const std::vector<COLORREF> doneSurface = Client();
    ASSERT_FALSE(done.isNull());
    done.save("map_view_capture_polygon_qt.png");
    EXPECT_EQ(Differences(done, doneSurface), 0);
    EXPECT_NE(doneSurface, sketchSurface);
    // The box runs along the polygon's pixel bounds: its top edge holds
    // dots, not the map's background alone.
    int dots = 0;
    for (int x = 60; x <= 180; ++x)
        dots += At(doneSurface, POINT{x, 60}) != At(doneSurface, POINT{x, 59});
    EXPECT_GT(dots, 20);
}

}  // namespace
