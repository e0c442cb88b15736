#include "storetesthelpers.h"

#include "../support/childprocess.h"
#include "../support/faultyfilecalls.h"
#include "../support/filemode.h"
#include "platform/atomicfile.h"
#include "platform/filesizelimit.h"
#include "store/passwordfile.h"
#include "store/storeexception.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using EOp = CFaultyFileCalls::EOp;
using EOn = CFaultyFileCalls::EOn;
using EKind = CStoreFailure::EKind;

Bytes Example() {
    return ReadFile(fs::path(QUILLET_FIXTURES) / "example-200.dat");
}

} // namespace

TEST(PasswordFile, DefaultPathIsBesideTheExecutable) {
    const std::string strPath = CPasswordFile::GetDefaultStorePath();
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::path(strPath), exe.parent_path() / "default.dat");
}

TEST(PasswordFile, MissingStoreIsCreatedEmptyAndPrivate) {
    CTempDir dir;
    CPasswordFile file;
    file.m_strPath = (dir.Path() / "default.dat").string();
    file.m_data.m_tCreated = 1700000000;
    const mode_t oldMask = ::umask(0);
    const bool bLoaded = file.Load();
    ::umask(oldMask);
    ASSERT_TRUE(bLoaded);
    const Bytes bytes = ReadFile(file.m_strPath);
    const Bytes expected = {0x64, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF1, 0x53, 0x65,
                            0,    0, 0, 0, 1,    0,    0,    0,    2,    0,    0,    0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ModeOf(file.m_strPath), 0600u);
    EXPECT_FALSE(file.GetLastFailure().IsFailure());
}

// The first run of an installed program: the store's folder and the folders above it are
// made private to the user, then the empty store is created in it.
TEST(PasswordFile, MakeFolderPreparesAMissingStoreFolder) {
    CTempDir dir;
    CPasswordFile file;
    file.m_strPath = (dir.Path() / "share/quillet/default.dat").string();
    ASSERT_TRUE(file.MakeFolder());
    EXPECT_EQ(ModeOf(dir.Path() / "share"), 0700u);
    EXPECT_EQ(ModeOf(dir.Path() / "share/quillet"), 0700u);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(ModeOf(file.m_strPath), 0600u);
    EXPECT_TRUE(file.MakeFolder()); // again: nothing to do
}

TEST(PasswordFile, MakeFolderReportsWhatStandsInTheWay) {
    CTempDir dir;
    WriteFile(dir.Path() / "quillet", {'x'});
    CPasswordFile file;
    file.m_strPath = (dir.Path() / "quillet/default.dat").string();
    EXPECT_FALSE(file.MakeFolder());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::CannotCreate);
    EXPECT_EQ(file.GetLastFailure().m_strSystemError, std::strerror(ENOTDIR));
    EXPECT_NE(file.GetLastFailure().Describe().find("the store's folder"), std::string::npos);
    EXPECT_FALSE(file.IsLoadFailed()); // nothing was read: the GUI goes on without a store
    EXPECT_EQ(ReadFile(dir.Path() / "quillet"), Bytes{'x'});
    // A bare file name (the current folder) and an empty path need no folder.
    for (const char* pszPath : {"default.dat", ""}) {
        file.m_strPath = pszPath;
        EXPECT_TRUE(file.MakeFolder()) << pszPath;
    }
}

TEST(PasswordFile, LoadExistingNeverCreates) {
    CTempDir dir;
    CPasswordFile file;
    file.m_strPath = (dir.Path() / "default.dat").string();
    EXPECT_FALSE(file.LoadExisting());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::CannotOpen);
    EXPECT_FALSE(fs::exists(file.m_strPath));
}

TEST(PasswordFile, LoadThenSaveGivesTheSameBytes) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, Example());
    CPasswordFile file;
    file.m_strPath = path.string();
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.m_data.FindItem(1001).m_strName, u"Item1001");
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(path), Example());
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"default.dat", "default.dat.bak"}));
}

