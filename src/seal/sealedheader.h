#pragma once

#include "seal/sealparams.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The first 72 bytes of a sealed store (integers little-endian):
//   0  8  magic "QUILSEAL"
//   8  4  format version (1)
//   12 4  key derivation (2, Argon2id 1.3)
//   16 8  opslimit        24 8  memlimit, in bytes
//   32 16 salt            48 24 the secretstream's header, fresh at every save
// then the stream's chunks: every 65,536-byte piece of the plain store but the last as a
// TAG_MESSAGE chunk of 65,553 bytes, the last piece (1 to 65,536 bytes) as the TAG_FINAL
// chunk; the first chunk's associated data is these 72 bytes.
struct CSealedHeader {
    static constexpr std::size_t kSize = 72;
    static constexpr std::size_t kMagicSize = 8;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kAlgorithm = 2; // crypto_pwhash_ALG_ARGON2ID13
    static constexpr std::size_t kStreamHeaderSize = 24;
    static constexpr std::size_t kPieceSize = 65536;
    static constexpr std::size_t kChunkOverhead = 17; // crypto_secretstream_..._ABYTES
    static constexpr std::size_t kFullChunkSize = kPieceSize + kChunkOverhead;
    // Offsets of the fields, also those that a damaged header is reported at.
    static constexpr std::size_t kVersionAt = 8;
    static constexpr std::size_t kAlgorithmAt = 12;
    static constexpr std::size_t kOpsLimitAt = 16;
    static constexpr std::size_t kMemLimitAt = 24;
    static constexpr std::size_t kSaltAt = 32;
    static constexpr std::size_t kStreamHeaderAt = 48;

    enum class EParse { Ok, BadMagic, BadVersion, BadAlgorithm, BadOpsLimit, BadMemLimit };

    std::uint32_t m_nVersion = kVersion;
    std::uint32_t m_nAlgorithm = kAlgorithm;
    CSealParams m_params;
    std::array<std::uint8_t, kStreamHeaderSize> m_stream{};

    // Whether the bytes begin with the magic (nSize: how many there are).
    static bool IsSealed(const std::uint8_t* p, std::size_t nSize);
    // Reads the kSize bytes at p: Ok only for a readable header (our version and
    // algorithm, limits within CSealParams' read range).
    EParse Parse(const std::uint8_t* p);
    void Write(std::uint8_t* p) const;
    // Where a failed Parse's field begins.
    static std::size_t OffsetOf(EParse eParse);

    // The chunks and plain bytes that a sealed file of nFileSize bytes holds by its layout;
    // false when no chunk layout fits (then nBadOffset is where the missing bytes begin:
    // the first chunk's place when there is none, or the last chunk's when it is shorter
    // than a chunk can be).
    static bool Layout(std::uint64_t nFileSize, std::uint64_t& nChunks, std::uint64_t& nPlainSize,
                       std::uint64_t& nBadOffset);
    // The size of the sealed file that a plain store of nPlainSize bytes (at least 1) gives.
    static std::uint64_t SealedSizeOf(std::uint64_t nPlainSize);
};
