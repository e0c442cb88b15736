#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// How a sealed store's key is derived from the master key (Argon2id): its cost limits and
// its salt, as the sealed file's header holds them.
struct CSealParams {
    static constexpr std::size_t kSaltSize = 16; // crypto_pwhash_SALTBYTES
    // What we write: libsodium's moderate preset (about 0.4 s on a 2-core machine).
    static constexpr std::uint64_t kWriteOpsLimit = 3;
    static constexpr std::uint64_t kWriteMemLimit = 268435456; // 256 MiB
    // What we read: anything outside is a damaged file, so that a hostile file cannot make
    // the reader spend unbounded time or memory.
    static constexpr std::uint64_t kMinOpsLimit = 1;
    static constexpr std::uint64_t kMaxOpsLimit = 10;
    static constexpr std::uint64_t kMinMemLimit = 8192;       // 8 KiB
    static constexpr std::uint64_t kMaxMemLimit = 1073741824; // 1 GiB

    std::uint64_t m_nOpsLimit = kWriteOpsLimit;
    std::uint64_t m_nMemLimit = kWriteMemLimit;
    std::array<std::uint8_t, kSaltSize> m_salt{};

    bool IsReadable() const {
        return m_nOpsLimit >= kMinOpsLimit && m_nOpsLimit <= kMaxOpsLimit &&
               m_nMemLimit >= kMinMemLimit && m_nMemLimit <= kMaxMemLimit;
    }
    bool operator==(const CSealParams&) const = default;

    // The given limits (the written ones by default) with a fresh random salt.
    static CSealParams WithNewSalt(std::uint64_t nOpsLimit = kWriteOpsLimit,
                                   std::uint64_t nMemLimit = kWriteMemLimit);
};
