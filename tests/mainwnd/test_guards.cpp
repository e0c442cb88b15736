// The guards: the clipboard cleared after a copy, the lock after idle time (on the wall
// clock), and the lock when the desktop session locks or the machine sleeps.
#include "mainwndtest.h"

#include "../support/testhttpserver.h"

#include "app/dialogsetting.h"
#include "framework/sessionlockwatcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

constexpr auto kClipboard = EClipboardMode::Clipboard;
constexpr auto kSelection = EClipboardMode::Selection;

class CGuardsTest : public CMainWindowTest {
protected:
    CGuardsTest() {
        m_settings.ClipboardSeconds = 20;
        m_settings.IdleMinutes = 0;
        m_settings.LockOnSessionLock = 0;
    }

    CFakeClipboard& Board() { return m_services.m_clipboard; }
    CFakeClock& Time() { return m_services.m_clock; }
    QString Tip() const { return m_tray.Last() ? m_tray.Last()->m_strTip : QString(); }

    // Selects the item and shows its protected value in edit mode, typed over with strValue.
    void EditValue(CMainDialog& dlg, const QString& strValue) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, m_nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_VALUE1, strValue);
    }

    QString RecordValue(const CMainDialog& dlg) const {
        const CPasswordItem item = dlg.m_PasswordFile.m_data.FindItem(m_nItem);
        return Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue);
    }

    void SetUpStore() { m_nItem = MakeOneItemStore(); }

    int m_nItem = 0;
};

