// What keeps a running script in reach of the program: when its engine asks
// the site's interrupt poll, and the holding back of other scripts while
// the program asks the user about one.
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "platform/sys/coarse_clock.h"

// An engine counts units of work (a loop's turn or a procedure call; in
// JScript a few hundred instructions or one large allocation) and asks the
// site's interrupt poll by the clock: once kScriptPollMs have passed since
// the engine's first unit or the site was last asked (the coarse clock is
// read at every unit), so a loop whose turns are slow is asked as soon as
// one whose turns are fast; and at least every kScriptUnitsPerPoll units,
// so a script is asked even on a clock that does not move (tests). The
// time runs on across runs: an expression evaluated record by record is
// asked as one long run is.
constexpr uint32_t kScriptPollMs = 20;
constexpr int kScriptUnitsPerPoll = 1024;

class ScriptPollTimer {
public:
    // Counts one unit of work: true when the site is to be asked now.
    bool Due() {
        const uint64_t now = sys::GetCoarseTickCount64();
        if (!started_) {
            started_ = true;
            last_ = now;
        }
        if (--units_ > 0 && now >= last_ && now - last_ < kScriptPollMs) return false;
        units_ = kScriptUnitsPerPoll;
        last_ = now;
        return true;
    }

private:
    uint64_t last_ = 0;
    int units_ = kScriptUnitsPerPoll;
    bool started_ = false;
};

// While the program asks the user about a running script (whether to stop
// it), no other script may start: a timer's handler, an event's or a text
// would run inside the question, over the script it asks about. Such an
// entry is refused like one past the nesting limit (script_engine.h), but
// with SCRIPT_E_HELD and no error for the script that waits; a caller whose
// script must not be lost waits until no script runs (ScriptNestingDepth()
// is 0) and runs it then. User-interface thread only.
constexpr HRESULT SCRIPT_E_HELD = static_cast<HRESULT>(0x8000000A);

// Holds new entries back for its lifetime (scopes nest).
class ScriptEntryHold {
public:
    ScriptEntryHold();
    ~ScriptEntryHold();
    ScriptEntryHold(const ScriptEntryHold&) = delete;
    ScriptEntryHold& operator=(const ScriptEntryHold&) = delete;
};
bool ScriptEntriesHeld();
