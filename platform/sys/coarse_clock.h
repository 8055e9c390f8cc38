// The platform's clock read cheaply, for checks made on every turn of a
// loop: the system clock's tick the kernel last counted (a few
// milliseconds behind at most, no hardware read), or a test's clock as it
// is installed (sys::SetClock).
#pragma once

#include <cstdint>

namespace sys {

uint64_t GetCoarseTickCount64();

}  // namespace sys
