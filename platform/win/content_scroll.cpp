// Content taller than the client area that shows it, scrolled under a
// vertical bar: a property page taller than its sheet, a dialog cut to the
// screen.
#include <algorithm>

#include "platform/win/controls.h"
#include "platform/win/theme.h"
#include "platform/win/window_impl.h"

namespace win::detail {

void MakeContentScroll(HWND hwnd, int contentHeight) {
    SetWindowLongPtr(hwnd, GWL_STYLE, GetWindowLongPtr(hwnd, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT client;
    GetClientRect(hwnd, &client);
    // The bar narrows the client area: a window that fits its controls to
    // it (a list filling a page) fits them beside the bar.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = contentHeight - 1;
    si.nPage = static_cast<UINT>(std::max<LONG>(1, client.bottom));
    si.nPos = 0;
    SetScrollInfo(hwnd, SB_VERT, &si, false);
}

void ScrollContentTo(HWND hwnd, int pos) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(hwnd, SB_VERT, &si)) return;
    int last = std::max(si.nMin, si.nMax - std::max(0, static_cast<int>(si.nPage) - 1));
    pos = std::clamp(pos, si.nMin, last);
    if (pos == si.nPos) return;
    SetScrollPos(hwnd, SB_VERT, pos, true);
    ScrollWindowEx(hwnd, 0, si.nPos - pos, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

bool ScrollContent(HWND hwnd, WPARAM code) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(hwnd, SB_VERT, &si)) return false;
    int line = std::max(1, theme::Scale(12)), page = std::max(1, static_cast<int>(si.nPage) - line);
    int pos = si.nPos;
    switch (LOWORD(code)) {
        case SB_LINEUP:
            pos -= line;
            break;
        case SB_LINEDOWN:
            pos += line;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_TOP:
            pos = si.nMin;
            break;
        case SB_BOTTOM:
            pos = si.nMax;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            pos = static_cast<int>(HIWORD(code));
            break;
        default:
            return false;
    }
    ScrollContentTo(hwnd, pos);
    return true;
}

void ScrollIntoView(HWND hwnd, HWND child) {
    if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL) || !IsChild(hwnd, child)) return;
    while (GetParent(child) != hwnd) child = GetParent(child);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(hwnd, SB_VERT, &si)) return;
    RECT r;
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(hwnd, &tl);
    ScreenToClient(hwnd, &br);
    RECT client;
    GetClientRect(hwnd, &client);
    // Client coordinates are those of the scrolled content less the position.
    if (tl.y < 0)
        ScrollContentTo(hwnd, si.nPos + tl.y);
    else if (br.y > client.bottom)
        ScrollContentTo(hwnd, si.nPos + std::min<LONG>(br.y - client.bottom, tl.y));
}

}  // namespace win::detail
