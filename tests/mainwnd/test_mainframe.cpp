// The main window's frame: start-up, the tree fill, the menu states, and the ways out
// with their saves and failures.
#include "mainwndtest.h"

#include "app/dialogsetting.h"
#include "framework/windowstyle.h"
#include "res/resourceids.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

const int kSixCommands[] = {ID_GROUP_NEWSUB, ID_GROUP_DELETE, ID_GROUP_MAKETOP,
                            ID_ITEM_DELETE,  ID_ITEM_ADD,     ID_ITEM_DUPLICATE};

TEST_F(CMainWindowTest, FirstStartCreatesTheEmptyStoreAndOpensWithNothingSelected) {
    ASSERT_FALSE(std::filesystem::exists(StorePath()));
    int nTreeCount = -1;
    const int nResult = Run([&](CMainDialog& dlg) {
        // The store exists before the user confirmed anything.
        EXPECT_EQ(std::filesystem::file_size(StorePath()), 24u);
        EXPECT_EQ(dlg.windowTitle(), "Quillet 1.0.2");
        nTreeCount = dlg.m_tree.GetChildCount(nullptr);
        EXPECT_EQ(dlg.m_bLock, 1);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_LOCK), 1);
        EXPECT_EQ(dlg.m_tree.GetSelectedItem(), nullptr);
        for (int nCommand : kSixCommands) {
            EXPECT_FALSE(dlg.IsMenuItemEnabled(nCommand)) << nCommand;
        }
        for (int nCommand : {ID_GROUP_NEWTOP, ID_RESET_MASTERKEY, ID_SETTINGS, ID_EXIT,
                             ID_HELP_CONTENTS, ID_APP_ABOUT, ID_CHECK_UPDATE}) {
            EXPECT_TRUE(dlg.IsMenuItemEnabled(nCommand)) << nCommand;
        }
        ASSERT_NE(m_tray.Last(), nullptr);
        EXPECT_TRUE(m_tray.Last()->m_bAdded);
        EXPECT_EQ(m_tray.Last()->m_strTip, "Quillet 1.0.2");
        // Enter and Esc do not end the main window.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg.IsEnded());
        dlg.SendCommand(ID_EXIT);
        EXPECT_TRUE(dlg.IsEnded());
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(m_nTitleRuns, 1);
    EXPECT_EQ(nTreeCount, 0);
    EXPECT_EQ(std::filesystem::file_size(StorePath()), 24u);
    EXPECT_EQ(m_tray.Last()->m_nRemoveCount, 1) << "the icon goes with the window";
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

TEST_F(CMainWindowTest, CancellingTheStartUpDialogEndsWithoutTouchingTheStore) {
    MakeStore([](CPasswordData& data) { AddItem(data, AddGroup(data, "G"), "I"); });
    const std::vector<char> before = ReadBytes(StorePath());
    bool bBodyRan = false;
    EXPECT_EQ(Run([&](CMainDialog&) { bBodyRan = true; }, IDCANCEL), IDCANCEL);
    EXPECT_FALSE(bBodyRan);
    EXPECT_EQ(ReadBytes(StorePath()), before);
}

TEST_F(CMainWindowTest, StartUpLoadsTheStoreAndSetsTheConfirmedKey) {
    const int nItem = MakeOneItemStore();
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        EXPECT_EQ(dlg.m_strPanelData[0], "Secret9");
        dlg.SendCommand(ID_EXIT);
    });
}

