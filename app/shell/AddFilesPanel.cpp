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
    // The name field mirrors the selection ("a.png" or "a.png" "b.png"); a name typed there that is not one
    // of the selected items (a path, a pattern) follows the dialog's own rules, as does an empty selection.
    bool typed = false;
    if (auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QSet<QString> selectedNames;
        for (const QUrl& url : chosen) selectedNames.insert(url.fileName());
        const QString text = nameEdit->text().trimmed();
        QStringList names;
        if (text.startsWith(QLatin1Char('"'))) {
            for (const QString& part : text.split(QLatin1Char('"'), Qt::SkipEmptyParts))
                if (!part.trimmed().isEmpty()) names << part;
        } else if (!text.isEmpty()) {
            names << text;
        }
        for (const QString& name : names) typed = typed || !selectedNames.contains(name);
    }
    if (chosen.isEmpty() || typed) {
        QFileDialog::accept();
        if (result() == QDialog::Accepted) m_chosen = selectedUrls();
        return;
    }
    m_chosen = chosen;
    QDialog::accept();
}
