// Test entry point: a QGuiApplication on the main thread (offscreen unless a platform is chosen), so that
// fonts, images and queued calls to the main thread work as in the application.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef PAGLOOM_TEST_WEB_MODULE
    // A build that is not a developer build: the programs under test are told where this build's web module is.
    if (!qEnvironmentVariableIsSet("PAGLOOM_WEB_MODULE")) qputenv("PAGLOOM_WEB_MODULE", PAGLOOM_TEST_WEB_MODULE);
#endif
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
