// The Application object through a real engine: its properties, user
// properties, the objects it makes, the profile, the main window's title,
// the cursor, sounds and other programs.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app_world.h"
#include "core/file_version_info.h"
#include "map/services/preferences.h"
#include "platform/sys/registry.h"
#include "platform/win/window.h"
#include "shell/forms/forms.h"

namespace apptest {
namespace {

// Each test starts with the system objects registered and the global host connected, so scripts
// can reach Application at once; Script and WaitFor serve the tests that start other processes.
class Application : public AppWorld {
protected:
    void SetUp() override {
        AppWorld::SetUp();
        Connect();
    }
    // An executable shell script under the device root; its host path.
    std::string Script(const std::string& relative, const std::string& body) {
        // The "#!/bin/sh" line plus mode 0755 let the file be started directly as a program, with
        // no shell named by the caller.
        PutFile(relative, "#!/bin/sh\n" + body);
        ::chmod(Host(relative).c_str(), 0755);
        // Returns the host path, not the device path, because environment variables and the
        // child's output must name the real file.
        return Host(relative);
    }
    // Waits (at most five seconds) for a file another process writes.
    std::string WaitFor(const std::string& relative) {
        // Polls up to 500 times at 10 ms, five seconds in all. A file counts as finished only once
        // it ends in a newline, since the child may have created it before its echo wrote the
        // line.
        for (int i = 0; i < 500; ++i) {
            std::string s = Get(relative);
            if (!s.empty() && s.back() == '\n') return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the time is up, returns whatever is there so the caller's comparison shows what
        // arrived.
        return Get(relative);
    }
};

TEST_F(Application, PropertiesUserPropertiesAndObjects) {
    PreferencesData& prefs = GetPreferences()->Data();
    prefs.paths.data = u"\\Docs\\Data";
    prefs.paths.applets = u"\\Program\\Applets";
    prefs.paths.system = u"\\Program\\System";
    prefs.locale.lcid = 0x0407;
    CFileVersionInfo version;
    // The version is four 16-bit parts: the high and low words of the MS value, then of the LS
    // value; an MS value of 0x00070001 gives "7.1".
    const DWORD ms = version.GetProductVersionMS(), ls = version.GetProductVersionLS();
    const std::string product = std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) +
                                "." + std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
    EXPECT_EQ(product, "7.1.2.3");  // the program's version resource

    struct Case {
        const char* expression;
        std::string text;
    } cases[] = {
        {"Application.Properties(\"DataPath\")", "\\Docs\\Data"},
        {"Properties(\"appletspath\")", "\\Program\\Applets"},
        {"Application.Properties(\"SYSTEMPATH\")", "\\Program\\System"},
        {"Application.Properties(\"MajorVersion\")", std::to_string(HIWORD(ms))},
        {"Application.Properties(\"minorversion\")", std::to_string(LOWORD(ms))},
        {"Application.Properties(\"Revision\")", std::to_string(HIWORD(ls))},
        {"Application.Properties(\"BuildNumber\")", std::to_string(LOWORD(ls))},
        {"Application.Properties(\"productVERSION\")", product},
        {"TypeName(Application.Properties(\"MajorVersion\"))", "Long"},
        {"Application.LCID", "1031"},
    };
    // Streaming the expression names the failing case. The cases show that property names match
    // without regard to case, and that lcid 0x0407 reads back as 1031.
    for (const Case& c : cases) EXPECT_EQ(Text(c.expression), c.text) << c.expression;

    // An unknown name fails with error 5 both when read and when written.
    EXPECT_EQ(Error("x = Application.Properties(\"Nope\")"), kInvalidArg);
    EXPECT_EQ(Error("Application.Properties(\"Nope\") = 1"), kInvalidArg);
    // Beeps are counted from this point, so beeps logged earlier in the run do not matter.
    const size_t beeps = win::BeepLog().size();
    // Writing "dummy" is accepted and adds exactly one beep; Application.Beep then adds the
    // second.
    EXPECT_EQ(Error("Application.Properties(\"dummy\") = 1"), S_OK);
    ASSERT_EQ(win::BeepLog().size(), beeps + 1);
    EXPECT_EQ(Error("Application.Beep"), S_OK);
    ASSERT_EQ(win::BeepLog().size(), beeps + 2);
    EXPECT_EQ(win::BeepLog().back(), 0xFFFFFFFFu);

