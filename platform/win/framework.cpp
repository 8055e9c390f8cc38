/*
 * Ties window handles to C++ objects and runs the message loop. A mutex-guarded global map links
 * each attached HWND to its Wnd. Attach subclasses the window with FrameworkThunk, which finds the
 * object, records the current message for Default, and calls the virtual WindowProc. Windows and
 * dialogs are created through a thread-local pending object that the creation hook attaches to the
 * new handle. App holds the single document template and the process-wide current application, and
 * Run pumps messages, offering each to PreTranslateMessage first and running idle work when the
 * queue is empty.
 */
#include "platform/win/framework.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/res/resource.h"
#include "platform/win/controls.h"
#include "platform/win/doc_template.h"
#include "platform/win/propsheet.h"
#include "platform/win/window_impl.h"

namespace win {

namespace {

std::mutex g_mapLock;
std::unordered_map<HWND, Wnd*>& Map() {
    // The map is allocated once and never freed, so lookups still work during static destruction.
    static auto* m = new std::unordered_map<HWND, Wnd*>;
    return *m;
}

// The object waiting for the window this thread creates next.
thread_local Wnd* t_pending = nullptr;

// exchange empties the slot, so only the first window created after it was set gets the object.
void AttachPending(HWND hwnd) {
    Wnd* w = std::exchange(t_pending, nullptr);
    if (w) w->Attach(hwnd);
}

}  // namespace

Wnd::~Wnd() {
    // Detach still runs for a handle whose window is already gone.
    if (hwnd_ && IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    if (hwnd_) Detach();
}

Wnd* Wnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = Map().find(hwnd);
    return it == Map().end() ? nullptr : it->second;
}

bool Wnd::Attach(HWND hwnd) {
    // Fails when the object already has a window, the handle is dead, or another object holds the
    // handle.
    if (hwnd_ || !IsWindow(hwnd)) return false;
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        if (!Map().emplace(hwnd, this).second) return false;
    }
    hwnd_ = hwnd;
    // The earlier procedure is kept so Default can call it and Detach can restore it.
    super_ = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWL_WNDPROC));
    SetWindowLongPtr(hwnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(&FrameworkThunk));
    return true;
}

HWND Wnd::Detach() {
    HWND h = hwnd_;
    if (!h) return nullptr;
    // super_ is put back only while the thunk is still the procedure; a procedure installed over
    // it later is left in place.
    if (IsWindow(h) &&
        GetWindowLongPtr(h, GWL_WNDPROC) == reinterpret_cast<intptr_t>(&FrameworkThunk))
        SetWindowLongPtr(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(super_));
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        Map().erase(h);
    }
    hwnd_ = nullptr;
    super_ = nullptr;
    return h;
}

bool Wnd::CreateEx(DWORD exStyle, const WChar* className, const WChar* text, DWORD style,
                   const RECT& rect, HWND parent, UINT id) {
    if (hwnd_) return false;
    // The pending slot is cleared afterwards, so a failed creation leaves no object waiting.
    t_pending = this;
    detail::SetCreationHook(&AttachPending);
    HWND h = CreateWindowEx(exStyle, className, text, style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    t_pending = nullptr;
    // Success needs both a new window and that window being attached to this object.
    return h != nullptr && hwnd_ == h;
}

bool Wnd::DestroyWindow() {
    return hwnd_ && ::DestroyWindow(hwnd_);
}

LRESULT Wnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
    if (msg == WM_NOTIFY) {
        LRESULT r = 0;
        // OnNotify writes its result through r, and that result is what is returned.
        if (OnNotify(wParam, lParam, &r)) return r;
    }
    return Default();
}

bool Wnd::OnCommand(WPARAM, LPARAM) {
    return false;
}
bool Wnd::OnNotify(WPARAM, LPARAM, LRESULT*) {
    return false;
}

LRESULT Wnd::Default() {
    // The message being handled is passed to the procedure that was in place before the window was
    // attached.
    return CallWindowProc(super_, hwnd_, current_.msg, current_.wParam, current_.lParam);
}

