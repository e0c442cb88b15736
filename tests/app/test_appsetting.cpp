#include "app/appsetting.h"
#include "app/settingstext.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include "../support/childprocess.h"
#include "../support/faultyfilecalls.h"
#include "../support/settingsfile.h"
#include "apptest.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <utility>

namespace {

const std::string kDefaultFile = DefaultSettingsText();

TEST(AppSetting, FirstRunWritesAllKeysInTableOrderWithDefaults) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    setting.Load();
    EXPECT_EQ(setting.TopMost, 1);
    EXPECT_EQ(setting.TaskBar, 0);
    EXPECT_EQ(setting.InitShow, 0);
    EXPECT_EQ(setting.HalfTone, 0);
    EXPECT_EQ(setting.Alfa, 0);
    EXPECT_EQ(setting.Shrink, 0);
    EXPECT_EQ(setting.Asked, 1);
    EXPECT_EQ(setting.DataType, 1);
    EXPECT_EQ(setting.ClipboardSeconds, 20);
    EXPECT_EQ(setting.IdleMinutes, 10);
    EXPECT_EQ(setting.LockOnSessionLock, 1);
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ReadTextFile(setting.m_strPath), kDefaultFile);
}

TEST(AppSetting, PartialFileKeepsItsValueAndGainsTheMissingKeys) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    WriteTextFile(setting.m_strPath, "[MainDialog]\nTopMost=0\n");
    setting.Load();
    EXPECT_EQ(setting.TopMost, 0);
    EXPECT_EQ(setting.Asked, 1);
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ReadTextFile(setting.m_strPath), DefaultSettingsText("[MainDialog]\nTopMost=0\n"));
}

TEST(AppSetting, ValuesWithoutBehaviourAndOutOfRangeValuesAreWrittenBackAsRead) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    WriteTextFile(setting.m_strPath, "[maindialog]\ninitshow=7\n[MAINDIALOGDEACTIVE]\nShrink=-2\n"
                                     "Alfa=300\n[hide]\nDataType=5 masked\n[Other]\nx=y\n");
    setting.Load();
    EXPECT_EQ(setting.InitShow, 7);
    EXPECT_EQ(setting.Shrink, -2);
    EXPECT_EQ(setting.Alfa, 300);
    EXPECT_EQ(setting.DataType, 5);
    ASSERT_TRUE(setting.Save());

    CAppSetting again;
    again.m_strPath = setting.m_strPath;
    again.Load();
    EXPECT_EQ(again.InitShow, 7);
    EXPECT_EQ(again.Shrink, -2);
    EXPECT_EQ(again.Alfa, 300);
    EXPECT_EQ(again.DataType, 5);
    const std::string strText = ReadTextFile(setting.m_strPath);
    EXPECT_NE(strText.find("[Other]\nx=y\n"), std::string::npos) << strText;
    // The key's line is replaced in place, inside its section.
    EXPECT_EQ(strText.find("[maindialog]\nInitShow=7\n"), 0u) << strText;
}

