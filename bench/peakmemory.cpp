/*
 * Hands a process's memory peak to its parent as decimal text through a pipe. PeakOfChild forks
 * and executes the program again, reads until the pipe closes, then collects the exit status. The
 * new process has to finish with ReportPeak, which sends what OwnPeak found.
 */
#include "peakmemory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

long OwnPeak() {
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("VmHWM:", 0) == 0) {
            // Offset 6 skips the label; strtol passes over the blanks and stops at the unit, so
            // "VmHWM:  5120 kB" gives 5120.
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

long PeakOfChild(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const std::string strFd = std::to_string(pipeFds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        ::fcntl(pipeFds[1], F_SETFD, 0); // kept across exec
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("bench"));
        for (const std::string& strArg : args) {
            argv.push_back(const_cast<char*>(strArg.c_str()));
        }
        argv.push_back(const_cast<char*>(strFd.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string strOut;
    char buf[64];
    ssize_t n;
    // End of file comes only once no write end is open, hence the parent closes its own first;
    // EINTR appends nothing and reads again.
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) != 0) {
        if (n < 0 && errno != EINTR) {
            break;
        }
        strOut.append(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(pipeFds[0]);
    int nStatus = 0;
    while (::waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A failed exec arrives here as status 127. A child that found no mark sends "-1" with status
    // 0, which converts to -1 below.
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0 || strOut.empty()) {
        return -1;
    }
    return std::strtol(strOut.c_str(), nullptr, 10);
}

int ReportPeak(int nOutFd) {
    const std::string strPeak = std::to_string(OwnPeak());
    const bool bWritten =
        ::write(nOutFd, strPeak.data(), strPeak.size()) == static_cast<ssize_t>(strPeak.size());
    ::close(nOutFd);
    return bWritten ? 0 : 1;
}
