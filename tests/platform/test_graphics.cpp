// The drawing layer's value types: colours and their conversions between spaces, affine transform algebra,
// and image representations (bitmap resolution and size, bitmaps drawn from other representations).

#include <gtest/gtest.h>

#include <QPainter>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "AffineTransform.h"
#include "Color.h"
#include "ImageRep.h"

namespace {

// Asserts presence and component count before indexing, so a wrong-sized result fails cleanly
// instead of reading out of range; the tolerance defaults to 1e-12.
void ExpectComponents(const std::optional<Color>& color, ColorSpaceModel space, const std::vector<double>& expected,
                      double tolerance = 1e-12) {
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->colorSpace(), space);
    ASSERT_EQ(color->components().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(color->components()[i], expected[i], tolerance) << "component " << i;
}

// ---------------------------------------------------------------------------------------------------------
// Colours

TEST(Color, ComponentsAreColourThenAlphaInTheSpaceOrder) {
    // Alpha defaults to 1 when not given and is always the last component; deviceGray's second
    // argument is its alpha.
    EXPECT_EQ(Color::deviceRGB(0.1, 0.2, 0.3).components(), (std::vector<double>{0.1, 0.2, 0.3, 1.0}));
    EXPECT_EQ(Color::deviceGray(0.4, 0.5).components(), (std::vector<double>{0.4, 0.5}));
    EXPECT_EQ(Color::deviceCMYK(0.1, 0.2, 0.3, 0.4, 0.5).numberOfComponents(), 5);
    EXPECT_DOUBLE_EQ(Color::sRGB(1, 1, 1, 0.25).alpha(), 0.25);

    // A default Color is null: no components, alpha 0 and no conversion.
    const Color null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.numberOfComponents(), 0);
    EXPECT_DOUBLE_EQ(null.alpha(), 0.0);
    EXPECT_FALSE(null.usingColorSpace(ColorSpaceModel::DeviceRGB).has_value());

    // A named colour has no components of its own, but its alpha comes from the QColor it carries.
    const Color named = Color::named(QStringLiteral("controlTextColor"), QColor(255, 0, 0, 128));
    EXPECT_FALSE(named.isNull());
    EXPECT_EQ(named.numberOfComponents(), 0);
    EXPECT_NEAR(named.alpha(), 128.0 / 255.0, 1e-4);  // QColor keeps 16 bits
}

TEST(Color, WithComponentsNeedsExactlyTheSpaceCountPlusAlpha) {
    // Three RGB components lack alpha and five have one too many; either count gives a null
    // colour, as do empty lists for Named and DeviceGray.
    EXPECT_TRUE(Color::withComponents(ColorSpaceModel::DeviceRGB, {0.1, 0.2, 0.3}).isNull());
    EXPECT_TRUE(Color::withComponents(ColorSpaceModel::DeviceRGB, {0.1, 0.2, 0.3, 1, 1}).isNull());
    EXPECT_TRUE(Color::withComponents(ColorSpaceModel::Named, {}).isNull());
    EXPECT_TRUE(Color::withComponents(ColorSpaceModel::DeviceGray, {}).isNull());
    const Color cmyk = Color::withComponents(ColorSpaceModel::DeviceCMYK, {0.1, 0.2, 0.3, 0.4, 0.5});
    EXPECT_EQ(cmyk, Color::deviceCMYK(0.1, 0.2, 0.3, 0.4, 0.5));
}

struct ConversionCase {
    const char* what;
    Color from;
    ColorSpaceModel to;
    std::vector<double> expected;
};

