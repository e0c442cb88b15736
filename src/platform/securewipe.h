#pragma once

// Zeroing memory that held a secret (a master key, clear protected values, the random
// bytes a password was drawn from) so that neither a released heap block nor a reused
// buffer keeps it. The one routine for this: the GUI's wrapper for Qt strings calls it too.
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

// Zeroes n bytes at p; the compiler may not drop the writes as dead stores.
void SecureWipe(void* p, std::size_t n);

// Zeroes the characters of a string in place, then empties it. Only the characters up
// to its size are zeroed: shrinking it first would leave the rest in its buffer.
template <typename TChar, typename TTraits, typename TAlloc>
void SecureWipe(std::basic_string<TChar, TTraits, TAlloc>& str) {
    if (!str.empty()) {
        SecureWipe(str.data(), str.size() * sizeof(TChar));
    }
    str.clear();
}

// Zeroes the elements of a vector of plain values in place, then empties it.
template <typename T, typename TAlloc> void SecureWipe(std::vector<T, TAlloc>& vec) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values can be zeroed");
    if (!vec.empty()) {
        SecureWipe(vec.data(), vec.size() * sizeof(T));
    }
    vec.clear();
}
