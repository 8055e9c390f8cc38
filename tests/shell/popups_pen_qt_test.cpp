// The pop-ups of the program through its real window, with Qt's own pen
// events, on both screen shapes at scale 1 and 2: a cascade of 30 bookmarks
// and one of 30 layers reached to their last entries by their scroll arrows
// (and the tap that opens the bookmarks choosing none), the Location page's
// distance units reached to the last, a Yes/No box with a long text
// answered with the pen, the calendar of a date field at the bottom of a
// form page, a field of a form page wider than the screen, Zoom To Layer on
// empty layers, and the position window's satellites on a receiver of two
// systems.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/xml_node.h"
#include "gps/gps.h"
#include "gps/position_window.h"
#include "map/services/preferences.h"
#include "platform/win/menu.h"
#include "platform/win/menu_window.h"
#include "resources/zres.h"
#include "shell/forms/forms.h"
#include "shell/options/options_sheet.h"
#include "tests/gps/pty_test_util.h"
#include "tests/shell/pen_display_fixture.h"

namespace {

constexpr UINT kCmdExtentMenu = 1003;  // its drop-down holds Bookmarks
constexpr UINT kCmdZoomMenu = 1014;    // its drop-down holds Zoom To Layer

class PopupsPen : public PenDisplay {
protected:
    // The shown menu windows, the root first.
    static std::vector<HWND> Menus() {
        std::vector<HWND> out;
        for (HWND h : GetTopLevelWindows())
            if (GetClassNameText(h) == u"#32768" && IsWindowVisible(h)) out.push_back(h);
        return out;
    }
    // The deepest open menu (null when none is open).
    static HWND Deepest() {
        const std::vector<HWND> menus = Menus();
        return menus.empty() ? nullptr : menus.back();
    }
    // The visible tool bar holding the command, and its button's index.
    std::pair<HWND, int> BarButton(UINT command) const {
        std::pair<HWND, int> found{nullptr, -1};
        std::function<void(HWND)> walk = [&](HWND parent) {
            for (HWND c = GetWindow(parent, GW_CHILD); c && !found.first;
                 c = GetWindow(c, GW_HWNDNEXT)) {
                if (GetClassNameText(c) == TOOLBARCLASSNAME && IsWindowVisible(c)) {
                    const int i = static_cast<int>(SendMessage(c, TB_COMMANDTOINDEX, command, 0));
                    if (i >= 0) found = {c, i};
                }
                walk(c);
            }
        };
        walk(Frame());
        return found;
    }
    // A tap on the drop-down arrow of the bar's button (a tap on the chevron
    // first when the bar has no room for it), then on the item at `index`
    // of the menu it opens; the steps after run with the menus open.
    Hand& OpenAndTapItem(Hand& hand, UINT command, int index) {
        auto [bar, i] = BarButton(command);
        EXPECT_NE(bar, nullptr) << "no button " << command;
        if (!bar) return hand;
        const int overflowed = win::ToolbarFirstOverflowed(bar);
        if (overflowed >= 0 && i >= overflowed) {
            // Through the chevron's menu: its item opens the drop-down.
            RECT r{};
            GetClientRect(bar, &r);
            const POINT chevron{r.right - Px(4), r.bottom / 2};
            hand.Tap(bar, chevron);
            hand.TapOn([this, i, overflowed] { return ItemOf(Deepest(), i - overflowed); });
        } else {
            RECT r{};
            SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
            hand.Tap(bar, POINT{r.right - Px(3), (r.top + r.bottom) / 2});
        }
        return hand.TapOn([this, index] { return ItemOf(Deepest(), index); });
    }
    // The middle of a menu item as a point in its window's client area (a
    // point off every window when it is not in sight).
    std::pair<HWND, POINT> ItemOf(HWND menu, int index) const {
        RECT r{};
        if (!menu || !win::MenuWindowItemRect(menu, index, &r)) {
            ADD_FAILURE() << "item " << index << " is not in sight";
            return {Frame(), POINT{-Px(50), -Px(50)}};
        }
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(menu, &p);
        return {menu, p};
    }
    std::pair<HWND, POINT> DownArrowOf(HWND menu) const {
        RECT r{};
        if (!menu || !win::MenuWindowArrowRect(menu, 1, &r)) {
            ADD_FAILURE() << "the menu has no scroll arrows";
            return {Frame(), POINT{-Px(50), -Px(50)}};
        }
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(menu, &p);
        return {menu, p};
    }
    // Whether the item shows whole, and lies inside the screen.
    static bool ShownWhole(HWND menu, int index) {
        RECT r{};
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        DeleteDC(dc);
        return win::MenuWindowItemRect(menu, index, &r) && r.bottom - r.top >= tm.tmHeight &&
               r.top >= 0 && r.bottom <= GetSystemMetrics(SM_CYSCREEN);
    }
    static bool InsideScreen(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return r.left >= 0 && r.top >= 0 && r.right <= GetSystemMetrics(SM_CXSCREEN) &&
               r.bottom <= GetSystemMetrics(SM_CYSCREEN);
    }
    static bool Same(const CDoubleRect& a, const CDoubleRect& b) {
        return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
    }
    void KeepMenus(const std::string& name) const {
        const std::vector<HWND> menus = Menus();
        if (!menus.empty()) KeepWindow(menus.back(), name);
    }
    static HMENU MenuOf(HWND menuWindow) {
        return reinterpret_cast<HMENU>(SendMessage(menuWindow, MN_GETHMENU, 0, 0));
    }
    static int LastIndexOf(HWND menuWindow) { return GetMenuItemCount(MenuOf(menuWindow)) - 1; }
    static WString MenuText(HWND menuWindow, int index) {
        WChar buf[256] = {};
        GetMenuString(MenuOf(menuWindow), static_cast<UINT>(index), buf, 255, MF_BYPOSITION);
        return buf;
    }
    // Taps on the last menu's lower arrow (`taps` times), then on its last
    // item, seen first to show whole inside the screen.
    void ScrollToTheEndAndTap(Hand& hand, int taps, bool* shown, const std::string& name) {
        for (int k = 0; k < taps; ++k) hand.TapOn([this] { return DownArrowOf(Deepest()); });
        hand.Then([this, shown, name] {
            const HWND cascade = Deepest();
            *shown = cascade && InsideScreen(cascade) && ShownWhole(cascade, LastIndexOf(cascade));
            if (cascade) lastText_ = MenuText(cascade, LastIndexOf(cascade));
            if (cascade) lastId_ = GetMenuItemID(MenuOf(cascade), LastIndexOf(cascade));
            KeepMenus(name);
        });
        hand.TapOn([this] { return ItemOf(Deepest(), Deepest() ? LastIndexOf(Deepest()) : 0); });
    }

