// Encoding in the image render job: the encoder properties the settings give, the files they produce
// (read back by the image layer and checked with exiftool and tiffinfo), the metadata copy, the CMYK JPEG
// encoder and decoding encoded data.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "ImageProperties.h"
#include "ImageRenderJob.h"
#include "ImageSource.h"
#include "JPEGMemoryCodec.h"
#include "TestSupport.h"

namespace {

// Builds an 8-bit image of the given model and alpha and writes the same pixel into every
// position; pixel must hold one value per channel in channel order, so RGB with straight alpha
// takes four values and CMYK with alpha takes five.
RasterImage Filled(int width, int height, PixelModel model, AlphaMode alpha, std::initializer_list<int> pixel) {
    // The optional that Allocate returns is dereferenced at once, so the sizes and model given
    // here must be ones it accepts.
    RasterImage image = *RasterImage::Allocate(width, height, model, SampleType::UInt8, alpha);
    const std::vector<int> values(pixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < image.channels(); ++c)
                image.row(y)[x * image.channels() + c] = uchar(values[size_t(c)]);
    return image;
}

// The quantisation tables of JPEG data: every DQT segment before the scan.
QByteArray QuantisationTables(const QByteArray& jpeg) {
    QByteArray tables;
    qsizetype at = 2;
    // The walk stops at the start-of-scan marker (DA), at any byte that is not FF, or when fewer
    // than four bytes are left, so short or odd data returns only the tables gathered so far.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) != 0xDA) {
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (uchar(jpeg[at + 1]) == 0xDB) tables += jpeg.mid(at + 4, length - 2);
        at += 2 + length;
    }
    return tables;
}

// The tables EncodeJPEGData writes at a quality for 8 × 8 pixels of the given components.
QByteArray ReferenceTables(int colorSpace, int components, int quality) {
    std::vector<uint8_t> samples(size_t(64 * components), 100);
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    // The encoder allocates the output into jpeg and reports its size; the buffer is copied into a
    // QByteArray and then released with free.
    EncodeJPEGData(8, 8, samples.data(), colorSpace, components, &jpeg, 72, 72, &size, quality);
    const QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    std::free(jpeg);
    return QuantisationTables(bytes);
}

// Runs exiftool with -n, so values come out numeric rather than as printed descriptions, and -s3,
// so only the bare value is printed; orientation therefore reads "6" and resolution "300". The
// output is trimmed before it is returned.
QString ExifTool(const QString& path, const QStringList& tags) {
    const testsupport::ToolResult result =
        testsupport::RunTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-n"), QStringLiteral("-s3")} + tags + QStringList{path});
    return QString::fromUtf8(result.out).trimmed();
}

