// VBScript parser: tokens to the syntax tree, with local names of each
// procedure resolved to frame slots.
#include <unordered_map>
#include <unordered_set>

#include "platform/scripting/vbscript/vbs_ast.h"

namespace vbs {

namespace {

// Nesting limit of expressions and blocks: deep enough for any real script,
// shallow enough that the recursive descent cannot exhaust the stack.
constexpr int kMaxDepth = 200;

// Parse state of one procedure. It maps folded local names to frame slots and keeps the names
// declared so far, so duplicates can be caught. It also gathers every IdentExpr made while the
// body is read; ParseProc resolves them only after the whole body is parsed, because a Dim may
// come after a use of the same name.
struct ProcCtx {
    Proc* proc = nullptr;
    std::unordered_map<WString, int> locals;
    std::unordered_set<WString> declared;  // parameters, Dim and Const names
    std::vector<IdentExpr*> idents;
    // Gives back the slot a name already has, or takes the next one. Slots follow first
    // appearance: in "Function f(a, b)" a is 0, b is 1 and the result slot f is 2, and a later Dim
    // c gets 3.
    int AddLocal(const WString& lname) {
        auto it = locals.find(lname);
        if (it != locals.end()) return it->second;
        // nslots and slotNames grow together, so a slot number is also the index of its name in
        // slotNames.
        int s = proc->nslots++;
        proc->slotNames.push_back(lname);
        locals.emplace(lname, s);
        return s;
    }
};

// Recursive descent over a token vector with a cursor i_. Every error throws SyntaxError at the
// current token, so a failed parse never returns a partial tree.
class Parser {
public:
    // Cur, Peek and Next assume t_ holds at least one token. Next never moves past the last one,
    // so once the parse reaches it, Cur keeps returning it.
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    // Top-level Subs, Functions and Classes go into prog_->procs and prog_->classes. Other
    // statements go into prog_->body, in order.
    std::unique_ptr<Program> ParseProgram() {
        prog_ = std::make_unique<Program>();
        SkipEols();
        while (Cur().kind != Tok::End) {
            ParseTopItem(prog_->body);
            SkipEols();
        }
        return std::move(prog_);
    }

    // Reads a text that must be a single expression. Blank lines may come before and after it, but
    // any other token left afterwards fails.
    ExprP ParseWholeExpression() {
        SkipEols();
        ExprP e = ParseExpr();
        SkipEols();
        if (Cur().kind != Tok::End) Fail(1025);
        return e;
    }

private:
    // ---- token helpers ----
    const Token& Cur() const { return t_[i_]; }
    // Lookahead past the end yields the last token instead of reading out of range.
    const Token& Peek(int k = 1) const {
        size_t j = i_ + k;
        return j < t_.size() ? t_[j] : t_.back();
    }
    void Next() {
        if (i_ + 1 < t_.size()) ++i_;
    }
    // A bracketed word such as [End] is never a keyword, even if its text is one.
    bool IsKw(Kw k) const { return Cur().kind == Tok::Ident && !Cur().bracketed && Cur().kw == k; }
    bool PeekKw(int k, Kw w) const {
        const Token& t = Peek(k);
        return t.kind == Tok::Ident && !t.bracketed && t.kw == w;
    }
    // For words that have no Kw value (default, property, get, let, error, resume, goto, step,
    // stop, mid). They are compared by text, ignoring case.
    bool IsWord(const char16_t* w) const {
        return Cur().kind == Tok::Ident && !Cur().bracketed && text::EqualsNoCase(Cur().text, w);
    }
    bool IsOp(const char16_t* o) const { return Cur().kind == Tok::Op && Cur().text == o; }
    bool AcceptKw(Kw k) {
        if (!IsKw(k)) return false;
        Next();
        return true;
    }
    bool AcceptOp(const char16_t* o) {
        if (!IsOp(o)) return false;
        Next();
        return true;
    }
    void ExpectKw(Kw k, int err) {
        if (!AcceptKw(k)) Fail(err);
    }
    void ExpectOp(const char16_t* o, int err) {
        if (!AcceptOp(o)) Fail(err);
    }
    // The position comes from the token under the cursor when the error is found, not from the
    // start of the statement.
    [[noreturn]] void Fail(int n) { throw SyntaxError{n, Cur().line, Cur().col}; }
    // A Dim or Const name: once per procedure, and once at the top level of
    // one script text (class fields are the class's own).
    void Declare(const WString& lname) {
        // Inside a class but outside its procedures there is no set, so field names are not
        // checked here. globalDeclared_ lives as long as the parser, which covers one script text.
        std::unordered_set<WString>* names = ctx_   ? &ctx_->declared
                                             : cls_ ? nullptr
                                                    : &globalDeclared_;
        if (names && !names->insert(lname).second) Fail(1041);
    }
    // Eol tokens stand for both newlines and ':' separators (their text tells them apart), so
    // AtEos is also true at a colon.
    bool AtEos() const { return Cur().kind == Tok::Eol || Cur().kind == Tok::End; }
    void SkipEols() {
        while (Cur().kind == Tok::Eol) Next();
    }
    // Takes at most one Eol. At the End token, or at a block end written on the same line, nothing
    // is taken, so the enclosing block's stop test still sees that End.
    void EndStatement() {
        if (Cur().kind == Tok::Eol) {
            Next();
            return;
        }
        if (Cur().kind == Tok::End || AtBlockEnd()) return;
        Fail(1025);
    }
    // "End If", "End Sub", ... also end the statement before them on its line:
    // "Else x = 3 End If", "x = 1 End Sub".
    bool AtBlockEnd() const {
        // End Property is matched by text, because "property" is a word, not a keyword. Next, Wend
        // and Loop are not on this list.
        if (!IsKw(Kw::End)) return false;
        const Token& n = Peek();
        if (n.kind != Tok::Ident || n.bracketed) return false;
        switch (n.kw) {
            case Kw::If:
            case Kw::Sub:
            case Kw::Function:
            case Kw::Class:
            case Kw::With:
            case Kw::Select:
                return true;
            default:
                return text::EqualsNoCase(n.text, u"property");
        }
    }
    // A name is a bracketed word or an identifier that is no keyword.
    bool IsName() const {
        return Cur().kind == Tok::Ident && (Cur().bracketed || Cur().kw == Kw::None);
    }
    WString TakeName() {
        if (!IsName()) Fail(1010);
        WString n = Cur().text;
        Next();
        return n;
    }
    // Any word after '.', keywords included (obj.Select, obj.End).
    WString TakeMemberName() {
        if (Cur().kind != Tok::Ident) Fail(1010);
        WString n = Cur().text;
        Next();
        return n;
    }
    // Stamps a node with the token's line and column and hands the node back.
    template <class T>
    std::unique_ptr<T> At(std::unique_ptr<T> n, const Token& t) {
        n->line = t.line;
        n->col = t.col;
        return n;
    }

    // Counts nesting on entry and fails past kMaxDepth. The destructor also runs while a
    // SyntaxError unwinds, so depth_ stays balanced for any caller that catches it.
    struct DepthGuard {
        Parser* p;
        explicit DepthGuard(Parser* pp) : p(pp) {
            if (++p->depth_ > kMaxDepth) p->Fail(28);
        }
        ~DepthGuard() { --p->depth_; }
    };

