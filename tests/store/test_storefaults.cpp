// The store's save under failing system calls: every failure point leaves the old store
// and its backup as they were (byte for byte), leaves no new file, is reported with the
// step and the system's reason, and a later save succeeds.
#include "sealedtesthelpers.h"
#include "storetesthelpers.h"

#include "../support/childprocess.h"
#include "../support/faultyfilecalls.h"
#include "../support/filemode.h"
#include "platform/atomicfile.h"
#include "store/passwordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using EOp = CFaultyFileCalls::EOp;
using EOn = CFaultyFileCalls::EOn;
using EKind = CStoreFailure::EKind;

// A store large enough that its save takes several writes of the archive's buffer.
CPasswordData BigStore(const std::u16string& strTag) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    const int nGroup = AddGroup(data, u"Group " + strTag);
    for (int i = 0; i < 60; ++i) {
        AddItem(data, nGroup,
                strTag + u" item " + std::u16string(1, static_cast<char16_t>(u'A' + i)),
                [&](CPasswordItem& item) { item.m_strDescription = std::u16string(40, u'd'); });
    }
    return data;
}

// The size of the file that the failing saves write.
const std::size_t kStoreBytes = [] {
    CPasswordData data = BigStore(u"new");
    return WriteToBytes(data).size();
}();

// What a failure point does to the files.
enum class EAfter {
    OldKept, // the save failed before the store was replaced: store and backup as they were
    // The store was replaced, then the folder could not be synced: saved, and told that it
    // may not be on disk yet (GetDurabilityFailure), never "not saved".
    NewInPlace,
    SavedFully, // the save succeeded all the same
};

struct SFaultCase {
    const char* pszName;
    std::function<void(CFaultyFileCalls&)> arm;
    EAfter eAfter;
    EKind eKind;
    int nErrno;
};

std::string CaseName(const ::testing::TestParamInfo<SFaultCase>& param) {
    return param.param.pszName;
}

const SFaultCase kFaultCases[] = {
    {"CreateFailsNoSpace",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::MakeTemp, ENOSPC});
     },
     EAfter::OldKept, EKind::CannotCreate, ENOSPC},
    {"CreateFailsIoError",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::MakeTemp, EIO});
     },
     EAfter::OldKept, EKind::CannotCreate, EIO},
    {"ModeCannotBeSet",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Fchmod, EPERM});
     },
     EAfter::OldKept, EKind::CannotSetAttributes, EPERM},
    {"FirstWriteFailsNoSpace", [](CFaultyFileCalls& f) { f.FailWritesAfter(0, ENOSPC); },
     EAfter::OldKept, EKind::CannotWrite, ENOSPC},
    {"DiskFullInsideTheFirstBuffer", [](CFaultyFileCalls& f) { f.FailWritesAfter(100, ENOSPC); },
     EAfter::OldKept, EKind::CannotWrite, ENOSPC},
    {"DiskFullAtABufferBoundary", [](CFaultyFileCalls& f) { f.FailWritesAfter(4096, ENOSPC); },
     EAfter::OldKept, EKind::CannotWrite, ENOSPC},
    {"IoErrorLaterInTheFile", [](CFaultyFileCalls& f) { f.FailWritesAfter(9000, EIO); },
     EAfter::OldKept, EKind::CannotWrite, EIO},
    {"QuotaExceededAtTheLastByte",
     [](CFaultyFileCalls& f) { f.FailWritesAfter(kStoreBytes - 1, EDQUOT); }, EAfter::OldKept,
     EKind::CannotWrite, EDQUOT},
    {"FsyncOfTheNewFileFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Fsync, EIO, 1, EOn::File});
     },
     EAfter::OldKept, EKind::CannotWrite, EIO},
    {"CloseOfTheNewFileFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Close, EIO, 1, EOn::File});
     },
     EAfter::OldKept, EKind::CannotWrite, EIO},
    {"StoreCannotBeReplaced",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Rename, EIO, 2});
     },
     EAfter::OldKept, EKind::CannotReplace, EIO},
    {"FolderCannotBeOpenedToSync",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Open, EMFILE, 1, EOn::Folder});
     },
     EAfter::NewInPlace, EKind::CannotSyncFolder, EMFILE},
    {"FolderFsyncFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Fsync, EIO, 1, EOn::Folder});
     },
     EAfter::NewInPlace, EKind::CannotSyncFolder, EIO},
    // Not failures: a file system that cannot sync folders, writes cut short, a chmod
    // that would fail (the backup is private from the start). A backup that cannot be kept
    // is no failure either: see BackupThatCannotBeKeptDoesNotStopTheSave.
    {"FolderFsyncNotSupported",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Fsync, EINVAL, 1, EOn::Folder});
     },
     EAfter::SavedFully, EKind::None, 0},
    {"ShortWrites", [](CFaultyFileCalls& f) { f.LimitEachWrite(1000); }, EAfter::SavedFully,
     EKind::None, 0},
    {"BackupModeCannotBeSet",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Chmod, EPERM});
     },
     EAfter::SavedFully, EKind::None, 0},
};

