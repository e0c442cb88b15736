// Services: the real clipboard, target URLs for the shell, help pages, the HTTP client
// against a local server, and the recording fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTcpServer>
#include <QTcpSocket>

#include "../support/tempdir.h"
#include "../support/testservices.h"
#include "framework/messagebox.h"
#include "res/resourceids.h"

namespace {

TEST(RealClipboard, PutsTextWithThePasswordManagerHint) {
    CTestHooksGuard guard;
    ASSERT_TRUE(Clipboard().SetText(QStringLiteral("秘密pass")));
    const QMimeData* pMime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pMime, nullptr);
    EXPECT_EQ(pMime->text(), QStringLiteral("秘密pass"));
    EXPECT_EQ(pMime->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArrayLiteral("secret"));
}

TEST(ShellTarget, UrlsFilesAndHostNames) {
    CTempDir temp;
    const QDir dir(QString::fromStdString(temp.Path().string()));
    const QString strFile = dir.filePath(QStringLiteral("メモ 1.txt"));
    QFile f(strFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct SCase {
        QString strTarget;
        QString strUrl; // empty: nothing to open
    };
    const SCase cases[] = {
        {QStringLiteral("https://example.com/a?b=1"), QStringLiteral("https://example.com/a?b=1")},
        {QStringLiteral("mailto:someone@example.com"),
         QStringLiteral("mailto:someone@example.com")},
        {QStringLiteral("www.example.com"), QStringLiteral("http://www.example.com")},
        {QStringLiteral("  www.example.com/page  "), QStringLiteral("http://www.example.com/page")},
        {strFile, QUrl::fromLocalFile(strFile).toString()},
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("no host here"), QString()},
        {QStringLiteral("/no/such/file"), QString()},
        {QStringLiteral("rm -rf ~; echo"), QString()},
    };
    for (const SCase& c : cases) {
        const QUrl url = TargetToUrl(c.strTarget);
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), c.strUrl)
            << c.strTarget.toStdString();
    }
}

TEST(RealShellOpener, RefusesWhatItCannotTurnIntoAUrl) {
    CTestHooksGuard guard;
    EXPECT_FALSE(ShellOpener().Open(QStringLiteral("not a target")));
    EXPECT_FALSE(ShellOpener().Open(QString()));
}

TEST(Help, PageLiesInTheHelpFolderBesideTheExecutable) {
    EXPECT_EQ(HelpPagePath(HELP_CONTEXT_TITLE),
              QCoreApplication::applicationDirPath() +
                  QStringLiteral("/help/%1.html").arg(HELP_CONTEXT_TITLE));
}

TEST(Help, MissingPageIsReportedAsAFailureToLaunch) {
    CTestHooksGuard guard;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    EXPECT_FALSE(HelpViewer().ShowHelp(999999)); // no such page: nothing opened
    EXPECT_FALSE(LaunchHelp(999999));
    EXPECT_EQ(RecordedMessages(), QStringList{QStringLiteral("Failed to launch help.")});
}

TEST(Help, FakeViewerRecordsContexts) {
    CTestHooksGuard guard;
    CFakeServices fakes;
    EXPECT_TRUE(LaunchHelp(HELP_CONTEXT_MAIN));
    fakes.m_help.m_bResult = false;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    EXPECT_FALSE(LaunchHelp(HELP_CONTEXT_TITLE));
    EXPECT_EQ(fakes.m_help.m_contexts, (QList<int>{HELP_CONTEXT_MAIN, HELP_CONTEXT_TITLE}));
    EXPECT_EQ(RecordedMessages(), QStringList{QStringLiteral("Failed to launch help.")});
}

