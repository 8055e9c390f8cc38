/*
 * Gives script values their meaning on top of COM VARIANTs. It raises script errors and maps
 * platform failure codes to error numbers and back. It reads references and object default members
 * down to plain values, converts to Double, Long, Integer, Boolean, String and Date, and
 * implements the arithmetic, concatenation, logical and comparison operators. Most operations
 * first pass each operand through Plain, which resolves references and objects through Target and
 * ValueOf, so the switches only see a plain vt. Failures never come back as return codes: they
 * leave as a thrown VbsError from Throw or ThrowHr, and results are written through
 * Value::Receive.
 */
#include "platform/scripting/vbscript/vbs_value.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/com/script_memory.h"
#include "platform/scripting/vbscript/vbs_dates.h"
#include "platform/scripting/vbscript/vbs_locale.h"

namespace vbs {

// Source text of every error raised by Throw, and of failures that ThrowHr handles without an
// EXCEPINFO exception.
const char16_t kRuntimeSource[] = u"VBScript runtime error";
const char16_t kCompileSource[] = u"VBScript compilation error";

// Builds a VbsError from a number alone: hr is the number folded into the language's facility by
// HrOfNumber, description is the number's standard text, and detail carries the caller's extra
// text; it never returns.
void Throw(int number, WStringView detail) {
    // "Out of memory" answers a refused allocation: it is raised once.
    if (number == 7) TakeScriptMemoryRefusal();
    VbsError e;
    e.number = number;
    e.hr = HrOfNumber(number);
    e.description = ErrorText(number);
    e.source = kRuntimeSource;
    e.detail = WString(detail);
    throw e;
}

// The language's numbers of the platform's failure codes; any other code
// stays as it is (a negative Err.Number).
int32_t NumberOfHr(HRESULT hr) {
    // Codes already in the language's facility (high word 0x800A) carry the number in their low
    // word, e.g. 0x800A000D gives 13.
    if ((uint32_t(hr) & 0xFFFF0000u) == 0x800A0000u) return int32_t(hr & 0xFFFF);
    static const struct {
        uint32_t hr;
        int16_t number;
    } kTable[] = {
        {0x80004001, 445}, {0x80004002, 430}, {0x80020001, 438}, {0x80020003, 438},
        {0x80020004, 448}, {0x80020005, 13},  {0x80020006, 438}, {0x80020007, 446},
        {0x80020008, 458}, {0x8002000A, 6},   {0x8002000B, 9},   {0x8002000C, 447},
        {0x8002000D, 10},  {0x8002000E, 450}, {0x8002000F, 449}, {0x80020011, 451},
        {0x8002802F, 453}, {0x80028CA0, 13},  {0x80028CA1, 9},   {0x80028CA2, 57},
        {0x80028CA3, 322}, {0x80030002, 432}, {0x80030003, 76},  {0x80030004, 67},
        {0x80030005, 70},  {0x80030008, 7},   {0x80030012, 67},  {0x80030013, 70},
        {0x8003001D, 57},  {0x8003001E, 57},  {0x80030020, 75},  {0x80030021, 70},
        {0x80030050, 58},  {0x80030070, 61},  {0x800300FC, 53},  {0x80030100, 70},
        {0x80030101, 70},  {0x80030103, 57},  {0x80040154, 429}, {0x800401E3, 429},
        {0x800401E6, 432}, {0x800401EA, 432}, {0x800401F3, 429}, {0x800401F5, 429},
        {0x800401FE, 429}, {0x80070005, 70},  {0x8007000E, 7},   {0x80070057, 5},
        {0x800706BA, 462}, {0x80080005, 429},
    };
    // A linear search; a code missing from the table is returned unchanged, and as an int32 it
    // reads as a negative number.
    for (const auto& m : kTable)
        if (uint32_t(hr) == m.hr) return m.number;
    return hr;
}

// Inverse of NumberOfHr for the language's own numbers: 1..0xFFFF become 0x800A0000 | number (13
// gives 0x800A000D), negatives are taken as HRESULTs already, and 0 stays 0.
HRESULT HrOfNumber(int32_t number) {
    if (number < 0) return number;  // already an HRESULT
    if (number > 0 && number <= 0xFFFF) return HRESULT(0x800A0000u | uint32_t(number));
    return number;
}

// Only with DISP_E_EXCEPTION and a non-null EXCEPINFO are its code, description, source and help
// fields used; in every other case the structure is only cleared and the number comes from hr.
void ThrowHr(HRESULT hr, EXCEPINFO* ei, WStringView detail) {
    VbsError e;
    e.detail = WString(detail);
    if (hr == DISP_E_EXCEPTION && ei) {
        // The deferred fill-in has to run before any field is read, since the fields may still be
        // empty until it does.
        if (ei->pfnDeferredFillIn) ei->pfnDeferredFillIn(ei);
        // A nonzero wCode wins over scode and is moved into the facility; a zero code becomes
        // E_FAIL so the error still carries a failing code.
        HRESULT sc = ei->wCode ? HrOfNumber(ei->wCode) : ei->scode;
        if (sc == 0) sc = E_FAIL;
        e.hr = sc;
        e.number = NumberOfHr(sc);
        e.description = WString(BstrView(ei->bstrDescription));
        e.source = WString(BstrView(ei->bstrSource));
        e.helpFile = WString(BstrView(ei->bstrHelpFile));
        e.helpContext = int32_t(ei->dwHelpContext);
        // The EXCEPINFO strings have already been copied into the error, so clearing them here
        // loses nothing.
        ClearExcepInfo(ei);
    } else {
        if (ei) ClearExcepInfo(ei);
        e.hr = hr;
        e.number = NumberOfHr(hr);
        // A code the table knows is replaced by the facility form of its number, e.g. one mapped
        // to 70 becomes 0x800A0046.
        if (e.number > 0) e.hr = HrOfNumber(e.number);
        // keep the member's own failure code when it is not one of ours
        if (e.number == hr) e.hr = hr;
        e.source = kRuntimeSource;
    }
    // When the description is empty it falls back to the number's standard text, and then to the
    // text of 507, which covers negative numbers.
    if (e.description.empty() && e.number > 0) e.description = ErrorText(e.number);
    if (e.description.empty()) e.description = ErrorText(507);
    throw e;
}

// Copies the value that src resolves to into dst; a by-reference target is copied through its
// reference, so dst receives the pointed-to value and not another reference.
void Assign(VARIANT* dst, const VARIANT* src) {
    const VARIANT* s = Target(src);
    if (s->vt & VT_BYREF) {
        VariantCopyInd(dst, s);
    } else {
        VariantCopy(dst, s);
    }
}

// Hands src's contents to dst without copying; dst's old contents are released first so nothing
// leaks.
void MoveInto(VARIANT* dst, Value& src) {
    VariantClear(dst);
    *dst = src.Detach();
}

// Reads a value the way an expression uses it. An object, or an IUnknown that answers IDispatch,
// is replaced by its default member, fetched by invoking DISPID_VALUE with no arguments as a
// property get or method; any other value is copied through Assign.
void ValueOf(const VARIANT* v, Value* out) {
    const VARIANT* t = Target(v);
    if (t->vt == VT_DISPATCH || t->vt == VT_UNKNOWN) {
        IDispatch* d = nullptr;
        if (t->vt == VT_DISPATCH) d = t->pdispVal;
        ComPtr<IDispatch> qd;
        if (t->vt == VT_UNKNOWN && t->punkVal) {
            // An IUnknown without IDispatch has no default member to read, so this raises 438.
            if (FAILED(t->punkVal->QueryInterface(IID_IDispatch, qd.ReceiveVoid()))) Throw(438);
            d = qd.Get();
        }
        // A null object pointer raises 91, whether it arrived as IDispatch or IUnknown.
        if (!d) Throw(91);
        Value r;
        EXCEPINFO ei{};
        DISPPARAMS dp{nullptr, nullptr, 0, 0};
        HRESULT hr =
            d->Invoke(DISPID_VALUE, IID_NULL, LOCALE_EN_US, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                      &dp, r.Receive(), &ei, nullptr);
        if (FAILED(hr)) {
            // An object with no default member reports 438 instead of the platform code; every
            // other failure goes through ThrowHr with the filled EXCEPINFO.
            if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) Throw(438);
            ThrowHr(hr, &ei);
        }
        if (r.vt == VT_DISPATCH || r.vt == VT_UNKNOWN) {
            // a default member that is itself an object: one more step
            Value inner;
            // The recursion repeats until a default member yields a non-object, so a chain that
            // ends in a null object raises 91.
            ValueOf(&r, &inner);
            *out = std::move(inner);
            return;
        }
        *out = std::move(r);
        return;
    }
    Assign(out->Receive(), t);
}

