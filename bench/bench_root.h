// A scratch folder under /tmp for a benchmark's files, removed with
// everything in it when the benchmark program ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace bench {

inline std::string MakeScratchFolder(const std::string& prefix) {
    static std::mutex mutex;
    static std::vector<std::string>* folders = nullptr;
    std::string name = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(name.data())) abort();
    std::lock_guard<std::mutex> lock(mutex);
    if (!folders) {
        folders = new std::vector<std::string>;
        atexit([] {
            for (const std::string& f : *folders) {
                std::error_code ec;
                std::filesystem::remove_all(f, ec);
            }
        });
    }
    folders->push_back(name);
    return name;
}

}  // namespace bench
