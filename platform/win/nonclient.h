// Internal to the window system: drawing and tracking of the non-client area
// (borders, caption and its buttons, window scroll bars).
#pragma once

#include "platform/win/look.h"
#include "platform/win/window.h"

namespace win::detail {

// The window width at which a caption's text shows whole beside the caption
// buttons the styles give (0 for a window without a caption).
int CaptionFitWidth(WStringView caption, DWORD style, DWORD exStyle);
// Draws the frame of a window through its window DC.
void DrawNonClient(HWND hwnd);
// Where a screen point falls (HTCLIENT, HTCAPTION, HTCLOSE, HTCAPTIONOK,
// HTVSCROLL, HTHSCROLL, HTBORDER or HTNOWHERE), from geometry alone.
LRESULT NonClientHit(HWND hwnd, POINT screen);
// The pen went down on a non-client part: tracks it until the pen is lifted.
// False when the part does nothing.
bool NonClientButtonDown(HWND hwnd, LRESULT hit, POINT screen);
// Tracks the pen on a scroll bar: arrows and page areas repeat on a timer
// while held; the thumb sends SB_THUMBTRACK for each move, then
// SB_THUMBPOSITION and SB_ENDSCROLL. barRect and start are in the
// coordinates pen positions are measured in (window coordinates for SB_HORZ
// and SB_VERT, client coordinates for SB_CTL).
// mirrored: the bar is shown as its mirror image (a mirrored window's
// horizontal bar); the pen's x is mirrored about the bar.
void TrackScrollBar(HWND hwnd, int bar, RECT barRect, bool vertical, POINT start,
                    bool mirrored = false);
// The scroll-bar part shown pressed while a tracking loop runs.
look::ScrollPart PressedScrollPart(HWND hwnd);

// Brings a window scroll bar (SB_HORZ or SB_VERT) in step with what its
// window shows: `total` units of content, `page` of them in view from `pos`.
// With `autoShow` the bar is shown (its WS_VSCROLL or WS_HSCROLL style) while
// the content passes the page and hidden while it fits; without it a window
// lacking the style is left alone. The frame is redrawn when the bar changed.
// True when the bar was shown or hidden: the client area changed.
bool SyncWindowBar(HWND hwnd, int bar, int total, int page, int pos, bool autoShow);
// What a window shows of content `across` pixels wide and `rows` rows of
// `rowHeight` pixels below `top` fixed pixels (a header): the bars the
// content calls for, the width left for it and the whole rows that fit.
struct BarFit {
    bool vertical = false, horizontal = false;
    int width = 1, rows = 1;
};
BarFit FitWindowBars(HWND hwnd, int across, int rows, int rowHeight, int top);
// Whether a control brings its bars in step after handling `msg` (not while
// it is made, painted or destroyed).
bool SyncsBarsAfter(UINT msg);
// A wheel's notch in WM_MOUSEWHEEL's delta; the views scroll three rows a
// notch.
constexpr int WHEEL_DELTA = 120;
constexpr int kWheelRows = 3;
// Where a WM_VSCROLL or WM_HSCROLL request takes a position from `pos`: a
// line or a page back or on, or the thumb's place; clamped so that the last
// page shows whole (`total` units, `page` in view).
int ScrollRequestTarget(WPARAM request, int pos, int line, int page, int total);

}  // namespace win::detail
