// The bridge between duktape values and automation values: wrappers for
// IDispatch (a callable Proxy per object, one per object identity), VARIANT
// conversions, the Enumerator object, and IDispatch over script objects.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/com/objects.h"
#include "platform/scripting/automation_objects.h"
#include "platform/scripting/jscript_internal.h"

#define ZN_HIDDEN(name) DUK_HIDDEN_SYMBOL(name)

namespace jscript {

namespace {

// Hidden keys are literals, so that duktape finds their strings through its
// literal cache (duk_get_prop_literal) instead of hashing them on every use.
constexpr char kDisp[] = ZN_HIDDEN("disp");   // on wrapper targets: the WrapperRec*
constexpr char kWho[] = ZN_HIDDEN("w");       // on member functions: the wrapper
constexpr char kId[] = ZN_HIDDEN("id");       // on member functions: the DISPID
const char* const kEnum = ZN_HIDDEN("enum");  // on Enumerator objects: the state
const uint32_t kMaxArgs = 32;

// ---------------------------------------------------------------- helpers without duktape

BSTR BstrFromJs(const char* s, size_t n) {
    // ASCII text, the usual case, widens as it is.
    size_t i = 0;
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == n) {
        BSTR b = SysAllocStringLen(nullptr, static_cast<uint32_t>(n));
        if (b)
            for (i = 0; i < n; ++i) b[i] = static_cast<WChar>(s[i]);
        return b;
    }
    WString w = TextOf(s, n);
    return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

void SetMessage(CallOutcome* out, WStringView text) {
    std::string m = text::ToUtf8(text);
    std::snprintf(out->message, sizeof out->message, "%s", m.c_str());
}

// JS time values are UTC milliseconds; OLE dates are wall-clock local time.
DATE OleFromJsTime(double ms) {
    double secs = std::floor(ms / 1000.0);
    time_t t = static_cast<time_t>(secs);
    tm parts{};
    localtime_r(&t, &parts);
    DATE d = 0;
    DateFromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, &d);
    return d;
}

double JsTimeFromOle(DATE d) {
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(d, &st)) return NAN;
    tm parts{};
    parts.tm_year = st.wYear - 1900;
    parts.tm_mon = st.wMonth - 1;
    parts.tm_mday = st.wDay;
    parts.tm_hour = st.wHour;
    parts.tm_min = st.wMinute;
    parts.tm_sec = st.wSecond;
    parts.tm_isdst = -1;
    return static_cast<double>(mktime(&parts)) * 1000.0;
}

void PutMember(IDispatch* d, WStringView name, VARIANT* value, CallOutcome* out) {
    VariantInit(&out->result);
    DISPID id;
    out->hr = GetDispId(d, name, &id);
    if (FAILED(out->hr)) {
        SetMessage(out, DescribeHResult(out->hr));
        return;
    }
    const VARIANT* v = VariantDeref(value);
    if (v->vt == VT_DISPATCH) {
        InvokeMember(d, id, DISPATCH_PROPERTYPUTREF, value, 1, out);
        if (out->hr != DISP_E_MEMBERNOTFOUND) return;
    }
    InvokeMember(d, id, DISPATCH_PROPERTYPUT, value, 1, out);
}

struct EnumState {
    IEnumVARIANT* e;
    VARIANT current;
    bool atEnd;
};

void Fetch(EnumState* s) {
    VariantClear(&s->current);
    uint32_t got = 0;
    HRESULT hr = s->e ? s->e->Next(1, &s->current, &got) : S_FALSE;
    s->atEnd = hr != S_OK || got != 1;
}

}  // namespace

WString TextOf(const char* s, size_t n) {
    return text::FromUtf8(std::string_view(s, n));
}

namespace {
void FinishCall(HRESULT hr, EXCEPINFO* excep, ComVariant* result, CallOutcome* out);
bool WantsCall(HRESULT hr);
}  // namespace

void InvokeMember(IDispatch* d, DISPID id, uint16_t flags, VARIANT* args, uint32_t count,
                  CallOutcome* out, TableDispatch* table) {
    VariantInit(&out->result);
    out->isFunction = false;
    EXCEPINFO ei{};
    ComVariant result;
    // Arguments go last first; a put names its value.
    VARIANT reversed[kMaxArgs];
    if (count > kMaxArgs) {
        ClearExcepInfo(&ei);
        out->hr = DISP_E_BADPARAMCOUNT;
        std::snprintf(out->message, sizeof out->message, "%s", HostErrorText(out->hr).c_str());
        return;
    }
    for (uint32_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];  // borrowed
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS dp{count ? reversed : nullptr, isPut ? &put : nullptr, count, isPut ? 1u : 0u};
    uint32_t argErr = 0;
    // A table dispatch's Invoke is its table's on its instance.
    HRESULT hr = table ? table->TypeTable().Invoke(table->TableInstance(), id, flags, &dp, &result,
                                                   &ei, &argErr)
                       : d->Invoke(id, IID_NULL, LOCALE_EN_US, flags, &dp, &result, &ei, &argErr);
    FinishCall(hr, &ei, &result, out);
}

namespace {

void FinishOtherCall(HRESULT hr, bool refused, EXCEPINFO* excep, ComVariant* result,
                     CallOutcome* out);

// A member's answer (hr, its exception record and result) as the outcome.
// Most answers are plain successes: those take no more than they need.
void FinishCall(HRESULT hr, EXCEPINFO* excep, ComVariant* result, CallOutcome* out) {
    const bool refused = TakeScriptNestingRefusal();
    if (hr == S_OK && !refused && !excep->bstrSource && !excep->bstrDescription &&
        !excep->bstrHelpFile) {
        out->hr = S_OK;
        out->result = result->Detach();
        return;
    }
    FinishOtherCall(hr, refused, excep, result, out);
}

// The rest: failures, exception records to free, a refused nesting.
void FinishOtherCall(HRESULT hr, bool refused, EXCEPINFO* excep, ComVariant* result,
                     CallOutcome* out) {
    EXCEPINFO& ei = *excep;
    // An entry the member made was refused for nesting too deep: the error
    // is the calling script's.
    if (refused) {
        ClearExcepInfo(&ei);
        hr = SCRIPT_E_NESTING;
    }
    if (hr == DISP_E_EXCEPTION) {
        if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
        hr = ei.scode ? ei.scode : MakeScriptError(ei.wCode);
        WStringView desc = BstrView(ei.bstrDescription);
        if (desc.empty())
            std::snprintf(out->message, sizeof out->message, "%s", HostErrorText(hr).c_str());
        else
            SetMessage(out, desc);
        std::string src = text::ToUtf8(BstrView(ei.bstrSource));
        std::snprintf(out->source, sizeof out->source, "%s", src.c_str());
    } else if (FAILED(hr)) {
        std::snprintf(out->message, sizeof out->message, "%s", HostErrorText(hr).c_str());
    }
    if (ei.bstrSource || ei.bstrDescription || ei.bstrHelpFile) ClearExcepInfo(&ei);
    out->hr = hr;
    if (SUCCEEDED(hr)) out->result = result->Detach();
}

// A getter's failure that means the member is to be called instead.
bool WantsCall(HRESULT hr) {
    return hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT ||
           hr == DISP_E_PARAMNOTOPTIONAL;
}

}  // namespace

// Methods, and properties that take arguments, are called as functions.
bool CalledAsFunction(const InterfaceDesc& desc, DISPID id) {
    const MemberDesc* get = desc.Find(id, INVOKE_PROPERTYGET);
    const MemberDesc* fn = desc.Find(id, INVOKE_FUNC);
    return (!get && fn) || (get && get->RequiredCount() > 0);
}

// A property's value; a member that is no property (or wants arguments)
// is a function to call.
void GetOrFunction(IDispatch* d, DISPID id, CallOutcome* out) {
    InvokeMember(d, id, DISPATCH_PROPERTYGET, nullptr, 0, out);
    if (WantsCall(out->hr)) {
        out->hr = S_OK;
        out->isFunction = true;
    }
}

namespace {

// The end of a plain getter's call that was no plain success: its value is
// in out->result.
void FinishTableGet(HRESULT hr, bool refused, EXCEPINFO* ei, CallOutcome* out) {
    ComVariant result;
    *result.Receive() = out->result;
    VariantInit(&out->result);
    FinishOtherCall(hr, refused, ei, &result, out);
    if (WantsCall(out->hr)) {
        out->hr = S_OK;
        out->isFunction = true;
    }
}

// Calls a plain getter of a table dispatch's table (table: t's TypeTable())
// on the object, without looking it up again, for its value in *v (empty
// before). Answers whether that was a plain success, as most reads are;
// else *hr, *refused and *ei are for FinishTableGet.
inline bool CallTableGetter(TableDispatch* t, const InterfaceDesc& table, const MemberDesc& getter,
                            VARIANT* v, EXCEPINFO* ei, HRESULT* hr, bool* refused) {
    *hr = table.InvokeGetter(t->TableInstance(), getter, v, ei);
    *refused = TakeScriptNestingRefusal();
    return *hr == S_OK && !*refused && !ei->bstrSource && !ei->bstrDescription && !ei->bstrHelpFile;
}

// A property's value from a plain getter of a table dispatch's table.
inline void GetFromTable(TableDispatch* t, const InterfaceDesc& table, const MemberDesc& getter,
                         CallOutcome* out) {
    VariantInit(&out->result);
    out->isFunction = false;
    EXCEPINFO ei{};
    HRESULT hr;
    bool refused;
    if (CallTableGetter(t, table, getter, &out->result, &ei, &hr, &refused)) {
        out->hr = S_OK;
        return;
    }
    FinishTableGet(hr, refused, &ei, out);
}

}  // namespace

void GetMember(IDispatch* d, WStringView name, CallOutcome* out) {
    VariantInit(&out->result);
    out->isFunction = false;
    DISPID id;
    out->hr = GetDispId(d, name, &id);
    if (FAILED(out->hr)) return;
    out->dispid = id;
    uint32_t count = 0;
    ComPtr<ITypeInfo> ti;
    if (SUCCEEDED(d->GetTypeInfoCount(&count)) && count &&
        SUCCEEDED(d->GetTypeInfo(0, LOCALE_EN_US, ti.Receive())) && ti && ti->GetInterfaceDesc()) {
        if (CalledAsFunction(*ti->GetInterfaceDesc(), id)) {
            out->isFunction = true;
            return;
        }
    }
    GetOrFunction(d, id, out);
}

