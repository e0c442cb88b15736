#pragma once

#include "seal/sealedheader.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sodium.h>
#include <span>
#include <thread>
#include <vector>

class CSealKey;

// Reads a sealed store chunk by chunk, from a descriptor (at its offsets, with pread) or
// from memory, and hands out the plain store's bytes one piece at a time, each
// authenticated before it is handed out. Which chunk is the last follows from the file's
// size; it must carry TAG_FINAL and every other chunk TAG_MESSAGE.
//
// A first chunk that does not authenticate is a wrong key (or a damaged start: the two
// cannot be told apart); any later failure is a damaged file, with the offset of the
// failing chunk (or of the header's field). A failure stays: later calls return it again.
//
// After the first chunk, the chunks are read and opened on a second thread a few pieces
// ahead of the caller, so that decryption overlaps the caller's parsing of the pieces
// handed out (a machine with two cores opens a sealed store in about the time of the plain
// load). Without that thread (it cannot be started) they are opened as they are asked for.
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
    // What opening one chunk came to: its plain piece, or the failure.
    struct CPiece {
        std::vector<std::uint8_t> m_plain;
        std::size_t m_nPlain = 0;
        EResult m_eResult = EResult::Ok;
        std::uint64_t m_nFailureOffset = 0;
        const char* m_pszFailure = "";
        int m_nErrno = 0;
    };
    // Pieces opened ahead of the caller, with the one handed out last (512 KiB); a side that
    // waits is woken only when the other has done a good share, not at every piece.
    static constexpr std::size_t kPieces = 8;

    // n bytes at nOffset; false when the read fails (nErrno) or the file ends first (0).
    bool ReadAt(std::uint64_t nOffset, std::uint8_t* p, std::size_t n, int& nErrno) const;
    // The chunk's ciphertext: in the caller's memory, or read into m_cipher.
    const std::uint8_t* ReadChunk(std::uint64_t nOffset, std::size_t nLength, CPiece& piece);
    // Reads, authenticates and opens chunk nChunk into piece (the stream's next chunk).
    void Open(std::uint64_t nChunk, CPiece& piece);
    void Work();
    void Stop();
    // Waits for the chunk (or opens it) and makes it the piece handed out.
    EResult Pull(std::uint64_t nChunk);
    EResult Take(std::uint64_t nChunk);
    EResult Fail(EResult eResult, std::uint64_t nOffset, const char* pszDetail);

    int m_fd = -1;
    const std::uint8_t* m_pData = nullptr;
    std::uint64_t m_nFileSize = 0;
    CSealedHeader m_header;
    std::uint8_t m_headerBytes[CSealedHeader::kSize] = {};
    std::uint64_t m_nChunks = 0;
    std::uint64_t m_nPlainSize = 0;
    std::uint64_t m_nNextChunk = 0; // the next chunk to hand out
    bool m_bPending = false;        // the current piece is not handed out yet
    bool m_bFailed = false;         // a failure stays
    EResult m_eFailure = EResult::Ok;
    const CPiece* m_pCurrent = nullptr;
    crypto_secretstream_xchacha20poly1305_state m_state{}; // the opening thread's alone
    std::vector<std::uint8_t> m_cipher;                    // the same
    std::array<CPiece, kPieces> m_pieces;                  // chunk n in m_pieces[n % kPieces]

    // The opening thread and what it shares with the caller (under m_mutex).
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_nOpened = 0;   // chunks opened (or failed) so far
    std::uint64_t m_nWritable = 0; // the worker may open chunks below this
    bool m_bStop = false;
    bool m_bWorkerWaits = false; // for m_nWritable to reach m_nOpened + kPieces / 2
    bool m_bCallerWaits = false; // for m_nOpened to pass the chunk it wants

    std::uint64_t m_nFailureOffset = 0;
    const char* m_pszFailure = "";
    int m_nErrno = 0;
};
