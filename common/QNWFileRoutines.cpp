// Whole-file routines on POSIX descriptors, moving a finished file into place, and file and folder sizes.
//
// A single read(2) or write(2) may move fewer bytes than asked (Linux moves at most 0x7ffff000 bytes per
// call, and signals interrupt), so every transfer loops until done; "short" means the file ended early or
// the device took nothing more, not merely a partial call.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QNWInternal.h"
#include "QNWUtil.h"
#include "ScratchFile.h"

namespace {

constexpr int kStatusNoMemory = 12;
constexpr int kStatusIOError = 5;
constexpr int kStatusNoStatus = -1;
constexpr size_t kCopyChunkSize = 20000000;
constexpr size_t kMaxTransferPerCall = size_t(1) << 30;
constexpr mode_t kWrittenFileMode = S_IRUSR | S_IWUSR;

enum class Transfer { Complete, Short, Failed };

// Moves all length bytes at offset (or at the current position when offset is negative) with sequential
// (read, write) or positioned (pread, pwrite) calls, retrying after signals.
template <typename Buffer, typename Sequential, typename Positioned>
Transfer TransferAll(int fd, Buffer* bytes, size_t length, off_t offset, Sequential sequential, Positioned positioned) {
    size_t done = 0;
    while (done < length) {
        const size_t chunk = std::min(length - done, kMaxTransferPerCall);
        const ssize_t n = offset < 0 ? sequential(fd, bytes + done, chunk)
                                     : positioned(fd, bytes + done, chunk, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Transfer::Failed;
        }
        if (n == 0) return Transfer::Short;
        done += size_t(n);
    }
    return Transfer::Complete;
}

Transfer WriteAll(int fd, const char* bytes, size_t length, off_t offset) {
    return TransferAll(fd, bytes, length, offset, ::write, ::pwrite);
}

Transfer ReadAll(int fd, char* bytes, size_t length, off_t offset) {
    return TransferAll(fd, bytes, length, offset, ::read, ::pread);
}

int ReportWrite(Transfer result) {
    if (result == Transfer::Complete) return 0;
    if (result == Transfer::Short) std::puts("writeFile: short write");
    return kStatusIOError;
}

int ReportRead(Transfer result) {
    if (result == Transfer::Complete) return 0;
    if (result == Transfer::Short) std::puts("readFile: short read");
    return kStatusIOError;
}

// Opens a file for writing as the routines below write files: created when missing, truncated, owner
// read and write only (also when it existed with wider permissions).
int OpenForWriting(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kWrittenFileMode);
    if (fd >= 0) fchmod(fd, kWrittenFileMode);
    return fd;
}

// Closing can be the first report of a failed write-back (network file systems).
int CloseWritten(int fd, int status) {
    if (close(fd) != 0 && status == 0) return kStatusIOError;
    return status;
}

}  // namespace

int writeFile(const char* path, const void* bytes, size_t length) {
    const int fd = OpenForWriting(path);
    if (fd < 0) return errno;
    if (lseek(fd, 0, SEEK_SET) < 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    const int status = ReportWrite(WriteAll(fd, static_cast<const char*>(bytes), length, -1));
    return CloseWritten(fd, status);
}

int readFile(const char* path, void** outBuffer, size_t* outLength) {
    *outBuffer = nullptr;
    *outLength = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_size < 0) {
        close(fd);
        return kStatusNoStatus;
    }
    const size_t size = size_t(status.st_size);
    // One byte at least, so that an empty file gives a buffer like any other.
    char* buffer = static_cast<char*>(std::malloc(std::max<size_t>(size, 1)));
    if (buffer == nullptr) {
        close(fd);
        return kStatusNoMemory;
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        const int error = errno;
        std::free(buffer);
        close(fd);
        return error;
    }
    const int result = ReportRead(ReadAll(fd, buffer, size, -1));
    close(fd);
    if (result != 0) {
        std::free(buffer);
        return result;
    }
    *outBuffer = buffer;
    *outLength = size;
    return 0;
}

