/*
 * Implements length-prefixed strings, copying and clearing of variants, calendar dates stored as
 * day counts, number and date text, and conversion between variant types. Each string is one
 * allocation. Two 32-bit words come first: a flag saying whether the block was charged to script
 * memory, then the byte length. The characters follow. Freeing a string credits back exactly what
 * its allocation charged. Dates are days counted from 1899-12-30, with a fraction for the time of
 * day; SplitDate and JoinDate convert between that form and calendar parts, and the parsers and
 * formatters build on them. VariantChangeTypeEx first reads through references and object default
 * values, then sends numbers through the Number form to NumberTo, text through FromText, and
 * numbers to text through NumberText. It builds the result in a temporary, so dst changes only on
 * success.
 */
#include "platform/com/variant.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/script_memory.h"
#include "platform/sys/calendar.h"

// The layout crosses the extension interface: keep it fixed.
static_assert(sizeof(VARIANT) == 24, "VARIANT must be 24 bytes");
// The type tag sits at offset 0, and every payload member overlays the same storage at offset 8,
// which CopyValue relies on when it reads the payload through one address.
static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, lVal) == 8);
static_assert(offsetof(VARIANT, dblVal) == 8);
static_assert(offsetof(VARIANT, bstrVal) == 8);
static_assert(offsetof(VARIANT, brecVal) == 8);
static_assert(sizeof(CY) == 8);
static_assert(sizeof(SAFEARRAYBOUND) == 8);

// ---------------------------------------------------------------- BSTR

namespace {

// A string's block: a word that says whether it counts as scripts' memory,
// the length in bytes, the characters and a terminating zero.
constexpr size_t kBstrHeader = 2 * sizeof(uint32_t);

// The byte-length word sits directly before the first character, so SysStringLen and
// SysStringByteLen read it without walking the text.
uint32_t* BstrHeader(BSTR s) {
    return reinterpret_cast<uint32_t*>(s) - 1;
}

// The block starts at the memory-counting flag; this is the pointer malloc returned and the one
// free must receive.
uint32_t* BstrBlock(BSTR s) {
    return reinterpret_cast<uint32_t*>(s) - 2;
}

// Block size is the header plus len characters plus one terminator; for len 5 that is 8 header
// bytes and room for six characters.
size_t BstrBlockBytes(uint32_t len) {
    return kBstrHeader + (static_cast<size_t>(len) + 1) * sizeof(WChar);
}

BSTR AllocBytes(uint32_t len) {
    // Lengths above the cap return null before anything is charged or allocated.
    if (len > 0x3FFFFFF0u) return nullptr;
    const size_t bytes = BstrBlockBytes(len);
    // The charge is taken before malloc; if malloc then fails, the same amount is credited back so
    // the count stays balanced.
    const bool counted = CountsScriptMemory();
    if (counted && !ChargeScriptMemory(bytes)) return nullptr;
    auto* block = static_cast<uint32_t*>(std::malloc(bytes));
    if (!block) {
        if (counted) CreditScriptMemory(bytes);
        return nullptr;
    }
    // The flag records whether this block was charged, so SysFreeString credits only charged
    // blocks, whatever the counting state is when the string is freed.
    block[0] = counted ? 1 : 0;
    block[1] = len * static_cast<uint32_t>(sizeof(WChar));
    BSTR s = reinterpret_cast<BSTR>(block + 2);
    // Only the terminator is written here; callers fill the characters.
    s[len] = 0;
    return s;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* s, uint32_t len) {
    BSTR r = AllocBytes(len);
    if (!r) return nullptr;
    // A null source yields len zero characters rather than a failure.
    if (s)
        std::memcpy(r, s, len * sizeof(WChar));
    else
        std::memset(r, 0, len * sizeof(WChar));
    return r;
}

BSTR SysAllocStringByteLen(const char* s, uint32_t bytes) {
    // Allocates enough characters to hold the bytes, rounding up: 5 bytes reserve 3 characters.
    // The length word is then set to the exact byte count, so SysStringByteLen reports 5 and
    // SysStringLen reports 5/2 = 2.
    BSTR r = AllocBytes((bytes + 1) / 2);
    if (!r) return nullptr;
    *BstrHeader(r) = bytes;
    char* p = reinterpret_cast<char*>(r);
    if (s)
        std::memcpy(p, s, bytes);
    else
        std::memset(p, 0, bytes);
    // For an odd count, the byte after the data falls inside the rounded-up character and is
    // zeroed; AllocBytes already wrote the full terminator after it.
    if (bytes & 1) p[bytes] = 0;
    return r;
}

BSTR SysAllocString(const OLECHAR* s) {
    // A null pointer gives a null string, whereas the WStringView overload turns a null data
    // pointer into an empty string.
    if (!s) return nullptr;
    return SysAllocStringLen(s, static_cast<uint32_t>(text::Length(s)));
}

BSTR SysAllocString(WStringView s) {
    return SysAllocStringLen(s.data() ? s.data() : u"", static_cast<uint32_t>(s.size()));
}

void SysFreeString(BSTR s) {
    if (!s) return;
    // The byte length is rounded up to characters the same way SysAllocStringByteLen did: 5 bytes
    // give (5+1)/2 = 3 characters, the size the block was charged for.
    uint32_t* block = BstrBlock(s);
    // The block was made for the length it had then (byte strings round up).
    if (block[0]) CreditScriptMemory(BstrBlockBytes((block[1] + 1) / 2));
    std::free(block);
}

uint32_t SysStringLen(BSTR s) {
    // Characters are the byte length divided by the character size, so the last byte of an
    // odd-length byte string is not counted; null reads as length 0.
    return s ? *BstrHeader(s) / sizeof(WChar) : 0;
}
uint32_t SysStringByteLen(BSTR s) {
    return s ? *BstrHeader(s) : 0;
}

bool SysReAllocStringLen(BSTR* ps, const OLECHAR* s, uint32_t len) {
    if (!ps) return false;
    // The new string is made before the old one is freed, so on failure *ps is untouched, and s
    // may point into *ps itself.
    BSTR n = SysAllocStringLen(s, len);
    if (!n) return false;
    SysFreeString(*ps);
    *ps = n;
    return true;
}

bool SysReAllocString(BSTR* ps, const OLECHAR* s) {
    // A null source is treated as an empty string, so the result is never null on success.
    if (!s) s = u"";
    return SysReAllocStringLen(ps, s, static_cast<uint32_t>(text::Length(s)));
}

BSTR AllocBstr(const OLECHAR* s) {
    // These throwing forms turn null input into an empty string and allocation failure into
    // std::bad_alloc, so callers never receive null.
    BSTR r = SysAllocString(s ? s : u"");
    if (!r) throw std::bad_alloc();
    return r;
}

BSTR ReallocBstr(BSTR* ps, const OLECHAR* s) {
    if (!SysReAllocString(ps, s)) throw std::bad_alloc();
    return *ps;
}

// ---------------------------------------------------------------- basics

HRESULT VariantClearOwned(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // Taken before vt is overwritten, because the check reads the type.
    const bool pointer = VariantHoldsPointer(v);
    // A by-reference variant does not own its target, so only the tag and pointer words are reset.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (v->parray) {
                HRESULT hr = SafeArrayDestroy(v->parray);
                // If destroying the array fails, the variant is returned unchanged, with its type
                // and array still set.
                if (FAILED(hr)) return hr;
            }
        } else {
            switch (v->vt) {
                case VT_BSTR:
                    SysFreeString(v->bstrVal);
                    break;
                case VT_DISPATCH:
                    if (v->pdispVal) v->pdispVal->Release();
                    break;
                case VT_UNKNOWN:
                    if (v->punkVal) v->punkVal->Release();
                    break;
                default:
                    break;
            }
        }
    }
    // As on the platform, a plain value's bits stay where they were (the
    // program reads a cleared event result's stored value); pointers are
    // zeroed so nothing dangles.
    v->vt = VT_EMPTY;
    // brecVal spans both pointer words at offset 8, so this one store clears any pointer payload.
    if (pointer) v->brecVal = {nullptr, nullptr};
    return S_OK;
}

