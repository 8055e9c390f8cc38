// Messages that refuse what cannot be kept: a value a table cannot hold, a
// bookmark name its file cannot hold, bookmarks that could not be saved.
#pragma once

#define IDP_BOOKMARKS_NOT_SAVED 8095
#define IDP_BOOKMARK_HIDDEN_NAME 8096
#define IDP_TEXT_NOT_IN_CODE_PAGE 8097
#define IDP_NOT_A_DATE 8098