    // User properties: names with case, copies, Empty for a name never stored.
    ASSERT_TRUE(
        Run("Application.UserProperties(\"k\") = 1\nApplication.UserProperties(\"K\") = \"two\""));
    // "k" and "K" are kept as two separate entries.
    EXPECT_EQ(Text("Application.UserProperties(\"k\")"), "1");
    EXPECT_EQ(Text("Application.UserProperties(\"K\")"), "two");
    EXPECT_EQ(Text("IsEmpty(Application.UserProperties(\"none\"))"), "True");

    // Objects by name: a new one per call; a literal and a variable both do.
    ASSERT_TRUE(
        Run("Set f1 = Application.CreateAppObject(\"FILE\")\nn = \"file\"\n"
            "Set f2 = Application.CreateAppObject(n)\n"
            "Set i = CreateAppObject(\"inet\")\nSet o = CreateAppObject(\"Ombrix\")"));
    EXPECT_EQ(Text("TypeName(f1) & TypeName(f2) & TypeName(i) & TypeName(o)"),
              "FileFileINetOmbrix");
    // Each CreateAppObject call makes a new object, so two files made by the same name are not the
    // same object.
    EXPECT_EQ(Text("f1 Is f2"), "False");
    // "Map" is not a name CreateAppObject accepts; the single Map object is reached through
    // Application.Map.
    EXPECT_EQ(Error("Set m = Application.CreateAppObject(\"Map\")"), E_FAIL);
    // The map's data objects, each new; the one Map object.
    EXPECT_EQ(
        Text("TypeName(CreateAppObject(\"recordset\")) & TypeName(CreateAppObject(\"POINT\")) & "
             "TypeName(CreateAppObject(\"rectangle\")) & TypeName(CreateAppObject(\"points\")) & "
             "TypeName(CreateAppObject(\"line\")) & TypeName(CreateAppObject(\"polygon\")) & "
             "TypeName(CreateAppObject(\"coordsys\"))"),
        "RecordsetSPointSRectSPointsSPolylineSPolygonCoordSys");
    // As with File, each call makes a new Point.
    EXPECT_EQ(Text("CreateAppObject(\"point\") Is CreateAppObject(\"point\")"), "False");
    EXPECT_EQ(Text("(Application.Map Is Map) & (Map.Navigation Is Navigation) & TypeName(Map)"),
              "TrueTrueMap");
    // No receiver here: no GPS object.
    EXPECT_EQ(Error("Set m = Application.GPS"), E_FAIL);
    // Without the configuration's forms there is no Forms object.
    EXPECT_EQ(Error("Set m = Application.Forms"), E_FAIL);
    EXPECT_EQ(Text("TypeName(Application.System) & TypeName(Application.Timer)"), "SystemTimer");
    // Unlike created objects, System returns the same object on each read.
    EXPECT_EQ(Text("Application.System Is Application.System"), "True");
}

// The configuration's forms as Application.Forms.
TEST_F(Application, TheConfigurationsForms) {
    PutFile("System/forms.xml",
            "<Zarnip><FORMS><SCRIPT>Dim x</SCRIPT><FORM name=\"G\" caption=\"Global\"><PAGE><EDIT "
            "name=\"E\"/></PAGE>"
            "</FORM></FORMS></Zarnip>");
    // The forms are read from a file under the device root with locale 1033, and are bound to the
    // global host.
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(u"\\System\\forms.xml"));
    CForms forms;
    forms.ReadForms(doc.GetRoot()->FindChild(u"FORMS"), 1033, host_.get());
    scripting_->SetGlobalForms(&forms);
    EXPECT_EQ(Text("Application.Forms.Count & \" \" & Application.Forms(1).Name & \" \" & "
                   "(Application.Forms Is Application.Forms) & \" \" & "
                   "TypeName(Application.Forms(\"g\")) & \" \" & "
                   "Application.Forms(1).Caption"),
              "1 G True Form Global");
    // The forms are a local that dies when the test ends, while scripting_ lives on until
    // TearDown, so the pointer is cleared here.
    scripting_->SetGlobalForms(nullptr);
}

TEST_F(Application, ProfileValuesReachTheStore) {
    // The profile store is a file under the device root, so the written values can be checked in
    // the file itself.
    sys::SetRegistryFile(Host("registry.txt"));
    sys::SetProfileKey(u"Test", u"Zarnip");
    // Both writes return 1 on success.
    EXPECT_EQ(Number("Application.WriteProfileString(\"Survey\", \"Crew\", \"Blue team\")"), 1);
    EXPECT_EQ(Number("Application.WriteProfileInt(\"Survey\", \"Count\", 42)"), 1);
    EXPECT_EQ(Text("Application.GetProfileString(\"Survey\", \"Crew\")"), "Blue team");
    // A missing entry yields the default passed as the third argument.
    EXPECT_EQ(Text("Application.GetProfileString(\"Survey\", \"None\", \"dflt\")"), "dflt");
    EXPECT_EQ(Number("Application.GetProfileInt(\"Survey\", \"Count\")"), 42);
    EXPECT_EQ(Number("Application.GetProfileInt(\"Survey\", \"None\", 7)"), 7);
    const std::string store = Get("registry.txt");
    EXPECT_NE(store.find("Blue team"), std::string::npos) << store;
    EXPECT_NE(store.find("Survey"), std::string::npos) << store;
    // Detaches the store, so later tests do not write to this test's file.
    sys::SetRegistryFile("");
}

TEST_F(Application, MainWindowCursorAndQuit) {
    // Without a main window there is nothing to quit.
    EXPECT_EQ(Error("Application.Quit"), E_HANDLE);
    // With no main window, hWnd is 0.
    EXPECT_EQ(Number("Application.hWnd"), 0);
    ASSERT_NE(OpenFrame(), nullptr);
    win::SetMainWindow(frame_->GetSafeHwnd());
    EXPECT_EQ(Number("Application.hWnd"),
              static_cast<int32_t>(HandleToToken(frame_->GetSafeHwnd())));
    ASSERT_TRUE(Run("Application.Caption = \"Survey 12\""));
    EXPECT_EQ(text::ToUtf8(GetWindowTextString(frame_->GetSafeHwnd())), "Survey 12");
    EXPECT_EQ(Text("Application.Caption"), "Survey 12");

    // WaitCursor with 1 turns the wait cursor on and with -1 turns it off.
    ASSERT_TRUE(Run("Application.WaitCursor 1"));
    EXPECT_TRUE(win::IsWaitCursor());
    ASSERT_TRUE(Run("Application.WaitCursor -1"));
    EXPECT_FALSE(win::IsWaitCursor());

    // Once a main window exists, Quit succeeds by posting WM_QUIT.
    EXPECT_EQ(Error("Application.Quit"), S_OK);
    MSG msg;
    // PM_REMOVE takes the quit message off the queue, so it cannot end a later message loop.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Application, PlaySoundStartsThePlayerWithTheHostPath) {
    // Sixteen header bytes plus 28 zeros make a 44-byte file; the RIFF size field 0x24, which is
    // 36, is the total of 44 less the 8 bytes of "RIFF" and the size field.
    std::string wave("RIFF\x24\0\0\0WAVEfmt ", 16);
    wave += std::string(28, '\0');
    Put("Docs/ding.wav", wave);
    // The player named by this variable writes its first argument to a file, so the test can see
    // which path PlaySound handed it.
    setenv("ZARNIP_SOUND_PLAYER",
           Script("player.sh", "echo \"$1\" > \"" + Host("played") + "\"\n").c_str(), 1);
    EXPECT_EQ(Text("Application.PlaySound(\"\\Docs\\ding.wav\")"), "True");
    EXPECT_EQ(WaitFor("played"), Host("Docs/ding.wav") + "\n");
    // A file that does not exist gives False.
    EXPECT_EQ(Text("Application.PlaySound(\"\\Docs\\missing.wav\")"), "False");
    unsetenv("ZARNIP_SOUND_PLAYER");
}

// The process's children that have ended but were not reaped.
int Zombies() {
    // Reads the first four fields of each /proc entry's stat file: pid, name, state and parent
    // pid.
    int n = 0;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    const std::string parent = std::to_string(getpid());
    while (dirent* e = readdir(d)) {
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string pid, name, state, ppid;
        // Entries that are not processes have no stat file, so the read fails and they are
        // skipped.
        if (!(in >> pid >> name >> state >> ppid)) continue;
        if (ppid == parent && state == "Z") ++n;
    }
    closedir(d);
    return n;
}

TEST_F(Application, RunStartsProgramsWithoutAShell) {
    // The script writes each argument it gets in brackets, one per line, so the test can see how
    // the argument text was split.
    Script("bin/args", "for a in \"$@\"; do echo \"[$a]\"; done > \"" + Host("args.out") + "\"\n");
    // Words as the handheld splits them; nothing reaches a shell.
    EXPECT_EQ(Number("Application.Run(\"\\bin\\args\", \"\"\"a b\"\" ;$(x) \\\"\"q\", -1)"), 0);
    // The script text is "a b" ;$(x) \"q. Quotes group words, \" gives a literal quote, and $(x)
    // arrives unexpanded.
    EXPECT_EQ(Get("args.out"), "[a b]\n[;$(x)]\n[\"q]\n");

    // With a wait in milliseconds, or -1 for no limit, Run returns the program's exit code.
    EXPECT_EQ(Number("Application.Run(\"sh\", \"-c \"\"exit 3\"\"\", 5000)"), 3);
    EXPECT_EQ(Number("Application.Run(\"sh\", \"-c \"\"sleep 0.2; exit 4\"\"\", -1)"), 4);
    // Not waited for: 0 at once.
    EXPECT_EQ(Number("Application.Run(\"sh\", \"-c \"\"exit 5\"\"\")"), 0);
    // A program that cannot be found fails with E_FAIL, both by bare name and by device path.
    EXPECT_EQ(Error("x = Application.Run(\"no-such-program-zn\")"), E_FAIL);
    EXPECT_EQ(Error("x = Application.Run(\"\\Docs\\missing.exe\")"), E_FAIL);

    // Longer than the wait: -1, and the program is reaped when it ends.
    EXPECT_EQ(Number("Application.Run(\"sleep\", \"1\", 100)"), -1);
    int zombies = 1;
    // Waits up to three seconds while zombies remain. The extra 1.2 seconds outlast the one-second
    // sleep, so a program that ended unreaped would still show as a zombie.
    for (int i = 0; i < 300 && (zombies = Zombies()) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(Zombies(), 0);

    // A document is opened by the desktop's opener.
    Put("Docs/note.txt", "hello");
    // A file that is not a program goes to the opener named by ZARNIP_OPENER, which receives the
    // host path; Run returns 0 at once.
    setenv("ZARNIP_OPENER",
           Script("opener.sh", "echo \"$1\" > \"" + Host("opened") + "\"\n").c_str(), 1);
    EXPECT_EQ(Number("Application.Run(\"\\Docs\\note.txt\")"), 0);
    EXPECT_EQ(WaitFor("opened"), Host("Docs/note.txt") + "\n");
    unsetenv("ZARNIP_OPENER");
}

}  // namespace
}  // namespace apptest