namespace {

// Reads through references and objects into a plain value.
struct Plain {
    // Owns the resolved value when resolving was needed; v then points into it, so v is only valid
    // while this Plain is alive.
    Value hold;
    const VARIANT* v;
    explicit Plain(const VARIANT* src) {
        v = Target(src);
        // Only objects and references are resolved; plain values are read in place without a copy.
        if (IsObjectVt(v->vt) || (v->vt & VT_BYREF)) {
            ValueOf(v, &hold);
            v = &hold;
        }
    }
};

// Maps a failed VariantChangeType to a script error: DISP_E_OVERFLOW raises 6 and every other
// failure raises 13.
[[noreturn]] void ThrowConv(HRESULT hr) {
    if (hr == DISP_E_OVERFLOW) Throw(6);
    Throw(13);
}

}  // namespace

// Parses text as a number under the script's locale and returns false when the text is not a
// number. When the locale already uses '.' for decimals and ',' for grouping, the text goes
// straight to ParseNumber; otherwise it passes through CNumberText first.
bool TextToNumber(WStringView s, double* out) {
    const res::LocaleFormats& f = ScriptFormats();
    if (f.decimal == u'.' && f.group == u',') return ParseNumber(s, out);
    return ParseNumber(CNumberText(s), out);
}

// Converts any script value to a Double. Empty is 0, True is -1, and Currency is its scaled
// integer divided by 10000 (int64 12345 gives 1.2345). Text is parsed by the locale rules. Null
// raises 94 and text that is not a number raises 13; other types go to VariantChangeType, where an
// overflow raises 6.
double ToDouble(const VARIANT* src) {
    Plain p(src);
    const VARIANT* v = p.v;
    switch (v->vt) {
        case VT_EMPTY:
            return 0;
        case VT_NULL:
            Throw(94);
        case VT_I2:
            return v->iVal;
        case VT_I4:
        case VT_INT:
            return v->lVal;
        case VT_UI1:
            return v->bVal;
        case VT_R4:
            return v->fltVal;
        case VT_R8:
        case VT_DATE:
            return v->dblVal;
        case VT_BOOL:
            return v->boolVal ? -1 : 0;
        case VT_CY:
            return double(v->cyVal.int64) / 10000.0;
        case VT_BSTR: {
            double d;
            if (!TextToNumber(BstrView(v->bstrVal), &d)) Throw(13);
            return d;
        }
        default: {
            Value r;
            HRESULT hr = VariantChangeType(&r, v, 0, VT_R8);
            if (FAILED(hr)) ThrowConv(hr);
            return r.dblVal;
        }
    }
}

