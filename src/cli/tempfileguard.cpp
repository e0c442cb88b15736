#include "cli/tempfileguard.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSlots = CTempFileGuard::kMaxWatched;

// What the signal handler may touch: the paths of the names to remove, each written only
// while the signals are blocked, so the handler never sees half a path, and the actions
// it puts back.
char g_szPaths[kSlots][PATH_MAX];
volatile sig_atomic_t g_bArmed[kSlots] = {};
struct sigaction g_oldActions[3];
bool g_bGuardAlive = false;

// Blocks the three signals for its lifetime.
class CSignalBlock {
public:
    CSignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int nSignal : kSignals) {
            sigaddset(&set, nSignal);
        }
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~CSignalBlock() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    CSignalBlock(const CSignalBlock&) = delete;
    CSignalBlock& operator=(const CSignalBlock&) = delete;

private:
    sigset_t m_old;
};

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void OnTerminatingSignal(int nSignal) {
    const int nSavedErrno = errno;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (g_bArmed[i]) {
            ::unlink(g_szPaths[i]);
            g_bArmed[i] = 0;
        }
    }
    // The action the program had before, then the signal again: it is blocked while this
    // handler runs and arrives as soon as it returns, as if this handler had not been.
    for (int i = 0; i < 3; ++i) {
        if (kSignals[i] == nSignal) {
            ::sigaction(nSignal, &g_oldActions[i], nullptr);
        }
    }
    ::raise(nSignal);
    errno = nSavedErrno;
}

} // namespace

CTempFileGuard::CTempFileGuard() {
    m_pReplaced = CFileCalls::Install(this);
    m_pNext = m_pReplaced != nullptr ? m_pReplaced : &m_real;
    if (g_bGuardAlive) {
        return; // a second guard only passes calls on; the first one keeps watch
    }
    g_bGuardAlive = true;
    m_bOwnsHandlers = true;
    for (int i = 0; i < 3; ++i) {
        struct sigaction old {};
        if (::sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue; // nohup and the like: an ignored signal stays ignored
        }
        g_oldActions[i] = old;
        struct sigaction action {};
        action.sa_handler = OnTerminatingSignal;
        sigemptyset(&action.sa_mask);
        for (int nSignal : kSignals) {
            sigaddset(&action.sa_mask, nSignal); // one handler at a time
        }
        if (::sigaction(kSignals[i], &action, &m_oldActions[i]) == 0) {
            m_bHandled[i] = true;
        }
    }
}

CTempFileGuard::~CTempFileGuard() {
    if (m_bOwnsHandlers) {
        for (std::size_t i = 0; i < kSlots; ++i) {
            Forget(static_cast<int>(i));
        }
        for (int i = 0; i < 3; ++i) {
            if (m_bHandled[i]) {
                ::sigaction(kSignals[i], &m_oldActions[i], nullptr);
            }
        }
        g_bGuardAlive = false;
    }
    CFileCalls::Install(m_pReplaced);
}

int CTempFileGuard::FindPath(const char* pszPath) const {
    for (std::size_t i = 0; i < kSlots && m_bOwnsHandlers && pszPath != nullptr; ++i) {
        if (!m_watched[i].m_strPath.empty() && m_watched[i].m_strPath == pszPath) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CTempFileGuard::FindFd(int fd) const {
    for (std::size_t i = 0; i < kSlots && m_bOwnsHandlers && fd >= 0; ++i) {
        if (!m_watched[i].m_strPath.empty() && m_watched[i].m_nFd == fd) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CTempFileGuard::Watch(const char* pszPath, int fd) {
    if (!m_bOwnsHandlers || std::strlen(pszPath) >= PATH_MAX) {
        return;
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (m_watched[i].m_strPath.empty()) {
            std::strcpy(g_szPaths[i], pszPath);
            g_bArmed[i] = 1;
            m_watched[i] = SWatched{pszPath, fd, false, 0};
            return;
        }
    }
}

void CTempFileGuard::Forget(int nSlot) {
    if (nSlot < 0) {
        return;
    }
    CSignalBlock block;
    g_bArmed[nSlot] = 0;
    m_watched[nSlot] = SWatched{};
}

int CTempFileGuard::Open(const char* pszPath, int nFlags, mode_t mode) {
    return m_pNext->Open(pszPath, nFlags, mode);
}

int CTempFileGuard::MakeTemp(char* pszTemplate, int nFlags) {
    // Blocked from before the file exists until its path is known to the handler.
    CSignalBlock block;
    const int fd = m_pNext->MakeTemp(pszTemplate, nFlags);
    if (fd >= 0) {
        Watch(pszTemplate, fd);
    }
    return fd;
}

ssize_t CTempFileGuard::Write(int fd, const void* p, std::size_t n) {
    return m_pNext->Write(fd, p, n);
}

int CTempFileGuard::Truncate(int fd, off_t nLength) {
    return m_pNext->Truncate(fd, nLength);
}

int CTempFileGuard::Fchmod(int fd, mode_t mode) {
    const int nSlot = FindFd(fd);
    if (nSlot >= 0) {
        // The replaced file's mode waits for the complete content (Rename).
        m_watched[nSlot].m_nHeldMode = mode;
        m_watched[nSlot].m_bModeHeld = true;
        return 0;
    }
    return m_pNext->Fchmod(fd, mode);
}

int CTempFileGuard::Chmod(const char* pszPath, mode_t mode) {
    return m_pNext->Chmod(pszPath, mode);
}

int CTempFileGuard::Fsync(int fd) {
    return m_pNext->Fsync(fd);
}

int CTempFileGuard::Close(int fd) {
    const int nSlot = FindFd(fd);
    if (nSlot >= 0) {
        m_watched[nSlot].m_nFd = -1; // the path stays watched until it is renamed or removed
    }
    return m_pNext->Close(fd);
}

int CTempFileGuard::Rename(const char* pszFrom, const char* pszTo) {
    const int nSlot = FindPath(pszFrom);
    if (nSlot < 0) {
        return m_pNext->Rename(pszFrom, pszTo);
    }
    // Complete and synced: now it may take the mode of the file it replaces. Should that
    // fail, it stays private, which is the safe side.
    if (m_watched[nSlot].m_bModeHeld) {
        m_pNext->Chmod(pszFrom, m_watched[nSlot].m_nHeldMode);
    }
    CSignalBlock block;
    const int nResult = m_pNext->Rename(pszFrom, pszTo);
    const int nErr = errno;
    if (nResult == 0) {
        Forget(nSlot);
    }
    errno = nErr;
    return nResult;
}

int CTempFileGuard::Link(const char* pszFrom, const char* pszTo) {
    // A link from a new file is the name it keeps (a write that must not replace
    // anything); a link from any other file is a second name that only serves the
    // replacement, as a new file does.
    const bool bLasting = FindPath(pszFrom) >= 0;
    CSignalBlock block;
    const int nResult = m_pNext->Link(pszFrom, pszTo);
    if (nResult == 0 && !bLasting) {
        Watch(pszTo, -1);
    }
    return nResult;
}

int CTempFileGuard::Unlink(const char* pszPath) {
    const int nSlot = FindPath(pszPath);
    if (nSlot < 0) {
        return m_pNext->Unlink(pszPath);
    }
    CSignalBlock block;
    const int nResult = m_pNext->Unlink(pszPath);
    const int nErr = errno;
    Forget(nSlot);
    errno = nErr;
    return nResult;
}
