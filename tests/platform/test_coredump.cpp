#include "platform/coredump.h"
#include "store/passwordfile.h"

#include "../support/storebuilders.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Raises the core size limit as far as this process may, so that a call that does
// nothing shows. False when the limit cannot be made nonzero here.
bool AllowCoreDumps() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    if (limit.rlim_cur == 0) {
        limit.rlim_cur = limit.rlim_max = RLIM_INFINITY; // only root may raise the hard limit
    }
    return ::setrlimit(RLIMIT_CORE, &limit) == 0 && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

// The call changes the process for good, so it runs in a child.
TEST(CoreDumps, AreTurnedOffForTheProcess) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!AllowCoreDumps()) {
            ::_exit(2);
        }
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) {
            ::_exit(3);
        }
        if (!DisableCoreDumps()) {
            ::_exit(4);
        }
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != 0 || limit.rlim_max != 0) {
            ::_exit(5);
        }
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
            ::_exit(6);
        }
        // Not raised again by the process itself: the hard limit is 0 too.
        limit.rlim_cur = 1 << 20;
        ::_exit(::setrlimit(RLIMIT_CORE, &limit) == 0 ? 7 : 0);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    if (WEXITSTATUS(nStatus) == 2) {
        GTEST_SKIP() << "core dumps cannot be allowed here, so turning them off cannot show";
    }
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
}

// The core size limit of a running process, from /proc; empty when it cannot be read.
std::string CoreLimitOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/limits");
    std::string strLine;
    while (std::getline(file, strLine)) {
        if (strLine.rfind("Max core file size", 0) == 0) {
            std::istringstream fields(strLine.substr(18));
            std::string strSoft, strHard;
            fields >> strSoft >> strHard;
            return strSoft + " " + strHard;
        }
    }
    return {};
}

// The command-line companion turns them off before it reads the master key: seen while
// it waits for the key on standard input.
TEST(CoreDumps, AreOffInTheCommandLineCompanionWhileItWaitsForTheKey) {
    CTempDir dir("quillet-core");
    ASSERT_TRUE(dir.IsValid());
    CPasswordFile store;
    store.m_strPath = dir / "store.dat";
    AddItem(store.m_data, AddGroup(store.m_data, u"G"), u"I");
    ASSERT_TRUE(store.Save());

    int fdsIn[2];
    ASSERT_EQ(::pipe(fdsIn), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fdsIn[0], 0);
        ::close(fdsIn[0]);
        ::close(fdsIn[1]);
        if (!AllowCoreDumps()) {
            ::_exit(2);
        }
        ::execl(QUILLET_CLI_PATH, "quillet-cli", "show", "-s", store.m_strPath.c_str(), "G/I",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fdsIn[0]);
    // Nothing is written to its standard input: it waits there for the key.
    std::string strLimit;
    int nStatus = 0;
    bool bEnded = false;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &nStatus, WNOHANG) == pid) {
            bEnded = true;
            break;
        }
        strLimit = CoreLimitOf(pid);
        if (strLimit == "0 0") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fdsIn[1]); // end of input: it ends without a key
    if (!bEnded) {
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    }
    if (bEnded && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 2) {
        GTEST_SKIP() << "core dumps cannot be allowed here, so turning them off cannot show";
    }
    EXPECT_FALSE(bEnded) << "it ended before reading the key";
    EXPECT_EQ(strLimit, "0 0");
}

} // namespace
