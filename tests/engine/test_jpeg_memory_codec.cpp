// In-memory JPEG encoding and decoding: codes, sizes, samples against djpeg, resolutions, truncated and
// hostile data, and the CMYK marker convention checked with exiftool.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "JPEGMemoryCodec.h"
#include "TestSupport.h"

using testsupport::RunTool;

namespace {

// Every fixture in this file is 48 × 24; the tests check decoded width and height against these
// and compute expected sample counts as kW × kH × components.
constexpr int kW = 48;
constexpr int kH = 24;

// Red rises 5 per column and green 10 per row, so they end at 235 and 230 and stay inside a byte;
// blue is fixed at 200.
QByteArray GradientPPM() {
    return testsupport::MakePPM(kW, kH, [](int x, int y) { return qRgb(x * 5, y * 10, 200); });
}

// The gradient goes to cjpeg on stdin and the JPEG comes back on stdout; a non-zero exit is
// reported as a test failure, but whatever was written is still returned.
QByteArray Cjpeg(const QStringList& options) {
    const testsupport::ToolResult r = RunTool("cjpeg", options, GradientPPM());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// exiftool rewrites a temporary copy with the given tag edits into a second file; that file is
// read back before the temporary directory is removed on return.
QByteArray Exiftool(const QByteArray& jpeg, const QStringList& edits) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg"), out = dir.filePath("out.jpg");
    testsupport::WriteFile(in, jpeg);
    EXPECT_EQ(RunTool("exiftool", QStringList(edits) << "-o" << out << in).exitCode, 0);
    return testsupport::ReadFile(out);
}

// -j gives JSON, -n numeric values (so ResolutionUnit reads 1 rather than a word), and -G1
// prefixes each key with its group, as in "JFIF:XResolution"; the array holds one object for the
// one file.
QJsonObject Tags(const QByteArray& jpeg) {
    QTemporaryDir dir;
    testsupport::WriteFile(dir.filePath("t.jpg"), jpeg);
    const testsupport::ToolResult r = RunTool("exiftool", {"-j", "-n", "-G1", dir.filePath("t.jpg")});
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

// djpeg's samples (after the four PNM header fields).
QByteArray Djpeg(const QByteArray& jpeg) {
    return testsupport::PNMSamples(RunTool("djpeg", {"-pnm"}, jpeg).out);
}

struct Decoded {
    int result = -1;
    int code = 0;
    QByteArray samples;
    uint64_t size = 0;
    uint32_t width = 0, height = 0;
    double dpiX = -1, dpiY = -1;  // the caller's values, kept when the file states none
};

// The decoder allocates the sample buffer itself; on success it is copied into a QByteArray of
// d.size bytes, and on failure it must still be null, so the unconditional free is a no-op there.
Decoded Decode(const QByteArray& jpeg) {
    Decoded d;
    uint8_t* samples = nullptr;
    d.result = DecodeJPEGData(reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size()), &d.code,
                              &samples, &d.size, &d.width, &d.height, &d.dpiX, &d.dpiY);
    if (d.result == 0) {
        d.samples = QByteArray(reinterpret_cast<const char*>(samples), qsizetype(d.size));
    } else {
        EXPECT_EQ(samples, nullptr);
    }
    std::free(samples);
    return d;
}

// Width and height default to the fixture size so the failure cases below can pass 0 or 70000.
// When nothing is encoded the buffer stays null and size 0, which yields the empty QByteArray that
// those cases expect.
QByteArray Encode(const QByteArray& samples, int colorSpace, int components, double dpiX, double dpiY,
                  int quality = 90, int width = kW, int height = kH) {
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    EncodeJPEGData(uint32_t(width), uint32_t(height), reinterpret_cast<const uint8_t*>(samples.constData()),
                   colorSpace, components, &jpeg, dpiX, dpiY, &size, quality);
    const QByteArray out(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    std::free(jpeg);
    return out;
}

}  // namespace

TEST(JPEGMemoryCodec, DecodesGrayColourAndCMYK) {
    struct Case {
        const char* name;
        QByteArray jpeg;
        int code;
        int components;
    };
    QByteArray cmykSamples(kW * kH * 4, '\0');
    // Samples jump between 20 and 230 by the position: i = 0 gives 0 → 20, i = 19 gives 133 → 230.
    // An inverted value (255 − v) would land over 200 away, far outside the tolerance below.
    for (qsizetype i = 0; i < cmykSamples.size(); ++i) cmykSamples[i] = char((i * 7) % 256 > 128 ? 230 : 20);
    const Case cases[] = {
        {"gray", Cjpeg({"-grayscale"}), 1, 1},
        {"YCbCr", Cjpeg({}), 2, 3},
        {"progressive", Cjpeg({"-progressive"}), 2, 3},
        {"CMYK", Encode(cmykSamples, 4, 4, 72, 72, 100), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.jpeg);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.width, uint32_t(kW));
        EXPECT_EQ(d.height, uint32_t(kH));
        EXPECT_EQ(d.size, uint64_t(kW * kH * c.components));
        // djpeg is the reference only for gray and YCbCr; the CMYK case is checked against its own
        // input below.
        if (c.components != 4) {
            EXPECT_EQ(d.samples, Djpeg(c.jpeg));
        }
    }
    // CMYK comes back as it was given (no inversion in either direction).
    const Decoded cmyk = Decode(cases[3].jpeg);
    int worst = 0;
    for (qsizetype i = 0; i < cmykSamples.size(); ++i)
        worst = std::max(worst, std::abs(uchar(cmyk.samples[i]) - uchar(cmykSamples[i])));
    EXPECT_LE(worst, 40);  // sharp stripes: ringing, but no inversion (that would be off by ~200)
}

