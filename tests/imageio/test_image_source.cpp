// The core of the image layer: codec lookup, file bytes, orientation, QImage conversions, ImageSource errors.
#include <functional>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstring>
#include <webp/encode.h>

#include "ImageCodec.h"
#include "Failure.h"
#include "ImageSource.h"
#include "RasterImage.h"
#include "TestSupport.h"

namespace {

// Sniffing compares the first magic.size() bytes with magic; with empty magic no sniff is set, and
// the codec can then be found only by extension. open always fails with the reason "fake".
ImageCodec FakeCodec(const QString& name, const QByteArray& magic, const QStringList& extensions) {
    ImageCodec codec;
    codec.name = name;
    // encoderFor looks codecs up by this identifier, for example "test.w".
    codec.typeIdentifier = "test." + name;
    codec.extensions = extensions;
    if (!magic.isEmpty()) {
        codec.sniff = [magic](const uchar* head, qsizetype length) {
            // The length check comes first so memcmp never reads past the bytes given.
            return length >= magic.size() && std::memcmp(head, magic.constData(), size_t(magic.size())) == 0;
        };
    }
    codec.open = [](std::shared_ptr<const ImageBytes>, QString* error) -> std::unique_ptr<ImageDecoder> {
        *error = "fake";
        return nullptr;
    };
    return codec;
}

// Width is the first row's length, so rows must be non-empty and of equal length; Allocate's
// result is used unchecked, so sizes must be within its limits.
RasterImage GrayFromRows(const std::vector<std::vector<int>>& rows) {
    auto image = RasterImage::Allocate(int(rows[0].size()), int(rows.size()), PixelModel::Gray, SampleType::UInt8,
                                       AlphaMode::None);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) image->row(y)[x] = uchar(rows[size_t(y)][size_t(x)]);
    return *image;
}

// Reads only width bytes of each row, so any row padding is left out of the comparison.
std::vector<std::vector<int>> RowsOf(const RasterImage& image) {
    std::vector<std::vector<int>> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) rows[size_t(y)].push_back(image.row(y)[x]);
    return rows;
}

}  // namespace

TEST(ImageCodecRegistry, SniffFirstThenExtensionForCodecsWithoutSignature) {
    // Registration order is fakemagic, fakeext, fakeext2, fakemagic2, and the first match in that
    // order wins.
    ImageCodecRegistry registry({FakeCodec("fakemagic", "MAGC", {"mgc"}), FakeCodec("fakeext", {}, {"tga", "icb"}),
                                 FakeCodec("fakeext2", {}, {"tga"}), FakeCodec("fakemagic2", "MA", {"xyz"})});
    auto lookup = [&](const QByteArray& data, const QString& name) -> QString {
        auto bytes = ImageBytes::fromByteArray(data, name);
        const ImageCodec* codec = registry.codecFor(*bytes);
        return codec ? codec->name : QString();
    };
    // "MAGC...." matches both fakemagic ("MAGC") and fakemagic2 ("MA"); the earlier one is chosen.
    EXPECT_EQ(lookup("MAGC....", "a.tga"), "fakemagic");  // magic beats the extension
    EXPECT_EQ(lookup("MAxx", "a.mgc"), "fakemagic2");     // extensions of codecs with a signature do not count
    // Both fakeext and fakeext2 claim tga; fakeext is registered first.
    EXPECT_EQ(lookup("zzzz", "a.TGA"), "fakeext");        // first codec without a signature, case-insensitive
    // Only the extension after the last dot counts, whatever the directory part holds.
    EXPECT_EQ(lookup("zzzz", "/tmp/x.icb"), "fakeext");
    // mgc belongs to a codec with a signature, and its magic is not present.
    EXPECT_EQ(lookup("zzzz", "a.mgc"), "");
    EXPECT_EQ(lookup("zzzz", "noextension"), "");
    EXPECT_EQ(lookup("M", "a.bin"), "");                   // shorter than every signature

    // Called on the class, not on this registry object; with fakemagic disabled, fakemagic2's
    // shorter "MA" matches, and with fakeext disabled, fakeext2 takes tga.
    ImageCodecRegistry::SetReaderDisabledForTesting("fakemagic", true);
    ImageCodecRegistry::SetReaderDisabledForTesting("fakeext", true);
    EXPECT_EQ(lookup("MAGC....", "a.tga"), "fakemagic2");
    EXPECT_EQ(lookup("zzzz", "a.tga"), "fakeext2");
    // Re-enabled here so later lookups and tests see both codecs again; the checks below confirm
    // it.
    ImageCodecRegistry::SetReaderDisabledForTesting("fakemagic", false);
    ImageCodecRegistry::SetReaderDisabledForTesting("fakeext", false);
    EXPECT_EQ(lookup("MAGC....", "a.tga"), "fakemagic");
    EXPECT_EQ(lookup("zzzz", "a.tga"), "fakeext");
}