class StoreSaveFault : public ::testing::TestWithParam<SFaultCase> {
protected:
    void SetUp() override {
        m_path = m_dir.Path() / "default.dat";
        m_backup = m_dir.Path() / "default.dat.bak";
    }

    CTempDir m_dir;
    fs::path m_path;
    fs::path m_backup;
};

} // namespace

TEST_P(StoreSaveFault, OldStoreAndBackupAreKeptAndTheReasonReported) {
    const SFaultCase& c = GetParam();
    CPasswordData older = BigStore(u"older");
    CPasswordData old = BigStore(u"old");
    const Bytes olderBytes = WriteToBytes(older);
    const Bytes oldBytes = WriteToBytes(old);
    for (const bool bWithBackup : {false, true}) {
        SCOPED_TRACE(bWithBackup ? "a backup exists" : "no backup yet");
        fs::remove(m_backup);
        WriteFile(m_path, oldBytes);
        ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0); // so that the new file's mode is set
        if (bWithBackup) {
            WriteFile(m_backup, olderBytes);
            ASSERT_EQ(::chmod(m_backup.c_str(), 0600), 0);
        }
        const std::vector<std::string> entriesBefore = FolderEntries(m_dir.Path());

        CPasswordFile file;
        file.m_strPath = m_path.string();
        ASSERT_TRUE(file.Load());
        file.m_data = BigStore(u"new");
        const Bytes newBytes = WriteToBytes(file.m_data);
        ASSERT_GE(newBytes.size(), kStoreBytes);
        bool bSaved;
        {
            CFaultyFileCalls faults;
            c.arm(faults);
            bSaved = file.Save();
        }
        const CStoreFailure& failure =
            c.eAfter == EAfter::NewInPlace ? file.GetDurabilityFailure() : file.GetLastFailure();
        switch (c.eAfter) {
        case EAfter::OldKept:
            EXPECT_FALSE(bSaved);
            EXPECT_EQ(ReadFile(m_path), oldBytes);
            EXPECT_EQ(ModeOf(m_path), 0640u);
            if (bWithBackup) {
                EXPECT_EQ(ReadFile(m_backup), olderBytes);
            } else {
                EXPECT_FALSE(fs::exists(m_backup));
            }
            break;
        case EAfter::NewInPlace:
            // The store was replaced before the folder failed: the new content and the
            // backup are there, and the save says so.
            EXPECT_TRUE(bSaved) << file.GetLastFailure().Describe();
            EXPECT_FALSE(file.GetLastFailure().IsFailure());
            EXPECT_EQ(ReadFile(m_path), newBytes);
            EXPECT_EQ(ReadFile(m_backup), oldBytes);
            EXPECT_NE(failure.Describe().find("folder"), std::string::npos) << failure.Describe();
            break;
        case EAfter::SavedFully:
            EXPECT_TRUE(bSaved) << failure.Describe();
            EXPECT_FALSE(file.GetDurabilityFailure().IsFailure());
            EXPECT_EQ(ReadFile(m_path), newBytes);
            EXPECT_EQ(ReadFile(m_backup), oldBytes);
            break;
        }
        EXPECT_EQ(failure.m_eKind, c.eKind) << failure.Describe();
        if (c.nErrno != 0) {
            EXPECT_EQ(failure.m_strSystemError, std::strerror(c.nErrno));
            EXPECT_NE(failure.Describe().find(std::strerror(c.nErrno)), std::string::npos);
        }
        // No new file and no second name of a file stays beside the store.
        std::vector<std::string> expected = entriesBefore;
        if (c.eAfter != EAfter::OldKept && !bWithBackup) {
            expected.push_back("default.dat.bak");
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(FolderEntries(m_dir.Path()), expected);

        // Nothing stuck: the next save goes through and keeps what the store held.
        const Bytes storedBytes = ReadFile(m_path);
        file.m_data = BigStore(u"later");
        ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
        EXPECT_EQ(ReadFile(m_path), WriteToBytes(file.m_data));
        EXPECT_EQ(ReadFile(m_backup), storedBytes);
        EXPECT_EQ(ModeOf(m_path), 0640u);
        EXPECT_EQ(ModeOf(m_backup), 0600u);
    }
}