TEST(PasswordFile, SaveKeepsTheModeOfTheFileItReplaces) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, Example());
    ::chmod(path.c_str(), 0640);
    CPasswordFile file;
    file.m_strPath = path.string();
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(PasswordFile, DamagedStoreIsReportedAndNeverOverwritten) {
    const Bytes full = Example();
    struct SCase {
        const char* pszName;
        Bytes bytes;
        CStoreFailure::EKind eKind;
    };
    Bytes hugeLength = Bytes(full.begin(), full.begin() + 0x18);
    PutRaw(hugeLength,
           {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0});
    const SCase cases[] = {
        // An empty file is no store at all, taken as none (test_storecreate.cpp).
        {"one byte", Bytes(full.begin(), full.begin() + 1), CStoreFailure::EKind::EndOfData},
        {"cut inside the item", Bytes(full.begin(), full.begin() + 0x70),
         CStoreFailure::EKind::EndOfData},
        {"impossible string length", hugeLength, CStoreFailure::EKind::FormatError},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        const fs::path path = dir.Path() / "default.dat";
        WriteFile(path, c.bytes);
        CPasswordFile file;
        file.m_strPath = path.string();
        EXPECT_FALSE(file.Load()) << c.pszName;
        EXPECT_TRUE(file.IsLoadFailed()) << c.pszName;
        EXPECT_EQ(file.GetLastFailure().m_eKind, c.eKind) << c.pszName;

        // The user goes on and exits: nothing may be written over the damaged file.
        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"new"));
        EXPECT_FALSE(file.Save()) << c.pszName;
        EXPECT_EQ(file.GetLastFailure().m_eKind, c.eKind) << c.pszName;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.pszName;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"}) << c.pszName;
    }
}

TEST(PasswordFile, CutStoreKeepsWhatWasReadAndTheOffset) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    const Bytes full = Example();
    WriteFile(path, Bytes(full.begin(), full.begin() + 0xC4)); // the top level's tag 2 missing
    CPasswordFile file;
    file.m_strPath = path.string();
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::EndOfData);
    EXPECT_EQ(file.GetLastFailure().m_nOffset, 0xC4u);
    EXPECT_EQ(file.m_data.GetGroups().size(), 1u);
    EXPECT_EQ(file.m_data.GetItems().size(), 1u);
    EXPECT_NE(file.GetLastFailure().Describe().find("at byte 196"), std::string::npos);
}

TEST(PasswordFile, PathThatCannotBeReadIsLeftAlone) {
    // A folder where the store should be: it exists, but is no store to read.
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    fs::create_directory(path);
    CPasswordFile file;
    file.m_strPath = path.string();
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::NotRegularFile);
    EXPECT_TRUE(file.IsLoadFailed());
    EXPECT_FALSE(file.Save());
    EXPECT_TRUE(fs::is_directory(path));
}

// A store that is there but cannot be opened (for another reason than being missing) is
// marked failed: nothing is created in its place, and the save at exit never writes over it.
TEST(PasswordFile, StoreThatExistsButCannotBeOpenedIsNeverSavedOver) {
    struct SCase {
        const char* pszName;
        std::function<void(const fs::path&)> make; // puts the store (or what stands for it)
        int nErrno;
    };
    const SCase cases[] = {
        {"unreadable file",
         [](const fs::path& path) {
             WriteFile(path, Example());
             ::chmod(path.c_str(), 0000);
             GiveToChild(path.c_str());
         },
         EACCES},
        {"link loop",
         [](const fs::path& path) {
             fs::create_symlink("loop.dat", path);
             fs::create_symlink("default.dat", path.parent_path() / "loop.dat");
         },
         ELOOP},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir;
        ASSERT_TRUE(GiveToChild(dir.Path().c_str()));
        const fs::path path = dir.Path() / "default.dat";
        c.make(path);
        const std::vector<std::string> before = FolderEntries(dir.Path());
        // As an ordinary user: root reads a file whatever its mode.
        const SChildResult result = RunInChild(
            [&] {
                CPasswordFile file;
                file.m_strPath = path.string();
                if (file.Load()) {
                    return 1;
                }
                if (!file.IsLoadFailed()) {
                    return 2; // the save at exit would write an empty store over it
                }
                if (file.GetLastFailure().m_eKind != CStoreFailure::EKind::CannotOpen ||
                    file.GetLastFailure().m_strSystemError != std::strerror(c.nErrno)) {
                    return 3;
                }
                file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"typed meanwhile"));
                if (file.Save()) {
                    return 4;
                }
                if (file.GetLastFailure().m_strSystemError != std::strerror(c.nErrno)) {
                    return 5; // the load's reason stays
                }
                return 0;
            },
            true);
        if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
            GTEST_SKIP() << "cannot switch to an unprivileged user here";
        }
        EXPECT_TRUE(result.m_bExited) << "killed by signal " << result.m_nCode;
        EXPECT_EQ(result.m_nCode, 0) << "check " << result.m_nCode << " failed in the child";
        EXPECT_EQ(FolderEntries(dir.Path()), before);
        if (c.nErrno == EACCES) {
            EXPECT_EQ(ModeOf(path), 0u);
            EXPECT_EQ(ReadFile(path), Example());
        } else {
            EXPECT_EQ(fs::read_symlink(path), "loop.dat");
        }
    }
}

