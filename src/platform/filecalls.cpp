/*
 * Passes file operations straight to the system through virtual methods that a substitute object
 * can override. One process-wide pointer selects the object in effect. Nothing is retried or
 * translated here: short writes, EINTR and errno reach the caller as the system left them.
 */
#include "platform/filecalls.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CFileCalls g_realCalls;

} // namespace

// Set to a constant address, so it is valid before any dynamic initializer runs.
CFileCalls* CFileCalls::s_pCurrent = &g_realCalls;

int CFileCalls::Open(const char* pszPath, int nFlags, mode_t mode) {
    return ::open(pszPath, nFlags, mode);
}

int CFileCalls::MakeTemp(char* pszTemplate, int nFlags) {
    return ::mkostemp(pszTemplate, nFlags);
}

ssize_t CFileCalls::Write(int fd, const void* p, std::size_t n) {
    return ::write(fd, p, n);
}

int CFileCalls::Truncate(int fd, off_t nLength) {
    return ::ftruncate(fd, nLength);
}

int CFileCalls::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int CFileCalls::Chmod(const char* pszPath, mode_t mode) {
    return ::chmod(pszPath, mode);
}

int CFileCalls::Fsync(int fd) {
    return ::fsync(fd);
}

int CFileCalls::Close(int fd) {
    return ::close(fd);
}

int CFileCalls::Rename(const char* pszFrom, const char* pszTo) {
    return ::rename(pszFrom, pszTo);
}

int CFileCalls::Link(const char* pszFrom, const char* pszTo) {
    return ::link(pszFrom, pszTo);
}

int CFileCalls::Unlink(const char* pszPath) {
    return ::unlink(pszPath);
}

int CFileCalls::Access(const char* pszPath, int nMode) {
    return ::faccessat(AT_FDCWD, pszPath, nMode, AT_EACCESS);
}

int CFileCalls::Flock(int fd, int nOperation) {
    return ::flock(fd, nOperation);
}

// The real calls are returned as nullptr, so handing the result back to Install restores the
// earlier state. The object is not owned and must outlive its use.
CFileCalls* CFileCalls::Install(CFileCalls* pCalls) {
    CFileCalls* pOld = s_pCurrent == &g_realCalls ? nullptr : s_pCurrent;
    s_pCurrent = pCalls != nullptr ? pCalls : &g_realCalls;
    return pOld;
}