TEST(ImageCodecRegistry, EncoderAndNameLookup) {
    ImageCodec writer = FakeCodec("w", "WW", {"w"});
    // The encoder made is empty; only that createEncoder is set matters to encoderFor.
    writer.createEncoder = [] { return std::unique_ptr<ImageEncoder>(); };
    ImageCodecRegistry registry({FakeCodec("r", "RR", {"r"}), writer});
    // codecs() keeps registration order, and the lookups return pointers into it, so index 1 is
    // the writer.
    EXPECT_EQ(registry.encoderFor("test.w"), &registry.codecs()[1]);
    EXPECT_EQ(registry.encoderFor("test.r"), nullptr);  // read-only
    EXPECT_EQ(registry.byName("r"), &registry.codecs()[0]);
    EXPECT_EQ(registry.byName("nothing"), nullptr);
    // The layer's own registry is one object with unique codec names.
    const ImageCodecRegistry& layer = ImageCodecRegistry::instance();
    // instance() returns the same object on every call.
    EXPECT_EQ(&layer, &ImageCodecRegistry::instance());
    QStringList names;
    for (const ImageCodec& codec : layer.codecs()) {
        EXPECT_FALSE(names.contains(codec.name)) << codec.name.toStdString();
        names << codec.name;
    }
}

TEST(ImageBytes, MapsFilesAndRefusesMissingOrEmptyOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.bin");
    const QByteArray content = "0123456789abcdef";
    // The bytes read back must equal the file content, and the path is kept as fileName.
    ASSERT_TRUE(testsupport::WriteFile(path, content));
    auto bytes = ImageBytes::fromFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes->data), bytes->size), content);
    EXPECT_EQ(bytes->fileName, path);

    ASSERT_TRUE(testsupport::WriteFile(dir.filePath("empty.bin"), {}));
    // Both an empty file and a missing file give no ImageBytes.
    EXPECT_FALSE(ImageBytes::fromFile(dir.filePath("empty.bin")));
    EXPECT_FALSE(ImageBytes::fromFile(dir.filePath("missing.bin")));

    // Bytes from memory keep the name given with them.
    auto fromArray = ImageBytes::fromByteArray(content, "n.jpg");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(fromArray->data), fromArray->size), content);
    EXPECT_EQ(fromArray->fileName, "n.jpg");
}

TEST(ImageSource, UnreadableInputsSayWhy) {
    // Each case opens one input that must fail and checks the exact reason string given back.
    const struct Case {
        const char* name;
        std::function<bool(QString*)> open;
        QString reason;
    } cases[] = {
        {"unknown data", [](QString* e) { return bool(ImageSource::createWithData("not an image at all", "x.unknownext", e)); },
         "not an image file of a known type"},
        {"no bytes", [](QString* e) { return bool(ImageSource::createWithData({}, {}, e)); }, "the file is empty"},
        {"missing file",
         [](QString* e) { return bool(ImageSource::createWithURL(QUrl::fromLocalFile("/nonexistent/file.jpg"), e)); },
         "no such file"},
        {"remote URL", [](QString* e) { return bool(ImageSource::createWithURL(QUrl("https://example.com/a.jpg"), e)); },
         "not a local file"},
        {"JPEG cut in its header",
         [](QString* e) { return bool(ImageSource::createWithData(QByteArray::fromHex("ffd8ffe000104a464946"), {}, e)); },
         "JPEG data cannot be decoded: Premature end of JPEG file"},
        // SOF1 with 12-bit samples and a scan: libjpeg-turbo built for 8-bit samples refuses the header.
        {"12-bit JPEG",
         [](QString* e) {
             return bool(ImageSource::createWithData(
                 QByteArray::fromHex("ffd8ffc1000b0c000800080101110000ffda0008010100003f0000000000ffd9"), {}, e));
         },
         "JPEG with 12-bit samples is not supported"},
    };
    for (const Case& c : cases) {
        // One scope per case, so a reason recorded in one case cannot be seen in the next.
        FailureScope scope;
        QString error;
        EXPECT_FALSE(c.open(&error)) << c.name;
        EXPECT_EQ(error.toStdString(), c.reason.toStdString()) << c.name;
        // The same reason is recorded for the thread, where the drivers collect it.
        EXPECT_EQ(scope.reason().toStdString(), c.reason.toStdString()) << c.name;
    }
    // An unknown type identifier yields no destination.
    EXPECT_FALSE(ImageDestination::create("public.nothing"));
}

