// The JPEG codec: reading what cjpeg, exiftool and our writer make, failing cleanly on damaged and hostile
// files, and writing files that djpeg, exiftool, Qt and poppler read as intended.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <thread>

#include "ExifBlock.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"
#include "JPEGLibrary.h"
#include "PDFDocument.h"
#include "PDFPage.h"
#include "TestSupport.h"

using testsupport::RunTool;

namespace {

// Checks the JPEG codec end to end. A 64 × 32 four-quadrant pattern is turned into JPEGs by cjpeg,
// by exiftool edits and by the codec's own writer, then read back through ImageSource and compared
// with djpeg, Qt, exiftool and poppler's pdftoppm. The helpers in the anonymous namespace build
// the pattern, run the external tools over stdin or scratch files, and wrap ImageDestination and
// ImageSource so that each test is a table of cases. The tool wrappers use EXPECT rather than
// ASSERT for a zero exit code, so a failing tool still lets the test go on with whatever output it
// produced.
constexpr int kW = 64;
constexpr int kH = 32;

// 64 × 32 in four flat quadrants (aligned to 16-pixel MCUs, so JPEG keeps them nearly exact):
// red, green / blue, yellow.
QRgb QuadrantColor(int x, int y) {
    // Columns 0–31 are the left half and rows 0–15 the top half. For example, (40, 20) is right
    // and bottom, so it is yellow.
    const bool right = x >= kW / 2, bottom = y >= kH / 2;
    if (!bottom) return right ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
    return right ? qRgb(255, 255, 0) : qRgb(0, 0, 255);
}

QByteArray QuadrantPPM() {
    // Binary PPM: the header "P6", width, height and maxval 255, then 64 × 32 × 3 = 6144 bytes in
    // row-major RGB order with no padding.
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(kW) + " " + QByteArray::number(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QRgb c = QuadrantColor(x, y);
            ppm += char(qRed(c));
            ppm += char(qGreen(c));
            ppm += char(qBlue(c));
        }
    return ppm;
}

QByteArray Cjpeg(const QStringList& options) {
    // Every call encodes the same pattern; only the cjpeg options change the result.
    const testsupport::ToolResult r = RunTool("cjpeg", options, QuadrantPPM());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// A tool run over a file: the JPEG is written to a scratch file and the tool gets its path last.
testsupport::ToolResult RunOnFile(const QString& tool, QStringList arguments, const QByteArray& jpeg) {
    // QTemporaryDir deletes its contents when destroyed, which happens only after RunTool has
    // returned, so the file exists for the whole run.
    QTemporaryDir dir;
    const QString path = dir.filePath("in.jpg");
    testsupport::WriteFile(path, jpeg);
    arguments << path;
    return RunTool(tool, arguments);
}

// exiftool edits applied to a copy of the JPEG.
QByteArray Exiftool(const QByteArray& jpeg, const QStringList& edits) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg"), out = dir.filePath("out.jpg");
    testsupport::WriteFile(in, jpeg);
    // The edit options come first, then "-o out in", so exiftool writes an edited copy and the
    // input stays as it was.
    const testsupport::ToolResult r = RunTool("exiftool", QStringList(edits) << "-o" << out << in);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return testsupport::ReadFile(out);
}

QJsonObject ExiftoolJSON(const QByteArray& jpeg) {
    // -j gives JSON, -n gives raw numeric values instead of printed ones, and -G1 prefixes each
    // tag with its family-1 group. That is why the tests look up keys such as "IFD0:Orientation"
    // or "JFIF:XResolution".
    const testsupport::ToolResult r = RunOnFile("exiftool", {"-j", "-n", "-G1"}, jpeg);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // exiftool returns one array element per file; only one file is passed, so element 0 holds all
    // the tags.
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

// djpeg's samples for the file (the reference decoder of the same library: our decode must match it).
QByteArray DjpegSamples(const QByteArray& jpeg, int* channels) {
    const testsupport::ToolResult r = RunTool("djpeg", {"-pnm"}, jpeg);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();  // no warnings either
    *channels = r.out.startsWith("P5") ? 1 : 3;
    return libfixtures::PNMSamples(r.out);
}

// Returns nullopt when the data does not open. Otherwise it returns whatever frame 0 decodes to;
// error is filled by whichever of the two steps failed. Passing upright = true applies the EXIF
// orientation, as ExifOrientationAgreesWithQt shows.
std::optional<RasterImage> Decode(const QByteArray& jpeg, bool upright = false, QString* error = nullptr) {
    auto source = ImageSource::createWithData(jpeg, {}, error);
    if (!source) return std::nullopt;
    return source->createImageAtIndex(0, upright, error);
}

// Each call makes a fresh destination, because a JPEG destination takes only one image (checked at
// the end of AlphaIsFlattenedOntoWhiteAndDeepSamplesReduced). An empty result means the
// destination could not be created.
QByteArray Encode(const RasterImage& image, const QVariantMap& properties) {
    auto destination = ImageDestination::create("public.jpeg");
    EXPECT_TRUE(destination);
    if (!destination) return {};
    EXPECT_TRUE(destination->addImage(image, properties));
    QByteArray out;
    EXPECT_TRUE(destination->finalize(&out));
    return out;
}

// The callback must return exactly as many values as the model has channels, since that count sets
// the pixel stride. Samples are written as 8-bit values.
RasterImage FilledImage(PixelModel model, const std::function<std::vector<int>(int x, int y)>& pixel,
                        AlphaMode alpha = AlphaMode::None) {
    auto image = RasterImage::Allocate(kW, kH, model, SampleType::UInt8, alpha);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::vector<int> v = pixel(x, y);
            // Samples are packed pixel after pixel. For a four-value CMYK pixel at x = 3, channel
            // 2 lands at byte 3 × 4 + 2 = 14 of the row.
            for (size_t c = 0; c < v.size(); ++c) image->row(y)[size_t(x) * v.size() + c] = uchar(v[c]);
        }
    return *image;
}

// Largest difference of any sample at the centre of each quadrant.
int MaxQuadrantError(const RasterImage& image, const std::function<std::vector<int>(int x, int y)>& expected) {
    // Samples only (16, 8), (48, 8), (16, 24) and (48, 24). These lie well inside each quadrant,
    // away from the edges where DCT ringing and chroma subsampling blur colours. The image must be
    // at least 64 × 32, and expected must give at least image.channels() values.
    int worst = 0;
    const int n = image.channels();
    for (int y : {kH / 4, 3 * kH / 4})
        for (int x : {kW / 4, 3 * kW / 4}) {
            const std::vector<int> e = expected(x, y);
            for (int c = 0; c < n; ++c) worst = std::max(worst, std::abs(image.row(y)[x * n + c] - e[size_t(c)]));
        }
    return worst;
}

std::vector<int> QuadrantRGB(int x, int y) {
    const QRgb c = QuadrantColor(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

// CMYK ink amounts: cyan / magenta+yellow (red) on top, black 50 % / no ink at the bottom.
std::vector<int> QuadrantCMYK(int x, int y) {
    const bool right = x >= kW / 2, bottom = y >= kH / 2;
    if (!bottom) return right ? std::vector<int>{0, 255, 255, 0} : std::vector<int>{255, 0, 0, 0};
    return right ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{0, 0, 0, 128};
}

}  // namespace

TEST(JPEGRead, CjpegVariantsMatchDjpeg) {
    // name labels the SCOPED_TRACE. channels and progressive are what the decoder must report for
    // that cjpeg option set.
    struct Case {
        const char* name;
        QStringList options;
        int channels;
        bool progressive;
    };
    const Case cases[] = {
        {"baseline", {}, 3, false},
        {"progressive", {"-progressive"}, 3, true},
        {"arithmetic", {"-arithmetic"}, 3, false},
        {"grey", {"-grayscale"}, 1, false},
        {"rgb (Adobe, no transform)", {"-rgb"}, 3, false},
        {"restart intervals, 4:4:4", {"-restart", "1", "-sample", "1x1"}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = Cjpeg(c.options);
        QString error;
        auto source = ImageSource::createWithData(jpeg, {}, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->codecName(), "jpeg");
        EXPECT_EQ(source->typeIdentifier(), "public.jpeg");
        EXPECT_EQ(source->count(), 1);
        const QVariantMap props = source->propertiesAtIndex(0);
        EXPECT_EQ(props.value(ImageProperty::PixelWidth).toInt(), kW);
        EXPECT_EQ(props.value(ImageProperty::PixelHeight).toInt(), kH);
        EXPECT_EQ(props.value(ImageProperty::ColorModel).toString(), c.channels == 1 ? "Gray" : "RGB");
        EXPECT_EQ(props.value(ImageProperty::DPIWidth).toDouble(), 72.0);  // cjpeg writes an aspect ratio only
        EXPECT_EQ(props.value(ImageProperty::Orientation).toInt(), 1);
        EXPECT_FALSE(props.value(ImageProperty::HasAlpha).toBool());
        EXPECT_EQ(props.value(ImageProperty::JFIFDictionary).toMap().value("IsProgressive").toBool(), c.progressive);

        auto image = source->createImageAtIndex(0, true, &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->model, c.channels == 1 ? PixelModel::Gray : PixelModel::RGB);
        int channels = 0;
        // Byte-for-byte equality: any difference from djpeg's default IDCT or upsampling output
        // fails here, not just a visible colour error.
        EXPECT_EQ(image->pixels, DjpegSamples(jpeg, &channels));
        EXPECT_EQ(channels, c.channels);
        // Only colour cases are compared with QuadrantRGB; the greyscale decode has one luma
        // channel, which those RGB values do not describe.
        if (c.channels == 3) {
            EXPECT_LE(MaxQuadrantError(*image, QuadrantRGB), 4);
        }
    }
}

TEST(JPEGRead, CMYKAndYCCKAreInkAmounts) {
    // Our writer makes the Adobe CMYK file; libjpeg is asked for YCCK from the same (inverted) samples.
    const RasterImage cmyk = FilledImage(PixelModel::CMYK, QuadrantCMYK);
    const QByteArray adobeCMYK = Encode(cmyk, {{ImageProperty::LossyCompressionQuality, 1.0}});
    QByteArray inverted = cmyk.pixels;
    // Each sample becomes 255 − ink, so full cyan (255) is stored as 0. The YCCK file is then
    // built from the same inverted values the Adobe writer stores, and the reader has to return
    // ink amounts for both.
    for (char& b : inverted) b = char(255 - uchar(b));
    JPEGEncodeParams params;
    params.width = kW;
    params.height = kH;
    params.components = 4;
    params.colorSpace = 4;      // JCS_CMYK
    // libjpeg converts the CMYK input samples into YCCK while compressing, so this file exercises
    // the reader's YCCK-to-CMYK path.
    params.fileColorSpace = 5;  // JCS_YCCK
    params.samples = reinterpret_cast<const uchar*>(inverted.constData());
    params.bytesPerRow = kW * 4;
    params.quality = 100;
    QByteArray ycck;
    ASSERT_TRUE(EncodeJPEG(params, &ycck, nullptr));

    for (const QByteArray& jpeg : {adobeCMYK, ycck}) {
        auto source = ImageSource::createWithData(jpeg);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->propertiesAtIndex(0).value(ImageProperty::ColorModel).toString(), "CMYK");
        auto image = source->createImageAtIndex(0, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->model, PixelModel::CMYK);
        EXPECT_LE(MaxQuadrantError(*image, QuadrantCMYK), 3);
    }
    // In the Adobe APP14 segment, transform 2 means YCCK (1 is YCbCr, 0 is none), so this confirms
    // libjpeg really wrote YCCK.
    EXPECT_EQ(ExiftoolJSON(ycck).value("Adobe:ColorTransform").toInt(), 2);  // it really is YCCK
}

TEST(JPEGRead, ResolutionFromJFIFThenEXIFThen72) {
    const QByteArray plain = Cjpeg({});
    struct Case {
        const char* name;
        QStringList edits;
        double dpiX, dpiY;
    };
    const Case cases[] = {
        {"JFIF inches", {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=300", "-JFIF:YResolution=150"}, 300, 150},
        {"JFIF centimetres", {"-JFIF:ResolutionUnit=cm", "-JFIF:XResolution=118", "-JFIF:YResolution=118"},
         118 * 2.54, 118 * 2.54},
        {"JFIF aspect only, EXIF inches",
         {"-EXIF:ResolutionUnit=inches", "-EXIF:XResolution=200", "-EXIF:YResolution=100"}, 200, 100},
        {"no JFIF, EXIF centimetres",
         {"-JFIF:all=", "-EXIF:ResolutionUnit=cm", "-EXIF:XResolution=100", "-EXIF:YResolution=100"}, 254, 254},
        {"JFIF beats EXIF",
         {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=96", "-JFIF:YResolution=96",
          "-EXIF:ResolutionUnit=inches", "-EXIF:XResolution=200", "-EXIF:YResolution=200"}, 96, 96},
        {"EXIF without unit", {"-JFIF:all=", "-EXIF:ResolutionUnit=none", "-EXIF:XResolution=5", "-EXIF:YResolution=5"},
         72, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = ImageSource::createWithData(Exiftool(plain, c.edits));
        ASSERT_TRUE(source);
        EXPECT_NEAR(source->frameInfo(0).dpiX, c.dpiX, 1e-9);
        EXPECT_NEAR(source->frameInfo(0).dpiY, c.dpiY, 1e-9);
        // Point size is pixels × 72 / dpi. For example, 64 pixels at 300 dpi give 15.36 points.
        EXPECT_NEAR(source->sizeInPoints(0, false).width(), kW * 72.0 / c.dpiX, 1e-9);
    }
}

TEST(JPEGRead, ExifOrientationAgreesWithQt) {
    // -sample 1x1 and quality 100 keep the pattern free of chroma subsampling, so rotated rows can
    // be compared exactly with Qt's output.
    const QByteArray plain = Cjpeg({"-sample", "1x1", "-quality", "100"});
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = Exiftool(plain, {"-n", QString("-EXIF:Orientation=%1").arg(orientation)});
        auto source = ImageSource::createWithData(jpeg);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->frameInfo(0).orientation, orientation);
        EXPECT_EQ(source->propertiesAtIndex(0).value(ImageProperty::TIFFDictionary).toMap().value("Orientation"),
                  orientation);
        EXPECT_FALSE(source->propertiesAtIndex(0).value(ImageProperty::ExifData).toByteArray().isEmpty());
        const QSizeF upright = source->sizeInPoints(0, true);
        // Orientations 5 to 8 include a transpose, so width and height swap in the upright size.
        EXPECT_EQ(upright, orientation >= 5 ? QSizeF(kH, kW) : QSizeF(kW, kH));

        auto image = source->createImageAtIndex(0, true);
        ASSERT_TRUE(image);
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);  // Qt applies the EXIF orientation itself
        const QImage qt = reader.read().convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(image->width, qt.width());
        ASSERT_EQ(image->height, qt.height());
        for (int y = 0; y < qt.height(); ++y)
            ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(image->row(y)), qt.width() * 3),
                      QByteArray(reinterpret_cast<const char*>(qt.constScanLine(y)), qt.width() * 3))
                << "row " << y;
        // Raw pixels stay as stored.
        EXPECT_EQ(source->createImageAtIndex(0, false)->width, kW);
    }
}

