// Test program of the application shell: a QApplication on the offscreen platform, and
// dialogs or message boxes that no test answers return at once instead of waiting.
#include "framework/testhooks.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Quillet");
    QApplication::setQuitOnLastWindowClosed(false);
    SetHeadlessFallback(true);
    ::testing::InitGoogleTest(&argc, argv);
    const int nResult = RUN_ALL_TESTS();
    // A dialog or message box that no test answered means a test did not expect it.
    return UnansweredCount() > 0 ? 1 : nResult;
}
