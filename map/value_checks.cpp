/*
 * Shows why the dBASE engine refused a field value, as a map message with the exclamation icon and
 * sound.
 */
#include "map/value_checks.h"

#include "map/map_messages.h"

void ShowValueRefusal(DbfHandle table, int field, const DbfValueCheck& check) {
    ShowMapMessageText(DbfValueMessage(table, field, check), MB_OK | MB_ICONEXCLAMATION,
                       kBeepExclamation);
}

bool RefuseFieldText(DbfHandle table, int field, WStringView text) {
    const DbfValueCheck check = DbfCheckText(table, field, text);
    if (check.Accepted()) return false;
    ShowValueRefusal(table, field, check);
    return true;
}
