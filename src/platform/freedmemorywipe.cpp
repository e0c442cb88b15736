#include "platform/freedmemorywipe.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_ASAN 1
#endif

#if defined(QUILLET_ASAN)

// AddressSanitizer's allocator keeps freed memory in quarantine, as it was: fill it instead.
extern "C" const char* __asan_default_options() {
    return "max_free_fill_size=2147483647:free_fill_byte=0";
}

bool WipeFreedMemory() {
    return true;
}

#elif defined(__GLIBC__)

extern "C" {
void* __libc_malloc(std::size_t nSize);
void __libc_free(void* p);
void* __libc_realloc(void* p, std::size_t nSize);
}

extern "C" void free(void* p) noexcept {
    if (p != nullptr) {
        explicit_bzero(p, malloc_usable_size(p));
    }
    __libc_free(p);
}

extern "C" void* realloc(void* p, std::size_t nSize) noexcept {
    if (p == nullptr) {
        return __libc_malloc(nSize);
    }
    if (nSize == 0) {
        free(p);
        return nullptr;
    }
    const std::size_t nUsable = malloc_usable_size(p);
    if (nSize <= nUsable) {
        // Kept in place; the part given up may go back to the allocator.
        explicit_bzero(static_cast<char*>(p) + nSize, nUsable - nSize);
        return __libc_realloc(p, nSize);
    }
    // Moved: the old block is wiped as it is freed, never left behind by the allocator.
    void* pNew = __libc_malloc(nSize);
    if (pNew == nullptr) {
        return nullptr;
    }
    std::memcpy(pNew, p, nUsable);
    free(p);
    return pNew;
}

bool WipeFreedMemory() {
    return true;
}

#else

bool WipeFreedMemory() {
    return false; // another allocator: what it frees stays as it was
}

#endif
