/*
 * Runs parsed script trees. Texts are compiled into Programs whose procedures, classes, constants
 * and variables are bound by folded name in a map of Bindings. Statements are then executed and
 * expressions evaluated over VARIANT values, with calls dispatched to script procedures, builtins,
 * script class instances or IDispatch host objects. Each running level has a Frame holding its
 * locals, implicit variables, With stack and error-resume mode, and FrameScope keeps cur_ pointing
 * at the innermost one. The generation counter gen_ rises with every new binding and invalidates
 * the resolutions cached on identifier nodes and global call slots. Errors travel as VbsError
 * exceptions; ExecBlock stamps them with the failing statement's position, or records them in Err
 * under On Error Resume Next.
 */
#include "platform/scripting/vbscript/vbs_interp.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <typeinfo>

#include "platform/com/objects.h"
#include "platform/com/typeinfo.h"
#include "platform/scripting/script_engine.h"
#include "platform/scripting/vbscript/vbs_locale.h"
#include "platform/scripting/vbscript/vbs_objects.h"

namespace vbs {

// Deepest nesting of script procedure calls before "Out of stack space".
constexpr int kMaxCallDepth = 400;

// State of one running level: a procedure call, a top-level text, or an Eval/Execute text.
// ExecBlock, VarRef, NameRef and the call paths all read it.
struct Frame {
    // Null for top-level text and for Eval/Execute code. NameRef searches a parent's slots by name
    // only when this is set.
    const Proc* proc = nullptr;
    // The class instance a method runs on. Its members are reached by bare name, before global
    // bindings.
    ClassInstance* me = nullptr;
    // Locals and parameters, indexed by IdentExpr::slot. A ByRef parameter's slot is a VT_BYREF
    // pointer into the caller's storage.
    std::vector<Value> slots;
    // Created on the first undeclared name assigned in a procedure, or in Execute code whose
    // outermost frame is a procedure. It is node-based, so pointers to its values stay valid as it
    // grows.
    std::unique_ptr<std::unordered_map<WString, Value>> implicit;
    Frame* parent = nullptr;  // Execute/Eval code sees the names of this frame
    // Objects of the enclosing With statements, innermost last. WithObject also searches the
    // parents' stacks.
    std::vector<Value> with;
    // Set by On Error. ExecBlock reads it before each statement, so a change takes effect at the
    // next statement.
    bool resumeNext = false;
    // Option Explicit of the running text. With it set, VarRef refuses to create an undeclared
    // name unless a Dim asks.
    bool explicitVars = false;
    // Program that errors raised here are reported against, for LineText.
    const Program* prog = nullptr;
};

namespace {

// The strings and arrays made while a frame runs count as scripts' memory.
struct FrameScope {
    Interp* in;
    Frame* saved;
    // Points at the interpreter's current-frame pointer. The destructor puts the saved frame back,
    // including when an exception leaves the scope, so nested runs unwind in order.
    Frame** cur;
    ScriptMemoryScope memory{true};
    // Installs f at once. Code running during construction of later members already sees the new
    // frame.
    FrameScope(Frame** c, Frame* f) : saved(*c), cur(c) { *c = f; }
    ~FrameScope() { *cur = saved; }
};

// One more level of script code on the native stack: procedure calls, and Eval/Execute
// texts, which can run themselves again. Past the limit: "Out of stack space".
class DepthGuard {
public:
    // A throw from here leaves the count untouched: the constructor has not finished, so the
    // destructor never runs to decrement it.
    explicit DepthGuard(int* depth) : depth_(depth) {
        if (*depth_ >= kMaxCallDepth) Throw(28);
        ++*depth_;
    }
    ~DepthGuard() { --*depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int* depth_;
};

// True for targets such as obj.p, .p and obj.p(i). ExecStmt uses it to keep an object on the
// right-hand side unreduced for member puts.
bool IsMemberTarget(const Expr* e) {
    if (e->kind == EK::Call) e = static_cast<const CallExpr*>(e)->target.get();
    return e->kind == EK::Member || e->kind == EK::WithDot;
}

// The value of an object put without Set to anything but a class's Property
// Let: its default value (438 when it has none).
void PutValue(uint16_t flags, ArgList& args) {
    // Only puts carry the assigned value, and it is always the last argument. Gets and method
    // calls are left alone.
    if (!(flags & DISPATCH_PROPERTYPUT) || args.empty()) return;
    Arg& last = args.back();
    if (!IsObjectVt(Target(last.Get())->vt)) return;
    Value v;
    // ValueOf gives the object's default value. ref and literal are cleared so the argument
    // carries only the new val.
    ValueOf(last.Get(), &v);
    last.ref = nullptr;
    last.literal = nullptr;
    last.val = std::move(v);
}

// Arithmetic of Integers, Longs and Doubles without the general conversions;
// false where the general path decides (other types, zero divisors, overflow).
bool FastArith(Op op, const VARIANT* l, const VARIANT* r, Value* out) {
    auto isInt = [](const VARIANT* v) { return v->vt == VT_I2 || v->vt == VT_I4; };
    auto intOf = [](const VARIANT* v) -> int64_t { return v->vt == VT_I2 ? v->iVal : v->lVal; };
    if (isInt(l) && isInt(r)) {
        if (op != Op::IDiv && op != Op::Mod) return false;
        int64_t x = intOf(l), y = intOf(r);
        // A zero divisor is left to Arith to raise its own error.
        if (y == 0) return false;
        int64_t z = op == Op::IDiv ? x / y : x % y;
        if (l->vt == VT_I2 && r->vt == VT_I2 && z >= -32768 && z <= 32767)
            VariantFromShort(out->Receive(), int16_t(z));
        else if (z >= INT32_MIN && z <= INT32_MAX)
            VariantFromLong(out->Receive(), int32_t(z));
        else
            return false;
        return true;
    }
    // Only Double mixed with Integer, Long or Double gets here. Strings, Empty, Null, dates and
    // other types take the general path.
    if ((l->vt != VT_R8 && !isInt(l)) || (r->vt != VT_R8 && !isInt(r))) return false;
    double x = l->vt == VT_R8 ? l->dblVal : double(intOf(l));
    double y = r->vt == VT_R8 ? r->dblVal : double(intOf(r));
    double z;
    switch (op) {
        case Op::Add:
            z = x + y;
            break;
        case Op::Sub:
            z = x - y;
            break;
        case Op::Mul:
            z = x * y;
            break;
        case Op::Div:
            if (y == 0) return false;
            z = x / y;
            break;
        default:
            return false;
    }
    // An infinite or NaN result, such as 1e308 * 10, is handed back to Arith, which then decides
    // on overflow.
    if (!std::isfinite(z)) return false;
    VariantFromDouble(out->Receive(), z);
    return true;
}

// What a comparison operand was written as (a negated number is computed).
Lit LiteralKind(const Expr* e) {
    while (e->kind == EK::Paren) e = static_cast<const ParenExpr*>(e)->e.get();  // ("5") too
    // Only plain constants have a kind. Variables, calls and computed expressions compare as held
    // values.
    if (e->kind != EK::Const) return Lit::None;
    auto* c = static_cast<const ConstExpr*>(e);
    // A literal written with a minus sign counts as computed, so "-5" is treated like an
    // expression rather than a number literal.
    if (c->negated) return Lit::None;
    switch (c->ck) {
        case CK::String:
            return Lit::Text;
        case CK::Bool:
            return Lit::Bool;
        case CK::Int2:
        case CK::Int4:
        case CK::Double:
        // Date literals compare as numbers, like the three numeric constant kinds.
        case CK::Date:
            return Lit::Number;
        default:
            return Lit::None;
    }
}

// Arrays whose elements are lent ByRef to a call stay locked until the call ends. Erase, ReDim and
// StoreVar refuse locked arrays with error 10.
struct LockSet {
    std::vector<SAFEARRAY*> locks;
    ~LockSet() {
        for (SAFEARRAY* sa : locks) SafeArrayUnlock(sa);
    }
};

// VT_ERROR with DISP_E_PARAMNOTFOUND is the COM marker for an omitted optional argument. BuildArgs
// gives it for empty positions such as f(1,,3).
Value MissingArg() {
    Value v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// Object pointer of a value, or null for Nothing; throws 424 for non-objects.
IDispatch* ObjectOf(const VARIANT* v, ComPtr<IDispatch>* hold) {
    const VARIANT* t = Target(v);
    // A VT_DISPATCH pointer is returned without a reference of its own, so it is valid only while
    // v holds the object.
    if (t->vt == VT_DISPATCH) return t->pdispVal;
    if (t->vt == VT_UNKNOWN) {
        if (!t->punkVal) return nullptr;
        // An IUnknown is queried for IDispatch. hold owns the new reference, and the returned
        // pointer is valid as long as hold is.
        if (FAILED(t->punkVal->QueryInterface(IID_IDispatch, hold->ReceiveVoid()))) Throw(424);
        return hold->Get();
    }
    Throw(424);
}

// What a member call site met (MemberSite::kind).
enum : uint8_t {
    kSiteEngineObject = 1,  // an object of this engine (DispatchBase)
    kSiteTableObject,       // a host object whose names are its type table's
    kSiteHostObject,        // any other host object: names asked at every call
};

// Nothing is VT_DISPATCH with a null pointer. It therefore passes the object checks of Set and Is,
// while member calls on it fail in ObjectOf's callers.
void SetNothing(Value* out) {
    VARIANT* o = out->Receive();
    o->vt = VT_DISPATCH;
    o->pdispVal = nullptr;
}

}  // namespace

// ---- construction ----

Interp::Interp(InterpHost* host) : host_(host), aliveFlag_(std::make_shared<bool>(true)) {
    // Both spare pools take their size from this reserve. The leases give a list back only while
    // the pool is below its capacity.
    spareArgs_.reserve(kSpareArgLists);
    spareSlots_.reserve(kSpareSlotLists);
    // The Err object's reference is held until Close releases it. SetErr and ClearErr do nothing
    // once it is gone.
    err_ = new ErrObject();
    err_->AddRef();
    DefineBuiltins();
    // The user's default locale is used when it has exact formats; otherwise the fixed fallback
    // is.
    if (!SetLocale(res::GetUserDefaultLCID())) SetLocale(0x0409);
}

bool Interp::SetLocale(DWORD lcid) {
    // Without exact formats the call fails and the current locale and formats stay as they were.
    const res::LocaleFormats* f = ExactLocaleFormats(lcid);
    if (!f) return false;
    lcid_ = lcid;
    formats_ = f;
    // the running script goes on in the new locale
    if (cur_) LocaleScope::Switch(f);
    return true;
}

Interp::~Interp() {
    // Close returns at once when already closed, so an explicit Close before destruction is
    // harmless.
    Close();
}

void Interp::Close() {
    if (!alive_) return;
    // globals go first (their Class_Terminate handlers still run), then the rest
    for (auto& b : bindingStore_) {
        if (b->kind == Binding::Var) {
            try {
                VariantClear(&b->value);
            } catch (const VbsError&) {
                // A failing Class_Terminate does not stop the close.
            } catch (const std::exception&) {
            }
        }
    }
    // From here CallProc refuses with error 51, and the shared flag makes GlobalDispatchObj refuse
    // calls from anyone still holding it.
    alive_ = false;
    *aliveFlag_ = false;
    // The second pass clears what remains: constants, and any value a terminator stored back into
    // a binding.
    for (auto& b : bindingStore_) VariantClear(&b->value);
    items_.clear();
    if (globalDisp_) {
        globalDisp_->Release();
        globalDisp_ = nullptr;
    }
    if (err_) {
        err_->Release();
        err_ = nullptr;
    }
}

void Interp::DefineBuiltins() {
    // Each builtin is bound by folded name to its index in builtins_, and CallBuiltin reaches it
    // through that index.
    builtins_ = BuiltinTable();
    for (size_t i = 0; i < builtins_.size(); ++i) {
        Binding* b = NewBinding(Fold(builtins_[i].name), Binding::Builtin);
        b->builtin = int(i);
    }
}

Binding* Interp::NewBinding(const WString& lname, Binding::Kind kind) {
    // bindingStore_ owns every binding for the interpreter's life, even one whose name is later
    // rebound. Pointers cached on identifier nodes therefore never dangle.
    auto b = std::make_unique<Binding>();
    b->kind = kind;
    Binding* p = b.get();
    bindingStore_.push_back(std::move(b));
    // An existing entry of the same name is replaced, so the newest definition wins.
    bindings_[lname] = p;
    // Every cached resolution made under the old generation is looked up again.
    ++gen_;
    return p;
}

// ---- named items ----

void Interp::AddNamedItem(WStringView name, uint32_t flags) {
    NamedItem it;
    it.name = WString(name);
    it.lname = Fold(name);
    it.flags = flags;
    items_.push_back(std::move(it));
    int index = int(items_.size() - 1);
    // The lookup decides whether the item may take its name from an existing binding.
    auto found = bindings_.find(items_.back().lname);
    // a script variable or procedure of that name keeps priority
    if (!(flags & 0x2)) {
        // not visible: only its global members (if any) are reached
    } else if (found == bindings_.end() || found->second->kind == Binding::Builtin ||
               found->second->kind == Binding::Member || found->second->kind == Binding::Item) {
        Binding* b = NewBinding(items_.back().lname, Binding::Item);
        b->item = index;
    }
    // The generation rises even when no binding was made, so every identifier resolves again after
    // the item list changes.
    ++gen_;
}

void Interp::ReleaseItems(bool keepNames) {
    for (auto& it : items_) {
        // asked is reset with the object, so ItemObject asks the host again on next use.
        it.obj.Reset();
        it.asked = false;
    }
    // With keepNames the indices held by Item and Member bindings stay valid. Without it they fall
    // outside items_, and ItemObject returns null for them.
    if (!keepNames) items_.clear();
    ++gen_;
}

IDispatch* Interp::ItemObject(int index) {
    // An index past the list, after ReleaseItems without keepNames, gives null. Callers turn that
    // into error 424.
    if (index < 0 || size_t(index) >= items_.size()) return nullptr;  // closed
    NamedItem& it = items_[index];
    // The host is asked at most once per item until ReleaseItems. A null answer is remembered as
    // well, through asked.
    if (!it.obj && !it.asked) {
        it.asked = true;
        IDispatch* d = host_ ? host_->ItemObject(it.name) : nullptr;
        // The reference returned by the host is taken over rather than added to.
        if (d) it.obj = ComPtr<IDispatch>::Adopt(d);
    }
    return it.obj.Get();
}

// ---- programs ----

namespace {
// The declarations of a text's top level, in whatever block they stand:
// variables and constants exist before the first statement runs.
struct Decls {
    std::vector<const DimStmt*> dims;
    std::vector<const ConstStmt*> consts;
};
// Recurses into If arms, Else blocks, loop, With and Select bodies. Other statement kinds add
// nothing. ReDim statements are collected too, so a name first met in ReDim also exists from the
// start.
void CollectDims(const Block& b, Decls& out) {
    for (const auto& s : b) {
        switch (s->kind) {
            case SK::Dim:
            case SK::ReDim:
                out.dims.push_back(static_cast<const DimStmt*>(s.get()));
                break;
            case SK::Const:
                out.consts.push_back(static_cast<const ConstStmt*>(s.get()));
                break;
            case SK::If: {
                auto* i = static_cast<const IfStmt*>(s.get());
                for (auto& a : i->arms) CollectDims(a.second, out);
                CollectDims(i->elseBlock, out);
                break;
            }
            case SK::For:
                CollectDims(static_cast<const ForStmt*>(s.get())->body, out);
                break;
            case SK::ForEach:
                CollectDims(static_cast<const ForEachStmt*>(s.get())->body, out);
                break;
            case SK::Do:
                CollectDims(static_cast<const DoStmt*>(s.get())->body, out);
                break;
            case SK::While:
                CollectDims(static_cast<const WhileStmt*>(s.get())->body, out);
                break;
            case SK::With:
                CollectDims(static_cast<const WithStmt*>(s.get())->body, out);
                break;
            case SK::Select:
                for (auto& a : static_cast<const SelectStmt*>(s.get())->arms)
                    CollectDims(a.body, out);
                break;
            default:
                break;
        }
    }
}
}  // namespace

Program* Interp::Compile(WStringView text, int startLine, uintptr_t cookie) {
    // The Program is owned by programs_ until Discard or destruction. Bindings, ClassInfo and
    // procedures point into it.
    std::unique_ptr<Program> p = Parse(text, startLine);
    p->cookie = cookie;
    p->firstLine = startLine;
    Program* raw = p.get();
    programs_.push_back(std::move(p));
    // Names are defined before Compile returns, so the text's procedures and classes can be called
    // before Run.
    DefineProgram(raw);
    return raw;
}

void Interp::DefineProgram(Program* p) {
    // Each procedure rebinds its folded name. A later text's Sub of the same name replaces the
    // earlier one for new lookups.
    for (auto& proc : p->procs) {
        proc->program = p;
        Binding* b = NewBinding(proc->lname, Binding::ProcB);
        b->proc = proc.get();
    }
    for (auto& cd : p->classes) {
        auto info = std::make_unique<ClassInfo>();
        info->decl = cd.get();
        // Finds or adds the entry for a folded name. Property Get, Let and Set of one property
        // share one entry, and a field and a procedure of the same name share one too.
        auto member = [&](const WString& lname, const WString& name) -> ClassInfo::Member& {
            auto it = info->index.find(lname);
            if (it != info->index.end()) return info->members[it->second];
            // Position in members is the member's identity. ClassInstance DISPIDs are this
            // position plus one, as StorageOf's members[id - 1] relies on.
            info->index[lname] = int(info->members.size());
            info->members.emplace_back();
            info->members.back().name = name;
            return info->members.back();
        };
        for (size_t i = 0; i < cd->fields.size(); ++i) {
            auto& m = member(cd->fields[i].lname, cd->fields[i].name);
            m.kind = ClassInfo::Member::Field;
            m.field = int(i);
            m.isPublic = cd->fields[i].isPublic;
        }
        for (auto& pr : cd->procs) {
            pr->program = p;
            // Class_Initialize and Class_Terminate are found by folded name and remain listed as
            // ordinary members as well.
            if (pr->lname == u"class_initialize") info->init = pr.get();
            if (pr->lname == u"class_terminate") info->term = pr.get();
            auto& m = member(pr->lname, pr->name);
            if (pr->kind == ProcKind::Sub || pr->kind == ProcKind::Function) {
                m.kind = ClassInfo::Member::Method;
                m.method = pr.get();
            } else {
                m.kind = ClassInfo::Member::Prop;
                if (pr->kind == ProcKind::PropGet) m.get = pr.get();
                if (pr->kind == ProcKind::PropLet) m.let = pr.get();
                if (pr->kind == ProcKind::PropSet) m.set = pr.get();
            }
            m.isPublic = pr->isPublic;
            // The default member is stored as the index of the procedure's entry, whichever kind
            // of member it is.
            if (pr->isDefault) info->defaultMember = info->index[pr->lname];
        }
        Binding* b = NewBinding(cd->lname, Binding::ClassB);
        b->cls = info.get();
        classes_.push_back(std::move(info));
    }
    // global variables exist from the start of the text
    Decls decls;
    CollectDims(p->body, decls);
    // Constants whose value is a literal exist before the first statement runs. Computed ones are
    // defined when their Const statement executes.
    for (const ConstStmt* c : decls.consts) {
        for (const auto& [id, e] : c->items) {
            if (e->kind != EK::Const) continue;  // computed: defined when it runs
            auto it = bindings_.find(id->lname);
            // A name already held by a variable, procedure or class keeps that binding. Only
            // constants, builtins, items and item members give way.
            if (it != bindings_.end() && it->second->kind != Binding::Const &&
                it->second->kind != Binding::Builtin && it->second->kind != Binding::Item &&
                it->second->kind != Binding::Member)
                continue;
            // An empty frame is enough: a ConstExpr reads nothing from it.
            Frame none;
            Value v;
            Eval(e.get(), none, &v);
            DefineConst(id->lname, v);
        }
    }
    // Dim and ReDim names become global variables now. A builtin, constant or item of the same
    // name is replaced, so Dim Len shadows the builtin. Procedures and classes keep their names.
    for (const DimStmt* d : decls.dims) {
        for (const auto& v : d->vars) {
            auto it = bindings_.find(v.lname);
            if (it == bindings_.end() || (it->second->kind != Binding::Var)) {
                if (it != bindings_.end() &&
                    (it->second->kind == Binding::ProcB || it->second->kind == Binding::ClassB))
                    continue;
                NewBinding(v.lname, Binding::Var);
            }
        }
    }
}

void Interp::DefineConst(const WString& lname, Value& v) {
    auto it = bindings_.find(lname);
    // An existing constant binding is reused, which leaves gen_ and the caches built on it
    // untouched.
    Binding* b = it != bindings_.end() && it->second->kind == Binding::Const
                     ? it->second
                     : NewBinding(lname, Binding::Const);
    // v's content is moved into the binding.
    MoveInto(&b->value, v);
}

void Interp::Run(Program* p) {
    BeginOutermostRun();
    // The interpreter's formats apply only when no frame is running. A nested run keeps the locale
    // of the code that called it.
    LocaleScope locale(cur_ ? nullptr : formats_);
    // A frame without proc makes the text's undeclared names global bindings, through VarRef.
    Frame f;
    f.prog = p;
    f.explicitVars = p->optionExplicit;
    FrameScope scope(&cur_, &f);
    try {
        ExecBlock(p->body, f);
    } catch (VbsError& e) {
        // An error from deeper code keeps the program it was stamped with. Only an unstamped one
        // is charged to this text.
        if (!e.prog) e.prog = p;
        throw;
    }
}

void Interp::EvaluateText(WStringView text, int startLine, Value* out) {
    // An expression evaluated record by record is compiled once: the parsed
    // form is kept by its text (a bounded number of texts).
    WString key = text::IntToText(startLine) + u":" + WString(text);
    auto it = expressions_.find(key);
    if (it == expressions_.end()) {
        auto c = std::make_shared<CachedExpression>();
        c->prog = std::make_unique<Program>();
        c->prog->firstLine = startLine;
        c->expr = ParseExpression(text, startLine);
        CountScriptExpressionCompile();
        // At the limit the whole cache is emptied before the new entry goes in; entries are not
        // evicted one by one.
        if (expressions_.size() >= kMaxCachedExpressions) expressions_.clear();
        it = expressions_.emplace(std::move(key), std::move(c)).first;
    }
    // Held while it runs: a member it calls may evaluate other expressions.
    std::shared_ptr<CachedExpression> hold = it->second;
    Program* prog = hold->prog.get();
    const Expr* e = hold->expr.get();
    // Like Run, this installs its own top-level frame and, when outermost, the interpreter's
    // locale.
    BeginOutermostRun();
    LocaleScope locale(cur_ ? nullptr : formats_);
    Frame f;
    f.prog = prog;
    FrameScope scope(&cur_, &f);
    Eval(e, f, out);
}

void Interp::Discard(Program* p) {
    // Only texts without procedures or classes are removed, because bindings point into a
    // Program's procedures and classes. Variables and constants hold their own values.
    if (!p || !p->procs.empty() || !p->classes.empty()) return;
    // The search runs from the newest program, where a just-executed text stands.
    for (size_t i = programs_.size(); i-- > 0;) {
        if (programs_[i].get() == p) {
            programs_.erase(programs_.begin() + long(i));
            return;
        }
    }
}

const Proc* Interp::FindProc(const WString& lname) const {
    auto it = bindings_.find(lname);
    // A name rebound to anything other than a procedure gives null.
    if (it == bindings_.end() || it->second->kind != Binding::ProcB) return nullptr;
    return it->second->proc;
}

WString Interp::LineText(const Program* p, int line) {
    if (!p) return WString();
    // Lines are stored from the program's first line, so line firstLine + 2 is lines[2]. Lines
    // outside the text give an empty string.
    int i = line - p->firstLine;
    if (i < 0 || size_t(i) >= p->lines.size()) return WString();
    return p->lines[i];
}

// ---- errors ----

void Interp::SetErr(const VbsError& e) {
    // After Close the Err object is gone and errors are no longer recorded.
    if (!err_) return;
    err_->number = e.number;
    err_->description = e.description;
    err_->source = e.source;
    err_->helpFile = e.helpFile;
    err_->helpContext = e.helpContext;
}

bool Interp::ResumeInHeader(Frame& f, const VbsError& e) {
    // Used for failures in the headers of compound statements. A true answer makes the caller
    // carry on into the body. A stop, E_ABORT, is never resumed past.
    if (!f.resumeNext || e.hr == E_ABORT) return false;
    SetErr(e);
    return true;
}

void Interp::ClearErr() {
    if (!err_) return;
    err_->number = 0;
    err_->description.clear();
    err_->source.clear();
    err_->helpFile.clear();
    err_->helpContext = 0;
}

// ---- name resolution ----

Binding* Interp::ResolveName(const WString& lname) {
    // Lookup order: existing bindings, then builtin constants, then the members of named items.
    auto it = bindings_.find(lname);
    if (it != bindings_.end()) return it->second;
    Value c;
    // A builtin constant becomes a Const binding on first use, so later lookups find it in the
    // map.
    if (BuiltinConstant(lname, &c)) {
        Binding* b = NewBinding(lname, Binding::Const);
        b->value = std::move(c);
        return b;
    }
    // global members of named items, in registration order
    for (size_t i = 0; i < items_.size(); ++i) {
        // Only items with 0x8 take part. Earlier registrations win when two items have a member of
        // the same name.
        if (!(items_[i].flags & 0x8)) continue;
        IDispatch* d = ItemObject(int(i));
        if (!d) continue;
        DISPID id;
        if (SUCCEEDED(GetDispId(d, lname, &id))) {
            // A member found is cached as a Member binding holding the item index and DISPID, so
            // the host is not asked again.
            Binding* b = NewBinding(lname, Binding::Member);
            b->item = int(i);
            b->dispid = id;
            return b;
        }
    }
    // Unresolved names are not cached, so each such lookup repeats the item queries.
    return nullptr;
}

Binding* Interp::Resolve(const IdentExpr* id) {
    // The node's cache is valid for one generation only. Any NewBinding, AddNamedItem or
    // ReleaseItems forces a fresh lookup.
    if (id->cacheGen == gen_) return static_cast<Binding*>(id->cache);
    Binding* b = ResolveName(id->lname);
    // Only a found binding is stored, so a name defined later is still seen.
    if (b) {
        id->cache = b;
        id->cacheGen = gen_;
    }
    return b;
}

VARIANT* Interp::NameRef(const WString& lname, Frame& f) {
    // names of the calling procedure for Execute/Eval code
    for (Frame* p = &f; p; p = p->parent) {
        // For the starting frame, locals are compile-time slots and are read by slot elsewhere.
        // Only ancestor procedures, seen by Execute or Eval code, are searched by name.
        if (p->proc && p != &f) {
            const auto& names = p->proc->slotNames;
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == lname) return Target(&p->slots[i]);
        }
        if (p->implicit) {
            auto it = p->implicit->find(lname);
            if (it != p->implicit->end()) return Target(&it->second);
        }
        if (p->me) {
            const ClassInfo* ci = p->me->Info();
            auto it = ci->index.find(lname);
            if (it != ci->index.end() && ci->members[it->second].kind == ClassInfo::Member::Field)
                return Target(&p->me->Fields()[ci->members[it->second].field]);
            // A method or property of the instance ends the search with null, so the name is not
            // taken from an outer frame or the globals.
            if (it != ci->index.end()) return nullptr;
        }
    }
    return nullptr;
}

VARIANT* Interp::VarRef(const IdentExpr* id, Frame& f, bool create, bool declare) {
    // Target follows a ByRef slot to the caller's storage, so the write reaches the caller's
    // variable.
    if (id->scope == Scope::Local) return Target(&f.slots[id->slot]);
    if (f.me || f.implicit || f.parent) {
        if (VARIANT* v = NameRef(id->lname, f)) return v;
        if (f.me) {
            auto it = f.me->Info()->index.find(id->lname);
            // A method or property of the instance is not a variable: null, so callers use the
            // member path.
            if (it != f.me->Info()->index.end()) return nullptr;  // a method or property
        }
    }
    Binding* b = Resolve(id);
    if (b) {
        // Constants, procedures and items are not writable storage: null.
        if (b->kind == Binding::Var) return Target(&b->value);
        return nullptr;
    }
    if (!create) return nullptr;
    // Under Option Explicit an undeclared name fails with 500 and its name, unless a Dim or ReDim
    // is declaring it.
    if (f.explicitVars && !declare) Throw(500, id->name);
    // A new name belongs to the outermost frame in the parent chain. Worked case: Execute "x = 1"
    // inside a Sub walks up to the Sub's frame, and x becomes an implicit local of that Sub.
    Frame* owner = &f;
    while (owner->parent) owner = owner->parent;
    if (owner->proc) {
        if (!owner->implicit)
            owner->implicit = std::make_unique<std::unordered_map<WString, Value>>();
        return &(*owner->implicit)[id->lname];
    }
    // At top level the new name becomes a global Var binding, which raises gen_.
    Binding* nb = NewBinding(id->lname, Binding::Var);
    return &nb->value;
}

// ---- statements ----

namespace {
// Arrays beyond this many elements fail with "Out of memory" instead of
// exhausting the machine.
constexpr uint64_t kMaxArrayElements = uint64_t(1) << 27;
// The product is checked after each dimension, so it stays below 2^27 times 2^32 and cannot
// overflow. Worked case: Dim a(9999, 99999) reaches 10000 * 100000, beyond 134217728, and raises
// error 7.
void CheckArraySize(const std::vector<SAFEARRAYBOUND>& b) {
    uint64_t n = 1;
    for (const auto& d : b) {
        n *= d.cElements;
        if (n > kMaxArrayElements) Throw(7);
    }
}
}  // namespace

void Interp::CheckMemory() {
    // A refusal recorded by the memory accounting turns into error 7 at the next check.
    if (TakeScriptMemoryRefusal()) Throw(7);
}

void Interp::Poll() {
    // Once stopped, the run stays stopped until it has returned.
    if (!interrupted_ && host_) interrupted_ = !host_->QueryContinue();
    if (!interrupted_) return;
    // The stop carries E_ABORT as both hr and number. ExecBlock never resumes past E_ABORT, even
    // under On Error Resume Next.
    VbsError e;
    e.hr = E_ABORT;
    e.number = E_ABORT;
    e.description = u"Operation aborted";
    e.source = kRuntimeSource;
    throw e;
}

Interp::Flow Interp::ExecGuarded(const Stmt* s, Frame& f) {
    // The host is asked before each statement. The resulting abort has no description, unlike the
    // one Poll raises.
    if (host_ && host_->Stopped()) {
        VbsError e;
        e.hr = E_ABORT;  // not an error of the script: nothing is reported
        e.number = E_ABORT;
        throw e;
    }
    try {
        const Flow flow = ExecStmt(s, f);
        // Memory refusals made during the statement surface here as error 7, positioned at the
        // statement.
        CheckMemory();
        return flow;
    } catch (const std::bad_alloc&) {
        Throw(7);
    } catch (const std::length_error&) {
        Throw(14);
    }
}

Interp::Flow Interp::ExecBlock(const Block& b, Frame& f) {
    for (const auto& s : b) {
        Flow fl;
        // The mode is read per statement, so an On Error statement earlier in the same block
        // applies from the next statement on.
        if (f.resumeNext) {
            try {
                fl = ExecGuarded(s.get(), f);
            } catch (VbsError& e) {
                if (e.hr != E_ABORT) {
                    // The error goes into Err and the failing statement is skipped. Execution
                    // continues with the next statement of this block.
                    SetErr(e);
                    continue;
                }
                // A stop is no error to resume past: reported where it came.
                if (e.line < 0) {
                    e.line = s->line;
                    e.col = s->col;
                    e.prog = f.prog;
                }
                throw;
            }
        } else {
            try {
                fl = ExecGuarded(s.get(), f);
            } catch (VbsError& e) {
                if (e.line < 0) {
                    e.line = s->line;
                    e.col = s->col;
                    e.prog = f.prog;
                }
                throw;
            }
        }
        // Exit Do, Exit For and Exit of a procedure leave every enclosing block until a loop or
        // CallProc takes them.
        if (fl != Flow::Normal) return fl;
    }
    return Flow::Normal;
}

Interp::Flow Interp::ExecStmt(const Stmt* s, Frame& f) {
    switch (s->kind) {
        case SK::Assign: {
            auto* a = static_cast<const AssignStmt*>(s);
            Value v;
            if (IsMemberTarget(a->lhs.get())) {
                // obj.p = x: a class's Property Let receives an object itself;
                // other members take its value (CallMember)
                Eval(a->rhs.get(), f, &v);
                // A ByRef result is copied, so the stored value does not alias a variable.
                if (v.vt & VT_BYREF) {
                    Value c;
                    Assign(&c, &v);
                    v = std::move(c);
                }
            } else {
                // The value is reduced: an object gives its default value, so x = obj stores obj's
                // default property rather than obj.
                EvalValue(a->rhs.get(), f, &v);
            }
            CheckMemory();
            AssignTo(a->lhs.get(), f, v, false);
            return Flow::Normal;
        }
        case SK::Set: {
            auto* a = static_cast<const AssignStmt*>(s);
            Value v;
            Eval(a->rhs.get(), f, &v);
            // Set needs an object. Nothing passes, because it is a null VT_DISPATCH.
            if (!IsObjectVt(Target(&v)->vt)) Throw(424);
            AssignTo(a->lhs.get(), f, v, true);
            return Flow::Normal;
        }
        case SK::CallS:
            ExecCallStmt(static_cast<const CallStmt*>(s), f);
            return Flow::Normal;
        case SK::Dim:
            ExecDim(static_cast<const DimStmt*>(s), f);
            return Flow::Normal;
        case SK::ReDim:
            ExecReDim(static_cast<const DimStmt*>(s), f);
            return Flow::Normal;
        case SK::Const: {
            auto* c = static_cast<const ConstStmt*>(s);
            for (const auto& [id, e] : c->items) {
                Value v;
                EvalValue(e.get(), f, &v);
                // Constants in procedures live in their slots. Elsewhere they become global Const
                // bindings.
                if (id->scope == Scope::Local)
                    MoveInto(&f.slots[id->slot], v);
                else
                    DefineConst(id->lname, v);
            }
            return Flow::Normal;
        }
        case SK::Erase: {
            auto* e = static_cast<const EraseStmt*>(s);
            for (const auto& t : e->targets) {
                // Erase does not create names: an unknown name fails with 500.
                VARIANT* v = VarRef(static_cast<const IdentExpr*>(t.get()), f, false);
                if (!v) Throw(500, static_cast<const IdentExpr*>(t.get())->name);
                if (!(v->vt & VT_ARRAY)) Throw(13);
                SAFEARRAY* sa = v->parray;
                if (!sa) continue;
                // An array whose element is lent ByRef to a running call cannot be erased: error
                // 10.
                if (sa->cLocks) Throw(10);
                // A fixed-size array keeps its shape, and only its elements are cleared, so Dim
                // a(3): Erase a leaves four Empty elements.
                if (sa->fFeatures & FADF_FIXEDSIZE) {
                    uint64_t n = SafeArrayCount(sa);
                    VARIANT* data = static_cast<VARIANT*>(sa->pvData);
                    for (uint64_t i = 0; i < n; ++i) VariantClear(&data[i]);
                } else {
                    // a dynamic array loses its dimensions and stays an array
                    VariantClear(v);
                    v->vt = VT_ARRAY | VT_VARIANT;
                    v->parray = nullptr;
                }
            }
            return Flow::Normal;
        }
        case SK::If: {
            // A failed condition resumes into its branch.
            auto* i = static_cast<const IfStmt*>(s);
            for (const auto& arm : i->arms) {
                Value tmp;
                bool taken;
                try {
                    // EvalBorrow avoids copying a variable just to test it.
                    taken = Truth(EvalBorrow(arm.first.get(), f, &tmp));
                } catch (VbsError& e) {
                    if (!ResumeInHeader(f, e)) throw;
                    // Under On Error Resume Next a failed condition counts as true, so its branch
                    // runs.
                    taken = true;
                }
                if (taken) return ExecBlock(arm.second, f);
            }
            if (i->hasElse) return ExecBlock(i->elseBlock, f);
            return Flow::Normal;
        }
        case SK::Select: {
            Flow fl = Flow::Normal;
            ExecSelect(static_cast<const SelectStmt*>(s), f, &fl);
            return fl;
        }
        case SK::For:
            return ExecFor(static_cast<const ForStmt*>(s), f);
        case SK::ForEach:
            return ExecForEach(static_cast<const ForEachStmt*>(s), f);
        case SK::Do: {
            // A failed test at the top enters the body; one at the bottom
            // ends the loop.
            auto* d = static_cast<const DoStmt*>(s);
            // The loop ends when the condition equals until. Do Until stops on True and Do While
            // stops on False. failedEnds says what a failed test means: false at the top, so the
            // body runs, and true at the bottom, so the loop stops.
            auto ends = [&](bool failedEnds) {
                Value tmp;
                try {
                    return Truth(EvalBorrow(d->cond.get(), f, &tmp)) == d->until;
                } catch (VbsError& e) {
                    if (!ResumeInHeader(f, e)) throw;
                    return failedEnds;
                }
            };
            for (;;) {
                if (d->cond && d->testFirst && ends(false)) break;
                Flow fl = ExecBlock(d->body, f);
                if (fl == Flow::ExitDo) break;
                if (fl != Flow::Normal) return fl;
                // Tick runs once per completed iteration.
                Tick();
                if (d->cond && !d->testFirst && ends(true)) break;
            }
            return Flow::Normal;
        }
        case SK::While: {
            auto* w = static_cast<const WhileStmt*>(s);
            for (;;) {
                Value tmp;
                bool go;
                try {
                    go = Truth(EvalBorrow(w->cond.get(), f, &tmp));
                } catch (VbsError& e) {
                    if (!ResumeInHeader(f, e)) throw;
                    go = true;
                }
                if (!go) break;
                Flow fl = ExecBlock(w->body, f);
                if (fl != Flow::Normal) return fl;
                Tick();
            }
            return Flow::Normal;
        }
        case SK::Exit: {
            auto* e = static_cast<const ExitStmt*>(s);
            switch (e->what) {
                case ExitKind::Do:
                    return Flow::ExitDo;
                case ExitKind::For:
                    return Flow::ExitFor;
                default:
                    // Every other kind of Exit, of a Sub, Function or Property, leaves the
                    // procedure.
                    return Flow::ExitProc;
            }
        }
        case SK::OnError:
            f.resumeNext = static_cast<const OnErrorStmt*>(s)->resumeNext;
            // Both On Error forms clear Err.
            ClearErr();
            return Flow::Normal;
        case SK::With: {
            auto* w = static_cast<const WithStmt*>(s);
            Value obj;
            try {
                Eval(w->obj.get(), f, &obj);
                if (!IsObjectVt(Target(&obj)->vt)) Throw(424);
            } catch (VbsError& e) {
                // the body runs on no object: its members give 424
                if (!ResumeInHeader(f, e)) throw;
                // Under resume mode a failed With object is replaced by Empty. Member calls on it
                // then fail with 424.
                obj = Value();
            }
            f.with.push_back(std::move(obj));
            Flow fl;
            try {
                fl = ExecBlock(w->body, f);
            } catch (...) {
                f.with.pop_back();
                throw;
            }
            f.with.pop_back();
            return fl;
        }
        case SK::MidAssign:
            ExecMidAssign(static_cast<const MidAssignStmt*>(s), f);
            return Flow::Normal;
        case SK::OptionExplicit:
            return Flow::Normal;
    }
    return Flow::Normal;
}

void Interp::ExecCallStmt(const CallStmt* s, Frame& f) {
    // Call statements pass isStmt or DISPATCH_METHOD alone, so object variables run their default
    // member and Byte results from builtins are refused.
    const Expr* e = s->call.get();
    Value ignore;
    switch (e->kind) {
        case EK::Call:
            EvalCall(static_cast<const CallExpr*>(e), f, &ignore, true);
            return;
        case EK::Ident: {
            ArgList none;
            CallIdent(static_cast<const IdentExpr*>(e), f, none, &ignore, true);
            return;
        }
        case EK::Member: {
            auto* m = static_cast<const MemberExpr*>(e);
            Value tmp;
            VARIANT item;
            const VARIANT* obj = EvalObject(m->obj.get(), f, &tmp, &item);
            ArgList none;
            // A bare obj.m statement is a method call with no arguments.
            CallMember(obj, m->name, m->lname, DISPATCH_METHOD, none, &ignore, f.me, &m->site);
            return;
        }
        case EK::WithDot: {
            auto* w = static_cast<const WithDotExpr*>(e);
            ArgList none;
            CallMember(WithObject(f), w->name, w->lname, DISPATCH_METHOD, none, &ignore, f.me,
                       &w->site);
            return;
        }
        default:
            // Any other expression is evaluated and its value dropped.
            Eval(e, f, &ignore);
    }
}

void Interp::ExecDim(const DimStmt* s, Frame& f) {
    for (const auto& v : s->vars) {
        VARIANT* dst = VarRef(v.ref, f, true, true);
        // A name that is not writable storage, such as a class method, is skipped without error.
        if (!dst) continue;
        if (!v.isArray) continue;
        if (v.bounds.empty()) {
            // Dim a(): a dynamic array without dimensions yet
            if (!(dst->vt & VT_ARRAY)) {
                VariantClear(dst);
                dst->vt = VT_ARRAY | VT_VARIANT;
                dst->parray = nullptr;
            }
            continue;
        }
        std::vector<SAFEARRAYBOUND> b;
        for (const auto& e : v.bounds) {
            Value n;
            EvalValue(e.get(), f, &n);
            // The number is an upper bound and lower bounds are 0. Dim a(2) has three elements,
            // and Dim a(-1) has none. Bounds below -1 raise error 9.
            int32_t ub = ToLong(&n);
            if (ub < -1) Throw(9);
            b.push_back({uint32_t(ub + 1), 0});
        }
        CheckArraySize(b);
        SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, uint32_t(b.size()), b.data());
        if (!sa) Throw(7);
        // Marked fixed-size: ReDim later raises error 10, Erase keeps the shape, and assigning an
        // array to it raises error 501.
        sa->fFeatures |= FADF_FIXEDSIZE | FADF_STATIC;
        VariantClear(dst);
        dst->vt = VT_ARRAY | VT_VARIANT;
        dst->parray = sa;
    }
}

void Interp::ExecReDim(const DimStmt* s, Frame& f) {
    for (const auto& v : s->vars) {
        VARIANT* dst = VarRef(v.ref, f, true, true);
        // A name with no writable storage, such as a constant or class method, raises 501.
        if (!dst) Throw(501, v.name);
        std::vector<SAFEARRAYBOUND> b;
        for (const auto& e : v.bounds) {
            Value n;
            EvalValue(e.get(), f, &n);
            int32_t ub = ToLong(&n);
            if (ub < -1) Throw(9);
            b.push_back({uint32_t(ub + 1), 0});
        }
        CheckArraySize(b);
        if (dst->vt & VT_ARRAY) {
            SAFEARRAY* sa = dst->parray;
            // A fixed-size array, or one locked by a running ByRef call, cannot be resized: error
            // 10.
            if (sa && (sa->fFeatures & FADF_FIXEDSIZE)) Throw(10);
            if (sa && sa->cLocks) Throw(10);
            // Preserve needs the same number of dimensions and resizes only the last. Worked case:
            // a(2,3) to ReDim Preserve a(2,5) works, while ReDim Preserve a(4,3) raises error 9.
            if (s->preserve && sa) {
                if (SafeArrayGetDim(sa) != b.size()) Throw(9);
                for (size_t i = 0; i + 1 < b.size(); ++i)
                    if (sa->rgsabound[i].cElements != b[i].cElements) Throw(9);
                if (FAILED(SafeArrayRedim(sa, &b.back()))) Throw(7);
                continue;
            }
        }
        // Without Preserve, or for a target that was not yet an array, a new dynamic array
        // replaces the old value, whose contents are cleared.
        SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, uint32_t(b.size()), b.data());
        if (!sa) Throw(7);
        VariantClear(dst);
        dst->vt = VT_ARRAY | VT_VARIANT;
        dst->parray = sa;
    }
}

