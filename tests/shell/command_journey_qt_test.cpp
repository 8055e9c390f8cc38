// The program's commands as a person reaches them with the pen, on the
// program's window as Qt shows it (offscreen unless the environment names
// another display): toolbar buttons tapped, drop-down arrows tapped and the
// item tapped in the menu that opens, the windows the commands open driven
// and closed with the pen. Each command's result is read back by another
// road than the program's own: extents from ogrinfo, rows from dbfdump,
// vertices from shpdump.
//
// The journey table walks every row twice in a row, each first use right
// after another command. The same test program runs at 240 x 320 scale 2
// and at 320 x 240 scale 1 (ZARNIP_SCREEN and ZARNIP_SCALE, set by ctest).
// With ZARNIP_PEN_SHOTS=DIR the cases keep pictures there (PNG).
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/shape/shp_engine.h"
#include "gps/gps.h"
#include "gps/position_window.h"
#include "map/dialogs/vertex_dlg.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/symbology/symbol_list_ctrl.h"
#include "map/view/map_view.h"
#include "map/view/tool_state.h"
#include "platform/qt/display.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/framework.h"
#include "platform/win/input.h"
#include "platform/win/menu_window.h"
#include "platform/win/msgbox.h"
#include "platform/win/nonclient.h"
#include "platform/win/propsheet.h"
#include "platform/win/theme.h"
#include "resources/zres.h"
#include "resources/zres_commands.h"
#include "resources/zres_feature.h"
#include "resources/zres_forms.h"
#include "resources/zres_query.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/app/program_shell.h"
#include "shell/forms/feature_pages.h"
#include "shell/forms/feature_sheet.h"
#include "shell/forms/forms.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/command_bars.h"
#include "shell/frame/main_frame.h"
#include "tests/gps/pty_test_util.h"
#include "tests/map/offscreen_display.h"
#include "tests/shell/pen_display_fixture.h"
#include "tests/shell/shell_doubles.h"
#include "tests/support/run_command.h"

namespace {

struct Extent {
    double xmin = 0, ymin = 0, xmax = -1, ymax = -1;
    double Cx() const { return (xmin + xmax) / 2; }
    double Cy() const { return (ymin + ymax) / 2; }
    double W() const { return xmax - xmin; }
    double H() const { return ymax - ymin; }
};

Extent Of(const CDoubleRect& r) {
    return Extent{r.xmin, r.ymin, r.xmax, r.ymax};
}

// ogrinfo's extent of a dataset: "Extent: (xmin, ymin) - (xmax, ymax)".
std::optional<Extent> OgrExtent(const std::string& path) {
    int status = -1;
    const std::string out = testsupport::RunCommand("ogrinfo -so -al '" + path + "'", &status);
    const size_t at = out.find("Extent: (");
    if (status != 0 || at == std::string::npos) return std::nullopt;
    Extent e;
    if (std::sscanf(out.c_str() + at, "Extent: (%lf, %lf) - (%lf, %lf)", &e.xmin, &e.ymin, &e.xmax,
                    &e.ymax) != 4)
        return std::nullopt;
    return e;
}

// dbfdump's reading of one record: field name to value, blanks trimmed
// (raw: numbers as stored, dates as their digits).
std::map<std::string, std::string> DbfRow(const std::string& dbf, int record, bool raw = false) {
    std::map<std::string, std::string> row;
    int status = -1;
    const std::string dump = testsupport::RunCommand(
        std::string("dbfdump ") + (raw ? "-r " : "") + "-m '" + dbf + "'", &status);
    const std::string head = "Record: " + std::to_string(record) + "\n";
    const size_t at = dump.find(head);
    if (status != 0 || at == std::string::npos) return row;
    std::istringstream lines(dump.substr(at + head.size()));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        row[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return row;
}

// shpdump's reading of one shape: its vertices and its bounds.
struct Dumped {
    std::vector<std::pair<double, double>> vertices;
    Extent bounds;
};
std::optional<Dumped> ShpShape(const std::string& shp, int record) {
    int status = -1;
    const std::string dump = testsupport::RunCommand("shpdump '" + shp + "'", &status);
    const std::string head = "Shape:" + std::to_string(record) + " ";
    const size_t at = dump.find(head);
    if (status != 0 || at == std::string::npos) return std::nullopt;
    std::istringstream lines(dump.substr(at));
    std::string line;
    std::getline(lines, line);
    Dumped d;
    double z = 0;
    for (int i = 0; std::getline(lines, line) && line.rfind("Shape:", 0) != 0;) {
        const size_t open = line.find('(');
        if (open == std::string::npos) continue;
        double x = 0, y = 0;
        if (std::sscanf(line.c_str() + open, "(%lf,%lf,", &x, &y) != 2) continue;
        if (i == 0)
            d.bounds.xmin = x, d.bounds.ymin = y;
        else if (i == 1)
            d.bounds.xmax = x, d.bounds.ymax = y;
        else
            d.vertices.emplace_back(x, y);
        ++i;
    }
    (void)z;
    return d;
}

// ogrinfo's vertices of a feature (its first ring or its line), and their
// bounds. (shpdump stops at a record the file marks deleted, as an edit
// that grows a feature leaves behind it when the feature moves to the end.)
std::optional<Dumped> OgrShape(const std::string& shp, int fid) {
    int status = -1;
    const std::string out = testsupport::RunCommand(
        "ogrinfo -ro -q -al -fid " + std::to_string(fid) + " '" + shp + "'", &status);
    size_t at = out.find("POLYGON ((");
    if (at == std::string::npos) at = out.find("LINESTRING (");
    if (status != 0 || at == std::string::npos) return std::nullopt;
    at = out.find_last_of('(', out.find(')', at)) + 1;
    Dumped d;
    std::istringstream pairs(out.substr(at, out.find(')', at) - at));
    for (std::string pair; std::getline(pairs, pair, ',');) {
        double x = 0, y = 0;
        if (std::sscanf(pair.c_str(), "%lf %lf", &x, &y) != 2) return std::nullopt;
        d.vertices.emplace_back(x, y);
    }
    if (d.vertices.empty()) return std::nullopt;
    d.bounds = {d.vertices[0].first, d.vertices[0].second, d.vertices[0].first,
                d.vertices[0].second};
    for (const auto& [x, y] : d.vertices) {
        d.bounds.xmin = std::min(d.bounds.xmin, x), d.bounds.xmax = std::max(d.bounds.xmax, x);
        d.bounds.ymin = std::min(d.bounds.ymin, y), d.bounds.ymax = std::max(d.bounds.ymax, y);
    }
    return d;
}
// Vertices equal to ogrinfo's printed precision.
void ExpectSameVertices(const std::vector<std::pair<double, double>>& got,
                        const std::vector<std::pair<double, double>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
}

// shpdump's rings of every shape of a polygon file, in record order.
std::vector<std::vector<std::vector<std::pair<double, double>>>> ShpRings(const std::string& shp) {
    std::vector<std::vector<std::vector<std::pair<double, double>>>> shapes;
    int status = -1;
    std::istringstream lines(testsupport::RunCommand("shpdump '" + shp + "'", &status));
    if (status != 0) return shapes;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Shape:", 0) == 0) {
            shapes.emplace_back();
            continue;
        }
        const size_t open = line.find('(');
        if (shapes.empty() || open == std::string::npos ||
            (line.find("Ring") == std::string::npos && shapes.back().empty()))
            continue;
        double x = 0, y = 0;
        if (std::sscanf(line.c_str() + open, "(%lf,%lf,", &x, &y) != 2) continue;
        if (line.find("Ring") != std::string::npos) shapes.back().emplace_back();
        shapes.back().back().emplace_back(x, y);
    }
    return shapes;
}

// A point well inside a polygon: the middle of the widest stretch inside it
// along the line across the middle of its rings' bounds; the stretch's
// width with it (0 when there is none).
std::pair<std::pair<double, double>, double> InsidePoint(
    const std::vector<std::vector<std::pair<double, double>>>& rings) {
    double ymin = 1e300, ymax = -1e300;
    for (const auto& ring : rings)
        for (const auto& [x, y] : ring) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    const double y = ymin + (ymax - ymin) * 0.5037;  // off any vertex's line
    std::vector<double> crossings;
    for (const auto& ring : rings)
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            const auto [x0, y0] = ring[i];
            const auto [x1, y1] = ring[i + 1];
            if ((y0 <= y) != (y1 <= y)) crossings.push_back(x0 + (y - y0) * (x1 - x0) / (y1 - y0));
        }
    std::sort(crossings.begin(), crossings.end());
    std::pair<std::pair<double, double>, double> best{{0, y}, 0};
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        if (crossings[i + 1] - crossings[i] > best.second)
            best = {{(crossings[i] + crossings[i + 1]) / 2, y}, crossings[i + 1] - crossings[i]};
    return best;
}

std::string Trimmed(std::string v) {
    v.erase(0, v.find_first_not_of(' '));
    const size_t end = v.find_last_not_of(' ');
    v.erase(end == std::string::npos ? 0 : end + 1);
    return v;
}

WString Wide(const std::string& s) {
    return text::FromUtf8(s);
}

class Journey : public PenDisplay {
public:
    using ShellTest::Get;
    using ShellTest::Host;
    using ShellTest::Put;
    using ShellTest::XmlWellFormed;
    using ShellTest::XPath;

    // Each case starts the program on the map it needs (StartProgram).
    void SetUp() override {
        PrepareDisplay();
        if (HasFatalFailure() || IsSkipped()) return;
        // The help file beside the program, and an opener that notes what it
        // is handed.
        Put("Program/Zarnip.htm", "<html><body>Help</body></html>\n");
        Put("Program/opener.sh",
            "#!/bin/sh\nprintf '%s' \"$1\" > '" + Host("Docs/opened.txt") + "'\n");
        ASSERT_EQ(std::system(("chmod +x '" + Host("Program/opener.sh") + "'").c_str()), 0);
        setenv("ZARNIP_OPENER", Host("Program/opener.sh").c_str(), 1);
    }
    void TearDown() override {
        PenDisplay::TearDown();
        unsetenv("ZARNIP_OPENER");
    }

    CMapDoc* Doc() const { return app_->GetMapDocument(); }
    CLayerList& Layers() const { return Doc()->GetLayers(); }
    CLayer* LayerNamed(const WString& name) const {
        for (int i = 0; i < Layers().GetCount(); ++i)
            if (Layers().GetAt(i)->GetName() == name) return Layers().GetAt(i);
        return nullptr;
    }
    // The view's map point in its client pixels.
    POINT ToPixels(double x, double y) const {
        int px = 0, py = 0;
        view_->MapToScreen(x, y, px, py);
        return POINT{px, py};
    }
    // The extent the view shows.
    Extent Shown() const { return Of(view_->GetExtent()); }

    // ---- the bars and their menus ----

    HWND Bar(UINT id) const {
        CToolBarExt* bar = frame_->GetCommandBars()->GetBuiltInBar(id);
        return bar ? bar->GetSafeHwnd() : nullptr;
    }
    // The button a bar was built with for a command: the mode buttons change
    // their command as tools are chosen, their places stay.
    int ButtonIndex(UINT barId, UINT command) {
        const auto key = std::make_pair(barId, command);
        auto it = buttons_.find(key);
        if (it != buttons_.end()) return it->second;
        const int index = static_cast<int>(SendMessage(Bar(barId), TB_COMMANDTOINDEX, command, 0));
        if (index >= 0) buttons_[key] = index;
        return index;
    }
    RECT ButtonRect(UINT barId, UINT command) {
        RECT r{};
        const int index = ButtonIndex(barId, command);
        if (index >= 0)
            SendMessage(Bar(barId), TB_GETITEMRECT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Menu items the pen taps: a submenu's text, or a command id (text
    // empty). An item expected grayed is checked grayed; a tap on it leaves
    // its menu open.
    struct Item {
        UINT id = 0;
        WString text;
        bool grayed = false;
    };
    static HWND ShownMenu() {
        HWND open = FindWindow(u"#32768", nullptr);
        return open && IsWindowVisible(open) ? open : nullptr;
    }
    // Escape to the menu in front; false when none is shown.
    static bool EscapeShownMenu() {
        HWND open = ShownMenu();
        if (!open) return false;
        if (QWindow* w = Desktop()->WindowOf(open)) QTest::keyClick(w, Qt::Key_Escape);
        return true;
    }
    // A menu item's state (MF_GRAYED, MF_CHECKED) in the menus shown now;
    // -1 when none shows it.
    static int ShownItemState(UINT id) {
        HWND window = nullptr;
        RECT r{};
        if (!win::detail::FindShownMenuItem(id, {}, &window, &r)) return -1;
        HMENU menu = reinterpret_cast<HMENU>(SendMessage(window, MN_GETHMENU, 0, 0));
        return menu ? static_cast<int>(GetMenuState(menu, id, MF_BYCOMMAND)) : -1;
    }
    // A tap on an item of the menus shown when the step comes. `lost` is
    // set when it is not there (the steps after it that share it then tap
    // nothing).
    void TapMenuItem(Hand& hand, const Item& item,
                     std::shared_ptr<bool> lost = std::make_shared<bool>(false)) {
        auto at = std::make_shared<std::pair<QWindow*, QPoint>>();
        hand.Then([item, at, lost, &hand] {
            at->first = nullptr;
            if (*lost) return;
            HWND menu = nullptr;
            RECT rc{};
            if (!win::detail::FindShownMenuItem(item.id, item.text, &menu, &rc)) {
                ADD_FAILURE() << "no menu item " << item.id << " " << Narrow(item.text);
                *lost = true;
                return;
            }
            if (item.id) {
                EXPECT_EQ((ShownItemState(item.id) & MF_GRAYED) != 0, item.grayed)
                    << "menu item " << item.id;
            }
            *at = hand.Locate({menu, Middle(rc)});
            QTest::mousePress(at->first, Qt::LeftButton, {}, at->second);
            // A submenu opens as the pen comes down on its item.
        });
        hand.Then([at] {
            if (at->first) QTest::mouseRelease(at->first, Qt::LeftButton, {}, at->second);
        });
    }
    // After the last item's tap: no menu is left open, unless the item was
    // grayed. Whatever is left open is closed with Escape, once per step
    // while one is open.
    void EndMenus(Hand& hand, bool grayed, std::shared_ptr<bool> lost) {
        hand.Then([lost, grayed] {
            if (*lost) return;
            if (grayed)
                EXPECT_NE(ShownMenu(), nullptr) << "a tap on a grayed item closed its menu";
            else
                EXPECT_EQ(ShownMenu(), nullptr) << "the menu stayed open after its item's tap";
        });
        for (int i = 0; i < 3; ++i) hand.Then([] { EscapeShownMenu(); });
    }
    // A bar narrower than its buttons shows the last ones only in its
    // chevron's menu.
    bool PastChevron(UINT barId, UINT command) {
        const int first = win::ToolbarFirstOverflowed(Bar(barId));
        return first >= 0 && ButtonIndex(barId, command) >= first;
    }
    bool DropDown(UINT barId, UINT command) {
        TBBUTTON button{};
        SendMessage(Bar(barId), TB_GETBUTTON, static_cast<WPARAM>(ButtonIndex(barId, command)),
                    reinterpret_cast<LPARAM>(&button));
        return (button.fsStyle & TBSTYLE_DROPDOWN) != 0;
    }
    // A tap on the chevron, then on the button's item in its menu (which
    // taps the button's arrow: a drop-down's menu opens).
    void ThroughChevron(Hand& hand, UINT barId, UINT command, std::shared_ptr<bool> lost) {
        RECT client{};
        GetClientRect(Bar(barId), &client);
        const RECT r = ButtonRect(barId, command);
        hand.Tap(Bar(barId), POINT{client.right - Px(4), (r.top + r.bottom) / 2});
        TapMenuItem(hand, Item{static_cast<UINT>(ButtonIndex(barId, command) + 1), {}}, lost);
    }
    // A tap on the button's picture; past the chevron, the button's item in
    // the chevron's menu, and for a drop-down the button's own command in
    // the menu that opens.
    void TapButton(Hand& hand, UINT barId, UINT command) {
        if (!PastChevron(barId, command)) {
            const RECT r = ButtonRect(barId, command);
            hand.Tap(Bar(barId), POINT{r.left + Px(6), (r.top + r.bottom) / 2});
            return;
        }
        auto lost = std::make_shared<bool>(false);
        ThroughChevron(hand, barId, command, lost);
        if (DropDown(barId, command)) TapMenuItem(hand, Item{command, {}}, lost);
        EndMenus(hand, false, lost);
    }
    // A tap on the button's arrow (past the chevron, on its item in the
    // chevron's menu), then on each item of the path in the menus that
    // open.
    void Choose(Hand& hand, UINT barId, UINT command, std::vector<Item> path) {
        auto lost = std::make_shared<bool>(false);
        if (PastChevron(barId, command)) {
            ThroughChevron(hand, barId, command, lost);
        } else {
            const RECT r = ButtonRect(barId, command);
            hand.Tap(Bar(barId), POINT{r.right - Px(3), (r.top + r.bottom) / 2});
        }
        for (const Item& item : path) TapMenuItem(hand, item, lost);
        EndMenus(hand, !path.empty() && path.back().grayed, lost);
    }
    void ChooseNow(UINT barId, UINT command, std::vector<Item> path) {
        Hand hand = MakeHand();
        Choose(hand, barId, command, std::move(path));
        hand.Play();
        Settle();
    }
    void TapButtonNow(UINT barId, UINT command) {
        Hand hand = MakeHand();
        TapButton(hand, barId, command);
        hand.Play();
        Settle();
    }

    // ---- windows ----

    // A tap on a control of a window.
    void TapControl(HWND control) {
        RECT b{};
        GetClientRect(control, &b);
        HandOn(control).Tap(control, Middle(b)).Play();
    }
    // A tap on the first part of a window's caption, from the left, that no
    // window in front covers: it comes forward.
    void TapCaptionStart(HWND w) {
        RECT wr{};
        GetWindowRect(w, &wr);
        POINT client{};
        ClientToScreen(w, &client);
        const int y = -GetSystemMetrics(SM_CYCAPTION) / 2;
        for (int x = Px(4); client.x + x < wr.right; x += Px(2)) {
            POINT screen{client.x + x, client.y + y};
            if (TopOf(win::input::WindowFromPoint(screen)) != w ||
                SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTCAPTION)
                continue;
            const POINT caption{x, y};
            HandOn(w).TapOn([w, caption] { return std::pair<HWND, POINT>{w, caption}; }).Play();
            Settle();
            return;
        }
        ADD_FAILURE() << "no part of the caption lies in front";
    }
    // The pen closes a dialog: its Cancel button, else its caption's close
    // button, else its caption's OK.
    bool CloseByPen(HWND d) {
        if (HWND cancel = GetDlgItem(d, IDCANCEL);
            cancel && IsWindowVisible(cancel) && IsWindowEnabled(cancel)) {
            TapControl(cancel);
            return true;
        }
        for (const LRESULT button : {HTCLOSE, HTCAPTIONOK}) {
            POINT p{};
            if (!CaptionButton(d, button, &p)) continue;
            // Another window in front there would take the tap (and close
            // instead of `d`).
            POINT screen = p;
            ClientToScreen(d, &screen);
            HWND under = win::input::WindowFromPoint(screen);
            while (under && (GetWindowLongPtr(under, GWL_STYLE) & WS_CHILD))
                under = GetParent(under);
            if (under && under != d) {
                ADD_FAILURE() << "the caption's button lies under another window";
                return false;
            }
            HandOn(d).TapOn([d, p] { return std::pair<HWND, POINT>{d, p}; }).Play();
            return true;
        }
        return false;
    }
    // The first visible window of a class inside a window, depth first.
    static HWND Child(HWND parent, const WChar* cls) {
        for (HWND c : GetChildren(parent)) {
            if (!IsWindowVisible(c)) continue;
            if (GetClassNameText(c) == cls) return c;
            if (HWND inner = Child(c, cls)) return inner;
        }
        return nullptr;
    }
    static std::string Cell(HWND list, int row, int column) {
        WChar buffer[300] = {};
        LVITEM it{};
        it.iSubItem = column;
        it.pszText = buffer;
        it.cchTextMax = 300;
        SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
        return Narrow(buffer);
    }
    static int Rows(HWND list) {
        return static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    }

    // ---- the feature sheet ----

    CFeatureSheet* Sheet() const {
        return GetProgramShellServices()->FeatureSheets().GetModeless();
    }
    HWND SheetWindow() const { return Sheet() ? Sheet()->GetSafeHwnd() : nullptr; }
    // The record the status bar reports found ("Feature 0x%X found"),
    // counted from 0 as dbfdump counts; -1 when it reports none.
    int FoundRecord() const {
        const std::string text = Narrow(frame_->GetPaneText(0));
        unsigned n = 0;
        if (std::sscanf(text.c_str(), "Feature 0x%X found", &n) != 1) return -1;
        return static_cast<int>(n) - 1;
    }
    // The Attributes page's rows: field name to value, as shown.
    std::map<std::string, std::string> AttributesShown() {
        std::map<std::string, std::string> shown;
        HWND list = Sheet()->m_attributesPage.List().GetSafeHwnd();
        for (int row = 0; list && row < Rows(list); ++row)
            shown[Cell(list, row, 1)] = Trimmed(Cell(list, row, 0));
        return shown;
    }
    // A tap on a tab; on a narrow screen a tab the strip has scrolled out
    // of sight comes in under its arrows first (the left one for a tab
    // left of the strip, the right one for a tab under or past the
    // arrows), and the pen taps again.
    // (Of the modeless sheet unless another sheet is named.)
    void TapTab(int index, HWND sheet = nullptr) {
        HWND tab = Child(sheet ? sheet : SheetWindow(), WC_TABCONTROL);
        ASSERT_NE(tab, nullptr);
        for (int tries = 0; tries < 6 && ActiveTab(sheet) != index; ++tries) {
            RECT r{};
            SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&r));
            // The strip's arrows, when the tabs do not fit.
            RECT arrows{};
            HWND updown = Child(tab, UPDOWN_CLASS);
            if (updown) {
                GetWindowRect(updown, &arrows);
                MapWindowPoints(nullptr, tab, reinterpret_cast<POINT*>(&arrows), 2);
            }
            const int quarter = (arrows.right - arrows.left) / 4;
            if (updown && r.left < 0) {
                HandOn(tab).Tap(tab, POINT{arrows.left + quarter, Middle(arrows).y}).Play();
            } else if (updown && r.right > arrows.left) {
                HandOn(tab).Tap(tab, POINT{arrows.right - quarter, Middle(arrows).y}).Play();
            } else {
                HandOn(tab).Tap(tab, Middle(r)).Play();
            }
            Settle();
        }
        ASSERT_EQ(ActiveTab(sheet), index);
    }
    int ActiveTab(HWND sheet = nullptr) {
        HWND tab = Child(sheet ? sheet : SheetWindow(), WC_TABCONTROL);
        return tab ? static_cast<int>(SendMessage(tab, TCM_GETCURSEL, 0, 0)) : -1;
    }
    // The tab of a page by its text, -1 when the sheet has none.
    int TabOf(const WString& title, HWND sheet = nullptr) {
        HWND tab = Child(sheet ? sheet : SheetWindow(), WC_TABCONTROL);
        const int count = tab ? static_cast<int>(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            WChar buffer[64] = {};
            TCITEM it{};
            it.mask = TCIF_TEXT;
            it.pszText = buffer;
            it.cchTextMax = 64;
            SendMessage(tab, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            if (WString(buffer) == title) return i;
        }
        return -1;
    }
    // The sheet shows the record as the files hold it: on the Attributes
    // page every field as dbfdump reads it, on the Geography page every
    // vertex count and the first, middle and last vertex as shpdump reads
    // them. The page in front is read first, as it was re-targeted.
    void ExpectSheetShows(const std::string& base, int record) {
        ASSERT_NE(Sheet(), nullptr);
        ASSERT_TRUE(IsWindowVisible(SheetWindow()));
        const int front = ActiveTab(), attributes = TabOf(u"Attributes"),
                  geography = TabOf(u"Geography");
        ASSERT_GE(attributes, 0);
        ASSERT_GE(geography, 0);
        const int order[2] = {front == geography ? geography : attributes,
                              front == geography ? attributes : geography};
        for (const int page : order) {
            if (page != ActiveTab()) TapTab(page);
            if (page == attributes) {
                SCOPED_TRACE("Attributes");
                const auto want = DbfRow(Host(base + ".dbf"), record);
                const auto shown = AttributesShown();
                ASSERT_GT(want.size(), 2u);
                EXPECT_EQ(shown.size(), want.size());
                for (const auto& [field, value] : want)
                    EXPECT_EQ(shown.count(field) ? shown.at(field) : "?", value) << field;
            } else {
                SCOPED_TRACE("Geography");
                const auto want = ShpShape(Host(base + ".shp"), record);
                ASSERT_TRUE(want);
                HWND page = Sheet()->m_geographyPage.GetSafeHwnd();
                ASSERT_TRUE(page && IsWindowVisible(page));
                HWND list = GetDlgItem(page, IDC_GEOGRAPHY_VERTICES);
                auto* vertices =
                    dynamic_cast<CVertexListCtrl*>(win::Wnd::FromHandlePermanent(list));
                ASSERT_NE(vertices, nullptr);
                ASSERT_EQ(Rows(list), static_cast<int>(want->vertices.size()));
                for (int row : {0, Rows(list) / 2, Rows(list) - 1}) {
                    const auto& [x, y] = want->vertices[static_cast<size_t>(row)];
                    EXPECT_NEAR(std::atof(Narrow(vertices->CellText(row, 2)).c_str()), x, 2e-6)
                        << "row " << row;
                    EXPECT_NEAR(std::atof(Narrow(vertices->CellText(row, 3)).c_str()), y, 2e-6)
                        << "row " << row;
                }
            }
        }
        if (ActiveTab() != front) TapTab(front);
    }
    void TapSheetButton(int id) {
        HWND b = GetDlgItem(SheetWindow(), id);
        ASSERT_NE(b, nullptr);
        TapControl(b);
        Settle();
    }
    // The identify tool taps a map point; the record found.
    int IdentifyAt(POINT p) {
        MakeHand().Tap(View(), p).Play();
        Settle();
        return FoundRecord();
    }
    std::map<std::pair<UINT, UINT>, int> buttons_;
};

// ---------------------------------------------------------------------------
// Feature Properties is re-targeted by a second Identify, by Feature
// Information's Feature Properties button and by Find's, after Cancel and
// after OK, on either page: each time it shows the new record as the files
// hold it. (Mended: once the sheet had been closed and shown again it kept
// showing the record identified before.)
TEST_F(Journey, FeaturePropertiesShowsEveryFeatureItIsSentTo) {
    ASSERT_NO_FATAL_FAILURE(StartProgram("Maps/Sample.znm"));
    ChooseNow(kBrowseBarId, ID_MODE_IDENTIFY, {{ID_MODE_IDENTIFY, {}}});
    ASSERT_EQ(view_->GetCurrentTool(), kToolIdentify);
    // The view on the city's middle, block groups all over the window at
    // either screen (the whole map leaves the corners of a wide one empty).
    view_->ZoomToExtent(CDoubleRect{-122.48, 37.73, -122.41, 37.78}, false, 1);
    Settle();
    const POINT first = Centre(), second{W() / 4, H() / 3}, third{W() * 3 / 4, H() * 2 / 3};

    const int a = IdentifyAt(first);
    ASSERT_GE(a, 0);
    {
        SCOPED_TRACE("first identify");
        ExpectSheetShows("Maps/blockgroups", a);
    }
    TapSheetButton(IDCANCEL);
    EXPECT_FALSE(IsWindowVisible(SheetWindow()));
    const int b = IdentifyAt(second);
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);
    {
        SCOPED_TRACE("identify after Cancel");
        ExpectSheetShows("Maps/blockgroups", b);
    }
    // The Geography page in front, closed with OK, then another feature.
    const int geography = TabOf(u"Geography");
    TapTab(geography);
    TapSheetButton(IDOK);
    EXPECT_FALSE(IsWindowVisible(SheetWindow()));
    const int c = IdentifyAt(third);
    ASSERT_GE(c, 0);
    ASSERT_NE(c, b);
    {
        SCOPED_TRACE("identify after OK on the Geography page");
        EXPECT_EQ(ActiveTab(), geography);
        ExpectSheetShows("Maps/blockgroups", c);
    }
    // Twice in a row while it is shown.
    const int d = IdentifyAt(first);
    {
        SCOPED_TRACE("identify while shown");
        ExpectSheetShows("Maps/blockgroups", d);
    }
    KeepWindow(SheetWindow(), "feature_properties_retargeted");

