// JPEG 2000 data to 8-bit samples: fixtures compressed losslessly by opj_compress, so decoded samples are
// compared exactly with what went in; colour space types, component counts, precisions, signed data, the ICC
// profile hand-back and broken input.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "JPEG2000Decoding.h"
#include "TestSupport.h"

namespace {

QByteArray BE32(quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}
QByteArray Box(const char* type, const QByteArray& payload) { return BE32(quint32(8 + payload.size())) + type + payload; }

constexpr int kW = 5;
constexpr int kH = 3;

// Binary PNM of kW × kH pixels; sample(i) gives the i-th sample.
QByteArray PNM(const char* magic, int maxValue, int samplesPerPixel, const std::function<int(int)>& sample) {
    QByteArray b = QByteArray(magic) + "\n" + QByteArray::number(kW) + " " + QByteArray::number(kH) + "\n" +
                   QByteArray::number(maxValue) + "\n";
    for (int i = 0; i < kW * kH * samplesPerPixel; ++i) {
        if (maxValue > 255) b += char(sample(i) >> 8);
        b += char(sample(i) & 0xFF);
    }
    return b;
}

QByteArray PNG(QImage::Format format) {
    QImage image(kW, kH, format);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) image.setPixel(x, y, qRgba(x * 50, y * 80, 30, 40 + x * 40));
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

struct Decoded {
    int result = 0;
    QByteArray samples;
    int32_t type = 0;
    uint64_t count = 0;
    QByteArray icc = "untouched";
};

Decoded Decode(const QByteArray& data, int32_t type = 0) {
    Decoded d;
    d.type = type;
    d.result = DecodeJPEG2000Data(data, &d.samples, &d.type, &d.count, &d.icc);
    return d;
}

class JPEG2000Decoding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        if (testsupport::RunTool("opj_compress", {"-h"}).exitCode < 0) GTEST_SKIP() << "opj_compress is not installed";
    }
    // rawFormat ("w,h,components,bits,u|s") describes headerless input, the only way to other precisions.
    QByteArray Compress(const QByteArray& input, const QString& inputName, const QString& outputName,
                        const QString& rawFormat = {}) {
        const QString in = m_dir.filePath(inputName), out = m_dir.filePath(outputName);
        EXPECT_TRUE(testsupport::WriteFile(in, input));
        QStringList arguments = {"-i", in, "-o", out, "-n", "2"};
        if (!rawFormat.isEmpty()) arguments << "-F" << rawFormat;
        const auto result = testsupport::RunTool("opj_compress", arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return testsupport::ReadFile(out);
    }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(JPEG2000Decoding, CodestreamAndJP2GiveTheSameRGBSamples) {
    const QByteArray ppm = PNM("P6", 255, 3, [](int i) { return (i * 37) % 256; });
    const QByteArray expected = ppm.right(kW * kH * 3);
    for (const char* name : {"rgb.j2k", "rgb.jp2"}) {
        SCOPED_TRACE(name);
        const QByteArray data = Compress(ppm, "rgb.ppm", name);
        ASSERT_EQ(uchar(data[0]) == 0xFF && uchar(data[1]) == 0x4F, QByteArray(name).endsWith("j2k"));
        const Decoded d = Decode(data);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.type, 2);
        EXPECT_EQ(d.count, 3u);
        EXPECT_EQ(d.samples, expected);
        EXPECT_EQ(d.icc, "untouched");  // no embedded profile: the out-parameter is left alone
    }
}

TEST_F(JPEG2000Decoding, TypeAndCountFollowTheComponents) {
    struct Case {
        const char* output;
        QImage::Format format;
        int32_t type;
        uint64_t count;
    };
    // A JP2 says sRGB or gray, so a fourth or second component is opacity; a raw codestream has no colour
    // space, and four components there are CMYK.
    const Case cases[] = {
        {"rgba.jp2", QImage::Format_ARGB32, 2, 4},
        {"cmyk.j2k", QImage::Format_ARGB32, 3, 4},
        {"graya.jp2", QImage::Format_Grayscale8, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Decoded d = Decode(Compress(PNG(c.format), "in.png", c.output));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.count, c.count);
        EXPECT_EQ(d.samples.size(), qsizetype(kW * kH * c.count));
        if (c.count == 4) {  // lossless: the PNG's RGBA samples, in the order they went in
            const QImage rgba = QImage::fromData(PNG(c.format)).convertToFormat(QImage::Format_RGBA8888);
            EXPECT_EQ(d.samples, QByteArray(reinterpret_cast<const char*>(rgba.constBits()), kW * kH * 4));
        }
    }
    // Gray with opacity: two samples per pixel, gray first.
    const QByteArray pam = "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    QByteArray pixels;
    for (int i = 0; i < kW * kH; ++i) pixels += char(i * 10), pixels += char(255 - i * 5);
    const Decoded d = Decode(Compress(pam + pixels, "ga.pam", "ga.jp2"));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(d.count, 2u);
    EXPECT_EQ(d.samples, pixels);
}

