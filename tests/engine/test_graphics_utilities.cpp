// The engine's shared drawing helpers: the blank-page test on generated PDF pages, the turn-and-mirror
// transform for every angle and mirror, the placement of stamps on canvases of another size, the colour
// handed to drawing code, and the bitmap representation of an image.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <climits>
#include <cstdint>
#include <optional>

#include "GraphicsUtilities.h"
#include "PDFDocument.h"
#include "PDFPage.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// IsBlankPDFPage

const QRectF kLetter(0, 0, 612, 792);

struct PageSpec {
    const char* what;
    QByteArray content;  // the page's content stream; Helvetica is /F1
    QRectF media;
    std::optional<QRectF> crop;
    int rotate;
};

PageSpec Page(const char* what, const QByteArray& content, const QRectF& media = kLetter,
              const std::optional<QRectF>& crop = std::nullopt, int rotate = 0) {
    return PageSpec{what, content, media, crop, rotate};
}

// A one-page PDF.
QByteArray BuildPage(const PageSpec& spec) {
    testsupport::TestPDFBuilder builder;
    testsupport::TestPDFPage page;
    page.content = spec.content.toStdString();
    page.media = spec.media;
    page.crop = spec.crop;
    if (spec.rotate) page.rotate = spec.rotate;
    page.fonts = {{"/F1", builder.font("Helvetica")}};
    builder.addPage(page);
    return builder.bytes();
}

class BlankPageTest : public ::testing::Test {
protected:
    // Opens the page through the PDF kit; the document stays alive with the fixture.
    PDFPage open(const PageSpec& spec) {
        const QString path = dir.filePath(QStringLiteral("page%1.pdf").arg(documents.size()));
        EXPECT_TRUE(testsupport::WriteFile(path, BuildPage(spec)));
        documents.push_back(PDFDocument::initWithURL(QUrl::fromLocalFile(path)));
        if (!documents.back()) return PDFPage();
        return documents.back()->pageAtIndex(0);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<PDFDocument>> documents;
};

struct BlankCase {
    PageSpec page;
    bool blank;
};

const QByteArray kBlackDotBottomRight = "0 g 611 0 1 1 re f";
const QByteArray kBlackDotTopLeft = "0 g 0 791 1 1 re f";

TEST_F(BlankPageTest, OnlyWhitePagesWithLittleTextAreBlank) {
    const BlankCase cases[] = {
        {Page("empty page", ""), true},
        {Page("white rectangle over the whole page", "1 g 0 0 612 792 re f"), true},
        {Page("five characters drawn in white", "1 g BT /F1 24 Tf 72 700 Td (ABCDE) Tj ET"), true},
        {Page("six characters drawn in white", "1 g BT /F1 24 Tf 72 700 Td (ABCDEF) Tj ET"), false},
        {Page("a line of black text", "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET"), false},
        {Page("one black character", "BT /F1 24 Tf 72 700 Td (x) Tj ET"), false},
        {Page("a one-point dot in the last corner", kBlackDotBottomRight), false},
        {Page("a one-point dot in the first corner", kBlackDotTopLeft), false},
        {Page("a pale grey area", "0.97 g 100 100 200 200 re f"), false},
        {Page("a dot outside the crop box", kBlackDotBottomRight, kLetter, QRectF(0, 396, 612, 396)),
         true},
        {Page("a dot inside the crop box", kBlackDotTopLeft, kLetter, QRectF(0, 396, 612, 396)), false},
        {Page("turned a quarter, empty", "", kLetter, std::nullopt, 90), true},
        {Page("turned a quarter, with a dot", kBlackDotBottomRight, kLetter, std::nullopt, 90), false},
        {Page("turned three quarters, with a dot", kBlackDotTopLeft, kLetter, std::nullopt, 270), false},
        {Page("turned half, with a dot", kBlackDotBottomRight, kLetter, std::nullopt, 180), false},
        {Page("media box away from the origin", "0 g 1000 1000 2 2 re f", QRectF(900, 900, 200, 200)), false},
        {Page("media box away from the origin, dot outside", "0 g 10 10 2 2 re f", QRectF(900, 900, 200, 200)), true},
    };
    for (const BlankCase& c : cases) {
        const PDFPage page = open(c.page);
        ASSERT_FALSE(page.isNull()) << c.page.what;
        EXPECT_EQ(IsBlankPDFPage(page), c.blank) << c.page.what;
    }
}

TEST_F(BlankPageTest, AZeroSizeCropBoxIsReplacedByTheMediaBox) {
    const BlankCase cases[] = {
        {Page("zero-width crop box, dot on the media box", kBlackDotBottomRight, kLetter,
          QRectF(300, 0, 0, 792)),
         false},
        {Page("zero-height crop box, dot on the media box", kBlackDotTopLeft, kLetter,
          QRectF(0, 300, 612, 0)),
         false},
        {Page("zero-width crop box, empty media box", "", kLetter, QRectF(300, 0, 0, 792)), true},
    };
    for (const BlankCase& c : cases) {
        const PDFPage page = open(c.page);
        ASSERT_FALSE(page.isNull()) << c.page.what;
        EXPECT_EQ(IsBlankPDFPage(page), c.blank) << c.page.what;
        // The page itself keeps its boxes.
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxMediaBox), c.page.media) << c.page.what;
    }
}

