// ExportController: the export commands, the destination panels, the run's record and the export thread.
//
// One export runs at a time (m_runActive). The commands, the panels and the settings run on the main thread;
// the export thread runs only the engine and the end of the run, handing every change of the window to the
// main thread and waiting for it.
#include "ExportController.h"

#include "AlertControl.h"
#include "CustomAlert.h"
#include "ExportSavePanel.h"
#include "FileListController.h"
#include "MainThread.h"
#include "OptionsController.h"
#include "TextFormatting.h"
#include "ui_MainWindow.h"
#include "ui_MergeAccessoryView.h"
#include "ui_ProgressSheet.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>

// --- the commands ---------------------------------------------------------------------------------------

ExportController::ExportController(QWidget* window, Ui::MainWindow* ui, OptionsController* options,
                                   FileListController* list, const std::atomic<bool>* quitting)
    : m_window(window),
      m_ui(ui),
      m_options(options),
      m_list(list),
      m_quitting(quitting),
      m_progressUi(std::make_unique<Ui::ProgressSheet>()),
      m_mergeAccessoryUi(std::make_unique<Ui::MergeAccessoryView>()) {
    m_exportProgressSheet = new QDialog(window);
    m_progressUi->setupUi(m_exportProgressSheet);
    m_exportProgressSheet->setWindowModality(Qt::WindowModal);
    m_mergeFilesAccessoryView = new QWidget(window);
    m_mergeAccessoryUi->setupUi(m_mergeFilesAccessoryView);
    m_mergeFilesAccessoryView->hide();
}

ExportController::~ExportController() = default;

void ExportController::Export(QObject* /*sender*/) {
    exportEntries([this] { return m_list->GetSelectedItems(); });
}

void ExportController::ExportAll(QObject* /*sender*/) {
    exportEntries([this] { return m_list->GetAllItems(); });
}

void ExportController::exportEntries(const std::function<QList<SourceFileEntry>()>& takeEntries) {
    if (m_runActive) return;
    if (!m_options->ISExportOptionValid()) return;
    const QList<SourceFileEntry> entries = takeEntries();
    if (entries.isEmpty()) return;
    m_sourceURLs = SourceEntryMaps(entries);
    m_runActive = true;
    Export();
}

void ExportController::Export() {
    setIsConversionCancelled(false);
    if (m_sourceURLs.isEmpty()) {
        m_runActive = false;
        return;
    }
    const bool singlePDF = m_ui->mergeFilesToSinglePDF->isChecked() || m_sourceURLs.size() == 1;
    showExportPanel(singlePDF,
                    ProposedPDFName(m_sourceURLs.first().value(SourceEntryKey::FilePath).toUrl()));
}

void ExportController::showExportPanel(bool singlePDF, const QString& proposedName) {
    QFileDialog* panel = singlePDF ? MakeExportSavePanel(m_window, proposedName) : MakeExportFolderPanel(m_window);
    connect(panel, &QFileDialog::finished, this, [this, panel, singlePDF](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            m_sourceURLs.clear();
            m_runActive = false;
            return;
        }
        if (singlePDF) {
            confirmReplaceOrAskAgain(WithPDFExtension(chosen.first()));
            return;
        }
        m_destinationURL = QUrl::fromLocalFile(chosen.first());
        ExportToPDF();
    });
    panel->open();
}

void ExportController::confirmReplaceOrAskAgain(const QString& path) {
    const QFileInfo target(path);
    if (target.exists()) {
        //% "“%1” already exists. Do you want to replace it?"
        const QString title = FormatText(qtTrId("ReplaceFileTitle"), {target.fileName()});
        //% "A file with the same name already exists in the folder. Replacing it will overwrite its current contents."
        const QString message = qtTrId("ReplaceFileMsg");
        //% "Cancel"
        const QString cancel = qtTrId("CancelButtonString");
        //% "Replace"
        const QString replace = qtTrId("ReplaceButtonString");
        // Cancel is the default answer, so Return or Escape never replace a file by accident.
        if (RunAlertSheet(title, message, cancel, replace, QString(), m_window) != 0) {
            showExportPanel(true, target.fileName());
            return;
        }
    }
    m_destinationURL = QUrl::fromLocalFile(path);
    ExportToPDF();
}

