// The PNG codec: every colour type and bit depth from hand-built files, Adam7, APNG, metadata chunks,
// lossless writing checked by pngcheck and exiftool, damaged and oversized files, parallel decoding.
#include <gtest/gtest.h>

#include <QtEndian>
#include <atomic>
#include <thread>

#include "CodecPNG.h"
#include "ExifBlock.h"
#include "ImageProperties.h"
#include "LibraryCodecFixtures.h"
#include "TestSupport.h"

using namespace libfixtures;

namespace {

// One codec object is built on first use and shared by every test; the language makes this
// static's initialisation thread-safe, which the eight-thread decoding test relies on when all its
// threads call PNG() at once.
const ImageCodec& PNG() {
    static const ImageCodec codec = MakePNGCodec();
    return codec;
}

// Each int is cut to a char, so values above 255 would wrap; every caller here stays within 0–255
// (Picture8x8's largest sample is 30 × 7 = 210).
QByteArray Raw(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes) out += char(b);
    return out;
}

// Expects channel c of pixel (x, y) to read as value after decoding.
struct PixelCheck {
    int x, y, c, value;
};

// One hand-built PNG: the IHDR fields, the filtered scanlines (each row starts with filter byte
// 0), extra chunks, and the pixel layout and samples the decoder must produce.
struct KindCase {
    const char* name;
    int width, height, depth, colorType;
    QByteArray rows;
    QByteArray chunks;
    PixelModel model;
    SampleType type;
    AlphaMode alpha;
    std::vector<PixelCheck> pixels;
};

