// Refusals of values a table cannot keep, with the message that says why:
// text with characters the table's code page lacks (stored, each would
// become '?'). Every path that writes typed text into a field asks here.
#pragma once

#include "formats/dbf/dbf_engine.h"
#include "platform/text/text.h"

// Whether text is a value a D field holds: empty (no date) or the eight
// digits of a real date, year (1 to 9999), month and day, as YYYYMMDD.
bool IsDbfDateText(WStringView text);

// The characters of the text the table's code page cannot hold (each once).
WString MissingCharacters(DbfHandle table, WStringView text);
// The message naming the field, the characters and the table's code page.
WString MissingCharactersMessage(DbfHandle table, int field, WStringView characters);
// When the table's code page cannot hold some characters of the text: shows
// the message (the user changes the text) and gives true; else false.
bool RefuseMissingCharacters(DbfHandle table, int field, WStringView text);
