// Field values in record buffers: the formats tables are written with,
// numbers independent of the process locale, overflow, and the statistics.
#include "formats/dbf/dbf_field.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "dbf_test_util.h"
#include "formats/dbf/dbf_value_rule.h"

namespace {

// Fixture giving each test a new table with eight fields. Tests refer to the fields by the index
// noted beside each DbfAddField, and they work only in the handle's record buffer, which SetUp
// blanks.
class DbfFields : public DbfRootTest {
protected:
    void SetUp() override {
        DbfRootTest::SetUp();
        // A fatal assertion here ends SetUp, and gtest then skips the test body.
        h_ = DbfCreate(u"\\v.dbf", 0);
        ASSERT_NE(h_, nullptr);
        // The order of these calls fixes the indices the tests use, so inserting a field shifts
        // every index after it.
        DbfAddField(h_, u"N82", 'N', 8, 2);    // 0
        DbfAddField(h_, u"N50", 'N', 5, 0);    // 1
        DbfAddField(h_, u"C4", 'C', 4, 0);     // 2
        DbfAddField(h_, u"C10", 'C', 10, 0);   // 3
        DbfAddField(h_, u"L", 'L', 1, 0);      // 4
        DbfAddField(h_, u"D", 'D', 8, 0);      // 5
        DbfAddField(h_, u"F103", 'F', 10, 3);  // 6
        DbfAddField(h_, u"N41", 'N', 4, 1);    // 7
        DbfBlankRecord(h_);
    }
    void TearDown() override {
        DbfClose(h_);
        DbfRootTest::TearDown();
    }
    // Returns the field's stored bytes at the width from its definition, padding included, so
    // comparisons also catch trailing spaces and embedded NULs.
    std::string Raw(int field) {
        const uint8_t* p = DbfGetFieldBytes(h_, field);
        return std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(DbfGetFieldLength(h_, field)));
    }
    DbfHandle h_ = nullptr;
};

// Run under the C locale and under a comma-decimal one: the engine must not
// notice the difference.
void NumberRows(DbfFields* t, DbfHandle h) {
    struct {
        int field;
        double value;
        int result;
        const char* raw;
        double readBack;  // NaN: do not read back
    } rows[] = {
        {0, 3.14159, 1, "    3.14", 3.14},
        {0, -2.5, 1, "   -2.50", -2.5},
        {0, 12345.678, 1, "12345.68", 12345.68},
        {0, 123456.7, 0, "########", NAN},  // too wide: refused, never other digits
        {1, 123456789, 0, "#####", NAN},
        {1, 99999, 1, "99999", 99999},
        {1, NAN, 1, "     ", 0},
        {1, INFINITY, 0, "#####", NAN},
        {2, 0.1, 1, "0.1 ", NAN},
        {2, 1.5e20, 0, "####", NAN},
        {3, 1.5e20, 1, "1.5e+20   ", NAN},
        {3, -0.000125, 1, "-0.000125 ", NAN},
        {6, 2.0 / 3, 1, "     0.667", 0.667},
        {7, -9.96, 0, "####", NAN},  // rounds to -10.0, one too wide
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.raw);
        // A refused number leaves the field as it was (never stars).
        const std::string before(static_cast<size_t>(DbfGetFieldLength(h, r.field)), '#');
        ASSERT_EQ(DbfPutFieldBytes(h, r.field, reinterpret_cast<const uint8_t*>(before.data())), 1);
        EXPECT_EQ(DbfPutNumber(h, r.field, r.value), r.result);
        const uint8_t* p = DbfGetFieldBytes(h, r.field);
        // Compares only strlen(r.raw) bytes. Each expected string is as wide as its field.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), strlen(r.raw)), r.raw);
        if (!std::isnan(r.readBack)) {
            // DbfGetNumber must reproduce the value as rounded to the field's decimals. For
            // example, 2/3 in F(10,3) reads back 0.667.
            EXPECT_DOUBLE_EQ(DbfGetNumber(h, r.field), r.readBack);
        }
    }
    (void)t;
}

