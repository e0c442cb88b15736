#pragma once

// Runs part of a test in a forked child: checks of what an ordinary user may not do (root
// passes every permission check, so the child drops to "nobody" when the tests run as
// root), and checks that change the process itself (resource limits, signal dispositions).
// The child reports through its exit code: 0 when every check passed, otherwise the number
// of the check that failed.

#include <cerrno>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The user and group the unprivileged child runs as: nobody when the tests run as root,
// the current user otherwise. Files the child works on are handed to them first.
inline uid_t ChildUid() {
    return ::geteuid() == 0 ? 65534 : ::geteuid();
}
inline gid_t ChildGid() {
    return ::geteuid() == 0 ? 65534 : ::getegid();
}

struct SChildResult {
    bool m_bExited = false; // ended through exit, not by a signal
    int m_nCode = -1;       // exit code, or the signal's number when m_bExited is false
};

// The exit code of a child that could not become an unprivileged user.
constexpr int kChildCannotDropPrivileges = 125;

inline SChildResult RunInChild(const std::function<int()>& body, bool bUnprivileged) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return {};
    }
    if (pid == 0) {
        if (bUnprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(ChildGid()) != 0 ||
                ::setuid(ChildUid()) != 0 || ::geteuid() == 0) {
                ::_exit(kChildCannotDropPrivileges);
            }
        }
        ::_exit(body());
    }
    int nStatus = 0;
    pid_t nWaited;
    do {
        nWaited = ::waitpid(pid, &nStatus, 0);
    } while (nWaited < 0 && errno == EINTR);
    SChildResult result;
    if (nWaited != pid) {
        return result;
    }
    if (WIFEXITED(nStatus)) {
        result.m_bExited = true;
        result.m_nCode = WEXITSTATUS(nStatus);
    } else if (WIFSIGNALED(nStatus)) {
        result.m_nCode = WTERMSIG(nStatus);
    }
    return result;
}

// Hands a path (not what a link names) to the unprivileged child's user.
inline bool GiveToChild(const char* pszPath) {
    return ::lchown(pszPath, ChildUid(), ChildGid()) == 0;
}
