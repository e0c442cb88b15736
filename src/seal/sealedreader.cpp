#include "seal/sealedreader.h"

#include "seal/sealkey.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

CSealedReader::CSealedReader(int fd, std::uint64_t nFileSize) : m_fd(fd), m_nFileSize(nFileSize) {}

CSealedReader::CSealedReader(const std::uint8_t* pData, std::size_t nSize)
    : m_pData(pData), m_nFileSize(nSize) {}

CSealedReader::~CSealedReader() {
    // The plain pieces are the store's clear names and addresses; the state holds the key.
    if (!m_plain.empty()) {
        ::sodium_memzero(m_plain.data(), m_plain.size());
    }
    ::sodium_memzero(&m_state, sizeof(m_state));
}

CSealedReader::EResult CSealedReader::Fail(EResult eResult, std::uint64_t nOffset,
                                           const char* pszDetail) {
    m_nFailureOffset = nOffset;
    m_pszFailure = pszDetail;
    return eResult;
}

bool CSealedReader::ReadAt(std::uint64_t nOffset, std::uint8_t* p, std::size_t n) {
    if (m_pData != nullptr || m_fd < 0) {
        std::memcpy(p, m_pData + nOffset, n);
        return true;
    }
    while (n > 0) {
        const ssize_t nGot = ::pread(m_fd, p, n, static_cast<off_t>(nOffset));
        if (nGot < 0 && errno == EINTR) {
            continue;
        }
        if (nGot <= 0) {
            // A file that shrank since its size was taken reads as one that ends early.
            m_nErrno = nGot < 0 ? errno : 0;
            return false;
        }
        p += nGot;
        n -= static_cast<std::size_t>(nGot);
        nOffset += static_cast<std::uint64_t>(nGot);
    }
    return true;
}

CSealedReader::EResult CSealedReader::ReadHeader() {
    if (m_nFileSize < CSealedHeader::kSize) {
        return Fail(EResult::Truncated, 0, "the sealed header");
    }
    if (!ReadAt(0, m_headerBytes, CSealedHeader::kSize)) {
        return m_nErrno != 0 ? Fail(EResult::CannotRead, 0, "the sealed header")
                             : Fail(EResult::Truncated, 0, "the sealed header");
    }
    const CSealedHeader::EParse eParse = m_header.Parse(m_headerBytes);
    switch (eParse) {
    case CSealedHeader::EParse::Ok:
        break;
    case CSealedHeader::EParse::BadMagic:
        return Fail(EResult::Damaged, 0, "not a sealed store");
    case CSealedHeader::EParse::BadVersion:
        return Fail(EResult::Damaged, CSealedHeader::kVersionAt, "unknown sealed format version");
    case CSealedHeader::EParse::BadAlgorithm:
        return Fail(EResult::Damaged, CSealedHeader::kAlgorithmAt, "unknown key derivation");
    case CSealedHeader::EParse::BadOpsLimit:
        return Fail(EResult::Damaged, CSealedHeader::kOpsLimitAt,
                    "key derivation's operations limit out of range");
    case CSealedHeader::EParse::BadMemLimit:
        return Fail(EResult::Damaged, CSealedHeader::kMemLimitAt,
                    "key derivation's memory limit out of range");
    }
    std::uint64_t nBad = 0;
    if (!CSealedHeader::Layout(m_nFileSize, m_nChunks, m_nPlainSize, nBad)) {
        return Fail(EResult::Truncated, nBad, "a sealed chunk");
    }
    return EResult::Ok;
}

CSealedReader::EResult CSealedReader::Begin(const CSealKey& key) {
    if (m_nChunks == 0) {
        return Fail(EResult::Truncated, CSealedHeader::kSize, "a sealed chunk");
    }
    if (::crypto_secretstream_xchacha20poly1305_init_pull(&m_state, m_header.m_stream.data(),
                                                          key.Data()) != 0) {
        return Fail(EResult::WrongKey, CSealedHeader::kStreamHeaderAt, "the stream header");
    }
    m_cipher.resize(CSealedHeader::kFullChunkSize);
    m_plain.resize(CSealedHeader::kPieceSize);
    m_nNextChunk = 0;
    const EResult eResult = Pull(0);
    m_bPending = eResult == EResult::Ok;
    return eResult;
}

CSealedReader::EResult CSealedReader::Pull(std::uint64_t nChunk) {
    const std::uint64_t nOffset = CSealedHeader::kSize + nChunk * CSealedHeader::kFullChunkSize;
    const bool bLast = nChunk + 1 == m_nChunks;
    const std::size_t nLength =
        bLast ? static_cast<std::size_t>(m_nFileSize - nOffset) : CSealedHeader::kFullChunkSize;
    if (!ReadAt(nOffset, m_cipher.data(), nLength)) {
        return m_nErrno != 0 ? Fail(EResult::CannotRead, nOffset, "a sealed chunk")
                             : Fail(EResult::Truncated, nOffset, "a sealed chunk");
    }
    unsigned long long nPlain = 0;
    unsigned char nTag = 0;
    const bool bFirst = nChunk == 0;
    if (::crypto_secretstream_xchacha20poly1305_pull(
            &m_state, m_plain.data(), &nPlain, &nTag, m_cipher.data(), nLength,
            bFirst ? m_headerBytes : nullptr, bFirst ? CSealedHeader::kSize : 0) != 0) {
        return bFirst ? Fail(EResult::WrongKey, nOffset, "the first sealed chunk")
                      : Fail(EResult::Damaged, nOffset, "a sealed chunk fails to authenticate");
    }
    m_nPlain = static_cast<std::size_t>(nPlain);
    m_nNextChunk = nChunk + 1;
    if (bLast && nTag == crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
        return Fail(EResult::Truncated, m_nFileSize, "the file ends before its final chunk");
    }
    if (!bLast && nTag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        return Fail(EResult::Damaged, nOffset + nLength, "data after the final sealed chunk");
    }
    const unsigned char nExpected = bLast ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                          : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    if (nTag != nExpected) {
        return Fail(EResult::Damaged, nOffset, "a sealed chunk with an unexpected tag");
    }
    return EResult::Ok;
}

CSealedReader::EResult CSealedReader::Next(std::span<const std::uint8_t>& piece) {
    piece = {};
    if (m_bPending) {
        m_bPending = false;
        piece = std::span<const std::uint8_t>(m_plain.data(), m_nPlain);
        return EResult::Ok;
    }
    if (m_nNextChunk >= m_nChunks) {
        return EResult::Ok;
    }
    const EResult eResult = Pull(m_nNextChunk);
    if (eResult == EResult::Ok) {
        piece = std::span<const std::uint8_t>(m_plain.data(), m_nPlain);
    }
    return eResult;
}

CSealedReader::EResult CSealedReader::Finish() {
    m_bPending = false;
    while (m_nNextChunk < m_nChunks) {
        if (const EResult eResult = Pull(m_nNextChunk); eResult != EResult::Ok) {
            return eResult;
        }
    }
    return EResult::Ok;
}
