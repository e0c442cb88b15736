#include "platform/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string DirectoryOf(const std::string& strPath) {
    const std::size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos) {
        return ".";
    }
    if (nSlash == 0) {
        return "/";
    }
    return strPath.substr(0, nSlash);
}

} // namespace

CAtomicFile::~CAtomicFile() {
    Abort();
}

void CAtomicFile::SetError(const char* pszWhat, int nErr) {
    m_strError = std::string(pszWhat) + ": " + std::strerror(nErr);
}

bool CAtomicFile::Open(const std::string& strTarget) {
    Abort();
    m_strError.clear();
    m_strTarget = strTarget;

    // Keep the mode of the file being replaced; a new file is private to its owner.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    if (::stat(strTarget.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }

    std::string strTemplate = strTarget + ".tmp-XXXXXX";
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        SetError("cannot create a new file beside it", errno);
        return false;
    }
    m_fd = fd;
    m_strTemp = name.data();
    if (mode != (S_IRUSR | S_IWUSR) && ::fchmod(m_fd, mode) != 0) {
        SetError("cannot set the file mode", errno);
        Abort();
        return false;
    }
    return true;
}

bool CAtomicFile::Commit() {
    if (m_fd < 0) {
        m_strError = "no file is open";
        return false;
    }
    if (::fsync(m_fd) != 0) {
        SetError("fsync failed", errno);
        Abort();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        SetError("close failed", errno);
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        SetError("cannot replace the file", errno);
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    m_strTemp.clear();
    // The rename is durable only once the directory entry is on disk.
    const int dirFd = ::open(DirectoryOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        SetError("cannot open the folder to sync it", errno);
        return false;
    }
    const int nSync = ::fsync(dirFd);
    const int nErr = errno;
    ::close(dirFd);
    if (nSync != 0 && nErr != EINVAL) { // EINVAL: the file system cannot sync folders
        SetError("folder fsync failed", nErr);
        return false;
    }
    return true;
}

void CAtomicFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}
