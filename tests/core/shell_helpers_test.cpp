/*
 * Tests the shell helpers against a per-test device root. They cover the owner record read from
 * the registry, platform-type checks, optional functions looked up by DLL and export name, special
 * folders, opening files and addresses through an external opener, playing sounds, and recent-file
 * lists kept in the profile. The fixture points the registry at a file under the root and resets
 * the simulated device both before and after each test. FakeProgram installs a shell script that
 * appends each argument it gets as a line of args.txt, so a test reads back exactly what a helper
 * passed. It points the opener or sound-player environment variable at that script.
 */
#include "core/shell_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/mru_list.h"
#include "platform/sys/device.h"
#include "platform/sys/registry.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "tests/platform/fs_test_root.h"

// Fixture whose TearDown undoes every global a test may change: the error reporter, the registry,
// the device state and the two program variables.
class Helpers : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        // The registry lives in a file under the test root, so profile saves land in this test's
        // folder and can be read back from disk.
        sys::SetRegistryFile(root_ + "/registry.txt");
        sys::test::ResetDevice();
    }
    void TearDown() override {
        // The error reporter set in ShellExecuteFile captures a local vector by reference, so it
        // must be cleared before that vector is gone.
        SetShellErrorReporter(nullptr);
        sys::ResetRegistry();
        sys::test::ResetDevice();
        unsetenv("ZARNIP_OPENER");
        unsetenv("ZARNIP_SOUND_PLAYER");
        DeviceRootTest::TearDown();
    }
    // A stand-in program that writes each argument on its own line.
    void FakeProgram(const char* env) {
        // The script appends with >>, so several calls in one test add lines one after another.
        // Each argument arrives whole, even one with spaces.
        Put("fake.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                           Host("args.txt") + "'\n");
        // Mode 0755 makes the script executable, so the helper can run it by path.
        chmod(Host("fake.sh").c_str(), 0755);
        setenv(env, Host("fake.sh").c_str(), 1);
    }
    void SetOwner(const std::vector<uint8_t>& record) {
        // Stores the raw bytes as the binary Owner value, which GetOwnerName and GetOwnerText2
        // read.
        sys::RegSetBinary(sys::Hive::CurrentUser, u"ControlPanel\\Owner", u"Owner", record.data(),
                          record.size());
    }
};

// Writes s as little-endian UTF-16 code units from offset on, with no terminator, and returns the
// changed copy. Nothing checks bounds, so the record must hold offset + 2 × length bytes. For
// example, "Field Co" at 66 fills bytes 66 to 81.
std::vector<uint8_t> Utf16At(std::vector<uint8_t> record, size_t offset, const char16_t* s) {
    for (; *s; ++s, offset += 2) {
        record[offset] = static_cast<uint8_t>(*s & 0xFF);
        record[offset + 1] = static_cast<uint8_t>(*s >> 8);
    }
    return record;
}

TEST_F(Helpers, OwnerRecord) {
    // With no Owner value stored, both texts read as empty.
    EXPECT_EQ(GetOwnerName(), u"");
    EXPECT_EQ(GetOwnerText2(), u"");
    // A zero-filled 556-byte record, so each text written into it ends at the next zero pair. The
    // name starts at byte 0 and the second text at byte 66.
    std::vector<uint8_t> record(556, 0);
    record = Utf16At(record, 0, u"Ann S\u00F8rensen");
    record = Utf16At(record, 66, u"Field Co");
    SetOwner(record);
    EXPECT_EQ(GetOwnerName(), u"Ann S\u00F8rensen");
    EXPECT_EQ(GetOwnerText2(), u"Field Co");

    // No terminator anywhere: the texts end with the 556-byte record.
    SetOwner(std::vector<uint8_t>(1000, 'A'));
    // Only the first 556 bytes count. The name is 556 / 2 = 278 units, and the second text runs
    // from byte 66 to the end, giving (556 − 66) / 2 = 245 units. Each unit is two 'A' bytes.
    EXPECT_EQ(GetOwnerName(), WString(278, u'\u4141'));
    EXPECT_EQ(GetOwnerText2(), WString(245, u'\u4141'));
    // A short record: the rest reads as zeros.
    SetOwner({'B', 0, 'o', 0, 'b'});
    // The fifth byte 'b' has no partner, so the missing high byte reads as zero and the name is
    // "Bob".
    EXPECT_EQ(GetOwnerName(), u"Bob");
    EXPECT_EQ(GetOwnerText2(), u"");
}

