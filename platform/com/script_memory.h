// What scripts may hold together: their strings, arrays and objects, over
// every engine of the program. A script that piles up data gets "Out of
// memory" (a run-time error it can trap) instead of taking the machine's
// memory, and the program goes on.
//
// The JScript engine counts every block of its heaps. While VBScript code
// runs on a thread (a ScriptMemoryScope that counts), the strings (BSTR)
// and array storage made on that thread are counted, and such a block gives
// its count back when it is freed, on any thread. A block that would take
// the total past the limit is not made: its allocation fails as if memory
// had run out, and the thread notes the refusal, which the engine turns
// into the script's error.
#pragma once

#include <cstdint>

// A quarter of the machine's memory.
uint64_t DefaultScriptMemoryLimit();
// The limit in bytes; 0 restores the default.
void SetScriptMemoryLimit(uint64_t bytes);
uint64_t ScriptMemoryLimit();
// What scripts hold now.
uint64_t ScriptMemoryInUse();

// Counts `bytes` as held by scripts; false, with nothing counted, when they
// would pass the limit (the refusal is noted on this thread while it counts
// its strings and arrays).
bool ChargeScriptMemory(uint64_t bytes);
void CreditScriptMemory(uint64_t bytes);
// True once per refusal noted on this thread since the last call.
bool TakeScriptMemoryRefusal();

// Whether the strings and arrays made on this thread count as scripts'.
bool CountsScriptMemory();
// Sets that for a scope (VBScript code counts; JScript, which counts its
// heap itself, and the program's own work do not).
class ScriptMemoryScope {
public:
    explicit ScriptMemoryScope(bool counts);
    ~ScriptMemoryScope();
    ScriptMemoryScope(const ScriptMemoryScope&) = delete;
    ScriptMemoryScope& operator=(const ScriptMemoryScope&) = delete;

private:
    bool outer_;
};