// Each test gets its own temporary folder. Write stores bytes there so that exiftool and tiffinfo
// can read them, and a failed write is recorded without stopping the test.
class ImageRenderJobEncode : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ImageRenderJobEncode, PropertiesForEachOutputType) {
    const QVariantMap lzw{{QStringLiteral("Compression"), 5}};
    const struct {
        int type;
        int orientation;
        double dpiX, dpiY;
        QVariantMap expected;
    } cases[] = {
        // A JPEG page: orientation, both DPIs and the quality; no alpha, no TIFF dictionary.
        {4, 6, 300, 300,
         {{ImageProperty::Orientation, 6}, {ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 300.0},
          {ImageProperty::LossyCompressionQuality, 0.8}}},
        {7, 0, 0, 0, {{ImageProperty::HasAlpha, true}}},
        {2, 1, 0, 72, {{ImageProperty::Orientation, 1}, {ImageProperty::HasAlpha, true},
                      {ImageProperty::DPIWidth, 0.0}, {ImageProperty::DPIHeight, 72.0}}},
        {3, 0, 0, 0, {{ImageProperty::HasAlpha, true}, {ImageProperty::LossyCompressionQuality, 0.8}}},
        {10, 0, 0, 0, {{ImageProperty::TIFFDictionary, lzw}}},
        {13, 8, 0, 0, {{ImageProperty::Orientation, 8}, {ImageProperty::TIFFDictionary, lzw}}},
        {23, 0, 0, 0, {{ImageProperty::TIFFDictionary, lzw}}},
        // 0 writes JPEG data but gets no quality of its own; BMP gets nothing but the basics.
        {0, 0, 0, 0, {}},
        {11, 3, 96, 96,
         {{ImageProperty::Orientation, 3}, {ImageProperty::DPIWidth, 96.0}, {ImageProperty::DPIHeight, 96.0}}},
    };
    // Every case uses a fresh job with quality 0.8, so the output type alone decides whether
    // LossyCompressionQuality appears: type 4 gets 0.8, while types 0 and 11 get none.
    for (const auto& c : cases) {
        ImageRenderJob job;
        job.outputType = c.type;
        job.exifOrientation = c.orientation;
        job.horizontalDPI = c.dpiX;
        job.verticalDPI = c.dpiY;
        job.compressionQuality = 0.8;
        EXPECT_EQ(job.CreateEncoderProperties(), c.expected) << "type " << c.type;
    }
    // A job whose type was never set, and one with type 24, both report the JPEG identifier; type
    // 13 reports TIFF.
    ImageRenderJob job;
    EXPECT_EQ(job.GetOutputTypeIdentifier(), QStringLiteral("public.jpeg"));
    job.outputType = 24;
    EXPECT_EQ(job.GetOutputTypeIdentifier(), QStringLiteral("public.jpeg"));
    job.outputType = 13;
    EXPECT_EQ(job.GetOutputTypeIdentifier(), QStringLiteral("public.tiff"));
}

TEST_F(ImageRenderJobEncode, JPEGInEveryColourModelCarriesResolutionOrientationAndQuality) {
    const struct {
        const char* name;
        RasterImage image;
        int colorSpace;
        PixelModel model;
    } cases[] = {
        {"rgb", Filled(48, 32, PixelModel::RGB, AlphaMode::None, {200, 30, 40}), 2, PixelModel::RGB},
        {"gray", Filled(48, 32, PixelModel::Gray, AlphaMode::None, {90}), 1, PixelModel::Gray},
        {"cmyk", Filled(48, 32, PixelModel::CMYK, AlphaMode::None, {0, 255, 255, 0}), 4, PixelModel::CMYK},
    };
    for (const auto& c : cases) {
        ImageRenderJob job;
        job.SetOutputSettings(4, QUrl(), 0.8);
        // A 90° turn is expected to come back from the file as EXIF orientation 6, which is
        // checked at 135 and 146.
        job.SetOrientationForAngle(90);
        job.SetResolution(300, 300);
        // The buffer starts out non-empty, so a successful encode that left it untouched would
        // fail the read-back checks below.
        QByteArray data("left alone on failure only");
        ASSERT_TRUE(job.EncodeToData(c.image, &data)) << c.name;
        const QString path = Write(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)), data);

        // Read back by the layer: the stored pixels, model, resolution and orientation.
        const std::shared_ptr<ImageSource> source = ImageSource::createWithData(data);
        ASSERT_TRUE(source) << c.name;
        const ImageFrameInfo info = source->frameInfo(0);
        EXPECT_EQ(info.width, 48) << c.name;
        EXPECT_EQ(info.height, 32) << c.name;
        EXPECT_EQ(info.orientation, 6) << c.name;
        EXPECT_DOUBLE_EQ(info.dpiX, 300) << c.name;
        EXPECT_DOUBLE_EQ(info.dpiY, 300) << c.name;
        const std::optional<RasterImage> decoded = source->createImageAtIndex(0, false);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->model, c.model) << c.name;
        // Only the colour channels of the middle pixel (24, 16) are compared, allowing a
        // difference of 3 for the lossy encoding.
        for (int i = 0; i < decoded->colorChannels(); ++i)
            EXPECT_NEAR(decoded->row(16)[24 * decoded->channels() + i], c.image.row(16)[24 * c.image.channels() + i], 3)
                << c.name << " channel " << i;

        // Independent reader: the EXIF orientation and resolution.
        EXPECT_EQ(ExifTool(path, {QStringLiteral("-IFD0:Orientation")}), QStringLiteral("6")) << c.name;
        EXPECT_EQ(ExifTool(path, {QStringLiteral("-IFD0:XResolution")}), QStringLiteral("300")) << c.name;
        // The JFIF density is checked only for RGB and grey files; a CMYK file's resolution is
        // checked through EXIF alone.
        if (c.model != PixelModel::CMYK) {
            EXPECT_EQ(ExifTool(path, {QStringLiteral("-JFIF:XResolution")}), QStringLiteral("300")) << c.name;
        }

        // Quality 0.8 is libjpeg's quality 80.
        EXPECT_EQ(QuantisationTables(data), ReferenceTables(c.colorSpace, c.image.colorChannels(), 80)) << c.name;
        // Checking that quality 50 gives different tables shows the match at 80 really tells
        // qualities apart.
        EXPECT_NE(QuantisationTables(data), ReferenceTables(c.colorSpace, c.image.colorChannels(), 50)) << c.name;
    }
}

