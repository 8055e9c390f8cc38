/*
 * Converts between OLE date numbers (days since 1899-12-30, with the fraction as time of day) and
 * calendar parts, names and text for the VBScript engine. Day counts come from the calendar module
 * shifted by kEpoch. MakeDate and SplitDate go through the global JoinDate and SplitDate, and a
 * failed split raises error 5. ParseDateText hands several rewrites of the text to ParseDate in
 * turn. FormatDatePart picks a text form by the named-format number.
 */
#include "platform/scripting/vbscript/vbs_dates.h"

#include <cmath>
#include <vector>

#include "platform/com/variant.h"
#include "platform/scripting/vbscript/vbs_locale.h"
#include "platform/scripting/vbscript/vbs_value.h"
#include "platform/sys/calendar.h"

namespace vbs {

const char16_t* const kMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                         u"May",       u"June",     u"July",     u"August",
                                         u"September", u"October",  u"November", u"December"};
const char16_t* const kDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                      u"Thursday", u"Friday", u"Saturday"};

bool IsLeapYear(int y) {
    return calendar::IsLeapYear(y);
}

int DaysInMonth(int y, int m) {
    return calendar::DaysInMonth(y, m);
}

namespace {
// The calendar's day number of 1899-12-30; subtracting it makes that date day 0.
const long long kEpoch = calendar::DaysFromCivil(1899, 12, 30);
}  // namespace

double DaysFromCivil(int y, int m, int d) {
    // The month carries into the year, then the day rolls over.
    return double(calendar::DaysFromCivil(y, m, d) - kEpoch);
}

double TimeFraction(int h, int m, int s) {
    // Example: 6:30:00 gives 23400 / 86400 = 0.2708…
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

bool MakeDate(const DateParts& p, double* out) {
    const long long day = calendar::DaysFromCivil(p.year, p.month, p.day) - kEpoch;
    const long long secs = p.hour * 3600LL + p.minute * 60LL + p.second;
    const double d = ::JoinDate(day, secs);
    const double whole = std::trunc(d);
    // Only the whole-day part is checked against the supported range; when it fails, false is
    // returned and *out is left unchanged.
    if (whole < -657434 || whole > 2958465) return false;
    *out = d;
    return true;
}

DateParts SplitDate(double d) {
    DateSplit s;
    if (!::SplitDate(d, &s)) Throw(5);
    DateParts p;
    p.year = int(s.year);
    p.month = s.month;
    p.day = s.dayOfMonth;
    p.hour = s.hour;
    p.minute = s.minute;
    p.second = s.second;
    return p;
}

int DayOfWeek(double d) {
    DateSplit s;
    if (!::SplitDate(d, &s)) Throw(5);
    // The split counts Sunday as 0, so adding 1 gives 1 = Sunday, which kDayNames indexing in
    // FormatDatePart relies on.
    return s.dayOfWeek + 1;
}

bool ParseDateText(WStringView s, double* out) {
    // a date or time as the script locale writes it
    WString us;
    // The locale's date text is first rewritten into US order, then parsed.
    if (UsDateText(s, &us) && ParseDate(us, out)) return true;
    // the conversion rules first, then what the language accepts beyond them
    if (ParseDate(s, out)) return true;
    WString t = text::Trim(s);
    // a leading day name: "Wednesday, January 31, 2024"
    for (auto n : kDayNames) {
        WString day = n;
        // Both the full day name and its three-letter form are tried. The t.size() > len test
        // keeps t[len] in bounds.
        for (size_t len : {day.size(), size_t(3)}) {
            if (t.size() > len &&
                text::EqualsNoCase(WStringView(t).substr(0, len),
                                   WStringView(day).substr(0, len)) &&
                (t[len] == ',' || t[len] == ' ')) {
                WString rest = text::Trim(WStringView(t).substr(len + 1));
                if (ParseDate(rest, out)) return true;
            }
        }
    }
    // "13/1/2024": a first number that cannot be a month is the day (not with
    // dots: "15.03.2026" is no date here)
    size_t a = t.find_first_of(u"/-");
    if (a != WString::npos) {
        // The second separator must match the first, so "1/2-2024" is never swapped.
        size_t b = t.find(t[a], a + 1);
        if (b != WString::npos) {
            WString first = t.substr(0, a), second = t.substr(a + 1, b - a - 1);
            int32_t m = text::ParseLong(first), d = text::ParseLong(second);
            // Example: "13/1/2024" gives m = 13 and d = 1, which is rebuilt as "1/13/2024".
            if (m > 12 && m <= 31 && d >= 1 && d <= 12) {
                WString swapped = second + t[a] + first + t.substr(b);
                if (ParseDate(swapped, out)) return true;
            }
        }
    }
    return false;
}

WString FormatDatePart(double d, int f) {
    DateParts p = SplitDate(d);
    switch (f) {
        case 1:
            return text::Format(u"%s, %s %d, %d", kDayNames[DayOfWeek(d) - 1],
                                kMonthNames[p.month - 1], p.day, p.year);
        case 2:
            return ShortDateText(p);
        case 3:
            return LongTimeText(p);
        case 4:
            return ShortTimeText(p);
        // Format 0 and any unknown number fall back to the general form.
        default:
            return GeneralDateText(d);
    }
}

}  // namespace vbs
