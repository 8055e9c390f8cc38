#include "script/data/record_query.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text_helpers.h"
#include "formats/dbf/dbf_field.h"
#include "script/data/script_fields.h"
#include "script/long_script_watch.h"
#include "script/script_host.h"

namespace {

HRESULT RaiseKeptError(CScriptHost& host) {
    if (const auto& e = host.KeptError())
        return RaiseDispError(e->Number(), e->description, e->source);
    return E_FAIL;
}

// The engine asks the script watch once every so many calls of the query
// function; planned records ask as often.
constexpr int kRecordsPerPoll = 1024;

enum class Rel : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

bool Holds(Rel rel, int c) {
    switch (rel) {
        case Rel::Eq:
            return c == 0;
        case Rel::Ne:
            return c != 0;
        case Rel::Lt:
            return c < 0;
        case Rel::Gt:
            return c > 0;
        case Rel::Le:
            return c <= 0;
        case Rel::Ge:
            return c >= 0;
    }
    return false;
}

int CompareNumbers(double x, double y) {
    return x < y ? -1 : x > y ? 1 : 0;
}

// Text as the plan reads it: a field's bytes when they are all ASCII (each
// byte is its character in every code page), else decoded characters.
struct TextRun {
    const uint8_t* narrow = nullptr;
    const char16_t* wide = nullptr;
    size_t size = 0;
};

template <class A, class B>
int CompareUnits(const A* a, size_t na, const B* b, size_t nb) {
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = a[i], y = b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}

// Binary text comparison, character code by character code.
int CompareText(const TextRun& a, const TextRun& b) {
    if (a.narrow)
        return b.narrow ? CompareUnits(a.narrow, a.size, b.narrow, b.size)
                        : CompareUnits(a.narrow, a.size, b.wide, b.size);
    return b.narrow ? CompareUnits(a.wide, a.size, b.narrow, b.size)
                    : CompareUnits(a.wide, a.size, b.wide, b.size);
}

bool IsIdChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c >= 0x80;
}

}  // namespace

// The planned form of an expression: comparisons of numeric fields with
// numbers and of character fields with texts (literals or fields of the same
// kind), under And, Or, Not and parentheses. Each comparison gives what the
// language gives for the values the Field objects would hold: a numeric
// field is a number (its whole part without decimals), a character field its
// text without trailing blanks, compared as binary text. None of them can be
// Null, so the logic is two-valued. Anything else is left to the engine.
class CRecordQuery::Plan {
public:
    // The plan of an expression over a table; null when the expression is
    // not of the planned kind or names a field the table lacks.
    static std::unique_ptr<Plan> Make(WStringView expression, DbfHandle table);

    // 1 when the record qualifies, 0 when not; -1 when the table's fields
    // changed since the plan was made (the engine must evaluate).
    int Evaluate(RecordsetFiles& files) {
        const DbfHandle t = files.Table();
        const uint8_t* record = files.Record();
        if (!t || !record || DbfGetLayoutStamp(t) != layout_) return -1;
        return Eval(root_, t, record) ? 1 : 0;
    }

private:
    struct Operand {
        enum Kind : uint8_t { Number, Text, NumberField, TextField } kind = Number;
        double number = 0;
        WString text;
        int field = -1, offset = 0, length = 0;
        bool whole = false;  // a field without decimals reads as its whole part
        bool Numeric() const { return kind == Number || kind == NumberField; }
    };
    struct Node {
        enum Kind : uint8_t { Compare, And, Or, Not } kind = Compare;
        Rel rel = Rel::Eq;
        int a = -1, b = -1;  // the operands of a comparison, else the nodes joined
    };
    class Parser;