void Interp::ExecSelect(const SelectStmt* s, Frame& f, Flow* flow) {
    // A failed subject skips the whole Select (the error leaves the
    // statement); a failed Case expression resumes into its block.
    Value subject;
    // The subject is evaluated once; a failure here leaves the statement uncaught by
    // ResumeInHeader.
    EvalValue(s->subject.get(), f, &subject);
    // the tested value is held, not a literal, whatever it was written as
    for (const auto& arm : s->arms) {
        // An arm without tests, Case Else, always matches.
        bool hit = arm.tests.empty();
        for (const auto& t : arm.tests) {
            try {
                hit = CaseMatches(t, &subject, f);
            } catch (VbsError& e) {
                if (!ResumeInHeader(f, e)) throw;
                // A failed Case expression counts as a match, so its block runs.
                hit = true;
            }
            if (hit) break;
        }
        if (hit) {
            *flow = ExecBlock(arm.body, f);
            return;
        }
    }
}

bool Interp::CaseMatches(const CaseArm::Test& t, const Value* subject, Frame& f) {
    Value a;
    EvalValue(t.a.get(), f, &a);
    Lit litA = LiteralKind(t.a.get());
    // kind 0 tests equality, kind 1 tests a range from a to b, and any other kind applies t.op.
    // Compare answers -1, 0 or 1, or 2 for Null. A Null never matches: the range and every op test
    // only the first three values.
    if (t.kind == 0) return Compare(subject, &a, false, Lit::None, litA) == 0;
    if (t.kind == 1) {
        Value b;
        EvalValue(t.b.get(), f, &b);
        int c1 = Compare(subject, &a, false, Lit::None, litA);
        int c2 = Compare(subject, &b, false, Lit::None, LiteralKind(t.b.get()));
        // Worked case: subject 5 with Case 1 To 10 gives c1 = 1 and c2 = -1, which is a hit.
        return c1 != 2 && c2 != 2 && c1 >= 0 && c2 <= 0;
    }
    int c = Compare(subject, &a, false, Lit::None, litA);
    switch (t.op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c == -1 || c == 1;
        case Op::Lt:
            return c == -1;
        case Op::Gt:
            return c == 1;
        case Op::Le:
            return c == -1 || c == 0;
        case Op::Ge:
            return c == 1 || c == 0;
        default:
            return false;
    }
}