TEST_F(DbfFields, NumbersInTheCRules) {
    NumberRows(this, h_);
}

TEST_F(DbfFields, NumbersUnderACommaDecimalLocale) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(setlocale(LC_ALL, "de_DE.UTF-8"))
        << "de_DE.UTF-8 missing: tools/setup generates it";
    char probe[16];
    // Confirms that printf now writes a comma. If the rows still pass, the engine's formatting and
    // parsing do not follow LC_NUMERIC.
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale is really active";
    NumberRows(this, h_);
    // Still runs if a row fails, because an ASSERT inside NumberRows returns only from NumberRows.
    setlocale(LC_ALL, saved.c_str());
}

// Numbers as other programs leave them, read in the C syntax as the text
// module reads it (no infinities, NaN or hex; out-of-range values as strtod
// gives them).
TEST_F(DbfFields, NumbersWrittenByOthers) {
    // Each row gives raw bytes stored directly in F103 and the number DbfGetNumber must give.
    // Leading blanks and a sign are accepted, and parsing stops at the first character that cannot
    // continue the number. So "12 34" gives 12, "1,5" gives 1, and "1.5e+" gives 1.5. Overflow
    // gives an infinity, underflow gives 0, and a text with no numeric start gives 0.
    struct {
        const char* raw;  // the 10 bytes of field F103
        double value;
    } rows[] = {
        {"  12.5    ", 12.5},
        {"+3        ", 3},
        {"   -0.000 ", -0.0},
        {".5        ", 0.5},
        {"-.5       ", -0.5},
        {"1e5       ", 1e5},
        {"1.5e+     ", 1.5},
        {"1e999     ", INFINITY},
        {"-1e999    ", -INFINITY},
        {"1e-400    ", 0},
        {"4.9e-324  ", 4.9e-324},
        {"+-5       ", 0},
        {"-inf      ", 0},
        {"nan       ", 0},
        {"0x10      ", 0},
        {"12 34     ", 12},
        {"1,5       ", 1},
        {"\t7        ", 7},
        {"**********", 0},
        {"          ", 0},
        {".         ", 0},
        {"-         ", 0},
        {"5\0"
         "9       ",
         5},
        {"0.30000000", 0.3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.raw);
        ASSERT_EQ(DbfPutFieldBytes(h_, 6, reinterpret_cast<const uint8_t*>(r.raw)), 1);
        const double got = DbfGetNumber(h_, 6);
        EXPECT_EQ(got, r.value);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked separately. The "
        // -0.000 " row must yield negative zero.
        EXPECT_EQ(std::signbit(got), std::signbit(r.value));
        WString wide;
        // Copies up to 10 chars or the first NUL, then requires text::ParseDouble to agree with
        // DbfGetNumber on the same text.
        for (int i = 0; i < 10 && r.raw[i]; ++i) wide += static_cast<WChar>(r.raw[i]);
        EXPECT_EQ(got, text::ParseDouble(wide.c_str()));
    }
}

