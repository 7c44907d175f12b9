// Camera raw reading through LibRaw: tiny DNG files written by the test with libtiff (a linear one and a
// Bayer one, with camera rotations), the developed colours, sniffing of raw signatures, and broken files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QTemporaryDir>
#include <vector>

#include "ExtraCodecTestUtil.h"
#include "TestSupport.h"

using extracodec::DNGSpec;
using extracodec::MakeDNG;
using extracodec::Open;
using extracodec::Sample;

namespace {

// The only two colours the test DNGs are checked for; HueAt tells them apart and nothing else.
enum class Hue { Red, Green };
// Compares channel 0 (red) with channel 1 (green). A difference of 100 or less records a failure,
// but the larger channel is still returned, so the caller's own comparison also reports.
Hue HueAt(const RasterImage& image, int x, int y) {
    const double r = Sample(image, x, y, 0), g = Sample(image, x, y, 1);
    EXPECT_GT(std::abs(r - g), 100) << "no clear colour at " << x << "," << y;
    return r > g ? Hue::Red : Hue::Green;
}

}  // namespace

TEST(CameraRaw, DevelopsDNGWithCameraRotation) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case gives the spec handed to MakeDNG, the developed size (swapped to 24 × 32 for the
    // quarter turns) and the hue expected near the top-left and bottom-right corners, which shows
    // whether the rotation was applied.
    const struct {
        const char* name;
        DNGSpec spec;
        int width, height;
        Hue topLeft, bottomRight;
    } cases[] = {
        {"linear", {false, 1}, 32, 24, Hue::Red, Hue::Green},
        {"Bayer", {true, 1}, 32, 24, Hue::Red, Hue::Green},
        // A quarter turn clockwise puts the left (red) half on top; counter-clockwise at the bottom.
        {"rotated 90 cw", {false, 6}, 24, 32, Hue::Red, Hue::Green},
        {"rotated 90 ccw", {false, 8}, 24, 32, Hue::Green, Hue::Red},
        {"upside down", {true, 3}, 32, 24, Hue::Green, Hue::Red},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case writes to the same path. An empty result means MakeDNG failed.
        const QByteArray dng = MakeDNG(dir.filePath("x.dng"), test.spec);
        ASSERT_FALSE(dng.isEmpty());
        auto decoder = Open("raw", dng, "x.dng");
        ASSERT_TRUE(decoder);
        const ImageFrameInfo info = decoder->frameInfo(0);
        EXPECT_EQ(info.width, test.width);
        EXPECT_EQ(info.height, test.height);
        EXPECT_EQ(info.orientation, 1);  // the developed picture is already turned
        EXPECT_EQ(info.dpiX, 72);
        QString error;
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->width, test.width);
        EXPECT_EQ(image->height, test.height);
        EXPECT_EQ(image->model, PixelModel::RGB);
        EXPECT_EQ(image->sampleType, SampleType::UInt8);
        // The two probes sit 2 pixels in from the top-left corner and 3 pixels in from the
        // bottom-right one, so they land in opposite halves in every orientation.
        EXPECT_EQ(HueAt(*image, 2, 2), test.topLeft);
        EXPECT_EQ(HueAt(*image, image->width - 3, image->height - 3), test.bottomRight);
    }
}

TEST(CameraRaw, SniffsOnlyRawFormatsWithSignaturesOfTheirOwn) {
    const ImageCodec* raw = ImageCodecRegistry::instance().byName("raw");
    ASSERT_TRUE(raw);
    // Each case pairs the first bytes of a file with whether the raw codec should claim it from
    // content alone. A bare TIFF header must be refused, so TIFF-shaped raws depend on the
    // extension lookup tested next.
    const struct {
        QByteArray head;
        bool isRaw;
    } cases[] = {
        {QByteArray("\0\0\0\x18" "ftypcrx \0\0\0\x01", 16), true},  // Canon CR3
        {"FUJIFILMCCD-RAW 0201", true},
        {QByteArray("IIRO\x08\0\0\0", 8), true},                   // Olympus ORF
        {QByteArray("IIU\0\x08\0\0\0", 8), true},                   // Panasonic RW2
        {QByteArray("II\x1a\0\0\0HEAPCCDR", 14), true},             // Canon CRW
        {QByteArray("II*\0\x08\0\0\0", 8), false},                  // TIFF, DNG, NEF, ...: by extension
        {QByteArray("\0\0\0\x1c" "ftypheic", 12), false},
        {"plain text", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(raw->sniff(reinterpret_cast<const uchar*>(test.head.constData()), test.head.size()), test.isRaw)
            << test.head.toStdString();
    }
    // The extension list still covers dng and cr3, so files without a signature of their own can
    // be reached by name.
    EXPECT_TRUE(raw->extensions.contains("dng"));
    EXPECT_TRUE(raw->extensions.contains("cr3"));
}

TEST(CameraRaw, TIFFBasedRawsAreChosenByTheirExtension) {
    QTemporaryDir dir;
    const QByteArray dng = MakeDNG(dir.filePath("x.dng"), {});
    ASSERT_FALSE(dng.isEmpty());
    const ImageCodecRegistry& registry = ImageCodecRegistry::instance();
    const struct {
        const char* name;
        const char* codec;
    } cases[] = {{"photo.dng", "raw"}, {"PHOTO.NEF", "raw"}, {"photo.tif", "tiff"}, {"photo", "tiff"}};
    for (const auto& test : cases) {
        const auto bytes = ImageBytes::fromByteArray(dng, QString::fromLatin1(test.name));
        const ImageCodec* codec = registry.codecFor(*bytes);
        ASSERT_TRUE(codec) << test.name;
        EXPECT_EQ(codec->name, QString::fromLatin1(test.codec)) << test.name;
    }
}

TEST(CameraRaw, BrokenAndOversizedInputsFail) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = MakeDNG(dir.filePath("good.dng"), {});
    DNGSpec hugeSpec;
    hugeSpec.bayer = true;
    hugeSpec.width = 20000;  // LibRaw itself accepts this header; our pixel limit (2^28) refuses it
    hugeSpec.height = 20000;
    // Only one row is asked of MakeDNG, so the file stays small while its header still claims
    // 20000 × 20000.
    hugeSpec.rowsWritten = 1;
    const QByteArray huge = MakeDNG(dir.filePath("huge.dng"), hugeSpec);
    ASSERT_FALSE(huge.isEmpty());
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("just some words, nothing raw about them")},
        {"TIFF header only", QByteArray("II*\0\x08\0\0\0", 8)},
        {"directory cut off", good.left(good.size() / 2)},  // libtiff writes the directory last
        {"20000 x 20000", huge},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        EXPECT_FALSE(Open("raw", test.data, "x.dng", &error));  // all refused from the headers
        // A refusal must also leave an error message.
        EXPECT_FALSE(error.isEmpty());
    }
}
