// The pop-ups the platform places keep to the screen, on both screen shapes
// at scale 1 and 2, opened from near each edge: a menu or cascade taller
// than the screen is cut to it and reaches its last item by its scroll
// arrows and by the keys; a drop-down list or calendar without room below
// its field opens above it, one too tall for either side is cut to the
// taller and scrolls; a message box with a long text scrolls it and keeps
// its buttons in reach. A pen-up without a pen-down in the pop-up chooses
// nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/look.h"
#include "platform/win/menu.h"
#include "platform/win/menu_window.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"
#include "win_golden.h"

namespace {

std::function<void()> g_whileOpen;  // runs once the pop-up's loop is idle

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && w == 77) {
        KillTimer(h, 77);
        if (g_whileOpen) {
            auto f = std::move(g_whileOpen);
            g_whileOpen = nullptr;
            f();
        }
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// The screens in model pixels, at 96 dpi per unit of scale.
struct Screen {
    int w, h, dpi;
    std::string Name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
const Screen kScreens[] = {{240, 320, 96}, {320, 240, 96}, {480, 640, 192}, {640, 480, 192}};

// Where along the screen's height the pop-up's field or point stands.
enum class Edge { Top, Middle, Bottom };
const Edge kEdges[] = {Edge::Top, Edge::Middle, Edge::Bottom};
const char* Name(Edge e) {
    return e == Edge::Top ? "top" : e == Edge::Middle ? "middle" : "bottom";
}

class PopupScreen : public ::testing::Test {
protected:
    void TearDown() override {
        g_whileOpen = nullptr;
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
        win::ResetForTests();
    }
    // A fresh window model on the screen with a full-screen owner.
    void Open(const Screen& s) {
        screen_ = s;
        win::ResetForTests();
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, s.dpi, s.dpi});
        win::SetScreenSize(s.w, s.h);
        WNDCLASS wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"PopupOwner";
        RegisterClass(wc);
        owner_ = CreateWindowEx(0, u"PopupOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, s.w, s.h,
                                nullptr, nullptr, nullptr, nullptr);
        SetFocus(owner_);
        win::input::DrainQueue();
        win::UseRealWindows(true);
    }
    // Queues what happens once the pop-up shows and its loop is idle.
    void WhileOpen(std::function<void()> f) {
        g_whileOpen = std::move(f);
        SetTimer(owner_, 77, 0, nullptr);
    }
    int Px(int at96) const { return win::theme::Scale(at96); }
    // The y of a field `height` tall near the edge.
    int FieldTop(Edge e, int height) const {
        return e == Edge::Top      ? Px(2)
               : e == Edge::Middle ? (screen_.h - height) / 2
                                   : screen_.h - height - Px(2);
    }
    bool Inside(const RECT& r) const {
        return r.left >= 0 && r.top >= 0 && r.right <= screen_.w && r.bottom <= screen_.h &&
               r.right > r.left && r.bottom > r.top;
    }
    static void Tap(POINT p) {
        win::input::PenDown(p);
        win::input::PenUp(p);
    }

    Screen screen_{};
    HWND owner_ = nullptr;
};

std::vector<HWND> TopLevelOf(const WString& cls) {
    std::vector<HWND> out;
    for (HWND h : GetTopLevelWindows())
        if (GetClassNameText(h) == cls && IsWindowVisible(h)) out.push_back(h);
    return out;
}
std::vector<HWND> MenuWindows() {
    return TopLevelOf(u"#32768");
}

