// Inside the "JScript" engine: the bridge between duktape values and
// automation values. Internal to platform/scripting.
//
// Side effects and safety rules (duktape reports errors with longjmp):
// - A function that may throw a duktape error ("Raw" in its name, and every
//   native callback) holds no C++ object with a destructor in its own frame
//   while it calls duktape; such objects live in the caller's frame, which is
//   protected by duk_safe_call (Protected below) or duk_pcall.
// - COM work (Invoke, conversions, strings) happens in helpers that make no
//   throwing duktape calls; natives collect their outcome in plain structs and
//   throw only once nothing with a destructor is alive.
// - Invoking a COM member can run script again (an event fired from inside a
//   member runs handlers in this or another engine): the value stack is left
//   balanced by every nested run.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/com.h"
#include "platform/scripting/duktape/zn_duk_config.h"

class InterfaceDesc;
class TableDispatch;
struct ITypeInfo;
struct MemberDesc;

namespace jscript {

class JsEngine;

struct TypedNames;

// A map from pointers (never null) to values, for the wrapper tables looked
// up on every host access: open addressing with linear probing, no
// allocation per entry.
template <class V>
class PtrMap {
public:
    V* Find(const void* key) {
        if (slots_.empty()) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & Mask()) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (!slots_[i].key) return nullptr;
        }
    }
    void Put(const void* key, V value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(key);
        while (slots_[i].key && slots_[i].key != key) i = (i + 1) & Mask();
        if (!slots_[i].key) ++count_;
        slots_[i] = Slot{key, value};
    }
    void Erase(const void* key) {
        if (slots_.empty()) return;
        size_t i = Home(key);
        while (slots_[i].key != key) {
            if (!slots_[i].key) return;
            i = (i + 1) & Mask();
        }
        slots_[i].key = nullptr;
        --count_;
        // Entries after the gap that belong before it move into it.
        for (size_t j = (i + 1) & Mask(); slots_[j].key; j = (j + 1) & Mask()) {
            const size_t home = Home(slots_[j].key);
            const bool fits = i <= j ? (home <= i || home > j) : (home <= i && home > j);
            if (fits) {
                slots_[i] = slots_[j];
                slots_[j].key = nullptr;
                i = j;
            }
        }
    }
    size_t Size() const { return count_; }
    // f(key, value) for every entry.
    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.key) f(s.key, s.value);
    }

private:
    struct Slot {
        const void* key = nullptr;
        V value{};
    };
    size_t Mask() const { return slots_.size() - 1; }
    size_t Home(const void* key) const {
        auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, Slot{});
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1) --shift_;
        count_ = 0;
        for (const Slot& s : old)
            if (s.key) Put(s.key, s.value);
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
    int shift_ = 64;
};

// What a wrapper knows of its object. Owned by the wrapper's target, freed by
// its finalizer.
struct WrapperRec {
    IDispatch* dispatch = nullptr;  // counted
    // The object as a TableDispatch, when it is one (held by dispatch).
    TableDispatch* table = nullptr;
    // While the wrapper is listed in the wrapper table: the object's
    // identity (its key there), the wrapper and its slot in the stash array.
    bool listed = false;
    IUnknown* identity = nullptr;
    void* proxy = nullptr;
    uint32_t slot = 0;
    void* target = nullptr;  // the wrapper's target (held by the wrapper)
    // Type information, asked for once: -1 not yet, else whether there is
    // any; typeInfo (counted) when it gives an interface description.
    int typed = -1;
    ITypeInfo* typeInfo = nullptr;
    // The object's interface description (from typeInfo, or the type table
    // of a table dispatch) and the names read on it; null when untyped.
    const InterfaceDesc* desc = nullptr;
    TypedNames* names = nullptr;
};

// A name scripts read on objects of one interface description: the member
// it found (its index, name and DISPID, checked again on every use).
struct MemberName {
    const void* key;  // the JS string as scripts wrote it (held in the stash)
    size_t index;
    WString member;
    DISPID dispid;
    bool isFunction;  // a method or a property that takes arguments
    // The member a property get of the DISPID calls, when it is a plain
    // getter of the description (InterfaceDesc::IsPlainGetter), else null.
    const MemberDesc* getter;
    // The heap's function for member calls o.m(...) of the DISPID, once
    // made (held by the heap's method array as long as the heap lives).
    void* call = nullptr;
};