namespace {
// Used wherever a value must become a whole number, e.g. 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double d) {
    double r = std::nearbyint(d);  // default rounding mode: half to even
    return r;
}
}  // namespace

int32_t ToLong(const VARIANT* src) {
    Plain p(src);
    const VARIANT* v = p.v;
    switch (v->vt) {
        case VT_I2:
            return v->iVal;
        case VT_I4:
        case VT_INT:
            return v->lVal;
        case VT_UI1:
            return v->bVal;
        case VT_BOOL:
            return v->boolVal ? -1 : 0;
        case VT_EMPTY:
            return 0;
        default: {
            double d = RoundEven(ToDouble(v));
            // The negated form also rejects NaN, since every comparison with NaN is false.
            if (!(d >= -2147483648.0 && d <= 2147483647.0)) Throw(6);
            return int32_t(d);
        }
    }
}

int16_t ToInteger(const VARIANT* v) {
    int32_t l;
    const VARIANT* t = Target(v);
    if (t->vt == VT_I2) return t->iVal;
    double d = RoundEven(ToDouble(t));
    if (!(d >= -32768.0 && d <= 32767.0)) Throw(6);
    l = int32_t(d);
    return int16_t(l);
}

// Text is trimmed and matched without case against the Boolean words before any numeric parsing,
// so " TRUE " is True and "0" is False. Every other type is True when its Double is nonzero.
bool ToBool(const VARIANT* src) {
    Plain p(src);
    const VARIANT* v = p.v;
    switch (v->vt) {
        case VT_BOOL:
            return v->boolVal != 0;
        case VT_EMPTY:
            return false;
        case VT_NULL:
            Throw(94);
        case VT_BSTR: {
            WStringView s = BstrView(v->bstrVal);
            WString t = text::Trim(s);
            // "#TRUE#" and "#FALSE#" are how Booleans are written to files
            if (text::EqualsNoCase(t, u"true") || text::EqualsNoCase(t, u"#true#")) return true;
            if (text::EqualsNoCase(t, u"false") || text::EqualsNoCase(t, u"#false#")) return false;
            double d;
            // The number is parsed from the untrimmed text s, not from the trimmed t.
            if (!TextToNumber(s, &d)) Throw(13);
            return d != 0;
        }
        default:
            return ToDouble(v) != 0;
    }
}

// Formats a Double with FormatR8 and then applies the locale's number form.
WString NumberText(double d) {
    return LocalNumberText(FormatR8(d));
}