TEST(JPEGRead, DamagedAndHostileFilesFailCleanly) {
    const QByteArray good = Cjpeg({});
    // cjpeg's default output is baseline, so FF C0 marks its frame header; its offset anchors
    // every patch below.
    const qsizetype sof = good.indexOf("\xFF\xC0");
    const qsizetype sos = good.indexOf("\xFF\xDA");
    ASSERT_GT(sof, 0);
    ASSERT_GT(sos, sof);
    // Overwrites bytes in place without changing the file size, so only the patched field differs
    // from the good file.
    auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // SOF0: FF C0, length (2), precision (1), height (2), width (2), components.
    struct Case {
        const char* name;
        QByteArray data;
        bool opens;  // the header reads, the pixels fail
    };
    const Case cases[] = {
        {"truncated in the scan", good.left(sos + 30), true},
        {"truncated in the header", good.left(sof + 6), false},
        {"only the start marker", good.left(3), false},
        {"declared 65535 x 65535", patched(sof + 5, QByteArray("\xFF\xFF\xFF\xFF", 4)), false},
        {"declared 20000 x 20000 (over 2^28 pixels)", patched(sof + 5, QByteArray("\x4E\x20\x4E\x20", 4)), false},
        {"declared 16000 x 16000 (allowed), data for 64 x 32", patched(sof + 5, QByteArray("\x3E\x80\x3E\x80", 4)),
         false},
        {"zero height", patched(sof + 5, QByteArray("\x00\x00", 2)), false},
        {"12-bit precision", patched(sof + 4, QByteArray("\x0C", 1)), false},
        {"lossless (SOF3)", patched(sof, QByteArray("\xFF\xC3", 2)), false},
        {"garbage after SOI", QByteArray("\xFF\xD8\xFF") + QByteArray(200, '\x37'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        auto source = ImageSource::createWithData(c.data, {}, &error);
        // Failure is reported either when opening the data or when decoding it, and in both cases
        // the error text must not be empty.
        EXPECT_EQ(bool(source), c.opens) << error.toStdString();
        if (!source) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_FALSE(source->createImageAtIndex(0, false, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Flipped bytes anywhere never crash (the result may decode with damage or fail).
    for (qsizetype i = 2; i < good.size(); i += 7) {
        QByteArray damaged = good;
        damaged[i] = char(damaged[i] ^ 0x5A);
        if (auto source = ImageSource::createWithData(damaged)) source->createImageAtIndex(0, false);
    }
}

TEST(JPEGRead, DecodesOnManyThreadsAtOnce) {
    const QByteArray progressive = Cjpeg({"-progressive"});
    const QByteArray broken = progressive.left(progressive.size() / 2);
    // The reference decode runs on the main thread before any worker starts, so the workers only
    // read expected.
    const QByteArray expected = Decode(progressive)->pixels;
    std::vector<std::thread> threads;
    std::atomic<int> good{0}, failed{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // (t + i) % 2 alternates per iteration, so each thread decodes 10 whole and 10
                // half files: 8 × 10 = 80 of each. A truncated file that came back as some image
                // would count in neither counter and break both totals.
                auto image = Decode((t + i) % 2 ? progressive : broken);
                if (image && image->pixels == expected) ++good;
                else if (!image) ++failed;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(good, 80);
    EXPECT_EQ(failed, 80);
}

TEST(JPEGWrite, RGBAndGrayWithResolutionOrientationAndProfile) {
    const QByteArray profile = libfixtures::SRGBProfile();

    RasterImage rgb = FilledImage(PixelModel::RGB, QuadrantRGB);
    rgb.iccProfile = profile;
    // JFIF stores whole-number densities, so 149.6 becomes 150 there, while the EXIF rational
    // keeps 149.6. The reader prefers JFIF, so dpiY comes back as 150.
    const QVariantMap props{{ImageProperty::DPIWidth, 300.0},
                            {ImageProperty::DPIHeight, 149.6},
                            {ImageProperty::Orientation, 6},
                            {ImageProperty::LossyCompressionQuality, 0.9}};
    const QByteArray jpeg = Encode(rgb, props);
    const QJsonObject tags = ExiftoolJSON(jpeg);
    // The JFIF unit 1 means dots per inch. The EXIF ResolutionUnit uses 2 for inches.
    EXPECT_EQ(tags.value("JFIF:ResolutionUnit").toInt(), 1);
    EXPECT_EQ(tags.value("JFIF:XResolution").toInt(), 300);
    EXPECT_EQ(tags.value("JFIF:YResolution").toInt(), 150);
    EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 6);
    EXPECT_DOUBLE_EQ(tags.value("IFD0:XResolution").toDouble(), 300);
    EXPECT_DOUBLE_EQ(tags.value("IFD0:YResolution").toDouble(), 149.6);
    EXPECT_EQ(tags.value("IFD0:ResolutionUnit").toInt(), 2);
    // "mntr" is the ICC display-device profile class, which the sRGB fixture is expected to carry
    // into the APP2 segments.
    EXPECT_EQ(tags.value("ICC-header:ProfileClass").toString(), "mntr");
    EXPECT_FALSE(tags.contains("ExifTool:Warning")) << tags.value("ExifTool:Warning").toString().toStdString();

    int channels = 0;
    const QByteArray samples = DjpegSamples(jpeg, &channels);
    EXPECT_EQ(channels, 3);
    auto source = ImageSource::createWithData(jpeg);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->frameInfo(0).orientation, 6);
    EXPECT_DOUBLE_EQ(source->frameInfo(0).dpiY, 150);
    EXPECT_EQ(source->propertiesAtIndex(0).value(ImageProperty::ProfileName).toString(), "sRGB built-in");
    auto back = source->createImageAtIndex(0, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, samples);
    EXPECT_EQ(back->iccProfile, profile);
    EXPECT_LE(MaxQuadrantError(*back, QuadrantRGB), 4);

    // A horizontal ramp from 0 to 252 in steps of 4 per column, identical on every row.
    const RasterImage gray = FilledImage(PixelModel::Gray, [](int x, int) { return std::vector<int>{x * 4}; });
    const QByteArray grayJPEG = Encode(gray, {{ImageProperty::LossyCompressionQuality, 1.0}});
    const QByteArray graySamples = DjpegSamples(grayJPEG, &channels);
    EXPECT_EQ(channels, 1);
    ASSERT_EQ(graySamples.size(), kW * kH);
    // Samples every 9th column of row 5 of djpeg's output and allows 2 levels of compression error
    // against x × 4.
    for (int x = 0; x < kW; x += 9) EXPECT_NEAR(uchar(graySamples[kW * 5 + x]), x * 4, 2);
    // No DPI property was given, so the file reads back at the 72 dpi default.
    EXPECT_DOUBLE_EQ(ImageSource::createWithData(grayJPEG)->frameInfo(0).dpiX, 72);
}

TEST(JPEGWrite, CMYKFollowsTheAdobeConventionEverywhere) {
    const QByteArray jpeg = Encode(FilledImage(PixelModel::CMYK, QuadrantCMYK),
                                   {{ImageProperty::DPIWidth, 200.0}, {ImageProperty::DPIHeight, 200.0}});
    const QJsonObject tags = ExiftoolJSON(jpeg);
    EXPECT_TRUE(tags.contains("Adobe:ColorTransform"));
    EXPECT_FALSE(tags.contains("JFIF:JFIFVersion"));  // JFIF holds 1 or 3 components only
    EXPECT_DOUBLE_EQ(tags.value("IFD0:XResolution").toDouble(), 200);
    EXPECT_DOUBLE_EQ(ImageSource::createWithData(jpeg)->frameInfo(0).dpiX, 200);

    // Qt reads Adobe CMYK as inverted: cyan and red must come out.
    const QImage qt = QImage::fromData(jpeg);
    ASSERT_FALSE(qt.isNull());
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 &&
               std::abs(qBlue(a) - qBlue(b)) < 8;
    };
    // (8, 8) is in the top-left full-cyan quadrant and (56, 8) is in the top-right
    // magenta-plus-yellow quadrant, which renders red.
    EXPECT_TRUE(near(qt.pixel(8, 8), qRgb(0, 255, 255))) << std::hex << qt.pixel(8, 8);
    EXPECT_TRUE(near(qt.pixel(56, 8), qRgb(255, 0, 0))) << std::hex << qt.pixel(56, 8);

    // A PDF page made from the JPEG, rendered by poppler: full cyan ink renders cyan, not black or red.
    PDFPage page = PDFPage::initWithImage(jpeg);
    ASSERT_FALSE(page.isNull());
    PDFDocument document;
    ASSERT_FALSE(document.insertPage(page, 0).isNull());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cmyk.pdf");
    ASSERT_TRUE(testsupport::WriteFile(pdf, document.dataRepresentation()));
    // Scaling the page to 64 × 32 makes rendered pixel coordinates match the source quadrants,
    // whatever the page size in points.
    const testsupport::ToolResult render = RunTool(
        "pdftoppm", {"-scale-to-x", "64", "-scale-to-y", "32", "-png", "-singlefile", pdf, dir.filePath("render")});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    const QImage rendered(dir.filePath("render.png"));
    ASSERT_EQ(rendered.size(), QSize(kW, kH));
    const QRgb cyan = rendered.pixel(8, 8), red = rendered.pixel(56, 8), white = rendered.pixel(56, 24);
    EXPECT_TRUE(qRed(cyan) < 60 && qGreen(cyan) > 120 && qBlue(cyan) > 180) << std::hex << cyan;
    EXPECT_TRUE(qRed(red) > 180 && qGreen(red) < 80 && qBlue(red) < 80) << std::hex << red;
    // (56, 24) is the bottom-right quadrant with no ink, so it must render near white.
    EXPECT_TRUE(qRed(white) > 240 && qGreen(white) > 240 && qBlue(white) > 240) << std::hex << white;
}

TEST(JPEGWrite, AlphaIsFlattenedOntoWhiteAndDeepSamplesReduced) {
    struct Case {
        const char* name;
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
        std::vector<float> pixel;  // 0..1
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"transparent red", PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, {1, 0, 0, 0}, {255, 255, 255}},
        {"half red", PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, {1, 0, 0, 0.5f}, {255, 128, 128}},
        {"half red premultiplied", PixelModel::RGB, SampleType::UInt16, AlphaMode::Premultiplied,
         {0.5f, 0, 0, 0.5f}, {255, 128, 128}},
        {"gray float", PixelModel::Gray, SampleType::Float32, AlphaMode::None, {0.25f}, {64}},
        {"half cyan ink", PixelModel::CMYK, SampleType::UInt8, AlphaMode::Straight, {1, 0, 0, 0, 0.5f},
         {128, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = RasterImage::Allocate(16, 16, c.model, c.type, c.alpha);
        ASSERT_TRUE(image);
        const int bps = image->bytesPerSample();
        for (int i = 0; i < 16 * 16; ++i)
            for (size_t s = 0; s < c.pixel.size(); ++s) {
                // All 256 pixels are written through row(0), which relies on the 16 rows lying
                // back to back. For example, pixel 3, sample 1, with four samples of 2 bytes each,
                // is at (3 × 4 + 1) × 2 = 26.
                uchar* p = image->row(0) + (size_t(i) * c.pixel.size() + s) * size_t(bps);
                if (c.type == SampleType::UInt8) *p = uchar(std::lround(c.pixel[s] * 255));
                if (c.type == SampleType::UInt16) {
                    // 16-bit samples are stored in native byte order, scaled so that 1.0 is 65535.
                    const quint16 v = quint16(std::lround(c.pixel[s] * 65535));
                    std::memcpy(p, &v, 2);
                }
                if (c.type == SampleType::Float32) std::memcpy(p, &c.pixel[s], 4);
            }
        auto back = Decode(Encode(*image, {{ImageProperty::LossyCompressionQuality, 1.0}}));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->channels(), int(c.expected.size()));
        for (size_t s = 0; s < c.expected.size(); ++s)
            EXPECT_NEAR(back->row(8)[8 * c.expected.size() + s], c.expected[s], 2);
    }
    // One image per JPEG file.
    auto destination = ImageDestination::create("public.jpeg");
    const RasterImage small = FilledImage(PixelModel::Gray, [](int, int) { return std::vector<int>{0}; });
    EXPECT_TRUE(destination->addImage(small, {}));
    // A second image is refused because a JPEG file holds one frame.
    EXPECT_FALSE(destination->addImage(small, {}));
    QByteArray nothing;
    // A destination that was given no image cannot finalize.
    EXPECT_FALSE(ImageDestination::create("public.jpeg")->finalize(&nothing));
}

TEST(JPEGWrite, CopiedExifIsPatchedNotRebuilt) {
    // exiftool writes big-endian EXIF with other tags; the writer keeps them and sets its own values.
    const QByteArray source = Exiftool(Cjpeg({}), {"-n", "-EXIF:Orientation=3", "-EXIF:Make=Pagloom Test",
                                                   "-EXIF:XResolution=10", "-EXIF:YResolution=10",
                                                   "-ExifIFD:ExifImageWidth=1000", "-ExifIFD:ExifImageHeight=2000",
                                                   "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05"});
    const QByteArray exif = ImageSource::createWithData(source)->propertiesAtIndex(0).value(ImageProperty::ExifData)
                                .toByteArray();
    // "MM" opens a big-endian TIFF header, which shows the copied EXIF keeps exiftool's byte
    // order.
    ASSERT_TRUE(exif.startsWith("MM"));
    const QByteArray jpeg = Encode(FilledImage(PixelModel::RGB, QuadrantRGB),
                                   {{ImageProperty::ExifData, exif}, {ImageProperty::Orientation, 8},
                                    {ImageProperty::DPIWidth, 240.0}, {ImageProperty::DPIHeight, 240.0}});
    const QJsonObject tags = ExiftoolJSON(jpeg);
    // Make and DateTimeOriginal come from the copied block unchanged. Orientation, resolution and
    // pixel dimensions are replaced by the writer's values: 8, 240 dpi and the real 64 × 32
    // instead of 1000 × 2000.
    EXPECT_EQ(tags.value("IFD0:Make").toString(), "Pagloom Test");
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), "2020:01:02 03:04:05");
    EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 8);
    EXPECT_DOUBLE_EQ(tags.value("IFD0:XResolution").toDouble(), 240);
    EXPECT_EQ(tags.value("ExifIFD:ExifImageWidth").toInt(), kW);
    EXPECT_EQ(tags.value("ExifIFD:ExifImageHeight").toInt(), kH);
    EXPECT_FALSE(tags.contains("ExifTool:Warning")) << tags.value("ExifTool:Warning").toString().toStdString();
    // exiftool -validate lists structural problems. The test only requires that none of them
    // contains "Error".
    const testsupport::ToolResult validate = RunOnFile("exiftool", {"-validate", "-warning", "-a", "-s"}, jpeg);
    EXPECT_FALSE(validate.out.contains("Error")) << validate.out.toStdString();
}

