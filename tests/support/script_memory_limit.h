// What scripts may hold together, set for a test's scope (a small limit
// keeps a test of runaway memory small), and back to the default after.
#pragma once

#include <cstdint>

#include "platform/com/script_memory.h"

class ScopedScriptMemoryLimit {
public:
    explicit ScopedScriptMemoryLimit(uint64_t bytes) { SetScriptMemoryLimit(bytes); }
    ~ScopedScriptMemoryLimit() { SetScriptMemoryLimit(0); }
    ScopedScriptMemoryLimit(const ScopedScriptMemoryLimit&) = delete;
    ScopedScriptMemoryLimit& operator=(const ScopedScriptMemoryLimit&) = delete;
};
