// The reasons in the store's load and save messages: Japanese texts from the string table,
// with the system's error text and the byte offset kept as they are.

#include "mainwndtest.h"

#include "../support/faultyfilecalls.h"

#include "mainwnd/storefailuretext.h"
#include "res/resourceids.h"
#include "store/sessionjournal.h"
#include "store/storefailure.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

CStoreFailure Failure(CStoreFailure::EKind eKind, std::uint64_t nOffset = 0,
                      const char* pszSystem = "", const char* pszDetail = "") {
    CStoreFailure failure;
    failure.m_eKind = eKind;
    failure.m_nOffset = nOffset;
    failure.m_strSystemError = pszSystem;
    failure.m_strDetail = pszDetail;
    return failure;
}

TEST(StoreFailureText, EveryReasonIsJapaneseWithTheSystemTextAndOffsetKept) {
    using EKind = CStoreFailure::EKind;
    const struct {
        CStoreFailure failure;
        QString strExpected;
    } cases[] = {
        {Failure(EKind::EndOfData, 8, "", "an 8-byte value"),
         QStringLiteral("ファイルが途中で終わっています（8 バイト目）")},
        {Failure(EKind::FormatError, 24, "", "string length 99999999999 is too large"),
         QStringLiteral("ファイルの形式が正しくありません（24 バイト目）")},
        {Failure(EKind::TooManyGroups, 4000),
         QStringLiteral("グループの数が上限の1000を超えています\n") +
             LoadString(IDS_REASON_TOO_MANY_GROUPS_HINT)},
        {Failure(EKind::TooDeep, 22020),
         QStringLiteral("グループの入れ子が上限の1000階層を超えています（22020 バイト目）")},
        {Failure(EKind::CannotOpen, 0, "Permission denied"),
         QStringLiteral("ファイルを開けません（Permission denied）")},
        {Failure(EKind::NotRegularFile, 0, "", "not a regular file"),
         QStringLiteral("ファイルを開けません（通常のファイルではありません）")},
        {Failure(EKind::CannotRead, 4096, "Input/output error", "read failed"),
         QStringLiteral("ファイルを読み込めません（Input/output error）")},
        {Failure(EKind::CannotCreate, 0, "No such file or directory"),
         QStringLiteral("ファイルを作成できません（No such file or directory）")},
        {Failure(EKind::CannotWrite, 0, "File too large"),
         QStringLiteral("ファイルに書き込めません（File too large）")},
        {Failure(EKind::CannotWrite, 0, "", "fsync failed"),
         QStringLiteral("ファイルに書き込めません")},
        {Failure(EKind::CannotSetAttributes, 0, "Operation not permitted"),
         QStringLiteral("新しいファイルに元のファイルの属性や所有者を設定できません（Operation not "
                        "permitted）")},
        {Failure(EKind::CannotReplace, 0, "Device or resource busy"),
         QStringLiteral("ファイルを置き換えられません（Device or resource busy）")},
        {Failure(EKind::CannotSyncFolder, 0, "Input/output error"),
         QStringLiteral("フォルダーの変更をディスクに書き込めません（Input/output error）")},
        {Failure(EKind::GroupCycle, 300, "", "the groups form a cycle"),
         QStringLiteral("グループの親子関係が循環しているため書き込めません")},
        {Failure(EKind::ReadOnly), QStringLiteral("データファイルは読み取り専用で開かれています")},
        {Failure(EKind::CannotKeepConflict, 0, "No space left on device"),
         QStringLiteral(
             "ほかのプログラムが保存したデータファイルを残せないため、上書きしません（No "
             "space left on device）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.Describe());
        EXPECT_EQ(StoreFailureText(c.failure), c.strExpected);
    }
}

namespace {

// Ends the run by the exit command or by a close from outside (which must not ask); gives
// what the outside close wrote on standard error.
std::string ExitBy(CMainDialog& dlg, bool bOutside) {
    if (!bOutside) {
        dlg.SendCommand(ID_EXIT);
        EXPECT_TRUE(dlg.IsEnded());
        return {};
    }
    testing::internal::CaptureStderr();
    dlg.OnOutsideClose();
    std::string strErr = testing::internal::GetCapturedStderr();
    dlg.EndDialog(IDOK);
    return strErr;
}

} // namespace

// The editor refuses a store of more than 1000 groups, says why and what the user can do,
// and leaves the file as it was.
TEST_F(CMainWindowTest, StoreWithMoreThanThousandGroupsIsRefusedWithWhatToDo) {
    {
        CPasswordFile file(CPasswordFile::EAccess::ReadOnly);
        file.m_strPath = StorePath().string();
        file.m_data.AllowGroupsBeyondLimit();
        for (int i = 1; i <= 1001; ++i) {
            AddGroup(file.m_data, QStringLiteral("G%1").arg(i));
        }
        CPasswordFile writer;
        writer.m_strPath = StorePath().string();
        std::swap(writer.m_data, file.m_data);
        ASSERT_TRUE(writer.Save());
    }
    const std::vector<char> before = ReadBytes(StorePath());
    const QStringList reason = RunOnStoreThatDoesNotLoad();
    ASSERT_EQ(reason.size(), 2);
    EXPECT_EQ(reason[0], QStringLiteral("グループの数が上限の1000を超えています"));
    EXPECT_EQ(reason[1], LoadString(IDS_REASON_TOO_MANY_GROUPS_HINT));
    EXPECT_TRUE(reason[1].contains(QStringLiteral("quillet-cli export")));
    EXPECT_EQ(ReadBytes(StorePath()), before);
}

// A failed save names its reason in Japanese around the system's own text.
TEST_F(CMainWindowTest, FailedSaveGivesItsReasonInJapanese) {
    MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
    int nAnswer = IDNO;
    unsigned nAskedType = 0;
    SetMessageBoxHandler([&](const QString&, unsigned nType) {
        nAskedType = nType;
        return (nType & MB_TYPEMASK) == MB_YESNO ? nAnswer : IDOK;
    });
    Run([&](CMainDialog& dlg) {
        // The folder goes away under the running window.
        dlg.m_PasswordFile.m_strPath = (m_dir.Path() / "gone" / "default.dat").string();
        dlg.SendCommand(ID_EXIT);
        EXPECT_FALSE(dlg.IsEnded());
        ASSERT_EQ(RecordedMessages().size(), 1);
        const QStringList lines = RecordedMessages()[0].split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[2], QStringLiteral("ファイルを作成できません（%1）")
                                .arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
        EXPECT_EQ(lines[3], QStringLiteral("保存せずに終了しますか?"));
        // No is the default button: one Enter keeps the window and its changes.
        EXPECT_EQ(nAskedType & MB_TYPEMASK, unsigned{MB_YESNO});
        EXPECT_EQ(nAskedType & MB_DEFMASK, unsigned{MB_DEFBUTTON2});
        nAnswer = IDYES;
        dlg.SendCommand(ID_EXIT);
        EXPECT_TRUE(dlg.IsEnded());
    });
}

using EOp = CFaultyFileCalls::EOp;
using EOn = CFaultyFileCalls::EOn;

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The files in a folder whose names start with the prefix.
std::vector<std::string> EntriesStartingWith(const std::filesystem::path& dir,
                                             const std::string& strPrefix) {
    std::vector<std::string> names;
    if (std::filesystem::exists(dir)) {
        for (const std::string& strName : FolderEntries(dir)) {
            if (strName.rfind(strPrefix, 0) == 0) {
                names.push_back(strName);
            }
        }
    }
    return names;
}

// A store the user may not save is told once, as soon as it is loaded, and the title says
// so for the whole run; a store that can be saved gets neither.
TEST_F(CMainWindowTest, StoreThatCannotBeSavedIsToldAtStartAndInTheTitle) {
    const QString strDenied = QString::fromLocal8Bit(std::strerror(EACCES));
    struct SCase {
        const char* pszWhat;
        EOn eOn; // whose check is refused: the file's or its folder's; Any: none
        QString strExpected;
    };
    const SCase cases[] = {
        {"writable", EOn::Any, QString()},
        {"the file may not be written", EOn::File,
         QStringLiteral(
             "データファイルを保存できません。このまま使っても変更は保存されません。\n") +
             PathText(StorePath()) +
             QStringLiteral("\nファイルに書き込めません（%1）").arg(strDenied)},
        {"the folder takes no new file", EOn::Folder,
         QStringLiteral("データファイルのフォルダーに新しいファイルを作成できません（%1）。\n")
                 .arg(strDenied) +
             PathText(StorePath()) +
             QStringLiteral("\nデータファイルは置き換えずに、終了時の変更を次のフォルダーに別のフ"
                            "ァイルとして保存します。\n") +
             PathText(RecoveryFolder())},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        ClearRecordedMessages();
        CFaultyFileCalls faults;
        if (c.eOn != EOn::Any) {
            faults.AddFault({EOp::Access, EACCES, 0, c.eOn});
        }
        m_nTitleRuns = 0;
        int nKeyRunsAtNotice = -1;
        SetMessageBoxHandler([&](const QString&, unsigned) {
            nKeyRunsAtNotice = m_nTitleRuns;
            return IDOK;
        });
        Run([&](CMainDialog& dlg) {
            EXPECT_EQ(m_nTitleRuns, 1);
            if (c.strExpected.isEmpty()) {
                EXPECT_TRUE(RecordedMessages().isEmpty());
                EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Quillet 1.0.2"));
            } else {
                EXPECT_EQ(RecordedMessages(), QStringList{c.strExpected});
                EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Quillet 1.0.2 (読み取り専用)"));
            }
        });
        if (!c.strExpected.isEmpty()) {
            EXPECT_EQ(nKeyRunsAtNotice, 0); // told as soon as loaded, before the key is asked
        }
    }
}

// The exit's save of a store whose folder takes no new file leaves the store as it was and
// writes the session to a recovery copy in the user's data folder; the user is told where
// and how to put it back, in a box or, for an outside close, on standard error.
TEST_F(CMainWindowTest, StoreInAFolderThatTakesNoNewFileIsSavedToARecoveryCopy) {
    for (const bool bOutside : {false, true}) {
        SCOPED_TRACE(bOutside ? "outside close" : "exit command");
        std::filesystem::remove_all(RecoveryFolder());
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        const std::vector<char> before = ReadBytes(StorePath());
        ClearRecordedMessages();
        CFaultyFileCalls faults;
        faults.AddFault({EOp::Access, EACCES, 0, EOn::Folder});
        faults.AddFault(
            {EOp::MakeTemp, EACCES, 0, EOn::Any, (m_dir.Path() / "default.dat.tmp-").string()});
        std::string strErr;
        Run([&](CMainDialog& dlg) {
            ClearRecordedMessages(); // the start-up's notice
            AddGroup(dlg.m_PasswordFile.m_data, "Added");
            strErr = ExitBy(dlg, bOutside);
        });
        EXPECT_EQ(ReadBytes(StorePath()), before);
        const std::vector<std::string> copies =
            EntriesStartingWith(RecoveryFolder(), "default.dat.recovery-");
        ASSERT_EQ(copies.size(), 1u);
        const std::filesystem::path copy = RecoveryFolder() / copies[0];
        const QString strNote =
            QStringLiteral("データファイルのフォルダーに新しいファイルを作成できないため、データ"
                           "ファイルは置き換えずに、変更を次のファイルに保存しました。\n") +
            PathText(copy) +
            QStringLiteral("\nQuillet を終了してから、次のコマンドでデータファイルに戻せます:\n"
                           "cp ") +
            PathText(copy) + ' ' + PathText(StorePath());
        if (bOutside) {
            EXPECT_TRUE(RecordedMessages().isEmpty());
            EXPECT_EQ(QString::fromLocal8Bit(strErr), "Quillet: " + strNote + '\n');
        } else {
            EXPECT_EQ(RecordedMessages(), QStringList{strNote});
        }
        CPasswordFile back;
        back.m_strPath = copy.string();
        ASSERT_TRUE(back.LoadExisting());
        EXPECT_EQ(back.m_data.GetGroups().size(), 2u);
    }
}

// A store replaced from outside while Quillet ran is kept as a conflict copy before the
// exit's save replaces it, and the user is told its name.
TEST_F(CMainWindowTest, StoreReplacedFromOutsideIsKeptAndTheUserTold) {
    for (const bool bOutside : {false, true}) {
        SCOPED_TRACE(bOutside ? "outside close" : "exit command");
        for (const std::string& strName : EntriesStartingWith(m_dir.Path(), "default.dat.")) {
            std::filesystem::remove(m_dir.Path() / strName);
        }
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        ClearRecordedMessages();
        std::vector<char> other;
        std::string strErr;
        Run([&](CMainDialog& dlg) {
            // Another program saves its own version: cp, then mv over the store.
            CPasswordData data;
            AddGroup(data, "Theirs");
            const std::filesystem::path incoming = m_dir.Path() / "incoming.dat";
            ASSERT_TRUE(SaveStore(incoming.string(), data));
            other = ReadBytes(incoming);
            std::filesystem::rename(incoming, StorePath());
            AddGroup(dlg.m_PasswordFile.m_data, "Ours");
            strErr = ExitBy(dlg, bOutside);
        });
        const std::vector<std::string> copies =
            EntriesStartingWith(m_dir.Path(), "default.dat.conflict-");
        ASSERT_EQ(copies.size(), 1u);
        const std::filesystem::path copy = m_dir.Path() / copies[0];
        EXPECT_EQ(ReadBytes(copy), other);
        const QString strNote =
            QStringLiteral("データファイルは、読み込んだあとにほかのプログラムによって変更されて"
                           "いました。\nその内容を次のファイルに残してから、データファイルを保"
                           "存しました。\n") +
            PathText(copy);
        if (bOutside) {
            EXPECT_EQ(QString::fromLocal8Bit(strErr), "Quillet: " + strNote + '\n');
        } else {
            EXPECT_EQ(RecordedMessages(), QStringList{strNote});
        }
        EXPECT_EQ(LoadStore().GetGroups().size(), 2u); // "G" and "Ours"
    }
}

// Something that is no file in the backup's place no longer throws the session away: the
// store is saved, and the user is told that the previous store was not kept, where and why.
TEST_F(CMainWindowTest, BackupThatCannotBeKeptIsToldAndTheStoreSaved) {
    for (const bool bOutside : {false, true}) {
        SCOPED_TRACE(bOutside ? "outside close" : "exit command");
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        const std::filesystem::path backup = m_dir.Path() / "default.dat.bak";
        std::filesystem::remove_all(backup);
        std::filesystem::create_directory(backup);
        ClearRecordedMessages();
        std::string strErr;
        Run([&](CMainDialog& dlg) {
            AddGroup(dlg.m_PasswordFile.m_data, "Added");
            strErr = ExitBy(dlg, bOutside);
        });
        const QString strNote =
            QStringLiteral("データファイルは保存しましたが、以前のデータファイルを残せませんでし"
                           "た。\n") +
            PathText(backup) +
            QStringLiteral("\n同じ名前のフォルダーなど、通常のファイルではないものがあります");
        if (bOutside) {
            EXPECT_EQ(QString::fromLocal8Bit(strErr), "Quillet: " + strNote + '\n');
        } else {
            EXPECT_EQ(RecordedMessages(), QStringList{strNote});
        }
        EXPECT_EQ(LoadStore().GetGroups().size(), 2u);
        EXPECT_TRUE(std::filesystem::is_directory(backup));
    }
}

// A folder that cannot be synced after the store was replaced: the store is saved, and the
// user is told so, and that it may not be on disk yet; never asked whether to end without
// saving what is saved already.
TEST_F(CMainWindowTest, StoreReplacedButNotSyncedIsToldAsSaved) {
    for (const bool bOutside : {false, true}) {
        SCOPED_TRACE(bOutside ? "outside close" : "exit command");
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        // Such an exit keeps the session journal (the store may not be on disk yet): the
        // first round's is not this round's.
        std::filesystem::remove(
            CSessionJournal::PathFor(StorePath().string(), RecoveryFolder().string()));
        ClearRecordedMessages();
        std::string strErr;
        Run([&](CMainDialog& dlg) {
            AddGroup(dlg.m_PasswordFile.m_data, "Added");
            CFaultyFileCalls faults;
            faults.AddFault({EOp::Fsync, EIO, 1, EOn::Folder});
            strErr = ExitBy(dlg, bOutside);
        });
        const QString strNote =
            QStringLiteral("データファイルは保存しましたが、ディスクに書き込まれたことを確認でき"
                           "ませんでした。このあと電源が切れると、以前のデータファイルに戻るおそ"
                           "れがあります。\n") +
            PathText(StorePath()) +
            QStringLiteral("\nフォルダーの変更をディスクに書き込めません（%1）")
                .arg(QString::fromLocal8Bit(std::strerror(EIO)));
        if (bOutside) {
            EXPECT_TRUE(RecordedMessages().isEmpty());
            EXPECT_EQ(QString::fromLocal8Bit(strErr), "Quillet: " + strNote + '\n');
        } else {
            EXPECT_EQ(RecordedMessages(), QStringList{strNote});
        }
        EXPECT_EQ(LoadStore().GetGroups().size(), 2u);
    }
}

// A damaged store's message names the backup beside it and gives the commands that put it
// back, keeping the damaged file; the commands work as given, also on a path that needs
// quoting. Without a backup the message says nothing of one.
TEST_F(CMainWindowTest, DamagedStoresMessageNamesTheBackupAndHowToPutItBack) {
    CPasswordData good;
    AddGroup(good, "Kept");
    // The store lies in a folder whose name needs quoting in a shell, through a link.
    const std::filesystem::path folder = m_dir.Path() / "it's mine";
    std::filesystem::create_directory(folder);
    const std::filesystem::path target = folder / "store.dat";
    const std::filesystem::path backup = folder / "store.dat.bak";
    std::filesystem::create_symlink(target, StorePath());
    for (const bool bBackup : {false, true}) {
        SCOPED_TRACE(bBackup ? "with a backup" : "without a backup");
        ASSERT_TRUE(SaveStore(target.string(), good));
        std::vector<char> damaged = ReadBytes(target);
        damaged.resize(damaged.size() - 3);
        WriteBytes(target, damaged);
        if (bBackup) {
            ASSERT_TRUE(SaveStore(backup.string(), good));
        }
        ClearRecordedMessages();
        EXPECT_EQ(Run([](CMainDialog&) {}), IDCANCEL);
        ASSERT_EQ(RecordedMessages().size(), 1);
        const QStringList lines = RecordedMessages()[0].split('\n');
        EXPECT_EQ(lines[3], QStringLiteral("ファイルは変更せずに終了します。"));
        if (!bBackup) {
            EXPECT_EQ(lines.size(), 4);
            continue;
        }
        const QString strDamaged = PathText(target) + ".damaged";
        const auto quoted = [](QString str) {
            return "'" + str.replace("'", QStringLiteral("'\\''")) + "'";
        };
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines[4], QStringLiteral("前回保存したときのデータファイルが残っています。"));
        EXPECT_EQ(lines[5], PathText(backup));
        EXPECT_EQ(lines[6], QStringLiteral("Quillet を終了してから、次のコマンドで元に戻せます（読"
                                           "み込めなかったファイルは %1 として残ります）:")
                                .arg(strDamaged));
        EXPECT_EQ(lines[7], "cp " + quoted(PathText(target)) + ' ' + quoted(strDamaged));
        EXPECT_EQ(lines[8], "cp " + quoted(PathText(backup)) + ' ' + quoted(PathText(target)));
        // The commands, run as given, keep the damaged store and put the backup back.
        const std::filesystem::path script = m_dir.Path() / "restore.sh";
        std::ofstream(script) << lines[7].toStdString() << '\n' << lines[8].toStdString() << '\n';
        ASSERT_EQ(std::system(("sh " + script.string()).c_str()), 0);
        EXPECT_EQ(ReadBytes(strDamaged.toStdString()), damaged);
        EXPECT_EQ(ReadBytes(target), ReadBytes(backup));
        EXPECT_TRUE(std::filesystem::is_symlink(StorePath()));
    }
}

} // namespace
