/*
 * Reads and writes single field values inside a record buffer, either the caller's or the handle's
 * own, converting between the table's code-page bytes and program text, numbers, logicals, dates,
 * FILETIME ticks and hexadecimal. Each call first checks the index, then finds the bytes through
 * FieldOffset and FieldLength. Statistics, minimum/maximum and the text search walk the table with
 * DbfForEachRecord, passing a small walk struct through the user pointer, so the handle's current
 * record and buffer stay untouched. When no output is given, results land in per-thread buffers
 * that the next call on that thread overwrites.
 */
#include "formats/dbf/dbf_field.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_internal.h"
#include "platform/sys/calendar.h"

using namespace dbf_detail;

namespace {

// A null handle or an index outside [0, fieldCount) fails; every public call checks this before it
// computes an offset.
bool Valid(DbfHandle h, int field) {
    return h && field >= 0 && field < h->fieldCount;
}

// A null record means the handle's own record buffer; the two overloads keep the caller's
// constness.
const uint8_t* Rec(DbfHandle h, const uint8_t* record) {
    return record ? record : h->record.get();
}
uint8_t* Rec(DbfHandle h, uint8_t* record) {
    return record ? record : h->record.get();
}

bool IsNumberType(char t) {
    return t == 'N' || t == 'F';
}

void Fill(uint8_t* p, int n, uint8_t c) {
    memset(p, c, static_cast<size_t>(n));
}

// Days from 1601-01-01 to 1970-01-01; added to a 1970-based day number, it gives one counted from
// the FILETIME epoch. Ticks per day are 86400 s × 10^7 hundred-nanosecond units.
constexpr int64_t kDays1601To1970 = 134774;
constexpr uint64_t kTicksPerDay = 864000000000ULL;

// Copies n bytes into a zeroed wide buffer before parsing; n must stay at or below 7 to keep the
// terminator (callers pass 4 and 2).
int DigitsValue(const uint8_t* p, int n) {
    WChar buf[8] = {};
    for (int i = 0; i < n; ++i) buf[i] = p[i];
    return text::ParseLong(buf);
}

}  // namespace

// With a buffer the text is limited to the field length, so the buffer needs length + 1; without
// one, the per-thread buffer holds at most 255 characters and longer fields are cut.
const WChar* DbfGetText(DbfHandle h, int field, WChar* buffer, const uint8_t* record) {
    if (!Valid(h, field)) return nullptr;
    thread_local WChar engine[256];
    const int len = FieldLength(h, field);
    const uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    if (buffer) return DbfTextFromTable(h->codePage, p, len, buffer, len);
    return DbfTextFromTable(h->codePage, p, len, engine, 255);
}

// Returns its own string, so it has no length limit and no shared buffer.
WString DbfGetString(DbfHandle h, int field, const uint8_t* record) {
    if (!Valid(h, field)) return WString();
    return DbfTextFromTable(h->codePage, Rec(h, record) + FieldOffset(h, field),
                            FieldLength(h, field));
}

// The check runs before anything is written, so a refused value leaves the old bytes in place.
int DbfPutText(DbfHandle h, int field, const WChar* value, uint8_t* record) {
    if (!Valid(h, field)) return 0;
    // Text with characters the code page lacks is refused rather than
    // written with a '?' for each: the field keeps what it held.
    if (value && !DbfMissingCharacters(h->codePage, WStringView(value)).empty()) return 0;
    DbfTextToTable(h->codePage, value, -1, Rec(h, record) + FieldOffset(h, field),
                   FieldLength(h, field));
    return 1;
}

// At most the first 63 bytes of the field are read; types other than N and F give 0.
double DbfGetNumber(DbfHandle h, int field, const uint8_t* record) {
    if (!Valid(h, field) || !IsNumberType(FieldType(h, field))) return 0;
    const uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    int n = FieldLength(h, field);
    if (n > 63) n = 63;
    // The C number syntax without infinities, NaN or hex digits, read in
    // place: the field needs no terminator.
    const char* bytes = reinterpret_cast<const char*>(p);
    return text::ParseDoubleA(std::string_view(bytes, static_cast<size_t>(n)));
}