// Groups and items of one parent are sorted together: Japanese collation without regard
// to case, kana that the collation takes as equal ordered by code unit, equal names kept.
TEST_F(CMainWindowTest, FillTreeSortsEveryLevelWithGroupsAndItemsMixed) {
    MakeStore([&](CPasswordData& data) {
        const int nTop = AddGroup(data, "banana");
        AddItem(data, 0, "Apple"); // an item at the top level
        AddGroup(data, QStringLiteral("さくら"));
        AddGroup(data, "cherry");
        const int nSub = AddGroup(data, "zeta", nTop);
        AddItem(data, nTop, "Mango");
        AddItem(data, nTop, "alpha");
        AddItem(data, nTop, QStringLiteral("カメラ"));
        AddItem(data, nTop, QStringLiteral("かめら"));
        AddItem(data, nTop, "alpha");
        AddItem(data, nSub, "deep");
        AddItem(data, nTop, "Beta");
    });
    Run([&](CMainDialog& dlg) {
        EXPECT_EQ(ChildLabels(dlg.m_tree, nullptr),
                  (QStringList{"Apple", "banana", "cherry", QStringLiteral("さくら")}));
        CPTreeNode* pTop = FindNodeByLabel(dlg.m_tree, "banana");
        ASSERT_NE(pTop, nullptr);
        EXPECT_EQ(ChildLabels(dlg.m_tree, pTop),
                  (QStringList{"alpha", "alpha", "Beta", "Mango", "zeta", QStringLiteral("かめら"),
                               QStringLiteral("カメラ")}));
        // Equal names keep store order: the earlier item comes first.
        EXPECT_LT(CPTree::GetItemData(pTop->Child(0)), CPTree::GetItemData(pTop->Child(1)));
        CPTreeNode* pSub = FindNodeByLabel(dlg.m_tree, "zeta");
        ASSERT_NE(pSub, nullptr);
        EXPECT_EQ(pSub->Parent(), pTop);
        EXPECT_EQ(ChildLabels(dlg.m_tree, pSub), QStringList{"deep"});
        EXPECT_EQ(CPTree::GetItemImage(pSub), CPTree::kImageGroup);
        EXPECT_EQ(CPTree::GetItemImage(pSub->Child(0)), CPTree::kImageItem);
        dlg.SendCommand(ID_EXIT);
    });
}

TEST_F(CMainWindowTest, DeletedRecordsAreNotShown) {
    int nGone = 0;
    MakeStore([&](CPasswordData& data) {
        AddGroup(data, "kept");
        nGone = AddGroup(data, "gone");
        AddItem(data, nGone, "inside");
    });
    Run([&](CMainDialog& dlg) {
        dlg.m_PasswordFile.m_data.SetParent(nGone, -1);
        dlg.m_tree.DeleteAllItems();
        dlg.FillTree(nullptr, 0);
        EXPECT_EQ(ChildLabels(dlg.m_tree, nullptr), QStringList{"kept"});
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, MenusFollowTheSelectedKind) {
    int nGroup = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "G");
        nItem = AddItem(data, nGroup, "I");
    });
    struct SCase {
        const char* pszWhat;
        bool bGroup;
        bool expected[6]; // ID_GROUP_NEWSUB, ID_GROUP_DELETE, ID_GROUP_MAKETOP, ID_ITEM_DELETE,
                          // ID_ITEM_ADD, ID_ITEM_DUPLICATE
    };
    const SCase cases[] = {
        {"group", true, {true, true, true, false, true, false}},
        {"item", false, {false, false, false, true, false, true}},
    };
    Run([&](CMainDialog& dlg) {
        for (const SCase& c : cases) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, c.bGroup ? nGroup : nItem)));
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(dlg.IsMenuItemEnabled(kSixCommands[i]), c.expected[i])
                    << c.pszWhat << " " << kSixCommands[i];
            }
            EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_GROUP_NEWTOP));
        }
        dlg.SendCommand(ID_EXIT);
    });
}

