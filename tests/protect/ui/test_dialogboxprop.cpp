/*
 * Drives the settings box of a data field, and the generated password dialog it opens, with
 * simulated clicks and keys. A test fills the box as for a field, then runs it with a handler that
 * acts as the user while the box is open; pressing the generate button inside that handler brings
 * up the second dialog, which is answered by a handler of its own. After the box closes, the tests
 * read the result code, the members of the box and the recorded messages. Handlers and recorded
 * messages are state outside the dialogs, so a test creates its CTestHooksGuard before it runs a
 * box.
 */
#include "framework/messagebox.h"
#include "protect/charset.h"
#include "protect/ui/dialogautopassword.h"
#include "protect/ui/dialogboxprop.h"
#include "res/resourceids.h"
#include "support/testservices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Asks for at least one character class to be chosen. The tests compare whole messages, so a
// change of wording in the dialog must be made here too.
const QString kNoClass =
    QStringLiteral("『データに使用される文字』は少なくとも1箇所選択してください。");
// Says that the password length must be from 1 to 32 characters, the limits that the generator
// tests try from both sides.
const QString kBadLength =
    QStringLiteral("パスワードの文字数は1文字以上、32文字以下にしてください。");

// The function returns void because ASSERT_NE needs that. A missing button ends only this call,
// and the calling handler goes on.
void Click(CDialogBase& dlg, int nId) {
    QAbstractButton* pButton = dlg.GetItem<QAbstractButton>(nId);
    ASSERT_NE(pButton, nullptr) << nId;
    // Check boxes and radio buttons take clicks on their box and text only.
    const bool bIndicator =
        qobject_cast<QCheckBox*>(pButton) || qobject_cast<QRadioButton*>(pButton);
    // A null QPoint makes QTest click the centre of the widget. For a wide check box the centre
    // can lie right of its text, so those are clicked 6 pixels from the left edge.
    QTest::mouseClick(pButton, Qt::LeftButton, {},
                      bIndicator ? QPoint(6, pButton->height() / 2) : QPoint());
}

// Types the text key by key over the selected old one, so it takes the same way into the edit as a
// user's input, including text that is no number.
void SetLength(CDialogBase& dlg, const QString& str) {
    QLineEdit* pEdit = dlg.GetItem<QLineEdit>(IDC_LENGTH);
    ASSERT_NE(pEdit, nullptr);
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QTest::keyClicks(pEdit, str);
}

// Opens the dialog for a field as the detail panel does.
void SetUpForField(CDialogBoxProp& dlg, bool bProtected, const QString& strType,
                   const QString& strValue) {
    dlg.m_bProtected = bProtected ? 1 : 0;
    // A type string of two characters is just "()", a field without classes, so the classes come
    // from the value: "abc-12" gives lower case, digits and mail characters. "(UM)" is longer and
    // is kept whatever the value holds.
    const std::u16string strUsed =
        strType.size() > 2 ? strType.toStdU16String() : DeriveTypeString(strValue.toStdU16String());
    dlg.SetClassFlags(ParseTypeString(strUsed));
    dlg.m_nLength = static_cast<int>(strValue.size());
    dlg.m_strValue = strValue;
}

// Runs the box with a handler for itself and one for each generated password dialog
// (which receives the password shown and returns the button pressed).
int RunBox(CDialogBoxProp& dlg, const std::function<void(CDialogBase&)>& onBox,
           const std::function<int(const QString&)>& onGenerated = nullptr) {
    // One handler serves both dialogs and is entered a second time, while onBox is still running,
    // when a click opens the password dialog. It refers to the arguments of this call, so it must
    // not run after RunBox has returned.
    SetModalHandler([&](CDialogBase& d) -> int {
        if (auto* pAuto = dynamic_cast<CDialogAutoPassword*>(&d)) {
            // A test that passes no onGenerated thereby states that no password may be generated.
            // If one is, the failure is recorded and the dialog cancelled, so the run still comes
            // to an end.
            EXPECT_TRUE(onGenerated) << "unexpected generated password dialog";
            return onGenerated ? onGenerated(pAuto->GetDlgItemText(IDC_PASSWORD)) : IDCANCEL;
        }
        onBox(d);
        return IDCANCEL; // the result when the handler did not end the box
    });
    return dlg.DoModal();
}

// An empty string passes, so the callers have to check the length separately.
bool AllIn(const QString& str, const CCharSet& charSet) {
    for (const QChar ch : str) {
        if (charSet.FindCode(ch.unicode()) < 0) {
            return false;
        }
    }
    return true;
}