TEST_F(ImageRenderJobEncode, PNGAndTIFFKeepTransparency) {
    // Half-transparent red (alpha 128) and a CMYK pixel with alpha 100 give the alpha check at 191
    // a value that is neither fully opaque nor fully clear.
    const RasterImage rgba = Filled(20, 10, PixelModel::RGB, AlphaMode::Straight, {255, 0, 0, 128});
    const RasterImage cmyka = Filled(20, 10, PixelModel::CMYK, AlphaMode::Straight, {10, 20, 30, 40, 100});
    const struct {
        const char* name;
        int type;
        const RasterImage* image;
        QStringList tiffinfo;  // lines tiffinfo must show
    } cases[] = {
        {"png", 7, &rgba, {}},
        {"tiff", 10, &rgba,
         {QStringLiteral("Compression Scheme: LZW"), QStringLiteral("Resolution: 300, 300 pixels/inch"),
          QStringLiteral("Samples/Pixel: 4")}},
        {"cmyk-tiff", 13, &cmyka,
         {QStringLiteral("Compression Scheme: LZW"), QStringLiteral("Photometric Interpretation: separated"),
          QStringLiteral("Samples/Pixel: 5")}},
    };
    for (const auto& c : cases) {
        ImageRenderJob job;
        job.outputType = c.type;
        job.SetResolution(300, 300);
        QByteArray data;
        ASSERT_TRUE(job.EncodeToData(*c.image, &data)) << c.name;
        const QString path = Write(QString::fromLatin1(c.name), data);

        const std::shared_ptr<ImageSource> source = ImageSource::createWithData(data);
        ASSERT_TRUE(source) << c.name;
        EXPECT_TRUE(source->frameInfo(0).hasAlpha) << c.name;
        EXPECT_NEAR(source->frameInfo(0).dpiX, 300, 0.01) << c.name;
        const std::optional<RasterImage> decoded = source->createImageAtIndex(0, false);
        ASSERT_TRUE(decoded) << c.name;
        ASSERT_NE(decoded->alpha, AlphaMode::None) << c.name;
        // The alpha is taken as the last channel of both images and compared at pixel (10, 5)
        // within 1, so 128 must come back as 127 to 129.
        const int alphaIndex = decoded->channels() - 1;
        EXPECT_NEAR(decoded->row(5)[10 * decoded->channels() + alphaIndex], c.image->row(5)[10 * c.image->channels() + c.image->channels() - 1], 1)
            << c.name;

        // The PNG case lists no tiffinfo lines, so it skips the external TIFF check.
        if (c.tiffinfo.isEmpty()) continue;
        const QString info = QString::fromUtf8(testsupport::RunTool(QStringLiteral("tiffinfo"), {path}).out);
        for (const QString& line : c.tiffinfo) EXPECT_TRUE(info.contains(line)) << c.name << ": " << line.toStdString();
    }
}

