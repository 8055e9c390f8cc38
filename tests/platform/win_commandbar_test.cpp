// Toolbars, command bars and command bands on the null backend, built from
// resources compiled from .rc: buttons with images and states, drop-down
// buttons, tooltips answered by the owner, menu bar buttons whose pop-ups the
// scripted responder answers, and bands in rows.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/gdi.h"
#include "platform/res/resource.h"
#include "platform/sys/thread.h"
#include "platform/win/dialog.h"
#include "platform/win/framework.h"
#include "platform/win/menu.h"
#include "win_ctl_harness.h"
#include "win_golden.h"
#include "win_screen_pictures.h"

namespace {

using ctltest::CtlTest;
using Lines = std::vector<std::string>;
using CommandBarTest = CtlTest;

// Reads a button by position, not by command id. Separators count as positions.
TBBUTTON ButtonAt(HWND tb, int i) {
    TBBUTTON b;
    SendMessage(tb, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
    return b;
}

// Changes only the style (TBIF_STYLE) of the button found by its command id. TB_SETBUTTONINFO
// looks buttons up by command, not by index, unless told otherwise.
void SetStyle(HWND tb, int cmd, BYTE style) {
    TBBUTTONINFO bi;
    bi.dwMask = TBIF_STYLE;
    bi.fsStyle = style;
    SendMessage(tb, TB_SETBUTTONINFO, static_cast<WPARAM>(cmd), reinterpret_cast<LPARAM>(&bi));
}

TEST_F(CommandBarTest, ToolbarFromAResourceWithImagesStatesAndCommands) {
    HWND tb = Child(TOOLBARCLASSNAME, TBSTYLE_FLAT, 129, RECT{0, 0, 240, 24});
    ASSERT_TRUE(win::LoadToolbarResource(tb, nullptr, 129));
    EXPECT_FALSE(win::LoadToolbarResource(tb, nullptr, 999));
    // Resource 129 gives four buttons: three commands and a separator at index 2.
    ASSERT_EQ(SendMessage(tb, TB_BUTTONCOUNT, 0, 0), 4);
    EXPECT_EQ(ButtonAt(tb, 0).idCommand, 1800);
    EXPECT_EQ(ButtonAt(tb, 2).fsStyle, TBSTYLE_SEP);
    EXPECT_EQ(ButtonAt(tb, 3).iBitmap, 2);  // images count the commands only
    EXPECT_EQ(SendMessage(tb, TB_COMMANDTOINDEX, 1014, 0), 3);
    auto il = reinterpret_cast<HIMAGELIST>(SendMessage(tb, TB_GETIMAGELIST, 0, 0));
    EXPECT_EQ(ImageList_GetImageCount(il), 3);
    EXPECT_EQ(win::ImageListPixel(il, 2, 0, 0), CLR_NONE);  // light grey is transparent
    EXPECT_EQ(win::ImageListPixel(il, 2, 6, 6), RGB(0, 0, 255));

    RECT r;
    SendMessage(tb, TB_GETRECT, 1014, reinterpret_cast<LPARAM>(&r));
    // Each command button is 23 wide and the separator 8. Button 1014 therefore starts at 23 + 23
    // + 8 = 54.
    EXPECT_EQ(r.left, 23 + 23 + 8);  // two buttons and a separator before it
    // The tap goes through the input queue, so the queue must be drained before the resulting
    // WM_COMMAND reaches the log.
    win::input::TapAt(tb, POINT{r.left + 3, r.top + 3});
    win::input::DrainQueue();
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 1014 0"}));

    SendMessage(tb, TB_ENABLEBUTTON, 1800, FALSE);
    EXPECT_FALSE(SendMessage(tb, TB_ISBUTTONENABLED, 1800, 0));
    // A tap on a disabled button sends no command, so the log stays empty.
    win::ToolbarUserTap(tb, 0);
    EXPECT_TRUE(Take().empty());

    // Check buttons, alone and as a group.
    SetStyle(tb, 1014, static_cast<BYTE>(TBSTYLE_CHECK));
    // A check button flips its checked state on each tap: checked after the first tap, cleared
    // after the second.
    win::ToolbarUserTap(tb, 3);
    EXPECT_TRUE(SendMessage(tb, TB_ISBUTTONCHECKED, 1014, 0));
    win::ToolbarUserTap(tb, 3);
    EXPECT_FALSE(SendMessage(tb, TB_ISBUTTONCHECKED, 1014, 0));
    SendMessage(tb, TB_ENABLEBUTTON, 1800, TRUE);
    SetStyle(tb, 1800, static_cast<BYTE>(TBSTYLE_CHECKGROUP));
    SetStyle(tb, 1801, static_cast<BYTE>(TBSTYLE_CHECKGROUP));
    // Buttons in one check group exclude each other: tapping 1801 clears 1800, which the first tap
    // had checked.
    win::ToolbarUserTap(tb, 0);
    win::ToolbarUserTap(tb, 1);
    EXPECT_FALSE(SendMessage(tb, TB_ISBUTTONCHECKED, 1800, 0));
    EXPECT_TRUE(SendMessage(tb, TB_ISBUTTONCHECKED, 1801, 0));
    Take();

    // A button takes another command and image (the mode buttons do).
    TBBUTTONINFO bi;
    bi.dwMask = TBIF_COMMAND | TBIF_IMAGE;
    bi.idCommand = 1802;
    bi.iImage = 1;
    // The button is found by its old command 1800. Afterwards it answers to 1802 and shows image
    // 1.
    SendMessage(tb, TB_SETBUTTONINFO, 1800, reinterpret_cast<LPARAM>(&bi));
    EXPECT_EQ(ButtonAt(tb, 0).idCommand, 1802);
    EXPECT_EQ(SendMessage(tb, TB_GETBITMAP, 1802, 0), 1);
    // Deletion is by index: index 2 is the separator, which leaves three buttons.
    EXPECT_TRUE(SendMessage(tb, TB_DELETEBUTTON, 2, 0));
    EXPECT_EQ(SendMessage(tb, TB_BUTTONCOUNT, 0, 0), 3);
}

TEST_F(CommandBarTest, DropDownButtonsNotifyWithTheirRectangle) {
    HWND tb = Child(TOOLBARCLASSNAME, TBSTYLE_FLAT, 130, RECT{0, 0, 240, 24});
    win::LoadToolbarResource(tb, nullptr, 129);
    SetStyle(tb, 1014, static_cast<BYTE>(TBSTYLE_DROPDOWN));
    Take();
    NMTOOLBAR seen;
    // Records the TBN_DROPDOWN notification and returns false for every notification, so nothing
    // is answered.
    ctltest::Answer() = [&](HWND, NMHDR* nm, LRESULT*) {
        if (nm->code == TBN_DROPDOWN) seen = *reinterpret_cast<NMTOOLBAR*>(nm);
        return false;
    };
    win::ToolbarUserTap(tb, 3);  // without arrows the whole button drops down
    EXPECT_EQ(Take(), Lines({"TBN_DROPDOWN 130"}));
    EXPECT_EQ(seen.iItem, 1014);
    RECT r;
    SendMessage(tb, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(seen.rcButton.left, r.left);
    EXPECT_EQ(seen.rcButton.right, r.right);

    SendMessage(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    SendMessage(tb, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
    // With drawn arrows a drop-down button gains a 12-wide arrow part: 23 + 12 = 35. A tap on the
    // left part gives a command, and a tap on the arrow part gives TBN_DROPDOWN.
    EXPECT_EQ(r.right - r.left, 23 + 12);
    win::input::TapAt(tb, POINT{r.left + 2, r.top + 2});
    win::input::TapAt(tb, POINT{r.right - 2, r.top + 2});
    win::input::DrainQueue();
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 1014 0", "TBN_DROPDOWN 130"}));

    // The arrow part shows a downward triangle: three rows of 5, 3 and 1
    // text-coloured pixels; a disabled button's in grey.
    auto arrowPixels = [&](COLORREF ink) {
        InvalidateRect(tb, nullptr, false);
        win::input::DrainQueue();
        POINT o;
        int w, h, stride;
        uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(tb, &o), &w, &h, &stride);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.right - 12; x < r.right; ++x)
                n += (px[(y + o.y) * (stride / 4) + x + o.x] & 0xFFFFFF) ==
                     ((GetRValue(ink) << 16) | (GetGValue(ink) << 8) | GetBValue(ink));
        return n;
    };
    EXPECT_EQ(arrowPixels(GetSysColor(COLOR_BTNTEXT)), 9);
    SendMessage(tb, TB_ENABLEBUTTON, 1014, 0);
    EXPECT_EQ(arrowPixels(GetSysColor(COLOR_GRAYTEXT)), 9);
}

TEST_F(CommandBarTest, TooltipsAskTheOwnerForTheButtonText) {
    HWND tb = Child(TOOLBARCLASSNAME, TBSTYLE_TOOLTIPS, 131, RECT{0, 0, 240, 24});
    win::LoadToolbarResource(tb, nullptr, 129);
    auto tip = reinterpret_cast<HWND>(SendMessage(tb, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    // Only the three command buttons get tools; the separator gets none.
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    // The owner answers with a string resource of the command's id.
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT*) {
        if (nm->code != TTN_GETDISPINFO) return false;
        auto* di = reinterpret_cast<NMTTDISPINFO*>(nm);
        di->hinst = res::GetResourceHandle();
        // Passing hinst with an integer resource id tells the tooltip to load string resource
        // idFrom, so button 1801 shows "Zoom out".
        di->lpszText = const_cast<WChar*>(MAKEINTRESOURCE(static_cast<WORD>(nm->idFrom)));
        return true;
    };
    RECT r;
    SendMessage(tb, TB_GETRECT, 1801, reinterpret_cast<LPARAM>(&r));
    Take();
    EXPECT_EQ(win::ToolTipHover(tip, tb, POINT{r.left + 1, r.top + 1}), u"Zoom out");
    EXPECT_EQ(Take().front(), "TTN_GETDISPINFO 1801");
    // Deleting the first button removes its tool and moves 1801 to x = 0. The hover there still
    // finds 1801, so tools follow their buttons.
    SendMessage(tb, TB_DELETEBUTTON, 0, 0);
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    SendMessage(tb, TB_GETRECT, 1801, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(win::ToolTipHover(tip, tb, POINT{r.left + 1, r.top + 1}), u"Zoom out");
}

TEST_F(CommandBarTest, TooltipShownWhileThePenIsHeldOnAButton) {
    // A fake clock starting at 1000 decides when the hold tooltip appears. It is set back to the
    // real clock at the end.
    sys::FakeClock clock(1000);
    sys::SetClock(&clock);
    HWND tb = Child(TOOLBARCLASSNAME, TBSTYLE_TOOLTIPS, 131, RECT{0, 0, 240, 24});
    win::LoadToolbarResource(tb, nullptr, 129);
    auto tip = reinterpret_cast<HWND>(SendMessage(tb, TB_GETTOOLTIPS, 0, 0));
    ctltest::Answer() = [](HWND, NMHDR* nm, LRESULT*) {
        if (nm->code != TTN_GETDISPINFO) return false;
        reinterpret_cast<NMTTDISPINFO*>(nm)->lpszText = const_cast<WChar*>(u"Zoom in");
        return true;
    };
    RECT r;
    SendMessage(tb, TB_GETRECT, 1800, reinterpret_cast<LPARAM>(&r));
    POINT at{r.left + 5, r.top + 5};
    win::input::PenDownAt(tb, at);
    win::input::DrainQueue();
    // 499 ms after the pen went down is still too early. One more millisecond reaches 500 and
    // shows the tip.
    clock.Advance(499);
    win::input::DrainQueue();
    EXPECT_EQ(win::ToolTipShownText(tip), u"");
    clock.Advance(1);
    win::input::DrainQueue();
    EXPECT_EQ(win::ToolTipShownText(tip), u"Zoom in");
    ASSERT_TRUE(IsWindowVisible(tip));
    RECT tr;
    GetWindowRect(tip, &tr);
    POINT screen = at;
    ClientToScreen(tb, &screen);
    EXPECT_GT(tr.top, screen.y);  // below the pen, clear of the finger
    EXPECT_GT(tr.right - tr.left, 20);
    // Compares the shown tip with a stored reference picture named "tooltip_held".
    golden::Expect("tooltip_held", tip);
    // Lifted: the tip goes, and the button still acts.
    Take();
    win::input::PenUpAt(tb, at);
    win::input::DrainQueue();
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 1800 0"}));
    // Moved away before the time: no tip.
    win::input::PenDownAt(tb, at);
    // Moving 10 pixels off the start point before the delay passes cancels the tip, even after a
    // further 1000 ms.
    win::input::PenMoveAt(tb, POINT{at.x + 10, at.y});
    win::input::DrainQueue();
    clock.Advance(1000);
    win::input::DrainQueue();
    EXPECT_EQ(win::ToolTipShownText(tip), u"");
    win::input::PenUpAt(tb, at);
    win::input::DrainQueue();
    sys::SetClock(nullptr);
}

TEST_F(CommandBarTest, CommandBarMenusFromAMenuResource) {
    // The command bar is created as a child of host_. Menu resource 130 supplies two menu buttons,
    // since index 2 has no menu. Adding the zoom button makes three buttons.
    HWND bar = CommandBar_Create(nullptr, host_, 1);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetParent(bar), host_);
    ASSERT_TRUE(CommandBar_InsertMenubar(bar, nullptr, 130, 0));
    EXPECT_FALSE(CommandBar_InsertMenubar(bar, nullptr, 999, 0));
    ASSERT_TRUE(CommandBar_AddBitmap(bar, nullptr, 129, 3, 16, 15));
    TBBUTTON zoom;
    zoom.idCommand = 1800;
    zoom.iBitmap = 0;
    zoom.fsState = TBSTATE_ENABLED;
    ASSERT_TRUE(CommandBar_AddButtons(bar, 1, &zoom));
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_GT(CommandBar_Height(bar), 20);

    HMENU file = CommandBar_GetMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuText(file, 57601, MF_BYCOMMAND), u"&Open");
    EXPECT_EQ(GetMenuState(file, 57603, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    HMENU view = CommandBar_GetMenu(bar, 1);
    EXPECT_EQ(GetMenuState(view, 1036, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(CommandBar_GetMenu(bar, 2), nullptr);

    // The user opens File and picks Open; a grey item cannot be picked.
    std::vector<UINT> picks = {57601, 57603};
    size_t next = 0;
    std::vector<POINT> where;
    // The responder plays the part of the user. Each pop-up takes the next pick and records where
    // it opened. The first pick, Open (57601), is posted as WM_COMMAND. The second, 57603, is
    // grey, so it posts nothing.
    win::SetPopupMenuResponder([&](HMENU menu, POINT at, HWND) {
        EXPECT_EQ(menu, file);
        where.push_back(at);
        return picks[next++];
    });
    win::ToolbarUserTap(bar, 0);
    win::ToolbarUserTap(bar, 0);
    win::input::DrainQueue();
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 57601 0"}));
    ASSERT_EQ(where.size(), 2u);
    RECT r;
    SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // The pop-up opens at the button's bottom-left corner, in screen coordinates.
    POINT below{r.left, r.bottom};
    ClientToScreen(bar, &below);
    EXPECT_EQ(where[0].x, below.x);  // below the button
    EXPECT_EQ(where[0].y, below.y);

    // The same pop-up with the return-command option, as the view's menus.
    picks = {1036};
    next = 0;
    win::SetPopupMenuResponder([&](HMENU, POINT, HWND) { return picks[next++]; });
    // With TPM_RETURNCMD the chosen id 1036 is returned by TrackPopupMenu, and nothing is posted
    // to host_.
    EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD | TPM_NONOTIFY, 5, 5, 0, host_, nullptr), 1036);
    win::input::DrainQueue();
    EXPECT_TRUE(Take().empty());  // returned, not posted
    // Index 2 is the zoom button added after the two menu buttons.
    win::ToolbarUserTap(bar, 2);
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 1800 0"}));
    EXPECT_TRUE(CommandBar_Show(bar, false));
    EXPECT_FALSE(IsWindowVisible(bar));
}

TEST_F(CommandBarTest, ImageMenuItemsAreMeasuredAndDrawnByTheOwner) {
    // An image menu: owner-drawn items carry their data; the owner draws
    // each one's toolbar image and, when checked, a frame.
    HIMAGELIST il = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(129), 16, 1, 0x00C0C0C0);
    HMENU popup = CreatePopupMenu();
    // With MF_OWNERDRAW the last argument is the item's data, not text: 0 for 1800 and 1 for 1801.
    // The draw hook uses that data as the image index.
    AppendMenu(popup, MF_OWNERDRAW, 1800, reinterpret_cast<const WChar*>(uintptr_t{0}));
    AppendMenu(popup, MF_OWNERDRAW | MF_CHECKED | MF_GRAYED, 1801,
               reinterpret_cast<const WChar*>(uintptr_t{1}));
    AppendMenu(popup, MF_STRING, 1014, u"Full extent");
    MENUITEMINFO mi;
    mi.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfo(popup, 1, true, &mi));
    EXPECT_EQ(mi.dwItemData, 1u);
    EXPECT_EQ(mi.fType, MFT_OWNERDRAW);
    EXPECT_EQ(mi.fState & MFS_CHECKED, MFS_CHECKED);
    mi.fMask = MIIM_DATA;
    mi.dwItemData = 2;
    // false means the item is found by command id: 1014 exists, and 4242 does not.
    EXPECT_TRUE(SetMenuItemInfo(popup, 1014, false, &mi));
    EXPECT_FALSE(SetMenuItemInfo(popup, 4242, false, &mi));

    std::vector<COLORREF> drawn;
    ctltest::DrawHook() = [&](const DRAWITEMSTRUCT& dis) {
        EXPECT_EQ(dis.CtlType, ODT_MENU);
        EXPECT_EQ(dis.hwndItem, reinterpret_cast<HWND>(popup));
        ImageList_Draw(il, static_cast<int>(dis.itemData), dis.hDC, dis.rcItem.left, dis.rcItem.top,
                       (dis.itemState & ODS_GRAYED) ? ILD_BLEND50 : ILD_TRANSPARENT);
        drawn.push_back(GetPixel(dis.hDC, dis.rcItem.left + 6, dis.rcItem.top + 6));
    };
    win::SetPopupMenuResponder([](HMENU, POINT, HWND) { return 1801u; });
    // The responder chooses grey item 1801, which cannot be picked, so TrackPopupMenu returns 0.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, host_, nullptr), 0);  // grey
    // Only the two owner-drawn items are measured and drawn; the string item 1014 is not. In the
    // expected strings, the last field is the item data for WM_MEASUREITEM and the item state for
    // WM_DRAWITEM.
    EXPECT_EQ(Take(), Lines({"WM_MEASUREITEM 1800 0", "WM_MEASUREITEM 1801 1", "WM_DRAWITEM 1800 0",
                             "WM_DRAWITEM 1801 " + std::to_string(ODS_GRAYED | ODS_CHECKED)}));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], RGB(255, 0, 0));
    EXPECT_NE(drawn[1], RGB(0, 255, 0));  // dimmed
    DestroyMenu(popup);
    ImageList_Destroy(il);
}

TEST_F(CommandBarTest, CommandBandsHoldBarsInRows) {
    HIMAGELIST bandImages = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(129), 16, 1, 0x00C0C0C0);
    HWND bands =
        CommandBands_Create(nullptr, host_, 59396, RBS_VARHEIGHT | RBS_BANDBORDERS, bandImages);
    ASSERT_NE(bands, nullptr);
    Take();
    REBARBANDINFO info[3];
    // Bands 1 and 2 carry RBBS_BREAK, so each starts a new row: three rows. Each band's id is 128
    // + i and its lParam is 10 + i.
    for (UINT i = 0; i < 3; ++i) {
        info[i].fMask = RBBIM_ID | RBBIM_STYLE | RBBIM_SIZE | RBBIM_IMAGE | RBBIM_LPARAM;
        info[i].wID = 128 + i;
        info[i].fStyle = i == 0 ? 0 : RBBS_BREAK | RBBS_GRIPPERALWAYS;
        info[i].cx = 120;
        info[i].iImage = static_cast<int>(i);
        info[i].lParam = 10 + i;
    }
    ASSERT_TRUE(CommandBands_AddBands(bands, nullptr, 3, info));
    EXPECT_EQ(SendMessage(bands, RB_GETBANDCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(bands, RB_GETROWCOUNT, 0, 0), 3);
    // Each band holds a toolbar whose control id is its band's id, so band 1 holds toolbar 129.
    HWND browse = CommandBands_GetCommandBar(bands, 1);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(GetClassNameText(browse), u"ToolbarWindow32");
    EXPECT_EQ(GetDlgCtrlID(browse), 129);
    EXPECT_EQ(SendMessage(bands, RB_IDTOINDEX, 130, 0), 2);
    int height = static_cast<int>(SendMessage(bands, RB_GETBARHEIGHT, 0, 0));
    RECT r;
    GetWindowRect(bands, &r);
    // The bands window is exactly as tall as its rows, and a height change is the last
    // notification sent.
    EXPECT_EQ(r.bottom - r.top, height);
    Lines heard = Take();
    EXPECT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "RBN_HEIGHTCHANGE 59396");

