// The framework's own texts: what it shows comes from the table the application hands it,
// and its own English texts stand until one is.

#include <gtest/gtest.h>

#include "../support/testservices.h"
#include "framework/frameworktexts.h"
#include "framework/messagebox.h"
#include "framework/services.h"
#include "testtemplates.h"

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

// The prompts of an integer that is not one, one out of range, and a help page that fails.
QStringList PromptsShown() {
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
    CFakeServices fakes;
    fakes.m_help.m_bResult = false;
    LaunchHelp(1);
    return shown;
}

TEST(FrameworkTexts, TheHandedTableIsWhatThePromptsShow) {
    CTestHooksGuard hooks;
    CFrameworkTextsGuard texts;
    SFrameworkTexts table;
    table.strEnterInteger = QStringLiteral("整数を入力してください。");
    table.strEnterIntegerRange = QStringLiteral("%1 から %2 までの整数を入力してください。");
    table.strHelpFailed = QStringLiteral("ヘルプを開けません。");
    SetFrameworkTexts(table);
    EXPECT_EQ(PromptsShown(), (QStringList{QStringLiteral("整数を入力してください。"),
                                           QStringLiteral("0 から 100 までの整数を入力してください。"),
                                           QStringLiteral("ヘルプを開けません。")}));
}

TEST(FrameworkTexts, ItsOwnTextsStandWhenNoneAreHanded) {
    CTestHooksGuard hooks;
    CFrameworkTextsGuard texts;
    SetFrameworkTexts(SFrameworkTexts{});
    EXPECT_EQ(PromptsShown(), (QStringList{QStringLiteral("Please enter an integer."),
                                           QStringLiteral("Please enter an integer between 0 and 100."),
                                           QStringLiteral("Failed to launch help.")}));
}

} // namespace
