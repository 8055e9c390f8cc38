// The program's help: a page of the program folder shown by the desktop's
// viewer for web pages, at the anchor the help path names.
#pragma once

#include <string>

#include "platform/text/text.h"
#include "platform/types.h"

// A `file:` address of a host path and an anchor: every byte but letters,
// digits, "-._~" and the path's "/" is written as %XX.
std::string HelpFileUrl(const std::string& hostPath, const std::string& anchor);

// Opens the help path ("Zarnip.htm#Main_Contents": a file, then "#" and an
// anchor; a file without a folder lies in the program folder) with the
// desktop's opener, which is started and not waited for. Only a regular
// file is a help file. A missing file, or an opener that cannot be started,
// is told in a box owned by `owner` that names the file as the system
// holds it; false then. An opener that ends with an error status (nothing
// to show web pages with) is told the same way when the message loop finds
// it has ended.
bool OpenHelpFile(HWND owner, const WString& helpPath);
// The same with the program folder given as a host path (the executable's
// folder, whatever its name holds, in OpenHelpFile).
bool OpenHelpFile(HWND owner, const WString& helpPath, const std::string& programFolder);