    // The browse bar's buttons reach the frame through the bands.
    win::LoadToolbarResource(browse, nullptr, 129);
    win::ToolbarUserTap(browse, 1);
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 1801 0"}));

    // Hiding the last band takes a row away; a new row flag joins rows.
    SendMessage(bands, RB_SHOWBAND, 2, FALSE);
    EXPECT_EQ(SendMessage(bands, RB_GETROWCOUNT, 0, 0), 2);
    EXPECT_FALSE(IsWindowVisible(CommandBands_GetCommandBar(bands, 2)));
    EXPECT_LT(SendMessage(bands, RB_GETBARHEIGHT, 0, 0), height);
    REBARBANDINFO style;
    style.fMask = RBBIM_STYLE;
    style.fStyle = 0;
    SendMessage(bands, RB_SETBANDINFO, 1, reinterpret_cast<LPARAM>(&style));
    EXPECT_EQ(SendMessage(bands, RB_GETROWCOUNT, 0, 0), 1);
    REBARBANDINFO back;
    back.fMask = RBBIM_LPARAM | RBBIM_IMAGE;
    SendMessage(bands, RB_GETBANDINFO, 2, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.lParam, 12);
    EXPECT_EQ(back.iImage, 2);
    ImageList_Destroy(bandImages);
}

}  // namespace

