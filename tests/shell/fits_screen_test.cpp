// Everything the program shows lies inside the screen, on a tall and on a
// wide screen, at display scale 1 and 2: the main window, every drop-down of
// the bars (its arrow where the pen can reach it), the About box, a message
// box naming a long path, and every dialog and property page the program's
// resources hold, each with its controls inside it or reached by scrolling;
// the windows the issue named also as the program opens them.
#include <functional>
#include <string>
#include <vector>

#include "core/dialog_ext.h"
#include "core/stylus.h"
#include "map/dialogs/identify_dlg.h"
#include "map/layers/layer_factory.h"
#include "map/view/map_view.h"
#include "platform/gdi/gdi.h"
#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/shell_doubles.h"

namespace {

constexpr UINT kAbout = 57664;

std::function<void()> g_whileShown;

// Runs the queued check once a modal loop is idle.
LRESULT ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER) {
        KillTimer(h, w);
        if (g_whileShown) {
            auto f = std::move(g_whileShown);
            g_whileShown = nullptr;
            f();
        }
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// A screen in logical pixels and the display scale (model pixels per
// logical pixel, at 96 dpi per unit of scale).
struct Shape {
    int width, height, scale;
};

class FitsScreenTest : public ShellTest, public ::testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // On the sample map, so that Find has a layer and the view a scale.
        const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
        ASSERT_EQ(std::system(("mkdir -p -m 700 '" + Host("config") + "' '" + Host("Maps") +
                               "' && cp '" + samples + "'/* '" + Host("Maps") + "'/")
                                  .c_str()),
                  0);
        setenv("XDG_CONFIG_HOME", Host("config").c_str(), 1);
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96 * GetParam().scale, 96 * GetParam().scale});
        win::SetScreenSize(Width(), Height());
        UseBuiltInLayerClass(LayerKind::Shape);
        SetScriptServices(&scripting_);
        app_ = std::make_unique<CMapApp>();
        const std::string map = Host("Maps/Sample.znm");
        std::vector<const char*> argv{"zarnip", "--no-splash", map.c_str()};
        app_->SetCommandLine(static_cast<int>(argv.size()), argv.data());
        app_->UseProgramDocTemplate();
        ASSERT_TRUE(app_->InitInstance());
        win::input::DrainQueue();
        frame_ = CMainFrame::GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        WNDCLASS wc;
        wc.lpfnWndProc = ProbeProc;
        wc.lpszClassName = u"FitProbe";
        RegisterClass(wc);
        probe_ = CreateWindowEx(0, u"FitProbe", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
        win::UseRealWindows(true);
        win::SetMessageBoxResponder(nullptr);
    }
    void TearDown() override {
        g_whileShown = nullptr;
        win::UseRealWindows(false);
        if (probe_) DestroyWindow(probe_);
        if (app_) {
            if (CMainFrame* frame = CMainFrame::GetMainFrame()) DestroyWindow(frame->GetSafeHwnd());
            app_->ExitInstance();
            app_.reset();
        }
        SetScriptServices(nullptr);
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
        win::SetScreenSize(240, 320);
        ShellTest::TearDown();
    }
    // The screen in model pixels.
    int Width() const { return GetParam().width * GetParam().scale; }
    int Height() const { return GetParam().height * GetParam().scale; }
    // The last made of the shown top-level windows other than the frame's.
    HWND LastShown() const {
        HWND last = nullptr;
        for (HWND w : GetTopLevelWindows())
            if (IsWindowVisible(w) && w != probe_ && w != frame_->GetSafeHwnd()) last = w;
        return last;
    }
    // Every shown top-level window lies inside the screen.
    void ExpectAllInside(const std::string& what) {
        int shown = 0;
        for (HWND w : GetTopLevelWindows()) {
            if (!IsWindowVisible(w) || w == probe_) continue;
            ++shown;
            RECT r;
            GetWindowRect(w, &r);
            WChar cls[64] = {};
            GetClassName(w, cls, 64);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= Width() && r.bottom <= Height())
                << what << ": " << Narrow(cls) << " at " << r.left << "," << r.top << " " << r.right
                << "," << r.bottom;
            ExpectControlsReachable(what, w);
        }
        EXPECT_GE(shown, 1) << what;
    }
    // Every shown control of a dialog (and of a page inside it) lies within
    // its client area across, and down within it or within the range its
    // vertical bar scrolls.
    void ExpectControlsReachable(const std::string& what, HWND dialog) {
        WChar cls[64] = {};
        GetClassName(dialog, cls, 64);
        if (WString(cls) != u"#32770") return;
        RECT client;
        GetClientRect(dialog, &client);
        LONG reach = client.bottom;
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        if ((GetWindowLongPtr(dialog, GWL_STYLE) & WS_VSCROLL) &&
            GetScrollInfo(dialog, SB_VERT, &si))
            reach = std::max<LONG>(reach, si.nMax + 1 - si.nPos);
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!IsWindowVisible(c)) continue;
            RECT r;
            GetWindowRect(c, &r);
            POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
            MapWindowPoints(nullptr, dialog, p, 2);
            if (GetWindowLongPtr(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) std::swap(p[0].x, p[1].x);
            EXPECT_TRUE(p[0].x >= 0 && p[1].x <= client.right && p[0].y >= 0 && p[1].y <= reach)
                << what << ": control " << GetDlgCtrlID(c) << " at " << p[0].x << "," << p[0].y
                << " " << p[1].x << "," << p[1].y << " in a client of " << client.right << " x "
                << client.bottom << " reaching " << reach;
            ExpectControlsReachable(what, c);
        }
    }
    // Runs `open` (which shows a modal window) and checks the screen while it
    // is shown, then closes it with Escape (or its caption's close button).
    void WhileShown(const std::string& what, const std::function<void()>& open,
                    bool closeBox = false) {
        bool checked = false;
        g_whileShown = [&] {
            checked = true;
            ExpectAllInside(what);
            if (closeBox)
                win::PressCaptionClose(LastShown());
            else
                win::input::Key(VK_ESCAPE);
        };
        SetTimer(probe_, 1, 0, nullptr);
        open();
        win::input::DrainQueue();
        EXPECT_TRUE(checked) << what << " showed no modal window";
        g_whileShown = nullptr;
    }
    // The frame's tool bars, the command bar's among them.
    std::vector<HWND> Toolbars() const {
        std::vector<HWND> bars;
        std::function<void(HWND)> walk = [&](HWND parent) {
            for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                WChar cls[64] = {};
                GetClassName(c, cls, 64);
                if (WString(cls) == TOOLBARCLASSNAME && IsWindowVisible(c)) bars.push_back(c);
                walk(c);
            }
        };
        walk(frame_->GetSafeHwnd());
        return bars;
    }

    CNullScriptServices scripting_;
    std::unique_ptr<CMapApp> app_;
    CMainFrame* frame_ = nullptr;
    HWND probe_ = nullptr;
};

