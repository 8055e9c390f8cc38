/*
 * Shows a dialog button with one of up to four bitmaps (up, down, focus, disabled), loaded at the
 * screen's scale and owned here. AutoLoad finds the button, loads the bitmaps, sets BS_BITMAP and
 * calls Refresh, which picks the bitmap for the button's current state.
 */
#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/controls.h"
#include "platform/win/framework.h"

namespace win {

BitmapButton::~BitmapButton() {
    // The button drops its image first, so it never holds a deleted bitmap.
    if (button_ && IsWindow(button_)) SendMessage(button_, BM_SETIMAGE, IMAGE_BITMAP, 0);
    for (HBITMAP& b : bitmaps_) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

bool BitmapButton::AutoLoad(HWND dialog, int id, UINT up, UINT down, UINT focus, UINT disabled) {
    button_ = ::GetDlgItem(dialog, id);
    if (!button_) return false;
    const UINT ids[4] = {up, down, focus, disabled};
    for (int i = 0; i < 4; ++i) {
        // A repeated AutoLoad frees the earlier bitmaps.
        if (bitmaps_[i]) DeleteObject(bitmaps_[i]);
        // At the screen's scale: the "<id>@192" picture on a dense screen.
        bitmaps_[i] = ids[i] ? LoadScaledBitmap(nullptr, static_cast<WORD>(ids[i])) : nullptr;
    }
    // Only the up bitmap is required; Refresh falls back to it for a missing state.
    if (!bitmaps_[kUp]) return false;
    SetWindowLong(button_, GWL_STYLE, GetWindowLong(button_, GWL_STYLE) | BS_BITMAP);
    Refresh();
    return true;
}

void BitmapButton::Refresh() {
    if (!button_ || !IsWindow(button_)) return;
    int state = kUp;
    // Disabled wins over pushed, and pushed over focus.
    if (!IsWindowEnabled(button_))
        state = kDisabled;
    else if (SendMessage(button_, BM_GETSTATE, 0, 0) & BST_PUSHED)
        state = kDown;
    else if (GetFocus() == button_)
        state = kFocus;
    HBITMAP image = bitmaps_[state] ? bitmaps_[state] : bitmaps_[kUp];
    // Setting and invalidating only on a change spares a repaint when the picture already matches.
    if (reinterpret_cast<HBITMAP>(SendMessage(button_, BM_GETIMAGE, IMAGE_BITMAP, 0)) != image) {
        SendMessage(button_, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
        InvalidateRect(button_, nullptr, false);
    }
}

}  // namespace win
