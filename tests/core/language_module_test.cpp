/*
 * Tests the language module: finding a locale's resource library, telling right-to-left locales
 * apart, and loading strings from the loaded library with a fallback to the program's own string
 * table. Each test starts with the program's resources installed and no library. LoadHebrew and
 * InstallLibrary come from the UiTest base and put a library in place for a locale. The cases
 * follow buffer handling on truncation, missing ids and null or zero-size buffers. They also cover
 * narrow text in a locale's code page, message boxes, formatted strings, window text,
 * right-to-left styles, replacing a library and the layout functions.
 */
#include "core/language_module.h"

#include <cstring>

#include "platform/text/text.h"
#include "tests/core/ui_test_util.h"

namespace {

// The program's own strings: 15 (20 units), 16, 17, 18 and 0xE000. The
// Hebrew library holds 17 and so the block of 16 to 31, but not 16 or 18.
class LanguageModuleTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Static, so the resource file is read once for the whole suite and its bytes stay alive
        // from one test to the next.
        static const std::vector<uint8_t> program = uitest::ReadBytes(ZN_LANG_PROGRAM_RES);
        ASSERT_FALSE(program.empty());
        res::SetProgramResources(program.data(), program.size());
        // Clearing the resource handle starts every test with no library selected.
        res::SetResourceHandle(nullptr);
    }
    CLanguageModule& Module() { return *GetLanguageModule(); }
};

const WString kHebrew17 = u"שלום %1";

TEST_F(LanguageModuleTest, LibraryPathAndExistence) {
    WString path;
    // The path is built even when no file is there; ModuleExists then checks the file, so it turns
    // true only after InstallLibrary puts ENU.res in place.
    ASSERT_TRUE(Module().GetModulePath(0x0409, path));
    EXPECT_EQ(path, u"\\prog\\Locales\\ENU.res");
    EXPECT_FALSE(Module().ModuleExists(0x0409));
    InstallLibrary(ZN_ENU_RES, "ENU.res");
    EXPECT_TRUE(Module().ModuleExists(0x0409));
    // GetAbbrevLangName maps the Hebrew id 0x040D to its three-letter name, and GetLanguageId
    // hands 0x0407 back unchanged.
    EXPECT_EQ(CLanguageModule::GetAbbrevLangName(0x040D), u"HEB");
    EXPECT_EQ(CLanguageModule::GetLanguageId(0x0407), 0x0407);
}

TEST_F(LanguageModuleTest, RightToLeftLocales) {
    // Four right-to-left ids, Hebrew 0x040D among them, then three left-to-right ones, 0x0409
    // among them.
    for (DWORD lcid : {0x0401u, 0x040Du, 0x0429u, 0x0801u})
        EXPECT_TRUE(IsRightToLeftLanguage(lcid)) << lcid;
    for (DWORD lcid : {0x0409u, 0x0407u, 0x0411u})
        EXPECT_FALSE(IsRightToLeftLanguage(lcid)) << lcid;
    LoadHebrew();
    EXPECT_TRUE(Module().IsRightToLeft());
    // Once the Hebrew library is loaded, the module reports right to left and code pages 1255 and
    // 862.
    EXPECT_EQ(Module().GetAnsiCodePage(), 1255u);
    EXPECT_EQ(Module().GetOemCodePage(), 862u);
}

