#pragma once
// SourceListView: the table showing the source list (SourceListModel), with the list's own dragging and
// header sorting.
//
// Dragging: rows are dragged with the model's private row type and moved by the model when dropped between
// rows; the view never removes rows after a drag (the stock view asks the model to remove the selected rows
// after every accepted move, which would undo the model's own move). Drops from elsewhere are offered as copies, so a file
// manager never deletes the files it dragged in.
//
// Sorting: a header click on a column that has a sort prototype (setSortDescriptorPrototype) shows the sort
// indicator there (first click ascending, then alternating) and emits sortDescriptorsDidChange with the
// column's identifier (header data under Qt::UserRole). A click on any other column leaves the indicator as
// it was and emits nothing.
//
// Main thread only.

#include <QSet>
#include <QString>
#include <QTableView>

class SourceListView : public QTableView {
    Q_OBJECT
public:
    explicit SourceListView(QWidget* parent = nullptr);

    // Makes the column with this identifier sortable from its header.
    void setSortDescriptorPrototype(const QString& identifier);
    bool hasSortDescriptorPrototype(const QString& identifier) const { return m_sortable.contains(identifier); }

    // The identifier of the column showing the sort indicator and its direction; empty when none shows.
    QString sortKey() const;
    bool sortAscending() const;

signals:
    void sortDescriptorsDidChange(const QString& key, bool ascending);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString identifierOfColumn(int section) const;
    void headerClicked(int section);
    void indicatorChanged(int section, Qt::SortOrder order);
    // The action the model offers for a drop at the event's position (IgnoreAction: none).
    Qt::DropAction offeredAction(QDropEvent* event) const;

    QSet<QString> m_sortable;
    // The last indicator shown on a sortable column (or none), restored after a click elsewhere.
    int m_indicatorSection = -1;
    Qt::SortOrder m_indicatorOrder = Qt::AscendingOrder;
};
