// AppDelegate: adding files — the Add command's panel, files handed over by the system, and the batches that
// walk folders and insert entries on worker threads.
#include "AppDelegate.h"

#include "AddFilesPanel.h"
#include "FailureListAlert.h"
#include "MainThread.h"
#include "ProgressHUDView.h"
#include "SourceListModel.h"
#include "SourceWalker.h"
#include "ui_AddAccessoryView.h"
#include "ui_MainWindow.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <utility>

// Opens the add panel without blocking and returns at once; the work happens in the finished
// handler. The Recursive key it puts in the record is what later sends the batch down the path
// that honours the checkbox.
void AppDelegate::AddFilesOrFolder() {
    auto* panel = new AddFilesPanel(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    //% "Add Files"
    panel->setWindowTitle(qtTrId("OpenDialogTitle"));
    //% "Add"
    panel->setLabelText(QFileDialog::Accept, qtTrId("OpenDialogButton"));
    panel->setAccessoryView(m_maintainDirAccessoryView);
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        // The accessory view belongs to the window and outlives the panel.
        m_maintainDirAccessoryView->hide();
        m_maintainDirAccessoryView->setParent(this);
        // A cancelled panel or an empty choice starts no batch. The accessory view has been handed
        // back before this return, so it is reclaimed on every outcome.
        if (result != QDialog::Accepted || panel->chosenURLs().isEmpty()) return;
        QVariantMap record;
        record.insert(QStringLiteral("FileURLs"), QVariant::fromValue(panel->chosenURLs()));
        // The insert position is the entry count when the panel closes. New entries therefore go
        // after everything already listed.
        record.insert(QStringLiteral("Index"), qint64(m_listModel->entries().size()));
        record.insert(QStringLiteral("Recursive"), m_accessoryUi->mAddRecursiveCheckBoxButton->isChecked());
        StartAddFilesBatch(record);
    });
    panel->open();
}

// Accepts both file: URLs and plain paths and makes each absolute against the current directory.
// For example, "docs/a.pdf" becomes a path under the working directory. A file: URL that is not
// local is dropped.
void AppDelegate::applicationOpenFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        if (path.startsWith(QLatin1String("file:"))) {
            const QUrl url(path);
            if (url.isLocalFile()) urls.append(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath()));
            continue;
        }
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    if (urls.isEmpty()) return;
    // This record has no Recursive key. StartAddFilesBatch therefore routes it through
    // AddUrlsIntoImageListViewViaOpenFiles, which always descends into folders.
    QVariantMap record;
    record.insert(QStringLiteral("FileURLs"), QVariant::fromValue(urls));
    record.insert(QStringLiteral("Index"), qint64(m_listModel->entries().size()));
    StartAddFilesBatch(record);
}

