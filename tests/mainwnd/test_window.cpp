// Window behaviours that the settings drive, the settings command, and the master key
// asked for again.
#include "mainwndtest.h"

#include "app/dialogsetting.h"
#include "framework/resourcetypes.h"
#include "framework/windowstyle.h"
#include "res/resourceids.h"

#include <QLineEdit>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

int OpacityByte(const QWidget& w) {
    return int(std::lround(w.windowOpacity() * 255));
}

TEST(MainDialogOpacity, InactiveOpacityIsAlfaScaledTruncatedAndKeptToEightBits) {
    const int cases[][2] = {{0, 0},    {1, 2},     {10, 25},   {33, 84},  {50, 127},
                            {99, 252}, {100, 255}, {150, 126}, {-10, 231}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMainDialog::InactiveOpacity(c[0]), c[1]) << c[0];
    }
}

TEST_F(CMainWindowTest, OpacityFollowsActivationAndTheHalfToneSetting) {
    Run([&](CMainDialog& dlg) {
        for (int nAlfa : {0, 1, 10, 33, 50, 99, 100, 150}) {
            m_settings.HalfTone = 1;
            m_settings.Alfa = nAlfa;
            dlg.OnActivate(false);
            EXPECT_EQ(OpacityByte(dlg), CMainDialog::InactiveOpacity(nAlfa)) << nAlfa;
            dlg.OnActivate(true);
            EXPECT_EQ(OpacityByte(dlg), 255);
        }
        m_settings.HalfTone = 0;
        m_settings.Alfa = 0;
        dlg.OnActivate(false);
        EXPECT_EQ(OpacityByte(dlg), 255) << "without HalfTone the window stays opaque";

        // The same through real activation changes of the window.
        m_settings.HalfTone = 1;
        m_settings.Alfa = 50;
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        EXPECT_EQ(OpacityByte(dlg), 255);
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_EQ(OpacityByte(dlg), 127);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, TopMostAndTaskBarSettingsApplyAtStartUp) {
    for (int nOn : {0, 1}) {
        m_settings.TopMost = nOn;
        m_settings.TaskBar = 1 - nOn;
        Run([&](CMainDialog& dlg) {
            EXPECT_EQ(IsStayOnTop(&dlg), nOn != 0);
            EXPECT_EQ(HasTaskbarButton(&dlg), nOn == 0);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
}

TEST_F(CMainWindowTest, SettingsCommandAppliesAndSavesOnOkAndChangesNothingOnCancel) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "Secret9", "(ULN)");
            SetField(item, 1, "user", "alice");
        });
    });
    m_settings.Alfa = 20;
    m_settings.InitShow = 7; // not shown by the dialog, written back as it is
    bool bOk = false;
    m_onDialog = [&](CDialogBase& dlg) {
        auto* pSetting = dynamic_cast<CDialogSetting*>(&dlg);
        EXPECT_NE(pSetting, nullptr);
        if (!pSetting) {
            return IDCANCEL;
        }
        // The dialog opens with the settings in force.
        EXPECT_EQ(pSetting->GetSetting().TopMost, 0);
        EXPECT_EQ(pSetting->GetSetting().Alfa, 20);
        EXPECT_EQ(pSetting->GetSetting().Asked, 1);
        EXPECT_EQ(pSetting->GetSetting().DataType, 1);
        dlg.CheckDlgButton(1042, 1);
        dlg.CheckDlgButton(1054, 1);
        dlg.SetDlgItemText(IDC_SET_ALFA, "40");
        dlg.CheckDlgButton(1048, 0);
        dlg.CheckDlgButton(1046, 1);
        dlg.CheckDlgButton(1050, 0);
        dlg.CheckDlgButton(1051, 1);
        dlg.SendCommand(bOk ? IDOK : IDCANCEL);
        return IDCANCEL;
    };
    const std::filesystem::path ini = m_settings.m_strPath;
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        auto* pPlain = dlg.GetItem<QLineEdit>(IDC_VALUE2);
        ASSERT_EQ(pPlain->displayText(), "alice");

        dlg.SendCommand(ID_SETTINGS); // cancelled
        EXPECT_EQ(m_settings.DataType, 1);
        EXPECT_EQ(m_settings.Alfa, 20);
        EXPECT_FALSE(IsStayOnTop(&dlg));
        EXPECT_FALSE(std::filesystem::exists(ini));
        EXPECT_EQ(pPlain->displayText(), "alice");

        bOk = true;
        dlg.SendCommand(ID_SETTINGS);
        EXPECT_EQ(m_settings.TopMost, 1);
        EXPECT_EQ(m_settings.HalfTone, 1);
        EXPECT_EQ(m_settings.Alfa, 40);
        EXPECT_EQ(m_settings.Asked, 0);
        EXPECT_EQ(m_settings.DataType, 2);
        EXPECT_EQ(m_settings.InitShow, 7);
        EXPECT_TRUE(IsStayOnTop(&dlg));
        // Masking follows at once, without reading the item again.
        EXPECT_EQ(pPlain->displayText(), "*****");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    ASSERT_TRUE(std::filesystem::exists(ini));
    CAppSetting reread;
    reread.m_strPath = ini.string();
    reread.Load();
    EXPECT_EQ(reread.DataType, 2);
    EXPECT_EQ(reread.Alfa, 40);
    EXPECT_EQ(reread.InitShow, 7);
}