TEST_P(FitsScreenTest, EveryWindowAndDropDownLiesInsideTheScreen) {
    ExpectAllInside("main window");
    int dropDowns = 0, throughChevron = 0;
    for (HWND bar : Toolbars()) {
        const int count = static_cast<int>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON b{};
            SendMessage(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
            if ((b.fsStyle & TBSTYLE_SEP) || (b.fsState & TBSTATE_HIDDEN)) continue;
            const bool arrow = (b.fsStyle & TBSTYLE_DROPDOWN) != 0;
            if (!arrow && !CommandBar_GetMenu(bar, i)) continue;
            const std::string what = "drop-down of command " + std::to_string(b.idCommand);
            const int overflowed = win::ToolbarFirstOverflowed(bar);
            RECT r{};
            if (overflowed >= 0 && i >= overflowed)
                GetClientRect(bar, &r);  // reached through the chevron at the bar's end
            else
                SendMessage(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
            POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
            MapWindowPoints(bar, nullptr, p, 2);
            // The pen must reach the arrow (the button's far end) or the chevron.
            EXPECT_TRUE(p[1].x <= Width() && p[1].y <= Height() && p[0].x >= 0)
                << what << " is beyond the screen at " << p[0].x << ".." << p[1].x;
            if (!(b.fsState & TBSTATE_ENABLED)) continue;
            ++dropDowns;
            if (overflowed < 0 || i < overflowed) {
                WhileShown(what, [&] {
                    SetLastStylusPoint(POINT{p[1].x - 2, p[0].y + 2});
                    win::ToolbarUserTap(bar, i, true);
                });
                continue;
            }
            ++throughChevron;
            WhileShown(what + " (the chevron's menu)", [&] { win::ToolbarChevronTap(bar); });
            // Choosing the button in the chevron's menu opens its drop-down.
            std::vector<UINT> firstItems;
            win::SetPopupMenuResponder([&](HMENU menu, POINT at, HWND) -> UINT {
                EXPECT_TRUE(at.x >= 0 && at.x <= Width() && at.y >= 0 && at.y <= Height())
                    << what << " at " << at.x << "," << at.y;
                firstItems.push_back(GetMenuItemID(menu, 0));
                return firstItems.size() == 1 ? static_cast<UINT>(i + 1) : 0u;
            });
            win::ToolbarChevronTap(bar);
            win::input::DrainQueue();
            win::SetPopupMenuResponder(nullptr);
            EXPECT_EQ(firstItems.size(), 2u) << what << " did not open from the chevron";
        }
    }
    EXPECT_GE(dropDowns, 4);
    // The narrow screen needs the chevron for the last drop-downs (Help).
    if (GetParam().width == 240) {
        EXPECT_GE(throughChevron, 1);
    }
    WhileShown("About box", [&] { SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, kAbout, 0); });
    WhileShown("message box with a long path", [&] {
        MessageBox(frame_->GetSafeHwnd(),
                   u"Error opening map '\\Storage Card\\Survey projects 2024\\North district\\"
                   u"Field maps for the second round of visits\\Harbour and approaches.znm'",
                   u"Zarnip", MB_OK | MB_ICONERROR);
    });
}

