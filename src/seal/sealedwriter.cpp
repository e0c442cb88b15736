#include "seal/sealedwriter.h"

#include "seal/sealkey.h"

#include <algorithm>
#include <cstring>
#include <utility>

CSealedWriter::CSealedWriter(const CSealKey& key, Output output)
    : m_key(key), m_output(std::move(output)), m_piece(CSealedHeader::kPieceSize),
      m_chunk(CSealedHeader::kFullChunkSize) {
    CGuardedBytes::InitLibrary();
    CSealedHeader header;
    header.m_params = key.GetParams();
    // A fresh stream header (random nonce) at every seal: the same key never seals two
    // saves under the same stream.
    ::crypto_secretstream_xchacha20poly1305_init_push(&m_state, header.m_stream.data(), key.Data());
    header.Write(m_headerBytes);
}

CSealedWriter::~CSealedWriter() {
    ::sodium_memzero(m_piece.data(), m_piece.size());
    ::sodium_memzero(&m_state, sizeof(m_state));
}

void CSealedWriter::Write(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (m_nPiece == m_piece.size()) {
            Push(false); // more bytes follow: not the last piece
        }
        const std::size_t nTake = std::min(n, m_piece.size() - m_nPiece);
        std::memcpy(m_piece.data() + m_nPiece, p, nTake);
        m_nPiece += nTake;
        p += nTake;
        n -= nTake;
    }
}

bool CSealedWriter::Finish() {
    if (m_nPiece == 0) {
        return false;
    }
    Push(true);
    return true;
}

void CSealedWriter::Push(bool bFinal) {
    const bool bFirst = !m_bStarted;
    unsigned long long nChunk = 0;
    ::crypto_secretstream_xchacha20poly1305_push(
        &m_state, m_chunk.data(), &nChunk, m_piece.data(), m_nPiece,
        bFirst ? m_headerBytes : nullptr, bFirst ? CSealedHeader::kSize : 0,
        bFinal ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
               : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    m_nPiece = 0;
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
