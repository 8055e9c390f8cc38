/*
 * Implements the frame window. LoadFrame creates the window, and its WM_CREATE makes the view from
 * the factory. RecalcLayout docks the bars in the order they were added and gives the view what
 * they leave. Menu pop-ups, idle toolbar updates and WM_COMMAND all walk the same GetCommandChain.
 * PostNcDestroy frees the view and, when auto-delete is set, the frame object itself, so nothing
 * may touch the object after its window is destroyed.
 */
#include "platform/win/frame_wnd.h"

#include <algorithm>

#include "platform/res/resource.h"
#include "platform/win/commctrl.h"
#include "platform/win/document.h"
#include "platform/win/menu.h"
#include "platform/win/view.h"

namespace win {

namespace {

// Two kinds of message end here: those that arrive before the object attaches, and those its
// handlers pass on through Default.
LRESULT FrameClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// When there is no '\n', find returns npos and the whole text is kept.
WString FirstLine(const WString& text) {
    return text.substr(0, text.find(u'\n'));
}

// Every toolbar below `parent`, depth first.
void CollectToolbars(HWND parent, std::vector<HWND>& out) {
    // The search also goes into each toolbar's own children, not only into the other windows.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetClassNameText(c) == TOOLBARCLASSNAME) out.push_back(c);
        CollectToolbars(c, out);
    }
}

}  // namespace

// The class is registered on first use; later calls find it through GetClassInfo and return the
// same name.
const WChar* FrameWindowClassName() {
    static const WChar* const name = u"ZnFrame";
    WNDCLASS existing;
    if (!GetClassInfo(nullptr, name, &existing)) {
        WNDCLASS wc;
        wc.lpfnWndProc = FrameClassProc;
        wc.lpszClassName = name;
        RegisterClass(wc);
    }
    return name;
}

FrameWnd::FrameWnd() = default;

// autoDelete_ is cleared first because DestroyWindow reaches PostNcDestroy, which would otherwise
// delete an object that is already being destroyed.
FrameWnd::~FrameWnd() {
    if (GetSafeHwnd()) {
        autoDelete_ = false;
        DestroyWindow();
    }
}

