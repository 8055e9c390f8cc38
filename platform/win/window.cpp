/*
 * Keeps every window and class of the process in one mutex-guarded table keyed by the token behind
 * each handle, and builds on it creation, destruction, window data, relations, geometry, showing,
 * activation, focus, capture and painting. Focus, capture, the active and main window, the cursor
 * and the beep log live in g_ui, outside the lock. A Window keeps its address until FinalDestroy
 * erases it, so code looks a window up again after each SendMessage, whose procedure may have
 * destroyed it. InvalidateRect gathers update rectangles, WindowsToPaint lists windows with
 * pending updates, and BeginPaint takes and clears them.
 */
#include "platform/win/window.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/sys/device.h"
#include "platform/sys/thread.h"
#include "platform/win/backend.h"
#include "platform/win/clipboard.h"
#include "platform/win/commctrl.h"
#include "platform/win/menu.h"
#include "platform/win/menu_window.h"
#include "platform/win/msgbox.h"
#include "platform/win/nonclient.h"
#include "platform/win/shell_notify.h"
#include "platform/win/theme.h"
#include "platform/win/window_impl.h"

namespace win::detail {

namespace {

// A registered class. The name is held here and lpszClassName is cleared, so the entry never
// points into the caller's memory; system marks entries from RegisterSystemClass, which
// UnregisterClass refuses and ResetForTests keeps.
struct ClassEntry {
    WNDCLASS wc;
    WString name;
    bool system = false;
};

// Every read or write of these members is meant to hold m; windows own their Window objects, so
// erasing an entry destroys the window's data.
struct Table {
    std::mutex m;
    std::unordered_map<uint32_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel;  // the stacking order, bottom first
    std::vector<ClassEntry> classes;
    // The last token handed out; CreateWindowEx steps it by 4 and never lets it fall below
    // 0x00010000.
    uint32_t nextToken = 0x00010000;
};

Table& T() {
    static Table* t = new Table;  // outlives static destructors of tests
    return *t;
}

// Process-wide user-interface state (the program has one UI thread).
struct UiState {
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
    HWND mainWindow = nullptr;
    HCURSOR cursor = nullptr;
    int waitCount = 0;
    std::vector<UINT> beeps;
};
UiState g_ui;

// The caller must already hold T().m; std::mutex is not recursive, so calling Find here would
// deadlock.
Window* FindLocked(HWND hwnd) {
    auto it = T().windows.find(HandleToToken(hwnd));
    return it == T().windows.end() ? nullptr : it->second.get();
}

// Whether `hwnd` is owned by `owner`, directly or through other windows.
bool OwnedByLocked(HWND hwnd, HWND owner) {
    Window* w = FindLocked(hwnd);
    // The walk follows owner links upwards and stops after 64 steps, so an owner chain that loops
    // back through SetWindowLongPtr(GWL_HWNDPARENT) cannot spin forever.
    for (size_t depth = 0; w && w->owner && depth < 64; ++depth) {
        if (w->owner == owner) return true;
        w = FindLocked(w->owner);
    }
    return false;
}

// Puts a top-level window at the top of the stacking order, the windows it
// owns above it in the order they were in. False when nothing moved.
bool RaiseTop(HWND hwnd) {
    std::lock_guard<std::mutex> lock(T().m);
    auto& list = T().topLevel;
    if (std::find(list.begin(), list.end(), hwnd) == list.end()) return false;
    // Example: list [A, B, C, D] with D owned by B; raising B gives order [A, C], owned [D], then
    // [A, C, B, D]. Owned windows keep their relative order.
    std::vector<HWND> order, owned;
    for (HWND h : list) {
        if (h == hwnd) continue;
        (OwnedByLocked(h, hwnd) ? owned : order).push_back(h);
    }
    order.push_back(hwnd);
    order.insert(order.end(), owned.begin(), owned.end());
    // Nothing moved returns false, so callers skip the backend's Raised notification.
    if (order == list) return false;
    list = std::move(order);
    return true;
}

// Case-insensitive linear search; the caller holds the lock.
ClassEntry* FindClassLocked(WStringView name) {
    for (auto& c : T().classes)
        if (text::EqualsNoCase(c.name, name)) return &c;
    return nullptr;
}

}  // namespace

// Per thread: the next CreateWindowEx on this thread takes it and clears it, then calls it with
// the new handle before WM_NCCREATE reaches the window.
thread_local CreationHook t_creationHook = nullptr;

void SetCreationHook(CreationHook hook) {
    t_creationHook = hook;
}

// A null handle returns at once without locking. The pointer stays valid after the lock is
// dropped, until FinalDestroy erases the entry.
Window* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> lock(T().m);
    auto it = T().windows.find(HandleToToken(hwnd));
    return it == T().windows.end() ? nullptr : it->second.get();
}

// The first registration of a name wins; registering it again is a silent no-op.
void RegisterSystemClass(const WChar* name, WNDPROC proc, UINT style) {
    std::lock_guard<std::mutex> lock(T().m);
    if (FindClassLocked(name)) return;
    ClassEntry e;
    e.wc.lpfnWndProc = proc;
    e.wc.style = style;
    e.name = name;
    e.system = true;
    T().classes.push_back(std::move(e));
}

namespace {
bool Mirrored(const Window* w) {
    return w && (w->exStyle & WS_EX_LAYOUTRTL);
}
}  // namespace

// A top-level rectangle is already in screen coordinates. Mirrored example: parent client origin x
// 10, client width 100, child left 5 right 25 gives screen left 110 - 25 = 85 and right 110 - 5 =
// 105.
RECT ScreenRect(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return RECT{};
    if (!w->parent) return w->rect;
    // A child's rectangle is in its parent's client coordinates; in a
    // mirrored parent x runs from the client area's right edge.
    POINT o = ClientOrigin(w->parent);
    Window* p = Find(w->parent);
    if (Mirrored(p)) {
        RECT pc;
        GetClientRect(w->parent, &pc);
        int right = o.x + pc.right;
        return RECT{right - w->rect.right, o.y + w->rect.top, right - w->rect.left,
                    o.y + w->rect.bottom};
    }
    return RECT{o.x + w->rect.left, o.y + w->rect.top, o.x + w->rect.right, o.y + w->rect.bottom};
}

