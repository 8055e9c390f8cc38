// A process's peak resident memory, for tests that bound what a flood of
// input may make a program keep.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace zntest {

// Under AddressSanitizer freed memory is held back in quarantine: a peak
// says nothing about what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakMeaningful = false;
#else
inline constexpr bool kPeakMeaningful = true;
#endif
#else
inline constexpr bool kPeakMeaningful = true;
#endif

// VmHWM of the process in KiB; -1 when it cannot be read.
inline long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace zntest
