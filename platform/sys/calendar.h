// Proleptic Gregorian dates as days since 1970-01-01 and back, on <chrono>.
// The formats keep their own epochs, ranges and time measures on top (dBASE
// dates and file times, automation and script day numbers).
#pragma once

#include <chrono>
#include <cstdint>

namespace calendar {

struct CivilDate {
    int64_t year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// chrono's years end at 32767: whole 400-year cycles (146097 days each, the
// calendar's period) are counted apart, so any year converts.
inline constexpr int64_t kYearsPerCycle = 400;
inline constexpr int64_t kDaysPerCycle = 146097;

// A month outside 1 to 12 carries into the year, and a day outside its month
// rolls over into the months around it.
inline int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    namespace ch = std::chrono;
    const int64_t m = month - 1;
    year += m >= 0 ? m / 12 : (m - 11) / 12;
    const unsigned inYear = static_cast<unsigned>((m % 12 + 12) % 12) + 1;
    const int64_t cycles = (year >= 0 ? year : year - (kYearsPerCycle - 1)) / kYearsPerCycle;
    const ch::year_month_day first{ch::year{static_cast<int>(year - cycles * kYearsPerCycle)},
                                   ch::month{inYear}, ch::day{1}};
    return ch::sys_days{first}.time_since_epoch().count() + cycles * kDaysPerCycle + (day - 1);
}

inline CivilDate CivilFromDays(int64_t days) {
    namespace ch = std::chrono;
    const int64_t cycles = (days >= 0 ? days : days - (kDaysPerCycle - 1)) / kDaysPerCycle;
    const ch::year_month_day date{ch::sys_days{ch::days{days - cycles * kDaysPerCycle}}};
    return CivilDate{static_cast<int>(date.year()) + cycles * kYearsPerCycle,
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day()))};
}

inline bool IsLeapYear(int64_t year) {
    return std::chrono::year{static_cast<int>(year % kYearsPerCycle)}.is_leap();
}

// Days in a month of 1 to 12.
inline int DaysInMonth(int64_t year, int month) {
    namespace ch = std::chrono;
    const ch::year_month_day_last last{ch::year{static_cast<int>(year % kYearsPerCycle)},
                                       ch::month_day_last{ch::month{static_cast<unsigned>(month)}}};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

}  // namespace calendar