// The names read on objects of one interface description.
struct TypedNames {
    std::vector<MemberName> known;
    // The description is a class's type table, made once and never changed:
    // a remembered member needs no second look.
    bool fixed = false;
    // Where a key was last put in known (+1), by a hash of the key: a hint
    // checked against the entry, so that a read finds its name without a
    // pass over the others.
    std::array<uint32_t, 32> hint{};
    static size_t HintOf(const void* key) {
        const auto bits = reinterpret_cast<uintptr_t>(key);
        return ((bits >> 4) ^ (bits >> 9)) & 31;
    }
    MemberName* Find(const void* key) {
        const uint32_t at = hint[HintOf(key)];
        if (at && at <= known.size() && known[at - 1].key == key) return &known[at - 1];
        for (MemberName& m : known)
            if (m.key == key) return &m;
        return nullptr;
    }
    void Rehint() {
        hint.fill(0);
        for (size_t i = 0; i < known.size(); ++i)
            hint[HintOf(known[i].key)] = static_cast<uint32_t>(i + 1);
    }
};

// Texts made from JS strings for members' text arguments, by the string
// (an engine heap pointer; the stash array argTextArray holds the string at
// the entry's place while it is here). A member borrows its arguments: it
// neither keeps nor frees them. An entry lent to calls in progress is
// neither used for another string nor let go of.
class ArgTextCache {
public:
    ArgTextCache() = default;
    ArgTextCache(const ArgTextCache&) = delete;
    ArgTextCache& operator=(const ArgTextCache&) = delete;
    ArgTextCache& operator=(ArgTextCache&& other) noexcept {
        entries_.swap(other.entries_);
        recent_.swap(other.recent_);
        return *this;
    }
    ~ArgTextCache() {
        for (Entry& e : entries_) SysFreeString(e.text);
    }
    // The text of the string at idx (key: the string, a heap pointer).
    // *place: the entry that lent it (give it back with Return), or -1 when
    // the caller owns the text. array: the stash array that holds cached
    // strings.
    BSTR Text(duk_context* ctx, duk_idx_t idx, const void* key, void* array, int* place);
    void Return(int place) {
        if (place >= 0) --entries_[static_cast<size_t>(place)].lent;
    }

private:
    static constexpr size_t kSets = 16;
    struct Entry {
        const void* key = nullptr;
        BSTR text = nullptr;
        uint32_t lent = 0;
    };
    std::array<Entry, kSets * 2> entries_{};  // set s: entries 2s and 2s + 1
    std::array<uint8_t, kSets> recent_{};     // the entry of each set used last
};

// The bridge's state of one heap.
struct BridgeState {
    // One wrapper per object identity, while anything but its wrapper holds
    // the object (SweepWrappersRaw forgets the rest).
    PtrMap<WrapperRec*> wrappers;
    // Every wrapper target of the heap (a duktape heap pointer) with its
    // record, until the target is finalized.
    PtrMap<WrapperRec*> targets;
    std::vector<uint32_t> freeSlots;
    // Wrappers nothing refers to but their stash slot, their object let go
    // of: given to the next objects that need one.
    std::vector<WrapperRec*> spare;
    // Stash slots a sweep is letting go of.
    std::vector<uint32_t> dropping;
    // A sweep's lists, kept between sweeps (a released object may run a
    // script that sweeps again: that one gets lists of its own).
    std::vector<IDispatch*> sweepReleased;
    std::vector<const void*> sweepUnlisted;
    uint32_t nextSlot = 0;
    size_t wrapperLimit = 256;
    // Objects of the heap stash the bridge uses all the time (held there).
    void* wrapperArray = nullptr;
    void* handler = nullptr;
    void* wrapperProto = nullptr;
    void* wrapperFinalizer = nullptr;
    // Property names of MemberName keys (a stash array holds them, so that
    // their addresses stay theirs) and how many there are.
    void* keyArray = nullptr;
    uint32_t keyCount = 0;
    std::unordered_map<const InterfaceDesc*, TypedNames> names;
    // The description asked for last and its names (entries of names stay
    // where they are).
    const InterfaceDesc* lastNamesDesc = nullptr;
    TypedNames* lastNames = nullptr;
    // Vtable pointers of table dispatches seen, each through the base that
    // is its own identity (see AsTableDispatch).
    std::array<std::pair<const void*, const std::type_info*>, 8> tableVptrs{};
    size_t nextTableVptr = 0;
    // The functions member calls o.m(...) get, one per DISPID: they call
    // the member on their `this` (held in the stash array methodArray).
    std::unordered_map<DISPID, void*> methods;
    void* methodArray = nullptr;
    // The DISPIDs of those functions, by their magic.
    std::vector<DISPID> methodIds;
    ArgTextCache argTexts;
    void* argTextArray = nullptr;
    // The wrapper PushDispatchRaw found last for an object already wrapped
    // (FinalizeWrapper forgets it before its record goes).
    WrapperRec* lastPushed = nullptr;
    // The wrapper given to a new object last: once nothing but the heap's
    // array refers to it and nothing but it holds its object, the next new
    // object takes it over (a loop that makes an object per round keeps
    // using one wrapper). Forgotten before a finalizer frees it.
    WrapperRec* lastNew = nullptr;
};