// The running-batch count is raised before the worker exists and lowered by the worker as its last
// step. The count thus covers the whole life of the thread. Once quitting has been set, no new
// worker is started.
void AppDelegate::StartAddFilesBatch(const QVariantMap& record) {
    if (m_quitting.load()) return;
    m_runningBatches.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_workersLock);
    m_workers.emplace_back([this, record] {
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

// A record without FileURLs adds nothing. Without an Index, the main thread supplies the current
// entry count, so the files are appended.
void AppDelegate::AddUrlsIntoImageListViewViaOpenFiles(const QVariantMap& record) {
    if (!record.contains(QStringLiteral("FileURLs"))) return;
    const QList<QUrl> urls = record.value(QStringLiteral("FileURLs")).value<QList<QUrl>>();
    qint64 index = 0;
    if (record.contains(QStringLiteral("Index")))
        index = record.value(QStringLiteral("Index")).toLongLong();
    else
        RunOnMainThread([&] { index = m_listModel->entries().size(); });
    AddUrlsIntoImageListView(urls, true, index);
}

void AppDelegate::AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive) {
    qint64 index = 0;
    RunOnMainThread([&] { index = m_listModel->entries().size(); });
    AddUrlsIntoImageListView(urls, recursive, index);
}

// Resets the per-batch members that InsertObjectIntoArray fills. index moves forward with each
// insertion. Once the walk ends, the new rows are selected and the refusals are reported.
void AppDelegate::AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive, qint64 fromIndex) {
    // One batch at a time, in the order they get the lock. The main thread never takes it.
    std::lock_guard<std::mutex> batch(m_batchLock);
    if (m_quitting.load()) return;
    RunOnMainThread([this] { StartAddSpinning(); });
    qint64 index = fromIndex;
    // -1 means nothing has been inserted yet. insertEntryOnMainThread records the row of the first
    // insertion.
    m_firstInsertedRow = -1;
    m_addRefusedLines.clear();
    // InsertObjectIntoArray uses this set to report an unsupported file only when the user named
    // it directly.
    m_addTopLevelURLs = QSet<QUrl>(urls.begin(), urls.end());
    AddUrlsObjIntoArray(urls, recursive, &index);
    RunOnMainThread([this] { StopAddSpinning(); });
    // index - fromIndex counts the insertions. For example, starting at 3 and inserting three
    // files leaves index at 6, so three rows are selected.
    if (index > fromIndex && !m_quitting.load()) {
        RunOnMainThread([this, count = index - fromIndex] {
            SelectRowStartingAtRow(m_firstInsertedRow, count);
            ResetUIControls();
        });
    }
    // std::exchange leaves the member empty for the next batch while this one reports its own
    // list.
    const QStringList refused = std::exchange(m_addRefusedLines, {});
    m_addTopLevelURLs.clear();
    if (!refused.isEmpty() && !m_quitting.load()) {
        //% "Some files could not be added."
        const QString title = qtTrId("AddFilesFailedMsg");
        //% "%1 files could not be added:"
        const QString summary = qtTrId("AddFilesFailedCountMsg");
        RunFailureListAlert(title, refused, summary, this);
    }
}

// The password state is cleared on both sides of the walk. This stops a Cancel or an apply-to-all
// answer from one batch from affecting another. The check passed to the walk turns true once the
// sheet was cancelled or the app is quitting.
void AppDelegate::AddUrlsObjIntoArray(const QList<QUrl>& urls, bool recursive, qint64* index) {
    m_passwordState.clear();
    WalkSourceURLs(
        urls, recursive, [this, index](const QUrl& url) { InsertObjectIntoArray(url, false, index); },
        [this] { return m_passwordState.m_CancelPasswordProtectFile || m_quitting.load(); });
    m_passwordState.clear();
}

void AppDelegate::StartAddSpinning() { m_addSpinView->StartAddSpinning(); }

void AppDelegate::StopAddSpinning() { m_addSpinView->StopAddSpinning(); }

// Clamps the start row and the row count to the table. For example, with 10 rows, row 7 and count
// 5, end = min(10, 12) - 1 = 9, so rows 7 to 9 are selected. A count of 0 selects one row. A row
// past the end selects the last row.
void AppDelegate::SelectRowStartingAtRow(qint64 row, qint64 count) {
    QTableView* table = m_ui->imageListTable;
    const qint64 rows = m_listModel->rowCount();
    if (rows == 0) return;
    if (row < 0) row = 0;
    QItemSelectionModel* selection = table->selectionModel();
    if (row >= rows) {
        const QModelIndex last = m_listModel->index(int(rows - 1), 0);
        selection->select(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->scrollTo(last);
        return;
    }
    const qint64 end = std::min(rows, row + std::max<qint64>(count, 1)) - 1;
    const QItemSelection rangeSelection(m_listModel->index(int(row), 0),
                                        m_listModel->index(int(end), m_listModel->columnCount() - 1));
    selection->select(rangeSelection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(m_listModel->index(int(row), 0));
}
