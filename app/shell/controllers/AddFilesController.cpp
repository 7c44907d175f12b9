// AddFilesController: adding files — the Add command's panel, files handed over by the system or dropped on
// the list, and the batches that walk folders and insert entries on worker threads.
#include "AddFilesController.h"

#include "AddFilesPanel.h"
#include "FailureListAlert.h"
#include "FileListController.h"
#include "MainThread.h"
#include "PasswordSheetController.h"
#include "ProgressHUDView.h"
#include "SourceListModel.h"
#include "SourceWalker.h"
#include "ui_AddAccessoryView.h"
#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QThread>

#include <utility>

AddFilesController::AddFilesController(QWidget* window, Ui::MainWindow* ui, FileListController* list,
                                       const std::atomic<bool>* quitting, std::function<void()> resetCommands)
    : m_window(window),
      m_list(list),
      m_quitting(quitting),
      m_resetCommands(std::move(resetCommands)),
      m_passwordSheet(std::make_unique<PasswordSheetController>(window, quitting)),
      m_accessoryUi(std::make_unique<Ui::AddAccessoryView>()) {
    // The accessory view is parented to the window and kept hidden. Each Add panel borrows it, and
    // the panel's finished handler hands it back.
    m_maintainDirAccessoryView = new QWidget(window);
    m_accessoryUi->setupUi(m_maintainDirAccessoryView);
    m_maintainDirAccessoryView->hide();
    // The adding-files overlay covers the list while a batch runs.
    m_addSpinView = new ProgressHUDView(ui->listTableView);
    m_addSpinView->setObjectName(QStringLiteral("addSpinView"));
    m_addSpinView->setCoveredWidget(ui->listTableView);
    m_addSpinView->hide();
}

AddFilesController::~AddFilesController() = default;

void AddFilesController::connectAddActions() {
    // The record has no "Recursive" key, so StartAddFilesBatch sends it through
    // AddUrlsIntoImageListViewViaOpenFiles, which inserts at the dropped row.
    connect(m_list->listModel(), &SourceListModel::filesDropped, this, [this](const QList<QUrl>& urls, qint64 row) {
        // Dropped folders are walked recursively.
        QVariantMap record;
        record.insert(QStringLiteral("FileURLs"), QVariant::fromValue(urls));
        record.insert(QStringLiteral("Index"), row);
        StartAddFilesBatch(record);
    });
}

void AddFilesController::releaseBatches() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        // The threads are moved out under the lock, so the lock is not held during the long wait
        // below.
        workers.swap(m_workers);
    }
    // A worker may be waiting for the main thread (a hand-over or the sheet): keep serving events while
    // waiting for it, never a plain join.
    for (std::thread& worker : workers) {
        // The first worker waits here until the shared count of running batches reaches zero. Each
        // later worker then goes straight to join. Each pass serves events for up to 10 ms,
        // answers any shown password sheet so a blocked worker returns, and sleeps 2 ms.
        while (m_runningBatches.load() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_passwordSheet->cancelShownSheet();
            QThread::msleep(2);
        }
        if (worker.joinable()) worker.join();
    }
}

void AddFilesController::AddFilesOrFolder() {
    auto* panel = new AddFilesPanel(m_window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    //% "Add Files"
    panel->setWindowTitle(qtTrId("OpenDialogTitle"));
    //% "Add"
    panel->setLabelText(QFileDialog::Accept, qtTrId("OpenDialogButton"));
    panel->setAccessoryView(m_maintainDirAccessoryView);
    // open() returns at once, and everything happens in this handler. The panel deletes itself on
    // close.
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        // The accessory view belongs to the window and outlives the panel.
        m_maintainDirAccessoryView->hide();
        m_maintainDirAccessoryView->setParent(m_window);
        // The view is given back before the early return, so a cancelled panel does not take the
        // shared accessory view with it when it is deleted.
        if (result != QDialog::Accepted || panel->chosenURLs().isEmpty()) return;
        QVariantMap record;
        record.insert(QStringLiteral("FileURLs"), QVariant::fromValue(panel->chosenURLs()));
        // The index is the current entry count, so the batch is appended. The "Recursive" key,
        // present here, sends the batch directly to AddUrlsIntoImageListView.
        record.insert(QStringLiteral("Index"), qint64(m_list->listModel()->entries().size()));
        record.insert(QStringLiteral("Recursive"), m_accessoryUi->mAddRecursiveCheckBoxButton->isChecked());
        StartAddFilesBatch(record);
    });
    panel->open();
}

