/*
 * Localizes dialogs, property pages and property sheets through the language module, moves
 * anchored dialog controls as their dialog is resized, runs the open and save file dialogs, and
 * exchanges date, number and text fields that may be left blank. Fonts come from one process-wide
 * program font: CreateDialogFont copies it at the height of a window's current font, and each
 * window object owns the copy it made until WM_DESTROY or its destructor. The window classes call
 * LocalizeDialogControls from OnInitDialog, after their framework base has run. DDX_DateTime keeps
 * a mutex-guarded map from picker window to what a load showed, and the next save for that picker
 * reads and removes the entry.
 */
#include "core/dialog_ext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "core/language_module.h"
#include "core/no_data.h"
#include "platform/gdi/gdi.h"
#include "platform/win/commctrl.h"
#include "platform/win/dialog.h"

namespace {

// Atomic, so the font can be set and read from any thread; the handle is never owned or deleted
// here.
std::atomic<HFONT> g_programFont{nullptr};

// Tooltip texts are "caption~~tooltip"; a translated text alone becomes the tip.
constexpr size_t kMaxTooltipText = 253;

// A position call that changes neither place, size nor z-order, issued right after a child's
// extended style has changed.
void RefreshFrame(HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window's rectangle in the client coordinates of its parent.
RECT RectInParent(HWND parent, HWND child) {
    // Screen coordinates from GetWindowRect are mapped into the parent's client area; in a
    // mirrored parent left and right can come back exchanged, which OnSize undoes.
    RECT r{};
    GetWindowRect(child, &r);
    POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, parent, pts, 2);
    return RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
}

}  // namespace

// ---------------------------------------------------------------- fonts

void SetProgramFont(HFONT font) {
    g_programFont.store(font);
}

HFONT GetProgramFont() {
    return g_programFont.load();
}

HFONT CreateDialogFont(HWND window) {
    HFONT program = GetProgramFont();
    if (!program) return nullptr;
    LOGFONT lf{};
    // GetObject returns the number of bytes it wrote, so anything short of a full LOGFONT counts
    // as failure and yields no font.
    if (GetObject(program, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return nullptr;
    HFONT current =
        window ? reinterpret_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0)) : nullptr;
    // A window without a font of its own takes its height from the stock system font.
    if (!current) current = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONT sized{};
    // Only the height is taken over, so face, weight and charset stay those of the program font.
    if (current && GetObject(current, sizeof sized, &sized) == static_cast<int>(sizeof sized))
        lf.lfHeight = sized.lfHeight;
    return CreateFontIndirect(&lf);
}

void SetFontOnChildren(HWND window, HFONT font, bool redraw) {
    for (HWND child : GetChildren(window))
        SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? 1 : 0);
}

void LocalizeDialogControls(HWND dialog, UINT stringId, HFONT font) {
    CLanguageModule* lang = GetLanguageModule();
    // The dialog gets the font before its caption is loaded, with redraw requested for it and for
    // every child.
    if (font) SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    if (lang && stringId) lang->LoadWindowText(dialog, static_cast<int>(stringId));
    for (HWND child : GetChildren(dialog)) {
        if (font) SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
        const WString cls = GetClassNameText(child);
        // Class names compare without regard to case; the two tooltip classes also count as
        // labelled, so they get texts as well.
        const bool tooltip =
            text::EqualsNoCase(cls, u"TTBUTTON") || text::EqualsNoCase(cls, u"TTSTATIC");
        const bool labelled =
            tooltip || text::EqualsNoCase(cls, u"BUTTON") || text::EqualsNoCase(cls, u"STATIC");
        const bool handled =
            labelled || text::EqualsNoCase(cls, u"EDIT") || text::EqualsNoCase(cls, u"LISTBOX");
        // EDIT and LISTBOX controls get only the right-to-left styles below, never a loaded text;
        // without a language module only the font is applied.
        if (!handled || !lang) continue;
        if (lang->IsRightToLeft()) {
            const DWORD ex = static_cast<DWORD>(GetWindowLong(child, GWL_EXSTYLE));
            // Styles are written only when one of the right-to-left bits is missing, so controls
            // that already carry them are not touched again.
            if ((ex & kRtlExStyles) != kRtlExStyles) {
                SetWindowLong(child, GWL_EXSTYLE, static_cast<LONG>(ex | kRtlExStyles));
                RefreshFrame(child);
            }
        }
        if (!labelled) continue;
        const int id = GetDlgCtrlID(child);
        // Ids -1, 0xFFFF and 0 are the shared ids of unnamed controls and would load one string
        // into every such control.
        if (id == -1 || id == 0xFFFF || id == 0) continue;
        WString t;
        if (!lang->LoadString(static_cast<UINT>(id), t, false, true)) continue;
        // A tooltip text no longer than kMaxTooltipText gets the "~~" prefix, so the whole
        // translation becomes the tip with an empty caption.
        if (tooltip && t.size() <= kMaxTooltipText) t = u"~~" + t;
        SetWindowText(child, t.c_str());
    }
}