    // Inside a procedure the name is queued for resolution when the procedure ends. Outside any
    // procedure it is Dynamic at once, looked up by name when it runs.
    std::unique_ptr<IdentExpr> MakeIdent(const WString& name, const Token& at) {
        auto id = std::make_unique<IdentExpr>();
        id->line = at.line;
        id->col = at.col;
        id->name = name;
        id->lname = Fold(name);
        if (ctx_)
            ctx_->idents.push_back(id.get());
        else
            id->scope = Scope::Dynamic;
        return id;
    }

    // ---- top level ----

    void ParseTopItem(Block& body) {
        // A reference into t_. The vector is never changed while parsing, so it stays valid after
        // the cursor moves.
        const Token& t = Cur();
        bool isPublic = true, isDefault = false, hadMod = false;
        size_t save = i_;
        if (IsKw(Kw::Public) || IsKw(Kw::Private)) {
            isPublic = IsKw(Kw::Public);
            hadMod = true;
            Next();
            if (IsWord(u"default")) {
                isDefault = true;
                Next();
            }
        }
        // ParseTopItem runs only at the top level, where cls_ is null, so a Property here always
        // fails.
        if (IsKw(Kw::Sub) || IsKw(Kw::Function) || IsWord(u"property")) {
            if (IsWord(u"property") && !cls_) Fail(1048);
            auto p = ParseProc(isPublic, isDefault, nullptr);
            prog_->procs.push_back(std::move(p));
            return;
        }
        if (IsKw(Kw::Class)) {
            // A Public or Private modifier is not allowed before Class.
            if (hadMod) Fail(1024);
            ParseClass();
            return;
        }
        // Default is allowed only on a procedure, and that case returned above.
        if (isDefault) Fail(1056);
        if (hadMod) {
            if (IsKw(Kw::Const)) {
                body.push_back(ParseConst());
                EndStatement();
                return;
            }
            // Public/Private variables at global level are Dim
            i_ = save;
            Next();
            body.push_back(ParseDimList(t, SK::Dim));
            EndStatement();
            return;
        }
        // Anything without a modifier is an ordinary statement of the global body.
        ParseStatementLine(body);
    }

    // Called with the cursor on Sub, Function or Property. It reads the header and parameters,
    // then the body up to the matching End, then binds the body's names to slots. It returns the
    // procedure; the caller files it under the program or the class.
    std::unique_ptr<Proc> ParseProc(bool isPublic, bool isDefault, ClassDecl* cls) {
        auto p = std::make_unique<Proc>();
        p->line = Cur().line;
        p->isPublic = isPublic;
        p->isDefault = isDefault;
        p->cls = cls;
        Kw endKw;
        if (AcceptKw(Kw::Sub)) {
            p->kind = ProcKind::Sub;
            endKw = Kw::Sub;
        } else if (AcceptKw(Kw::Function)) {
            p->kind = ProcKind::Function;
            endKw = Kw::Function;
        } else {
            // Takes the word Property. Get and Let are plain words, while Set is a keyword, hence
            // the mix of IsWord and IsKw.
            Next();  // Property
            if (IsWord(u"get"))
                p->kind = ProcKind::PropGet;
            else if (IsWord(u"let"))
                p->kind = ProcKind::PropLet;
            else if (IsKw(Kw::Set))
                p->kind = ProcKind::PropSet;
            else
                Fail(1049);
            Next();
            // None stands for Property, whose End is matched by text in the stop test below.
            endKw = Kw::None;
        }
        // A default member must be Public and must be a Sub, Function or Property Get.
        if (isDefault && !isPublic) Fail(1057);
        if (isDefault && (p->kind == ProcKind::PropLet || p->kind == ProcKind::PropSet)) Fail(1058);
        p->name = TakeName();
        p->lname = Fold(p->name);
        // ctx lives on this stack frame and is ctx_ only while this procedure is read. The outer
        // context is restored before returning, so one procedure's locals never mix with
        // another's.
        ProcCtx ctx;
        ctx.proc = p.get();
        ProcCtx* outer = ctx_;
        ctx_ = &ctx;
        if (AcceptOp(u"(")) {
            if (!AcceptOp(u")")) {
                // Without ByVal, or with ByRef, prm.byRef keeps the value Param gives it. "a()"
                // marks an array parameter, and it takes no bounds.
                for (;;) {
                    Param prm;
                    if (AcceptKw(Kw::ByVal))
                        prm.byRef = false;
                    else
                        AcceptKw(Kw::ByRef);
                    prm.name = TakeName();
                    prm.lname = Fold(prm.name);
                    if (AcceptOp(u"(")) {
                        ExpectOp(u")", 1006);
                        prm.isArray = true;
                    }
                    // Parameters take the first slots, in order. A repeated parameter name fails
                    // before a slot is taken.
                    if (ctx.locals.count(prm.lname)) Fail(1041);
                    ctx.AddLocal(prm.lname);
                    ctx.declared.insert(prm.lname);
                    p->params.push_back(prm);
                    if (AcceptOp(u",")) continue;
                    ExpectOp(u")", 1006);
                    break;
                }
            }
        }
        // Property Let and Set need at least one parameter, for the value being assigned.
        if ((p->kind == ProcKind::PropLet || p->kind == ProcKind::PropSet) && p->params.empty())
            Fail(1054);
        if (cls && (p->lname == u"class_initialize" || p->lname == u"class_terminate") &&
            !p->params.empty())
            Fail(1053);
        // A Function or Property Get gets a local slot named like itself, so "f = 3" in its body
        // stores into the result. It is added after the parameters, so it comes right after them.
        if (p->kind == ProcKind::Function || p->kind == ProcKind::PropGet) {
            p->resultSlot = ctx.AddLocal(p->lname);
        }
        // "Sub f() x = 1": the first statement of the body may share the header's line
        if (AtEos()) EndStatement();
        // The loop counters are saved and zeroed. Otherwise an Exit For in a Sub written inside a
        // top-level For would pass CheckExit, and the outer loop's count would leak into the
        // procedure.
        int outerFor = forLoops_, outerDo = doLoops_;
        forLoops_ = doLoops_ = 0;
        ParseBlockUntil(
            p->body,
            [&] {
                if (!IsKw(Kw::End)) return false;
                if (endKw == Kw::None)
                    return Peek().kind == Tok::Ident &&
                           text::EqualsNoCase(Peek().text, u"property");
                return PeekKw(1, endKw);
            },
            endKw == Kw::Sub        ? 1016
            : endKw == Kw::Function ? 1015
                                    : 1050);
        forLoops_ = outerFor;
        doLoops_ = outerDo;
        // Takes End and the word after it, then the end of that line.
        Next();
        Next();
        EndStatement();
        // resolve the names of the body
        for (IdentExpr* id : ctx.idents) {
            auto it = ctx.locals.find(id->lname);
            // Slot -2 is set by ParsePostfix for a parenthesised call of the procedure's own name.
            // In "f = n * f(n - 1)" the first f goes to the result slot, while f(n - 1) stays
            // Dynamic and calls the procedure again.
            if (id->scope == Scope::Dynamic && id->slot == -2) {
                // a call of the function's own name: recursion, stays dynamic
                id->slot = -1;
            } else if (it != ctx.locals.end()) {
                id->scope = Scope::Local;
                id->slot = it->second;
            } else {
                id->scope = Scope::Dynamic;
            }
        }
        ctx_ = outer;
        return p;
    }