// The guards' numbers act within their ranges whatever the file holds, and are written
// back as read.
TEST(AppSetting, GuardValuesActInRangeAndAreWrittenBackAsRead) {
    struct SCase {
        const char* pszFile;
        int nClipboardRead, nIdleRead, nSessionRead;
        int nClipboardInEffect, nIdleInEffect;
        bool bSessionInEffect;
    };
    const SCase cases[] = {
        {"[Guards]\nClipboardSeconds=5\nIdleMinutes=1\nLockOnSessionLock=0\n", 5, 1, 0, 5, 1,
         false},
        {"[guards]\nclipboardseconds=0\nidleminutes=0\nlockonsessionlock=2\n", 0, 0, 2, 0, 0, true},
        {"[Guards]\nClipboardSeconds=-4\nIdleMinutes=-1\nLockOnSessionLock=-1\n", -4, -1, -1, 0, 0,
         true},
        {"[Guards]\nClipboardSeconds=99999\nIdleMinutes=100000\n", 99999, 100000, 1,
         CAppSetting::kMaxClipboardSeconds, CAppSetting::kMaxIdleMinutes, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszFile);
        CTempCurrentDir dir;
        CAppSetting setting;
        setting.m_strPath = (dir.Path() / "Quillet.ini").string();
        WriteTextFile(setting.m_strPath, c.pszFile);
        setting.Load();
        EXPECT_EQ(setting.ClipboardSeconds, c.nClipboardRead);
        EXPECT_EQ(setting.IdleMinutes, c.nIdleRead);
        EXPECT_EQ(setting.LockOnSessionLock, c.nSessionRead);
        EXPECT_EQ(setting.ClipboardSecondsInEffect(), c.nClipboardInEffect);
        EXPECT_EQ(setting.IdleMinutesInEffect(), c.nIdleInEffect);
        EXPECT_EQ(setting.LockOnSessionLockInEffect(), c.bSessionInEffect);
        ASSERT_TRUE(setting.Save());
        CAppSetting again;
        again.m_strPath = setting.m_strPath;
        again.Load();
        EXPECT_EQ(again.ClipboardSeconds, c.nClipboardRead);
        EXPECT_EQ(again.IdleMinutes, c.nIdleRead);
        EXPECT_EQ(again.LockOnSessionLock, c.nSessionRead);
    }
}

TEST(AppSetting, SaveReportsAFileThatCannotBeWritten) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "missing" / "Quillet.ini").string();
    setting.Load();
    EXPECT_FALSE(setting.Save());
}

namespace fs = std::filesystem;

// A folder that takes no new file, holding a settings file the user may write: the file is
// never written in place (a failure part-way would tear it) but left whole as it was, and
// the message says so with the system's reason. The same for a failing write of the new
// file: the old one stays whole and the reason is told.
TEST(AppSetting, FileInAFolderThatTakesNoNewFileIsLeftWholeAndTheReasonTold) {
    CTempDir dir;
    const fs::path ini = dir.Path() / "Quillet.ini";
    const std::string strOld = "[MainDialog]\nTopMost=0\n; a long line of the user's own\n";
    WriteTextFile(ini, strOld);
    ASSERT_TRUE(GiveToChild(dir.Path().c_str()));
    ASSERT_TRUE(GiveToChild(ini.c_str()));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    const SChildResult result = RunInChild(
        [&] {
            CAppSetting setting;
            setting.m_strPath = ini.string();
            if (!setting.Load()) {
                return 1;
            }
            setting.TaskBar = 1;
            if (setting.Save()) {
                return 2;
            }
            if (setting.GetSaveFailure() != CAppSetting::ESaveFailure::FolderRefusesNewFiles ||
                setting.GetSaveErrno() != EACCES) {
                return 3;
            }
            const QString strText = SettingsSaveFailedText(setting);
            const QString strReason = LoadString(IDS_SETTINGS_REASON_FOLDER_REFUSES)
                                          .arg(QString::fromLocal8Bit(std::strerror(EACCES)));
            return strText.contains(QString::fromStdString(ini.string())) &&
                           strText.endsWith(strReason)
                       ? 0
                       : 4;
        },
        true);
    ::chmod(dir.Path().c_str(), 0700);
    if (result.m_bExited && result.m_nCode == kChildCannotDropPrivileges) {
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_TRUE(result.m_bExited);
    EXPECT_EQ(result.m_nCode, 0) << "check " << result.m_nCode << " failed in the child";
    EXPECT_EQ(ReadTextFile(ini), strOld);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Quillet.ini"});

    CAppSetting setting;
    setting.m_strPath = ini.string();
    ASSERT_TRUE(setting.Load());
    setting.TaskBar = 1;
    {
        CFaultyFileCalls faults;
        faults.FailWritesAfter(5, ENOSPC);
        EXPECT_FALSE(setting.Save());
    }
    EXPECT_EQ(setting.GetSaveFailure(), CAppSetting::ESaveFailure::Write);
    EXPECT_EQ(ReadTextFile(ini), strOld);
    EXPECT_TRUE(SettingsSaveFailedText(setting).endsWith(
        LoadString(IDS_SETTINGS_REASON_WRITE).arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))))
        << SettingsSaveFailedText(setting).toStdString();
}