void DialogUnitsToPixels(HWND dialog, RECT& rect) {
    // Fallback when the window is missing: the system base units, with the usual 4 horizontal and
    // 8 vertical divisors for a dialog unit.
    int bx = LOWORD(GetDialogBaseUnits()), by = HIWORD(GetDialogBaseUnits());
    int dx = 4, dy = 8;
    RECT probe{0, 0, 10000, 10000};
    // MapDialogRect turns 10000 dialog units into pixels, so bx/10000 and by/10000 give the
    // dialog's own pixels per unit at a precision that whole-unit probes would lose.
    if (dialog && IsWindow(dialog) && MapDialogRect(dialog, &probe)) {
        bx = probe.right;
        by = probe.bottom;
        dx = dy = 10000;
    }
    rect.left = win::DialogUnitsToPixels(rect.left, bx, dx);
    rect.right = win::DialogUnitsToPixels(rect.right, bx, dx);
    rect.top = win::DialogUnitsToPixels(rect.top, by, dy);
    rect.bottom = win::DialogUnitsToPixels(rect.bottom, by, dy);
}

void PixelsToDialogUnits(HWND dialog, RECT& rect) {
    int bx = LOWORD(GetDialogBaseUnits()), by = HIWORD(GetDialogBaseUnits());
    int dx = 4, dy = 8;
    RECT probe{0, 0, 10000, 10000};
    if (dialog && IsWindow(dialog) && MapDialogRect(dialog, &probe)) {
        bx = probe.right;
        by = probe.bottom;
        dx = dy = 10000;
    }
    // The inverse scale, through the same bounded conversion.
    if (bx <= 0 || by <= 0) return;
    // The same helper with base and divisor exchanged scales by the inverse ratio.
    rect.left = win::DialogUnitsToPixels(rect.left, dx, bx);
    rect.right = win::DialogUnitsToPixels(rect.right, dx, bx);
    rect.top = win::DialogUnitsToPixels(rect.top, dy, by);
    rect.bottom = win::DialogUnitsToPixels(rect.bottom, dy, by);
}

// ---------------------------------------------------------------- dialog

CDialogExt::CDialogExt(UINT templateId, HWND parent, HINSTANCE module)
    : win::Dialog(templateId, parent, module), m_templateId(templateId) {}

CDialogExt::CDialogExt(const WChar* templateName, HWND parent, HINSTANCE module)
    : win::Dialog(templateName, parent, module), m_templateId(0) {}

CDialogExt::~CDialogExt() {
    // The window goes first, so that OnDestroy runs while the object is whole.
    if (GetSafeHwnd()) DestroyWindow();
    // The font is freed only after the window and its controls are destroyed, so no control still
    // refers to a deleted font.
    m_font.reset();
}

void CDialogExt::PreCreateDialog(DialogTemplate& tmpl) {
    CLanguageModule* lang = GetLanguageModule();
    // Set in the template before creation, so the dialog is created already mirrored instead of
    // being changed afterwards.
    if (lang && lang->IsRightToLeft()) tmpl.exStyle |= kRtlExStyles;
}

