/*
 * Carries SIGTERM and SIGHUP from a signal handler to the event loop through a pipe in file-level
 * state, as a handler gets no object pointer. The pipe opens before the handlers are installed and
 * closes after the old ones are restored.
 */
#include "mainwnd/terminationwatcher.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1};
std::atomic<bool> g_bInstalled{false};
struct sigaction g_oldTerm {};
struct sigaction g_oldHup {};

extern "C" void OnSignal(int nSignal) {
    // Only async-signal-safe calls here.
    const int nSavedErrno = errno;
    const unsigned char ch = static_cast<unsigned char>(nSignal);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[1], &ch, 1);
    errno = nSavedErrno;
}

} // namespace

CTerminationWatcher::CTerminationWatcher(QObject* pParent) : QObject(pParent) {
    if (g_bInstalled.exchange(true)) {
        return; // another watcher already has the signals
    }
    // Non-blocking at both ends: the handler cannot stall on a full pipe, and the read loop in
    // OnReadable ends once the pipe is empty.
    if (::pipe2(g_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_bInstalled = false;
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    ::sigaction(SIGHUP, &sa, &g_oldHup);
    m_pNotifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

CTerminationWatcher::~CTerminationWatcher() {
    // Without a notifier this instance never took the signals, so the shared state is not its to
    // undo.
    if (!m_pNotifier) {
        return;
    }
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    ::sigaction(SIGHUP, &g_oldHup, nullptr);
    delete m_pNotifier;
    m_pNotifier = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
    g_bInstalled = false;
}

void CTerminationWatcher::OnReadable() {
    unsigned char buf[16];
    ssize_t n = 0;
    int nLast = 0;
    // Signals queued together give one emission, the last: bytes 1 (SIGHUP) then 15 (SIGTERM) emit
    // Terminated(15).
    while ((n = ::read(g_fds[0], buf, sizeof buf)) > 0) {
        nLast = buf[n - 1];
    }
    if (nLast != 0) {
        emit Terminated(nLast);
    }
}