// The conflict copies beside a settings file, by name.
std::vector<std::string> ConflictCopies(const fs::path& dir) {
    std::vector<std::string> names;
    for (const std::string& strName : FolderEntries(dir)) {
        if (strName.rfind("Quillet.ini.conflict-", 0) == 0) {
            names.push_back(strName);
        }
    }
    return names;
}

// Another program puts its own settings file at the path, as a sync tool or an editor does:
// a new file renamed over the old one.
void ReplaceFromOutside(const fs::path& path, const std::string& strText) {
    WriteTextFile(path.string() + ".other", strText);
    fs::rename(path.string() + ".other", path);
}

// What stands at the path in place of a settings file is never read and never replaced
// during the run, whatever the run saves later, even when a settings file has appeared
// there meanwhile: the defaults are in effect.
TEST(AppSetting, FileNotReadAtStartUpIsLeftAloneForTheRun) {
    struct SCase {
        const char* pszName;
        std::function<void(const fs::path&)> make;
        const char* pszReason;
    };
    const std::string strBig = "[MainDialog]\nTopMost=0\n" + std::string(1 << 20, ';');
    const SCase cases[] = {
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "通常のファイルではありません"},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "通常のファイルではありません"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); },
         "通常のファイルではありません"},
        {"file over 1 MiB", [&](const fs::path& p) { WriteTextFile(p, strBig); },
         "1048576 バイトを超えています"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempCurrentDir dir;
        const fs::path ini = dir.Path() / "Quillet.ini";
        c.make(ini);
        CAppSetting setting;
        setting.m_strPath = ini.string();
        EXPECT_FALSE(setting.Load());
        EXPECT_EQ(setting.TopMost, 1);
        EXPECT_EQ(setting.Asked, 1);
        EXPECT_EQ(setting.DataType, 1);
        const QString strLine = SettingsNotReadText(setting);
        EXPECT_FALSE(strLine.contains('\n')) << strLine.toStdString();
        EXPECT_TRUE(strLine.contains(QString::fromStdString(ini.string())))
            << strLine.toStdString();
        EXPECT_TRUE(strLine.contains(QString::fromUtf8(c.pszReason))) << strLine.toStdString();

        const fs::file_status before = fs::symlink_status(ini);
        EXPECT_FALSE(setting.Save());
        EXPECT_EQ(setting.GetSaveFailure(), CAppSetting::ESaveFailure::NotLoaded);
        EXPECT_TRUE(SettingsSaveFailedText(setting).endsWith(LoadString(IDS_SETTINGS_LEFT_ALONE)));
        EXPECT_EQ(fs::symlink_status(ini).type(), before.type());
        if (fs::is_regular_file(ini)) {
            EXPECT_EQ(ReadTextFile(ini), strBig);
        }
        // A settings file that appears there later is left alone too.
        fs::remove(ini);
        WriteTextFile(ini, "[Other]\nx=1\n");
        EXPECT_FALSE(setting.Save());
        EXPECT_EQ(ReadTextFile(ini), "[Other]\nx=1\n");
        EXPECT_TRUE(ConflictCopies(dir.Path()).empty());
    }
}