bool CDialogExt::OnInitDialog() {
    win::Dialog::OnInitDialog();
    CLanguageModule* lang = GetLanguageModule();
    // With localization switched off through SetLocalize, the dialog keeps its template texts, its
    // layout and the font it was created with.
    if (m_localize && lang) {
        lang->ApplyRtlStyleToWnd(this);
        m_font.reset(CreateDialogFont(GetSafeHwnd()));
        LocalizeDialogControls(GetSafeHwnd(), m_templateId, m_font.get());
    }
    // Always true, so the system gives the focus to the first control regardless of what the base
    // returned.
    return true;
}

LRESULT CDialogExt::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SIZE) {
        // The base handles WM_SIZE first; anchored controls move only afterwards, using the new
        // client width and height from lParam.
        LRESULT r = win::Dialog::WindowProc(msg, wParam, lParam);
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return r;
    }
    if (msg == WM_DESTROY) {
        LRESULT r = win::Dialog::WindowProc(msg, wParam, lParam);
        // OnDestroy runs after the base, while the object is still alive; see the destructor.
        OnDestroy();
        return r;
    }
    return win::Dialog::WindowProc(msg, wParam, lParam);
}

void CDialogExt::AddAnchor(int id, int horizontal, int vertical) {
    if (s_swapRtlAnchorModes) {
        CLanguageModule* lang = GetLanguageModule();
        // With the swap flag on in a right-to-left language, none and move are exchanged (0
        // becomes 1 and 1 becomes 0), while stretch stays 2.
        if (lang && lang->IsRightToLeft() && horizontal < 2) horizontal = 1 - horizontal;
    }
    if (horizontal == 0 && vertical == 0) return;
    // One DWORD per anchor: id in bits 0 to 15, horizontal mode in bits 16 to 23, vertical in 24
    // to 31; id 1001 with stretch and move packs to 0x010203E9.
    m_anchors.push_back((static_cast<DWORD>(id) & 0xFFFF) |
                        ((static_cast<DWORD>(horizontal) & 0xFF) << 16) |
                        ((static_cast<DWORD>(vertical) & 0xFF) << 24));
}

