// AppDelegate: the commands that edit the source list (remove, select all, move, rotate), the reveal on
// double-click, the accessors that hand entries to an export, and the table's sorting, dropping and PDF
// refresh. Main thread throughout: the list changes only there, so none of this needs a lock; an add-files
// batch running meanwhile inserts at its own index, clamped to the list's end.
#include "AppDelegate.h"

#include "FileReveal.h"
#include "MacAppStoreRating.h"
#include "MainThread.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "SegmentedControl.h"
#include "SourceListModel.h"
#include "SourceListOrdering.h"
#include "SourceListView.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"

#include <QItemSelectionModel>
#include <QSet>

void AppDelegate::connectListCommands() {
    connect(m_ui->removeMenuItem, &QAction::triggered, this, [this] { Remove(); });
    connect(m_ui->removeAllMenuItem, &QAction::triggered, this, [this] { RemoveAll(); });
    connect(m_ui->selectAllMenuItem, &QAction::triggered, this, [this] { SelectAll(); });
    connect(m_ui->moveTopMenuItem, &QAction::triggered, this, [this] { MoveTop(); });
    connect(m_ui->moveUpMenuItem, &QAction::triggered, this, [this] { MoveUp(); });
    connect(m_ui->moveDownMenuItem, &QAction::triggered, this, [this] { MoveDown(); });
    connect(m_ui->moveBottomMenuItem, &QAction::triggered, this, [this] { MoveBottom(); });
    connect(m_ui->rotateLeftMenuItem, &QAction::triggered, this, [this] { RotateLeft(); });
    connect(m_ui->rotateRightMenuItem, &QAction::triggered, this, [this] { RotateRight(); });

    SourceListView* table = m_ui->imageListTable;
    connect(table, &QAbstractItemView::doubleClicked, this, [this] { ImageListViewDoubleClick(); });
    connect(table, &SourceListView::sortDescriptorsDidChange, this,
            [this](const QString& key, bool ascending) { sortDescriptorsDidChange(key, ascending); });
    connect(m_listModel, &SourceListModel::rowsDropped, this, [this](int first, int count) {
        QList<int> block;
        for (int i = 0; i < count; ++i) block.append(first + i);
        selectListRows(block);
    });
    connect(m_listModel, &SourceListModel::filesDropped, this, [this](const QList<QUrl>& urls, qint64 row) {
        // Dropped folders are walked recursively.
        QVariantMap record;
        record.insert(QStringLiteral("FileURLs"), QVariant::fromValue(urls));
        record.insert(QStringLiteral("Index"), row);
        StartAddFilesBatch(record);
    });
}

// --- selection helpers -------------------------------------------------------------------------------------

QList<int> AppDelegate::selectedListRows() const {
    QList<int> rows;
    if (QItemSelectionModel* selection = m_ui->imageListTable->selectionModel())
        for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
    return NormalizedRows(rows, m_listModel->rowCount());
}

void AppDelegate::selectListRows(const QList<int>& rows) {
    QItemSelection wanted;
    const int lastColumn = m_listModel->columnCount() - 1;
    for (int row : NormalizedRows(rows, m_listModel->rowCount()))
        wanted.select(m_listModel->index(row, 0), m_listModel->index(row, lastColumn));
    m_ui->imageListTable->selectionModel()->select(wanted,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AppDelegate::applyListRearrangement(const ListRearrangement& rearranged, int scrollRow) {
    m_listModel->rearrange(rearranged.entries);
    selectListRows(rearranged.selection);
    if (scrollRow >= 0) m_ui->imageListTable->scrollTo(m_listModel->index(scrollRow, 0));
    ResetUIControls();
}

// --- the commands --------------------------------------------------------------------------------------------

void AppDelegate::Remove() {
    const QList<int> rows = selectedListRows();
    // With nothing selected nothing goes; the row at the first removed position (or the last row) is
    // selected afterwards.
    const qint64 first = rows.isEmpty() ? m_listModel->rowCount() : rows.first();
    m_listModel->removeRowsAt(rows);
    if (m_listModel->rowCount() > 0) SelectRowStartingAtRow(first, 1);
    ResetUIControls();
}

void AppDelegate::RemoveAll() {
    m_listModel->removeAll();
    ResetUIControls();
}

void AppDelegate::SelectAll() {
    m_ui->imageListTable->selectAll();
    ResetUIControls();
}

void AppDelegate::Move(int segment) {
    switch (segment) {
    case 0: MoveTop(); break;
    case 1: MoveUp(); break;
    case 2: MoveDown(); break;
    case 3: MoveBottom(); break;
    default: break;
    }
}

void AppDelegate::Rotate(int segment) {
    if (segment == 0) RotateLeft();
    else if (segment == 1) RotateRight();
}

void AppDelegate::MoveTop() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty()) return;
    applyListRearrangement(MoveRowsToTop(m_listModel->entries(), rows), 0);
}

void AppDelegate::MoveBottom() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty()) return;
    applyListRearrangement(MoveRowsToBottom(m_listModel->entries(), rows), m_listModel->rowCount() - 1);
}

void AppDelegate::MoveUp() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty() || rows.first() == 0) return;
    const ListRearrangement moved = MoveRowsUp(m_listModel->entries(), rows);
    applyListRearrangement(moved, moved.selection.first());
}

void AppDelegate::MoveDown() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty() || rows.last() == m_listModel->rowCount() - 1) return;
    const ListRearrangement moved = MoveRowsDown(m_listModel->entries(), rows);
    applyListRearrangement(moved, moved.selection.last());
}

