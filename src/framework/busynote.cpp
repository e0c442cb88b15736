/*
 * Builds the note, centres it and pumps events until its window is exposed or the wait runs out,
 * then paints it, all within the constructor. The calling thread therefore needs a running
 * QApplication and can start its blocking step as soon as construction returns. One observer,
 * shared by all notes, is called last.
 */
#include "framework/busynote.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <thread>
#include <utility>

namespace {

CBusyNote::Observer& NoteObserver() {
    // Constructed on first use; while it is empty, no call is made.
    static CBusyNote::Observer observer;
    return observer;
}

// A window manager maps a new window within milliseconds; one that has not after this time
// is not waited for further: the step is not held back for its note.
constexpr std::chrono::milliseconds kMapWait{300};

} // namespace

void CBusyNote::SetObserver(Observer observer) {
    NoteObserver() = std::move(observer);
}

CBusyNote::CBusyNote(const QWidget* pNear, const QString& strText)
    : m_pNote(std::make_unique<QLabel>(strText)) {
    m_pNote->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pNote->setWindowTitle(strText);
    m_pNote->setAttribute(Qt::WA_ShowWithoutActivating);
    m_pNote->setTextFormat(Qt::PlainText);
    m_pNote->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_pNote->setMargin(16);
    m_pNote->setAlignment(Qt::AlignCenter);
    if (pNear != nullptr) {
        m_pNote->setFont(pNear->font());
    }
    // The font must be set before this, as centring uses the resulting size.
    m_pNote->adjustSize();
    QRect area;
    if (pNear != nullptr && pNear->isVisible()) {
        area = QRect(pNear->mapToGlobal(QPoint(0, 0)), pNear->size());
    } else if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        area = pScreen->availableGeometry();
    }
    if (area.isValid()) {
        // An 800x600 area at (0, 0) has centre (399, 299); a 200x50 note has (99, 24), so it moves
        // to (300, 275).
        m_pNote->move(area.center() - m_pNote->rect().center());
    }
    m_pNote->show();
    // Painting a window that is not mapped yet shows nothing.
    const auto deadline = std::chrono::steady_clock::now() + kMapWait;
    for (;;) {
        // Excluded user input stays queued for a later event loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
        const QWindow* pWindow = m_pNote->windowHandle();
        if ((pWindow != nullptr && pWindow->isExposed()) ||
            std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_pNote->repaint();
    if (NoteObserver()) {
        NoteObserver()(*m_pNote);
    }
}

CBusyNote::~CBusyNote() {
    m_pNote->hide();
}
