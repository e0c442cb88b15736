// A master key other than the one the protected values were written with: what a commit
// writes back, and how the values are checked when a key is confirmed.
#include "mainwndtest.h"

#include "protect/storekeycheck.h"
#include "protect/ui/dialogboxprop.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

void ClickLock(CMainDialog& dlg) {
    QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
}

const QString kBadValue = QStringLiteral("入力されたパスワードに不正な文字が含まれています。");

// The question after a key that the store's values do not fit.
QString KeyMismatch(int nMismatched, int nChecked, const QString& strPath) {
    return QStringLiteral("保護された値 %2 個のうち %1 個が、このマスターキーでは正しく復号"
                          "できません（例: %3）。\nこれらの値を保護したときとは違うマスターキー"
                          "が入力された可能性があります。このまま続けると、保護された値は違う"
                          "文字で表示されます。書き換えない限り、保存されている値は変わりません。"
                          "\n\nマスターキーを入力し直しますか？\n（「いいえ」を選ぶと、この"
                          "まま続けます）")
        .arg(QString::number(nMismatched), QString::number(nChecked), strPath);
}

QString FormRefused(const QString& strLabel) {
    return QStringLiteral("「%1」の値は、いまのマスターキーでは正しく復号できないため、保護の解除"
                          "や文字の種類の変更はできません（元の値が失われます）。元に戻すか、値を"
                          "入力し直してください。")
        .arg(strLabel);
}

// The two keys of these tests, and values written under the first that the second
// deciphers to positions outside their alphabets (checked where it matters).
const QString kRight = QStringLiteral("Right1");
const QString kWrong = QStringLiteral("Right2");
const QString kDigits = QStringLiteral("20240917");
const QString kWord = QStringLiteral("pa$$-word");

bool FitsKey(const QString& strKey, const CPasswordField& field) {
    CCipherKey key;
    key.SetMasterKey(strKey.toStdU16String());
    return ProtectedValueFitsKey(key, field.m_strType, field.m_strValue);
}

// The user's way through: protect a field under the first key and generate a password for
// it; start again under another key, select the item, clear ロック and set it again without
// typing, exit. The stored text must be the one the first key wrote.
TEST_F(CMainWindowTest, LockClearedAndSetUnderAnotherKeyKeepsTheStoredValue) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "Web"), "Mail",
                        [](CPasswordItem& item) { SetField(item, 0, "pw", "", "()"); });
    });
    QString strGenerated;
    m_onDialog = [&](CDialogBase& dlg) -> int {
        if (dlg.TemplateId() == IDD_AUTOPASSWORD) {
            strGenerated = dlg.GetDlgItemText(IDC_PASSWORD);
            return IDOK;
        }
        auto& prop = dynamic_cast<CDialogBoxProp&>(dlg);
        prop.CheckDlgButton(IDC_PROTECTED, 1);
        prop.SendCommand(IDC_PROTECTED);
        for (int nClass : {0, 1, 2}) { // U, L, N
            prop.CheckDlgButton(kClassCheckIds[nClass], 1);
        }
        prop.SetDlgItemText(IDC_LENGTH, "12");
        prop.SendCommand(IDC_GENERATE);
        prop.SendCommand(IDOK);
        return IDCANCEL;
    };
    m_strKey = "Right1";
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        ClickLock(dlg);
        dlg.SendCommand(IDC_FIELD_BUTTON1);
        ClickLock(dlg);
        ASSERT_EQ(dlg.m_bLock, 1);
        dlg.SendCommand(ID_EXIT);
    });
    ASSERT_EQ(strGenerated.size(), 12);
    const CPasswordField first = LoadStore().FindItem(nItem).m_fields[0];
    ASSERT_NE(first.m_bProtected, 0);
    ASSERT_EQ(Reveal("Right1", first.m_strType, first.m_strValue), strGenerated);

    m_onDialog = nullptr;
    m_strKey = "Right2";
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        EXPECT_NE(dlg.GetDlgItemText(IDC_VALUE1), strGenerated);
        ClickLock(dlg);
        ClickLock(dlg);
        ASSERT_EQ(dlg.m_bLock, 1);
        dlg.SendCommand(ID_EXIT);
    });
    const CPasswordField second = LoadStore().FindItem(nItem).m_fields[0];
    EXPECT_EQ(second, first);
    EXPECT_EQ(Reveal("Right1", second.m_strType, second.m_strValue), strGenerated);
}