    // The forms of a configuration's FORMS element, from a file of the
    // documents folder; null when they cannot be read.
    std::unique_ptr<CForms> ReadForms(const std::string& file, const std::string& content) {
        std::filesystem::create_directories(Host("Docs"));
        std::ofstream(Host("Docs/" + file), std::ios::binary) << content;
        CXmlDocument xml;
        if (!xml.LoadFile(u"\\Docs\\" + text::FromUtf8(file)) || !xml.GetRoot()) return nullptr;
        auto forms = std::make_unique<CForms>(nullptr);
        forms->ReadForms(xml.GetRoot()->FindChild(u"FORMS"), 1033);
        return forms->GetAt(0) ? std::move(forms) : nullptr;
    }

    WString lastText_;  // the last item's text and command, as the pen chose it
    UINT lastId_ = 0;
};

// A map with 30 bookmarks, each a box of its own: one tap on "Bookmarks"
// opens their cascade and leaves the map where it was; the cascade lies
// inside the screen and its lower arrow brings the 30th into sight, which a
// tap then chooses.
TEST_F(PopupsPen, TheThirtiethBookmarkIsChosenByScrollingAndTheOpeningTapChoosesNone) {
    CBookmarkList& marks = frame_->GetBookmarks();
    marks.RemoveBookmarks(true);
    const CDoubleRect e0 = view_->GetExtent();
    const double w = e0.xmax - e0.xmin, h = e0.ymax - e0.ymin;
    for (int i = 1; i <= 30; ++i) {
        const double x = e0.xmin + w * i / 40.0, y = e0.ymin + h * i / 40.0;
        marks.Add(u"Mark " + text::IntToText(i), CDoubleRect(x, y, x + w / 50, y + h / 50), false);
    }
    bool afterOpening = false, twoOpen = false, shown = false;
    Hand hand = MakeHand();
    OpenAndTapItem(hand, kCmdExtentMenu, 2);  // "Bookmarks"
    hand.Then([&] {
        twoOpen = Menus().size() == 2;
        afterOpening = Same(view_->GetExtent(), e0);
        KeepMenus("bookmarks_opened");
        if (!twoOpen) return;
        ScrollToTheEndAndTap(hand, 30, &shown, "bookmarks_scrolled");
    });
    hand.Play();
    Settle();
    EXPECT_TRUE(twoOpen) << "the tap on Bookmarks closed the menus";
    EXPECT_TRUE(afterOpening) << "the tap on Bookmarks chose a bookmark";
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Menus().empty());
    CDoubleRect want;
    ASSERT_TRUE(marks.GetExtentByName(u"Mark 30", want));
    const CDoubleRect e1 = view_->GetExtent();
    EXPECT_NEAR((e1.xmin + e1.xmax) / 2, (want.xmin + want.xmax) / 2, w / 1000);
    EXPECT_NEAR((e1.ymin + e1.ymax) / 2, (want.ymin + want.ymax) / 2, h / 1000);
    Keep(Shown(), "thirtieth_bookmark");
}

