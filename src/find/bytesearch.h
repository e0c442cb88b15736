#pragma once

// The byte search under find: where a short run of bytes first occurs in a longer one. A
// search walks from one item's hit to the next, so it is called once per item; it must cost
// nothing to start (glibc's memmem builds a shift table at every call, which at 100,000
// calls is most of a keystroke) and scan fast between hits.

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace findbytes {

// Where needle's bytes first occur in hay from nFrom on, or npos (an empty needle occurs
// at nFrom).
inline std::size_t FindBytes(std::string_view hay, std::size_t nFrom, std::string_view needle) {
    const std::size_t n = needle.size();
    if (nFrom > hay.size() || n > hay.size() - nFrom) {
        return std::string_view::npos;
    }
    if (n == 0) {
        return nFrom;
    }
    const char* const pBegin = hay.data();
    if (n == 1) {
        const void* p = std::memchr(pBegin + nFrom, needle[0], hay.size() - nFrom);
        return p == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(p) - pBegin);
    }
    const char* p = pBegin + nFrom;
    const char* const pLast = pBegin + (hay.size() - n); // the last place a match may start
#if defined(__SSE2__)
    // Sixteen places at a time: those whose first and last bytes are the needle's, then
    // the bytes between compared at each of them.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[n - 1]);
    while (pLast - p >= 15) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const int nBit = __builtin_ctz(mask);
            if (std::memcmp(p + nBit + 1, needle.data() + 1, n - 2) == 0) {
                return static_cast<std::size_t>(p + nBit - pBegin);
            }
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    for (; p <= pLast; ++p) {
        if (p[0] == needle[0] && p[n - 1] == needle[n - 1] &&
            std::memcmp(p + 1, needle.data() + 1, n - 2) == 0) {
            return static_cast<std::size_t>(p - pBegin);
        }
    }
    return std::string_view::npos;
}

} // namespace findbytes
