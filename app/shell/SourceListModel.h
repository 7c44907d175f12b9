#pragma once
// The source list shown by the window's table: the entries in list order, one row per entry, and what each
// cell shows. The model owns the entries. Main thread only: add-files workers hand their insertions to the
// main thread, so nothing here needs a lock.
//
// Columns, by identifier: "Index" (row number from 1), "Icon", "FilePath", "Angle" (always column 3, the
// rotate commands redraw it), "Size" (points, width x height), "Kind", "Page Count". Each column's identifier
// is its header data under Qt::UserRole; each row's entry is its data under Qt::UserRole as a QVariantMap
// with the entry's keys.
//
// Drag and drop: a drag of rows carries only the private type RowDragMimeType (tagged with this model, so
// a drag from another window or process is not taken for one of ours); the dragged entries wait in
// dragedImageArray() until the drop. A drop between rows of our own drag moves those entries (found by
// id) as one block and emits rowsDropped; a drop of local files emits filesDropped for the window to add
// them. Rearranging keeps the row count and redraws every cell (dataChanged), so a view's selected row
// numbers stay as they were until the caller selects anew.

#include "SourceFileEntry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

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

    // The private type of a drag of this table's rows.
    static const QString RowDragMimeType;

    const QList<SourceFileEntry>& entries() const { return m_entries; }
    // Inserts at row, clamped to the list's end; returns the row used.
    qint64 insertEntry(qint64 row, const SourceFileEntry& entry);
    void removeAll();
    // Removes the entries at the rows (unsorted, duplicates and rows out of range allowed).
    void removeRowsAt(const QList<int>& rows);
    // Replaces the list by a rearrangement of it (same length) and redraws every cell.
    void rearrange(const QList<SourceFileEntry>& entries);
    // Replaces the entry at row and redraws the cells of the given columns (all columns when empty).
    void replaceEntry(int row, const SourceFileEntry& entry, const QList<int>& columns = {});
    // Redraws the given rows in every column.
    void reloadRows(const QList<int>& rows);
    // Sorts the list by a column identifier (see SortEntriesByKey); false and nothing changes for a key that
    // has no ordering.
    bool sortByKey(const QString& key, bool ascending, bool byWidth);

    // The entries of the row drag under way, in row order; empty outside a drag.
    const QList<SourceFileEntry>& dragedImageArray() const { return m_dragedImageArray; }
    void clearDragedImageArray() const { m_dragedImageArray.clear(); }
    // True when the data is a drag of this model's rows.
    bool isOwnRowDrag(const QMimeData* data) const;
    // The action a drop is offered: Move for our own rows between rows, nothing for them on a row, Copy for
    // anything else.
    Qt::DropAction dropActionFor(const QMimeData* data, int row, const QModelIndex& parent) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    // Starts a row drag: null (no drag) when every row would be dragged.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

signals:
    // Our own rows were dropped and now occupy rows first .. first+count-1.
    void rowsDropped(int first, int count);
    // Local files were dropped at row (the row they are to be inserted at).
    void filesDropped(const QList<QUrl>& urls, qint64 row);

private:
    QList<SourceFileEntry> m_entries;
    mutable QList<SourceFileEntry> m_dragedImageArray;
};
