#pragma once

#include "seal/sealparams.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CPasswordData;
class CSealKey;

// A sealed store while its window is locked: the data set as a whole sealed store, in
// memory (the store's bytes sealed under the store's key, with a fresh stream header), so
// that the data set and the key can be wiped until the master key is typed again. The
// salt and limits are kept to derive the key again; the bytes are exactly those a save
// would write, so a save while locked writes them as they are.
class CLockedSnapshot {
public:
    enum class EOpen {
        Opened,   // the data set is read back; the key derived for it is handed out
        WrongKey, // the typed key does not open it: nothing changed
        Failed,   // no memory for the key, or the bytes do not read back (cannot happen)
    };

    // Seals the data set under the key; null when it cannot be (an empty data set cannot
    // happen: a store always has its header).
    static std::unique_ptr<CLockedSnapshot> Make(CPasswordData& data, const CSealKey& key);

    // Derives the key from the master key with the snapshot's salt and limits and reads
    // the data set into data (a fresh one); pKey then holds the key.
    EOpen Open(std::u16string_view strMasterKey, CPasswordData& data,
               std::unique_ptr<CSealKey>& pKey) const;

    const CSealParams& GetParams() const { return m_params; }
    // A whole sealed store file's bytes.
    const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }

private:
    CLockedSnapshot() = default;

    CSealParams m_params;
    std::vector<std::uint8_t> m_bytes;
};
