/*
 * Runs the program's main window. OnCreate builds the status bar and the command bars in a fixed
 * order, and the bars reach the frame back through CFrameBarsHost. Commands are routed either to
 * the frame's own handlers or on to the bars. Messages from extensions are answered with pointers
 * to static service functions for coordinate conversion and the colour and font pickers. A single
 * global pointer to the frame lets the static callbacks reach it. The status bar has four panes:
 * pane 0 stretches, pane 2 shows the scale and pane 3 a mode letter, and SetPaneWidth shares the
 * width among them. Each path that adds layers zooms only when the document had none before.
 */
#include "shell/frame/main_frame.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "core/color_picker.h"
#include "core/dialog_ext.h"
#include "core/language_module.h"
#include "core/recent_file_list.h"
#include "core/xml_node.h"
#include "map/dialogs/font_dlg.h"
#include "map/layers/layer.h"
#include "map/layers/map_doc.h"
#include "map/services/preferences.h"
#include "map/view/map_view.h"
#include "platform/com/variant.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/framework_sheet.h"
#include "platform/win/msgbox.h"
#include "resources/zres.h"
#include "shell/frame/bar_controls.h"
#include "shell/frame/frame_bars.h"

namespace {

// This is set by the constructor and cleared by the destructor only while it still points to that
// frame.
CMainFrame* g_mainFrame = nullptr;
WString& InstanceClassName() {
    // An empty name leaves the window class the framework chooses.
    static WString name;
    return name;
}

// The language library's text, else the program's own.
WString LoadText(UINT id) {
    if (CLanguageModule* lang = GetLanguageModule()) return lang->LoadString(id, true);
    return res::LoadStringText(nullptr, id);
}

WString AppName() {
    WString name = res::LoadStringText(nullptr, IDR_MAINFRAME);
    // The text before the first newline of the main frame string, or all of it when there is no
    // newline.
    return name.substr(0, name.find(u'\n'));
}

// "%1" of a message text replaced by the argument.
WString FormatMessage1(UINT id, const WString& arg) {
    // Only the first "%1" is replaced. For example, "Cannot open %1." with "a.znm" gives "Cannot
    // open a.znm."; a text without "%1" is returned unchanged.
    WString text = LoadText(id);
    size_t at = text.find(u"%1");
    if (at != WString::npos) text.replace(at, 2, arg);
    return text;
}

int Scaled(int pixels) {
    // The display's settings hold the dots per inch: no screen DC is needed.
    const int dpi = gdi::GetScreenMetrics().logPixelsX;
    // For example, 100 pixels at 144 dots per inch gives 150. A reported value of 0 or less is
    // treated as 96.
    return pixels * (dpi > 0 ? dpi : 96) / 96;
}

CLayer* LayerAt(int index) {
    CMainFrame* frame = CMainFrame::GetMainFrame();
    CMapDoc* doc = frame ? frame->GetMapDoc() : nullptr;
    // null is returned when there is no frame or document, or when the index is outside 0 to
    // count-1.
    if (!doc || index < 0 || index >= doc->GetLayers().GetCount()) return nullptr;
    return doc->GetLayers().GetAt(index);
}

}  // namespace

CMainFrame::CMainFrame(IMainFrameHost* host)
    : m_defaultHost(host ? nullptr : std::make_unique<IMainFrameHost>()),
      m_host(host ? host : m_defaultHost.get()),
      m_barsHost(std::make_unique<CFrameBarsHost>(*this)),
      m_bars(std::make_unique<CCommandBars>(*m_barsHost)) {
    g_mainFrame = this;
}

CMainFrame::~CMainFrame() {
    // The bars are torn down first, while the members they call through CFrameBarsHost still
    // exist. The main-window services are unregistered only if they still name this frame.
    if (m_bars) m_bars->Destroy();
    m_bookmarks.RemoveBookmarks(true);
    if (GetMainWindowServices() == this) SetMainWindowServices(nullptr);
    if (g_mainFrame == this) g_mainFrame = nullptr;
}

CMainFrame* CMainFrame::GetMainFrame() {
    return g_mainFrame;
}

void CMainFrame::SetInstanceClassName(WStringView name) {
    InstanceClassName() = WString(name);
}

CMapView* CMainFrame::GetMapView() const {
    return dynamic_cast<CMapView*>(GetActiveView());
}

CMapDoc* CMainFrame::GetMapDoc() const {
    return dynamic_cast<CMapDoc*>(GetActiveDocument());
}

// ---------------------------------------------------------------- creation

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs, WString& className) {
    if (!InstanceClassName().empty()) className = InstanceClassName();
    cs.style |= 0x8;
    return FrameWnd::PreCreateWindow(cs, className);
}

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
    // 1. The preferences' dialogs belong to this window.
    if (auto* sheet = dynamic_cast<win::PropertySheet*>(GetPreferences()))
        sheet->m_psh.hwndParent = GetSafeHwnd();
    SetMainWindowServices(this);
    // 2. Bars, date controls and command bands.
    InitCommonControls();
    // 3. The framework's frame with the view.
    if (FrameWnd::OnCreate(cs) == -1) return -1;
    // 4. Extensions (the status bar does not exist yet, so the text is not seen).
    SetStatusTextId(IDS_LOADING_EXTENSIONS);
    m_host->LoadExtensions(GetSafeHwnd());
    // 5. Splash.
    m_host->ShowSplash(GetSafeHwnd());
    UpdateWindow(GetSafeHwnd());
    // 6. Status bar.
    CreateStatusBar();
    // 7. Command bars.
    m_bars->BuildCommandBars(m_host->GetConfigurationRoot());
    // The strip is registered as a control bar before the layout below, so the first layout
    // already makes room for it.
    if (HWND strip = m_bars->GetStripWindow()) AddControlBar(strip, m_bars->GetStripAlignment());
    // 8. Global bookmarks.
    m_bookmarks.LoadGlobal();
    RecalcLayout();
    return 0;
}

