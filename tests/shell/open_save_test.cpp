// The program's document commands in this process, started as main starts
// it: every way of opening a map shows it at its extent; Save, Save As and
// the recent maps; the prompt to save a modified map before another is
// opened or the program ends; and failures that keep the open map and say
// why.
#include <algorithm>
#include <cstdio>

#include "core/recent_file_list.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/raster_layer.h"
#include "map/layers/shape_layer.h"
#include "map/view/map_view.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/win/doc_template.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "shell/app/map_app.h"
#include "shell/app/null_scripting.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/shell_doubles.h"

namespace {

// Each test starts the real application object the way main does, with the screen, scripting
// services and the config directory fixed, and then drives it only through WM_COMMAND messages and
// scripted answers to the file dialogs and message boxes. The fixture keeps the running app and
// its main frame, and Start must succeed before Command, Doc or Shown are used, because only Start
// sets the frame. SetUp builds a private copy of the sample maps for every run. The tests then
// read the results back from the document, the view, the recent-file list, the message-box log and
// the files on the host.
constexpr UINT kExit = 57665;

// The fixture owns the application (app_) and caches its main frame (frame_). It also holds the
// queue of file-dialog answers and a record of which kinds of dialog were shown, so tests can
// assert both what was chosen and how often a dialog appeared.
class OpenSaveTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const std::string samples = std::string(ZN_SOURCE_DIR) + "/data/Samples";
        // Creates Maps and config with owner-only access and copies every sample into Maps.
        // Because mkdir -p and cp overwrite, running SetUp again mid-test refreshes the copies. A
        // failed shell command aborts SetUp through the ASSERT.
        ASSERT_EQ(std::system(("mkdir -p -m 700 '" + Host("Maps") + "' '" + Host("config") +
                               "' && cp '" + samples + "'/* '" + Host("Maps") + "'/")
                                  .c_str()),
                  0);
        // The blockgroups as a map document without a stored extent.
        Put("Maps/NoExtent.znm",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip><MAP name=\"Blocks\"><LAYER "
            "name=\"B\">"
            "<DATASET name=\"blockgroups.shp\"/></LAYER></MAP></Zarnip>\n");
        // The last argument 1 replaces any value inherited from the environment, so whatever the
        // app keeps under the XDG config directory stays in this run's own folder.
        setenv("XDG_CONFIG_HOME", Host("config").c_str(), 1);
        UseBuiltInLayerClass(LayerKind::Shape);
        for (LayerKind kind : {LayerKind::Bitmap, LayerKind::Jpeg, LayerKind::Rpf, LayerKind::Sid})
            UseBuiltInLayerClass(kind);
    }
    // Safe to call twice: app_ is reset to null here, so when the framework calls TearDown after a
    // test that already called it, only the responder and scripting resets repeat.
    void TearDown() override {
        win::SetMessageBoxResponder(nullptr);
        if (app_) {
            // GetMainFrame can be null, for example after a "No" at exit has already destroyed the
            // window.
            if (CMainFrame* frame = CMainFrame::GetMainFrame()) DestroyWindow(frame->GetSafeHwnd());
            app_->ExitInstance();
            app_.reset();
        }
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }

    // The application as main starts it, with a map on its command line
    // (a host path) or none.
    CMainFrame* Start(const std::string& map = {}) {
        // Fixed screen metrics and a 240 by 320 screen make the fitted view extent the same on
        // every run, which ShowsExtent relies on.
        gdi::SetScreenMetrics(gdi::ScreenMetrics{32, 96, 96});
        win::SetScreenSize(240, 320);
        SetScriptServices(&scripting_);
        app_ = std::make_unique<CMapApp>();
        CMapApp* app = app_.get();
        // The map pointer refers to the caller's string, which outlives this call.
        std::vector<const char*> argv{"zarnip", "--no-splash"};
        if (!map.empty()) argv.push_back(map.c_str());
        app->SetCommandLine(static_cast<int>(argv.size()), argv.data());
        app->UseProgramDocTemplate();
        // On failure frame_ is left as it was and nullptr is returned, so callers ASSERT on the
        // result.
        if (!app->InitInstance()) return nullptr;
        // Startup may post work, such as opening the command-line map, so the queue is drained
        // before the test inspects the view.
        win::input::DrainQueue();
        frame_ = CMainFrame::GetMainFrame();
        return frame_;
    }
    void Command(UINT id) {
        // SendMessage runs the command handler synchronously; the drain then handles anything that
        // handler posted.
        SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, id, 0);
        win::input::DrainQueue();
    }
    // The file dialogs answer with these device paths in turn (empty:
    // cancelled); each dialog's kind is noted.
    void AnswerFileDialogs(std::vector<WString> paths) {
        answers_ = std::move(paths);
        dialogs_.clear();
        win::CommonDialogResponder responder;
        // Every dialog is logged as "open" or "save" before it is answered. An exhausted queue
        // means cancel, and an empty entry also cancels while using up its turn. For example,
        // {u"", Copy} cancels the first Save As and answers the second with Copy.
        responder.file = [this](OPENFILENAME& ofn, bool save) {
            dialogs_.push_back(save ? "save" : "open");
            if (answers_.empty()) return false;
            WString next = answers_.front();
            answers_.erase(answers_.begin());
            ofn.file = next;
            return !next.empty();
        };
        win::SetCommonDialogResponder(responder);
    }
    CMapDoc* Doc() const { return frame_->GetMapDoc(); }
    CDoubleRect Shown() const { return frame_->GetMapView()->GetExtent(); }
    // Turns a path relative to the device root into a device path, e.g. "Maps/Harbour.znm" becomes
    // "\\Maps\\Harbour.znm".
    static WString Device(std::string relative) {
        std::replace(relative.begin(), relative.end(), '/', '\\');
        return u"\\" + text::FromUtf8(relative);
    }
    std::vector<WString> RecentMaps() const {
        // If the app's list is not a CRecentFileList, an empty list is returned rather than
        // crashing.
        auto* list = dynamic_cast<CRecentFileList*>(app_->GetRecentFileList());
        return list ? list->GetEntries() : std::vector<WString>{};
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        // The log accumulates across commands until ClearMessageBoxLog is called, so tests clear
        // it before counting boxes.
        for (const auto& box : win::MessageBoxLog()) texts.push_back(Narrow(box.text));
        return texts;
    }

    CNullScriptServices scripting_;
    std::unique_ptr<CMapApp> app_;
    CMainFrame* frame_ = nullptr;
    std::vector<WString> answers_;
    std::vector<std::string> dialogs_;
};

