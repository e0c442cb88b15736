#pragma once

// Turns the termination signals (SIGTERM, SIGHUP) into a Qt signal on the user-interface
// thread: the handler only writes the signal number into a pipe, and a socket notifier
// on the pipe's other end emits Terminated from the event loop. One watcher at a time;
// the previous handlers are restored when it is destroyed.

#include <QObject>

class QSocketNotifier;

class CTerminationWatcher : public QObject {
    Q_OBJECT

public:
    explicit CTerminationWatcher(QObject* pParent = nullptr);
    ~CTerminationWatcher() override;

    // False when the pipe or the handlers could not be set up.
    bool IsActive() const { return m_pNotifier != nullptr; }

signals:
    void Terminated(int nSignal);

private:
    void OnReadable();

    QSocketNotifier* m_pNotifier = nullptr;
};