// Gives the text the language displays for a value: Booleans as True/False, integer types as plain
// digits, floating and Currency values in the locale's number form, and dates in general date
// form. Null raises 94 and arrays raise 13.
WString ToStr(const VARIANT* src) {
    Plain p(src);
    const VARIANT* v = p.v;
    switch (v->vt) {
        case VT_BSTR:
            return WString(BstrView(v->bstrVal));
        case VT_EMPTY:
            return WString();
        case VT_NULL:
            Throw(94);
        case VT_BOOL:
            return v->boolVal ? u"True" : u"False";
        case VT_I2:
            return text::IntToText(v->iVal);
        case VT_I4:
        case VT_INT:
            return text::IntToText(v->lVal);
        case VT_UI1:
            return text::IntToText(v->bVal);
        case VT_R8:
            return v->dblVal == 0 ? WString(u"0")
                                  : LocalNumberText(FormatR8(v->dblVal));  // no "-0"
        case VT_R4:
            // Zero gives "0" whatever its sign, as the Double case does.
            return v->fltVal == 0 ? WString(u"0") : LocalNumberText(FormatR4(v->fltVal));
        case VT_CY:
            return LocalNumberText(FormatCy(v->cyVal));
        case VT_DATE:
            return GeneralDateText(v->date);
        default: {
            // Arrays have no text form; every other remaining host type is left to
            // VariantChangeType.
            if (v->vt & VT_ARRAY) Throw(13);
            Value r;
            HRESULT hr = VariantChangeType(&r, v, VARIANT_ALPHABOOL, VT_BSTR);
            if (FAILED(hr)) ThrowConv(hr);
            return WString(BstrView(r.bstrVal));
        }
    }
}

// A VT_DATE is returned as it is, with no range check. Text is tried as a date first and only then
// as a number. Any numeric value, whether it came from text or not, must lie in [-657434,
// 2958466), or 6 is raised.
double ToDate(const VARIANT* src) {
    Plain p(src);
    const VARIANT* v = p.v;
    if (v->vt == VT_DATE) return v->date;
    if (v->vt == VT_NULL) Throw(94);
    if (v->vt == VT_BSTR) {
        double d;
        if (ParseDateText(BstrView(v->bstrVal), &d)) return d;
        if (TextToNumber(BstrView(v->bstrVal), &d)) {
            if (d < -657434.0 || d >= 2958466.0) Throw(6);
            return d;
        }
        Throw(13);
    }
    double d = ToDouble(v);
    if (d < -657434.0 || d >= 2958466.0) Throw(6);
    return d;
}

// Converts to the requested vt. The six common targets use the language's own converters, so they
// follow the same rules as the operators; any other target goes through VariantChangeType.
void Convert(const VARIANT* src, VARTYPE vt, Value* out) {
    Plain p(src);
    const VARIANT* v = p.v;
    // Null and arrays are refused before the target is even looked at, whatever vt was asked for.
    if (v->vt == VT_NULL) Throw(94);
    if (v->vt & VT_ARRAY) Throw(13);
    switch (vt) {
        case VT_BSTR:
            VariantFromString(out->Receive(), ToStr(v));
            return;
        case VT_BOOL:
            VariantFromBool(out->Receive(), ToBool(v));
            return;
        case VT_DATE:
            VariantFromDate(out->Receive(), ToDate(v));
            return;
        case VT_R8:
            VariantFromDouble(out->Receive(), ToDouble(v));
            return;
        case VT_I4:
            VariantFromLong(out->Receive(), ToLong(v));
            return;
        case VT_I2:
            VariantFromShort(out->Receive(), ToInteger(v));
            return;
        default:
            break;
    }
    const VARIANT* in = v;
    Value tmp;
    if (v->vt == VT_BSTR && vt != VT_BSTR) {
        // numbers from text by our rules first (grouping, &H)
        VariantFromDouble(&tmp, ToDouble(v));
        in = &tmp;
    }
    Value r;
    HRESULT hr = VariantChangeType(&r, in, VARIANT_ALPHABOOL, vt);
    if (FAILED(hr)) ThrowConv(hr);
    *out = std::move(r);
}

// Evaluates a condition. A Boolean is read directly and Null counts as false instead of raising,
// both before and after an object's default member is read; everything else follows ToBool.
bool Truth(const VARIANT* src) {
    const VARIANT* v = Target(src);
    if (v->vt == VT_BOOL) return v->boolVal != 0;
    if (v->vt == VT_NULL) return false;
    Plain p(v);
    if (p.v->vt == VT_NULL) return false;
    return ToBool(p.v);
}

// ---- arithmetic ----

namespace {

// Ranks for the result type of arithmetic.
enum Rank { kByte = 1, kInt = 2, kLong = 3, kSingle = 4, kDouble = 5, kCur = 6 };

// Host values of the integer types the language has no name for (signed
// bytes, unsigned words and longs, 64-bit) neither compute nor compare.
bool IsForeignIntVt(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
            return true;
        default:
            return false;
    }
}

// Empty and Boolean rank as Integer and text ranks as Double, so a Boolean plus a Byte is computed
// as Integer. Unranked types raise 458 when they are foreign integer types and 13 otherwise.
int RankOf(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
            return kByte;
        case VT_I2:
        case VT_BOOL:
        case VT_EMPTY:
            return kInt;
        case VT_I4:
        case VT_INT:
            return kLong;
        case VT_R4:
            return kSingle;
        case VT_R8:
        case VT_DATE:
        case VT_BSTR:
            return kDouble;
        case VT_CY:
            return kCur;
        default:
            Throw(IsForeignIntVt(vt) ? 458 : 13);
    }
}