TEST(PasswordFile, NoPathMeansNothingIsReadOrWritten) {
    CPasswordFile file;
    EXPECT_FALSE(file.Load());
    EXPECT_FALSE(file.Save());
    EXPECT_TRUE(file.GetLastFailure().IsFailure());
}

TEST(PasswordFile, StoreInAMissingFolderCannotBeCreated) {
    CTempDir dir;
    CPasswordFile file;
    file.m_strPath = (dir.Path() / "no-such-folder" / "default.dat").string();
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::CannotCreate);
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::CannotCreate);
    EXPECT_FALSE(file.GetLastFailure().m_strSystemError.empty());
}

TEST(PasswordFile, FolderInTheStoresPlaceIsNeverReplaced) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    fs::create_directory(path);
    WriteFile(path / "keep", Example());
    CPasswordFile file; // never loaded: Save is allowed to try
    file.m_strPath = path.string();
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::NotRegularFile);
    EXPECT_EQ(ReadFile(path / "keep"), Example());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});
}

TEST(PasswordFile, WriteErrorsReachTheCaller) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CPasswordData data;
    data.AddItem(MakeItem(1001, 0, std::u16string(5000, u'x')));
    CStoreArchive ar(fd);
    try {
        data.Serialize(ar);
        ar.Close();
        ADD_FAILURE() << "no error on a full device";
    } catch (const CStoreException& e) {
        EXPECT_EQ(e.m_failure.m_eKind, CStoreFailure::EKind::CannotWrite);
        EXPECT_FALSE(e.m_failure.m_strSystemError.empty());
    }
    ::close(fd);
}

// A store kept in a synced folder and linked beside the program: the save reaches the file
// the link names, and the link stays.
TEST(PasswordFile, LinkedStoreIsSavedThroughTheLink) {
    CTempDir dir;
    fs::create_directory(dir.Path() / "synced");
    fs::create_directory(dir.Path() / "app");
    const fs::path real = dir.Path() / "synced" / "store.dat";
    const fs::path link = dir.Path() / "app" / "default.dat";
    WriteFile(real, Example());
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("../synced/store.dat", link);

    CPasswordFile file;
    file.m_strPath = link.string();
    ASSERT_TRUE(file.Load());
    file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"added"));
    ASSERT_TRUE(file.Save());

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../synced/store.dat");
    EXPECT_EQ(ModeOf(real), 0640u);
    CPasswordFile back;
    back.m_strPath = real.string();
    ASSERT_TRUE(back.LoadExisting());
    EXPECT_EQ(back.m_data.FindItem(1002).m_strName, u"added");
    // The backup sits beside the file the link names.
    EXPECT_EQ(FolderEntries(dir.Path() / "synced"),
              (std::vector<std::string>{"store.dat", "store.dat.bak"}));
    EXPECT_EQ(ReadFile(dir.Path() / "synced" / "store.dat.bak"), Example());
    EXPECT_EQ(FolderEntries(dir.Path() / "app"), std::vector<std::string>{"default.dat"});
}

TEST(PasswordFile, DanglingLinkGetsItsStoreCreatedWhereItPoints) {
    CTempDir dir;
    fs::create_directory(dir.Path() / "synced");
    const fs::path link = dir.Path() / "default.dat";
    fs::create_symlink("synced/store.dat", link);
    CPasswordFile file;
    file.m_strPath = link.string();
    ASSERT_TRUE(file.Load());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(dir.Path() / "synced" / "store.dat"), 24u);
}

