// A broken configuration file still gives a usable program: the built-in
// bars, the sample map drawn, one warning box naming what was wrong and the
// same lines on standard error. Each case starts the application in this
// process on the null display; one also starts the program itself on Qt's
// offscreen display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/language_module.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/view/map_view.h"
#include "platform/gdi/gdi.h"
#include "platform/win/doc_template.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/frame/command_bars.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/shell_doubles.h"
#include "tests/support/run_command.h"

namespace {

// Each element has an empty command and so asks for a new configured command. Many(201) exceeds
// the 200-command run by one.
std::string Many(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "<TOOLBUTTON command=\"\"/>";
    return out;
}

// Wraps toolbar elements in the root, CONFIG and TOOLBARS elements, so each case varies only the
// toolbars.
std::string Config(const std::string& toolbars) {
    return "<Zarnip><CONFIG><TOOLBARS>" + toolbars + "</TOOLBARS></CONFIG></Zarnip>";
}

// what names the case in the trace, and file is the configuration written before the start. Each
// entry of lines is expected in the warning box and also on standard error after "zarnip: ".
// keyBox is the text of a box without the warning icon, or null when no such box may appear.
struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;  // the report's lines
    const char* keyBox;              // a key taken twice says so too
};

// Every case with lines expects exactly one warning box. "F3 bound twice" reports nothing and
// instead expects one other box, from the duplicate key.
std::vector<Case> Cases() {
    return {
        {"bad XML",
         "<Zarnip><CONFIG></Zarnip>",
         {"The configuration file \\Program\\System\\Zarnip.znx is not valid XML: XML parsing "
          "error. Unmatched tag: "
          "Expecting 'CONFIG' but encountered 'Zarnip' at line 1"},
         nullptr},
        {"another root",
         "<zarnip/>",
         {"The configuration file \\Program\\System\\Zarnip.znx was not used: its root element is "
          "\"zarnip\", not "
          "\"Zarnip\"."},
         nullptr},
        {"an unknown command",
         Config("<TOOLBAR name=\"x\"><TOOLBUTTON command=\"zoomsideways\"/></TOOLBAR>"),
         {"Toolbar \"x\": a TOOLBUTTON was left out: \"zoomsideways\" names no command."},
         nullptr},
        {"a number beyond the ids",
         Config("<TOOLBAR name=\"x\"><TOOLBUTTON command=\"#70000\"/></TOOLBAR>"),
         {"Toolbar \"x\": a TOOLBUTTON was left out: \"#70000\" names no command."},
         nullptr},
        {"shortcut F25",
         Config("<TOOLBAR name=\"x\"><TOOLBUTTON command=\"refresh\" shortcut=\"F25\"/></TOOLBAR>"),
         {"Toolbar \"x\": the shortcut \"F25\" binds no key (F1 to F24, A1 to A10)."},
         nullptr},
        {"F3 bound twice",
         Config("<TOOLBAR name=\"x\"><TOOLBUTTON command=\"refresh\" shortcut=\"F3\"/>"
                "<TOOLBUTTON command=\"zoomnext\" shortcut=\"F3\"/></TOOLBAR>"),
         {},
         "Function key F3 already assigned."},
        {"a 201st configured command",
         Config("<TOOLBAR name=\"y\">" + Many(201) + "</TOOLBAR>"),
         {"Toolbar \"y\": a TOOLBUTTON was left out: a run holds at most 200 configured commands."},
         nullptr},
    };
}

class BrokenConfiguration : public ShellTest {
protected:
    // Each test starts with a reset language module, the built-in shape layer class and null
    // script services. The samples are copied into Docs so that Start can open Sample.znm; the
    // shell's exit status must be 0.
    void SetUp() override {
        ShellTest::SetUp();
        ResetLanguageModuleForTests();
        UseBuiltInLayerClass(LayerKind::Shape);
        SetScriptServices(&scripting_);
        const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
        ASSERT_EQ(std::system(("cp '" + samples + "'/* '" + Host("Docs") + "'/").c_str()), 0);
    }
    void TearDown() override {
        Stop();
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }
    // Makes a fresh application that opens the copied sample without a splash and returns
    // InitInstance's result. Stop must run before the next Start, as the first test's loop does.
    bool Start() {
        app_ = std::make_unique<CMapApp>();
        app_->UseProgramDocTemplate();
        const std::string sample = Host("Docs/Sample.znm");
        const char* argv[] = {"zarnip", "--no-splash", sample.c_str()};
        app_->SetCommandLine(3, argv);
        return app_->InitInstance();
    }
    // Does nothing when no application runs, so TearDown may call it after a test has stopped
    // already. The main window is destroyed before ExitInstance.
    void Stop() {
        if (!app_) return;
        if (HWND main = app_->GetMainWindow()) DestroyWindow(main);
        app_->ExitInstance();
        app_.reset();
    }
    // The share of the view's pixels that are not its background.
    double DrawnShare() {
        // Repaints the view synchronously, then counts the client pixels whose low 24 bits are not
        // white. Example: a 200 by 100 client with 7000 such pixels gives 0.35, above the 0.3 the
        // test asks for.
        CMainFrame* frame = CMainFrame::GetMainFrame();
        HWND view = frame->GetMapView()->GetSafeHwnd();
        InvalidateRect(view, nullptr, true);
        UpdateWindow(view);
        POINT o{};
        int w = 0, h = 0, stride = 0;
        uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(view, &o), &w, &h, &stride);
        RECT client;
        GetClientRect(view, &client);
        // No surface or an empty client counts as nothing drawn.
        if (!px || client.right <= 0 || client.bottom <= 0) return 0;
        int drawn = 0;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                if ((px[(y + o.y) * (stride / 4) + x + o.x] & 0xFFFFFF) != 0xFFFFFF) ++drawn;
        return static_cast<double>(drawn) / (client.right * client.bottom);
    }

    CNullScriptServices scripting_;
    std::unique_ptr<CMapApp> app_;
};

