// The settings file's save under failing system calls: it goes through the same replacing
// code as the store, so each failure point leaves the old file as it was, leaves no new
// file, reports the step and the system's reason, and a later save succeeds.
#include "platform/atomicfile.h"
#include "platform/profilefile.h"

#include "../support/faultyfilecalls.h"
#include "../support/tempdir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using EOp = CFaultyFileCalls::EOp;
using EOn = CFaultyFileCalls::EOn;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SSettingsFault {
    const char* pszName;
    std::function<void(CFaultyFileCalls&)> arm;
    // The new text is in place, the folder could not be synced after: written, and the
    // error says that its durability is unknown.
    bool bReplaced;
    const char* pszStep;
    int nErrno;
};

const SSettingsFault kSettingsFaults[] = {
    {"CreateFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::MakeTemp, ENOSPC});
     },
     false, "cannot create a new file beside it", ENOSPC},
    {"FirstWriteFails", [](CFaultyFileCalls& f) { f.FailWritesAfter(0, ENOSPC); }, false,
     "write failed", ENOSPC},
    {"DiskFullPartWay", [](CFaultyFileCalls& f) { f.FailWritesAfter(10, ENOSPC); }, false,
     "write failed", ENOSPC},
    {"IoErrorPartWay", [](CFaultyFileCalls& f) { f.FailWritesAfter(20, EIO); }, false,
     "write failed", EIO},
    {"WriteWritesNothing", [](CFaultyFileCalls& f) { f.LimitEachWrite(0); }, false, "write failed",
     EIO},
    {"FsyncFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Fsync, EIO, 1, EOn::File});
     },
     false, "fsync failed", EIO},
    {"CloseFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Close, EIO, 1, EOn::File});
     },
     false, "close failed", EIO},
    {"RenameFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Rename, EXDEV});
     },
     false, "cannot replace the file", EXDEV},
    {"FolderCannotBeOpened",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Open, EACCES, 1, EOn::Folder});
     },
     true, "cannot open the folder to sync it", EACCES},
    {"FolderFsyncFails",
     [](CFaultyFileCalls& f) {
         f.AddFault({EOp::Fsync, EIO, 1, EOn::Folder});
     },
     true, "folder fsync failed", EIO},
};

class SettingsFileFault : public ::testing::TestWithParam<SSettingsFault> {};

std::string SettingsFaultName(const ::testing::TestParamInfo<SSettingsFault>& param) {
    return param.param.pszName;
}

} // namespace

TEST_P(SettingsFileFault, OldFileIsKeptAndTheReasonReported) {
    const SSettingsFault& c = GetParam();
    CTempDir dir("quillet-settings-fault");
    const fs::path path = dir.Path() / "Quillet.ini";
    const std::string strOld = "; the user's own note\n[MainDialog]\nTopMost=0\n";
    std::ofstream(path, std::ios::binary) << strOld;

    CProfileFile profile;
    ASSERT_TRUE(profile.Read(path.string()));
    for (int i = 0; i < 20; ++i) {
        profile.SetInt("MainDialog", "Key" + std::to_string(i), i); // several writes' worth
    }
    bool bWritten;
    {
        CFaultyFileCalls faults;
        faults.LimitEachWrite(16); // a short count on each write: the loop goes on
        c.arm(faults);
        bWritten = profile.Write(path.string());
    }
    EXPECT_EQ(bWritten, c.bReplaced);
    EXPECT_EQ(profile.GetWriteFailure(), c.bReplaced ? CProfileFile::EWriteFailure::None
                                                     : CProfileFile::EWriteFailure::System);
    EXPECT_EQ(ReadText(path), c.bReplaced ? profile.ToText() : strOld);
    EXPECT_NE(profile.GetError().find(c.pszStep), std::string::npos) << profile.GetError();
    EXPECT_NE(profile.GetError().find(std::strerror(c.nErrno)), std::string::npos)
        << profile.GetError();
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Quillet.ini"});

    ASSERT_TRUE(profile.Write(path.string())) << profile.GetError();
    EXPECT_EQ(ReadText(path), profile.ToText());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Quillet.ini"});
}

INSTANTIATE_TEST_SUITE_P(FailurePoints, SettingsFileFault, ::testing::ValuesIn(kSettingsFaults),
                         SettingsFaultName);

TEST(SettingsFileCalls, NewTextIsSyncedBeforeTheRenameAndTheFolderAfter) {
    CTempDir dir("quillet-settings-calls");
    const fs::path path = dir.Path() / "Quillet.ini";
    std::ofstream(path, std::ios::binary) << "[S]\nK=1\n";
    CProfileFile profile;
    ASSERT_TRUE(profile.Read(path.string()));
    profile.SetInt("S", "K", 2);
    CFaultyFileCalls calls;
    ASSERT_TRUE(profile.Write(path.string())) << profile.GetError();
    // The new file takes the old one's mode (0644 here); the settings file keeps no
    // backup: the rename goes straight over it.
    EXPECT_EQ(calls.Sequence(),
              (std::vector<std::string>{"maketemp", "fchmod", "fsync file", "close file", "rename",
                                        "open folder", "fsync folder", "close folder"}));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Quillet.ini"});
}