TEST_F(ImageRenderJobEncode, EncodingFailsWithoutADestination) {
    ImageRenderJob job;
    job.outputType = 14;  // PICT: the layer writes none
    QByteArray data("untouched");
    EXPECT_FALSE(job.EncodeToData(Filled(4, 4, PixelModel::RGB, AlphaMode::None, {1, 2, 3}), &data));
    EXPECT_EQ(data, QByteArray("untouched"));
    job.outputType = 4;
    // An empty image fails even with the JPEG type set, and the buffer still holds its earlier
    // contents.
    EXPECT_FALSE(job.EncodeToData(RasterImage(), &data));
    EXPECT_EQ(data, QByteArray("untouched"));
}

TEST_F(ImageRenderJobEncode, KeptMetadataFollowsTheOutputType) {
    // A JPEG with a camera make, a GPS position and orientation 3.
    ImageRenderJob maker;
    maker.outputType = 4;
    QByteArray source;
    ASSERT_TRUE(maker.EncodeToData(Filled(30, 20, PixelModel::RGB, AlphaMode::None, {10, 200, 30}), &source));
    const QString sourcePath = Write(QStringLiteral("camera.jpg"), source);
    // exiftool rewrites the file in place; the # suffix makes it store orientation as the raw
    // number 3.
    const testsupport::ToolResult tagged = testsupport::RunTool(
        QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Pagloom Test Camera"),
                                     QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"),
                                     QStringLiteral("-Orientation#=3"), sourcePath});
    ASSERT_EQ(tagged.exitCode, 0) << tagged.err.toStdString();

    ImageRenderJob job;
    job.sourceURL = QUrl::fromLocalFile(sourcePath);
    job.keepMetadata = true;
    job.outputType = 4;
    job.SetResolution(150, 150);
    // With keepMetadata set, the properties carry a TIFF dictionary and EXIF data read from the
    // source. The dictionary's orientation is set to 1, its XResolution takes the job's 150
    // instead of any value from the source, and its ResolutionUnit is 2 (inches in TIFF). No
    // top-level Orientation property is added.
    const QVariantMap properties = job.CreateEncoderProperties();
    const QVariantMap tiff = properties.value(ImageProperty::TIFFDictionary).toMap();
    EXPECT_EQ(tiff.value(QStringLiteral("Orientation")).toInt(), 1);
    EXPECT_EQ(tiff.value(QStringLiteral("ResolutionUnit")).toInt(), 2);
    EXPECT_EQ(tiff.value(QStringLiteral("XResolution")).toDouble(), 150);
    // JPEG output gets no Compression key; the TIFF output at 248 gets 5, the same LZW value as
    // the plain TIFF properties.
    EXPECT_FALSE(tiff.contains(QStringLiteral("Compression")));
    EXPECT_TRUE(properties.contains(ImageProperty::ExifData));
    EXPECT_FALSE(properties.contains(ImageProperty::Orientation));

    // The pixels are upright, so the written orientation is 1; make and position survive.
    QByteArray data;
    ASSERT_TRUE(job.EncodeToData(Filled(30, 20, PixelModel::RGB, AlphaMode::None, {10, 200, 30}), &data));
    const QString out = Write(QStringLiteral("kept.jpg"), data);
    EXPECT_EQ(ExifTool(out, {QStringLiteral("-Make")}), QStringLiteral("Pagloom Test Camera"));
    EXPECT_EQ(ExifTool(out, {QStringLiteral("-GPSLatitude")}), QStringLiteral("48.5"));
    EXPECT_EQ(ExifTool(out, {QStringLiteral("-IFD0:Orientation")}), QStringLiteral("1"));

    // A TIFF output gets LZW in the copied dictionary; a BMP output copies nothing.
    job.outputType = 10;
    EXPECT_EQ(job.CreateEncoderProperties().value(ImageProperty::TIFFDictionary).toMap().value(QStringLiteral("Compression")).toInt(), 5);
    job.outputType = 11;
    const QVariantMap bmp = job.CreateEncoderProperties();
    EXPECT_FALSE(bmp.contains(ImageProperty::ExifData));
    EXPECT_FALSE(bmp.contains(ImageProperty::TIFFDictionary));
    // Without metadata to read, nothing is added.
    job.outputType = 4;
    // A source path that does not exist leaves the properties without a TIFF dictionary.
    job.sourceURL = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.jpg")));
    EXPECT_FALSE(job.CreateEncoderProperties().contains(ImageProperty::TIFFDictionary));
}

