#pragma once
// Helpers shared by the files of the shared utilities; not part of their public interface.

#include <QString>
#include <QUrl>

namespace qnw {

// A fresh UUID in its 36-character upper-case form; empty when none could be made.
QString NewUUIDString();

// The temporary folder without a trailing separator ($TMPDIR or /tmp).
QString TemporaryFolderPath();

// folder + "/" + name, without doubling a separator that folder already ends with.
QString JoinPath(const QString& folder, const QString& name);

// The local path of a file URL, or the path component of another URL.
QString URLPath(const QUrl& url);
// The last component of a path, trailing separators ignored ("/a/b/" gives "b").
QString LastPathComponent(const QString& path);
// A file name without its last extension: "report.final.docx" gives "report.final", "name." gives "name";
// a name whose only dot leads it (".bashrc") is kept whole.
QString DeletingPathExtension(const QString& name);

// Where a file that will replace destination is written first.
struct ScratchLocation {
    QUrl url;               // empty when no UUID could be made
    QString privateFolder;  // the folder created for it beside the destination, or empty (temporary folder)
};
// The mkstemp/mkdtemp pattern of the hidden scratch items this process makes beside destinations:
// ".pagloom-<pid>-XXXXXX", so that items left by a killed process can be recognised.
QString ScratchNamePattern();
// Whether a name is a scratch item's (".pagloom-<pid>-XXXXXX") whose process no longer runs.
bool IsStaleScratchName(const QString& name);
// Removes this user's scratch items of processes that no longer run from folder (once per folder and
// process).
void RemoveStaleScratchItems(const QString& folder);

// Creates a new private folder (mode 0700) in the destination's folder and names a UUID file inside it;
// falls back to the temporary folder when the private folder cannot be created. Stale scratch items in the
// destination's folder are removed first.
ScratchLocation MakeScratchLocation(const QUrl& destination);

// copyFile, then gives the copy the permission bits of the source. Same status codes as copyFile.
int CopyFileKeepingMode(const char* sourcePath, const char* destinationPath);

}  // namespace qnw