namespace {

// Turns the selected images and PDFs one step; documents have no angle and stay as they are. Only the
// angle cells of the turned rows are redrawn, and the commands' states do not change.
void RotateSelected(SourceListModel* model, const QList<int>& rows, int (*step)(int)) {
    const int angleColumn = SourceListModel::columnForIdentifier(QStringLiteral("Angle"));
    for (int row : rows) {
        SourceFileEntry entry = model->entries().at(row);
        if (!entry.angle) continue;
        entry.angle = step(*entry.angle);
        model->replaceEntry(row, entry, {angleColumn});
    }
}

}  // namespace

void AppDelegate::RotateLeft() { RotateSelected(m_listModel, selectedListRows(), &RotatedLeft); }

void AppDelegate::RotateRight() { RotateSelected(m_listModel, selectedListRows(), &RotatedRight); }

void AppDelegate::ImageListViewDoubleClick() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty()) return;
    // The row the user is on (the one just double-clicked) when it is selected, else the last selected one.
    const QModelIndex current = m_ui->imageListTable->currentIndex();
    const int row = (current.isValid() && rows.contains(current.row())) ? current.row() : rows.last();
    RevealFileInFileManager(m_listModel->entries().at(row).filePath);
}

// --- accessors ---------------------------------------------------------------------------------------------

QList<SourceFileEntry> AppDelegate::GetSelectedItems() const {
    QList<SourceFileEntry> items;
    for (int row : selectedListRows()) items.append(m_listModel->entries().at(row));
    return items;
}

QList<SourceFileEntry> AppDelegate::GetAllItems() const { return m_listModel->entries(); }

QUrl AppDelegate::GetPathAtIndexImageList(qint64 index) const {
    if (index < 0 || index >= m_listModel->entries().size()) return {};
    return m_listModel->entries().at(index).filePath;
}

// --- sorting -------------------------------------------------------------------------------------------------

void AppDelegate::initSortDescriptor() {
    m_sortedBywidthFlag = true;
    SourceListView* table = m_ui->imageListTable;
    for (const char* identifier : {"FilePath", "Kind", "Angle", "Size"})
        table->setSortDescriptorPrototype(QLatin1String(identifier));
}

void AppDelegate::sortDescriptorsDidChange(const QString& key, bool ascending) {
    if (key.isEmpty()) return;
    // The size column alternates between widths and heights: each descending sort hands over to the other
    // dimension, so four clicks give width up, width down, height up, height down.
    const bool byWidth = m_sortedBywidthFlag;
    if (key == QLatin1String("Size") && !ascending) m_sortedBywidthFlag = !m_sortedBywidthFlag;
    // The selection follows the files, not the row numbers: a command after the sort acts on the files the
    // user chose.
    QSet<quint64> selectedIds;
    for (int row : selectedListRows()) selectedIds.insert(m_listModel->entries().at(row).entryId);
    if (!m_listModel->sortByKey(key, ascending, byWidth)) return;
    QList<int> rows;
    for (int row = 0; row < m_listModel->rowCount(); ++row)
        if (selectedIds.contains(m_listModel->entries().at(row).entryId)) rows.append(row);
    selectListRows(rows);
    if (!rows.isEmpty()) m_ui->imageListTable->scrollTo(m_listModel->index(rows.first(), 0));
}

// --- refreshing PDF entries ---------------------------------------------------------------------------------

bool AppDelegate::resetPDFFileDataForURL(const QUrl& url) {
    bool matched = false;
    for (int row = 0; row < m_listModel->rowCount(); ++row) {
        SourceFileEntry entry = m_listModel->entries().at(row);
        if (!URLComparision::isEqualToURL(entry.filePath, url)) continue;
        matched = true;
        if (std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(url)) {
            // The password the export would protect its output with.
            std::optional<QString> password;
            if (m_ui->openPasswordCheckBox->isChecked())
                password = m_ui->openPasswordTextField->text();
            else if (m_ui->restrictPasswordCheckBox->isChecked())
                password = m_ui->restrictPasswordTextField->text();
            // Only a password that opens the file is kept: the export unlocks the entry with it.
            if (password && document->unlockWithPassword(*password)) entry.password = *password;
            entry.pageCount = document->pageCount();
            entry.angle = 0;
            m_listModel->replaceEntry(row, entry, {});
        }
        RunOnMainThread([this, row] { reloadTableListOnMainThread({row}); });
    }
    return matched;
}

void AppDelegate::reloadTableListOnMainThread(const QList<int>& rows) { m_listModel->reloadRows(rows); }

// --- menu validation -----------------------------------------------------------------------------------------

bool AppDelegate::validateMenuItem(const QAction* item) const {
    if (item == m_ui->addImageMenuItem) return m_addToolbarItem->isEnabled();
    if (item == m_ui->exportMenuItem || item == m_ui->exportAllMenuItem) return m_ui->exportButton->isEnabled();
    if (item == m_ui->selectAllMenuItem || item == m_ui->removeMenuItem || item == m_ui->removeAllMenuItem ||
        item == m_ui->rotateLeftMenuItem || item == m_ui->rotateRightMenuItem)
        return m_removeToolbarItem->isEnabled();
    if (item == m_ui->moveUpMenuItem || item == m_ui->moveTopMenuItem)
        return m_moveSegmentedToolbarItem->segmentButton(1)->isEnabled();
    if (item == m_ui->moveDownMenuItem || item == m_ui->moveBottomMenuItem)
        return m_moveSegmentedToolbarItem->segmentButton(2)->isEnabled();
    // The rating command is offered only where a store is configured.
    if (item == m_ui->ratingMenuItem) return m_rateApplicationObject && m_rateApplicationObject->hasStoreAddress();
    return true;
}
