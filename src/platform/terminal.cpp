#include "platform/terminal.h"

#include <istream>
#include <termios.h>
#include <unistd.h>

namespace {

// Turns echo off on a terminal for its lifetime.
class CEchoOff {
public:
    explicit CEchoOff(int nFd) : m_nFd(nFd) {
        if (tcgetattr(m_nFd, &m_saved) != 0) {
            return;
        }
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        m_bActive = tcsetattr(m_nFd, TCSAFLUSH, &quiet) == 0;
    }
    ~CEchoOff() {
        if (m_bActive) {
            tcsetattr(m_nFd, TCSAFLUSH, &m_saved);
        }
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    int m_nFd;
    termios m_saved{};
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
