// The store's save against another writer's file and a folder that refuses new files: a
// store that appeared after this run could not create one is another writer's and is kept
// as a conflict copy; a conflict copy that cannot be written stops the save (the other
// writer's store stays); a sealed store's recovery copy is sealed too.
#include "sealedtesthelpers.h"
#include "storetesthelpers.h"

#include "../support/faultyfilecalls.h"
#include "../support/filemode.h"
#include "seal/sealedheader.h"
#include "store/passwordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using EOp = CFaultyFileCalls::EOp;
using EOn = CFaultyFileCalls::EOn;
using EKind = CStoreFailure::EKind;

constexpr std::time_t kSaveTime = 1700000000;

std::string Stamped(const std::string& strPrefix) {
    std::tm tm{};
    const std::time_t t = kSaveTime;
    ::localtime_r(&t, &tm);
    char sz[32];
    std::strftime(sz, sizeof(sz), "%Y%m%d-%H%M%S", &tm);
    return strPrefix + sz;
}

// A store of one item of that name.
Bytes StoreOf(const std::u16string& strName) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    AddItem(data, AddGroup(data, u"G"), strName);
    return WriteToBytes(data);
}

bool HasConflictCopy(const fs::path& dir) {
    const std::vector<std::string> entries = FolderEntries(dir);
    return std::any_of(entries.begin(), entries.end(), [](const std::string& str) {
        return str.find(".conflict-") != std::string::npos;
    });
}

// The run found no store and could not make one (its folder was missing); another writer
// then made the folder and saved its store there. That store is not this run's to replace
// unseen: it is kept as a conflict copy first. A path that stayed empty is simply created.
TEST(OtherWriters, StoreThatAppearedAfterAFailedCreateIsKeptAsAConflictCopy) {
    for (const bool bOtherWrote : {true, false}) {
        SCOPED_TRACE(bOtherWrote ? "another writer saved meanwhile" : "nobody did");
        CTempDir dir;
        const fs::path folder = dir.Path() / "synced";
        const fs::path path = folder / "default.dat";
        CPasswordFile file;
        file.m_strPath = path.string();
        file.SetClock([] { return kSaveTime; });
        ASSERT_FALSE(file.Load());
        ASSERT_EQ(file.GetLastFailure().m_eKind, EKind::CannotCreate);
        AddItem(file.m_data, AddGroup(file.m_data, u"Mine"), u"ours");

        fs::create_directory(folder);
        const Bytes theirs = StoreOf(u"theirs");
        if (bOtherWrote) {
            WriteFile(path, theirs);
        }
        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
        EXPECT_EQ(ReadFile(path), WriteToBytes(file.m_data));
        const std::string strConflict = Stamped("default.dat.conflict-");
        if (bOtherWrote) {
            EXPECT_EQ(file.GetConflictCopyPath(), (folder / strConflict).string());
            EXPECT_EQ(ReadFile(folder / strConflict), theirs);
        } else {
            EXPECT_TRUE(file.GetConflictCopyPath().empty());
            EXPECT_FALSE(HasConflictCopy(folder));
        }
        // The next save replaces the run's own file without another copy.
        AddItem(file.m_data, 1, u"ours again");
        ASSERT_TRUE(file.Save());
        EXPECT_TRUE(file.GetConflictCopyPath().empty());
        EXPECT_EQ(ReadFile(path), WriteToBytes(file.m_data));
    }
}

