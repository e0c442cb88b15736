// The main window's session: every way the window hides or the run ends goes through the
// lock or the end of the run, with the outcome its caller needs.
#include "mainwndtest.h"

#include "mainwnd/windowsession.h"

#include <QTest>
#include <csignal>

namespace {

QString WaitName(EWait wait) {
    return wait == EWait::MayAsk ? "may ask" : "must not wait";
}

QString LockName(ELockResult result) {
    switch (result) {
    case ELockResult::Locked:
        return "locked";
    case ELockResult::Refused:
        return "refused";
    case ELockResult::NowhereToHide:
        return "nowhere to hide";
    }
    return "?";
}

QString PathName(EEndRun how) {
    switch (how) {
    case EEndRun::Exit:
        return "exit";
    case EEndRun::TrayExit:
        return "tray exit";
    case EEndRun::SessionEnd:
        return "session end";
    case EEndRun::Terminate:
        return "terminate";
    }
    return "?";
}

QString EndName(EEndResult result) {
    switch (result) {
    case EEndResult::Stayed:
        return "stayed";
    case EEndResult::Ended:
        return "ended";
    case EEndResult::EndedWithoutSaving:
        return "ended without saving";
    }
    return "?";
}

class CWindowSessionTest : public CMainWindowTest {
protected:
    // Records what the session told its observers, in order.
    void Observe(CMainDialog& dlg) {
        dlg.Session().OnLocked([this](EWait wait, ELockResult result) {
            m_events.append("lock, " + WaitName(wait) + ": " + LockName(result));
        });
        dlg.Session().OnRunEnd([this](EEndRun how, EEndResult result) {
            m_events.append("end, " + PathName(how) + ": " + EndName(result));
        });
    }

    // An item with a protected value, shown in edit mode; bRefused types a value that its
    // classes do not allow.
    void ShowInEditMode(CMainDialog& dlg, bool bRefused) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, m_nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_VALUE1, bRefused ? "ABC" : "abd");
    }

    void MakeOneItemStore() {
        MakeStore([&](CPasswordData& data) {
            m_nItem = AddItem(data, AddGroup(data, "G"), "I", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, m_strKey, "pw", "abc", "(L)");
            });
        });
    }

    QString StoredValue() const {
        const CPasswordItem item = LoadStore().FindItem(m_nItem);
        return Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue);
    }

    QStringList m_events;
    int m_nItem = 0;
};

TEST_F(CWindowSessionTest, EveryWayOutGoesThroughTheLockOrTheEndOfTheRun) {
    struct SCase {
        const char* pszWhat;
        bool bTray;
        bool bRefused;   // the panel holds a value its classes refuse
        bool bSaveFails; // the store's folder is gone
        int nAnswer;     // to a question about ending without the save
        std::function<void(CMainDialog&)> act;
        QStringList events;
        bool bEnded;
        bool bVisible;
        QString strStored; // the protected value in the store afterwards
    };
    const auto close = [](CMainDialog& dlg) { dlg.close(); };
    const auto command = [](int nId) { return [nId](CMainDialog& dlg) { dlg.SendCommand(nId); }; };
    const auto outside = [](CMainDialog& dlg) { dlg.OnOutsideClose(); };
    const auto signal = [](CMainDialog& dlg) {
        ::raise(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.IsEnded(); }, 5000));
    };
    const SCase cases[] = {
        {"close box",
         true,
         false,
         false,
         IDNO,
         close,
         {"lock, may ask: locked"},
         false,
         false,
         "abc"},
        {"close box, refused value",
         true,
         true,
         false,
         IDNO,
         close,
         {"lock, may ask: refused"},
         false,
         true,
         "abc"},
        {"close box without a notification area",
         false,
         false,
         false,
         IDNO,
         close,
         {"lock, may ask: nowhere to hide", "end, exit: ended"},
         true,
         true,
         "abd"},
        {"main menu exit",
         true,
         false,
         false,
         IDNO,
         command(ID_EXIT),
         {"end, exit: ended"},
         true,
         true,
         "abd"},
        {"main menu exit, refused value",
         true,
         true,
         false,
         IDNO,
         command(ID_EXIT),
         {"end, exit: stayed"},
         false,
         true,
         "abc"},
        {"main menu exit, failed save, stay",
         true,
         false,
         true,
         IDNO,
         command(ID_EXIT),
         {"end, exit: stayed"},
         false,
         true,
         "abc"},
        {"main menu exit, failed save, end",
         true,
         false,
         true,
         IDYES,
         command(ID_EXIT),
         {"end, exit: ended without saving"},
         true,
         true,
         "abc"},
        {"notification area's exit",
         true,
         false,
         false,
         IDNO,
         command(ID_TRAY_EXIT),
         {"end, tray exit: ended"},
         true,
         true,
         "abd"},
        {"notification area's exit, refused value",
         true,
         true,
         false,
         IDNO,
         command(ID_TRAY_EXIT),
         {"end, tray exit: ended"},
         true,
         true,
         "abc"},
        {"session end",
         true,
         true,
         false,
         IDNO,
         outside,
         {"end, session end: ended"},
         false,
         true,
         "abc"},
        {"session end, failed save",
         true,
         false,
         true,
         IDNO,
         outside,
         {"end, session end: ended without saving"},
         false,
         true,
         "abc"},
        {"termination signal",
         true,
         false,
         false,
         IDNO,
         signal,
         {"end, terminate: ended"},
         true,
         true,
         "abd"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeOneItemStore();
        m_tray.m_bAvailable = c.bTray;
        m_events.clear();
        SetMessageBoxHandler([&](const QString&, unsigned nType) {
            return (nType & MB_TYPEMASK) == MB_YESNO ? c.nAnswer : IDOK;
        });
        Run([&](CMainDialog& dlg) {
            Observe(dlg);
            ShowInEditMode(dlg, c.bRefused);
            if (c.bSaveFails) {
                dlg.m_PasswordFile.m_strPath = (m_dir.Path() / "gone" / "default.dat").string();
            }
            testing::internal::CaptureStderr(); // the session end's report of a failed save
            c.act(dlg);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(m_events.join(" | ").toStdString(), c.events.join(" | ").toStdString());
            EXPECT_EQ(dlg.IsEnded(), c.bEnded);
            if (!c.bEnded) {
                EXPECT_EQ(dlg.isVisible(), c.bVisible);
            }
            if (!dlg.IsEnded()) {
                // Out without saving anything more, so that the store shows what the path did.
                dlg.m_PasswordFile.m_strPath = (m_dir.Path() / "gone" / "default.dat").string();
                SetMessageBoxHandler([](const QString&, unsigned) { return IDYES; });
                dlg.SendCommand(ID_TRAY_EXIT);
                EXPECT_TRUE(dlg.IsEnded());
            }
        });
        EXPECT_EQ(StoredValue(), c.strStored);
        ClearRecordedMessages();
    }
}

