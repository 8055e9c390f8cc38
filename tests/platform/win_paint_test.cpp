// What controls and frames look like: each case is drawn through the window
// model on the null backend and compared pixel for pixel with a golden PNG
// (see win_golden.h for rewriting them). One table of cases per class, at 96
// dots per inch, and a set at 192.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/theme.h"
#include "platform/win/window.h"
#include "win_golden.h"

namespace {

// The parent answers WM_CTLCOLOR* with yellow on dark blue when asked to.
bool g_colourParent = false;
// Solid dark-blue brush made in SetUp and deleted in TearDown; ParentProc hands this same brush
// back on every colour request while colouring is on, and never deletes it.
HBRUSH g_parentBrush = nullptr;
// Every WM_CTLCOLOR* message the parent gets, with the control handle it named, in arrival order;
// it is recorded whether or not g_colourParent is set, so tests can check who asked even when no
// colours are given.
std::vector<std::pair<UINT, HWND>> g_colourAsks;

// Parent window procedure for the paint cases: the range test catches every WM_CTLCOLOR* message
// from WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC, wParam being the control's DC and lParam the
// control; anything else goes to DefWindowProc.
LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) {
        g_colourAsks.emplace_back(m, reinterpret_cast<HWND>(l));
        // Not colouring: answers 0 and leaves the DC's colours untouched.
        if (!g_colourParent) return 0;
        SetTextColor(reinterpret_cast<HDC>(w), RGB(255, 255, 0));
        SetBkColor(reinterpret_cast<HDC>(w), RGB(0, 0, 128));
        // The brush goes back as the LRESULT; the parent keeps ownership of it.
        return reinterpret_cast<LRESULT>(g_parentBrush);
    }
    return DefWindowProc(h, m, w, l);
}

// One picture case: class, styles, caption and the control's size; the parent is built 8 pixels
// larger around it.
struct Case {
    const char* name;
    const char16_t* cls;
    DWORD style;
    DWORD ex;
    const char16_t* text;
    int w, h;
    std::function<void(HWND)> setup;  // may be empty
    bool colours = false;             // the parent sets colours
};

class WinPaintTest : public ::testing::Test {
protected:
    // Both models are reset before the brush and the parent class are made, so each test starts
    // with a fresh registry and its own brush.
    void SetUp() override {
        win::ResetForTests();
        gdi::ResetForTests();
        g_colourParent = false;
        g_colourAsks.clear();
        g_parentBrush = CreateSolidBrush(RGB(0, 0, 128));
        WNDCLASS wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"PaintParent";
        // COLOR_BTNFACE + 1 is the Win32 way of naming a system colour as a class brush, giving
        // the plain grey parent.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
        RegisterClass(wc);
    }
    // Windows go first, then the brush, then the gdi model, the reverse of SetUp's order.
    void TearDown() override {
        win::ResetForTests();
        DeleteObject(g_parentBrush);
        gdi::ResetForTests();
    }

