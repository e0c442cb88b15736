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
#include <QTimer>

#include "../support/envguard.h"
#include "../support/tempdir.h"
#include "../support/testhttpserver.h"
#include "../support/testservices.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "res/resourceids.h"

namespace {

// Runs against the real clipboard service: no fakes are alive here, so the text has to come back
// through Qt's own clipboard object rather than through a recorded list.
TEST(RealClipboard, PutsTextWithThePasswordManagerHint) {
    CTestHooksGuard guard;
    ASSERT_TRUE(Clipboard().SetText(QStringLiteral("秘密pass")));
    // The mime data belongs to the clipboard, so it is only read here and never deleted. The null
    // check has to be an ASSERT because the next lines dereference the pointer.
    const QMimeData* pMime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pMime, nullptr);
    EXPECT_EQ(pMime->text(), QStringLiteral("秘密pass"));
    // Clipboard managers that know this KDE format leave an entry marked "secret" out of their
    // history. Plain text alone would pass the check above, so the mark needs its own.
    EXPECT_EQ(pMime->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArrayLiteral("secret"));
}

TEST(ShellTarget, UrlsFilesAndHostNames) {
    CTempDir temp;
    const QDir dir(QString::fromStdString(temp.Path().string()));
    const QString strFile = dir.filePath(QStringLiteral("メモ 1.txt"));
    // The file has to exist on disk before the table is run: a path only becomes a URL when
    // something is there, as the "/no/such/file" row shows. Its name holds a space and non-ASCII
    // letters to take the conversion through both.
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
        // An invalid URL is turned into an empty string, so that one comparison serves both kinds
        // of row. The target is printed on failure because the rows carry no name of their own.
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), c.strUrl)
            << c.strTarget.toStdString();
    }
}

TEST(RealShellOpener, RefusesWhatItCannotTurnIntoAUrl) {
    CTestHooksGuard guard;
    // The real opener is used, so the inputs must be ones that give no URL; a target that did
    // would be handed to the desktop during the test run.
    EXPECT_FALSE(ShellOpener().Open(QStringLiteral("not a target")));
    EXPECT_FALSE(ShellOpener().Open(QString()));
}

TEST(Help, PageLiesInTheHelpFolderBesideTheExecutable) {
    // The context number itself is the file name. arg() binds to the literal alone, before the
    // join, so a "%1" in the folder of the executable would not be replaced.
    EXPECT_EQ(HelpPagePath(HELP_CONTEXT_TITLE),
              QCoreApplication::applicationDirPath() +
                  QStringLiteral("/help/%1.html").arg(HELP_CONTEXT_TITLE));
}

TEST(Help, MissingPageIsReportedAsAFailureToLaunch) {
    CTestHooksGuard guard;
    // Answers the failure box with OK in place of a user. It must be set before LaunchHelp is
    // called, which reports a failure through a message box.
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    EXPECT_FALSE(HelpViewer().ShowHelp(999999)); // no such page: nothing opened
    EXPECT_FALSE(LaunchHelp(999999));
    // Two calls failed but one message was recorded: ShowHelp only returns false, and it is
    // LaunchHelp that tells the user.
    EXPECT_EQ(RecordedMessages(), QStringList{QStringLiteral("Failed to launch help.")});
}

TEST(Help, FakeViewerRecordsContexts) {
    CTestHooksGuard guard;
    CFakeServices fakes;
    EXPECT_TRUE(LaunchHelp(HELP_CONTEXT_MAIN));
    // From here the fake viewer reports failure. It still records the context, so the list below
    // holds both calls in order, while only the second one leads to a message.
    fakes.m_help.m_bResult = false;
    SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
    EXPECT_FALSE(LaunchHelp(HELP_CONTEXT_TITLE));
    EXPECT_EQ(fakes.m_help.m_contexts, (QList<int>{HELP_CONTEXT_MAIN, HELP_CONTEXT_TITLE}));
    EXPECT_EQ(RecordedMessages(), QStringList{QStringLiteral("Failed to launch help.")});
}

