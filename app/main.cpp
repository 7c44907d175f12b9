// Pagloom: starts the application, shows its window and hands it the files given on the command line (the
// file manager's open action passes them the same way).
#include "AppDelegate.h"
#include "AppTranslations.h"
#include "WebEngineSetup.h"
#include "WebLayer.h"

#include <QApplication>
#include <QTimer>

#include <unistd.h>

int main(int argc, char** argv) {
    // The web view's renderer cannot use its sandbox when the program runs as root (containers).
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareWebEngineBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagloom"));
    QApplication::setOrganizationDomain(QStringLiteral("pagloom.org"));
    QApplication::setDesktopFileName(QStringLiteral("org.pagloom.Pagloom"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/Pagloom.svg")));

    // The window's texts are looked up by their keys; the English texts come with the program.
    InstallAppTranslations();

    AppDelegate window;
    window.show();
    const QStringList files = QApplication::arguments().mid(1);
    QTimer::singleShot(0, &window, [&window, files] {
        window.applicationDidFinishLaunching();
        if (!files.isEmpty()) window.applicationOpenFiles(files);
    });
    return EndProcessAfterWebLayer(app.exec());
}