// Reads the integer-ranked types as 64-bit values; Empty and any unlisted type read as 0.
int64_t IntOf(const VARIANT* v) {
    switch (v->vt) {
        case VT_UI1:
            return v->bVal;
        case VT_I2:
            return v->iVal;
        case VT_BOOL:
            return v->boolVal ? -1 : 0;
        case VT_I4:
        case VT_INT:
            return v->lVal;
        default:
            return 0;
    }
}

// Stores a result in the smallest type the rank allows that holds it. A Byte-ranked 300 becomes an
// Integer, an Integer-ranked 40000 becomes a Long, and anything past the Long range becomes a
// Double, so integer overflow widens instead of raising.
void SetInt(Value* out, int64_t r, int rank) {
    VARIANT* o = out->Receive();
    if (rank <= kByte && r >= 0 && r <= 255) {
        VariantFromByte(o, uint8_t(r));
    } else if (rank <= kInt && r >= -32768 && r <= 32767) {
        VariantFromShort(o, int16_t(r));
    } else if (r >= INT32_MIN && r <= INT32_MAX) {
        VariantFromLong(o, int32_t(r));
    } else {
        VariantFromDouble(o, double(r));
    }
}

// Takes a value already scaled by 10000, raises 6 when it falls outside about the int64 range, and
// rounds it to the nearest integer.
void SetCurrency(Value* out, long double scaled) {
    if (!(scaled >= -9.2233720368547758e18L && scaled <= 9.2233720368547758e18L)) Throw(6);
    VARIANT* o = out->Receive();
    o->vt = VT_CY;
    o->cyVal.int64 = int64_t(std::llround(scaled));
}

// A Currency operand gives its raw scaled integer; any other operand is scaled by 10000 and
// rounded, e.g. 1.5 gives 15000.
int64_t CurOf(const VARIANT* v) {
    if (v->vt == VT_CY) return v->cyVal.int64;
    return int64_t(std::llround((long double)ToDouble(v) * 10000.0L));
}

// An infinite or NaN result from floating arithmetic raises 6.
void CheckFinite(double d) {
    if (!std::isfinite(d)) Throw(6);
}

}  // namespace

void Arith(Op op, const VARIANT* pa, const VARIANT* pb, Value* out) {
    Plain A(pa), B(pb);
    const VARIANT* a = A.v;
    const VARIANT* b = B.v;
    if ((a->vt & VT_ARRAY) || (b->vt & VT_ARRAY)) Throw(13);
    if (a->vt == VT_NULL || b->vt == VT_NULL) {
        out->Receive()->vt = VT_NULL;
        return;
    }
    // Text + Empty returns the text unchanged instead of trying to make it a number.
    if (op == Op::Add) {
        if (a->vt == VT_BSTR && b->vt == VT_BSTR) {
            Concat(a, b, out);
            return;
        }
        if (a->vt == VT_BSTR && b->vt == VT_EMPTY) {
            Assign(out->Receive(), a);
            return;
        }
        if (b->vt == VT_BSTR && a->vt == VT_EMPTY) {
            Assign(out->Receive(), b);
            return;
        }
    }
    if (op == Op::Pow) {
        double x = ToDouble(a), y = ToDouble(b);
        // These checks turn cases that would give NaN or infinity into error 5, e.g. (-8)^0.5
        // raises 5.
        if (x == 0 && y < 0) Throw(5);
        if (x < 0 && y != std::floor(y)) Throw(5);
        double r = std::pow(x, y);
        CheckFinite(r);
        VariantFromDouble(out->Receive(), r);
        return;
    }
    if (op == Op::IDiv || op == Op::Mod) {
        int ra = RankOf(a->vt), rb = RankOf(b->vt);
        int32_t x = ToLong(a), y = ToLong(b);
        if (y == 0) Throw(11);
        int64_t r = op == Op::IDiv ? int64_t(x) / y : int64_t(x) % y;
        int rank = std::max(ra, rb) <= kInt ? std::max(ra, rb) : kLong;
        SetInt(out, r, rank);
        return;
    }
    if (op == Op::Div) {
        double x = ToDouble(a), y = ToDouble(b);
        // 0/0 raises 6; any other division by zero raises 11.
        if (y == 0) Throw(x == 0 ? 6 : 11);
        double r = x / y;
        CheckFinite(r);
        VariantFromDouble(out->Receive(), r);
        return;
    }
    // + - *: dates first
    bool dateA = a->vt == VT_DATE, dateB = b->vt == VT_DATE;
    // Date + number and Date - number give a Date checked against the date range, while Date -
    // Date gives the difference in days as a Double. Multiplying a date falls through to the
    // ranked rules, where the date counts as a Double.
    if ((dateA || dateB) && op != Op::Mul) {
        double x = ToDouble(a), y = ToDouble(b);
        double r = op == Op::Add ? x + y : x - y;
        if (op == Op::Sub && dateA && dateB) {
            VariantFromDouble(out->Receive(), r);
            return;
        }
        if (r < -657434.0 || r >= 2958466.0) Throw(6);
        VariantFromDate(out->Receive(), r);
        return;
    }
    int ra = RankOf(a->vt), rb = RankOf(b->vt);
    int rank = std::max(ra, rb);
    // A Single mixed with a Long widens to Double, since a Single cannot hold every Long exactly.
    if (rank == kSingle && (ra == kLong || rb == kLong)) rank = kDouble;
    if (rank <= kLong) {
        int64_t x = IntOf(a), y = IntOf(b);
        int64_t r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        // Only two Bytes keep a Byte result. Byte 200 + Byte 50 stays Byte 250, but Byte 200 +
        // Byte 100 = 300 becomes an Integer; any other integer mix is at least Integer.
        if (ra == kByte && rb == kByte)
            SetInt(out, r, kByte);
        else
            SetInt(out, r, std::max(rank, int(kInt)));
        return;
    }
    // Sums and differences stay scaled. A product of two scaled values is divided by 10000 once,
    // e.g. 1.5 * 2 is 15000 * 20000 / 10000 = 30000, which is 3.
    if (rank == kCur) {
        int64_t x = CurOf(a), y = CurOf(b);
        long double r;
        if (op == Op::Add)
            r = (long double)x + y;
        else if (op == Op::Sub)
            r = (long double)x - y;
        else
            r = (long double)x * y / 10000.0L;
        SetCurrency(out, r);
        return;
    }
    double x = ToDouble(a), y = ToDouble(b);
    double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    CheckFinite(r);
    // A Single result stays Single only while it fits in a float; larger magnitudes are returned
    // as Double.
    if (rank == kSingle) {
        if (std::fabs(r) <= std::numeric_limits<float>::max()) {
            VARIANT* o = out->Receive();
            o->vt = VT_R4;
            o->fltVal = float(r);
            return;
        }
    }
    VariantFromDouble(out->Receive(), r);
}

