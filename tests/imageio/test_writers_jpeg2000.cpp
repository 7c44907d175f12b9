// The JPEG 2000 writer: lossless files give back every sample (8 and 16-bit, with alpha) to the layer's reader
// and to OpenJPEG's own opj_decompress (read back as PNG by Qt); the resolution and the ICC profile travel;
// a quality below 1 makes a smaller file that stays close; one-pixel images still encode.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"
#include "TestSupport.h"

namespace {

using extracodec::Sample;
using testsupport::RunTool;
using testsupport::ToolResult;
using testsupport::WriteFile;
using libfixtures::SRGBProfile;

// Returns an empty array on any failure (no destination for the type, addImage refused, or
// finalize failing), so callers test for emptiness; with no properties the writer's defaults
// apply.
QByteArray WriteJP2(const RasterImage& image, const QVariantMap& properties = {}) {
    auto destination = ImageDestination::create(QStringLiteral("public.jpeg-2000"));
    if (!destination) return {};
    QByteArray bytes;
    if (!destination->addImage(image, properties) || !destination->finalize(&bytes)) return {};
    return bytes;
}

// Fills every sample from its coordinates and channel, so neighbouring pixels and channels differ
// and any shuffled or dropped sample shows up in a comparison.
RasterImage Pattern(int w, int h, PixelModel model, SampleType type, AlphaMode alpha) {
    RasterImage image = *RasterImage::Allocate(w, h, model, type, alpha);
    const int n = image.channels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) {
                // For example, x = 1, y = 0, c = 1 gives (37 + 53) % 256 = 90.
                const int v = (x * 37 + y * 91 + c * 53) % 256;
                // 16-bit samples scale v by 257 and add the channel index, so the two bytes
                // differ: v = 90, c = 1 stores 23131.
                if (type == SampleType::UInt16)
                    reinterpret_cast<quint16*>(image.row(y))[x * n + c] = quint16(v * 257 + c);
                else
                    image.row(y)[x * n + c] = uchar(v);
            }
    return image;
}

// The file decoded by opj_decompress into a PNG, read by Qt; a null image when the tool fails.
QImage DecodeWithOpenJPEGTool(const QByteArray& bytes) {
    // The directory is deleted when this function returns, so the PNG must be loaded into the
    // QImage before then.
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jp2"), out = dir.filePath("out.png");
    if (!WriteFile(in, bytes)) return {};
    // opj_decompress chooses PNG output from the .png extension of the -o path.
    const ToolResult result = RunTool(QStringLiteral("opj_decompress"), {"-i", in, "-o", out});
    // A failed run yields a null image; the callers' size checks then fail instead of reading
    // garbage.
    if (result.exitCode != 0) return {};
    return QImage(out);
}

TEST(JPEG2000Writer, LosslessByDefaultForEveryLayout) {
    struct Case {
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
    };
    // Covers 8 and 16-bit, gray and RGB, with and without alpha.
    for (const Case& c : {Case{PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight},
                          Case{PixelModel::RGB, SampleType::UInt8, AlphaMode::None},
                          Case{PixelModel::Gray, SampleType::UInt8, AlphaMode::None},
                          Case{PixelModel::Gray, SampleType::UInt16, AlphaMode::Straight},
                          Case{PixelModel::RGB, SampleType::UInt16, AlphaMode::None}}) {
        const RasterImage image = Pattern(7, 5, c.model, c.type, c.alpha);
        SCOPED_TRACE(testing::Message() << image.channels() << " channels, " << image.bytesPerSample() << " bytes");
        const QByteArray bytes = WriteJP2(image);
        ASSERT_FALSE(bytes.isEmpty());
        auto source = ImageSource::createWithData(bytes);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->codecName(), "jpeg2000");
        const auto decoded = source->createImageAtIndex(0, false);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->channels(), image.channels());
        ASSERT_EQ(decoded->sampleType, image.sampleType);
        // Only whether alpha is present is compared, not which alpha mode comes back.
        EXPECT_EQ(decoded->alpha == AlphaMode::None, image.alpha == AlphaMode::None);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < image.channels(); ++k)
                    ASSERT_EQ(Sample(*decoded, x, y, k), Sample(image, x, y, k)) << x << "," << y << "," << k;
        // The external tool is checked only for 8-bit RGB, where Qt's conversion gives comparable
        // 8-bit samples.
        if (c.type == SampleType::UInt8 && c.model == PixelModel::RGB) {
            // RGBA8888 always has four bytes per pixel, so sample k of pixel x is at x * 4 + k;
            // without alpha, k stops at 2 and the added opaque alpha is not compared.
            const QImage tool = DecodeWithOpenJPEGTool(bytes).convertToFormat(QImage::Format_RGBA8888);
            ASSERT_EQ(tool.size(), QSize(7, 5));
            // Holds when the tool's image has alpha or the case had none, so alpha may not be
            // lost.
            EXPECT_EQ(tool.hasAlphaChannel() || c.alpha == AlphaMode::None, true);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    for (int k = 0; k < image.channels(); ++k)
                        ASSERT_EQ(tool.constScanLine(y)[x * 4 + k], Sample(image, x, y, k)) << x << "," << y;
        }
    }
}