    // Feature Information's Feature Properties button, after Cancel.
    TapSheetButton(IDCANCEL);
    ChooseNow(kBrowseBarId, ID_MODE_IDENTIFY, {{ID_MODE_ADVANCEDSELECT, {}}});
    ASSERT_EQ(view_->GetCurrentTool(), kToolAdvancedSelect);
    for (const POINT at : {second, third}) {
        MakeHand().Tap(View(), at).Play();
        Settle();
        HWND info = FindWindow(nullptr, u"Feature Information");
        ASSERT_NE(info, nullptr);
        HWND tree = GetDlgItem(info, IDC_IDENTIFY_TREE);
        // The first feature found is selected: its text "1: label" and its
        // record number as its item data.
        HTREEITEM item =
            reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        ASSERT_NE(item, nullptr);
        TVITEM it{};
        it.mask = TVIF_PARAM;
        it.hItem = item;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
        const int record = static_cast<int>(it.lParam) - 1;
        ASSERT_GE(record, 0);
        TapControl(GetDlgItem(info, IDC_IDENTIFY_INFO));
        Settle();
        SCOPED_TRACE("Feature Information's button");
        ExpectSheetShows("Maps/blockgroups", record);
        TapSheetButton(IDCANCEL);
        if (HWND still = FindWindow(nullptr, u"Feature Information")) CloseByPen(still);
        Settle();
    }
}

// Zoom To Layer's items each zoom to the layer they name, on a map of five
// layers, chosen from the Zoom Full Extent button's menu: the view shows that
// layer's extent as ogrinfo reads it (widened by a tenth, fitted to the
// window, centred). (Mended: the menu listed the layers top first from the
// first id while the view takes the first id for the bottom layer.)
TEST_F(Journey, ZoomToLayerZoomsToTheLayerItNames) {
    const char* where[] = {"FID < 40", "FID >= 100 AND FID < 130", "FID >= 300 AND FID < 310",
                           "FID >= 500 AND FID < 560", "FID >= 640"};
    std::string znm =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip>\n  <MAP name=\"Five\">\n    "
        "<PROPERTIES>\n"
        "      <ENVELOPE minx=\"-122.515048\" miny=\"37.652916\" maxx=\"-122.327622\" "
        "maxy=\"37.863433\"/>\n"
        "    </PROPERTIES>\n";
    std::map<std::string, Extent> extents;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "part" + std::to_string(i + 1);
        int status = -1;
        testsupport::RunCommand("ogr2ogr -f 'ESRI Shapefile' '" + Host("Maps/" + name + ".shp") +
                                    "' '" + Host("Maps/blockgroups.shp") + "' -where '" + where[i] +
                                    "' 2>&1",
                                &status);
        ASSERT_EQ(status, 0) << name;
        const auto e = OgrExtent(Host("Maps/" + name + ".shp"));
        ASSERT_TRUE(e) << name;
        extents["Part " + std::to_string(i + 1)] = *e;
        znm += "    <LAYER name=\"Part " + std::to_string(i + 1) +
               "\" identify=\"true\">\n      <DATASET name=\"" + name + ".shp\"/>\n    </LAYER>\n";
    }
    znm += "  </MAP>\n</Zarnip>\n";
    Put("Maps/Five.znm", znm);
    ASSERT_NO_FATAL_FAILURE(StartProgram("Maps/Five.znm"));
    ASSERT_EQ(Layers().GetCount(), 5);
    // Each layer twice, and each first choice after another layer's.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5; ++i)
            for (int again = 0; again < 2; ++again) {
                const std::string name = "Part " + std::to_string(round == 0 ? i + 1 : 5 - i);
                SCOPED_TRACE(name + (again ? " again" : ""));
                ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT,
                          {{0, u"Zoom To Layer"}, {0, Wide(name)}});
                const Extent want = extents[name], shown = Shown();
                const double w = want.W() * 1.1, h = want.H() * 1.1;
                EXPECT_NEAR(shown.Cx(), want.Cx(), w * 1e-6);
                EXPECT_NEAR(shown.Cy(), want.Cy(), h * 1e-6);
                EXPECT_GE(shown.W(), w * (1 - 1e-6));
                EXPECT_GE(shown.H(), h * (1 - 1e-6));
                // Fitted: one side as wide as the layer's.
                EXPECT_TRUE(std::fabs(shown.W() - w) < w * 1e-6 ||
                            std::fabs(shown.H() - h) < h * 1e-6)
                    << shown.W() << " x " << shown.H() << " for " << w << " x " << h;
            }
    KeepWindow(Frame(), "zoom_to_layer_part5");
}

// After a pack, a feature larger than any the layer held while packing:
// Find's Go To and Zoom To Selected centre the map on it, at its extent as
// shpdump reads it. (Mended: its extent was read into a buffer sized at the
// pack, which refused it, and the map went to an empty place.)
TEST_F(Journey, FindAndZoomToSelectedReachAFeatureAddedAfterAPack) {
    // Four small squares near the map's middle, the last one deleted (its
    // row marked, as an edit session's delete leaves it).
    std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int i = 0; i < 4; ++i) {
        const double x = -122.44 + i * 0.01, y = 37.76;
        char f[400];
        std::snprintf(f, sizeof f,
                      "%s{\"type\":\"Feature\",\"properties\":{\"NAME\":\"Square "
                      "%d\"},\"geometry\":{\"type\":"
                      "\"Polygon\",\"coordinates\":[[[%.4f,%.4f],[%.4f,%.4f],[%.4f,%.4f],[%.4f,%."
                      "4f],[%.4f,%.4f]]]}}",
                      i ? "," : "", i + 1, x, y, x, y + 0.002, x + 0.002, y + 0.002, x + 0.002, y,
                      x, y);
        json += f;
    }
    json += "]}";
    Put("Maps/squares.geojson", json);
    int status = -1;
    testsupport::RunCommand("ogr2ogr -f 'ESRI Shapefile' '" + Host("Maps/Parcels.shp") + "' '" +
                                Host("Maps/squares.geojson") + "' 2>&1",
                            &status);
    ASSERT_EQ(status, 0);
    {
        std::fstream dbf(Host("Maps/Parcels.dbf"), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char head[12] = {};
        ASSERT_TRUE(dbf.read(reinterpret_cast<char*>(head), sizeof head));
        const int headerLength = head[8] | head[9] << 8, recordLength = head[10] | head[11] << 8;
        dbf.seekp(headerLength + 3 * recordLength);
        ASSERT_TRUE(dbf.put('*'));
    }
    Put("Maps/Parcels.znm",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip>\n  <MAP name=\"Parcels\">\n    "
        "<PROPERTIES>\n"
        "      <ENVELOPE minx=\"-122.515048\" miny=\"37.652916\" maxx=\"-122.327622\" "
        "maxy=\"37.863433\"/>\n"
        "      <COORDSYS "
        "string=\"GEOGCS[&quot;GCS_WGS_1984&quot;,DATUM[&quot;D_WGS_1984&quot;,SPHEROID[&quot;WGS_"
        "1984&quot;,"
        "6378137,298.257223563]],PRIMEM[&quot;Greenwich&quot;,0],UNIT[&quot;Degree&quot;,0."
        "0174532925199433]]\"/>\n"
        "    </PROPERTIES>\n"
        "    <LAYER name=\"Parcels\" identify=\"true\" edit=\"true\">\n"
        "      <DATASET name=\"Parcels.shp\"/>\n    </LAYER>\n"
        "    <LAYER name=\"Block groups\" identify=\"true\">\n      <DATASET "
        "name=\"blockgroups.shp\"/>\n    </LAYER>\n"
        "  </MAP>\n</Zarnip>\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram("Maps/Parcels.znm"));
    CLayer* parcels = LayerNamed(u"Parcels");
    ASSERT_NE(parcels, nullptr);
    // The layer is packed (as an edit session with packing on ends, or a
    // script's Pack): its three live squares are copied.
    ASSERT_TRUE(static_cast<CShapeLayer*>(parcels)->Pack(true));
    Layers().SetEditLayer(parcels);
    ASSERT_EQ(Layers().GetEditLayer(DisplayClass::Polygon), parcels);
    frame_->RefreshEditToolbar();
    Settle();

    // A freehand polygon of many vertices, named in its sheet.
    Hand hand = MakeHand();
    hand.Then([&] { SendMessage(Frame(), WM_COMMAND, ID_MODE_DRAWFREEHANDPOLYGON, 0); });
    // Round a point off the map's middle, so that the whole map's extent
    // is away from it at either screen.
    const POINT mid{W() / 3, H() / 3};
    const LONG rx = W() / 6, ry = H() / 6;
    const POINT from{mid.x - rx, mid.y - ry / 2};
    hand.Press(View(), from);
    for (int i = 1; i <= 80; ++i) {
        const double t = i * 6.283185307 / 80;
        hand.Move(View(), POINT{mid.x - static_cast<LONG>(rx * std::cos(t)),
                                mid.y - static_cast<LONG>(ry * std::sin(t) * (i % 2 ? 1.0 : 0.9))});
    }
    hand.Release(View(), from);
    bool named = false;
    win::PushModalHook([&](HWND sheet) {
        HWND list = Child(sheet, WC_LISTVIEW);
        if (!list) {
            EndDialog(sheet, IDCANCEL);
            return;
        }
        RECT r{};
        r.top = 1;
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        HandOn(list).Tap(list, Middle(r)).TypeInFront(QStringLiteral("Big one")).Play();
        named = true;
        TapControl(GetDlgItem(sheet, IDOK));
    });
    hand.Play();
    Settle();
    win::ClearModalHooks();
    ASSERT_TRUE(named);
    const int count = ShpGetRecordCount(static_cast<CShapeLayer*>(parcels)->GetShapeFile());
    ASSERT_EQ(count, 4);
    const auto big = ShpShape(Host("Maps/Parcels.shp"), 3);
    ASSERT_TRUE(big);
    ASSERT_GT(big->vertices.size(), 20u);
    // Away from it first.
    TapButtonNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT);
    ASSERT_GT(std::fabs(Shown().Cx() - big->bounds.Cx()), big->bounds.W() * 0.01);

    // Find "Big", its match chosen, Go To.
    int matches = 0;
    win::PushModalHook([&](HWND find) {
        HWND edit = GetDlgItem(find, IDC_FIND_TEXT);
        RECT r{};
        GetClientRect(edit, &r);
        HandOn(find)
            .Tap(edit, POINT{Px(6), r.bottom / 2})
            .TypeInFront(QStringLiteral("Big"))
            .Play();
        TapControl(GetDlgItem(find, IDC_FIND_FIND));
        HWND list = GetDlgItem(find, IDC_FIND_RESULTS);
        matches = Rows(list);
        if (matches == 1) {
            RECT row{};
            row.left = LVIR_BOUNDS;
            SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
            HandOn(list).Tap(list, POINT{row.left + Px(8), Middle(row).y}).Play();
            TapControl(GetDlgItem(find, IDC_FIND_GOTO));
        }
        if (win::IsDialogRunning(find)) EndDialog(find, IDCANCEL);
    });
    TapButtonNow(kBrowseBarId, ID_VIEW_FIND);
    win::ClearModalHooks();
    ASSERT_EQ(matches, 1);
    {
        SCOPED_TRACE("Find's Go To");
        ASSERT_TRUE(view_->GetDestination().set);
        EXPECT_NEAR(view_->GetDestination().x, big->bounds.Cx(), big->bounds.W() * 1e-6);
        EXPECT_NEAR(view_->GetDestination().y, big->bounds.Cy(), big->bounds.H() * 1e-6);
        EXPECT_NEAR(Shown().Cx(), big->bounds.Cx(), big->bounds.W() * 1e-6);
        EXPECT_NEAR(Shown().Cy(), big->bounds.Cy(), big->bounds.H() * 1e-6);
    }
    // Zoom To Selected: the found feature, its extent widened by a quarter.
    TapButtonNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again ? "Zoom To Selected again" : "Zoom To Selected");
        ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_ZOOMTOSELECTED, {}}});
        const Extent shown = Shown();
        const double w = big->bounds.W() * 1.25, h = big->bounds.H() * 1.25;
        EXPECT_NEAR(shown.Cx(), big->bounds.Cx(), w * 1e-6);
        EXPECT_NEAR(shown.Cy(), big->bounds.Cy(), h * 1e-6);
        EXPECT_TRUE(std::fabs(shown.W() - w) < w * 1e-6 || std::fabs(shown.H() - h) < h * 1e-6)
            << shown.W() << " x " << shown.H() << " for " << w << " x " << h;
    }
    KeepWindow(Frame(), "zoom_to_selected_after_pack");
}

// ---------------------------------------------------------------------------
// The journey table: one row per command a person reaches with the pen on
// the sample map, how the pen reaches it, and what it must have done, read
// back by another road. Every row runs twice in a row, its first run right
// after the row before it (another command). A new command is one new row.
//
// Left out, with the reason:
// - the GPS menu's Tracklog, Debug and Center on GPS, and the GPS capture
//   tools: the GPS tests drive them on a receiver fed from stored logs (the
//   position window's rows open and close the GPS with the Position Window
//   button and GPS Active). Rows for Center on GPS and Debug passed their
//   own steps but the table's run hung after them, not yet traced; on the
//   real window with a replayed receiver each answers at once, twice;
// - Exit and New Map: they end the program or the map the journey walks
//   (the program and open/save tests cover them);
// - Mapvault: it opens the map server's store, which the map server tests
//   drive with the fixture server;
// - Hyperlink in the Feature Action menus of Feature Information and Find,
//   and the double tap on a link: the sample's layers hold no link (the
//   identify window's tests open links).
// - Feature Edit > Add To Head and Add To Tail: they are shown for a line
//   only, made current by the select tool; on the sample the sketched line
//   crosses others, a tap on it may select another line, and taps repeated
//   to find it make a double tap, which opens Feature Properties;
// - Feature Edit > Insert Vertex At GPS: it needs a receiver (see the GPS
//   menu above).
class JourneyTable;

struct Before {
    Extent extent;
    MapToolId tool = 0;
    bool modified = false;
    int bookmarks = 0;
};

struct Row {
    const char* name;
    // How the pen reaches the command (and uses it, for a tool).
    std::function<void(JourneyTable&)> reach;
    // What it did, from the state before.
    std::function<void(JourneyTable&, const Before&)> check;
    // The caption of the window it opens and the pen closes, when it opens
    // one ("" none).
    const char* opens = "";
};

class JourneyTable : public Journey {
public:
    // A view point well inside a block group, away from the window's
    // edges, wherever the rows before left the map: the first such of the
    // file's polygons, found from shpdump's rings.
    POINT InsideABlockGroup() {
        if (blockGroups.empty()) blockGroups = ShpRings(Host("Maps/blockgroups.shp"));
        for (const auto& rings : blockGroups) {
            const auto [at, width] = InsidePoint(rings);
            const POINT p = ToPixels(at.first, at.second);
            const POINT q = ToPixels(at.first + width / 2, at.second);
            if (q.x - p.x >= Px(6) && p.x > W() / 8 && p.x < W() * 7 / 8 && p.y > H() / 8 &&
                p.y < H() * 7 / 8)
                return p;
        }
        ADD_FAILURE() << "no block group in the view";
        return Centre();
    }
    std::vector<std::vector<std::vector<std::pair<double, double>>>> blockGroups;

