/*
 * Shows the feature action popup over a button and returns the chosen command, and hands a
 * dialog's menu drawing messages on to the map view's frame.
 */
#include "map/dialogs/feature_action_menu.h"

#include "map/services/main_window.h"
#include "map/view/dialog_seams.h"
#include "platform/win/menu.h"
#include "platform/win/winconst.h"
#include "platform/win/window.h"
#include "resources/zres.h"

UINT TrackFeatureActionMenu(HWND owner, HWND button, bool canSelect, bool canOpenLink) {
    // A missing menu resource gives 0, as if nothing was chosen.
    HMENU menu = GetShellServices()->LoadImageMenu(IDR_MENU_FEATURE_ACTION);
    if (!menu) return 0;
    EnableMenuItem(menu, ID_FEATURE_SELECT, MF_BYCOMMAND | (canSelect ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, ID_FEATURE_HYPERLINK,
                   MF_BYCOMMAND | (canOpenLink ? MF_ENABLED : MF_GRAYED));
    RECT r{};
    GetWindowRect(button, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // Opened towards the middle of the screen, so that it is seen whole.
    UINT flags = TPM_RETURNCMD;
    flags |= x > GetSystemMetrics(SM_CXSCREEN) / 2 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    flags |= y > GetSystemMetrics(SM_CYSCREEN) / 2 ? TPM_BOTTOMALIGN : TPM_TOPALIGN;
    // TPM_RETURNCMD makes the call return the command ID (0 when dismissed) instead of posting
    // WM_COMMAND to the owner; the menu is destroyed right after.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr));
    DestroyMenu(menu);
    return chosen;
}

bool ForwardMenuOwnerMessage(const IDialogMapView* view, UINT msg, WPARAM wParam, LPARAM lParam,
                             LRESULT* result) {
    // Win32 sets wParam to 0 when these messages come from a menu, so drawing messages for
    // controls are left to the caller.
    if ((msg != WM_MEASUREITEM && msg != WM_DRAWITEM) || wParam != 0 || !view) return false;
    HWND frame = GetParent(view->ViewWindow());
    if (!frame) return false;
    *result = SendMessage(frame, msg, wParam, lParam);
    return true;
}