// A header that fails under On Error Resume Next resumes into the body: it
// runs once with the variable as it was, then the loop ends with the error
// of a loop never set up.
Interp::Flow Interp::ExecBodyOfFailedLoop(const Block& body, Frame& f, int error) {
    Flow fl = ExecBlock(body, f);
    // Exit For leaves the failed loop normally. Other exits propagate, and otherwise the loop's
    // error is raised after the body.
    if (fl == Flow::ExitFor) return Flow::Normal;
    if (fl != Flow::Normal) return fl;
    Throw(error);
}

Interp::Flow Interp::ExecFor(const ForStmt* s, Frame& f) {
    Value from, to, step;
    auto* id = static_cast<const IdentExpr*>(s->var.get());
    bool up = true, intLoop = false;
    int32_t toI = 0, stepI = 0;
    double toD = 0;
    try {
        EvalValue(s->from.get(), f, &from);
        EvalValue(s->to.get(), f, &to);
        if (s->step)
            EvalValue(s->step.get(), f, &step);
        else
            VariantFromShort(&step, 1);
        // start, end and step must be numbers: Null does not convert
        for (const Value* b : {&from, &to, &step})
            if (Target(b)->vt == VT_NULL) Throw(13);
        // The direction comes from the step's sign, and a zero step counts as upward.
        up = ToDouble(&step) >= 0;
        // The integer paths are used only when both end and step are Integer or Long. The
        // variable's own type is checked again at each pass.
        intLoop = (Target(&to)->vt == VT_I2 || Target(&to)->vt == VT_I4) &&
                  (Target(&step)->vt == VT_I2 || Target(&step)->vt == VT_I4);
        toI = intLoop ? ToLong(&to) : 0;
        stepI = intLoop ? ToLong(&step) : 0;
        toD = ToDouble(&to);
        Value start;
        Assign(&start, &from);
        VARIANT* v = VarRef(id, f, true);
        // A name with no writable storage, such as a class method, cannot be a counter: error
        // 1040.
        if (!v) Throw(1040);
        // A string start is converted to Double, so For i = "1" To 3 counts in Doubles.
        if (Target(&from)->vt == VT_BSTR) Convert(&from, VT_R8, &start);
        MoveInto(v, start);
    } catch (VbsError& e) {
        if (!ResumeInHeader(f, e)) throw;
        // Under resume mode a failed header runs the body once with the variable as it stands,
        // then raises error 92.
        return ExecBodyOfFailedLoop(s->body, f, 92);
    }
    for (;;) {
        // The counter is looked up again each pass and after the body, not kept across the body.
        VARIANT* v = VarRef(id, f, true);
        if (intLoop && (v->vt == VT_I2 || v->vt == VT_I4)) {
            int32_t cur = v->vt == VT_I2 ? v->iVal : v->lVal;
            if (up ? cur > toI : cur < toI) break;
        } else {
            Value cv;
            Assign(&cv, v);
            // A body that set the counter to Null ends with error 94.
            if (Target(&cv)->vt == VT_NULL) Throw(94);
            double cur = ToDouble(&cv);
            // Worked case: For i = 1.5 To 3 compares 1.5, 2.5, then 3.5 > 3, and stops.
            if (up ? cur > toD : cur < toD) break;
        }
        Flow fl = ExecBlock(s->body, f);
        if (fl == Flow::ExitFor) break;
        if (fl != Flow::Normal) return fl;
        Tick();
        v = VarRef(id, f, true);
        // A Long counter adds the step in place unless the sum leaves Long.
        if (intLoop && v->vt == VT_I4) {
            int64_t n = int64_t(v->lVal) + stepI;
            if (n >= INT32_MIN && n <= INT32_MAX) {
                v->lVal = int32_t(n);
                continue;
            }
        } else if (intLoop && v->vt == VT_I2) {
            int32_t n = int32_t(v->iVal) + stepI;
            // An Integer counter stays Integer only with an Integer step and a sum within range.
            // Worked case: 32767 + 1 falls to the general Add, which decides the new type.
            if (n >= -32768 && n <= 32767 && Target(&step)->vt == VT_I2) {
                v->iVal = int16_t(n);
                continue;
            }
        }
        Value next;
        // Everything else goes through Arith, such as Doubles, widened counters and counters the
        // body changed.
        Arith(Op::Add, v, &step, &next);
        MoveInto(v, next);
    }
    return Flow::Normal;
}

