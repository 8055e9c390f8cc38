/*
 * Reads dialog templates in both the classic and the extended binary layout into a DialogTemplate,
 * writes them back out, and builds windows from them: the dialog first, then each control, sized
 * by converting dialog units with the font's base units. Creation ends with WM_INITDIALOG, fitting
 * the dialog to the screen and showing it; the DialogBox variants then run RunModal's message
 * loop, which lasts until EndDialog marks the dialog's DialogState ended. DefDlgProc gives the
 * default answers behind the stored DLGPROC, and IsDialogMessage turns Return, Escape, Tab and the
 * arrows into commands and focus moves. The base units g_sysBaseX and g_sysBaseY and the queue of
 * modal hooks are shared by all dialogs, and each modal loop takes one hook from that queue.
 */
#include "platform/win/dialog.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/gdi/gdi.h"
#include "platform/res/resource.h"
#include "platform/win/controls.h"
#include "platform/win/framework.h"
#include "platform/win/label_edit.h"
#include "platform/win/theme.h"
#include "platform/win/window_impl.h"

using namespace win::detail;

// (window.cpp)
namespace win::detail {
void HideKeepingActivation(HWND hwnd);
}  // namespace win::detail

namespace {

// ---------------------------------------------------------------- parsing

class Reader {
public:
    // A bounds-checked cursor over the template bytes: a read past the end sets ok() false and
    // yields zeros, so a parse can run on and check ok() once per part.
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    template <class T>
    T Get() {
        T v{};
        // A failed read leaves pos_ where it was.
        if (pos_ + sizeof(T) > n_) {
            ok_ = false;
            return v;
        }
        std::memcpy(&v, p_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    // A zero-terminated UTF-16 text.
    WString Text() {
        WString s;
        for (;;) {
            WChar c = Get<WChar>();
            // A missing terminator ends the text at the end of the data, with ok() false.
            if (!ok_ || c == 0) return s;
            s.push_back(c);
        }
    }
    // Ordinal (0xFFFF, id) or text; 0x0000 alone is an empty text.
    void NameOrOrdinal(WString* text, WORD* ordinal) {
        // FFFF 0080 gives ordinal 0x80; 0000 gives an empty text; any other first word is the
        // first character of a zero-terminated text.
        WORD first = Get<WORD>();
        if (!ok_) return;
        if (first == 0xFFFF) {
            *ordinal = Get<WORD>();
            return;
        }
        if (first == 0) return;
        text->push_back(static_cast<WChar>(first));
        *text += Text();
    }
    void Align4() {
        // Rounds up to a multiple of 4 counted from the start of the data: 18 becomes 20, 20 stays
        // 20.
        size_t a = (pos_ + 3) & ~size_t(3);
        // Padding past the end is tolerated only at the very end.
        pos_ = std::min(a, n_);
    }
    // Copies k bytes of creation data, or fails without moving when fewer remain.
    void Bytes(size_t k, std::vector<BYTE>* out) {
        if (pos_ + k > n_) {
            ok_ = false;
            return;
        }
        out->assign(p_ + pos_, p_ + pos_ + k);
        pos_ += k;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The predefined control classes' ordinals; any other gives an empty name, which
// ParseDialogTemplate treats as an error for a control.
WString ClassFromOrdinal(WORD ordinal) {
    switch (ordinal) {
        case 0x80:
            return u"BUTTON";
        case 0x81:
            return u"EDIT";
        case 0x82:
            return u"STATIC";
        case 0x83:
            return u"LISTBOX";
        case 0x84:
            return u"SCROLLBAR";
        case 0x85:
            return u"COMBOBOX";
        default:
            return u"";
    }
}

}  // namespace

// Returns the parsed template or nullopt, with a short reason in error when one is asked for.
std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size,
                                                  std::string* error) {
    auto fail = [&](const char* why) -> std::optional<DialogTemplate> {
        if (error) *error = why;
        return std::nullopt;
    };
    // 18 bytes is the smallest classic header: style, extended style, item count and four
    // coordinates.
    if (!data || size < 18) return fail("dialog template too short");
    Reader r(static_cast<const uint8_t*>(data), size);
    DialogTemplate t;
    WORD dlgVer = r.Get<WORD>();
    WORD signature = r.Get<WORD>();
    // An extended template begins with version 1 and 0xFFFF; otherwise those two words are the low
    // and high halves of the classic style.
    t.extended = dlgVer == 1 && signature == 0xFFFF;
    if (t.extended) {
        t.helpId = r.Get<DWORD>();
        t.exStyle = r.Get<DWORD>();
        t.style = r.Get<DWORD>();
    } else {
        t.style = DWORD(dlgVer) | (DWORD(signature) << 16);
        t.exStyle = r.Get<DWORD>();
    }
    WORD count = r.Get<WORD>();
    t.x = r.Get<int16_t>();
    t.y = r.Get<int16_t>();
    t.cx = r.Get<int16_t>();
    t.cy = r.Get<int16_t>();
    // The menu and the window class are each a name or an ordinal; a class ordinal is mapped
    // through ClassFromOrdinal.
    r.NameOrOrdinal(&t.menu, &t.menuOrdinal);
    WORD classOrdinal = 0;
    r.NameOrOrdinal(&t.className, &classOrdinal);
    // An unknown ordinal leaves the class name empty, and CreateFromTemplate then uses the dialog
    // class.
    if (classOrdinal) t.className = ClassFromOrdinal(classOrdinal);
    t.title = r.Text();
    // The font part exists only with DS_SETFONT, and its weight, italic and charset only in the
    // extended form.
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.Get<WORD>();
        if (t.extended) {
            t.weight = r.Get<WORD>();
            t.italic = r.Get<BYTE>();
            t.charset = r.Get<BYTE>();
        }
        t.faceName = r.Text();
    }
    // All header reads are checked here at once, so zeros from a short header never reach the
    // items.
    if (!r.ok()) return fail("dialog template header truncated");
    for (WORD i = 0; i < count; ++i) {
        // Every item starts on a 4-byte boundary.
        r.Align4();
        DialogItemTemplate it;
        if (t.extended) {
            it.helpId = r.Get<DWORD>();
            it.exStyle = r.Get<DWORD>();
            it.style = r.Get<DWORD>();
        } else {
            it.style = r.Get<DWORD>();
            it.exStyle = r.Get<DWORD>();
        }
        it.x = r.Get<int16_t>();
        it.y = r.Get<int16_t>();
        it.cx = r.Get<int16_t>();
        it.cy = r.Get<int16_t>();
        // Control ids are 32 bits in the extended form and 16 in the classic.
        it.id = t.extended ? r.Get<DWORD>() : r.Get<WORD>();
        WORD cls = 0;
        r.NameOrOrdinal(&it.className, &cls);
        if (cls) {
            it.className = ClassFromOrdinal(cls);
            if (it.className.empty()) return fail("unknown control class ordinal");
        }
        r.NameOrOrdinal(&it.title, &it.titleOrdinal);
        WORD extra = r.Get<WORD>();
        if (extra) {
            // The classic form counts the size word itself; the extended does not.
            size_t k = t.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
            r.Bytes(k, &it.creationData);
        }
        if (!r.ok()) return fail("dialog item truncated");
        // A control with an empty class name is refused.
        if (it.className.empty()) return fail("dialog item without a class");
        t.items.push_back(std::move(it));
    }
    return t;
}

// ---------------------------------------------------------------- manager

namespace {

// The system base units, 6 by 13 pixels until changed; used for templates without a font and by
// GetDialogBaseUnits.
int g_sysBaseX = 6;
int g_sysBaseY = 13;
// Queued by PushModalHook; each modal loop takes the front one, so the first pushed runs first.
std::deque<win::ModalHook> g_hooks;

// Per-dialog state, attached as the window's control state by CreateFromTemplate.
struct DialogState : ControlState {
    // The base units this dialog was laid out with, used again by MapDialogRect.
    int baseX = 6, baseY = 13;
    // ended and result are set by EndDialog; RunModal's loop stops on ended.
    bool ended = false;
    bool modal = false;
    intptr_t result = 0;
    // IDOK until the template's first BS_DEFPUSHBUTTON or a DM_SETDEFID sets it.
    int defId = IDOK;
    bool defIdSet = false;
    // The focused control saved on deactivation and restored on activation.
    HWND savedFocus = nullptr;
    WString fontName;
    int fontPoints = 0;
    bool scrolls = false;  // cut to the screen, its content scrolls
};

DialogState* StateOf(HWND dlg) {
    return Control<DialogState>(dlg);
}

// Builds the dialog and its controls, returning null if any window cannot be made or the dialog is
// destroyed along the way.
HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
    SIZE base{g_sysBaseX, g_sysBaseY};
    if (t.hasFont) base = win::DialogBaseUnitsForFont(t.pointSize);
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height: with 6 by 13, 100 by 50 units become 150 by 81 pixels.
    auto px = [&](int v) { return win::DialogUnitsToPixels(v, base.cx, 4); };
    auto py = [&](int v) { return win::DialogUnitsToPixels(v, base.cy, 8); };
    // The dialog is made hidden and shown only after WM_INITDIALOG and the screen fitting.
    DWORD style = t.style & ~WS_VISIBLE;
    RECT m = GetNonClientMargins(style, t.exStyle);
    // The template gives the client size, so the frame's margins are added on.
    int w = px(t.cx) + m.left + m.right;
    int h = py(t.cy) + m.top + m.bottom;
    int x = px(t.x), y = py(t.y);
    // A popup's template position is measured from the parent window's top-left corner; a child's
    // is already in its parent's client coordinates.
    if (parent && !(style & WS_CHILD)) {
        RECT pr;
        GetWindowRect(parent, &pr);
        x += pr.left;
        y += pr.top;
    }
    WString cls = t.className.empty() ? WString(kDialogClass) : t.className;
    HWND dlg = CreateWindowEx(t.exStyle, cls.c_str(), t.title.c_str(), style, x, y, w, h, parent,
                              nullptr, instance, nullptr);
    if (!dlg) return nullptr;
    Window* wnd = Find(dlg);
    // A dialog class that made no state of its own gets a DialogState here.
    if (!wnd->control) wnd->control = std::make_unique<DialogState>();
    DialogState* st = StateOf(dlg);
    if (!st) {
        DestroyWindow(dlg);
        return nullptr;
    }
    st->baseX = base.cx;
    st->baseY = base.cy;
    st->fontName = t.faceName;
    st->fontPoints = t.pointSize;
    // The procedure is stored before DS_CENTER positioning, control creation and WM_INITDIALOG.
    SetWindowLongPtr(dlg, DWLP_DLGPROC, reinterpret_cast<intptr_t>(proc));
    if (style & DS_CENTER) CenterWindow(dlg, parent);
    for (const auto& it : t.items) {
        // Every item is made a child of the dialog, its id travelling as the menu handle.
        DWORD cs = (it.style | WS_CHILD);
        HWND c = CreateWindowEx(
            it.exStyle, it.className.c_str(), it.title.c_str(), cs, px(it.x), py(it.y), px(it.cx),
            py(it.cy), dlg, reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id)), instance,
            it.creationData.empty() ? nullptr : const_cast<BYTE*>(it.creationData.data()));
        // A control's creation can destroy the dialog; then nothing more is touched.
        if (!IsWindow(dlg)) return nullptr;
        if (!c) {
            DestroyWindow(dlg);
            return nullptr;
        }
        // A static with an ordinal title shows the icon resource of that number.
        if (it.titleOrdinal && text::EqualsNoCase(it.className, u"STATIC"))
            LoadTemplateIcon(c, instance, it.titleOrdinal);
        // The first default push button in template order sets the default id; later ones do not.
        if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            text::EqualsNoCase(it.className, u"BUTTON") && !st->defIdSet) {
            st->defId = static_cast<int>(it.id);
            st->defIdSet = true;
        }
    }
    // WM_INITDIALOG gets the first tab stop, and a nonzero answer asks for it to take the focus.
    HWND first = GetNextDlgTabItem(dlg, nullptr, false);
    LRESULT focusDefault =
        SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    if (!IsWindow(dlg)) return nullptr;
    // After WM_INITDIALOG, which may have laid the dialog out anew and
    // anchored its controls to its edges.
    win::KeepDialogOnScreen(dlg);
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    if (focusDefault && first && IsWindow(first)) {
        SetFocus(first);
        // An edit control gets its whole text selected along with the focus.
        if (SendMessage(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessage(first, EM_SETSEL, 0, -1);
    }
    return IsWindow(dlg) ? dlg : nullptr;
}

// `before` is the window that was active when the dialog was asked for: the
// one it hands the activation back to, so that a window opened over another
// does not bring its owner in front of that one as it closes.
intptr_t RunModal(HWND dlg, HWND parent, HWND before) {
    // A modal window takes the pen: whoever held it (a drag in progress)
    // loses it as the dialog opens.
    ReleaseCapture();
    // Runs the loop until the dialog ends, is destroyed or a quit arrives, returning the EndDialog
    // result or IDCANCEL.
    DialogState* st = StateOf(dlg);
    st->modal = true;
    // The owner to disable is the first ancestor that is not a child window.
    HWND owner = parent;
    while (owner && (GetWindowLongPtr(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
    // An owner already disabled is left so, and is not enabled when the dialog ends.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, false);
    if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOW);
    // One queued hook runs per modal dialog, after it is shown and before its loop.
    if (!g_hooks.empty()) {
        win::ModalHook hook = std::move(g_hooks.front());
        g_hooks.pop_front();
        if (IsWindow(dlg)) hook(dlg);
    }
    while (IsWindow(dlg) && StateOf(dlg) && !StateOf(dlg)->ended) {
        MSG m;
        // WM_QUIT ends this loop and is posted again so the enclosing loop ends as well.
        if (!GetMessage(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));  // let the outer loop end too
            break;
        }
        // PreTranslate sees every message first; one it takes is not dispatched.
        if (win::PreTranslate(&m)) continue;
        // IsDialogMessage returns false for messages meant for other windows, which are then
        // dispatched here.
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    intptr_t result = IDCANCEL;
    // A dialog destroyed without EndDialog returns IDCANCEL.
    if (DialogState* s = StateOf(dlg)) result = s->ended ? s->result : IDCANCEL;
    // The owner is enabled again before the dialog goes, so that it gets
    // the activation and its focus back.
    if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, true);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    // Activation goes back to the window that was active before the dialog if it still exists, is
    // visible and enabled; otherwise to the owner.
    HWND back = before && before != dlg && IsWindow(before) && IsWindowVisible(before) &&
                        IsWindowEnabled(before)
                    ? before
                    : owner;
    if (IsWindow(back)) {
        SetActiveWindow(back);
        // The focus falls on that window itself only when nothing has it.
        if (!GetFocus() && IsWindow(back)) SetFocus(back);
    }
    return result;
}

// A tab stop must also be visible and enabled.
bool IsTabStop(HWND h) {
    DWORD s = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
    return (s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

}  // namespace

// Parses then builds; a malformed template gives null.
HWND CreateDialogIndirectParam(HINSTANCE instance, const void* tmpl, size_t size, HWND parent,
                               DLGPROC proc, LPARAM initParam) {
    EnsureSystemClasses();
    auto t = ParseDialogTemplate(tmpl, size);
    if (!t) return nullptr;
    return CreateFromTemplate(instance, *t, parent, proc, initParam);
}

HWND CreateDialogParam(HINSTANCE instance, const WChar* name, HWND parent, DLGPROC proc,
                       LPARAM initParam) {
    // The template comes from the module's dialog resources; a missing one gives null.
    auto bytes = res::FindResourceData(instance, res::RT_DIALOG, res::ResName::FromPointer(name));
    if (bytes.empty()) return nullptr;
    // A null instance is replaced by the resource handle for creation.
    return CreateDialogIndirectParam(instance ? instance : res::GetResourceHandle(), bytes.data(),
                                     bytes.size(), parent, proc, initParam);
}

intptr_t DialogBoxIndirectParam(HINSTANCE instance, const void* tmpl, size_t size, HWND parent,
                                DLGPROC proc, LPARAM initParam) {
    // The active window is taken before creation, since creating the dialog can change it.
    HWND before = GetActiveWindow();
    HWND dlg = CreateDialogIndirectParam(instance, tmpl, size, parent, proc, initParam);
    // -1 means the dialog was never made.
    if (!dlg) return -1;
    return RunModal(dlg, parent, before);
}

intptr_t DialogBoxParam(HINSTANCE instance, const WChar* name, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
    HWND before = GetActiveWindow();
    HWND dlg = CreateDialogParam(instance, name, parent, proc, initParam);
    if (!dlg) return -1;
    return RunModal(dlg, parent, before);
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& tmpl, HWND parent,
                              DLGPROC proc, LPARAM initParam) {
    EnsureSystemClasses();
    return CreateFromTemplate(instance, tmpl, parent, proc, initParam);
}

intptr_t DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& tmpl, HWND parent,
                               DLGPROC proc, LPARAM initParam) {
    HWND before = GetActiveWindow();
    HWND dlg = CreateDialogFromTemplate(instance, tmpl, parent, proc, initParam);
    if (!dlg) return -1;
    return RunModal(dlg, parent, before);
}

// Writes a template in the layout ParseDialogTemplate reads, little-endian, field by field.
std::vector<uint8_t> SerializeDialogTemplate(const DialogTemplate& t) {
    std::vector<uint8_t> b;
    auto u8 = [&](uint8_t v) { b.push_back(v); };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    };
    auto text = [&](const WString& s) {
        for (WChar c : s) u16(c);
        u16(0);
    };
    auto nameOrOrdinal = [&](const WString& s, WORD ordinal) {
        if (ordinal) {
            u16(0xFFFF);
            u16(ordinal);
        } else {
            text(s);
        }
    };
    // The six predefined class names, in any letter case, are written as ordinals 0x80 to 0x85,
    // the table ClassFromOrdinal reads.
    auto classOrdinal = [](const WString& cls) -> WORD {
        static const char16_t* names[] = {u"BUTTON",  u"EDIT",      u"STATIC",
                                          u"LISTBOX", u"SCROLLBAR", u"COMBOBOX"};
        for (WORD i = 0; i < 6; ++i)
            if (text::EqualsNoCase(cls, names[i])) return static_cast<WORD>(0x80 + i);
        return 0;
    };
    // DS_SETFONT is made to match hasFont, since the parser reads a font part exactly when the
    // style has it.
    DWORD style = t.hasFont ? (t.style | DS_SETFONT) : (t.style & ~DS_SETFONT);
    if (t.extended) {
        u16(1);
        u16(0xFFFF);
        u32(t.helpId);
        u32(t.exStyle);
        u32(style);
    } else {
        u32(style);
        u32(t.exStyle);
    }
    u16(static_cast<uint16_t>(t.items.size()));
    u16(static_cast<uint16_t>(t.x));
    u16(static_cast<uint16_t>(t.y));
    u16(static_cast<uint16_t>(t.cx));
    u16(static_cast<uint16_t>(t.cy));
    nameOrOrdinal(t.menu, t.menuOrdinal);
    // The dialog's class is always written as text, so an empty name becomes a single zero word.
    text(t.className);
    text(t.title);
    if (t.hasFont) {
        u16(t.pointSize);
        if (t.extended) {
            u16(t.weight);
            u8(t.italic);
            u8(t.charset);
        }
        text(t.faceName);
    }
    // Each item is padded to 4 bytes counted from the start of the buffer, matching Reader::Align4
    // when the bytes are parsed from their start.
    for (const auto& it : t.items) {
        while (b.size() % 4) b.push_back(0);
        if (t.extended) {
            u32(it.helpId);
            u32(it.exStyle);
            u32(it.style);
        } else {
            u32(it.style);
            u32(it.exStyle);
        }
        u16(static_cast<uint16_t>(it.x));
        u16(static_cast<uint16_t>(it.y));
        u16(static_cast<uint16_t>(it.cx));
        u16(static_cast<uint16_t>(it.cy));
        if (t.extended)
            u32(it.id);
        else
            u16(static_cast<uint16_t>(it.id));
        nameOrOrdinal(it.className, classOrdinal(it.className));
        nameOrOrdinal(it.title, it.titleOrdinal);
        size_t extra = it.creationData.size();
        if (extra) {
            // The classic count includes its own word: 4 bytes of data are written as 6, the
            // inverse of the parser's subtraction.
            u16(static_cast<uint16_t>(t.extended ? extra : extra + 2));
            b.insert(b.end(), it.creationData.begin(), it.creationData.end());
        } else {
            u16(0);
        }
    }
    return b;
}

// Marks the dialog ended with its result; false when the window has no dialog state.
bool EndDialog(HWND dialog, intptr_t result) {
    DialogState* st = StateOf(dialog);
    if (!st) return false;
    st->ended = true;
    st->result = result;
    if (st->modal) {
        // Its loop gives the activation back to the owner as it goes: a
        // dialog hears no deactivation as it closes.
        win::detail::HideKeepingActivation(dialog);
        // Wakes the dialog's thread so a GetMessage waiting in RunModal returns and the loop sees
        // ended.
        WakeThread(GetWindowThreadProcessId(dialog, nullptr));
    } else {
        // A modeless dialog is only hidden; it stays until destroyed.
        ShowWindow(dialog, SW_HIDE);
    }
    return true;
}

// Default procedure behind the stored DLGPROC: that procedure sees each message first, and the
// defaults below run only for what it leaves unhandled.
LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // OK (the caption's among them) takes no focus: a label still being
    // edited ends here, keeping its text, before the dialog reads its lists.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) win::detail::CommitLabelEdits(hwnd);
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(hwnd, DWLP_DLGPROC));
    if (proc) {
        // Cleared before each call so an answer left from an earlier message is never returned.
        SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 0);
        intptr_t handled = proc(hwnd, msg, wParam, lParam);
        // The procedure may have destroyed the dialog; then its own answer is returned and nothing
        // more is done.
        if (!IsWindow(hwnd)) return handled;
        // These answer with the procedure's own result; the rest through
        // DWLP_MSGRESULT.
        bool direct =
            msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
        // WM_INITDIALOG's answer is returned even when zero, since zero then means the focus is
        // not to be set.
        if (direct && (handled || msg == WM_INITDIALOG)) return handled;
        if (!direct && handled) return GetWindowLongPtr(hwnd, DWLP_MSGRESULT);
    } else if (msg == WM_INITDIALOG) {
        // Without a procedure, WM_INITDIALOG asks for the default focus.
        return TRUE;
    }
    DialogState* st = StateOf(hwnd);
    switch (msg) {
        case WM_CLOSE: {
            // Closing acts as a press on Cancel, posted so it is handled after the current
            // message; a disabled Cancel beeps instead, and with no Cancel button the command
            // carries a null handle.
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(MB_OK);
                return 0;
            }
            PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case DM_GETDEFID:
            // Always reports a default id, IDOK when none was set.
            return st ? MAKELONG(static_cast<WORD>(st->defId), static_cast<WORD>(DC_HASDEFID)) : 0;
        case DM_SETDEFID:
            if (st) {
                // The push buttons follow: only the default one keeps the style.
                for (HWND c : GetChildren(hwnd)) {
                    if (!text::EqualsNoCase(GetClassNameText(c), u"BUTTON")) continue;
                    DWORD s = static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE));
                    DWORD type = s & BS_TYPEMASK;
                    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) continue;
                    // Example: DM_SETDEFID with IDOK gives the OK button BS_DEFPUSHBUTTON and
                    // turns any other default push button back into BS_PUSHBUTTON.
                    DWORD want = GetDlgCtrlID(c) == static_cast<int>(wParam) ? BS_DEFPUSHBUTTON
                                                                             : BS_PUSHBUTTON;
                    if (type != want) SendMessage(c, BM_SETSTYLE, want, TRUE);
                }
                st->defId = static_cast<int>(wParam);
                st->defIdSet = true;
            }
            // TRUE even when the window has no dialog state.
            return TRUE;
        case WM_ACTIVATE:
            // Deactivation saves the focused control; activation restores it if it is still a
            // child of the dialog.
            if (st && !wParam) st->savedFocus = GetFocus();
            if (st && wParam && st->savedFocus && IsChild(hwnd, st->savedFocus))
                SetFocus(st->savedFocus);
            return 0;
        case WM_SETFOCUS:
            // Focus given to the dialog itself passes to the saved control, or failing that to the
            // first tab stop.
            if (st && st->savedFocus && IsChild(hwnd, st->savedFocus)) {
                SetFocus(st->savedFocus);
            } else if (HWND first = GetNextDlgTabItem(hwnd, nullptr, false)) {
                SetFocus(first);
            }
            return 0;
        case WM_ERASEBKGND: {
            // The dialog procedure may give its own brush; else the face.
            auto b = reinterpret_cast<HBRUSH>(
                SendMessage(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
            // The procedure's WM_CTLCOLORDLG handling may destroy the dialog.
            if (!IsWindow(hwnd)) return 1;
            RECT rc;
            GetClientRect(hwnd, &rc);
            // With no brush from the procedure the face colour is used; 1 tells the caller the
            // background is erased.
            FillRect(reinterpret_cast<HDC>(wParam), &rc, b ? b : GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Zero means no brush, so WM_ERASEBKGND falls back to the face colour.
            return 0;
        case WM_VSCROLL:
            // The dialog's own bar; a control's names itself.
            if (st && st->scrolls && lParam == 0) {
                // lParam 0 marks the dialog's own scroll bar; a control's bar names itself in
                // lParam and falls through.
                ScrollContent(hwnd, wParam);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Returns the next tab stop after control in child order, wrapping round, or the previous one when
// previous is set; with no control, or one not found, the search starts at the first child in that
// order. It can return control itself when that is the only tab stop, and null when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> kids = GetChildren(dialog);
    if (kids.empty()) return nullptr;
    if (previous) std::reverse(kids.begin(), kids.end());
    auto it = control ? std::find(kids.begin(), kids.end(), control) : kids.end();
    // Example with children A, B, C and control B: the search tries C, then A, then B.
    size_t start = it == kids.end() ? 0 : static_cast<size_t>(it - kids.begin()) + 1;
    for (size_t k = 0; k < kids.size(); ++k) {
        HWND c = kids[(start + k) % kids.size()];
        if (IsTabStop(c)) return c;
    }
    return nullptr;
}

// Returns the next visible, enabled item of control's group in the given direction, wrapping
// within the group, or control itself when there is no other; null when control is not a child.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> kids = GetChildren(dialog);
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it == kids.end()) return nullptr;
    auto style = [](HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); };
    // The group: from the WS_GROUP item at or before the control to before the next.
    auto first = it;
    while (first != kids.begin() && !(style(*first) & WS_GROUP)) --first;
    // The group ends just before the next child with WS_GROUP, or at the last child.
    auto last = it + 1;
    while (last != kids.end() && !(style(*last) & WS_GROUP)) ++last;
    std::vector<HWND> group(first, last);
    if (previous) std::reverse(group.begin(), group.end());
    auto pos = std::find(group.begin(), group.end(), control);
    // k starts at 1 so control itself comes last: with group A, B, C and control A, the order
    // tried is B, C, A.
    for (size_t k = 1; k <= group.size(); ++k) {
        HWND c = group[(static_cast<size_t>(pos - group.begin()) + k) % group.size()];
        if ((style(c) & WS_VISIBLE) && !(style(c) & WS_DISABLED)) return c;
    }
    return control;
}

// Handles every message meant for the dialog or its descendants and returns true; messages for
// other windows return false untouched. Keys become dialog actions unless the target's
// WM_GETDLGCODE asks for them, and everything else is translated and dispatched here.
bool IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog)) return false;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return false;
    if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
        // The target's code decides which keys it keeps; the message itself goes along in lParam.
        LRESULT code = msg->hwnd ? SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                               reinterpret_cast<LPARAM>(msg))
                                 : 0;
        UINT vk = static_cast<UINT>(msg->wParam);
        if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
            // A property sheet page gets first claim on the key.
            if (win::detail::PropertySheetPageKey(dialog, msg)) return true;
            // Return presses the focused push button, else the dialog's default button, else IDOK;
            // a disabled button beeps instead.
            if (vk == VK_RETURN) {
                int id = IDOK;
                HWND focus = GetFocus();
                LRESULT fcode = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
                if (focus && IsChild(dialog, focus) &&
                    (fcode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                    id = GetDlgCtrlID(focus);
                else if (LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
                         HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID)
                    id = LOWORD(static_cast<uintptr_t>(def));
                HWND button = GetDlgItem(dialog, id);
                if (button && !IsWindowEnabled(button)) {
                    MessageBeep(MB_OK);
                    return true;
                }
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                            reinterpret_cast<LPARAM>(button));
                return true;
            }
            if (vk == VK_ESCAPE) {
                // A dialog inside another (a property sheet's page) cancels
                // the window it is part of.
                HWND outer = dialog;
                // Escape climbs through dialogs that are control-parent children of another dialog
                // and cancels the outermost one, sending a null handle when it has no Cancel
                // button.
                while ((GetWindowLongPtr(outer, GWL_STYLE) & WS_CHILD) &&
                       (GetWindowLongPtr(outer, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) &&
                       StateOf(GetParent(outer)))
                    outer = GetParent(outer);
                HWND cancel = GetDlgItem(outer, IDCANCEL);
                SendMessage(outer, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(cancel));
                return true;
            }
            // Tab moves forward to the next tab stop, scrolls it into view and selects an edit's
            // text.
            if (vk == VK_TAB && !(code & DLGC_WANTTAB)) {
                HWND next = GetNextDlgTabItem(dialog, GetFocus(), false);
                if (next) {
                    SetFocus(next);
                    ScrollIntoView(dialog, next);
                    if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                        SendMessage(next, EM_SETSEL, 0, -1);
                }
                return true;
            }
            // Arrows move within the focused control's group, Up and Left backward, and landing on
            // a radio button clicks it; the key is taken even when the focus does not move.
            if ((vk == VK_DOWN || vk == VK_UP || vk == VK_LEFT || vk == VK_RIGHT) &&
                !(code & DLGC_WANTARROWS)) {
                HWND focus = GetFocus();
                if (focus && IsChild(dialog, focus)) {
                    HWND next = GetNextDlgGroupItem(dialog, focus, vk == VK_UP || vk == VK_LEFT);
                    if (next && next != focus) {
                        SetFocus(next);
                        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                            SendMessage(next, BM_CLICK, 0, 0);
                    }
                }
                return true;
            }
        }
        // The characters Return, Escape and Tab produce are swallowed, since the matching key
        // press has already acted.
        if (msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
            (vk == u'\r' || vk == 0x1B || vk == u'\t'))
            return true;  // already acted on as a key press
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

// The system base units packed with width low and height high: 6 and 13 by default.
LONG GetDialogBaseUnits() {
    return static_cast<LONG>(
        MAKELONG(static_cast<WORD>(g_sysBaseX), static_cast<WORD>(g_sysBaseY)));
}

// Converts a rectangle from this dialog's units to pixels in place, with the base units it was
// created with.
bool MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* st = StateOf(dialog);
    if (!st || !rect) return false;
    rect->left = win::DialogUnitsToPixels(rect->left, st->baseX, 4);
    rect->right = win::DialogUnitsToPixels(rect->right, st->baseX, 4);
    rect->top = win::DialogUnitsToPixels(rect->top, st->baseY, 8);
    rect->bottom = win::DialogUnitsToPixels(rect->bottom, st->baseY, 8);
    return true;
}

