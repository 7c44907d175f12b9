#include "SourceWalker.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "QNWUtil.h"
#include "TypeIdentifiers.h"

namespace {

bool IsPackage(const QFileInfo& folder) {
    return TypeConformsTo(TypeIdentifierForURL(QUrl::fromLocalFile(folder.filePath())),
                          QStringLiteral("com.apple.package"));
}

// The visible items of a folder (dot files left out; FIFOs, devices and dangling links included), sorted
// by name in Finder order. Unreadable folders have no items.
QFileInfoList SortedItems(const QString& folder) {
    QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    std::sort(items.begin(), items.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return CompareStringsInFinderOrder(a.fileName(), b.fileName()) < 0;
    });
    return items;
}

// Walks one folder depth first with an explicit stack (deep trees cannot exhaust the thread's stack).
// False when the walk was cancelled.
bool WalkFolder(const QString& folder, bool recursive, const std::function<void(const QUrl&)>& insert,
                const std::function<bool()>& cancelled) {
    struct Level {
        QFileInfoList items;
        qsizetype next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({SortedItems(folder), 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.items.size()) {
            levels.pop_back();
            continue;
        }
        const QFileInfo item = level.items[level.next++];
        if (item.isSymLink()) {
            // A link to a folder is not followed; a link to a file (or to nothing) is offered.
            if (!item.isDir()) insert(QUrl::fromLocalFile(item.filePath()));
        } else if (item.isDir()) {
            if (recursive && !IsPackage(item)) levels.push_back({SortedItems(item.filePath()), 0});
        } else {
            insert(QUrl::fromLocalFile(item.filePath()));
        }
        if (cancelled && cancelled()) return false;
    }
    return true;
}

}  // namespace

void WalkSourceURLs(const QList<QUrl>& urls, bool recursive, const std::function<void(const QUrl&)>& insert,
                    const std::function<bool()>& cancelled) {
    for (const QUrl& url : urls) {
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        if (url.isLocalFile() && info.isDir()) {
            if (!WalkFolder(QDir::cleanPath(info.filePath()), recursive, insert, cancelled)) return;
        } else {
            insert(url);
        }
        if (cancelled && cancelled()) return;
    }
}
