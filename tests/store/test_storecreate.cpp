// The empty store of a first start is written as every store is: a new file beside it,
// synced, given the store's name only when complete, the folder synced; so a kill at any
// moment leaves no store or the whole empty one. An empty file where the store is created
// (what a first start killed while it created the store in place left) is taken as no store.
#include "storetesthelpers.h"

#include "../support/faultyfilecalls.h"
#include "../support/filemode.h"
#include "store/passwordfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using EKind = CStoreFailure::EKind;

// The file calls, noting at each one whether something is at the store's path, and what.
class CWatchingCalls : public CFaultyFileCalls {
public:
    explicit CWatchingCalls(fs::path store) : m_store(std::move(store)) {}
    int Fsync(int fd) override {
        Look();
        return CFaultyFileCalls::Fsync(fd);
    }
    int Close(int fd) override {
        Look();
        return CFaultyFileCalls::Close(fd);
    }
    // The sizes found at the store's path before each fsync and close (-1: nothing there).
    const std::vector<long long>& Seen() const { return m_seen; }

private:
    void Look() {
        struct stat st {};
        m_seen.push_back(::lstat(m_store.c_str(), &st) == 0 ? st.st_size : -1);
    }
    fs::path m_store;
    std::vector<long long> m_seen;
};

Bytes EmptyStoreBytes() {
    CPasswordData empty;
    empty.m_tCreated = 1700000000;
    return WriteToBytes(empty);
}

} // namespace

// Until the new store is complete and synced nothing is at its path: a kill before the
// rename leaves no store (and the next start's clean-up removes the new file), never an
// empty or partial one. The folder is synced after the rename.
TEST(StoreCreate, NewStoreAppearsOnlyWholeAndTheFolderIsSyncedAfter) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    CPasswordFile file;
    file.m_strPath = path.string();
    file.m_data.m_tCreated = 1700000000;
    CWatchingCalls calls(path);
    ASSERT_TRUE(file.Load()) << file.GetLastFailure().Describe();
    // Then the save's own permission checks.
    const std::vector<std::string> expected = {"maketemp",    "fsync file",   "close file",
                                               "open folder", "fsync folder", "close folder",
                                               "access file", "access folder"};
    EXPECT_EQ(calls.Sequence(), expected);
    // The new file's fsync and close come before the store has a name; the folder's after.
    ASSERT_EQ(calls.Seen().size(), 4u);
    EXPECT_EQ(calls.Seen()[0], -1);
    EXPECT_EQ(calls.Seen()[1], -1);
    EXPECT_EQ(calls.Seen()[2], 24);
    EXPECT_EQ(ReadFile(path), EmptyStoreBytes());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});
}

// A store that appears while the empty one is made (another instance's first start) is
// never replaced: the load fails, and the save at exit keeps that store as another
// writer's before it writes.
TEST(StoreCreate, StoreMadeMeanwhileIsNeverReplaced) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    const Bytes other = {1, 2, 3};
    class CRacingCalls : public CFaultyFileCalls {
    public:
        CRacingCalls(fs::path p, Bytes b) : m_path(std::move(p)), m_bytes(std::move(b)) {}
        int Fsync(int fd) override {
            if (!m_bDone) {
                m_bDone = true;
                WriteFile(m_path, m_bytes); // the other instance's store, just in time
            }
            return CFaultyFileCalls::Fsync(fd);
        }

    private:
        fs::path m_path;
        Bytes m_bytes;
        bool m_bDone = false;
    };
    CPasswordFile file;
    file.m_strPath = path.string();
    {
        CRacingCalls calls(path, other);
        EXPECT_FALSE(file.Load());
    }
    EXPECT_EQ(file.GetLastFailure().m_eKind, EKind::CannotCreate);
    EXPECT_EQ(ReadFile(path), other);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});
}

// An empty regular file at the path where the store is created holds nothing to lose: the
// load takes it as no store and puts the empty store in its place (no backup of it: the
// backup of an earlier store stays). A command that reads an existing store still refuses
// it, and a file of one byte is still damage, never replaced.
TEST(StoreCreate, EmptyFileWhereTheStoreIsCreatedIsTakenAsNoStore) {
    const Bytes emptyStore = EmptyStoreBytes();
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    const fs::path backup = dir.Path() / "default.dat.bak";
    const Bytes oldBackup = {9, 9, 9};
    WriteFile(path, {});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    WriteFile(backup, oldBackup);

    CPasswordFile reader;
    reader.m_strPath = path.string();
    EXPECT_FALSE(reader.LoadExisting());
    EXPECT_EQ(reader.GetLastFailure().m_eKind, EKind::EndOfData);
    EXPECT_EQ(fs::file_size(path), 0u);

    CPasswordFile file;
    file.m_strPath = path.string();
    file.m_data.m_tCreated = 1700000000;
    ASSERT_TRUE(file.Load()) << file.GetLastFailure().Describe();
    EXPECT_FALSE(file.IsLoadFailed());
    EXPECT_TRUE(file.m_data.GetItems().empty());
    EXPECT_EQ(ReadFile(path), emptyStore);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadFile(backup), oldBackup);
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"default.dat", "default.dat.bak"}));

    // The run's save is an ordinary one, without a conflict copy.
    AddItem(file.m_data, 0, u"first");
    ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    EXPECT_TRUE(file.GetConflictCopyPath().empty());
    EXPECT_EQ(ReadFile(backup), emptyStore);

    WriteFile(path, {0x64});
    CPasswordFile damaged;
    damaged.m_strPath = path.string();
    EXPECT_FALSE(damaged.Load());
    EXPECT_EQ(damaged.GetLastFailure().m_eKind, EKind::EndOfData);
    EXPECT_EQ(ReadFile(path), Bytes{0x64});
}

// Through a link, as a first start with a linked store left it: the file the link names is
// replaced, and the link stays.
TEST(StoreCreate, EmptyFileBehindALinkIsReplacedWhereItIs) {
    CTempDir dir;
    fs::create_directory(dir.Path() / "synced");
    const fs::path target = dir.Path() / "synced" / "store.dat";
    const fs::path link = dir.Path() / "default.dat";
    WriteFile(target, {});
    fs::create_symlink(target, link);
    CPasswordFile file;
    file.m_strPath = link.string();
    file.m_data.m_tCreated = 1700000000;
    ASSERT_TRUE(file.Load()) << file.GetLastFailure().Describe();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), EmptyStoreBytes());
}
