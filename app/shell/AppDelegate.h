#pragma once
// AppDelegate: the application's one window and the controller of everything in it — the file list, the
// options panel, the toolbar and menus, the add-files batches and the password sheet.
//
// Threads: the object lives on the main thread and every widget and the list are touched only there.
// Add-files batches run on worker threads owned by this object; they hand every change of the list and every
// question to the main thread and wait (RunOnMainThread, or a promise for the password sheet). The destructor
// and the window's close release and join every worker before the widgets go away.
//
// Widget object names equal the outlet names used throughout the code, so tests find controls by name.

#include "SourceEntryBuilder.h"
#include "SourceFileEntry.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Ui {
class MainWindow;
class PasswordSheet;
class ProgressSheet;
class AddPresetDialog;
class AddAccessoryView;
class MergeAccessoryView;
}

class QAction;
class QDialog;
class QToolButton;
class ToolbarButton;
class ProgressHUDView;
class SegmentedControl;
class SourceListModel;

class AppDelegate : public QMainWindow {
    Q_OBJECT
public:
    explicit AppDelegate(QWidget* parent = nullptr);
    ~AppDelegate() override;

    // Start-up work that waits for the window to be shown (the launch-finished handler); called once by main
    // after show(). Builds nothing the list depends on: the file-kind tables are built on first use.
    void applicationDidFinishLaunching();

    // Files handed to the program by the system (command-line arguments, the file manager's open action):
    // appended to the list in the order given, folders walked recursively, on a worker thread.
    void applicationOpenFiles(const QStringList& paths);

    // --- accessors --------------------------------------------------------------------------------------
    QMainWindow* window() { return this; }
    QDialog* exportProgressSheet() const { return m_exportProgressSheet; }
    bool isConversionCancelled() const { return m_isConversionCancelled.load(); }
    void setIsConversionCancelled(bool value) { m_isConversionCancelled.store(value); }
    QWidget* mMaintainDirAccessoryView() const { return m_maintainDirAccessoryView; }
    ProgressHUDView* addSpinView() const { return m_addSpinView; }

    // The listed entries, in list order (main thread).
    const QList<SourceFileEntry>& imageArray() const;
    SourceListModel* listModel() const { return m_listModel; }
    bool sortedBywidthFlag() const { return m_sortedBywidthFlag; }

    // Window variants of related products built from the same code; this application never calls them.
    void SetupTessalyApplicationControls();
    void SetupOrvinetApplicationControls();
    void SetupApplicationControls();

    // --- adding files -----------------------------------------------------------------------------------
    void AddFilesOrFolder();
    // Worker entries of a batch (run on a batch thread).
    void AddUrlsIntoImageListViewViaOpenFiles(const QVariantMap& record);
    void AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive);
    void AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive, qint64 fromIndex);
    void AddUrlsObjIntoArray(const QList<QUrl>& urls, bool recursive, qint64* index);
    // One candidate file: classified, opened for its size or password, and inserted at *index (advanced per
    // inserted entry). Worker thread.
    void InsertObjectIntoArray(const QUrl& url, bool isDir, qint64* index);
    void StartAddSpinning();
    void StopAddSpinning();
    void InitialiseUIControls();
    void ResetUIControls();
    void SelectRowStartingAtRow(qint64 row, qint64 count);
    // Starts a batch on its own thread: the record holds "FileURLs" and optionally "Index".
    void StartAddFilesBatch(const QVariantMap& record);
    // True while a batch is running or waiting for its turn.
    bool isAddingFiles() const { return m_runningBatches.load() > 0; }

    // --- password sheet (main thread unless said) ---------------------------------------------------------
    // Asks the user for the password of fileName, blocking the calling worker until the sheet is answered.
    PasswordSheetAnswer AskForPassword(const QString& fileName, const QString& fieldText);
    void beginPasswordSheet();
    void EndPasswordSheet();
    void PasswordButtonAction(QObject* sender);
    void passwordSheetDidEnd();
    QDialog* passwordDialogOutlet() const { return m_passwordDialog; }

    // --- enabling of commands -------------------------------------------------------------------------
    void SetEnabledDisabledExportItems(bool busy, int status);
    void SetEnabledDisabledRemoveOrRemoveAllItems(bool busy);
    void SetEnabledDisabledMoveUpDownItems(bool busy);

    // The window's forms, for code that works on the controls (options, export) and for tests.
    Ui::MainWindow* ui() const { return m_ui.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void setToolbarImages();
    void connectActions();
    void releaseWorkers();
    void insertEntryOnMainThread(SourceFileEntry entry, qint64* index);

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<Ui::PasswordSheet> m_passwordUi;
    std::unique_ptr<Ui::ProgressSheet> m_progressUi;
    std::unique_ptr<Ui::AddPresetDialog> m_addPresetUi;
    std::unique_ptr<Ui::AddAccessoryView> m_accessoryUi;
    std::unique_ptr<Ui::MergeAccessoryView> m_mergeAccessoryUi;

    QDialog* m_exportProgressSheet = nullptr;
    QDialog* m_passwordDialog = nullptr;
    QDialog* m_addPresetDialog = nullptr;
    QWidget* m_maintainDirAccessoryView = nullptr;
    QWidget* m_mergeFilesAccessoryView = nullptr;
    ProgressHUDView* m_addSpinView = nullptr;
    SourceListModel* m_listModel = nullptr;

    // Toolbar controls and the toolbar entries holding them.
    ToolbarButton* m_addToolbarItem = nullptr;
    ToolbarButton* m_removeToolbarItem = nullptr;
    ToolbarButton* m_removeAllToolbarItem = nullptr;
    SegmentedControl* m_moveSegmentedToolbarItem = nullptr;
    ToolbarButton* m_exportToolbarItem = nullptr;
    ToolbarButton* m_exportAllToolbarItem = nullptr;
    SegmentedControl* m_rotateToolbarItem = nullptr;
    ToolbarButton* m_ratingToolbarItem = nullptr;
    ToolbarButton* m_helpToolbarItem = nullptr;
    QAction* m_removeToolbarItem1 = nullptr;
    QAction* m_removeAllToolbarItem1 = nullptr;
    QAction* m_moveSegmentedToolbarItem1 = nullptr;
    QAction* m_exportToolbarItem1 = nullptr;
    QAction* m_exportAllToolbarItem1 = nullptr;
    QAction* m_rotateToolbarItem1 = nullptr;
    QAction* m_ratingToolbarItemMain = nullptr;
    QAction* m_helpToolbarItemMain = nullptr;

    std::atomic<bool> m_isConversionCancelled{false};
    bool m_sortedBywidthFlag = true;

    // Add-files batches: one at a time under the batch lock; each on its own thread, joined on close.
    std::mutex m_batchLock;
    std::mutex m_workersLock;
    std::vector<std::thread> m_workers;
    std::atomic<int> m_runningBatches{0};
    std::atomic<bool> m_quitting{false};
    bool m_quitFromMenu = false;  // Quit chosen from the menu: the preferences are not written

    // The password sheet's state for the running batch (worker thread), and the hand-over of its answer.
    PasswordBatchState m_passwordState;
    mutable std::mutex m_passwordLock;
    std::shared_ptr<std::promise<PasswordSheetAnswer>> m_passwordPromise;  // guarded by m_passwordLock
    PasswordSheetAnswer m_pendingAnswer;                                   // main thread
    bool m_pendingAnswerSet = false;                                       // main thread
    qint64 m_firstInsertedRow = -1;  // first row the running batch inserted at (written on the main thread)
    qint64 responseCode = -1;                                              // main thread
};
