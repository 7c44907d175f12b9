// The colour module: the device formulas colour by colour, whole images through every conversion with and
// without transparency and at every sample depth, colour-managed conversions checked against lcms2 itself
// (profiles made in the test), and conversions run on several threads at once.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QFile>
#include <cstring>
#include <thread>
#include <vector>

#include "ColorConversion.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Fixtures

RasterImage Make(int width, int height, PixelModel model, AlphaMode alpha, const std::vector<int>& samples,
                 SampleType type = SampleType::UInt8) {
    // Builds an image from samples given on the 0..255 scale in channel order, converting each to
    // the requested sample type: UInt16 multiplies by 257 so 255 becomes 65535 exactly, Float32
    // divides by 255 so 128 becomes about 0.502.
    std::optional<RasterImage> image = RasterImage::Allocate(width, height, model, type, alpha);
    EXPECT_TRUE(image.has_value());
    // The samples must cover every channel of every pixel, alpha included: a 4 by 1 RGBA image
    // takes 16.
    EXPECT_EQ(samples.size(), size_t(width) * height * image->channels());
    for (size_t i = 0; i < samples.size(); ++i) {
        uchar* p = reinterpret_cast<uchar*>(image->pixels.data()) + i * image->bytesPerSample();
        if (type == SampleType::UInt8) {
            *p = uchar(samples[i]);
        } else if (type == SampleType::UInt16) {
            const quint16 v = quint16(samples[i] * 257);
            std::memcpy(p, &v, 2);
        } else {
            const float v = static_cast<float>(samples[i]) / 255.0f;  // 0..255: exact in a float
            std::memcpy(p, &v, 4);
        }
    }
    return *image;
}