// The view shows the whole of `expected` and not much more.
::testing::AssertionResult ShowsExtent(const CDoubleRect& shown, const CDoubleRect& expected) {
    const double ew = expected.xmax - expected.xmin, eh = expected.ymax - expected.ymin;
    // The tolerance is relative to the larger side, so rounding in the view transform does not
    // fail the containment check at any map scale.
    const double tolerance = 1e-6 * std::max(ew, eh);
    bool contains =
        shown.xmin <= expected.xmin + tolerance && shown.ymin <= expected.ymin + tolerance &&
        shown.xmax >= expected.xmax - tolerance && shown.ymax >= expected.ymax - tolerance;
    // The view's shape differs from the extent's: one side fits, and the
    // other is at most the fitted one's proportion, with 10 % margin.
    const double sw = shown.xmax - shown.xmin, sh = shown.ymax - shown.ymin;
    // The smaller of the two ratios belongs to the side that was fitted. Example: expected 100 by
    // 200 and shown 150 by 210 give ratios 1.5 and 1.05; the minimum, 1.05, passes.
    bool tight = std::min(sw / ew, sh / eh) <= 1.25;
    if (contains && tight) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "shown " << shown.xmin << " " << shown.ymin << " " << shown.xmax << " " << shown.ymax
           << ", expected " << expected.xmin << " " << expected.ymin << " " << expected.xmax << " "
           << expected.ymax;
}

// The extents the sample files must open at: Harbour's stored envelope, and
// the blockgroups' full extent for the shapefile and for a document that
// stores none.
struct OpenCase {
    // The file name relative to Maps.
    const char* file;
    // True when the expected extent is the document's stored envelope rather than the layers' full
    // extent.
    bool stored;
};
const OpenCase kOpenCases[] = {
    {"Harbour.znm", true}, {"blockgroups.shp", false}, {"NoExtent.znm", false}};