int MenuRow() {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    DeleteDC(dc);
    return tm.tmHeight + win::theme::Scale(4);
}
// The middle of a rectangle on the screen.
POINT Middle(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
// The middle of a cut menu's lower scroll arrow.
POINT DownArrow(HWND menu) {
    RECT r{};
    EXPECT_TRUE(win::MenuWindowArrowRect(menu, 1, &r)) << "the menu is not cut";
    return Middle(r);
}
// Whether the item shows whole in the menu window, and where.
bool ShownWhole(HWND menu, int index, POINT* at) {
    RECT r{};
    if (!win::MenuWindowItemRect(menu, index, &r)) return false;
    *at = Middle(r);
    return r.bottom - r.top >= MenuRow();
}

constexpr int kMany = 40;
constexpr UINT kFirst = 100, kLast = kFirst + kMany - 1;

HMENU LongMenu() {
    HMENU m = CreatePopupMenu();
    for (int i = 0; i < kMany; ++i)
        AppendMenu(m, MF_STRING, kFirst + i, (u"Bookmark " + text::IntToText(i + 1)).c_str());
    return m;
}
// "Zoom", then "Bookmarks" with the long menu beside it, then "Pan".
HMENU MenuWithCascade(HMENU* cascade) {
    HMENU m = CreatePopupMenu();
    *cascade = LongMenu();
    AppendMenu(m, MF_STRING, 1, u"Zoom");
    AppendMenu(m, MF_POPUP, reinterpret_cast<uintptr_t>(*cascade), u"Bookmarks");
    AppendMenu(m, MF_STRING, 2, u"Pan");
    return m;
}

// A top menu taller than the screen, opened at points near each edge: it
// lies inside the screen; the keys bring its last item to the place above
// the lower arrow, and a tap there chooses it; the lower arrow, tapped
// until it can step no more, does the same from the first item.
TEST_F(PopupScreen, ATallMenuIsCutToTheScreenAndReachesItsLastItem) {
    for (const Screen& s : kScreens)
        for (Edge edge : kEdges) {
            SCOPED_TRACE(s.Name() + " " + Name(edge));
            Open(s);
            HMENU menu = LongMenu();
            const int y = FieldTop(edge, 0);
            for (bool byKeys : {true, false}) {
                SCOPED_TRACE(byKeys ? "keys" : "arrow");
                bool inside = false, lastShown = false;
                WhileOpen([&] {
                    std::vector<HWND> menus = MenuWindows();
                    ASSERT_EQ(menus.size(), 1u);
                    RECT wr;
                    GetWindowRect(menus[0], &wr);
                    inside = Inside(wr) && wr.bottom - wr.top == s.h;
                    if (byKeys) {
                        win::input::Key(VK_DOWN);
                        win::input::Key(VK_UP);  // round to the last
                    } else {
                        for (int i = 0; i < kMany; ++i) Tap(DownArrow(menus[0]));
                    }
                    g_whileOpen = [&, menu = menus[0]] {
                        POINT last{};
                        lastShown = ShownWhole(menu, kMany - 1, &last);
                        if (lastShown)
                            Tap(last);
                        else
                            win::input::Key(VK_ESCAPE);
                    };
                    SetTimer(owner_, 77, 0, nullptr);
                });
                EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, Px(10), y, 0, owner_, nullptr),
                          int(kLast));
                EXPECT_TRUE(inside);
                EXPECT_TRUE(lastShown);
                EXPECT_TRUE(MenuWindows().empty());
            }
            DestroyMenu(menu);
        }
}

