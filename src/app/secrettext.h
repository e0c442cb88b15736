#pragma once

// Wiping the text of a master key from memory once it is no longer needed.
#include <QString>
#include <string.h>
#include <string>

// Zeroes the characters of a string that holds a key, then empties it. A buffer shared
// with another QString is left to that string's owner.
inline void WipeSecret(QString& str) {
    if (!str.isEmpty() && str.isDetached()) {
        explicit_bzero(str.data(), static_cast<std::size_t>(str.size()) * sizeof(QChar));
    }
    str.clear();
}

inline void WipeSecret(std::u16string& str) {
    if (!str.empty()) {
        explicit_bzero(str.data(), str.size() * sizeof(char16_t));
    }
    str.clear();
}
