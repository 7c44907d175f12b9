// The render job's fast roads (JPEG re-encoded in one pass, decoded pixels encoded without a canvas, JPEG
// decoded at a reduced size before drawing) against the drawing road they stand in for: every representation
// must come out with the same pixel size, colour model, profile, resolution and orientation tag, and the same
// colours; page images must give the same pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <lcms2.h>

#include "ICCProfiles.h"
#include "ImagePageComposer.h"
#include "ImagePageFixtures.h"
#include "ImageProperties.h"
#include "ImageRenderJob.h"
#include "ImageRenderJobRender.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "PDFDocument.h"
#include "PDFPage.h"
#include "TestSupport.h"

namespace {

// Ramps in every channel and a flat block, so that both the colours and their places are compared.
RasterImage Picture(int width, int height, PixelModel model) {
    RasterImage image = *RasterImage::Allocate(width, height, model, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar* p = image.row(y) + x * image.channels();
            const bool block = x < width / 3 && y < height / 4;
            const uchar rgb[3] = {uchar(block ? 200 : x * 255 / (width - 1)),
                                  uchar(block ? 40 : y * 255 / (height - 1)), uchar(block ? 60 : 128)};
            if (model == PixelModel::Gray) p[0] = rgb[0];
            else std::copy(rgb, rgb + 3, p);
        }
    return image;
}

QByteArray Encoded(const RasterImage& image, const QString& type, const QVariantMap& properties = {}) {
    const std::unique_ptr<ImageDestination> destination = ImageDestination::create(type);
    QByteArray bytes;
    EXPECT_TRUE(destination && destination->addImage(image, properties) && destination->finalize(&bytes));
    return bytes;
}

// An RGB profile whose colours differ from sRGB's (linear light), so that converting through it shows.
QByteArray LinearProfile() {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    return testsupport::TakeICCProfileBytes(profile);
}

struct Output {
    RasterImage image;
    QVariantMap properties;
};

void Collect(const QByteArray& data, void* outputs) { static_cast<QList<QByteArray>*>(outputs)->append(data); }

// Restores the fast roads whatever a test does.
class DrawingOnly {
public:
    explicit DrawingOnly(bool drawing) { SetFastRoadsEnabledForTesting(!drawing); }
    ~DrawingOnly() { SetFastRoadsEnabledForTesting(true); }
};

// The largest difference between the means of any 8 × 8 tile in any channel: small for the same picture
// resampled a little differently, large as soon as an edge lands a pixel elsewhere.
double TileDifference(const RasterImage& a, const RasterImage& b) {
    if (a.width != b.width || a.height != b.height || a.channels() != b.channels()) return 255;
    const int n = a.channels();
    double worst = 0;
    for (int ty = 0; ty < a.height; ty += 8)
        for (int tx = 0; tx < a.width; tx += 8)
            for (int c = 0; c < n; ++c) {
                double sum = 0;
                int count = 0;
                for (int y = ty; y < std::min(ty + 8, a.height); ++y)
                    for (int x = tx; x < std::min(tx + 8, a.width); ++x, ++count)
                        sum += int(a.row(y)[x * n + c]) - int(b.row(y)[x * n + c]);
                worst = std::max(worst, std::abs(sum / count));
            }
    return worst;
}

class RenderRoads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }

    // Renders path as a JPEG page image the way the composer asks for one (kept encoded, handed to the page
    // callback), on the drawing road only or on whichever road applies.
    Output Render(const QString& path, const ResizeSpec& spec, const std::function<void(ImageRenderJob&)>& setup,
                  bool drawing) {
        const DrawingOnly roads(drawing);
        ImageRenderJob job;
        EXPECT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
        job.SetOutputSettings(ImageTypeJPEG, QUrl(), 0.8);
        job.keepEncodedData = true;
        QList<QByteArray> blocks;
        job.pageDataCallback = Collect;
        job.pageDataUserData = &blocks;
        if (setup) setup(job);
        EXPECT_TRUE(ComputeTargetSize(&job, spec));
        Output output;
        if (blocks.size() != 1) return output;
        const std::shared_ptr<ImageSource> source = ImageSource::createWithData(blocks.first());
        if (!source) return output;
        output.properties = source->propertiesAtIndex(0);
        output.image = source->createImageAtIndex(0, false).value_or(RasterImage());
        return output;
    }

    QTemporaryDir m_dir;
};