TEST(Fakes, RecordTheirCallsAndGuardRestoresTheRealOnes) {
    CTestHooksGuard guard;
    // The address is kept to compare after the block, since only the identity of the object tells
    // the real service from a fake.
    IClipboard* pRealClipboard = &Clipboard();
    {
        CFakeServices fakes;
        EXPECT_TRUE(Clipboard().SetText(QStringLiteral("a")));
        // The flag changes what the fake returns, not what it records: "b" is refused and still
        // appears in the list.
        fakes.m_clipboard.m_bResult = false;
        EXPECT_FALSE(Clipboard().SetText(QStringLiteral("b")));
        EXPECT_EQ(fakes.m_clipboard.m_texts, (QStringList{"a", "b"}));

        EXPECT_TRUE(ShellOpener().Open(QStringLiteral("www.example.com")));
        EXPECT_EQ(fakes.m_shell.m_targets, QStringList{"www.example.com"});

        QString strPath = QStringLiteral("unchanged");
        // With no answer set, the fake behaves like a dialog that was cancelled: it returns false
        // and must leave the caller's path as it was.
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
        // An error status still counts as Replied. The result says whether an answer arrived, and
        // the status says what the server thought of the request.
        fakes.m_http.m_nStatus = 404;
        EXPECT_EQ(HttpClient().Request(QUrl("http://h/q"), QStringLiteral("UA"), 500, nStatus, body,
                                       strError),
                  EHttpResult::Replied);
        EXPECT_EQ(nStatus, 404);
        EXPECT_EQ(body, "hello");
        fakes.m_http.m_bResult = false;
        fakes.m_http.m_strError = QStringLiteral("no network");
        EXPECT_EQ(
            HttpClient().Request(QUrl("http://h/p"), QString(), 30000, nStatus, body, strError),
            EHttpResult::Failed);
        // m_bResult is still false from the step before, so this also shows that a cancel takes
        // precedence over a failure.
        fakes.m_http.m_bCancelled = true;
        EXPECT_EQ(
            HttpClient().Request(QUrl("http://h/c"), QString(), 30000, nStatus, body, strError),
            EHttpResult::Cancelled);
        HttpClient().Cancel();
        EXPECT_EQ(fakes.m_http.m_nCancels, 1);
        // The text of the failed request is still there after the cancelled one, which does not
        // blank it.
        EXPECT_EQ(strError, QStringLiteral("no network"));
        EXPECT_EQ(fakes.m_http.m_urls, (QStringList{"http://h/q", "http://h/p", "http://h/c"}));
        EXPECT_EQ(fakes.m_http.m_userAgents, (QStringList{"UA", "", ""}));
        EXPECT_EQ(fakes.m_http.m_timeouts, (QList<int>{500, 30000, 30000}));
    }
    // The outer guard is still alive at this point, so it is the end of the fakes' own scope that
    // has put the real clipboard back.
    EXPECT_EQ(&Clipboard(), pRealClipboard);
}

TEST(FakeTray, RecordsAddRemoveTipPopupsAndFiresMouseMessages) {
    CTestHooksGuard guard;
    CFakeTrayIconFactory factory;
    factory.m_bAvailable = false;
    // Declared outside the block because the mouse callback holds it by reference and it is read
    // after the icon has been released.
    QList<std::pair<int, QPoint>> mouse;
    {
        std::unique_ptr<ITrayIcon> pIcon = CreateTrayIcon();
        ASSERT_EQ(factory.CreatedCount(), 1);
        // The same object that pIcon owns, seen through its fake type: calls go in through pIcon
        // and are checked through pFake. This pointer owns nothing. The count is asserted first so
        // that there is an icon to point to.
        CFakeTrayIcon* pFake = factory.Last();
        EXPECT_FALSE(pIcon->IsAvailable());
        // Fire tells whether a handler took the message. Before Add there is none, so it returns
        // false and the list at the end must not contain this click.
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
        // Plays the user who picks the first entry. It runs during ShowPopup, so it has to be set
        // before that call, and the counter is already 1 when the call returns.
        pFake->m_onPopup = [](QMenu* pMenu) { pMenu->actions().first()->trigger(); };
        pIcon->ShowPopup(&menu, QPoint(5, 6));
        EXPECT_EQ(nTriggered, 1);
        ASSERT_EQ(pFake->m_popups.size(), 1);
        // A popup is recorded as the texts of its actions. A separator is an action with no text,
        // hence the empty string in the middle.
        EXPECT_EQ(pFake->m_popups[0], (QStringList{"表示", "", "終了"}));
        EXPECT_EQ(pFake->m_popupPoints[0], QPoint(5, 6));
        pIcon->Remove();
        EXPECT_FALSE(pFake->m_bAdded);
        EXPECT_EQ(pFake->m_nRemoveCount, 1);
    }
    EXPECT_TRUE(factory.Last()->m_bReleased); // still inspectable after release
    // Exactly one entry: the right click at (3, 4) sent after Add. The earlier left click never
    // reached the callback.
    EXPECT_EQ(mouse, (QList<std::pair<int, QPoint>>{{WM_RBUTTONDOWN, QPoint(3, 4)}}));
}

