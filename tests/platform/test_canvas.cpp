// The y-up canvas: orientation of drawing and of images, transforms, state, clipping, shadows, text, the three
// sample depths, and the area-averaging pre-shrink that keeps large downscales from aliasing.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Canvas.h"
#include "Downscale.h"

namespace {

QRgb Pixel(Canvas& canvas, int x, int yUp) {
    // Memory is top row first: y-up row r is memory row height - 1 - r.
    return canvas.image().convertToFormat(QImage::Format_ARGB32).pixel(x, canvas.height() - 1 - yUp);
}

QImage Pattern(const std::vector<std::vector<QColor>>& rows) {
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, rows[size_t(y)][size_t(x)]);
    return image;
}

QPainterPath Rect(double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

TEST(Canvas, CreationRespectsSizeLimitsAndDepth) {
    EXPECT_EQ(Canvas::create(0, 10), nullptr);
    EXPECT_EQ(Canvas::create(10, -1), nullptr);
    EXPECT_EQ(Canvas::create(70000, 70000), nullptr);  // beyond 2^28 pixels

    const struct {
        SampleType depth;
        QImage::Format format;
    } cases[] = {{SampleType::UInt8, QImage::Format_RGBA8888_Premultiplied},
                 {SampleType::UInt16, QImage::Format_RGBA64_Premultiplied},
                 {SampleType::Float32, QImage::Format_RGBA32FPx4_Premultiplied}};
    for (const auto& c : cases) {
        auto canvas = Canvas::create(4, 3, c.depth);
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->image().format(), c.format);
        EXPECT_EQ(qAlpha(Pixel(*canvas, 0, 0)), 0) << "a new canvas is transparent";
        canvas->fillPath(Rect(0, 0, 1, 1), Qt::red);
        const RasterImage result = canvas->makeImage();
        EXPECT_EQ(result.sampleType, c.depth);
        EXPECT_EQ(result.model, PixelModel::RGB);
        EXPECT_EQ(result.alpha, AlphaMode::Premultiplied);
        EXPECT_EQ(result.width, 4);
        EXPECT_EQ(result.height, 3);
        EXPECT_EQ(Pixel(*canvas, 0, 0), qRgb(255, 0, 0)) << "y-up: the unit square is the bottom-left pixel";
        EXPECT_EQ(qAlpha(Pixel(*canvas, 0, 2)), 0);
    }
}

TEST(Canvas, FillCoversEverythingWhateverTheState) {
    auto canvas = Canvas::create(3, 3);
    canvas->concat(AffineTransform::scale(0.1, 0.1));
    canvas->clipToRect(QRectF(0, 0, 1, 1));
    canvas->setAlpha(0.2);
    canvas->fill(Qt::white);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(*canvas, x, y), qRgb(255, 255, 255));
}

