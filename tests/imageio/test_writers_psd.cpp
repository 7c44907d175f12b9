// The Photoshop writer: every layout it takes (8/16-bit gray, RGB and CMYK, with and without alpha) read
// back sample for sample by the layer's reader; rows long enough for several PackBits packets of both kinds;
// the header fields and CMYK's stored polarity checked in the bytes; resolution, orientation and the ICC
// profile carried in image resources; ImageMagick, as an independent reader, sees the transparency.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"
#include "LibraryCodecSupport.h"
#include "TestSupport.h"

namespace {

using extracodec::Sample;

QByteArray WritePSD(const RasterImage& image, const QVariantMap& properties = {}) {
    auto destination = ImageDestination::create(QStringLiteral("com.adobe.photoshop-image"));
    if (!destination) return {};
    QByteArray bytes;
    if (!destination->addImage(image, properties) || !destination->finalize(&bytes)) return {};
    return bytes;
}

// Runs of equal samples (longer than one PackBits packet) next to stretches where every sample differs.
RasterImage RunsAndNoise(int w, int h, PixelModel model, SampleType type, AlphaMode alpha) {
    RasterImage image = *RasterImage::Allocate(w, h, model, type, alpha);
    const int n = image.channels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) {
                const int v = (x / 150) % 2 ? (x * 31 + y * 7 + c * 101) % 256 : (y * 40 + c * 60) % 256;
                if (type == SampleType::UInt16)
                    reinterpret_cast<quint16*>(image.row(y))[x * n + c] = quint16(v * 257 + (x % 3));
                else
                    image.row(y)[x * n + c] = uchar(v);
            }
    return image;
}

TEST(PSDWriter, EveryLayoutRoundTrips) {
    struct Case {
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
        int mode;
    };
    for (const Case& c : {Case{PixelModel::Gray, SampleType::UInt8, AlphaMode::None, 1},
                          Case{PixelModel::Gray, SampleType::UInt16, AlphaMode::Straight, 1},
                          Case{PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, 3},
                          Case{PixelModel::RGB, SampleType::UInt16, AlphaMode::None, 3},
                          Case{PixelModel::CMYK, SampleType::UInt8, AlphaMode::None, 4},
                          Case{PixelModel::CMYK, SampleType::UInt16, AlphaMode::Straight, 4}}) {
        const RasterImage image = RunsAndNoise(420, 3, c.model, c.type, c.alpha);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << image.channels() << " channels, "
                                        << image.bytesPerSample() * 8 << " bits");
        const QByteArray bytes = WritePSD(image);
        ASSERT_GT(bytes.size(), 26);
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        EXPECT_EQ(QByteArray(bytes.constData(), 4), "8BPS");
        EXPECT_EQ(qFromBigEndian<quint16>(p + 4), 1);
        EXPECT_EQ(qFromBigEndian<quint16>(p + 12), image.channels());
        EXPECT_EQ(qFromBigEndian<quint32>(p + 14), 3u);
        EXPECT_EQ(qFromBigEndian<quint32>(p + 18), 420u);
        EXPECT_EQ(qFromBigEndian<quint16>(p + 22), image.bytesPerSample() * 8);
        EXPECT_EQ(qFromBigEndian<quint16>(p + 24), c.mode);
        if (c.type == SampleType::UInt8) {  // the runs were packed
            EXPECT_LT(bytes.size(), 420 * 3 * image.bytesPerPixel());
        }
        auto source = ImageSource::createWithData(bytes);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->codecName(), "psd");
        const auto decoded = source->createImageAtIndex(0, false);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->model, image.model);
        ASSERT_EQ(decoded->sampleType, image.sampleType);
        ASSERT_EQ(decoded->alpha == AlphaMode::None, image.alpha == AlphaMode::None);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 420; ++x)
                for (int k = 0; k < image.channels(); ++k)
                    ASSERT_EQ(Sample(*decoded, x, y, k), Sample(image, x, y, k)) << x << "," << y << "," << k;
    }
}