// The engine that owns a heap (null once the heap is gone).
JsEngine* EngineOf(duk_context* ctx);

// What the engine asks of the program (zn_jscript_hooks): reads of host
// objects (jscript_bridge.cpp) and date texts (jscript_dates.cpp).
int HostGetHook(void* ctx, void* handler, void* target, void* receiver, const zn_jscript_key* key);
int IsHostHandlerHook(void* ctx, void* handler);
int ParseDateHook(void* ctx, const char* text);

// Runs f(ctx) -> duk_ret_t under duk_safe_call. On failure the error value is
// left as the only result (nrets slots in total) and false is returned.
template <class F>
bool Protected(duk_context* ctx, F&& f, duk_idx_t nargs = 0, duk_idx_t nrets = 0) {
    using Fn = std::remove_reference_t<F>;
    if (!duk_check_stack(ctx, nrets + 16)) return false;
    duk_int_t rc = duk_safe_call(
        ctx, [](duk_context* c, void* ud) -> duk_ret_t { return (*static_cast<Fn*>(ud))(c); }, &f,
        nargs, nrets);
    return rc == DUK_EXEC_SUCCESS;
}

// Sets up the heap: the wrapper handler, the wrapper table, Enumerator.
// Throws (call protected).
void InstallBridgeRaw(duk_context* ctx);

// Runs the prelude (the built-ins written in script). Throws.
void InstallPreludeRaw(duk_context* ctx);

// Pushes a VARIANT as a JS value (objects as wrappers). Throws.
void PushVariantRaw(duk_context* ctx, const VARIANT* v);
// Pushes UTF-16 text as a JS string. Throws.
void PushTextRaw(duk_context* ctx, const WChar* s, size_t n);
// Reads the JS value at idx into *out (initialised first). JS objects other
// than wrappers become script-object dispatches. Throws.
void ToVariantRaw(duk_context* ctx, duk_idx_t idx, VARIANT* out);
// The SAFEARRAY a VBArray object holds (borrowed), or null.
SAFEARRAY* VBArrayOf(duk_context* ctx, duk_idx_t idx);
// Pushes a VBArray object that takes over psa. Throws.
void PushVBArrayRaw(duk_context* ctx, SAFEARRAY* psa);
// The IDispatch a wrapper stands for (borrowed), or null.
IDispatch* WrappedDispatch(duk_context* ctx, duk_idx_t idx);
// Throws a JS Error for a COM failure (with .number = hr). Never returns.
duk_ret_t ThrowComRaw(duk_context* ctx, HRESULT hr, const char* messageUtf8,
                      const char* sourceUtf8 = nullptr);

