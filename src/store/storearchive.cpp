/*
 * Moves integers and length-prefixed strings between typed values and a little-endian byte stream,
 * in one direction per object. Reading draws on a window between m_pCur and m_pEnd: a value lying
 * wholly inside it can be taken straight out, while one that crosses its end goes through
 * ReadBytes, which has Refill load the next window. Writing gathers bytes in m_buf, and
 * FlushBuffer passes them to the sink, vector or descriptor when more room is needed or Close is
 * called. m_nOffset counts the bytes passed through so far and gives failures their position.
 */
#include "store/storearchive.h"

#include "platform/securewipe.h"

#include "platform/codepage932.h"
#include "platform/filecalls.h"
#include "store/storeexception.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Caps a length given in the eight-byte form; the shorter forms are held only to the bytes that
// remain. With this cap, doubling a length for UTF-16 cannot overflow 64 bits.
constexpr std::uint64_t kMaxStringLength = 2147483647;

// Copies the text at once, since strerror may reuse its storage on the next call.
std::string SystemErrorText(int nErr) {
    return std::strerror(nErr);
}

} // namespace

// The descriptor stays the caller's: neither Close nor the destructor closes it.
CStoreArchive::CStoreArchive(int fd, std::uint64_t nSize)
    : m_bLoading(true), m_fd(fd), m_nSize(nSize), m_buf(kBufferSize) {}

// Reading from memory needs no buffer.
CStoreArchive::CStoreArchive(const std::uint8_t* pData, std::size_t nSize)
    : m_bLoading(true), m_pCur(pData), m_pEnd(pData + nSize), m_nSize(nSize), m_nFetched(nSize) {}

CStoreArchive::CStoreArchive(int fd) : m_bLoading(false), m_fd(fd), m_buf(kBufferSize) {}

// Bytes still waiting in m_buf are not written here, so a writer that skips Close loses its last
// bytes.
CStoreArchive::~CStoreArchive() {
    SecureWipe(m_buf);
}

CStoreArchive::CStoreArchive(std::vector<std::uint8_t>& out)
    : m_bLoading(false), m_pOut(&out), m_buf(kBufferSize) {}

// The source's pieces are read where they are: no buffer of our own.
CStoreArchive::CStoreArchive(Source source, std::uint64_t nSize)
    : m_bLoading(true), m_source(std::move(source)), m_nSize(nSize) {}

CStoreArchive::CStoreArchive(Sink sink)
    : m_bLoading(false), m_sink(std::move(sink)), m_buf(kBufferSize) {}

void CStoreArchive::SetBufferSize(std::size_t nSize) {
    // An archive that reads from memory or a source has an empty m_buf and is left alone, as is
    // one that has already moved bytes. A size of 0 becomes 1, because WriteBytes could never make
    // progress with an empty buffer.
    if (!m_buf.empty() && m_nOffset == 0 && m_nFetched == 0) {
        m_buf.assign(nSize == 0 ? 1 : nSize, 0);
    }
}

// ---- reading ----

void CStoreArchive::ThrowEndOfData(std::uint64_t nOffset, const char* pszWhat) const {
    CStoreFailure failure;
    failure.m_eKind = CStoreFailure::EKind::EndOfData;
    failure.m_nOffset = nOffset;
    failure.m_strDetail = pszWhat;
    throw CStoreException(failure);
}

// Replaces a used-up window with the next one. It keeps m_nOffset <= m_nFetched <= m_nSize, and
// the gap between the first two is what the window still holds.
void CStoreArchive::Refill() {
    // Only called with an empty buffer while reading from a descriptor or a source.
    if (m_source) {
        const std::span<const std::uint8_t> piece = m_source();
        // A source that ends early (or hands out more than the size) is cut to the size.
        const std::uint64_t nLeft = m_nSize - m_nFetched;
        const std::size_t nGot =
            piece.size() > nLeft ? static_cast<std::size_t>(nLeft) : piece.size();
        // Lowering the size to what arrived makes a later read fail as an end of data instead of
        // asking the source again.
        if (nGot == 0) {
            m_nSize = m_nFetched;
        }
        m_pCur = piece.data();
        m_pEnd = piece.data() + nGot;
        m_nFetched += nGot;
        return;
    }
    std::size_t nWant = m_buf.size();
    // Never asks for more than the declared size, so bytes added to the file meanwhile stay
    // unread. For 70000 bytes and the default buffer the first request is 65536 and, if that is
    // filled, the second is 4464.
    if (m_nSize - m_nFetched < nWant) {
        nWant = static_cast<std::size_t>(m_nSize - m_nFetched);
    }
    ssize_t nGot;
    // A signal that interrupts the call before any data came is no failure, so the read is
    // repeated.
    do {
        nGot = ::read(m_fd, m_buf.data(), nWant);
    } while (nGot < 0 && errno == EINTR);
    if (nGot < 0) {
        CStoreFailure failure;
        failure.m_eKind = CStoreFailure::EKind::CannotRead;
        failure.m_nOffset = m_nOffset;
        failure.m_strSystemError = SystemErrorText(errno);
        throw CStoreException(failure);
    }
    if (nGot == 0) {
        // The file shrank since its size was taken: treat the rest as missing.
        m_nSize = m_nFetched;
    }
    m_pCur = m_buf.data();
    m_pEnd = m_buf.data() + nGot;
    m_nFetched += static_cast<std::uint64_t>(nGot);
}

