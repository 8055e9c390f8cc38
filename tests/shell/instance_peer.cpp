// A program that takes the single-instance lock: prints "holder" or
// "second", and as holder one line per frame it takes, until killed. With
// ZN_PEER_HOLD=1 it takes none until SIGUSR1 and prints "queued FRAMES
// BYTES" each time frames come in meanwhile.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "shell/app/single_instance.h"

namespace {
volatile sig_atomic_t g_release = 0;
void Release(int) {
    g_release = 1;
}
}  // namespace

int main() {
    const char* hold = std::getenv("ZN_PEER_HOLD");
    const bool holding = hold && *hold == '1';
    ::signal(SIGUSR1, &Release);
    CSingleInstance instance;
    std::mutex mutex;
    std::condition_variable arrived;
    bool pending = false;
    instance.SetNotify([&] {
        if (holding && !g_release) {
            std::printf("queued %zu %zu\n", instance.QueuedFrames(), instance.QueuedBytes());
            std::fflush(stdout);
        }
        std::lock_guard<std::mutex> lock(mutex);
        pending = true;
        arrived.notify_one();
    });
    if (!instance.Register(128)) {
        std::printf("second\n");
        return 1;
    }
    std::printf("holder\n");
    std::fflush(stdout);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait_for(lock, std::chrono::milliseconds(50), [&] { return pending; });
            pending = false;
        }
        if (holding && !g_release) continue;
        for (InstanceFrame frame; instance.TakeFrame(&frame);) {
            std::printf("got %u %zu\n", frame.kind, frame.bytes.size());
            std::fflush(stdout);
        }
    }
}
