// The reasons in the store's load and save messages: Japanese texts from the string table,
// with the system's error text and the byte offset kept as they are.

#include "mainwndtest.h"

#include "mainwnd/storefailuretext.h"
#include "res/resourceids.h"
#include "store/storefailure.h"

#include <cerrno>
#include <cstring>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.Describe());
        EXPECT_EQ(StoreFailureText(c.failure), c.strExpected);
    }
}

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
    bool bBodyRan = false;
    EXPECT_EQ(Run([&](CMainDialog&) { bBodyRan = true; }), IDCANCEL);
    EXPECT_FALSE(bBodyRan);
    EXPECT_EQ(m_nTitleRuns, 0);
    ASSERT_EQ(RecordedMessages().size(), 1);
    const QStringList lines = RecordedMessages()[0].split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("データファイルを読み込めませんでした。"));
    EXPECT_EQ(lines[1], QString::fromStdString(StorePath().string()));
    EXPECT_EQ(lines[2], QStringLiteral("グループの数が上限の1000を超えています"));
    EXPECT_EQ(lines[3], LoadString(IDS_REASON_TOO_MANY_GROUPS_HINT));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("quillet-cli export")));
    EXPECT_EQ(lines[4], QStringLiteral("ファイルは変更せずに終了します。"));
    EXPECT_EQ(ReadBytes(StorePath()), before);
}

// A failed save names its reason in Japanese around the system's own text.
TEST_F(CMainWindowTest, FailedSaveGivesItsReasonInJapanese) {
    MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
    int nAnswer = IDNO;
    SetMessageBoxHandler([&](const QString&, unsigned nType) {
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
        nAnswer = IDYES;
        dlg.SendCommand(ID_EXIT);
        EXPECT_TRUE(dlg.IsEnded());
    });
}

} // namespace