TEST_F(BlankPageTest, PagesTooSmallToRenderAreKept) {
    // Half of 1.5 points truncates to a bitmap side of 0: the page cannot be judged and is not blank.
    EXPECT_FALSE(IsBlankPDFPage(open(Page("1.5 points high", "", QRectF(0, 0, 612, 1.5)))));
    EXPECT_FALSE(IsBlankPDFPage(open(Page("1.5 points wide", "", QRectF(0, 0, 1.5, 792)))));
    // Two points give one pixel, which is enough.
    EXPECT_TRUE(IsBlankPDFPage(open(Page("2 points square", "", QRectF(0, 0, 2, 2)))));
    EXPECT_FALSE(IsBlankPDFPage(PDFPage()));
}

// A page box of absurd size must be judged at a reduced resolution instead of asking for a bitmap of
// billions of pixels.
TEST_F(BlankPageTest, HugePagesAreJudgedAtACappedSize) {
    const QRectF huge(0, 0, 1000000, 500000);
    EXPECT_TRUE(IsBlankPDFPage(open(Page("huge and empty", "", huge))));
    EXPECT_FALSE(IsBlankPDFPage(open(Page("huge with a block", "0 g 0 0 100000 100000 re f", huge))));
    EXPECT_FALSE(IsBlankPDFPage(open(Page("huge with text", "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET", huge))));
}

// ---------------------------------------------------------------------------------------------------------
// OrientationTransform

// Where the corners (0,0), (W,0), (0,H), (W,H) of a 4 × 2 image go under each of the eight transforms.
constexpr double W = 4, H = 2;
const QPointF kCorners[4] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
const QPointF kMappedCorners[8][4] = {
    {{0, 0}, {4, 0}, {0, 2}, {4, 2}},  // 0 unchanged
    {{4, 0}, {0, 0}, {4, 2}, {0, 2}},  // 1 mirrored left to right
    {{4, 2}, {0, 2}, {4, 0}, {0, 0}},  // 2 turned by 180 degrees
    {{0, 2}, {4, 2}, {0, 0}, {4, 0}},  // 3 mirrored top to bottom
    {{2, 4}, {2, 0}, {0, 4}, {0, 0}},  // 4 mirrored across the other diagonal
    {{0, 4}, {0, 0}, {2, 4}, {2, 0}},  // 5 turned a quarter clockwise
    {{0, 0}, {0, 4}, {2, 0}, {2, 4}},  // 6 mirrored across the diagonal
    {{2, 0}, {2, 4}, {0, 0}, {0, 4}},  // 7 turned a quarter counter-clockwise
};