TEST(Fakes, RecordTheirCallsAndGuardRestoresTheRealOnes) {
    CTestHooksGuard guard;
    IClipboard* pRealClipboard = &Clipboard();
    {
        CFakeServices fakes;
        EXPECT_TRUE(Clipboard().SetText(QStringLiteral("a")));
        fakes.m_clipboard.m_bResult = false;
        EXPECT_FALSE(Clipboard().SetText(QStringLiteral("b")));
        EXPECT_EQ(fakes.m_clipboard.m_texts, (QStringList{"a", "b"}));

        EXPECT_TRUE(ShellOpener().Open(QStringLiteral("www.example.com")));
        EXPECT_EQ(fakes.m_shell.m_targets, QStringList{"www.example.com"});

        QString strPath = QStringLiteral("unchanged");
        EXPECT_FALSE(FileChooser().ChooseOpenFile(nullptr, QStringLiteral("/tmp"), strPath));
        EXPECT_EQ(strPath, QStringLiteral("unchanged"));
        fakes.m_fileChooser.m_strAnswer = QStringLiteral("/tmp/x");
        EXPECT_TRUE(FileChooser().ChooseOpenFile(nullptr, QStringLiteral("/home"), strPath));
        EXPECT_EQ(strPath, QStringLiteral("/tmp/x"));
        EXPECT_EQ(fakes.m_fileChooser.m_initialDirs, (QStringList{"/tmp", "/home"}));

        QByteArray body;
        QString strError;
        int nStatus = 0;
        fakes.m_http.m_reply = "hello";
        fakes.m_http.m_nStatus = 404;
        EXPECT_TRUE(HttpClient().Request(QUrl("http://h/q"), QStringLiteral("UA"), 500, nStatus,
                                         body, strError));
        EXPECT_EQ(nStatus, 404);
        EXPECT_EQ(body, "hello");
        fakes.m_http.m_bResult = false;
        fakes.m_http.m_strError = QStringLiteral("no network");
        EXPECT_FALSE(
            HttpClient().Request(QUrl("http://h/p"), QString(), 30000, nStatus, body, strError));
        EXPECT_EQ(strError, QStringLiteral("no network"));
        EXPECT_EQ(fakes.m_http.m_urls, (QStringList{"http://h/q", "http://h/p"}));
        EXPECT_EQ(fakes.m_http.m_userAgents, (QStringList{"UA", ""}));
        EXPECT_EQ(fakes.m_http.m_timeouts, (QList<int>{500, 30000}));
    }
    EXPECT_EQ(&Clipboard(), pRealClipboard);
}

TEST(FakeTray, RecordsAddRemoveTipPopupsAndFiresMouseMessages) {
    CTestHooksGuard guard;
    CFakeTrayIconFactory factory;
    factory.m_bAvailable = false;
    QList<std::pair<int, QPoint>> mouse;
    {
        std::unique_ptr<ITrayIcon> pIcon = CreateTrayIcon();
        ASSERT_EQ(factory.CreatedCount(), 1);
        CFakeTrayIcon* pFake = factory.Last();
        EXPECT_FALSE(pIcon->IsAvailable());
        EXPECT_FALSE(pFake->Fire(WM_LBUTTONDOWN)); // nothing added yet
        pIcon->Add(QIcon(), QStringLiteral("Quillet 1.0.2"),
                   [&](int n, QPoint pt) { mouse << std::make_pair(n, pt); });
        EXPECT_TRUE(pFake->m_bAdded);
        EXPECT_EQ(pFake->m_strTip, QStringLiteral("Quillet 1.0.2"));
        EXPECT_TRUE(pFake->Fire(WM_RBUTTONDOWN, QPoint(3, 4)));

        QMenu menu;
        int nTriggered = 0;
        QObject::connect(menu.addAction(QStringLiteral("表示")), &QAction::triggered,
                         [&]() { ++nTriggered; });
        menu.addSeparator();
        menu.addAction(QStringLiteral("終了"));
        pFake->m_onPopup = [](QMenu* pMenu) { pMenu->actions().first()->trigger(); };
        pIcon->ShowPopup(&menu, QPoint(5, 6));
        EXPECT_EQ(nTriggered, 1);
        ASSERT_EQ(pFake->m_popups.size(), 1);
        EXPECT_EQ(pFake->m_popups[0], (QStringList{"表示", "", "終了"}));
        EXPECT_EQ(pFake->m_popupPoints[0], QPoint(5, 6));
        pIcon->Remove();
        EXPECT_FALSE(pFake->m_bAdded);
        EXPECT_EQ(pFake->m_nRemoveCount, 1);
    }
    EXPECT_TRUE(factory.Last()->m_bReleased); // still inspectable after release
    EXPECT_EQ(mouse, (QList<std::pair<int, QPoint>>{{WM_RBUTTONDOWN, QPoint(3, 4)}}));
}

