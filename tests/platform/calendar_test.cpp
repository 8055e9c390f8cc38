// The one conversion of civil dates to day numbers and back, which the
// dBASE dates and file times, automation dates and the script engines'
// date functions share.
#include "platform/sys/calendar.h"

#include <gtest/gtest.h>

using calendar::CivilDate;
using calendar::CivilFromDays;
using calendar::DaysFromCivil;

TEST(Calendar, KnownDays) {
    struct Case {
        int64_t year;
        int month, day;
        int64_t days;
    } cases[] = {
        {1970, 1, 1, 0},
        {1601, 1, 1, -134774},
        {1899, 12, 30, -25569},
        {2000, 2, 29, 11016},
        {1900, 3, 1, -25508},
        {9999, 12, 31, 2932896},
        {100, 1, 1, -683003},
        {0, 3, 1, -719468},
        {-1, 12, 31, -719529},
        // Years beyond the 16 bits a dBASE file time can hold, either way.
        {65535, 12, 31, 23217003},
        {-32800, 1, 1, -12699482},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
        const CivilDate back = CivilFromDays(c.days);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
    }
}

// A month outside 1 to 12 carries into the year and a day outside its month
// rolls into the next or the last: day 0 is the last of the month before,
// and month 15 is March of the next year.
TEST(Calendar, MonthsCarryAndDaysRollOver) {
    struct Case {
        int64_t year;
        int month, day;
        int64_t sameYear;
        int sameMonth, sameDay;
    } cases[] = {
        {2023, 13, 1, 2024, 1, 1},  {2023, 0, 1, 2022, 12, 1},   {2023, 15, 10, 2024, 3, 10},
        {2023, -11, 1, 2022, 1, 1}, {2023, -12, 1, 2021, 12, 1}, {2024, 3, 0, 2024, 2, 29},
        {2023, 1, 32, 2023, 2, 1},  {2023, 1, -30, 2022, 12, 1}, {2023, 25, 400, 2026, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << " " << c.month << " " << c.day);
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day),
                  DaysFromCivil(c.sameYear, c.sameMonth, c.sameDay));
    }
}

TEST(Calendar, EveryDayRoundTripsInOrder) {
    int64_t last = DaysFromCivil(-401, 1, 1) - 1;
    for (int64_t days = last + 1; days < DaysFromCivil(2401, 1, 1); ++days) {
        const CivilDate d = CivilFromDays(days);
        ASSERT_EQ(DaysFromCivil(d.year, d.month, d.day), days);
        ASSERT_GE(d.day, 1);
        ASSERT_LE(d.day, calendar::DaysInMonth(d.year, d.month));
        ASSERT_EQ(days, last + 1);
        last = days;
    }
}

TEST(Calendar, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(calendar::IsLeapYear(2000));
    EXPECT_FALSE(calendar::IsLeapYear(1900));
    EXPECT_TRUE(calendar::IsLeapYear(2024));
    EXPECT_FALSE(calendar::IsLeapYear(2023));
    EXPECT_TRUE(calendar::IsLeapYear(0));
    EXPECT_TRUE(calendar::IsLeapYear(-4));
    EXPECT_TRUE(calendar::IsLeapYear(40000));
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(calendar::DaysInMonth(2023, m), lengths[m - 1]) << m;
    EXPECT_EQ(calendar::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(calendar::DaysInMonth(1900, 2), 28);
}
