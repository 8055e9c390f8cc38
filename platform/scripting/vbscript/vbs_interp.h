// The VBScript interpreter: walks the syntax tree over VARIANT values.
// One Interp holds one script namespace (globals, procedures, classes, named
// items); the engine object wraps it in the script engine interface.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/com/script_memory.h"
#include "platform/res/locale.h"
#include "platform/scripting/script_poll.h"
#include "platform/scripting/vbscript/vbs_ast.h"
#include "platform/scripting/vbscript/vbs_value.h"

namespace vbs {

class Interp;
class ClassInstance;
struct ClassInfo;
struct Frame;

// One argument of a call: a reference to storage (by-reference passing), a
// literal's value (read only) or a value.
struct Arg {
    Value val;
    VARIANT* ref = nullptr;
    const VARIANT* literal = nullptr;
    bool missing = false;
    const VARIANT* Get() const { return ref ? Target(ref) : literal ? literal : &val; }
};
using ArgList = std::vector<Arg>;

// IDispatch objects implemented by the engine itself (Err, RegExp, class
// instances, procedure references). The interpreter calls them directly with
// by-reference arguments; hosts call them through Invoke.
class DispatchBase : public IDispatch {
public:
    DispatchBase() = default;
    virtual ~DispatchBase() = default;
    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** out) override;
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, uint32_t count, LCID,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, uint32_t* argErr) override;

    // Member id of a lower-case name, or DISPID_UNKNOWN. caller is the class
    // instance whose code asks (private members are visible to it).
    virtual DISPID FindMember(const WString& lname, const ClassInstance* caller) const = 0;
    // Calls a member; throws VbsError.
    virtual void Call(DISPID id, uint16_t flags, ArgList& args, Value* result) = 0;
    // Name shown by TypeName.
    virtual WString ClassName() const = 0;

protected:
    // Called when the count reaches 0; deletes by default.
    virtual void LastRelease() { delete this; }
    std::atomic<uint32_t> refs_{0};
};

// Host-facing hooks that the engine supplies.
struct InterpHost {
    virtual ~InterpHost() = default;
    // The object of a named item (a new reference), or null.
    virtual IDispatch* ItemObject(const WString& name) = 0;
    // MsgBox: returns the button pressed (vbOK = 1 ...).
    virtual int MessageBox(const WString& text, const WString& title, int flags) = 0;
    // InputBox: false when cancelled.
    virtual bool InputBox(const WString& prompt, const WString& title, const WString& def,
                          WString* out) = 0;
    // True once the engine was closed from inside running code: the rest of
    // that code is abandoned.
    virtual bool Stopped() { return false; }
    // Asked by the clock as loops turn and procedures are called
    // (ScriptPollTimer): false when the script must stop (the user stopped
    // a script that ran long).
    virtual bool QueryContinue() { return true; }
};

struct Binding {
    enum Kind : uint8_t { Var, Const, ProcB, ClassB, Builtin, Item, Member } kind = Var;
    Value value;
    const Proc* proc = nullptr;
    const ClassInfo* cls = nullptr;
    int builtin = -1;
    int item = -1;
    DISPID dispid = 0;
};

struct NamedItem {
    WString name, lname;
    uint32_t flags = 0;
    ComPtr<IDispatch> obj;
    bool asked = false;
};

class Interp {
public:
    explicit Interp(InterpHost* host);
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // ---- named items ----
    void AddNamedItem(WStringView name, uint32_t flags);
    // Releases the items' objects (the names stay registered when keepNames).
    void ReleaseItems(bool keepNames);
    const std::vector<NamedItem>& Items() const { return items_; }
    IDispatch* ItemObject(int index);

    // ---- code ----
    // Parses a script text and defines its procedures and classes. Throws
    // SyntaxError (with the program's lines kept for the report).
    Program* Compile(WStringView text, int startLine, uintptr_t cookie);
    // Runs a compiled program's immediate code. Throws VbsError.
    void Run(Program* p);
    // Frees a program that defined no procedures or classes once its code ran
    // (long-running engines execute many such texts).
    void Discard(Program* p);
    size_t ProgramCount() const { return programs_.size(); }
    // Evaluates an expression text in the global scope. Throws SyntaxError / VbsError.
    void EvaluateText(WStringView text, int startLine, Value* out);
    // A global Sub or Function by lower-case name, or null.
    const Proc* FindProc(const WString& lname) const;
    // Calls a procedure with arguments (by reference where given). Throws VbsError.
    void CallProc(const Proc* p, ClassInstance* me, ArgList& args, Value* result);
    // Runs a handler body compiled as a program.
    void RunHandler(Program* p) { Run(p); }

    // ---- global namespace as a dispatch object ----
    IDispatch* GlobalDispatch();
    DISPID GlobalDispId(const WString& lname);
    void GlobalInvoke(DISPID id, uint16_t flags, ArgList& args, Value* result);

