// FileListController: the commands that edit the source list (remove, select all, move, rotate), the reveal
// on double-click, the accessors that hand entries to an export, and the table's sorting, dropping and PDF
// refresh. Main thread throughout.
#include "FileListController.h"

#include "FileReveal.h"
#include "MainThread.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "SourceListModel.h"
#include "SourceListOrdering.h"
#include "SourceListView.h"
#include "SourcePathDelegate.h"
#include "VerticallyCenteredTextFieldCell.h"
#include "ui_MainWindow.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QSet>

#include <algorithm>

// The model is parented to the window, not to this controller, so the window's lifetime governs
// it; resetCommands is called after each edit that can change what the commands may do.
FileListController::FileListController(QWidget* window, Ui::MainWindow* ui, std::function<void()> resetCommands)
    : m_ui(ui), m_resetCommands(std::move(resetCommands)), m_listModel(new SourceListModel(window)) {}

const QList<SourceFileEntry>& FileListController::entries() const { return m_listModel->entries(); }

// The model must be set before the header is configured, since the header's sections come from the
// model's columns.
void FileListController::initTable() {
    QTableView* table = m_ui->imageListTable;
    table->setModel(m_listModel);
    table->setItemDelegate(new VerticallyCenteredTextFieldCell(table));
    // A long path shows the file's name and a shortened folder on one line; the tooltip has it all.
    table->setItemDelegateForColumn(SourceListModel::FilePathColumn, new SourcePathDelegate(table));
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(46);
    table->setIconSize(QSize(42, 42));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(SourceListModel::FilePathColumn, QHeaderView::Stretch);
    header->resizeSection(SourceListModel::IndexColumn, 44);
    header->resizeSection(SourceListModel::IconColumn, 50);
    header->resizeSection(SourceListModel::AngleColumn, 60);
    header->resizeSection(SourceListModel::SizeColumn, 110);
    header->resizeSection(SourceListModel::KindColumn, 190);
    header->resizeSection(SourceListModel::PageCountColumn, 90);
    header->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow, so the list starts in the order the files were added.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    initSortDescriptor();
}

void FileListController::connectListCommands() {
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
    // A drop of count rows at first selects the whole dropped block: first=2, count=3 selects rows
    // 2, 3 and 4.
    connect(m_listModel, &SourceListModel::rowsDropped, this, [this](int first, int count) {
        QList<int> block;
        for (int i = 0; i < count; ++i) block.append(first + i);
        selectListRows(block);
    });
}

// --- selection helpers -------------------------------------------------------------------------------------

QList<int> FileListController::selectedListRows() const {
    QList<int> rows;
    if (QItemSelectionModel* selection = m_ui->imageListTable->selectionModel())
        for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
    // Rows come from selectedRows(), which has no fixed order, so they pass through NormalizedRows
    // against the current row count; callers use first() and last() of the result.
    return NormalizedRows(rows, m_listModel->rowCount());
}

void FileListController::selectListRows(const QList<int>& rows) {
    QItemSelection wanted;
    const int lastColumn = m_listModel->columnCount() - 1;
    // Each row is selected across all columns, from 0 to the last, so the whole line is
    // highlighted; ClearAndSelect drops any earlier selection.
    for (int row : NormalizedRows(rows, m_listModel->rowCount()))
        wanted.select(m_listModel->index(row, 0), m_listModel->index(row, lastColumn));
    m_ui->imageListTable->selectionModel()->select(wanted,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The order matters: the model is rearranged first, then the new selection is set on the new rows,
// and only then are the commands reset, so their states are judged on the selection after the
// move. A negative scrollRow skips scrolling.
void FileListController::applyListRearrangement(const ListRearrangement& rearranged, int scrollRow) {
    m_listModel->rearrange(rearranged.entries);
    selectListRows(rearranged.selection);
    if (scrollRow >= 0) m_ui->imageListTable->scrollTo(m_listModel->index(scrollRow, 0));
    m_resetCommands();
}

// --- the commands --------------------------------------------------------------------------------------------

void FileListController::Remove() {
    const QList<int> rows = selectedListRows();
    // With nothing selected nothing goes; the row at the first removed position (or the last row) is
    // selected afterwards.
    const qint64 first = rows.isEmpty() ? m_listModel->rowCount() : rows.first();
    m_listModel->removeRowsAt(rows);
    if (m_listModel->rowCount() > 0) SelectRowStartingAtRow(first, 1);
    m_resetCommands();
}

void FileListController::RemoveAll() {
    m_listModel->removeAll();
    m_resetCommands();
}

void FileListController::SelectAll() {
    m_ui->imageListTable->selectAll();
    m_resetCommands();
}

// segment indexes a four-part control: 0 top, 1 up, 2 down, 3 bottom; any other value does
// nothing.
void FileListController::Move(int segment) {
    switch (segment) {
    case 0: MoveTop(); break;
    case 1: MoveUp(); break;
    case 2: MoveDown(); break;
    case 3: MoveBottom(); break;
    default: break;
    }
}

void FileListController::Rotate(int segment) {
    if (segment == 0) RotateLeft();
    else if (segment == 1) RotateRight();
}

void FileListController::MoveTop() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty()) return;
    applyListRearrangement(MoveRowsToTop(m_listModel->entries(), rows), 0);
}

