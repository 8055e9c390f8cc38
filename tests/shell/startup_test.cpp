// Start-up and shutdown of the application with a recording main frame,
// view, script host and main-window services, on the null backend.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/language_module.h"
#include "core/stylus.h"
#include "map/layers/bookmarks.h"
#include "map/layers/layer_factory.h"
#include "map/layers/map_doc.h"
#include "map/layers/shape_layer.h"
#include "map/services/main_window.h"
#include "map/view/map_view.h"
#include "platform/sys/device.h"
#include "platform/sys/registry.h"
#include "platform/win/frame_wnd.h"
#include "platform/win/msgbox.h"
#include "platform/win/view.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "script/script_services.h"
#include "shell/app/map_app.h"
#include "shell/app/splash.h"
#include "tests/shell/shell_doubles.h"

namespace {

// The script services of the journal, with the events they fire and the
// script text they were asked to run.
class CStartupHost : public CJournalHost {
public:
    using CJournalHost::CJournalHost;
    // Records the state as its integer value, so start-up expects "SetScriptState 1" right after
    // the toolbars and status bar are applied and "SetScriptState 2" once the engine is connected;
    // returning true lets start-up go on.
    bool SetScriptState(ScriptState state) override {
        journal->push_back("SetScriptState " + std::to_string(static_cast<int>(state)));
        return true;
    }
    void StopEngine() override { journal->push_back("StopEngine"); }
    // The text is narrowed before it is logged, so the copy-data test can compare plain strings
    // such as "Execute A" for a message cut at its first zero unit.
    bool ExecuteScriptText(const WChar* text) override {
        journal->push_back("Execute " + Narrow(text));
        return true;
    }
    // Set by CreateScriptHost to the services' own journal, so a host must not outlive the
    // CStartupScripts that owns that vector.
    std::vector<std::string>* journal;
};

class CStartupScripts : public CJournalScriptServices {
public:
    // Only the event id is kept: start-up ends with "Fire 1", and the frame's WM_DESTROY produces
    // "Fire 2" at shutdown.
    void FireScriptEvent(IDispatch*, int eventId, bool, int) override {
        journal.push_back("Fire " + std::to_string(eventId));
    }
    // Each call logs "CreateScriptHost" before the host exists, so anything the host logs as it
    // starts comes after this line in the journal.
    std::unique_ptr<IScriptHost> CreateScriptHost() override {
        journal.push_back("CreateScriptHost");
        auto host = std::make_unique<CStartupHost>(&journal);
        host->journal = &journal;
        return host;
    }
};

// The main window's status pane.
class CStatusJournal : public IMainWindow {
public:
    // The journal is borrowed, not owned; the fixture passes the script services' vector so status
    // lines interleave with the script and frame entries in one ordered list.
    explicit CStatusJournal(std::vector<std::string>* journal) : journal_(journal) {}
    void SetStatusText(const WChar* text) override {
        // A null text means the pane is cleared and is logged as "Status (clear)", which start-up
        // produces right after "Status Cleaning up".
        journal_->push_back("Status " + (text ? Narrow(text) : std::string("(clear)")));
    }
    void SetModeIndicator(int) override {}
    void SetScaleText(unsigned) override {}
    void ShowStatusBar(bool) override {}
    bool IsStatusBarShown() override { return true; }
    void RefreshView() override {}
    void SetToolButtonImage(UINT) override {}
    void RefreshEditToolbar() override {}
    void FireCommandEvent(UINT, int) override {}
    int RunBoundKeyCommand(int, int) override { return 0; }
    HWND GetMainStatusBar() override { return nullptr; }
    // The bookmark list lives in this double, so the reference stays valid as long as the double
    // is installed.
    CBookmarkList& GetBookmarks() override { return bookmarks_; }
    // Returning false reports that no view extent is available.
    bool GetViewExtent(CDoubleRect&) override { return false; }

private:
    std::vector<std::string>* journal_;
    CBookmarkList bookmarks_;
};

// A view that draws nothing, enough for the document template to build a frame, document and view.
class CFakeView : public win::View {
public:
    void OnDraw(HDC) override {}
};

// The frame records each configuration call the application makes on it, so the order of start-up
// steps can be checked from the journal.
class CFakeMainFrame : public win::FrameWnd, public IConfigFrame, public IAppMainFrame {
public:
    explicit CFakeMainFrame(std::vector<std::string>* journal) : journal_(journal) {}
    // Logged before the base creation runs, which is why "CreateFrame" is the first journal entry
    // at start-up.
    int OnCreate(CREATESTRUCT* cs) override {
        journal_->push_back("CreateFrame");
        return FrameWnd::OnCreate(cs);
    }
    // On WM_DESTROY the application event 2 is fired before the base handling, so in Stop the
    // journal shows "Fire 2" ahead of "StopEngine"; with no map application nothing is fired.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_DESTROY) {
            if (CMapApp* app = GetMapApp()) app->FireApplicationEvent(2, 0);
        }
        return FrameWnd::WindowProc(msg, wParam, lParam);
    }
    void LoadToolbars(const CXmlNode*, IScriptHost*) override {
        journal_->push_back("LoadToolbars");
    }
    void ApplyStatusBarConfig(const CXmlNode*) override {
        journal_->push_back("ApplyStatusBarConfig");
    }
    void AssociateApplicationKeys() override { journal_->push_back("AssociateApplicationKeys"); }

