/*
 * Reads and writes numbers and colours as hex text in the program's profile, and registers a file
 * type and a window class. Each hex read passes its default through the same formatting as a
 * write, so a missing entry gives back exactly the default. Registry writes go through
 * SetClassesString, which skips values already in place.
 */
#include "shell/app/win_app_ext.h"

#include "core/shell_helpers.h"
#include "platform/fs/special_folders.h"
#include "platform/sys/registry.h"

namespace {
int HexDigit(WChar c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}
}  // namespace

// Reads hex digits up to the first character that is not one and ignores the rest: "1F" gives 31,
// "1Fz" gives 31, and an empty string or "x1F" gives 0. A "0x" prefix stops after the zero, so
// "0x1F" gives 0.
DWORD ParseProfileHex(WStringView text) {
    DWORD value = 0;
    for (WChar c : text) {
        int d = HexDigit(c);
        if (d < 0) break;
        value = value * 16 + static_cast<DWORD>(d);
    }
    return value;
}

CWinAppExt::CWinAppExt() = default;
CWinAppExt::~CWinAppExt() = default;

bool CWinAppExt::WriteProfileHex(WStringView section, WStringView entry, DWORD value) {
    return sys::WriteProfileString(section, entry, text::Format(u"%X", value).c_str());
}

DWORD CWinAppExt::GetProfileHex(WStringView section, WStringView entry, DWORD def) {
    // The default is formatted as hex, so a missing entry parses back to the default itself.
    return ParseProfileHex(sys::GetProfileString(section, entry, text::Format(u"%X", def)));
}

bool CWinAppExt::WriteProfileColor(WStringView section, WStringView entry, COLORREF value) {
    // Six digits, zero-padded, so 0x00FF00 is stored as "00FF00".
    return sys::WriteProfileString(section, entry, text::Format(u"%06X", value).c_str());
}

COLORREF CWinAppExt::GetProfileColor(WStringView section, WStringView entry, COLORREF def) {
    return ParseProfileHex(sys::GetProfileString(section, entry, text::Format(u"%06X", def)));
}

namespace {
// Every write rewrites the registry file: a value that is already there is
// left alone, so that a start of the program writes nothing.
bool SetClassesString(WStringView key, const WString& value) {
    sys::RegValue current;
    // Skips the write only when the existing default value is a string equal to the new one.
    if (sys::RegQueryValue(sys::Hive::ClassesRoot, key, u"", &current) &&
        current.type == sys::kRegString && current.text == value)
        return true;
    return sys::RegSetString(sys::Hive::ClassesRoot, key, u"", value);
}
}  // namespace

bool CWinAppExt::RegisterShellFileType(WStringView extension, WStringView description) {
    const WString program = u"Zarnip";
    const WString exe = fs::GetProgramFileName();
    // Every write is attempted even after one fails, because each call comes before the && ok; the
    // result is true only when all four succeeded.
    bool ok = SetClassesString(extension, program);
    ok = SetClassesString(program, WString(description)) && ok;
    // The program path and the %1 argument are each quoted, so paths with spaces reach the program
    // whole.
    ok = SetClassesString(program + u"\\Shell\\Open\\Command", u"\"" + exe + u"\" \"%1\"") && ok;
    ok = SetClassesString(program + u"\\DefaultIcon", exe + u",0") && ok;
    return ok;
}

bool CWinAppExt::RegisterSipPref() {
    // A window class is registered only when InitExtraControls returns false; it then reports
    // whether the registration succeeded.
    if (InitExtraControls()) return true;
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = u"SIPPREF";
    return RegisterClass(wc) != 0;
}