void FileListController::MoveBottom() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty()) return;
    applyListRearrangement(MoveRowsToBottom(m_listModel->entries(), rows), m_listModel->rowCount() - 1);
}

void FileListController::MoveUp() {
    const QList<int> rows = selectedListRows();
    // A selection that already touches row 0 does not move at all, even if it has gaps below, so
    // the block keeps its shape.
    if (rows.isEmpty() || rows.first() == 0) return;
    const ListRearrangement moved = MoveRowsUp(m_listModel->entries(), rows);
    // Scrolling to the first moved row keeps the top of the block in view; MoveDown scrolls to the
    // last row for the same reason.
    applyListRearrangement(moved, moved.selection.first());
}

void FileListController::MoveDown() {
    const QList<int> rows = selectedListRows();
    // A selection that includes the last row is refused, just as MoveUp refuses one that includes
    // row 0.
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
        // The entry is copied, changed and written back through replaceEntry, so the model sees
        // every change.
        SourceFileEntry entry = model->entries().at(row);
        // An entry with no angle value is skipped.
        if (!entry.angle) continue;
        entry.angle = step(*entry.angle);
        model->replaceEntry(row, entry, {angleColumn});
    }
}

}  // namespace

void FileListController::RotateLeft() { RotateSelected(m_listModel, selectedListRows(), &RotatedLeft); }

void FileListController::RotateRight() { RotateSelected(m_listModel, selectedListRows(), &RotatedRight); }

void FileListController::ImageListViewDoubleClick() {
    const QList<int> rows = selectedListRows();
    if (rows.isEmpty()) return;
    // The row the user is on (the one just double-clicked) when it is selected, else the last selected one.
    const QModelIndex current = m_ui->imageListTable->currentIndex();
    // For example, with rows 2 and 5 selected and the cursor on row 2, row 2 is revealed; with the
    // cursor on an unselected row, row 5 is.
    const int row = (current.isValid() && rows.contains(current.row())) ? current.row() : rows.last();
    RevealFileInFileManager(m_listModel->entries().at(row).filePath);
}

// --- accessors ---------------------------------------------------------------------------------------------

QList<SourceFileEntry> FileListController::GetSelectedItems() const {
    QList<SourceFileEntry> items;
    // Entries come in the normalized selection order, so an export of the selection follows that
    // order and not the order of clicks.
    for (int row : selectedListRows()) items.append(m_listModel->entries().at(row));
    return items;
}

QList<SourceFileEntry> FileListController::GetAllItems() const { return m_listModel->entries(); }

QUrl FileListController::GetPathAtIndexImageList(qint64 index) const {
    // An index outside the list gives an empty QUrl rather than failing.
    if (index < 0 || index >= m_listModel->entries().size()) return {};
    return m_listModel->entries().at(index).filePath;
}