// The close box hides; with Asked set the key is forgotten and asked for when the icon
// brings the window back, so protected values show under the key typed then.
TEST_F(CMainWindowTest, CloseHidesAndShowingAgainAsksForTheKeyOnlyWhenSet) {
    const int nItem = MakeOneItemStore();
    for (int nAsked : {0, 1}) {
        SCOPED_TRACE(nAsked);
        m_settings.Asked = nAsked;
        int nPrompts = 0;
        m_onDialog = [&](CDialogBase& dlg) {
            EXPECT_EQ(dlg.TemplateId(), IDD_SUPERPASSWORD);
            ++nPrompts;
            dlg.SetDlgItemText(IDC_MASTERKEY, "Other-2");
            dlg.SendCommand(IDOK);
            return IDOK;
        };
        Run([&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            ASSERT_EQ(dlg.m_strPanelData[0], "Secret9");
            ASSERT_TRUE(dlg.isVisible());
            dlg.close(); // the close box
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_FALSE(dlg.IsEnded());
            EXPECT_EQ(nPrompts, 0);
            // A left click on the icon shows the window again.
            ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(nPrompts, nAsked);
            EXPECT_EQ(dlg.m_strPanelData[0] == "Secret9", nAsked == 0);
            EXPECT_EQ(dlg.m_strPanelData[0].size(), 7);
            // A click while shown only brings it to the front.
            ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
            EXPECT_EQ(nPrompts, nAsked);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
        // The other key does not fit the value: asked about once, and the run goes on.
        ASSERT_EQ(RecordedMessages().size(), nAsked);
        if (nAsked != 0) {
            EXPECT_TRUE(
                RecordedMessages()[0].startsWith(QStringLiteral("保護された値 1 個のうち 1 個")));
        }
        ClearRecordedMessages();
    }
}

TEST_F(CMainWindowTest, TrayMenuOffersShowAndExitAndItsExitCommitsTheEditAndSaves) {
    m_settings.Asked = 0;
    int nItem = 0;
    MakeStore([&](CPasswordData& data) { nItem = AddItem(data, AddGroup(data, "G"), "Old"); });
    const int nResult = Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_NAME, "Typed");
        dlg.close(); // hiding commits the panel...
        dlg.SendCommand(ID_TRAY_SHOW);
        dlg.SetDlgItemText(IDC_NAME, "Typed later"); // ...and so does the exit
        AddGroup(dlg.m_PasswordFile.m_data, "New");
        m_tray.Last()->m_onPopup = [](QMenu* pMenu) {
            for (QAction* pAction : pMenu->actions()) {
                if (pAction->text() == QStringLiteral("終了")) {
                    pAction->trigger();
                }
            }
        };
        m_tray.Last()->Fire(WM_RBUTTONDOWN, QPoint(30, 40));
        EXPECT_TRUE(dlg.IsEnded());
    });
    EXPECT_EQ(nResult, IDOK);
    ASSERT_EQ(m_tray.Last()->m_popups.size(), 1);
    EXPECT_EQ(m_tray.Last()->m_popups[0], (QStringList{QStringLiteral("メインウインドウを表示"),
                                                       QStringLiteral("クリップボードを消去"),
                                                       QString(), QStringLiteral("終了")}));
    EXPECT_EQ(m_tray.Last()->m_popupPoints[0], QPoint(30, 40));
    const CPasswordData data = LoadStore();
    EXPECT_EQ(data.FindItem(nItem).m_strName, u"Typed later");
    EXPECT_EQ(data.GetGroups().size(), 2u);
}

// The exit paths and what each saves. Returns what the store holds afterwards.
TEST_F(CMainWindowTest, ExitCommandCommitsTheEditAndSaves) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) { nItem = AddItem(data, AddGroup(data, "G"), "Old"); });
    EXPECT_EQ(Run([&](CMainDialog& dlg) {
                  ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
                  dlg.CheckDlgButton(IDC_LOCK, 0);
                  dlg.SendCommand(IDC_LOCK);
                  dlg.SetDlgItemText(IDC_NAME, "New");
                  dlg.SendCommand(ID_EXIT);
              }),
              IDOK);
    EXPECT_EQ(LoadStore().FindItem(nItem).m_strName, u"New");
}

TEST_F(CMainWindowTest, RefusedValueStopsExitAndCloseAndKeepsEditMode) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "abc", "(L)");
        });
    });
    const std::vector<char> before = ReadBytes(StorePath());
    const int nResult = Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.SetDlgItemText(IDC_VALUE1, "ABC"); // upper case is outside (L)
        dlg.SendCommand(ID_EXIT);
        EXPECT_FALSE(dlg.IsEnded());
        dlg.close();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.m_bLock, 0);
        EXPECT_FALSE(dlg.IsItemReadOnly(IDC_VALUE1));
        EXPECT_EQ(RecordedMessages().size(), 2);
        dlg.SetDlgItemText(IDC_VALUE1, "abd");
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(RecordedMessages(),
              QStringList(2, QStringLiteral("入力されたパスワードに不正な文字が含まれています。")));
    EXPECT_NE(ReadBytes(StorePath()), before);
    const CPasswordItem item = LoadStore().FindItem(nItem);
    EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "abd");
}

TEST_F(CMainWindowTest, OutsideCloseCommitsAndSavesAndTheWindowStays) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Old"); });
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nGroup)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.SetDlgItemText(IDC_NAME, "Renamed");
        dlg.OnOutsideClose();
        EXPECT_FALSE(dlg.IsEnded());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(LoadStore().FindGroup(nGroup).m_strName, u"Renamed");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, TerminationSignalSavesTheEditAndEndsTheRun) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Old"); });
    const int nResult = Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nGroup)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.SetDlgItemText(IDC_NAME, "Saved on SIGTERM");
        dlg.close(); // hidden in the notification area
        ::raise(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.IsEnded(); }, 5000));
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(LoadStore().FindGroup(nGroup).m_strName, u"Saved on SIGTERM");
}