// For N length 8 with 2 decimals, 3.14159 formats as "3.14" and is stored as "    3.14", while
// 123456.789 gives "123456.79", 9 > 8, and is refused. C fields get 15 significant digits,
// left-aligned and blank-padded. Decimals come from descriptor byte 17.
bool DbfFormatNumber(DbfHandle h, int field, double value, std::string* bytes) {
    if (!Valid(h, field)) return false;
    const char type = FieldType(h, field);
    if (type != 'C' && !IsNumberType(type)) return false;
    const int len = FieldLength(h, field);
    if (std::isnan(value)) {
        if (bytes) bytes->assign(static_cast<size_t>(len), ' ');  // no value
        return true;
    }
    // Formatted in the C rules whatever the process locale; wide enough for
    // any double at the most decimals a field can declare.
    char buf[700];
    std::to_chars_result r;
    if (type == 'C')
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    else
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                          static_cast<int>(Descriptor(h, field)[17]));
    // A conversion error is mapped to len + 1, so the length test below refuses it.
    const int n = r.ec == std::errc() ? static_cast<int>(r.ptr - buf) : len + 1;
    // Cut digits would store another number.
    if (n > len || std::isinf(value)) return false;
    if (!bytes) return true;
    const std::string digits(buf, static_cast<size_t>(n));
    const std::string blanks(static_cast<size_t>(len - n), ' ');
    *bytes = type == 'C' ? digits + blanks : blanks + digits;
    return true;
}

// Copies exactly the field's width, because DbfFormatNumber always returns that many bytes.
int DbfPutNumber(DbfHandle h, int field, double value, uint8_t* record) {
    std::string bytes;
    if (!DbfFormatNumber(h, field, value, &bytes)) return 0;
    memcpy(Rec(h, record) + FieldOffset(h, field), bytes.data(), bytes.size());
    return 1;
}

// Reads through the text of any type and skips one leading byte in the range 1–32 before parsing.
int DbfGetInteger(DbfHandle h, int field, const uint8_t* record) {
    WChar buf[257];
    const WChar* s = DbfGetText(h, field, buf, record);
    if (!s || !*s) return 0;
    if (*s >= 1 && *s <= 32) ++s;
    return text::ParseLong(s);
}

// Goes through the number rules; every int converts to a double exactly, so C fields get its exact
// digits.
int DbfPutInteger(DbfHandle h, int field, int value, uint8_t* record) {
    return DbfPutNumber(h, field, static_cast<double>(value), record);
}

// Only the first byte counts: T, t, Y or y give 1, while blanks, '?' and everything else give 0.
int DbfGetLogical(DbfHandle h, int field, const uint8_t* record) {
    if (!Valid(h, field) || FieldType(h, field) != 'L' || FieldLength(h, field) < 1) return 0;
    const uint8_t c = Rec(h, record)[FieldOffset(h, field)];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' ? 1 : 0;
}

// 0, '0', F, N, f and n store 'F'; a blank and '?' are kept as unknown; any other value, such as 1
// or 'Y', stores 'T'. Only the first byte is written.
int DbfPutLogical(DbfHandle h, int field, int c, uint8_t* record) {
    if (!Valid(h, field) || FieldType(h, field) != 'L' || FieldLength(h, field) < 1) return 0;
    uint8_t v;
    switch (c) {
        case 0:
        case '0':
        case 'F':
        case 'N':
        case 'f':
        case 'n':
            v = 'F';
            break;
        case ' ':
        case '?':
            v = static_cast<uint8_t>(c);
            break;
        default:
            v = 'T';
            break;
    }
    Rec(h, record)[FieldOffset(h, field)] = v;
    return 1;
}

