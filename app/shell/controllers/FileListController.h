#pragma once
// FileListController: the file list and the commands that edit it — remove, select all, move, rotate — the
// reveal on double-click, the copies of the entries an export takes, the table's sorting and the refresh of
// listed PDFs.
//
// Owns: the list model (a child of the window, so the table can keep using it until the window goes) and
// the sort state of the size column. The table belongs to the window's form.
// Threads: main thread only: the list changes only there, so none of this needs a lock; an add-files batch
// running meanwhile inserts at its own index, clamped to the list's end.
// Lifetime: made by the window once its form is set up; destroyed before the window's widgets.

#include "SourceFileEntry.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace Ui {
class MainWindow;
}

class QWidget;
class SourceListModel;
struct ListRearrangement;

class FileListController : public QObject {
public:
    // resetCommands re-enables the window's commands for the list as it now is.
    FileListController(QWidget* window, Ui::MainWindow* ui, std::function<void()> resetCommands);

    // Start-up: the table's columns and the list commands' connections.
    void initTable();
    void connectListCommands();

    SourceListModel* listModel() const { return m_listModel; }
    const QList<SourceFileEntry>& entries() const;

    void Remove();
    void RemoveAll();
    void SelectAll();
    // The move control's segments 0..3 (top, up, down, bottom) and the rotate control's 0..1 (left, right);
    // other segments do nothing.
    void Move(int segment);
    void Rotate(int segment);
    void MoveTop();
    void MoveUp();
    void MoveDown();
    void MoveBottom();
    void RotateLeft();
    void RotateRight();
    // Shows the selected entry's file in the file manager.
    void ImageListViewDoubleClick();
    // Selects count rows from row (clamped into the list) and scrolls to them.
    void SelectRowStartingAtRow(qint64 row, qint64 count);

    // Copies for the caller: the selected entries in row order, or every entry in list order.
    QList<SourceFileEntry> GetSelectedItems() const;
    QList<SourceFileEntry> GetAllItems() const;
    QUrl GetPathAtIndexImageList(qint64 index) const;
    // The selected rows, ascending.
    QList<int> selectedListRows() const;

    // Sorting: the sortable columns, and a header click asking for a sort by a column's identifier.
    void initSortDescriptor();
    void sortDescriptorsDidChange(const QString& key, bool ascending);
    bool sortedBywidthFlag() const { return m_sortedBywidthFlag; }
    // An inserted entry ends the list's sorted order: the header shows no sort any more.
    void clearSortIndicator();

    // Re-reads every listed PDF at this URL and redraws its rows; true when any entry matched.
    bool resetPDFFileDataForURL(const QUrl& url);
    void reloadTableListOnMainThread(const QList<int>& rows);

private:
    // Shows a rearranged list (same entries), selects its selection and scrolls the row into view.
    void applyListRearrangement(const ListRearrangement& rearranged, int scrollRow);
    void selectListRows(const QList<int>& rows);

    Ui::MainWindow* m_ui;
    std::function<void()> m_resetCommands;
    SourceListModel* m_listModel;
    bool m_sortedBywidthFlag = true;
};
