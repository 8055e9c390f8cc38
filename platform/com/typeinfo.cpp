/*
 * Builds dispatch tables from C++ member signatures and runs calls through them. Bind checks each
 * declared member against its C++ parameter types and fills its parameters, return type and thunk.
 * IndexMembers then builds keys and the callable hash table. Find and Invoke trust keys whenever
 * its size matches members, so IndexMembers must run again after members change. Invoke picks the
 * member, converts arguments into a CallFrame, runs the thunk through RunThunk, then writes back
 * by-reference temporaries and moves the retval out. RaiseDispError and RunThunk share the
 * thread-local pending error.
 */
#include "platform/com/typeinfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "platform/fs/fs.h"

namespace {

// The error text a member raised during the current Invoke.
struct PendingError {
    // RunThunk compares this with the thunk's HRESULT and uses the texts only when the member
    // failed with this same code.
    SCODE scode = 0;
    WString description;
    WString source;
};
thread_local PendingError g_pending;
// Whether g_pending holds an error of the current Invoke: a plain flag, so the
// Invoke of every call reaches it without the texts' thread-local set-up.
// Initial-exec: read without a call into the dynamic linker on every Invoke.
thread_local bool g_pendingSet __attribute__((tls_model("initial-exec"))) = false;

// Reached only while a table is built: a declaration that contradicts its C++ signature stops the
// program and names the member.
[[noreturn]] void DeclarationError(const MemberDesc& m, const char* what) {
    std::fprintf(stderr, "type table: member %s: %s\n", text::ToUtf8(m.name).c_str(), what);
    std::abort();
}

// Strips only VT_BYREF, so VT_ARRAY and other bits stay; a SAFEARRAY* parameter's base is
// VT_ARRAY|VT_VARIANT.
VARTYPE BaseVt(VARTYPE vt) {
    return vt & ~VT_BYREF;
}

}  // namespace

// Returns scode so a member can write return RaiseDispError(...). RunThunk clears the flag before
// each call, so a raise from an earlier call never reaches a later one.
HRESULT RaiseDispError(SCODE scode, WStringView description, WStringView source) {
    g_pendingSet = true;
    g_pending.scode = scode;
    g_pending.description = description;
    g_pending.source = source;
    return scode;
}

namespace typeinfo_detail {

// Base types are compared only after the by-reference bits agree. So Param(u"Done", VT_BOOL) fits
// both int16_t and int16_t*, but not int32_t.
bool CompatibleVt(VARTYPE declared, VARTYPE natural) {
    if ((declared & VT_BYREF) != (natural & VT_BYREF)) return false;
    VARTYPE d = BaseVt(declared), n = BaseVt(natural);
    if (d == n) return true;
    switch (n) {
        case VT_I2:
            return d == VT_BOOL;
        case VT_R8:
            return d == VT_DATE;
        case VT_I4:
            return d == VT_INT || d == VT_ERROR;
        case VT_UI4:
            return d == VT_UINT;
        default:
            return false;
    }
}

// natural holds one VARTYPE per C++ parameter, and declared holds the Params given. For a getter
// or method, a single pointer-typed natural entry beyond the declared ones is the retval. A putter
// may leave out its value Param.
void Bind(MemberDesc& m, std::vector<VARTYPE> natural, std::vector<ParamDesc> declared,
          MemberThunk thunk, std::shared_ptr<const void> member, VARTYPE returns) {
    const size_t n = natural.size();
    bool isPut = m.kind == INVOKE_PROPERTYPUT || m.kind == INVOKE_PROPERTYPUTREF;
    bool hasRetval = false;
    if (isPut) {
        if (n == 0) DeclarationError(m, "a putter needs a value parameter");
        // Example: a putter taking (int32_t, BSTR) declared with one Param gets a second Param
        // named value, so 2 == 2 passes.
        if (declared.size() == n - 1) declared.push_back(ParamDesc(u"value"));
        if (declared.size() != n) DeclarationError(m, "parameter count differs from signature");
    } else if (declared.size() + 1 == n && (natural.back() & VT_BYREF)) {
        hasRetval = true;
    } else if (declared.size() != n || m.kind == INVOKE_PROPERTYGET) {
        DeclarationError(m, "parameter count differs from signature (or a getter lacks a retval)");
    }
    for (size_t i = 0; i < declared.size(); ++i) {
        ParamDesc& p = declared[i];
        // A vt of 0 takes the C++ type. A declared alias first gets the pointer's VT_BYREF, so
        // VT_DATE declared over a double* parameter becomes VT_DATE|VT_BYREF before the check.
        if (p.vt == VT_EMPTY) {
            p.vt = natural[i];
        } else {
            p.vt = static_cast<VARTYPE>(p.vt | (natural[i] & VT_BYREF));
            if (!CompatibleVt(p.vt, natural[i])) DeclarationError(m, "declared type does not fit");
        }
        if (p.vt & VT_BYREF) p.flags |= PARAMFLAG_FOUT;
        // Converting here lets Invoke copy the default as it stands. A VARIANT parameter keeps its
        // default in the default's own type.
        if ((p.flags & PARAMFLAG_FHASDEFAULT) && BaseVt(p.vt) != VT_VARIANT) {
            // Store the default in the parameter's own type once.
            if (FAILED(p.defaultValue.ChangeType(BaseVt(p.vt))))
                DeclarationError(m, "default value does not convert");
        }
    }
    // Without an alias, the retval's type is the pointer's base, so double* gives VT_R8. An alias
    // such as VT_DATE replaces it only over a retval it fits.
    m.returnType = hasRetval ? BaseVt(natural.back()) : static_cast<VARTYPE>(VT_VOID);
    if (returns != VT_EMPTY) {
        // returns is given without VT_BYREF, so the bit is added to compare it with the pointer's
        // natural type.
        if (!hasRetval || !CompatibleVt(returns | VT_BYREF, natural.back()))
            DeclarationError(m, "declared return type does not fit");
        m.returnType = returns;
    }
    m.params = std::move(declared);
    m.thunk = thunk;
    m.member = std::move(member);
}

}  // namespace typeinfo_detail

