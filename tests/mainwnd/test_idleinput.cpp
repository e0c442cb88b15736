// The input that finds the idle deadline passed: it locks the window and goes no further.
// A machine that slept past the deadline wakes with its timers behind the wall clock; the
// first key or click is then the first to see the time, and it must not act on the window
// it was aimed at (a key typed into a field, a click on an item), which the lock hides.
#include "mainwndtest.h"

#include <QEvent>
#include <QTest>
#include <functional>

namespace {

// Counts the events of one type that reach the object it watches.
class CEventCounter : public QObject {
public:
    CEventCounter(QObject* pWatched, QEvent::Type type) : m_type(type) {
        pWatched->installEventFilter(this);
    }
    int Count() const { return m_nCount; }

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == m_type) {
            ++m_nCount;
        }
        return false;
    }

private:
    QEvent::Type m_type;
    int m_nCount = 0;
};

class CIdleInputTest : public CMainWindowTest {
protected:
    CIdleInputTest() {
        m_settings.IdleMinutes = 10;
        m_settings.Asked = 0;
        m_settings.ClipboardSeconds = 0;
        m_settings.LockOnSessionLock = 0;
    }
    CFakeClock& Time() { return m_services.m_clock; }
};

TEST_F(CIdleInputTest, InputThatFindsTheDeadlinePassedLocksAndNeverReachesTheWindow) {
    struct SCase {
        const char* pszWhat;
        QEvent::Type type;
        std::function<QObject*(CMainDialog&)> target;
        std::function<void(CMainDialog&)> input;
    };
    const SCase cases[] = {
        {"a key typed into the name", QEvent::KeyPress,
         [](CMainDialog& d) -> QObject* { return d.GetDlgItem(IDC_NAME); },
         [](CMainDialog& d) { QTest::keyClick(d.GetDlgItem(IDC_NAME), Qt::Key_X); }},
        {"a key on the tree", QEvent::KeyPress,
         [](CMainDialog& d) -> QObject* { return &d.m_tree; },
         [](CMainDialog& d) { QTest::keyClick(&d.m_tree, Qt::Key_Down); }},
        {"a click on the tree", QEvent::MouseButtonPress,
         [](CMainDialog& d) -> QObject* { return d.m_tree.viewport(); },
         [](CMainDialog& d) {
             QTest::mouseClick(d.m_tree.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MakeOneItemStore();
        Run([&](CMainDialog& dlg) {
            QObject* pTarget = c.target(dlg);
            ASSERT_NE(pTarget, nullptr);
            CEventCounter counter(pTarget, c.type);
            // Before the deadline the same input reaches its widget (the count works).
            c.input(dlg);
            ASSERT_EQ(counter.Count(), 1);
            ASSERT_TRUE(dlg.isVisible());
            // Asleep past the deadline: the timers stood still, the wall clock did not.
            Time().AdvanceWallClock(3 * 3600 * 1000);
            c.input(dlg);
            EXPECT_FALSE(dlg.isVisible()) << "the input locked the window";
            EXPECT_EQ(counter.Count(), 1) << "the input went on to the window it found";
            dlg.SendCommand(ID_TRAY_EXIT);
        });
    }
}

} // namespace