TEST(DialogBoxProp, ClassFlagsAndTypeStringFollowTheCheckBoxes) {
    CDialogBoxProp dlg;
    // The flags are given out of order on purpose: the type string follows the order of the boxes,
    // U at 0, N at 2 and F at 6, which gives "(UNF)".
    dlg.SetClassFlags(kClassFull | kClassUpper | kClassNumber);
    EXPECT_EQ(dlg.m_bClass[0], 1);
    EXPECT_EQ(dlg.m_bClass[1], 0);
    EXPECT_EQ(dlg.m_bClass[2], 1);
    EXPECT_EQ(dlg.m_bClass[6], 1);
    EXPECT_EQ(dlg.GetClassFlags(), kClassFull | kClassUpper | kClassNumber);
    EXPECT_EQ(dlg.GetTypeString(), "(UNF)");
    // Setting the flags replaces the earlier choice and does not add to it.
    dlg.SetClassFlags(0);
    EXPECT_EQ(dlg.GetTypeString(), "()");
}

TEST(DialogBoxProp, OpensWithClassesOfTheValueAndItsLength) {
    struct SCase {
        const char* pszName;
        QString strType;
        QString strValue;
        // The classes expected to be checked. In "Pa$s word" the space belongs to none of the
        // smaller classes, so the full alphabet is expected as well.
        int nFlags;
    };
    const SCase cases[] = {
        {"classes of the value", "()", "abc-12", kClassLower | kClassNumber | kClassEmail},
        {"empty value", "()", "", 0},
        // A field with classes keeps them.
        {"classes of the field", "(UM)", "abc-12", kClassUpper | kClassMark},
        {"no type string", "", "Pa$s word", kClassUpper | kClassLower | kClassMark | kClassFull},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestHooksGuard guard;
        CDialogBoxProp dlg;
        SetUpForField(dlg, true, c.strType, c.strValue);
        RunBox(dlg, [&](CDialogBase& d) {
            // Goes through all seven boxes, so a box checked without reason fails too.
            // kClassCheckIds and kCharClasses must keep the same order for this to hold.
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(d.IsDlgButtonChecked(kClassCheckIds[i]),
                          (c.nFlags & kCharClasses[i].m_nFlag) != 0 ? 1 : 0)
                    << c.strValue.toStdString() << " box " << kClassCheckIds[i];
            }
            EXPECT_EQ(d.GetDlgItemText(IDC_LENGTH), QString::number(c.strValue.size()));
        });
    }
}

TEST(DialogBoxProp, ClassesAndGeneratorAreEnabledOnlyForAProtectedField) {
    CTestHooksGuard guard;
    CDialogBoxProp dlg;
    SetUpForField(dlg, false, "(LN)", "abc1");
    // The protection box and OK are expected to stay enabled in both states; otherwise an
    // unprotected field could not be made protected again.
    auto expectEnabled = [](CDialogBase& d, bool bEnabled) {
        for (int nId :
             {IDC_CLASS_UPPER, IDC_CLASS_LOWER, IDC_CLASS_DIGIT, IDC_CLASS_EMAIL, IDC_CLASS_SYMBOL,
              IDC_CLASS_ALL_CHARS, IDC_CLASS_ALL_CODES, IDC_LENGTH, IDC_GENERATE}) {
            EXPECT_EQ(d.IsItemEnabled(nId), bEnabled) << nId;
        }
        EXPECT_TRUE(d.IsItemEnabled(IDC_PROTECTED));
        EXPECT_TRUE(d.IsItemEnabled(IDOK));
    };
    const int nResult = RunBox(dlg, [&](CDialogBase& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("データの詳細設定"));
        expectEnabled(d, false);
        Click(d, IDC_PROTECTED);
        expectEnabled(d, true);
        // This click has to come between the two on the protection box, because the class boxes
        // take input only while protection is on.
        Click(d, kClassCheckIds[2]); // clear N
        Click(d, IDC_PROTECTED);
        expectEnabled(d, false);
        // Unchecking kept the classes as they were.
        EXPECT_EQ(d.IsDlgButtonChecked(kClassCheckIds[1]), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(kClassCheckIds[2]), 0);
        Click(d, IDOK);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dlg.m_bProtected, 0);
    EXPECT_EQ(dlg.GetTypeString(), "(L)"); // the choice stays with the field
    EXPECT_EQ(dlg.m_strValue, "abc1");
}