Interp::Flow Interp::ExecForEach(const ForEachStmt* s, Frame& f) {
    Value coll;
    ComPtr<IDispatch> hold;
    ComPtr<IEnumVARIANT> en;
    try {
        Eval(s->coll.get(), f, &coll);
        const VARIANT* c = Target(&coll);
        if (!(c->vt & VT_ARRAY)) {
            // A value that is neither an array nor an object raises 451, and Nothing raises 91.
            if (!IsObjectVt(c->vt)) Throw(451);
            IDispatch* d = ObjectOf(c, &hold);
            if (!d) Throw(91);
            // An object must supply an enumerator, or the loop raises 451.
            HRESULT hr = GetEnumerator(d, en.Receive());
            if (FAILED(hr) || !en) Throw(451);
        }
    } catch (VbsError& e) {
        if (!ResumeInHeader(f, e)) throw;
        // Under resume mode a failed header runs the body once, then raises 451.
        return ExecBodyOfFailedLoop(s->body, f, 451);
    }
    const VARIANT* c = Target(&coll);
    auto* id = static_cast<const IdentExpr*>(s->var.get());
    // Each item is copied into the loop variable. A name that is not writable storage raises 1040.
    auto setVar = [&](VARIANT* item) {
        VARIANT* v = VarRef(id, f, true);
        if (!v) Throw(1040);
        Value tmp;
        Assign(&tmp, item);
        MoveInto(v, tmp);
    };
    if (c->vt & VT_ARRAY) {
        Value copy;
        // The loop walks the value Assign made from the array, element by element in memory order,
        // counting all dimensions.
        Assign(&copy, c);
        SAFEARRAY* sa = copy.parray;
        uint64_t n = sa ? SafeArrayCount(sa) : 0;
        for (uint64_t i = 0; i < n; ++i) {
            setVar(&static_cast<VARIANT*>(sa->pvData)[i]);
            Flow fl = ExecBlock(s->body, f);
            if (fl == Flow::ExitFor) return Flow::Normal;
            if (fl != Flow::Normal) return fl;
            Tick();
        }
        Value empty;
        setVar(&empty);  // a loop that ran out leaves its variable Empty
        return Flow::Normal;
    }
    for (;;) {
        Value item;
        uint32_t got = 0;
        // Items are fetched one at a time. A failure is raised, and S_FALSE or nothing fetched
        // ends the loop.
        HRESULT hr = en->Next(1, item.Receive(), &got);
        if (FAILED(hr)) ThrowHr(hr);
        if (hr != S_OK || got == 0) break;
        setVar(&item);
        Flow fl = ExecBlock(s->body, f);
        // Exit For returns without clearing the variable, which keeps the last item.
        if (fl == Flow::ExitFor) return Flow::Normal;
        if (fl != Flow::Normal) return fl;
        Tick();
    }
    Value empty;
    setVar(&empty);
    return Flow::Normal;
}

