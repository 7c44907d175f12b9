#include "AppCommandLine.h"

#include "PagloomVersion.h"
#include "TextFormatting.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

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
    //% "Turns images, text documents, HTML pages and PDF files into PDF files.\nOpens the window with the given files and folders in its list (folders with their subfolders)."
    parser.setApplicationDescription(qtTrId("CommandLineDescription"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    AddQtOptions(parser);
    //% "Files and folders to add to the list."
    parser.addPositionalArgument(QStringLiteral("files"), qtTrId("CommandLineFilesHelp"),
                                 //% "[FILES…]"
                                 qtTrId("CommandLineFilesSyntax"));

    AppCommandLine result;
    const QString program = QStringLiteral("pagloom");
    if (!parser.parse(arguments)) {
        result.run = false;
        result.exitCode = 2;
        //% "Try '%1 --help' for more information."
        const QString hint = FormatText(qtTrId("CommandLineTryHelp"), {program});
        result.error = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') + hint + QLatin1Char('\n');
        return result;
    }
    if (parser.isSet(help) || parser.optionNames().contains(QStringLiteral("help-all"))) {
        result.run = false;
        // The help names the program as it is installed, whatever path started it: the word that Qt's usage
        // line (in the user's language) puts in place of its %1.
        QString text = parser.helpText();
        // Qt's own text, in Qt's translation (named through variables: it is not one of ours to extract).
        static const char qtContext[] = "QCommandLineParser";
        static const char qtUsage[] = "Usage: %1";
        const QString usage = QCoreApplication::translate(qtContext, qtUsage);
        const QString usagePrefix = usage.left(usage.indexOf(QLatin1String("%1")));
        if (!usagePrefix.isEmpty() && text.startsWith(usagePrefix)) {
            const qsizetype end = text.indexOf(QLatin1Char(' '), usagePrefix.size());
            if (end > 0) text.replace(usagePrefix.size(), end - usagePrefix.size(), program);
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