TEST(JPEGMemoryCodec, ResolutionFromTheJFIFDensityOnly) {
    const QByteArray plain = Cjpeg({});
    const Decoded inches = Decode(Exiftool(plain, {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=300",
                                                   "-JFIF:YResolution=300"}));
    EXPECT_EQ(inches.dpiX, 300);
    EXPECT_EQ(inches.dpiY, 300);
    const Decoded cm = Decode(Exiftool(plain, {"-JFIF:ResolutionUnit=cm", "-JFIF:XResolution=118",
                                               "-JFIF:YResolution=118"}));
    EXPECT_EQ(cm.dpiX, double(118.0f * 254.0f / 100.0f));  // 299.72 in single precision
    EXPECT_NEAR(cm.dpiY, 299.72, 1e-4);
    for (const QByteArray& none : {plain, Exiftool(plain, {"-JFIF:all=", "-EXIF:XResolution=200",
                                                          "-EXIF:YResolution=200", "-EXIF:ResolutionUnit=inches"})}) {
        const Decoded d = Decode(none);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.dpiX, -1);  // untouched
        EXPECT_EQ(d.dpiY, -1);
    }
}

TEST(JPEGMemoryCodec, TruncatedDataDecodeHostileDataFail) {
    const QByteArray jpeg = Cjpeg({});
    // The first start-of-scan marker; every cut below is measured from it.
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    // The headers are complete and only 40 bytes of scan data follow, yet the decode succeeds at
    // full height and full size, so the rows with no data are still produced.
    const Decoded truncated = Decode(jpeg.left(sos + 40));
    EXPECT_EQ(truncated.result, 0);
    EXPECT_EQ(truncated.height, uint32_t(kH));
    EXPECT_EQ(truncated.size, uint64_t(kW * kH * 3));

    // In a baseline frame header the marker (2 bytes), length (2) and precision (1) come first, so
    // sof + 5 is the 16-bit height followed by the 16-bit width.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    // 65535 x 65535 (over libjpeg's limit), 20000 x 20000 (over 2^28 pixels), 16000 x 16000 (allowed, but
    // ~600 bytes cannot hold its 4 million blocks: it would otherwise "decode" 768 MB of filler), height 0.
    for (const QByteArray& size : {QByteArray("\xFF\xFF\xFF\xFF", 4), QByteArray("\x4E\x20\x4E\x20", 4),
                                   QByteArray("\x3E\x80\x3E\x80", 4), QByteArray("\x00\x00\x00\x10", 4)}) {
        // The header of the file with only the declared size changed, cut after the first scan header.
        QByteArray hostile = jpeg.left(sos + 20);
        // The four bytes replace height and width together; the last entry is height 0 and width
        // 16.
        hostile.replace(sof + 5, 4, size);
        EXPECT_EQ(Decode(hostile).result, 1);
    }
    // Failure here is result 1; success is 0.
    EXPECT_EQ(Decode("not a JPEG").result, 1);
    EXPECT_EQ(Decode(QByteArray()).result, 1);
    // Cut before the start-of-scan marker, the data hold headers but no scan, which fails.
    EXPECT_EQ(Decode(jpeg.left(sos - 10)).result, 1);  // no scan at all
}

