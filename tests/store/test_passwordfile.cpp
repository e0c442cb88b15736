#include "storetesthelpers.h"

#include "store/passwordfile.h"
#include "store/storeexception.h"

#include <algorithm>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Only the named entries exist in the folder (no leftover new files).
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"default.dat"});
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
        {"empty file", {}, CStoreFailure::EKind::EndOfData},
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
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"default.dat"}) << c.pszName;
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
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::CannotOpen);
    EXPECT_TRUE(file.IsLoadFailed());
    EXPECT_FALSE(file.Save());
    EXPECT_TRUE(fs::is_directory(path));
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

TEST(PasswordFile, FailedReplaceLeavesTheOldContentAndNoNewFile) {
    // The rename fails when the store path is a folder that is not empty.
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    fs::create_directory(path);
    WriteFile(path / "keep", Example());
    CPasswordFile file; // never loaded: Save is allowed to try
    file.m_strPath = path.string();
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(file.GetLastFailure().m_eKind, CStoreFailure::EKind::CannotWrite);
    EXPECT_EQ(ReadFile(path / "keep"), Example());
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"default.dat"});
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
