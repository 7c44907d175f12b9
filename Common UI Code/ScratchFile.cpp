#include "ScratchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "QNWInternal.h"

namespace {

QByteArray LocalPath(const QUrl& url) { return QFile::encodeName(qnw::URLPath(url)); }

// The scratch file lives on another file system than the destination: copy it into a new hidden file in
// the destination's folder first, so that the final step is still a rename and a failed copy leaves the
// destination alone.
bool CopyAcrossFileSystems(const QByteArray& source, const QByteArray& destination) {
    const QString parent = QFileInfo(QFile::decodeName(destination)).absolutePath();
    QByteArray pattern = QFile::encodeName(qnw::JoinPath(parent, QStringLiteral(".pagloom-XXXXXX")));
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    if (qnw::CopyFileKeepingMode(source.constData(), pattern.constData()) != 0 ||
        rename(pattern.constData(), destination.constData()) != 0) {
        unlink(pattern.constData());
        return false;
    }
    unlink(source.constData());
    return true;
}

}  // namespace

ScratchFile::ScratchFile(const QUrl& destination) {
    qnw::ScratchLocation location = qnw::MakeScratchLocation(destination);
    m_url = location.url;
    m_privateFolder = location.privateFolder;
    // A folder without a file name inside it would only be litter.
    if (m_url.isEmpty() && !m_privateFolder.isEmpty()) {
        QDir(m_privateFolder).removeRecursively();
        m_privateFolder.clear();
    }
}

ScratchFile::~ScratchFile() {
    if (!m_url.isEmpty()) unlink(LocalPath(m_url).constData());
    // The folder was made by mkdtemp for this object alone; whatever a writer left in it goes too.
    if (!m_privateFolder.isEmpty()) QDir(m_privateFolder).removeRecursively();
}

bool ScratchFile::moveOnto(const QUrl& destination) {
    if (m_url.isEmpty() || destination.isEmpty()) return false;
    const QByteArray source = LocalPath(m_url);
    const QByteArray target = LocalPath(destination);
    if (target.isEmpty()) return false;
    if (rename(source.constData(), target.constData()) == 0) return true;
    if (errno != EXDEV) return false;
    return CopyAcrossFileSystems(source, target);
}