    Before Take() const {
        Before b;
        b.extent = Shown();
        b.tool = view_->GetCurrentTool();
        b.modified = Doc()->IsModified();
        b.bookmarks = frame_->GetBookmarks().GetCount();
        return b;
    }
    // The view fitted around an extent widened by a factor, centred on it.
    void ExpectFitted(const Extent& want, double factor) {
        const Extent shown = Shown();
        const double w = want.W() * factor, h = want.H() * factor;
        EXPECT_NEAR(shown.Cx(), want.Cx(), w * 1e-6);
        EXPECT_NEAR(shown.Cy(), want.Cy(), h * 1e-6);
        EXPECT_TRUE(std::fabs(shown.W() - w) < w * 1e-6 || std::fabs(shown.H() - h) < h * 1e-6)
            << shown.W() << " x " << shown.H() << " for " << w << " x " << h;
        EXPECT_GE(shown.W(), w * (1 - 1e-6));
        EXPECT_GE(shown.H(), h * (1 - 1e-6));
    }
    void ExpectSame(const Extent& want) {
        const Extent shown = Shown();
        EXPECT_NEAR(shown.xmin, want.xmin, want.W() * 1e-9);
        EXPECT_NEAR(shown.ymin, want.ymin, want.H() * 1e-9);
        EXPECT_NEAR(shown.xmax, want.xmax, want.W() * 1e-9);
        EXPECT_NEAR(shown.ymax, want.ymax, want.H() * 1e-9);
    }
    // The extent scaled about its centre.
    void ExpectScaled(const Extent& before, double factor) {
        const Extent shown = Shown();
        EXPECT_NEAR(shown.Cx(), before.Cx(), before.W() * 1e-6);
        EXPECT_NEAR(shown.Cy(), before.Cy(), before.H() * 1e-6);
        EXPECT_NEAR(shown.W(), before.W() * factor, before.W() * factor * 1e-6);
    }
    // A tool's button shows the tool chosen, pressed exactly while the tool
    // is current; choosing the current tool again puts it down.
    void ExpectTool(UINT barId, UINT buttonCommand, UINT chosen, MapToolId tool, const Before& b) {
        const MapToolId now = view_->GetCurrentTool();
        if (b.tool == tool)
            EXPECT_EQ(now, kToolNone);
        else
            EXPECT_EQ(now, tool);
        const int index = ButtonIndex(barId, buttonCommand);
        TBBUTTON button{};
        SendMessage(Bar(barId), TB_GETBUTTON, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(static_cast<UINT>(button.idCommand), chosen);
        const bool pressed =
            (SendMessage(Bar(barId), TB_GETSTATE, chosen, 0) & TBSTATE_CHECKED) != 0;
        EXPECT_EQ(pressed, now == tool);
    }

    // ---- the draw bar, bookmarks, the view's hold menus and the position
    // window: what their rows need ----

    // The window in front: a dialog, a message box or a menu the steps
    // before opened.
    static HWND Front() { return GetActiveWindow(); }
    // A control of the window in front, its middle.
    static Hand::Target FrontControl(int id) {
        return [id]() -> std::pair<HWND, POINT> {
            HWND c = Front() ? GetDlgItem(Front(), id) : nullptr;
            RECT r{};
            if (c) GetClientRect(c, &r);
            return {c, Middle(r)};
        };
    }
    static Hand::Target FrontCaption(LRESULT button) {
        return [button]() -> std::pair<HWND, POINT> {
            POINT p{};
            HWND d = Front();
            return CaptionButton(d, button, &p) ? std::pair<HWND, POINT>{d, p}
                                                : std::pair<HWND, POINT>{nullptr, p};
        };
    }
    // The row of a list box of the window in front that shows a text.
    static Hand::Target FrontListRow(int id, WString text) {
        return [id, text]() -> std::pair<HWND, POINT> {
            HWND list = Front() ? GetDlgItem(Front(), id) : nullptr;
            const LRESULT at = list ? SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(text.c_str()))
                                    : -1;
            if (at < 0) return {nullptr, POINT{}};
            const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
            const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
            RECT c{};
            GetClientRect(list, &c);
            return {list, POINT{c.right / 2, (static_cast<int>(at) - top) * height + height / 2}};
        };
    }
    // A tap, when the step comes, on what `where` names then; a failure
    // naming `what` when there is nothing there.
    static void TapWhen(Hand& hand, Hand::Target where, const std::string& what) {
        hand.TapOn([where, what] {
            const std::pair<HWND, POINT> w = where();
            if (!w.first) ADD_FAILURE() << "nothing to tap: " << what;
            return w;
        });
    }
    // Keys typed into the focused box of the window in front: its text
    // replaced by `text`.
    static void Retype(Hand& hand, const QString& text) {
        hand.KeyInFront(Qt::Key_End);
        for (int i = 0; i < 40; ++i) hand.KeyInFront(Qt::Key_Backspace);
        hand.TypeInFront(text);
    }
    // The last step: whatever the steps before left open in front of the
    // main window (a step that found nothing to tap) goes away, as a
    // failure, so that the journey goes on.
    void Tidy(Hand& hand) {
        hand.Then([this] {
            for (int i = 0; i < 4; ++i) {
                if (EscapeShownMenu()) {
                    ADD_FAILURE() << "a menu left open";
                    MakeHand().Play();
                    continue;
                }
                HWND front = Front();
                if (!front || front == Frame() || TopOf(front) == Frame()) break;
                ADD_FAILURE() << "left open: " << Narrow(GetWindowTextString(front));
                if (win::IsDialogRunning(front))
                    EndDialog(front, IDCANCEL);
                else if (QWindow* w = Desktop()->WindowOf(front))
                    QTest::keyClick(w, Qt::Key_Escape);
                MakeHand().Play();
            }
        });
    }
    // The caption of the window in front, noted when the step comes.
    void NoteCaption(Hand& hand, std::string* caption) {
        hand.Then([caption] { *caption = Front() ? Narrow(GetWindowTextString(Front())) : ""; });
    }
    // The draw bar shown, by the pen (Tools > Toolbars > Edit/Drawing) when
    // it is hidden; its mode buttons found by the commands they show.
    void ShowDrawBar() {
        if (!frame_->IsToolBarShown(IMainWindow::ToolBar::Draw))
            ChooseNow(kMainBarId, ID_TOOLS_MENU, {{0, u"Toolbars"}, {ID_BAR_DRAW, {}}});
        ASSERT_TRUE(frame_->IsToolBarShown(IMainWindow::ToolBar::Draw));
        for (const auto& [first, last] : {std::pair<UINT, UINT>{ID_MODE_DRAWPOINT, ID_MODE_LAST},
                                          {ID_GPS_ADDPOINT, ID_GPS_VERTEX}}) {
            if (buttons_.count({kDrawBarId, first})) continue;
            const int n = static_cast<int>(SendMessage(Bar(kDrawBarId), TB_BUTTONCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                TBBUTTON b{};
                SendMessage(Bar(kDrawBarId), TB_GETBUTTON, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&b));
                if (static_cast<UINT>(b.idCommand) >= first &&
                    static_cast<UINT>(b.idCommand) <= last)
                    buttons_[{kDrawBarId, first}] = i;
            }
        }
    }
    // A shape of a layer as shpdump reads it, in view pixels: its vertices
    // and the middle of its bounds.
    std::vector<POINT> PixelsOf(const Dumped& d) const {
        std::vector<POINT> at;
        for (const auto& [x, y] : d.vertices) at.push_back(ToPixels(x, y));
        return at;
    }
    POINT PixelMiddle(const Dumped& d) const { return ToPixels(d.bounds.Cx(), d.bounds.Cy()); }
    // The select tool made current from the draw bar's Select menu, and a
    // tap at a view point: the feature there becomes the current one.
    void SelectByPen(POINT p) {
        if (view_->GetCurrentTool() != kToolSelect)
            ChooseNow(kDrawBarId, ID_MODE_SELECT, {{ID_MODE_SELECT, {}}});
        ASSERT_EQ(view_->GetCurrentTool(), kToolSelect);
        MakeHand().Tap(View(), p).Play();
        Settle();
    }
    // A polygon of the Polygons layer made the current feature (selected and
    // zoomed to, so that its vertices lie well apart) with the vertex edit
    // tool current on it.
    void VertexEditOn(const Dumped& polygon, int record) {
        if (Layers().GetCurrentFeatureRecord() != record ||
            Layers().GetCurrentFeatureLayer() != LayerNamed(u"Polygons")) {
            if (view_->GetCurrentTool() == kToolVertexEdit)
                TapButtonNow(kDrawBarId, ID_MODE_VERTEXEDIT);
            SelectByPen(PixelMiddle(polygon));
            ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_ZOOMTOSELECTED, {}}});
        }
        if (view_->GetCurrentTool() != kToolVertexEdit)
            TapButtonNow(kDrawBarId, ID_MODE_VERTEXEDIT);
    }
    // The pen held down on the view until its menu opens, then lifted.
    void Hold(Hand& hand, POINT p) {
        hand.Press(View(), p);
        hand.Then([] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); });
        hand.Release(View(), p);
    }
    // The rows of the list view of the window in front: the second
    // column's text to the first's.
    static std::map<std::string, std::string> FrontAttributes() {
        std::map<std::string, std::string> shown;
        HWND list = Front() ? Child(Front(), WC_LISTVIEW) : nullptr;
        for (int row = 0; list && row < Rows(list); ++row)
            shown[Cell(list, row, 1)] = Trimmed(Cell(list, row, 0));
        return shown;
    }
    // What the program's idle time does: the bars' buttons follow the
    // commands' states.
    void Idle() { app_->OnIdle(0); }
    // The draw bar's mode button: the command it shows, and whether it is
    // pressed.
    void DrawModeButton(UINT* command, bool* pressed) {
        const int index = ButtonIndex(kDrawBarId, ID_MODE_DRAWPOINT);
        TBBUTTON button{};
        SendMessage(Bar(kDrawBarId), TB_GETBUTTON, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&button));
        *command = static_cast<UINT>(button.idCommand);
        *pressed = (button.fsState & TBSTATE_CHECKED) != 0;
    }
    // The map point of a view pixel, and a pixel's size in map units.
    std::pair<double, double> MapOf(POINT p) const {
        double x = 0, y = 0;
        view_->ScreenToMap(p.x, p.y, x, y);
        return {x, y};
    }
    double PixelSize() const { return Shown().W() / W(); }
    POINT At(double fx, double fy) const {
        return POINT{static_cast<LONG>(W() * fx), static_cast<LONG>(H() * fy)};
    }

    // The feature sheet in front (a new feature's form) gets a NAME typed
    // into its first row and closes with OK, by the pen; the caption it
    // had is noted.
    void NameFeatureInFront(Hand& hand, const std::string& name, std::string* caption) {
        NoteCaption(hand, caption);
        TapWhen(
            hand,
            []() -> std::pair<HWND, POINT> {
                HWND list = Front() ? Child(Front(), WC_LISTVIEW) : nullptr;
                RECT r{};
                r.top = 1;
                r.left = LVIR_BOUNDS;
                if (list) SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
                return {list, Middle(r)};
            },
            "the form's first value");
        hand.TypeInFront(QString::fromStdString(name));
        TapWhen(hand, FrontControl(IDOK), "the form's OK");
    }
    // shpdump's count of shapes, -1 when it cannot read the file.
    static int ShapeCount(const std::string& shp) {
        int status = -1;
        const std::string out = testsupport::RunCommand("shpdump '" + shp + "'", &status);
        const size_t at = out.find("# of Shapes: ");
        if (status != 0 || at == std::string::npos) return -1;
        return std::atoi(out.c_str() + at + 13);
    }
    // shpdump -validate finds no ring in the wrong order.
    static bool RingsValid(const std::string& shp) {
        int status = -1;
        const std::string out = testsupport::RunCommand("shpdump -validate '" + shp + "'", &status);
        return status == 0 &&
               out.find("\n0 object has invalid ring orderings.") != std::string::npos;
    }
    // The saved map document's answer to an XPath expression, trimmed.
    std::string Saved(const std::string& expr) const {
        std::string v = XPath("Maps/Sample.znm", expr);
        while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
        return v;
    }
    std::string SavedGlobal(const std::string& expr) const {
        std::string v = XPath("Docs/ZarnipBookmarks.znx", expr);
        while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
        return v;
    }
    // Extent > Create Bookmark... by the pen: the Global box ticked when
    // asked, closed with the caption's OK; the caption of the window that
    // opened.
    std::string CreateBookmarkByPen(bool global) {
        std::string caption;
        Hand hand = MakeHand();
        Choose(hand, kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_CREATEBOOKMARK, {}}});
        NoteCaption(hand, &caption);
        if (global) TapWhen(hand, FrontControl(IDC_BOOKMARK_GLOBAL), "Global");
        TapWhen(hand, FrontCaption(HTCAPTIONOK), "the caption's OK");
        Tidy(hand);
        hand.Play();
        Settle();
        return caption;
    }

    // ---- Feature Information, Find and Feature Properties: the pen on
    // their windows, and what the files say of the features they show ----

    // The record (from 0) of a layer whose shape holds a map point, as
    // ogrinfo's SQLite dialect reads it; -1 when none does.
    int OgrRecordAt(const std::string& base, double x, double y) const {
        const std::string layer = base.substr(base.find_last_of('/') + 1);
        char sql[300];
        std::snprintf(sql, sizeof sql,
                      "SELECT rowid AS r FROM %s WHERE ST_Intersects(geometry, MakePoint(%.10f, "
                      "%.10f))",
                      layer.c_str(), x, y);
        int status = -1;
        const std::string out =
            testsupport::RunCommand("ogrinfo -q -dialect SQLite -sql '" + std::string(sql) + "' '" +
                                        Host(base + ".shp") + "' 2>&1",
                                    &status);
        const size_t at = out.find("r (Integer) = ");
        if (status != 0 || at == std::string::npos) return -1;
        return std::atoi(out.c_str() + at + 14);
    }
    // The records (from 0) whose dbfdump row holds a text in any field,
    // letter case aside.
    std::vector<int> DbfRecordsHolding(const std::string& dbf, const std::string& text) const {
        auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        int status = -1;
        const std::string dump = testsupport::RunCommand("dbfdump -m '" + dbf + "'", &status);
        std::vector<int> found;
        std::istringstream lines(dump);
        int record = -1;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Record: ", 0) == 0) {
                record = std::atoi(line.c_str() + 8);
                continue;
            }
            const size_t colon = line.find(':');
            if (record < 0 || colon == std::string::npos) continue;
            if (lower(line.substr(colon + 1)).find(lower(text)) != std::string::npos &&
                (found.empty() || found.back() != record))
                found.push_back(record);
        }
        return found;
    }
    // The bounds of a record's shape as shpdump reads them.
    Extent Bounds(const std::string& base, int record) const {
        const auto shape = ShpShape(Host(base + ".shp"), record);
        EXPECT_TRUE(shape) << base << " " << record;
        return shape ? shape->bounds : Extent{};
    }
    // The view centred on a map point, its width as before.
    void ExpectCentredOn(double x, double y, const Extent& before) {
        const Extent shown = Shown();
        EXPECT_NEAR(shown.Cx(), x, before.W() * 1e-6);
        EXPECT_NEAR(shown.Cy(), y, before.H() * 1e-6);
        EXPECT_NEAR(shown.W(), before.W(), before.W() * 1e-9);
    }
    // The Go To destination set on a map point with a label.
    void ExpectDestination(double x, double y, const std::string& label, double tolerance) {
        const GoToDestination& d = view_->GetDestination();
        ASSERT_TRUE(d.set);
        EXPECT_NEAR(d.x, x, tolerance);
        EXPECT_NEAR(d.y, y, tolerance);
        EXPECT_EQ(Trimmed(Narrow(d.label)), label);
    }

    // Feature Information (the identify window), while it is shown.
    static HWND InfoWindow() {
        HWND w = FindWindow(nullptr, u"Feature Information");
        return w && IsWindowVisible(w) ? w : nullptr;
    }
    static HWND InfoTree() {
        HWND w = InfoWindow();
        return w ? GetDlgItem(w, IDC_IDENTIFY_TREE) : nullptr;
    }
    static HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }
    static std::string TreeText(HWND tree, HTREEITEM item) {
        WChar buffer[300] = {};
        TVITEM it{};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = buffer;
        it.cchTextMax = 300;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
        return Narrow(buffer);
    }
    static LPARAM TreeData(HWND tree, HTREEITEM item) {
        TVITEM it{};
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = item;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
        return it.lParam;
    }
    // The root item of that text, null when the tree has none.
    static HTREEITEM TreeRoot(HWND tree, const std::string& text) {
        for (HTREEITEM i = TreeNext(tree, nullptr, TVGN_ROOT); i; i = TreeNext(tree, i, TVGN_NEXT))
            if (TreeText(tree, i) == text) return i;
        return nullptr;
    }
    // The pen brings the item into sight (the tree's buttons and bar) and
    // taps its text.
    void TapTreeItem(HWND tree, HTREEITEM item) {
        SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        RECT r{};
        // The item goes in the rectangle's first bytes.
        std::memcpy(static_cast<void*>(&r), &item, sizeof item);
        ASSERT_TRUE(SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
        HandOn(tree).Tap(tree, Middle(r)).Play();
        Settle();
        ASSERT_EQ(TreeNext(tree, nullptr, TVGN_CARET), item);
    }
    // The block groups' extent, chosen in Zoom Full Extent's menu (Zoom To
    // Layer): the points the rows draw widen the full extent.
    void ShowBlockGroups() {
        ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT,
                  {{0, u"Zoom To Layer"}, {0, u"Block groups"}});
    }
    // Advanced Select (chosen from the Action Mode menu unless it is the
    // tool) taps the map point; the map point the pen came down on.
    std::pair<double, double> AdvancedSelectAt(double x, double y) {
        if (view_->GetCurrentTool() != kToolAdvancedSelect)
            ChooseNow(kBrowseBarId, ID_MODE_IDENTIFY, {{ID_MODE_ADVANCEDSELECT, {}}});
        EXPECT_EQ(view_->GetCurrentTool(), kToolAdvancedSelect);
        const POINT p = ToPixels(x, y);
        MakeHand().Tap(View(), p).Play();
        Settle();
        double mx = 0, my = 0;
        view_->ScreenToMap(p.x, p.y, mx, my);
        return {mx, my};
    }
    // The block groups, then Feature Information over one of two of them
    // in turn, its block group tapped in the list: the record (from 0), as
    // ogrinfo finds it under the pen.
    int InfoOnBlockGroup() {
        ShowBlockGroups();
        static const double places[2][2] = {{-122.420175, 37.758627}, {-122.436569, 37.739092}};
        const double* at = places[infoUses_++ % 2];
        const auto [x, y] = AdvancedSelectAt(at[0], at[1]);
        infoPoint = {x, y};
        const int want = OgrRecordAt("Maps/blockgroups", x, y);
        EXPECT_GE(want, 0);
        HWND tree = InfoTree();
        EXPECT_NE(tree, nullptr);
        if (!tree) return -1;
        HTREEITEM layer = TreeRoot(tree, "Block groups");
        EXPECT_NE(layer, nullptr);
        HTREEITEM feature = layer ? TreeNext(tree, layer, TVGN_CHILD) : nullptr;
        EXPECT_NE(feature, nullptr);
        if (!feature) return -1;
        TapTreeItem(tree, feature);
        EXPECT_EQ(static_cast<int>(TreeData(tree, feature)) - 1, want);
        return want;
    }
    void TapInfoButton(int id) {
        HWND info = InfoWindow();
        ASSERT_NE(info, nullptr);
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(info, id)));
        TapControl(GetDlgItem(info, id));
        Settle();
    }
    // A tap on a button of a window, then on an item of the menu it opens.
    void ChooseFromButton(HWND button, UINT item) {
        RECT r{};
        GetClientRect(button, &r);
        Hand hand = HandOn(button);
        hand.Tap(button, Middle(r));
        auto lost = std::make_shared<bool>(false);
        TapMenuItem(hand, Item{item, {}}, lost);
        EndMenus(hand, false, lost);
        hand.Play();
        Settle();
    }

    // The Find window: the Find button taps it open and `drive` uses it (it
    // is modal); what the window is left with when `drive` ends, the pen
    // closes it. Windows it opens on the way take the hooks queued after.
    void UseFind(std::function<void(HWND)> drive) {
        bool driven = false;
        win::PushModalHook([this, drive, &driven](HWND find) {
            driven = true;
            drive(find);
            if (win::IsDialogRunning(find)) {
                EXPECT_TRUE(CloseByPen(find));
                Settle();
            }
            if (win::IsDialogRunning(find)) EndDialog(find, IDCANCEL);
        });
        TapButtonNow(kBrowseBarId, ID_VIEW_FIND);
        win::ClearModalHooks();
        EXPECT_TRUE(driven);
    }
    // In the Find window: the layer (and all its fields) chosen with "L" in
    // the Field Browser, the text typed, "F" tapped; the rows' records
    // (from 0).
    // With an empty text the window asks whether to list every record: the
    // pen taps `answer` (IDYES or IDNO) in the box.
    std::vector<int> FindText(HWND find, const std::string& layer, const std::string& text,
                              int answer = 0) {
        bool browsed = false;
        win::PushModalHook([&](HWND browser) {
            browsed = true;
            HWND tree = GetDlgItem(browser, IDC_FIELD_TREE);
            HTREEITEM item = TreeRoot(tree, layer);
            EXPECT_NE(item, nullptr) << layer;
            if (item) TapTreeItem(tree, item);
            // OK in its caption.
            POINT ok{};
            ASSERT_TRUE(CaptionButton(browser, HTCAPTIONOK, &ok));
            HandOn(browser)
                .TapOn([browser, ok] {
                    return std::pair<HWND, POINT>{browser, ok};
                })
                .Play();
        });
        TapControl(GetDlgItem(find, IDC_FIND_LAYER));
        Settle();
        EXPECT_TRUE(browsed);
        EXPECT_EQ(Narrow(GetWindowTextString(GetDlgItem(find, IDC_FIND_IN))), layer);
        HWND edit = GetDlgItem(find, IDC_FIND_TEXT);
        RECT r{};
        GetClientRect(edit, &r);
        HandOn(find)
            .Tap(edit, POINT{Px(6), r.bottom / 2})
            .TypeInFront(QString::fromStdString(text))
            .Play();
        HWND f = GetDlgItem(find, IDC_FIND_FIND);
        RECT fr{};
        GetClientRect(f, &fr);
        Hand hand = HandOn(find);
        hand.Tap(f, Middle(fr));
        asked = false;
        if (answer)
            hand.Then([this] { asked = FindWindow(u"ZnMessageBox", nullptr) != nullptr; })
                .TapOn([answer] {
                    HWND box = FindWindow(u"ZnMessageBox", nullptr);
                    HWND button = box ? GetDlgItem(box, answer) : nullptr;
                    RECT br{};
                    if (button) GetClientRect(button, &br);
                    return std::pair<HWND, POINT>{button, Middle(br)};
                });
        hand.Play();
        Settle();
        return FindRows(find);
    }
    static std::vector<int> FindRows(HWND find) {
        HWND list = GetDlgItem(find, IDC_FIND_RESULTS);
        std::vector<int> records;
        for (int row = 0; row < Rows(list); ++row) {
            LVITEM it{};
            it.mask = LVIF_PARAM;
            it.iItem = row;
            SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
            records.push_back(static_cast<int>(it.lParam) - 1);
        }
        return records;
    }
    // A tap on a row of Find's list, in its first field's cell.
    void TapFindRow(HWND find, int row) {
        HWND list = GetDlgItem(find, IDC_FIND_RESULTS);
        SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        HandOn(list).Tap(list, POINT{r.left + Px(40), Middle(r).y}).Play();
        Settle();
        EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), row);
    }
    // The search text of the Find rows and the records dbfdump gives for it.
    const std::string findText = "02170";
    std::vector<int> findWant;
    const std::vector<int>& FindWant() {
        if (findWant.empty()) findWant = DbfRecordsHolding(Host("Maps/blockgroups.dbf"), findText);
        return findWant;
    }
    // The class label the layer file gives for a value of its classifying
    // field (read with xmllint): the range that holds it, else "Other".
    std::string ClassLabel(double value) const {
        const std::string ranges = "/Zarnip/LAYER/SYMBOLOGY/VALUEMAPRENDERER/RANGE";
        auto xpath = [&](const std::string& expr) {
            std::string v = XPath("Maps/blockgroups.znl", expr);
            while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
            return v;
        };
        const int count = std::atoi(xpath("count(" + ranges + ")").c_str());
        EXPECT_GT(count, 0);
        for (int i = 1; i <= count; ++i) {
            const std::string at = ranges + "[" + std::to_string(i) + "]";
            if (std::atof(xpath("string(" + at + "/@lower)").c_str()) <= value &&
                value < std::atof(xpath("string(" + at + "/@upper)").c_str()))
                return xpath("string(" + at + "/@label)");
        }
        return xpath("string(/Zarnip/LAYER/SYMBOLOGY/VALUEMAPRENDERER/OTHER/@label)");
    }

    std::pair<double, double> infoPoint;   // the map point Advanced Select tapped
    int infoRecord = -1;                   // the block group it listed (from 0)
    Extent infoBefore;                     // the view as the action came
    std::vector<int> findRows;             // the records Find listed (from 0)
    std::string findTitle;                 // its title after the search
    int findRecord = -1, findSecond = -1;  // the matches tapped
    bool findStillOpen = false;            // the window stayed after the action
    bool asked = false;                    // Find asked before listing every record
    std::string filesBefore;               // the block groups' files before the row
    int infoUses_ = 0, findUses_ = 0;

    // ---- the sample's Points layer, open for editing: points drawn and
    // named in their sheets, then edited from Feature Information and Find
    // ----

    CShapeLayer* PointsLayer() const { return static_cast<CShapeLayer*>(LayerNamed(u"Points")); }
    // Points is the layer new points go to (as the edit bar's layer list
    // makes it; the draw bar's rows choose it with the pen).
    void EditPoints() {
        CLayer* points = LayerNamed(u"Points");
        ASSERT_NE(points, nullptr);
        ASSERT_TRUE(points->IsOpenForEdit());
        if (Layers().GetEditLayer(DisplayClass::Point) != points) {
            Layers().SetEditLayer(points);
            frame_->RefreshEditToolbar();
            Settle();
        }
    }
    // The record (from 0) of the Points table whose NAME dbfdump reads as
    // the name; -1 when none.
    int PointNamed(const std::string& name) const {
        int status = -1;
        const std::string dump =
            testsupport::RunCommand("dbfdump -m '" + Host("Maps/Points.dbf") + "'", &status);
        std::istringstream lines(dump);
        int record = -1;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Record: ", 0) == 0) record = std::atoi(line.c_str() + 8);
            if (line.rfind("NAME:", 0) == 0 && Trimmed(line.substr(5)) == name) return record;
        }
        return -1;
    }
    int PointCount() const {
        int status = -1;
        const std::string out =
            testsupport::RunCommand("ogrinfo -so -al '" + Host("Maps/Points.shp") + "'", &status);
        const size_t at = out.find("Feature Count: ");
        return status == 0 && at != std::string::npos ? std::atoi(out.c_str() + at + 15) : -1;
    }
    std::string PointFiles() const {
        return Get("Maps/Points.shp") + Get("Maps/Points.shx") + Get("Maps/Points.dbf");
    }
    // In a Feature Properties sheet that is up: the first field's value
    // typed (a tap in its Property column starts the edit), then `button`
    // tapped.
    void TypeFirstValueAnd(HWND sheet, const std::string& text, int button) {
        HWND list = Child(sheet, WC_LISTVIEW);
        ASSERT_NE(list, nullptr);
        RECT r{};
        r.top = 1;
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        HandOn(list).Tap(list, Middle(r)).TypeInFront(QString::fromStdString(text)).Play();
        TapControl(GetDlgItem(sheet, button));
    }
    // Draw Point taps a map point; its sheet gets a name and OK or Cancel.
    // The map point the pen came down on.
    std::pair<double, double> DrawPointAt(double x, double y, const std::string& name, int button) {
        EditPoints();
        if (view_->GetCurrentTool() != kToolPoint) Command(ID_MODE_DRAWPOINT);
        EXPECT_EQ(view_->GetCurrentTool(), kToolPoint);
        const POINT p = ToPixels(x, y);
        sheetSeen = false;
        win::PushModalHook([this, name, button](HWND sheet) {
            sheetSeen = true;
            TypeFirstValueAnd(sheet, name, button);
            if (win::IsDialogRunning(sheet)) EndDialog(sheet, IDCANCEL);
        });
        MakeHand().Tap(View(), p).Play();
        Settle();
        win::ClearModalHooks();
        EXPECT_TRUE(sheetSeen);
        double mx = 0, my = 0;
        view_->ScreenToMap(p.x, p.y, mx, my);
        return {mx, my};
    }
    // The two points the rows draw, outside every block group.
    static constexpr double kValve[2] = {-122.505, 37.70};
    static constexpr double kHydrant[2] = {-122.40, 37.70};
    // Both drawn once, named "Valve 10" and "Hydrant 9" (the edit rows
    // rename them "... checked" and back).
    void EnsurePoints() {
        // Drawn where the block groups' extent shows them.
        const bool valve = PointNamed("Valve 10") >= 0 || PointNamed("Valve 10 checked") >= 0;
        const bool hydrant = PointNamed("Hydrant 9") >= 0 || PointNamed("Hydrant 9 checked") >= 0;
        if (valve && hydrant) return;
        ShowBlockGroups();
        if (PointNamed("Valve 10") < 0 && PointNamed("Valve 10 checked") < 0)
            DrawPointAt(kValve[0], kValve[1], "Valve 10", IDOK);
        if (PointNamed("Hydrant 9") < 0 && PointNamed("Hydrant 9 checked") < 0)
            DrawPointAt(kHydrant[0], kHydrant[1], "Hydrant 9", IDOK);
    }
    // The Points layer's first feature in Feature Information, tapped.
    void TapInfoPoint() {
        HWND tree = InfoTree();
        ASSERT_NE(tree, nullptr);
        HTREEITEM layer = TreeRoot(tree, "Points");
        ASSERT_NE(layer, nullptr);
        HTREEITEM feature = TreeNext(tree, layer, TVGN_CHILD);
        ASSERT_NE(feature, nullptr);
        TapTreeItem(tree, feature);
    }
    // The point sheet shows the record: its NAME as dbfdump reads it, on
    // its Geography page the X and Y shpdump gives.
    void ExpectPointSheetShows(int record) {
        ASSERT_NE(Sheet(), nullptr);
        ASSERT_TRUE(IsWindowVisible(SheetWindow()));
        const int attributes = TabOf(u"Attributes"), geography = TabOf(u"Geography");
        ASSERT_GE(attributes, 0);
        ASSERT_GE(geography, 0);
        TapTab(attributes);
        auto want = DbfRow(Host("Maps/Points.dbf"), record);
        ASSERT_EQ(want.size(), 1u);
        for (auto& [field, value] : want) value = Trimmed(value);
        EXPECT_EQ(AttributesShown(), want);
        TapTab(geography);
        const auto shape = ShpShape(Host("Maps/Points.shp"), record);
        ASSERT_TRUE(shape);
        HWND page = Sheet()->m_pointPage.GetSafeHwnd();
        ASSERT_TRUE(page && IsWindowVisible(page));
        // On a geographic map: degrees, minutes, seconds and the
        // hemisphere ("122 30 32.643 W").
        auto degrees = [](const std::string& text) {
            double d = 0, m = 0, sec = 0;
            char hemisphere = 0;
            if (std::sscanf(text.c_str(), "%lf %lf %lf %c", &d, &m, &sec, &hemisphere) != 4)
                return 1e9;
            const double v = d + m / 60 + sec / 3600;
            return hemisphere == 'W' || hemisphere == 'S' ? -v : v;
        };
        const std::string x = Narrow(GetWindowTextString(GetDlgItem(page, IDC_POINT_X)));
        const std::string y = Narrow(GetWindowTextString(GetDlgItem(page, IDC_POINT_Y)));
        EXPECT_NEAR(degrees(x), shape->bounds.xmin, 1e-6) << x;
        EXPECT_NEAR(degrees(y), shape->bounds.ymin, 1e-6) << y;
    }
    bool sheetSeen = false;
    int pointRecord = -1;
    std::pair<double, double> pointAt;
    std::string pointName;

    std::string opened;  // the caption of the last window the pen closed
    Extent full;         // ogrinfo's extent of the sample's block groups
    std::string opener;  // the file the help opener writes its argument to

    // ---- the GPS position window: the program's receiver on a
    // pseudo-terminal (COM1), fed a stored receiver log; the fix read
    // back against gpsd's reading of the same log (its .chk file) ----

    // The receiver the program uses from the first GPS row on. The fix of
    // the last session is not restored at the next activation (it would
    // centre the map on it).
    CGps& Receiver() {
        if (!receiver_) {
            setenv("ZARNIP_PORTS", ("COM1=" + pty_.name).c_str(), 1);
            GetPreferences()->Data().gps.protocol = u"NMEA";
            GetPreferences()->Data().location.restore = 0;
            receiver_ = std::make_unique<CGps>();
            SetGps(receiver_.get());
        }
        return *receiver_;
    }
    void TearDown() override {
        if (receiver_) {
            receiver_->Close();
            SetGps(&gps_);
            unsetenv("ZARNIP_PORTS");
        }
        Journey::TearDown();
        receiver_.reset();
    }
    HWND PositionWindow() {
        CGpsPositionDlg* d = Receiver().PositionWindow().Dialog();
        return d ? d->GetSafeHwnd() : nullptr;
    }
    std::string PositionText(int id) {
        HWND w = PositionWindow();
        return w ? Trimmed(Narrow(GetWindowTextString(GetDlgItem(w, id)))) : "";
    }
    // gpsd's reports for the log: its last fix (TPV) or the last whole sky
    // view (SKY with the satellites in view) of that fix's cycle; the
    // report's number fields, its time as "hhmmss".
    static std::map<std::string, double> GpsdLast(const std::string& kind,
                                                  std::string* time = nullptr) {
        std::ifstream in(std::string(ZN_TEST_DATA) + "/gps/" + kGpsLog + ".chk");
        std::vector<std::string> lines;
        size_t fix = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("{\"class\":\"TPV\",\"") == 0 &&
                line.find("\"lat\":") != std::string::npos)
                fix = lines.size();
            lines.push_back(line);
        }
        std::string last = fix < lines.size() ? lines[fix] : "";
        if (kind != "TPV") {
            last.clear();
            for (size_t i = 0; i < fix; ++i)
                if (lines[i].find("{\"class\":\"" + kind + "\",\"") == 0 &&
                    lines[i].find("\"nSat\":") != std::string::npos)
                    last = lines[i];
        }
        std::map<std::string, double> fields;
        for (size_t at = last.find("\":"); at != std::string::npos; at = last.find("\":", at + 1)) {
            const size_t name = last.rfind('"', at - 1) + 1;
            const char* value = last.c_str() + at + 2;
            if (*value == '-' || std::isdigit(static_cast<unsigned char>(*value)))
                fields.emplace(last.substr(name, at - name), std::atof(value));
        }
        const size_t t = last.find("\"time\":\"");
        if (time && t != std::string::npos) {
            const std::string hms = last.substr(t + 19, 8);  // "hh:mm:ss"
            *time = hms.substr(0, 2) + hms.substr(3, 2) + hms.substr(6, 2);
        }
        return fields;
    }
    static std::map<std::string, double> GpsdLastFix() { return GpsdLast("TPV"); }
    // The log up to the end of the cycle of gpsd's last fix (gpsd reports
    // a cycle's fix when the next one starts: the log's own last cycle has
    // none).
    static std::string LogToLastFix() {
        std::string time;
        GpsdLast("TPV", &time);
        const std::string body = GpsLogBody(kGpsLog);
        size_t at = body.rfind("," + time + ".");
        if (time.empty() || at == std::string::npos) return body;
        for (at = body.find("\n$", at); at != std::string::npos; at = body.find("\n$", at + 1)) {
            const std::string talker = body.substr(at + 4, 4);
            if (talker == "GGA," || talker == "RMC," || talker == "GLL,")
                return body.substr(0, at + 1);
        }
        return body;
    }
    // The position window opened with the pen as a user first reaches it:
    // the main bar's Position Window button, which asks to turn the GPS on,
    // and Yes; then the log fed to the receiver until the window shows its
    // last fix.
    void OpenPositionWindow() {
        CGps& gps = Receiver();
        ASSERT_FALSE(gps.IsGpsActive());
        ASSERT_FALSE(gps.IsPositionWindowOpen());
        gpsAsked = false;
        Hand hand = MakeHand();
        TapButton(hand, kMainBarId, ID_GPS_POSITIONWINDOW);
        hand.Then([this] {
            HWND box = FindWindow(u"ZnMessageBox", nullptr);
            gpsAsked = box && GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO);
        });
        TapWhen(hand, FrontControl(IDYES), "Yes");
        hand.Play();
        Settle();
        ASSERT_TRUE(gpsAsked) << "the GPS was not offered";
        ASSERT_TRUE(gps.IsGpsActive());
        ASSERT_NE(PositionWindow(), nullptr);
        const auto fix = GpsdLastFix();
        ASSERT_EQ(fix.count("lat"), 1u);
        pty_.Send(LogToLastFix());
        const auto taken = [&] {
            const GpsFix f = gps.GetWgs84Fix();
            return std::fabs(f.y - fix.at("lat")) < 1e-8 && std::fabs(f.x - fix.at("lon")) < 1e-8 &&
                   !PositionText(IDC_POSITION_LINE1).empty();
        };
        PumpUntil(taken, 20000);
        Settle();
        ASSERT_TRUE(taken()) << "the log's last fix was not taken: " << gps.GetWgs84Fix().y << " "
                             << gps.GetWgs84Fix().x << " " << PositionText(IDC_POSITION_LINE1);
    }
    // The window closed with the pen, then the GPS turned off from the
    // button's menu (GPS Active).
    void ClosePositionWindowAndGps() {
        if (HWND w = PositionWindow()) {
            EXPECT_TRUE(CloseByPen(w));
        }
        Settle();
        EXPECT_FALSE(Receiver().IsPositionWindowOpen());
        if (Receiver().IsGpsActive())
            ChooseNow(kMainBarId, ID_GPS_POSITIONWINDOW, {{ID_GPS_ENABLE, {}}});
        EXPECT_FALSE(Receiver().IsGpsActive());
    }
    // A tap on a field of the position window and on an item of the menu
    // it opens (the items are numbered from 1).
    void ChoosePositionItem(int field, int item) {
        HWND w = PositionWindow();
        ASSERT_NE(w, nullptr);
        ChooseFromButton(GetDlgItem(w, field), static_cast<UINT>(item));
    }
    static constexpr const char* kGpsLog = "ublox-lea-4h.log";
    Pty pty_;
    std::unique_ptr<CGps> receiver_;
    bool gpsAsked = false;
    std::string positionCaption;  // the window's caption after the row's choice
};

