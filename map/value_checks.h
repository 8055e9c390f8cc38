// Refusals of values a table cannot keep, on screen: the dBASE engine's rule
// (formats/dbf/dbf_value_rule.h) decides and words the reason; here the
// reason is shown the way the map's messages are.
#pragma once

#include "formats/dbf/dbf_value_rule.h"

// Shows the message of a refused value (exclamation sound and icon).
void ShowValueRefusal(DbfHandle table, int field, const DbfValueCheck& check);
// When the field cannot keep the typed text: shows why (the user changes the
// text) and gives true; else false.
bool RefuseFieldText(DbfHandle table, int field, WStringView text);