TEST_F(DbfFields, TextLogicalsDatesAndHex) {
    // C(10) is padded with spaces on write. DbfGetText returns the value without that padding.
    EXPECT_EQ(DbfPutText(h_, 3, u"Ab"), 1);
    EXPECT_EQ(Raw(3), "Ab        ");
    EXPECT_EQ(WString(DbfGetText(h_, 3)), u"Ab");
    // Ten characters plus the terminator. When given a buffer, DbfGetText returns that same
    // pointer.
    WChar own[11];
    EXPECT_EQ(DbfGetText(h_, 3, own), own);
    EXPECT_EQ(WString(own), u"Ab");
    EXPECT_EQ(DbfGetText(h_, 99), nullptr);
    EXPECT_EQ(DbfGetText(h_, -1), nullptr);

    // Each row gives the byte passed in, the byte stored and the DbfGetLogical result. In these
    // rows 'y', 'x' and 'T' store 'T', while 0, '0' and 'n' store 'F'. '?' and ' ' are kept as
    // given. Only the stored 'T' reads back 1.
    struct {
        int in;
        char stored;
        int get;
    } logicals[] = {{'y', 'T', 1}, {'n', 'F', 0}, {'?', '?', 0}, {0, 'F', 0},
                    {'0', 'F', 0}, {' ', ' ', 0}, {'T', 'T', 1}, {'x', 'T', 1}};
    for (const auto& l : logicals) {
        EXPECT_EQ(DbfPutLogical(h_, 4, l.in), 1);
        EXPECT_EQ(Raw(4)[0], l.stored) << l.in;
        EXPECT_EQ(DbfGetLogical(h_, 4), l.get) << l.in;
    }
    EXPECT_EQ(DbfPutLogical(h_, 3, 'T'), 0);  // not a logical field

    // Time members are set here, yet the D field keeps only the date, so hour reads back 0.
    DbfDateTime d{2024, 2, 0, 29, 13, 5, 9, 0};
    EXPECT_EQ(DbfPutDate(h_, 5, &d), 1);
    EXPECT_EQ(Raw(5), "20240229");
    DbfDateTime back{};
    ASSERT_NE(DbfGetDate(h_, 5, &back), nullptr);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.hour, 0);
    // A C(10) field gets a date-and-time text cut to its first ten bytes.
    EXPECT_EQ(DbfPutDate(h_, 3, &d), 1);  // a C(10) gets date and time, cut
    EXPECT_EQ(Raw(3), "20240229 1");
    DbfDateTime zero{};
    // An all-zero DbfDateTime writes blanks. Reading them back still succeeds and gives year 0.
    EXPECT_EQ(DbfPutDate(h_, 5, &zero), 1);
    EXPECT_EQ(Raw(5), "        ");
    ASSERT_NE(DbfGetDate(h_, 5), nullptr);
    EXPECT_EQ(DbfGetDate(h_, 5)->year, 0);
    EXPECT_EQ(DbfGetDate(h_, 3), nullptr);  // not a date field
    EXPECT_EQ(DbfPutDate(h_, 4, &d), 0);

    // FILETIME: 2000-01-01 00:00 is 125911584000000000.
    const uint64_t y2k = 125911584000000000ULL;
    EXPECT_EQ(DbfPutDateFromFileTime(h_, 5, &y2k), 1);
    EXPECT_EQ(Raw(5), "20000101");
    uint64_t ft = 0;
    ASSERT_NE(DbfGetDateAsFileTime(h_, 5, &ft), nullptr);
    EXPECT_EQ(ft, y2k);
    // The day of the week is derived from the FILETIME value, not read from the field.
    EXPECT_EQ(DbfFileTimeToDateTime(y2k).dayOfWeek, 6);  // a Saturday

    // Hex text read from C10. Blanks are skipped, including between digit groups, and an "&H"
    // prefix is accepted. "0x1F" reads 0, and after "zz" the digits are still read. At most eight
    // digits count, so "123456789A" gives 0x12345678.
    struct {
        const char* field;
        uint32_t value;
    } hexes[] = {{" 1F 2A    ", 0x1F2A},     {"&H1F      ", 0x1F},       {"0x1F      ", 0},
                 {"zz12345678", 0x12345678}, {"123456789A", 0x12345678}, {"          ", 0}};
    for (const auto& x : hexes) {
        DbfPutFieldBytes(h_, 3, reinterpret_cast<const uint8_t*>(x.field));
        EXPECT_EQ(DbfGetHex(h_, 3), x.value) << x.field;
    }
    // Written as uppercase hex, 4 digits in C4 and zero-padded to 8 in C10, then space-padded. A
    // numeric field refuses it.
    EXPECT_EQ(DbfPutHex(h_, 2, 0x1F2A), 1);
    EXPECT_EQ(Raw(2), "1F2A");
    EXPECT_EQ(DbfPutHex(h_, 3, 0x1F2A), 1);
    EXPECT_EQ(Raw(3), "00001F2A  ");
    EXPECT_EQ(DbfPutHex(h_, 1, 1), 0);

    DbfPutText(h_, 3, u" 42");
    EXPECT_EQ(DbfGetInteger(h_, 3), 42);
    DbfPutText(h_, 3, u"9999999999");
    // Ten nines overflow int32, and the result is clamped to INT32_MAX.
    EXPECT_EQ(DbfGetInteger(h_, 3), INT32_MAX);
    EXPECT_EQ(DbfPutInteger(h_, 1, -42), 1);
    EXPECT_EQ(Raw(1), "  -42");
}

