// Message numbers, styles, notification codes and other constants of the
// window system, with the platform's own values.
#pragma once

#include "platform/types.h"

// ---- messages ----
constexpr UINT WM_NULL = 0x0000;
// Each WM_ value is a message number passed as the msg argument of SendMessage and window
// procedures; DefWindowProc switches on these and returns 0 for any it does not list.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
// CreateWindowEx sends WM_NCCREATE and then WM_CREATE with the same CREATESTRUCT; a 0 result from
// the first or -1 from the second destroys the new window and fails the call.
constexpr UINT WM_NCCREATE = 0x0081;
// Follows WM_DESTROY: WM_DESTROY reaches a window before its children, WM_NCDESTROY reaches the
// children before the window, just before its table entry is removed.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
// Hit-test codes (WM_NCHITTEST, WM_NCLBUTTONDOWN).
constexpr LRESULT HTNOWHERE = 0;
// DefWindowProc's WM_SETCURSOR compares the hit code with the literal 1, this value, before
// applying the class cursor; other codes leave the cursor unchanged unless the parent sets it.
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;
constexpr LRESULT HTCAPTIONOK = 0x1000;  // the caption's OK button (this platform's own)
constexpr UINT WM_GETDLGCODE = 0x0087;
// WM_KEYFIRST and WM_KEYLAST bound the keyboard messages, 0x0100 to 0x0108 inclusive; WM_KEYFIRST
// has the same value as WM_KEYDOWN.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
// DefWindowProc masks WM_SYSCOMMAND's wParam with 0xFFF0 before comparing, so the low four bits
// never affect the match.
constexpr WPARAM SC_KEYMENU = 0xF100;  // Alt alone: the menu bar from the keyboard
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// WM_MOUSEFIRST to WM_MOUSELAST, 0x0200 to 0x020B, bound the client-area mouse messages;
// WM_MOUSEFIRST equals WM_MOUSEMOVE.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020B;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
// Numbers from WM_USER up are for class-private messages, as DM_GETDEFID and DM_SETDEFID below
// show; WM_APP starts a further range above it.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// ---- window styles ----
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// WS_CAPTION is WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000), so the code tests
// (style & WS_CAPTION) == WS_CAPTION for a caption and looks at either bit alone only after that
// test fails.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
// The scroll-bar bits reserve frame space in GetNonClientMargins, the vertical bar on the right,
// or on the left of a WS_EX_LAYOUTRTL window; FrameStyle drops both for a COMBOBOX.
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
// SetWindowPos sets or clears this bit for HWND_TOPMOST and HWND_NOTOPMOST on a top-level window;
// a topmost window is never picked to take the activation from a window being hidden.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_RTLREADING = 0x00002000;
// Mirrored layout: client x counts leftwards from the client area's right edge. A WS_CHILD window
// inherits it from its parent at creation unless WS_EX_NOINHERITLAYOUT is set.
constexpr DWORD WS_EX_LAYOUTRTL = 0x00200000;
constexpr DWORD WS_EX_NOINHERITLAYOUT = 0x00100000;
// The handheld's caption OK button (an extended style); the caption close
// button is the window style WS_SYSMENU.
constexpr DWORD WS_EX_CAPTIONOKBTN = 0x80000000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

// ---- window data ----
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWL_ID = -12;
// The GWLP_ names are the same indices as their GWL_ counterparts, so either works with
// GetWindowLongPtr and SetWindowLongPtr.
constexpr int GWLP_WNDPROC = GWL_WNDPROC;
constexpr int GWLP_USERDATA = GWL_USERDATA;
constexpr int GWLP_ID = GWL_ID;
// Dialog slots are zero or positive, 8 apart, so they never collide with the negative GWL_ indices
// in the shared switch of GetWindowLongPtr.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// ---- show, position ----
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// ShowWindow treats every command except SW_HIDE as show; SW_SHOWNA and SW_MINIMIZE show without
// activating, and SW_MINIMIZE also sends WM_SIZE with SIZE_MINIMIZED.
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
// Single-bit flags, combined with |: SWP_NOMOVE and SWP_NOSIZE keep the position or size, and
// SWP_FRAMECHANGED sends WM_WINDOWPOSCHANGED and repaints even when nothing moved.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// WM_SIZE's wParam; its lParam carries the client width and height in the low and high words.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;
// Null: SetWindowPos acts only on HWND_TOPMOST and HWND_NOTOPMOST, so HWND_TOP is the same as
// passing no insert-after window.
inline const HWND HWND_TOP = nullptr;
// Markers made from small negative integers and compared by value in SetWindowPos.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