// A lock that must not wait (an idle timer, the screen locking): no message, the refused
// value gives way to the record as last committed, and the key goes when asked to.
TEST_F(CWindowSessionTest, LockThatMustNotWaitKeepsTheLastCommittedRecordAndAsksNothing) {
    struct SCase {
        const char* pszWhat;
        bool bRefused;
        EKeyOnLock key;
        QString strRecord; // the clear value of the record after the lock, under the real key
        QString strPanel;  // what the panel's member holds after the lock
    };
    const SCase cases[] = {
        {"accepted value, key kept", false, EKeyOnLock::Keep, "abd", "abd"},
        {"accepted value, key forgotten", false, EKeyOnLock::Forget, "abd", ""},
        {"refused value, key forgotten", true, EKeyOnLock::Forget, "abc", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeOneItemStore();
        const std::vector<char> before = ReadBytes(StorePath());
        Run([&](CMainDialog& dlg) {
            ShowInEditMode(dlg, c.bRefused);
            SetMessageBoxHandler([](const QString& strText, unsigned) {
                ADD_FAILURE() << "message box during a lock: " << strText.toStdString();
                return IDOK;
            });
            EXPECT_EQ(dlg.Session().LockWindow(EWait::MustNotWait, c.key), ELockResult::Locked);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_FALSE(dlg.IsEnded());
            EXPECT_EQ(ReadBytes(StorePath()), before) << "a lock saves nothing";
            EXPECT_EQ(dlg.m_strPanelData[0], c.strPanel);
            const CPasswordItem item = dlg.m_PasswordFile.m_data.FindItem(m_nItem);
            EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue),
                      c.strRecord);
            // A window already locked has nothing left to commit.
            EXPECT_EQ(dlg.Session().LockWindow(EWait::MayAsk, c.key), ELockResult::Locked);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
        EXPECT_EQ(StoredValue(), c.strRecord);
        EXPECT_TRUE(RecordedMessages().isEmpty());
    }
}

// The notification area's exit takes the panel's edit in as the main menu's exit does; a
// value the record refuses does not stop it: the item is saved as last committed, under its
// old name in the tree and the store, and the message names it.
TEST_F(CWindowSessionTest, TrayExitCommitsThePanelOrSaysWhichItemKeptItsLastCommit) {
    struct SCase {
        const char* pszWhat;
        QString strValue;
        QString strName;   // the item's name in the store afterwards
        QString strStored; // its protected value
        QStringList shown; // the messages of the exit
    };
    const SCase cases[] = {
        {"accepted", "abd", "Renamed", "abd", {}},
        {"refused",
         "ABD",
         "I",
         "abc",
         {QStringLiteral("「G / I」の入力された値に不正な文字が含まれているため、この項目は"
                         "最後に確定した内容のまま保存します。")}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeOneItemStore();
        ClearRecordedMessages();
        QString strLabel;
        Run([&](CMainDialog& dlg) {
            ShowInEditMode(dlg, false);
            dlg.SetDlgItemText(IDC_NAME, "Renamed");
            dlg.SetDlgItemText(IDC_VALUE1, c.strValue);
            dlg.SendCommand(ID_TRAY_EXIT);
            EXPECT_TRUE(dlg.IsEnded());
            strLabel = FindNode(dlg.m_tree, m_nItem)->Label();
        });
        EXPECT_EQ(RecordedMessages(), c.shown);
        EXPECT_EQ(QString::fromStdU16String(LoadStore().FindItem(m_nItem).m_strName), c.strName);
        EXPECT_EQ(strLabel, c.strName) << "the tree shows what the store holds";
        EXPECT_EQ(StoredValue(), c.strStored);
    }
}

} // namespace
