// JPEG 2000 reading: fixtures made by opj_compress (lossless, so pixels compare exactly), boxes patched in
// by the test (resolution, ICC), and broken or oversized codestreams that must fail at once.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"
#include "TestSupport.h"

using extracodec::Decode;
using extracodec::Open;
using extracodec::Sample;

namespace {

// Writes v big-endian at at..at+3, so 0x01020304 becomes the bytes 01 02 03 04; the caller keeps
// at + 3 inside b.
void PutU32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}
QByteArray U32(quint32 v) {
    QByteArray b(4, 0);
    PutU32(b, 0, v);
    return b;
}
// A JP2 box whose length field counts its own 8-byte header (length and type) plus the payload, so
// type must be four characters; an empty "resc" payload gives length 8.
QByteArray Box(const char* type, const QByteArray& payload) { return U32(quint32(8 + payload.size())) + type + payload; }

class JPEG2000 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // RunTool reporting a negative exit code is taken to mean the tool could not be started,
        // so every test here is skipped rather than failed.
        if (testsupport::RunTool("opj_compress", {"-h"}).exitCode < 0) GTEST_SKIP() << "opj_compress is not installed";
    }
    // Writes input under its name and compresses it losslessly (two resolution levels suit tiny images).
    QByteArray Compress(const QByteArray& input, const QString& inputName, const QString& outputName,
                        const QStringList& extra = {}) {
        // The file names' extensions matter: opj_compress picks the input format from the input
        // name, and ".jp2" versus ".j2k" chooses a boxed file or a bare codestream.
        const QString in = m_dir.filePath(inputName), out = m_dir.filePath(outputName);
        EXPECT_TRUE(testsupport::WriteFile(in, input));
        const auto result = testsupport::RunTool("opj_compress", QStringList{"-i", in, "-o", out, "-n", "2"} + extra);
        // Only an EXPECT, so a failed run still returns whatever ReadFile finds, and the caller's
        // own checks then fail.
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return testsupport::ReadFile(out);
    }
    QTemporaryDir m_dir;
};

// Binary PNM with sample(i) called on a running index over all samples, channels interleaved per
// pixel; above maxValue 255 each sample takes two bytes, high first (4095 gives 0x0F 0xFF).
QByteArray PNM(const char* magic, int width, int height, int maxValue, const std::function<int(int)>& sample,
               int samplesPerPixel) {
    QByteArray b = QByteArray(magic) + "\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n" +
                   QByteArray::number(maxValue) + "\n";
    for (int i = 0; i < width * height * samplesPerPixel; ++i) {
        const int v = sample(i);
        if (maxValue > 255) b += char(v >> 8);
        b += char(v & 0xFF);
    }
    return b;
}

// Every pixel gets its own alpha (50 to 190 over 5 × 3), so straight alpha has to come through
// unchanged; ARGB32 keeps the colour unpremultiplied.
QByteArray RGBAPNG(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 40, y * 60, 200, 50 + x * 30 + y * 10));
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

// The box list of a JP2 file with the jp2h box replaced by one holding these boxes.
QByteArray ReplaceHeader(const QByteArray& jp2, const QByteArray& headerBoxes) {
    // The box length sits in the four bytes before the first "jp2h"; that length (taken as the
    // full box size) is what gets cut, and everything before and after is kept.
    const qsizetype at = jp2.indexOf("jp2h") - 4;
    const quint32 length = (quint32(uchar(jp2[at])) << 24) | (quint32(uchar(jp2[at + 1])) << 16) |
                           (quint32(uchar(jp2[at + 2])) << 8) | uchar(jp2[at + 3]);
    return jp2.left(at) + Box("jp2h", headerBoxes) + jp2.mid(at + length);
}
// 22 bytes: the 8-byte box header plus the 14-byte image header payload, copied so the rebuilt
// jp2h still starts with it.
QByteArray Ihdr(const QByteArray& jp2) { return jp2.mid(jp2.indexOf("ihdr") - 4, 22); }

