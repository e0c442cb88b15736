#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <termios.h>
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
