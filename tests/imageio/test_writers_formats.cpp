// The writers of SGI, TGA, BMP, ICO and GIF: each file written through ImageDestination is read back by the
// layer's own reader and by Qt's handlers for TGA, BMP, ICO and GIF (independent of our TGA, BMP and GIF
// code; ICO is written by Qt itself); the layouts the formats fix (SGI planes, BMP resolution, the TGA
// header) are checked byte by byte.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "ImageSource.h"

namespace {

using extracodec::Sample;

// A w × h RGBA image whose every pixel differs, with a fully transparent top-left pixel and a half
// transparent one beside it when withAlpha (the rest opaque).
RasterImage MakeRGBA(int w, int h, bool withAlpha) {
    RasterImage image = *RasterImage::Allocate(w, h, PixelModel::RGB, SampleType::UInt8,
                                               withAlpha ? AlphaMode::Straight : AlphaMode::None);
    const int n = image.channels();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uchar* p = image.row(y) + x * n;
            p[0] = uchar(40 * x + 3);
            p[1] = uchar(60 * y + 7);
            p[2] = uchar(200 - 10 * (x + y));
            if (withAlpha) p[3] = x == 0 && y == 0 ? 0 : x == 1 && y == 0 ? 128 : 255;
        }
    }
    return image;
}

QByteArray Write(const QString& type, const RasterImage& image, const QVariantMap& properties = {}) {
    auto destination = ImageDestination::create(type);
    if (!destination) return {};
    QByteArray bytes;
    if (!destination->addImage(image, properties) || !destination->finalize(&bytes)) return {};
    return bytes;
}

QImage ReadWithQt(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

struct WriterCase {
    const char* type;
    const char* codec;      // the layer's reader
    const char* qtFormat;   // an independent reader, or null
    const char* fileName;   // for formats chosen by extension
    bool keepsPartialAlpha; // false: alpha is 0 or 255 after the round trip (GIF)
};

class WriterRoundTrip : public ::testing::TestWithParam<WriterCase> {};

// Colours are kept exactly wherever the pixel is visible, and alpha as the format can hold it, by both readers.
TEST_P(WriterRoundTrip, KeepsPixelsAndAlphaForBothReaders) {
    const WriterCase c = GetParam();
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "with alpha" : "opaque");
        const RasterImage image = MakeRGBA(5, 3, withAlpha);
        const QByteArray bytes = Write(QString::fromLatin1(c.type), image);
        ASSERT_FALSE(bytes.isEmpty());
        auto source = ImageSource::createWithData(bytes, QString::fromLatin1(c.fileName));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->codecName(), QString::fromLatin1(c.codec));
        const auto decoded = source->createImageAtIndex(0, false);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width, 5);
        ASSERT_EQ(decoded->height, 3);
        const QImage qt = c.qtFormat ? ReadWithQt(bytes, c.qtFormat) : QImage();
        if (c.qtFormat) {
            ASSERT_EQ(qt.size(), QSize(5, 3));
        }
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uchar* want = image.row(y) + x * image.channels();
                int alpha = withAlpha ? want[3] : 255;
                if (!c.keepsPartialAlpha) alpha = alpha < 128 ? 0 : 255;
                const int gotAlpha = decoded->alpha == AlphaMode::None ? 255 : int(Sample(*decoded, x, y, 3));
                EXPECT_EQ(gotAlpha, alpha) << x << "," << y;
                if (c.qtFormat) {
                    EXPECT_EQ(qAlpha(qt.pixel(x, y)), alpha) << x << "," << y;
                }
                if (alpha < 255) continue;  // invisible colours need not survive; half-visible ones are premultiplied by Qt
                for (int k = 0; k < 3; ++k) EXPECT_EQ(Sample(*decoded, x, y, k), want[k]) << x << "," << y << "," << k;
                if (c.qtFormat) {
                    const QRgb p = qt.pixel(x, y);
                    EXPECT_EQ(qRed(p), want[0]);
                    EXPECT_EQ(qGreen(p), want[1]);
                    EXPECT_EQ(qBlue(p), want[2]);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterRoundTrip,
                         ::testing::Values(WriterCase{"com.sgi.sgi-image", "sgi", nullptr, "", true},
                                           WriterCase{"com.truevision.tga-image", "tga", "tga", "out.tga", true},
                                           WriterCase{"com.microsoft.bmp", "bmp", "bmp", "", true},
                                           WriterCase{"com.microsoft.ico", "ico", "ico", "out.ico", true},
                                           WriterCase{"com.compuserve.gif", "gif", "gif", "", false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.codec); });