// The session ends while the hidden window asks for the key again after a refused one:
// the store is saved and the run ends instead of asking on and on.
TEST_F(CMainWindowTest, TerminationWhileTheKeyIsAskedAgainEndsTheRun) {
    m_settings.Asked = 1;
    const int nItem = MakeOneItemStore();
    int nPrompts = 0;
    CMainDialog* pMain = nullptr;
    m_onDialog = [&](CDialogBase& dlg) {
        EXPECT_EQ(dlg.TemplateId(), IDD_SUPERPASSWORD);
        ++nPrompts;
        if (nPrompts == 2) {
            ::raise(SIGTERM);
            EXPECT_TRUE(QTest::qWaitFor([&] { return pMain->IsEnded(); }, 5000));
            return IDCANCEL; // the prompt goes with the run
        }
        // A refused key first; any later prompt is answered so that the run can end.
        dlg.SetDlgItemText(IDC_MASTERKEY, nPrompts == 1 ? "bad key" : "Other-2");
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    };
    const int nResult = Run([&](CMainDialog& dlg) {
        pMain = &dlg;
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.close();
        ASSERT_FALSE(dlg.isVisible());
        m_tray.Last()->Fire(WM_LBUTTONDOWN);
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(nPrompts, 2);
    EXPECT_EQ(RecordedMessages().size(), 1);
    const CPasswordItem item = LoadStore().FindItem(nItem);
    EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "Secret9");
}

// Hidden in edit mode with Asked set, the key is forgotten: a save at the end of the
// session must keep protected values as they were enciphered with the real key.
TEST_F(CMainWindowTest, OutsideCloseWhileHiddenKeepsProtectedValuesOfTheForgottenKey) {
    m_settings.Asked = 1;
    const int nItem = MakeOneItemStore();
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_NAME, "Renamed");
        dlg.close(); // commits under the real key, then forgets it
        ASSERT_FALSE(dlg.isVisible());
        dlg.OnOutsideClose();
        EXPECT_FALSE(dlg.IsEnded());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    const CPasswordItem item = LoadStore().FindItem(nItem);
    EXPECT_EQ(item.m_strName, u"Renamed");
    EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "Secret9");
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

TEST_F(CMainWindowTest, WithoutNotificationAreaCloseActsAsExit) {
    m_tray.m_bAvailable = false;
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Old"); });
    EXPECT_EQ(Run([&](CMainDialog& dlg) {
                  EXPECT_FALSE(dlg.HasTrayIcon());
                  ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nGroup)));
                  dlg.CheckDlgButton(IDC_LOCK, 0);
                  dlg.SendCommand(IDC_LOCK);
                  dlg.SetDlgItemText(IDC_NAME, "Closed");
                  dlg.close();
                  EXPECT_TRUE(dlg.IsEnded());
              }),
              IDOK);
    EXPECT_FALSE(m_tray.Last()->m_bAdded);
    EXPECT_EQ(LoadStore().FindGroup(nGroup).m_strName, u"Closed");
}

