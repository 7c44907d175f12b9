// The WebP codec: lossless and lossy files with and without alpha (libwebp's encoder), ICC and EXIF chunks
// (webpmux), an animation's first frame (img2webp), damaged and oversized files, parallel decoding.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "CodecPNG.h"
#include "CodecWebP.h"
#include "ExifBlock.h"
#include "ImageProperties.h"
#include "LibraryCodecFixtures.h"
#include "TestSupport.h"

using namespace libfixtures;

namespace {

const ImageCodec& WebP() {
    // The function-local static builds the codec once, and C++11 makes that first construction
    // happen once even when several test threads reach it together.
    static const ImageCodec codec = MakeWebPCodec();
    return codec;
}

// A smooth picture: pixel (x, y) = (8x, 12y, 100) with alpha 255 − 10x (when alpha is asked for).
RasterImage Smooth(int width, int height, bool alpha) {
    auto image = RasterImage::Allocate(width, height, PixelModel::RGB, SampleType::UInt8,
                                       alpha ? AlphaMode::Straight : AlphaMode::None);
    const int channels = image->channels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uchar* p = image->row(y) + x * channels;
            p[0] = uchar(8 * x);
            p[1] = uchar(12 * y);
            p[2] = 100;
            if (alpha) p[3] = uchar(255 - 10 * x);
        }
    }
    return *image;
}

// Picks one of the four libwebp one-shot encoders from the lossless flag and whether the image has
// alpha. Passing bytesPerRow as the stride lets rows with padding be read correctly.
QByteArray EncodeWebP(const RasterImage& image, bool lossless) {
    uint8_t* out = nullptr;
    size_t size = 0;
    const int stride = int(image.bytesPerRow);
    const uint8_t* pixels = image.row(0);
    const bool alpha = image.alpha != AlphaMode::None;
    if (lossless) {
        size = alpha ? WebPEncodeLosslessRGBA(pixels, image.width, image.height, stride, &out)
                     : WebPEncodeLosslessRGB(pixels, image.width, image.height, stride, &out);
    } else {
        // 95 is the encoder's quality setting on its 0–100 scale. Only the lossy branches take a
        // quality.
        size = alpha ? WebPEncodeRGBA(pixels, image.width, image.height, stride, 95, &out)
                     : WebPEncodeRGB(pixels, image.width, image.height, stride, 95, &out);
    }
    // The encoder's output is copied into the QByteArray first, because the libwebp buffer must be
    // released with WebPFree right after.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

// Mean absolute difference per sample, taken over every channel. It reads a's width, height and
// channels, so b must have at least that layout.
double MeanDifference(const RasterImage& a, const RasterImage& b) {
    double total = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < a.channels(); ++c) total += std::abs(Sample(a, x, y, c) - Sample(b, x, y, c));
    return total / (double(a.width) * a.height * a.channels());
}

TEST(WebPCodec, ReadsLosslessAndLossyWithAndWithoutAlpha) {
    struct Case {
        const char* name;
        bool lossless, alpha;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"lossless", true, false, 0}, {"lossless + alpha", true, true, 0},
        {"lossy", false, false, 3}, {"lossy + alpha", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterImage picture = Smooth(24, 16, c.alpha);
        const QByteArray file = EncodeWebP(picture, c.lossless);
        ASSERT_TRUE(WebP().sniff(reinterpret_cast<const uchar*>(file.constData()), file.size()));
        QString error;
        auto decoder = Open(WebP(), file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        const ImageFrameInfo info = decoder->frameInfo(0);
        EXPECT_EQ(info.width, 24);
        EXPECT_EQ(info.height, 16);
        // The encoded files carry no resolution, and the decoder is expected to report 72 dpi for
        // them.
        EXPECT_EQ(info.dpiX, 72);
        EXPECT_EQ(info.hasAlpha, c.alpha);
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->alpha, picture.alpha);
        // Only the lossless cases (tolerance 0) must match exactly. The lossy ones may differ by a
        // mean of up to 3 per sample.
        if (c.tolerance == 0) {
            EXPECT_TRUE(SamePixels(picture, *image));
        }
        EXPECT_LE(MeanDifference(picture, *image), c.tolerance);
        // Pixel (10, 3) was given alpha 255 − 10·10 = 155 by Smooth.
        if (c.alpha) {
            EXPECT_EQ(Sample(*image, 10, 3, 3), 155);  // alpha is coded losslessly either way
        }
    }
}