    // cls_ is set for the whole class body. That turns off Declare's duplicate check and makes
    // ParseStatement refuse nested Sub, Function and Class. Members are read in a loop until End
    // Class.
    void ParseClass() {
        Next();
        auto c = std::make_unique<ClassDecl>();
        c->line = Cur().line;
        c->name = TakeName();
        c->lname = Fold(c->name);
        // After the class name, a line end is taken if present. The loop's SkipEols then skips any
        // blank lines.
        if (AtEos()) EndStatement();
        cls_ = c.get();
        bool hasDefault = false;
        for (;;) {
            SkipEols();
            // Reaching the end of the tokens inside a class fails. Any End at member level must be
            // End Class.
            if (Cur().kind == Tok::End) Fail(1014);
            if (IsKw(Kw::End)) {
                Next();
                ExpectKw(Kw::Class, 1047);
                EndStatement();
                break;
            }
            bool isPublic = true, isDefault = false, hadMod = false;
            if (IsKw(Kw::Public) || IsKw(Kw::Private)) {
                isPublic = IsKw(Kw::Public);
                hadMod = true;
                Next();
                if (IsWord(u"default")) {
                    isDefault = true;
                    Next();
                }
            } else if (IsKw(Kw::Dim)) {
                hadMod = true;
                Next();
            }
            if (IsKw(Kw::Sub) || IsKw(Kw::Function) || IsWord(u"property")) {
                auto p = ParseProc(isPublic, isDefault, c.get());
                // Only one procedure of the class may be marked Default.
                if (p->isDefault) {
                    if (hasDefault) Fail(1052);
                    hasDefault = true;
                }
                c->procs.push_back(std::move(p));
                continue;
            }
            if (isDefault) Fail(1056);
            // A field needs Public, Private or Dim before it. A Const is refused at class level.
            if (!hadMod) Fail(1024);
            if (IsKw(Kw::Const)) Fail(1024);
            for (;;) {
                ClassField f;
                f.isPublic = isPublic;
                f.name = TakeName();
                f.lname = Fold(f.name);
                // Field bounds must be integer literals, unlike Dim in code, whose bounds are
                // expressions. "x()" gives an array with no bounds.
                if (AcceptOp(u"(")) {
                    f.isArray = true;
                    if (!AcceptOp(u")")) {
                        for (;;) {
                            if (Cur().kind != Tok::Int) Fail(1026);
                            f.bounds.push_back(Cur().ival);
                            Next();
                            if (AcceptOp(u",")) continue;
                            ExpectOp(u")", 1006);
                            break;
                        }
                    }
                }
                c->fields.push_back(f);
                if (!AcceptOp(u",")) break;
            }
            EndStatement();
        }
        // Cleared after End Class. The class joins prog_->classes even if it was written inside a
        // top-level block.
        cls_ = nullptr;
        prog_->classes.push_back(std::move(c));
    }

    // ---- statements ----

    template <class Stop>
    void ParseBlockUntil(Block& body, Stop stop, int missingErr) {
        // Counts as one level of nesting. The stop test runs before each statement and leaves its
        // token unconsumed, and the caller takes the End words itself. If the tokens run out
        // before stop, the parse fails with the code the caller chose.
        DepthGuard g(this);
        for (;;) {
            SkipEols();
            if (Cur().kind == Tok::End) Fail(missingErr);
            if (stop()) return;
            ParseStatementLine(body);
        }
    }

    // One statement and its terminator.
    void ParseStatementLine(Block& body) {
        // A null statement (Option Explicit, Stop, a nested Sub, Function or Class) adds nothing
        // to the block.
        StmtP s = ParseStatement(false);
        if (s) body.push_back(std::move(s));
        // A nested definition has already taken its own End line, so no second terminator is
        // demanded.
        if (definedInBlock_) {
            definedInBlock_ = false;
            return;
        }
        EndStatement();
    }

