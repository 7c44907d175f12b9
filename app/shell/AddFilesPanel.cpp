#include "AddFilesPanel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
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
    m_chosen.clear();
    // The items selected in the visible view, files and folders alike, in the view's order.
    QList<QUrl> chosen;
    QSet<QString> seen;
    // Only the panel's two views: the name field's completion list is a view of the same files too.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->objectName() != QLatin1String("listView") && view->objectName() != QLatin1String("treeView"))
            continue;
        if (!view->isVisible() || !view->selectionModel()) continue;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (path.isEmpty() || seen.contains(path)) continue;
            seen.insert(path);
            chosen.append(QUrl::fromLocalFile(path));
        }
    }
    // The name field mirrors the selection ("a.png" or "a.png" "b.png"). Names typed there that are not the
    // selected items (a path, a name in another folder) are taken as typed when each is an existing file;
    // anything else (a folder to go into, a pattern, a missing name) follows the dialog's own rules.
    QStringList names;
    if (auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QString text = nameEdit->text().trimmed();
        if (text.startsWith(QLatin1Char('"'))) {
            for (const QString& part : text.split(QLatin1Char('"'), Qt::SkipEmptyParts))
                if (!part.trimmed().isEmpty()) names << part;
        } else if (!text.isEmpty()) {
            names << text;
        }
    }
    QSet<QString> selectedNames;
    for (const QUrl& url : chosen) selectedNames.insert(url.fileName());
    bool typed = false;
    for (const QString& name : names) typed = typed || !selectedNames.contains(name);
    if (typed) {
        QList<QUrl> typedFiles;
        const QDir folder = directory();
        for (const QString& name : names) {
            QString path = name;
            if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
                path.replace(0, 1, QDir::homePath());
            const QFileInfo info(folder, path);
            if (!info.isFile()) {
                typedFiles.clear();
                break;
            }
            typedFiles << QUrl::fromLocalFile(info.absoluteFilePath());
        }
        if (!typedFiles.isEmpty()) {
            m_chosen = typedFiles;
            QDialog::accept();
            return;
        }
    }
    if (chosen.isEmpty() || typed) {
        // The dialog checks the typed names and accepts through done(), where they are taken.
        QFileDialog::accept();
        return;
    }
    m_chosen = chosen;
    QDialog::accept();
}

void AddFilesPanel::done(int result) {
    // Taken before finished() is emitted: whoever answers it reads chosenURLs().
    if (result == QDialog::Accepted && m_chosen.isEmpty()) m_chosen = selectedUrls();
    QFileDialog::done(result);
}