void CMainFrame::CreateStatusBar() {
    // The bar is created with zero size; RecalcLayout later moves it to the bottom at full width.
    m_statusBar = CreateWindowEx(
        0, STATUSCLASSNAME, u"", kStatusBarStyle, 0, 0, 0, 0, GetSafeHwnd(),
        reinterpret_cast<HMENU>(static_cast<uintptr_t>(kStatusBarId)), nullptr, nullptr);
    if (!m_statusBar) return;
    if (auto* lang = GetLanguageModule(); lang && lang->IsRightToLeft())
        SetWindowLongPtr(m_statusBar, GWL_EXSTYLE,
                         GetWindowLongPtr(m_statusBar, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    // Pane widths start from the defaults in 96-dots-per-inch units. A width of 0 means the pane
    // is hidden.
    for (int i = 0; i < 4; ++i) m_paneWidths[i] = kPaneWidths[i];
    m_paneWidths[2] = 0;  // the scale pane starts hidden
    // Texts also come straight from the map view's read-out: the frame
    // sees every one, so a pane can grow to what it shows.
    m_statusBarProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
        m_statusBar, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&CMainFrame::StatusBarProc)));
    AddControlBar(m_statusBar, win::CBRS_ALIGN_BOTTOM);
    SetPaneWidth(0, m_paneWidths[0]);
    HideStatusPane(2);
}

// ---------------------------------------------------------------- status bar

void CMainFrame::SetPaneWidth(int pane, int width) {
    // Only the stored width changes when the bar does not exist yet.
    if (pane < 0 || pane > 3) return;
    m_paneWidths[pane] = width;
    if (!m_statusBar) return;
    RECT client;
    GetClientRect(m_statusBar, &client);
    // What each pane needs: its width at the screen's dots per inch,
    // widened to the widest text it has shown (pane 0: the text it shows
    // now), with room for the pane's borders; and the least it can show
    // its present text in.
    constexpr int kBorders = 6;
    // A pane with a width of 0 needs nothing and is left out. Pane 2 shows nothing but the scale,
    // so its least is its full need and it is never squeezed.
    int need[4] = {}, least[4] = {};
    need[0] =
        std::max(Scaled(m_paneWidths[0]), m_paneTextPixels[0] ? m_paneTextPixels[0] + kBorders : 0);
    for (int i = 1; i <= 3; ++i) {
        if (!m_paneWidths[i]) continue;
        const int text = i == 2 ? m_scaleTextPixels : m_paneTextPixels[i];
        need[i] = std::max(Scaled(m_paneWidths[i]), text) + kBorders;
        const WString own = i == 2 ? WString() : GetPaneText(i);
        least[i] = std::min(
            need[i], i == 2 ? need[i] : (own.empty() ? 0 : StatusTextPixels(own)) + kBorders);
    }
    // The panes get room in their order: first each the least that shows
    // its text, and a pane that cannot have that in what the panes before
    // it leave gives way (it is not shown) rather than every pane being cut
    // to a few characters; then, in the same order, what they need beyond.
    // Pane 0 stretches over what is left.
    int room = client.right - std::min(need[0], static_cast<int>(client.right));
    int widths[4] = {};
    bool shown[4] = {};
    for (int i = 1; i <= 3; ++i) {
        // A pane that gives way gets width 0 but still gets an edge in parts, so the pane count
        // stays at four.
        if (!need[i] || least[i] > room) continue;
        shown[i] = true;
        widths[i] = least[i];
        room -= least[i];
    }
    for (int i = 1; i <= 3; ++i) {
        if (!shown[i]) continue;
        const int more = std::min(need[i] - widths[i], room);
        widths[i] += more;
        room -= more;
    }
    // The edges are set from the right. With a client width of 500 and widths 86, 0 and 26 for
    // panes 1 to 3: parts[3] = 500 (replaced by -1), parts[2] = 474, parts[1] = 474 and parts[0] =
    // 388.
    int parts[4];
    int right = client.right;
    for (int i = 3; i >= 1; --i) {
        parts[i] = right;
        right -= widths[i];
    }
    parts[0] = std::max(right, 0);
    // A pane shows up to its right edge; -1 is the bar's end.
    parts[3] = -1;
    SendMessage(m_statusBar, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));
}