INSTANTIATE_TEST_SUITE_P(FailurePoints, StoreSaveFault, ::testing::ValuesIn(kFaultCases), CaseName);

// A first start whose new empty store cannot be finished (its write, its sync or its
// close fails) reports the failure and leaves no file behind, so that the next start makes
// the store afresh instead of refusing a half-made one.
TEST(StoreCreateFault, UnfinishedNewStoreLeavesNoFileAndTheNextStartMakesIt) {
    const struct {
        const char* pszName;
        std::function<void(CFaultyFileCalls&)> arm;
        int nErrno;
    } cases[] = {
        {"write fails", [](CFaultyFileCalls& f) { f.FailWritesAfter(0, ENOSPC); }, ENOSPC},
        {"sync fails",
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::Fsync, EIO, 1, EOn::File});
         },
         EIO},
        {"close fails",
         [](CFaultyFileCalls& f) {
             f.AddFault({EOp::Close, EIO, 1, EOn::File});
         },
         EIO},
    };
    CPasswordData empty;
    empty.m_tCreated = 1700000000;
    const Bytes emptyBytes = WriteToBytes(empty);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDir dir;
        const fs::path path = dir.Path() / "default.dat";
        CPasswordFile first;
        first.m_strPath = path.string();
        first.m_data.m_tCreated = 1700000000;
        bool bLoaded;
        {
            CFaultyFileCalls faults;
            c.arm(faults);
            bLoaded = first.Load();
        }
        EXPECT_FALSE(bLoaded);
        const CStoreFailure& failure = first.GetLastFailure();
        EXPECT_EQ(failure.m_eKind, EKind::CannotWrite) << failure.Describe();
        EXPECT_EQ(failure.m_strSystemError, std::strerror(c.nErrno));
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{});

        CPasswordFile next;
        next.m_strPath = path.string();
        next.m_data.m_tCreated = 1700000000;
        ASSERT_TRUE(next.Load()) << next.GetLastFailure().Describe();
        EXPECT_EQ(ReadFile(path), emptyBytes);
        EXPECT_EQ(ModeOf(path), 0600u);
    }
}