// A map of 30 more layers, each a short line of its own place: Zoom To
// Layer's cascade lies inside the screen, its lower arrow brings its last
// layer into sight, and a tap there chooses it.
TEST_F(PopupsPen, ZoomToLayerReachesItsLastLayerByScrolling) {
    const CDoubleRect e0 = view_->GetExtent();
    const double w = e0.xmax - e0.xmin, h = e0.ymax - e0.ymin;
    std::string make = "mkdir -p '" + Host("Docs/Z") + "' && cd '" + Host("Docs/Z") + "'";
    for (int i = 1; i <= 30; ++i) {
        char line[256];
        const double x = e0.xmin + w * i / 40.0, y = e0.ymin + h * i / 40.0;
        std::snprintf(
            line, sizeof line,
            " && shpcreate layer%02d arc >/dev/null && dbfcreate layer%02d -n ID 4 0 >/dev/null"
            " && shpadd layer%02d %.6f %.6f %.6f %.6f >/dev/null && dbfadd layer%02d.dbf %d "
            ">/dev/null",
            i, i, i, x, y, x + w / 50, y + h / 50, i, i);
        make += line;
        // In the sample map's own coordinate system.
        std::snprintf(line, sizeof line, "layer%02d.prj", i);
        make += " && cp '" + Host("Maps/Lines.prj") + "' " + line;
    }
    ASSERT_EQ(std::system(make.c_str()), 0);
    CMapDoc* doc = app_->GetMapDocument();
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\Docs\\Z\\layer%02d.shp", i);
        CLayer* layer = nullptr;
        ASSERT_TRUE(doc->AddLayerFromPath(text::FromUtf8(name), &layer)) << name;
    }
    Settle();
    bool opened = false, shown = false;
    Hand hand = MakeHand();
    OpenAndTapItem(hand, kCmdZoomMenu, 1);  // "Zoom To Layer"
    hand.Then([&] {
        opened = Menus().size() == 2;
        KeepMenus("zoom_to_layer_opened");
        if (opened) ScrollToTheEndAndTap(hand, 40, &shown, "zoom_to_layer_scrolled");
    });
    hand.Play();
    Settle();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Menus().empty());
    // The pen chose the last entry's command.
    ASSERT_FALSE(win::PopupMenuLog().empty());
    EXPECT_EQ(win::PopupMenuLog().back().chosen, lastId_);
    Keep(Shown(), "zoomed_to_last_layer");
}

