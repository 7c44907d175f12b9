// bench_image_size_road: opens generated JPEG files for their size alone, as the shell does when files are
// added (an image render job per file: open, width and height in points, destruction), and for comparison
// decodes a few of them fully.
//
// Usage: bench_image_size_road [--count N] [--width W] [--height H] [--decode N]
// Prints the files' total and per-file times for the size road and for full decodes, in milliseconds.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ImageRenderJob.h"
#include "JPEGMemoryCodec.h"
#include "SourceImageRep.h"

namespace {

int Argument(const QStringList& arguments, const QString& name, int fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

// A photo-like JPEG (gradients and noise, so that the scan is not trivially small).
QByteArray MakeJPEG(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> samples(size_t(width) * height * 3);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &samples[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x * 255 / width + (noise >> 28));
            p[1] = uint8_t(y * 255 / height + (noise >> 29));
            p[2] = uint8_t((x + y + seed) & 0xFF);
        }
    }
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    EncodeJPEGData(width, height, samples.data(), 2, 3, &jpeg, 300, 300, &size, 85);
    QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    std::free(jpeg);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int count = std::max(1, Argument(arguments, QStringLiteral("--count"), 1000));
    const int width = std::max(1, Argument(arguments, QStringLiteral("--width"), 1600));
    const int height = std::max(1, Argument(arguments, QStringLiteral("--height"), 1200));
    const int decodes = std::clamp(Argument(arguments, QStringLiteral("--decode"), 10), 0, count);

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 2;
    }
    // A few distinct pictures, written under many names: the size road reads headers, so content hardly
    // matters, but the files must be real and distinct on disk.
    std::vector<QByteArray> pictures;
    for (uint32_t i = 0; i < 4; ++i) pictures.push_back(MakeJPEG(uint32_t(width), uint32_t(height), i));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("photo-%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pictures[size_t(i) % pictures.size()]) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        paths << path;
    }

    QElapsedTimer timer;
    timer.start();
    double points = 0;
    int opened = 0;
    for (const QString& path : paths) {
        ImageRenderJob job;
        if (!job.OpenImage(QUrl::fromLocalFile(path))) continue;
        points += job.GetImageWidth() + job.GetImageHeight();
        ++opened;
    }
    const double sizeRoad = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    int decoded = 0;
    for (int i = 0; i < decodes; ++i) {
        ImageRenderJob job;
        if (!job.OpenImage(QUrl::fromLocalFile(paths[i]))) continue;
        const auto* rep = dynamic_cast<const SourceImageRep*>(job.currentImageRep.get());
        if (rep && rep->createImage()) ++decoded;
    }
    const double decoding = double(timer.nsecsElapsed()) / 1e6;

    std::printf("files %d (%d x %d JPEG, %lld bytes each)\n", count, width, height,
                static_cast<long long>(pictures[0].size()));
    std::printf("size road: %d opened in %.1f ms, %.3f ms per file (sum of sides %.0f pt)\n", opened, sizeRoad,
                sizeRoad / count, points);
    if (decodes > 0)
        std::printf("full decode: %d of %d in %.1f ms, %.3f ms per file\n", decoded, decodes, decoding,
                    decoding / decodes);
    return opened == count && decoded == decodes ? 0 : 1;
}