// A resolution record: vertical then horizontal, each numerator, denominator, then the two exponents.
QByteArray Resolution(quint16 vN, quint16 vD, quint16 hN, quint16 hD, qint8 vE, qint8 hE) {
    // Ten bytes: four 16-bit big-endian values, then the two signed exponents; each direction
    // means N / D × 10^E pixels per metre.
    QByteArray b;
    for (quint16 v : {vN, vD, hN, hD}) b += char(v >> 8), b += char(v & 0xFF);
    b += char(vE);
    b += char(hE);
    return b;
}

}  // namespace

TEST_F(JPEG2000, DecodesLosslessFixturesExactly) {
    const auto rgbSample = [](int i) { return (i * 7) % 256; };
    const auto gray4 = [](int i) { return i % 16; };
    const auto gray12 = [](int i) { return (i * 273) % 4096; };
    const QByteArray rgb = PNM("P6", 5, 3, 255, rgbSample, 3);
    // Raw inputs hold one plane per component; opj_compress stores PGM samples under 8 bits as 8-bit, so
    // 4-bit data goes in raw too.
    const auto planes = [](int components, int factor) {
        QByteArray raw;
        for (int i = 0; i < 15 * components; ++i) raw += char((i * factor) % 256);
        return raw;
    };
    QByteArray gray4Raw;
    // One byte per sample, values 0..15, matching the 4-bit depth given with -F.
    for (int i = 0; i < 15; ++i) gray4Raw += char(gray4(i));
    struct Case {
        const char* name;
        QByteArray input;
        const char* inputName;
        const char* outputName;
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
        std::function<double(int x, int y, int c)> expected;
        QStringList options = {};
    };
    // 12-bit samples widen to 16 bits by 65535 / 4095, so 273 → 4369 and 4095 → 65535. Signed
    // bytes are flipped at the top bit: raw 17 at (1,0) reads back as 145.
    const Case cases[] = {
        {"RGB JP2", rgb, "rgb.ppm", "rgb.jp2", PixelModel::RGB, SampleType::UInt8, AlphaMode::None,
         [&](int x, int y, int c) { return rgbSample((y * 5 + x) * 3 + c); }},
        {"RGB raw codestream", rgb, "rgb.ppm", "rgb.j2k", PixelModel::RGB, SampleType::UInt8, AlphaMode::None,
         [&](int x, int y, int c) { return rgbSample((y * 5 + x) * 3 + c); }},
        // 4-bit samples are spread over 0..255 (15 → 255), not stored as 0..15.
        {"4-bit gray", gray4Raw, "g4.raw", "g4.jp2", PixelModel::Gray, SampleType::UInt8, AlphaMode::None,
         [&](int x, int y, int) { return gray4(y * 5 + x) * 17; }, {"-F", "5,3,1,4,u"}},
        {"12-bit gray", PNM("P5", 5, 3, 4095, gray12, 1), "g12.pgm", "g12.jp2", PixelModel::Gray, SampleType::UInt16,
         AlphaMode::None, [&](int x, int y, int) { return std::lround(gray12(y * 5 + x) * 65535.0 / 4095); }},
        // Two components without channel definitions: gray and opacity.
        {"gray + alpha", planes(2, 13), "ga.raw", "ga.jp2", PixelModel::Gray, SampleType::UInt8, AlphaMode::Straight,
         [](int x, int y, int c) { return ((c * 15 + y * 5 + x) * 13) % 256; }, {"-F", "5,3,2,8,u"}},
        // Signed samples are shifted to unsigned: -128 → 0, 0 → 128.
        {"signed gray", planes(1, 17), "s.raw", "s.jp2", PixelModel::Gray, SampleType::UInt8, AlphaMode::None,
         [](int x, int y, int) { return (((y * 5 + x) * 17) % 256) ^ 0x80; }, {"-F", "5,3,1,8,s"}},
        // Six components: the first three are the colour, the rest is ignored.
        {"six components", planes(6, 11), "six.raw", "six.jp2", PixelModel::RGB, SampleType::UInt8, AlphaMode::None,
         [](int x, int y, int c) { return ((c * 15 + y * 5 + x) * 11) % 256; }, {"-F", "5,3,6,8,u"}},
        {"RGBA from PNG", RGBAPNG(5, 3), "rgba.png", "rgba.jp2", PixelModel::RGB, SampleType::UInt8,
         AlphaMode::Straight, [&](int x, int y, int c) {
             const int v[4] = {x * 40, y * 60, 200, 50 + x * 30 + y * 10};
             return v[c];
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QByteArray file = Compress(test.input, test.inputName, test.outputName, test.options);
        // The codec is found from the bytes alone, for both the boxed and the bare form.
        const ImageCodec* chosen = ImageCodecRegistry::instance().codecFor(*ImageBytes::fromByteArray(file));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->name, "jpeg2000");
        auto decoder = Open("jpeg2000", file);
        ASSERT_TRUE(decoder);
        const ImageFrameInfo info = decoder->frameInfo(0);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        // None of these fixtures carries a resolution box, so 72 dpi is the value reported without
        // one.
        EXPECT_EQ(info.dpiX, 72);
        EXPECT_EQ(info.hasAlpha, test.alpha != AlphaMode::None);
        QString error;
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->model, test.model);
        EXPECT_EQ(image->sampleType, test.type);
        EXPECT_EQ(image->alpha, test.alpha);
        ASSERT_EQ(image->width, 5);
        ASSERT_EQ(image->height, 3);
        // channels() includes alpha, so the gray + alpha case compares its second plane too.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < image->channels(); ++c)
                    ASSERT_EQ(Sample(*image, x, y, c), test.expected(x, y, c)) << x << "," << y << " c" << c;
    }
}

