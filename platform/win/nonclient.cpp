// The non-client area: borders, the caption with its OK and close buttons,
// the window scroll bars; where a point falls in it; and the loops that track
// the pen on a caption button or a scroll bar.
#include "platform/win/nonclient.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/look.h"
#include "platform/win/window_impl.h"

namespace win::detail {

namespace {

// Timer id that TrackScrollBar sets on the tracked window; TrackPen treats a WM_TIMER as a repeat
// tick only when both this id and that window match.
constexpr uintptr_t kRepeatTimer = 0xFFFF0001;
// Delay before the first repeat of an arrow or page step; the tick handler then resets the timer
// to kRepeatMs, so later steps come faster.
constexpr UINT kRepeatFirstMs = 400;
constexpr UINT kRepeatMs = 100;

// WS_CAPTION is the pair WS_BORDER | WS_DLGFRAME, so both bits are required; a window with only
// one of them draws as a bordered or dialog-framed window with no caption.
bool Captioned(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

// Rectangles in window coordinates (0, 0 at the window's top-left).
struct Frame {
    // A part the window lacks keeps an empty RECT and a false has-flag; caption stays empty for a
    // window without a caption, which NonClientHit checks with IsRectEmpty.
    RECT window{}, client{}, caption{}, okButton{}, closeButton{}, vscroll{}, hscroll{}, corner{};
    bool hasOk = false, hasClose = false, hasV = false, hasH = false;
};

// The caption's bold system font; the caller deletes it.
HFONT CreateCaptionFont() {
    // Starts from the stock system font's LOGFONT so the size and face follow it; only the weight
    // is raised.
    LOGFONT lf{};
    GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirect(&lf);
}

// The side of a caption button (the close button is a little wider, the OK
// button wider still), and the gap beside each.
int CaptionButtonSide() {
    // Example: with a caption 19 pixels tall and theme::Scale(4) giving 4, the side is 14; a
    // caption too short for the subtraction gives 0, not a negative size.
    return std::max(0, GetSystemMetrics(SM_CYCAPTION) - 1 - theme::Scale(4));
}

Frame Layout(HWND h) {
    // An unknown handle yields a Frame whose rectangles are all empty and whose flags are all
    // false, so callers draw and hit nothing.
    Frame f;
    Window* w = Find(h);
    if (!w) return f;
    f.window = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // Margins and scroll bars follow FrameStyle(*w); the caption and its buttons follow the stored
    // style and extended style.
    const DWORD style = FrameStyle(*w);
    RECT m = GetNonClientMargins(style, w->exStyle);
    f.client = RECT{m.left, m.top, f.window.right - m.right, f.window.bottom - m.bottom};
    if (Captioned(w->style)) {
        int cap = GetSystemMetrics(SM_CYCAPTION);
        // The caption starts inside the one-pixel outer frame and stops one row short of
        // SM_CYCAPTION; DrawNonClient draws the dividing line in that row.
        f.caption = RECT{1, 1, f.window.right - 1, 1 + cap - 1};
        int side = CaptionButtonSide();
        int gap = theme::Scale(2);
        // Buttons are placed from the right edge inward: the close button first, then the OK
        // button to its left. Example: window 200 wide, side 14, gap 2, Scale as identity: close
        // 181..197, OK 157..179.
        int right = f.caption.right - gap;
        // Centres the square buttons vertically in the caption; an odd leftover puts the extra
        // pixel below.
        int top = f.caption.top + (f.caption.bottom - f.caption.top - side) / 2;
        if (w->style & WS_SYSMENU) {
            f.closeButton = RECT{right - side - theme::Scale(2), top, right, top + side};
            f.hasClose = true;
            right = f.closeButton.left - gap;
        }
        if (w->exStyle & WS_EX_CAPTIONOKBTN) {
            f.okButton = RECT{right - side - theme::Scale(8), top, right, top + side};
            f.hasOk = true;
        }
        // Mirroring reflects about the window width W. Example: with W 200, a close button at
        // 181..197 moves to 3..19.
        if (w->exStyle & WS_EX_LAYOUTRTL) {
            // A mirrored window has its caption buttons at the left.
            int W = f.window.right;
            for (RECT* b : {&f.closeButton, &f.okButton})
                *b = RECT{W - b->right, b->top, W - b->left, b->bottom};
        }
    }
    int sb = GetSystemMetrics(SM_CXVSCROLL), sbh = GetSystemMetrics(SM_CYHSCROLL);
    // The vertical bar sits just outside the client edge: at its right normally, at its left in a
    // mirrored window.
    int barLeft = (w->exStyle & WS_EX_LAYOUTRTL) ? f.client.left - sb : f.client.right;
    if (style & WS_VSCROLL) {
        f.vscroll = RECT{barLeft, f.client.top, barLeft + sb, f.client.bottom};
        f.hasV = true;
    }
    if (style & WS_HSCROLL) {
        // The horizontal bar spans only the client width; when both bars exist, the corner square
        // under the vertical bar is kept separate so it can be filled plainly.
        f.hscroll = RECT{f.client.left, f.client.bottom, f.client.right, f.client.bottom + sbh};
        f.hasH = true;
    }
    if (f.hasV && f.hasH)
        f.corner = RECT{barLeft, f.client.bottom, barLeft + sb, f.client.bottom + sbh};
    return f;
}

// Copies the range, page and position of one bar into the form look::DrawScrollBar and
// look::LayoutScrollBar take.
look::ScrollState BarState(HWND h, int bar) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(h, bar, &si);
    return look::ScrollState{si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos};
}

// The pressed part shown while a tracking loop runs.
struct Pressed {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
    look::ScrollPart part = look::ScrollPart::None;
};
// Set by a tracking loop before it starts and reset to empty when it ends; every drawing path
// reads it, so a window not named here draws no pressed part.
Pressed g_pressed;

void DrawCaptionButton(HDC dc, RECT r, bool pressed, bool ok) {
    // PushButtonFrame draws the bevel, sunken when pressed, and returns the face inside it, which
    // sizes the label or the cross.
    RECT in = look::PushButtonFrame(dc, r, pressed, false);
    int w = in.right - in.left, hgt = in.bottom - in.top;
    if (ok) {
        LOGFONT lf{};
        GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        // A negative lfHeight asks for the character height in pixels: the inner height less 4,
        // but never under 6.
        lf.lfHeight = -std::max(6, hgt - 4);
        HFONT f = CreateFontIndirect(&lf);
        HFONT old = SelectObject(dc, f);
        look::Label(dc, u"OK", in, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true,
                    GetSysColor(COLOR_BTNTEXT));
        SelectObject(dc, old);
        DeleteObject(f);
        return;
    }
    // The close cross: two strokes two pixels thick.
    int s = std::min(w, hgt) - 2 * std::max(2, hgt / 4);
    // A face too small for a two-pixel stroke is left blank.
    if (s < 2) return;
    int x0 = in.left + (w - s) / 2, y0 = in.top + (hgt - s) / 2;
    // FillRect accepts a system colour index plus one in place of a brush, so no brush has to be
    // made or freed.
    HBRUSH b = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNTEXT + 1));
    for (int i = 0; i < s; ++i) {
        // Row i gets two pixels of each stroke: a runs down from the top-left corner, c from the
        // top-right corner, so together they draw an X.
        RECT a{x0 + i, y0 + i, x0 + i + 2, y0 + i + 1};
        RECT c{x0 + s - 1 - i - 1, y0 + i, x0 + s - i, y0 + i + 1};
        FillRect(dc, &a, b);
        FillRect(dc, &c, b);
    }
}

}  // namespace

