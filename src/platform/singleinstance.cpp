#include "platform/singleinstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CSingleInstance::~CSingleInstance() {
    Release();
}

void CSingleInstance::Release() {
    if (m_fd >= 0) {
        ::close(m_fd); // drops the lock
        m_fd = -1;
    }
}

std::string CSingleInstance::GetLockPath(const std::string& strName) {
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (pszRuntime != nullptr && pszRuntime[0] == '/' && ::stat(pszRuntime, &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        return std::string(pszRuntime) + "/" + strName + ".lock";
    }
    return "/tmp/" + strName + "-" + std::to_string(::getuid()) + ".lock";
}

CSingleInstance::EResult CSingleInstance::Acquire(const std::string& strName) {
    Release();
    const std::string strPath = GetLockPath(strName);
    // No symbolic links: in a shared folder such as /tmp another user could point one
    // anywhere.
    const int fd = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return Failed;
    }
    int nLock;
    while ((nLock = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    EResult result = Acquired;
    if (nLock != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            return Failed;
        }
        result = AlreadyRunning;
    }
    // Hold a shared lock for the run (converting the exclusive one, or waiting out the
    // moment in which another starting instance holds its exclusive test lock).
    while ((nLock = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (nLock != 0) {
        ::close(fd);
        return Failed;
    }
    m_fd = fd;
    return result;
}