// Creates the icon with no fake factory alive, so the answer comes from the platform. The
// expectation holds only where there is no system tray.
TEST(RealTray, HasNoNotificationAreaHeadless) {
    CTestHooksGuard guard;
    std::unique_ptr<ITrayIcon> pIcon = CreateTrayIcon();
    EXPECT_FALSE(pIcon->IsAvailable());
}

// The real HTTP client against a server on the loopback interface.
struct SHttpAnswer {
    EHttpResult result = EHttpResult::Failed;
    // The table below expects 0 for a failure, even where the server did send a status line such
    // as "200 OK".
    int nStatus = 0;
    QByteArray body;
    QString strError;
};

// Makes one request and returns once it has ended, gathering the output arguments into a fresh
// struct so that nothing is left over from an earlier call. It uses whichever client is current,
// so no CFakeServices may be alive in a test that calls it.
SHttpAnswer Get(const QUrl& url, int nTimeoutMs = 30000,
                const QString& strUserAgent = QStringLiteral("Quillet-1.0.2")) {
    SHttpAnswer answer;
    answer.result = HttpClient().Request(url, strUserAgent, nTimeoutMs, answer.nStatus, answer.body,
                                         answer.strError);
    return answer;
}

// Host() has to carry the port as well, since nothing is put between it and the path. The path
// must begin with a slash.
QUrl UrlOf(const CTestHttpServer& server, const char* pszPath) {
    return QUrl(QStringLiteral("http://") + server.Host() + QLatin1String(pszPath));
}

// The request is a plain GET: the request line, the host, the agent and the close of the
// connection, in that order and nothing else: no compression, no language is asked for.
TEST(RealHttp, RequestIsAPlainGet) {
    CTestHooksGuard guard;
    CTestHttpServer server;
    // The "*" entry answers whatever path is asked for, which lets the later requests for "/" use
    // it too. The body has bytes outside ASCII, to show that it arrives unconverted.
    server.m_replies["*"] = CTestHttpServer::Reply("200 OK", "\x8d\x58\x90\x56");
    const SHttpAnswer answer = Get(UrlOf(server, "/bin/check.cgi?software=q&version=102"));
    ASSERT_EQ(answer.result, EHttpResult::Replied) << answer.strError.toStdString();
    EXPECT_EQ(answer.nStatus, 200);
    EXPECT_EQ(answer.body, QByteArray("\x8d\x58\x90\x56"));
    ASSERT_EQ(server.m_requests.size(), 1);
    EXPECT_EQ(server.m_requests[0], "GET /bin/check.cgi?software=q&version=102 HTTP/1.1\r\n"
                                    "Host: " +
                                        server.Host().toLatin1() +
                                        "\r\n"
                                        "User-Agent: Quillet-1.0.2\r\n"
                                        "Connection: close\r\n\r\n");
    // No agent, no agent line; a line break in one cannot add a field.
    Get(UrlOf(server, "/"), 30000, QString());
    // The CR and LF are dropped and the rest is joined, so the injected field ends up as harmless
    // text within the agent: "QAccept-Encoding: gzip".
    Get(UrlOf(server, "/"), 30000, QStringLiteral("Q\r\nAccept-Encoding: gzip"));
    ASSERT_EQ(server.m_requests.size(), 3);
    EXPECT_FALSE(server.m_requests[1].contains("User-Agent")) << server.m_requests[1].toStdString();
    EXPECT_TRUE(server.m_requests[2].contains("\r\nUser-Agent: QAccept-Encoding: gzip\r\n"))
        << server.m_requests[2].toStdString();
}

