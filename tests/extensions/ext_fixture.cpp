/*
 * Copies named extension modules from the build's extension folder into the host's
 * Program/Extensions directory, loads them into a CExtensions list tied to a hidden popup main
 * window, and routes the shell's layer-extension lookup to that list through a file-level pointer.
 * SetUp must run before Load, and TearDown unhooks the shell services and clears that pointer
 * before the list is destroyed. Modules report through two channels: a per-module log read through
 * functions found with dlsym, and a shared calls.log whose path is put in ZNEX_TEST_LOG. Named
 * finds a loaded module by its display name, and LinesStartingWith filters either log.
 */
#include "tests/extensions/ext_fixture.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "map/layers/layer_factory.h"
#include "platform/win/window.h"
#include "shell/app_services.h"

namespace {

// The list that FindLayerExtension consults; it is set by Load and cleared in TearDown, and
// outside that span lookups return null.
IAppExtensions* g_list = nullptr;

// The engine's default shell, with the loaded list's layer extensions.
class CListShell : public IShellServices {
public:
    // This is the only lookup answered from the loaded list rather than from the default services,
    // so layer paths resolve to the test modules.
    const LayerExtensionInfo* FindLayerExtension(WStringView path) override {
        return g_list ? g_list->FindLayerExtension(path) : nullptr;
    }
    // Every other call is forwarded unchanged to the default shell services, which are fetched
    // anew on each call.
    bool ShowFeatureSheet(CLayer* layer, int record, int mode) override {
        return Default()->ShowFeatureSheet(layer, record, mode);
    }
    bool IsFeatureSheetOpen() override { return Default()->IsFeatureSheetOpen(); }
    void CloseFeatureSheet() override { Default()->CloseFeatureSheet(); }
    void IdentifyFeature(CLayer* layer, int record) override {
        Default()->IdentifyFeature(layer, record);
    }
    bool BrowseField(HWND parent, CFeatureLayer*& layer, int& field) override {
        return Default()->BrowseField(parent, layer, field);
    }
    HMENU LoadImageMenu(UINT menuId) override { return Default()->LoadImageMenu(menuId); }
    int ShellExecuteFile(HWND parent, const WChar* path) override {
        return Default()->ShellExecuteFile(parent, path);
    }
    int OpenUrlShortcut(HWND parent, const WChar* url, const WChar* fileName) override {
        return Default()->OpenUrlShortcut(parent, url, fileName);
    }

private:
    static IShellServices* Default() { return GetDefaultShellServices(); }
};
// This instance has static lifetime, so the pointer handed to SetShellServices stays valid for the
// whole run.
CListShell g_shell;

}  // namespace

void ExtensionTest::SetUp() {
    ShellTest::SetUp();
    // The overwrite flag 1 replaces any value left by an earlier test, so each test's calls go to
    // its own host's calls.log.
    setenv("ZNEX_TEST_LOG", Host("calls.log").c_str(), 1);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = u"ExtMain";
    RegisterClass(wc);
    // A 10×10 hidden popup that serves as the main window the extensions are loaded against and
    // that child windows in tests are parented to.
    main_ = CreateWindowEx(0, u"ExtMain", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
    win::SetMainWindow(main_);
    // The extension layer class and the shell hook are installed before any test opens a layer,
    // because layer creation looks up both.
    RegisterExtensionLayerClass();
    SetShellServices(&g_shell);
}

void ExtensionTest::TearDown() {
    // This reverses SetUp. Shell services and g_list are dropped before list_ is reset, so no path
    // lookup can reach a destroyed list, and layer classes are reset so the next test starts from
    // its own registration.
    SetShellServices(nullptr);
    g_list = nullptr;
    list_.reset();
    ResetLayerClassesForTests();
    win::SetMainWindow(nullptr);
    unsetenv("ZNEX_TEST_LOG");
    ShellTest::TearDown();
}

// Each module's .so is required, and copy_file throws if it is absent. Its .res is copied only
// when one exists. Overwriting lets a second install into the same host replace earlier copies.
void ExtensionTest::Install(const std::vector<std::string>& modules) {
    const std::filesystem::path to = Host("Program/Extensions");
    std::filesystem::create_directories(to);
    for (const std::string& m : modules) {
        const std::filesystem::path from = std::filesystem::path(ZN_EXT_FOLDER) / (m + ".so");
        std::filesystem::copy_file(from, to / (m + ".so"),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::filesystem::path res = std::filesystem::path(ZN_EXT_FOLDER) / (m + ".res");
        if (std::filesystem::exists(res))
            std::filesystem::copy_file(res, to / (m + ".res"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

// Install runs first so LoadAll finds the files. g_list is published only after LoadAll returns,
// and the returned reference is owned by list_ until TearDown or the next Load.
CExtensions& ExtensionTest::Load(const std::vector<std::string>& modules) {
    Install(modules);
    list_ = std::make_unique<CExtensions>();
    list_->LoadAll(main_);
    g_list = list_.get();
    return *list_;
}

// This returns an empty string for a null extension, an unloaded module, or a module that exports
// no TestModuleLog.
std::string ExtensionTest::ModuleLog(CExtension* extension) const {
    if (!extension || !extension->GetModuleHandle()) return {};
    auto read =
        reinterpret_cast<const char* (*)()>(dlsym(extension->GetModuleHandle(), "TestModuleLog"));
    return read ? read() : "";
}

// The extension must be non-null. A module without TestModuleClearLog keeps its log unchanged.
void ExtensionTest::ClearModuleLog(CExtension* extension) const {
    auto clear =
        reinterpret_cast<void (*)()>(dlsym(extension->GetModuleHandle(), "TestModuleClearLog"));
    if (clear) clear();
}

// This reads the whole shared file. If the file has not been created, the failed stream inserts
// nothing and the result is empty.
std::string ExtensionTest::CallLog() const {
    std::ifstream in(Host("calls.log"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// This is a linear scan that returns the first module whose name matches exactly, or null when
// nothing is loaded or nothing matches.
CExtension* ExtensionTest::Named(const WString& name) const {
    for (int i = 0; list_ && i < list_->GetCount(); ++i)
        if (list_->GetAt(i)->GetName() == name) return list_->GetAt(i);
    return nullptr;
}

// rfind(prefix, 0) only tests position 0, so "testlayer Close 0001" matches the prefix "testlayer
// Close". An empty prefix keeps every line. getline strips the '\n' but leaves any '\r'.
std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}
