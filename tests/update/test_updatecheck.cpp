// The update request through the real HTTP client against a server on the loopback
// interface: what each kind of reply gives the user, and what the server received.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWidget>

#include "../support/testhttpserver.h"
#include "../support/testservices.h"
#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "res/resourceids.h"
#include "update/updatecheck.h"

namespace {

const char kPath[] = "/bin/checkupdate.cgi";

// "最新版です。" CRLF "Quillet 1.0.2" in code page 932.
const QByteArray kShortCp932 =
    QByteArray::fromHex("8dc59056 94c5 82c5 82b7 8142 0d0a") + "Quillet 1.0.2";

// 'a', then "あ" (82 a0) repeated, then 'b': n bytes in all (n even).
QByteArray Hiragana(int nBytes) {
    QByteArray body = "a";
    while (body.size() < nBytes - 1)
        body += "\x82\xa0";
    return body + "b";
}
QString HiraganaText(int nBytes) {
    return QStringLiteral("a") + QString((nBytes - 2) / 2, QChar(0x3042)) + QStringLiteral("b");
}

// A 200 reply of exactly that many bytes, status line and header fields included.
QByteArray ReplyOfSize(qint64 nTotal) {
    for (qint64 nBody = nTotal;; --nBody) {
        const QByteArray reply = CTestHttpServer::Reply("200 OK", QByteArray(nBody, 'x'));
        if (reply.size() == nTotal)
            return reply;
    }
}

struct SReplyCase {
    const char* pszName;
    QMap<QByteArray, QByteArray> replies; // by path
    bool bReplied;
    QString strText;      // replied: the text to show
    QString strErrorPart; // not replied: part of the error text ("" for any text)
    int nRequests;        // requests the server saw
};

TEST(UpdateCheck, EachKindOfReplyGivesItsTextOrTheClientsFailure) {
    CTestHooksGuard guard;
    const QString strFailure = LoadString(IDS_UPDATE_FAILED);
    ASSERT_TRUE(strFailure.startsWith(QStringLiteral("エラー\r\nインターネット")));
    using R = CTestHttpServer;
    const QByteArray atLimit = ReplyOfSize(kMaxHttpReplyBytes);
    ASSERT_EQ(atLimit.size(), kMaxHttpReplyBytes);
    const SReplyCase cases[] = {
        {"short CP932 text",
         {{kPath, R::Reply("200 OK", kShortCp932)}},
         true,
         QStringLiteral("最新版です。\r\nQuillet 1.0.2"),
         {},
         1},
        {"empty body", {{kPath, R::Reply("200 OK", "")}}, true, QString(), {}, 1},
        {"1024 bytes",
         {{kPath, R::Reply("200 OK", Hiragana(1024))}},
         true,
         HiraganaText(1024),
         {},
         1},
        // A double-byte character lies across the 1024-byte mark.
        {"3000 bytes",
         {{kPath, R::Reply("200 OK", Hiragana(3000))}},
         true,
         HiraganaText(3000),
         {},
         1},
        {"404", {{kPath, R::Reply("404 Not Found", "no such page")}}, true, strFailure, {}, 1},
        {"500", {{kPath, R::Reply("500 Internal Server Error", "oops")}}, true, strFailure, {}, 1},
        // Only 200 carries the news; the rest of the 2xx family is a failure too.
        {"201", {{kPath, R::Reply("201 Created", "made")}}, true, strFailure, {}, 1},
        {"204", {{kPath, R::Reply("204 No Content", "")}}, true, strFailure, {}, 1},
        {"206",
         {{kPath, R::Reply("206 Partial Content", "part", "Content-Range: bytes 0-3/10\r\n")}},
         true,
         strFailure,
         {},
         1},
        {"redirect",
         {{kPath, R::Reply("302 Found", "", "Location: /moved/here.txt\r\n")},
          {"/moved/here.txt", R::Reply("200 OK", "moved")}},
         true,
         QStringLiteral("moved"),
         {},
         2},
        {"reply of exactly the limit, header fields counted",
         {{kPath, atLimit}},
         true,
         QString::fromLatin1(atLimit.mid(atLimit.indexOf("\r\n\r\n") + 4)),
         {},
         1},
        {"one byte over the limit",
         {{kPath, ReplyOfSize(kMaxHttpReplyBytes + 1)}},
         false,
         {},
         LoadString(IDS_HTTP_TOO_LARGE).arg(kMaxHttpReplyBytes),
         1},
        // No compression is asked for; a compressed answer is refused, never shown empty.
        {"gzip",
         {{kPath, R::Reply("200 OK",
                           QByteArray::fromHex("1f8b08000000000002ffcb48cdc9c9070086a6"
                                               "103605000000"),
                           "Content-Encoding: gzip\r\n")}},
         false,
         {},
         LoadString(IDS_HTTP_ENCODED).arg("gzip"),
         1},
        {"broken transfer",
         {{kPath, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten.."}},
         false,
         {},
         {},
         1},
    };
    for (const SReplyCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestHttpServer server;
        server.m_replies = c.replies;
        CUpdateCheck check{CWebSite(server.Host())};
        const SUpdateOutcome outcome = check.Run();
        EXPECT_EQ(outcome.bReplied, c.bReplied) << outcome.strError.toStdString();
        if (c.bReplied) {
            EXPECT_EQ(outcome.strText.size(), c.strText.size());
            EXPECT_TRUE(outcome.strText == c.strText);
        } else {
            EXPECT_FALSE(outcome.strError.isEmpty());
            EXPECT_TRUE(outcome.strError.contains(c.strErrorPart))
                << outcome.strError.toStdString();
        }
        ASSERT_EQ(server.m_requests.size(), c.nRequests);
        const QByteArray& head = server.m_requests.first();
        EXPECT_TRUE(
            head.startsWith("GET /bin/checkupdate.cgi?software=quillet&version=102 HTTP/1.1\r\n"))
            << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nUser-Agent: Quillet-1.0.2\r\n")) << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nHost: " + server.Host().toLatin1() + "\r\n"))
            << head.toStdString();
        // A plain GET: neither compression nor a language is asked for.
        EXPECT_FALSE(head.toLower().contains("accept-encoding")) << head.toStdString();
        EXPECT_FALSE(head.toLower().contains("accept-language")) << head.toStdString();
    }
}

TEST(UpdateCheck, RefusedConnectionIsAFailureWithTheClientsText) {
    CTestHooksGuard guard;
    CUpdateCheck check{CWebSite(QStringLiteral("127.0.0.1:%1").arg(ClosedPort()))};
    const SUpdateOutcome outcome = check.Run();
    EXPECT_FALSE(outcome.bReplied);
    EXPECT_FALSE(outcome.strError.isEmpty());
    EXPECT_FALSE(outcome.strError.contains(QStringLiteral("タイムアウト")));
}

TEST(UpdateCheck, ServerThatNeverAnswersTimesOut) {
    CTestHooksGuard guard;
    CTestHttpServer server;
    server.m_bSilent = true;
    CUpdateCheck check{CWebSite(server.Host())};
    EXPECT_EQ(check.m_nTimeoutMs, 30000);
    check.m_nTimeoutMs = 300;
    // The limit given is the one kept: the wait ends long before the default limit would
    // (a generous bound, not a measure of speed), and the text names the limit given.
    QElapsedTimer elapsed;
    elapsed.start();
    const SUpdateOutcome outcome = check.Run();
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_FALSE(outcome.bReplied);
    EXPECT_EQ(
        outcome.strError,
        QStringLiteral("タイムアウトしました。0.3 秒以内にサーバーから応答がありませんでした。"));
    EXPECT_EQ(server.m_requests.size(), 1);
}

// A header that never ends is cut off at the reply's limit, long before the time-out, and
// the user is told the reply was too large.
TEST(UpdateCheck, EndlessHeaderIsRefusedAtTheLimit) {
    CTestHooksGuard guard;
    CTestHttpServer server;
    server.m_replies["*"] = "HTTP/1.1 200 OK\r\nX-Endless: ";
    server.m_nEndlessCap = 64 * kMaxHttpReplyBytes;
    CUpdateCheck check{CWebSite(server.Host())};
    const SUpdateOutcome outcome = check.Run();
    EXPECT_FALSE(outcome.bReplied);
    EXPECT_EQ(outcome.strError, LoadString(IDS_HTTP_TOO_LARGE).arg(kMaxHttpReplyBytes));
    EXPECT_LT(server.m_nStreamed, server.m_nEndlessCap);
}

// Counts its paintings and the close requests it receives.
class CPaintCounter : public QWidget {
public:
    int m_nPaints = 0;
    int m_nCloses = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++m_nPaints; }
    void closeEvent(QCloseEvent* pEvent) override {
        ++m_nCloses;
        pEvent->ignore();
    }
};

