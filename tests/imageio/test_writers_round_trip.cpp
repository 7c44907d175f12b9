// The three writers (JPEG, PNG, TIFF) over every layout they take, each file written with 300 × 150 dpi,
// orientation 6 and an ICC profile of the image's colour space: read back by ImageSource (identical samples
// for PNG and TIFF, close ones for JPEG) and checked by the reference tools (exiftool for the metadata,
// tiffinfo, pngcheck and djpeg for the structure and djpeg's samples). The polarity of CMYK JPEGs is also
// checked by poppler through a PDF page made from the JPEG bytes. The RGB JPEG with these properties is
// covered in test_jpeg.cpp.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"
#include "PDFDocument.h"
#include "PDFPage.h"
#include "TestSupport.h"

namespace {

void Describe(cmsHPROFILE profile, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

QByteArray GrayProfile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    Describe(profile, "Test gray");
    return libfixtures::ProfileBytes(profile);
}

// A small CMYK output profile: a table from ink amounts to Lab through the naive conversion to sRGB
// (R = (1 - C)(1 - K) ...), exact at the table's corners, so full cyan ink is sRGB cyan.
QByteArray CMYKProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_LabV2_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);  // a lut16 table: version 4 wants curves around it
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    Describe(profile, "Test CMYK");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 3, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double k = 1 - in[3] / 65535.0;
            cmsUInt16Number rgb[3];
            for (int i = 0; i < 3; ++i) rgb[i] = cmsUInt16Number(std::lround(65535 * (1 - in[i] / 65535.0) * k));
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, out, 1);
            return 1;
        },
        toLab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    return libfixtures::ProfileBytes(profile);
}

QByteArray ProfileFor(PixelModel model) {
    switch (model) {
    case PixelModel::Gray: return GrayProfile();
    case PixelModel::RGB: return libfixtures::SRGBProfile();
    case PixelModel::CMYK: return CMYKProfile();
    }
    return {};
}

// Flat quadrants (JPEG compresses them without ringing away from the edges): full samples in channel
// (quadrant % channels), zero elsewhere; alpha, when present, is full.
RasterImage Quadrants(int width, int height, PixelModel model, SampleType type, AlphaMode alpha) {
    auto image = RasterImage::Allocate(width, height, model, type, alpha);
    const int full = type == SampleType::UInt16 ? 65535 : 255;
    const int colours = image->colorChannels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int quadrant = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            for (int c = 0; c < image->channels(); ++c) {
                const int v = c >= colours ? full : c == quadrant % colours ? full : 0;
                const qsizetype i = qsizetype(x) * image->channels() + c;
                if (type == SampleType::UInt16)
                    reinterpret_cast<quint16*>(image->row(y))[i] = quint16(v);
                else
                    image->row(y)[i] = uchar(v);
            }
        }
    return *image;
}

struct Written {
    QString path;
    QByteArray bytes;
};

testsupport::ToolResult RunOn(const QString& tool, QStringList arguments, const QString& path) {
    return testsupport::RunTool(tool, arguments << path);
}

QJsonObject Exiftool(const QString& path) {
    const auto r = RunOn("exiftool", {"-n", "-j", "-G1"}, path);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

bool HasICCTags(const QJsonObject& tags) {
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().startsWith("ICC")) return true;
    return false;
}

// The page pdftoppm renders at 72 dpi from a one-page PDF made of the JPEG (null when any step fails).
QImage PopplerRender(const QByteArray& jpeg, const QTemporaryDir& dir) {
    PDFPage page = PDFPage::initWithImage(jpeg);
    EXPECT_FALSE(page.isNull());
    if (page.isNull()) return {};
    PDFDocument document;
    EXPECT_FALSE(document.insertPage(page, 0).isNull());
    const QString pdf = dir.filePath("cmyk.pdf");
    EXPECT_TRUE(testsupport::WriteFile(pdf, document.dataRepresentation()));
    const auto render =
        testsupport::RunTool("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, dir.filePath("render")});
    EXPECT_EQ(render.exitCode, 0) << render.err.toStdString();
    return QImage(dir.filePath("render.png"));
}

}  // namespace