TEST(PNGCodec, ReadsEveryKind) {
    // Three palette entries: index 0 red, 1 green, 2 blue. A tRNS with a single 0x80 makes index 0
    // half transparent and leaves the others opaque.
    const QByteArray palette = PNGChunk("PLTE", Raw({255, 0, 0, 0, 255, 0, 0, 0, 255}));
    // Worked samples: 1-bit row 0xA0 is bits 1,0,1,0, scaled to 255,0,255,0. 4-bit 0xF5 is 15 and
    // 5, scaled by 17 to 255 and 85. 2-bit 0x18 is indices 0,1,2, so red with alpha 128, then
    // opaque green and blue. A gray tRNS key of 7 makes only the pixel of value 7 transparent. An
    // RGB key of (1,2,3) does the same for the first pixel. 16-bit samples are big-endian byte
    // pairs.
    const std::vector<KindCase> cases = {
        {"gray 1-bit", 4, 1, 1, 0, Raw({0, 0xA0}), {}, PixelModel::Gray, SampleType::UInt8, AlphaMode::None,
         {{0, 0, 0, 255}, {1, 0, 0, 0}, {2, 0, 0, 255}, {3, 0, 0, 0}}},
        {"gray 4-bit", 2, 1, 4, 0, Raw({0, 0xF5}), {}, PixelModel::Gray, SampleType::UInt8, AlphaMode::None,
         {{0, 0, 0, 255}, {1, 0, 0, 85}}},
        {"gray 16-bit", 1, 1, 16, 0, Raw({0, 0x12, 0x34}), {}, PixelModel::Gray, SampleType::UInt16,
         AlphaMode::None, {{0, 0, 0, 0x1234}}},
        {"palette 2-bit with tRNS", 3, 1, 2, 3, Raw({0, 0x18}), palette + PNGChunk("tRNS", Raw({0x80})),
         PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight,
         {{0, 0, 0, 255}, {0, 0, 3, 128}, {1, 0, 1, 255}, {1, 0, 3, 255}, {2, 0, 2, 255}}},
        {"gray with tRNS", 2, 1, 8, 0, Raw({0, 7, 200}), PNGChunk("tRNS", Raw({0, 7})), PixelModel::Gray,
         SampleType::UInt8, AlphaMode::Straight, {{0, 0, 0, 7}, {0, 0, 1, 0}, {1, 0, 0, 200}, {1, 0, 1, 255}}},
        {"rgb 8-bit", 1, 1, 8, 2, Raw({0, 10, 20, 30}), {}, PixelModel::RGB, SampleType::UInt8, AlphaMode::None,
         {{0, 0, 0, 10}, {0, 0, 1, 20}, {0, 0, 2, 30}}},
        {"rgb with tRNS", 2, 1, 8, 2, Raw({0, 1, 2, 3, 4, 5, 6}), PNGChunk("tRNS", Raw({0, 1, 0, 2, 0, 3})),
         PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, {{0, 0, 3, 0}, {1, 0, 3, 255}}},
        {"rgba 16-bit", 1, 1, 16, 6, Raw({0, 1, 2, 3, 4, 5, 6, 0x80, 0}), {}, PixelModel::RGB, SampleType::UInt16,
         AlphaMode::Straight, {{0, 0, 0, 0x0102}, {0, 0, 1, 0x0304}, {0, 0, 2, 0x0506}, {0, 0, 3, 0x8000}}},
        {"gray alpha 8-bit", 1, 1, 8, 4, Raw({0, 50, 60}), {}, PixelModel::Gray, SampleType::UInt8,
         AlphaMode::Straight, {{0, 0, 0, 50}, {0, 0, 1, 60}}},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The file is rebuilt for each case so that a failure names the case through SCOPED_TRACE.
        const QByteArray file = MakePNG(k.width, k.height, k.depth, k.colorType, k.rows, k.chunks);
        ASSERT_TRUE(PNG().sniff(reinterpret_cast<const uchar*>(file.constData()), file.size()));
        QString error;
        auto decoder = Open(PNG(), file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        EXPECT_EQ(decoder->frameCount(), 1);
        const ImageFrameInfo info = decoder->frameInfo(0);
        EXPECT_EQ(info.width, k.width);
        // With no pHYs chunk, the resolution falls back to 72.
        EXPECT_EQ(info.dpiX, 72);
        EXPECT_EQ(info.hasAlpha, k.alpha != AlphaMode::None);
        // Depth reports the stored bit depth (1, 2 or 4), even though those samples come out
        // widened to UInt8.
        EXPECT_EQ(info.properties.value(ImageProperty::Depth).toInt(), k.depth);
        // Only colour type 3 (palette) counts as indexed; the palette itself is expanded to RGB.
        EXPECT_EQ(info.properties.value(ImageProperty::IsIndexed).toBool(), k.colorType == 3);
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        // A tRNS chunk adds an alpha channel, so "with tRNS" cases expect Straight alpha even for
        // gray or RGB types that have none.
        EXPECT_EQ(image->model, k.model);
        EXPECT_EQ(image->sampleType, k.type);
        EXPECT_EQ(image->alpha, k.alpha);
        for (const PixelCheck& p : k.pixels) EXPECT_EQ(Sample(*image, p.x, p.y, p.c), p.value) << p.x << "," << p.c;
    }
}

TEST(PNGCodec, AppliesTheFileGammaOnlyWithoutSRGBOrICC) {
    // gAMA stores gamma × 100000 as a big-endian 32-bit value, so 100000 means 1.0 and 45455 is
    // about 1/2.2.
    const auto gamma = [](quint32 value) {
        QByteArray data(4, '\0');
        qToBigEndian(value, data.data());
        return PNGChunk("gAMA", data);
    };
    // The iCCP payload is the profile name, its null terminator, compression method 0, then the
    // zlib-compressed profile.
    const QByteArray iccp = PNGChunk("iCCP", QByteArray("sRGB\0\0", 6) + Zlib(SRGBProfile()));
    struct Case {
        const char* name;
        QByteArray chunks;
        int expected;  // the decoded value of a stored 128
    } cases[] = {
        {"no gamma", {}, 128},
        // Linear samples shown on an sRGB screen: 255 × (128/255)^(1/2.2).
        {"gamma 1.0", gamma(100000), 186},
        {"gamma 1/2.2", gamma(45455), 128},
        {"gamma 1.0 with sRGB", gamma(100000) + PNGChunk("sRGB", Raw({0})), 128},
        {"gamma 1.0 with an ICC profile", iccp + gamma(100000), 128},
    };
    for (const Case& c : cases) {
        QString error;
        // Two pixels: 128 shows the gamma correction, and 255 must stay 255 under any gamma, which
        // the second check confirms.
        auto decoder = Open(PNG(), MakePNG(2, 1, 8, 0, Raw({0, 128, 255}), c.chunks), &error);
        ASSERT_TRUE(decoder) << c.name << ": " << error.toStdString();
        const auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << c.name << ": " << error.toStdString();
        // A tolerance of 1 absorbs rounding. File gamma 1/2.2 already matches the screen, so 128
        // stays 128. An sRGB or iCCP chunk overrides gAMA even when gAMA comes after it.
        EXPECT_NEAR(Sample(*image, 0, 0, 0), c.expected, 1) << c.name;
        EXPECT_EQ(Sample(*image, 1, 0, 0), 255) << c.name;
    }
}

// An 8×8 RGB picture whose pixel (x, y) is (30x, 30y, x + y), as filtered rows.
QByteArray Picture8x8(int x0, int y0, int dx, int dy) {
    // Rows are emitted from y0 in steps of dy and columns from x0 in steps of dx, so one call
    // yields the whole image (0,0,1,1) or one Adam7 pass.
    QByteArray rows;
    for (int y = y0; y < 8; y += dy) {
        // A pass with no columns stores no rows at all, not even filter bytes; with width 8 no
        // pass here starts that far right.
        if (x0 >= 8) break;
        rows += char(0);
        for (int x = x0; x < 8; x += dx) rows += Raw({30 * x, 30 * y, x + y});
    }
    return rows;
}

TEST(PNGCodec, Adam7AndAPNGDecodeToTheDefaultImage) {
    const QByteArray plain = MakePNG(8, 8, 8, 2, Picture8x8(0, 0, 1, 1));
    QByteArray passes;
    // Each entry is {x0, y0, dx, dy} for one of the seven Adam7 passes, in pass order; the passes'
    // rows are concatenated into a single IDAT stream.
    const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : adam7) passes += Picture8x8(p[0], p[1], p[2], p[3]);
    // The final argument sets the IHDR interlace method to 1 (Adam7).
    const QByteArray interlaced = MakePNG(8, 8, 8, 2, passes, {}, {}, 1);
    auto reference = Decode(PNG(), plain);
    auto adam = Decode(PNG(), interlaced);
    ASSERT_TRUE(reference && adam);
    // Pixel (5, 3) is (30·5, 30·3, 5+3) = (150, 90, 8), which anchors the reference before it is
    // compared with the interlaced decode.
    EXPECT_EQ(Sample(*reference, 5, 3, 0), 150);
    EXPECT_EQ(Sample(*reference, 5, 3, 2), 8);
    EXPECT_TRUE(SamePixels(*reference, *adam));
    EXPECT_EQ(Open(PNG(), interlaced)->frameInfo(0).properties.value(ImageProperty::PNGDictionary).toMap()
                  .value("InterlaceType").toInt(), 1);

    // APNG: animation control before IDAT, a second frame in fdAT after it; the default image is IDAT's.
    auto be32 = [](quint32 v) { QByteArray b(4, '\0'); qToBigEndian(v, b.data()); return b; };
    // The fcTL fields after the sequence number: width 8, height 8, offsets 0 and 0, delay 1/10 as
    // two 16-bit values, then dispose 0 and blend 0.
    const QByteArray frameControl = be32(8) + be32(8) + be32(0) + be32(0) + Raw({0, 1, 0, 10, 0, 0});
    // acTL declares 2 frames looping forever (0 plays). The fcTL with sequence 0 before IDAT makes
    // IDAT the first frame.
    const QByteArray before = PNGChunk("acTL", be32(2) + be32(0)) + PNGChunk("fcTL", be32(0) + frameControl);
    QByteArray other;
    // The second frame is every byte 99 (filter 0 plus 24 bytes per row), so any leak of it into
    // the default image would fail SamePixels.
    for (int y = 0; y < 8; ++y) other += char(0) + QByteArray(24, char(99));
    // The sequence numbers continue 1 and 2 across fcTL and fdAT, and fdAT puts its own sequence
    // number before the compressed data.
    const QByteArray after = PNGChunk("fcTL", be32(1) + frameControl) + PNGChunk("fdAT", be32(2) + Zlib(other));
    auto animated = Decode(PNG(), MakePNG(8, 8, 8, 2, Picture8x8(0, 0, 1, 1), before, after));
    ASSERT_TRUE(animated);
    EXPECT_TRUE(SamePixels(*reference, *animated));
}

