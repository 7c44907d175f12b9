#pragma once
// Helpers shared by the tests: scratch folders, running work off the main thread while the main thread
// serves queued calls, running command-line checkers, and writing small files.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

// Absolute path of a file in tests/data.
QString DataPath(const QString& name);
// Path of the pagloom-engine harness built with the tests.
QString HarnessPath();

// Runs fn on a new thread and keeps the calling (main) thread's event loop running until fn returns.
void RunOffMainThread(const std::function<void()>& fn);

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program with arguments and optional standard input; exitCode -1 when it could not start or
// timed out (60 s).
ToolResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Names of every entry in a folder (hidden ones included), sorted.
QStringList ListFolder(const QString& path);

// A minimal valid PDF with the given number of pages (612 x 792), each page showing "Page n" in Helvetica,
// built by qpdf-independent means (raw objects and a computed xref).
QByteArray MakeSimplePDF(int pages, const QString& title = QString());

}  // namespace testsupport