void Interp::ExecMidAssign(const MidAssignStmt* s, Frame& f) {
    VARIANT* v = nullptr;
    if (s->var->kind == EK::Ident)
        v = VarRef(static_cast<const IdentExpr*>(s->var.get()), f, false);
    // Only a plain variable can be the target of Mid assignment. Anything else raises 13.
    if (!v) Throw(13);
    Value st, rhs, len;
    EvalValue(s->start.get(), f, &st);
    EvalValue(s->rhs.get(), f, &rhs);
    WString str = ToStr(v);
    int32_t start = ToLong(&st);
    // Start is 1-based. Below 1, or past the string's end, it raises 5.
    if (start < 1) Throw(5);
    WString r = ToStr(&rhs);
    size_t n = r.size();
    if (s->len) {
        EvalValue(s->len.get(), f, &len);
        int32_t l = ToLong(&len);
        if (l < 0) Throw(5);
        // A length argument can only shorten the replacement. A negative length raises 5.
        n = std::min(n, size_t(l));
    }
    if (size_t(start) > str.size()) Throw(5);
    size_t pos = size_t(start - 1);
    // The string never changes length. Worked case: s = "abcdef" with Mid(s, 5) = "XYZ" gives pos
    // 4 and n = min(3, 2) = 2, so s becomes "abcdXY".
    n = std::min(n, str.size() - pos);
    str.replace(pos, n, r.substr(0, n));
    VariantClear(v);
    VariantFromString(v, str);
}

// ---- expressions ----

const VARIANT* Interp::WithObject(Frame& f) {
    // The nearest With of this frame or its parents is used, so Execute and Eval code see the
    // caller's With object. Outside any With, error 505 is raised.
    for (Frame* p = &f; p; p = p->parent)
        if (!p->with.empty()) return &p->with.back();
    Throw(505);
}

void Interp::EvalValue(const Expr* e, Frame& f, Value* out) {
    Eval(e, f, out);
    // An object becomes its default value, and a ByRef becomes a copy. The result never aliases a
    // variable and is never an object.
    if (IsObjectVt(Target(out)->vt)) {
        Value v;
        ValueOf(out, &v);
        *out = std::move(v);
    } else if (out->vt & VT_BYREF) {
        Value v;
        Assign(&v, out);
        *out = std::move(v);
    }
}

const VARIANT* Interp::LiteralValue(const ConstExpr* c) {
    // A constant node is evaluated once and kept on the node. The returned pointer is valid as
    // long as the tree.
    if (!c->haveValue) {
        Frame none;
        Eval(c, none, &c->value);
        c->haveValue = true;
    }
    return &c->value;
}

const VARIANT* Interp::EvalBorrow(const Expr* e, Frame& f, Value* tmp) {
    // Literals, and locals or plain global variables and constants that are neither objects nor
    // ByRef, are returned in place. Callers only read the result, and only within the expression.
    if (e->kind == EK::Const) return LiteralValue(static_cast<const ConstExpr*>(e));
    if (e->kind == EK::Ident) {
        auto* id = static_cast<const IdentExpr*>(e);
        VARIANT* v = nullptr;
        if (id->scope == Scope::Local) {
            v = Target(&f.slots[id->slot]);
        } else if (!f.me && !f.implicit && !f.parent) {
            Binding* b = Resolve(id);
            if (b && (b->kind == Binding::Var || b->kind == Binding::Const)) v = Target(&b->value);
        }
        if (v && !IsObjectVt(v->vt) && !(v->vt & VT_BYREF)) return v;
    }
    // Everything else is evaluated and reduced into tmp.
    EvalValue(e, f, tmp);
    return tmp;
}

void Interp::Eval(const Expr* e, Frame& f, Value* out) {
    switch (e->kind) {
        case EK::Const: {
            auto* c = static_cast<const ConstExpr*>(e);
            // Receive gives an empty VARIANT to fill, so CK::Empty leaves out Empty.
            VARIANT* o = out->Receive();
            switch (c->ck) {
                case CK::Empty:
                    break;
                case CK::Null:
                    o->vt = VT_NULL;
                    break;
                case CK::Bool:
                    VariantFromBool(o, c->i != 0);
                    break;
                case CK::Int2:
                    VariantFromShort(o, int16_t(c->i));
                    break;
                case CK::Int4:
                    VariantFromLong(o, c->i);
                    break;
                case CK::Double:
                    VariantFromDouble(o, c->d);
                    break;
                case CK::String:
                    VariantFromString(o, c->s);
                    break;
                case CK::Date:
                    VariantFromDate(o, c->d);
                    break;
            }
            return;
        }
        case EK::Ident:
            EvalIdent(static_cast<const IdentExpr*>(e), f, out);
            return;
        case EK::Member:
            EvalMember(static_cast<const MemberExpr*>(e), f, out);
            return;
        case EK::Call:
            EvalCall(static_cast<const CallExpr*>(e), f, out, false);
            return;
        case EK::WithDot: {
            auto* w = static_cast<const WithDotExpr*>(e);
            ArgList none;
            CallMember(WithObject(f), w->name, w->lname, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                       none, out, f.me, &w->site);
            return;
        }
        case EK::Unary: {
            auto* u = static_cast<const UnaryExpr*>(e);
            Value tmp;
            if (u->op == Op::Plus) {
                // Unary plus gives its operand as it is: an object stays the
                // object (+obj Is obj), without its default value.
                Eval(u->e.get(), f, &tmp);
                Assign(out->Receive(), Target(&tmp));
                return;
            }
            const VARIANT* v = EvalBorrow(u->e.get(), f, &tmp);
            if (u->op == Op::Neg)
                Negate(v, out);
            else
                NotOp(v, out);
            return;
        }
        case EK::Binary:
            EvalBinary(static_cast<const BinaryExpr*>(e), f, out);
            return;
        case EK::New:
            NewObject(static_cast<const NewExpr*>(e), out);
            return;
        case EK::Me: {
            // outside a class, Me is the script's global object
            VariantFromDispatch(out->Receive(),
                                f.me ? static_cast<IDispatch*>(f.me) : GlobalDispatch());
            return;
        }
        case EK::Nothing:
            SetNothing(out);
            return;
        // Parentheses add nothing to a value here. They matter only to LiteralKind and as call
        // targets.
        case EK::Paren: {
            Eval(static_cast<const ParenExpr*>(e)->e.get(), f, out);
            return;
        }
    }
}

void Interp::EvalBinary(const BinaryExpr* b, Frame& f, Value* out) {
    // Is compares identity. Both sides must be objects, or error 424 is raised. Nothing Is Nothing
    // is True, since both pointers are null.
    if (b->op == Op::Is) {
        Value l, r;
        Eval(b->l.get(), f, &l);
        Eval(b->r.get(), f, &r);
        const VARIANT* a = Target(&l);
        const VARIANT* c = Target(&r);
        if (!IsObjectVt(a->vt) || !IsObjectVt(c->vt)) Throw(424);
        // identity through IUnknown
        auto unk = [](const VARIANT* v) -> IUnknown* {
            // COM identity: querying IUnknown gives the same pointer for every interface of one
            // object. The reference is released at once because only the address is compared.
            if (!v->punkVal) return nullptr;
            IUnknown* u = nullptr;
            if (SUCCEEDED(v->punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u))) &&
                u) {
                u->Release();
                return u;
            }
            return v->punkVal;
        };
        VariantFromBool(out->Receive(), unk(a) == unk(c));
        return;
    }
    Value lt, rt;
    const VARIANT* l = EvalBorrow(b->l.get(), f, &lt);
    const VARIANT* r = EvalBorrow(b->r.get(), f, &rt);
    switch (b->op) {
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::IDiv:
        case Op::Mod:
        case Op::Pow:
            // fast path for small integers
            if ((b->op == Op::Add || b->op == Op::Sub || b->op == Op::Mul) &&
                (l->vt == VT_I2 || l->vt == VT_I4) && (r->vt == VT_I2 || r->vt == VT_I4)) {
                int64_t x = l->vt == VT_I2 ? l->iVal : l->lVal;
                int64_t y = r->vt == VT_I2 ? r->iVal : r->lVal;
                int64_t z = b->op == Op::Add ? x + y : b->op == Op::Sub ? x - y : x * y;
                bool both2 = l->vt == VT_I2 && r->vt == VT_I2;
                if (both2 && z >= -32768 && z <= 32767) {
                    VariantFromShort(out->Receive(), int16_t(z));
                    return;
                }
                if (z >= INT32_MIN && z <= INT32_MAX) {
                    VariantFromLong(out->Receive(), int32_t(z));
                    return;
                }
            }
            if (FastArith(b->op, l, r, out)) return;
            Arith(b->op, l, r, out);
            return;
        case Op::Concat:
            Concat(l, r, out);
            return;
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            // The written form of each side goes to Compare. A result of 2, from Null, makes the
            // whole comparison Null.
            int c = Compare(l, r, false, LiteralKind(b->l.get()), LiteralKind(b->r.get()));
            if (c == 2) {
                out->Receive()->vt = VT_NULL;
                return;
            }
            bool res = false;
            switch (b->op) {
                case Op::Eq:
                    res = c == 0;
                    break;
                case Op::Ne:
                    res = c != 0;
                    break;
                case Op::Lt:
                    res = c < 0;
                    break;
                case Op::Gt:
                    res = c > 0;
                    break;
                case Op::Le:
                    res = c <= 0;
                    break;
                case Op::Ge:
                    res = c >= 0;
                    break;
                default:
                    break;
            }
            VariantFromBool(out->Receive(), res);
            return;
        }
        default:
            // Every other binary operator goes to Logic.
            Logic(b->op, l, r, out);
            return;
    }
}

void Interp::EvalIdent(const IdentExpr* id, Frame& f, Value* out) {
    // Locals are copied straight from their slot. Any other name takes the same path as a call
    // without arguments.
    if (id->scope == Scope::Local) {
        Assign(out->Receive(), &f.slots[id->slot]);
        return;
    }
    ArgList none;
    CallIdent(id, f, none, out, false);
}

const VARIANT* Interp::EvalObject(const Expr* e, Frame& f, Value* tmp, VARIANT* item) {
    // For a.b the object is borrowed where possible: a local, or a plain global variable or
    // constant holding VT_DISPATCH, is returned in place without a copy.
    if (e->kind == EK::Ident) {
        auto* id = static_cast<const IdentExpr*>(e);
        const VARIANT* v = nullptr;
        if (id->scope == Scope::Local) {
            v = &f.slots[id->slot];
        } else if (!f.me && !f.implicit && !f.parent) {
            Binding* b = Resolve(id);
            if (b && (b->kind == Binding::Var || b->kind == Binding::Const)) {
                v = &b->value;
            } else if (b && b->kind == Binding::Item) {
                // A named item's object is put into the caller's raw VARIANT without a reference
                // of its own. The item keeps it alive, and the VARIANT is never cleared.
                IDispatch* d = ItemObject(b->item);
                if (!d) Throw(424, id->name);
                item->vt = VT_DISPATCH;
                item->pdispVal = d;
                return item;
            }
        }
        if (v && Target(v)->vt == VT_DISPATCH) return v;
    }
    // Anything else is evaluated into tmp, which holds the result for the caller.
    Eval(e, f, tmp);
    return tmp;
}

void Interp::EvalMember(const MemberExpr* m, Frame& f, Value* out) {
    Value tmp;
    VARIANT item;
    const VARIANT* obj = EvalObject(m->obj.get(), f, &tmp, &item);
    ArgList none;
    // A bare member read is a property get or a method call without arguments. The call site on
    // the node remembers its lookup.
    CallMember(obj, m->name, m->lname, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, out, f.me,
               &m->site);
}

void Interp::NewObject(const NewExpr* n, Value* out) {
    // New RegExp makes the engine's own object unless the script defined a class named RegExp.
    if (n->lname == u"regexp") {
        auto it = bindings_.find(n->lname);
        if (it == bindings_.end() || it->second->kind != Binding::ClassB) {
            IDispatch* d = NewRegExp();
            VariantFromDispatch(out->Receive(), d);
            // The reference from creation is released once the variant holds the object.
            d->Release();
            return;
        }
    }
    auto it = bindings_.find(n->lname);
    // An unknown class or any non-class name raises 506 with its name.
    if (it == bindings_.end() || it->second->kind != Binding::ClassB) Throw(506, n->name);
    const ClassInfo* ci = it->second->cls;
    // The instance's size is charged to the script's memory before creation. A refusal raises
    // error 7 at once, rather than at the next statement check.
    const uint64_t footprint = ClassInstance::Footprint(ci);
    if (!ChargeScriptMemory(footprint)) {
        TakeScriptMemoryRefusal();
        Throw(7);
    }
    auto* inst = new ClassInstance(this, ci, footprint);
    // hold keeps the instance alive while Class_Initialize runs, and releases it if the
    // initializer throws.
    ComPtr<IDispatch> hold(inst);
    if (ci->init) {
        ArgList none;
        Value r;
        CallProc(ci->init, inst, none, &r);
    }
    VariantFromDispatch(out->Receive(), inst);
}

// ---- calls ----

