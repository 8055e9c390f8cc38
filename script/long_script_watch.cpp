#include "script/long_script_watch.h"

#include "core/abort_check.h"
#include "core/dialog_ext.h"
#include "core/user_abort.h"
#include "platform/scripting/script_engine.h"
#include "platform/sys/thread.h"
#include "platform/win/controls.h"
#include "platform/win/message_loop.h"
#include "platform/win/window.h"
#include "resources/zres.h"

namespace {

// The box: Stop is the default button; Escape and the caption's close
// answer Stop too.
class CLongScriptDlg : public CDialogExt {
public:
    explicit CLongScriptDlg(HWND owner) : CDialogExt(IDD_LONG_SCRIPT, owner) {}
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED &&
            (id == IDC_LONG_SCRIPT_STOP || id == IDC_LONG_SCRIPT_CONTINUE)) {
            EndDialog(id);
            return true;
        }
        return CDialogExt::OnCommand(wParam, lParam);
    }
};

struct Watch {
    uint32_t intervalMs = kLongScriptMs;
    uint64_t loops = 0;    // GetMessageLoopCount when the time started
    uint64_t entries = 0;  // ScriptOutermostEntryCount then
    uint64_t since = 0;    // when the time started
    bool started = false;
    bool asking = false;  // the box is up
    CAbortCheck check{nullptr};
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// Takes a pending Escape (the first key released is Escape, as for a long
// draw) or abort request out of the queue: the box's own loop must not see
// them again. Looking at the queue also takes in the display's input.
bool TakeUserStop() {
    MSG m;
    if (PeekMessage(&m, nullptr, WM_ZARNIP_ABORT, WM_ZARNIP_ABORT, PM_NOREMOVE)) {
        ResetAbort();
        return true;
    }
    if (!PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE | PM_NOYIELD) ||
        m.wParam != VK_ESCAPE)
        return false;
    while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD))
        if (m.message == WM_KEYUP && m.wParam == VK_ESCAPE) break;
    return true;
}

// CAbortCheck's question: true when the user chose Stop.
bool AskWhetherToStop() {
    Watch& w = TheWatch();
    const bool pressed = TakeUserStop();
    if (!pressed && sys::GetTickCount64() - w.since < w.intervalMs) return false;
    HWND owner = GetActiveWindow();
    if (!owner) owner = win::GetMainWindow();
    w.asking = true;
    const intptr_t answer = CLongScriptDlg(owner).DoModal();
    w.asking = false;
    // The release of an Escape that answered the box is no new request.
    MSG m;
    while (PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE | PM_NOYIELD) &&
           m.wParam == VK_ESCAPE)
        PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE | PM_NOYIELD);
    // The box's own loop is no return of the script's thread to the program.
    w.loops = GetMessageLoopCount();
    w.since = sys::GetTickCount64();
    return answer != IDC_LONG_SCRIPT_CONTINUE;
}

}  // namespace

HRESULT QueryScriptContinue() {
    Watch& w = TheWatch();
    // A script run by the box's own loop (a timer) is not watched: the box
    // is the user's to answer first.
    if (w.asking) return S_OK;
    const uint64_t loops = GetMessageLoopCount();
    const uint64_t entries = ScriptOutermostEntryCount();
    if (!w.started || loops != w.loops || entries != w.entries) {
        w.started = true;
        w.loops = loops;
        w.entries = entries;
        w.since = sys::GetTickCount64();
        w.check = CAbortCheck(&AskWhetherToStop, kScriptPollIntervalMs);
    }
    return w.check() ? S_FALSE : S_OK;
}

void SetLongScriptInterval(uint32_t ms) { TheWatch().intervalMs = ms; }

void ResetLongScriptWatch() {
    TheWatch() = Watch{};
}