TEST(PNGCodec, ReadsResolutionProfileAndExif) {
    auto be32 = [](quint32 v) { QByteArray b(4, '\0'); qToBigEndian(v, b.data()); return b; };
    const QByteArray icc = SRGBProfile();
    ExifBlock::Update update;
    update.orientation = 6;
    const QByteArray exif = ExifBlock::MakeMinimal(update);
    // pHYs is in pixels per metre with unit 1 (metre): 5669 × 0.0254 ≈ 143.99 dpi and 3780 ×
    // 0.0254 ≈ 96.01 dpi.
    const QByteArray chunks = PNGChunk("pHYs", be32(5669) + be32(3780) + Raw({1})) +
                              PNGChunk("iCCP", QByteArray("sRGB\0\0", 6) + Zlib(icc)) + PNGChunk("eXIf", exif);
    auto decoder = Open(PNG(), MakePNG(1, 1, 8, 2, Raw({0, 1, 2, 3}), chunks));
    ASSERT_TRUE(decoder);
    const ImageFrameInfo info = decoder->frameInfo(0);
    EXPECT_NEAR(info.dpiX, 143.99, 0.01);
    EXPECT_NEAR(info.dpiY, 96.01, 0.01);
    EXPECT_EQ(info.orientation, 6);
    // The eXIf payload must come back byte for byte, and its orientation 6 must also surface in
    // info.orientation.
    EXPECT_EQ(info.properties.value(ImageProperty::ExifData).toByteArray(), exif);
    EXPECT_EQ(info.properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
    EXPECT_FALSE(info.properties.value(ImageProperty::ProfileName).toString().isEmpty());
    auto image = decoder->decodeFrame(0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->iccProfile, icc);

    // pHYs without a unit gives no resolution.
    auto unitless = Open(PNG(), MakePNG(1, 1, 8, 0, Raw({0, 1}), PNGChunk("pHYs", be32(5669) + be32(5669) + Raw({0}))));
    ASSERT_TRUE(unitless);
    EXPECT_EQ(unitless->frameInfo(0).dpiX, 72);
}

TEST(PNGCodec, WritesEveryLayoutLosslessly) {
    struct Layout {
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
        // The text pngcheck prints for the layout. pngcheck counts bits per pixel, so 8-bit gray
        // with alpha shows up as "16-bit grayscale+alpha".
        const char* pngcheckKind;
    };
    const std::vector<Layout> layouts = {
        {PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "8-bit grayscale"},
        {PixelModel::Gray, SampleType::UInt8, AlphaMode::Straight, "16-bit grayscale+alpha"},
        {PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "24-bit RGB"},
        {PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, "32-bit RGB+alpha"},
        {PixelModel::Gray, SampleType::UInt16, AlphaMode::None, "16-bit grayscale"},
        {PixelModel::Gray, SampleType::UInt16, AlphaMode::Straight, "32-bit grayscale+alpha"},
        {PixelModel::RGB, SampleType::UInt16, AlphaMode::None, "48-bit RGB"},
        {PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight, "64-bit RGB+alpha"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.pngcheckKind);
        const RasterImage image = Pattern(13, 7, l.model, l.type, l.alpha);
        const QByteArray file = Encode(PNG(), {image});
        ASSERT_FALSE(file.isEmpty());
        auto back = Decode(PNG(), file);
        ASSERT_TRUE(back);
        // The round trip must be exact for each of the eight gray/RGB, 8/16-bit, with/without
        // alpha combinations.
        EXPECT_TRUE(SamePixels(image, *back));
        // pngcheck reads the file written to a scratch path; exit code 0 means it found the file
        // valid.
        const auto check = testsupport::RunTool("pngcheck", {ScratchFile("layout.png", file)});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        EXPECT_TRUE(check.out.contains(l.pngcheckKind)) << check.out.toStdString();
    }
}

TEST(PNGCodec, WritesResolutionOrientationProfileAndXMP) {
    const QByteArray icc = SRGBProfile();
    const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const QVariantMap properties{{ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 150.0},
                                 {ImageProperty::Orientation, 6}, {ImageProperty::ICCProfile, icc},
                                 {ImageProperty::XMPData, xmp}};
    const QByteArray file = Encode(PNG(), {Pattern(4, 3, PixelModel::RGB, SampleType::UInt8, AlphaMode::None)}, properties);
    auto decoder = Open(PNG(), file);
    ASSERT_TRUE(decoder);
    const ImageFrameInfo info = decoder->frameInfo(0);
    EXPECT_NEAR(info.dpiX, 300, 0.01);
    // 150 dpi is 5905.5 pixels per metre, which becomes 5905 or 5906 when stored as an integer, so
    // the value read back is 149.99 or 150.01; hence the wider tolerance than X's.
    EXPECT_NEAR(info.dpiY, 150, 0.02);
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
    EXPECT_EQ(info.properties.value(ImageProperty::XMPData).toByteArray(), xmp);
    const QString path = ScratchFile("meta.png", file);
    const auto check = testsupport::RunTool("pngcheck", {"-v", path});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const auto exif = testsupport::RunTool("exiftool", {"-n", "-s3", "-Orientation", "-PixelsPerUnitX", path});
    // With -n and -s3, exiftool prints bare numeric values one per line: orientation 6, and 300
    // dpi stored as 300 / 0.0254 ≈ 11811 pixels per metre.
    EXPECT_EQ(exif.out, "6\n11811\n");
}

TEST(PNGCodec, WritingConvertsWhatPNGCannotHold) {
    // Premultiplied alpha is divided out; CMYK becomes RGB by the naive inverse; float becomes 16-bit.
    auto premultiplied = RasterImage::Allocate(1, 1, PixelModel::RGB, SampleType::UInt8, AlphaMode::Premultiplied);
    // R=128, G=0, B=64 premultiplied by alpha 128. Dividing out gives 128·255/128 = 255 and
    // 64·255/128 = 127.5, so blue reads as 128 with the alpha left at 128.
    std::memcpy(premultiplied->row(0), "\x80\x00\x40\x80", 4);
    auto back = Decode(PNG(), Encode(PNG(), {*premultiplied}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->alpha, AlphaMode::Straight);
    EXPECT_EQ(Sample(*back, 0, 0, 0), 255);
    EXPECT_EQ(Sample(*back, 0, 0, 2), 128);
    EXPECT_EQ(Sample(*back, 0, 0, 3), 128);

    auto cmyk = RasterImage::Allocate(1, 1, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    // C=0, M=255, Y=255, K=0. The naive inverse 255 − C and 255 − M gives red 255 and green 0.
    std::memcpy(cmyk->row(0), "\x00\xff\xff\x00", 4);
    back = Decode(PNG(), Encode(PNG(), {*cmyk}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->model, PixelModel::RGB);
    EXPECT_EQ(Sample(*back, 0, 0, 0), 255);
    EXPECT_EQ(Sample(*back, 0, 0, 1), 0);

    back = Decode(PNG(), Encode(PNG(), {Pattern(3, 2, PixelModel::Gray, SampleType::Float32, AlphaMode::None)}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleType, SampleType::UInt16);

    // One image per file.
    auto encoder = PNG().createEncoder();
    EXPECT_TRUE(encoder->addImage(*cmyk, {}));
    // The encoder accepts exactly one image, so the second addImage is refused.
    EXPECT_FALSE(encoder->addImage(*cmyk, {}));
}

TEST(PNGCodec, DamagedAndOversizedFilesFailCleanly) {
    const QByteArray good = Encode(PNG(), {Pattern(64, 64, PixelModel::RGB, SampleType::UInt8, AlphaMode::None)});
    ASSERT_FALSE(good.isEmpty());
    QByteArray badHeaderCRC = good;
    // Offset 29 is the first byte of IHDR's CRC: 8 signature bytes, then 4 length, 4 type and 13
    // data bytes.
    badHeaderCRC[29] = char(badHeaderCRC[29] ^ 0x55);
    QByteArray badData = good;
    // Forty bytes from the end lies before the closing 12-byte IEND chunk, inside the last IDAT
    // chunk, so the header survives but the image data is damaged.
    badData[good.size() - 40] = char(badData[good.size() - 40] ^ 0x55);
    // 65535 × 65535 declared, a few bytes of data.
    const QByteArray huge = MakePNG(65535, 65535, 8, 6, Raw({0, 0, 0, 0, 0}));
    ExpectBrokenFilesFail(PNG(), {
        {"empty", {}, false},
        {"signature only", good.left(8), false},
        {"header CRC", badHeaderCRC, false},
        {"truncated", good.left(good.size() / 2), true},
        {"damaged data", badData, true},
        {"oversized", huge, false},
    });
}

TEST(PNGCodec, DecodesOnSeveralThreadsAtOnce) {
    const RasterImage image = Pattern(40, 30, PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight);
    const QByteArray file = Encode(PNG(), {image});
    // Dropping the last 30 bytes removes IEND and the end of the image data, so every decode of it
    // must fail.
    const QByteArray broken = file.left(file.size() - 30);
    // Atomic because all eight threads increment the same counter.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                auto back = Decode(PNG(), file);
                if (!back || !SamePixels(image, *back)) ++failures;
                // Decoding a broken file on one thread must not affect the good decodes on the
                // others.
                if (Decode(PNG(), broken)) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
