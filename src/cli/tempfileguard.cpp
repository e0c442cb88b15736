#include "cli/tempfileguard.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler may touch: the path of the new file, written only while the
// signals are blocked, so the handler never sees half a path, and the actions it puts back.
char g_szTempPath[PATH_MAX];
volatile sig_atomic_t g_bArmed = 0;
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
    if (g_bArmed) {
        ::unlink(g_szTempPath);
        g_bArmed = 0;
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
        return; // a second guard only passes calls on; the first one keeps the handlers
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
    Forget();
    if (m_bOwnsHandlers) {
        for (int i = 0; i < 3; ++i) {
            if (m_bHandled[i]) {
                ::sigaction(kSignals[i], &m_oldActions[i], nullptr);
            }
        }
        g_bGuardAlive = false;
    }
    CFileCalls::Install(m_pReplaced);
}

void CTempFileGuard::Forget() {
    CSignalBlock block;
    g_bArmed = 0;
    m_strTemp.clear();
    m_nTempFd = -1;
    m_bModeHeld = false;
}

int CTempFileGuard::Open(const char* pszPath, int nFlags, mode_t mode) {
    return m_pNext->Open(pszPath, nFlags, mode);
}

int CTempFileGuard::MakeTemp(char* pszTemplate, int nFlags) {
    // Blocked from before the file exists until its path is known to the handler.
    CSignalBlock block;
    const int fd = m_pNext->MakeTemp(pszTemplate, nFlags);
    if (fd >= 0 && std::strlen(pszTemplate) < sizeof(g_szTempPath)) {
        std::strcpy(g_szTempPath, pszTemplate);
        g_bArmed = 1;
        m_strTemp = pszTemplate;
        m_nTempFd = fd;
        m_bModeHeld = false;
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
    if (fd >= 0 && fd == m_nTempFd) {
        // The replaced file's mode waits for the complete content (Rename).
        m_nHeldMode = mode;
        m_bModeHeld = true;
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
    if (fd >= 0 && fd == m_nTempFd) {
        m_nTempFd = -1; // the path stays the guard's until it is renamed or removed
    }
    return m_pNext->Close(fd);
}

int CTempFileGuard::Rename(const char* pszFrom, const char* pszTo) {
    if (m_strTemp.empty() || m_strTemp != pszFrom) {
        return m_pNext->Rename(pszFrom, pszTo);
    }
    // Complete and synced: now it may take the mode of the file it replaces. Should that
    // fail, it stays private, which is the safe side.
    if (m_bModeHeld) {
        m_pNext->Chmod(pszFrom, m_nHeldMode);
    }
    CSignalBlock block;
    const int nResult = m_pNext->Rename(pszFrom, pszTo);
    const int nErr = errno;
    if (nResult == 0) {
        Forget();
    }
    errno = nErr;
    return nResult;
}

int CTempFileGuard::Link(const char* pszFrom, const char* pszTo) {
    return m_pNext->Link(pszFrom, pszTo);
}

int CTempFileGuard::Unlink(const char* pszPath) {
    if (m_strTemp.empty() || m_strTemp != pszPath) {
        return m_pNext->Unlink(pszPath);
    }
    CSignalBlock block;
    const int nResult = m_pNext->Unlink(pszPath);
    const int nErr = errno;
    Forget();
    errno = nErr;
    return nResult;
}