// A store that fails to load is reported and left untouched; the run ends before the
// start-up dialog.
TEST_F(CMainWindowTest, DamagedStoreIsReportedAndNeverOverwritten) {
    MakeStore([](CPasswordData& data) { AddItem(data, AddGroup(data, "Group"), "Item"); });
    const std::vector<char> whole = ReadBytes(StorePath());
    struct SCase {
        const char* pszWhat;
        std::function<void()> damage;
        QString strReason;
    };
    const SCase cases[] = {
        {"cut short",
         [&] { WriteBytes(StorePath(), std::vector<char>(whole.begin(), whole.begin() + 30)); },
         QStringLiteral("ファイルが途中で終わっています")},
        {"impossible length",
         [&] {
             std::vector<char> bytes(whole.begin(), whole.begin() + 24);
             const char huge[] = {'\xFF', '\xFE', '\xFF', '\xFF', '\xFF', '\xFF',
                                  '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                                  '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\x7F'};
             bytes[20] = 3; // a group where the top level's end was
             bytes.insert(bytes.end(), std::begin(huge), std::end(huge));
             WriteBytes(StorePath(), bytes);
         },
         QStringLiteral("ファイルの形式が正しくありません")},
        {"a folder in its place",
         [&] {
             std::filesystem::remove(StorePath());
             std::filesystem::create_directory(StorePath());
         },
         QStringLiteral("ファイルを開けません")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::error_code ec;
        std::filesystem::remove_all(StorePath(), ec);
        c.damage();
        const bool bFolder = std::filesystem::is_directory(StorePath());
        const std::vector<char> before = bFolder ? std::vector<char>() : ReadBytes(StorePath());
        ClearRecordedMessages();
        m_nTitleRuns = 0;
        const QStringList reason = RunOnStoreThatDoesNotLoad();
        ASSERT_EQ(reason.size(), 1);
        EXPECT_TRUE(reason[0].startsWith(c.strReason)) << reason[0].toStdString();
        if (!bFolder) {
            EXPECT_EQ(ReadBytes(StorePath()), before);
        }
    }
}

TEST_F(CMainWindowTest, StoreThatCannotBeCreatedIsReportedOnceAndTheRunGoesOn) {
    // A store path in a folder that does not exist: nothing can be created there.
    const std::filesystem::path missing = m_dir.Path() / "missing" / "default.dat";
    int nAnswer = IDNO;
    SetMessageBoxHandler([&](const QString&, unsigned nType) {
        return (nType & MB_TYPEMASK) == MB_YESNO ? nAnswer : IDOK;
    });
    SetModalHandler([&](CDialogBase& dlg) -> int {
        if (auto* pTitle = dynamic_cast<CDialogTitle*>(&dlg)) {
            pTitle->SetDlgItemText(IDC_MASTERKEY, m_strKey);
            pTitle->SendCommand(IDOK);
            return IDCANCEL;
        }
        auto& main = dynamic_cast<CMainDialog&>(dlg);
        EXPECT_EQ(RecordedMessages().size(), 1);
        main.SendCommand(ID_EXIT); // the save fails: No keeps the window open
        EXPECT_FALSE(main.IsEnded());
        nAnswer = IDYES;
        main.SendCommand(ID_EXIT); // Yes ends without saving
        EXPECT_TRUE(main.IsEnded());
        return -1;
    });
    CMainDialog dlg(m_settings);
    dlg.SetStorePath(missing.string());
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(RecordedMessages().size(), 3);
    const QStringList created = RecordedMessages()[0].split('\n');
    ASSERT_EQ(created.size(), 4);
    EXPECT_EQ(created[0], QStringLiteral("データファイルを作成できません。"));
    EXPECT_EQ(created[1], QString::fromStdString(missing.string()));
    EXPECT_TRUE(created[2].startsWith(QStringLiteral("ファイルを作成できません")))
        << created[2].toStdString();
    EXPECT_EQ(created[3], QStringLiteral("このまま起動しますが、変更は保存されません。"));
    const QStringList saved = RecordedMessages()[1].split('\n');
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[0], QStringLiteral("データファイルを保存できませんでした。"));
    EXPECT_EQ(saved[3], QStringLiteral("保存せずに終了しますか?"));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// An outside close waits for nobody: no message box may come up on any of its paths.
void FailOnAnyMessageBox() {
    SetMessageBoxHandler([](const QString& strText, unsigned) {
        ADD_FAILURE() << "message box during an outside close: " << strText.toStdString();
        return IDOK;
    });
}

// Sent from outside while a refused value sits in the panel: the item is saved as it was
// last committed, without message IDS_BAD_VALUE; a termination signal then ends the run.
TEST_F(CMainWindowTest, OutsideCloseWithARefusedValueSavesTheLastCommittedRecordSilently) {
    struct SCase {
        const char* pszWhat;
        bool bSignal; // SIGTERM; otherwise the session manager's save request
    };
    const SCase cases[] = {{"save request", false}, {"termination signal", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        int nItem = 0;
        MakeStore([&](CPasswordData& data) {
            nItem = AddItem(data, AddGroup(data, "G"), "Old", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, m_strKey, "pw", "abc", "(L)");
            });
        });
        ClearRecordedMessages();
        const int nResult = Run([&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            // A first edit is committed by the lock box.
            dlg.CheckDlgButton(IDC_LOCK, 0);
            dlg.SendCommand(IDC_LOCK);
            dlg.SetDlgItemText(IDC_NAME, "Committed");
            dlg.SetDlgItemText(IDC_VALUE1, "abd");
            dlg.CheckDlgButton(IDC_LOCK, 1);
            dlg.SendCommand(IDC_LOCK);
            ASSERT_EQ(dlg.m_bLock, 1);
            // A second one holds a value its classes refuse.
            dlg.CheckDlgButton(IDC_LOCK, 0);
            dlg.SendCommand(IDC_LOCK);
            dlg.SetDlgItemText(IDC_NAME, "Refused");
            dlg.SetDlgItemText(IDC_VALUE1, "ABD");
            FailOnAnyMessageBox();
            if (c.bSignal) {
                ::raise(SIGTERM);
                EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.IsEnded(); }, 5000));
                return;
            }
            dlg.OnOutsideClose();
            EXPECT_FALSE(dlg.IsEnded());
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.m_bLock, 0); // the user's texts stay for a later commit
            EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "ABD");
            SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
            dlg.SendCommand(ID_TRAY_EXIT); // says that the item keeps its last commit
            EXPECT_EQ(RecordedMessages().size(), 1);
            ClearRecordedMessages();
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_TRUE(RecordedMessages().isEmpty());
        const CPasswordItem item = LoadStore().FindItem(nItem);
        EXPECT_EQ(item.m_strName, u"Committed");
        EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue), "abd");
    }
}