namespace {

// Steps run one at a time whenever the loop that is running is idle (a
// timer of a window of the test's own).
std::vector<std::function<void()>> g_steps;
// Hidden window whose zero-delay timer runs the next step.
HWND g_stepper = nullptr;

// On each WM_TIMER, kills the timer, takes the first step off the queue, re-arms the timer if
// steps remain, and then runs the step. Re-arming comes first so the next step can still fire if
// this step blocks, for example by opening a menu whose loop keeps running.
LRESULT StepperProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER) {
        KillTimer(h, w);
        if (!g_steps.empty()) {
            auto step = std::move(g_steps.front());
            g_steps.erase(g_steps.begin());
            if (!g_steps.empty()) SetTimer(h, 1, 0, nullptr);
            step();
        }
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// Each test starts with a command bar on host_ holding menu resource 130, the stepper window,
// focus on host_, and an empty log.
class MenuBarTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = StepperProc;
        wc.lpszClassName = u"Stepper";
        RegisterClass(wc);
        g_stepper = CreateWindowEx(0, u"Stepper", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
        bar_ = CommandBar_Create(nullptr, host_, 1);
        ASSERT_TRUE(CommandBar_InsertMenubar(bar_, nullptr, 130, 0));
        win::UseRealWindows(true);
        SetFocus(host_);
        win::input::DrainQueue();
        Take();
    }
    void TearDown() override {
        // Drops steps a failed test left behind, so they do not run in the next test.
        g_steps.clear();
        CtlTest::TearDown();
    }
    // Replaces the queue and arms a zero-delay timer. The first step runs once a message loop is
    // idle, such as the loop of a menu opened by the following DrainQueue.
    void Steps(std::vector<std::function<void()>> steps) {
        g_steps = std::move(steps);
        SetTimer(g_stepper, 1, 0, nullptr);
    }
    // Pop-up menus in the order they were opened, taken from the pop-up log.
    std::vector<HMENU> Opened() const {
        std::vector<HMENU> out;
        for (const auto& r : win::PopupMenuLog()) out.push_back(r.menu);
        return out;
    }
    // Centre of the menu button at index in the bar's client coordinates, using integer halves.
    POINT Centre(int index) const {
        RECT r;
        SendMessage(bar_, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    HWND bar_ = nullptr;
};

TEST_F(MenuBarTest, AltEntersTheBarAndLeftRightGoRoundItsMenus) {
    HMENU file = CommandBar_GetMenu(bar_, 0), view = CommandBar_GetMenu(bar_, 1);
    // Alt alone opens File; Left goes round to View, Right back to File,
    // Escape leaves the bar.
    win::input::Key(VK_MENU);
    Steps({[] { win::input::Key(VK_LEFT); }, [] { win::input::Key(VK_RIGHT); },
           [] { win::input::Key(VK_ESCAPE); }});
    win::input::DrainQueue();
    EXPECT_EQ(Opened(), (std::vector<HMENU>{file, view, file}));
    EXPECT_TRUE(Take().empty());
    // Entered from the keys, a menu opens with its first item ready.
    win::input::Key(VK_MENU);
    Steps({[] { win::input::Key(VK_RIGHT); }, [] { win::input::Key(VK_RETURN); }});
    win::input::DrainQueue();
    EXPECT_EQ(Take(), Lines({"WM_COMMAND 1036 0"}));
    // Alt with another key between does not enter it.
    size_t before = win::PopupMenuLog().size();
    // Another key pressed while Alt is down cancels entering the bar, so no pop-up is logged.
    win::input::KeyDown(VK_MENU);
    win::input::Key(VK_F1 + 4);
    win::input::KeyUp(VK_MENU);
    win::input::DrainQueue();
    EXPECT_EQ(win::PopupMenuLog().size(), before);
}

TEST_F(MenuBarTest, ATapOnAnotherMenuButtonOpensItsMenu) {
    HMENU file = CommandBar_GetMenu(bar_, 0), view = CommandBar_GetMenu(bar_, 1);
    // While File's menu is open, a tap on the View button switches menus. A tap elsewhere on host_
    // closes View with no command and releases its pressed state.
    win::input::TapAt(bar_, Centre(0));
    Steps({[this] { win::input::TapAt(bar_, Centre(1)); },
           [this] {
               // View is open below its button, which shows pressed.
               EXPECT_EQ(SendMessage(bar_, TB_GETSTATE, 0xE101, 0) & TBSTATE_PRESSED,
                         TBSTATE_PRESSED);
               EXPECT_EQ(SendMessage(bar_, TB_GETSTATE, 0xE100, 0) & TBSTATE_PRESSED, 0);
               win::input::TapAt(host_, POINT{200, 300});
           }});
    win::input::DrainQueue();
    EXPECT_EQ(Opened(), (std::vector<HMENU>{file, view}));
    EXPECT_EQ(SendMessage(bar_, TB_GETSTATE, 0xE101, 0) & TBSTATE_PRESSED, 0);
    EXPECT_TRUE(Take().empty());
}

// On a mirrored host (a right-to-left language), the menu bar's pop-ups
// are mirrored too: each opens below its button with its right edge at the
// button's right edge, and a tap on the other menu button opens that menu.
TEST_F(MenuBarTest, MirroredBarOpensMirroredMenusAtTheButtonsRightEdge) {
    // A host window with a right-to-left layout, so its child bar and the bar's pop-ups are
    // mirrored.
    HWND rtlHost = CreateWindowEx(WS_EX_LAYOUTRTL, u"CtlTestHost", u"", WS_POPUP | WS_VISIBLE, 0, 0,
                                  240, 320, nullptr, nullptr, nullptr, nullptr);
    HWND bar = CommandBar_Create(nullptr, rtlHost, 1);
    ASSERT_TRUE(CommandBar_InsertMenubar(bar, nullptr, 132, 0));
    win::input::DrainQueue();
    auto buttonOnScreen = [bar](int i) {
        RECT r;
        SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&r), 2);
        std::swap(r.left, r.right);  // mapped point by point into a mirrored window
        return r;
    };
    // Looks for the open pop-up window by its class "#32768". It must be mirrored, with its right
    // edge on the button's right edge and its top on the button's bottom.
    auto check = [&](int i) {
        HWND menu = FindWindow(u"#32768", nullptr);
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(GetWindowLongPtr(menu, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        RECT m, b = buttonOnScreen(i);
        GetWindowRect(menu, &m);
        EXPECT_EQ(m.right, b.right) << i;
        EXPECT_EQ(m.top, b.bottom) << i;
    };
    RECT first = buttonOnScreen(0), second = buttonOnScreen(1);
    EXPECT_LE(second.right, first.left);  // the second menu stands to the left
    win::input::PenDown(POINT{(first.left + first.right) / 2, first.top + 4});
    win::input::PenUp(POINT{(first.left + first.right) / 2, first.top + 4});
    Steps({[&] {
               check(0);
               POINT at{(second.left + second.right) / 2, second.top + 4};
               win::input::PenDown(at);
               win::input::PenUp(at);
           },
           [&] {
               check(1);
               win::input::Key(VK_ESCAPE);
           }});
    win::input::DrainQueue();
    EXPECT_EQ(Opened(),
              (std::vector<HMENU>{CommandBar_GetMenu(bar, 0), CommandBar_GetMenu(bar, 1)}));
    DestroyWindow(rtlHost);
}

}  // namespace

namespace {

// Pictures of the bars: a command bar with its menus and buttons in their
// states at 96 and 192 dots per inch, and command bands in rows.
class BarPictureTest : public CtlTest {
protected:
    void TearDown() override {
        CtlTest::TearDown();
        gdi::ResetForTests();  // the screen's dots per inch back to 96
    }
};

// A bar with menu resource 130, then a separator, a checked check button, a disabled button, a
// drop-down with its arrow drawn, and a pressed button, for the reference pictures.
HWND PictureBar(HWND host) {
    HWND bar = CommandBar_Create(nullptr, host, 1);
    CommandBar_InsertMenubar(bar, nullptr, 130, 0);
    CommandBar_AddBitmap(bar, nullptr, 129, 3, 16, 15);
    TBBUTTON buttons[5];
    buttons[0].fsStyle = TBSTYLE_SEP;
    buttons[1].idCommand = 1800;
    buttons[1].iBitmap = 0;
    buttons[1].fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
    buttons[1].fsStyle = TBSTYLE_CHECK;
    buttons[2].idCommand = 1801;
    buttons[2].iBitmap = 1;
    buttons[2].fsState = 0;  // disabled: greyed image
    buttons[3].idCommand = 1014;
    buttons[3].iBitmap = 2;
    buttons[3].fsState = TBSTATE_ENABLED;
    buttons[3].fsStyle = TBSTYLE_DROPDOWN;
    buttons[4].idCommand = 1015;
    buttons[4].iBitmap = 2;
    buttons[4].fsState = TBSTATE_ENABLED | TBSTATE_PRESSED;
    CommandBar_AddButtons(bar, 5, buttons);
    SendMessage(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    return bar;
}

TEST_F(BarPictureTest, CommandBarAt96And192) {
    HWND bar = PictureBar(host_);
    win::input::DrainQueue();
    golden::Expect("commandbar_menus_buttons", bar);
    DestroyWindow(bar);

    gdi::ScreenMetrics m;
    m.logPixelsX = m.logPixelsY = 192;
    gdi::SetScreenMetrics(m);
    // A screen of twice the dots per inch is twice as wide.
    SetWindowPos(host_, nullptr, 0, 0, 480, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND big = PictureBar(host_);
    win::input::DrainQueue();
    // The menus' texts fit their buttons, and the bar is as high as they are.
    RECT file, view;
    SendMessage(big, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&file));
    SendMessage(big, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&view));
    HDC dc = GetDC(big);
    // Uses the bar's own font if it has one, or the system font otherwise, so the measured text
    // matches what the bar draws.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(big, WM_GETFONT, 0, 0))
                         ? reinterpret_cast<HFONT>(SendMessage(big, WM_GETFONT, 0, 0))
                         : reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    SIZE text{};
    GetTextExtentPoint32(dc, u"File", 4, &text);
    ReleaseDC(big, dc);
    // At 192 DPI the File button must be at least as wide and as tall as its text. View starts
    // exactly where File ends.
    EXPECT_GE(file.right - file.left, text.cx);
    EXPECT_GE(file.bottom - file.top, text.cy);
    EXPECT_EQ(view.left, file.right);
    // The images are the bitmap's, every pixel doubled; the buttons hold them.
    auto images = reinterpret_cast<HIMAGELIST>(SendMessage(big, TB_GETIMAGELIST, 0, 0));
    HIMAGELIST at96 = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(129), 16, 1, 0x00C0C0C0);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(cy, 30);
    ASSERT_EQ(ImageList_GetImageCount(images), ImageList_GetImageCount(at96));
    // Each pixel (x, y) of a doubled image must equal pixel (x / 2, y / 2) of the 96 DPI image.
    // For example, (7, 9) must equal (3, 4).
    for (int i = 0; i < ImageList_GetImageCount(images); ++i)
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                ASSERT_EQ(win::ImageListPixel(images, i, x, y),
                          win::ImageListPixel(at96, i, x / 2, y / 2))
                    << i << " " << x << "," << y;
    ImageList_Destroy(at96);
    RECT zoom;
    SendMessage(big, TB_GETRECT, 1800, reinterpret_cast<LPARAM>(&zoom));
    // The 23-wide button doubles to 46 at 192 DPI.
    EXPECT_EQ(zoom.right - zoom.left, 46);
    EXPECT_GE(zoom.bottom - zoom.top, 44);
    golden::Expect("dpi192_commandbar_menus_buttons", big);
}

// A bar docked at a side has one button a row; a drop-down button's arrow
// sits beside its image, and the bar is as wide as that button.
TEST_F(BarPictureTest, VerticalBarPutsTheDropDownArrowBesideTheImage) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        gdi::ScreenMetrics m;
        m.logPixelsX = m.logPixelsY = dpi;
        gdi::SetScreenMetrics(m);
        // u is the scale unit: 1 at 96 DPI and 2 at 192 DPI.
        const int u = dpi / 96;
        HWND bar = Child(TOOLBARCLASSNAME, TBSTYLE_FLAT | CCS_VERT | CCS_NODIVIDER, 140,
                         RECT{0, 0, 10, 10});
        SendMessage(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
        SendMessage(bar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 15));
        TBADDBITMAP ab;
        ab.hInst = res::GetResourceHandle();
        ab.nID = 129;
        ASSERT_EQ(SendMessage(bar, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&ab)), 0);
        TBBUTTON buttons[3];
        buttons[0].idCommand = 1800;
        buttons[0].iBitmap = 0;
        // TBSTATE_WRAP ends a row after the button, so the bar stacks its buttons vertically.
        buttons[0].fsState = TBSTATE_ENABLED | TBSTATE_WRAP;
        buttons[1].fsStyle = TBSTYLE_SEP;
        buttons[2].idCommand = 1014;
        buttons[2].iBitmap = 2;
        buttons[2].fsState = TBSTATE_ENABLED | TBSTATE_WRAP;
        buttons[2].fsStyle = TBSTYLE_DROPDOWN;
        SendMessage(bar, TB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(buttons));
        SendMessage(bar, TB_AUTOSIZE, 0, 0);
        RECT zoom, drop, window;
        SendMessage(bar, TB_GETRECT, 1800, reinterpret_cast<LPARAM>(&zoom));
        SendMessage(bar, TB_GETRECT, 1014, reinterpret_cast<LPARAM>(&drop));
        GetWindowRect(bar, &window);
        EXPECT_EQ(zoom.right - zoom.left, 23 * u);
        EXPECT_EQ(drop.left, 0);
        // The separator between the two buttons is 8 * u tall.
        EXPECT_EQ(drop.top, zoom.bottom + 8 * u);  // below the separator
        EXPECT_EQ(drop.right - drop.left, (23 + 12) * u);
        // The window is as wide as its widest button, the drop-down with its arrow.
        EXPECT_EQ(window.right - window.left, drop.right);
        win::input::DrainQueue();
        // The arrow's ink lies right of the image, and the image is whole.
        POINT o;
        int w, h, stride;
        uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(bar, &o), &w, &h, &stride);
        auto at = [&](int x, int y) { return px[(y + o.y) * (stride / 4) + x + o.x] & 0xFFFFFF; };
        // The image sits 3 * u in from the button's left edge, centred vertically at 15 * u high.
        const int imageLeft = drop.left + 3 * u, imageRight = imageLeft + 16 * u;
        const int imageTop = (drop.top + drop.bottom - 15 * u) / 2;
        int ink = 0;
        for (int y = drop.top; y < drop.bottom; ++y)
            for (int x = drop.left; x < drop.right; ++x)
                if (at(x, y) == 0) {
                    ++ink;
                    EXPECT_GE(x, imageRight) << x << "," << y;
                }
        EXPECT_EQ(ink, 9 * u * u);
        EXPECT_EQ(at(imageLeft + 6 * u, imageTop + 6 * u), 0x0000FFu);
        golden::Expect(dpi == 96 ? "toolbar_vertical_dropdown" : "dpi192_toolbar_vertical_dropdown",
                       bar);
        DestroyWindow(bar);
    }
}

