/*
 * Converts text between UTF-16 units, UTF-8, Latin-1 and code pages, using one iconv descriptor
 * per code page and direction on each thread. It also formats printf-style for both wide and
 * narrow formats through one shared engine: two append callbacks turn the other width's strings
 * into the output's width, and numbers are printed by the C library under the C locale. Decimal
 * and integer parsing is locale-independent: the integer parsers share ScanInteger, the decimal
 * parsers share ParseDecimal, and view forms copy into a terminated buffer first. Case mapping,
 * comparison and trimming finish it.
 */
#include "platform/text/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

namespace text {

namespace {

// Locale objects made once; never installed globally.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

locale_t UnicodeCtype() {
    static locale_t loc = [] {
        // Falls back to the plain C ctype when C.UTF-8 cannot be made, so case mapping still has a
        // locale to use.
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return loc;
}

// Runs snprintf with the C locale on this thread only.
std::string CFormat(const char* spec, ...) __attribute__((format(printf, 1, 2)));
std::string CFormat(const char* spec, ...) {
    // uselocale affects only the calling thread and is undone before returning, so the decimal
    // point is '.' whatever the process locale is.
    locale_t old = uselocale(CLocale());
    char buf[512];
    va_list ap;
    va_start(ap, spec);
    int n = vsnprintf(buf, sizeof buf, spec, ap);
    va_end(ap);
    std::string out;
    // vsnprintf returns the length it needed. If that fits in 512 bytes, the stack copy is used;
    // otherwise the string is sized n+1 for the terminator, formatted again after a fresh
    // va_start, and trimmed to n. A negative return gives an empty string.
    if (n >= 0 && n < static_cast<int>(sizeof buf)) {
        out.assign(buf, n);
    } else if (n >= 0) {
        out.resize(n + 1);
        va_start(ap, spec);
        vsnprintf(out.data(), out.size(), spec, ap);
        va_end(ap);
        out.resize(n);
    }
    uselocale(old);
    return out;
}

// Example: U+00E9 is below 0x800, so it becomes 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
// Surrogate values take the three-byte branch.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// kCpAcp is resolved first. Pages 28591-28606 map to ISO-8859-1 through -16 (28592 gives
// ISO-8859-2), and any other page becomes "CP" plus its number (1252 gives CP1252). The result may
// point into buf, so buf must outlive its use.
const char* IconvName(unsigned cp, char* buf, size_t size) {
    if (cp == kCpAcp) cp = kAnsiCodePage;
    switch (cp) {
        case kCpUtf8:
            return "UTF-8";
        case 20127:
            return "ASCII";
        case 10000:
            return "MACINTOSH";
        case 10029:
            return "MAC-CENTRALEUROPE";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        default:
            break;
    }
    if (cp >= 28591 && cp <= 28606) {
        snprintf(buf, size, "ISO-8859-%u", cp - 28590);
        return buf;
    }
    snprintf(buf, size, "CP%u", cp);
    return buf;
}

// One iconv descriptor per code page and direction, per thread.
struct ConverterCache {
    // The key is (code page, toWide). A failed open is stored as (iconv_t)-1, so it is not retried
    // and the destructor skips it.
    std::map<std::pair<unsigned, bool>, iconv_t> map;
    ~ConverterCache() {
        for (auto& [key, cd] : map)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

iconv_t Converter(unsigned cp, bool toWide) {
    thread_local ConverterCache converters;
    auto& cache = converters.map;
    // kCpAcp is folded into kAnsiCodePage, so both share one cached descriptor.
    auto key = std::make_pair(cp == kCpAcp ? kAnsiCodePage : cp, toWide);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    char buf[32];
    const char* name = IconvName(cp, buf, sizeof buf);
    // With toWide set, the descriptor converts from the page to UTF-16LE; otherwise it converts
    // back. The cache is per thread because a descriptor carries conversion state.
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    cache.emplace(key, cd);
    return cd;
}

bool IsWindows125x(unsigned cp) {
    return cp == kCpAcp || (cp >= 1250 && cp <= 1258);
}

// A byte of 0x80-0x9F that a 125x page leaves undefined (iconv refuses it).
bool IsUndefined125xByte(unsigned cp, unsigned b) {
    // Only bytes 0x80-0x9F on a 125x page (kCpAcp counts as one) are probed; every other byte
    // reports false.
    if (!IsWindows125x(cp) || b < 0x80 || b > 0x9F) return false;
    iconv_t cd = Converter(cp, true);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Resets the cached descriptor before the probe and again after it, so the next user starts
    // from the initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(b)};
    char* ip = in;
    size_t inLeft = 1;
    char16_t unit;
    char* op = reinterpret_cast<char*>(&unit);
    size_t outLeft = sizeof unit;
    // iconv returns -1 when it cannot convert the byte. One UTF-16 unit holds any single-byte
    // result.
    const bool undefined = iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return undefined;
}

bool IsSpaceChar(unsigned c) {
    // Space plus tab through carriage return (0x09-0x0D), in ASCII only.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int DigitValue(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
    // Letters give 10-35. Any other character gives 99, which is at least any base up to 36, so a
    // `< base` test rejects it.
    return 99;
}

// Shared integer scanner: returns the magnitude (saturated at 2^33) and sign.
template <typename Ch>
const Ch* ScanInteger(const Ch* s, int base, uint64_t& mag, bool& neg, bool& any) {
    const Ch* p = s;
    mag = 0;
    neg = false;
    any = false;
    while (IsSpaceChar(static_cast<unsigned>(*p))) ++p;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    // The 0x prefix is skipped only when a hex digit follows it: "0xg" reads the 0 and stops at
    // 'x'.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
    for (; DigitValue(static_cast<unsigned>(*p)) < base; ++p) {
        any = true;
        // Once mag reaches 2^33 it stops growing. It then stays above every 32-bit limit, and
        // mag*36+35 cannot overflow 64 bits.
        if (mag < (uint64_t{1} << 33)) mag = mag * base + DigitValue(static_cast<unsigned>(*p));
    }
    // With no digits, the start is returned, blanks and sign included, so the caller's end pointer
    // does not move.
    return any ? p : s;
}

// The characters a decimal (with the blanks before it) can hold.
bool IsDecimalChar(unsigned c) {
    // Bounds how far ParseDouble copies; any other letter ends the run, so nan, inf and hex forms
    // never reach the parser.
    return IsSpaceChar(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
           c == 'e' || c == 'E';
}

// ---- the formatter, shared by the wide and the narrow forms ----

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // -1 means the width or precision was not given.
    int width = -1, precision = -1;
    enum Len { kNone, kHH, kH, kL, kLL, kBigL, kZ, kJ, kT } len = kNone;
    // Set by l or w and by a single h; they decide the width of %c and %s arguments.
    bool wideForced = false, narrowForced = false;
};

template <typename Out>
void Pad(Out& out, size_t have, const Spec& sp) {
    // Pads only with spaces, counted in output units; the 0 flag does not reach characters or
    // strings.
    if (sp.width > 0 && have < static_cast<size_t>(sp.width))
        out.append(static_cast<size_t>(sp.width) - have, ' ');
}

template <typename Ch, typename Out, typename Wide, typename Narrow>
void FormatImpl(Out& out, const Ch* f, va_list ap, Wide appendWide, Narrow appendNarrow) {
    while (*f) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        const Ch* start = f++;
        // "%%" gives one '%' and consumes no argument.
        if (*f == '%') {
            out += '%';
            ++f;
            continue;
        }
        Spec sp;
        for (;; ++f) {
            if (*f == '-')
                sp.left = true;
            else if (*f == '+')
                sp.plus = true;
            else if (*f == ' ')
                sp.space = true;
            else if (*f == '#')
                sp.alt = true;
            else if (*f == '0')
                sp.zero = true;
            else
                break;
        }
        if (*f == '*') {
            sp.width = va_arg(ap, int);
            // A negative '*' width means left-justify, as in C.
            if (sp.width < 0) sp.left = true, sp.width = -sp.width;
            ++f;
        } else {
            while (*f >= '0' && *f <= '9')
                sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            sp.precision = 0;
            if (*f == '*') {
                // A negative '*' precision stays negative, and every later check tests >= 0, so it
                // acts as absent.
                sp.precision = va_arg(ap, int);
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') sp.precision = sp.precision * 10 + (*f++ - '0');
            }
        }
        // Modifiers are read in a loop. "hh" and "ll" are single modifiers, I64 reads as ll and
        // I32 as none. A lone 'I' ends the loop and is then copied as an unknown conversion.
        for (bool more = true; more;) {
            switch (*f) {
                case 'h':
                    if (f[1] == 'h')
                        sp.len = Spec::kHH, ++f;
                    else
                        sp.len = Spec::kH, sp.narrowForced = true;
                    ++f;
                    break;
                case 'l':
                    if (f[1] == 'l')
                        sp.len = Spec::kLL, ++f;
                    else
                        sp.len = Spec::kL, sp.wideForced = true;
                    ++f;
                    break;
                case 'w':
                    sp.wideForced = true, ++f;
                    break;
                case 'L':
                    sp.len = Spec::kBigL, ++f;
                    break;
                case 'z':
                    sp.len = Spec::kZ, ++f;
                    break;
                case 'j':
                    sp.len = Spec::kJ, ++f;
                    break;
                case 't':
                    sp.len = Spec::kT, ++f;
                    break;
                case 'I':
                    if (f[1] == '6' && f[2] == '4')
                        sp.len = Spec::kLL, f += 3;
                    else if (f[1] == '3' && f[2] == '2')
                        sp.len = Spec::kNone, f += 3;
                    else
                        more = false;
                    break;
                default:
                    more = false;
            }
        }
        Ch conv = *f;
        // A format that ends inside a spec copies the partial spec as written and stops.
        if (!conv) {
            for (const Ch* p = start; p != f; ++p) out += *p;
            break;
        }
        ++f;
        // Numeric conversions go through the C library in the C locale.
        std::string cs = "%";
        // Rebuilds flags, width and precision as a narrow C spec; a '*' width has already become a
        // number.
        if (sp.left) cs += '-';
        if (sp.plus) cs += '+';
        if (sp.space) cs += ' ';
        if (sp.alt) cs += '#';
        if (sp.zero) cs += '0';
        if (sp.width >= 0) cs += std::to_string(sp.width);
        if (sp.precision >= 0) cs += '.' + std::to_string(sp.precision);
        std::string num;
        switch (conv) {
            case 'd':
            case 'i': {
                long long v;
                switch (sp.len) {
                    case Spec::kHH:
                        v = static_cast<signed char>(va_arg(ap, int));
                        break;
                    case Spec::kH:
                        v = static_cast<short>(va_arg(ap, int));
                        break;
                    case Spec::kL:
                        v = va_arg(ap, long);
                        break;
                    case Spec::kLL:
                        v = va_arg(ap, long long);
                        break;
                    case Spec::kZ:
                    case Spec::kT:
                        v = va_arg(ap, ptrdiff_t);
                        break;
                    case Spec::kJ:
                        v = va_arg(ap, intmax_t);
                        break;
                    default:
                        v = va_arg(ap, int);
                }
                // Every signed size is widened to long long and printed with %lld. Example: %hhd
                // of 300 casts to signed char 44 and prints "44".
                num = CFormat((cs + "lld").c_str(), v);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v;
                switch (sp.len) {
                    case Spec::kHH:
                        v = static_cast<unsigned char>(va_arg(ap, unsigned));
                        break;
                    case Spec::kH:
                        v = static_cast<unsigned short>(va_arg(ap, unsigned));
                        break;
                    case Spec::kL:
                        v = va_arg(ap, unsigned long);
                        break;
                    case Spec::kLL:
                        v = va_arg(ap, unsigned long long);
                        break;
                    case Spec::kZ:
                    case Spec::kT:
                        v = va_arg(ap, size_t);
                        break;
                    case Spec::kJ:
                        v = va_arg(ap, uintmax_t);
                        break;
                    default:
                        v = va_arg(ap, unsigned);
                }
                // Example: "%#08x" becomes "%#08llx" after the argument is widened to unsigned
                // long long.
                num = CFormat((cs + "ll" + static_cast<char>(conv)).c_str(), v);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (sp.len == Spec::kBigL)
                    num = CFormat((cs + 'L' + static_cast<char>(conv)).c_str(),
                                  va_arg(ap, long double));
                else
                    num = CFormat((cs + static_cast<char>(conv)).c_str(), va_arg(ap, double));
                break;
            case 'p':
                // %p uses none of the spec's flags, width or precision.
                num = CFormat("%p", va_arg(ap, void*));
                break;
            case 'n':
                (void)va_arg(ap, void*);
                break;  // never written
            case 'c':
            case 'C': {
                unsigned v = va_arg(ap, unsigned);
                // %c is the format's own width unless forced; %C the other one.
                bool wide = (conv == 'c') == (sizeof(Ch) == 2);
                if (sp.wideForced) wide = true;
                if (sp.narrowForced) wide = false;
                // Wide characters keep 16 bits and narrow ones 8.
                WChar w = wide ? static_cast<WChar>(v & 0xFFFF) : static_cast<WChar>(v & 0xFF);
                if (!sp.left) Pad(out, 1, sp);
                // Only a narrow char in narrow output is appended as a raw byte. Everything else
                // goes through appendWide: a narrow byte becomes the unit of the same value, and a
                // wide char in narrow output is encoded as UTF-8.
                if (!wide && sizeof(Ch) == 1)
                    out += static_cast<Ch>(v & 0xFF);
                else
                    appendWide(out, WStringView(&w, 1));
                if (sp.left) Pad(out, 1, sp);
                break;
            }
            case 's':
            case 'S': {
                bool wide = (conv == 's') == (sizeof(Ch) == 2);
                if (sp.wideForced) wide = true;
                if (sp.narrowForced) wide = false;
                const void* p = va_arg(ap, const void*);
                size_t before = out.size();
                if (wide) {
                    WStringView v =
                        p ? WStringView(static_cast<const WChar*>(p)) : WStringView(u"(null)");
                    // Precision truncates in source units, before any conversion.
                    if (sp.precision >= 0 && v.size() > static_cast<size_t>(sp.precision))
                        v = v.substr(0, sp.precision);
                    // Width is counted in output units: in a narrow format a wide string counts
                    // its UTF-8 bytes, and a narrow string counts its bytes.
                    size_t units = sizeof(Ch) == 2 ? v.size() : ToUtf8(v).size();
                    if (!sp.left) Pad(out, units, sp);
                    appendWide(out, v);
                } else {
                    std::string_view v = p ? std::string_view(static_cast<const char*>(p))
                                           : std::string_view("(null)");
                    if (sp.precision >= 0 && v.size() > static_cast<size_t>(sp.precision))
                        v = v.substr(0, sp.precision);
                    if (!sp.left) Pad(out, v.size(), sp);
                    appendNarrow(out, v);
                }
                // Left-justified padding counts what was actually appended.
                if (sp.left) Pad(out, out.size() - before, sp);
                break;
            }
            default:
                // Unknown conversion: copy it as written.
                for (const Ch* p = start; p != f; ++p) out += *p;
                // continue skips the number copy below; the conversion itself consumes no
                // argument.
                continue;
        }
        // num is ASCII from the C library and is widened unit by unit.
        for (char c : num) out += static_cast<Ch>(c);
    }
}

}  // namespace

// ---------------------------------------------------------------- UTF-8

bool DecodeUtf8(const char*& p, const char* end, char32_t& cp) {
    // n is the number of continuation bytes. Lead bytes C0, C1 and F5-FF, and stray continuation
    // bytes, give -1.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const unsigned c = u[0];
    const int n = c >= 0xF0 && c <= 0xF4   ? 3
                  : c >= 0xE0 && c <= 0xEF ? 2
                  : c >= 0xC2 && c <= 0xDF ? 1
                                           : -1;
    // A sequence needs n+1 bytes before end. On any failure p moves exactly one byte, so the
    // caller emits one replacement per bad byte and resynchronises.
    if (n < 0 || end - p <= n) {
        ++p;
        return false;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for n = 1, 2 or 3. Example:
    // C3 A9 gives (0x03<<6)|0x29 = 0xE9.
    uint32_t v = c & (0x3F >> n);
    for (int i = 1; i <= n; ++i) {
        if ((u[i] & 0xC0) != 0x80) {
            ++p;
            return false;
        }
        v = (v << 6) | (u[i] & 0x3F);
    }
    // Overlong forms are refused; surrogates (CESU-8) are kept as units.
    if ((n == 2 && v < 0x800) || (n == 3 && (v < 0x10000 || v > 0x10FFFF))) {
        ++p;
        return false;
    }
    p += n + 1;
    cp = v;
    return true;
}

void AppendCodePoint(WString& out, char32_t cp) {
    // Example: U+1F600 minus 0x10000 is 0xF600, giving D800+0x3D = D83D and DC00+0x200 = DE00.
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out += static_cast<WChar>(0xD800 + (cp >> 10));
        out += static_cast<WChar>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<WChar>(cp);
    }
}

WString FromUtf8(std::string_view s) {
    // Never more units than bytes: a 4-byte sequence gives two units, every
    // other sequence or refused byte one.
    WString out(s.size(), u'\0');
    WChar* o = out.data();
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
        // Eight ASCII bytes at a time.
        uint64_t word;
        // memcpy avoids a misaligned read, and the mask tests the top bit of all eight bytes at
        // once.
        if (e - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            for (int i = 0; i < 8; ++i) o[i] = static_cast<WChar>(p[i]);
            o += 8;
            p += 8;
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            *o++ = static_cast<WChar>(*p++);
            continue;
        }
        char32_t cp;
        // A refused byte becomes U+FFFD and decoding resumes at the next byte.
        if (!DecodeUtf8(p, e, cp)) {
            *o++ = u'\uFFFD';
        } else if (cp > 0xFFFF) {
            cp -= 0x10000;
            *o++ = static_cast<WChar>(0xD800 + (cp >> 10));
            *o++ = static_cast<WChar>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<WChar>(cp);
        }
    }
    // Shrinks the buffer to the units actually written.
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string ToUtf8(WStringView s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // Only a high surrogate followed by a low one is combined. A lone surrogate is written as
        // a three-byte sequence, which DecodeUtf8 accepts back.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // Example: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

WString FromLatin1(std::string_view s) {
    WString out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
    return out;
}

std::string ToLatin1(WStringView s) {
    std::string out(s.size(), '\0');
    // Units above 0xFF become '?'.
    for (size_t i = 0; i < s.size(); ++i) out[i] = s[i] > 0xFF ? '?' : static_cast<char>(s[i]);
    return out;
}

// ---------------------------------------------------------------- code pages

bool IsCodePageSupported(unsigned codePage) {
    // Opening a descriptor is the test; the outcome is cached either way.
    return Converter(codePage, true) != reinterpret_cast<iconv_t>(-1);
}

WString FromCodePage(std::string_view bytes, unsigned codePage, bool* ok) {
    if (ok) *ok = true;
    // UTF-8 uses the decoder above rather than iconv. A page iconv cannot open falls back to
    // Latin-1 and reports false through ok.
    if (codePage == kCpUtf8) return FromUtf8(bytes);
    iconv_t cd = Converter(codePage, true);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (ok) *ok = false;
        return FromLatin1(bytes);
    }
    // The descriptor is reused across calls on this thread, so its state is reset first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    WString out;
    out.reserve(bytes.size());
    // iconv's input pointer is non-const; it only reads through it.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char16_t buf[256];
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buf);
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Output produced before an error is kept; the byte count is halved to get units.
        out.append(buf, (sizeof buf - oLeft) / 2);
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer is full: the loop continues with a fresh one.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence): replace one byte. The
            // 125x pages leave a few bytes of 0x80-0x9F undefined; the platform
            // passes those through as the control units of the same value, so
            // they survive a read and write.
            const auto b = static_cast<unsigned char>(*in);
            out += IsWindows125x(codePage) && b >= 0x80 && b <= 0x9F ? static_cast<WChar>(b)
                                                                     : u'\uFFFD';
            ++in;
            --inLeft;
            // Resets the state after the skipped byte so the next sequence decodes from scratch.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush: the 1255 and 1258 converters hold the last letter back in
    // case a combining mark follows it.
    char* o = reinterpret_cast<char*>(buf);
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, (sizeof buf - oLeft) / 2);
    return out;
}

std::string ToCodePage(WStringView s, unsigned codePage, bool* lossless) {
    if (lossless) *lossless = true;
    if (codePage == kCpUtf8) return ToUtf8(s);
    iconv_t cd = Converter(codePage, false);
    // The Latin-1 fallback is lossless only when no unit exceeds 0xFF.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::string r = ToLatin1(s);
        if (lossless) {
            for (WChar c : s)
                if (c > 0xFF) *lossless = false;
        }
        return r;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(s.size());
    char* in = reinterpret_cast<char*>(const_cast<WChar*>(s.data()));
    // Input is counted in bytes, two per unit.
    size_t inLeft = s.size() * 2;
    char buf[512];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, sizeof buf - oLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // The failing unit, read little-endian from the input bytes.
            auto u = static_cast<uint16_t>(static_cast<unsigned char>(in[0]) |
                                           (static_cast<unsigned char>(in[1]) << 8));
            // A unit in 0x80-0x9F is written back as one byte only if the page leaves that byte
            // undefined.
            if (IsUndefined125xByte(codePage, u)) {
                // The reverse of the pass-through in FromCodePage.
                out += static_cast<char>(u);
                in += 2;
                inLeft -= 2;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            out += '?';
            if (lossless) *lossless = false;
            // An unmappable high surrogate with two more units behind it skips the pair, so one
            // '?' stands for the whole character; skip never exceeds what is left.
            size_t skip = (u >= 0xD800 && u < 0xDC00 && inLeft >= 4) ? 4 : 2;
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush any shift state.
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, sizeof buf - oLeft);
    return out;
}

// ---------------------------------------------------------------- formatting

WString FormatV(const WChar* fmt, va_list ap) {
    WString out;
    va_list copy;
    // FormatImpl takes the va_list by value and reads from it. The copy leaves the caller's ap
    // untouched, and narrow strings in a wide format are decoded as UTF-8.
    va_copy(copy, ap);
    FormatImpl<WChar>(
        out, fmt, copy, [](WString& o, WStringView v) { o.append(v); },
        [](WString& o, std::string_view v) { o += FromUtf8(v); });
    va_end(copy);
    return out;
}

WString Format(const WChar* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    WString r = FormatV(fmt, ap);
    va_end(ap);
    return r;
}

std::string FormatAV(const char* fmt, va_list ap) {
    std::string out;
    va_list copy;
    va_copy(copy, ap);
    // Wide strings and characters in a narrow format are encoded as UTF-8.
    FormatImpl<char>(
        out, fmt, copy, [](std::string& o, WStringView v) { o += ToUtf8(v); },
        [](std::string& o, std::string_view v) { o.append(v); });
    va_end(copy);
    return out;
}

std::string FormatA(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string r = FormatAV(fmt, ap);
    va_end(ap);
    return r;
}

WString DoubleToText(double v, int precision) {
    // %g in the C locale gives ASCII, so Latin-1 widening is exact. Example: 1234567.0 at
    // precision 3 gives "1.23e+06".
    return FromLatin1(CFormat("%.*g", precision, v));
}

WString IntToText(long long v) {
    return FromLatin1(std::to_string(v));
}

// ---------------------------------------------------------------- parsing

namespace {
// The one decimal parser: the C syntax without nan, inf or hex digits, after
// blanks, at the start of [s, e). *used is 0 when there is no number. The
// library reads the number where it stands (it stops where the syntax
// does); it gives the numbers out of range as infinity or zero, where the C
// library's conversion gives those (as the C library does, to the bit).
double ParseDecimal(const char* s, const char* e, size_t* used) {
    const char* p = s;
    while (p < e && IsSpaceChar(static_cast<unsigned char>(*p))) ++p;
    // digits points past one optional sign.
    const char* digits = p < e && (*p == '+' || *p == '-') ? p + 1 : p;
    *used = 0;
    // Text that does not start with a digit or '.' is rejected with used 0, so "e5", "+" and "nan"
    // give 0.
    if (digits == e || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return 0.0;
    // from_chars refuses a leading '+', so it is skipped; '-' is kept. A lone "." then fails as
    // invalid_argument.
    const char* from = *p == '+' ? digits : p;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(from, e, v);
    if (ec == std::errc::invalid_argument) return 0.0;
    *used = static_cast<size_t>(ptr - s);
    if (ec == std::errc()) return v;
    // Here ec is result_out_of_range, and from_chars leaves v unset. strtod_l re-reads exactly the
    // text from_chars took to give infinity or zero.
    return strtod_l(std::string(from, ptr).c_str(), nullptr, CLocale());
}
}  // namespace

double ParseDouble(const WChar* s, const WChar** end) {
    // Only ASCII can be part of a number: it narrows unit by unit.
    size_t n = 0;
    while (IsDecimalChar(static_cast<unsigned>(s[n]))) ++n;
    // Numbers up to 64 characters are narrowed on the stack. Each unit is one byte, so used counts
    // units as well.
    char local[64];
    std::string heap;
    char* buf = local;
    if (n > sizeof local) {
        heap.resize(n);
        buf = heap.data();
    }
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(s[i]);
    size_t used = 0;
    const double v = ParseDecimal(buf, buf + n, &used);
    if (end) *end = s + used;
    return v;
}

double ParseDoubleA(const char* s, const char** end) {
    size_t n = 0;
    while (IsDecimalChar(static_cast<unsigned char>(s[n]))) ++n;
    size_t used = 0;
    const double v = ParseDecimal(s, s + n, &used);
    if (end) *end = s + used;
    return v;
}

double ParseDoubleA(std::string_view s, size_t* used) {
    size_t taken = 0;
    // A view already has its end, so it is parsed in place.
    const double v = ParseDecimal(s.data(), s.data() + s.size(), &taken);
    if (used) *used = taken;
    return v;
}

namespace {
// A view form of a parser taking a terminated text: the view is copied to
// give it its terminator.
template <typename Parse>
auto ParseView(WStringView s, size_t* used, Parse parse) {
    // Short texts (every number) are copied onto the stack.
    WChar local[64];
    WString heap;
    const WChar* z = local;
    // Strictly less than 64 leaves room for the terminator.
    if (s.size() < std::size(local)) {
        std::copy(s.begin(), s.end(), local);
        local[s.size()] = u'\0';
    } else {
        heap.assign(s);
        z = heap.c_str();
    }
    const WChar* end = z;
    const auto v = parse(z, &end);
    // end - z counts the units taken from the copy, which equals the count in s.
    if (used) *used = static_cast<size_t>(end - z);
    return v;
}
}  // namespace

double ParseDouble(WStringView s, size_t* used) {
    return ParseView(s, used, [](const WChar* p, const WChar** e) { return ParseDouble(p, e); });
}

int32_t ParseLong(const WChar* s, const WChar** end, int base) {
    uint64_t mag;
    bool neg, any;
    const WChar* p = ScanInteger(s, base, mag, neg, any);
    if (end) *end = p;
    if (!any) return 0;
    // Results are clamped to the int32 range. Example: "-2147483648" gives mag 2^31 and returns
    // INT32_MIN, "99999999999" returns INT32_MAX, and text with no digits returns 0 with end at s.
    if (neg)
        return mag > uint64_t{1} << 31 ? INT32_MIN
                                       : static_cast<int32_t>(-static_cast<int64_t>(mag));
    return mag > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mag);
}

int32_t ParseLong(WStringView s, size_t* used, int base) {
    return ParseView(s, used,
                     [base](const WChar* p, const WChar** e) { return ParseLong(p, e, base); });
}

uint32_t ParseULong(const WChar* s, const WChar** end, int base) {
    uint64_t mag;
    bool neg, any;
    const WChar* p = ScanInteger(s, base, mag, neg, any);
    if (end) *end = p;
    if (!any) return 0;
    // A magnitude above UINT32_MAX saturates even when negative. Otherwise a minus wraps modulo
    // 2^32, so "-1" gives 0xFFFFFFFF.
    if (mag > UINT32_MAX) return UINT32_MAX;
    return neg ? static_cast<uint32_t>(0u - static_cast<uint32_t>(mag))
               : static_cast<uint32_t>(mag);
}

uint32_t ParseULong(WStringView s, size_t* used, int base) {
    return ParseView(s, used,
                     [base](const WChar* p, const WChar** e) { return ParseULong(p, e, base); });
}

// ---------------------------------------------------------------- case

WChar ToLowerChar(WChar c) {
    // ASCII is mapped without the locale. Surrogate halves are left alone, and a result that does
    // not fit 16 bits keeps c.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<WChar>(c + 32) : c;
    if (c >= 0xD800 && c < 0xE000) return c;
    wint_t r = towlower_l(c, UnicodeCtype());
    return r > 0xFFFF ? c : static_cast<WChar>(r);
}

WChar ToUpperChar(WChar c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<WChar>(c - 32) : c;
    if (c >= 0xD800 && c < 0xE000) return c;
    wint_t r = towupper_l(c, UnicodeCtype());
    return r > 0xFFFF ? c : static_cast<WChar>(r);
}

WString ToLower(WStringView s) {
    WString r(s);
    for (auto& c : r) c = ToLowerChar(c);
    return r;
}

WString ToUpper(WStringView s) {
    WString r(s);
    for (auto& c : r) c = ToUpperChar(c);
    return r;
}

int CompareNoCase(WStringView a, WStringView b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Equal units skip case mapping. Order is by lowered unit value, not by locale collation,
        // and a shorter prefix sorts first.
        if (a[i] == b[i]) continue;
        WChar x = ToLowerChar(a[i]), y = ToLowerChar(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool EqualsNoCase(WStringView a, WStringView b) {
    // The size check runs first, so texts of different lengths are never scanned.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

int CompareNoCaseA(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters are folded; bytes of 0x80 and up compare by unsigned value.
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// ---------------------------------------------------------------- helpers

size_t Length(const WChar* s) {
    size_t n = 0;
    // A null pointer counts as an empty text.
    if (s)
        while (s[n]) ++n;
    return n;
}

bool IsBlank(WChar c) {
    return IsSpaceChar(c);
}

int HexDigit(unsigned c) {
    const int d = DigitValue(c);
    // Non-hex characters give -1 instead of DigitValue's 99.
    return d < 16 ? d : -1;
}

WString TrimLeft(WStringView s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return WString(s.substr(i));
}

WString TrimRight(WStringView s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return WString(s.substr(0, n));
}

WString Trim(WStringView s) {
    return TrimRight(TrimLeft(s));
}

}  // namespace text