// Reads an image back onto the 0..255 scale row by row through row(y): 16-bit values are divided
// by 257 and floats multiplied by 255, both rounded, so Samples(Make(...)) gives back the samples
// it was made from.
std::vector<int> Samples(const RasterImage& image) {
    std::vector<int> out;
    for (int y = 0; y < image.height; ++y) {
        const uchar* row = image.row(y);
        for (int i = 0; i < image.width * image.channels(); ++i) {
            const uchar* p = row + i * image.bytesPerSample();
            if (image.sampleType == SampleType::UInt8) {
                out.push_back(*p);
            } else if (image.sampleType == SampleType::UInt16) {
                quint16 v;
                std::memcpy(&v, p, 2);
                out.push_back(int(std::lround(v / 257.0)));
            } else {
                float v;
                std::memcpy(&v, p, 4);
                out.push_back(int(std::lround(v * 255.0)));
            }
        }
    }
    return out;
}

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance) {
    // Sizes are asserted first so the loop never reads past the shorter vector; each sample may
    // differ by up to tolerance, and a failure names its index.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

// Takes ownership of the profile and closes it; lcms2 is called twice, first with no buffer to
// learn the size, then to write into a buffer of exactly that size.
QByteArray SaveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    QByteArray bytes(qsizetype(size), '\0');
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray SRGBProfile() {
    return SaveProfile(cmsCreate_sRGBProfile());
}

// A grey profile with linear light: its mid grey is lighter than sRGB's.
QByteArray LinearGrayProfile() {
    // The gamma 1.0 curve is freed only after SaveProfile has saved and closed the profile built
    // from it.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    QByteArray bytes = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

// sRGB 8-bit colours to Lab doubles with lcms2 directly: the reference for the Lab conversions.
std::vector<cmsCIELab> ToLab(const std::vector<std::array<uchar, 3>>& colours) {
    // Relative colorimetric transform from 8-bit sRGB to Lab doubles; the transform and both
    // profiles are released before returning.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<cmsCIELab> out(colours.size());
    cmsDoTransform(t, colours.data(), out.data(), cmsUInt32Number(colours.size()));
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return out;
}

// White, black, the three primaries, mid grey and two mixed colours, used both as reference inputs
// and as expected sRGB results.
const std::vector<std::array<uchar, 3>> kColours = {
    {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {200, 120, 40}, {10, 90, 220}};

// ---------------------------------------------------------------------------------------------------------
// Formulas

TEST(ColorFormulas, RGBToDeviceCMYKAndBack) {
    // The expected inks fit k = 1 − max(r, g, b) and each ink = (1 − channel − k) / (1 − k): for
    // (0.2, 0.4, 0.8), k = 0.2, c = 0.6 / 0.8 = 0.75, m = 0.4 / 0.8 = 0.5, y = 0. Black takes k =
    // 1 with no coloured ink.
    const struct {
        double r, g, b;
        DeviceCMYKValue cmyk;
    } cases[] = {
        {1, 1, 1, {0, 0, 0, 0}},         {0, 0, 0, {0, 0, 0, 1}},       {1, 0, 0, {0, 1, 1, 0}},
        {0.5, 0.5, 0.5, {0, 0, 0, 0.5}}, {0.2, 0.4, 0.8, {0.75, 0.5, 0, 0.2}}, {0, 1, 1, {1, 0, 0, 0}},
        {1.5, -1, 0, {0, 1, 1, 0}},  // clamped
    };
    for (const auto& c : cases) {
        const DeviceCMYKValue v = DeviceCMYKFromRGB(c.r, c.g, c.b);
        EXPECT_NEAR(v.c, c.cmyk.c, 1e-12) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(v.m, c.cmyk.m, 1e-12);
        EXPECT_NEAR(v.y, c.cmyk.y, 1e-12);
        EXPECT_NEAR(v.k, c.cmyk.k, 1e-12);
        // The naive inverse takes every formula result back to the (clamped) RGB.
        const RGBValue back = RGBFromDeviceCMYK(v.c, v.m, v.y, v.k);
        EXPECT_NEAR(back.r, std::clamp(c.r, 0.0, 1.0), 1e-12);
        EXPECT_NEAR(back.g, std::clamp(c.g, 0.0, 1.0), 1e-12);
        EXPECT_NEAR(back.b, std::clamp(c.b, 0.0, 1.0), 1e-12);
    }
}

TEST(ColorFormulas, GrayIsRec601LumaAndBecomesBlackInkOnly) {
    EXPECT_NEAR(DeviceGrayFromRGB(1, 0, 0), 0.299, 1e-12);
    EXPECT_NEAR(DeviceGrayFromRGB(0, 1, 0), 0.587, 1e-12);
    EXPECT_NEAR(DeviceGrayFromRGB(0, 0, 1), 0.114, 1e-12);
    EXPECT_NEAR(DeviceGrayFromRGB(1, 1, 1), 1.0, 1e-12);
    // Grey becomes black ink alone: 0.25 grey needs k = 1 − 0.25 = 0.75.
    const DeviceCMYKValue k = DeviceCMYKFromGray(0.25);
    EXPECT_EQ(k.c, 0.0);
    EXPECT_EQ(k.m, 0.0);
    EXPECT_EQ(k.y, 0.0);
    EXPECT_DOUBLE_EQ(k.k, 0.75);
    // Full cyan at half black gives red (1 − 1)(1 − 0.5) = 0 and green (1 − 0)(1 − 0.5) = 0.5.
    const RGBValue cyan = RGBFromDeviceCMYK(1, 0, 0, 0.5);
    EXPECT_DOUBLE_EQ(cyan.r, 0.0);
    EXPECT_DOUBLE_EQ(cyan.g, 0.5);
}

// ---------------------------------------------------------------------------------------------------------
// Images through the device conversions

// Four RGBA pixels: opaque red, half-transparent black, fully transparent blue, opaque white.
const std::vector<int> kRGBA = {255, 0, 0, 255, 0, 0, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};

TEST(ColorImages, DeviceConversionsFlattenTransparencyOntoWhite) {
    const RasterImage rgba = Make(4, 1, PixelModel::RGB, AlphaMode::Straight, kRGBA);
    // Half-transparent black over white gives 255 × (1 − 128/255) = 127, which as CMYK is k = 255
    // − 127 = 128, and red's luma is 0.299 × 255 ≈ 76. With alpha kept ("cmyk+alpha") nothing is
    // flattened: the black keeps full k with alpha 128 and the transparent blue keeps its cyan and
    // magenta with alpha 0.
    const struct {
        const char* name;
        std::optional<RasterImage> result;
        PixelModel model;
        std::vector<int> expected;
    } cases[] = {
        {"grey", ConvertToDeviceGray(rgba), PixelModel::Gray, {76, 127, 255, 255}},
        {"cmyk", ConvertToDeviceCMYK(rgba), PixelModel::CMYK, {0, 255, 255, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cmyk+alpha", ConvertToDeviceCMYK(rgba, true), PixelModel::CMYK,
         {0, 255, 255, 0, 255, 0, 0, 0, 255, 128, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255}},
        {"flattened", FlattenOntoWhite(rgba), PixelModel::RGB,
         {255, 0, 0, 127, 127, 127, 255, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops this case before an empty result is dereferenced.
        ASSERT_TRUE(c.result.has_value());
        EXPECT_EQ(c.result->model, c.model);
        EXPECT_EQ(c.result->sampleType, SampleType::UInt8);
        // One level of tolerance absorbs rounding between the different paths.
        ExpectNear(Samples(*c.result), c.expected, 1);
    }
}

TEST(ColorImages, PremultipliedAndDeeperSourcesGiveTheSameDeviceValues) {
    // The kRGBA pixels premultiplied, and the same straight pixels at 16 bits and as floats.
    const std::vector<int> premultiplied = {255, 0, 0, 255, 0, 0, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255};
    // Premultiplying turns the fully transparent blue into 0, 0, 0, 0, yet it still flattens onto
    // white, so all three sources must give the same device values as the straight 8-bit image.
    const RasterImage sources[] = {
        Make(4, 1, PixelModel::RGB, AlphaMode::Premultiplied, premultiplied),
        Make(4, 1, PixelModel::RGB, AlphaMode::Straight, kRGBA, SampleType::UInt16),
        Make(4, 1, PixelModel::RGB, AlphaMode::Straight, kRGBA, SampleType::Float32),
    };
    for (const RasterImage& source : sources) {
        ExpectNear(Samples(*ConvertToDeviceGray(source)), {76, 127, 255, 255}, 1);
        ExpectNear(Samples(*ConvertToDeviceCMYK(source)), {0, 255, 255, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0}, 1);
    }
    // Deeper results on request, for sources kept in their own depth.
    const std::optional<RasterImage> gray16 = ConvertToDeviceGray(sources[1], SampleType::UInt16);
    EXPECT_EQ(gray16->sampleType, SampleType::UInt16);
    ExpectNear(Samples(*gray16), {76, 127, 255, 255}, 1);
    // For CMYK the keep-alpha flag comes before the sample type; the float result is compared on
    // the 0..255 scale through Samples.
    const std::optional<RasterImage> cmykFloat = ConvertToDeviceCMYK(sources[2], true, SampleType::Float32);
    EXPECT_EQ(cmykFloat->sampleType, SampleType::Float32);
    ExpectNear(Samples(*cmykFloat), {0, 255, 255, 0, 255, 0, 0, 0, 255, 128, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255}, 1);
    // Flattening keeps the sample type.
    EXPECT_EQ(FlattenOntoWhite(sources[1])->sampleType, SampleType::UInt16);
    ExpectNear(Samples(*FlattenOntoWhite(sources[2])), {255, 0, 0, 127, 127, 127, 255, 255, 255, 255, 255, 255}, 1);
    // The 8-bit premultiplied road (a drawn canvas) gives the same values exactly.
    EXPECT_EQ(Samples(*FlattenOntoWhite(sources[0])),
              (std::vector<int>{255, 0, 0, 127, 127, 127, 255, 255, 255, 255, 255, 255}));
}

TEST(ColorImages, DrawnCanvasesGiveWhatTheGeneralConversionGives) {
    // Premultiplied 8-bit RGBA as a canvas holds it, over a spread of colours and coverages; the very same
    // colours, straight and exact as floats, go through the general conversion.
    std::vector<int> premultiplied;
    // One row of 256 straight-alpha float pixels, written directly through row(0) as R, G, B, A.
    RasterImage general = *RasterImage::Allocate(256, 1, PixelModel::RGB, SampleType::Float32, AlphaMode::Straight);
    auto* exact = reinterpret_cast<float*>(general.row(0));
    for (int i = 0; i < 256; ++i) {
        // The multipliers 37, 53, 101 and 197 are odd, so each is a permutation modulo 256: over
        // the 256 pixels the alpha and every colour channel take each value 0..255 exactly once.
        const int a = (i * 37) % 256;
        for (int c : {(i * 53) % 256, (i * 101) % 256, (i * 197) % 256}) {
            // Integer division truncates as an 8-bit premultiplied canvas does: c = 53, a = 37
            // stores 1961 / 255 = 7. The float pixel gets 7 / 37, the straight colour the canvas
            // actually holds rather than the original 53; a = 0 gives 0 instead of dividing by
            // zero.
            premultiplied.push_back(c * a / 255);
            *exact++ = a == 0 ? 0.0f : float(c * a / 255) / float(a);
        }
        premultiplied.push_back(a);
        *exact++ = float(a) / 255.0f;
    }
    const RasterImage canvas = Make(256, 1, PixelModel::RGB, AlphaMode::Premultiplied, premultiplied);
    // Both sides go through Samples, so they are compared on the same 0..255 scale with tolerance
    // 1.
    ExpectNear(Samples(*ConvertToDeviceGray(canvas)), Samples(*ConvertToDeviceGray(general)), 1);
    ExpectNear(Samples(*ConvertToDeviceCMYK(canvas)), Samples(*ConvertToDeviceCMYK(general)), 1);
}

TEST(ColorImages, GrayAndCMYKSourcesKeepTheirNature) {
    const RasterImage gray = Make(3, 1, PixelModel::Gray, AlphaMode::None, {0, 100, 255});
    // Grey becomes black ink alone, k = 255 − grey: 0 gives 255, 100 gives 155 and 255 gives 0,
    // with no tolerance.
    ExpectNear(Samples(*ConvertToDeviceCMYK(gray)), {0, 0, 0, 255, 0, 0, 0, 155, 0, 0, 0, 0}, 0);
    ExpectNear(Samples(*ConvertToDeviceGray(gray)), {0, 100, 255}, 0);
    ExpectNear(Samples(*ConvertToSRGB(gray)), {0, 0, 0, 100, 100, 100, 255, 255, 255}, 0);

    // CMYK inks survive a device CMYK conversion (no trip through RGB that would lose the black plate);
    // transparency scales them towards no ink.
    const RasterImage cmyk =
        Make(2, 1, PixelModel::CMYK, AlphaMode::Straight, {10, 20, 30, 200, 255, 0, 0, 0, 255, 0});
    // Two CMYK pixels with straight alpha, five samples each: inks (10, 20, 30, 200) fully opaque,
    // then full black fully transparent. Without kept alpha the transparent pixel becomes no ink
    // at all; with it, both pass through unchanged.
    ExpectNear(Samples(*ConvertToDeviceCMYK(cmyk)), {10, 20, 30, 200, 0, 0, 0, 0}, 0);
    ExpectNear(Samples(*ConvertToDeviceCMYK(cmyk, true)), {10, 20, 30, 200, 255, 0, 0, 0, 255, 0}, 0);
    // Untagged CMYK to RGB: the naive inverse; alpha stays.
    ExpectNear(Samples(*ConvertToSRGB(cmyk)), {53, 51, 49, 255, 0, 0, 0, 0}, 1);
    // Through the naive inverse the first pixel is red 245 × 55 / 255 ≈ 52.8, green ≈ 50.7 and
    // blue ≈ 48.5, whose luma 0.299 × 52.8 + 0.587 × 50.7 + 0.114 × 48.5 ≈ 51; the transparent
    // black flattens onto white, 255.
    ExpectNear(Samples(*ConvertToDeviceGray(cmyk)), {51, 255}, 1);

    // A default-constructed image has no pixels and yields no result.
    EXPECT_FALSE(ConvertToDeviceGray(RasterImage()).has_value());
    EXPECT_FALSE(ConvertToSRGB(RasterImage()).has_value());
}

// ---------------------------------------------------------------------------------------------------------
// Colour-managed conversions

TEST(ColorManaged, AnSRGBTaggedImageRoundTripsUnchanged) {
    // Every colour gets alpha 200, so alpha must also pass through the sRGB-to-sRGB conversion
    // unchanged.
    std::vector<int> samples;
    for (const auto& c : kColours) samples.insert(samples.end(), {c[0], c[1], c[2], 200});
    for (SampleType type : {SampleType::UInt8, SampleType::UInt16, SampleType::Float32}) {
        RasterImage image = Make(int(kColours.size()), 1, PixelModel::RGB, AlphaMode::Straight, samples, type);
        image.iccProfile = SRGBProfile();
        const std::optional<RasterImage> out = ConvertToSRGB(image);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->sampleType, type);
        EXPECT_EQ(out->alpha, AlphaMode::Straight);
        // The result is plain sRGB pixels and carries no profile of its own.
        EXPECT_TRUE(out->iccProfile.isEmpty());
        ExpectNear(Samples(*out), samples, 1);
    }
}

TEST(ColorManaged, TaggedPixelsAreConvertedAndUnusableTagsIgnored) {
    // Linear-light mid grey is sRGB 188: the tag is honoured, by every conversion.
    RasterImage gray = Make(2, 1, PixelModel::Gray, AlphaMode::None, {128, 255});
    gray.iccProfile = LinearGrayProfile();
    // Tracing 128: linear 0.502 encodes as 1.055 × 0.502^(1/2.4) − 0.055 ≈ 0.737, which is 188 on
    // the 0..255 scale; tolerance 2 allows for the profile's rounding.
    ExpectNear(Samples(*ConvertToSRGB(gray)), {188, 188, 188, 255, 255, 255}, 2);
    ExpectNear(Samples(*ConvertToDeviceGray(gray)), {188, 255}, 2);
    // Device CMYK of that 188 grey is black ink k = 255 − 188 = 67.
    ExpectNear(Samples(*ConvertToDeviceCMYK(gray)), {0, 0, 0, 67, 0, 0, 0, 0}, 2);

    // A profile of another colour space, or bytes that are no profile: the pixels count as untagged.
    for (const QByteArray& tag : {LinearGrayProfile(), QByteArray("not a profile")}) {
        // The grey profile does not match an RGB image, and "not a profile" is no profile at all;
        // either way the pixels must come out exactly as given.
        RasterImage rgb = Make(1, 1, PixelModel::RGB, AlphaMode::None, {10, 20, 30});
        rgb.iccProfile = tag;
        ExpectNear(Samples(*ConvertToSRGB(rgb)), {10, 20, 30}, 0);
    }
}

TEST(ColorManaged, CMYKWithAProfileGoesThroughTheProfile) {
    // Reads a CMYK profile from a fixed system path and skips the test where that file is absent.
    QFile file("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no CMYK profile installed";
    // Three pixels: no ink, magenta plus yellow, and cyan alone; the checks below read red and
    // green of the second and third results.
    RasterImage cmyk = Make(3, 1, PixelModel::CMYK, AlphaMode::None, {0, 0, 0, 0, 0, 255, 255, 0, 255, 0, 0, 0});
    cmyk.iccProfile = file.readAll();
    const std::vector<int> rgb = Samples(*ConvertToSRGB(cmyk));
    EXPECT_GT(rgb[0], 240);  // paper white
    EXPECT_GT(rgb[3], 190);  // press red
    EXPECT_LT(rgb[4], 80);
    EXPECT_LT(rgb[6], 60);  // press cyan is far from the naive inverse's (0, 255, 255)
    // The naive inverse would give cyan a green of 255.
    EXPECT_LT(rgb[7], 230);
}

TEST(ColorManaged, LabRoundTripsThroughLcms) {
    const std::vector<cmsCIELab> lab = ToLab(kColours);
    const int n = int(kColours.size());
    std::vector<int> expected;
    for (const auto& c : kColours) expected.insert(expected.end(), {c[0], c[1], c[2]});

    // The three encodings, built from lcms2's own Lab values.
    std::vector<uchar> lab8;
    std::vector<quint16> lab16;
    std::vector<float> labFloat;
    // Three encodings: 8-bit scales L from 0..100 to 0..255 and offsets a and b by 128, 16-bit
    // uses lcms2's own encoder, and floats keep L, a, b raw and add an alpha of 0.5.
    for (const cmsCIELab& v : lab) {
        lab8.insert(lab8.end(), {uchar(std::lround(v.L * 255 / 100)), uchar(std::lround(v.a + 128)),
                                 uchar(std::lround(v.b + 128))});
        cmsUInt16Number encoded[3];
        cmsFloat2LabEncoded(encoded, &v);
        lab16.insert(lab16.end(), {encoded[0], encoded[1], encoded[2]});
        labFloat.insert(labFloat.end(), {float(v.L), float(v.a), float(v.b), 0.5f});
    }
    // Row strides in bytes: 3 per pixel for 8-bit, 6 for 16-bit, 16 for the four floats.
    const auto out8 = ConvertLabToSRGB(n, 1, lab8.data(), n * 3, LabEncoding::Lab8);
    const auto out16 = ConvertLabToSRGB(n, 1, reinterpret_cast<const uchar*>(lab16.data()), n * 6,
                                        LabEncoding::Lab16);
    const auto outFloat = ConvertLabToSRGB(n, 1, reinterpret_cast<const uchar*>(labFloat.data()), n * 16,
                                           LabEncoding::Float, true);
    // Stops before any empty result is dereferenced.
    ASSERT_TRUE(out8 && out16 && outFloat);
    EXPECT_EQ(out8->sampleType, SampleType::UInt8);
    EXPECT_EQ(out16->sampleType, SampleType::UInt16);
    EXPECT_EQ(outFloat->alpha, AlphaMode::Straight);
    ExpectNear(Samples(*out8), expected, 10);  // 8-bit Lab steps by one unit of a and b: near the gamut edge a
                                               // step moves a dark channel by several levels
    ExpectNear(Samples(*out16), expected, 1);
    std::vector<int> withAlpha;
    for (const auto& c : kColours) withAlpha.insert(withAlpha.end(), {c[0], c[1], c[2], 128});
    // The float alpha of 0.5 reads back as lround(127.5) = 128.
    ExpectNear(Samples(*outFloat), withAlpha, 1);

    for (size_t i = 0; i < lab.size(); ++i) {
        // The single-colour form returns channels on 0..1, scaled by 255 to compare with the 8-bit
        // reference colours.
        const std::optional<RGBValue> one = LabToSRGB(lab[i].L, lab[i].a, lab[i].b);
        ASSERT_TRUE(one.has_value());
        EXPECT_NEAR(one->r * 255, kColours[i][0], 1);
        EXPECT_NEAR(one->g * 255, kColours[i][1], 1);
        EXPECT_NEAR(one->b * 255, kColours[i][2], 1);
    }
    // A D65 white point: its own white is still white.
    const std::optional<RGBValue> white = LabToSRGB(100, 0, 0, std::array<double, 3>{0.9505, 1.0, 1.089});
    ASSERT_TRUE(white.has_value());
    EXPECT_GT(white->b, 0.98);
    EXPECT_GT(white->r, 0.98);

    // A stride one byte short of a row, and a width of 0, both give no result.
    EXPECT_FALSE(ConvertLabToSRGB(n, 1, lab8.data(), n * 3 - 1, LabEncoding::Lab8).has_value()) << "short rows";
    EXPECT_FALSE(ConvertLabToSRGB(0, 1, lab8.data(), 0, LabEncoding::Lab8).has_value());
}

TEST(ColorManaged, ConversionsRunOnSeveralThreadsAtOnce) {
    // A larger tagged image and Lab data, converted on eight threads together, must give the single-thread
    // results every time.
    std::vector<int> samples;
    // 4096 pixels whose channels are spread by the multipliers 1, 7 and 13.
    for (int i = 0; i < 64 * 64; ++i) samples.insert(samples.end(), {i % 256, (i * 7) % 256, (i * 13) % 256});
    RasterImage tagged = Make(64, 64, PixelModel::RGB, AlphaMode::None, samples);
    tagged.iccProfile = SRGBProfile();
    RasterImage gray = Make(64, 64, PixelModel::Gray, AlphaMode::None, std::vector<int>(64 * 64, 90));
    gray.iccProfile = LinearGrayProfile();
    std::vector<uchar> lab(size_t(64) * 64 * 3);
    // Arbitrary Lab bytes; the uchar cast wraps i × 31 modulo 256.
    for (size_t i = 0; i < lab.size(); ++i) lab[i] = uchar(i * 31);

    // References are computed on one thread before any worker starts; the workers only read them.
    const QByteArray expectRGB = ConvertToSRGB(tagged)->pixels;
    const QByteArray expectCMYK = ConvertToDeviceCMYK(gray)->pixels;
    const QByteArray expectLab = ConvertLabToSRGB(64, 64, lab.data(), 64 * 3, LabEncoding::Lab8)->pixels;
    // Atomic because every worker increments it concurrently.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Captures by reference, which holds because every thread is joined below before these
        // locals go away; 8 threads × 10 rounds × 3 conversions make 240 comparisons, each byte
        // for byte with no tolerance.
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                if (ConvertToSRGB(tagged)->pixels != expectRGB) ++mismatches;
                if (ConvertToDeviceCMYK(gray)->pixels != expectCMYK) ++mismatches;
                if (ConvertLabToSRGB(64, 64, lab.data(), 64 * 3, LabEncoding::Lab8)->pixels != expectLab)
                    ++mismatches;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