void CStoreArchive::ReadBytes(void* pDst, std::size_t n, const char* pszWhat,
                              std::uint64_t nValueStart) {
    // Refuses before consuming anything: with a size of 10 and an offset of 8, a 4-byte value
    // fails here. The subtraction cannot wrap, as m_nOffset never passes m_nSize.
    if (n > m_nSize - m_nOffset) {
        ThrowEndOfData(nValueStart, pszWhat);
    }
    auto* pOut = static_cast<std::uint8_t*>(pDst);
    while (n > 0) {
        if (m_pCur == m_pEnd) {
            if ((m_fd < 0 && !m_source) || m_nFetched >= m_nSize) {
                ThrowEndOfData(nValueStart, pszWhat);
            }
            Refill();
            // The file or source ended before its declared size. Part of the value may be consumed
            // by now, which is why the failure carries nValueStart and not m_nOffset.
            if (m_pCur == m_pEnd) {
                ThrowEndOfData(nValueStart, pszWhat);
            }
        }
        std::size_t nTake = static_cast<std::size_t>(m_pEnd - m_pCur);
        if (nTake > n) {
            nTake = n;
        }
        std::memcpy(pOut, m_pCur, nTake);
        pOut += nTake;
        m_pCur += nTake;
        m_nOffset += nTake;
        n -= nTake;
    }
}

const std::uint8_t* CStoreArchive::TakeBuffered(std::size_t n) {
    // Bytes in the buffer all lie before the end of the source (a refill never reads past
    // it), so taking them needs none of the checks of ReadBytes.
    if (static_cast<std::size_t>(m_pEnd - m_pCur) < n) {
        return nullptr;
    }
    // The pointer holds only until the next Refill, so callers copy from it before they read on.
    const std::uint8_t* p = m_pCur;
    m_pCur += n;
    m_nOffset += n;
    return p;
}

std::uint8_t CStoreArchive::ReadByte(const char* pszWhat, std::uint64_t nValueStart) {
    if (const std::uint8_t* p = TakeBuffered(1)) {
        return *p;
    }
    std::uint8_t b;
    ReadBytes(&b, 1, pszWhat, nValueStart);
    return b;
}