// ---- conditional compilation (jscript_conditional.cpp) ----
// What @cc_on and @set leave for later texts of the same engine.
struct CcState {
    CcState();
    bool on = false;
    std::map<WString, std::pair<double, bool>> vars;  // value, is a boolean
};
// Rewrites the conditional-compilation parts of code into plain script with
// the same lines. On a malformed directive: false, the classic error number
// and the 0-based line.
bool PreprocessConditional(WStringView code, CcState* state, WString* out, int* errorNumber,
                           uint32_t* errorLine);

// ---- errors (jscript_errors.cpp) ----
// The classic English text of an error number (5009, 1002, ...), or null.
const char* ClassicErrorText(int number);
// The text for a host failure that came without one: the classic text of a
// code in the script facility, the system text of a known code, else "".
std::string HostErrorText(HRESULT hr);
// The error type (DUK_ERR_*) for a host failure code.
int ErrorTypeForHResult(HRESULT hr);
// duktape's own error (name, message) as the classic number and text.
struct ClassicError {
    int32_t number = 0;
    std::string text;
};
ClassicError ClassifyEngineError(std::string_view name, std::string_view message);
// Hidden properties of error objects: the source given by a host's
// exception; the compiled text ("#id") and line where it was thrown.
extern const char* const kErrorSource;
extern const char* const kThrowFile;
extern const char* const kThrowLine;
// The built-ins written in script (jscript_prelude.cpp).
extern const char* const kPrelude;

// A JS string (CESU-8 bytes) as UTF-16.
WString TextOf(const char* s, size_t n);
// UTF-16 as CESU-8 (each unit on its own), the form duktape keeps strings
// and source in, so characters beyond the BMP stay two units long.
std::string ToCesu8(WStringView s);

// Outcome of a COM call made for a native callback (no destructor: natives
// keep it in their frame).
struct CallOutcome {
    CallOutcome() {
        message[0] = 0;
        source[0] = 0;
    }
    HRESULT hr = S_OK;
    VARIANT result;  // initialised by the helpers
    bool isFunction = false;
    DISPID dispid = 0;
    char message[400];  // UTF-8 description when hr failed
    char source[128];   // UTF-8 source of the host's exception, if any
};

// Property get of `name` on d: a value, or (isFunction) a member that must
// be called (methods and properties with arguments).
void GetMember(IDispatch* d, WStringView name, CallOutcome* out);
// The member (out->dispid, out->isFunction) for a name read on an object
// with the interface description desc, or a failure (out->hr). keyPtr is
// the name's JS string (key, n its bytes). kNew: a member of the
// description (desc->members[*index]) that may be remembered for keyPtr,
// once the string is held, by RememberName.
enum class NameLookup { kKnown, kNew, kAskAgain };
NameLookup FindTypedMember(TypedNames& names, IDispatch* d, const InterfaceDesc* desc,
                           const void* keyPtr, const char* key, size_t n, CallOutcome* out,
                           size_t* index, MemberName** known);
MemberName* RememberName(TypedNames& names, const InterfaceDesc* desc, size_t index,
                         const void* keyPtr, DISPID id, bool isFunction);
// A property's value; a member that is no property (or wants arguments)
// is a function to call (out->isFunction).
void GetOrFunction(IDispatch* d, DISPID id, CallOutcome* out);
// Whether the object gives type information.
bool HasTypeInfo(IDispatch* d);
// The member to call for `name` (no property read): isFunction and dispid.
void LookUpMethod(IDispatch* d, WStringView name, CallOutcome* out);
// Invoke with arguments in natural order.
// table: d as a table dispatch, when it is one; the member is then called
// on its table directly.
void InvokeMember(IDispatch* d, DISPID id, uint16_t flags, VARIANT* args, uint32_t count,
                  CallOutcome* out, TableDispatch* table = nullptr);

// Script-object dispatch over a JS value kept in the heap stash.
IDispatch* NewScriptObjectDispatch(JsEngine* engine, duk_context* ctx, duk_idx_t idx);
// For the global namespace dispatch and for handing JS objects to COM.
IDispatch* ScriptObjectFromStash(JsEngine* engine, uint32_t stashId);

}  // namespace jscript

#include <map>
#include <set>

#include "platform/com/script_memory.h"
#include "platform/scripting/engine_base.h"
#include "platform/scripting/script_poll.h"