ResizeSpec Percent(double width, std::uint8_t resize = 1) {
    ResizeSpec spec;
    spec.keepAspectRatio = true;
    spec.resize = resize;
    spec.unit = SizeUnitPercent;
    spec.width = width;
    return spec;
}

TEST_F(RenderRoads, EveryRoadGivesWhatDrawingGives) {
    const QVariantMap at300{{ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 300.0}};
    QVariantMap turned = at300;
    turned.insert(ImageProperty::Orientation, 6);
    const QByteArray profile = LinearProfile();
    RasterImage tagged = Picture(320, 240, PixelModel::RGB);
    tagged.iccProfile = profile;

    const QString colour = Write("colour.jpg", Encoded(Picture(320, 240, PixelModel::RGB), "public.jpeg", at300));
    const QString grey = Write("grey.jpg", Encoded(Picture(320, 240, PixelModel::Gray), "public.jpeg", at300));
    const QString sideways = Write("sideways.jpg", Encoded(Picture(320, 240, PixelModel::RGB), "public.jpeg", turned));
    const QString profiled = Write("profiled.jpg", Encoded(tagged, "public.jpeg", at300));
    const QString png = Write("colour.png", Encoded(Picture(320, 240, PixelModel::RGB), "public.png", at300));

    auto model = [](ColorModel m) { return [m](ImageRenderJob& job) { job.SetColorModel(m); }; };
    const struct {
        const char* name;
        QString path;
        ResizeSpec spec;
        std::function<void(ImageRenderJob&)> setup;
        int width, height;
        PixelModel model;
        bool profile;  // the output carries the source's profile
    } cases[] = {
        {"JPEG 1:1", colour, Percent(100), model(ColorModelRGB), 320, 240, PixelModel::RGB, false},
        {"JPEG at exactly a half", colour, Percent(50), model(ColorModelRGB), 160, 120, PixelModel::RGB, false},
        {"JPEG at an eighth", colour, Percent(12.5), model(ColorModelRGB), 40, 30, PixelModel::RGB, false},
        {"JPEG shrunk by 3.2", colour, Percent(31.25), model(ColorModelRGB), 100, 75, PixelModel::RGB, false},
        {"JPEG in grey", colour, Percent(50), model(ColorModelGray), 160, 120, PixelModel::Gray, false},
        {"grey JPEG in RGB", grey, Percent(100), model(ColorModelRGB), 320, 240, PixelModel::RGB, false},
        {"grey JPEG kept", grey, Percent(25), model(ColorModelKeep), 80, 60, PixelModel::Gray, false},
        {"stored turned", sideways, Percent(100), model(ColorModelRGB), 240, 320, PixelModel::RGB, false},
        {"profile converted", profiled, Percent(100), model(ColorModelRGB), 320, 240, PixelModel::RGB, false},
        {"profile kept", profiled, Percent(50), model(ColorModelKeep), 160, 120, PixelModel::RGB, true},
        {"PNG 1:1", png, Percent(100), model(ColorModelRGB), 320, 240, PixelModel::RGB, false},
        {"pixels kept, DPI from the target", png, Percent(50, 0), model(ColorModelRGB), 320, 240, PixelModel::RGB,
         false},
        {"printable box and a turned tag", colour, Percent(100),
         [](ImageRenderJob& job) {
             job.SetColorModel(ColorModelRGB);
             job.SetOrientationForAngle(90);
             job.maxWidth = 36;
             job.maxHeight = 48;
         },
         320, 240, PixelModel::RGB, false},
    };
    for (const auto& c : cases) {
        const Output fast = Render(c.path, c.spec, c.setup, false);
        const Output drawn = Render(c.path, c.spec, c.setup, true);
        ASSERT_FALSE(fast.image.isNull()) << c.name;
        ASSERT_FALSE(drawn.image.isNull()) << c.name;
        for (const Output* output : {&fast, &drawn}) {
            EXPECT_EQ(output->image.width, c.width) << c.name;
            EXPECT_EQ(output->image.height, c.height) << c.name;
            EXPECT_EQ(output->image.model, c.model) << c.name;
            EXPECT_EQ(output->image.iccProfile == profile, c.profile) << c.name;
        }
        for (const QString& key : {ImageProperty::DPIWidth, ImageProperty::DPIHeight, ImageProperty::Orientation})
            EXPECT_EQ(fast.properties.value(key), drawn.properties.value(key)) << c.name << " " << key.toStdString();
        EXPECT_LT(TileDifference(fast.image, drawn.image), 8.0) << c.name;
    }
}

