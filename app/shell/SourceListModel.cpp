#include "SourceListModel.h"

#include <QIcon>
#include <QUrl>

#include <charconv>

namespace {

// "%.0f" as the C library prints it (ties to even), independent of the locale.
QString WholeText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    if (result.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

}  // namespace

SourceListModel::SourceListModel(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& SourceListModel::columnIdentifiers() {
    static const QStringList identifiers = {QStringLiteral("Index"), QStringLiteral("Icon"),
                                            QStringLiteral("FilePath"), QStringLiteral("Angle"),
                                            QStringLiteral("Size"), QStringLiteral("Kind"),
                                            QStringLiteral("Page Count")};
    return identifiers;
}

int SourceListModel::columnForIdentifier(const QString& identifier) {
    return int(columnIdentifiers().indexOf(identifier));
}

QString SourceListModel::cellText(const SourceFileEntry& entry, int row, const QString& identifier) {
    if (identifier == QLatin1String("FilePath")) return entry.filePath.toLocalFile();
    if (identifier == QLatin1String("Kind")) return entry.kind;
    if (identifier == QLatin1String("Index")) return QString::number(qint32(row + 1));
    if (identifier == QLatin1String("Angle")) {
        if (!entry.angle) return QStringLiteral("-");
        qint64 angle = *entry.angle;
        if (angle < -359 || angle > 359) angle = 0;
        return QString::number(angle) + QChar(0x02DA);  // RING ABOVE, the sign the list has always shown
    }
    if (identifier == QLatin1String("Size")) {
        if (!entry.width || !entry.height) return QStringLiteral("-");
        return WholeText(*entry.width) + QStringLiteral(" x ") + WholeText(*entry.height);
    }
    if (identifier == QLatin1String("Page Count")) {
        if (!entry.pageCount) return {};
        return QString::number(*entry.pageCount);
    }
    return {};
}

qint64 SourceListModel::insertEntry(qint64 row, const SourceFileEntry& entry) {
    const qint64 at = std::clamp<qint64>(row, 0, m_entries.size());
    beginInsertRows({}, int(at), int(at));
    m_entries.insert(at, entry);
    endInsertRows();
    // The index column of every row below changed.
    if (at + 1 < m_entries.size())
        emit dataChanged(index(int(at + 1), IndexColumn), index(int(m_entries.size() - 1), IndexColumn));
    return at;
}

void SourceListModel::removeAll() {
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int SourceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

int SourceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SourceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const SourceFileEntry& entry = m_entries.at(index.row());
    const QString& identifier = columnIdentifiers().at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == IconColumn) return {};
        return cellText(entry, index.row(), identifier);
    case Qt::DecorationRole:
        if (index.column() == IconColumn && !entry.icon.isNull()) return entry.icon;
        return {};
    case Qt::ToolTipRole:
        if (index.column() == FilePathColumn) return cellText(entry, index.row(), identifier);
        return {};
    case Qt::TextAlignmentRole:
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
    if (role == Qt::UserRole) return columnIdentifiers().at(section);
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
        return QStringLiteral("Page Count");
    }
    return {};
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}