struct OrientationCase {
    std::int64_t angle;
    int expected[4];  // transform index for flags 0, 1 (horizontal), 2 (vertical), 3 (both)
};

TEST(OrientationTransform, EveryAngleAndMirrorMapsTheCornersOntoTheCanvas) {
    const OrientationCase cases[] = {
        {0, {0, 1, 3, 2}},
        {90, {7, 6, 4, 5}},
        {-270, {7, 6, 4, 5}},
        {180, {2, 3, 1, 0}},
        {-180, {2, 3, 1, 0}},
        {270, {5, 4, 6, 7}},
        {-90, {5, 4, 6, 7}},
        {360, {0, 1, 3, 2}},    // both mirrors: 360 - 180 = 180
        {45, {0, 1, 3, 0}},     // both mirrors: 225, no listed angle
        {-45, {0, 1, 3, 0}},
        {179, {0, 1, 3, 0}},    // both mirrors: 359, no listed angle
        {450, {0, 1, 3, 5}},    // both mirrors: 270
        {-360, {0, 1, 3, 2}},   // both mirrors: -180
        {INT64_MAX, {0, 1, 3, 0}},
        {INT64_MIN, {0, 1, 3, 0}},
    };
    for (const OrientationCase& c : cases) {
        for (int flags = 0; flags < 4; ++flags) {
            const int index = c.expected[flags];
            const AffineTransform t = OrientationTransform(4, 2, flags, c.angle);
            for (int corner = 0; corner < 4; ++corner) {
                const QPointF mapped = t.apply(kCorners[corner]);
                const QPointF expected = kMappedCorners[index][corner];
                EXPECT_DOUBLE_EQ(mapped.x(), expected.x())
                    << "angle " << c.angle << ", flags " << flags << ", corner " << corner;
                EXPECT_DOUBLE_EQ(mapped.y(), expected.y())
                    << "angle " << c.angle << ", flags " << flags << ", corner " << corner;
            }
        }
    }
}

TEST(OrientationTransform, QuarterTurnsTurnTheRightWayAndMirrorsAreTheirOwnInverse) {
    // A quarter turn of 90 degrees is counter-clockwise in y-up coordinates: the lower-right corner of the
    // image rises to the upper right of the turned (H wide, W tall) canvas.
    const AffineTransform ccw = OrientationTransform(4, 2, 0, 90);
    EXPECT_EQ(ccw.apply(QPointF(W, 0)), QPointF(H, W));
    const AffineTransform cw = OrientationTransform(4, 2, 0, 270);
    EXPECT_EQ(cw.apply(QPointF(W, 0)), QPointF(0, 0));

    for (const int flags : {1, 2}) {
        const AffineTransform mirror = OrientationTransform(4, 2, flags, 0);
        EXPECT_TRUE(mirror.concat(mirror).isIdentity()) << flags;
    }
    // Two half turns make no turn.
    const AffineTransform half = OrientationTransform(4, 2, 0, 180);
    EXPECT_TRUE(half.concat(half).isIdentity());
    // Bits other than the two mirror bits change nothing.
    EXPECT_EQ(OrientationTransform(4, 2, 4 | 1, 90), OrientationTransform(4, 2, 1, 90));
    EXPECT_EQ(OrientationTransform(4, 2, ~3, 0), OrientationTransform(4, 2, 0, 0));
}

TEST(OrientationTransform, SidesBeyondThirtyTwoBitsAreKept) {
    const std::uint64_t wide = std::uint64_t(1) << 40;
    const AffineTransform t = OrientationTransform(wide, 3, 0, 180);
    EXPECT_EQ(t.tx, double(wide));
    EXPECT_EQ(t.ty, 3.0);
}

// ---------------------------------------------------------------------------------------------------------
// AnchoredPosition

struct AnchorCase {
    const char* what;
    double left, bottom, right, top, outputWidth, outputHeight, referenceWidth, referenceHeight, scaleX, scaleY;
    double x, y;
};

