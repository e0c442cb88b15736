// The update check dialog, the About box, and the Help menu's commands of the main window.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "../support/testhttpserver.h"
#include "../support/testservices.h"
#include "app/appsetting.h"
#include "framework/dialogbase.h"
#include "framework/messagebox.h"
#include "framework/resourcetypes.h"
#include "mainwnd/mainwndtest.h"
#include "res/resourceids.h"
#include "update/aboutdialog.h"
#include "update/dialogcheckupdate.h"

namespace {

// Still in the label when the client itself failed. A server reply replaces it, even a 404 or an
// empty one, so finding this text means that no reply was taken.
const QString kInitialText =
    QStringLiteral("更新確認中、エラーが発生しました。\n更新確認は完了しませんでした。");

// Each test gets fake services and records the message boxes with their icons.
class CUpdateDialogTest : public ::testing::Test {
protected:
    // The handler answers each box with IDOK and keeps just its flags; the text is dropped here,
    // and the tests read it through RecordedMessages(). It captures this, so it must not be called
    // once the fixture is gone.
    CUpdateDialogTest() {
        SetMessageBoxHandler([this](const QString&, unsigned nType) {
            m_types.append(nType);
            return IDOK;
        });
    }
    // Declared first, so it is constructed before the fakes and the list below and destroyed after
    // them. Keep that order when adding members.
    CTestHooksGuard m_guard;
    CFakeServices m_services;
    // Button and icon flags in the order the boxes came, combined in one value, such as MB_OK |
    // MB_ICONSTOP.
    QList<unsigned> m_types;
};

// One fake client serves three dialogs in turn. The tags in the first body must appear literally,
// which is why the label's format is checked along with its text.
TEST_F(CUpdateDialogTest, ReplyIsShownAsPlainTextAndTheFocusIsOnClose) {
    // CUpdateCheck's text keeps CRLF, as its own tests expect, but the label is to hold a bare \n.
    // In the 404 case the body "missing" must give way to the failure text.
    const struct {
        const char* pszName;
        int nStatus;
        QByteArray body;
        QString strShown;
    } cases[] = {
        {"news", 200, QByteArray::fromHex("8dc59056 94c5 82c5 82b7 8142 0d0a") + "<b>1.0.3</b>",
         QStringLiteral("最新版です。\n<b>1.0.3</b>")},
        {"empty reply", 200, "", QString()},
        {"server error", 404, "missing",
         QStringLiteral("エラー\nインターネットに接続できないか、サーバーのエラーで、更新情報が確認"
                        "できませんでした。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_services.m_http.m_nStatus = c.nStatus;
        m_services.m_http.m_reply = c.body;
        CDialogCheckUpdate dlg{CWebSite()};
        // The checks sit inside the handler and would silently not run if the dialog never came
        // up; the count makes that a failure.
        int nRuns = 0;
        SetModalHandler([&](CDialogBase& d) {
            ++nRuns;
            auto* pText = d.GetItem<QLabel>(IDC_UPDATE_MESSAGE);
            EXPECT_EQ(pText->text(), c.strShown);
            EXPECT_EQ(pText->textFormat(), Qt::PlainText);
            EXPECT_EQ(d.focusWidget(), d.GetDlgItem(IDOK));
            QTest::keyClick(&d, Qt::Key_Return); // Enter closes
            EXPECT_TRUE(d.IsEnded());
            // Not the dialog's result: DoModal is expected to give IDOK below, which comes from
            // the Enter key and not from this 0.
            return 0;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(nRuns, 1);
    }
    // A server's error status is told in the dialog itself; a message box is for a failure of the
    // client.
    EXPECT_TRUE(RecordedMessages().isEmpty());
    // The fake's list is not reset between cases, so it holds one address for each of the three
    // dialogs.
    EXPECT_EQ(m_services.m_http.m_urls.size(), 3);
    // value(0) gives an empty string when nothing was recorded, so a missing request fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(m_services.m_http.m_userAgents.value(0), QStringLiteral("Quillet-1.0.2"));
}

TEST_F(CUpdateDialogTest, ClientFailureIsReportedWithAStopIconThenTheInitialTextShows) {
    m_services.m_http.m_bResult = false;
    m_services.m_http.m_strError = QStringLiteral("Host tamarel.example not found");
    CDialogCheckUpdate dlg{CWebSite()};
    dlg.m_nTimeoutMs = 4500; // the limit given to the dialog is the one its check keeps
    QString strShown;
    QStringList messagesBeforeShown;
    // The messages are copied while the dialog is being shown. Read after DoModal, they would not
    // tell whether the box came before the dialog or after it.
    SetModalHandler([&](CDialogBase& d) {
        messagesBeforeShown = RecordedMessages();
        strShown = d.GetDlgItemText(IDC_UPDATE_MESSAGE);
        return IDCANCEL;
    });
    dlg.DoModal();
    EXPECT_EQ(messagesBeforeShown, QStringList{"Host tamarel.example not found"});
    EXPECT_EQ(m_types, QList<unsigned>{MB_OK | MB_ICONSTOP});
    EXPECT_EQ(strShown, kInitialText);
    EXPECT_EQ(m_services.m_http.m_timeouts, QList<int>{4500});
}

// A request ended by a close from outside: nothing is shown, neither a box nor the dialog.
TEST_F(CUpdateDialogTest, CancelledRequestShowsNothing) {
    m_services.m_http.m_bCancelled = true;
    CDialogCheckUpdate dlg{CWebSite()};
    // Should the dialog be shown after all, the handler would count it and answer IDOK, so both
    // the zero count and the IDCANCEL result speak for a dialog that never came up.
    int nShown = 0;
    SetModalHandler([&](CDialogBase&) {
        ++nShown;
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(nShown, 0);
    EXPECT_TRUE(RecordedMessages().isEmpty());
    // The request did go out, so the silence comes from the cancellation and not from a check that
    // never started.
    EXPECT_EQ(m_services.m_http.m_urls.size(), 1);
}

TEST_F(CUpdateDialogTest, WebSiteButtonOpensTheProductPageAndTheDialogStays) {
    CDialogCheckUpdate dlg{CWebSite(QStringLiteral("127.0.0.1:8080"))};
    SetModalHandler([&](CDialogBase& d) {
        // The first click must leave the dialog running, or the second one would prove nothing
        // about the close button.
        QTest::mouseClick(d.GetItem<QPushButton>(IDC_UPDATE_OPEN_SITE), Qt::LeftButton);
        EXPECT_FALSE(d.IsEnded());
        QTest::mouseClick(d.GetItem<QPushButton>(IDOK), Qt::LeftButton); // "閉じる"
        EXPECT_TRUE(d.IsEnded());
        return 0;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Both addresses carry the host and port given to the dialog: the button's page goes to the
    // shell, the check's address to the HTTP client.
    EXPECT_EQ(m_services.m_shell.m_targets,
              QStringList{"http://127.0.0.1:8080/html/software/quillet/"});
    EXPECT_EQ(
        m_services.m_http.m_urls,
        QStringList{"http://127.0.0.1:8080/bin/checkupdate.cgi?software=quillet&version=102"});
}

TEST_F(CUpdateDialogTest, EscapeAndTheCloseBoxEndTheUpdateDialog) {
    // Pass 0 presses Escape, pass 1 closes the window. Each pass builds its own dialog, so the
    // ended state of the first cannot satisfy the second.
    for (int nWay = 0; nWay < 2; ++nWay) {
        CDialogCheckUpdate dlg{CWebSite()};
        SetModalHandler([&](CDialogBase& d) {
            if (nWay == 0)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
            EXPECT_TRUE(d.IsEnded());
            return 0;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// Runs the About box; body acts on it while it is shown.
int RunAbout(const CWebSite& site, const std::function<void(CAboutDialog&)>& body) {
    // The handler must be in place before DoModal, since body runs from inside that call.
    CAboutDialog dlg(site);
    SetModalHandler([&](CDialogBase& d) {
        // The cast is unchecked and holds because dlg is the dialog being run. A body that opened
        // another modal dialog would have that one cast to CAboutDialog as well.
        body(static_cast<CAboutDialog&>(d));
        // Equal to neither IDOK nor IDCANCEL, so a caller that expects one of them is really
        // checking how body ended the box.
        return -1;
    });
    const int nResult = dlg.DoModal();
    // The lambda refers to body, often a temporary of the caller, so it must not stay installed
    // after the return.
    SetModalHandler(nullptr);
    return nResult;
}

TEST_F(CUpdateDialogTest, AboutBoxShowsTheVersionAndABlueUnderlinedLink) {
    for (int nRun = 0; nRun < 2; ++nRun) { // the same each time it opens
        SCOPED_TRACE(nRun);
        RunAbout(CWebSite(), [](CAboutDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("バージョン情報 Quillet..."));
            EXPECT_EQ(d.GetDlgItemText(IDC_ABOUT_VERSION), QStringLiteral("Quillet 1.0.2"));
            auto* pLink = d.GetItem<QLabel>(IDC_ABOUT_LINK);
            // Inside a lambda, ASSERT leaves just the lambda: on a null link the rest of the
            // checks and the closing command are skipped, but the outer loop goes on.
            ASSERT_NE(pLink, nullptr);
            EXPECT_EQ(pLink->text(), QStringLiteral("http://tamarel.example/"));
            EXPECT_EQ(pLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            EXPECT_TRUE(pLink->font().underline());
            // Taking the underline off a copy and comparing it with the version label's font shows
            // that the underline is the sole difference between the two.
            QFont plain = pLink->font();
            plain.setUnderline(false);
            EXPECT_EQ(plain, d.GetDlgItem(IDC_ABOUT_VERSION)->font());
            EXPECT_EQ(pLink->font(), d.m_fontLink);
            auto* pVersion = d.GetItem<QLabel>(IDC_ABOUT_VERSION);
            EXPECT_FALSE(pVersion->font().underline());
            EXPECT_NE(pVersion->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            d.SendCommand(IDOK);
        });
    }
}

TEST_F(CUpdateDialogTest, HandCursorOnlyOverTheLink) {
    RunAbout(CWebSite(), [](CAboutDialog& d) {
        QWidget* pLink = d.GetDlgItem(IDC_ABOUT_LINK);
        // cursor() on a widget without one of its own reports its parent's, so the attribute is
        // what tells a cursor set here from an inherited one.
        EXPECT_TRUE(pLink->testAttribute(Qt::WA_SetCursor));
        const QCursor cursor = pLink->cursor();
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.hotSpot(), QPoint(5, 1));
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
        EXPECT_EQ(cursor.pixmap().toImage().pixel(5, 1), qRgb(0, 0, 0)); // the finger's tip
        // Everything else keeps the usual arrow.
        EXPECT_FALSE(d.testAttribute(Qt::WA_SetCursor));
        // findChildren searches all levels by default, so nested widgets are covered too; the link
        // is the single exception.
        for (QWidget* pOther : d.ClientArea()->findChildren<QWidget*>()) {
            if (pOther != pLink) {
                EXPECT_FALSE(pOther->testAttribute(Qt::WA_SetCursor))
                    << pOther->objectName().toStdString();
            }
        }
        d.SendCommand(IDOK);
    });
}

TEST_F(CUpdateDialogTest, ClickOnTheLinkOpensItsAddressAndTheBoxStays) {
    RunAbout(CWebSite(QStringLiteral("127.0.0.1:8080")), [&](CAboutDialog& d) {
        QLabel* pLink = d.GetItem<QLabel>(IDC_ABOUT_LINK);
        EXPECT_EQ(pLink->text(), QStringLiteral("http://127.0.0.1:8080/"));
        // The label must be wide enough for the whole address, which changes length with the
        // configured host.
        EXPECT_GE(pLink->width(), pLink->fontMetrics().horizontalAdvance(pLink->text()));
        // Clicking another label first, with no target recorded, shows that the link reacts and
        // not the box as a whole.
        QTest::mouseClick(d.GetDlgItem(IDC_ABOUT_VERSION), Qt::LeftButton);
        EXPECT_TRUE(m_services.m_shell.m_targets.isEmpty());
        QTest::mouseClick(pLink, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_FALSE(d.IsEnded());
        d.SendCommand(IDOK);
    });
    EXPECT_EQ(m_services.m_shell.m_targets, QStringList{"http://127.0.0.1:8080/"});
}

TEST_F(CUpdateDialogTest, EnterEscapeOkAndTheCloseBoxEndTheAboutBox) {
    const struct {
        const char* pszWay;
        std::function<void(CAboutDialog&)> act;
        int nResult;
    } cases[] = {
        {"Enter", [](CAboutDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
        {"Escape", [](CAboutDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"OK",
         [](CAboutDialog& d) { QTest::mouseClick(d.GetItem<QPushButton>(IDOK), Qt::LeftButton); },
         IDOK},
        {"close box", [](CAboutDialog& d) { d.close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWay);
        // The dialog lives inside RunAbout and is gone when it returns, so its ended state is
        // carried out through this variable.
        bool bEnded = false;
        EXPECT_EQ(RunAbout(CWebSite(),
                           [&](CAboutDialog& d) {
                               c.act(d);
                               bEnded = d.IsEnded();
                           }),
                  c.nResult);
        EXPECT_TRUE(bEnded);
    }
}

// The Help menu's commands of the main window.
class CHelpMenuTest : public CMainWindowTest {};

TEST_F(CHelpMenuTest, HelpOpensItsPageOrSaysItCannot) {
    Run([&](CMainDialog& dlg) {
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_HELP_CONTENTS));
        // The same command is chosen twice, once with help working and once failing. Both attempts
        // are recorded below, but just the second may add a message.
        m_services.m_help.m_bResult = false;
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_HELP_CONTENTS));
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(m_services.m_help.m_contexts, (QList<int>{HELP_CONTEXT_MAIN, HELP_CONTEXT_MAIN}));
    EXPECT_EQ(RecordedMessages(), QStringList{"Failed to launch help."});
}

TEST_F(CHelpMenuTest, AboutAndUpdateCheckUseTheConfiguredHost) {
    m_settings.m_strHost = "127.0.0.1:8080";
    m_services.m_http.m_reply = "ok";
    QList<int> dialogs;
    QString strLink, strAnswer;
    // Notes each dialog's template in order of opening, then picks out the text by the dialog's
    // real type. Both strings stay empty if their dialog never appears.
    m_onDialog = [&](CDialogBase& d) {
        dialogs.append(d.TemplateId());
        if (dynamic_cast<CAboutDialog*>(&d))
            strLink = d.GetDlgItemText(IDC_ABOUT_LINK);
        if (dynamic_cast<CDialogCheckUpdate*>(&d))
            strAnswer = d.GetDlgItemText(IDC_UPDATE_MESSAGE);
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_APP_ABOUT));
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_CHECK_UPDATE));
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(dialogs, (QList<int>{IDD_ABOUTBOX, IDD_CHECKUPDATE}));
    EXPECT_EQ(strLink, QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(strAnswer, QStringLiteral("ok"));
    // A single address for two commands: the About box must not send a request of its own.
    EXPECT_EQ(
        m_services.m_http.m_urls,
        QStringList{"http://127.0.0.1:8080/bin/checkupdate.cgi?software=quillet&version=102"});
}

TEST_F(CHelpMenuTest, UnusableHostSettingFallsBackToTheDefault) {
    // The scheme and the path each make this no plain host, so the request must go to the default
    // host instead of a repaired form of this one.
    m_settings.m_strHost = "http://evil.example/x";
    m_onDialog = [](CDialogBase&) { return IDOK; };
    Run([&](CMainDialog& dlg) {
        dlg.SendCommand(ID_CHECK_UPDATE);
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(
        m_services.m_http.m_urls,
        QStringList{"http://tamarel.example/bin/checkupdate.cgi?software=quillet&version=102"});
}

// The whole way: the settings file points the check at a server on this machine, and the
// dialog shows what that server says.
TEST_F(CHelpMenuTest, HostSettingPointsTheCheckAtALocalServer) {
    CTestHttpServer server;
    // Keyed by the path alone, although the request also carries a query.
    server.m_replies["/bin/checkupdate.cgi"] = CTestHttpServer::Reply(
        "200 OK", QByteArray::fromHex("8d589056 82cd 82a0 82e8 82dc 82b9 82f1"));
    QFile file(QString::fromStdString(m_settings.m_strPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Update]\nHost=" + server.Host().toLatin1() + "\n");
    // Closing flushes the text to disk; it has to come before Load, which reads the file by its
    // path.
    file.close();
    m_settings.Load();
    SetHttpClient(nullptr); // the real client
    QString strAnswer;
    m_onDialog = [&](CDialogBase& d) {
        strAnswer = d.GetDlgItemText(IDC_UPDATE_MESSAGE);
        return IDOK;
    };
    Run([&](CMainDialog& dlg) {
        EXPECT_TRUE(dlg.ChooseMenuCommand(ID_CHECK_UPDATE));
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(strAnswer, QStringLiteral("更新はありません"));
    // An ASSERT because the next check indexes the first request.
    ASSERT_EQ(server.m_requests.size(), 1);
    // The space at the end of the prefix closes the address, so a version such as 1020 would not
    // match.
    EXPECT_TRUE(
        server.m_requests[0].startsWith("GET /bin/checkupdate.cgi?software=quillet&version=102 "));
}

// A close from outside while the check waits for a server that never answers: the request
// ends at once, the store is saved, and neither the time-out's box nor the dialog comes up.
// A termination signal then ends the run; the session manager's save request leaves the
// window as it was.
TEST_F(CHelpMenuTest, OutsideCloseEndsTheWaitingCheckWithoutAWord) {
    const struct {
        const char* pszWhat;
        bool bSignal;
    } cases[] = {{"termination signal", true}, {"save request", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CTestHttpServer server;
        server.m_bSilent = true;
        m_settings.m_strHost = server.Host().toStdString();
        MakeStore([](CPasswordData& data) { AddGroup(data, "G"); });
        SetHttpClient(nullptr); // the real client
        ClearRecordedMessages();
        bool bEndedInTheCheck = false;
        QStringList names; // of the top groups in the store on disk after the check
        // Reads the store from disk, not the open window's data, so it sees just what was saved.
        const auto readNames = [&] {
            const CPasswordData data = LoadStore();
            for (const CPasswordGroup& group : data.ChildGroups(0))
                names.append(QString::fromStdU16String(group.m_strName));
        };
        const int nResult = Run([&](CMainDialog& dlg) {
            // Changed in memory alone. Finding this group on disk later proves that the outside
            // close saved the store.
            AddGroup(dlg.m_PasswordFile.m_data, "Unsaved");
            // Comes while the request waits.
            QTimer::singleShot(200, [&] {
                if (c.bSignal)
                    ::raise(SIGTERM);
                else
                    dlg.OnOutsideClose();
            });
            EXPECT_TRUE(dlg.ChooseMenuCommand(ID_CHECK_UPDATE));
            // State and names are taken as soon as the check returns, before the exit command
            // below, so that a save made on exit cannot be mistaken for the one under test.
            bEndedInTheCheck = dlg.IsEnded();
            readNames();
            // After the save request the window is still running and needs an explicit exit; after
            // the signal it has already ended.
            if (!c.bSignal) {
                EXPECT_TRUE(dlg.isVisible());
                SetHttpClient(&m_services.m_http);
                dlg.SendCommand(ID_TRAY_EXIT);
            }
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(bEndedInTheCheck, c.bSignal);
        EXPECT_EQ(server.m_requests.size(), 1);
        EXPECT_TRUE(RecordedMessages().isEmpty()) << RecordedMessages().join('|').toStdString();
        EXPECT_TRUE(names.contains("Unsaved")) << names.join('|').toStdString();
    }
}

} // namespace