std::uint16_t CStoreArchive::ReadUInt16(const char* pszWhat, std::uint64_t nValueStart) {
    std::uint8_t b[2];
    if (const std::uint8_t* p = TakeBuffered(2)) {
        std::memcpy(b, p, 2);
    } else {
        ReadBytes(b, 2, pszWhat, nValueStart);
    }
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CStoreArchive::ReadUInt32(const char* pszWhat, std::uint64_t nValueStart) {
    std::uint8_t b[4];
    if (const std::uint8_t* p = TakeBuffered(4)) {
        std::memcpy(b, p, 4);
    } else {
        ReadBytes(b, 4, pszWhat, nValueStart);
    }
    // Shifts give the same value whatever the host's byte order; widening first keeps the top byte
    // from being shifted into an int's sign bit.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint64_t CStoreArchive::ReadUInt64(const char* pszWhat, std::uint64_t nValueStart) {
    // All eight bytes at once: a value cut in its upper half is damaged from its first byte.
    std::uint8_t b[8];
    ReadBytes(b, 8, pszWhat, nValueStart);
    std::uint64_t n = 0;
    // Starts from the highest byte, so 02 01 followed by six zero bytes gives 0x102.
    for (int i = 7; i >= 0; --i) {
        n = (n << 8) | b[i];
    }
    return n;
}

std::int32_t CStoreArchive::ReadInt32() {
    return static_cast<std::int32_t>(ReadUInt32("a 4-byte value", m_nOffset));
}

std::int64_t CStoreArchive::ReadInt64() {
    return static_cast<std::int64_t>(ReadUInt64("an 8-byte value", m_nOffset));
}

// The length prefix widens in steps: a byte below FF is the length itself, FF leads to a 16-bit
// word, FFFF to a 32-bit one and FFFFFFFF to a 64-bit one. The word FFFE instead marks UTF-16, and
// the length then starts again from its one-byte form. So FF 2C 01 announces 300 bytes of code
// page 932, and FF FE FF 03 announces three UTF-16 units, 6 bytes.
void CStoreArchive::ReadString(std::u16string& str) {
    const char* pszPrefix = "a string length";
    const std::uint64_t nStart = m_nOffset;
    bool bWide = false;
    std::uint64_t nLength;
    std::uint8_t b = ReadByte(pszPrefix, nStart);
    if (b < 0xFF) {
        nLength = b;
    } else {
        std::uint16_t w = ReadUInt16(pszPrefix, nStart);
        bool bShort = false;
        if (w == 0xFFFE) {
            bWide = true;
            b = ReadByte(pszPrefix, nStart);
            if (b < 0xFF) {
                nLength = b;
                bShort = true;
            } else {
                w = ReadUInt16(pszPrefix, nStart);
            }
        }
        // When a one-byte length followed the marker, w still holds FFFE; without this test it
        // would be taken for a length of 65534.
        if (!bShort) {
            if (w < 0xFFFF) {
                nLength = w;
            } else {
                const std::uint32_t d = ReadUInt32(pszPrefix, nStart);
                if (d < 0xFFFFFFFFu) {
                    nLength = d;
                } else {
                    nLength = ReadUInt64(pszPrefix, nStart);
                    if (nLength > kMaxStringLength) {
                        CStoreFailure failure;
                        failure.m_eKind = CStoreFailure::EKind::FormatError;
                        failure.m_nOffset = nStart;
                        failure.m_strDetail =
                            "string length " + std::to_string(nLength) + " is too large";
                        throw CStoreException(failure);
                    }
                }
            }
        }
    }
    // Check the declared length against what remains before allocating anything.
    const std::uint64_t nBytes = bWide ? nLength * 2 : nLength;
    if (nBytes > m_nSize - m_nOffset) {
        ThrowEndOfData(nStart, "a string longer than the data left");
    }
    if (bWide) {
        str.resize(static_cast<std::size_t>(nLength));
        if (nBytes == 0) {
            // nothing to read
        } else if (const std::uint8_t* p = TakeBuffered(static_cast<std::size_t>(nBytes))) {
            std::memcpy(str.data(), p, static_cast<std::size_t>(nBytes));
        } else {
            ReadBytes(str.data(), static_cast<std::size_t>(nBytes), "a string", nStart);
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (char16_t& c : str) {
                c = static_cast<char16_t>((c >> 8) | (c << 8));
            }
        }
    } else {
        // The length counts bytes here, and the decoded text can have fewer units, since a
        // two-byte character may become one.
        std::string strBytes(static_cast<std::size_t>(nLength), '\0');
        ReadBytes(strBytes.data(), strBytes.size(), "a string", nStart);
        str = DecodeCp932(strBytes);
    }
}

// ---- writing ----

void CStoreArchive::FlushBuffer() {
    if (m_nFill == 0) {
        return;
    }
    if (m_sink) {
        const std::size_t nFill = m_nFill;
        // Counted as empty before the call, so that a sink that throws is not handed the same
        // bytes again by a later flush.
        m_nFill = 0;
        m_sink(m_buf.data(), nFill);
        return;
    }
    if (m_pOut != nullptr) {
        m_pOut->insert(m_pOut->end(), m_buf.begin(),
                       m_buf.begin() + static_cast<std::ptrdiff_t>(m_nFill));
        m_nFill = 0;
        return;
    }
    const std::uint8_t* p = m_buf.data();
    std::size_t nLeft = m_nFill;
    CFileCalls& calls = CFileCalls::Get();
    // A write may take only part of the buffer; the loop goes on from where it stopped.
    while (nLeft > 0) {
        const ssize_t nDone = calls.Write(m_fd, p, nLeft);
        if (nDone < 0) {
            if (errno == EINTR) {
                continue;
            }
            CStoreFailure failure;
            failure.m_eKind = CStoreFailure::EKind::CannotWrite;
            // m_nOffset already includes the buffered bytes, so those not yet written are taken
            // off. If 4096 of the first 65536 bytes went out before the error, the offset is 4096.
            failure.m_nOffset = m_nOffset - nLeft;
            failure.m_strSystemError = SystemErrorText(errno);
            throw CStoreException(failure);
        }
        p += nDone;
        nLeft -= static_cast<std::size_t>(nDone);
    }
    m_nFill = 0;
}

void CStoreArchive::WriteBytes(const void* pSrc, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(pSrc);
    if (n <= m_buf.size() - m_nFill) {
        // The usual case: the value fits in what the buffer has left.
        std::memcpy(m_buf.data() + m_nFill, p, n);
        m_nFill += n;
        m_nOffset += n;
        return;
    }
    // Fills the room left and flushes only when more is to come. With 65530 bytes waiting in a
    // 65536-byte buffer, 10 more go in as 6, a flush and then 4.
    while (n > 0) {
        if (m_nFill == m_buf.size()) {
            FlushBuffer();
        }
        std::size_t nTake = m_buf.size() - m_nFill;
        if (nTake > n) {
            nTake = n;
        }
        std::memcpy(m_buf.data() + m_nFill, p, nTake);
        m_nFill += nTake;
        m_nOffset += nTake;
        p += nTake;
        n -= nTake;
    }
}

void CStoreArchive::WriteInt32(std::int32_t n) {
    const auto u = static_cast<std::uint32_t>(n);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16),
                               static_cast<std::uint8_t>(u >> 24)};
    if (m_buf.size() - m_nFill >= 4) {
        std::memcpy(m_buf.data() + m_nFill, b, 4); // a fixed size: no call
        m_nFill += 4;
        m_nOffset += 4;
        return;
    }
    WriteBytes(b, 4);
}