// Counts parameters without PARAMFLAG_FOPT, wherever they sit in the list.
size_t MemberDesc::RequiredCount() const {
    size_t n = 0;
    for (auto& p : params)
        if (!(p.flags & PARAMFLAG_FOPT)) ++n;
    return n;
}

// ---------------------------------------------------------------- lookups

HRESULT InterfaceDesc::GetIDOfName(WStringView n, DISPID* id) const {
    if (const MemberDesc* m = FindByName(n)) {
        *id = m->dispid;
        return S_OK;
    }
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

// names[0] is the member. Every further name gets DISPID_UNKNOWN and makes the call answer
// DISP_E_UNKNOWNNAME, even though ids[0] is filled. A null first name looks up an empty view.
HRESULT InterfaceDesc::GetIDsOfNames(const OLECHAR* const* names, uint32_t count,
                                     DISPID* ids) const {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // Only the member name is looked up; parameter names are not supported.
    HRESULT hr = GetIDOfName(names[0] ? WStringView(names[0]) : WStringView(), &ids[0]);
    for (uint32_t i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (SUCCEEDED(hr) && count > 1) return DISP_E_UNKNOWNNAME;
    return hr;
}

namespace {
// Where a DISPID's search in a callable table of size entries (a power of
// two) starts.
size_t CallableSlot(DISPID id, size_t size) {
    // The product is truncated to 32 bits, then bits from 16 upward are masked to the table size;
    // with 8 slots, bits 16 to 18 pick the slot.
    return (static_cast<uint32_t>(id) * 0x9E3779B1u >> 16) & (size - 1);
}
}  // namespace

// keys mirrors members one for one, which is the size match that Find and Invoke test.
void InterfaceDesc::IndexMembers() {
    keys.clear();
    keys.reserve(members.size());
    for (const MemberDesc& m : members) keys.push_back({m.dispid, m.kind});
    callable.clear();
    // Places are stored as uint16_t index + 1, so with 0xFFFF or more members the table stays
    // empty and lookups scan instead.
    if (members.size() >= 0xFFFF) return;
    // The size is at least 8, at least twice the member count, and a power of two so masking
    // wraps: 3 members give 8 slots, 5 give 16. Being at most half full leaves an empty slot,
    // which ends every probe.
    size_t size = 8;
    while (size < members.size() * 2) size *= 2;
    callable.assign(size, Callable{0, 0, 0});
    for (size_t i = 0; i < members.size(); ++i) {
        const MemberDesc& m = members[i];
        const bool method = (m.kind & INVOKE_FUNC) != 0;
        // Only methods and getters enter the table; puts are found through Find.
        if (!method && !(m.kind & INVOKE_PROPERTYGET)) continue;
        size_t at = CallableSlot(m.dispid, size);
        // Linear probing. A slot is in use when either place is set, and one slot holds both the
        // method and the getter of a DISPID.
        while ((callable[at].method || callable[at].getter) && callable[at].dispid != m.dispid)
            at = (at + 1) & (size - 1);
        Callable& c = callable[at];
        c.dispid = m.dispid;
        const auto place = static_cast<uint16_t>(i + 1);
        uint16_t& kept = method ? c.method : c.getter;
        // Only the first member of each kind per DISPID is kept, the same one the linear scan in
        // Invoke would find.
        if (!kept) kept = place;
    }
}

// callable must not be empty, since a size of 0 would index past it; Invoke checks this first.
// Probing stops at the DISPID or at an empty slot. When method is asked for, the method wins and
// the getter is the fallback; otherwise only the getter is returned.
const MemberDesc* InterfaceDesc::FindCallable(DISPID id, bool method) const {
    const size_t size = callable.size();
    for (size_t at = CallableSlot(id, size);; at = (at + 1) & (size - 1)) {
        const Callable& c = callable[at];
        if (!c.method && !c.getter) return nullptr;
        if (c.dispid == id) {
            const uint16_t place = method && c.method ? c.method : c.getter;
            return place ? &members[place - 1] : nullptr;
        }
    }
}

// kinds is a mask: a member matches when its kind shares any bit with it, and 0 matches every
// kind.
const MemberDesc* InterfaceDesc::Find(DISPID id, uint16_t kinds) const {
    if (keys.size() == members.size()) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].dispid == id && (!kinds || (keys[i].kind & kinds))) return &members[i];
        return nullptr;
    }
    for (auto& m : members)
        if (m.dispid == id && (!kinds || (m.kind & kinds))) return &m;
    return nullptr;
}

