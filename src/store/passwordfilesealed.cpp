// The sealed store's part of CPasswordFile: opening it under the master key, turning
// sealing on and off, and writing the store's bytes sealed or plain.
#include "store/passwordfile.h"

#include "platform/atomicfile.h"
#include "platform/filecalls.h"
#include "platform/heapreserve.h"
#include "seal/sealedheader.h"
#include "seal/sealedreader.h"
#include "seal/sealedwriter.h"
#include "seal/sealkey.h"
#include "store/lockedsnapshot.h"
#include "store/passwordfileparts.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace passwordfileparts {

// A failed read of a sealed store, as a store failure: a file that ends early as any store
// that does, a chunk or header field that fails as a format error at its offset.
CStoreFailure SealedFailure(const CSealedReader& reader, CSealedReader::EResult eResult) {
    CStoreFailure failure;
    switch (eResult) {
    case CSealedReader::EResult::Truncated:
        failure.m_eKind = CStoreFailure::EKind::EndOfData;
        break;
    case CSealedReader::EResult::CannotRead:
        failure.m_eKind = CStoreFailure::EKind::CannotRead;
        failure.m_strSystemError = SystemErrorText(reader.GetErrno());
        break;
    case CSealedReader::EResult::Ok:
    case CSealedReader::EResult::WrongKey: // only a later chunk comes here
    case CSealedReader::EResult::Damaged:
        failure.m_eKind = CStoreFailure::EKind::FormatError;
        break;
    }
    failure.m_nOffset = reader.GetFailureOffset();
    failure.m_strDetail = reader.GetFailureDetail();
    return failure;
}

// Writes all n bytes to fd through the file calls (the fault seam), raising the store's
// write failure otherwise; nOffset counts the bytes written.
void WriteOrThrow(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t& nOffset) {
    CFileCalls& calls = CFileCalls::Get();
    while (n > 0) {
        const ssize_t nDone = calls.Write(fd, p, n);
        if (nDone < 0) {
            if (errno == EINTR) {
                continue;
            }
            CStoreFailure failure;
            failure.m_eKind = CStoreFailure::EKind::CannotWrite;
            failure.m_nOffset = nOffset;
            failure.m_strSystemError = SystemErrorText(errno);
            throw CStoreException(failure);
        }
        p += nDone;
        n -= static_cast<std::size_t>(nDone);
        nOffset += static_cast<std::uint64_t>(nDone);
    }
}

// Writes the store sealed under the key, to the sink.
void WriteSealed(CPasswordData& data, const CSealKey& key, const CSealedWriter::Output& output) {
    CSealedWriter writer(key, output);
    CStoreArchive ar([&writer](const std::uint8_t* p, std::size_t n) { writer.Write(p, n); });
    data.Serialize(ar);
    ar.Close();
    if (!writer.Finish()) {
        CStoreFailure failure; // a store always has its header: cannot happen
        failure.m_eKind = CStoreFailure::EKind::CannotWrite;
        failure.m_strDetail = "an empty store cannot be sealed";
        throw CStoreException(failure);
    }
}

// Whether the sealed file at strPath opens under the key to exactly these plain bytes.
bool SealedFileHolds(const std::string& strPath, const CSealKey& key,
                     const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    CFdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    CSealedReader reader(fd, static_cast<std::uint64_t>(st.st_size));
    if (reader.ReadHeader() != CSealedReader::EResult::Ok ||
        reader.GetPlainSize() != bytes.size() || reader.Begin(key) != CSealedReader::EResult::Ok) {
        return false;
    }
    std::size_t nAt = 0;
    std::span<const std::uint8_t> piece;
    while (reader.Next(piece) == CSealedReader::EResult::Ok && !piece.empty()) {
        if (piece.size() > bytes.size() - nAt ||
            !std::equal(piece.begin(), piece.end(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(nAt))) {
            return false;
        }
        nAt += piece.size();
    }
    return nAt == bytes.size() && reader.Finish() == CSealedReader::EResult::Ok;
}

} // namespace passwordfileparts

using namespace passwordfileparts;

CPasswordFile::EOpen CPasswordFile::OpenSealed(std::u16string_view strMasterKey) {
    return OpenSealedImpl(strMasterKey, nullptr);
}

CPasswordFile::EOpen CPasswordFile::OpenSealed(std::unique_ptr<CSealKey> pKey) {
    if (pKey == nullptr) {
        Fail(CStoreFailure::EKind::CannotOpen, {}, "no key");
        return EOpen::Failed;
    }
    return OpenSealedImpl({}, std::move(pKey));
}