void CDialogExt::OnSize(UINT type, int cx, int cy) {
    if (type == SIZE_MINIMIZED) return;
    // The first size message only records a baseline; nothing moves until a later size differs
    // from it.
    if (m_prevWidth == 0 && m_prevHeight == 0) {
        m_prevWidth = cx;
        m_prevHeight = cy;
        return;
    }
    // Controls move by the change since the previous message, not by the size itself; widening
    // from 300 to 340 gives dx 40.
    const int dx = cx - m_prevWidth;
    const int dy = cy - m_prevHeight;
    HWND dlg = GetSafeHwnd();
    const bool mirrored =
        (static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0;
    for (DWORD a : m_anchors) {
        const int id = static_cast<int>(a & 0xFFFF);
        const int h = static_cast<int>((a >> 16) & 0xFF);
        const int v = static_cast<int>((a >> 24) & 0xFF);
        HWND ctrl = ::GetDlgItem(dlg, id);
        if (!ctrl || (h == 0 && v == 0)) continue;
        RECT r = RectInParent(dlg, ctrl);
        // Mapped through a mirrored dialog a rectangle comes back with left and
        // right exchanged; in mirrored client coordinates x runs from the right
        // edge, so the same moves below mirror what the user sees.
        if (mirrored && r.left > r.right) std::swap(r.left, r.right);
        // Stretch moves only the right edge: with dx 40, a right edge of 280 becomes 320 and the
        // left edge stays.
        if (h == 2) r.right += dx;
        // Move shifts both edges, so the width is kept: left 250 and right 280 become 290 and 320.
        if (h == 1) {
            r.left += dx;
            r.right += dx;
        }
        if (v == 2) r.bottom += dy;
        if (v == 1) {
            r.top += dy;
            r.bottom += dy;
        }
        // Moved without repainting, then the whole control is invalidated and erased, so parts of
        // its old image are cleared on the next paint.
        MoveWindow(ctrl, r.left, r.top, r.right - r.left, r.bottom - r.top, false);
        InvalidateRect(ctrl, nullptr, true);
    }
    m_prevWidth = cx;
    m_prevHeight = cy;
}

void CDialogExt::OnDestroy() {
    // Clearing the baseline and the anchors means a window created again from this object starts a
    // fresh baseline and needs its anchors added again.
    m_prevWidth = m_prevHeight = 0;
    m_anchors.clear();
    m_font.reset();
}

void CDialogExt::EnableOk(bool enable) {
    HWND dlg = GetSafeHwnd();
    // A real OK control takes precedence; the caption button style is changed only for a dialog
    // that has none.
    if (HWND ok = ::GetDlgItem(dlg, IDOK)) {
        EnableWindow(ok, enable);
        return;
    }
    DWORD ex = static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE));
    const DWORD want = enable ? (ex | WS_EX_CAPTIONOKBTN) : (ex & ~WS_EX_CAPTIONOKBTN);
    // An unchanged style returns early, so no needless frame redraw happens.
    if (want == ex) return;
    SetWindowLong(dlg, GWL_EXSTYLE, static_cast<LONG>(want));
    // The caption is drawn with the frame: it shows the button's new state
    // only when the frame is drawn again.
    SetWindowPos(dlg, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CDialogExt::UseCaptionButtons(bool use, bool shrink) {
    if (!use) return;
    HWND dlg = GetSafeHwnd();
    // Stays -1 when neither button exists, which turns the shrink step below off.
    int edge = -1;
    if (HWND ok = ::GetDlgItem(dlg, IDOK)) {
        // The larger top of the two buttons wins, i.e. the lower one, so the client area ends
        // where that button began.
        edge = std::max(edge, static_cast<int>(RectInParent(dlg, ok).top));
        ::DestroyWindow(ok);
        SetWindowLong(dlg, GWL_EXSTYLE,
                      static_cast<LONG>(static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE)) |
                                        WS_EX_CAPTIONOKBTN));
    }
    if (HWND cancel = ::GetDlgItem(dlg, IDCANCEL)) {
        edge = std::max(edge, static_cast<int>(RectInParent(dlg, cancel).top));
        ::DestroyWindow(cancel);
        // With Cancel gone, the system menu style gives the caption its close button.
        SetWindowLong(
            dlg, GWL_STYLE,
            static_cast<LONG>(static_cast<DWORD>(GetWindowLong(dlg, GWL_STYLE)) | WS_SYSMENU));
    }
    if (!shrink || edge < 0) return;
    RECT window{}, client{};
    GetWindowRect(dlg, &window);
    GetClientRect(dlg, &client);
    // Non-client height plus the edge: a window 200 high with a client area 170 high, and OK at
    // top 140, becomes 170 high with a client area 140 high.
    const int height = (window.bottom - window.top) - (client.bottom - client.top) + edge;
    SetWindowPos(dlg, nullptr, 0, 0, window.right - window.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- page

CPropertyPageExt::CPropertyPageExt() : win::PropertyPage(0, 0) {}

CPropertyPageExt::CPropertyPageExt(UINT templateId, UINT captionId, HINSTANCE module)
    : win::PropertyPage(templateId, captionId, module),
      m_templateId(templateId),
      m_captionId(captionId) {}

CPropertyPageExt::CPropertyPageExt(const WChar* templateName, UINT captionId, HINSTANCE module)
    : win::PropertyPage(0, captionId, module), m_captionId(captionId) {
    // The named template goes straight into the page header; m_templateId stays 0, so only
    // m_captionId can name the caption string.
    m_psp.pszTemplate = templateName;
}

CPropertyPageExt::~CPropertyPageExt() {
    if (GetSafeHwnd()) DestroyWindow();
    m_font.reset();
}

bool CPropertyPageExt::OnInitDialog() {
    const bool r = win::PropertyPage::OnInitDialog();
    CLanguageModule* lang = GetLanguageModule();
    if (lang) lang->ApplyRtlStyleToWnd(this);
    m_font.reset(CreateDialogFont(GetSafeHwnd()));
    // The caption string id, when given, wins over the template id as the id of the page's caption
    // text.
    LocalizeDialogControls(GetSafeHwnd(), m_captionId ? m_captionId : m_templateId, m_font.get());
    return r;
}

LRESULT CPropertyPageExt::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        LRESULT r = win::PropertyPage::WindowProc(msg, wParam, lParam);
        // The page's font is released once the base has handled WM_DESTROY.
        m_font.reset();
        return r;
    }
    return win::PropertyPage::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- sheet