namespace {
// Whether two texts are the same, unit for unit (compared as bytes).
bool SameText(const WString& a, const WString& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(WChar)) == 0;
}
}  // namespace

NameLookup FindTypedMember(TypedNames& names, IDispatch* d, const InterfaceDesc* desc,
                           const void* keyPtr, const char* key, size_t n, CallOutcome* out,
                           size_t* index, MemberName** known) {
    VariantInit(&out->result);
    out->isFunction = false;
    out->hr = S_OK;
    *known = nullptr;
    if (MemberName* found = names.Find(keyPtr)) {
        const MemberName& m = *found;
        // Still the member it was (the description is looked at afresh).
        if (names.fixed ||
            (m.index < desc->members.size() && desc->members[m.index].dispid == m.dispid &&
             SameText(desc->members[m.index].name, m.member))) {
            out->dispid = m.dispid;
            out->isFunction = m.isFunction;
            *known = found;
            return NameLookup::kKnown;
        }
    }
    const WString name = TextOf(key, n);
    DISPID id;
    out->hr = GetDispId(d, name, &id);
    if (FAILED(out->hr)) return NameLookup::kAskAgain;
    out->dispid = id;
    out->isFunction = CalledAsFunction(*desc, id);
    // Remembered when the description gives the same member; names the
    // object answers on its own are asked again every time.
    for (size_t i = 0; i < desc->members.size(); ++i) {
        const MemberDesc& m = desc->members[i];
        if (!text::EqualsNoCase(m.name, name)) continue;
        if (m.dispid != id) break;
        *index = i;
        return NameLookup::kNew;
    }
    return NameLookup::kAskAgain;
}

MemberName* RememberName(TypedNames& names, const InterfaceDesc* desc, size_t index,
                         const void* keyPtr, DISPID id, bool isFunction) {
    auto& known = names.known;
    auto same = [&](const MemberName& e) { return e.key == keyPtr; };
    known.erase(std::remove_if(known.begin(), known.end(), same), known.end());
    const MemberDesc* getter = isFunction ? nullptr : desc->Find(id, INVOKE_PROPERTYGET);
    if (getter && !InterfaceDesc::IsPlainGetter(*getter)) getter = nullptr;
    known.push_back(MemberName{keyPtr, index, desc->members[index].name, id, isFunction, getter});
    names.Rehint();
    return &known.back();
}

bool HasTypeInfo(IDispatch* d) {
    uint32_t count = 0;
    return SUCCEEDED(d->GetTypeInfoCount(&count)) && count > 0;
}

void LookUpMethod(IDispatch* d, WStringView name, CallOutcome* out) {
    VariantInit(&out->result);
    out->isFunction = true;
    out->hr = GetDispId(d, name, &out->dispid);
}

// ---------------------------------------------------------------- IDispatch over script objects

class ScriptObjectDispatch final : public UntypedDispatch {
public:
    ScriptObjectDispatch(JsEngine* engine, uint32_t id) : engine_(engine), id_(id) {
        engine_->Track(this, this);
    }
    void Detach() { engine_ = nullptr; }
    JsEngine* Engine() const { return engine_; }
    uint32_t Id() const { return id_; }
    bool Answers(REFIID iid) const override { return iid == IID_IDispatch; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID,
                          DISPID* ids) override {
        if (!names || !ids || !count) return E_INVALIDARG;
        if (!engine_) return E_UNEXPECTED;
        WString name = names[0] ? WString(names[0]) : WString();
        for (uint32_t i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        // Script names are case-sensitive; a caller from a case-insensitive
        // language finds an exact match first, then any spelling.
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) return ids[0] = static_cast<DISPID>(i + 1), S_OK;
        std::string key = text::ToUtf8(name);
        std::string found;
        bool has = false;
        duk_context* ctx = engine_->Context();
        bool ok = Protected(
            ctx,
            [&](duk_context* c) -> duk_ret_t {
                PushSelfRaw(c);
                has = duk_has_prop_lstring(c, -1, key.data(), key.size());
                if (!has) {
                    duk_enum(c, -1, DUK_ENUM_INCLUDE_NONENUMERABLE);
                    while (duk_next(c, -1, 0)) {
                        duk_size_t n;
                        const char* k = duk_get_lstring(c, -1, &n);
                        if (k && !has && text::CompareNoCaseA(std::string_view(k, n), key) == 0) {
                            found.assign(k, n);
                            has = true;
                        }
                        duk_pop(c);
                    }
                }
                return 0;
            },
            0, 1);
        duk_pop(ctx);
        if (!ok || !has) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        if (!found.empty()) name = text::FromUtf8(found);
        names_.push_back(name);
        ids[0] = static_cast<DISPID>(names_.size());
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, uint32_t*) override {
        if (result) VariantInit(result);
        if (!engine_) return E_UNEXPECTED;
        if (id != DISPID_VALUE && (id < 1 || static_cast<size_t>(id) > names_.size()))
            return DISP_E_MEMBERNOTFOUND;
        std::string name = id == DISPID_VALUE ? std::string() : text::ToUtf8(names_[id - 1]);
        uint32_t argc = params ? params->cArgs : 0;
        if (argc > kMaxArgs) return DISP_E_BADPARAMCOUNT;
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (put && (argc < 1 || name.empty())) return DISP_E_MEMBERNOTFOUND;
        VARIANT value;
        VariantInit(&value);
        bool notCallable = false;
        duk_context* ctx = engine_->Context();
        ComPtr<IDispatch> keep(this);
        RunScope run(engine_);
        bool ok = Protected(
            ctx,
            [&](duk_context* c) -> duk_ret_t {
                PushSelfRaw(c);  // [obj]
                if (put) {
                    duk_push_lstring(c, name.data(), name.size());
                    PushVariantRaw(c, &params->rgvarg[0]);
                    duk_put_prop(c, -3);
                    return 0;
                }
                if (name.empty()) {
                    duk_dup(c, -1);  // [obj, fn]
                    duk_push_undefined(c);
                } else {
                    duk_get_prop_lstring(c, -1, name.data(), name.size());  // [obj, member]
                    if (!(flags & DISPATCH_METHOD) || !duk_is_callable(c, -1)) {
                        if (argc == 0) {
                            ToVariantRaw(c, -1, &value);
                            return 0;
                        }
                        if (!duk_is_callable(c, -1)) {
                            notCallable = true;
                            return 0;
                        }
                    }
                    duk_dup(c, -2);  // this
                }
                if (!duk_is_callable(c, -2)) {
                    if (argc == 0 && name.empty()) {
                        duk_pop_2(c);
                        ToVariantRaw(c, -1, &value);
                        return 0;
                    }
                    notCallable = true;
                    return 0;
                }
                for (uint32_t i = 0; i < argc; ++i)
                    PushVariantRaw(c, &params->rgvarg[argc - 1 - i]);
                duk_call_method(c, static_cast<duk_idx_t>(argc));
                ToVariantRaw(c, -1, &value);
                return 0;
            },
            0, 1);
        if (!ok) {
            std::string message;
            Protected(
                ctx,
                [&](duk_context* c) -> duk_ret_t {
                    message = duk_safe_to_string(c, -1);
                    return 0;
                },
                1, 1);
            duk_pop(ctx);
            VariantClear(&value);
            if (excep)
                FillExcepInfo(excep, E_FAIL, u"JScript runtime error", text::FromUtf8(message));
            return DISP_E_EXCEPTION;
        }
        duk_pop(ctx);
        if (notCallable) {
            VariantClear(&value);
            return DISP_E_MEMBERNOTFOUND;
        }
        if (result)
            *result = value;
        else
            VariantClear(&value);
        return S_OK;
    }
    // Pushes the script value this stands for. Throws.
    void PushSelfRaw(duk_context* c) {
        duk_push_heap_stash(c);
        duk_get_prop_string(c, -1, "objs");
        duk_get_prop_index(c, -1, id_);
        duk_remove(c, -2);
        duk_remove(c, -2);
    }

private:
    ~ScriptObjectDispatch() override {
        if (!engine_) return;
        engine_->Untrack(this);
        duk_context* ctx = engine_->Context();
        uint32_t id = id_;
        Protected(
            ctx,
            [id](duk_context* c) -> duk_ret_t {
                duk_push_heap_stash(c);
                duk_get_prop_string(c, -1, "objs");
                duk_del_prop_index(c, -1, id);
                return 0;
            },
            0, 1);
        duk_pop(ctx);
    }
    JsEngine* engine_;
    uint32_t id_;
    std::vector<WString> names_;
};

void DetachScriptObject(ScriptObjectDispatch* d) {
    d->Detach();
}

IDispatch* NewScriptObjectDispatch(JsEngine* engine, duk_context* ctx, duk_idx_t idx) {
    idx = duk_normalize_index(ctx, idx);
    uint32_t id = engine->NewStashId();
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, "objs");
    duk_dup(ctx, idx);
    duk_put_prop_index(ctx, -2, id);
    duk_pop_2(ctx);
    return new ScriptObjectDispatch(engine, id);
}

// ---------------------------------------------------------------- wrappers

namespace {

// The record of the wrapper at idx, or null.
WrapperRec* RecordOf(duk_context* ctx, duk_idx_t idx) {
    // A wrapper is a proxy whose target the heap's table knows.
    if (void* target = zn_jscript_proxy_target(ctx, idx)) {
        if (JsEngine* engine = EngineOf(ctx)) {
            if (WrapperRec** found = engine->Bridge().targets.Find(target)) return *found;
        }
    }
    if (!duk_is_function(ctx, idx)) return nullptr;
    duk_get_prop_literal(ctx, idx, kDisp);
    auto* rec = static_cast<WrapperRec*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return rec;
}

}  // namespace

IDispatch* WrappedDispatch(duk_context* ctx, duk_idx_t idx) {
    WrapperRec* rec = RecordOf(ctx, idx);
    return rec ? rec->dispatch : nullptr;
}

