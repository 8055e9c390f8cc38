// Property sheets: the sheet is a dialog with a tab control, OK, Cancel,
// Apply (and Help) buttons; each page is a child dialog made from its
// template when it is first shown (or with the sheet, PSP_PREMATURE).
#include "platform/win/propsheet.h"

#include <memory>

#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/common_impl.h"
#include "platform/win/controls.h"
#include "platform/win/label_edit.h"
#include "platform/win/theme.h"
#include "platform/win/window_impl.h"

using namespace win::detail;

// Behind each HPROPSHEETPAGE: the caller's PROPSHEETPAGE, with an indirect template copied into
// bytes and psp.pResource pointed at that copy, so the caller's buffer need not outlive the page.
// The record lives on the heap and is held by unique_ptr, so the pointer into bytes stays valid.
struct PropSheetPageHandle {
    PROPSHEETPAGE psp;
    std::vector<uint8_t> bytes;  // the in-memory template, copied
    WString title;
};

namespace {

// The sheet's margins, and its buttons at 96 dpi: the buttons grow with the
// screen's dpi; the margins stay as they are (and give way on a screen too
// narrow for them), so that a page made as wide as the screen still gives a
// sheet that fits on it.
constexpr int kMargin = 4;
// Button sizes in pixels at 96 dpi; ButtonWidth and ButtonHeight scale them through theme::Scale.
constexpr int kButtonHeight = 20;
constexpr int kButtonWidth = 50;

int ButtonWidth() {
    return win::theme::Scale(kButtonWidth);
}
int ButtonHeight() {
    return win::theme::Scale(kButtonHeight);
}

struct Page {
    // The sheet owns each page's handle, including handles the caller made with
    // CreatePropertySheetPage.
    std::unique_ptr<PropSheetPageHandle> handle;
    // Null until CreatePage makes the page's dialog, which happens on first activation or, for
    // PSP_PREMATURE, while the sheet starts.
    HWND hwnd = nullptr;
    WNDPROC base = nullptr;  // the page's own window procedure, when it scrolls
};

struct Sheet {
    PROPSHEETHEADER header;
    std::vector<Page> pages;
    HWND tab = nullptr;
    // Index of the page shown, or -1 when none is shown.
    int active = -1;
    bool modeless = false;
    bool ended = false;
    intptr_t result = 0;
    bool changed = false;
    // The largest template size of any page, in pixels; Layout sizes the tab control and the sheet
    // from it.
    SIZE pageSize{0, 0};
    bool* adopted = nullptr;  // set when the window takes the record over
};

// The record is stored in DWLP_USER at WM_INITDIALOG and deleted at WM_NCDESTROY. Code below reads
// it again after anything that sends a message, because a page's handler may destroy the sheet and
// free the record.
Sheet* SheetOf(HWND sheet) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtr(sheet, DWLP_USER));
}

std::unique_ptr<PropSheetPageHandle> Copy(const PROPSHEETPAGE& psp) {
    auto h = std::make_unique<PropSheetPageHandle>();
    h->psp = psp;
    if ((psp.dwFlags & PSP_DLGINDIRECT) && psp.pResource) {
        const auto* p = static_cast<const uint8_t*>(psp.pResource);
        // Exactly cbResource bytes are copied; CreatePropertySheetPage refuses an indirect page
        // with a null template or a zero size.
        h->bytes.assign(p, p + psp.cbResource);
        h->psp.pResource = h->bytes.data();
    }
    if ((psp.dwFlags & PSP_USETITLE) && psp.pszTitle) {
        // An integer pszTitle is a string resource id in the page's module; any other value is
        // copied as text.
        h->title =
            IS_INTRESOURCE(psp.pszTitle)
                ? res::LoadStringText(psp.hInstance,
                                      static_cast<UINT>(reinterpret_cast<uintptr_t>(psp.pszTitle)))
                : WString(psp.pszTitle);
    }
    return h;
}

// The page's template, parsed; nullopt when it cannot be found or read.
std::optional<DialogTemplate> TemplateOf(const PropSheetPageHandle& h) {
    // An indirect page is parsed from its copied bytes; otherwise the template is looked up among
    // the module's RT_DIALOG resources by name or id.
    if (h.psp.dwFlags & PSP_DLGINDIRECT) return ParseDialogTemplate(h.bytes.data(), h.bytes.size());
    auto bytes = res::FindResourceData(h.psp.hInstance, res::RT_DIALOG,
                                       res::ResName::FromPointer(h.psp.pszTemplate));
    if (bytes.empty()) return std::nullopt;
    return ParseDialogTemplate(bytes.data(), bytes.size());
}

