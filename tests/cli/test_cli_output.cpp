// Output that cannot be written is a failure: every command that prints exits 1 with a
// line on standard error when its standard output is a full device, instead of reporting
// success with its output lost.
#include "clitesthelpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs quillet-cli with standard output on strOutPath and standard error into strErrPath;
// its wait status.
int RunWithOutput(const std::vector<std::string>& args, const std::string& strOutPath,
                  const std::string& strErrPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fdOut = ::open(strOutPath.c_str(), O_WRONLY | O_CLOEXEC);
        const int fdErr =
            ::open(strErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int fdIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fdOut < 0 || fdErr < 0 || fdIn < 0 || ::dup2(fdIn, 0) < 0 || ::dup2(fdOut, 1) < 0 ||
            ::dup2(fdErr, 2) < 0) {
            ::_exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(QUILLET_CLI_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(QUILLET_CLI_PATH, argv.data());
        ::_exit(127);
    }
    int nStatus = -1;
    ::waitpid(pid, &nStatus, 0);
    return nStatus;
}

} // namespace

TEST(CliOutput, FullStandardOutputFailsEveryCommand) {
    CTempDir dir("quillet-cli-full");
    const std::string strStore = dir / "default.dat";
    WriteText(strStore, ReadText(FixturePath("example-200.dat")));
    const std::string strErr = dir / "err";
    struct SCase {
        const char* pszName;
        std::vector<std::string> args;
    };
    const std::vector<SCase> cases = {
        {"ls", {"ls", strStore}},
        {"ls -R", {"ls", "-R", strStore}},
        {"generate", {"generate"}},
        {"generate many", {"generate", "-n", "1000"}},
        {"show", {"show", strStore, "Group1/Item1001"}},
        {"export json", {"export", strStore, "-"}},
        {"export dat", {"export", "--format", "dat", strStore, "-"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The same command succeeds where its output can go: the failure below is the
        // output's alone.
        const int nOk = RunWithOutput(c.args, "/dev/null", strErr);
        ASSERT_TRUE(WIFEXITED(nOk));
        EXPECT_EQ(WEXITSTATUS(nOk), 0) << ReadText(strErr);

        const int nFull = RunWithOutput(c.args, "/dev/full", strErr);
        ASSERT_TRUE(WIFEXITED(nFull)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(nFull), 1);
        EXPECT_NE(ReadText(strErr), "");
    }
}
