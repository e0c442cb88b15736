#include "platform/singleinstance.h"

#include "platform/userfolders.h"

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

namespace {

// The folder named by an environment variable, when it is an absolute path to a folder.
bool IsUsableFolderVariable(const char* pszValue) {
    struct stat st {};
    return pszValue != nullptr && pszValue[0] == '/' && ::stat(pszValue, &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// The user's cache folder, by the XDG rules: $XDG_CACHE_HOME when it is absolute,
// otherwise ~/.cache.
std::string CacheFolder() {
    return GetXdgFolder("XDG_CACHE_HOME", "/.cache");
}

bool MakeFolder(const std::string& strPath) {
    return ::mkdir(strPath.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string CSingleInstance::GetLockFolder() {
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (IsUsableFolderVariable(pszRuntime)) {
        return pszRuntime;
    }
    const std::string strCache = CacheFolder();
    return strCache.empty() ? std::string() : strCache + "/quillet";
}

std::string CSingleInstance::GetLockPath(const std::string& strName) {
    const std::string strFolder = GetLockFolder();
    return strFolder.empty() ? std::string() : strFolder + "/" + strName + ".lock";
}

bool CSingleInstance::PreparePrivateFolder(const std::string& strFolder) {
    // The cache folder, or folders above it, may not exist yet on a fresh account; the
    // ones made here are private too, and existing ones are left as they are.
    for (std::size_t nSlash = strFolder.find('/', 1); nSlash != std::string::npos;
         nSlash = strFolder.find('/', nSlash + 1)) {
        if (!MakeFolder(strFolder.substr(0, nSlash))) {
            return false;
        }
    }
    if (!MakeFolder(strFolder)) {
        return false;
    }
    // lstat: a symbolic link in its place is refused, wherever it points.
    struct stat st {};
    return ::lstat(strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

CSingleInstance::EResult CSingleInstance::Acquire(const std::string& strName) {
    Release();
    const std::string strFolder = GetLockFolder();
    if (strFolder.empty()) {
        return Failed;
    }
    // The runtime folder is the user's own by its definition; the fallback is checked.
    if (!IsUsableFolderVariable(std::getenv("XDG_RUNTIME_DIR")) &&
        !PreparePrivateFolder(strFolder)) {
        return Failed;
    }
    const std::string strPath = strFolder + "/" + strName + ".lock";
    // No symbolic links, whatever the folder: the lock file is never followed anywhere.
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