TEST_F(LanguageModuleTest, LoadStringTable) {
    // Each case gives whether a library is loaded, the id, the fallback and clear flags, and the
    // return value, which is the string's length in units or 0.
    struct Case {
        bool library;
        UINT id;
        bool fallback;
        bool clear;
        int result;
        WString buffer;  // what the 64-unit buffer holds after the call ("x" before)
    };
    const Case cases[] = {
        {false, 15, false, false, 0, u"x"},  // no library and no fallback: nothing asked
        {false, 15, false, true, 0, u"x"},
        {false, 15, true, false, 20, u"ABCDEFGHIJKLMNOPQRST"},
        {false, 99, true, false, 0, u"x"},  // missing: the buffer is put back
        {false, 99, true, true, 0, u""},    // missing with clear: emptied
        {true, 17, false, false, 7, kHebrew17},
        {true, 17, true, false, 7, kHebrew17},
        {true, 16, false, true, 0, u""},  // the library's block lacks 16
        {true, 16, true, false, 15, u"Open %1 from %2"},
        {true, 18, true, true, 16, u"Program eighteen"},
        {true, 15, false, false, 0, u"x"},  // the library lacks the block
        {true, 0, true, true, 0, u"x"},     // id 0 asks nothing
    };
    for (const Case& c : cases) {
        // The library is loaded or freed only when the state differs, so back-to-back library
        // cases share one load.
        if (c.library && !Module().GetLibrary()) LoadHebrew();
        if (!c.library && Module().GetLibrary()) Module().FreeLibrary();
        WChar buffer[64] = u"x";
        // Id 17 returns 7 with or without fallback because the library holds it. Id 16 needs
        // fallback because only the program holds it, and then it returns 15.
        EXPECT_EQ(Module().LoadString(c.id, buffer, 64, c.fallback, c.clear), c.result) << c.id;
        EXPECT_EQ(WString(buffer), c.buffer) << c.id << " fallback " << c.fallback;
    }
}

TEST_F(LanguageModuleTest, TruncationAndBuffersThatCannotHoldAnything) {
    WChar small[10];
    std::fill(std::begin(small), std::end(small), u'#');
    // Twenty units go into ten: nine are copied and a terminator follows, yet the full length 20
    // is returned so the caller can size a larger buffer.
    EXPECT_EQ(Module().LoadString(15, small, 10, true, false), 20);
    EXPECT_EQ(WString(small), u"ABCDEFGHI");
    // A null buffer or no room still reports the length and writes nothing.
    EXPECT_EQ(Module().LoadString(15, nullptr, 10, true, true), 20);
    WChar one[2] = {u'#', u'#'};
    EXPECT_EQ(Module().LoadString(15, one, 0, true, true), 20);
    EXPECT_EQ(Module().LoadString(15, one, -5, true, true), 20);
    // Both units are untouched, so not even a terminator was written for size 0 or -5.
    EXPECT_EQ(one[0], u'#');
    EXPECT_EQ(one[1], u'#');
    // The string forms.
    WString s = u"old";
    // The WString form returns a bool. On a miss without clear, "old" stays; with clear, the
    // string is emptied.
    EXPECT_FALSE(Module().LoadString(99, s, true, false));
    EXPECT_EQ(s, u"old");
    EXPECT_FALSE(Module().LoadString(99, s, true, true));
    EXPECT_EQ(s, u"");
    EXPECT_EQ(Module().LoadString(15, true), u"ABCDEFGHIJKLMNOPQRST");
    // With fallback off and no library, even a program string gives an empty result.
    EXPECT_EQ(Module().LoadString(15, false), u"");
}

TEST_F(LanguageModuleTest, String17IsEntryOneOfBlockTwo) {
    auto program = res::ModuleFromHandle(res::GetProgramModule());
    ASSERT_TRUE(program);
    // String table blocks are numbered id / 16 + 1, so block 2 holds ids 16 to 31 and id 17 is its
    // entry 1.
    const res::Resource* block = program->Find(res::RT_STRING, res::ResName(WORD(2)));
    ASSERT_NE(block, nullptr);
    // Walk the raw block: 16 entries of a length and that many units.
    const uint8_t* p = block->data.data();
    // Each unit is two bytes, low byte first.
    auto unit = [&](size_t i) { return uint16_t(p[2 * i] | (p[2 * i + 1] << 8)); };
    size_t at = 0;
    // Entry 0 is one length unit followed by that many units; skipping both leaves the index on
    // entry 1's length.
    at += 1 + unit(at);  // entry 0 (16)
    const uint16_t len = unit(at);
    WString raw;
    for (size_t i = 0; i < len; ++i) raw.push_back(static_cast<WChar>(unit(at + 1 + i)));
    EXPECT_EQ(raw, u"Program seventeen");
    // The module's lookup with fallback gives the same text as the raw entry.
    EXPECT_EQ(Module().LoadString(17, true), raw);
}