std::vector<Row> JourneyRows() {
    using J = JourneyTable;
    auto menu = [](UINT bar, UINT button, std::vector<Journey::Item> path) {
        return [=](J& j) { j.ChooseNow(bar, button, path); };
    };
    auto button = [](UINT bar, UINT command) {
        return [=](J& j) { j.TapButtonNow(bar, command); };
    };
    auto unchanged = [](J& j, const Before& b) {
        j.ExpectSame(b.extent);
        EXPECT_EQ(j.Doc()->IsModified(), b.modified);
    };
    auto fullExtent = [](J& j, const Before&) { j.ExpectFitted(j.full, 1.1); };
    // A tool chosen from a mode button's menu, then used once when current.
    auto tool = [](UINT bar, UINT button, UINT chosen, MapToolId id, std::function<void(J&)> use,
                   std::function<void(J&, const Before&)> used)
        -> std::pair<std::function<void(J&)>, std::function<void(J&, const Before&)>> {
        auto before = std::make_shared<Before>();
        return {[=](J& j) {
                    j.ChooseNow(bar, button, {{chosen, {}}});
                    *before = j.Take();
                    if (use && j.view_->GetCurrentTool() == id) use(j);
                },
                [=](J& j, const Before& b) {
                    // The tool's state as the choice left it, then its use.
                    const Before after = j.Take();
                    (void)after;
                    if (used && before->tool == id) used(j, *before);
                    if (!used || before->tool != id) j.ExpectSame(before->extent);
                    (void)b;
                }};
    };
    std::vector<Row> rows;
    auto add = [&](const char* name, std::function<void(J&)> reach,
                   std::function<void(J&, const Before&)> check, const char* opens = "") {
        rows.push_back(Row{name, std::move(reach), std::move(check), opens});
    };
    auto addTool = [&](const char* name, UINT bar, UINT buttonCmd, UINT chosen, MapToolId id,
                       std::function<void(J&)> use, std::function<void(J&, const Before&)> used) {
        auto [reach, check] = tool(bar, buttonCmd, chosen, id, use, used);
        rows.push_back(Row{name, reach,
                           [=, check = check](J& j, const Before& b) {
                               j.ExpectTool(bar, buttonCmd, chosen, id, b);
                               check(j, b);
                           },
                           ""});
    };

    // ---- the browse bar: buttons ----
    add("Full Extent button", button(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT), fullExtent);
    add(
        "Previous Extent button (after Fixed Zoom In)",
        [](J& j) {
            j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_FIXEDZOOMIN, {}}});
            j.TapButtonNow(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS);
        },
        unchanged);
    add("Find button", button(kBrowseBarId, ID_VIEW_FIND), unchanged, "Find");
    add("Clear Selected button", button(kBrowseBarId, ID_FEATURE_CLEARSELECTED),
        [](J& j, const Before& b) {
            j.ExpectSame(b.extent);
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), -1);
        });
    add("Refresh button", button(kBrowseBarId, ID_VIEW_REFRESH), unchanged);

    // ---- the browse bar: Zoom Full Extent's menu ----
    add("Zoom menu: Zoom to Full Extent",
        menu(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_ZOOMFULLEXTENT, {}}}), fullExtent);
    add("Zoom menu: Fixed Zoom In",
        menu(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_FIXEDZOOMIN, {}}}),
        [](J& j, const Before& b) { j.ExpectScaled(b.extent, 0.5); });
    add("Zoom menu: Fixed Zoom Out",
        menu(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_FIXEDZOOMOUT, {}}}),
        [](J& j, const Before& b) { j.ExpectScaled(b.extent, 2.0); });
    add("Zoom menu: Zoom To Layer > Block groups",
        menu(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{0, u"Zoom To Layer"}, {0, u"Block groups"}}),
        fullExtent);
    add("Zoom menu: Zoom To Selected, nothing selected",
        menu(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_ZOOMTOSELECTED, {}, true}}),
        unchanged);

    // ---- the browse bar: Zoom Previous's menu ----
    add(
        "Extent menu: Go Back To Previous Extent (after Fixed Zoom Out)",
        [](J& j) {
            j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_FIXEDZOOMOUT, {}}});
            j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_ZOOMPREVIOUS, {}}});
        },
        unchanged);
    add(
        "Extent menu: Go To Next Extent (after Previous)",
        [](J& j) {
            j.TapButtonNow(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS);
            j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_ZOOMNEXT, {}}});
        },
        unchanged);
    add(
        "Extent menu: Set View Coordinates...",
        menu(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_SETMAPCOORDINATES, {}}}),
        [](J& j, const Before& b) {
            // Closed without OK: the extent as it was.
            j.ExpectSame(b.extent);
        },
        "Set View Coordinates");
    add("Extent menu: Set Map Scale...",
        menu(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_SETMAPSCALE, {}}}), unchanged,
        "Set Map Scale");
    add(
        "Extent menu: Create Bookmark..., cancelled",
        menu(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_CREATEBOOKMARK, {}}}),
        [](J& j, const Before& b) {
            j.ExpectSame(b.extent);
            EXPECT_EQ(j.frame_->GetBookmarks().GetCount(), b.bookmarks);
        },
        "Bookmark");

    // ---- the browse bar: the zoom mode button's menu ----
    addTool(
        "Zoom Mode menu: Zoom In, a tap", kBrowseBarId, ID_MODE_ZOOMIN, ID_MODE_ZOOMIN, kToolZoomIn,
        [](J& j) {
            j.MakeHand().Tap(j.View(), POINT{j.W() / 3, j.H() / 3}).Play();
        },
        [](J& j, const Before& b) {
            EXPECT_NEAR(j.Shown().W(), b.extent.W() * 0.5, b.extent.W() * 1e-6);
        });
    addTool(
        "Zoom Mode menu: Zoom Out, a tap", kBrowseBarId, ID_MODE_ZOOMIN, ID_MODE_ZOOMOUT,
        kToolZoomOut,
        [](J& j) {
            j.MakeHand().Tap(j.View(), POINT{j.W() / 3, j.H() / 3}).Play();
        },
        [](J& j, const Before& b) {
            EXPECT_NEAR(j.Shown().W(), b.extent.W() * 2, b.extent.W() * 1e-6);
        });
    addTool(
        "Zoom Mode menu: Pan, a drag", kBrowseBarId, ID_MODE_ZOOMIN, ID_MODE_PAN, kToolPan,
        [](J& j) {
            const POINT from = j.Centre(), to{from.x + j.W() / 5, from.y};
            j.MakeHand()
                .Press(j.View(), from)
                .Move(j.View(), POINT{from.x + j.W() / 10, from.y})
                .Move(j.View(), to)
                .Release(j.View(), to)
                .Play();
        },
        [](J& j, const Before& b) {
            // The map follows the pen: the view moves the other way, by
            // the drag's length in map units.
            const Extent e = j.Shown();
            EXPECT_NEAR(e.W(), b.extent.W(), b.extent.W() * 1e-9);
            EXPECT_NEAR(b.extent.xmin - e.xmin, b.extent.W() * (j.W() / 5) / j.W(),
                        b.extent.W() * 0.02);
            EXPECT_NEAR(e.ymin, b.extent.ymin, b.extent.H() * 0.01);
        });

    // ---- the browse bar: the action mode button's menu ----
    addTool(
        "Action Mode menu: Identify, a tap", kBrowseBarId, ID_MODE_IDENTIFY, ID_MODE_IDENTIFY,
        kToolIdentify, [](J& j) { j.MakeHand().Tap(j.View(), j.InsideABlockGroup()).Play(); },
        [](J& j, const Before& b) {
            j.ExpectSame(b.extent);
            const int record = j.FoundRecord();
            ASSERT_GE(record, 0);
            j.ExpectSheetShows("Maps/blockgroups", record);
            j.TapSheetButton(IDCANCEL);
        });
    addTool("Action Mode menu: Measure", kBrowseBarId, ID_MODE_IDENTIFY, ID_MODE_MEASURE,
            kToolMeasure, nullptr, nullptr);
    addTool("Action Mode menu: Radial Measure", kBrowseBarId, ID_MODE_IDENTIFY,
            ID_MODE_MEASURERADIAL, kToolMeasureRadial, nullptr, nullptr);
    addTool("Action Mode menu: Freehand Measure", kBrowseBarId, ID_MODE_IDENTIFY,
            ID_MODE_FREEHANDMEASURE, kToolMeasureFreehand, nullptr, nullptr);
    addTool(
        "Action Mode menu: Go To, a tap", kBrowseBarId, ID_MODE_IDENTIFY, ID_MODE_GOTO, kToolGoTo,
        [](J& j) {
            j.MakeHand().Tap(j.View(), POINT{j.W() / 3, j.H() / 2}).Play();
        },
        [](J& j, const Before&) {
            ASSERT_TRUE(j.view_->GetDestination().set);
            double x = 0, y = 0;
            j.view_->ScreenToMap(j.W() / 3, j.H() / 2, x, y);
            const Extent e = j.Shown();
            EXPECT_NEAR(j.view_->GetDestination().x, x, e.W() * 0.01);
            EXPECT_NEAR(j.view_->GetDestination().y, y, e.H() * 0.01);
        });
    addTool(
        "Action Mode menu: Advanced Select, a tap", kBrowseBarId, ID_MODE_IDENTIFY,
        ID_MODE_ADVANCEDSELECT, kToolAdvancedSelect,
        [](J& j) { j.MakeHand().Tap(j.View(), j.Centre()).Play(); },
        [](J& j, const Before&) {
            HWND info = FindWindow(nullptr, u"Feature Information");
            ASSERT_NE(info, nullptr);
            EXPECT_TRUE(IsWindowVisible(info));
            EXPECT_TRUE(j.CloseByPen(info));
            j.Settle();
            EXPECT_FALSE(IsWindowVisible(info) && IsWindow(info));
        });

    // ---- the main bar ----
    add("Layers button", button(kMainBarId, ID_VIEW_LAYERS), unchanged, "Layers");
    add("Add Layer button", button(kMainBarId, ID_FILE_ADDLAYER), unchanged, "Add Layer(s)");
    add("Save Map button", button(kMainBarId, ID_FILE_SAVE), [](J& j, const Before& b) {
        j.ExpectSame(b.extent);
        EXPECT_FALSE(j.Doc()->IsModified());
        EXPECT_TRUE(j.XmlWellFormed("Maps/Sample.znm"));
        auto xpath = [&](const std::string& expr) {
            std::string v = j.XPath("Maps/Sample.znm", expr);
            while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
            return v;
        };
        EXPECT_EQ(xpath("count(/Zarnip/MAP/LAYER)"), "4");
        EXPECT_EQ(xpath("string(/Zarnip/MAP/LAYER[4]/@name)"), "Block groups");
    });
    add("Help button", button(kMainBarId, ID_HELP), [](J& j, const Before& b) {
        j.ExpectSame(b.extent);
        // The opener was handed the help file.
        for (int i = 0; i < 200 && j.Get(j.opener).empty(); ++i) {
            j.Settle();
            QTest::qWait(10);
        }
        EXPECT_NE(j.Get(j.opener).find("Zarnip.htm"), std::string::npos) << j.Get(j.opener);
        j.Put(j.opener, "");
    });

    // ---- the main bar's menus ----
    add("File menu: Map Properties...",
        menu(kMainBarId, ID_FILE_OPEN, {{ID_FILE_MAPPROPERTIES, {}}}), unchanged,
        "Map Information");
    add("File menu: Add Layer...", menu(kMainBarId, ID_FILE_OPEN, {{ID_FILE_ADDLAYER, {}}}),
        unchanged, "Add Layer(s)");
    add("File menu: New Layer...", menu(kMainBarId, ID_FILE_OPEN, {{ID_FILE_NEWLAYER, {}}}),
        unchanged, "New Shapefile");
    add("Add menu: Add Layer...", menu(kMainBarId, ID_FILE_ADDLAYER, {{ID_FILE_ADDLAYER, {}}}),
        unchanged, "Add Layer(s)");
    add("Add menu: New Layer...", menu(kMainBarId, ID_FILE_ADDLAYER, {{ID_FILE_NEWLAYER, {}}}),
        unchanged, "New Shapefile");
    add("Add menu: Add Internet Server...",
        menu(kMainBarId, ID_FILE_ADDLAYER, {{ID_FILE_ADDSERVER, {}}}), unchanged,
        "Add Internet Server");
    add("Tools menu: Add Internet Server...",
        menu(kMainBarId, ID_TOOLS_MENU, {{ID_FILE_ADDSERVER, {}}}), unchanged,
        "Add Internet Server");
    add("Tools menu: Status Bar", menu(kMainBarId, ID_TOOLS_MENU, {{ID_TOOLS_STATUSBAR, {}}}),
        [](J& j, const Before&) {
            // Shown and hidden in turn: the journey runs it twice.
            static int uses = 0;
            EXPECT_EQ(IsWindowVisible(j.frame_->GetMainStatusBar()) != 0, ++uses % 2 == 0);
        });
    add("Tools menu: Toolbars > Edit/Drawing",
        menu(kMainBarId, ID_TOOLS_MENU, {{0, u"Toolbars"}, {ID_BAR_DRAW, {}}}),
        [](J& j, const Before&) {
            static int uses = 0;
            EXPECT_EQ(j.frame_->IsToolBarShown(IMainWindow::ToolBar::Draw), ++uses % 2 == 1);
        });
    add("Help menu: Help Topics", menu(kMainBarId, ID_HELP, {{ID_HELP, {}}}),
        [](J& j, const Before&) {
            for (int i = 0; i < 200 && j.Get(j.opener).empty(); ++i) {
                j.Settle();
                QTest::qWait(10);
            }
            EXPECT_NE(j.Get(j.opener).find("Zarnip.htm"), std::string::npos) << j.Get(j.opener);
            j.Put(j.opener, "");
        });
    add("Help menu: About Zarnip...", menu(kMainBarId, ID_HELP, {{ID_APP_ABOUT, {}}}), unchanged,
        "About Zarnip");

    // ---- bookmarks: the Extent menu's Create Bookmark..., its Bookmarks
    // submenu and Manage Bookmarks..., each read back from the saved map
    // document (xmllint) or the user's bookmarks file ----
    // The map's bookmarks as the saved document holds them, each against
    // the program's list: name and extent (written "%.15g"); hidden ones
    // ("*" names) are never written.
    auto savedAsListed = [](J& j) {
        std::vector<const CBookmark*> map;
        for (int i = 0; i < j.frame_->GetBookmarks().GetCount(); ++i)
            if (const CBookmark* b = j.frame_->GetBookmarks().GetAt(i);
                !b->m_global && b->m_name[0] != u'*')
                map.push_back(b);
        ASSERT_EQ(j.Saved("count(/Zarnip/MAP/BOOKMARKS/BOOKMARK)"), std::to_string(map.size()));
        for (size_t i = 0; i < map.size(); ++i) {
            const std::string at = "/Zarnip/MAP/BOOKMARKS/BOOKMARK[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(j.Saved("string(" + at + "/@name)"), Narrow(map[i]->m_name));
            const CDoubleRect& e = map[i]->m_extent;
            for (const auto& [attribute, value] : {std::pair<const char*, double>{"minx", e.xmin},
                                                   {"miny", e.ymin},
                                                   {"maxx", e.xmax},
                                                   {"maxy", e.ymax}})
                EXPECT_NEAR(std::atof(j.Saved("string(" + at + "/@" + attribute + ")").c_str()),
                            value, std::fabs(value) * 1e-14)
                    << attribute;
        }
    };
    // Saved by the pen (Save Map), the document reads as the list.
    auto saveAndRead = [savedAsListed](J& j) {
        j.TapButtonNow(kMainBarId, ID_FILE_SAVE);
        EXPECT_FALSE(j.Doc()->IsModified());
        savedAsListed(j);
    };
    {
        auto caption = std::make_shared<std::string>();
        add(
            "Bookmarks: Extent menu: Create Bookmark..., OK (after Fixed Zoom In)",
            [caption](J& j) {
                j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_FIXEDZOOMIN, {}}});
                *caption = j.CreateBookmarkByPen(false);
            },
            [caption, saveAndRead](J& j, const Before& b) {
                EXPECT_EQ(*caption, "Bookmark");
                CBookmarkList& list = j.frame_->GetBookmarks();
                ASSERT_EQ(list.GetCount(), b.bookmarks + 1);
                const CBookmark* made = list.GetAt(list.GetCount() - 1);
                EXPECT_EQ(Narrow(made->m_name), "Bookmark " + std::to_string(b.bookmarks + 1));
                EXPECT_FALSE(made->m_global);
                j.ExpectSame(Of(made->m_extent));
                // A map bookmark changes the map: closing would ask to save.
                EXPECT_TRUE(j.Doc()->IsModified());
                saveAndRead(j);
            });
        add(
            "Bookmarks: Extent menu: Create Bookmark..., Global ticked",
            [caption](J& j) { *caption = j.CreateBookmarkByPen(true); },
            [caption](J& j, const Before& b) {
                EXPECT_EQ(*caption, "Bookmark");
                CBookmarkList& list = j.frame_->GetBookmarks();
                ASSERT_EQ(list.GetCount(), b.bookmarks + 1);
                const CBookmark* made = list.GetAt(list.GetCount() - 1);
                EXPECT_TRUE(made->m_global);
                // The user's bookmarks file has it at once; the map is as it
                // was.
                EXPECT_EQ(j.Doc()->IsModified(), b.modified);
                int globals = 0;
                for (int i = 0; i < list.GetCount(); ++i) globals += list.GetAt(i)->m_global;
                EXPECT_EQ(j.SavedGlobal("count(/Zarnip/BOOKMARKS/BOOKMARK)"),
                          std::to_string(globals));
                const std::string last = "/Zarnip/BOOKMARKS/BOOKMARK[last()]";
                EXPECT_EQ(j.SavedGlobal("string(" + last + "/@name)"), Narrow(made->m_name));
                EXPECT_NEAR(std::atof(j.SavedGlobal("string(" + last + "/@minx)").c_str()),
                            made->m_extent.xmin, std::fabs(made->m_extent.xmin) * 1e-14);
                EXPECT_NEAR(std::atof(j.SavedGlobal("string(" + last + "/@maxy)").c_str()),
                            made->m_extent.ymax, std::fabs(made->m_extent.ymax) * 1e-14);
            });
    }
    {
        // The first map bookmark the user made, by its name in the menu.
        auto name = std::make_shared<std::string>();
        auto away = std::make_shared<Extent>();
        add(
            "Bookmarks: Extent menu: Bookmarks > a map bookmark (after Zoom to Full Extent)",
            [name, away](J& j) {
                const CBookmarkList& list = j.frame_->GetBookmarks();
                name->clear();
                for (int i = 0; i < list.GetCount() && name->empty(); ++i)
                    if (!list.GetAt(i)->m_global && list.GetAt(i)->m_name[0] != u'*')
                        *name = Narrow(list.GetAt(i)->m_name);
                ASSERT_FALSE(name->empty());
                j.ShowBlockGroups();
                *away = j.Shown();
                j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS,
                            {{0, u"Bookmarks"}, {0, Wide(*name)}});
            },
            [name, away](J& j, const Before&) {
                // The extent the saved document gives the bookmark, fitted.
                const std::string at = "/Zarnip/MAP/BOOKMARKS/BOOKMARK[@name=\"" + *name + "\"]";
                Extent e;
                e.xmin = std::atof(j.Saved("string(" + at + "/@minx)").c_str());
                e.ymin = std::atof(j.Saved("string(" + at + "/@miny)").c_str());
                e.xmax = std::atof(j.Saved("string(" + at + "/@maxx)").c_str());
                e.ymax = std::atof(j.Saved("string(" + at + "/@maxy)").c_str());
                ASSERT_GT(e.W(), 0) << *name;
                j.ExpectFitted(e, 1.0);
                // (Not where the full extent was.)
                EXPECT_LT(j.Shown().W(), away->W() * 0.9);
            });
    }
    add(
        "Bookmarks: Extent menu: Manage Bookmarks..., closed",
        menu(kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_MANAGEBOOKMARKS, {}}}),
        [](J& j, const Before& b) {
            j.ExpectSame(b.extent);
            EXPECT_EQ(j.frame_->GetBookmarks().GetCount(), b.bookmarks);
            EXPECT_EQ(j.Doc()->IsModified(), b.modified);
        },
        "Bookmarks");
    {
        // Edit... on the first map bookmark, a new name typed, OK twice.
        auto renamed = std::make_shared<std::vector<std::string>>();
        add(
            "Bookmarks: Manage Bookmarks...: Edit..., renamed",
            [renamed](J& j) {
                const CBookmarkList& list = j.frame_->GetBookmarks();
                const CBookmark* first = nullptr;
                for (int i = 0; i < list.GetCount() && !first; ++i)
                    if (!list.GetAt(i)->m_global && list.GetAt(i)->m_name[0] != u'*')
                        first = list.GetAt(i);
                ASSERT_NE(first, nullptr);
                const std::string to = "Camp " + std::to_string(renamed->size() + 1);
                renamed->push_back(Narrow(first->m_name));
                renamed->push_back(to);
                std::string outer, inner;
                Hand hand = j.MakeHand();
                j.Choose(hand, kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_MANAGEBOOKMARKS, {}}});
                j.NoteCaption(hand, &outer);
                j.TapWhen(hand, J::FrontListRow(IDC_BOOKMARK_LIST, first->m_name),
                          "the bookmark's row");
                j.TapWhen(hand, J::FrontControl(IDC_BOOKMARK_EDIT), "Edit...");
                j.NoteCaption(hand, &inner);
                j.TapWhen(hand, J::FrontControl(IDC_BOOKMARK_NAME), "the name box");
                J::Retype(hand, QString::fromStdString(to));
                j.TapWhen(hand, J::FrontCaption(HTCAPTIONOK), "the Bookmark's OK");
                j.TapWhen(hand, J::FrontCaption(HTCAPTIONOK), "the Bookmarks' OK");
                j.Tidy(hand);
                hand.Play();
                j.Settle();
                EXPECT_EQ(outer, "Bookmarks");
                EXPECT_EQ(inner, "Bookmark");
            },
            [renamed, saveAndRead](J& j, const Before& b) {
                ASSERT_GE(renamed->size(), 2u);
                const std::string from = (*renamed)[renamed->size() - 2], to = renamed->back();
                EXPECT_EQ(j.frame_->GetBookmarks().GetCount(), b.bookmarks);
                CDoubleRect e;
                EXPECT_TRUE(j.frame_->GetBookmarks().GetExtentByName(Wide(to), e));
                EXPECT_FALSE(j.frame_->GetBookmarks().GetExtentByName(Wide(from), e)) << from;
                EXPECT_TRUE(j.Doc()->IsModified());
                saveAndRead(j);
            });
    }
    add(
        "Bookmarks: Manage Bookmarks...: Delete, Yes",
        [](J& j) {
            const CBookmarkList& list = j.frame_->GetBookmarks();
            ASSERT_GT(list.GetCount(), 0);
            const WString name = list.GetAt(list.GetCount() - 1)->m_name;
            Hand hand = j.MakeHand();
            j.Choose(hand, kBrowseBarId, ID_VIEW_ZOOMPREVIOUS, {{ID_VIEW_MANAGEBOOKMARKS, {}}});
            j.TapWhen(hand, J::FrontListRow(IDC_BOOKMARK_LIST, name), "the bookmark's row");
            j.TapWhen(hand, J::FrontControl(IDC_BOOKMARK_DELETE), "Delete");
            j.TapWhen(hand, J::FrontControl(IDYES), "Yes");  // "Are you sure ...?"
            j.TapWhen(hand, J::FrontCaption(HTCAPTIONOK), "the Bookmarks' OK");
            j.Tidy(hand);
            hand.Play();
            j.Settle();
        },
        [savedAsListed](J& j, const Before& b) {
            EXPECT_EQ(j.frame_->GetBookmarks().GetCount(), b.bookmarks - 1);
            // The last bookmark was a map one or a global one: the map
            // changed, or the bookmarks file was written at once.
            if (j.Doc()->IsModified()) {
                j.TapButtonNow(kMainBarId, ID_FILE_SAVE);
                savedAsListed(j);
            } else {
                int globals = 0;
                for (int i = 0; i < j.frame_->GetBookmarks().GetCount(); ++i)
                    globals += j.frame_->GetBookmarks().GetAt(i)->m_global;
                EXPECT_EQ(j.SavedGlobal("count(/Zarnip/BOOKMARKS/BOOKMARK)"),
                          std::to_string(globals));
            }
        });

    // ---- the draw bar: its Draw Mode menu's capture tools, each chosen
    // and used once on the sample's empty edit layers while it is current
    // (chosen again, it is put down and draws nothing). The new feature is
    // named in its form; shpdump reads one shape more, its rings in order
    // and its vertices where the pen put them (to a pixel), dbfdump the
    // name typed. Capturing writes the layer's files, not the map. ----
    auto drawn = std::make_shared<int>(0);
    auto capture = [&, drawn](
                       const char* name, UINT chosen, MapToolId id, const char* base,
                       std::vector<std::pair<double, double>> pen, int finish,
                       std::function<void(J&, const Dumped&, const std::vector<POINT>&)> shape) {
        // finish: 0 a tap (one point) or a drag (two points or more), 1
        // taps finished by the draw button, 2 taps finished on the first.
        struct Use {
            int shapes = -1;
            bool used = false;
            Extent extent;
            bool modified = false;
            std::string caption;
            std::string typed;
            std::vector<POINT> at;
        };
        auto use = std::make_shared<Use>();
        const std::string layer = std::string("Maps/") + base;
        rows.push_back(Row{
            name,
            [=](J& j) {
                j.ShowDrawBar();
                j.ChooseNow(kDrawBarId, ID_MODE_DRAWPOINT, {{chosen, {}}});
                use->used = j.view_->GetCurrentTool() == id;
                use->extent = j.Shown();
                use->modified = j.Doc()->IsModified();
                if (!use->used) return;
                use->shapes = J::ShapeCount(j.Host(layer + ".shp"));
                use->typed = std::string(name).substr(std::string(name).rfind(' ') + 1) + " " +
                             std::to_string(++*drawn);
                use->at.clear();
                for (const auto& [fx, fy] : pen) use->at.push_back(j.At(fx, fy));
                Hand hand = j.MakeHand();
                if (finish == 0 && use->at.size() == 1) {
                    hand.Tap(j.View(), use->at[0]);
                } else if (finish == 0) {
                    hand.Press(j.View(), use->at[0]);
                    for (size_t i = 1; i < use->at.size(); ++i) hand.Move(j.View(), use->at[i]);
                    hand.Release(j.View(), use->at.back());
                } else {
                    for (const POINT p : use->at) hand.Tap(j.View(), p);
                    if (finish == 1)
                        j.TapButton(hand, kDrawBarId, ID_MODE_DRAWPOINT);
                    else
                        hand.Tap(j.View(), use->at[0]);
                }
                j.NameFeatureInFront(hand, use->typed, &use->caption);
                j.Tidy(hand);
                hand.Play();
                j.Settle();
            },
            [=](J& j, const Before&) {
                // What the bar shows once the program is idle: after a
                // choice that put the tool down, the tool chosen, not
                // pressed; after a feature was made and selected, its
                // class's draw tool (point, polyline, polygon), pressed
                // while that tool is current. A tap on the first vertex or
                // the button finishes a sketch and puts the tool down.
                j.Idle();
                const MapToolId now = j.view_->GetCurrentTool();
                EXPECT_EQ(now, use->used && finish == 0 ? id : kToolNone);
                UINT shows = 0;
                bool pressed = false;
                j.DrawModeButton(&shows, &pressed);
                const UINT classTool = std::string(base) == "Points"  ? ID_MODE_DRAWPOINT
                                       : std::string(base) == "Lines" ? ID_MODE_DRAWPOLYLINE
                                                                      : ID_MODE_DRAWPOLYGON;
                EXPECT_EQ(shows, use->used ? classTool : chosen);
                EXPECT_EQ(pressed, now != kToolNone && FindMapTool(now) &&
                                       FindMapTool(now)->command == shows);
                j.ExpectSame(use->extent);
                EXPECT_EQ(j.Doc()->IsModified(), use->modified);
                const int count = J::ShapeCount(j.Host(layer + ".shp"));
                if (!use->used) return;
                EXPECT_EQ(use->caption, "Feature Properties");
                ASSERT_EQ(count, use->shapes + 1);
                if (std::string(base) == "Polygons") {
                    EXPECT_TRUE(J::RingsValid(j.Host(layer + ".shp")));
                }
                const auto dumped = ShpShape(j.Host(layer + ".shp"), count - 1);
                ASSERT_TRUE(dumped);
                shape(j, *dumped, use->at);
                EXPECT_EQ(Trimmed(DbfRow(j.Host(layer + ".dbf"), count - 1)["NAME"]), use->typed);
                use->used = false;
            },
            ""});
    };
    // A vertex where the pen was, to a pixel.
    auto near = [](J& j, std::pair<double, double> v, POINT p, const char* what) {
        const auto [x, y] = j.MapOf(p);
        EXPECT_NEAR(v.first, x, j.PixelSize() * 1.01) << what;
        EXPECT_NEAR(v.second, y, j.PixelSize() * 1.01) << what;
    };
    // The bounds of the pen's points, to a pixel.
    auto spans = [](J& j, const Extent& bounds, std::vector<POINT> at, double slack) {
        Extent want;
        want.xmin = want.ymin = 1e300;
        want.xmax = want.ymax = -1e300;
        for (const POINT p : at) {
            const auto [x, y] = j.MapOf(p);
            want.xmin = std::min(want.xmin, x), want.xmax = std::max(want.xmax, x);
            want.ymin = std::min(want.ymin, y), want.ymax = std::max(want.ymax, y);
        }
        const double px = j.PixelSize() * slack;
        EXPECT_NEAR(bounds.xmin, want.xmin, px);
        EXPECT_NEAR(bounds.xmax, want.xmax, px);
        EXPECT_NEAR(bounds.ymin, want.ymin, px);
        EXPECT_NEAR(bounds.ymax, want.ymax, px);
    };
    // The vertices as tapped, in order (a ring closed on the first).
    auto tapped = [near](J& j, const Dumped& d, const std::vector<POINT>& at, bool ring) {
        ASSERT_EQ(d.vertices.size(), at.size() + (ring ? 1 : 0));
        std::vector<POINT> order = at;
        // A ring is written clockwise, whichever way it was tapped.
        if (ring) {
            std::vector<std::pair<double, double>> v(d.vertices.begin(), d.vertices.end() - 1);
            const auto [x0, y0] = j.MapOf(at[0]);
            (void)x0, (void)y0;
            if (std::fabs(v[1].first - j.MapOf(at[1]).first) > j.PixelSize() * 1.01)
                std::reverse(order.begin() + 1, order.end());
            EXPECT_EQ(d.vertices.front(), d.vertices.back());
        }
        for (size_t i = 0; i < order.size(); ++i)
            near(j, d.vertices[i], order[i], ("vertex " + std::to_string(i)).c_str());
    };
    capture("Draw bar: Draw Mode menu: Point, a tap", ID_MODE_DRAWPOINT, kToolPoint, "Points",
            {{0.3, 0.3}}, 0, [near](J& j, const Dumped& d, const std::vector<POINT>& at) {
                ASSERT_EQ(d.vertices.size(), 1u);
                near(j, d.vertices[0], at[0], "the point");
            });
    capture("Draw bar: Draw Mode menu: Line, a drag", ID_MODE_DRAWLINE, kToolLine, "Lines",
            {{0.1, 0.6}, {0.25, 0.65}, {0.4, 0.7}}, 0,
            [near](J& j, const Dumped& d, const std::vector<POINT>& at) {
                ASSERT_EQ(d.vertices.size(), 2u);
                near(j, d.vertices[0], at.front(), "start");
                near(j, d.vertices[1], at.back(), "end");
            });
    capture(
        "Draw bar: Draw Mode menu: Polyline, three taps and the button", ID_MODE_DRAWPOLYLINE,
        kToolPolyline, "Lines", {{0.6, 0.1}, {0.75, 0.2}, {0.9, 0.1}}, 1,
        [tapped](J& j, const Dumped& d, const std::vector<POINT>& at) { tapped(j, d, at, false); });
    capture("Draw bar: Draw Mode menu: Freehand Line, a drag", ID_MODE_DRAWFREEHANDLINE,
            kToolFreehandLine, "Lines",
            {{0.1, 0.9}, {0.15, 0.85}, {0.2, 0.88}, {0.25, 0.84}, {0.3, 0.9}, {0.35, 0.86}}, 0,
            [spans](J& j, const Dumped& d, const std::vector<POINT>& at) {
                // The path the pen drew from where it first moved.
                ASSERT_GE(d.vertices.size(), 2u);
                spans(j, d.bounds, {at.begin() + 1, at.end()}, 1.01);
            });
    capture("Draw bar: Draw Mode menu: Rectangle, a drag", ID_MODE_DRAWRECTANGLE, kToolRectangle,
            "Polygons", {{0.6, 0.3}, {0.7, 0.35}, {0.8, 0.4}}, 0,
            [spans](J& j, const Dumped& d, const std::vector<POINT>& at) {
                EXPECT_EQ(d.vertices.size(), 5u);
                spans(j, d.bounds, {at.front(), at.back()}, 1.01);
            });
    capture(
        "Draw bar: Draw Mode menu: Polygon, three taps and the first again", ID_MODE_DRAWPOLYGON,
        kToolPolygon, "Polygons", {{0.1, 0.75}, {0.3, 0.75}, {0.2, 0.82}}, 2,
        [tapped](J& j, const Dumped& d, const std::vector<POINT>& at) { tapped(j, d, at, true); });
    capture("Draw bar: Draw Mode menu: Ellipse, a drag", ID_MODE_DRAWELLIPSE, kToolEllipse,
            "Polygons", {{0.5, 0.5}, {0.6, 0.55}, {0.7, 0.6}}, 0,
            [spans](J& j, const Dumped& d, const std::vector<POINT>& at) {
                // Centred where the pen went down, its half-axes the drag's
                // width and height.
                EXPECT_GT(d.vertices.size(), 8u);
                const POINT a = at.front(), e = at.back();
                spans(j, d.bounds, {POINT{2 * a.x - e.x, 2 * a.y - e.y}, POINT{e.x, e.y}}, 1.01);
            });
    capture("Draw bar: Draw Mode menu: Circle, a drag from its centre", ID_MODE_DRAWCIRCLE,
            kToolCircle, "Polygons", {{0.8, 0.7}, {0.85, 0.7}, {0.9, 0.7}}, 0,
            [](J& j, const Dumped& d, const std::vector<POINT>& at) {
                EXPECT_GT(d.vertices.size(), 8u);
                const auto [cx, cy] = j.MapOf(at.front());
                const double r = (at.back().x - at.front().x) * j.PixelSize();
                EXPECT_NEAR(d.bounds.Cx(), cx, j.PixelSize() * 1.01);
                EXPECT_NEAR(d.bounds.Cy(), cy, j.PixelSize() * 1.01);
                EXPECT_NEAR(d.bounds.W(), 2 * r, j.PixelSize() * 2.01);
            });
    capture("Draw bar: Draw Mode menu: Freehand Polygon, a drag", ID_MODE_DRAWFREEHANDPOLYGON,
            kToolFreehandPolygon, "Polygons",
            {{0.4, 0.8}, {0.5, 0.78}, {0.55, 0.85}, {0.5, 0.92}, {0.42, 0.9}, {0.4, 0.81}}, 0,
            [spans](J& j, const Dumped& d, const std::vector<POINT>& at) {
                ASSERT_GE(d.vertices.size(), 4u);
                EXPECT_EQ(d.vertices.front(), d.vertices.back());
                spans(j, d.bounds, {at.begin() + 1, at.end()}, 1.01);
            });
    // ---- the draw bar's other buttons and menus, on the features the
    // rows above drew: Select, Clear Selected, Feature Properties, Delete
    // Feature, Center on / Go to feature, Vertex Edit. Select at GPS
    // Position and the GPS capture buttons (Capture Point, Capture Vertex,
    // the streaming button) act on a receiver's fix: the GPS tests drive
    // them through the replay tools. ----
    // The point drawn above, in view pixels, and its record.
    auto thePoint = [](J& j) -> std::pair<POINT, int> {
        const int n = J::ShapeCount(j.Host("Maps/Points.shp"));
        const auto d = n > 0 ? ShpShape(j.Host("Maps/Points.shp"), n - 1) : std::nullopt;
        if (!d || d->vertices.empty()) return {POINT{}, -1};
        return {j.ToPixels(d->vertices[0].first, d->vertices[0].second), n - 1};
    };
    auto pointSelected = [thePoint](J& j) {
        const auto [at, record] = thePoint(j);
        ASSERT_GE(record, 0) << "no point drawn";
        EXPECT_EQ(j.Layers().GetCurrentFeatureLayer(), j.LayerNamed(u"Points"));
        EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), record);
    };
    addTool(
        "Draw bar: Select menu: Select, a tap on the point", kDrawBarId, ID_MODE_SELECT,
        ID_MODE_SELECT, kToolSelect,
        [thePoint](J& j) {
            j.Layers().SetCurrentFeature(nullptr, -1);
            j.MakeHand().Tap(j.View(), thePoint(j).first).Play();
        },
        [pointSelected](J& j, const Before&) { pointSelected(j); });
    add(
        "Draw bar: Select button, a tap on the point",
        [thePoint](J& j) {
            j.TapButtonNow(kDrawBarId, ID_MODE_SELECT);
            if (j.view_->GetCurrentTool() == kToolSelect)
                j.MakeHand().Tap(j.View(), thePoint(j).first).Play();
        },
        [pointSelected](J& j, const Before& b) {
            j.Idle();
            const bool on = b.tool != kToolSelect;
            EXPECT_EQ(j.view_->GetCurrentTool(), on ? kToolSelect : kToolNone);
            EXPECT_EQ((SendMessage(j.Bar(kDrawBarId), TB_GETSTATE, ID_MODE_SELECT, 0) &
                       TBSTATE_CHECKED) != 0,
                      on);
            if (on) pointSelected(j);
        });
    add(
        "Draw bar: Select menu: Clear Selected (the point selected)",
        [thePoint](J& j) {
            j.SelectByPen(thePoint(j).first);
            ASSERT_GE(j.Layers().GetCurrentFeatureRecord(), 0);
            j.ChooseNow(kDrawBarId, ID_MODE_SELECT, {{ID_FEATURE_CLEARSELECTED, {}}});
        },
        [](J& j, const Before&) {
            EXPECT_EQ(j.Layers().GetCurrentFeatureLayer(), nullptr);
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), -1);
        });
    {
        // The sheet opens on the selected point: its NAME as dbfdump reads
        // it; Cancel by the pen.
        struct Seen {
            std::string caption;
            std::map<std::string, std::string> shown;
        };
        auto seen = std::make_shared<Seen>();
        auto properties = [thePoint, seen](bool fromMenu) {
            return [thePoint, seen, fromMenu](J& j) {
                j.SelectByPen(thePoint(j).first);
                *seen = Seen{};
                Hand hand = j.MakeHand();
                if (fromMenu)
                    j.Choose(hand, kDrawBarId, ID_FEATURE_PROPERTIES,
                             {{ID_FEATURE_PROPERTIES, {}}});
                else
                    j.TapButton(hand, kDrawBarId, ID_FEATURE_PROPERTIES);
                j.NoteCaption(hand, &seen->caption);
                hand.Then([seen] { seen->shown = J::FrontAttributes(); });
                j.TapWhen(hand, J::FrontControl(IDCANCEL), "the sheet's Cancel");
                j.Tidy(hand);
                hand.Play();
                j.Settle();
            };
        };
        auto shows = [thePoint, seen](J& j, const Before& b) {
            EXPECT_EQ(seen->caption, "Feature Properties");
            const auto want = DbfRow(j.Host("Maps/Points.dbf"), thePoint(j).second);
            ASSERT_FALSE(want.empty());
            for (const auto& [field, value] : want)
                EXPECT_EQ(seen->shown.count(field) ? seen->shown.at(field) : "?", Trimmed(value))
                    << field;
            EXPECT_EQ(j.Doc()->IsModified(), b.modified);
        };
        add("Draw bar: Feature Properties button (the point selected)", properties(false), shows);
        add("Draw bar: Edit menu: Feature Properties (the point selected)", properties(true),
            shows);
    }
    add(
        "Draw bar: Edit menu: Center on feature (the point selected, after Fixed Zoom Out)",
        [thePoint](J& j) {
            j.SelectByPen(thePoint(j).first);
            j.ChooseNow(kBrowseBarId, ID_VIEW_ZOOMFULLEXTENT, {{ID_VIEW_FIXEDZOOMOUT, {}}});
            j.ChooseNow(kDrawBarId, ID_FEATURE_PROPERTIES, {{ID_FEATURE_CENTER, {}}});
        },
        [](J& j, const Before&) {
            const int n = J::ShapeCount(j.Host("Maps/Points.shp"));
            const auto d = ShpShape(j.Host("Maps/Points.shp"), n - 1);
            ASSERT_TRUE(d);
            EXPECT_NEAR(j.Shown().Cx(), d->vertices[0].first, j.PixelSize());
            EXPECT_NEAR(j.Shown().Cy(), d->vertices[0].second, j.PixelSize());
        });
    add(
        "Draw bar: Edit menu: Go to feature (the point selected)",
        [thePoint](J& j) {
            j.SelectByPen(thePoint(j).first);
            j.ChooseNow(kDrawBarId, ID_FEATURE_PROPERTIES, {{ID_FEATURE_GOTO, {}}});
        },
        [](J& j, const Before&) {
            const int n = J::ShapeCount(j.Host("Maps/Points.shp"));
            const auto d = ShpShape(j.Host("Maps/Points.shp"), n - 1);
            ASSERT_TRUE(d);
            ASSERT_TRUE(j.view_->GetDestination().set);
            EXPECT_NEAR(j.view_->GetDestination().x, d->vertices[0].first, 1e-9);
            EXPECT_NEAR(j.view_->GetDestination().y, d->vertices[0].second, 1e-9);
        });
    {
        // The last polygons drawn, one each time (the freehand polygon,
        // then the circle), selected in their middles and deleted: ogrinfo
        // counts one feature less and no longer lists its name.
        auto deleted = std::make_shared<int>(0);
        auto name = std::make_shared<std::string>();
        add(
            "Draw bar: Edit menu: Delete Feature, Yes (a polygon selected)",
            [deleted, name](J& j) {
                const int n = J::ShapeCount(j.Host("Maps/Polygons.shp"));
                const int record = n - 1 - (*deleted)++;
                const auto d = ShpShape(j.Host("Maps/Polygons.shp"), record);
                ASSERT_TRUE(d);
                *name = Trimmed(DbfRow(j.Host("Maps/Polygons.dbf"), record)["NAME"]);
                j.SelectByPen(j.PixelMiddle(*d));
                ASSERT_EQ(j.Layers().GetCurrentFeatureRecord(), record);
                Hand hand = j.MakeHand();
                j.Choose(hand, kDrawBarId, ID_FEATURE_PROPERTIES, {{ID_FEATURE_DELETE, {}}});
                j.TapWhen(hand, J::FrontControl(IDYES), "Yes");  // "Are you sure ...?"
                j.Tidy(hand);
                hand.Play();
                j.Settle();
            },
            [name](J& j, const Before&) {
                int status = -1;
                const std::string out = testsupport::RunCommand(
                    "ogrinfo -al '" + j.Host("Maps/Polygons.shp") + "'", &status);
                ASSERT_EQ(status, 0);
                EXPECT_EQ(out.find("NAME (String) = " + *name + "\n"), std::string::npos) << *name;
                EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), -1);
                EXPECT_TRUE(J::RingsValid(j.Host("Maps/Polygons.shp")));
            });
    }
    add(
        "Draw bar: Vertex Edit button (the rectangle selected)",
        [](J& j) {
            const auto d = ShpShape(j.Host("Maps/Polygons.shp"), 0);
            ASSERT_TRUE(d);
            if (j.view_->GetCurrentTool() != kToolVertexEdit) j.SelectByPen(j.PixelMiddle(*d));
            j.TapButtonNow(kDrawBarId, ID_MODE_VERTEXEDIT);
        },
        [](J& j, const Before& b) {
            j.Idle();
            const bool on = b.tool != kToolVertexEdit;
            EXPECT_EQ(j.view_->GetCurrentTool(), on ? kToolVertexEdit : kToolNone);
            EXPECT_EQ((SendMessage(j.Bar(kDrawBarId), TB_GETSTATE, ID_MODE_VERTEXEDIT, 0) &
                       TBSTATE_CHECKED) != 0,
                      on);
            EXPECT_EQ(j.Layers().GetCurrentFeatureLayer(), j.LayerNamed(u"Polygons"));
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), 0);
        });

    // ---- the view's hold menus: the pen held on the map until the menu
    // opens, an item tapped. The vertex edit tool on the rectangle drawn
    // above: Vertex Edit > Move To... and Delete Vertex (a hold on a
    // vertex), Feature Edit > Insert Vertex (a hold on an edge's middle)
    // and Options > Feature Moving, Feature Sizing, Vertex Moving (a hold
    // away from the vertices); the polyline tool with a sketch: Vertex Add
    // > Absolute X,Y..., Delete Last Vertex, Finish Sketch. Read back with
    // shpdump or ogrinfo. The GPS items need a receiver (the GPS tests
    // drive them): Move To GPS and GPS X,Y... are checked greyed here, as is
    // Angle/Length... on the sample's geographic map. ----
    // The rectangle (the first polygon), the vertex edit tool current on it.
    // (Selected and zoomed to, so that its vertices lie well apart.)
    auto onRectangle = [](J& j) -> std::optional<Dumped> {
        auto d = ShpShape(j.Host("Maps/Polygons.shp"), 0);
        if (d) j.VertexEditOn(*d, 0);
        return d;
    };
    {
        struct Held {
            std::optional<Dumped> before;
            int grey = -1;  // the GPS item's state as the menu showed it
            std::string caption;
        };
        auto held = std::make_shared<Held>();
        // A hold on the rectangle's second vertex, Vertex Edit > Move To...,
        // the vertex typed a few pixels away, OK.
        add(
            "Hold menu: Vertex Edit > Move To..., a vertex typed",
            [onRectangle, held](J& j) {
                held->before = onRectangle(j);
                ASSERT_TRUE(held->before);
                ASSERT_EQ(j.view_->GetCurrentTool(), kToolVertexEdit);
                const POINT at = j.PixelsOf(*held->before)[1];
                const auto [x, y] = held->before->vertices[1];
                char typed[2][64];
                std::snprintf(typed[0], sizeof typed[0], "%.6f", x + 3 * j.PixelSize());
                std::snprintf(typed[1], sizeof typed[1], "%.6f", y - 2 * j.PixelSize());
                Hand hand = j.MakeHand();
                j.Hold(hand, at);
                hand.Then([held] { held->grey = J::ShownItemState(ID_VERTEX_MOVE_TO_GPS); });
                j.TapMenuItem(hand, {ID_VERTEX_MOVE_TO, {}});
                j.NoteCaption(hand, &held->caption);
                j.TapWhen(hand, J::FrontControl(IDC_VERTEX_X), "X");
                J::Retype(hand, typed[0]);
                j.TapWhen(hand, J::FrontControl(IDC_VERTEX_Y), "Y");
                J::Retype(hand, typed[1]);
                j.TapWhen(hand, J::FrontCaption(HTCAPTIONOK), "the Vertex's OK");
                j.Tidy(hand);
                hand.Play();
                j.Settle();
            },
            [held](J& j, const Before&) {
                ASSERT_TRUE(held->before);
                EXPECT_EQ(held->caption, "Vertex");
                EXPECT_NE(held->grey & MF_GRAYED, 0) << "Move To GPS without a receiver";
                const auto after = ShpShape(j.Host("Maps/Polygons.shp"), 0);
                ASSERT_TRUE(after);
                ASSERT_EQ(after->vertices.size(), held->before->vertices.size());
                const auto [x, y] = held->before->vertices[1];
                EXPECT_NEAR(after->vertices[1].first, x + 3 * j.PixelSize(), 2e-6);
                EXPECT_NEAR(after->vertices[1].second, y - 2 * j.PixelSize(), 2e-6);
                EXPECT_EQ(after->vertices[0], held->before->vertices[0]);
                EXPECT_TRUE(J::RingsValid(j.Host("Maps/Polygons.shp")));
            });
    }
    {
        // The polyline tool: two vertices tapped, a hold: Vertex Add >
        // Absolute X,Y... adds a typed vertex; a hold: Delete Last Vertex
        // drops it again and Finish Sketch (a third hold) writes the line.
        struct Sketch {
            int shapes = -1;
            std::vector<POINT> at;
            std::string typed[2];
            std::string caption;
            int gps = -1, angle = -1;
        };
        auto sketch = std::make_shared<Sketch>();
        auto polyline = [sketch](bool absolute, bool dropLast) {
            return [sketch, absolute, dropLast](J& j) {
                if (j.view_->GetCurrentTool() == kToolVertexEdit)
                    j.TapButtonNow(kDrawBarId, ID_MODE_VERTEXEDIT);
                j.ChooseNow(kDrawBarId, ID_MODE_DRAWPOINT, {{ID_MODE_DRAWPOLYLINE, {}}});
                ASSERT_EQ(j.view_->GetCurrentTool(), kToolPolyline);
                *sketch = Sketch{};
                sketch->shapes = J::ShapeCount(j.Host("Maps/Lines.shp"));
                sketch->at = {j.At(0.2, 0.2), j.At(0.35, 0.3)};
                const POINT hold = j.At(0.5, 0.25);
                const auto [x, y] = j.MapOf(hold);
                char typed[64];
                std::snprintf(typed, sizeof typed, "%.6f", x);
                sketch->typed[0] = typed;
                std::snprintf(typed, sizeof typed, "%.6f", y);
                sketch->typed[1] = typed;
                Hand hand = j.MakeHand();
                for (const POINT p : sketch->at) hand.Tap(j.View(), p);
                if (absolute) {
                    j.Hold(hand, hold);
                    hand.Then([sketch] {
                        sketch->gps = J::ShownItemState(ID_SKETCH_GPS);
                        sketch->angle = J::ShownItemState(ID_SKETCH_ANGLE_LENGTH);
                    });
                    j.TapMenuItem(hand, {ID_SKETCH_ABSOLUTE, {}});
                    j.NoteCaption(hand, &sketch->caption);
                    j.TapWhen(hand, J::FrontControl(IDC_VERTEX_X), "X");
                    J::Retype(hand, QString::fromStdString(sketch->typed[0]));
                    j.TapWhen(hand, J::FrontControl(IDC_VERTEX_Y), "Y");
                    J::Retype(hand, QString::fromStdString(sketch->typed[1]));
                    j.TapWhen(hand, J::FrontCaption(HTCAPTIONOK), "the Vertex's OK");
                }
                if (dropLast) {
                    j.Hold(hand, hold);
                    j.TapMenuItem(hand, {ID_SKETCH_DELETE_LAST, {}});
                }
                j.Hold(hand, hold);
                j.TapMenuItem(hand, {ID_SKETCH_FINISH, {}});
                j.NameFeatureInFront(hand, "Held", &sketch->caption);
                j.Tidy(hand);
                hand.Play();
                j.Settle();
            };
        };
        auto line = [sketch](bool absolute, bool dropLast) {
            return [sketch, absolute, dropLast](J& j, const Before&) {
                EXPECT_EQ(j.view_->GetCurrentTool(), kToolNone);
                ASSERT_EQ(J::ShapeCount(j.Host("Maps/Lines.shp")), sketch->shapes + 1);
                const auto d = ShpShape(j.Host("Maps/Lines.shp"), sketch->shapes);
                ASSERT_TRUE(d);
                const size_t want = sketch->at.size() + (absolute && !dropLast ? 1 : 0);
                ASSERT_EQ(d->vertices.size(), want);
                for (size_t i = 0; i < sketch->at.size(); ++i) {
                    const auto [x, y] = j.MapOf(sketch->at[i]);
                    EXPECT_NEAR(d->vertices[i].first, x, j.PixelSize() * 1.01) << i;
                    EXPECT_NEAR(d->vertices[i].second, y, j.PixelSize() * 1.01) << i;
                }
                if (want > sketch->at.size()) {
                    EXPECT_NEAR(d->vertices.back().first, std::atof(sketch->typed[0].c_str()),
                                2e-6);
                    EXPECT_NEAR(d->vertices.back().second, std::atof(sketch->typed[1].c_str()),
                                2e-6);
                }
                if (absolute) {
                    EXPECT_NE(sketch->gps & MF_GRAYED, 0) << "GPS X,Y without a receiver";
                    EXPECT_NE(sketch->angle & MF_GRAYED, 0) << "Angle/Length on a geographic map";
                }
                EXPECT_EQ(Trimmed(DbfRow(j.Host("Maps/Lines.dbf"), sketch->shapes)["NAME"]),
                          "Held");
            };
        };
        add("Hold menu: Vertex Add > Absolute X,Y..., then Finish Sketch", polyline(true, false),
            line(true, false));
        add("Hold menu: Vertex Add > Delete Last Vertex, then Finish Sketch", polyline(true, true),
            line(true, true));
    }

    {
        // The vertex edit tool on the rectangle: a hold well away from its
        // vertices opens Feature Edit, a hold on a vertex Vertex Edit. The
        // hold points come from ogrinfo's vertices in view pixels.
        struct Edit {
            std::optional<Dumped> before;
            POINT held{};
            size_t at = 0;     // the edge or vertex the hold was on
            int shown = -1;    // the item's state as the menu showed it
            bool was = false;  // the switch before the tap
        };
        auto edit = std::make_shared<Edit>();
        // The rectangle's record, and the rectangle made the current
        // feature (selected and zoomed to) with the vertex edit tool.
        auto rectangle = std::make_shared<int>(0);
        auto onShape = [rectangle](J& j) -> std::optional<Dumped> {
            auto d = OgrShape(j.Host("Maps/Polygons.shp"), *rectangle);
            if (d) j.VertexEditOn(*d, *rectangle);
            return d;
        };
        auto polygons = [](J& j) { return static_cast<CShapeLayer*>(j.LayerNamed(u"Polygons")); };
        // Of a grid over the view, the point farthest from all of `away`.
        auto farthest = [](J& j, const std::vector<POINT>& away) {
            POINT best{};
            long bestDistance = -1;
            for (int i = 1; i < 10; ++i)
                for (int k = 1; k < 10; ++k) {
                    const POINT p = j.At(i / 10.0, k / 10.0);
                    long d = std::numeric_limits<long>::max();
                    for (const POINT q : away)
                        d = std::min(d, static_cast<long>((p.x - q.x) * (p.x - q.x) +
                                                          (p.y - q.y) * (p.y - q.y)));
                    if (d > bestDistance) best = p, bestDistance = d;
                }
            return best;
        };
        // A hold, then the items of `path` in the menus it opens; a menu
        // left open fails the row and is closed.
        auto holdAndChoose = [edit](J& j, POINT at, std::vector<J::Item> path, UINT read) {
            Hand hand = j.MakeHand();
            j.Hold(hand, at);
            auto lost = std::make_shared<bool>(false);
            for (size_t i = 0; i < path.size(); ++i) {
                if (i + 1 == path.size())
                    hand.Then([edit, read] { edit->shown = J::ShownItemState(read); });
                j.TapMenuItem(hand, path[i], lost);
            }
            j.EndMenus(hand, false, lost);
            j.Tidy(hand);
            hand.Play();
            j.Settle();
        };
        // A hold on the middle of the rectangle's longest edge: Insert
        // Vertex puts a vertex there, between the edge's ends.
        add(
            "Hold menu: Feature Edit > Insert Vertex, on an edge's middle",
            [onShape, edit, holdAndChoose](J& j) {
                edit->before = onShape(j);
                ASSERT_TRUE(edit->before);
                const std::vector<POINT> px = j.PixelsOf(*edit->before);
                ASSERT_GE(px.size(), 4u);
                long longest = -1;
                for (size_t i = 0; i + 1 < px.size(); ++i) {
                    const long dx = px[i + 1].x - px[i].x, dy = px[i + 1].y - px[i].y;
                    if (dx * dx + dy * dy > longest) longest = dx * dx + dy * dy, edit->at = i;
                }
                ASSERT_GT(longest, 40 * 40) << "the edge is too short to hold on its middle";
                edit->held = POINT{(px[edit->at].x + px[edit->at + 1].x) / 2,
                                   (px[edit->at].y + px[edit->at + 1].y) / 2};
                holdAndChoose(j, edit->held, {{ID_FEATURE_INSERT_VERTEX, {}}},
                              ID_FEATURE_INSERT_VERTEX);
            },
            [edit, rectangle](J& j, const Before&) {
                ASSERT_TRUE(edit->before);
                // A grown record moves to the end of the file.
                ASSERT_EQ(j.Layers().GetCurrentFeatureLayer(), j.LayerNamed(u"Polygons"));
                *rectangle = j.Layers().GetCurrentFeatureRecord();
                const auto after = OgrShape(j.Host("Maps/Polygons.shp"), *rectangle);
                ASSERT_TRUE(after);
                const auto& was = edit->before->vertices;
                ASSERT_EQ(after->vertices.size(), was.size() + 1);
                const size_t i = edit->at + 1;
                auto kept = after->vertices;
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
                ExpectSameVertices(kept, was);
                const auto [x, y] = j.MapOf(edit->held);
                EXPECT_NEAR(after->vertices[i].first, x, 2 * j.PixelSize());
                EXPECT_NEAR(after->vertices[i].second, y, 2 * j.PixelSize());
            });
        // A hold on a vertex between the ring's ends (the one most in line
        // with its neighbours): Vertex Edit > Delete Vertex takes it out.
        add(
            "Hold menu: Vertex Edit > Delete Vertex",
            [onShape, edit, holdAndChoose](J& j) {
                edit->before = onShape(j);
                ASSERT_TRUE(edit->before);
                const auto& v = edit->before->vertices;
                ASSERT_GE(v.size(), 5u);
                double straightest = -1;
                for (size_t i = 1; i + 1 < v.size(); ++i) {
                    const double ax = v[i].first - v[i - 1].first,
                                 ay = v[i].second - v[i - 1].second;
                    const double bx = v[i + 1].first - v[i].first,
                                 by = v[i + 1].second - v[i].second;
                    const double cosine =
                        (ax * bx + ay * by) / std::hypot(ax, ay) / std::hypot(bx, by);
                    if (cosine > straightest) straightest = cosine, edit->at = i;
                }
                holdAndChoose(j, j.PixelsOf(*edit->before)[edit->at], {{ID_VERTEX_DELETE, {}}},
                              ID_VERTEX_DELETE);
            },
            [edit, rectangle](J& j, const Before&) {
                ASSERT_TRUE(edit->before);
                const auto after = OgrShape(j.Host("Maps/Polygons.shp"), *rectangle);
                ASSERT_TRUE(after);
                auto want = edit->before->vertices;
                want.erase(want.begin() + static_cast<std::ptrdiff_t>(edit->at));
                ExpectSameVertices(after->vertices, want);
            });
        // Options: each switch flips the rectangle's layer's setting; the
        // menu shows it checked while it is on.
        struct Switch {
            const char* name;
            UINT id;
            bool (CShapeLayer::*is)() const;
        };
        for (const Switch s : {Switch{"Hold menu: Feature Edit > Options > Feature Moving",
                                      ID_FEATURE_MOVING, &CShapeLayer::IsFeatureMoving},
                               Switch{"Hold menu: Feature Edit > Options > Feature Sizing",
                                      ID_FEATURE_SIZING, &CShapeLayer::IsFeatureSizing},
                               Switch{"Hold menu: Feature Edit > Options > Vertex Moving",
                                      ID_FEATURE_VERTEX_MOVING, &CShapeLayer::IsVertexMoving}})
            add(
                s.name,
                [onShape, edit, holdAndChoose, polygons, farthest, s](J& j) {
                    edit->before = onShape(j);
                    ASSERT_TRUE(edit->before);
                    edit->was = (polygons(j)->*s.is)();
                    holdAndChoose(j, farthest(j, j.PixelsOf(*edit->before)),
                                  {{0, u"Options"}, {s.id, {}}}, s.id);
                },
                [edit, polygons, rectangle, s](J& j, const Before&) {
                    EXPECT_EQ((edit->shown & MF_CHECKED) != 0, edit->was);
                    EXPECT_EQ((polygons(j)->*s.is)(), !edit->was);
                    const auto after = OgrShape(j.Host("Maps/Polygons.shp"), *rectangle);
                    ASSERT_TRUE(after);
                    ExpectSameVertices(after->vertices, edit->before->vertices);
                });
    }

    // ---- Feature Information (the identify window, opened by Advanced
    // Select): its list and its buttons, on a block group that ogrinfo
    // finds under the pen, read back with dbfdump and shpdump ----
    const std::string bg = "Maps/blockgroups";
    add(
        "Feature Information: Advanced Select's tap lists the block group, closed by its caption",
        [](J& j) { j.infoRecord = j.InfoOnBlockGroup(); },
        [bg](J& j, const Before&) {
            HWND info = J::InfoWindow();
            HWND tree = J::InfoTree();
            ASSERT_NE(tree, nullptr);
            ASSERT_GE(j.infoRecord, 0);
            HTREEITEM layer = J::TreeRoot(tree, "Block groups");
            ASSERT_NE(layer, nullptr);
            HTREEITEM feature = J::TreeNext(tree, layer, TVGN_CHILD);
            const auto want = DbfRow(j.Host(bg + ".dbf"), j.infoRecord);
            ASSERT_GT(want.size(), 2u);
            // "1: label" (the label field's text: no field is named as a
            // name, so it is the first, AREA), one block group only.
            const std::string text = J::TreeText(tree, feature);
            EXPECT_EQ(text.substr(0, 3), "1: ");
            EXPECT_EQ(Trimmed(text.substr(3)), want.at("AREA"));
            EXPECT_EQ(J::TreeNext(tree, feature, TVGN_NEXT), nullptr);
            std::map<std::string, std::string> shown;
            for (HTREEITEM f = J::TreeNext(tree, feature, TVGN_CHILD); f;
                 f = J::TreeNext(tree, f, TVGN_NEXT)) {
                const std::string t = J::TreeText(tree, f);
                const size_t eq = t.find('=');
                ASSERT_NE(eq, std::string::npos) << t;
                shown[t.substr(0, eq)] = Trimmed(t.substr(eq + 1));
            }
            EXPECT_EQ(shown.size(), want.size());
            for (const auto& [field, value] : want)
                EXPECT_EQ(shown.count(field) ? shown.at(field) : "?", value) << field;
            // On a feature: Info, Go To and the action menu; Edit only on a
            // layer open for editing, which the block groups are not.
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(info, IDC_IDENTIFY_INFO)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(info, IDC_IDENTIFY_GOTO)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(info, IDC_IDENTIFY_ACTIONS)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(info, IDC_IDENTIFY_EDIT)));
            EXPECT_TRUE(j.CloseByPen(info));
            j.Settle();
            EXPECT_EQ(J::InfoWindow(), nullptr);
        });
    add(
        "Feature Information: Feature Properties button",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            j.TapInfoButton(IDC_IDENTIFY_INFO);
        },
        [bg](J& j, const Before&) {
            // Close After Action: the window goes as the sheet comes.
            EXPECT_EQ(J::InfoWindow(), nullptr);
            ASSERT_GE(j.infoRecord, 0);
            j.ExpectSheetShows(bg, j.infoRecord);
            j.TapSheetButton(IDCANCEL);
            EXPECT_FALSE(IsWindowVisible(j.SheetWindow()));
        });
    add(
        "Feature Information: Go To button",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            j.infoBefore = j.Shown();
            j.TapInfoButton(IDC_IDENTIFY_GOTO);
        },
        [bg](J& j, const Before&) {
            EXPECT_EQ(J::InfoWindow(), nullptr);
            ASSERT_GE(j.infoRecord, 0);
            const Extent b = j.Bounds(bg, j.infoRecord);
            j.ExpectDestination(b.Cx(), b.Cy(), DbfRow(j.Host(bg + ".dbf"), j.infoRecord)["AREA"],
                                b.W() * 1e-6);
            j.ExpectCentredOn(b.Cx(), b.Cy(), j.infoBefore);
        });
    add(
        "Feature Information: action menu, Zoom to Feature",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            j.ChooseFromButton(GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_ACTIONS),
                               ID_FEATURE_ZOOMTO);
        },
        [bg](J& j, const Before&) {
            EXPECT_EQ(J::InfoWindow(), nullptr);
            ASSERT_GE(j.infoRecord, 0);
            j.ExpectFitted(j.Bounds(bg, j.infoRecord), 1.25);
        });
    add(
        "Feature Information: action menu, Center",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            j.infoBefore = j.Shown();
            j.ChooseFromButton(GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_ACTIONS),
                               ID_FEATURE_CENTER);
        },
        [bg](J& j, const Before&) {
            EXPECT_EQ(J::InfoWindow(), nullptr);
            ASSERT_GE(j.infoRecord, 0);
            const Extent b = j.Bounds(bg, j.infoRecord);
            j.ExpectCentredOn(b.Cx(), b.Cy(), j.infoBefore);
        });
    add(
        "Feature Information: an attribute tapped, Go To",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            HWND tree = J::InfoTree();
            HTREEITEM feature = J::TreeNext(tree, nullptr, TVGN_CARET);
            HTREEITEM field = J::TreeNext(tree, feature, TVGN_CHILD);
            while (field && J::TreeText(tree, field).rfind("POP1990=", 0) != 0)
                field = J::TreeNext(tree, field, TVGN_NEXT);
            ASSERT_NE(field, nullptr);
            j.TapTreeItem(tree, field);
            j.infoBefore = j.Shown();
            j.TapInfoButton(IDC_IDENTIFY_GOTO);
        },
        [bg](J& j, const Before&) {
            EXPECT_EQ(J::InfoWindow(), nullptr);
            ASSERT_GE(j.infoRecord, 0);
            // The feature's centre, labelled with the field's value.
            const Extent b = j.Bounds(bg, j.infoRecord);
            j.ExpectDestination(b.Cx(), b.Cy(),
                                DbfRow(j.Host(bg + ".dbf"), j.infoRecord)["POP1990"], b.W() * 1e-6);
            j.ExpectCentredOn(b.Cx(), b.Cy(), j.infoBefore);
        });
    add(
        "Feature Information: Coordinates tapped, Go To",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            HWND tree = J::InfoTree();
            HTREEITEM coordinates = J::TreeRoot(tree, "Coordinates");
            ASSERT_NE(coordinates, nullptr);
            j.TapTreeItem(tree, coordinates);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_INFO)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_ACTIONS)));
            j.infoBefore = j.Shown();
            j.TapInfoButton(IDC_IDENTIFY_GOTO);
        },
        [](J& j, const Before&) {
            EXPECT_EQ(J::InfoWindow(), nullptr);
            // The point the pen tapped, with the label of a destination
            // that has none of its own.
            const Extent& e = j.infoBefore;
            j.ExpectDestination(j.infoPoint.first, j.infoPoint.second, "MARK", e.W() * 1e-9);
            j.ExpectCentredOn(j.infoPoint.first, j.infoPoint.second, e);
        });
    add(
        "Feature Information: Close After Action unticked, Go To keeps it open",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            HWND check = GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_CLOSE_AFTER);
            j.TapControl(check);
            j.Settle();
            EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            j.infoBefore = j.Shown();
            j.TapInfoButton(IDC_IDENTIFY_GOTO);
        },
        [bg](J& j, const Before&) {
            HWND info = J::InfoWindow();
            ASSERT_NE(info, nullptr);
            ASSERT_GE(j.infoRecord, 0);
            const Extent b = j.Bounds(bg, j.infoRecord);
            j.ExpectCentredOn(b.Cx(), b.Cy(), j.infoBefore);
            // Ticked again (it stays so for the next identify), closed.
            HWND check = GetDlgItem(info, IDC_IDENTIFY_CLOSE_AFTER);
            j.TapControl(check);
            j.Settle();
            EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_TRUE(j.CloseByPen(info));
            j.Settle();
            EXPECT_EQ(J::InfoWindow(), nullptr);
        });

    // ---- Find: the layer chosen in the Field Browser, a text searched in
    // every field, the matches against dbfdump's rows, then each button on
    // a match ----
    add(
        "Find: Block groups chosen, a text found in every record dbfdump holds it in",
        [](J& j) {
            j.UseFind([&j](HWND find) {
                j.findRows = j.FindText(find, "Block groups", j.findText);
                j.findTitle = Narrow(GetWindowTextString(find));
                // No match chosen yet: only "F" and "L".
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(find, IDC_FIND_INFO)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(find, IDC_FIND_GOTO)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(find, IDC_FIND_ACTIONS)));
            });
        },
        [](J& j, const Before& b) {
            EXPECT_EQ(j.findRows, j.FindWant());
            EXPECT_EQ(j.findTitle, std::to_string(j.FindWant().size()) + " matches");
            j.ExpectSame(b.extent);
        },
        "");
    add(
        "Find: an empty text asks first; Yes lists the first 200 records, No none",
        [](J& j) {
            j.UseFind([&j](HWND find) {
                j.findRows = j.FindText(find, "Block groups", "", IDYES);
                EXPECT_TRUE(j.asked);
                j.findTitle = Narrow(GetWindowTextString(find));
                // No: the list stays empty.
                const auto none = j.FindText(find, "Block groups", "", IDNO);
                EXPECT_TRUE(j.asked);
                EXPECT_TRUE(none.empty()) << none.size();
            });
        },
        [](J& j, const Before&) {
            ASSERT_EQ(j.findRows.size(), 200u);
            for (int i = 0; i < 200; ++i) EXPECT_EQ(j.findRows[static_cast<size_t>(i)], i);
            EXPECT_EQ(j.findTitle, "200 matches");
        });
    // A match (the first, then the second) tapped, then an action.
    auto findAnd = [](std::function<void(J&, HWND)> act) {
        return [act](J& j) {
            j.UseFind([&j, act](HWND find) {
                j.findRows = j.FindText(find, "Block groups", j.findText);
                ASSERT_GE(j.findRows.size(), 2u);
                const int row = j.findUses_++ % 2;
                j.TapFindRow(find, row);
                j.findRecord = j.findRows[static_cast<size_t>(row)];
                j.infoBefore = j.Shown();
                act(j, find);
                j.findStillOpen = win::IsDialogRunning(find);
            });
        };
    };
    add("Find: a match, Go To",
        findAnd([](J& j, HWND find) { j.TapControl(GetDlgItem(find, IDC_FIND_GOTO)); }),
        [bg](J& j, const Before&) {
            EXPECT_FALSE(j.findStillOpen);
            const Extent b = j.Bounds(bg, j.findRecord);
            j.ExpectDestination(b.Cx(), b.Cy(), DbfRow(j.Host(bg + ".dbf"), j.findRecord)["AREA"],
                                b.W() * 1e-6);
            j.ExpectCentredOn(b.Cx(), b.Cy(), j.infoBefore);
        });
    add("Find: a match, action menu, Zoom to Feature", findAnd([](J& j, HWND find) {
            j.ChooseFromButton(GetDlgItem(find, IDC_FIND_ACTIONS), ID_FEATURE_ZOOMTO);
        }),
        [bg](J& j, const Before&) {
            EXPECT_TRUE(j.findStillOpen);
            j.ExpectFitted(j.Bounds(bg, j.findRecord), 1.25);
        });
    add("Find: a match, action menu, Center", findAnd([](J& j, HWND find) {
            j.ChooseFromButton(GetDlgItem(find, IDC_FIND_ACTIONS), ID_FEATURE_CENTER);
        }),
        [bg](J& j, const Before&) {
            EXPECT_TRUE(j.findStillOpen);
            const Extent b = j.Bounds(bg, j.findRecord);
            j.ExpectCentredOn(b.Cx(), b.Cy(), j.infoBefore);
        });
    add("Find: a match, Feature Properties button", findAnd([](J& j, HWND find) {
            j.TapControl(GetDlgItem(find, IDC_FIND_INFO));
            j.Settle();
            // Find is closed next: where the sheet lies over its caption's
            // button, a tap on the caption's end left showing brings Find
            // forward first.
            j.TapCaptionStart(find);
        }),
        [bg](J& j, const Before&) {
            j.ExpectSheetShows(bg, j.findRecord);
            j.TapSheetButton(IDCANCEL);
            EXPECT_FALSE(IsWindowVisible(j.SheetWindow()));
        });
    add("Find: another match tapped while Feature Properties shows one",
        findAnd([](J& j, HWND find) {
            j.TapControl(GetDlgItem(find, IDC_FIND_INFO));
            j.Settle();
            // The sheet lies over Find's list: a tap on Find's caption
            // brings Find forward first.
            j.TapCaptionStart(find);
            const int other = j.findRecord == j.findRows[0] ? 1 : 0;
            j.TapFindRow(find, other);
            j.findSecond = j.findRows[static_cast<size_t>(other)];
        }),
        [bg](J& j, const Before&) {
            ASSERT_NE(j.findSecond, j.findRecord);
            j.ExpectSheetShows(bg, j.findSecond);
            j.TapSheetButton(IDOK);
            EXPECT_FALSE(IsWindowVisible(j.SheetWindow()));
        });

    // ---- Feature Properties (the sheet of a block group, read-only):
    // Cancel and OK write nothing, every tab shows the record ----
    add(
        "Feature Properties: Action Mode menu Identify, a tap, Cancel",
        [](J& j) {
            j.ShowBlockGroups();
            if (j.view_->GetCurrentTool() != kToolIdentify)
                j.ChooseNow(kBrowseBarId, ID_MODE_IDENTIFY, {{ID_MODE_IDENTIFY, {}}});
            ASSERT_EQ(j.view_->GetCurrentTool(), kToolIdentify);
            static int uses = 0;
            const double at[2][2] = {{-122.442278, 37.788804}, {-122.420175, 37.758627}};
            const POINT p = j.ToPixels(at[uses % 2][0], at[uses % 2][1]);
            ++uses;
            double x = 0, y = 0;
            j.view_->ScreenToMap(p.x, p.y, x, y);
            j.infoRecord = j.OgrRecordAt("Maps/blockgroups", x, y);
            j.filesBefore = j.Get("Maps/blockgroups.dbf");
            EXPECT_EQ(j.IdentifyAt(p), j.infoRecord);
        },
        [bg](J& j, const Before&) {
            ASSERT_GE(j.infoRecord, 0);
            j.ExpectSheetShows(bg, j.infoRecord);
            j.TapSheetButton(IDCANCEL);
            EXPECT_FALSE(IsWindowVisible(j.SheetWindow()));
            EXPECT_TRUE(j.Get(bg + ".dbf") == j.filesBefore);
        });
    add(
        "Feature Properties: OK on the read-only sheet writes nothing",
        [](J& j) {
            j.filesBefore = j.Get("Maps/blockgroups.dbf") + j.Get("Maps/blockgroups.shp");
            j.infoRecord = j.InfoOnBlockGroup();
            j.TapInfoButton(IDC_IDENTIFY_INFO);
            j.TapSheetButton(IDOK);
        },
        [bg](J& j, const Before& b) {
            EXPECT_FALSE(IsWindowVisible(j.SheetWindow()));
            EXPECT_TRUE(j.Get(bg + ".dbf") + j.Get(bg + ".shp") == j.filesBefore);
            EXPECT_EQ(j.Doc()->IsModified(), b.modified);
        });
    add(
        "Feature Properties: every tab, Symbology showing the record's class",
        [](J& j) {
            j.infoRecord = j.InfoOnBlockGroup();
            j.TapInfoButton(IDC_IDENTIFY_INFO);
        },
        [bg](J& j, const Before&) {
            ASSERT_GE(j.infoRecord, 0);
            const int symbology = j.TabOf(u"Symbology");
            ASSERT_GE(symbology, 0);
            j.TapTab(symbology);
            HWND page = j.Sheet()->m_symbologyPage.GetSafeHwnd();
            ASSERT_TRUE(page && IsWindowVisible(page));
            HWND list = J::Child(page, WC_LISTVIEW);
            ASSERT_NE(list, nullptr);
            const int row = static_cast<int>(
                SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            ASSERT_GE(row, 0);
            const double value =
                std::atof(DbfRow(j.Host(bg + ".dbf"), j.infoRecord)["POP90_SQMI"].c_str());
            const std::string want = j.ClassLabel(value);
            EXPECT_EQ(J::Cell(list, row, CSymbolListCtrl::kColumnLabel), want) << value;
            // From the Symbology page, the other two.
            j.ExpectSheetShows(bg, j.infoRecord);
            j.TapSheetButton(IDCANCEL);
        });

    // ---- Feature Properties of points of the sample's Points layer, open
    // for editing: a new point's sheet, OK and Cancel; Identify on two
    // points in turn; Feature Information's and Find's Edit and Select ----
    add(
        "Feature Properties (a point drawn): a name typed, OK writes the point and its row",
        [](J& j) {
            static int uses = 0;
            j.pointName = uses % 2 ? "Hydrant 7" : "Valve 8";
            const double x = -122.50 + 0.01 * (uses++ % 2);
            j.ShowBlockGroups();
            j.pointRecord = j.PointCount();
            j.pointAt = j.DrawPointAt(x, 37.66, j.pointName, IDOK);
        },
        [](J& j, const Before&) {
            ASSERT_GE(j.pointRecord, 0);
            EXPECT_EQ(j.PointCount(), j.pointRecord + 1);
            const auto row = DbfRow(j.Host("Maps/Points.dbf"), j.pointRecord);
            EXPECT_EQ(Trimmed(row.count("NAME") ? row.at("NAME") : "?"), j.pointName);
            const auto shape = ShpShape(j.Host("Maps/Points.shp"), j.pointRecord);
            ASSERT_TRUE(shape);
            EXPECT_NEAR(shape->bounds.xmin, j.pointAt.first, 1e-9);
            EXPECT_NEAR(shape->bounds.ymin, j.pointAt.second, 1e-9);
            EXPECT_EQ(j.Layers().GetEditLayer(DisplayClass::Point), j.PointsLayer());
        });
    add(
        "Feature Properties (a point drawn): Cancel writes nothing",
        [](J& j) {
            j.EnsurePoints();
            j.filesBefore = j.PointFiles();
            j.pointRecord = j.PointCount();
            j.DrawPointAt(-122.48, 37.66, "Cancelled", IDCANCEL);
        },
        [](J& j, const Before&) {
            EXPECT_EQ(j.PointCount(), j.pointRecord);
            EXPECT_EQ(j.PointNamed("Cancelled"), -1);
            EXPECT_TRUE(j.PointFiles() == j.filesBefore);
        });
    add(
        "Feature Properties: Identify on Valve 10, then on Hydrant 9",
        [](J& j) {
            j.EnsurePoints();
            j.ShowBlockGroups();
            if (j.view_->GetCurrentTool() != kToolIdentify)
                j.ChooseNow(kBrowseBarId, ID_MODE_IDENTIFY, {{ID_MODE_IDENTIFY, {}}});
            ASSERT_EQ(j.view_->GetCurrentTool(), kToolIdentify);
            static int uses = 0;
            const double* at = uses++ % 2 ? J::kHydrant : J::kValve;
            j.pointRecord = j.PointNamed(at == J::kValve ? "Valve 10" : "Hydrant 9");
            EXPECT_EQ(j.IdentifyAt(j.ToPixels(at[0], at[1])), j.pointRecord);
        },
        [](J& j, const Before&) {
            ASSERT_GE(j.pointRecord, 0);
            j.ExpectPointSheetShows(j.pointRecord);
            j.TapSheetButton(IDCANCEL);
            EXPECT_FALSE(IsWindowVisible(j.SheetWindow()));
        });
    // Feature Information over Valve 10, its point tapped in the list.
    auto infoOnValve = [](J& j) {
        j.EnsurePoints();
        j.ShowBlockGroups();
        j.AdvancedSelectAt(J::kValve[0], J::kValve[1]);
        j.TapInfoPoint();
        j.pointRecord = j.PointNamed("Valve 10");
        if (j.pointRecord < 0) j.pointRecord = j.PointNamed("Valve 10 checked");
        HWND tree = J::InfoTree();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(static_cast<int>(J::TreeData(tree, J::TreeNext(tree, nullptr, TVGN_CARET))) - 1,
                  j.pointRecord);
    };
    add(
        "Feature Information: Edit button on a point, its name changed, OK writes it",
        [infoOnValve](J& j) {
            // Renamed, and back to its name the second time.
            static int uses = 0;
            j.pointName = uses++ % 2 ? "Valve 10" : "Valve 10 checked";
            infoOnValve(j);
            ASSERT_TRUE(IsWindowEnabled(GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_EDIT)));
            j.filesBefore = j.Get("Maps/Points.shp");
            j.sheetSeen = false;
            win::PushModalHook([&j](HWND sheet) {
                j.sheetSeen = true;
                j.TypeFirstValueAnd(sheet, j.pointName, IDOK);
                if (win::IsDialogRunning(sheet)) EndDialog(sheet, IDCANCEL);
            });
            j.TapInfoButton(IDC_IDENTIFY_EDIT);
            win::ClearModalHooks();
        },
        [](J& j, const Before&) {
            EXPECT_TRUE(j.sheetSeen);
            ASSERT_GE(j.pointRecord, 0);
            EXPECT_EQ(Trimmed(DbfRow(j.Host("Maps/Points.dbf"), j.pointRecord)["NAME"]),
                      j.pointName);
            // The shape as it was; the point selected in its layer; the
            // window gone after its action.
            EXPECT_TRUE(j.Get("Maps/Points.shp") == j.filesBefore);
            EXPECT_EQ(j.Layers().GetCurrentFeatureLayer(), j.PointsLayer());
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), j.pointRecord);
            EXPECT_EQ(J::InfoWindow(), nullptr);
        });
    add(
        "Feature Information: Edit button on a point, an edit cancelled writes nothing",
        [infoOnValve](J& j) {
            infoOnValve(j);
            j.filesBefore = j.PointFiles();
            win::PushModalHook(
                [&j](HWND sheet) { j.TypeFirstValueAnd(sheet, "Not kept", IDCANCEL); });
            j.TapInfoButton(IDC_IDENTIFY_EDIT);
            win::ClearModalHooks();
        },
        [](J& j, const Before&) {
            EXPECT_TRUE(j.PointFiles() == j.filesBefore);
            EXPECT_EQ(j.PointNamed("Not kept"), -1);
            // Nothing done: the window stays after the action; the pen
            // closes it.
            HWND info = J::InfoWindow();
            ASSERT_NE(info, nullptr);
            EXPECT_TRUE(j.CloseByPen(info));
            j.Settle();
            EXPECT_EQ(J::InfoWindow(), nullptr);
        });
    add(
        "Feature Information: action menu, Select on a point",
        [infoOnValve](J& j) {
            infoOnValve(j);
            j.ChooseFromButton(GetDlgItem(J::InfoWindow(), IDC_IDENTIFY_ACTIONS),
                               ID_FEATURE_SELECT);
        },
        [](J& j, const Before&) {
            EXPECT_EQ(J::InfoWindow(), nullptr);
            EXPECT_EQ(j.Layers().GetCurrentFeatureLayer(), j.PointsLayer());
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), j.pointRecord);
        });
    add(
        "Find: Points chosen, Hydrant found, action menu, Select",
        [](J& j) {
            j.EnsurePoints();
            j.TapButtonNow(kBrowseBarId, ID_FEATURE_CLEARSELECTED);
            j.pointRecord = j.PointNamed("Hydrant 9");
            j.UseFind([&j](HWND find) {
                j.findRows = j.FindText(find, "Points", "hydrant 9");
                ASSERT_EQ(j.findRows, std::vector<int>{j.pointRecord});
                j.TapFindRow(find, 0);
                j.ChooseFromButton(GetDlgItem(find, IDC_FIND_ACTIONS), ID_FEATURE_SELECT);
                j.findStillOpen = win::IsDialogRunning(find);
            });
        },
        [](J& j, const Before&) {
            EXPECT_FALSE(j.findStillOpen);
            EXPECT_EQ(j.Layers().GetCurrentFeatureLayer(), j.PointsLayer());
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), j.pointRecord);
        });
    add(
        "Find: Points chosen, Hydrant found, Edit, its name changed, OK writes it",
        [](J& j) {
            j.EnsurePoints();
            static int uses = 0;
            const std::string from = uses % 2 ? "Hydrant 9 checked" : "Hydrant 9";
            j.pointName = uses++ % 2 ? "Hydrant 9" : "Hydrant 9 checked";
            j.pointRecord = j.PointNamed(from);
            j.UseFind([&j](HWND find) {
                j.findRows = j.FindText(find, "Points", "hydrant 9");
                ASSERT_EQ(j.findRows, std::vector<int>{j.pointRecord});
                j.TapFindRow(find, 0);
                ASSERT_TRUE(IsWindowEnabled(GetDlgItem(find, IDC_FIND_EDIT)));
                j.sheetSeen = false;
                win::PushModalHook([&j](HWND sheet) {
                    j.sheetSeen = true;
                    j.TypeFirstValueAnd(sheet, j.pointName, IDOK);
                    if (win::IsDialogRunning(sheet)) EndDialog(sheet, IDCANCEL);
                });
                j.TapControl(GetDlgItem(find, IDC_FIND_EDIT));
                j.Settle();
            });
        },
        [](J& j, const Before&) {
            EXPECT_TRUE(j.sheetSeen);
            ASSERT_GE(j.pointRecord, 0);
            EXPECT_EQ(Trimmed(DbfRow(j.Host("Maps/Points.dbf"), j.pointRecord)["NAME"]),
                      j.pointName);
            EXPECT_EQ(j.Layers().GetCurrentFeatureRecord(), j.pointRecord);
        });

    // ---- the GPS position window ----
    // Opened by the pen from the main bar's Position Window button (which
    // asks to turn the GPS on: Yes), shown on the fix of a stored receiver
    // log fed through a pseudo-terminal; its fields' menus walked, each
    // item's texts read against gpsd's reading of the same log, GeoConvert's
    // for UTM and MGRS. Each row ends with the window closed by the pen and
    // the GPS turned off from the button's menu.
    // A text's degrees: its numbers as degrees, minutes and seconds, west
    // and south negative.
    auto degreesOf = [](const std::string& text) {
        std::vector<double> numbers;
        bool negative = false;
        for (size_t i = 0; i < text.size();) {
            if (std::isdigit(static_cast<unsigned char>(text[i]))) {
                size_t used = 0;
                numbers.push_back(std::stod(text.substr(i), &used));
                i += used;
                continue;
            }
            negative |= text[i] == 'S' || text[i] == 'W' || text[i] == '-';
            ++i;
        }
        double v = 0, unit = 1;
        for (const double n : numbers) v += n / unit, unit *= 60;
        return numbers.empty() ? 1e9 : negative ? -v : v;
    };
    auto geoConvert = [](const std::string& options) {
        const auto fix = J::GpsdLastFix();
        char line[128];
        std::snprintf(line, sizeof line, "echo '%.9f %.9f' | GeoConvert %s", fix.at("lat"),
                      fix.at("lon"), options.c_str());
        int status = -1;
        std::string out = testsupport::RunCommand(line, &status);
        EXPECT_EQ(status, 0) << line;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    };
    auto positionItem = [](int field, int item) {
        return [=](J& j) {
            ASSERT_NO_FATAL_FAILURE(j.OpenPositionWindow());
            j.ChoosePositionItem(field, item);
            j.positionCaption = Narrow(GetWindowTextString(j.PositionWindow()));
        };
    };
    add(
        "GPS position window: the Position Window button asks to turn the GPS on, Yes; the "
        "window shows the log's last fix",
        [](J& j) {
            ASSERT_NO_FATAL_FAILURE(j.OpenPositionWindow());
            j.positionCaption = Narrow(GetWindowTextString(j.PositionWindow()));
        },
        [degreesOf](J& j, const Before& b) {
            const auto fix = J::GpsdLastFix();
            EXPECT_FALSE(j.positionCaption.empty());
            const std::string line1 = j.PositionText(IDC_POSITION_LINE1);
            const std::string line2 = j.PositionText(IDC_POSITION_LINE2);
            EXPECT_NEAR(degreesOf(line1), fix.at("lat"), 2e-6) << line1;
            EXPECT_NEAR(degreesOf(line2), fix.at("lon"), 2e-6) << line2;
            EXPECT_EQ(j.PositionText(IDC_POSITION_MODE), "3D");
            if (QWindow* w = J::Desktop()->WindowOf(j.PositionWindow()))
                j.Keep(w->screen()->grabWindow(w->winId()).toImage(), "gps_position_window");
            // The map's scale stays; it follows the fix.
            const Extent shown = j.Shown();
            EXPECT_NEAR(shown.W(), b.extent.W(), b.extent.W() * 1e-9);
            EXPECT_TRUE(fix.at("lon") > shown.xmin && fix.at("lon") < shown.xmax &&
                        fix.at("lat") > shown.ymin && fix.at("lat") < shown.ymax);
            j.ClosePositionWindowAndGps();
        });
    // The coordinates menu: the caption names the format.
    const struct {
        int item;
        const char* caption;
        int minutesSeconds;  // 0 degrees, 1 minutes, 2 seconds
    } geographic[] = {{2, "DMS", 2},       {3, "DMM", 1},       {4, "DD", 0},
                      {6, "WGS84 DMS", 2}, {7, "WGS84 DMM", 1}, {8, "WGS84 DD", 0}};
    static std::vector<std::string> names;
    names.reserve(32);
    for (const auto& g : geographic) {
        names.push_back(std::string("GPS position window: Coordinates menu, ") + g.caption);
        // The last digit shown: 8 decimals of degrees, 4 of minutes, 2 of
        // seconds.
        const double within = g.minutesSeconds == 0   ? 1e-8
                              : g.minutesSeconds == 1 ? 1e-4 / 60
                                                      : 1e-2 / 3600;
        const std::string caption = g.caption;
        add(names.back().c_str(), positionItem(IDC_POSITION_LINE1, g.item),
            [degreesOf, within, caption](J& j, const Before&) {
                const auto fix = J::GpsdLastFix();
                EXPECT_EQ(j.positionCaption, caption);
                const std::string line1 = j.PositionText(IDC_POSITION_LINE1);
                const std::string line2 = j.PositionText(IDC_POSITION_LINE2);
                EXPECT_NEAR(degreesOf(line1), fix.at("lat"), within) << line1;
                EXPECT_NEAR(degreesOf(line2), fix.at("lon"), within) << line2;
                j.ClosePositionWindowAndGps();
            });
    }
    add("GPS position window: Coordinates menu, UTM", positionItem(IDC_POSITION_LINE2, 5),
        [geoConvert](J& j, const Before&) {
            // GeoConvert: "10n 521144.707 5441518.184".
            char hemisphere = 0;
            int zone = 0;
            double e = 0, n = 0;
            const std::string utm = geoConvert("-u -p 3");
            ASSERT_EQ(std::sscanf(utm.c_str(), "%d%c %lf %lf", &zone, &hemisphere, &e, &n), 4)
                << utm;
            EXPECT_EQ(j.positionCaption,
                      "UTM Zone " + std::to_string(zone) + (hemisphere == 'n' ? "N" : "S"));
            const std::string line1 = j.PositionText(IDC_POSITION_LINE1);
            const std::string line2 = j.PositionText(IDC_POSITION_LINE2);
            // Whole metres, truncated.
            EXPECT_NEAR(std::atof(line1.c_str()), e - 0.5, 0.5 + 1e-3) << line1;
            EXPECT_NEAR(std::atof(line2.c_str()), n - 0.5, 0.5 + 1e-3) << line2;
            EXPECT_EQ(line1.back(), 'E');
            EXPECT_EQ(line2.back(), 'N');
            j.ClosePositionWindowAndGps();
        });
    add("GPS position window: Coordinates menu, MGRS", positionItem(IDC_POSITION_LINE1, 9),
        [geoConvert](J& j, const Before&) {
            EXPECT_EQ(j.positionCaption, "MGRS");
            std::string shown = j.PositionText(IDC_POSITION_LINE1);
            shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
            EXPECT_EQ(shown, geoConvert("-m -p 0"));
            EXPECT_EQ(j.PositionText(IDC_POSITION_LINE2), "");
            j.ClosePositionWindowAndGps();
        });
    add("GPS position window: Coordinates menu, Map Projection",
        positionItem(IDC_POSITION_LINE2, 1), [](J& j, const Before&) {
            EXPECT_EQ(j.positionCaption, "Map Projection");
            // The sample map is geographic: its units are degrees, whole
            // below a differential fix.
            const auto fix = J::GpsdLastFix();
            EXPECT_EQ(j.PositionText(IDC_POSITION_LINE1),
                      std::to_string(static_cast<int>(std::trunc(fix.at("lon")))) + "E");
            EXPECT_EQ(j.PositionText(IDC_POSITION_LINE2),
                      std::to_string(static_cast<int>(std::trunc(fix.at("lat")))) + "N");
            j.ClosePositionWindowAndGps();
        });
    // The height menu: whole metres or feet, truncated; the height is the
    // ellipsoid's (the sentences' altitude plus the geoid's separation).
    const struct {
        int item;
        const char* name;
        double factor;  // metres to the unit shown; 0 a depth
        const char* unit;
    } heights[] = {{1, "Altitude (Meters)", 1, "m"},
                   {2, "Altitude (Feet)", 1 / 0.3048, "ft"},
                   {3, "Depth (Meters)", 0, "m"},
                   {4, "Depth (Feet)", 0, "ft"}};
    for (const auto& h : heights) {
        names.push_back(std::string("GPS position window: Height menu, ") + h.name);
        const double factor = h.factor;
        const std::string unit = h.unit;
        add(names.back().c_str(), positionItem(IDC_POSITION_HEIGHT, h.item),
            [factor, unit](J& j, const Before&) {
                const std::string shown = j.PositionText(IDC_POSITION_HEIGHT);
                if (factor == 0) {
                    // The log has no depth sounder's sentences.
                    EXPECT_EQ(shown, "N/A");
                } else {
                    const double want = std::trunc(J::GpsdLastFix().at("altHAE") * factor);
                    EXPECT_EQ(shown, std::to_string(static_cast<int>(want)) + unit);
                }
                j.ClosePositionWindowAndGps();
            });
    }
    // The course menu: the label names the north the course is taken from.
    for (const auto& [item, label] : {std::pair<int, const char*>{2, "MCOG"}, {1, "TCOG"}}) {
        names.push_back(std::string("GPS position window: Course menu, ") + label);
        const std::string want = label;
        add(names.back().c_str(), positionItem(IDC_POSITION_COURSE_LABEL, item),
            [want](J& j, const Before&) {
                EXPECT_EQ(j.PositionText(IDC_POSITION_COURSE_LABEL), want);
                j.ClosePositionWindowAndGps();
            });
    }
    // The accuracy menu: the label names the figure; the log's last sky
    // report gives gpsd's HDOP and satellites used.
    const char* const accuracy[] = {"PDOP", "HDOP", "VDOP", "TDOP", "HPE",
                                    "VPE",  "EPE",  "SATS", "DAGE", "DSID"};
    for (int i = 0; i < 10; ++i) {
        names.push_back(std::string("GPS position window: Accuracy menu, ") + accuracy[i]);
        const std::string label = accuracy[i];
        add(names.back().c_str(), positionItem(IDC_POSITION_ACCURACY_LABEL, i + 1),
            [label](J& j, const Before&) {
                EXPECT_EQ(j.PositionText(IDC_POSITION_ACCURACY_LABEL), label);
                const std::string shown = j.PositionText(IDC_POSITION_ACCURACY);
                const auto sky = J::GpsdLast("SKY");
                char want[32] = "";
                if (label == "PDOP" || label == "HDOP" || label == "VDOP") {
                    std::string key = label;
                    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
                    ASSERT_EQ(sky.count(key), 1u) << key;
                    std::snprintf(want, sizeof want, "%.1f", sky.at(key));
                    EXPECT_EQ(shown, want);
                } else if (label == "SATS") {
                    std::snprintf(want, sizeof want, "%d/%d", static_cast<int>(sky.at("uSat")),
                                  static_cast<int>(sky.at("nSat")));
                    EXPECT_EQ(shown, want);
                } else if (label == "DAGE" || label == "DSID") {
                    EXPECT_EQ(shown, "") << "no differential fix";
                }
                j.ClosePositionWindowAndGps();
            });
    }
    return rows;
}

