#pragma once

// Random bytes from the kernel's cryptographically secure source (getrandom), which
// the password generator draws from.
#include <cstddef>
#include <cstdint>
#include <functional>

class CSecureRandom {
public:
    // A getrandom-shaped reader: fills up to n bytes, returns how many it wrote, or -1
    // with errno set.
    using ReadFn = std::function<long(void* p, std::size_t n)>;

    // Fills n bytes; throws std::system_error if the source fails (never returns weak
    // or partial output).
    static void Fill(uint8_t* p, std::size_t n);
    // The same loop over any reader: repeats on EINTR and on short reads.
    static void FillWith(const ReadFn& fnRead, uint8_t* p, std::size_t n);
};
