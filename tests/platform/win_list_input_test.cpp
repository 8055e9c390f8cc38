// List and combo boxes under real pen and key input: the notifications in
// order and the state after, and the combo box's pen path against the
// model's act-as-user function. List views and tree views with more rows
// than fit: their scroll bars under the pen, the wheel and the keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/thread.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/list_actions.h"
#include "platform/win/look.h"
#include "platform/win/window.h"
#include "tests/platform/win_input_parent.h"
#include "win_golden.h"

namespace {

class WinListInputTest : public WinInputParentTest {
protected:
    HWND Combo(DWORD style = CBS_DROPDOWNLIST) {
        HWND c = CreateWindowEx(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 80,
                                parent_, reinterpret_cast<HMENU>(uintptr_t(5)), nullptr, nullptr);
        for (const char16_t* t : {u"Alpha", u"Beta", u"Gamma", u"Delta"})
            SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        win::input::DrainQueue();
        g_notes.clear();
        return c;
    }
};

TEST_F(WinListInputTest, ComboPenPathMatchesTheUserSelection) {
    // The model's function first.
    HWND a = Combo();
    win::ComboUserSelect(a, 2);
    std::vector<WORD> modelNotes = g_notes;
    int modelSel = static_cast<int>(SendMessage(a, CB_GETCURSEL, 0, 0));
    DestroyWindow(a);
    SetFocus(nullptr);
    // Then a person: a tap on the field opens the list, a tap on the third
    // row picks it.
    HWND b = Combo();
    win::input::TapAt(b, POINT{20, 8});
    win::input::DrainQueue();
    HWND list = FindWindow(u"ComboLBox", nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0));
    RECT lr;
    GetWindowRect(list, &lr);
    RECT br;
    GetWindowRect(b, &br);
    EXPECT_EQ(lr.top, br.bottom);  // right below the field
    win::input::TapAt(list, POINT{10, 2 * 13 + 5});
    win::input::DrainQueue();
    EXPECT_EQ(g_notes, modelNotes);
    EXPECT_EQ(SendMessage(b, CB_GETCURSEL, 0, 0), modelSel);
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(modelNotes, (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE,
                                             CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(WinListInputTest, ComboListDismissedByATapOutsideOrEscape) {
    HWND c = Combo();
    SendMessage(c, CB_SETCURSEL, 1, 0);
    win::input::TapAt(c, POINT{20, 8});
    win::input::DrainQueue();
    g_notes.clear();
    // The tap outside ends the list and reaches nobody else.
    win::input::TapAt(parent_, POINT{150, 150});
    win::input::DrainQueue();
    EXPECT_EQ(g_notes, (std::vector<WORD>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(FindWindow(u"ComboLBox", nullptr), nullptr);
    // From the keyboard: Alt+Down opens, Down moves the mark, Escape cancels;
    // F4 opens, Down, Enter picks.
    g_notes.clear();
    SendMessage(c, WM_SYSKEYDOWN, VK_DOWN, 0);
    win::input::Key(VK_DOWN);
    win::input::Key(VK_ESCAPE);
    win::input::DrainQueue();
    EXPECT_EQ(g_notes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
    g_notes.clear();
    win::input::Key(VK_F1 + 3);
    win::input::Key(VK_DOWN);
    win::input::Key(VK_RETURN);
    win::input::DrainQueue();
    EXPECT_EQ(g_notes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
    // Losing the focus while open cancels too.
    SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
    g_notes.clear();
    SetFocus(nullptr);
    EXPECT_EQ(g_notes, (std::vector<WORD>{CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
    EXPECT_EQ(FindWindow(u"ComboLBox", nullptr), nullptr);
}

TEST_F(WinListInputTest, ListBoxKeysAndPen) {
    HWND l =
        CreateWindowEx(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_VSCROLL, 10, 10,
                       100, 40, parent_, reinterpret_cast<HMENU>(uintptr_t(6)), nullptr, nullptr);
    for (const char16_t* t : {u"Ash", u"Birch", u"Cedar", u"Elm", u"Fir", u"Oak", u"Pine"})
        SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    win::input::DrainQueue();
    win::input::TapAt(l, POINT{10, 13 + 5});
    win::input::DrainQueue();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
    g_notes.clear();
    win::input::Key(VK_NEXT);  // a page less one row: three rows show
    win::input::DrainQueue();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 1);
    win::input::Char(u'p');  // type-ahead
    win::input::DrainQueue();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 4);
    EXPECT_EQ(g_notes, (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE}));
    // A double tap on the current row.
    g_notes.clear();
    win::input::TapAt(l, POINT{10, 2 * 13 + 5});
    win::input::TapAt(l, POINT{10, 2 * 13 + 5});
    win::input::DrainQueue();
    EXPECT_EQ(g_notes, (std::vector<WORD>{LBN_DBLCLK}));
}

TEST_F(WinListInputTest, EditableComboFieldHasACaretAndASelection) {
    sys::FakeClock clock(1000);  // the caret stays in its first blink phase
    sys::SetClock(&clock);
    HWND c = Combo(CBS_DROPDOWN);
    SetFocus(c);
    win::input::Type(u"Ced");
    win::input::DrainQueue();
    POINT end{}, home{};
    ASSERT_TRUE(GetCaretPos(&end));
    win::input::Key(VK_HOME);
    win::input::DrainQueue();
    ASSERT_TRUE(GetCaretPos(&home));
    EXPECT_GT(end.x, home.x + 10);  // behind three letters
    EXPECT_EQ(end.y, home.y);
    // Shift+End selects the text; typing replaces the selection.
    win::input::KeyDown(VK_SHIFT);
    win::input::Key(VK_END);
    win::input::KeyUp(VK_SHIFT);
    win::input::DrainQueue();
    EXPECT_EQ(SendMessage(c, CB_GETEDITSEL, 0, 0), MAKELONG(0, 3));
    golden::Expect("combo_edit_selected", c);
    // Left ends the selection at its left side, as in an edit.
    win::input::Key(VK_LEFT);
    win::input::Type(u"x");
    win::input::DrainQueue();
    EXPECT_EQ(GetWindowTextString(c), u"xCed");
    win::input::Key(VK_RIGHT);
    win::input::Key(VK_RIGHT);
    win::input::Type(u"y");
    win::input::DrainQueue();
    EXPECT_EQ(GetWindowTextString(c), u"xCeyd");
    SetFocus(nullptr);  // the caret goes with the focus
    win::input::DrainQueue();
    EXPECT_FALSE(GetCaretPos(&end));
    sys::SetClock(nullptr);
}

// Read right to left, the field starts at its right edge and shows the
// selected units where they are drawn, even where they show apart: in
// Hebrew with digits, the last letter and the space after it stand at the
// left of the Hebrew, the first digits at the far left.
TEST_F(WinListInputTest, RightToLeftComboFieldShowsItsSelectionWhereItIsDrawn) {
    sys::FakeClock clock(1000);
    sys::SetClock(&clock);
    HWND c = CreateWindowEx(WS_EX_RTLREADING, u"COMBOBOX", u"",
                            WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 100, 80, parent_,
                            reinterpret_cast<HMENU>(uintptr_t(5)), nullptr, nullptr);
    SetWindowText(c, u"\u05D0\u05D1\u05D2 123");
    SetFocus(c);
    SendMessage(c, CB_SETEDITSEL, 0, MAKELPARAM(2, 5));
    win::input::DrainQueue();
    golden::Expect("rtl_combo_edit_selected", c);
    SetFocus(nullptr);
    win::input::DrainQueue();
    DestroyWindow(c);
    sys::SetClock(nullptr);
}

// ---- list views and tree views taller or wider than their window ----

struct ViewCase {
    const char* name;
    bool tree;
    DWORD style;
    int width, height;
    int rows;
    bool wide;  // columns or labels wider than the window
};

const ViewCase kViews[] = {
    {"report", false, LVS_REPORT | LVS_SINGLESEL | WS_BORDER, 150, 120, 30, false},
    {"report wide", false, LVS_REPORT | LVS_SINGLESEL, 120, 100, 25, true},
    {"report without header", false, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 150, 90, 12,
     false},
    {"list", false, LVS_LIST | LVS_SINGLESEL, 100, 170, 40, false},
    {"tree with lines and buttons", true,
     TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 150, 120, 30, false},
    {"tree plain", true, 0, 110, 180, 50, false},
    {"tree wide", true, TVS_HASLINES | TVS_LINESATROOT, 80, 100, 20, true},
};

// A list view or a tree view seen the same way: rows by index.
class ScrollingView {
public:
    ScrollingView(const ViewCase& c, HWND parent) : c_(c) {
        h_ = CreateWindowEx(0, c.tree ? WC_TREEVIEW : WC_LISTVIEW, u"",
                            WS_CHILD | WS_VISIBLE | c.style, 10, 10, c.width, c.height, parent,
                            reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
        if (!c.tree && (c.style & LVS_TYPEMASK) == LVS_REPORT)
            for (int col = 0; col < 3; ++col) {
                LVCOLUMN lc;
                lc.mask = LVCF_TEXT | LVCF_WIDTH;
                lc.pszText = const_cast<WChar*>(u"Column");
                lc.cx = c.wide ? 80 : 40;
                SendMessage(h_, LVM_INSERTCOLUMN, static_cast<WPARAM>(col),
                            reinterpret_cast<LPARAM>(&lc));
            }
        for (int i = 0; i < c.rows; ++i) {
            std::u16string text =
                (c.wide ? u"A rather long label " : u"Row ") + text::Format(u"%d", i);
            if (c.tree) {
                TVINSERTSTRUCT is;
                is.hParent = TVI_ROOT;
                is.hInsertAfter = TVI_LAST;
                is.item.mask = TVIF_TEXT;
                is.item.pszText = text.data();
                items_.push_back(reinterpret_cast<HTREEITEM>(
                    SendMessage(h_, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is))));
                if (i % 5 == 1) {  // closed branches: buttons and lines
                    is.hParent = items_.back();
                    is.item.pszText = const_cast<WChar*>(u"Inside");
                    SendMessage(h_, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is));
                }
            } else {
                LVITEM it;
                it.mask = LVIF_TEXT;
                it.iItem = i;
                it.pszText = text.data();
                SendMessage(h_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
            }
        }
        win::input::DrainQueue();
    }
    HWND h() const { return h_; }
    int Count() const {
        return c_.tree ? static_cast<int>(items_.size())
                       : static_cast<int>(SendMessage(h_, LVM_GETITEMCOUNT, 0, 0));
    }
    int IndexOf(LRESULT item) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (reinterpret_cast<LRESULT>(items_[i]) == item) return static_cast<int>(i);
        return -1;
    }
    int Top() const {
        return c_.tree ? IndexOf(SendMessage(h_, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0))
                       : static_cast<int>(SendMessage(h_, LVM_GETTOPINDEX, 0, 0));
    }
    int Selected() const {
        return c_.tree ? IndexOf(SendMessage(h_, TVM_GETNEXTITEM, TVGN_CARET, 0))
                       : static_cast<int>(SendMessage(h_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                      LVNI_FOCUSED));
    }
    int PerPage() const {
        return static_cast<int>(
            SendMessage(h_, c_.tree ? TVM_GETVISIBLECOUNT : LVM_GETCOUNTPERPAGE, 0, 0));
    }
    void EnsureVisible(int i) const {
        if (c_.tree)
            SendMessage(h_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items_[i]));
        else
            SendMessage(h_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(i), FALSE);
    }
    // The row's label in client coordinates (the tree's text, the list's
    // first cell).
    RECT Label(int i) const {
        RECT r{};
        if (c_.tree) {
            std::memcpy(&r, &items_[static_cast<size_t>(i)], sizeof(HTREEITEM));
            SendMessage(h_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        } else {
            r.left = LVIR_LABEL;
            SendMessage(h_, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        }
        return r;
    }
    int HitRow(POINT client) const {
        if (c_.tree) {
            TVHITTESTINFO hi;
            hi.pt = client;
            return IndexOf(SendMessage(h_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
        }
        LVHITTESTINFO hi;
        hi.pt = client;
        return static_cast<int>(SendMessage(h_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
    }
    void DeleteLast() {
        if (c_.tree) {
            SendMessage(h_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items_.back()));
            items_.pop_back();
        } else {
            SendMessage(h_, LVM_DELETEITEM, static_cast<WPARAM>(Count() - 1), 0);
        }
    }
    // A window bar's rectangle and parts, on the screen.
    RECT BarRect(int bar) const {
        RECT c;
        GetClientRect(h_, &c);
        POINT o{0, 0};
        ClientToScreen(h_, &o);
        if (bar == SB_VERT)
            return RECT{o.x + c.right, o.y, o.x + c.right + GetSystemMetrics(SM_CXVSCROLL),
                        o.y + c.bottom};
        return RECT{o.x, o.y + c.bottom, o.x + c.right,
                    o.y + c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    }
    win::look::ScrollLayout Bar(int bar) const {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(h_, bar, &si);
        return win::look::LayoutScrollBar(
            BarRect(bar), bar == SB_VERT,
            win::look::ScrollState{si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos});
    }
    bool Shows(DWORD bar) const { return (GetWindowLongPtr(h_, GWL_STYLE) & bar) != 0; }

private:
    const ViewCase& c_;
    HWND h_ = nullptr;
    std::vector<HTREEITEM> items_;
};

POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class WinViewScrollingTest : public WinInputParentTest {
protected:
    void SetUp() override {
        WinInputParentTest::SetUp();
        InitCommonControls();
        MoveWindow(parent_, 0, 0, 240, 320, true);
    }
};

TEST_F(WinViewScrollingTest, BarsPenWheelAndKeysReachEveryRow) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        ScrollingView v(c, parent_);
        const int n = v.Count(), page = v.PerPage();
        ASSERT_GT(n, page);
        // The bar shows the rows: the whole count, a page of them, from the top.
        ASSERT_TRUE(v.Shows(WS_VSCROLL));
        EXPECT_EQ(v.Shows(WS_HSCROLL), c.wide);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(v.h(), SB_VERT, &si);
        EXPECT_EQ(si.nMax, n - 1);
        EXPECT_EQ(static_cast<int>(si.nPage), page);
        EXPECT_EQ(si.nPos, 0);
        const int firstY = v.Label(0).top;

        // A tap on the track below the thumb pages down.
        win::look::ScrollLayout bar = v.Bar(SB_VERT);
        POINT track{(bar.track.left + bar.track.right) / 2,
                    (bar.thumb.bottom + bar.track.bottom) / 2};
        win::input::PenDown(track);
        win::input::PenUp(track);
        win::input::DrainQueue();
        EXPECT_EQ(v.Top(), std::min(page, n - page));
        EXPECT_EQ(GetScrollPos(v.h(), SB_VERT), v.Top());

        // The thumb dragged to the end of the track shows the last row.
        bar = v.Bar(SB_VERT);
        win::input::PenDown(Centre(bar.thumb));
        win::input::PenMove(POINT{Centre(bar.thumb).x, bar.track.bottom - 1});
        win::input::PenMove(POINT{Centre(bar.thumb).x, bar.track.bottom + 20});
        win::input::PenUp(POINT{Centre(bar.thumb).x, bar.track.bottom + 20});
        win::input::DrainQueue();
        EXPECT_EQ(v.Top(), n - page);
        EXPECT_EQ(v.Label(n - 1).bottom - v.Label(n - page).top,
                  page * (v.Label(0).bottom - v.Label(0).top));

        // The wheel: three rows a notch.
        v.EnsureVisible(0);
        ASSERT_EQ(v.Top(), 0);
        RECT client;
        GetClientRect(v.h(), &client);
        POINT middle = Centre(client);
        ClientToScreen(v.h(), &middle);
        const int notch = 120;  // turned towards the user
        PostMessage(v.h(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-notch)),
                    MAKELPARAM(middle.x, middle.y));
        win::input::DrainQueue();
        EXPECT_EQ(v.Top(), std::min(3, n - page));

        // Hit tests and taps answer for the rows where they now stand.
        const int top = v.Top();
        RECT first = v.Label(top);
        EXPECT_EQ(first.top, firstY);
        POINT at{first.left + 2, (first.top + first.bottom) / 2};
        EXPECT_EQ(v.HitRow(at), top);
        win::input::TapAt(v.h(), at);
        win::input::DrainQueue();
        EXPECT_EQ(v.Selected(), top);

        // Keys move the selection and keep it whole in view.
        struct Step {
            UINT key;
            int selected;
        };
        const Step steps[] = {{VK_END, n - 1}, {VK_PRIOR, n - page}, {VK_UP, n - page - 1},
                              {VK_HOME, 0},    {VK_NEXT, page - 1},  {VK_DOWN, page}};
        for (const Step& s : steps) {
            win::input::Key(s.key);
            win::input::DrainQueue();
            SCOPED_TRACE(s.key);
            EXPECT_EQ(v.Selected(), s.selected);
            EXPECT_LE(v.Top(), v.Selected());
            EXPECT_LT(v.Selected(), v.Top() + page);
        }

        // Made visible from far off: the row shows whole.
        v.EnsureVisible(n - 2);
        EXPECT_EQ(v.Top(), n - page - 1);
        v.EnsureVisible(1);
        EXPECT_EQ(v.Top(), 1);
        // The up arrow, beside a report's header: a row up.
        bar = v.Bar(SB_VERT);
        win::input::PenDown(Centre(bar.lineUp));
        win::input::PenUp(Centre(bar.lineUp));
        win::input::DrainQueue();
        EXPECT_EQ(v.Top(), 0);

        // Across: the bar's right page moves the labels left by a page.
        if (c.wide) {
            const RECT before = v.Label(1);
            bar = v.Bar(SB_HORZ);
            POINT right{(bar.thumb.right + bar.track.right) / 2, Centre(bar.track).y};
            win::input::PenDown(right);
            win::input::PenUp(right);
            win::input::DrainQueue();
            const int moved = GetScrollPos(v.h(), SB_HORZ);
            EXPECT_GT(moved, 0);
            EXPECT_EQ(v.Label(1).left, before.left - moved);
            if (!c.tree) {
                // The header moves with the cells.
                LVHITTESTINFO hi;
                hi.pt = POINT{2, (before.top + before.bottom) / 2};
                SendMessage(v.h(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi));
                EXPECT_EQ(hi.iSubItem, moved / 80);
                HWND header = reinterpret_cast<HWND>(SendMessage(v.h(), LVM_GETHEADER, 0, 0));
                RECT hr;
                GetWindowRect(header, &hr);
                POINT o{0, 0};
                ClientToScreen(v.h(), &o);
                EXPECT_EQ(hr.left - o.x, -moved);
            }
        }

        // The rows fit again: the bar goes, the first row shows at the top.
        while (v.Count() > page - 1) v.DeleteLast();
        win::input::DrainQueue();
        EXPECT_FALSE(v.Shows(WS_VSCROLL));
        EXPECT_EQ(v.Top(), 0);
        EXPECT_EQ(v.Label(0).top, firstY);
        DestroyWindow(v.h());
    }
}

// Through messages: LVM_SCROLL by pixels (whole rows), TVGN_FIRSTVISIBLE,
// and the label editor moving with its row.
TEST_F(WinViewScrollingTest, ScrollMessagesAndTheLabelEditor) {
    const ViewCase report{"report", false, LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS, 150, 120,
                          30,       false};
    ScrollingView list(report, parent_);
    const int rowHeight = list.Label(0).bottom - list.Label(0).top;
    SendMessage(list.h(), LVM_SCROLL, 0, 2 * rowHeight - 3);
    EXPECT_EQ(list.Top(), 2);
    SetFocus(list.h());
    HWND edit = reinterpret_cast<HWND>(SendMessage(list.h(), LVM_EDITLABEL, 4, 0));
    ASSERT_NE(edit, nullptr);
    RECT before;
    GetWindowRect(edit, &before);
    SendMessage(list.h(), WM_VSCROLL, SB_LINEDOWN, 0);
    RECT after;
    GetWindowRect(edit, &after);
    EXPECT_EQ(after.top, before.top - rowHeight);
    POINT o{0, 0};
    ClientToScreen(list.h(), &o);
    EXPECT_EQ(after.top - o.y, list.Label(4).top);
    SendMessage(list.h(), LVM_EDITLABEL, static_cast<WPARAM>(-1), 0);
    DestroyWindow(list.h());

    ScrollingView tree(kViews[4], parent_);
    const int page = tree.PerPage();
    HTREEITEM tenth =
        reinterpret_cast<HTREEITEM>(SendMessage(tree.h(), TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (int i = 0; i < 10; ++i)
        tenth = reinterpret_cast<HTREEITEM>(
            SendMessage(tree.h(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(tenth)));
    ASSERT_TRUE(
        SendMessage(tree.h(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(tenth)));
    EXPECT_EQ(tree.Top(), 10);
    EXPECT_EQ(GetScrollPos(tree.h(), SB_VERT), 10);
    // Past the last page the first row stops where the last row shows.
    HTREEITEM last =
        reinterpret_cast<HTREEITEM>(SendMessage(tree.h(), TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (HTREEITEM next;
         (next = reinterpret_cast<HTREEITEM>(
              SendMessage(tree.h(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(last))));)
        last = next;
    SendMessage(tree.h(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(last));
    EXPECT_EQ(tree.Top(), tree.Count() - page);
}

// A branch opened near the bottom scrolls its children into view; one with
// more children than fit keeps itself at the top.
TEST_F(WinViewScrollingTest, OpeningABranchShowsItsChildren) {
    HWND tree =
        CreateWindowEx(0, WC_TREEVIEW, u"",
                       WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 10,
                       10, 150, 100, parent_, nullptr, nullptr, nullptr);
    std::vector<HTREEITEM> roots;
    auto add = [&](HTREEITEM parent, const WChar* text) {
        TVINSERTSTRUCT is;
        is.hParent = parent;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<WChar*>(text);
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
    };
    for (int i = 0; i < 5; ++i) roots.push_back(add(TVI_ROOT, u"Folder"));
    HTREEITEM lastSmall = nullptr;
    for (int i = 0; i < 3; ++i) lastSmall = add(roots[4], u"File");
    for (int i = 0; i < 20; ++i) add(roots[1], u"File");
    win::input::DrainQueue();
    const int page = static_cast<int>(SendMessage(tree, TVM_GETVISIBLECOUNT, 0, 0));
    ASSERT_EQ(page, 6);  // 100 pixels of 16-pixel rows
    auto top = [&] {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    };
    auto rowOf = [&](HTREEITEM item) {
        RECT r{};
        std::memcpy(&r, &item, sizeof item);
        SendMessage(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r));
        return r;
    };
    // A tap on the fifth folder's button: its three files show below it.
    RECT fifth = rowOf(roots[4]);
    win::input::TapAt(tree, POINT{9, (fifth.top + fifth.bottom) / 2});
    win::input::DrainQueue();
    RECT file = rowOf(lastSmall);
    EXPECT_EQ(file.bottom, page * 16);
    EXPECT_EQ(top(), roots[2]);
    // The second folder opened by the keys: twenty files, the folder on top.
    SetFocus(tree);
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(roots[1]));
    win::input::Key(VK_RIGHT);
    win::input::DrainQueue();
    EXPECT_EQ(top(), roots[1]);
    EXPECT_TRUE(GetWindowLongPtr(tree, GWL_STYLE) & WS_VSCROLL);
    // Closing it again: the rows fit, the bar goes.
    win::input::Key(VK_LEFT);
    SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(roots[4]));
    win::input::DrainQueue();
    EXPECT_EQ(top(), roots[0]);
    EXPECT_FALSE(GetWindowLongPtr(tree, GWL_STYLE) & WS_VSCROLL);
}

}  // namespace