    bool Eval(int at, DbfHandle t, const uint8_t* record) {
        const Node& n = nodes_[static_cast<size_t>(at)];
        switch (n.kind) {
            case Node::And:
                return Eval(n.a, t, record) & Eval(n.b, t, record);
            case Node::Or:
                return Eval(n.a, t, record) | Eval(n.b, t, record);
            case Node::Not:
                return !Eval(n.a, t, record);
            case Node::Compare:
                break;
        }
        const Operand& a = operands_[static_cast<size_t>(n.a)];
        const Operand& b = operands_[static_cast<size_t>(n.b)];
        if (a.Numeric())
            return Holds(n.rel, CompareNumbers(NumberOf(a, t, record), NumberOf(b, t, record)));
        return Holds(
            n.rel, CompareText(TextOf(a, t, record, &scratchA_), TextOf(b, t, record, &scratchB_)));
    }

    static double NumberOf(const Operand& o, DbfHandle t, const uint8_t* record) {
        if (o.kind == Operand::Number) return o.number;
        const double value = DbfGetNumber(t, o.field, record);
        return o.whole ? std::trunc(value) : value;
    }

    static TextRun TextOf(const Operand& o, DbfHandle t, const uint8_t* record, WString* scratch) {
        TextRun run;
        if (o.kind == Operand::Text) {
            run.wide = o.text.data();
            run.size = o.text.size();
            return run;
        }
        const uint8_t* bytes = record + o.offset;
        size_t n = static_cast<size_t>(o.length);
        while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0)) --n;
        size_t ascii = 0;
        while (ascii < n && bytes[ascii] < 0x80) ++ascii;
        if (ascii == n) {
            run.narrow = bytes;
            run.size = n;
            return run;
        }
        *scratch = DbfGetString(t, o.field, record);
        run.wide = scratch->data();
        run.size = scratch->size();
        return run;
    }

    std::vector<Operand> operands_;
    std::vector<Node> nodes_;
    int root_ = -1;
    uint64_t layout_ = 0;
    WString scratchA_, scratchB_;
};

// Reads the expression as the engine's grammar does, for the planned forms
// only: Or over And over Not over a comparison or a parenthesised
// expression. A comparison is two operands: [FIELD], a number (with a
// minus), or a quoted text.
class CRecordQuery::Plan::Parser {
public:
    Parser(WStringView s, DbfHandle t, Plan* plan) : s_(s), t_(t), plan_(plan) {}

    bool Parse() {
        const int root = ParseOr();
        Skip();
        if (!ok_ || p_ != s_.size()) return false;
        plan_->root_ = root;
        return true;
    }

private:
    void Skip() {
        while (p_ < s_.size() && (s_[p_] == u' ' || s_[p_] == u'\t')) ++p_;
    }
    bool Keyword(WStringView word) {
        Skip();
        if (s_.size() - p_ < word.size() || !text::EqualsNoCase(s_.substr(p_, word.size()), word))
            return false;
        if (p_ + word.size() < s_.size() && IsIdChar(s_[p_ + word.size()])) return false;
        p_ += word.size();
        return true;
    }
    bool Char(char16_t c) {
        Skip();
        if (p_ >= s_.size() || s_[p_] != c) return false;
        ++p_;
        return true;
    }
    // The character right at the position (the second of "<>", "<=", ">=").
    bool Next(char16_t c) {
        if (p_ >= s_.size() || s_[p_] != c) return false;
        ++p_;
        return true;
    }
    int Fail() {
        ok_ = false;
        return -1;
    }
    // A node over a and b (a comparison by rel, or a and b joined).
    int Join(Node::Kind kind, int a, int b, Rel rel = Rel::Eq) {
        Node n;
        n.kind = kind;
        n.rel = rel;
        n.a = a;
        n.b = b;
        plan_->nodes_.push_back(n);
        return static_cast<int>(plan_->nodes_.size() - 1);
    }

