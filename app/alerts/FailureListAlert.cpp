/*
 * Reports per-file failures in an alert: up to kInlineFailureLines lines are joined into the
 * message, while longer lists get a summary message and a read-only, unwrapped text area. That
 * area is created on the main thread, passed to the accessory-view sheet, and deleted on the main
 * thread after the sheet returns.
 */
#include "FailureListAlert.h"

#include "CustomAlert.h"
#include "MainThread.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>

QString FailureLine(const QString& path, const QString& reason) { return path + QStringLiteral(": ") + reason; }

void RunFailureListAlert(const QString& title, const QStringList& lines, const QString& summary, QWidget* window) {
    //% "OK"
    const QString ok = qtTrId("OkButtonString");
    // With kInlineFailureLines at 3, three lines stay inline; four lines show summary.arg(4) above
    // the details.
    if (lines.size() <= kInlineFailureLines) {
        RunAlertSheet(title, lines.join(QLatin1Char('\n')), ok, QString(), QString(), window);
        return;
    }
    // QPointer turns null if the window destroys the area first, so the later delete is then a
    // no-op.
    QPointer<QPlainTextEdit> details;
    RunOnMainThread([&] {
        details = new QPlainTextEdit(window);
        details->setObjectName(QStringLiteral("failureDetails"));
        details->hide();
        details->setReadOnly(true);
        details->setLineWrapMode(QPlainTextEdit::NoWrap);
        details->setPlainText(lines.join(QLatin1Char('\n')));
        details->setMinimumSize(480, 160);
        //% "Files and reasons"
        details->setAccessibleName(qtTrId("FailureDetailsName"));
    });
    RunAlertSheetWithAccessoryView(title, summary.arg(lines.size()), ok, QString(), QString(), window, details);
    RunOnMainThread([&] { delete details.data(); });
}