// Measures the text in the caption font on a memory DC, then adds the widths Layout gives the
// frame and buttons. Example with Scale as identity, side 14 and text 100 wide: 2+4+100+4 = 110,
// then 128 with the close button and 152 with OK as well.
int CaptionFitWidth(WStringView caption, DWORD style, DWORD exStyle) {
    if (!Captioned(style)) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateCaptionFont();
    HFONT old = SelectObject(dc, font);
    SIZE text{};
    GetTextExtentPoint32(dc, caption.data(), static_cast<int>(caption.size()), &text);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // The borders, the text's indent and a little room before the buttons,
    // then the buttons with their gaps (as Layout places them).
    const int side = CaptionButtonSide(), gap = theme::Scale(2);
    int width = 2 + theme::Scale(4) + text.cx + theme::Scale(4);
    if (style & WS_SYSMENU) width += gap + side + theme::Scale(2);
    if (exStyle & WS_EX_CAPTIONOKBTN) width += gap + side + theme::Scale(8);
    return width;
}

void DrawNonClient(HWND h) {
    Window* w = Find(h);
    if (!w) return;
    DWORD style = w->style, ex = w->exStyle;
    Frame f = Layout(h);
    // A window whose client area fills it has no frame to draw and needs no window DC.
    if (EqualRect(&f.client, &f.window)) return;
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    // The window DC is not mirrored; parts drawn as mirror images are drawn
    // through it mirrored about the window, from their left-to-right places.
    bool mirror = (ex & WS_EX_LAYOUTRTL) != 0;
    // Layout already gives mirrored places; this maps them back to left-to-right places, because
    // SetSurfaceMirror flips whatever is drawn after it.
    auto unmirror = [&](RECT b) {
        return mirror ? RECT{f.window.right - b.right, b.top, f.window.right - b.left, b.bottom}
                      : b;
    };
    RECT r = f.window;
    if (Captioned(style)) {
        FrameRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOWFRAME + 1)));
        InflateRect(&r, -1, -1);
        // A top-level window without a parent, or a child window, is always drawn active; only
        // owned windows can show an inactive caption.
        bool active = GetActiveWindow() == h || !GetParent(h) || (style & WS_CHILD);
        look::FillSys(dc, f.caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        RECT line{f.caption.left, f.caption.bottom, f.caption.right, f.caption.bottom + 1};
        look::FillSys(dc, line, COLOR_WINDOWFRAME);
        HFONT font = CreateCaptionFont();
        HFONT old = SelectObject(dc, font);
        RECT title = f.caption;
        // A caption longer than its room ends in an ellipsis before the buttons.
        UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        // The title stops at the button nearest it: the OK button when there is one, since it lies
        // inside the close button, and otherwise the close button.
        if (ex & WS_EX_LAYOUTRTL) {
            title.right -= theme::Scale(4);
            if (f.hasOk)
                title.left = f.okButton.right;
            else if (f.hasClose)
                title.left = f.closeButton.right;
        } else {
            title.left += theme::Scale(4);
            if (f.hasOk)
                title.right = f.okButton.left;
            else if (f.hasClose)
                title.right = f.closeButton.left;
        }
        // Either extension makes the title right-aligned and read right to left, so a mirrored
        // caption reads from the side away from its buttons.
        if (ex & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL)) fmt |= DT_RIGHT | DT_RTLREADING;
        look::Label(dc, w->text, title, fmt, true,
                    GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        SelectObject(dc, old);
        DeleteObject(font);
        // Only the window being tracked shows a pressed button, and only while the pen is over the
        // button it went down on.
        bool held = g_pressed.hwnd == h;
        // A mirrored window shows its caption buttons as the mirror image
        // of the left-to-right ones, bevels included, as its controls are.
        if (mirror) gdi::SetSurfaceMirror(dc, f.window.right);
        if (f.hasOk)
            DrawCaptionButton(dc, unmirror(f.okButton), held && g_pressed.hit == HTCAPTIONOK, true);
        if (f.hasClose)
            DrawCaptionButton(dc, unmirror(f.closeButton), held && g_pressed.hit == HTCLOSE, false);
        if (mirror) gdi::SetSurfaceMirror(dc, 0);
        // Everything below the caption line is left for the edges drawn next.
        r.top = f.caption.bottom + 1;
    } else if (style & WS_DLGFRAME) {
        // The raised edge takes two pixels and BF_ADJUST shrinks e past them; each loop pass adds
        // one face-coloured ring. Example: SM_CXDLGFRAME 4 gives the edge plus 2 rings.
        int t = GetSystemMetrics(SM_CXDLGFRAME);
        RECT e = r;
        DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | BF_ADJUST);
        for (int i = 2; i < t; ++i) {
            FrameRect(dc, &e, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
            InflateRect(&e, -1, -1);
        }
        r = e;
    } else if (style & WS_BORDER) {
        FrameRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOWFRAME + 1)));
        InflateRect(&r, -1, -1);
    }
    // Client and static edges are drawn inside whatever frame came before; BF_ADJUST moves r
    // inward, so both can be drawn, the static edge innermost.
    if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    bool enabled = IsWindowEnabled(h);
    auto part = [&](int bar) {
        // A bar shows a pressed part only when the tracked hit code names this same bar in this
        // same window.
        bool mine =
            g_pressed.hwnd == h && g_pressed.hit == (bar == SB_VERT ? HTVSCROLL : HTHSCROLL);
        return mine ? g_pressed.part : look::ScrollPart::None;
    };
    // A mirrored window shows its scroll bars as the mirror image of the
    // left-to-right ones: the horizontal bar's line-left arrow and the
    // thumb's first position at the right, and both bars' bevels lit from
    // the right.
    if (mirror) gdi::SetSurfaceMirror(dc, f.window.right);
    if (f.hasV)
        look::DrawScrollBar(dc, unmirror(f.vscroll), true, BarState(h, SB_VERT), part(SB_VERT),
                            enabled);
    if (f.hasH)
        look::DrawScrollBar(dc, unmirror(f.hscroll), false, BarState(h, SB_HORZ), part(SB_HORZ),
                            enabled);
    if (mirror) gdi::SetSurfaceMirror(dc, 0);
    // The corner is filled after mirroring is turned off, straight at Layout's place, which is
    // already on the correct side.
    if (f.hasV && f.hasH) look::FillSys(dc, f.corner, COLOR_BTNFACE);
    ReleaseDC(h, dc);
}