TEST(ImageSource, OneFrameFormatsHaveOnlyFrameZero) {
    std::optional<RasterImage> picture = RasterImage::Allocate(5, 3, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    ASSERT_TRUE(picture);
    // char(i * 7) wraps modulo 256, so the 45 sample bytes are all distinct: multiples of 7 stay
    // below 256 up to i = 36, and after wrapping they differ by 7 · 45 − 256 = 59.
    for (qsizetype i = 0; i < picture->pixels.size(); ++i) picture->pixels[i] = char(i * 7);
    // Files written by the layer's own writers (WebP, which the layer does not write, by libwebp), read back
    // by the codec the registry picks for them.
    const auto written = [&picture](const char* type) {
        std::unique_ptr<ImageDestination> destination = ImageDestination::create(QString::fromLatin1(type));
        QByteArray bytes;
        // Any failure along the way gives empty bytes, which the per-type ASSERT_FALSE below
        // reports.
        if (!destination || !destination->addImage(*picture, {}) || !destination->finalize(&bytes)) return QByteArray();
        return bytes;
    };
    uint8_t* webp = nullptr;
    // The row stride passed is bytesPerRow; libwebp allocates the output buffer and returns its
    // size.
    const size_t webpSize = WebPEncodeLosslessRGB(reinterpret_cast<const uint8_t*>(picture->pixels.constData()), 5, 3,
                                                  int(picture->bytesPerRow), &webp);
    // The QByteArray copies the encoded bytes before WebPFree releases libwebp's buffer.
    const QByteArray webpBytes(reinterpret_cast<const char*>(webp), qsizetype(webpSize));
    WebPFree(webp);
    struct Case {
        const char* type;
        const char* fileName;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"public.png", "a.png", written("public.png")},
        {"com.microsoft.bmp", "a.bmp", written("com.microsoft.bmp")},
        {"com.compuserve.gif", "a.gif", written("com.compuserve.gif")},
        {"public.jpeg", "a.jpg", written("public.jpeg")},
        {"public.jpeg-2000", "a.jp2", written("public.jpeg-2000")},
        {"com.ilm.openexr-image", "a.exr", written("com.ilm.openexr-image")},
        {"com.adobe.photoshop-image", "a.psd", written("com.adobe.photoshop-image")},
        {"com.sgi.sgi-image", "a.sgi", written("com.sgi.sgi-image")},
        {"com.truevision.tga-image", "a.tga", written("com.truevision.tga-image")},
        {"org.webmproject.webp", "a.webp", webpBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_FALSE(c.bytes.isEmpty());
        const std::shared_ptr<const ImageBytes> file = ImageBytes::fromByteArray(c.bytes, QString::fromLatin1(c.fileName));
        const ImageCodec* codec = ImageCodecRegistry::instance().codecFor(*file);
        ASSERT_TRUE(codec);
        // The codec chosen from the bytes and file name must be the one for the type that wrote
        // them.
        EXPECT_EQ(codec->typeIdentifier, QString::fromLatin1(c.type));
        QString error;
        std::unique_ptr<ImageDecoder> decoder = codec->open(file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        EXPECT_EQ(decoder->frameCount(), 1);
        EXPECT_EQ(decoder->frameInfo(0).width, 5);
        // Asking for a frame that does not exist gives an info with width 0 instead of failing.
        EXPECT_EQ(decoder->frameInfo(1).width, 0);
        EXPECT_TRUE(decoder->decodeFrame(0, &error)) << error.toStdString();
        // Cleared so the check below sees only what decodeFrame(1) writes.
        error.clear();
        EXPECT_FALSE(decoder->decodeFrame(1, &error));
        EXPECT_EQ(error, "no such frame");
    }
}

TEST(RasterImage, AllocateChecksLimitsAndZeroes) {
    // CMYK with alpha is 5 samples of 2 bytes, 10 bytes per pixel: 50 per row and 150 for three
    // rows, all zero.
    auto image = RasterImage::Allocate(5, 3, PixelModel::CMYK, SampleType::UInt16, AlphaMode::Straight);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytesPerRow, 5 * 5 * 2);
    EXPECT_EQ(image->pixels.size(), 3 * 50);
    EXPECT_EQ(image->pixels.count('\0'), 150);
    // 65535 × 65535 RGB 8-bit is about 12.9 GB and is refused; a zero width is refused as well.
    EXPECT_FALSE(RasterImage::Allocate(65535, 65535, PixelModel::RGB, SampleType::UInt8, AlphaMode::None));
    EXPECT_FALSE(RasterImage::Allocate(0, 10, PixelModel::RGB, SampleType::UInt8, AlphaMode::None));
    // 2^28 pixels are allowed in gray 8-bit, but not at 16 bytes per pixel (4 GiB).
    EXPECT_TRUE(RasterImage::SizeIsAllowed(16384, 16384, 1));
    EXPECT_FALSE(RasterImage::SizeIsAllowed(16384, 16384, 16));
}

TEST(RasterImage, OrientationTable) {
    // A 3 × 2 image holding 1 to 6; orientations 5 to 8 swap width and height, giving 2 × 3
    // results.
    const RasterImage stored = GrayFromRows({{1, 2, 3}, {4, 5, 6}});
    const std::vector<std::vector<std::vector<int>>> upright = {
        {{1, 2, 3}, {4, 5, 6}},          // 1
        {{3, 2, 1}, {6, 5, 4}},          // 2 mirrored
        {{6, 5, 4}, {3, 2, 1}},          // 3 turned 180
        {{4, 5, 6}, {1, 2, 3}},          // 4 flipped
        {{1, 4}, {2, 5}, {3, 6}},        // 5 transposed
        {{4, 1}, {5, 2}, {6, 3}},        // 6 turned 90 clockwise
        {{6, 3}, {5, 2}, {4, 1}},        // 7 transversed
        {{3, 6}, {2, 5}, {1, 4}},        // 8 turned 90 anticlockwise
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const RasterImage out = ApplyOrientation(stored, orientation);
        EXPECT_EQ(RowsOf(out), upright[size_t(orientation - 1)]) << "orientation " << orientation;
    }
    // Values outside 1 to 8 leave the image as stored.
    EXPECT_EQ(RowsOf(ApplyOrientation(stored, 0)), upright[0]);
    EXPECT_EQ(RowsOf(ApplyOrientation(stored, 9)), upright[0]);

    // Multi-byte pixels move whole.
    auto rgba16 = RasterImage::Allocate(2, 1, PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight);
    for (int i = 0; i < 16; ++i) rgba16->row(0)[i] = uchar(i);
    // By the table's orientation 6, a stored row [A, B] becomes the column A over B, so output row
    // 1 must be B's 8 bytes, bytes 8 to 15.
    const RasterImage turned = ApplyOrientation(*rgba16, 6);
    ASSERT_EQ(turned.width, 1);
    ASSERT_EQ(turned.height, 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(turned.row(1)), 8), rgba16->pixels.mid(8, 8));
}

