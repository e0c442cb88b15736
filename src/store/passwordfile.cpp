#include "store/passwordfile.h"

#include "store/lockedsnapshot.h"

#include "platform/atomicfile.h"
#include "platform/filecalls.h"
#include "platform/heapreserve.h"
#include "platform/installlayout.h"
#include "platform/userfolders.h"
#include "seal/sealedheader.h"
#include "seal/sealedreader.h"
#include "seal/sealedwriter.h"
#include "seal/sealkey.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "store/passwordfileparts.h"

namespace passwordfileparts {

// The reason of a failed CAtomicFile step, as a store failure.
CStoreFailure::EKind KindOfStep(CAtomicFile::EStep eStep) {
    switch (eStep) {
    case CAtomicFile::EStep::NotRegularFile:
        return CStoreFailure::EKind::NotRegularFile;
    case CAtomicFile::EStep::Resolve:
    case CAtomicFile::EStep::Create:
    case CAtomicFile::EStep::Exists:
        return CStoreFailure::EKind::CannotCreate;
    case CAtomicFile::EStep::SetAttributes:
        return CStoreFailure::EKind::CannotSetAttributes;
    case CAtomicFile::EStep::Replace:
        return CStoreFailure::EKind::CannotReplace;
    case CAtomicFile::EStep::SyncFolder:
        return CStoreFailure::EKind::CannotSyncFolder;
    case CAtomicFile::EStep::Locked:
        return CStoreFailure::EKind::StoreBusy;
    case CAtomicFile::EStep::None:
    case CAtomicFile::EStep::NotWritable:
    case CAtomicFile::EStep::Flush:
        break;
    }
    return CStoreFailure::EKind::CannotWrite;
}

std::string SystemErrorText(int nErr) {
    return nErr == 0 ? std::string() : std::string(std::strerror(nErr));
}

std::string FolderOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos) {
        return ".";
    }
    return nSlash == 0 ? std::string("/") : strPath.substr(0, nSlash);
}

std::string BaseNameOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// A folder that refuses us a new file, as opposed to a full disk or a failing device.
bool IsRefusedFolder(const CAtomicFile& file) {
    return file.GetFailedStep() == CAtomicFile::EStep::Create &&
           (file.GetErrno() == EACCES || file.GetErrno() == EPERM);
}

// Whether the file at strPath holds exactly these bytes.
bool FileHolds(const std::string& strPath, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    CFdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != bytes.size()) {
        return false;
    }
    std::vector<std::uint8_t> buf(65536);
    std::size_t nAt = 0;
    while (nAt < bytes.size()) {
        const ssize_t n = ::read(fd, buf.data(), std::min(buf.size(), bytes.size() - nAt));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || !std::equal(buf.begin(), buf.begin() + n, bytes.begin() + nAt)) {
            return false;
        }
        nAt += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the open file begins with the sealed store's magic.
bool BeginsSealed(int fd) {
    std::uint8_t magic[CSealedHeader::kMagicSize];
    ssize_t n;
    do {
        n = ::pread(fd, magic, sizeof(magic), 0);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof(magic)) &&
           CSealedHeader::IsSealed(magic, sizeof(magic));
}

} // namespace passwordfileparts

using namespace passwordfileparts;

CPasswordFile::CPasswordFile() = default;
CPasswordFile::CPasswordFile(EAccess eAccess) : m_eAccess(eAccess) {}
CPasswordFile::~CPasswordFile() = default;
CPasswordFile::CPasswordFile(CPasswordFile&&) noexcept = default;
CPasswordFile& CPasswordFile::operator=(CPasswordFile&&) noexcept = default;

std::string CPasswordFile::GetDefaultStorePath() {
    return CInstallLayout::OfThisProcess().GetStorePath();
}

std::string CPasswordFile::GetDefaultRecoveryFolder() {
    const std::string strData = GetXdgFolder("XDG_DATA_HOME", "/.local/share");
    return strData.empty() ? std::string() : strData + "/" + CInstallLayout::kUserFolder;
}

bool CPasswordFile::MakeFolder() {
    m_lastFailure = CStoreFailure();
    const std::size_t nSlash = m_strPath.find_last_of('/');
    if (nSlash == std::string::npos || nSlash == 0) {
        return true; // the current folder or the root
    }
    const std::string strFolder = m_strPath.substr(0, nSlash);
    if (const int nErr = MakeFolders(strFolder); nErr != 0) {
        return Fail(CStoreFailure::EKind::CannotCreate, std::strerror(nErr), "the store's folder");
    }
    return true;
}

