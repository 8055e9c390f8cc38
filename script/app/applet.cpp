/*
 * Loads an applet from an XML file whose root is named Zarnip and which holds an APPLET element.
 * Setup builds the applet's script object and picks its host: a global applet runs in the shared
 * global host, any other in a host of its own that gets the system objects and forms from the
 * layer forms factory. Scripts, event bindings, toolbars and forms follow in that order. Start
 * then connects an own host and fires an event on the applet object, stopping the engine when the
 * script interrupted.
 */
#include "script/app/applet.h"

#include "core/language_module.h"
#include "core/xml_node.h"
#include "map/layers/shape_layer.h"
#include "map/services/preferences.h"
#include "platform/com/objects.h"
#include "script/app/app_scripting.h"
#include "script/app/script_applet.h"
#include "script/forms/form_script_objects.h"
#include "script/script_binding.h"
#include "script/script_event.h"
#include "script/script_host.h"
#include "shell/forms/forms.h"
#include "shell/frame/command_bars.h"
#include "shell/frame/main_frame.h"

namespace {

// A boolean attribute as applets write it: true when it begins with "t".
bool FlagAttribute(const CXmlNode* element, WStringView name) {
    WString v = element->GetAttribute(name);
    // "True" and "t" give true; "false", "yes" and an empty value give false.
    return !v.empty() && (v[0] == u't' || v[0] == u'T');
}

// The locale of a LOCALE element: decimal, or hexadecimal after "0x".
DWORD LocaleAttribute(const CXmlNode* locale, DWORD def) {
    WString v = locale->GetAttribute(u"lcid");
    if (v.empty()) return def;
    // "0x409" parses as hexadecimal 409, that is 1033; "0x" alone is only two characters and falls
    // to the decimal parse.
    if (v.size() > 2 && v[0] == u'0' && (v[1] == u'x' || v[1] == u'X'))
        return static_cast<DWORD>(text::ParseULong(WStringView(v).substr(2), nullptr, 16));
    return static_cast<DWORD>(text::ParseLong(WStringView(v)));
}

WString FileNameOf(const WString& path) {
    // Either separator counts: "C:\maps/a.xml" gives "a.xml", and a path with none is returned
    // whole; FolderOf gives an empty folder then.
    size_t slash = path.find_last_of(u"\\/");
    return slash == WString::npos ? path : path.substr(slash + 1);
}

WString FolderOf(const WString& path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == WString::npos ? WString() : path.substr(0, slash);
}

}  // namespace

CApplet::CApplet() = default;

CApplet::~CApplet() {
    // The applet's forms and engine go before its object: their handlers
    // may still hold it.
    m_ownForms.reset();
    // The engine stops before the object is detached and released; the host itself goes last.
    if (m_ownHost) m_ownHost->StopEngine();
    if (m_object) {
        m_object->Detach();
        m_object->Release();
    }
    m_ownHost.reset();
}

std::unique_ptr<CApplet> CApplet::Load(IScriptHost* globalHost, CForms* globalForms,
                                       const WString& path) {
    CMainFrame* frame = CMainFrame::GetMainFrame();
    // Without a main frame, no toolbars are loaded.
    return Load(globalHost, globalForms, path, frame ? frame->GetCommandBars() : nullptr);
}

std::unique_ptr<CApplet> CApplet::Load(IScriptHost* globalHost, CForms* globalForms,
                                       const WString& path, CCommandBars* bars) {
    CXmlDocument doc;
    if (!doc.LoadFile(path, GetPreferences()->GetAnsiCodePage())) return nullptr;
    const CXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != u"Zarnip") return nullptr;
    // Searched depth-first, so APPLET need not be a direct child of the root.
    const CXmlNode* applet = FindElementDepthFirst(root, u"APPLET");
    if (!applet) return nullptr;
    std::unique_ptr<CApplet> a(new CApplet);
    // On failure the partly built applet is destroyed through its destructor, which tears down
    // whatever Setup made.
    if (!a->Setup(globalHost, globalForms, root, applet, path, bars)) return nullptr;
    return a;
}

