/*
 * Decides, for a value typed or given by a script and one field of a dBASE table, whether the
 * field can keep it and builds the exact bytes it would hold. DbfCheckText first screens the text
 * against the table's code page, then sends it by field type to the number, date, logical or
 * character rules; DbfCheckNumber formats a double directly for number fields and otherwise goes
 * through the text rules with the number's text. DbfValueMessage turns a refused check into a
 * message from the language library or the embedded resources, and DbfPutChecked writes a check
 * only when it is accepted and its bytes fill the field's width exactly.
 */
#include "formats/dbf/dbf_value_rule.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "core/language_module.h"
#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_field.h"
#include "platform/res/resource.h"
#include "platform/sys/calendar.h"
#include "resources/zres_checks.h"

namespace dbf_values {
std::span<const uint8_t> Resources();  // dbf_value_rule.rc, embedded
}

namespace {

// A refused check keeps the value for the message and leaves its bytes empty.
DbfValueCheck Refused(DbfValueFault fault, WStringView value) {
    DbfValueCheck c;
    c.fault = fault;
    c.value = WString(value);
    return c;
}

DbfValueCheck Accepted(std::string bytes, WStringView value) {
    DbfValueCheck c;
    c.bytes = std::move(bytes);
    c.value = WString(value);
    return c;
}

// Only eight plain digits pass; month 13, day 00, year 0000 or a day past what DaysInMonth gives
// for that year and month all fail.
bool IsRealDate(WStringView text) {
    if (text.size() != 8) return false;
    int digits[8];
    for (size_t i = 0; i < 8; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        digits[i] = text[i] - u'0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= calendar::DaysInMonth(year, month);
}

// T, F or ? for a logical value; 0 when the text is none.
char LogicalByte(WStringView text) {
    // The match runs on a lowered copy, so TRUE, Yes and y all give T.
    const WString folded = text::ToLower(text);
    if (folded == u"t" || folded == u"y" || folded == u"1" || folded == u"true" || folded == u"yes")
        return 'T';
    if (folded == u"f" || folded == u"n" || folded == u"0" || folded == u"false" || folded == u"no")
        return 'F';
    if (folded == u"?") return '?';
    return 0;
}

// A whole number written with digits only, formatted exactly (a double would
// round those past 2^53); false for other texts.
bool FormatWholeNumber(WStringView text, int width, int decimals, std::string* bytes, bool* fits) {
    // The caller passes trimmed, non-empty text, so text[0] exists; more than 30 digits, or any
    // other character, is left to the double path.
    size_t i = text[0] == u'-' || text[0] == u'+' ? 1 : 0;
    if (i == text.size() || text.size() - i > 30) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return false;
    while (i + 1 < text.size() && text[i] == u'0') ++i;
    std::string digits;
    if (text[0] == u'-' && text.substr(i) != u"0") digits = "-";
    for (size_t k = i; k < text.size(); ++k) digits.push_back(static_cast<char>(text[k]));
    // Example: -42 with 2 decimals becomes -42.00, six characters; in width 8 it is padded to two
    // spaces and -42.00, in width 5 fits turns false while true is still returned, so the caller
    // refuses it as too wide instead of trying the double path.
    if (decimals > 0) digits += "." + std::string(static_cast<size_t>(decimals), '0');
    *fits = static_cast<int>(digits.size()) <= width;
    if (*fits) *bytes = std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
    return true;
}

DbfValueCheck CheckNumberText(DbfHandle h, int field, WStringView typed) {
    const WString trimmed = text::Trim(typed);
    const int width = DbfGetFieldLength(h, field);
    // Blank input becomes a field of spaces: no value.
    if (trimmed.empty()) return Accepted(std::string(static_cast<size_t>(width), ' '), trimmed);
    std::string bytes;
    bool fits = false;
    if (FormatWholeNumber(trimmed, width, DbfGetFieldDecimals(h, field), &bytes, &fits))
        return fits ? Accepted(bytes, trimmed) : Refused(DbfValueFault::kNumberTooWide, trimmed);
    size_t used = 0;
    // Other texts must parse as a double using every character, so 12abc is kNotANumber;
    // DbfFormatNumber then decides whether the value fits the width and decimals.
    const double value = text::ParseDouble(WStringView(trimmed), &used);
    if (used != trimmed.size()) return Refused(DbfValueFault::kNotANumber, trimmed);
    if (!DbfFormatNumber(h, field, value, &bytes))
        return Refused(DbfValueFault::kNumberTooWide, trimmed);
    return Accepted(bytes, trimmed);
}

bool IsNumberType(char type) {
    return type == 'N' || type == 'F';
}

// The text of a message id: the language library's, else the engine's own.
WString MessageForm(UINT id) {
    if (CLanguageModule* language = GetLanguageModule()) {
        WString form = language->LoadString(id, false);
        if (!form.empty()) return form;
    }
    // The embedded resources are opened once, on first need, and kept; if that fails every later
    // lookup gives an empty text.
    static const std::shared_ptr<res::ResourceModule> own = [] {
        const std::span<const uint8_t> image = dbf_values::Resources();
        return res::ResourceModule::FromLastingBytes(image.data(), image.size());
    }();
    return own ? own->LoadString(id).value_or(WString()) : WString();
}

// A bound of the numbers a field holds, with its decimals.
WString Bound(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return text::FromUtf8(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

}  // namespace

DbfValueCheck DbfCheckText(DbfHandle h, int field, WStringView typed) {
    // A missing handle or a field out of range is refused before any field is read.
    if (!h || field < 0 || field >= DbfGetFieldCount(h))
        return Refused(DbfValueFault::kNotWritable, typed);
    const char type = DbfGetFieldType(h, field);
    const int width = DbfGetFieldLength(h, field);
    const unsigned codePage = DbfGetCodePage(h);
    // The code page test runs on the untrimmed text, ahead of every type rule; the characters it
    // finds travel with the check for the message.
    if (const WString missing = DbfMissingCharacters(codePage, typed); !missing.empty()) {
        DbfValueCheck c = Refused(DbfValueFault::kNotInCodePage, typed);
        c.missing = missing;
        return c;
    }
    if (IsNumberType(type)) return CheckNumberText(h, field, typed);
    const WString trimmed = text::Trim(typed);
    switch (type) {
        case 'D':
            // A date needs eight bytes for YYYYMMDD; a wider field gets the date followed by
            // spaces.
            if (width < 8) return Refused(DbfValueFault::kNotWritable, trimmed);
            if (trimmed.empty())
                return Accepted(std::string(static_cast<size_t>(width), ' '), trimmed);
            if (!IsRealDate(trimmed)) return Refused(DbfValueFault::kNotADate, trimmed);
            // The eight digits are ASCII, so their UTF-8 form is one byte each.
            return Accepted(
                text::ToUtf8(trimmed) + std::string(static_cast<size_t>(width) - 8, ' '), trimmed);
        case 'L': {
            // An empty logical is a blank byte, meaning no value; the rest of a wider field is
            // spaces.
            const char byte = trimmed.empty() ? ' ' : LogicalByte(trimmed);
            if (!byte || width < 1) return Refused(DbfValueFault::kNotALogical, trimmed);
            return Accepted(byte + std::string(static_cast<size_t>(width) - 1, ' '), trimmed);
        }
        case 'C': {
            // Blanks after the text are the field's own padding.
            const WString kept = text::TrimRight(typed);
            // Leading blanks stay part of the text; the width is tested in table bytes for the
            // code page, which need not match the character count.
            if (DbfTextByteLength(codePage, kept) > static_cast<size_t>(width))
                return Refused(DbfValueFault::kTextTooWide, typed);
            // The bytes start as spaces over the whole width, and DbfTextToTable converts the text
            // into them, at most width bytes.
            std::string bytes(static_cast<size_t>(width), ' ');
            DbfTextToTable(codePage, kept.c_str(), -1, reinterpret_cast<uint8_t*>(bytes.data()),
                           width);
            return Accepted(bytes, typed);
        }
        default:
            // Any other field type is refused here.
            return Refused(DbfValueFault::kNotWritable, typed);
    }
}

DbfValueCheck DbfCheckNumber(DbfHandle h, int field, double value) {
    // NaN is shown as empty text, so a field checked through DbfCheckText gets the empty-value
    // rule for it.
    const WString shown = std::isnan(value) ? WString() : text::DoubleToText(value, 15);
    if (!h || field < 0 || field >= DbfGetFieldCount(h))
        return Refused(DbfValueFault::kNotWritable, shown);
    const char type = DbfGetFieldType(h, field);
    // A number aimed at a C, D or L field is checked as its text, so for a date field it must read
    // as YYYYMMDD.
    if (!IsNumberType(type)) return DbfCheckText(h, field, shown);
    std::string bytes;
    if (!DbfFormatNumber(h, field, value, &bytes))
        return Refused(DbfValueFault::kNumberTooWide, shown);
    return Accepted(bytes, shown);
}

WString DbfValueMessage(DbfHandle h, int field, const DbfValueCheck& check) {
    const WChar* name = h ? DbfGetFieldName(h, field) : nullptr;
    const WString fieldName = name ? name : u"";
    switch (check.fault) {
        case DbfValueFault::kNone:
            return WString();
        case DbfValueFault::kNotInCodePage: {
            unsigned codePage = DbfGetCodePage(h);
            // A table without a code page is named with the device's ANSI code page in the
            // message.
            if (codePage == 0) codePage = DbfDeviceAnsiCodePage();
            return res::FormatMessageText(
                MessageForm(IDP_TEXT_NOT_IN_CODE_PAGE),
                {fieldName, u"\u201C" + check.missing + u"\u201D", text::Format(u"%u", codePage)});
        }
        case DbfValueFault::kNotANumber:
            return res::FormatMessageText(MessageForm(IDP_NOT_A_NUMBER), {fieldName, check.value});
        case DbfValueFault::kNumberTooWide: {
            const int width = DbfGetFieldLength(h, field);
            const int decimals = DbfGetFieldDecimals(h, field);
            // Example: width 6 with 2 decimals leaves 3 whole places and a step of 0.01, giving
            // bounds -99.99 and 999.99, the minus taking one place; width 4 with no decimals gives
            // -999 and 9999.
            const int whole = width - (decimals > 0 ? decimals + 1 : 0);
            const double step = std::pow(10.0, -decimals);
            return res::FormatMessageText(
                MessageForm(IDP_NUMBER_TOO_WIDE),
                {fieldName, check.value, Bound(-(std::pow(10.0, whole - 1) - step), decimals),
                 Bound(std::pow(10.0, whole) - step, decimals)});
        }
        case DbfValueFault::kNotADate:
            return res::FormatMessageText(MessageForm(IDP_NOT_A_DATE), {fieldName, check.value});
        case DbfValueFault::kNotALogical:
            return res::FormatMessageText(MessageForm(IDP_NOT_A_LOGICAL), {fieldName, check.value});
        case DbfValueFault::kTextTooWide:
            return res::FormatMessageText(
                MessageForm(IDP_TEXT_TOO_WIDE),
                {fieldName, check.value, text::Format(u"%d", DbfGetFieldLength(h, field))});
        case DbfValueFault::kNotWritable:
            return res::FormatMessageText(MessageForm(IDP_FIELD_NOT_WRITABLE),
                                          {fieldName, check.value});
    }
    // Reached only for a fault value that is none of the listed ones.
    return WString();
}

int DbfPutChecked(DbfHandle h, int field, const DbfValueCheck& check, uint8_t* record) {
    // The length test refuses bytes built for another field or layout, so a write always fills the
    // field exactly.
    if (!check.Accepted() || !h || field < 0 || field >= DbfGetFieldCount(h) ||
        check.bytes.size() != static_cast<size_t>(DbfGetFieldLength(h, field)))
        return 0;
    return DbfPutFieldBytes(h, field, reinterpret_cast<const uint8_t*>(check.bytes.data()), record);
}
