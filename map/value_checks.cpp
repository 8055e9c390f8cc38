#include "map/value_checks.h"

#include "formats/dbf/dbf_codepage.h"
#include "formats/dbf/dbf_field.h"
#include "map/map_messages.h"
#include "platform/res/resource.h"
#include "platform/sys/calendar.h"
#include "resources/zres_checks.h"

bool IsDbfDateText(WStringView text) {
    if (text.empty()) return true;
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

WString MissingCharacters(DbfHandle table, WStringView text) {
    return table ? DbfMissingCharacters(DbfGetCodePage(table), text) : WString();
}

WString MissingCharactersMessage(DbfHandle table, int field, WStringView characters) {
    unsigned codePage = table ? DbfGetCodePage(table) : 0;
    if (codePage == 0) codePage = DbfDeviceAnsiCodePage();
    const WChar* name = table ? DbfGetFieldName(table, field) : nullptr;
    return res::FormatMessageText(
        LoadMapString(IDP_TEXT_NOT_IN_CODE_PAGE),
        {WString(name ? name : u""), u"\u201C" + WString(characters) + u"\u201D",
         text::Format(u"%u", codePage)});
}

bool RefuseMissingCharacters(DbfHandle table, int field, WStringView text) {
    const WString missing = MissingCharacters(table, text);
    if (missing.empty()) return false;
    ShowMapMessageText(MissingCharactersMessage(table, field, missing), MB_OK | MB_ICONEXCLAMATION,
                       kBeepExclamation);
    return true;
}
