#include "platform/fileidentity.h"

#include "platform/filecalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

CFileIdentity CFileIdentity::FromStat(const struct stat& st) {
    CFileIdentity identity;
    identity.m_bExists = true;
    identity.m_nDevice = st.st_dev;
    identity.m_nInode = st.st_ino;
    identity.m_nSize = st.st_size;
    identity.m_nModifiedNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return identity;
}

CFileIdentity CFileIdentity::OfFd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? FromStat(st) : CFileIdentity();
}

CFileIdentity CFileIdentity::OfPath(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? FromStat(st) : CFileIdentity();
}

std::string CFileIdentity::ConflictPath(const std::string& strFile, std::time_t when, int nNumber) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char szStamp[96]; // room for any int the fields may hold, as the compiler checks
    std::snprintf(szStamp, sizeof szStamp, ".conflict-%04d%02d%02d-%02d%02d%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    std::string strPath = strFile + szStamp;
    if (nNumber > 0) {
        strPath += "-" + std::to_string(nNumber);
    }
    return strPath;
}

int CFileIdentity::CreateConflictCopy(const std::string& strFile, std::time_t when,
                                      std::string& strCopy) {
    // O_EXCL | O_NOFOLLOW: an existing name, or a link planted under it, is never written
    // through; the next number is tried instead. The bound only stops a folder that
    // answers EEXIST to everything.
    for (int nNumber = 0; nNumber < 10000; ++nNumber) {
        const std::string strPath = ConflictPath(strFile, when, nNumber);
        const int fd = CFileCalls::Get().Open(
            strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        // The process's umask may have taken bits away; the copy is private, and exactly so.
        if (CFileCalls::Get().Fchmod(fd, 0600) != 0) {
            const int nErr = errno;
            CFileCalls::Get().Close(fd);
            CFileCalls::Get().Unlink(strPath.c_str());
            errno = nErr;
            return -1;
        }
        strCopy = strPath;
        return fd;
    }
    errno = EEXIST;
    return -1;
}
