#include "framework/httpget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include "framework/frameworktexts.h"
#include "framework/httpreplyparser.h"
#include "framework/resourcetypes.h"

namespace {

// The socket's own buffer stays small; the parser's limit bounds the rest.
constexpr qint64 kReadBufferBytes = 64 * 1024;

// While a request runs, windows still repaint but take no input: the local loop leaves out
// the window system's input events, and this filter drops the close requests that the
// window manager sends for a close box or a key such as Alt+F4.
class CCloseRequestBlocker : public QObject {
public:
    CCloseRequestBlocker() {
        if (QCoreApplication* pApp = QCoreApplication::instance())
            pApp->installEventFilter(this);
    }
    ~CCloseRequestBlocker() override {
        if (QCoreApplication* pApp = QCoreApplication::instance())
            pApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Close && pEvent->spontaneous())
            return true;
        return QObject::eventFilter(pWatched, pEvent);
    }
};

bool IsHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The Host field: the name in its ASCII form, an IPv6 address in brackets, the port when
// the address names one.
QByteArray HostField(const QUrl& url) {
    const QString strHost = url.host();
    QByteArray host = QHostAddress(strHost).protocol() == QAbstractSocket::IPv6Protocol
                          ? '[' + strHost.toLatin1() + ']'
                          : QUrl::toAce(strHost);
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// Path and query, as a server is asked for them.
QByteArray OriginForm(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

// Texts from outside shown in an error message: short, printable ASCII only.
QString Shown(const QByteArray& bytes) {
    QString str;
    for (char ch : bytes.left(100))
        str += (ch >= ' ' && ch < 0x7f) ? QChar::fromLatin1(ch) : QChar(u'?');
    return str;
}

} // namespace

CHttpGet::CHttpGet(const QUrl& url, const QString& strUserAgent, int nTimeoutMs)
    : m_url(url), m_nTimeoutMs(nTimeoutMs) {
    // The agent string goes into the request as it is, so no control character may pass.
    for (QChar ch : strUserAgent)
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
            m_userAgent += char(ch.unicode());
}

EHttpResult CHttpGet::Run() {
    QEventLoop loop;
    m_pLoop = &loop;
    // One limit for the whole request, redirections included.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { Finish(EStep::TimedOut); });
    CCloseRequestBlocker blocker;
    timer.start(std::max(m_nTimeoutMs, 0));

    EHttpResult result = EHttpResult::Failed;
    QUrl url = m_url;
    int nRedirects = 0;
    for (;;) {
        const EStep step = Exchange(url, loop);
        if (step == EStep::Replied) {
            QUrl next;
            if (!NextUrl(url, next))
                break;
            if (next.isValid()) {
                if (++nRedirects > kMaxRedirects) {
                    m_strError = FrameworkTexts().strHttpTooManyRedirects.arg(kMaxRedirects);
                    break;
                }
                url = next;
                continue;
            }
            const QByteArray coding = m_coding.trimmed().toLower();
            if (!coding.isEmpty() && coding != "identity") {
                // No compression was asked for, and a compressed text cannot be shown.
                if (m_nStatus >= 200 && m_nStatus < 300) {
                    m_strError = FrameworkTexts().strHttpEncoded.arg(Shown(coding));
                    break;
                }
                m_body.clear(); // an error page in a form we cannot read: its status says enough
            }
            result = EHttpResult::Replied;
        } else if (step == EStep::TimedOut) {
            m_strError = FrameworkTexts().strHttpTimeout.arg(m_nTimeoutMs / 1000.0, 0, 'g', 3);
        } else if (step == EStep::Cancelled) {
            result = EHttpResult::Cancelled;
        }
        break;
    }
    timer.stop();
    m_pLoop = nullptr;
    if (result != EHttpResult::Replied) {
        m_nStatus = 0;
        m_body.clear();
    }
    return result;
}

void CHttpGet::Cancel() {
    Finish(EStep::Cancelled);
}

void CHttpGet::Finish(EStep step) {
    if (m_step != EStep::Running)
        return;
    m_step = step;
    if (m_pLoop)
        m_pLoop->quit();
}

CHttpGet::EStep CHttpGet::Exchange(const QUrl& url, QEventLoop& loop) {
    m_step = EStep::Running;
    m_nStatus = 0;
    m_body.clear();
    m_location.clear();
    m_coding.clear();
    const bool bTls = IsHttps(url);
    std::unique_ptr<QTcpSocket> pSocket;
#if QT_CONFIG(ssl)
    if (bTls && QSslSocket::supportsSsl())
        pSocket = std::make_unique<QSslSocket>();
#endif
    if (bTls && !pSocket) {
        m_strError = FrameworkTexts().strHttpNoTls;
        return EStep::Failed;
    }
    if (!pSocket)
        pSocket = std::make_unique<QTcpSocket>();
    pSocket->setReadBufferSize(kReadBufferBytes);

    // The system's proxy: a plain request goes to an HTTP proxy with the whole address;
    // an encrypted one goes through it as a tunnel, as through a SOCKS proxy.
    const quint16 nPort = quint16(url.port(bTls ? 443 : 80));
    QString strConnectHost = url.host();
    quint16 nConnectPort = nPort;
    QByteArray target = OriginForm(url);
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (!proxies.isEmpty())
        proxy = proxies.first();
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        if (bTls) {
            proxy.setType(QNetworkProxy::HttpProxy);
        } else {
            strConnectHost = proxy.hostName();
            nConnectPort = proxy.port();
            target = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
            proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        }
        break;
    case QNetworkProxy::Socks5Proxy:
        break;
    default:
        proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        break;
    }
    pSocket->setProxy(proxy);

    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + HostField(url) + "\r\n";
    if (!m_userAgent.isEmpty())
        request += "User-Agent: " + m_userAgent + "\r\n";
    request += "Connection: close\r\n\r\n";

    CHttpReplyParser parser(kMaxHttpReplyBytes);
    QTcpSocket* pRaw = pSocket.get();
    const auto readAvailable = [&parser, pRaw] {
        while (pRaw->bytesAvailable() > 0 && parser.State() == CHttpReplyParser::EState::Incomplete)
            parser.Feed(pRaw->read(kReadBufferBytes));
    };
    const auto send = [pRaw, request] { pRaw->write(request); };
#if QT_CONFIG(ssl)
    if (bTls)
        QObject::connect(static_cast<QSslSocket*>(pRaw), &QSslSocket::encrypted, send);
    else
#endif
        QObject::connect(pRaw, &QTcpSocket::connected, send);
    QObject::connect(pRaw, &QTcpSocket::readyRead, [&] {
        readAvailable();
        if (parser.State() != CHttpReplyParser::EState::Incomplete)
            Finish(EStep::Replied);
    });
    const auto onClosed = [&] {
        readAvailable();
        parser.Finish();
        Finish(EStep::Replied);
    };
    QObject::connect(pRaw, &QTcpSocket::disconnected, onClosed);
    QObject::connect(pRaw, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        if (m_step == EStep::Running)
            m_strError = pRaw->errorString();
        Finish(EStep::Failed);
    });