// Each step of writing the conflict copy may fail: the save is then refused and says so,
// the other writer's store stays where it is, no half copy and no new file is left, and a
// later save (the fault gone) keeps the copy and replaces the store.
TEST(OtherWriters, ConflictCopyThatCannotBeWrittenStopsTheSave) {
    const struct {
        const char* pszWhat;
        std::function<void(CFaultyFileCalls&, std::size_t nOurBytes)> arm;
    } cases[] = {
        {"its new file cannot be made",
         [](CFaultyFileCalls& f, std::size_t) {
             f.AddFault({EOp::MakeTemp, ENOSPC, 2});
         }},
        {"its content cannot be written",
         [](CFaultyFileCalls& f, std::size_t nOurBytes) { f.FailWritesAfter(nOurBytes, ENOSPC); }},
        {"it cannot be synced",
         [](CFaultyFileCalls& f, std::size_t) {
             f.AddFault({EOp::Fsync, EIO, 1, EOn::File});
         }},
        {"it cannot be closed",
         [](CFaultyFileCalls& f, std::size_t) {
             f.AddFault({EOp::Close, EIO, 1, EOn::File});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CTempDir dir;
        const fs::path path = dir.Path() / "default.dat";
        WriteFile(path, StoreOf(u"loaded"));
        CPasswordFile file;
        file.m_strPath = path.string();
        file.SetClock([] { return kSaveTime; });
        ASSERT_TRUE(file.Load());
        AddItem(file.m_data, 1, u"ours");
        const Bytes theirs = StoreOf(u"theirs, saved meanwhile");
        WriteFile(path, theirs);
        {
            CFaultyFileCalls faults;
            c.arm(faults, WriteToBytes(file.m_data).size());
            EXPECT_FALSE(file.Save()) << "reported as saved";
        }
        EXPECT_EQ(file.GetLastFailure().m_eKind, EKind::CannotKeepConflict)
            << file.GetLastFailure().Describe();
        EXPECT_TRUE(file.GetConflictCopyPath().empty());
        EXPECT_EQ(ReadFile(path), theirs) << "the other writer's store is lost";
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"default.dat"});

        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
        const fs::path conflict = dir.Path() / Stamped("default.dat.conflict-");
        EXPECT_EQ(file.GetConflictCopyPath(), conflict.string());
        EXPECT_EQ(ReadFile(conflict), theirs);
        EXPECT_EQ(ReadFile(path), WriteToBytes(file.m_data));
    }
}

// The store's folder takes no new file (here the system refuses the new file beside the
// store): the save goes to a recovery copy in the user's data folder, which for a sealed
// store is sealed under the store's key and holds the session's data; the store is left
// as it was.
TEST(OtherWriters, SealedStoresRecoveryCopyIsSealed) {
    CTempDir dir;
    const fs::path folder = dir.Path() / "store";
    fs::create_directory(folder);
    const fs::path path = folder / "default.dat";
    const fs::path recovery = dir.Path() / "data" / "quillet";
    constexpr std::u16string_view kKey = u"recovery key \u3042";
    {
        CPasswordFile file;
        file.m_strPath = path.string();
        file.m_data.m_tCreated = 1700000000;
        AddItem(file.m_data, AddGroup(file.m_data, u"G"), u"before");
        ASSERT_TRUE(file.EnableSealing(kKey, CheapSealParams()));
        ASSERT_TRUE(file.SaveNew());
    }
    const Bytes before = ReadFile(path);
    ASSERT_TRUE(CSealedHeader::IsSealed(before.data(), before.size()));

    CPasswordFile file;
    file.m_strPath = path.string();
    file.SetRecoveryFolder(recovery.string());
    file.SetClock([] { return kSaveTime; });
    ASSERT_FALSE(file.Load());
    ASSERT_TRUE(file.IsKeyNeeded());
    ASSERT_EQ(file.OpenSealed(kKey), CPasswordFile::EOpen::Opened);
    AddItem(file.m_data, 1, u"secret site name");
    {
        CFaultyFileCalls faults;
        faults.AddFault({EOp::MakeTemp, EACCES, 0, EOn::Any, path.string()});
        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    }
    EXPECT_EQ(ReadFile(path), before);
    ASSERT_FALSE(file.GetRecoveryCopyPath().empty());
    EXPECT_EQ(fs::path(file.GetRecoveryCopyPath()).parent_path(), recovery);
    EXPECT_EQ(ModeOf(file.GetRecoveryCopyPath()), 0600u);
    const Bytes copy = ReadFile(file.GetRecoveryCopyPath());
    ASSERT_TRUE(CSealedHeader::IsSealed(copy.data(), copy.size())) << "written plain";
    // The item's name as the plain store holds it (UTF-16, low byte first) is nowhere in it.
    std::string strName;
    for (const char16_t ch : std::u16string_view(u"secret site name")) {
        strName += static_cast<char>(ch & 0xFF);
        strName += static_cast<char>(ch >> 8);
    }
    EXPECT_EQ(std::string(copy.begin(), copy.end()).find(strName), std::string::npos);
    EXPECT_EQ(UnsealBytes(copy, kKey), WriteToBytes(file.m_data));
}

} // namespace