SIZE PixelSize(const DialogTemplate& t) {
    // Dialog units scale by the template's own font when it names one, otherwise by the system
    // base units; x units are quarters and y units eighths of the base.
    SIZE base = t.hasFont ? win::DialogBaseUnitsForFont(t.pointSize)
                          : SIZE{LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};
    return SIZE{win::DialogUnitsToPixels(t.cx, base.cx, 4),
                win::DialogUnitsToPixels(t.cy, base.cy, 8)};
}

RECT PageArea(HWND sheet, Sheet* s) {
    RECT r;
    // The tab control's outer rect is turned into sheet client coordinates; TCM_ADJUSTRECT with
    // FALSE then shrinks it to the display area under the tabs.
    GetWindowRect(s->tab, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(sheet, &tl);
    ScreenToClient(sheet, &br);
    RECT area{tl.x, tl.y, br.x, br.y};
    SendMessage(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    return area;
}

PSHNOTIFY Notify(HWND sheet, HWND page, UINT code, LPARAM lp, LRESULT* result) {
    PSHNOTIFY n;
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lp;
    *result = page && IsWindow(page)
                  ? SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n.hdr))
                  : 0;
    return n;
}

LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM lp = 0) {
    LRESULT r = 0;
    Notify(sheet, page, code, lp, &r);
    return r;
}

// A page taller than the sheet can show (the sheet is kept on the screen)
// scrolls: it gets a vertical scroll bar, and its controls move under it.
LRESULT ScrollingPageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp);

// Finds the saved procedure through the parent sheet's record; null once the page is no longer
// listed, in which case DefWindowProc handles the message.
WNDPROC BaseProcOf(HWND page) {
    HWND sheet = GetParent(page);
    if (Sheet* s = sheet ? SheetOf(sheet) : nullptr)
        for (const Page& p : s->pages)
            if (p.hwnd == page) return p.base;
    return nullptr;
}

LRESULT ScrollingPageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC base = BaseProcOf(page);
    // The bar's own scrolling; a control's (a trackbar, an up-down) names
    // itself and is the page's.
    if (msg == WM_VSCROLL && lp == 0) {
        ScrollContent(page, wp);
        return 0;
    }
    return base ? CallWindowProc(base, page, msg, wp, lp) : DefWindowProc(page, msg, wp, lp);
}

void MakeScrolling(Page& p, int contentHeight) {
    MakeContentScroll(p.hwnd, contentHeight);
    // SetWindowLongPtr returns the procedure it replaces, which is kept so every other message
    // still reaches it.
    p.base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(p.hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ScrollingPageProc)));
}

// Gives a scrolling page its own window procedure back, so that it sees its
// destruction after the sheet has let go of it.
void Unhook(const Page& p) {
    // Runs before the page is destroyed, so its own procedure handles WM_DESTROY without the
    // sheet's lookup.
    if (p.base && p.hwnd && IsWindow(p.hwnd))
        SetWindowLongPtr(p.hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(p.base));
}

// A page cut to the screen, or narrowed by its bar, would hide the right
// end of a control under the bar or past its edge with no way to reach it:
// a control that runs past the page's right edge ends at it instead (an
// edit still scrolls its own text).
void KeepControlsAcross(HWND page) {
    // Example: with the page's client right edge at 300, a control spanning 250..350 is cut to a
    // width of 50; a control starting past 300 is left where it is.
    if (GetWindowLongPtr(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) return;  // its edge is the left
    RECT client{};
    GetClientRect(page, &client);
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        if (r.left < client.right && r.right > client.right)
            SetWindowPos(c, nullptr, 0, 0, client.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Creates the page's window (once); false when it cannot be made.
bool CreatePage(HWND sheet, Sheet* s, int index) {
    Page& p = s->pages[static_cast<size_t>(index)];
    // A page is made at most once; activating it again reuses its window.
    if (p.hwnd && IsWindow(p.hwnd)) return true;
    PROPSHEETPAGE* psp = &p.handle->psp;
    // A PSPCB_CREATE callback that returns 0 refuses the page, and the page is not made.
    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback &&
        !psp->pfnCallback(nullptr, PSPCB_CREATE, psp))
        return false;
    auto t = TemplateOf(*p.handle);
    if (!t) return false;
    // The top-level frame styles are stripped and WS_CHILD forced, so the page is drawn as a
    // borderless child inside the sheet.
    t->style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE |
                             DS_MODALFRAME | WS_DLGFRAME | WS_BORDER)) |
               WS_CHILD;
    // WS_EX_CONTROLPARENT lets tab navigation move from the sheet into the page's controls.
    t->exStyle |= WS_EX_CONTROLPARENT;
    t->x = t->y = 0;
    HWND page = CreateDialogFromTemplate(psp->hInstance, *t, sheet, psp->pfnDlgProc,
                                         reinterpret_cast<LPARAM>(psp));
    // Making the page ran its WM_INITDIALOG, which may have destroyed the sheet; the record is
    // fetched again before it is used.
    if (!page || !IsWindow(sheet) || !(s = SheetOf(sheet))) return false;
    s->pages[static_cast<size_t>(index)].hwnd = page;
    RECT area = PageArea(sheet, s);
    MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, false);
    // A page whose template is taller than the page area gets a vertical scroll bar; its width
    // comes out of the page, which KeepControlsAcross then allows for.
    int tall = PixelSize(*t).cy, shown = area.bottom - area.top;
    if (tall > shown) MakeScrolling(s->pages[static_cast<size_t>(index)], tall);
    KeepControlsAcross(page);
    return true;
}

