// OpenEXR reading: small uncompressed scan-line files written by the test itself (the layout is simple and
// an independent writer checks the reader), linear float output, the sRGB helper, and hostile headers.
#include <gtest/gtest.h>

#include <QtEndian>
#include <cmath>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "CodecsExtra.h"
#include "ExtraCodecTestUtil.h"
#include "ImageProperties.h"

using extracodec::Decode;
using extracodec::Open;
using extracodec::MakeEXR;
using extracodec::Sample;

TEST(OpenEXR, ReadsLinearFloatWithPremultipliedAlpha) {
    // 3 × 2 pixels in a data window starting at (2, 5); values exact in half precision.
    const std::vector<float> r = {0, 0.25f, 0.5f, 1, 2, 0.125f}, g = {1, 0.5f, 0.25f, 0, 0.75f, 0.0625f},
                             b = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, a = {1, 0.5f, 0.25f, 1, 1, 0};
    const QByteArray file = MakeEXR(3, 2, {{"R", r}, {"G", g}, {"B", b}, {"A", a}}, 2, 5);
    // The bytes are wrapped with no file name, so the registry has to pick the codec from the
    // content alone.
    const ImageCodec* chosen = ImageCodecRegistry::instance().codecFor(*ImageBytes::fromByteArray(file));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "openexr");
    // Opening the same bytes through the codec picked by name must give a decoder whose frame info
    // and pixels match what MakeEXR was given.
    auto decoder = Open("openexr", file);
    ASSERT_TRUE(decoder);
    // The data window starts at (2, 5), but only its size, 3 × 2, is reported, so the window
    // origin must not leak into width or height.
    const ImageFrameInfo info = decoder->frameInfo(0);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.dpiX, 72);
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_TRUE(info.properties.value(ImageProperty::Linear).toBool());
    EXPECT_TRUE(info.properties.value(ImageProperty::IsFloat).toBool());
    QString error;
    auto image = decoder->decodeFrame(0, &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->sampleType, SampleType::Float32);
    // Colour samples come back exactly as written even where alpha is below 1, so the stored
    // values are taken as already premultiplied and are not scaled again.
    EXPECT_EQ(image->alpha, AlphaMode::Premultiplied);
    // Pixel i is read at x = i % 3, y = i / 3, the same row-major order as the vectors; for
    // example r[4] = 2 is pixel (1, 1).
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        EXPECT_EQ(Sample(*image, x, y, 0), r[size_t(i)]) << i;  // 2.0 stays: highlights are kept
        EXPECT_EQ(Sample(*image, x, y, 1), g[size_t(i)]) << i;
        EXPECT_EQ(Sample(*image, x, y, 2), b[size_t(i)]) << i;
        EXPECT_EQ(Sample(*image, x, y, 3), a[size_t(i)]) << i;
    }

    // The helper for 8/16-bit consumers: un-premultiplied, clamped, sRGB-encoded, straight alpha.
    auto encoded = LinearFloatToSRGB16(*image);
    // The helper gives 16-bit samples with straight alpha, so the checks below are on the 0 to
    // 65535 scale.
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->sampleType, SampleType::UInt16);
    EXPECT_EQ(encoded->alpha, AlphaMode::Straight);
    // Above the linear segment, sRGB encodes v as 1.055·v^(1/2.4) − 0.055; for v = 0.5 that is
    // about 0.735, or roughly 48190 of 65535.
    const double srgbHalf = 1.055 * std::pow(0.5, 1 / 2.4) - 0.055;  // linear 0.5 in sRGB
    // Pixel (1, 0) stores red 0.25 with alpha 0.5; un-premultiplying gives 0.5, which is then
    // encoded as computed above.
    EXPECT_NEAR(Sample(*encoded, 1, 0, 0), srgbHalf * 65535, 1);      // 0.25 / alpha 0.5
    // Alpha 0.5 scales to 32767.5, so either neighbouring integer passes with a tolerance of one.
    EXPECT_NEAR(Sample(*encoded, 1, 0, 3), 32768, 1);
    EXPECT_EQ(Sample(*encoded, 0, 0, 1), 65535);
    // Pixel (1, 1) holds red 2.0, which becomes 1.0 before encoding and so reaches the top value.
    EXPECT_EQ(Sample(*encoded, 1, 1, 0), 65535);  // 2.0 clamps
    // Pixel (2, 1) was written with alpha 0, which stays 0 as straight alpha.
    EXPECT_EQ(Sample(*encoded, 2, 1, 3), 0);
}

// Without an A channel there is no alpha; a file holding only Y still gives an RGB image, with Y
// in all three colour channels.
TEST(OpenEXR, RGBAndLuminanceFilesHaveNoAlpha) {
    const std::vector<float> v = {0, 0.5f, 1, 0.25f};
    const struct {
        const char* name;
        std::map<std::string, std::vector<float>> channels;
    } cases[] = {
        {"RGB", {{"R", v}, {"G", v}, {"B", v}}},
        {"luminance only", {{"Y", v}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        auto image = Decode("openexr", MakeEXR(2, 2, test.channels), &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->alpha, AlphaMode::None);
        EXPECT_EQ(image->model, PixelModel::RGB);
        // Each of R, G and B, including those of the Y-only file, must match the stored value
        // within 1e-3.
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(Sample(*image, i % 2, i / 2, c), v[size_t(i)], 1e-3) << i << c;
    }
}

TEST(OpenEXR, BrokenAndOversizedInputsFail) {
    const std::vector<float> v(16, 0.5f);
    const QByteArray good = MakeEXR(4, 4, {{"R", v}, {"G", v}, {"B", v}});
    // The undamaged file must decode first, so each failure below comes from the damage and not
    // from the writer.
    ASSERT_TRUE(Decode("openexr", good));
    QByteArray scrambledHeader = good;
    // Every third byte from offset 8 to 59 is overwritten with 0xA5, spoiling header bytes after
    // the four magic bytes.
    for (qsizetype i = 8; i < 60; i += 3) scrambledHeader[i] = char(0xA5);
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"magic only", QByteArray("\x76\x2F\x31\x01", 4)},
        {"truncated in the pixels", good.left(good.size() - 20)},
        {"truncated in the header", good.left(120)},
        {"scrambled header", scrambledHeader},
        // Declared sizes far beyond what the few bytes hold; refused before any pixel buffer is made.
        {"65535 x 65535", MakeEXR(1, 1, {{"R", {0}}}, 0, 0, 65535, 65535)},
        {"2^30 rows", MakeEXR(1, 1, {{"R", {0}}}, 0, 0, 1, 1 << 30)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        // Each case must fail and also set a non-empty error message.
        EXPECT_FALSE(Decode("openexr", test.data, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(OpenEXR, DecodesOnSeveralThreadsAtOnce) {
    // The library's settings are process-wide and made on first use; decoders share nothing else.
    std::vector<float> v(64 * 64);
    // Each row is the ramp x / 64 for x = 0 to 63, so x = 32 holds exactly 0.5 in every row and
    // channel.
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i % 64) / 64;
    const QByteArray file = MakeEXR(64, 64, {{"R", v}, {"G", v}, {"B", v}});
    // Sized before any thread starts, so the references the threads hold stay valid; each thread
    // writes only its own element.
    std::vector<std::optional<RasterImage>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) threads.emplace_back([&] { result = Decode("openexr", file); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        // Every thread must produce byte-identical pixels to the first one.
        EXPECT_EQ(result->pixels, results[0]->pixels);
        EXPECT_EQ(Sample(*result, 32, 10, 1), 0.5);
    }
}