// Each way of committing an item whose protected values the panel shows under a key, and
// what the stored field holds afterwards.
TEST_F(CMainWindowTest, CommitWritesBackOnlyWhatTheUserChanged) {
    enum class EExpect { Unchanged, Refused, Stored };
    struct SCase {
        const char* pszName;
        QString strKey;
        std::function<void(CMainDialog&)> edit; // in edit mode
        EExpect eExpect;
        // For Stored: the field as the store should hold it now.
        int bProtected = 1;
        QString strType;
        QString strClearUnderKey; // deciphered with strKey, or the clear text
    };
    // The field settings of row 1, answered by fn.
    const auto settings = [this](std::function<void(CDialogBoxProp&)> fn) {
        return [this, fn](CMainDialog& dlg) {
            m_onDialog = [fn](CDialogBase& d) {
                auto& prop = dynamic_cast<CDialogBoxProp&>(d);
                fn(prop);
                prop.EndDialog(IDOK);
                return IDOK;
            };
            dlg.SendCommand(IDC_FIELD_BUTTON1);
            m_onDialog = nullptr;
        };
    };
    const auto protection = [](int bOn) {
        return [bOn](CDialogBoxProp& prop) { prop.m_bProtected = bOn; };
    };
    const auto classes = [](int nFlags) {
        return [nFlags](CDialogBoxProp& prop) { prop.SetClassFlags(nFlags); };
    };
    const SCase cases[] = {
        {"lock cleared and set, wrong key",
         kWrong,
         [](CMainDialog&) {},
         EExpect::Unchanged,
         1,
         {},
         {}},
        {"protection off and on again, wrong key",
         kWrong,
         [&](CMainDialog& dlg) {
             settings(protection(0))(dlg);
             settings(protection(1))(dlg);
         },
         EExpect::Unchanged,
         1,
         {},
         {}},
        {"value retyped as shown, wrong key",
         kWrong,
         [](CMainDialog& dlg) {
             const QString strShown = dlg.GetDlgItemText(IDC_VALUE1);
             dlg.SetDlgItemText(IDC_VALUE1, "x");
             dlg.SetDlgItemText(IDC_VALUE1, strShown);
         },
         EExpect::Unchanged,
         1,
         {},
         {}},
        // E lies inside M: the same alphabet, so the same positions mean the same value.
        {"classes changed to the same alphabet, wrong key", kWrong,
         settings(classes(kClassLower | kClassEmail | kClassMark)), EExpect::Stored, 1, "(LEM)",
         ""},
        // Another alphabet needs the clear value, which this key does not give.
        {"classes changed to another alphabet, wrong key",
         kWrong,
         settings(classes(kClassLower | kClassNumber | kClassMark)),
         EExpect::Refused,
         1,
         {},
         {}},
        {"protection removed, wrong key",
         kWrong,
         settings(protection(0)),
         EExpect::Refused,
         1,
         {},
         {}},
        {"value typed, wrong key", kWrong,
         [](CMainDialog& dlg) { dlg.SetDlgItemText(IDC_VALUE1, "new$-word"); }, EExpect::Stored, 1,
         "(LM)", "new$-word"},
        {"classes changed to another alphabet, right key", kRight,
         settings(classes(kClassLower | kClassNumber | kClassMark)), EExpect::Stored, 1, "(LNM)",
         kWord},
        {"protection removed, right key", kRight, settings(protection(0)), EExpect::Stored, 0,
         "(LM)", kWord},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        int nItem = 0;
        MakeStore([&](CPasswordData& data) {
            nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, kRight, "pw", kWord, "(LM)");
            });
        });
        const CPasswordField before = LoadStore().FindItem(nItem).m_fields[0];
        ASSERT_FALSE(FitsKey(kWrong, before)) << "the fixture must show the wrong key";
        m_strKey = c.strKey;
        ClearRecordedMessages();
        Run([&](CMainDialog& dlg) {
            ClearRecordedMessages(); // the start-up check's question, answered いいえ
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            ClickLock(dlg);
            c.edit(dlg);
            ClickLock(dlg);
            if (c.eExpect == EExpect::Refused) {
                EXPECT_EQ(RecordedMessages(), QStringList{FormRefused("pw")});
                EXPECT_EQ(dlg.m_bLock, 0);
                EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(nItem).m_fields[0], before);
            } else {
                EXPECT_TRUE(RecordedMessages().isEmpty());
                EXPECT_EQ(dlg.m_bLock, 1);
            }
            dlg.SendCommand(ID_TRAY_EXIT); // saves what the data set holds
        });
        const CPasswordField after = LoadStore().FindItem(nItem).m_fields[0];
        if (c.eExpect != EExpect::Stored) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.m_bProtected, c.bProtected);
        EXPECT_EQ(QString::fromStdU16String(after.m_strType), c.strType);
        if (c.bProtected == 0) {
            EXPECT_EQ(QString::fromStdU16String(after.m_strValue), c.strClearUnderKey);
        } else if (c.strClearUnderKey.isEmpty()) {
            EXPECT_EQ(after.m_strValue, before.m_strValue) << "kept byte for byte";
            EXPECT_EQ(Reveal(kRight, after.m_strType, after.m_strValue), kWord);
        } else {
            EXPECT_EQ(Reveal(c.strKey, after.m_strType, after.m_strValue), c.strClearUnderKey);
        }
    }
}

