// One program per user, across processes: a second start raises the first
// and ends at once without a window, and the sender tool's messages reach
// the first program's main window. Both programs run on Qt's offscreen
// display; the first writes what it received to its test trace.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/app/single_instance.h"
#include "tests/gps/pty_test_util.h"
#include "tests/shell/shell_doubles.h"
#include "tests/support/peak_memory.h"

extern char** environ;

namespace {

using zntest::kPeakMeaningful;
using zntest::PeakKb;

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
        for (const char* name : {"QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "ZARNIP_TEST_TRACE"})
            unsetenv(name);
        ShellTest::TearDown();
    }
    pid_t Spawn(std::vector<std::string> args, const std::string& out) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    // Starts the first program on the sample map and waits for its socket.
    void StartFirst() {
        const std::string sample = std::string(ZN_SOURCE_DIR) + "/data/Samples/Sample.znm";
        first_ = Spawn({ZN_APP, "--no-splash", sample}, Host("first.txt"));
        ASSERT_GT(first_, 0);
        const std::string socket = Socket();
        for (int i = 0; i < 3000 && ::access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << Get("first.txt.err");
    }
    std::string Socket() { return RuntimeFolder() + "/zarnip/AfxZarnip Class.sock"; }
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
    ASSERT_NE(Get("first.txt.err").find("box: open True\n"), std::string::npos)
        << Get("first.txt.err");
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
// The form stays open after its event was stopped, and the script that
// showed it runs until it closes: the redraw waits for it.
TEST_F(ProgramInstance, ARunawayScriptIsStoppedAndTheProgramAnswersAfterIt) {
    struct Row {
        const char* name;
        const char* configuration;
        const char* send;
        const char* language;  // of the error, and of the redraw sent after it
        bool stillRunning;     // the script sent first still runs: the redraw waits
    };
    const Row rows[] = {
        {"sent", "<Zarnip/>", "1 'Do : Loop'", "VBScript", false},
        {"sent, JScript", "<Zarnip><SCRIPT language=\"JScript\">var ready = 1;</SCRIPT></Zarnip>",
         "1 'while (true) {}'", "JScript", false},
        {"timer",
         "<Zarnip><SCRIPT>Sub Application_OnTimer\nApplication.Timer.Enabled = False\nDo : "
         "Loop\nEnd Sub</SCRIPT>"
         "</Zarnip>",
         "1 'Application.Timer.Interval = 100 : Application.Timer.Enabled = True'", "VBScript",
         false},
        {"form event",
         "<Zarnip><CONFIG><FORMS><FORM name=\"Spin\" OnLoad=\"Do : Loop\"><PAGE "
         "name=\"P\"/></FORM></FORMS>"
         "</CONFIG></Zarnip>",
         "1 'Application.Forms(\"Spin\").Show'", "VBScript", true},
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
        if (row.stillRunning)
            EXPECT_TRUE(TraceHas("script waits")) << Get("trace.txt");
        else if (js)  // UTF-16 with its terminating zero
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

// Fixed 2026-12: a script that piled up data grew the program past 3.8 GB
// with no box, and Escape did nothing. Now what scripts may hold together
// is bounded (here by the preferences' setting, 64 MB): the script gets
// "Out of memory", the program answers the next messages, and a script it
// runs after has the memory back.
TEST_F(ProgramInstance, AScriptThatPilesUpDataIsToldAndTheProgramAnswers) {
    Put("Docs/ZarnipPrefs.znx",
        "<Zarnip><PREFERENCES><SCRIPTS memorylimit=\"64\"/></PREFERENCES></Zarnip>");
    setenv("ZARNIP_TEST_BOXES", "1", 1);
    StartFirst();
    unsetenv("ZARNIP_TEST_BOXES");
    auto waitFor = [&](const std::string& what) {
        for (int i = 0; i < 3000 && Get("first.txt.err").find(what) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Get("first.txt.err").find(what) != std::string::npos;
    };
    EXPECT_EQ(Send("1 'Dim c() : ReDim c(0) : k = 0 : Do : ReDim Preserve c(k) : "
                   "c(k) = Space(1000000) : k = k + 1 : Loop'"),
              0);
    EXPECT_TRUE(waitFor("box: VBScript runtime error\nOut of memory\n")) << Get("first.txt.err");
    EXPECT_EQ(Send("raise"), 0);
    EXPECT_TRUE(TraceHas("raised")) << Get("trace.txt");
    // The array is the global script's until it lets go of it.
    EXPECT_EQ(Send("1 'c = Empty : s = Space(20000000) : MsgBox \"room \" & Len(s)'"), 0);
    EXPECT_TRUE(waitFor("box: room 20000000\n")) << Get("first.txt.err");
}

// Fixed 2026-12: a script that arrived while the box asked about another
// (sent by another program, a timer's handler) ran inside the box's own
// message loop, nested in the script it asked about: the box stayed an
// unpainted black square and Escape did nothing. Now nothing starts while
// the box asks: a sent script waits until the first has been stopped (the
// test mode holds the first box until the sent one waits) and a timer's
// handler runs at its next tick after; each then runs long by itself, is
// asked about and stopped, and the program answers a raise after.
TEST_F(ProgramInstance, AScriptArrivingWhileTheBoxAsksRunsAfterTheFirst) {
    struct Row {
        const char* name;
        const char* configuration;
        const char* first;   // sent first: it loops and brings up the box
        const char* second;  // sent once the box is up (null: none)
        const char* language;
    };
    const Row rows[] = {
        {"sent", "<Zarnip/>", "1 'Do : Loop'", "1 'Do : Loop'", "VBScript"},
        {"sent, JScript", "<Zarnip><SCRIPT language=\"JScript\">var ready = 1;</SCRIPT></Zarnip>",
         "1 'while (true) {}'", "1 'while (true) {}'", "JScript"},
        {"timer",
         "<Zarnip><SCRIPT>Sub Application_OnTimer\nApplication.Timer.Enabled = False\nDo : "
         "Loop\nEnd Sub</SCRIPT></Zarnip>",
         "1 'Application.Timer.Interval = 100 : Application.Timer.Enabled = True : Do : Loop'",
         nullptr, "VBScript"},
    };
    const std::string sample = std::string(ZN_SOURCE_DIR) + "/data/Samples/Sample.znm";
    const std::string socket = RuntimeFolder() + "/zarnip/AfxZarnip Class.sock";
    ::mkdir(Host("System").c_str(), 0755);
    std::string system = Host("System");
    for (char& c : system)
        if (c == '/') c = '\\';
    Put("Docs/ZarnipPrefs.znx",
        "<Zarnip><PREFERENCES><PATHS system=\"" + system + "\"/></PREFERENCES></Zarnip>");
    const std::string asking =
        "box: A script is taking a long time. Stop it, or let it continue?\n";
    auto count = [&](const std::string& what) {
        const std::string err = Get("first.txt.err");
        int n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
        return n;
    };
    auto waitFor = [&](const std::string& what, int n) {
        for (int i = 0; i < 3000 && count(what) < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count(what) >= n;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string stopped =
            std::string("box: ") + row.language + " runtime error\nOperation aborted\n";
        Put("System/Zarnip.znx", row.configuration);
        Put("trace.txt", "");
        setenv("ZARNIP_TEST_BOXES", "1", 1);
        setenv("ZARNIP_TEST_LONG_SCRIPT_MS", "300", 1);
        if (row.second) setenv("ZARNIP_TEST_LONG_SCRIPT_HOLD", "1", 1);
        first_ = Spawn({ZN_APP, "--no-splash", sample}, Host("first.txt"));
        for (const char* name :
             {"ZARNIP_TEST_BOXES", "ZARNIP_TEST_LONG_SCRIPT_MS", "ZARNIP_TEST_LONG_SCRIPT_HOLD"})
            unsetenv(name);
        ASSERT_GT(first_, 0);
        for (int i = 0; i < 3000 && ::access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << Get("first.txt.err");
        EXPECT_EQ(Send(row.first), 0);
        ASSERT_TRUE(waitFor(asking, 1)) << Get("first.txt.err");
        if (row.second) {
            EXPECT_EQ(Send(row.second), 0);
            EXPECT_TRUE(TraceHas("script waits")) << Get("trace.txt");
        }
        // The first is stopped before the second is asked about.
        EXPECT_TRUE(waitFor(asking, 2)) << Get("first.txt.err");
        EXPECT_TRUE(waitFor(stopped, 2)) << Get("first.txt.err");
        const std::string err = Get("first.txt.err");
        EXPECT_LT(err.find(stopped), err.find(asking, err.find(asking) + 1)) << err;
        EXPECT_EQ(Send("raise"), 0);
        EXPECT_TRUE(TraceHas("raised")) << Get("trace.txt");
        EXPECT_EQ(count(asking), 2) << Get("first.txt.err");
        ::kill(first_, SIGTERM);
        ::waitpid(first_, nullptr, 0);
        first_ = -1;
        ::unlink(socket.c_str());
    }
}

// The exit status of a spawned process, or -1 when it is still running
// after the time (it is killed then).
int WaitExit(pid_t pid, int ms) {
    for (int waited = 0;; waited += 10) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (waited >= ms) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Fixed 2026-12: with 16 peers connected the 17th was accepted and closed at
// once: `zarnip-send raise` returned 0 and nothing happened, second starts
// with a map exited 0 and none of the maps opened. Now, with the program's
// window thread busy while they come (a script spinning for a while), 17 and
// 32 senders at once plus three second starts with a map each: every sender
// is acted on or says that it was not, every map is opened or its start says
// that it was not.
TEST_F(ProgramInstance, ManyPeersAtOnceAreEachActedOnOrTold) {
    setenv("ZARNIP_TEST_BOXES", "1", 1);
    StartFirst();
    unsetenv("ZARNIP_TEST_BOXES");
    if (HasFatalFailure()) return;
    for (int peers : {17, 32}) {
        SCOPED_TRACE(peers);
        EXPECT_EQ(Send("1 't = Timer : Do While Timer < t + 2 And Timer >= t : Loop'"), 0);
        std::vector<pid_t> senders, starts;
        for (int i = 0; i < peers; ++i)
            senders.push_back(
                Spawn({ZN_SEND, "1",
                       "MsgBox \"peer " + std::to_string(peers) + "-" + std::to_string(i) + "\""},
                      Host("send" + std::to_string(i) + ".txt")));
        for (int i = 0; i < 3; ++i) {
            const std::string name = "Map " + std::to_string(peers) + "-" + std::to_string(i);
            Put("map" + std::to_string(i) + ".znm",
                "<Zarnip><MAP name=\"" + name + "\"/></Zarnip>");
            starts.push_back(Spawn({ZN_APP, Host("map" + std::to_string(i) + ".znm")},
                                   Host("start" + std::to_string(i) + ".txt")));
        }
        int acted = 0, told = 0;
        for (int i = 0; i < peers; ++i) {
            const int code = WaitExit(senders[i], 60000);
            const std::string box =
                "box: peer " + std::to_string(peers) + "-" + std::to_string(i) + "\n";
            if (code == 0) {
                for (int t = 0; t < 3000 && Get("first.txt.err").find(box) == std::string::npos;
                     ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_NE(Get("first.txt.err").find(box), std::string::npos) << box;
                ++acted;
            } else {
                EXPECT_TRUE(code == 1 || code == 3) << code;
                EXPECT_NE(Get("send" + std::to_string(i) + ".txt.err"), "");
                ++told;
            }
        }
        for (int i = 0; i < 3; ++i) {
            const int code = WaitExit(starts[i], 60000);
            const std::string name = "Map " + std::to_string(peers) + "-" + std::to_string(i);
            if (code == 0) {
                EXPECT_TRUE(TraceHas("opened " + name)) << name << Get("trace.txt");
                ++acted;
            } else {
                EXPECT_EQ(code, 1);
                EXPECT_NE(Get("start" + std::to_string(i) + ".txt.err").find("did not take"),
                          std::string::npos);
                ++told;
            }
        }
        std::fprintf(stderr, "%d senders and 3 starts: %d acted on, %d told\n", peers, acted, told);
    }
    // The program still answers.
    EXPECT_EQ(Send("raise"), 0);
    EXPECT_TRUE(TraceHas("raised")) << Get("trace.txt");
}

// Fixed 2026-12: frames from other programs queued without limit while the
// window thread was busy: 16 peers streaming 1 MiB frames grew the program
// by gigabytes. Now the same flood, sent while a script keeps the window
// thread busy, leaves the program's peak memory within a bound, and every
// frame is taken and acknowledged.
TEST_F(ProgramInstance, AFloodOfPeersLeavesMemoryBounded) {
    StartFirst();
    if (HasFatalFailure()) return;
    const std::string socket = Socket();
    EXPECT_EQ(Send("raise"), 0);
    ASSERT_TRUE(TraceHas("raised"));
    const long before = PeakKb(first_);
    EXPECT_EQ(Send("1 't = Timer : Do While Timer < t + 3 And Timer >= t : Loop'"), 0);
    constexpr size_t kPeers = 16, kFrames = 8;
    std::vector<size_t> acks(kPeers);
    std::vector<std::thread> streams;
    for (size_t i = 0; i < kPeers; ++i)
        streams.emplace_back([&, i] {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strcpy(addr.sun_path, socket.c_str());
            timeval limit{60, 0};  // bounded: a program that never reads fails the test
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                // GPS bytes (kind 2) while the receiver is closed: dropped by the program
                std::vector<uint8_t> frame(8 + kInstanceMaxFrame, '$');
                const uint32_t header[3] = {kInstanceCopyData, kInstanceMaxFrame, 2};
                std::memcpy(frame.data(), header, sizeof header);
                for (size_t f = 0; f < kFrames; ++f)
                    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(frame.size()))
                        break;
                uint8_t answer[kFrames];
                size_t got = 0;
                while (got < kFrames) {
                    ssize_t n = ::recv(fd, answer, kFrames - got, 0);
                    if (n <= 0) break;
                    got += static_cast<size_t>(n);
                }
                acks[i] = got;
            }
            ::close(fd);
        });
    for (std::thread& t : streams) t.join();
    EXPECT_EQ(acks, std::vector<size_t>(kPeers, kFrames));
    EXPECT_EQ(Send("raise"), 0);
    for (int i = 0; i < 6000; ++i) {
        std::istringstream trace(Get("trace.txt"));
        size_t frames = 0;
        for (std::string l; std::getline(trace, l);)
            if (l.rfind("copydata 2 1048572 ", 0) == 0) ++frames;
        if (frames == kPeers * kFrames) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const long grown = PeakKb(first_) - before;
    std::fprintf(stderr, "program peak grew by %ld KiB for %zu MiB sent\n", grown,
                 kPeers * kFrames);
    if (kPeakMeaningful) EXPECT_LT(grown, 64 * 1024) << grown << " KiB";
}

TEST_F(ProgramInstance, TheToolSaysWhenNoProgramRuns) {
    EXPECT_EQ(Send("1 Beep 2>/dev/null"), 1 << 8);
}

}  // namespace
