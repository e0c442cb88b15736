#pragma once

// Helpers for the quillet-cli tests: running a command in-process or on a terminal, and a
// store with awkward names.
#include "cli/commands.h"
#include "protect/cipherkey.h"
#include "store/passwordfile.h"

#include "../support/childsignals.h"
#include "../support/storebuilders.h"
#include "../support/tempdir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct SCliResult {
    int m_nStatus;
    std::string m_strOut;
    std::string m_strErr;
};

inline SCliResult RunCommand(int (*pfn)(const std::vector<std::string>&, std::istream&,
                                        std::ostream&, std::ostream&),
                             const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int n = pfn(args, in, out, err);
    return {n, out.str(), err.str()};
}

// Runs a command's declaration in-process with strStdin as its standard input.
inline SCliResult RunCli(const SCliCommand& command, const std::vector<std::string>& args,
                         const std::string& strStdin) {
    std::istringstream in(strStdin);
    std::ostringstream out, err;
    const int n = RunCliCommand(command, args, in, out, err);
    return {n, out.str(), err.str()};
}

// The field cipher's key of a master key the test knows to be allowed.
inline CCipherKey KeyOf(const std::u16string& strKey) {
    CCipherKey key;
    EXPECT_EQ(key.SetMasterKey(strKey), -1);
    return key;
}

inline std::string ReadText(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& strPath, const std::string& strBytes) {
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

inline std::string FixturePath(const char* pszName) {
    return std::string(QUILLET_FIXTURES) + "/" + pszName;
}

// Names that need escaping in paths, and groups and items that share a name, in this
// store order:
//   Web/            Mail/ Inbox ("inbox 1"), Gmail ("gmail 1")
//   a/b/            x\y ("backslash"), c/d ("slash")
//   Web/            Mail/ Inbox ("inbox 2"), Gmail ("gmail 2"), Gmail ("gmail 3")
//   back\/          / ("only a slash")
//   Gmail ("top gmail")
inline CPasswordData AwkwardNamesStore() {
    CPasswordData data;
    data.AddGroup(MakeGroup(1, 0, u"Web"));
    data.AddGroup(MakeGroup(2, 1, u"Mail"));
    data.AddGroup(MakeGroup(3, 0, u"a/b"));
    data.AddGroup(MakeGroup(4, 0, u"Web"));
    data.AddGroup(MakeGroup(5, 4, u"Mail"));
    data.AddGroup(MakeGroup(6, 0, u"back\\"));
    struct {
        std::int32_t nGroup;
        const char16_t* pszName;
        const char16_t* pszDescription;
    } items[] = {
        {2, u"Inbox", u"inbox 1"}, {1, u"Gmail", u"gmail 1"},  {3, u"x\\y", u"backslash"},
        {3, u"c/d", u"slash"},     {5, u"Inbox", u"inbox 2"},  {4, u"Gmail", u"gmail 2"},
        {4, u"Gmail", u"gmail 3"}, {6, u"/", u"only a slash"}, {0, u"Gmail", u"top gmail"},
    };
    std::int32_t nID = 1001;
    for (const auto& i : items) {
        CPasswordItem item = MakeItem(nID++, i.nGroup, i.pszName);
        item.m_strDescription = i.pszDescription;
        data.AddItem(item);
    }
    return data;
}

// In a forked child: becomes quillet-cli with these arguments (exit 127 when it cannot).
[[noreturn]] inline void ExecCli(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QUILLET_CLI_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(QUILLET_CLI_PATH, argv.data());
    _exit(127);
}

inline bool IsEchoOn(int nFd) {
    termios t{};
    return tcgetattr(nFd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

// quillet-cli run on a pseudo-terminal that is its controlling terminal, as from an
// interactive shell. The streams named in the constructor are the terminal; the
// others are inherited.
class CPtyRun {
public:
    CPtyRun(const std::vector<std::string>& args, bool bStdinOnPty, bool bStdoutOnPty,
            bool bStderrOnPty) {
        if (openpty(&m_nMaster, &m_nSlave, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        termios t{};
        tcgetattr(m_nSlave, &t);
        t.c_lflag |= ECHO | ISIG | ICANON;
        tcsetattr(m_nSlave, TCSANOW, &t);
        m_pid = fork();
        if (m_pid == 0) {
            ResetInheritedSignals();
            setsid();
            ioctl(m_nSlave, TIOCSCTTY, 0);
            const bool bOnPty[3] = {bStdinOnPty, bStdoutOnPty, bStderrOnPty};
            for (int fd = 0; fd < 3; ++fd) {
                if (bOnPty[fd]) {
                    dup2(m_nSlave, fd);
                }
            }
            close(m_nMaster);
            close(m_nSlave);
            ExecCli(args);
        }
    }
    ~CPtyRun() {
        if (m_pid > 0 && !m_bWaited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_nMaster >= 0) {
            close(m_nMaster);
            close(m_nSlave);
        }
    }
    CPtyRun(const CPtyRun&) = delete;
    CPtyRun& operator=(const CPtyRun&) = delete;

    bool IsStarted() const { return m_pid > 0; }
    pid_t GetPid() const { return m_pid; }
    int GetMaster() const { return m_nMaster; }
    // The terminal's own settings, read on its slave side.
    bool IsEchoOn() const { return ::IsEchoOn(m_nSlave); }

    // Reads what the program wrote to the terminal until pred holds for it or 20 s pass.
    template <typename TPred> bool WaitFor(TPred pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            Drain(10);
        }
        return true;
    }
    // Waits for the program's end, reading the terminal meanwhile; its wait status.
    int Wait() {
        int nStatus = 0;
        while (waitpid(m_pid, &nStatus, WNOHANG) == 0) {
            Drain(10);
        }
        m_bWaited = true;
        Drain(0);
        return nStatus;
    }
    const std::string& GetOutput() const { return m_strOutput; }

private:
    void Drain(int nTimeoutMs) {
        pollfd p{m_nMaster, POLLIN, 0};
        while (poll(&p, 1, nTimeoutMs) > 0 && (p.revents & POLLIN) != 0) {
            char buf[4096];
            const ssize_t n = read(m_nMaster, buf, sizeof(buf));
            if (n <= 0) {
                return;
            }
            m_strOutput.append(buf, static_cast<std::size_t>(n));
            nTimeoutMs = 0;
        }
    }

    int m_nMaster = -1;
    int m_nSlave = -1;
    pid_t m_pid = -1;
    bool m_bWaited = false;
    std::string m_strOutput;
};