    int ParseOr() {
        int l = ParseAnd();
        while (ok_ && Keyword(u"Or")) l = Join(Node::Or, l, ParseAnd());
        return l;
    }
    int ParseAnd() {
        int l = ParseNot();
        while (ok_ && Keyword(u"And")) l = Join(Node::And, l, ParseNot());
        return l;
    }
    int ParseNot() {
        if (!ok_) return -1;
        if (Keyword(u"Not")) return Join(Node::Not, ParseNot(), -1);
        return ParseComparison();
    }
    int ParseComparison() {
        if (Char(u'(')) {
            // Only as a whole term: "(x) > 1" compares the parenthesised value.
            const int inner = ParseOr();
            if (!ok_ || !Char(u')')) return Fail();
            return inner;
        }
        const int a = ParseOperand();
        if (!ok_) return -1;
        Rel rel;
        if (Char(u'=')) {
            rel = Rel::Eq;
        } else if (Char(u'<')) {
            rel = Next(u'>') ? Rel::Ne : Next(u'=') ? Rel::Le : Rel::Lt;
        } else if (Char(u'>')) {
            rel = Next(u'=') ? Rel::Ge : Rel::Gt;
        } else {
            return Fail();
        }
        const int b = ParseOperand();
        if (!ok_) return -1;
        const auto& ops = plan_->operands_;
        if (ops[static_cast<size_t>(a)].Numeric() != ops[static_cast<size_t>(b)].Numeric())
            return Fail();
        return Join(Node::Compare, a, b, rel);
    }
    int Add(Operand o) {
        plan_->operands_.push_back(std::move(o));
        return static_cast<int>(plan_->operands_.size() - 1);
    }
    int ParseOperand() {
        Skip();
        if (p_ >= s_.size()) return Fail();
        const char16_t c = s_[p_];
        if (c == u'[') return ParseField();
        if (c == u'"') return ParseText();
        if (c == u'-') {
            ++p_;
            Skip();
            const int at = ParseNumber();
            if (ok_) plan_->operands_[static_cast<size_t>(at)].number *= -1;
            return at;
        }
        return ParseNumber();
    }
    int ParseField() {
        const size_t end = s_.find(u']', p_ + 1);
        if (end == WStringView::npos) return Fail();
        const WString name(s_.substr(p_ + 1, end - p_ - 1));
        for (char16_t c : name)
            if (c == u'"' || c == u'[' || c == 0 || c == u'\n' || c == u'\r') return Fail();
        p_ = end + 1;
        const int field = DbfFindField(t_, name.c_str());
        if (field < 0) return Fail();  // the engine reports it
        Operand o;
        o.field = field;
        switch (DbfGetFieldType(t_, field)) {
            case 'N':
                o.kind = Operand::NumberField;
                o.whole = DbfGetFieldDecimals(t_, field) == 0;
                break;
            case 'C':
                o.kind = Operand::TextField;
                o.offset = DbfGetFieldOffset(t_, field);
                o.length = DbfGetFieldLength(t_, field);
                break;
            default:
                return Fail();
        }
        return Add(std::move(o));
    }
    int ParseText() {
        Operand o;
        o.kind = Operand::Text;
        for (size_t q = p_ + 1; q < s_.size(); ++q) {
            const char16_t c = s_[q];
            if (c == u'\n' || c == u'\r') break;
            if (c != u'"') {
                o.text += c;
                continue;
            }
            if (q + 1 < s_.size() && s_[q + 1] == u'"') {
                o.text += c;
                ++q;
                continue;
            }
            p_ = q + 1;
            return Add(std::move(o));
        }
        return Fail();
    }
    // The engine's number syntax: digits, a fraction, an exponent.
    int ParseNumber() {
        auto digit = [&](size_t q) { return q < s_.size() && s_[q] >= u'0' && s_[q] <= u'9'; };
        size_t q = p_;
        if (!digit(q)) return Fail();
        while (digit(q)) ++q;
        if (q < s_.size() && s_[q] == u'.') {
            ++q;
            while (digit(q)) ++q;
        }
        if (q < s_.size() && (s_[q] == u'e' || s_[q] == u'E')) {
            size_t r = q + 1;
            if (r < s_.size() && (s_[r] == u'+' || s_[r] == u'-')) ++r;
            if (digit(r)) {
                q = r;
                while (digit(q)) ++q;
            }
        }
        if (q < s_.size() && (IsIdChar(s_[q]) || s_[q] == u'.')) return Fail();
        Operand o;
        o.number = text::ParseDouble(s_.substr(p_, q - p_));
        if (!std::isfinite(o.number)) return Fail();
        p_ = q;
        return Add(std::move(o));
    }