namespace {

void PushResultRaw(duk_context* ctx, VARIANT* v);

// Calls the member id of d with the native's arguments (0 .. argc-1) and
// pushes its result. d is a wrapper's object: the wrapper's record holds it
// while the member runs, as a record lets go of its object only once
// nothing refers to its wrapper (SweepWrapperTable) or when finalized, and
// the wrapper is on the value stack of the caller (the function called,
// its `this`, or what a member function refers to).
duk_ret_t CallMemberRaw(duk_context* ctx, WrapperRec* rec, DISPID id, duk_idx_t argc) {
    IDispatch* d = rec ? rec->dispatch : nullptr;
    if (!d) return ThrowComRaw(ctx, E_UNEXPECTED, nullptr);
    if (argc > static_cast<duk_idx_t>(kMaxArgs))
        return ThrowComRaw(ctx, DISP_E_BADPARAMCOUNT, nullptr);
    JsEngine* engine = EngineOf(ctx);
    BridgeState* b = engine && engine->Bridge().argTextArray ? &engine->Bridge() : nullptr;
    // Text arguments are lent (lent[i] >= 0) or the call's own.
    VARIANT args[kMaxArgs];
    int lent[kMaxArgs];
    for (duk_idx_t i = 0; i < argc; ++i) {
        lent[i] = -1;
        void* str = b ? zn_jscript_string_at(ctx, i) : nullptr;
        if (str) {
            args[i].vt = VT_BSTR;
            args[i].bstrVal = b->argTexts.Text(ctx, i, str, b->argTextArray, &lent[i]);
        } else {
            ToVariantRaw(ctx, i, &args[i]);
        }
    }
    CallOutcome out;
    InvokeMember(d, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, static_cast<uint32_t>(argc),
                 &out, rec->table);
    // The heap, and so the cache, outlives the call (an engine closed by
    // its own member goes when its outermost run ends).
    for (duk_idx_t i = 0; i < argc; ++i) {
        if (lent[i] >= 0)
            b->argTexts.Return(lent[i]);
        else
            VariantClear(&args[i]);
    }
    if (FAILED(out.hr)) return ThrowComRaw(ctx, out.hr, out.message, out.source);
    PushResultRaw(ctx, &out.result);
    return 1;
}

WrapperRec* TargetRecord(duk_context* ctx, duk_idx_t idx);

}  // namespace

BSTR ArgTextCache::Text(duk_context* ctx, duk_idx_t idx, const void* key, void* array, int* place) {
    const auto bits = reinterpret_cast<uintptr_t>(key);
    // Two entries per set: two strings a loop passes by turns (Fields("A"),
    // Fields("B")) keep theirs even when they fall in the same set.
    const size_t set = ((bits >> 4) ^ (bits >> 9)) % kSets;
    for (size_t way = 0; way < 2; ++way) {
        const size_t at = set * 2 + way;
        Entry& e = entries_[at];
        if (e.key == key && e.text) {
            ++e.lent;
            recent_[set] = static_cast<uint8_t>(way);
            *place = static_cast<int>(at);
            return e.text;
        }
    }
    duk_size_t n;
    const char* s = duk_get_lstring(ctx, idx, &n);
    BSTR text = BstrFromJs(s, n);
    // The entry used less recently takes it, unless it is lent.
    size_t way = 1 - recent_[set];
    if (entries_[set * 2 + way].lent > 0) way = 1 - way;
    const size_t at = set * 2 + way;
    Entry& e = entries_[at];
    if (!text || e.lent > 0) {
        *place = -1;
        return text;
    }
    // While the array takes the string (a collection may run code), the
    // entry is nobody's to use or take; should the put fail, it stays so.
    ++e.lent;
    e.key = nullptr;
    duk_push_heapptr(ctx, array);
    duk_dup(ctx, idx);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(at));
    duk_pop(ctx);
    SysFreeString(e.text);
    e.key = key;
    e.text = text;
    recent_[set] = static_cast<uint8_t>(way);
    *place = static_cast<int>(at);
    return text;
}

namespace {

// The wrapper's target. Calling a wrapper calls the object's default member
// (Layers(1)): the wrapper has no apply trap, so calls come here with their
// arguments as they are. `new` on a wrapper makes a plain object.
duk_ret_t WrapperTarget(duk_context* ctx) {
    if (duk_is_constructor_call(ctx)) return 0;
    const duk_idx_t argc = duk_get_top(ctx);
    JsEngine* engine = EngineOf(ctx);
    void* self = zn_jscript_current_function(ctx);
    WrapperRec** found = engine && self ? engine->Bridge().targets.Find(self) : nullptr;
    if (found) return CallMemberRaw(ctx, *found, DISPID_VALUE, argc);
    duk_push_current_function(ctx);
    WrapperRec* rec = TargetRecord(ctx, -1);
    duk_pop(ctx);
    return CallMemberRaw(ctx, rec, DISPID_VALUE, argc);
}

// For finalizers: the native pointer kept under a hidden key of the object
// at idx, removed from it so that it is let go of once.
void* TakeHiddenPointer(duk_context* ctx, duk_idx_t idx, const char* key) {
    duk_get_prop_string(ctx, idx, key);
    void* p = duk_get_pointer(ctx, -1);
    duk_pop(ctx);
    if (p) duk_del_prop_string(ctx, idx, key);
    return p;
}

void ReleaseRecord(WrapperRec* rec) {
    if (rec->dispatch) rec->dispatch->Release();
    if (rec->typeInfo) rec->typeInfo->Release();
    delete rec;
}

duk_ret_t FinalizeWrapper(duk_context* ctx) {
    // A wrapper still listed is held by the table: it is finalized only
    // with the heap, whose table is gone by then.
    JsEngine* engine = EngineOf(ctx);
    if (engine) engine->Bridge().targets.Erase(duk_get_heapptr(ctx, 0));
    if (auto* rec = static_cast<WrapperRec*>(TakeHiddenPointer(ctx, 0, kDisp))) {
        if (engine && engine->Bridge().lastPushed == rec) engine->Bridge().lastPushed = nullptr;
        if (engine && engine->Bridge().lastNew == rec) engine->Bridge().lastNew = nullptr;
        ReleaseRecord(rec);
    }
    return 0;
}

// A sweep comes once the table holds 256 more than twice the wrappers it
// kept: room for all of those, so that a loop making an object per round
// makes no new wrappers once it runs.
constexpr size_t kMaxSpareWrappers = 512;

// Whether nothing refers to a wrapper but its slot in the heap's array: no
// script value, member function or native's stack.
bool SeenByNobody(const WrapperRec* rec) {
    return zn_jscript_refcount(rec->proxy) == 1 && zn_jscript_refcount(rec->target) == 1;
}

// A wrapper about to stand for another object forgets what it knew of the
// type of its old one.
void ForgetDescription(WrapperRec* rec) {
    if (rec->typeInfo) rec->typeInfo->Release();
    rec->typeInfo = nullptr;
    rec->typed = -1;
    rec->desc = nullptr;
    rec->names = nullptr;
}

// Forgets wrappers whose object nobody but the wrapper holds; the wrapper
// itself lives on while scripts keep it. A wrapper nothing else refers to
// either (no script value, no member function, no native's stack) can be
// seen by nobody: it lets go of its object and is kept for another one.
// The table's part (no duktape calls): fills b.dropping with the slots to
// empty.
void SweepWrapperTable(BridgeState& b) {
    // The lists are the bridge's, kept for the next sweep.
    std::vector<IDispatch*> released = std::move(b.sweepReleased);
    std::vector<const void*> unlisted = std::move(b.sweepUnlisted);
    released.clear();
    unlisted.clear();
    b.wrappers.ForEach([&](const void* identity, WrapperRec* rec) {
        IDispatch* d = rec->dispatch;
        uint32_t refs;
        if (rec->table) {
            refs = rec->table->RefCount();
        } else {
            d->AddRef();
            refs = d->Release();
        }
        if (refs <= 1) {
            rec->listed = false;
            if (b.spare.size() < kMaxSpareWrappers && SeenByNobody(rec)) {
                released.push_back(rec->dispatch);
                rec->dispatch = nullptr;
                rec->table = nullptr;
                ForgetDescription(rec);
                rec->identity = nullptr;
                b.spare.push_back(rec);
            } else {
                rec->proxy = nullptr;
                b.dropping.push_back(rec->slot);
            }
            unlisted.push_back(identity);
        }
    });
    for (const void* identity : unlisted) b.wrappers.Erase(identity);
    b.wrapperLimit = b.wrappers.Size() * 2 + 256;
    // Objects are let go of last: that may run their code.
    for (IDispatch* d : released) d->Release();
    b.sweepReleased = std::move(released);
    b.sweepUnlisted = std::move(unlisted);
}

void SweepWrappersRaw(duk_context* ctx, BridgeState& b) {
    SweepWrapperTable(b);
    // Emptying a slot may finalize its wrapper.
    duk_push_heapptr(ctx, b.wrapperArray);
    while (!b.dropping.empty()) {
        const uint32_t slot = b.dropping.back();
        b.dropping.pop_back();
        duk_push_undefined(ctx);
        duk_put_prop_index(ctx, -2, slot);
        b.freeSlots.push_back(slot);
    }
    duk_pop(ctx);
}

// The object d as a table dispatch (its identity then) or null; *identity
// is the object's identity either way.
TableDispatch* AsTableDispatch(BridgeState* b, IDispatch* d, IUnknown** identity) {
    // An object whose vtable pointer is that of a table dispatch seen
    // before is of the same type, seen through the same base: it is its
    // own identity and table dispatch, as that one was.
    // Its type information is compared too, should a module that held a
    // vtable have made room for another.
    const void* vptr = *reinterpret_cast<const void* const*>(d);
    if (b) {
        for (const auto& [knownVptr, knownType] : b->tableVptrs)
            if (knownVptr == vptr && knownType == &typeid(*d)) {
                *identity = d;
                return static_cast<TableDispatch*>(d);
            }
    }
    void* asTable = nullptr;
    if (SUCCEEDED(d->QueryInterface(IID_ITableDispatch, &asTable)) && asTable) {
        auto* t = static_cast<IDispatch*>(asTable);
        t->Release();  // only its address is kept; d holds it
        *identity = t;
        if (b && t == d) {
            b->tableVptrs[b->nextTableVptr] = {vptr, &typeid(*d)};
            b->nextTableVptr = (b->nextTableVptr + 1) % b->tableVptrs.size();
        }
        return static_cast<TableDispatch*>(t);
    }
    *identity = nullptr;
    if (SUCCEEDED(d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity))) &&
        *identity) {
        (*identity)->Release();
    } else {
        *identity = d;
    }
    return nullptr;
}