TEST(UpdateCheck, WindowsRepaintButIgnoreCloseRequestsWhileTheRequestWaits) {
    CTestHooksGuard guard;
    CTestHttpServer server;
    server.m_bSilent = true;
    CPaintCounter window;
    window.resize(100, 50);
    window.show();
    QApplication::processEvents();
    int nPaintsBefore = -1;
    int nClosesDuring = -1;
    // Runs inside the request's wait.
    QTimer::singleShot(50, [&]() {
        nPaintsBefore = window.m_nPaints;
        window.update();
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close); // as the window manager sends it
        qApp->notify(&window, &close);             // sendEvent would clear the flag
        nClosesDuring = window.m_nCloses;
    });
    CUpdateCheck check{CWebSite(server.Host())};
    check.m_nTimeoutMs = 500;
    const SUpdateOutcome outcome = check.Run();
    EXPECT_FALSE(outcome.bReplied);
    ASSERT_GE(nPaintsBefore, 0) << "the timer did not run during the request";
    EXPECT_GT(window.m_nPaints, nPaintsBefore);
    EXPECT_EQ(nClosesDuring, 0);
    // Outside a request the window manager's close request arrives again.
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    qApp->notify(&window, &close); // sendEvent would clear the flag
    EXPECT_EQ(window.m_nCloses, 1);
}

TEST(UpdateCheck, FailureWithoutATextGetsTheFrameworksText) {
    CTestHooksGuard guard;
    CFakeHttpClient http;
    SetHttpClient(&http);
    http.m_bResult = false;
    const SUpdateOutcome outcome = CUpdateCheck(CWebSite()).Run();
    EXPECT_FALSE(outcome.bReplied);
    EXPECT_EQ(outcome.strError, QStringLiteral("Internal application error."));
    EXPECT_EQ(http.m_urls, QStringList{"http://tamarel.example/bin/checkupdate.cgi?"
                                       "software=quillet&version=102"});
    EXPECT_EQ(http.m_userAgents, QStringList{"Quillet-1.0.2"});
    EXPECT_EQ(http.m_timeouts, QList<int>{30000});
}

} // namespace
