// The library codecs seen through ImageSource (chosen by content whatever the file is called, with the
// sizes in points their resolutions give), and a deterministic mutation loop over each codec's files: every
// damaged variant must open and decode, or fail, without crashing (run under the sanitizer build).
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <QRandomGenerator>
#include <QtEndian>

#include "CodecGIF.h"
#include "CodecPNG.h"
#include "CodecTIFF.h"
#include "CodecWebP.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"

using namespace libfixtures;

namespace {

// Encodes a 2 × 2 lossless WebP from 12 RGB bytes, with a stride of 6 (two pixels × three bytes).
// libwebp allocates the output, so it is copied into the QByteArray before WebPFree releases it.
// If encoding fails, the size is 0 and the result is empty, which the mutation test asserts
// against.
QByteArray TinyWebP() {
    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGB(pixels, 2, 2, 6, &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

TEST(LibraryCodecs, ImageSourceChoosesThemByContent) {
    // The pHYs payload is two big-endian 4-byte densities and then a unit byte, where unit 1 means
    // pixels per metre. 5669 per metre is about 144 per inch, so 600 × 400 pixels become 600 × 72
    // / 144 = 300 by 200 points.
    QByteArray phys(9, '\0');
    qToBigEndian(quint32(5669), phys.data());
    qToBigEndian(quint32(5669), phys.data() + 4);
    phys[8] = 1;
    QByteArray rows;
    // Each of the 400 scanlines is a filter byte followed by 600 one-byte gray samples, hence 601
    // zero bytes.
    for (int y = 0; y < 400; ++y) rows += QByteArray(601, '\0');
    const QByteArray png = MakePNG(600, 400, 8, 0, rows, PNGChunk("pHYs", phys));
    // 300 × 150 pixels at 150 dpi are 144 × 72 points, and orientation 6 turns that into the
    // upright 72 × 144 expected below.
    const QByteArray tiff = Encode(MakeTIFFCodec(), {Pattern(300, 150, PixelModel::RGB, SampleType::UInt8, AlphaMode::None)},
                                   {{ImageProperty::DPIWidth, 150.0}, {ImageProperty::DPIHeight, 150.0},
                                    {ImageProperty::Orientation, 6}});
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString type;
        QSizeF upright;
        bool alpha;
    };
    const std::vector<Case> cases = {
        {"png", png, "public.png", {300, 200}, false},
        {"tiff", tiff, "public.tiff", {72, 144}, false},  // orientation 6 swaps the sides
        {"gif", gif, "com.compuserve.gif", {1, 1}, true},
        {"webp", TinyWebP(), "org.webmproject.webp", {2, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Every case claims a JPEG name, so it passes only if the codec is chosen from the bytes.
        auto source = ImageSource::createWithData(c.bytes, "misnamed.jpg", &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->typeIdentifier(), c.type);
        EXPECT_EQ(source->count(), 1);
        const QSizeF points = source->sizeInPoints(0, true);
        EXPECT_NEAR(points.width(), c.upright.width(), 0.05);
        EXPECT_NEAR(points.height(), c.upright.height(), 0.05);
        EXPECT_EQ(source->propertiesAtIndex(0).value(ImageProperty::HasAlpha).toBool(), c.alpha);
        EXPECT_TRUE(source->createImageAtIndex(0, true, &error)) << error.toStdString();
    }
}

TEST(LibraryCodecs, DamagedVariantsNeverCrash) {
    const QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                         ",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00;", 43);
    const ImageCodec png = MakePNGCodec(), tiff = MakeTIFFCodec(), gifCodec = MakeGIFCodec(), webp = MakeWebPCodec();
    const std::vector<std::pair<const ImageCodec*, QByteArray>> files = {
        {&png, Encode(png, {Pattern(17, 9, PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight)},
                      {{ImageProperty::Orientation, 3}, {ImageProperty::ICCProfile, SRGBProfile()}})},
        {&tiff, Encode(tiff, {Pattern(17, 9, PixelModel::CMYK, SampleType::UInt8, AlphaMode::Straight),
                              Pattern(5, 3, PixelModel::Gray, SampleType::UInt16, AlphaMode::None)})},
        {&gifCodec, gif},
        {&webp, TinyWebP()},
    };
    // The fixed seed makes the 300 variants per codec identical on every run, so a crash can be
    // reproduced.
    QRandomGenerator random(20261212);
    for (const auto& [codec, good] : files) {
        SCOPED_TRACE(codec->name.toStdString());
        ASSERT_FALSE(good.isEmpty());
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = good;
            // One round in three truncates to a random length in [0, size): never the whole file,
            // and sometimes empty. The other rounds overwrite 1 to 4 random positions with random
            // values.
            if (round % 3 == 0) {
                bytes.truncate(random.bounded(qint32(good.size())));
            } else {
                const int flips = 1 + random.bounded(4);
                for (int i = 0; i < flips; ++i) bytes[random.bounded(qint32(bytes.size()))] = char(random.bounded(256));
            }
            QString error;
            // Open and decode failures are ignored, so only a crash or a sanitizer report fails
            // the test. At most four frames are decoded per variant.
            auto decoder = codec->open(ImageBytes::fromByteArray(bytes), &error);
            if (!decoder) continue;
            for (int frame = 0; frame < std::min(decoder->frameCount(), 4); ++frame) decoder->decodeFrame(frame, &error);
        }
    }
}

}  // namespace