// The tap that opens a tall cascade: its pen-up, wherever the cascade came
// to lie, chooses nothing and leaves both menus open; the cascade lies
// inside the screen, and its last item is reached by its lower arrow and
// chosen by a tap.
TEST_F(PopupScreen, TheTapOnACascadesItemChoosesNothingInTheCascade) {
    for (const Screen& s : kScreens)
        for (Edge edge : kEdges) {
            SCOPED_TRACE(s.Name() + " " + Name(edge));
            Open(s);
            HMENU cascade = nullptr;
            HMENU menu = MenuWithCascade(&cascade);
            size_t openAfterLift = 0;
            bool inside = false;
            WhileOpen([&] {
                POINT bookmarks{};
                ASSERT_TRUE(ShownWhole(MenuWindows().at(0), 1, &bookmarks));
                win::input::PenDown(bookmarks);
                g_whileOpen = [&, bookmarks] {
                    win::input::PenUp(bookmarks);
                    g_whileOpen = [&] {
                        std::vector<HWND> menus = MenuWindows();
                        openAfterLift = menus.size();
                        if (menus.size() != 2) {
                            win::input::Key(VK_ESCAPE);
                            win::input::Key(VK_ESCAPE);
                            return;
                        }
                        RECT wr;
                        GetWindowRect(menus[1], &wr);
                        inside = Inside(wr);
                        for (int i = 0; i < kMany; ++i) Tap(DownArrow(menus[1]));
                        g_whileOpen = [&, cascade = menus[1]] {
                            POINT last{};
                            if (ShownWhole(cascade, kMany - 1, &last)) {
                                Tap(last);
                                return;
                            }
                            win::input::Key(VK_ESCAPE);
                            win::input::Key(VK_ESCAPE);
                        };
                        SetTimer(owner_, 77, 0, nullptr);
                    };
                    SetTimer(owner_, 77, 0, nullptr);
                };
                SetTimer(owner_, 77, 0, nullptr);
            });
            const int y = FieldTop(edge, 3 * MenuRow());
            EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, Px(10), y, 0, owner_, nullptr),
                      int(kLast));
            EXPECT_EQ(openAfterLift, 2u);
            EXPECT_TRUE(inside);
            DestroyMenu(menu);
        }
}

// A pen-up over an item of a menu the pen never went down in chooses
// nothing; a pen-down and up there then chooses.
TEST_F(PopupScreen, AReleaseWithoutAPressChoosesNothing) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.Name());
        Open(s);
        HMENU menu = LongMenu();
        bool stillOpen = false;
        WhileOpen([&] {
            POINT second{};
            ASSERT_TRUE(ShownWhole(MenuWindows().at(0), 1, &second));
            win::input::PenUp(second);
            g_whileOpen = [&, second] {
                stillOpen = MenuWindows().size() == 1;
                Tap(second);
            };
            SetTimer(owner_, 77, 0, nullptr);
        });
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, Px(10), Px(10), 0, owner_, nullptr),
                  int(kFirst + 1));
        EXPECT_TRUE(stillOpen);
        DestroyMenu(menu);
    }
}

// A text wider than the screen wraps within its item instead of running off
// the menu's edge: the menu lies inside the screen and its items are taller.
TEST_F(PopupScreen, AMenuItemWiderThanTheScreenWraps) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.Name());
        Open(s);
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 1,
                   u"HPE (Estimated horizontal position error, as the receiver gives it)");
        AppendMenu(menu, MF_STRING, 2, u"EPE");
        int height = 0;
        bool inside = false;
        WhileOpen([&] {
            HWND m = MenuWindows().at(0);
            RECT wr, item{};
            GetWindowRect(m, &wr);
            inside = Inside(wr);
            height = wr.bottom - wr.top;
            // The wrapped item's lower line is still that item.
            ASSERT_TRUE(win::MenuWindowItemRect(m, 0, &item));
            Tap(POINT{Middle(item).x, item.bottom - Px(6)});
        });
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 1);
        EXPECT_TRUE(inside);
        EXPECT_GE(height, 3 * MenuRow());
        DestroyMenu(menu);
    }
}

// A drop-down list combo box of 30 items as tall as 200 pixels at scale 1,
// its field near the edge.
HWND MakeCombo(HWND parent, int top) {
    const int width = win::theme::Scale(100);
    HWND c =
        CreateWindowEx(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL,
                       win::theme::Scale(10), top, width, win::theme::Scale(200), parent, nullptr,
                       nullptr, nullptr);
    for (int i = 1; i <= 30; ++i)
        SendMessage(c, CB_ADDSTRING, 0,
                    reinterpret_cast<LPARAM>((u"Unit " + text::IntToText(i)).c_str()));
    SendMessage(c, CB_SETCURSEL, 0, 0);
    return c;
}