TEST_F(LanguageModuleTest, MessagesTakeTheProgramTextWhereTheLibraryEntryIsEmpty) {
    LoadHebrew();
    win::ClearMessageBoxLog();
    // 18's block is in the library, its entry is not.
    Module().MessageBox(18, 0);
    Module().MessageBox(17, 0);
    auto log = win::MessageBoxLog();
    // One log entry per MessageBox call, in call order.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, u"Program eighteen");
    // The caption is the program's string 0xE000, the same text LoadStringText returns for 0xE000
    // below.
    EXPECT_EQ(log[0].caption, u"Zarnip");
    EXPECT_EQ(log[1].text, kHebrew17);

    WString out;
    // The library lacks 16, so FormatString2 fills %1 and %2 in the program's text.
    Module().FormatString2(out, 16, u"roads.shp", u"\\Storage Card");
    EXPECT_EQ(out, u"Open roads.shp from \\Storage Card");
    Module().FormatString1(out, 17, u"X");
    EXPECT_EQ(out, u"שלום X");
    // Program string 18 has no %1, so the argument has nowhere to go and the text comes out as
    // stored.
    Module().FormatString1(out, 18, u"X");
    EXPECT_EQ(out, u"Program eighteen");
}

TEST_F(LanguageModuleTest, FrameworkLookupsTryTheLibraryThenTheProgram) {
    LoadHebrew();
    // With a null instance the lookup tries the library first; 16 and 0xE000 are not in it and
    // come from the program.
    EXPECT_EQ(res::LoadStringText(nullptr, 17), kHebrew17);
    EXPECT_EQ(res::LoadStringText(nullptr, 16), u"Open %1 from %2");
    EXPECT_EQ(res::LoadStringText(nullptr, 0xE000), u"Zarnip");
    Module().FreeLibrary();
    // Freeing the library points the resource handle back at the program module.
    EXPECT_EQ(res::GetResourceHandle(), res::GetProgramModule());
    EXPECT_EQ(res::LoadStringText(nullptr, 17), u"Program seventeen");
}

