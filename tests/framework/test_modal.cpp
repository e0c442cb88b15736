// Modal runs through the test handler and for real, and how OK, Cancel, Enter, Esc and
// the close box reach the dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../support/rowname.h"
#include "../support/testservices.h"
#include "framework/messagebox.h"
#include "framework/modalruns.h"
#include "testtemplates.h"

namespace {

// Counts the routes that reach OnOK, OnCancel and OnSysClose.
class CRoutedDialog : public CTestDialog {
public:
    // Counts first and then lets the base class end the dialog, unless the flag is off. With the
    // flag off the command arrives but the dialog stays open.
    void OnOK() override {
        ++m_nOK;
        if (m_bEndOnOK)
            CTestDialog::OnOK();
    }
    void OnCancel() override {
        ++m_nCancel;
        if (m_bEndOnCancel)
            CTestDialog::OnCancel();
    }
    // The base class passes the close on to OnCancel, so one close request raises both m_nSysClose
    // and m_nCancel.
    bool OnSysClose() override {
        ++m_nSysClose;
        return CTestDialog::OnSysClose();
    }
    int m_nOK = 0, m_nCancel = 0, m_nSysClose = 0;
    bool m_bEndOnOK = true, m_bEndOnCancel = true;
};

TEST(ModalRun, ResultComesFromEndDialogDuringTheHandler) {
    CTestHooksGuard guard;
    CTestDialog dlg;
    bool bVisible = false;
    // The handler runs in place of the dialog's event loop, while the dialog is shown. It ends the
    // run with IDYES and returns IDNO, so the result tells which of the two counts.
    SetModalHandler([&](CDialogBase& d) {
        bVisible = d.isVisible();
        d.EndDialog(IDYES);
        return IDNO;
    });
    EXPECT_EQ(dlg.DoModal(), IDYES);
    EXPECT_TRUE(bVisible);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_nInits, 1);
}

TEST(ModalRun, HandlerReturnIsTheResultWhenNotEnded) {
    CTestHooksGuard guard;
    CTestDialog dlg;
    // EndDialog is not called here, so the returned IDRETRY becomes the result of DoModal.
    SetModalHandler([](CDialogBase&) { return IDRETRY; });
    EXPECT_EQ(dlg.DoModal(), IDRETRY);
}

TEST(ModalRun, HandlerSeesTheDialogAfterItsInitialisation) {
    CTestHooksGuard guard;
    CTestDialog dlg;
    // Set before the run: the initialisation carries the member into the IDT_NAME control, and the
    // handler reads it back from there.
    dlg.m_strName = QStringLiteral("初期値");
    QString strSeen;
    int nTemplate = 0;
    SetModalHandler([&](CDialogBase& d) {
        strSeen = d.GetDlgItemText(IDT_NAME);
        nTemplate = d.TemplateId();
        return IDOK;
    });
    dlg.DoModal();
    EXPECT_EQ(strSeen, QStringLiteral("初期値"));
    EXPECT_EQ(nTemplate, IDT_DIALOG);
}

// A dialog that places the focus itself and says so by returning false.
class COwnFocusDialog : public CTestDialog {
public:
    // The base class runs first to initialise the controls. Returning true instead would let the
    // run place the focus and undo the move to IDT_CHECK.
    bool OnInitDialog() override {
        CTestDialog::OnInitDialog();
        GotoDlgCtrl(IDT_CHECK);
        return false;
    }
};

TEST(ModalRun, FocusStartsInTheFirstEnabledVisibleTabStopUnlessTheDialogSetsIt) {
    CTestHooksGuard guard;
    QWidget* pFocus = nullptr;
    SetModalHandler([&](CDialogBase& d) {
        pFocus = d.focusWidget();
        return IDOK;
    });

    CTestDialog dlg;
    // These changes are made before the dialog's first run and hold during it. The disabled
    // IDT_NAME and the hidden IDT_KEY are passed over, and the focus lands on IDT_READONLY, since
    // a read-only edit still takes it.
    dlg.EnableItem(IDT_NAME, false);
    dlg.ShowItem(IDT_KEY, false);
    dlg.DoModal();
    EXPECT_EQ(pFocus, dlg.GetDlgItem(IDT_READONLY));

    COwnFocusDialog own;
    own.DoModal();
    EXPECT_EQ(pFocus, own.GetDlgItem(IDT_CHECK));
}