namespace {

// Store tests that need an ordinary user (root passes every permission check) run the
// store's side in a child, as nobody when the tests run as root.
class PasswordFileAsUser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GiveToChild(m_dir.Path().c_str()));
        WriteFile(Path(), Example());
        ASSERT_TRUE(GiveToChild(Path().c_str()));
    }
    void TearDown() override { ::chmod(m_dir.Path().c_str(), 0700); }

    fs::path Path() const { return m_dir.Path() / "default.dat"; }

    // Loads the store, adds an item and saves, in the child. 0: saved; 10 + kind: the
    // save failed with that kind and a system error text; other numbers: a failed step.
    static int LoadChangeSave(const std::string& strPath) {
        CPasswordFile file;
        file.m_strPath = strPath;
        if (!file.Load()) {
            return 1;
        }
        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"added"));
        if (file.Save()) {
            return 0;
        }
        if (file.GetLastFailure().m_strSystemError.empty()) {
            return 2;
        }
        return 10 + static_cast<int>(file.GetLastFailure().m_eKind);
    }

    int RunAsUser(const std::function<int()>& body) {
        const SChildResult result = RunInChild(body, true);
        if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
            m_bSkipped = true;
        }
        EXPECT_TRUE(result.m_bExited) << "killed by signal " << result.m_nCode;
        return result.m_nCode;
    }

    CTempDir m_dir;
    bool m_bSkipped = false;
};

} // namespace

// A store the user made read-only is not replaced behind their back: the save fails with
// the usual reason and the file stays as it was.
TEST_F(PasswordFileAsUser, StoreTheUserMayNotWriteIsNotReplaced) {
    ASSERT_EQ(::chmod(Path().c_str(), 0400), 0);
    const int nCode = RunAsUser([&] { return LoadChangeSave(Path().string()); });
    if (m_bSkipped) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_EQ(nCode, 10 + static_cast<int>(CStoreFailure::EKind::CannotWrite));
    EXPECT_EQ(ReadFile(Path()), Example());
    EXPECT_EQ(ModeOf(Path()), 0400u);
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::string>{"default.dat"});
}

// A writable store in a folder that takes no new file is never written in place (a kill
// part-way would leave it torn): it is reported at the load, and the save goes to a
// recovery copy in the user's data folder (private, in a private folder, never over
// another one), or fails without one. A run that changed nothing writes no copy.
TEST_F(PasswordFileAsUser, StoreInAReadOnlyFolderIsNeverWrittenInPlace) {
    const fs::path data = m_dir.Path() / "data";
    fs::create_directory(data);
    ASSERT_TRUE(GiveToChild(data.c_str()));
    const fs::path recovery = data / "quillet";
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0500), 0);
    const int nCode = RunAsUser([&] {
        CPasswordFile file;
        file.m_strPath = Path().string();
        if (!file.Load()) {
            return 1;
        }
        if (file.GetSavable() != CPasswordFile::ESavable::FolderRefusesNewFiles ||
            file.GetSavableErrno() != EACCES) {
            return 2;
        }
        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"added"));
        // Without a recovery folder: refused, with the folder's reason.
        if (file.Save() || file.GetLastFailure().m_eKind != CStoreFailure::EKind::CannotCreate ||
            file.GetLastFailure().m_strSystemError != std::strerror(EACCES)) {
            return 3;
        }
        file.SetRecoveryFolder(recovery.string());
        file.SetClock([] { return std::time_t{1700000000}; });
        for (int i = 0; i < 2; ++i) {
            if (!file.Save() || file.GetRecoveryCopyPath().empty()) {
                return 4;
            }
        }
        CPasswordFile unchanged;
        unchanged.m_strPath = Path().string();
        unchanged.SetRecoveryFolder(recovery.string());
        if (!unchanged.Load() || !unchanged.Save() || !unchanged.GetRecoveryCopyPath().empty()) {
            return 5;
        }
        return 0;
    });
    if (m_bSkipped) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_EQ(nCode, 0);
    EXPECT_EQ(ReadFile(Path()), Example());
    EXPECT_EQ(FolderEntries(m_dir.Path()), (std::vector<std::string>{"data", "default.dat"}));
    std::tm tm{};
    const std::time_t t = 1700000000;
    ::localtime_r(&t, &tm);
    char szStamp[32];
    std::strftime(szStamp, sizeof(szStamp), "%Y%m%d-%H%M%S", &tm);
    const std::string strCopy = std::string("default.dat.recovery-") + szStamp;
    EXPECT_EQ(FolderEntries(recovery), (std::vector<std::string>{strCopy, strCopy + "-1"}));
    EXPECT_EQ(ModeOf(recovery), 0700u);
    for (const std::string& strName : FolderEntries(recovery)) {
        EXPECT_EQ(ModeOf(recovery / strName), 0600u);
        CPasswordFile back;
        back.m_strPath = (recovery / strName).string();
        ASSERT_TRUE(back.LoadExisting());
        EXPECT_EQ(back.m_data.FindItem(1002).m_strName, u"added");
    }
}