// The Location page's distance units: a tap on its field opens the list
// inside the screen (above the field where there is no room below), its
// scroll arrow reaches the last unit and a tap chooses it.
TEST_F(PopupsPen, TheLocationPagesDistanceUnitsReachTheirLastUnit) {
    int count = 0, chosen = -2;
    bool inside = false, overField = true;
    win::PushModalHook([&](HWND sheet) {
        SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(COptionsSheet::kLocation), 0);
        Settle();
        HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        HWND combo = page ? GetDlgItem(page, IDC_LOCATION_UNIT) : nullptr;
        if (!combo) {
            PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // The page scrolled to its end when it is cut to the screen.
        for (HWND w = GetParent(combo); w;
             w = (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
            if (GetWindowLongPtr(w, GWL_STYLE) & WS_VSCROLL) {
                DragThumbToTheEnd(w);
                break;
            }
        count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
        RECT field{};
        GetClientRect(combo, &field);
        HandOn(combo).Tap(combo, POINT{field.right - Px(6), field.bottom / 2}).Play();
        HWND list = nullptr;
        for (HWND h : GetTopLevelWindows())
            if (GetClassNameText(h) == u"ComboLBox" && IsWindowVisible(h)) list = h;
        if (list) {
            RECT wr{}, fr{};
            GetWindowRect(list, &wr);
            GetWindowRect(combo, &fr);
            inside = InsideScreen(list);
            overField = !(wr.top >= fr.bottom || wr.bottom <= fr.top);
            RECT c{};
            GetClientRect(list, &c);
            const int bar = GetSystemMetrics(SM_CXVSCROLL);
            Hand taps = HandOn(list);
            for (int i = 0; i < count; ++i)
                taps.Tap(list, POINT{c.right + bar / 2, c.bottom - bar / 2});
            taps.Play();
            KeepWindow(list, "location_units_scrolled");
            if (inside) HandOn(list).Tap(list, POINT{c.right / 2, c.bottom - Px(13) / 2}).Play();
        }
        chosen = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
        KeepWindow(page, "location_units_chosen");
        PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    MakeHand().Then([&] { PostMessage(Frame(), WM_COMMAND, ID_TOOLS_OPTIONS, 0); }).Play();
    Settle();
    win::ClearModalHooks();
    ASSERT_GT(count, 3);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(overField);
    EXPECT_EQ(chosen, count - 1);
}

// A script's Yes/No question of 2,000 characters: the box lies inside the
// screen with its No button, which the pen presses.
TEST_F(PopupsPen, ALongYesNoBoxIsAnsweredNoWithThePen) {
    WString question;
    for (int i = 1; question.size() < 2000; ++i)
        question +=
            u"Line " + text::IntToText(i) + u" of the question the script asks, which goes on. ";
    question += u"Go on?";
    int answer = 0;
    bool noInside = false;
    Hand hand = MakeHand();
    hand.Then([&] {
        QTimer::singleShot(0, [&] {
            answer = MessageBox(Frame(), question.c_str(), u"Zarnip", MB_YESNO | MB_ICONQUESTION);
        });
    });
    hand.Then([] {});
    hand.Then([&] {
        HWND box = FindWindow(u"ZnMessageBox", nullptr);
        HWND no = box ? GetDlgItem(box, IDNO) : nullptr;
        noInside = box && no && InsideScreen(box) && InsideScreen(no);
        if (box) KeepWindow(box, "long_yes_no_box");
    });
    hand.TapOn([&]() -> std::pair<HWND, POINT> {
        HWND box = FindWindow(u"ZnMessageBox", nullptr);
        HWND no = box ? GetDlgItem(box, IDNO) : nullptr;
        if (!no || !noInside) {
            // Out of the pen's reach: Enter ends the box so the test goes on.
            if (box) PostMessage(box, WM_KEYDOWN, VK_RETURN, 0);
            return {Frame(), POINT{-Px(50), -Px(50)}};
        }
        RECT r{};
        GetClientRect(no, &r);
        return {no, POINT{r.right / 2, r.bottom / 2}};
    });
    hand.Play();
    Settle();
    EXPECT_TRUE(noInside);
    EXPECT_EQ(answer, IDNO);
}

// A form page taller than the screen with a date field at its bottom: the
// page scrolled to its end with the pen, the field's calendar opens inside
// the screen, off the field, and a tap takes the 31st.
TEST_F(PopupsPen, TheCalendarOfADateFieldAtTheBottomOfAFormPagePicksTheThirtyFirst) {
    const std::unique_ptr<CForms> forms = ReadForms(
        "form.xml",
        "<X><FORMS><FORM name=\"F\" caption=\"Survey\"><PAGE caption=\"Visit\" width=\"150\" "
        "height=\"250\"><LABEL caption=\"Visited\" x=\"4\" y=\"238\" width=\"40\" "
        "height=\"10\"/><DATETIME x=\"46\" y=\"236\" width=\"90\" format=\"yyyy-MM-dd\"/>"
        "</PAGE></FORM></FORMS></X>");
    ASSERT_NE(forms, nullptr);
    bool inside = false, overField = true, found = false;
    SYSTEMTIME got{};
    win::PushModalHook([&](HWND sheet) {
        Settle();
        HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        HWND picker = nullptr;
        std::function<void(HWND)> walk = [&](HWND parent) {
            for (HWND c = GetWindow(parent, GW_CHILD); c && !picker;
                 c = GetWindow(c, GW_HWNDNEXT)) {
                if (GetClassNameText(c) == DATETIMEPICK_CLASS) picker = c;
                walk(c);
            }
        };
        walk(page ? page : sheet);
        if (!picker) {
            PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        found = true;
        for (HWND w = GetParent(picker); w;
             w = (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
            if (GetWindowLongPtr(w, GWL_STYLE) & WS_VSCROLL) {
                DragThumbToTheEnd(w);
                break;
            }
        SYSTEMTIME day{};
        day.wYear = 2026;
        day.wMonth = 1;
        day.wDay = 15;
        SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
        RECT field{};
        GetClientRect(picker, &field);
        HandOn(picker).Tap(picker, POINT{field.right - Px(5), field.bottom / 2}).Play();
        HWND cal = nullptr;
        for (HWND h : GetTopLevelWindows())
            if (GetClassNameText(h) == MONTHCAL_CLASS && IsWindowVisible(h)) cal = h;
        if (cal) {
            RECT wr{}, fr{}, c{};
            GetWindowRect(cal, &wr);
            GetWindowRect(picker, &fr);
            GetClientRect(cal, &c);
            inside = InsideScreen(cal);
            overField = !(wr.top >= fr.bottom || wr.bottom <= fr.top);
            KeepWindow(cal, "form_date_calendar");
            // January 2026 begins on a Thursday: the 31st is the last
            // column (Saturday) of the fifth week, below the title and weekday rows.
            const int cell = (c.right - 2) / 7, row = (c.bottom - 2) / 8;
            // (A tap off it closes it.) The calendar ends on the pen-down:
            // the pen comes up over the picker's window.
            POINT at = inside ? POINT{1 + 6 * cell + cell / 2, 1 + 6 * row + row / 2}
                              : POINT{-Px(20), -Px(20)};
            HandOn(cal).Press(cal, at).Play();
            ClientToScreen(cal, &at);
            ScreenToClient(picker, &at);
            HandOn(picker).Release(picker, at).Play();
        }
        SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
        KeepWindow(sheet, "form_date_picked");
        PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    forms->GetAt(0)->RunModal();
    Settle();
    win::ClearModalHooks();
    EXPECT_TRUE(found);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(overField);
    EXPECT_EQ(got.wDay, 31);
}

// Zoom To Layer on a layer without features (the sample's Points, Lines and
// Polygons, each twice) leaves the map as it was and says why in the status
// bar, whole; on the block groups it zooms as before. (Mended: the view
// went to a blank map about 0,0 without a word.)
TEST_F(PopupsPen, ZoomToAnEmptyLayerLeavesTheMapAndSaysWhy) {
    auto choose = [&](const WString& layer) {
        Hand hand = MakeHand();
        OpenAndTapItem(hand, kCmdZoomMenu, 1);  // "Zoom To Layer"
        hand.TapOn([this, layer]() -> std::pair<HWND, POINT> {
            const HWND cascade = Deepest();
            for (int i = 0; cascade && i <= LastIndexOf(cascade); ++i)
                if (MenuText(cascade, i) == layer) return ItemOf(cascade, i);
            ADD_FAILURE() << "no item " << Narrow(layer);
            return {Frame(), POINT{-Px(50), -Px(50)}};
        });
        hand.Play();
        Settle();
    };
    for (const WChar* layer : {u"Points", u"Lines", u"Polygons", u"Points", u"Lines"}) {
        SCOPED_TRACE(Narrow(layer));
        const CDoubleRect e0 = view_->GetExtent();
        const QImage before = ViewPicture(Shown());
        choose(layer);
        EXPECT_TRUE(Menus().empty());
        EXPECT_TRUE(Same(view_->GetExtent(), e0));
        EXPECT_EQ(ViewPicture(Shown()), before);
        const Pane status = StatusPane(0);
        EXPECT_EQ(status.text, WString(u"Layer '") + layer + u"' has no features.");
        EXPECT_LE(status.needed, status.room) << Narrow(status.text);
        Keep(Shown(), "zoom_to_empty_layer");
    }
    const CDoubleRect e0 = view_->GetExtent();
    choose(u"Block groups");
    EXPECT_FALSE(Same(view_->GetExtent(), e0));
}

// The position window on a receiver of two systems (the u-blox log: 13 GPS
// and 10 GLONASS satellites in view), its accuracy field switched to SATS
// with the pen: satellites used and in view as gpsd reads the same log.
// (Mended: in view were the last system's only, "12/10".)
TEST_F(PopupsPen, ThePositionWindowCountsTheSatellitesOfEverySystem) {
    constexpr const char* kLog = "neo-m8n.log";
    // gpsd's last sky view with its satellites, and its count of those used
    // after the log's last GGA (the sentence that gives the count).
    int inView = -1, used = -1;
    {
        std::ifstream in(std::string(ZN_TEST_DATA) + "/gps/" + kLog + ".chk");
        bool afterGga = false;
        for (std::string line; std::getline(in, line);) {
            auto number = [&](const char* key) {
                const size_t at = line.find(std::string("\"") + key + "\":");
                return at == std::string::npos
                           ? -1
                           : std::atoi(line.c_str() + at + std::strlen(key) + 3);
            };
            if (line.find("\"satellites\"") != std::string::npos) inView = number("nSat");
            if (afterGga && number("uSat") >= 0) used = number("uSat");
            afterGga = line.rfind("$", 0) == 0 && line.compare(3, 4, "GGA,") == 0;
        }
    }
    ASSERT_EQ(inView, 23);
    const std::string want = std::to_string(used) + "/" + std::to_string(inView);

    Pty pty;
    setenv("ZARNIP_PORTS", ("COM1=" + pty.name).c_str(), 1);
    GetPreferences()->Data().gps.protocol = u"NMEA";
    GetPreferences()->Data().location.restore = 0;
    CGps gps;
    SetGps(&gps);
    auto window = [&]() -> HWND {
        CGpsPositionDlg* d = gps.PositionWindow().Dialog();
        return d ? d->GetSafeHwnd() : nullptr;
    };
    auto field = [&](int id) {
        return window() ? Narrow(GetWindowTextString(GetDlgItem(window(), id))) : std::string();
    };
    // The position window's button asks to turn the GPS on: Yes. Then a tap
    // on the accuracy field and on SATS, the eighth item of its menu.
    MakeHand()
        .Then([&] { PostMessage(Frame(), WM_COMMAND, ID_GPS_POSITIONWINDOW, 0); })
        .TapOn([]() -> std::pair<HWND, POINT> {
            HWND box = FindWindow(u"ZnMessageBox", nullptr);
            HWND yes = box ? GetDlgItem(box, IDYES) : nullptr;
            RECT r{};
            if (yes) GetClientRect(yes, &r);
            return {yes, Middle(r)};
        })
        .TapOn([&]() -> std::pair<HWND, POINT> {
            HWND label = window() ? GetDlgItem(window(), IDC_POSITION_ACCURACY_LABEL) : nullptr;
            RECT r{};
            if (label) GetClientRect(label, &r);
            return {label, Middle(r)};
        })
        .TapOn([this] { return ItemOf(Deepest(), 7); })
        .Play();
    Settle();
    ASSERT_TRUE(gps.IsGpsActive());
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(field(IDC_POSITION_ACCURACY_LABEL), "SATS");
    // The log is fed while the program answers: its port takes no more than
    // the program has acknowledged, so a log written whole first may wait
    // for ever on a full terminal queue.
    const std::string log = GpsLogBody(kLog);
    size_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((sent < log.size() || field(IDC_POSITION_ACCURACY) != want) &&
           std::chrono::steady_clock::now() < end) {
        sent = pty.SendMore(log, sent);
        MakeHand().Play();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(field(IDC_POSITION_ACCURACY), want);
    KeepWindow(window(), "position_window_sats");
    gps.ClosePositionWindow();
    gps.Close();
    Settle();
    SetGps(&gps_);
    unsetenv("ZARNIP_PORTS");
}

// A form page wider and taller than every screen, with a field across its
// whole width: the page scrolls under its bar, and the field ends inside
// the page's client area, clear of the bar. (Mended: the field's right end
// lay under the bar, out of reach.)
TEST_F(PopupsPen, AFieldOfAFormPageWiderThanTheScreenKeepsClearOfTheBar) {
    const std::unique_ptr<CForms> forms = ReadForms(
        "wide.xml",
        "<X><FORMS><FORM name=\"F\" caption=\"Survey\"><PAGE caption=\"Visit\" width=\"240\" "
        "height=\"300\"><LABEL caption=\"Notes\" x=\"4\" y=\"4\" width=\"40\" "
        "height=\"10\"/><EDIT x=\"4\" y=\"18\" width=\"232\" height=\"12\"/></PAGE></FORM>"
        "</FORMS></X>");
    ASSERT_NE(forms, nullptr);
    bool scrolls = false, found = false, clear = false;
    win::PushModalHook([&](HWND sheet) {
        Settle();
        HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        HWND edit = nullptr;
        std::function<void(HWND)> walk = [&](HWND parent) {
            for (HWND c = GetWindow(parent, GW_CHILD); c && !edit; c = GetWindow(c, GW_HWNDNEXT)) {
                if (text::EqualsNoCase(GetClassNameText(c), u"Edit")) edit = c;
                walk(c);
            }
        };
        walk(page ? page : sheet);
        if (edit) {
            found = true;
            HWND holder = GetParent(edit);
            scrolls = (GetWindowLongPtr(holder, GWL_STYLE) & WS_VSCROLL) != 0;
            RECT field{}, client{};
            GetWindowRect(edit, &field);
            GetClientRect(holder, &client);
            MapWindowPoints(holder, nullptr, reinterpret_cast<POINT*>(&client), 2);
            clear = field.left >= client.left && field.right <= client.right &&
                    field.right <= GetSystemMetrics(SM_CXSCREEN);
            KeepWindow(sheet, "wide_form_page");
        }
        PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    forms->GetAt(0)->RunModal();
    Settle();
    win::ClearModalHooks();
    EXPECT_TRUE(found);
    EXPECT_TRUE(scrolls);
    EXPECT_TRUE(clear);
}

}  // namespace