CPasswordFile::EOpen CPasswordFile::OpenSealedImpl(std::u16string_view strMasterKey,
                                                   std::unique_ptr<CSealKey> pKey) {
    m_lastFailure = CStoreFailure();
    if (!m_bKeyNeeded) {
        Fail(CStoreFailure::EKind::CannotOpen, {}, "no sealed store waits for its key");
        return EOpen::Failed;
    }
    // From here on a failure other than a wrong key is the load's: never saved over.
    const auto failLoad = [this](CStoreFailure failure) {
        m_lastFailure = std::move(failure);
        m_bKeyNeeded = false;
        m_bLoadFailed = true;
        return EOpen::Failed;
    };
    const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Fail(CStoreFailure::EKind::CannotOpen, std::strerror(errno));
        return failLoad(m_lastFailure);
    }
    CFdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(CStoreFailure::EKind::NotRegularFile, {});
        return failLoad(m_lastFailure);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    CSealedReader reader(fd, static_cast<std::uint64_t>(st.st_size));
    CSealedReader::EResult eResult = reader.ReadHeader();
    if (eResult != CSealedReader::EResult::Ok) {
        return failLoad(SealedFailure(reader, eResult));
    }
    if (pKey == nullptr) {
        pKey = CSealKey::Derive(strMasterKey, reader.GetHeader().m_params);
        if (pKey == nullptr) {
            // Out of memory for the derivation: the file may be fine, so it may be asked
            // again (the store stays unsaved).
            Fail(CStoreFailure::EKind::CannotOpen, std::strerror(ENOMEM),
                 "deriving the sealed store's key");
            return EOpen::Failed;
        }
    }
    eResult = reader.Begin(*pKey);
    if (eResult == CSealedReader::EResult::WrongKey) {
        return EOpen::WrongKey;
    }
    if (eResult != CSealedReader::EResult::Ok) {
        return failLoad(SealedFailure(reader, eResult));
    }
    ReserveHeapFor(static_cast<std::size_t>(reader.GetPlainSize()) * 3);
    try {
        CStoreArchive ar(
            [&reader]() {
                std::span<const std::uint8_t> piece;
                const CSealedReader::EResult e = reader.Next(piece);
                if (e != CSealedReader::EResult::Ok) {
                    throw CStoreException(SealedFailure(reader, e));
                }
                return piece;
            },
            reader.GetPlainSize());
        m_data.Serialize(ar);
        ar.Close();
        // The rest of the stream, past what the store's records took, must authenticate and
        // end in the final chunk all the same.
        eResult = reader.Finish();
        if (eResult != CSealedReader::EResult::Ok) {
            throw CStoreException(SealedFailure(reader, eResult));
        }
    } catch (const CStoreException& e) {
        return failLoad(e.m_failure);
    }
    m_bKeyNeeded = false;
    m_bLoadFailed = false;
    m_pSealKey = std::move(pKey);
    m_loaded = CFileIdentity::OfStat(st);
    CheckSavable();
    return EOpen::Opened;
}

bool CPasswordFile::EnableSealing(std::u16string_view strMasterKey, const CSealParams& params) {
    std::unique_ptr<CSealKey> pKey = CSealKey::Derive(strMasterKey, params);
    if (pKey == nullptr) {
        return false;
    }
    m_pSealKey = std::move(pKey);
    return true;
}

void CPasswordFile::DisableSealing() {
    m_pSealKey.reset();
}

bool CPasswordFile::CheckSealKey(std::u16string_view strMasterKey) const {
    return m_pSealKey != nullptr && m_pSealKey->IsKeyOf(strMasterKey);
}

bool CPasswordFile::WriteData(CAtomicFile& file) {
    try {
        if (m_pLocked != nullptr) {
            // Locked: the store as it was at the lock, sealed already.
            std::uint64_t nWritten = 0;
            const std::vector<std::uint8_t>& bytes = m_pLocked->GetBytes();
            WriteOrThrow(file.GetFd(), bytes.data(), bytes.size(), nWritten);
        } else if (m_pSealKey != nullptr) {
            const int fd = file.GetFd();
            std::uint64_t nWritten = 0;
            WriteSealed(m_data, *m_pSealKey, [fd, &nWritten](const std::uint8_t* p, std::size_t n) {
                WriteOrThrow(fd, p, n, nWritten);
            });
        } else {
            CStoreArchive ar(file.GetFd());
            m_data.Serialize(ar);
            ar.Close();
        }
    } catch (const CStoreException& e) {
        m_lastFailure = e.m_failure;
        file.Abort();
        return false;
    }
    return true;
}
