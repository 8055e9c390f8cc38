#include "core/side_files.h"
