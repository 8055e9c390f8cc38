// Whether a field can keep a value that a person typed or a script gave, and
// the bytes it keeps: the one rule every path that writes such values asks
// (the Attributes page, form controls, the related-table list, the script
// Field object, the desktop export), so that each refuses the same values
// with the same message and none stores what it was not given.
//
// A value is refused when the table's code page lacks some of its characters
// (each would become '?'), when it is not of the field's type (a number in
// the C rules for N and F; a real date written YYYYMMDD for D; T, F, Y, N,
// 1, 0, ? or the words true, false, yes, no for L), or when it does not fit the
// field's width and decimals (a number is never cut or starred, a text
// never shortened).
#pragma once

#include <string>

#include "formats/dbf/dbf_engine.h"
#include "platform/text/text.h"

enum class DbfValueFault {
    kNone,
    kNotInCodePage,
    kNotANumber,
    kNumberTooWide,
    kNotADate,
    kNotALogical,
    kTextTooWide,
    kNotWritable,  // a bad field, or a type no typed value is written into
};

struct DbfValueCheck {
    DbfValueFault fault = DbfValueFault::kNone;
    std::string bytes;  // accepted: what the field will hold, its whole width
    WString value;      // the value as the message names it
    WString missing;    // kNotInCodePage: the characters, each once
    bool Accepted() const { return fault == DbfValueFault::kNone; }
};

// Typed or scripted text; surrounding blanks of a number, date or logical do
// not count, and an empty one leaves the field without a value.
DbfValueCheck DbfCheckText(DbfHandle h, int field, WStringView text);
// A number (a script's, a slider's); NaN leaves the field without a value.
DbfValueCheck DbfCheckNumber(DbfHandle h, int field, double value);

// The message naming the field, the value and why the field cannot keep it;
// empty for an accepted value. The language library's text comes first.
WString DbfValueMessage(DbfHandle h, int field, const DbfValueCheck& check);

// Writes an accepted value into the record (null: the handle's buffer): 1;
// a refused one changes nothing: 0.
[[nodiscard]] int DbfPutChecked(DbfHandle h, int field, const DbfValueCheck& check,
                                uint8_t* record = nullptr);