// The load says whether the store can be saved, by the save's own permission checks.
TEST_F(PasswordFileAsUser, LoadTellsWhetherTheStoreCanBeSaved) {
    struct SCase {
        const char* pszName;
        unsigned nFileMode;
        unsigned nFolderMode;
        CPasswordFile::ESavable eSavable;
    };
    const SCase cases[] = {
        {"writable", 0600, 0700, CPasswordFile::ESavable::Yes},
        {"read-only file", 0400, 0700, CPasswordFile::ESavable::NotWritable},
        {"read-only file in a read-only folder", 0400, 0500, CPasswordFile::ESavable::NotWritable},
        {"read-only folder", 0600, 0500, CPasswordFile::ESavable::FolderRefusesNewFiles},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(::chmod(Path().c_str(), c.nFileMode), 0);
        ASSERT_EQ(::chmod(m_dir.Path().c_str(), c.nFolderMode), 0);
        const int nCode = RunAsUser([&] {
            CPasswordFile file;
            file.m_strPath = Path().string();
            if (!file.Load()) {
                return 1;
            }
            if (file.GetSavable() != c.eSavable) {
                return 10 + static_cast<int>(file.GetSavable());
            }
            const bool bErrno = file.GetSavableErrno() == EACCES;
            return c.eSavable == CPasswordFile::ESavable::Yes ? (bErrno ? 2 : 0) : (bErrno ? 0 : 3);
        });
        ::chmod(m_dir.Path().c_str(), 0700);
        if (m_bSkipped) {
            GTEST_SKIP() << "cannot switch to an unprivileged user here";
        }
        EXPECT_EQ(nCode, 0);
    }
}
// Past the file-size limit (ulimit -f) the write fails with EFBIG instead of the signal
// ending the process: the save reports it, the old store is intact and no new file stays.
TEST(PasswordFile, SavePastTheFileSizeLimitFailsAndKeepsTheOldStore) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, Example());
    const SChildResult result = RunInChild(
        [&] {
            IgnoreFileSizeSignal();
            CPasswordFile file;
            file.m_strPath = path.string();
            if (!file.Load()) {
                return 1;
            }
            // Far more than the limit below, so the write stops part-way.
            file.m_data.AddItem(MakeItem(1002, 0, std::u16string(100000, u'x')));
            const rlimit limit{8192, 8192};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 2;
            }
            if (file.Save()) {
                return 3;
            }
            const CStoreFailure& failure = file.GetLastFailure();
            if (failure.m_eKind != CStoreFailure::EKind::CannotWrite ||
                failure.m_strSystemError != std::strerror(EFBIG)) {
                return 4;
            }
            return 0;
        },
        false);
    EXPECT_TRUE(result.m_bExited) << "killed by signal " << result.m_nCode;
    EXPECT_EQ(result.m_nCode, 0);
    EXPECT_EQ(ReadFile(path), Example());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});
}

// A save that was killed part-way leaves its new file, with clear names and addresses in
// it; the next start removes it, and only it.
TEST(PasswordFile, LoadRemovesTheNewFilesOfAKilledSave) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, Example());
    const Bytes example = Example();
    const Bytes partial(example.begin(), example.begin() + 100);
    for (const char* name : {"default.dat.tmp-Ab12Cd", "default.dat.tmp-zzzzzz"}) {
        WriteFile(dir.Path() / name, partial);
    }
    const std::vector<std::string> foreign = {"default.dat.bak", "default.dat.tmp-backup1",
                                              "default.dat.tmp-Ab1", "my.dat.tmp-Ab12Cd"};
    for (const std::string& name : foreign) {
        WriteFile(dir.Path() / name, partial);
    }
    fs::create_symlink(path, dir.Path() / "default.dat.tmp-Link12");

    CPasswordFile file;
    file.m_strPath = path.string();
    ASSERT_TRUE(file.Load());
    std::vector<std::string> expected = foreign;
    expected.push_back("default.dat");
    expected.push_back("default.dat.tmp-Link12");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(dir.Path()), expected);
    EXPECT_EQ(ReadFile(path), Example());

    // Listing and exporting read the store and leave its folder alone.
    WriteFile(dir.Path() / "default.dat.tmp-Ab12Cd", partial);
    CPasswordFile reader(CPasswordFile::EAccess::ReadOnly);
    reader.m_strPath = path.string();
    ASSERT_TRUE(reader.Load());
    EXPECT_TRUE(fs::exists(dir.Path() / "default.dat.tmp-Ab12Cd"));
}