WString TabText(const Page& p) {
    // With PSP_USETITLE the given title is used even when it is empty; otherwise the template's
    // caption names the tab.
    if (!p.handle->title.empty() || (p.handle->psp.dwFlags & PSP_USETITLE)) return p.handle->title;
    auto t = TemplateOf(*p.handle);
    return t ? t->title : WString();
}

void InsertTab(HWND sheet, Sheet* s, int index) {
    WString text = TabText(s->pages[static_cast<size_t>(index)]);
    TCITEM ti;
    ti.mask = TCIF_TEXT;
    if ((s->pages[static_cast<size_t>(index)].handle->psp.dwFlags & PSP_RTLREADING) ||
        (s->header.dwFlags & PSH_RTLREADING))
        ti.mask |= TCIF_RTLREADING;
    // The string lives until SendMessage returns, which is as long as TCM_INSERTITEM reads it.
    ti.pszText = text.data();
    SendMessage(s->tab, TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ti));
    (void)sheet;
}

// Shows page `index` after PSN_SETACTIVE; the page may answer -1 (skip to
// the next page) or another page's index is not supported: 0 accepts.
bool Activate(HWND sheet, int index) {
    Sheet* s = SheetOf(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
    if (!CreatePage(sheet, s, index) || !(s = SheetOf(sheet))) return false;
    HWND page = s->pages[static_cast<size_t>(index)].hwnd;
    LRESULT r = NotifyPage(sheet, page, PSN_SETACTIVE);
    if (!(s = SheetOf(sheet))) return false;
    if (r == -1) {
        // A page answering -1 passes to the next one in turn; when the last page also refuses,
        // activation fails.
        return index + 1 < static_cast<int>(s->pages.size()) && Activate(sheet, index + 1);
    }
    int old = s->active;
    s->active = index;
    SendMessage(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The old page is hidden only after the new one is in place, so the sheet never shows two
    // pages or none in between.
    if (old >= 0 && old != index && old < static_cast<int>(s->pages.size()) &&
        s->pages[static_cast<size_t>(old)].hwnd)
        ShowWindow(s->pages[static_cast<size_t>(old)].hwnd, SW_HIDE);
    // The page lies over the tab control, for the eye and for the pen.
    if ((s = SheetOf(sheet)) && s->tab) win::detail::PlaceAbove(page, s->tab);
    ShowWindow(page, SW_SHOW);
    return true;
}

// PSN_KILLACTIVE to the active page: false when it keeps the focus. A
// label being edited on the page is ended first, keeping its text, so the
// page stores what was typed.
bool CanLeave(HWND sheet, Sheet* s) {
    // With no active page there is nothing to leave, so leaving is always allowed.
    if (s->active < 0) return true;
    HWND page = s->pages[static_cast<size_t>(s->active)].hwnd;
    win::detail::CommitLabelEdits(page);
    // A sheet lost while committing the label edit refuses the change; a sheet that lost its
    // active page allows it.
    if (!(s = SheetOf(sheet)) || s->active < 0) return s != nullptr;
    page = s->pages[static_cast<size_t>(s->active)].hwnd;
    return NotifyPage(sheet, page, PSN_KILLACTIVE) == 0;
}

bool SetCurSel(HWND sheet, int index) {
    Sheet* s = SheetOf(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
    // Selecting the page already shown succeeds without PSN_KILLACTIVE or PSN_SETACTIVE.
    if (index == s->active) return true;
    if (!CanLeave(sheet, s)) return false;
    return Activate(sheet, index);
}

// Apply (ok: as part of OK): leave the active page, then PSN_APPLY to every
// created page in order; false when one refuses.
bool Apply(HWND sheet, bool ok) {
    Sheet* s = SheetOf(sheet);
    if (!s || !CanLeave(sheet, s)) return false;
    for (size_t i = 0; (s = SheetOf(sheet)) && i < s->pages.size(); ++i) {
        HWND page = s->pages[i].hwnd;
        if (!page || !IsWindow(page)) continue;
        LRESULT r = NotifyPage(sheet, page, PSN_APPLY, ok ? TRUE : FALSE);
        // PSNRET_INVALID brings the refusing page to the front so its user can correct it.
        if (r == PSNRET_INVALID) {
            if ((s = SheetOf(sheet)) && static_cast<int>(i) != s->active)
                Activate(sheet, static_cast<int>(i));
            return false;
        }
        // The active page was already sent PSN_KILLACTIVE by CanLeave; sending PSN_SETACTIVE puts
        // it back in use.
        if (r == PSNRET_INVALID_NOCHANGEPAGE) {
            // The page that was left stays in front again.
            if ((s = SheetOf(sheet)) && s->active >= 0)
                NotifyPage(sheet, s->pages[static_cast<size_t>(s->active)].hwnd, PSN_SETACTIVE);
            return false;
        }
    }
    if (!(s = SheetOf(sheet))) return false;
    // A successful apply leaves nothing unsaved, so the Apply button is disabled again.
    s->changed = false;
    if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, false);
    return true;
}

// The result is kept for PSM_GETRESULT. A modeless sheet is only hidden, so its caller can show it
// again or destroy it.
void End(HWND sheet, intptr_t result) {
    Sheet* s = SheetOf(sheet);
    if (!s) return;
    s->ended = true;
    s->result = result;
    if (s->modeless) {
        ShowWindow(sheet, SW_HIDE);
    } else {
        EndDialog(sheet, result);
    }
}

void Ok(HWND sheet) {
    if (Apply(sheet, true)) End(sheet, 1);
}

void Cancel(HWND sheet, bool closeButton) {
    Sheet* s = SheetOf(sheet);
    if (!s) return;
    // A nonzero answer to PSN_QUERYCANCEL from the active page stops the cancel.
    if (s->active >= 0 &&
        NotifyPage(sheet, s->pages[static_cast<size_t>(s->active)].hwnd, PSN_QUERYCANCEL))
        return;
    // Every created page gets PSN_RESET, with lParam TRUE when the cancel came from the close
    // button.
    for (size_t i = 0; (s = SheetOf(sheet)) && i < s->pages.size(); ++i)
        if (s->pages[i].hwnd && IsWindow(s->pages[i].hwnd))
            NotifyPage(sheet, s->pages[i].hwnd, PSN_RESET, closeButton ? TRUE : FALSE);
    End(sheet, 0);
}

void Layout(HWND sheet, Sheet* s) {
    int w = s->pageSize.cx, h = s->pageSize.cy;
    RECT m = GetNonClientMargins(static_cast<DWORD>(GetWindowLongPtr(sheet, GWL_STYLE)),
                                 static_cast<DWORD>(GetWindowLongPtr(sheet, GWL_EXSTYLE)));
    const int bw = ButtonWidth(), bh = ButtonHeight();
    RECT tabRect{0, 0, w, h};
    // TCM_ADJUSTRECT with TRUE grows the page size to the tab control size that holds it.
    SendMessage(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabRect));
    // On a screen narrower than the sheet the side margins give way first;
    // a page wider still is cut to the screen.
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int bare = (tabRect.right - tabRect.left) + m.left + m.right;
    // Each side margin shrinks toward 0 on a narrow screen. Example: a 800-pixel screen and a bare
    // width of 796 give side margins of 2; 790 gives the full kMargin.
    const int side = std::clamp((screenW - bare) / 2, 0, kMargin), margin = kMargin;
    if (bare > screenW) {
        w = std::max(bw, w - (bare - screenW));
        tabRect = RECT{0, 0, w, h};
        SendMessage(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabRect));
    }
    // A sheet taller than the screen keeps its buttons on it: the page area
    // is cut to what is left, and a page taller than that scrolls, its bar
    // beside the page where the screen has room for it.
    int over = (tabRect.bottom - tabRect.top) + 3 * margin + bh + m.top + m.bottom -
               GetSystemMetrics(SM_CYSCREEN);
    if (over > 0) {
        h = std::max(bh, h - over);
        int room = screenW - ((tabRect.right - tabRect.left) + 2 * side + m.left + m.right);
        // The page is widened by up to one scroll bar width, as far as the screen has room, so the
        // bar a cut page gets need not narrow its content.
        w += std::clamp(room, 0, GetSystemMetrics(SM_CXVSCROLL));
        tabRect = RECT{0, 0, w, h};
        SendMessage(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabRect));
    }
    int tw = tabRect.right - tabRect.left, th = tabRect.bottom - tabRect.top;
    MoveWindow(s->tab, side, margin, tw, th, false);
    int clientW = tw + 2 * side;
    int y = margin + th + margin;
    int x = clientW - margin;
    // Buttons are placed right to left and absent ones skipped, so from left to right they read
    // OK, Cancel, Apply, Help.
    for (int id : {IDHELP, ID_APPLY_NOW, IDCANCEL, IDOK}) {
        HWND b = GetDlgItem(sheet, id);
        if (!b) continue;
        x -= bw;
        MoveWindow(b, x, y, bw, bh, false);
        x -= margin;
    }
    int clientH = y + bh + margin;
    // The client size is turned into a window size by the frame margins; the sheet keeps its
    // position.
    SetWindowPos(sheet, nullptr, 0, 0, clientW + m.left + m.right, clientH + m.top + m.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Before the sheet window exists sheet is null and s->tab is null, so only the record is filled;
// Layout runs later from WM_INITDIALOG.
bool AddPage(HWND sheet, Sheet* s, std::unique_ptr<PropSheetPageHandle> h, int at) {
    // A page without a readable template is refused, and its handle is freed with the unique_ptr
    // parameter.
    auto t = TemplateOf(*h);
    if (!t) return false;
    SIZE size = PixelSize(*t);
    Page p;
    p.handle = std::move(h);
    at = std::clamp(at, 0, static_cast<int>(s->pages.size()));
    s->pages.insert(s->pages.begin() + at, std::move(p));
    // Inserting at or before the active page shifts its index up by one, so active still names the
    // same page.
    if (s->active >= at && s->active >= 0) ++s->active;
    if (s->tab) InsertTab(sheet, s, at);
    // The page area only grows, to the largest width and the largest height of any page, which may
    // come from different pages.
    if (size.cx > s->pageSize.cx || size.cy > s->pageSize.cy) {
        s->pageSize = SIZE{std::max(size.cx, s->pageSize.cx), std::max(size.cy, s->pageSize.cy)};
        if (s->tab) Layout(sheet, s);
    }
    return true;
}

HWND MakeButton(HWND sheet, const WChar* text, int id, DWORD style = 0) {
    return CreateWindowEx(0, u"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0,
                          ButtonWidth(), ButtonHeight(), sheet,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

intptr_t SheetProc(HWND sheet, UINT msg, WPARAM wp, LPARAM lp) {
    Sheet* s = SheetOf(sheet);
    switch (msg) {
        case WM_INITDIALOG: {
            s = reinterpret_cast<Sheet*>(lp);
            // From here on SheetOf finds the record; setting *adopted tells PropertySheet that the
            // window, not its caller, frees it.
            SetWindowLongPtr(sheet, DWLP_USER, reinterpret_cast<intptr_t>(s));
            if (s->adopted) *s->adopted = true;
            s->adopted = nullptr;
            s->tab = CreateWindowEx(
                0, WC_TABCONTROL, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0,
                0, 0, sheet, reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_SHEET_TAB)), nullptr,
                nullptr);
            MakeButton(sheet, u"OK", IDOK, BS_DEFPUSHBUTTON);
            MakeButton(sheet, u"Cancel", IDCANCEL);
            if (!(s->header.dwFlags & PSH_NOAPPLYNOW)) {
                HWND apply = MakeButton(sheet, u"&Apply", ID_APPLY_NOW);
                EnableWindow(apply, false);
            }
            if (s->header.dwFlags & PSH_HASHELP) MakeButton(sheet, u"Help", IDHELP);
            // Pages added before the window existed get their tabs now, in order.
            for (int i = 0; i < static_cast<int>(s->pages.size()); ++i) InsertTab(sheet, s, i);
            Layout(sheet, s);
            // Centred at its final size, not at the size it was made with.
            if (GetWindowLongPtr(sheet, GWL_STYLE) & DS_CENTER)
                CenterWindow(sheet, s->header.hwndParent);
            for (int i = 0; (s = SheetOf(sheet)) && i < static_cast<int>(s->pages.size()); ++i)
                if (s->pages[static_cast<size_t>(i)].handle->psp.dwFlags & PSP_PREMATURE)
                    CreatePage(sheet, s, i);
            if (!(s = SheetOf(sheet))) return FALSE;
            // nStartPage past the end falls back to the last page.
            int start = std::min<int>(static_cast<int>(s->header.nStartPage),
                                      static_cast<int>(s->pages.size()) - 1);
            Activate(sheet, std::max(0, start));
            if ((s = SheetOf(sheet)) && (s->header.dwFlags & PSH_USECALLBACK) &&
                s->header.pfnCallback)
                s->header.pfnCallback(sheet, PSCB_INITIALIZED, 0);
            if ((s = SheetOf(sheet)) && s->active >= 0) {
                HWND page = s->pages[static_cast<size_t>(s->active)].hwnd;
                HWND first = GetNextDlgTabItem(page, nullptr, false);
                SetFocus(first ? first : s->tab);
            }
            // FALSE keeps the dialog manager from moving the focus that was just set.
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            if (!s) return FALSE;
            switch (LOWORD(wp)) {
                case IDOK:
                    Ok(sheet);
                    return TRUE;
                case IDCANCEL:
                    // lParam is 0 when the command was not sent by a control; Cancel passes that
                    // on as the close button flag in PSN_RESET.
                    Cancel(sheet, lp == 0);
                    return TRUE;
                case ID_APPLY_NOW:
                    Apply(sheet, false);
                    return TRUE;
                case IDHELP:
                    if (s->active >= 0)
                        NotifyPage(sheet, s->pages[static_cast<size_t>(s->active)].hwnd, PSN_HELP);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (!s || !nm || nm->hwndFrom != s->tab) return FALSE;
            if (nm->code == TCN_SELCHANGING) {
                // Answering TRUE to TCN_SELCHANGING keeps the tab control on the current page.
                SetWindowLongPtr(sheet, DWLP_MSGRESULT, CanLeave(sheet, s) ? FALSE : TRUE);
                return TRUE;
            }
            if (nm->code == TCN_SELCHANGE) {
                int sel = static_cast<int>(SendMessage(s->tab, TCM_GETCURSEL, 0, 0));
                // If the new page cannot be shown, the tab selection is put back on the page still
                // active.
                if (!Activate(sheet, sel) && (s = SheetOf(sheet)))
                    SendMessage(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->active), 0);
                return TRUE;
            }
            return FALSE;
        }
        case PSM_SETCURSEL: {
            if (!s) return FALSE;
            int index = static_cast<int>(wp);
            // A page handle in lParam takes precedence over the index; a handle not in the sheet
            // gives index -1, which SetCurSel refuses.
            if (lp) {
                index = -1;
                for (size_t i = 0; i < s->pages.size(); ++i)
                    if (s->pages[i].handle.get() == reinterpret_cast<PropSheetPageHandle*>(lp))
                        index = static_cast<int>(i);
            }
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, SetCurSel(sheet, index));
            return TRUE;
        }
        case PSM_ADDPAGE: {
            if (!s || !lp) return FALSE;
            // The sheet takes the handle over; if AddPage refuses the page, the handle is freed
            // with it.
            std::unique_ptr<PropSheetPageHandle> h(reinterpret_cast<PropSheetPageHandle*>(lp));
            bool ok = AddPage(sheet, s, std::move(h), static_cast<int>(s->pages.size()));
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, ok);
            return TRUE;
        }
        case PSM_REMOVEPAGE: {
            if (!s) return FALSE;
            int index = static_cast<int>(wp);
            if (lp)
                for (size_t i = 0; i < s->pages.size(); ++i)
                    if (s->pages[i].handle.get() == reinterpret_cast<PropSheetPageHandle*>(lp))
                        index = static_cast<int>(i);
            if (index < 0 || index >= static_cast<int>(s->pages.size())) return TRUE;
            // Removing the active page first shows the page after it, or the one before it when it
            // is last.
            if (index == s->active) {
                int to = index + 1 < static_cast<int>(s->pages.size()) ? index + 1 : index - 1;
                if (to >= 0) Activate(sheet, to);
                if (!(s = SheetOf(sheet))) return TRUE;
            }
            // The page's record is moved out before erasing, so its handle and window live until
            // the tab is gone and the procedure restored.
            Page gone = std::move(s->pages[static_cast<size_t>(index)]);
            s->pages.erase(s->pages.begin() + index);
            if (s->active > index) --s->active;
            // If no neighbour could be shown, active still names the erased slot and is reset to
            // none.
            if (s->active == index) s->active = -1;
            SendMessage(s->tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
            if (s->active >= 0)
                SendMessage(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->active), 0);
            Unhook(gone);
            if (gone.hwnd && IsWindow(gone.hwnd)) DestroyWindow(gone.hwnd);
            return TRUE;
        }
        // A page reporting unsaved changes enables Apply; PSM_UNCHANGED disables it again.
        case PSM_CHANGED:
            if (!s) return FALSE;
            s->changed = true;
            if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, true);
            return TRUE;
        case PSM_UNCHANGED:
            if (!s) return FALSE;
            s->changed = false;
            if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, false);
            return TRUE;
        case PSM_APPLY:
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, Apply(sheet, false));
            return TRUE;
        // After PSM_CANCELTOCLOSE, Cancel is disabled and OK is relabelled Close.
        case PSM_CANCELTOCLOSE:
            if (HWND cancel = GetDlgItem(sheet, IDCANCEL)) EnableWindow(cancel, false);
            SetDlgItemText(sheet, IDOK, u"Close");
            return TRUE;
        case PSM_QUERYSIBLINGS: {
            if (!s) return FALSE;
            LRESULT r = 0;
            // Pages are asked in order; the first nonzero answer stops the round and becomes the
            // result.
            for (size_t i = 0; (s = SheetOf(sheet)) && i < s->pages.size() && !r; ++i)
                if (s->pages[i].hwnd && IsWindow(s->pages[i].hwnd))
                    r = SendMessage(s->pages[i].hwnd, PSM_QUERYSIBLINGS, wp, lp);
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, r);
            return TRUE;
        }
        case PSM_PRESSBUTTON:
            if (wp == PSBTN_OK)
                Ok(sheet);
            else if (wp == PSBTN_CANCEL)
                Cancel(sheet, false);
            else if (wp == PSBTN_APPLYNOW)
                Apply(sheet, false);
            else if (wp == PSBTN_HELP)
                SendMessage(sheet, WM_COMMAND, IDHELP, 0);
            return TRUE;
        case PSM_GETTABCONTROL:
            SetWindowLongPtr(sheet, DWLP_MSGRESULT,
                             reinterpret_cast<intptr_t>(s ? s->tab : nullptr));
            return TRUE;
        case PSM_GETCURRENTPAGEHWND: {
            HWND page = nullptr;
            // An ended sheet reports no current page.
            if (s && !s->ended && s->active >= 0)
                page = s->pages[static_cast<size_t>(s->active)].hwnd;
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, reinterpret_cast<intptr_t>(page));
            return TRUE;
        }
        case WM_SHOWWINDOW:
            // OK and Cancel hide a modeless sheet; shown again, it is in use
            // again, its page the current one as before.
            if (s && s->modeless && s->ended && wp) s->ended = false;
            return FALSE;
        case PSM_GETRESULT:
            // -1 while the sheet is still in use.
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, s && s->ended ? s->result : -1);
            return TRUE;
        case PSM_ISDIALOGMESSAGE:
            SetWindowLongPtr(sheet, DWLP_MSGRESULT,
                             IsDialogMessage(sheet, reinterpret_cast<MSG*>(lp)));
            return TRUE;
        case PSM_SETTITLE:
            if (lp) SetWindowText(sheet, reinterpret_cast<const WChar*>(lp));
            return TRUE;
        case PSM_HWNDTOINDEX: {
            intptr_t index = -1;
            for (size_t i = 0; s && i < s->pages.size(); ++i)
                if (s->pages[i].hwnd == reinterpret_cast<HWND>(wp))
                    index = static_cast<intptr_t>(i);
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, index);
            return TRUE;
        }
        case PSM_INDEXTOHWND: {
            // wp is unsigned, so a negative index passed in arrives as a large value and finds no
            // page.
            HWND page = s && wp < s->pages.size() ? s->pages[wp].hwnd : nullptr;
            SetWindowLongPtr(sheet, DWLP_MSGRESULT, reinterpret_cast<intptr_t>(page));
            return TRUE;
        }
        case WM_DESTROY:
            if (s) {
                // Every page gets its procedure back and its PSPCB_RELEASE callback, whether it
                // was ever created or not.
                for (Page& p : s->pages) {
                    Unhook(p);
                    PROPSHEETPAGE* psp = &p.handle->psp;
                    if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback)
                        psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
                }
            }
            return FALSE;
        case WM_NCDESTROY:
            // The user slot is cleared before the record is deleted, so SheetOf returns null from
            // here on.
            SetWindowLongPtr(sheet, DWLP_USER, 0);
            delete s;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page) {
    if (!page) return nullptr;
    // An indirect page needs both a template pointer and a nonzero size, since Copy copies
    // cbResource bytes.
    if ((page->dwFlags & PSP_DLGINDIRECT) && (!page->pResource || !page->cbResource))
        return nullptr;
    return Copy(*page).release();
}