// One image per file: a second is refused, and finalize without an image writes nothing.
TEST(WriterRules, OneImageAndNoEmptyFiles) {
    for (const char* type : {"com.sgi.sgi-image", "com.truevision.tga-image", "com.microsoft.bmp",
                             "com.microsoft.ico", "com.compuserve.gif"}) {
        SCOPED_TRACE(type);
        auto destination = ImageDestination::create(QString::fromLatin1(type));
        ASSERT_TRUE(destination);
        QByteArray bytes;
        EXPECT_FALSE(destination->finalize(&bytes));
        EXPECT_TRUE(destination->addImage(MakeRGBA(2, 2, false), {}));
        EXPECT_FALSE(destination->addImage(MakeRGBA(2, 2, false), {}));
    }
}

// Sides the formats' headers cannot state are refused before anything is allocated for them.
TEST(WriterRules, RefusesSidesTheFormatCannotHold) {
    struct Case {
        const char* type;
        int width;
    };
    for (const Case& c : {Case{"com.sgi.sgi-image", 65536}, Case{"com.truevision.tga-image", 65536},
                          Case{"com.compuserve.gif", 65536}, Case{"com.microsoft.ico", 257}}) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(Write(QString::fromLatin1(c.type), MakeRGBA(c.width, 1, false)).isEmpty());
    }
    EXPECT_FALSE(Write(QStringLiteral("com.microsoft.ico"), MakeRGBA(256, 1, false)).isEmpty());
}

// The SGI file: 512-byte header, then red, green, blue and alpha planes, each from the bottom row up.
TEST(SGIWriter, PlanesFromTheBottomRow) {
    RasterImage image = MakeRGBA(2, 2, true);
    const QByteArray bytes = Write(QStringLiteral("com.sgi.sgi-image"), image);
    ASSERT_EQ(bytes.size(), 512 + 16);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    EXPECT_EQ((p[0] << 8) | p[1], 474);
    EXPECT_EQ((p[6] << 8) | p[7], 2);
    EXPECT_EQ((p[10] << 8) | p[11], 4);
    EXPECT_EQ(QByteArray(bytes.constData() + 24, 7), "No Name");
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(p[512 + c * 4 + row * 2 + x], image.row(1 - row)[x * 4 + c]) << c << row << x;
}

// TGA: uncompressed true colour, rows from the top, 8 alpha bits only when the image has alpha.
TEST(TGAWriter, HeaderStatesDepthOriginAndAlpha) {
    const QByteArray opaque = Write(QStringLiteral("com.truevision.tga-image"), MakeRGBA(3, 2, false));
    const QByteArray alpha = Write(QStringLiteral("com.truevision.tga-image"), MakeRGBA(3, 2, true));
    ASSERT_EQ(opaque.size(), 18 + 3 * 2 * 3 + 26);
    ASSERT_EQ(alpha.size(), 18 + 3 * 2 * 4 + 26);
    EXPECT_EQ(opaque[2], 2);
    EXPECT_EQ(opaque[16], 24);
    EXPECT_EQ(opaque[17], 0x20);
    EXPECT_EQ(alpha[16], 32);
    EXPECT_EQ(alpha[17], 0x28);
    EXPECT_TRUE(alpha.endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)));
}

// BMP keeps the resolution as pixels per metre (0.0254 m per inch), which both readers give back.
TEST(BMPWriter, KeepsResolution) {
    const QByteArray bytes = Write(QStringLiteral("com.microsoft.bmp"), MakeRGBA(4, 4, false),
                                   {{ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 150.0}});
    ASSERT_GT(bytes.size(), 54);
    const auto le32 = [&](int at) { return qFromLittleEndian<qint32>(bytes.constData() + at); };
    EXPECT_EQ(le32(38), 11811);
    EXPECT_EQ(le32(42), 5906);
    auto source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    EXPECT_NEAR(source->frameInfo(0).dpiX, 300, 0.01);
    EXPECT_NEAR(source->frameInfo(0).dpiY, 150, 0.02);  // 5906 pixels per metre
}

