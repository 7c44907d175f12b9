#pragma once
// Walking the files and folders of an add-files batch: every file that may become a list entry is offered
// to insert, in a fixed order.
//
// Top-level URLs are taken in the order given. A top-level folder, or a top-level package such as
// "letter.rtfd", is walked; anything else (a file, a missing path, a URL that is no local file) is offered
// as it is. A top-level link to a folder is walked like the folder, as a file chooser resolves it.
// Inside a walked folder:
//   - hidden items (names starting with a dot) are passed over;
//   - packages (folders whose extension names a package type) are neither entered nor offered;
//   - links to folders are never followed, so a walk cannot loop; links to files are offered;
//   - subfolders are entered only when recursive, depth first, each at its place in its folder's order;
//   - each folder's items are sorted in Finder order (natural, case-insensitive) by name.
// Folders themselves are never offered. Every other item, including FIFOs and dangling links, is offered;
// classification decides whether it is listed.
//
// cancelled() is asked after each item inside a folder and after each top-level URL; a true answer ends
// the whole walk at once.
//
// Threads: runs on the calling thread (the add-files worker) and calls insert and cancelled there.

#include <QList>
#include <QUrl>
#include <functional>

void WalkSourceURLs(const QList<QUrl>& urls, bool recursive, const std::function<void(const QUrl&)>& insert,
                    const std::function<bool()>& cancelled);