    // A control on a plain grey parent, painted, then compared.
    void Run(const std::string& prefix, const Case& c, HFONT font = nullptr) {
        // Run is called in loops, so failures are labelled with the case name.
        SCOPED_TRACE(c.name);
        // Set before the control exists so that colour requests made while it is created and
        // painted already get the parent's colours.
        g_colourParent = c.colours;
        // The parent is 8 pixels wider and taller and the control sits at (4, 4), leaving a
        // 4-pixel grey margin: a 60x22 button gets a 68x30 parent.
        HWND parent = CreateWindowEx(0, u"PaintParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, c.w + 8,
                                     c.h + 8, nullptr, nullptr, nullptr, nullptr);
        HWND ctl =
            CreateWindowEx(c.ex, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, 4, 4, c.w, c.h,
                           parent, reinterpret_cast<HMENU>(uintptr_t(100)), nullptr, nullptr);
        // A failed ASSERT here returns from Run only; the calling loop goes on with the next case.
        ASSERT_NE(ctl, nullptr);
        // The font is sent before setup so that any state setup draws is drawn in it.
        if (font) SendMessage(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (c.setup) c.setup(ctl);
        // Delivers the pending messages, paint included, so the control is fully drawn before it
        // is captured.
        win::input::DrainQueue();
        // The golden's name is prefix plus case name, e.g. "button_push_pressed".
        golden::Expect(prefix + c.name, ctl);
        DestroyWindow(parent);
        g_colourParent = false;
    }
};

// Buttons in each state; BM_SETCHECK with 2 is the Win32 indeterminate state, valid for the
// three-state style only.
const Case kButtons[] = {
    {"push", u"BUTTON", BS_PUSHBUTTON, 0, u"Cancel", 60, 22, {}},
    {"push_pressed", u"BUTTON", BS_PUSHBUTTON, 0, u"Cancel", 60, 22,
     [](HWND h) { SendMessage(h, BM_SETSTATE, 1, 0); }},
    {"push_default_focused", u"BUTTON", BS_DEFPUSHBUTTON, 0, u"OK", 60, 22,
     [](HWND h) { SetFocus(h); }},
    {"push_disabled", u"BUTTON", BS_PUSHBUTTON | WS_DISABLED, 0, u"&Apply", 60, 22, {}},
    {"push_multiline", u"BUTTON", BS_PUSHBUTTON | BS_MULTILINE, 0, u"Two line caption", 60, 34, {}},
    {"push_left", u"BUTTON", BS_PUSHBUTTON | BS_LEFT, 0, u"Left", 60, 22, {}},
    {"check", u"BUTTON", BS_AUTOCHECKBOX, 0, u"Snap to GPS", 90, 16, {}},
    {"check_checked_focused", u"BUTTON", BS_AUTOCHECKBOX, 0, u"Snap to GPS", 90, 16,
     [](HWND h) {
         // Checked first, then focused, so the picture holds both the check mark and the focus.
         SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
         SetFocus(h);
     }},
    {"check_indeterminate", u"BUTTON", BS_AUTO3STATE, 0, u"Mixed", 90, 16,
     [](HWND h) { SendMessage(h, BM_SETCHECK, 2, 0); }},
    {"check_disabled_checked", u"BUTTON", BS_AUTOCHECKBOX | WS_DISABLED, 0, u"Locked", 90, 16,
     [](HWND h) { SendMessage(h, BM_SETCHECK, BST_CHECKED, 0); }},
    {"check_lefttext", u"BUTTON", BS_AUTOCHECKBOX | BS_LEFTTEXT, 0, u"Left text", 90, 16, {}},
    {"radio", u"BUTTON", BS_AUTORADIOBUTTON, 0, u"Feet", 70, 16, {}},
    {"radio_checked", u"BUTTON", BS_AUTORADIOBUTTON, 0, u"Metres", 70, 16,
     [](HWND h) { SendMessage(h, BM_SETCHECK, BST_CHECKED, 0); }},
    {"groupbox", u"BUTTON", BS_GROUPBOX, 0, u"Units", 90, 50, {}},
    {"check_colours", u"BUTTON", BS_AUTOCHECKBOX, 0, u"Coloured", 90, 16, {}, true},
    {"check_rtl", u"BUTTON", BS_AUTOCHECKBOX, WS_EX_RTLREADING, u"Right", 90, 16, {}},
};

// Statics; in "&Name && more" an ampersand marks the next letter as the mnemonic and a doubled one
// draws a single ampersand, while SS_NOPREFIX draws the text as given.
const Case kStatics[] = {
    {"left_wrap", u"STATIC", SS_LEFT, 0, u"A label that wraps onto two lines", 90, 30, {}},
    {"centre", u"STATIC", SS_CENTER, 0, u"Centred", 90, 16, {}},
    {"right", u"STATIC", SS_RIGHT, 0, u"Right", 90, 16, {}},
    {"prefix", u"STATIC", SS_LEFT, 0, u"&Name && more", 90, 16, {}},
    {"noprefix", u"STATIC", SS_LEFT | SS_NOPREFIX, 0, u"&Name && more", 90, 16, {}},
    {"border_disabled", u"STATIC", SS_LEFT | WS_BORDER | WS_DISABLED, 0, u"Disabled", 90, 18, {}},
    {"colours", u"STATIC", SS_LEFT, 0, u"Coloured", 90, 16, {}, true},
    {"rtl", u"STATIC", SS_LEFT, WS_EX_RTLREADING, u"Reading", 90, 16, {}},
};

// Sets range 0..max, page and position in one call and redraws. For 99, 20, 30 the bar has 100
// units, a 20-unit thumb at 30; by the Win32 rule the furthest position is max - page + 1 = 80.
void SetBar(HWND h, int bar, int max, int page, int pos) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = static_cast<UINT>(page);
    si.nPos = pos;
    SetScrollInfo(h, bar, &si, true);
}