// ---- peek ----
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// ---- mouse and keys ----
constexpr WPARAM MK_LBUTTON = 0x0001;
// Bits of a mouse message's wParam telling which buttons and modifier keys are down; several can
// be set at once.
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;  // Alt
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
// VK_F1 through VK_F24 are consecutive, 0x70 to 0x87, so function key n is VK_F1 + n - 1.
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F24 = 0x87;

// ---- commands and dialogs ----
constexpr int IDOK = 1;
// IDOK to IDNO are the results a message box returns and the command ids of its buttons.
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Dialog messages numbered from WM_USER, sharing the class-private range with other controls'
// messages.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr LRESULT DC_HASDEFID = 0x534B;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CENTER = 0x0800;
// WM_GETDLGCODE results are bit flags, combined with |, by which a control tells the dialog which
// keys it handles itself and what kind of control it is.
constexpr LRESULT DLGC_WANTARROWS = 0x01;
constexpr LRESULT DLGC_WANTTAB = 0x02;
constexpr LRESULT DLGC_WANTALLKEYS = 0x04;
constexpr LRESULT DLGC_HASSETSEL = 0x08;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x10;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x20;
constexpr LRESULT DLGC_RADIOBUTTON = 0x40;
constexpr LRESULT DLGC_WANTCHARS = 0x80;
constexpr LRESULT DLGC_STATIC = 0x100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// ---- message boxes ----
constexpr UINT MB_OK = 0x0;
// The button set is a small number in the low four bits, read with MB_TYPEMASK, not a flag:
// MB_YESNOCANCEL (3) equals MB_OKCANCEL | MB_ABORTRETRYIGNORE, so compare (type & MB_TYPEMASK)
// with == rather than testing bits.
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
// Icons sit in the second nibble, read with MB_ICONMASK; pairs such as MB_ICONHAND and
// MB_ICONERROR are one value under two names.
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;
// MessageBeep's plain beep, which no icon's sound replaces.
constexpr UINT kSimpleBeep = 0xFFFFFFFF;
constexpr UINT MB_DEFBUTTON1 = 0x000;
// The default button's index sits in the third nibble, read with MB_DEFMASK; MB_DEFBUTTON1 is 0,
// the first button.
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr UINT MB_RIGHT = 0x80000;        // the text flush right
constexpr UINT MB_RTLREADING = 0x100000;  // a mirrored box, read right to left

// ---- notifications ----
struct NMHDR {
    // Header at the front of a WM_NOTIFY payload: the sending control, its id and the notification
    // code.
    HWND hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    UINT code = 0;
};
// Common notification codes are small negatives stored in an unsigned field: -2 becomes
// 0xFFFFFFFE, so compare against these constants rather than signed literals.
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);

// ---- system metrics and colours ----
constexpr int SM_CXSCREEN = 0;
// GetSystemMetrics answers the indices listed here and 0 for any other; the screen size comes from
// the device, most of the rest are scaled by the theme.
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYMENU = 15;  // the height of a menu bar row
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
// The pop-up menu's check-mark column: plain items' text begins after it.
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
// System colour indices, not ordered by name; a class background may be one of these plus one, as
// DefWindowProc's WM_ERASEBKGND notes.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;

// ---- cursors ----
constexpr uintptr_t IDC_ARROW = 32512;
// LoadCursor returns the id itself as the cursor handle, so during a wait cursor GetCursor returns
// IDC_WAIT cast to HCURSOR.
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_CROSS = 32515;
