#include "seal/guardedbytes.h"

#include <sodium.h>
#include <utility>

bool CGuardedBytes::InitLibrary() {
    // sodium_init is safe to call again and from several threads; its answer is kept.
    static const bool bReady = ::sodium_init() >= 0;
    return bReady;
}

CGuardedBytes::CGuardedBytes(std::size_t nSize) {
    if (!InitLibrary()) {
        return;
    }
    // sodium_malloc(0) gives a valid pointer on some builds and null on others.
    m_p = static_cast<std::uint8_t*>(::sodium_malloc(nSize == 0 ? 1 : nSize));
    if (m_p != nullptr) {
        ::sodium_memzero(m_p, nSize == 0 ? 1 : nSize);
        m_nAllocated = nSize;
        m_nUsed = nSize;
    }
}

CGuardedBytes::~CGuardedBytes() {
    Free();
}

CGuardedBytes::CGuardedBytes(CGuardedBytes&& other) noexcept
    : m_p(std::exchange(other.m_p, nullptr)), m_nAllocated(std::exchange(other.m_nAllocated, 0)),
      m_nUsed(std::exchange(other.m_nUsed, 0)) {}

CGuardedBytes& CGuardedBytes::operator=(CGuardedBytes&& other) noexcept {
    if (this != &other) {
        Free();
        m_p = std::exchange(other.m_p, nullptr);
        m_nAllocated = std::exchange(other.m_nAllocated, 0);
        m_nUsed = std::exchange(other.m_nUsed, 0);
    }
    return *this;
}

void CGuardedBytes::SetUsed(std::size_t nUsed) {
    m_nUsed = nUsed < m_nAllocated ? nUsed : m_nAllocated;
}

void CGuardedBytes::Free() {
    if (m_p != nullptr) {
        ::sodium_free(m_p); // wipes before it unmaps
        m_p = nullptr;
    }
    m_nAllocated = 0;
    m_nUsed = 0;
}