bool CApplet::Setup(IScriptHost* globalHost, CForms* globalForms, const CXmlNode* root,
                    const CXmlNode* applet, const WString& path, CCommandBars* bars) {
    m_object = CScriptApplet::Create(this);
    m_object->AddRef();
    // The preferences' locale is the default; a LOCALE child overrides it.
    m_lcid = GetPreferences()->Data().locale.lcid;
    if (const CXmlNode* locale = applet->FindChild(u"LOCALE"))
        m_lcid = LocaleAttribute(locale, m_lcid);
    m_rightToLeft = IsRightToLeftLanguage(m_lcid);
    m_path = path;
    m_name = applet->GetAttribute(u"name");
    if (m_name.empty()) m_name = FileNameOf(path);
    m_global = FlagAttribute(applet, u"global");
    m_globalHost = globalHost;
    m_globalForms = globalForms;

    // A global applet uses the global host, which may be null; then no scripts run and no events
    // are bound.
    IScriptHost* host = globalHost;
    if (!m_global) {
        m_ownHost = std::make_unique<CScriptHost>();
        if (FlagAttribute(root, u"debug")) m_ownHost->CreateHeap();
        m_ownHost->SetLocale(m_lcid);
        // The applet's engine speaks the language of its first SCRIPT that
        // names one, as a layer file's does; else VBScript.
        WString language;
        GetScriptLanguage(root, language);
        if (!m_ownHost->StartEngine(language.empty() ? nullptr : language.c_str())) return false;
        m_ownHost->AddNamedItem(u"Applet", m_object, 6);
        // This may be the first registration, which creates the system objects.
        if (CAppScripting* scripting = CAppScripting::Get())
            scripting->RegisterSystemObjects(m_ownHost.get());
        if (LayerFormsFactory factory = GetLayerFormsFactory())
            m_ownForms = factory(m_ownHost.get());
        host = m_ownHost.get();
    }
    if (host) {
        // The root's scripts run before any binding, so the handlers they define exist when events
        // are bound.
        host->RunScriptElements(root);
        // A global applet's event attributes stay unbound: the global host
        // has no "Applet" item to bind them to.
        if (m_global)
            host->RunScriptElements(applet);
        else
            host->BindElementEvents(applet, u"Applet");
    }
    // Toolbars, as TOOLBAR children of APPLET or of its TOOLBARS.
    if (bars) {
        const WString folder = FolderOf(path);
        // Toolbars directly under APPLET load first, then those of each TOOLBARS child after that
        // child's own scripts have run.
        bars->LoadToolbars(applet, host, folder);
        for (int i = 0; i < applet->GetChildCount(); ++i) {
            const CXmlNode* child = applet->GetChild(i);
            if (child->GetName() != u"TOOLBARS") continue;
            if (host) host->RunScriptElements(child);
            bars->LoadToolbars(child, host, folder);
        }
    }
    if (const CXmlNode* forms = applet->FindChild(u"FORMS")) {
        // A global applet without global forms, or an own-host applet without a forms factory,
        // reads no forms.
        if (m_global && m_globalForms)
            m_globalForms->ReadForms(forms, m_lcid, host);
        else if (m_ownForms)
            m_ownForms->ReadForms(forms, m_lcid);
    }
    if (host) {
        if (const CXmlNode* objects = applet->FindChild(u"SYSTEMOBJECTS"))
            for (int i = 0; i < objects->GetChildCount(); ++i) {
                const CXmlNode* e = objects->GetChild(i);
                // Each child's element name is the item it binds to; a child named GPS binds its
                // events to the host's GPS item.
                host->BindElementEvents(e, e->GetName().c_str());
            }
    }
    return true;
}

bool CApplet::Start() {
    // A global applet's code runs when the global host connects at the end
    // of start-up, and it has no events of its own.
    if (m_global || !m_ownHost) return true;
    // Any rise in the interrupt count, while connecting or in the event, fails the start and stops
    // the engine.
    const int stopped = m_ownHost->InterruptCount();
    m_ownHost->SetScriptState(ScriptState::Connected);
    if (m_ownHost->InterruptCount() == stopped) FireScriptEventNow(m_object, 3, true, 0);
    if (m_ownHost->InterruptCount() == stopped) return true;
    m_ownHost->StopEngine();
    return false;
}

IScriptHost* CApplet::GetHost() const {
    return m_global ? m_globalHost : m_ownHost.get();
}

IDispatch* CApplet::GetScriptObject(bool add) {
    // With add set, the caller receives its own reference and must release it.
    if (m_object && add) m_object->AddRef();
    return m_object;
}

HRESULT CApplet::GetFormsObject(IDispatch** out) {
    // The own forms are passed only when they are a CForms; otherwise null is passed.
    return GetFormsScriptObject(m_global ? m_globalForms : dynamic_cast<CForms*>(m_ownForms.get()),
                                out);
}

void CApplet::Execute(const WString& text) {
    // Without a host the text is not run.
    if (IScriptHost* host = GetHost()) host->ExecuteScriptText(text.c_str());
}
