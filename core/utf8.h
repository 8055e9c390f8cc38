// UTF-8 read one sequence at a time, and code points appended as UTF-16:
// the byte-level helpers of the XML reader and the file streams.
#pragma once

#include "platform/text/text.h"

// Decodes one UTF-8 sequence at `cursor` (never reading at or past `end`) and
// advances past it. 4-byte sequences give a code point above 0xFFFF; CESU-8
// surrogates come out one unit per 3-byte sequence. A byte that does not start
// a complete, well-formed sequence stands for itself. `end` == cursor gives 0.
char32_t ReadUtf8Char(const char*& cursor, const char* end);
// Appends a code point as UTF-16 (a surrogate pair above 0xFFFF).
void AppendCodePoint(WString& out, char32_t cp);