bool FrameWnd::LoadFrame(UINT resourceId, DWORD style, HWND parent) {
    // A frame that already has a window is refused.
    if (GetSafeHwnd()) return false;
    WString title = FirstLine(res::LoadStringText(nullptr, resourceId));
    CREATESTRUCT cs;
    cs.style = style;
    cs.hwndParent = parent;
    cs.lpszName = title.c_str();
    // The size defaults to the whole screen. PreCreateWindow may change any field, and false from
    // it stops the creation.
    cs.cx = GetSystemMetrics(SM_CXSCREEN);
    cs.cy = GetSystemMetrics(SM_CYSCREEN);
    WString className = FrameWindowClassName();
    if (!PreCreateWindow(cs, className)) return false;
    // CreateEx takes a rectangle, so x 10 with cx 200 becomes left 10 and right 210.
    RECT r{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    return CreateEx(cs.dwExStyle, className.c_str(), cs.lpszName ? cs.lpszName : u"", cs.style, r,
                    cs.hwndParent, 0);
}

bool FrameWnd::PreCreateWindow(CREATESTRUCT&, WString&) {
    return true;
}

int FrameWnd::OnCreate(CREATESTRUCT* cs) {
    // Returning -1 from WM_CREATE makes the window creation fail, so LoadFrame returns false.
    return OnCreateClient(cs) ? 0 : -1;
}

bool FrameWnd::OnCreateClient(CREATESTRUCT*) {
    // Without a factory the frame has no view and creation still succeeds. A factory that returns
    // null, or a view whose window fails, fails the whole frame.
    if (!viewFactory_) return true;
    std::unique_ptr<View> view = viewFactory_();
    if (!view) return false;
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    // The view starts with the full client area and the pane id; RecalcLayout later trims it to
    // what the bars leave.
    if (!view->Create(GetSafeHwnd(), client, kFirstPaneId)) return false;
    // Only a DocumentView is registered with the document, and only when SetActiveDocument was
    // called before LoadFrame.
    if (document_)
        if (auto* dv = dynamic_cast<DocumentView*>(view.get())) document_->AddView(dv);
    AdoptView(std::move(view));
    return true;
}

void FrameWnd::AddControlBar(HWND bar, DWORD alignment) {
    if (!bar) return;
    // Adding a bar again moves it to the end of the order, with its new alignment.
    RemoveControlBar(bar);
    // The frame places a strip; it only reports its height.
    if (GetClassNameText(bar) == REBARCLASSNAME)
        SetWindowLongPtr(bar, GWL_STYLE, GetWindowLongPtr(bar, GWL_STYLE) | CCS_NORESIZE);
    // Only the side bits are kept. A value with none of them is laid out as a top bar by the
    // switch's default branch.
    bars_.push_back({bar, alignment & CBRS_ALIGN_ANY});
    RecalcLayout();
}

void FrameWnd::RemoveControlBar(HWND bar) {
    bars_.erase(
        std::remove_if(bars_.begin(), bars_.end(), [&](const Bar& b) { return b.hwnd == bar; }),
        bars_.end());
}

bool FrameWnd::SetControlBarAlignment(HWND bar, DWORD alignment) {
    for (Bar& b : bars_)
        if (b.hwnd == bar) {
            b.alignment = alignment & CBRS_ALIGN_ANY;
            RecalcLayout();
            return true;
        }
    return false;
}

DWORD FrameWnd::GetControlBarAlignment(HWND bar) const {
    for (const Bar& b : bars_)
        if (b.hwnd == bar) return b.alignment;
    return 0;
}

void FrameWnd::RecalcLayout() {
    HWND self = GetSafeHwnd();
    // inLayout_ stops re-entry, for example from a strip's RBN_HEIGHTCHANGE arriving while the
    // bars are being moved.
    if (!self || inLayout_) return;
    inLayout_ = true;
    RECT left;
    GetClientRect(self, &left);
    for (const Bar& b : bars_) {
        // A destroyed or hidden bar takes no space but stays in the list.
        if (!IsWindow(b.hwnd) || !(GetWindowLongPtr(b.hwnd, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT wr;
        GetWindowRect(b.hwnd, &wr);
        // A strip knows the thickness of its rows; other bars keep theirs.
        if (GetClassNameText(b.hwnd) == REBARCLASSNAME) {
            int thick = static_cast<int>(SendMessage(b.hwnd, RB_GETBARHEIGHT, 0, 0));
            if (b.alignment == CBRS_ALIGN_LEFT || b.alignment == CBRS_ALIGN_RIGHT)
                wr.right = wr.left + thick;
            else
                wr.bottom = wr.top + thick;
        }
        // Width and height are measured again for each bar, because each earlier bar has shrunk
        // the rectangle that is left.
        int width = left.right - left.left, height = left.bottom - left.top;
        switch (b.alignment) {
            case CBRS_ALIGN_BOTTOM: {
                // The thickness is capped by what is left: a 30-pixel bar with 20 pixels remaining
                // gets 20, and every later bar on that axis gets 0.
                int t = std::min<int>(wr.bottom - wr.top, height);
                MoveWindow(b.hwnd, left.left, left.bottom - t, width, t, true);
                left.bottom -= t;
                break;
            }
            case CBRS_ALIGN_LEFT: {
                int t = std::min<int>(wr.right - wr.left, width);
                MoveWindow(b.hwnd, left.left, left.top, t, height, true);
                left.left += t;
                break;
            }
            case CBRS_ALIGN_RIGHT: {
                int t = std::min<int>(wr.right - wr.left, width);
                MoveWindow(b.hwnd, left.right - t, left.top, t, height, true);
                left.right -= t;
                break;
            }
            default: {
                int t = std::min<int>(wr.bottom - wr.top, height);
                MoveWindow(b.hwnd, left.left, left.top, width, t, true);
                left.top += t;
                break;
            }
        }
    }
    // Stored even when there is no view, so GetViewRect always reflects the last layout.
    viewRect_ = left;
    if (view_ && view_->GetSafeHwnd())
        SetWindowPos(view_->GetSafeHwnd(), nullptr, left.left, left.top, left.right - left.left,
                     left.bottom - left.top, SWP_NOZORDER);
    inLayout_ = false;
}

// view_ and ownedView_ name the same object here; SetActiveView can later change view_ alone.
void FrameWnd::AdoptView(std::unique_ptr<View> view) {
    view_ = view.get();
    ownedView_ = std::move(view);
}

// The document is stored before the layout, the view's update and the title, because the title
// reads it.
void FrameWnd::InitialUpdateFrame(Document* document, bool makeVisible) {
    document_ = document;
    RecalcLayout();
    if (view_) view_->OnInitialUpdate();
    OnUpdateFrameTitle();
    if (makeVisible) {
        ShowWindow(GetSafeHwnd(), SW_SHOW);
        UpdateWindow(GetSafeHwnd());
    }
    if (view_ && view_->GetSafeHwnd()) SetFocus(view_->GetSafeHwnd());
}

void FrameWnd::OnUpdateFrameTitle() {
    // The first line of that string is the application title; without it the window's current text
    // is used.
    WString app = FirstLine(res::LoadStringText(nullptr, 128));
    if (app.empty()) app = GetWindowTextString(GetSafeHwnd());
    WString title =
        document_ && !document_->GetTitle().empty() ? document_->GetTitle() + u" - " + app : app;
    SetWindowText(GetSafeHwnd(), title.c_str());
}

// The order is view, document, frame, application. The document and the application are added only
// when they are command targets, and a null one casts to null and is skipped.
std::vector<CCmdTarget*> FrameWnd::GetCommandChain() {
    std::vector<CCmdTarget*> chain;
    if (view_) chain.push_back(view_);
    if (auto* d = dynamic_cast<CCmdTarget*>(document_)) chain.push_back(d);
    chain.push_back(this);
    if (auto* a = dynamic_cast<CCmdTarget*>(App::Current())) chain.push_back(a);
    return chain;
}

bool FrameWnd::RouteCommand(UINT id, int code) {
    return ::RouteCommand(GetCommandChain(), id, code);
}

CCmdUI FrameWnd::QueryCommand(UINT id) {
    return QueryCommandUI(GetCommandChain(), id, true);
}

void FrameWnd::OnIdleUpdateCmdUI() {
    HWND self = GetSafeHwnd();
    if (!self) return;
    std::vector<HWND> toolbars;
    CollectToolbars(self, toolbars);
    for (HWND tb : toolbars) {
        int count = static_cast<int>(SendMessage(tb, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON b;
            if (!SendMessage(tb, TB_GETBUTTON, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(&b)))
                continue;
            // Separators, buttons with id 0 and buttons that carry a menu are not command buttons.
            if ((b.fsStyle & TBSTYLE_SEP) || b.idCommand == 0 || CommandBar_GetMenu(tb, i))
                continue;
            CCmdUI ui = QueryCommand(static_cast<UINT>(b.idCommand));
            // Only the enabled, checked and indeterminate bits are recomputed, and every other
            // state bit is kept. A check value of 1 checks the button and 2 makes it
            // indeterminate.
            BYTE state = b.fsState & ~(TBSTATE_ENABLED | TBSTATE_CHECKED | TBSTATE_INDETERMINATE);
            if (ui.m_bEnabled) state |= TBSTATE_ENABLED;
            if (ui.m_nCheck == 1) state |= TBSTATE_CHECKED;
            if (ui.m_nCheck == 2) state |= TBSTATE_INDETERMINATE;
            if (state != b.fsState)
                SendMessage(tb, TB_SETSTATE, static_cast<WPARAM>(b.idCommand),
                            MAKELPARAM(state, 0));
        }
    }
}

void FrameWnd::OnInitMenuPopup(HMENU menu) {
    std::vector<CCmdTarget*> chain = GetCommandChain();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Sub-menu entries and items with id 0 or -1 are not commands and are skipped.
        if (GetSubMenu(menu, i)) continue;
        UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        CCmdUI ui = QueryCommandUI(chain, id, false);
        if (!ui.m_bHandled) continue;
        EnableMenuItem(menu, static_cast<UINT>(i),
                       MF_BYPOSITION | (ui.m_bEnabled ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(menu, static_cast<UINT>(i),
                      MF_BYPOSITION | (ui.m_nCheck ? MF_CHECKED : MF_UNCHECKED));
    }
}

LRESULT FrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // After this update the message still goes on to Wnd::WindowProc.
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            break;
        case WM_CREATE:
            return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam)) == -1 ? -1 : 0;
        case WM_SIZE:
            RecalcLayout();
            return 0;
        // Focus given to the frame is passed to its view; without a view the default handling
        // runs.
        case WM_SETFOCUS:
            if (view_ && view_->GetSafeHwnd()) {
                SetFocus(view_->GetSafeHwnd());
                return 0;
            }
            break;
        case WM_NOTIFY:
            // A strip that changed its height makes room again.
            if (lParam && reinterpret_cast<NMHDR*>(lParam)->code == RBN_HEIGHTCHANGE) {
                RecalcLayout();
                return 0;
            }
            break;
        case WM_IDLEUPDATECMDUI:
            OnIdleUpdateCmdUI();
            return 0;
        // WM_CLOSE never reaches the default handling, so only OnClose decides whether the window
        // is destroyed.
        case WM_CLOSE:
            OnClose();
            return 0;
        // After this the thunk detaches the object and calls PostNcDestroy.
        case WM_NCDESTROY:
            // The main window gone ends the program's loop.
            if (GetMainWindow() == GetSafeHwnd()) {
                SetMainWindow(nullptr);
                PostQuitMessage(0);
            }
            break;
        default:
            break;
    }
    return Wnd::WindowProc(msg, wParam, lParam);
}

bool FrameWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The low word is the command id and the high word the notification code. False lets
    // Wnd::WindowProc fall through to Default.
    return RouteCommand(LOWORD(wParam), HIWORD(wParam));
}

void FrameWnd::OnClose() {
    // A modified document is offered for saving; cancelling keeps the frame.
    if (document_ && !document_->SaveModified()) return;
    DestroyWindow();
}

// The view is taken out of the document's list before it is deleted, so the document keeps no
// pointer to it. delete this comes last, and no member may be used after it.
void FrameWnd::PostNcDestroy() {
    if (ownedView_) {
        if (document_)
            if (auto* dv = dynamic_cast<DocumentView*>(ownedView_.get())) document_->RemoveView(dv);
        ownedView_.reset();
    }
    view_ = nullptr;
    bars_.clear();
    if (autoDelete_) delete this;
}

}  // namespace win
