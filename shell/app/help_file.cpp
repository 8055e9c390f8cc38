#include "shell/app/help_file.h"

#include "core/language_module.h"
#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/res/resource.h"
#include "platform/sys/shell.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"

namespace {

void AppendEscaped(std::string& out, const std::string& bytes, bool keepSlash) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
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
    const size_t hash = helpPath.find(u'#');
    WString file = helpPath.substr(0, hash);
    const WString anchor = hash == WString::npos ? WString() : helpPath.substr(hash + 1);
    if (file.find(u'\\') == WString::npos) file = fs::GetProgramFolder() + u"\\" + file;
    const std::string host = fs::Exists(file) ? fs::HostPath(file) : std::string();
    if (host.empty()) {
        TellHelpProblem(owner, IDP_HELP_MISSING, file);
        return false;
    }
    if (!sys::ShellOpen(HelpFileUrl(host, text::ToUtf8(anchor)))) {
        TellHelpProblem(owner, IDP_HELP_FAILED, file);
        return false;
    }
    return true;
}
