// Pictures at the screen's scale, read back from what a window shows: a
// bitmap's pixels, whether an image-list image or a bitmap appears in a
// window's client area, and which column titles a list's header cuts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/text/text.h"
#include "platform/win/commctrl.h"
#include "platform/win/window.h"

namespace screenpics {

// A picture as colours (COLORREF), CLR_NONE where nothing is drawn.
struct Pixels {
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A bitmap's pixels; `transparent` (when not CLR_NONE) is left out.
inline Pixels OfBitmap(HBITMAP bitmap, COLORREF transparent = CLR_NONE) {
    Pixels p;
    BITMAP info{};
    if (!bitmap || GetObject(bitmap, sizeof info, &info) != sizeof info) return p;
    p.w = info.bmWidth;
    p.h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(dc, bitmap);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
            p.px.push_back(c == transparent ? CLR_NONE : c);
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    return p;
}

// One image of an image list.
inline Pixels OfImage(HIMAGELIST list, int index) {
    Pixels p;
    ImageList_GetIconSize(list, &p.w, &p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.px.push_back(win::ImageListPixel(list, index, x, y));
    return p;
}

// Where the picture's drawn pixels (all but a border of `inset` pixels)
// appear in the window's client rectangle `area`, searched row by row; false
// when nowhere.
inline bool Shows(HWND hwnd, RECT area, const Pixels& picture, int inset = 0, POINT* at = nullptr) {
    POINT off{};
    int w = 0, h = 0, stride = 0;
    const uint32_t* px = gdi::SurfacePixels(win::GetWindowSurface(hwnd, &off), &w, &h, &stride);
    if (!px || picture.w <= 2 * inset || picture.h <= 2 * inset) return false;
    auto shown = [&](int x, int y) -> COLORREF {
        const int sx = off.x + x, sy = off.y + y;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) return CLR_NONE;
        const uint32_t p = px[static_cast<size_t>(sy) * (stride / 4) + sx];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    for (int y = area.top - inset; y + picture.h - inset <= area.bottom; ++y)
        for (int x = area.left - inset; x + picture.w - inset <= area.right; ++x) {
            bool same = true;
            int drawn = 0;
            for (int j = inset; same && j < picture.h - inset; ++j)
                for (int i = inset; same && i < picture.w - inset; ++i) {
                    const COLORREF want = picture.At(i, j);
                    if (want == CLR_NONE) continue;
                    ++drawn;
                    same = shown(x + i, y + j) == want;
                }
            if (same && drawn > 0) {
                if (at) *at = POINT{x, y};
                return true;
            }
        }
    return false;
}

// The bitmap drawn for a screen of `scale` times 96 dots per inch: the
// resource itself at 1, the one named "<id>@192" at 2.
inline HBITMAP DrawnFor(int id, int scale) {
    return scale == 1 ? LoadBitmap(nullptr, MAKEINTRESOURCE(id))
                      : LoadBitmap(nullptr, text::Format(u"%d@192", id).c_str());
}

// An image list of square `width`-pixel images (at 96 dpi) from the strip
// drawn for the screen, `mask` transparent.
inline HIMAGELIST StripFor(int id, int width, int scale, COLORREF mask) {
    HIMAGELIST list = ImageList_Create(width * scale, width * scale, ILC_COLOR | ILC_MASK, 0, 4);
    HBITMAP bitmap = DrawnFor(id, scale);
    ImageList_AddMasked(list, bitmap, mask);
    DeleteObject(bitmap);
    return list;
}

// The titles of a list's columns that do not fit their column with a few
// pixels to spare, in the header's own font.
inline std::vector<std::string> CutTitles(HWND list) {
    std::vector<std::string> cut;
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    HDC dc = GetDC(header);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(header, WM_GETFONT, 0, 0)));
    const int count = static_cast<int>(SendMessage(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        WChar title[64] = {};
        HDITEM item;
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.pszText = title;
        item.cchTextMax = 64;
        SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        SIZE extent{};
        GetTextExtentPoint32(dc, title, static_cast<int>(std::char_traits<WChar>::length(title)),
                             &extent);
        if (item.cxy <= extent.cx + 8) cut.push_back(text::ToUtf8(WString(title)));
    }
    SelectObject(dc, old);
    ReleaseDC(header, dc);
    return cut;
}

}  // namespace screenpics
