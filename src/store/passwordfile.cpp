#include "store/passwordfile.h"

#include "platform/atomicfile.h"
#include "platform/filecalls.h"
#include "platform/heapreserve.h"
#include "platform/installlayout.h"
#include "platform/userfolders.h"
#include "store/storearchive.h"
#include "store/storeexception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor on every way out.
class CFdCloser {
public:
    explicit CFdCloser(int fd) : m_fd(fd) {}
    ~CFdCloser() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFdCloser(const CFdCloser&) = delete;
    CFdCloser& operator=(const CFdCloser&) = delete;

private:
    int m_fd;
};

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
    case CAtomicFile::EStep::Backup:
        return CStoreFailure::EKind::CannotReplace;
    case CAtomicFile::EStep::SyncFolder:
        return CStoreFailure::EKind::CannotSyncFolder;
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

} // namespace

CPasswordFile::CPasswordFile(EAccess eAccess) : m_eAccess(eAccess) {}

std::string CPasswordFile::GetDefaultStorePath() {
    return CInstallLayout::OfThisProcess().GetStorePath();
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
        return LoadImpl(false);
    }
    if (!m_strPath.empty()) {
        // A save that was killed part-way (a crash, SIGKILL) left its new file, with the
        // store's clear names and addresses in it.
        CAtomicFile::RemoveLeftovers(m_strPath);
    }
    return LoadImpl(true);
}

bool CPasswordFile::LoadExisting() {
    return LoadImpl(false);
}

bool CPasswordFile::LoadImpl(bool bCreateMissing) {
    m_lastFailure = CStoreFailure();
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
            return CreateEmpty();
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
    // Back to blocking reads now that it is known to be a plain file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
    return true;
}

bool CPasswordFile::CreateEmpty() {
    // A dangling link names the file to create (a store kept elsewhere, not yet there).
    std::string strPath;
    if (!CAtomicFile::ResolveLinks(m_strPath, strPath)) {
        return Fail(CStoreFailure::EKind::CannotCreate, std::strerror(errno));
    }
    // Exclusive create: a file that appeared meanwhile is never replaced.
    CFileCalls& calls = CFileCalls::Get();
    const int fd = calls.Open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Fail(CStoreFailure::EKind::CannotCreate, std::strerror(errno));
    }
    bool bOk = true;
    try {
        CStoreArchive ar(fd);
        m_data.Serialize(ar);
        ar.Close();
    } catch (const CStoreException& e) {
        m_lastFailure = e.m_failure;
        bOk = false;
    }
    if (bOk && calls.Fsync(fd) != 0) {
        Fail(CStoreFailure::EKind::CannotWrite, std::strerror(errno), "fsync failed");
        bOk = false;
    }
    if (calls.Close(fd) != 0 && bOk) {
        Fail(CStoreFailure::EKind::CannotWrite, std::strerror(errno), "close failed");
        bOk = false;
    }
    if (!bOk) {
        calls.Unlink(strPath.c_str()); // ours, and incomplete
    }
    return bOk;
}

bool CPasswordFile::Save() {
    if (m_bLoadFailed) {
        return false; // the load's reason stays in m_lastFailure
    }
    if (!BeginWrite()) {
        return false;
    }
    CAtomicFile file;
    if (!file.Open(m_strPath, m_bKeepBackup ? CAtomicFile::EPrevious::KeepAsBackup
                                            : CAtomicFile::EPrevious::Discard)) {
        return FailStep(file);
    }
    return WriteThrough(file);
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
    if (m_eAccess == EAccess::ReadOnly) {
        return Fail(CStoreFailure::EKind::ReadOnly, {});
    }
    if (m_strPath.empty()) {
        return Fail(CStoreFailure::EKind::CannotCreate, {}, "no store path");
    }
    return true;
}

bool CPasswordFile::WriteThrough(CAtomicFile& file) {
    try {
        CStoreArchive ar(file.GetFd());
        m_data.Serialize(ar);
        ar.Close();
    } catch (const CStoreException& e) {
        m_lastFailure = e.m_failure;
        file.Abort();
        return false;
    }
    if (!file.Commit()) {
        return FailStep(file);
    }
    return true;
}

bool CPasswordFile::FailStep(const CAtomicFile& file) {
    const CAtomicFile::EStep eStep = file.GetFailedStep();
    return Fail(KindOfStep(eStep), SystemErrorText(file.GetErrno()),
                eStep == CAtomicFile::EStep::Backup ? "keeping the previous store as .bak"
                                                    : std::string());
}
