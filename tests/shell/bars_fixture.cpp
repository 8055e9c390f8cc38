/*
 * Builds the test frame that the command bars live in and the helpers that read the bars back.
 * SetUp registers a window class whose procedure records every WM_COMMAND and forwards notices,
 * owner-draw messages, key-ups and the menu-open timer to whatever bars g_frameBars points at. It
 * then wires the fake host to that frame, the fake extensions and the recording script services.
 * Build creates the bars, points g_frameBars at them and applies the configuration, so the bars
 * see messages only between Build and TearDown. TearDown clears the globals before freeing the
 * bars.
 */
#include "bars_fixture.h"

#include "core/language_module.h"

CCommandBars* g_frameBars = nullptr;
std::vector<UINT> g_frameCommands;
std::function<void()> g_whileMenuOpen;

namespace {

// Runs for every message of the frame. When g_frameBars is null, before Build or after TearDown,
// commands are still recorded and owner-draw falls back to CImageMenu's static handler.
LRESULT FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // The command is recorded before the bars act on it, so Commands() keeps arrival
            // order.
            g_frameCommands.push_back(LOWORD(wp));
            if (g_frameBars) g_frameBars->OnCmdMsg(LOWORD(wp), HIWORD(wp), nullptr);
            return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (g_frameBars && g_frameBars->OnNotify(reinterpret_cast<NMHDR*>(lp), &result))
                return result;
            return 0;
        }
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            if (g_frameBars ? g_frameBars->OnOwnerDraw(msg, wp, lp)
                            : CImageMenu::HandleOwnerMessage(msg, wp, lp))
                return TRUE;
            break;
        case WM_TIMER:
            // The timer is killed first so the hook runs once per timer set. It is moved into a
            // local before the call, which lets the hook assign a new g_whileMenuOpen.
            if (wp == kWhileMenuOpenTimer) {
                KillTimer(h, kWhileMenuOpenTimer);
                if (auto f = std::move(g_whileMenuOpen)) f();
                return 0;
            }
            break;
        case WM_KEYUP:
            if (g_frameBars && g_frameBars->OnKeyUp(static_cast<UINT>(wp))) return 0;
            break;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

void BarsTest::SetUp() {
    ShellTest::SetUp();
    // The language module is reset here and again in TearDown, so its state from one test does not
    // carry into the next.
    ResetLanguageModuleForTests();
    WNDCLASS wc;
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"BarsTestFrame";
    RegisterClass(wc);
    // This handle is the frame the fake host gives the bars, and the owner that message-box
    // records are compared with.
    host_.frame = CreateWindowEx(0, u"BarsTestFrame", u"Zarnip", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                                 240, 320, nullptr, nullptr, nullptr, nullptr);
    SetFocus(host_.frame);
    host_.extensions = &extensions_;
    SetScriptServices(&events_);
    scriptHost_ = events_.CreateScriptHost();
    host_.globalHost = scriptHost_.get();
    // g_frameCommands is global and outlives the fixture, so it is emptied for each test.
    g_frameCommands.clear();
    win::ClearMessageBoxLog();
}

void BarsTest::TearDown() {
    // Cleared first, so messages handled while the bars and the window are destroyed find no bars
    // to forward to.
    g_frameBars = nullptr;
    g_whileMenuOpen = nullptr;
    bars_.reset();
    scriptHost_.reset();
    SetScriptServices(nullptr);
    win::ResetMenus();
    if (IsWindow(host_.frame)) DestroyWindow(host_.frame);
    ResetLanguageModuleForTests();
    ShellTest::TearDown();
}

// May run several times in one test; each call replaces bars_ and g_frameBars. An empty text
// leaves root null, so only the built-in bars are made and the TOOLBARS step is skipped.
void BarsTest::Build(const std::string& config) {
    bars_ = std::make_unique<CCommandBars>(host_);
    bars_->SetReport(&report_);
    g_frameBars = bars_.get();
    const CXmlNode* root = nullptr;
    if (!config.empty()) {
        doc_ = std::make_unique<CXmlDocument>();
        // Each byte becomes one wide character, which matches the text only for ASCII
        // configurations.
        WString wide(config.begin(), config.end());
        // On a parse failure the ASSERT returns from Build only, leaving bars_ made but unbuilt,
        // and prints the text.
        ASSERT_TRUE(doc_->Parse(wide)) << config;
        root = doc_->GetRoot();
    }
    ASSERT_TRUE(bars_->BuildCommandBars(root));
    const CXmlNode* configElement = FindConfigElement(root);
    if (const CXmlNode* toolbars = configElement ? configElement->FindChild(u"TOOLBARS") : nullptr)
        bars_->LoadToolbars(toolbars, nullptr);
}

// Draining the queue first lets simulated taps and keys deliver their WM_COMMAND before the list
// is copied.
std::vector<UINT> BarsTest::Commands() {
    win::input::DrainQueue();
    return g_frameCommands;
}

CToolBarExt* BarsTest::Bar(UINT id) {
    CCommandBarInfo* info = bars_->FindCommandBarById(id);
    return info ? info->m_bar : nullptr;
}

// Items whose id is 0, such as separators, are skipped, so only command ids are returned.
std::vector<UINT> BarsTest::ButtonIds(CToolBarExt* bar) {
    std::vector<UINT> ids;
    for (int i = 0; i < bar->GetCount(); ++i)
        if (UINT id = bar->GetItemID(i)) ids.push_back(id);
    return ids;
}

std::vector<std::string> BarsTest::ReportLines() const {
    std::vector<std::string> lines;
    for (const WString& line : report_.Lines()) lines.push_back(Narrow(line));
    return lines;
}
