// Messages that refuse what cannot be kept: a value a table cannot hold (the
// texts are the dBASE engine's own, formats/dbf/dbf_value_rule.rc), a
// bookmark name its file cannot hold, bookmarks that could not be saved.
#pragma once

#define IDP_BOOKMARKS_NOT_SAVED 8095
#define IDP_BOOKMARK_HIDDEN_NAME 8096
#define IDP_TEXT_NOT_IN_CODE_PAGE 8097
#define IDP_NOT_A_DATE 8098
#define IDP_NOT_A_NUMBER 8099
#define IDP_NUMBER_TOO_WIDE 8100
#define IDP_NOT_A_LOGICAL 8101
#define IDP_TEXT_TOO_WIDE 8102
#define IDP_FIELD_NOT_WRITABLE 8103
