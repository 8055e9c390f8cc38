/*
 * Runs the map program's application object: a timed start-up sequence, a shutdown that releases
 * its parts in a fixed order, the configuration file from loading through applying to freeing, and
 * the messages that a second start sends. InitInstance reads the command that SetCommandLine
 * parsed and calls m_makeDocTemplate, so both must be set before it runs. The configuration is
 * loaded before the document template exists, applied only after the main window is shown, and
 * freed in the clean-up step. Problems with the configuration file are collected in m_report and
 * shown once. Frames from another instance arrive on a listener thread, are posted to a hidden
 * sink window and are delivered on this thread.
 */
#include "shell/app/map_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dialog_ext.h"
#include "core/language_module.h"
#include "core/stylus.h"
#include "crs/datum_table.h"
#include "map/dialogs/add_layers_dlg.h"
#include "map/dialogs/add_server_dlg.h"
#include "map/dialogs/layers_dlg.h"
#include "map/dialogs/map_info_dlg.h"
#include "map/dialogs/new_shapefile_dlg.h"
#include "map/layers/map_doc.h"
#include "map/services/gps.h"
#include "map/services/main_window.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "platform/com/script_memory.h"
#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/res/resource.h"
#include "platform/scripting/script_engine.h"
#include "platform/sys/registry.h"
#include "platform/win/frame_wnd.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"
#include "shell/app/about_dlg.h"
#include "shell/app/help_file.h"
#include "shell/app/program_shell.h"
#include "shell/app/splash.h"
#include "shell/shell_messages.h"