// Pushes the wrapper of d. adopt: the caller's reference to d is handed
// over (the wrapper keeps it, or it is let go of).
void PushDispatchRaw(duk_context* ctx, IDispatch* d, bool adopt = false) {
    JsEngine* engine = EngineOf(ctx);
    BridgeState* b = engine && engine->Bridge().handler ? &engine->Bridge() : nullptr;
    // The object pushed last, again (a collection read on every round): its
    // wrapper still holds it.
    if (b && b->lastPushed && b->lastPushed->listed && b->lastPushed->dispatch == d) {
        duk_push_heapptr(ctx, b->lastPushed->proxy);
        if (adopt) d->Release();
        return;
    }
    // Only the identity's address is kept (and the table dispatch, which d
    // holds).
    IUnknown* identity = nullptr;
    TableDispatch* table = AsTableDispatch(b, d, &identity);
    // From here one reference is ours: it goes to a new wrapper, or is let
    // go of.
    if (!adopt) d->AddRef();
    if (b) {
        if (WrapperRec** found = b->wrappers.Find(identity)) {
            duk_push_heapptr(ctx, (*found)->proxy);
            d->Release();
            if ((*found)->dispatch == d) b->lastPushed = *found;
            return;
        }
    }
    // The engine's own script objects stand for themselves (such objects
    // are tracked while their engine lives; none is a table dispatch).
    if (engine && !table) {
        if (ScriptObjectDispatch* so = engine->ScriptObjectOf(d)) {
            if (so->Engine() && so->Engine()->Context() == ctx) {
                so->PushSelfRaw(ctx);
                d->Release();
                return;
            }
        }
    }
    // The wrapper of the last new object, when nothing can see it any more
    // (the conditions of a sweep): it lets go of that object, last, as that
    // may run the object's code.
    if (b && table && b->lastNew && b->lastNew->listed && b->lastNew->table &&
        b->lastNew->table->RefCount() <= 1 && SeenByNobody(b->lastNew)) {
        WrapperRec* rec = b->lastNew;
        IDispatch* old = rec->dispatch;
        b->wrappers.Erase(rec->identity);
        // An object of the same type (the same vtable) has the same type
        // table: what the wrapper knew of it still holds.
        if (*reinterpret_cast<const void* const*>(old) != *reinterpret_cast<const void* const*>(d))
            ForgetDescription(rec);
        rec->dispatch = d;
        rec->table = table;
        rec->identity = identity;
        b->wrappers.Put(identity, rec);
        duk_push_heapptr(ctx, rec->proxy);
        old->Release();
        return;
    }
    if (b && !b->spare.empty()) {
        WrapperRec* rec = b->spare.back();
        b->spare.pop_back();
        rec->dispatch = d;
        rec->table = table;
        duk_push_heapptr(ctx, rec->proxy);
        rec->listed = true;
        rec->identity = identity;
        b->wrappers.Put(identity, rec);
        if (table) b->lastNew = rec;
        if (b->wrappers.Size() > b->wrapperLimit) SweepWrappersRaw(ctx, *b);
        return;
    }
    if (!b) {
        duk_push_heap_stash(ctx);
        duk_get_prop_literal(ctx, -1, "wrapperProto");
        duk_get_prop_literal(ctx, -2, "wrapperFinalizer");
        duk_get_prop_literal(ctx, -3, "handler");
        duk_remove(ctx, -4);
    } else {
        duk_push_heapptr(ctx, b->wrapperProto);
        duk_push_heapptr(ctx, b->wrapperFinalizer);
        duk_push_heapptr(ctx, b->handler);
    }
    // [proto finalizer handler]
    duk_push_c_function(ctx, WrapperTarget, DUK_VARARGS);  // [.. target]
    // No prototype: a host object is no instance of Object or Function, and
    // members scripts add to those do not show through it.
    duk_dup(ctx, -4);
    duk_set_prototype(ctx, -2);
    auto* rec = new WrapperRec;
    rec->dispatch = d;
    rec->table = table;
    duk_push_pointer(ctx, rec);
    duk_put_prop_literal(ctx, -2, kDisp);
    duk_dup(ctx, -3);
    duk_set_finalizer(ctx, -2);
    rec->target = duk_get_heapptr(ctx, -1);
    if (b) b->targets.Put(rec->target, rec);
    duk_swap_top(ctx, -2);   // [proto finalizer target handler]
    duk_push_proxy(ctx, 0);  // [proto finalizer proxy]
    duk_replace(ctx, -3);
    duk_pop(ctx);  // [proxy]
    if (!b) return;
    uint32_t slot;
    if (!b->freeSlots.empty()) {
        slot = b->freeSlots.back();
        b->freeSlots.pop_back();
    } else {
        slot = b->nextSlot++;
    }
    duk_push_heapptr(ctx, b->wrapperArray);
    duk_dup(ctx, -2);
    duk_put_prop_index(ctx, -2, slot);
    duk_pop(ctx);  // [proxy]
    rec->listed = true;
    rec->identity = identity;
    rec->proxy = duk_get_heapptr(ctx, -1);
    rec->slot = slot;
    b->wrappers.Put(identity, rec);
    if (table) b->lastNew = rec;
    if (b->wrappers.Size() > b->wrapperLimit) SweepWrappersRaw(ctx, *b);
}

}  // namespace

namespace {

// Pushes a member's result and empties it; an object's reference goes to
// its wrapper.
void PushResultRaw(duk_context* ctx, VARIANT* v) {
    if (v->vt == VT_DISPATCH && v->pdispVal) {
        IDispatch* d = v->pdispVal;
        v->vt = VT_EMPTY;
        PushDispatchRaw(ctx, d, /*adopt=*/true);
        return;
    }
    PushVariantRaw(ctx, v);
    VariantClear(v);
}

}  // namespace

namespace {

// A member that must be called: a function remembering the wrapper's target
// and the DISPID (its magic, or kId when the DISPID does not fit there).
void PushMemberFunctionRaw(duk_context* ctx, duk_idx_t who, DISPID id);
constexpr DISPID kWideDispid = -0x8000;

// The record of the wrapper target at idx (a trap's target, a member
// function's wrapper).
WrapperRec* TargetRecordIn(duk_context* ctx, BridgeState* b, duk_idx_t idx) {
    if (b) {
        if (WrapperRec** found = b->targets.Find(duk_get_heapptr(ctx, idx))) return *found;
    }
    return RecordOf(ctx, idx);
}

WrapperRec* TargetRecord(duk_context* ctx, duk_idx_t idx) {
    JsEngine* engine = EngineOf(ctx);
    return TargetRecordIn(ctx, engine ? &engine->Bridge() : nullptr, idx);
}

// The DISPID a member function calls.
DISPID MemberIdRaw(duk_context* ctx) {
    DISPID id = duk_get_current_magic(ctx);
    if (id == kWideDispid) {
        duk_push_current_function(ctx);
        duk_get_prop_literal(ctx, -1, kId);
        id = duk_get_int(ctx, -1);
        duk_pop_2(ctx);
    }
    return id;
}

duk_ret_t MemberCall(duk_context* ctx) {
    const duk_idx_t argc = duk_get_top(ctx);
    const DISPID id = MemberIdRaw(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kWho);
    WrapperRec* rec = TargetRecord(ctx, -1);
    duk_pop_2(ctx);
    return CallMemberRaw(ctx, rec, id, argc);
}

// The function of a member call o.m(...): it calls the member of its
// `this`, always the wrapper the member was read from. Its magic is the
// DISPID's place in the heap's methodIds.
duk_ret_t ThisMemberCall(duk_context* ctx) {
    const duk_idx_t argc = duk_get_top(ctx);
    JsEngine* engine = EngineOf(ctx);
    const int place = duk_get_current_magic(ctx);
    if (!engine || place < 0 || static_cast<size_t>(place) >= engine->Bridge().methodIds.size())
        return ThrowComRaw(ctx, E_UNEXPECTED, nullptr);
    const DISPID id = engine->Bridge().methodIds[static_cast<size_t>(place)];
    // Nearly always a wrapper's proxy, found by its target.
    if (void* target = zn_jscript_this_proxy_target(ctx)) {
        if (WrapperRec** found = engine->Bridge().targets.Find(target))
            return CallMemberRaw(ctx, *found, id, argc);
    }
    duk_push_this(ctx);
    WrapperRec* rec = RecordOf(ctx, -1);
    duk_pop(ctx);
    return CallMemberRaw(ctx, rec, id, argc);
}

// The same with the DISPID kept as a member function's (the heap's
// methodIds are full).
duk_ret_t ThisMemberCallWide(duk_context* ctx) {
    const duk_idx_t argc = duk_get_top(ctx);
    const DISPID id = MemberIdRaw(ctx);
    duk_push_this(ctx);
    WrapperRec* rec = RecordOf(ctx, -1);
    duk_pop(ctx);
    return CallMemberRaw(ctx, rec, id, argc);
}

void SetMemberIdRaw(duk_context* ctx, DISPID id) {
    if (id > kWideDispid && id <= 0x7FFF) {
        duk_set_magic(ctx, -1, id);
    } else {
        duk_set_magic(ctx, -1, kWideDispid);
        duk_push_int(ctx, id);
        duk_put_prop_literal(ctx, -2, kId);
    }
}

void PushMemberFunctionRaw(duk_context* ctx, duk_idx_t who, DISPID id) {
    who = duk_normalize_index(ctx, who);
    duk_push_c_function(ctx, MemberCall, DUK_VARARGS);
    duk_dup(ctx, who);
    duk_put_prop_literal(ctx, -2, kWho);
    SetMemberIdRaw(ctx, id);
}

// For a member call o.m(...): the heap's function for the DISPID, made once.
void PushCallFunctionRaw(duk_context* ctx, BridgeState& b, DISPID id) {
    auto it = b.methods.find(id);
    if (it != b.methods.end()) {
        duk_push_heapptr(ctx, it->second);
        return;
    }
    const size_t place = b.methodIds.size();
    if (place <= 0x7FFF) {
        duk_push_c_function(ctx, ThisMemberCall, DUK_VARARGS);
        duk_set_magic(ctx, -1, static_cast<duk_int_t>(place));
        b.methodIds.push_back(id);
    } else {
        duk_push_c_function(ctx, ThisMemberCallWide, DUK_VARARGS);
        SetMemberIdRaw(ctx, id);
    }
    duk_push_heapptr(ctx, b.methodArray);
    duk_dup(ctx, -2);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(b.methods.size()));
    duk_pop(ctx);
    b.methods.emplace(id, duk_get_heapptr(ctx, -1));
}