TEST_F(JPEG2000Decoding, PrecisionsAndSignedSamplesBecomeBytes) {
    // 12 bits keep their top 8 bits.
    const QByteArray pgm12 = PNM("P5", 4095, 1, [](int i) { return i * 271 % 4096; });
    Decoded d = Decode(Compress(pgm12, "g12.pgm", "g12.j2k"));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.samples.size(), kW * kH);
    for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(uchar(d.samples[i]), (i * 271 % 4096) >> 4) << i;
    EXPECT_EQ(d.type, 1);

    // 4 bits are scaled to the full byte range (15 → 255).
    QByteArray raw4;
    for (int i = 0; i < kW * kH; ++i) raw4 += char(i % 16);
    d = Decode(Compress(raw4, "g4.raw", "g4.j2k", "5,3,1,4,u"));
    ASSERT_EQ(d.result, 0);
    for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(uchar(d.samples[i]), (i % 16) * 17) << i;

    // Signed 8-bit samples are shifted by 128: -128 → 0, 127 → 255.
    QByteArray signed8;
    for (int i = 0; i < kW * kH; ++i) signed8 += char(qint8(i * 17 - 128));
    d = Decode(Compress(signed8, "s8.raw", "s8.j2k", "5,3,1,8,s"));
    ASSERT_EQ(d.result, 0);
    for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(uchar(d.samples[i]), i * 17) << i;
}

TEST_F(JPEG2000Decoding, EmbeddedProfileOnlyWhenTheCallerHasNoColourSpace) {
    const QByteArray jp2 = Compress(PNM("P6", 255, 3, [](int i) { return i; }), "p.ppm", "p.jp2");
    // Replace the header's colour box with one carrying an ICC profile (method 2).
    QByteArray profile(132, '\0');
    profile.replace(0, 4, BE32(132));
    profile.replace(12, 8, "mntrRGB ");
    profile.replace(36, 4, "acsp");
    const qsizetype header = jp2.indexOf("jp2h") - 4;
    const QByteArray ihdr = jp2.mid(jp2.indexOf("ihdr") - 4, 22);
    const quint32 headerLength = (quint32(uchar(jp2[header])) << 24) | (quint32(uchar(jp2[header + 1])) << 16) |
                                 (quint32(uchar(jp2[header + 2])) << 8) | uchar(jp2[header + 3]);
    const QByteArray tagged = jp2.left(header) + Box("jp2h", ihdr + Box("colr", QByteArray("\x02\x00\x00", 3) + profile)) +
                              jp2.mid(header + headerLength);

    Decoded d = Decode(tagged, 0);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.type, 2);
    EXPECT_EQ(d.icc, profile);

    d = Decode(tagged, 2);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.type, 2);
    EXPECT_EQ(d.icc, "untouched");

    // A caller's colour space stays whatever the data hold.
    d = Decode(tagged, 3);
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.count, 3u);
}

TEST_F(JPEG2000Decoding, BrokenDataFailWithoutTouchingTheOutputs) {
    const QByteArray good = Compress(PNM("P6", 255, 3, [](int i) { return i; }), "b.ppm", "b.j2k");
    const QByteArray inputs[] = {QByteArray(), QByteArray("\xFF", 1), QByteArray("\xFF\x4F", 2),
                                 QByteArray("not a picture at all"), good.left(good.size() / 2),
                                 good.left(40)};
    for (const QByteArray& input : inputs) {
        Decoded d;
        d.samples = "kept";
        d.type = 0;
        d.count = 99;
        EXPECT_EQ(DecodeJPEG2000Data(input, &d.samples, &d.type, &d.count, &d.icc), -1) << input.size();
        EXPECT_EQ(d.samples, "kept");
        EXPECT_EQ(d.type, 0);
        EXPECT_EQ(d.count, 99u);
        EXPECT_EQ(d.icc, "untouched");
    }
}
