// Rendering in the image render job: colour models on every kind of source, turning and mirroring, upright
// EXIF sources, transparency, output DPI, scaling, luminance sharpening, stamps, multi-page sources and the
// ways a finished image is handed on. Fixtures are written by the image layer's writers; results are read
// back by the image layer (and JPEG tags by exiftool).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "ColorConversion.h"
#include "ImageProperties.h"
#include "ImageRenderJob.h"
#include "ImageRenderJobRender.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "LuminanceSharpen.h"
#include "TestSupport.h"

namespace {

using Pixel = std::vector<double>;  // samples 0..1 in the image's own channel order

// An image whose pixel (x, y) (top row first) is paint(x, y), samples 0..1.
RasterImage Paint(int width, int height, PixelModel model, SampleType type, AlphaMode alpha,
                  const std::function<Pixel(int, int)>& paint) {
    // Every sample comes from paint, which must return at least channels() values in the image's
    // order, with alpha last when the mode adds a channel.
    RasterImage image = *RasterImage::Allocate(width, height, model, type, alpha);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel values = paint(x, y);
            for (int c = 0; c < image.channels(); ++c) {
                const double v = values[size_t(c)];
                // 8-bit samples are v x 255 rounded, so 0.5 becomes 128. The other branch writes v
                // x 65535 through a quint16 view of the row.
                if (type == SampleType::UInt8)
                    image.row(y)[x * image.channels() + c] = uchar(std::lround(v * 255));
                else
                    reinterpret_cast<quint16*>(image.row(y))[x * image.channels() + c] = quint16(std::lround(v * 65535));
            }
        }
    return image;
}

RasterImage Solid(int width, int height, PixelModel model, SampleType type, AlphaMode alpha, const Pixel& value) {
    return Paint(width, height, model, type, alpha, [&](int, int) { return value; });
}

// The four quadrants of a picture: top-left red, top-right green, bottom-left blue, bottom-right yellow.
const Pixel kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kYellow{1, 1, 0};
// The halves split at width / 2 and height / 2: for 40 x 30, columns 20 and up are right and rows
// 15 and up are bottom.
RasterImage Quadrants(int width, int height) {
    return Paint(width, height, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, [=](int x, int y) {
        const bool right = x >= width / 2, bottom = y >= height / 2;
        return bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
    });
}

// Sample c of pixel (x, y), 0..1.
double Sample(const RasterImage& image, int x, int y, int c) {
    // index counts samples, not bytes. Each case reads the row through a pointer of its sample
    // width and scales to 0..1; float samples are already in that range.
    const int index = x * image.channels() + c;
    switch (image.sampleType) {
    case SampleType::UInt8: return image.row(y)[index] / 255.0;
    case SampleType::UInt16: return reinterpret_cast<const quint16*>(image.row(y))[index] / 65535.0;
    case SampleType::Float32: return reinterpret_cast<const float*>(image.row(y))[index];
    }
    // Reached only for a sample type outside the three cases.
    return 0;
}

// The sRGB colour of pixel (x, y) of any image (alpha ignored).
Pixel RGBAt(const RasterImage& image, int x, int y) {
    // The whole image is converted on every call, so a colour from any model or profile is
    // compared in sRGB.
    const RasterImage srgb = *ConvertToSRGB(image);
    return {Sample(srgb, x, y, 0), Sample(srgb, x, y, 1), Sample(srgb, x, y, 2)};
}

