// The main of every GUI test program: a QApplication for the widgets, the application's
// texts for the framework, GoogleTest, and the headless fallback, so that a dialog or message box
// no test answers ends at once (and fails the program) instead of waiting for a user.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "app/frameworkstrings.h"
#include "framework/frameworktexts.h"
#include "framework/testhooks.h"
#include "platform/freedmemorywipe.h"

namespace {

// Fails the test during which a modal run or message box went unanswered.
class CUnansweredCheck : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_nBefore = UnansweredCount(); }
    void OnTestEnd(const testing::TestInfo& test) override {
        if (UnansweredCount() != m_nBefore) {
            std::fprintf(stderr, "%s.%s left a dialog or message box unanswered\n",
                         test.test_suite_name(), test.name());
            m_bFailed = true;
        }
    }
    bool m_bFailed = false;

private:
    int m_nBefore = 0;
};

} // namespace

#ifdef QUILLET_LSAN_SUPPRESSIONS
// Under the leak checker: what Qt and the libraries below it keep until the process ends is
// named in one file; the test programs read it however they are started (ctest, test
// discovery at build time, by hand). LSAN_OPTIONS from the environment still applies.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0:suppressions=" QUILLET_LSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    // As the application does: what is freed is wiped (the memory tests rely on it).
    WipeFreedMemory();
    // Test discovery at build time runs without the test environment: stay headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The tests' servers listen on the loopback interface; a proxy from the environment must
    // not stand between them and the client.
    for (const char* pszName : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        qunsetenv(pszName);
    }
    QApplication app(argc, argv);
    // As the application runs: message box captions read "Quillet", and hiding the last
    // window (to the notification area) does not end the run.
    QCoreApplication::setApplicationName("Quillet");
    QApplication::setQuitOnLastWindowClosed(false);
    // The framework shows the application's texts, as main() hands them over.
    SetFrameworkTexts(LoadFrameworkTexts());
    testing::InitGoogleTest(&argc, argv);
    SetHeadlessFallback(true);
    auto* pCheck = new CUnansweredCheck; // owned by GoogleTest
    testing::UnitTest::GetInstance()->listeners().Append(pCheck);
    const int nResult = RUN_ALL_TESTS();
    return nResult != 0 || pCheck->m_bFailed ? 1 : 0;
}