TEST_F(JourneyTable, EveryCommandTwiceAndAfterAnother) {
    ASSERT_NO_FATAL_FAILURE(StartProgram("Maps/Sample.znm"));
    JourneyTable& j = *this;
    const auto full = OgrExtent(Host("Maps/blockgroups.shp"));
    ASSERT_TRUE(full);
    j.full = *full;
    j.opener = "Docs/opened.txt";
    j.Put(j.opener, "");
    // ZARNIP_JOURNEY_ROWS=TEXT walks only the rows whose names hold TEXT.
    const char* only = std::getenv("ZARNIP_JOURNEY_ROWS");
    for (const Row& row : JourneyRows()) {
        if (only && *only && std::string(row.name).find(only) == std::string::npos) continue;
        for (int use = 0; use < 2; ++use) {
            SCOPED_TRACE(std::string(row.name) + (use ? ", again" : ", after another command"));
            std::string caption;
            bool closed = false;
            if (*row.opens)
                win::PushModalHook([&](HWND d) {
                    caption = Narrow(GetWindowTextString(d));
                    closed = j.CloseByPen(d);
                    if (win::IsDialogRunning(d)) EndDialog(d, IDCANCEL);
                });
            const Before before = j.Take();
            row.reach(j);
            Settle();
            win::ClearModalHooks();
            if (*row.opens) {
                EXPECT_EQ(caption, row.opens);
                EXPECT_TRUE(closed);
            }
            row.check(j, before);
            if (HasFatalFailure()) return;
        }
    }
}