const MemberDesc* InterfaceDesc::FindByName(WStringView n) const {
    for (auto& m : members)
        if (text::EqualsNoCase(m.name, n)) return &m;
    return nullptr;
}

// ---------------------------------------------------------------- generic Invoke

namespace {

// An omitted argument arrives as VT_ERROR DISP_E_PARAMNOTFOUND, either directly or behind a
// VT_BYREF|VT_VARIANT.
bool IsMissing(const VARIANT* v) {
    const VARIANT* d = VariantDeref(v);
    return d && d->vt == VT_ERROR && d->scode == DISP_E_PARAMNOTFOUND;
}

// Everything one call needs, cleaned up at the end. Calls with few
// parameters (nearly all) keep their slots on the stack.
class CallFrame {
public:
    // count_ is the parameters plus the retval slot. Above 8, all three arrays move to the heap,
    // with one block holding the slots and then the values.
    explicit CallFrame(size_t n) : count_(n + 1) {
        if (count_ > kInline) {
            heapValues_ = std::make_unique<VARIANT[]>(count_ * 2);
            heapPtr_ = std::make_unique<VARIANT*[]>(count_);
            slot = heapValues_.get();
            value = heapValues_.get() + count_;
            ptr = heapPtr_.get();
        }
        // All zeros is VT_EMPTY. Slots and pointers are written before
        // they are read: every parameter's, and the retval's when there is one.
        std::memset(value, 0, count_ * sizeof(VARIANT));
    }
    // Values moved out to the caller were reset by VariantInit, so they are never released twice.
    ~CallFrame() {
        for (size_t i = 0; i < count_; ++i)
            if (VariantHoldsPointer(&value[i])) VariantClear(&value[i]);
    }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

private:
    static constexpr size_t kInline = 8;
    size_t count_;
    VARIANT inlineSlot_[kInline];
    VARIANT inlineValue_[kInline];
    VARIANT* inlinePtr_[kInline];
    std::unique_ptr<VARIANT[]> heapValues_;  // slots, then values
    std::unique_ptr<VARIANT*[]> heapPtr_;

public:
    VARIANT* slot = inlineSlot_;    // by-reference slots (not owning)
    VARIANT* value = inlineValue_;  // owned values
    VARIANT** ptr = inlinePtr_;     // what the thunk receives
    // Write-backs into caller VARIANTs passed as VT_BYREF|VT_VARIANT.
    std::vector<std::pair<VARIANT*, size_t>> writeBack;
};

// Makes slot a typed reference into holder. A VARIANT parameter points at the whole holder; any
// other type points at its value union, reached through llVal.
void PointAt(VARIANT* slot, VARTYPE base, VARIANT* holder) {
    slot->vt = VT_BYREF | base;
    slot->byref =
        base == VT_VARIANT ? static_cast<void*>(holder) : static_cast<void*>(&holder->llVal);
}

// Runs a member's thunk. A C++ exception, or an error the member raised
// with its texts, becomes its code; with an exception record to fill, a
// raised error is DISP_E_EXCEPTION with the texts in the record.
HRESULT RunThunk(const MemberDesc& m, void* instance, VARIANT** ptr, EXCEPINFO* excep) {
    g_pendingSet = false;  // the texts are read only with the flag
    HRESULT hr;
    try {
        hr = m.thunk(m.member.get(), instance, ptr);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::system_error& e) {
        // File and system errors keep their code and their text for the
        // caller's exception record.
        hr = E_FAIL;
        // Only nonzero generic or system codes are mapped through fs::ErrorFromErrno into
        // 0x8007xxxx; if it answers 2, hr is 0x80070002. Any other category stays E_FAIL.
        const std::error_category& c = e.code().category();
        if (e.code().value() != 0 && (c == std::generic_category() || c == std::system_category()))
            hr =
                static_cast<HRESULT>(0x80070000u | (fs::ErrorFromErrno(e.code().value()) & 0xFFFF));
        g_pending = PendingError{hr, text::FromUtf8(e.what()), WString()};
        g_pendingSet = true;
    } catch (const std::exception& e) {
        hr = E_FAIL;
        g_pending = PendingError{hr, text::FromUtf8(e.what()), WString()};
        g_pendingSet = true;
    } catch (...) {
        // Nothing else crosses the call: a script engine's own error
        // unwinding through a member fails it without a text.
        hr = E_FAIL;
    }
    // The texts apply only when the member failed with the code it raised. A member that raised
    // and then returned another code, or succeeded, drops them. Without an exception record, the
    // raw code is returned.
    if (FAILED(hr) && g_pendingSet && g_pending.scode == hr) {
        g_pendingSet = false;
        if (excep) {
            FillExcepInfo(excep, hr, g_pending.source, g_pending.description);
            return DISP_E_EXCEPTION;
        }
    }
    return hr;
}

}  // namespace