// With page 0 and position 10 of range 0..10, the horizontal case puts the thumb at the very end.
const Case kScrollBars[] = {
    {"vertical", u"SCROLLBAR", SBS_VERT, 0, u"", 13, 80,
     [](HWND h) { SetBar(h, SB_CTL, 99, 20, 30); }},
    {"horizontal_nopage", u"SCROLLBAR", SBS_HORZ, 0, u"", 80, 13,
     [](HWND h) { SetBar(h, SB_CTL, 10, 0, 10); }},
    {"disabled", u"SCROLLBAR", SBS_HORZ | WS_DISABLED, 0, u"", 80, 13,
     [](HWND h) { SetBar(h, SB_CTL, 10, 0, 0); }},
};

// Edit states: EM_SETSEL 2, 7 selects characters 2 to 6 of "Field value", "eld v"; 30, 30 puts the
// caret after the last of the 30 characters of the long text, past the 80-pixel field; 0, -1
// selects all.
const Case kEdits[] = {
    {"single", u"EDIT", ES_AUTOHSCROLL | WS_BORDER, 0, u"Field value", 80, 20, {}},
    {"focused_selection", u"EDIT", ES_AUTOHSCROLL | WS_BORDER, 0, u"Field value", 80, 20,
     [](HWND h) {
         SetFocus(h);
         SendMessage(h, EM_SETSEL, 2, 7);
     }},
    {"scrolled_to_caret", u"EDIT", ES_AUTOHSCROLL | WS_BORDER, 0, u"A long value that does not fit",
     80, 20,
     [](HWND h) {
         SetFocus(h);
         SendMessage(h, EM_SETSEL, 30, 30);
     }},
    {"nohidesel", u"EDIT", ES_AUTOHSCROLL | ES_NOHIDESEL | WS_BORDER, 0, u"Kept", 80, 20,
     [](HWND h) { SendMessage(h, EM_SETSEL, 0, -1); }},
    {"password", u"EDIT", ES_PASSWORD | WS_BORDER, 0, u"secret", 80, 20, {}},
    {"centre", u"EDIT", ES_CENTER | WS_BORDER, 0, u"mid", 80, 20, {}},
    {"right", u"EDIT", ES_RIGHT | WS_BORDER, 0, u"12.5", 80, 20, {}},
    {"readonly", u"EDIT", ES_READONLY | WS_BORDER, 0, u"Read only", 80, 20, {}},
    {"disabled", u"EDIT", WS_DISABLED | WS_BORDER, 0, u"Disabled", 80, 20, {}},
    {"multiline_wrap",
     u"EDIT",
     ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER,
     0,
     u"Notes that wrap over several lines of the field\r\nand a second paragraph",
     90,
     50,
     {}},
    {"colours", u"EDIT", WS_BORDER, 0, u"Coloured", 80, 20, {}, true},
    {"rtl", u"EDIT", WS_BORDER, WS_EX_RTLREADING, u"Reading", 80, 20, {}},
};

// Sends the add message once per string, in order, with the string as lParam; it serves both
// LB_ADDSTRING and CB_ADDSTRING.
void Fill(HWND h, UINT add, std::initializer_list<const char16_t*> items) {
    for (const char16_t* t : items) SendMessage(h, add, 0, reinterpret_cast<LPARAM>(t));
}

