#include "store/passwordfile.h"

#include "platform/atomicfile.h"
#include "platform/heapreserve.h"
#include "platform/executablepath.h"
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

} // namespace

std::string CPasswordFile::GetDefaultStorePath() {
    const std::string strExe = GetExecutablePath();
    const std::size_t nSlash = strExe.find_last_of('/');
    if (strExe.empty() || nSlash == std::string::npos) {
        return {};
    }
    return strExe.substr(0, nSlash + 1) + "default.dat";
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
        return Fail(CStoreFailure::EKind::CannotOpen, {}, "not a regular file");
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
    // Exclusive create: a file that appeared meanwhile is never replaced.
    const int fd = ::open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    if (bOk && ::fsync(fd) != 0) {
        Fail(CStoreFailure::EKind::CannotWrite, std::strerror(errno), "fsync failed");
        bOk = false;
    }
    if (::close(fd) != 0 && bOk) {
        Fail(CStoreFailure::EKind::CannotWrite, std::strerror(errno), "close failed");
        bOk = false;
    }
    if (!bOk) {
        ::unlink(m_strPath.c_str()); // ours, and incomplete
    }
    return bOk;
}

bool CPasswordFile::Save() {
    if (m_bLoadFailed) {
        return false; // the load's reason stays in m_lastFailure
    }
    m_lastFailure = CStoreFailure();
    if (m_strPath.empty()) {
        return Fail(CStoreFailure::EKind::CannotCreate, {}, "no store path");
    }
    CAtomicFile file;
    if (!file.Open(m_strPath)) {
        return Fail(CStoreFailure::EKind::CannotCreate, file.GetError());
    }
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
        return Fail(CStoreFailure::EKind::CannotWrite, file.GetError());
    }
    return true;
}
