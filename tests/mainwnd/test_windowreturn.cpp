// The main window's return from the notification area: where the window system last put
// it, not centred again; and, after a lock that nobody waited for (idle time, the session's
// lock), in view mode on the record as the lock left it.
#include "mainwndtest.h"

#include <QLineEdit>
#include <QScreen>
#include <QWindow>

namespace {

class CWindowReturnTest : public CMainWindowTest {
protected:
    CWindowReturnTest() {
        m_settings.IdleMinutes = 0;
        m_settings.LockOnSessionLock = 0;
    }

    // Moves the window as the window manager does when the user drags it: through the
    // platform window, so that Qt takes the place as the window system's, not its own.
    static QPoint DragTo(CMainDialog& dlg, QPoint pt) {
        dlg.windowHandle()->setPosition(pt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.geometry().topLeft() == pt; }, 5000));
        return dlg.pos();
    }

    // Selects the item, clears ロック and types the value over the protected one.
    void EditValue(CMainDialog& dlg, const QString& strValue) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, m_nItem)));
        dlg.CheckDlgButton(IDC_LOCK, 0);
        dlg.SendCommand(IDC_LOCK);
        ASSERT_EQ(dlg.m_bLock, 0);
        dlg.SetDlgItemText(IDC_VALUE1, strValue);
    }

    // Whether the panel is in view mode by every sign of it: the member, the box, read-only
    // values, the label statics shown instead of the label boxes, the buttons' captions.
    static void ExpectMode(CMainDialog& dlg, bool bView) {
        EXPECT_EQ(dlg.m_bLock, bView ? 1 : 0);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_LOCK), bView ? 1 : 0);
        EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_NAME)->isReadOnly(), bView);
        EXPECT_EQ(dlg.GetItem<QLineEdit>(IDC_VALUE1)->isReadOnly(), bView);
        EXPECT_EQ(dlg.GetDlgItem(IDC_LABEL_STATIC1)->isVisibleTo(&dlg), bView);
        EXPECT_EQ(dlg.GetDlgItem(IDC_LABEL_EDIT1)->isVisibleTo(&dlg), !bView);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_FIELD_BUTTON1),
                  LoadString(bView ? IDS_CAPTION_COPY : IDS_CAPTION_SETTING));
    }

    int m_nItem = 0;
};

} // namespace

TEST_F(CWindowReturnTest, ComesBackWhereItWasAndInViewModeAfterALockNobodyWaitedFor) {
    struct SCase {
        const char* pszWhat;
        int nAsked;
        int nIdleMinutes;
        QString strTyped;
        std::function<void(CMainDialog&, CFakeClock&)> hide;
        bool bPrompt;      // the key is asked for on the return
        bool bViewMode;    // the panel comes back in view mode
        QString strRecord; // the value the record holds, and the panel shows, on the return
    };
    const auto closeBox = [](CMainDialog& dlg, CFakeClock&) { dlg.close(); };
    const auto idle = [](CMainDialog&, CFakeClock& clock) { clock.Advance(2 * 60 * 1000); };
    const auto sessionLock = [](CMainDialog& dlg, CFakeClock&) { dlg.GuardLock(); };
    const SCase cases[] = {
        // The close box committed and leaves the panel as the user had it.
        {"close box, key asked", 1, 0, "Changed1", closeBox, true, false, "Changed1"},
        {"close box, key kept", 0, 0, "Changed1", closeBox, false, false, "Changed1"},
        {"idle lock", 0, 2, "Changed1", idle, true, true, "Changed1"},
        {"idle lock, refused value", 1, 2, "bad value!", idle, true, true, "Secret9"},
        {"session lock", 0, 0, "Changed1", sessionLock, true, true, "Changed1"},
        {"session lock, refused value", 0, 0, "bad value!", sessionLock, true, true, "Secret9"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_nItem = MakeOneItemStore();
        m_settings.Asked = c.nAsked;
        m_settings.IdleMinutes = c.nIdleMinutes;
        QStringList answers{m_strKey};
        QStringList shown;
        AnswerKeyPrompts(answers, shown);
        Run([&](CMainDialog& dlg) {
            const QPoint ptCentred = dlg.pos();
            const QPoint ptDragged = DragTo(dlg, dlg.geometry().topLeft() + QPoint(37, -23));
            ASSERT_NE(ptDragged, ptCentred);
            EditValue(dlg, c.strTyped);
            c.hide(dlg, m_services.m_clock);
            ASSERT_FALSE(dlg.isVisible());

            ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
            ASSERT_TRUE(dlg.isVisible());
            EXPECT_EQ(shown.size(), c.bPrompt ? 1 : 0);
            EXPECT_EQ(dlg.pos(), ptDragged) << "centred again";
            EXPECT_EQ(dlg.screen(), QGuiApplication::primaryScreen());
            ExpectMode(dlg, c.bViewMode);
            EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), c.strRecord);
            const CPasswordItem item = dlg.m_PasswordFile.m_data.FindItem(m_nItem);
            EXPECT_EQ(Reveal(m_strKey, item.m_fields[0].m_strType, item.m_fields[0].m_strValue),
                      c.strRecord);
            dlg.SendCommand(ID_TRAY_EXIT);
        });
        EXPECT_TRUE(RecordedMessages().isEmpty());
    }
}

// Each return takes the place the window hid at; one that can no longer be grabbed (off
// every screen) is centred as at start-up, also after a return to a place of its own.
TEST_F(CWindowReturnTest, EachReturnTakesTheLatestPlaceAndAPlaceOffEveryScreenIsCentred) {
    m_nItem = MakeOneItemStore();
    m_settings.Asked = 0;
    Run([&](CMainDialog& dlg) {
        const QPoint ptCentred = dlg.pos();
        const QRect rcScreen = dlg.screen()->availableGeometry();
        struct SStep {
            const char* pszWhat;
            QPoint ptClient; // where the window is dragged before it hides
            bool bCentred;   // it comes back centred
        };
        const SStep steps[] = {
            {"near the top left", rcScreen.topLeft() + QPoint(5, 40), false},
            {"further on", rcScreen.topLeft() + QPoint(60, 10), false},
            {"off the screen", rcScreen.bottomRight() + QPoint(300, 300), true},
            {"back on it", rcScreen.topLeft() + QPoint(20, 30), false},
            {"right of the screen", QPoint(rcScreen.right() + 1, rcScreen.top() + 30), true},
        };
        for (const SStep& s : steps) {
            SCOPED_TRACE(s.pszWhat);
            const QPoint ptDragged = DragTo(dlg, s.ptClient);
            dlg.close();
            ASSERT_FALSE(dlg.isVisible());
            dlg.SendCommand(ID_TRAY_SHOW);
            ASSERT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.pos(), s.bCentred ? ptCentred : ptDragged);
        }
        dlg.SendCommand(ID_TRAY_EXIT);
    });
}