// A save that fails on an outside close is written to standard error with its reason,
// never shown in a box; the store on disk stays as it was.
TEST_F(CMainWindowTest, FailedSaveOnOutsideCloseGoesToStandardErrorWithItsReason) {
    struct SCase {
        const char* pszWhat;
        bool bSignal;
    };
    const SCase cases[] = {{"save request", false}, {"termination signal", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        const std::vector<char> before = ReadBytes(StorePath());
        const std::filesystem::path gone = m_dir.Path() / "gone" / "default.dat";
        ClearRecordedMessages();
        std::string strErr;
        const int nResult = Run([&](CMainDialog& dlg) {
            AddGroup(dlg.m_PasswordFile.m_data, "Unsaved");
            // The folder goes away under the running window.
            dlg.m_PasswordFile.m_strPath = gone.string();
            FailOnAnyMessageBox();
            testing::internal::CaptureStderr();
            if (c.bSignal) {
                ::raise(SIGTERM);
                EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.IsEnded(); }, 5000));
                strErr = testing::internal::GetCapturedStderr();
                return;
            }
            dlg.OnOutsideClose();
            strErr = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(dlg.IsEnded());
            SetMessageBoxHandler(nullptr);
            dlg.m_PasswordFile.m_strPath = StorePath().string();
            dlg.SendCommand(ID_EXIT);
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_TRUE(RecordedMessages().isEmpty());
        const QStringList lines = QString::fromLocal8Bit(strErr).split('\n');
        ASSERT_GE(lines.size(), 3) << strErr;
        EXPECT_EQ(lines[0], QStringLiteral("Quillet: データファイルを保存できませんでした。"));
        EXPECT_EQ(lines[1], QString::fromStdString(gone.string()));
        // The reason names the system's error.
        EXPECT_TRUE(lines[2].contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << lines[2].toStdString();
        EXPECT_FALSE(std::filesystem::exists(gone.parent_path()));
        if (c.bSignal) {
            EXPECT_EQ(ReadBytes(StorePath()), before);
        }
    }
}

// A flag of 2 in the settings file acts as on: the settings dialog shows it checked, and
// OK leaves the window on top.
TEST_F(CMainWindowTest, SettingsDialogShowsAFlagOfTwoAsOnAndOkKeepsItOn) {
    m_settings.TopMost = 2;
    m_settings.TaskBar = 2;
    m_settings.HalfTone = 2;
    MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
    int nRuns = 0;
    m_onDialog = [&](CDialogBase& dlg) -> int {
        EXPECT_NE(dynamic_cast<CDialogSetting*>(&dlg), nullptr);
        ++nRuns;
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SET_TOPMOST), 1);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SET_TASKBAR), 1);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SET_HALFTONE), 1);
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    };
    Run([&](CMainDialog& dlg) {
        EXPECT_TRUE(IsStayOnTop(&dlg));
        dlg.SendCommand(ID_SETTINGS);
        EXPECT_EQ(nRuns, 1);
        EXPECT_NE(m_settings.TopMost, 0);
        EXPECT_NE(m_settings.TaskBar, 0);
        EXPECT_NE(m_settings.HalfTone, 0);
        EXPECT_TRUE(IsStayOnTop(&dlg));
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    CAppSetting reread;
    reread.m_strPath = m_settings.m_strPath;
    reread.Load();
    EXPECT_NE(reread.TopMost, 0);
    EXPECT_NE(reread.TaskBar, 0);
    EXPECT_NE(reread.HalfTone, 0);
}

} // namespace