// The output is zeroed first. A bad index, a blank field or one shorter than 8 bytes gives that
// zeroed date, but a non-D type gives null. Year, month and day come from bytes 0–3, 4–5 and 6–7.
const DbfDateTime* DbfGetDate(DbfHandle h, int field, DbfDateTime* out, const uint8_t* record) {
    thread_local DbfDateTime engine;
    DbfDateTime* d = out ? out : &engine;
    *d = DbfDateTime{};
    if (!Valid(h, field)) return d;
    if (FieldType(h, field) != 'D') return nullptr;
    const uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    const int len = FieldLength(h, field);
    if (len < 8 || DbfIsBlank(h, field, record)) return d;
    d->year = static_cast<uint16_t>(DigitsValue(p, 4));
    d->month = static_cast<uint16_t>(DigitsValue(p + 4, 2));
    d->day = static_cast<uint16_t>(DigitsValue(p + 6, 2));
    return d;
}

// For D, any zero part blank-fills the field. Otherwise 8 digits are copied, and bytes beyond them
// in a longer D field keep their old content. C gets date, a blank and time, 15 characters cut at
// the field length.
int DbfPutDate(DbfHandle h, int field, const DbfDateTime* date, uint8_t* record) {
    if (!Valid(h, field) || !date) return 0;
    const char type = FieldType(h, field);
    if (type != 'C' && type != 'D') return 0;
    uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    const int len = FieldLength(h, field);
    if (type == 'D') {
        if (date->year == 0 || date->month == 0 || date->day == 0) {
            Fill(p, len, ' ');
            return 1;
        }
        const std::string s = text::FormatA("%04d%02d%02d", date->year, date->month, date->day);
        memcpy(p, s.data(), std::min<size_t>(s.size(), static_cast<size_t>(len)));
        return 1;
    }
    const std::string s = text::FormatA("%04d%02d%02d %02d%02d%02d", date->year, date->month,
                                        date->day, date->hour, date->minute, date->second);
    memcpy(p, s.data(), std::min<size_t>(s.size(), static_cast<size_t>(len)));
    return 1;
}

// A year before 1601, a month outside 1–12 or day 0 gives 0. Otherwise the result is days since
// 1601 times ticks per day, plus the time of day in milliseconds times 10000.
uint64_t DbfDateTimeToFileTime(const DbfDateTime& d) {
    if (d.year < 1601 || d.month < 1 || d.month > 12 || d.day < 1) return 0;
    const int64_t days = calendar::DaysFromCivil(d.year, d.month, d.day) + kDays1601To1970;
    return static_cast<uint64_t>(days) * kTicksPerDay +
           ((d.hour * 3600ULL + d.minute * 60ULL + d.second) * 1000ULL + d.milliseconds) * 10000ULL;
}

// Splits the ticks into whole days and milliseconds of the day, dropping sub-millisecond ticks.
// The weekday counts Sunday as 0, so day 0 gives 1.
DbfDateTime DbfFileTimeToDateTime(uint64_t ft) {
    DbfDateTime d{};
    const int64_t days = static_cast<int64_t>(ft / kTicksPerDay);
    uint64_t rest = (ft % kTicksPerDay) / 10000;  // milliseconds of the day
    const calendar::CivilDate date = calendar::CivilFromDays(days - kDays1601To1970);
    d.year = static_cast<uint16_t>(date.year);
    d.month = static_cast<uint16_t>(date.month);
    d.day = static_cast<uint16_t>(date.day);
    d.dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    d.milliseconds = static_cast<uint16_t>(rest % 1000);
    rest /= 1000;
    d.second = static_cast<uint16_t>(rest % 60);
    d.minute = static_cast<uint16_t>(rest / 60 % 60);
    d.hour = static_cast<uint16_t>(rest / 3600);
    return d;
}

// Null only when DbfGetDate gives null (a non-D type); a blank date has year 0 and so converts to
// 0.
const uint64_t* DbfGetDateAsFileTime(DbfHandle h, int field, uint64_t* out, const uint8_t* record) {
    thread_local uint64_t engine;
    DbfDateTime d;
    if (!DbfGetDate(h, field, &d, record)) return nullptr;
    uint64_t* o = out ? out : &engine;
    *o = DbfDateTimeToFileTime(d);
    return o;
}