VARIANT* Interp::ElementRef(VARIANT* arr, const ArgList& idx) {
    SAFEARRAY* sa = arr->parray;
    if (!sa) Throw(9);
    uint32_t dims = SafeArrayGetDim(sa);
    // The number of indexes must equal the dimensions; otherwise error 9 is raised.
    if (idx.size() != dims) Throw(9);
    int32_t ix[64];
    // This runs after the count check, so ix never receives more than 64 indexes.
    if (dims > 64) Throw(9);
    for (size_t i = 0; i < idx.size(); ++i) {
        if (idx[i].missing) Throw(9);
        ix[i] = ToLong(idx[i].Get());
    }
    void* p = nullptr;
    // SafeArrayPtrOfIndex checks each index against its bounds. Worked case: a(3) on Dim a(2)
    // fails and raises error 9.
    if (FAILED(SafeArrayPtrOfIndex(sa, ix, &p)) || !p) Throw(9);
    return static_cast<VARIANT*>(p);
}

// Finds storage that an argument can be passed ByRef to: a variable, or an array element, nested
// as in x(0)(1). Any other expression gives null and is passed by value.
VARIANT* Interp::ArgRef(const Expr* e, Frame& f, std::vector<SAFEARRAY*>* locks) {
    if (e->kind == EK::Ident) {
        auto* id = static_cast<const IdentExpr*>(e);
        if (id->scope == Scope::Local) return Target(&f.slots[id->slot]);
        // Undeclared names are not created by being passed.
        return VarRef(id, f, false);
    }
    if (e->kind == EK::Call) {
        auto* c = static_cast<const CallExpr*>(e);
        if ((c->target->kind != EK::Ident && c->target->kind != EK::Call) || c->args.empty())
            return nullptr;
        VARIANT* v = ArgRef(c->target.get(), f, locks);  // x(0)(1): the inner array in place
        if (!v || !(v->vt & VT_ARRAY)) return nullptr;
        ArgList idx;
        BuildArgs(c->args, f, idx, nullptr);
        VARIANT* el = ElementRef(v, idx);
        // Each array that lends an element is locked until the call's LockSet ends, so the callee
        // cannot erase or resize it under the reference.
        if (locks) {
            SafeArrayLock(v->parray);
            locks->push_back(v->parray);
        }
        return el;
    }
    return nullptr;
}

// Like ArgRef, but also reaches a field of a script class instance through obj.field, so
// o.arr(0)(1) = v writes in place.
VARIANT* Interp::StorageOf(const Expr* e, Frame& f, Value* hold) {
    if (e->kind == EK::Member) {
        // a field of a class instance
        auto* m = static_cast<const MemberExpr*>(e);
        Eval(m->obj.get(), f, hold);
        const VARIANT* o = Target(hold);
        auto* ci = o->vt == VT_DISPATCH ? dynamic_cast<ClassInstance*>(o->pdispVal) : nullptr;
        if (!ci || !ci->Owner()) return nullptr;
        // Member lookup passes the caller's instance, so private fields are reachable only from
        // within the class.
        DISPID id = ci->FindMember(m->lname, f.me);
        if (id == DISPID_UNKNOWN) return nullptr;
        // ClassInstance DISPIDs are member positions plus one.
        const auto& member = ci->Info()->members[id - 1];
        if (member.kind != ClassInfo::Member::Field) return nullptr;
        return Target(&ci->Fields()[member.field]);
    }
    if (e->kind == EK::Call) {
        auto* c = static_cast<const CallExpr*>(e);
        if (c->args.empty()) return nullptr;
        VARIANT* v = StorageOf(c->target.get(), f, hold);
        if (!v || !(v->vt & VT_ARRAY)) return nullptr;
        ArgList idx;
        BuildArgs(c->args, f, idx, nullptr);
        return ElementRef(v, idx);
    }
    return ArgRef(e, f, nullptr);
}

void Interp::BuildArgs(const std::vector<ExprP>& exprs, Frame& f, ArgList& args,
                       std::vector<SAFEARRAY*>* locks) {
    // A list from the spares has its room: the arguments are made in place.
    const size_t n = exprs.size();
    // A leased list keeps its Arg objects, and only the count is adjusted to the number of
    // expressions.
    if (args.size() > n) args.resize(n);
    args.reserve(n);
    while (args.size() < n) args.emplace_back();
    for (size_t i = 0; i < n; ++i) {
        const Expr* e = exprs[i].get();
        Arg& a = args[i];
        if (!e) {
            // An empty position, as in f(1,,3), is marked missing and carries MissingArg.
            a.missing = true;
            a.val = MissingArg();
            continue;
        }
        if (e->kind == EK::Const) {
            // Literals are borrowed from the node rather than copied.
            a.literal = LiteralValue(static_cast<const ConstExpr*>(e));
            continue;
        }
        // ByRef storage is sought only when a lock list is given, which EvalCall does. Other
        // callers pass every argument by value.
        if (locks) {
            if (VARIANT* r = ArgRef(e, f, locks)) {
                a.ref = r;
                continue;
            }
        }
        Eval(e, f, &a.val);
    }
}

// The locals of a procedure call: a spare list's room is used again, and
// the list goes back to the spares when the call ends (its values are
// cleared in order first, as a vector's destruction would).
class Interp::SlotsLease {
public:
    SlotsLease(Interp* in, std::vector<Value>* slots) : in_(in), slots_(slots) {
        if (!in_->spareSlots_.empty()) {
            *slots_ = std::move(in_->spareSlots_.back());
            in_->spareSlots_.pop_back();
        }
    }
    ~SlotsLease() {
        for (Value& v : *slots_) VariantClear(&v);
        slots_->clear();
        // The list goes back only while the pool is below its reserved capacity. Beyond that it is
        // freed with the frame.
        if (in_->spareSlots_.size() < in_->spareSlots_.capacity())
            in_->spareSlots_.push_back(std::move(*slots_));
    }
    SlotsLease(const SlotsLease&) = delete;
    SlotsLease& operator=(const SlotsLease&) = delete;

private:
    Interp* in_;
    std::vector<Value>* slots_;
};

void Interp::CallProc(const Proc* p, ClassInstance* me, ArgList& args, Value* result) {
    // After Close no procedure runs: error 51.
    if (!alive_) Throw(51);
    BeginOutermostRun();
    Tick();
    size_t n = p->params.size();
    // The argument count must match the parameters exactly, or error 450 is raised with the
    // procedure's name.
    if (args.size() != n) Throw(450, p->name);
    DepthGuard depth(&depth_);
    LocaleScope locale(cur_ ? nullptr : formats_);  // called from outside
    Frame f;
    f.proc = p;
    f.me = me;
    f.prog = p->program;
    f.explicitVars = p->program && p->program->optionExplicit;
    SlotsLease slotsLease(this, &f.slots);
    f.slots.resize(size_t(p->nslots));
    for (size_t i = 0; i < n; ++i) {
        Arg& a = args[i];
        // A ByRef parameter given storage aliases it through VT_BYREF, so writes reach the
        // caller's variable or array element. Worked case: S a(1) lets S change a(1) directly.
        if (p->params[i].byRef && a.ref) {
            VARIANT& s = f.slots[i];
            s.vt = VT_BYREF | VT_VARIANT;
            s.pvarVal = Target(a.ref);
        } else {
            // Other arguments are copied. A copied array loses fixed size, so the callee may ReDim
            // its copy.
            Assign(&f.slots[i], a.Get());
            if (f.slots[i].vt & VT_ARRAY && f.slots[i].parray)
                f.slots[i].parray->fFeatures &= ~(FADF_FIXEDSIZE | FADF_STATIC);
        }
    }
    // Local constants are evaluated afresh on each call, into their slots.
    for (const auto& [slot, c] : p->consts) Eval(c, f, &f.slots[slot]);
    // The instance stays alive for the whole call, even if the body drops its last outside
    // reference.
    ComPtr<IDispatch> keep(me);
    FrameScope scope(&cur_, &f);
    try {
        ExecBlock(p->body, f);
    } catch (VbsError& e) {
        if (!e.prog) e.prog = p->program;
        throw;
    }
    // Err is not cleared on the way out: a caller under On Error Resume Next
    // sees what the procedure resumed past ("Call Helper()" then "If Err.Number").
    if (p->resultSlot >= 0) {
        // The result slot is copied out before the locals are cleared. A Sub gives Empty.
        VARIANT* r = &f.slots[p->resultSlot];
        Value rv;
        Assign(&rv, r);
        *result = std::move(rv);
    } else {
        result->Receive();
    }
    // locals go in declaration order (Class_Terminate order)
    for (auto& s : f.slots) VariantClear(&s);
}

void Interp::CallBuiltin(int index, ArgList& args, Value* out) {
    const BuiltinDef& d = builtins_[index];
    // An argument count outside the builtin's range raises 450 with its name.
    if (int(args.size()) < d.minArgs || int(args.size()) > d.maxArgs) Throw(450, d.name);
    d.fn(*this, args, out);
    CheckMemory();
}

void Interp::CallIdent(const IdentExpr* id, Frame& f, ArgList& args, Value* out, bool isStmt) {
    // variables first
    VARIANT* v = nullptr;
    // Names resolve in this order: local slots, then names reached through the frame chain, then
    // members of the running instance, then global bindings.
    if (id->scope == Scope::Local) {
        v = Target(&f.slots[id->slot]);
    } else {
        if (f.me || f.implicit || f.parent) v = NameRef(id->lname, f);
        if (!v && f.me) {
            DISPID mid = f.me->FindMember(id->lname, f.me);
            if (mid != DISPID_UNKNOWN) {
                // A bare member name inside a class method calls Me's member, passing the
                // arguments.
                f.me->Call(mid, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, out);
                return;
            }
        }
    }
    if (v) {
        if (args.empty()) {
            // An object used as a statement runs its default method. Used as a value, it is copied
            // as the object.
            if (isStmt && IsObjectVt(v->vt)) {
                CallDefault(v, args, DISPATCH_METHOD, out);
                return;
            }
            Assign(out->Receive(), v);
            return;
        }
        // Arguments on a variable index its array or call its object's default member, through
        // CallDefault.
        CallDefault(v, args, DISPATCH_METHOD | DISPATCH_PROPERTYGET, out);
        return;
    }
    Binding* b = Resolve(id);
    if (!b) {
        // An unknown name with arguments, or as a statement, raises 13. Under Option Explicit,
        // reading one raises 500.
        if (!args.empty() || isStmt) Throw(13, id->name);
        if (f.explicitVars) Throw(500, id->name);
        // Otherwise an unknown name reads as Empty and is not created.
        out->Receive();
        return;
    }
    switch (b->kind) {
        case Binding::Var:
        case Binding::Const:
            if (args.empty()) {
                // "p" or "p()" as a statement calls an object's default member
                // (a GetRef of a Sub runs it)
                if (isStmt && IsObjectVt(Target(&b->value)->vt)) {
                    CallDefault(&b->value, args, DISPATCH_METHOD, out);
                    return;
                }
                Assign(out->Receive(), &b->value);
                return;
            }
            CallDefault(&b->value, args, DISPATCH_METHOD | DISPATCH_PROPERTYGET, out);
            return;
        case Binding::ProcB:
            CallProc(b->proc, nullptr, args, out);
            return;
        case Binding::Builtin:
            CallBuiltin(b->builtin, args, out);
            // a Byte result of a call statement ("Call CByte(1)") is a type the
            // statement form cannot take
            if (isStmt && out->vt == VT_UI1) Throw(458);
            return;
        case Binding::ClassB:
            // A class name is not a value or procedure: error 13.
            Throw(13, id->name);
        case Binding::Item: {
            IDispatch* d = ItemObject(b->item);
            if (!d) Throw(424, id->name);
            if (args.empty() && !isStmt) {
                // An item's name read as a value gives its object.
                VariantFromDispatch(out->Receive(), d);
                return;
            }
            // The item holds the object; the call takes a reference of its own.
            VARIANT ov;
            ov.vt = VT_DISPATCH;
            ov.pdispVal = d;
            CallDefault(&ov, args, DISPATCH_METHOD | DISPATCH_PROPERTYGET, out);
            return;
        }
        case Binding::Member: {
            IDispatch* d = ItemObject(b->item);
            if (!d) Throw(424, id->name);
            // A member of a global item is called on that item under its cached DISPID.
            InvokeHost(d, b->dispid,
                       isStmt ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, out,
                       id->name);
            return;
        }
    }
}

namespace {
// A put with arguments that the member does not take as a put: get the
// member with the arguments and put the value to the default member of what
// it answers (Fields("NAME") = x).
bool PutThroughDefault(IDispatch* d, DISPID id, uint16_t flags, ArgList& args, HRESULT hr,
                       Interp* in) {
    // At least one index and the value are needed. A plain put that failed is not retried.
    if (args.size() < 2) return false;
    // Only failures saying that the member does not take this put are retried this way.
    if (hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_BADPARAMCOUNT && hr != DISP_E_PARAMNOTFOUND)
        return false;
    std::vector<VARIANT> rg(args.size() - 1);
    // DISPPARAMS lists arguments last first, and the value is left out. These are shallow copies,
    // and the ArgList keeps ownership.
    for (size_t i = 0; i + 1 < args.size(); ++i) rg[rg.size() - 1 - i] = *args[i].Get();
    DISPPARAMS dp{rg.data(), nullptr, uint32_t(rg.size()), 0};
    EXCEPINFO ei{};
    Value obj;
    // Memory the host uses during the get is not charged to the script.
    ScriptMemoryScope foreign(false);
    HRESULT g = d->Invoke(id, IID_NULL, LOCALE_EN_US, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &dp,
                          obj.Receive(), &ei, nullptr);
    if (FAILED(g)) {
        ClearExcepInfo(&ei);
        return false;
    }
    if (!IsObjectVt(obj.vt)) return false;
    ArgList last;
    last.push_back(std::move(args.back()));
    Value ignore;
    // The value goes to the default member of the object the indexed get answered.
    in->CallDefault(&obj, last, flags, &ignore);
    return true;
}
}  // namespace

