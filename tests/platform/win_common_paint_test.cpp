// Common controls drawn through the model, compared with golden PNGs (one
// table of cases), and the list view's custom-draw stages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "win_golden.h"
#include "win_report_rows.h"

namespace {

// Paints common controls through the window model, compares each picture with a golden PNG, and
// checks the list view's custom-draw notifications. kCases is one table of class, style, size and
// setup. Pictures draws every case at its own size, and PicturesAt192DotsPerInch draws it at twice
// the size with a larger font. ParentProc logs each NM_CUSTOMDRAW as a Stage and answers from
// g_prepaintAnswer, g_itemAnswer and g_tintRow1, which SetUp resets before every test. The
// custom-draw tests read g_stages for order and rectangles, and the window surface for what was
// actually painted.
struct Stage {
    DWORD stage;
    uintptr_t item;
    int sub;
    RECT rc;
};
std::vector<Stage> g_stages;
LRESULT g_prepaintAnswer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
LRESULT g_itemAnswer = CDRF_NOTIFYPOSTPAINT;
bool g_tintRow1 = false;

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Every custom-draw notification is read as NMLVCUSTOMDRAW to record the sub-item along with
    // the stage, item and rectangle.
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
        g_stages.push_back({cd->nmcd.dwDrawStage, cd->nmcd.dwItemSpec, cd->iSubItem, cd->nmcd.rc});
        // By default the whole-paint answer asks for per-item notifications and a final
        // post-paint.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return g_prepaintAnswer;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            // Colours written into the structure during row 1's item pre-paint are used for that
            // row's text and text background.
            if (g_tintRow1 && cd->nmcd.dwItemSpec == 1) {
                cd->clrText = RGB(255, 0, 0);
                cd->clrTextBk = RGB(255, 255, 0);
            }
            return g_itemAnswer;
        }
        // Post-paint and any other stage take the default.
        return CDRF_DODEFAULT;
    }
    return DefWindowProc(h, m, w, l);
}

using reporttest::AddColumn;
using reporttest::AddRow;
// Two 50-pixel columns and three rows; the third name is far wider than its column. Returns the
// same handle so it can be used in calls.
HWND Report(HWND lv) {
    AddColumn(lv, 0, u"Name", 50);
    AddColumn(lv, 1, u"Value", 50);
    AddRow(lv, 0, u"Roads", u"12");
    AddRow(lv, 1, u"Rivers", u"3");
    AddRow(lv, 2, u"A very long name", u"7");
    return lv;
}

struct Case {
    // Name suffix of the golden picture, after "common_" or "dpi192_common_".
    const char* name;
    const char16_t* cls;
    DWORD style;
    int w, h;
    // Optional; an empty function means the control is drawn as created.
    std::function<void(HWND)> setup;
};