TEST(JPEG2000Writer, KeepsResolutionAndProfile) {
    const RasterImage image = Pattern(4, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    const QByteArray profile = SRGBProfile();
    const QVariantMap properties{{ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 150.0},
                                 {ImageProperty::ICCProfile, profile}};
    const QByteArray bytes = WriteJP2(image, properties);
    ASSERT_FALSE(bytes.isEmpty());
    // "resd" is the JP2 box type for default display resolution; its tag must appear among the raw
    // bytes.
    EXPECT_TRUE(bytes.contains("resd"));
    auto source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    // The resolution may come back slightly rounded from the box's encoding, hence the 0.01
    // tolerance.
    EXPECT_NEAR(source->frameInfo(0).dpiX, 300, 0.01);
    EXPECT_NEAR(source->frameInfo(0).dpiY, 150, 0.01);
    EXPECT_EQ(source->propertiesAtIndex(0).value(ImageProperty::ICCProfile).toByteArray(), profile);
    // The tool still reads the file with the added box.
    EXPECT_EQ(DecodeWithOpenJPEGTool(bytes).size(), QSize(4, 4));
}

TEST(JPEG2000Writer, QualityBelowOneIsSmallerAndClose) {
    RasterImage image = *RasterImage::Allocate(64, 64, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uchar* p = image.row(y) + x * 3;
            // The red and green ramps run 0 to 252 in steps of 4; blue adds a small-scale texture
            // between 100 and 156 from the low bits of x ^ y.
            p[0] = uchar(x * 4);
            p[1] = uchar(y * 4);
            p[2] = uchar(((x ^ y) & 7) * 8 + 100);
        }
    const QByteArray lossless = WriteJP2(image);
    const QByteArray lossy = WriteJP2(image, {{ImageProperty::LossyCompressionQuality, 0.5}});
    ASSERT_FALSE(lossless.isEmpty());
    ASSERT_FALSE(lossy.isEmpty());
    // Integer arithmetic: a 1000-byte lossless file requires the lossy one under 750 bytes.
    EXPECT_LT(lossy.size(), lossless.size() * 3 / 4);
    const auto decoded = extracodec::Decode(QStringLiteral("jpeg2000"), lossy);
    ASSERT_TRUE(decoded);
    double total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k) total += std::abs(Sample(*decoded, x, y, k) - Sample(image, x, y, k));
    // The mean absolute error per sample over 64 × 64 × 3 = 12288 samples must stay under 6.
    EXPECT_LT(total / (64 * 64 * 3), 6.0);
}

TEST(JPEG2000Writer, SmallAndOddImages) {
    // One pixel, one column, and dimensions that are odd or below any tile or code-block size.
    for (const QSize size : {QSize(1, 1), QSize(1, 40), QSize(3, 2)}) {
        const RasterImage image = Pattern(size.width(), size.height(), PixelModel::RGB, SampleType::UInt8,
                                          AlphaMode::Straight);
        const auto decoded = extracodec::Decode(QStringLiteral("jpeg2000"), WriteJP2(image));
        ASSERT_TRUE(decoded) << size.width() << "x" << size.height();
        // Only the alpha sample (channel 3) of the last pixel is compared, which proves the full
        // extent was encoded.
        EXPECT_EQ(Sample(*decoded, size.width() - 1, size.height() - 1, 3),
                  Sample(image, size.width() - 1, size.height() - 1, 3));
    }
    // CMYK is written as RGB by the naive inverse.
    RasterImage cmyk = *RasterImage::Allocate(1, 1, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    // Full cyan ink and no other ink: the naive inverse gives R = 255 − 255 = 0 and G = B = 255.
    cmyk.row(0)[0] = 255;
    const auto decoded = extracodec::Decode(QStringLiteral("jpeg2000"), WriteJP2(cmyk));
    ASSERT_TRUE(decoded);
    // The decoder sees plain RGB, not CMYK, since the conversion happened when the file was
    // written.
    ASSERT_EQ(decoded->model, PixelModel::RGB);
    EXPECT_EQ(Sample(*decoded, 0, 0, 0), 0);
    EXPECT_EQ(Sample(*decoded, 0, 0, 1), 255);
}

}  // namespace