// A picture of more colours than GIF holds: a median-cut palette, every pixel near its colour, the same
// bytes every time, and transparent pixels on the one transparent index.
TEST(GIFWriter, QuantizesManyColoursDeterministically) {
    RasterImage image = *RasterImage::Allocate(64, 64, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uchar* p = image.row(y) + x * 4;
            p[0] = uchar(x * 4);
            p[1] = uchar(y * 4);
            p[2] = uchar((x + y) * 2);
            p[3] = x < 4 && y < 4 ? 10 : 200;
        }
    const QByteArray bytes = Write(QStringLiteral("com.compuserve.gif"), image);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(Write(QStringLiteral("com.compuserve.gif"), image), bytes);
    const QImage qt = ReadWithQt(bytes, "gif");
    ASSERT_EQ(qt.size(), QSize(64, 64));
    int worst = 0;
    double total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb p = qt.pixel(x, y);
            if (x < 4 && y < 4) {
                EXPECT_EQ(qAlpha(p), 0);
                continue;
            }
            ASSERT_EQ(qAlpha(p), 255);
            const uchar* want = image.row(y) + x * 4;
            for (int k = 0; k < 3; ++k) {
                const int got = k == 0 ? qRed(p) : k == 1 ? qGreen(p) : qBlue(p);
                worst = std::max(worst, std::abs(got - want[k]));
                total += std::abs(got - want[k]);
            }
        }
    EXPECT_LT(total / (64 * 64 * 3 - 48), 8.0);
    EXPECT_LT(worst, 64);
}

// Other layouts reach every writer: 16-bit gray, premultiplied RGBA and CMYK all come out as their colours.
TEST(WriterInputs, GrayPremultipliedAndCMYK) {
    RasterImage gray = *RasterImage::Allocate(2, 1, PixelModel::Gray, SampleType::UInt16, AlphaMode::None);
    reinterpret_cast<quint16*>(gray.row(0))[0] = 0;
    reinterpret_cast<quint16*>(gray.row(0))[1] = 65535;
    RasterImage premultiplied = *RasterImage::Allocate(2, 1, PixelModel::RGB, SampleType::UInt8, AlphaMode::Premultiplied);
    const uchar pm[] = {100, 50, 0, 128, 0, 0, 255, 255};
    std::memcpy(premultiplied.row(0), pm, 8);
    RasterImage cmyk = *RasterImage::Allocate(2, 1, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    const uchar ink[] = {255, 0, 0, 0, 0, 0, 0, 255};  // cyan, black
    std::memcpy(cmyk.row(0), ink, 8);
    for (const char* type : {"com.sgi.sgi-image", "com.truevision.tga-image", "com.microsoft.bmp",
                             "com.microsoft.ico", "com.compuserve.gif"}) {
        SCOPED_TRACE(type);
        const auto read = [&](const RasterImage& image) {
            const QByteArray bytes = Write(QString::fromLatin1(type), image);
            auto source = ImageSource::createWithData(bytes, QStringLiteral("x.") +
                                                                (QString::fromLatin1(type).endsWith("tga-image")
                                                                     ? QStringLiteral("tga")
                                                                     : QStringLiteral("ico")));
            EXPECT_TRUE(source);
            auto decoded = source ? source->createImageAtIndex(0, false) : std::nullopt;
            EXPECT_TRUE(decoded);
            return decoded ? decoded->toQImage().convertToFormat(QImage::Format_RGBA8888) : QImage();
        };
        const QImage g = read(gray), p = read(premultiplied), k = read(cmyk);
        ASSERT_FALSE(g.isNull() || p.isNull() || k.isNull());
        EXPECT_EQ(g.pixel(0, 0), qRgba(0, 0, 0, 255));
        EXPECT_EQ(g.pixel(1, 0), qRgba(255, 255, 255, 255));
        EXPECT_EQ(k.pixel(0, 0), qRgba(0, 255, 255, 255));
        EXPECT_EQ(k.pixel(1, 0), qRgba(0, 0, 0, 255));
        EXPECT_EQ(qAlpha(p.pixel(1, 0)), 255);
        EXPECT_EQ(qBlue(p.pixel(1, 0)), 255);
        if (!QString::fromLatin1(type).contains("gif")) {  // GIF keeps alpha 0 or 255 only
            EXPECT_NEAR(qAlpha(p.pixel(0, 0)), 128, 1);
        }
    }
}

}  // namespace
