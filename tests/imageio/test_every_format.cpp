// One small file of every format the image layer reads, written under a realistic name into a scratch
// folder and opened the way the application opens files (ImageSource::createWithURL: signature sniffing,
// then the extension). Each row checks the type, frame count, pixel size, resolution, orientation and a
// few samples of the upright frame 0. Fixtures come from the shared builders, the libraries and the
// command-line encoders; a row whose encoder is not installed is skipped with a message. PICT and FlashPix
// cannot be opened; damaged files the codec tests leave out fail cleanly.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <functional>
#include <iostream>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"
#include "OwnCodecFixtures.h"
#include "TestSupport.h"

namespace {

using libfixtures::QtWrite;

// 8 × 4 pixels in four colour quadrants: red, green on top; blue, yellow below.
constexpr int kW = 8, kH = 4;
QRgb QuadrantColor(int x, int y) {
    const bool right = x >= kW / 2, bottom = y >= kH / 2;
    if (!bottom) return right ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
    return right ? qRgb(255, 255, 0) : qRgb(0, 0, 255);
}
QImage Quadrants() {
    QImage image(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) image.setPixel(x, y, QuadrantColor(x, y));
    return image;
}

// A command-line encoder run from one scratch file to another ("IN" and "OUT" in the arguments stand for
// their paths); empty when the tool is missing or fails.
QByteArray ToolEncode(const QString& tool, QStringList arguments, const QByteArray& input, const QString& inputName,
                      const QString& outputName) {
    QTemporaryDir dir;
    const QString in = dir.filePath(inputName), out = dir.filePath(outputName);
    testsupport::WriteFile(in, input);
    arguments.replaceInStrings(QRegularExpression("^IN$"), in);
    arguments.replaceInStrings(QRegularExpression("^OUT$"), out);
    const auto result = testsupport::RunTool(tool, arguments);
    return result.exitCode == 0 ? testsupport::ReadFile(out) : QByteArray();
}

// Two pages written by libtiff: page 0 RGB 8 × 4 quadrants at 200 × 100 dpi turned 180° (orientation 3),
// page 1 a 2 × 2 grey page.
QByteArray TwoPageTIFF() {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("scan.tif").toLocal8Bit();
    TIFF* tif = TIFFOpen(path.constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
    for (int y = 0; y < kH; ++y) {
        uint8_t row[kW * 3];
        for (int x = 0; x < kW; ++x) {
            const QRgb c = QuadrantColor(x, y);
            row[x * 3] = uint8_t(qRed(c));
            row[x * 3 + 1] = uint8_t(qGreen(c));
            row[x * 3 + 2] = uint8_t(qBlue(c));
        }
        TIFFWriteScanline(tif, row, uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    for (uint32_t y = 0; y < 2; ++y) {
        uint8_t row[2] = {uint8_t(10 + y), uint8_t(20 + y)};
        TIFFWriteScanline(tif, row, y, 0);
    }
    TIFFClose(tif);
    return testsupport::ReadFile(QString::fromLocal8Bit(path));
}

QByteArray TinyWebP() {  // 2 × 2 lossless
    const uint8_t pixels[12] = {250, 0, 0, 0, 250, 0, 0, 0, 250, 90, 90, 90};
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGB(pixels, 2, 2, 6, &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

struct Pixel {
    int x, y;                     // in the upright frame 0
    std::vector<double> samples;  // as extracodec::Sample reads them
};

struct Row {
    QString fileName;
    QByteArray bytes;
    QString skipReason;  // set (bytes empty) when the row's encoder is missing
    QString type;
    int frames;
    int width, height;  // frame 0 as stored
    double dpiX, dpiY;
    int orientation;
    std::vector<Pixel> pixels;
    double tolerance = 0;
    std::function<void(const RasterImage&)> extraCheck = {};
};

QByteArray OrNothing(const QByteArray& bytes, QString* reason, const QString& why) {
    if (bytes.isEmpty()) *reason = why;
    return bytes;
}

std::vector<Row> Rows(const QString& scratch) {
    using namespace ownfixtures;
    std::vector<Row> rows;
    const QByteArray quadrantPPM = QtWrite(Quadrants(), "ppm");
    const std::vector<Pixel> quadrantPixels = {{1, 0, {255, 0, 0}}, {6, 1, {0, 255, 0}}, {1, 3, {0, 0, 255}},
                                               {6, 2, {255, 255, 0}}};

    {  // cjpeg, then JFIF 300 × 150 dpi and EXIF orientation 6 (turn 90° clockwise) by exiftool.
        QString reason;
        QByteArray jpeg = ToolEncode("cjpeg", {"-quality", "100", "-sample", "1x1", "-outfile", "OUT", "IN"},
                                     quadrantPPM, "q.ppm", "q.jpg");
        if (!jpeg.isEmpty()) {
            QTemporaryDir dir;
            testsupport::WriteFile(dir.filePath("in.jpg"), jpeg);
            const auto r = testsupport::RunTool(
                "exiftool", {"-n", "-EXIF:Orientation=6", "-JFIF:ResolutionUnit=1", "-JFIF:XResolution=300",
                             "-JFIF:YResolution=150", "-o", dir.filePath("out.jpg"), dir.filePath("in.jpg")});
            jpeg = r.exitCode == 0 ? testsupport::ReadFile(dir.filePath("out.jpg")) : QByteArray();
        }
        // Upright (4 × 8): blue at the top left, red at the top right, yellow and green at the bottom.
        rows.push_back({"photo.jpg", OrNothing(jpeg, &reason, "cjpeg or exiftool is not installed"), reason,
                        "public.jpeg", 1, kW, kH, 300, 150, 6,
                        {{0, 1, {0, 0, 255}}, {3, 1, {255, 0, 0}}, {0, 6, {255, 255, 0}}, {3, 6, {0, 255, 0}}}, 8});
    }
    {
        QImage png = Quadrants();
        png.setDotsPerMeterX(11811);  // 299.9994 dpi
        png.setDotsPerMeterY(5906);   // 150.0124 dpi
        rows.push_back({"picture.png", QtWrite(png, "png"), {}, "public.png", 1, kW, kH, 299.9994, 150.0124, 1,
                        quadrantPixels});
    }
    // TIFF orientation 3: upright = turned 180°, so yellow is at the top left.
    rows.push_back({"scan.tif", TwoPageTIFF(), {}, "public.tiff", 2, kW, kH, 200, 100, 3,
                    {{1, 0, {255, 255, 0}}, {6, 0, {0, 0, 255}}, {1, 3, {0, 255, 0}}, {6, 3, {255, 0, 0}}}});
    {
        libfixtures::GIFFrame first;
        first.width = 3;
        first.height = 2;
        first.rows = {{1, 2, 3}, {0, 1, 2}};
        libfixtures::GIFFrame second = first;
        second.rows = {{3, 3, 3}, {3, 3, 3}};
        // Animated GIFs give their first frame only.
        rows.push_back({"anim.gif", libfixtures::MakeGIF(3, 2, {first, second}), {}, "com.compuserve.gif", 1, 3, 2,
                        72, 72, 1, {{0, 0, {255, 0, 0}}, {2, 0, {0, 0, 255}}, {0, 1, {0, 0, 0}}}});
    }
    rows.push_back({"x.webp", TinyWebP(), {}, "org.webmproject.webp", 1, 2, 2, 72, 72, 1,
                    {{0, 0, {250, 0, 0}}, {1, 0, {0, 250, 0}}, {1, 1, {90, 90, 90}}}});
    {
        QString reason;
        const QByteArray jp2 =
            ToolEncode("opj_compress", {"-n", "2", "-i", "IN", "-o", "OUT"}, quadrantPPM, "q.ppm", "x.jp2");
        rows.push_back({"x.jp2", OrNothing(jp2, &reason, "opj_compress is not installed"), reason, "public.jpeg-2000",
                        1, kW, kH, 72, 72, 1, quadrantPixels});
    }
    // OpenEXR: linear half floats, read as they are.
    rows.push_back({"x.exr",
                    extracodec::MakeEXR(2, 2,
                                        {{"R", {0.5f, 2, 0, 0}}, {"G", {0.25f, 0, 1, 0}}, {"B", {0, 0, 0, 0.125f}}}),
                    {}, "com.ilm.openexr-image", 1, 2, 2, 72, 72, 1,
                    {{0, 0, {0.5, 0.25, 0}}, {1, 0, {2, 0, 0}}, {1, 1, {0, 0, 0.125}}}});
    {
        // Camera raw (DNG in a TIFF container, chosen by its extension): left half red, right half green.
        Row dng{"x.dng", extracodec::MakeDNG(scratch + "/made.dng", {}), {}, "public.camera-raw-image", 1, 32, 24,
                72, 72, 1, {}};
        dng.extraCheck = [](const RasterImage& image) {
            const auto hue = [&](int x, int y) {
                return extracodec::Sample(image, x, y, 0) - extracodec::Sample(image, x, y, 1);
            };
            EXPECT_GT(hue(4, 12), 100) << "left half red";
            EXPECT_LT(hue(28, 12), -100) << "right half green";
        };
        rows.push_back(dng);
    }
    for (const char* name : {"x.heic", "x.avif"}) {
        // heif-enc encodes losslessly; colour conversion may still move samples a little.
        QImage halves(16, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) halves.setPixel(x, y, x < 8 ? qRgb(220, 30, 40) : qRgb(20, 60, 230));
        QString reason;
        const bool avif = QByteArray(name).endsWith("avif");
        const QByteArray bytes = ToolEncode("heif-enc", {"-L", "-o", "OUT", "IN"},
                                            QtWrite(halves, "png"), "h.png", name);
        rows.push_back({name, OrNothing(bytes, &reason, "heif-enc or its encoder for this format is not installed"),
                        reason, avif ? "public.avif" : "public.heic", 1, 16, 16, 72, 72, 1,
                        {{2, 3, {220, 30, 40}}, {13, 12, {20, 60, 230}}}, 6});
    }
    {
        PSDSpec psd;  // 3 × 2 RGB
        psd.planes = {QByteArray("\x10\x20\x30\x40\x50\x60", 6), QByteArray("\x01\x02\x03\x04\x05\x06", 6),
                      QByteArray("\xA0\xB0\xC0\xD0\xE0\xF0", 6)};
        psd.resources = {{0x03ED, PSDResolution(300, 300)}};
        rows.push_back({"x.psd", MakePSD(psd), {}, "com.adobe.photoshop-image", 1, 3, 2, 300, 300, 1,
                        {{0, 0, {0x10, 0x01, 0xA0}}, {2, 1, {0x60, 0x06, 0xF0}}}});
    }
    {
        TGASpec tga;  // 2 × 2 BGR, bottom row first
        tga.data = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
        rows.push_back({"x.tga", MakeTGA(tga), {}, "com.truevision.tga-image", 1, 2, 2, 72, 72, 1,
                        {{0, 1, {3, 2, 1}}, {1, 1, {6, 5, 4}}, {0, 0, {9, 8, 7}}}});
    }
    {
        SGISpec sgi;  // 2 × 2 RGB, run-length, bottom row first, plane by plane
        sgi.rle = true;
        sgi.rows = {QByteArray("\x01\x02", 2), QByteArray("\x03\x04", 2), QByteArray("\x05\x06", 2),
                    QByteArray("\x07\x08", 2), QByteArray("\x09\x0A", 2), QByteArray("\x0B\x0C", 2)};
        rows.push_back({"x.sgi", MakeSGI(sgi), {}, "com.sgi.sgi-image", 1, 2, 2, 72, 72, 1,
                        {{0, 1, {1, 5, 9}}, {1, 0, {4, 8, 12}}}});
    }
    {
        std::vector<QByteArray> lines;
        for (int y = 0; y < 720; ++y) lines.push_back(MacPaintTestRow(y));
        rows.push_back({"x.pntg", MakeMacPaint(lines, true), {}, "com.apple.macpaint-image", 1, 576, 720, 72, 72, 1,
                        {{0, 0, {255}}, {1, 0, {0}}, {8, 1, {0}}, {9, 1, {255}}}});
    }
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(qRgb(10, 200, 30));
        picture.setPixel(3, 2, qRgb(0, 0, 255));
        rows.push_back({"x.qtif", MakeQTIF("WRLE", 4, 3, 144, QtWrite(picture, "bmp").mid(14)), {},
                        "com.apple.quicktime-image", 1, 4, 3, 144, 144, 1,
                        {{0, 0, {10, 200, 30}}, {3, 2, {0, 0, 255}}}});
    }
    rows.push_back({"x.g3", MakeRawG3(12), {}, "public.fax", 1, 1728, 12, 204, 196, 1,
                    {{99, 0, {255}}, {100, 0, {0}}, {310, 11, {0}}, {311, 11, {255}}}});
    {
        QImage bmp = Quadrants();
        bmp.setDotsPerMeterX(11811);
        bmp.setDotsPerMeterY(3937);
        rows.push_back({"x.bmp", QtWrite(bmp, "bmp"), {}, "com.microsoft.bmp", 1, kW, kH, 299.9994, 99.9998, 1,
                        quadrantPixels});
    }
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(0, 0, 0, 0));
    icon.setPixel(3, 4, qRgba(200, 10, 30, 255));
    rows.push_back({"icon.ico", QtWrite(icon, "ico"), {}, "com.microsoft.ico", 1, 16, 16, 72, 72, 1,
                    {{3, 4, {200, 10, 30, 255}}, {0, 0, {0, 0, 0, 0}}}});
    {
        QByteArray cursor = QtWrite(icon, "ico");  // a cursor is an icon file of type 2 with hot spots
        cursor[2] = 2;
        cursor.replace(6 + 4, 4, QByteArray("\x03\0\x04\0", 4));  // hot spot (3, 4) in place of planes and depth
        rows.push_back({"pointer.cur", cursor, {}, "com.microsoft.ico", 1, 16, 16, 72, 72, 1,
                        {{3, 4, {200, 10, 30, 255}}, {0, 0, {0, 0, 0, 0}}}});
    }
    rows.push_back({"x.icns", QtWrite(icon.scaled(32, 32), "icns"), {}, "com.apple.icns", 1, 32, 32, 72, 72, 1,
                    {{7, 9, {200, 10, 30, 255}}, {0, 0, {0, 0, 0, 0}}}});
    // Grey quadrants: 30 and 220 on top, 90 and 160 below; the 1-bit formats get them thresholded at 128.
    QImage grey(kW, kH, QImage::Format_Grayscale8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            grey.scanLine(y)[x] = uchar(y < kH / 2 ? (x < kW / 2 ? 30 : 220) : (x < kW / 2 ? 90 : 160));
    const QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const std::vector<Pixel> monoPixels = {{1, 0, {0}}, {6, 0, {255}}, {1, 3, {0}}, {6, 3, {255}}};
    rows.push_back({"x.xbm", QtWrite(mono, "xbm"), {}, "public.xbitmap-image", 1, kW, kH, 72, 72, 1, monoPixels});
    rows.push_back({"x.pbm", QtWrite(mono, "pbm"), {}, "public.pbm", 1, kW, kH, 72, 72, 1, monoPixels});
    rows.push_back({"x.wbmp", QtWrite(mono, "wbmp"), {}, "com.wapforum.wbmp", 1, kW, kH, 72, 72, 1, monoPixels});
    rows.push_back({"x.pgm", QtWrite(grey, "pgm"), {}, "public.pgm", 1, kW, kH, 72, 72, 1,
                    {{1, 0, {30}}, {6, 0, {220}}, {1, 3, {90}}, {6, 3, {160}}}});
    rows.push_back({"x.ppm", quadrantPPM, {}, "public.ppm", 1, kW, kH, 72, 72, 1, quadrantPixels});
    rows.push_back({"x.xpm", QtWrite(Quadrants(), "xpm"), {}, "public.xpm", 1, kW, kH, 72, 72, 1, quadrantPixels});
    {
        // MNG (Qt does not write it): the MNG signature, MHDR, one embedded 2 × 2 RGB PNG stream, MEND.
        QByteArray header(28, '\0');
        qToBigEndian<quint32>(2, header.data());
        qToBigEndian<quint32>(2, header.data() + 4);
        qToBigEndian<quint32>(1, header.data() + 8);  // ticks per second
        const QByteArray rgbRows("\0\xFF\0\0\0\xFF\0\0\0\0\xFF\x40\x40\x40", 14);
        const QByteArray mng = QByteArray("\x8AMNG\r\n\x1A\n", 8) + libfixtures::PNGChunk("MHDR", header) +
                               libfixtures::MakePNG(2, 2, 8, 2, rgbRows).mid(8) + libfixtures::PNGChunk("MEND", {});
        rows.push_back({"x.mng", mng, {}, "org.libmng.mng", 1, 2, 2, 72, 72, 1,
                        {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 255}}, {0, 1, {0, 0, 255, 255}},
                         {1, 1, {64, 64, 64, 255}}}});  // libmng hands out RGBA
    }
    return rows;
}

}  // namespace

TEST(EveryFormat, OpensThroughTheURLWithSizeResolutionOrientationAndPixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : Rows(dir.path())) {
        SCOPED_TRACE(row.fileName.toStdString());
        if (row.bytes.isEmpty()) {
            ASSERT_FALSE(row.skipReason.isEmpty()) << "the fixture could not be made";
            std::cout << "[  SKIPPED ] row " << row.fileName.toStdString() << ": " << row.skipReason.toStdString()
                      << "\n";
            continue;
        }
        const QString path = dir.filePath(row.fileName);
        ASSERT_TRUE(testsupport::WriteFile(path, row.bytes));
        QString error;
        auto source = ImageSource::createWithURL(QUrl::fromLocalFile(path), &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->typeIdentifier(), row.type);
        EXPECT_EQ(source->count(), row.frames);
        const ImageFrameInfo info = source->frameInfo(0);
        EXPECT_EQ(info.width, row.width);
        EXPECT_EQ(info.height, row.height);
        EXPECT_NEAR(info.dpiX, row.dpiX, 0.001);
        EXPECT_NEAR(info.dpiY, row.dpiY, 0.001);
        EXPECT_EQ(info.orientation, row.orientation);
        const QVariantMap properties = source->propertiesAtIndex(0);
        EXPECT_EQ(properties.value(ImageProperty::PixelWidth).toInt(), row.width);
        EXPECT_EQ(properties.value(ImageProperty::Orientation).toInt(), row.orientation);

        auto stored = source->createImageAtIndex(0, false, &error);
        ASSERT_TRUE(stored) << error.toStdString();
        EXPECT_EQ(stored->width, row.width);
        EXPECT_EQ(stored->height, row.height);
        auto upright = source->createImageAtIndex(0, true, &error);
        ASSERT_TRUE(upright) << error.toStdString();
        const bool swapped = row.orientation >= 5;
        EXPECT_EQ(upright->width, swapped ? row.height : row.width);
        EXPECT_EQ(upright->height, swapped ? row.width : row.height);
        for (const Pixel& pixel : row.pixels) {
            ASSERT_EQ(int(pixel.samples.size()), upright->channels()) << "at " << pixel.x << "," << pixel.y;
            for (int c = 0; c < upright->channels(); ++c)
                EXPECT_NEAR(extracodec::Sample(*upright, pixel.x, pixel.y, c), pixel.samples[size_t(c)], row.tolerance)
                    << "sample " << c << " at " << pixel.x << "," << pixel.y;
        }
        if (row.extraCheck) row.extraCheck(*upright);
        for (int i = 1; i < row.frames; ++i) EXPECT_TRUE(source->createImageAtIndex(i, true)) << "frame " << i;
    }
}

TEST(EveryFormat, PictAndFlashPixCannotOpen) {
    QTemporaryDir dir;
    QByteArray pict(512, '\0');  // the 512-byte file header, then a version 2 picture header
    pict += QByteArray("\x00\x0A\x00\x00\x00\x00\x00\x10\x00\x10\x00\x11\x02\xFF\x0C\x00", 16);
    // FlashPix files are compound documents.
    const QByteArray flashPix = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("x.pict"), pict}, std::pair{QStringLiteral("x.fpx"), flashPix}}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(testsupport::WriteFile(path, bytes));
        QString error;
        EXPECT_FALSE(ImageSource::createWithURL(QUrl::fromLocalFile(path), &error)) << name.toStdString();
        EXPECT_EQ(error, QStringLiteral("not an image file of a known type")) << name.toStdString();
    }
}

