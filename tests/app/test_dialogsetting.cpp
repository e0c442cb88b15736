/*
 * Checks that the settings dialog turns stored numbers into check boxes, radio buttons and an
 * opacity text, and turns them back into settings on OK. Each test starts from a CAppSetting, acts
 * on the open dialog in a modal handler registered before DoModal, and then looks at the result
 * code, mostly with GetSetting and the recorded messages. The opacity edit depends on the
 * translucency check box, so the order of clicks and typing in a handler matters. Flags and
 * DataType from outside their range are accepted as they act, whereas an opacity outside 0 to 100
 * is prompted for until it is corrected.
 */
#include "app/dialogsetting.h"

#include "apptest.h"
#include "res/resourceids.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

// Settings as read from a file, with the six values the dialog shows.
CAppSetting Setting(int nTopMost, int nTaskBar, int nHalfTone, int nAlfa, int nAsked,
                    int nDataType) {
    CAppSetting setting;
    setting.TopMost = nTopMost;
    setting.TaskBar = nTaskBar;
    setting.HalfTone = nHalfTone;
    setting.Alfa = nAlfa;
    setting.Asked = nAsked;
    setting.DataType = nDataType;
    return setting;
}

// An empty string leaves the edit empty, since the Delete key has already removed the selected
// text; the "empty" case below relies on this. The edit must be enabled, because a disabled widget
// ignores key events.
void SetAlfaText(CDialogBase& dlg, const QString& str) {
    QLineEdit* pEdit = dlg.GetItem<QLineEdit>(IDC_SET_ALFA);
    ASSERT_NE(pEdit, nullptr);
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QTest::keyClicks(pEdit, str);
}

TEST(DialogSetting, ControlsShowTheMembers) {
    CTestHooksGuard guard;
    // In order: TopMost 1, TaskBar 0, HalfTone 1, Alfa 40, Asked 1 and DataType 2. HalfTone 1 is
    // what enables the opacity edit below.
    CDialogSetting dlg(Setting(1, 0, 1, 40, 1, 2));
    SetModalHandler([&](CDialogBase& d) -> int {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("設定..."));
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_TOPMOST), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_TASKBAR), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_HALFTONE), 1);
        EXPECT_EQ(d.GetDlgItemText(IDC_SET_ALFA), "40");
        EXPECT_TRUE(d.IsItemEnabled(IDC_SET_ALFA));
        // Asked selects one of two radio buttons, 0 for the start one and 1 for the show one.
        // DataType selects one of three in the same way, so 2 checks the last.
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_ASKED_START), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_ASKED_SHOW), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_HIDE_NONE), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_HIDE_PROTECTED), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_HIDE_ALL), 1);
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

