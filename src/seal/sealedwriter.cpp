#include "seal/sealedwriter.h"

#include "seal/sealkey.h"
#include "seal/stopworker.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

CSealedWriter::CSealedWriter(const CSealKey& key, Output output)
    : m_output(std::move(output)), m_chunk(CSealedHeader::kFullChunkSize) {
    CGuardedBytes::InitLibrary();
    m_pieces[0].resize(CSealedHeader::kPieceSize);
    CSealedHeader header;
    header.m_params = key.GetParams();
    // A fresh stream header (random nonce) at every seal: the same key never seals two
    // saves under the same stream.
    ::crypto_secretstream_xchacha20poly1305_init_push(&m_state, header.m_stream.data(), key.Data());
    header.Write(m_headerBytes);
}

CSealedWriter::~CSealedWriter() {
    Stop();
    // The pieces are the store's clear bytes; the state holds the key.
    for (std::vector<std::uint8_t>& piece : m_pieces) {
        if (!piece.empty()) {
            ::sodium_memzero(piece.data(), piece.size());
        }
    }
    ::sodium_memzero(&m_state, sizeof(m_state));
}

void CSealedWriter::Stop() {
    StopWorker(m_worker, m_mutex, m_changed, m_bStop);
}

void CSealedWriter::Write(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (m_nPiece == CSealedHeader::kPieceSize) {
            Hand(false); // more bytes follow: not the last piece
        }
        std::vector<std::uint8_t>& piece = m_pieces[m_nHanded % kPieces];
        const std::size_t nTake = std::min(n, CSealedHeader::kPieceSize - m_nPiece);
        std::memcpy(piece.data() + m_nPiece, p, nTake);
        m_nPiece += nTake;
        p += nTake;
        n -= nTake;
    }
}

bool CSealedWriter::Finish() {
    if (m_nPiece == 0) {
        return false; // a full piece is handed only when more bytes follow: none was given
    }
    Hand(true);
    if (m_worker.joinable()) {
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_bCallerWaits = true;
            m_changed.wait(lock, [&] { return m_failure || m_nSealed == m_nHanded; });
            m_bCallerWaits = false;
            failure = m_failure;
        }
        Stop();
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return true;
}

void CSealedWriter::Hand(bool bFinal) {
    const std::size_t nIndex = m_nHanded % kPieces;
    m_sizes[nIndex] = m_nPiece;
    m_nPiece = 0;
    if (!m_worker.joinable() && !bFinal && m_nHanded == 0) {
        // The store is larger than one piece: seal beside the caller from here on.
        for (std::vector<std::uint8_t>& piece : m_pieces) {
            piece.resize(CSealedHeader::kPieceSize);
        }
        try {
            m_worker = std::thread(&CSealedWriter::Work, this);
        } catch (const std::system_error&) {
            // No second thread: each piece is sealed here.
        }
    }
    if (!m_worker.joinable()) {
        Push(m_pieces[nIndex].data(), m_sizes[nIndex], bFinal);
        ++m_nHanded;
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    ++m_nHanded;
    m_bFinalHanded = bFinal;
    if (m_bWorkerWaits) {
        m_changed.notify_all();
    }
    if (!bFinal && m_nHanded - m_nSealed >= kPieces) {
        // Every place holds a piece waiting to be sealed: wait for the next one to be free.
        m_bCallerWaits = true;
        m_changed.wait(lock, [&] { return m_failure || m_nHanded - m_nSealed < kPieces; });
        m_bCallerWaits = false;
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }
}

// The second thread: seals the handed pieces in order and gives them to the output, until
// the final one, a failure of the output, or a stop.
void CSealedWriter::Work() {
    for (;;) {
        std::uint64_t nPiece;
        bool bFinal;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_bWorkerWaits = true;
            m_changed.wait(lock, [&] { return m_bStop || m_nSealed < m_nHanded; });
            m_bWorkerWaits = false;
            if (m_bStop) {
                return;
            }
            nPiece = m_nSealed;
            bFinal = m_bFinalHanded && nPiece + 1 == m_nHanded;
        }
        const std::size_t nIndex = nPiece % kPieces;
        bool bWake;
        try {
            Push(m_pieces[nIndex].data(), m_sizes[nIndex], bFinal);
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = std::current_exception();
            }
            m_changed.notify_all();
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nSealed;
            bWake = m_bCallerWaits;
        }
        if (bWake) {
            m_changed.notify_all();
        }
        if (bFinal) {
            return;
        }
    }
}

void CSealedWriter::Push(const std::uint8_t* pPiece, std::size_t nPiece, bool bFinal) {
    const bool bFirst = !m_bStarted;
    unsigned long long nChunk = 0;
    ::crypto_secretstream_xchacha20poly1305_push(
        &m_state, m_chunk.data(), &nChunk, pPiece, nPiece, bFirst ? m_headerBytes : nullptr,
        bFirst ? CSealedHeader::kSize : 0,
        bFinal ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
               : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    if (bFirst) {
        m_bStarted = true;
        m_output(m_headerBytes, CSealedHeader::kSize);
    }
    m_output(m_chunk.data(), static_cast<std::size_t>(nChunk));
}

std::vector<std::uint8_t> CSealedWriter::Seal(const CSealKey& key,
                                              const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(CSealedHeader::SealedSizeOf(bytes.size()));
    CSealedWriter writer(
        key, [&out](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    writer.Write(bytes.data(), bytes.size());
    if (!writer.Finish()) {
        out.clear();
    }
    return out;
}
