// One stacking order: the window drawn on top at a point is the one the pen
// reaches there. A window shown again comes in front of the window it was
// opened over, modal or not, takes the activation and the focus and shows
// them in its caption; hidden, it hands the activation back. Windows stay
// above their owner when it is raised; a press brings its window forward.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"

namespace {

intptr_t QuietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

class WinStackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::ResetForTests();
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = u"StackPlain";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        RegisterClass(wc);
        main_ = Make(nullptr, {0, 0, 240, 320}, WS_POPUP);
        ShowWindow(main_, SW_SHOW);
    }
    void TearDown() override { win::ResetForTests(); }

    static HWND Make(HWND owner, RECT r, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU) {
        return CreateWindowEx(0, u"StackPlain", u"Window", style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    }
    static HWND MakeShown(HWND owner, RECT r) {
        HWND h = Make(owner, r);
        ShowWindow(h, SW_SHOW);
        return h;
    }
    // The top-level window the pen reaches at a screen point.
    static HWND Reached(POINT p) {
        HWND h = win::input::WindowFromPoint(p);
        while (h && (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
        return h;
    }
    // The colour of a window's caption beside its title, as drawn.
    static COLORREF Caption(HWND h) {
        HDC dc = GetWindowDC(h);
        const COLORREF c = GetPixel(dc, 2, GetSystemMetrics(SM_CYCAPTION) / 2);
        ReleaseDC(h, dc);
        return c;
    }
    static bool HasFocus(HWND h) { return GetFocus() == h || IsChild(h, GetFocus()); }

    HWND main_ = nullptr;
};

// A sheet shown, closed, then shown again over a window opened meanwhile
// (Find, modal or modeless): it is drawn on top and takes the pen there.
TEST_F(WinStackingTest, AWindowShownAgainComesInFrontAndTakesThePenAndTheActivation) {
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "over a modal dialog" : "over a modeless window");
        HWND sheet = Make(main_, {20, 40, 220, 260});
        ShowWindow(sheet, SW_SHOW);
        win::input::DrainQueue();
        ShowWindow(sheet, SW_HIDE);
        const POINT overlap{120, 150};
        auto over = [&](HWND find) {
            win::input::DrainQueue();
            ASSERT_EQ(Reached(overlap), find);
            ShowWindow(sheet, SW_SHOWNORMAL);
            win::input::DrainQueue();
            EXPECT_EQ(Reached(overlap), sheet);
            EXPECT_EQ(GetActiveWindow(), sheet);
            EXPECT_TRUE(HasFocus(sheet));
            EXPECT_EQ(Caption(sheet), active);
            EXPECT_EQ(Caption(find), inactive);
            // Hidden again: the window it uncovers takes the pen, and the
            // activation goes to the owner, or past a disabled one.
            ShowWindow(sheet, SW_HIDE);
            win::input::DrainQueue();
            EXPECT_EQ(Reached(overlap), find);
            EXPECT_EQ(GetActiveWindow(), modal ? find : main_);
            EXPECT_EQ(Caption(find), modal ? active : inactive);
            // The owner's own part is blocked while a modal dialog runs.
            EXPECT_EQ(Reached(POINT{5, 300}), modal ? nullptr : main_);
        };
        if (modal) {
            DialogTemplate t;
            t.style = WS_POPUP | WS_CAPTION;
            t.cx = 100;
            t.cy = 100;
            t.title = u"Find";
            win::PushModalHook([&](HWND find) {
                MoveWindow(find, 10, 30, 220, 250, true);
                over(find);
                EndDialog(find, IDOK);
            });
            EXPECT_EQ(DialogBoxFromTemplate(nullptr, t, main_, QuietDialog, 0), IDOK);
        } else {
            HWND find = MakeShown(main_, {10, 30, 230, 280});
            over(find);
            DestroyWindow(find);
        }
        DestroyWindow(sheet);
    }
}

// A modal dialog opened from a window its owner owns (Feature Properties
// from Feature Information, both owned by the main window) hands the
// activation back to that window as it closes, which stays in front; when
// that window went meanwhile, or is hidden, the owner takes it.
TEST_F(WinStackingTest, AModalDialogHandsTheActivationBackToTheWindowItWasOpenedFrom) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100;
    t.cy = 100;
    t.title = u"Properties";
    enum class Meanwhile { nothing, hidden, destroyed };
    for (const Meanwhile meanwhile :
         {Meanwhile::nothing, Meanwhile::hidden, Meanwhile::destroyed, Meanwhile::nothing}) {
        HWND info = MakeShown(main_, {10, 30, 230, 280});
        ASSERT_EQ(GetActiveWindow(), info);
        win::PushModalHook([&](HWND dialog) {
            EXPECT_EQ(Reached(POINT{120, 150}), dialog);
            if (meanwhile == Meanwhile::hidden) ShowWindow(info, SW_HIDE);
            if (meanwhile == Meanwhile::destroyed) DestroyWindow(info);
            EndDialog(dialog, IDCANCEL);
        });
        EXPECT_EQ(DialogBoxFromTemplate(nullptr, t, main_, QuietDialog, 0), IDCANCEL);
        win::input::DrainQueue();
        if (meanwhile == Meanwhile::nothing) {
            EXPECT_EQ(GetActiveWindow(), info);
            EXPECT_EQ(Reached(POINT{120, 150}), info);
            EXPECT_EQ(Caption(info), GetSysColor(COLOR_ACTIVECAPTION));
        } else {
            EXPECT_EQ(GetActiveWindow(), main_);
            EXPECT_EQ(Reached(POINT{120, 150}), main_);
        }
        EXPECT_TRUE(IsWindowEnabled(main_));
        if (IsWindow(info)) DestroyWindow(info);
    }
}

// Raising a window brings the windows it owns up with it, above it.
TEST_F(WinStackingTest, OwnedWindowsStayAboveTheirOwnerWhenItIsRaised) {
    HWND owned = MakeShown(main_, {0, 0, 100, 100});
    HWND other = MakeShown(nullptr, {50, 50, 150, 150});
    EXPECT_EQ(Reached(POINT{75, 75}), other);
    for (auto raise : {+[](HWND h) { return SetActiveWindow(h) != h; }, &BringWindowToTop}) {
        BringWindowToTop(other);
        EXPECT_EQ(Reached(POINT{75, 75}), other);
        raise(main_);
        EXPECT_EQ(Reached(POINT{75, 75}), owned);
        EXPECT_EQ(Reached(POINT{125, 125}), main_);
    }
}

// A press on a window behind another brings it in front, active, as the
// desktop's window manager would.
TEST_F(WinStackingTest, APressBringsItsWindowForward) {
    HWND find = MakeShown(main_, {10, 30, 230, 280});
    HWND sheet = MakeShown(main_, {20, 40, 220, 260});
    ASSERT_EQ(Reached(POINT{120, 150}), sheet);
    win::input::PenDown(POINT{15, 270});
    win::input::PenUp(POINT{15, 270});
    win::input::DrainQueue();
    EXPECT_EQ(GetActiveWindow(), find);
    EXPECT_EQ(Reached(POINT{120, 150}), find);
}

}  // namespace