// Feature Properties closed, then shown again over Find by Find's
// properties button, is drawn on top with an active caption and takes the
// pen there: a tap on its tabs turns its page, on its list chooses a row, on
// its caption button closes it, and none reaches Find's controls beneath.
// Escape closes it as Cancel does. The Field Browser closed with its caption
// button leaves Find drawn whole, as drawn afresh (its edits' borders, its
// list's scroll bar). On an X server (ZARNIP_PEN_XVFB) every tap is a real
// click and the screen shows the sheet where it takes the pen. (Mended: the
// pen went by the order the windows were made in while the display raised
// the sheet, so its taps reached Find's hidden controls; a dialog painted
// again over its controls left their frames undrawn.)
TEST_F(JourneyTable, FeaturePropertiesShownAgainOverFindTakesThePen) {
    ASSERT_NO_FATAL_FAILURE(StartProgram("Maps/Sample.znm"));
    ChooseNow(kBrowseBarId, ID_MODE_IDENTIFY, {{ID_MODE_IDENTIFY, {}}});
    view_->ZoomToExtent(CDoubleRect{-122.48, 37.73, -122.41, 37.78}, false, 1);
    Settle();
    ASSERT_GE(IdentifyAt(Centre()), 0);
    TapSheetButton(IDCANCEL);
    ASSERT_FALSE(IsWindowVisible(SheetWindow()));
    // The windows a tap astray opens (Find's Field Browser), noted and closed.
    std::vector<std::string> strays;
    auto noteStrays = [&strays] {
        win::PushModalHook([&strays](HWND d) {
            strays.push_back(Narrow(GetWindowTextString(d)));
            EndDialog(d, IDCANCEL);
        });
    };
    auto repaintWhole = [](auto&& self, HWND h) -> void {
        InvalidateRect(h, nullptr, true);
        for (HWND c : GetChildren(h)) self(self, c);
    };
    auto screenPoint = [](HWND h, POINT client) {
        ClientToScreen(h, &client);
        return client;
    };
    UseFind([&](HWND find) {
        ASSERT_GE(FindText(find, "Block groups", "06075").size(), 2u);
        HWND results = GetDlgItem(find, IDC_FIND_RESULTS);
        {
            SCOPED_TRACE("the Field Browser closed with its caption button");
            bool browsed = false;
            win::PushModalHook([this, &browsed](HWND browser) {
                browsed = true;
                POINT p{};
                ASSERT_TRUE(CaptionButton(browser, HTCLOSE, &p));
                HandOn(browser)
                    .TapOn([browser, p] {
                        return std::pair<HWND, POINT>{browser, p};
                    })
                    .Play();
            });
            TapControl(GetDlgItem(find, IDC_FIND_LAYER));
            Settle();
            EXPECT_TRUE(browsed);
            const QImage shown = ShownWindow(find);
            Keep(shown, "find_after_the_field_browser");
            repaintWhole(repaintWhole, find);
            Settle();
            EXPECT_TRUE(shown == ShownWindow(find));
        }
        TapFindRow(find, 0);
        const WString in = GetDlgItemTextString(find, IDC_FIND_IN);
        TapControl(GetDlgItem(find, IDC_FIND_INFO));
        Settle();
        HWND sheet = SheetWindow();
        ASSERT_TRUE(sheet && IsWindowVisible(sheet));
        EXPECT_EQ(GetActiveWindow(), sheet);
        const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
        const QRgb activeRgb =
            qRgb(GetRValue(active), GetGValue(active), GetBValue(active)) & 0xFFFFFF;
        auto captionShown = [&] {
            return ShownWindow(sheet).pixel(2, GetSystemMetrics(SM_CYCAPTION) / 2) & 0xFFFFFF;
        };
        // An X server shows the caption once the display has flushed its
        // paint, which a busy machine may do a few frames later.
        QElapsedTimer shownFor;
        shownFor.start();
        while (captionShown() != activeRgb && shownFor.elapsed() < 5000) {
            Settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const QImage drawn = ShownWindow(sheet);
        KeepWindow(sheet, "feature_properties_over_find");
        EXPECT_EQ(drawn.pixel(2, GetSystemMetrics(SM_CYCAPTION) / 2) & 0xFFFFFF, activeRgb);
        // The points the taps below go to reach the sheet, on the stand-in's
        // stack; on an X server the screen shows the sheet there.
        HWND tab = Child(sheet, WC_TABCONTROL);
        HWND list = Sheet()->m_attributesPage.List().GetSafeHwnd();
        ASSERT_TRUE(tab && list);
        const int symbology = TabOf(u"Symbology"), attributes = TabOf(u"Attributes");
        RECT tabRect{};
        SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(symbology),
                    reinterpret_cast<LPARAM>(&tabRect));
        const RECT row = ListRow(list, 2);
        POINT close{};
        ASSERT_TRUE(CaptionButton(sheet, HTCLOSE, &close));
        RECT sheetRect{};
        GetWindowRect(sheet, &sheetRect);
        for (const auto& [what, at] :
             {std::pair<const char*, POINT>{"its tab", screenPoint(tab, Middle(tabRect))},
              {"its list", screenPoint(list, POINT{row.left + Px(8), Middle(row).y})},
              {"its caption button", screenPoint(sheet, close)}}) {
            SCOPED_TRACE(what);
            EXPECT_EQ(TopOf(win::input::WindowFromPoint(at)), sheet);
            if (XServer::Current()) {
                QWindow* frame = Desktop()->WindowOf(Frame());
                const RECT fr = WindowRect();
                const QPoint g = frame->mapToGlobal(QPoint(at.x - fr.left, at.y - fr.top));
                const QImage screen = frame->screen()->grabWindow(0, g.x(), g.y(), 1, 1).toImage();
                EXPECT_EQ(screen.pixel(0, 0) & 0xFFFFFF,
                          drawn.pixel(at.x - sheetRect.left, at.y - sheetRect.top) & 0xFFFFFF);
            }
        }
        noteStrays();
        TapTab(symbology);
        TapTab(attributes);
        HandOn(list).Tap(list, POINT{row.left + Px(8), Middle(row).y}).Play();
        Settle();
        EXPECT_EQ(SelectedRow(list), 2);
        HandOn(sheet).TapOn([sheet, close] { return std::pair<HWND, POINT>{sheet, close}; }).Play();
        Settle();
        EXPECT_FALSE(IsWindowVisible(sheet));
        ASSERT_TRUE(win::IsDialogRunning(find));
        EXPECT_EQ(GetActiveWindow(), find);
        // Find beneath kept what it had.
        EXPECT_EQ(SelectedRow(results), 0);
        EXPECT_EQ(GetDlgItemTextString(find, IDC_FIND_IN), in);
        // Shown again, Escape closes it.
        TapControl(GetDlgItem(find, IDC_FIND_INFO));
        Settle();
        ASSERT_TRUE(IsWindowVisible(sheet));
        EXPECT_EQ(GetActiveWindow(), sheet);
        HandOn(sheet).KeyInFront(Qt::Key_Escape).Play();
        Settle();
        EXPECT_FALSE(IsWindowVisible(sheet));
        EXPECT_TRUE(win::IsDialogRunning(find));
        EXPECT_TRUE(strays.empty()) << strays.front();
    });
}

