#include "shell/app/help_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/language_module.h"
#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/res/resource.h"
#include "platform/sys/shell.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

void AppendEscaped(std::string& out, const std::string& bytes, bool keepSlash) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           (keepSlash && c == '/');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

WString LoadText(UINT id) {
    if (CLanguageModule* lang = GetLanguageModule()) return lang->LoadString(id, true);
    return res::LoadStringText(nullptr, id);
}

void TellHelpProblem(HWND owner, UINT id, const WString& file) {
    WString caption = res::LoadStringText(nullptr, IDR_MAINFRAME);
    caption = caption.substr(0, caption.find(u'\n'));
    MessageBox(owner, res::FormatMessageText(LoadText(id), {file}).c_str(), caption.c_str(),
               MB_OK | MB_ICONHAND);
}

// The program folder on the host: the device's program folder where it
// names a host folder exactly, else the executable's folder as the host
// names it (a name the device cannot spell).
std::string ProgramHostFolder() {
    const WString device = fs::GetProgramFolder();
    const std::string mapped = device.empty() ? std::string() : fs::HostPath(device);
    struct stat st {};
    if (!mapped.empty() && fs::DevicePathFromHost(mapped) == device &&
        stat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return mapped;
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return fs::HostPath(fs::GetProgramFolder());
    std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

// Openers that were started and have not ended yet: the one that ends
// with an error status (xdg-open exits 3 when nothing opens web pages) is
// told as one that could not be started, once it has ended.
struct RunningOpener {
    int pid;
    HWND owner;
    WString file;
};
std::vector<RunningOpener> g_openers;
uintptr_t g_openerTimer = 0;
constexpr UINT kOpenerPollMs = 200;

void PollOpeners(HWND, UINT, uintptr_t, DWORD) {
    std::vector<RunningOpener> failed;
    std::erase_if(g_openers, [&](const RunningOpener& opener) {
        int exitCode = 0;
        if (!sys::ProgramEnded(opener.pid, &exitCode)) return false;
        if (exitCode != 0) failed.push_back(opener);
        return true;
    });
    if (g_openers.empty() && g_openerTimer) {
        KillTimer(nullptr, g_openerTimer);
        g_openerTimer = 0;
    }
    // Told after the list is settled: the box runs a message loop of its own.
    for (const RunningOpener& opener : failed)
        TellHelpProblem(opener.owner && IsWindow(opener.owner) ? opener.owner : nullptr,
                        IDP_HELP_FAILED, opener.file);
}

}  // namespace

std::string HelpFileUrl(const std::string& hostPath, const std::string& anchor) {
    std::string url = "file://";
    AppendEscaped(url, hostPath, true);
    if (!anchor.empty()) {
        url += '#';
        AppendEscaped(url, anchor, false);
    }
    return url;
}

bool OpenHelpFile(HWND owner, const WString& helpPath) {
    return OpenHelpFile(owner, helpPath, ProgramHostFolder());
}

bool OpenHelpFile(HWND owner, const WString& helpPath, const std::string& programFolder) {
    const size_t hash = helpPath.find(u'#');
    WString file = helpPath.substr(0, hash);
    const WString anchor = hash == WString::npos ? WString() : helpPath.substr(hash + 1);
    std::string host;
    if (file.find(u'\\') == WString::npos) {
        // In the program folder, reached by its host name: a folder name
        // with a quote, a tab, a line break or a backslash has no device
        // path, and the file is named as the system holds it.
        host = programFolder + "/" + text::ToUtf8(file);
        const WString device = fs::DevicePathFromHost(host);
        file = device.empty() || device == u"\\" ? text::FromUtf8(host) : device;
    } else {
        host = fs::Exists(file) ? fs::HostPath(file) : std::string();
    }
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        TellHelpProblem(owner, IDP_HELP_MISSING, file);
        return false;
    }
    int pid = 0;
    if (!sys::ShellStartWatched(HelpFileUrl(host, text::ToUtf8(anchor)), &pid)) {
        TellHelpProblem(owner, IDP_HELP_FAILED, file);
        return false;
    }
    g_openers.push_back({pid, owner, file});
    if (!g_openerTimer) g_openerTimer = SetTimer(nullptr, 0, kOpenerPollMs, &PollOpeners);
    return true;
}
