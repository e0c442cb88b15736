#pragma once

// Wiping the text of a master key from memory once it is no longer needed: the GUI's
// side of the platform's wipe, for Qt strings and the line edits a key is typed into.
#include "platform/securewipe.h"
#include "protect/cipherkey.h"

#include <QString>
#include <string>

class QLineEdit;

// Zeroes the characters of a string that holds a key, then empties it. A buffer shared
// with another QString is left to that string's owner.
inline void WipeSecret(QString& str) {
    if (!str.isEmpty() && str.isDetached()) {
        SecureWipe(str.data(), static_cast<std::size_t>(str.size()) * sizeof(QChar));
    }
    str.clear();
}

// Empties a line edit that held a key and leaves none of it behind in the edit: its text
// buffer is zeroed, and its undo history (which keeps every typed and removed character)
// is cleared and its storage written over.
void WipeLineEdit(QLineEdit* pEdit);

// The key bytes of the text of a key prompt, into key; the text itself is not kept, and
// the UTF-16 copy made on the way is wiped, whether the key is taken or not.
inline int SetMasterKeyFromText(CCipherKey& key, const QString& strKey) {
    std::u16string str = strKey.toStdU16String();
    const int nBad = key.SetKeyBytesOnly(str);
    SecureWipe(str);
    return nBad;
}
