// The display tests' notification-area entries: a 16 x 16 icon of one
// colour, its top-left corner of `clear` x `clear` pixels transparent, and
// an entry with a callback message, picture and tip.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/shell_notify.h"

inline HICON TestIcon(COLORREF colour, int clear = 0) {
    std::vector<uint8_t> maskBits(16 * 2, 0);
    for (int y = 0; y < clear; ++y)
        maskBits[static_cast<size_t>(y) * 2] = static_cast<uint8_t>(0xFF00 >> clear);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
    HBITMAP picture = gdi::CreateSurface(16, 16);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(mem, picture);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, 16, 16};
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    // Black under a set mask bit: the screen shows through.
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    RECT corner{0, 0, clear, clear};
    FillRect(mem, &corner, black);
    DeleteObject(black);
    SelectObject(mem, old);
    DeleteDC(mem);
    ICONINFO ii;
    ii.hbmMask = mask;
    ii.hbmColor = picture;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(mask);
    DeleteObject(picture);
    return icon;
}

inline NOTIFYICONDATA TestEntry(HWND hwnd, UINT id, UINT callback, HICON icon,
                                std::u16string_view tip) {
    NOTIFYICONDATA d;
    d.hWnd = hwnd;
    d.uID = id;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = callback;
    d.hIcon = icon;
    std::copy_n(tip.begin(), std::min<size_t>(tip.size(), std::size(d.szTip) - 1), d.szTip);
    return d;
}
