/*
 * Registers itself as the process's one scripting object and installs the tool-item and extension
 * factories. The map's data objects and script map site are installed only when none is set yet,
 * and flags record this so the destructor removes only what this object put in. The first
 * RegisterSystemObjects makes the script objects and hands them to each host as named items. Each
 * object keeps one reference until DeleteFormsAndApplets deletes the applets and then
 * ReleaseObjects unhooks every event source before releasing.
 */
#include "script/app/app_scripting.h"

#include "gps/aux_port.h"
#include "gps/gps.h"
#include "map/view/map_view.h"
#include "script/app/applets.h"
#include "script/app/script_application.h"
#include "script/app/script_aux.h"
#include "script/app/script_common_dialog.h"
#include "script/app/script_dlg.h"
#include "script/app/script_extensions.h"
#include "script/app/script_status_bar.h"
#include "script/app/script_timer.h"
#include "script/app/script_tool_bars.h"
#include "script/app/script_tool_item_object.h"
#include "script/map/map_script_objects.h"
#include "script/map/script_map_site.h"
#include "script/script_event.h"
#include "script/script_host.h"
#include "script/type_library.h"
#include "shell/app/map_app.h"
#include "shell/forms/forms.h"
#include "shell/frame/command_bars.h"

namespace {
IAppDataObjects* g_dataObjects = nullptr;
// Set by the constructor; the destructor clears it only while it still points at that object.
CAppScripting* g_scripting = nullptr;

// Nulls the field before calling Release, so anything reached while the object is being released
// already sees the field as empty; a second call does nothing.
template <class T>
void ReleaseInto(T*& object) {
    if (object) {
        T* o = object;
        object = nullptr;
        o->Release();
    }
}
}  // namespace

void SetAppDataObjects(IAppDataObjects* objects) {
    g_dataObjects = objects;
}
IAppDataObjects* GetAppDataObjects() {
    return g_dataObjects;
}

CAppScripting* CAppScripting::Get() {
    return g_scripting;
}

CAppScripting::CAppScripting(CGps* gps, CAuxPort* aux)
    : m_gps(gps),
      m_auxPort(aux),
      m_applets(std::make_unique<CApplets>()),
      m_toolItems(std::make_unique<CToolItemObjectFactory>()) {
    g_scripting = this;
    // Configured commands read from now on get their ToolItem objects here.
    SetToolItemObjectFactory(m_toolItems.get());
    CScriptExtensions::InstallFactories();
    // Only a missing set is filled in; a set installed earlier by other code is kept and never
    // removed here.
    if (!g_dataObjects) {
        SetAppDataObjects(&MapScriptObjects());
        m_installedDataObjects = true;
    }
    if (!GetScriptMapSite()) {
        SetScriptMapSite(&ProgramScriptMapSite());
        m_installedMapSite = true;
    }
}

CAppScripting::~CAppScripting() {
    DeleteFormsAndApplets();
    CScriptExtensions::RemoveFactories();
    SetToolItemObjectFactory(nullptr);
    // A site installed after this one by other code is left in place.
    if (m_installedMapSite && GetScriptMapSite() == &ProgramScriptMapSite())
        SetScriptMapSite(nullptr);
    if (m_installedDataObjects && g_dataObjects == &MapScriptObjects()) SetAppDataObjects(nullptr);
    if (g_scripting == this) g_scripting = nullptr;
}