// A dialog of a template as the program runs it: where the template puts OK
// and Cancel at or past its bottom edge, the program's dialog takes the
// caption's buttons instead and ends where they began.
class CTemplateDialog : public CDialogExt {
public:
    using CDialogExt::CDialogExt;
    bool OnInitDialog() override {
        const bool result = CDialogExt::OnInitDialog();
        RECT client;
        GetClientRect(GetSafeHwnd(), &client);
        bool outside = false;
        for (int id : {IDOK, IDCANCEL}) {
            if (HWND b = GetDlgItem(id)) {
                RECT r;
                GetWindowRect(b, &r);
                POINT br{r.right, r.bottom};
                ScreenToClient(GetSafeHwnd(), &br);
                outside = outside || br.y > client.bottom;
            }
        }
        if (outside) UseCaptionButtons(true, true);
        return result;
    }
};

// Every dialog and property page template of the program's resources, opened
// as the program opens them (a dialog modally over the main window, a page in
// a property sheet), and the platform's file, colour and font dialogs.
TEST_P(FitsScreenTest, EveryDialogTemplateLiesInsideTheScreenOrScrolls) {
    HWND frame = frame_->GetSafeHwnd();
    auto module = res::ModuleFromHandle(res::GetProgramModule());
    ASSERT_TRUE(module);
    int dialogs = 0, pages = 0;
    for (const res::Resource& r : module->Resources()) {
        if (!r.type.IsOrdinal() || r.type.id != res::RT_DIALOG) continue;
        auto tmpl = ParseDialogTemplate(r.data.data(), r.data.size());
        ASSERT_TRUE(tmpl) << "a dialog template that does not parse";
        const std::string name =
            r.name.IsOrdinal() ? std::to_string(r.name.id) : Narrow(r.name.name);
        if (tmpl->style & WS_CHILD) {
            ++pages;
            WhileShown(
                "page " + name,
                [&] {
                    std::unique_ptr<CPropertyPageExt> page =
                        r.name.IsOrdinal()
                            ? std::make_unique<CPropertyPageExt>(r.name.id, 0u)
                            : std::make_unique<CPropertyPageExt>(r.name.name.c_str(), 0u);
                    CPropertySheetExt sheet(WString(u"Sheet"), frame);
                    sheet.AddPage(page.get());
                    sheet.DoModal();
                },
                true);
            continue;
        }
        ++dialogs;
        WhileShown(
            "dialog " + name,
            [&] {
                std::unique_ptr<CDialogExt> dlg =
                    r.name.IsOrdinal()
                        ? std::make_unique<CTemplateDialog>(r.name.id, frame)
                        : std::make_unique<CTemplateDialog>(r.name.name.c_str(), frame);
                dlg->DoModal();
            },
            true);
    }
    EXPECT_GE(dialogs, 30);
    EXPECT_GE(pages, 25);
    WhileShown("file dialog", [&] {
        OPENFILENAME ofn{};
        ofn.hwndOwner = frame;
        GetOpenFileName(&ofn);
    });
    WhileShown("colour dialog", [&] {
        CHOOSECOLOR cc{};
        cc.hwndOwner = frame;
        ChooseColor(&cc);
    });
    WhileShown("font dialog", [&] {
        LOGFONT lf{};
        CHOOSEFONT cf{};
        cf.hwndOwner = frame;
        cf.lpLogFont = &lf;
        ChooseFont(&cf);
    });
}

// The windows that the map view opens, as it opens them: their own
// procedures lay them out after their templates.
TEST_P(FitsScreenTest, TheMapViewsWindowsLieInsideTheScreenOrScroll) {
    HWND frame = frame_->GetSafeHwnd();
    for (const auto& [command, what] : std::vector<std::pair<UINT, std::string>>{
             {ID_VIEW_FIND, "Find"},
             {ID_VIEW_LAYERS, "Layers"},
             {ID_VIEW_SETMAPCOORDINATES, "Set View Coordinates"},
             {ID_VIEW_SETMAPSCALE, "Set Map Scale"},
             {ID_VIEW_CREATEBOOKMARK, "Bookmark"}}) {
        WhileShown(what, [&, command = command] { SendMessage(frame, WM_COMMAND, command, 0); });
    }
    // The identify window stays open beside the map.
    MapViewDialogs().IdentifyArea(*frame_->GetMapView(), 0, 0, 1, nullptr);
    win::input::DrainQueue();
    ExpectAllInside("Feature Information");
    ReleaseIdentifyDlg();
    // A script error's box: its caption and code fit beside its close button.
    WhileShown("script error box", [&] {
        MessageBox(frame,
                   u"Microsoft VBScript runtime error\nObject required: 'Layer'\nLine 12, column 4",
                   u"Zarnip Script Error 800A01B6", MB_OK | MB_SETFOREGROUND);
    });
}

INSTANTIATE_TEST_SUITE_P(Screens, FitsScreenTest,
                         ::testing::Values(Shape{240, 320, 1}, Shape{320, 240, 1},
                                           Shape{240, 320, 2}, Shape{320, 240, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_scale" +
                                    std::to_string(info.param.scale);
                         });

}  // namespace