// A second instance starting while the first one saves leaves the first one's new file
// alone.
TEST(PasswordFile, LoadLeavesTheNewFileOfARunningSaveAlone) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, Example());
    CAtomicFile running;
    ASSERT_TRUE(running.Open(path.string()));
    ASSERT_EQ(FolderEntries(dir.Path()).size(), 2u);

    CPasswordFile second;
    second.m_strPath = path.string();
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);

    const Bytes bytes = Example();
    ASSERT_EQ(::write(running.GetFd(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(running.Commit()) << running.GetError();
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});
}

namespace {

// The name a copy made at the time t gets: "<store>.<kind>-YYYYMMDD-HHMMSS", local time.
std::string StampedName(const std::string& strPrefix, std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char sz[32];
    std::strftime(sz, sizeof(sz), "%Y%m%d-%H%M%S", &tm);
    return strPrefix + sz;
}

constexpr std::time_t kSaveTime = 1700000000;

// A store saved by another writer: the example with one more item.
Bytes OtherWritersStore() {
    CPasswordData data;
    ReadFromBytes(data, Example());
    data.AddItem(MakeItem(data.GetNewItemID(), 0, u"saved by the other"));
    return WriteToBytes(data);
}

} // namespace

// Another writer replaces or rewrites the store while it is loaded (another Quillet, a sync
// tool, cp then mv): the save keeps that version as a private conflict copy beside the
// store before it replaces it, and tells where. A later save of the same run replaces its
// own file without another copy.
TEST(PasswordFile, StoreChangedByAnotherWriterIsKeptAsAConflictCopy) {
    struct SCase {
        const char* pszName;
        std::function<void(const fs::path&, const Bytes&)> change;
    };
    const SCase cases[] = {
        {"written beside and renamed over it",
         [](const fs::path& path, const Bytes& bytes) {
             const fs::path other = path.string() + ".sync";
             WriteFile(other, bytes);
             ::chmod(other.c_str(), 0644);
             fs::rename(other, path);
         }},
        {"rewritten in place",
         [](const fs::path& path, const Bytes& bytes) { WriteFile(path, bytes); }},
        {"rewritten in place with the same size, a later time",
         [](const fs::path& path, const Bytes&) {
             Bytes same = Example();
             same[same.size() - 30] ^= 1; // inside a string: still a store, other content
             WriteFile(path, same);
             const timespec times[2] = {{0, UTIME_OMIT}, {kSaveTime + 60, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir;
        const fs::path path = dir.Path() / "default.dat";
        WriteFile(path, Example());
        const timespec times[2] = {{0, UTIME_OMIT}, {kSaveTime, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        CPasswordFile file;
        file.m_strPath = path.string();
        file.SetClock([] { return kSaveTime; });
        ASSERT_TRUE(file.Load());
        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"ours"));

        c.change(path, OtherWritersStore());
        const Bytes other = ReadFile(path);
        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
        const std::string strConflict = StampedName("default.dat.conflict-", kSaveTime);
        EXPECT_EQ(FolderEntries(dir.Path()),
                  (std::vector<std::string>{"default.dat", "default.dat.bak", strConflict}));
        EXPECT_EQ(file.GetConflictCopyPath(), (dir.Path() / strConflict).string());
        EXPECT_EQ(ReadFile(dir.Path() / strConflict), other);
        EXPECT_EQ(ModeOf(dir.Path() / strConflict), 0600u);
        EXPECT_EQ(ReadFile(path), WriteToBytes(file.m_data));

        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"ours again"));
        ASSERT_TRUE(file.Save());
        EXPECT_TRUE(file.GetConflictCopyPath().empty());
        EXPECT_EQ(FolderEntries(dir.Path()).size(), 3u);
    }
}

// A conflict copy never replaces another one: the next free number is added.
TEST(PasswordFile, ConflictCopiesNeverReplaceOneAnother) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    WriteFile(path, Example());
    const std::string strConflict = StampedName("default.dat.conflict-", kSaveTime);
    WriteFile(dir.Path() / strConflict, {'a'});
    WriteFile(dir.Path() / (strConflict + "-1"), {'b'});
    CPasswordFile file;
    file.m_strPath = path.string();
    file.SetClock([] { return kSaveTime; });
    ASSERT_TRUE(file.Load());
    WriteFile(path, OtherWritersStore());
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(file.GetConflictCopyPath(), (dir.Path() / (strConflict + "-2")).string());
    EXPECT_EQ(ReadFile(dir.Path() / (strConflict + "-2")), OtherWritersStore());
    EXPECT_EQ(ReadFile(dir.Path() / strConflict), Bytes{'a'});
    EXPECT_EQ(ReadFile(dir.Path() / (strConflict + "-1")), Bytes{'b'});
}

// A linked store's conflict copy goes beside the file the link names, as its backup does.
TEST(PasswordFile, LinkedStoresConflictCopyIsBesideItsTarget) {
    CTempDir dir;
    fs::create_directory(dir.Path() / "synced");
    const fs::path real = dir.Path() / "synced" / "store.dat";
    const fs::path link = dir.Path() / "default.dat";
    WriteFile(real, Example());
    fs::create_symlink("synced/store.dat", link);
    CPasswordFile file;
    file.m_strPath = link.string();
    file.SetClock([] { return kSaveTime; });
    ASSERT_TRUE(file.Load());
    const fs::path other = dir.Path() / "synced" / "incoming";
    WriteFile(other, OtherWritersStore());
    fs::rename(other, real);
    ASSERT_TRUE(file.Save());
    const std::string strConflict = StampedName("store.dat.conflict-", kSaveTime);
    EXPECT_EQ(FolderEntries(dir.Path() / "synced"),
              (std::vector<std::string>{"store.dat", "store.dat.bak", strConflict}));
    EXPECT_EQ(ReadFile(dir.Path() / "synced" / strConflict), OtherWritersStore());
    EXPECT_TRUE(fs::is_symlink(link));
}

// The backup is a convenience: when it cannot be kept the store is saved all the same,
// the old backup (or what holds its name) stays as it was, and the reason is told with
// the backup's path.
TEST(PasswordFile, BackupThatCannotBeKeptDoesNotStopTheSave) {
    struct SCase {
        const char* pszName;
        unsigned nStoreMode; // 0600 keeps the backup as a second name, others as a copy
        bool bOldBackup;     // a backup from an earlier save is there
        bool bFolderInPlace; // a folder holds the backup's name
        std::function<void(CFaultyFileCalls&)> arm;
        CStoreFailure::EKind eKind;
        int nErrno;
    };
    const SCase cases[] = {
        {"a folder named like the backup", 0600, false, true, {}, EKind::NotRegularFile, 0},
        {"old backup cannot be set aside", 0600, true, false,
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::Link, EMLINK, 1});
         },
         EKind::CannotCreate, EMLINK},
        {"store cannot be linked", 0600, false, false,
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::Link, ENOSPC, 1});
         },
         EKind::CannotCreate, ENOSPC},
        {"store cannot be copied", 0644, true, false,
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::MakeTemp, ENOSPC, 2});
         },
         EKind::CannotCreate, ENOSPC},
        {"copy cannot be synced", 0640, false, false,
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::Fsync, EIO, 2, EOn::File});
         },
         EKind::CannotCreate, EIO},
        {"backup cannot be replaced", 0644, true, false,
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::Rename, EIO, 1});
         },
         EKind::CannotCreate, EIO},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir;
        const fs::path path = dir.Path() / "default.dat";
        const fs::path backup = dir.Path() / "default.dat.bak";
        WriteFile(path, Example());
        ASSERT_EQ(::chmod(path.c_str(), c.nStoreMode), 0);
        if (c.bOldBackup) {
            WriteFile(backup, {'o', 'l', 'd'});
            ::chmod(backup.c_str(), 0600);
        }
        if (c.bFolderInPlace) {
            fs::create_directory(backup);
        }
        const std::vector<std::string> before = FolderEntries(dir.Path());
        CPasswordFile file;
        file.m_strPath = path.string();
        ASSERT_TRUE(file.Load());
        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"new"));
        bool bSaved;
        {
            CFaultyFileCalls faults;
            if (c.arm) {
                c.arm(faults);
            }
            bSaved = file.Save();
        }
        EXPECT_TRUE(bSaved) << file.GetLastFailure().Describe();
        EXPECT_EQ(ReadFile(path), WriteToBytes(file.m_data));
        EXPECT_EQ(ModeOf(path), c.nStoreMode);
        EXPECT_EQ(file.GetBackupFailure().m_eKind, c.eKind);
        EXPECT_EQ(file.GetBackupFailure().m_strSystemError,
                  c.nErrno == 0 ? std::string() : std::string(std::strerror(c.nErrno)));
        EXPECT_EQ(file.GetBackupPath(), backup.string());
        if (c.bOldBackup) {
            EXPECT_EQ(ReadFile(backup), (Bytes{'o', 'l', 'd'}));
        }
        EXPECT_EQ(fs::is_directory(backup), c.bFolderInPlace);
        EXPECT_EQ(FolderEntries(dir.Path()), before); // no new file, no second name stays

        // Once the way is clear the next save keeps its backup again.
        if (c.bFolderInPlace) {
            fs::remove(backup);
        }
        ASSERT_TRUE(file.Save());
        EXPECT_FALSE(file.GetBackupFailure().IsFailure());
        EXPECT_TRUE(file.GetBackupPath().empty());
        EXPECT_EQ(ModeOf(backup), 0600u);
    }
}

