#include "AppCommandLine.h"

#include "PagloomVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// The options QGuiApplication and QApplication take from the command line themselves; they are accepted
// here (hidden from the help) and left for the application object to act on.
void AddQtOptions(QCommandLineParser& parser) {
    const char* const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                     "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                                     "stylesheet", "qmljsdebugger"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

}  // namespace

QString AppVersionLine() { return QStringLiteral("Pagloom %1").arg(QLatin1String(PAGLOOM_VERSION_STRING)); }

AppCommandLine ParseAppCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Turns images, text documents, HTML pages and PDF files into PDF files.\n"
                       "Opens the window with the given files and folders in its list (folders with their "
                       "subfolders)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    AddQtOptions(parser);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files and folders to add to the list."),
                                 QStringLiteral("[FILES…]"));

    AppCommandLine result;
    const QString program = QStringLiteral("pagloom");
    if (!parser.parse(arguments)) {
        result.run = false;
        result.exitCode = 2;
        result.error = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText());
        return result;
    }
    if (parser.isSet(help) || parser.optionNames().contains(QStringLiteral("help-all"))) {
        result.run = false;
        // The help names the program as it is installed, whatever path started it.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        if (text.startsWith(usage)) {
            const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
            if (end > 0) text.replace(usage.size(), end - usage.size(), program);
        }
        result.output = text;
        return result;
    }
    if (parser.isSet(version)) {
        result.run = false;
        result.output = AppVersionLine() + QLatin1Char('\n');
        return result;
    }
    result.files = parser.positionalArguments();
    return result;
}