    // Source line text of an error's position ("" when unknown).
    static WString LineText(const Program* p, int line);

    // ---- used by built-ins and objects ----
    InterpHost* Host() { return host_; }
    class ErrObject* Err() {
        return err_;
    }
    void SetErr(const VbsError& e);
    // Under On Error Resume Next an error in a block's header resumes with the
    // next statement, inside the block: true when it does (Err holds it).
    bool ResumeInHeader(Frame& f, const VbsError& e);
    void ClearErr();
    // Calls a member of an object value by name (late bound).
    // site: the call site's cache (null: none).
    void CallMember(const VARIANT* obj, const WString& name, const WString& lname, uint16_t flags,
                    ArgList& args, Value* result, const ClassInstance* caller = nullptr,
                    MemberSite* site = nullptr);
    // Default member call / array index of a value.
    void CallDefault(const VARIANT* v, ArgList& args, uint16_t flags, Value* result);
    WString TypeName(const VARIANT* v);
    void EvalCode(WStringView text, Frame* caller, Value* out);
    void ExecuteCode(WStringView text, Frame* caller, bool global);
    IDispatch* MakeProcRef(const Proc* p);
    double RandomNext(double arg, bool hasArg);
    void Randomize(double seed, bool hasSeed);
    bool Alive() const { return alive_; }
    // The script locale (SetLocale, GetLocale): the user's to start with.
    DWORD Locale() const { return lcid_; }
    // False for an id the locale table does not hold.
    bool SetLocale(DWORD lcid);
    Frame* CurrentFrame() { return cur_; }
    void Close();

    // One unit of work: a turn of a loop or a procedure call. The host is
    // asked whether the script may go on when the poll timer says so (by
    // the clock: ScriptPollTimer); once it said no, the interrupt error
    // (E_ABORT, "Operation aborted") is thrown at every unit until the
    // outermost run has returned, so no On Error Resume Next and no
    // swallowing caller keeps the script going.
    // A loop that piles up data meets "Out of memory" at its next turn.
    void Tick() {
        if (interrupted_ || pollTimer_.Due()) Poll();
        CheckMemory();
    }
    // Raises "Out of memory" (7) when a string or array of the script was
    // refused for passing what scripts may hold (script_memory.h).
    void CheckMemory();
    bool Interrupted() const { return interrupted_; }

    // Builtin table entry
    using BuiltinFn = void (*)(Interp& in, ArgList& args, Value* out);
    struct BuiltinDef {
        const char16_t* name;
        BuiltinFn fn;
        int minArgs, maxArgs;
    };

private:
    struct CachedExpression {
        std::unique_ptr<Program> prog;
        ExprP expr;
    };
    static constexpr size_t kMaxCachedExpressions = 256;
    std::unordered_map<WString, std::shared_ptr<CachedExpression>> expressions_;

    friend class ClassInstance;
    friend class GlobalDispatchObj;
    enum class Flow { Normal, ExitDo, ExitFor, ExitProc };

    void Poll();
    // A run that starts from outside (no frame runs) starts uninterrupted.
    void BeginOutermostRun() {
        if (!cur_) {
            interrupted_ = false;
            TakeScriptMemoryRefusal();  // one the program's work left
        }
    }

    void DefineProgram(Program* p);
    // Defines or redefines a global constant.
    void DefineConst(const WString& lname, Value& v);
    void DefineBuiltins();
    Binding* Bind(const WString& lname);
    Binding* NewBinding(const WString& lname, Binding::Kind kind);
    Binding* Resolve(const IdentExpr* id);
    Binding* ResolveName(const WString& lname);

    Flow ExecBlock(const Block& b, Frame& f);
    Flow ExecStmt(const Stmt* s, Frame& f);
    // ExecStmt with allocation failures turned into the language's errors.
    Flow ExecGuarded(const Stmt* s, Frame& f);
    Flow ExecFor(const ForStmt* s, Frame& f);
    Flow ExecForEach(const ForEachStmt* s, Frame& f);
    Flow ExecBodyOfFailedLoop(const Block& body, Frame& f, int error);
    void ExecDim(const DimStmt* s, Frame& f);
    void ExecReDim(const DimStmt* s, Frame& f);
    void ExecSelect(const SelectStmt* s, Frame& f, Flow* flow);
    bool CaseMatches(const CaseArm::Test& t, const Value* subject, Frame& f);
    void ExecCallStmt(const CallStmt* s, Frame& f);
    void ExecMidAssign(const MidAssignStmt* s, Frame& f);

