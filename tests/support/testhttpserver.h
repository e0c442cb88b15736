#pragma once

// An HTTP server on the loopback interface for the HTTP client's and the update check's
// tests. It runs on the test's own thread and is served by the client's local event loop
// while a request waits: each request gets the canned reply of its path (or of "*"), and
// every request's head is kept. A reply can also go on without end: after its canned
// bytes, filler is written for as long as the client reads, up to a cap.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

class CTestHttpServer {
public:
    CTestHttpServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            while (QTcpSocket* pSocket = m_server.nextPendingConnection()) {
                auto pBuffer = std::make_shared<QByteArray>();
                QObject::connect(
                    pSocket, &QTcpSocket::readyRead, pSocket, [this, pSocket, pBuffer]() {
                        *pBuffer += pSocket->readAll();
                        const qsizetype nEnd = pBuffer->indexOf("\r\n\r\n");
                        if (nEnd < 0)
                            return;
                        const QByteArray head = pBuffer->left(nEnd + 4);
                        pBuffer->clear();
                        m_requests.append(head);
                        if (m_bSilent)
                            return; // takes the request and never answers
                        const QByteArray path = head.split(' ').value(1);
                        const QByteArray pathOnly = path.split('?').value(0);
                        pSocket->write(m_replies.value(pathOnly, m_replies.value("*")));
                        if (m_nEndlessCap > 0) {
                            Stream(pSocket);
                            return;
                        }
                        pSocket->disconnectFromHost();
                    });
            }
        });
    }

    quint16 Port() const { return m_server.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    // A whole reply: status line, headers and body.
    static QByteArray Reply(const QByteArray& status, const QByteArray& body,
                            const QByteArray& extraHeaders = QByteArray()) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n" + extraHeaders +
               "Connection: close\r\n\r\n" + body;
    }

    QMap<QByteArray, QByteArray> m_replies; // by path without query; "*" for any other
    bool m_bSilent = false;
    QList<QByteArray> m_requests; // heads, in order
    qint64 m_nEndlessCap = 0;     // > 0: filler ('a') follows each reply, up to this many bytes
    qint64 m_nStreamed = 0;       // filler bytes written so far

private:
    // Keeps the socket's queue topped up with filler while the client takes it.
    void Stream(QTcpSocket* pSocket) {
        static const QByteArray kFiller(64 * 1024, 'a');
        auto topUp = [this, pSocket]() {
            while (pSocket->bytesToWrite() < 2 * kFiller.size() && m_nStreamed < m_nEndlessCap &&
                   pSocket->state() == QAbstractSocket::ConnectedState) {
                pSocket->write(kFiller);
                m_nStreamed += kFiller.size();
            }
            if (m_nStreamed >= m_nEndlessCap)
                pSocket->disconnectFromHost();
        };
        QObject::connect(pSocket, &QTcpSocket::bytesWritten, pSocket, topUp);
        topUp();
    }

    QTcpServer m_server;
};

// A port on the loopback interface where nothing listens.
inline quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
