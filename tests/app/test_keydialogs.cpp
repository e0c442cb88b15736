// The start-up dialog and the re-entry prompt for the master key.
#include "../support/testservices.h"
#include "app/dialognewkey.h"
#include "app/dialogsuperpassword.h"
#include "app/dialogtitle.h"
#include "protect/cipherkey.h"

#include "apptest.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <functional>

namespace {

const QString kBadKeyMessage = QStringLiteral("マスターキーに使用できない文字が含まれています。");

TEST(DialogTitle, ShowsTitleAndVersionAndStartsWithStartDisabled) {
    CTestHooksGuard guard;
    CDialogTitle dlg;
    QString strCaption, strVersion;
    bool bStartEnabled = true;
    SetModalHandler([&](CDialogBase& d) -> int {
        strCaption = d.windowTitle();
        strVersion = d.GetDlgItemText(IDC_VERSION);
        bStartEnabled = d.IsItemEnabled(IDOK);
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(strCaption, "Quillet 1.0.2");
    EXPECT_EQ(strVersion, "Ver. 1.0.2");
    EXPECT_FALSE(bStartEnabled);
}

TEST(DialogTitle, StartFollowsWhetherTheKeyIsEmpty) {
    CTestHooksGuard guard;
    CDialogTitle dlg;
    SetModalHandler([&](CDialogBase& d) -> int {
        TypeInto(d, IDC_MASTERKEY, "ab");
        EXPECT_TRUE(d.IsItemEnabled(IDOK));
        Backspaces(d, IDC_MASTERKEY, 1);
        EXPECT_TRUE(d.IsItemEnabled(IDOK));
        Backspaces(d, IDC_MASTERKEY, 1);
        EXPECT_FALSE(d.IsItemEnabled(IDOK));
        // Enter with the empty key does nothing either.
        QTest::keyClick(d.GetDlgItem(IDC_MASTERKEY), Qt::Key_Return);
        EXPECT_FALSE(d.IsEnded());
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

TEST(DialogTitle, AcceptedKeyEndsWithOkAndIsKept) {
    const QString keys[] = {"Secret_42", "abc~", QStringLiteral("日本語のキー")};
    for (const QString& strKey : keys) {
        CTestHooksGuard guard;
        CDialogTitle dlg;
        SetModalHandler([&](CDialogBase& d) -> int {
            TypeUnicode(d, IDC_MASTERKEY, strKey);
            ClickButton(d, IDOK);
            return -1;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK) << strKey.toStdString();
        EXPECT_EQ(dlg.m_strMasterKey, strKey);
        EXPECT_TRUE(RecordedMessages().isEmpty());
    }
}

TEST(DialogTitle, KeyWithAForbiddenCharacterAnywhereIsRefusedAndKept) {
    // First character, last character, a space in the middle.
    const QString keys[] = {"{abc", "abc}", "ab cd", "a`b"};
    for (const QString& strKey : keys) {
        CTestHooksGuard guard;
        CDialogTitle dlg;
        int nBoxes = 0;
        SetMessageBoxHandler([&](const QString&, unsigned nType) {
            ++nBoxes;
            EXPECT_EQ(nType & MB_TYPEMASK, static_cast<unsigned>(MB_OK));
            return IDOK;
        });
        QString strShownAfter;
        SetModalHandler([&](CDialogBase& d) -> int {
            TypeInto(d, IDC_MASTERKEY, strKey);
            ClickButton(d, IDOK);
            EXPECT_FALSE(d.IsEnded());
            strShownAfter = d.GetDlgItemText(IDC_MASTERKEY);
            return IDCANCEL;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << strKey.toStdString();
        EXPECT_EQ(nBoxes, 1);
        EXPECT_EQ(RecordedMessages(), QStringList{kBadKeyMessage});
        EXPECT_EQ(strShownAfter, strKey);
    }
}

TEST(DialogTitle, EscapeAndCloseBoxCancel) {
    for (int nWay = 0; nWay < 2; ++nWay) {
        CTestHooksGuard guard;
        CDialogTitle dlg;
        SetModalHandler([&](CDialogBase& d) -> int {
            TypeInto(d, IDC_MASTERKEY, "key");
            if (nWay == 0) {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else {
                d.close();
            }
            return -1;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "way " << nWay;
    }
}

TEST(DialogTitle, HelpOpensItsPageAndLeavesTheDialogAsItWas) {
    CTestHooksGuard guard;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    CFakeHelpViewer help;
    SetHelpViewer(&help);
    CDialogTitle dlg;
    SetModalHandler([&](CDialogBase& d) -> int {
        TypeInto(d, IDC_MASTERKEY, "partial");
        ClickButton(d, IDC_TITLE_HELP);
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(d.GetDlgItemText(IDC_MASTERKEY), "partial");
        help.m_bResult = false; // a missing page or browser is reported
        ClickButton(d, IDC_TITLE_HELP);
        EXPECT_FALSE(d.IsEnded());
        return IDCANCEL;
    });
    dlg.DoModal();
    EXPECT_EQ(help.m_contexts, (QList<int>{HELP_CONTEXT_TITLE, HELP_CONTEXT_TITLE}));
    EXPECT_EQ(RecordedMessages(), QStringList{"Failed to launch help."});
}

TEST(DialogSuperPassword, OkFollowsWhetherTheKeyIsEmpty) {
    CTestHooksGuard guard;
    CDialogSuperPassword dlg;
    SetModalHandler([&](CDialogBase& d) -> int {
        EXPECT_FALSE(d.IsItemEnabled(IDOK));
        TypeInto(d, IDC_MASTERKEY, "k");
        EXPECT_TRUE(d.IsItemEnabled(IDOK));
        Backspaces(d, IDC_MASTERKEY, 1);
        EXPECT_FALSE(d.IsItemEnabled(IDOK));
        QTest::keyClick(d.GetDlgItem(IDC_MASTERKEY), Qt::Key_Return);
        EXPECT_FALSE(d.IsEnded());
        TypeInto(d, IDC_MASTERKEY, "again");
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strKey, "again");
}

TEST(DialogSuperPassword, EscapeAndCloseDoNothing) {
    CTestHooksGuard guard;
    CDialogSuperPassword dlg;
    SetModalHandler([&](CDialogBase& d) -> int {
        TypeInto(d, IDC_MASTERKEY, "key");
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.IsEnded());
        d.close();
        EXPECT_FALSE(d.IsEnded());
        d.SendCommand(IDCANCEL);
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(d.GetDlgItemText(IDC_MASTERKEY), "key");
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strKey, "key");
}

TEST(DialogSuperPassword, RunAgainShowsTheRefusedKeyWithOkDisabledUntilChanged) {
    CTestHooksGuard guard;
    CDialogSuperPassword dlg;
    int nRun = 0;
    SetModalHandler([&](CDialogBase& d) -> int {
        ++nRun;
        if (nRun == 1) {
            TypeInto(d, IDC_MASTERKEY, "a b");
            ClickButton(d, IDOK);
            return -1;
        }
        EXPECT_EQ(d.GetDlgItemText(IDC_MASTERKEY), "a b");
        EXPECT_FALSE(d.IsItemEnabled(IDOK));
        Backspaces(d, IDC_MASTERKEY, 2);
        TypeInto(d, IDC_MASTERKEY, "_b");
        EXPECT_TRUE(d.IsItemEnabled(IDOK));
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strKey, "a b");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strKey, "a_b");
}

// Records the texts a label had when it was painted.
class CPaintRecorder : public QObject {
public:
    QStringList m_painted;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint) {
            m_painted.append(static_cast<QLabel*>(pObject)->text());
        }
        return false;
    }
};

// A slow check of the key (a sealed store's derivation) runs on OK while the prompt is on
// the screen, its text saying so and painted before the check blocks, under the wait
// cursor; the prompt's text comes back after it, and the answer is the dialog's.
TEST(DialogSuperPassword, SlowCheckRunsWhileThePromptSaysTheKeyIsBeingChecked) {
    const QString kBusy = QStringLiteral("マスターキーを確認しています...");
    const QString kPrompt = QStringLiteral("マスターキーを入力してください。");
    for (const bool bAnswer : {true, false}) {
        SCOPED_TRACE(bAnswer ? "checked" : "refused");
        CTestHooksGuard guard;
        CDialogSuperPassword dlg;
        QStringList checked;
        CPaintRecorder recorder;
        dlg.SetSlowCheck(kBusy, [&](const QString& strKey) {
            const QLabel* pPrompt = dlg.findChild<QLabel*>(QStringLiteral("ctrl_static"));
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_FALSE(dlg.IsEnded());
            EXPECT_EQ(pPrompt->text(), kBusy);
            EXPECT_EQ(recorder.m_painted.value(recorder.m_painted.size() - 1), kBusy);
            EXPECT_FALSE(dlg.IsItemEnabled(IDOK));
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
            if (QApplication::overrideCursor() != nullptr) {
                EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            checked.append(strKey);
            return bAnswer;
        });
        SetModalHandler([&](CDialogBase& d) -> int {
            // On the screen, as the user sees it before pressing OK.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            QLabel* pPrompt = d.findChild<QLabel*>(QStringLiteral("ctrl_static"));
            EXPECT_EQ(pPrompt->text(), kPrompt);
            pPrompt->installEventFilter(&recorder);
            TypeInto(d, IDC_MASTERKEY, "Sealed-Key-1");
            EXPECT_TRUE(checked.isEmpty()); // typing checks nothing
            ClickButton(d, IDOK);
            EXPECT_EQ(pPrompt->text(), kPrompt);
            return -1;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(checked, QStringList{"Sealed-Key-1"});
        EXPECT_EQ(dlg.IsKeyChecked(), bAnswer);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST(DialogSuperPassword, HasNoCloseBox) {
    CTestHooksGuard guard;
    CDialogSuperPassword dlg;
    Qt::WindowFlags flags;
    SetModalHandler([&](CDialogBase& d) -> int {
        flags = d.windowFlags();
        ClickButton(d, IDOK); // disabled: nothing happens
        EXPECT_FALSE(d.IsEnded());
        TypeInto(d, IDC_MASTERKEY, "x");
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("マスターキーの入力"));
}

// A key pasted into either prompt is taken whole, however long: the key in force is the
// one the command-line companion derives from the same text.
TEST(MasterKeyDialogs, PastedLongKeyIsKeptWhole) {
    QString strKey;
    while (strKey.size() < 70000) {
        strKey += QStringLiteral("Abc_019-xyz~");
    }
    strKey += QStringLiteral("Tail");
    CCipherKey expected;
    ASSERT_EQ(expected.SetMasterKey(strKey.toStdU16String()), -1);

    auto Paste = [&](CDialogBase& d) -> int {
        QLineEdit* pEdit = d.GetItem<QLineEdit>(IDC_MASTERKEY);
        EXPECT_NE(pEdit, nullptr);
        if (!pEdit) {
            return IDCANCEL;
        }
        QApplication::clipboard()->setText(strKey);
        pEdit->setFocus();
        QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(d.IsItemEnabled(IDOK));
        ClickButton(d, IDOK);
        return -1;
    };
    struct SCase {
        const char* pszWhat;
        std::function<QString()> run;
    };
    const SCase cases[] = {
        {"start-up dialog",
         [&] {
             CDialogTitle dlg;
             SetModalHandler(Paste);
             EXPECT_EQ(dlg.DoModal(), IDOK);
             return dlg.m_strMasterKey;
         }},
        {"re-entry prompt",
         [&] {
             CDialogSuperPassword dlg;
             SetModalHandler(Paste);
             EXPECT_EQ(dlg.DoModal(), IDOK);
             return dlg.m_strKey;
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CTestHooksGuard guard;
        const QString strTaken = c.run();
        EXPECT_EQ(strTaken.size(), strKey.size());
        CCipherKey taken;
        ASSERT_EQ(taken.SetMasterKey(strTaken.toStdU16String()), -1);
        EXPECT_TRUE(taken.GetMasterKey() == expected.GetMasterKey());
        for (int nPos = 0; nPos < 32; ++nPos) {
            EXPECT_EQ(taken.GetKeyByte(nPos), expected.GetKeyByte(nPos)) << nPos;
        }
        EXPECT_TRUE(RecordedMessages().isEmpty());
    }
    QApplication::clipboard()->clear();
}

} // namespace

namespace {

// A new master key is taken only when both entries are equal, of allowed characters and
// long enough; otherwise one message says why and the entries stay as typed.
TEST(DialogNewKey, RefusesWithAMessageAndKeepsTheEntries) {
    struct SCase {
        const char* m_szName;
        QString m_strKey;
        QString m_strConfirm;
        QString m_strMessage; // empty: taken
    } cases[] = {
        {"taken", "Eight-88", "Eight-88", ""},
        {"one character short", "Seven-7", "Seven-7",
         QStringLiteral("マスターキーは 8 文字以上にしてください。")},
        {"entries differ", "Eight-88", "Eight-89",
         QStringLiteral("2 つの入力が一致しません。同じマスターキーを入力してください。")},
        {"a character not allowed", "Eight 88", "Eight 88", kBadKeyMessage},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CTestHooksGuard guard;
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
        CDialogNewKey dlg(QStringLiteral("prompt"), 8);
        QString strPrompt;
        QString strKept;
        SetModalHandler([&](CDialogBase& d) -> int {
            strPrompt = d.GetDlgItemText(IDC_NEWKEY_PROMPT);
            EXPECT_FALSE(d.IsItemEnabled(IDOK));
            TypeUnicode(d, IDC_NEWKEY, c.m_strKey);
            TypeUnicode(d, IDC_NEWKEY_CONFIRM, c.m_strConfirm);
            ClickButton(d, IDOK);
            if (d.IsEnded()) {
                return -1;
            }
            strKept = d.GetDlgItemText(IDC_NEWKEY) + "|" + d.GetDlgItemText(IDC_NEWKEY_CONFIRM);
            return IDCANCEL;
        });
        const int nResult = dlg.DoModal();
        EXPECT_EQ(strPrompt, "prompt");
        if (c.m_strMessage.isEmpty()) {
            EXPECT_EQ(nResult, IDOK);
            EXPECT_EQ(dlg.m_strKey, c.m_strKey);
            EXPECT_TRUE(RecordedMessages().isEmpty());
        } else {
            EXPECT_EQ(nResult, IDCANCEL);
            EXPECT_EQ(RecordedMessages(), QStringList{c.m_strMessage});
            EXPECT_EQ(strKept, c.m_strKey + "|" + c.m_strConfirm);
        }
    }
}

} // namespace