// Adds the frame margins to the window's screen position; through ScreenRect and ClientOrigin of
// the parent this walks up the whole parent chain.
POINT ClientOrigin(HWND hwnd) {
    POINT p;
    Window* w = Find(hwnd);
    if (!w) return p;
    RECT m = GetNonClientMargins(FrameStyle(*w), w->exStyle);
    RECT r = ScreenRect(hwnd);
    p.x = r.left + m.left;
    p.y = r.top + m.top;
    return p;
}

// Windows of the given thread with a pending update that have finished creation and are not being
// destroyed, in PaintOrder's sequence; entries that vanished since PaintOrder returned are
// skipped.
std::vector<HWND> WindowsToPaint(DWORD thread) {
    std::vector<HWND> out;
    {
        // Most looks at the queue find nothing to paint: say so before
        // walking the windows in painting order.
        std::lock_guard<std::mutex> lock(T().m);
        bool any = false;
        for (auto& [token, w] : T().windows)
            if (w->thread == thread && w->updatePending && w->created && !w->destroying) {
                any = true;
                break;
            }
        if (!any) return out;
    }
    for (HWND h : PaintOrder()) {
        std::lock_guard<std::mutex> lock(T().m);
        auto it = T().windows.find(HandleToToken(h));
        if (it == T().windows.end()) continue;
        Window* w = it->second.get();
        if (w->thread == thread && w->updatePending && w->created && !w->destroying)
            out.push_back(h);
    }
    return out;
}

// Top-level windows notify nobody. The child's id goes in the low word of wParam, the code in the
// high word, and the child handle in lParam.
void NotifyParent(HWND hwnd, WORD code) {
    Window* w = Find(hwnd);
    if (!w || !w->parent) return;
    SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                reinterpret_cast<LPARAM>(hwnd));
}

// A COMBOBOX's scroll-bar bits reserve no frame space, so its margins and client rectangle ignore
// them.
DWORD FrameStyle(const Window& w) {
    if (text::EqualsNoCase(w.className, u"COMBOBOX")) return w.style & ~(WS_VSCROLL | WS_HSCROLL);
    return w.style;
}

}  // namespace win::detail

using namespace win::detail;

// ---- classes ----

bool RegisterClass(const WNDCLASS& wc) {
    // Both a name and a procedure are required; a name already registered, compared
    // case-insensitively, is refused.
    if (!wc.lpszClassName || !wc.lpfnWndProc) return false;
    EnsureSystemClasses();
    std::lock_guard<std::mutex> lock(T().m);
    if (FindClassLocked(wc.lpszClassName)) return false;
    ClassEntry e;
    e.wc = wc;
    e.name = wc.lpszClassName;
    e.wc.lpszClassName = nullptr;
    T().classes.push_back(std::move(e));
    return true;
}

bool UnregisterClass(const WChar* className, HINSTANCE) {
    std::lock_guard<std::mutex> lock(T().m);
    auto& cs = T().classes;
    for (auto it = cs.begin(); it != cs.end(); ++it) {
        // System classes cannot be unregistered; a class still used by any live window is refused
        // and stays registered.
        if (!it->system && text::EqualsNoCase(it->name, className)) {
            for (auto& [token, w] : T().windows)
                if (text::EqualsNoCase(w->className, className)) return false;
            cs.erase(it);
            return true;
        }
    }
    return false;
}

bool GetClassInfo(HINSTANCE, const WChar* className, WNDCLASS* out) {
    EnsureSystemClasses();
    std::lock_guard<std::mutex> lock(T().m);
    ClassEntry* c = FindClassLocked(className);
    if (!c) return false;
    if (out) *out = c->wc;
    return true;
}

WString GetClassNameText(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->className : WString();
}

// Copies at most size - 1 characters and always terminates. Example: size 4 and class "BUTTON"
// give "BUT" and return 3.
int GetClassName(HWND hwnd, WChar* buffer, int size) {
    Window* w = Find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    int n = std::min<int>(size - 1, static_cast<int>(w->className.size()));
    std::copy_n(w->className.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// ---- creation ----

HWND CreateWindowEx(DWORD exStyle, const WChar* className, const WChar* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                    HINSTANCE instance, void* param) {
    // The hook belongs to this creation, whether it succeeds or not.
    CreationHook hook = std::exchange(t_creationHook, nullptr);
    EnsureSystemClasses();
    // A child needs an existing parent, and any parent or owner that is given must exist.
    if (!className) return nullptr;
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    if (parent && !Find(parent)) return nullptr;
    auto w = std::make_unique<Window>();
    {
        std::lock_guard<std::mutex> lock(T().m);
        ClassEntry* c = FindClassLocked(className);
        if (!c) return nullptr;
        w->className = c->name;
        w->classStyle = c->wc.style;
        w->background = c->wc.hbrBackground;
        w->cursor = c->wc.hCursor;
        w->proc = c->wc.lpfnWndProc;
        // Steps by 4 past the last token, skipping any still in use; on unsigned wrap, 0xFFFFFFFC
        // + 4 gives 0, which is reset to 0x00010000.
        uint32_t token = T().nextToken;
        do {
            token = token + 4;
            if (token < 0x00010000) token = 0x00010000;
        } while (T().windows.count(token));
        T().nextToken = token;
        w->self = TokenToHandle<HWND>(token);
    }
    // The creating thread owns the window: WindowsToPaint filters by it and InvalidateRect wakes
    // it.
    w->thread = sys::GetCurrentThreadId();
    w->style = style;
    w->exStyle = exStyle;
    // A child takes its parent's mirrored layout unless it asks not to.
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOINHERITLAYOUT))
        if (Window* p = Find(parent); p && (p->exStyle & WS_EX_LAYOUTRTL))
            w->exStyle |= WS_EX_LAYOUTRTL;
    w->instance = instance;
    if (style & WS_CHILD) {
        w->parent = parent;
        // For a child, menuOrId carries the control id; for a top-level window the parent argument
        // becomes the owner.
        w->id = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(menuOrId));
    } else {
        w->owner = parent;
    }
    // CW_USEDEFAULT in x puts the window at 0,0; in width it makes the window the screen's size,
    // whatever height was passed.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = sys::GetScreenWidth();
        height = sys::GetScreenHeight();
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    HWND hwnd = w->self;
    {
        std::lock_guard<std::mutex> lock(T().m);
        // The window joins the table and its parent's child list, or the top of the stacking
        // order, before any message, so its procedure can already find it and its relations.
        T().windows.emplace(HandleToToken(hwnd), std::move(w));
        if (style & WS_CHILD)
            T().windows[HandleToToken(parent)]->children.push_back(hwnd);
        else
            T().topLevel.push_back(hwnd);
    }
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    if (hook) hook(hwnd);
    // Creation fails when WM_NCCREATE returns 0, when the window destroyed itself during it, or
    // when WM_CREATE returns -1; created is still false, so DestroyWindow neither hides it nor
    // tells the backend.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, lp) || !IsWindow(hwnd) ||
        SendMessage(hwnd, WM_CREATE, 0, lp) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    Window* wp = Find(hwnd);
    if (!wp) return nullptr;
    // Set only after both creation messages succeed; WindowsToPaint and the backend's
    // notifications depend on it.
    wp->created = true;
    win::GetDisplayBackend().WindowCreated(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // WM_SIZE carries the client size, WM_MOVE the requested x and y; a WS_VISIBLE window gets no
    // WM_SHOWWINDOW or activation here, only invalidation.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    if (IsWindow(hwnd) && (style & WS_VISIBLE)) InvalidateRect(hwnd, nullptr, true);
    // A procedure may destroy its window while handling WM_SIZE or WM_MOVE; the call then returns
    // null.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindow(const WChar* className, const WChar* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                  void* param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId,
                          instance, param);
}

