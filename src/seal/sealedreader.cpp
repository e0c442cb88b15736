/*
 * Decrypts a sealed store in chunk order and passes its plain bytes on piece by piece. ReadHeader
 * must succeed before Begin, since it fills in the chunk count; Begin opens chunk 0 on the
 * caller's thread, and Next or Finish then go on through Pull and Take. The stream state moves on
 * with each chunk opened, so chunks can be opened only once and in order, by one thread at a time.
 * Worker and caller share a ring of pieces: m_nOpened tells the caller what is ready, m_nWritable
 * tells the worker which places it may overwrite.
 */
#include "seal/sealedreader.h"

#include "seal/sealkey.h"
#include "seal/stopworker.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

// The destructor does not close fd; the descriptor stays the caller's to close.
CSealedReader::CSealedReader(int fd, std::uint64_t nFileSize) : m_fd(fd), m_nFileSize(nFileSize) {}

// m_fd keeps its -1 here, which is how the reading methods tell memory from a descriptor.
CSealedReader::CSealedReader(const std::uint8_t* pData, std::size_t nSize)
    : m_pData(pData), m_nFileSize(nSize) {}

CSealedReader::~CSealedReader() {
    // The worker writes to the pieces and the state, so it has to be gone before they are wiped.
    Stop();
    // The plain pieces are the store's clear names and addresses; the state holds the key.
    for (CPiece& piece : m_pieces) {
        if (!piece.m_plain.empty()) {
            ::sodium_memzero(piece.m_plain.data(), piece.m_plain.size());
        }
    }
    ::sodium_memzero(&m_state, sizeof(m_state));
}

void CSealedReader::Stop() {
    StopWorker(m_worker, m_mutex, m_changed, m_bStop);
}

CSealedReader::EResult CSealedReader::Fail(EResult eResult, std::uint64_t nOffset,
                                           const char* pszDetail) {
    m_nFailureOffset = nOffset;
    // Only the pointer is kept, so the text must outlive the reader; string literals do. A later
    // success does not clear these fields.
    m_pszFailure = pszDetail;
    return eResult;
}