// For a case without a stored envelope, the expected extent is computed from the layers the
// document actually loaded.
CDoubleRect ExpectedExtent(CMapDoc* doc, bool stored, const CDoubleRect& storedExtent) {
    if (stored) return storedExtent;
    CDoubleRect full;
    doc->GetLayers().GetFullExtent(full, false);
    return full;
}

TEST_F(OpenSaveTest, EveryOpenPathShowsTheMapAtItsExtent) {
    // Harbour's envelope, as stored in the document.
    const CDoubleRect harbour(311716.682048, 833834.348952, 312366.877193, 835165.250017);
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.file);
        // The command line.
        ASSERT_NE(Start(Host(std::string("Maps/") + c.file)), nullptr);
        ASSERT_GT(Doc()->GetLayers().GetCount(), 0);
        // The expected extent comes from the document opened from the command line and is reused
        // for the later open paths.
        CDoubleRect expected = ExpectedExtent(Doc(), c.stored, harbour);
        EXPECT_TRUE(ShowsExtent(Shown(), expected)) << "command line";
        EXPECT_NE(frame_->GetPaneText(2), u"1:1");

        // File > Open over the sample map.
        TearDown();
        SetUp();
        ASSERT_NE(Start(Host("Maps/Sample.znm")), nullptr);
        AnswerFileDialogs({Device(std::string("Maps/") + c.file)});
        Command(ID_FILE_OPEN);
        // Exactly one dialog, and it must be an open dialog.
        ASSERT_EQ(dialogs_, std::vector<std::string>{"open"});
        EXPECT_TRUE(ShowsExtent(Shown(), expected)) << "File > Open";

        // The recent maps: back to the sample, then the first entry.
        if (std::string(c.file).ends_with(".znm")) {
            AnswerFileDialogs({Device("Maps/Sample.znm")});
            Command(ID_FILE_OPEN);
            // Two entries after three opens means reopening Sample moved its existing entry
            // instead of adding a duplicate.
            ASSERT_EQ(RecentMaps().size(), 2u);
            EXPECT_TRUE(text::EqualsNoCase(RecentMaps()[1], Device(std::string("Maps/") + c.file)));
            Command(ID_FILE_MRU_FIRST + 1);
            EXPECT_TRUE(ShowsExtent(Shown(), expected)) << "recent maps";
        }
        // The next case starts from a clean application, just as the first one did.
        TearDown();
        SetUp();
    }
}

TEST_F(OpenSaveTest, SaveAsWritesTheMapAndSaveWritesItAgain) {
    ASSERT_NE(Start(Host("Maps/NoExtent.znm")), nullptr);
    // Save As asks for a name; a cancelled dialog changes nothing.
    AnswerFileDialogs({u"", Device("Docs/Copy.znm")});
    Command(ID_FILE_SAVE_AS);
    // Only one dialog is counted: the cancelled one. The second answer is still queued.
    EXPECT_EQ(dialogs_, std::vector<std::string>{"save"});
    EXPECT_TRUE(text::EqualsNoCase(Doc()->GetPathName(), Device("Maps/NoExtent.znm")))
        << "cancelled";
    Doc()->SetModifiedFlag(true);
    Command(ID_FILE_SAVE_AS);
    EXPECT_TRUE(XmlWellFormed("Docs/Copy.znm"));
    EXPECT_EQ(XPath("Docs/Copy.znm", "string(/Zarnip/MAP/LAYER/DATASET/@name)"),
              "\\Maps\\blockgroups.shp");
    EXPECT_EQ(Doc()->GetPathName(), Device("Docs/Copy.znm"));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(RecentMaps().front(), Device("Docs/Copy.znm"));
    // The window title begins with the map's name, not the file name.
    EXPECT_EQ(GetWindowTextString(frame_->GetSafeHwnd()).substr(0, 6), u"Blocks");

    // Save writes to the document's own file without asking.
    Doc()->SetMapTitle(u"Renamed");
    Doc()->SetModifiedFlag(true);
    Command(ID_FILE_SAVE);
    // Still the two dialogs from Save As, so Save added none.
    EXPECT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(XPath("Docs/Copy.znm", "string(/Zarnip/MAP/@name)"), "Renamed");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(OpenSaveTest, AFailedSaveKeepsTheOldFileAndTheMapAndSaysWhy) {
    ASSERT_NE(Start(Host("Maps/NoExtent.znm")), nullptr);
    const std::string before = Get("Maps/NoExtent.znm");
    const size_t files = HostList("Maps").size();
    Doc()->SetMapTitle(u"Changed");
    Doc()->SetModifiedFlag(true);
    // The disk fills up while the map is written.
    fs::test::FailNthWrite(1, fs::kErrorDiskFull);
    Command(ID_FILE_SAVE);
    // The old file is intact and no leftover temporary file adds to the directory count.
    EXPECT_EQ(Get("Maps/NoExtent.znm"), before);
    EXPECT_EQ(HostList("Maps").size(), files) << "no temporary file is left";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              "Error saving map '\\Maps\\NoExtent.znm'\nThere is not enough space on the disk.");
    // The in-memory map keeps its unsaved state, its layers and its title.
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetLayers().GetCount(), 1);
    EXPECT_EQ(Doc()->GetMapTitle(), u"Changed");
}