// Either takes a short path (a method with no parameters, a plain getter, or forwarding to an
// object's default member) or builds a CallFrame. In the frame it converts each argument, runs the
// thunk, writes back and moves the retval into result.
HRESULT InterfaceDesc::Invoke(void* instance, DISPID id, uint16_t flags, DISPPARAMS* dp,
                              VARIANT* result, EXCEPINFO* excep, uint32_t* argErr) const {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!dp) dp = &none;
    // A null dp means no arguments, but arguments with no array are refused.
    if (dp->cArgs && !dp->rgvarg) return E_INVALIDARG;
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;

    const MemberDesc* m = nullptr;
    if (isPut) {
        bool ref = (flags & DISPATCH_PROPERTYPUTREF) != 0;
        // The exact put kind is tried first, then the other one, so a putref reaches a member that
        // only has a put.
        m = Find(id, ref ? INVOKE_PROPERTYPUTREF : INVOKE_PROPERTYPUT);
        if (!m) m = Find(id, ref ? INVOKE_PROPERTYPUT : INVOKE_PROPERTYPUTREF);
        if (dp->cArgs == 0) return m ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
        if (!m) {
            // Fields("NAME") = v on a get-only member giving an object: put
            // the object's default member.
            const MemberDesc* get = Find(id, INVOKE_PROPERTYGET);
            if (!get || (get->returnType != VT_DISPATCH && get->returnType != VT_VARIANT))
                return DISP_E_MEMBERNOTFOUND;
            // rgvarg is reversed. For Fields("NAME") = v, rgvarg is {v, "NAME"}, so the getter
            // gets {"NAME"} as its index.
            DISPPARAMS index{dp->rgvarg + 1, nullptr, dp->cArgs - 1, 0};
            ComVariant obj;
            HRESULT hr = Invoke(instance, id, DISPATCH_PROPERTYGET, &index, &obj, excep, argErr);
            if (FAILED(hr)) return hr;
            const VARIANT* o = VariantDeref(&obj);
            if (o->vt != VT_DISPATCH || !o->pdispVal) return DISP_E_MEMBERNOTFOUND;
            DISPID put = DISPID_PROPERTYPUT;
            // The value goes alone, as the named DISPID_PROPERTYPUT argument, and flags keep
            // whether it was a put or a putref.
            DISPPARAMS value{dp->rgvarg, &put, 1, 1};
            return o->pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_EN_US, flags, &value, nullptr,
                                       excep, argErr);
        }
        // The only named argument accepted is the put's own value.
        if (dp->cNamedArgs > 1 ||
            (dp->cNamedArgs == 1 && dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_NONAMEDARGS;
    } else {
        // A method of that id first, else its getter: the members' index,
        // or one pass over them, finds either.
        if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
            // Without DISPATCH_METHOD, only getters match.
            const bool method = (flags & DISPATCH_METHOD) != 0;
            const MemberDesc* getter = nullptr;
            const bool indexed = keys.size() == members.size();
            if (indexed && !callable.empty()) {
                m = FindCallable(id, method);
            } else {
                // Keeps the first getter but stops at the first method when a method is wanted.
                for (size_t i = 0; i < members.size(); ++i) {
                    const DISPID mid = indexed ? keys[i].dispid : members[i].dispid;
                    if (mid != id) continue;
                    const uint16_t kind =
                        indexed ? keys[i].kind : static_cast<uint16_t>(members[i].kind);
                    if (method && (kind & INVOKE_FUNC)) {
                        m = &members[i];
                        break;
                    }
                    if (!getter && (kind & INVOKE_PROPERTYGET)) getter = &members[i];
                }
            }
            if (!m) m = getter;
        }
        if (!m) return DISP_E_MEMBERNOTFOUND;
        if (dp->cNamedArgs) return DISP_E_NONAMEDARGS;
    }
    // Members from MakeEventInterface have no thunk and cannot be invoked.
    if (!m->thunk) return DISP_E_MEMBERNOTFOUND;
    // A read with nothing to pass (a property's value, a method of no
    // parameters that answers one) needs no frame for arguments; arguments
    // given to a property without parameters go to its object's default
    // member (Fields("NAME")).
    if (!isPut && m->params.empty() && m->returnType == VT_VOID && dp->cArgs == 0) {
        // A method of no parameters that answers nothing (MoveNext).
        VARIANT* none = nullptr;
        HRESULT hr = RunThunk(*m, instance, &none, excep);
        if (SUCCEEDED(hr) && result) VariantInit(result);
        return hr;
    }
    // A getter given arguments it does not take is called without them, and all the arguments go
    // to the object it returns.
    if (!isPut && m->params.empty() && m->returnType != VT_VOID) {
        if (dp->cArgs == 0) return InvokeGetter(instance, *m, result, excep);
        if (m->kind == INVOKE_PROPERTYGET &&
            (m->returnType == VT_DISPATCH || m->returnType == VT_VARIANT)) {
            ComVariant obj;
            HRESULT hr = InvokeGetter(instance, *m, &obj, excep);
            if (FAILED(hr)) return hr;
            const VARIANT* o = VariantDeref(&obj);
            // A value that is not an object cannot take the arguments.
            if (o->vt != VT_DISPATCH || !o->pdispVal) return DISP_E_BADPARAMCOUNT;
            DISPPARAMS rest{dp->rgvarg, nullptr, dp->cArgs, 0};
            return o->pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_EN_US,
                                       DISPATCH_METHOD | DISPATCH_PROPERTYGET, &rest, result, excep,
                                       argErr);
        }
    }

    const uint32_t cArgs = dp->cArgs;
    const size_t nParams = m->params.size();
    // Natural-order argument i: rgvarg[cArgs-1-i]; a put's value is rgvarg[0].
    uint32_t extra = 0;
    // Items(2, 3) on an object getter with one parameter gives extra 1; rgvarg is {3, 2}, so the
    // getter gets rgvarg[1] = 2 and the default member gets rgvarg[0] = 3.
    if (cArgs > nParams) {
        bool objectResult = m->kind == INVOKE_PROPERTYGET &&
                            (m->returnType == VT_DISPATCH || m->returnType == VT_VARIANT);
        if (!objectResult) return DISP_E_BADPARAMCOUNT;
        extra = cArgs - static_cast<uint32_t>(nParams);
    }
    const uint32_t given = cArgs - extra;
    // Returns parameter i's argument and its rgvarg index. A put's last parameter is always
    // rgvarg[0], and the others count down from the end: with 3 parameters, i = 0 gets rgvarg[2].
    // Null means the caller passed fewer arguments.
    auto argFor = [&](size_t i, uint32_t* index) -> VARIANT* {
        if (isPut) {
            if (i + 1 == nParams) {
                *index = 0;
                return &dp->rgvarg[0];
            }
            if (i + 1 < given) {
                *index = cArgs - 1 - static_cast<uint32_t>(i);
                return &dp->rgvarg[*index];
            }
            return nullptr;
        }
        if (i < given) {
            *index = cArgs - 1 - static_cast<uint32_t>(i);
            return &dp->rgvarg[*index];
        }
        return nullptr;
    };
    // Reports the rgvarg index of the bad argument when the caller asked for it.
    auto fail = [&](HRESULT hr, uint32_t index) {
        if (argErr) *argErr = index;
        return hr;
    };

    CallFrame f(nParams);
    for (size_t i = 0; i < nParams; ++i) {
        const ParamDesc& p = m->params[i];
        const VARTYPE base = BaseVt(p.vt);
        const bool byref = (p.vt & VT_BYREF) != 0;
        uint32_t index = 0;
        VARIANT* arg = argFor(i, &index);
        // A missing trailing argument is a count error with no index; an explicitly omitted one
        // names its index.
        if (!arg || IsMissing(arg)) {
            if (!(p.flags & PARAMFLAG_FOPT))
                return arg ? fail(DISP_E_PARAMNOTOPTIONAL, index) : DISP_E_BADPARAMCOUNT;
            VARIANT& v = f.value[i];
            // The fallback order is the default, then the omitted marker for a VARIANT, then an
            // empty value of the type on zeroed storage.
            if (p.flags & PARAMFLAG_FHASDEFAULT) {
                VariantCopy(&v, &p.defaultValue);
            } else if (base == VT_VARIANT) {
                v.vt = VT_ERROR;
                v.scode = DISP_E_PARAMNOTFOUND;
            } else {
                v.vt = base;
            }
            // The member may write through the reference, but the frame drops what it writes.
            if (byref) {
                PointAt(&f.slot[i], base, &v);
                f.ptr[i] = &f.slot[i];
            } else {
                f.ptr[i] = &v;
            }
            continue;
        }
        if (base == VT_VARIANT) {
            if (!byref) {
                f.ptr[i] = arg;  // borrowed as the platform passes it
            } else if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) {
                f.ptr[i] = arg;
            } else {
                VariantCopy(&f.value[i], arg);
                PointAt(&f.slot[i], VT_VARIANT, &f.value[i]);
                f.ptr[i] = &f.slot[i];
            }
            continue;
        }
        if (!byref) {
            if (arg->vt == base) {
                f.ptr[i] = arg;
                continue;
            }
            // A variable holding a plain value of the type (a number) gives
            // a copy of it without a conversion.
            const VARIANT* d = VariantDeref(arg);
            // A bit-for-bit copy is taken only when the value holds no pointer, so the frame never
            // releases what the caller owns.
            if (d && d->vt == base && !VariantHoldsPointer(d)) {
                f.value[i] = *d;
                f.ptr[i] = &f.value[i];
                continue;
            }
            // The converted value is owned and later cleared by the frame.
            HRESULT hr = VariantChangeType(&f.value[i], arg, 0, base);
            if (FAILED(hr)) return fail(DISP_E_TYPEMISMATCH, index);
            f.ptr[i] = &f.value[i];
            continue;
        }
        // A typed by-reference parameter.
        if (arg->vt == (VT_BYREF | base) && arg->byref) {
            f.ptr[i] = arg;
            continue;
        }
        // A VARIANT reference that already holds the right type gets a typed pointer into it.
        VARIANT* target = arg->vt == (VT_BYREF | VT_VARIANT) ? VariantDeref(arg) : nullptr;
        if (target && target->vt == base) {
            PointAt(&f.slot[i], base, target);
            f.ptr[i] = &f.slot[i];
            continue;
        }
        HRESULT hr = VariantChangeType(&f.value[i], arg, 0, base);
        if (FAILED(hr)) return fail(DISP_E_TYPEMISMATCH, index);
        PointAt(&f.slot[i], base, &f.value[i]);
        f.ptr[i] = &f.slot[i];
        // After a successful call, this temporary replaces the content of the caller's VARIANT.
        if (target) f.writeBack.emplace_back(target, i);
    }
    // The return value.
    VARIANT& ret = f.value[nParams];
    if (m->returnType != VT_VOID) {
        // A VARIANT retval stays empty for the member to fill; any other type sets vt in advance.
        if (m->returnType != VT_VARIANT) ret.vt = m->returnType;
        PointAt(&f.slot[nParams], m->returnType, &ret);
        f.ptr[nParams] = &f.slot[nParams];
    }

    HRESULT hr = RunThunk(*m, instance, f.ptr, excep);
    // On failure, nothing is written back and result is left untouched.
    if (FAILED(hr)) return hr;
    // Emptying the frame's copy keeps the destructor from freeing what the caller now owns.
    for (auto& [target, i] : f.writeBack) {
        VariantClear(target);
        *target = f.value[i];
        VariantInit(&f.value[i]);
    }
    if (m->returnType == VT_VOID) {
        if (result) VariantInit(result);
        return hr;
    }
    // ret stays in the frame. The first extra entries of rgvarg are the trailing arguments.
    if (extra) {
        // The rest of the arguments go to the returned object's default member.
        const VARIANT* obj = VariantDeref(&ret);
        if (obj->vt != VT_DISPATCH || !obj->pdispVal) return DISP_E_BADPARAMCOUNT;
        DISPPARAMS rest{dp->rgvarg, nullptr, extra, 0};
        // ret holds the object until the frame goes.
        return obj->pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_EN_US,
                                     DISPATCH_METHOD | DISPATCH_PROPERTYGET, &rest, result, excep,
                                     argErr);
    }
    // ret moves into result; without a result, the frame clears it.
    if (result) {
        VariantClear(result);
        *result = ret;
        VariantInit(&ret);
    }
    return hr;
}