LRESULT FrameworkThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Wnd::FromHandlePermanent(hwnd);
    if (!w) return DefWindowProc(hwnd, msg, wParam, lParam);
    // The outer message is saved because a handler can cause nested messages, which would
    // otherwise overwrite the data Default uses.
    Wnd::Current saved = w->current_;
    w->current_ = {msg, wParam, lParam};
    LRESULT r = w->WindowProc(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The window is gone: detach, then let the object finish (it may
        // delete itself there).
        w->Detach();
        w->PostNcDestroy();
        return r;
    }
    // A window destroyed inside its own handler may have deleted its object.
    if (Wnd::FromHandlePermanent(hwnd) == w) w->current_ = saved;
    return r;
}

// ---------------------------------------------------------------- Dialog

Dialog::Dialog(UINT templateId, HWND parent, HINSTANCE module)
    : templateId_(templateId), parent_(parent), module_(module) {}

Dialog::Dialog(const WChar* templateName, HWND parent, HINSTANCE module)
    : parent_(parent), module_(module) {
    // An ordinal pointer becomes the numeric id; any other pointer gives a template name.
    res::ResName n = res::ResName::FromPointer(templateName);
    if (n.IsOrdinal())
        templateId_ = n.id;
    else
        templateName_ = n.name;
}

Dialog::Dialog(std::vector<uint8_t> templateBytes, HWND parent)
    : templateBytes_(std::move(templateBytes)), parent_(parent) {}

std::optional<DialogTemplate> Dialog::LoadTemplate() {
    // In-memory bytes take precedence over a resource, and a template name over the numeric id.
    if (!templateBytes_.empty())
        return ParseDialogTemplate(templateBytes_.data(), templateBytes_.size());
    res::ResName name = templateName_.empty() ? res::ResName(static_cast<WORD>(templateId_))
                                              : res::ResName(templateName_);
    auto bytes = res::FindResourceData(module_, res::RT_DIALOG, name);
    if (bytes.empty()) return std::nullopt;
    return ParseDialogTemplate(bytes.data(), bytes.size());
}

intptr_t Dialog::DoModal() {
    // -1 when the dialog already has a window or the template cannot be loaded.
    if (GetSafeHwnd()) return -1;
    auto t = LoadTemplate();
    if (!t) return -1;
    PreCreateDialog(*t);
    modal_ = true;
    // The same pending handoff as CreateEx attaches the object during creation, so it receives
    // WM_INITDIALOG.
    t_pending = this;
    detail::SetCreationHook(&AttachPending);
    intptr_t r = DialogBoxFromTemplate(module_, *t, parent_, nullptr, 0);
    t_pending = nullptr;
    modal_ = false;
    return r;
}

bool Dialog::Create() {
    if (GetSafeHwnd()) return false;
    auto t = LoadTemplate();
    if (!t) return false;
    PreCreateDialog(*t);
    t_pending = this;
    detail::SetCreationHook(&AttachPending);
    HWND h = CreateDialogFromTemplate(module_, *t, parent_, nullptr, 0);
    t_pending = nullptr;
    return h != nullptr;
}

bool Dialog::UpdateData(bool saveAndValidate) {
    return UpdateDialogData(GetSafeHwnd(), saveAndValidate,
                            [this](CDataExchange* dx) { DoDataExchange(dx); });
}

void Dialog::EndDialog(intptr_t result) {
    ::EndDialog(GetSafeHwnd(), result);
}

bool Dialog::OnInitDialog() {
    // The controls are filled from the members before the dialog shows.
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    // A failed validation keeps the dialog open.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool Dialog::PreTranslateMessage(MSG* msg) {
    HWND self = GetSafeHwnd();
    // Only key messages aimed at the dialog or one of its children go to IsDialogMessage, which
    // turns Tab, Enter and Escape into navigation and commands.
    if (!self || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)) return false;
    if (msg->hwnd != self && !IsChild(self, msg->hwnd)) return false;
    return IsDialogMessage(self, msg);
}

LRESULT Dialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return OnInitDialog() ? TRUE : FALSE;
    return Wnd::WindowProc(msg, wParam, lParam);
}