void AddFilesController::applicationOpenFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        // Strings starting with "file:" are parsed as URLs, and any that are not local files are
        // skipped. Other strings are taken as paths and made absolute against the current
        // directory.
        if (path.startsWith(QLatin1String("file:"))) {
            const QUrl url(path);
            if (url.isLocalFile()) urls.append(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath()));
            continue;
        }
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    if (urls.isEmpty()) return;
    QVariantMap record;
    record.insert(QStringLiteral("FileURLs"), QVariant::fromValue(urls));
    record.insert(QStringLiteral("Index"), qint64(m_list->listModel()->entries().size()));
    StartAddFilesBatch(record);
}

void AddFilesController::StartAddFilesBatch(const QVariantMap& record) {
    if (m_quitting->load()) return;
    // The count rises before the thread exists, so isAddingFiles and releaseBatches see the batch
    // at once. The worker lowers it when it ends, even if the batch returned early.
    m_runningBatches.fetch_add(1);
    // Holding this lock while adding keeps the vector from changing under releaseBatches' swap.
    std::lock_guard<std::mutex> lock(m_workersLock);
    m_workers.emplace_back([this, record] {
        // The record's keys choose the path. With "Recursive", its "Index" is used as given.
        // Without it, the folders are walked recursively.
        if (record.contains(QStringLiteral("Recursive"))) {
            const QList<QUrl> urls = record.value(QStringLiteral("FileURLs")).value<QList<QUrl>>();
            AddUrlsIntoImageListView(urls, record.value(QStringLiteral("Recursive")).toBool(),
                                     record.value(QStringLiteral("Index")).toLongLong());
        } else {
            AddUrlsIntoImageListViewViaOpenFiles(record);
        }
        m_runningBatches.fetch_sub(1);
    });
}

void AddFilesController::AddUrlsIntoImageListViewViaOpenFiles(const QVariantMap& record) {
    if (!record.contains(QStringLiteral("FileURLs"))) return;
    const QList<QUrl> urls = record.value(QStringLiteral("FileURLs")).value<QList<QUrl>>();
    qint64 index = 0;
    // Without "Index", the main thread is asked for the entry count at the moment this worker
    // runs, so the files are appended after everything already listed.
    if (record.contains(QStringLiteral("Index")))
        index = record.value(QStringLiteral("Index")).toLongLong();
    else
        RunOnMainThread([&] { index = m_list->listModel()->entries().size(); });
    AddUrlsIntoImageListView(urls, true, index);
}

void AddFilesController::AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive) {
    qint64 index = 0;
    RunOnMainThread([&] { index = m_list->listModel()->entries().size(); });
    AddUrlsIntoImageListView(urls, recursive, index);
}

void AddFilesController::AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive, qint64 fromIndex) {
    // One batch at a time, in the order they get the lock. The main thread never takes it.
    std::lock_guard<std::mutex> batch(m_batchLock);
    if (m_quitting->load()) return;
    RunOnMainThread([this] { StartAddSpinning(); });
    // The index advances once for each inserted entry. Starting at 5 with three files inserted, it
    // ends at 8, and rows are selected from m_firstInsertedRow with a count of 3.
    qint64 index = fromIndex;
    // These members are shared by every batch and reset here. The batch lock keeps each batch's
    // values its own.
    m_firstInsertedRow = -1;
    m_addRefusedLines.clear();
    m_addTopLevelURLs = QSet<QUrl>(urls.begin(), urls.end());
    AddUrlsObjIntoArray(urls, recursive, &index);
    RunOnMainThread([this] { StopAddSpinning(); });
    if (index > fromIndex && !m_quitting->load()) {
        RunOnMainThread([this, count = index - fromIndex] {
            m_list->SelectRowStartingAtRow(m_firstInsertedRow, count);
            m_resetCommands();
        });
    }
    // exchange takes the collected lines and leaves the member empty for the next batch.
    const QStringList refused = std::exchange(m_addRefusedLines, {});
    m_addTopLevelURLs.clear();
    if (!refused.isEmpty() && !m_quitting->load()) {
        //% "Some files could not be added."
        const QString title = qtTrId("AddFilesFailedMsg");
        //% "%1 files could not be added:"
        const QString summary = qtTrId("AddFilesFailedCountMsg");
        RunFailureListAlert(title, refused, summary, m_window);
    }
}

