// A small home of command ids: one command with its row, one without a row
// that says so, one without a row that does not, and a number used twice.
#define ID_FILE_OPEN 57601
#define ID_VIEW_REPAINT 1023  // no name
#define ID_VIEW_LONELY 1050
#define ID_VIEW_TWIN 57601  // no name
