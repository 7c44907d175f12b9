#pragma once
// Helpers shared by the tests: scratch folders, running work off the main thread while the main thread
// serves queued calls or on many threads at once, running command-line checkers, small pictures (Qt's
// encoders, PPM and PNM), and writing small files. PDFs are made with TestPDFBuilder.h, ICC profiles with
// ICCProfiles.h.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace testsupport {

// Absolute path of a file in tests/data.
QString DataPath(const QString& name);
// Path of the pagloom-engine harness built with the tests.
QString HarnessPath();

// Runs fn on a new thread and keeps the calling (main) thread's event loop running until fn returns.
void RunOffMainThread(const std::function<void()>& fn);

// Runs attempt(thread, round) `rounds` times on each of `threads` threads at once; answers how many of the
// attempts answered false.
int FailuresOnThreads(int threads, int rounds, const std::function<bool(int thread, int round)>& attempt);

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program with arguments and optional standard input; exitCode -1 when it could not start or
// timed out (60 s).
ToolResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// The image encoded by Qt's writer for format ("PNG", "JPEG" ...) at quality (-1: the writer's default);
// empty when Qt cannot write it.
QByteArray EncodeWithQt(const QImage& image, const char* format, int quality = -1);
// A width x height RGB image in one colour, as PNG.
QByteArray SolidPNG(int width, int height, const QColor& color);

// A binary PPM (P6, 8-bit) of width x height with each pixel's colour from colorAt(x, y).
QByteArray MakePPM(int width, int height, const std::function<QRgb(int x, int y)>& colorAt);
// The samples of a binary PNM file (what follows its four header fields, as djpeg writes them).
QByteArray PNMSamples(const QByteArray& pnm);

bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Names of every entry in a folder (hidden ones included), sorted.
QStringList ListFolder(const QString& path);

// Limits the size of every file this process writes to `bytes` while it lives, with SIGXFSZ ignored, so a
// write past the limit fails with EFBIG as a write onto a full disk fails with ENOSPC. No root needed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

}  // namespace testsupport