// What happens to the clipboard in the seconds after a copy, whatever else touched it.
TEST_F(CGuardsTest, ClipboardIsClearedAfterTheDelayOnlyWhileItHoldsTheCopiedValue) {
    struct SCase {
        const char* pszWhat;
        std::function<void(CFakeClipboard&)> meanwhile;
        QString strClipboardAfter;
        QString strSelectionAfter;
    };
    const SCase cases[] = {
        {"untouched", [](CFakeClipboard&) {}, "", ""},
        {"another program copied", [](CFakeClipboard& b) { b.OtherProgramSets(kClipboard, "x"); },
         "x", ""},
        {"another program copied the same text",
         [](CFakeClipboard& b) { b.OtherProgramSets(kClipboard, "Secret9"); }, "Secret9", ""},
        {"our selection holds the value too",
         [](CFakeClipboard& b) { b.OwnSelectionSets("Secret9"); }, "", ""},
        {"our selection holds another text", [](CFakeClipboard& b) { b.OwnSelectionSets("Other"); },
         "", "Other"},
        {"another program's selection",
         [](CFakeClipboard& b) { b.OtherProgramSets(kSelection, "Secret9"); }, "", "Secret9"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        SetUpStore();
        Board() = CFakeClipboard();
        Run([&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.CopyToClipboard("Secret9"));
            c.meanwhile(Board());
            Time().Advance(19999);
            EXPECT_EQ(Board().m_clears.size(), 0) << "not before its time";
            Time().Advance(1);
            EXPECT_EQ(Board().Text(kClipboard), c.strClipboardAfter);
            EXPECT_EQ(Board().Text(kSelection), c.strSelectionAfter);
            EXPECT_EQ(dlg.ClipboardSecondsLeft(), -1);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
}

TEST_F(CGuardsTest, TrayTipCountsTheSecondsDownAndTheLatestCopyRestartsThem) {
    SetUpStore();
    Run([&](CMainDialog& dlg) {
        const QString strTitle = LoadString(IDS_APP_TITLE);
        EXPECT_EQ(Tip(), strTitle);
        dlg.CopyToClipboard("Secret9");
        EXPECT_EQ(Tip(), strTitle + QStringLiteral("\nクリップボードの消去まで 20 秒"));
        Time().Advance(1000);
        EXPECT_EQ(Tip(), strTitle + QStringLiteral("\nクリップボードの消去まで 19 秒"));
        Time().Advance(9000);
        dlg.CopyToClipboard("Other7");
        EXPECT_EQ(dlg.ClipboardSecondsLeft(), 20);
        Time().Advance(19000);
        EXPECT_EQ(Board().Text(kClipboard), "Other7");
        Time().Advance(1000);
        EXPECT_EQ(Board().Text(kClipboard), "");
        EXPECT_EQ(Tip(), strTitle);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// With 0 seconds nothing is cleared by time; the menu entry, the lock and every way out
// clear it all the same.
TEST_F(CGuardsTest, ClipboardIsClearedOnDemandAtLockAndAtEveryWayOut) {
    struct SCase {
        const char* pszWhat;
        int nSeconds;
        std::function<void(CMainDialog&)> act;
    };
    const SCase cases[] = {
        {"menu entry", 0, [](CMainDialog& d) { d.SendCommand(ID_CLEAR_CLIPBOARD); }},
        {"close box (lock)", 0, [](CMainDialog& d) { d.OnSysClose(); }},
        {"exit", 0, [](CMainDialog& d) { d.SendCommand(ID_EXIT); }},
        {"tray exit", 20, [](CMainDialog& d) { d.SendCommand(ID_TRAY_EXIT); }},
        {"session end", 20, [](CMainDialog& d) { d.OnOutsideClose(); }},
        {"termination", 20, [](CMainDialog& d) { d.Session().EndRun(EEndRun::Terminate); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        SetUpStore();
        Board() = CFakeClipboard();
        m_settings.ClipboardSeconds = c.nSeconds;
        Run([&](CMainDialog& dlg) {
            dlg.CopyToClipboard("Secret9");
            Time().Advance(3600 * 1000);
            EXPECT_EQ(Board().Text(kClipboard), c.nSeconds == 0 ? "Secret9" : "");
            if (c.nSeconds != 0) {
                dlg.CopyToClipboard("Secret9"); // pending again
            }
            c.act(dlg);
            EXPECT_EQ(Board().Text(kClipboard), "");
            EXPECT_EQ(dlg.ClipboardSecondsLeft(), -1);
            if (!dlg.IsEnded()) {
                dlg.SendCommand(ID_TRAY_EXIT);
            }
        });
    }
}

TEST_F(CGuardsTest, ClearingOnDemandLeavesAnotherProgramsCopyAlone) {
    SetUpStore();
    Run([&](CMainDialog& dlg) {
        dlg.CopyToClipboard("Secret9");
        Board().OtherProgramSets(kClipboard, "mine");
        dlg.SendCommand(ID_CLEAR_CLIPBOARD);
        EXPECT_EQ(Board().Text(kClipboard), "mine");
        EXPECT_TRUE(Board().m_clears.isEmpty());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// The idle lock commits the panel as a lock that must not wait does, hides the window,
// forgets the key and the values, clears the clipboard and saves nothing; showing the
// window again asks for the key although Asked is 0.
TEST_F(CGuardsTest, IdleTimeLocksAndTheReturnAsksForTheKeyWhateverAskedSays) {
    struct SCase {
        const char* pszWhat;
        QString strTyped;
        QString strRecord;
    };
    const SCase cases[] = {
        {"accepted value", "Changed1", "Changed1"},
        {"refused value", "bad value!", "Secret9"}, // the record keeps its last commit
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        SetUpStore();
        m_settings.IdleMinutes = 2;
        m_settings.Asked = 0;
        const std::vector<char> before = ReadBytes(StorePath());
        QStringList answers{m_strKey};
        QStringList shown;
        AnswerKeyPrompts(answers, shown);
        Run([&](CMainDialog& dlg) {
            EditValue(dlg, c.strTyped);
            dlg.CopyToClipboard("Secret9");
            Time().Advance(2 * 60 * 1000 - 1000);
            EXPECT_TRUE(dlg.isVisible());
            Time().Advance(1000);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_FALSE(dlg.IsEnded());
            EXPECT_EQ(ReadBytes(StorePath()), before) << "a lock saves nothing";
            EXPECT_EQ(RecordValue(dlg), c.strRecord);
            EXPECT_EQ(dlg.m_strPanelData[0], "") << "deciphered values are forgotten";
            EXPECT_EQ(Board().Text(kClipboard), "");
            EXPECT_TRUE(RecordedMessages().isEmpty());

            dlg.SendCommand(ID_TRAY_SHOW);
            EXPECT_TRUE(answers.isEmpty()) << "the key is asked for";
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.m_strPanelData[0], c.strRecord);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
        EXPECT_EQ(shown.size(), 1);
    }
}

TEST_F(CGuardsTest, InputPostponesTheIdleLock) {
    SetUpStore();
    m_settings.IdleMinutes = 1;
    Run([&](CMainDialog& dlg) {
        Time().Advance(50 * 1000);
        QTest::keyClick(&dlg.m_tree, Qt::Key_Down);
        Time().Advance(50 * 1000);
        EXPECT_TRUE(dlg.isVisible());
        Time().Advance(10 * 1000);
        EXPECT_FALSE(dlg.isVisible());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// A machine that slept past the deadline: its timers stood still, but the wall clock
// jumped. The first check after waking, whichever comes first, locks at once.
TEST_F(CGuardsTest, WallClockJumpPastTheDeadlineLocksAtOnce) {
    struct SCase {
        const char* pszWhat;
        std::function<void(CMainDialog&)> wake;
    };
    const SCase cases[] = {
        {"the next tick", [this](CMainDialog&) { Time().AdvanceMonotonic(1000); }},
        {"the first input", [](CMainDialog& d) { QTest::keyClick(&d.m_tree, Qt::Key_Down); }},
        {"the tray icon", [this](CMainDialog&) { m_tray.Last()->Fire(WM_LBUTTONDOWN); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        SetUpStore();
        m_settings.IdleMinutes = 10;
        m_settings.Asked = 0;
        QStringList answers{m_strKey};
        QStringList shown;
        AnswerKeyPrompts(answers, shown);
        Run([&](CMainDialog& dlg) {
            dlg.OnSysClose(); // hidden with the key kept (Asked 0)
            ASSERT_FALSE(dlg.isVisible());
            if (std::string(c.pszWhat) != "the tray icon") {
                dlg.SendCommand(ID_TRAY_SHOW); // back without a prompt
                EXPECT_TRUE(shown.isEmpty());
            }
            Time().AdvanceWallClock(3 * 3600 * 1000);
            c.wake(dlg);
            if (std::string(c.pszWhat) == "the tray icon") {
                EXPECT_EQ(shown.size(), 1) << "locked before it showed again";
                EXPECT_TRUE(dlg.isVisible());
            } else {
                EXPECT_FALSE(dlg.isVisible());
            }
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
}

TEST_F(CGuardsTest, WallClockSetBackDoesNotPostponeTheLockForever) {
    SetUpStore();
    m_settings.IdleMinutes = 1;
    Run([&](CMainDialog& dlg) {
        Time().AdvanceWallClock(-24 * 3600 * 1000LL);
        // The first check after the clock went back counts the minute from then.
        Time().Advance(60 * 1000);
        EXPECT_TRUE(dlg.isVisible());
        Time().Advance(1000);
        EXPECT_FALSE(dlg.isVisible());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}

// A dialog open at the idle time ends as cancelled: what was typed in it is not applied.
TEST_F(CGuardsTest, OpenDialogsAreCancelledBeforeTheIdleLock) {
    SetUpStore();
    m_settings.IdleMinutes = 1;
    m_settings.TopMost = 0;
    int nResult = 0;
    m_onDialog = [&](CDialogBase& d) {
        EXPECT_NE(dynamic_cast<CDialogSetting*>(&d), nullptr);
        d.CheckDlgButton(IDC_SET_TOPMOST, 1);
        Time().Advance(60 * 1000);
        EXPECT_TRUE(d.IsEnded());
        return IDOK; // too late: the dialog has ended as cancelled
    };
    Run([&](CMainDialog& dlg) {
        dlg.SendCommand(ID_SETTINGS);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dlg.isVisible());
        nResult = m_settings.TopMost;
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    EXPECT_EQ(nResult, 0);
    EXPECT_FALSE(std::filesystem::exists(m_settings.m_strPath)) << "no settings saved";
}

// In the application the window runs inside a hidden host dialog, whose run is not the
// window's to end: the lock must come all the same, and leave the host running.
TEST_F(CGuardsTest, TheWindowLocksInsideTheApplicationsHostDialog) {
    SetUpStore();
    m_settings.IdleMinutes = 1;
    bool bHidden = false, bHostRunning = false;
    Run(
        [&](CMainDialog& dlg) {
            Time().Advance(60 * 1000);
            QCoreApplication::processEvents();
            bHidden = !dlg.isVisible();
            for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                if (auto* pHost = qobject_cast<CWardenDlg*>(pWidget)) {
                    bHostRunning = pHost->IsInModalRun() && !pHost->IsEnded();
                }
            }
            dlg.SendCommand(ID_TRAY_EXIT);
        },
        IDOK, true);
    EXPECT_TRUE(bHidden) << "the idle lock did not hide the window";
    EXPECT_TRUE(bHostRunning) << "the lock ended the host's run";
}

// A question open at the lock is answered with what does nothing: the item stays.
TEST_F(CGuardsTest, AQuestionOpenAtTheLockIsClosedWithoutActing) {
    SetUpStore();
    m_settings.IdleMinutes = 1;
    int nBoxes = 0;
    SetMessageBoxHandler([&](const QString&, unsigned) {
        ++nBoxes;
        Time().Advance(60 * 1000);
        return IDYES; // too late: the lock has closed the box
    });
    Run(
        [&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, m_nItem)));
            dlg.SendCommand(ID_ITEM_DELETE);
            QCoreApplication::processEvents();
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.m_PasswordFile.m_data.FindItem(m_nItem).m_nID, m_nItem);
            dlg.SendCommand(ID_TRAY_EXIT);
        },
        IDOK, true);
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(nBoxes, 1);
    EXPECT_EQ(LoadStore().FindItem(m_nItem).m_nID, m_nItem) << "the deletion was applied";
}

TEST_F(CGuardsTest, AdvancedSettingsTakeEffectAtOnce) {
    SetUpStore();
    m_settings.IdleMinutes = 0;
    m_onDialog = [&](CDialogBase& d) {
        d.SetDlgItemText(IDC_GUARD_IDLE_MINUTES, "1");
        d.SetDlgItemText(IDC_GUARD_CLIPBOARD_SECONDS, "5");
        d.SendCommand(IDOK);
        return IDCANCEL; // the dialog has ended with OK
    };
    Run([&](CMainDialog& dlg) {
        dlg.SendCommand(ID_ADVANCED_SETTINGS);
        EXPECT_EQ(m_settings.IdleMinutes, 1);
        dlg.CopyToClipboard("Secret9");
        Time().Advance(5000);
        EXPECT_EQ(Board().Text(kClipboard), "");
        Time().Advance(55 * 1000);
        EXPECT_FALSE(dlg.isVisible());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    EXPECT_NE(ReadBytes(m_settings.m_strPath).size(), 0u);
}

// A private D-Bus daemon stands for both buses; the signals come from dbus-send.
class CPrivateBus {
public:
    CPrivateBus() {
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        if (!daemon.waitForFinished(10000)) {
            return;
        }
        const QStringList lines =
            QString::fromLocal8Bit(daemon.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        if (lines.size() >= 2) {
            m_strAddress = lines[0].trimmed();
            m_nPid = lines[1].trimmed().toInt();
        }
    }
    ~CPrivateBus() {
        if (m_nPid > 0) {
            ::kill(m_nPid, SIGTERM);
        }
    }
    const QString& Address() const { return m_strAddress; }

    bool Send(const QString& strPath, const QString& strMember, const QStringList& args = {}) {
        QStringList all{"--bus=" + m_strAddress, "--type=signal", strPath, strMember};
        all += args;
        return QProcess::execute("dbus-send", all) == 0;
    }

private:
    QString m_strAddress;
    qint64 m_nPid = 0;
};

TEST_F(CGuardsTest, SessionLockSignalsLockTheWindow) {
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    CEnvGuard sessionId("XDG_SESSION_ID");
    sessionId.Set("7");
    SetSessionLockBusAddresses(bus.Address(), bus.Address());
    struct SCase {
        const char* pszWhat;
        QString strPath;
        QString strMember;
        QStringList args;
        bool bLocks;
    };
    const SCase cases[] = {
        {"logind Lock of this session",
         "/org/freedesktop/login1/session/_37",
         "org.freedesktop.login1.Session.Lock",
         {},
         true},
        {"logind Lock of another session",
         "/org/freedesktop/login1/session/c2",
         "org.freedesktop.login1.Session.Lock",
         {},
         false},
        {"logind Lock of this session's id unescaped",
         "/org/freedesktop/login1/session/7",
         "org.freedesktop.login1.Session.Lock",
         {},
         false},
        {"going to sleep",
         "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager.PrepareForSleep",
         {"boolean:true"},
         true},
        {"waking up",
         "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager.PrepareForSleep",
         {"boolean:false"},
         false},
        {"screen saver on",
         "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver.ActiveChanged",
         {"boolean:true"},
         true},
        {"screen saver off",
         "/ScreenSaver",
         "org.freedesktop.ScreenSaver.ActiveChanged",
         {"boolean:false"},
         false},
    };
    for (const SCase& c : cases) {
        for (int nSetting : {1, 0}) {
            SCOPED_TRACE(std::string(c.pszWhat) + (nSetting ? ", on" : ", off"));
            SetUpStore();
            m_settings.LockOnSessionLock = nSetting;
            Run([&](CMainDialog& dlg) {
                if (nSetting) {
                    ASSERT_NE(dlg.SessionLockWatcher(), nullptr);
                    EXPECT_TRUE(dlg.SessionLockWatcher()->IsSystemBusConnected());
                    EXPECT_TRUE(dlg.SessionLockWatcher()->IsSessionBusConnected());
                    // The session id "7" names logind's object with its digit escaped.
                    EXPECT_EQ(dlg.SessionLockWatcher()->SessionPath(),
                              "/org/freedesktop/login1/session/_37");
                } else {
                    EXPECT_EQ(dlg.SessionLockWatcher(), nullptr);
                }
                ASSERT_TRUE(bus.Send(c.strPath, c.strMember, c.args));
                // A signal that locks is seen within the wait. One that does not is given
                // time, then a signal that does lock shows that delivery works.
                if (c.bLocks && nSetting) {
                    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
                } else {
                    QTest::qWait(300);
                    EXPECT_TRUE(dlg.isVisible());
                    if (nSetting) {
                        ASSERT_TRUE(bus.Send("/org/freedesktop/ScreenSaver",
                                             "org.freedesktop.ScreenSaver.ActiveChanged",
                                             {"boolean:true"}));
                        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
                    }
                }
                dlg.SendCommand(ID_TRAY_EXIT);
            });
        }
    }
    SetSessionLockBusAddresses({}, {});
}

TEST_F(CGuardsTest, WithoutABusNothingIsSaid) {
    SetSessionLockBusAddresses("unix:path=/nonexistent/quillet-bus", "unix:path=/nonexistent/b");
    SetUpStore();
    m_settings.LockOnSessionLock = 1;
    Run([&](CMainDialog& dlg) {
        ASSERT_NE(dlg.SessionLockWatcher(), nullptr);
        EXPECT_FALSE(dlg.SessionLockWatcher()->IsSystemBusConnected());
        EXPECT_FALSE(dlg.SessionLockWatcher()->IsSessionBusConnected());
        EXPECT_TRUE(dlg.isVisible());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    EXPECT_TRUE(RecordedMessages().isEmpty());
    SetSessionLockBusAddresses({}, {});
}

// The main window under construction (its start-up asks before the tree is filled).
CMainDialog* MainWindowUnderWay() {
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pMain = qobject_cast<CMainDialog*>(pWidget)) {
            return pMain;
        }
    }
    return nullptr;
}

// A termination signal while the start-up asks whether to type the key again (the store's
// values do not fit the key typed): the question ends unanswered, nothing else is asked,
// no start-up dialog comes again, and the run ends, also inside the application's host.
TEST_F(CGuardsTest, TerminationWhileTheStartUpAsksEndsTheRunAndAsksNothingMore) {
    for (const bool bInHost : {false, true}) {
        SCOPED_TRACE(bInHost ? "inside the host" : "alone");
        MakeStore([&](CPasswordData& data) {
            AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, "Right1", "pw", "pa$$-word", "(LM)");
            });
        });
        m_strKey = "Right2"; // the values do not fit it
        m_nTitleRuns = 0;
        const std::vector<char> before = ReadBytes(StorePath());
        int nQuestions = 0;
        bool bEnded = false;
        SetMessageBoxHandler([&](const QString& strText, unsigned) {
            EXPECT_TRUE(strText.startsWith(QStringLiteral("保護された値")))
                << strText.toStdString();
            // Once the run goes on past the signal, the question comes again and again: a
            // few are enough to tell.
            if (++nQuestions > 3) {
                return IDNO;
            }
            CMainDialog* pMain = MainWindowUnderWay();
            EXPECT_NE(pMain, nullptr);
            ::raise(SIGTERM);
            bEnded = QTest::qWaitFor([&] { return pMain && pMain->IsEnded(); }, 5000);
            return IDYES; // type the key again: too late, the question has ended
        });
        bool bBodyRan = false;
        Run([&](CMainDialog&) { bBodyRan = true; }, IDOK, bInHost);
        SetMessageBoxHandler(nullptr);
        EXPECT_TRUE(bEnded);
        EXPECT_EQ(nQuestions, 1);
        EXPECT_EQ(m_nTitleRuns, 1) << "the start-up dialog came again";
        EXPECT_FALSE(bBodyRan) << "the window went on after the signal";
        EXPECT_EQ(ReadBytes(StorePath()), before) << "nothing to save before the tree is filled";
        ClearRecordedMessages();
    }
}

// A lock while the update check waits for a server that never answers: the request ends
// at once, the window locks, and neither the time-out's message nor the dialog comes.
TEST_F(CGuardsTest, LockDuringTheUpdateChecksWaitEndsTheWaitAndLocks) {
    CTestHttpServer server;
    server.m_bSilent = true;
    m_settings.m_strHost = server.Host().toStdString();
    m_settings.IdleMinutes = 1;
    SetUpStore();
    SetHttpClient(nullptr); // the real client
    bool bDialogShown = false;
    m_onDialog = [&](CDialogBase&) {
        bDialogShown = true;
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        // The idle time runs out while the request waits.
        QTimer::singleShot(200, [&] { Time().Advance(60 * 1000); });
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_CHECK_UPDATE));
        QCoreApplication::processEvents();
        EXPECT_FALSE(dlg.isVisible()) << "the window did not lock";
        EXPECT_TRUE(dlg.IsGuardLocked());
        SetHttpClient(&m_services.m_http);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    EXPECT_EQ(server.m_requests.size(), 1);
    EXPECT_FALSE(bDialogShown);
    EXPECT_TRUE(RecordedMessages().isEmpty()) << RecordedMessages().join('|').toStdString();
}

// A question asked while a lock unwinds the runs inside the window (the code after a
// cancelled dialog asks something) is cancelled as it begins; once locked, questions come
// again.
TEST_F(CGuardsTest, NothingAskedWhileTheLockUnwindsTheWindowsRuns) {
    SetUpStore();
    m_settings.IdleMinutes = 1;
    int nAsked = 0, nDialogs = 0;
    m_onDialog = [&](CDialogBase& d) {
        if (++nDialogs == 1) {
            Time().Advance(60 * 1000);
            EXPECT_TRUE(d.IsEnded());
        }
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        SetMessageBoxHandler([&](const QString&, unsigned) {
            ++nAsked;
            return IDOK;
        });
        dlg.SendCommand(ID_SETTINGS);
        EXPECT_EQ(AfxMessageBox("after the cancelled dialog", MB_OKCANCEL, &dlg), IDCANCEL);
        EXPECT_EQ(nAsked, 0);
        CDialogSetting again(m_settings, &dlg);
        EXPECT_EQ(again.DoModal(), IDCANCEL);
        EXPECT_EQ(nDialogs, 1) << "a dialog opened while the lock unwound";
        QCoreApplication::processEvents();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(AfxMessageBox("once locked", MB_OKCANCEL, &dlg), IDOK);
        EXPECT_EQ(nAsked, 1);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    ClearRecordedMessages();
}

} // namespace
