// The System Information report: its lines from a fake provider, the real
// provider against the libraries' own version reports, and the window as
// the About box opens it.
#include "shell/app/system_info.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "shell/app/about_dlg.h"
#include "shell/app/system_info_dlg.h"
#include "tests/shell/shell_doubles.h"

namespace {

// The thirteen section headers in the order the report must give them. The fake-provider test
// compares the headers it finds with this list exactly, while the running-system test only checks
// that each one is present.
const std::vector<std::string> kHeaders = {
    "--- Host Information ---",
    "--- OS Version ---",
    "--- System Default Locale ---",
    "--- User Default Locale ---",
    "--- Neutral Locale ---",
    "--- Memory Info ---",
    "--- Dialog ---",
    "--- Device Caps ---",
    "--- Raster Caps ---",
    "--- System Info ---",
    "--- Shell Information ---",
    "--- Store Information ---",
    "--- Libraries ---",
};

// A provider with fixed answers, so every line of the report can be predicted. resolves and
// libraryPath are the two answers a test changes between builds of the report.
class FakeSystem : public ISystemInfoProvider {
public:
    bool resolves = true;
    WString libraryPath = u"/usr/lib/libfake.so.1";

    WString GetHostName() override { return u"fieldpad"; }
    std::optional<uint32_t> GetHostAddress() override {
        // When resolves is false there is no address, and the report then leaves out its IP line.
        // The value given otherwise is printed as the dotted address the first test expects.
        return resolves ? std::optional<uint32_t>(0xC0A80105) : std::nullopt;
    }
    OsVersion GetOsVersion() override {
        // The build number 76 is printed as eight hex digits, "0000004C".
        return {6, 1, 76, 3, u"#1 SMP", u"PocketPC", u"Handheld 9"};
    }
    SystemLocaleFacts GetLocale(LocaleKind kind) override {
        SystemLocaleFacts l;
        // The neutral locale gets only the primary language number, printed as "0009". The system
        // and user locales print 0409 in the same four hex digits.
        l.languageId = kind == LocaleKind::Neutral ? 0x09 : 0x0409;
        l.countryCode = 1;
        l.country = l.englishCountry = l.nativeCountry = u"United States";
        l.countryAbbreviation = u"USA";
        l.language = u"English";
        l.ansiCodePage = 1252;
        l.oemCodePage = 437;
        return l;
    }
    Memory GetMemory() override {
        Memory m;
        m.load = 42;
        // 16 << 30 is 0x400000000, which needs more than 32 bits. The report must print it in full
        // as "400000000".
        m.physicalTotal = 16ull << 30;  // 16 GiB
        m.physicalAvail = 0x123456789ull;
        return m;
    }
    LONG GetDialogBaseUnits() override { return MAKELONG(6, 13); }
    int GetDeviceCaps(int index) override {
        // Every index but RASTERCAPS is echoed back, so each caps line shows its own GDI index:
        // HORZSIZE gives "Horz Size : 4" and NUMCOLORS gives 24. The raster flags set only BitBlt
        // and StretchBlt, so those two read Y and the others read N.
        return index == RASTERCAPS ? (RC_BITBLT | RC_STRETCHBLT) : index;
    }
    Processor GetProcessor() override {
        Processor p;
        p.pageSize = 4096;
        p.revision = 0x0A05;
        p.maxAddress = 0x7FFFFFFEFFFFull;
        return p;
    }
    // Only folder id 5 has a path, and the report prints it as the Personal Folder line.
    WString GetSpecialFolder(int id) override { return id == 5 ? u"\\Docs" : u""; }
    void GetObjectStore(uint64_t* size, uint64_t* free) override {
        *size = 5000000000ull;
        *free = 7;
    }
    // One store whose three counts 1, 2 and 3 are printed on the indented free-available,
    // total-free and total lines.
    std::vector<SystemStoreFacts> GetStores() override { return {{u"Storage Card", 1, 2, 3}}; }
    std::vector<SystemLibraryFacts> GetLibraries() override {
        return {{libraryPath, u"1.2.3.0", u"1.2.3.0"}};
    }
};

// Narrows the report so the tests compare plain strings.
std::vector<std::string> Lines(ISystemInfoProvider& provider) {
    std::vector<std::string> out;
    for (const WString& line : BuildSystemInfoLines(provider)) out.push_back(Narrow(line));
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SystemInfoReport, SectionsInOrderWithWideSizesInFullAndLongLinesCut) {
    FakeSystem fake;
    // A slash and 299 x's make 300 characters, so the library line runs past the report's line
    // limit.
    fake.libraryPath = u"/" + WString(299, u'x');
    const std::vector<std::string> lines = Lines(fake);

    std::vector<std::string> headers;
    for (const std::string& l : lines)
        if (l.rfind("---", 0) == 0) headers.push_back(l);
    EXPECT_EQ(headers, kHeaders);

    for (const char* expected : {"Hostname : fieldpad",
                                 "IP : 192.168.1.5",
                                 "OS Build : 0000004C",
                                 "CSD : #1 SMP",
                                 "Platform : PocketPC",
                                 "ICountry : 1",
                                 "SAbbrevCtryName : USA",
                                 "ILanguage : 0009",
                                 "IDefaultANSICodePage : 1252",
                                 "Load : 42%",
                                 "Physical Total : 400000000",
                                 "Physical Avail : 123456789",
                                 "BaseUnitX : 6",
                                 "BaseUnitY : 13",
                                 "Horz Size : 4",
                                 "NumColors : 24",
                                 "Raster Caps",
                                 "BitBlt : Y",
                                 "Banding : N",
                                 "StretchBlt : Y",
                                 "StretchDIB : N",
                                 "ProcessorRevision : 0A05",
                                 "MaxAppAddress : 7FFFFFFEFFFF",
                                 "Personal Folder : \\Docs",
                                 "Internal Object Store",
                                 "  Size : 5000000000",
                                 "Store: \\Storage Card",
                                 "  1 Free Bytes Available",
                                 "  2 Total Free Bytes",
                                 "  3 Total Bytes"})
        EXPECT_TRUE(Has(lines, expected)) << expected;

    // The library line would be 300 + 20 characters: cut at 259.
    const std::string& last = lines.back();
    // Libraries is the last section and the fake has one library, so the final line is that
    // library's line.
    EXPECT_EQ(last.size(), kSystemInfoLineLength);
    // The cut keeps the first 259 characters, which are the slash and 258 x's, and none of the
    // version text.
    EXPECT_EQ(last, "/" + std::string(258, 'x'));

    // A host that does not resolve loses its address line and nothing else.
    fake.resolves = false;
    std::vector<std::string> without = Lines(fake);
    EXPECT_EQ(without.size() + 1, lines.size());
    // Header, hostname, address is the fixed start of the report. Putting the address back at
    // index 2 must therefore give the first report exactly.
    without.insert(without.begin() + 2, "IP : 192.168.1.5");
    EXPECT_EQ(without, lines);
}

TEST(SystemInfoReport, VersionTexts) {
    // As these cases show, the first run of dotted numbers is taken, skipping leading words and
    // stopping at the line end, and is then padded with .0 to four parts or cut to four. Text with
    // no number gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"6.4.2", "6.4.2.0"},
        {"(GNU FriBidi) 1.0.13\ninterface version 4", "1.0.13.0"},
        {"62.3.0", "62.3.0.0"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"", ""},
        {"none", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Narrow(VersionQuad(in)), out) << in;
}

// The version pkg-config gives for an installed module, or "".
std::string PackageVersion(const char* module) {
    // stderr goes to /dev/null, so a module that is not installed gives empty output.
    const std::string command = std::string("pkg-config --modversion ") + module + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char buffer[64] = {};
    // Only the first line is read, up to 63 characters. No output leaves the string empty.
    std::string out = fgets(buffer, sizeof buffer, pipe) ? buffer : "";
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The running system: every section is there, and each library line gives
// the version the library itself reports (read here through its own entry
// point, independently of the provider).
TEST(SystemInfoReport, TheRunningSystem) {
    // The program loads libcurl for its map servers; this test binary does
    // not unless asked.
    void* curl = dlopen("libcurl.so.4", RTLD_LAZY);
    // The library is loaded before the provider is made so that the report lists it. It stays
    // loaded until the library versions have been compared.
    ASSERT_NE(curl, nullptr);
    auto provider = CreateSystemInfoProvider();
    const std::vector<std::string> lines = Lines(*provider);
    for (const std::string& h : kHeaders) EXPECT_TRUE(Has(lines, h)) << h;

    // Returns the first line that names the library and also has " : ", the separator between a
    // path and its versions. Returns empty if there is none.
    auto lineOf = [&](const char* soname) -> std::string {
        for (const std::string& l : lines)
            if (l.find(soname) != std::string::npos && l.find(" : ") != std::string::npos) return l;
        return "";
    };
    // RTLD_NOLOAD gives a handle only for a library already in the process, so each optional
    // library is checked only when loaded. The matching dlclose drops just the reference this
    // dlopen added.
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (fontconfig) {
        auto version = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcGetVersion"));
        ASSERT_NE(version, nullptr);
        const int n = version();
        const std::string v = std::to_string(n / 10000) + "." + std::to_string(n / 100 % 100) +
                              "." + std::to_string(n % 100) + ".0";
        // The line must show the same four-part version in both places, as "path : v (v)".
        EXPECT_NE(lineOf("libfontconfig.so").find(" : " + v + " (" + v + ")"), std::string::npos)
            << lineOf("libfontconfig.so");
        dlclose(fontconfig);
    }
    void* harfbuzz = dlopen("libharfbuzz.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (harfbuzz) {
        auto version = reinterpret_cast<const char* (*)()>(dlsym(harfbuzz, "hb_version_string"));
        ASSERT_NE(version, nullptr);
        // hb_version_string is already three dotted parts, so only the fourth ".0" is added.
        const std::string v = std::string(version()) + ".0";
        EXPECT_NE(lineOf("libharfbuzz.so").find(" : " + v + " (" + v + ")"), std::string::npos)
            << lineOf("libharfbuzz.so");
        dlclose(harfbuzz);
    }
    // FreeType's package version is its libtool number, not its release:
    // ask the library itself, through a library instance of our own.
    void* freetype = dlopen("libfreetype.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(freetype, nullptr);  // the platform's text drawing loads it
    {
        using Lib = void*;
        // FT_Library_Version needs a library instance, so one is made with FT_Init_FreeType and
        // freed right after the query.
        auto init = reinterpret_cast<int (*)(Lib*)>(dlsym(freetype, "FT_Init_FreeType"));
        auto version = reinterpret_cast<void (*)(Lib, int*, int*, int*)>(
            dlsym(freetype, "FT_Library_Version"));
        auto done = reinterpret_cast<int (*)(Lib)>(dlsym(freetype, "FT_Done_FreeType"));
        ASSERT_TRUE(init && version && done);
        Lib lib = nullptr;
        // A nonzero result is a FreeType error, and the instance could not then be queried.
        ASSERT_EQ(init(&lib), 0);
        int major = 0, minor = 0, patch = 0;
        version(lib, &major, &minor, &patch);
        done(lib);
        const std::string v = std::to_string(major) + "." + std::to_string(minor) + "." +
                              std::to_string(patch) + ".0";
        EXPECT_NE(lineOf("libfreetype.so").find(" : " + v + " (" + v + ")"), std::string::npos)
            << lineOf("libfreetype.so");
    }
    dlclose(freetype);
    // FriBidi and libcurl against their installed package descriptions.
    for (const auto& [soname, module] :
         {std::pair{"libfribidi.so", "fribidi"}, std::pair{"libcurl.so", "libcurl"}}) {
        const std::string line = lineOf(soname);
        const std::string v = PackageVersion(module) + ".0";
        // An empty pkg-config answer leaves just ".0", so the check stops when the module's
        // description is missing.
        ASSERT_NE(v, ".0") << module;
        EXPECT_NE(line.find(" : " + v + " (" + v + ")"), std::string::npos) << line;
    }
    dlclose(curl);
    void* qt = dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD);
    // Both Qt libraries must already be loaded, and the check reads the line that names the Gui
    // library.
    if (qt && dlopen("libQt6Gui.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        // _Z8qVersionv is the mangled name of qVersion(), which returns Qt's version text.
        auto version = reinterpret_cast<const char* (*)()>(dlsym(qt, "_Z8qVersionv"));
        ASSERT_NE(version, nullptr);
        // Only the version followed by ".0" is looked for, without the "v (v)" pair required
        // above.
        EXPECT_NE(lineOf("libQt6Gui.so").find(std::string(version()) + ".0"), std::string::npos);
    }
    // The platform library carries the script engine: its version follows.
    const std::string platform = lineOf("libznplatform.so");
    ASSERT_FALSE(platform.empty());
    void* self = dlopen("libznplatform.so", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    auto duktape = reinterpret_cast<long (*)()>(dlsym(self, "zn_duktape_version"));
    ASSERT_NE(duktape, nullptr);
    const long n = duktape();
    EXPECT_GE(n, 20000);
    const std::string v = std::to_string(n / 10000) + "." + std::to_string(n / 100 % 100) + "." +
                          std::to_string(n % 100) + ".0";
    // Only the version in parentheses is checked against the script engine. The first version on
    // the line is not.
    EXPECT_NE(platform.find("(" + v + ")"), std::string::npos) << platform;
    dlclose(self);
}

class SystemInfoWindow : public ShellTest {
protected:
    // Removes the hooks and the factory before the base tear-down, so no later test opens the
    // dialog with this fake or meets a leftover hook.
    void TearDown() override {
        win::ClearModalHooks();
        CSystemInfoDlg::SetProviderFactoryForTests(nullptr);
        ShellTest::TearDown();
    }
};

TEST_F(SystemInfoWindow, TheAboutBoxOpensItModallyOverItself) {
    // Makes the dialog build its report from a FakeSystem, so the list's line count is known in
    // advance.
    CSystemInfoDlg::SetProviderFactoryForTests(
        []() -> std::unique_ptr<ISystemInfoProvider> { return std::make_unique<FakeSystem>(); });
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    HWND box = about.GetSafeHwnd();
    HWND button = GetDlgItem(box, IDC_ABOUT_SYSTEM_INFO);
    EXPECT_TRUE(IsWindowEnabled(button));

    FakeSystem reference;
    // A separate fake builds the same report, which gives the count the dialog's list must hold.
    const size_t expected = BuildSystemInfoLines(reference).size();
    std::vector<std::string> seen;
    HWND owner = nullptr;
    // Runs as the modal dialog opens. It checks the title, owner, list class, scroll bars and
    // count, resizes the dialog, then ends it so that the click's SendMessage returns.
    win::PushModalHook([&](HWND dialog) {
        seen.push_back(Narrow(GetWindowTextString(dialog)));
        owner = GetParent(dialog);
        HWND list = GetDlgItem(dialog, IDC_SYSTEM_INFO_LIST);
        EXPECT_TRUE(text::EqualsNoCase(GetClassNameText(list), u"LISTBOX"));
        const LONG style = GetWindowLong(list, GWL_STYLE);
        EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
        EXPECT_EQ(static_cast<size_t>(SendMessage(list, LB_GETCOUNT, 0, 0)), expected);
        // The list fills the dialog and follows it.
        RECT client, listRect;
        GetClientRect(dialog, &client);
        GetClientRect(list, &listRect);
        // The new size must grow the list's client area in both directions, which shows the list
        // follows the dialog.
        MoveWindow(dialog, 0, 0, 400, 300, true);
        RECT grown;
        GetClientRect(list, &grown);
        EXPECT_GT(grown.right, listRect.right);
        EXPECT_GT(grown.bottom, listRect.bottom);
        // Ends the modal loop. Without it, the click below would never return.
        EndDialog(dialog, IDOK);
    });
    // Sends the click as the button itself would, with its id, BN_CLICKED and its handle.
    SendMessage(box, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_SYSTEM_INFO, BN_CLICKED),
                reinterpret_cast<LPARAM>(button));
    // Exactly one dialog opened, and its title was "System Information".
    EXPECT_EQ(seen, std::vector<std::string>{"System Information"});
    EXPECT_EQ(owner, box);
    about.DestroyWindow();
}

}  // namespace
