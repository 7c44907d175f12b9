#pragma once
// The source list shown by the window's table: the entries in list order, one row per entry, and what each
// cell shows. The model owns the entries. Main thread only: add-files workers hand their insertions to the
// main thread, so nothing here needs a lock.
//
// Columns, by identifier: "Index" (row number from 1), "Icon", "FilePath", "Angle" (always column 3, the
// rotate commands redraw it), "Size" (points, width x height), "Kind", "Page Count". Each column's identifier
// is its header data under Qt::UserRole; each row's entry is its data under Qt::UserRole as a QVariantMap
// with the entry's keys.

#include "SourceFileEntry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class SourceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IndexColumn, IconColumn, FilePathColumn, AngleColumn, SizeColumn, KindColumn, PageCountColumn,
                  ColumnCount };

    explicit SourceListModel(QObject* parent = nullptr);

    // The identifiers of the columns, in column order.
    static const QStringList& columnIdentifiers();
    // The column showing the identifier, or -1.
    static int columnForIdentifier(const QString& identifier);
    // The text a cell shows, by column identifier (the empty string for "nothing").
    static QString cellText(const SourceFileEntry& entry, int row, const QString& identifier);

    const QList<SourceFileEntry>& entries() const { return m_entries; }
    // Inserts at row, clamped to the list's end; returns the row used.
    qint64 insertEntry(qint64 row, const SourceFileEntry& entry);
    void removeAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<SourceFileEntry> m_entries;
};