// Damaged files of the formats whose codec tests lack a truncated, corrupt or oversized case (the others are
// in test_jpeg, test_png, test_tiff, test_webp, test_jpeg2000, test_own_codecs and test_qt_formats): each
// fails to open or to decode with a reason, or (a cut fax page) decodes the rows that are there.
TEST(EveryFormat, HostileInputsFailCleanly) {
    using namespace ownfixtures;
    std::vector<QByteArray> rows;
    for (int y = 0; y < 720; ++y) rows.push_back(MacPaintTestRow(y));
    QByteArray runPastRow = MakeMacPaint(rows, false);
    runPastRow.truncate(512);
    for (int i = 0; i < 400; ++i) runPastRow += QByteArray("\x7F", 1) + QByteArray(128, '\x55');  // 128-byte literals
    const QByteArray g3 = MakeRawG3(40);
    QByteArray onlyEOLs;  // 12-bit EOL codes (000000000001) back to back: 16000 rows without a pixel
    for (int i = 0; i < 8000; ++i) onlyEOLs += QByteArray("\x00\x10\x01", 3);
    const QByteArray wbmpSide("\x83\xFF\x7F", 3);  // 65535 as a multi-byte integer
    QByteArray icoPastEnd = QtWrite(QImage(16, 16, QImage::Format_ARGB32), "ico");
    qToLittleEndian<quint32>(0x7FFFFFF0, icoPastEnd.data() + 6 + 12);  // the entry's data offset
    const QByteArray icns = QtWrite(QImage(32, 32, QImage::Format_ARGB32), "icns");
    struct Case {
        const char* name;
        QByteArray bytes;
        int rowsIfDecoded;  // -1: must fail
    };
    const std::vector<Case> cases = {
        {"x.pntg", runPastRow, -1},
        {"x.g3", g3.left(g3.size() / 2), 40},  // the rows in the first half, never more
        {"x.g3", onlyEOLs, -1},
        {"x.xbm", "#define x_width 65535\n#define x_height 65535\nstatic char x_bits[] = {0x00};\n", -1},
        {"x.xpm", "/* XPM */\nstatic char *x[] = {\n\"65535 65535 1 1\",\n\"a c #000000\",\n\"aaaa\"};\n", -1},
        {"x.wbmp", QByteArray(2, '\0') + wbmpSide + wbmpSide + QByteArray(16, '\0'), -1},
        {"icon.ico", icoPastEnd, -1},
        {"x.icns", icns.left(icns.size() / 2), -1},
    };
    // Qt's handlers warn about every broken file.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
        QString error;
        auto source = ImageSource::createWithURL(QUrl::fromLocalFile(path), &error);
        std::optional<RasterImage> image;
        if (source) image = source->createImageAtIndex(0, false, &error);
        if (c.rowsIfDecoded < 0) {
            EXPECT_FALSE(image) << image->width << " x " << image->height;
            EXPECT_FALSE(error.isEmpty());
        } else if (image) {
            EXPECT_GT(image->height, 0);
            EXPECT_LT(image->height, c.rowsIfDecoded);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    qInstallMessageHandler(previous);
}