TEST_F(Helpers, PlatformType) {
    // The test expects the type compared without regard to case. "PALM PC2" counts as a Pocket PC
    // and only "Palm PC" as a Palm PC.
    struct Row {
        const char16_t* type;
        bool pocket, palm;
    } rows[] = {{u"PocketPC", true, false},
                {u"pocketpc", true, false},
                {u"PALM PC2", true, false},
                {u"Palm PC", false, true},
                {u"Jupiter", false, false}};
    // AssetView is reported only when the platform is a Pocket PC and Windows\AssetView.exe exists
    // on the device.
    Put("Windows/AssetView.exe", "");
    for (const auto& r : rows) {
        sys::test::SetPlatformType(r.type);
        EXPECT_EQ(IsPocketPC(), r.pocket) << text::ToUtf8(r.type);
        EXPECT_EQ(IsPalmPC(), r.palm) << text::ToUtf8(r.type);
        EXPECT_EQ(HasAssetView(), r.pocket) << text::ToUtf8(r.type);
    }
    sys::test::SetPlatformType(u"PocketPC");
    std::filesystem::remove(Host("Windows/AssetView.exe"));
    EXPECT_FALSE(HasAssetView());
    EXPECT_EQ(GetPlatformId(), 3u);
}

// Globals, because the lambdas below must be captureless to convert to plain function pointers.
// g_sipRequest starts at -1 so that a call is visible.
sys::LedSettingsInfo g_led;
int g_sipRequest = -1;

TEST_F(Helpers, OptionalFunctionsMissingAndPresent) {
    // No optional functions are registered yet, so each wrapper returns 0 or does nothing instead
    // of calling through.
    EXPECT_EQ(GetLedCount(), 0);
    SetLed(1, 2, 3, 4, 5, 6, 7);  // nothing to call: nothing happens
    EXPECT_EQ(SipPreference(nullptr, 0), 0);
    EXPECT_EQ(InitExtraControls(), 0);
    EXPECT_FALSE(HasExtraControls());
    EXPECT_EQ(SetAppKeyWndAssoc(0xC1, nullptr), 0);
    EXPECT_EQ(SetNavBarText(nullptr, u"x"), 0);

    // Answers only the LED count query, filling in two LEDs, and returns 0 for any other id.
    sys::LedGetDeviceInfoFunction count = [](int id, void* out) {
        if (id != sys::kLedCountInfoId) return 0;
        static_cast<sys::LedCountInfo*>(out)->count = 2;
        return 1;
    };
    sys::LedSetDeviceFunction set = [](int id, void* in) {
        if (id == sys::kLedSettingsInfoId) g_led = *static_cast<sys::LedSettingsInfo*>(in);
        return 1;
    };
    // A captureless lambda converted to the plain function pointer type the SIP preference lookup
    // hands back.
    BOOL(*sip)
    (HWND, int) = [](HWND, int request) {
        g_sipRequest = request;
        return 1;
    };
    BOOL (*extra)() = [] { return 1; };
    // Registers each fake under the DLL and export name that the helpers look up at run time.
    sys::test::SetOptionalFunction("coredll.dll", "NLedGetDeviceInfo",
                                   reinterpret_cast<void*>(count));
    sys::test::SetOptionalFunction("coredll.dll", "NLedSetDevice", reinterpret_cast<void*>(set));
    sys::test::SetOptionalFunction("aygshell.dll", "SHSipPreference", reinterpret_cast<void*>(sip));
    sys::test::SetOptionalFunction("aygshell.dll", "SHInitExtraControls",
                                   reinterpret_cast<void*>(extra));
    EXPECT_EQ(GetLedCount(), 2);
    // The arguments map in order to ledNum, offOnBlink, totalCycleTime, onTime, offTime,
    // metaCycleOn and metaCycleOff, as the checks below show.
    SetLed(1, 2, 300, 100, 200, 3, 4);
    EXPECT_EQ(g_led.ledNum, 1u);
    EXPECT_EQ(g_led.offOnBlink, 2);
    EXPECT_EQ(g_led.totalCycleTime, 300);
    EXPECT_EQ(g_led.onTime, 100);
    EXPECT_EQ(g_led.offTime, 200);
    EXPECT_EQ(g_led.metaCycleOn, 3);
    EXPECT_EQ(g_led.metaCycleOff, 4);
    EXPECT_EQ(SipPreference(nullptr, 1), 1);
    EXPECT_EQ(g_sipRequest, 1);
    EXPECT_TRUE(HasExtraControls());
    EXPECT_EQ(InitExtraControls(), 1);
}

