#pragma once
// AddFilesController: adding files to the list — the Add command's panel, files handed over by the system
// or dropped on the list, and the batches that walk folders and insert entries on worker threads, asking for
// passwords through the password sheet.
//
// Owns: the batch threads (one batch at a time under the batch lock, each on its own thread), the password
// sheet (PasswordSheetController), the Add panel's accessory view and the adding-files overlay on the list.
// Threads: the object lives on the main thread; a batch's worker hands every change of the list and every
// question to the main thread and waits (RunOnMainThread, or the password sheet's promise).
// Lifetime: made by the window after the FileListController it inserts into; the window releases and joins
// every batch (releaseBatches) before the controllers and widgets go away.

#include "SourceEntryBuilder.h"
#include "SourceFileEntry.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Ui {
class MainWindow;
class AddAccessoryView;
}

class QWidget;
class FileListController;
class PasswordSheetController;
class ProgressHUDView;

class AddFilesController : public QObject {
public:
    // quitting: set when the window closes; resetCommands re-enables the window's commands.
    AddFilesController(QWidget* window, Ui::MainWindow* ui, FileListController* list,
                       const std::atomic<bool>* quitting, std::function<void()> resetCommands);
    ~AddFilesController() override;

    void connectAddActions();

    // The Add command: the file panel, then a batch of the chosen files (recursively when asked).
    void AddFilesOrFolder();
    // Files handed to the program by the system: appended in the order given, folders walked recursively.
    void applicationOpenFiles(const QStringList& paths);
    // Starts a batch on its own thread: the record holds "FileURLs" and optionally "Index", "Recursive".
    void StartAddFilesBatch(const QVariantMap& record);
    // True while a batch is running or waiting for its turn.
    bool isAddingFiles() const { return m_runningBatches.load() > 0; }

    // Worker entries of a batch (run on a batch thread).
    void AddUrlsIntoImageListViewViaOpenFiles(const QVariantMap& record);
    void AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive);
    void AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive, qint64 fromIndex);
    void AddUrlsObjIntoArray(const QList<QUrl>& urls, bool recursive, qint64* index);
    // One candidate file: classified, opened for its size or password, and inserted at *index (advanced per
    // inserted entry). Worker thread.
    void InsertObjectIntoArray(const QUrl& url, bool isDir, qint64* index);

    // Asks for the password of fileName on the password sheet, with the wrong-password line when the running
    // batch's last answer did not open its file. Worker thread; blocks until the sheet is answered.
    PasswordSheetAnswer AskForPassword(const QString& fileName, const QString& fieldText);

    void StartAddSpinning();
    void StopAddSpinning();
    ProgressHUDView* addSpinView() const { return m_addSpinView; }
    QWidget* mMaintainDirAccessoryView() const { return m_maintainDirAccessoryView; }
    PasswordSheetController* passwordSheet() const { return m_passwordSheet.get(); }

    // The window is closing (quitting is set): answers the password sheet and waits for every batch while
    // serving the main thread's events, so a batch waiting for it can finish. Main thread.
    void releaseBatches();

private:
    void insertEntryOnMainThread(SourceFileEntry entry, qint64* index);

    QWidget* m_window;
    FileListController* m_list;
    const std::atomic<bool>* m_quitting;
    std::function<void()> m_resetCommands;
    std::unique_ptr<PasswordSheetController> m_passwordSheet;
    std::unique_ptr<Ui::AddAccessoryView> m_accessoryUi;
    QWidget* m_maintainDirAccessoryView = nullptr;
    ProgressHUDView* m_addSpinView = nullptr;

    std::mutex m_batchLock;
    std::mutex m_workersLock;
    std::vector<std::thread> m_workers;  // guarded by m_workersLock; joined by releaseBatches
    std::atomic<int> m_runningBatches{0};

    // The running batch's state (worker thread, under the batch lock): the password answers so far, the files
    // that could not be listed ("PATH: REASON", shown in one alert at its end) and the URLs it was given (a
    // file inside a given folder that is simply of another type is not reported).
    PasswordBatchState m_passwordState;
    QStringList m_addRefusedLines;
    QSet<QUrl> m_addTopLevelURLs;
    qint64 m_firstInsertedRow = -1;  // first row the running batch inserted at (written on the main thread)
};
