// Temporary, scratch and unique file names, the application's data folder, and the path helpers shared by
// the files of the shared utilities.
#include "QNWUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Logging.h"
#include "QNWInternal.h"

namespace qnw {

QString NewUUIDString() {
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull()) return QString();
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString TemporaryFolderPath() {
    QString path = QDir::tempPath();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString URLPath(const QUrl& url) {
    if (url.isLocalFile()) return url.toLocalFile();
    return url.path();
}

QString LastPathComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/')) --end;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString DeletingPathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name rather than an extension.
    if (dot <= 0) return name;
    return name.left(dot);
}

QString ScratchNamePattern() { return QStringLiteral(".pagloom-%1-XXXXXX").arg(qint64(getpid())); }

bool IsStaleScratchName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.pagloom-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) return false;
    bool ok = false;
    const qint64 pid = match.captured(1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == qint64(getpid())) return false;
    // Only a process that is certainly gone leaves a stale item; EPERM means it runs under another user.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleScratchItems(const QString& folder) {
    // Once per folder and process: a run that exports many files into one folder scans it once.
    static QMutex mutex;
    static QSet<QString> scanned;
    {
        const QMutexLocker lock(&mutex);
        if (scanned.contains(folder)) return;
        scanned.insert(folder);
    }
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".pagloom-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!IsStaleScratchName(name)) continue;
        const QString path = JoinPath(folder, name);
        struct stat status;
        // Another user's leftovers in a shared folder are theirs to remove.
        if (lstat(QFile::encodeName(path).constData(), &status) != 0 || status.st_uid != getuid()) continue;
        if (S_ISDIR(status.st_mode))
            QDir(path).removeRecursively();
        else
            unlink(QFile::encodeName(path).constData());
    }
}

ScratchLocation MakeScratchLocation(const QUrl& destination) {
    ScratchLocation location;
    const QString uuid = NewUUIDString();
    if (uuid.isEmpty()) return location;

    // A private folder in the destination's own folder keeps the scratch file on the destination's file
    // system, so the finished file can be renamed into place. mkdtemp makes it with mode 0700.
    const QString destinationPath = URLPath(destination);
    if (!destinationPath.isEmpty()) {
        const QString parent = QFileInfo(destinationPath).absolutePath();
        RemoveStaleScratchItems(parent);
        QByteArray pattern = QFile::encodeName(JoinPath(parent, ScratchNamePattern()));
        if (mkdtemp(pattern.data()) != nullptr) location.privateFolder = QFile::decodeName(pattern);
    }
    const QString folder = location.privateFolder.isEmpty() ? TemporaryFolderPath() : location.privateFolder;
    location.url = QUrl::fromLocalFile(JoinPath(folder, uuid));
    return location;
}

}  // namespace qnw

using qnw::JoinPath;
using qnw::URLPath;

namespace {

// True when anything, even a dangling symbolic link, has this name.
bool ItemExists(const QString& path, struct stat* status = nullptr) {
    struct stat local;
    return lstat(QFile::encodeName(path).constData(), status ? status : &local) == 0;
}

QString SourceBaseName(const QUrl& source) {
    return qnw::DeletingPathExtension(qnw::LastPathComponent(URLPath(source)));
}

}  // namespace

QUrl GetTemporaryFileURL() {
    const QString uuid = qnw::NewUUIDString();
    if (uuid.isEmpty()) return QUrl();
    return QUrl::fromLocalFile(JoinPath(qnw::TemporaryFolderPath(), uuid));
}

QUrl GetTemporaryURLForVolume(const QUrl& destination) { return qnw::MakeScratchLocation(destination).url; }

QUrl GetTemporaryURLInDirectory(const QString& folderPath, const QString& prefix, const QString& extension) {
    const QString uuid = qnw::NewUUIDString();
    if (uuid.isEmpty()) qFatal("GetTemporaryURLInDirectory: no UUID could be made");
    QString name = prefix + uuid;
    if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
    const QString folder = folderPath.isEmpty() ? qnw::TemporaryFolderPath() : folderPath;
    return QUrl::fromLocalFile(JoinPath(folder, name));
}

QUrl GetTemporaryURLWithPrefix(const QString& prefix) {
    const QString uuid = qnw::NewUUIDString();
    if (uuid.isEmpty()) qFatal("GetTemporaryURLWithPrefix: no UUID could be made");
    return QUrl::fromLocalFile(JoinPath(qnw::TemporaryFolderPath(), prefix + QLatin1Char('-') + uuid));
}

QUrl GetUniqueFileURLInDirectory(const QUrl& folder, const QString& baseName, const QString& extension,
                                 bool replaceExisting) {
    const QString folderPath = URLPath(folder);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString candidate = JoinPath(folderPath, baseName + suffix);
    for (qint64 counter = 1;; ++counter) {
        struct stat status;
        if (!ItemExists(candidate, &status)) break;
        // Only plain files and links are given up for the new file; a folder of that name may hold the
        // user's work, so it stays and the name counts as taken.
        if (replaceExisting && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) &&
            unlink(QFile::encodeName(candidate).constData()) == 0)
            break;
        candidate = JoinPath(folderPath, baseName + QLatin1Char(' ') + QString::number(counter) + suffix);
    }
    return QUrl::fromLocalFile(candidate);
}

QUrl GetUniqueFileURLForSource(const QUrl& folder, const QUrl& source, const QString& extension,
                               bool replaceExisting) {
    return GetUniqueFileURLInDirectory(folder, SourceBaseName(source), extension, replaceExisting);
}

QUrl GetUniqueFolderURLInDirectory(const QUrl& folder, const QString& name, bool create) {
    const QString folderPath = URLPath(folder);
    QString candidate = JoinPath(folderPath, name);
    // Only existing folders move the counter on: a plain file of the wanted name ends the search.
    for (qint64 counter = 1; QFileInfo(candidate).isDir(); ++counter)
        candidate = JoinPath(folderPath, name + QLatin1Char(' ') + QString::number(counter));
    if (create && !QDir().mkpath(candidate)) return QUrl();
    return QUrl::fromLocalFile(candidate);
}

QUrl GetUniqueFolderURLForSource(const QUrl& folder, const QUrl& source, bool create) {
    return GetUniqueFolderURLInDirectory(folder, SourceBaseName(source), create);
}

QString GetApplicationSupportFolder(const QString& folderName) {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty()) {
        qCCritical(lcApp, "No folder for application data can be found (is HOME set?)");
        std::exit(EXIT_FAILURE);
    }
    const QString path =
        JoinPath(dataFolder, folderName.isEmpty() ? QStringLiteral("QNWApplication") : folderName);
    if (!ItemExists(path)) QDir().mkpath(path);
    return path;
}
