#pragma once

// The main of a GUI test program: a QApplication for the widgets, GoogleTest, and the
// headless fallback, so that a dialog or message box no test answers ends at once
// (and fails the program) instead of waiting for a user.
//
//   #include "guitestmain.h"
//   int main(int argc, char** argv) { return RunGuiTests(argc, argv); }

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "framework/testhooks.h"

namespace guitest {

// Fails the test during which a modal run or message box went unanswered.
class CUnansweredCheck : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_nBefore = UnansweredCount(); }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (UnansweredCount() != m_nBefore) {
            std::fprintf(stderr, "%s.%s left a dialog or message box unanswered\n",
                         info.test_suite_name(), info.name());
            m_bFailed = true;
        }
    }
    bool m_bFailed = false;

private:
    int m_nBefore = 0;
};

} // namespace guitest

inline int RunGuiTests(int argc, char** argv) {
    // Test discovery at build time runs without the test environment: stay headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // As the application runs: message box captions read "Quillet", and hiding the last
    // window (to the notification area) does not end the run.
    QCoreApplication::setApplicationName("Quillet");
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    SetHeadlessFallback(true);
    auto* pCheck = new guitest::CUnansweredCheck; // owned by GoogleTest
    testing::UnitTest::GetInstance()->listeners().Append(pCheck);
    const int nResult = RUN_ALL_TESTS();
    return nResult != 0 || pCheck->m_bFailed ? 1 : 0;
}
