// The guards: clearing the clipboard after a copy, locking after idle time and when the
// desktop session locks or the machine sleeps. Every lock goes through the session's one
// lock operation.

#include "mainwnd/maindialog.h"

#include "app/appsetting.h"
#include "framework/resourcetypes.h"
#include "framework/sessionlockwatcher.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QEvent>

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

} // namespace

void CMainDialog::ApplyGuardSettings() {
    if (!m_bStarted) {
        return;
    }
    m_clipboardGuard.SetDelay(m_settings.ClipboardSecondsInEffect());

    if (m_settings.IdleMinutesInEffect() > 0) {
        if (!m_pIdleTimer) {
            m_pIdleTimer = Clock().CreateTimer(ETimerMode::Repeating, [this] { CheckIdle(); });
            qApp->installEventFilter(this);
        }
        m_nLastInputMs = Clock().WallClockMs();
        // The timers may not count the time the machine slept; the wall clock does, and a
        // check each second sees a deadline passed in sleep at once after waking.
        m_pIdleTimer->Start(1000);
    } else if (m_pIdleTimer) {
        m_pIdleTimer.reset();
        qApp->removeEventFilter(this);
    }

    if (m_settings.LockOnSessionLockInEffect()) {
        if (!m_pSessionWatcher) {
            m_pSessionWatcher = std::make_unique<CSessionLockWatcher>();
            connect(m_pSessionWatcher.get(), &CSessionLockWatcher::SessionLocked, this,
                    [this] { GuardLock(); });
            connect(m_pSessionWatcher.get(), &CSessionLockWatcher::Resumed, this,
                    [this] { CheckIdle(); });
        }
    } else {
        m_pSessionWatcher.reset();
    }
}

bool CMainDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // Only input from the user counts, not the events Qt makes up itself (a move sent
    // when a window appears under the mouse).
    if (m_pIdleTimer && pEvent->spontaneous() && IsUserInput(pEvent->type())) {
        // The first input after a deadline passed unseen (the machine slept) locks, and
        // goes no further: it must not act on the window it finds.
        if (CheckIdle()) {
            return true;
        }
        m_nLastInputMs = Clock().WallClockMs();
    }
    return CDialogBase::eventFilter(pWatched, pEvent);
}

bool CMainDialog::CheckIdle() {
    const int nMinutes = m_settings.IdleMinutesInEffect();
    if (!m_pIdleTimer || nMinutes == 0 || !m_bStarted || IsEnded()) {
        return false;
    }
    const qint64 nNow = Clock().WallClockMs();
    if (nNow < m_nLastInputMs) {
        m_nLastInputMs = nNow; // the clock was set back: count from now
        return false;
    }
    if (nNow - m_nLastInputMs < qint64(nMinutes) * 60 * 1000) {
        return false;
    }
    if (IsGuardLocked()) {
        return false; // nothing left to lock
    }
    GuardLock();
    return true;
}

void CMainDialog::GuardLock() {
    if (!m_bStarted || IsEnded() || IsGuardLocked()) {
        return;
    }
    // Quillet's own dialogs and message boxes opened from the window end first, as
    // cancelled: their input is dropped, nothing half-done is applied. Their runs end as
    // the event loop unwinds, and the session locks once the last has ended. The runs
    // around the window's own are not its to end.
    if (m_bGuardLocking) {
        return; // already waiting for them
    }
    if (m_session.EndRunsInside([this] {
            m_bGuardLocking = false;
            GuardLock();
        })) {
        m_bGuardLocking = true;
        return;
    }
    if (m_session.LockWindow(EWait::MustNotWait, EKeyOnLock::Forget) == ELockResult::Locked) {
        m_bAskKeyOnShow = true;
    } else {
        // Without a notification area nothing can hide: the run ends as after a signal,
        // saving what the same steps by hand would save, asking nothing.
        m_session.EndRun(EEndRun::Terminate);
    }
}

void CMainDialog::ClearClipboard() {
    m_clipboardGuard.ClearNow();
}

void CMainDialog::UpdateTrayTip() {
    if (!m_nid || !m_bTrayIconAdded) {
        return;
    }
    const QString strTitle = LoadString(IDS_APP_TITLE);
    const int nLeft = m_clipboardGuard.SecondsLeft();
    m_nid->SetTip(nLeft < 0 ? strTitle
                            : LoadString(IDS_TRAY_TIP_CLIPBOARD).arg(strTitle).arg(nLeft));
}