    // inlineIf is true for statements of a single-line If. Those refuse Public, Private, nested
    // definitions and a block If.
    StmtP ParseStatement(bool inlineIf) {
        DepthGuard g(this);
        const Token& t = Cur();
        // A statement must begin with a word, a '.' (a With member) or a '(' head such as
        // "(f)(x)".
        if (t.kind != Tok::Ident && !(t.kind == Tok::Op && (t.text == u"." || t.text == u"(")))
            Fail(1024);
        if (t.kind == Tok::Op) return ParseCallOrAssign(false);
        if (t.bracketed) return ParseCallOrAssign(false);
        switch (t.kw) {
            case Kw::Dim: {
                Next();
                return ParseDimList(t, SK::Dim);
            }
            case Kw::ReDim: {
                Next();
                bool pres = AcceptKw(Kw::Preserve);
                auto d = ParseDimList(t, SK::ReDim);
                // The cast is sound because ParseDimList always builds a DimStmt.
                static_cast<DimStmt*>(d.get())->preserve = pres;
                return d;
            }
            case Kw::Public:
            case Kw::Private: {
                // Public and Private are refused inside procedures and single-line Ifs. They are
                // accepted in top-level blocks, such as the body of an If.
                if (ctx_ || inlineIf) Fail(1024);
                bool isPublic = t.kw == Kw::Public;
                Next();
                if (IsKw(Kw::Const)) return ParseConst();
                if (IsKw(Kw::Sub) || IsKw(Kw::Function)) return ParseNestedProc(isPublic);
                return ParseDimList(t, SK::Dim);
            }
            case Kw::Const:
                return ParseConst();
            case Kw::Erase: {
                Next();
                auto e = At(std::make_unique<EraseStmt>(), t);
                for (;;) {
                    Token at = Cur();
                    e->targets.push_back(MakeIdent(TakeName(), at));
                    if (!AcceptOp(u",")) break;
                }
                return e;
            }
            // Set keeps its own statement kind, so the object assignment is told apart from a Let.
            case Kw::Set: {
                Next();
                auto s = At(std::make_unique<AssignStmt>(SK::Set), t);
                s->lhs = ParseChain(true);
                ExpectOp(u"=", 1011);
                s->rhs = ParseExpr();
                return s;
            }
            case Kw::Nothing:
                return ParseCallOrAssign(false);
            // After Call, the chain's own parentheses are its arguments. No re-reading as in
            // ParseCallOrAssign happens, so "Call f(a, b)" is fine.
            case Kw::Call: {
                Next();
                auto s = At(std::make_unique<CallStmt>(), t);
                s->call = ParseChain(true);
                return s;
            }
            case Kw::If:
                return ParseIf(inlineIf);
            case Kw::Select:
                return ParseSelect();
            case Kw::For:
                return ParseFor();
            case Kw::Do:
                return ParseDo();
            // While loops count in loops_, not in doLoops_ or forLoops_.
            case Kw::While: {
                Next();
                auto w = At(std::make_unique<WhileStmt>(), t);
                w->cond = ParseExpr();
                EndStatement();
                ++loops_;
                ParseBlockUntil(
                    w->body, [&] { return IsKw(Kw::Wend); }, 1018);
                --loops_;
                Next();
                return w;
            }
            case Kw::Exit: {
                Next();
                auto e = At(std::make_unique<ExitStmt>(), t);
                // Property is matched by text; the other Exit targets are keywords.
                if (AcceptKw(Kw::Do))
                    e->what = ExitKind::Do;
                else if (AcceptKw(Kw::For))
                    e->what = ExitKind::For;
                else if (AcceptKw(Kw::Sub))
                    e->what = ExitKind::Sub;
                else if (AcceptKw(Kw::Function))
                    e->what = ExitKind::Function;
                else if (IsWord(u"property")) {
                    Next();
                    e->what = ExitKind::Property;
                } else
                    Fail(1039);
                CheckExit(e->what);
                return e;
            }
            // Only "On Error Resume Next" and "On Error GoTo 0" pass. GoTo 0 leaves resumeNext as
            // OnErrorStmt sets it.
            case Kw::On: {
                Next();
                if (!IsWord(u"error")) Fail(1002);
                Next();
                auto s = At(std::make_unique<OnErrorStmt>(), t);
                if (IsWord(u"resume")) {
                    Next();
                    if (!IsKw(Kw::Next)) Fail(1002);
                    Next();
                    s->resumeNext = true;
                } else if (IsWord(u"goto")) {
                    Next();
                    // GoTo accepts only the integer literal 0. Labels and other numbers fail.
                    if (Cur().kind != Tok::Int || Cur().ival != 0) Fail(1002);
                    Next();
                } else {
                    Fail(1002);
                }
                return s;
            }
            case Kw::With: {
                Next();
                auto w = At(std::make_unique<WithStmt>(), t);
                w->obj = ParseExpr();
                EndStatement();
                // Ends only at End With; both words are taken after the block.
                ParseBlockUntil(
                    w->body, [&] { return IsKw(Kw::End) && PeekKw(1, Kw::With); }, 1029);
                Next();
                Next();
                return w;
            }
            // Sets a flag on the whole program and yields no statement. It may stand anywhere at
            // the top level, but not inside a procedure.
            case Kw::Option: {
                Next();
                if (!IsWord(u"explicit")) Fail(1002);
                Next();
                if (ctx_) Fail(1024);
                prog_->optionExplicit = true;
                return nullptr;
            }
            // Outside procedures and classes, a Sub or Function inside a top-level block is
            // defined like a top-level one, and it is public.
            case Kw::Sub:
            case Kw::Function:
                if (ctx_ || cls_ || inlineIf) Fail(1024);
                return ParseNestedProc(true);
            case Kw::Class:
                if (ctx_ || cls_ || inlineIf) Fail(1024);
                ParseClass();
                definedInBlock_ = true;
                return nullptr;
            case Kw::Me:
                return ParseCallOrAssign(false);
            // Keywords handled above have returned. A plain identifier falls through to the checks
            // by text below.
            case Kw::None:
                break;
            default:
                Fail(1024);
        }
        // "Let x = 1": Let is dropped when a word and then an operator follow it, so "Let" on its
        // own stays a name.
        if (IsWord(u"let") && Peek().kind == Tok::Ident && Peek(2).kind == Tok::Op) {
            Next();
            return ParseCallOrAssign(false);
        }
        // A Property declaration in statement position is refused.
        if (IsWord(u"property") && (Peek().kind == Tok::Ident)) Fail(1024);
        if (IsWord(u"stop")) {
            // debugger break: nothing to do here
            Next();
            return nullptr;
        }
        return ParseCallOrAssign(false);
    }

    // A Sub or Function written inside a block of the top level: defined,
    // like every procedure, before the script runs.
    StmtP ParseNestedProc(bool isPublic) {
        // Goes into prog_->procs whether or not the enclosing block ever runs.
        prog_->procs.push_back(ParseProc(isPublic, false, nullptr));
        definedInBlock_ = true;  // its End line was ended already
        return nullptr;
    }

    // doLoops_ counts only Do loops, and forLoops_ counts For and For Each. Both are per procedure
    // because ParseProc zeroes them. Exit Sub and Exit Function need a procedure of that kind;
    // Exit Property needs one of the three Property kinds.
    void CheckExit(ExitKind k) {
        switch (k) {
            case ExitKind::Do:
                if (!doLoops_) Fail(1039);
                break;
            case ExitKind::For:
                if (!forLoops_) Fail(1039);
                break;
            case ExitKind::Sub:
                if (!ctx_ || ctx_->proc->kind != ProcKind::Sub) Fail(1039);
                break;
            case ExitKind::Function:
                if (!ctx_ || ctx_->proc->kind != ProcKind::Function) Fail(1039);
                break;
            case ExitKind::Property:
                if (!ctx_ || ctx_->proc->kind == ProcKind::Sub ||
                    ctx_->proc->kind == ProcKind::Function)
                    Fail(1039);
                break;
        }
    }

    // Reads "a, b(3), c(n, 2)". ReDim requires parentheses. Only Dim declares a name and, inside a
    // procedure, takes a slot. Each name gets an IdentExpr owned by refs, and DimVar.ref points at
    // it, so ReDim and Dim names are resolved like any other use.
    StmtP ParseDimList(const Token& t, SK kind) {
        auto d = At(std::make_unique<DimStmt>(kind), t);
        for (;;) {
            DimVar v;
            Token at = Cur();
            v.name = TakeName();
            v.lname = Fold(v.name);
            if (AcceptOp(u"(")) {
                v.isArray = true;
                if (!AcceptOp(u")")) {
                    for (;;) {
                        v.bounds.push_back(ParseExpr());
                        if (AcceptOp(u",")) continue;
                        ExpectOp(u")", 1006);
                        break;
                    }
                }
            } else if (kind == SK::ReDim) {
                Fail(1005);
            }
            // ReDim skips Declare, so ReDim of a name already Dimmed does not fail as a duplicate.
            if (kind == SK::Dim) Declare(v.lname);
            if (kind == SK::Dim && ctx_) ctx_->AddLocal(v.lname);
            auto id = MakeIdent(v.name, at);
            v.ref = id.get();
            d->refs.push_back(std::move(id));
            d->vars.push_back(std::move(v));
            if (!AcceptOp(u",")) break;
        }
        return d;
    }

    // Called with the cursor on Const. At the top level a constant gets slot -1 and stays a
    // Dynamic name.
    StmtP ParseConst() {
        auto c = At(std::make_unique<ConstStmt>(), Cur());
        Next();
        for (;;) {
            Token at = Cur();
            WString name = TakeName();
            Declare(Fold(name));
            int slot = ctx_ ? ctx_->AddLocal(Fold(name)) : -1;
            auto id = MakeIdent(name, at);
            ExpectOp(u"=", 1011);
            c->items.emplace_back(std::move(id), ParseExpr());
            // a literal constant has its value from the start of the procedure
            if (ctx_ && c->items.back().second->kind == EK::Const)
                ctx_->proc->consts.emplace_back(
                    slot, static_cast<const ConstExpr*>(c->items.back().second.get()));
            if (!AcceptOp(u",")) break;
        }
        return c;
    }