TEST_F(LanguageModuleTest, WindowTextFromTheLibraryOnly) {
    LoadHebrew();
    HWND parent = CreateWindowEx(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND child = CreateWindowEx(0, u"STATIC", u"keep", WS_CHILD, 0, 0, 50, 10, parent,
                                reinterpret_cast<HMENU>(17), nullptr, nullptr);
    // Passing -1 uses the window's own control id, 17 here, and sets the library's text.
    EXPECT_TRUE(Module().LoadWindowText(child, -1));
    EXPECT_EQ(GetWindowTextString(child), kHebrew17);
    SetWindowText(child, u"keep");
    // LoadWindowText reads only the library, so 16 fails and 0 asks nothing; in both cases the
    // text stays "keep".
    EXPECT_FALSE(Module().LoadWindowText(child, 16));  // only the program has it
    EXPECT_FALSE(Module().LoadWindowText(child, 0));
    EXPECT_EQ(GetWindowTextString(child), u"keep");
    DestroyWindow(parent);
}

TEST_F(LanguageModuleTest, NarrowStringsInTheLocaleCodePage) {
    LoadHebrew();
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // The seven Hebrew units are converted through the locale's code page into seven bytes.
    EXPECT_EQ(Module().LoadStringA(17, buffer, 32, false, true), 7);
    EXPECT_STREQ(buffer, "\xF9\xEC\xE5\xED %1");
    // Truncated and terminated within the size.
    std::memset(buffer, '#', sizeof buffer);
    // Size 3 holds two bytes and a terminator; index 3 keeps '#', and the return is still the full
    // length 7.
    EXPECT_EQ(Module().LoadStringA(17, buffer, 3, false, true), 7);
    EXPECT_STREQ(buffer, "\xF9\xEC");
    EXPECT_EQ(buffer[3], '#');
    // The program's text through the system code page.
    EXPECT_EQ(Module().LoadStringA(16, buffer, 32, true, true), 15);
    EXPECT_STREQ(buffer, "Open %1 from %2");
    EXPECT_EQ(Module().LoadStringA(16, buffer, 32, false, true), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(LanguageModuleTest, RightToLeftStyleOnceOnly) {
    HWND w = CreateWindowEx(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    // The first call with the left-to-right module returns false and leaves no right-to-left style
    // bits set.
    EXPECT_FALSE(Module().ApplyRtlStyle(w));  // a left-to-right module does nothing
    EXPECT_EQ(GetWindowLong(w, GWL_EXSTYLE) & kRtlExStyles, 0);
    LoadHebrew();
    EXPECT_TRUE(Module().ApplyRtlStyle(w));
    const LONG ex = GetWindowLong(w, GWL_EXSTYLE);
    EXPECT_EQ(DWORD(ex) & kRtlExStyles, kRtlExStyles);
    RECT before, after;
    GetWindowRect(w, &before);
    // A second call on a window that already has the styles returns false and changes neither the
    // style nor the window rectangle.
    EXPECT_FALSE(Module().ApplyRtlStyle(w));
    GetWindowRect(w, &after);
    EXPECT_EQ(GetWindowLong(w, GWL_EXSTYLE), ex);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // A null window is refused.
    EXPECT_FALSE(Module().ApplyRtlStyleToWnd(nullptr));
    DestroyWindow(w);
}

TEST_F(LanguageModuleTest, MissingOrMalformedLibraryLeavesNone) {
    // The locale is recorded even though the file is missing and no library is loaded.
    EXPECT_FALSE(Module().LoadForLocale(0x0407));  // no DEU.res
    EXPECT_EQ(Module().GetLibrary(), nullptr);
    EXPECT_EQ(Module().GetLocale(), 0x0407u);
    // A file that is not in resource format also fails and leaves no library.
    std::ofstream(root_ / "prog" / "Locales" / "DEU.res") << "not a resource file";
    EXPECT_FALSE(Module().LoadForLocale(0x0407));
    EXPECT_EQ(Module().GetLibrary(), nullptr);
    EXPECT_EQ(Module().LoadString(17, true), u"Program seventeen");
    EXPECT_EQ(Module().LoadString(17, false), u"");
    // A library replaces the one before; freeing leaves the program's texts.
    LoadHebrew();
    EXPECT_EQ(Module().LoadString(17, false), kHebrew17);
    // A failed load for another locale still drops the Hebrew library, so lookups fall back to the
    // program.
    EXPECT_FALSE(Module().LoadForLocale(0x0407));
    EXPECT_EQ(res::LoadStringText(nullptr, 17), u"Program seventeen");
}

TEST_F(LanguageModuleTest, LayoutFunctionsAreAbsent) {
    fs::SetLastError(0);
    // Only layout 0 is accepted. Setting 1, or reading the layout, fails and sets last error 120.
    EXPECT_TRUE(CLanguageModule::SetProcessDefaultLayout(0));
    EXPECT_FALSE(CLanguageModule::SetProcessDefaultLayout(1));
    EXPECT_EQ(fs::GetLastError(), 120u);
    DWORD layout = 7;
    fs::SetLastError(0);
    EXPECT_FALSE(CLanguageModule::GetProcessDefaultLayout(&layout));
    EXPECT_EQ(fs::GetLastError(), 120u);
}

TEST_F(LanguageModuleTest, ResStringGrowsUntilItFits) {
    CResString s;
    EXPECT_TRUE(s.Load(nullptr, 16));
    EXPECT_EQ(s.Text(), u"Open %1 from %2");
    // A failed load leaves the text empty rather than keeping the previous string.
    EXPECT_FALSE(s.Load(nullptr, 99));
    EXPECT_EQ(s.Text(), u"");
}

}  // namespace
