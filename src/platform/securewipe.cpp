/*
 * Zeroes a byte range through the C library's explicit_bzero.
 */
#include "platform/securewipe.h"

#include <string.h>

void SecureWipe(void* p, std::size_t n) {
    // Null or empty ranges are a no-op.
    if (p != nullptr && n > 0) {
        explicit_bzero(p, n);
    }
}