const Case kLists[] = {
    {"selection", u"LISTBOX", LBS_NOTIFY | WS_BORDER, 0, u"", 80, 45,
     [](HWND h) {
         Fill(h, LB_ADDSTRING, {u"Roads", u"Rivers", u"Towns"});
         // Index 1 is "Rivers", the second string added.
         SendMessage(h, LB_SETCURSEL, 1, 0);
     }},
    {"focused_scrolled", u"LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 0, u"", 80, 45,
     [](HWND h) {
         Fill(h, LB_ADDSTRING, {u"One", u"Two", u"Three", u"Four", u"Five", u"Six"});
         SetFocus(h);
         // Six rows do not fit in 45 pixels; VK_END moves the selection to "Six" and so scrolls
         // the list.
         SendMessage(h, WM_KEYDOWN, VK_END, 0);
     }},
    {"multiple", u"LISTBOX", LBS_MULTIPLESEL | WS_BORDER, 0, u"", 80, 45,
     [](HWND h) {
         Fill(h, LB_ADDSTRING, {u"A", u"B", u"C"});
         // With LBS_MULTIPLESEL, LB_SETSEL TRUE with lParam 0 and then 2 selects "A" and "C" and
         // leaves "B".
         SendMessage(h, LB_SETSEL, TRUE, 0);
         SendMessage(h, LB_SETSEL, TRUE, 2);
     }},
    {"tabs", u"LISTBOX", LBS_USETABSTOPS | WS_BORDER, 0, u"", 100, 30,
     [](HWND h) {
         int stops[] = {40};
         // One tab stop at 40; in Win32 LB_SETTABSTOPS counts in dialog units, and the rows then
         // put "Value" and "12" in one column.
         SendMessage(h, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
         Fill(h, LB_ADDSTRING, {u"Name\tValue", u"X\t12"});
     }},
    {"colours", u"LISTBOX", WS_BORDER, 0, u"", 80, 30,
     [](HWND h) { Fill(h, LB_ADDSTRING, {u"Coloured"}); }, true},
    {"rtl", u"LISTBOX", WS_BORDER, WS_EX_RTLREADING, u"", 80, 30,
     [](HWND h) {
         Fill(h, LB_ADDSTRING, {u"Reading", u"Order"});
     }},
};

// Combo states; each is given 80 pixels of height around a one-line field.
const Case kCombos[] = {
    {"droplist", u"COMBOBOX", CBS_DROPDOWNLIST, 0, u"", 80, 80,
     [](HWND h) {
         Fill(h, CB_ADDSTRING, {u"Feet", u"Metres"});
         SendMessage(h, CB_SETCURSEL, 1, 0);
     }},
    {"droplist_focused", u"COMBOBOX", CBS_DROPDOWNLIST, 0, u"", 80, 80,
     [](HWND h) {
         Fill(h, CB_ADDSTRING, {u"Feet", u"Metres"});
         SendMessage(h, CB_SETCURSEL, 0, 0);
         SetFocus(h);
     }},
    {"dropdown", u"COMBOBOX", CBS_DROPDOWN, 0, u"", 80, 80,
     [](HWND h) { SetWindowText(h, u"Typed"); }},
    {"rtl", u"COMBOBOX", CBS_DROPDOWN, WS_EX_RTLREADING, u"", 80, 80,
     [](HWND h) { SetWindowText(h, u"Reading"); }},
    {"disabled", u"COMBOBOX", CBS_DROPDOWNLIST | WS_DISABLED, 0, u"", 80, 80,
     [](HWND h) {
         Fill(h, CB_ADDSTRING, {u"Feet"});
         SendMessage(h, CB_SETCURSEL, 0, 0);
     }},
};

// Window frames drawn on STATIC windows: caption with and without WS_EX_CAPTIONOKBTN, the
// non-client scroll bars, and the three edge styles.
const Case kFrames[] = {
    {"caption_ok_close",
     u"STATIC",
     WS_CAPTION | WS_SYSMENU,
     WS_EX_CAPTIONOKBTN,
     u"Settings",
     120,
     60,
     {}},
    {"caption_close", u"STATIC", WS_CAPTION | WS_SYSMENU, 0, u"Layers", 120, 60, {}},
    {"scrollbars", u"STATIC", WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, u"", 80, 60,
     [](HWND h) {
         // Vertical bar a quarter page at mid range; horizontal bar a half page at the start.
         SetBar(h, SB_VERT, 99, 25, 50);
         SetBar(h, SB_HORZ, 99, 50, 0);
     }},
    {"dialog_frame", u"STATIC", WS_DLGFRAME, 0, u"", 60, 30, {}},
    {"client_edge", u"STATIC", 0, WS_EX_CLIENTEDGE, u"", 60, 30, {}},
    {"static_edge", u"STATIC", 0, WS_EX_STATICEDGE, u"", 60, 30, {}},
};

// Each table test draws all its cases under one prefix, here "button_".
TEST_F(WinPaintTest, Buttons) {
    for (const Case& c : kButtons) Run("button_", c);
}

TEST_F(WinPaintTest, Statics) {
    for (const Case& c : kStatics) Run("static_", c);
}

TEST_F(WinPaintTest, ScrollBars) {
    for (const Case& c : kScrollBars) Run("scrollbar_", c);
}

TEST_F(WinPaintTest, Edits) {
    for (const Case& c : kEdits) Run("edit_", c);
}

TEST_F(WinPaintTest, ListBoxes) {
    for (const Case& c : kLists) Run("listbox_", c);
}

TEST_F(WinPaintTest, ComboBoxes) {
    for (const Case& c : kCombos) Run("combo_", c);
}

// The open drop-down is a window of its own, in the list colours the combo
// box's parent chooses.
TEST_F(WinPaintTest, ComboDropDownList) {
    // Colouring off: the list gets no colours, but its request is still recorded for the check
    // below.
    g_colourParent = false;
    HWND parent = CreateWindowEx(0, u"PaintParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 120,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND combo = CreateWindowEx(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 4, 4,
                                90, 70, parent, nullptr, nullptr, nullptr);
    Fill(combo, CB_ADDSTRING, {u"One", u"Two", u"Three", u"Four", u"Five", u"Six"});
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    SetFocus(combo);
    // Opens the list; the drain paints it before it is looked up.
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    win::input::DrainQueue();
    // The open list is a top-level window of class "ComboLBox", found by class alone.
    HWND list = FindWindow(u"ComboLBox", nullptr);
    ASSERT_NE(list, nullptr);
    golden::Expect("combo_open_field", combo);
    golden::Expect("combo_open_list", list);
    // The list's colour request is the last one and names the list window, not the combo box.
    EXPECT_EQ(g_colourAsks.back(), std::make_pair(WM_CTLCOLORLISTBOX, list));
}

// A combo box's scroll-bar styles belong to its drop-down: the closed box
// keeps its whole width and looks as it does without them; the list shows a
// bar only when its items do not fit.
TEST_F(WinPaintTest, ComboScrollStylesGoToTheDropDown) {
    HWND parent = CreateWindowEx(0, u"PaintParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // Both boxes share this style; the second adds the two scroll styles.
    const DWORD base = WS_CHILD | WS_VISIBLE | WS_BORDER | CBS_AUTOHSCROLL | CBS_DROPDOWNLIST;
    HWND plain =
        CreateWindowEx(0, u"COMBOBOX", u"", base, 4, 4, 100, 80, parent, nullptr, nullptr, nullptr);
    HWND barred = CreateWindowEx(0, u"COMBOBOX", u"", base | WS_VSCROLL | WS_HSCROLL, 120, 4, 100,
                                 80, parent, nullptr, nullptr, nullptr);
    for (HWND c : {plain, barred}) {
        Fill(c, CB_ADDSTRING, {u"Ash", u"Elm"});
        SendMessage(c, CB_SETCURSEL, 1, 0);
    }
    win::input::DrainQueue();
    // The style stays as it was given.
    EXPECT_TRUE(GetWindowLongPtr(barred, GWL_STYLE) & WS_VSCROLL);
    RECT wr, cr;
    GetWindowRect(barred, &wr);
    GetClientRect(barred, &cr);
    // Client only 2 smaller than the window each way: just the one-pixel border, no room taken for
    // a bar. A 100-wide box has a 98-wide client.
    EXPECT_EQ(cr.right, wr.right - wr.left - 2);
    EXPECT_EQ(cr.bottom, wr.bottom - wr.top - 2);
    // A point 3 pixels in from the right edge, where a vertical bar would lie, must still hit the
    // client area.
    POINT nearRight{wr.right - 3, (wr.top + wr.bottom) / 2};
    EXPECT_EQ(SendMessage(barred, WM_NCHITTEST, 0, MAKELPARAM(nearRight.x, nearRight.y)), HTCLIENT);
    golden::Picture a = golden::Capture(plain), b = golden::Capture(barred);
    ASSERT_GT(a.w, 0);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.h, b.h);
    // Same size and same pixels as the box without the styles.
    EXPECT_TRUE(a.px == b.px) << "the closed box draws a bar";

    // The drop-down: a bar with more items than fit, none with few.
    auto drop = [](HWND c) {
        SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
        win::input::DrainQueue();
        return FindWindow(u"ComboLBox", nullptr);
    };
    // The "few" pass runs first with the 2 items; only the "many" pass adds 5 more, making 7.
    for (bool many : {false, true}) {
        SCOPED_TRACE(many ? "many" : "few");
        if (many) Fill(barred, CB_ADDSTRING, {u"Fir", u"Oak", u"Pine", u"Yew", u"Birch"});
        HWND list = drop(barred);
        ASSERT_NE(list, nullptr);
        RECT lw, lc;
        GetWindowRect(list, &lw);
        GetClientRect(list, &lc);
        // The list's outer width equals the box's.
        EXPECT_EQ(lw.right - lw.left, wr.right - wr.left);
        int bar = many ? GetSystemMetrics(SM_CXVSCROLL) : 0;
        // Client width is the window width less the 2 border pixels, and less the system bar width
        // only when the items overflow.
        EXPECT_EQ(lc.right, lw.right - lw.left - 2 - bar);
        EXPECT_EQ((GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL) != 0, many);
        // The field above stays as it is.
        golden::Picture open = golden::Capture(barred);
        SendMessage(barred, CB_SHOWDROPDOWN, FALSE, 0);
        win::input::DrainQueue();
        SendMessage(plain, CB_SHOWDROPDOWN, TRUE, 0);
        win::input::DrainQueue();
        golden::Picture plainOpen = golden::Capture(plain);
        SendMessage(plain, CB_SHOWDROPDOWN, FALSE, 0);
        win::input::DrainQueue();
        EXPECT_TRUE(open.px == plainOpen.px) << "the open field draws a bar";
    }
}

TEST_F(WinPaintTest, Frames) {
    for (const Case& c : kFrames) Run("frame_", c);
}

// A larger screen: metrics and the font scale with LOGPIXELSY.
TEST_F(WinPaintTest, At192DotsPerInch) {
    // Doubles both logical-inch values; metrics and the font scale with them.
    gdi::ScreenMetrics m;
    m.logPixelsX = m.logPixelsY = 192;
    gdi::SetScreenMetrics(m);
    // A negative height asks for the character height in pixels: 24 pixels at 192 dpi is 9 points,
    // as 24 × 72 / 192 = 9.
    HFONT font = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    // The same kinds of case at about twice the 96-dpi sizes, e.g. a default button of 120x44
    // against 60x22.
    const Case cases[] = {
        {"push_default", u"BUTTON", BS_DEFPUSHBUTTON, 0, u"OK", 120, 44, {}},
        {"check_checked", u"BUTTON", BS_AUTOCHECKBOX, 0, u"Snap", 120, 32,
         [](HWND h) { SendMessage(h, BM_SETCHECK, BST_CHECKED, 0); }},
        {"radio_checked", u"BUTTON", BS_AUTORADIOBUTTON, 0, u"Feet", 120, 32,
         [](HWND h) { SendMessage(h, BM_SETCHECK, BST_CHECKED, 0); }},
        {"static", u"STATIC", SS_LEFT, 0, u"Label", 120, 32, {}},
        {"caption_ok_close",
         u"STATIC",
         WS_CAPTION | WS_SYSMENU,
         WS_EX_CAPTIONOKBTN,
         u"Settings",
         240,
         120,
         {}},
        {"scrollbars", u"STATIC", WS_VSCROLL | WS_HSCROLL, 0, u"", 120, 100,
         [](HWND h) {
             SetBar(h, SB_VERT, 99, 25, 50);
             SetBar(h, SB_HORZ, 99, 50, 0);
         }},
        {"edit_focused_selection", u"EDIT", ES_AUTOHSCROLL | WS_BORDER, 0, u"Field value", 160, 36,
         [](HWND h) {
             SetFocus(h);
             SendMessage(h, EM_SETSEL, 2, 7);
         }},
        {"listbox", u"LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 0, u"", 160, 80,
         [](HWND h) {
             Fill(h, LB_ADDSTRING, {u"Roads", u"Rivers", u"Towns", u"Wells"});
             SendMessage(h, LB_SETCURSEL, 1, 0);
         }},
        {"combo", u"COMBOBOX", CBS_DROPDOWNLIST, 0, u"", 160, 160,
         [](HWND h) {
             Fill(h, CB_ADDSTRING, {u"Metres"});
             SendMessage(h, CB_SETCURSEL, 0, 0);
         }},
    };
    // The font reaches each control through WM_SETFONT in Run and is deleted after all cases.
    for (const Case& c : cases) Run("dpi192_", c, font);
    DeleteObject(font);
}

// One WM_DRAWITEM call as the owner saw it: control type, item, action, state and item rectangle.
struct Drawn {
    UINT type, id, action, state;
    RECT rc;
};
std::vector<Drawn> g_drawn;
// Owner parent: it measures list-box rows as 17 pixels, and it records and fills every item it is
// asked to draw.
LRESULT OwnerParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        // Only list items are measured; for other controls the structure is left as it came.
        if (mi->CtlType == ODT_LISTBOX) mi->itemHeight = 17;
        return TRUE;
    }
    if (m == WM_DRAWITEM) {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        g_drawn.push_back({d->CtlType, d->itemID, d->itemAction, d->itemState, d->rcItem});
        // Selected items red, the rest green, so the drawing can be seen.
        HBRUSH b =
            CreateSolidBrush((d->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 255, 0));
        FillRect(d->hDC, &d->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    return DefWindowProc(h, m, w, l);
}

// Owner-drawn controls: the action that changed and the states, drawn on
// the control's surface.
TEST_F(WinPaintTest, OwnerDrawActionsAndStates) {
    WNDCLASS wc;
    wc.lpfnWndProc = OwnerParentProc;
    wc.lpszClassName = u"OwnerParent";
    RegisterClass(wc);
    HWND parent = CreateWindowEx(0, u"OwnerParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // Owner-drawn 40x20 button with ID 31.
    HWND b = CreateWindowEx(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 40, 20,
                            parent, reinterpret_cast<HMENU>(uintptr_t(31)), nullptr, nullptr);
    // The first drain gives the full draw with no state.
    win::input::DrainQueue();
    SetFocus(b);
    // Focus and then the pen-down each draw again: focus first, then the pressed state.
    win::input::PenDownAt(b, POINT{5, 5});
    win::input::DrainQueue();
    POINT o;
    int w, h, stride;
    // Pointer into the button's surface; o is the button's offset within it and stride is in
    // bytes, hence stride / 4 pixels a row. The same pointer is read again after the pen-up.
    uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(b, &o), &w, &h, &stride);
    // Only the low 24 bits are compared; red means the owner was told ODS_SELECTED.
    EXPECT_EQ(px[(5 + o.y) * (stride / 4) + 5 + o.x] & 0xFFFFFF, 0xFF0000u);  // pressed: red
    win::input::PenUpAt(b, POINT{5, 5});
    win::input::DrainQueue();
    EXPECT_EQ(px[(5 + o.y) * (stride / 4) + 5 + o.x] & 0xFFFFFF, 0x00FF00u);
    EnableWindow(b, false);
    win::input::DrainQueue();
    std::vector<std::pair<UINT, UINT>> seen;
    // Every call is for the button and has a right edge of 40, the button's width, so rcItem
    // starts at the button's own origin.
    for (const Drawn& d : g_drawn) {
        EXPECT_EQ(d.type, ODT_BUTTON);
        EXPECT_EQ(d.rc.right, 40);
        seen.emplace_back(d.action, d.state);
    }
    std::vector<std::pair<UINT, UINT>> want = {
        {ODA_DRAWENTIRE, 0},
        {ODA_FOCUS, ODS_FOCUS},
        {ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
        {ODA_SELECT, ODS_FOCUS},
        {ODA_FOCUS, ODS_DISABLED},  // disabling takes the focus away
        {ODA_DRAWENTIRE, ODS_DISABLED},
    };
    EXPECT_EQ(seen, want);
    // An owner-drawn list box: one item a row, the selected one marked.
    g_drawn.clear();
    // Owner-drawn fixed list 40 high with ID 32: two 17-pixel rows fit in it.
    HWND l =
        CreateWindowEx(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED, 10, 40, 80,
                       40, parent, reinterpret_cast<HMENU>(uintptr_t(32)), nullptr, nullptr);
    for (const char16_t* t : {u"a", u"b"})
        SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessage(l, LB_SETCURSEL, 1, 0);
    win::input::DrainQueue();
    // After the drain exactly one draw per item, not one per change.
    ASSERT_EQ(g_drawn.size(), 2u);
    EXPECT_EQ(g_drawn[0].type, ODT_LISTBOX);
    EXPECT_EQ(g_drawn[0].state, 0u);
    EXPECT_EQ(g_drawn[1].state, static_cast<UINT>(ODS_SELECTED));
    // The second row starts where the first ends.
    EXPECT_EQ(g_drawn[1].rc.top, g_drawn[0].rc.bottom);
    // Rows as high as the owner measured them, for drawing and for the pen.
    EXPECT_EQ(g_drawn[0].rc.bottom - g_drawn[0].rc.top, 17);
    EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 17);
    // y = 15 lies in the first row (0 to 16), so the tap moves the selection from 1 to 0.
    win::input::TapAt(l, POINT{5, 15});
    win::input::DrainQueue();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
}

// A list box wider inside than its window scrolls sideways.
TEST_F(WinPaintTest, ListBoxHorizontalExtent) {
    HWND parent = CreateWindowEx(0, u"PaintParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND l = CreateWindowEx(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL, 10,
                            10, 100, 60, parent, nullptr, nullptr, nullptr);
    for (const char16_t* t : {u"Roads and railways of the county", u"Lakes"})
        SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The rows are taken as 200 pixels wide, wider than the 100-pixel window.
    SendMessage(l, LB_SETHORIZONTALEXTENT, 200, 0);
    win::input::DrainQueue();
    RECT rc;
    GetClientRect(l, &rc);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(l, SB_HORZ, &si));
    // An extent of 200 gives the range 0..199, with a page as wide as the client.
    EXPECT_EQ(si.nMax, 199);
    EXPECT_EQ(si.nPage, static_cast<UINT>(rc.right));
    // The page to the right shows the rest of the long row; more is refused.
    SendMessage(l, WM_HSCROLL, SB_PAGEDOWN, 0);
    SendMessage(l, WM_HSCROLL, SB_PAGEDOWN, 0);
    win::input::DrainQueue();
    GetScrollInfo(l, SB_HORZ, &si);
    EXPECT_EQ(si.nPos, 200 - rc.right);
    golden::Expect("listbox_hextent_scrolled", l);
    // One line step goes back 8 pixels, e.g. from 102 to 94.
    SendMessage(l, WM_HSCROLL, SB_LINEUP, 0);
    GetScrollInfo(l, SB_HORZ, &si);
    EXPECT_EQ(si.nPos, 200 - rc.right - 8);
}