private:
    std::vector<std::string>* journal_;
};

// Keeps every message it is offered, in order, and reports as handled only the one whose number
// matches eat.
class CFakeExtensions : public IAppExtensions {
public:
    bool PreTranslateMessage(MSG* msg) override {
        seen.push_back(msg->message);
        // With eat left at 0, only a message numbered 0 would be taken; the filter test raises it
        // to WM_LBUTTONDOWN later.
        return msg->message == eat;
    }
    void LoadAll(HWND) override { journal->push_back("LoadAll"); }
    void TerminateAll() override { journal->push_back("TerminateAll"); }
    std::vector<UINT> seen;
    UINT eat = 0;
    std::vector<std::string>* journal = nullptr;
};

// Write appends every byte it is given whether or not the port is open, so an empty written vector
// shows that the application itself checked IsOpen first.
class CFakePort : public IPortWriter {
public:
    bool IsOpen() override { return open; }
    bool Write(const uint8_t* data, size_t size) override {
        written.insert(written.end(), data, data + size);
        return true;
    }
    bool open = false;
    std::vector<uint8_t> written;
};

// The %s becomes the map's name attribute, which the documents tests read back as the title.
const char kMap[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Zarnip><MAP name=\"%s\"><PROPERTIES>"
    "<ENVELOPE minx=\"0\" miny=\"0\" maxx=\"10\" maxy=\"10\"/></PROPERTIES></MAP></Zarnip>\n";

// snprintf cuts anything beyond 511 characters, and the title is inserted as given.
std::string MapText(const std::string& title) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, kMap, title.c_str());
    return buffer;
}

class Startup : public ShellTest {
protected:
    // The doubles are installed and the shape layer class chosen before MakeApp, so the first
    // application is built with them already in place.
    void SetUp() override {
        ShellTest::SetUp();
        SetScriptServices(&scripts_);
        SetMainWindowServices(&status_);
        ResetLanguageModuleForTests();
        UseBuiltInLayerClass(LayerKind::Shape);
        extensions_.journal = &Journal();
        MakeApp();
    }
    // The program's own main frame and map view instead of the fakes.
    void UseProgramFrame() { app_->UseProgramDocTemplate(); }
    // Resetting before constructing means the previous application is destroyed before the next
    // one exists; the tests that start twice call this between runs.
    void MakeApp() {
        app_.reset();
        app_ = std::make_unique<CMapApp>();
        app_->m_extensions = &extensions_;
        app_->m_gpsPort = &gps_port_;
        app_->m_auxPort = &aux_port_;
        // The template builds a real CMapDoc with the recording frame and empty view, so the
        // document logic under test is the program's own.
        app_->m_makeDocTemplate = [this] {
            return std::make_unique<win::SingleDocTemplate>(
                IDR_MAINFRAME, [] { return std::make_unique<CMapDoc>(); },
                [this] { return std::make_unique<CFakeMainFrame>(&Journal()); },
                [](win::Document*) { return std::make_unique<CFakeView>(); });
        };
    }
    // Stop runs while the doubles are still installed, and the services are removed only after the
    // application is gone.
    void TearDown() override {
        Stop();
        app_.reset();
        SetMainWindowServices(nullptr);
        SetScriptServices(nullptr);
        ShellTest::TearDown();
    }
    // The one journal shared by the script services, the status double, the frame and the
    // extensions.
    std::vector<std::string>& Journal() { return scripts_.journal; }
    // The program name goes in front as the first word, so Start({"--no-splash"}) passes a count
    // of 2.
    bool Start(std::vector<const char*> words = {}) {
        words.insert(words.begin(), "zarnip");
        app_->SetCommandLine(static_cast<int>(words.size()), words.data());
        return app_->InitInstance();
    }
    // The frame's destruction, then the shutdown.
    int Stop() {
        // Returns -1 without touching the application when there is none or it has no map recent
        // file list.
        if (!app_ || !app_->GetMapRecentFileList()) return -1;
        // The main window is destroyed before ExitInstance, so the frame's destroy event fires
        // while the script host still exists.
        if (HWND main = app_->GetMainWindow()) DestroyWindow(main);
        return app_->ExitInstance();
    }
    CMapDoc* Document() { return app_->GetMapDocument(); }
    // At most 200 rounds with 10 ms sleeps, about two seconds; it never fails on its own, so
    // callers check the condition afterwards.
    void PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    CStartupScripts scripts_;
    // Declared after scripts_ so the journal it points into already exists.
    CStatusJournal status_{&scripts_.journal};
    CFakeExtensions extensions_;
    CFakePort gps_port_;
    CFakePort aux_port_;
    // Declared last so it is destroyed first, before the extensions and ports it holds pointers
    // to.
    std::unique_ptr<CMapApp> app_;
};