namespace {

// Lists the by-value types CopyValue can duplicate; VariantCopy rejects any other scalar tag
// before copying.
bool IsKnownScalar(VARTYPE t) {
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// Copies a by-value scalar (owned data duplicated) from a raw value pointer.
HRESULT CopyValue(VARIANT* dst, VARTYPE t, const void* p) {
    // dst starts empty, so an early failure return leaves nothing half-built in it.
    VariantInit(dst);
    // Arrays are deep-copied; a null array is copied as a null array that keeps its array type.
    if (t & VT_ARRAY) {
        SAFEARRAY* copy = nullptr;
        SAFEARRAY* const* src = static_cast<SAFEARRAY* const*>(p);
        if (*src) {
            HRESULT hr = SafeArrayCopy(*src, &copy);
            if (FAILED(hr)) return hr;
        }
        dst->vt = t;
        dst->parray = copy;
        return S_OK;
    }
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_I1:
        case VT_UI1:
            // Copying exactly the payload's width reads the value without assuming the type behind
            // p.
            std::memcpy(&dst->bVal, p, 1);
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            std::memcpy(&dst->iVal, p, 2);
            break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_R4:
            std::memcpy(&dst->lVal, p, 4);
            break;
        case VT_R8:
        case VT_DATE:
        case VT_CY:
        case VT_I8:
        case VT_UI8:
            std::memcpy(&dst->llVal, p, 8);
            break;
        case VT_BSTR: {
            BSTR s = *static_cast<const BSTR*>(p);
            if (s) {
                // Copying by byte length keeps odd-length byte strings exact; a null string stays
                // null.
                dst->bstrVal =
                    SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
                if (!dst->bstrVal) return E_OUTOFMEMORY;
            }
            break;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* u = *static_cast<IUnknown* const*>(p);
            // The AddRef gives dst its own reference, which a later clear releases.
            if (u) u->AddRef();
            dst->punkVal = u;
            break;
        }
        default:
            // Unknown types fail with dst still empty.
            return DISP_E_BADVARTYPE;
    }
    dst->vt = t;
    return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
    if (!dst || !src) return E_INVALIDARG;
    // A self-copy does nothing, since clearing dst first would destroy the source.
    if (dst == src) return S_OK;
    VARIANT tmp;
    // A reference is copied bit for bit: the copy points at the same target and, like the
    // original, owns nothing.
    if (src->vt & VT_BYREF) {
        VariantInit(&tmp);
        tmp = *src;
    } else if (src->vt == VT_VARIANT) {
        return DISP_E_BADVARTYPE;
    } else {
        if (!(src->vt & VT_ARRAY) && !IsKnownScalar(src->vt)) return DISP_E_BADVARTYPE;
        // The payload address at offset 8 serves every type; CopyValue decides how many bytes to
        // read.
        HRESULT hr = CopyValue(&tmp, src->vt, &src->llVal);
        if (FAILED(hr)) return hr;
    }
    // The copy is finished in tmp before dst is cleared, so a failed copy leaves dst as it was.
    VariantClear(dst);
    *dst = tmp;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src) {
    if (!dst || !src) return E_INVALIDARG;
    // src is replaced by VariantDeref's result; null there is an error.
    src = VariantDeref(src);
    if (!src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) {
        if (dst == src) return S_OK;
        return VariantCopy(dst, src);
    }
    if (!src->byref) return E_INVALIDARG;
    VARIANT tmp;
    // The referenced value is copied by value with the reference bit cleared: VT_BYREF|VT_I4
    // pointing at 7 becomes VT_I4 holding 7.
    HRESULT hr = CopyValue(&tmp, src->vt & ~VT_BYREF, src->byref);
    if (FAILED(hr)) return hr;
    // When dst is the reference itself it is simply overwritten, since the reference owned
    // nothing.
    if (dst != src) VariantClear(dst);
    *dst = tmp;
    return S_OK;
}

// ---------------------------------------------------------------- dates

namespace {

// Subtracting this from a calendar day number makes 1899-12-30 day 0.
const int64_t kOleEpoch = calendar::DaysFromCivil(1899, 12, 30);
constexpr int64_t kSecondsPerDay = 86400;

int DaysInMonth(int y, int m) {
    return calendar::DaysInMonth(y, m);
}

}  // namespace

bool SplitDate(DATE d, DateSplit* out) {
    // One extra day is allowed at each end so values that round past the limits still split.
    if (!(d >= kMinDate - 1 && d <= kMaxDate + 1)) return false;
    const double whole = std::trunc(d);
    int64_t day = static_cast<int64_t>(whole);
    // The fraction is taken as an absolute value, so time always counts forward from the start of
    // the day. For -1.25 the day is -1 and secs is 21600, giving 06:00 on 1899-12-29.
    int64_t secs = std::llround(std::fabs(d - whole) * kSecondsPerDay);
    // Midnight reached by rounding belongs to the day after, forward in time
    // whatever the sign of the date.
    if (secs >= kSecondsPerDay) {
        secs -= kSecondsPerDay;
        day += 1;
    }
    const calendar::CivilDate date = calendar::CivilFromDays(day + kOleEpoch);
    out->day = day;
    out->year = date.year;
    out->month = date.month;
    out->dayOfMonth = date.day;
    // 1899-12-30 was a Saturday (6).
    out->dayOfWeek = static_cast<int>(((day + 6) % 7 + 7) % 7);
    // For example, secs 45296 gives 45296/3600 = 12 hours, 2096/60 = 34 minutes and 56 seconds.
    out->hour = static_cast<int>(secs / 3600);
    out->minute = static_cast<int>(secs / 60 % 60);
    out->second = static_cast<int>(secs % 60);
    return true;
}

DATE JoinDate(int64_t day, int64_t seconds) {
    // The carry is floor division, so negative seconds borrow from the day: -3600 gives carry -1
    // and a remainder of 82800, which is 23:00 on the previous day.
    const int64_t carry = seconds >= 0 ? seconds / kSecondsPerDay
                                       : -((kSecondsPerDay - 1 - seconds) / kSecondsPerDay);
    day += carry;
    const double t = static_cast<double>(seconds - carry * kSecondsPerDay) / kSecondsPerDay;
    // For negative days the fraction is subtracted, mirroring SplitDate's absolute fraction: day 5
    // with 90000 seconds gives 6 + 3600/86400.
    return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out) {
    // Carry months into years first, then days through the calendar.
    const int64_t m = static_cast<int64_t>(month) - 1;
    // (m - 11) / 12 is floor division for negative m: month 0 gives m = -1 and a carry of -1 year;
    // month 13 gives +1. The range check uses this carried year y.
    const int64_t y = year + (m >= 0 ? m / 12 : (m - 11) / 12);
    if (y < 100 || y > 9999 + 1) return false;
    // DaysFromCivil receives the raw year, month and day; the range check above used the carried
    // year.
    const int64_t days = calendar::DaysFromCivil(year, month, day) - kOleEpoch;
    const int64_t secs =
        static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
    const DATE r = JoinDate(days, secs);
    // The final check covers days and seconds that carried the result past the supported range.
    if (r < kMinDate || r > kMaxDate) return false;
    *out = r;
    return true;
}

bool SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* out) {
    if (!st || !out) return false;
    // Every field is checked before conversion so out-of-range values fail instead of carrying;
    // the day is checked against the month's real length, so February 29 passes only in leap
    // years.
    if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wYear < 100 || st->wYear > 9999)
        return false;
    return DateFromParts(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, out);
}