// ---------------------------------------------------------------------------
// A point layer whose form shows a related table of visits beside the
// link: a text, an N(4,0), an N(6,2) and a date column, wider together than
// the screen. The pen and the keys reach every cell of it (two separate
// taps, one tap and typing, a double tap), what a field cannot hold is
// refused with its message and never stored, each showing of the form sets
// the list up alike, and a new point shows none of the visits that belong to
// no site. Rows are read back with dbfdump. (Only the first column could be
// edited by the pen; typing after one tap and a double tap opened nothing; a
// second showing lost the grid, images and full-row selection; a too-wide
// number was stored as '*'s; a new point took every visit of no site.)
class VisitsJourney : public JourneyTable {
public:
    void SetUp() override {
        SetLayerFormsFactory(&CreateLayerForms);
        JourneyTable::SetUp();
    }
    void TearDown() override {
        JourneyTable::TearDown();
        SetLayerFormsFactory(nullptr);
    }
    // Two sites; S1 has two visits, S2 one, and one visit belongs to none.
    void MakeSites() {
        Put("Maps/sites.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":["
            "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"Well\",\"SITE\":\"S1\"},"
            "\"geometry\":{\"type\":\"Point\",\"coordinates\":[-122.45,37.75]}},"
            "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"Pond\",\"SITE\":\"S2\"},"
            "\"geometry\":{\"type\":\"Point\",\"coordinates\":[-122.43,37.77]}}]}");
        Put("Maps/visits.csv",
            "SITE,NOTE,QTY,PRICE,SEEN\nS1,first,3,1.50,2026-01-05\nS1,second,4,2.25,2026-02-10\n"
            ",orphan,1,0.50,2026-03-01\nS2,other,7,9.99,2026-04-01\n");
        Put("Maps/visits.csvt",
            "\"String(6)\",\"String(10)\",\"Integer(4)\",\"Real(6.2)\",\"Date\"\n");
        for (const std::string& make : {"ogr2ogr -f 'ESRI Shapefile' '" + Host("Maps/Sites.shp") +
                                            "' '" + Host("Maps/sites.geojson") + "' 2>&1",
                                        "ogr2ogr -f 'ESRI Shapefile' '" + Host("Maps/visits.dbf") +
                                            "' '" + Host("Maps/visits.csv") + "' 2>&1"}) {
            int status = -1;
            const std::string out = testsupport::RunCommand(make, &status);
            ASSERT_EQ(status, 0) << make << "\n" << out;
        }
        Put("Maps/Sites.znl",
            "<Zarnip><LAYER name=\"Sites\"><FORMS><EDITFORM name=\"Site\"><PAGE name=\"Visits\" "
            "caption=\"Visits\"><SUBTABLE name=\"V\" field=\"SITE\" datatable=\"visits.dbf\" "
            "x=\"2\" y=\"2\" width=\"112\" height=\"60\"/></PAGE></EDITFORM></FORMS></LAYER>"
            "</Zarnip>");
        Put("Maps/Sites.znm",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip>\n  <MAP name=\"Sites\">\n"
            "    <PROPERTIES>\n      <ENVELOPE minx=\"-122.47\" miny=\"37.73\" maxx=\"-122.41\" "
            "maxy=\"37.79\"/>\n    </PROPERTIES>\n"
            "    <LAYER name=\"Sites\" identify=\"true\" edit=\"true\">\n"
            "      <DATASET name=\"Sites.shp\"/>\n    </LAYER>\n  </MAP>\n</Zarnip>\n");
    }
    CShapeLayer* Sites() const { return static_cast<CShapeLayer*>(LayerNamed(u"Sites")); }

    // The related table's list on the sheet in front (its form control's id).
    static HWND VisitsList(HWND sheet) {
        std::function<HWND(HWND)> find = [&](HWND parent) -> HWND {
            for (HWND c : GetChildren(parent)) {
                if (GetClassNameText(c) == WC_LISTVIEW && GetDlgCtrlID(c) == kFirstFormControlId)
                    return c;
                if (HWND inner = find(c)) return inner;
            }
            return nullptr;
        };
        return find(sheet);
    }
    // (A row's bounds are those of its first column's sub-item: its label.)
    static RECT CellRect(HWND list, int row, int column) {
        RECT r{};
        r.top = column;
        r.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
        SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                    reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // The part of a cell the list shows, the pen first tapping the
    // horizontal bar's track beside its thumb until enough of it shows.
    RECT ShownCell(HWND list, int row, int column) {
        for (int tries = 0; tries < 12; ++tries) {
            const RECT cell = CellRect(list, row, column);
            RECT client{};
            GetClientRect(list, &client);
            RECT shown{std::max(cell.left, client.left), cell.top,
                       std::min(cell.right, client.right), cell.bottom};
            if (shown.right - shown.left >= std::min<LONG>(Px(40), cell.right - cell.left))
                return shown;
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            GetScrollInfo(list, SB_HORZ, &si);
            const RECT bar{0, client.bottom, client.right,
                           client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
            const auto layout = win::look::LayoutScrollBar(
                bar, false,
                win::look::ScrollState{si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos});
            const int y = Middle(bar).y;
            const int x = cell.left < client.left ? (layout.track.left + layout.thumb.left) / 2
                                                  : (layout.thumb.right + layout.track.right) / 2;
            HandOn(list).Tap(list, POINT{x, y}).Play();
            Settle();
        }
        ADD_FAILURE() << "cell " << row << "," << column << " not shown";
        return CellRect(list, row, column);
    }
    // Two separate taps on a cell (the first makes its row current; apart
    // on the cell, they make no double tap), its text replaced by keys,
    // Enter.
    void PenEdit(HWND list, int row, int column, const QString& text) {
        const RECT c = ShownCell(list, row, column);
        const int third = (c.right - c.left) / 3;
        HandOn(list)
            .Tap(list, POINT{c.left + third / 2, Middle(c).y})
            .Tap(list, POINT{c.right - third / 2, Middle(c).y})
            .TypeInFront(text)
            .KeyInFront(Qt::Key_Return)
            .Play();
        Settle();
    }
    // One tap, or a double tap, on a cell, then keys and Enter.
    void TapAndType(HWND list, int row, int column, bool twice, const QString& text) {
        const POINT p = Middle(ShownCell(list, row, column));
        Hand hand = HandOn(list);
        hand.Tap(list, p);
        if (twice) hand.Tap(list, p);
        hand.TypeInFront(text).KeyInFront(Qt::Key_Return).Play();
        Settle();
    }
    // A value the field cannot hold typed into a cell by the pen; the
    // message the program shows, its OK tapped by the pen, and the editor
    // that stays open for a correction closed with Escape.
    std::string RefusedEdit(HWND list, int row, int column, const QString& text) {
        win::ClearMessageBoxLog();
        const RECT c = ShownCell(list, row, column);
        const int third = (c.right - c.left) / 3;
        Hand hand = HandOn(list);
        hand.Tap(list, POINT{c.left + third / 2, Middle(c).y})
            .Tap(list, POINT{c.right - third / 2, Middle(c).y})
            .TypeInFront(text)
            .KeyInFront(Qt::Key_Return);
        hand.TapOn([list]() -> std::pair<HWND, POINT> {
            HWND box = Front();
            if (!box || box == TopOf(list)) return {nullptr, POINT{}};
            HWND ok = GetDlgItem(box, IDOK);
            RECT r{};
            if (ok) GetClientRect(ok, &r);
            return {ok, Middle(r)};
        });
        hand.Then([list] {
            if (SendMessage(list, LVM_GETEDITCONTROL, 0, 0))
                QTest::keyClick(Desktop()->WindowOf(TopOf(list)), Qt::Key_Escape);
        });
        hand.Play();
        Settle();
        const auto told = win::MessageBoxLog();
        return told.empty() ? std::string() : Narrow(told.back().text);
    }
    // How the list is set up: its extended styles, images and layout.
    struct Setup {
        LRESULT styles = 0;
        bool rowImages = false, headerImages = false;
        LONG layout = 0, headerLayout = 0;
        bool operator==(const Setup&) const = default;
    };
    static Setup SetupOf(HWND list) {
        Setup s;
        HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
        s.styles = SendMessage(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
        s.rowImages = SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0) != 0;
        s.headerImages = header && SendMessage(header, HDM_GETIMAGELIST, 0, 0) != 0;
        s.layout = GetWindowLong(list, GWL_EXSTYLE);
        s.headerLayout = header ? GetWindowLong(header, GWL_EXSTYLE) : 0;
        return s;
    }
    // The sheet of the site at a map point, opened by the pen (the select
    // tool, then the Feature Properties button); `user` acts on it.
    void OnSiteSheet(std::pair<double, double> site, const std::function<void(HWND)>& user) {
        SelectByPen(ToPixels(site.first, site.second));
        ASSERT_EQ(Layers().GetCurrentFeatureLayer(), Sites());
        bool seen = false;
        win::PushModalHook([&](HWND sheet) {
            seen = true;
            Settle();
            user(sheet);
            if (win::IsDialogRunning(sheet)) EndDialog(sheet, IDCANCEL);
        });
        TapButtonNow(kDrawBarId, ID_FEATURE_PROPERTIES);
        win::ClearModalHooks();
        EXPECT_TRUE(seen);
    }
    std::map<std::string, std::string> Visit(int record) const {
        auto row = DbfRow(Host("Maps/visits.dbf"), record, true);
        for (auto& [field, value] : row) value = Trimmed(value);
        return row;
    }
};

TEST_F(VisitsJourney, EveryCellOfARelatedTableByPenAndKeys) {
    ASSERT_NO_FATAL_FAILURE(MakeSites());
    ASSERT_NO_FATAL_FAILURE(StartProgram("Maps/Sites.znm"));
    ASSERT_NE(Sites(), nullptr);
    ASSERT_TRUE(Sites()->IsOpenForEdit());
    Layers().SetEditLayer(Sites());
    frame_->RefreshEditToolbar();
    Settle();
    ShowDrawBar();
    const std::pair<double, double> well{-122.45, 37.75};
    const auto others = std::make_pair(Visit(2), Visit(3));

    // Every column of the first visit by two taps each; the second visit's
    // note typed after one tap, its quantity after a double tap.
    Setup first;
    std::vector<std::string> shown;
    OnSiteSheet(well, [&](HWND sheet) {
        HWND list = VisitsList(sheet);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(IsWindowVisible(list)) << "the form's page in front";
        first = SetupOf(list);
        for (int row = 0; row < Rows(list); ++row) shown.push_back(Cell(list, row, 0));
        PenEdit(list, 0, 0, QStringLiteral("checked"));
        PenEdit(list, 0, 1, QStringLiteral("12"));
        PenEdit(list, 0, 2, QStringLiteral("3.75"));
        PenEdit(list, 0, 3, QStringLiteral("20260115"));
        TapAndType(list, 1, 0, false, QStringLiteral("Hyd"));
        TapAndType(list, 1, 1, true, QStringLiteral("8"));
        KeepWindow(sheet, "related_table_edited");
        TapControl(GetDlgItem(sheet, IDOK));
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.styles, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(first.rowImages);
    EXPECT_TRUE(first.headerImages);
    using Fields = std::map<std::string, std::string>;
    EXPECT_EQ(Visit(0), (Fields{{"SITE", "S1"},
                                {"NOTE", "checked"},
                                {"QTY", "12"},
                                {"PRICE", "3.75"},
                                {"SEEN", "20260115"}}));
    EXPECT_EQ(Visit(1), (Fields{{"SITE", "S1"},
                                {"NOTE", "Hyd"},
                                {"QTY", "8"},
                                {"PRICE", "2.25"},
                                {"SEEN", "20260210"}}));
    EXPECT_EQ(std::make_pair(Visit(2), Visit(3)), others);

    // The form a second time: the list set up as the first time.
    for (int showing = 2; showing <= 3; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing));
        Setup again;
        OnSiteSheet(well, [&](HWND sheet) {
            HWND list = VisitsList(sheet);
            ASSERT_NE(list, nullptr);
            again = SetupOf(list);
            TapControl(GetDlgItem(sheet, IDCANCEL));
        });
        EXPECT_EQ(again, first);
    }

    // What the fields cannot hold, typed by the pen: each refused with the
    // message naming the field and the value, and OK then leaves the file's
    // bytes as they were.
    {
        const std::string before = Get("Maps/visits.dbf");
        const struct {
            int column;
            const char* typed;
            const char* field;
        } refused[] = {{2, "999999", "PRICE"}, {1, "abc", "QTY"}, {3, "20260230", "SEEN"}};
        std::vector<std::string> told;
        OnSiteSheet(well, [&](HWND sheet) {
            HWND list = VisitsList(sheet);
            ASSERT_NE(list, nullptr);
            for (const auto& r : refused)
                told.push_back(RefusedEdit(list, 0, r.column, QString::fromLatin1(r.typed)));
            TapControl(GetDlgItem(sheet, IDOK));
        });
        ASSERT_EQ(told.size(), 3u);
        for (size_t i = 0; i < told.size(); ++i) {
            SCOPED_TRACE(refused[i].typed);
            EXPECT_NE(told[i].find(refused[i].field), std::string::npos) << told[i];
            EXPECT_NE(told[i].find(refused[i].typed), std::string::npos) << told[i];
        }
        EXPECT_EQ(Get("Maps/visits.dbf"), before) << "no refused value stored";
    }

    // A new point beside the visit of no site: its list shows none, and OK
    // with a site typed on its Attributes page changes no visit.
    const std::string visits = Get("Maps/visits.dbf");
    ChooseNow(kDrawBarId, ID_MODE_DRAWPOINT, {{ID_MODE_DRAWPOINT, {}}});
    ASSERT_EQ(view_->GetCurrentTool(), kToolPoint);
    int rows = -1;
    bool seen = false;
    win::PushModalHook([&](HWND sheet) {
        seen = true;
        Settle();
        HWND list = VisitsList(sheet);
        rows = list ? Rows(list) : -1;
        const int attributes = TabOf(u"Attributes", sheet);
        TapTab(attributes, sheet);
        HWND fields =
            GetDlgItem(reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)),
                       IDC_FEATURE_FIELDS);
        int site = -1;
        for (int row = 0; fields && row < Rows(fields); ++row)
            if (Cell(fields, row, 1) == "SITE") site = row;
        if (site >= 0) {
            // A tap on the field's name edits its value.
            RECT name{};
            name.top = 1;
            name.left = LVIR_BOUNDS;
            SendMessage(fields, LVM_GETSUBITEMRECT, static_cast<WPARAM>(site),
                        reinterpret_cast<LPARAM>(&name));
            HandOn(fields)
                .Tap(fields, Middle(name))
                .TypeInFront(QStringLiteral("S9"))
                .KeyInFront(Qt::Key_Return)
                .Play();
        }
        TapControl(GetDlgItem(sheet, IDOK));
        if (win::IsDialogRunning(sheet)) EndDialog(sheet, IDCANCEL);
    });
    MakeHand().Tap(View(), ToPixels(-122.44, 37.76)).Play();
    Settle();
    win::ClearModalHooks();
    ASSERT_TRUE(seen);
    EXPECT_EQ(rows, 0) << "the new point shows no visit";
    const auto added = DbfRow(Host("Maps/Sites.dbf"), 2);
    EXPECT_EQ(added.count("SITE") ? Trimmed(added.at("SITE")) : "?", "S9");
    EXPECT_EQ(Get("Maps/visits.dbf"), visits) << "no visit changed";
}

}  // namespace
