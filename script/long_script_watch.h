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
// The question goes through CAbortCheck, as the long loops of the file
// engines do: the clock is read every few polls and the queue looked at
// every kScriptPollIntervalMs at most, so a poll costs a counter and a
// comparison. The time runs from the start of the outermost script entry
// or the thread's last visit to a message loop, whichever came later (a
// script waiting in a message box is not running long). The box's own
// message loop may run other scripts while it asks (a timer's handler, a
// script another program sent, an event): each is watched the same way on a
// clock of its own, and one that runs long brings up a box of its own over
// the first. User-interface thread only.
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
