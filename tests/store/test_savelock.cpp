// Two writers of one store (two windows, a window and quillet-cli, two quillet-cli runs):
// each save holds the lock of the store's folder from before it looks at the store to the
// end of its replacement, so the second one always finds the first one's store and keeps
// it as a conflict copy: no writer's work is lost without a word. A writer that holds the
// lock too long makes the save fail after a bounded wait, with the store untouched.
//
// The race runs QUILLET_RACE_COUNT rounds (a few dozen by default); QUILLET_RACE_UNLOCKED=1
// runs it without the lock, to count what the lock prevents.
#include "storetesthelpers.h"

#include "../support/faultyfilecalls.h"
#include "platform/atomicfile.h"
#include "store/passwordfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using EOp = CFaultyFileCalls::EOp;
using EKind = CStoreFailure::EKind;

unsigned long EnvNumber(const char* pszName, unsigned long nDefault) {
    const char* psz = std::getenv(pszName);
    return psz != nullptr && *psz != '\0' ? std::strtoul(psz, nullptr, 10) : nDefault;
}

// Another writer in the middle of its save: the lock of a folder, held while it lives.
class CHeldFolderLock {
public:
    explicit CHeldFolderLock(const fs::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        m_bHeld = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~CHeldFolderLock() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CHeldFolderLock(const CHeldFolderLock&) = delete;
    CHeldFolderLock& operator=(const CHeldFolderLock&) = delete;
    bool IsHeld() const { return m_bHeld; }

private:
    int m_fd;
    bool m_bHeld = false;
};

CPasswordData StoreWith(const std::u16string& strName) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, 0, strName);
    return data;
}

// The names of the items of the store file at path; empty when it does not load.
std::set<std::u16string> ItemNames(const fs::path& path) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
    file.m_strPath = path.string();
    std::set<std::u16string> names;
    if (file.LoadExisting()) {
        for (const CItemView& item : file.m_data.GetItems()) {
            names.insert(std::u16string(item.m_strName));
        }
    }
    return names;
}

} // namespace

// While another writer holds the lock, the save waits as long as it was told and then fails
// with its own reason, the store and its backup as they were and no new file left; once the
// lock is free it saves. The lock is on the folder of the file a link names: a link's own
// folder does not hold it up.
TEST(StoreSaveLock, SaveUnderAnotherWritersLockFailsAfterTheWaitAndLeavesTheStore) {
    CTempDir dir;
    fs::create_directory(dir.Path() / "synced");
    const fs::path target = dir.Path() / "synced" / "store.dat";
    const fs::path link = dir.Path() / "default.dat";
    ASSERT_TRUE(SaveStore(target.string(), StoreWith(u"old")));
    fs::create_symlink(target, link);
    const Bytes oldBytes = ReadFile(target);

    CPasswordFile file;
    file.m_strPath = link.string();
    ASSERT_TRUE(file.Load()) << file.GetLastFailure().Describe();
    AddItem(file.m_data, 0, u"new");
    file.SetLockWait(0);
    {
        CHeldFolderLock other(target.parent_path());
        ASSERT_TRUE(other.IsHeld());
        EXPECT_FALSE(file.Save());
        EXPECT_EQ(file.GetLastFailure().m_eKind, EKind::StoreBusy)
            << file.GetLastFailure().Describe();
        EXPECT_NE(file.GetLastFailure().Describe().find("another program"), std::string::npos);
        EXPECT_EQ(ReadFile(target), oldBytes);
        EXPECT_EQ(FolderEntries(target.parent_path()), std::vector<std::string>{"store.dat"});
    }
    {
        CHeldFolderLock linksFolder(dir.Path());
        ASSERT_TRUE(linksFolder.IsHeld());
        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    }
    EXPECT_EQ(ItemNames(target), (std::set<std::u16string>{u"old", u"new"}));
    EXPECT_TRUE(fs::is_symlink(link));
}

// A file system that cannot lock (NFS refuses a folder's flock) still saves, as stores
// were saved before the lock: refusing would leave such a store unsavable.
TEST(StoreSaveLock, FileSystemWithoutLocksStillSaves) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    CPasswordFile file;
    file.m_strPath = path.string();
    ASSERT_TRUE(file.Load());
    AddItem(file.m_data, 0, u"kept");
    for (const int nErr : {ENOLCK, EBADF}) {
        CFaultyFileCalls calls;
        calls.AddFault({EOp::Flock, nErr, 0});
        ASSERT_TRUE(file.Save()) << std::strerror(nErr) << ": " << file.GetLastFailure().Describe();
    }
    EXPECT_EQ(ItemNames(path), std::set<std::u16string>{u"kept"});
}

