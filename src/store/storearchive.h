#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A sequential little-endian byte stream over a file descriptor or memory, working
// in one direction. Every value goes through the buffer, which meets the descriptor in
// reads and writes of its size: 64 KiB by default, since a 33 MB store in 4 KiB steps
// spends about half of its save in the system calls. Reading raises
// CStoreException (end of data, format error) with the offset of the first byte of the
// value that failed (a string starts at its length prefix); writing raises it (cannot
// write) with the system's error text.
class CStoreArchive {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Reads nSize bytes from fd (the caller has checked the size; a read that comes
    // short of it is an end of data).
    CStoreArchive(int fd, std::uint64_t nSize);
    // Reads from memory that outlives the archive.
    CStoreArchive(const std::uint8_t* pData, std::size_t nSize);
    // Writes to fd; Close() writes out what is buffered.
    explicit CStoreArchive(int fd);
    // Writes to memory.
    explicit CStoreArchive(std::vector<std::uint8_t>& out);

    // A filter between the store's bytes and a file (a sealed store): the source hands out
    // the next piece of bytes to read (empty at the end; the piece stays valid until the
    // next call), the sink takes each full buffer and, at Close(), the rest. Either may
    // raise CStoreException.
    using Source = std::function<std::span<const std::uint8_t>()>;
    using Sink = std::function<void(const std::uint8_t* p, std::size_t n)>;
    // Reads nSize bytes from the source.
    CStoreArchive(Source source, std::uint64_t nSize);
    // Writes to the sink.
    explicit CStoreArchive(Sink sink);

    // The buffer held store bytes in clear (names, values): zeroed before it goes.
    ~CStoreArchive();
    CStoreArchive(const CStoreArchive&) = delete;
    CStoreArchive& operator=(const CStoreArchive&) = delete;

    // Before the first value: another buffer size (at least 1 byte), so that tests and
    // fuzzing cross the buffer's edges often with small stores.
    void SetBufferSize(std::size_t nSize);

    bool IsLoading() const { return m_bLoading; }
    // Bytes read or written so far.
    std::uint64_t GetOffset() const { return m_nOffset; }

    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    void ReadString(std::u16string& str);

    void WriteInt32(std::int32_t n);
    void WriteInt64(std::int64_t n);
    void WriteString(std::u16string_view str);
    // Text whose code units all lie below 0x100, one byte each: written in the same
    // UTF-16 form as WriteString would write it.
    void WriteLatin1String(std::string_view str);

    // Writing: writes out the buffer. Reading: nothing to do.
    void Close();

private:
    // nValueStart: where the value being read begins, for the failure's offset.
    void ReadBytes(void* pDst, std::size_t n, const char* pszWhat, std::uint64_t nValueStart);
    std::uint8_t ReadByte(const char* pszWhat, std::uint64_t nValueStart);
    std::uint16_t ReadUInt16(const char* pszWhat, std::uint64_t nValueStart);
    std::uint32_t ReadUInt32(const char* pszWhat, std::uint64_t nValueStart);
    std::uint64_t ReadUInt64(const char* pszWhat, std::uint64_t nValueStart);
    // The next n bytes where the buffer already holds them all (consumed), else null.
    const std::uint8_t* TakeBuffered(std::size_t n);
    void Refill();
    [[noreturn]] void ThrowEndOfData(std::uint64_t nOffset, const char* pszWhat) const;

    void WriteStringPrefix(std::uint64_t nLength);
    void WriteBytes(const void* pSrc, std::size_t n);
    void FlushBuffer();

    bool m_bLoading;
    int m_fd = -1;
    std::vector<std::uint8_t>* m_pOut = nullptr;
    Source m_source;
    Sink m_sink;

    // Reading from memory points m_pCur/m_pEnd into the caller's bytes directly.
    const std::uint8_t* m_pCur = nullptr;
    const std::uint8_t* m_pEnd = nullptr;
    std::uint64_t m_nSize = 0;    // reading: total bytes the source holds
    std::uint64_t m_nOffset = 0;  // bytes consumed or produced
    std::uint64_t m_nFetched = 0; // reading from fd: bytes taken into the buffer so far
    std::size_t m_nFill = 0;      // writing: bytes waiting in m_buf
    std::vector<std::uint8_t> m_buf;
};