// Joins two values as text. A Null on one side counts as empty text, and only Null & Null gives
// Null; other types are converted through ToStr.
void Concat(const VARIANT* pa, const VARIANT* pb, Value* out) {
    Plain A(pa), B(pb);
    const VARIANT* a = A.v;
    const VARIANT* b = B.v;
    if (a->vt == VT_NULL && b->vt == VT_NULL) {
        out->Receive()->vt = VT_NULL;
        return;
    }
    if (a->vt == VT_BSTR && b->vt == VT_BSTR) {
        // joined as bytes: strings built by ChrB may end in half a character
        uint32_t la = SysStringByteLen(a->bstrVal), lb = SysStringByteLen(b->bstrVal);
        // The lengths are summed in 64 bits, so a total above 0x7FFFFFE0 bytes raises 14 before
        // anything is allocated.
        if (uint64_t(la) + lb > 0x7FFFFFE0u) Throw(14);
        BSTR s = SysAllocStringByteLen(nullptr, la + lb);
        if (!s) Throw(7);
        auto* p = reinterpret_cast<char*>(s);
        if (la) std::memcpy(p, a->bstrVal, la);
        if (lb) std::memcpy(p + la, b->bstrVal, lb);
        VariantFromBstr(out->Receive(), s);
        return;
    }
    WString r = a->vt == VT_NULL ? WString() : ToStr(a);
    if (b->vt != VT_NULL) r += ToStr(b);
    VariantFromString(out->Receive(), r);
}

// Negates while keeping the operand's type where it can. Empty gives Integer 0, and a Boolean or
// Byte gives an Integer. Integers widen through SetInt, so Integer -32768 negated becomes Long
// 32768. Currency is range-checked, and unlisted types become Double.
void Negate(const VARIANT* pa, Value* out) {
    Plain A(pa);
    const VARIANT* a = A.v;
    switch (a->vt) {
        case VT_NULL:
            out->Receive()->vt = VT_NULL;
            return;
        case VT_EMPTY:
            VariantFromShort(out->Receive(), 0);
            return;
        case VT_UI1:
        case VT_I2:
        case VT_BOOL:
        case VT_I4:
        case VT_INT:
            SetInt(out, -IntOf(a), a->vt == VT_I4 || a->vt == VT_INT ? kLong : kInt);
            return;
        case VT_R4: {
            VARIANT* o = out->Receive();
            o->vt = VT_R4;
            o->fltVal = -a->fltVal;
            return;
        }
        case VT_CY:
            SetCurrency(out, -(long double)a->cyVal.int64);
            return;
        case VT_DATE:
            VariantFromDate(out->Receive(), -a->date);
            return;
        default:
            if (a->vt & VT_ARRAY) Throw(13);
            VariantFromDouble(out->Receive(), -ToDouble(a));
    }
}