TEST(DialogBoxProp, OkNeedsAClassOnlyForAProtectedField) {
    CTestHooksGuard guard;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    {
        // An unprotected field needs no class, so OK closes the box at once and without a message.
        CDialogBoxProp dlg;
        SetUpForField(dlg, false, "()", "");
        EXPECT_EQ(RunBox(dlg, [](CDialogBase& d) { Click(d, IDOK); }), IDOK);
        EXPECT_TRUE(RecordedMessages().isEmpty());
        EXPECT_EQ(dlg.GetTypeString(), "()");
    }
    {
        CDialogBoxProp dlg;
        SetUpForField(dlg, true, "()", "");
        EXPECT_EQ(RunBox(dlg,
                         [](CDialogBase& d) {
                             // The refused OK leaves the box open, so the same handler can choose
                             // a class and press OK again.
                             Click(d, IDOK);
                             EXPECT_FALSE(d.IsEnded());
                             Click(d, kClassCheckIds[5]); // C
                             Click(d, IDOK);
                         }),
                  IDOK);
        // Both blocks share one guard and thus one list of messages; the single entry comes from
        // the first OK of the protected field.
        EXPECT_EQ(RecordedMessages(), QStringList{kNoClass});
        EXPECT_EQ(dlg.m_bProtected, 1);
        EXPECT_EQ(dlg.GetTypeString(), "(C)");
    }
}

TEST(DialogBoxProp, OkWithALengthThatIsNotAnIntegerPromptsOnceAndStays) {
    CTestHooksGuard guard;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    CDialogBoxProp dlg;
    SetUpForField(dlg, true, "(L)", "abc");
    QString strAfter;
    const int nResult = RunBox(dlg, [&](CDialogBase& d) {
        SetLength(d, "12x");
        Click(d, IDOK);
        EXPECT_FALSE(d.IsEnded());
        strAfter = d.GetDlgItemText(IDC_LENGTH);
        // Out of range is no reason to refuse OK: the length is not an output.
        SetLength(d, "99");
        // The generator would refuse 99, but OK only needs the text to be an integer.
        Click(d, IDOK);
    });
    EXPECT_EQ(nResult, IDOK);
    // One entry for two presses of OK: the first prompts once and the second not at all.
    EXPECT_EQ(RecordedMessages(), QStringList{"Please enter an integer."});
    EXPECT_EQ(strAfter, "12x");
}

TEST(DialogBoxProp, GenerateChecksTheLengthFirstThenTheClasses) {
    struct SCase {
        const char* pszName;
        QString strLength;
        int nFlags;
        QStringList messages;
    };
    const SCase cases[] = {
        {"length zero", "0", kClassLower, {kBadLength}},
        {"length above 32", "33", kClassLower, {kBadLength}},
        {"negative length, no class", "-1", 0, {kBadLength}}, // length first
        {"no class", "8", 0, {kNoClass}},
        {"length not a number", "abc", kClassLower, {"Please enter an integer."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A guard for each case, since the list of messages is compared whole and must not hold
        // those of the case before.
        CTestHooksGuard guard;
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
        CDialogBoxProp dlg;
        SetUpForField(dlg, true, "()", "");
        // Must follow SetUpForField, which derives the classes from the empty value and would
        // clear these flags.
        dlg.SetClassFlags(c.nFlags);
        RunBox(dlg, [&](CDialogBase& d) {
            SetLength(d, c.strLength);
            // No handler for a generated password is passed, so a dialog opened in spite of the
            // bad input fails the test.
            Click(d, IDC_GENERATE);
            EXPECT_FALSE(d.IsEnded());
            EXPECT_EQ(d.GetDlgItemText(IDC_LENGTH), c.strLength); // the user's text stays
        });
        EXPECT_EQ(RecordedMessages(), c.messages) << c.strLength.toStdString();
    }
}

TEST(DialogBoxProp, EmptyValueOpensWithLengthZeroAndGenerateAsksForALength) {
    CTestHooksGuard guard;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    CDialogBoxProp dlg;
    // With digits chosen, the classes are in order and only the length of 0 can be refused.
    SetUpForField(dlg, true, "(N)", "");
    RunBox(dlg, [&](CDialogBase& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_LENGTH), "0");
        Click(d, IDC_GENERATE);
    });
    EXPECT_EQ(RecordedMessages(), QStringList{kBadLength});
}

TEST(DialogBoxProp, GeneratedPasswordHasTheLengthAndTheAlphabetAndIsTakenOnOk) {
    // Both ends of the allowed range. Neither equals the four characters of "OLD1", so a value
    // left unchanged fails the length check.
    for (const int nLength : {1, 32}) {
        CTestHooksGuard guard;
        CDialogBoxProp dlg;
        SetUpForField(dlg, true, "(UN)", "OLD1");
        QString strShown;
        const int nResult = RunBox(
            dlg,
            [&](CDialogBase& d) {
                SetLength(d, QString::number(nLength));
                Click(d, IDC_GENERATE);
                Click(d, IDOK);
            },
            [&](const QString& strPassword) {
                strShown = strPassword;
                return IDOK;
            });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(strShown.size(), nLength);
        EXPECT_EQ(dlg.m_strValue, strShown);
        // 26 capitals and 10 digits.
        EXPECT_EQ(dlg.m_charSet.GetCount(), 36);
        EXPECT_TRUE(AllIn(dlg.m_strValue, BuildCharSet(kClassUpper | kClassNumber)))
            << dlg.m_strValue.toStdString();
        EXPECT_EQ(dlg.GetTypeString(), "(UN)");
    }
}