CPropertySheetExt::CPropertySheetExt() : win::PropertySheet(0u) {}

CPropertySheetExt::CPropertySheetExt(UINT captionId, HWND parent, UINT selectPage)
    : win::PropertySheet(captionId, parent, selectPage) {}

CPropertySheetExt::CPropertySheetExt(WString caption, HWND parent, UINT selectPage)
    : win::PropertySheet(std::move(caption), parent, selectPage) {}

CPropertySheetExt::~CPropertySheetExt() {
    if (GetSafeHwnd()) DestroyWindow();
    m_tabFont.reset();
}

bool CPropertySheetExt::OnInitDialog() {
    const bool r = win::PropertySheet::OnInitDialog();
    CLanguageModule* lang = GetLanguageModule();
    HWND tab = GetTabControl();
    if (lang) {
        lang->ApplyRtlStyleToWnd(this);
        lang->ApplyRtlStyle(tab);
    }
    m_tabFont.reset(CreateDialogFont(tab));
    if (m_tabFont.get()) {
        // Set with no redraw request on both the tab control and the sheet.
        SendMessage(tab, WM_SETFONT, reinterpret_cast<WPARAM>(m_tabFont.get()), 0);
        SendMessage(GetSafeHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(m_tabFont.get()), 0);
    }
    if (lang && tab) {
        for (int i = 0; i < GetPageCount(); ++i) {
            win::PropertyPage* page = GetPage(i);
            const WChar* name = page ? page->m_psp.pszTemplate : nullptr;
            // Named templates are skipped: only an integer resource template doubles as the string
            // id of its tab's title.
            if (!name || !IS_INTRESOURCE(name)) continue;
            const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
            WString t;
            if (!lang->LoadString(id, t, false, true)) continue;
            TCITEM item;
            // In a right-to-left language the title is also marked for right-to-left reading.
            item.mask = TCIF_TEXT | (lang->IsRightToLeft() ? TCIF_RTLREADING : 0);
            item.pszText = t.data();
            SendMessage(tab, TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
    }
    return r;
}

LRESULT CPropertySheetExt::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        LRESULT r = win::PropertySheet::WindowProc(msg, wParam, lParam);
        m_tabFont.reset();
        return r;
    }
    return win::PropertySheet::WindowProc(msg, wParam, lParam);
}

void CPropertySheetExt::SetPageImage(win::PropertyPage* page, int image) {
    if (!page) return;
    // A page that is not in this sheet gives a negative index and is ignored.
    const int index = GetPageIndex(page);
    if (index < 0) return;
    TCITEM item;
    item.mask = TCIF_IMAGE;
    item.iImage = image;
    SendMessage(GetTabControl(), TCM_SETITEM, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&item));
}

void CPropertySheetExt::SetPageTitle(win::PropertyPage* page, const WChar* text) {
    if (!page || !text) return;
    const int index = GetPageIndex(page);
    if (index < 0) return;
    WString t(text);
    TCITEM item;
    item.mask = TCIF_TEXT;
    // The copy gives a writable buffer, as TCITEM takes a non-const text pointer.
    item.pszText = t.data();
    SendMessage(GetTabControl(), TCM_SETITEM, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&item));
}