TEST(Color, ConversionsUseTheFixedDeviceFormulas) {
    // Traces: (0.5, 0.25, 0) gives k = 0.5, m = (1 − 0.25 − 0.5) / 0.5 = 0.5, y = (1 − 0 − 0.5) /
    // 0.5 = 1; (2, −1, 0.5) is clamped to (1, 0, 0.5) first, giving k = 0, m = 1, y = 0.5; CMYK
    // (0.2, 0.4, 0, 0.5) goes back to red 0.8 × 0.5 = 0.4, green 0.3, blue 0.5. Alpha passes
    // through unchanged.
    const ConversionCase cases[] = {
        {"RGB tags share numbers", Color::deviceRGB(0.2, 0.4, 0.6, 0.8), ColorSpaceModel::SRGB, {0.2, 0.4, 0.6, 0.8}},
        {"RGB to gray is Rec. 601 luma", Color::sRGB(1, 0, 0), ColorSpaceModel::DeviceGray, {0.299, 1}},
        {"luma of a mixture", Color::deviceRGB(0.5, 0.25, 1, 0.3), ColorSpaceModel::DeviceGray,
         {0.299 * 0.5 + 0.587 * 0.25 + 0.114, 0.3}},
        {"RGB to CMYK", Color::deviceRGB(0.5, 0.25, 0), ColorSpaceModel::DeviceCMYK, {0, 0.5, 1, 0.5, 1}},
        {"saturated RGB needs no black", Color::deviceRGB(1, 0.5, 0.25), ColorSpaceModel::DeviceCMYK,
         {0, 0.5, 0.75, 0, 1}},
        {"black is black ink only", Color::deviceRGB(0, 0, 0, 0.5), ColorSpaceModel::DeviceCMYK, {0, 0, 0, 1, 0.5}},
        {"white has no ink", Color::deviceRGB(1, 1, 1), ColorSpaceModel::DeviceCMYK, {0, 0, 0, 0, 1}},
        {"out-of-range RGB is clamped before CMYK", Color::deviceRGB(2, -1, 0.5), ColorSpaceModel::DeviceCMYK,
         {0, 1, 0.5, 0, 1}},
        {"CMYK to RGB", Color::deviceCMYK(0.2, 0.4, 0, 0.5, 0.7), ColorSpaceModel::CalibratedRGB, {0.4, 0.3, 0.5, 0.7}},
        {"gray to RGB", Color::deviceGray(0.25, 0.5), ColorSpaceModel::DeviceRGB, {0.25, 0.25, 0.25, 0.5}},
        {"gray to CMYK keeps one ink", Color::deviceGray(0.25), ColorSpaceModel::DeviceCMYK, {0, 0, 0, 0.75, 1}},
        {"CMYK to gray", Color::deviceCMYK(0, 0, 0, 0.75), ColorSpaceModel::DeviceGray, {0.25, 1}},
        {"named colour through its value", Color::named("red", QColor(255, 0, 0)), ColorSpaceModel::CalibratedRGB,
         {1, 0, 0, 1}},
        {"same space is unchanged", Color::deviceCMYK(0.1, 0.2, 0.3, 0.4), ColorSpaceModel::DeviceCMYK,
         {0.1, 0.2, 0.3, 0.4, 1}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the target space as well as each component.
        ExpectComponents(c.from.usingColorSpace(c.to), c.to, c.expected);
    }
}

TEST(Color, RGBSurvivesARoundTripThroughCMYK) {
    // Black is included: k = 1 with no coloured ink must still come back as 0, 0, 0.
    for (const auto& rgb : {std::array<double, 3>{0.5, 0.25, 0}, {0.9, 0.1, 0.4}, {0.3, 0.3, 0.3}, {0, 0, 0}}) {
        const auto cmyk = Color::deviceRGB(rgb[0], rgb[1], rgb[2]).usingColorSpace(ColorSpaceModel::DeviceCMYK);
        ASSERT_TRUE(cmyk.has_value());
        ExpectComponents(cmyk->usingColorSpace(ColorSpaceModel::DeviceRGB), ColorSpaceModel::DeviceRGB,
                         {rgb[0], rgb[1], rgb[2], 1});
    }
}

TEST(Color, ColoursThatCannotBeConvertedGiveNothing) {
    // An invalid QColor behind a name, a conversion into the named space, and a null colour all
    // yield nothing.
    EXPECT_FALSE(Color::named("broken", QColor()).usingColorSpace(ColorSpaceModel::DeviceRGB).has_value());
    EXPECT_FALSE(Color::deviceRGB(1, 0, 0).usingColorSpace(ColorSpaceModel::Named).has_value());
    EXPECT_FALSE(Color().usingColorSpace(ColorSpaceModel::DeviceGray).has_value());
}

TEST(Color, QColorsComeAndGoInTheirOwnModel) {
    constexpr double kQColorPrecision = 1e-4;  // QColor keeps 16 bits per component
    // An invalid QColor gives a null colour.
    EXPECT_TRUE(Color::fromQColor(QColor()).isNull());
    // 51 / 255 = 0.2 alpha; an HSV QColor also comes in as sRGB, a CMYK one as device CMYK.
    ExpectComponents(Color::fromQColor(QColor(255, 0, 0, 51)), ColorSpaceModel::SRGB, {1, 0, 0, 0.2},
                     kQColorPrecision);
    ExpectComponents(Color::fromQColor(QColor::fromHsvF(0, 1, 1)), ColorSpaceModel::SRGB, {1, 0, 0, 1},
                     kQColorPrecision);
    ExpectComponents(Color::fromQColor(QColor::fromCmykF(0.5, 0, 0, 0.25)), ColorSpaceModel::DeviceCMYK,
                     {0.5, 0, 0, 0.25, 1}, kQColorPrecision);

    // Out-of-range components are clamped into 0..1 on the way to QColor, alpha included.
    const QColor clamped = Color::deviceRGB(1.5, -0.5, 0.5, 2).toQColor();
    EXPECT_EQ(clamped.spec(), QColor::Rgb);
    EXPECT_DOUBLE_EQ(clamped.redF(), 1.0);
    EXPECT_DOUBLE_EQ(clamped.greenF(), 0.0);
    EXPECT_DOUBLE_EQ(clamped.alphaF(), 1.0);
    // CMYK keeps QColor's CMYK spec, grey becomes equal RGB channels, and a null colour an invalid
    // QColor.
    EXPECT_EQ(Color::deviceCMYK(0, 1, 0, 0).toQColor().spec(), QColor::Cmyk);
    EXPECT_EQ(Color::deviceGray(0.5).toQColor(), QColor::fromRgbF(0.5, 0.5, 0.5));
    EXPECT_FALSE(Color().toQColor().isValid());
}

// ---------------------------------------------------------------------------------------------------------
// Affine transforms

void ExpectPoint(const QPointF& actual, double x, double y) {
    // Tolerance 1e-9 covers floating-point rounding in the products.
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
}

TEST(AffineTransform, MapsWithTheLinearPartThenTheTranslation) {
    // The first four numbers are the linear part and the last two the translation: x' = 2x + 5y +
    // 11 and y' = 3x + 7y + 13, so (−1, 2) maps to (−2 + 10 + 11, −3 + 14 + 13) = (19, 24).
    const AffineTransform t{2, 3, 5, 7, 11, 13};
    ExpectPoint(t.apply({1, 0}), 13, 16);
    ExpectPoint(t.apply({0, 1}), 16, 20);
    ExpectPoint(t.apply({-1, 2}), 19, 24);
    EXPECT_TRUE(AffineTransform::identity().isIdentity());
    EXPECT_FALSE(t.isIdentity());
}

TEST(AffineTransform, RotationIsCounterClockwiseInYUpCoordinates) {
    // A quarter turn takes the x axis onto the y axis and the y axis onto −x.
    const AffineTransform quarter = AffineTransform::rotation(std::numbers::pi / 2);
    ExpectPoint(quarter.apply({1, 0}), 0, 1);
    ExpectPoint(quarter.apply({0, 1}), -1, 0);
    ExpectPoint(AffineTransform::scale(2, -3).apply({1, 1}), 2, -3);
    ExpectPoint(AffineTransform::translation(4, 5).apply({1, 1}), 5, 6);
}

TEST(AffineTransform, ConcatAppliesThisTransformFirst) {
    const AffineTransform scale = AffineTransform::scale(2, 3);
    const AffineTransform move = AffineTransform::translation(10, 20);
    // Scaling first: (1, 1) becomes (2, 3), then (12, 23); moving first: (11, 21), then (22, 63).
    ExpectPoint(scale.concat(move).apply({1, 1}), 12, 23);
    ExpectPoint(move.concat(scale).apply({1, 1}), 22, 63);

    const AffineTransform a{1, 2, -1, 0.5, 3, -4};
    const AffineTransform b = AffineTransform::rotation(0.3).concat(AffineTransform::translation(-2, 7));
    const AffineTransform c{0.5, 0, 0.25, 2, 1, 1};
    // For each point, concatenation must equal applying the two transforms in turn, and the
    // grouping of three must not change the result.
    for (const QPointF p : {QPointF(0, 0), QPointF(1.5, -2), QPointF(-3, 4)}) {
        const QPointF viaSteps = b.apply(a.apply(p));
        const QPointF composed = a.concat(b).apply(p);
        ExpectPoint(composed, viaSteps.x(), viaSteps.y());
        // Associativity.
        const QPointF left = a.concat(b).concat(c).apply(p);
        const QPointF right = a.concat(b.concat(c)).apply(p);
        ExpectPoint(left, right.x(), right.y());
    }
}

TEST(AffineTransform, InverseUndoesTheTransform) {
    // Determinant 2 × 3 − 1 × (−1) = 7, so an inverse exists.
    const AffineTransform t{2, 1, -1, 3, 5, -7};
    const auto inverse = t.inverted();
    ASSERT_TRUE(inverse.has_value());
    for (const QPointF p : {QPointF(0, 0), QPointF(1, 2), QPointF(-4.5, 8)}) {
        const QPointF back = inverse->apply(t.apply(p));
        ExpectPoint(back, p.x(), p.y());
    }
    // Composing with the inverse must give the identity; four of the six fields are checked.
    const AffineTransform both = t.concat(*inverse);
    EXPECT_NEAR(both.a, 1, 1e-12);
    EXPECT_NEAR(both.b, 0, 1e-12);
    EXPECT_NEAR(both.tx, 0, 1e-12);
    EXPECT_NEAR(both.ty, 0, 1e-12);

    // 1 × 4 − 2 × 2 = 0; a zero scale is singular too, and infinite or NaN entries are refused as
    // well.
    EXPECT_FALSE((AffineTransform{1, 2, 2, 4, 0, 0}).inverted().has_value());  // singular
    EXPECT_FALSE(AffineTransform::scale(0, 1).inverted().has_value());
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(AffineTransform::scale(inf, 1).inverted().has_value());
    EXPECT_FALSE(AffineTransform::scale(std::nan(""), 1).inverted().has_value());
}

TEST(AffineTransform, QTransformMapsTheSamePoints) {
    // The Qt form must map the same points, and converting it back must give a transform equal to
    // the original.
    const AffineTransform t{0.5, -1, 2, 1.5, 3, 4};
    const QTransform q = t.toQTransform();
    for (const QPointF p : {QPointF(0, 0), QPointF(2, -1), QPointF(-3.5, 7)}) {
        const QPointF mapped = q.map(p);
        ExpectPoint(t.apply(p), mapped.x(), mapped.y());
    }
    EXPECT_EQ(AffineTransform::fromQTransform(q), t);
    // Concatenation agrees with Qt's operator* (this first, then the argument).
    const AffineTransform u = AffineTransform::rotation(1.0).concat(AffineTransform::translation(1, 2));
    EXPECT_TRUE(qFuzzyCompare(t.concat(u).toQTransform(), q * u.toQTransform()));
}

// ---------------------------------------------------------------------------------------------------------
// Image representations

QImage Filled(int width, int height, QImage::Format format, const QColor& color) {
    // A fresh QImage holds uninitialised pixels, so every test image is filled first.
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

TEST(BitmapImageRep, SizeInPointsSetsTheResolution) {
    const QImage pixels = Filled(300, 150, QImage::Format_RGB32, Qt::red);

    // Without a size in points one pixel counts as one point, so 72 dpi both ways; RGB32 has no
    // alpha channel.
    const BitmapImageRep at72(pixels);
    EXPECT_EQ(at72.size(), QSizeF(300, 150));
    EXPECT_EQ(at72.pixelsWide(), 300);
    EXPECT_EQ(at72.pixelsHigh(), 150);
    EXPECT_DOUBLE_EQ(at72.horizontalDPI(), 72.0);
    EXPECT_DOUBLE_EQ(at72.verticalDPI(), 72.0);
    EXPECT_FALSE(at72.hasAlpha());

    // 300 pixels over 72 points is 300 dpi; 150 pixels over 108 points is 100 dpi.
    const BitmapImageRep print(pixels, QSizeF(72, 108));
    EXPECT_DOUBLE_EQ(print.horizontalDPI(), 300.0);
    EXPECT_DOUBLE_EQ(print.verticalDPI(), 100.0);

    // A size of 0 along an axis reads as 72 dpi rather than dividing by zero.
    BitmapImageRep flat(pixels, QSizeF(72, 108));
    flat.setSize(QSizeF(0, 108));
    EXPECT_DOUBLE_EQ(flat.horizontalDPI(), 72.0);
    EXPECT_DOUBLE_EQ(flat.verticalDPI(), 100.0);

    EXPECT_TRUE(BitmapImageRep(Filled(2, 2, QImage::Format_ARGB32, Qt::transparent)).hasAlpha());
}

TEST(BitmapImageRep, DrawnFromADrawingTakesItsSizeRoundedUp) {
    // 10.2 by 5.5 points round up to 11 by 6 pixels while the size stays exact; the drawer fills
    // its whole rect, so both corner pixels (0, 0) and (10, 5) are blue.
    const DrawingImageRep drawing(QSizeF(10.2, 5.5), [](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, Qt::blue);
        return true;
    });
    const auto bitmap = BitmapImageRep::drawnFrom(drawing);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelsWide(), 11);
    EXPECT_EQ(bitmap->pixelsHigh(), 6);
    EXPECT_EQ(bitmap->size(), QSizeF(10.2, 5.5));
    // A bitmap drawn from a drawing has an alpha channel.
    EXPECT_TRUE(bitmap->hasAlpha());
    EXPECT_EQ(bitmap->image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(bitmap->image().pixelColor(10, 5), QColor(Qt::blue));
}

TEST(BitmapImageRep, DrawnFromABitmapKeepsItsPixelsAndSize) {
    QImage pixels = Filled(4, 2, QImage::Format_RGB32, Qt::white);
    pixels.setPixelColor(3, 1, Qt::green);
    // 4 by 2 pixels over 2 by 1 points is 144 dpi; the copy keeps pixels, size, resolution and
    // lack of alpha.
    const BitmapImageRep source(pixels, QSizeF(2, 1));
    const auto copy = BitmapImageRep::drawnFrom(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixelsWide(), 4);
    EXPECT_EQ(copy->pixelsHigh(), 2);
    EXPECT_EQ(copy->size(), QSizeF(2, 1));
    EXPECT_DOUBLE_EQ(copy->horizontalDPI(), 144.0);
    EXPECT_FALSE(copy->hasAlpha());
    EXPECT_EQ(copy->image().pixelColor(3, 1), QColor(Qt::green));
    EXPECT_EQ(copy->image().pixelColor(0, 0), QColor(Qt::white));
}

TEST(BitmapImageRep, DrawnFromRefusesEmptyHugeAndUndrawableRepresentations) {
    // The drawer reports success while drawing nothing, so only the size decides each case below.
    const auto paint = [](QPainter&, const QRectF&) { return true; };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QSizeF size;
    } const cases[] = {
        {"empty", QSizeF(0, 10)},
        {"negative", QSizeF(-5, 10)},
        {"not a number", QSizeF(std::nan(""), 10)},
        {"infinite", QSizeF(inf, 10)},
        {"more pixels than the limit", QSizeF(32768, 8193)},  // just over 2^28 pixels
        {"a side beyond any integer", QSizeF(1e300, 1)},
    };
    // 32768 × 8193 = 268,468,224 pixels, 32768 more than 2^28; sizes that are zero, negative, NaN,
    // infinite or too large all give nullptr.
    for (const Case& c : cases)
        EXPECT_EQ(BitmapImageRep::drawnFrom(DrawingImageRep(c.size, paint)), nullptr) << c.what;

    // A missing drawer, a drawer returning false, and a bitmap with no pixels are refused too.
    EXPECT_EQ(BitmapImageRep::drawnFrom(DrawingImageRep(QSizeF(10, 10), nullptr)), nullptr) << "no drawer";
    const auto refuses = [](QPainter&, const QRectF&) { return false; };
    EXPECT_EQ(BitmapImageRep::drawnFrom(DrawingImageRep(QSizeF(10, 10), refuses)), nullptr) << "drawer failed";
    EXPECT_EQ(BitmapImageRep::drawnFrom(BitmapImageRep(QImage())), nullptr) << "no pixels";
}

TEST(Image, SizeIsItsOwnElseItsFirstRepresentations) {
    // An empty image has an empty size, and adding nullptr is ignored.
    Image image;
    EXPECT_TRUE(image.size().isEmpty());
    image.addRepresentation(nullptr);
    EXPECT_TRUE(image.representations().empty());
    image.addRepresentation(std::make_shared<BitmapImageRep>(Filled(20, 10, QImage::Format_RGB32, Qt::red),
                                                             QSizeF(40, 20)));
    image.addRepresentation(std::make_shared<BitmapImageRep>(Filled(5, 5, QImage::Format_RGB32, Qt::red)));
    // The first representation's size in points (40 by 20) wins over the second's; setSize then
    // overrides it without touching the representations.
    EXPECT_EQ(image.size(), QSizeF(40, 20));
    image.setSize(QSizeF(80, 40));
    EXPECT_EQ(image.size(), QSizeF(80, 40));
    EXPECT_EQ(image.representations().size(), 2u);
}

}  // namespace
