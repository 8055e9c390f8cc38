/*
 * Wraps the Win32 toolbar and rebar common controls for a frame that lays out its own bars.
 * CToolBarResource reads a toolbar resource's image size and command list, and maps a command to
 * the index of its image. CToolBarExt creates a toolbar with styles that leave sizing to the
 * frame, and reads or changes buttons through messages. Because the control changes buttons only
 * by command, it rebuilds a button by deleting it and inserting it again at the same index.
 * CReBarExt hosts the toolbars as bands, gives each band a pointer to a name string it owns, and
 * finds bands by that name or by their child window.
 */
#include "shell/frame/bar_controls.h"

#include <algorithm>

#include "platform/res/formats.h"
#include "platform/res/resource.h"
#include "platform/win/dialog.h"

namespace {

// MFC-style control bars are laid out by the frame, never by themselves.
constexpr DWORD kBarControlStyles = CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
// In the packed style that GetButtonStyle returns, this bit marks a button whose state holds
// TBSTATE_WRAP; it sits just above the low byte, which holds fsStyle.
constexpr DWORD kWrapBit = 0x200;
// Band texts are cut to this many characters when set; GetBandText reads into a buffer one
// character longer so the text is terminated.
constexpr int kBandTextMax = 256;

LRESULT Send(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return SendMessage(h, msg, wp, lp);
}

}  // namespace

// ---- CToolBarResource ----

bool CToolBarResource::Load(UINT id, HINSTANCE module) {
    // Cleared first, so a failed load leaves no ids from an earlier resource.
    m_ids.clear();
    auto tb =
        res::ParseToolbar(res::FindResourceData(module, res::RT_TOOLBAR, static_cast<WORD>(id)));
    if (!tb) return false;
    m_width = tb->width;
    m_height = tb->height;
    m_ids = tb->ids;
    return true;
}

// Only nonzero ids take an image, because separators (id 0) have none. With ids {10, 0, 11},
// command 11 gives image 1; command 0 and unknown commands give -1.
int CToolBarResource::ImageIndexOf(UINT command) const {
    if (command == 0) return -1;
    int image = 0;
    for (WORD id : m_ids) {
        if (id == 0) continue;
        if (id == command) return image;
        ++image;
    }
    return -1;
}

// ---- CToolBarExt ----

bool CToolBarExt::Create(HWND parent, DWORD toolbarStyle, DWORD barStyle, UINT id) {
    InitCommonControls();
    m_barStyle = barStyle;
    // WS_VISIBLE follows CBRS_VISIBLE in the bar style; only the low 16 bits of toolbarStyle reach
    // the control, next to the frame-layout styles.
    DWORD style = WS_CHILD | (barStyle & CBRS_VISIBLE ? WS_VISIBLE : 0) | kBarControlStyles |
                  (toolbarStyle & 0xFFFF);
    return CreateEx(0, TOOLBARCLASSNAME, u"", style, RECT{0, 0, 0, 0}, parent, id);
}

bool CToolBarExt::LoadToolBar(UINT id) {
    // Fails when there is no window yet; a null module is passed to the resource loader.
    return GetSafeHwnd() && win::LoadToolbarResource(GetSafeHwnd(), nullptr, static_cast<WORD>(id));
}

int CToolBarExt::GetCount() const {
    return static_cast<int>(Send(GetSafeHwnd(), TB_BUTTONCOUNT));
}

