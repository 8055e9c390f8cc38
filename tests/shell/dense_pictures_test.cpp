// The bitmap buttons' four pictures, at 96 dots per inch and as drawn for a
// screen of 192 (the "<id>@192" twins): a disabled button is grey at either
// scale, the other states show the up picture's colours, and each twin is
// twice its picture's size. A twin filed under another state's id showed a
// focused button where a disabled one belonged, on a dense screen only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "resources/zres.h"
#include "tests/platform/win_screen_pictures.h"

namespace {

// The largest difference between a pixel's strongest and weakest channel.
int MostColour(const screenpics::Pixels& p) {
    int most = 0;
    for (COLORREF c : p.px) {
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        most = std::max(most, std::max({r, g, b}) - std::min({r, g, b}));
    }
    return most;
}

TEST(DensePictures, DisabledButtonsAreGreyAndTheOthersInColourAtEitherScale) {
    // Up, down, focused, disabled.
    const UINT buttons[][4] = {
        {IDB_CP_UP, IDB_CP_DOWN, IDB_CP_FOCUS, IDB_CP_DISABLED},
        {IDB_PRJ_UP, IDB_PRJ_DOWN, IDB_PRJ_FOCUS, IDB_PRJ_DISABLED},
        {IDB_DTM_UP, IDB_DTM_DOWN, IDB_DTM_FOCUS, IDB_DTM_DISABLED},
        {IDB_PP_UP, IDB_PP_DOWN, IDB_PP_FOCUS, IDB_PP_DISABLED},
        {IDB_FIND_LAYER_UP, IDB_FIND_LAYER_DOWN, IDB_FIND_LAYER_FOCUS, IDB_FIND_LAYER_DISABLED},
        {IDB_FIND_FIND_UP, IDB_FIND_FIND_DOWN, IDB_FIND_FIND_FOCUS, IDB_FIND_FIND_DISABLED},
        {IDB_FIND_INFO_UP, IDB_FIND_INFO_DOWN, IDB_FIND_INFO_FOCUS, IDB_FIND_INFO_DISABLED},
        {IDB_FIND_GOTO_UP, IDB_FIND_GOTO_DOWN, IDB_FIND_GOTO_FOCUS, IDB_FIND_GOTO_DISABLED},
        {IDB_FIND_ACTIONS_UP, IDB_FIND_ACTIONS_DOWN, IDB_FIND_ACTIONS_FOCUS,
         IDB_FIND_ACTIONS_DISABLED},
        {IDB_GPS_BUTTON_UP, IDB_GPS_BUTTON_DOWN, IDB_GPS_BUTTON_FOCUS, IDB_GPS_BUTTON_DISABLED},
        {IDB_SCRIPT_RUN_UP, IDB_SCRIPT_RUN_DOWN, IDB_SCRIPT_RUN_FOCUS, IDB_SCRIPT_RUN_DISABLED},
        {IDB_OPEN_BUTTON_UP, IDB_OPEN_BUTTON_DOWN, IDB_OPEN_BUTTON_FOCUS, IDB_OPEN_BUTTON_DISABLED},
        {IDB_SAVE_BUTTON_UP, IDB_SAVE_BUTTON_DOWN, IDB_SAVE_BUTTON_FOCUS, IDB_SAVE_BUTTON_DISABLED},
    };
    for (const auto& states : buttons) {
        SCOPED_TRACE(states[0]);
        int width = 0, colour = 0;
        for (const int dpi : {96, 192}) {
            gdi::SetScreenMetrics(gdi::ScreenMetrics{32, dpi, dpi});
            for (int s = 0; s < 4; ++s) {
                int density = 0;
                HBITMAP b = win::LoadScreenBitmap(nullptr, static_cast<WORD>(states[s]), &density);
                const screenpics::Pixels p = screenpics::OfBitmap(b);
                DeleteObject(b);
                EXPECT_EQ(density, dpi / 96)
                    << states[s] << " has no picture drawn for " << dpi << " dpi";
                if (dpi == 96 && s == 0) width = p.w, colour = MostColour(p);
                EXPECT_EQ(p.w, width * dpi / 96) << states[s];
                if (s == 3)
                    EXPECT_LT(MostColour(p), 24)
                        << states[s] << " at " << dpi << " dpi is not grey";
                else
                    EXPECT_GE(MostColour(p), colour - 16)
                        << states[s] << " at " << dpi << " dpi lost its colours";
            }
        }
    }
    gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
}

}  // namespace
