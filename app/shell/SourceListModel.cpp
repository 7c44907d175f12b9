/*
 * Implements the table model over a list of SourceFileEntry values. Cell text and roles come from
 * cellText, chosen by column identifier. Every change to the list is wrapped in the model's
 * insert, remove or reset signals, or followed by dataChanged, so attached views stay in step. Row
 * numbers come from position, so any change that shifts rows also redraws the Index cells below
 * it. A row drag starts in mimeData, which copies the dragged entries into m_dragedImageArray and
 * puts only a tag naming this model into the mime data; dropMimeData empties that array before
 * acting, so each drag is used at most once.
 */
#include "SourceListModel.h"

#include "FileKindTitles.h"
#include "SourceListOrdering.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMimeData>
#include <QUrl>

#include <charconv>

namespace {

// "%.0f" as the C library prints it (ties to even), independent of the locale.
QString WholeText(double value) {
    // Fixed notation with precision 0 gives a whole number with no decimal point, e.g. 3.5 gives
    // "4". The text is built from the written length because to_chars adds no terminator.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    // A value whose fixed form does not fit the 64-byte buffer, such as 1e100, fails with an error
    // code and shows as "0".
    if (result.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

}  // namespace

const QString SourceListModel::RowDragMimeType = QStringLiteral("application/x-pagloom-rowdrag");

SourceListModel::SourceListModel(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& SourceListModel::columnIdentifiers() {
    // Built once, on the first call; the order must match the Column enum, because data and
    // headerData look identifiers up by column number.
    static const QStringList identifiers = {QStringLiteral("Index"), QStringLiteral("Icon"),
                                            QStringLiteral("FilePath"), QStringLiteral("Angle"),
                                            QStringLiteral("Size"), QStringLiteral("Kind"),
                                            QStringLiteral("Page Count")};
    return identifiers;
}

int SourceListModel::columnForIdentifier(const QString& identifier) {
    // indexOf answers -1 for an unknown identifier; the qsizetype result is narrowed to int.
    return int(columnIdentifiers().indexOf(identifier));
}

QString SourceListModel::cellText(const SourceFileEntry& entry, int row, const QString& identifier) {
    if (identifier == QLatin1String("FilePath")) return entry.filePath.toLocalFile();
    if (identifier == QLatin1String("Kind")) return FileKindTitle(entry.kind);
    // Rows count from 0 and the shown numbers from 1, so row 0 shows "1".
    if (identifier == QLatin1String("Index")) return QString::number(qint32(row + 1));
    if (identifier == QLatin1String("Angle")) {
        if (!entry.angle) return QStringLiteral("-");
        qint64 angle = *entry.angle;
        // An angle outside -359..359 is shown as 0, e.g. a stored 450 shows as "0" followed by the
        // sign.
        if (angle < -359 || angle > 359) angle = 0;
        return QString::number(angle) + QChar(0x02DA);  // RING ABOVE, the sign the list has always shown
    }
    if (identifier == QLatin1String("Size")) {
        // Both dimensions are needed; with both present, e.g. 595.3 by 841.9 shows "595 x 842".
        if (!entry.width || !entry.height) return QStringLiteral("-");
        return WholeText(*entry.width) + QStringLiteral(" x ") + WholeText(*entry.height);
    }
    if (identifier == QLatin1String("Page Count")) {
        // Unlike Angle and Size, a missing page count shows an empty cell rather than "-".
        if (!entry.pageCount) return {};
        return QString::number(*entry.pageCount);
    }
    return {};
}

qint64 SourceListModel::insertEntry(qint64 row, const SourceFileEntry& entry) {
    // The clamp accepts any qint64: with 3 entries, -5 inserts at 0 and 100 inserts at 3, the end.
    const qint64 at = std::clamp<qint64>(row, 0, m_entries.size());
    // Views must be told before and after the list changes. Inserting at row 1 of 4 entries
    // renumbers rows 2..4, and those Index cells are redrawn below.
    beginInsertRows({}, int(at), int(at));
    m_entries.insert(at, entry);
    endInsertRows();
    // The index column of every row below changed.
    if (at + 1 < m_entries.size())
        emit dataChanged(index(int(at + 1), IndexColumn), index(int(m_entries.size() - 1), IndexColumn));
    return at;
}

void SourceListModel::removeAll() {
    // A reset rather than row removals: views drop all rows and their selection in one step.
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void SourceListModel::removeRowsAt(const QList<int>& rows) {
    // The row set is cleaned first, e.g. {5, 1, 5, 99, 2} with 6 entries becomes {1, 2, 5}.
    const QList<int> doomed = NormalizedRows(rows, m_entries.size());
    if (doomed.isEmpty()) return;
    // Bottom up, one run of consecutive rows at a time, so each removal leaves the rows above it in place.
    for (qsizetype i = doomed.size() - 1; i >= 0;) {
        // Walks back while the rows stay consecutive: for {1, 2, 5} the first pass removes row 5
        // alone, the second removes rows 1..2 in one begin/end pair.
        qsizetype first = i;
        while (first > 0 && doomed.at(first - 1) == doomed.at(first) - 1) --first;
        beginRemoveRows({}, doomed.at(first), doomed.at(i));
        m_entries.remove(doomed.at(first), i - first + 1);
        endRemoveRows();
        // Continues just above the run that was removed; -1 ends the loop.
        i = first - 1;
    }
    // Every row below the first removed one shows a new number.
    if (doomed.first() < m_entries.size())
        emit dataChanged(index(doomed.first(), IndexColumn), index(int(m_entries.size() - 1), IndexColumn));
}

void SourceListModel::rearrange(const QList<SourceFileEntry>& entries) {
    // Only a reordering is allowed: no row count change is announced to views.
    Q_ASSERT(entries.size() == m_entries.size());
    m_entries = entries;
    // An empty list has no valid index to name, so nothing is emitted.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_entries.size() - 1), ColumnCount - 1));
}

void SourceListModel::replaceEntry(int row, const SourceFileEntry& entry, const QList<int>& columns) {
    // A row out of range is ignored and no signal is sent.
    if (row < 0 || row >= m_entries.size()) return;
    m_entries[row] = entry;
    if (columns.isEmpty()) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return;
    }
    // One signal per listed column, because the listed columns need not be adjacent.
    for (int column : columns) emit dataChanged(index(row, column), index(row, column));
}

void SourceListModel::reloadRows(const QList<int>& rows) {
    // Normalizing means a duplicate row is redrawn once and rows out of range are skipped.
    for (int row : NormalizedRows(rows, m_entries.size()))
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

bool SourceListModel::sortByKey(const QString& key, bool ascending, bool byWidth) {
    // Sorts a copy, so that for an unknown key neither the list nor the views change.
    QList<SourceFileEntry> sorted = m_entries;
    if (!SortEntriesByKey(sorted, key, ascending, byWidth)) return false;
    rearrange(sorted);
    return true;
}

int SourceListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int SourceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SourceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const SourceFileEntry& entry = m_entries.at(index.row());
    const QString& identifier = columnIdentifiers().at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The icon column shows only its decoration, no text.
        if (index.column() == IconColumn) return {};
        return cellText(entry, index.row(), identifier);
    case Qt::DecorationRole:
        if (index.column() == IconColumn && !entry.icon.isNull()) return entry.icon;
        return {};
    case Qt::ToolTipRole:
        // The full local path as a tooltip, for paths too long to read in the column.
        if (index.column() == FilePathColumn) return cellText(entry, index.row(), identifier);
        return {};
    case Qt::TextAlignmentRole:
        // The two text columns align left; the numeric columns and the icon are centred.
        if (index.column() == FilePathColumn || index.column() == KindColumn)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    case Qt::UserRole:
        return entry.toVariantMap();
    default:
        return {};
    }
}

QVariant SourceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    // Maps a header section back to its identifier, the form sortByKey expects as its key.
    if (role == Qt::UserRole) return columnIdentifiers().at(section);
    // A first click on a sortable header sorts ascending.
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case IndexColumn:
        //% "No."
        return qtTrId("IndexColumnTitle");
    case IconColumn:
        return QString();
    case FilePathColumn:
        //% "File"
        return qtTrId("FilePathColumnTitle");
    case AngleColumn:
        //% "Angle"
        return qtTrId("AngleColumnTitle");
    case SizeColumn:
        //% "Size (pt)"
        return qtTrId("SizeColumnTitle");
    case KindColumn:
        //% "Kind"
        return qtTrId("KindColumnTitle");
    case PageCountColumn:
        //% "Page Count"
        return qtTrId("PageCountColumnTitle");
    }
    return {};
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const {
    // An invalid index is the empty area of the table; it takes drops (a drop there appends) but
    // cannot be selected.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    // Rows take drops too: an outside drop onto a row inserts there (our own rows are refused on a row by
    // canDropMimeData).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// --- drag and drop -----------------------------------------------------------------------------------------

namespace {

// Names this model in this process, so that only its own row drags count as such.
QByteArray OwnDragTag(const SourceListModel* model) {
    // The process id and the model's address in hex, joined by a colon: two windows in one process
    // differ by address, two processes by pid.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(model), 16);
}

}  // namespace

QStringList SourceListModel::mimeTypes() const {
    // The private row type, then file URLs, the only outside data dropMimeData accepts.
    return {RowDragMimeType, QStringLiteral("text/uri-list")};
}

QMimeData* SourceListModel::mimeData(const QModelIndexList& indexes) const {
    // Each drag starts from an empty array, so entries of an earlier drag that was never dropped
    // here do not carry over.
    m_dragedImageArray.clear();
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid()) rows.append(index.row());
    // Several selected cells of one row give the same row; normalizing keeps each row once, in
    // list order.
    rows = NormalizedRows(rows, m_entries.size());
    // The whole list cannot be dragged: there would be nowhere to move it.
    if (rows.isEmpty() || rows.size() >= m_entries.size()) return nullptr;
    // The entries stay in the array and the mime data carries only the tag, so the drop reads them
    // back from here.
    for (int row : rows) m_dragedImageArray.append(m_entries.at(row));
    auto* data = new QMimeData;
    data->setData(RowDragMimeType, OwnDragTag(this));
    return data;
}

bool SourceListModel::isOwnRowDrag(const QMimeData* data) const {
    // The tag must match byte for byte; having the type alone does not make a drag ours.
    return data && data->hasFormat(RowDragMimeType) && data->data(RowDragMimeType) == OwnDragTag(this);
}

Qt::DropAction SourceListModel::dropActionFor(const QMimeData* data, int row, const QModelIndex& parent) const {
    // Row -1 with a valid parent is a drop onto a row, which a move refuses; row -1 with no parent
    // is below the last row and still a move.
    if (isOwnRowDrag(data)) return (row == -1 && parent.isValid()) ? Qt::IgnoreAction : Qt::MoveAction;
    return Qt::CopyAction;
}

bool SourceListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) const {
    Q_UNUSED(action);
    Q_UNUSED(column);
    if (!data) return false;
    // Besides the action, our own drag needs entries still waiting; once a drop has consumed them,
    // another drop of the same drag is refused.
    if (isOwnRowDrag(data)) return dropActionFor(data, row, parent) == Qt::MoveAction && !m_dragedImageArray.isEmpty();
    // Something from elsewhere: only local files can be added.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

bool SourceListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
    Q_UNUSED(column);
    if (!data) return false;
    // IgnoreAction counts as handled, as QAbstractItemModel expects.
    if (action == Qt::IgnoreAction) return true;
    if (isOwnRowDrag(data)) {
        // Whatever happens, the drag is over.
        const QList<SourceFileEntry> dragged = m_dragedImageArray;
        m_dragedImageArray.clear();
        if (dropActionFor(data, row, parent) != Qt::MoveAction || dragged.isEmpty()) return false;
        QList<quint64> ids;
        // Entries are found by id, not by row: rows may have changed since the drag began, and the
        // same file may be listed twice.
        for (const SourceFileEntry& entry : dragged) ids.append(entry.entryId);
        // Below the last row (row -1 on no item) means after the last row.
        const qint64 target = row < 0 ? m_entries.size() : row;
        // E.g. A B C D E with B and D dropped at row 4 gives A C B D E, selecting rows 2..3.
        const ListRearrangement moved = MoveEntriesToRow(m_entries, ids, target);
        if (moved.selection.isEmpty()) return false;  // every dragged entry was removed meanwhile
        rearrange(moved.entries);
        // Reports the block as its first row and length, (2, 2) in that example.
        emit rowsDropped(moved.selection.first(), int(moved.selection.size()));
        return true;
    }
    QList<QUrl> files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.append(url);
    if (files.isEmpty()) return false;
    qint64 target = row;
    // A drop onto a row inserts at that row, before its entry; a drop on the empty area appends.
    if (target < 0) target = parent.isValid() ? parent.row() : m_entries.size();
    emit filesDropped(files, target);
    return true;
}

Qt::DropActions SourceListModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions SourceListModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }
