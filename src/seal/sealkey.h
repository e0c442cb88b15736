#pragma once

#include "seal/guardedbytes.h"
#include "seal/sealparams.h"

#include <memory>
#include <string_view>

// The key of a sealed store: Argon2id of the master key's text (UTF-8; a lone UTF-16
// surrogate as its three-byte sequence, as WTF-8 has it) with the store's salt and limits,
// 32 bytes in guarded memory. Held while the store is open, so that saves need no second
// derivation; the master key's text itself is not kept.
class CSealKey {
public:
    static constexpr std::size_t kSize = 32; // crypto_secretstream_xchacha20poly1305_KEYBYTES

    // Derives the key; null when it cannot be (the limits' memory cannot be had, or they
    // are out of the readable range).
    static std::unique_ptr<CSealKey> Derive(std::u16string_view strMasterKey,
                                            const CSealParams& params);
    // The master key's text as the derivation takes it, in guarded memory (tests see the
    // bytes; nothing else needs them outside Derive).
    static CGuardedBytes MasterKeyBytes(std::u16string_view strMasterKey);

    const CSealParams& GetParams() const { return m_params; }
    const std::uint8_t* Data() const { return m_key.Data(); }

    // The same key bytes and parameters, compared in constant time.
    bool Matches(const CSealKey& other) const;
    // Whether the typed master key gives this key (derived with this key's salt and limits).
    bool IsKeyOf(std::u16string_view strMasterKey) const;

private:
    CSealKey() = default;

    CGuardedBytes m_key;
    CSealParams m_params;
};
