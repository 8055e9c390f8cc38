// The files that go beside a data file under names made from its own, one
// rule for the program and the desktop host: the world file of an image
// (abc becomes acw; an extension of another length gets a "w"), the
// projection file (.prj) and the code page file (.cpg). Only a dot in the
// last component of the path starts an extension.
#pragma once

#include "platform/text/text.h"

// The path with its extension, if any, replaced by `extension` (no dot).
WString SideFilePath(WStringView path, WStringView extension);
WString GetWorldFilePath(WStringView imagePath);
WString GetProjectionFilePath(WStringView dataPath);
WString GetCodePageFilePath(WStringView tablePath);