// valueOf / toString of a wrapper: the object's default value.
duk_ret_t DefaultValue(duk_context* ctx) {
    bool asString = duk_get_current_magic(ctx) == 1;
    duk_push_this(ctx);
    IDispatch* d = WrappedDispatch(ctx, -1);
    CallOutcome out;
    VariantInit(&out.result);
    out.hr = E_FAIL;
    if (d) InvokeMember(d, DISPID_VALUE, DISPATCH_PROPERTYGET, nullptr, 0, &out);
    if (FAILED(out.hr)) {
        if (asString) duk_push_string(ctx, "[object]");
        return 1;  // valueOf: the object itself
    }
    PushVariantRaw(ctx, &out.result);
    VariantClear(&out.result);
    if (asString) duk_to_string(ctx, -1);
    return 1;
}

// The interface description of a wrapper's object, asked for once; null
// when it gives none. A table dispatch's is its type table.
const InterfaceDesc* DescriptionOf(BridgeState* b, WrapperRec* rec) {
    if (rec->typed < 0) {
        IDispatch* d = rec->dispatch;
        const InterfaceDesc* table = rec->table ? &rec->table->TypeTable() : nullptr;
        if (table) {
            rec->typed = 1;
            rec->desc = table;
        } else {
            uint32_t count = 0;
            rec->typed = SUCCEEDED(d->GetTypeInfoCount(&count)) && count ? 1 : 0;
            ITypeInfo* ti = nullptr;
            if (rec->typed && SUCCEEDED(d->GetTypeInfo(0, LOCALE_EN_US, &ti)) && ti) {
                if (ti->GetInterfaceDesc()) {
                    rec->typeInfo = ti;
                    rec->desc = ti->GetInterfaceDesc();
                } else {
                    ti->Release();
                }
            }
        }
        if (b && rec->desc) {
            if (b->lastNamesDesc != rec->desc) {
                b->lastNamesDesc = rec->desc;
                b->lastNames = &b->names[rec->desc];
            }
            rec->names = b->lastNames;
            if (table) rec->names->fixed = true;
        }
    }
    return rec->names ? rec->desc : nullptr;
}

IDispatch* WrappedTarget(duk_context* ctx, duk_idx_t idx) {
    WrapperRec* rec = TargetRecord(ctx, idx);
    return rec ? rec->dispatch : nullptr;
}

// The end of a read of a member (out): the value pushed (answers 1), or 0
// for undefined; a failure thrown, or the "unknown" marker for typeof. A
// member to call gives a function: for o.m(...) (call) the heap's function
// of the DISPID, kept with the name read (names, by k.str); else one bound
// to the wrapper's target.
duk_ret_t FinishReadRaw(duk_context* ctx, BridgeState* b, TypedNames* names, void* target,
                        const zn_jscript_key& k, bool call, bool forTypeof, CallOutcome& out) {
    if (out.hr == DISP_E_UNKNOWNNAME) return 0;  // unknown names read as undefined
    if (FAILED(out.hr) && forTypeof) {
        duk_push_c_lightfunc(ctx, zn_jscript_unknown_marker, 0, 0, 0);
        return 1;
    }
    if (FAILED(out.hr)) return ThrowComRaw(ctx, out.hr, out.message, out.source);
    if (out.isFunction) {
        // o.m(...) calls at once with o as `this`: no function of its own.
        // The function is kept with the name read once made. The name is
        // looked up again each time: the member's code and the engine's
        // collector may have run since it was found.
        MemberName* m = names && k.str ? names->Find(k.str) : nullptr;
        if (m && m->dispid != out.dispid) m = nullptr;
        if (call && b && m && m->call) {
            duk_push_heapptr(ctx, m->call);
        } else if (call && b) {
            PushCallFunctionRaw(ctx, *b, out.dispid);
            m = names && k.str ? names->Find(k.str) : nullptr;
            if (m && m->dispid == out.dispid) m->call = duk_get_heapptr(ctx, -1);
        } else {
            duk_push_heapptr(ctx, target);
            PushMemberFunctionRaw(ctx, -1, out.dispid);
            duk_remove(ctx, -2);
        }
        return 1;
    }
    PushResultRaw(ctx, &out.result);
    return 1;
}

// GetRaw for every read but a name of a class's type table read before.
duk_ret_t GetNewNameRaw(duk_context* ctx, BridgeState* b, WrapperRec* rec, void* target,
                        const zn_jscript_key& k, bool call, bool forTypeof) {
    IDispatch* d = rec ? rec->dispatch : nullptr;
    if (d && k.kind == 1) {
        // Object.prototype.toString gives "[object Object]".
        static const char kTag[] = "\x81Symbol.toStringTag\xff";
        if (k.size == sizeof kTag - 1 && std::memcmp(k.data, kTag, k.size) == 0) {
            duk_push_string(ctx, "Object");
            return 1;
        }
        return 0;
    }
    if (!d || k.kind != 0) return 0;
    const size_t n = k.size;
    const char* key = k.data;
    if ((n == 7 && key[0] == 'v' && std::strcmp(key, "valueOf") == 0) ||
        (n == 8 && key[0] == 't' && std::strcmp(key, "toString") == 0)) {
        duk_push_c_function(ctx, DefaultValue, 0);
        duk_set_magic(ctx, -1, key[0] == 't' ? 1 : 0);
        return 1;
    }
    CallOutcome out;
    // The names of the object's description (kept as long as the heap) and
    // the remembered one read, when the description gave one.
    TypedNames* names = nullptr;
    MemberName* known = nullptr;
    const InterfaceDesc* desc = DescriptionOf(b, rec);
    if (call && !rec->typed) {
        LookUpMethod(d, TextOf(key, n), &out);
    } else if (desc) {
        // Names read on a description are remembered by their JS string.
        const void* keyPtr = k.str;
        size_t index = 0;
        names = rec->names;
        if (FindTypedMember(*names, d, desc, keyPtr, key, n, &out, &index, &known) ==
            NameLookup::kNew) {
            duk_push_heapptr(ctx, b->keyArray);
            duk_push_heapptr(ctx, k.str);
            duk_put_prop_index(ctx, -2, b->keyCount++);
            duk_pop(ctx);
            known = RememberName(*names, desc, index, keyPtr, out.dispid, out.isFunction);
        }
        // The record holds d while it runs: the read's base, on the caller's
        // value stack, refers to the wrapper (see CallMemberRaw).
        if (SUCCEEDED(out.hr) && !out.isFunction) {
            if (known && known->getter && rec->table)
                GetFromTable(rec->table, *desc, *known->getter, &out);
            else
                GetOrFunction(d, out.dispid, &out);
        }
    } else {
        GetMember(d, TextOf(key, n), &out);
    }
    return FinishReadRaw(ctx, b, names, target, k, call, forTypeof, out);
}

// A property read on a wrapper of engine's heap (engine null while the heap
// goes): its proxy's target and the read's base object (heap pointers;
// receiver null for a base that is none), the key described by k (held by
// the caller). Pushes the value and answers 1, or answers 0 for undefined.
// Inline in the engine's hook: the reads it takes are the ones scripts make
// most.
[[gnu::always_inline]] inline duk_ret_t GetRaw(duk_context* ctx, JsEngine* engine, void* target,
                                               void* receiver, const zn_jscript_key& k) {
    // o.m(...) on an object without type information: the member is
    // called, not read as a property first.
    const bool call = zn_jscript_method_base && zn_jscript_method_base == receiver && k.str &&
                      zn_jscript_method_key == k.str;
    zn_jscript_method_base = nullptr;
    // typeof o.m: a read that fails gives "unknown" instead of an error
    const bool forTypeof = zn_jscript_typeof_base && zn_jscript_typeof_base == receiver;
    zn_jscript_typeof_base = nullptr;
    BridgeState* b = engine && engine->Bridge().methodArray ? &engine->Bridge() : nullptr;
    WrapperRec* rec = nullptr;
    if (WrapperRec** found = b ? b->targets.Find(target) : nullptr) {
        rec = *found;
    } else if (target) {
        duk_push_heapptr(ctx, target);
        rec = RecordOf(ctx, -1);
        duk_pop(ctx);
    }
    // The reads scripts make most: a name of a class's type table read
    // before on an object of the class, a plain getter or a member call.
    TypedNames* names = rec && rec->table && rec->dispatch ? rec->names : nullptr;
    MemberName* known = names && names->fixed && k.kind == 0 ? names->Find(k.str) : nullptr;
    if (known && known->getter) {
        // The record holds the object while it runs (see CallMemberRaw).
        VARIANT v;
        VariantInit(&v);
        EXCEPINFO ei{};
        HRESULT hr;
        bool refused;
        if (CallTableGetter(rec->table, *rec->desc, *known->getter, &v, &ei, &hr, &refused)) {
            PushResultRaw(ctx, &v);
            return 1;
        }
        CallOutcome out;
        out.result = v;
        out.dispid = known->dispid;
        FinishTableGet(hr, refused, &ei, &out);
        return FinishReadRaw(ctx, b, names, target, k, call, forTypeof, out);
    }
    if (known && known->isFunction && known->call && call && b) {
        duk_push_heapptr(ctx, known->call);
        return 1;
    }
    return GetNewNameRaw(ctx, b, rec, target, k, call, forTypeof);
}

duk_ret_t TrapGet(duk_context* ctx) {
    zn_jscript_key key{nullptr, nullptr, 0, 2};
    if (duk_is_string(ctx, 1)) {
        key.str = duk_get_heapptr(ctx, 1);
        key.data = duk_get_lstring(ctx, 1, &key.size);
        key.kind = duk_is_symbol(ctx, 1) ? 1 : 0;
    }
    return GetRaw(ctx, EngineOf(ctx), duk_get_heapptr(ctx, 0), duk_get_heapptr(ctx, 2), key);
}

