#include "ScratchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "CheckedFile.h"
#include "Failure.h"
#include "QNWInternal.h"

namespace {

QByteArray LocalPath(const QUrl& url) { return QFile::encodeName(qnw::URLPath(url)); }

// The scratch file lives on another file system than the destination: copy it into a new hidden file in
// the destination's folder first, so that the final step is still a rename and a failed copy leaves the
// destination alone.
bool CopyAcrossFileSystems(const QByteArray& source, const QByteArray& destination) {
    const QString parent = QFileInfo(QFile::decodeName(destination)).absolutePath();
    QByteArray pattern = QFile::encodeName(qnw::JoinPath(parent, qnw::ScratchNamePattern()));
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

ScratchFile::ScratchFile(const QUrl& destination) : m_destination(destination) {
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

bool ScratchFile::write(const QByteArray& bytes) {
    if (m_url.isEmpty()) return FailWrite(qnw::URLPath(m_destination), ENOENT);
    return WriteWholeFile(qnw::URLPath(m_url), bytes, CheckedFile::Mode::Overwrite, qnw::URLPath(m_destination));
}

bool ScratchFile::moveOnto(const QUrl& destination) {
    const QString destinationPath = qnw::URLPath(destination);
    if (m_url.isEmpty() || destination.isEmpty()) return FailWrite(destinationPath, ENOENT);
    const QByteArray source = LocalPath(m_url);
    const QByteArray target = LocalPath(destination);
    if (target.isEmpty()) return FailWrite(destinationPath, ENOENT);
    if (rename(source.constData(), target.constData()) == 0) return true;
    const int error = errno;
    if (error != EXDEV) return FailWrite(destinationPath, error);
    if (CopyAcrossFileSystems(source, target)) return true;
    return FailWrite(destinationPath, errno != 0 ? errno : EIO);
}

bool ScratchFile::writeAndMoveIntoPlace(const QByteArray& bytes) { return write(bytes) && moveOnto(m_destination); }

void ScratchFile::blameDestination() const {
    const QString reason = CurrentFailureReason();
    const QString scratchPath = qnw::URLPath(m_url);
    if (scratchPath.isEmpty() || !reason.contains(scratchPath)) return;
    FailReplacing(QString(reason).replace(scratchPath, qnw::URLPath(m_destination)));
}