// A file that cannot be opened leaves the stream empty, so the result is an empty string.
std::string ReadTestData(const std::string& relative) {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> StepNames(const CMapApp& app) {
    std::vector<std::string> names;
    for (const StartupStep& step : app.GetStartupSteps()) names.push_back(step.name);
    return names;
}

TEST_F(Startup, TheStepsRunInOrderAndShutdownUndoesThem) {
    // A configuration with empty toolbars and a status bar without scale, enough to reach every
    // configuration step.
    Put("Program/System/Zarnip.znx",
        "<Zarnip><CONFIG><TOOLBARS/><STATUSBAR scale=\"false\"/></CONFIG></Zarnip>");
    ASSERT_TRUE(Start());
    // Nineteen step names, in the order InitInstance recorded them.
    EXPECT_EQ(StepNames(*app_),
              (std::vector<std::string>{"single instance", "soft input panel class", "profile key",
                                        "help file", "COM", "recent lists", "preferences",
                                        "configuration", "document template", "shell command",
                                        "show main window", "apply configuration", "applets",
                                        "application keys", "connect script engine", "clean up",
                                        "start-up event", "GPS open event", "default map"}));
    // "StartEngine default" comes between the host's creation and the toolbars.
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{
                  "CreateFrame", "Status Loading Application Profile…", "CreateScriptHost",
                  "StartEngine default", "LoadToolbars", "ApplyStatusBarConfig", "SetScriptState 1",
                  "Status Loading applets", "AssociateApplicationKeys",
                  "Status Connecting global script engine", "SetScriptState 2",
                  "Status Cleaning up", "Status (clear)", "Fire 1"}));
    HWND main = app_->GetMainWindow();
    ASSERT_TRUE(main);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(app_->GetConfiguration(), nullptr);  // freed in step 16
    EXPECT_EQ(Narrow(app_->GetHelpFilePath()), "Zarnip.htm#Main_Contents");
    EXPECT_EQ(Narrow(sys::GetProfileKey()), "Software\\QOVA\\Zarnip");
    // Each of the three document extensions must have a class entry after start-up.
    for (const WChar* extension : {u".znm", u".shp", u".mvd"}) {
        sys::RegValue value;
        ASSERT_TRUE(sys::RegQueryValue(sys::Hive::ClassesRoot, extension, u"", &value));
    }
    EXPECT_TRUE(win::MessageBoxLog().empty());

    Journal().clear();
    // One recent layer is added so the shutdown can be seen writing the list to the profile.
    app_->GetRecentLayerList()->Add(u"\\Docs\\roads.shp");
    EXPECT_EQ(Stop(), 0);
    // The destroy event, the engine stop and the extensions' termination, in that order.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Fire 2", "StopEngine", "TerminateAll"}));
    EXPECT_EQ(app_->GetOptions(), nullptr);
    EXPECT_TRUE(HostList("Docs").empty()) << "the preferences are deleted, not written";
    // The layer entry survives in the profile even though the list object is freed.
    EXPECT_EQ(Narrow(sys::GetProfileString(u"Recent Layer List", u"Layer1")), "\\Docs\\roads.shp");
    EXPECT_EQ(app_->GetRecentLayerList(), nullptr);
}

