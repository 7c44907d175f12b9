/*
 * Helpers shared by the tests: paths from build-time macros, running work off the main thread
 * while it keeps handling events, running an external program with input and time limits, making
 * and reading image bytes (PNG through Qt, PPM by hand) and plain file input and output.
 */
#include "TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

QString DataPath(const QString& name) { return QStringLiteral(PAGLOOM_TEST_DATA_DIR "/") + name; }

QString HarnessPath() { return QStringLiteral(PAGLOOM_ENGINE_HARNESS); }

// The main thread keeps processing events while fn runs, so work that fn queues to the main thread
// and waits for is served instead of blocking forever.
void RunOffMainThread(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    worker.join();
    // One last pass delivers events the worker posted just before setting done.
    QCoreApplication::processEvents();
}

// Each of the threads runs attempt for every round; the answer counts false results, at most
// threads × rounds (4 threads of 100 rounds: 0 to 400).
int FailuresOnThreads(int threads, int rounds, const std::function<bool(int thread, int round)>& attempt) {
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round)
                if (!attempt(t, round)) ++failures;
        });
    }
    for (std::thread& worker : workers) worker.join();
    return failures.load();
}

ToolResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input) {
    ToolResult result;
    QProcess process;
    process.start(program, arguments);
    // A program that does not start within 10 seconds, or does not finish within 60, answers a
    // default result; on timeout it is killed and reaped first.
    if (!process.waitForStarted(10000)) return result;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A crash reports -1 instead of whatever exit code Qt holds.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QByteArray EncodeWithQt(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return bytes;
}

QByteArray SolidPNG(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return EncodeWithQt(image, "PNG");
}

// Binary P6: the header "P6\n2 1\n255\n" for a 2×1 image is followed by 6 bytes, red, green and
// blue per pixel; alpha is dropped.
QByteArray MakePPM(int width, int height, const std::function<QRgb(int x, int y)>& colorAt) {
    QByteArray ppm = "P6\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n255\n";
    ppm.reserve(ppm.size() + qsizetype(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = colorAt(x, y);
            ppm += char(qRed(c));
            ppm += char(qGreen(c));
            ppm += char(qBlue(c));
        }
    return ppm;
}

QByteArray PNMSamples(const QByteArray& pnm) {
    // Magic, width, height, maxval, each followed by one whitespace byte.
    qsizetype i = 0;
    // Each field is skipped to its end and then exactly one whitespace byte past it, since a
    // sample byte may itself look like whitespace: in "P6\n2 1\n255\n" the samples start at index
    // 11.
    for (int fields = 0; fields < 4 && i < pnm.size(); ++fields, ++i)
        while (i < pnm.size() && !QChar(pnm[i]).isSpace()) ++i;
    return pnm.mid(i);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncate replaces any earlier contents; true only when every byte was written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty file both answer an empty array.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QStringList ListFolder(const QString& path) {
    // Hidden and system entries are included and . and .. left out; sorting makes the list
    // comparable regardless of the order the file system returns.
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

}  // namespace testsupport