namespace {
// Set by the first CMapApp constructed and cleared only by that object's destructor; later
// instances never replace it.
CMapApp* g_app = nullptr;

constexpr const WChar* kInstanceSinkClass = u"ZarnipInstanceSink";

// The language of the root's first SCRIPT child, when it names one.
WString RootScriptLanguage(const CXmlNode* root) {
    // A SCRIPT child whose language is empty or missing is skipped, so a later SCRIPT child can
    // still supply the language; with none the result is empty.
    if (!root) return {};
    for (int i = 0; i < root->GetChildCount(); ++i) {
        const CXmlNode* e = root->GetChild(i);
        if (e->GetName() != u"SCRIPT") continue;
        WString language = e->GetAttribute(u"language");
        if (!language.empty()) return language;
    }
    return {};
}
// A report line from the language library.
WString Message(UINT id, const WString& insert1, const WString& insert2 = {}) {
    WString text;
    // The text comes from the current language module, so it follows the locale chosen by
    // SelectLocaleResources.
    GetLanguageModule()->FormatString2(text, id, insert1.c_str(), insert2.c_str());
    return text;
}
// A line for the program's own tests (ZARNIP_TEST_TRACE names the file).
void TestTrace(const std::string& line) {
    const char* trace = std::getenv("ZARNIP_TEST_TRACE");
    // An unset or empty variable turns tracing off.
    if (!trace || !*trace) return;
    // The file is opened in append mode and closed on every call, so lines from successive runs
    // accumulate in it.
    if (FILE* f = std::fopen(trace, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool FileExists(const WString& path) {
    return fs::GetFileAttributes(path) != fs::kInvalidAttributes;
}

// The program's map view: what it was handed to forgets it as it goes.
class CProgramMapView final : public CMapView {
public:
    explicit CProgramMapView(CMapApp& app) : m_app(app) {}
    // Handing over null tells the shell services and m_onViewHandedOver that this view is gone, so
    // neither keeps a pointer to it.
    ~CProgramMapView() override { m_app.HandOverView(nullptr); }

private:
    CMapApp& m_app;
};
}  // namespace

CMapApp* GetMapApp() {
    return g_app;
}

CMapApp::CMapApp() {
    if (!g_app) g_app = this;
}

CMapApp::~CMapApp() {
    // Once the sink window is destroyed, frames posted by the listener no longer reach
    // DeliverInstanceFrames.
    if (m_instanceSink && IsWindow(m_instanceSink)) DestroyWindow(m_instanceSink);
    // The listener thread must not hand frames to a half-destroyed object.
    m_instance.Stop();
    if (g_app == this) g_app = nullptr;
}

void CMapApp::SetCommandLine(int argc, const char* const* argv) {
    // A fresh object drops the flags, words and warnings of any earlier call, because ParseParam
    // only appends to them.
    m_cmdInfo = CCommandLineInfoExt();
    m_cmdInfo.Parse(argc, argv);
}

template <class F>
void CMapApp::Step(const char* name, F&& step) {
    // The time is recorded after the step returns, so a step that throws leaves no entry.
    auto start = std::chrono::steady_clock::now();
    step();
    m_steps.push_back({name, std::chrono::steady_clock::now() - start});
}

void CMapApp::UseProgramDocTemplate() {
    // Only the factory is stored here; the template is built in the document-template step of
    // InitInstance.
    m_makeDocTemplate = [this] {
        return std::make_unique<win::SingleDocTemplate>(
            IDR_MAINFRAME, [] { return std::make_unique<CMapDoc>(); },
            [this] { return std::make_unique<CMainFrame>(this); },
            [this](win::Document* doc) {
                // Each view is handed over as soon as it has its document, and its destructor
                // hands over null.
                auto view = std::make_unique<CProgramMapView>(*this);
                view->SetDocument(static_cast<CMapDoc*>(doc));
                HandOverView(view.get());
                return view;
            });
    };
}

void CMapApp::HandOverView(CMapView* view) {
    if (CProgramShellServices* shell = GetProgramShellServices()) shell->SetMapView(view);
    if (m_onViewHandedOver) m_onViewHandedOver(view);
}

HWND CMapApp::GetMainWindow() const {
    win::FrameWnd* frame = GetMainFrame();
    return frame ? frame->GetSafeHwnd() : nullptr;
}

IAppMainFrame* CMapApp::GetAppMainFrame() const {
    // Null when there is no frame or when the frame does not implement IAppMainFrame.
    return dynamic_cast<IAppMainFrame*>(GetMainFrame());
}

CMapDoc* CMapApp::GetMapDocument() const {
    // Null before the template exists, after ExitInstance resets it, or when its document is not a
    // CMapDoc.
    return docTemplate_ ? dynamic_cast<CMapDoc*>(docTemplate_->GetDocument()) : nullptr;
}

void CMapApp::SetStatusText(const WChar* text) {
    if (IMainWindow* main = GetMainWindowServices()) main->SetStatusText(text);
}

bool CMapApp::InitInstance() {
    // Timings from an earlier start-up are dropped, so GetStartupSteps lists only this one.
    m_steps.clear();
    bool ok = true;
    Step("single instance", [&] {
        // A second start hands its file to the running program.
        bool open = m_cmdInfo.m_shellCommand == CCommandLineInfoExt::FileOpen;
        // When Register fails, InitInstance returns false before any window, preference or
        // template has been made.
        ok = m_instance.Register(IDR_MAINFRAME, open ? m_cmdInfo.m_fileName : WString());
    });
    if (!ok) return false;
    // Messages from other programs arrive on the listener thread and are
    // handed over here through a hidden window.
    WNDCLASS sink;
    sink.lpfnWndProc = InstanceSinkProc;
    sink.lpszClassName = kInstanceSinkClass;
    RegisterClass(sink);
    m_instanceSink = CreateWindowEx(0, kInstanceSinkClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr);
    // The callback captures only the sink's handle, so the listener thread posts a message without
    // reading the application object.
    m_instance.SetNotify([sink = m_instanceSink] { PostMessage(sink, WM_INSTANCE_FRAMES, 0, 0); });
    // The main frame is made with the instance's class.
    CMainFrame::SetInstanceClassName(m_instance.GetClassName());
    // The map view's menus and dialogs.
    InstallProgramShellServices();

    Step("soft input panel class", [] { RegisterSipPref(); });
    Step("profile key", [] { sys::SetProfileKey(kProfileCompany, u"Zarnip"); });
    Step("help file", [this] { SetHelpFilePath(u"Zarnip.htm#Main_Contents"); });
    Step("COM", [] {});  // the platform's COM needs no per-thread start
    Step("recent lists", [this] {
        m_recentFiles = std::make_unique<CRecentFileList>(
            CRecentFileList::kMapSection, CRecentFileList::kMapEntryFormat, kRecentCount);
        m_recentFiles->Load();
        SetRecentFileList(m_recentFiles.get());
        m_recentLayers = std::make_unique<CRecentFileList>(u"Recent Layer List", u"Layer%d",
                                                           kRecentCount, kRecentLayerDisplayLength);
        m_recentLayers->Load();
    });
    // The preferences step must come before the configuration step, which takes the system folder
    // from them; the locale chosen here decides every later language-module text.
    Step("preferences", [this] {
        // Made with the defaults, the preferences file and the datum table.
        COptionsSheet* options = CreatePreferences();
        options->ReadLocation();
        // The limit is given in megabytes, and the shift by 20 turns it into bytes: 16 becomes 16
        // × 1048576 = 16777216.
        SetScriptMemoryLimit(uint64_t(options->m_scriptMemoryLimitMb) << 20);
        SelectLocaleResources();
        SetProgramFont(options->GetDialogFont());
    });
    Step("configuration", [this] {
        // When the file is missing, m_config stays null and ApplyConfiguration later starts the
        // script host with no root.
        LoadConfiguration(GetPreferences()->Data().paths.system + u"\\" + kConfigFileName);
    });
    Step("document template", [this] {
        if (m_makeDocTemplate) AddDocTemplate(m_makeDocTemplate());
        for (const WChar* extension : {u".znm", u".shp", u".mvd"})
            RegisterShellFileType(extension, u"Zarnip File");
    });
    Step("shell command", [&] {
        SetSplashEnabled(m_cmdInfo.m_showSplash);
        bool open = m_cmdInfo.m_shellCommand == CCommandLineInfoExt::FileOpen;
        ProcessShellCommand(open ? win::ShellCommand::FileOpen : win::ShellCommand::FileNew,
                            m_cmdInfo.m_fileName);
        // A document that does not open leaves the empty map (its own open
        // has said why): only a missing frame ends the program.
        ok = GetMainFrame() != nullptr;
    });
    if (!ok) return false;
    // Taken after the shell command, because that step is what creates the main frame.
    HWND main = GetMainWindow();
    // An m_frame the caller set wins; otherwise the frame is used only if it implements
    // IConfigFrame. If it stays null, toolbar and status-bar configuration is skipped.
    if (!m_frame) m_frame = dynamic_cast<IConfigFrame*>(GetMainFrame());
    Step("show main window", [&] {
        // The window is shown before the configuration is applied and the applets load, so the
        // status messages of those steps appear in a visible frame.
        ShowWindow(main, SW_SHOW);
        UpdateWindow(main);
        WString text = GetLanguageModule()->LoadString(IDS_LOADING_PROFILE, true);
        SetStatusText(text.c_str());
    });
    Step("apply configuration", [this] { ApplyConfiguration(); });
    Step("applets", [this] {
        SetStatusText(u"Loading applets");
        LoadApplets(GetPreferences()->Data().paths.applets);
    });
    Step("application keys", [this] {
        if (IAppMainFrame* frame = GetAppMainFrame()) frame->AssociateApplicationKeys();
    });
    Step("connect script engine", [this] {
        SetStatusText(u"Connecting global script engine");
        if (m_scriptHost) m_scriptHost->SetScriptState(ScriptState::Connected);
    });
    Step("clean up", [this] {
        SetStatusText(u"Cleaning up");
        FreeConfiguration();
        // Null clears the status line before the report box, if any, appears.
        SetStatusText(nullptr);
        ShowConfigurationReport();
    });
    Step("start-up event", [this] { FireApplicationEvent(1, 0); });
    Step("GPS open event", [] {
        if (GetGps()->IsGpsActive()) GetGps()->FireEvent(kEventOnOpen, 0);
    });
    Step("default map", [this] {
        // A file opened from the command line replaces the default map. Otherwise the copy in the
        // Documents folder is preferred over the one in the data folder, and if neither exists the
        // empty map stays.
        if (m_cmdInfo.m_shellCommand == CCommandLineInfoExt::FileOpen) return;
        WString inDocuments = fs::GetDocumentsFolder() + u"\\" + kDefaultMapName;
        WString inData = GetPreferences()->Data().paths.data + u"\\" + kDefaultMapName;
        if (FileExists(inDocuments))
            OpenDocumentFile(inDocuments);
        else if (FileExists(inData))
            OpenDocumentFile(inData);
    });
    return true;
}

void CMapApp::FireApplicationEvent(int eventId, int id) {
    // Without a scripting object the event is fired with a null source object.
    FireScriptEvent(m_scripting ? m_scripting->GetApplicationObject() : nullptr, eventId, true, id);
}

void CMapApp::LoadExtensions(HWND frame) {
    if (m_extensions) m_extensions->LoadAll(frame);
}

void CMapApp::ShowSplash(HWND frame) {
    ShowSplashWindow(frame);
}

const CXmlNode* CMapApp::GetConfigurationRoot() {
    return m_config ? m_config->GetDocument().GetRoot() : nullptr;
}

void CMapApp::ExecuteScriptText(const WString& text) {
    if (m_scriptHost) m_scriptHost->ExecuteScriptText(text.c_str());
}

bool CMapApp::WriteGpsPort(const uint8_t* data, size_t size) {
    // False when the port is absent, closed, or the write fails.
    return m_gpsPort && m_gpsPort->IsOpen() && m_gpsPort->Write(data, size);
}

bool CMapApp::WriteAuxPort(const uint8_t* data, size_t size) {
    return m_auxPort && m_auxPort->IsOpen() && m_auxPort->Write(data, size);
}

bool CMapApp::RunOptions() {
    // False until CreatePreferences has made the options object.
    return m_options && m_options->Run();
}

std::vector<WString> CMapApp::AddLayerDialog(HWND parent) {
    CAddLayersDlg dialog(parent);
    // Any dialog result other than IDOK yields an empty list.
    if (dialog.DoModal() != IDOK) return {};
    return dialog.m_result;
}

WString CMapApp::AddInternetServerDialog(HWND parent) {
    CAddServerDlg dialog(parent);
    if (dialog.DoModal() != IDOK) return {};
    return dialog.m_savedPath;
}

WString CMapApp::NewLayerDialog(HWND parent) {
    CMapDoc* doc = GetMapDocument();
    WString path;
    // The dialog gets the open map's coordinate system, or null when no map document is open.
    if (!RunNewShapefileDialog(parent, path, doc ? doc->GetMapCoordSys() : nullptr)) return {};
    return path;
}

void CMapApp::MapInformationDialog(HWND parent, CMapDoc* doc) {
    if (!RunMapInfoDialog(parent, doc)) return;
    // The document's title changed: the caption shows it only when redrawn.
    if (win::FrameWnd* frame = GetMainFrame()) frame->OnUpdateFrameTitle();
}

void CMapApp::ResetProgramFont() {
    // With no options object the program font is reset to null.
    SetProgramFont(m_options ? m_options->GetDialogFont() : nullptr);
}

void CMapApp::ShowHelp() {
    OpenHelpFile(GetMainWindow(), GetHelpFilePath());
}

int CMapApp::ExitInstance() {
    // The engine is stopped before forms and applets are deleted, so no script runs while they are
    // torn down.
    if (m_scriptHost) m_scriptHost->StopEngine();
    if (m_forms) m_forms->DeleteForms();
    if (m_scripting) m_scripting->DeleteFormsAndApplets();
    if (m_recentLayers) m_recentLayers->Save();
    m_recentLayers.reset();
    // The preferences are written only when the user applies the options.
    if (GetPreferences() == m_options.get()) SetPreferences(nullptr);
    SetProgramFont(nullptr);
    m_optionPages.reset();
    m_options.reset();
    ReleaseDatumTable();
    // The framework's pointer to the recent-file list is cleared before the list is saved and
    // destroyed.
    SetRecentFileList(nullptr);
    if (m_recentFiles) m_recentFiles->Save();
    m_recentFiles.reset();
    docTemplate_.reset();
    m_frame = nullptr;
    // Only now that the document and its extension layers are closed: no
    // entry point of a module runs after its termination.
    if (m_extensions) m_extensions->TerminateAll();
    if (m_instanceSink && IsWindow(m_instanceSink)) DestroyWindow(m_instanceSink);
    m_instanceSink = nullptr;
    UninstallProgramShellServices();
    return CWinAppExt::ExitInstance();
}

bool CMapApp::PreTranslateMessage(MSG* msg) {
    // The stylus point is recorded for every stylus message, even one that an extension then
    // consumes.
    if (IsStylusPointMessage(msg->message)) SetLastStylusPoint(msg->pt);
    if (m_extensions && m_extensions->PreTranslateMessage(msg)) return true;
    return CWinAppExt::PreTranslateMessage(msg);
}

win::Document* CMapApp::OpenDocumentFile(const WString& path) {
    // A document the framework opened that is not a CMapDoc also yields null.
    auto* doc = dynamic_cast<CMapDoc*>(CWinAppExt::OpenDocumentFile(path));
    if (!doc) return nullptr;
    if (IsMapDocumentPath(path)) {
        // A map without its own title keeps the title the framework gave it.
        if (!doc->GetMapTitle().empty()) doc->SetTitle(doc->GetMapTitle());
    } else {
        doc->SetTitle(GetLanguageModule()->LoadString(IDS_UNTITLED, true));
        doc->ClearPathName();
    }
    if (win::FrameWnd* frame = GetMainFrame()) frame->OnUpdateFrameTitle();
    return doc;
}

bool CMapApp::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
    (void)code;
    constexpr UINT kAbout = 57664;
    constexpr UINT kNew = 57600;
    if (id != kAbout && id != kNew) return false;
    // A non-null ui only asks whether the command is handled, so nothing runs; New is carried out
    // as an open with an empty path.
    if (ui) return true;
    if (id == kAbout)
        ShowAboutDialog();
    else
        OpenDocumentFile(WString());
    return true;
}

COptionsSheet* CMapApp::CreatePreferences() {
    // The pages are dropped before the sheet they were made from; a second call replaces both.
    m_optionPages.reset();
    m_options.reset();
    m_options = std::make_unique<COptionsSheet>();
    m_optionPages = std::make_unique<COptionPages>(*m_options, m_extensions);
    // The Tracklog page counts and clears the open map's tracklog.
    m_options->m_tracklogLayer = [this]() -> CTracklogLayer* {
        CMapDoc* doc = GetMapDocument();
        return doc ? &doc->GetLayers().GetTracklog() : nullptr;
    };
    // The Extensions page is there when at least one module is loaded.
    m_options->m_extensionsLoaded = [this] { return m_extensions && m_extensions->GetCount() > 0; };
    SetPreferences(m_options.get());
    return m_options.get();
}

void CMapApp::SelectLocaleResources() {
    // Does nothing until CreatePreferences has installed preferences.
    if (!GetPreferences()) return;
    GetLanguageModule()->LoadForLocale(GetPreferences()->Data().locale.lcid);
}

bool CMapApp::LoadConfiguration(WStringView path) {
    // The earlier configuration is dropped first, so every failed return below leaves m_config
    // null.
    m_config.reset();
    WString full(path);
    // A bare name such as "Zarnip.znx" becomes "<program folder>\Zarnip.znx"; a path with any
    // backslash is used as given.
    if (full.find(u'\\') == WString::npos) full = fs::GetProgramFolder() + u"\\" + full;
    if (!FileExists(full)) return false;  // none is normal

    auto config = std::make_unique<CConfigXmlFile>();
    CXmlDocument& doc = config->GetDocument();
    // A load that fails with no error code is reported as unreadable. One that fails with a code
    // falls through to the root check, which reports the parser's error text when no root was
    // built.
    if (!doc.LoadFile(full, GetPreferences()->GetAnsiCodePage()) && doc.GetErrorCode() == 0) {
        m_report.Add(Message(IDS_CONFIG_UNREADABLE, full));
        return false;
    }
    if (!doc.GetRoot()) {
        m_report.Add(Message(IDS_CONFIG_NOT_XML, full, doc.GetErrorText()));
        return false;
    }
    if (doc.GetRoot()->GetName() != CConfigXmlFile::kRootName) {
        m_report.Add(Message(IDS_CONFIG_WRONG_ROOT, full, doc.GetRoot()->GetName()));
        return false;
    }
    // Only a file that passes all three checks is kept.
    m_config = std::move(config);
    return true;
}

void CMapApp::RegisterSystemObjects(IScriptHost* host) {
    if (m_scripting)
        m_scripting->RegisterSystemObjects(host);
    else if (m_registerSystemObjects)
        m_registerSystemObjects(host);
}

void CMapApp::LoadApplets(const WString& folder) {
    if (m_scripting) m_scripting->LoadApplets(folder);
}

void CMapApp::CreateScriptHost(const CXmlNode* root) {
    // The host is made at most once; a failed start leaves it in place, and system objects are
    // registered only after the engine has started.
    if (!m_scriptHost) m_scriptHost = GetScriptServices()->CreateScriptHost();
    if (!m_scriptHost) return;
    WString language = RootScriptLanguage(root);
    // An empty language is passed to StartEngine as null.
    if (m_scriptHost->StartEngine(language.empty() ? nullptr : language.c_str()))
        RegisterSystemObjects(m_scriptHost.get());
}

bool CMapApp::ApplyConfiguration() {
    if (!m_config) {
        CreateScriptHost(nullptr);
        return false;
    }
    const CXmlNode* root = m_config->GetDocument().GetRoot();
    // The host is made here, ahead of CreateScriptHost, so that a debug configuration can give it
    // a heap before the engine starts.
    if (!m_scriptHost) m_scriptHost = GetScriptServices()->CreateScriptHost();
    if (m_scriptHost && m_config->IsDebug()) m_scriptHost->CreateHeap();
    CreateScriptHost(root);
    IScriptHost* host = m_scriptHost.get();
    // The root's SCRIPT elements run before FORMS, TOOLBARS and STATUSBAR are read. The toolbars'
    // own SCRIPT elements run before the toolbars load.
    if (host) host->RunScriptElements(root);
    if (const CXmlNode* config = FindConfigElement(root)) {
        if (const CXmlNode* forms = config->FindChild(u"FORMS"); forms && m_forms)
            m_forms->ReadForms(forms, GetPreferences()->Data().locale.lcid, host);
        if (const CXmlNode* toolbars = config->FindChild(u"TOOLBARS")) {
            if (host) host->RunScriptElements(toolbars);
            if (m_frame) m_frame->LoadToolbars(toolbars, host);
        }
        if (const CXmlNode* statusbar = config->FindChild(u"STATUSBAR"); statusbar && m_frame)
            m_frame->ApplyStatusBarConfig(statusbar);
        // System objects are bound last, after the forms and toolbars exist.
        LoadSystemObjects(host, config);
    }
    // Started is set even when there is no config element; InitInstance later moves the host to
    // Connected.
    if (host) host->SetScriptState(ScriptState::Started);
    return true;
}

bool CMapApp::LoadSystemObjects(IScriptHost* host, const CXmlNode* element) {
    if (!host || !element) return false;
    const CXmlNode* objects = element->FindChild(u"SYSTEMOBJECTS");
    if (!objects) return false;
    for (int i = 0; i < objects->GetChildCount(); ++i) {
        const CXmlNode* e = objects->GetChild(i);
        // The child's element name is also the name of the item its event attributes bind to.
        host->BindElementEvents(e, e->GetName().c_str());
    }
    return true;
}

void CMapApp::FreeConfiguration() {
    m_config.reset();
}

void CMapApp::ShowConfigurationReport() {
    // Each line is added under the heading and is also written to standard error.
    if (m_report.IsEmpty()) return;
    const CLanguageModule* language = GetLanguageModule();
    WString text = language->LoadString(IDS_CONFIG_PROBLEMS, true);
    for (const WString& line : m_report.Lines()) {
        text += u"\n" + line;
        std::fprintf(stderr, "zarnip: %s\n", text::ToUtf8(line).c_str());
    }
    WString caption = language->LoadString(IDR_MAINFRAME, true);
    // Only the part of the main frame string before its first line break is used as the caption.
    caption = caption.substr(0, caption.find(u'\n'));
    MessageBox(GetMainWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

namespace {
// Script text for the global host (WM_COPYDATA kind 1).
bool IsScriptFrame(const InstanceFrame& frame) {
    uint32_t kind = 0;
    // A frame of fewer than four bytes cannot hold the kind word, so it is never a script frame.
    if (frame.kind != kInstanceCopyData || frame.bytes.size() < 4) return false;
    std::memcpy(&kind, frame.bytes.data(), 4);
    return kind == 1;
}
}  // namespace

void CMapApp::DeliverInstanceFrames() {
    for (;;) {
        InstanceFrame frame;
        // A frame held back earlier is delivered before any new frame is taken, which keeps the
        // frames in the order they arrived.
        if (m_waitingFrame) {
            frame = std::move(*m_waitingFrame);
            m_waitingFrame.reset();
        } else if (!m_instance.TakeFrame(&frame)) {
            break;
        }
        // A script sent while another runs waits until that one has ended
        // or been stopped: run now it would run inside the other's modal
        // loop (its question whether to stop it, its message box). The
        // frames after it wait in the channel, in their order.
        if (IsScriptFrame(frame) && ScriptNestingDepth() > 0) {
            m_waitingFrame = std::move(frame);
            TestTrace("script waits");
            // The flag keeps a single wake-up queued, however many times delivery runs while the
            // script is still going.
            if (!m_frameWakeQueued) {
                m_frameWakeQueued = true;
                GetScriptServices()->RunAfterScripts([this, sink = m_instanceSink] {
                    m_frameWakeQueued = false;
                    // The sink may be gone by the time the scripts finish, so it is checked before
                    // anything is posted to it.
                    if (IsWindow(sink)) PostMessage(sink, WM_INSTANCE_FRAMES, 0, 0);
                });
            }
            return;
        }
        HWND main = GetMainWindow();
        // Without a main window the frame is discarded, not kept.
        if (!main) continue;
        if (frame.kind == kInstanceRaise) {
            ShowWindow(main, SW_SHOW);
            SetForegroundWindow(main);
            TestTrace("raised");
            // Empty bytes only raise the window; otherwise the bytes are the UTF-8 path to open.
            if (!frame.bytes.empty()) {
                // The file a second start was given (after the offer to save
                // a modified map).
                WString path = text::FromUtf8(std::string(frame.bytes.begin(), frame.bytes.end()));
                if (auto* doc = dynamic_cast<CMapDoc*>(OpenDocumentFile(path)))
                    TestTrace("opened " + text::ToUtf8(doc->GetTitle()));
            }
        } else if (frame.kind == kInstanceCopyData && frame.bytes.size() >= 4) {
            // The first four bytes are the kind and the rest is the payload, read with memcpy to
            // avoid assuming alignment. A 10-byte frame gives a cbData of 6 pointing just past the
            // kind; a 4-byte frame sends size 0 with a null pointer.
            uint32_t kind;
            std::memcpy(&kind, frame.bytes.data(), 4);
            COPYDATASTRUCT record;
            record.dwData = kind;
            record.cbData = static_cast<DWORD>(frame.bytes.size() - 4);
            record.lpData = record.cbData ? frame.bytes.data() + 4 : nullptr;
            // SendMessage runs the main window's handler before returning, so the frame's bytes
            // are still alive throughout the call.
            LRESULT handled = SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
            TestTrace("copydata " + std::to_string(kind) + " " + std::to_string(record.cbData) +
                      " " + std::to_string(handled));
        }
    }
}

LRESULT CMapApp::InstanceSinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INSTANCE_FRAMES) {
        // Only the current application's own sink is served; the message is swallowed for any
        // other window of this class.
        if (CMapApp* app = GetMapApp(); app && app->m_instanceSink == hwnd)
            app->DeliverInstanceFrames();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