const Case kCases[] = {
    {"progress_half", PROGRESS_CLASS, 0, 100, 14,
     [](HWND h) { SendMessage(h, PBM_SETPOS, 50, 0); }},
    {"trackbar_ticks", TRACKBAR_CLASS, TBS_AUTOTICKS, 100, 26,
     [](HWND h) {
         // Range 0 to 10 with the thumb at 3.
         SendMessage(h, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
         SendMessage(h, TBM_SETPOS, TRUE, 3);
     }},
    {"trackbar_vertical", TRACKBAR_CLASS, TBS_VERT, 26, 80,
     [](HWND h) { SendMessage(h, TBM_SETPOS, TRUE, 50); }},
    {"updown", UPDOWN_CLASS, 0, 16, 24, {}},
    {"updown_horizontal_disabled", UPDOWN_CLASS, UDS_HORZ | WS_DISABLED, 30, 16, {}},
    {"tabs", WC_TABCONTROL, 0, 120, 40,
     [](HWND h) {
         for (const char16_t* t : {u"General", u"Units", u"GPS"}) {
             TCITEM it;
             it.mask = TCIF_TEXT;
             it.pszText = const_cast<WChar*>(t);
             SendMessage(h, TCM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&it));
         }
         SendMessage(h, TCM_SETCURSEL, 1, 0);
     }},
    {"status", STATUSCLASSNAME, 0, 120, 18,
     [](HWND h) {
         // Part 0 ends at x = 60; -1 stretches part 1 to the right edge.
         int parts[] = {60, -1};
         SendMessage(h, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
         SendMessage(h, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Ready"));
         SendMessage(h, SB_SETTEXT, 1, reinterpret_cast<LPARAM>(u"12 m"));
     }},
    {"report", WC_LISTVIEW, LVS_REPORT | WS_BORDER, 110, 70,
     [](HWND h) {
         Report(h);
         // Grid lines and full-row selection; then only the selected state of row 1 is set, since
         // stateMask names just that bit.
         SendMessage(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
         LVITEM it;
         it.stateMask = it.state = LVIS_SELECTED;
         SendMessage(h, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&it));
     }},
    {"datetime_shownone", DATETIMEPICK_CLASS, DTS_SHOWNONE | WS_BORDER, 110, 20,
     [](HWND h) {
         SYSTEMTIME t{};
         t.wYear = 2024;
         t.wMonth = 2;
         t.wDay = 29;
         SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
     }},
    {"tree", WC_TREEVIEW, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 110, 70,
     [](HWND h) {
         TVINSERTSTRUCT ins;
         ins.hParent = TVI_ROOT;
         ins.hInsertAfter = TVI_LAST;
         ins.item.mask = TVIF_TEXT;
         ins.item.pszText = const_cast<WChar*>(u"Layers");
         auto root = reinterpret_cast<HTREEITEM>(
             SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
         ins.hParent = root;
         for (const char16_t* t : {u"Roads", u"Rivers"}) {
             ins.item.pszText = const_cast<WChar*>(t);
             SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins));
         }
         ins.hParent = TVI_ROOT;
         ins.item.pszText = const_cast<WChar*>(u"Closed");
         auto closed = reinterpret_cast<HTREEITEM>(
             SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
         ins.hParent = closed;
         ins.item.pszText = const_cast<WChar*>(u"Hidden");
         SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins));
         // Only Layers is expanded; Closed stays collapsed, so Hidden is not drawn.
         SendMessage(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
     }},
    // More rows than fit and columns wider than the window: both bars, the
    // rows and the header scrolled with them.
    {"report_scrolled", WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER, 110, 70,
     [](HWND h) {
         Report(h);
         AddColumn(h, 2, u"Notes", 40);
         const char16_t* names[] = {u"Trails", u"Parcels", u"Wells", u"Fences", u"Gates"};
         for (int i = 0; i < 5; ++i) AddRow(h, 3 + i, names[i], u"1");
         LVITEM it;
         it.stateMask = it.state = LVIS_SELECTED | LVIS_FOCUSED;
         // Row 5 is selected and focused, and ENSUREVISIBLE scrolls it into view. Then one step to
         // the right shifts the rows and the header.
         SendMessage(h, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&it));
         SendMessage(h, LVM_ENSUREVISIBLE, 5, FALSE);
         SendMessage(h, WM_HSCROLL, SB_LINEDOWN, 0);
     }},
    {"tree_scrolled", WC_TREEVIEW, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 110,
     70,
     [](HWND h) {
         TVINSERTSTRUCT ins;
         ins.hParent = TVI_ROOT;
         ins.hInsertAfter = TVI_LAST;
         ins.item.mask = TVIF_TEXT;
         ins.item.pszText = const_cast<WChar*>(u"Layers");
         auto root = reinterpret_cast<HTREEITEM>(
             SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
         ins.hParent = root;
         HTREEITEM pick = nullptr;
         for (const char16_t* t : {u"Roads", u"Rivers", u"Block groups of the county", u"Wells",
                                   u"Trails", u"Parcels"}) {
             ins.item.pszText = const_cast<WChar*>(t);
             HTREEITEM item = reinterpret_cast<HTREEITEM>(
                 SendMessage(h, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
             // Keeps the handle of Trails for the selection below.
             if (std::u16string_view(t) == u"Trails") pick = item;
         }
         SendMessage(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
         SendMessage(h, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(pick));
     }},
};

class WinCommonPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::ResetForTests();
        gdi::ResetForTests();
        g_stages.clear();
        g_prepaintAnswer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        g_itemAnswer = CDRF_NOTIFYPOSTPAINT;
        g_tintRow1 = false;
        WNDCLASS wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"CommonParent";
        // A system colour index plus one stands for that colour's brush, as in Win32 class
        // registration.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
        RegisterClass(wc);
    }
    void TearDown() override { win::ResetForTests(); }
    HWND Make(const char16_t* cls, DWORD style, int w, int h, HWND* parentOut = nullptr) {
        // The parent is 8 pixels larger, and the control at (4,4) leaves a 4-pixel frame of
        // background around it.
        HWND parent = CreateWindowEx(0, u"CommonParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, w + 8,
                                     h + 8, nullptr, nullptr, nullptr, nullptr);
        if (parentOut) *parentOut = parent;
        return CreateWindowEx(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 4, 4, w, h, parent,
                              reinterpret_cast<HMENU>(uintptr_t(9)), nullptr, nullptr);
    }
};

TEST_F(WinCommonPaintTest, Pictures) {
    for (const Case& c : kCases) {
        // Names the failing case in any assertion message from this iteration.
        SCOPED_TRACE(c.name);
        HWND parent = nullptr;
        HWND h = Make(c.cls, c.style, c.w, c.h, &parent);
        ASSERT_NE(h, nullptr);
        if (c.setup) c.setup(h);
        // Dispatches the pending paint so the surface holds the finished picture before it is
        // compared.
        win::input::DrainQueue();
        golden::Expect(std::string("common_") + c.name, h);
        // Destroying the parent removes the control too, so the next case starts with no earlier
        // windows.
        DestroyWindow(parent);
    }
}

// The same controls on a 192 dots-per-inch screen, at twice the size.
TEST_F(WinCommonPaintTest, PicturesAt192DotsPerInch) {
    gdi::ScreenMetrics m;
    // Both axes at 192 dpi, twice the 96 used by the other pictures.
    m.logPixelsX = m.logPixelsY = 192;
    gdi::SetScreenMetrics(m);
    HFONT font = CreateFont(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HWND parent = nullptr;
        HWND h = Make(c.cls, c.style, 2 * c.w, 2 * c.h, &parent);
        ASSERT_NE(h, nullptr);
        // The larger font is set before setup, so any layout setup triggers already uses it.
        SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (c.setup) c.setup(h);
        // A report list's columns are as wide as its owner makes them; its
        // focused row is kept in view as they widen.
        for (int col = 0; std::u16string_view(c.cls) == WC_LISTVIEW && col < 2; ++col)
            SendMessage(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col),
                        2 * SendMessage(h, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
        if (std::u16string_view(c.cls) == WC_LISTVIEW) {
            LRESULT focused =
                SendMessage(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
            // LVM_GETNEXTITEM returns -1 when no row is focused; then nothing is scrolled.
            if (focused >= 0)
                SendMessage(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(focused), FALSE);
        }
        win::input::DrainQueue();
        golden::Expect(std::string("dpi192_common_") + c.name, h);
        DestroyWindow(parent);
    }
    // Deleted only after every window using it has been destroyed.
    DeleteObject(font);
}

// The date-time picker's drop-down month calendar.
TEST_F(WinCommonPaintTest, MonthCalendar) {
    HWND h = Make(DATETIMEPICK_CLASS, WS_BORDER, 110, 20);
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    win::input::DrainQueue();
    RECT r;
    GetClientRect(h, &r);
    // Four pixels inside the right edge is the drop-down button; the tap opens the calendar popup,
    // which FindWindow then finds.
    win::input::TapAt(h, POINT{r.right - 4, 8});
    win::input::DrainQueue();
    HWND cal = FindWindow(MONTHCAL_CLASS, nullptr);
    ASSERT_NE(cal, nullptr);
    // One picture of the picker while dropped and one of the calendar itself.
    golden::Expect("common_datetime_dropped", h);
    golden::Expect("common_month_calendar", cal);
}

TEST_F(WinCommonPaintTest, CustomDrawStagesInOrderWithTheirRectangles) {
    HWND lv = Make(WC_LISTVIEW, LVS_REPORT, 110, 70);
    Report(lv);
    win::input::DrainQueue();
    ASSERT_FALSE(g_stages.empty());
    // Pre-paint, then each row's pre- and post-paint, then post-paint.
    std::vector<DWORD> order;
    for (const Stage& s : g_stages) order.push_back(s.stage);
    // For three rows: one pre-paint, six item stages and one post-paint, eight entries in all.
    std::vector<DWORD> want = {CDDS_PREPAINT};
    for (int i = 0; i < 3; ++i) {
        want.push_back(CDDS_ITEMPREPAINT);
        want.push_back(CDDS_ITEMPOSTPAINT);
    }
    want.push_back(CDDS_POSTPAINT);
    EXPECT_EQ(order, want);
    RECT client;
    GetClientRect(lv, &client);
    // The whole-paint stage carries the full client rectangle.
    EXPECT_TRUE(EqualRect(&g_stages.front().rc, &client));
    // Row rectangles are full width and stacked below the header.
    const Stage& row0 = g_stages[1];
    const Stage& row1 = g_stages[3];
    EXPECT_EQ(row0.item, 0u);
    EXPECT_EQ(row1.item, 1u);
    EXPECT_EQ(row1.rc.top, row0.rc.bottom);
    // A row top above 0 leaves room for the header.
    EXPECT_GT(row0.rc.top, 0);
}

TEST_F(WinCommonPaintTest, CustomDrawSkipDefaultAndColours) {
    HWND lv = Make(WC_LISTVIEW, LVS_REPORT, 110, 70);
    Report(lv);
    // The parent colours row 1.
    g_tintRow1 = true;
    win::input::DrainQueue();
    golden::Expect("common_report_customdraw_colours", lv);
    // CDRF_SKIPDEFAULT at the start leaves every row undrawn: the area shows
    // only what was there before the paint.
    HDC dc = GetDC(lv);
    RECT rc;
    GetClientRect(lv, &rc);
    // Paints the client black directly, so any default drawing in the next paint would cover some
    // of it.
    FillRect(dc, &rc, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(lv, dc);
    // Skipping default at the whole-paint stage stops the control from asking for any item stage.
    g_prepaintAnswer = CDRF_SKIPDEFAULT;
    g_stages.clear();
    // Asks for no background erase, so the black stays where the control draws nothing.
    InvalidateRect(lv, nullptr, false);
    win::input::DrainQueue();
    // Only the whole-paint notification is sent.
    ASSERT_EQ(g_stages.size(), 1u);
    POINT o;
    int w, h, stride;
    uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(lv, &o), &w, &h, &stride);
    ASSERT_NE(px, nullptr);
    RECT row;
    row.left = LVIR_BOUNDS;
    SendMessage(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    // Five pixels into row 0 and three down, where its text would be, the pixel must still be
    // black.
    int x = row.left + 5, y = row.top + 3;
    EXPECT_EQ(px[(y + o.y) * (stride / 4) + x + o.x] & 0xFFFFFF, 0u);
}

}  // namespace