bool VariantTimeToSystemTime(DATE d, SYSTEMTIME* out) {
    DateSplit p;
    // The upper bound allows one second past kMaxDate, covering values that rounding pushes over
    // the limit.
    if (!out || !(d >= kMinDate && d <= kMaxDate + 1.0 / 86400) || !SplitDate(d, &p)) return false;
    // Values at the very edges can still split into a year outside 100..9999, which SYSTEMTIME
    // does not accept here.
    if (p.year < 100 || p.year > 9999) return false;
    out->wYear = static_cast<uint16_t>(p.year);
    out->wMonth = static_cast<uint16_t>(p.month);
    out->wDay = static_cast<uint16_t>(p.dayOfMonth);
    out->wDayOfWeek = static_cast<uint16_t>(p.dayOfWeek);
    out->wHour = static_cast<uint16_t>(p.hour);
    out->wMinute = static_cast<uint16_t>(p.minute);
    out->wSecond = static_cast<uint16_t>(p.second);
    // SplitDate rounds to whole seconds, so milliseconds are always zero.
    out->wMilliseconds = 0;
    return true;
}

WString FormatDate(DATE d) {
    DateSplit p;
    if (!SplitDate(d, &p)) return WString();
    WString out;
    // Day 0 prints only the time, and a date with zero time prints only the date. So 2.5 gives
    // "1/1/1900 12:00:00 PM", 0 gives "12:00:00 AM" and 2 gives "1/1/1900".
    if (p.day != 0)
        out = text::Format(u"%d/%d/%d", p.month, p.dayOfMonth, static_cast<int>(p.year));
    if (p.day == 0 || p.hour || p.minute || p.second) {
        // Hours 0 and 12 both show as 12, with AM below noon and PM from noon on.
        const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        if (!out.empty()) out += u' ';
        out +=
            text::Format(u"%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? u"AM" : u"PM");
    }
    return out;
}

// ---------------------------------------------------------------- numbers as text

WString FormatR8(double d) {
    // NaN and the infinities get fixed spellings; finite values use 15 significant digits, and any
    // lower-case e from DoubleToText becomes E.
    if (std::isnan(d)) return u"-1.#IND";
    if (std::isinf(d)) return d > 0 ? u"1.#INF" : u"-1.#INF";
    WString s = text::DoubleToText(d, 15);
    for (auto& c : s)
        if (c == u'e') c = u'E';
    return s;
}

WString FormatR4(float f) {
    // Single precision uses 7 digits; non-finite values go to FormatR8 for the same special
    // spellings.
    if (std::isnan(f) || std::isinf(f)) return FormatR8(f);
    WString s = text::DoubleToText(f, 7);
    for (auto& c : s)
        if (c == u'e') c = u'E';
    return s;
}

WString FormatCy(CY c) {
    int64_t v = c.int64;
    bool neg = v < 0;
    // The magnitude is taken through unsigned negation so the most negative value needs no signed
    // overflow. Currency is scaled by 10000: -12345 gives "1" and fraction 2345, so "-1.2345".
    uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    WString s = text::IntToText(static_cast<long long>(mag / 10000));
    uint64_t frac = mag % 10000;
    if (frac) {
        WString f = text::Format(u"%04u", static_cast<unsigned>(frac));
        while (!f.empty() && f.back() == u'0') f.pop_back();
        s += u'.';
        s += f;
    }
    return neg ? u"-" + s : s;
}

namespace {

bool IsSpace(WChar c) {
    // The no-break space counts as a blank along with the ASCII whitespace.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0;
}

WStringView TrimView(WStringView s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool ParseNumber(WStringView in, double* out) {
    WStringView s = TrimView(in);
    if (s.empty()) return false;
    // &H and &O prefixes read hex and octal; at most 8 hex or 11 octal digits are allowed, and the
    // value must still fit in 32 bits because 11 octal digits can exceed it.
    if (s.size() >= 2 && s[0] == u'&') {
        int base = (s[1] == u'H' || s[1] == u'h') ? 16 : (s[1] == u'O' || s[1] == u'o') ? 8 : 0;
        if (!base) return false;
        WStringView digits = s.substr(2);
        if (digits.empty() || digits.size() > (base == 16 ? 8u : 11u)) return false;
        uint64_t v = 0;
        for (WChar c : digits) {
            int dv = text::HexDigit(c);
            if (dv < 0 || dv >= base) return false;
            v = v * base + dv;
        }
        if (v > 0xFFFFFFFFu) return false;
        // Hex and octal literals are 32-bit patterns: &HFFFFFFFF is -1.
        *out = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    std::u16string buf;
    size_t i = 0;
    if (s[i] == u'+' || s[i] == u'-') buf += s[i++];
    bool digits = false;
    for (; i < s.size(); ++i) {
        WChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            buf += c;
            digits = true;
        } else if (c == u',' && digits && i + 1 < s.size() && s[i + 1] >= u'0' &&
                   s[i + 1] <= u'9') {
            // A comma is dropped only between digits, after at least one digit: "1,234" reads as
            // 1234, while ",5" and "1,,2" fail.
            continue;  // grouping
        } else {
            break;
        }
    }
    if (i < s.size() && s[i] == u'.') {
        buf += u'.';
        for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            buf += s[i];
            digits = true;
        }
    }
    if (!digits) return false;
    // D is accepted as an exponent marker like E and rewritten as e for ParseDouble; a marker with
    // no exponent digits fails.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        size_t j = i + 1;
        std::u16string exp = u"e";
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exp += s[j++];
        size_t start = j;
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') exp += s[j++];
        if (j == start) return false;
        buf += exp;
        i = j;
    }
    if (i != s.size()) return false;
    size_t used = 0;
    double v = text::ParseDouble(buf, &used);
    // The whole rebuilt text must be consumed, so anything ParseDouble stops short of is rejected.
    if (used != buf.size()) return false;
    *out = v;
    return true;  // may be infinite: the caller reports the overflow
}

namespace {

int MonthFromName(WStringView w) {
    static const char16_t* const kNames[] = {u"january",   u"february", u"march",    u"april",
                                             u"may",       u"june",     u"july",     u"august",
                                             u"september", u"october",  u"november", u"december"};
    // A month name may be any case-insensitive prefix of at least three letters: "Sep" and "sept"
    // give 9. "ma" is too short, and "januaryx" is longer than the name, so both give 0.
    if (w.size() < 3) return 0;
    WString lw = text::ToLower(w);
    for (int m = 0; m < 12; ++m) {
        WStringView n(kNames[m]);
        if (lw.size() <= n.size() && n.substr(0, lw.size()) == lw) return m + 1;
    }
    return 0;
}

// value and digits are set only for numbers; digits keeps leading zeros, so "05" counts as two
// digits for the year rule.
struct DateToken {
    enum Kind { kNumber, kWord, kSep } kind;
    WString text;
    int value = 0;
    int digits = 0;
};

}  // namespace

bool ParseDate(WStringView in, DATE* out) {
    WStringView s = TrimView(in);
    if (s.empty()) return false;
    std::vector<DateToken> toks;
    // Tokens are numbers, letter runs and the separators / - : , . with blanks skipped; any other
    // character rejects the whole string.
    for (size_t i = 0; i < s.size();) {
        WChar c = s[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c >= u'0' && c <= u'9') {
            DateToken t{DateToken::kNumber, {}};
            long long v = 0;
            while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
                v = v * 10 + (s[i] - u'0');
                // Numbers are capped while they accumulate, so the later conversion to int cannot
                // overflow.
                if (v > 100000) return false;
                t.text += s[i++];
            }
            t.value = static_cast<int>(v);
            t.digits = static_cast<int>(t.text.size());
            toks.push_back(t);
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            DateToken t{DateToken::kWord, {}};
            while (i < s.size() &&
                   ((s[i] >= u'a' && s[i] <= u'z') || (s[i] >= u'A' && s[i] <= u'Z')))
                t.text += s[i++];
            toks.push_back(t);
        } else if (c == u'/' || c == u'-' || c == u':' || c == u',' || c == u'.') {
            toks.push_back(DateToken{DateToken::kSep, WString(1, c)});
            ++i;
        } else {
            return false;
        }
    }
    // Time: n ':' n [':' n] [AM|PM], or n AM|PM.
    int hour = -1, minute = 0, second = 0;
    std::vector<DateToken> rest;
    for (size_t i = 0; i < toks.size(); ++i) {
        auto isNum = [&](size_t k) {
            return k < toks.size() && toks[k].kind == DateToken::kNumber;
        };
        auto isSep = [&](size_t k, char16_t c) {
            return k < toks.size() && toks[k].kind == DateToken::kSep && toks[k].text[0] == c;
        };
        auto ampm = [&](size_t k) -> int {
            if (k >= toks.size() || toks[k].kind != DateToken::kWord) return 0;
            WString w = text::ToLower(toks[k].text);
            if (w == u"am" || w == u"a") return 1;
            if (w == u"pm" || w == u"p") return 2;
            return 0;
        };
        // The first number followed by ':' or an AM/PM word starts the time; only one time is
        // taken.
        if (hour < 0 && isNum(i) && (isSep(i + 1, u':') || ampm(i + 1))) {
            hour = toks[i].value;
            size_t k = i + 1;
            if (isSep(k, u':')) {
                if (!isNum(k + 1)) return false;
                minute = toks[k + 1].value;
                k += 2;
                if (isSep(k, u':')) {
                    if (!isNum(k + 1)) return false;
                    second = toks[k + 1].value;
                    k += 2;
                }
            }
            if (int ap = ampm(k)) {
                // With AM or PM the hour must be 1..12; 12 AM becomes 0 and 1 PM becomes 13, so
                // "3:05 pm" gives 15:05:00.
                if (hour < 1 || hour > 12) return false;
                if (ap == 1 && hour == 12) hour = 0;
                if (ap == 2 && hour != 12) hour += 12;
                ++k;
            }
            if (hour > 23 || minute > 59 || second > 59) return false;
            // Setting i to k - 1 lets the loop's increment land on the first token after the time.
            i = k - 1;
            continue;
        }
        rest.push_back(toks[i]);
    }
    // Date: numbers and at most one month name, separated by / - , . or blanks.
    std::vector<DateToken> parts;
    int monthByName = 0;
    int seps = 0;
    WChar sep = 0;
    for (auto& t : rest) {
        if (t.kind == DateToken::kSep) {
            // A ':' left over outside a time means a malformed time. Mixing / - . is refused
            // unless a month name has already been seen, and commas are skipped.
            if (t.text[0] == u':') return false;
            if (t.text[0] == u'/' || t.text[0] == u'-' || t.text[0] == u'.') {
                if (sep && sep != t.text[0] && !monthByName) return false;
                sep = t.text[0];
                ++seps;
            }
            continue;
        }
        if (t.kind == DateToken::kWord) {
            int m = MonthFromName(t.text);
            if (!m || monthByName) return false;
            monthByName = m;
            parts.push_back(t);
            continue;
        }
        parts.push_back(t);
    }
    int64_t dayIndex = 0;
    if (!parts.empty()) {
        int y = 0, m = 0, d = 0;
        auto year2 = [](const DateToken& t) {
            // Years of one or two digits map to 1930..2029: 29 gives 2029 and 30 gives 1930.
            // "0029" has four digits, stays 29 and fails the range check below.
            if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
            return t.value;
        };
        if (monthByName) {
            std::vector<DateToken> nums;
            size_t namePos = 0;
            for (size_t k = 0; k < parts.size(); ++k) {
                if (parts[k].kind == DateToken::kWord)
                    namePos = k;
                else
                    nums.push_back(parts[k]);
            }
            m = monthByName;
            // A month name with one number takes that number as the day, in the current local
            // year.
            if (nums.size() == 1) {
                d = nums[0].value;
                std::time_t now = std::time(nullptr);
                std::tm tmv{};
                localtime_r(&now, &tmv);
                y = tmv.tm_year + 1900;
            } else if (nums.size() == 2) {
                // "Jan 5 2020", "5 Jan 2020", "2020 Jan 5"
                if (nums[0].digits >= 3 || (namePos == 1 && nums[0].value > 31)) {
                    y = year2(nums[0]);
                    d = nums[1].value;
                } else {
                    d = nums[0].value;
                    y = year2(nums[1]);
                }
            } else {
                return false;
            }
        } else if (parts.size() == 3) {
            // Three numbers are read as Y-M-D when the first has three or more digits or exceeds
            // 31, otherwise as M/D/Y: "12/25/99" gives 1999-12-25 and "2020-1-5" gives 2020-01-05.
            if (parts[0].digits >= 3 || parts[0].value > 31) {  // Y-M-D
                y = year2(parts[0]);
                m = parts[1].value;
                d = parts[2].value;
            } else {  // M/D/Y
                m = parts[0].value;
                d = parts[1].value;
                y = year2(parts[2]);
            }
        } else if (parts.size() == 2 && seps >= 1) {  // M/D of this year
            m = parts[0].value;
            d = parts[1].value;
            std::time_t now = std::time(nullptr);
            std::tm tmv{};
            localtime_r(&now, &tmv);
            y = tmv.tm_year + 1900;
        } else {
            return false;
        }
        // The month and day are validated against the real calendar, so "2/30/2020" fails instead
        // of rolling over.
        if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
        dayIndex = calendar::DaysFromCivil(y, m, d) - kOleEpoch;
    } else if (hour < 0) {
        return false;
    }
    *out = JoinDate(dayIndex, hour < 0 ? 0 : hour * 3600 + minute * 60 + second);
    return true;
}

