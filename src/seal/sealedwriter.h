#pragma once

#include "seal/sealedheader.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <sodium.h>
#include <thread>
#include <vector>

class CSealKey;

// Seals a plain store given in any number of writes: a fresh stream header, then every
// full 65,536-byte piece as a TAG_MESSAGE chunk once more bytes follow it, and at Finish
// the rest (1 to 65,536 bytes) as the TAG_FINAL chunk. The sealed bytes go to the output
// (the header with the first chunk), which may raise to stop the writing.
//
// Once a piece is full, the pieces are sealed and given to the output on a second thread,
// while the caller fills the next ones (the output is called from that thread, one call at
// a time and in order). What the output raises comes back to the caller from the Write or
// the Finish after it. Without that thread (it cannot be started) each piece is sealed in
// the caller's Write.
class CSealedWriter {
public:
    using Output = std::function<void(const std::uint8_t* p, std::size_t n)>;

    // The stream takes its own copy of the key: the key may go before the writer.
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
    // Pieces being filled or waiting to be sealed (256 KiB).
    static constexpr std::size_t kPieces = 4;

    // Hands the piece being filled to the sealing (the caller's side).
    void Hand(bool bFinal);
    void Work();
    void Stop();
    void Push(const std::uint8_t* pPiece, std::size_t nPiece, bool bFinal);

    Output m_output;
    crypto_secretstream_xchacha20poly1305_state m_state{}; // the sealing thread's alone
    std::uint8_t m_headerBytes[CSealedHeader::kSize] = {};
    bool m_bStarted = false; // the header has gone out
    std::vector<std::uint8_t> m_chunk;
    std::array<std::vector<std::uint8_t>, kPieces> m_pieces; // piece n in m_pieces[n % kPieces]
    std::array<std::size_t, kPieces> m_sizes{};
    std::size_t m_nPiece = 0; // bytes in the piece being filled

    // The sealing thread and what it shares with the caller (under m_mutex).
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_nHanded = 0; // pieces handed to the sealing
    std::uint64_t m_nSealed = 0; // pieces sealed and given to the output
    bool m_bFinalHanded = false;
    bool m_bStop = false;
    bool m_bWorkerWaits = false;
    bool m_bCallerWaits = false;
    std::exception_ptr m_failure; // what the output raised
};