// A bar whose bitmap also comes drawn for 192 dots per inch shows those
// images there, pixel for pixel (never the small ones doubled), and the small
// ones at 96. A disabled button's image is etched: its dark pixels in the
// shadow grey over a white copy a unit down and right, its light pixels and
// the transparent ones the bar's face.
TEST_F(BarPictureTest, ImagesDrawnForTheScreenAndEtchedWhenDisabled) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        gdi::ScreenMetrics m;
        m.logPixelsX = m.logPixelsY = dpi;
        gdi::SetScreenMetrics(m);
        const int u = dpi / 96;
        HWND bar =
            Child(TOOLBARCLASSNAME, TBSTYLE_FLAT | CCS_NODIVIDER, 131, RECT{0, 0, 200 * u, 30 * u});
        ASSERT_TRUE(win::LoadToolbarResource(bar, nullptr, 131));
        auto images = reinterpret_cast<HIMAGELIST>(SendMessage(bar, TB_GETIMAGELIST, 0, 0));
        // At 192 DPI the expected images come from the separately drawn bitmap "131@192", loaded
        // at width 32, not from doubling bitmap 131.
        HIMAGELIST drawn =
            u == 1 ? ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(131), 16, 1, 0x00C0C0C0)
                   : ImageList_LoadBitmap(nullptr, u"131@192", 32, 1, 0x00C0C0C0);
        ASSERT_NE(drawn, nullptr);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(images, &cx, &cy);
        ASSERT_EQ(cx, 16 * u);
        ASSERT_EQ(cy, 15 * u);
        ASSERT_EQ(ImageList_GetImageCount(images), 3);
        for (int i = 0; i < 3; ++i)
            for (int y = 0; y < cy; ++y)
                for (int x = 0; x < cx; ++x)
                    ASSERT_EQ(win::ImageListPixel(images, i, x, y),
                              win::ImageListPixel(drawn, i, x, y))
                        << i << " " << x << "," << y;
        ImageList_Destroy(drawn);
        SendMessage(bar, TB_ENABLEBUTTON, 1801, FALSE);
        UpdateWindow(bar);
        POINT o;
        int w, h, stride;
        uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(bar, &o), &w, &h, &stride);
        auto at = [&](int x, int y) { return px[(y + o.y) * (stride / 4) + x + o.x] & 0xFFFFFF; };
        // A pixel is dark when its weighted brightness is below 75 percent: R * 30 + G * 59 + B *
        // 11 < 19125. Grey 0x80 gives 12800 and counts as dark. Light grey 0xC0 gives 19200 and
        // does not. Transparent pixels and pixels outside the image never count.
        auto dark = [&](int x, int y) {
            if (x < 0 || y < 0) return false;
            COLORREF c = win::ImageListPixel(images, 1, x, y);
            return c != CLR_NONE &&
                   GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11 < 75 * 255;
        };
        RECT r;
        SendMessage(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        const int left = r.left + 3 * u, top = (r.top + r.bottom - cy) / 2;
        int differ = 0, shadow = 0;
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                // Each pixel is the shadow grey if the image pixel is dark. Otherwise it is white
                // if the pixel u up and u left is dark, which is the white copy shifted down and
                // right. Otherwise it is the face colour.
                const uint32_t want = dark(x, y)           ? 0x808080u
                                      : dark(x - u, y - u) ? 0xFFFFFFu
                                                           : 0xC0C0C0u;
                differ += at(left + x, top + y) != want;
                shadow += want == 0x808080u;
            }
        EXPECT_EQ(differ, 0);
        // Requires enough dark pixels for the etched comparison to test something.
        EXPECT_GT(shadow, 10 * u * u);
        DestroyWindow(bar);
    }
}