// The settings dialog edits a copy; taking its values back keeps what this object knows
// of the file, which may have been saved meanwhile, so the next Save sees its own file.
TEST(AppSetting, CopyValuesFromTakesTheKeysAndKeepsTheFileState) {
    CTempCurrentDir dir;
    const fs::path ini = dir.Path() / "Quillet.ini";
    WriteTextFile(ini, "[MainDialog]\nTopMost=0\n[Update]\nHost=a.example\n");
    CAppSetting setting;
    setting.m_strPath = ini.string();
    ASSERT_TRUE(setting.Load());
    CAppSetting edited = setting;
    setting.Alfa = 5;
    ASSERT_TRUE(setting.Save()); // a write of this run after the copy was taken

    // Every key, each with a value of its own.
    const std::pair<int CAppSetting::*, int> values[] = {
        {&CAppSetting::TopMost, 2},
        {&CAppSetting::TaskBar, 3},
        {&CAppSetting::InitShow, 4},
        {&CAppSetting::HalfTone, 5},
        {&CAppSetting::Alfa, 6},
        {&CAppSetting::Shrink, 7},
        {&CAppSetting::Asked, 8},
        {&CAppSetting::DataType, 9},
        {&CAppSetting::ClipboardSeconds, 10},
        {&CAppSetting::IdleMinutes, 11},
        {&CAppSetting::LockOnSessionLock, 12},
    };
    for (const auto& [pField, nValue] : values) {
        edited.*pField = nValue;
    }
    edited.m_strHost = "b.example";
    edited.m_strPath = (dir.Path() / "elsewhere.ini").string();
    setting.CopyValuesFrom(edited);
    for (const auto& [pField, nValue] : values) {
        EXPECT_EQ(setting.*pField, nValue);
    }
    EXPECT_EQ(setting.m_strHost, "a.example");
    EXPECT_EQ(setting.m_strPath, ini.string());

    ASSERT_TRUE(setting.Save());
    EXPECT_TRUE(setting.GetConflictCopy().empty());
    EXPECT_TRUE(ConflictCopies(dir.Path()).empty());
    EXPECT_NE(ReadTextFile(ini).find("DataType=9\n"), std::string::npos);
}

// The save after the settings dialog, when another program has written the settings file
// since this run read or wrote it: that file is kept byte for byte beside it (private,
// under a name of its own), then the settings are written over it as usual, keeping its
// other lines. Nothing is kept when the file is the one this run wrote, or holds the
// same bytes.
TEST(AppSetting, AnotherWritersFileIsKeptBeforeTheSave) {
    CTempCurrentDir dir;
    const fs::path ini = dir.Path() / "Quillet.ini";
    CAppSetting setting;
    setting.m_strPath = ini.string();
    setting.Load();
    ASSERT_TRUE(setting.Save()); // the start-up's write-back
    EXPECT_TRUE(setting.GetConflictCopy().empty());

    const std::string strOther =
        "\xEF\xBB\xBF[MainDialog]\r\nTopMost=0\r\n[Update]\r\nHost=a.example\r\n";
    ReplaceFromOutside(ini, strOther);
    setting.DataType = 2;
    ASSERT_TRUE(setting.Save());
    const std::vector<std::string> copies = ConflictCopies(dir.Path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(setting.GetConflictCopy(), (dir.Path() / copies[0]).string());
    EXPECT_EQ(ReadTextFile(setting.GetConflictCopy()), strOther);
    struct stat st {};
    ASSERT_EQ(::stat(setting.GetConflictCopy().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string strSaved = ReadTextFile(ini);
    EXPECT_NE(strSaved.find("DataType=2\r\n"), std::string::npos) << strSaved;
    EXPECT_NE(strSaved.find("TopMost=1\r\n"), std::string::npos) << strSaved;
    EXPECT_NE(strSaved.find("Host=a.example\r\n"), std::string::npos) << strSaved;
    EXPECT_TRUE(
        SettingsConflictText(setting).endsWith(QString::fromStdString(setting.GetConflictCopy())));

    // The file this run wrote: no copy.
    ASSERT_TRUE(setting.Save());
    EXPECT_TRUE(setting.GetConflictCopy().empty());
    // Another program that wrote the same bytes (a second Quillet's start-up): no copy.
    ReplaceFromOutside(ini, ReadTextFile(ini));
    ASSERT_TRUE(setting.Save());
    EXPECT_TRUE(setting.GetConflictCopy().empty());
    // Edited in place: kept again, under a name that takes no earlier copy's place.
    std::ofstream(ini, std::ios::binary | std::ios::app) << "; mine\r\n";
    const std::string strEdited = ReadTextFile(ini);
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ConflictCopies(dir.Path()).size(), 2u);
    EXPECT_EQ(ReadTextFile(setting.GetConflictCopy()), strEdited);
    EXPECT_EQ(ReadTextFile(dir.Path() / copies[0]), strOther);
    EXPECT_TRUE(SettingsConflictText(CAppSetting()).isEmpty());
}

// A settings file linked from elsewhere has its conflict copy beside the file it names.
TEST(AppSetting, ConflictCopyOfALinkedFileLiesBesideTheFile) {
    CTempCurrentDir dir;
    fs::create_directory(dir.Path() / "synced");
    const fs::path real = dir.Path() / "synced" / "Quillet.ini";
    WriteTextFile(real, "[MainDialog]\nTopMost=0\n");
    fs::create_symlink("synced/Quillet.ini", dir.Path() / "Quillet.ini");
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    ASSERT_TRUE(setting.Load());
    ASSERT_TRUE(setting.Save());
    ReplaceFromOutside(real, "[Other]\nx=1\n");
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ConflictCopies(dir.Path() / "synced").size(), 1u);
    EXPECT_TRUE(ConflictCopies(dir.Path()).empty());
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "Quillet.ini"));
}

