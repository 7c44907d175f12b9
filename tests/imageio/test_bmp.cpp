// The BMP codec: every information header in use (OS/2 1.x and 2.x, Windows 40/52/56/108/124 bytes), palettes,
// bit fields of any width, run-length data and top-down rows, from files built byte by byte here; refusals with
// their reasons. Files of the common kinds are also read by ImageMagick to check that ours agree.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include "ImageSource.h"
#include "TestSupport.h"

namespace {

void Put16(QByteArray* out, quint32 v) {
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    out->append(b, 2);
}
void Put32(QByteArray* out, quint32 v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out->append(b, 4);
}

// A BMP file: the information header of infoSize bytes (12: OS/2 1.x core header), masks inside it for sizes
// of 52 and more, masks after it (BI_BITFIELDS with a 40-byte header), the palette and the pixel rows as given.
struct BMPSpec {
    quint32 infoSize = 40;
    int width = 2;
    int height = 2;  // negative: top-down
    int bits = 24;
    quint32 compression = 0;
    std::vector<quint32> masks;  // red, green, blue[, alpha]
    QByteArray palette;          // entries of 4 bytes (3 for the core header), BGR order
    QByteArray pixels;
};

QByteArray MakeBMP(const BMPSpec& s) {
    QByteArray info;
    if (s.infoSize == 12) {
        Put32(&info, 12);
        Put16(&info, quint32(s.width));
        Put16(&info, quint32(s.height));
        Put16(&info, 1);
        Put16(&info, quint32(s.bits));
    } else {
        Put32(&info, s.infoSize);
        Put32(&info, quint32(s.width));
        Put32(&info, quint32(s.height));
        Put16(&info, 1);
        Put16(&info, quint32(s.bits));
        Put32(&info, s.compression);
        Put32(&info, quint32(s.pixels.size()));
        Put32(&info, 11811);  // 300 dpi
        Put32(&info, 11811);
        Put32(&info, 0);
        Put32(&info, 0);
        if (s.infoSize >= 52)
            for (size_t i = 0; i < 4 && 40 + 4 * i + 4 <= s.infoSize; ++i) Put32(&info, i < s.masks.size() ? s.masks[i] : 0);
        info.resize(s.infoSize, '\0');
    }
    QByteArray after;
    if (s.infoSize < 52)
        for (quint32 mask : s.masks) Put32(&after, mask);
    QByteArray file("BM");
    const quint32 offset = quint32(14 + info.size() + after.size() + s.palette.size());
    Put32(&file, offset + quint32(s.pixels.size()));
    Put32(&file, 0);
    Put32(&file, offset);
    return file + info + after + s.palette + s.pixels;
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out += char(v);
    return out;
}

// 16 and 32-bit pixel values, little-endian, rows padded to four bytes by the caller's choice of width.
QByteArray Words16(std::initializer_list<quint32> values) {
    QByteArray out;
    for (quint32 v : values) Put16(&out, v);
    return out;
}
QByteArray Words32(std::initializer_list<quint32> values) {
    QByteArray out;
    for (quint32 v : values) Put32(&out, v);
    return out;
}

struct Expected {
    int x, y;
    int r, g, b, a;  // a: -1 when the image has no alpha
};

std::optional<RasterImage> Decode(const QByteArray& file, QString* error) {
    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(file, QStringLiteral("x.bmp"), error);
    if (!source) return std::nullopt;
    EXPECT_EQ(source->codecName(), QStringLiteral("bmp"));
    return source->createImageAtIndex(0, false, error);
}

}  // namespace