bool DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    delete page;
    // Returns whether a handle was given.
    return page != nullptr;
}

intptr_t PropertySheet(const PROPSHEETHEADER* header) {
    if (!header) return -1;
    auto s = std::make_unique<Sheet>();
    s->header = *header;
    s->modeless = header->dwFlags & PSH_MODELESS;
    // With PSH_PROPSHEETPAGE the pages are copied from ppsp; otherwise the phpage handles
    // themselves are taken over and freed with the sheet.
    for (UINT i = 0; i < header->nPages; ++i) {
        std::unique_ptr<PropSheetPageHandle> h;
        if (header->dwFlags & PSH_PROPSHEETPAGE) {
            if (header->ppsp) h = Copy(header->ppsp[i]);
        } else if (header->phpage) {
            h.reset(header->phpage[i]);
        }
        // Any page that cannot be added fails the whole sheet; the unique_ptr frees the pages
        // already added.
        if (!h || !AddPage(nullptr, s.get(), std::move(h), static_cast<int>(i))) return -1;
    }
    if (s->pages.empty()) return -1;
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER |
              (s->modeless ? WS_VISIBLE : 0);
    t.exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME |
                ((header->dwFlags & PSH_RTLREADING) ? WS_EX_RTLREADING : 0);
    if (header->pszCaption)
        t.title = IS_INTRESOURCE(header->pszCaption)
                      ? res::LoadStringText(
                            header->hInstance,
                            static_cast<UINT>(reinterpret_cast<uintptr_t>(header->pszCaption)))
                      : WString(header->pszCaption);
    // PSCB_PRECREATE gets the template before the window is made, so the callback can change its
    // styles or title.
    if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback)
        header->pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&t));
    // The sheet window owns the record from WM_INITDIALOG on and frees it
    // when it goes; before that it is still ours.
    bool adopted = false;
    Sheet* raw = s.release();
    raw->adopted = &adopted;
    if (raw->modeless) {
        HWND sheet = CreateDialogFromTemplate(header->hInstance, t, header->hwndParent, SheetProc,
                                              reinterpret_cast<LPARAM>(raw));
        // Without WM_INITDIALOG no window took the record, so it is freed here.
        if (!adopted) delete raw;
        return sheet ? reinterpret_cast<intptr_t>(sheet) : -1;
    }
    intptr_t r = DialogBoxFromTemplate(header->hInstance, t, header->hwndParent, SheetProc,
                                       reinterpret_cast<LPARAM>(raw));
    if (!adopted) delete raw;
    // Only End(sheet, 1) from OK gives 1; -1 is a failure, and every other result is 0.
    return r == -1 ? -1 : (r == 1 ? 1 : 0);
}