void Interp::CallMember(const VARIANT* objv, const WString& name, const WString& lname,
                        uint16_t flags, ArgList& args, Value* result, const ClassInstance* caller,
                        MemberSite* site) {
    ComPtr<IDispatch> hold;
    const VARIANT* t = Target(objv);
    // A member of a non-object raises 424 with the member's name.
    if (!IsObjectVt(t->vt)) Throw(424, name);
    IDispatch* d = ObjectOf(t, &hold);
    if (!d) Throw(424, name);  // a member of Nothing
    // keep holds the object for the call, even if the call drops the caller's last reference.
    ComPtr<IDispatch> keep(d);
    // How an object is called depends on its dynamic type alone: a call site
    // keeps what it found for the type it met last.
    MemberSite here;
    // The site's cache is keyed by dynamic type. Meeting another type resets the cached id and
    // getter.
    const void* type = &typeid(*d);
    if (!site) site = &here;
    if (site->type != type) {
        site->type = type;
        site->haveId = false;
        site->tableVptr = nullptr;
        site->kind = dynamic_cast<DispatchBase*>(d)    ? kSiteEngineObject
                     : dynamic_cast<TableDispatch*>(d) ? kSiteTableObject
                                                       : kSiteHostObject;
    }
    if (site->kind == kSiteEngineObject) {
        auto* db = static_cast<DispatchBase*>(d);
        // Lookup passes the calling instance, so Private members answer only inside their class.
        // An unknown name raises 438.
        DISPID id = db->FindMember(lname, caller);
        if (id == DISPID_UNKNOWN) Throw(438, name);
        // A script class instance receives an object itself, for its Property Let or Set. Other
        // engine objects, like host objects, get the object's default value.
        if ((flags & DISPATCH_PROPERTYPUT) && !dynamic_cast<ClassInstance*>(db))
            PutValue(flags, args);
        db->Call(id, flags, args, result);
        return;
    }
    PutValue(flags, args);
    DISPID id;
    if (site->haveId) {
        id = site->id;
    } else {
        const OLECHAR* names = name.c_str();
        // Plain host objects are asked for the name at every call. Only table objects keep the id
        // on the site.
        if (FAILED(d->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_EN_US, &id))) Throw(438, name);
        // A type table's names are the same for every object of the type.
        if (site->kind == kSiteTableObject) {
            site->id = id;
            site->haveId = true;
        }
    }
    // A property read or a method call without arguments goes to the
    // member's thunk at once, as Invoke would: the site keeps the member for
    // objects seen through the same vtable.
    if (site->kind == kSiteTableObject && site != &here && args.empty() &&
        (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0 &&
        (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0) {
        // Objects sharing a vtable share the getter found for them, and a different vtable or
        // different flags trigger a new search.
        const void* vptr = *reinterpret_cast<const void* const*>(d);
        if (site->tableVptr != vptr || site->getterFlags != flags) FindTableGetter(d, flags, site);
        // The getter is used only for the id the name resolved to.
        if (site->getter && site->id == id) {
            InvokeTableGetter(d, *site, result, name);
            return;
        }
    }
    InvokeHost(d, id, flags, args, result, name);
}

void Interp::FindTableGetter(IDispatch* d, uint16_t flags, MemberSite* site) {
    // vtable and flags are recorded even when no getter is found, so a failed search is not
    // repeated for objects of the same vtable.
    site->tableVptr = *reinterpret_cast<const void* const*>(d);
    site->getterFlags = flags;
    site->getter = nullptr;
    void* asTable = nullptr;
    if (FAILED(d->QueryInterface(IID_ITableDispatch, &asTable)) || !asTable) return;
    static_cast<IDispatch*>(asTable)->Release();  // d holds it
    // Only an object that is its own table dispatch is called through it.
    if (asTable != static_cast<void*>(d)) return;
    const InterfaceDesc& table = static_cast<TableDispatch*>(d)->TypeTable();
    site->table = &table;
    // The member Invoke runs for the id, by the same index; without the
    // index Invoke searches the members itself.
    if (table.keys.size() != table.members.size() || table.callable.empty()) return;
    const MemberDesc* m = table.FindCallable(site->id, (flags & DISPATCH_METHOD) != 0);
    // A method that answers nothing runs the same way; its answer is Empty.
    if (m && m->thunk && m->params.empty()) site->getter = m;
}

void Interp::InvokeHost(IDispatch* d, DISPID id, uint16_t flags, ArgList& args, Value* result,
                        WStringView name) {
    bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // arguments go last first; variables go by reference, the put value by value
    VARIANT few[4];
    std::unique_ptr<VARIANT[]> many;
    VARIANT* rg = few;
    if (args.size() > std::size(few)) {
        many = std::make_unique<VARIANT[]>(args.size());
        rg = many.get();
    }
    for (size_t i = 0; i < args.size(); ++i) {
        VARIANT& dst = rg[args.size() - 1 - i];
        // Arguments with storage go ByRef, except the value of a put, which always goes by value.
        if (args[i].ref && !(isPut && i + 1 == args.size())) {
            dst.vt = VT_BYREF | VT_VARIANT;
            dst.pvarVal = args[i].ref;
        } else {
            dst = *args[i].Get();
        }
    }
    DISPID putId = DISPID_PROPERTYPUT;
    // Puts carry the named argument DISPID_PROPERTYPUT, as IDispatch requires, and ask for no
    // result.
    DISPPARAMS dp{args.empty() ? nullptr : rg, isPut ? &putId : nullptr, uint32_t(args.size()),
                  isPut ? 1u : 0u};
    EXCEPINFO ei{};
    uint32_t argErr = 0;
    Value r;
    HRESULT hr;
    {
        // The program's own work is not the script's memory.
        ScriptMemoryScope foreign(false);
        hr = d->Invoke(id, IID_NULL, LOCALE_EN_US, flags, &dp, isPut ? nullptr : r.Receive(), &ei,
                       &argErr);
    }
    // An entry the member made (an event it fired, a text it ran) was refused
    // for nesting too deep: the error is this script's.
    if (TakeScriptNestingRefusal()) {
        ClearExcepInfo(&ei);
        Throw(28);
    }
    // A failed indexed put is tried once more as a get followed by a put to the default member.
    if (FAILED(hr) && isPut && PutThroughDefault(d, id, flags, args, hr, this)) {
        ClearExcepInfo(&ei);
        return;
    }
    if (FAILED(hr)) {
        // A missing default member raises 438, and other failures go through ThrowHr with the
        // host's exception info.
        if (id == DISPID_VALUE && hr == DISP_E_MEMBERNOTFOUND) Throw(438, name);
        ThrowHr(hr, &ei, name);
    }
    if (isPut)
        result->Receive();
    else
        *result = std::move(r);
}

// Calls a table member's getter thunk directly, without Invoke or argument packing, and ends the
// call the way InvokeHost does.
void Interp::InvokeTableGetter(IDispatch* d, const MemberSite& site, Value* result,
                               WStringView name) {
    const auto& m = *static_cast<const MemberDesc*>(site.getter);
    EXCEPINFO ei{};
    Value r;
    const HRESULT hr =
        static_cast<const InterfaceDesc*>(site.table)
            ->InvokeGetter(static_cast<TableDispatch*>(d)->TableInstance(), m, r.Receive(), &ei);
    // A member that returns nothing answers Empty.
    if (SUCCEEDED(hr) && m.returnType == VT_VOID) r.Receive();  // Empty, as Invoke answers
    // As InvokeHost ends a call.
    if (TakeScriptNestingRefusal()) {
        ClearExcepInfo(&ei);
        Throw(28);
    }
    if (FAILED(hr)) {
        if (site.id == DISPID_VALUE && hr == DISP_E_MEMBERNOTFOUND) Throw(438, name);
        ThrowHr(hr, &ei, name);
    }
    *result = std::move(r);
}

DispatchBase* Interp::EngineObject(IDispatch* d) {
    // A one-entry type cache, shared by every default-member call.
    const void* type = &typeid(*d);
    if (type != defaultSite_.type) {
        defaultSite_.type = type;
        defaultSite_.kind = dynamic_cast<DispatchBase*>(d) ? kSiteEngineObject : kSiteHostObject;
    }
    return defaultSite_.kind == kSiteEngineObject ? static_cast<DispatchBase*>(d) : nullptr;
}

void Interp::CallDefault(const VARIANT* v, ArgList& args, uint16_t flags, Value* result) {
    const VARIANT* t = Target(v);
    // An array without indexes is copied whole. With indexes, the element is read.
    if (t->vt & VT_ARRAY) {
        if (args.empty()) {
            Assign(result->Receive(), t);
            return;
        }
        VARIANT* el = ElementRef(const_cast<VARIANT*>(t), args);
        Assign(result->Receive(), el);
        return;
    }
    if (IsObjectVt(t->vt)) {
        ComPtr<IDispatch> hold;
        IDispatch* d = ObjectOf(t, &hold);
        // Nothing has no default member: error 91.
        if (!d) Throw(91);
        ComPtr<IDispatch> keep(d);
        if (auto* db = EngineObject(d)) {
            db->Call(DISPID_VALUE, flags, args, result);
            return;
        }
        // Host objects are called at DISPID_VALUE.
        InvokeHost(d, DISPID_VALUE, flags, args, result, {});
        return;
    }
    if (args.empty()) {
        Assign(result->Receive(), t);
        return;
    }
    // A plain value with indexes, as in x(1) where x = 5, raises 13.
    Throw(13);
}

// An argument list of a call, taken from the interpreter's spares and given
// back empty with its room.
class Interp::ArgsLease {
public:
    explicit ArgsLease(Interp* in) : in_(in) {
        if (!in_->spareArgs_.empty()) {
            list_ = std::move(in_->spareArgs_.back());
            in_->spareArgs_.pop_back();
        }
    }
    ~ArgsLease() {
        list_.clear();
        if (in_->spareArgs_.size() < in_->spareArgs_.capacity())
            in_->spareArgs_.push_back(std::move(list_));
    }
    ArgsLease(const ArgsLease&) = delete;
    ArgsLease& operator=(const ArgsLease&) = delete;
    ArgList& List() { return list_; }

private:
    Interp* in_;
    ArgList list_;
};

void Interp::EvalCall(const CallExpr* c, Frame& f, Value* out, bool isStmt) {
    // Declared before the lease, the locks are destroyed after it. The arguments referring to
    // locked elements are cleared before their arrays unlock.
    LockSet locks;
    ArgsLease lease(this);
    ArgList& args = lease.List();
    BuildArgs(c->args, f, args, &locks.locks);
    const Expr* t = c->target.get();
    while (t->kind == EK::Paren) t = static_cast<const ParenExpr*>(t)->e.get();  // (f)(x)
    switch (t->kind) {
        case EK::Ident:
            CallIdent(static_cast<const IdentExpr*>(t), f, args, out, isStmt);
            return;
        case EK::Member: {
            auto* m = static_cast<const MemberExpr*>(t);
            Value tmp;
            VARIANT item;
            const VARIANT* obj = EvalObject(m->obj.get(), f, &tmp, &item);
            CallMember(obj, m->name, m->lname,
                       isStmt ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, out,
                       f.me, &m->site);
            return;
        }
        case EK::WithDot: {
            auto* w = static_cast<const WithDotExpr*>(t);
            CallMember(WithObject(f), w->name, w->lname,
                       isStmt ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, out,
                       f.me, &w->site);
            return;
        }
        default: {
            Value v;
            Eval(t, f, &v);
            // Any other target's value is called through its default member, as with an indexed
            // array element or a call result.
            CallDefault(&v, args, DISPATCH_METHOD | DISPATCH_PROPERTYGET, out);
            return;
        }
    }
}

// ---- assignment ----

void Interp::StoreVar(VARIANT* dst, Value& v) {
    // An array copy is made dynamic. A fixed-size target cannot take an array: Dim a(3): a = b
    // raises 501.
    if ((v.vt & VT_ARRAY) && v.parray) {
        // a copy of a fixed array is a dynamic array
        Value copy;
        Assign(&copy, &v);
        if (copy.parray) copy.parray->fFeatures &= ~(FADF_FIXEDSIZE | FADF_STATIC);
        if (dst->vt & VT_ARRAY && dst->parray && dst->parray->fFeatures & FADF_FIXEDSIZE)
            Throw(501);
        MoveInto(dst, copy);
        return;
    }
    if (dst->vt & VT_ARRAY && dst->parray) {
        // A fixed-size array cannot be replaced by a non-array (501). A locked one, lent ByRef to
        // a running call, cannot be replaced either (10).
        if (dst->parray->fFeatures & FADF_FIXEDSIZE) Throw(501);
        if (dst->parray->cLocks) Throw(10);
    }
    MoveInto(dst, v);
}

void Interp::AssignTo(const Expr* lhs, Frame& f, Value& v, bool isSet) {
    // Set uses PROPERTYPUTREF, so an object's Property Set receives it; a plain assignment uses
    // PROPERTYPUT.
    uint16_t putFlag = isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    switch (lhs->kind) {
        case EK::Ident: {
            auto* id = static_cast<const IdentExpr*>(lhs);
            if (id->scope == Scope::Local) {
                StoreVar(Target(&f.slots[id->slot]), v);
                return;
            }
            if (f.me || f.implicit || f.parent) {
                if (VARIANT* r = NameRef(id->lname, f)) {
                    StoreVar(r, v);
                    return;
                }
                if (f.me) {
                    DISPID mid = f.me->FindMember(id->lname, f.me);
                    if (mid != DISPID_UNKNOWN) {
                        ArgList args(1);
                        args[0].val = std::move(v);
                        Value ignore;
                        // A bare member name on the left inside a class method puts to Me's
                        // member, such as its Property Let.
                        f.me->Call(mid, putFlag, args, &ignore);
                        return;
                    }
                }
            }
            Binding* b = Resolve(id);
            if (b) {
                switch (b->kind) {
                    case Binding::Var:
                        StoreVar(Target(&b->value), v);
                        return;
                    case Binding::Member: {
                        IDispatch* d = ItemObject(b->item);
                        if (!d) Throw(424);
                        ArgList args(1);
                        args[0].val = std::move(v);
                        Value ignore;
                        // A global member of a named item is put to its host object.
                        InvokeHost(d, b->dispid, putFlag, args, &ignore, id->name);
                        return;
                    }
                    default:
                        // Constants, procedures, classes, builtins and items cannot be assigned:
                        // error 501.
                        Throw(501, id->name);
                }
            }
            // An unknown name is created here, or raises 500 under Option Explicit.
            VARIANT* r = VarRef(id, f, true);
            StoreVar(r, v);
            return;
        }
        case EK::Member: {
            auto* m = static_cast<const MemberExpr*>(lhs);
            Value obj;
            Eval(m->obj.get(), f, &obj);
            ArgList args(1);
            args[0].val = std::move(v);
            Value ignore;
            CallMember(&obj, m->name, m->lname, putFlag, args, &ignore, f.me, &m->site);
            return;
        }
        case EK::WithDot: {
            auto* w = static_cast<const WithDotExpr*>(lhs);
            ArgList args(1);
            args[0].val = std::move(v);
            Value ignore;
            CallMember(WithObject(f), w->name, w->lname, putFlag, args, &ignore, f.me, &w->site);
            return;
        }
        case EK::Call: {
            auto* c = static_cast<const CallExpr*>(lhs);
            ArgList args;
            // Indexes are evaluated by value before the target is found.
            BuildArgs(c->args, f, args, nullptr);
            const Expr* t = c->target.get();
            if (t->kind == EK::Ident) {
                auto* id = static_cast<const IdentExpr*>(t);
                VARIANT* var = nullptr;
                if (id->scope == Scope::Local)
                    var = Target(&f.slots[id->slot]);
                else if (f.me || f.implicit || f.parent)
                    var = NameRef(id->lname, f);
                Binding* b = nullptr;
                if (!var && f.me) {
                    DISPID mid = f.me->FindMember(id->lname, f.me);
                    if (mid != DISPID_UNKNOWN) {
                        Arg a;
                        a.val = std::move(v);
                        args.push_back(std::move(a));
                        Value ignore;
                        f.me->Call(mid, putFlag, args, &ignore);
                        return;
                    }
                }
                if (!var && id->scope != Scope::Local) {
                    b = Resolve(id);
                    if (b && b->kind == Binding::Var) var = Target(&b->value);
                }
                if (var) {
                    if (var->vt & VT_ARRAY) {
                        VARIANT* el = ElementRef(var, args);
                        // An element is replaced in place. The array's shape does not change, so a
                        // fixed-size array allows it.
                        MoveInto(el, v);
                        return;
                    }
                    // An object variable with indexes puts through its default member, with the
                    // value added last, as in d("k") = v.
                    if (IsObjectVt(var->vt)) {
                        Arg a;
                        a.val = std::move(v);
                        args.push_back(std::move(a));
                        Value ignore;
                        CallDefault(var, args, putFlag, &ignore);
                        return;
                    }
                    Throw(13, id->name);
                }
                if (b && (b->kind == Binding::Member || b->kind == Binding::Item)) {
                    IDispatch* d = ItemObject(b->item);
                    if (!d) Throw(424);
                    Value ov;
                    VariantFromDispatch(&ov, d);
                    Arg a;
                    a.val = std::move(v);
                    args.push_back(std::move(a));
                    Value ignore;
                    if (b->kind == Binding::Item) {
                        CallDefault(&ov, args, putFlag, &ignore);
                    } else {
                        InvokeHost(d, b->dispid, putFlag, args, &ignore, id->name);
                    }
                    return;
                }
                // An unknown indexed name raises 500 under Option Explicit, or 13 otherwise. Any
                // other kind of binding raises 501.
                if (!b) Throw(f.explicitVars ? 500 : 13, id->name);
                Throw(501, id->name);
            }
            if (t->kind == EK::Call) {
                // x(0)(1) = v, o.arr(0)(1) = v: the element of the inner array, in place
                Value hold;
                // A nested index writes into the inner array where it lives, including an array in
                // a class field.
                if (VARIANT* base = StorageOf(t, f, &hold)) {
                    if (base->vt & VT_ARRAY) {
                        MoveInto(ElementRef(base, args), v);
                        return;
                    }
                    if (!IsObjectVt(base->vt)) Throw(13);
                }
            }
            Arg a;
            a.val = std::move(v);
            args.push_back(std::move(a));
            Value ignore;
            if (t->kind == EK::Member) {
                auto* m = static_cast<const MemberExpr*>(t);
                Value obj;
                Eval(m->obj.get(), f, &obj);
                CallMember(&obj, m->name, m->lname, putFlag, args, &ignore, f.me, &m->site);
                return;
            }
            if (t->kind == EK::WithDot) {
                auto* w = static_cast<const WithDotExpr*>(t);
                CallMember(WithObject(f), w->name, w->lname, putFlag, args, &ignore, f.me,
                           &w->site);
                return;
            }
            Value obj;
            Eval(t, f, &obj);
            CallDefault(&obj, args, putFlag, &ignore);
            return;
        }
        case EK::Me:
        default:
            // Me, and any other expression, cannot be assigned to: error 501.
            Throw(501);
    }
}

// ---- Execute / Eval ----

void Interp::EvalCode(WStringView text, Frame* caller, Value* out) {
    DepthGuard depth(&depth_);
    // Each Eval text is parsed afresh; only EvaluateText caches.
    ExprP e = ParseExpression(text, 0);
    Frame f;
    // Through parent, the text reads and writes the caller's locals, implicit names and instance
    // fields.
    f.parent = caller;
    f.me = caller ? caller->me : nullptr;
    f.prog = caller ? caller->prog : nullptr;
    FrameScope scope(&cur_, &f);
    Eval(e.get(), f, out);
}

void Interp::ExecuteCode(WStringView text, Frame* caller, bool global) {
    DepthGuard depth(&depth_);
    // Compile defines the text's procedures and classes globally, whichever frame runs it.
    Program* p = Compile(text, 0, 0);
    Frame f;
    // A global run, or one without a caller, sees only global names. Its new variables become
    // global bindings.
    if (!global && caller) {
        f.parent = caller;
        f.me = caller->me;
    }
    f.prog = p;
    f.explicitVars = p->optionExplicit;
    FrameScope scope(&cur_, &f);
    ExecBlock(p->body, f);
    Discard(p);  // an error keeps it: the report still points into it
}

IDispatch* Interp::MakeProcRef(const Proc* p) {
    return new ProcRef(this, p);
}

// ---- global namespace ----

class GlobalDispatchObj : public DispatchBase {
public:
    explicit GlobalDispatchObj(Interp* in) : in_(in), alive_(in->AliveFlag()) {}
    DISPID FindMember(const WString& lname, const ClassInstance*) const override {
        if (!*alive_) return DISPID_UNKNOWN;
        return in_->GlobalDispId(lname);
    }
    HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                          DISPID* ids) override {
        if (!*alive_) return E_UNEXPECTED;
        return DispatchBase::GetIDsOfNames(iid, names, count, lcid, ids);
    }
    void Call(DISPID id, uint16_t flags, ArgList& args, Value* result) override {
        if (!*alive_) {
            VbsError e;
            e.hr = E_UNEXPECTED;  // the engine is closed
            e.number = E_UNEXPECTED;
            throw e;
        }
        in_->GlobalInvoke(id, flags, args, result);
    }
    WString ClassName() const override { return u"Object"; }

private:
    Interp* in_;
    std::shared_ptr<bool> alive_;
};