// At 192 dots per inch the grippers, rows and bars are twice the size; the
// band images are the caller's list as given.
TEST_F(BarPictureTest, CommandBandsInRows) {
    HIMAGELIST images = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(129), 16, 1, 0x00C0C0C0);
    for (int dpi : {96, 192}) {
        gdi::ScreenMetrics m;
        m.logPixelsX = m.logPixelsY = dpi;
        gdi::SetScreenMetrics(m);
        HWND bands =
            CommandBands_Create(nullptr, host_, 59396, RBS_VARHEIGHT | RBS_BANDBORDERS, images);
        REBARBANDINFO info[3];
        for (UINT i = 0; i < 3; ++i) {
            info[i].fMask = RBBIM_ID | RBBIM_STYLE | RBBIM_SIZE | RBBIM_IMAGE;
            info[i].wID = 128 + i;
            info[i].fStyle = i == 2 ? RBBS_BREAK | RBBS_GRIPPERALWAYS : RBBS_GRIPPERALWAYS;
            // Band widths scale with the screen: 110 at 96 DPI and 220 at 192 DPI. Only band 2
            // breaks, so bands 0 and 1 share the first row.
            info[i].cx = static_cast<UINT>(110 * dpi / 96);
            info[i].iImage = static_cast<int>(i);
        }
        ASSERT_TRUE(CommandBands_AddBands(bands, nullptr, 3, info));
        CommandBar_InsertMenubar(CommandBands_GetCommandBar(bands, 0), nullptr, 130, 0);
        win::input::DrainQueue();
        golden::Expect(dpi == 96 ? "commandbands_rows" : "dpi192_commandbands_rows", bands);
        DestroyWindow(bands);
    }
    ImageList_Destroy(images);
}

