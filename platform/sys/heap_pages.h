// The process heap in 2 MiB pages.
#pragma once

#include <cstddef>

namespace sys {

// Lays the next `bytes` (under 6 MiB) of the process heap out in 2 MiB pages
// where the system gives them, so that what a program allocates as it starts
// (its windows' pictures among it) costs one page fault per 2 MiB rather
// than one per 4 KiB. Blocks up to 8 MiB then come from the heap, and up to
// 16 MiB of freed heap is kept for reuse before it goes back to the system.
// Call it first thing in main, before any other thread runs; later calls do
// nothing. False when the heap keeps small pages (no large pages to be had,
// or a heap that is not one growing block); the heap then keeps the
// allocator's own limits.
bool PutHeapInLargePages(size_t bytes);

}  // namespace sys