// Requires exactly INVOKE_PROPERTYGET, no parameters, a thunk and a retval.
bool InterfaceDesc::IsPlainGetter(const MemberDesc& m) {
    return m.kind == INVOKE_PROPERTYGET && m.params.empty() && m.thunk && m.returnType != VT_VOID;
}

// Runs the thunk with a single stack slot. On failure, whatever the member left in ret is
// released.
HRESULT InterfaceDesc::InvokeGetter(void* instance, const MemberDesc& m, VARIANT* result,
                                    EXCEPINFO* excep) const {
    VARIANT ret;
    std::memset(&ret, 0, sizeof ret);
    if (m.returnType != VT_VARIANT) ret.vt = m.returnType;
    VARIANT slot;
    PointAt(&slot, m.returnType, &ret);
    VARIANT* ptr = &slot;
    HRESULT hr = RunThunk(m, instance, &ptr, excep);
    if (FAILED(hr)) {
        VariantClear(&ret);
        return hr;
    }
    if (result) {
        VariantClear(result);
        *result = ret;
    } else {
        VariantClear(&ret);
    }
    return hr;
}

// ---------------------------------------------------------------- ITypeInfo

namespace {

// Holds borrowed description pointers, and GetTypeInfoFor sets only one of them.
class TypeInfoObject final : public RefCountedObject<ITypeInfo> {
public:
    TypeInfoObject(const InterfaceDesc* i, const CoclassDesc* c) : iface_(i), coclass_(c) {}
    bool Answers(REFIID iid) const override { return iid == IID_ITypeInfo; }
    const InterfaceDesc* GetInterfaceDesc() override { return iface_; }
    const CoclassDesc* GetCoclassDesc() override { return coclass_; }

private:
    const InterfaceDesc* iface_;
    const CoclassDesc* coclass_;
};

}  // namespace

ITypeInfo* GetTypeInfoFor(const InterfaceDesc& d) {
    return new TypeInfoObject(&d, nullptr);
}
ITypeInfo* GetTypeInfoFor(const CoclassDesc& d) {
    return new TypeInfoObject(nullptr, &d);
}

// Each event gets a name, a DISPID and INVOKE_FUNC. Running IndexMembers makes keys match members.
InterfaceDesc MakeEventInterface(WStringView name, const IID& iid,
                                 std::initializer_list<std::pair<const char16_t*, DISPID>> events) {
    InterfaceDesc d;
    d.name = name;
    d.iid = iid;
    d.flags = TYPEFLAG_FDISPATCHABLE;
    for (auto& [n, id] : events) {
        MemberDesc m;
        m.name = n;
        m.dispid = id;
        m.kind = INVOKE_FUNC;
        d.members.push_back(std::move(m));
    }
    d.IndexMembers();
    return d;
}
