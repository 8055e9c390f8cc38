// The heap laid out in 2 MiB pages: blocks allocated after the call are
// made in large pages where the system gives them, and the heap still
// hands out and takes back blocks of every size.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/heap_pages.h"

namespace {

// Large pages for memory that asks for them: the system's setting is
// "always" or "madvise".
bool LargePagesOnRequest() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(f, line) && line.find("[never]") == std::string::npos;
}

// Kilobytes of the heap held in large pages.
long HeapLargePagesKb() {
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool heap = false;
    long kb = 0;
    while (std::getline(f, line)) {
        // A mapping's first line: "start-end perms offset device inode [name]".
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' '))
            heap = line.find("[heap]") != std::string::npos;
        else if (heap && line.rfind("AnonHugePages:", 0) == 0)
            kb += std::strtol(line.c_str() + 14, nullptr, 10);
    }
    return kb;
}

// A call that cannot lay the heap out (here: a process told to take no large
// pages) leaves the allocator's limits alone: a block of 6 MiB is still
// mapped on its own, not taken from the heap. Runs in a child, before the
// call below has been made in this process.
TEST(HeapPagesDeathTest, AFailedCallKeepsTheAllocatorsLimits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no process heap to lay out";
#endif
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            int fault = 0;
            if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) fault = 1;
            if (!fault && sys::PutHeapInLargePages(size_t(4) << 20)) fault = 2;
            char* p = static_cast<char*>(std::malloc(size_t(6) << 20));
            if (!fault &&
                (!p || reinterpret_cast<uintptr_t>(p) < reinterpret_cast<uintptr_t>(sbrk(0))))
                fault = 3;
            std::free(p);
            _exit(fault);
        },
        testing::ExitedWithCode(0), "");
}

TEST(HeapPages, BlocksAfterTheCallAreMadeInLargePages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no process heap to lay out";
#endif
    const bool laid = sys::PutHeapInLargePages(size_t(4) << 20);
    EXPECT_FALSE(sys::PutHeapInLargePages(size_t(4) << 20));  // once only
    // Blocks of many sizes, a picture's worth among them, all from the heap.
    std::vector<char*> blocks;
    for (size_t size :
         {size_t(24), size_t(4096), size_t(65536), size_t(1) << 20, size_t(1228800)}) {
        char* p = static_cast<char*>(std::malloc(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, size);
        blocks.push_back(p);
        EXPECT_LT(reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(sbrk(0))) << size;
    }
    if (!LargePagesOnRequest()) {
        for (char* p : blocks) std::free(p);
        GTEST_SKIP() << "the system gives no large pages";
    }
    ASSERT_TRUE(laid);
    EXPECT_GE(HeapLargePagesKb(), 2048);
    for (char* p : blocks) std::free(p);
    // Freed blocks are taken again.
    void* again = std::malloc(size_t(1) << 20);
    EXPECT_NE(again, nullptr);
    std::free(again);
}

}  // namespace