duk_ret_t TrapSet(duk_context* ctx) {
    IDispatch* d = WrappedTarget(ctx, 0);
    if (!d || !duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
        duk_push_false(ctx);
        return 1;
    }
    duk_size_t n;
    const char* key = duk_get_lstring(ctx, 1, &n);
    VARIANT value;
    ToVariantRaw(ctx, 2, &value);
    CallOutcome out;
    d->AddRef();
    PutMember(d, TextOf(key, n), &value, &out);
    d->Release();
    VariantClear(&value);
    VariantClear(&out.result);
    if (FAILED(out.hr)) return ThrowComRaw(ctx, out.hr, out.message, out.source);
    duk_push_true(ctx);
    return 1;
}

duk_ret_t TrapHas(duk_context* ctx) {
    IDispatch* d = WrappedTarget(ctx, 0);
    bool has = false;
    if (d && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
        duk_size_t n;
        const char* key = duk_get_lstring(ctx, 1, &n);
        DISPID id;
        has = SUCCEEDED(GetDispId(d, TextOf(key, n), &id));
    }
    duk_push_boolean(ctx, has);
    return 1;
}

// delete of a member: plain automation objects cannot lose members.
duk_ret_t TrapDelete(duk_context* ctx) {
    duk_push_false(ctx);
    return 1;
}

// ---------------------------------------------------------------- Enumerator

EnumState* StateOf(duk_context* ctx) {
    duk_push_this(ctx);
    duk_get_prop_string(ctx, -1, kEnum);
    auto* s = static_cast<EnumState*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return s;
}

duk_ret_t EnumFinalize(duk_context* ctx) {
    if (auto* s = static_cast<EnumState*>(TakeHiddenPointer(ctx, 0, kEnum))) {
        if (s->e) s->e->Release();
        VariantClear(&s->current);
        delete s;
    }
    return 0;
}

duk_ret_t EnumConstruct(duk_context* ctx) {
    if (!duk_is_constructor_call(ctx))
        return ThrowComRaw(ctx, MakeScriptError(5007), "Object expected");
    IDispatch* d = duk_get_top(ctx) > 0 ? WrappedDispatch(ctx, 0) : nullptr;
    if (!d && duk_get_top(ctx) > 0 && !duk_is_undefined(ctx, 0))
        return ThrowComRaw(ctx, MakeScriptError(5007), "Object is not a collection");
    IEnumVARIANT* e = nullptr;
    HRESULT hr = d ? GetEnumerator(d, &e) : S_OK;
    if (FAILED(hr))
        return ThrowComRaw(ctx, MakeScriptError(5007 /* not a collection */),
                           "Object is not a collection");
    auto* s = new EnumState{e, {}, true};
    VariantInit(&s->current);
    Fetch(s);
    duk_push_this(ctx);
    duk_push_pointer(ctx, s);
    duk_put_prop_string(ctx, -2, kEnum);
    duk_push_c_function(ctx, EnumFinalize, 2);
    duk_set_finalizer(ctx, -2);
    return 0;
}

duk_ret_t EnumAtEnd(duk_context* ctx) {
    EnumState* s = StateOf(ctx);
    duk_push_boolean(ctx, !s || s->atEnd);
    return 1;
}

duk_ret_t EnumItem(duk_context* ctx) {
    EnumState* s = StateOf(ctx);
    if (!s || s->atEnd) return 0;
    PushVariantRaw(ctx, &s->current);
    return 1;
}

duk_ret_t EnumMoveNext(duk_context* ctx) {
    if (EnumState* s = StateOf(ctx)) Fetch(s);
    return 0;
}

duk_ret_t EnumMoveFirst(duk_context* ctx) {
    if (EnumState* s = StateOf(ctx)) {
        if (s->e) s->e->Reset();
        Fetch(s);
    }
    return 0;
}

// ---------------------------------------------------------------- VBArray

const char* const kVBArray = ZN_HIDDEN("vba");  // on VBArray objects: the SAFEARRAY*

SAFEARRAY* ThisVBArrayRaw(duk_context* ctx) {
    duk_push_this(ctx);
    SAFEARRAY* psa = VBArrayOf(ctx, -1);
    duk_pop(ctx);
    if (!psa) ThrowComRaw(ctx, MakeScriptError(5013), ClassicErrorText(5013));
    return psa;
}

duk_ret_t VBArrayFinalize(duk_context* ctx) {
    if (auto* psa = static_cast<SAFEARRAY*>(TakeHiddenPointer(ctx, 0, kVBArray)))
        SafeArrayDestroy(psa);
    return 0;
}

// Pushes the element at p of an array of type vt.
void PushElementRaw(duk_context* ctx, VARTYPE vt, void* p) {
    if (vt == VT_VARIANT) {
        PushVariantRaw(ctx, static_cast<VARIANT*>(p));
        return;
    }
    VARIANT view;
    VariantInit(&view);
    view.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    view.byref = p;
    PushVariantRaw(ctx, &view);
}

duk_ret_t VBArrayConstruct(duk_context* ctx) {
    SAFEARRAY* psa = duk_get_top(ctx) > 0 ? VBArrayOf(ctx, 0) : nullptr;
    if (!psa) return ThrowComRaw(ctx, MakeScriptError(5013), ClassicErrorText(5013));
    SAFEARRAY* copy = nullptr;
    if (FAILED(SafeArrayCopy(psa, &copy)) || !copy)
        return ThrowComRaw(ctx, MakeScriptError(7), ClassicErrorText(7));
    PushVBArrayRaw(ctx, copy);
    return 1;
}

duk_ret_t VBArrayToArray(duk_context* ctx) {
    SAFEARRAY* psa = ThisVBArrayRaw(ctx);
    duk_push_array(ctx);
    uint64_t count = SafeArrayCount(psa);
    for (uint64_t i = 0; i < count; ++i) {
        PushElementRaw(ctx, psa->vt, static_cast<char*>(psa->pvData) + i * psa->cbElements);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

duk_ret_t VBArrayDimensions(duk_context* ctx) {
    duk_push_uint(ctx, SafeArrayGetDim(ThisVBArrayRaw(ctx)));
    return 1;
}

// lbound(d) and ubound(d), d from 1 (the default).
duk_ret_t VBArrayBound(duk_context* ctx) {
    SAFEARRAY* psa = ThisVBArrayRaw(ctx);
    double d = duk_is_undefined(ctx, 0) ? 1 : duk_to_number(ctx, 0);
    int32_t v = 0;
    HRESULT hr = E_INVALIDARG;
    if (d >= 1 && d <= SafeArrayGetDim(psa)) {
        auto dim = static_cast<uint32_t>(d);
        hr = duk_get_current_magic(ctx) ? SafeArrayGetUBound(psa, dim, &v)
                                        : SafeArrayGetLBound(psa, dim, &v);
    }
    if (FAILED(hr)) return ThrowComRaw(ctx, MakeScriptError(9), ClassicErrorText(9));
    duk_push_int(ctx, v);
    return 1;
}

duk_ret_t VBArrayGetItem(duk_context* ctx) {
    SAFEARRAY* psa = ThisVBArrayRaw(ctx);
    duk_idx_t n = duk_get_top(ctx);
    int32_t indices[64];
    if (n != static_cast<duk_idx_t>(SafeArrayGetDim(psa)) || n > 64)
        return ThrowComRaw(ctx, MakeScriptError(9), ClassicErrorText(9));
    for (duk_idx_t i = 0; i < n; ++i) {
        double v = duk_to_number(ctx, i);
        if (!(v >= -2147483648.0 && v <= 2147483647.0))
            return ThrowComRaw(ctx, MakeScriptError(9), ClassicErrorText(9));
        indices[i] = static_cast<int32_t>(v);
    }
    void* p = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(psa, indices, &p)))
        return ThrowComRaw(ctx, MakeScriptError(9), ClassicErrorText(9));
    PushElementRaw(ctx, psa->vt, p);
    return 1;
}

}  // namespace

SAFEARRAY* VBArrayOf(duk_context* ctx, duk_idx_t idx) {
    if (!duk_is_object(ctx, idx)) return nullptr;
    duk_get_prop_string(ctx, idx, kVBArray);
    auto* psa = static_cast<SAFEARRAY*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return psa;
}

void PushVBArrayRaw(duk_context* ctx, SAFEARRAY* psa) {
    duk_push_object(ctx);
    duk_push_pointer(ctx, psa);
    duk_put_prop_string(ctx, -2, kVBArray);
    duk_push_c_function(ctx, VBArrayFinalize, 2);
    duk_set_finalizer(ctx, -2);
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, "VBArray");
    duk_set_prototype(ctx, -3);
    duk_pop(ctx);
}

