#pragma once

// One GET, written and read by us over a TCP (or TLS) connection rather than through
// QNetworkAccessManager, which adds Accept-Encoding and Accept-Language to every request,
// unpacks compressed bodies past any limit of ours and holds header fields without one.
// The request is the request line, Host, User-Agent and "Connection: close", nothing
// else; the reply is read with CHttpReplyParser under kMaxHttpReplyBytes. Redirections are
// followed, never from https to http; the system's proxy settings apply. It runs in a
// local event loop that takes no user input, under one time-out for the whole request, and
// Cancel ends it at once.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "framework/services.h"

class QEventLoop;
class QTcpSocket;

class CHttpGet {
public:
    // Redirections followed before the request fails.
    static constexpr int kMaxRedirects = 10;

    CHttpGet(const QUrl& url, const QString& strUserAgent, int nTimeoutMs);

    // Blocks until the final reply is whole, the request fails, the time-out passes or
    // Cancel is called. Replied: m_nStatus and m_body of the final reply. Failed: m_strError.
    EHttpResult Run();
    // Ends the running request; called from a handler that its event loop runs.
    void Cancel();

    int m_nStatus = 0;
    QByteArray m_body;
    QString m_strError;

private:
    enum class EStep { Running, Replied, Failed, TimedOut, Cancelled };

    // One request and its reply on a connection of its own.
    EStep Exchange(const QUrl& url, QEventLoop& loop);
    // The URL of the next request when the reply redirects (invalid when it does not);
    // false with m_strError when the redirection cannot be followed.
    bool NextUrl(const QUrl& url, QUrl& next);
    void Finish(EStep step);

    QUrl m_url;
    QByteArray m_userAgent;
    QByteArray m_location; // of the last reply
    QByteArray m_coding;   // its Content-Encoding
    int m_nTimeoutMs;
    EStep m_step = EStep::Running;
    QEventLoop* m_pLoop = nullptr;
};
