/*
 * Converts tenths of a point to screen pixels using the screen's vertical dpi, read once and
 * cached, and builds font records and list column widths on that scale. FillLogFont is the one
 * place a font record is filled; CreateFontFromSpec hands its result to the platform.
 */
#include "core/window_helpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/win/theme.h"
#include "platform/win/window.h"

namespace {

std::atomic<int> g_dpi{0};

// Zero means not read yet, so a screen that reports 0 is read again on every call.
int ScreenDpi() {
    int dpi = g_dpi.load();
    if (dpi == 0) {
        dpi = gdi::GetScreenMetrics().logPixelsY;
        g_dpi.store(dpi);
    }
    return dpi;
}

}  // namespace

int PointsToFontHeight(int tenths) {
    // Example: 100 tenths (10 points) at 96 dpi gives -(9600)/720 = -13; a negative height asks
    // the platform for that character height rather than the cell height.
    return -(tenths * ScreenDpi()) / 720;
}

int PointsToPixels(int tenths) {
    return (tenths * ScreenDpi()) / 720;
}

void ResetScreenDpiForTests() {
    g_dpi.store(0);
}

void FillLogFont(LOGFONT& font, int tenths, const WChar* faceName, int angle, DWORD flags) {
    font = LOGFONT{};
    font.lfCharSet = 1;  // DEFAULT_CHARSET
    font.lfHeight = PointsToFontHeight(tenths);
    if (faceName) {
        size_t n = 0;
        // The cleared record supplies the terminator for the copied face name.
        while (n < LF_FACESIZE - 1 && faceName[n]) {
            font.lfFaceName[n] = faceName[n];
            ++n;
        }
    }
    font.lfEscapement = angle;
    font.lfOrientation = angle;
    if (flags & kFontBold) font.lfWeight = 700;
    if (flags & kFontItalic) font.lfItalic = 1;
    if (flags & kFontUnderline) font.lfUnderline = 1;
    if (flags & kFontStrikeOut) font.lfStrikeOut = 1;
}

HFONT CreateFontFromSpec(int tenths, const WChar* faceName, int angle, DWORD flags) {
    LOGFONT font;
    FillLogFont(font, tenths, faceName, angle, flags);
    return CreateFontIndirect(&font);
}

void InvalidateNoErase(HWND window) {
    InvalidateRect(window, nullptr, false);
}

int ColumnWidthForHeading(HWND list, const WChar* heading, int at96) {
    SIZE text{};
    HDC dc = GetDC(list);
    // Without a device context the text cannot be measured, so only the scaled default width is
    // returned.
    if (!dc) return win::theme::Scale(at96);
    auto font = reinterpret_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0));
    // A list without a font of its own is measured in the system font.
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    GetTextExtentPoint32(dc, heading, static_cast<int>(text::Length(heading)), &text);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // The header's indent before the text and its edge after it.
    return std::max(win::theme::Scale(at96), win::theme::Scale(4) + text.cx + win::theme::Scale(6));
}