#if QT_CONFIG(ssl)
    if (bTls)
        static_cast<QSslSocket*>(pRaw)->connectToHostEncrypted(url.host(), nPort);
    else
#endif
        pRaw->connectToHost(strConnectHost, nConnectPort);
    if (m_step == EStep::Running)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(pRaw, nullptr, nullptr, nullptr);
    pRaw->abort();

    if (m_step != EStep::Replied)
        return m_step;
    switch (parser.State()) {
    case CHttpReplyParser::EState::Complete:
        m_nStatus = parser.Status();
        m_body = parser.Body();
        m_location = parser.Header("Location");
        m_coding = parser.Header("Content-Encoding");
        return EStep::Replied;
    case CHttpReplyParser::EState::TooLarge:
        m_strError = FrameworkTexts().strHttpTooLarge.arg(kMaxHttpReplyBytes);
        break;
    case CHttpReplyParser::EState::Coded:
        m_strError = FrameworkTexts().strHttpEncoded.arg(Shown(parser.Header("Transfer-Encoding")));
        break;
    case CHttpReplyParser::EState::Malformed:
        m_strError = FrameworkTexts().strHttpBadReply;
        break;
    case CHttpReplyParser::EState::Broken:
    case CHttpReplyParser::EState::Incomplete:
        m_strError = FrameworkTexts().strHttpBroken;
        break;
    }
    return EStep::Failed;
}

bool CHttpGet::NextUrl(const QUrl& url, QUrl& next) {
    next = QUrl();
    static const int kRedirects[] = {301, 302, 303, 307, 308};
    if (std::find(std::begin(kRedirects), std::end(kRedirects), m_nStatus) == std::end(kRedirects))
        return true;
    const QByteArray location = m_location.trimmed();
    if (location.isEmpty())
        return true; // nowhere to go: the status is the answer
    QUrl target = url.resolved(QUrl::fromEncoded(location));
    target.setFragment(QString());
    const QString strScheme = target.scheme().toLower();
    // Never from an encrypted connection to a plain one.
    if (!target.isValid() || target.host().isEmpty() ||
        (strScheme != QLatin1String("http") && strScheme != QLatin1String("https")) ||
        (IsHttps(url) && strScheme == QLatin1String("http"))) {
        m_strError = FrameworkTexts().strHttpBadRedirect.arg(Shown(location));
        return false;
    }
    next = target;
    return true;
}
