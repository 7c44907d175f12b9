// Test entry point for the application's tests: a QApplication on the main thread (offscreen unless a
// platform is chosen), so that widgets, dialogs and queued calls to the main thread work as in the program.
// Every test starts with its own empty configuration folder, so the preference and preset files one test
// writes never reach another (nor the user's own).
#include "AppTranslations.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class FreshConfigurationFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        m_folder = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder->path()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_folder.reset(); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef PAGLOOM_TEST_WEB_MODULE
    // A build that is not a developer build: the programs under test are told where this build's web module is.
    if (!qEnvironmentVariableIsSet("PAGLOOM_WEB_MODULE")) qputenv("PAGLOOM_WEB_MODULE", PAGLOOM_TEST_WEB_MODULE);
#endif
    QApplication app(argc, argv);
    // The window shows its English texts in tests as in the program.
    if (!InstallAppTranslations()) return 3;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigurationFolder);
    return RUN_ALL_TESTS();
}