TEST(JPEGMemoryCodec, EncodesWithResolutionAndMarkersByComponentCount) {
    QByteArray rgb(kW * kH * 3, '\0');
    // Only the red sample of each pixel is 255; green and blue stay 0.
    for (qsizetype i = 0; i < rgb.size(); i += 3) rgb[i] = char(255);
    // The fractional resolutions 299.9 and 150.2 come out as the whole numbers 299 and 150 in the
    // JFIF fields, which are integers.
    const QByteArray rgbJPEG = Encode(rgb, 2, 3, 299.9, 150.2);
    ASSERT_FALSE(rgbJPEG.isEmpty());
    QJsonObject tags = Tags(rgbJPEG);
    // With -n, JFIF unit 1 is dots per inch.
    EXPECT_EQ(tags.value("JFIF:ResolutionUnit").toInt(), 1);
    EXPECT_EQ(tags.value("JFIF:XResolution").toInt(), 299);
    EXPECT_EQ(tags.value("JFIF:YResolution").toInt(), 150);
    const Decoded back = Decode(rgbJPEG);
    EXPECT_EQ(back.code, 2);
    EXPECT_EQ(back.dpiX, 299);
    // The red sample of pixel (10, 10), allowed a difference of 2 from 255 for compression.
    EXPECT_NEAR(uchar(back.samples[3 * (kW * 10 + 10)]), 255, 2);

    const QByteArray cmyk = Encode(QByteArray(kW * kH * 4, char(40)), 4, 4, 300, 300, 90);
    ASSERT_FALSE(cmyk.isEmpty());
    tags = Tags(cmyk);
    EXPECT_EQ(tags.value("JFIF:ResolutionUnit").toInt(), 1);
    EXPECT_EQ(tags.value("JFIF:XResolution").toInt(), 300);
    EXPECT_EQ(tags.value("JFIF:YResolution").toInt(), 300);
    // Only the tag's presence is checked: the CMYK file carries an Adobe segment, which exiftool
    // reports through ColorTransform.
    EXPECT_TRUE(tags.contains("Adobe:ColorTransform"));
    const Decoded cmykBack = Decode(cmyk);
    EXPECT_EQ(cmykBack.code, 4);
    EXPECT_EQ(cmykBack.dpiX, 300);
    EXPECT_NEAR(uchar(cmykBack.samples[4 * (kW * 10 + 10)]), 40, 3);  // no inversion either way

    // A gray image asking for 1e9 dpi gets 65535, the largest value the 16-bit JFIF density can
    // hold.
    EXPECT_EQ(Tags(Encode(QByteArray(kW * kH, char(128)), 1, 1, 1e9, 0)).value("JFIF:XResolution").toInt(), 65535);

    // Components that do not fit the colour space, or no size: an empty result, never an exit.
    EXPECT_TRUE(Encode(rgb, 4, 3, 72, 72).isEmpty());
    EXPECT_TRUE(Encode(rgb, 2, 3, 72, 72, 90, 0, kH).isEmpty());
    // 70000 is over the 65535 pixels a JPEG dimension can state.
    EXPECT_TRUE(Encode(rgb, 2, 3, 72, 72, 90, 70000, 1).isEmpty());
}