TEST_F(Startup, NothingOptionalIsNeeded) {
    // No Zarnip.znx, no ZarnipPrefs.znx, no Locales, no Extensions, no Applets.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(IsWindow(app_->GetMainWindow()));
    EXPECT_TRUE(win::MessageBoxLog().empty());
    // Even with no configuration the script engine starts with its default.
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "StartEngine default"),
              Journal().end());
    ASSERT_NE(Document(), nullptr);
    // With no map file anywhere the default document stays empty.
    EXPECT_TRUE(Document()->GetLayers().GetCount() == 0);
}

TEST_F(Startup, TheCommandLineDecidesTheSplash) {
    for (bool splash : {true, false}) {
        SCOPED_TRACE(splash ? "shown" : "--no-splash");
        // The program's own frame and no main-window double, so the real frame takes part in the
        // splash.
        UseProgramFrame();
        SetMainWindowServices(nullptr);
        std::vector<const char*> words;
        if (!splash) words.push_back("--no-splash");
        ASSERT_TRUE(Start(words));
        EXPECT_EQ(IsSplashEnabled(), splash);
        HWND shown = GetSplashWindow();
        EXPECT_EQ(shown != nullptr, splash);
        // The splash is owned by the main window, which is why destroying that window also removes
        // it.
        if (shown) EXPECT_EQ(GetOwner(shown), app_->GetMainWindow());
        EXPECT_EQ(Stop(), 0);
        EXPECT_EQ(GetSplashWindow(), nullptr) << "it goes with its owner";
        // A stopped application is not reused; each round gets a fresh one.
        MakeApp();
    }
    // The splash setting outlives the application, so it is restored for the tests that follow.
    SetSplashEnabled(true);
}

