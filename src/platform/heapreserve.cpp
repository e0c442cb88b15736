#include "platform/heapreserve.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void ReserveHeapFor(std::size_t nBytes) {
#if defined(__linux__) && defined(__GLIBC__)
    constexpr std::size_t kMinBytes = std::size_t{8} << 20;
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    constexpr int kDefaultTopPad = 128 * 1024;
    if (nBytes < kMinBytes) {
        return;
    }
    auto* pBefore = static_cast<std::uint8_t*>(::sbrk(0));
    if (pBefore == reinterpret_cast<std::uint8_t*>(-1)) {
        return;
    }
    // Keep the grown part: without this the first free near the top hands it back.
    constexpr std::size_t kMaxBytes = 0x20000000;
    nBytes = nBytes > kMaxBytes ? kMaxBytes : nBytes;
    if (::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * nBytes)) == 0) {
        return;
    }
    // The next growth of the heap takes the whole amount at once; a small allocation that
    // does not fit the current top triggers it.
    if (::mallopt(M_TOP_PAD, static_cast<int>(nBytes)) == 0) {
        return;
    }
    // Allocations below the mapping threshold come from the heap; take them until the heap
    // has grown (the free space at its top is a few of them at most).
    constexpr std::size_t kProbeBytes = 64 * 1024;
    constexpr int kMaxProbes = 16;
    void* probes[kMaxProbes] = {};
    int nProbes = 0;
    while (nProbes < kMaxProbes && ::sbrk(0) == pBefore) {
        probes[nProbes] = std::malloc(kProbeBytes);
        if (probes[nProbes] == nullptr) {
            break;
        }
        ++nProbes;
    }
    ::mallopt(M_TOP_PAD, kDefaultTopPad);
    auto* pAfter = static_cast<std::uint8_t*>(::sbrk(0));
    if (pAfter != reinterpret_cast<std::uint8_t*>(-1) && pAfter > pBefore) {
        const auto nStart =
            (reinterpret_cast<std::uintptr_t>(pBefore) + kHugePage - 1) & ~(kHugePage - 1);
        const auto nEnd = reinterpret_cast<std::uintptr_t>(pAfter) & ~(kHugePage - 1);
        if (nEnd > nStart) {
            // Advice only: where huge pages are off or unavailable nothing changes.
            ::madvise(reinterpret_cast<void*>(nStart), nEnd - nStart, MADV_HUGEPAGE);
        }
    }
    for (int i = 0; i < nProbes; ++i) {
        std::free(probes[i]);
    }
#else
    (void)nBytes;
#endif
}
