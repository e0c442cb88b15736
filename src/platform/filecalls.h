#pragma once

#include <cstddef>
#include <sys/types.h>

// The system calls that write and replace files, and the check whether a file may be
// written: the store's and the settings file's save path goes through them, so that tests can watch
// each call in order and make any of them fail (a full disk part-way through a write, a failing
// fsync or rename). The real calls are the default; Get() costs one pointer read.
//
// Each call behaves as the system call of the same name: -1 (or a negative count) with
// errno set on failure.
class CFileCalls {
public:
    virtual ~CFileCalls() = default;

    virtual int Open(const char* pszPath, int nFlags, mode_t mode);
    // mkostemp: creates a new file from the template (its last six characters XXXXXX).
    virtual int MakeTemp(char* pszTemplate, int nFlags);
    virtual ssize_t Write(int fd, const void* p, std::size_t n);
    virtual int Truncate(int fd, off_t nLength);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Chmod(const char* pszPath, mode_t mode);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* pszFrom, const char* pszTo);
    virtual int Link(const char* pszFrom, const char* pszTo);
    virtual int Unlink(const char* pszPath);
    // faccessat with the effective ids (AT_EACCESS), relative to the current folder.
    virtual int Access(const char* pszPath, int nMode);
    // flock: the save's lock on the store's folder.
    virtual int Flock(int fd, int nOperation);

    // The calls in effect.
    static CFileCalls& Get() { return *s_pCurrent; }
    // Puts pCalls in effect (nullptr: the real calls again); returns the ones it replaces.
    // For tests; not meant to change while a file is being written.
    static CFileCalls* Install(CFileCalls* pCalls);

private:
    static CFileCalls* s_pCurrent;
};