TEST(ModalRun, NestedRunsCallTheHandlerAgain) {
    CTestHooksGuard guard;
    CTestDialog outer;
    QStringList trace;
    // One handler serves both runs and tells them apart by address. The inner DoModal calls it
    // again before the outer call has returned, which gives the trace outer, in inner, inner=2,
    // where 2 is IDCANCEL.
    SetModalHandler([&](CDialogBase& d) {
        if (&d == &outer) {
            trace << QStringLiteral("outer");
            CTestDialog inner(&outer);
            inner.m_strName = QStringLiteral("inner");
            const int nInner = inner.DoModal();
            trace << QStringLiteral("inner=%1").arg(nInner);
            d.EndDialog(IDOK);
            return 0;
        }
        trace << QStringLiteral("in ") + d.GetDlgItemText(IDT_NAME);
        d.EndDialog(IDCANCEL);
        return 0;
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(trace, (QStringList{"outer", "in inner", "inner=2"}));
}

// A host that ends itself while it initialises is never shown (the application's
// invisible host dialog works this way).
class CEndsInInit : public CTestDialog {
public:
    bool OnInitDialog() override {
        CTestDialog::OnInitDialog();
        // Ends the run before the handler's turn comes, so DoModal gives IDABORT and the handler
        // is not called.
        EndDialog(IDABORT);
        return true;
    }
};

TEST(ModalRun, EndedDuringInitialisationSkipsTheHandler) {
    CTestHooksGuard guard;
    CEndsInInit dlg;
    int nCalls = 0;
    SetModalHandler([&](CDialogBase&) { return ++nCalls; });
    EXPECT_EQ(dlg.DoModal(), IDABORT);
    EXPECT_EQ(nCalls, 0);
}

TEST(ModalRun, SecondRunStartsFromTheTemplateStates) {
    CTestHooksGuard guard;
    CTestDialog dlg;
    SetModalHandler([](CDialogBase& d) {
        d.EnableItem(IDT_DISABLED, true);
        d.ShowItem(IDT_HIDDEN, true);
        d.SetItemReadOnly(IDT_READONLY, false);
        return IDOK;
    });
    dlg.DoModal();
    // The changed state outlives the first run, so it is the start of the next run that brings the
    // template states back, not the end of this one.
    ASSERT_TRUE(dlg.IsItemEnabled(IDT_DISABLED));
    bool bFresh = false;
    SetModalHandler([&](CDialogBase& d) {
        bFresh = !d.IsItemEnabled(IDT_DISABLED) && !d.IsItemVisible(IDT_HIDDEN) &&
                 d.IsItemReadOnly(IDT_READONLY);
        return IDOK;
    });
    dlg.DoModal();
    EXPECT_TRUE(bFresh);
    EXPECT_EQ(dlg.m_nInits, 2);
}

TEST(ModalRun, RealRunEndsOnlyWithEndDialogNotWhenHidden) {
    CTestHooksGuard guard;
    SetHeadlessFallback(false);
    CTestDialog dlg;
    bool bStillRunningAfterHide = false;
    QTimer::singleShot(0, &dlg, [&]() {
        // A plain QDialog::exec() returns once its dialog is hidden; this run has to go on until
        // EndDialog is called.
        dlg.hide();
        // The second timer gives the event loop another turn, so a run that hiding had ended would
        // show up here.
        QTimer::singleShot(0, &dlg, [&]() {
            bStillRunningAfterHide = dlg.IsInModalRun() && !dlg.IsEnded();
            dlg.EndDialog(IDIGNORE);
        });
    });
    const int nResult = dlg.DoModal();
    SetHeadlessFallback(true);
    EXPECT_EQ(nResult, IDIGNORE);
    EXPECT_TRUE(bStillRunningAfterHide);
}

TEST(ModalRun, UnansweredRunReturnsCancelAndIsCounted) {
    CTestHooksGuard guard;
    const int nBefore = UnansweredCount();
    CTestDialog dlg;
    // With no handler and the fallback on, the run is answered with IDCANCEL and counted as
    // unanswered.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(UnansweredCount(), nBefore + 1);
    SetUnansweredCount(nBefore); // expected here; the program must not fail for it
}

// A lock cancels the runs opened inside the main window's run: here the host holds the
// window, the window a dialog, the dialog a message box. The host's run and the window's
// own go on; the box gets the answer that does nothing, the dialog Cancel.
struct SLockAnswerCase {
    const char* pszName;
    unsigned nType;
    int nExpected;
};

class CancelRunsInside : public testing::TestWithParam<SLockAnswerCase> {};

// DoModal nests host, window and inner through one handler, and inner opens the box. The lock
// strikes at the deepest point, inside the box's handler, and the results are collected as the
// calls return outwards.
TEST_P(CancelRunsInside, EndsOnlyTheRunsOpenedInsideAndAnswersTheBoxSafely) {
    CTestHooksGuard guard;
    const SLockAnswerCase& c = GetParam();
    CTestDialog host, window, inner;
    int nStillOpen = -1, nBox = 0, nInner = 0;
    bool bWindowEnded = true, bHostEnded = true;
    SetMessageBoxHandler([&](const QString&, unsigned) {
        // The window passed in is the boundary: the inner dialog and the box are cancelled, while
        // the window and the host keep running. The IDYES returned next must lose against the
        // cancelled box's own answer.
        nStillOpen = CancelModalRunsInside(&window);
        return IDYES;
    });
    SetModalHandler([&](CDialogBase& d) {
        if (&d == &host) {
            window.DoModal();
            bHostEnded = host.IsEnded();
        } else if (&d == &window) {
            nInner = inner.DoModal();
            // Read after the inner run has returned but before this handler does, so it shows
            // whether the lock ended the window itself.
            bWindowEnded = window.IsEnded();
        } else {
            nBox = AfxMessageBox(QStringLiteral("本文"), c.nType, &inner);
            return IDOK; // too late: the lock has ended the dialog
        }
        return IDOK;
    });
    host.DoModal();
    EXPECT_EQ(nStillOpen, 2) << "the dialog and the box, until their callers return";
    EXPECT_EQ(nBox, c.nExpected);
    EXPECT_EQ(nInner, IDCANCEL);
    EXPECT_FALSE(bWindowEnded);
    EXPECT_FALSE(bHostEnded);
    EXPECT_EQ(CancelModalRunsInside(&window), 0) << "every run has ended";
}

// Where the box has a Cancel button the answer is IDCANCEL. MB_YESNO has none and gives IDNO, and
// MB_OK can give nothing but IDOK.
INSTANTIATE_TEST_SUITE_P(Boxes, CancelRunsInside,
                         testing::Values(SLockAnswerCase{"Ok", MB_OK, IDOK},
                                         SLockAnswerCase{"OkCancel", MB_OKCANCEL, IDCANCEL},
                                         SLockAnswerCase{"YesNo", MB_YESNO | MB_ICONWARNING, IDNO},
                                         SLockAnswerCase{"YesNoCancel", MB_YESNOCANCEL, IDCANCEL},
                                         SLockAnswerCase{"RetryCancel", MB_RETRYCANCEL, IDCANCEL}),
                         SRowName());

TEST(ModalRun, ALockClosesARealMessageBoxAndARealDialog) {
    CTestHooksGuard guard;
    SetHeadlessFallback(false);
    CTestDialog dlg;
    int nBox = 0;
    QTimer::singleShot(0, &dlg, [&]() {
        // Queued before the box opens, because AfxMessageBox blocks the outer timer's function.
        // This one fires in the box's loop, with the dialog's run still waiting below it.
        QTimer::singleShot(0, &dlg, [&]() {
            // The box is up inside the dialog: both end, innermost first.
            EXPECT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
            // A null window sets no boundary, so the dialog's own run is cancelled along with the
            // box.
            CancelModalRunsInside(nullptr);
        });
        nBox = AfxMessageBox(QStringLiteral("削除しますか？"), MB_YESNO, &dlg);
    });
    const int nResult = dlg.DoModal();
    SetHeadlessFallback(true);
    EXPECT_EQ(nBox, IDNO);
    EXPECT_EQ(nResult, IDCANCEL);
}

// One way of operating the dialog, with the calls it should cause in CRoutedDialog and the result
// of the run.
struct SRouteCase {
    const char* pszName;
    std::function<void(CDialogBase&)> act;
    int nOK, nCancel, nSysClose;
    int nResult;
};

class Routing : public testing::TestWithParam<SRouteCase> {};

TEST_P(Routing, ReachesTheRightHandler) {
    CTestHooksGuard guard;
    const SRouteCase& c = GetParam();
    CRoutedDialog dlg;
    SetModalHandler([&](CDialogBase& d) {
        c.act(d);
        // 99 is none of the results that ending the dialog gives here, so getting it back means
        // that the action left the dialog open.
        return 99;
    });
    EXPECT_EQ(dlg.DoModal(), c.nResult);
    EXPECT_EQ(dlg.m_nOK, c.nOK);
    EXPECT_EQ(dlg.m_nCancel, c.nCancel);
    EXPECT_EQ(dlg.m_nSysClose, c.nSysClose);
}

// Presses a key in the given control, or in the IDT_NAME edit when none is given. The focus is set
// first because the effect of Enter depends on the control that has it.
void Key(CDialogBase& d, int nKey, QWidget* pFocus = nullptr) {
    QWidget* p = pFocus ? pFocus : d.GetDlgItem(IDT_NAME);
    p->setFocus();
    QTest::keyClick(p, Qt::Key(nKey));
}

// The close box row expects a count in both OnSysClose and OnCancel, while reject() and Esc go to
// OnCancel without OnSysClose. The row with the disabled default button expects no call at all and
// the handler's 99.
INSTANTIATE_TEST_SUITE_P(
    Dialog, Routing,
    testing::Values(
        SRouteCase{"OkButton", [](CDialogBase& d) { d.GetItem<QPushButton>(IDOK)->click(); }, 1, 0,
                   0, IDOK},
        SRouteCase{"CancelButton",
                   [](CDialogBase& d) { d.GetItem<QPushButton>(IDCANCEL)->click(); }, 0, 1, 0,
                   IDCANCEL},
        SRouteCase{"EscapeKey", [](CDialogBase& d) { Key(d, Qt::Key_Escape); }, 0, 1, 0, IDCANCEL},
        SRouteCase{"EnterInAnEdit", [](CDialogBase& d) { Key(d, Qt::Key_Return); }, 1, 0, 0, IDOK},
        SRouteCase{"KeypadEnter", [](CDialogBase& d) { Key(d, Qt::Key_Enter); }, 1, 0, 0, IDOK},
        SRouteCase{"CloseBox",
                   [](CDialogBase& d) {
                       QCloseEvent e;
                       QCoreApplication::sendEvent(&d, &e);
                   },
                   0, 1, 1, IDCANCEL},
        SRouteCase{"QtReject", [](CDialogBase& d) { d.reject(); }, 0, 1, 0, IDCANCEL},
        SRouteCase{"SendCommandOne", [](CDialogBase& d) { d.SendCommand(IDOK); }, 1, 0, 0, IDOK},
        SRouteCase{"DisabledDefaultTakesNoEnter",
                   [](CDialogBase& d) {
                       d.EnableItem(IDOK, false);
                       Key(d, Qt::Key_Return);
                   },
                   0, 0, 0, 99}),
    SRowName());

TEST(Routing, EnterOnAFocusedButtonClicksThatButton) {
    CTestHooksGuard guard;
    CRoutedDialog dlg;
    int nClicks = 0;
    dlg.OnCommand(IDT_BUTTON, [&]() { ++nClicks; });
    SetModalHandler([&](CDialogBase& d) {
        // A push button inside a QDialog is auto-default unless told otherwise, so Enter clicks it
        // and does not reach OK. The result 7 shows that the dialog stayed open.
        Key(d, Qt::Key_Return, d.GetDlgItem(IDT_BUTTON));
        return 7;
    });
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(nClicks, 1);
    EXPECT_EQ(dlg.m_nOK, 0);
}

// A button that is not auto-default takes Enter no more than an edit does: Enter goes to
// the default button.
TEST(Routing, EnterOnAFocusedButtonWithoutAutoDefaultGoesToTheDefault) {
    CTestHooksGuard guard;
    CRoutedDialog dlg;
    int nClicks = 0;
    dlg.OnCommand(IDT_BUTTON, [&]() { ++nClicks; });
    // This one setting turns the outcome round: the same key press now ends the dialog with IDOK
    // and leaves nClicks at 0.
    dlg.GetItem<QPushButton>(IDT_BUTTON)->setAutoDefault(false);
    SetModalHandler([&](CDialogBase& d) {
        Key(d, Qt::Key_Return, d.GetDlgItem(IDT_BUTTON));
        return 7;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(nClicks, 0);
    EXPECT_EQ(dlg.m_nOK, 1);
}

TEST(Routing, OverridesThatDoNothingKeepTheDialogOpen) {
    CTestHooksGuard guard;
    CRoutedDialog dlg;
    dlg.m_bEndOnOK = false;
    dlg.m_bEndOnCancel = false;
    bool bOpen = false;
    SetModalHandler([&](CDialogBase& d) {
        // Esc and the close event each reach OnCancel, which makes two, and Enter reaches OnOK
        // once. As the dialog stays open after each step, the next one still finds it running.
        Key(d, Qt::Key_Escape);
        Key(d, Qt::Key_Return);
        QCloseEvent e;
        QCoreApplication::sendEvent(&d, &e);
        bOpen = d.isVisible() && !d.IsEnded();
        return 5;
    });
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_TRUE(bOpen);
    EXPECT_EQ(dlg.m_nCancel, 2);
    EXPECT_EQ(dlg.m_nOK, 1);
}

TEST(Routing, CommandTableTakesButtonsBeforeTheDefaults) {
    CTestHooksGuard guard;
    CRoutedDialog dlg;
    int nOwn = 0;
    // An entry for IDOK in the command table replaces the call to OnOK, so the click ends nothing
    // and the handler's 3 is the result.
    dlg.OnCommand(IDOK, [&]() { ++nOwn; });
    SetModalHandler([&](CDialogBase& d) {
        d.GetItem<QPushButton>(IDOK)->click();
        return 3;
    });
    EXPECT_EQ(dlg.DoModal(), 3);
    EXPECT_EQ(nOwn, 1);
    EXPECT_EQ(dlg.m_nOK, 0);
    // An id with neither a table entry nor a default is reported as not handled.
    EXPECT_FALSE(dlg.SendCommand(4711));
}

TEST(EditChange, FiresForTheUsersTypingOnly) {
    CTestHooksGuard guard;
    CTestDialog dlg;
    int nChanges = 0;
    dlg.OnEditChange(IDT_NAME, [&]() { ++nChanges; });
    int nNotes = 0;
    dlg.OnEditChange(IDT_NOTES, [&]() { ++nNotes; });
    // Text set by the program must not raise the change callback, whether it is set directly or by
    // UpdateData(false), which copies the members into the controls.
    dlg.SetDlgItemText(IDT_NAME, QStringLiteral("program"));
    dlg.SetDlgItemText(IDT_NOTES, QStringLiteral("program"));
    dlg.m_strName = QStringLiteral("exchange");
    dlg.UpdateData(false);
    EXPECT_EQ(nChanges, 0);
    EXPECT_EQ(nNotes, 0);
    QTest::keyClicks(dlg.GetDlgItem(IDT_NAME), QStringLiteral("ab"));
    // The callback comes once per key, so typing "ab" counts two.
    EXPECT_EQ(nChanges, 2);
    QTest::keyClicks(dlg.GetDlgItem(IDT_NOTES), QStringLiteral("x"));
    EXPECT_EQ(nNotes, 1);
}

} // namespace
