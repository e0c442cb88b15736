// libFuzzer target for the store file as Quillet and quillet-cli read it: opened by path,
// sized with fstat and read through the archive's descriptor buffer. The target's read()
// is wrapped (the link maps read to __wrap_read) so that each read can come back short,
// be interrupted, fail, or find the file grown or shrunk since its size was taken.
//
// Input: an 8-byte schedule, then the store's bytes.
//   [0] bit 0: read-only access (quillet-cli), else read-write (Quillet)
//       bits 1-2: 0 as is, 1 the file shrinks by [1] bytes, 2 it grows by [1] bytes,
//       once the first read has come back
//   [2..5] the largest amounts successive reads return, in turn (0: no limit)
//   [6] every [6]-th read is interrupted first (EINTR; 0: never)
//   [7] the [7]-th read fails with EIO (0: never)
// A read that neither failed nor met a change of size must give what reading the same
// bytes from memory gives: the same records, or the same failure at the same offset. Bytes
// that begin with the sealed store's magic are no plain store: the load asks for the key.
#include "seal/sealedheader.h"
#include "store/passwordfile.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include "fuzzcheck.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" ssize_t __real_read(int fd, void* pBuf, std::size_t n);

namespace {

struct SSchedule {
    bool m_bActive = false;
    std::uint8_t m_limits[4] = {};
    unsigned m_nInterruptEvery = 0;
    unsigned m_nFailAt = 0;
    int m_nSizeChange = 0; // bytes added (positive) or cut (negative) after the first read
    unsigned m_nCalls = 0;
    bool m_bInterrupted = false;
    bool m_bFailed = false;
    bool m_bResized = false;
    ssize_t m_nFirstGot = 0; // what the first read returned, before any change of size
    int m_fd = -1;
    std::size_t m_nLength = 0;
};

SSchedule g_schedule;

int MemFd() {
    static const int fd = ::memfd_create("fuzz-store", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

void WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    off_t nAt = 0;
    while (n > 0) {
        const ssize_t nDone = ::pwrite(fd, p, n, nAt);
        FUZZ_CHECK(nDone > 0);
        p += nDone;
        nAt += nDone;
        n -= static_cast<std::size_t>(nDone);
    }
}

struct SOutcome {
    bool m_bOk = false;
    CStoreFailure m_failure;
    CPasswordData m_data;
};

// A file that shrank is found short where a read comes back empty, not where its size
// said it would end: the kind and the offset are the same, the wording may differ.
bool SameFailure(const CStoreFailure& a, const CStoreFailure& b, bool bShrunk) {
    return a.m_eKind == b.m_eKind && a.m_nOffset == b.m_nOffset &&
           (bShrunk || a.m_strDetail == b.m_strDetail);
}

bool SameItems(const CPasswordData& a, const CPasswordData& b) {
    if (a.GetItems().size() != b.GetItems().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.GetItems().size(); ++i) {
        if (a.GetItems()[i].ToItem() != b.GetItems()[i].ToItem()) {
            return false;
        }
    }
    return true;
}

bool SameData(const CPasswordData& a, const CPasswordData& b) {
    return a.m_nHeaderValue == b.m_nHeaderValue && a.m_nReserved == b.m_nReserved &&
           a.m_tCreated == b.m_tCreated && a.GetGroups() == b.GetGroups() && SameItems(a, b);
}

} // namespace

extern "C" ssize_t __wrap_read(int fd, void* pBuf, std::size_t n) {
    SSchedule& s = g_schedule;
    if (!s.m_bActive) {
        return __real_read(fd, pBuf, n);
    }
    ++s.m_nCalls;
    if (s.m_nFailAt != 0 && s.m_nCalls == s.m_nFailAt) {
        s.m_bFailed = true;
        errno = EIO;
        return -1;
    }
    if (s.m_nInterruptEvery != 0 && s.m_nCalls % s.m_nInterruptEvery == 0 && !s.m_bInterrupted) {
        s.m_bInterrupted = true; // the retry of this call goes through
        --s.m_nCalls;
        errno = EINTR;
        return -1;
    }
    s.m_bInterrupted = false;
    const std::uint8_t nLimit = s.m_limits[(s.m_nCalls - 1) % 4];
    if (nLimit != 0 && n > nLimit) {
        n = nLimit;
    }
    const ssize_t nGot = __real_read(fd, pBuf, n);
    if (!s.m_bResized && s.m_nSizeChange != 0) {
        s.m_bResized = true;
        s.m_nFirstGot = nGot;
        if (s.m_nSizeChange < 0) {
            const std::size_t nCut = static_cast<std::size_t>(-s.m_nSizeChange);
            const std::size_t nLeft = nCut < s.m_nLength ? s.m_nLength - nCut : 0;
            FUZZ_CHECK(::ftruncate(s.m_fd, static_cast<off_t>(nLeft)) == 0);
        } else {
            const std::string strMore(static_cast<std::size_t>(s.m_nSizeChange), '\x02');
            FUZZ_CHECK(
                ::pwrite(s.m_fd, strMore.data(), strMore.size(), static_cast<off_t>(s.m_nLength)) ==
                static_cast<ssize_t>(strMore.size()));
        }
    }
    return nGot;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 8) {
        return 0;
    }
    const std::uint8_t* pStore = pData + 8;
    const std::size_t nStore = nSize - 8;
    const bool bReadOnly = (pData[0] & 1) != 0;
    const int nChangeKind = (pData[0] >> 1) & 3;