bool CPasswordFile::Fail(CStoreFailure::EKind eKind, std::string strSystemError,
                         std::string strDetail) {
    m_lastFailure = CStoreFailure();
    m_lastFailure.m_eKind = eKind;
    m_lastFailure.m_strSystemError = std::move(strSystemError);
    m_lastFailure.m_strDetail = std::move(strDetail);
    return false;
}

bool CPasswordFile::Load() {
    if (m_eAccess == EAccess::ReadOnly) {
        return LoadImpl(false, 0);
    }
    if (!m_strPath.empty()) {
        // A save that was killed part-way (a crash, SIGKILL) left its new file, with the
        // store's clear names and addresses in it.
        CAtomicFile::RemoveLeftovers(m_strPath);
        std::string strTarget;
        if (!m_strRecoveryFolder.empty() && CAtomicFile::ResolveLinks(m_strPath, strTarget)) {
            CAtomicFile::RemoveLeftovers(m_strRecoveryFolder + "/" + BaseNameOf(strTarget));
        }
    }
    return LoadImpl(true, kEmptyFileTries);
}

bool CPasswordFile::LoadExisting() {
    return LoadImpl(false, 0);
}

bool CPasswordFile::LoadImpl(bool bCreateMissing, int nTries) {
    m_lastFailure = CStoreFailure();
    m_durabilityFailure = CStoreFailure();
    m_bKeyNeeded = false;
    m_pSealKey.reset();
    m_bBackupOfNew = false;
    m_bKeyStrengthened = false;
    m_bSavedSinceOpen = false;
    m_pLocked.reset();
    if (m_strPath.empty()) {
        return Fail(CStoreFailure::EKind::CannotOpen, {}, "no store path");
    }
    if (m_eAccess == EAccess::ReadOnly) {
        m_data.AllowGroupsBeyondLimit();
    }
    const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int nErr = errno;
        if (nErr == ENOENT && bCreateMissing) {
            // When no store can be made, a file found there at the save is another
            // writer's.
            m_bLoadedNothing = !CreateEmpty();
            return !m_bLoadedNothing;
        }
        // Something is there (or the folder is unreachable): leave it alone for good.
        m_bLoadFailed = nErr != ENOENT;
        return Fail(CStoreFailure::EKind::CannotOpen, std::strerror(nErr));
    }
    CFdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_bLoadFailed = true;
        return Fail(CStoreFailure::EKind::CannotOpen, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        m_bLoadFailed = true;
        return Fail(CStoreFailure::EKind::NotRegularFile, {});
    }
    if (bCreateMissing && st.st_size == 0) {
        // No store is ever empty (its header alone has 16 bytes): an empty file where the
        // store is created is what a first start killed while it created the store left
        // (before stores were created as new files renamed into place). Nothing to lose:
        // it is replaced by the empty store.
        return ReplaceEmptyFile(CFileIdentity::OfStat(st), nTries);
    }
    // Back to blocking reads now that it is known to be a plain file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (BeginsSealed(fd)) {
        // Not saved over until OpenSealed has read it.
        m_bKeyNeeded = true;
        m_bLoadFailed = true;
        return Fail(CStoreFailure::EKind::CannotOpen, {}, "sealed store: the master key is needed");
    }
    // A store holds its records in about three times its file size.
    ReserveHeapFor(static_cast<std::size_t>(st.st_size) * 3);
    try {
        CStoreArchive ar(fd, static_cast<std::uint64_t>(st.st_size));
        m_data.Serialize(ar);
        ar.Close();
    } catch (const CStoreException& e) {
        m_lastFailure = e.m_failure;
        m_bLoadFailed = true;
        return false;
    }
    m_loaded = CFileIdentity::OfStat(st);
    CheckSavable();
    return true;
}

std::string CPasswordFile::GetTargetPath() const {
    std::string strTarget;
    return CAtomicFile::ResolveLinks(m_strPath, strTarget) ? strTarget : m_strPath;
}