// The drop-down, opened by a tap on its field near each edge: inside the
// screen, beside the field and not over it; the lift of that tap chooses
// nothing; the list's lower scroll arrow reaches its last row, which a tap
// chooses; the keys choose it too.
TEST_F(PopupScreen, ADropDownListOpensWhereThereIsRoomAndReachesItsLastRow) {
    for (const Screen& s : kScreens)
        for (Edge edge : kEdges) {
            SCOPED_TRACE(s.Name() + " " + Name(edge));
            Open(s);
            HWND combo = MakeCombo(owner_, FieldTop(edge, Px(20)));
            RECT field;
            GetWindowRect(combo, &field);
            for (bool byKeys : {false, true}) {
                SCOPED_TRACE(byKeys ? "keys" : "arrow");
                SendMessage(combo, CB_SETCURSEL, 0, 0);
                const POINT onField{(field.left + field.right) / 2, (field.top + field.bottom) / 2};
                win::input::PenDown(onField);
                win::input::DrainQueue();
                std::vector<HWND> lists = TopLevelOf(u"ComboLBox");
                ASSERT_EQ(lists.size(), 1u);
                HWND list = lists[0];
                RECT wr, client;
                GetWindowRect(list, &wr);
                GetClientRect(list, &client);
                EXPECT_TRUE(Inside(wr)) << wr.top << ".." << wr.bottom;
                EXPECT_TRUE(wr.top >= field.bottom || wr.bottom <= field.top) << "over its field";
                // Below when there is room below, else above.
                if (edge == Edge::Top) {
                    EXPECT_EQ(wr.top, field.bottom);
                }
                if (edge == Edge::Bottom) {
                    EXPECT_EQ(wr.bottom, field.top);
                }
                win::input::PenUp(onField);
                // The lift over a row of the list chooses nothing either.
                win::input::PenUp(POINT{(wr.left + wr.right) / 2, wr.top + Px(6)});
                win::input::DrainQueue();
                EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
                EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
                if (byKeys) {
                    for (int i = 0; i < 30; ++i) win::input::Key(VK_DOWN);
                    win::input::Key(VK_RETURN);
                } else {
                    const int bar = GetSystemMetrics(SM_CXVSCROLL);
                    const POINT down{wr.right - 1 - bar / 2, wr.bottom - 1 - bar / 2};
                    for (int i = 0; i < 30; ++i) Tap(down);
                    win::input::DrainQueue();
                    // The last row, as far down the list as the bar says
                    // the first shown row is above it.
                    SCROLLINFO si;
                    si.fMask = SIF_ALL;
                    GetScrollInfo(list, SB_VERT, &si);
                    EXPECT_EQ(si.nPos, si.nMax - static_cast<int>(si.nPage) + 1);
                    POINT last{client.right / 2, (29 - si.nPos) * Px(13) + Px(13) / 2};
                    EXPECT_LT(last.y, client.bottom);
                    ClientToScreen(list, &last);
                    Tap(last);
                }
                win::input::DrainQueue();
                EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
                EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 29);
            }
        }
}

// The picture of a drop-down opened above its field (at the screen's
// bottom), scrolled to its end, at scale 1 and 2.
TEST_F(PopupScreen, PictureOfADropDownOpenedUpward) {
    for (const Screen& s : {kScreens[0], kScreens[2]}) {
        SCOPED_TRACE(s.Name());
        Open(s);
        HWND combo = MakeCombo(owner_, FieldTop(Edge::Bottom, Px(20)));
        SetFocus(combo);
        SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
        for (int i = 0; i < 30; ++i) win::input::Key(VK_DOWN);
        win::input::DrainQueue();
        std::vector<HWND> lists = TopLevelOf(u"ComboLBox");
        ASSERT_EQ(lists.size(), 1u);
        UpdateWindow(lists[0]);
        golden::Expect(s.dpi == 96 ? "popup_dropdown_upward" : "dpi192_popup_dropdown_upward",
                       lists[0]);
        win::input::Key(VK_ESCAPE);
        win::input::DrainQueue();
    }
}

