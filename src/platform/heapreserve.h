#pragma once

#include <cstddef>

// Grows the heap once by about nBytes and asks the kernel to back that part with huge
// pages. Loading a large store allocates hundreds of thousands of small records; with
// transparent huge pages given on request only, each 4 KiB page of them would otherwise
// cost a page fault of its own, which is most of the load time. Sizes below a few
// megabytes are left to the allocator as they are. Nothing is allocated for the caller:
// the grown part stays free at the top of the heap for the allocations that follow.
void ReserveHeapFor(std::size_t nBytes);
