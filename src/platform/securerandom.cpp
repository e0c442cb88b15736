#include "platform/securerandom.h"

#include <cerrno>
#include <sys/random.h>
#include <system_error>

void CSecureRandom::Fill(uint8_t* p, std::size_t n) {
    FillWith([](void* pBuf, std::size_t nLen) -> long { return getrandom(pBuf, nLen, 0); }, p, n);
}

void CSecureRandom::FillWith(const ReadFn& fnRead, uint8_t* p, std::size_t n) {
    while (n > 0) {
        long nRead = fnRead(p, n);
        if (nRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        if (nRead == 0 || static_cast<std::size_t>(nRead) > n) {
            // A reader that makes no progress would loop for ever; one that claims more
            // than was asked is broken.
            throw std::system_error(EIO, std::generic_category(), "getrandom");
        }
        p += nRead;
        n -= static_cast<std::size_t>(nRead);
    }
}