TEST(DialogSetting, OpacityEditIsEnabledExactlyWhileTranslucencyIsChecked) {
    CTestHooksGuard guard;
    CDialogSetting dlg(Setting(1, 0, 0, 0, 1, 1));
    SetModalHandler([&](CDialogBase& d) -> int {
        // HalfTone is 0, so the edit starts disabled. Each click after that must switch it at
        // once, without an OK in between.
        EXPECT_FALSE(d.IsItemEnabled(IDC_SET_ALFA));
        ClickButton(d, IDC_SET_HALFTONE);
        EXPECT_TRUE(d.IsItemEnabled(IDC_SET_ALFA));
        ClickButton(d, IDC_SET_HALFTONE);
        EXPECT_FALSE(d.IsItemEnabled(IDC_SET_ALFA));
        ClickButton(d, IDC_SET_HALFTONE);
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(DialogSetting, OkReadsEveryControlBack) {
    CTestHooksGuard guard;
    // The handler moves all six values away from these, to 0, 1, 1, 75, 0 and 0, so a control that
    // is not read back leaves its old value and fails the test.
    CDialogSetting dlg(Setting(1, 0, 0, 0, 1, 1));
    SetModalHandler([&](CDialogBase& d) -> int {
        ClickButton(d, IDC_SET_TOPMOST);
        ClickButton(d, IDC_SET_TASKBAR);
        // This must come before the typing: with HalfTone 0 the opacity edit is disabled and would
        // ignore the keys.
        ClickButton(d, IDC_SET_HALFTONE);
        SetAlfaText(d, "75");
        ClickButton(d, IDC_SET_ASKED_START);
        ClickButton(d, IDC_SET_HIDE_NONE);
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetSetting().TopMost, 0);
    EXPECT_EQ(dlg.GetSetting().TaskBar, 1);
    EXPECT_EQ(dlg.GetSetting().HalfTone, 1);
    EXPECT_EQ(dlg.GetSetting().Alfa, 75);
    EXPECT_EQ(dlg.GetSetting().Asked, 0);
    EXPECT_EQ(dlg.GetSetting().DataType, 0);
}

TEST(DialogSetting, OpacityMustBeAnIntegerFrom0To100) {
    struct SCase {
        const char* pszName;
        const char* pszText;
        const char* pszPrompt; // nullptr: accepted
        int nValue;
    };
    // Letters and an empty text are no integers and get the plain prompt; -1 and 101 are integers
    // and get the one with the range. The limits 0 and 100 themselves are accepted. nValue is read
    // only for the accepted rows.
    const SCase cases[] = {
        {"letters", "abc", "Please enter an integer.", 0},
        {"empty", "", "Please enter an integer.", 0},
        {"above 100", "101", "Please enter an integer between 0 and 100.", 0},
        {"below 0", "-1", "Please enter an integer between 0 and 100.", 0},
        {"lowest", "0", nullptr, 0},
        {"highest", "100", nullptr, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestHooksGuard guard;
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
        // Opacity 50 is in range, so opening raises no prompt and a recorded message can only come
        // from the OK click. HalfTone 1 keeps the edit open to typing.
        CDialogSetting dlg(Setting(1, 0, 1, 50, 1, 1));
        QString strAfter;
        SetModalHandler([&](CDialogBase& d) -> int {
            SetAlfaText(d, c.pszText);
            ClickButton(d, IDOK);
            // The branch follows the dialog's state and not the expectation in the table, so a
            // text accepted or refused by mistake shows up in nResult.
            if (!d.IsEnded()) {
                strAfter = d.GetDlgItemText(IDC_SET_ALFA);
                return IDCANCEL;
            }
            return -1;
        });
        const int nResult = dlg.DoModal();
        if (c.pszPrompt != nullptr) {
            EXPECT_EQ(nResult, IDCANCEL) << c.pszText;
            EXPECT_EQ(RecordedMessages(), QStringList{c.pszPrompt}) << c.pszText;
            EXPECT_EQ(strAfter, c.pszText); // the user's text stays
        } else {
            EXPECT_EQ(nResult, IDOK) << c.pszText;
            EXPECT_EQ(dlg.GetSetting().Alfa, c.nValue);
            EXPECT_TRUE(RecordedMessages().isEmpty());
        }
    }
}

TEST(DialogSetting, OpacityOutOfRangeFromTheFileIsPromptedOnOpening) {
    CTestHooksGuard guard;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    CDialogSetting dlg(Setting(1, 0, 0, 150, 1, 1));
    QStringList openingMessages;
    SetModalHandler([&](CDialogBase& d) -> int {
        // Copied before the first click, to tell the prompt raised by opening from the later ones.
        openingMessages = RecordedMessages();
        // The opacity is shown as stored and not cut down to 100, so the user sees the value the
        // prompt is about.
        EXPECT_EQ(d.GetDlgItemText(IDC_SET_ALFA), "150");
        ClickButton(d, IDOK);
        EXPECT_FALSE(d.IsEnded());        // still 150
        ClickButton(d, IDC_SET_HALFTONE); // reads the controls: the prompt again
        // The prompt does not undo the click: the box stays checked and the edit is enabled, which
        // the typing below needs.
        EXPECT_TRUE(d.IsItemEnabled(IDC_SET_ALFA));
        SetAlfaText(d, "100");
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const QString strPrompt = "Please enter an integer between 0 and 100.";
    EXPECT_EQ(openingMessages, QStringList{strPrompt});
    // One prompt each from opening, from OK with 150 and from the translucency click. The last OK,
    // with 100, adds none.
    EXPECT_EQ(RecordedMessages(), QStringList({strPrompt, strPrompt, strPrompt}));
    EXPECT_EQ(dlg.GetSetting().Alfa, 100);
    EXPECT_EQ(dlg.GetSetting().HalfTone, 1);
}

TEST(DialogSetting, CancelAfterChangesEndsWithCancel) {
    CTestHooksGuard guard;
    CDialogSetting dlg(Setting(1, 0, 0, 0, 1, 1));
    SetModalHandler([&](CDialogBase& d) -> int {
        // These clicks take HalfTone from 0 to 1 and DataType from 1 to 2, so Cancel meets
        // controls that differ from the settings given.
        ClickButton(d, IDC_SET_HALFTONE);
        ClickButton(d, IDC_SET_HIDE_ALL);
        ClickButton(d, IDCANCEL);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The settings file may hold any number. The dialog shows each setting as it acts (any
// nonzero flag is on, DataType above 2 masks everything and below 0 nothing), and OK
// without a change keeps every setting acting as before.
TEST(DialogSetting, ValuesOutsideTheirRangeShowAsTheyActAndOkKeepsThem) {
    struct SCase {
        const char* pszWhat;
        int nTopMost, nTaskBar, nHalfTone, nAsked, nDataType; // from the file
        int nShownDataType;                                   // the radio checked
    };
    // DataType 5 and 100 check the third radio button and -1 the first. For Asked, 2, -1 and 7 all
    // check the show button, as 1 would.
    const SCase cases[] = {
        {"two", 2, 2, 2, 2, 5, 2},
        {"minus one", -1, -1, -1, -1, -1, 0},
        {"large", 1000, 7, 99, 7, 100, 2},
        {"in range", 1, 0, 1, 0, 1, 1},
    };
    // In the order of DataType, so an index in this array is also the value its button stands for.
    const int radiosDataType[] = {IDC_SET_HIDE_NONE, IDC_SET_HIDE_PROTECTED, IDC_SET_HIDE_ALL};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CTestHooksGuard guard;
        // Opacity is fixed at 40, within its range, so that no prompt can stop the OK or break the
        // check for no messages.
        CDialogSetting dlg(Setting(c.nTopMost, c.nTaskBar, c.nHalfTone, 40, c.nAsked, c.nDataType));
        SetModalHandler([&](CDialogBase& d) -> int {
            EXPECT_EQ(d.GetItem<QCheckBox>(IDC_SET_TOPMOST)->checkState(),
                      c.nTopMost != 0 ? Qt::Checked : Qt::Unchecked);
            EXPECT_EQ(d.GetItem<QCheckBox>(IDC_SET_TASKBAR)->checkState(),
                      c.nTaskBar != 0 ? Qt::Checked : Qt::Unchecked);
            EXPECT_EQ(d.GetItem<QCheckBox>(IDC_SET_HALFTONE)->checkState(),
                      c.nHalfTone != 0 ? Qt::Checked : Qt::Unchecked);
            EXPECT_EQ(d.IsItemEnabled(IDC_SET_ALFA), c.nHalfTone != 0);
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_ASKED_START), c.nAsked == 0 ? 1 : 0);
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_ASKED_SHOW), c.nAsked != 0 ? 1 : 0);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(d.IsDlgButtonChecked(radiosDataType[i]), i == c.nShownDataType ? 1 : 0)
                    << i;
            }
            ClickButton(d, IDOK);
            return -1;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // Flags are compared only as zero or nonzero, so a stored 2 may come back as 2 or as 1.
        // DataType is compared exactly and comes back as its button's value: 5 returns as 2.
        EXPECT_EQ(dlg.GetSetting().TopMost != 0, c.nTopMost != 0);
        EXPECT_EQ(dlg.GetSetting().TaskBar != 0, c.nTaskBar != 0);
        EXPECT_EQ(dlg.GetSetting().HalfTone != 0, c.nHalfTone != 0);
        EXPECT_EQ(dlg.GetSetting().Asked != 0, c.nAsked != 0);
        EXPECT_EQ(dlg.GetSetting().DataType, c.nShownDataType);
        EXPECT_TRUE(RecordedMessages().isEmpty());
    }
}

// The dialog shows six of the eight keys; the others, and the file's path and the host,
// come back as they were given.
TEST(DialogSetting, OkGivesBackTheWholeSettingsWithTheKeysItDoesNotShowUnchanged) {
    CTestHooksGuard guard;
    CAppSetting setting = Setting(1, 0, 0, 30, 1, 1);
    // InitShow and Shrink are the two keys without a control here, so nothing the handler does may
    // alter them.
    setting.InitShow = 7;
    setting.Shrink = -3;
    setting.m_strHost = "example.com:8080";
    setting.m_strPath = "/home/user/Quillet.ini";
    CDialogSetting dlg(setting);
    SetModalHandler([&](CDialogBase& d) -> int {
        ClickButton(d, IDC_SET_TOPMOST);
        ClickButton(d, IDC_SET_HIDE_ALL);
        ClickButton(d, IDOK);
        return -1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const CAppSetting& back = dlg.GetSetting();
    EXPECT_EQ(back.TopMost, 0);
    EXPECT_EQ(back.DataType, 2);
    // HalfTone is 0, so the opacity edit is disabled throughout, yet its value must survive the
    // OK.
    EXPECT_EQ(back.Alfa, 30);
    EXPECT_EQ(back.InitShow, 7);
    EXPECT_EQ(back.Shrink, -3);
    EXPECT_EQ(back.m_strHost, "example.com:8080");
    EXPECT_EQ(back.m_strPath, "/home/user/Quillet.ini");
}

} // namespace