// ---------------------------------------------------------------- VariantChangeType

namespace {

// A numeric source reduced to one of two exact forms.
struct Number {
    // A value is held in one of three forms: an exact integer in i, a double in d when isInt is
    // false, or currency units in i when isCy is set.
    bool isInt = true;
    int64_t i = 0;
    double d = 0;
    bool isCy = false;  // i holds currency units (value * 10000)
    double AsDouble() const {
        // Currency units are divided back out: 15000 reads as 1.5.
        if (isCy) return static_cast<double>(i) / 10000.0;
        return isInt ? static_cast<double>(i) : d;
    }
};

bool IsNumericVt(VARTYPE t) {
    switch (t) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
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

bool ToNumber(const VARIANT* v, Number* n) {
    // Only the fields of the chosen form are written, so n must start default-constructed, as
    // every caller here does. Types with no numeric reading, such as strings, null and objects,
    // return false.
    switch (v->vt) {
        case VT_EMPTY:
            n->i = 0;
            return true;
        case VT_I1:
            n->i = v->cVal;
            return true;
        case VT_I2:
            n->i = v->iVal;
            return true;
        case VT_BOOL:
            // A true boolean reads as -1, since VARIANT_TRUE has all bits set.
            n->i = v->boolVal;
            return true;
        case VT_I4:
        case VT_INT:
            n->i = v->lVal;
            return true;
        case VT_I8:
            n->i = v->llVal;
            return true;
        case VT_UI1:
            n->i = v->bVal;
            return true;
        case VT_UI2:
            n->i = v->uiVal;
            return true;
        case VT_UI4:
        case VT_UINT:
            n->i = v->ulVal;
            return true;
        case VT_UI8:
            // Unsigned values above the signed 64-bit range fall back to a double, which can lose
            // low bits.
            if (v->ullVal > static_cast<uint64_t>(INT64_MAX)) {
                n->isInt = false;
                n->d = static_cast<double>(v->ullVal);
            } else {
                n->i = static_cast<int64_t>(v->ullVal);
            }
            return true;
        case VT_R4:
            n->isInt = false;
            n->d = v->fltVal;
            return true;
        case VT_R8:
            n->isInt = false;
            n->d = v->dblVal;
            return true;
        case VT_DATE:
            n->isInt = false;
            n->d = v->date;
            return true;
        case VT_CY:
            n->isCy = true;
            n->i = v->cyVal.int64;
            return true;
        default:
            return false;
    }
}

// Round half to even.
double RoundEven(double d) {
    // Rounds half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    double r = std::floor(d);
    double diff = d - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

// Integer value of a number, rounding as the platform does; false on overflow.
bool ToInteger(const Number& n, int64_t lo, int64_t hi, int64_t* out) {
    if (n.isCy) {
        // Currency is rounded on its fractional units, also half to even: 25000 (2.5) gives 2,
        // 35000 gives 4 and -15000 gives -2.
        int64_t q = n.i / 10000, r = n.i % 10000;
        // Half to even on the fractional units.
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        if (r < -5000 || (r == -5000 && (q & 1))) --q;
        if (q < lo || q > hi) return false;
        *out = q;
        return true;
    }
    if (n.isInt) {
        if (n.i < lo || n.i > hi) return false;
        *out = n.i;
        return true;
    }
    if (std::isnan(n.d)) return false;
    double r = RoundEven(n.d);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return false;
    // Doubles at or above 2^63 cannot convert to int64 even when hi allows it; values just under
    // INT64_MAX round up to 2^63 as doubles.
    if (r >= 9.2233720368547758e18) return false;
    *out = static_cast<int64_t>(r);
    return true;
}

HRESULT NumberTo(const Number& n, VARTYPE vt, VARIANT* out) {
    int64_t i;
    // out starts empty, so every overflow return leaves it with no type.
    VariantInit(out);
    switch (vt) {
        case VT_I1:
            if (!ToInteger(n, INT8_MIN, INT8_MAX, &i)) return DISP_E_OVERFLOW;
            out->cVal = static_cast<int8_t>(i);
            break;
        case VT_UI1:
            if (!ToInteger(n, 0, UINT8_MAX, &i)) return DISP_E_OVERFLOW;
            out->bVal = static_cast<uint8_t>(i);
            break;
        case VT_I2:
            if (!ToInteger(n, INT16_MIN, INT16_MAX, &i)) return DISP_E_OVERFLOW;
            out->iVal = static_cast<int16_t>(i);
            break;
        case VT_UI2:
            if (!ToInteger(n, 0, UINT16_MAX, &i)) return DISP_E_OVERFLOW;
            out->uiVal = static_cast<uint16_t>(i);
            break;
        case VT_I4:
        case VT_INT:
            if (!ToInteger(n, INT32_MIN, INT32_MAX, &i)) return DISP_E_OVERFLOW;
            out->lVal = static_cast<int32_t>(i);
            break;
        case VT_UI4:
        case VT_UINT:
            if (!ToInteger(n, 0, UINT32_MAX, &i)) return DISP_E_OVERFLOW;
            out->ulVal = static_cast<uint32_t>(i);
            break;
        case VT_I8:
            if (!ToInteger(n, INT64_MIN, INT64_MAX, &i)) return DISP_E_OVERFLOW;
            out->llVal = i;
            break;
        case VT_UI8:
            // Doubles of 2^63 or more take their own path because ToInteger is capped at
            // INT64_MAX; up to 2^64 they fit. Negative values fail through ToInteger's lower bound
            // of 0.
            if (!n.isInt && !n.isCy && n.d >= 9.2233720368547758e18) {
                double r = RoundEven(n.d);
                if (r >= 1.8446744073709552e19) return DISP_E_OVERFLOW;
                out->ullVal = static_cast<uint64_t>(r);
                break;
            }
            if (!ToInteger(n, 0, INT64_MAX, &i)) return DISP_E_OVERFLOW;
            out->ullVal = static_cast<uint64_t>(i);
            break;
        case VT_R4: {
            double d = n.AsDouble();
            // Only finite values beyond float range overflow; infinities and NaN are stored as
            // they are.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
            out->fltVal = static_cast<float>(d);
            break;
        }
        case VT_R8:
            out->dblVal = n.AsDouble();
            break;
        case VT_DATE: {
            double d = n.AsDouble();
            // Day counts outside the supported range, including NaN, fail.
            if (!(d >= kMinDate && d < kMaxDate + 1.0 / 86400)) return DISP_E_OVERFLOW;
            out->date = d;
            break;
        }
        case VT_CY: {
            if (n.isCy) {
                out->cyVal.int64 = n.i;
                break;
            }
            if (n.isInt) {
                // The bounds are checked before scaling by 10000 so the multiplication cannot
                // overflow.
                if (n.i > INT64_MAX / 10000 || n.i < INT64_MIN / 10000) return DISP_E_OVERFLOW;
                out->cyVal.int64 = n.i * 10000;
                break;
            }
            // Doubles are scaled to units and rounded half to even, so 2.5 becomes 25000.
            double r = RoundEven(n.d * 10000.0);
            if (!(r > -9.2233720368547758e18 && r < 9.2233720368547758e18)) return DISP_E_OVERFLOW;
            out->cyVal.int64 = static_cast<int64_t>(r);
            break;
        }
        case VT_BOOL: {
            // Any nonzero value, NaN included, becomes VARIANT_TRUE.
            bool nz = n.isInt || n.isCy ? n.i != 0 : n.d != 0.0;
            out->boolVal = nz ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
    out->vt = vt;
    return S_OK;
}

WString NumberText(const VARIANT* v, uint16_t flags) {
    // Callers pass only numeric types. Booleans print as -1 or 0 unless VARIANT_ALPHABOOL asks for
    // words. Unsigned 64-bit values use to_string because IntToText takes a signed value. The
    // remaining integer types print the n.i that ToNumber stored.
    switch (v->vt) {
        case VT_R4:
            return FormatR4(v->fltVal);
        case VT_R8:
            return FormatR8(v->dblVal);
        case VT_DATE:
            return FormatDate(v->date);
        case VT_CY:
            return FormatCy(v->cyVal);
        case VT_BOOL:
            if (flags & VARIANT_ALPHABOOL) return v->boolVal ? u"True" : u"False";
            return v->boolVal ? u"-1" : u"0";
        case VT_UI8:
            return text::FromLatin1(std::to_string(v->ullVal));
        default: {
            Number n;
            ToNumber(v, &n);
            return text::IntToText(n.i);
        }
    }
}

HRESULT FromText(WStringView s, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    // Date syntax is tried first; otherwise the text is read as a day count, so "2.5" is noon on
    // 1900-01-01.
    if (vt == VT_DATE) {
        DATE d;
        if (ParseDate(s, &d)) {
            out->vt = VT_DATE;
            out->date = d;
            return S_OK;
        }
        double num;
        if (!ParseNumber(s, &num)) return DISP_E_TYPEMISMATCH;
        Number n;
        n.isInt = false;
        n.d = num;
        return NumberTo(n, VT_DATE, out);
    }
    if (vt == VT_BOOL) {
        WStringView t = TrimView(s);
        // "true" or "false", with or without # marks and in any case, are accepted; other text
        // falls through to number parsing, where any nonzero number is true.
        if (text::EqualsNoCase(t, u"true") || text::EqualsNoCase(t, u"#true#")) {
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_TRUE;
            return S_OK;
        }
        if (text::EqualsNoCase(t, u"false") || text::EqualsNoCase(t, u"#false#")) {
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_FALSE;
            return S_OK;
        }
    }
    double num;
    if (!ParseNumber(s, &num)) return DISP_E_TYPEMISMATCH;
    // An infinite parse result such as "1e999" reports overflow rather than a type mismatch.
    if (!std::isfinite(num)) return DISP_E_OVERFLOW;
    Number n;
    n.isInt = false;
    n.d = num;
    return NumberTo(n, vt, out);
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* dst, const VARIANT* srcIn, LCID, uint16_t flags, VARTYPE vt) {
    if (!dst || !srcIn) return E_INVALIDARG;
    // A conversion can never produce a reference.
    if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
    // Read through references.
    VARIANT local;
    VariantInit(&local);
    const VARIANT* src = VariantDeref(srcIn);
    if (!src) return E_INVALIDARG;
    // held owns any copy taken through a reference or a default value, so src stays valid until
    // the function returns.
    ComVariant held;  // keeps a dereferenced or default value alive
    if (src->vt & VT_BYREF) {
        if (!src->byref) return E_INVALIDARG;
        HRESULT hr = VariantCopyInd(&held, src);
        if (FAILED(hr)) return hr;
        src = &held;
    }
    // Objects give their default value unless an object is wanted.
    if ((src->vt == VT_DISPATCH) && vt != VT_DISPATCH && vt != VT_UNKNOWN && vt != VT_VARIANT) {
        if (!src->pdispVal) return DISP_E_TYPEMISMATCH;
        if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
        ComVariant value;
        HRESULT hr = GetDefaultValue(src->pdispVal, &value);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        if (value.vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        held = std::move(value);
        src = &held;
    }
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = S_OK;
    VARTYPE from = src->vt;
    // Asking for VT_VARIANT or the source's own type is a plain deep copy.
    if (vt == VT_VARIANT || vt == from) {
        hr = VariantCopy(&result, src);
    } else if (vt & VT_ARRAY) {
        hr = DISP_E_TYPEMISMATCH;
    } else if (from & VT_ARRAY) {
        hr = DISP_E_TYPEMISMATCH;
    } else if (vt == VT_EMPTY) {
        // result was initialized empty, so an empty target needs no further work.
        hr = S_OK;  // anything can be emptied
    } else if (vt == VT_NULL) {
        // Only an empty value can become null, and null converts to nothing except itself, empty
        // or variant.
        if (from != VT_EMPTY)
            hr = DISP_E_TYPEMISMATCH;
        else
            result.vt = VT_NULL;
    } else if (from == VT_NULL) {
        hr = DISP_E_TYPEMISMATCH;
    } else if (vt == VT_BSTR) {
        if (from == VT_EMPTY) {
            result.vt = VT_BSTR;
            result.bstrVal = SysAllocString(u"");
        } else if (IsNumericVt(from)) {
            result.vt = VT_BSTR;
            result.bstrVal = SysAllocString(NumberText(src, flags));
        } else {
            hr = DISP_E_TYPEMISMATCH;
        }
        // Covers allocation failure in both the empty and the numeric branches.
        if (SUCCEEDED(hr) && !result.bstrVal) hr = E_OUTOFMEMORY;
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (from == VT_EMPTY) {
            result.vt = vt;
            // An empty source becomes a null object pointer of the requested type.
            result.punkVal = nullptr;
        } else if (from == VT_DISPATCH || from == VT_UNKNOWN) {
            if (!src->punkVal) {
                result.vt = vt;
            } else {
                void* p = nullptr;
                // QueryInterface returns a new reference, which result then owns.
                hr = src->punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                  &p);
                if (SUCCEEDED(hr)) {
                    result.vt = vt;
                    result.punkVal = static_cast<IUnknown*>(p);
                } else {
                    hr = DISP_E_TYPEMISMATCH;
                }
            }
        } else {
            hr = DISP_E_TYPEMISMATCH;
        }
    } else if (vt == VT_ERROR) {
        // Error codes come only from 16- and 32-bit integers; the value is stored as the code
        // unchanged.
        if (from == VT_I4 || from == VT_UI4 || from == VT_INT || from == VT_I2 || from == VT_UI2) {
            Number n;
            ToNumber(src, &n);
            result.vt = VT_ERROR;
            result.scode = static_cast<SCODE>(n.i);
        } else {
            hr = DISP_E_TYPEMISMATCH;
        }
    } else if (from == VT_BSTR) {
        hr = FromText(BstrView(src->bstrVal), vt, &result);
    } else {
        Number n;
        if (!ToNumber(src, &n))
            hr = DISP_E_TYPEMISMATCH;
        else
            hr = NumberTo(n, vt, &result);
    }
    // Failure releases anything partly built and leaves dst unchanged; dst is cleared and replaced
    // only after the result is complete.
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    VariantClear(dst);
    *dst = result;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, uint16_t flags, VARTYPE vt) {
    // This form always uses LOCALE_EN_US; VariantChangeTypeEx ignores its locale argument.
    return VariantChangeTypeEx(dst, src, LOCALE_EN_US, flags, vt);
}

// ---------------------------------------------------------------- builders

void VariantFromBool(VARIANT* v, bool b) {
    // Each builder initializes v without releasing what it held, so a v that owns data must be
    // cleared first.
    VariantInit(v);
    v->vt = VT_BOOL;
    v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
void VariantFromDouble(VARIANT* v, double d) {
    VariantInit(v);
    v->vt = VT_R8;
    v->dblVal = d;
}
void VariantFromLong(VARIANT* v, int32_t n) {
    VariantInit(v);
    v->vt = VT_I4;
    v->lVal = n;
}
void VariantFromShort(VARIANT* v, int16_t n) {
    VariantInit(v);
    v->vt = VT_I2;
    v->iVal = n;
}
void VariantFromByte(VARIANT* v, uint8_t n) {
    VariantInit(v);
    v->vt = VT_UI1;
    v->bVal = n;
}
void VariantFromDate(VARIANT* v, DATE d) {
    VariantInit(v);
    v->vt = VT_DATE;
    v->date = d;
}
bool VariantFromSystemTime(VARIANT* v, const SYSTEMTIME* st) {
    DATE d;
    // If the time is rejected, v is left empty and false is returned.
    VariantInit(v);
    if (!SystemTimeToVariantTime(st, &d)) return false;
    VariantFromDate(v, d);
    return true;
}
void VariantFromBstr(VARIANT* v, BSTR s) {
    // The string is stored as given, so v takes ownership of s and a later clear frees it.
    VariantInit(v);
    v->vt = VT_BSTR;
    v->bstrVal = s;
}
void VariantFromString(VARIANT* v, WStringView s) {
    VariantInit(v);
    v->vt = VT_BSTR;
    // The text is copied into a new string; allocation failure throws std::bad_alloc with v typed
    // as a string holding null.
    v->bstrVal = SysAllocString(s);
    if (!v->bstrVal) throw std::bad_alloc();
}
void VariantFromDispatch(VARIANT* v, IDispatch* d) {
    VariantInit(v);
    v->vt = VT_DISPATCH;
    v->pdispVal = d;
    // The AddRef gives v its own reference, which clearing v releases.
    if (d) d->AddRef();
}