TEST(WritersRoundTrip, EveryLayoutKeepsPixelsResolutionOrientationAndProfile) {
    struct Case {
        const char* type;
        const char* extension;
        PixelModel model;
        SampleType sampleType;
        AlphaMode alpha;
        const char* pngcheckKind;  // what pngcheck -v says of the IHDR
        const char* tiffPhotometric;
    };
    const Case cases[] = {
        {"public.jpeg", "jpg", PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "", ""},
        {"public.jpeg", "jpg", PixelModel::CMYK, SampleType::UInt8, AlphaMode::None, "", ""},
        {"public.png", "png", PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "24-bit RGB", ""},
        {"public.png", "png", PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "8-bit grayscale", ""},
        {"public.png", "png", PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, "32-bit RGB+alpha", ""},
        {"public.png", "png", PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight, "64-bit RGB+alpha", ""},
        {"public.png", "png", PixelModel::Gray, SampleType::UInt16, AlphaMode::None, "16-bit grayscale", ""},
        {"public.tiff", "tif", PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "", "RGB color"},
        {"public.tiff", "tif", PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "", "min-is-black"},
        {"public.tiff", "tif", PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, "", "RGB color"},
        {"public.tiff", "tif", PixelModel::RGB, SampleType::UInt16, AlphaMode::None, "", "RGB color"},
        {"public.tiff", "tif", PixelModel::Gray, SampleType::UInt16, AlphaMode::Straight, "", "min-is-black"},
        {"public.tiff", "tif", PixelModel::CMYK, SampleType::UInt8, AlphaMode::None, "", "separated"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1 model %2 depth %3 alpha %4")
                                  .arg(c.type)
                                  .arg(int(c.model))
                                  .arg(c.sampleType == SampleType::UInt16 ? 16 : 8)
                                  .arg(int(c.alpha));
        SCOPED_TRACE(label.toStdString());
        const bool jpeg = QByteArray(c.type) == "public.jpeg", png = QByteArray(c.type) == "public.png";
        RasterImage image = Quadrants(64, 32, c.model, c.sampleType, c.alpha);
        image.iccProfile = ProfileFor(c.model);
        ASSERT_FALSE(image.iccProfile.isEmpty());
        const QVariantMap properties{{ImageProperty::DPIWidth, 300.0},
                                     {ImageProperty::DPIHeight, 150.0},
                                     {ImageProperty::Orientation, 6},
                                     {ImageProperty::LossyCompressionQuality, 0.95}};
        auto destination = ImageDestination::create(c.type);
        ASSERT_TRUE(destination);
        ASSERT_TRUE(destination->addImage(image, properties));
        QByteArray bytes;
        ASSERT_TRUE(destination->finalize(&bytes));
        const QString path = dir.filePath(QStringLiteral("out%1.%2").arg(index++).arg(c.extension));
        ASSERT_TRUE(testsupport::WriteFile(path, bytes));

        // Our reader.
        QString error;
        auto source = ImageSource::createWithURL(QUrl::fromLocalFile(path), &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->typeIdentifier(), QString::fromLatin1(c.type));
        const ImageFrameInfo info = source->frameInfo(0);
        // PNG stores whole pixels per metre: 11811 and 5906.
        EXPECT_NEAR(info.dpiX, 300, 0.01);
        EXPECT_NEAR(info.dpiY, 150, 0.02);
        EXPECT_EQ(info.orientation, 6);
        auto back = source->createImageAtIndex(0, false, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(back->iccProfile, image.iccProfile);
        EXPECT_EQ(back->model, c.model);
        if (jpeg) {
            ASSERT_EQ(back->width, image.width);
            ASSERT_EQ(back->height, image.height);
            for (int y : {8, 24})
                for (int x : {16, 48})
                    for (int ch = 0; ch < image.channels(); ++ch)
                        EXPECT_NEAR(extracodec::Sample(*back, x, y, ch), extracodec::Sample(image, x, y, ch), 3)
                            << x << "," << y << " channel " << ch;
        } else {
            EXPECT_TRUE(libfixtures::SamePixels(*back, image));
        }
        auto upright = source->createImageAtIndex(0, true);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->width, image.height);

        // exiftool: resolution, orientation and the profile in the file's own places.
        const QJsonObject tags = Exiftool(path);
        EXPECT_FALSE(tags.contains("ExifTool:Warning")) << tags.value("ExifTool:Warning").toString().toStdString();
        EXPECT_TRUE(HasICCTags(tags));
        EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 6);
        if (png) {
            EXPECT_EQ(tags.value("PNG-pHYs:PixelsPerUnitX").toInt(), 11811);
            EXPECT_EQ(tags.value("PNG-pHYs:PixelsPerUnitY").toInt(), 5906);
            EXPECT_EQ(tags.value("PNG-pHYs:PixelUnits").toInt(), 1);
        } else {
            EXPECT_DOUBLE_EQ(tags.value("IFD0:XResolution").toDouble(), 300);
            EXPECT_DOUBLE_EQ(tags.value("IFD0:YResolution").toDouble(), 150);
            EXPECT_EQ(tags.value("IFD0:ResolutionUnit").toInt(), 2);
        }

        if (jpeg) {
            const auto r = RunOn("djpeg", {"-verbose", "-outfile", dir.filePath("djpeg.out")}, path);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QString frame = QStringLiteral("width=64, height=32, components=%1").arg(image.colorChannels());
            EXPECT_TRUE(r.err.contains(frame.toLatin1())) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("Corrupt") || r.err.contains("Warning")) << r.err.toStdString();
            // djpeg's own samples: grey ones equal ours; CMYK ones it turns into RGB assuming Adobe's inverted
            // storage, so full cyan ink comes out cyan only when the polarity is right.
            const QImage decoded(dir.filePath("djpeg.out"));
            ASSERT_EQ(decoded.size(), QSize(64, 32));
            if (c.model == PixelModel::Gray) {
                const QImage grey = decoded.convertToFormat(QImage::Format_Grayscale8);
                for (int y = 0; y < 32; ++y)
                    ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(grey.constScanLine(y)), 64),
                              QByteArray(reinterpret_cast<const char*>(back->row(y)), 64)) << "row " << y;
            } else {
                EXPECT_EQ(decoded.pixel(16, 8), qRgb(0, 255, 255)) << std::hex << decoded.pixel(16, 8);
                EXPECT_EQ(decoded.pixel(48, 24), qRgb(0, 0, 0)) << std::hex << decoded.pixel(48, 24);
            }
        } else if (png) {
            const auto r = RunOn("pngcheck", {"-v"}, path);
            EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("64 x 32 image, " + QByteArray(c.pngcheckKind))) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("chunk pHYs at offset")) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("chunk iCCP")) << r.out.toStdString();
        } else {
            const auto r = RunOn("tiffinfo", {}, path);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QByteArray& out = r.out;
            EXPECT_TRUE(out.contains("Image Width: 64 Image Length: 32")) << out.toStdString();
            EXPECT_TRUE(out.contains("Resolution: 300, 150 pixels/inch")) << out.toStdString();
            EXPECT_TRUE(out.contains("Orientation: row 0 rhs, col 0 top")) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Bits/Sample: %1").arg(image.bytesPerSample() * 8).toLatin1()))
                << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Samples/Pixel: %1").arg(image.channels()).toLatin1()))
                << out.toStdString();
            EXPECT_TRUE(out.contains("Photometric Interpretation: " + QByteArray(c.tiffPhotometric)))
                << out.toStdString();
            const QString profile = QStringLiteral("ICC Profile: <present>, %1 bytes").arg(image.iccProfile.size());
            EXPECT_TRUE(out.contains(profile.toLatin1())) << out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }

        if (jpeg && c.model == PixelModel::CMYK) {
            // Full inks render as their colours: cyan, magenta, yellow and black quadrants; inverted samples
            // would give red, green, blue and white. The page is made from the same picture at 72 dpi, upright,
            // so pixels match points at -r 72. Poppler's own CMYK conversion gives cyan as (0, 172, 239).
            auto plain = ImageDestination::create(c.type);
            QByteArray plainBytes;
            ASSERT_TRUE(plain->addImage(image, {}) && plain->finalize(&plainBytes));
            const QImage page = PopplerRender(plainBytes, dir);
            ASSERT_EQ(page.size(), QSize(64, 32));
            const QRgb cyan = page.pixel(16, 8), magenta = page.pixel(48, 8), yellow = page.pixel(16, 24),
                       black = page.pixel(48, 24);
            EXPECT_TRUE(qRed(cyan) < 40 && qGreen(cyan) > 150 && qBlue(cyan) > 200) << std::hex << cyan;
            EXPECT_TRUE(qRed(magenta) > 200 && qGreen(magenta) < 60 && qBlue(magenta) > 100) << std::hex << magenta;
            EXPECT_TRUE(qRed(yellow) > 200 && qGreen(yellow) > 200 && qBlue(yellow) < 60) << std::hex << yellow;
            EXPECT_TRUE(qRed(black) < 60 && qGreen(black) < 60 && qBlue(black) < 60) << std::hex << black;
        }
    }
}