// Works in window coordinates from the live window rect. The order matters: the client is tested
// first, the buttons before the caption that contains them, and any other point in the window
// counts as border.
LRESULT NonClientHit(HWND h, POINT screen) {
    RECT wr;
    if (!GetWindowRect(h, &wr)) return HTNOWHERE;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    Frame f = Layout(h);
    if (!PtInRect(&f.window, p)) return HTNOWHERE;
    if (PtInRect(&f.client, p)) return HTCLIENT;
    if (f.hasClose && PtInRect(&f.closeButton, p)) return HTCLOSE;
    if (f.hasOk && PtInRect(&f.okButton, p)) return HTCAPTIONOK;
    if (!IsRectEmpty(&f.caption) && PtInRect(&f.caption, p)) return HTCAPTION;
    if (f.hasV && PtInRect(&f.vscroll, p)) return HTVSCROLL;
    if (f.hasH && PtInRect(&f.hscroll, p)) return HTHSCROLL;
    return HTBORDER;
}

namespace {

// Runs a nested loop until the pen is lifted; `onMove` sees every pen
// position (window coordinates), `onTimer` every repeat tick.
template <class Move, class Tick>
void TrackPen(HWND h, Move onMove, Tick onTimer) {
    // Capture makes pen moves and the release arrive here even when the pen leaves the window.
    SetCapture(h);
    MSG m;
    for (;;) {
        // GetMessage returns 0 on WM_QUIT; the quit is posted again so the outer message loop also
        // ends after this one stops.
        if (!GetMessage(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // If a dispatched message destroyed the window, the loop returns at once and the callbacks
        // never run again.
        if (!IsWindow(h)) return;
        if (m.message == WM_TIMER && m.hwnd == h && m.wParam == kRepeatTimer) {
            onTimer();
            continue;
        }
        // Positions come from the message's screen point, and the window rect is read again for
        // each message, so a window that moves during tracking still gets correct window
        // coordinates.
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            RECT wr;
            GetWindowRect(h, &wr);
            POINT p{m.pt.x - wr.left, m.pt.y - wr.top};
            onMove(p, m.message == WM_LBUTTONUP);
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        // Any other mouse message is dropped so that nothing reacts to it while the pen is held.
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
        if (m.message == WM_CAPTURECHANGED && m.hwnd == h) break;
        TranslateMessage(&m);
        DispatchMessage(&m);
        // If handling a dispatched message gave the capture to another window, tracking stops.
        if (GetCapture() != h) break;
    }
    if (GetCapture() == h) ReleaseCapture();
}

// The button is shown pressed before the loop starts; after the loop it is redrawn released if the
// window still exists.
void TrackCaptionButton(HWND h, LRESULT hit) {
    Frame f = Layout(h);
    RECT button = hit == HTCLOSE ? f.closeButton : f.okButton;
    g_pressed = Pressed{h, hit, look::ScrollPart::None};
    DrawNonClient(h);
    bool inside = true;
    TrackPen(
        h,
        [&](POINT p, bool up) {
            // A release counts as not inside, so the final redraw always shows the button up.
            bool now = PtInRect(&button, p) && !up;
            if (now != inside || up) {
                inside = now;
                g_pressed.hit = inside ? hit : HTNOWHERE;
                DrawNonClient(h);
            }
            // The action runs only when the pen is lifted over the button it went down on; lifting
            // it elsewhere cancels.
            if (up && PtInRect(&button, p)) {
                if (hit == HTCLOSE)
                    PressCaptionClose(h);
                else
                    PressCaptionOk(h);
            }
        },
        [] {});
    g_pressed = Pressed{};
    if (IsWindow(h)) DrawNonClient(h);
}

}  // namespace

void TrackScrollBar(HWND h, int bar, RECT barRect, bool vertical, POINT start, bool mirrored) {
    // barRect and start in the coordinates the pen positions arrive in:
    // window coordinates for window bars, client coordinates for a control
    // (whose window and client coincide). A mirrored bar is worked on as the
    // unmirrored one, with the pen's x mirrored about the bar.
    mirrored = mirrored && !vertical;
    auto unmirror = [&](POINT p) {
        // Reflects x within the bar. Example: for a bar from 0 to 100, x 0 becomes 99 and x 99
        // becomes 0.
        if (mirrored) p.x = barRect.left + barRect.right - 1 - p.x;
        return p;
    };
    start = unmirror(start);
    // A control's scroll messages go to its parent, with lParam set to the control's handle; a
    // window bar notifies the window itself with lParam 0.
    HWND notify = bar == SB_CTL ? GetParent(h) : h;
    UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
    LPARAM from = bar == SB_CTL ? reinterpret_cast<LPARAM>(h) : 0;
    look::ScrollState s = BarState(h, bar);
    look::ScrollLayout l = look::LayoutScrollBar(barRect, vertical, s);
    look::ScrollPart part = look::HitScrollBar(l, vertical, start);
    // A press on no part, or on a disabled window, does nothing and sets no pressed state.
    if (part == look::ScrollPart::None || !IsWindowEnabled(h)) return;
    auto send = [&](WORD code, int pos) {
        if (IsWindow(notify))
            SendMessage(notify, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), from);
    };
    auto redraw = [&] {
        if (bar == SB_CTL)
            InvalidateRect(h, nullptr, false), UpdateWindow(h);
        else
            DrawNonClient(h);
    };
    // The thumb takes its own path below and never uses this code.
    WORD code = part == look::ScrollPart::LineUp     ? SB_LINEUP
                : part == look::ScrollPart::LineDown ? SB_LINEDOWN
                : part == look::ScrollPart::PageUp   ? SB_PAGEUP
                                                     : SB_PAGEDOWN;
    // A control bar records HTCLIENT; PressedScrollPart still reports its part, so the control can
    // draw it pressed.
    g_pressed = Pressed{h,
                        bar == SB_VERT   ? HTVSCROLL
                        : bar == SB_HORZ ? HTHSCROLL
                                         : HTCLIENT,
                        part};
    if (part == look::ScrollPart::Thumb) {
        // The offset between the pen and the thumb's leading edge keeps the same point of the
        // thumb under the pen while dragging.
        int grab = vertical ? start.y - l.thumb.top : start.x - l.thumb.left;
        int pos = s.pos;
        TrackPen(
            h,
            [&](POINT p, bool up) {
                p = unmirror(p);
                if (!up) {
                    int at = (vertical ? p.y : p.x) - grab;
                    pos = look::ScrollPosAt(l, vertical, s, at);
                    // The dragged position is stored in the window's bar record alongside the
                    // notification.
                    if (Window* w = Find(h)) w->bars[bar].trackPos = pos;
                    send(SB_THUMBTRACK, pos);
                    return;
                }
                // On release the last tracked position is sent; the release point itself is not
                // measured again.
                send(SB_THUMBPOSITION, pos);
            },
            [] {});
        g_pressed = Pressed{};
        send(SB_ENDSCROLL, 0);
        if (IsWindow(h)) redraw();
        return;
    }
    bool over = true;
    redraw();
    // The first step is sent at once; the timer repeats it only while the pen stays down.
    send(code, 0);
    SetTimer(h, kRepeatTimer, kRepeatFirstMs, nullptr);
    TrackPen(
        h,
        [&](POINT p, bool up) {
            p = unmirror(p);
            // The part under the pen may move as the thumb moves.
            s = BarState(h, bar);
            l = look::LayoutScrollBar(barRect, vertical, s);
            bool now = !up && look::HitScrollBar(l, vertical, p) == part;
            if (now != over) {
                over = now;
                g_pressed.part = over ? part : look::ScrollPart::None;
                redraw();
            }
        },
        [&] {
            // Resetting the timer on each tick turns the first delay of kRepeatFirstMs into a
            // steady kRepeatMs.
            SetTimer(h, kRepeatTimer, kRepeatMs, nullptr);
            if (!over) return;
            s = BarState(h, bar);
            l = look::LayoutScrollBar(barRect, vertical, s);
            // The cursor is turned into the same coordinates the pen positions use: window
            // coordinates for a window bar, client coordinates for a control.
            POINT c = CursorPoint();
            if (bar != SB_CTL) {
                RECT wr;
                GetWindowRect(h, &wr);
                c = POINT{c.x - wr.left, c.y - wr.top};
            } else {
                ScreenToClient(h, &c);
            }
            // Page repeats stop when the thumb reaches the pen.
            if (look::HitScrollBar(l, vertical, unmirror(c)) != part) return;
            send(code, 0);
        });
    // The timer is stopped before SB_ENDSCROLL, so no tick can arrive after the end notification.
    KillTimer(h, kRepeatTimer);
    g_pressed = Pressed{};
    send(SB_ENDSCROLL, 0);
    if (IsWindow(h)) redraw();
}

bool NonClientButtonDown(HWND h, LRESULT hit, POINT screen) {
    switch (hit) {
        case HTCLOSE:
        case HTCAPTIONOK:
            TrackCaptionButton(h, hit);
            return true;
        case HTVSCROLL:
        case HTHSCROLL: {
            Frame f = Layout(h);
            RECT wr;
            GetWindowRect(h, &wr);
            POINT p{screen.x - wr.left, screen.y - wr.top};
            bool v = hit == HTVSCROLL;
            // The mirrored flag is read from the live extended style, the same one Layout used to
            // place the bar.
            bool mirrored = (GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
            TrackScrollBar(h, v ? SB_VERT : SB_HORZ, v ? f.vscroll : f.hscroll, v, p, mirrored);
            return true;
        }
        default:
            return false;
    }
}

look::ScrollPart PressedScrollPart(HWND h) {
    // Other windows get None, so they never draw a part another window is tracking.
    return g_pressed.hwnd == h ? g_pressed.part : look::ScrollPart::None;
}

bool SyncWindowBar(HWND h, int bar, int total, int page, int pos, bool autoShow) {
    Window* w = Find(h);
    // Only window bars are handled; SB_CTL and unknown windows change nothing and report no
    // change.
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return false;
    const DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    const bool had = (w->style & flag) != 0;
    // Without autoShow the bar keeps whatever shown state it has. Example: total 50 and page 20
    // with autoShow show the bar; total 20 and page 20 hide it.
    const bool want = autoShow ? total > page : had;
    // A bar neither shown nor wanted is left without scroll info.
    if (!want && !had) return false;
    if (want != had) w->style = want ? (w->style | flag) : (w->style & ~flag);
    SCROLLINFO si, now;
    si.fMask = now.fMask = SIF_ALL;
    si.nMin = 0;
    // The scroll range is inclusive, so total units run from 0 to total-1; a page of at least 1 is
    // kept even when 0 is asked for.
    si.nMax = std::max(0, total - 1);
    si.nPage = static_cast<UINT>(std::max(1, page));
    si.nPos = pos;
    GetScrollInfo(h, bar, &now);
    // Comparing with the current info skips SetScrollInfo and the frame redraw when nothing
    // changed.
    const bool same =
        now.nMin == si.nMin && now.nMax == si.nMax && now.nPage == si.nPage && now.nPos == si.nPos;
    if (!same) SetScrollInfo(h, bar, &si, false);
    // Showing or hiding the bar changes the client area, so all of it is repainted.
    if (want != had) InvalidateRect(h, nullptr, true);
    if (want != had || !same) DrawNonClient(h);
    return want != had;
}

// Example: client 300 by 200 with a vertical bar, bars 16 wide, top 20, 10 rows of 20 and across
// 310: width 316, room 180, so the vertical bar is needed; 310 > 300 calls for the horizontal bar;
// 8 whole rows fit in a width of 300.
BarFit FitWindowBars(HWND h, int across, int rows, int rowHeight, int top) {
    // The room without bars, then the bars that room calls for.
    RECT client;
    GetClientRect(h, &client);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
    const int sbw = GetSystemMetrics(SM_CXVSCROLL), sbh = GetSystemMetrics(SM_CYHSCROLL);
    // Widths and heights the present bars already take are added back, so the result does not
    // depend on which bars are shown now.
    const int width = client.right + ((style & WS_VSCROLL) ? sbw : 0);
    const int room = client.bottom + ((style & WS_HSCROLL) ? sbh : 0) - top;
    const int down = rows * std::max(1, rowHeight);
    BarFit fit;
    fit.vertical = down > room;
    fit.horizontal = across > width - (fit.vertical ? sbw : 0);
    // The horizontal bar takes height, which can push the rows past the room and call for a
    // vertical bar after all.
    if (fit.horizontal && !fit.vertical) fit.vertical = down > room - sbh;
    fit.width = std::max(1, width - (fit.vertical ? sbw : 0));
    // Both results are at least 1, even when the room is smaller than one row.
    fit.rows = std::max(1, (room - (fit.horizontal ? sbh : 0)) / std::max(1, rowHeight));
    return fit;
}

bool SyncsBarsAfter(UINT msg) {
    // These messages come while the window is being made, painted or destroyed, when bars should
    // not be brought in step.
    return msg != WM_NCCREATE && msg != WM_DESTROY && msg != WM_NCDESTROY && msg != WM_PAINT;
}

// Example: pos 30, page 20, total 100: SB_PAGEDOWN gives 50, SB_BOTTOM gives 100 clamped to 80,
// and a thumb value comes from the high word read as signed. Unknown codes keep pos but are still
// clamped.
int ScrollRequestTarget(WPARAM request, int pos, int line, int page, int total) {
    int to = pos;
    switch (LOWORD(request)) {
        case SB_LINEUP:
            to -= line;
            break;
        case SB_LINEDOWN:
            to += line;
            break;
        case SB_PAGEUP:
            to -= page;
            break;
        case SB_PAGEDOWN:
            to += page;
            break;
        case SB_TOP:
            to = 0;
            break;
        case SB_BOTTOM:
            to = total;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            to = static_cast<int16_t>(HIWORD(request));
            break;
        default:
            break;
    }
    // When content fits in one page, total - page is negative and the upper bound becomes 0.
    return std::clamp(to, 0, std::max(0, total - page));
}

}  // namespace win::detail