namespace {

// WM_DESTROY goes to a window before its children, depth first; the child list is copied because
// handlers may change it, and the walk stops at a window that is already gone.
void SendDestroy(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) SendDestroy(c);
}

// Children are finished first, so WM_NCDESTROY reaches the deepest windows before their parents;
// each window's timers, caret, surface and g_ui references go before its entry is erased.
void FinalDestroy(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) FinalDestroy(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    if (Window* w = Find(hwnd); w && w->created) win::GetDisplayBackend().WindowDestroyed(hwnd);
    KillWindowTimers(hwnd);
    CaretWindowGone(hwnd);
    DropSurface(hwnd);
    if (g_ui.focus == hwnd) g_ui.focus = nullptr;
    if (g_ui.capture == hwnd) g_ui.capture = nullptr;
    if (g_ui.active == hwnd) g_ui.active = nullptr;
    if (g_ui.mainWindow == hwnd) g_ui.mainWindow = nullptr;
    // Declared outside the locked block, so the Window is destroyed only after the lock is
    // released.
    std::unique_ptr<Window> dead;
    {
        std::lock_guard<std::mutex> lock(T().m);
        auto it = T().windows.find(HandleToToken(hwnd));
        if (it == T().windows.end()) return;
        dead = std::move(it->second);
        T().windows.erase(it);
        if (dead->parent) {
            auto pit = T().windows.find(HandleToToken(dead->parent));
            if (pit != T().windows.end()) std::erase(pit->second->children, hwnd);
        }
        std::erase(T().topLevel, hwnd);
    }
}

}  // namespace

// The destroying flag makes a second call for the same window return false, for example one made
// from its own WM_DESTROY handler.
bool DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->destroying) return false;
    w->destroying = true;
    // Owned windows go first.
    if (!w->parent) {
        std::vector<HWND> owned;
        {
            std::lock_guard<std::mutex> lock(T().m);
            for (HWND t : T().topLevel) {
                auto it = T().windows.find(HandleToToken(t));
                if (it != T().windows.end() && it->second->owner == hwnd) owned.push_back(t);
            }
        }
        // Each owned window is destroyed recursively, along with the windows it owns, before its
        // owner.
        for (HWND o : owned) DestroyWindow(o);
    }
    // Focus and capture inside the dying tree are dropped without messages
    // to the dying windows; the capture holder learns it lost the capture.
    if (g_ui.capture && (g_ui.capture == hwnd || IsChild(hwnd, g_ui.capture))) {
        HWND old = g_ui.capture;
        g_ui.capture = nullptr;
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    }
    if (g_ui.focus && (g_ui.focus == hwnd || IsChild(hwnd, g_ui.focus))) g_ui.focus = nullptr;
    // Hiding through ShowWindow hands the activation on; NextToActivate skips windows marked
    // destroying, so the dying window is not picked.
    if (Find(hwnd) && Find(hwnd)->created) ShowWindow(hwnd, SW_HIDE);
    SendDestroy(hwnd);
    FinalDestroy(hwnd);
    return true;
}

bool IsWindow(HWND hwnd) {
    return Find(hwnd) != nullptr;
}

// ---- procedures ----

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null procedure falls back to DefWindowProc.
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            // Returning TRUE lets creation go on; the CREATESTRUCT's title becomes the initial
            // text.
            if (cs && cs->lpszName) w->text = cs->lpszName;
            return TRUE;
        }
        case WM_SETTEXT:
            // A null lParam clears the text; the caption is redrawn only for a full caption that
            // is visible.
            w->text = lParam ? reinterpret_cast<const WChar*>(lParam) : u"";
            if (w->created) win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Text);
            if (w->created && (w->style & WS_CAPTION) == WS_CAPTION && IsWindowVisible(hwnd))
                DrawNonClient(hwnd);
            return TRUE;
        case WM_GETTEXT: {
            auto* buf = reinterpret_cast<WChar*>(lParam);
            int size = static_cast<int>(wParam);
            if (!buf || size <= 0) return 0;
            int n = std::min<int>(size - 1, static_cast<int>(w->text.size()));
            std::copy_n(w->text.data(), n, buf);
            buf[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_KEYMENU) win::detail::EnterMenuBar(hwnd);
            return 0;
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wParam);
            // A nonzero low word in lParam asks for a repaint with the new font.
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, true);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(w->font);
        case WM_SETREDRAW:
            w->redraw = wParam != 0;
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint clear the update area, so an unhandled WM_PAINT does not
            // leave the window in WindowsToPaint.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_NCPAINT:
            DrawNonClient(hwnd);
            return 0;
        case WM_NCHITTEST:
            return NonClientHit(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        case WM_NCLBUTTONDOWN:
            NonClientButtonDown(hwnd, static_cast<LRESULT>(wParam),
                                POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_ERASEBKGND: {
            // Returns 1 after erasing, which makes BeginPaint set fErase to FALSE; a class without
            // a background returns 0 and leaves the erasing to the window.
            if (!w->background) return 0;
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(reinterpret_cast<HDC>(wParam), &rc, w->background);  // a brush or colour + 1
            return 1;
        }
        case WM_SETCURSOR:
            // The parent may set the cursor for its child first.
            if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            // Then the class cursor, when the class has one.
            if (LOWORD(static_cast<uintptr_t>(lParam)) == 1 /* HTCLIENT */) {
                Window* self = Find(hwnd);
                if (!self || !self->cursor) return FALSE;
                SetCursor(self->cursor);
                return TRUE;
            }
            return FALSE;
        default:
            return 0;  // WM_CTLCOLOR...: 0, the control keeps its default colours
    }
}