namespace win::detail {
bool PropertySheetPageKey(HWND dialog, const MSG* msg) {
    // Only Ctrl+Tab turns pages; Shift+Ctrl+Tab turns them backward.
    if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0)
        return false;
    HWND sheet = dialog;
    // Climbs from the dialog through child windows until it finds the window run by SheetProc; a
    // top-level window that is not a sheet ends the search.
    while (sheet && reinterpret_cast<DLGPROC>(GetWindowLongPtr(sheet, DWLP_DLGPROC)) != SheetProc)
        sheet = (GetWindowLongPtr(sheet, GWL_STYLE) & WS_CHILD) ? GetParent(sheet) : nullptr;
    Sheet* s = sheet ? SheetOf(sheet) : nullptr;
    if (!s || s->pages.empty()) return false;
    int n = static_cast<int>(s->pages.size());
    int from = s->active;
    // Wraps around. Example: with 3 pages and page 2 active, Ctrl+Tab goes to 0 and Shift+Ctrl+Tab
    // to 1.
    int to = ((from < 0 ? 0 : from) + (GetKeyState(VK_SHIFT) < 0 ? n - 1 : 1)) % n;
    HWND old = from >= 0 ? s->pages[static_cast<size_t>(from)].hwnd : nullptr;
    HWND tab = s->tab;
    // A refused page change still consumes the key.
    if (!SetCurSel(sheet, to)) return true;
    // The focus does not stay behind on the page put away: the tabs take it.
    HWND focus = GetFocus();
    // Focus left inside the page just hidden moves to the tabs, so keys do not go to a hidden
    // control.
    if (old && focus && (focus == old || IsChild(old, focus)) && !IsWindowVisible(old) &&
        IsWindow(tab))
        SetFocus(tab);
    return true;
}
}  // namespace win::detail

namespace win {
std::vector<HWND> PropertySheetPages(HWND sheet) {
    std::vector<HWND> out;
    if (Sheet* s = IsWindow(sheet) ? SheetOf(sheet) : nullptr)
        for (const Page& p : s->pages) out.push_back(p.hwnd && IsWindow(p.hwnd) ? p.hwnd : nullptr);
    return out;
}
}  // namespace win