// A wrong key at start-up: one question names how many values do not fit and one item's
// path; はい brings the start-up dialog back, いいえ goes on with the key typed.
TEST_F(CMainWindowTest, StartUpKeyThatTheValuesDoNotFitIsQuestionedOnce) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        const int nWeb = AddGroup(data, "Web");
        nItem = AddItem(data, AddGroup(data, QStringLiteral("メール"), nWeb), "Gmail",
                        [&](CPasswordItem& item) {
                            SetProtectedField(item, 0, kRight, "pw", kWord, "(LM)");
                            SetProtectedField(item, 1, kRight, "pin", kDigits, "(N)");
                        });
        // Every code is a position of the full alphabet: it fits any key.
        AddItem(data, nWeb, "Any", [&](CPasswordItem& item) {
            SetProtectedField(item, 2, kRight, "raw", "raw bytes", "(F)");
        });
    });
    const QString strQuestion = KeyMismatch(2, 3, QStringLiteral("Web / メール / Gmail"));
    struct SCase {
        const char* pszName;
        int nAnswer;
        int nTitleRuns;
        QString strShown; // row 1 once the window is up
    };
    const SCase cases[] = {{"type again", IDYES, 2, kWord}, {"continue", IDNO, 1, QString()}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_strKey = kWrong;
        m_nTitleRuns = 0;
        ClearRecordedMessages();
        SetMessageBoxHandler([&](const QString&, unsigned nType) {
            EXPECT_EQ(nType & MB_TYPEMASK, unsigned(MB_YESNO));
            m_strKey = kRight; // what the start-up dialog gets if it comes back
            return c.nAnswer;
        });
        Run([&](CMainDialog& dlg) {
            EXPECT_EQ(m_nTitleRuns, c.nTitleRuns);
            EXPECT_EQ(RecordedMessages(), QStringList{strQuestion});
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            if (c.strShown.isEmpty()) {
                EXPECT_NE(dlg.GetDlgItemText(IDC_VALUE1), kWord);
            } else {
                EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), c.strShown);
            }
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
    // The right key asks nothing.
    m_strKey = kRight;
    ClearRecordedMessages();
    Run([&](CMainDialog& dlg) { dlg.SendCommand(ID_TRAY_EXIT); });
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

// The same check after the reset and on the return from the notification area: はい
// brings the prompt back empty, for the right key.
TEST_F(CMainWindowTest, ResetAndReturnQuestionAKeyThatTheValuesDoNotFit) {
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, kRight, "pw", kWord, "(LM)");
        });
    });
    m_strKey = kRight;
    m_settings.Asked = 1;
    const QString strQuestion = KeyMismatch(1, 1, "G / I");
    QStringList answers;
    QStringList shownAtOpen;
    AnswerKeyPrompts(answers, shownAtOpen);
    int nQuestions = 0;
    SetMessageBoxHandler([&](const QString&, unsigned) {
        ++nQuestions;
        return IDYES;
    });
    for (const auto& way : KeyPromptWays()) {
        Run([&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            ClearRecordedMessages();
            shownAtOpen.clear();
            nQuestions = 0;
            answers = {kWrong, kRight};
            way(dlg);
            EXPECT_EQ(RecordedMessages(), QStringList{strQuestion});
            EXPECT_EQ(nQuestions, 1);
            EXPECT_EQ(shownAtOpen, (QStringList{"", ""}));
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), kWord);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
}

