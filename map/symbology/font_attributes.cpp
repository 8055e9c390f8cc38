/*
 * Converts between font point sizes and LOGFONT heights at the screen's vertical resolution, maps
 * character set numbers to names, and reads and writes a font as the font, fontsize, charset and
 * fontstyle attributes of an element. The writer adjusts the size it writes so that the reader's
 * truncating conversion gives back the same height. The resolution is measured once from a memory
 * DC and cached until ResetFontMetricsForTests clears it. The locale number helpers and ClampToInt
 * turn attribute text into bounded integers for these conversions.
 */
#include "map/symbology/font_attributes.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/text_helpers.h"

const CharSetEntry kCharSetTable[19] = {
    {u"ANSI", 0},      {u"Default", 1},      {u"Symbol", 2},         {u"Shift JIS", 128},
    {u"Hangeul", 129}, {u"GB2312", 134},     {u"Chinese Big5", 136}, {u"OEM", 255},
    {u"Johab", 130},   {u"Hebrew", 177},     {u"Arabic", 178},       {u"Greek", 161},
    {u"Turkish", 162}, {u"Vietnamese", 163}, {u"Thai", 222},         {u"East Europe", 238},
    {u"Russian", 204}, {u"Mac", 77},         {u"Baltic", 186},
};

namespace {

// 0 means not yet measured.
int g_logPixelsY = 0;

int LogPixelsY() {
    if (g_logPixelsY <= 0) {
        HDC dc = CreateCompatibleDC(nullptr);
        g_logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
        DeleteDC(dc);
        // A failed query still leaves a usable divisor, so the conversions never divide by zero.
        if (g_logPixelsY <= 0) g_logPixelsY = 96;
    }
    return g_logPixelsY;
}

// Multiplies in 64 bits so a*b cannot overflow, truncates toward zero and saturates to the int
// range; (13, 72, 96) gives 936/96 = 9.
int MulDivTruncate(int a, int b, int c) {
    long long r = static_cast<long long>(a) * b / c;
    if (r > INT_MAX) return INT_MAX;
    if (r < INT_MIN) return INT_MIN;
    return static_cast<int>(r);
}

void CopyFace(LOGFONT& font, WStringView face) {
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    // At most LF_FACESIZE-1 characters go into the zeroed array, so at least one terminating zero
    // stays and longer faces are cut.
    size_t n = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
    for (size_t i = 0; i < n; ++i) font.lfFaceName[i] = face[i];
}

}  // namespace

int FontPointsToHeight(int points) {
    // A negative height selects by character height. At 96 dots per inch, 10 points gives 10*96/72
    // = 13, so -13.
    return -MulDivTruncate(points, LogPixelsY(), 72);
}

int FontHeightToPoints(int height) {
    // Positive (cell) heights come back unchanged as if they were points. INT_MIN maps to INT_MAX
    // because negating it would overflow. At 96, -13 gives 13*72/96 = 9.
    if (height >= 0) return height;
    return MulDivTruncate(height == INT_MIN ? INT_MAX : -height, 72, LogPixelsY());
}

void ResetFontMetricsForTests() {
    g_logPixelsY = 0;
}

const WChar* CharSetName(int number) {
    for (const CharSetEntry& e : kCharSetTable)
        if (e.number == number) return e.name;
    // Null for a number not in the table; the writer then writes the number itself.
    return nullptr;
}

int CharSetFromName(WStringView name) {
    for (const CharSetEntry& e : kCharSetTable)
        if (text::EqualsNoCase(name, e.name)) return e.number;
    // -1 for any name not in the table, the empty name included, so the caller can try it as a
    // number.
    return -1;
}

void ParseFontStyle(WStringView style, LOGFONT& font) {
    // Case-sensitive substring tests: a style missing a word clears that flag, and the weight is
    // only normal or bold.
    font.lfWeight = style.find(u"bold") != WStringView::npos ? FW_BOLD : FW_NORMAL;
    font.lfItalic = style.find(u"italic") != WStringView::npos;
    font.lfUnderline = style.find(u"underline") != WStringView::npos;
    font.lfStrikeOut = style.find(u"strikeout") != WStringView::npos;
}

