#pragma once

#include "seal/sealedheader.h"

#include <cstddef>
#include <cstdint>
#include <sodium.h>
#include <span>
#include <vector>

class CSealKey;

// Reads a sealed store chunk by chunk, from a descriptor (at its offsets, with pread) or
// from memory, and hands out the plain store's bytes one piece at a time, each
// authenticated before it is handed out. Which chunk is the last follows from the file's
// size; it must carry TAG_FINAL and every other chunk TAG_MESSAGE.
//
// A first chunk that does not authenticate is a wrong key (or a damaged start: the two
// cannot be told apart); any later failure is a damaged file, with the offset of the
// failing chunk (or of the header's field).
class CSealedReader {
public:
    enum class EResult {
        Ok,
        WrongKey,   // the first chunk does not authenticate under the key
        Truncated,  // the file ends inside the header, inside a chunk or before the final chunk
        Damaged,    // a bad header field, a chunk that fails, an unexpected tag
        CannotRead, // reading the descriptor failed (GetErrno)
    };

    // nFileSize bytes read from fd at their offsets (the descriptor's position is left alone).
    CSealedReader(int fd, std::uint64_t nFileSize);
    // Bytes in memory that outlive the reader.
    CSealedReader(const std::uint8_t* pData, std::size_t nSize);
    ~CSealedReader();
    CSealedReader(const CSealedReader&) = delete;
    CSealedReader& operator=(const CSealedReader&) = delete;

    // Reads and checks the header and the chunk layout the file's size gives.
    EResult ReadHeader();
    const CSealedHeader& GetHeader() const { return m_header; }
    // The plain store's size (after ReadHeader).
    std::uint64_t GetPlainSize() const { return m_nPlainSize; }

    // Opens the stream under the key and authenticates the first chunk.
    EResult Begin(const CSealKey& key);
    // The next piece of the plain store, authenticated (the first one after Begin); an empty
    // piece after the last. The piece stays valid until the next call.
    EResult Next(std::span<const std::uint8_t>& piece);
    // Authenticates the chunks not handed out yet: Ok when the file ends with its final
    // chunk.
    EResult Finish();

    // Where and why the last call failed.
    std::uint64_t GetFailureOffset() const { return m_nFailureOffset; }
    const char* GetFailureDetail() const { return m_pszFailure; }
    int GetErrno() const { return m_nErrno; }

private:
    bool ReadAt(std::uint64_t nOffset, std::uint8_t* p, std::size_t n);
    EResult Pull(std::uint64_t nChunk);
    EResult Fail(EResult eResult, std::uint64_t nOffset, const char* pszDetail);

    int m_fd = -1;
    const std::uint8_t* m_pData = nullptr;
    std::uint64_t m_nFileSize = 0;
    CSealedHeader m_header;
    std::uint8_t m_headerBytes[CSealedHeader::kSize] = {};
    std::uint64_t m_nChunks = 0;
    std::uint64_t m_nPlainSize = 0;
    std::uint64_t m_nNextChunk = 0; // the next chunk to pull
    bool m_bPending = false;        // m_plain holds a piece not handed out yet
    std::size_t m_nPlain = 0;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    std::vector<std::uint8_t> m_cipher;
    std::vector<std::uint8_t> m_plain;
    std::uint64_t m_nFailureOffset = 0;
    const char* m_pszFailure = "";
    int m_nErrno = 0;
};
