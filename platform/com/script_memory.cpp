/*
 * Keeps one process-wide count of bytes held by scripts and checks it against a limit; a limit of
 * 0 means a quarter of physical memory, or 256 MiB when sysconf gives no answer.
 * ChargeScriptMemory adds to the count with a compare-and-swap loop and refuses anything that
 * would pass the limit. CreditScriptMemory subtracts. A refusal is noted per thread only while a
 * ScriptMemoryScope that counts is active.
 */
#include "platform/com/script_memory.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<uint64_t> g_limit{0};  // 0: the default
std::atomic<uint64_t> g_inUse{0};
thread_local bool t_counts = false;
thread_local bool t_refused = false;

}  // namespace

uint64_t DefaultScriptMemoryLimit() {
    static const uint64_t share = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long size = sysconf(_SC_PAGE_SIZE);
        const uint64_t total = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
        // A machine that does not say gets the share of a small one.
        return total ? total / 4 : uint64_t(256) << 20;
    }();
    return share;
}

void SetScriptMemoryLimit(uint64_t bytes) {
    g_limit = bytes;
}

uint64_t ScriptMemoryLimit() {
    const uint64_t limit = g_limit;
    return limit ? limit : DefaultScriptMemoryLimit();
}

uint64_t ScriptMemoryInUse() {
    return g_inUse;
}

bool ChargeScriptMemory(uint64_t bytes) {
    const uint64_t limit = ScriptMemoryLimit();
    uint64_t used = g_inUse.load();
    do {
        // Testing bytes first keeps limit - bytes from wrapping; with limit 100 and bytes 30, a
        // used count of 71 is refused because 71 > 70.
        if (bytes > limit || used > limit - bytes) {
            if (t_counts) t_refused = true;
            return false;
        }
    } while (!g_inUse.compare_exchange_weak(used, used + bytes));
    return true;
}

void CreditScriptMemory(uint64_t bytes) {
    g_inUse -= bytes;
}

bool TakeScriptMemoryRefusal() {
    const bool refused = t_refused;
    t_refused = false;
    return refused;
}

bool CountsScriptMemory() {
    return t_counts;
}

ScriptMemoryScope::ScriptMemoryScope(bool counts) : outer_(t_counts) {
    t_counts = counts;
}

ScriptMemoryScope::~ScriptMemoryScope() {
    t_counts = outer_;
}