TEST(RasterImage, QImageRoundTripKeepsDepthAndAlpha) {
    struct Case {
        QImage::Format format;
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
    };
    // Each QImage format must map to the listed model, sample type and alpha mode, and converting
    // back must give the same colours.
    const Case cases[] = {
        {QImage::Format_Grayscale8, PixelModel::Gray, SampleType::UInt8, AlphaMode::None},
        {QImage::Format_Grayscale16, PixelModel::Gray, SampleType::UInt16, AlphaMode::None},
        {QImage::Format_RGB888, PixelModel::RGB, SampleType::UInt8, AlphaMode::None},
        {QImage::Format_RGB32, PixelModel::RGB, SampleType::UInt8, AlphaMode::None},
        {QImage::Format_ARGB32, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight},
        {QImage::Format_ARGB32_Premultiplied, PixelModel::RGB, SampleType::UInt8, AlphaMode::Premultiplied},
        {QImage::Format_RGBX64, PixelModel::RGB, SampleType::UInt16, AlphaMode::None},
        {QImage::Format_RGBA64, PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight},
        {QImage::Format_RGBA32FPx4_Premultiplied, PixelModel::RGB, SampleType::Float32, AlphaMode::Premultiplied},
    };
    for (const Case& c : cases) {
        QImage source(7, 5, c.format);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool gray = c.model == PixelModel::Gray;
                // Alpha runs 51, 102, ..., 255 and is never 0, so colours survive premultiplied
                // formats; formats without alpha use 255.
                const int alpha = c.alpha == AlphaMode::None ? 255 : 51 * (x % 5) + 51;
                // Gray colours carry no alpha, as the gray formats have none.
                QColor color = gray ? QColor(x * 30, x * 30, x * 30) : QColor(x * 30, y * 50, 200 - x * 20, alpha);
                source.setPixelColor(x, y, color);
            }
        const RasterImage raster = RasterImage::fromQImage(source);
        SCOPED_TRACE(int(c.format));
        ASSERT_FALSE(raster.isNull());
        EXPECT_EQ(raster.model, c.model);
        EXPECT_EQ(raster.sampleType, c.type);
        EXPECT_EQ(raster.alpha, c.alpha);
        EXPECT_EQ(raster.width, 7);
        // No row padding is kept: for RGB888, 7 pixels take 21 bytes, while QImage pads its scan
        // lines to 24.
        EXPECT_EQ(raster.bytesPerRow, 7 * raster.bytesPerPixel());
        const QImage back = raster.toQImage();
        ASSERT_FALSE(back.isNull());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Compared at 16 bits per channel, so 16-bit formats are checked at full depth.
                EXPECT_EQ(back.pixelColor(x, y).rgba64(), source.pixelColor(x, y).rgba64())
                    << x << "," << y;
            }
    }
}