// Text with characters the table's code page lacks was written with a '?'
// for each ("Привет Café" became "?????? Café" in a 1252 table): it is
// refused, and the field keeps what it held.
TEST_F(DbfFields, TextTheCodePageCannotHoldIsRefused) {
    // Each row rewrites "before" first, so a refused text leaves "before" padded to ten bytes. The
    // code page set for the row decides whether the text can be encoded. The 65001 row fills all
    // ten bytes exactly.
    struct {
        unsigned codePage;
        const char16_t* text;
        int result;
        const char* raw;  // the field's bytes after the write
    } rows[] = {
        {1252, u"Café", 1, "Caf\xE9      "},
        {1252, u"Привет Café", 0, "before    "},
        {1252, u"€5", 1,
         "\x80"
         "5        "},
        {437, u"€5", 0, "before    "},
        {866, u"Привет", 1, "\x8F\xE0\xA8\xA2\xA5\xE2    "},
        {866, u"Привет Café", 0, "before    "},
        {65001, u"Привет", 1, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5"},  // whole characters
        {1252, u"\U0001F600", 0, "before    "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.codePage << " " << text::ToUtf8(r.text));
        DbfSetCodePage(h_, r.codePage);
        ASSERT_EQ(DbfPutText(h_, 3, u"before"), 1);
        EXPECT_EQ(DbfPutText(h_, 3, r.text), r.result);
        EXPECT_EQ(Raw(3), r.raw);
    }
}

TEST_F(DbfFields, BlanksAndTypes) {
    EXPECT_EQ(DbfIsBlank(h_, 0), 1);
    DbfPutFieldBytes(h_, 0, reinterpret_cast<const uint8_t*>("********"));
    EXPECT_EQ(DbfIsBlank(h_, 0), 1) << "stars are no value in numeric fields";
    DbfPutFieldBytes(h_, 2, reinterpret_cast<const uint8_t*>("****"));
    EXPECT_EQ(DbfIsBlank(h_, 2), 0);
    EXPECT_EQ(DbfBlankField(h_, 2), 1);
    EXPECT_EQ(DbfIsBlank(h_, 2), 1);
    EXPECT_EQ(Raw(4), "?") << "a blank record holds ? in logicals";
    EXPECT_EQ(DbfIsNumericField(h_, 0), 1);
    EXPECT_EQ(DbfIsNumericField(h_, 6), 1);
    EXPECT_EQ(DbfIsNumericField(h_, 2), 0);
    EXPECT_EQ(DbfIsTextField(h_, 2), 1);
    EXPECT_EQ(DbfIsTextField(h_, 5), 0);
    // Asking for a number from a logical field gives 0.
    EXPECT_EQ(DbfGetNumber(h_, 4), 0.0);
    // A caller's buffer is used instead of the handle's.
    uint8_t* mine = DbfAllocRecordBuffer(h_);
    DbfBlankRecord(h_, mine);
    DbfPutText(h_, 2, u"mine", mine);
    EXPECT_EQ(WString(DbfGetText(h_, 2, nullptr, mine)), u"mine");
    EXPECT_EQ(WString(DbfGetText(h_, 2)), u"");
    DbfFreeRecordBuffer(mine);
}

// Fixture without a prepared table. Each test creates its own.
class DbfStatistics : public DbfRootTest {};

// Only the eight values 2,4,4,4,5,5,7,9 count: sum 40, mean 5. Squared deviations are
// 9+1+1+1+0+0+4+16=32, and the variance is 32/7, dividing by n−1. Row 8 has a blank value, and row
// 9 (value 1000) is deleted. Neither is counted.
TEST_F(DbfStatistics, SkipDeletedRowsAndBlankFields) {
    DbfHandle h = DbfCreate(u"\\s.dbf", 0);
    DbfAddField(h, u"V", 'N', 6, 1);
    DbfAddField(h, u"NAME", 'C', 8, 0);
    const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
    const WChar* names[] = {u"alpha", u"Abacus", u"beta", u"ab", u"x", u"y", u"z", u"w"};
    for (int i = 0; i < 8; ++i) {
        DbfBlankRecord(h);
        DbfPutNumber(h, 0, values[i]);
        DbfPutText(h, 1, names[i]);
        DbfWriteRecord(h, kDbfAppend);
    }
    DbfBlankRecord(h);  // a blank value
    DbfPutText(h, 1, u"abyss");
    DbfWriteRecord(h, kDbfAppend);
    DbfBlankRecord(h);  // a deleted row
    DbfPutNumber(h, 0, 1000);
    DbfPutText(h, 1, u"ABC");
    DbfWriteRecord(h, kDbfAppend);
    DbfDeleteRecord(h, 9);

    DbfFieldStats st{};
    ASSERT_EQ(DbfFieldStatistics(h, 0, &st), 1);
    EXPECT_EQ(st.count, 8);
    EXPECT_DOUBLE_EQ(st.mean, 5.0);
    EXPECT_DOUBLE_EQ(st.variance, 32.0 / 7);
    EXPECT_DOUBLE_EQ(st.standardDeviation, std::sqrt(32.0 / 7));
    EXPECT_DOUBLE_EQ(st.minimum, 2);
    EXPECT_DOUBLE_EQ(st.maximum, 9);
    EXPECT_DOUBLE_EQ(st.sum, 40);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(st.name), 1), "V");
    EXPECT_EQ(DbfFieldStatistics(h, 1, &st), 0) << "not numeric";
    // The extra arguments select two rows that both hold 4, giving count 2 and variance 0.
    ASSERT_EQ(DbfFieldStatistics(h, 0, &st, 2, 3), 1);
    EXPECT_EQ(st.count, 2);
    EXPECT_DOUBLE_EQ(st.variance, 0);

    double lo = 0, hi = 0;
    EXPECT_EQ(DbfGetMinMax(h, 0, &lo, &hi), 1);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 9);

    // The caller's current row and record buffer survive a search.
    ASSERT_EQ(DbfReadRecord(h, 4), 1);
    EXPECT_EQ(DbfFindText(h, 1, u"AB", 0, 0), 1);
    EXPECT_EQ(DbfFindText(h, 1, u"AB", 0, 2), 3);
    EXPECT_EQ(DbfFindText(h, 1, u"ab", 1, 0), 3);
    EXPECT_EQ(DbfFindText(h, 1, u"abc", 1, 0), -1) << "the deleted ABC is skipped";
    EXPECT_EQ(DbfFindText(h, 1, u"aby", 0, 0), 8);
    EXPECT_EQ(DbfFindText(h, 1, u"abyssal", 0, 0), -1);
    EXPECT_EQ(DbfGetCurrentRecord(h), 4);
    EXPECT_EQ(WString(DbfGetText(h, 1)), u"x");
    DbfClose(h);

    // A table with no rows: statistics succeed with count 0, but DbfGetMinMax reports failure.
    h = DbfCreate(u"\\e.dbf", 0);
    DbfAddField(h, u"V", 'N', 6, 1);
    ASSERT_EQ(DbfFieldStatistics(h, 0, &st), 1);
    EXPECT_EQ(st.count, 0);
    EXPECT_EQ(DbfGetMinMax(h, 0, &lo, &hi), 0) << "no value at all";
    DbfClose(h);
}

}  // namespace

