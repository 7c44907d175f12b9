// The formats read through Qt's image handlers (BMP, ICO/CUR, ICNS, XBM, PBM/PGM/PPM, XPM, WBMP): fixtures
// written with QImageWriter (icons assembled by hand), checked through ImageSource for the codec chosen,
// frames, size, DPI, alpha and pixels; oversized and broken files fail.
#include <gtest/gtest.h>

#include <QImage>
#include <QtEndian>
#include <cstring>

#include "ImageSource.h"
#include "LibraryCodecFixtures.h"

namespace {

using libfixtures::QtWrite;

// White except for a red-ish top-left and a black bottom-right pixel, so pixel checks can tell the
// corners apart and catch flipped or mirrored rows.
QImage TestPicture(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(qRgb(255, 255, 255));
    image.setPixel(0, 0, qRgb(200, 10, 30));
    image.setPixel(width - 1, height - 1, qRgb(0, 0, 0));
    return image;
}

// Icon and cursor directories are little-endian.
void PutLE16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void PutLE32(QByteArray& b, quint32 v) { PutLE16(b, int(v & 0xFFFF)); PutLE16(b, int(v >> 16)); }

// An icon or cursor file whose entries are PNG images.
QByteArray MakeIcon(int type, const std::vector<QImage>& images) {
    // The directory header holds a reserved 0, type 1 (icon) or 2 (cursor), and the entry count.
    QByteArray dir, data;
    PutLE16(dir, 0);
    PutLE16(dir, type);
    PutLE16(dir, int(images.size()));
    // The first image starts after the 6-byte header and one 16-byte entry per image; each later
    // offset adds the previous PNG's size.
    quint32 offset = quint32(6 + 16 * images.size());
    for (const QImage& image : images) {
        const QByteArray png = QtWrite(image, "png");
        // Width and height are single bytes (& 0xFF, so 256 would become 0), followed by a zero
        // colour count and a reserved byte.
        dir.append(char(image.width() & 0xFF)).append(char(image.height() & 0xFF)).append('\0').append('\0');
        // For icons these two fields are colour planes 1 and 32 bits per pixel; for cursors the
        // same fields hold the hotspot, here (0, 0).
        PutLE16(dir, type == 1 ? 1 : 0);
        PutLE16(dir, type == 1 ? 32 : 0);
        PutLE32(dir, quint32(png.size()));
        PutLE32(dir, offset);
        offset += quint32(png.size());
        data.append(png);
    }
    return dir + data;
}

// Returns one int per channel of pixel (x, y), so the vector has 4 values when the frame has alpha
// and 3 without.
std::vector<int> RGBAt(const RasterImage& image, int x, int y) {
    const uchar* p = image.row(y) + qsizetype(x) * image.bytesPerPixel();
    return std::vector<int>(p, p + image.channels());
}

}  // namespace

