#pragma once

// A note on the screen while a long step blocks the GUI thread and no window of Quillet is
// shown (a sealed store's key derivation at start-up takes up to a second, in which the
// screen would stay empty): the wait cursor and a line of text in a small window of its
// own, over the window the step is for, or at the screen's centre when that window is
// hidden. It is on the screen before the step begins: shown, given a short, bounded time to
// be mapped (only the window system's events are handled meanwhile: no input, no socket
// notifier), then painted; it goes with the object.
#include "framework/waitcursor.h"

#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QWidget;

class CBusyNote {
public:
    CBusyNote(const QWidget* pNear, const QString& strText);
    ~CBusyNote();
    CBusyNote(const CBusyNote&) = delete;
    CBusyNote& operator=(const CBusyNote&) = delete;

    // For tests: called with the note once it is shown and painted, before the step runs.
    using Observer = std::function<void(const QWidget& note)>;
    static void SetObserver(Observer observer);

private:
    CWaitCursor m_wait;
    std::unique_ptr<QLabel> m_pNote;
};