TEST_F(Startup, TheDefaultMapAndTheCommandLine) {
    ::mkdir(Host("Data").c_str(), 0755);
    // The preferences point the data folder at \Data, where the second default map lives.
    Put("Docs/ZarnipPrefs.znx",
        "<Zarnip><PREFERENCES><PATHS data=\"\\Data\"/></PREFERENCES></Zarnip>");
    Put("Data/Zarnip.znm", MapText("From data"));
    Put("Docs/Named.znm", MapText("Named"));
    struct Row {
        const char* what;
        bool inDocuments;
        std::vector<const char*> words;
        const char* title;
    } rows[] = {
        {"only the data folder's", false, {}, "From data"},
        {"the documents folder's wins", true, {}, "From documents"},
        {"a named file keeps both out", true, {"/Docs/Named.znm"}, "Named"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Written on the second row and left in place, so the third row has both default maps
        // present and must still choose the named file.
        if (row.inDocuments) Put("Docs/Zarnip.znm", MapText("From documents"));
        std::vector<const char*> words = row.words;
        std::string host;
        if (!words.empty()) {
            // The leading slash is dropped to get a host path, so "/Docs/Named.znm" becomes
            // Host("Docs/Named.znm"); host keeps the string alive while words points into it.
            host = Host(words[0] + 1);
            words[0] = host.c_str();
        }
        ASSERT_TRUE(Start(words));
        ASSERT_NE(Document(), nullptr);
        EXPECT_EQ(Narrow(Document()->GetTitle()), row.title);
        EXPECT_EQ(Stop(), 0);
        MakeApp();
    }
}

TEST_F(Startup, DocumentsAreTitledAndAFailedOpenKeepsTheProgram) {
    for (const char* name : {"blockgroups.shp", "blockgroups.shx", "blockgroups.dbf"})
        Put(std::string("Docs/") + name, ReadTestData(std::string("shape/") + name));
    Put("Docs/Titled.znm", MapText("Bay Area"));
    Put("Docs/Plain.znm", MapText(""));
    std::string missing = Host("Docs/Missing.znm");
    // The only word is a file that does not exist, so start-up must still finish with an empty
    // document.
    ASSERT_TRUE(Start({missing.c_str()}));
    ASSERT_TRUE(IsWindow(app_->GetMainWindow()));
    ASSERT_NE(Document(), nullptr);
    EXPECT_TRUE(Document()->GetLayers().GetCount() == 0);
    // One box reports the failed open, and the program keeps running.
    EXPECT_EQ(win::MessageBoxLog().size(), 1u) << "the document says why it did not open";

    struct Row {
        const WChar* path;
        const char* title;
        const char* pathName;
    } rows[] = {
        {u"\\Docs\\blockgroups.shp", "Untitled", ""},
        {u"\\Docs\\Titled.znm", "Bay Area", "\\Docs\\Titled.znm"},
        {u"\\Docs\\Plain.znm", "Plain.znm", "\\Docs\\Plain.znm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        ASSERT_NE(app_->OpenDocumentFile(row.path), nullptr);
        EXPECT_EQ(Narrow(Document()->GetTitle()), row.title);
        EXPECT_EQ(Narrow(Document()->GetPathName()), row.pathName);
    }
    // A failed open returns null and leaves the main window in place.
    EXPECT_EQ(app_->OpenDocumentFile(u"\\Docs\\Missing.znm"), nullptr);
    EXPECT_TRUE(IsWindow(app_->GetMainWindow()));

    // New, at the end of the frame's command chain.
    ASSERT_NE(app_->OpenDocumentFile(u"\\Docs\\Titled.znm"), nullptr);
    win::FrameWnd* frame = app_->GetMainFrame();
    // Both command IDs are enabled on the frame while a titled map is open.
    EXPECT_TRUE(frame->QueryCommand(57600).m_bEnabled);
    EXPECT_TRUE(frame->QueryCommand(57664).m_bEnabled);
    // Routing 57600 replaces the titled map with a document that has the title Untitled and no
    // path.
    EXPECT_TRUE(frame->RouteCommand(57600));
    EXPECT_EQ(Narrow(Document()->GetTitle()), "Untitled");
    EXPECT_EQ(Narrow(Document()->GetPathName()), "");
}

TEST_F(Startup, TheRecentLayerListKeepsNineShortNames) {
    // The profile key is set first so the eleven entries land where the application reads its
    // recent layers.
    sys::SetProfileKey(CWinAppExt::kProfileCompany, u"Zarnip");
    for (int i = 1; i <= 11; ++i)
        sys::WriteProfileString(
            u"Recent Layer List", text::Format(u"Layer%d", i),
            text::Format(u"\\Storage Card\\Survey %d\\Parcels and roads\\layer%d.shp", i, i)
                .c_str());
    ASSERT_TRUE(Start());
    CRecentFileList* layers = app_->GetRecentLayerList();
    // Eleven entries are stored, but only nine are loaded.
    ASSERT_EQ(layers->GetCount(), 9);
    for (int i = 0; i < 9; ++i) {
        WString shown = layers->GetDisplayName(i);
        // Each long path is shortened to at most 30 characters but keeps its file name, such as
        // layer1.shp for the first.
        EXPECT_LE(shown.size(), 30u) << Narrow(shown);
        EXPECT_NE(shown.find(text::Format(u"layer%d.shp", i + 1)), WString::npos) << Narrow(shown);
    }
}

TEST_F(Startup, TheFilterKeepsTheTapPointAndOffersEveryMessageToTheExtensions) {
    ASSERT_TRUE(Start());
    HWND main = app_->GetMainWindow();
    auto send = [&](UINT message, LONG x, LONG y) {
        MSG m;
        m.hwnd = main;
        m.message = message;
        m.pt = {x, y};
        return app_->PreTranslateMessage(&m);
    };
    struct Row {
        UINT message;
        bool recorded;
    } rows[] = {{WM_MOUSEMOVE, true},   {WM_LBUTTONDOWN, true},   {WM_LBUTTONDBLCLK, true},
                {WM_RBUTTONDOWN, true}, {WM_RBUTTONDBLCLK, true}, {WM_LBUTTONUP, false},
                {WM_RBUTTONUP, false},  {WM_KEYDOWN, false}};
    for (const Row& row : rows) {
        // The point is reset before each row, so a row shows as recorded only if its own message
        // stored 12, 34.
        SetLastStylusPoint({-1, -1});
        send(row.message, 12, 34);
        POINT p = GetLastStylusPoint();
        EXPECT_EQ(p.x == 12 && p.y == 34, row.recorded) << row.message;
    }
    // A tap, then its button-up somewhere else.
    send(WM_LBUTTONDOWN, 50, 60);
    // A button-up does not move the kept point, so the tap's 50, 60 stays.
    send(WM_LBUTTONUP, 80, 90);
    EXPECT_EQ(GetLastStylusPoint().x, 50);
    EXPECT_EQ(GetLastStylusPoint().y, 60);
    // Every message was offered to the extensions, recorded or not: eight rows plus the two tap
    // messages.
    EXPECT_EQ(extensions_.seen.size(), std::size(rows) + 2);
    // A message an extension takes is dropped, after its point was kept.
    extensions_.eat = WM_LBUTTONDOWN;
    // A message the extension takes makes the filter report it as handled.
    EXPECT_TRUE(send(WM_LBUTTONDOWN, 7, 8));
    // The point of a taken message is stored before the extensions see it.
    EXPECT_EQ(GetLastStylusPoint().x, 7);
    EXPECT_FALSE(send(WM_MOUSEMOVE, 9, 9));
}

TEST_F(Startup, TheInputPanelClassIsMadeOnlyWithoutTheShellsControls) {
    auto makes = [] {
        HWND h = CreateWindowEx(0, u"SIPPREF", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                nullptr);
        if (h) DestroyWindow(h);
        return h != nullptr;
    };
    // The class does not exist before any registration.
    EXPECT_FALSE(makes());
    // Static because a lambda turned into a plain function pointer cannot capture.
    static int calls = 0;
    using InitFunction = int (*)();
    // The comma expression counts the call and then returns 1.
    InitFunction init = [] { return ++calls, 1; };
    sys::test::SetOptionalFunction("aygshell.dll", "SHInitExtraControls",
                                   reinterpret_cast<void*>(init));
    // With the shell's init function present, registration calls it once and does not register the
    // class itself.
    EXPECT_TRUE(CWinAppExt::RegisterSipPref());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(makes());
    sys::test::SetOptionalFunction("aygshell.dll", "SHInitExtraControls", nullptr);
    // Without that function, registration makes the class, so a window of it can be created.
    EXPECT_TRUE(CWinAppExt::RegisterSipPref());
    EXPECT_TRUE(makes());
}

TEST_F(Startup, CopyDataFromOtherPrograms) {
    UseProgramFrame();
    SetMainWindowServices(nullptr);
    ASSERT_TRUE(Start());
    HWND main = app_->GetMainWindow();
    Journal().clear();
    auto send = [&](uintptr_t kind, std::vector<uint8_t> bytes) {
        COPYDATASTRUCT record;
        record.dwData = kind;
        record.cbData = static_cast<DWORD>(bytes.size());
        // An empty byte list is sent with a null data pointer.
        record.lpData = bytes.empty() ? nullptr : bytes.data();
        return SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    };
    // Each ASCII character becomes a two-byte unit with a zero high byte, optionally followed by a
    // zero unit.
    auto wide = [](const char* text, bool terminate) {
        std::vector<uint8_t> out;
        for (const char* p = text; *p; ++p) out.insert(out.end(), {static_cast<uint8_t>(*p), 0});
        if (terminate) out.insert(out.end(), {0, 0});
        return out;
    };
    // Kind 1 runs the text as script; an odd last byte is dropped, and text after the first zero
    // unit is ignored.
    EXPECT_EQ(send(1, wide("MsgBox 1", true)), 1);
    std::vector<uint8_t> odd = wide("Beep", false);
    odd.push_back('x');  // a lone last byte
    EXPECT_EQ(send(1, odd), 1);
    std::vector<uint8_t> cut = wide("A", false);
    cut.insert(cut.end(), {0, 0, 'B', 0});  // nothing after the first zero unit
    EXPECT_EQ(send(1, cut), 1);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"Execute MsgBox 1", "Execute Beep", "Execute A"}));

    // Closed ports: handled, nothing written.
    EXPECT_EQ(send(2, {'$', 'G'}), 1);
    EXPECT_EQ(send(3, {'A'}), 1);
    EXPECT_TRUE(gps_port_.written.empty() && aux_port_.written.empty());
    gps_port_.open = aux_port_.open = true;
    // A zero byte inside the data is passed to the port unchanged.
    EXPECT_EQ(send(2, {'$', 'G', 0, 'P'}), 1);
    EXPECT_EQ(send(3, {'A'}), 1);
    EXPECT_EQ(gps_port_.written, (std::vector<uint8_t>{'$', 'G', 0, 'P'}));
    EXPECT_EQ(aux_port_.written, (std::vector<uint8_t>{'A'}));
    EXPECT_EQ(send(4, {'A'}), 0) << "other kinds go to the framework";
}