void FileListController::SelectRowStartingAtRow(qint64 row, qint64 count) {
    QTableView* table = m_ui->imageListTable;
    const qint64 rows = m_listModel->rowCount();
    // An empty list selects nothing. A negative row is clamped to 0, and a row past the end
    // selects only the last row.
    if (rows == 0) return;
    if (row < 0) row = 0;
    QItemSelectionModel* selection = table->selectionModel();
    if (row >= rows) {
        const QModelIndex last = m_listModel->index(int(rows - 1), 0);
        selection->select(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->scrollTo(last);
        return;
    }
    // count below 1 counts as 1, and the range is cut at the end of the list: with 5 rows, row=3
    // and count=4, end is min(5, 7) - 1 = 4, so rows 3 and 4 are selected.
    const qint64 end = std::min(rows, row + std::max<qint64>(count, 1)) - 1;
    const QItemSelection rangeSelection(m_listModel->index(int(row), 0),
                                        m_listModel->index(int(end), m_listModel->columnCount() - 1));
    selection->select(rangeSelection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(m_listModel->index(int(row), 0));
}

// --- sorting -------------------------------------------------------------------------------------------------

void FileListController::initSortDescriptor() {
    // Size sorting starts by width; clearSortIndicator sets this again, so a cleared sort starts
    // over at width.
    m_sortedBywidthFlag = true;
    SourceListView* table = m_ui->imageListTable;
    // Only these four keys get sort prototypes on the view.
    for (const char* identifier : {"FilePath", "Kind", "Angle", "Size"})
        table->setSortDescriptorPrototype(QLatin1String(identifier));
}

void FileListController::clearSortIndicator() {
    m_ui->imageListTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_sortedBywidthFlag = true;
}

void FileListController::sortDescriptorsDidChange(const QString& key, bool ascending) {
    if (key.isEmpty()) return;
    // The size column alternates between widths and heights: each descending sort hands over to the other
    // dimension, so four clicks give width up, width down, height up, height down.
    const bool byWidth = m_sortedBywidthFlag;
    if (key == QLatin1String("Size") && !ascending) m_sortedBywidthFlag = !m_sortedBywidthFlag;
    // The selection follows the files, not the row numbers: a command after the sort acts on the files the
    // user chose.
    QSet<quint64> selectedIds;
    // entryId picks out an entry even when two rows have the same path.
    for (int row : selectedListRows()) selectedIds.insert(m_listModel->entries().at(row).entryId);
    // If the model refuses the key, the old selection stays as it was; the size flag may already
    // have flipped by then.
    if (!m_listModel->sortByKey(key, ascending, byWidth)) return;
    QList<int> rows;
    for (int row = 0; row < m_listModel->rowCount(); ++row)
        if (selectedIds.contains(m_listModel->entries().at(row).entryId)) rows.append(row);
    selectListRows(rows);
    // Scrolling brings the first selected file into view after the sort.
    if (!rows.isEmpty()) m_ui->imageListTable->scrollTo(m_listModel->index(rows.first(), 0));
}

// --- refreshing PDF entries ---------------------------------------------------------------------------------

bool FileListController::resetPDFFileDataForURL(const QUrl& url) {
    bool matched = false;
    // Every row whose URL matches is refreshed, so a file added twice is updated in each of its
    // rows; the result only says whether any row matched.
    for (int row = 0; row < m_listModel->rowCount(); ++row) {
        SourceFileEntry entry = m_listModel->entries().at(row);
        if (!URLComparision::isEqualToURL(entry.filePath, url)) continue;
        matched = true;
        // If the document cannot be opened, the entry keeps its old data, but its row is still
        // reloaded.
        if (std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(url)) {
            // The password the export would protect its output with.
            std::optional<QString> password;
            // The open password is tried first; the restrict password is tried only when the open
            // box is off.
            if (m_ui->openPasswordCheckBox->isChecked())
                password = m_ui->openPasswordTextField->text();
            else if (m_ui->restrictPasswordCheckBox->isChecked())
                password = m_ui->restrictPasswordTextField->text();
            // Only a password that opens the file is kept: the export unlocks the entry with it.
            if (password && document->unlockWithPassword(*password)) entry.password = *password;
            entry.pageCount = document->pageCount();
            // The page count is read again and the angle goes back to 0.
            entry.angle = 0;
            m_listModel->replaceEntry(row, entry, {});
        }
        // The reload is queued through RunOnMainThread with the row captured by value, so each
        // matching row gets its own reload after the entry has been replaced.
        RunOnMainThread([this, row] { reloadTableListOnMainThread({row}); });
    }
    return matched;
}

void FileListController::reloadTableListOnMainThread(const QList<int>& rows) { m_listModel->reloadRows(rows); }