TEST(Canvas, ImagesAreDrawnUprightIntoYUpRectangles) {
    const QImage picture = Pattern({{Qt::red, Qt::green}, {Qt::blue, Qt::white}});
    auto canvas = Canvas::create(4, 4);
    canvas->setInterpolationQuality(InterpolationQuality::None);
    ASSERT_TRUE(canvas->drawImage(picture, QRectF(2, 0, 2, 2)));  // the bottom-right quarter
    EXPECT_EQ(Pixel(*canvas, 2, 1), qRgb(255, 0, 0)) << "the picture's top-left at the rectangle's top-left";
    EXPECT_EQ(Pixel(*canvas, 3, 1), qRgb(0, 255, 0));
    EXPECT_EQ(Pixel(*canvas, 2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(Pixel(*canvas, 3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(Pixel(*canvas, 0, 3)), 0);

    EXPECT_FALSE(canvas->drawImage(QImage(), QRectF(0, 0, 1, 1)));
    EXPECT_FALSE(canvas->drawImage(picture, QRectF(0, 0, 0, 1)));

    // The same through a RasterImage.
    auto other = Canvas::create(2, 2);
    other->setInterpolationQuality(InterpolationQuality::None);
    ASSERT_TRUE(other->drawImage(RasterImage::fromQImage(picture), QRectF(0, 0, 2, 2)));
    EXPECT_EQ(Pixel(*other, 0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(*other, 1, 0), qRgb(255, 255, 255));
}

TEST(Canvas, ConcatAppliesTheNewTransformToUserCoordinatesFirst) {
    // A 2 × 1 picture (red, blue) turned a quarter counter-clockwise and moved right by one: it stands on
    // a 1 × 2 canvas with red at the bottom.
    auto canvas = Canvas::create(1, 2);
    canvas->setInterpolationQuality(InterpolationQuality::None);
    const AffineTransform move = AffineTransform::translation(1, 0);
    const AffineTransform turn = AffineTransform::rotation(std::numbers::pi / 2);
    canvas->concat(move);
    canvas->concat(turn);
    const AffineTransform ctm = canvas->currentTransform();
    const AffineTransform expected = turn.concat(move);
    EXPECT_NEAR(ctm.a, expected.a, 1e-9);
    EXPECT_NEAR(ctm.c, expected.c, 1e-9);
    EXPECT_NEAR(ctm.tx, expected.tx, 1e-9);
    ASSERT_TRUE(canvas->drawImage(Pattern({{Qt::red, Qt::blue}}), QRectF(0, 0, 2, 1)));
    EXPECT_EQ(Pixel(*canvas, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(*canvas, 0, 1), qRgb(0, 0, 255));

    // A mirror (negative determinant) draws the picture reversed.
    auto mirrored = Canvas::create(2, 1);
    mirrored->setInterpolationQuality(InterpolationQuality::None);
    mirrored->concat(AffineTransform::translation(2, 0));
    mirrored->concat(AffineTransform::scale(-1, 1));
    ASSERT_TRUE(mirrored->drawImage(Pattern({{Qt::red, Qt::blue}}), QRectF(0, 0, 2, 1)));
    EXPECT_EQ(Pixel(*mirrored, 0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(Pixel(*mirrored, 1, 0), qRgb(255, 0, 0));
}

TEST(Canvas, SaveAndRestoreBringBackTransformAlphaClipAndShadow) {
    auto canvas = Canvas::create(10, 10);
    canvas->fill(Qt::white);
    canvas->saveState();
    canvas->concat(AffineTransform::translation(5, 5));
    canvas->setAlpha(0.5);
    canvas->clipToRect(QRectF(0, 0, 1, 1));
    canvas->setShadow(QPointF(1, 1), 0, Qt::blue);
    canvas->setInterpolationQuality(InterpolationQuality::None);
    canvas->restoreState();
    canvas->restoreState();  // nothing saved: no effect
    EXPECT_TRUE(canvas->currentTransform().isIdentity());
    EXPECT_DOUBLE_EQ(canvas->alpha(), 1.0);
    EXPECT_EQ(canvas->interpolationQuality(), InterpolationQuality::Medium);
    canvas->fillPath(Rect(0, 0, 2, 2), Qt::black);
    EXPECT_EQ(Pixel(*canvas, 0, 0), qRgb(0, 0, 0)) << "clip and alpha gone";
    EXPECT_EQ(Pixel(*canvas, 2, 2), qRgb(255, 255, 255)) << "shadow gone";
}

TEST(Canvas, ClipAndAlphaLimitWhatIsDrawn) {
    auto canvas = Canvas::create(4, 4);
    canvas->fill(Qt::white);
    canvas->clipToRect(QRectF(0, 0, 2, 4));
    canvas->clipToRect(QRectF(0, 0, 4, 2));  // intersected: the bottom-left quarter
    canvas->setAlpha(0.5);
    canvas->fillPath(Rect(0, 0, 4, 4), Qt::black);
    const QRgb inside = Pixel(*canvas, 1, 1);
    EXPECT_NEAR(qRed(inside), 128, 2);
    EXPECT_EQ(Pixel(*canvas, 2, 1), qRgb(255, 255, 255));
    EXPECT_EQ(Pixel(*canvas, 1, 2), qRgb(255, 255, 255));
}

TEST(Canvas, ShadowsAreOffsetUpwardsInDevicePixelsAndBlurred) {
    auto canvas = Canvas::create(40, 40);
    canvas->fill(Qt::white);
    canvas->concat(AffineTransform::scale(2, 2));  // the offset does not scale with the transform
    canvas->setShadow(QPointF(6, 6), 0, Qt::blue);
    canvas->fillPath(Rect(5, 5, 5, 5), Qt::red);  // device 10..20
    EXPECT_EQ(Pixel(*canvas, 12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(*canvas, 23, 23), qRgb(0, 0, 255)) << "shadow at device 16..26, up and right";
    EXPECT_EQ(Pixel(*canvas, 27, 27), qRgb(255, 255, 255));
    EXPECT_EQ(Pixel(*canvas, 8, 8), qRgb(255, 255, 255));

    auto blurred = Canvas::create(40, 40);
    blurred->fill(Qt::white);
    blurred->setShadow(QPointF(0, -15), 6, Qt::black);
    blurred->strokePath(Rect(10, 25, 20, 10), Qt::red, 2);
    // The shadow's edge fades: a pixel just outside the offset outline is grey, not white and not black.
    const int grey = qRed(Pixel(*blurred, 20, 12));
    const int farGrey = qRed(Pixel(*blurred, 20, 14));
    EXPECT_LT(grey, 255);
    EXPECT_GT(farGrey, grey) << "fades with distance";
    EXPECT_EQ(Pixel(*blurred, 20, 35), qRgb(255, 0, 0));
}

TEST(Canvas, TextStandsUprightOnItsBaseline) {
    ASSERT_TRUE(QFontDatabase::families().contains("DejaVu Sans"));
    auto canvas = Canvas::create(100, 60);
    canvas->fill(Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    canvas->drawText("TT", font, Qt::black, QPointF(10, 20));
    // Ink above the baseline (y-up 20..42) and none below; a "T" is widest at its top bar.
    const QImage image = canvas->image().convertToFormat(QImage::Format_ARGB32);
    int top = -1, bottom = 100, topWidth = 0, lowWidth = 0;
    for (int yUp = 0; yUp < 60; ++yUp) {
        int width = 0;
        for (int x = 0; x < 100; ++x) width += qRed(image.pixel(x, 59 - yUp)) < 128;
        if (width) top = std::max(top, yUp), bottom = std::min(bottom, yUp);
        if (yUp == 22) lowWidth = width;
        if (yUp == top && width) topWidth = width;
    }
    EXPECT_GE(bottom, 19);
    EXPECT_GT(top, 35);
    EXPECT_GT(topWidth, 2 * lowWidth) << "the bars of the T are at the top";
}

TEST(Downscale, AveragesAreasWithFractionalCoverage) {
    // 3 columns into 2: each output column covers 1.5 source columns.
    const QImage source = Pattern({{QColor(0, 0, 0), QColor(90, 90, 90), QColor(255, 255, 255)}});
    const QImage out = AreaAverageShrink(source, 2, 1, SampleType::UInt8).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.size(), QSize(2, 1));
    EXPECT_NEAR(qRed(out.pixel(0, 0)), (0 + 45) / 1.5, 1);
    EXPECT_NEAR(qRed(out.pixel(1, 0)), (45 + 255) / 1.5, 1);

    // Transparent pixels lend no colour: an opaque red beside a transparent blue averages to half-alpha red.
    const QImage half = AreaAverageShrink(Pattern({{QColor(255, 0, 0), QColor(0, 0, 255, 0)}}), 1, 1,
                                          SampleType::Float32);
    EXPECT_EQ(half.format(), QImage::Format_RGBA32FPx4_Premultiplied);
    const QColor c = half.pixelColor(0, 0);
    EXPECT_NEAR(c.alphaF(), 0.5, 1e-3);
    EXPECT_NEAR(c.redF(), 1.0, 1e-3);
    EXPECT_NEAR(c.blueF(), 0.0, 1e-3);

    EXPECT_TRUE(AreaAverageShrink(QImage(), 1, 1, SampleType::UInt8).isNull());
    EXPECT_EQ(AreaAverageShrink(source, 0, 9, SampleType::UInt16).size(), QSize(1, 1)) << "clamped to the source";
}

TEST(Downscale, LargeDownscalesOfFinePatternsDoNotAlias) {
    // A one-pixel checkerboard shrunk 7×: every output pixel must be the mean grey. Bilinear sampling alone
    // lands on single source pixels at odd factors and gives pure black and white.
    QImage checker(224, 224, QImage::Format_RGB32);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 224; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    for (SampleType depth : {SampleType::UInt8, SampleType::UInt16}) {
        auto canvas = Canvas::create(32, 32, depth);
        canvas->setInterpolationQuality(InterpolationQuality::High);
        ASSERT_TRUE(canvas->drawImage(checker, QRectF(0, 0, 32, 32)));
        const QImage out = canvas->image().convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        for (int y = 1; y < 31; ++y)
            for (int x = 1; x < 31; ++x) worst = std::max(worst, std::abs(qRed(out.pixel(x, y)) - 128));
        EXPECT_LE(worst, 4);
    }
}

TEST(Downscale, RasterImagesOfAnyModelResampleInTheirOwnChannels) {
    // A 4 × 2 CMYK image (left half cyan + black, right half no ink) halved and doubled: the black plate
    // survives, which a trip through RGB would not keep.
    std::optional<RasterImage> cmyk =
        RasterImage::Allocate(4, 2, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            cmyk->row(y)[x * 4 + 0] = 255;
            cmyk->row(y)[x * 4 + 3] = 100;
        }
    const std::optional<RasterImage> half = ScaleRasterImage(*cmyk, 2, 1);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->model, PixelModel::CMYK);
    const uchar* p = half->row(0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[4], p[7]}), (std::vector<int>{255, 0, 0, 100, 0, 0}));

    const std::optional<RasterImage> twice = ScaleRasterImage(*cmyk, 8, 4);
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->row(3)[0 * 4 + 3], 100);  // outer pixels keep their values
    EXPECT_EQ(twice->row(0)[7 * 4 + 3], 0);
    const int middle = twice->row(1)[3 * 4 + 3];  // between the halves: interpolated
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 100);

    // Straight alpha: a transparent neighbour lends no colour.
    std::optional<RasterImage> rgba =
        RasterImage::Allocate(2, 1, PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight);
    auto* s = reinterpret_cast<quint16*>(rgba->row(0));
    s[0] = 65535, s[3] = 65535;  // opaque red
    s[6] = 65535, s[7] = 0;      // transparent blue
    const std::optional<RasterImage> one = ScaleRasterImage(*rgba, 1, 1);
    const auto* o = reinterpret_cast<const quint16*>(one->row(0));
    EXPECT_EQ(o[0], 65535);
    EXPECT_EQ(o[2], 0);
    EXPECT_EQ(o[3], 32768);

    EXPECT_FALSE(ScaleRasterImage(RasterImage(), 1, 1).has_value());
    EXPECT_FALSE(ScaleRasterImage(*cmyk, 0, 1).has_value());
}

TEST(Canvas, DeepCanvasesKeepTheirPrecision) {
    // A 16-bit value that 8 bits cannot hold, and a float value, survive an unscaled draw.
    QImage deep(1, 1, QImage::Format_RGBA64);
    deep.setPixelColor(0, 0, QColor::fromRgba64(1000, 30000, 65535, 65535));
    auto canvas16 = Canvas::create(1, 1, SampleType::UInt16);
    canvas16->setInterpolationQuality(InterpolationQuality::None);
    canvas16->drawImage(deep, QRectF(0, 0, 1, 1));
    const RasterImage out16 = canvas16->makeImage();
    const auto* s = reinterpret_cast<const quint16*>(out16.row(0));
    EXPECT_NEAR(s[0], 1000, 1);
    EXPECT_NEAR(s[1], 30000, 1);

    QImage precise(1, 1, QImage::Format_RGBA32FPx4);
    precise.setPixelColor(0, 0, QColor::fromRgbF(0.123456f, 0.5f, 0.75f, 1.0f));
    auto canvasF = Canvas::create(1, 1, SampleType::Float32);
    canvasF->setInterpolationQuality(InterpolationQuality::None);
    canvasF->drawImage(precise, QRectF(0, 0, 1, 1));
    const RasterImage outF = canvasF->makeImage();
    float red;
    std::memcpy(&red, outF.row(0), 4);
    EXPECT_NEAR(red, 0.123456f, 1e-4);
}

}  // namespace
