#pragma once

// Whether the master key in effect is the one the store's protected values were written
// with. Nothing records the key, but a value written under it deciphers to positions inside
// its field's alphabet; under another key a position often falls outside it (never for a
// field of all 256 codes, and by chance for any short value), so a mismatch is proof of
// another key and a clean result is only a likelihood.
#include <cstddef>
#include <cstdint>
#include <string>

class CCipherKey;
class CPasswordData;

struct SStoreKeyCheck {
    std::size_t m_nChecked = 0;    // protected values with a stored text
    std::size_t m_nMismatched = 0; // of those, the ones that do not fit their alphabet
    // The first item of the data set's list holding such a value: its id (0: none) and its
    // path, the names of its groups and its own joined with " / ".
    std::int32_t m_nFirstItemID = 0;
    std::u16string m_strFirstPath;
};

// Checks every item the tree shows: not deleted, and in a group whose chain of parents
// reaches the top level.
SStoreKeyCheck CheckStoreKey(const CCipherKey& key, const CPasswordData& data);

// What re-enciphering a store's protected values under a new master key came to.
struct SStoreRekey {
    bool m_bDone = false;      // every value is now under the new key
    std::size_t m_nValues = 0; // the protected values re-enciphered (when done)
    // When refused: the first item holding a value that the current key does not decipher
    // whole into its field's alphabet, its id and its path (as SStoreKeyCheck names it).
    std::int32_t m_nFailedItemID = 0;
    std::u16string m_strFailedPath;
};

// Re-enciphers every protected value of the items the tree shows (as CheckStoreKey walks
// them) from the current key to the new one, all or nothing: when any value does not fit
// the current key, nothing changes and the first such item is named. The clear texts made
// on the way are wiped.
SStoreRekey RekeyStore(const CCipherKey& current, const CCipherKey& next, CPasswordData& data);
