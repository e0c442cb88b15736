/*
 * Runs the advanced-settings dialog through its controls and checks what it shows, what it refuses
 * and what it gives back. A test passes a CAppSetting to the constructor and registers a modal
 * handler before DoModal; the handler then types and clicks while the dialog is up. It returns -1
 * where its own click has ended the dialog, and IDCANCEL to end one that is still open. After
 * DoModal the results are read from GetSetting, while the seal choice travels apart from the
 * settings, in m_bSealStore.
 */
#include "app/dialogadvanced.h"

#include "apptest.h"
#include "res/resourceids.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>

namespace {

CAppSetting Guards(int nClipboardSeconds, int nIdleMinutes, int nLockOnSessionLock) {
    CAppSetting setting;
    setting.ClipboardSeconds = nClipboardSeconds;
    setting.IdleMinutes = nIdleMinutes;
    setting.LockOnSessionLock = nLockOnSessionLock;
    return setting;
}

// Replaces the text by key events, as a user would, so the edit's own handling of keys takes part.
// ASSERT_NE needs a function returning void, and on failure it leaves only this helper: the
// calling handler goes on with its clicks.
void SetEditText(CDialogBase& dlg, int nId, const QString& str) {
    QLineEdit* pEdit = dlg.GetItem<QLineEdit>(nId);
    ASSERT_NE(pEdit, nullptr);
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QTest::keyClicks(pEdit, str);
}

// The dialog keeps its template's proportions: no text of it is so long on one line that
// the whole dialog widens past the screen (its explanation once made it 1,300 pixels wide).
TEST(DialogAdvanced, EveryTextFitsWithoutWideningTheDialog) {
    CAppSetting setting;
    CDialogAdvanced dlg(setting);
    EXPECT_LE(dlg.DialogUnits().width(), CDialogBase::FontBaseUnits().width() * 1.5);
    // horizontalAdvance measures a string as one line, so a text with line breaks is split first
    // and its lines are measured one by one.
    for (QLabel* pLabel : dlg.findChildren<QLabel*>()) {
        for (const QString& strLine : pLabel->text().split(QLatin1Char('\n'))) {
            EXPECT_LE(QFontMetrics(pLabel->font()).horizontalAdvance(strLine), pLabel->width())
                << strLine.toStdString();
        }
    }
}

// Odd values from the file are shown as the values in effect, and OK gives those back.
TEST(DialogAdvanced, ControlsShowTheValuesInEffect) {
    struct SCase {
        const char* pszWhat;
        int nClipboard, nIdle, nSession;
        const char* pszClipboardShown;
        const char* pszIdleShown;
        int nChecked;
        int nSealed; // the store is sealed
    };
    // Negative numbers act as 0 and large ones as the upper limit, so 100000 seconds shows 3600
    // and 99999 minutes shows 1440. A flag of -1 or 7 counts as on.
    const SCase cases[] = {
        {"defaults", 20, 10, 1, "20", "10", 1, 0},
        {"off", 0, 0, 0, "0", "0", 0, 1},
        {"negative", -5, -1, -1, "0", "0", 1, 0},
        {"too large", 100000, 99999, 7, "3600", "1440", 1, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CTestHooksGuard guard;
        CDialogAdvanced dlg(Guards(c.nClipboard, c.nIdle, c.nSession));
        // The seal flag is no part of CAppSetting, so it is set on the dialog itself, and before
        // DoModal, which shows it in the check box.
        dlg.m_bSealStore = c.nSealed;
        SetModalHandler([&](CDialogBase& d) -> int {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("詳細設定"));
            EXPECT_EQ(d.GetDlgItemText(IDC_GUARD_CLIPBOARD_SECONDS), c.pszClipboardShown);
            EXPECT_EQ(d.GetDlgItemText(IDC_GUARD_IDLE_MINUTES), c.pszIdleShown);
            // Comparing checkState and not just on or off also catches a box left partially
            // checked.
            EXPECT_EQ(d.GetItem<QCheckBox>(IDC_GUARD_SESSION_LOCK)->checkState(),
                      c.nChecked != 0 ? Qt::Checked : Qt::Unchecked);
            const QCheckBox* pSeal = d.GetItem<QCheckBox>(IDC_SEAL_STORE);
            EXPECT_EQ(pSeal->text(), QStringLiteral("ストアを暗号化して保存する"));
            EXPECT_EQ(pSeal->checkState(), c.nSealed != 0 ? Qt::Checked : Qt::Unchecked);
            ClickButton(d, IDOK);
            return -1;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(QString::number(dlg.GetSetting().ClipboardSeconds), c.pszClipboardShown);
        EXPECT_EQ(QString::number(dlg.GetSetting().IdleMinutes), c.pszIdleShown);
        // The flag comes back as exactly 0 or 1: both -1 and 7 return as 1.
        EXPECT_EQ(dlg.GetSetting().LockOnSessionLock, c.nChecked);
        EXPECT_EQ(dlg.m_bSealStore, c.nSealed);
        EXPECT_TRUE(RecordedMessages().isEmpty());
    }
}

TEST(DialogAdvanced, OkReadsEveryControlBackAndKeepsTheOtherKeys) {
    CTestHooksGuard guard;
    CAppSetting setting = Guards(20, 10, 1);
    setting.Alfa = 33;
    setting.Asked = 0;
    setting.m_strHost = "example.com";
    setting.m_strPath = "/home/user/Quillet.ini";
    CDialogAdvanced dlg(setting);
    SetModalHandler([&](CDialogBase& d) -> int {
        SetEditText(d, IDC_GUARD_CLIPBOARD_SECONDS, "45");
        SetEditText(d, IDC_GUARD_IDLE_MINUTES, "3");
        // One click turns a box over: the lock flag goes from 1 to 0, and the seal from 0 to 1.
        ClickButton(d, IDC_GUARD_SESSION_LOCK);
        ClickButton(d, IDC_SEAL_STORE);
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_bSealStore, 1);
    const CAppSetting& back = dlg.GetSetting();
    EXPECT_EQ(back.ClipboardSeconds, 45);
    EXPECT_EQ(back.IdleMinutes, 3);
    EXPECT_EQ(back.LockOnSessionLock, 0);
    EXPECT_EQ(back.Alfa, 33);
    EXPECT_EQ(back.Asked, 0);
    EXPECT_EQ(back.m_strHost, "example.com");
    EXPECT_EQ(back.m_strPath, "/home/user/Quillet.ini");
}

TEST(DialogAdvanced, NumbersOutsideTheirRangesAreRefused) {
    struct SCase {
        int nId;
        const char* pszText;
        const char* pszPrompt;
    };
    // The numbers lie one step outside their range, at -1, 3601 and 1441. A text that is no number
    // at all gets the prompt without a range.
    const SCase cases[] = {
        {IDC_GUARD_CLIPBOARD_SECONDS, "-1", "Please enter an integer between 0 and 3600."},
        {IDC_GUARD_CLIPBOARD_SECONDS, "3601", "Please enter an integer between 0 and 3600."},
        {IDC_GUARD_IDLE_MINUTES, "1441", "Please enter an integer between 0 and 1440."},
        {IDC_GUARD_IDLE_MINUTES, "x", "Please enter an integer."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        CTestHooksGuard guard;
        // A refused OK raises its message box in the middle of the click; this answers it, so the
        // modal handler can go on.
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
        CDialogAdvanced dlg(Guards(20, 10, 1));
        SetModalHandler([&](CDialogBase& d) -> int {
            SetEditText(d, c.nId, c.pszText);
            ClickButton(d, IDOK);
            EXPECT_FALSE(d.IsEnded());
            return IDCANCEL;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // Comparing the whole list proves that one refused OK gives one message and not several.
        EXPECT_EQ(RecordedMessages(), QStringList{c.pszPrompt});
    }
}

} // namespace