TEST(WebPCodec, ReadsProfileExifAndAnimation) {
    const QByteArray icc = SRGBProfile();
    ExifBlock::Update update;
    update.orientation = 8;
    const QByteArray exif = ExifBlock::MakeMinimal(update);
    const QString plain = ScratchFile("plain.webp", EncodeWebP(Smooth(8, 8, false), true));
    const QString iccPath = ScratchFile("profile.icc", icc);
    const QString exifPath = ScratchFile("exif.bin", exif);
    // The empty scratch files only reserve output paths for webpmux to write into.
    const QString withICC = ScratchFile("icc.webp", {});
    const QString tagged = ScratchFile("tagged.webp", {});
    ASSERT_EQ(testsupport::RunTool("webpmux", {"-set", "icc", iccPath, plain, "-o", withICC}).exitCode, 0);
    // EXIF is added to the file that already holds the ICC chunk, so the decoder sees both chunks
    // in one file.
    ASSERT_EQ(testsupport::RunTool("webpmux", {"-set", "exif", exifPath, withICC, "-o", tagged}).exitCode, 0);
    auto decoder = Open(WebP(), testsupport::ReadFile(tagged));
    ASSERT_TRUE(decoder);
    const ImageFrameInfo info = decoder->frameInfo(0);
    EXPECT_EQ(info.orientation, 8);
    EXPECT_EQ(info.properties.value(ImageProperty::ExifData).toByteArray(), exif);
    EXPECT_EQ(info.properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
    auto image = decoder->decodeFrame(0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->iccProfile, icc);

    // Two frames of different colours: the first one is the image.
    const ImageCodec png = MakePNGCodec();
    auto solid = [&](uchar r, uchar g) {
        // Smooth is used only to get a 6×4 RGB image. Every sample is overwritten below.
        RasterImage frame = Smooth(6, 4, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                frame.row(y)[3 * x] = r;
                frame.row(y)[3 * x + 1] = g;
                frame.row(y)[3 * x + 2] = 0;
            }
        // The file name takes r, so the two frames (r = 200 and r = 10) land in different files.
        return ScratchFile(QStringLiteral("frame%1.png").arg(r), Encode(png, {frame}));
    };
    const QString animated = ScratchFile("animated.webp", {});
    const auto made = testsupport::RunTool("img2webp", {"-lossless", solid(200, 10), solid(10, 200), "-o", animated});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    decoder = Open(WebP(), testsupport::ReadFile(animated));
    ASSERT_TRUE(decoder);
    // The codec exposes only the first frame of an animation, so two frames in the file still give
    // a count of 1.
    EXPECT_EQ(decoder->frameCount(), 1);
    EXPECT_EQ(decoder->frameInfo(0).width, 6);
    image = decoder->decodeFrame(0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(Sample(*image, 5, 3, 0), 200);
    EXPECT_EQ(Sample(*image, 5, 3, 1), 10);
    // The decoded animation frame carries an alpha channel. Nothing in the frames is transparent,
    // so it reads 255.
    EXPECT_EQ(Sample(*image, 5, 3, 3), 255);
}

TEST(WebPCodec, DamagedAndOversizedFilesFailCleanly) {
    const QByteArray good = EncodeWebP(Smooth(64, 64, false), false);
    // An extended header declaring a 65535 × 65535 canvas in front of a small image.
    QByteArray vp8x = QByteArray("VP8X", 4) + QByteArray("\x0a\0\0\0", 4) + QByteArray(4, '\0');
    for (int i = 0; i < 2; ++i) vp8x += QByteArray("\xfe\xff\x00", 3);  // canvas side − 1, 24-bit
    // good.mid(12) drops the original 12-byte RIFF header ("RIFF", size, "WEBP"), so the original
    // VP8 chunk follows the new VP8X chunk.
    QByteArray oversized = QByteArray("RIFF", 4) + QByteArray(4, '\0') + "WEBP" + vp8x + good.mid(12);
    // The RIFF size field counts everything after its own 8 bytes, so it is patched once the whole
    // buffer is known.
    qToLittleEndian(quint32(oversized.size() - 8), oversized.data() + 4);
    QByteArray damaged = good;
    // XOR-ing every third byte from offset 40 up to the last 4 bytes leaves the headers intact.
    // The file still opens, and only the coded data is corrupted.
    for (qsizetype i = 40; i < good.size() - 4; i += 3) damaged[i] = char(damaged[i] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    // Truncated and damaged files keep their headers, so they are expected to open. Empty,
    // header-only and oversized files must be refused with an error message.
    const std::vector<Case> cases = {
        {"empty", {}, false}, {"RIFF header only", good.left(12), false},
        {"truncated", good.left(good.size() / 2), true}, {"damaged data", damaged, true},
        {"oversized", oversized, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        auto decoder = Open(WebP(), c.bytes, &error);
        if (!c.opens) {
            EXPECT_FALSE(decoder);
            EXPECT_FALSE(error.isEmpty());
        } else if (decoder) {  // a damaged lossy stream may still decode to something; it must not crash
            decoder->decodeFrame(0, &error);
        }
    }
    QString error;
    // A file cut to half its length still opens from its header, but decoding its pixels must
    // fail.
    auto truncated = Open(WebP(), good.left(good.size() / 2), &error);
    ASSERT_TRUE(truncated);
    EXPECT_FALSE(truncated->decodeFrame(0, &error));
}

TEST(WebPCodec, DecodesOnSeveralThreadsAtOnce) {
    const RasterImage picture = Smooth(30, 20, true);
    const QByteArray file = EncodeWebP(picture, true);
    // Each call decodes the same shared file and compares it with the source picture. Any false
    // return counts as a failure, and none are allowed.
    EXPECT_EQ(testsupport::FailuresOnThreads(8, 20,
                                             [&](int, int) {
                                                 auto image = Decode(WebP(), file);
                                                 return image && SamePixels(picture, *image);
                                             }),
              0);
}

}  // namespace