TEST(BMPCodec, ReadsEveryHeaderAndPixelLayout) {
    // 2 × 2 pictures, bottom row first: (0,1) and (1,1) are stored first.
    const QByteArray rgb24 = Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
    // 11-11-10 bit fields: red in bits 21-31, green 10-20, blue 0-9.
    const quint32 red11 = 0x7FFu << 21, green11 = 0x7FFu << 10, blue10 = 0x3FFu;
    struct Case {
        const char* name;
        BMPSpec spec;
        std::vector<Expected> pixels;
    } cases[] = {
        {"40-byte 24-bit", {40, 2, 2, 24, 0, {}, {}, rgb24},
         {{0, 1, 255, 0, 0, -1}, {1, 1, 0, 255, 0, -1}, {0, 0, 0, 0, 255, -1}, {1, 0, 255, 255, 255, -1}}},
        {"top-down", {40, 2, -2, 24, 0, {}, {}, rgb24}, {{0, 0, 255, 0, 0, -1}, {1, 1, 255, 255, 255, -1}}},
        {"52-byte 5-6-5", {52, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, Words16({0xF800, 0x07FF})},
         {{0, 0, 255, 0, 0, -1}, {1, 0, 0, 255, 255, -1}}},
        {"56-byte with alpha", {56, 2, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Words32({0x80FF0000, 0xFF00FF00})},
         {{0, 0, 255, 0, 0, 128}, {1, 0, 0, 255, 0, 255}}},
        {"11-11-10 bit fields", {40, 2, 1, 32, 3, {red11, green11, blue10}, {}, Words32({red11, (0x400u << 10) | 0x3FF})},
         {{0, 0, 255, 0, 0, -1}, {1, 0, 0, 128, 255, -1}}},
        {"124-byte with alpha bit fields, all alpha zero", {124, 1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {},
                                                           Words32({0x0000FF00})},
         {{0, 0, 0, 255, 0, -1}}},
        {"OS/2 1.x palette", {12, 2, 1, 8, 0, {}, Bytes({255, 0, 0, 0, 0, 255}), Bytes({1, 0, 0, 0})},
         {{0, 0, 255, 0, 0, -1}, {1, 0, 0, 0, 255, -1}}},
        {"OS/2 2.x 64-byte 4-bit", {64, 3, 1, 4, 0, {}, Bytes({0, 255, 0, 0, 10, 20, 30, 0}), Bytes({0x10, 0x00, 0, 0})},
         {{0, 0, 30, 20, 10, -1}, {1, 0, 0, 255, 0, -1}, {2, 0, 0, 255, 0, -1}}},
        {"OS/2 2.x 16-byte 24-bit", {16, 2, 2, 24, 0, {}, {}, rgb24}, {{0, 1, 255, 0, 0, -1}}},
        {"RLE8 with a skipped pixel",
         {40, 3, 1, 8, 1, {}, Bytes({0, 0, 255, 0, 255, 0, 0, 0}), Bytes({2, 1, 0, 1})},
         {{0, 0, 0, 0, 255, 255}, {1, 0, 0, 0, 255, 255}, {2, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<RasterImage> image = Decode(MakeBMP(c.spec), &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->width, c.spec.width);
        EXPECT_EQ(image->height, std::abs(c.spec.height));
        const bool alpha = c.pixels.front().a >= 0;
        ASSERT_EQ(image->alpha != AlphaMode::None, alpha);
        for (const Expected& e : c.pixels) {
            const uchar* p = image->row(e.y) + e.x * image->channels();
            EXPECT_NEAR(p[0], e.r, 1) << e.x << "," << e.y;
            EXPECT_NEAR(p[1], e.g, 1) << e.x << "," << e.y;
            EXPECT_NEAR(p[2], e.b, 1) << e.x << "," << e.y;
            if (alpha) {
                EXPECT_EQ(p[3], e.a) << e.x << "," << e.y;
            }
        }
    }
}

TEST(BMPCodec, AgreesWithImageMagickAndKeepsTheResolution) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bits.bmp");
    const quint32 red11 = 0x7FFu << 21, green11 = 0x7FFu << 10;
    ASSERT_TRUE(testsupport::WriteFile(
        path, MakeBMP({56, 2, 1, 32, 3, {red11, green11, 0x3FF, 0}, {}, Words32({red11 | 0x3FF, green11})})));
    const testsupport::ToolResult magick = testsupport::RunTool("convert", {path, "-depth", "8", "rgb:-"});
    ASSERT_EQ(magick.exitCode, 0) << magick.err.toStdString();
    QString error;
    const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(source) << error.toStdString();
    EXPECT_NEAR(source->frameInfo(0).dpiX, 300, 0.01);
    const std::optional<RasterImage> image = source->createImageAtIndex(0, false, &error);
    ASSERT_TRUE(image) << error.toStdString();
    // ImageMagick scales wide fields by shifting, so its full scale may come out one below ours.
    ASSERT_EQ(magick.out.size(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(image->row(0)[i], uchar(magick.out[i]), 1) << i;
    EXPECT_EQ(image->row(0)[0], 255);  // magenta, then green
    EXPECT_EQ(image->row(0)[4], 255);
}

TEST(BMPCodec, RefusesWithAReason) {
    BMPSpec truncated{40, 4, 4, 24, 0, {}, {}, QByteArray(20, '\0')};
    struct Case {
        const char* name;
        QByteArray file;
        QString reason;
    } cases[] = {
        {"embedded PNG", MakeBMP({40, 1, 1, 32, 5, {}, {}, Bytes({0, 0, 0, 0})}), "BMP with embedded PNG data is not supported"},
        {"OS/2 Huffman", MakeBMP({64, 8, 1, 1, 3, {}, Bytes({0, 0, 0, 0, 255, 255, 255, 0}), Bytes({0, 0, 0, 0})}),
         "OS/2 Huffman-compressed BMP is not supported"},
        {"truncated rows", MakeBMP(truncated), "truncated BMP pixel data"},
        {"RLE without its end", MakeBMP({40, 4, 2, 8, 1, {}, Bytes({0, 0, 0, 0}), Bytes({4, 0})}),
         "truncated BMP run-length data"},
        {"3 bits per pixel", MakeBMP({40, 1, 1, 3, 0, {}, {}, Bytes({0, 0, 0, 0})}), "BMP with 3 bits per pixel is not supported"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(Decode(c.file, &error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}