std::string CPasswordFile::FindBackup() const {
    if (m_strPath.empty()) {
        return {};
    }
    const std::string strBackup = CAtomicFile::BackupPathOf(GetTargetPath());
    struct stat st {};
    return ::stat(strBackup.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? strBackup : std::string();
}

void CPasswordFile::CheckSavable() {
    m_eSavable = ESavable::Yes;
    m_nSavableErrno = 0;
    std::string strTarget;
    if (m_eAccess == EAccess::ReadOnly || !CAtomicFile::ResolveLinks(m_strPath, strTarget)) {
        return;
    }
    // The permission checks of the save itself: the file must be writable, and its
    // replacement needs a new file in its folder.
    CFileCalls& calls = CFileCalls::Get();
    if (calls.Access(strTarget.c_str(), W_OK) != 0) {
        m_eSavable = ESavable::NotWritable;
        m_nSavableErrno = errno;
    } else if (calls.Access(FolderOf(strTarget).c_str(), W_OK | X_OK) != 0) {
        m_eSavable = ESavable::FolderRefusesNewFiles;
        m_nSavableErrno = errno;
    }
}

bool CPasswordFile::Save() {
    m_strConflictCopy.clear();
    m_strRecoveryCopy.clear();
    m_backupFailure = CStoreFailure();
    m_durabilityFailure = CStoreFailure();
    m_strBackupPath.clear();
    if (m_bLoadFailed) {
        return false; // the load's reason stays in m_lastFailure
    }
    if (!BeginWrite()) {
        return false;
    }
    // Never in place: a kill or a failure part-way would leave a store that loads with
    // records missing.
    CAtomicFile file;
    // Held from before the store is looked at to the end of its replacement: another
    // writer's save (a second window, quillet-cli) is either wholly before this one, and
    // then kept as a conflict copy below, or wholly after it.
    file.SetFolderLock(m_nLockWaitMs);
    if (!file.Open(m_strPath, PreviousOnSave(), CAtomicFile::EInPlace::Refused)) {
        if (IsRefusedFolder(file) && !m_strRecoveryFolder.empty()) {
            return SaveRecoveryCopy(file);
        }
        return FailStep(file);
    }
    if (!WriteData(file)) {
        return false;
    }
    // Checked last, so that a version saved meanwhile by another program is caught as
    // late as possible before it would be replaced.
    if (!KeepConflictCopy(file.GetTargetPath())) {
        file.Abort();
        return false;
    }
    if (!file.Commit()) {
        return FailStep(file);
    }
    // The store is ours now: the next save must not take it for another writer's.
    m_loaded = file.GetWrittenIdentity();
    m_bLoadedNothing = false;
    m_bBackupOfNew = false; // the store on disk now is under the key held
    m_bSavedSinceOpen = true;
    NoteBackup(file);
    NoteDurability(file);
    return true;
}

void CPasswordFile::NoteDurability(const CAtomicFile& file) {
    if (file.IsDurable()) {
        return;
    }
    m_durabilityFailure.m_eKind = CStoreFailure::EKind::CannotSyncFolder;
    m_durabilityFailure.m_strSystemError = SystemErrorText(file.GetErrno());
}

void CPasswordFile::NoteBackup(const CAtomicFile& file) {
    if (!file.HasBackupFailed()) {
        return;
    }
    m_strBackupPath = CAtomicFile::BackupPathOf(file.GetTargetPath());
    m_backupFailure.m_eKind = file.GetBackupErrno() == 0 ? CStoreFailure::EKind::NotRegularFile
                                                         : CStoreFailure::EKind::CannotCreate;
    m_backupFailure.m_strSystemError = SystemErrorText(file.GetBackupErrno());
    m_backupFailure.m_strDetail = "keeping the previous store as .bak";
}

bool CPasswordFile::KeepConflictCopy(const std::string& strTarget) {
    const CFileIdentity now = CFileIdentity::OfPath(strTarget);
    if ((!m_loaded.Exists() && !m_bLoadedNothing) || !now.Exists() || now == m_loaded) {
        return true; // never loaded (an export), gone, or still the file that was read
    }
    const int fd = ::open(strTarget.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Fail(CStoreFailure::EKind::CannotKeepConflict, std::strerror(errno));
    }
    CFdCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return Fail(CStoreFailure::EKind::CannotKeepConflict, {}, "not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Written under a new file's name beside the store (cleared at the next start if a
    // kill stops it), then given the first free conflict name: never a half copy, never
    // over another copy.
    CAtomicFile copy;
    if (!copy.CreateConflictCopy(strTarget, Now(), &st)) {
        return Fail(CStoreFailure::EKind::CannotKeepConflict, SystemErrorText(copy.GetErrno()));
    }
    if (!CopyConflictContent(fd, static_cast<std::uint64_t>(st.st_size), copy.GetFd())) {
        const int nErr = errno;
        copy.Abort();
        return Fail(CStoreFailure::EKind::CannotKeepConflict, std::strerror(nErr));
    }
    if (!copy.Commit()) {
        return Fail(CStoreFailure::EKind::CannotKeepConflict, SystemErrorText(copy.GetErrno()));
    }
    m_strConflictCopy = copy.GetTargetPath();
    return true;
}

bool CPasswordFile::SaveRecoveryCopy(const CAtomicFile& refused) {
    const std::string strRefused = SystemErrorText(refused.GetErrno());
    std::vector<std::uint8_t> bytes;
    const std::string& strTarget = refused.GetTargetPath();
    if (m_pLocked != nullptr) {
        // Locked: the store as it was at the lock, sealed already.
        bytes = m_pLocked->GetBytes();
    } else {
        try {
            CStoreArchive ar(bytes);
            m_data.Serialize(ar);
            ar.Close();
        } catch (const CStoreException& e) {
            m_lastFailure = e.m_failure;
            return false;
        }
        if (m_pSealKey != nullptr ? SealedFileHolds(strTarget, *m_pSealKey, bytes)
                                  : FileHolds(strTarget, bytes)) {
            return true; // nothing changed: the store already is what would be kept
        }
        if (m_pSealKey != nullptr) {
            // A sealed store's copy is sealed too (under a fresh stream header).
            bytes = CSealedWriter::Seal(*m_pSealKey, bytes);
        }
    }
    if (const int nErr = MakeFolders(m_strRecoveryFolder); nErr != 0) {
        return Fail(CStoreFailure::EKind::CannotCreate, strRefused,
                    std::string("nor a recovery copy: ") + std::strerror(nErr));
    }
    const std::string strBase = m_strRecoveryFolder + "/" + BaseNameOf(strTarget);
    CAtomicFile copy;
    if (!copy.CreateNumbered(strBase + ".recovery-" + CAtomicFile::TimeStamp(Now()), strBase)) {
        return Fail(CStoreFailure::EKind::CannotCreate, strRefused,
                    "nor a recovery copy: " + copy.GetError());
    }
    if (!CAtomicFile::WriteAll(copy.GetFd(), bytes.data(), bytes.size())) {
        const int nErr = errno;
        copy.Abort();
        return Fail(CStoreFailure::EKind::CannotWrite, std::strerror(nErr), "the recovery copy");
    }
    if (!copy.Commit()) {
        return Fail(KindOfStep(copy.GetFailedStep()), SystemErrorText(copy.GetErrno()),
                    "the recovery copy");
    }
    m_strRecoveryCopy = copy.GetTargetPath();
    NoteDurability(copy);
    return true;
}

std::time_t CPasswordFile::Now() const {
    return m_now ? m_now() : std::time(nullptr);
}

bool CPasswordFile::SaveNew() {
    if (!BeginWrite()) {
        return false;
    }
    CAtomicFile file;
    if (!file.Create(m_strPath)) {
        return FailStep(file);
    }
    return WriteThrough(file);
}

bool CPasswordFile::BeginWrite() {
    m_lastFailure = CStoreFailure();
    m_durabilityFailure = CStoreFailure();
    if (m_eAccess == EAccess::ReadOnly) {
        return Fail(CStoreFailure::EKind::ReadOnly, {});
    }
    if (m_strPath.empty()) {
        return Fail(CStoreFailure::EKind::CannotCreate, {}, "no store path");
    }
    return true;
}

bool CPasswordFile::WriteThrough(CAtomicFile& file) {
    if (!WriteData(file)) {
        return false;
    }
    if (!file.Commit()) {
        return FailStep(file);
    }
    NoteDurability(file);
    return true;
}

bool CPasswordFile::FailStep(const CAtomicFile& file) {
    if (file.GetFailedStep() == CAtomicFile::EStep::Locked) {
        return Fail(CStoreFailure::EKind::StoreBusy, {},
                    "waited " + std::to_string((m_nLockWaitMs + 999) / 1000) + " s");
    }
    return Fail(KindOfStep(file.GetFailedStep()), SystemErrorText(file.GetErrno()));
}
