// ExportController: the progress sheet of an export, its Cancel button, and the end of a run — the notification
// and the alert that offers to open the result, or the alert naming the files that failed.
#include "ExportController.h"

#include "CustomAlert.h"
#include "ExportProgressReceiver.h"
#include "FailureListAlert.h"
#include "MainThread.h"
#include "QNWUtil.h"
#include "TextFormatting.h"
#include "ui_MainWindow.h"
#include "ui_ProgressSheet.h"

#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QProgressBar>

namespace {

// Escape and the window's close button on the progress sheet: both cancel the export, neither closes the
// sheet; the sheet closes when the run has ended.
class ProgressSheetKeys : public QObject {
public:
    ProgressSheetKeys(std::function<void()> cancel, QObject* parent)
        : QObject(parent), m_cancel(std::move(cancel)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_cancel();
            return true;
        }
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            m_cancel();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_cancel;
};

}  // namespace

void ExportController::connectExportActions() {
    m_progressReceiver = new ExportProgressReceiver([this](int status) { ChangeProgressStatus(status); },
                                                    &m_isConversionCancelled, this);
    m_progressReceiver->setObjectName(QStringLiteral("exportProgressReceiver"));
    connect(m_progressUi->progressCancelOutlet, &QPushButton::clicked, this, [this] { cancelConversion(); });
    m_exportProgressSheet->installEventFilter(new ProgressSheetKeys([this] { cancelConversion(); }, this));
    connect(m_ui->exportMenuItem, &QAction::triggered, this, [this] { Export(nullptr); });
    connect(m_ui->exportAllMenuItem, &QAction::triggered, this, [this] { ExportAll(nullptr); });
    connect(m_ui->exportButton, &QPushButton::clicked, this, [this] { Export(nullptr); });
    connect(m_ui->exportAllButton, &QPushButton::clicked, this, [this] { ExportAll(nullptr); });
}

void ExportController::BeginProgressSheet() {
    QProgressBar* bar = m_progressUi->conversionProgressIndicator;
    bar->setRange(0, int(m_numOfFilesForConversion + 2));
    m_exportProgressSheet->open();
}

void ExportController::EndProgressSheet() {
    m_exportProgressSheet->hide();
}

void ExportController::ChangeProgressStatus(int status) {
    QProgressBar* bar = m_progressUi->conversionProgressIndicator;
    auto advance = [bar] { bar->setValue(std::max(bar->value(), bar->minimum()) + 1); };
    auto showCount = [this] {
        //% "Exporting file %1 of %2"
        const QString many = qtTrId("ExportingMany");
        //% "Exporting %1 of %2 file"
        const QString one = qtTrId("ExportingOne");
        m_progressUi->conversionFileNumberStaticText->setText(
            FormatText(m_numOfFilesForConversion < 2 ? one : many,
                       {QString::number(m_fileProcessingIndex), QString::number(m_numOfFilesForConversion)}));
    };
    switch (status) {
    case 0:
    case 2:
    case 4:
    case ProgressStatusFinished:
        advance();
        break;
    case ProgressStatusStarted:
        showCount();
        advance();
        break;
    case ProgressStatusNextFile:
        ++m_fileProcessingIndex;
        showCount();
        advance();
        break;
    case ProgressStatusSaving:
        //% "Saving…"
        m_progressUi->conversionFileNumberStaticText->setText(qtTrId("Saving"));
        // A busy bar forgets its value: keep it for the end of the save.
        if (bar->maximum() != 0) m_progressValueBeforeSaving = bar->value();
        bar->setRange(0, 0);
        break;
    case ProgressStatusSaved:
        bar->setRange(0, int(m_numOfFilesForConversion + 2));
        bar->setValue(m_progressValueBeforeSaving);
        break;
    default:
        break;
    }
}

void ExportController::cancelConversion() { setIsConversionCancelled(true); }

void ExportController::setUserNotificationFunction(UserNotificationFunction function) {
    m_postUserNotification = std::move(function);
}

void ExportController::AlertOnSuccessConversion(bool singleFile) {
    //% "Open PDF File"
    const QString openPDF = qtTrId("OpenPDFFileTitle");
    //% "Open Destination Folder"
    const QString openFolder = qtTrId("OpenDestinationTitle");
    const QString openTitle = singleFile ? openPDF : openFolder;
    //% "Conversion Complete"
    const QString completeTitle = qtTrId("ConversionCompleteTitle");
    //% "The files were converted to PDF successfully."
    const QString successMessage = qtTrId("SuccessfullConvertMsg");
    //% "OK"
    const QString ok = qtTrId("OkButtonString");
    if (m_postUserNotification)
        m_postUserNotification(completeTitle, successMessage);
    else
        PostUserNotification(completeTitle, successMessage);
    // Good news: the information icon, not a warning.
    CustomAlert alert(successMessage, QLatin1String(""), ok, openTitle, QString());
    alert.setWindow(m_window);
    alert.setAlertStyle(1);
    alert.showModalSheet();
    const qint64 answer = alert.responseCode();
    if (answer == 0) {
        const QUrl destination = m_destinationURL;
        RunOnMainThread([destination] { QDesktopServices::openUrl(destination); });
    }
}

void ExportController::AlertOnFailedConversion(const ConversionFailures& failures) {
    //% "Some files could not be converted to PDF."
    const QString someFailed = qtTrId("ConversionFailedMsg");
    //% "The PDF file could not be written."
    const QString notWritten = qtTrId("ConversionWriteFailedMsg");
    //% "%1 files could not be converted to PDF:"
    const QString summary = qtTrId("ConversionFailedCountMsg");
    // The run's own failure (the merged PDF) comes first: it is why nothing was written.
    QStringList lines;
    bool runFailed = false;
    for (const ConversionFailure& failure : failures)
        if (failure.index < 0) {
            runFailed = true;
            lines << FailureLine(failure.path, failure.reason);
        }
    for (const ConversionFailure& failure : failures)
        if (failure.index >= 0) lines << FailureLine(failure.path, failure.reason);
    RunFailureListAlert(runFailed || lines.isEmpty() ? notWritten : someFailed, lines, summary, m_window);
}

void ExportController::AlertOnCancelledConversion(qint64 written, qint64 total, bool singleFile) {
    //% "The export was cancelled."
    const QString title = qtTrId("ConversionCancelledMsg");
    //% "No PDF file was written."
    const QString none = qtTrId("ConversionCancelledMergedMsg");
    //% "%1 of %2 files were written to PDF."
    const QString some = qtTrId("ConversionCancelledCountMsg");
    //% "OK"
    const QString ok = qtTrId("OkButtonString");
    const QString message = singleFile || written == 0
                                ? none
                                : FormatText(some, {QString::number(written), QString::number(total)});
    CustomAlert alert(title, message, ok, QString(), QString());
    alert.setWindow(m_window);
    alert.setAlertStyle(1);
    alert.showModalSheet();
}
