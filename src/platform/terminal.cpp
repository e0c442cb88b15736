#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <istream>
#include <termios.h>
#include <unistd.h>

namespace {

// Signals that end the process by default. While echo is off, each of them first
// gives the terminal its settings back: a Ctrl-C or a kill at the master key prompt
// must not leave the user's shell without echo.
const int kLeavingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr std::size_t kLeavingCount = sizeof(kLeavingSignals) / sizeof(kLeavingSignals[0]);

// What the handler needs; one secret line is read at a time.
volatile sig_atomic_t g_nEchoOffFd = -1; // the terminal while its echo is off, else -1
termios g_savedTermios{};
termios g_quietTermios{};
struct sigaction g_previous[kLeavingCount];
bool g_bInstalled[kLeavingCount];

void InstallHandler(std::size_t nIndex);

extern "C" void RestoreTerminalOnSignal(int nSignal) {
    const int nSavedErrno = errno;
    const int nFd = g_nEchoOffFd;
    if (nFd >= 0) {
        // TCSAFLUSH: a half-typed key must not be left for the shell to read.
        tcsetattr(nFd, TCSAFLUSH, &g_savedTermios);
    }
    for (std::size_t i = 0; i < kLeavingCount; ++i) {
        if (kLeavingSignals[i] != nSignal) {
            continue;
        }
        // Let the signal do what it would have done without us: end the process.
        sigaction(nSignal, &g_previous[i], nullptr);
        raise(nSignal);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, nSignal);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        // Still running (a handler of the program's own returned): back to reading
        // without echo.
        InstallHandler(i);
        if (g_nEchoOffFd >= 0) {
            tcsetattr(g_nEchoOffFd, TCSAFLUSH, &g_quietTermios);
        }
        break;
    }
    errno = nSavedErrno;
}

void InstallHandler(std::size_t nIndex) {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalOnSignal;
    sigemptyset(&action.sa_mask);
    for (int nSignal : kLeavingSignals) {
        sigaddset(&action.sa_mask, nSignal);
    }
    action.sa_flags = SA_RESTART; // the read goes on if the process survives
    sigaction(kLeavingSignals[nIndex], &action, nullptr);
}

// Turns echo off on a terminal for its lifetime, and restores it on every way out:
// the end of the read, an exception, or a signal that ends the process.
class CEchoOff {
public:
    explicit CEchoOff(int nFd) : m_nFd(nFd) {
        if (tcgetattr(m_nFd, &g_savedTermios) != 0) {
            return;
        }
        g_quietTermios = g_savedTermios;
        g_quietTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_quietTermios.c_lflag |= ECHONL;

        // The handlers go in before echo goes off, so no signal finds echo off
        // without them.
        sigset_t all, old;
        sigemptyset(&all);
        for (int nSignal : kLeavingSignals) {
            sigaddset(&all, nSignal);
        }
        sigprocmask(SIG_BLOCK, &all, &old);
        for (std::size_t i = 0; i < kLeavingCount; ++i) {
            g_bInstalled[i] = false;
            if (sigaction(kLeavingSignals[i], nullptr, &g_previous[i]) != 0) {
                continue;
            }
            // A signal the user chose to ignore (nohup, an orphaned job) stays ignored.
            if (g_previous[i].sa_handler == SIG_IGN) {
                continue;
            }
            InstallHandler(i);
            g_bInstalled[i] = true;
        }
        g_nEchoOffFd = m_nFd;
        m_bActive = tcsetattr(m_nFd, TCSAFLUSH, &g_quietTermios) == 0;
        if (!m_bActive) {
            g_nEchoOffFd = -1;
            RestoreHandlers();
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    ~CEchoOff() {
        if (!m_bActive) {
            return;
        }
        sigset_t all, old;
        sigemptyset(&all);
        for (int nSignal : kLeavingSignals) {
            sigaddset(&all, nSignal);
        }
        sigprocmask(SIG_BLOCK, &all, &old);
        tcsetattr(m_nFd, TCSAFLUSH, &g_savedTermios);
        g_nEchoOffFd = -1;
        RestoreHandlers();
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    static void RestoreHandlers() {
        for (std::size_t i = 0; i < kLeavingCount; ++i) {
            if (g_bInstalled[i]) {
                sigaction(kLeavingSignals[i], &g_previous[i], nullptr);
                g_bInstalled[i] = false;
            }
        }
    }

    int m_nFd;
    bool m_bActive = false;
};

} // namespace

bool CTerminal::IsTerminal(int nFd) {
    return nFd >= 0 && isatty(nFd) == 1;
}

bool CTerminal::ReadLineWithoutEcho(std::istream& in, int nFd, std::string& strLine) {
    strLine.clear();
    if (IsTerminal(nFd)) {
        CEchoOff echoOff(nFd);
        return static_cast<bool>(std::getline(in, strLine));
    }
    return static_cast<bool>(std::getline(in, strLine));
}
