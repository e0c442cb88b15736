#include "platform/singleinstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own runtime folder, so a running Quillet is never seen.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pszOld = std::getenv("XDG_RUNTIME_DIR");
        m_bHadOld = pszOld != nullptr;
        if (m_bHadOld) {
            m_strOld = pszOld;
        }
        std::string strTemplate = (fs::temp_directory_path() / "runtime-XXXXXX").string();
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        m_dir = strTemplate;
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_bHadOld) {
            ::setenv("XDG_RUNTIME_DIR", m_strOld.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    std::string m_strOld;
    bool m_bHadOld = false;
};

const char kName[] = "TamarelSoftware-Quillet";

TEST_F(SingleInstanceTest, LockFileLiesInTheRuntimeFolder) {
    EXPECT_EQ(CSingleInstance::GetLockPath(kName),
              (m_dir / "TamarelSoftware-Quillet.lock").string());
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(CSingleInstance::GetLockPath(kName),
              "/tmp/TamarelSoftware-Quillet-" + std::to_string(::getuid()) + ".lock");
}

TEST_F(SingleInstanceTest, SecondInstanceSeesTheFirstUntilItEnds) {
    CSingleInstance first;
    EXPECT_EQ(first.Acquire(kName), CSingleInstance::Acquired);
    CSingleInstance second;
    EXPECT_EQ(second.Acquire(kName), CSingleInstance::AlreadyRunning);
    EXPECT_TRUE(second.IsHeld());

    // The second instance that was let start keeps the marker set after the first ends.
    first.Release();
    CSingleInstance third;
    EXPECT_EQ(third.Acquire(kName), CSingleInstance::AlreadyRunning);

    second.Release();
    third.Release();
    CSingleInstance fourth;
    EXPECT_EQ(fourth.Acquire(kName), CSingleInstance::Acquired);
}

TEST_F(SingleInstanceTest, LockOfAProcessThatDiedIsReleased) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CSingleInstance child;
        ::_exit(child.Acquire(kName) == CSingleInstance::Acquired ? 0 : 1);
        // no destructor runs: the kernel must drop the lock
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    ASSERT_EQ(WEXITSTATUS(nStatus), 0);
    CSingleInstance again;
    EXPECT_EQ(again.Acquire(kName), CSingleInstance::Acquired);
}

TEST_F(SingleInstanceTest, UnusableLockFileFails) {
    // A symbolic link in place of the lock file is not followed.
    fs::create_symlink(m_dir / "elsewhere", m_dir / "TamarelSoftware-Quillet.lock");
    CSingleInstance instance;
    EXPECT_EQ(instance.Acquire(kName), CSingleInstance::Failed);
    EXPECT_FALSE(instance.IsHeld());
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere"));
}

} // namespace