// The same failure points over the save of a sealed store, and write failures inside its
// later chunks: the old sealed file and its sealed backup stay byte for byte, and both
// still open under the key; the next save seals again.
namespace {

constexpr std::u16string_view kSealKey = u"fault key";

// A store of several 64 KiB chunks once sealed.
CPasswordData SealedSizedStore(const std::u16string& strTag) {
    CPasswordData data = BigStore(strTag);
    const int nGroup = AddGroup(data, u"More " + strTag);
    for (int i = 0; i < 300; ++i) {
        AddItem(data, nGroup,
                strTag + u" more " + std::u16string(1, static_cast<char16_t>(0x3042 + i)),
                [&](CPasswordItem& item) { item.m_strDescription = std::u16string(300, u'e'); });
    }
    return data;
}

const SFaultCase kSealedOnlyCases[] = {
    {"DiskFullAfterTheHeader", [](CFaultyFileCalls& f) { f.FailWritesAfter(72, ENOSPC); },
     EAfter::OldKept, EKind::CannotWrite, ENOSPC},
    {"DiskFullInTheSecondChunk",
     [](CFaultyFileCalls& f) { f.FailWritesAfter(72 + 65553 + 1000, ENOSPC); }, EAfter::OldKept,
     EKind::CannotWrite, ENOSPC},
    {"IoErrorAtTheThirdChunk", [](CFaultyFileCalls& f) { f.FailWritesAfter(72 + 2 * 65553, EIO); },
     EAfter::OldKept, EKind::CannotWrite, EIO},
    {"ShortWritesAcrossChunks", [](CFaultyFileCalls& f) { f.LimitEachWrite(7000); },
     EAfter::SavedFully, EKind::None, 0},
};

std::vector<SFaultCase> SealedFaultCases() {
    std::vector<SFaultCase> cases(std::begin(kFaultCases), std::end(kFaultCases));
    cases.insert(cases.end(), std::begin(kSealedOnlyCases), std::end(kSealedOnlyCases));
    return cases;
}

class SealedStoreSaveFault : public StoreSaveFault {};

} // namespace

TEST_P(SealedStoreSaveFault, OldSealedStoreAndBackupAreKeptAndTheReasonReported) {
    const SFaultCase& c = GetParam();
    // The older and old sealed stores, as two saves of one run leave them.
    Bytes olderSealed, oldSealed;
    {
        CPasswordFile first;
        first.m_strPath = m_path.string();
        first.m_data = SealedSizedStore(u"older");
        ASSERT_TRUE(first.EnableSealing(kSealKey, CheapSealParams()));
        ASSERT_TRUE(first.Save());
        olderSealed = ReadFile(m_path);
        first.m_data = SealedSizedStore(u"old");
        ASSERT_TRUE(first.Save());
        oldSealed = ReadFile(m_path);
        ASSERT_EQ(ReadFile(m_backup), olderSealed);
        ASSERT_GT(oldSealed.size(), 72u + 3 * 65553);
    }
    ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
    const std::vector<std::string> entriesBefore = FolderEntries(m_dir.Path());

    CPasswordFile file;
    file.m_strPath = m_path.string();
    file.SetNewSealParams([] { return CheapSealParams(); });
    ASSERT_FALSE(file.Load());
    ASSERT_EQ(file.OpenSealed(kSealKey), CPasswordFile::EOpen::Opened);
    file.m_data = SealedSizedStore(u"new");
    const Bytes newPlain = WriteToBytes(file.m_data);
    bool bSaved;
    {
        CFaultyFileCalls faults;
        c.arm(faults);
        bSaved = file.Save();
    }
    const CStoreFailure& failure =
        c.eAfter == EAfter::NewInPlace ? file.GetDurabilityFailure() : file.GetLastFailure();
    switch (c.eAfter) {
    case EAfter::OldKept:
        EXPECT_FALSE(bSaved);
        EXPECT_EQ(ReadFile(m_path), oldSealed);
        EXPECT_EQ(ReadFile(m_backup), olderSealed);
        EXPECT_EQ(ModeOf(m_path), 0640u);
        EXPECT_EQ(FolderEntries(m_dir.Path()), entriesBefore);
        break;
    case EAfter::NewInPlace:
        EXPECT_TRUE(bSaved) << file.GetLastFailure().Describe();
        EXPECT_EQ(UnsealBytes(ReadFile(m_path), kSealKey), newPlain);
        EXPECT_EQ(ReadFile(m_backup), oldSealed);
        break;
    case EAfter::SavedFully:
        EXPECT_TRUE(bSaved) << failure.Describe();
        EXPECT_EQ(UnsealBytes(ReadFile(m_path), kSealKey), newPlain);
        EXPECT_EQ(ReadFile(m_backup), oldSealed);
        break;
    }
    EXPECT_EQ(failure.m_eKind, c.eKind) << failure.Describe();
    if (c.nErrno != 0) {
        EXPECT_EQ(failure.m_strSystemError, std::strerror(c.nErrno));
    }
    // Whatever the store holds opens whole under the key, and the next save seals it.
    EXPECT_FALSE(UnsealBytes(ReadFile(m_path), kSealKey).empty());
    const Bytes storedBytes = ReadFile(m_path);
    file.m_data = SealedSizedStore(u"later");
    ASSERT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    EXPECT_EQ(UnsealBytes(ReadFile(m_path), kSealKey), WriteToBytes(file.m_data));
    EXPECT_EQ(ReadFile(m_backup), storedBytes);
    EXPECT_EQ(ModeOf(m_backup), 0600u);
}

