// Test entry point for the application's tests: a QApplication on the main thread (offscreen unless a
// platform is chosen), so that widgets, dialogs and queued calls to the main thread work as in the program.
#include "AppTranslations.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window shows its English texts in tests as in the program.
    if (!InstallAppTranslations()) return 3;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
