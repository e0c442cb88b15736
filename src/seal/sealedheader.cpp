/*
 * Reads and writes the fixed header of a sealed store and converts between the sizes of the sealed
 * file and the plain store. Numbers go byte by byte, so the stored order does not depend on the
 * machine's. Parse refuses a header at its first unfit field, and OffsetOf turns that answer into
 * the field's place. Layout works from the file size alone, and SealedSizeOf is its inverse for
 * plain sizes of at least 1.
 */
#include "seal/sealedheader.h"

#include <cstring>
#include <sodium.h>

// The class spells these values out as plain numbers; the build stops if libsodium's differ.
static_assert(CSealedHeader::kChunkOverhead == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(CSealedHeader::kStreamHeaderSize ==
              crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(CSealedHeader::kAlgorithm == crypto_pwhash_ALG_ARGON2ID13);

namespace {

constexpr char kMagic[] = "QUILSEAL";

std::uint64_t ReadLe(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) {
        // From the last byte down, so the first ends lowest: 01 02 gives 2, then 0x0201.
        v = (v << 8) | p[i];
    }
    return v;
}

void WriteLe(std::uint8_t* p, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

} // namespace

bool CSealedHeader::IsSealed(const std::uint8_t* p, std::size_t nSize) {
    return nSize >= kMagicSize && std::memcmp(p, kMagic, kMagicSize) == 0;
}

CSealedHeader::EParse CSealedHeader::Parse(const std::uint8_t* p) {
    if (!IsSealed(p, kSize)) {
        return EParse::BadMagic;
    }
    // The members are filled before the checks, so a refused version or limit can still be read
    // from them; a bad magic leaves them untouched.
    m_nVersion = static_cast<std::uint32_t>(ReadLe(p + kVersionAt, 4));
    m_nAlgorithm = static_cast<std::uint32_t>(ReadLe(p + kAlgorithmAt, 4));
    m_params.m_nOpsLimit = ReadLe(p + kOpsLimitAt, 8);
    m_params.m_nMemLimit = ReadLe(p + kMemLimitAt, 8);
    std::memcpy(m_params.m_salt.data(), p + kSaltAt, CSealParams::kSaltSize);
    std::memcpy(m_stream.data(), p + kStreamHeaderAt, kStreamHeaderSize);
    if (m_nVersion != kVersion) {
        return EParse::BadVersion;
    }
    if (m_nAlgorithm != kAlgorithm) {
        return EParse::BadAlgorithm;
    }
    if (m_params.m_nOpsLimit < CSealParams::kMinOpsLimit ||
        m_params.m_nOpsLimit > CSealParams::kMaxOpsLimit) {
        return EParse::BadOpsLimit;
    }
    if (m_params.m_nMemLimit < CSealParams::kMinMemLimit ||
        m_params.m_nMemLimit > CSealParams::kMaxMemLimit) {
        return EParse::BadMemLimit;
    }
    return EParse::Ok;
}

void CSealedHeader::Write(std::uint8_t* p) const {
    std::memcpy(p, kMagic, kMagicSize);
    WriteLe(p + kVersionAt, m_nVersion, 4);
    WriteLe(p + kAlgorithmAt, m_nAlgorithm, 4);
    WriteLe(p + kOpsLimitAt, m_params.m_nOpsLimit, 8);
    WriteLe(p + kMemLimitAt, m_params.m_nMemLimit, 8);
    std::memcpy(p + kSaltAt, m_params.m_salt.data(), CSealParams::kSaltSize);
    std::memcpy(p + kStreamHeaderAt, m_stream.data(), kStreamHeaderSize);
}

std::size_t CSealedHeader::OffsetOf(EParse eParse) {
    switch (eParse) {
    case EParse::Ok:
    case EParse::BadMagic:
        break;
    case EParse::BadVersion:
        return kVersionAt;
    case EParse::BadAlgorithm:
        return kAlgorithmAt;
    case EParse::BadOpsLimit:
        return kOpsLimitAt;
    case EParse::BadMemLimit:
        return kMemLimitAt;
    }
    return 0;
}

bool CSealedHeader::Layout(std::uint64_t nFileSize, std::uint64_t& nChunks,
                           std::uint64_t& nPlainSize, std::uint64_t& nBadOffset) {
    nChunks = 0;
    nPlainSize = 0;
    if (nFileSize <= kSize) {
        nBadOffset = nFileSize < kSize ? 0 : kSize;
        return false;
    }
    const std::uint64_t nBody = nFileSize - kSize;
    const std::uint64_t nFull = nBody / kFullChunkSize;
    const std::uint64_t nRest = nBody % kFullChunkSize;
    // No rest means the last piece was a full one; no empty chunk follows it.
    if (nRest == 0) {
        nChunks = nFull;
        nPlainSize = nFull * kPieceSize;
        return true;
    }
    if (nRest <= kChunkOverhead) {
        nBadOffset = kSize + nFull * kFullChunkSize; // a last chunk with no byte of its own
        return false;
    }
    // A file of 65,645 bytes has a body of 65,573: one full chunk and a rest of 20, so 2 chunks
    // and 65,536 + 3 plain bytes.
    nChunks = nFull + 1;
    nPlainSize = nFull * kPieceSize + (nRest - kChunkOverhead);
    return true;
}

std::uint64_t CSealedHeader::SealedSizeOf(std::uint64_t nPlainSize) {
    // Rounded up, so a short last piece counts as a chunk: 65,539 bytes make 2, and 72 + 65,539 +
    // 34 = 65,645.
    const std::uint64_t nChunks = (nPlainSize + kPieceSize - 1) / kPieceSize;
    return kSize + nPlainSize + nChunks * kChunkOverhead;
}
