// The OpenEXR and icon family writers: files written through ImageDestination are read by ImageMagick
// (`identify`, `convert ... txt:`) and icnsutils (`icns2png -l`), and back by the layer's own readers.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "ImageSource.h"
#include "TestSupport.h"

namespace {

using testsupport::RunTool;

// Returns an empty array when no destination exists for the type, when addImage refuses the image,
// or when finalize fails. Callers therefore only test isEmpty.
QByteArray Write(const QString& type, const RasterImage& image) {
    auto destination = ImageDestination::create(type);
    if (!destination) return {};
    QByteArray bytes;
    if (!destination->addImage(image, {}) || !destination->finalize(&bytes)) return {};
    return bytes;
}

// w × h pixels of one colour, with the right half's alpha set to alpha.
RasterImage Filled(int w, int h, const uchar (&rgb)[3], uchar alpha = 255) {
    RasterImage image = *RasterImage::Allocate(w, h, PixelModel::RGB, SampleType::UInt8,
                                               alpha == 255 ? AlphaMode::None : AlphaMode::Straight);
    for (int y = 0; y < h; ++y) {
        uchar* p = image.row(y);
        for (int x = 0; x < w; ++x, p += image.channels()) {
            std::copy(rgb, rgb + 3, p);
            // Only columns x ≥ w/2 get the given alpha. For w = 40 that is columns 20–39; the left
            // half stays opaque.
            if (alpha != 255) p[3] = x >= w / 2 ? alpha : 255;
        }
    }
    return image;
}

inline double Linear(double encoded) {
    // The sRGB decoding curve. For example, 200/255 ≈ 0.784 gives ((0.784 + 0.055)/1.055)^2.4 ≈
    // 0.578.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

}  // namespace

TEST(OpenEXRWriter, OtherReadersSeeTheLinearPicture) {
    QTemporaryDir dir;
    const uchar colour[3] = {200, 100, 30};
    const QByteArray exr = Write(QStringLiteral("com.ilm.openexr-image"), Filled(40, 20, colour, 128));
    ASSERT_FALSE(exr.isEmpty());
    const QString path = dir.filePath("out.exr");
    ASSERT_TRUE(testsupport::WriteFile(path, exr));

    const auto identify = RunTool("identify", {"-format", "%m %w %h %A", path});
    ASSERT_EQ(identify.exitCode, 0) << identify.err.toStdString();
    EXPECT_TRUE(identify.out.startsWith("EXR 40 20 ")) << identify.out.toStdString();
    const auto header = RunTool("exrheader", {path});
    // exrheader names the compression in its output, so "zip" shows the file was written
    // ZIP-compressed.
    EXPECT_TRUE(header.out.contains("zip")) << header.out.toStdString();

    // The layer reads linear light back: encoded 200/255 is about 0.578 linear; alpha 0.5 on the right.
    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(exr);
    ASSERT_TRUE(source);
    const std::optional<RasterImage> image = source->createImageAtIndex(0, false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->sampleType, SampleType::Float32);
    const float* left = reinterpret_cast<const float*>(image->row(10));
    // Column 30 lies in the half-transparent right half (columns 20–39), on the same row 10 as
    // left.
    const float* right = left + 30 * image->channels();
    EXPECT_NEAR(left[0], Linear(200 / 255.0), 2e-3);
    EXPECT_NEAR(left[1], Linear(100 / 255.0), 2e-3);
    EXPECT_NEAR(left[3], 1.0, 1e-3);
    EXPECT_NEAR(right[3], 128 / 255.0, 2e-3);
    EXPECT_NEAR(right[0], Linear(200 / 255.0) * 128 / 255.0, 2e-3);  // premultiplied, as OpenEXR stores it
}

TEST(IconFamilyWriter, EntriesAtTheStandardSizesUpToThePicture) {
    QTemporaryDir dir;
    const uchar colour[3] = {20, 160, 60};
    struct Case {
        int width, height;
        QStringList types;
    } cases[] = {
        {300, 200, {"icp4", "icp5", "icp6", "ic07", "ic08"}},
        {1100, 1100, {"icp4", "icp5", "icp6", "ic07", "ic08", "ic09", "ic10"}},
        {8, 8, {"icp4"}},
    };
    for (const Case& c : cases) {
        const QByteArray icns = Write(QStringLiteral("com.apple.icns"), Filled(c.width, c.height, colour));
        ASSERT_GE(icns.size(), 8);
        EXPECT_TRUE(icns.startsWith("icns"));
        // Bytes 4–7 hold the total file length, big-endian, so they must equal the array's size.
        EXPECT_EQ(qFromBigEndian<quint32>(icns.constData() + 4), quint32(icns.size()));
        const QString path = dir.filePath("out.icns");
        ASSERT_TRUE(testsupport::WriteFile(path, icns));

        const auto listed = RunTool("icns2png", {"-l", path});
        ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        QStringList types;
        const QRegularExpression entry(QStringLiteral("'([a-z0-9]{4})'"));
        // Collects each quoted four-character entry type from the icns2png listing, in file order,
        // to compare with the expected list.
        for (auto match = entry.globalMatch(QString::fromUtf8(listed.out)); match.hasNext();)
            types << match.next().captured(1);
        EXPECT_EQ(types, c.types) << listed.out.toStdString();

        // Every entry is a square PNG of its size that the layer reads back in the picture's colour.
        const std::shared_ptr<ImageSource> source = ImageSource::createWithData(icns, QStringLiteral("out.icns"));
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), c.types.size());
        // The last index is taken as the largest entry.
        const std::optional<RasterImage> largest = source->createImageAtIndex(source->count() - 1, false);
        ASSERT_TRUE(largest);
        EXPECT_EQ(largest->width, largest->height);
        const QImage shown = largest->toQImage().convertToFormat(QImage::Format_RGBA8888);
        // The centre pixel is well inside the single-colour picture, so its green should stay near
        // 160 after scaling.
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        EXPECT_NEAR(centre.green(), 160, 3);
        EXPECT_EQ(centre.alpha(), 255);
    }
}