TEST_F(Startup, AnotherInstanceRaisesThisOneAndItsMessagesArrive) {
    UseProgramFrame();
    SetMainWindowServices(nullptr);
    ASSERT_TRUE(Start());
    HWND main = app_->GetMainWindow();
    // Hidden first so the second instance's effect on it can be seen.
    ShowWindow(main, SW_HIDE);
    Journal().clear();
    const WString className = app_->GetSingleInstance().GetClassName();
    EXPECT_EQ(Narrow(className), "AfxZarnip Class");
    {
        CMapApp second;
        // The second application stops after its first step, finding this one already running.
        EXPECT_FALSE(second.InitInstance());
        EXPECT_EQ(StepNames(second), std::vector<std::string>{"single instance"});
    }
    // Raising the window arrives through messages, so the queue must be pumped.
    PumpUntil([&] { return IsWindowVisible(main); });
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(GetForegroundWindow(), main);

    // Sent through the single-instance holder; the message reaches this instance's script host and
    // is seen in the journal as Execute Beep.
    std::vector<uint8_t> frame = {1, 0, 0, 0};
    for (char c : std::string("Beep")) frame.insert(frame.end(), {static_cast<uint8_t>(c), 0});
    ASSERT_TRUE(CSingleInstance::SendToHolder(className, kInstanceCopyData, frame));
    auto executed = [&] {
        std::vector<std::string> lines;
        // Only the script lines are compared, since other entries may be logged while pumping.
        for (const std::string& line : Journal())
            if (line.rfind("Execute ", 0) == 0) lines.push_back(line);
        return lines;
    };
    PumpUntil([&] { return !executed().empty(); });
    EXPECT_EQ(executed(), std::vector<std::string>{"Execute Beep"});
}