// The details pinned by the pictures, checked by rule as well.
TEST_F(WinPaintTest, ClassicDetails) {
    HWND parent = CreateWindowEx(0, u"PaintParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // Default button and group box on one parent; the group box sits below the button.
    HWND def = CreateWindowEx(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 10,
                              60, 22, parent, nullptr, nullptr, nullptr);
    HWND group = CreateWindowEx(0, u"BUTTON", u"G", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 50,
                                100, 60, parent, nullptr, nullptr, nullptr);
    SetFocus(def);
    win::input::DrainQueue();
    POINT o;
    int w, h, stride;
    // The lambda reads this same px buffer with each window's own offset, so both windows are read
    // from the one surface.
    uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(def, &o), &w, &h, &stride);
    auto at = [&](HWND hwnd, int x, int y) {
        POINT off;
        win::GetWindowSurface(hwnd, &off);
        return px[(y + off.y) * (stride / 4) + x + off.x] & 0xFFFFFF;
    };
    // The default button's extra black frame, then the raised edge.
    EXPECT_EQ(at(def, 0, 0), 0x000000u);
    EXPECT_EQ(at(def, 59, 21), 0x000000u);
    EXPECT_EQ(at(def, 2, 2), 0xFFFFFFu);
    // The focus rectangle: dotted, every other pixel inverted.
    int dotted = 0;
    // Row 4 from x = 4 to 55 is 52 pixels; every other one differs from the 0xC0C0C0 face, about
    // 26.
    for (int x = 4; x < 56; ++x) dotted += at(def, x, 4) != 0xC0C0C0u;
    EXPECT_NEAR(dotted, 26, 1);
    // A group box keeps whatever its inside held.
    HDC dc = GetDC(group);
    // Paints a marker inside the group box, then repaints it without erasing.
    SetPixel(dc, 50, 30, RGB(1, 2, 3));
    ReleaseDC(group, dc);
    InvalidateRect(group, nullptr, false);
    win::input::DrainQueue();
    // The marker survives the repaint, so the box does not fill its inside.
    EXPECT_EQ(at(group, 50, 30), 0x010203u);
    // The parent was asked for colours with the paint DC, with the message
    // of each class.
    ASSERT_FALSE(g_colourAsks.empty());
    // The first request came from the default button, painted before the group box.
    EXPECT_EQ(g_colourAsks.front().first, WM_CTLCOLORBTN);
}

}  // namespace
