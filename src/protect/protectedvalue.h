#pragma once

// A protected field value between its stored form and clear text. The stored form is
// the field cipher's text of the value's positions in the alphabet that the field's type
// string names; both directions go through here, wherever a value is shown or written.
#include <string>

class CCharSet;
class CCipherKey;

// The clear text of a stored value: deciphered with the key, then each position read as
// a character of the type's alphabet. Never fails: a wrong key gives other characters.
std::u16string DecodeProtectedValue(const CCipherKey& key, const std::u16string& strType,
                                    const std::u16string& strStored);

// The stored text of a clear value. False when a character is not in the type's
// alphabet (above U+00FF, outside the classes, or any character with no class); strStored
// then holds the enciphered positions of the characters before it.
bool EncodeProtectedValue(const CCipherKey& key, const std::u16string& strType,
                          const std::u16string& strClear, std::u16string& strStored);

// Whether a stored value deciphers under the key to positions of the type's alphabet only,
// as every value the key wrote does: then its clear text passes the check of a commit
// unchanged. False means the value was written under another key (or by another writer).
// The empty value fits every type.
bool ProtectedValueFitsKey(const CCipherKey& key, const std::u16string& strType,
                           const std::u16string& strStored);
// The same with the alphabet built already (a walk over many values of one type).
bool ProtectedValueFitsKey(const CCipherKey& key, const CCharSet& charSet,
                           const std::u16string& strStored);