bool CSealedReader::ReadAt(std::uint64_t nOffset, std::uint8_t* p, std::size_t n,
                           int& nErrno) const {
    nErrno = 0;
    if (m_fd < 0) {
        std::memcpy(p, m_pData + nOffset, n);
        return true;
    }
    // pread may return fewer bytes than asked for: if 100 are wanted and 60 arrive, the next turn
    // asks for 40 at nOffset + 60.
    while (n > 0) {
        const ssize_t nGot = ::pread(m_fd, p, n, static_cast<off_t>(nOffset));
        if (nGot < 0 && errno == EINTR) {
            continue;
        }
        if (nGot <= 0) {
            // A file that shrank since its size was taken reads as one that ends early.
            nErrno = nGot < 0 ? errno : 0;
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
    // The raw bytes are kept as well as the parsed fields, because Open authenticates them
    // together with chunk 0.
    if (!ReadAt(0, m_headerBytes, CSealedHeader::kSize, m_nErrno)) {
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
    Stop(); // a stream begun again starts over
    // A worker started with this flag still set would return before opening anything.
    m_bStop = false;
    m_bFailed = false;
    m_pCurrent = nullptr;
    if (m_nChunks == 0) {
        return Fail(EResult::Truncated, CSealedHeader::kSize, "a sealed chunk");
    }
    // This only sets up the state from the stream header and the key; a key that does not fit
    // shows when chunk 0 is opened below.
    if (::crypto_secretstream_xchacha20poly1305_init_pull(&m_state, m_header.m_stream.data(),
                                                          key.Data()) != 0) {
        return Fail(EResult::WrongKey, CSealedHeader::kStreamHeaderAt, "the stream header");
    }
    if (m_fd >= 0) {
        m_cipher.resize(CSealedHeader::kFullChunkSize);
    }
    // Sized before the worker starts and not resized while it runs, so a span handed out keeps
    // pointing at its buffer. m_nPlain, not the vector's size, tells how much of it is filled.
    for (CPiece& piece : m_pieces) {
        piece.m_plain.resize(CSealedHeader::kPieceSize);
    }
    m_nNextChunk = 0;
    Open(0, m_pieces[0]);
    const EResult eResult = Take(0);
    m_bPending = eResult == EResult::Ok;
    if (m_bPending && m_nChunks > 1) {
        // Chunk 0 is handed out from its place; the worker may fill the others.
        m_nOpened = 1;
        // With 8 places the worker may open chunks 1 to 7; chunk 8 would land in place 0, which
        // the caller still reads. No lock is needed, as the thread does not exist yet.
        m_nWritable = kPieces;
        try {
            m_worker = std::thread(&CSealedReader::Work, this);
        } catch (const std::system_error&) {
            // No second thread: each chunk is opened when it is asked for.
        }
    }
    return eResult;
}

const std::uint8_t* CSealedReader::ReadChunk(std::uint64_t nOffset, std::size_t nLength,
                                             CPiece& piece) {
    if (m_fd < 0) {
        return m_pData + nOffset; // read where it lies
    }
    if (!ReadAt(nOffset, m_cipher.data(), nLength, piece.m_nErrno)) {
        return nullptr;
    }
    return m_cipher.data();
}

void CSealedReader::Open(std::uint64_t nChunk, CPiece& piece) {
    const auto fail = [&piece](EResult eResult, std::uint64_t nOffset, const char* pszDetail) {
        piece.m_eResult = eResult;
        piece.m_nFailureOffset = nOffset;
        piece.m_pszFailure = pszDetail;
    };
    piece.m_eResult = EResult::Ok;
    piece.m_nPlain = 0;
    const std::uint64_t nOffset = CSealedHeader::kSize + nChunk * CSealedHeader::kFullChunkSize;
    const bool bLast = nChunk + 1 == m_nChunks;
    // The last chunk takes whatever the file has left, so it may be shorter than the others.
    const std::size_t nLength =
        bLast ? static_cast<std::size_t>(m_nFileSize - nOffset) : CSealedHeader::kFullChunkSize;
    const std::uint8_t* pCipher = ReadChunk(nOffset, nLength, piece);
    if (pCipher == nullptr) {
        return piece.m_nErrno != 0 ? fail(EResult::CannotRead, nOffset, "a sealed chunk")
                                   : fail(EResult::Truncated, nOffset, "a sealed chunk");
    }
    unsigned long long nPlain = 0;
    unsigned char nTag = 0;
    const bool bFirst = nChunk == 0;
    // The header goes in as additional data of chunk 0, as the writer did when sealing. A changed
    // header field therefore makes this chunk fail even under the right key, and is reported as
    // WrongKey.
    if (::crypto_secretstream_xchacha20poly1305_pull(
            &m_state, piece.m_plain.data(), &nPlain, &nTag, pCipher, nLength,
            bFirst ? m_headerBytes : nullptr, bFirst ? CSealedHeader::kSize : 0) != 0) {
        return bFirst ? fail(EResult::WrongKey, nOffset, "the first sealed chunk")
                      : fail(EResult::Damaged, nOffset, "a sealed chunk fails to authenticate");
    }
    piece.m_nPlain = static_cast<std::size_t>(nPlain);
    // A file cut exactly between two chunks still authenticates chunk by chunk; only the missing
    // final tag gives the cut away.
    if (bLast && nTag == crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
        return fail(EResult::Truncated, m_nFileSize, "the file ends before its final chunk");
    }
    if (!bLast && nTag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        return fail(EResult::Damaged, nOffset + nLength, "data after the final sealed chunk");
    }
    const unsigned char nExpected = bLast ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                          : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    // What is left to refuse here are libsodium's other tags, PUSH and REKEY, which the writer
    // does not use.
    if (nTag != nExpected) {
        fail(EResult::Damaged, nOffset, "a sealed chunk with an unexpected tag");
    }
}

// The second thread: opens the chunks in order into the free places, and stops at the
// first failure (the caller meets it when it reaches that chunk).
void CSealedReader::Work() {
    for (std::uint64_t nChunk = 1; nChunk < m_nChunks; ++nChunk) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_bStop && nChunk >= m_nWritable) {
                // Every place is taken: wait until half of them are free again.
                m_bWorkerWaits = true;
                // If the worker stops at chunk 8 with m_nWritable at 8, it sleeps until the limit
                // reaches 12, which is when the caller pulls chunk 4. Chunks 5 to 7 are then still
                // ready, so the caller need not run dry first.
                m_changed.wait(lock,
                               [&] { return m_bStop || nChunk + kPieces / 2 <= m_nWritable; });
                m_bWorkerWaits = false;
            }
            if (m_bStop) {
                return;
            }
        }
        CPiece& piece = m_pieces[nChunk % kPieces];
        // Runs without the lock: the caller does not touch this place until m_nOpened has passed
        // nChunk.
        Open(nChunk, piece);
        bool bWake;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Counted even when the chunk failed, or a caller waiting for it would never wake.
            m_nOpened = nChunk + 1;
            bWake = m_bCallerWaits;
        }
        if (bWake) {
            m_changed.notify_all();
        }
        // The stream cannot continue past a failed chunk. The caller does not wait for a later one
        // either, as Take sets m_bFailed and Next and Finish then return early.
        if (piece.m_eResult != EResult::Ok) {
            return;
        }
    }
}