// ---- window data ----

intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Negative GWL_ indices and non-negative DWLP_ slots share one switch; GWL_HWNDPARENT gives
    // the parent, or the owner of a top-level window; unknown indices return 0.
    switch (index) {
        case GWL_STYLE:
            return static_cast<intptr_t>(w->style);
        case GWL_EXSTYLE:
            return static_cast<intptr_t>(w->exStyle);
        case GWL_ID:
            return w->id;
        case GWL_USERDATA:
            return w->userData;
        case GWL_WNDPROC:
            return reinterpret_cast<intptr_t>(w->proc);
        case GWL_HINSTANCE:
            return reinterpret_cast<intptr_t>(w->instance);
        case GWL_HWNDPARENT:
            return reinterpret_cast<intptr_t>(w->parent ? w->parent : w->owner);
        case DWLP_MSGRESULT:
            return w->dlgMsgResult;
        case DWLP_DLGPROC:
            return w->dlgProc;
        case DWLP_USER:
            return w->dlgUser;
        default:
            return 0;
    }
}

intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The old value is read first, so the return is what GetWindowLongPtr gave before the change;
    // GWL_HINSTANCE and unknown indices change nothing and return 0.
    intptr_t old = GetWindowLongPtr(hwnd, index);
    switch (index) {
        case GWL_STYLE:
            w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWL_ID:
            w->id = value;
            break;
        case GWL_USERDATA:
            w->userData = value;
            break;
        case GWL_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_HWNDPARENT:
            // A child keeps its parent: the call changes nothing but still returns the old parent.
            if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
            break;
        case DWLP_MSGRESULT:
            w->dlgMsgResult = value;
            break;
        case DWLP_DLGPROC:
            w->dlgProc = value;
            break;
        case DWLP_USER:
            w->dlgUser = value;
            break;
        default:
            return 0;
    }
    return old;
}

int GetWindowText(HWND hwnd, WChar* buffer, int size) {
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

WString GetWindowTextString(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    // One extra character for the terminator; the string is then cut to the count the procedure
    // really copied. Example: text "Hi" gives n 2, a buffer of 3, and got 2.
    WString s(static_cast<size_t>(n) + 1, u'\0');
    int got = GetWindowText(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(std::max(0, got)));
    return s;
}

bool SetWindowText(HWND hwnd, const WChar* text) {
    if (!IsWindow(hwnd)) return false;
    // A null text is sent as the empty string; the result is whether WM_SETTEXT returned nonzero.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Find(hwnd);
    // Top-level windows return 0 even if an id was set on them through SetWindowLongPtr.
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* w = Find(dialog);
    if (!w) return nullptr;
    // Only direct children, in child-list order; the first with a matching id wins.
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (cw && static_cast<int>(cw->id) == id) return c;
    }
    return nullptr;
}

// ---- relations ----

HWND GetParent(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND GetOwner(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    Window* w = Find(child);
    // Only windows that are already children can move; refused for a missing new parent, the
    // window itself, or one of its descendants, which would make a cycle.
    if (!w || !w->parent || !Find(newParent) || child == newParent || IsChild(child, newParent))
        return nullptr;
    HWND old = w->parent;
    std::lock_guard<std::mutex> lock(T().m);
    std::erase(T().windows[HandleToToken(old)]->children, child);
    // The child joins the end of the new parent's list, the end BringWindowToTop uses for the top.
    T().windows[HandleToToken(newParent)]->children.push_back(child);
    w->parent = newParent;
    return old;
}

std::vector<HWND> GetChildren(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

bool IsChild(HWND parent, HWND hwnd) {
    Window* w = Find(hwnd);
    // Follows parents at any depth, never owners; a window is not its own child.
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = Find(w->parent);
    }
    return false;
}

std::vector<HWND> GetTopLevelWindows() {
    std::lock_guard<std::mutex> lock(T().m);
    return T().topLevel;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    // Siblings come from the parent's child list or the top-level stacking order; GW_HWNDNEXT and
    // GW_HWNDPREV step forwards and backwards through that vector.
    std::vector<HWND> sibs = w->parent ? GetChildren(w->parent) : GetTopLevelWindows();
    auto it = std::find(sibs.begin(), sibs.end(), hwnd);
    if (it == sibs.end()) return nullptr;
    switch (cmd) {
        case GW_HWNDFIRST:
            return sibs.front();
        case GW_HWNDLAST:
            return sibs.back();
        case GW_HWNDNEXT:
            return it + 1 == sibs.end() ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return it == sibs.begin() ? nullptr : *(it - 1);
        default:
            return nullptr;
    }
}

HWND FindWindow(const WChar* className, const WChar* windowName) {
    // Only top-level windows, from the bottom of the stacking order up; the class matches
    // case-insensitively, the title exactly, and a null criterion matches any window.
    for (HWND h : GetTopLevelWindows()) {
        Window* w = Find(h);
        if (!w) continue;
        if (className && !text::EqualsNoCase(w->className, className)) continue;
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    // The process id is always 1; an unknown window gives thread 0.
    if (processId) *processId = 1;
    std::lock_guard<std::mutex> lock(T().m);
    auto it = T().windows.find(HandleToToken(hwnd));
    return it == T().windows.end() ? 0 : it->second->thread;
}

// ---- geometry ----

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return sys::GetScreenWidth();
        case SM_CYSCREEN:
            return sys::GetScreenHeight();
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return win::theme::Scale(13);
        case SM_CYCAPTION:
            return win::theme::Scale(24);
        case SM_CYMENU:
            return win::theme::Scale(20);
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return win::theme::Scale(3);
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 8;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return win::theme::Scale(2);
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return win::theme::Scale(16);
        default:
            return 0;
    }
}