INSTANTIATE_TEST_SUITE_P(FailurePoints, SealedStoreSaveFault,
                         ::testing::ValuesIn(SealedFaultCases()), CaseName);

namespace {

// The calls of a save, writes left out, with the store's folder in place of its path.
struct SSaveCalls {
    std::vector<std::string> m_sequence;
    std::vector<std::string> m_renames; // "from -> to", relative to the folder
    bool m_bWritesBeforeSync = true;    // every write came before the first fsync
};

SSaveCalls SaveAndRecord(CPasswordFile& file, const fs::path& dir) {
    CFaultyFileCalls calls;
    EXPECT_TRUE(file.Save()) << file.GetLastFailure().Describe();
    SSaveCalls result;
    result.m_sequence = calls.Sequence();
    bool bSynced = false;
    for (const CFaultyFileCalls::SCall& call : calls.GetCalls()) {
        if (call.m_eOp == EOp::Fsync) {
            bSynced = true;
        } else if (call.m_eOp == EOp::Write && bSynced) {
            result.m_bWritesBeforeSync = false;
        } else if (call.m_eOp == EOp::Rename) {
            std::string str = call.m_strPath;
            const std::string strDir = dir.string() + "/";
            for (std::size_t n; (n = str.find(strDir)) != std::string::npos;) {
                str.erase(n, strDir.size());
            }
            // The six random characters of a new name.
            const std::size_t nTmp = str.find(".tmp-");
            if (nTmp != std::string::npos) {
                str.replace(nTmp + 5, 6, "XXXXXX");
            }
            result.m_renames.push_back(str);
        }
    }
    return result;
}

} // namespace

// The new file reaches the disk before it replaces the store, and the folder's new entry
// after: a save without either fsync would look the same until the power fails.
TEST(StoreSaveCalls, NewFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    CPasswordFile file;
    file.m_strPath = path.string();
    file.m_data = BigStore(u"first");

    // The first save: nothing to replace, nothing to keep. The folder's lock comes first,
    // before the store is looked at.
    SSaveCalls calls = SaveAndRecord(file, dir.Path());
    EXPECT_EQ(calls.m_sequence,
              (std::vector<std::string>{"flock folder", "maketemp", "fsync file", "close file",
                                        "rename", "open folder", "fsync folder", "close folder"}));
    EXPECT_EQ(calls.m_renames, std::vector<std::string>{"default.dat.tmp-XXXXXX -> default.dat"});
    EXPECT_TRUE(calls.m_bWritesBeforeSync);

    // The second: the store becomes the backup before the new file takes its place.
    file.m_data = BigStore(u"second");
    calls = SaveAndRecord(file, dir.Path());
    EXPECT_EQ(calls.m_sequence,
              (std::vector<std::string>{"flock folder", "maketemp", "fsync file", "close file",
                                        "link", "rename", "rename", "open folder", "fsync folder",
                                        "close folder"}));
    EXPECT_EQ(calls.m_renames,
              (std::vector<std::string>{"default.dat.tmp-XXXXXX -> default.dat.bak",
                                        "default.dat.tmp-XXXXXX -> default.dat"}));
    EXPECT_TRUE(calls.m_bWritesBeforeSync);

    // The third also keeps the backup it replaces until the store is replaced.
    file.m_data = BigStore(u"third");
    calls = SaveAndRecord(file, dir.Path());
    EXPECT_EQ(calls.m_sequence,
              (std::vector<std::string>{"flock folder", "maketemp", "fsync file", "close file",
                                        "link", "link", "rename", "rename", "unlink", "open folder",
                                        "fsync folder", "close folder"}));
    EXPECT_TRUE(calls.m_bWritesBeforeSync);
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"default.dat", "default.dat.bak"}));
}

