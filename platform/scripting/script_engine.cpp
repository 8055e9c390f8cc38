/*
 * Keeps a process-wide, mutex-guarded map from lower-cased programmatic identifiers to a class
 * identifier and a factory, which CreateScriptEngine uses to make an engine and query it for an
 * interface. It also counts how deeply script runs nest on the user-interface thread.
 * EnterScriptNesting and LeaveScriptNesting must pair, a refusal past the limit stays noted until
 * taken or until the outermost leave, and live ScriptEntryHold scopes block every entry.
 */
#include "platform/scripting/script_engine.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/scripting/script_poll.h"

// Interface identifiers as the platform defines them.
const IID IID_IActiveScript = {
    0xBB1A2AE1, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID IID_IActiveScriptParse = {
    0xC7EF7658, 0xE1EE, 0x480E, {0x97, 0xEA, 0xD5, 0x2C, 0xB4, 0xD7, 0x6D, 0x17}};
const IID IID_IActiveScriptSite = {
    0xDB01A1E3, 0xA42B, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID IID_IActiveScriptSiteWindow = {
    0xD10F6761, 0x83E9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID IID_IActiveScriptError = {
    0xEAE1BA61, 0xA4ED, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID IID_IActiveScriptSiteInterruptPoll = {
    0x539698A0, 0xCDCA, 0x11CF, {0xA5, 0xEB, 0x00, 0xAA, 0x00, 0x47, 0xA0, 0x63}};

namespace {

struct Registration {
    CLSID clsid;
    ScriptEngineFactory factory;
};

struct Registry {
    std::mutex lock;
    std::map<WString, Registration> byName;  // lower-case names
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

void RegisterScriptEngine(WStringView progId, const CLSID& clsid, ScriptEngineFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // Folding to lower case makes lookups ignore case; registering a name again replaces its class
    // identifier and factory.
    r.byName[text::ToLower(progId)] = Registration{clsid, factory};
}

bool UnregisterScriptEngine(WStringView progId) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.byName.erase(text::ToLower(progId)) > 0;
}

bool ScriptEngineClsid(WStringView progId, CLSID* out) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byName.find(text::ToLower(progId));
    if (it == r.byName.end()) return false;
    if (out) *out = it->second.clsid;
    return true;
}

HRESULT CreateScriptEngine(WStringView progId, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ScriptEngineFactory factory = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.byName.find(text::ToLower(progId));
        if (it == r.byName.end()) return CLASS_E_CLASSNOTAVAILABLE;
        factory = it->second.factory;
    }
    // The lock is already released here, so a factory that itself registers or creates engines
    // does not deadlock on the non-recursive mutex.
    IUnknown* engine = nullptr;
    HRESULT hr = factory(&engine);
    if (FAILED(hr)) return hr;
    if (!engine) return E_FAIL;
    hr = engine->QueryInterface(iid, out);
    // The factory's own reference is dropped, so the caller holds only the reference
    // QueryInterface added.
    engine->Release();
    return hr;
}

// ---- nesting ----

namespace {
// Scripts run on the user-interface thread only; these are not guarded.
int g_nesting = 0;
uint64_t g_entriesAt[kMaxScriptNesting + 1] = {};  // by the depth an entry reached
bool g_refused = false;
void (*g_idleHook)() = nullptr;
int g_held = 0;
}  // namespace

ScriptEntryHold::ScriptEntryHold() {
    ++g_held;
}

ScriptEntryHold::~ScriptEntryHold() {
    --g_held;
}

bool ScriptEntriesHeld() {
    return g_held > 0;
}

bool EnterScriptNesting() {
    // Held back: no error of the script that waits.
    if (g_held > 0) return false;
    // At depth 48 one more entry is refused and the refusal noted, so g_entriesAt needs indices up
    // to 48 only.
    if (g_nesting >= kMaxScriptNesting) {
        g_refused = true;
        return false;
    }
    // Depth rises first, then the count at the new depth: an entry from idle counts in
    // g_entriesAt[1], the outermost count.
    ++g_entriesAt[++g_nesting];
    return true;
}

void LeaveScriptNesting() {
    // A leave at depth zero does nothing; returning to zero drops any refusal nobody took and runs
    // the idle hook.
    if (g_nesting > 0 && --g_nesting == 0) {
        g_refused = false;
        if (g_idleHook) g_idleHook();
    }
}

int ScriptNestingDepth() {
    return g_nesting;
}

uint64_t ScriptOutermostEntryCount() {
    return g_entriesAt[1];
}

uint64_t ScriptEntryCountAt(int depth) {
    // Depth 0 or anything above 48 answers 0 instead of indexing out of range.
    return depth >= 1 && depth <= kMaxScriptNesting ? g_entriesAt[depth] : 0;
}

bool TakeScriptNestingRefusal() {
    bool r = g_refused;
    g_refused = false;
    return r;
}

void SetScriptNestingIdleHook(void (*hook)()) {
    g_idleHook = hook;
}

namespace {
std::atomic<uint64_t> g_expressionCompiles{0};
}  // namespace

void CountScriptExpressionCompile() {
    ++g_expressionCompiles;
}
uint64_t ScriptExpressionCompileCount() {
    return g_expressionCompiles;
}
