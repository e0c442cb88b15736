#pragma once

#include "seal/sealedheader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sodium.h>
#include <vector>

class CSealKey;

// Seals a plain store given in any number of writes: a fresh stream header, then every
// full 65,536-byte piece as a TAG_MESSAGE chunk once more bytes follow it, and at Finish
// the rest (1 to 65,536 bytes) as the TAG_FINAL chunk. The sealed bytes go to the output
// (the header with the first chunk), which may raise to stop the writing.
class CSealedWriter {
public:
    using Output = std::function<void(const std::uint8_t* p, std::size_t n)>;

    // The key must outlive the writer.
    CSealedWriter(const CSealKey& key, Output output);
    ~CSealedWriter();
    CSealedWriter(const CSealedWriter&) = delete;
    CSealedWriter& operator=(const CSealedWriter&) = delete;

    void Write(const std::uint8_t* p, std::size_t n);
    // Pushes the final chunk; false (nothing written) when no byte was given: a sealed
    // store always holds at least one.
    bool Finish();

    // Seals the bytes into memory in one go (empty when bytes is).
    static std::vector<std::uint8_t> Seal(const CSealKey& key,
                                          const std::vector<std::uint8_t>& bytes);

private:
    void Push(bool bFinal);

    const CSealKey& m_key;
    Output m_output;
    crypto_secretstream_xchacha20poly1305_state m_state{};
    std::uint8_t m_headerBytes[CSealedHeader::kSize] = {};
    bool m_bStarted = false; // the header has gone out
    std::vector<std::uint8_t> m_piece;
    std::size_t m_nPiece = 0;
    std::vector<std::uint8_t> m_chunk;
};
