// The start-up dialog and the re-entry prompt for the master key.
#include "../support/testservices.h"
#include "app/dialogcurrentkey.h"
#include "app/dialognewkey.h"
#include "app/dialogsuperpassword.h"
#include "app/dialogtitle.h"
#include "app/keybox.h"
#include "protect/cipherkey.h"

#include "apptest.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kBadKeyMessage = QStringLiteral("マスターキーに使用できない文字が含まれています。");
// What follows the refused character's line: the characters a key may hold, and those it may not.
const QString kKeyChars = QStringLiteral(
    "使える文字: 「!」～「_」、「a」～「z」、「~」から後のすべての文字（日本語を含む）\n"
    "使えない文字: U+0000～U+0020（空白と制御文字）、「`」、「{」～「}」");

QString BadKeyMessage(const QString& strCharLine) {
    return kBadKeyMessage + "\n" + strCharLine + "\n" + kKeyChars;
}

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

// The message names the first refused character, an invisible one by its code point, at the
// position the user counts (a pair of surrogates is one character).
TEST(DialogTitle, KeyWithAForbiddenCharacterAnywhereIsRefusedNamedAndKept) {
    const struct {
        QString m_strKey;
        QString m_strCharLine;
    } cases[] = {
        {"{abc", QStringLiteral("「{」（1 文字目）は使えません。")},
        {"abc}", QStringLiteral("「}」（4 文字目）は使えません。")},
        {"ab cd", QStringLiteral("見えない文字 U+0020（3 文字目）は使えません。")},
        {"a`b|c", QStringLiteral("「`」（2 文字目）は使えません。")},
        {"tab\there", QStringLiteral("見えない文字 U+0009（4 文字目）は使えません。")},
        {QStringLiteral("日本語 キー"),
         QStringLiteral("見えない文字 U+0020（4 文字目）は使えません。")},
        {QStringLiteral("\U0001F511%1{"), QStringLiteral("「{」（4 文字目）は使えません。")},
    };
    for (const auto& c : cases) {
        const QString& strKey = c.m_strKey;
        SCOPED_TRACE(strKey.toStdString());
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
            // Pasted: a control character cannot be typed.
            d.GetItem<QLineEdit>(IDC_MASTERKEY)->insert(strKey);
            ClickButton(d, IDOK);
            EXPECT_FALSE(d.IsEnded());
            strShownAfter = d.GetDlgItemText(IDC_MASTERKEY);
            return IDCANCEL;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << strKey.toStdString();
        EXPECT_EQ(nBoxes, 1);
        EXPECT_EQ(RecordedMessages(), QStringList{BadKeyMessage(c.m_strCharLine)});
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
        {"a character not allowed", "Eight 88", "Eight 88",
         BadKeyMessage(QStringLiteral("見えない文字 U+0020（6 文字目）は使えません。"))},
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

namespace {

// Every dialog a master key is typed into, with its key boxes.
struct SKeyDialog {
    const char* m_pszName;
    std::function<std::unique_ptr<CDialogBase>()> m_make;
    std::vector<int> m_ids;
};

std::vector<SKeyDialog> KeyDialogs() {
    return {
        {"start-up dialog", [] { return std::make_unique<CDialogTitle>(); }, {IDC_MASTERKEY}},
        {"re-entry prompt",
         [] { return std::make_unique<CDialogSuperPassword>(); },
         {IDC_MASTERKEY}},
        {"current key", [] { return std::make_unique<CDialogCurrentKey>(); }, {IDC_MASTERKEY}},
        {"new key",
         [] { return std::make_unique<CDialogNewKey>(QStringLiteral("prompt"), 8); },
         {IDC_NEWKEY, IDC_NEWKEY_CONFIRM}},
    };
}

// The system's answer about Caps Lock for one test: none (as where it cannot be read) or
// the one set; restored after.
class CCapsLockGuard {
public:
    CCapsLockGuard() {
        CKeyBox::SetCapsLockQuery([this] { return m_bSystem; });
    }
    ~CCapsLockGuard() { CKeyBox::SetCapsLockQuery({}); }
    std::optional<bool> m_bSystem;
};

QLineEdit* FocusBox(CDialogBase& d, int nId) {
    QApplication::setActiveWindow(&d);
    QLineEdit* pEdit = d.GetItem<QLineEdit>(nId);
    EXPECT_NE(pEdit, nullptr) << nId;
    if (pEdit != nullptr) {
        pEdit->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(pEdit->hasFocus()) << nId;
    }
    return pEdit;
}

bool IsHintShown(const QLineEdit* pEdit) {
    const QLabel* pHint = pEdit->findChild<QLabel*>(QLatin1String(CKeyBox::kHintName));
    return pHint != nullptr && pHint->isVisible();
}

void Key(QLineEdit* pEdit, Qt::Key key, const QString& strText, Qt::KeyboardModifiers mods = {}) {
    QTest::sendKeyEvent(QTest::Click, pEdit, key, strText, mods);
}

// No input method composes into a key box, in every run of every key dialog: a Japanese IME's
// conversion would put other characters into the key than the keys pressed.
TEST(MasterKeyDialogs, InputMethodsAreOffInEveryKeyBox) {
    for (const SKeyDialog& k : KeyDialogs()) {
        SCOPED_TRACE(k.m_pszName);
        CTestHooksGuard guard;
        const std::unique_ptr<CDialogBase> pDlg = k.m_make();
        for (int nRun = 1; nRun <= 2; ++nRun) {
            SCOPED_TRACE(nRun);
            SetModalHandler([&](CDialogBase& d) -> int {
                for (const int nId : k.m_ids) {
                    QLineEdit* pEdit = FocusBox(d, nId);
                    if (pEdit == nullptr) {
                        continue;
                    }
                    EXPECT_FALSE(pEdit->testAttribute(Qt::WA_InputMethodEnabled));
                    // What the platform's input method asks before it takes the keys.
                    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
                    QApplication::sendEvent(pEdit, &query);
                    EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
                    EXPECT_TRUE(Qt::InputMethodHints(query.value(Qt::ImHints).toInt())
                                    .testFlags(Qt::ImhSensitiveData | Qt::ImhLatinOnly));
                    EXPECT_TRUE(pEdit->inputMethodHints().testFlags(
                        Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhLatinOnly));
                    TypeInto(d, nId, "k");
                    // One that composes all the same is not let in.
                    QInputMethodEvent preedit(QStringLiteral("かぎ"), {});
                    QApplication::sendEvent(pEdit, &preedit);
                    QInputMethodEvent commit;
                    commit.setCommitString(QStringLiteral("鍵"));
                    QApplication::sendEvent(pEdit, &commit);
                    EXPECT_EQ(pEdit->text(), "k");
                }
                return IDCANCEL;
            });
            pDlg->DoModal();
        }
    }
}

// Where the system does not tell Caps Lock, the letters typed do: a letter whose case
// disagrees with Shift shows the hint, one that agrees hides it, the Caps Lock key turns a
// known state over; digits and symbols say nothing. The hint shows only while the box has
// the focus, as a window of its own under the box, and takes no key from it.
TEST(MasterKeyDialogs, CapsLockHintFollowsTheLettersTyped) {
    CTestHooksGuard guard;
    CCapsLockGuard caps;
    CDialogTitle dlg;
    SetModalHandler([&](CDialogBase& d) -> int {
        QLineEdit* pEdit = FocusBox(d, IDC_MASTERKEY);
        if (pEdit == nullptr) {
            return IDCANCEL;
        }
        EXPECT_FALSE(IsHintShown(pEdit)); // not known yet
        const struct {
            Qt::Key m_key;
            const char* m_pszText;
            Qt::KeyboardModifiers m_mods;
            bool m_bShown;
        } steps[] = {
            {Qt::Key_1, "1", {}, false},
            {Qt::Key_A, "A", {}, true},
            {Qt::Key_5, "5", {}, true},
            {Qt::Key_B, "b", Qt::ShiftModifier, true},
            {Qt::Key_CapsLock, "", {}, false},
            {Qt::Key_C, "c", {}, false},
            {Qt::Key_D, "D", Qt::ShiftModifier, false},
            {Qt::Key_CapsLock, "", {}, true},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.m_key);
            Key(pEdit, step.m_key, QString::fromLatin1(step.m_pszText), step.m_mods);
            EXPECT_EQ(IsHintShown(pEdit), step.m_bShown);
        }
        EXPECT_EQ(pEdit->text(), "1A5bcD");
        const QLabel* pHint = pEdit->findChild<QLabel*>(QLatin1String(CKeyBox::kHintName));
        if (pHint == nullptr) {
            ADD_FAILURE() << "no hint";
            return IDCANCEL;
        }
        EXPECT_TRUE(pHint->isWindow()); // the dialog's own controls stay as they are
        EXPECT_EQ(pHint->text(), QStringLiteral("Caps Lock がオンになっています。"));
        EXPECT_GE(pHint->geometry().top(), pEdit->mapToGlobal(QPoint(0, pEdit->height())).y());
        EXPECT_EQ(pHint->geometry().left(), pEdit->mapToGlobal(QPoint(0, 0)).x());

        d.GetDlgItem(IDC_TITLE_HELP)->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(IsHintShown(pEdit));
        pEdit->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(IsHintShown(pEdit)); // the box remembers what it was told
        return IDCANCEL;
    });
    dlg.DoModal();
    EXPECT_FALSE(IsHintShown(dlg.GetItem<QLineEdit>(IDC_MASTERKEY))); // gone with the dialog
}

// Where the system tells Caps Lock (X11), its answer holds in every key box: at the focus,
// before any key, and over what a letter would suggest.
TEST(MasterKeyDialogs, CapsLockHintFollowsTheSystemInEveryKeyBox) {
    for (const SKeyDialog& k : KeyDialogs()) {
        SCOPED_TRACE(k.m_pszName);
        CTestHooksGuard guard;
        CCapsLockGuard caps;
        const std::unique_ptr<CDialogBase> pDlg = k.m_make();
        SetModalHandler([&](CDialogBase& d) -> int {
            for (const int nId : k.m_ids) {
                SCOPED_TRACE(nId);
                caps.m_bSystem = true;
                QLineEdit* pEdit = FocusBox(d, nId);
                if (pEdit == nullptr) {
                    continue;
                }
                EXPECT_TRUE(IsHintShown(pEdit));
                for (const int nOther : k.m_ids) {
                    if (nOther != nId) {
                        EXPECT_FALSE(IsHintShown(d.GetItem<QLineEdit>(nOther)));
                    }
                }
                Key(pEdit, Qt::Key_A, "a"); // lower case without Shift: the system says on
                EXPECT_TRUE(IsHintShown(pEdit));
                caps.m_bSystem = false;
                QTest::sendKeyEvent(QTest::Release, pEdit, Qt::Key_CapsLock, QString(), {});
                EXPECT_FALSE(IsHintShown(pEdit));
                Key(pEdit, Qt::Key_B, "B"); // upper case without Shift: the system says off
                EXPECT_FALSE(IsHintShown(pEdit));
            }
            return IDCANCEL;
        });
        pDlg->DoModal();
    }
}

} // namespace