TEST_F(Helpers, SpecialFolders) {
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    // HOME is moved outside the device root and ZARNIP_DOCUMENTS is unset, so the personal folder
    // falls back to \My Documents.
    setenv("HOME", "/outside/the/device/root", 1);
    unsetenv("ZARNIP_DOCUMENTS");
    EXPECT_EQ(GetSpecialFolderPath(nullptr, kFolderPersonal), u"\\My Documents");
    WString path = u"unchanged";
    // Folder id 36 leaves the out-parameter untouched, while the recycle bin through the other
    // overload clears it.
    GetSpecialFolder(nullptr, 36, path);
    EXPECT_EQ(path, u"unchanged");
    GetSpecialFolderPath(path, nullptr, kFolderRecycleBin);
    EXPECT_EQ(path, u"");
    EXPECT_EQ(GetSpecialFolderPath(nullptr, kFolderTemplates), u"");
    Put("Data/Docs/x", "");
    // A documents folder inside the device root is reported as the matching device path.
    setenv("ZARNIP_DOCUMENTS", Host("Data/Docs").c_str(), 1);
    EXPECT_EQ(GetSpecialFolderPath(nullptr, kFolderPersonal), u"\\Data\\Docs");
    unsetenv("ZARNIP_DOCUMENTS");
    setenv("HOME", home.c_str(), 1);
    // The temporary folder is given with a trailing separator.
    EXPECT_EQ(GetTempFolder(), u"\\Temp\\");
}

TEST_F(Helpers, ShellExecuteFile) {
    FakeProgram("ZARNIP_OPENER");
    std::vector<std::pair<unsigned, WString>> errors;
    SetShellErrorReporter(
        [&](HWND, unsigned id, const WString& insert) { errors.emplace_back(id, insert); });
    Put("Docs/Photo 1.JPG", "");
    // The lookup ignores case, so "\docs\photo 1.jpg" finds Docs/Photo 1.JPG. The opener gets the
    // host path as one argument despite the space.
    EXPECT_EQ(ShellExecuteFile(nullptr, u"\\docs\\photo 1.jpg"), 1);
    // An address goes to the opener as is, space included.
    EXPECT_EQ(ShellExecuteFile(nullptr, u"https://example.org/a b"), 1);
    EXPECT_EQ(Get("args.txt"), Host("Docs/Photo 1.JPG") + "\nhttps://example.org/a b\n");
    EXPECT_TRUE(errors.empty());

    // Three failures, each reported through the reporter: a missing file, a drive-letter path, and
    // an opener that cannot be run. The test checks the first and third inserts.
    EXPECT_EQ(ShellExecuteFile(nullptr, u"\\docs\\missing.jpg"), 0);
    EXPECT_EQ(ShellExecuteFile(nullptr, u"C:\\x.jpg"), 0);  // a drive letter is not an address
    setenv("ZARNIP_OPENER", "/nonexistent/opener", 1);
    EXPECT_EQ(ShellExecuteFile(nullptr, u"\\docs\\photo 1.jpg"), 0);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], (std::pair<unsigned, WString>{8004, u"\\docs\\missing.jpg"}));
    EXPECT_EQ(errors[2].second, u"\\docs\\photo 1.jpg");
}

TEST_F(Helpers, UrlShortcutBytes) {
    FakeProgram("ZARNIP_OPENER");
    // With no name given, the shortcut is written as Temp\Temporary.url. The CR LF inside the
    // address is dropped in both the file and the argument.
    EXPECT_EQ(OpenUrlShortcut(nullptr, u"http://x/caf\u00E9\r\n?q=\u4E2D\u20AC", nullptr), 1);
    // In the shortcut file é and € become single bytes, and 中, which has no such byte, becomes
    // '?'.
    EXPECT_EQ(Get("Temp/Temporary.url"), "[InternetShortcut]\r\nURL=http://x/caf\xE9?q=?\x80\r\n");
    // The opener itself receives the address as UTF-8.
    EXPECT_EQ(Get("args.txt"), "http://x/caf\xC3\xA9?q=\xE4\xB8\xAD\xE2\x82\xAC\n");
    EXPECT_EQ(OpenUrlShortcut(nullptr, u"http://y/", u"Link.url"), 1);
    EXPECT_EQ(Get("Temp/Link.url"), "[InternetShortcut]\r\nURL=http://y/\r\n");
    // An address starting with '-' is refused, so the opener can never read it as an option.
    EXPECT_EQ(OpenUrlShortcut(nullptr, u"-oops", u"Link.url"), 0);  // never an option
}