TEST(AnchoredPosition, KeepsTheNearestEdgeOrTheMiddle) {
    const AnchorCase cases[] = {
        // Same canvas, scale 1: the element stays where it is (left and top nearest).
        {"same canvas", 10, 70, 30, 90, 100, 100, 100, 100, 1, 1, 10, 70},
        // Left gap and top gap scale with the canvas; the size scales by its own factor.
        {"left and top", 10, 70, 30, 90, 200, 300, 100, 100, 2, 3, 20, 300 - 10 * 3 - 20 * 3},
        // Centred on width 100 (left 40, right 60) lands centred on width 200 with scaleX 2.
        {"centred", 40, 10, 60, 20, 200, 100, 100, 100, 2, 1, 80, 10},
        // Off centre: the centre's offset from the middle scales with the canvas.
        {"middle, off centre", 45, 10, 65, 20, 200, 100, 100, 100, 1, 1, 100 + 5 * 2 - 10, 10},
        // Right and bottom: the gap to the right edge scales, the element's width by scaleX.
        {"right and bottom", 70, 5, 90, 15, 300, 50, 100, 100, 3, 0.5, 300 - 10 * 3 - 20 * 3, 2.5},
        // Reference width and height differ: each axis uses its own.
        {"wide reference", 350, 10, 390, 30, 800, 200, 400, 100, 2, 2, 800 - 10 * 2 - 40 * 2, 20},
        // An element reaching past the left edge keeps its (negative) gap.
        {"past the left edge", -10, 40, 10, 60, 200, 100, 100, 100, 1, 1, -20, 50 - 10},
        // Ties for the smallest distance give 0 on that axis.
        {"spans the whole width", 0, 10, 100, 20, 200, 100, 100, 100, 2, 1, 0, 10},
        {"left equals middle", 20, 10, 40, 20, 200, 100, 100, 100, 2, 1, 0, 10},
        {"middle equals right", 60, 10, 80, 20, 200, 100, 100, 100, 2, 1, 0, 10},
        {"bottom equals middle", 10, 20, 30, 40, 200, 100, 100, 100, 2, 1, 20, 0},
        {"top equals middle", 10, 60, 30, 80, 200, 100, 100, 100, 2, 1, 20, 0},
        // Distances are compared in single precision: a difference of 1e-12 is a tie.
        {"near tie", 20 + 1e-12, 10, 40 + 1e-12, 20, 200, 100, 100, 100, 1, 1, 0, 10},
    };
    for (const AnchorCase& c : cases) {
        const QPointF p = AnchoredPosition(c.left, c.bottom, c.right, c.top, c.outputWidth, c.outputHeight,
                                           c.referenceWidth, c.referenceHeight, c.scaleX, c.scaleY);
        EXPECT_DOUBLE_EQ(p.x(), c.x) << c.what;
        EXPECT_DOUBLE_EQ(p.y(), c.y) << c.what;
    }
}