// Page images from the fast roads make the same pages as drawn ones: boxes, image sizes, resolutions,
// orientation and colours.
TEST_F(RenderRoads, PagesMatchThePagesOfDrawnImages) {
    using namespace imagepagetest;
    const QVariantMap at150{{ImageProperty::DPIWidth, 150.0}, {ImageProperty::DPIHeight, 150.0}};
    // 1276 × 1650 at 150 dpi is wider than Letter's printable width: the page image's DPI rises to fit.
    const QString scan = Write("scan.jpg", Encoded(Picture(1276, 1650, PixelModel::RGB), "public.jpeg", at150));
    struct Pages {
        QList<QRectF> media, crop;
        QList<QStringList> images;
        QList<RasterImage> pixels;
    };
    auto make = [&](bool drawing, std::int64_t downsample, const QVariant& angle) {
        const DrawingOnly roads(drawing);
        ImagePageComposer composer;
        LetterSettings(&composer);
        composer.downsampleDPI = downsample;
        PDFDocument document;
        int index = 0;
        EXPECT_TRUE(composer.AddImageFile(QUrl::fromLocalFile(scan), &document, &index, angle));
        const QString path = m_dir.filePath(drawing ? "drawn.pdf" : "fast.pdf");
        EXPECT_TRUE(document.writeToURL(QUrl::fromLocalFile(path)));
        Pages pages;
        for (int i = 0; i < document.pageCount(); ++i) {
            pages.media << document.pageAtIndex(i).boundsForBox(kPDFDisplayBoxMediaBox);
            pages.crop << document.pageAtIndex(i).boundsForBox(kPDFDisplayBoxCropBox);
        }
        pages.images = ListImages(path);
        const QString prefix = m_dir.filePath(drawing ? "drawn" : "fast");
        EXPECT_EQ(testsupport::RunTool("pdfimages", {"-j", path, prefix}).exitCode, 0);
        for (int i = 0; i < pages.images.size(); ++i) {
            const QString file = prefix + QStringLiteral("-%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            const auto source = ImageSource::createWithURL(QUrl::fromLocalFile(file));
            pages.pixels << (source ? source->createImageAtIndex(0, false).value_or(RasterImage()) : RasterImage());
        }
        return pages;
    };
    // Whole, at exactly half the size (the downsampling target), and turned by the entry's angle.
    const struct {
        const char* name;
        std::int64_t downsample;
        QVariant angle;
        int width;
    } cases[] = {{"whole", 0, 0, 1276}, {"downsampled", 85, 0, 638}, {"turned", 0, 90, 1276}};
    for (const auto& c : cases) {
        const Pages fast = make(false, c.downsample, c.angle);
        const Pages drawn = make(true, c.downsample, c.angle);
        ASSERT_EQ(fast.media.size(), 1) << c.name;
        EXPECT_EQ(fast.media, drawn.media) << c.name;
        EXPECT_EQ(fast.crop, drawn.crop) << c.name;
        ASSERT_EQ(fast.images.size(), 1) << c.name;
        ASSERT_EQ(drawn.images.size(), 1) << c.name;
        EXPECT_EQ(fast.images[0][3], QString::number(c.width)) << c.name;
        // Width, height, colour, components, bits, encoding and both resolutions.
        for (int column : {3, 4, 5, 6, 7, 8, 12, 13})
            EXPECT_EQ(fast.images[0][column], drawn.images[0][column]) << c.name << " column " << column;
        EXPECT_LT(TileDifference(fast.pixels[0], drawn.pixels[0]), 8.0) << c.name;
    }
}

}  // namespace