int copyFile(const char* sourcePath, const char* destinationPath) {
    const int source = open(sourcePath, O_RDONLY | O_CLOEXEC);
    if (source < 0) return errno;
    struct stat status;
    if (fstat(source, &status) != 0) {
        close(source);
        return kStatusNoStatus;
    }
    // Truncating the destination would destroy the source when both name the same file.
    struct stat existing;
    if (stat(destinationPath, &existing) == 0 && existing.st_dev == status.st_dev &&
        existing.st_ino == status.st_ino) {
        close(source);
        return EINVAL;
    }
    const int destination = OpenForWriting(destinationPath);
    if (destination < 0) {
        const int error = errno;
        close(source);
        return error;
    }
    int result = 0;
    if (status.st_size > 0) {
        const size_t size = size_t(status.st_size);
        char* buffer = static_cast<char*>(std::malloc(std::min(size, kCopyChunkSize)));
        if (buffer == nullptr) result = kStatusNoMemory;
        for (size_t offset = 0; result == 0 && offset < size; offset += kCopyChunkSize) {
            const size_t chunk = std::min(kCopyChunkSize, size - offset);
            result = ReportRead(ReadAll(source, buffer, chunk, off_t(offset)));
            if (result == 0) result = ReportWrite(WriteAll(destination, buffer, chunk, off_t(offset)));
        }
        std::free(buffer);
    }
    close(source);
    return CloseWritten(destination, result);
}

namespace qnw {

int CopyFileKeepingMode(const char* sourcePath, const char* destinationPath) {
    const int result = copyFile(sourcePath, destinationPath);
    if (result != 0) return result;
    struct stat status;
    if (stat(sourcePath, &status) == 0) chmod(destinationPath, status.st_mode & 07777);
    return 0;
}

}  // namespace qnw

bool ReplaceFileAtURL(const QUrl& source, const QUrl& destination) {
    if (source.isEmpty() || destination.isEmpty() || URLComparision::isEqualToURL(destination, source)) return true;
    const QByteArray sourcePath = QFile::encodeName(qnw::URLPath(source));
    const QByteArray destinationPath = QFile::encodeName(qnw::URLPath(destination));
    if (rename(sourcePath.constData(), destinationPath.constData()) == 0) return true;
    if (errno == ENOENT && access(sourcePath.constData(), F_OK) != 0) return false;
    // Another file system (or a rename refused for another reason): copy beside the destination and rename
    // the complete copy over it, so the destination is never lost to a failed copy.
    ScratchFile scratch(destination);
    if (scratch.isNull()) return false;
    const QByteArray scratchPath = QFile::encodeName(qnw::URLPath(scratch.url()));
    if (qnw::CopyFileKeepingMode(sourcePath.constData(), scratchPath.constData()) != 0) return false;
    if (!scratch.moveOnto(destination)) return false;
    unlink(sourcePath.constData());
    return true;
}

int GetFileSizeAtURL(const QUrl& url, uint64_t* outLength) {
    const QByteArray path = QFile::encodeName(qnw::URLPath(url));
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status;
    int result = 0;
    if (fstat(fd, &status) != 0) {
        result = errno;
    } else if (S_ISDIR(status.st_mode)) {
        result = EISDIR;
    } else if (S_ISREG(status.st_mode)) {
        *outLength = uint64_t(status.st_size);
    } else {
        const off_t end = lseek(fd, 0, SEEK_END);
        if (end < 0)
            result = errno;
        else
            *outLength = uint64_t(end);
    }
    close(fd);
    return result;
}

uint64_t GetFolderSize(const QUrl& folder) {
    // Without QDir::Hidden the iterator neither lists hidden files nor descends into hidden folders; without
    // FollowSymlinks it does not descend through links, and NoSymLinks leaves links to files uncounted.
    QDirIterator it(qnw::URLPath(folder), QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    uint64_t total = 0;
    while (it.hasNext()) {
        it.next();
        const qint64 size = it.fileInfo().size();
        if (size > 0) total += uint64_t(size);
    }
    return total;
}