IDispatch* Interp::GlobalDispatch() {
    // Created on first use. The interpreter's reference is released by Close.
    if (!globalDisp_) {
        globalDisp_ = new GlobalDispatchObj(this);
        globalDisp_->AddRef();
    }
    return globalDisp_;
}

DISPID Interp::GlobalDispId(const WString& lname) {
    auto it = bindings_.find(lname);
    if (it == bindings_.end()) return DISPID_UNKNOWN;
    Binding::Kind k = it->second->kind;
    // Only variables, procedures and constants are exposed.
    if (k != Binding::Var && k != Binding::ProcB && k != Binding::Const) return DISPID_UNKNOWN;
    // DISPIDs are positions in globalNames_ plus one and stay fixed for the interpreter's life,
    // even if the name is later rebound. The first name asked gets 1.
    for (size_t i = 0; i < globalNames_.size(); ++i)
        if (globalNames_[i] == lname) return DISPID(i + 1);
    globalNames_.push_back(lname);
    globalBindings_.emplace_back();
    return DISPID(globalNames_.size());
}

void Interp::GlobalInvoke(DISPID id, uint16_t flags, ArgList& args, Value* result) {
    // An id that was never handed out raises 438.
    if (id < 1 || size_t(id) > globalNames_.size()) Throw(438);
    // The binding a name had under the current generation of names: a host
    // calling one function per record looks its name up once.
    GlobalBindingCache& cache = globalBindings_[size_t(id - 1)];
    // A slot's binding is reused until any new binding raises gen_.
    if (cache.gen != gen_ || !cache.binding) {
        auto it = bindings_.find(globalNames_[id - 1]);
        if (it == bindings_.end()) Throw(438);
        cache.binding = it->second;
        cache.gen = gen_;
    }
    Binding* b = cache.binding;
    bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (b->kind == Binding::ProcB) {
        // A procedure is called whatever the flags ask.
        CallProc(b->proc, nullptr, args, result);
        return;
    }
    if (isPut) {
        // Only a variable can be put to, with the value as its last argument.
        if (b->kind != Binding::Var || args.empty()) Throw(501);
        Value v;
        Assign(&v, args.back().Get());
        StoreVar(Target(&b->value), v);
        return;
    }
    // Reads, indexed reads and default-member calls go through CallDefault on the bound value.
    CallDefault(&b->value, args, flags, result);
}

// ---- TypeName ----

WString Interp::TypeName(const VARIANT* v) {
    const VARIANT* t = Target(v);
    if ((t->vt == VT_DISPATCH || t->vt == VT_UNKNOWN) && t->punkVal) {
        if (t->vt == VT_DISPATCH) {
            // Engine objects name their own class, and typed host objects name their interface or
            // coclass. Other objects are "Object".
            if (auto* db = dynamic_cast<DispatchBase*>(t->pdispVal)) return db->ClassName();
            ComPtr<ITypeInfo> ti;
            if (SUCCEEDED(t->pdispVal->GetTypeInfo(0, LOCALE_EN_US, ti.Receive())) && ti) {
                if (const InterfaceDesc* d = ti->GetInterfaceDesc()) {
                    WString n = d->name;
                    // interfaces are named "IThing": the class is "Thing"
                    if (n.size() > 1 && n[0] == 'I' && n[1] >= 'A' && n[1] <= 'Z') n.erase(0, 1);
                    return n;
                }
                if (const CoclassDesc* c = ti->GetCoclassDesc()) return c->name;
            }
        }
        return u"Object";
    }
    // Non-objects and Nothing are named by TypeNameOf.
    return TypeNameOf(t);
}

// ---- random numbers (the classic 24-bit generator) ----

double Interp::RandomNext(double arg, bool hasArg) {
    // An argument of 0 repeats the last number without advancing the state.
    if (hasArg && arg == 0) return lastRnd_;
    if (hasArg && arg < 0) {
        float fv = float(arg);
        uint32_t bits;
        std::memcpy(&bits, &fv, 4);
        // A negative argument reseeds from its single-precision bits, so the same negative
        // argument always restarts the same sequence.
        rnd_ = (bits + (bits >> 24)) & 0xFFFFFF;
    }
    rnd_ = (rnd_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    // The 24-bit state divided by 2^24 gives a number in [0, 1).
    lastRnd_ = float(rnd_) / 16777216.0f;
    return lastRnd_;
}

void Interp::Randomize(double seed, bool hasSeed) {
    double s = seed;
    if (!hasSeed) {
        // Without a seed, the seconds elapsed in the current day, by std::time, are used.
        s = double(std::time(nullptr) % 86400);
    }
    uint64_t bits;
    std::memcpy(&bits, &s, 8);
    uint32_t hi = uint32_t(bits >> 32);
    hi ^= hi >> 16;
    // The seed's high 32 bits, folded to 16, replace bits 8 to 23 of the state. The state's low
    // byte is kept.
    rnd_ = (rnd_ & 0xFF0000FFu) | ((hi & 0xFFFF) << 8);
    rnd_ &= 0xFFFFFF;
}

}  // namespace vbs
