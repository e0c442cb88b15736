#include "framework/sessionlockwatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QUuid>
#include <unistd.h>

namespace {

QString g_strSystemBus;
QString g_strSessionBus;

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// A connection of its own to the bus at the address, or to the default bus of the kind.
QDBusConnection Connect(QDBusConnection::BusType type, const QString& strAddress,
                        const QString& strName) {
    if (strAddress.isEmpty()) {
        return QDBusConnection::connectToBus(type, strName);
    }
    return QDBusConnection::connectToBus(strAddress, strName);
}

// logind's object path of a session id: letters and digits as they are, every other byte
// (and a leading digit) as _ and two hex digits.
QString SessionObjectPath(const QByteArray& id) {
    QString strPath = QStringLiteral("/org/freedesktop/login1/session/");
    for (int i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool bAlnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9' && i > 0);
        if (bAlnum) {
            strPath += QLatin1Char(c);
        } else {
            strPath += QStringLiteral("_%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
        }
    }
    return strPath;
}

} // namespace

void SetSessionLockBusAddresses(const QString& strSystemBus, const QString& strSessionBus) {
    g_strSystemBus = strSystemBus;
    g_strSessionBus = strSessionBus;
}

CSessionLockWatcher::CSessionLockWatcher(QObject* pParent) : QObject(pParent) {
    const QString strUnique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_strSystemName = QStringLiteral("quillet-system-") + strUnique;
    m_strSessionName = QStringLiteral("quillet-session-") + strUnique;

    QDBusConnection system = Connect(QDBusConnection::SystemBus, g_strSystemBus, m_strSystemName);
    if (system.isConnected()) {
        m_bSystem = true;
        // Matched by object and interface, from any sender: a forged signal can do no more
        // than lock the window.
        system.connect(QString(), kLogin1Path, kManager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(OnPrepareForSleep(bool)));
        m_strSessionPath = FindSessionPath(system);
        if (!m_strSessionPath.isEmpty()) {
            system.connect(QString(), m_strSessionPath, kSession, QStringLiteral("Lock"), this,
                           SLOT(OnLock()));
        }
    }
    QDBusConnection session =
        Connect(QDBusConnection::SessionBus, g_strSessionBus, m_strSessionName);
    if (session.isConnected()) {
        m_bSession = true;
        // The screen saver's object is /org/freedesktop/ScreenSaver or /ScreenSaver,
        // depending on the desktop: any path.
        session.connect(QString(), QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
                        SLOT(OnScreenSaverActiveChanged(bool)));
    }
}

CSessionLockWatcher::~CSessionLockWatcher() {
    QDBusConnection::disconnectFromBus(m_strSystemName);
    QDBusConnection::disconnectFromBus(m_strSessionName);
}

QString CSessionLockWatcher::FindSessionPath(const QDBusConnection& bus) const {
    // logind knows the session of this process; without logind (or when it does not
    // answer), the session id the desktop gave names it.
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kManager,
                                                       QStringLiteral("GetSessionByPID"));
    call << uint(::getpid());
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, 2000);
    if (reply.isValid()) {
        return reply.value().path();
    }
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    return id.isEmpty() ? QString() : SessionObjectPath(id);
}

void CSessionLockWatcher::OnLock() {
    emit SessionLocked();
}

void CSessionLockWatcher::OnPrepareForSleep(bool bStart) {
    if (bStart) {
        emit SessionLocked();
    } else {
        emit Resumed();
    }
}

void CSessionLockWatcher::OnScreenSaverActiveChanged(bool bActive) {
    if (bActive) {
        emit SessionLocked();
    }
}