// The backup of a replaced file: the file it replaces, mode 0600, beside the file itself.
class AtomicFileBackup : public ::testing::Test {
protected:
    bool Replace(const std::string& strText) {
        CAtomicFile file;
        if (!file.Open(m_target.string(), CAtomicFile::EPrevious::KeepAsBackup)) {
            m_strError = file.GetError();
            return false;
        }
        if (::write(file.GetFd(), strText.data(), strText.size()) !=
            static_cast<ssize_t>(strText.size())) {
            return false;
        }
        if (!file.Commit()) {
            m_strError = file.GetError();
            return false;
        }
        m_bBackupFailed = file.HasBackupFailed();
        m_nBackupErrno = file.GetBackupErrno();
        return true;
    }
    static unsigned Mode(const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

    CTempDir m_dir{"quillet-backup"};
    fs::path m_target = m_dir.Path() / "store.dat";
    fs::path m_backup = m_dir.Path() / "store.dat.bak";
    std::string m_strError;
    bool m_bBackupFailed = false;
    int m_nBackupErrno = 0;
};

TEST_F(AtomicFileBackup, EachReplaceKeepsTheFileItReplaces) {
    ASSERT_TRUE(Replace("first"));
    EXPECT_FALSE(fs::exists(m_backup)); // nothing was replaced
    ASSERT_EQ(::chmod(m_target.c_str(), 0644), 0);
    ASSERT_TRUE(Replace("second"));
    EXPECT_EQ(ReadText(m_target), "second");
    EXPECT_EQ(ReadText(m_backup), "first");
    EXPECT_EQ(Mode(m_target), 0644u);
    EXPECT_EQ(Mode(m_backup), 0600u); // private whatever the store's mode was
    ASSERT_TRUE(Replace("third"));
    EXPECT_EQ(ReadText(m_target), "third");
    EXPECT_EQ(ReadText(m_backup), "second");
    EXPECT_EQ(Mode(m_backup), 0600u);
    EXPECT_FALSE(fs::equivalent(m_target, m_backup));
    EXPECT_EQ(FolderEntries(m_dir.Path()),
              (std::vector<std::string>{"store.dat", "store.dat.bak"}));
    // Without the request, a replace leaves the backup alone.
    CAtomicFile plain;
    ASSERT_TRUE(plain.Open(m_target.string()));
    ASSERT_EQ(::write(plain.GetFd(), "4", 1), 1);
    ASSERT_TRUE(plain.Commit());
    EXPECT_EQ(ReadText(m_backup), "second");
}

// A folder in the backup's place is not replaced: the file is replaced all the same, and
// the backup is reported not kept. A link there is a name like any other: replaced, what
// it names left alone.
TEST_F(AtomicFileBackup, BackupPlaceHoldingAFolderOrALink) {
    ASSERT_TRUE(Replace("old"));
    EXPECT_FALSE(m_bBackupFailed);
    fs::create_directory(m_backup);
    std::ofstream(m_backup / "inside") << "keep";
    ASSERT_TRUE(Replace("new")) << m_strError;
    EXPECT_TRUE(m_bBackupFailed);
    EXPECT_EQ(m_nBackupErrno, 0);
    EXPECT_EQ(ReadText(m_target), "new");
    EXPECT_EQ(ReadText(m_backup / "inside"), "keep");
    EXPECT_EQ(FolderEntries(m_dir.Path()),
              (std::vector<std::string>{"store.dat", "store.dat.bak"}));
    ASSERT_TRUE(Replace("old"));

    fs::remove_all(m_backup);
    const fs::path elsewhere = m_dir.Path() / "elsewhere";
    std::ofstream(elsewhere) << "not ours";
    fs::create_symlink(elsewhere, m_backup);
    ASSERT_TRUE(Replace("new")) << m_strError;
    EXPECT_FALSE(m_bBackupFailed);
    EXPECT_FALSE(fs::is_symlink(m_backup));
    EXPECT_EQ(ReadText(m_backup), "old");
    EXPECT_EQ(ReadText(elsewhere), "not ours");
}

// A save killed after it made the backup and before it replaced the file leaves the backup
// as a second name of the file; the next replace keeps it as it is and leaves no new name.
TEST_F(AtomicFileBackup, BackupThatIsASecondNameOfTheFileIsKept) {
    ASSERT_TRUE(Replace("old"));
    ASSERT_EQ(::chmod(m_target.c_str(), 0640), 0);
    fs::create_hard_link(m_target, m_backup);
    ASSERT_TRUE(Replace("new")) << m_strError;
    EXPECT_EQ(ReadText(m_target), "new");
    EXPECT_EQ(ReadText(m_backup), "old");
    EXPECT_EQ(Mode(m_target), 0640u);
    EXPECT_EQ(Mode(m_backup), 0600u);
    EXPECT_EQ(FolderEntries(m_dir.Path()),
              (std::vector<std::string>{"store.dat", "store.dat.bak"}));
}