namespace jscript {

class ScriptObjectDispatch;

class JsEngine final : public ScriptEngineBase {
public:
    JsEngine();
    duk_context* Context() const { return ctx_; }
    BridgeState& Bridge() { return bridge_; }
    // Stash slots for values held by C++ (script-object dispatches).
    uint32_t NewStashId() { return nextId_++; }
    // Script-object dispatches of this engine, by their IDispatch.
    void Track(IDispatch* key, ScriptObjectDispatch* d) { live_.emplace(key, d); }
    void Untrack(IDispatch* key) { live_.erase(key); }
    ScriptObjectDispatch* ScriptObjectOf(IDispatch* key) const {
        auto it = live_.find(key);
        return it == live_.end() ? nullptr : it->second;
    }
    // Accessor callbacks of names on the global members object.
    void GetGlobalName(WStringView name, bool isItem, CallOutcome* out);
    // The object of the named item at index (null if there is none now).
    IDispatch* ItemObjectAt(size_t index);
    void PutGlobalName(WStringView name, VARIANT* value, CallOutcome* out);
    // The name of the item at index now holds its object as a plain value.
    void ItemBecameValue(size_t index);
    // Forgets a compiled text (its code object is gone).
    void DropCode(uint32_t id);
    // Brackets every entry into script code (runs, evaluations, calls from
    // the host); a stop request lasts until the outermost one has returned.
    void EnterRun() { ++runDepth_; }
    void LeaveRun() {
        if (--runDepth_ <= 0) {
            runDepth_ = 0;
            stopping_ = false;
        }
    }
    // Bytes the heap holds (its allocator keeps the count).
    size_t& HeapBytes() { return heapBytes_; }
    // The time-out check (every few hundred instructions, and after a
    // large allocation): asks the site's interrupt poll whether the running
    // script may go on when the poll timer says so.
    bool ShouldStop();

protected:
    ~JsEngine() override;
    HRESULT Compile(const ScriptText& text, std::unique_ptr<CompiledCode>* out) override;
    HRESULT RunCode(CompiledCode& code) override;
    HRESULT Evaluate(const ScriptText& text, VARIANT* result) override;
    HRESULT CompileScriptlet(const ScriptText& body, WStringView item, WStringView event,
                             std::unique_ptr<CompiledCode>* out) override;
    HRESULT GetGlobalDispatch(IDispatch** out) override;
    void OnClose() override;
    void OnItemsCleared() override;

private:
    enum class Kind { kProgram, kFunction, kEval };
    HRESULT CompileAs(const ScriptText& text, Kind kind, uint32_t* id);
    // Reports the error value on top of the stack (and pops it).
    HRESULT ReportTopError(bool compiling, uint32_t textId);
    void SyncItems();
    void PredeclareVars(WStringView code);
    void DestroyHeap();

    duk_context* ctx_ = nullptr;
    uint32_t nextId_ = 1;
    std::map<uint32_t, ScriptText> texts_;
    // Compiled expressions by their text (and starting line).
    static constexpr size_t kMaxCachedExpressions = 256;
    std::map<WString, uint32_t> expressions_;
    std::unordered_map<IDispatch*, ScriptObjectDispatch*> live_;
    std::set<WString> memberNames_;  // names defined on the global members object
    size_t syncedItems_ = 0;
    std::vector<WString> valueItems_;  // item names that hold their object as a value
    int runDepth_ = 0;
    bool stopping_ = false;
    ScriptPollTimer pollTimer_;
    CcState cc_;
    size_t heapBytes_ = 0;
    BridgeState bridge_;
};

inline JsEngine* EngineOf(duk_context* ctx) {
    // The heap's user data is its engine; a heap being destroyed has none.
    auto* engine = static_cast<JsEngine*>(zn_jscript_heap_udata(ctx));
    return engine && engine->Context() ? engine : nullptr;
}

// EnterRun/LeaveRun for a scope. The heap counts its own memory: the
// strings and arrays made while script code runs are not counted again.
class RunScope {
public:
    explicit RunScope(JsEngine* e) : e_(e) { e_->EnterRun(); }
    ~RunScope() { e_->LeaveRun(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    JsEngine* e_;
    ScriptMemoryScope memory_{false};
};

}  // namespace jscript