    // Block form when Then is followed by a newline. Anything else after Then, a colon included,
    // gives the single-line form.
    StmtP ParseIf(bool inlineIf) {
        const Token& t = Cur();
        Next();
        auto s = At(std::make_unique<IfStmt>(), t);
        ExprP cond = ParseExpr();
        ExpectKw(Kw::Then, 1017);
        // Only a newline opens a block; a ':' after Then leads to the single-line form below.
        if (Cur().kind == Tok::Eol && Cur().text == u"\n") {
            if (inlineIf) Fail(1024);
            // block form
            Next();
            Block b;
            // The same stop test ends the first arm and every ElseIf arm.
            auto stop = [&] {
                return IsKw(Kw::ElseIf) || IsKw(Kw::Else) || (IsKw(Kw::End) && PeekKw(1, Kw::If));
            };
            ParseBlockUntil(b, stop, 1014);
            s->arms.emplace_back(std::move(cond), std::move(b));
            for (;;) {
                if (AcceptKw(Kw::ElseIf)) {
                    ExprP c = ParseExpr();
                    ExpectKw(Kw::Then, 1017);
                    // "ElseIf c Then x = 1" puts a statement on the ElseIf line itself.
                    if (!AtEos()) {
                        // ElseIf x Then stmt on the same line
                        Block eb;
                        ParseInlineStatements(eb);
                        s->arms.emplace_back(std::move(c), std::move(eb));
                        // "ElseIf c Then x = 3 End If" ends the whole If
                        if (IsKw(Kw::End) && PeekKw(1, Kw::If)) break;
                        // If the line ends there, the following lines join the same arm until the
                        // next ElseIf, Else or End If.
                        if (!AtEos()) Fail(1025);
                        Block more;
                        ParseBlockUntil(more, stop, 1014);
                        for (auto& st : more) s->arms.back().second.push_back(std::move(st));
                        continue;
                    }
                    EndStatement();
                    Block eb;
                    ParseBlockUntil(eb, stop, 1014);
                    s->arms.emplace_back(std::move(c), std::move(eb));
                    continue;
                }
                if (AcceptKw(Kw::Else)) {
                    s->hasElse = true;
                    // After Else, a newline is taken. A statement on the same line, as in "Else x
                    // = 3 End If", is read by ParseBlockUntil like any other.
                    if (Cur().kind == Tok::Eol) EndStatement();
                    ParseBlockUntil(
                        s->elseBlock, [&] { return IsKw(Kw::End) && PeekKw(1, Kw::If); }, 1014);
                }
                break;
            }
            // Takes End If. Both block-form paths leave the cursor on it.
            Next();
            Next();
            return s;
        }
        // single-line form: If c Then a : b [ElseIf c2 Then e] Else c : d [End If]
        Block b;
        // Colons right after Then are skipped, so "If c Then : a" parses.
        AcceptColons();
        ParseInlineStatements(b);
        s->arms.emplace_back(std::move(cond), std::move(b));
        while (AcceptKw(Kw::ElseIf)) {
            ExprP c = ParseExpr();
            ExpectKw(Kw::Then, 1017);
            Block eb;
            AcceptColons();
            ParseInlineStatements(eb);
            s->arms.emplace_back(std::move(c), std::move(eb));
        }
        if (AcceptKw(Kw::Else)) {
            s->hasElse = true;
            AcceptColons();
            ParseInlineStatements(s->elseBlock);
        }
        // A trailing End If is optional in the single-line form and is taken when present.
        if (IsKw(Kw::End) && PeekKw(1, Kw::If)) {
            Next();
            Next();
        }
        return s;
    }

    void AcceptColons() {
        while (Cur().kind == Tok::Eol && Cur().text == u":") Next();
    }

    // Statements of a single-line If, up to Else or the end of the line.
    void ParseInlineStatements(Block& b) {
        // Stops at Else, ElseIf, a newline or the end of input, and returns after any statement
        // not followed by ':'. The caller then checks what comes next.
        for (;;) {
            if (IsKw(Kw::Else) || IsKw(Kw::ElseIf) ||
                (Cur().kind == Tok::Eol && Cur().text == u"\n") || Cur().kind == Tok::End)
                return;
            // "If c Then a : End Sub": the End of the enclosing block ends the If too
            if (AtBlockEnd()) return;
            StmtP s = ParseStatement(true);
            if (s) b.push_back(std::move(s));
            if (Cur().kind == Tok::Eol && Cur().text == u":") {
                AcceptColons();
                continue;
            }
            return;
        }
    }

    // The subject line must end, and every arm starts with Case. A Case after Case Else fails, so
    // Case Else can only be last.
    StmtP ParseSelect() {
        const Token& t = Cur();
        Next();
        ExpectKw(Kw::Case, 1021);
        auto s = At(std::make_unique<SelectStmt>(), t);
        s->subject = ParseExpr();
        EndStatement();
        SkipEols();
        bool sawElse = false;
        auto stop = [&] { return IsKw(Kw::Case) || (IsKw(Kw::End) && PeekKw(1, Kw::Select)); };
        while (!(IsKw(Kw::End) && PeekKw(1, Kw::Select))) {
            if (Cur().kind == Tok::End) Fail(1022);
            ExpectKw(Kw::Case, 1021);
            if (sawElse) Fail(1022);
            CaseArm arm;
            if (AcceptKw(Kw::Else)) {
                sawElse = true;
            } else {
                for (;;) {
                    CaseArm::Test test;
                    // Is gives kind 2 with a comparison operator, and "a To b" gives kind 1. A
                    // plain value keeps the kind CaseArm::Test gives it. Tests on one Case line
                    // are separated by commas.
                    if (AcceptKw(Kw::Is)) {
                        test.kind = 2;
                        const Token& o = Cur();
                        if (o.kind != Tok::Op) Fail(1002);
                        if (o.text == u"=")
                            test.op = Op::Eq;
                        else if (o.text == u"<>")
                            test.op = Op::Ne;
                        else if (o.text == u"<")
                            test.op = Op::Lt;
                        else if (o.text == u">")
                            test.op = Op::Gt;
                        else if (o.text == u"<=")
                            test.op = Op::Le;
                        else if (o.text == u">=")
                            test.op = Op::Ge;
                        else
                            Fail(1002);
                        Next();
                        test.a = ParseExpr();
                    } else {
                        test.a = ParseExpr();
                        if (AcceptKw(Kw::To)) {
                            test.kind = 1;
                            test.b = ParseExpr();
                        }
                    }
                    arm.tests.push_back(std::move(test));
                    if (!AcceptOp(u",")) break;
                }
            }
            // Takes the newline or ':' after the tests, so "Case 1: x = 1" keeps its statement on
            // the Case line.
            if (Cur().kind == Tok::Eol) Next();
            ParseBlockUntil(arm.body, stop, 1022);
            s->arms.push_back(std::move(arm));
        }
        Next();
        Next();
        return s;
    }