TEST_F(ImageRenderJobEncode, CMYKJPEGEncoderKeepsInksResolutionAndQuality) {
    const int width = 16, height = 8;
    std::vector<uint8_t> inks(size_t(width * height * 4));
    for (size_t i = 0; i < inks.size(); i += 4) {
        // Every pixel is ink (0, 255, 255, 0), and the same four values are expected back at
        // 281–284.
        inks[i] = 0;        // red: magenta and yellow
        inks[i + 1] = 255;
        inks[i + 2] = 255;
        inks[i + 3] = 0;
    }
    ImageRenderJob job;
    job.SetResolution(300, 300);
    // The quality is truncated rather than rounded, so the tables must match quality 99 and not
    // 100.
    job.compressionQuality = 0.999;  // truncated to 99
    ASSERT_TRUE(job.EncodeCMYKJPEG(width, height, inks.data(), 4, 4));
    EXPECT_EQ(QuantisationTables(job.encodedData), ReferenceTables(4, 4, 99));

    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(job.encodedData);
    ASSERT_TRUE(source);
    EXPECT_DOUBLE_EQ(source->frameInfo(0).dpiX, 300);
    const std::optional<RasterImage> decoded = source->createImageAtIndex(0, false);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->model, PixelModel::CMYK);
    // Row 4 holds four bytes per pixel, so pixel 8 starts at offset 32.
    const uchar* pixel = decoded->row(4) + 8 * 4;
    EXPECT_NEAR(pixel[0], 0, 3);
    EXPECT_NEAR(pixel[1], 255, 3);
    EXPECT_NEAR(pixel[2], 255, 3);
    EXPECT_NEAR(pixel[3], 0, 3);

    // Grey samples are taken as they are; a failed encoding keeps the earlier data.
    std::vector<uint8_t> gray(size_t(width * height), 60);
    // Samples with a single component are encoded and decoded as a grey image, keeping their value
    // of 60 within 2.
    ASSERT_TRUE(job.EncodeCMYKJPEG(width, height, gray.data(), 1, 1));
    const QByteArray kept = job.encodedData;
    std::optional<RasterImage> grayImage;
    ASSERT_TRUE(DecodeImageData(kept, &grayImage));
    EXPECT_EQ(grayImage->model, PixelModel::Gray);
    EXPECT_NEAR(grayImage->row(0)[0], 60, 2);
    // A zero width or a null sample pointer makes the call fail, and encodedData still holds the
    // grey result kept at 289.
    EXPECT_FALSE(job.EncodeCMYKJPEG(0, height, gray.data(), 1, 1));
    EXPECT_FALSE(job.EncodeCMYKJPEG(width, height, nullptr, 1, 1));
    EXPECT_EQ(job.encodedData, kept);
}

// The stored EXIF orientation 6 is not applied when decoding: the image comes back at its stored
// 40 × 10 rather than turned to 10 × 40.
TEST_F(ImageRenderJobEncode, DecodeImageDataKeepsTheStoredOrientation) {
    ImageRenderJob job;
    job.outputType = 4;
    job.exifOrientation = 6;
    QByteArray data;
    ASSERT_TRUE(job.EncodeToData(Filled(40, 10, PixelModel::RGB, AlphaMode::None, {1, 2, 3}), &data));
    std::optional<RasterImage> image;
    ASSERT_TRUE(DecodeImageData(data, &image));
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 10);
    // Undecodable data fails and also clears the optional that held the previous image.
    EXPECT_FALSE(DecodeImageData(QByteArray("garbage"), &image));
    EXPECT_FALSE(image.has_value());
    EXPECT_FALSE(DecodeImageData(QByteArray(), &image));
}

}  // namespace
