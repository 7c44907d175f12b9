// The stream spool: one unlinked scratch file per process, appended to and read back at write time.
#include "PDFStreamSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

class Spool {
public:
    Spool(int fd) : m_fd(fd) {}
    ~Spool() { ::close(m_fd); }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends bytes; the offset they start at, or -1 when they could not all be written.
    qint64 append(const QByteArray& bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 start = m_end;
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(m_fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(start + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;  // the space taken is given back with the file
            done += n;
        }
        m_end = start + done;
        return start;
    }

    // Sends length bytes from offset into the pipeline in pieces.
    void pipe(qint64 offset, qint64 length, Pipeline* pipeline) {
        std::vector<unsigned char> buffer(size_t(std::min<qint64>(length, 1 << 20)));
        while (length > 0) {
            ssize_t n;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                n = ::pread(m_fd, buffer.data(), size_t(std::min<qint64>(length, qint64(buffer.size()))), off_t(offset));
            }
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("cannot read back spooled stream data");
            pipeline->write(buffer.data(), size_t(n));
            offset += n;
            length -= n;
        }
    }

private:
    int m_fd;
    std::mutex m_mutex;
    qint64 m_end = 0;
};

// The process's spool while any spooled data live; a new one once they are all gone.
std::shared_ptr<Spool> SharedSpool() {
    static std::mutex mutex;
    static std::weak_ptr<Spool> current;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::shared_ptr<Spool> spool = current.lock()) return spool;
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    auto spool = std::make_shared<Spool>(fd);
    current = spool;
    return spool;
}

class SpooledProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    SpooledProvider(std::shared_ptr<Spool> spool, qint64 offset, qint64 length)
        : m_spool(std::move(spool)), m_offset(offset), m_length(length) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        m_spool->pipe(m_offset, m_length, pipeline);
        pipeline->finish();
    }

private:
    std::shared_ptr<Spool> m_spool;
    qint64 m_offset;
    qint64 m_length;
};

class MemoryProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit MemoryProvider(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        pipeline->write(reinterpret_cast<const unsigned char*>(m_bytes.constData()), size_t(m_bytes.size()));
        pipeline->finish();
    }

private:
    QByteArray m_bytes;  // shared with the caller's copy, never duplicated
};

}  // namespace

std::shared_ptr<QPDFObjectHandle::StreamDataProvider> SpooledStreamData(const QByteArray& bytes,
                                                                       qsizetype minimumSpooled) {
    if (bytes.size() >= minimumSpooled) {
        if (std::shared_ptr<Spool> spool = SharedSpool()) {
            const qint64 offset = spool->append(bytes);
            if (offset >= 0) return std::make_shared<SpooledProvider>(std::move(spool), offset, bytes.size());
        }
    }
    return InMemoryStreamData(bytes);
}

std::shared_ptr<QPDFObjectHandle::StreamDataProvider> InMemoryStreamData(const QByteArray& bytes) {
    return std::make_shared<MemoryProvider>(bytes);
}
