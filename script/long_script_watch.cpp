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

// One clock per level of boxes: level 0 times the scripts the program runs;
// while the box of level k is up, its own message loop may run other scripts
// (a timer's handler, a script sent by another program, an event), and level
// k + 1 times those on a clock of their own, with a box of their own over the
// first. A level's script is one entry that took the nesting one deeper than
// where the box below it was asked from.
struct Level {
    uint64_t loops = 0;    // GetMessageLoopCount when the time started
    uint64_t entries = 0;  // entries at this level's depth then
    uint64_t since = 0;    // when the time started
    bool started = false;
    bool asking = false;  // this level's box is up
    int boxDepth = 0;     // the nesting depth the box was asked from
    CAbortCheck check{nullptr};
};

// Every box level needs a script under it, so the nesting limit bounds them.
constexpr int kLevels = kMaxScriptNesting + 1;

struct Watch {
    uint32_t intervalMs = kLongScriptMs;
    Level levels[kLevels];
    int current = 0;  // the level whose check is asking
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

// CAbortCheck's question for the level asking: true when the user chose Stop.
bool AskWhetherToStop() {
    Watch& w = TheWatch();
    Level& level = w.levels[w.current];
    const bool pressed = TakeUserStop();
    if (!pressed && sys::GetTickCount64() - level.since < w.intervalMs) return false;
    HWND owner = GetActiveWindow();
    if (!owner) owner = win::GetMainWindow();
    level.asking = true;
    level.boxDepth = ScriptNestingDepth();
    const intptr_t answer = CLongScriptDlg(owner).DoModal();
    level.asking = false;
    // The release of an Escape that answered the box is no new request.
    MSG m;
    while (PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE | PM_NOYIELD) &&
           m.wParam == VK_ESCAPE)
        PeekMessage(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE | PM_NOYIELD);
    // The box's own loop is no return of the script's thread to the program.
    level.loops = GetMessageLoopCount();
    level.since = sys::GetTickCount64();
    return answer != IDC_LONG_SCRIPT_CONTINUE;
}

}  // namespace

HRESULT QueryScriptContinue() {
    Watch& w = TheWatch();
    // The level of the boxes up: a script run by a box's own loop is timed
    // apart from the one the box asks about.
    int k = 0;
    while (k + 1 < kLevels && w.levels[k].asking) ++k;
    Level& level = w.levels[k];
    const int depth = k == 0 ? 1 : w.levels[k - 1].boxDepth + 1;
    const uint64_t loops = GetMessageLoopCount();
    const uint64_t entries = ScriptEntryCountAt(depth);
    if (!level.started || loops != level.loops || entries != level.entries) {
        level.started = true;
        level.loops = loops;
        level.entries = entries;
        level.since = sys::GetTickCount64();
        level.check = CAbortCheck(&AskWhetherToStop, kScriptPollIntervalMs);
    }
    const int outer = w.current;
    w.current = k;
    const bool stop = level.check();
    w.current = outer;
    return stop ? S_FALSE : S_OK;
}

void SetLongScriptInterval(uint32_t ms) {
    TheWatch().intervalMs = ms;
}

void ResetLongScriptWatch() {
    TheWatch() = Watch{};
}