// Hidden with the setting that asks for the key again, the panel holds no deciphered value,
// neither in its members nor in its controls, until the key is typed again.
TEST_F(CMainWindowTest, ForgottenKeyTakesTheDecipheredValuesOutOfThePanel) {
    int nItem = 0;
    const auto makeStore = [&] {
        MakeStore([&](CPasswordData& data) {
            nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, kRight, "pw", kWord, "(LM)");
                SetField(item, 1, "user", "alice");
                SetProtectedField(item, 2, kRight, "pin", kDigits, "(N)");
            });
        });
    };
    m_strKey = kRight;
    m_onDialog = [&](CDialogBase& dlg) {
        dlg.SetDlgItemText(IDC_MASTERKEY, kRight);
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    };
    for (int nAsked : {1, 0}) {
        for (const bool bEditMode : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("Asked %1, edit mode %2").arg(nAsked).arg(bEditMode).toStdString());
            m_settings.Asked = nAsked;
            makeStore();
            Run([&](CMainDialog& dlg) {
                ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
                if (bEditMode) {
                    ClickLock(dlg);
                    dlg.SetDlgItemText(IDC_VALUE3, "13579");
                }
                dlg.close();
                ASSERT_FALSE(dlg.isVisible());
                const bool bForgotten = nAsked != 0;
                for (int nRow : {0, 2}) {
                    EXPECT_EQ(dlg.m_strPanelData[nRow].isEmpty(), bForgotten) << nRow;
                    EXPECT_EQ(dlg.GetDlgItemText(kValueEditIds[nRow]).isEmpty(), bForgotten)
                        << nRow;
                }
                EXPECT_EQ(dlg.m_strPanelData[1], "alice") << "not deciphered: kept";
                EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE2), "alice");
                // A save meanwhile keeps the values.
                dlg.OnOutsideClose();

                ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
                ASSERT_TRUE(dlg.isVisible());
                EXPECT_EQ(dlg.m_bLock, bEditMode ? 0 : 1);
                EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), kWord);
                EXPECT_EQ(dlg.m_strPanelData[2], bEditMode ? "13579" : kDigits);
                EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE2), "alice");
                dlg.SendCommand(ID_EXIT);
            });
            const CPasswordItem item = LoadStore().FindItem(nItem);
            EXPECT_EQ(Reveal(kRight, item.m_fields[0].m_strType, item.m_fields[0].m_strValue),
                      kWord);
            EXPECT_EQ(Reveal(kRight, item.m_fields[2].m_strType, item.m_fields[2].m_strValue),
                      bEditMode ? "13579" : kDigits);
        }
    }
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

} // namespace