TEST(QtFormats, EachKindOpensWithItsCodecFramesSizeAndPixels) {
    QImage bmpImage = TestPicture(3, 2);
    bmpImage.setDotsPerMeterX(11811);  // 300 dpi
    bmpImage.setDotsPerMeterY(3937);   // 100 dpi
    QByteArray bmpNoDensity = QtWrite(TestPicture(3, 2), "bmp");
    // Offset 38 is 14 bytes of file header plus 24 into the info header: the horizontal and
    // vertical pixels-per-metre fields, 4 bytes each. Zeroing both leaves no density, so 72 is
    // expected.
    std::memset(bmpNoDensity.data() + 38, 0, 8);

    QImage translucent = TestPicture(16, 16, QImage::Format_ARGB32);
    translucent.setPixel(1, 0, qRgba(0, 0, 0, 0));

    struct Case {
        const char* label;
        QByteArray bytes;
        QString fileName;
        const char* codec;
        int frames;
        int width, height;  // of frame 0
        double dpiX, dpiY;
        bool alpha;
        PixelModel model;
        std::vector<std::pair<std::pair<int, int>, std::vector<int>>> pixels;
    };
    // 11811 × 0.0254 = 299.9994 and 3937 × 0.0254 = 99.9998. File names without an extension ("a")
    // make the codec be picked from the content alone. Mono images read as one gray channel, with
    // black 0 and white 255.
    const std::vector<Case> cases = {
        {"bmp", QtWrite(bmpImage, "bmp"), "a.bmp", "bmp", 1, 3, 2, 299.9994, 99.9998, false, PixelModel::RGB,
         {{{0, 0}, {200, 10, 30}}, {{2, 1}, {0, 0, 0}}, {{1, 0}, {255, 255, 255}}}},
        {"bmp without density", bmpNoDensity, "a", "bmp", 1, 3, 2, 72, 72, false, PixelModel::RGB, {}},
        {"ico", MakeIcon(1, {translucent, TestPicture(32, 32)}), "a.ico", "ico", 2, 16, 16, 72, 72, true,
         PixelModel::RGB, {{{0, 0}, {200, 10, 30, 255}}, {{1, 0}, {0, 0, 0, 0}}}},
        {"cur", MakeIcon(2, {TestPicture(8, 8), TestPicture(16, 16), TestPicture(24, 24)}), "a.cur", "ico", 3, 8, 8,
         72, 72, false, PixelModel::RGB, {}},
        {"icns", QtWrite(TestPicture(32, 32, QImage::Format_ARGB32), "icns"), "a.icns", "icns", 1, 32, 32, 72, 72, true,
         PixelModel::RGB, {{{0, 0}, {200, 10, 30, 255}}}},
        {"xbm", QtWrite(TestPicture(9, 3).convertToFormat(QImage::Format_Mono), "xbm"), "a.xbm", "xbm", 1, 9, 3, 72, 72,
         false, PixelModel::Gray, {{{8, 2}, {0}}, {{1, 1}, {255}}}},
        {"pbm", QtWrite(TestPicture(9, 3).convertToFormat(QImage::Format_Mono), "pbm"), "a", "pbm", 1, 9, 3, 72, 72,
         false, PixelModel::Gray, {{{8, 2}, {0}}, {{1, 1}, {255}}}},
        {"pgm", QtWrite(TestPicture(4, 2).convertToFormat(QImage::Format_Grayscale8), "pgm"), "a", "pgm", 1, 4, 2, 72,
         72, false, PixelModel::Gray, {{{3, 1}, {0}}, {{1, 1}, {255}}}},
        {"ppm", QtWrite(TestPicture(4, 2), "ppm"), "a", "ppm", 1, 4, 2, 72, 72, false, PixelModel::RGB,
         {{{0, 0}, {200, 10, 30}}}},
        {"xpm", QtWrite(TestPicture(4, 2), "xpm"), "a", "xpm", 1, 4, 2, 72, 72, false, PixelModel::RGB,
         {{{0, 0}, {200, 10, 30}}, {{3, 1}, {0, 0, 0}}}},
        {"wbmp", QtWrite(TestPicture(10, 3).convertToFormat(QImage::Format_Mono), "wbmp"), "a.wbmp", "wbmp", 1, 10, 3,
         72, 72, false, PixelModel::Gray, {{{9, 2}, {0}}, {{5, 1}, {255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.bytes.isEmpty());
        QString error;
        // A broken case may fail here or at decoding; error carries the reason into the assertion
        // message.
        auto source = ImageSource::createWithData(c.bytes, c.fileName, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->codecName(), QString::fromLatin1(c.codec));
        ASSERT_EQ(source->count(), c.frames);
        const ImageFrameInfo info = source->frameInfo(0);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_NEAR(info.dpiX, c.dpiX, 0.01);
        EXPECT_NEAR(info.dpiY, c.dpiY, 0.01);
        EXPECT_EQ(info.hasAlpha, c.alpha);
        for (int i = 0; i < c.frames; ++i) {
            auto image = source->createImageAtIndex(i, false, &error);
            ASSERT_TRUE(image) << i << " " << error.toStdString();
            EXPECT_EQ(image->width, source->frameInfo(i).width);
            EXPECT_EQ(image->height, source->frameInfo(i).height);
            // Later frames are checked only for decoding at the size frameInfo reports; the
            // expected pixels describe frame 0.
            if (i > 0) continue;
            EXPECT_EQ(image->model, c.model);
            for (const auto& [at, samples] : c.pixels) EXPECT_EQ(RGBAt(*image, at.first, at.second), samples);
        }
    }
}

TEST(QtFormats, IconEntriesAreFramesInFileOrder) {
    // No file name is given, so the icon format must be recognised from its bytes.
    auto source = ImageSource::createWithData(MakeIcon(1, {TestPicture(16, 16), TestPicture(48, 48), TestPicture(32, 32)}));
    ASSERT_TRUE(source);  // found by its directory, no extension needed
    ASSERT_EQ(source->count(), 3);
    EXPECT_EQ(source->frameInfo(1).width, 48);
    EXPECT_EQ(source->frameInfo(2).height, 32);
    auto image = source->createImageAtIndex(2, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(RGBAt(*image, 31, 31), (std::vector<int>{0, 0, 0}));
}

TEST(QtFormats, OversizedAndBrokenFilesFail) {
    QByteArray bigBMP = QtWrite(TestPicture(3, 2), "bmp");
    // Offsets 18 and 22 are the info header's width and height, here set to 65535 each while the
    // pixel data stays 3 × 2.
    qToLittleEndian<qint32>(65535, bigBMP.data() + 18);
    qToLittleEndian<qint32>(65535, bigBMP.data() + 22);
    QByteArray absurdBMP = QtWrite(TestPicture(3, 2), "bmp");  // widest row times tallest height overflows
    qToLittleEndian<qint32>(0x7FFFFFFF, absurdBMP.data() + 18);
    qToLittleEndian<qint32>(0x56000000, absurdBMP.data() + 22);
    // Offset 28 is the bits-per-pixel field; 0xFFFF together with the huge width and height makes
    // the row size times the height overflow.
    qToLittleEndian<quint16>(0xFFFF, absurdBMP.data() + 28);
    QByteArray truncatedBMP = QtWrite(TestPicture(40, 40), "bmp");
    // Cutting at 200 bytes leaves the header but only part of the 40 × 40 pixel rows.
    truncatedBMP.truncate(200);
    const std::vector<std::pair<const char*, QByteArray>> bad = {
        {"bmp 65535", bigBMP},
        {"ppm 65535", QByteArray("P6\n65535 65535\n255\n") + QByteArray(30, 'x')},
        {"pgm 30000 x 30000 truncated", QByteArray("P5 30000 30000 255\n") + QByteArray(300, 'x')},
        {"ico without entries", QByteArray("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x10\0\0\0\x16\0\0\0", 22)},
        {"truncated bmp", truncatedBMP},
        {"absurd bmp", absurdBMP},
    };
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        QString error;
        auto source = ImageSource::createWithData(bytes, QString(), &error);
        // Rejection may come at opening or at decoding; either way error must end up non-empty.
        if (source) {
            EXPECT_FALSE(source->createImageAtIndex(0, false, &error));
        }
        EXPECT_FALSE(error.isEmpty());
    }
}