CSealedReader::EResult CSealedReader::Pull(std::uint64_t nChunk) {
    if (m_pCurrent == nullptr) {
        return Fail(EResult::WrongKey, CSealedHeader::kStreamHeaderAt, "no key given");
    }
    if (m_worker.joinable()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The piece handed out before this one is free from now on.
        m_nWritable = nChunk + kPieces;
        // While the worker waits, m_nOpened equals its nChunk, so this is the same condition as in
        // its wait.
        if (m_bWorkerWaits && m_nOpened + kPieces / 2 <= m_nWritable) {
            m_changed.notify_all();
        }
        if (m_nOpened <= nChunk) {
            m_bCallerWaits = true;
            m_changed.wait(lock, [&] { return m_nOpened > nChunk; });
            m_bCallerWaits = false;
        }
    } else {
        Open(nChunk, m_pieces[nChunk % kPieces]);
    }
    return Take(nChunk);
}

// Reads the piece without the lock, since the worker cannot reuse the place until a later Pull
// raises m_nWritable. Failure details are copied into the reader's own fields here, on the
// caller's thread, so the worker never writes what the getters read.
CSealedReader::EResult CSealedReader::Take(std::uint64_t nChunk) {
    const CPiece& piece = m_pieces[nChunk % kPieces];
    if (piece.m_eResult != EResult::Ok) {
        m_bFailed = true;
        m_eFailure = piece.m_eResult;
        m_nErrno = piece.m_nErrno;
        return Fail(piece.m_eResult, piece.m_nFailureOffset, piece.m_pszFailure);
    }
    m_pCurrent = &piece;
    m_nNextChunk = nChunk + 1;
    return EResult::Ok;
}

CSealedReader::EResult CSealedReader::Next(std::span<const std::uint8_t>& piece) {
    piece = {};
    if (m_bFailed) {
        return m_eFailure;
    }
    // Begin has already opened chunk 0, so the first call hands it out without pulling.
    if (m_bPending) {
        m_bPending = false;
        piece = std::span<const std::uint8_t>(m_pCurrent->m_plain.data(), m_pCurrent->m_nPlain);
        return EResult::Ok;
    }
    if (m_nNextChunk >= m_nChunks) {
        return EResult::Ok;
    }
    const EResult eResult = Pull(m_nNextChunk);
    if (eResult == EResult::Ok) {
        piece = std::span<const std::uint8_t>(m_pCurrent->m_plain.data(), m_pCurrent->m_nPlain);
    }
    return eResult;
}

// Pulls the remaining chunks and drops their bytes, which also invalidates the last span from
// Next. Ok covers the final tag, because Open checked it on the last chunk; with a single chunk,
// Begin has done so and the loop does not run.
CSealedReader::EResult CSealedReader::Finish() {
    m_bPending = false;
    if (m_bFailed) {
        return m_eFailure;
    }
    while (m_nNextChunk < m_nChunks) {
        if (const EResult eResult = Pull(m_nNextChunk); eResult != EResult::Ok) {
            return eResult;
        }
    }
    return EResult::Ok;
}