// The settings command's save, when another program has written the settings file since
// this run read it: the window says where that file was kept, and the save goes on; a save
// that cannot be made says why.
TEST_F(CMainWindowTest, SettingsCommandTellsOfAnotherWritersFileAndOfAFailedSave) {
    MakeStore([](CPasswordData&) {});
    const std::filesystem::path ini = m_settings.m_strPath;
    m_settings.Load(); // no file yet
    m_onDialog = [&](CDialogBase& dlg) {
        dlg.SendCommand(IDOK);
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        {
            std::ofstream(ini, std::ios::binary) << "[Other]\nx=1\n"; // another Quillet's
        }
        ClearRecordedMessages();
        dlg.SendCommand(ID_SETTINGS);
        ASSERT_FALSE(m_settings.GetConflictCopy().empty());
        EXPECT_EQ(RecordedMessages(),
                  QStringList{LoadString(IDS_SETTINGS_CONFLICT)
                                  .arg(QString::fromStdString(m_settings.GetConflictCopy()))});
        EXPECT_TRUE(std::filesystem::exists(m_settings.GetConflictCopy()));

        // The file is the one this run wrote: saved without a word.
        ClearRecordedMessages();
        dlg.SendCommand(ID_SETTINGS);
        EXPECT_TRUE(RecordedMessages().isEmpty());

        // A folder in its place cannot be read, nor written over.
        std::filesystem::remove(ini);
        std::filesystem::create_directory(ini);
        dlg.SendCommand(ID_SETTINGS);
        EXPECT_EQ(
            RecordedMessages(),
            QStringList{
                LoadString(IDS_SETTINGS_SAVE_FAILED).arg(QString::fromStdString(ini.string())) +
                "\n" + LoadString(IDS_SETTINGS_REASON_NOT_FILE)});
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    EXPECT_TRUE(std::filesystem::is_directory(ini));
}

TEST_F(CMainWindowTest, SettingsCommandKeepsTextTypedInEditMode) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) { nItem = AddItem(data, AddGroup(data, "G"), "Old"); });
    m_onDialog = [&](CDialogBase& dlg) {
        dlg.SendCommand(IDOK);
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.SetDlgItemText(IDC_NAME, "Typed");
        dlg.SendCommand(ID_SETTINGS);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NAME), "Typed");
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(LoadStore().FindItem(nItem).m_strName, u"Typed");
}

// Enter and Escape do nothing in the main window, wherever the focus is: no button takes
// Enter (the address button would open the address, or the file chooser in edit mode, and a
// field button would copy or open the field's settings), and the window neither ends nor
// hides. A line break typed into the description in edit mode is text, as in any box.
TEST_F(CMainWindowTest, EnterAndEscapeChangeNothingWhereverTheFocusIs) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [](CPasswordItem& item) {
            item.m_strAddress = u"https://example.com/login";
            item.m_strDescription = u"説明";
            SetField(item, 0, "user", "alice");
        });
    });
    m_services.m_fileChooser.m_strAnswer = "/home/u/chosen.txt";
    // The description last: Enter there in edit mode is a line break.
    const QList<int> panelTexts = {IDC_PANEL_FRAME, IDC_NAME,        IDC_ADDRESS,
                                   IDC_VALUE1,      IDC_LABEL_EDIT1, IDC_DESCRIPTION};
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.activateWindow();
        for (const bool bEdit : {false, true}) {
            if (bEdit) {
                dlg.CheckDlgButton(IDC_LOCK, 0);
                dlg.SendCommand(IDC_LOCK);
                ASSERT_EQ(dlg.m_bLock, 0);
            }
            for (int nId : {IDC_TREE, IDC_LOCK, IDC_NAME, IDC_ADDRESS, IDC_OPEN, IDC_VALUE1,
                            IDC_FIELD_BUTTON1, IDC_LABEL_EDIT1, IDC_DESCRIPTION}) {
                QWidget* pControl = dlg.GetDlgItem(nId);
                if (!pControl->isVisible()) {
                    continue; // the label edits show in edit mode only
                }
                for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                    const bool bNewLine = bEdit && nId == IDC_DESCRIPTION && key != Qt::Key_Escape;
                    SCOPED_TRACE(testing::Message()
                                 << (bEdit ? "edit mode, " : "view mode, ") << "key " << std::hex
                                 << key << std::dec << " in " << nId);
                    QStringList before;
                    for (int nText : panelTexts) {
                        before.append(dlg.GetDlgItemText(nText));
                    }
                    pControl->setFocus();
                    QTest::keyClick(pControl, key);
                    EXPECT_TRUE(m_services.m_shell.m_targets.isEmpty());
                    EXPECT_TRUE(m_services.m_fileChooser.m_initialDirs.isEmpty());
                    EXPECT_TRUE(m_services.m_clipboard.m_texts.isEmpty());
                    EXPECT_TRUE(RecordedMessages().isEmpty());
                    EXPECT_FALSE(dlg.IsEnded());
                    EXPECT_TRUE(dlg.isVisible());
                    EXPECT_EQ(dlg.m_bLock, bEdit ? 0 : 1);
                    EXPECT_EQ(dlg.m_tree.GetSelectedItem(), FindNode(dlg.m_tree, nItem));
                    EXPECT_EQ(dlg.GetDefaultButton(), 0);
                    QStringList after;
                    for (int nText : panelTexts) {
                        after.append(dlg.GetDlgItemText(nText));
                    }
                    if (bNewLine) {
                        EXPECT_EQ(after.last().count("\r\n"), 1) << after.last().toStdString();
                        dlg.SetDlgItemText(IDC_DESCRIPTION, before.last());
                        after.last() = before.last();
                    }
                    EXPECT_EQ(after, before);
                }
            }
        }
        // The buttons still work when pressed: the keyboard's Space, or the mouse.
        dlg.GetDlgItem(IDC_OPEN)->setFocus();
        QTest::keyClick(dlg.GetDlgItem(IDC_OPEN), Qt::Key_Space);
        EXPECT_EQ(m_services.m_fileChooser.m_initialDirs.size(), 1);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ADDRESS), "/home/u/chosen.txt");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// The reset asks until a key of allowed characters is typed, then shows the item again
