// Test program of the field settings dialogs: a QApplication on the offscreen platform,
// and dialogs or message boxes that no test answers return at once instead of waiting.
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
    return RUN_ALL_TESTS();
}