namespace {

// ---------------------------------------------------------------- ActiveXObject, GetObject

struct Created {
    HRESULT hr = S_OK;
    IDispatch* object = nullptr;
    char message[200] = {0};
};

void CreateNamed(const char* name, size_t n, Created* out) {
    out->hr = CreateAutomationObject(TextOf(name, n), &out->object);
    if (FAILED(out->hr))
        std::snprintf(out->message, sizeof out->message, "%s", HostErrorText(out->hr).c_str());
}

duk_ret_t PushCreatedRaw(duk_context* ctx, Created* c) {
    if (FAILED(c->hr)) return ThrowComRaw(ctx, c->hr, c->message);
    PushDispatchRaw(ctx, c->object);
    c->object->Release();
    return 1;
}

// new ActiveXObject(progId [, server])
duk_ret_t ActiveXObjectNative(duk_context* ctx) {
    duk_size_t n;
    const char* name = duk_safe_to_lstring(ctx, 0, &n);
    Created c;
    CreateNamed(name, n, &c);
    return PushCreatedRaw(ctx, &c);
}

// GetObject([path] [, progId]): objects by programmatic identifier only.
duk_ret_t GetObjectNative(duk_context* ctx) {
    Created c;
    if (duk_is_undefined(ctx, 1)) {
        c.hr = MakeScriptError(429);
        std::snprintf(c.message, sizeof c.message, "%s", ClassicErrorText(429));
    } else {
        duk_size_t n;
        const char* name = duk_safe_to_lstring(ctx, 1, &n);
        CreateNamed(name, n, &c);
    }
    return PushCreatedRaw(ctx, &c);
}

void InstallVBArrayRaw(duk_context* ctx) {
    duk_push_c_function(ctx, ActiveXObjectNative, 2);
    duk_put_global_string(ctx, "ActiveXObject");
    duk_push_c_function(ctx, GetObjectNative, 2);
    duk_put_global_string(ctx, "GetObject");
    duk_push_c_function(ctx, VBArrayConstruct, 1);
    duk_push_object(ctx);
    const duk_function_list_entry methods[] = {{"toArray", VBArrayToArray, 0},
                                               {"dimensions", VBArrayDimensions, 0},
                                               {"getItem", VBArrayGetItem, DUK_VARARGS},
                                               {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, -1, methods);
    for (int k = 0; k < 2; ++k) {
        duk_push_c_function(ctx, VBArrayBound, 1);
        duk_set_magic(ctx, -1, k);
        duk_put_prop_string(ctx, -2, k ? "ubound" : "lbound");
    }
    duk_push_heap_stash(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, "VBArray");
    duk_pop(ctx);
    duk_put_prop_string(ctx, -2, "prototype");
    duk_put_global_string(ctx, "VBArray");
}

}  // namespace

// ---------------------------------------------------------------- conversions

namespace {

// Encodes s as CESU-8, one UTF-16 unit at a time (at most 3 bytes each), as
// duktape keeps its strings. Answers the bytes written.
size_t EncodeCesu8(const WChar* s, size_t n, uint8_t* p) {
    // Most texts are ASCII: a unit is a byte, and the loop is a copy.
    size_t i = 0;
    for (; i < n && s[i] < 0x80; ++i) p[i] = static_cast<uint8_t>(s[i]);
    size_t k = i;
    for (; i < n; ++i) {
        uint32_t u = s[i];
        if (u < 0x80) {
            p[k++] = static_cast<uint8_t>(u);
        } else if (u < 0x800) {
            p[k++] = static_cast<uint8_t>(0xC0 | (u >> 6));
            p[k++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            p[k++] = static_cast<uint8_t>(0xE0 | (u >> 12));
            p[k++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            p[k++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    return k;
}

}  // namespace

void PushTextRaw(duk_context* ctx, const WChar* s, size_t n) {
    // Short texts go through the stack, the rest through a buffer.
    constexpr size_t kShort = 128;
    if (n <= kShort) {
        uint8_t bytes[kShort * 3];
        size_t k = EncodeCesu8(s, n, bytes);
        duk_push_lstring(ctx, reinterpret_cast<const char*>(bytes), k);
        return;
    }
    auto* p = static_cast<uint8_t*>(duk_push_dynamic_buffer(ctx, n * 3));
    duk_resize_buffer(ctx, -1, EncodeCesu8(s, n, p));
    duk_buffer_to_string(ctx, -1);
}

void PushVariantRaw(duk_context* ctx, const VARIANT* in) {
    const VARIANT* v = VariantDeref(in);
    if (!v) {
        duk_push_undefined(ctx);
        return;
    }
    const VARTYPE base = v->vt & ~VT_BYREF;
    const void* p = (v->vt & VT_BYREF) ? v->byref : static_cast<const void*>(&v->llVal);
    if ((v->vt & VT_BYREF) && !p) {
        duk_push_undefined(ctx);
        return;
    }
    if (base & VT_ARRAY) {
        // A VBArray of its own copy, never flattened behind the script's back.
        SAFEARRAY* psa = *static_cast<SAFEARRAY* const*>(p);
        SAFEARRAY* copy = nullptr;
        if (psa && FAILED(SafeArrayCopy(psa, &copy))) copy = nullptr;
        if (!copy) {
            duk_push_null(ctx);
            return;
        }
        PushVBArrayRaw(ctx, copy);
        return;
    }
    switch (base) {
        case VT_NULL:
            duk_push_null(ctx);
            return;
        case VT_I1:
            duk_push_int(ctx, *static_cast<const int8_t*>(p));
            return;
        case VT_UI1:
            duk_push_uint(ctx, *static_cast<const uint8_t*>(p));
            return;
        case VT_I2:
            duk_push_int(ctx, *static_cast<const int16_t*>(p));
            return;
        case VT_UI2:
            duk_push_uint(ctx, *static_cast<const uint16_t*>(p));
            return;
        case VT_BOOL:
            duk_push_boolean(ctx, *static_cast<const int16_t*>(p) != 0);
            return;
        case VT_I4:
        case VT_INT:
            duk_push_int(ctx, *static_cast<const int32_t*>(p));
            return;
        case VT_UI4:
        case VT_UINT:
            duk_push_uint(ctx, *static_cast<const uint32_t*>(p));
            return;
        case VT_I8:
            duk_push_number(ctx, static_cast<double>(*static_cast<const int64_t*>(p)));
            return;
        case VT_UI8:
            duk_push_number(ctx, static_cast<double>(*static_cast<const uint64_t*>(p)));
            return;
        case VT_R4:
            duk_push_number(ctx, *static_cast<const float*>(p));
            return;
        case VT_R8:
            duk_push_number(ctx, *static_cast<const double*>(p));
            return;
        case VT_CY:
            duk_push_number(ctx, static_cast<double>(static_cast<const CY*>(p)->int64) / 10000.0);
            return;
        case VT_DATE: {
            // Dates from the host compare by value, as the classic engine's
            // date values do: equal dates are the same Date object.
            double ms = JsTimeFromOle(*static_cast<const double*>(p));
            // The stash key is the value's shortest exact text, the same in
            // every locale.
            char key[40];
            *std::to_chars(key, key + sizeof key - 1, ms).ptr = '\0';
            duk_push_heap_stash(ctx);
            duk_get_prop_string(ctx, -1, "dates");  // [stash dates]
            if (duk_get_prop_string(ctx, -1, key)) {
                duk_remove(ctx, -2);
                duk_remove(ctx, -2);
                return;
            }
            duk_pop(ctx);
            duk_get_prop_string(ctx, -2, "Date");
            duk_push_number(ctx, ms);
            duk_new(ctx, 1);  // [stash dates date]
            duk_dup(ctx, -1);
            duk_put_prop_string(ctx, -3, key);
            duk_get_prop_string(ctx, -3, "dateCount");
            duk_uint_t count = duk_get_uint(ctx, -1) + 1;
            duk_pop(ctx);
            if (count > 1024) {
                duk_push_object(ctx);
                duk_put_prop_string(ctx, -4, "dates");
                count = 0;
            }
            duk_push_uint(ctx, count);
            duk_put_prop_string(ctx, -4, "dateCount");
            duk_remove(ctx, -2);
            duk_remove(ctx, -2);
            return;
        }
        case VT_BSTR: {
            BSTR s = *static_cast<const BSTR*>(p);
            PushTextRaw(ctx, s ? s : u"", SysStringLen(s));
            return;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* u = *static_cast<IUnknown* const*>(p);
            if (!u) {
                duk_push_null(ctx);
                return;
            }
            // The variant holds the object while its wrapper is found.
            if (base == VT_DISPATCH) {
                PushDispatchRaw(ctx, static_cast<IDispatch*>(u));
                return;
            }
            IDispatch* d = nullptr;
            if (FAILED(u->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d) {
                duk_push_undefined(ctx);
                return;
            }
            PushDispatchRaw(ctx, d);
            d->Release();
            return;
        }
        default:
            duk_push_undefined(ctx);
            return;
    }
}

void ToVariantRaw(duk_context* ctx, duk_idx_t idx, VARIANT* out) {
    VariantInit(out);
    idx = duk_normalize_index(ctx, idx);
    switch (duk_get_type(ctx, idx)) {
        case DUK_TYPE_NULL:
            // null is an object reference to nothing.
            VariantFromDispatch(out, nullptr);
            return;
        case DUK_TYPE_BOOLEAN:
            VariantFromBool(out, duk_get_boolean(ctx, idx));
            return;
        case DUK_TYPE_NUMBER: {
            double d = duk_get_number(ctx, idx);
            if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::floor(d) &&
                !(d == 0 && std::signbit(d)))
                VariantFromLong(out, static_cast<int32_t>(d));
            else
                VariantFromDouble(out, d);
            return;
        }
        case DUK_TYPE_STRING: {
            duk_size_t n;
            const char* s = duk_get_lstring(ctx, idx, &n);
            BSTR b = BstrFromJs(s, n);
            out->vt = VT_BSTR;
            out->bstrVal = b;
            return;
        }
        case DUK_TYPE_OBJECT:
        case DUK_TYPE_LIGHTFUNC: {
            if (IDispatch* d = WrappedDispatch(ctx, idx)) {
                VariantFromDispatch(out, d);
                return;
            }
            if (SAFEARRAY* psa = VBArrayOf(ctx, idx)) {
                SAFEARRAY* copy = nullptr;
                if (SUCCEEDED(SafeArrayCopy(psa, &copy)) && copy) {
                    out->vt = static_cast<VARTYPE>(VT_ARRAY | copy->vt);
                    out->parray = copy;
                }
                return;
            }
            duk_push_heap_stash(ctx);
            duk_get_prop_string(ctx, -1, "Date");
            bool isDate = duk_instanceof(ctx, idx, -1);
            duk_pop_2(ctx);
            if (isDate) {
                duk_push_string(ctx, "getTime");
                duk_call_prop(ctx, idx, 0);
                double ms = duk_get_number(ctx, -1);
                duk_pop(ctx);
                if (std::isfinite(ms)) VariantFromDate(out, OleFromJsTime(ms));
                return;
            }
            JsEngine* engine = EngineOf(ctx);
            if (!engine) return;
            IDispatch* d = NewScriptObjectDispatch(engine, ctx, idx);
            out->vt = VT_DISPATCH;
            out->pdispVal = d;
            return;
        }
        default:
            return;  // undefined and the rest: Empty
    }
}

namespace {
// An error object's number, description and message: enumerable values.
constexpr duk_uint_t kShownValue = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE |
                                   DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
}  // namespace

duk_ret_t ThrowComRaw(duk_context* ctx, HRESULT hr, const char* message, const char* source) {
    // No file name: the error takes the position of the script that called us.
    if (!message) message = "";
    duk_push_error_object_raw(ctx, ErrorTypeForHResult(hr), nullptr, 0, "%s", message);
    duk_del_prop_string(ctx, -1, "message");
    duk_push_string(ctx, "number");
    duk_push_int(ctx, hr);
    duk_def_prop(ctx, -3, kShownValue);
    duk_push_string(ctx, "description");
    duk_push_string(ctx, message);
    duk_def_prop(ctx, -3, kShownValue);
    duk_push_string(ctx, "message");
    duk_push_string(ctx, message);
    duk_def_prop(ctx, -3, kShownValue);
    if (source && *source) {
        duk_push_string(ctx, source);
        duk_put_prop_string(ctx, -2, kErrorSource);
    }
    return duk_throw(ctx);
}

namespace {

struct Classified {
    int32_t number;
    char text[400];
};

void ClassifyInto(const char* name, const char* message, Classified* out) {
    ClassicError c = ClassifyEngineError(name ? name : "", message ? message : "");
    out->number = c.number;
    std::snprintf(out->text, sizeof out->text, "%s", c.text.c_str());
}

// Duktape.errCreate: every error the engine creates gets the classic number
// and text. Script-made errors are finished by the Error constructors of the
// prelude, host errors by ThrowComRaw.
duk_ret_t ErrCreateHook(duk_context* ctx) {
    duk_set_top(ctx, 1);
    if (!duk_is_error(ctx, 0) || duk_has_prop_string(ctx, 0, "number")) return 1;
    duk_get_prop_string(ctx, 0, "name");
    duk_get_prop_string(ctx, 0, "message");
    Classified c;
    ClassifyInto(duk_get_string(ctx, 1), duk_get_string(ctx, 2), &c);
    duk_pop_2(ctx);
    // number, description and message: enumerable, in that order
    duk_del_prop_string(ctx, 0, "message");
    duk_push_string(ctx, "number");
    duk_push_int(ctx, c.number);
    duk_def_prop(ctx, 0, kShownValue);
    duk_push_string(ctx, "description");
    duk_push_string(ctx, c.text);
    duk_def_prop(ctx, 0, kShownValue);
    duk_push_string(ctx, "message");
    duk_push_string(ctx, c.text);
    duk_def_prop(ctx, 0, kShownValue);
    // a pattern that does not compile is a RegExpError
    const int32_t n = c.number & 0xFFFF;
    if ((static_cast<uint32_t>(c.number) >> 16) == 0x800Au && n >= 5017 && n <= 5021) {
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, "regExpErrorProto");
        if (duk_is_object(ctx, -1)) {
            duk_set_prototype(ctx, 0);
            duk_pop(ctx);
        } else {
            duk_pop_2(ctx);
        }
    }
    return 1;
}

}  // namespace

const char* const kErrorSource = ZN_HIDDEN("src");
const char* const kThrowFile = ZN_HIDDEN("tf");
const char* const kThrowLine = ZN_HIDDEN("tl");

namespace {

// Duktape.errThrow: remembers the script line an error was (re)thrown from,
// the line the classic engine reports for an uncaught error. Natives and
// the prelude are skipped: the line is that of the host's script.
duk_ret_t ErrThrowHook(duk_context* ctx) {
    duk_set_top(ctx, 1);
    if (!duk_is_error(ctx, 0)) return 1;
    for (duk_int_t level = -2; level >= -16; --level) {
        duk_inspect_callstack_entry(ctx, level);
        if (!duk_is_object(ctx, -1)) {
            duk_pop(ctx);
            break;
        }
        duk_get_prop_string(ctx, -1, "function");
        duk_get_prop_string(ctx, -1, "fileName");
        const char* file = duk_get_string(ctx, -1);
        if (file && file[0] == '#') {
            duk_put_prop_string(ctx, 0, kThrowFile);
            duk_pop(ctx);
            duk_get_prop_string(ctx, -1, "lineNumber");
            duk_put_prop_string(ctx, 0, kThrowLine);
            duk_pop(ctx);
            break;
        }
        duk_pop_3(ctx);
    }
    return 1;
}

duk_ret_t IsHostNative(duk_context* ctx) {
    duk_push_boolean(ctx, WrappedDispatch(ctx, 0) != nullptr);
    return 1;
}

duk_ret_t CollectGarbageNative(duk_context* ctx) {
    duk_gc(ctx, 0);
    return 0;
}

}  // namespace

// The prelude compiled once per process; later heaps load its bytecode.
std::mutex g_preludeLock;
std::vector<char> g_preludeBytecode;

void KeepPreludeBytecode(const void* code, size_t n) {
    std::lock_guard<std::mutex> g(g_preludeLock);
    if (g_preludeBytecode.empty() && code && n)
        g_preludeBytecode.assign(static_cast<const char*>(code),
                                 static_cast<const char*>(code) + n);
}

void InstallPreludeRaw(duk_context* ctx) {
    size_t size = 0;
    {
        std::lock_guard<std::mutex> g(g_preludeLock);
        size = g_preludeBytecode.size();
    }
    if (size) {
        void* buf = duk_push_fixed_buffer(ctx, size);
        {
            std::lock_guard<std::mutex> g(g_preludeLock);
            std::memcpy(buf, g_preludeBytecode.data(), size);
        }
        duk_load_function(ctx);
    } else {
        duk_push_string(ctx, kPrelude);
        duk_push_string(ctx, "prelude");
        // a flag, not a scope: duk_compile may throw past a destructor
        zn_jscript_no_source = 1;
        if (duk_pcompile(ctx, DUK_COMPILE_EVAL) != 0) {
            zn_jscript_no_source = 0;
            duk_throw(ctx);
        }
        zn_jscript_no_source = 0;
        duk_call(ctx, 0);  // the prelude's function
        duk_dup(ctx, -1);
        duk_dump_function(ctx);
        duk_size_t n = 0;
        const void* code = duk_get_buffer(ctx, -1, &n);
        KeepPreludeBytecode(code, n);
        duk_pop(ctx);
    }
    duk_push_global_object(ctx);
    duk_push_object(ctx);
    duk_push_c_function(ctx, CollectGarbageNative, 0);
    duk_put_prop_string(ctx, -2, "gc");
    duk_push_c_function(ctx, IsHostNative, 1);
    duk_put_prop_string(ctx, -2, "isHost");
    duk_call(ctx, 2);
    duk_pop(ctx);
    duk_push_heap_stash(ctx);
    duk_get_global_string(ctx, "RegExpError");
    duk_get_prop_string(ctx, -1, "prototype");
    duk_put_prop_string(ctx, -3, "regExpErrorProto");
    duk_pop_2(ctx);
}

void InstallBridgeRaw(duk_context* ctx) {
    duk_push_heap_stash(ctx);
    // The wrapper handler.
    duk_push_object(ctx);
    duk_push_c_function(ctx, TrapGet, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, TrapSet, 4);
    duk_put_prop_string(ctx, -2, "set");
    duk_push_c_function(ctx, TrapHas, 2);
    duk_put_prop_string(ctx, -2, "has");
    duk_push_c_function(ctx, TrapDelete, 2);
    duk_put_prop_string(ctx, -2, "deleteProperty");
    duk_put_prop_string(ctx, -2, "handler");
    duk_push_array(ctx);
    duk_put_prop_string(ctx, -2, "wrappers");
    duk_push_array(ctx);
    duk_put_prop_string(ctx, -2, "memberKeys");
    duk_push_array(ctx);
    duk_put_prop_string(ctx, -2, "memberCalls");
    duk_push_array(ctx);
    duk_put_prop_string(ctx, -2, "argTexts");
    // What every wrapper target shares: a bare prototype, the finalizer.
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, "wrapperProto");
    duk_push_c_function(ctx, FinalizeWrapper, 2);
    duk_put_prop_string(ctx, -2, "wrapperFinalizer");
    if (JsEngine* engine = EngineOf(ctx)) {
        // The stash holds them; the bridge keeps their heap pointers.
        BridgeState& b = engine->Bridge();
        const std::pair<const char*, void**> kept[] = {
            {"wrappers", &b.wrapperArray},     {"handler", &b.handler},
            {"wrapperProto", &b.wrapperProto}, {"wrapperFinalizer", &b.wrapperFinalizer},
            {"memberKeys", &b.keyArray},       {"memberCalls", &b.methodArray},
            {"argTexts", &b.argTextArray}};
        for (const auto& [name, slot] : kept) {
            duk_get_prop_string(ctx, -1, name);
            *slot = duk_get_heapptr(ctx, -1);
            duk_pop(ctx);
        }
    }
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, "objs");
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, "dates");
    // The original Date, whatever scripts do to the global one.
    duk_get_global_string(ctx, "Date");
    duk_put_prop_string(ctx, -2, "Date");
    duk_pop(ctx);
    // Enumerator.
    duk_push_c_function(ctx, EnumConstruct, 1);
    duk_push_object(ctx);
    const duk_function_list_entry methods[] = {{"atEnd", EnumAtEnd, 0},
                                               {"item", EnumItem, 0},
                                               {"moveNext", EnumMoveNext, 0},
                                               {"moveFirst", EnumMoveFirst, 0},
                                               {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, -1, methods);
    duk_put_prop_string(ctx, -2, "prototype");
    duk_put_global_string(ctx, "Enumerator");
    InstallVBArrayRaw(ctx);
    // Classic numbers and texts on the engine's errors.
    duk_get_global_string(ctx, "Duktape");
    duk_push_c_function(ctx, ErrCreateHook, 1);
    duk_put_prop_string(ctx, -2, "errCreate");
    duk_push_c_function(ctx, ErrThrowHook, 1);
    duk_put_prop_string(ctx, -2, "errThrow");
    duk_pop(ctx);
}

}  // namespace jscript

// Property reads of host objects come here straight from the engine,
// without a call of the get trap, and calls of them go to their targets
// without looking for call traps (duktape/zn_duk_config.h).
namespace jscript {

namespace {
bool IsBridgeHandler(JsEngine* engine, void* handler) {
    return engine && handler && engine->Bridge().handler == handler;
}
}  // namespace

int IsHostHandlerHook(void* ctx, void* handler) {
    return IsBridgeHandler(EngineOf(static_cast<duk_context*>(ctx)), handler);
}

int HostGetHook(void* ctx, void* handler, void* target, void* receiver, const zn_jscript_key* key) {
    auto* c = static_cast<duk_context*>(ctx);
    JsEngine* engine = EngineOf(c);
    if (!IsBridgeHandler(engine, handler)) return 0;
    if (!GetRaw(c, engine, target, receiver, *key)) duk_push_undefined(c);
    return 1;
}

}  // namespace jscript
