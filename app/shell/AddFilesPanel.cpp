#include "AddFilesPanel.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLineEdit>
#include <QSet>

AddFilesPanel::AddFilesPanel(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Both views of the panel allow choosing several items, folders included.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void AddFilesPanel::setAccessoryView(QWidget* view) {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid || !view) return;
    grid->addWidget(view, grid->rowCount(), 0, 1, grid->columnCount());
    view->show();
}

void AddFilesPanel::accept() {
    // The items selected in the visible view, files and folders alike, in the view's order.
    QList<QUrl> chosen;
    QSet<QString> seen;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->selectionModel()) continue;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (path.isEmpty() || seen.contains(path)) continue;
            seen.insert(path);
            chosen.append(QUrl::fromLocalFile(path));
        }
    }
    // A typed name (or nothing selected in the views) follows the dialog's own rules.
    auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const bool typed = nameEdit && nameEdit->hasFocus();
    if (chosen.isEmpty() || typed) {
        QFileDialog::accept();
        if (result() == QDialog::Accepted) m_chosen = selectedUrls();
        return;
    }
    m_chosen = chosen;
    QDialog::accept();
}
