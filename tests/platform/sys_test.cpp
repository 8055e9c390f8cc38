/*
 * Exercises the platform's emulated registry, its device function table, the shell launcher and
 * the special folders, all against a temporary device root. The Registry fixture points the store
 * at a text file under that root before each test and resets it after. Calling SetRegistryFile
 * again, even with the same path, drops the in-memory copy, so the queries that follow see only
 * what was saved. Keys and value names match without regard to case, while the store keeps the
 * case they were first written with. The Shell fixture writes a small shell script and names it in
 * an environment variable, so a test can check the arguments the launcher passed and how an exit
 * code is reported.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/sys/device.h"
#include "platform/sys/registry.h"
#include "platform/sys/shell.h"
#include "tests/platform/fs_test_root.h"

using namespace sys;

// The store's file lives under root_ from DeviceRootTest, so its path follows that root.
class Registry : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        // The config/zarnip folder need not exist beforehand: saves create it, and
        // FailedSavesAreReported breaks saves by placing a file where that folder chain must go.
        file_ = root_ + "/config/zarnip/registry.txt";
        SetRegistryFile(file_);
    }
    void TearDown() override {
        // Resetting the store here keeps one test's file path and in-memory values out of the next
        // test.
        ResetRegistry();
        DeviceRootTest::TearDown();
    }
    std::string file_;
};

TEST_F(Registry, ValuesSurviveTheFile) {
    // The bytes include zeros and 0xFF, which the file must carry as hex rather than as text; the
    // hex line checked at the end spells out these seven bytes.
    const uint8_t owner[] = {'A', 0, 'n', 0, 0, 0, 0xFF};
    // The string holds a non-ASCII letter, quotes, a backslash and a line break, each of which the
    // text format must escape and read back unchanged.
    ASSERT_TRUE(RegSetString(Hive::CurrentUser, u"Software\\Zarnip\\Test", u"Name",
                             u"Stra\u00DFe \"7\" \\ new\nline"));
    // The key differs from the one above only in case, so Count lands in the same key, as
    // RegEnumValues below shows.
    ASSERT_TRUE(RegSetDword(Hive::CurrentUser, u"software\\zarnip\\test", u"Count", 0xFFFFFFFE));
    // The leading backslash and the doubled one are dropped from the path: the value is read back
    // below from ControlPanel\Owner.
    ASSERT_TRUE(
        RegSetBinary(Hive::CurrentUser, u"\\ControlPanel\\\\Owner", u"Owner", owner, sizeof owner));
    // An empty value name is the key's default value. It is set in the other hive, and the Count
    // lookup there fails, so the two hives share no values.
    ASSERT_TRUE(RegSetString(Hive::LocalMachine, u"Software\\Zarnip\\Test", u"", u"machine"));

    SetRegistryFile(file_);  // drop the memory copy; read the file again
    RegValue v;
    // A key path and a value name in other case still find the values.
    ASSERT_TRUE(RegQueryValue(Hive::CurrentUser, u"SOFTWARE\\ZARNIP\\TEST", u"name", &v));
    EXPECT_EQ(v.type, kRegString);
    EXPECT_EQ(v.text, u"Stra\u00DFe \"7\" \\ new\nline");
    ASSERT_TRUE(RegQueryValue(Hive::CurrentUser, u"Software\\Zarnip\\Test", u"Count", &v));
    EXPECT_EQ(v.type, kRegDword);
    EXPECT_EQ(v.number, 0xFFFFFFFEu);
    ASSERT_TRUE(RegQueryValue(Hive::CurrentUser, u"ControlPanel\\Owner", u"Owner", &v));
    EXPECT_EQ(v.type, kRegBinary);
    EXPECT_EQ(v.bytes, std::vector<uint8_t>(owner, owner + sizeof owner));
    ASSERT_TRUE(RegQueryValue(Hive::LocalMachine, u"Software\\Zarnip\\Test", u"", &v));
    EXPECT_EQ(v.text, u"machine");
    EXPECT_FALSE(RegQueryValue(Hive::LocalMachine, u"Software\\Zarnip\\Test", u"Count", &v));

    // Enumeration returns the stored case of the key name, Zarnip, not the spelling of the second
    // write.
    EXPECT_EQ(RegEnumKeys(Hive::CurrentUser, u"Software"), std::vector<WString>{u"Zarnip"});
    // The names come back in name order, Count before Name, not in the order they were set.
    EXPECT_EQ(RegEnumValues(Hive::CurrentUser, u"Software\\Zarnip\\Test"),
              (std::vector<WString>{u"Count", u"Name"}));

    // The file is plain UTF-8 text.
    std::ifstream in(file_, std::ios::binary);
    // The file is read raw. The checks look for CRLF line ends, lower-case hex bytes for binary
    // values, eight hex digits for a DWORD and the two UTF-8 bytes of the sharp s.
    std::string data((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(data.find("[HKEY_CURRENT_USER\\ControlPanel\\Owner]\r\n\"Owner\"=hex:41,00,6e,00,"
                        "00,00,ff\r\n"),
              std::string::npos);
    EXPECT_NE(data.find("\"Count\"=dword:fffffffe\r\n"), std::string::npos);
    EXPECT_NE(data.find("Stra\xC3\x9F"), std::string::npos);
}

TEST_F(Registry, FailedSavesAreReported) {
    // Two keys are saved to the file while saving still works.
    ASSERT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    ASSERT_TRUE(RegSetDword(Hive::CurrentUser, u"B", u"n", 1));
    // The file's folder cannot be made: a file stands in its way.
    SetRegistryFile(file_ + "/registry.txt");
    // With the folder blocked, each change reports false, yet it is still made in memory, as the
    // key check that follows shows.
    EXPECT_FALSE(RegSetDword(Hive::CurrentUser, u"A", u"m", 2));
    EXPECT_FALSE(RegDeleteValue(Hive::CurrentUser, u"A", u"m"));
    EXPECT_FALSE(RegDeleteKey(Hive::CurrentUser, u"A"));
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, u"A"));  // gone from memory all the same
    // Pointing back at the original file reloads it; key A is there because none of the failed
    // changes reached the disk.
    SetRegistryFile(file_);
    EXPECT_TRUE(RegKeyExists(Hive::CurrentUser, u"A"));  // the file never changed
}

// A store that exists but cannot be read is never overwritten: changes stay
// in memory, every save says so, and the read failure is told once. A save
// that fails at its write keeps the old file as well.
TEST_F(Registry, UnreadableStoreIsNeverOverwritten) {
    ASSERT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    std::string before;
    ASSERT_TRUE(fs::ReadWholeHostFile(file_, &before));

    // The first write of the next save fails. The comparison after it shows the old file content
    // survives, so a save does not destroy the old file before the new one is complete.
    fs::test::FailNthWrite(1);
    EXPECT_FALSE(RegSetDword(Hive::CurrentUser, u"A", u"n", 2));
    fs::test::Reset();
    std::string after;
    ASSERT_TRUE(fs::ReadWholeHostFile(file_, &after));
    EXPECT_EQ(after, before);

    // SetRegistryFile does not read at once: the read failure set up next happens during the
    // following RegSetDword, which is what first reads the file.
    SetRegistryFile(file_);
    fs::test::FailNthRead(1);
    EXPECT_FALSE(RegSetDword(Hive::CurrentUser, u"B", u"n", 3));
    fs::test::Reset();
    // RegistryReadFailed reports the failure once and then clears it.
    EXPECT_TRUE(RegistryReadFailed());
    EXPECT_FALSE(RegistryReadFailed());
    RegValue v;
    ASSERT_TRUE(RegQueryValue(Hive::CurrentUser, u"B", u"n", &v));  // kept in memory
    EXPECT_EQ(v.number, 3u);
    // Deleting fails too, because the unreadable file is not replaced, so the key stays in memory
    // only.
    EXPECT_FALSE(RegDeleteKey(Hive::CurrentUser, u"B"));
    ASSERT_TRUE(fs::ReadWholeHostFile(file_, &after));
    EXPECT_EQ(after, before);

    // A store that does not exist yet is no failure.
    SetRegistryFile(root_ + "/config/zarnip/new.txt");
    // A missing file reads as an empty store, so this save succeeds and records no read failure.
    EXPECT_TRUE(RegSetDword(Hive::CurrentUser, u"C", u"n", 4));
    EXPECT_FALSE(RegistryReadFailed());
}

// A value set again as it stands does not rewrite the file (the rewrite is a
// new file renamed over the old); a file replaced, removed or changed by
// someone else since is written again.
TEST_F(Registry, ValueSetAgainLeavesTheFileAlone) {
    // The inode tells a rewrite from no write: a rewrite renames a new file over the old one, so
    // the number changes. 0 stands for a file that is not there.
    auto inode = [&] {
        struct stat st {};
        return stat(file_.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // holds reads the file afresh each time and looks for one piece of text in it.
    auto holds = [&](const char* text) {
        std::string data;
        return fs::ReadWholeHostFile(file_, &data) && data.find(text) != std::string::npos;
    };
    ASSERT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    ASSERT_TRUE(RegSetString(Hive::CurrentUser, u"A", u"s", u"x"));
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    // Setting the same values again, here even through a key name in other case, leaves the inode
    // as it was.
    EXPECT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    EXPECT_TRUE(RegSetString(Hive::CurrentUser, u"a", u"s", u"x"));
    EXPECT_EQ(inode(), written);
    EXPECT_TRUE(RegSetString(Hive::CurrentUser, u"A", u"S", u"x"));  // the name's case is kept
    // S differs from s only in case, yet it counts as a change, because the stored name's case
    // changes.
    EXPECT_NE(inode(), written);
    EXPECT_TRUE(holds("\"S\"=\"x\""));

    // Read back from the file, the same values leave it alone too.
    SetRegistryFile(file_);
    const ino_t read = inode();
    EXPECT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    EXPECT_EQ(inode(), read);

    // Removing the file outside the store makes the next identical set write it again.
    ASSERT_EQ(unlink(file_.c_str()), 0);
    EXPECT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    EXPECT_TRUE(holds("\"n\"=dword:00000001"));

    // The file is changed from outside to hold 9 for n. A set of 1, the value the memory copy
    // already has, still rewrites it.
    Put("config/zarnip/registry.txt", "[HKEY_CURRENT_USER\\A]\r\n\"n\"=dword:00000009\r\n");
    EXPECT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 1));
    EXPECT_TRUE(holds("\"n\"=dword:00000001"));

    // After a failed write the next save writes.
    fs::test::FailNthWrite(1);
    // The failed save leaves 1 on disk while memory holds 2. The next set of 2 writes because the
    // last write failed, even though the value matches memory.
    EXPECT_FALSE(RegSetDword(Hive::CurrentUser, u"A", u"n", 2));
    fs::test::Reset();
    EXPECT_TRUE(holds("\"n\"=dword:00000001"));
    EXPECT_TRUE(RegSetDword(Hive::CurrentUser, u"A", u"n", 2));
    EXPECT_TRUE(holds("\"n\"=dword:00000002"));
}

TEST_F(Registry, KeyWithALineBreakIsRefused) {
    // The key tries to close its own section and open one in the local machine hive; the whole set
    // must be refused.
    const WChar* key = u"A]\r\n[HKEY_LOCAL_MACHINE\\Planted";
    EXPECT_FALSE(RegSetString(Hive::CurrentUser, key, u"v", u"x"));
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, key));
    // A valid save and a reload then show that no Planted key reached the other hive.
    ASSERT_TRUE(RegSetString(Hive::CurrentUser, u"A", u"v", u"x"));
    SetRegistryFile(file_);
    EXPECT_FALSE(RegKeyExists(Hive::LocalMachine, u"Planted"));
    EXPECT_TRUE(RegKeyExists(Hive::CurrentUser, u"A"));
}

TEST_F(Registry, DamagedLinesAreSkipped) {
    // LF and CRLF line ends are mixed here. The damaged lines are a dword with nine hex digits, a
    // one-digit hex byte, an unterminated string, an unknown value form, an unknown hive and a
    // hive name with an extra letter. Each is skipped alone, and the good lines around it still
    // load.
    Put("config/zarnip/registry.txt",
        "[HKEY_CURRENT_USER\\A]\n"
        "\"good\"=dword:0000002a\n"
        "\"long\"=dword:123456789\n"
        "\"odd\"=hex:1,02\n"
        "\"open\"=\"no end\n"
        "\"x\"=something\n"
        "[NOHIVE\\B]\n"
        "\"lost\"=\"y\"\n"
        "[HKEY_CURRENT_USERS\\A]\n"
        "\"lost\"=\"z\"\n"
        "[HKEY_CURRENT_USER\\A\\Sub]\r\n"
        "@=\"default\"\r\n");
    SetRegistryFile(file_);
    RegValue v;
    ASSERT_TRUE(RegQueryValue(Hive::CurrentUser, u"A", u"good", &v));
    EXPECT_EQ(v.number, 42u);
    // None of the damaged values reaches A. The lost values belonged to sections whose headers are
    // refused, so they go nowhere.
    for (const char16_t* bad : {u"long", u"odd", u"open", u"x", u"lost"})
        EXPECT_FALSE(RegQueryValue(Hive::CurrentUser, u"A", bad, &v)) << text::ToUtf8(bad);
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, u"S\\A"));  // not a hive name
    // @ names the default value, which is read with an empty name.
    ASSERT_TRUE(RegQueryValue(Hive::CurrentUser, u"a\\sub", u"", &v));
    EXPECT_EQ(v.text, u"default");
}

TEST_F(Registry, ProfileSections) {
    // Profile calls work under Software\<company>\<app> in the current user hive, with each
    // section a subkey there.
    SetProfileKey(u"Field Co", u"Zarnip");
    EXPECT_EQ(GetProfileKey(), u"Software\\Field Co\\Zarnip");
    ASSERT_TRUE(WriteProfileString(u"Recent", u"File1", u"\\a.znm"));
    ASSERT_TRUE(WriteProfileInt(u"Recent", u"Count", -3));
    ASSERT_TRUE(WriteProfileString(u"Recent Sub", u"x", u"y"));
    EXPECT_EQ(GetProfileString(u"recent", u"file1"), u"\\a.znm");
    EXPECT_EQ(GetProfileString(u"Recent", u"File2", u"none"), u"none");
    EXPECT_EQ(GetProfileInt(u"Recent", u"Count", 0), -3);
    EXPECT_EQ(GetProfileInt(u"Recent", u"File1", 7), 7);  // a string is not a number
    // Writing a null string removes the value, so the default comes back.
    ASSERT_TRUE(WriteProfileString(u"Recent", u"File1", nullptr));
    EXPECT_EQ(GetProfileString(u"Recent", u"File1", u"gone"), u"gone");
    ASSERT_TRUE(WriteProfileString(u"Recent\\Deeper", u"z", u"1"));
    // Deleting a section removes its subkeys too, Deeper among them, but not Recent Sub, whose
    // name only begins the same way.
    EXPECT_TRUE(DeleteProfileSection(u"Recent"));
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, u"Software\\Field Co\\Zarnip\\Recent\\Deeper"));
    EXPECT_EQ(GetProfileInt(u"Recent", u"Count", 9), 9);
    EXPECT_EQ(GetProfileString(u"Recent Sub", u"x"), u"y");  // a sibling, not a child
    std::vector<uint8_t> bytes;
    // The length is 2, so the literal's terminating zero is not stored.
    ASSERT_TRUE(WriteProfileBinary(u"Bin", u"b", "\x01\x02", 2));
    ASSERT_TRUE(GetProfileBinary(u"Bin", u"b", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2}));
}

TEST_F(Registry, MemoryOnlyStore) {
    // An empty path keeps the store in memory only: sets succeed, and no config folder appears
    // under the root.
    SetRegistryFile("");
    ASSERT_TRUE(RegSetDword(Hive::CurrentUser, u"K", u"v", 1));
    RegValue v;
    EXPECT_TRUE(RegQueryValue(Hive::CurrentUser, u"K", u"v", &v));
    EXPECT_FALSE(HostExists("config"));
}

TEST(Device, OptionalFunctionsAreAbsentUntilReplaced) {
    // After ResetDevice the optional function table is empty.
    test::ResetDevice();
    EXPECT_EQ(GetOptionalFunction("coredll.dll", "NLedGetDeviceInfo"), nullptr);
    // The counter is static so that the lambda captures nothing and can still convert to a plain
    // function pointer.
    static int calls = 0;
    LedGetDeviceInfoFunction fake = [](int, void*) { return ++calls; };
    // Library names match without regard to case and function names only exactly, so the
    // lower-case name below finds nothing.
    test::SetOptionalFunction("coredll.dll", "NLedGetDeviceInfo", reinterpret_cast<void*>(fake));
    auto fn = reinterpret_cast<LedGetDeviceInfoFunction>(
        GetOptionalFunction("COREDLL.DLL", "NLedGetDeviceInfo"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(0, nullptr), 1);
    EXPECT_EQ(GetOptionalFunction("coredll.dll", "nledgetdeviceinfo"), nullptr);
    // The platform type has a default, which SetPlatformType overrides until ResetDevice.
    EXPECT_EQ(GetPlatformType(), u"PocketPC");
    test::SetPlatformType(u"PALM PC");
    EXPECT_EQ(GetPlatformType(), u"PALM PC");
    test::ResetDevice();
    EXPECT_EQ(GetOptionalFunction("coredll.dll", "NLedGetDeviceInfo"), nullptr);
    EXPECT_EQ(GetPlatformType(), u"PocketPC");
}

class Shell : public DeviceRootTest {
protected:
    // A stand-in opener that writes each argument on its own line.
    void FakeProgram(const char* env, int exitCode) {
        // The script appends each argument it gets to args.txt, one per line, and exits with the
        // given code, so a test sees both what was passed and how failure is reported.
        std::string script = Host("fake.sh");
        Put("fake.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                           Host("args.txt") + "'\nexit " + std::to_string(exitCode) + "\n");
        // The script is made executable so it can be started directly; env names the variable the
        // code under test reads for its program.
        chmod(script.c_str(), 0755);
        setenv(env, script.c_str(), 1);
    }
    void TearDown() override {
        // Both variables are cleared so that a script path under this root is not used by later
        // tests.
        unsetenv("ZARNIP_OPENER");
        unsetenv("ZARNIP_SOUND_PLAYER");
        DeviceRootTest::TearDown();
    }
};

TEST_F(Shell, OpenerGetsOneArgumentNeverAShell) {
    FakeProgram("ZARNIP_OPENER", 0);
    // The text holds shell substitutions and quotes. If a shell read it, touch would create pwned,
    // so the opener must receive it as one argument, byte for byte.
    std::string nasty = "http://x/?a=1&b=$(touch " + Host("pwned") + ");`id` 'q' \"d\"";
    EXPECT_TRUE(ShellOpen(nasty));
    EXPECT_EQ(Get("args.txt"), nasty + "\n");
    EXPECT_FALSE(HostExists("pwned"));
    // An argument that begins with a dash is refused, and so is an empty one.
    EXPECT_FALSE(ShellOpen("--help"));
    EXPECT_FALSE(ShellOpen(""));
    FakeProgram("ZARNIP_OPENER", 3);  // the opener found nothing to open with
    // A non-zero exit from the program counts as failure.
    EXPECT_FALSE(ShellOpen("/tmp/x"));
    // A program that cannot be started also gives false.
    setenv("ZARNIP_OPENER", "/nonexistent/opener", 1);
    EXPECT_FALSE(ShellOpen("/tmp/x"));
}

TEST_F(Shell, SoundNeedsAWaveFile) {
    FakeProgram("ZARNIP_SOUND_PLAYER", 0);
    // The sixteen bytes are a RIFF header with its WAVE and fmt tags. The length is given because
    // the literal holds zeros.
    std::string wav("RIFF\x24\0\0\0WAVEfmt ", 16);
    Put("beep.wav", wav);
    Put("text.wav", "not a wave file at all");
    // A missing file and a file without the header are both refused.
    EXPECT_FALSE(PlayWaveFile(Host("missing.wav")));
    EXPECT_FALSE(PlayWaveFile(Host("text.wav")));
    EXPECT_TRUE(PlayWaveFile(Host("beep.wav")));
    // The test polls args.txt up to 500 times, 10 ms apart, before it checks the player's
    // argument.
    for (int i = 0; i < 500 && Get("args.txt").empty(); ++i) usleep(10000);
    EXPECT_EQ(Get("args.txt"), Host("beep.wav") + "\n");
    setenv("ZARNIP_SOUND_PLAYER", "/nonexistent/player", 1);
    EXPECT_FALSE(PlayWaveFile(Host("beep.wav")));
}

TEST_F(Shell, SpecialFolders) {
    Put("home/u/Docs/x", "");
    // The user-dirs file names Docs under $HOME as the documents folder.
    Put("home/u/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // HOME is saved for restoring at the end; getenv may return null, so an empty string is kept
    // then.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", Host("home/u").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ZARNIP_DOCUMENTS");
    // Folders come back in the device's form: relative to the root, with backslashes.
    EXPECT_EQ(fs::GetDocumentsFolder(), u"\\home\\u\\Docs");
    setenv("ZARNIP_DOCUMENTS", Host("home").c_str(), 1);
    // ZARNIP_DOCUMENTS overrides the user-dirs file. A path outside the root falls back to \My
    // Documents.
    EXPECT_EQ(fs::GetDocumentsFolder(), u"\\home");
    setenv("ZARNIP_DOCUMENTS", "/outside/the/root", 1);
    EXPECT_EQ(fs::GetDocumentsFolder(), u"\\My Documents");
    unsetenv("ZARNIP_DOCUMENTS");
    setenv("HOME", home.c_str(), 1);

    fs::test::SetProgramFileName(u"\\Program Files\\Zarnip\\Zarnip.exe");
    // The program folder is the program file name without its last part.
    EXPECT_EQ(fs::GetProgramFolder(), u"\\Program Files\\Zarnip");
    fs::test::SetProgramFileName(u"");
    // An empty test name gives back a real program file name.
    EXPECT_FALSE(fs::GetProgramFileName().empty());
}