    const int fd = MemFd();
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    WriteAll(fd, pStore, nStore);

    g_schedule = SSchedule();
    for (int i = 0; i < 4; ++i) {
        g_schedule.m_limits[i] = pData[2 + i];
    }
    g_schedule.m_nInterruptEvery = pData[6];
    g_schedule.m_nFailAt = pData[7];
    g_schedule.m_nSizeChange = nChangeKind == 1 ? -pData[1] : nChangeKind == 2 ? pData[1] : 0;
    g_schedule.m_fd = fd;
    g_schedule.m_nLength = nStore;

    CPasswordFile file(bReadOnly ? CPasswordFile::EAccess::ReadOnly
                                 : CPasswordFile::EAccess::ReadWrite);
    file.m_strPath = "/proc/self/fd/" + std::to_string(fd);
    file.m_data.m_tCreated = 0; // the default is the clock's, which may move on meanwhile
    g_schedule.m_bActive = true;
    const bool bOk = file.LoadExisting();
    g_schedule.m_bActive = false;

    if (CSealedHeader::IsSealed(pStore, nStore)) {
        // A sealed store is not read as a plain one: found by its magic (read with pread,
        // before any read() of the schedule), it waits for its master key, whatever follows.
        FUZZ_CHECK(!bOk && file.IsKeyNeeded() && file.IsLoadFailed() && g_schedule.m_nCalls == 0 &&
                   file.GetLastFailure().m_eKind == CStoreFailure::EKind::CannotOpen);
        return 0;
    }
    FUZZ_CHECK(!file.IsKeyNeeded());
    if (g_schedule.m_bFailed) {
        // Every read is for bytes the reader needs: a failed one fails the load.
        FUZZ_CHECK(!bOk && file.IsLoadFailed() &&
                   file.GetLastFailure().m_eKind == CStoreFailure::EKind::CannotRead);
        return 0;
    }
    // What the bytes give when read from memory. A shrunk file shows fewer of them, but
    // never fewer than the first read had already taken.
    std::size_t nVisible = nStore;
    if (nChangeKind == 1) {
        nVisible = pData[1] < nStore ? nStore - pData[1] : 0;
        if (g_schedule.m_bResized && static_cast<std::size_t>(g_schedule.m_nFirstGot) > nVisible) {
            nVisible = static_cast<std::size_t>(g_schedule.m_nFirstGot);
        }
    }
    const bool bShrunk = nVisible < nStore;
    SOutcome expected;
    expected.m_data.m_tCreated = 0; // as below: a header cut short keeps the default
    if (bReadOnly) {
        expected.m_data.AllowGroupsBeyondLimit();
    }
    try {
        CStoreArchive ar(pStore, nVisible);
        expected.m_data.Serialize(ar);
        expected.m_bOk = true;
    } catch (const CStoreException& e) {
        expected.m_failure = e.m_failure;
    }

    // A file that grew after its size was taken reads as the size said.
    FUZZ_CHECK(bOk == expected.m_bOk && file.IsLoadFailed() == !bOk);
    FUZZ_CHECK(bOk || SameFailure(file.GetLastFailure(), expected.m_failure, bShrunk));
    FUZZ_CHECK(SameData(file.m_data, expected.m_data));
    return 0;
}