int CMainFrame::StatusTextPixels(const WString& text) const {
    int needed = 0;
    // The text is measured in the status bar's own font. The result is 0 when no DC can be had or
    // the measurement fails.
    if (HDC dc = GetDC(m_statusBar)) {
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(m_statusBar, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SIZE size{};
        if (GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size))
            needed = size.cx + 2;  // beyond the pane's 3-pixel inset: a pixel each side
        if (old) SelectObject(dc, old);
        ReleaseDC(m_statusBar, dc);
    }
    return needed;
}

void CMainFrame::StatusTextShown(int pane, const WString& text) {
    // Pane 2 is left out because SetScaleText measures its own text.
    if (pane < 0 || pane > 3 || pane == 2) return;
    const int needed = text.empty() ? 0 : StatusTextPixels(text);
    // Pane 0 needs room for the text it shows now; the others keep the
    // widest they have shown.
    if (pane == 0 ? needed == m_paneTextPixels[0] : needed <= m_paneTextPixels[pane]) return;
    m_paneTextPixels[pane] = needed;
    SetPaneWidth(pane, m_paneWidths[pane]);
}

LRESULT CMainFrame::StatusBarProc(HWND bar, UINT msg, WPARAM wp, LPARAM lp) {
    // The procedure is static, so the frame is found through the global pointer. A bar that is not
    // the frame's own gets the default procedure.
    CMainFrame* frame = g_mainFrame;
    WNDPROC base = frame && frame->m_statusBar == bar ? frame->m_statusBarProc : nullptr;
    if (!base) return DefWindowProc(bar, msg, wp, lp);
    LRESULT result = CallWindowProc(base, bar, msg, wp, lp);
    // The text is recorded only after the bar has accepted it. The low byte of wParam is the pane
    // index; the higher bits carry drawing flags.
    if (msg == SB_SETTEXT && lp && result)
        frame->StatusTextShown(static_cast<int>(wp & 0xFF),
                               WString(reinterpret_cast<const WChar*>(lp)));
    return result;
}

int CMainFrame::GetPaneWidth(int pane) const {
    // This is the stored width in 96-dots-per-inch units, not the scaled width on screen.
    return pane >= 0 && pane < 4 ? m_paneWidths[pane] : 0;
}

void CMainFrame::SetPaneStyle(int pane, DWORD style) {
    if (pane < 0 || pane > 3) return;
    m_paneStyles[pane] = style;
    // The text is set again so that the new style flags take effect straight away.
    SetPaneText(pane, GetPaneText(pane));
}