TEST_F(BrokenConfiguration, EachCaseGivesAUsableProgramAndOneWarning) {
    // All cases share one process. The box log is cleared and standard error captured per case, so
    // output from one case cannot count for the next.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Put("Program/System/Zarnip.znx", c.file);
        win::ClearMessageBoxLog();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Start());
        const std::string err = testing::internal::GetCapturedStderr();

        CMainFrame* frame = CMainFrame::GetMainFrame();
        ASSERT_NE(frame, nullptr);
        // The three built-in bars must exist whatever the file got wrong.
        for (UINT bar : {128u, 129u, 130u})
            EXPECT_NE(frame->GetCommandBars()->GetBuiltInBar(bar), nullptr) << bar;
        ASSERT_EQ(frame->GetMapDoc()->GetLayers().GetCount(),
                  4);  // the block groups and the edit layers
        EXPECT_GT(DrawnShare(), 0.3) << "the sample map is drawn";

        std::vector<win::MessageBoxRecord> boxes = win::MessageBoxLog();
        std::vector<std::string> warnings, others;
        for (const win::MessageBoxRecord& box : boxes)
            ((box.type & 0xF0) == MB_ICONWARNING ? warnings : others).push_back(Narrow(box.text));
        if (c.lines.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            // All report lines of one start share one box, below a fixed heading, one line each.
            std::string expected =
                "The configuration file has problems; the program started without the parts named "
                "here:";
            for (const std::string& line : c.lines) {
                expected += "\n" + line;
                EXPECT_NE(err.find("zarnip: " + line + "\n"), std::string::npos) << err;
            }
            EXPECT_EQ(warnings[0], expected);
        }
        if (c.keyBox)
            EXPECT_EQ(others, std::vector<std::string>{c.keyBox});
        else
            EXPECT_TRUE(others.empty());
        // Stopped inside the loop so that the next case's Start gets a fresh application.
        Stop();
    }
}

// Runs the built program in a child shell on the offscreen platform. The environment points it at
// the test root, the copied documents and a private config folder. The test expects the program to
// write box texts to standard error after "box: " and to print the view rectangle on standard
// output.
TEST_F(BrokenConfiguration, TheProgramItselfStartsWithABrokenFile) {
    // The program finds its configuration in the system folder the
    // preferences name.
    ::mkdir(Host("System").c_str(), 0755);
    // The broken file sits in System and the preferences name that folder, so the error line names
    // \System\Zarnip.znx.
    Put("System/Zarnip.znx", "<Zarnip><CONFIG></Zarnip>");
    Put("Docs/ZarnipPrefs.znx",
        "<Zarnip><PREFERENCES><PATHS system=\"\\System\"/></PREFERENCES></Zarnip>");
    ::mkdir(Host("config").c_str(), 0700);
    const std::string cmd = "QT_QPA_PLATFORM=offscreen ZARNIP_TEST_BOXES=1 ZARNIP_ROOT='" + root_ +
                            "' ZARNIP_DOCUMENTS='" + Host("Docs") + "' XDG_CONFIG_HOME='" +
                            Host("config") + "' ZARNIP_TEST_SCREENSHOT='" + Host("shot.bmp") +
                            "' '" + ZN_APP + "' --no-splash '" + Host("Docs/Sample.znm") + "' 2>'" +
                            Host("stderr.txt") + "'";
    // -1 survives only if RunCommand reports no exit status.
    int status = -1;
    const std::string out = testsupport::RunCommand(cmd, &status);
    int vx = 0, vy = 0, vw = 0, vh = 0;
    // Four scanned fields mean the program printed its view line, which the test takes as the
    // window shown after the box.
    const int got = std::sscanf(out.c_str(), "view %d %d %d %d", &vx, &vy, &vw, &vh);
    const std::string err = Get("stderr.txt");
    ASSERT_NE(status, -1) << err;
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(got, 4) << "the program showed its window after the box";
    const std::string line =
        "The configuration file \\System\\Zarnip.znx is not valid XML: XML parsing error. "
        "Unmatched tag: "
        "Expecting 'CONFIG' but encountered 'Zarnip' at line 1";
    EXPECT_NE(err.find("zarnip: " + line + "\n"), std::string::npos) << err;
    const std::string box =
        "box: The configuration file has problems; the program started without the parts named "
        "here:\n" +
        line + "\n";
    size_t at = err.find(box);
    EXPECT_NE(at, std::string::npos) << err;
    // Searching on from the first box's start checks that no second box line follows.
    EXPECT_EQ(err.find("box: ", at + 1), std::string::npos) << "one box only: " << err;
}

}  // namespace
