#include "platform/terminal.h"

#include "../support/childsignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <pty.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

bool IsEchoOn(int nFd) {
    termios t{};
    EXPECT_EQ(tcgetattr(nFd, &t), 0);
    return (t.c_lflag & ECHO) != 0;
}

// Serves a fixed text and notes whether echo was on at the terminal while it was read.
class CWatchingBuf : public std::streambuf {
public:
    CWatchingBuf(std::string str, int nFd) : m_str(std::move(str)), m_nFd(nFd) {}
    bool m_bEchoSeen = false;
    bool m_bRead = false;

protected:
    int_type underflow() override {
        if (m_bRead) {
            return traits_type::eof();
        }
        m_bRead = true;
        m_bEchoSeen = IsEchoOn(m_nFd);
        setg(m_str.data(), m_str.data(), m_str.data() + m_str.size());
        return traits_type::to_int_type(m_str[0]);
    }

private:
    std::string m_str;
    int m_nFd;
};

class TerminalTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&m_nMaster, &m_nSlave, nullptr, nullptr, nullptr), 0);
        termios t{};
        ASSERT_EQ(tcgetattr(m_nSlave, &t), 0);
        t.c_lflag |= ECHO;
        ASSERT_EQ(tcsetattr(m_nSlave, TCSANOW, &t), 0);
    }
    void TearDown() override {
        close(m_nMaster);
        close(m_nSlave);
    }
    int m_nMaster = -1;
    int m_nSlave = -1;
};

volatile sig_atomic_t g_nOwnHandlerRuns = 0;
extern "C" void CountOwnHandlerRun(int) {
    g_nOwnHandlerRuns = g_nOwnHandlerRuns + 1;
}

// A child process with the pseudo-terminal as its controlling terminal and standard
// input reads one secret line, as the master key prompt does. Its exit status is 0
// when it read "key" and its SIGINT action is back to the default afterwards (3
// otherwise), plus 8 when a handler of its own ran.
class TerminalSignalTest : public TerminalTest {
protected:
    // prepare runs in the child before the read.
    pid_t StartReader(void (*prepare)() = nullptr) {
        const pid_t pid = fork();
        if (pid == 0) {
            ResetInheritedSignals();
            setsid();
            ioctl(m_nSlave, TIOCSCTTY, 0);
            dup2(m_nSlave, STDIN_FILENO);
            close(m_nMaster);
            if (prepare != nullptr) {
                prepare();
            }
            std::string strLine;
            const bool bRead = CTerminal::ReadLineWithoutEcho(std::cin, STDIN_FILENO, strLine);
            struct sigaction now {};
            sigaction(SIGINT, nullptr, &now);
            _exit((bRead && strLine == "key" && now.sa_handler == SIG_DFL ? 0 : 3) |
                  (g_nOwnHandlerRuns > 0 ? 8 : 0));
        }
        return pid;
    }

    // Waits until the reader has turned echo off (it is then at the prompt).
    bool WaitForEchoOff() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (!IsEchoOn(m_nSlave)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

} // namespace

TEST_F(TerminalTest, EchoIsOffWhileReadingAndRestoredAfter) {
    ASSERT_TRUE(CTerminal::IsTerminal(m_nSlave));
    CWatchingBuf buf("s3cret\nnext\n", m_nSlave);
    std::istream in(&buf);
    std::string strLine;
    ASSERT_TRUE(CTerminal::ReadLineWithoutEcho(in, m_nSlave, strLine));
    EXPECT_EQ(strLine, "s3cret");
    EXPECT_FALSE(buf.m_bEchoSeen);
    EXPECT_TRUE(IsEchoOn(m_nSlave));
}

TEST(Terminal, PlainInputIsReadAsOneLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(CTerminal::IsTerminal(fds[0]));
    EXPECT_FALSE(CTerminal::IsTerminal(-1));
    close(fds[0]);
    close(fds[1]);

    std::istringstream in("key one\nrest\n");
    std::string strLine;
    ASSERT_TRUE(CTerminal::ReadLineWithoutEcho(in, -1, strLine));
    EXPECT_EQ(strLine, "key one");
    std::istringstream empty("");
    EXPECT_FALSE(CTerminal::ReadLineWithoutEcho(empty, -1, strLine));
    std::istringstream blank("\n");
    EXPECT_TRUE(CTerminal::ReadLineWithoutEcho(blank, -1, strLine));
    EXPECT_EQ(strLine, "");
}

TEST_F(TerminalSignalTest, SignalAtThePromptEndsTheProcessWithEchoRestored) {
    struct SCase {
        const char* pszName;
        int nSignal;
        bool bTyped; // sent as the terminal's interrupt character rather than by kill
    };
    const SCase cases[] = {
        {"Ctrl-C", SIGINT, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT", SIGINT, false},
    };
    for (const SCase& c : cases) {
        const pid_t pid = StartReader();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForEchoOff()) << c.pszName;
        if (c.bTyped) {
            ASSERT_EQ(write(m_nMaster, "\x03", 1), 1);
        } else {
            ASSERT_EQ(kill(pid, c.nSignal), 0);
        }
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << c.pszName << ": status " << nStatus;
        EXPECT_EQ(WTERMSIG(nStatus), c.nSignal) << c.pszName;
        EXPECT_TRUE(IsEchoOn(m_nSlave)) << c.pszName;
    }
}

TEST_F(TerminalSignalTest, IgnoredSignalsStayIgnoredAndOwnHandlersStillRun) {
    const pid_t pid = StartReader([] {
        signal(SIGHUP, SIG_IGN);
        signal(SIGUSR1, CountOwnHandlerRun);
    });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForEchoOff());
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    // The reader is still reading, without echo, once its own handler has run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitForEchoOff());
    ASSERT_EQ(write(m_nMaster, "key\n", 4), 4);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
    EXPECT_EQ(WEXITSTATUS(nStatus), 8);
    EXPECT_TRUE(IsEchoOn(m_nSlave));
}