// The picture of a cut cascade scrolled to its end, at scale 1 and 2.
TEST_F(PopupScreen, PictureOfAScrolledCascade) {
    for (const Screen& s : {kScreens[0], kScreens[2]}) {
        SCOPED_TRACE(s.Name());
        Open(s);
        HMENU cascade = nullptr;
        HMENU menu = MenuWithCascade(&cascade);
        win::input::Key(VK_DOWN);
        win::input::Key(VK_DOWN);
        win::input::Key(VK_RIGHT);
        win::input::Key(VK_UP);  // round to the last bookmark
        bool pictured = false;
        WhileOpen([&] {
            std::vector<HWND> menus = MenuWindows();
            ASSERT_EQ(menus.size(), 2u);
            UpdateWindow(menus[1]);
            golden::Expect(s.dpi == 96 ? "popup_scrolled_cascade" : "dpi192_popup_scrolled_cascade",
                           menus[1]);
            pictured = true;
            win::input::Key(VK_RETURN);
        });
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, Px(10), Px(10), 0, owner_, nullptr),
                  int(kLast));
        EXPECT_TRUE(pictured);
        DestroyMenu(menu);
    }
}

// A date picker near each edge: its calendar lies inside the screen and
// beside the picker where either side has room for it; the 31st is tapped.
TEST_F(PopupScreen, ACalendarOpensWhereThereIsRoomAndTakesTheThirtyFirst) {
    for (const Screen& s : kScreens)
        for (Edge edge : kEdges) {
            SCOPED_TRACE(s.Name() + " " + Name(edge));
            Open(s);
            HWND picker = CreateWindowEx(0, DATETIMEPICK_CLASS, u"", WS_CHILD | WS_VISIBLE, Px(10),
                                         FieldTop(edge, Px(20)), Px(110), Px(20), owner_, nullptr,
                                         nullptr, nullptr);
            SYSTEMTIME t{};
            t.wYear = 2026;
            t.wMonth = 1;
            t.wDay = 15;
            SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
            RECT field;
            GetWindowRect(picker, &field);
            const int drop = GetSystemMetrics(SM_CXVSCROLL);
            Tap(POINT{field.right - drop / 2, (field.top + field.bottom) / 2});
            win::input::DrainQueue();
            std::vector<HWND> cals = TopLevelOf(MONTHCAL_CLASS);
            ASSERT_EQ(cals.size(), 1u);
            RECT wr, c;
            GetWindowRect(cals[0], &wr);
            GetClientRect(cals[0], &c);
            EXPECT_TRUE(Inside(wr)) << wr.top << ".." << wr.bottom;
            EXPECT_TRUE(wr.top >= field.bottom || wr.bottom <= field.top) << "over its picker";
            // January 2026 begins on a Thursday: the 31st is the last
            // column (Saturday) of the fifth week. Title and weekday rows, six weeks.
            const int cell = (c.right - 2) / 7, row = (c.bottom - 2) / 8;
            POINT day31{1 + 6 * cell + cell / 2, 1 + 2 * row + 4 * row + row / 2};
            ClientToScreen(cals[0], &day31);
            Tap(day31);
            win::input::DrainQueue();
            SYSTEMTIME got{};
            EXPECT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)),
                      GDT_VALID);
            EXPECT_EQ(got.wDay, 31);
            EXPECT_TRUE(TopLevelOf(MONTHCAL_CLASS).empty());
        }
}

HWND ChildOf(HWND parent, const WString& cls) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetClassNameText(c) == cls) return c;
    return nullptr;
}

// A text of about 2,000 characters.
WString LongText() {
    WString t;
    for (int i = 1; t.size() < 2000; ++i)
        t += u"Line " + text::IntToText(i) +
             u" of the script's question, which goes on for a while. ";
    return t + u"Go on?";
}

