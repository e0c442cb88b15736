/*
 * Turns key events into menu bar openings and commands for the window, through one
 * application-wide event filter installed for the object's lifetime. Returning true consumes an
 * event; false lets it travel on. Alt needs state across events: pressing it without other
 * modifiers arms m_bAltAlone, a mouse press, focus loss or another key in the window disarms it,
 * and the release acts on it.
 */
#include "mainwnd/mainwindowkeys.h"

#include "framework/dialogbase.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

CMainWindowKeys::CMainWindowKeys(CDialogBase& window, int nFindCommand, int nNextCommand,
                                 int nPreviousCommand)
    : m_window(window), m_nFindCommand(nFindCommand), m_nNextCommand(nNextCommand),
      m_nPreviousCommand(nPreviousCommand) {
    // Before the focused control: a key event goes to the application's filters first.
    qApp->installEventFilter(this);
}

CMainWindowKeys::~CMainWindowKeys() {
    qApp->removeEventFilter(this);
}

void CMainWindowKeys::OpenMenuBar() {
    QMenuBar* pMenuBar = m_window.GetMenuBar();
    if (!pMenuBar || !m_window.isVisible()) {
        return;
    }
    // With no visible, enabled entry nothing opens, yet eventFilter still consumes the key.
    for (QAction* pAction : pMenuBar->actions()) {
        if (pAction->isVisible() && pAction->isEnabled() && !pAction->isSeparator()) {
            pMenuBar->setActiveAction(pAction);
            return;
        }
    }
}

// Qt also sends key events to QWindow objects, which are no widgets: the failed cast keeps one key
// press from being handled twice.
bool CMainWindowKeys::IsInWindow(QObject* pObject) const {
    auto* pWidget = qobject_cast<QWidget*>(pObject);
    return pWidget && pWidget->window() == &m_window;
}

bool CMainWindowKeys::eventFilter(QObject* pWatched, QEvent* pEvent) {
    const QEvent::Type eType = pEvent->type();
    // Tested before the window check, so a click or focus loss anywhere in the application cancels
    // a pending Alt.
    if (eType == QEvent::MouseButtonPress || eType == QEvent::FocusOut) {
        m_bAltAlone = false;
        return false;
    }
    if ((eType != QEvent::KeyPress && eType != QEvent::KeyRelease) || !IsInWindow(pWatched)) {
        return false;
    }
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    const Qt::KeyboardModifiers modifiers = pKey->modifiers() & ~Qt::KeypadModifier;
    const int nKey = pKey->key();
    if (eType == QEvent::KeyRelease) {
        if (nKey == Qt::Key_Alt && m_bAltAlone && !pKey->isAutoRepeat()) {
            m_bAltAlone = false;
            OpenMenuBar();
            return true; // the menu bar is open: its own Alt handling must not close it
        }
        return false;
    }
    if (nKey == Qt::Key_Alt) {
        // A repeat must not re-arm the flag: after Alt+X with Alt still held, the release would
        // open the menu bar.
        if (!pKey->isAutoRepeat()) {
            // Some platforms report Alt's own press with the Alt modifier, some without.
            m_bAltAlone = (modifiers & ~Qt::AltModifier) == Qt::NoModifier;
        }
        return false;
    }
    m_bAltAlone = false;
    if (nKey == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        OpenMenuBar();
        return true;
    }
    if (nKey == Qt::Key_F && modifiers == Qt::ControlModifier) {
        m_window.SendCommand(m_nFindCommand);
        return true;
    }
    if (nKey == Qt::Key_F3 && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        m_window.SendCommand(modifiers == Qt::NoModifier ? m_nNextCommand : m_nPreviousCommand);
        return true;
    }
    return false;
}