    void Eval(const Expr* e, Frame& f, Value* out);
    // A literal's value, made once.
    const VARIANT* LiteralValue(const ConstExpr* c);
    void EvalValue(const Expr* e, Frame& f, Value* out);
    // A pointer to the value without copying when the expression is a
    // variable; else evaluates into tmp.
    const VARIANT* EvalBorrow(const Expr* e, Frame& f, Value* tmp);
    void EvalIdent(const IdentExpr* id, Frame& f, Value* out);
    void EvalBinary(const BinaryExpr* b, Frame& f, Value* out);
    void EvalCall(const CallExpr* c, Frame& f, Value* out, bool isStmt);
    void EvalMember(const MemberExpr* m, Frame& f, Value* out);
    // The object whose member is called: a variable's or a named item's value
    // in place, without a reference of its own (CallMember takes one), when
    // it is an object; else evaluated into tmp. item: room for a named
    // item's object.
    const VARIANT* EvalObject(const Expr* e, Frame& f, Value* tmp, VARIANT* item);
    const VARIANT* WithObject(Frame& f);
    void NewObject(const NewExpr* n, Value* out);

    // Storage of a variable name, or null when the name is no variable.
    // declare: Dim and ReDim make the name even under Option Explicit.
    VARIANT* VarRef(const IdentExpr* id, Frame& f, bool create, bool declare = false);
    VARIANT* NameRef(const WString& lname, Frame& f);
    // A reference for by-reference passing, or null.
    VARIANT* ArgRef(const Expr* e, Frame& f, std::vector<SAFEARRAY*>* locks);
    // Storage an assignment can write into: a variable, a field of a class
    // instance (the instance held in hold) or an element of either; else null.
    VARIANT* StorageOf(const Expr* e, Frame& f, Value* hold);
    void BuildArgs(const std::vector<ExprP>& exprs, Frame& f, ArgList& args,
                   std::vector<SAFEARRAY*>* locks);
    VARIANT* ElementRef(VARIANT* arr, const ArgList& idx);
    void AssignTo(const Expr* lhs, Frame& f, Value& v, bool isSet);
    void StoreVar(VARIANT* dst, Value& v);
    void CallIdent(const IdentExpr* id, Frame& f, ArgList& args, Value* out, bool isStmt);
    void CallBuiltin(int index, ArgList& args, Value* out);
    // The object as one of this engine's own, or null for a host object.
    DispatchBase* EngineObject(IDispatch* d);
    // Fills a table object's site with the getter a call without arguments
    // runs (site->getter stays null when there is none to call directly).
    void FindTableGetter(IDispatch* d, uint16_t flags, MemberSite* site);
    // Invoke on a foreign object with the language's argument passing.
    void InvokeHost(IDispatch* d, DISPID id, uint16_t flags, ArgList& args, Value* result,
                    WStringView name);
    // A call without arguments of the member a table object's site keeps
    // (FindTableGetter), through its thunk: what Invoke and InvokeHost make
    // of it.
    void InvokeTableGetter(IDispatch* d, const MemberSite& site, Value* result, WStringView name);

    // Argument lists of finished calls, kept with their room for the next
    // calls (never more than reserved: giving one back allocates nothing).
    class ArgsLease;
    static constexpr size_t kSpareArgLists = 16;
    std::vector<ArgList> spareArgs_;
    // Local variable lists of finished procedure calls, kept with their room.
    class SlotsLease;
    static constexpr size_t kSpareSlotLists = 16;
    std::vector<std::vector<Value>> spareSlots_;

    InterpHost* host_;
    MemberSite defaultSite_;  // EngineObject's: the type it met last
    std::vector<std::unique_ptr<Program>> programs_;
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::unordered_map<WString, Binding*> bindings_;
    std::vector<std::unique_ptr<Binding>> bindingStore_;
    uint32_t gen_ = 1;
    std::vector<NamedItem> items_;
    std::vector<BuiltinDef> builtins_;
    class ErrObject* err_ = nullptr;
    IDispatch* globalDisp_ = nullptr;
    std::vector<WString> globalNames_;  // DISPID - 1 -> name
    struct GlobalBindingCache {
        Binding* binding = nullptr;
        uint32_t gen = 0;  // gen_ when binding was looked up; 0: never
    };
    std::vector<GlobalBindingCache> globalBindings_;  // beside globalNames_
    Frame* cur_ = nullptr;
    int depth_ = 0;
    ScriptPollTimer pollTimer_;
    bool interrupted_ = false;
    bool alive_ = true;
    uint32_t rnd_ = 0x50000;
    DWORD lcid_ = 0x0409;
    const res::LocaleFormats* formats_ = nullptr;
    float lastRnd_ = 0;
    std::shared_ptr<bool> aliveFlag_;
    friend struct ClassInfo;

public:
    std::shared_ptr<bool> AliveFlag() const { return aliveFlag_; }
};

// Lookup of the built-in function table (defined in vbs_builtins.cpp).
const std::vector<Interp::BuiltinDef>& BuiltinTable();
// Built-in constants (vbCrLf, vbTextCompare, ...): false when unknown.
bool BuiltinConstant(const WString& lname, Value* out);
// New RegExp object.
IDispatch* NewRegExp();

}  // namespace vbs
