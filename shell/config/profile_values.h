// Decimal numbers in the registry profile, as the application and its
// options sheet keep them (the last location).
#pragma once

#include "platform/text/text.h"

// Blanks and tabs, a decimal number, then only blanks and tabs. A result of
// zero counts only when the number is written with a leading "0" (after an
// optional sign), so an empty or non-numeric text fails. Never the locale.
bool ParseProfileDouble(const WChar* text, double& value);

// Written as "%.15g"; read back with ParseProfileDouble, the default when the
// value is missing or does not parse.
bool WriteProfileDouble(WStringView section, WStringView entry, double value);
double GetProfileDouble(WStringView section, WStringView entry, double def);