WString FontStyleWords(const LOGFONT& font) {
    // Any weight above normal is written as bold, so a semibold font reads back as FW_BOLD.
    WString s = font.lfWeight > FW_NORMAL ? u"bold" : u"normal";
    if (font.lfItalic) s += u",italic";
    if (font.lfUnderline) s += u",underline";
    if (font.lfStrikeOut) s += u",strikeout";
    return s;
}

void WriteFontAttributes(CConfigXmlFile& out, const WChar* element, const LOGFONT& font) {
    out.BeginElement(-1, element);
    WString face;
    // Stops at the terminator or the end of the array, whichever comes first.
    for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i) face.push_back(font.lfFaceName[i]);
    out.WriteStringAttribute(u"font", face);
    // The truncating conversions lose a point on the way back (-13 is 9.75
    // points, and 9 points read back as -12): write the size that reads
    // back as this height when there is one, so a font keeps its size
    // through every save.
    int points = FontHeightToPoints(font.lfHeight);
    // For -13 at 96: points is 9, 9 maps to -12, 10 maps to -13, so 10 is written. The points <
    // INT_MAX test keeps points+1 from overflowing.
    if (font.lfHeight < 0 && points < INT_MAX && FontPointsToHeight(points) != font.lfHeight &&
        FontPointsToHeight(points + 1) == font.lfHeight)
        ++points;
    out.WriteIntAttribute(u"fontsize", points, 0);
    // Named when the table knows the set, else written as its number.
    if (const WChar* name = CharSetName(font.lfCharSet))
        out.WriteStringAttribute(u"charset", name);
    else
        out.WriteIntAttribute(u"charset", font.lfCharSet, 0);
    out.WriteStringAttribute(u"fontstyle", FontStyleWords(font));
    out.EndStartTag(false);
}

bool HasFontAttributes(const CXmlNode* element) {
    if (!element) return false;
    return element->HasAttribute(u"font") || element->HasAttribute(u"fontsize") ||
           element->HasAttribute(u"fontstyle") || element->HasAttribute(u"charset");
}

bool ReadFontAttributes(const CXmlNode* element, LOGFONT& font, const LOGFONT* def) {
    // With neither an element nor a default, font is left untouched. With only a default, font
    // becomes that default and the call still reports false.
    if (!element && !def) return false;
    font = def ? *def : LOGFONT{};
    if (!element) return false;
    // Tahoma is the face used when no default is given.
    WString defFace = u"Tahoma";
    if (def) {
        defFace.clear();
        for (int i = 0; i < LF_FACESIZE && def->lfFaceName[i]; ++i)
            defFace.push_back(def->lfFaceName[i]);
    }
    CopyFace(font, element->GetAttribute(u"font", defFace.c_str()));
    double points =
        ReadLocaleNumber(element, u"fontsize", def ? FontHeightToPoints(def->lfHeight) : 10);
    font.lfHeight = FontPointsToHeight(ClampToInt(points));
    WString cs = element->GetAttribute(u"charset");
    int number = CharSetFromName(cs);
    if (number < 0) number = text::ParseLong(WStringView(cs));
    // The cast keeps only the low eight bits of a larger number.
    font.lfCharSet = static_cast<BYTE>(number);
    // All four style fields are set from the attribute text, not kept from def.
    ParseFontStyle(element->GetAttribute(u"fontstyle"), font);
    return true;
}

double ParseLocaleNumber(WStringView s) {
    double value = 0;
    if (ParseDocumentNumber(s, value)) return value;
    // Not a whole number: its leading number, as attribute numbers are read.
    return text::ParseDouble(s);
}

double ReadLocaleNumber(const CXmlNode* element, WStringView name, double def) {
    // A missing attribute yields def rather than 0.
    if (!element || !element->HasAttribute(name)) return def;
    return ParseLocaleNumber(element->GetAttribute(name));
}

int ClampToInt(double value) {
    // NaN gives 0 and out-of-range values saturate; otherwise truncates toward zero, so 9.9 gives
    // 9.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}
