// The framework's own texts: what it shows comes from the table the application hands it,
// and its own English texts stand until one is.

#include <gtest/gtest.h>

#include <string>

#include "../support/testservices.h"
#include "framework/frameworktexts.h"
#include "framework/messagebox.h"
#include "framework/services.h"
#include "testtemplates.h"

#include <QUrl>

namespace {

// Puts back the table in use (the application's, handed over by the test main) at the end.
class CFrameworkTextsGuard {
public:
    CFrameworkTextsGuard() : m_saved(FrameworkTexts()) {}
    ~CFrameworkTextsGuard() { SetFrameworkTexts(m_saved); }
    CFrameworkTextsGuard(const CFrameworkTextsGuard&) = delete;
    CFrameworkTextsGuard& operator=(const CFrameworkTextsGuard&) = delete;

private:
    SFrameworkTexts m_saved;
};

// The prompts of an integer that is not one, one out of range, a help page that fails, and
// the HTTP client's error for an address it does not take, one a line.
std::string PromptsShown() {
    QStringList shown;
    SetMessageBoxHandler([&](const QString& str, unsigned) {
        shown << str;
        return IDOK;
    });
    CTestDialog dlg;
    dlg.UpdateData(false);
    dlg.SetDlgItemText(IDT_NUMBER, QStringLiteral("abc"));
    dlg.UpdateData(true);
    dlg.SetDlgItemText(IDT_NUMBER, QStringLiteral("101"));
    dlg.UpdateData(true);
    {
        CFakeServices fakes; // the help viewer fails; the real HTTP client comes back after
        fakes.m_help.m_bResult = false;
        LaunchHelp(1);
    }
    // The real HTTP client refuses an address that is not http(s) before it connects.
    int nStatus = 0;
    QByteArray body;
    QString strError;
    HttpClient().Request(QUrl(QStringLiteral("ftp://h/x")), QStringLiteral("t"), 1000, nStatus,
                         body, strError);
    shown << strError;
    return shown.join(QLatin1Char('\n')).toStdString();
}

TEST(FrameworkTexts, TheHandedTableIsWhatThePromptsShow) {
    CTestHooksGuard hooks;
    CFrameworkTextsGuard texts;
    SFrameworkTexts table;
    table.strEnterInteger = QStringLiteral("整数を入力してください。");
    table.strEnterIntegerRange = QStringLiteral("%1 から %2 までの整数を入力してください。");
    table.strHelpFailed = QStringLiteral("ヘルプを開けません。");
    table.strHttpBadUrl = QStringLiteral("使えないアドレス: %1");
    SetFrameworkTexts(table);
    EXPECT_EQ(PromptsShown(), "整数を入力してください。\n"
                              "0 から 100 までの整数を入力してください。\n"
                              "ヘルプを開けません。\n"
                              "使えないアドレス: ftp://h/x");
}

TEST(FrameworkTexts, ItsOwnTextsStandWhenNoneAreHanded) {
    CTestHooksGuard hooks;
    CFrameworkTextsGuard texts;
    SetFrameworkTexts(SFrameworkTexts{});
    EXPECT_EQ(PromptsShown(), "Please enter an integer.\n"
                              "Please enter an integer between 0 and 100.\n"
                              "Failed to launch help.\n"
                              "The address is not valid: ftp://h/x");
}

} // namespace
