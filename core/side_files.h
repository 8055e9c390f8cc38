// The files that go beside a data file under names made from its own, one
// rule for the program and the desktop host: the world file of an image
// (abc becomes acw; an extension of another length gets a "w"), the
// projection file (.prj) and the code page file (.cpg). Only a dot in the
// last component of the path starts an extension. Also what a world file
// holds, which both read.
#pragma once

#include <string_view>

#include "platform/text/text.h"

// The path with its extension replaced by `extension` (given without its
// dot); a name without an extension gets it appended. The one rule for
// every file named from another's name.
WString SideFilePath(WStringView path, WStringView extension);
// Whether the last component of the path has an extension (a dot).
bool HasExtension(WStringView path);
WString GetWorldFilePath(WStringView imagePath);
WString GetProjectionFilePath(WStringView dataPath);
WString GetCodePageFilePath(WStringView tablePath);

// The six numbers of a world file. Rotation terms are read and ignored.
struct WorldFile {
    double pixelWidth = 0;
    double pixelHeight = 0;  // positive: the file's line 4 negated
    double leftX = 0;        // outer corner of the upper-left pixel
    double topY = 0;
};

// False unless six lines each hold one number (a decimal point or comma)
// and the pixel width and height are finite and not zero.
bool ParseWorldFile(std::string_view text, WorldFile& out);
