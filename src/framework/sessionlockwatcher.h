#pragma once

// Tells when the desktop session locks or the machine is about to sleep, from the signals
// of D-Bus: logind's Lock for this program's session and PrepareForSleep(true) on the
// system bus, and the screen saver's ActiveChanged(true) on the session bus. A bus that
// cannot be reached is left out without a word.

#include <QObject>
#include <QString>

class CSessionLockWatcher : public QObject {
    Q_OBJECT

public:
    // Connects to the buses: the default ones, or the addresses given by
    // SetSessionLockBusAddresses.
    explicit CSessionLockWatcher(QObject* pParent = nullptr);
    ~CSessionLockWatcher() override;

    // Whether each bus could be reached and its signals are listened to.
    bool IsSystemBusConnected() const { return m_bSystem; }
    bool IsSessionBusConnected() const { return m_bSession; }
    // The logind session object whose Lock is listened to; empty when unknown.
    const QString& SessionPath() const { return m_strSessionPath; }

signals:
    void SessionLocked();
    // The machine woke up (PrepareForSleep(false)).
    void Resumed();

private slots:
    void OnLock();
    void OnPrepareForSleep(bool bStart);
    void OnScreenSaverActiveChanged(bool bActive);

private:
    QString FindSessionPath(const class QDBusConnection& bus) const;

    QString m_strSystemName;
    QString m_strSessionName;
    bool m_bSystem = false;
    bool m_bSession = false;
    QString m_strSessionPath;
};

// The bus addresses the watchers use from now on (tests run a private bus); empty strings
// restore the desktop's own buses.
void SetSessionLockBusAddresses(const QString& strSystemBus, const QString& strSessionBus);