namespace {
// Operand of a logical operator: kind 0 Boolean, 1 Byte, 2 Integer, 3 Long, 4 Null.
int LogicOperand(const VARIANT* v, int32_t* val) {
    // Text that spells a Boolean counts as Boolean. Any other text, and every unlisted type, is
    // rounded to a Long by ToLong, so it can raise 13 or 6.
    switch (v->vt) {
        case VT_NULL:
            *val = 0;
            return 4;
        case VT_BOOL:
            *val = v->boolVal ? -1 : 0;
            return 0;
        case VT_UI1:
            *val = v->bVal;
            return 1;
        case VT_EMPTY:
            *val = 0;
            return 3;  // Empty And Empty is a Long
        case VT_I2:
            *val = v->iVal;
            return 2;
        case VT_BSTR: {
            WString t = text::Trim(BstrView(v->bstrVal));
            if (text::EqualsNoCase(t, u"true") || text::EqualsNoCase(t, u"#true#")) {
                *val = -1;
                return 0;
            }
            if (text::EqualsNoCase(t, u"false") || text::EqualsNoCase(t, u"#false#")) {
                *val = 0;
                return 0;
            }
            *val = ToLong(v);
            return 3;
        }
        default:
            if (v->vt & VT_ARRAY) Throw(13);
            *val = ToLong(v);
            return 3;
    }
}

// The result takes the wider kind of the two operands, with Null ignored, and is truncated to that
// type's bits. Boolean Or Byte gives Byte, and Byte And Integer gives Integer.
void SetLogic(Value* out, int32_t r, int ka, int kb) {
    int k = std::max(ka == 4 ? 0 : ka, kb == 4 ? 0 : kb);
    if (ka == 4) k = kb;
    if (kb == 4) k = ka;
    VARIANT* o = out->Receive();
    if (k == 0)
        VariantFromBool(o, r != 0);
    else if (k == 1)
        VariantFromByte(o, uint8_t(r));
    else if (k == 2)
        VariantFromShort(o, int16_t(r));
    else
        VariantFromLong(o, r);
}
}  // namespace

// Flips every bit and keeps the operand's kind: Not Byte 0 is Byte 255, Not True is False, and Not
// Null is Null.
void NotOp(const VARIANT* pa, Value* out) {
    Plain A(pa);
    int32_t x;
    int k = LogicOperand(A.v, &x);
    if (k == 4) {
        out->Receive()->vt = VT_NULL;
        return;
    }
    SetLogic(out, ~x, k, k);
}

// Computes And, Or, Xor, Eqv and Imp bitwise on 32-bit values and stores the result in the wider
// kind through SetLogic.
void Logic(Op op, const VARIANT* pa, const VARIANT* pb, Value* out) {
    Plain A(pa), B(pb);
    int32_t x, y;
    int ka = LogicOperand(A.v, &x), kb = LogicOperand(B.v, &y);
    bool na = ka == 4, nb = kb == 4;
    if (na || nb) {
        // Null with a value: And gives 0 when the value is 0, Or gives the
        // value when it is not 0, and x Imp y is (Not x) Or y; the rest is Null
        int32_t other = na ? y : x;
        int k = na ? kb : ka;
        if (!(na && nb)) {
            // the value's own bits (a Byte's Not is a Byte)
            int32_t mask = k == 1 ? 0xFF : k == 2 ? 0xFFFF : -1;
            int32_t r = 0;
            bool known = false;
            switch (op) {
                case Op::And:
                    known = other == 0;
                    break;
                case Op::Or:
                    known = other != 0;
                    r = other;
                    break;
                case Op::Imp:
                    // Null Imp y gives y, and x Imp Null gives Not x in x's own width. Byte 0 Imp
                    // Null gives Byte 255, while True Imp Null gives 0 and therefore Null.
                    r = na ? y : ~x & mask;
                    known = r != 0;
                    break;
                default:
                    break;
            }
            if (known) {
                // An Integer result is sign-extended from 16 bits, so Integer 0 Imp Null gives -1
                // and not 65535.
                if (k == 2) r = int16_t(r);
                SetLogic(out, r, ka, kb);
                return;
            }
        }
        // Xor and Eqv with a Null, Null with Null, and every case the value does not settle all
        // give Null.
        out->Receive()->vt = VT_NULL;
        return;
    }
    int32_t r = 0;
    switch (op) {
        case Op::And:
            r = x & y;
            break;
        case Op::Or:
            r = x | y;
            break;
        case Op::Xor:
            r = x ^ y;
            break;
        case Op::Eqv:
            r = ~(x ^ y);
            break;
        case Op::Imp:
            r = ~x | y;
            break;
        default:
            break;
    }
    SetLogic(out, r, ka, kb);
}

// ---- comparison ----