// The lock is the save's own: free again after a save, a failed one included, and not
// taken by the writes that never replace anything (a new store, a conflict copy).
TEST(StoreSaveLock, LockIsFreeAfterEverySave) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    CPasswordFile file;
    file.m_strPath = path.string();
    ASSERT_TRUE(file.Load());
    {
        CFaultyFileCalls calls;
        calls.FailWritesAfter(0, ENOSPC);
        AddItem(file.m_data, 0, u"x");
        EXPECT_FALSE(file.Save());
    }
    CHeldFolderLock after(dir.Path());
    EXPECT_TRUE(after.IsHeld());
}

// Two processes save the store they both loaded at the same moment, through the store's
// one save path (the window's exit and every quillet-cli command that changes a store use
// it), again and again: after each round, each writer's item is in the store or in the
// conflict copy the later writer kept, and both saves succeeded.
TEST(StoreSaveLock, TwoWritersSavingAtOnceLoseNothing) {
    const unsigned long nRounds = EnvNumber("QUILLET_RACE_COUNT", 30);
    const bool bUnlocked = EnvNumber("QUILLET_RACE_UNLOCKED", 0) != 0;
    // Big enough that the write takes a while, so that the two saves overlap.
    CPasswordData base;
    base.m_tCreated = 1700000000;
    const int nGroup = AddGroup(base, u"Base");
    for (int i = 0; i < 2000; ++i) {
        AddItem(base, nGroup, u"base " + std::u16string(1, static_cast<char16_t>(0x4E00 + i)),
                [](CPasswordItem& item) { item.m_strDescription = std::u16string(200, u'd'); });
    }
    const Bytes baseBytes = WriteToBytes(base);

    CTempDir dir;
    unsigned long nLost = 0;
    unsigned long nFailedSaves = 0;
    unsigned long nConflicts = 0;
    for (unsigned long nRound = 0; nRound < nRounds; ++nRound) {
        const fs::path folder = dir.Path() / std::to_string(nRound);
        fs::create_directory(folder);
        const fs::path path = folder / "default.dat";
        WriteFile(path, baseBytes);
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const std::u16string names[2] = {u"writer A", u"writer B"};
        pid_t pids[2] = {-1, -1};
        for (int n = 0; n < 2; ++n) {
            pids[n] = ::fork();
            ASSERT_GE(pids[n], 0);
            if (pids[n] == 0) {
                ::close(ready[0]);
                ::close(go[1]);
                CPasswordFile file;
                file.m_strPath = path.string();
                if (!file.Load()) {
                    ::_exit(10);
                }
                AddItem(file.m_data, 0, names[n]);
                if (bUnlocked) {
                    file.SetLockWait(-1);
                }
                char c = 'r';
                if (::write(ready[1], &c, 1) != 1) {
                    ::_exit(11);
                }
                // Both start when the parent closes its end.
                while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
                }
                ::_exit(file.Save() ? 0 : 12);
            }
        }
        ::close(ready[1]);
        ::close(go[0]);
        char buf[2];
        ASSERT_EQ(::read(ready[0], buf, 1), 1);
        ASSERT_EQ(::read(ready[0], buf + 1, 1), 1);
        ::close(go[1]);
        ::close(ready[0]);
        for (const pid_t pid : pids) {
            int nStatus = 0;
            ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
            ASSERT_TRUE(WIFEXITED(nStatus));
            nFailedSaves += WEXITSTATUS(nStatus) != 0 ? 1 : 0;
        }
        // What a later run can find: the store and every conflict copy beside it (the backup
        // is replaced by the next save, and is no place for a writer's work).
        std::set<std::u16string> found;
        for (const std::string& strName : FolderEntries(folder)) {
            if (strName == "default.dat" || strName.rfind("default.dat.conflict-", 0) == 0) {
                const std::set<std::u16string> inFile = ItemNames(folder / strName);
                found.insert(inFile.begin(), inFile.end());
                nConflicts += strName != "default.dat" ? 1 : 0;
            }
        }
        for (const std::u16string& strName : names) {
            nLost += found.count(strName) == 0 ? 1 : 0;
        }
        fs::remove_all(folder);
    }
    std::cout << "[ RACE     ] " << nRounds << " rounds" << (bUnlocked ? " without the lock" : "")
              << ": " << nLost << " lost updates, " << nConflicts << " conflict copies, "
              << nFailedSaves << " failed saves\n";
    EXPECT_EQ(nLost, 0u);
    EXPECT_EQ(nFailedSaves, 0u);
}
