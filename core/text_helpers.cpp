/*
 * Small text and number helpers: number parsing and formatting, other radixes, case-insensitive
 * searching and sorting, lookups in id/name tables ended by a null name, quote-aware counting and
 * replacing, and the centroid of a polygon.
 */
#include "core/text_helpers.h"

#include <algorithm>
#include <cmath>

double RoundToDecimals(double x, int n) {
    double f = std::pow(10.0, n);
    // Halves round toward positive infinity: 2.5 with n=0 gives 3, and -2.5 gives -2.
    return std::floor(x * f + 0.5) / f;
}

bool ParseDouble(const WChar* text, double& value) {
    value = 0;
    if (!text) return false;
    while (*text == u' ' || *text == u'\t') ++text;
    const WChar* end = text;
    value = text::ParseDouble(text, &end);
    if (end == text) return false;
    // A zero result counts only when the text starts with '0'; text that parses to zero any other
    // way is refused.
    if (value == 0 && *text != u'0') return false;
    while (*end == u' ' || *end == u'\t') ++end;
    return *end == 0;
}

int HexTextToInt(WStringView text) {
    uint32_t v = 0;
    for (WChar c : text) {
        const int d = text::HexDigit(c);
        // Reading stops at the first non-hex character, so "1aZ" gives 26; past eight digits only
        // the low 32 bits remain.
        if (d < 0) break;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<int>(v);
}

bool IncrementTrailingNumber(WString& text) {
    if (text.empty() || text.back() < u'0' || text.back() > u'9') return false;
    // Digits carry from the right and the length never grows: "a19" becomes "a20", "a99" becomes
    // "a00".
    for (size_t i = text.size(); i-- > 0;) {
        WChar& c = text[i];
        if (c < u'0' || c > u'9') break;
        if (c != u'9') {
            ++c;
            break;
        }
        c = u'0';
    }
    return true;
}

WString IntToText(int n, int radix) {
    if (radix == 10 || radix < 2 || radix > 36) return text::IntToText(n);
    // Other radixes print the 32-bit pattern of n, so -1 in radix 16 gives "ffffffff".
    uint32_t v = static_cast<uint32_t>(n);
    WString out;
    do {
        int d = v % radix;
        out += static_cast<WChar>(d < 10 ? u'0' + d : u'a' + d - 10);
        v /= radix;
    } while (v);
    std::reverse(out.begin(), out.end());
    return out;
}

int TextToInt(WStringView text) {
    return text::ParseLong(text);
}

WString DoubleToText(double x) {
    return text::Format(u"%.15g", x);
}

WString WidenText(std::string_view text) {
    return text::FromLatin1(text);
}

std::string NarrowText(WStringView text) {
    return text::ToLatin1(text);
}

bool IsNumberChar(WChar ch) {
    return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'.';
}

bool StartsWithNoCase(WStringView text, WStringView prefix) {
    return text.size() >= prefix.size() &&
           text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

double ParseLeadingNumber(const char* text) {
    WString run;
    if (text)
        for (; *text && IsNumberChar(static_cast<unsigned char>(*text)); ++text) run += *text;
    return text::ParseDouble(WStringView(run));
}

const WChar* FindTextNoCase(const WChar* text, const WChar* pattern) {
    if (!text || !*text) return nullptr;
    // An empty pattern matches at the start of a non-empty text; an empty text matches nothing.
    if (!pattern || !*pattern) return text;
    for (const WChar* t = text; *t; ++t) {
        const WChar *a = t, *b = pattern;
        while (*a && *b && text::ToLowerChar(*a) == text::ToLowerChar(*b)) ++a, ++b;
        if (!*b) return t;
        // Once the text runs out mid-match, no later start can hold the whole pattern either.
        if (!*a) break;
    }
    return nullptr;
}

void SortStringArray(std::vector<WString>& array) {
    // Stable, so names equal apart from case keep their order.
    std::stable_sort(array.begin(), array.end(), [](const WString& a, const WString& b) {
        return text::CompareNoCase(a, b) < 0;
    });
}

const WChar* FindNameById(const IdNameEntry* table, int32_t id) {
    // A null table finds nothing, as does a table whose first entry has a null name.
    for (; table && table->name; ++table)
        if (table->id == id) return table->name;
    return nullptr;
}

int32_t FindIdByName(const IdNameEntry* table, WStringView name, bool caseSensitive) {
    for (; table && table->name; ++table)
        if (caseSensitive ? name == table->name : text::EqualsNoCase(name, table->name))
            return table->id;
    return -1;
}

int CountCharOutsideQuotes(WStringView text, WChar ch, bool quotesMatter) {
    int n = 0;
    bool quoted = false;
    for (WChar c : text) {
        // Quote characters only toggle the state and are never counted themselves.
        if (quotesMatter && c == u'"')
            quoted = !quoted;
        else if (c == ch && !quoted)
            ++n;
    }
    return n;
}

WString ReplaceCharOutsideQuotes(WStringView text, WChar ch1, WStringView text1, WChar ch2,
                                 WStringView text2, bool quotesMatter) {
    WString out;
    out.reserve(text.size());
    bool quoted = false;
    for (WChar c : text) {
        if (quotesMatter && c == u'"') {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == ch1) {
            out += text1;
        } else if (!quoted && c == ch2) {
            out += text2;
        } else {
            out += c;
        }
    }
    return out;
}

POINT ComputeCentroid(const POINT* points, int count) {
    if (!points || count < 1) return {};
    if (count == 1) return points[0];
    if (count == 2)
        return {static_cast<LONG>((int64_t(points[0].x) + points[1].x) / 2),
                static_cast<LONG>((int64_t(points[0].y) + points[1].y) / 2)};
    // Wide sums: 32-bit ones overflow once a polygon spans a few thousand
    // pixels, and 64-bit ones near the ends of the coordinate range.
    using Wide = __int128;
    // area2 is twice the signed area, summed over a fan of triangles from the first vertex; each
    // triangle's vertex sum is weighted by its doubled area.
    Wide sx = 0, sy = 0, area2 = 0;
    const POINT& p0 = points[0];
    for (int i = 1; i + 1 < count; ++i) {
        const POINT &p1 = points[i], &p2 = points[i + 1];
        Wide a = Wide(int64_t(p1.x) - p0.x) * (int64_t(p2.y) - p0.y) -
                 Wide(int64_t(p2.x) - p0.x) * (int64_t(p1.y) - p0.y);
        sx += Wide(int64_t(p0.x) + p1.x + p2.x) * a;
        sy += Wide(int64_t(p0.y) + p1.y + p2.y) * a;
        area2 += a;
    }
    // Points that enclose no area give the first point.
    if (area2 == 0) return p0;
    // Example: the square (0,0),(2,0),(2,2),(0,2) gives area2 = 8 and sx = 24, so x = 24/24 = 1.
    // Division truncates toward zero.
    return {static_cast<LONG>(sx / (3 * area2)), static_cast<LONG>(sy / (3 * area2))};
}

bool ParseDocumentNumber(WStringView input, double& value) {
    WString t = text::Trim(input);
    // A comma is taken as the decimal point only when no dot is present: "1,5" gives 1.5, while
    // "1,234.5" keeps its comma and fails because the parse stops short.
    if (t.find(u',') != WString::npos && t.find(u'.') == WString::npos)
        for (auto& c : t)
            if (c == u',') c = u'.';
    if (t.empty()) return false;
    size_t used = 0;
    double v = text::ParseDouble(WStringView(t), &used);
    if (used != t.size()) return false;
    value = v;
    return true;
}