TEST_F(Helpers, PlaySoundFile) {
    FakeProgram("ZARNIP_SOUND_PLAYER");
    // The std::string length of 16 is needed because the header holds zero bytes that would
    // otherwise end the string.
    Put("Sounds/Alert.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    EXPECT_FALSE(PlaySoundFile(u"\\sounds\\none.wav"));
    EXPECT_FALSE(PlaySoundFile(nullptr));
    EXPECT_TRUE(PlaySoundFile(u"\\sounds\\alert.wav"));
    // The player runs without waiting, so the test polls up to 500 × 10 ms, about 5 seconds, for
    // the script's output.
    for (int i = 0; i < 500 && Get("args.txt").empty(); ++i) usleep(10000);
    EXPECT_EQ(Get("args.txt"), Host("Sounds/Alert.wav") + "\n");
}

// A save that fails (the store's folder is a file) does not make a later
// save of the same list think it is stored: that one writes it.
TEST_F(Helpers, MruListSavedAfterAFailedSave) {
    // blocked is created as a plain file, so a registry file under it cannot be made and the first
    // Save fails.
    const std::string blocked = root_ + "/blocked";
    Put("blocked", "not a folder");
    sys::SetRegistryFile(blocked + "/registry.txt");
    CMruList list(u"Recent Maps", u"Map%d", 4);
    list.Add(u"\\a.znm");
    list.Save();
    // With the file gone, the folder can be created and the second Save has to write the list.
    std::filesystem::remove(blocked);
    list.Save();
    // Setting the registry file again reads it from disk, so the check sees what was really
    // stored.
    sys::SetRegistryFile(blocked + "/registry.txt");  // read back from the file
    EXPECT_EQ(sys::GetProfileString(u"Recent Maps", u"Map1"), u"\\a.znm");
}

TEST_F(Helpers, MruListOnTheProfile) {
    CMruList list(u"Recent Maps", u"Map%d", 4);
    // The empty string is not added, so five adds leave four entries with the newest first.
    for (const char16_t* s : {u"\\a.znm", u"\\b.znm", u"\\c.znm", u"", u"\\d.znm"}) list.Add(s);
    EXPECT_EQ(list.GetEntries(),
              (std::vector<WString>{u"\\d.znm", u"\\c.znm", u"\\b.znm", u"\\a.znm"}));
    list.Add(u"\\b.znm");  // at position 3: moves to the front
    EXPECT_EQ(list.GetEntries(),
              (std::vector<WString>{u"\\b.znm", u"\\d.znm", u"\\c.znm", u"\\a.znm"}));
    list.Add(u"\\B.ZNM");  // exact comparison: a different entry
    list.Add(u"\\e.znm");  // full: the last entries drop off
    EXPECT_EQ(list.GetEntries(),
              (std::vector<WString>{u"\\e.znm", u"\\B.ZNM", u"\\b.znm", u"\\d.znm"}));
    list.Save();

    // Points the registry at the same file again so the lookups below read what Save wrote.
    sys::SetRegistryFile(root_ + "/registry.txt");  // read back from the file
    EXPECT_EQ(sys::GetProfileString(u"Recent Maps", u"Map1"), u"\\e.znm");
    CMruList loaded(u"Recent Maps", u"Map%d", 4);
    loaded.Load();
    EXPECT_EQ(loaded.GetEntries(), list.GetEntries());
    // Saved again as it stands, the store is not rewritten (a rewrite is a
    // new file renamed over the old).
    const std::string file = root_ + "/registry.txt";
    // The store is rewritten by renaming a new file over the old one. An unchanged inode therefore
    // shows that saving an unchanged list wrote nothing.
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    loaded.Save();
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A shorter list saved over a longer one leaves no stale entries.
    CMruList shorter(u"Recent Maps", u"Map%d", 4);
    // Saving this one-entry list must remove Map2 to Map4 left by the longer list.
    shorter.Add(u"\\only.znm");
    shorter.Save();
    loaded.Load();
    EXPECT_EQ(loaded.GetEntries(), std::vector<WString>{u"\\only.znm"});
    // A gap in the numbers is skipped; numbers beyond the maximum are not read.
    sys::WriteProfileString(u"Recent Maps", u"Map3", u"\\three.znm");
    sys::WriteProfileString(u"Recent Maps", u"Map5", u"\\five.znm");
    loaded.Load();
    EXPECT_EQ(loaded.GetEntries(), (std::vector<WString>{u"\\only.znm", u"\\three.znm"}));
    // Saved, the section holds the list alone again, numbered from 1.
    loaded.Save();
    EXPECT_EQ(sys::GetProfileString(u"Recent Maps", u"Map2"), u"\\three.znm");
    EXPECT_EQ(sys::GetProfileString(u"Recent Maps", u"Map3", u"gone"), u"gone");
    EXPECT_EQ(sys::GetProfileString(u"Recent Maps", u"Map5", u"gone"), u"gone");

    win::ResetForTests();
    HWND owner = CreateWindowEx(0, kDialogClass, u"Owner", WS_POPUP, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
    HWND combo = CreateWindowEx(0, u"COMBOBOX", u"typed", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 80,
                                owner, reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    // A stale item and typed text are set first to show that FillComboBox replaces the items and
    // keeps the edit text.
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"stale"));
    SetWindowText(combo, u"typed");
    loaded.FillComboBox(combo);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
    WChar item[32];
    SendMessage(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(WString(item), u"\\three.znm");
    EXPECT_EQ(GetWindowTextString(combo), u"typed");
    win::ResetForTests();

    // Clear empties the list in memory. The test checks only the count.
    loaded.Clear();
    EXPECT_EQ(loaded.GetCount(), 0);
}