void CStoreArchive::WriteInt64(std::int64_t n) {
    const auto u = static_cast<std::uint64_t>(n);
    // The low half goes first, which gives the byte order ReadUInt64 expects. A flush may fall
    // between the halves.
    WriteInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(u)));
    WriteInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(u >> 32)));
}

void CStoreArchive::WriteStringPrefix(std::uint64_t n) {
    // Always the UTF-16 form: FF FE FF, then the length in the shortest form that holds it.
    std::uint8_t prefix[3 + 1 + 2 + 4 + 8] = {0xFF, 0xFE, 0xFF};
    std::size_t nPrefix = 3;
    auto put = [&](std::uint64_t v, int nBytes) {
        for (int i = 0; i < nBytes; ++i) {
            prefix[nPrefix++] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    if (n < 0xFF) {
        put(n, 1);
    } else {
        put(0xFF, 1);
        // 0xFFFE is kept out of the two-byte form, as that word is the UTF-16 marker. A length of
        // 65534 therefore follows the marker as FF, FF FF, FE FF 00 00.
        if (n < 0xFFFE) {
            put(n, 2);
        } else {
            put(0xFFFF, 2);
            if (n < 0xFFFFFFFFu) {
                put(n, 4);
            } else {
                put(0xFFFFFFFFu, 4);
                put(n, 8);
            }
        }
    }
    WriteBytes(prefix, nPrefix);
}

void CStoreArchive::WriteString(std::u16string_view str) {
    // The prefix counts UTF-16 units, not bytes, so a surrogate pair counts as two.
    WriteStringPrefix(str.size());
    if constexpr (std::endian::native == std::endian::little) {
        WriteBytes(str.data(), str.size() * 2);
    } else {
        for (char16_t c : str) {
            const std::uint8_t b[2] = {static_cast<std::uint8_t>(c),
                                       static_cast<std::uint8_t>(c >> 8)};
            WriteBytes(b, 2);
        }
    }
}

void CStoreArchive::WriteLatin1String(std::string_view str) {
    WriteStringPrefix(str.size());
    std::uint8_t wide[512];
    while (!str.empty()) {
        // Widens at most 256 characters a round to keep the stack buffer small: 600 characters go
        // out as 256, 256 and 88.
        const std::size_t n = std::min(str.size(), sizeof wide / 2);
        for (std::size_t i = 0; i < n; ++i) {
            wide[2 * i] = static_cast<std::uint8_t>(str[i]);
            wide[2 * i + 1] = 0;
        }
        WriteBytes(wide, 2 * n);
        str.remove_prefix(n);
    }
}

void CStoreArchive::Close() {
    // A failure to write the last buffer surfaces only here, so a save has not succeeded until
    // this returns. The descriptor is not synced.
    if (!m_bLoading) {
        FlushBuffer();
    }
}