namespace win {

// Affects dialogs created afterwards without a font, and GetDialogBaseUnits; existing dialogs keep
// the units they stored.
void SetSystemDialogBaseUnits(int baseX, int baseY) {
    g_sysBaseX = baseX;
    g_sysBaseY = baseY;
}

int DialogUnitsToPixels(int units, int base, int divisor) {
    // The product is taken in 64 bits and clamped to plus or minus 2^24 so it always fits an int;
    // division truncates toward zero, so 7 units at base 6 over 4 give 10 pixels.
    constexpr int64_t kLimit = int64_t(1) << 24;
    return static_cast<int>(std::clamp<int64_t>(int64_t(units) * base / divisor, -kLimit, kLimit));
}

SIZE DialogBaseUnitsForFont(int pointSize) {
    // The handheld's 8-point dialog font measures 6 by 13 pixels at 96 dpi;
    // other sizes and screen resolutions scale with it.
    if (pointSize <= 0) return SIZE{g_sysBaseX, g_sysBaseY};
    // dpi is clamped to 1 through 4800.
    int64_t dpi = std::clamp(gdi::GetScreenMetrics().logPixelsY, 1, 4800);
    auto scaled = [&](int64_t per8) {
        // Scales per8, the size at 8 points and 96 dpi, by points/8 and dpi/96 with rounding, 384
        // being half of 768; at 8 points and 96 dpi, (8 * 6 * 96 + 384) / 768 = 6 again. Results
        // are capped at 2^20.
        return static_cast<LONG>(std::min<int64_t>((pointSize * per8 * dpi + 384) / 768, 1 << 20));
    };
    return SIZE{scaled(6), scaled(13)};
}

// True from creation until EndDialog; false for a window with no dialog state.
bool IsDialogRunning(HWND dialog) {
    DialogState* st = StateOf(dialog);
    return st && !st->ended;
}

WString GetDialogFontName(HWND dialog) {
    DialogState* st = StateOf(dialog);
    return st ? st->fontName : WString();
}

int GetDialogFontPoints(HWND dialog) {
    DialogState* st = StateOf(dialog);
    return st ? st->fontPoints : 0;
}

// Fits a top-level dialog to the screen: shrinks it to at most the screen size, makes overflowing
// content scroll, then moves it wholly onto the screen; child dialogs are left alone.
void KeepDialogOnScreen(HWND dialog) {
    DialogState* st = StateOf(dialog);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtr(dialog, GWL_STYLE));
    if (!st || (style & WS_CHILD)) return;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT r;
    GetWindowRect(dialog, &r);
    int w = std::min<int>(r.right - r.left, sw), h = std::min<int>(r.bottom - r.top, sh);
    if (w != r.right - r.left || h != r.bottom - r.top)
        SetWindowPos(dialog, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!IsWindow(dialog)) return;
    // What the cut leaves below the client area scrolls, the bar beside the
    // content where the screen has room for it.
    RECT client;
    GetClientRect(dialog, &client);
    LONG bottom = 0;
    // bottom becomes the lowest bottom edge of any visible control, in client coordinates.
    for (HWND c : GetChildren(dialog)) {
        if (!(GetWindowLongPtr(c, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT cr;
        GetWindowRect(c, &cr);
        POINT br{cr.right, cr.bottom};
        ScreenToClient(dialog, &br);
        bottom = std::max(bottom, br.y);
    }
    // Scrolling is set up once per dialog, and not for a dialog with its own scroll bar style.
    if (bottom > client.bottom && !st->scrolls && !(style & WS_VSCROLL)) {
        // The dialog widens by up to a scroll bar's width, as far as the screen allows: a
        // 230-pixel dialog on a 240-pixel screen grows by at most 10.
        const int grow = std::clamp(sw - w, 0, GetSystemMetrics(SM_CXVSCROLL));
        if (grow > 0)
            SetWindowPos(dialog, nullptr, 0, 0, w + grow, h,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        w += grow;
        st->scrolls = true;
        // The scroll extent runs to the lowest control plus a small scaled margin.
        MakeContentScroll(dialog, bottom + theme::Scale(4));
    }
    GetWindowRect(dialog, &r);
    // The clamp uses the possibly widened width, so a dialog that grew is pulled left to stay on
    // the screen.
    const int x = std::clamp<int>(r.left, 0, std::max(0, sw - w));
    const int y = std::clamp<int>(r.top, 0, std::max(0, sh - h));
    if (x != r.left || y != r.top)
        SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Posted with no control handle, as a press on the caption's OK.
void PressCaptionOk(HWND dialog) {
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Posted, so unless the dialog procedure handles WM_CLOSE, DefDlgProc turns it into a Cancel
// press.
void PressCaptionClose(HWND dialog) {
    PostMessage(dialog, WM_CLOSE, 0, 0);
}

// The hook waits for the next modal dialog to open.
void PushModalHook(ModalHook hook) {
    g_hooks.push_back(std::move(hook));
}
void ClearModalHooks() {
    g_hooks.clear();
}

}  // namespace win

namespace win::detail {
// Returns the shared dialog state to its starting values: no queued hooks and 6 by 13 base units.
void ResetDialogs() {
    g_hooks.clear();
    g_sysBaseX = 6;
    g_sysBaseY = 13;
}
}  // namespace win::detail
