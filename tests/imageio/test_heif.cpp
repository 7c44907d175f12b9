// HEIC and AVIF reading: fixtures encoded by heif-enc from PNGs the test draws (skipped when the encoder or
// its plugin is missing), sniffing by brand, alpha, and broken or oversized files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "TestSupport.h"

using extracodec::Open;
using extracodec::Sample;

namespace {

class HEIF : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Encodes image losslessly to name (".heic" or ".avif"); empty when heif-enc or its encoder is missing.
    QByteArray Encode(const QImage& image, const QString& name) {
        const QString png = m_dir.filePath(name + ".png"), out = m_dir.filePath(name);
        EXPECT_TRUE(image.save(png, "PNG"));
        const auto result = testsupport::RunTool("heif-enc", {"-L", "-o", out, png});
        if (result.exitCode != 0) return {};
        return testsupport::ReadFile(out);
    }
    QTemporaryDir m_dir;
};

// Left half red, right half blue; alpha 255 on the top half, 96 on the bottom half when withAlpha.
QImage Picture(bool withAlpha) {
    QImage image(16, 16, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, x < 8 ? qRgba(220, 30, 40, y < 8 || !withAlpha ? 255 : 96)
                                       : qRgba(20, 60, 230, y < 8 || !withAlpha ? 255 : 96));
    return image;
}

}  // namespace

TEST_F(HEIF, DecodesHEICAndAVIF) {
    const struct {
        const char* file;
        const char* codec;
        bool alpha;
    } cases[] = {
        {"rgb.heic", "heif", false},
        {"rgba.heic", "heif", true},
        {"rgb.avif", "avif", false},
        {"rgba.avif", "avif", true},
    };
    int decoded = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        const QByteArray bytes = Encode(Picture(test.alpha), test.file);
        if (bytes.isEmpty()) continue;  // this encoder is not installed
        const ImageCodec* codec = ImageCodecRegistry::instance().codecFor(*ImageBytes::fromByteArray(bytes));
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->name, test.codec);
        auto decoder = Open(test.codec, bytes);
        ASSERT_TRUE(decoder);
        const ImageFrameInfo info = decoder->frameInfo(0);
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.height, 16);
        EXPECT_EQ(info.dpiX, 72);
        EXPECT_EQ(info.hasAlpha, test.alpha);
        QString error;
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        ASSERT_EQ(image->width, 16);
        ASSERT_EQ(image->height, 16);
        EXPECT_EQ(image->sampleType, SampleType::UInt8);
        EXPECT_EQ(image->alpha, test.alpha ? AlphaMode::Straight : AlphaMode::None);
        // Lossless coding still goes through YCbCr, so colours are compared with a tolerance.
        const int red[3] = {220, 30, 40}, blue[3] = {20, 60, 230};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(Sample(*image, 2, 2, c), red[c], 12) << c;
            EXPECT_NEAR(Sample(*image, 13, 13, c), blue[c], 12) << c;
        }
        if (test.alpha) {
            EXPECT_NEAR(Sample(*image, 3, 3, 3), 255, 2);
            EXPECT_NEAR(Sample(*image, 3, 12, 3), 96, 2);
        }
        ++decoded;
    }
    if (decoded == 0) GTEST_SKIP() << "heif-enc or its HEVC/AV1 encoders are not installed";
}

TEST_F(HEIF, BrokenAndOversizedInputsFail) {
    const QByteArray good = Encode(Picture(false), "good.heic");
    if (good.isEmpty()) GTEST_SKIP() << "heif-enc or its HEVC encoder is not installed";
    QByteArray huge = good;  // every ispe box (version/flags, then width and height) claims 65535 × 65535
    for (qsizetype at = huge.indexOf("ispe"); at >= 0; at = huge.indexOf("ispe", at + 4)) {
        qToBigEndian<quint32>(65535, huge.data() + at + 8);
        qToBigEndian<quint32>(65535, huge.data() + at + 12);
    }
    QByteArray scrambled = good;
    for (qsizetype i = good.size() / 2; i < good.size(); i += 3) scrambled[i] = char(~scrambled[i]);
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"file type box only", good.left(28)},
        {"truncated", good.left(good.size() / 2)},
        {"scrambled", scrambled},
        {"65535 x 65535", huge},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        auto decoder = Open("heif", test.data, {}, &error);
        if (decoder) {
            // Scrambled coded data may still decode to some picture; it must not crash or overrun.
            auto image = decoder->decodeFrame(0, &error);
            if (std::string(test.name) == "scrambled") continue;
            EXPECT_FALSE(image);
        }
        EXPECT_FALSE(error.isEmpty());
    }
}
