#include "platform/sys/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sys {

namespace {
// Kept where the compiler cannot drop the calls that set them.
void* volatile g_block = nullptr;
void* volatile g_head = nullptr;

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// Whether memory that asks for large pages may get them: the system's
// setting is not "never" and the process has not been told to take none.
bool LargePagesToBeHad() {
#ifdef PR_GET_THP_DISABLE
    if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) return false;
#endif
    FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!f) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return read && !std::strstr(line, "[never]");
}
#endif
}  // namespace

bool PutHeapInLargePages(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    static bool done = false;
    if (done) return false;
    done = true;
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    constexpr int kFromHeap = 8 << 20;
    constexpr int kKeptFree = 16 << 20;
    constexpr int kDefaultLimit = 128 << 10;  // the allocator's start for both
    // One large page for the heap's unaligned start, the rest for `bytes`.
    const size_t block = ((bytes + kLargePage - 1) & ~(kLargePage - 1)) + kLargePage;
    if (block >= static_cast<size_t>(kFromHeap) || !LargePagesToBeHad()) return false;
    // Blocks of `block` bytes must come from the heap for the layout; if it
    // cannot be made, the allocator's own limits are set again.
    mallopt(M_MMAP_THRESHOLD, kFromHeap);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
    auto undo = [] {
        mallopt(M_MMAP_THRESHOLD, kDefaultLimit);
        mallopt(M_TRIM_THRESHOLD, kDefaultLimit);
        malloc_trim(0);
        return false;
    };
    // A block taken from the top of the heap and given back at once leaves
    // the heap that much longer, its pages not yet made.
    auto* p = static_cast<char*>(std::malloc(block));
    g_block = p;
    if (!p) return undo();
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    const bool inHeap = at < top && top - at >= block;
    const uintptr_t first = (at + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (at + block) & ~(kLargePage - 1);
    const bool advised = inHeap && end > first &&
                         madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
    std::free(g_block);
    g_block = nullptr;
    if (!advised) return undo();
    // The part before the first large page is held by a block that is never
    // used (nor its pages made), so that the next blocks start on the large
    // pages.
    if (first - at > 64) g_head = std::malloc(first - at - 8);
    return true;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace sys