TEST_F(Startup, ConfigurationProblemsAreShownOnce) {
    // A root element in the wrong case makes the configuration unusable.
    Put("Program/System/Zarnip.znx", "<zarnip/>");
    // The same problem is also written to standard error, so it is captured to check both places.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    const win::MessageBoxRecord box = win::MessageBoxLog()[0];
    EXPECT_EQ(
        Narrow(box.text),
        "The configuration file has problems; the program started without the parts named here:\n"
        "The configuration file \\Program\\System\\Zarnip.znx was not used: its root element is "
        "\"zarnip\", not \"Zarnip\".");
    EXPECT_EQ(Narrow(box.caption), "Zarnip");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_NE(err.find("its root element is \"zarnip\""), std::string::npos) << err;
    // The program still starts and shows its window despite the bad configuration.
    EXPECT_TRUE(IsWindowVisible(app_->GetMainWindow()));
}

}  // namespace

// The same start and stop with the program's own script services: the
// configuration's script runs in a real engine, the host stops at shutdown,
// and nothing is left behind (the address sanitizer's build checks that).
class StartupWithScriptHost : public Startup {
protected:
    // The real script services replace the journal ones after the application is built and before
    // any Start.
    void SetUp() override {
        Startup::SetUp();
        SetScriptServices(&host_services_);
    }
    // Destroyed before the base members, but TearDown has already stopped and freed the
    // application by then.
    CScriptServices host_services_;
};

TEST_F(StartupWithScriptHost, TheConfigurationsScriptRunsAndTheHostStopsAtShutdown) {
    // The log is cleared so the one box counted is the script's.
    win::ClearMessageBoxLog();
    // The XML entity &amp; gives the script a plain &, which joins "started" with 1 + 1, hence the
    // box text "started2".
    Put("Program/System/Zarnip.znx",
        "<Zarnip><SCRIPT>MsgBox \"started\" &amp; (1 + 1)</SCRIPT><CONFIG>"
        "<TOOLBARS/><STATUSBAR scale=\"false\"/></CONFIG></Zarnip>");
    ASSERT_TRUE(Start());
    const auto boxes = win::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"started2");
    ASSERT_NE(app_->GetScriptHost(), nullptr);
    EXPECT_TRUE(app_->GetScriptHost()->IsStarted());
    // The shutdown must return 0 with the real host running.
    EXPECT_EQ(Stop(), 0);
}
