/*
 * Takes a stamp of a file by path or by descriptor, for a later comparison with another stamp. A
 * failed stat gives the default, invalid stamp.
 */
#include "platform/filestamp.h"

#include <sys/stat.h>

CFileStamp::CFileStamp(const struct stat& st)
    : m_bValid(true), m_nDevice(st.st_dev), m_nInode(st.st_ino), m_nSize(st.st_size),
      m_nSeconds(st.st_mtim.tv_sec), m_nNanoseconds(st.st_mtim.tv_nsec) {}

CFileStamp CFileStamp::OfPath(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? CFileStamp(st) : CFileStamp();
}

CFileStamp CFileStamp::OfFd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? CFileStamp(st) : CFileStamp();
}

// Two invalid stamps compare equal, so equality alone does not show that the file exists.
bool CFileStamp::operator==(const CFileStamp& other) const {
    return m_bValid == other.m_bValid && m_nDevice == other.m_nDevice &&
           m_nInode == other.m_nInode && m_nSize == other.m_nSize &&
           m_nSeconds == other.m_nSeconds && m_nNanoseconds == other.m_nNanoseconds;
}