// Photoshop stores CMYK with 0 as full ink: a full-cyan pixel's first plane holds 0, its others 255.
TEST(PSDWriter, StoresCMYKAsPhotoshopDoes) {
    RasterImage cmyk = *RasterImage::Allocate(1, 1, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    cmyk.row(0)[0] = 255;
    const QByteArray bytes = WritePSD(cmyk);
    // The image data ends the file: compression, four row lengths, then a one-byte literal packet per plane.
    ASSERT_GT(bytes.size(), 18);
    EXPECT_EQ(bytes.right(18), QByteArray::fromHex("0001" "0002000200020002" "0000" "00ff" "00ff" "00ff"));
}

TEST(PSDWriter, KeepsResolutionOrientationAndProfile) {
    const QByteArray profile = libfixtures::SRGBProfile();
    const QByteArray bytes = WritePSD(RunsAndNoise(6, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None),
                                      {{ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 150.0},
                                       {ImageProperty::Orientation, 6}, {ImageProperty::ICCProfile, profile}});
    auto source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    const ImageFrameInfo info = source->frameInfo(0);
    EXPECT_DOUBLE_EQ(info.dpiX, 300);
    EXPECT_DOUBLE_EQ(info.dpiY, 150);
    const QVariantMap properties = source->propertiesAtIndex(0);
    EXPECT_EQ(librarycodecs::ReadExif(properties.value(ImageProperty::ExifData).toByteArray()).orientation, 6);
    EXPECT_EQ(info.orientation, 6);  // read back as turned, not upright
    EXPECT_EQ(properties.value(ImageProperty::ICCProfile).toByteArray(), profile);
    // Without properties: 72 dpi, upright, no EXIF block.
    auto plain = ImageSource::createWithData(WritePSD(RunsAndNoise(2, 2, PixelModel::Gray, SampleType::UInt8,
                                                                   AlphaMode::None)));
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->frameInfo(0).dpiX, 72);
    EXPECT_FALSE(plain->propertiesAtIndex(0).contains(ImageProperty::ExifData));
}

TEST(PSDWriter, RefusesWhatTheFormatCannotHold) {
    EXPECT_TRUE(WritePSD(*RasterImage::Allocate(30001, 1, PixelModel::Gray, SampleType::UInt8, AlphaMode::None))
                    .isEmpty());
    EXPECT_FALSE(WritePSD(*RasterImage::Allocate(30000, 1, PixelModel::Gray, SampleType::UInt8, AlphaMode::None))
                     .isEmpty());
    auto destination = ImageDestination::create(QStringLiteral("com.adobe.photoshop-image"));
    ASSERT_TRUE(destination);
    QByteArray bytes;
    EXPECT_FALSE(destination->finalize(&bytes));
    const RasterImage one = RunsAndNoise(2, 2, PixelModel::Gray, SampleType::UInt8, AlphaMode::None);
    EXPECT_TRUE(destination->addImage(one, {}));
    EXPECT_FALSE(destination->addImage(one, {}));
}

}  // namespace

TEST(PSDWriter, OtherReadersSeeTheTransparency) {
    // Left half opaque red, right half fully transparent.
    RasterImage image = *RasterImage::Allocate(6, 2, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
            uchar* p = image.row(y) + x * 4;
            p[0] = 255, p[1] = p[2] = 0, p[3] = x < 3 ? 255 : 0;
        }
    const QByteArray bytes = WritePSD(image);
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("alpha.psd");
    ASSERT_TRUE(testsupport::WriteFile(path, bytes));
    // ImageMagick's first image is the composite.
    const testsupport::ToolResult magick =
        testsupport::RunTool("convert", {path + "[0]", "-depth", "8", "rgba:-"});
    ASSERT_EQ(magick.exitCode, 0) << magick.err.toStdString();
    ASSERT_EQ(magick.out.size(), 6 * 2 * 4);
    EXPECT_EQ(uchar(magick.out[3]), 255);       // opaque left
    EXPECT_EQ(uchar(magick.out[5 * 4 + 3]), 0);  // transparent right
    EXPECT_EQ(uchar(magick.out[0]), 255);

    // The layer's own reader still takes the composite with its alpha.
    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    const std::optional<RasterImage> back = source->createImageAtIndex(0, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->alpha, AlphaMode::Straight);
    EXPECT_EQ(back->row(1)[5 * 4 + 3], 0);
    EXPECT_EQ(back->row(1)[0], 255);
}