// A Yes/No box of 2,000 characters: inside the screen, its buttons inside
// it; the text's bar, its lower arrow tapped, reaches the text's end; the
// pen answers No.
TEST_F(PopupScreen, ALongMessageBoxScrollsItsTextAndIsAnsweredWithThePen) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.Name());
        Open(s);
        bool inside = false, buttonsInside = false, reachedEnd = false;
        g_whileOpen = [&] {
            HWND box = FindWindow(u"ZnMessageBox", nullptr);
            ASSERT_NE(box, nullptr);
            RECT wr;
            GetWindowRect(box, &wr);
            inside = Inside(wr);
            HWND no = nullptr, pane = ChildOf(box, u"ZnMessageText");
            buttonsInside = true;
            for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (GetClassNameText(c) != u"BUTTON") continue;
                RECT b;
                GetWindowRect(c, &b);
                buttonsInside =
                    buttonsInside && b.top >= wr.top && b.bottom <= wr.bottom && Inside(b);
                if (GetDlgCtrlID(c) == IDNO) no = c;
            }
            ASSERT_NE(pane, nullptr);
            ASSERT_NE(no, nullptr);
            RECT pr;
            GetWindowRect(pane, &pr);
            const int bar = GetSystemMetrics(SM_CXVSCROLL);
            for (int i = 0; i < 200; ++i)
                Tap(POINT{pr.right - 1 - bar / 2, pr.bottom - 1 - bar / 2});
            g_whileOpen = [&, pane, no] {
                SCROLLINFO si;
                si.fMask = SIF_ALL;
                GetScrollInfo(pane, SB_VERT, &si);
                reachedEnd = si.nPos > 0 && si.nPos == si.nMax - static_cast<int>(si.nPage) + 1;
                RECT b;
                GetWindowRect(no, &b);
                Tap(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
            };
            SetTimer(owner_, 77, 0, nullptr);
        };
        SetTimer(owner_, 77, 0, nullptr);
        EXPECT_EQ(MessageBox(owner_, LongText().c_str(), u"Zarnip", MB_YESNO | MB_ICONQUESTION),
                  IDNO);
        EXPECT_TRUE(inside);
        EXPECT_TRUE(buttonsInside);
        EXPECT_TRUE(reachedEnd);
    }
}

// The keys scroll the long text too (End to its end), and the picture of
// the box there, at scale 1 and 2.
TEST_F(PopupScreen, PictureOfALongMessageBoxScrolledToItsEnd) {
    for (const Screen& s : {kScreens[0], kScreens[2]}) {
        SCOPED_TRACE(s.Name());
        Open(s);
        bool reachedEnd = false;
        g_whileOpen = [&] {
            win::input::Key(VK_END);
            g_whileOpen = [&] {
                HWND box = FindWindow(u"ZnMessageBox", nullptr);
                ASSERT_NE(box, nullptr);
                HWND pane = ChildOf(box, u"ZnMessageText");
                ASSERT_NE(pane, nullptr);
                SCROLLINFO si;
                si.fMask = SIF_ALL;
                GetScrollInfo(pane, SB_VERT, &si);
                reachedEnd = si.nPos > 0 && si.nPos == si.nMax - static_cast<int>(si.nPage) + 1;
                UpdateWindow(box);
                golden::Expect(s.dpi == 96 ? "popup_long_msgbox" : "dpi192_popup_long_msgbox", box);
                win::input::Key(VK_RETURN);
            };
            SetTimer(owner_, 77, 0, nullptr);
        };
        SetTimer(owner_, 77, 0, nullptr);
        EXPECT_EQ(MessageBox(owner_, LongText().c_str(), u"Zarnip", MB_YESNO | MB_ICONQUESTION),
                  IDYES);
        EXPECT_TRUE(reachedEnd);
    }
}

}  // namespace