// --- the conversion settings ----------------------------------------------------------------------------

bool ExportController::GetConversionSettings(AllToPDFConversionOptions* options) {
    m_runSources = m_sourceURLs;
    options->saveAsSinglePDF = (m_ui->mergeFilesToSinglePDF->isChecked() || m_runSources.size() == 1) ? 1 : 0;
    options->sourceURLs = &m_runSources;
    options->destinationURL = m_destinationURL;
    options->progressCallback = {m_progressReceiver, &ProgressReceiver::reportProgress};
    m_options->fillConversionRecord(options, &m_runWriteOptions, &m_runTextAttributes);
    return true;
}

// --- the run --------------------------------------------------------------------------------------------

void ExportController::setConvertAllToPDFFunction(ConvertAllToPDFFunction function) {
    m_convertAllToPDF = std::move(function);
}

void ExportController::ExportToPDF() {
    // A previous export thread has handed back its run already; it may still be leaving.
    if (m_exportThread.joinable()) m_exportThread.join();
    m_runRecord = AllToPDFConversionOptions();
    m_runFailures.clear();
    setIsConversionCancelled(false);
    m_progressUi->conversionFileNumberStaticText->setText(QString());
    m_progressUi->conversionProgressIndicator->setValue(0);
    m_numOfFilesForConversion = 0;
    m_fileProcessingIndex = 0;
    GetConversionSettings(&m_runRecord);
    m_runRecord.failures = &m_runFailures;
    m_numOfFilesForConversion = m_runSources.size();
    BeginProgressSheet();
    ChangeProgressStatus(ProgressStatusStarted);
    m_exportThreadRunning.store(true);
    m_exportThread = std::thread([this] { runExportThread(); });
}

void ExportController::runExportThread() {
    const ConvertAllToPDFFunction convert = m_convertAllToPDF ? m_convertAllToPDF : ConvertAllToPDFFunction(ConvertAllToPDF);
    const bool result = convert(&m_runRecord);
    qint64 started = 0;  // entries the engine began, by its reports (read after every report was handled)
    RunOnMainThread([this, &started] {
        started = m_fileProcessingIndex;
        ChangeProgressStatus(ProgressStatusFinished);
        EndProgressSheet();
        m_sourceURLs.clear();
    });
    const bool cancelled = isConversionCancelled();
    if (!m_quitting->load() && cancelled) {
        // The engine stops after the entry it is on: every entry it began and did not fail was written. A
        // merged PDF is written only at the end, so a cancelled merge wrote nothing.
        qint64 failed = 0;
        for (const ConversionFailure& failure : m_runFailures) failed += failure.index >= 0 ? 1 : 0;
        const qint64 written = m_runRecord.saveAsSinglePDF != 0 ? 0 : std::max<qint64>(0, started - failed);
        AlertOnCancelledConversion(written, m_numOfFilesForConversion, m_runRecord.saveAsSinglePDF != 0);
    } else if (!m_quitting->load()) {
        if (result) {
            AlertOnSuccessConversion(m_runRecord.saveAsSinglePDF != 0);
        } else {
            AlertOnFailedConversion(m_runFailures);
        }
    }
    RunOnMainThread([this] { finishExportRun(); });
    m_exportThreadRunning.store(false);
}

void ExportController::finishExportRun() {
    m_destinationURL.clear();
    setIsConversionCancelled(false);
    m_runActive = false;
}

void ExportController::releaseExportThread() {
    if (!m_exportThread.joinable()) return;
    setIsConversionCancelled(true);
    // The export thread may wait for the main thread (a report, an alert): keep serving events and answering
    // alerts until it has left, never a plain join.
    while (m_exportThreadRunning.load()) {
        CancelAllOpenAlerts();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    m_exportThread.join();
}