// A folder that takes no new file never has the store opened for writing: the save goes
// to a recovery copy, written and synced as a new store is, and a failing step of it is
// reported with the store left as it was and nothing left in the data folder.
TEST(StoreSaveCalls, RefusedFolderNeverHasTheStoreWrittenAndItsCopysFailuresAreReported) {
    CTempDir dir;
    const fs::path folder = dir.Path() / "store";
    const fs::path path = folder / "default.dat";
    const fs::path data = dir.Path() / "data";
    fs::create_directory(folder);
    fs::create_directory(data);
    CPasswordData big = BigStore(u"a longer old store");
    const Bytes oldBytes = WriteToBytes(big);
    WriteFile(path, oldBytes);
    for (const fs::path& p : {dir.Path(), folder, path, data}) {
        ASSERT_TRUE(GiveToChild(p.c_str()));
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    const SChildResult result = RunInChild(
        [&] {
            CPasswordFile file;
            file.m_strPath = path.string();
            file.SetRecoveryFolder((data / "quillet").string());
            if (!file.Load()) {
                return 1;
            }
            for (const EOp eOp : {EOp::Fsync, EOp::Close}) {
                file.m_data = BigStore(u"new");
                CFaultyFileCalls calls;
                calls.AddFault({eOp, EIO, 1, EOn::File});
                if (file.Save() || file.GetLastFailure().m_eKind != EKind::CannotWrite ||
                    file.GetLastFailure().m_strSystemError != std::strerror(EIO)) {
                    return 2;
                }
                if (!FolderEntries(data / "quillet").empty()) {
                    return 3;
                }
            }
            CFaultyFileCalls calls;
            if (!file.Save()) {
                return 4;
            }
            const std::vector<std::string> expected = {"flock folder", "maketemp",    "maketemp",
                                                       "fsync file",   "close file",  "open folder",
                                                       "fsync folder", "close folder"};
            if (calls.Sequence() != expected ||
                calls.GetCalls()[2].m_strPath.find((data / "quillet").string()) != 0) {
                return 5;
            }
            return 0;
        },
        true);
    ::chmod(folder.c_str(), 0700);
    if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_TRUE(result.m_bExited) << "killed by signal " << result.m_nCode;
    EXPECT_EQ(result.m_nCode, 0) << "check " << result.m_nCode << " failed in the child";
    EXPECT_EQ(ReadFile(path), oldBytes);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"default.dat"});
    EXPECT_EQ(FolderEntries(data / "quillet").size(), 1u);
}

// Only a folder that refuses new files sends the save to the store itself: on a full disk
// writing in place would as likely fail part-way and leave the store damaged.
TEST(StoreSaveCalls, FullDiskNeverSendsTheSaveInPlace) {
    CTempDir dir;
    const fs::path path = dir.Path() / "default.dat";
    CPasswordData small = BigStore(u"s");
    const Bytes oldBytes = WriteToBytes(small);
    WriteFile(path, oldBytes);
    for (const int nErr : {ENOSPC, EDQUOT, EIO, EROFS, EMFILE}) {
        SCOPED_TRACE(nErr);
        CPasswordFile file;
        file.m_strPath = path.string();
        ASSERT_TRUE(file.Load());
        file.m_data = BigStore(u"a larger store that would not fit where the old one was");
        CFaultyFileCalls calls;
        calls.AddFault({EOp::MakeTemp, nErr});
        calls.FailWritesAfter(oldBytes.size() / 2, nErr);
        EXPECT_FALSE(file.Save());
        EXPECT_EQ(file.GetLastFailure().m_eKind, EKind::CannotCreate);
        EXPECT_EQ(ReadFile(path), oldBytes);
        EXPECT_EQ(calls.GetBytesWritten(), 0u);
    }
}
