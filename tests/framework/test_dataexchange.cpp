// Data exchange: texts, integers with both prompts, check boxes, radio groups, and a
// failure that stops the exchange with the focus in the failing control.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "../support/rowname.h"
#include "../support/testservices.h"
#include "framework/messagebox.h"
#include "testtemplates.h"

namespace {

// The guard is declared before the dialog, so the dialog is destroyed first and the hooks are put
// back last.
class Exchange : public testing::Test {
protected:
    void SetUp() override {
        // Answers each message box with OK, so that a failing exchange does not wait for a user.
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    }
    CTestHooksGuard m_guard;
    CTestDialog m_dlg;
};

TEST_F(Exchange, OutThenInRoundTripsEveryKind) {
    m_dlg.m_strName = QStringLiteral("山田");
    m_dlg.m_nNumber = 42;
    m_dlg.m_nCheck = 1;
    m_dlg.m_nRadioA = 1;
    // A radio group is exchanged as the zero-based index of its checked button: 1 checks the
    // second button of group A, 2 the third of group B.
    m_dlg.m_nRadioB = 2;
    m_dlg.m_strNotes = QStringLiteral("a\r\nb");
    // False copies the members to the controls; true copies the controls back to the members.
    ASSERT_TRUE(m_dlg.UpdateData(false));
    EXPECT_EQ(m_dlg.GetDlgItemText(IDT_NAME), QStringLiteral("山田"));
    EXPECT_EQ(m_dlg.GetDlgItemText(IDT_NUMBER), QStringLiteral("42"));
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_CHECK), 1);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_RADIO_A2), 1);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_RADIO_B3), 1);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_RADIO_B1), 0);

    m_dlg.SetDlgItemText(IDT_NAME, QStringLiteral("鈴木"));
    m_dlg.SetDlgItemText(IDT_NUMBER, QStringLiteral(" -7 "));
    // The range of 0 to 100 would refuse -7, so it is switched off for the way in.
    m_dlg.m_bRange = false;
    m_dlg.CheckDlgButton(IDT_CHECK, 0);
    m_dlg.CheckDlgButton(IDT_RADIO_A1, 1);
    // Unchecks the one checked button of group B, leaving none, which reads back as -1.
    m_dlg.CheckDlgButton(IDT_RADIO_B3, 0);
    ASSERT_TRUE(m_dlg.UpdateData(true));
    EXPECT_EQ(m_dlg.m_strName, QStringLiteral("鈴木"));
    EXPECT_EQ(m_dlg.m_nNumber, -7);
    EXPECT_EQ(m_dlg.m_nCheck, 0);
    EXPECT_EQ(m_dlg.m_nRadioA, 0);
    EXPECT_EQ(m_dlg.m_nRadioB, -1); // none checked
    // The notes were not edited, so they must return from the control with the same \r\n line
    // break they went out with.
    EXPECT_EQ(m_dlg.m_strNotes, QStringLiteral("a\r\nb"));
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

TEST_F(Exchange, RadioOutOfRangeClearsTheGroup) {
    // The first button is checked first, so that the exchange of -1 has something to clear.
    m_dlg.m_nRadioB = 0;
    m_dlg.UpdateData(false);
    m_dlg.m_nRadioB = -1;
    m_dlg.UpdateData(false);
    for (int nId : {IDT_RADIO_B1, IDT_RADIO_B2, IDT_RADIO_B3})
        EXPECT_EQ(m_dlg.IsDlgButtonChecked(nId), 0) << nId;
}

// nValue counts only in rows that succeed and pszPrompt only in rows that fail, where it is the
// exact message expected.
struct SIntCase {
    const char* pszName;
    const char* pszText;
    bool bOk;
    int nValue;
    const char* pszPrompt;
};

class IntegerExchange : public testing::TestWithParam<SIntCase> {};

