#pragma once
// ExportController: the export commands (Export, Export All), the destination panels, the run's record, the
// export thread that calls the engine, the progress sheet, and the alerts at the end of a run.
//
// Owns: the progress sheet and its form (window-modal children of the window), the merge accessory view,
// the progress receiver handed to the engine, the run's record and everything it points to, and the export
// thread. One export runs at a time (isExportRunning).
// Threads: the object lives on the main thread; the commands, the panels and the record are made there. The
// export thread runs only the engine and the end of the run, handing every change of the window to the main
// thread and waiting for it; the engine's progress reports reach the sheet on the main thread.
// Lifetime: made by the window after the OptionsController and FileListController it reads; the window
// releases the export thread (releaseExportThread) before the controllers and widgets go away.

#include "ConversionOptions.h"
#include "ExportProgressReceiver.h"
#include "SourceFileEntry.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Ui {
class MainWindow;
class ProgressSheet;
class MergeAccessoryView;
}

class QDialog;
class QWidget;
class FileListController;
class OptionsController;

class ExportController : public QObject {
public:
    // quitting: set when the window closes; a run ending then shows no alert.
    ExportController(QWidget* window, Ui::MainWindow* ui, OptionsController* options, FileListController* list,
                     const std::atomic<bool>* quitting);
    ~ExportController() override;

    void connectExportActions();
    Ui::ProgressSheet* progressUi() const { return m_progressUi.get(); }
    QDialog* exportProgressSheet() const { return m_exportProgressSheet; }

    // The export commands (main thread): check the options, take the selected (Export) or all (ExportAll)
    // entries and ask for the destination. Refused silently while an export runs.
    void Export(QObject* sender);
    void ExportAll(QObject* sender);
    // Shows the destination panel for the taken entries; its confirmation starts the export.
    void Export();
    // Fills a zeroed record for the run: the taken entries, the destination, the progress receiver and the
    // options panel's settings. The record points into this object's run state, valid until the next call.
    bool GetConversionSettings(AllToPDFConversionOptions* options);
    // Opens the progress sheet and runs the export of the taken entries on the export thread.
    void ExportToPDF();

    // The progress sheet (main thread).
    void BeginProgressSheet();
    void ChangeProgressStatus(int status);
    void EndProgressSheet();
    void cancelConversion();
    bool isConversionCancelled() const { return m_isConversionCancelled.load(); }
    void setIsConversionCancelled(bool value) { m_isConversionCancelled.store(value); }

    // The end of a run, on any thread (the export thread waits for the answers).
    void AlertOnSuccessConversion(bool singleFile);
    void AlertOnFailedConversion(const ConversionFailures& failures);
    void AlertOnCancelledConversion(qint64 written, qint64 total, bool singleFile);

    bool isExportRunning() const { return m_runActive; }
    QList<QVariantMap> sourceURLs() const { return m_sourceURLs; }
    QUrl destinationURL() const { return m_destinationURL; }
    qint64 numOfFilesForConversion() const { return m_numOfFilesForConversion; }
    qint64 fileProcessingIndex() const { return m_fileProcessingIndex; }
    QObject* progressReceiver() const { return m_progressReceiver; }

    // Seams: the engine entry an export calls and the desktop notification it posts.
    using ConvertAllToPDFFunction = std::function<bool(const AllToPDFConversionOptions*)>;
    void setConvertAllToPDFFunction(ConvertAllToPDFFunction function);
    using UserNotificationFunction = std::function<void(const QString& title, const QString& text)>;
    void setUserNotificationFunction(UserNotificationFunction function);

    // The window is closing (quitting is set): cancels the run and waits for the export thread while serving
    // the main thread's events and answering its alerts. Main thread.
    void releaseExportThread();

private:
    // The export commands' common path: refused while a run is active or the options fail their check; then
    // takes the entries and asks for the destination.
    void exportEntries(const std::function<QList<SourceFileEntry>()>& takeEntries);
    void showExportPanel(bool singlePDF, const QString& proposedName);
    void confirmReplaceOrAskAgain(const QString& path);
    void runExportThread();
    void finishExportRun();

    QWidget* m_window;
    Ui::MainWindow* m_ui;
    OptionsController* m_options;
    FileListController* m_list;
    const std::atomic<bool>* m_quitting;
    std::unique_ptr<Ui::ProgressSheet> m_progressUi;
    std::unique_ptr<Ui::MergeAccessoryView> m_mergeAccessoryUi;
    QDialog* m_exportProgressSheet = nullptr;
    QWidget* m_mergeFilesAccessoryView = nullptr;
    ExportProgressReceiver* m_progressReceiver = nullptr;
    std::atomic<bool> m_isConversionCancelled{false};

    // One run at a time: set when an export command has passed the checks, cleared when the panel is
    // cancelled or the run (completion alert included) has ended.
    bool m_runActive = false;
    QList<QVariantMap> m_sourceURLs;           // main thread; handed to the run's record
    QUrl m_destinationURL;                     // main thread
    qint64 m_numOfFilesForConversion = 0;      // main thread
    qint64 m_fileProcessingIndex = 0;          // main thread
    int m_progressValueBeforeSaving = 0;       // main thread
    // The run's record and what it points to; written on the main thread before the export thread starts
    // and read by it until it ends.
    AllToPDFConversionOptions m_runRecord;
    QList<QVariantMap> m_runSources;
    PDFWriteOptions m_runWriteOptions;
    TextAttributes m_runTextAttributes;
    ConversionFailures m_runFailures;
    std::thread m_exportThread;
    std::atomic<bool> m_exportThreadRunning{false};
    ConvertAllToPDFFunction m_convertAllToPDF;
    UserNotificationFunction m_postUserNotification;
};