TEST(AnchoredPosition, AZeroReferenceSizeIsTakenAsTheOutputSize) {
    // Nearest the left edge of the (output-sized) canvas, with no scaling of the gap.
    QPointF p = AnchoredPosition(10, 10, 30, 30, 200, 100, 0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(p.x(), 10);
    EXPECT_DOUBLE_EQ(p.y(), 10);
    // Nearest the right edge and the top of the output canvas.
    p = AnchoredPosition(170, 80, 190, 95, 200, 100, 0, -5, 2, 2);
    EXPECT_DOUBLE_EQ(p.x(), 200 - 10 - 20 * 2);
    EXPECT_DOUBLE_EQ(p.y(), 100 - 5 - 15 * 2);
}

// ---------------------------------------------------------------------------------------------------------
// CreateCGColorFromNSColor

TEST(CreateCGColorFromNSColor, ComponentsAndSpaceAreKept) {
    EXPECT_EQ(CreateCGColorFromNSColor(Color::deviceCMYK(0.1, 0.2, 0.3, 0.4, 0.5)),
              Color::deviceCMYK(0.1, 0.2, 0.3, 0.4, 0.5));
    EXPECT_EQ(CreateCGColorFromNSColor(Color::deviceGray(0.3, 0.7)), Color::deviceGray(0.3, 0.7));
    EXPECT_EQ(CreateCGColorFromNSColor(Color::sRGB(1, 0.5, 0)), Color::sRGB(1, 0.5, 0));
    EXPECT_EQ(CreateCGColorFromNSColor(Color::calibratedRGB(0, 0, 1, 0.5)), Color::calibratedRGB(0, 0, 1, 0.5));
}

TEST(CreateCGColorFromNSColor, NamedColoursBecomeCalibratedRGBAndNullGivesNothing) {
    const auto named = CreateCGColorFromNSColor(Color::named(QStringLiteral("selectedTextColor"), QColor(0, 0, 255)));
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(*named, Color::calibratedRGB(0, 0, 1, 1));
    EXPECT_FALSE(CreateCGColorFromNSColor(Color::named(QStringLiteral("broken"), QColor())).has_value());
    EXPECT_FALSE(CreateCGColorFromNSColor(Color()).has_value());
}

// ---------------------------------------------------------------------------------------------------------
// BitmapRepForImage

std::shared_ptr<BitmapImageRep> Bitmap(const QColor& color, int width = 4, int height = 3) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(color);
    return std::make_shared<BitmapImageRep>(pixels);
}

std::shared_ptr<DrawingImageRep> Drawing(const QSizeF& size, const QColor& color) {
    return std::make_shared<DrawingImageRep>(size, [color](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, color);
        return true;
    });
}

class TaggedBitmapRep : public BitmapImageRep {
public:
    using BitmapImageRep::BitmapImageRep;
};

TEST(BitmapRepForImage, TheFirstBitmapIsSharedWithTheImage) {
    const auto red = Bitmap(Qt::red);
    const auto blue = Bitmap(Qt::blue);
    Image image;
    image.addRepresentation(Drawing(QSizeF(10, 10), Qt::green));
    image.addRepresentation(red);
    image.addRepresentation(blue);
    EXPECT_EQ(BitmapRepForImage(image), red);

    // Subclasses of the bitmap class count as bitmaps.
    QImage pixels(2, 2, QImage::Format_RGB32);
    pixels.fill(Qt::black);
    const auto tagged = std::make_shared<TaggedBitmapRep>(pixels);
    Image withSubclass;
    withSubclass.addRepresentation(tagged);
    withSubclass.addRepresentation(red);
    EXPECT_EQ(BitmapRepForImage(withSubclass), tagged);
}

TEST(BitmapRepForImage, AnImageWithoutBitmapsIsDrawnIntoANewOne) {
    Image image;
    image.addRepresentation(Drawing(QSizeF(0, 0), Qt::red));     // cannot be drawn: no size
    image.addRepresentation(Drawing(QSizeF(5, 3.5), Qt::green));
    const auto bitmap = BitmapRepForImage(image);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelsWide(), 5);
    EXPECT_EQ(bitmap->pixelsHigh(), 4);
    EXPECT_EQ(bitmap->size(), QSizeF(5, 3.5));
    EXPECT_EQ(bitmap->image().pixelColor(2, 2), QColor(Qt::green));
    // A new object each time: the image's own list is not changed.
    EXPECT_NE(BitmapRepForImage(image), bitmap);
    EXPECT_EQ(image.representations().size(), 2u);
}

TEST(BitmapRepForImage, NothingToDrawGivesNoBitmap) {
    EXPECT_EQ(BitmapRepForImage(Image()), nullptr);
    Image undrawable;
    undrawable.addRepresentation(Drawing(QSizeF(0, 10), Qt::red));
    EXPECT_EQ(BitmapRepForImage(undrawable), nullptr);
}

}  // namespace