// A D field keeps only the date part of the ticks; a C field also receives the time.
int DbfPutDateFromFileTime(DbfHandle h, int field, const uint64_t* fileTime, uint8_t* record) {
    if (!fileTime) return 0;
    const DbfDateTime d = DbfFileTimeToDateTime(*fileTime);
    return DbfPutDate(h, field, &d, record);
}

// Bytes below '!' are skipped anywhere, leading non-hex bytes are skipped, and the first non-hex
// byte after a digit stops the scan, with at most 8 digits. "  ff" gives 0xFF and "x1A2" gives
// 0x1A2.
uint32_t DbfGetHex(DbfHandle h, int field, const uint8_t* record) {
    if (!Valid(h, field) || FieldType(h, field) != 'C') return 0;
    const uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    const int len = FieldLength(h, field);
    uint32_t value = 0;
    int digits = 0;
    for (int i = 0; i < len && digits < 8; ++i) {
        const uint8_t c = p[i];
        if (c < '!') continue;
        const int v = text::HexDigit(c);
        if (v < 0) {
            if (digits == 0) continue;
            break;
        }
        value = value << 4 | static_cast<uint32_t>(v);
        ++digits;
    }
    return value;
}

// Always 8 upper-case, zero-padded digits. A field shorter than 8 keeps the low-order ones: length
// 4 and 0x12345678 store "5678". DbfPutText blank-pads longer fields.
int DbfPutHex(DbfHandle h, int field, uint32_t value, uint8_t* record) {
    if (!Valid(h, field) || FieldType(h, field) != 'C') return 0;
    const WString s = text::Format(u"%08lX", static_cast<unsigned long>(value));
    const int len = FieldLength(h, field);
    const size_t skip = len < 8 ? static_cast<size_t>(8 - len) : 0;
    return DbfPutText(h, field, s.c_str() + skip, record);
}

// The pointer points into the record buffer and lives as long as it does; out must hold the field
// length.
const uint8_t* DbfGetFieldBytes(DbfHandle h, int field, uint8_t* out, const uint8_t* record) {
    if (!Valid(h, field)) return nullptr;
    const uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    if (out) memcpy(out, p, static_cast<size_t>(FieldLength(h, field)));
    return p;
}

// Raw copy of exactly the field length, without code-page conversion.
int DbfPutFieldBytes(DbfHandle h, int field, const uint8_t* bytes, uint8_t* record) {
    if (!Valid(h, field) || !bytes) return 0;
    memcpy(Rec(h, record) + FieldOffset(h, field), bytes,
           static_cast<size_t>(FieldLength(h, field)));
    return 1;
}

// Numeric fields also count '*' as blank. A zero-length field is blank.
int DbfIsBlank(DbfHandle h, int field, const uint8_t* record) {
    if (!Valid(h, field)) return 0;
    const uint8_t* p = Rec(h, record) + FieldOffset(h, field);
    const int len = FieldLength(h, field);
    const bool numeric = DbfIsNumericField(h, field);
    for (int i = 0; i < len; ++i)
        if (p[i] != ' ' && !(numeric && p[i] == '*')) return 0;
    return 1;
}

int DbfBlankField(DbfHandle h, int field, uint8_t* record) {
    if (!Valid(h, field)) return 0;
    Fill(Rec(h, record) + FieldOffset(h, field), FieldLength(h, field), ' ');
    return 1;
}

int DbfIsNumericField(DbfHandle h, int field) {
    if (!Valid(h, field)) return 0;
    const char t = FieldType(h, field);
    return t == 'B' || t == 'F' || t == 'I' || t == 'N' || t == 'Y' ? 1 : 0;
}

int DbfIsTextField(DbfHandle h, int field) {
    if (!Valid(h, field)) return 0;
    const char t = FieldType(h, field);
    return t == 'C' || t == 'M' ? 1 : 0;
}

