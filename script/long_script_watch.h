// The watch over scripts that do not come back. While a script runs, its
// engine asks the host's site every so often whether it may go on (the
// site's interrupt poll); every site of the program answers here. A script
// that has kept its thread from every message loop for kLongScriptMs, or
// during which the user pressed Escape (or the program asked to abort),
// brings up the box "A script is taking a long time" with Stop and Continue:
// Stop (also Escape) ends the script with its engine's interrupt error,
// which its host reports like any script error; Continue lets it run for
// another interval.
//
// The engines ask by the clock (ScriptPollTimer), whatever one turn of a
// loop costs, and the watch reads the coarse clock at each poll: the queue
// is looked at every kScriptPollIntervalMs at most, so Escape and the box
// reach a runaway loop within a fraction of a second. The time runs from
// the start of the outermost script entry or the thread's last visit to a
// message loop, whichever came later (a script waiting in a message box is
// not running long). While the box asks, no other script starts (a timer's
// handler, an event, a script another program sent: ScriptEntryHold); a
// script that must not be lost waits until the one asked about has ended.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/com/com.h"

constexpr uint32_t kLongScriptMs = 5000;
constexpr uint32_t kScriptPollIntervalMs = 50;

// The site's answer: S_OK to go on, S_FALSE to stop.
HRESULT QueryScriptContinue();

// How long a script runs before the box asks (kLongScriptMs unless the
// program's tests ask for less).
void SetLongScriptInterval(uint32_t ms);
// Forgets the watch's state and interval (tests).
void ResetLongScriptWatch();
