#pragma once

// While a command writes a file (import and export their output; seal, unseal and passwd
// the store, through SaveStoreOrReport), the new file beside it holds names, addresses and
// unprotected values in the clear (after unseal, the whole store). A guard, in effect for
// one write, keeps that file from outliving the program or being read by others:
// - it stays 0600 until its content is complete: the atomic write gives a new file the
//   mode of the file it replaces as soon as it makes it; the guard holds that mode back
//   and gives it just before the rename, when the content is whole;
// - SIGINT, SIGTERM and SIGHUP remove it, and then end the program as they would have
//   (a signal the program ignores stays ignored).
// The same holds for every other name the write makes on its way and would leave behind:
// the private copy that becomes the backup, a conflict copy while it is written, and the
// second names of the old file and its backup (a link from anything but a new file; a
// link from a new file gives it its lasting name and is left alone).
// A SIGKILL cannot be caught: each command clears what a killed run left beside its output
// (CAtomicFile::RemoveLeftovers) before it writes there, as the store's load clears the
// file of a killed save.
//
// The guard sees these files through the file calls of the atomic write (CFileCalls),
// which it puts in effect for its lifetime, passing every call on to the calls it
// replaces. One guard at a time: a guard made while another is in effect only passes the
// calls on, and the first keeps watch.
#include "platform/filecalls.h"

#include <csignal>
#include <cstddef>
#include <string>

class CTempFileGuard : public CFileCalls {
public:
    // The most names one write makes at once: the new file, the copy for the backup, the
    // second names of the old file and of the old backup, a conflict copy; and some to
    // spare. A name beyond them is passed on unwatched.
    static constexpr std::size_t kMaxWatched = 8;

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
    struct SWatched {
        std::string m_strPath;    // empty: a free slot
        int m_nFd = -1;           // a new file while it is open
        bool m_bModeHeld = false; // a mode is held back for the rename
        mode_t m_nHeldMode = 0;
    };

    // The slot watching strPath (or fd), or -1.
    int FindPath(const char* pszPath) const;
    int FindFd(int fd) const;
    // Starts watching a name the write has just made (the signals are blocked).
    void Watch(const char* pszPath, int fd);
    // The name is no longer the guard's to remove (renamed, removed or given lasting use).
    void Forget(int nSlot);

    CFileCalls m_real;       // the system's calls, when no other calls were in effect
    CFileCalls* m_pReplaced; // what Install gave back: nullptr for the system's calls
    CFileCalls* m_pNext;     // where every call goes on to
    SWatched m_watched[kMaxWatched];
    bool m_bOwnsHandlers = false; // the first guard of the process watches; others pass on
    struct sigaction m_oldActions[3] = {};
    bool m_bHandled[3] = {};
};