int CompareText(WStringView a, WStringView b, bool textCompare) {
    // Returns -1, 0 or 1. With textCompare the strings are compared without case; otherwise code
    // units are compared in order.
    if (textCompare) {
        int c = text::CompareNoCase(a, b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {
// The types a string may be compared with; Boolean and Date count as numeric here.
bool IsNumericVt(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BOOL:
            return true;
        default:
            return false;
    }
}
// NaN compares equal to everything, because both tests fail.
int Cmp(double x, double y) {
    return x < y ? -1 : x > y ? 1 : 0;
}
}  // namespace

// Returns -1, 0 or 1, or 2 when either side is Null so the caller can produce Null. A string
// against a number follows the literal flags: a numeric literal on the other side compares them as
// numbers, a text literal on the string's side compares them as text, and otherwise the string is
// always the greater.
int Compare(const VARIANT* pa, const VARIANT* pb, bool textCompare, Lit litA, Lit litB) {
    // Integers and Longs, the commonest operands, by value at once.
    auto isInt = [](VARTYPE vt) { return vt == VT_I2 || vt == VT_I4; };
    // The vt is read without following references, so a by-reference Integer skips this shortcut
    // and takes the general path.
    if (isInt(pa->vt) && isInt(pb->vt))
        return Cmp(pa->vt == VT_I2 ? pa->iVal : pa->lVal, pb->vt == VT_I2 ? pb->iVal : pb->lVal);
    Plain A(pa), B(pb);
    const VARIANT* a = A.v;
    const VARIANT* b = B.v;
    // an array compares with nothing, not even Null
    if ((a->vt & VT_ARRAY) || (b->vt & VT_ARRAY)) Throw(13);
    if (IsForeignIntVt(a->vt) || IsForeignIntVt(b->vt)) Throw(458);
    // Arrays and foreign integer types are checked before Null, so they raise even when the other
    // side is Null.
    if (a->vt == VT_NULL || b->vt == VT_NULL) return 2;
    bool sa = a->vt == VT_BSTR, sb = b->vt == VT_BSTR;
    if (sa && sb) return CompareText(BstrView(a->bstrVal), BstrView(b->bstrVal), textCompare);
    if (a->vt == VT_EMPTY && b->vt == VT_EMPTY) return 0;
    if (sa && b->vt == VT_EMPTY) return CompareText(BstrView(a->bstrVal), u"", textCompare);
    if (sb && a->vt == VT_EMPTY) return CompareText(u"", BstrView(b->bstrVal), textCompare);
    if (sa || sb) {
        // Only numeric, Boolean and Date types may be compared with text; any other type raises
        // 13.
        if (!IsNumericVt(sa ? b->vt : a->vt)) Throw(13);
        if ((sa && litB == Lit::Number) || (sb && litA == Lit::Number))
            return Cmp(ToDouble(a), ToDouble(b));
        if ((sa && litA == Lit::Text) || (sb && litB == Lit::Text)) {
            WString ta = sa ? WString(BstrView(a->bstrVal)) : ToStr(a);
            WString tb = sb ? WString(BstrView(b->bstrVal)) : ToStr(b);
            return CompareText(ta, tb, textCompare);
        }
        // Neither side is a literal here, so "5" > 3 is true because the string side always ranks
        // higher.
        return sa ? 1 : -1;
    }
    // Same-type integers and Currency are compared exactly; every other mix is compared as
    // Doubles.
    if (a->vt == VT_I2 && b->vt == VT_I2) return Cmp(a->iVal, b->iVal);
    if (a->vt == VT_I4 && b->vt == VT_I4) return Cmp(a->lVal, b->lVal);
    if (a->vt == VT_CY && b->vt == VT_CY)
        return a->cyVal.int64 < b->cyVal.int64 ? -1 : a->cyVal.int64 > b->cyVal.int64 ? 1 : 0;
    return Cmp(ToDouble(a), ToDouble(b));
}

// Names the type the way the language reports it. Any array is "Variant()" whatever its element
// type, and a null object pointer is "Nothing" for both IDispatch and IUnknown.
WString TypeNameOf(const VARIANT* src) {
    const VARIANT* v = Target(src);
    VARTYPE vt = v->vt & ~VT_BYREF;
    if (vt & VT_ARRAY) return u"Variant()";
    switch (vt) {
        case VT_EMPTY:
            return u"Empty";
        case VT_NULL:
            return u"Null";
        case VT_I2:
            return u"Integer";
        case VT_I4:
        case VT_INT:
            return u"Long";
        case VT_R4:
            return u"Single";
        case VT_R8:
            return u"Double";
        case VT_CY:
            return u"Currency";
        case VT_DATE:
            return u"Date";
        case VT_BSTR:
            return u"String";
        case VT_BOOL:
            return u"Boolean";
        case VT_UI1:
            return u"Byte";
        case VT_ERROR:
            return u"Error";
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (!v->pdispVal) return u"Nothing";
            return u"Object";
        default:
            return u"Unknown";
    }
}

}  // namespace vbs
