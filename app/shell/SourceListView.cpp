#include "SourceListView.h"

#include "SourceListModel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

SourceListView::SourceListView(QWidget* parent) : QTableView(parent) {
    // Rows move within the table and files come in from outside; as a source every operation is allowed.
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &SourceListView::indicatorChanged);
    connect(header, &QHeaderView::sectionClicked, this, &SourceListView::headerClicked);
}

void SourceListView::setSortDescriptorPrototype(const QString& identifier) { m_sortable.insert(identifier); }

QString SourceListView::identifierOfColumn(int section) const {
    if (!model() || section < 0) return {};
    return model()->headerData(section, Qt::Horizontal, Qt::UserRole).toString();
}

QString SourceListView::sortKey() const {
    const int section = horizontalHeader()->sortIndicatorSection();
    const QString identifier = identifierOfColumn(section);
    return m_sortable.contains(identifier) ? identifier : QString();
}

bool SourceListView::sortAscending() const { return horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder; }

void SourceListView::indicatorChanged(int section, Qt::SortOrder order) {
    // Only indicators on sortable columns (or none at all) are remembered.
    if (section >= 0 && !m_sortable.contains(identifierOfColumn(section))) return;
    m_indicatorSection = section;
    m_indicatorOrder = order;
}

void SourceListView::headerClicked(int section) {
    // The header has already moved its indicator to the clicked column (flipping it on a second click).
    const QString identifier = identifierOfColumn(section);
    QHeaderView* header = horizontalHeader();
    if (!m_sortable.contains(identifier)) {
        header->setSortIndicator(m_indicatorSection, m_indicatorOrder);
        return;
    }
    emit sortDescriptorsDidChange(identifier, header->sortIndicatorOrder() == Qt::AscendingOrder);
}

// --- dragging ------------------------------------------------------------------------------------------------

void SourceListView::startDrag(Qt::DropActions supportedActions) {
    auto* listModel = qobject_cast<SourceListModel*>(model());
    if (!listModel || !selectionModel()) return;
    QMimeData* dragged = listModel->mimeData(selectionModel()->selectedRows());
    if (!dragged) return;  // every row selected: nothing may be dragged
    auto* drag = new QDrag(this);
    drag->setMimeData(dragged);
    // The model moved the rows itself if they were dropped here; whatever the outcome, nothing is removed.
    drag->exec(supportedActions, Qt::MoveAction);
    listModel->clearDragedImageArray();
}

Qt::DropAction SourceListView::offeredAction(QDropEvent* event) const {
    auto* listModel = qobject_cast<SourceListModel*>(model());
    if (listModel && listModel->isOwnRowDrag(event->mimeData())) return Qt::MoveAction;
    return Qt::CopyAction;
}

void SourceListView::dragEnterEvent(QDragEnterEvent* event) {
    const Qt::DropAction action = offeredAction(event);
    QTableView::dragEnterEvent(event);
    if (event->isAccepted()) event->setDropAction(action);
}

void SourceListView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = offeredAction(event);
    // The stock view refuses a move of selected rows anywhere over a selected row, even between rows; as a
    // copy it asks the model, which refuses only drops onto a row.
    event->setDropAction(Qt::CopyAction);
    QTableView::dragMoveEvent(event);
    if (event->isAccepted()) event->setDropAction(action);
}

void SourceListView::dropEvent(QDropEvent* event) {
    const Qt::DropAction action = offeredAction(event);
    event->setDropAction(action);
    QTableView::dropEvent(event);
    if (event->isAccepted()) event->setDropAction(action);
}