void AddFilesController::AddUrlsObjIntoArray(const QList<QUrl>& urls, bool recursive, qint64* index) {
    // Password answers are cleared before and after the walk, so one batch's cancel or
    // wrong-password state never reaches the next.
    m_passwordState.clear();
    WalkSourceURLs(
        urls, recursive, [this, index](const QUrl& url) { InsertObjectIntoArray(url, false, index); },
        [this] { return m_passwordState.m_CancelPasswordProtectFile || m_quitting->load(); });
    m_passwordState.clear();
}

PasswordSheetAnswer AddFilesController::AskForPassword(const QString& fileName, const QString& fieldText) {
    // This worker's own batch state.
    return m_passwordSheet->AskForPassword(fileName, fieldText, m_passwordState.m_wrongPasswordGiven);
}

void AddFilesController::StartAddSpinning() { m_addSpinView->StartAddSpinning(); }

void AddFilesController::StopAddSpinning() { m_addSpinView->StopAddSpinning(); }

void AddFilesController::InsertObjectIntoArray(const QUrl& url, bool isDir, qint64* index) {
    Q_UNUSED(isDir);
    // The sort indicator is cleared on the main thread for every candidate, whether it is refused
    // or inserted.
    auto clearSortIndicator = [this] { m_list->clearSortIndicator(); };
    SourceFileRefusal refusal;
    std::optional<SourceFileEntry> entry = MakeSourceFileEntry(
        url, m_passwordState,
        [this](const QString& fileName, const QString& fieldText) { return AskForPassword(fileName, fieldText); },
        SourceClassifier(), &refusal);
    if (!entry) {
        // Files the user named are reported whatever the reason; inside a folder only those of a kind that
        // should have been listed.
        const bool named = m_addTopLevelURLs.contains(url);
        // Problems are always reported. Unsupported files are reported only when the user named
        // them, and any other refusal kind is never reported.
        if (refusal.kind == SourceFileRefusal::Problem ||
            (refusal.kind == SourceFileRefusal::Unsupported && named))
            m_addRefusedLines << FailureLine(url.isLocalFile() ? url.toLocalFile() : url.toString(), refusal.reason);
        RunOnMainThread(clearSortIndicator);
        return;
    }
    // Capturing by reference is valid because RunOnMainThread waits until the lambda has run.
    RunOnMainThread([&] {
        clearSortIndicator();
        insertEntryOnMainThread(std::move(*entry), index);
    });
}

void AddFilesController::insertEntryOnMainThread(SourceFileEntry entry, qint64* index) {
    // Icons are made here: pixmaps belong to the main thread.
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(entry.filePath.toLocalFile()));
    // A null icon leaves the entry's own icon in place. Otherwise the icon is fixed to a 42×42
    // pixmap.
    if (!icon.isNull()) entry.icon = QIcon(icon.pixmap(42, 42));
    // The next entry goes right after the row the model reports, not after *index. For example, a
    // row of 5 makes the next index 6.
    const qint64 row = m_list->listModel()->insertEntry(*index, entry);
    // Only the batch's first inserted row is kept, and it is used as the start of the selection.
    if (m_firstInsertedRow < 0) m_firstInsertedRow = row;
    *index = row + 1;
}
