/*
 * Builds comparable identities from stat results. Lookups by descriptor and by path both end in
 * OfStat, and a failed one gives the default identity.
 */
#include "platform/fileidentity.h"

#include <sys/stat.h>

CFileIdentity CFileIdentity::OfStat(const struct stat& st) {
    CFileIdentity identity;
    identity.m_bExists = true;
    identity.m_nDevice = st.st_dev;
    identity.m_nInode = st.st_ino;
    identity.m_nSize = st.st_size;
    // One number for both parts: 2 s and 5 ns give 2000000005.
    identity.m_nModifiedNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return identity;
}

CFileIdentity CFileIdentity::OfFd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? OfStat(st) : CFileIdentity();
}

CFileIdentity CFileIdentity::OfPath(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? OfStat(st) : CFileIdentity();
}
