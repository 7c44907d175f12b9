#pragma once
// The command line of the pagloom program: files to list, --help, --version, and the options Qt's own
// application object takes (-platform, -style, ...), which pass through untouched.
//
// Parsed before the application object exists, so that --help and --version answer without a display.
// The texts are in the installed translations' language (English when none is installed): the program
// parses a second time with its translations when it has something to print. Pure: the texts to print are
// returned, nothing is printed here. Any thread.

#include <QString>
#include <QStringList>

struct AppCommandLine {
    bool run = true;     // false: print the texts and end with exitCode, without opening the window
    int exitCode = 0;    // 0 for --help and --version, 2 for a command line that cannot be parsed
    QString output;      // for standard output (help, version)
    QString error;       // for standard error (what is wrong, and where to look)
    QStringList files;   // paths or file: URLs to add to the list, in the order given
};

// arguments: the whole command line, the program's name first.
AppCommandLine ParseAppCommandLine(const QStringList& arguments);

// "Pagloom 0.1": the name and the version of the build.
QString AppVersionLine();