// What each reply gives: its status and body as sent, or a failure with its reason.
TEST(RealHttp, EachReplyGivesItsStatusAndBodyOrAFailure) {
    CTestHooksGuard guard;
    const QByteArray kGzipHello =
        QByteArray::fromHex("1f8b08000000000002ffcb48cdc9c9070086a6103605000000");
    // A reply of exactly the limit, status line and header fields counted.
    auto exact = [](qint64 nTotal) {
        // The size of the header is not known here, so the body starts at the full total and
        // shrinks by one byte until the whole reply fits. With a header of 60 bytes, the match
        // comes at a body of nTotal - 60.
        for (qint64 nBody = nTotal;; --nBody) {
            const QByteArray reply = CTestHttpServer::Reply("200 OK", QByteArray(nBody, 'b'));
            if (reply.size() == nTotal)
                return reply;
        }
    };
    const QByteArray atLimit = exact(kMaxHttpReplyBytes);
    ASSERT_EQ(atLimit.size(), kMaxHttpReplyBytes);
    const struct {
        const char* pszName;
        // Maps a path to the raw reply sent for it. The query is not part of the key: "Location:
        // next?x=1" seen from "/" leads to "/next?x=1", which the "/next" entry answers.
        QMap<QByteArray, QByteArray> replies;
        // Replied covers error statuses and a 302 without a Location. Failed is for replies that
        // cannot be used: too many redirections, a scheme other than HTTP, an encoded body, too
        // many bytes, a body shorter than announced, or no HTTP at all.
        EHttpResult result;
        int nStatus;
        // The body without its framing: chunks of 3 and 2 bytes, "abc" and "de", give "abcde". It
        // is empty for failures and for the compressed 404, whose bytes are not passed on.
        QByteArray body;
        QString strError; // part of the failure's text
    } cases[] = {
        {"404",
         {{"/", CTestHttpServer::Reply("404 Not Found", "missing")}},
         EHttpResult::Replied,
         404,
         "missing",
         {}},
        {"500 without a body",
         {{"/", CTestHttpServer::Reply("500 Internal Server Error", "")}},
         EHttpResult::Replied,
         500,
         "",
         {}},
        {"chunked",
         {{"/", "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"}},
         EHttpResult::Replied,
         200,
         "abcde",
         {}},
        {"to the end of the connection",
         {{"/", "HTTP/1.0 200 OK\r\n\r\nall of it"}},
         EHttpResult::Replied,
         200,
         "all of it",
         {}},
        {"relative redirection",
         {{"/", CTestHttpServer::Reply("301 Moved Permanently", "", "Location: next?x=1\r\n")},
          {"/next", CTestHttpServer::Reply("200 OK", "there")}},
         EHttpResult::Replied,
         200,
         "there",
         {}},
        {"redirection without a place",
         {{"/", CTestHttpServer::Reply("302 Found", "gone")}},
         EHttpResult::Replied,
         302,
         "gone",
         {}},
        {"endless redirections",
         {{"/", CTestHttpServer::Reply("302 Found", "", "Location: /\r\n")}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_TOO_MANY_REDIRECTS).arg(10)},
        {"redirection to another scheme",
         {{"/", CTestHttpServer::Reply("302 Found", "", "Location: ftp://h/x\r\n")}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_BAD_REDIRECT).arg("ftp://h/x")},
        // No compression was asked for: a compressed text is refused, never unpacked.
        {"gzip body",
         {{"/", CTestHttpServer::Reply("200 OK", kGzipHello, "Content-Encoding: gzip\r\n")}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_ENCODED).arg("gzip")},
        {"gzip transfer",
         {{"/", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_ENCODED).arg("gzip, chunked")},
        // An error page in a form we cannot read still says its status.
        {"gzip error page",
         {{"/", CTestHttpServer::Reply("404 Not Found", kGzipHello, "Content-Encoding: gzip\r\n")}},
         EHttpResult::Replied,
         404,
         "",
         {}},
        {"identity is no compression",
         {{"/", CTestHttpServer::Reply("200 OK", "plain", "Content-Encoding: identity\r\n")}},
         EHttpResult::Replied,
         200,
         "plain",
         {}},
        {"reply of exactly the limit",
         {{"/", atLimit}},
         EHttpResult::Replied,
         200,
         atLimit.mid(atLimit.indexOf("\r\n\r\n") + 4),
         {}},
        {"one byte over the limit",
         {{"/", exact(kMaxHttpReplyBytes + 1)}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_TOO_LARGE).arg(kMaxHttpReplyBytes)},
        {"broken transfer",
         {{"/", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten.."}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_BROKEN)},
        {"not HTTP",
         {{"/", "SSH-2.0-OpenSSH_9.2\r\n"}},
         EHttpResult::Failed,
         0,
         "",
         LoadString(IDS_HTTP_BAD_REPLY)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each row gets a server of its own, so neither replies nor recorded requests carry over
        // to the next.
        CTestHttpServer server;
        server.m_replies = c.replies;
        const SHttpAnswer answer = Get(UrlOf(server, "/"));
        EXPECT_EQ(answer.result, c.result) << answer.strError.toStdString();
        EXPECT_EQ(answer.nStatus, c.nStatus);
        EXPECT_EQ(answer.body, c.body);
        // The text is compared whole, against the same string resource with its argument filled
        // in. For rows that got a reply it is not checked.
        if (c.result == EHttpResult::Failed) {
            EXPECT_EQ(answer.strError, c.strError);
        }
    }
}

// Header fields that never end are cut off at the limit, long before the time-out.
TEST(RealHttp, EndlessHeaderIsRefusedAtTheLimit) {
    CTestHooksGuard guard;
    const struct {
        const char* pszName;
        // The beginning of a reply, which the server then goes on with. The last row has a
        // complete header but no length, so its body would run to the end of the connection and
        // only the size limit can stop it.
        QByteArray start;
    } cases[] = {
        {"one endless field", "HTTP/1.1 200 OK\r\nX-Endless: "},
        {"an endless status line", "HTTP/1.1 200 "},
        {"an endless body after the header", "HTTP/1.1 200 OK\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestHttpServer server;
        server.m_replies["*"] = c.start;
        // The cap ends the stream if the client never does. It is 64 times the limit so that data
        // already sent or buffered when the client gives up stays well below it.
        server.m_nEndlessCap = 64 * kMaxHttpReplyBytes;
        const SHttpAnswer answer = Get(UrlOf(server, "/"));
        EXPECT_EQ(answer.result, EHttpResult::Failed);
        EXPECT_EQ(answer.strError, LoadString(IDS_HTTP_TOO_LARGE).arg(kMaxHttpReplyBytes));
        // The client stopped reading: the server never got to its cap.
        EXPECT_LT(server.m_nStreamed, server.m_nEndlessCap);
    }
}

// The system's proxy setting (here http_proxy) is followed: the proxy is asked for the whole
// address, with the same plain fields.
TEST(RealHttp, PlainRequestGoesThroughTheSystemsProxy) {
    CTestHooksGuard guard;
    // An ordinary test server plays the proxy. Names under ".invalid" never resolve, so a reply to
    // the request below can only have come through it.
    CTestHttpServer proxy;
    proxy.m_replies["*"] = CTestHttpServer::Reply("200 OK", "via the proxy");
    CEnvGuard httpProxy("http_proxy");
    CEnvGuard noProxy("no_proxy");
    httpProxy.Set("http://" + proxy.Host().toStdString());
    // An exception list inherited from the environment could send the request past the proxy.
    noProxy.Unset();
    const SHttpAnswer answer = Get(QUrl(QStringLiteral("http://updates.invalid:8080/c.cgi?v=1")));
    EXPECT_EQ(answer.result, EHttpResult::Replied) << answer.strError.toStdString();
    EXPECT_EQ(answer.body, "via the proxy");
    ASSERT_EQ(proxy.m_requests.size(), 1);
    // A proxy gets the full address in the request line, while Host still names the target server
    // and not the proxy.
    EXPECT_EQ(proxy.m_requests[0], "GET http://updates.invalid:8080/c.cgi?v=1 HTTP/1.1\r\n"
                                   "Host: updates.invalid:8080\r\n"
                                   "User-Agent: Quillet-1.0.2\r\n"
                                   "Connection: close\r\n\r\n");
}

TEST(RealHttp, NoServerIsAFailureWithTheClientsText) {
    CTestHooksGuard guard;
    const SHttpAnswer answer = Get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())));
    EXPECT_EQ(answer.result, EHttpResult::Failed);
    // Only the presence of a text is checked, as the wording for a refused connection is not fixed
    // by this test.
    EXPECT_FALSE(answer.strError.isEmpty());
}

// A close from outside ends the request at once; a cancel with no request running leaves
// the next one alone.
TEST(RealHttp, CancelEndsTheRunningRequestOnly) {
    CTestHooksGuard guard;
    CTestHttpServer server;
    // The server takes the request but sends no reply, so the request stays open until something
    // ends it.
    server.m_bSilent = true;
    HttpClient().Cancel();
    // The timer fires on this same thread while Get is still waiting, so the client must keep
    // processing events during a request. The 100 ms leave time for the request to reach the
    // server, which the count of one below confirms.
    QTimer::singleShot(100, [] { HttpClient().Cancel(); });
    const SHttpAnswer answer = Get(UrlOf(server, "/"), 60000);
    EXPECT_EQ(answer.result, EHttpResult::Cancelled) << answer.strError.toStdString();
    // A cancel carries no error text, unlike a failure, so a caller has nothing to report to the
    // user.
    EXPECT_TRUE(answer.strError.isEmpty());
    EXPECT_EQ(server.m_requests.size(), 1);

    server.m_bSilent = false;
    server.m_replies["*"] = CTestHttpServer::Reply("200 OK", "after");
    // Uses the same client again: the cancelled state must end with the request it was meant for.
    const SHttpAnswer next = Get(UrlOf(server, "/"));
    EXPECT_EQ(next.result, EHttpResult::Replied);
    EXPECT_EQ(next.body, "after");
}

} // namespace