void CMainFrame::SetPaneText(int pane, const WString& text) {
    if (!m_statusBar || pane < 0 || pane > 3) return;
    WPARAM flags = static_cast<WPARAM>(pane);
    // A hidden pane other than pane 0 is drawn without borders, so its empty slot leaves no
    // outline.
    if (pane != 0 && m_paneWidths[pane] == 0) flags |= SBT_NOBORDERS;
    // Style bit 0x100 removes the border and bit 0x200 draws the pane raised.
    if (m_paneStyles[pane] & 0x100) flags |= SBT_NOBORDERS;
    if (m_paneStyles[pane] & 0x200) flags |= SBT_POPOUT;
    SendMessage(m_statusBar, SB_SETTEXT, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

WString CMainFrame::GetPaneText(int pane) const {
    if (!m_statusBar) return {};
    WChar buffer[kStatusTextMax + 2] = {};
    int length = LOWORD(SendMessage(m_statusBar, SB_GETTEXTLENGTH, static_cast<WPARAM>(pane), 0));
    // A text longer than kStatusTextMax gives an empty result instead of being read into the fixed
    // buffer.
    if (length > static_cast<int>(kStatusTextMax)) return {};
    SendMessage(m_statusBar, SB_GETTEXT, static_cast<WPARAM>(pane),
                reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

void CMainFrame::SetStatusText(const WChar* text) {
    if (!m_statusBar) return;
    // A null text clears pane 0. Longer texts are cut to kStatusTextMax so GetPaneText can read
    // them back.
    WString t = text ? WString(text) : WString();
    if (t.size() > kStatusTextMax) t.resize(kStatusTextMax);
    SetPaneText(0, t);
}

void CMainFrame::SetStatusTextF(const WChar* format, ...) {
    // A null format clears the pane, as SetStatusText(nullptr) does.
    if (!format) {
        SetStatusText(nullptr);
        return;
    }
    va_list ap;
    va_start(ap, format);
    WString t = text::FormatV(format, ap);
    va_end(ap);
    SetStatusText(t.c_str());
}

void CMainFrame::SetStatusTextId(UINT stringId) {
    SetStatusText(LoadText(stringId).c_str());
}

void CMainFrame::SetScaleText(unsigned scale) {
    if (!m_scalePaneEnabled || !m_statusBar) return;
    // A scale of 0 hides the pane, and does so only when the pane is showing.
    if (scale == 0) {
        if (m_paneWidths[2] != 0) HideStatusPane(2);
        return;
    }
    // For example, a scale of 25000 is shown as "1:25000".
    const WString text = text::Format(u"1:%u", scale);
    // The pane keeps its width unless the text needs more: a face wider
    // than the one the width was chosen for would cut the last digits.
    const int needed = StatusTextPixels(text);
    // A new layout happens only when the pane is hidden or the text's width has changed. A hidden
    // pane comes back at its default width.
    if (m_paneWidths[2] == 0 || needed != m_scaleTextPixels) {
        m_scaleTextPixels = needed;
        SetPaneWidth(2, m_paneWidths[2] ? m_paneWidths[2] : kPaneWidths[2]);
    }
    SetPaneText(2, text);
}

void CMainFrame::SetModeIndicator(int index) {
    static const WChar* const letters[] = {u"Z", u"V", u"H"};
    // Indices 0 to 2 choose a letter. Any other index, or a disabled mode pane, leaves the pane as
    // it is.
    if (!m_rockerPaneEnabled || index < 0 || index > 2) return;
    SetPaneText(3, letters[index]);
}

void CMainFrame::HideStatusPane(int index) {
    if (index < 0 || index > 3) return;
    // The width is cleared first, so the empty text is then sent with no borders.
    SetPaneWidth(index, 0);
    SetPaneText(index, WString());
}

bool CMainFrame::IsStatusBarShown() {
    return m_statusBar && (GetWindowLongPtr(m_statusBar, GWL_STYLE) & WS_VISIBLE);
}

void CMainFrame::ShowStatusBar(bool show) {
    // The call does nothing when the bar is already in the requested state. Otherwise the layout
    // is redone and the view refreshed, because the view's client area changes.
    if (!m_statusBar || IsStatusBarShown() == show) return;
    ShowWindow(m_statusBar, show ? SW_SHOW : SW_HIDE);
    RecalcLayout();
    if (CMapView* view = GetMapView()) view->OnRefresh();
}

void CMainFrame::ApplyStatusBarConfig(const CXmlNode* element) {
    // A missing attribute keeps the bar visible and both optional panes off. visible="true" never
    // shows a bar that is already hidden.
    if (!element) return;
    if (!element->GetAttributeBool(u"visible", true)) ShowStatusBar(false);
    m_scalePaneEnabled = element->GetAttributeBool(u"scale", false);
    m_rockerPaneEnabled = element->GetAttributeBool(u"rockermode", false);
    if (!m_scalePaneEnabled) HideStatusPane(2);
    if (!m_rockerPaneEnabled) HideStatusPane(3);
}

void CMainFrame::LoadToolbars(const CXmlNode* toolbars, IScriptHost* host) {
    // The bars may have moved the strip, so its alignment is applied again before the layout.
    m_bars->LoadToolbars(toolbars, host);
    if (HWND strip = m_bars->GetStripWindow())
        SetControlBarAlignment(strip, m_bars->GetStripAlignment());
    RecalcLayout();
}

// ---------------------------------------------------------------- layout

void CMainFrame::RecalcLayout() {
    // The framework lays out its bars and the view first. The status bar is then placed over the
    // bottom, keeping its current height, and the panes are shared out again for the new width.
    FrameWnd::RecalcLayout();
    if (m_statusBar && IsWindow(m_statusBar)) {
        // The status bar at the bottom, full width, its own height; the
        // stretching pane takes what the others leave.
        RECT client, bar;
        GetClientRect(GetSafeHwnd(), &client);
        GetWindowRect(m_statusBar, &bar);
        int h = bar.bottom - bar.top;
        MoveWindow(m_statusBar, 0, client.bottom - h, client.right, h, true);
        SetPaneWidth(0, m_paneWidths[0]);
    }
}

// ---------------------------------------------------------------- the map

void CMainFrame::RefreshView() {
    // The view is invalidated without erasing the background.
    if (CMapView* view = GetMapView()) InvalidateRect(view->GetSafeHwnd(), nullptr, false);
}

CLayer* CMainFrame::AddLayerFile(const WString& path) {
    CMapDoc* doc = GetMapDoc();
    // The call returns nullptr when there is no document, the path is empty or the load fails. A
    // path that is already open returns that layer, with no reload, no zoom and no change mark.
    if (!doc || path.empty()) return nullptr;
    if (CLayer* open = doc->FindLayerByPath(path)) return open;
    bool wasEmpty = doc->GetLayers().GetCount() == 0;
    CLayer* layer = nullptr;
    if (!doc->AddLayerFromPath(path, &layer) || !layer) return nullptr;
    if (CMapView* view = GetMapView()) {
        CDoubleRect extent;
        // Only the first layer of a document moves the view: it zooms to the layer's "*" bookmark
        // extent when the layer has one, otherwise to the full extent.
        if (wasEmpty) {
            if (layer->GetBookmarks().GetExtentByName(u"*", extent))
                view->ZoomToExtent(extent, true, 1.0);
            else
                view->ZoomToFullExtent();
        }
        view->OnRefresh();
    }
    doc->SetModifiedFlag(true);
    return layer;
}

void CMainFrame::AddLayersAndZoom(const std::vector<WString>& paths) {
    CMapDoc* doc = GetMapDoc();
    if (!doc) return;
    bool wasEmpty = doc->GetLayers().GetCount() == 0;
    std::vector<CLayer*> added;
    // Paths that fail to load are skipped. Each layer that loads is added to the recent layers.
    for (const WString& path : paths) {
        CLayer* layer = nullptr;
        if (doc->AddLayerFromPath(path, &layer) && layer) {
            added.push_back(layer);
            if (CRecentFileList* recent = m_host->GetRecentLayers()) recent->Add(path);
        }
    }
    // When nothing loaded, the view and the document's changed state stay as they were.
    if (added.empty()) return;
    if (CMapView* view = GetMapView()) {
        if (wasEmpty) {
            CDoubleRect extent;
            // The "*" bookmark is used only when exactly one layer went into an empty document;
            // several layers zoom to the full extent.
            if (added.size() == 1 && added[0]->GetBookmarks().GetExtentByName(u"*", extent))
                view->ZoomToExtent(extent, true, 1.0);
            else
                view->ZoomToFullExtent();
        }
        view->OnRefresh();
    }
    doc->SetModifiedFlag(true);
}

void CMainFrame::RefreshEditToolbar() {
    CToolBarExt* draw = m_bars->GetBuiltInBar(kDrawBarId);
    if (!draw) return;
    if (draw->IsVisible()) {
        if (CMapView* view = GetMapView()) view->UpdateEditToolbars();
    } else {
        // When the draw bar is hidden, its command is posted instead and is handled after the
        // current message finishes.
        PostMessage(GetSafeHwnd(), WM_COMMAND, ID_BAR_DRAW, 0);
    }
}

bool CMainFrame::GetViewExtent(CDoubleRect& extent) {
    CMapView* view = GetMapView();
    // false is returned when there is no map view, and extent is then left untouched.
    if (!view) return false;
    extent = view->GetExtent();
    return true;
}

void CMainFrame::AddToRecentDocuments(WStringView path) {
    if (win::App* app = win::App::Current()) app->AddToRecentFileList(path);
}

void CMainFrame::SetToolButtonImage(UINT commandId) {
    m_bars->SetToolButtonImage(commandId);
}

namespace {
// Any value other than Browse selects the draw bar.
UINT BuiltInBarId(IMainWindow::ToolBar bar) {
    return bar == IMainWindow::ToolBar::Browse ? kBrowseBarId : kDrawBarId;
}
// The position on the bar of its n-th button, separators not counted; -1
// when there is none.
int ButtonPosition(CToolBarExt* bar, int n) {
    // For example, with item ids [10, 0, 11, 12], where 0 is a separator, n = 2 gives position 3.
    if (!bar || !bar->GetSafeHwnd() || n < 0) return -1;
    for (int i = 0; i < bar->GetCount(); ++i)
        if (bar->GetItemID(i) != 0 && n-- == 0) return i;
    return -1;
}
}  // namespace

bool CMainFrame::IsToolBarShown(ToolBar bar) {
    CToolBarExt* b = m_bars->GetBuiltInBar(BuiltInBarId(bar));
    return b && b->GetSafeHwnd() && b->IsVisible();
}

void CMainFrame::UpdateToolBarStates(ToolBar bar) {
    (void)bar;  // the update walks every shown bar
    m_bars->UpdateButtons(GetCommandChain());
}

bool CMainFrame::IsToolBarButtonEnabled(ToolBar bar, int index) {
    CToolBarExt* b = m_bars->GetBuiltInBar(BuiltInBarId(bar));
    int at = ButtonPosition(b, index);
    // A missing bar or button counts as disabled.
    if (at < 0) return false;
    return SendMessage(b->GetSafeHwnd(), TB_ISBUTTONENABLED, b->GetItemID(at), 0) != 0;
}

void CMainFrame::SetToolBarButton(ToolBar bar, int index, UINT commandId, int image) {
    CToolBarExt* b = m_bars->GetBuiltInBar(BuiltInBarId(bar));
    int at = ButtonPosition(b, index);
    // An index beyond the bar's buttons is ignored.
    if (at >= 0) b->SetButtonInfo(at, commandId, image);
}

void CMainFrame::FireCommandEvent(UINT commandId, int eventId) {
    m_bars->FireCommandEvent(commandId, eventId);
}

int CMainFrame::RunBoundKeyCommand(int slot, int) {
    // The bars' result is given to the caller as 1 for true and 0 for false.
    return m_bars->RunBoundKeyCommand(slot) ? 1 : 0;
}

// ---------------------------------------------------------------- services

int CMainFrame::ServiceLayerToMap(int index, const double* in, int count, double* out) {
    // in and out hold interleaved x, y pairs, 2 * count doubles each. A count of 0 returns 1 and
    // writes nothing. The function is static and finds its layer through the global frame.
    CLayer* layer = LayerAt(index);
    if (!layer || count < 0 || !in || !out) return 0;
    std::vector<DoublePoint> a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
    for (size_t i = 0; i < a.size(); ++i) a[i] = {in[2 * i], in[2 * i + 1]};
    layer->LayerToMapPoints(a.data(), count, b.data());
    for (size_t i = 0; i < b.size(); ++i) out[2 * i] = b[i].x, out[2 * i + 1] = b[i].y;
    return 1;
}

int CMainFrame::ServiceMapToLayer(int index, const double* in, int count, double* out) {
    CLayer* layer = LayerAt(index);
    if (!layer || count < 0 || !in || !out) return 0;
    std::vector<DoublePoint> a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
    for (size_t i = 0; i < a.size(); ++i) a[i] = {in[2 * i], in[2 * i + 1]};
    layer->MapToLayerPoints(a.data(), count, b.data());
    for (size_t i = 0; i < b.size(); ++i) out[2 * i] = b[i].x, out[2 * i + 1] = b[i].y;
    return 1;
}

int CMainFrame::ServiceLayerToScreen(int index, const double* in, int count, int32_t* out) {
    // Layer coordinates go to map coordinates only when the layer reprojects; otherwise they are
    // used as map coordinates directly. Screen points are written as int32 pairs.
    CLayer* layer = LayerAt(index);
    CMapView* view = g_mainFrame ? g_mainFrame->GetMapView() : nullptr;
    if (!layer || !view || count < 0 || !in || !out) return 0;
    for (int i = 0; i < count; ++i) {
        DoublePoint p{in[2 * i], in[2 * i + 1]};
        if (layer->IsReprojecting()) layer->LayerToMapPoints(&p, 1, &p);
        POINT s = view->MapPointToScreen(p);
        out[2 * i] = static_cast<int32_t>(s.x);
        out[2 * i + 1] = static_cast<int32_t>(s.y);
    }
    return 1;
}

int CMainFrame::ServiceScreenToLayer(int index, const int32_t* in, int count, double* out) {
    // This is the reverse order of ServiceLayerToScreen: screen to map, then map to layer only
    // when the layer reprojects.
    CLayer* layer = LayerAt(index);
    CMapView* view = g_mainFrame ? g_mainFrame->GetMapView() : nullptr;
    if (!layer || !view || count < 0 || !in || !out) return 0;
    for (int i = 0; i < count; ++i) {
        DoublePoint p;
        view->ScreenToMap(in[2 * i], in[2 * i + 1], p.x, p.y);
        if (layer->IsReprojecting()) layer->MapToLayerPoints(&p, 1, &p);
        out[2 * i] = p.x;
        out[2 * i + 1] = p.y;
    }
    return 1;
}

int CMainFrame::ServiceColorPicker(HWND parent, COLORREF* colour) {
    // The picker's own result is passed through unchanged.
    if (!colour) return 0;
    return ShowColorPicker(parent, colour);
}

int CMainFrame::ServiceChooseFont(HWND parent, LOGFONT* font) {
    if (!font) return 0;
    // The font dialog's result is returned as 1 for true and 0 for false.
    return ChooseFontDlg(parent, *font) ? 1 : 0;
}

// ---------------------------------------------------------------- commands

void CMainFrame::OnOpenMap() {
    WString folder;
    // The dialog starts in the data folder from the preferences, or in the system's default folder
    // when there are no preferences.
    if (IPreferences* prefs = GetPreferences()) folder = prefs->Data().paths.data;
    CFileDialogEx dialog(true, u"znm", nullptr, 0x1004, kOpenMapFilter, GetSafeHwnd());
    dialog.m_ofn.title = LoadText(IDS_OPEN_MAP_TITLE);
    dialog.m_ofn.initialDir = folder;
    if (dialog.DoModal() != IDOK) return;
    m_host->OpenMap(dialog.GetPathName());
}

void CMainFrame::OnOpenRecentMap(int entry) {
    win::App* app = win::App::Current();
    auto* recent = app ? dynamic_cast<CRecentFileList*>(app->GetRecentFileList()) : nullptr;
    // entry is a zero-based index into the recent maps. An index out of range is ignored.
    if (!recent || entry < 0 || entry >= recent->GetCount()) return;
    WString path = (*recent)[entry];
    if (fs::GetFileAttributes(path) == fs::kInvalidAttributes) {
        // A map that is gone leaves the list, and the user is told.
        recent->Remove(entry);
        recent->Save();
        MessageBox(GetSafeHwnd(), FormatMessage1(IDP_FILE_NOT_EXIST, path).c_str(),
                   AppName().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_host->OpenMap(path);
}

void CMainFrame::OnAddLayer() {
    AddLayersAndZoom(m_host->AddLayerDialog(GetSafeHwnd()));
}

void CMainFrame::OnNewLayer() {
    WString path = m_host->NewLayerDialog(GetSafeHwnd());
    CMapDoc* doc = GetMapDoc();
    // Nothing happens when the dialog gave no path or there is no document.
    if (path.empty() || !doc) return;
    CLayer* layer = nullptr;
    if (!doc->AddLayerFromPath(path, &layer) || !layer) return;
    if (CRecentFileList* recent = m_host->GetRecentLayers()) recent->Add(path);
    // The new layer becomes the edit layer before the edit toolbar is refreshed, so the toolbar
    // reflects it. The view is not zoomed.
    doc->GetLayers().SetEditLayer(layer);
    RefreshEditToolbar();
    doc->SetModifiedFlag(true);
    if (CMapView* view = GetMapView()) view->OnRefresh();
}

void CMainFrame::OnOptions() {
    IPreferences* prefs = GetPreferences();
    // The locale is read before the sheet runs, so a change made in the sheet can be detected and
    // the locale resources loaded again.
    DWORD lcid = prefs ? prefs->Data().locale.lcid : 0;
    m_host->RunOptions();
    // Whatever the sheet's result: the view rereads the options.
    if (CMapView* view = GetMapView()) {
        SendMessage(view->GetSafeHwnd(), WM_VIEW_PREFSCHANGED, 0, 0);
        InvalidateRect(view->GetSafeHwnd(), nullptr, true);
    }
    if (prefs && prefs->Data().locale.lcid != lcid) m_host->SelectLocaleResources();
    // The program font is reset whatever the sheet did.
    m_host->ResetProgramFont();
}

void CMainFrame::OnAddInternetServer() {
    WString file = m_host->AddInternetServerDialog(GetSafeHwnd());
    CMapDoc* doc = GetMapDoc();
    if (file.empty() || !doc) return;
    // The user confirms before the server file is added as a layer.
    if (MessageBox(GetSafeHwnd(), FormatMessage1(IDP_ADD_IMS_LAYER, file).c_str(),
                   AppName().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    bool wasEmpty = doc->GetLayers().GetCount() == 0;
    CLayer* layer = nullptr;
    if (!doc->AddLayerFromPath(file, &layer) || !layer) return;
    if (CRecentFileList* recent = m_host->GetRecentLayers()) recent->Add(file);
    if (CMapView* view = GetMapView()) {
        // The first layer in a document zooms to its full extent; bookmarks are not consulted
        // here.
        if (wasEmpty) view->ZoomToFullExtent();
        view->OnRefresh();
    }
    doc->SetModifiedFlag(true);
}

void CMainFrame::OnMapvault() {
    if (!GetShellServices()->OpenUrlShortcut(GetSafeHwnd(), kMapvaultUrl, u"Mapvault.url"))
        MessageBox(GetSafeHwnd(), FormatMessage1(IDP_MAPVAULT_FAILED, kMapvaultUrl).c_str(),
                   AppName().c_str(), MB_OK | MB_ICONHAND);
}

void CMainFrame::OnToggleStatusBar() {
    ShowStatusBar(!IsStatusBarShown());
    // The map document keeps whether the status bar is shown.
    if (CMapDoc* doc = GetMapDoc()) doc->SetModifiedFlag(true);
}

void CMainFrame::OnTogglePanFrame() {
    IPreferences* prefs = GetPreferences();
    if (!prefs) return;
    // The setting is flipped in memory and the view redrawn before the preferences are written.
    prefs->Data().display.panframe = !prefs->Data().display.panframe;
    if (CMapView* view = GetMapView()) view->OnRefresh();
    (void)prefs->WritePreferences();  // a file it cannot write is told there
}

bool CMainFrame::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
    // The same entry point serves both execution and the update pass. A non-null ui means an
    // update: the action does not run, but true still claims the command so it counts as handled.
    // Ids not listed fall through to the command bars.
    auto run = [&](auto&& action) {
        if (!ui) action();
        return true;
    };
    switch (id) {
        case ID_FILE_OPEN:
            return run([&] { OnOpenMap(); });
        case ID_FILE_SAVE:
        case ID_FILE_SAVE_AS:
            // Save is enabled only while there is a document.
            if (ui) ui->Enable(GetMapDoc() != nullptr);
            return run([&] {
                if (CMapDoc* doc = GetMapDoc()) {
                    // A save that failed has told why; the title and the changed state stay.
                    if (doc->DoSave(id == ID_FILE_SAVE ? doc->GetPathName() : WString()))
                        OnUpdateFrameTitle();
                }
            });
        case ID_FILE_ADDLAYER:
            return run([&] { OnAddLayer(); });
        case ID_FILE_NEWLAYER:
            return run([&] { OnNewLayer(); });
        case ID_TOOLS_OPTIONS:
        case ID_TOOLS_MENU:
            return run([&] { OnOptions(); });
        case ID_FILE_ADDSERVER:
            return run([&] { OnAddInternetServer(); });
        case ID_TOOLS_MAPVAULT:
            return run([&] { OnMapvault(); });
        case ID_TOOLS_SCRIPTEDITOR:
            return run([&] { m_host->ScriptEditorDialog(GetSafeHwnd()); });
        case ID_FILE_MAPPROPERTIES:
            return run([&] { m_host->MapInformationDialog(GetSafeHwnd(), GetMapDoc()); });
        case ID_TOOLS_STATUSBAR:
            if (ui) ui->SetCheck(IsStatusBarShown() ? 1 : 0);
            return run([&] { OnToggleStatusBar(); });
        case ID_TOOLS_PANFRAME:
            if (ui) {
                IPreferences* prefs = GetPreferences();
                ui->SetCheck(prefs && prefs->Data().display.panframe ? 1 : 0);
            }
            return run([&] { OnTogglePanFrame(); });
        case ID_HELP:
            return run([&] { m_host->ShowHelp(); });
        case ID_APP_EXIT:
            return run([&] { PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0); });
        default:
            // Recent-map ids map to zero-based entries: ID_FILE_MRU_FIRST + 2 opens entry 2.
            if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST)
                return run([&] { OnOpenRecentMap(static_cast<int>(id - ID_FILE_MRU_FIRST)); });
            break;
    }
    return m_bars->OnCmdMsg(id, code, ui);
}

void CMainFrame::OnIdleUpdateCmdUI() {
    // Every shown bar is updated through the frame's command chain, the same route that OnCmdMsg
    // serves.
    m_bars->UpdateButtons(GetCommandChain());
}

// ---------------------------------------------------------------- messages

LRESULT CMainFrame::OnCopyData(const COPYDATASTRUCT* data) {
    if (!data) return FALSE;
    const auto* bytes = static_cast<const uint8_t*>(data->lpData);
    const size_t size = bytes ? data->cbData : 0;
    // dwData selects the record kind: 1 is script text, 2 is bytes for the GPS port, 3 is bytes
    // for the auxiliary port, and anything else goes to the default handling. A null lpData counts
    // as 0 bytes.
    switch (data->dwData) {
        case 1: {
            // Wide text: at most the record's bytes (an odd last byte is
            // ignored), up to the first zero unit.
            WString text;
            for (size_t i = 0; i + 1 < size; i += 2) {
                // The units are little-endian: bytes 0x41 0x00 0x42 0x00 make two units, 0x0041
                // and 0x0042. An empty record still runs an empty script text.
                WChar c = static_cast<WChar>(bytes[i] | (bytes[i + 1] << 8));
                if (c == 0) break;
                text.push_back(c);
            }
            m_host->ExecuteScriptText(text);
            return TRUE;
        }
        case 2:
            // An empty record writes nothing but is still acknowledged with TRUE.
            if (size) m_host->WriteGpsPort(bytes, size);
            return TRUE;
        case 3:
            if (size) m_host->WriteAuxPort(bytes, size);
            return TRUE;
        default:
            return static_cast<LRESULT>(Default());
    }
}

LRESULT CMainFrame::OnAuxData(WPARAM wParam, LPARAM lParam) {
    // Only the open auxiliary port's own notification is taken; a stale one
    // is dropped untouched, a current one always acknowledged.
    IGpsPort* port = m_host->GetAuxPort();
    if (!port || reinterpret_cast<IGpsPort*>(lParam) != port) return 0;
    GpsAcknowledgeGuard guard(port, wParam, lParam);
    if (guard.Notification()) m_host->OnAuxData(wParam);
    return 0;
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_EXT_SHOWMESSAGE: {
            const auto* text = reinterpret_cast<const WChar*>(wParam);
            // wParam carries the text. A non-zero lParam marks it as a BSTR that this window frees
            // once the message box has closed.
            MessageBox(GetSafeHwnd(), text ? text : u"", AppName().c_str(),
                       MB_OK | MB_ICONINFORMATION);
            if (lParam && text)
                SysFreeString(const_cast<BSTR>(reinterpret_cast<const OLECHAR*>(text)));
            return 0;
        }
        // The numbers 1 to 6 return the address of a static service function, and any other number
        // returns 0. Callers must call each address with that function's own signature.
        case WM_EXT_GETSERVICE:
            switch (wParam) {
                case 1:
                    return reinterpret_cast<LRESULT>(&ServiceLayerToMap);
                case 2:
                    return reinterpret_cast<LRESULT>(&ServiceMapToLayer);
                case 3:
                    return reinterpret_cast<LRESULT>(&ServiceLayerToScreen);
                case 4:
                    return reinterpret_cast<LRESULT>(&ServiceScreenToLayer);
                case 5:
                    return reinterpret_cast<LRESULT>(&ServiceColorPicker);
                case 6:
                    return reinterpret_cast<LRESULT>(&ServiceChooseFont);
                default:
                    return 0;
            }
        case WM_EXT_FIREEVENT:
            // The low word is passed on as a signed 16-bit value.
            m_host->FireApplicationEvent(kEventOnExEvent, static_cast<int16_t>(LOWORD(wParam)));
            return 0;
        case WM_GPS_DATA:
            return OnAuxData(wParam, lParam);
        case WM_COPYDATA:
            return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        case WM_TIMER:
            // Only the script timer is handled here; other timers go to the framework.
            if (wParam == m_host->GetScriptTimerId()) {
                m_host->FireApplicationEvent(kEventOnTimer, 0);
                return 0;
            }
            break;
        case WM_NOTIFY: {
            LRESULT result = 0;
            // The bars' result is returned only when they handled the notification.
            if (lParam && m_bars->OnNotify(reinterpret_cast<const NMHDR*>(lParam), &result))
                return result;
            break;
        }
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            if (m_bars->OnOwnerDraw(msg, wParam, lParam)) return TRUE;
            break;
        case WM_COMMAND:
            // A command from a menu, a key or a bar button starts from the
            // idle text: no read-out of a tool or measure left stays behind.
            // (The command's own text, if any, comes after.)
            if (HIWORD(wParam) <= 1) SetStatusText(kIdleStatusText);
            break;
        case WM_HELP:
            m_host->ShowHelp();
            return TRUE;
        case WM_KEYUP:
            // A key the bars have used is consumed; other keys reach the framework.
            if (m_bars->OnKeyUp(static_cast<UINT>(wParam))) return 0;
            break;
        case WM_DESTROY:
            // Scripts learn of the end while the window still exists.
            m_host->FireApplicationEvent(kEventOnShutdown, 0);
            break;
        default:
            break;
    }
    return FrameWnd::WindowProc(msg, wParam, lParam);
}

void CMainFrame::AssociateApplicationKeys() {
    // Nothing happens once the bars are gone.
    if (m_bars) m_bars->AssociateAppKeys();
}