TEST(RealTray, HasNoNotificationAreaHeadless) {
    CTestHooksGuard guard;
    std::unique_ptr<ITrayIcon> pIcon = CreateTrayIcon();
    EXPECT_FALSE(pIcon->IsAvailable());
}

// A one-shot HTTP server on the loopback interface, served from the client's own event
// loop.
class CLocalHttpServer {
public:
    explicit CLocalHttpServer(QByteArray response) : m_response(std::move(response)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            QTcpSocket* pSocket = m_server.nextPendingConnection();
            QObject::connect(pSocket, &QTcpSocket::readyRead, [this, pSocket]() {
                m_request += pSocket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                pSocket->write(m_response);
                pSocket->disconnectFromHost();
            });
        });
    }
    QUrl Url(const QString& strPath) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + strPath);
    }
    QByteArray m_request;

private:
    QTcpServer m_server;
    QByteArray m_response;
};

QByteArray Response(const char* pszStatus, const QByteArray& body) {
    return QByteArray("HTTP/1.1 ") + pszStatus +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(RealHttp, GetsStatusAndBodyWithTheUserAgent) {
    CTestHooksGuard guard;
    CLocalHttpServer server(Response("200 OK", "\x8d\x58\x90\x56"));
    int nStatus = 0;
    QByteArray body;
    QString strError;
    ASSERT_TRUE(HttpClient().Request(server.Url("/bin/check.cgi?software=q&version=102"),
                                     QStringLiteral("Quillet-1.0.2"), 30000, nStatus, body,
                                     strError))
        << strError.toStdString();
    EXPECT_EQ(nStatus, 200);
    EXPECT_EQ(body, QByteArray("\x8d\x58\x90\x56"));
    EXPECT_TRUE(
        server.m_request.startsWith("GET /bin/check.cgi?software=q&version=102 HTTP/1.1\r\n"));
    EXPECT_TRUE(server.m_request.contains("User-Agent: Quillet-1.0.2\r\n"));
}

TEST(RealHttp, ErrorStatusIsAReply) {
    CTestHooksGuard guard;
    CLocalHttpServer server(Response("404 Not Found", "missing"));
    int nStatus = 0;
    QByteArray body;
    QString strError;
    ASSERT_TRUE(HttpClient().Request(server.Url("/x"), QString(), 30000, nStatus, body, strError));
    EXPECT_EQ(nStatus, 404);
    EXPECT_EQ(body, "missing");
    CLocalHttpServer server2(Response("500 Internal Server Error", ""));
    ASSERT_TRUE(HttpClient().Request(server2.Url("/x"), QString(), 30000, nStatus, body, strError));
    EXPECT_EQ(nStatus, 500);
}

TEST(RealHttp, NoServerIsAFailureWithTheClientsText) {
    CTestHooksGuard guard;
    quint16 nPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        nPort = probe.serverPort();
    }
    int nStatus = 0;
    QByteArray body;
    QString strError;
    EXPECT_FALSE(HttpClient().Request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(nPort)),
                                      QString(), 30000, nStatus, body, strError));
    EXPECT_FALSE(strError.isEmpty());
}

TEST(RealHttp, OversizedReplyIsRefused) {
    CTestHooksGuard guard;
    CLocalHttpServer server(Response("200 OK", QByteArray(int(kMaxHttpReplyBytes) + 10, 'a')));
    int nStatus = 0;
    QByteArray body;
    QString strError;
    EXPECT_FALSE(HttpClient().Request(server.Url("/"), QString(), 30000, nStatus, body, strError));
    EXPECT_TRUE(body.isEmpty());
}

} // namespace
