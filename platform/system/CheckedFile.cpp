#include "CheckedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Failure.h"

namespace {

// Linux moves at most 0x7ffff000 bytes per write(2); larger requests loop anyway.
constexpr size_t kMaxWritePerCall = size_t(1) << 30;

// Opens a new hidden file beside path for Replace mode, with a name that says which process made it, so a
// file left by a killed process can be told from one being written.
int OpenHiddenSibling(const QString& path, mode_t mode, QByteArray* hiddenPath) {
    const QString folder = QFileInfo(path).absolutePath();
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral(".pagloom-%1-").arg(qint64(getpid()));
        for (int i = 0; i < 6; ++i) name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
        *hiddenPath = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(hiddenPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

CheckedFile::CheckedFile(const QString& path, Mode mode, const QString& reportPath)
    : m_path(path), m_reportPath(reportPath.isEmpty() ? path : reportPath), m_mode(mode) {}

CheckedFile::~CheckedFile() {
    if (!m_committed) cancel();
}

bool CheckedFile::fail(int error) {
    if (m_error == 0) m_error = error != 0 ? error : EIO;
    return false;
}

bool CheckedFile::open() {
    if (m_fd >= 0) return true;
    if (m_path.isEmpty()) {
        fail(ENOENT);
        return FailWrite(m_reportPath, m_error);
    }
    if (m_mode == Mode::Replace) {
        m_fd = OpenHiddenSibling(m_path, mode_t(m_creationMode), &m_writtenPath);
        // The replacement keeps the permissions of the file it replaces.
        struct stat existing;
        if (m_fd >= 0 && stat(QFile::encodeName(m_path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            fchmod(m_fd, existing.st_mode & 07777);
    } else {
        m_writtenPath = QFile::encodeName(m_path);
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_mode == Mode::Create ? O_EXCL : O_TRUNC);
        m_fd = ::open(m_writtenPath.constData(), flags, mode_t(m_creationMode));
    }
    if (m_fd < 0) {
        const int error = errno;
        m_writtenPath.clear();
        fail(error);
        return FailWrite(m_reportPath, error);
    }
    return true;
}

bool CheckedFile::write(const void* bytes, size_t length) {
    if (m_error != 0) return false;
    if (m_fd < 0) return fail(EBADF);
    const char* data = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, data, std::min(length, kMaxWritePerCall));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        // A regular file that takes nothing more is full.
        if (n == 0) return fail(ENOSPC);
        data += n;
        length -= size_t(n);
    }
    return true;
}

bool CheckedFile::commit() {
    if (m_fd < 0 && m_error == 0) fail(EBADF);
    if (m_fd >= 0) {
        // Closing can be the first report of a failed write-back (network file systems, quotas).
        if (::close(m_fd) != 0 && errno != EINTR) fail(errno);
        m_fd = -1;
    }
    if (m_error == 0 && m_mode == Mode::Replace &&
        ::rename(m_writtenPath.constData(), QFile::encodeName(m_path).constData()) != 0)
        fail(errno);
    if (m_error != 0) {
        cancel();
        return FailWrite(m_reportPath, m_error);
    }
    m_committed = true;
    return true;
}

void CheckedFile::cancel() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_writtenPath.isEmpty()) ::unlink(m_writtenPath.constData());
    m_writtenPath.clear();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, CheckedFile::Mode mode, const QString& reportPath) {
    CheckedFile file(path, mode, reportPath);
    if (!file.open()) return false;
    file.write(bytes);
    return file.commit();
}
