/*
 * Thin wrappers over the text library; a byte that does not decode comes back as its own value.
 */
#include "core/utf8.h"

void AppendCodePoint(WString& out, char32_t cp) {
    text::AppendCodePoint(out, cp);
}

char32_t ReadUtf8Char(const char*& cursor, const char* end) {
    if (cursor >= end) return 0;
    const auto lead = static_cast<unsigned char>(*cursor);
    char32_t cp;
    return text::DecodeUtf8(cursor, end, cp) ? cp : lead;
}
