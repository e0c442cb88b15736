#pragma once

#include <cstddef>
#include <cstdint>

// Bytes in libsodium's guarded memory (sodium_malloc: guard pages around it, locked out of
// swap where the system allows, wiped by sodium_free): for derived keys and for the master
// key's text while it is being derived from. Moves, never copies.
class CGuardedBytes {
public:
    CGuardedBytes() = default;
    // nSize bytes, zeroed; IsValid() is false when the memory cannot be had.
    explicit CGuardedBytes(std::size_t nSize);
    ~CGuardedBytes();
    CGuardedBytes(CGuardedBytes&& other) noexcept;
    CGuardedBytes& operator=(CGuardedBytes&& other) noexcept;
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;

    bool IsValid() const { return m_p != nullptr; }
    std::uint8_t* Data() { return m_p; }
    const std::uint8_t* Data() const { return m_p; }
    // The bytes in use (at most the size allocated; all of them unless SetUsed).
    std::size_t Size() const { return m_nUsed; }
    void SetUsed(std::size_t nUsed);

    // Makes libsodium ready (once, from any thread); false when it cannot be.
    static bool InitLibrary();

private:
    void Free();

    std::uint8_t* m_p = nullptr;
    std::size_t m_nAllocated = 0;
    std::size_t m_nUsed = 0;
};
