#pragma once
// The alert that names the files a command could not handle, each with its reason ("PATH: REASON").
//
// A few failures are listed in the alert's message. More than kInlineFailureLines are summed up in the
// message ("12 files could not be added.") and listed in full in a scrollable, selectable details area
// (object name "failureDetails", a QPlainTextEdit) under it, so that a long list never makes the alert taller
// than the screen and paths can be copied.
//
// Threads: callable from any thread, like RunAlertSheet; the details area is made, shown and destroyed on
// the main thread. The call returns when the alert is answered.

#include <QString>
#include <QStringList>

class QWidget;

inline constexpr int kInlineFailureLines = 3;

// One line of the list: "PATH: REASON".
QString FailureLine(const QString& path, const QString& reason);

// title: what went wrong as a whole ("Some files could not be converted to PDF."); lines: FailureLine()s;
// summary: the message shown above the details area when the lines do not fit into the message, with %1
// standing for the number of lines.
void RunFailureListAlert(const QString& title, const QStringList& lines, const QString& summary, QWidget* window);