RECT GetNonClientMargins(DWORD style, DWORD exStyle) {
    RECT m;
    int b = 0;
    // Example with Scale returning its argument: WS_CAPTION | WS_VSCROLL with WS_EX_CLIENTEDGE
    // gives b = 1 + 2 = 3, so top 24 + 3 = 27, left 3, bottom 3 and right 3 + 13 = 16.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        b = 1;
        m.top += GetSystemMetrics(SM_CYCAPTION);
    } else if (style & WS_DLGFRAME) {
        b = GetSystemMetrics(SM_CXDLGFRAME);
    } else if (style & WS_BORDER) {
        b = 1;
    }
    if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) b += 1;
    m.left += b;
    m.top += b;
    m.right += b;
    m.bottom += b;
    // A mirrored window has its vertical scroll bar at the left.
    if (style & WS_VSCROLL)
        ((exStyle & WS_EX_LAYOUTRTL) ? m.left : m.right) += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) m.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return m;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return false;
    *rect = ScreenRect(hwnd);
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return false;
    RECT m = GetNonClientMargins(FrameStyle(*w), w->exStyle);
    *rect = RECT{0, 0, std::max(0, (w->rect.right - w->rect.left) - m.left - m.right),
                 std::max(0, (w->rect.bottom - w->rect.top) - m.top - m.bottom)};
    return true;
}

namespace {
// The screen x of client x 0 and the direction x runs in: a mirrored window
// counts from the right edge of its client area leftwards.
void ClientAxis(HWND hwnd, POINT* origin, int* dir) {
    *origin = ClientOrigin(hwnd);
    *dir = 1;
    // Example: client origin x 50, client width 100 gives origin x 150 and direction -1, so client
    // x 10 is screen x 140.
    if (Mirrored(Find(hwnd))) {
        RECT c;
        GetClientRect(hwnd, &c);
        origin->x += c.right;
        *dir = -1;
    }
}
}  // namespace

bool ClientToScreen(HWND hwnd, POINT* pt) {
    if (!IsWindow(hwnd) || !pt) return false;
    POINT o;
    int dir;
    ClientAxis(hwnd, &o, &dir);
    pt->x = o.x + dir * pt->x;
    pt->y += o.y;
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
    if (!IsWindow(hwnd) || !pt) return false;
    POINT o;
    int dir;
    ClientAxis(hwnd, &o, &dir);
    // Inverse of ClientToScreen: screen x 140 with origin 150 and direction -1 gives -1 * (140 -
    // 150) = 10.
    pt->x = dir * (pt->x - o.x);
    pt->y -= o.y;
    return true;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    // Point by point, so that a rectangle mapped into (or out of) a
    // mirrored window has its left and right exchanged.
    POINT a{}, b{};
    int da = 1, db = 1;
    // A null window stands for the screen: origin 0,0 and direction 1.
    if (from) ClientAxis(from, &a, &da);
    if (to) ClientAxis(to, &b, &db);
    for (UINT i = 0; i < count; ++i) {
        int sx = a.x + da * points[i].x;
        points[i].x = db * (sx - b.x);
        points[i].y += a.y - b.y;
    }
    // The offset in the return is only meaningful when both sides run the same way, and is 0
    // otherwise; both offsets are truncated to 16 bits and packed x low, y high.
    int dx = da == db ? (a.x - b.x) * db : 0;
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(a.y - b.y)));
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return false;
    RECT old = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // A move keeps the size, and a resize keeps the left and top.
        w->rect.right += x - w->rect.left;
        w->rect.bottom += y - w->rect.top;
        w->rect.left = x;
        w->rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(0, cx);
        w->rect.bottom = w->rect.top + std::max(0, cy);
    }
    // Only top-level windows take the topmost change; no insertAfter value reorders the stacking
    // list here.
    if (!(flags & SWP_NOZORDER) && !w->parent) {
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // ShowWindow sends messages whose handlers may destroy the window.
    w = Find(hwnd);
    if (!w) return true;
    bool moved = old.left != w->rect.left || old.top != w->rect.top;
    bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
                 (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
    if (moved || sized || (flags & SWP_FRAMECHANGED)) {
        win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Moved);
        WINDOWPOS wp{hwnd,
                     insertAfter,
                     w->rect.left,
                     w->rect.top,
                     w->rect.right - w->rect.left,
                     w->rect.bottom - w->rect.top,
                     flags};
        SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    }
    if (sized && IsWindow(hwnd)) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    }
    if (moved && IsWindow(hwnd)) {
        // WM_MOVE carries x and y as passed, also when SWP_NOMOVE was given with a size change.
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    }
    if ((moved || sized || (flags & SWP_FRAMECHANGED)) && !(flags & SWP_NOREDRAW) && IsWindow(hwnd))
        InvalidateRect(hwnd, nullptr, true);
    return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool CenterWindow(HWND hwnd, HWND relativeTo) {
    Window* w = Find(hwnd);
    if (!w) return false;
    RECT area{0, 0, sys::GetScreenWidth(), sys::GetScreenHeight()};
    if (relativeTo && IsWindow(relativeTo)) GetWindowRect(relativeTo, &area);
    int cx = w->rect.right - w->rect.left, cy = w->rect.bottom - w->rect.top;
    // Example on a 240 by 320 screen: a 200 by 100 window goes to 20,110. A 300-wide one gives
    // -30, is limited to 240 - 300 = -60 and then raised to 0.
    POINT p{area.left + ((area.right - area.left) - cx) / 2,
            area.top + ((area.bottom - area.top) - cy) / 2};
    if (!w->parent) {
        // A window is kept on the screen; one larger than the screen stands
        // at its top-left corner.
        p.x = std::max(0, std::min(static_cast<int>(p.x), sys::GetScreenWidth() - cx));
        p.y = std::max(0, std::min(static_cast<int>(p.y), sys::GetScreenHeight() - cy));
    }
    // A child is centred in screen coordinates and then mapped into its parent's client
    // coordinates, without keeping it on the screen.
    if (w->parent) ScreenToClient(w->parent, &p);
    return SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// ---- state ----

namespace {

// Set only around the one ShowWindow call in HideKeepingActivation.
bool g_keepActivation = false;  // a window hidden keeps the activation

// The window that takes the activation from a top-level window going away:
// its owner when that can take it, else the highest shown window that can.
HWND NextToActivate(HWND gone) {
    auto takes = [gone](HWND h) {
        Window* w = Find(h);
        // Candidates are shown, enabled, non-topmost top-level windows other than the one leaving
        // and not being destroyed; the list is walked from its end because it is ordered bottom
        // first.
        return w && h != gone && !w->parent && !w->destroying &&
               (w->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE &&
               !(w->exStyle & WS_EX_TOPMOST);
    };
    if (Window* w = Find(gone); w && takes(w->owner)) return w->owner;
    std::vector<HWND> tops = GetTopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (takes(*it)) return *it;
    return nullptr;
}

// A window shown with the focus in mind (not SW_SHOWNA) becomes the active
// one and takes the focus, unless the focus is within it already.
void ActivateShown(HWND hwnd) {
    if (!IsWindowEnabled(hwnd)) return;
    SetActiveWindow(hwnd);
    // SetActiveWindow's WM_ACTIVATE handlers may destroy the window or activate another, so both
    // are checked before the focus moves.
    if (IsWindow(hwnd) && GetActiveWindow() == hwnd && g_ui.focus != hwnd &&
        !IsChild(hwnd, g_ui.focus))
        SetFocus(hwnd);
}

}  // namespace

bool ShowWindow(HWND hwnd, int cmd) {
    Window* w = Find(hwnd);
    if (!w) return false;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    bool top = !w->parent;
    if (show != was) {
        // WM_SHOWWINDOW goes out before the style changes; the return is always the old
        // visibility, and an unchanged state sends nothing except WM_SIZE for SW_MINIMIZE.
        SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
        w = Find(hwnd);
        if (!w) return was;
        // Shown, a top-level window comes in front of the windows it was
        // opened over; hidden, it hands the activation on (the window it
        // leaves learns it lost it while it still holds its focus).
        if (show) {
            w->style |= WS_VISIBLE;
            if (top) RaiseTop(hwnd);
        } else {
            w->style &= ~WS_VISIBLE;
            if (top && g_ui.active == hwnd && !g_keepActivation)
                SetActiveWindow(NextToActivate(hwnd));
        }
        win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Shown);
        if (show) InvalidateRect(hwnd, nullptr, true);
        // The focus inside a hidden tree is dropped through SetFocus, so the focused window gets
        // WM_KILLFOCUS.
        if (!show && g_ui.focus && (g_ui.focus == hwnd || IsChild(hwnd, g_ui.focus)))
            SetFocus(nullptr);
        // Only top-level windows are activated on showing; children are neither raised nor
        // focused.
        if (show && top && cmd != SW_SHOWNA && cmd != SW_MINIMIZE && IsWindow(hwnd))
            ActivateShown(hwnd);
    }
    if (cmd == SW_MINIMIZE) SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    return was;
}

namespace win::detail {
// Hides a top-level window that keeps the activation till it goes (a modal
// dialog ending, whose loop hands it back).
void HideKeepingActivation(HWND hwnd) {
    // A hide with the flag set leaves g_ui.active on the hidden window.
    g_keepActivation = true;
    ShowWindow(hwnd, SW_HIDE);
    g_keepActivation = false;
}
}  // namespace win::detail

bool IsWindowVisible(HWND hwnd) {
    Window* w = Find(hwnd);
    while (w) {
        // Every window up the parent chain must have WS_VISIBLE; owners do not count. An unknown
        // handle skips the loop and IsWindow returns false.
        if (!(w->style & WS_VISIBLE)) return false;
        w = w->parent ? Find(w->parent) : nullptr;
    }
    return IsWindow(hwnd);
}

bool EnableWindow(HWND hwnd, bool enable) {
    Window* w = Find(hwnd);
    if (!w) return false;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    // Returns the previous disabled state; asking for the state the window already has sends
    // nothing. Example: disabling an enabled window returns false.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // The focus leaves a disabled tree before WM_ENABLE is sent.
    if (!enable && g_ui.focus && (g_ui.focus == hwnd || IsChild(hwnd, g_ui.focus)))
        SetFocus(nullptr);
    win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Enabled);
    SendMessage(hwnd, WM_ENABLE, enable, 0);
    InvalidateRect(hwnd, nullptr, true);
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED);
}

