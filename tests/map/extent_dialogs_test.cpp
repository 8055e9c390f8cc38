// The two dialogs that hold an extent in four boxes around the extent icon:
// Set View Coordinates and Bookmark. At scale 1 and 2 each box shows its whole
// number (long ones were cut), and the icon between the boxes is there.
#include "map/dialogs/view_dialogs.h"
#include "map/layers/bookmark_dlg.h"
#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "tests/map/map_doubles.h"

namespace {

class ExtentDialogs : public MapTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        MapTest::SetUp();
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96 * GetParam(), 96 * GetParam()});
        win::SetScreenSize(240 * GetParam(), 320 * GetParam());
    }
    void TearDown() override {
        win::ClearModalHooks();
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
        win::SetScreenSize(240, 320);
        MapTest::TearDown();
    }
    // The box's text fits in the room its frame leaves.
    static void ExpectWhole(HWND dlg, int id) {
        HWND edit = GetDlgItem(dlg, id);
        ASSERT_NE(edit, nullptr) << id;
        const WString text = GetDlgItemTextString(dlg, id);
        ASSERT_FALSE(text.empty()) << id;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(edit, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        RECT client;
        GetClientRect(edit, &client);
        EXPECT_LE(size.cx, client.right - 2) << text::ToUtf8(text) << " in box " << id;
    }
    // The extent icon shows between the boxes.
    static void ExpectIcon(HWND dlg, int id) {
        HWND icon = GetDlgItem(dlg, id);
        ASSERT_NE(icon, nullptr);
        EXPECT_NE(SendMessage(icon, STM_GETICON, 0, 0), 0) << "no icon " << id;
        RECT r;
        GetClientRect(icon, &r);
        EXPECT_EQ(std::min(r.right, r.bottom) / 16, GetParam())
            << "the icon's room is its size at this scale";
    }
};

// Longest texts the boxes are given: DMS of a western and southern extent
// on a geographic map, and 15 significant digits of a projected one.
TEST_P(ExtentDialogs, SetViewCoordinatesShowsEachNumberWhole) {
    for (const bool geographic : {true, false}) {
        SCOPED_TRACE(geographic ? "geographic" : "projected");
        const CDoubleRect extent = geographic ? CDoubleRect(-122.4194155431, -37.8136276123,
                                                            -122.0123456789, -37.5123987654)
                                              : CDoubleRect(4312345.12345679, -5123456.98765432,
                                                            4412345.98765432, -5023456.12345679);
        bool shown = false;
        win::PushModalHook([&](HWND dlg) {
            shown = true;
            for (int id : {IDC_VIEW_COORDS_CX, IDC_VIEW_COORDS_CY, IDC_VIEW_COORDS_XMIN,
                           IDC_VIEW_COORDS_YMAX, IDC_VIEW_COORDS_XMAX, IDC_VIEW_COORDS_YMIN})
                ExpectWhole(dlg, id);
            ExpectIcon(dlg, IDC_VIEW_COORDS_VIEW);
            win::PressCaptionClose(dlg);
        });
        CViewCoordsDlg dlg(extent, geographic);
        dlg.DoModal();
        EXPECT_TRUE(shown);
    }
}

TEST_P(ExtentDialogs, BookmarkShowsTheExtentIconBetweenItsBoxes) {
    CBookmark bookmark(
        u"Bookmark 1",
        CDoubleRect(4312345.12345679, -5123456.98765432, 4412345.98765432, -5023456.12345679),
        false);
    bool shown = false;
    win::PushModalHook([&](HWND dlg) {
        shown = true;
        ExpectIcon(dlg, IDC_BOOKMARK_VIEW);
        for (int id : {IDC_BOOKMARK_XMIN, IDC_BOOKMARK_YMAX, IDC_BOOKMARK_XMAX, IDC_BOOKMARK_YMIN})
            ExpectWhole(dlg, id);
        win::PressCaptionClose(dlg);
    });
    RunBookmarkDialog(nullptr, &bookmark);
    EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Scales, ExtentDialogs, ::testing::Values(1, 2),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

}  // namespace
