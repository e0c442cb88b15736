#pragma once

// While import or export writes its output, the new file beside that output holds names,
// addresses and unprotected values in the clear. A guard, in effect for one write, keeps
// that file from outliving the program or being read by others:
// - it stays 0600 until its content is complete: the atomic write gives a new file the
//   mode of the file it replaces as soon as it makes it; the guard holds that mode back
//   and gives it just before the rename, when the content is whole;
// - SIGINT, SIGTERM and SIGHUP remove it, and then end the program as they would have
//   (a signal the program ignores stays ignored).
// A SIGKILL cannot be caught: each command clears what a killed run left beside its output
// (CAtomicFile::RemoveLeftovers) before it writes there, as the store's load clears the
// file of a killed save.
//
// The guard sees the new file through the file calls of the atomic write (CFileCalls),
// which it puts in effect for its lifetime, passing every call on to the calls it
// replaces. One guard at a time.
#include "platform/filecalls.h"

#include <csignal>
#include <string>

class CTempFileGuard : public CFileCalls {
public:
    CTempFileGuard();
    ~CTempFileGuard() override;
    CTempFileGuard(const CTempFileGuard&) = delete;
    CTempFileGuard& operator=(const CTempFileGuard&) = delete;

    int Open(const char* pszPath, int nFlags, mode_t mode) override;
    int MakeTemp(char* pszTemplate, int nFlags) override;
    ssize_t Write(int fd, const void* p, std::size_t n) override;
    int Truncate(int fd, off_t nLength) override;
    int Fchmod(int fd, mode_t mode) override;
    int Chmod(const char* pszPath, mode_t mode) override;
    int Fsync(int fd) override;
    int Close(int fd) override;
    int Rename(const char* pszFrom, const char* pszTo) override;
    int Link(const char* pszFrom, const char* pszTo) override;
    int Unlink(const char* pszPath) override;

private:
    // The new file is no longer the guard's to remove.
    void Forget();

    CFileCalls m_real;        // the system's calls, when no other calls were in effect
    CFileCalls* m_pReplaced;  // what Install gave back: nullptr for the system's calls
    CFileCalls* m_pNext;      // where every call goes on to
    int m_nTempFd = -1;       // the new file, while it is open
    std::string m_strTemp;    // and its path, until it is renamed or removed
    bool m_bModeHeld = false; // a mode is held back for the rename
    mode_t m_nHeldMode = 0;
    bool m_bOwnsHandlers = false; // the first guard of the process installs the handlers
    struct sigaction m_oldActions[3] = {};
    bool m_bHandled[3] = {};
};