// The backup is private (0600) whatever the store's mode, from the moment it has its name:
// never a second name of a store others may read, and never made private only afterwards
// (a chmod that fails, or a kill before it, would leave it open).
TEST(PasswordFile, BackupIsPrivateWhateverTheStoresMode) {
    for (const unsigned nMode : {0600u, 0640u, 0644u, 0666u}) {
        SCOPED_TRACE(nMode);
        CTempDir dir;
        const fs::path path = dir.Path() / "default.dat";
        const fs::path backup = dir.Path() / "default.dat.bak";
        WriteFile(path, Example());
        ASSERT_EQ(::chmod(path.c_str(), nMode), 0);
        CPasswordFile file;
        file.m_strPath = path.string();
        ASSERT_TRUE(file.Load());
        file.m_data.AddItem(MakeItem(file.m_data.GetNewItemID(), 0, u"new"));
        const mode_t oldMask = ::umask(0);
        bool bSaved;
        {
            CFaultyFileCalls faults;
            faults.AddFault({EOp::Chmod, EPERM, 0});
            bSaved = file.Save();
        }
        ::umask(oldMask);
        ASSERT_TRUE(bSaved) << file.GetLastFailure().Describe();
        EXPECT_EQ(ModeOf(backup), 0600u);
        EXPECT_EQ(ModeOf(path), nMode);
        EXPECT_EQ(ReadFile(backup), Example());
        struct stat stStore {
        }, stBackup{};
        ASSERT_EQ(::stat(path.c_str(), &stStore), 0);
        ASSERT_EQ(::stat(backup.c_str(), &stBackup), 0);
        EXPECT_EQ(stBackup.st_nlink, 1u);
        EXPECT_NE(stStore.st_ino, stBackup.st_ino);
    }
}

// The damaged store's message names its backup: found beside the file a link names, and
// only when it is a file.
TEST(PasswordFile, FindBackupNamesARegularBackupBesideTheTarget) {
    CTempDir dir;
    fs::create_directory(dir.Path() / "synced");
    const fs::path real = dir.Path() / "synced" / "store.dat";
    const fs::path link = dir.Path() / "default.dat";
    fs::create_symlink("synced/store.dat", link);
    CPasswordFile file;
    file.m_strPath = link.string();
    EXPECT_EQ(file.FindBackup(), "");
    fs::create_directory(dir.Path() / "synced" / "store.dat.bak");
    EXPECT_EQ(file.FindBackup(), "");
    fs::remove(dir.Path() / "synced" / "store.dat.bak");
    WriteFile(dir.Path() / "synced" / "store.dat.bak", Example());
    EXPECT_EQ(file.FindBackup(), real.string() + ".bak");
    EXPECT_EQ(file.GetTargetPath(), real.string());
}