TEST(JPEGWrite, LargeProfilesSpanSeveralSegments) {
    // A 150 kB "profile" needs three APP2 segments; the bytes travel unchanged both ways.
    QByteArray profile(150000, '\0');
    // The pattern does not repeat at chunk boundaries, so misordered or duplicated chunks would
    // fail the equality checks.
    for (qsizetype i = 0; i < profile.size(); ++i) profile[i] = char((i * 31) ^ (i >> 8));
    RasterImage rgb = FilledImage(PixelModel::RGB, QuadrantRGB);
    rgb.iccProfile = profile;
    const QByteArray jpeg = Encode(rgb, {});
    // The signature occurs once per segment and nowhere else in this file.
    EXPECT_EQ(jpeg.count("ICC_PROFILE"), 3);
    EXPECT_EQ(Decode(jpeg)->iccProfile, profile);
    EXPECT_EQ(RunOnFile("exiftool", {"-b", "-ICC_Profile"}, jpeg).out, profile);

    // A segment missing (here the second of three): no profile rather than a broken one.
    const qsizetype second = jpeg.indexOf(QByteArray("ICC_PROFILE\0\x02", 13)) - 4;
    ASSERT_GT(second, 0);
    // The big-endian length counts itself but not the marker, which is why 2 + length bytes are
    // removed.
    const int length = (uchar(jpeg[second + 2]) << 8) | uchar(jpeg[second + 3]);
    QByteArray damaged = jpeg;
    damaged.remove(second, 2 + length);
    auto source = ImageSource::createWithData(damaged);
    ASSERT_TRUE(source);
    // With one chunk missing, the reader reports no profile at all instead of joining the two
    // remaining chunks.
    EXPECT_FALSE(source->propertiesAtIndex(0).contains(ImageProperty::ICCProfile));
    EXPECT_TRUE(Decode(damaged)->iccProfile.isEmpty());
}