TEST(RasterImage, CMYKAndGrayAlphaConvertForDrawing) {
    auto cmyk = RasterImage::Allocate(3, 1, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    // One pixel per group: full cyan, magenta plus yellow, and black ink 128 alone.
    const uchar inks[] = {255, 0, 0, 0, /**/ 0, 255, 255, 0, /**/ 0, 0, 0, 128};
    std::memcpy(cmyk->row(0), inks, sizeof inks);
    const QImage drawn = cmyk->toQImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(0, 255, 255));  // full cyan
    EXPECT_EQ(drawn.pixel(1, 0), qRgb(255, 0, 0));    // magenta + yellow = red
    // Black ink 128 with no other ink gives 255 − 128 = 127 on each channel.
    EXPECT_EQ(drawn.pixel(2, 0), qRgb(127, 127, 127));

    auto grayAlpha = RasterImage::Allocate(1, 1, PixelModel::Gray, SampleType::UInt16, AlphaMode::Straight);
    const quint16 ga[] = {32768, 65535};
    std::memcpy(grayAlpha->row(0), ga, sizeof ga);
    const QImage g = grayAlpha->toQImage();
    // Gray with alpha at 16 bits becomes RGBA64, with the gray value copied into red, green and
    // blue.
    EXPECT_EQ(g.format(), QImage::Format_RGBA64);
    EXPECT_EQ(g.pixelColor(0, 0).rgba64(), QRgba64::fromRgba64(32768, 32768, 32768, 65535));

    // Sample rows wider than the pixels (padding) are honoured.
    RasterImage padded = GrayFromRows({{10, 20}, {30, 40}});
    // Each 2-pixel row now takes 4 bytes, the last two being padding ('.'); pixel (1, 1) is at
    // offset 4 + 1 = 5, which holds 0x28, or 40.
    padded.bytesPerRow = 4;
    padded.pixels = QByteArray("\x0a\x14..\x1e\x28..", 8);
    const QImage p = padded.toQImage();
    EXPECT_EQ(qGray(p.pixel(1, 1)), 40);
}