TEST(DialogBoxProp, GenerateAgainShowsNewPasswordsUntilOneIsTaken) {
    CTestHooksGuard guard;
    CDialogBoxProp dlg;
    // The value has 32 characters, so the box opens with length 32 and the test need not type one.
    SetUpForField(dlg, true, "(ULNM)", "0123456789abcdefghijklmnopqrstuv");
    QStringList shown;
    RunBox(
        dlg,
        [&](CDialogBase& d) {
            Click(d, IDC_GENERATE);
            Click(d, IDOK);
        },
        [&](const QString& strPassword) {
            EXPECT_EQ(dlg.m_strValue, "0123456789abcdefghijklmnopqrstuv"); // nothing taken yet
            shown << strPassword;
            // The first three passwords are turned down and the fourth is taken, so one click on
            // the generate button leads to four dialogs.
            return shown.size() < 4 ? int(IDGENERATE_AGAIN) : IDOK;
        });
    // Stops the test here on a wrong count, as last() below needs a list that is not empty.
    ASSERT_EQ(shown.size(), 4);
    // 32 characters from 94: the same password twice would mean a broken generator.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 4);
    EXPECT_EQ(dlg.m_strValue, shown.last());
}

TEST(DialogBoxProp, CancelInTheGeneratedDialogKeepsTheValueAcceptedBefore) {
    CTestHooksGuard guard;
    CDialogBoxProp dlg;
    SetUpForField(dlg, true, "(L)", "abcdef");
    QStringList shown;
    RunBox(
        dlg,
        [&](CDialogBase& d) {
            Click(d, IDC_GENERATE); // accepted
            Click(d, IDC_GENERATE); // cancelled
            Click(d, IDOK);
        },
        [&](const QString& strPassword) {
            shown << strPassword;
            // Takes the first password and cancels the second; the value must then be the first,
            // neither the original "abcdef" nor the one cancelled.
            return shown.size() == 1 ? IDOK : IDCANCEL;
        });
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(dlg.m_strValue, shown.first());
}

TEST(DialogBoxProp, CancelTakesNothingBackEvenAnAcceptedPassword) {
    // The three ways out are the Cancel button, the Esc key and closing the window.
    for (int nWay = 0; nWay < 3; ++nWay) {
        CTestHooksGuard guard;
        CDialogBoxProp dlg;
        SetUpForField(dlg, true, "(L)", "abcdef");
        const int nResult = RunBox(
            dlg,
            [&](CDialogBase& d) {
                // The password is accepted before the box is left, so there is a change that
                // Cancel has to outweigh.
                Click(d, IDC_GENERATE);
                if (nWay == 0) {
                    Click(d, IDCANCEL);
                } else if (nWay == 1) {
                    QTest::keyClick(&d, Qt::Key_Escape);
                } else {
                    d.close();
                }
            },
            [](const QString&) { return IDOK; });
        EXPECT_EQ(nResult, IDCANCEL) << "way " << nWay;
        // The caller reads nothing after Cancel; what matters is the result code.
    }
}

TEST(DialogAutoPassword, ShowsThePasswordReadOnlyAndEndsWithTheButtonPressed) {
    struct SCase {
        const char* pszName;
        int nButton; // 0: Esc key
        int nResult;
    };
    const SCase cases[] = {{"OK", IDOK, IDOK},
                           {"Cancel", IDCANCEL, IDCANCEL},
                           {"generate again", 4, 4},
                           {"Esc key", 0, IDCANCEL}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestHooksGuard guard;
        CDialogAutoPassword dlg;
        dlg.m_strPassword = "Xy7-pass";
        // The password dialog is run by itself here, so the handler is set directly and not
        // through RunBox.
        SetModalHandler([&](CDialogBase& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("パスワードの自動生成"));
            EXPECT_EQ(d.GetDlgItemText(IDC_PASSWORD), "Xy7-pass");
            EXPECT_TRUE(d.IsItemReadOnly(IDC_PASSWORD));
            if (c.nButton == 0) {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else {
                Click(d, c.nButton);
            }
            // None of the expected results is -1, so a dialog that the button or key did not end
            // cannot pass by this value.
            return -1;
        });
        EXPECT_EQ(dlg.DoModal(), c.nResult) << c.nButton;
    }
}

} // namespace
