/*
 * Checks the lock file by which CSingleInstance tells a first running instance from later ones.
 * The fixture points XDG_RUNTIME_DIR at a temporary folder, and tests of the fallback drop or
 * spoil that variable and steer XDG_CACHE_HOME and HOME instead. Acquire answers Acquired,
 * AlreadyRunning or Failed, and the tests follow these answers through release, the death of a
 * process, and folders or links that must be refused.
 */
#include "platform/singleinstance.h"

#include "../support/envguard.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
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
            // Copied, because the setenv below may invalidate the text that getenv returned.
            m_strOld = pszOld;
        }
        ASSERT_TRUE(m_temp.IsValid());
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    // An unset variable and an empty one are different states, so the flag decides between setting
    // the old text and removing the variable. This also runs when an assertion in SetUp fails,
    // which is why the old value is saved before the first one.
    void TearDown() override {
        if (m_bHadOld) {
            ::setenv("XDG_RUNTIME_DIR", m_strOld.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    CTempDir m_temp{"runtime"};
    // Initialised from m_temp, so it has to be declared after it.
    const fs::path m_dir = m_temp.Path();
    std::string m_strOld;
    bool m_bHadOld = false;
};

const char kName[] = "TamarelSoftware-Quillet";

TEST_F(SingleInstanceTest, LockFileLiesInTheRuntimeFolder) {
    EXPECT_EQ(CSingleInstance::GetLockPath(kName),
              (m_dir / "TamarelSoftware-Quillet.lock").string());
    CSingleInstance instance;
    EXPECT_EQ(instance.Acquire(kName), CSingleInstance::Acquired);
    EXPECT_TRUE(fs::is_regular_file(m_dir / "TamarelSoftware-Quillet.lock"));
}

// Without a runtime folder the lock goes into a folder of the user's own under the cache
// folder, made 0700, and never into a shared folder such as /tmp.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheLockLivesInAPrivateCacheFolder) {
    CEnvGuard cache("XDG_CACHE_HOME");
    CEnvGuard home("HOME");
    struct SCase {
        const char* pszWhat;
        const char* pszRuntime; // null: unset
        const char* pszCache;   // relative to the test folder; null: unset, "" as is
        fs::path expectedFolder;
    };
    // The folder is expected to end in "quillet" under the cache folder, whichever variable
    // supplied that. The last case sets a runtime path that does not exist and must fall back just
    // as if it were unset.
    const SCase cases[] = {
        {"cache variable", nullptr, "cache", m_dir / "cache" / "quillet"},
        {"cache variable naming folders yet to be made", nullptr, "cache/deeper",
         m_dir / "cache" / "deeper" / "quillet"},
        {"home's .cache", nullptr, nullptr, m_dir / "home" / ".cache" / "quillet"},
        {"relative cache variable is ignored", nullptr, "relative",
         m_dir / "home" / ".cache" / "quillet"},
        {"runtime variable that is not a folder", "/nonexistent-runtime", "cache",
         m_dir / "cache" / "quillet"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Each case starts without the cache folder, so Acquire has to make every missing level
        // itself; "cache/deeper" needs three folders. Only home is made again, and it is empty.
        fs::remove_all(m_dir / "cache");
        fs::remove_all(m_dir / "home");
        fs::create_directory(m_dir / "home");
        if (c.pszRuntime) {
            ::setenv("XDG_RUNTIME_DIR", c.pszRuntime, 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        home.Set((m_dir / "home").string());
        if (!c.pszCache) {
            cache.Unset();
        } else if (std::string(c.pszCache) == "relative") {
            // Left relative on purpose, while the other values are joined to the test folder and
            // so become absolute.
            cache.Set("relative/cache");
        } else {
            cache.Set((m_dir / c.pszCache).string());
        }
        const fs::path lock = c.expectedFolder / "TamarelSoftware-Quillet.lock";
        // Asked before Acquire, so the path must be right while its folder does not exist yet.
        EXPECT_EQ(CSingleInstance::GetLockPath(kName), lock.string());

        CSingleInstance first;
        ASSERT_EQ(first.Acquire(kName), CSingleInstance::Acquired);
        // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
        struct stat st {};
        ASSERT_EQ(::lstat(c.expectedFolder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_TRUE(fs::is_regular_file(lock));
        CSingleInstance second;
        // Both objects live in one process, so the lock must also conflict there; classic fcntl
        // record locks, which belong to the process, would not.
        EXPECT_EQ(second.Acquire(kName), CSingleInstance::AlreadyRunning);
        // Looks in the current folder, where the ignored relative value would have made its
        // folders.
        EXPECT_FALSE(fs::exists("relative"));
    }
}

// A fallback folder that another user could write to, or that is not the user's, is not
// used.
TEST_F(SingleInstanceTest, FallbackFolderThatIsNotTheUsersOwnFails) {
    CEnvGuard cache("XDG_CACHE_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    cache.Set((m_dir / "cache").string());
    const fs::path folder = m_dir / "cache" / "quillet";
    struct SCase {
        const char* pszWhat;
        std::function<bool()> spoil; // false: cannot be arranged here
    };
    // Each spoiler changes one thing about a folder that would otherwise be accepted. Changing the
    // owner needs root, so for other users that case reports false and is skipped.
    const SCase cases[] = {
        {"group-writable", [&] { return ::chmod(folder.c_str(), 0770) == 0; }},
        {"world-writable", [&] { return ::chmod(folder.c_str(), 0777) == 0; }},
        {"another user's",
         [&] { return ::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0; }},
        {"a link to a private folder",
         [&] {
             // The target is private and the user's own, so the link itself is the only reason
             // left to refuse.
             fs::create_directory(m_dir / "elsewhere");
             ::chmod((m_dir / "elsewhere").c_str(), 0700);
             // The link can only be made once the name is free.
             fs::remove(folder);
             fs::create_directory_symlink(m_dir / "elsewhere", folder);
             return true;
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        fs::remove_all(m_dir / "cache");
        // Removed separately, because remove_all on the cache folder deletes a link in it but not
        // the link's target.
        fs::remove_all(m_dir / "elsewhere");
        fs::create_directories(folder);
        // create_directories obeys the umask, so the mode is set explicitly to give each case the
        // same good start.
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        if (!c.spoil()) {
            continue;
        }
        CSingleInstance instance;
        EXPECT_EQ(instance.Acquire(kName), CSingleInstance::Failed);
        EXPECT_FALSE(instance.IsHeld());
        // In the link case, a lock file here would mean the link was followed before the refusal.
        EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "TamarelSoftware-Quillet.lock"));
    }
    // Made private again, it serves.
    fs::remove_all(m_dir / "cache");
    CSingleInstance instance;
    EXPECT_EQ(instance.Acquire(kName), CSingleInstance::Acquired);
}

TEST_F(SingleInstanceTest, SecondInstanceSeesTheFirstUntilItEnds) {
    CSingleInstance first;
    EXPECT_EQ(first.Acquire(kName), CSingleInstance::Acquired);
    CSingleInstance second;
    EXPECT_EQ(second.Acquire(kName), CSingleInstance::AlreadyRunning);
    // AlreadyRunning is not a failure to lock: this instance holds a share of its own, which is
    // what the third one meets below.
    EXPECT_TRUE(second.IsHeld());

    // The second instance that was let start keeps the marker set after the first ends.
    first.Release();
    CSingleInstance third;
    EXPECT_EQ(third.Acquire(kName), CSingleInstance::AlreadyRunning);

    // The marker goes only when its last holder does, so both must let go before a new instance
    // counts as the first.
    second.Release();
    third.Release();
    CSingleInstance fourth;
    EXPECT_EQ(fourth.Acquire(kName), CSingleInstance::Acquired);
}

TEST_F(SingleInstanceTest, LockOfAProcessThatDiedIsReleased) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child inherits XDG_RUNTIME_DIR, so it locks the same file that the parent tries
        // afterwards.
        CSingleInstance child;
        ::_exit(child.Acquire(kName) == CSingleInstance::Acquired ? 0 : 1);
        // no destructor runs: the kernel must drop the lock
    }
    int nStatus = 0;
    // Waiting makes sure the child has ended, and its descriptors are closed, before the parent
    // tries the lock.
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    // Without this check, a child that never got the lock would let the test pass for nothing.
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
    // The link dangles, so an open that followed it and could create files would have made its
    // target.
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere"));
}

} // namespace