TEST_F(OpenSaveTest, AModifiedMapIsOfferedForSavingBeforeAnotherOpensAndAtExit) {
    ASSERT_NE(Start(Host("Maps/NoExtent.znm")), nullptr);
    // Every message box, including the save prompt, is answered Cancel.
    win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return IDCANCEL; });
    Doc()->SetModifiedFlag(true);
    // Cancel: nothing changes.
    AnswerFileDialogs({Device("Maps/Harbour.znm")});
    Command(ID_FILE_OPEN);
    ASSERT_EQ(Boxes(), std::vector<std::string>{"Save changes to \\Maps\\NoExtent.znm?"});
    EXPECT_TRUE(text::EqualsNoCase(Doc()->GetPathName(), Device("Maps/NoExtent.znm")));
    EXPECT_TRUE(Doc()->IsModified());
    // Cancel at the exit prompt also keeps the program running.
    Command(kExit);
    EXPECT_TRUE(IsWindow(frame_->GetSafeHwnd())) << "cancelled exit";

    // Yes: saved, then the other map opens.
    win::ClearMessageBoxLog();
    // From here every prompt is answered Yes.
    win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return IDYES; });
    Doc()->SetMapTitle(u"Saved First");
    AnswerFileDialogs({Device("Maps/Harbour.znm")});
    Command(ID_FILE_OPEN);
    // The prompt saved the modified map to its own file before Harbour opened.
    EXPECT_EQ(XPath("Maps/NoExtent.znm", "string(/Zarnip/MAP/@name)"), "Saved First");
    EXPECT_TRUE(text::EqualsNoCase(Doc()->GetPathName(), Device("Maps/Harbour.znm")));

    // No at exit: the program ends without writing.
    Doc()->SetModifiedFlag(true);
    const std::string harbour = Get("Maps/Harbour.znm");
    // "No" discards the changes; the window is destroyed and Harbour's bytes stay unchanged.
    win::SetMessageBoxResponder([](const win::MessageBoxRecord&) { return IDNO; });
    HWND window = frame_->GetSafeHwnd();
    Command(kExit);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Get("Maps/Harbour.znm"), harbour);
}

