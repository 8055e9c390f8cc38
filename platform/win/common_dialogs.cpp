// The file, colour and font dialogs as real windows, from the templates and
// texts of the platform's own resource module.
#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/res/resource.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/look.h"
#include "platform/win/menu_window.h"
#include "platform/win/msgbox.h"
#include "platform/win/theme.h"
#include "platform/win/window_impl.h"
#include "resources/zres.h"

namespace win::detail {

// The bytes returned here are parsed once by Module through FromLastingBytes, which keeps using
// them instead of copying them.
std::span<const uint8_t> PlatformResourceImage();  // generated from commdlg.rc

namespace {

// The module is built on the first call only, because a function-local static is initialised once,
// and later calls reuse it. The result can be null when the image does not parse, so every caller
// checks it.
const res::ResourceModule* Module() {
    static std::shared_ptr<res::ResourceModule> m = [] {
        auto image = PlatformResourceImage();
        return res::ResourceModule::FromLastingBytes(image.data(), image.size());
    }();
    return m.get();
}

// Gives an empty string both when the module is missing and when the id has no string, so callers
// never have to tell the two apart.
WString Text(UINT id) {
    return Module() ? Module()->LoadString(id).value_or(WString()) : WString();
}

// -1 when the template is missing or the dialog could not be made.
intptr_t RunTemplate(WORD id, HWND owner, DLGPROC proc, LPARAM param) {
    // Dialog templates are looked up as RT_DIALOG resources by numeric id. A missing module or
    // template makes the dialog fail as -1 before any window exists.
    const res::Resource* r = Module() ? Module()->Find(res::RT_DIALOG, id) : nullptr;
    if (!r) return -1;
    HWND top = owner;
    while (top && (GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
    // No instance handle is passed, because the template is in memory. The owner is the first
    // ancestor without WS_CHILD, since a modal dialog is owned by a top-level window and not by a
    // control. The return value is the one passed to EndDialog, or -1 if the dialog could not be
    // created.
    return DialogBoxIndirectParam(nullptr, r->data.data(), r->data.size(), top, proc, param);
}

// Ids that the template lacks are skipped, so one list of ids serves templates with fewer
// controls.
void Show(HWND dialog, int id, bool on) {
    if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

// ---- a colour swatch, optionally showing a text in a font ----
// WM_USER: wParam is the colour; WM_USER + 1: wParam is the font (not owned).
constexpr UINT kSetColour = WM_USER;
// The sample font handle is only stored by the swatch; FontDialog creates and deletes it.
constexpr UINT kSetFont = WM_USER + 1;

// Per-window state for one swatch control, found by its handle.
struct Swatch {
    COLORREF colour = 0;
    HFONT font = nullptr;
};
// The map is allocated once and never deleted, so it stays usable for windows destroyed late in
// shutdown. Entries are created by operator[] on first use and removed at WM_NCDESTROY.
std::map<HWND, Swatch>& Swatches() {
    static auto* m = new std::map<HWND, Swatch>;
    return *m;
}

// Paints one of two ways. With no window text it fills the sunken box with the colour. With text
// it draws that text centred in the colour, on the window background, in the given font.
LRESULT SwatchProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kSetColour:
            // operator[] creates the entry if this is the first message for the window, so the set
            // messages can arrive before any paint.
            Swatches()[h].colour = static_cast<COLORREF>(wp);
            InvalidateRect(h, nullptr, true);
            return 0;
        case kSetFont:
            Swatches()[h].font = reinterpret_cast<HFONT>(wp);
            InvalidateRect(h, nullptr, true);
            return 0;
        // WM_NCDESTROY is the last message a window gets, so erasing here cannot race a later
        // paint. The break still lets DefWindowProc finish the destruction.
        case WM_NCDESTROY:
            Swatches().erase(h);
            break;
        // Claiming the erase stops a flicker, because WM_PAINT covers the whole client area
        // itself.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            Swatch s = Swatches()[h];
            // BF_ADJUST shrinks r to the inside of the edge, so the fill below does not paint over
            // the border.
            DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            WString text = GetWindowTextString(h);
            if (text.empty()) {
                HBRUSH b = CreateSolidBrush(s.colour);
                FillRect(dc, &r, b);
                DeleteObject(b);
            } else {
                look::FillSys(dc, r, COLOR_WINDOW);
                // A null font, such as the one UpdateSample stores for an unreadable size, falls
                // back to the control font, so the sample text stays visible.
                HFONT old = SelectObject(dc, s.font ? s.font : look::ControlFont(h));
                look::Label(dc, text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true,
                            s.colour);
                // The previous font is selected back before EndPaint, so the DC does not keep a
                // font that the font dialog will delete later.
                SelectObject(dc, old);
            }
            EndPaint(h, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// ---- a grid of colour cells ----
// kSetColour with lParam a std::vector<COLORREF>* sets the cells; the
// messages below read and set the selected cell (-1: none). A pick by pen or
// arrow key sends WM_COMMAND with kGridPicked to the parent.
constexpr UINT kGetSelection = WM_USER + 2;
constexpr UINT kSetSelection = WM_USER + 3;
constexpr UINT kGetCell = WM_USER + 4;
constexpr UINT kSetCell = WM_USER + 5;
// The notification code placed in the high word of WM_COMMAND; the low word is the grid's control
// id.
constexpr WORD kGridPicked = 1;
// With eight columns, the 48 basic colours form six rows, and a 16-colour custom grid forms two.
constexpr int kGridColumns = 8;

// Cell colours plus the selected index; -1 means no cell is selected.
struct Grid {
    std::vector<COLORREF> cells;
    int selected = -1;
};
// Same lifetime rules as Swatches: one heap map keyed by handle, cleaned up at WM_NCDESTROY.
std::map<HWND, Grid>& Grids() {
    static auto* m = new std::map<HWND, Grid>;
    return *m;
}

// The client area is split into 8 columns and ceil(count / 8) rows, with at least one row. For
// example, a 160x60 area with 16 cells gives cells 20x30, so index 9 (column 1, row 1) is {20, 30,
// 40, 60). Integer division leaves the leftover pixels at the right and bottom outside every cell.
RECT CellRect(HWND h, int index) {
    RECT rc;
    GetClientRect(h, &rc);
    int count = static_cast<int>(Grids()[h].cells.size());
    int rows = std::max(1, (count + kGridColumns - 1) / kGridColumns);
    int cw = (rc.right - rc.left) / kGridColumns, ch = (rc.bottom - rc.top) / rows;
    int col = index % kGridColumns, row = index / kGridColumns;
    return RECT{col * cw, row * ch, col * cw + cw, row * ch + ch};
}

// Out-of-range indexes, including the slots under a short last row, are ignored. A valid pick
// repaints and notifies the parent synchronously, passing the grid's handle as lParam.
void Pick(HWND h, int index) {
    Grid& g = Grids()[h];
    if (index < 0 || index >= static_cast<int>(g.cells.size())) return;
    g.selected = index;
    InvalidateRect(h, nullptr, true);
    SendMessage(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), kGridPicked),
                reinterpret_cast<LPARAM>(h));
}

LRESULT GridProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kSetColour:
            // The vector is copied, so the sender may pass a local that dies after the call.
            // lParam must point to a real vector.
            Grids()[h].cells = *reinterpret_cast<const std::vector<COLORREF>*>(lp);
            InvalidateRect(h, nullptr, true);
            return 0;
        case kGetSelection:
            return Grids()[h].selected;
        case kSetSelection:
            // A WPARAM of -1 turns back into -1 here, which clears the selection. No range check
            // is done, and no notification is sent.
            Grids()[h].selected = static_cast<int>(wp);
            InvalidateRect(h, nullptr, true);
            return 0;
        case kGetCell: {
            const Grid& g = Grids()[h];
            // An unsigned wp rejects -1 as well as indexes too large, and both read as 0, which is
            // black.
            return wp < g.cells.size() ? static_cast<LRESULT>(g.cells[wp]) : 0;
        }
        case kSetCell: {
            Grid& g = Grids()[h];
            // An index outside the cells changes nothing, but the grid still repaints.
            if (wp < g.cells.size()) g.cells[wp] = static_cast<COLORREF>(lp);
            InvalidateRect(h, nullptr, true);
            return 0;
        }
        case WM_NCDESTROY:
            Grids().erase(h);
            break;
        case WM_GETDLGCODE:
            // Asking for the arrow keys keeps the dialog manager from using them to move focus, so
            // WM_KEYDOWN below receives them.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The focus rectangle is drawn in WM_PAINT only while the grid has focus, so any
            // change of focus needs a repaint.
            InvalidateRect(h, nullptr, true);
            break;
        case WM_LBUTTONDOWN: {
            SetFocus(h);
            // The int16_t casts keep negative coordinates negative, which the check before Pick
            // relies on.
            POINT p{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
            // The spare pixels at the right and bottom belong to the last cells.
            RECT first = CellRect(h, 0);
            int count = static_cast<int>(Grids()[h].cells.size());
            // Cell 0 starts at the origin, so its right and bottom edges are the cell width and
            // height. The floor of 1 avoids a division by zero when the grid is narrower than
            // eight pixels.
            int cw = std::max(1, static_cast<int>(first.right)),
                ch = std::max(1, static_cast<int>(first.bottom));
            int rows = (count + kGridColumns - 1) / kGridColumns;
            // Clamping puts clicks in the leftover pixels into the last column or row. For
            // example, with 20-pixel cells, x = 165 gives 8, which clamps to 7.
            int col = std::clamp(p.x / cw, 0, kGridColumns - 1),
                row = std::clamp(p.y / ch, 0, rows - 1);
            // Without this check, a negative coordinate would clamp to cell 0 and select it.
            if (p.x >= 0 && p.y >= 0) Pick(h, row * kGridColumns + col);
            return 0;
        }
        case WM_KEYDOWN: {
            int sel = Grids()[h].selected, count = static_cast<int>(Grids()[h].cells.size());
            // Left and right move by one cell, and up and down move by a whole row. For example,
            // from cell 3, Down goes to 11.
            int step = wp == VK_LEFT    ? -1
                       : wp == VK_RIGHT ? 1
                       : wp == VK_UP    ? -kGridColumns
                       : wp == VK_DOWN  ? kGridColumns
                                        : 0;
            // Other keys go on to DefWindowProc.
            if (!step) break;
            // With nothing selected, any arrow picks cell 0. Moves past either end are dropped: Up
            // from 3 gives -5, which is ignored. Left and right wrap between rows, so Left from 8
            // goes to 7.
            int next = sel < 0 ? 0 : sel + step;
            if (next >= 0 && next < count) Pick(h, next);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT rc;
            GetClientRect(h, &rc);
            look::FillSys(dc, rc, COLOR_BTNFACE);
            const Grid& g = Grids()[h];
            // The gap between a cell's edge and its well scales with the display, so the selection
            // frame and focus rectangle fit inside the cell.
            int inset = theme::Scale(2);
            for (size_t i = 0; i < g.cells.size(); ++i) {
                RECT c = CellRect(h, static_cast<int>(i));
                RECT well{c.left + inset, c.top + inset, c.right - inset, c.bottom - inset};
                if (static_cast<int>(i) == g.selected) {
                    // The chosen cell: a black frame just outside its well.
                    RECT f{well.left - 1, well.top - 1, well.right + 1, well.bottom + 1};
                    // The frame sits inside the inset gap, so it does not touch neighbouring
                    // cells.
                    FrameRect(dc, &f, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                    // Focus is shown only on the selected cell, so a focused grid with no
                    // selection shows no focus rectangle.
                    if (GetFocus() == h) look::Focus(dc, c);
                }
                // The well shrinks inside its sunken edge before it is filled, so the colour does
                // not cover the edge.
                DrawEdge(dc, &well, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
                HBRUSH b = CreateSolidBrush(g.cells[i]);
                FillRect(dc, &well, b);
                DeleteObject(b);
            }
            EndPaint(h, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// These class names give the template's swatch and grid controls the behaviour of the two
// procedures above. RunOnce calls this before each dialog.
void RegisterClasses() {
    RegisterSystemClass(u"ZnSwatch", SwatchProc, 0);
    RegisterSystemClass(u"ZnColorGrid", GridProc, 0);
}

// ---- file open and save ----

struct FileDialog {
    // Points to the caller's structure: its input fields are read at WM_INITDIALOG, and file and
    // nFilterIndex are written only on a successful OK.
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    // Each step down adds a backslash, so a non-root folder always starts with one.
    WString folder;  // device path without a trailing separator; empty: the root
    // Filled once at WM_INITDIALOG; its index matches the row index in the type combo box.
    std::vector<std::pair<WString, WString>> filters;  // description, patterns
    struct Entry {
        WString name;
        bool folder = false;
        // Marks the synthesised row that goes up one folder.
        bool up = false;
    };
    // Row i of the list box is entries[i], which is how selections are turned back into names.
    std::vector<Entry> entries;  // as listed
};

// With the root as an empty string, Join gives "\name", so paths keep one form. For example,
// "\docs" and "a.txt" give "\docs\a.txt".
WString Join(const WString& folder, const WString& name) {
    return folder + u"\\" + name;
}

// "\docs\a.txt" gives "\docs", and "\docs" gives the empty root. A path with no separator also
// gives the root.
WString Parent(const WString& path) {
    size_t slash = path.find_last_of(u'\\');
    return slash == WString::npos ? WString() : path.substr(0, slash);
}

bool IsFolder(const WString& path) {
    // The empty string stands for the root and counts as a folder without asking the file system.
    if (path.empty()) return true;
    uint32_t a = fs::GetFileAttributes(path);
    return a != fs::kInvalidAttributes && (a & fs::kAttrDirectory);
}

// The patterns are split at ';', and leading spaces are trimmed from each piece. Empty pieces are
// skipped. For example, "*.txt; *.md" tests "*.txt" and then "*.md". Because start may equal the
// size, a final empty piece is visited once, and then start passes the end.
bool MatchesAny(const WString& patterns, const WString& name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        if (end == WString::npos) end = patterns.size();
        WString p = patterns.substr(start, end - start);
        while (!p.empty() && p.front() == u' ') p.erase(p.begin());
        if (!p.empty() && fs::MatchesWildcard(p, name)) return true;
        start = end + 1;
    }
    return false;
}

void FillFiles(HWND dlg, FileDialog& d) {
    SetDlgItemText(dlg, IDC_ZN_FOLDER, d.folder.empty() ? u"\\" : d.folder.c_str());
    // With no filters, or no type selected, every file is listed.
    WString patterns = u"*";
    LRESULT type = SendDlgItemMessage(dlg, IDC_ZN_TYPE, CB_GETCURSEL, 0, 0);
    if (type >= 0 && static_cast<size_t>(type) < d.filters.size())
        patterns = d.filters[static_cast<size_t>(type)].second;
    std::vector<FileDialog::Entry> folders, files;
    fs::FindData fd;
    // Everything is enumerated, and the patterns are applied only to files, so folders always
    // appear for navigation. If enumeration fails, the list holds at most the up row.
    if (fs::FindHandle* f = fs::FindFirstFile(Join(d.folder, u"*"), &fd)) {
        do {
            // The file system's own "." and ".." are dropped; a synthesised up row replaces ".."
            // below the root.
            if (fd.fileName == u"." || fd.fileName == u"..") continue;
            if (fd.attributes & fs::kAttrDirectory)
                folders.push_back({fd.fileName, true, false});
            else if (MatchesAny(patterns, fd.fileName))
                files.push_back({fd.fileName, false, false});
        } while (fs::FindNextFile(f, &fd));
        fs::FindClose(f);
    }
    // Names are compared case-insensitively, and names equal in that sense fall back to code-unit
    // order, so the sort is fully deterministic. For example, "A" sorts before "a".
    auto byName = [](const FileDialog::Entry& a, const FileDialog::Entry& b) {
        int c = text::CompareNoCase(a.name, b.name);
        return c ? c < 0 : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    d.entries.clear();
    // Folders come before files, each group sorted, with the up row first except at the root.
    if (!d.folder.empty()) d.entries.push_back({u"..", true, true});
    d.entries.insert(d.entries.end(), folders.begin(), folders.end());
    d.entries.insert(d.entries.end(), files.begin(), files.end());
    HWND list = GetDlgItem(dlg, IDC_ZN_FILES);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // Rows are matched to entries by index, so the list box must keep the order in which strings
    // are added.
    for (const auto& e : d.entries) {
        // Folders are shown in brackets. The up row's text comes from the resource strings.
        WString shown = e.up ? Text(IDS_ZN_UP) : e.folder ? u"[" + e.name + u"]" : e.name;
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
}

// No existence check is made here; a folder that cannot be enumerated just shows an empty list.
void EnterFolder(HWND dlg, FileDialog& d, const WString& folder) {
    d.folder = folder;
    FillFiles(dlg, d);
}

// OK: a folder is entered; a file is checked as the flags ask and chosen.
void AcceptFile(HWND dlg, FileDialog& d) {
    WString name = GetDlgItemTextString(dlg, IDC_ZN_NAME);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    while (!name.empty() && name.front() == u' ') name.erase(name.begin());
    LRESULT sel = SendDlgItemMessage(dlg, IDC_ZN_FILES, LB_GETCURSEL, 0, 0);
    // An empty field opens the selected folder row, if there is one. With a file row, or no row
    // selected, OK does nothing.
    if (name.empty()) {
        if (sel >= 0 && static_cast<size_t>(sel) < d.entries.size() &&
            d.entries[static_cast<size_t>(sel)].folder) {
            const auto& e = d.entries[static_cast<size_t>(sel)];
            EnterFolder(dlg, d, e.up ? Parent(d.folder) : Join(d.folder, e.name));
        }
        return;
    }
    // A typed ".." goes up one folder; at the root, Parent leaves the root unchanged.
    if (name == u"..") {
        EnterFolder(dlg, d, Parent(d.folder));
        SetDlgItemText(dlg, IDC_ZN_NAME, u"");
        return;
    }
    // A leading backslash makes the name absolute; otherwise it is relative to the current folder.
    // For example, "sub\" in "\docs" becomes "\docs\sub\" and then "\docs\sub".
    WString full = name.front() == u'\\' ? name : Join(d.folder, name);
    while (full.size() > 1 && full.back() == u'\\') full.pop_back();
    if (full == u"\\") full.clear();
    // Typing a folder's name moves into that folder instead of choosing it.
    if (IsFolder(full)) {
        EnterFolder(dlg, d, full);
        SetDlgItemText(dlg, IDC_ZN_NAME, u"");
        return;
    }
    OPENFILENAME& ofn = *d.ofn;
    // Saving adds the default extension only when the last path segment has no dot. For example,
    // "\v1.2\report" becomes "\v1.2\report.txt" with defExt "txt", because that dot lies before
    // the last slash; "\docs\a.tar" is left as it is.
    if (d.save && !ofn.defExt.empty()) {
        size_t slash = full.find_last_of(u'\\'), dot = full.find_last_of(u'.');
        if (dot == WString::npos || (slash != WString::npos && dot < slash))
            full += u"." + ofn.defExt;
    }
    WString caption = GetWindowTextString(dlg);
    // Saving always needs the parent folder to exist; opening needs it only when one of the two
    // flags is set.
    if ((d.save || (ofn.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST))) &&
        !IsFolder(Parent(full))) {
        // The parent path is inserted into the resource message text.
        WString t = res::FormatMessageText(Text(IDS_ZN_PATH_NOT_FOUND), {Parent(full)});
        MessageBox(dlg, t.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool exists = fs::Exists(full);
    // A missing file stops an open only when OFN_FILEMUSTEXIST is set.
    if (!d.save && (ofn.flags & OFN_FILEMUSTEXIST) && !exists) {
        WString t = res::FormatMessageText(Text(IDS_ZN_FILE_NOT_FOUND), {full});
        MessageBox(dlg, t.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Answering anything but Yes keeps the dialog open, with the name unchanged.
    if (d.save && (ofn.flags & OFN_OVERWRITEPROMPT) && exists) {
        WString t = res::FormatMessageText(Text(IDS_ZN_REPLACE), {full});
        if (MessageBox(dlg, t.c_str(), caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    // The full device path, not just the typed name, goes back to the caller.
    ofn.file = full;
    LRESULT type = SendDlgItemMessage(dlg, IDC_ZN_TYPE, CB_GETCURSEL, 0, 0);
    // nFilterIndex is 1-based. With no selection, CB_GETCURSEL returns a negative value and the
    // caller's index is left as it was.
    if (type >= 0) ofn.nFilterIndex = static_cast<DWORD>(type + 1);
    EndDialog(dlg, IDOK);
}

// Set by RunOnce only while the modal loop runs. Messages that arrive when it is null are left to
// the dialog manager.
FileDialog* g_file = nullptr;

// Input from ofn is read once at WM_INITDIALOG. After that, the list, type combo and name field
// drive FillFiles and AcceptFile.
intptr_t FileProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    FileDialog* d = g_file;
    if (!d) return 0;
    switch (msg) {
        case WM_INITDIALOG: {
            OPENFILENAME& ofn = *d->ofn;
            WString title =
                ofn.title.empty() ? Text(d->save ? IDS_ZN_SAVE_AS : IDS_ZN_OPEN) : ofn.title;
            SetWindowText(dlg, title.c_str());
            // The filter: description and pattern pairs, each ended by a zero.
            size_t i = 0;
            // The filter is parsed as description and pattern pairs. For example,
            // "Text\0*.txt\0All\0*\0\0" gives two pairs. Parsing stops at an empty description,
            // such as the final double zero, or when no terminator follows a description. A last
            // pattern without a zero runs to the end of the string.
            while (i < ofn.filter.size()) {
                size_t a = ofn.filter.find(u'\0', i);
                if (a == WString::npos || a == i) break;
                size_t b = ofn.filter.find(u'\0', a + 1);
                if (b == WString::npos) b = ofn.filter.size();
                d->filters.emplace_back(ofn.filter.substr(i, a - i),
                                        ofn.filter.substr(a + 1, b - a - 1));
                i = b + 1;
            }
            for (const auto& f : d->filters)
                SendDlgItemMessage(dlg, IDC_ZN_TYPE, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(f.first.c_str()));
            if (!d->filters.empty()) {
                // nFilterIndex is 1-based. Zero, or an index past the list, selects the first
                // filter.
                DWORD index = ofn.nFilterIndex ? ofn.nFilterIndex - 1 : 0;
                if (index >= d->filters.size()) index = 0;
                SendDlgItemMessage(dlg, IDC_ZN_TYPE, CB_SETCURSEL, index, 0);
            }
            // The folder: the initial one, else that of the given name, else
            // the documents folder; the root when none of them exists.
            WString name = ofn.file;
            WString folder = ofn.initialDir;
            size_t slash = name.find_last_of(u'\\');
            if (slash != WString::npos) {
                // initialDir takes precedence; the directory part of ofn.file is used only without
                // it. In both cases, the name field gets just the last segment. For example,
                // "\docs\a.txt" with no initialDir gives the folder "\docs" and the name "a.txt".
                if (folder.empty()) folder = name.substr(0, slash);
                name = name.substr(slash + 1);
            }
            if (folder.empty()) folder = fs::GetDocumentsFolder();
            while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
            // Trailing separators are removed and a leading one is added, so "docs\" becomes
            // "\docs", the form that Join and Parent expect.
            if (!folder.empty() && folder.front() != u'\\') folder = u"\\" + folder;
            // A folder that does not exist falls back to the root, not to an error.
            if (!IsFolder(folder)) folder.clear();
            SetDlgItemText(dlg, IDC_ZN_NAME, name.c_str());
            // Must follow the type combo setup, because FillFiles reads its selection to choose
            // the patterns.
            EnterFolder(dlg, *d, folder);
            // The suggested name is selected, so that typing replaces it.
            SetFocus(GetDlgItem(dlg, IDC_ZN_NAME));
            SendDlgItemMessage(dlg, IDC_ZN_NAME, EM_SETSEL, 0, -1);
            // Returning 0 tells the dialog manager that focus has been set here, so it keeps the
            // name field focused.
            return 0;
        }
        case WM_COMMAND: {
            WORD id = LOWORD(wp), code = HIWORD(wp);
            if (id == IDOK) {
                // AcceptFile may keep the dialog open, for example after entering a folder or
                // showing an error.
                AcceptFile(dlg, *d);
                return 1;
            }
            if (id == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return 1;
            }
            if (id == IDC_ZN_TYPE && code == CBN_SELCHANGE) {
                // A new file type means new patterns, so the current folder is listed again.
                FillFiles(dlg, *d);
                return 1;
            }
            if (id == IDC_ZN_FILES && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
                LRESULT sel = SendDlgItemMessage(dlg, IDC_ZN_FILES, LB_GETCURSEL, 0, 0);
                if (sel < 0 || static_cast<size_t>(sel) >= d->entries.size()) return 1;
                // A copy is taken, because EnterFolder rebuilds entries, and a reference would
                // dangle.
                const auto e = d->entries[static_cast<size_t>(sel)];
                if (code == LBN_SELCHANGE) {
                    // Selecting a file copies its name into the field; folder rows leave the field
                    // alone.
                    if (!e.folder) SetDlgItemText(dlg, IDC_ZN_NAME, e.name.c_str());
                } else if (e.folder) {
                    EnterFolder(dlg, *d, e.up ? Parent(d->folder) : Join(d->folder, e.name));
                } else {
                    // AcceptFile reads the name field, which the selection change has already
                    // filled with this file.
                    AcceptFile(dlg, *d);
                }
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---- colour ----

// The basic colours: eight hues in five shades, and a row of greys.
std::vector<COLORREF> BasicColours() {
    // The eight hues give the eight columns, and each lightness level is one row of the grid.
    static const int hues[kGridColumns] = {0, 30, 60, 120, 180, 210, 240, 300};
    static const double lightness[5] = {0.85, 0.7, 0.5, 0.35, 0.2};
    std::vector<COLORREF> out;
    for (double l : lightness) {
        for (int hue : hues) {
            // This is the standard HSL-to-RGB conversion at full saturation. c is the chroma, x
            // the second-largest component, and m lifts all three to the lightness. For example, l
            // = 0.5 and hue 30 give c = 1, x = 0.5 and m = 0, so the result is (255, 128, 0).
            double c = (1 - std::fabs(2 * l - 1)), hp = hue / 60.0;
            double x = c * (1 - std::fabs(std::fmod(hp, 2) - 1)), m = l - c / 2;
            double r = 0, g = 0, b = 0;
            if (hp < 1)
                r = c, g = x;
            else if (hp < 2)
                r = x, g = c;
            else if (hp < 3)
                g = c, b = x;
            else if (hp < 4)
                g = x, b = c;
            else if (hp < 5)
                r = x, b = c;
            else
                r = c, b = x;
            // t + m stays within 0 to 1, so rounding gives 0 to 255. For example, l = 0.85 and hue
            // 0 give c = 0.3 and m = 0.7, so the result is (255, 179, 179).
            auto v = [m](double t) { return static_cast<BYTE>(std::lround((t + m) * 255)); };
            out.push_back(RGB(v(r), v(g), v(b)));
        }
    }
    static const BYTE greys[kGridColumns] = {0, 64, 96, 128, 160, 192, 224, 255};
    // 40 hue cells plus 8 greys make 48 cells, exactly six rows.
    for (BYTE g : greys) out.push_back(RGB(g, g, g));
    return out;
}

// Holds the colour shown so far, which reaches the caller only on OK.
struct ColorDialog {
    CHOOSECOLOR* cc = nullptr;
    COLORREF current = 0;
    // Writing the fields raises EN_CHANGE, and this flag stops ColorProc from reading them back
    // halfway through.
    bool filling = false;  // the fields are being set from a pick
};
ColorDialog* g_color = nullptr;

void ShowColour(HWND dlg, ColorDialog& d, bool fields) {
    SendDlgItemMessage(dlg, IDC_ZN_SWATCH, kSetColour, d.current, 0);
    // When the change comes from the fields themselves, they are not rewritten, so typing is not
    // disturbed.
    if (!fields) return;
    d.filling = true;
    SetDlgItemInt(dlg, IDC_ZN_RED, GetRValue(d.current), false);
    SetDlgItemInt(dlg, IDC_ZN_GREEN, GetGValue(d.current), false);
    SetDlgItemInt(dlg, IDC_ZN_BLUE, GetBValue(d.current), false);
    d.filling = false;
}

// Empty or non-numeric text reads as 0, and values above 255 clamp to 255. With the three-digit
// limit, the most that can be typed is 999, which reads as 255. The clamped value is not written
// back to the field.
int Channel(HWND dlg, int id) {
    BOOL ok = false;
    UINT v = GetDlgItemInt(dlg, id, &ok, false);
    return ok ? static_cast<int>(std::min<UINT>(v, 255)) : 0;
}

intptr_t ColorProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    ColorDialog* d = g_color;
    if (!d) return 0;
    switch (msg) {
        case WM_INITDIALOG: {
            CHOOSECOLOR& cc = *d->cc;
            auto basic = BasicColours();
            // The custom grid gets as many cells as custColors holds, in the same order.
            std::vector<COLORREF> custom(std::begin(cc.custColors), std::end(cc.custColors));
            // The grids copy the vectors, so these locals can end with WM_INITDIALOG.
            SendDlgItemMessage(dlg, IDC_ZN_BASIC, kSetColour, 0, reinterpret_cast<LPARAM>(&basic));
            SendDlgItemMessage(dlg, IDC_ZN_CUSTOM, kSetColour, 0,
                               reinterpret_cast<LPARAM>(&custom));
            // Only the low 24 bits, the RGB part, are kept. Without CC_RGBINIT, the dialog starts
            // at black.
            d->current = (cc.flags & CC_RGBINIT) ? cc.rgbResult & 0xFFFFFF : 0;
            // Only the basic grid is searched for the starting colour. Setting the selection sends
            // no kGridPicked notification.
            auto at = std::find(basic.begin(), basic.end(), d->current);
            if (at != basic.end())
                SendDlgItemMessage(dlg, IDC_ZN_BASIC, kSetSelection, at - basic.begin(), 0);
            for (int id : {IDC_ZN_RED, IDC_ZN_GREEN, IDC_ZN_BLUE})
                SendDlgItemMessage(dlg, id, EM_LIMITTEXT, 3, 0);
            // The fields for red, green and blue only when fully open.
            bool full = cc.flags & CC_FULLOPEN;
            // Both the three controls starting at IDC_ZN_RGB_FIRST and the fields with the Add
            // button are hidden unless CC_FULLOPEN is set.
            for (int id = IDC_ZN_RGB_FIRST; id < IDC_ZN_RGB_FIRST + 3; ++id) Show(dlg, id, full);
            for (int id : {IDC_ZN_RED, IDC_ZN_GREEN, IDC_ZN_BLUE, IDC_ZN_ADD_CUSTOM})
                Show(dlg, id, full);
            // The fields are filled even when hidden, so they match the current colour.
            ShowColour(dlg, *d, true);
            SetFocus(GetDlgItem(dlg, IDC_ZN_BASIC));
            // Returning 0 keeps the focus just given to the basic grid.
            return 0;
        }
        case WM_COMMAND: {
            WORD id = LOWORD(wp), code = HIWORD(wp);
            if ((id == IDC_ZN_BASIC || id == IDC_ZN_CUSTOM) && code == kGridPicked) {
                HWND grid = GetDlgItem(dlg, id);
                LRESULT sel = SendMessage(grid, kGetSelection, 0, 0);
                // A sel of -1 would read as black, but Pick has just set a valid selection.
                d->current = static_cast<COLORREF>(SendMessage(grid, kGetCell, sel, 0));
                // One chosen cell across both grids, except the custom slot
                // that Add fills.
                if (id == IDC_ZN_BASIC)
                    SendDlgItemMessage(dlg, IDC_ZN_CUSTOM, kSetSelection, static_cast<WPARAM>(-1),
                                       0);
                else
                    SendDlgItemMessage(dlg, IDC_ZN_BASIC, kSetSelection, static_cast<WPARAM>(-1),
                                       0);
                ShowColour(dlg, *d, true);
                return 1;
            }
            if ((id == IDC_ZN_RED || id == IDC_ZN_GREEN || id == IDC_ZN_BLUE) &&
                code == EN_CHANGE && !d->filling) {
                d->current = RGB(Channel(dlg, IDC_ZN_RED), Channel(dlg, IDC_ZN_GREEN),
                                 Channel(dlg, IDC_ZN_BLUE));
                ShowColour(dlg, *d, false);
                return 1;
            }
            if (id == IDC_ZN_ADD_CUSTOM) {
                // Into the chosen custom slot, else the first one.
                LRESULT slot = SendDlgItemMessage(dlg, IDC_ZN_CUSTOM, kGetSelection, 0, 0);
                // With no custom slot selected, Add writes to slot 0 and then selects it.
                if (slot < 0) slot = 0;
                SendDlgItemMessage(dlg, IDC_ZN_CUSTOM, kSetCell, static_cast<WPARAM>(slot),
                                   d->current);
                SendDlgItemMessage(dlg, IDC_ZN_CUSTOM, kSetSelection, static_cast<WPARAM>(slot), 0);
                return 1;
            }
            if (id == IDOK) {
                // Nothing is written to cc before this point, so Cancel leaves the caller's
                // colours as they were.
                d->cc->rgbResult = d->current;
                // Reads back every custom cell, including any changed by Add; indexes past the
                // grid's cells read as black.
                for (int i = 0; i < 16; ++i)
                    d->cc->custColors[i] = static_cast<COLORREF>(
                        SendDlgItemMessage(dlg, IDC_ZN_CUSTOM, kGetCell, i, 0));
                EndDialog(dlg, IDOK);
                return 1;
            }
            if (id == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---- font ----

const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Index i matches row i of the text colour combo box, whose names come from the string ids
// IDS_ZN_COLOR_NAMES + i.
const COLORREF kTextColours[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The sample font is owned here. UpdateSample replaces it, and WM_DESTROY deletes it.
struct FontDialog {
    CHOOSEFONT* cf = nullptr;
    HFONT sample = nullptr;
};
// Set by RunOnce only for the life of the modal loop, like g_file.
FontDialog* g_font = nullptr;

// This callback adds each non-empty family name once, in the order enumeration gives them.
// Returning nonzero continues the enumeration.
int CollectFace(const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<WString>*>(param);
    WString face = lf->lfFaceName;
    if (!face.empty() && std::find(faces->begin(), faces->end(), face) == faces->end())
        faces->push_back(face);
    return 1;
}

int ScreenDpi() {
    const int dpi = gdi::GetScreenMetrics().logPixelsY;
    // A missing or zero resolution falls back to 96, which also keeps the divisions in FontProc
    // safe.
    return dpi > 0 ? dpi : 96;
}

// The size field in points: a whole number from 1 to 999, else 0.
int ChosenPoints(HWND dlg) {
    WString t = GetDlgItemTextString(dlg, IDC_ZN_SIZE);
    LRESULT sel = SendDlgItemMessage(dlg, IDC_ZN_SIZE, CB_GETCURSEL, 0, 0);
    // An empty field with a list selection uses that size. Otherwise the text is parsed: "12"
    // gives 12, "1000" gives 0 because v is already 100 when the fourth digit comes, and "12pt"
    // gives 0. "0", or an empty field with no selection, also gives 0.
    if (t.empty() && sel >= 0) return kFontSizes[sel];
    int v = 0;
    for (WChar c : t) {
        if (c < u'0' || c > u'9' || v > 99) return 0;
        v = v * 10 + (c - u'0');
    }
    return v;
}

LOGFONT ChosenFont(HWND dlg, FontDialog& d, int points) {
    // Starting from the caller's LOGFONT keeps fields that the dialog does not edit, such as the
    // character set.
    LOGFONT lf = d.cf->lpLogFont ? *d.cf->lpLogFont : LOGFONT{};
    WString face = GetDlgItemTextString(dlg, IDC_ZN_FACE);
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), 0);
    // The name is zero-filled, then at most LF_FACESIZE - 1 characters are copied, so it always
    // ends in a terminator.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    LRESULT style = SendDlgItemMessage(dlg, IDC_ZN_STYLE, CB_GETCURSEL, 0, 0);
    // Style rows 0 to 3 are regular, italic, bold and bold italic, the order FontProc adds them
    // in. No selection (-1) means regular.
    lf.lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style == 1 || style == 3) ? 1 : 0;
    // A negative height asks for the character height in pixels, rounded to the nearest pixel. For
    // example, 10 points at 96 dpi gives (960 + 36) / 72 = 13, so the height is -13.
    lf.lfHeight = -((points * ScreenDpi() + 36) / 72);
    lf.lfWidth = 0;
    // Without CF_EFFECTS, strikeout and underline keep the caller's values.
    if (d.cf->flags & CF_EFFECTS) {
        lf.lfStrikeOut = IsDlgButtonChecked(dlg, IDC_ZN_STRIKEOUT) == BST_CHECKED;
        lf.lfUnderline = IsDlgButtonChecked(dlg, IDC_ZN_UNDERLINE) == BST_CHECKED;
    }
    return lf;
}

COLORREF ChosenTextColour(HWND dlg) {
    LRESULT i = SendDlgItemMessage(dlg, IDC_ZN_TEXT_COLOR, CB_GETCURSEL, 0, 0);
    // With no row selected, the text colour is black.
    return i >= 0 && i < 16 ? kTextColours[i] : 0;
}

void UpdateSample(HWND dlg, FontDialog& d) {
    int points = ChosenPoints(dlg);
    HFONT old = d.sample;
    d.sample = nullptr;
    if (points > 0) {
        LOGFONT lf = ChosenFont(dlg, d, points);
        // A size of 0 gives a null font, which the swatch replaces with the control font.
        d.sample = CreateFontIndirect(&lf);
    }
    SendDlgItemMessage(dlg, IDC_ZN_SAMPLE, kSetFont, reinterpret_cast<WPARAM>(d.sample), 0);
    SendDlgItemMessage(dlg, IDC_ZN_SAMPLE, kSetColour,
                       (d.cf->flags & CF_EFFECTS) ? ChosenTextColour(dlg) : 0, 0);
    // The old font is deleted only after the swatch has been given the new one, so it never paints
    // with a deleted handle.
    if (old) DeleteObject(old);
}

intptr_t FontProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    FontDialog* d = g_font;
    if (!d) return 0;
    switch (msg) {
        case WM_INITDIALOG: {
            CHOOSEFONT& cf = *d->cf;
            std::vector<WString> faces;
            HDC screen = GetDC(nullptr);
            // Passing a null family name lists one entry per font family on the screen DC.
            EnumFontFamilies(screen, nullptr, CollectFace, reinterpret_cast<LPARAM>(&faces));
            ReleaseDC(nullptr, screen);
            HWND face = GetDlgItem(dlg, IDC_ZN_FACE);
            for (const auto& f : faces)
                SendMessage(face, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
            for (UINT s : {IDS_ZN_REGULAR, IDS_ZN_ITALIC, IDS_ZN_BOLD, IDS_ZN_BOLD_ITALIC}) {
                WString t = Text(s);
                SendDlgItemMessage(dlg, IDC_ZN_STYLE, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(t.c_str()));
            }
            for (int s : kFontSizes) {
                WString t = text::IntToText(s);
                SendDlgItemMessage(dlg, IDC_ZN_SIZE, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(t.c_str()));
            }
            // Sixteen names from consecutive string ids, matching kTextColours.
            for (UINT i = 0; i < 16; ++i) {
                WString t = Text(IDS_ZN_COLOR_NAMES + i);
                SendDlgItemMessage(dlg, IDC_ZN_TEXT_COLOR, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(t.c_str()));
            }
            // Start from the caller's font when asked to.
            LOGFONT lf{};
            // The caller's font is used only when the flag is set and the pointer is present;
            // otherwise lf stays zeroed and gives the defaults below.
            bool init = (cf.flags & CF_INITTOLOGFONTSTRUCT) && cf.lpLogFont;
            if (init) lf = *cf.lpLogFont;
            // A start index of -1 searches the whole list for the exact name. A face that is not
            // found selects the first one.
            LRESULT at = init ? SendMessage(face, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(lf.lfFaceName))
                              : CB_ERR;
            SendMessage(face, CB_SETCURSEL, at >= 0 ? at : 0, 0);
            // A weight of 600 or more counts as bold, so semibold faces start as bold.
            int style = (lf.lfWeight >= 600 ? 2 : 0) + (lf.lfItalic ? 1 : 0);
            SendDlgItemMessage(dlg, IDC_ZN_STYLE, CB_SETCURSEL, style, 0);
            // iPointSize is in tenths of a point and rounds to the nearest point, so 125 gives 13.
            // Otherwise the point size comes from the pixel height: a height of -13 at 96 dpi
            // gives (936 + 48) / 96 = 10.
            int points =
                cf.iPointSize > 0 ? (cf.iPointSize + 5) / 10
                : init && lf.lfHeight
                    ? (std::abs(static_cast<int>(lf.lfHeight)) * 72 + ScreenDpi() / 2) / ScreenDpi()
                    : 10;
            WString pt = text::IntToText(points);
            // Only the text is set, with no list selection, so ChosenPoints parses it.
            SetDlgItemText(dlg, IDC_ZN_SIZE, pt.c_str());
            CheckDlgButton(dlg, IDC_ZN_STRIKEOUT, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dlg, IDC_ZN_UNDERLINE, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
            auto colour = std::find(std::begin(kTextColours), std::end(kTextColours),
                                    cf.rgbColors & 0xFFFFFF);
            SendDlgItemMessage(dlg, IDC_ZN_TEXT_COLOR, CB_SETCURSEL,
                               colour == std::end(kTextColours) ? 0 : colour - kTextColours, 0);
            bool effects = cf.flags & CF_EFFECTS;
            // The controls from IDC_ZN_EFFECTS through IDC_ZN_TEXT_COLOR are hidden without
            // CF_EFFECTS, but their states are still set above.
            for (int id = IDC_ZN_EFFECTS; id <= IDC_ZN_TEXT_COLOR; ++id) Show(dlg, id, effects);
            WString sample = Text(IDS_ZN_SAMPLE);
            // Giving the sample text switches the swatch into text mode.
            SetDlgItemText(dlg, IDC_ZN_SAMPLE, sample.c_str());
            UpdateSample(dlg, *d);
            SetFocus(face);
            // Returning 0 keeps the focus just given to the face list.
            return 0;
        }
        case WM_COMMAND: {
            WORD id = LOWORD(wp), code = HIWORD(wp);
            if (id == IDOK) {
                int points = ChosenPoints(dlg);
                // Only the size can be invalid here. The face and style fall back in ChosenFont.
                if (points <= 0) {
                    // Not a size: stay, with the field ready for another.
                    MessageBeep(MB_OK);
                    SetFocus(GetDlgItem(dlg, IDC_ZN_SIZE));
                    return 1;
                }
                *d->cf->lpLogFont = ChosenFont(dlg, *d, points);
                // The point size is stored in tenths of a point, as iPointSize expects.
                d->cf->iPointSize = points * 10;
                if (d->cf->flags & CF_EFFECTS) d->cf->rgbColors = ChosenTextColour(dlg);
                EndDialog(dlg, IDOK);
                return 1;
            }
            if (id == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return 1;
            }
            if (id == IDC_ZN_SIZE && code == CBN_SELCHANGE) {
                // The field follows the list before the sample is made.
                LRESULT sel = SendDlgItemMessage(dlg, IDC_ZN_SIZE, CB_GETCURSEL, 0, 0);
                // During CBN_SELCHANGE the edit part still holds the old text, so the new size is
                // copied in first; otherwise ChosenPoints would read the previous value.
                if (sel >= 0) {
                    WString t = text::IntToText(kFontSizes[sel]);
                    SetDlgItemText(dlg, IDC_ZN_SIZE, t.c_str());
                }
            }
            // Any selection or edit change in a combo box, including the size case above, and
            // either check box rebuilds the sample.
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE || id == IDC_ZN_STRIKEOUT ||
                id == IDC_ZN_UNDERLINE) {
                UpdateSample(dlg, *d);
                return 1;
            }
            return 0;
        }
        case WM_DESTROY:
            if (d->sample) {
                // The swatch is detached before the font is deleted, so it never holds a freed
                // handle.
                SendDlgItemMessage(dlg, IDC_ZN_SAMPLE, kSetFont, 0, 0);
                DeleteObject(d->sample);
                d->sample = nullptr;
            }
            return 0;
        default:
            return 0;
    }
}

// The slot is the global that the dialog procedure reads, and state lives on the caller's stack
// for the whole modal run.
template <typename T>
bool RunOnce(T*& slot, T& state, WORD id, HWND owner, DLGPROC proc) {
    // A second dialog of the same kind, opened while one is still running, returns false as if it
    // had been cancelled.
    if (slot) return false;  // one of each kind at a time
    RegisterClasses();
    // The slot must be set before the dialog is created, because WM_INITDIALOG arrives inside
    // RunTemplate.
    slot = &state;
    intptr_t r = RunTemplate(id, owner, proc, 0);
    slot = nullptr;
    // Creation failure (-1) and Cancel both give false.
    return r == IDOK;
}

}  // namespace

bool RunFileDialog(OPENFILENAME& ofn, bool save) {
    FileDialog d;
    d.ofn = &ofn;
    d.save = save;
    // The dialog reads and writes ofn in place, and only OK changes it.
    return RunOnce(g_file, d, IDD_ZN_FILE, ofn.hwndOwner, FileProc);
}

bool RunColorDialog(CHOOSECOLOR& cc) {
    ColorDialog d;
    d.cc = &cc;
    // cc changes only when the user presses OK.
    return RunOnce(g_color, d, IDD_ZN_COLOR, cc.hwndOwner, ColorProc);
}

bool RunFontDialog(CHOOSEFONT& cf) {
    FontDialog d;
    d.cf = &cf;
    // The chosen font is written through lpLogFont only when the user presses OK.
    return RunOnce(g_font, d, IDD_ZN_FONT, cf.hwndOwner, FontProc);
}

}  // namespace win::detail