    // Handles For Each and counted For. Both count in forLoops_ while their body is read. The name
    // after Next is optional and is not compared with the loop variable.
    StmtP ParseFor() {
        const Token& t = Cur();
        Next();
        if (AcceptKw(Kw::Each)) {
            auto s = At(std::make_unique<ForEachStmt>(), t);
            Token at = Cur();
            s->var = MakeIdent(TakeName(), at);
            ExpectKw(Kw::In, 1046);
            s->coll = ParseExpr();
            EndStatement();
            ++forLoops_;
            ParseBlockUntil(
                s->body, [&] { return IsKw(Kw::Next); }, 1020);
            --forLoops_;
            Next();
            if (IsName()) Next();
            return s;
        }
        auto s = At(std::make_unique<ForStmt>(), t);
        Token at = Cur();
        // A keyword in the variable's place fails with a different code than a non-word token.
        if (!IsName()) Fail(Cur().kind == Tok::Ident ? 1040 : 1010);
        s->var = MakeIdent(TakeName(), at);
        ExpectOp(u"=", 1011);
        s->from = ParseExpr();
        ExpectKw(Kw::To, 1013);
        s->to = ParseExpr();
        if (IsWord(u"step")) {
            Next();
            s->step = ParseExpr();
        }
        EndStatement();
        ++forLoops_;
        ParseBlockUntil(
            s->body, [&] { return IsKw(Kw::Next); }, 1020);
        --forLoops_;
        Next();
        if (IsName()) Next();
        return s;
    }

    // The condition goes either after Do or after Loop; writing both fails. A bottom condition
    // sets testFirst false, and a top one leaves it as DoStmt sets it.
    StmtP ParseDo() {
        const Token& t = Cur();
        Next();
        auto s = At(std::make_unique<DoStmt>(), t);
        if (IsKw(Kw::While) || IsKw(Kw::Until)) {
            s->until = IsKw(Kw::Until);
            Next();
            s->cond = ParseExpr();
        }
        EndStatement();
        ++doLoops_;
        ParseBlockUntil(
            s->body, [&] { return IsKw(Kw::Loop); }, 1019);
        --doLoops_;
        Next();
        if (IsKw(Kw::While) || IsKw(Kw::Until)) {
            if (s->cond) Fail(1025);
            s->until = IsKw(Kw::Until);
            Next();
            s->cond = ParseExpr();
            s->testFirst = false;
        }
        return s;
    }

    // A statement starting with a name: an assignment or a call.
    StmtP ParseCallOrAssign(bool) {
        const Token& t = Cur();
        size_t start = i_;
        // Mid(v, s[, n]) = x
        if (IsWord(u"mid") && Peek().kind == Tok::Op && Peek().text == u"(") {
            size_t save = i_;
            Next();
            Next();
            int depth = 1;
            size_t j = i_;
            // depth counts the '(' already taken. The loop ends with j on the token after the
            // matching ')'.
            while (j < t_.size() && depth > 0 && t_[j].kind != Tok::Eol && t_[j].kind != Tok::End) {
                if (t_[j].kind == Tok::Op && t_[j].text == u"(") ++depth;
                if (t_[j].kind == Tok::Op && t_[j].text == u")") --depth;
                ++j;
            }
            if (depth == 0 && j < t_.size() && t_[j].kind == Tok::Op && t_[j].text == u"=") {
                auto m = At(std::make_unique<MidAssignStmt>(), t);
                m->var = ParseChain(true);
                ExpectOp(u",", 1002);
                m->start = ParseExpr();
                if (AcceptOp(u",")) m->len = ParseExpr();
                ExpectOp(u")", 1006);
                ExpectOp(u"=", 1011);
                m->rhs = ParseExpr();
                return m;
            }
            // Not a Mid assignment: the cursor goes back to "Mid".
            i_ = save;
        }
        (void)start;
        size_t lastParen = 0;
        int lastParenArgs = -1;
        // Records where the chain's last call parenthesis opened and how many arguments it held.
        // The count is -1 when the chain does not end in a call.
        ExprP chain = ParseChainEx(&lastParen, &lastParenArgs);
        if (AcceptOp(u"=")) {
            auto s = At(std::make_unique<AssignStmt>(SK::Assign), t);
            s->lhs = std::move(chain);
            s->rhs = ParseExpr();
            return s;
        }
        auto s = At(std::make_unique<CallStmt>(), t);
        // The statement ends right after the chain, or an Else of a single-line If follows.
        if (AtEos() || IsKw(Kw::Else)) {
            if (chain->kind == EK::Call && lastParenArgs >= 0) {
                auto* c = static_cast<CallExpr*>(chain.get());
                // "foo(x)" as a statement passes (x) by value; "foo(a, b)" is an error
                if (c->args.size() > 1) Fail(1044);
                // "foo()" has no arguments, and omitted arguments are null, so only a real single
                // argument is wrapped.
                if (c->args.size() == 1 && c->args[0]) {
                    auto pe = std::make_unique<ParenExpr>();
                    pe->line = c->args[0]->line;
                    pe->col = c->args[0]->col;
                    pe->e = std::move(c->args[0]);
                    c->args[0] = std::move(pe);
                }
            }
            s->call = std::move(chain);
            return s;
        }
        // arguments without parentheses: "foo a, b"; a chain ending in "(x)"
        // followed by more is re-read from that parenthesis: "foo (a) + 1, b"
        ExprP callee;
        // Example "foo (a) + 1, b": the chain read foo(a) and stopped at '+'. The cursor goes back
        // to '(' so that "(a) + 1" becomes the first argument and b the second.
        if (chain->kind == EK::Call && lastParenArgs >= 0) {
            auto* c = static_cast<CallExpr*>(chain.get());
            callee = std::move(c->target);
            i_ = lastParen;
            // the names read in those parentheses are read again; their first
            // nodes go with the discarded call
            if (ctx_) ctx_->idents.resize(lastParenIdents_);
        } else {
            callee = std::move(chain);
        }
        auto call = std::make_unique<CallExpr>();
        call->line = t.line;
        call->col = t.col;
        call->target = std::move(callee);
        // Unparenthesised arguments run to the end of the statement or to Else.
        ParseArgList(call->args, false);
        s->call = std::move(call);
        return s;
    }

    // Comma-separated arguments, omitted ones allowed. In parens: up to ')'.
    void ParseArgList(std::vector<ExprP>& args, bool inParens) {
        auto atEnd = [&] { return inParens ? IsOp(u")") : (AtEos() || IsKw(Kw::Else)); };
        if (atEnd()) return;
        for (;;) {
            if (IsOp(u",")) {
                args.push_back(nullptr);
            } else {
                args.push_back(ParseExpr());
                if (!IsOp(u",")) break;
            }
            Next();
            if (atEnd()) {
                args.push_back(nullptr);
                break;
            }
        }
    }

    // Same as ParseChainEx without the statement-level parenthesis record.
    ExprP ParseChain(bool) {
        size_t lp;
        int la;
        return ParseChainEx(&lp, &la);
    }