TEST_P(IntegerExchange, AcceptsDecimalIntegersInRangeOnly) {
    CTestHooksGuard guard;
    QStringList shown;
    SetMessageBoxHandler([&](const QString& str, unsigned) {
        shown << str;
        return IDOK;
    });
    const SIntCase& c = GetParam();
    CTestDialog dlg;
    dlg.m_strName = QStringLiteral("before");
    // 55 appears in none of the rows, so a number that was not exchanged can't pass for one that
    // was.
    dlg.m_nNumber = 55;
    dlg.m_nCheck = 0;
    dlg.UpdateData(false);
    dlg.SetDlgItemText(IDT_NAME, QStringLiteral("typed"));
    dlg.SetDlgItemText(IDT_NUMBER, QString::fromUtf8(c.pszText));
    dlg.CheckDlgButton(IDT_CHECK, 1);
    EXPECT_EQ(dlg.UpdateData(true), c.bOk);
    if (c.bOk) {
        EXPECT_EQ(dlg.m_nNumber, c.nValue);
        EXPECT_EQ(dlg.m_nCheck, 1);
        EXPECT_TRUE(shown.isEmpty());
    } else {
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.pszPrompt)});
        EXPECT_EQ(dlg.m_strName, QStringLiteral("typed")); // exchanged before the failure
        // The order of exchange is name, number, check box. A failing number therefore leaves the
        // new name in its member and the old check state in its own.
        EXPECT_EQ(dlg.m_nCheck, 0);                        // the rest is not exchanged
        EXPECT_EQ(dlg.GetDlgItemText(IDT_NUMBER),
                  QString::fromUtf8(c.pszText)); // the user's text stays
        EXPECT_EQ(dlg.focusWidget(), dlg.GetDlgItem(IDT_NUMBER));
    }
}

// Shown for any text that does not give an int, including an empty one and 99999999999, which is
// beyond 2147483647. The range is looked at only once there is a number.
constexpr const char* kNotInt = "Please enter an integer.";
constexpr const char* kRange = "Please enter an integer between 0 and 100.";

// Both ends of the range are accepted, and 101 and -1 are the nearest values outside it.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerExchange,
                         testing::Values(SIntCase{"Lowest", "0", true, 0, nullptr},
                                         SIntCase{"Highest", "100", true, 100, nullptr},
                                         SIntCase{"SpacesAround", " 50 ", true, 50, nullptr},
                                         SIntCase{"PlusSign", "+7", true, 7, nullptr},
                                         SIntCase{"Empty", "", false, 0, kNotInt},
                                         SIntCase{"Letters", "abc", false, 0, kNotInt},
                                         SIntCase{"TrailingLetter", "12a", false, 0, kNotInt},
                                         SIntCase{"Fraction", "1.5", false, 0, kNotInt},
                                         SIntCase{"BeyondInt", "99999999999", false, 0, kNotInt},
                                         SIntCase{"AboveRange", "101", false, 0, kRange},
                                         SIntCase{"BelowRange", "-1", false, 0, kRange}),
                         SRowName());

TEST_F(Exchange, OutOfRangeValueGoingOutIsReportedButTheExchangeGoesOn) {
    QStringList shown;
    SetMessageBoxHandler([&](const QString& str, unsigned) {
        shown << str;
        return IDOK;
    });
    // On the way out the member's value is reported but still written to the control, and the
    // check box after it is exchanged too. On the way in the same fault would stop the exchange.
    m_dlg.m_nNumber = 150;
    m_dlg.m_nCheck = 1;
    EXPECT_TRUE(m_dlg.UpdateData(false));
    EXPECT_EQ(shown, QStringList{QString::fromUtf8(kRange)});
    EXPECT_EQ(m_dlg.GetDlgItemText(IDT_NUMBER), QStringLiteral("150"));
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDT_CHECK), 1);
}

TEST_F(Exchange, FailedValidationKeepsTheDialogOpenOnOK) {
    bool bOpen = false;
    int nResult = 0;
    // The handler plays the user while DoModal runs: a first OK with a text that is no number,
    // then a second with 12.
    SetModalHandler([&](CDialogBase& d) {
        d.SetDlgItemText(IDT_NUMBER, QStringLiteral("x"));
        d.SendCommand(IDOK);
        // Read between the two attempts, since the second OK ends the dialog.
        bOpen = !d.IsEnded();
        d.SetDlgItemText(IDT_NUMBER, QStringLiteral("12"));
        d.SendCommand(IDOK);
        return 0;
    });
    nResult = m_dlg.DoModal();
    EXPECT_TRUE(bOpen);
    // The result comes from the OK that ended the dialog, not from the 0 the handler returns.
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(m_dlg.m_nNumber, 12);
    // Just one message for two attempts: the second OK passed without a prompt.
    EXPECT_EQ(RecordedMessages(), QStringList{QString::fromUtf8(kNotInt)});
}

} // namespace