// Only expected's channels are compared, so actual may carry more, such as alpha.
void ExpectColor(const Pixel& actual, const Pixel& expected, double tolerance, const std::string& what) {
    for (size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

struct Rendered {
    // One entry per page the job handed to pageDataCallback, in the order they were handed over.
    QList<QByteArray> blocks;
};

// Matches the pageDataCallback signature; user must be the Rendered set as pageDataUserData.
void Collect(const QByteArray& data, void* user) { static_cast<Rendered*>(user)->blocks.append(data); }

// A percentage spec that keeps the aspect ratio. Leaving height at 0 lets the width alone set the
// scale, because giving both sides is refused, as RefusesWhatCannotBeDrawn checks.
ResizeSpec Percent(double width, double height = 0) {
    ResizeSpec spec;
    spec.keepAspectRatio = true;
    spec.resize = 1;
    spec.unit = SizeUnitPercent;
    spec.width = width;
    spec.height = height;
    return spec;
}

// Decodes only the first frame. Unreadable data give a null RasterImage, and properties, when
// asked for, come from the same frame (e.g. the DPI and orientation the job wrote).
RasterImage Decode(const QByteArray& data, QVariantMap* properties = nullptr) {
    const std::shared_ptr<ImageSource> source = ImageSource::createWithData(data);
    if (!source) return RasterImage();
    if (properties) *properties = source->propertiesAtIndex(0);
    return source->createImageAtIndex(0, false).value_or(RasterImage());
}

class ImageRender : public ::testing::Test {
protected:
    // Encodes every page through one destination of the given type identifier, each page with the
    // same properties, and writes the bytes into the temporary folder.
    QString Write(const QString& name, const QList<RasterImage>& pages, const QString& type,
                  const QVariantMap& properties = {}) {
        std::unique_ptr<ImageDestination> destination = ImageDestination::create(type);
        EXPECT_TRUE(destination);
        for (const RasterImage& page : pages) EXPECT_TRUE(destination->addImage(page, properties));
        QByteArray bytes;
        EXPECT_TRUE(destination->finalize(&bytes));
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }
    QString WritePNG(const QString& name, const RasterImage& image, const QVariantMap& properties = {}) {
        return Write(name, {image}, QStringLiteral("public.png"), properties);
    }

    // Opens path in a job prepared by setup, renders with spec and collects the encoded pages.
    Rendered Render(const QString& path, std::int32_t outputType, const ResizeSpec& spec,
                    const std::function<void(ImageRenderJob&)>& setup = {}, bool* ok = nullptr) {
        Rendered rendered;
        ImageRenderJob job;
        EXPECT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
        // No destination URL: pages reach the test only through keepEncodedData and the page
        // callback.
        job.SetOutputSettings(outputType, QUrl(), 0.9);
        job.keepEncodedData = true;
        job.pageDataCallback = Collect;
        job.pageDataUserData = &rendered;
        // setup runs after the defaults, so a case can change any of them before rendering.
        if (setup) setup(job);
        // ComputeTargetSize fits, renders and emits the pages; ok reports its result.
        const bool result = ComputeTargetSize(&job, spec);
        if (ok) *ok = result;
        return rendered;
    }

    // For single-page sources: exactly one block is expected, and its decoded image is returned
    // for pixel checks.
    RasterImage RenderOne(const QString& path, std::int32_t outputType, const ResizeSpec& spec,
                          const std::function<void(ImageRenderJob&)>& setup = {}, QVariantMap* properties = nullptr) {
        bool ok = false;
        const Rendered rendered = Render(path, outputType, spec, setup, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(rendered.blocks.size(), 1);
        return rendered.blocks.isEmpty() ? RasterImage() : Decode(rendered.blocks.first(), properties);
    }

    // Holds every file a test writes and is removed with the fixture.
    QTemporaryDir m_dir;
};

// ---- Colour models ----------------------------------------------------------------------------------------

TEST_F(ImageRender, EveryColourModelOnRGBGreyCMYKAnd16BitSources) {
    // Built from 8-bit values, so the 8-bit and 16-bit sources hold the same colour.
    const Pixel orange{200 / 255.0, 100 / 255.0, 50 / 255.0};
    // One source per pixel model and sample depth, each written in a format that can store it.
    const struct Source {
        const char* name;
        RasterImage image;
        const char* type;
        PixelModel model;
        SampleType depth;
    } sources[] = {
        {"rgb.png", Solid(8, 6, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, orange), "public.png",
         PixelModel::RGB, SampleType::UInt8},
        {"grey.png", Solid(8, 6, PixelModel::Gray, SampleType::UInt8, AlphaMode::None, {0.5}), "public.png",
         PixelModel::Gray, SampleType::UInt8},
        {"cmyk.tif", Solid(8, 6, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None, {0.1, 0.6, 0.8, 0.2}),
         "public.tiff", PixelModel::CMYK, SampleType::UInt8},
        {"rgb16.png", Solid(8, 6, PixelModel::RGB, SampleType::UInt16, AlphaMode::None, orange), "public.png",
         PixelModel::RGB, SampleType::UInt16},
    };
    // For the keep model the expected field is not used; the checks take the source's own model
    // and depth instead.
    const struct Model {
        ColorModel model;
        PixelModel expected;  // for the keep model: the source's
    } models[] = {{ColorModelRGB, PixelModel::RGB}, {ColorModelGray, PixelModel::Gray},
                  {ColorModelCMYK, PixelModel::CMYK}, {ColorModelKeep, PixelModel::RGB}};
    for (const Source& source : sources) {
        const QString path = Write(source.name, {source.image}, source.type);
        // The reference is read from the in-memory raster, so any loss in writing the file shows
        // up as a mismatch.
        const Pixel sourceRGB = RGBAt(source.image, 0, 0);
        for (const Model& model : models) {
            const std::string what = std::string(source.name) + " model " + std::to_string(model.model);
            const RasterImage out = RenderOne(path, ImageTypeTIFF, Percent(100),
                                              [&](ImageRenderJob& job) { job.SetColorModel(model.model); });
            ASSERT_FALSE(out.isNull()) << what;
            EXPECT_EQ(out.width, 8) << what;
            EXPECT_EQ(out.height, 6) << what;
            EXPECT_EQ(out.alpha, AlphaMode::None) << what;
            const bool keep = model.model == ColorModelKeep;
            EXPECT_EQ(out.model, keep ? source.model : model.expected) << what;
            // Device models always give 8-bit output; only keep preserves a 16-bit source.
            EXPECT_EQ(out.sampleType, keep ? source.depth : SampleType::UInt8) << what;
            const Pixel rgb = RGBAt(out, 3, 3);
            if (out.model == PixelModel::Gray) {
                // A grey result is compared against the luma of the source colour, on every
                // channel.
                const double luma = DeviceGrayFromRGB(sourceRGB[0], sourceRGB[1], sourceRGB[2]);
                ExpectColor(rgb, {luma, luma, luma}, 0.02, what);
            } else {
                ExpectColor(rgb, sourceRGB, 0.02, what);
            }
            // CMYK in and CMYK out must keep the ink values themselves, not just the colour they
            // make.
            if (source.model == PixelModel::CMYK && out.model == PixelModel::CMYK) {
                // The inks themselves survive, black plate included.
                ExpectColor({Sample(out, 3, 3, 0), Sample(out, 3, 3, 1), Sample(out, 3, 3, 2), Sample(out, 3, 3, 3)},
                            {0.1, 0.6, 0.8, 0.2}, 0.01, what);
            }
            // Grey to CMYK goes on the black plate alone: 50 % grey becomes K 0.5 with no C, M or
            // Y.
            if (source.model == PixelModel::Gray && out.model == PixelModel::CMYK) {
                ExpectColor({Sample(out, 3, 3, 0), Sample(out, 3, 3, 1), Sample(out, 3, 3, 2), Sample(out, 3, 3, 3)},
                            {0, 0, 0, 0.5}, 0.01, what + " (black ink only)");
            }
        }
    }
}

// The CMYK TIFF output type decides the model even against an explicit RGB setting: pure red comes
// out as C 0, M 1, Y 1, K 0.
TEST_F(ImageRender, CMYKTIFFOutputDrawsInCMYKWhateverTheModel) {
    const QString path = WritePNG("rgb.png", Solid(4, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kRed));
    const RasterImage out = RenderOne(path, ImageTypeCMYKTIFF, Percent(100),
                                      [](ImageRenderJob& job) { job.SetColorModel(ColorModelRGB); });
    EXPECT_EQ(out.model, PixelModel::CMYK);
    ExpectColor({Sample(out, 1, 1, 0), Sample(out, 1, 1, 1), Sample(out, 1, 1, 2), Sample(out, 1, 1, 3)},
                {0, 1, 1, 0}, 0.01, "red");
}

TEST_F(ImageRender, KeepModelKeepsTheProfileWhileDeviceModelsConvertThroughIt) {
    // The profile is read from a system path; when it is absent the test is skipped rather than
    // failed.
    QFile profileFile(QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc"));
    if (!profileFile.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no Adobe RGB profile installed";
    RasterImage tagged = Solid(6, 6, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, {0.2, 0.8, 0.3});
    // Tagging the samples with a profile changes the colour they mean without changing the
    // numbers.
    tagged.iccProfile = profileFile.readAll();
    const QString path = WritePNG("adobe.png", tagged);
    const Pixel managed = RGBAt(tagged, 0, 0);  // the colour in sRGB, through the profile
    // Guards the premise: if the profile barely moved the colour, kept and converted results could
    // not be told apart.
    ASSERT_GT(std::abs(managed[1] - 0.8) + std::abs(managed[0] - 0.2), 0.05) << "the profile should matter";

    // No model set: the raw samples and the profile come back as they went in.
    const RasterImage kept = RenderOne(path, ImageTypePNG, Percent(100));
    EXPECT_EQ(kept.iccProfile, tagged.iccProfile);
    ExpectColor({Sample(kept, 2, 2, 0), Sample(kept, 2, 2, 1), Sample(kept, 2, 2, 2)}, {0.2, 0.8, 0.3}, 0.01, "kept");

    // An explicit RGB model converts through the profile to sRGB values and drops the profile.
    const RasterImage device = RenderOne(path, ImageTypePNG, Percent(100),
                                         [](ImageRenderJob& job) { job.SetColorModel(ColorModelRGB); });
    EXPECT_TRUE(device.iccProfile.isEmpty());
    ExpectColor({Sample(device, 2, 2, 0), Sample(device, 2, 2, 1), Sample(device, 2, 2, 2)}, managed, 0.01, "device");
}

TEST_F(ImageRender, APaletteSourceKeptInItsOwnModelIsDrawnInRGB) {
    // A two-entry colour table: the left four columns use entry 0 (red) and the right four entry 1
    // (blue).
    QImage palette(8, 8, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) palette.setPixel(x, y, x < 4 ? 0 : 1);
    const QString path = m_dir.filePath(QStringLiteral("palette.png"));
    ASSERT_TRUE(palette.save(path, "PNG"));
    // No model is set, yet the indexed source comes back as RGB pixels rather than indices.
    const RasterImage out = RenderOne(path, ImageTypeTIFF, Percent(100));
    EXPECT_EQ(out.model, PixelModel::RGB);
    ExpectColor(RGBAt(out, 1, 1), kRed, 0.01, "left");
    ExpectColor(RGBAt(out, 6, 1), kBlue, 0.01, "right");
}

TEST_F(ImageRender, BitmapRepresentationsRenderAndOnesWithoutPixelsAreSkipped) {
    // A float bitmap kept in its own model; a drawing without pixels of its own has no size to fit.
    QImage floats(6, 4, QImage::Format_RGBA32FPx4);
    floats.fill(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
    // Draws green into whatever rect it is given, but has no pixels of its own.
    auto drawing = std::make_shared<DrawingImageRep>(QSizeF(6, 4), [](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, Qt::green);
        return true;
    }, false);
    const struct {
        const char* name;
        std::shared_ptr<ImageRep> rep;
        bool rendered;
    } cases[] = {
        {"float bitmap", std::make_shared<BitmapImageRep>(floats), true},
        {"drawing", drawing, false},
    };
    for (const auto& c : cases) {
        ImageRenderJob job;
        // The job is filled by hand instead of by OpenImage: one image holding one representation,
        // which is also the only and the current one.
        job.image = std::make_unique<Image>();
        job.image->addRepresentation(c.rep);
        job.imageReps = {c.rep};
        job.currentImageRep = c.rep;
        // Quality 1.0 and no destination URL; keepEncodedData leaves the result in
        // job.encodedData.
        job.SetOutputSettings(ImageTypeTIFF, QUrl(), 1.0);
        job.keepEncodedData = true;
        // The bitmap renders. The drawing returns false, since it has no pixel size to fit.
        EXPECT_EQ(ComputeTargetSize(&job, Percent(100)), c.rendered) << c.name;
        if (!c.rendered) {
            EXPECT_TRUE(job.encodedData.isEmpty()) << c.name;
            continue;
        }
        const RasterImage out = Decode(job.encodedData);
        EXPECT_EQ(out.width, 6) << c.name;
        EXPECT_EQ(out.height, 4) << c.name;
        // The float colour survives the trip to TIFF within 1 %.
        ExpectColor(RGBAt(out, 2, 2), {0.25, 0.5, 0.75}, 0.01, c.name);
    }
}

// ---- Turning, mirroring and orientation ----------------------------------------------------------------------

TEST_F(ImageRender, TurnsAndMirrorsAsAskedAndSwapsTheDPIsOnQuarterTurns) {
    // Unequal DPIs make a swap on quarter turns visible in what is read back.
    const QString path = WritePNG("quadrants.png", Quadrants(40, 30),
                                  {{ImageProperty::DPIWidth, 100.0}, {ImageProperty::DPIHeight, 200.0}});
    const struct {
        std::int64_t rotation;
        std::int32_t flip;
        int width, height;
        Pixel topLeft, bottomRight;
        double dpiX, dpiY;
    } cases[] = {
        {0, 0, 40, 30, kRed, kYellow, 100, 200},
        // 90 is counter-clockwise: the top-right corner comes to the top left.
        {90, 0, 30, 40, kGreen, kBlue, 200, 100},
        {-270, 0, 30, 40, kGreen, kBlue, 200, 100},
        {180, 0, 40, 30, kYellow, kRed, 100, 200},
        {270, 0, 30, 40, kBlue, kGreen, 200, 100},
        {-90, 0, 30, 40, kBlue, kGreen, 200, 100},
        {0, 1, 40, 30, kGreen, kBlue, 100, 200},
        {0, 2, 40, 30, kBlue, kGreen, 100, 200},
        {0, 3, 40, 30, kYellow, kRed, 100, 200},
        {90, 1, 30, 40, kYellow, kRed, 200, 100},  // turned, then mirrored
    };
    // flip 1 mirrors left-right, 2 top-bottom and 3 both, which matches 180. For 90 then 1, the
    // turned picture has yellow at top right and red at bottom left, so the mirror brings yellow
    // to the top left.
    for (const auto& c : cases) {
        const std::string what = "rotation " + std::to_string(c.rotation) + " flip " + std::to_string(c.flip);
        QVariantMap properties;
        const RasterImage out = RenderOne(path, ImageTypePNG, Percent(100), [&](ImageRenderJob& job) {
            job.rotation = c.rotation;
            job.flipFlags = c.flip;
        }, &properties);
        ASSERT_FALSE(out.isNull()) << what;
        EXPECT_EQ(out.width, c.width) << what;
        EXPECT_EQ(out.height, c.height) << what;
        ExpectColor(RGBAt(out, 2, 2), c.topLeft, 0.01, what + " top left");
        // Checked two pixels in from the far corner, clear of any blending at the border.
        ExpectColor(RGBAt(out, out.width - 3, out.height - 3), c.bottomRight, 0.01, what + " bottom right");
        // Quarter turns swap the DPIs (100 x 200 becomes 200 x 100); half turns and flips keep
        // them.
        EXPECT_NEAR(properties.value(ImageProperty::DPIWidth).toDouble(), c.dpiX, 0.5) << what;
        EXPECT_NEAR(properties.value(ImageProperty::DPIHeight).toDouble(), c.dpiY, 0.5) << what;
    }
}

TEST_F(ImageRender, ExifOrientedSourceIsDrawnUprightAndTheTagIsTheJobs) {
    // Stored 40 × 30 with orientation 6: seen 30 × 40, the stored bottom-left corner at the top left.
    const QString path = Write("turned.jpg", {Quadrants(40, 30)}, QStringLiteral("public.jpeg"),
                               {{ImageProperty::Orientation, 6}});
    QVariantMap properties;
    // The job's own angle of 180 does not turn the pixels; it only sets the orientation tag
    // written with the output.
    const RasterImage out = RenderOne(path, ImageTypeJPEG, Percent(100),
                                      [](ImageRenderJob& job) { job.SetOrientationForAngle(180); }, &properties);
    EXPECT_EQ(out.width, 30);
    EXPECT_EQ(out.height, 40);
    // Tolerance 0.1 covers the JPEG round trip. Blue is the stored bottom-left quadrant, now at
    // the top left; green is the stored top-right, now at the bottom right.
    ExpectColor(RGBAt(out, 3, 3), kBlue, 0.1, "top left");
    ExpectColor(RGBAt(out, 26, 36), kGreen, 0.1, "bottom right");
    // Tag 3 comes from the job's 180 and replaces the source's 6.
    EXPECT_EQ(properties.value(ImageProperty::Orientation).toInt(), 3);
}

// ---- Transparency ----------------------------------------------------------------------------------------------

TEST_F(ImageRender, TransparencyIsFlattenedOntoWhiteUnlessTheOutputHoldsIt) {
    // Left half transparent, right half opaque red.
    const QString path = WritePNG("half.png", Paint(10, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight,
                                                    [](int x, int) { return x < 5 ? Pixel{0, 0, 0, 0} : Pixel{1, 0, 0, 1}; }));
    // What a flattened transparent pixel must become.
    const Pixel white{1, 1, 1};
    // keepsAlpha says whether the output must keep an alpha channel. opaque is the expected sRGB
    // of the red half; for grey that is red's luma, 0.299.
    const struct {
        const char* name;
        ColorModel model;
        std::int32_t output;
        PixelModel expectedModel;
        bool keepsAlpha;
        Pixel opaque;
    } cases[] = {
        {"RGB to JPEG", ColorModelRGB, ImageTypeJPEG, PixelModel::RGB, false, kRed},
        {"RGB to PNG", ColorModelRGB, ImageTypePNG, PixelModel::RGB, true, kRed},
        {"keep to PNG", ColorModelKeep, ImageTypePNG, PixelModel::RGB, true, kRed},
        {"grey to PNG", ColorModelGray, ImageTypePNG, PixelModel::Gray, false, {0.299, 0.299, 0.299}},
        {"CMYK to JPEG stays CMYK on white", ColorModelCMYK, ImageTypeJPEG, PixelModel::CMYK, false, kRed},
        {"CMYK to TIFF keeps a mask", ColorModelCMYK, ImageTypeTIFF, PixelModel::CMYK, true, kRed},
    };
    for (const auto& c : cases) {
        const RasterImage out = RenderOne(path, c.output, Percent(100),
                                          [&](ImageRenderJob& job) { job.SetColorModel(c.model); });
        ASSERT_FALSE(out.isNull()) << c.name;
        EXPECT_EQ(out.model, c.expectedModel) << c.name;
        EXPECT_EQ(out.alpha != AlphaMode::None, c.keepsAlpha) << c.name;
        if (c.keepsAlpha) {
            // Alpha is the last channel: 0 over the transparent half and 1 over the red one.
            EXPECT_NEAR(Sample(out, 1, 1, out.channels() - 1), 0.0, 0.01) << c.name;
            EXPECT_NEAR(Sample(out, 8, 1, out.channels() - 1), 1.0, 0.01) << c.name;
        } else {
            // Without alpha, the transparent half must be flattened to white.
            ExpectColor(RGBAt(out, 1, 1), white, 0.03, std::string(c.name) + " transparent half");
        }
        // 0.08 allows for the JPEG and CMYK round trips.
        ExpectColor(RGBAt(out, 8, 1), c.opaque, 0.08, std::string(c.name) + " opaque half");
    }
}

TEST_F(ImageRender, CMYKWithTransparencyToJPEGStaysCMYKOnEveryPage) {
    // Half-transparent red on both pages of a TIFF.
    const RasterImage clear = Solid(4, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, {1, 0, 0, 0.5});
    const QString path = Write("two.tif", {clear, clear}, QStringLiteral("public.tiff"));
    // Starts at keep, so the callback must overwrite it for the check to pass.
    ColorModel seen = ColorModelKeep;
    const Rendered rendered = Render(path, ImageTypeJPEG, Percent(100), [&](ImageRenderJob& job) {
        job.SetColorModel(ColorModelCMYK);
        // Called between pages, it records the model the job holds for the next page, which must
        // still be CMYK.
        job.pageConfigCallback = [](ImageRenderJob* j, ResizeSpec*, void* user) {
            *static_cast<ColorModel*>(user) = ColorModel(j->colorModel);
        };
        job.pageConfigUserData = &seen;
    });
    // Both pages are rendered, not just the first.
    ASSERT_EQ(rendered.blocks.size(), 2);
    EXPECT_EQ(seen, ColorModelCMYK);
    for (const QByteArray& block : rendered.blocks) {
        const RasterImage page = Decode(block);
        EXPECT_EQ(page.model, PixelModel::CMYK);
        EXPECT_EQ(page.alpha, AlphaMode::None);
        // Half-transparent red on white: a lighter red.
        ExpectColor(RGBAt(page, 1, 1), {1, 0.5, 0.5}, 0.08, "flattened");
    }
}

// ---- Resolution -------------------------------------------------------------------------------------------------

QString ExifTool(const QString& path, const QString& tag) {
    // -n prints numbers and -s3 only the value, so the trimmed output parses as a number.
    const testsupport::ToolResult result = testsupport::RunTool(
        QStringLiteral("exiftool"), {QStringLiteral("-n"), QStringLiteral("-s3"), tag, path});
    return QString::fromUtf8(result.out).trimmed();
}

TEST_F(ImageRender, OutputDPIFromTheTargetOrThePrintableBoxIsWrittenIntoTheJPEG) {
    // 1200 x 600 pixels, so that width and height need different scales.
    const QString path = WritePNG("wide.png", Solid(1200, 600, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kBlue));
    const struct {
        const char* name;
        double targetDPI, maxWidth, maxHeight;
        std::int64_t angle;
        double expected;
    } cases[] = {
        {"target", 300, 0, 0, 0, 300},
        {"printable box", 0, 288, 288, 0, 300},
        // Tagged as a quarter turn, the sides are compared the other way round: 72 × max(600/300, 1200/600)
        // rather than 72 × max(1200/300, 600/600).
        {"printable box, turned", 0, 300, 600, 90, 144},
        {"printable box, upright", 0, 300, 600, 0, 288},
        {"fits already", 0, 2000, 2000, 0, 72},
    };
    // Printable box 288 x 288: 72 x max(1200/288, 600/288) = 300. Upright 300 x 600: 72 x
    // max(1200/300, 600/600) = 288. For 2000 x 2000 both ratios are under 1, so 72 stays.
    for (const auto& c : cases) {
        bool ok = false;
        const Rendered rendered = Render(path, ImageTypeJPEG, Percent(100), [&](ImageRenderJob& job) {
            job.targetDPI = c.targetDPI;
            job.maxWidth = c.maxWidth;
            job.maxHeight = c.maxHeight;
            // Also sets the orientation tag, which decides whether the box is compared turned.
            job.SetOrientationForAngle(c.angle);
        }, &ok);
        ASSERT_TRUE(ok) << c.name;
        ASSERT_EQ(rendered.blocks.size(), 1);
        const QString out = m_dir.filePath(QStringLiteral("out.jpg"));
        // Written to disk because exiftool reads a file.
        ASSERT_TRUE(testsupport::WriteFile(out, rendered.blocks.first()));
        EXPECT_EQ(ExifTool(out, QStringLiteral("-JFIF:XResolution")).toDouble(), c.expected) << c.name;
        EXPECT_EQ(ExifTool(out, QStringLiteral("-JFIF:YResolution")).toDouble(), c.expected) << c.name;
        // Tag 6 for the quarter turn, 1 otherwise.
        EXPECT_EQ(ExifTool(out, QStringLiteral("-IFD0:Orientation")).toInt(), c.angle == 90 ? 6 : 1) << c.name;
    }
}

TEST_F(ImageRender, KeepingThePixelsExpressesTheTargetAsDPI) {
    // 400 x 300 pixels; with resize 0 they are kept as they are.
    const QString path = WritePNG("plain.png", Solid(400, 300, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kRed));
    const struct {
        double width, height;
        double dpiX, dpiY;
    } cases[] = {{200, 0, 144, 144}, {0, 150, 144, 144}, {0, 0, 72, 72}};
    // A width of 200 for 400 pixels gives 72 x 400 / 200 = 144 dpi, and a height of 150 for 300
    // gives the same; no target leaves 72.
    for (const auto& c : cases) {
        ResizeSpec spec;
        spec.resize = 0;
        spec.unit = SizeUnitPixels;
        spec.width = c.width;
        spec.height = c.height;
        QVariantMap properties;
        const RasterImage out = RenderOne(path, ImageTypePNG, spec, {}, &properties);
        // The pixel count is unchanged in every case.
        EXPECT_EQ(out.width, 400);
        EXPECT_EQ(out.height, 300);
        EXPECT_NEAR(properties.value(ImageProperty::DPIWidth).toDouble(), c.dpiX, 0.5) << c.width << "x" << c.height;
        EXPECT_NEAR(properties.value(ImageProperty::DPIHeight).toDouble(), c.dpiY, 0.5) << c.width << "x" << c.height;
    }
}

// ---- Scaling -------------------------------------------------------------------------------------------------------

TEST_F(ImageRender, ScalesAndCropsToTheFit) {
    // A horizontal ramp: the red sample of column x is x / (width − 1).
    auto ramp = [](int width, int height) {
        // Green and blue are constant, so only red tracks the column.
        return Paint(width, height, PixelModel::RGB, SampleType::UInt8, AlphaMode::None,
                     [=](int x, int) { return Pixel{double(x) / (width - 1), 0.5, 0.5}; });
    };
    const QString big = WritePNG("big.png", ramp(1200, 800));
    const QString small = WritePNG("small.png", ramp(100, 50));
    const QString mid = WritePNG("mid.png", ramp(400, 300));
    // allowEnlarge is set here but not in Percent, whose 200 % case leaves the 100 x 50 source at
    // its own size.
    auto pixels = [](double w, double h, int fit, bool aspect = true) {
        ResizeSpec spec;
        spec.keepAspectRatio = aspect;
        spec.resize = 1;
        spec.unit = SizeUnitPixels;
        spec.width = w;
        spec.height = h;
        spec.fitMode = fit;
        spec.allowEnlarge = true;
        return spec;
    };
    const struct {
        const char* name;
        QString path;
        ResizeSpec spec;
        int width, height;
        double firstColumnRed;  // the red of the output's column 0
    } cases[] = {
        {"100 %", big, Percent(100), 1200, 800, 0.0},
        {"50 %", big, Percent(50), 600, 400, 0.0},
        {"200 % without enlarging", small, Percent(200), 100, 50, 0.0},
        {"inside", mid, pixels(200, 200, FitModeInside), 200, 150, 0.0},
        // Scaled to 267 × 200 and cut by 34 columns on the left: column 0 shows source column 51.
        {"fill and crop", mid, pixels(200, 200, FitModeFillCrop), 200, 200, 51.0 / 399},
        // The centre 100 × 100, unscaled: column 0 is source column 150.
        {"crop", mid, pixels(100, 100, FitModeCrop, false), 100, 100, 150.0 / 399},
    };
    // "inside" scales 400 x 300 by 0.5 to fit 200 x 200, giving 200 x 150 with column 0 still at
    // source column 0.
    for (const auto& c : cases) {
        const RasterImage out = RenderOne(c.path, ImageTypePNG, c.spec);
        ASSERT_FALSE(out.isNull()) << c.name;
        EXPECT_EQ(out.width, c.width) << c.name;
        EXPECT_EQ(out.height, c.height) << c.name;
        // Read at mid-height on the red channel; 0.015 is about 4 steps out of 255.
        EXPECT_NEAR(Sample(out, 0, out.height / 2, 0), c.firstColumnRed, 0.015) << c.name;
    }
}

TEST_F(ImageRender, ACMYKSourceKeptInCMYKIsScaledInItsOwnInks) {
    // Half pure black ink, half rich colour without black: drawing through RGB would spread K into C, M, Y.
    const QString path = Write("inks.tif", {Paint(40, 20, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None,
                                                  [](int x, int) { return x < 20 ? Pixel{0, 0, 0, 1} : Pixel{0.3, 0.5, 0, 0}; })},
                               QStringLiteral("public.tiff"));
    // The kept model and an explicit CMYK model must both scale in the inks.
    for (ColorModel model : {ColorModelKeep, ColorModelCMYK}) {
        const RasterImage out = RenderOne(path, ImageTypeTIFF, Percent(50),
                                          [&](ImageRenderJob& job) { job.SetColorModel(model); });
        ASSERT_EQ(out.model, PixelModel::CMYK);
        // 50 % of 40 x 20 is 20 x 10. Columns below 10 come from the black half, so (2, 5) is
        // black ink and (17, 5) is colour ink.
        EXPECT_EQ(out.width, 20);
        ExpectColor({Sample(out, 2, 5, 0), Sample(out, 2, 5, 1), Sample(out, 2, 5, 2), Sample(out, 2, 5, 3)},
                    {0, 0, 0, 1}, 0.01, "black ink");
        ExpectColor({Sample(out, 17, 5, 0), Sample(out, 17, 5, 1), Sample(out, 17, 5, 2), Sample(out, 17, 5, 3)},
                    {0.3, 0.5, 0, 0}, 0.01, "colour inks");
    }
}

// ---- Sharpening ------------------------------------------------------------------------------------------------------

struct YCbCr {
    double y, cb, cr;
};
// BT.601 luma with scaled colour differences, used to split the result into luminance and chroma.
YCbCr ToYCbCr(const Pixel& p) {
    const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    return {y, 0.564 * (p[2] - y), 0.713 * (p[0] - y)};
}

TEST_F(ImageRender, SharpeningRaisesLuminanceContrastAtEdgesAndLeavesChromaAlone) {
    // The edge is at column 20: luma is about 0.658 on the left and 0.272 on the right.
    const QString path = WritePNG("edge.png", Paint(40, 8, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, [](int x, int) {
        return x < 20 ? Pixel{0.85, 0.6, 0.45} : Pixel{0.15, 0.3, 0.45};
    }));
    ResizeSpec spec = Percent(100);
    const RasterImage plain = RenderOne(path, ImageTypePNG, spec);
    spec.sharpen = true;
    const RasterImage sharp = RenderOne(path, ImageTypePNG, spec);
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(sharp.isNull());
    // The largest distance of any column's luma from 0.46, roughly midway between the sides;
    // overshoot at the edge makes it grow.
    double spreadPlain = 0, spreadSharp = 0;
    for (int x = 0; x < 40; ++x) {
        const YCbCr a = ToYCbCr(RGBAt(plain, x, 4));
        const YCbCr b = ToYCbCr(RGBAt(sharp, x, 4));
        // Chroma must not change anywhere, the edge included.
        EXPECT_NEAR(a.cb, b.cb, 0.01) << "column " << x;
        EXPECT_NEAR(a.cr, b.cr, 0.01) << "column " << x;
        spreadPlain = std::max(spreadPlain, std::abs(a.y - 0.46));
        spreadSharp = std::max(spreadSharp, std::abs(b.y - 0.46));
        // Away from the edge nothing changes.
        if (x < 10 || x >= 30) {
            EXPECT_NEAR(a.y, b.y, 0.005) << "column " << x;
        }
    }
    // The bright side overshoots upwards and the dark side downwards next to the edge.
    EXPECT_GT(ToYCbCr(RGBAt(sharp, 19, 4)).y, ToYCbCr(RGBAt(plain, 19, 4)).y + 0.01);
    EXPECT_LT(ToYCbCr(RGBAt(sharp, 20, 4)).y, ToYCbCr(RGBAt(plain, 20, 4)).y - 0.01);
    EXPECT_GT(spreadSharp, spreadPlain);
}

TEST(LuminanceSharpen, RefusesWhatItCannotSharpenAndKeepsFlatAreas) {
    // A flat image has no edges, so a successful sharpen must leave it equal to its copy.
    QImage flat(16, 16, QImage::Format_RGBA8888_Premultiplied);
    flat.fill(QColor(90, 120, 200));
    const QImage before = flat.copy();
    EXPECT_TRUE(SharpenLuminance(flat));
    EXPECT_EQ(flat, before);
    QImage other(4, 4, QImage::Format_RGB32);
    // RGB32 and a null image are both refused.
    EXPECT_FALSE(SharpenLuminance(other));
    QImage null;
    EXPECT_FALSE(SharpenLuminance(null));
    // An amount of 0 is refused rather than run as a no-op.
    EXPECT_FALSE(SharpenLuminance(flat, 0.0));
    RasterImage rgb = Solid(4, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kRed);
    // The CMYK sharpener refuses an RGB raster.
    EXPECT_FALSE(SharpenCMYKLuminance(rgb));
}

// ---- Stamps --------------------------------------------------------------------------------------------------------

TEST_F(ImageRender, StampsAreDrawnOverTheImage) {
    // A white canvas, so dark and red pixels can only come from the stamps.
    const QString path = WritePNG("white.png", Solid(220, 110, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, {1, 1, 1}));
    QImage overlayPixels(20, 20, QImage::Format_RGB32);
    overlayPixels.fill(Qt::red);
    Image overlay;
    overlay.addRepresentation(std::make_shared<BitmapImageRep>(overlayPixels));

    StampPair stamps;
    // The text box (110, 10)-(210, 50) and the image box (10, 60)-(60, 100) are given in the 220 x
    // 110 reference space, which here is the image's own size.
    stamps.textStamp.text = QStringLiteral("MMMM");
    stamps.textStamp.referenceWidth = 220;
    stamps.textStamp.referenceHeight = 110;
    stamps.textStamp.x = 110;
    stamps.textStamp.y = 10;
    stamps.textStamp.endX = 210;
    stamps.textStamp.endY = 50;
    stamps.textStamp.fontSize = 60;
    stamps.textStamp.color = Color::deviceRGB(0, 0, 0);
    stamps.imageStamp.image = &overlay;
    stamps.imageStamp.x = 10;
    stamps.imageStamp.y = 60;
    stamps.imageStamp.endX = 60;
    stamps.imageStamp.endY = 100;

    const RasterImage out = RenderOne(path, ImageTypePNG, Percent(100), [&](ImageRenderJob& job) {
        // SetStamp is called with both flag values; the checks below expect both the text and the
        // overlay to appear.
        job.SetStamp(&stamps, true);
        job.SetStamp(&stamps, false);
    });
    ASSERT_FALSE(out.isNull());
    int dark = 0, red = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const Pixel p = RGBAt(out, x, y);
            // Near-black pixels count the text; strong red pixels count the overlay.
            if (p[0] < 0.2 && p[1] < 0.2 && p[2] < 0.2) ++dark;
            if (p[0] > 0.8 && p[1] < 0.2 && p[2] < 0.2) ++red;
        }
    // More than 100 dark pixels for four large letters.
    EXPECT_GT(dark, 100);
    // The 20-pixel overlay scales with the canvas: 220 / 550 gives 8 × 8 pixels.
    EXPECT_GE(red, 50);
}

// ---- Pages and hand-over ----------------------------------------------------------------------------------------------

TEST_F(ImageRender, AMultiPageTIFFGivesOneOutputPerPageInOrder) {
    // Three pages of widths 6, 8 and 10, so each output page shows which source page it came from.
    const QString path =
        Write("three.tif",
              {Solid(6, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kRed),
               Solid(8, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kGreen),
               Solid(10, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kBlue)},
              QStringLiteral("public.tiff"));
    int asked = 0;
    bool ok = false;
    const Rendered rendered = Render(path, ImageTypePNG, Percent(50), [&](ImageRenderJob& job) {
        // Called between pages and not before the first: two calls for three pages.
        job.pageConfigCallback = [](ImageRenderJob*, ResizeSpec* spec, void* user) {
            ++*static_cast<int*>(user);
            spec->width = 100;  // the callback may rewrite the resize spec for the next page
        };
        job.pageConfigUserData = &asked;
    }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(rendered.blocks.size(), 3);
    const Pixel colours[] = {kRed, kGreen, kBlue};
    // The first page uses the 50 % spec (6 becomes 3). The rewrite to 100 before pages 2 and 3
    // keeps them at 8 and 10.
    const int widths[] = {3, 8, 10};
    for (int i = 0; i < 3; ++i) {
        const RasterImage page = Decode(rendered.blocks[i]);
        EXPECT_EQ(page.width, widths[i]) << i;
        ExpectColor(RGBAt(page, 1, 1), colours[i], 0.01, "page " + std::to_string(i));
    }

    // Without a page callback only the first page is rendered, and written to the destination.
    ImageRenderJob job;
    // A fresh job with a destination URL instead of a callback.
    ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
    const QString out = m_dir.filePath(QStringLiteral("first.png"));
    job.SetOutputSettings(ImageTypePNG, QUrl::fromLocalFile(out), 1.0);
    // 0640: owner read and write, group read, others nothing.
    const QVariantMap attributes{{kFilePosixPermissionsAttribute, 0640}};
    job.fileAttributes = &attributes;
    EXPECT_TRUE(ComputeTargetSize(&job, Percent(100)));
    const RasterImage first = Decode(testsupport::ReadFile(out));
    EXPECT_EQ(first.width, 6);
    // Neither others' read nor group write may be set, while group read must be.
    EXPECT_EQ(QFileInfo(out).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteGroup), 0);
    EXPECT_TRUE(QFileInfo(out).permissions() & QFileDevice::ReadGroup);
    // Only one file with "first" in its name: no second page or leftover file sits beside it.
    EXPECT_EQ(testsupport::ListFolder(m_dir.path()).filter(QStringLiteral("first")).size(), 1);
}

TEST_F(ImageRender, EmitImageKeepsWritesOrReports) {
    const RasterImage image = Solid(5, 5, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kGreen);
    {
        ImageRenderJob job;
        // With keepCGImageOnly the image is kept on the job rather than encoded; a null image is
        // refused.
        job.keepCGImageOnly = true;
        EXPECT_FALSE(EmitImage(&job, nullptr));
        EXPECT_TRUE(EmitImage(&job, &image));
        ASSERT_TRUE(job.keptImage);
        EXPECT_EQ(job.keptImage->width, 5);
    }
    {
        // A destination the layer cannot make: the page callback still hears of it, with no bytes.
        ImageRenderJob job;
        Rendered rendered;
        // The callback gets one empty block, and EmitImage still returns false.
        job.SetOutputType(ImageTypePICT);
        job.pageDataCallback = Collect;
        job.pageDataUserData = &rendered;
        EXPECT_FALSE(EmitImage(&job, &image));
        ASSERT_EQ(rendered.blocks.size(), 1);
        EXPECT_TRUE(rendered.blocks.first().isEmpty());
    }
    {
        ImageRenderJob job;
        job.SetOutputType(ImageTypeJPEG);
        // keepEncodedData with no URL: the JPEG bytes land in encodedData.
        job.keepEncodedData = true;
        EXPECT_TRUE(EmitImage(&job, &image));
        EXPECT_EQ(Decode(job.encodedData).width, 5);
    }
    {
        // Without a usable destination nothing can be written.
        ImageRenderJob job;
        job.SetOutputType(ImageTypeJPEG);
        // No URL and nothing to keep into: false.
        EXPECT_FALSE(EmitImage(&job, &image));
        const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/x.jpg"));
        // A URL into a missing folder fails and leaves no file behind.
        EXPECT_FALSE(EmitImage(&job, &image, QUrl::fromLocalFile(missing)));
        EXPECT_FALSE(QFile::exists(missing));
    }
}

TEST_F(ImageRender, RefusesWhatCannotBeDrawn) {
    const QString path = WritePNG("plain.png", Solid(40, 30, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, kRed));
    ResizeSpec bothSides = Percent(50, 50);  // a plain fit with both sides has no scale
    bool ok = true;
    // Nothing is emitted and ok is cleared; ok starts true, so a false can only come from the
    // render.
    EXPECT_TRUE(Render(path, ImageTypePNG, bothSides, {}, &ok).blocks.isEmpty());
    EXPECT_FALSE(ok);
    // A negative percentage is refused the same way.
    ResizeSpec negative = Percent(-50);
    EXPECT_TRUE(Render(path, ImageTypePNG, negative, {}, &ok).blocks.isEmpty());
    EXPECT_FALSE(ok);
    // A job with no image is refused by the lower render steps too, as is a null raster.
    ImageRenderJob empty;
    ResizeSpec spec = Percent(100);
    EXPECT_FALSE(RenderRepresentations(&empty, &spec, 10, 10));
    EXPECT_FALSE(RenderImage(&empty, RasterImage(), 10, 10, false, QRectF(0, 0, 10, 10)));
}

}  // namespace
