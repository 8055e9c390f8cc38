#include "script/long_script_watch.h"

#include "core/dialog_ext.h"
#include "core/user_abort.h"
#include "platform/scripting/script_engine.h"
#include "platform/scripting/script_poll.h"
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

// The clock of the scripts the program runs: a script is one outermost
// entry, timed until the thread visits a message loop.
struct Watch {
    uint32_t intervalMs = kLongScriptMs;
    uint64_t loops = 0;    // GetMessageLoopCount when the time started
    uint64_t entries = 0;  // outermost entries then
    uint64_t since = 0;    // when the time started
    uint64_t looked = 0;   // when the queue was last looked at
    bool started = false;
    bool lookedOnce = false;
    bool stopped = false;  // the user chose Stop for this script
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

// Looks at the queue, and asks when the script ran long or the user
// pressed Escape: true when the user chose Stop.
bool AskWhetherToStop() {
    Watch& w = TheWatch();
    const bool pressed = TakeUserStop();
    if (!pressed && sys::GetTickCount64() - w.since < w.intervalMs) return false;
    HWND owner = GetActiveWindow();
    if (!owner) owner = win::GetMainWindow();
    intptr_t answer;
    {
        // Nothing else runs inside the question: the box's loop would run
        // it over the script it asks about.
        ScriptEntryHold hold;
        answer = CLongScriptDlg(owner).DoModal();
    }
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
    const uint64_t loops = GetMessageLoopCount();
    const uint64_t entries = ScriptEntryCountAt(1);
    const uint64_t now = sys::GetCoarseTickCount64();
    if (!w.started || loops != w.loops || entries != w.entries) {
        w.started = true;
        w.loops = loops;
        w.entries = entries;
        w.since = sys::GetTickCount64();
        w.lookedOnce = false;
        w.stopped = false;
    }
    if (w.stopped) return S_FALSE;
    // The first poll of a script looks at once (an Escape pressed before
    // it); later ones once per interval.
    if (w.lookedOnce && now >= w.looked && now - w.looked < kScriptPollIntervalMs) return S_OK;
    w.lookedOnce = true;
    w.looked = now;
    w.stopped = AskWhetherToStop();
    return w.stopped ? S_FALSE : S_OK;
}

void SetLongScriptInterval(uint32_t ms) {
    TheWatch().intervalMs = ms;
}

void ResetLongScriptWatch() {
    TheWatch() = Watch{};
}