    // name, .name, Me, then any number of .member and (args).
    ExprP ParseChainEx(size_t* lastParen, int* lastParenArgs) {
        const Token& t = Cur();
        ExprP e;
        *lastParenArgs = -1;
        if (IsOp(u".")) {
            Next();
            auto w = At(std::make_unique<WithDotExpr>(), t);
            w->name = TakeMemberName();
            w->lname = Fold(w->name);
            e = std::move(w);
        } else if (AcceptKw(Kw::Me)) {
            e = At(std::make_unique<Expr>(EK::Me), t);
        } else if (AcceptKw(Kw::Nothing)) {
            e = At(std::make_unique<Expr>(EK::Nothing), t);
        } else if (IsOp(u"(")) {
            // (f)(x), Call (New C).M(), Call ((f)) (x)
            Next();
            auto p = At(std::make_unique<ParenExpr>(), t);
            p->e = ParseExpr();
            ExpectOp(u")", 1006);
            e = std::move(p);
        } else {
            // TakeName refuses keywords here, so a head like "If" in this place fails.
            e = MakeIdent(TakeName(), t);
        }
        return ParsePostfix(std::move(e), lastParen, lastParenArgs);
    }

    // A '.' joins as a member only when no space comes before it. In "foo .x" the chain stops at
    // foo, so .x becomes a With-member argument of the call.
    ExprP ParsePostfix(ExprP e, size_t* lastParen, int* lastParenArgs) {
        for (;;) {
            if (IsOp(u".") && !Cur().spaceBefore) {
                const Token& t = Cur();
                Next();
                auto m = At(std::make_unique<MemberExpr>(), t);
                m->obj = std::move(e);
                m->name = TakeMemberName();
                m->lname = Fold(m->name);
                e = std::move(m);
                // A member after a call means the chain no longer ends in parentheses, so nothing
                // can be re-read.
                if (lastParenArgs) *lastParenArgs = -1;
                continue;
            }
            if (IsOp(u"(")) {
                const Token& t = Cur();
                // Recorded only for chains read at the start of a statement. Every later call
                // parenthesis overwrites it, so the last one wins.
                if (lastParen) {
                    *lastParen = i_;
                    lastParenIdents_ = ctx_ ? ctx_->idents.size() : 0;
                }
                Next();
                auto c = At(std::make_unique<CallExpr>(), t);
                ParseArgList(c->args, true);
                ExpectOp(u")", 1006);
                if (lastParenArgs) *lastParenArgs = int(c->args.size());
                // Only a parenthesised use of the procedure's own name is marked. A bare "f"
                // inside Function f stays the result variable.
                if (e->kind == EK::Ident && ctx_ && ctx_->proc->resultSlot >= 0) {
                    auto* id = static_cast<IdentExpr*>(e.get());
                    if (id->lname == ctx_->proc->lname) {
                        id->scope = Scope::Dynamic;
                        id->slot = -2;
                    }
                }
                c->target = std::move(e);
                e = std::move(c);
                continue;
            }
            return e;
        }
    }

    // ---- expressions ----

    ExprP ParseExpr() {
        // Every nested expression, parentheses included, counts toward kMaxDepth.
        DepthGuard g(this);
        return ParseImp();
    }

    ExprP Bin(Op op, ExprP l, ExprP r, const Token& t) {
        auto b = At(std::make_unique<BinaryExpr>(), t);
        b->op = op;
        b->l = std::move(l);
        b->r = std::move(r);
        return b;
    }

    // Left-associative binary operators by level, loosest first: Imp, Eqv,
    // Xor, Or, And (then Not and the comparisons), and after them & + - Mod
    // \ * / (then the unary minus and ^).
    bool MatchBinary(int level, Op* op) {
        switch (level) {
            case 0:
                *op = Op::Imp;
                return IsKw(Kw::Imp);
            case 1:
                *op = Op::Eqv;
                return IsKw(Kw::Eqv);
            case 2:
                *op = Op::Xor;
                return IsKw(Kw::Xor);
            case 3:
                *op = Op::Or;
                return IsKw(Kw::Or);
            case 4:
                *op = Op::And;
                return IsKw(Kw::And);
            case 5:
                *op = Op::Concat;
                return IsOp(u"&");
            case 6:
                *op = IsOp(u"+") ? Op::Add : Op::Sub;
                return IsOp(u"+") || IsOp(u"-");
            case 7:
                *op = Op::Mod;
                return IsKw(Kw::Mod);
            case 8:
                *op = Op::IDiv;
                return IsOp(u"\\");
            default:
                *op = IsOp(u"*") ? Op::Mul : Op::Div;
                return IsOp(u"*") || IsOp(u"/");
        }
    }
    // Operands of And (level 4) go through Not and the comparisons before reaching '&'. Operands
    // of * and / (level 9) go to ^ and the signs.
    ExprP ParseOperand(int level) {
        if (level == 5) return ParseNot();
        if (level == 10) return ParsePow();
        return ParseBinary(level);
    }
    // A loop, not recursion, keeps each level left-associative: "a - b - c" is (a - b) - c.
    ExprP ParseBinary(int level) {
        ExprP l = ParseOperand(level + 1);
        Op op;
        while (MatchBinary(level, &op)) {
            Token t = Cur();
            Next();
            l = Bin(op, std::move(l), ParseOperand(level + 1), t);
        }
        return l;
    }
    ExprP ParseImp() { return ParseBinary(0); }
    // Not sits above the comparisons, so "Not a = b" is Not (a = b). Repeated Not nests through
    // recursion, and each Not counts toward the depth limit.
    ExprP ParseNot() {
        if (IsKw(Kw::Not)) {
            DepthGuard g(this);
            Token t = Cur();
            Next();
            auto u = At(std::make_unique<UnaryExpr>(), t);
            u->op = Op::Not;
            u->e = ParseNot();
            return u;
        }
        return ParseCompare();
    }
    // Comparisons chain left to right: "a < b < c" is (a < b) < c. Is is a keyword, the others are
    // operator tokens.
    ExprP ParseCompare() {
        ExprP l = ParseConcat();
        for (;;) {
            Token t = Cur();
            Op op;
            if (IsKw(Kw::Is))
                op = Op::Is;
            else if (t.kind != Tok::Op)
                return l;
            else if (t.text == u"=")
                op = Op::Eq;
            else if (t.text == u"<>")
                op = Op::Ne;
            else if (t.text == u"<")
                op = Op::Lt;
            else if (t.text == u">")
                op = Op::Gt;
            else if (t.text == u"<=")
                op = Op::Le;
            else if (t.text == u">=")
                op = Op::Ge;
            else
                return l;
            Next();
            // "a <> Not b": Not takes the rest of the comparison, "1 > Not 5 > 3"
            // is 1 > Not (5 > 3)
            l = Bin(op, std::move(l), IsKw(Kw::Not) ? ParseNot() : ParseConcat(), t);
        }
    }
    ExprP ParseConcat() { return ParseBinary(5); }
    // The signs bind tighter than ^: -3^2 is 9, 2^-1 is 0.5; ^ goes left to right.
    ExprP ParsePow() {
        ExprP l = ParseSigned();
        while (IsOp(u"^")) {
            Token t = Cur();
            Next();
            l = Bin(Op::Pow, std::move(l), ParseSigned(), t);
        }
        return l;
    }
    // A sign applied to a numeric literal is folded into the literal itself, so no UnaryExpr
    // remains. "- -5" folds twice back to 5. A sign on anything else stays a UnaryExpr.
    ExprP ParseSigned() {
        if (IsOp(u"-") || IsOp(u"+")) {
            DepthGuard g(this);
            Token t = Cur();
            Next();
            auto u = At(std::make_unique<UnaryExpr>(), t);
            u->op = t.text == u"-" ? Op::Neg : Op::Plus;
            u->e = ParseSigned();
            // fold negated literals (the type stays: -32768 is a Long, as 32768 is)
            if (u->op == Op::Neg && u->e->kind == EK::Const) {
                auto* c = static_cast<ConstExpr*>(u->e.get());
                // Example: the Int2 literal -32768 is first made an Int4, then negated by the step
                // below to the Long 32768.
                if (c->ck == CK::Int2 && c->i == -32768) {
                    c->ck = CK::Int4;  // -&H8000 is the Long 32768
                } else if (c->ck == CK::Int4 && c->i == INT32_MIN) {
                    c->ck = CK::Double;
                    c->d = 2147483648.0;
                    c->negated = true;
                    return std::move(u->e);
                }
                if (c->ck == CK::Int2 || c->ck == CK::Int4) {
                    c->i = -c->i;
                    c->negated = true;
                    return std::move(u->e);
                }
                if (c->ck == CK::Double) {
                    c->d = -c->d;
                    c->negated = true;
                    return std::move(u->e);
                }
            }
            return u;
        }
        return ParsePrimary();
    }

