/*
 * Keeps one process-wide list of notification icons, keyed by owner window and id and guarded by a
 * single mutex. Shell_NotifyIcon adds, merges or removes an entry under the lock, then tells the
 * display backend once the lock is released. TrayIcons hands out a copy of the list. TapTrayIcon
 * posts a button-down and a button-up to the owner through its callback message. ResetTray empties
 * the list.
 */
#include "platform/win/shell_notify.h"

#include <algorithm>
#include <mutex>

#include "platform/win/backend.h"

namespace {
std::mutex g_m;
std::vector<NOTIFYICONDATA> g_icons;

NOTIFYICONDATA* FindIcon(HWND hwnd, UINT id) {
    for (auto& i : g_icons)
        if (i.hWnd == hwnd && i.uID == id) return &i;
    return nullptr;
}

void Apply(NOTIFYICONDATA& to, const NOTIFYICONDATA& from) {
    if (from.uFlags & NIF_MESSAGE) to.uCallbackMessage = from.uCallbackMessage;
    if (from.uFlags & NIF_ICON) to.hIcon = from.hIcon;
    if (from.uFlags & NIF_TIP) std::copy(std::begin(from.szTip), std::end(from.szTip), to.szTip);
    // The tip is terminated at 63 whatever the flags say.
    to.szTip[63] = 0;
}
}  // namespace

namespace {
bool ChangeIcon(DWORD message, const NOTIFYICONDATA* data) {
    std::lock_guard<std::mutex> lock(g_m);
    NOTIFYICONDATA* icon = FindIcon(data->hWnd, data->uID);
    switch (message) {
        case NIM_ADD: {
            if (icon) return false;
            NOTIFYICONDATA n;
            n.hWnd = data->hWnd;
            n.uID = data->uID;
            Apply(n, *data);
            // On add the flags are replaced; on modify they are OR-ed, so a field that was once
            // set stays marked as valid.
            n.uFlags = data->uFlags;
            g_icons.push_back(n);
            return true;
        }
        case NIM_MODIFY:
            if (!icon) return false;
            Apply(*icon, *data);
            icon->uFlags |= data->uFlags;
            return true;
        case NIM_DELETE:
            // Returns false when no entry matched.
            return std::erase_if(g_icons, [&](const NOTIFYICONDATA& i) {
                       return i.hWnd == data->hWnd && i.uID == data->uID;
                   }) > 0;
        default:
            return false;
    }
}
}  // namespace

bool Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
    if (!data || !ChangeIcon(message, data)) return false;
    // Told outside the lock: the backend reads the entry back.
    win::GetDisplayBackend().TrayIconChanged(data->hWnd, data->uID);
    return true;
}

namespace win {

std::vector<NOTIFYICONDATA> TrayIcons() {
    std::lock_guard<std::mutex> lock(g_m);
    return g_icons;
}

bool TapTrayIcon(HWND hwnd, UINT id) {
    UINT msg;
    {
        std::lock_guard<std::mutex> lock(g_m);
        NOTIFYICONDATA* icon = FindIcon(hwnd, id);
        if (!icon || !(icon->uFlags & NIF_MESSAGE)) return false;
        msg = icon->uCallbackMessage;
    }
    // The mouse message travels in lParam. The posts happen after the lock is released, so a
    // handler can call Shell_NotifyIcon again.
    PostMessage(hwnd, msg, id, WM_LBUTTONDOWN);
    PostMessage(hwnd, msg, id, WM_LBUTTONUP);
    return true;
}

void ResetTray() {
    std::lock_guard<std::mutex> lock(g_m);
    g_icons.clear();
}

}  // namespace win