// A bitmap at the screen's scale: at 192 dots per inch the one drawn for it
// where the module has one, else every pixel of the small one doubled (each
// image of a strip on its own); at 96 the bitmap itself. A bitmap button
// takes its pictures that way and shows them.
TEST_F(BarPictureTest, BitmapsAndBitmapButtonsAtTheScreensScale) {
    // Makes a picture twice as wide and tall, with each source pixel filling a 2 × 2 block.
    auto doubled = [](const screenpics::Pixels& p) {
        screenpics::Pixels d;
        d.w = 2 * p.w, d.h = 2 * p.h;
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) d.px.push_back(p.At(x / 2, y / 2));
        return d;
    };
    auto same = [](const screenpics::Pixels& a, const screenpics::Pixels& b) {
        return a.w == b.w && a.h == b.h && a.px == b.px;
    };
    auto named = [](const WChar* name) {
        HBITMAP b = LoadBitmap(nullptr, name);
        screenpics::Pixels p = screenpics::OfBitmap(b);
        DeleteObject(b);
        return p;
    };
    const screenpics::Pixels small131 = named(MAKEINTRESOURCE(131)), drawn131 = named(u"131@192"),
                             small129 = named(MAKEINTRESOURCE(129));
    // Bitmap 131 is 48 wide, a strip of three 16-wide images.
    ASSERT_EQ(small131.w, 48);
    ASSERT_FALSE(same(drawn131, doubled(small131)));  // the test needs a drawn picture
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        gdi::ScreenMetrics m;
        m.logPixelsX = m.logPixelsY = dpi;
        gdi::SetScreenMetrics(m);
        // Bitmap 131 has a version drawn for 192 DPI, and bitmap 129 has none, so 129 is doubled
        // at 192 DPI.
        HBITMAP twin = win::LoadScaledBitmap(nullptr, 131),
                plain = win::LoadScaledBitmap(nullptr, 129);
        EXPECT_TRUE(same(screenpics::OfBitmap(twin), dpi == 96 ? small131 : drawn131));
        EXPECT_TRUE(same(screenpics::OfBitmap(plain), dpi == 96 ? small129 : doubled(small129)));
        DeleteObject(twin);
        DeleteObject(plain);
        // An image list of the bitmap without a drawn version: images doubled.
        HIMAGELIST list = win::LoadScaledImageList(nullptr, MAKEINTRESOURCE(129), 16, 1, CLR_NONE);
        ASSERT_NE(list, nullptr);
        const screenpics::Pixels second = screenpics::OfImage(list, 1);
        ImageList_Destroy(list);
        screenpics::Pixels want;
        want.w = 16, want.h = 15;
        // Image 1 of the strip is columns 16 to 31 of the 96 DPI bitmap. At 192 DPI it is doubled
        // by itself, not cut from a doubled strip.
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 16; ++x) want.px.push_back(small129.At(16 + x, y));
        EXPECT_TRUE(same(second, dpi == 96 ? want : doubled(want)));

        const int u = dpi / 96;
        HWND button = Child(u"BUTTON", BS_PUSHBUTTON, 77, RECT{4, 4, 4 + 60 * u, 4 + 24 * u});
        {
            // The pictures object lives in this block, so it is gone before the button window is
            // destroyed. Its up picture comes from bitmap 131 at the screen's scale.
            win::BitmapButton pictures;
            ASSERT_TRUE(pictures.AutoLoad(host_, 77, 131, 129, 0, 0));
            const screenpics::Pixels up =
                screenpics::OfBitmap(pictures.GetBitmap(win::BitmapButton::kUp));
            EXPECT_TRUE(same(up, dpi == 96 ? small131 : drawn131));
            UpdateWindow(button);
            RECT client;
            GetClientRect(button, &client);
            // The button's client area must show the up picture as drawn.
            EXPECT_TRUE(screenpics::Shows(button, client, up));
        }
        DestroyWindow(button);
    }
}

}  // namespace
