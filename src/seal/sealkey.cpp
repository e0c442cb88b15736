#include "seal/sealkey.h"

#include <sodium.h>

static_assert(CSealKey::kSize == crypto_secretstream_xchacha20poly1305_KEYBYTES);

namespace {

// The stack below Derive's frame that the derivation's frames may have used.
constexpr std::size_t kStackWiped = 64 * 1024;

} // namespace

CGuardedBytes CSealKey::MasterKeyBytes(std::u16string_view strMasterKey) {
    // At most three bytes per UTF-16 unit (a pair's four bytes stand for two units).
    CGuardedBytes bytes(strMasterKey.size() * 3);
    if (!bytes.IsValid()) {
        return bytes;
    }
    std::uint8_t* p = bytes.Data();
    for (std::size_t i = 0; i < strMasterKey.size(); ++i) {
        std::uint32_t c = strMasterKey[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < strMasterKey.size() &&
            strMasterKey[i + 1] >= 0xDC00 && strMasterKey[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (strMasterKey[i + 1] - 0xDC00u);
            ++i;
        }
        // A lone surrogate falls in the three-byte range below, as WTF-8 encodes it.
        if (c < 0x80) {
            *p++ = static_cast<std::uint8_t>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
            *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
            *p++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
            *p++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
        }
    }
    bytes.SetUsed(static_cast<std::size_t>(p - bytes.Data()));
    return bytes;
}

std::unique_ptr<CSealKey> CSealKey::Derive(std::u16string_view strMasterKey,
                                           const CSealParams& params) {
    if (!params.IsReadable()) {
        return nullptr;
    }
    const CGuardedBytes text = MasterKeyBytes(strMasterKey);
    std::unique_ptr<CSealKey> key(new CSealKey());
    key->m_key = CGuardedBytes(kSize);
    key->m_params = params;
    if (!text.IsValid() || !key->m_key.IsValid()) {
        return nullptr;
    }
    const int nResult = ::crypto_pwhash(
        key->m_key.Data(), kSize, reinterpret_cast<const char*>(text.Data()), text.Size(),
        params.m_salt.data(), static_cast<unsigned long long>(params.m_nOpsLimit),
        static_cast<std::size_t>(params.m_nMemLimit), crypto_pwhash_ALG_ARGON2ID13);
    // Argon2 leaves the output's hash (a copy of the key) and its last blocks in the frames
    // it ran in, below this one.
    ::sodium_stackzero(kStackWiped);
    if (nResult != 0) {
        return nullptr; // out of memory
    }
    return key;
}

bool CSealKey::Matches(const CSealKey& other) const {
    // Both keys are kSize bytes; the parameters are public (in the file's header).
    return ::sodium_memcmp(m_key.Data(), other.m_key.Data(), kSize) == 0 &&
           m_params == other.m_params;
}

bool CSealKey::IsKeyOf(std::u16string_view strMasterKey) const {
    const std::unique_ptr<CSealKey> typed = Derive(strMasterKey, m_params);
    return typed != nullptr && Matches(*typed);
}