UINT CToolBarExt::GetItemID(int index) const {
    TBBUTTON b;
    if (!Send(GetSafeHwnd(), TB_GETBUTTON, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return 0;
    // Separators report 0, as does an index the control rejects.
    return (b.fsStyle & TBSTYLE_SEP) ? 0 : static_cast<UINT>(b.idCommand);
}

int CToolBarExt::CommandToIndex(UINT id) const {
    return static_cast<int>(Send(GetSafeHwnd(), TB_COMMANDTOINDEX, id));
}

RECT CToolBarExt::GetItemRect(int index) const {
    RECT r{};
    Send(GetSafeHwnd(), TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

DWORD CToolBarExt::GetButtonStyle(int index) const {
    TBBUTTON b;
    if (!Send(GetSafeHwnd(), TB_GETBUTTON, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return 0;
    // Packs fsStyle into the low byte, the wrap state into kWrapBit and the other states into bits
    // 16–23. For example, TBSTYLE_DROPDOWN (0x08) with state ENABLED|WRAP (0x04|0x20) gives 0x08 |
    // 0x200 | 0x40000 = 0x40208.
    DWORD style = b.fsStyle | ((b.fsState & TBSTATE_WRAP) ? kWrapBit : 0);
    return style | (static_cast<DWORD>(b.fsState & ~TBSTATE_WRAP) << 16);
}

void CToolBarExt::SetButtonStyle(int index, DWORD style) {
    TBBUTTON b;
    if (!Send(GetSafeHwnd(), TB_GETBUTTON, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return;
    // The control changes buttons by command only: put the button back
    // in its place with the new style and state.
    WString label =
        b.iString > 0xFFFF ? WString(reinterpret_cast<const WChar*>(b.iString)) : WString();
    b.iString = label.empty() ? -1 : reinterpret_cast<intptr_t>(label.c_str());
    b.fsStyle = static_cast<BYTE>(style & 0xFF);
    // The inverse of GetButtonStyle's packing: the state comes from bits 16–23 without the wrap
    // bit, and the wrap bit comes from kWrapBit.
    b.fsState = static_cast<BYTE>(((style >> 16) & 0xFF & ~TBSTATE_WRAP) |
                                  ((style & kWrapBit) ? TBSTATE_WRAP : 0));
    // Deleting and reinserting at the same index keeps the button in its place.
    Send(GetSafeHwnd(), TB_DELETEBUTTON, static_cast<WPARAM>(index));
    Send(GetSafeHwnd(), TB_INSERTBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
}

int CToolBarExt::GetButtonImage(int index) const {
    TBBUTTON b;
    if (!Send(GetSafeHwnd(), TB_GETBUTTON, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return -1;
    return b.iBitmap;
}

void CToolBarExt::SetButtonInfo(int index, UINT id, int image) {
    TBBUTTON b;
    if (!Send(GetSafeHwnd(), TB_GETBUTTON, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return;
    // Keeps the label and the style but swaps in the new command and image, rebuilding the button
    // in the same way as SetButtonStyle.
    WString label =
        b.iString > 0xFFFF ? WString(reinterpret_cast<const WChar*>(b.iString)) : WString();
    b.iString = label.empty() ? -1 : reinterpret_cast<intptr_t>(label.c_str());
    b.idCommand = static_cast<int>(id);
    b.iBitmap = image;
    Send(GetSafeHwnd(), TB_DELETEBUTTON, static_cast<WPARAM>(index));
    Send(GetSafeHwnd(), TB_INSERTBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
}

bool CToolBarExt::SetButtonStyleBits(UINT indexOrCommand, DWORD clear, DWORD set) {
    // With the high bit set, the rest of the value is a command id and is turned into an index;
    // otherwise it is the index itself. For example, 0x80000000 | ID_HELP looks up the Help
    // button.
    int index = (indexOrCommand & 0x80000000u) ? CommandToIndex(indexOrCommand & 0x7FFFFFFFu)
                                               : static_cast<int>(indexOrCommand);
    // An unknown command yields -1 here and is refused, as is an index past the last button.
    if (index < 0 || index >= GetCount()) return false;
    DWORD old = GetButtonStyle(index);
    DWORD now = (old & ~clear) | set;
    // Rebuilds only on a real change, since SetButtonStyle deletes and reinserts the button.
    if (now != old) SetButtonStyle(index, now);
    return true;
}

void CToolBarExt::DeleteButtons(const UINT* commands) {
    // The array ends at a 0 entry, and a null array does nothing. Each command is looked up again
    // because every delete shifts the later indices; missing commands are skipped.
    for (; commands && *commands; ++commands) {
        int index = CommandToIndex(*commands);
        if (index >= 0) Send(GetSafeHwnd(), TB_DELETEBUTTON, static_cast<WPARAM>(index));
    }
}

SIZE CToolBarExt::GetButtonSize() const {
    LRESULT s = Send(GetSafeHwnd(), TB_GETBUTTONSIZE);
    // The width is in the low word and the height in the high word.
    return SIZE{LOWORD(s), HIWORD(s)};
}

int CToolBarExt::GetFixedHeight() const {
    // Across a vertical strip the bar is as wide as its widest button.
    int across = GetButtonSize().cy;
    // On a horizontal bar the result is the button height plus 2; on a vertical one it is the
    // widest of the button width and every item rectangle, plus 2.
    if (GetWindowLongPtr(GetSafeHwnd(), GWL_STYLE) & CCS_VERT) {
        across = GetButtonSize().cx;
        for (int i = 0; i < GetCount(); ++i) {
            RECT r = GetItemRect(i);
            across = std::max<int>(across, r.right - r.left);
        }
    }
    return across + 2;
}

bool CToolBarExt::IsVisible() const {
    return GetSafeHwnd() && (GetWindowLongPtr(GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE);
}

// ---- CReBarExt ----

CReBarExt::~CReBarExt() {
    // The rebar owns the band image list made by CreateImageList.
    if (m_images) ImageList_Destroy(m_images);
}

bool CReBarExt::Create(HWND parent, DWORD controlStyle, DWORD windowStyle, DWORD barStyle,
                       UINT id) {
    InitCommonControls();
    m_barStyle = barStyle;
    // The high word comes from windowStyle and the low word from controlStyle; the frame-layout
    // styles are always added.
    DWORD style = (windowStyle & 0xFFFF0000u) | kBarControlStyles | (controlStyle & 0xFFFF);
    return CreateEx(0, REBARCLASSNAME, u"", style, RECT{0, 0, 0, 0}, parent, id);
}

bool CReBarExt::CreateImageList() {
    // Replacing the list destroys the previous one, so only one is held.
    if (m_images) ImageList_Destroy(m_images);
    // At the screen's size, as the bars' own images (doubled at 192 dots
    // per inch).
    m_images = win::LoadScaledImageList(nullptr, MAKEINTRESOURCE(240), 7, 1, 0xBFBFBF);
    if (!m_images) return false;
    REBARINFO ri;
    ri.fMask = RBIM_IMAGELIST;
    ri.himl = m_images;
    // Hands the list to the rebar for band images.
    Send(GetSafeHwnd(), RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&ri));
    return true;
}

bool CReBarExt::IsVertical() const {
    return GetSafeHwnd() && (GetWindowLongPtr(GetSafeHwnd(), GWL_STYLE) & CCS_VERT);
}

bool CReBarExt::AddBar(CToolBarExt* bar, int image, int width, const WChar* text, UINT bandStyle,
                       const WChar* bandName) {
    if (!bar || !bar->GetSafeHwnd() || !GetSafeHwnd()) return false;
    // On a vertical rebar every button gets the wrap bit, so the buttons stack one per row.
    if (IsVertical())
        for (int i = 0; i < bar->GetCount(); ++i)
            bar->SetButtonStyleBits(static_cast<UINT>(i), 0, kWrapBit);
    // Each name sits behind a unique_ptr, so its address stays fixed as m_names grows; the band's
    // lParam points at it for FindBand.
    m_names.push_back(std::make_unique<WString>(bandName ? bandName : u""));
    REBARBANDINFO b;
    b.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_LPARAM;
    b.fStyle = bandStyle;
    b.hwndChild = bar->GetSafeHwnd();
    b.cyMinChild = static_cast<UINT>(bar->GetFixedHeight());
    b.lParam = reinterpret_cast<LPARAM>(m_names.back().get());
    // A negative image or a non-positive width leaves those fields out, and the control uses its
    // defaults.
    if (image >= 0) {
        b.fMask |= RBBIM_IMAGE;
        b.iImage = image;
    }
    if (width > 0) {
        b.fMask |= RBBIM_SIZE;
        b.cx = static_cast<UINT>(width);
    }
    WString shown;
    if (text) {
        // The shortened copy lives until the insert message below has been sent.
        shown = WString(text).substr(0, kBandTextMax);
        b.fMask |= RBBIM_TEXT;
        b.lpText = shown.data();
    }
    // Index -1 appends the band. On failure the name just pushed is dropped, so m_names holds no
    // entry without a band.
    if (!Send(GetSafeHwnd(), RB_INSERTBAND, static_cast<WPARAM>(-1),
              reinterpret_cast<LPARAM>(&b))) {
        m_names.pop_back();
        return false;
    }
    return true;
}

int CReBarExt::GetBandCount() const {
    return static_cast<int>(Send(GetSafeHwnd(), RB_GETBANDCOUNT));
}

// Returns the first band whose name matches; bands whose info cannot be read, or that have no name
// pointer, are skipped.
int CReBarExt::FindBand(WStringView name, bool caseSensitive) const {
    for (int i = 0; i < GetBandCount(); ++i) {
        REBARBANDINFO b;
        b.fMask = RBBIM_LPARAM;
        if (!Send(GetSafeHwnd(), RB_GETBANDINFO, static_cast<WPARAM>(i),
                  reinterpret_cast<LPARAM>(&b)))
            continue;
        const auto* bandName = reinterpret_cast<const WString*>(b.lParam);
        if (!bandName) continue;
        if (caseSensitive ? *bandName == name : text::EqualsNoCase(*bandName, name)) return i;
    }
    return -1;
}

// Returns -1 when no band hosts the child, which ShowBand and the style callers accept.
int CReBarExt::FindBandOf(HWND child) const {
    for (int i = 0; i < GetBandCount(); ++i) {
        REBARBANDINFO b;
        b.fMask = RBBIM_CHILD;
        if (Send(GetSafeHwnd(), RB_GETBANDINFO, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&b)) &&
            b.hwndChild == child)
            return i;
    }
    return -1;
}

bool CReBarExt::SetBandText(int index, const WChar* text) {
    if (index < 0) return false;
    // A null text sets an empty band text.
    WString shown = WString(text ? text : u"").substr(0, kBandTextMax);
    REBARBANDINFO b;
    b.fMask = RBBIM_TEXT;
    b.lpText = shown.data();
    return Send(GetSafeHwnd(), RB_SETBANDINFO, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&b)) != 0;
}

WString CReBarExt::GetBandText(int index) const {
    if (index < 0) return {};
    WChar buffer[kBandTextMax + 1] = {};
    REBARBANDINFO b;
    b.fMask = RBBIM_TEXT;
    b.lpText = buffer;
    b.cch = kBandTextMax + 1;
    if (!Send(GetSafeHwnd(), RB_GETBANDINFO, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return {};
    // A failed read returns an empty string, as does a band without text.
    return buffer;
}

UINT CReBarExt::GetBandStyle(int index) const {
    REBARBANDINFO b;
    b.fMask = RBBIM_STYLE;
    // A failed read yields style 0, which cannot be told apart from a band with no style bits.
    if (!Send(GetSafeHwnd(), RB_GETBANDINFO, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(&b)))
        return 0;
    return b.fStyle;
}

void CReBarExt::SetBandStyle(int index, UINT style) {
    REBARBANDINFO b;
    b.fMask = RBBIM_STYLE;
    b.fStyle = style;
    Send(GetSafeHwnd(), RB_SETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
}

void CReBarExt::ShowBand(int index, bool show) {
    // A negative index, such as FindBandOf's -1, is ignored.
    if (index >= 0) Send(GetSafeHwnd(), RB_SHOWBAND, static_cast<WPARAM>(index), show ? 1 : 0);
}
