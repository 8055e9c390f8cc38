#include "platform/sys/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace sys {

namespace {
// Kept where the compiler cannot drop the calls that set them.
void* volatile g_block = nullptr;
void* volatile g_head = nullptr;
}  // namespace

bool PutHeapInLargePages(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    static bool done = false;
    if (done) return false;
    done = true;
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    constexpr int kFromHeap = 8 << 20;
    constexpr int kKeptFree = 16 << 20;
    // One large page for the heap's unaligned start, the rest for `bytes`.
    const size_t block = ((bytes + kLargePage - 1) & ~(kLargePage - 1)) + kLargePage;
    if (block >= static_cast<size_t>(kFromHeap)) return false;
    mallopt(M_MMAP_THRESHOLD, kFromHeap);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
    // A block taken from the top of the heap and given back at once leaves
    // the heap that much longer, its pages not yet made.
    auto* p = static_cast<char*>(std::malloc(block));
    g_block = p;
    if (!p) return false;
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    const bool inHeap = at < top && top - at >= block;
    const uintptr_t first = (at + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (at + block) & ~(kLargePage - 1);
    const bool advised =
        inHeap && end > first &&
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
    std::free(g_block);
    g_block = nullptr;
    if (!advised) return false;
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