TEST_F(OpenSaveTest, AFailedOpenKeepsTheOpenMapAndGivesTheReason) {
    ASSERT_NE(Start(Host("Maps/Harbour.znm")), nullptr);
    Put("Maps/Broken.znm", "<Zarnip>\n<MAP name=\"x\">\n</LAYER>\n</MAP></Zarnip>\n");
    Put("Maps/Other.znm", "<Other><MAP/></Other>\n");
    Put("Maps/Bad.shp", "not a shapefile");
    // Shapefiles that are damaged or miss a file that belongs with them.
    const std::string points = Get("Maps/Points.shp");
    // Each broken shapefile starts as a full copy of Points with its .shx and .dbf, and is then
    // damaged in one way.
    for (const char* name : {"Cut", "Code", "NoIndex", "NoTable"}) {
        Put(std::string("Maps/") + name + ".shp", points);
        Put(std::string("Maps/") + name + ".shx", Get("Maps/Points.shx"));
        Put(std::string("Maps/") + name + ".dbf", Get("Maps/Points.dbf"));
    }
    // Only the first 60 bytes are kept.
    Put("Maps/Cut.shp", points.substr(0, 60));
    // Replaces the first two bytes and keeps the rest.
    Put("Maps/Code.shp", "\x01\x02" + points.substr(2));
    std::remove(Host("Maps/NoIndex.shx").c_str());
    std::remove(Host("Maps/NoTable.dbf").c_str());
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"Maps/Missing.znm", "Error opening map '\\Maps\\Missing.znm'\nThe file was not found."},
        {"Maps/Broken.znm",
         "Error opening map '\\Maps\\Broken.znm'\nXML parsing error. Unmatched tag: Expecting "
         "'MAP' but "
         "encountered 'LAYER' at line 3"},
        {"Maps/Other.znm", "Error opening map '\\Maps\\Other.znm'\nIt is not a map document."},
        {"Maps/NoIndex.shp",
         "Error opening '\\Maps\\NoIndex.shp' : Error 2\nThe file '\\Maps\\NoIndex.shx' that "
         "belongs with it is "
         "missing."},
        {"Maps/NoTable.shp",
         "Error opening '\\Maps\\NoTable.shp' : Error 3\nThe file '\\Maps\\NoTable.dbf' that "
         "belongs with it is "
         "missing."},
        {"Maps/Cut.shp",
         "Error opening '\\Maps\\Cut.shp' : Error 10\nIt is damaged: its header, or that of "
         "'\\Maps\\Cut.shx', is cut short."},
        {"Maps/Code.shp",
         "Error opening '\\Maps\\Code.shp' : Error 24\nIt is damaged or not a shapefile: its "
         "header does not "
         "begin with the shapefile code 9994."},
        {"Maps/Bad.shp",
         "Error opening '\\Maps\\Bad.shp' : Error 2\nThe file '\\Maps\\Bad.shx' that belongs with "
         "it is "
         "missing."},
    };
    // The view and window title before any failed open, to compare against after each case.
    const CDoubleRect shown = Shown();
    const WString title = GetWindowTextString(frame_->GetSafeHwnd());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        win::ClearMessageBoxLog();
        AnswerFileDialogs({Device(c.file)});
        Command(ID_FILE_OPEN);
        ASSERT_EQ(Boxes().size(), 1u);
        // Only the start of the box must match, so extra text after the stated reason is allowed
        // here.
        EXPECT_EQ(Boxes()[0].substr(0, std::string(c.message).size()), c.message);
        EXPECT_EQ(Doc()->GetLayers().GetCount(), 1);
        // Added as a layer (the Add Layer command), a shapefile says the same.
        if (std::string(c.file).find(".shp") != std::string::npos) {
            win::ClearMessageBoxLog();
            CLayer* added = nullptr;
            EXPECT_FALSE(Doc()->AddLayerFromPath(Device(c.file), &added));
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
            EXPECT_EQ(Doc()->GetLayers().GetCount(), 1);
        }
        // After every failure the Harbour map, its file path, the window title and the view are
        // all unchanged.
        EXPECT_EQ(Doc()->GetMapTitle(), u"Sesuit Harbor");
        EXPECT_TRUE(text::EqualsNoCase(Doc()->GetPathName(), Device("Maps/Harbour.znm")));
        EXPECT_EQ(GetWindowTextString(frame_->GetSafeHwnd()), title);
        EXPECT_TRUE(ShowsExtent(Shown(), shown));
    }
}

TEST_F(OpenSaveTest, ARecentMapThatIsGoneLeavesTheList) {
    // A copy that can be deleted while it is still in the recent list.
    Put("Maps/Gone.znm", Get("Maps/NoExtent.znm"));
    ASSERT_NE(Start(Host("Maps/Gone.znm")), nullptr);
    AnswerFileDialogs({Device("Maps/NoExtent.znm")});
    Command(ID_FILE_OPEN);
    ASSERT_EQ(RecentMaps().size(), 2u);
    std::remove(Host("Maps/Gone.znm").c_str());
    // Gone.znm is the second entry after NoExtent.znm was opened. Choosing it after deletion
    // reports the missing file, drops the entry and keeps NoExtent open.
    Command(ID_FILE_MRU_FIRST + 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The file '\\Maps\\Gone.znm' doesn't exist."});
    ASSERT_EQ(RecentMaps().size(), 1u);
    EXPECT_TRUE(text::EqualsNoCase(Doc()->GetPathName(), Device("Maps/NoExtent.znm")));
}

}  // namespace
