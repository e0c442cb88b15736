// The sealed store's part of CPasswordFile: opening it under the master key, turning
// sealing on and off, and writing the store's bytes sealed or plain.
#include "store/passwordfile.h"

#include "platform/atomicfile.h"
#include "platform/filecalls.h"
#include "platform/heapreserve.h"
#include "platform/securewipe.h"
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

// Where the plain store's byte nPlain lies in its sealed file: past the header and the
// chunks before its own, after its chunk's encrypted tag byte.
std::uint64_t SealedFileOffsetOf(std::uint64_t nPlain) {
    return CSealedHeader::kSize +
           nPlain / CSealedHeader::kPieceSize * CSealedHeader::kFullChunkSize + 1 +
           nPlain % CSealedHeader::kPieceSize;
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
        if (BackupOpensUnder(*pKey, reader.GetHeader().m_params)) {
            // The same salt and limits give the same key: a key that opens the backup is
            // this store's, so its first chunk is damaged (a store of one chunk would
            // otherwise be asked for its key for ever).
            CStoreFailure failure;
            failure.m_eKind = CStoreFailure::EKind::FormatError;
            failure.m_nOffset = CSealedHeader::kSize;
            failure.m_strDetail =
                "the first sealed chunk fails under the key that opens the backup";
            return failLoad(failure);
        }
        return EOpen::WrongKey;
    }
    if (eResult != CSealedReader::EResult::Ok) {
        return failLoad(SealedFailure(reader, eResult));
    }
    ReserveHeapFor(static_cast<std::size_t>(reader.GetPlainSize()) * 3);
    bool bStreamFailed = false;
    try {
        CStoreArchive ar(
            [&reader, &bStreamFailed]() {
                std::span<const std::uint8_t> piece;
                const CSealedReader::EResult e = reader.Next(piece);
                if (e != CSealedReader::EResult::Ok) {
                    bStreamFailed = true;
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
        if (bStreamFailed) {
            return failLoad(e.m_failure);
        }
        // The records' reader stopped first (a length that runs past the plain size the
        // file's layout gives): a cut or damaged file shows in the stream, at its offset in
        // the file; a stream that holds whole is bad plain data, reported where that byte
        // lies in the file, not in the plain store.
        eResult = reader.Finish();
        if (eResult != CSealedReader::EResult::Ok) {
            return failLoad(SealedFailure(reader, eResult));
        }
        CStoreFailure failure = e.m_failure;
        failure.m_nOffset = SealedFileOffsetOf(failure.m_nOffset);
        return failLoad(failure);
    }
    m_bKeyNeeded = false;
    m_bLoadFailed = false;
    m_bKeyStrengthened = false;
    m_bSavedSinceOpen = false;
    const CSealParams& found = pKey->GetParams();
    m_foundSealParams = found;
    const CSealParams strong = NewSealParams();
    if (!strMasterKey.empty() && m_eAccess == EAccess::ReadWrite &&
        (found.m_nOpsLimit < strong.m_nOpsLimit || found.m_nMemLimit < strong.m_nMemLimit)) {
        // Limits below ours make every guess at the key cheap: the key is derived again now,
        // while the master key is at hand, so that the next save is strong. Without memory
        // for it the store stays under the key it was found with.
        if (std::unique_ptr<CSealKey> pStrong = CSealKey::Derive(strMasterKey, strong)) {
            pKey = std::move(pStrong);
            m_bKeyStrengthened = true;
        }
    }
    m_pSealKey = std::move(pKey);
    m_loaded = CFileIdentity::OfStat(st);
    CheckSavable();
    return EOpen::Opened;
}

bool CPasswordFile::BackupOpensUnder(const CSealKey& key, const CSealParams& params) const {
    const std::string strBackup = FindBackup();
    if (strBackup.empty()) {
        return false;
    }
    const int fd = ::open(strBackup.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    CFdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    CSealedReader reader(fd, static_cast<std::uint64_t>(st.st_size));
    return reader.ReadHeader() == CSealedReader::EResult::Ok &&
           reader.GetHeader().m_params == params && reader.Begin(key) == CSealedReader::EResult::Ok;
}

bool CPasswordFile::EnableSealing(std::u16string_view strMasterKey, const CSealParams& params) {
    std::unique_ptr<CSealKey> pKey = CSealKey::Derive(strMasterKey, params);
    if (pKey == nullptr) {
        return false;
    }
    m_pSealKey = std::move(pKey);
    // Neither the plain store nor the one under the old key outlives the next save.
    m_bBackupOfNew = true;
    return true;
}

void CPasswordFile::DisableSealing() {
    m_pSealKey.reset();
}

CSealParams CPasswordFile::NewSealParams() const {
    return m_newSealParams ? m_newSealParams() : CSealParams::WithNewSalt();
}

CAtomicFile::EPrevious CPasswordFile::PreviousOnSave() const {
    if (!m_bKeepBackup) {
        return CAtomicFile::EPrevious::Discard;
    }
    if (m_bBackupOfNew) {
        return CAtomicFile::EPrevious::NewAsBackup;
    }
    if (m_pSealKey != nullptr && m_bKeyStrengthened && !m_bSavedSinceOpen) {
        return CAtomicFile::EPrevious::NewAsBackup; // not the weak file it replaces
    }
    if (m_pSealKey != nullptr) {
        // A plain file in a sealed store's place (another writer's, or one put there) is not
        // kept readable beside it: it is in the conflict copy, sealed, when it is not ours.
        const int fd =
            ::open(GetTargetPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            CFdCloser closer(fd);
            if (!BeginsSealed(fd)) {
                return CAtomicFile::EPrevious::NewAsBackup;
            }
        }
    }
    return CAtomicFile::EPrevious::KeepAsBackup;
}

bool CPasswordFile::CopyConflictContent(int fdFrom, std::uint64_t nSize, int fdTo) const {
    if (m_pSealKey == nullptr || BeginsSealed(fdFrom)) {
        return CAtomicFile::CopyContent(fdFrom, fdTo);
    }
    // Another writer's plain store beside a sealed one: kept, but sealed under our key.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(nSize));
    std::size_t nAt = 0;
    while (nAt < bytes.size()) {
        const ssize_t n =
            ::pread(fdFrom, bytes.data() + nAt, bytes.size() - nAt, static_cast<off_t>(nAt));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int nErr = n == 0 ? EIO : errno;
            SecureWipe(bytes);
            errno = nErr;
            return false;
        }
        nAt += static_cast<std::size_t>(n);
    }
    std::vector<std::uint8_t> sealed = CSealedWriter::Seal(*m_pSealKey, bytes);
    SecureWipe(bytes);
    if (sealed.empty()) {
        errno = EINVAL; // an empty file: nothing a store could be
        return false;
    }
    return CAtomicFile::WriteAll(fdTo, sealed.data(), sealed.size());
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
