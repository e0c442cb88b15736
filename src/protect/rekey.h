#pragma once

// The change of the master key for the protected values: every protected value of a data
// set deciphered under the current key and enciphered again under the new one, all or
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>

class CCipherKey;
class CPasswordData;

struct SRekeyResult {
    bool m_bDone = false;      // every value is now under the new key
    std::size_t m_nValues = 0; // protected values with a stored text, re-enciphered when done
    // When not done: the first item (in list order) holding a value that does not decipher
    // whole under the current key, its id, its path (its groups' names and its own joined
    // with " / "; an item the tree does not show begins with "(deleted)") and the value's
    // row (1 to 5).
    std::int32_t m_nRefusedItemID = 0;
    std::u16string m_strRefusedPath;
    int m_nRefusedRow = 0;
};

// Re-enciphers every protected value of every item (those the tree does not show as well:
// they stay in the file) from oldKey to newKey. A value is taken only when it deciphers
// under oldKey to positions of its field's alphabet (ProtectedValueFitsKey), so that its
// clear text is whole; the first one that does not refuses the change, and data is then
// left exactly as it was. The empty value stays empty. Groups, header and the order of
// the records are kept.
SRekeyResult RekeyProtectedValues(const CCipherKey& oldKey, const CCipherKey& newKey,
                                  CPasswordData& data);

// Whether two keys encipher alike: the key bytes of every position (they repeat every 32),
// compared in constant time, so that the time taken says nothing of where they differ. The
// texts are not compared (no clear text is kept for it): two texts with the same key bytes
// decipher every value alike, so a change of key from either leaves every value whole.
bool IsSameCipherKey(const CCipherKey& a, const CCipherKey& b);
