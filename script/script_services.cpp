/*
 * Connects the rest of the program to the scripting layer. The constructor registers the event
 * coclass, checks the type registry, installs RunDeferred as the hook run when script nesting goes
 * idle, and publishes the forms' script objects; the destructor undoes the hook and the
 * publication. Clean-ups handed to RunAfterScripts run at once when no script is on the stack,
 * else wait in a process-wide list that RunDeferred drains. Most other methods forward to free
 * functions of the scripting layer.
 */
#include "script/script_services.h"

#include <cstdio>

#include "platform/scripting/script_engine.h"
#include "script/forms/form_script_objects.h"
#include "script/map/script_layer.h"
#include "script/script_binding.h"
#include "script/script_event.h"
#include "script/script_host.h"
#include "script/type_library.h"
#include "shell/app_services.h"

namespace {
// Clean-ups waiting for the outermost script or event to return.
std::vector<std::function<void()>>& Deferred() {
    static std::vector<std::function<void()>> d;
    return d;
}
}  // namespace

CScriptServices::CScriptServices() {
    // The event object is there from start-up; the other classes register
    // with their first object.
    RegisterScriptCoclass(CScriptEvent::Class());
    if (!CheckScriptTypeRegistry())
        std::fprintf(stderr, "zarnip: the script type library is incomplete\n");
    // From here on, leaving the outermost script runs the clean-ups that RunAfterScripts held
    // back.
    SetScriptNestingIdleHook(&CScriptServices::RunDeferred);
    // Forms read from now on publish the forms' script objects.
    SetFormScriptObjects(&CFormScriptObjects::Instance());
}

CScriptServices::~CScriptServices() {
    // The hook goes first so nothing calls RunDeferred after this object is gone; the drain that
    // follows runs what is still waiting instead of dropping it.
    SetScriptNestingIdleHook(nullptr);
    RunDeferred();
    // Clears the publication only when it is still this instance, leaving one set by someone else
    // in place.
    if (GetFormScriptObjects() == &CFormScriptObjects::Instance()) SetFormScriptObjects(nullptr);
}

void CScriptServices::RunDeferred() {
    // A clean-up may defer another; run until none is left.
    while (!Deferred().empty()) {
        // Swapping the list out lets a running clean-up push new ones without disturbing this
        // loop; those are picked up on the next pass of the while.
        std::vector<std::function<void()>> now;
        now.swap(Deferred());
        for (auto& f : now) f();
    }
}

void CScriptServices::FireScriptEvent(IDispatch* source, int eventId, bool clearResult, int id) {
    FireScriptEventNow(source, eventId, clearResult, id);
}

IDispatch* CScriptServices::CreateLayerObject(CLayer* layer) {
    // A null layer gets a plain script object instead of a layer object.
    if (!layer) return CreatePlainScriptObject();
    CScriptLayer* object = CScriptLayer::Create(layer);
    // Objects start with a count of 0, so this AddRef is the reference handed to the caller.
    object->AddRef();
    return object;
}

void CScriptServices::DetachLayerObject(IDispatch* object) {
    // Any object that is not a layer object is left alone.
    if (ComPtr<CScriptLayer> layer = CScriptLayer::From(object)) layer->Detach();
}

std::unique_ptr<IScriptHost> CScriptServices::CreateScriptHost() {
    return std::make_unique<CScriptHost>();
}

bool CScriptServices::HasEventAttributes(const CXmlNode* element, const WChar* prefix) {
    return ::HasEventAttributes(element, prefix);
}

bool CScriptServices::GetScriptLanguage(const CXmlNode* element, WString& language) {
    return ::GetScriptLanguage(element, language);
}

void CScriptServices::RegisterSystemObjects(IScriptHost* host) {
    if (m_appScripting && host) m_appScripting->RegisterSystemObjects(host);
}

void CScriptServices::RunAfterScripts(std::function<void()> cleanUp) {
    if (!cleanUp) return;
    // With no script running the clean-up runs right away, so callers need not know whether they
    // are inside a script.
    if (ScriptNestingDepth() == 0) {
        cleanUp();
        return;
    }
    Deferred().push_back(std::move(cleanUp));
}

void CScriptServices::SetEventResultBool(bool result) {
    ::SetEventResultBool(result);
}

void CScriptServices::ResetEventState() {
    ::ResetEventState();
}

bool CScriptServices::GetEventResultBool(bool clear) {
    return ::GetEventResultBool(clear);
}

UINT CScriptServices::GetEventMessageType() {
    return static_cast<UINT>(ThisEvent().MessageType());
}

WString CScriptServices::GetEventMessageText() {
    return ThisEvent().MessageText();
}
