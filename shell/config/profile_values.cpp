/*
 * Stores doubles in the registry profile as text and reads them back with a strict parser. A
 * stored value that does not parse gives the caller's default.
 */
#include "shell/config/profile_values.h"

#include "platform/sys/registry.h"

namespace {
bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t';
}
}  // namespace

bool ParseProfileDouble(const WChar* text, double& value) {
    value = 0;
    if (!text) return false;
    while (IsBlank(*text)) ++text;
    const WChar* digits = text;
    // digits skips the sign so that the zero test looks at the first digit itself.
    if (*digits == u'-' || *digits == u'+') ++digits;
    const WChar* end = text;
    double parsed = text::ParseDouble(text, &end);
    if (end == text) return false;
    // A zero from a text that does not start with "0" is a failed conversion.
    if (parsed == 0 && *digits != u'0') return false;
    for (const WChar* p = end; *p; ++p)
        if (!IsBlank(*p)) return false;
    value = parsed;
    return true;
}

bool WriteProfileDouble(WStringView section, WStringView entry, double value) {
    return sys::WriteProfileString(section, entry, text::Format(u"%.15g", value).c_str());
}

double GetProfileDouble(WStringView section, WStringView entry, double def) {
    // The default is formatted the same way, so a missing entry parses back to def.
    WString stored = sys::GetProfileString(section, entry, text::Format(u"%.15g", def));
    double value = 0;
    return ParseProfileDouble(stored.c_str(), value) ? value : def;
}