namespace {

// The rule for typed and scripted values: what each field keeps of a text
// (the bytes, never cut, starred or '?'), and what it refuses.
TEST_F(DbfFields, TypedValuesAreKeptWholeOrRefused) {
    // Each row gives the typed text, the fault DbfCheckText must report, and the bytes kept.
    // DbfCheckText writes nothing. DbfPutChecked then writes only an accepted check, and
    // DbfValueMessage is empty exactly when the check is accepted. For example, "-12345.5" in
    // N(8,2) would need "-12345.50", 9 bytes, so it is too wide. "-0012" is stored as "  -12", and
    // "abcd  " loses its trailing blanks to fit C4.
    struct {
        int field;
        const char16_t* typed;
        DbfValueFault fault;
        const char* kept;  // the field's bytes when accepted
    } rows[] = {
        {0, u" 3.14159 ", DbfValueFault::kNone, "    3.14"},
        {0, u"", DbfValueFault::kNone, "        "},  // no value
        {0, u"-1234.5", DbfValueFault::kNone, "-1234.50"},
        {0, u"-12345.5", DbfValueFault::kNumberTooWide, nullptr},
        {0, u"123456.7", DbfValueFault::kNumberTooWide, nullptr},
        {1, u"99999", DbfValueFault::kNone, "99999"},
        {1, u"-0012", DbfValueFault::kNone, "  -12"},
        {1, u"100000", DbfValueFault::kNumberTooWide, nullptr},
        {1, u"12,5", DbfValueFault::kNotANumber, nullptr},
        {1, u"1e3", DbfValueFault::kNone, " 1000"},
        {1, u"inf", DbfValueFault::kNotANumber, nullptr},
        {7, u"-9.96", DbfValueFault::kNumberTooWide, nullptr},  // rounds to -10.0
        {4, u"yes", DbfValueFault::kNone, "T"},
        {4, u"n", DbfValueFault::kNone, "F"},
        {4, u"?", DbfValueFault::kNone, "?"},
        {4, u"maybe", DbfValueFault::kNotALogical, nullptr},
        {5, u"20240229", DbfValueFault::kNone, "20240229"},
        {5, u"20230229", DbfValueFault::kNotADate, nullptr},
        {5, u"2026-12-13", DbfValueFault::kNotADate, nullptr},
        {2, u"abcd  ", DbfValueFault::kNone, "abcd"},
        {2, u"abcde", DbfValueFault::kTextTooWide, nullptr},
        {2, u"Caf\u00E9", DbfValueFault::kNone, "Caf\xE9"},
        {2, u"\u041F", DbfValueFault::kNotInCodePage, nullptr},
    };
    // Code page 1252 decides which rows for the C4 field pass or fail the code-page check.
    DbfSetCodePage(h_, 1252);
    for (const auto& r : rows) {
        SCOPED_TRACE(text::ToUtf8(r.typed));
        const DbfValueCheck check = DbfCheckText(h_, r.field, r.typed);
        ASSERT_EQ(check.fault, r.fault);
        const std::string before(static_cast<size_t>(DbfGetFieldLength(h_, r.field)), '#');
        ASSERT_EQ(DbfPutFieldBytes(h_, r.field, reinterpret_cast<const uint8_t*>(before.data())),
                  1);
        EXPECT_EQ(DbfPutChecked(h_, r.field, check), r.kept ? 1 : 0);
        EXPECT_EQ(Raw(r.field), r.kept ? std::string(r.kept) : before);
        EXPECT_EQ(DbfValueMessage(h_, r.field, check).empty(), r.kept != nullptr);
    }
    // Whole numbers keep every digit (a double would round them).
    DbfHandle wide = DbfCreate(u"\\w.dbf", 0);
    ASSERT_NE(wide, nullptr);
    DbfAddField(wide, u"N20", 'N', 20, 0);
    DbfBlankRecord(wide);
    const DbfValueCheck big = DbfCheckText(wide, 0, u"12345678901234567891");
    EXPECT_EQ(big.bytes, "12345678901234567891");
    DbfClose(wide);
}

}  // namespace
