#include "map/dialogs/find_dlg.h"