namespace {
HWND TopLevelOf(HWND hwnd) {
    Window* w = Find(hwnd);
    // Follows parents only, never owners; an unknown window gives null.
    while (w && w->parent) {
        hwnd = w->parent;
        w = Find(hwnd);
    }
    return w ? hwnd : nullptr;
}
}  // namespace

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    HWND old = g_ui.focus;
    if (old == hwnd) return old;
    if (hwnd) {
        HWND top = TopLevelOf(hwnd);
        // The focused window's top-level window is activated first; the WM_ACTIVATE handlers may
        // move the focus, so old is read again.
        if (top != g_ui.active) SetActiveWindow(top);
        if (g_ui.focus != old) old = g_ui.focus;
    }
    g_ui.focus = hwnd;
    if (old && IsWindow(old)) win::GetDisplayBackend().WindowChanged(old, win::WindowChange::Focus);
    if (hwnd) win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Focus);
    // WM_KILLFOCUS names the new window; WM_SETFOCUS is sent only if the old window's handler did
    // not move the focus elsewhere.
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd) && g_ui.focus == hwnd)
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return g_ui.focus;
}
HWND GetActiveWindow() {
    return g_ui.active;
}

namespace {
// A captioned window shows in its caption whether it is the active one.
void RedrawCaption(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w && !w->parent && w->created && (w->style & WS_CAPTION) == WS_CAPTION &&
        IsWindowVisible(hwnd))
        DrawNonClient(hwnd);
}
}  // namespace

HWND SetActiveWindow(HWND hwnd) {
    HWND old = g_ui.active;
    if (old == hwnd) return old;
    // The new state is set before any message; null deactivates every window. Enabled and visible
    // states are not checked here.
    g_ui.active = hwnd;
    // The window made active comes to the top, the windows it owns with it.
    if (hwnd && RaiseTop(hwnd) && IsWindowVisible(hwnd))
        win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Raised);
    // The old window hears of its deactivation first, then the new one of its activation; each
    // message's lParam names the other window.
    if (old && IsWindow(old))
        SendMessage(old, WM_ACTIVATE, 0 /* inactive */, reinterpret_cast<LPARAM>(hwnd));
    if (hwnd && IsWindow(hwnd))
        SendMessage(hwnd, WM_ACTIVATE, 1 /* active */, reinterpret_cast<LPARAM>(old));
    if (old && IsWindow(old)) RedrawCaption(old);
    if (hwnd && IsWindow(hwnd) && g_ui.active == hwnd) RedrawCaption(hwnd);
    return old;
}