namespace {

// Two passes: the first gathers count, sum, minimum and maximum; with second set, the next pass
// adds squared deviations from mean. Minimum and maximum start at the extremes, so the first value
// replaces both.
struct StatsWalk {
    int field;
    double sum = 0, sumSq = 0, mean = 0;
    double minimum = std::numeric_limits<double>::max();
    double maximum = -std::numeric_limits<double>::max();
    int count = 0;
    bool second = false;
};

// data[0] is the deletion flag. Every path returns 1, so the walk always covers the whole range.
int StatsVisit(DbfHandle h, int, const uint8_t* data, void* user) {
    auto* w = static_cast<StatsWalk*>(user);
    // Deleted rows and empty fields hold no value.
    if (data[0] == '*' || DbfIsBlank(h, w->field, data)) return 1;
    const double v = DbfGetNumber(h, w->field, data);
    if (w->second) {
        w->sumSq += (v - w->mean) * (v - w->mean);
        return 1;
    }
    ++w->count;
    w->sum += v;
    if (v < w->minimum) w->minimum = v;
    if (v > w->maximum) w->maximum = v;
    return 1;
}

}  // namespace

// The name is the 10 raw descriptor bytes, unconverted. Variance divides by count − 1: values 2, 4
// and 6 give mean 4, sumOfSquares 8, variance 4 and standard deviation 2. With one value, variance
// stays 0.
int DbfFieldStatistics(DbfHandle h, int field, DbfFieldStats* stats, int first, int last) {
    if (!Valid(h, field) || !stats || !DbfIsNumericField(h, field)) return 0;
    *stats = DbfFieldStats{};
    stats->field = field;
    memcpy(stats->name, Descriptor(h, field), 10);
    StatsWalk w{field};
    if (!DbfForEachRecord(h, StatsVisit, &w, first, last)) return 0;
    stats->count = w.count;
    if (w.count == 0) return 1;
    stats->minimum = w.minimum;
    stats->maximum = w.maximum;
    stats->sum = w.sum;
    stats->mean = w.sum / w.count;
    if (w.count < 2) return 1;
    w.second = true;
    w.mean = stats->mean;
    DbfForEachRecord(h, StatsVisit, &w, first, last);
    stats->sumOfSquares = w.sumSq;
    stats->variance = w.sumSq / (w.count - 1);
    stats->standardDeviation = std::sqrt(stats->variance);
    return 1;
}

// With no value found, the outputs still receive the starting extremes, the largest double and its
// negative, while the call returns 0.
int DbfGetMinMax(DbfHandle h, int field, double* minimum, double* maximum) {
    if (!Valid(h, field) || !DbfIsNumericField(h, field)) return 0;
    StatsWalk w{field};
    if (!DbfForEachRecord(h, StatsVisit, &w, 0, -1)) return 0;
    if (minimum) *minimum = w.minimum;
    if (maximum) *maximum = w.maximum;
    return w.count > 0 ? 1 : 0;
}

namespace {
struct FindWalk {
    int field;
    WString wanted;
    bool matchCase;
    int found = -1;
};

// Deleted rows and values shorter than the wanted text are skipped. The value is cut to the wanted
// length, so the match is a prefix, and empty text matches the first live row. Returning 0 stops
// the walk.
int FindVisit(DbfHandle h, int record, const uint8_t* data, void* user) {
    auto* w = static_cast<FindWalk*>(user);
    if (data[0] == '*') return 1;
    WString value = DbfGetString(h, w->field, data);
    if (value.size() < w->wanted.size()) return 1;
    value.resize(w->wanted.size());
    const bool same = w->matchCase ? value == w->wanted : text::EqualsNoCase(value, w->wanted);
    if (!same) return 1;
    w->found = record;
    return 0;
}
}  // namespace

// The wanted text is cut to 255 characters, and the search runs from first to the last record; a
// failed walk gives -1.
int DbfFindText(DbfHandle h, int field, const WChar* value, int matchCase, int first) {
    if (!Valid(h, field) || !value) return -1;
    FindWalk w{field, WString(value).substr(0, 255), matchCase != 0};
    if (!DbfForEachRecord(h, FindVisit, &w, first, -1)) return -1;
    return w.found;
}