    WStringView s_;
    DbfHandle t_;
    Plan* plan_;
    size_t p_ = 0;
    bool ok_ = true;
};

std::unique_ptr<CRecordQuery::Plan> CRecordQuery::Plan::Make(WStringView expression,
                                                             DbfHandle table) {
    if (!table) return nullptr;
    auto plan = std::make_unique<Plan>();
    if (!Parser(expression, table, plan.get()).Parse()) return nullptr;
    plan->layout_ = DbfGetLayoutStamp(table);
    return plan;
}

CRecordQuery::CRecordQuery() = default;
CRecordQuery::~CRecordQuery() = default;

HRESULT CRecordQuery::Compile(WStringView expression, CScriptFields* fields) {
    m_global = nullptr;
    m_plan.reset();
    m_fields = ComPtr<IDispatch>(fields);
    m_files = fields ? fields->Files() : nullptr;
    m_host = CScriptHost::CreateQueryHost(u"Fields", fields);
    if (!m_host) return E_FAIL;
    m_query = ReplaceCharOutsideQuotes(expression, u'[', u"Fields(\"", u']', u"\")", true);
    // A comment in the expression ends its own line only.
    const WString function =
        u"Function ZnRecordQuery()\nZnRecordQuery = " + m_query + u"\nEnd Function\n";
    if (!m_host->ExecuteString(function.c_str())) return RaiseKeptError(*m_host);
    const OLECHAR* name = u"ZnRecordQuery";
    m_global = m_host->GetScriptDispatch();
    if (!m_global || FAILED(m_global->GetIDsOfNames(IID_NULL, &name, 1, 0, &m_queryId)))
        m_global = nullptr;
    // Planned only once the engine took the text: its errors stay its own.
    if (m_files) m_plan = Plan::Make(expression, m_files->Table());
    m_untilPoll = kRecordsPerPoll;
    return S_OK;
}

HRESULT CRecordQuery::Qualifies(bool* qualifies) {
    *qualifies = false;
    if (!m_host) return E_FAIL;
    if (m_plan) {
        const int planned = m_plan->Evaluate(*m_files);
        if (planned >= 0) {
            // A search the user stops ends with the engine's interrupt error.
            if (--m_untilPoll <= 0) {
                m_untilPoll = kRecordsPerPoll;
                if (QueryScriptContinue() == S_FALSE)
                    return RaiseDispError(E_ABORT, u"Operation aborted", u"VBScript runtime error");
            }
            *qualifies = planned != 0;
            return S_OK;
        }
        m_plan.reset();
    }
    ComVariant value;
    bool evaluated;
    if (m_global) {
        DISPPARAMS none{};
        EXCEPINFO e{};
        const HRESULT hr =
            m_global->Invoke(m_queryId, IID_NULL, 0, DISPATCH_METHOD, &none, &value, &e, nullptr);
        if (hr == DISP_E_EXCEPTION) {
            const HRESULT number = e.wCode ? MakeScriptError(e.wCode) : e.scode;
            const WString description(BstrView(e.bstrDescription));
            const WString source(BstrView(e.bstrSource));
            ClearExcepInfo(&e);
            return RaiseDispError(number, description, source);
        }
        ClearExcepInfo(&e);
        evaluated = SUCCEEDED(hr);
    } else {
        evaluated = m_host->Evaluate(m_query.c_str(), &value);
    }
    if (!evaluated) return RaiseKeptError(*m_host);
    if (value.vt == VT_BOOL) {  // a comparison's answer (nearly all)
        *qualifies = value.boolVal != VARIANT_FALSE;
        return S_OK;
    }
    ComVariant flag;
    *qualifies = value.vt != VT_NULL && value.vt != VT_EMPTY &&
                 SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) &&
                 flag.boolVal != VARIANT_FALSE;
    return S_OK;
}