bool SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    HWND top = TopLevelOf(hwnd);
    SetActiveWindow(top);
    // The desktop brings it forward also when the model had it active
    // already (another program may be in front).
    win::GetDisplayBackend().WindowChanged(top, win::WindowChange::Focus);
    return true;
}

HWND GetForegroundWindow() {
    return g_ui.active;
}

namespace win::detail {
void PlaceAbove(HWND hwnd, HWND sibling) {
    Window* w = Find(hwnd);
    Window* s = Find(sibling);
    if (!w || !s || !w->parent || w->parent != s->parent || hwnd == sibling) return;
    {
        std::lock_guard<std::mutex> lock(T().m);
        auto& list = T().windows[HandleToToken(w->parent)]->children;
        auto self = std::find(list.begin(), list.end(), hwnd);
        auto other = std::find(list.begin(), list.end(), sibling);
        // Acts only when hwnd comes after sibling in the parent's child list; hwnd is then moved
        // to just before sibling, otherwise nothing changes.
        if (self == list.end() || other == list.end() || self < other) return;
        list.erase(self);
        list.insert(std::find(list.begin(), list.end(), sibling), hwnd);
    }
    if (w->style & WS_VISIBLE) InvalidateRect(hwnd, nullptr, true);
}
}  // namespace win::detail

bool BringWindowToTop(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return false;
    if (!w->parent) {
        if (RaiseTop(hwnd) && IsWindowVisible(hwnd))
            win::GetDisplayBackend().WindowChanged(hwnd, win::WindowChange::Raised);
        return true;
    }
    std::lock_guard<std::mutex> lock(T().m);
    auto& list = T().windows[HandleToToken(w->parent)]->children;
    // A child goes to the end of its parent's child list, with no repaint.
    std::erase(list, hwnd);
    list.push_back(hwnd);
    return true;
}

HWND SetCapture(HWND hwnd) {
    HWND old = g_ui.capture;
    // A handle that is no window leaves the capture unchanged and returns the holder.
    if (hwnd && !IsWindow(hwnd)) return old;
    g_ui.capture = hwnd;
    // The old holder learns of the change after the state has switched, with the new holder in
    // lParam.
    if (old && old != hwnd && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

bool ReleaseCapture() {
    HWND old = g_ui.capture;
    g_ui.capture = nullptr;
    if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() {
    return g_ui.capture;
}

// ---- painting state ----

namespace {
// A parent that does not clip its children paints over them: they paint
// again afterwards, where it covered them (`r` in the parent's client
// coordinates).
void InvalidateCoveredChildren(HWND hwnd, const RECT& r, bool erase) {
    POINT origin = ClientOrigin(hwnd);
    for (HWND c : GetChildren(hwnd)) {
        Window* cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        RECT cr;
        GetWindowRect(c, &cr);
        // The child's screen rectangle is shifted into the parent's client coordinates, and the
        // overlap then into the child's own client coordinates.
        OffsetRect(&cr, -origin.x, -origin.y);
        RECT hit;
        if (!IntersectRect(&hit, &cr, &r)) continue;
        POINT co = ClientOrigin(c);
        OffsetRect(&hit, origin.x - co.x, origin.y - co.y);
        // Covering part of the child's frame (its border, its scroll bars)
        // covers what only the frame's own drawing puts back: the child
        // paints whole, frame and all.
        RECT client, inside;
        GetClientRect(c, &client);
        bool frameCovered = !IntersectRect(&inside, &hit, &client) || !EqualRect(&inside, &hit);
        InvalidateRect(c, frameCovered ? nullptr : &hit, erase);
    }
}
}  // namespace

namespace {

// Beyond this many rectangles the update area becomes its bounding box.
constexpr size_t kMaxUpdateParts = 16;

void AddUpdate(Window& w, const RECT& r) {
    if (!w.updatePending) {
        w.update = r;
        w.updateParts.assign(1, r);
    } else {
        UnionRect(&w.update, &w.update, &r);
        // Example: the 17th rectangle turns the 16 parts into one, their bounding box; later
        // rectangles are again kept separately until the list fills once more.
        if (w.updateParts.size() < kMaxUpdateParts)
            w.updateParts.push_back(r);
        else
            w.updateParts.assign(1, w.update);
    }
    w.updatePending = true;
}

void ClearUpdate(Window& w) {
    w.updatePending = false;
    w.update = RECT{};
    w.updateParts.clear();
}

}  // namespace

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
    Window* w = Find(hwnd);
    if (!w) return false;
    RECT client;
    GetClientRect(hwnd, &client);
    RECT r = client;
    // The request is clipped to the client area; an empty result invalidates nothing but still
    // returns true.
    if (rect && !IntersectRect(&r, rect, &client)) return true;
    if (r.left >= r.right || r.top >= r.bottom) return true;
    AddUpdate(*w, r);
    // The erase request is sticky until BeginPaint or a full ValidateRect clears it.
    w->erasePending = w->erasePending || erase;
    // Only a whole-window invalidation asks BeginPaint to repaint the frame as well.
    if (!rect) w->framePending = true;
    // Wakes the thread that owns the window, which may not be the calling one.
    WakeThread(w->thread);
    if (!(w->style & WS_CLIPCHILDREN)) InvalidateCoveredChildren(hwnd, r, erase);
    return true;
}

bool ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = Find(hwnd);
    if (!w) return false;
    // The update area is kept as one rectangle: validating part of it leaves
    // it pending unless the part covers it.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                  rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        ClearUpdate(*w);
        w->erasePending = false;
    }
    return true;
}

bool GetUpdateRect(HWND hwnd, RECT* rect, bool) {
    Window* w = Find(hwnd);
    if (!w) return false;
    // Reports the bounding box of the pending parts; the erase argument is ignored.
    if (rect) *rect = w->updatePending ? w->update : RECT{};
    return w->updatePending;
}

