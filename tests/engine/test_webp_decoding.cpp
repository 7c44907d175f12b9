// The WebP decoding adapter: the byte-exact TIFF it writes (checked against golden headers, tiffdump and
// the image layer's TIFF reader), its result codes and messages, and every format of the picture writer.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <QFile>
#include <QTemporaryDir>

#include "CodecPNG.h"
#include "CodecTIFF.h"
#include "TestSupport.h"
#include "Failure.h"
#include "WebPDecoding.h"

namespace {

// Lossless WebP of width × height pixels, pixel (x, y) = (10 + x, 20 + y, 30[, alpha]).
QByteArray MakeWebP(int width, int height, int alpha = -1) {
    // An alpha of -1 means no alpha channel: 3 bytes per pixel, encoded as RGB. Any alpha ≥ 0
    // gives 4 bytes per pixel and the same alpha for every pixel.
    const int channels = alpha >= 0 ? 4 : 3;
    // The byte count is computed in int before the conversion to size_t, which is enough for the
    // small test pictures.
    std::vector<uint8_t> pixels(size_t(width * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are packed with no padding. For example, width 5 with 4 channels puts pixel (4,
            // 2) at (2 * 5 + 4) * 4 = 56.
            uint8_t* p = &pixels[size_t((y * width + x) * channels)];
            // The values wrap through uint8_t only past x = 245 or y = 235, which no test reaches.
            p[0] = uint8_t(10 + x);
            p[1] = uint8_t(20 + y);
            p[2] = 30;
            if (alpha >= 0) p[3] = uint8_t(alpha);
        }
    }
    uint8_t* out = nullptr;
    // The stride width * 4 or width * 3 matches the tightly packed buffer above. The encoder
    // allocates *out and returns its size.
    const size_t size = alpha >= 0 ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out)
                                   : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &out);
    // The encoded bytes are copied into the QByteArray before WebPFree releases libwebp's buffer.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

const uint8_t* Data(const QByteArray& bytes) { return reinterpret_cast<const uint8_t*>(bytes.constData()); }

// The 210-byte header for a 1 × 1 image, without and with alpha.
QByteArray GoldenHeader(bool alpha) {
    // QByteArray::fromHex skips the spaces inside these literals. Each header is 210 bytes, so the
    // pixel samples of a written file start at offset 210.
    const QByteArray opaque = QByteArray::fromHex(
        "49492a00080000000e00"
        "00010300010000000100000001010300010000000100000002010300030000 00c2000000"
        "03010300010000000100000006010300010000000200000011010400010000 00d2000000"
        "12010300010000000100000015010300010000000300000016010300010000 0001000000"
        "1701040001000000030000001a010500010000 00ca0000001b010500010000 00ca000000"
        "1c0103000100000001000000280103000100000002000000"
        "000000000100000001000000" "00000000" "0800080008000800" "4800000001000000");
    const QByteArray withAlpha = QByteArray::fromHex(
        "49492a00080000000f00"
        "00010300010000000100000001010300010000000100000002010300040000 00c2000000"
        "03010300010000000100000006010300010000000200000011010400010000 00d2000000"
        "12010300010000000100000015010300010000000400000016010300010000 0001000000"
        "1701040001000000040000001a010500010000 00ca0000001b010500010000 00ca000000"
        "1c0103000100000001000000280103000100000002000000"
        "520103000100000001000000" "00000000" "0800080008000800" "4800000001000000");
    return alpha ? withAlpha : opaque;
}

class WebPDecodingTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(WebPDecodingTest, WritesTheByteExactTIFF) {
    // size is the 210-byte header plus one pixel: 3 bytes opaque, 4 with alpha. entries is the
    // number of directory entries tiffdump lists, counted by their SHORT, LONG and RATIONAL types.
    struct Case {
        const char* name;
        int alpha;
        qsizetype size;
        QByteArray pixel;
        int entries;
    };
    // With alpha the samples are premultiplied: (10, 20, 30) at alpha 128 → (5, 10, 15).
    const std::vector<Case> cases = {{"opaque", -1, 213, QByteArray("\x0a\x14\x1e", 3), 14},
                                     {"alpha", 128, 214, QByteArray("\x05\x0a\x0f\x80", 4), 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray webp = MakeWebP(1, 1, c.alpha);
        const QString tiff = path(QStringLiteral("%1.tif").arg(c.name));
        WebPDecoderConfig config;
        // WebPInitDecoderConfig checks the library version and resets config; a false return means
        // it cannot be used.
        ASSERT_TRUE(WebPInitDecoderConfig(&config));
        FailureScope scope;
        // stderr is captured to show that a successful conversion prints nothing. The FailureScope
        // shows that no reason is recorded.
        testing::internal::CaptureStderr();
        // The temporary from toLocal8Bit lives until the end of the full expression, so the path
        // pointer stays valid for the whole call.
        const int result = DecodeWebPToTIFFFile(Data(webp), size_t(webp.size()), &config, tiff.toLocal8Bit().constData());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(err, "");  // success says nothing
        EXPECT_FALSE(scope.hasReason());
        const QByteArray written = testsupport::ReadFile(tiff);
        ASSERT_EQ(written.size(), c.size);
        // Comparing hex strings makes a mismatch print readable bytes instead of raw binary.
        EXPECT_EQ(written.left(210).toHex(), GoldenHeader(c.alpha >= 0).toHex());
        EXPECT_EQ(written.mid(210), c.pixel);
        const auto dump = testsupport::RunTool("tiffdump", {tiff});
        EXPECT_EQ(dump.out.count(") SHORT (3)") + dump.out.count(") LONG (4)") + dump.out.count(") RATIONAL (5)"), c.entries)
            << dump.out.toStdString();
        EXPECT_EQ(dump.out.contains("ExtraSamples (338) SHORT (3) 1<1>"), c.alpha >= 0);
    }
}

TEST_F(WebPDecodingTest, TheImageLayerReadsTheTIFF) {
    const QByteArray webp = MakeWebP(5, 3, 128);
    const QString tiff = path("layer.tif");
    WebPDecoderConfig config;
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    testing::internal::CaptureStderr();
    ASSERT_EQ(DecodeWebPToTIFFFile(Data(webp), size_t(webp.size()), &config, tiff.toLocal8Bit().constData()), 0);
    // Calling GetCapturedStderr ends the capture started above; its text is not checked in this
    // test.
    testing::internal::GetCapturedStderr();
    QString error;
    auto decoder = MakeTIFFCodec().open(ImageBytes::fromByteArray(testsupport::ReadFile(tiff)), &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    // The TIFF reader must read the resolution the adapter writes as 72 dpi.
    EXPECT_EQ(decoder->frameInfo(0).dpiX, 72);
    auto image = decoder->decodeFrame(0, &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->alpha, AlphaMode::Premultiplied);
    // Pixel (4, 2) is byte 4 * 4 of row 2, holding (14, 22, 30). Premultiplied at alpha 128, 14 *
    // 128 / 255 ≈ 7.03 → 7 and 22 * 128 / 255 ≈ 11.04 → 11.
    EXPECT_EQ(image->row(2)[4 * 4], 7);  // (14, 22, 30) at alpha 128, premultiplied
    EXPECT_EQ(image->row(2)[4 * 4 + 1], 11);
    EXPECT_EQ(image->row(2)[4 * 4 + 3], 128);
}

TEST_F(WebPDecodingTest, FailuresLeaveNoFile) {
    WebPDecoderConfig config;
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    const QByteArray notWebP = "GIF89a not a WebP file at all";
    const QString tiff = path("none.tif");
    // Data that is not WebP at all yields -234 and creates no output file.
    EXPECT_EQ(DecodeWebPToTIFFFile(Data(notWebP), size_t(notWebP.size()), &config, tiff.toLocal8Bit().constData()), -234);
    EXPECT_FALSE(QFile::exists(tiff));

    // A truncated file: the header parses, decoding fails, nothing is left.
    const QByteArray webp = MakeWebP(40, 40);
    // Dropping only the last 20 bytes keeps the header readable. The failure therefore comes from
    // decoding and returns kWebPDecodeOrWriteFailed rather than -234.
    const QByteArray truncated = webp.left(webp.size() - 20);
    EXPECT_EQ(DecodeWebPToTIFFFile(Data(truncated), size_t(truncated.size()), &config, tiff.toLocal8Bit().constData()),
              kWebPDecodeOrWriteFailed);
    EXPECT_FALSE(QFile::exists(tiff));

    // An animation of two different frames: the message, no file.
    testsupport::WriteFile(path("a.webp"), MakeWebP(4, 4));
    testsupport::WriteFile(path("b.webp"), MakeWebP(4, 4, 100));
    // The test needs the img2webp tool to be installed; it joins the two 4 × 4 pictures into a
    // two-frame animation.
    ASSERT_EQ(testsupport::RunTool("img2webp", {path("a.webp"), path("b.webp"), "-o", path("anim.webp")}).exitCode, 0);
    const QByteArray animated = testsupport::ReadFile(path("anim.webp"));
    {
        FailureScope scope;
        testing::internal::CaptureStderr();
        const int result =
            DecodeWebPToTIFFFile(Data(animated), size_t(animated.size()), &config, tiff.toLocal8Bit().constData());
        // An animation is refused quietly: the reason goes to the FailureScope, not to stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(scope.reason(), "animated WebP files are not supported");
        EXPECT_EQ(result, kWebPDecodeOrWriteFailed);
    }
    EXPECT_FALSE(QFile::exists(tiff));

    // An output that cannot be opened.
    {
        FailureScope scope;
        // The call does not create missing parent folders. The reason quotes the path and the
        // system's error for it.
        const QString unwritable = path("missing/folder/x.tif");
        EXPECT_EQ(DecodeWebPToTIFFFile(Data(webp), size_t(webp.size()), &config, unwritable.toLocal8Bit().constData()),
                  kWebPDecodeOrWriteFailed);
        EXPECT_EQ(scope.reason(), "cannot write " + unwritable + ": No such file or directory");
    }

    // No path: decode only.
    EXPECT_EQ(DecodeWebPToTIFFFile(Data(webp), size_t(webp.size()), &config, nullptr), 0);
}

TEST_F(WebPDecodingTest, DimensionsAndRGBA) {
    const QByteArray webp = MakeWebP(24, 16, 200);
    int width = -1, height = -1;
    // On success the function returns 0 and fills in both sizes from the header.
    EXPECT_EQ(GetWebPDimensions(Data(webp), size_t(webp.size()), &width, &height), 0);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    width = height = -1;
    // Ten bytes are too few for the header. The call returns -234 and leaves width untouched at
    // -1.
    EXPECT_EQ(GetWebPDimensions(Data(webp), 10, &width, &height), -234);
    EXPECT_EQ(width, -1);

    WebPDecoderConfig config;
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    ASSERT_EQ(DecodeWebPToRGBA(Data(webp), size_t(webp.size()), &config), 0);
    EXPECT_EQ(config.output.colorspace, MODE_RGBA);
    // This points at pixel (3, 2): row 2 through the stride, then column 3 at 4 bytes per pixel.
    // The pixel was (13, 22, 30) at alpha 200.
    const uint8_t* p = config.output.u.RGBA.rgba + 2 * config.output.u.RGBA.stride + 3 * 4;
    // Premultiplying would give 13 * 200 / 255 ≈ 10, so reading 13 shows the samples are straight.
    EXPECT_EQ(p[0], 13);  // straight, not premultiplied
    EXPECT_EQ(p[3], 200);
    WebPFreeDecBuffer(&config.output);
    // The config can be reused once its buffer is freed. Five bytes give the same -234 as the
    // short dimension query.
    EXPECT_EQ(DecodeWebPToRGBA(Data(webp), 5, &config), -234);
}

// Decodes the test picture into a buffer of the given colour space.
struct Decoded {
    // config is public so tests can pass &config.output straight to SaveDecodedPicture.
    WebPDecoderConfig config;
    explicit Decoded(WEBP_CSP_MODE mode, int width = 3, int height = 2, int alpha = 255) {
        const QByteArray webp = MakeWebP(width, height, alpha);
        // The requested colour space must be set after the init call, which resets the config, and
        // before WebPDecode.
        WebPInitDecoderConfig(&config);
        config.output.colorspace = mode;
        // ok records only whether decoding returned VP8_STATUS_OK. The default is a 3 × 2 picture
        // with alpha 255, so it is encoded through the RGBA path.
        ok = WebPDecode(Data(webp), size_t(webp.size()), &config) == VP8_STATUS_OK;
    }
    // The output buffer is freed whenever the object leaves scope, including when an ASSERT
    // returns early from inside a test loop.
    ~Decoded() { WebPFreeDecBuffer(&config.output); }
    bool ok = false;
};

TEST_F(WebPDecodingTest, SavesEveryFormat) {
    // Each case pairs a decoder colour space with a writer format, plus the header bytes and total
    // size that file must have.
    struct Case {
        const char* name;
        WEBP_CSP_MODE mode;
        DecodedPictureFormat format;
        QByteArray start;  // the file's first bytes
        qsizetype size;    // -1: not checked
    };
    // PAM: a 65-character header plus 3 * 2 * 4 samples. PPM: an 11-byte header plus 3 * 2 * 3.
    // Each BMP row of three pixels takes 12 bytes: 9 bytes padded to 12 at 24 bits, and exactly 12
    // at 32 bits. Raw YUV is 6 luma bytes plus 2 each of U and V, as chroma is (3 + 1) / 2 by (2 +
    // 1) / 2.
    const std::vector<Case> cases = {
        {"png", MODE_RGBA, kDecodedPNG, QByteArray("\x89PNG", 4), -1},
        {"pam", MODE_RGBA, kDecodedPAM, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 65 + 24},
        {"ppm", MODE_RGB, kDecodedPPM, "P6\n3 2\n255\n", 11 + 18},
        // Odd width 3 → PGM width 4; height 2 + uv 1 + alpha 2.
        {"pgm", MODE_YUVA, kDecodedPGM, "P5\n4 5\n255\n", 11 + 20},
        {"bmp24", MODE_BGR, kDecodedBMP, "BM", 12 * 2 + 54},
        {"bmp32", MODE_BGRA, kDecodedBMP, "BM", 12 * 2 + 54},
        {"tiff", MODE_RGB, kDecodedTIFF, "II*", 210 + 18},
        {"yuv", MODE_YUV, kDecodedRawYUV, {}, 6 + 2 + 2},
        {"alpha", MODE_YUVA, kDecodedAlphaPlane, "P5\n3 2\n255\n", 11 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded(c.mode);
        ASSERT_TRUE(decoded.ok);
        const QString file = path(c.name);
        testing::internal::CaptureStderr();
        // SaveDecodedPicture reports success with 1, unlike the decoding functions, which return
        // 0.
        EXPECT_EQ(SaveDecodedPicture(&decoded.config.output, c.format, file.toLocal8Bit().constData()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const QByteArray written = testsupport::ReadFile(file);
        // The raw YUV case has an empty start, so only its size is checked.
        EXPECT_TRUE(written.startsWith(c.start));
        if (c.size >= 0) {
            EXPECT_EQ(written.size(), c.size);
        }
    }
    // BMP rows are stored top first: the first pixel of the file is the top-left one, as B, G, R.
    EXPECT_EQ(testsupport::ReadFile(path("bmp24")).mid(54, 3), QByteArray("\x1e\x14\x0a", 3));
    // The PNG is valid and holds the picture.
    EXPECT_EQ(testsupport::RunTool("pngcheck", {path("png")}).exitCode, 0);
    // A null error pointer is passed because the ASSERTs below already stop the test if opening or
    // decoding fails.
    auto png = MakePNGCodec().open(ImageBytes::fromByteArray(testsupport::ReadFile(path("png"))), nullptr);
    ASSERT_TRUE(png);
    auto image = png->decodeFrame(0, nullptr);
    ASSERT_TRUE(image);
    // Pixel (2, 1) is byte 2 * 4 of row 1. It was encoded as (10 + 2, 20 + 1, 30), so red 12 and
    // green 21.
    EXPECT_EQ(image->row(1)[2 * 4], 12);
    EXPECT_EQ(image->row(1)[2 * 4 + 1], 21);
}

TEST_F(WebPDecodingTest, RefusesUnknownFormatsAndMismatchedBuffers) {
    // MODE_rgbA is libwebp's premultiplied RGBA mode, which the "png from premultiplied" case
    // needs.
    Decoded rgb(MODE_RGB);
    Decoded yuv(MODE_YUV);
    Decoded rgba(MODE_rgbA);
    struct Case {
        const char* name;
        const WebPDecBuffer* buffer;
        uint32_t format;
    };
    const std::vector<Case> cases = {
        {"format 8", &rgb.config.output, 8},      {"format 9", &rgb.config.output, 9},
        {"png from yuv", &yuv.config.output, 0},  {"pam from rgb", &rgb.config.output, 1},
        {"bmp from rgb", &rgb.config.output, 4},  {"pgm from rgb", &rgb.config.output, 3},
        {"alpha from yuv", &yuv.config.output, 7}, {"png from premultiplied", &rgba.config.output, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("refused");
        // A refusal returns 0, and no file appears, so the buffer and format are checked before
        // the output is opened.
        EXPECT_EQ(SaveDecodedPicture(c.buffer, DecodedPictureFormat(c.format), file.toLocal8Bit().constData()), 0);
        EXPECT_FALSE(QFile::exists(file));
    }
}

}  // namespace
