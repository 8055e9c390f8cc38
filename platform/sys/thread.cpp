/*
 * Keeps one process-wide clock that can be swapped at run time; it defaults to the system steady
 * clock and backs the tick-count and sleep functions. A FakeClock for tests calls an optional hook
 * whenever its time moves. All events share one mutex and one condition variable, so a single wait
 * can watch several events: Set wakes every waiter, and each waiter checks only its own list.
 * Thread ids are small numbers handed out on each thread's first call.
 */
#include "platform/sys/thread.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/sys/coarse_clock.h"

namespace sys {

namespace {

class SteadyClock : public Clock {
public:
    uint64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

SteadyClock g_steady;
// SetClock stores the steady clock in place of null, so GetClock always has a clock to
// dereference.
std::atomic<Clock*> g_clock{&g_steady};

// One lock and condition for all events keeps multiple waits simple.
std::mutex g_eventLock;
std::condition_variable g_eventCv;

std::atomic<void (*)()> g_fakeTimeHook{nullptr};

void FakeTimeMoved() {
    if (auto hook = g_fakeTimeHook.load()) hook();
}

}  // namespace

void SetFakeTimeHook(void (*hook)()) {
    g_fakeTimeHook = hook;
}

uint64_t FakeClock::NowMs() {
    std::lock_guard<std::mutex> lock(m_);
    return now_;
}

void FakeClock::Advance(uint64_t ms) {
    {
        std::lock_guard<std::mutex> lock(m_);
        now_ += ms;
    }
    // The hook runs after the lock is released, so a hook that calls NowMs does not block on the
    // same mutex.
    FakeTimeMoved();
}

void FakeClock::Set(uint64_t ms) {
    {
        std::lock_guard<std::mutex> lock(m_);
        now_ = ms;
    }
    FakeTimeMoved();
}

Clock& GetClock() {
    return *g_clock.load();
}
void SetClock(Clock* clock) {
    g_clock.store(clock ? clock : &g_steady);
}

uint64_t GetTickCount64() {
    return GetClock().NowMs();
}
uint64_t GetCoarseTickCount64() {
    Clock* clock = g_clock.load();
    // The coarse clock counts from where the steady one does (both are the
    // system's monotonic clock).
    timespec t;
    // The coarse reading is taken only while the steady clock is installed, so a fake clock is
    // never bypassed; if clock_gettime fails, the installed clock answers instead.
    if (clock != &g_steady || clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return clock->NowMs();
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}
DWORD GetTickCount() {
    // Truncated to 32 bits, so the value wraps after about 49.7 days.
    return static_cast<DWORD>(GetClock().NowMs());
}
void Sleep(uint32_t ms) {
    GetClock().SleepMs(ms);
}

DWORD GetCurrentThreadId() {
    static std::atomic<DWORD> next{1};
    // Each thread takes the next counter value on its first call; ids start at 1 and are not
    // reused.
    thread_local DWORD id = next.fetch_add(1);
    return id;
}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(g_eventLock);
        signalled_ = true;
    }
    // All waiters share one condition variable, so every waiter is woken and rechecks its own
    // events.
    g_eventCv.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(g_eventLock);
    signalled_ = false;
}

bool Event::IsSet() {
    std::lock_guard<std::mutex> lock(g_eventLock);
    return signalled_;
}

DWORD Event::Wait(DWORD timeoutMs) {
    Event* self = this;
    return WaitForMultiple(&self, 1, timeoutMs);
}

DWORD WaitForMultiple(Event* const* events, int count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(g_eventLock);
    auto ready = [&]() -> int {
        for (int i = 0; i < count; ++i)
            if (events[i]->signalled_) return i;
        return -1;
    };
    int index = -1;
    auto pred = [&] { return (index = ready()) >= 0; };
    if (timeoutMs == kInfinite) {
        g_eventCv.wait(lock, pred);
    } else if (!g_eventCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred)) {
        return kWaitTimeout;
    }
    // ready returns the lowest signalled index, so earlier events win ties. An auto-reset event is
    // cleared by the waiter that takes it, so one Set releases one such waiter; a manual event
    // stays set.
    if (!events[index]->manual_) events[index]->signalled_ = false;
    return kWaitObject0 + index;
}

}  // namespace sys