TEST_F(JPEG2000, SubsampledSYCCBecomesRGB) {
    // 4 × 4 luma with 2 × 2 chroma planes (4:2:0); opj_compress marks such files sYCC.
    const QByteArray planes = QByteArray(16, char(100)) + QByteArray(4, char(128)) + QByteArray(4, char(200));
    const QByteArray file = Compress(planes, "ycc.raw", "ycc.jp2", {"-F", "4,4,3,8,u@1x1:2x2:2x2"});
    QString error;
    auto image = Decode("jpeg2000", file, &error);
    ASSERT_TRUE(image) << error.toStdString();
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 4);
    ASSERT_EQ(image->model, PixelModel::RGB);
    // Y 100, Cb 128, Cr 200: R = Y + 1.402 × 72, G = Y − 0.714136 × 72, B = Y.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Cb at 128 cancels its terms, leaving G = 100 − 51.4 ≈ 49 and R = 100 + 100.9 ≈ 201.
            EXPECT_NEAR(Sample(*image, x, y, 0), 201, 1);
            EXPECT_NEAR(Sample(*image, x, y, 1), 49, 1);
            EXPECT_NEAR(Sample(*image, x, y, 2), 100, 1);
        }
}

TEST_F(JPEG2000, ResolutionAndProfileFromHeaderBoxes) {
    // Sample i has value i, so channel 0 of pixel (1,0) is sample 3, checked after decoding.
    const QByteArray jp2 = Compress(PNM("P6", 5, 3, 255, [](int i) { return i; }, 3), "rgb.ppm", "rgb.jp2");
    const QByteArray icc = QByteArray("fake profile bytes ") + QByteArray(100, 'p');
    // Capture 150 dpi both ways; display: vertical 300 dpi (47244/4 px/m), horizontal 72 dpi (28346 × 10^-1).
    const QByteArray res = Box("res ", Box("resc", Resolution(5905, 1, 5905, 1, 0, 0)) +
                                           Box("resd", Resolution(47244, 4, 28346, 1, 0, -1)));
    // Colour method 2 (an ICC profile), then precedence and approximation both 0, then the profile
    // bytes.
    const QByteArray colr = Box("colr", QByteArray("\x02\x00\x00", 3) + icc);
    // Only the image header is kept from the original jp2h, so the file's own colour box is
    // dropped and this one is the only profile.
    auto decoder = Open("jpeg2000", ReplaceHeader(jp2, Ihdr(jp2) + colr + res));
    ASSERT_TRUE(decoder);
    const ImageFrameInfo info = decoder->frameInfo(0);
    // With both records present the display one wins: 28346 × 10^-1 px/m × 0.0254 ≈ 72 and 11811
    // px/m × 0.0254 ≈ 300.
    EXPECT_NEAR(info.dpiX, 72, 0.01);
    EXPECT_NEAR(info.dpiY, 300, 0.01);
    EXPECT_EQ(info.properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
    auto image = decoder->decodeFrame(0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->iccProfile, icc);
    EXPECT_EQ(Sample(*image, 1, 0, 0), 3);

    // Only a capture resolution: it is used.
    auto captureOnly = Open("jpeg2000", ReplaceHeader(jp2, Ihdr(jp2) + Box("res ", Box("resc", Resolution(5905, 1, 5905, 1, 0, 0)))));
    ASSERT_TRUE(captureOnly);
    // 5905 px/m × 0.0254 = 149.987 dpi, hence 149.99 rather than 150.
    EXPECT_NEAR(captureOnly->frameInfo(0).dpiX, 149.99, 0.01);
}

TEST_F(JPEG2000, BrokenAndOversizedInputsFail) {
    // A 64 × 64 picture gives enough codestream to cut in the middle of the tile data.
    const QByteArray pgm = PNM("P5", 64, 64, 255, [](int i) { return (i * 37 + i / 64 * 11) % 256; }, 1);
    const QByteArray j2k = Compress(pgm, "g.pgm", "g.j2k");
    const QByteArray jp2 = Compress(pgm, "g.pgm", "g.jp2");
    ASSERT_TRUE(Decode("jpeg2000", j2k));

    // After the 2-byte SOC come the SIZ marker, Lsiz and Rsiz, so Xsiz is at 8, Ysiz at 12, the
    // tile sides at 24 and 28, and Csiz at 40.
    QByteArray huge = j2k;  // SIZ: image and tile sizes at offsets 8, 12, 24 and 28
    for (int at : {8, 12, 24, 28}) PutU32(huge, at, 65535);
    QByteArray hugeJP2 = jp2;
    // The SOC and SIZ marker bytes locate the codestream inside the JP2, and the same SIZ offsets
    // apply from there.
    const qsizetype codestream = hugeJP2.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
    for (int at : {8, 12, 24, 28}) PutU32(hugeJP2, codestream + at, 65535);
    // The image header payload begins with height then width; both are raised so the box agrees
    // with the oversized codestream.
    const qsizetype ihdr = hugeJP2.indexOf("ihdr") + 4;
    PutU32(hugeJP2, ihdr, 65535);
    PutU32(hugeJP2, ihdr + 4, 65535);
    QByteArray noComponents = j2k;  // Csiz = 0
    noComponents[40] = 0;
    noComponents[41] = 0;
    QByteArray scrambled = j2k;
    // Every fifth byte is inverted from a third of the way in, leaving the first third and the
    // final two bytes unchanged.
    for (qsizetype i = j2k.size() / 3; i < j2k.size() - 2; i += 5) scrambled[i] = char(~scrambled[i]);

    const struct {
        const char* name;
        QByteArray data;
        // True means Open itself must refuse with a message; false lets Open succeed and expects
        // decodeFrame to fail.
        bool headerMustFail;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"signature only", QByteArray("\xFF\x4F\xFF\x51", 4), true},
        {"truncated codestream", j2k.left(j2k.size() / 2), false},
        {"truncated JP2", jp2.left(jp2.size() / 2), false},
        {"no components", noComponents, true},
        {"65535 x 65535 codestream", huge, true},
        {"65535 x 65535 JP2", hugeJP2, true},
        {"scrambled tile data", scrambled, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        auto decoder = Open("jpeg2000", test.data, {}, &error);
        if (test.headerMustFail) {
            EXPECT_FALSE(decoder);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        // A truncated file may already be refused at Open; that is accepted as well.
        if (!decoder) continue;
        auto image = decoder->decodeFrame(0, &error);
        // Scrambled entropy-coded data may still decode to some picture; it must not crash or overrun.
        if (std::string(test.name) != "scrambled tile data") {
            EXPECT_FALSE(image);
            EXPECT_FALSE(error.isEmpty());
        }
    }
}