bool Dialog::OnCommand(WPARAM wParam, LPARAM) {
    // Only button clicks on IDOK or IDCANCEL are handled; everything else goes on to Default.
    if (HIWORD(wParam) != BN_CLICKED) return false;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return true;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- App

namespace {
std::atomic<App*> g_app{nullptr};

bool OfferToWindows(MSG* msg) {
    HWND top = nullptr;
    // The walk goes from the target window up through its parents while each is a child, so the
    // innermost object has the first chance. `top` ends as the first window that is not a child.
    for (HWND h = msg->hwnd; h;
         h = (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
        if (Wnd* w = Wnd::FromHandlePermanent(h))
            if (w->PreTranslateMessage(msg)) return true;
        top = h;
    }
    // A property sheet takes the dialog keys (Escape, Enter, Tab) on its own
    // tabs and buttons too, from this loop as from a modal sheet's.
    if (top && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
        !PropertySheetPages(top).empty()) {
        return SendMessage(top, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)) != 0;
    }
    return false;
}
}  // namespace

App::App() {
    App* expected = nullptr;
    // Only the first App becomes current, and the destructor clears the slot only when it holds
    // this App.
    g_app.compare_exchange_strong(expected, this);
}

App::~App() {
    // The template, with its frame and document, is closed while this App is still current.
    docTemplate_.reset();
    App* expected = this;
    g_app.compare_exchange_strong(expected, nullptr);
}

App* App::Current() {
    return g_app.load();
}

bool App::PreTranslateMessage(MSG* msg) {
    return OfferToWindows(msg);
}

int App::Run() {
    for (;;) {
        MSG m;
        // Idle work runs while the queue is empty, with count 0, 1, 2 and so on until OnIdle
        // returns false. The counter restarts after each message, and PumpMessage then blocks
        // until the next message arrives.
        for (long idle = 0; !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);)
            if (!OnIdle(idle++)) break;
        if (!PumpMessage()) break;
    }
    return ExitInstance();
}

bool App::OnIdle(long count) {
    // Toolbar states are refreshed only on the first idle call after a message.
    if (count == 0)
        if (FrameWnd* frame = GetMainFrame()) frame->OnIdleUpdateCmdUI();
    return false;
}

void App::AddDocTemplate(std::unique_ptr<SingleDocTemplate> docTemplate) {
    docTemplate_ = std::move(docTemplate);
}

Document* App::OpenDocumentFile(const WString& path) {
    return docTemplate_ ? docTemplate_->OpenDocumentFile(path) : nullptr;
}

bool App::ProcessShellCommand(ShellCommand command, const WString& fileName) {
    switch (command) {
        case ShellCommand::FileNothing:
            return true;
        case ShellCommand::FileOpen:
            // False when the file did not open, even on the first call, which leaves a frame with
            // an empty document.
            return OpenDocumentFile(fileName) != nullptr;
        case ShellCommand::FileNew:
        default:
            return docTemplate_ && docTemplate_->OpenDocumentFile(WString()) != nullptr;
    }
}

FrameWnd* App::GetMainFrame() const {
    return docTemplate_ ? docTemplate_->GetFrame() : nullptr;
}

void App::AddToRecentFileList(WStringView path) {
    if (recentFiles_) recentFiles_->Add(path);
}

bool PreTranslate(MSG* msg) {
    // Without an application, the windows are offered the message directly.
    if (App* app = App::Current()) return app->PreTranslateMessage(msg);
    return OfferToWindows(msg);
}

bool PumpMessage(int* quitCode) {
    MSG m;
    if (!GetMessage(&m, nullptr, 0, 0)) {
        // GetMessage returns 0 for WM_QUIT; its wParam is the exit code, stored both for the
        // caller and for the app.
        if (quitCode) *quitCode = static_cast<int>(m.wParam);
        if (App* app = App::Current()) app->exitCode_ = static_cast<int>(m.wParam);
        return false;
    }
    // A message taken by PreTranslate is neither translated nor dispatched.
    if (!PreTranslate(&m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

}  // namespace win