bool UpdateWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return false;
    // Paints at once through WM_PAINT, but only when something is pending and the window and all
    // its parents are visible.
    if (w->updatePending && IsWindowVisible(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
    return true;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    RECT uncovered{};
    if (HDC dc = GetDC(hwnd)) {
        ScrollDC(dc, dx, dy, scroll, clip, update, &uncovered);
        ReleaseDC(hwnd, dc);
    } else {
        // Without a device context the whole client area counts as uncovered.
        GetClientRect(hwnd, &uncovered);
    }
    // What was waiting to be painted moved with the pixels.
    w = Find(hwnd);
    if (w && w->updatePending) {
        RECT client;
        GetClientRect(hwnd, &client);
        std::vector<RECT> parts;
        parts.swap(w->updateParts);
        ClearUpdate(*w);
        // Example: dy -20 moves a pending part (0, 30, 100, 50) to (0, 10, 100, 30); parts pushed
        // outside the client are dropped and the bounding box is rebuilt from the rest.
        for (RECT r : parts) {
            OffsetRect(&r, dx, dy);
            if (IntersectRect(&r, &r, &client)) AddUpdate(*w, r);
        }
    }
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND c : GetChildren(hwnd)) {
            Window* cw = Find(c);
            if (!cw) continue;
            RECT r = cw->rect;
            // Children move with the content by their own SetWindowPos, so each gets
            // WM_WINDOWPOSCHANGED and WM_MOVE.
            SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (updateRect) *updateRect = uncovered;
    if ((flags & SW_INVALIDATE) && !IsRectEmpty(&uncovered))
        InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) != 0);
    return IsRectEmpty(&uncovered) ? 1 /* NULLREGION */ : 2 /* SIMPLEREGION */;
}

bool ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Children are scrolled only when the whole client area scrolls, that is when scroll is null.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != 0;
}

HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    return WindowViewDC(hwnd, true, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    return WindowViewDC(hwnd, hwnd != nullptr ? false : true, false, nullptr);
}

int ReleaseDC(HWND, HDC dc) {
    // The window argument is ignored; the DC alone decides what is released.
    if (!dc) return 0;
    return ReleaseWindowViewDC(dc) ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Find(hwnd);
    if (!w || !ps) return nullptr;
    // Captured before the update is cleared: rcPaint is the bounding box, empty when nothing was
    // pending.
    ps->rcPaint = w->updatePending ? w->update : RECT{};
    bool erase = w->erasePending;
    // Children painted since the parent was invalidated (UpdateWindow on
    // them alone) are covered again now: they paint once more after it.
    if (w->updatePending && !(w->style & WS_CLIPCHILDREN)) {
        InvalidateCoveredChildren(hwnd, ps->rcPaint, erase);
        if (!(w = Find(hwnd))) return nullptr;
    }
    std::vector<RECT> parts;
    // The parts are taken and cleared before the handler runs, so anything invalidated during
    // painting stays pending for the next pass.
    parts.swap(w->updateParts);
    ClearUpdate(*w);
    w->erasePending = false;
    if (w->framePending) {
        w->framePending = false;
        RECT m = GetNonClientMargins(FrameStyle(*w), w->exStyle);
        // The frame is repainted only after a whole-window invalidation, and only if the window
        // has a frame.
        if (m.left || m.top || m.right || m.bottom) SendMessage(hwnd, WM_NCPAINT, 1, 0);
    }
    CaretBeginPaint(hwnd);
    // With nothing pending the DC is limited to rcPaint, which is then empty.
    if (parts.empty()) parts.push_back(ps->rcPaint);
    ps->hdc = WindowViewDC(hwnd, true, true, &parts);
    if (erase)
        ps->fErase =
            SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    else
        ps->fErase = FALSE;
    return ps->hdc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
    // Pairs with CaretBeginPaint in BeginPaint.
    CaretEndPaint(hwnd);
    return true;
}

// ---- cursors ----

HCURSOR LoadCursor(HINSTANCE, uintptr_t id) {
    // The id itself serves as the handle; the instance is ignored.
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_ui.cursor;
    g_ui.cursor = cursor;
    // The backend hears only of actual changes.
    if (old != cursor) win::GetDisplayBackend().CursorChanged();
    return old;
}

HCURSOR GetCursor() {
    // While any wait cursor is active it overrides the set cursor, which is kept and returns
    // afterwards.
    return g_ui.waitCount > 0 ? LoadCursor(nullptr, IDC_WAIT) : g_ui.cursor;
}

bool MessageBeep(UINT type) {
    // Only records the type; BeepLog returns a copy of the record.
    g_ui.beeps.push_back(type);
    return true;
}

namespace win {

void SetMainWindow(HWND hwnd) {
    g_ui.mainWindow = hwnd;
}
HWND GetMainWindow() {
    // A handle whose window has gone gives null; FinalDestroy also clears it.
    return IsWindow(g_ui.mainWindow) ? g_ui.mainWindow : nullptr;
}
void BeginWaitCursor() {
    // Calls nest: only the change from 0 to 1 and back to 0 notifies the backend, and an unmatched
    // EndWaitCursor is ignored.
    if (++g_ui.waitCount == 1) GetDisplayBackend().CursorChanged();
}
void EndWaitCursor() {
    if (g_ui.waitCount > 0 && --g_ui.waitCount == 0) GetDisplayBackend().CursorChanged();
}
bool IsWaitCursor() {
    return g_ui.waitCount > 0;
}
void SetScreenSize(int width, int height) {
    sys::SetScreenSize(width, height);
}
std::vector<UINT> BeepLog() {
    return g_ui.beeps;
}

size_t WindowCount() {
    std::lock_guard<std::mutex> lock(T().m);
    return T().windows.size();
}

void ResetForTests() {
    // Destroying the top-level windows takes their children and owned windows with them; the table
    // is then cleared of anything left and the non-system classes dropped.
    for (HWND h : GetTopLevelWindows()) DestroyWindow(h);
    {
        std::lock_guard<std::mutex> lock(T().m);
        T().windows.clear();
        T().topLevel.clear();
        std::erase_if(T().classes, [](const ClassEntry& c) { return !c.system; });
    }
    ResetQueues();
    ResetInput();
    ResetDialogs();
    ResetMessageBoxes();
    ResetMenus();
    ResetImageLists();
    ResetTray();
    ResetClipboard();
    DestroyCaret();
    ResetKeyState();
    DropAllSurfaces();
    theme::ResetForTests();
    // The UI state goes back to defaults, and the screen to 240 by 320.
    g_ui = UiState{};
    sys::SetScreenSize(240, 320);
}

}  // namespace win
