// Pagloom: starts the application, shows its window and hands it the files given on the command line (the
// file manager's open action passes them the same way). --help and --version answer without a window.
#include "AppCommandLine.h"
#include "AppDelegate.h"
#include "AppTranslations.h"
#include "ReproducibleOutput.h"
#include "WebEngineSetup.h"
#include "WebLayer.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    PrepareReproducibleOutput();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const AppCommandLine commandLine = ParseAppCommandLine(arguments);
    if (!commandLine.run) {
        // Help and errors in the user's language: a core application (no display) for the translations.
        QCoreApplication core(argc, argv);
        InstallAppTranslations();
        const AppCommandLine answer = ParseAppCommandLine(arguments);
        std::fputs(answer.output.toLocal8Bit().constData(), stdout);
        std::fputs(answer.error.toLocal8Bit().constData(), stderr);
        return answer.exitCode;
    }

    // The web view's renderer cannot use its sandbox when the program runs as root (containers).
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareWebEngineBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagloom"));
    QApplication::setApplicationVersion(AppVersionLine().section(QLatin1Char(' '), 1));
    QApplication::setOrganizationDomain(QStringLiteral("pagloom.org"));
    QApplication::setDesktopFileName(QStringLiteral("org.pagloom.Pagloom"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/Pagloom.svg")));

    // The window's texts are looked up by their keys; the English texts come with the program.
    InstallAppTranslations();

    AppDelegate window;
    window.show();
    const QStringList files = commandLine.files;
    QTimer::singleShot(0, &window, [&window, files] {
        window.applicationDidFinishLaunching();
        if (!files.isEmpty()) window.applicationOpenFiles(files);
    });
    return EndProcessAfterWebLayer(app.exec());
}
