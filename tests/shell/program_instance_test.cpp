// One program per user, across processes: a second start raises the first
// and ends at once without a window, and the sender tool's messages reach
// the first program's main window. Both programs run on Qt's offscreen
// display; the first writes what it received to its test trace.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/gps/pty_test_util.h"
#include "tests/shell/shell_doubles.h"

extern char** environ;

namespace {

class ProgramInstance : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ::mkdir(Host("config").c_str(), 0700);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ZARNIP_ROOT", "/", 1);
        setenv("XDG_CONFIG_HOME", Host("config").c_str(), 1);
        setenv("ZARNIP_TEST_TRACE", Host("trace.txt").c_str(), 1);
    }
    void TearDown() override {
        if (first_ > 0) {
            ::kill(first_, SIGTERM);
            ::waitpid(first_, nullptr, 0);
        }
        for (const char* name : {"QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "ZARNIP_TEST_TRACE"}) unsetenv(name);
        ShellTest::TearDown();
    }
    pid_t Spawn(std::vector<std::string> args, const std::string& out) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Waits until the trace holds the line (at most thirty seconds: a busy
    // machine can be slow to start a program).
    bool TraceHas(const std::string& line) {
        for (int i = 0; i < 3000; ++i) {
            std::istringstream trace(Get("trace.txt"));
            for (std::string l; std::getline(trace, l);)
                if (l == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int Send(const std::string& arguments) {
        return std::system((std::string("'") + ZN_SEND + "' " + arguments).c_str());
    }

    pid_t first_ = -1;
};

TEST_F(ProgramInstance, TheSecondStartRaisesTheFirstAndItsMessagesArrive) {
    const std::string sample = std::string(ZN_SOURCE_DIR) + "/data/Samples/Sample.znm";
    // Message boxes answer at once and show their text on standard error.
    setenv("ZARNIP_TEST_BOXES", "1", 1);
    first_ = Spawn({ZN_APP, "--no-splash", sample}, Host("first.txt"));
    unsetenv("ZARNIP_TEST_BOXES");
    ASSERT_GT(first_, 0);
    // The first program listens once its socket is there.
    const std::string socket = RuntimeFolder() + "/zarnip/AfxZarnip Class.sock";
    for (int i = 0; i < 3000 && ::access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << Get("first.txt.err");

    // The second start asks for a screenshot: a program that made a window
    // would print where its view lies.
    setenv("ZARNIP_TEST_SCREENSHOT", Host("second.bmp").c_str(), 1);
    pid_t second = Spawn({ZN_APP, sample}, Host("second.txt"));
    unsetenv("ZARNIP_TEST_SCREENSHOT");
    ASSERT_GT(second, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get("second.txt"), "");
    EXPECT_EQ(Get("second.txt.err"), "");
    EXPECT_EQ(::access(Host("second.bmp").c_str(), F_OK), -1);
    EXPECT_TRUE(TraceHas("raised")) << Get("trace.txt");

    // Kind 1 with its terminating zero (18 bytes), an odd record through
    // standard input, GPS bytes while the receiver is closed, AUX bytes.
    // The script text runs in the running program's global host.
    EXPECT_EQ(Send("1 'MsgBox 1'"), 0);
    EXPECT_TRUE(TraceHas("copydata 1 18 1")) << Get("trace.txt");
    EXPECT_NE(Get("first.txt.err").find("box: 1\n"), std::string::npos) << Get("first.txt.err");
    Put("odd.bin", std::string("A\0B", 3));
    EXPECT_EQ(Send("1 - < '" + Host("odd.bin") + "'"), 0);
    EXPECT_TRUE(TraceHas("copydata 1 3 1")) << Get("trace.txt");
    EXPECT_EQ(Send("2 '$PGRMO,,2'"), 0);
    EXPECT_TRUE(TraceHas("copydata 2 9 1")) << Get("trace.txt");
    EXPECT_EQ(Send("3 ping"), 0);
    EXPECT_TRUE(TraceHas("copydata 3 4 1")) << Get("trace.txt");
    EXPECT_EQ(Send("4 x"), 2 << 8) << "the tool refuses other kinds";
}

TEST_F(ProgramInstance, ASecondStartWithAFileOpensItInTheFirst) {
    const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples/";
    first_ = Spawn({ZN_APP, "--no-splash", samples + "Sample.znm"}, Host("first.txt"));
    ASSERT_GT(first_, 0);
    const std::string socket = RuntimeFolder() + "/zarnip/AfxZarnip Class.sock";
    for (int i = 0; i < 3000 && ::access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << Get("first.txt.err");
    // A name relative to the second program's working folder.
    pid_t second =
        Spawn({"/bin/sh", "-c", "cd '" + samples + "' && exec '" + ZN_APP + "' Harbour.znm"},
              Host("second.txt"));
    ASSERT_GT(second, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(TraceHas("opened Sesuit Harbor")) << Get("trace.txt") << Get("first.txt.err");
}

// Bytes another program sends for the auxiliary port leave through the
// port a script opened (read on the terminal's other end).
TEST_F(ProgramInstance, AuxBytesLeaveThroughThePortAScriptOpened) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    setenv("ZARNIP_PORTS", ("COM1=" + pty.name + ";COM2=" + pty.name).c_str(), 1);
    setenv("ZARNIP_TEST_BOXES", "1", 1);
    const std::string sample = std::string(ZN_SOURCE_DIR) + "/data/Samples/Sample.znm";
    first_ = Spawn({ZN_APP, "--no-splash", sample}, Host("first.txt"));
    unsetenv("ZARNIP_TEST_BOXES");
    unsetenv("ZARNIP_PORTS");
    ASSERT_GT(first_, 0);
    const std::string socket = RuntimeFolder() + "/zarnip/AfxZarnip Class.sock";
    for (int i = 0; i < 3000 && ::access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << Get("first.txt.err");
    EXPECT_EQ(Send("1 'MsgBox \"open \" & AUX.Open'"), 0);
    for (int i = 0; i < 3000 && Get("first.txt.err").find("box: open") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(Get("first.txt.err").find("box: open True\n"), std::string::npos) << Get("first.txt.err");
    EXPECT_EQ(Send("3 abc"), 0);
    EXPECT_EQ(pty.Receive(3, 10000), "abc");
}

// Fixed 2026-12: "Do : Loop" sent to the running program held its
// user-interface thread for good; later messages were taken by the socket
// but never handled. Now the box asks (answered with its default, Stop, in
// the test mode of boxes), the error box reports the stop, and the program
// answers the next messages: a raise and a script that redraws the map.
// The same for a JScript configuration, a timer's handler and a form's
// event; each row is a program of its own with the row's configuration.
TEST_F(ProgramInstance, ARunawayScriptIsStoppedAndTheProgramAnswersAfterIt) {
    struct Row {
        const char* name;
        const char* configuration;
        const char* send;
        const char* language;  // of the error, and of the redraw sent after it
    };
    const Row rows[] = {
        {"sent", "<Zarnip/>", "1 'Do : Loop'", "VBScript"},
        {"sent, JScript", "<Zarnip><SCRIPT language=\"JScript\">var ready = 1;</SCRIPT></Zarnip>",
         "1 'while (true) {}'", "JScript"},
        {"timer",
         "<Zarnip><SCRIPT>Sub Application_OnTimer\nApplication.Timer.Enabled = False\nDo : "
         "Loop\nEnd Sub</SCRIPT>"
         "</Zarnip>",
         "1 'Application.Timer.Interval = 100 : Application.Timer.Enabled = True'", "VBScript"},
        {"form event",
         "<Zarnip><CONFIG><FORMS><FORM name=\"Spin\" OnLoad=\"Do : Loop\"><PAGE name=\"P\"/></FORM></FORMS>"
         "</CONFIG></Zarnip>",
         "1 'Application.Forms(\"Spin\").Show'", "VBScript"},
    };
    const std::string sample = std::string(ZN_SOURCE_DIR) + "/data/Samples/Sample.znm";
    const std::string socket = RuntimeFolder() + "/zarnip/AfxZarnip Class.sock";
    ::mkdir(Host("System").c_str(), 0755);
    // The configuration is read from the system folder the preferences name.
    std::string system = Host("System");
    for (char& c : system)
        if (c == '/') c = '\\';
    Put("Docs/ZarnipPrefs.znx",
        "<Zarnip><PREFERENCES><PATHS system=\"" + system + "\"/></PREFERENCES></Zarnip>");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Put("System/Zarnip.znx", row.configuration);
        Put("trace.txt", "");
        setenv("ZARNIP_TEST_BOXES", "1", 1);
        setenv("ZARNIP_TEST_LONG_SCRIPT_MS", "300", 1);
        first_ = Spawn({ZN_APP, "--no-splash", sample}, Host("first.txt"));
        unsetenv("ZARNIP_TEST_BOXES");
        unsetenv("ZARNIP_TEST_LONG_SCRIPT_MS");
        ASSERT_GT(first_, 0);
        for (int i = 0; i < 3000 && ::access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << Get("first.txt.err");
        EXPECT_EQ(Send(row.send), 0);
        const std::string asking =
            "box: A script is taking a long time. Stop it, or let it continue?\n";
        const std::string stopped =
            std::string("box: ") + row.language + " runtime error\nOperation aborted\n";
        for (int i = 0; i < 3000 && Get("first.txt.err").find(stopped) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string err = Get("first.txt.err");
        const size_t asked = err.find(asking);
        EXPECT_NE(asked, std::string::npos) << err;
        EXPECT_NE(err.find(stopped, asked), std::string::npos) << err;
        EXPECT_EQ(Send("raise"), 0);
        EXPECT_TRUE(TraceHas("raised")) << Get("trace.txt");
        // A redraw whose script says that it ran (JScript has no message
        // box: the program's answer to the message shows that it ran).
        const bool js = std::string(row.language) == "JScript";
        const std::string redraw =
            js ? "Map.Refresh(); ready = 2;" : "Map.Refresh : MsgBox \"redrawn\"";
        EXPECT_EQ(Send("1 '" + redraw + "'"), 0);
        if (js)  // UTF-16 with its terminating zero
            EXPECT_TRUE(TraceHas("copydata 1 " + std::to_string(2 * (redraw.size() + 1)) + " 1"))
                << Get("trace.txt");
        else {
            for (int i = 0;
                 i < 3000 && Get("first.txt.err").find("box: redrawn") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(Get("first.txt.err").find("box: redrawn\n"), std::string::npos)
                << Get("first.txt.err");
        }
        ::kill(first_, SIGTERM);
        ::waitpid(first_, nullptr, 0);
        first_ = -1;
        ::unlink(socket.c_str());  // the next row waits for its program's
    }
}

TEST_F(ProgramInstance, TheToolSaysWhenNoProgramRuns) {
    EXPECT_EQ(Send("1 Beep 2>/dev/null"), 1 << 8);
}

}  // namespace