// deciphered with it; the first key brings the right values back.
TEST_F(CMainWindowTest, ResetMasterKeyRefusesBadKeysAndRedisplaysWithTheNewKey) {
    const int nItem = MakeOneItemStore();
    QStringList answers;
    QStringList shownAtOpen;
    AnswerKeyPrompts(answers, shownAtOpen);
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        answers = {"bad key", "Other-2"};
        dlg.SendCommand(ID_RESET_MASTERKEY);
        // The refused key, then the question about the accepted one, which the value does not
        // fit (answered いいえ: go on with it).
        ASSERT_EQ(RecordedMessages().size(), 2);
        // The refusal names the space and its place, then tells the characters a key may hold.
        EXPECT_EQ(RecordedMessages()[0].section('\n', 0, 1),
                  QStringLiteral("マスターキーに使用できない文字が含まれています。\n"
                                 "見えない文字 U+0020（4 文字目）は使えません。"));
        EXPECT_TRUE(RecordedMessages()[0].contains(QStringLiteral("\n使える文字: ")));
        EXPECT_TRUE(
            RecordedMessages()[1].startsWith(QStringLiteral("保護された値 1 個のうち 1 個")));
        EXPECT_EQ(shownAtOpen, (QStringList{"", "bad key"}));
        const QString strOther = dlg.GetDlgItemText(IDC_VALUE1);
        EXPECT_NE(strOther, "Secret9");
        EXPECT_EQ(strOther.size(), 7);

        answers = {m_strKey};
        dlg.SendCommand(ID_RESET_MASTERKEY);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "Secret9");
        EXPECT_EQ(RecordedMessages().size(), 2);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// The current key asked before a change names a refused character the same way; the prompt
// comes back, and its cancel changes nothing.
TEST_F(CMainWindowTest, CurrentKeyWithARefusedCharacterIsNamed) {
    const int nItem = MakeOneItemStore();
    QStringList answers = {"Key-1}"};
    m_onDialog = [&answers](CDialogBase& dlg) -> int {
        EXPECT_EQ(dlg.TemplateId(), IDD_CURRENTKEY);
        if (answers.isEmpty()) {
            return IDCANCEL;
        }
        dlg.SetDlgItemText(IDC_MASTERKEY, answers.takeFirst());
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        ClearRecordedMessages();
        dlg.SendCommand(ID_CHANGE_MASTERKEY);
        ASSERT_EQ(RecordedMessages().size(), 1);
        EXPECT_EQ(RecordedMessages()[0].section('\n', 0, 1),
                  QStringLiteral("マスターキーに使用できない文字が含まれています。\n"
                                 "「}」（6 文字目）は使えません。"));
        EXPECT_TRUE(answers.isEmpty());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "Secret9");
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

TEST_F(CMainWindowTest, ItemCommittedUnderAnotherKeyIsStoredAsShown) {
    const int nItem = MakeOneItemStore();
    QString strShown;
    m_onDialog = [&](CDialogBase& dlg) {
        dlg.SetDlgItemText(IDC_MASTERKEY, "Other-2");
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    };
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        dlg.SendCommand(ID_RESET_MASTERKEY);
        strShown = dlg.GetDlgItemText(IDC_VALUE1);
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        dlg.CheckDlgButton(IDC_LOCK, 1);
        dlg.SendCommand(IDC_LOCK);
        dlg.SendCommand(ID_EXIT);
    });
    const CPasswordField field = LoadStore().FindItem(nItem).m_fields[0];
    EXPECT_EQ(Reveal("Other-2", field.m_strType, field.m_strValue), strShown);
}

} // namespace
