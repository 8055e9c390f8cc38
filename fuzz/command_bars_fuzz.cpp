// Feeds arbitrary bytes to the configuration loader as Zarnip.znx, builds the
// command bars from what loads into a frame window on the null backend,
// applies the toolbars, then lets every bar answer its update and toggle.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "map/services/script_events.h"
#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "script_host_stubs.h"
#include "shell/app/map_app.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/command_bars.h"

namespace {

// Each run truncates the file at this path and writes the whole input into it; the path is set
// once in LLVMFuzzerInitialize.
std::string g_file;

// Gives CCommandBars its frame window; the window is created fresh in each run and stored here
// before the bars are constructed.
class BarsHost : public ICommandBarsHost {
public:
    HWND frame = nullptr;
    HWND GetFrameWindow() override { return frame; }
};

class Frame : public IConfigFrame {
public:
    CCommandBars* bars = nullptr;
    // Sends the toolbars element that ApplyConfiguration hands over into the bars under test, so
    // bars must be set before ApplyConfiguration runs.
    void LoadToolbars(const CXmlNode* toolbars, IScriptHost* host) override {
        bars->LoadToolbars(toolbars, host);
    }
    void ApplyStatusBarConfig(const CXmlNode*) override {}
};

// Global, so the pointer given to SetScriptServices stays valid for every run.
FuzzScriptServices g_services;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = MakeFuzzProgramFolder("zn-barsfuzz");
    SetScriptServices(&g_services);
    // Answers every popup menu at once with 0, so a command that opens one does not wait for a
    // choice.
    win::SetPopupMenuResponder([](HMENU, POINT, HWND) { return 0u; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader reads it.
    std::ofstream(g_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    BarsHost host;
    host.frame = CreateWindowEx(0, u"Static", u"", WS_OVERLAPPED, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    {
        CMapApp app;
        app.LoadConfiguration(u"Zarnip.znx");
        CCommandBars bars(host);
        // Set before BuildCommandBars, so whatever the bars report while building goes into the
        // app's configuration report.
        bars.SetReport(&app.GetConfigurationReport());
        // Stays null when no configuration loaded; BuildCommandBars then gets nullptr.
        const CXmlNode* root =
            app.GetConfiguration() ? app.GetConfiguration()->GetDocument().GetRoot() : nullptr;
        bars.BuildCommandBars(root);
        Frame frame;
        frame.bars = &bars;
        // ApplyConfiguration calls LoadToolbars on this Frame, which reaches the bars built above.
        app.m_frame = &frame;
        app.ApplyConfiguration();
        // The configuration is freed before the bars are driven, so a bar still pointing into it
        // faults under the sanitizer.
        app.FreeConfiguration();
        // All item IDs are gathered before any command is sent.
        std::vector<UINT> ids;
        for (const auto& info : bars.GetBars())
            for (int i = 0; i < info->m_bar->GetCount(); ++i)
                ids.push_back(info->m_bar->GetItemID(i));
        for (UINT id : ids) {
            CCmdUI ui(id);
            bars.OnCmdMsg(id, 0, &ui);
        }
        bars.UpdateButtons({&bars});
        // Toggles each configured bar ID from kFirstConfiguredBar up to, but not including,
        // GetNextBarId; when none were configured the range is empty.
        for (UINT id = kFirstConfiguredBar; id < bars.GetNextBarId(); ++id)
            bars.ToggleCommandBar(id);
        for (int slot = 0; slot < 10; ++slot) bars.RunAppKeyCommand(slot);
        // Destroyed inside the scope, so the bars are gone before their frame window is destroyed.
        bars.Destroy();
    }
    DestroyWindow(host.frame);
    // Cleared each run, so message boxes from one input do not pile up across runs.
    win::ClearMessageBoxLog();
    return 0;
}