// When the other writer's file cannot be kept, it is not written over either.
TEST(AppSetting, AnotherWritersFileThatCannotBeKeptIsNotReplaced) {
    CTempCurrentDir dir;
    const fs::path ini = dir.Path() / "Quillet.ini";
    CAppSetting setting;
    setting.m_strPath = ini.string();
    setting.Load();
    ASSERT_TRUE(setting.Save());
    ReplaceFromOutside(ini, "[Other]\nx=1\n");
    for (const CFaultyFileCalls::EOp eOp :
         {CFaultyFileCalls::EOp::MakeTemp, CFaultyFileCalls::EOp::Write,
          CFaultyFileCalls::EOp::Fsync}) {
        CFaultyFileCalls calls;
        calls.AddFault({eOp, ENOSPC, 1});
        EXPECT_FALSE(setting.Save());
        EXPECT_EQ(setting.GetSaveFailure(), CAppSetting::ESaveFailure::ConflictCopy);
        EXPECT_EQ(setting.GetSaveErrno(), ENOSPC);
        EXPECT_TRUE(setting.GetConflictCopy().empty());
        EXPECT_TRUE(SettingsSaveFailedText(setting).contains(
            QString::fromLocal8Bit(std::strerror(ENOSPC))));
        EXPECT_EQ(ReadTextFile(ini), "[Other]\nx=1\n");
        EXPECT_TRUE(ConflictCopies(dir.Path()).empty());
    }
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ConflictCopies(dir.Path()).size(), 1u);
}

} // namespace

namespace {

// The stores known to be sealed come back from the file as written, most recent first;
// a store forgotten leaves its key empty, and nothing is written when none is known.
TEST(AppSetting, SealedStoresAreRememberedByPath) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    setting.Load();
    EXPECT_FALSE(setting.IsSealedStore("/home/u/.local/share/quillet/default.dat"));
    setting.SetSealedStore("/home/u/a.dat", true);
    setting.SetSealedStore("/home/u/B.dat", true);
    setting.SetSealedStore("/home/u/line\nbreak.dat", true); // no line holds it
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ReadTextFile(setting.m_strPath),
              kDefaultFile + "[SealedStores]\nStore1=/home/u/B.dat\nStore2=/home/u/a.dat\n");

    CAppSetting again;
    again.m_strPath = setting.m_strPath;
    again.Load();
    EXPECT_TRUE(again.IsSealedStore("/home/u/a.dat"));
    EXPECT_TRUE(again.IsSealedStore("/home/u/B.dat"));
    EXPECT_FALSE(again.IsSealedStore("/home/u/b.dat")); // paths are told apart by case
    again.SetSealedStore("/home/u/B.dat", false);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(ReadTextFile(again.m_strPath),
              kDefaultFile + "[SealedStores]\nStore1=/home/u/a.dat\nStore2=\n");
    CAppSetting third;
    third.m_strPath = setting.m_strPath;
    third.Load();
    EXPECT_EQ(third.GetSealedStores(), std::vector<std::string>{"/home/u/a.dat"});
}

} // namespace