bool CPropertySheetExt::GetPageTitle(win::PropertyPage* page, WString& text) {
    if (!page) return false;
    const int index = GetPageIndex(page);
    if (index < 0) return false;
    // One place beyond 256 holds the terminator; the control writes at most cchTextMax characters.
    WChar buffer[257] = {};
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 257;
    if (!SendMessage(GetTabControl(), TCM_GETITEM, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)))
        return false;
    // The control may point pszText at its own storage instead of the buffer, so the text is read
    // through the pointer it returns.
    text = item.pszText ? WString(item.pszText) : WString();
    if (text.size() > 256) text.resize(256);
    return true;
}

// ---------------------------------------------------------------- file dialog

CFileDialogEx::CFileDialogEx(bool open, const WChar* defaultExtension, const WChar* fileName,
                             DWORD flags, const WChar* filter, HWND parent)
    : m_open(open), m_parent(parent) {
    m_ofn.flags = flags;
    if (defaultExtension) m_ofn.defExt = defaultExtension;
    if (fileName) m_ofn.file = fileName;
    if (filter) {
        m_ofn.filter = filter;
        // Each '|' becomes a nul character, so a "Text|*.txt|" filter becomes nul-separated
        // description and pattern pairs.
        std::replace(m_ofn.filter.begin(), m_ofn.filter.end(), u'|', u'\0');
    }
}

int CFileDialogEx::DoModal(bool clearName) {
    // The hook flag is always cleared, so no hook procedure takes part whatever flags the caller
    // passed.
    m_ofn.flags &= ~OFN_ENABLEHOOK;
    if (clearName) m_ofn.file.clear();
    HWND focus = GetFocus();
    // Without a parent, the program's main window owns the dialog.
    HWND owner = m_parent ? m_parent : win::GetMainWindow();
    m_ofn.hwndOwner = owner;
    // The owner is disabled only when it was enabled before, and only then is it enabled again, so
    // an owner that was already disabled stays so.
    const bool disabled = owner && IsWindowEnabled(owner);
    if (disabled) EnableWindow(owner, false);
    const bool ok = m_open ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
    // After a successful save, a name that starts with two backslashes loses the first one: "\\x"
    // comes back as "\x".
    if (ok && !m_open && m_ofn.file.size() >= 2 && m_ofn.file[0] == u'\\' && m_ofn.file[1] == u'\\')
        m_ofn.file.erase(0, 1);
    if (disabled) EnableWindow(owner, true);
    // The focus returns only if the window that had it still exists.
    if (focus && IsWindow(focus)) SetFocus(focus);
    return ok ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------- data exchange

namespace {

WString EditText(CDataExchange* dx, int id) {
    return GetWindowTextString(dx->PrepareEditCtrl(id));
}

// What a load put into a picker, so that a save can tell whether the user
// changed it since.
struct PickerLoad {
    // The picker's GDT_ state after the load, and the time it was given.
    WPARAM state;
    SYSTEMTIME shown;
};
// Guards PickerLoads; both load and save lock it, each time only for the access to the map.
std::mutex g_pickerMutex;
std::map<HWND, PickerLoad>& PickerLoads() {
    static std::map<HWND, PickerLoad> loads;
    return loads;
}

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

}  // namespace

void DDX_DateTime(CDataExchange* dx, int id, SYSTEMTIME& time) {
    HWND picker = dx->PrepareCtrl(id);
    if (!picker) return;
    if (dx->m_bSaveAndValidate) {
        SYSTEMTIME now{};
        const WPARAM state = static_cast<WPARAM>(
            SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&now)));
        std::optional<PickerLoad> loaded;
        {
            std::lock_guard<std::mutex> lock(g_pickerMutex);
            // The entry is taken out on save, so each load is matched by one save at most.
            auto it = PickerLoads().find(picker);
            if (it != PickerLoads().end()) {
                loaded = it->second;
                PickerLoads().erase(it);
            }
        }
        // A stored date the picker did not show (none, or one it refused)
        // stays unless the user changed the picker.
        if (loaded && loaded->state == state && (state == GDT_NONE || SameTime(loaded->shown, now)))
            return;
        // Otherwise the result is cleared, and it gets the picker's time only when the picker
        // reports a valid date.
        time = SYSTEMTIME{};
        if (state == GDT_VALID) time = now;
        return;
    }
    const DWORD style = static_cast<DWORD>(GetWindowLong(picker, GWL_STYLE));
    bool shown = false;
    // A date with year, month and day all nonzero is offered first; if the picker accepts it, no
    // load entry is kept.
    if (time.wYear && time.wMonth && time.wDay) {
        shown =
            SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time)) != 0;
        if (shown) {
            std::lock_guard<std::mutex> lock(g_pickerMutex);
            PickerLoads().erase(picker);
            return;
        }
    }
    // A refused or incomplete date shows the current local time, recorded below as what the load
    // showed.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
    WPARAM state = GDT_VALID;
    // No date, or a date the picker refuses: the no-date state where the
    // picker has one.
    if (style & DTS_SHOWNONE) {
        SendMessage(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0);
        state = GDT_NONE;
    }
    std::lock_guard<std::mutex> lock(g_pickerMutex);
    // Without DTS_SHOWNONE the entry is GDT_VALID with the current time, so a save that finds the
    // same time keeps the stored date.
    PickerLoads()[picker] = PickerLoad{state, now};
}