void CAppScripting::CreateObjects() {
    // Set first and never cleared, so later registrations never create the objects again; after
    // ReleaseObjects, RegisterSystemObjects returns at the null application check and registers
    // nothing.
    m_created = true;
    m_application = CScriptApplication::Create(this);
    m_application->AddRef();
    if (g_dataObjects) {
        m_map = g_dataObjects->CreateMapObject();
        // The navigation object needs the map object, and the GPS object needs a receiver.
        if (m_map) m_navigation = g_dataObjects->GetNavigationObject(m_map);
        if (m_gps) m_gpsObject = g_dataObjects->GetGpsObject(m_gps);
    }
    // The view and the receiver fire their events on these; they hold no
    // count, and are told before the objects go.
    if (m_map) SetMapScriptObject(m_map);
    if (m_navigation) SetNavigationScriptObject(m_navigation);
    if (m_gps && m_gpsObject) m_gps->SetScriptObject(m_gpsObject);
    m_toolBars = CScriptToolBars::Create();
    m_toolBars->AddRef();
    m_statusBar = CScriptStatusBar::Create();
    m_statusBar->AddRef();
    m_commonDialog = CScriptCommonDialog::Create();
    m_commonDialog->AddRef();
    m_timer = CScriptTimer::Create();
    m_timer->AddRef();
    if (m_auxPort) {
        m_aux = CScriptAUX::Create(m_auxPort);
        m_aux->AddRef();
        // The port fires its events on the object; it holds no count.
        m_auxPort->SetScriptSource(m_aux);
    }
}

void CAppScripting::RegisterSystemObjects(IScriptHost* host) {
    if (!host) return;
    if (!m_created) CreateObjects();
    if (!m_application) return;  // released at exit
    host->AddNamedItem(u"Application", m_application, 14);
    if (m_map) host->AddNamedItem(u"Map", m_map, 14);
    if (m_navigation) host->AddNamedItem(u"Navigation", m_navigation, 14);
    if (m_gpsObject) host->AddNamedItem(u"GPS", m_gpsObject, 6);
    if (m_aux) host->AddNamedItem(u"AUX", m_aux, 6);
    host->AddNamedItem(u"CommonDialog", m_commonDialog, 14);
    host->AddNamedItem(u"ThisEvent", &ThisEvent(), 14);
}

IDispatch* CAppScripting::GetApplicationObject() {
    return m_application;
}

IScriptHost* CAppScripting::GetGlobalHost() const {
    // A host given by SetGlobalHost wins; otherwise the application's host, or null when there is
    // no application.
    if (m_globalHost) return m_globalHost;
    CMapApp* app = GetMapApp();
    return app ? app->GetScriptHost() : nullptr;
}

void CAppScripting::LoadApplets(const WString& folder) {
    // The host and global forms are read on every call, so SetGlobalHost and SetGlobalForms must
    // come first to reach the applets.
    m_applets->SetGlobal(GetGlobalHost(), m_globalForms);
    m_applets->LoadFolder(folder);
}

void CAppScripting::ReleaseObjects() {
    // The port is unhooked and the object detached before its release, so the port never fires on
    // a released object.
    if (m_auxPort) m_auxPort->SetScriptSource(nullptr);
    if (m_aux) m_aux->Detach();
    ReleaseInto(m_aux);
    // The timer is stopped before its last reference goes.
    if (m_timer) m_timer->Stop();
    ReleaseInto(m_timer);
    ReleaseInto(m_commonDialog);
    ReleaseInto(m_statusBar);
    ReleaseInto(m_toolBars);
    // The view's pointer is cleared only while it is still this object's, so one set by others
    // stays.
    if (m_navigation && GetNavigationScriptObject() == m_navigation)
        SetNavigationScriptObject(nullptr);
    if (m_map && GetMapScriptObject() == m_map) SetMapScriptObject(nullptr);
    if (m_gpsObject) {
        if (m_gps) m_gps->SetScriptObject(nullptr);
        if (g_dataObjects) g_dataObjects->DetachGpsObject(m_gpsObject);
    }
    ReleaseInto(m_gpsObject);
    ReleaseInto(m_navigation);
    ReleaseInto(m_map);
    // Detached before release, so any reference a script still holds no longer reaches this
    // object.
    if (m_application) m_application->Detach();
    ReleaseInto(m_application);
}

void CAppScripting::DeleteFormsAndApplets() {
    // Applets go first, while the objects their scripts may use still exist.
    m_applets->DeleteAll();
    ReleaseObjects();
}

void CAppScripting::ShowScriptWindow(HWND parent) {
    CScriptDlg dialog(parent);
    dialog.DoModal();
}
