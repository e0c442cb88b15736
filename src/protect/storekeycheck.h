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

// Whether the protected values can tell a wrong key at all: some value with a stored text
// (of any item, those the tree does not show too) has an alphabet of fewer than 256 codes,
// so that under another key a position may fall outside it. False when every one is of an
// alphabet that any key fits, or there is none: then no check sees a wrong key.
bool CanValuesTellWrongKey(const CPasswordData& data);