namespace {

// An empty text stands for `empty` when saving, and a value that is empty by
// `isEmpty` shows as an empty text; other values go through the framework.
template <typename T, typename IsEmpty>
void ExchangeOrEmpty(CDataExchange* dx, int id, T& value, T empty, IsEmpty isEmpty) {
    if (dx->m_bSaveAndValidate) {
        // Only trailing whitespace is trimmed before the test, so a text of only spaces also
        // counts as empty.
        if (text::TrimRight(EditText(dx, id)).empty()) {
            value = empty;
            return;
        }
        // A nonempty text goes through DDX_Text, whose parsing and validation decide the value.
        DDX_Text(dx, id, value);
        return;
    }
    if (isEmpty(value)) {
        // A value that isEmpty accepts shows as a blank edit control and never reaches DDX_Text.
        SetWindowText(dx->PrepareEditCtrl(id), u"");
        return;
    }
    DDX_Text(dx, id, value);
}

}  // namespace

void DDX_DoubleNoData(CDataExchange* dx, int id, double& value) {
    // IsNoDataValue decides which values show blank, while a blank text stores kNoDataMeasure.
    ExchangeOrEmpty(dx, id, value, kNoDataMeasure, [](double v) { return IsNoDataValue(v); });
}

void DDX_TextDefault(CDataExchange* dx, int id, WString& text, const WChar* defaultText,
                     bool caseSensitive) {
    if (dx->m_bSaveAndValidate) {
        const WString t = EditText(dx, id);
        // A blank text stores the default, or an empty string without one; any other text is
        // stored as typed, untrimmed.
        if (text::TrimRight(t).empty())
            text = defaultText ? WString(defaultText) : WString();
        else
            text = t;
        return;
    }
    bool isDefault = false;
    if (defaultText)
        isDefault = caseSensitive ? text == defaultText : text::EqualsNoCase(text, defaultText);
    SetWindowText(dx->PrepareEditCtrl(id), isDefault ? u"" : text.c_str());
}

void DDX_DoubleDefault(CDataExchange* dx, int id, double& value, double defaultValue) {
    // An exact comparison: only a value equal to the default shows blank, and a blank field stores
    // it again.
    ExchangeOrEmpty(dx, id, value, defaultValue, [&](double v) { return v == defaultValue; });
}

void DDX_IntDefault(CDataExchange* dx, int id, int& value, int defaultValue) {
    // Same rule for integers: the default shows as blank, and blank saves the default.
    ExchangeOrEmpty(dx, id, value, defaultValue, [&](int v) { return v == defaultValue; });
}
