// Watches the builds of the points a shapefile object holds for taps: the
// thread of each, and a gate that holds back builds on other threads than
// the test's (a build still running when the test taps).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/shape/point_grid.h"

// Every Build: the thread it ran on; a gate that holds back builds on
// other threads than the test's.
class BuildWatch {
public:
    BuildWatch() {
        CPointGrid::SetBuildHook([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
            if (std::this_thread::get_id() != m_test)
                m_changed.wait(lock, [this] { return m_open; });
        });
    }
    ~BuildWatch() {
        Open();
        CPointGrid::SetBuildHook(nullptr);
    }
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitForBuilds(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_threads.size() >= n; });
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread::id> m_threads;
    const std::thread::id m_test = std::this_thread::get_id();
    bool m_open = true;
};
