/*
 * Keeps one process-wide code page for the interface's narrow strings and converts between it and
 * UTF-8. The code page is UTF-8 unless ZNTOOLS3_CODEPAGE names a supported code page when
 * InitInterfaceCodePage runs. FromInterface refuses any text that does not decode cleanly:
 * malformed UTF-8, characters the code page cannot map, or lone surrogates. ToInterface and
 * CopyToBuffer convert the other way, and CopyToBuffer cuts only between whole characters so that
 * a buffer never ends in part of a sequence.
 */
#include "desktop/support/interface_text.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zntools {
namespace {

// Stored by InitInterfaceCodePage and read by every conversion; it is a lone value that guards no
// other data, so relaxed ordering is enough.
std::atomic<unsigned> g_codePage{text::kCpUtf8};

// Decodes UTF-8 (4-byte sequences and CESU-8 pairs alike) strictly: false on
// any malformed byte or unpaired surrogate.
bool DecodeStrict(std::string_view s, WString* out) {
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e) {
        // ASCII bytes are copied without going through DecodeUtf8.
        if (static_cast<unsigned char>(*p) < 0x80) {
            *out += static_cast<WChar>(*p++);
            continue;
        }
        char32_t cp;
        if (!text::DecodeUtf8(p, e, cp)) return false;
        text::AppendCodePoint(*out, cp);
    }
    return true;
}

bool HasLoneSurrogate(WStringView s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const WChar c = s[i];
        // A high surrogate must be followed by a low one: D83D DE00 passes, while D83D at the end,
        // or D83D followed by 0041, fails.
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return true;
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return true;
        }
    }
    return false;
}

// Length of the UTF-8 sequence whose lead byte is c (1 for stray bytes).
size_t SequenceLength(unsigned char c) {
    // Continuation bytes (0x80-0xBF) count as 1, so CopyToBuffer steps over a stray byte instead
    // of stalling.
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

}  // namespace

unsigned InterfaceCodePage() {
    return g_codePage.load(std::memory_order_relaxed);
}

void InitInterfaceCodePage() {
    unsigned cp = text::kCpUtf8;
    if (const char* v = std::getenv("ZNTOOLS3_CODEPAGE"); v && *v) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(v, &end, 10);
        // The whole string must be digits; "12a" leaves end on 'a' and is ignored. 0 and 1 are
        // excluded, and so is any value that is not a supported code page.
        if (end && *end == '\0' && n > 1 && n < 65536 &&
            text::IsCodePageSupported(static_cast<unsigned>(n)))
            cp = static_cast<unsigned>(n);
    }
    g_codePage.store(cp, std::memory_order_relaxed);
}

std::optional<std::string> FromInterface(const char* s) {
    if (!s) return std::nullopt;
    const std::string_view bytes(s);
    const unsigned cp = InterfaceCodePage();
    WString wide;
    if (cp == text::kCpUtf8) {
        if (!DecodeStrict(bytes, &wide)) return std::nullopt;
    } else {
        bool ok = false;
        wide = text::FromCodePage(bytes, cp, &ok);
        // A U+FFFD in the result means some byte had no mapping, so it counts as failure even when
        // the converter reports success.
        if (!ok || wide.find(u'\uFFFD') != WString::npos) return std::nullopt;
    }
    if (HasLoneSurrogate(wide)) return std::nullopt;
    return text::ToUtf8(wide);
}

std::string ToInterface(std::string_view utf8) {
    const unsigned cp = InterfaceCodePage();
    if (cp == text::kCpUtf8) return std::string(utf8);
    return text::ToCodePage(text::FromUtf8(utf8), cp);
}

void CopyToBuffer(std::string_view utf8, char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    // Zero-filling first leaves a terminator wherever the copy stops.
    std::memset(buffer, 0, static_cast<size_t>(size));
    const size_t room = static_cast<size_t>(size) - 1;
    const unsigned cp = InterfaceCodePage();
    if (cp == text::kCpUtf8) {
        size_t n = 0;
        while (n < utf8.size()) {
            const size_t len = SequenceLength(static_cast<unsigned char>(utf8[n]));
            // Stops before a sequence that would pass room or the input. With size 4 (room 3) and
            // "ab" followed by a 2-byte character, n reaches 2, and 2+2 > 3, so only "ab" is
            // copied.
            if (n + len > room || n + len > utf8.size()) break;
            n += len;
        }
        std::memcpy(buffer, utf8.data(), n);
        return;
    }
    const std::string whole = ToInterface(utf8);
    if (whole.size() <= room) {
        std::memcpy(buffer, whole.data(), whole.size());
        return;
    }
    // Too long: add whole characters (a surrogate pair is one) while they fit.
    const WString wide = text::FromUtf8(utf8);
    size_t used = 0;
    for (size_t i = 0; i < wide.size();) {
        // A high surrogate that has a following unit is converted together with it, as one
        // character.
        size_t units = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ? 2 : 1;
        const std::string one = text::ToCodePage(WStringView(wide).substr(i, units), cp);
        if (used + one.size() > room) break;
        std::memcpy(buffer + used, one.data(), one.size());
        used += one.size();
        i += units;
    }
}

// Each unit of a pair becomes its own 3-byte sequence, so a supplementary character takes 6 bytes
// here instead of the 4 that standard UTF-8 uses.
void AppendHandheldUtf8(std::string& out, char16_t u) {
    // One unit at a time: a surrogate is written alone, as its 3-byte form.
    out += text::ToUtf8(WStringView(&u, 1));
}

}  // namespace zntools