    // Literals, parenthesised expressions, With members, bracketed names, True, False, Empty,
    // Null, Nothing, Me, New and plain names. All but literals and New may carry members and calls
    // after them.
    ExprP ParsePrimary() {
        DepthGuard g(this);
        const Token& t = Cur();
        switch (t.kind) {
            case Tok::Int:
            case Tok::Float:
            case Tok::Str:
            case Tok::Date: {
                // Every value field is copied from the token; ck tells which of them counts.
                auto c = At(std::make_unique<ConstExpr>(), t);
                c->ck = t.kind == Tok::Str     ? CK::String
                        : t.kind == Tok::Date  ? CK::Date
                        : t.kind == Tok::Float ? CK::Double
                        : t.ivt == 2           ? CK::Int2
                                               : CK::Int4;
                c->i = t.ival;
                c->d = t.dval;
                c->s = t.text;
                Next();
                return c;
            }
            case Tok::Op:
                if (t.text == u"(") {
                    Next();
                    auto p = At(std::make_unique<ParenExpr>(), t);
                    p->e = ParseExpr();
                    ExpectOp(u")", 1006);
                    // Members and calls may follow a parenthesised expression, but it is not
                    // tracked for the statement-level re-reading.
                    return ParsePostfix(std::move(p), nullptr, nullptr);
                }
                if (t.text == u".") {
                    Next();
                    auto w = At(std::make_unique<WithDotExpr>(), t);
                    w->name = TakeMemberName();
                    w->lname = Fold(w->name);
                    return ParsePostfix(std::move(w), nullptr, nullptr);
                }
                // Fail never returns, so these paths cannot fall through to the next case.
                Fail(1023);
            case Tok::Ident:
                break;
            default:
                Fail(1023);
        }
        // A bracketed word is always a name, even when its text is a keyword.
        if (t.bracketed) {
            ExprP id = MakeIdent(t.text, t);
            Next();
            return ParsePostfix(std::move(id), nullptr, nullptr);
        }
        switch (t.kw) {
            case Kw::True:
            case Kw::False: {
                auto c = At(std::make_unique<ConstExpr>(), t);
                c->ck = CK::Bool;
                // True is stored as -1 and False as 0.
                c->i = t.kw == Kw::True ? -1 : 0;
                Next();
                return c;
            }
            case Kw::Empty:
            case Kw::Null: {
                auto c = At(std::make_unique<ConstExpr>(), t);
                c->ck = t.kw == Kw::Empty ? CK::Empty : CK::Null;
                Next();
                return c;
            }
            case Kw::Nothing:
                Next();
                // Nothing(0) compiles; using it fails when it runs
                return ParsePostfix(At(std::make_unique<Expr>(EK::Nothing), t), nullptr, nullptr);
            case Kw::Me: {
                Next();
                return ParsePostfix(At(std::make_unique<Expr>(EK::Me), t), nullptr, nullptr);
            }
            // New takes only a class name with no member or call after it, so "(New C).M" needs
            // the parentheses.
            case Kw::New: {
                Next();
                auto n = At(std::make_unique<NewExpr>(), t);
                n->name = TakeName();
                n->lname = Fold(n->name);
                return n;
            }
            case Kw::None: {
                ExprP id = MakeIdent(t.text, t);
                Next();
                return ParsePostfix(std::move(id), nullptr, nullptr);
            }
            default:
                Fail(1023);
        }
    }

    // The tokens are never changed after construction, which keeps Token references such as t
    // valid throughout.
    std::vector<Token> t_;
    size_t i_ = 0;
    // Current nesting of statements and expressions, kept by DepthGuard.
    int depth_ = 0;
    // Moved out by ParseProgram; empty afterwards.
    std::unique_ptr<Program> prog_;
    // Null outside procedures. Non-null means locals, slots and the Exit Sub and Exit Function
    // checks apply.
    ProcCtx* ctx_ = nullptr;
    // Non-null only while a class body is read.
    ClassDecl* cls_ = nullptr;
    std::unordered_set<WString> globalDeclared_;  // Dim and Const names of the text's top level
    // forLoops_ and doLoops_ count the open loops of the current procedure, or of the top level,
    // and are read by CheckExit.
    int loops_ = 0, forLoops_ = 0, doLoops_ = 0;
    bool definedInBlock_ = false;  // the statement just read was a Sub, Function or Class
    size_t lastParenIdents_ = 0;   // ctx_->idents.size() at the last call parenthesis
};

}  // namespace

// Lexes and parses a whole script text. The first line number is passed to the lexer for
// positions.
std::unique_ptr<Program> Parse(WStringView src, int firstLine) {
    Parser p(Lex(src, firstLine));
    // A syntax error throws from here, so no line table is built for a failed parse.
    auto prog = p.ParseProgram();
    // keep the lines for error reports
    size_t start = 0;
    // "\n", "\r" and "\r\n" each end one line, and a last line is always added. "a\r\nb" gives
    // ["a", "b"], and "a\n" gives ["a", ""].
    for (size_t i = 0; i <= src.size(); ++i) {
        if (i == src.size() || src[i] == '\n' || src[i] == '\r') {
            prog->lines.emplace_back(src.substr(start, i - start));
            if (i < src.size() && src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return prog;
}

// For a text that holds one expression. No line table is kept.
ExprP ParseExpression(WStringView src, int firstLine) {
    Parser p(Lex(src, firstLine));
    return p.ParseWholeExpression();
}

}  // namespace vbs
