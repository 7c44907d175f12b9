// Stamps: the canvas scale, the placement of text and overlay on canvases of other sizes, the scaled working
// values, the fill, stroke, font, angle, alpha and shadow of text stamps, the overlay's size cap and opacity,
// and the same placement on every page a job draws.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>
#include <atomic>
#include <thread>
#include <vector>

#include "Canvas.h"
#include "ImageStamps.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Fixtures

struct Box {
    int left = 1 << 30, bottom = 1 << 30, right = -1, top = -1;  // y-up pixel bounds of the ink, inclusive
    int count = 0;
    bool empty() const { return count == 0; }
};

// Pixels that differ from white, in y-up coordinates.
Box Ink(Canvas& canvas, int threshold = 200) {
    const QImage image = canvas.image().convertToFormat(QImage::Format_ARGB32);
    Box box;
    for (int row = 0; row < image.height(); ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) >= threshold) continue;
            const int y = image.height() - 1 - row;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
            ++box.count;
        }
    }
    return box;
}

std::unique_ptr<Canvas> WhiteCanvas(int width, int height) {
    auto canvas = Canvas::create(width, height);
    canvas->fill(Qt::white);
    return canvas;
}

// A text stamp laid out on a 550 × 100 reference canvas near its bottom-right corner.
TextStampStyle CornerStamp() {
    TextStampStyle stamp;
    stamp.text = "STAMP";  // no descenders: the ink starts at the baseline
    stamp.x = 400, stamp.y = 10, stamp.endX = 540, stamp.endY = 40;
    stamp.referenceWidth = 550, stamp.referenceHeight = 100;
    stamp.font = QFont("DejaVu Sans");
    stamp.fontSize = 24;
    stamp.color = Color::deviceRGB(0, 0, 0);
    stamp.alpha = 1.0;
    return stamp;
}

QImage SolidImage(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// ---------------------------------------------------------------------------------------------------------
// Placement and working values

TEST(StampPlacement, ScaleFollowsTheLongerSide) {
    const struct {
        unsigned w, h;
        double scale;
    } cases[] = {{1100, 800, 2.0}, {550, 100, 1.0}, {800, 1100, 2.0}, {275, 275, 0.5}, {0, 0, 0.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(StampCanvasScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
    // Computed in single precision, then widened.
    EXPECT_EQ(StampCanvasScale(1000, 10), double(1000.0f / 550.0f));
}

TEST(StampPlacement, SizesScaleAndShadowOffsetsAreCutTowardsZero) {
    TextStampStyle stamp = CornerStamp();
    stamp.lineWidth = 2, stamp.shadowBlur = 5, stamp.characterSpacing = 1.5;
    stamp.shadowOffsetX = 3, stamp.shadowOffsetY = -3;
    const TextStampStyle original = stamp;

    const TextStampPlacement big = PlaceTextStamp(stamp, 550, 100, 1100, 800);
    EXPECT_DOUBLE_EQ(big.fontSize, 48);
    EXPECT_DOUBLE_EQ(big.lineWidth, 4);
    EXPECT_DOUBLE_EQ(big.shadowBlur, 10);
    EXPECT_DOUBLE_EQ(big.characterSpacing, 3);
    EXPECT_EQ(big.shadowOffsetX, 6);
    EXPECT_EQ(big.shadowOffsetY, -6);

    const TextStampPlacement same = PlaceTextStamp(stamp, 550, 100, 550, 100);
    EXPECT_DOUBLE_EQ(same.fontSize, 24);
    EXPECT_EQ(same.origin, QPointF(400, 10));

    const TextStampPlacement odd = PlaceTextStamp(stamp, 550, 100, 825, 100);  // s = 1.5
    EXPECT_EQ(odd.shadowOffsetX, 4);
    EXPECT_EQ(odd.shadowOffsetY, -4);

    // Placing is pure: the stamp keeps its reference position and offsets.
    EXPECT_EQ(stamp.x, original.x);
    EXPECT_EQ(stamp.y, original.y);
    EXPECT_EQ(stamp.shadowOffsetX, original.shadowOffsetX);
}

TEST(StampPlacement, AnchorKeepsTheNearestEdgeOrTheMiddle) {
    double scale = 0;
    // Near the right and bottom edges: 10 pixels of gap become 20 on a canvas twice as large.
    EXPECT_EQ(GetStampAnchor(550, 100, 1100, 200, &scale, 400, 10, 540, 40), QPointF(1100 - 20 - 280, 20));
    EXPECT_DOUBLE_EQ(scale, 2.0);
    // Centred box: its centre stays centred, its size scales.
    EXPECT_EQ(GetStampAnchor(550, 100, 1100, 200, nullptr, 225, 40, 325, 60), QPointF(550 - 100, 100 - 20));
    // No reference size: taken as the canvas itself.
    EXPECT_EQ(GetStampAnchor(0, 0, 550, 100, nullptr, 5, 5, 50, 20), QPointF(5, 5));
}

TEST(StampPlacement, OverlayIsCappedThenScaled) {
    Image wide;
    wide.addRepresentation(std::make_shared<BitmapImageRep>(SolidImage(2000, 1000, Qt::red)));
    Image tall;
    tall.addRepresentation(std::make_shared<BitmapImageRep>(SolidImage(300, 1100, Qt::red)));
    Image small;
    small.addRepresentation(std::make_shared<BitmapImageRep>(SolidImage(100, 40, Qt::red)));

    ImageStampStyle stamp;
    stamp.x = 10, stamp.y = 10, stamp.endX = 60, stamp.endY = 30;
    stamp.scale = 0.5;
    stamp.image = &wide;
    EXPECT_EQ(ImageStampRect(stamp, 550, 100, 550, 100), QRectF(10, 10, 275, 137.5));
    stamp.image = &tall;
    EXPECT_EQ(ImageStampRect(stamp, 550, 100, 550, 100), QRectF(10, 10, 75, 275));
    stamp.image = &small;
    stamp.scale = 1.0;
    EXPECT_EQ(ImageStampRect(stamp, 550, 100, 1100, 200), QRectF(20, 20, 200, 80));

    stamp.image = nullptr;
    EXPECT_FALSE(ImageStampRect(stamp, 550, 100, 550, 100).has_value());
    Image empty;
    stamp.image = &empty;
    EXPECT_FALSE(ImageStampRect(stamp, 550, 100, 550, 100).has_value());
}

TEST(StampPlacement, SetStampCopiesTheChosenHalfOfThePair) {
    StampPair pair;
    pair.textStamp = CornerStamp();
    pair.imageStamp.alpha = 0.25;
    bool hasText = false, hasImage = false;
    TextStampStyle text;
    ImageStampStyle image;

    SetStamp(&pair, false, hasText, text, hasImage, image);
    EXPECT_TRUE(hasImage);
    EXPECT_FALSE(hasText);
    EXPECT_DOUBLE_EQ(image.alpha, 0.25);
    EXPECT_DOUBLE_EQ(text.referenceWidth, 550) << "the overlay is placed against the text stamp's reference";
    EXPECT_DOUBLE_EQ(text.referenceHeight, 100);
    EXPECT_TRUE(text.text.isEmpty()) << "nothing else of the text stamp";

    SetStamp(&pair, true, hasText, text, hasImage, image);
    EXPECT_TRUE(hasText);
    EXPECT_EQ(text.text, "STAMP");
    EXPECT_EQ(text.fontSize, 24);

    SetStamp(nullptr, true, hasText, text, hasImage, image);  // no pair: nothing changes
    EXPECT_EQ(text.text, "STAMP");
}

// ---------------------------------------------------------------------------------------------------------
// Drawing text stamps

class TextStamps : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFontDatabase::families().contains("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    Box Draw(const TextStampStyle& stamp, int w, int h, std::unique_ptr<Canvas>* keep = nullptr) {
        auto canvas = WhiteCanvas(w, h);
        DrawTextStamp(*canvas, stamp, stamp.referenceWidth, stamp.referenceHeight, unsigned(w), unsigned(h));
        const Box box = Ink(*canvas);
        if (keep) *keep = std::move(canvas);
        return box;
    }
};

TEST_F(TextStamps, KeepTheirCornerAndScaleWithTheCanvas) {
    const TextStampStyle stamp = CornerStamp();
    const Box small = Draw(stamp, 550, 100);
    const Box large = Draw(stamp, 1100, 200);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    // On the reference canvas the baseline starts at (400, 10).
    EXPECT_NEAR(small.left, 400, 3);
    EXPECT_NEAR(small.bottom, 10, 2);
    // Twice the canvas: twice the size, twice the distances from the left of the stamp's anchor.
    EXPECT_NEAR(large.left, 800, 4);
    EXPECT_NEAR(large.bottom, 20, 3);
    EXPECT_NEAR(large.right - large.left, 2 * (small.right - small.left), 4);
    EXPECT_NEAR(large.top - large.bottom, 2 * (small.top - small.bottom), 4);
    // Drawn on a canvas of another aspect the stamp stays within it.
    const Box tall = Draw(stamp, 300, 700);
    EXPECT_GE(tall.left, 0);
    EXPECT_LT(tall.right, 300);
}

TEST_F(TextStamps, AreDrawnAtTheSamePlaceOnEveryPage) {
    // One job draws its stamp on each page of a multi-page source: every page of the same size gets the
    // same pixels, and the stamp itself is untouched.
    TextStampStyle stamp = CornerStamp();
    stamp.hasShadow = true;
    stamp.shadowColor = Color::deviceRGB(0, 0, 1);
    stamp.shadowOffsetX = 3, stamp.shadowOffsetY = 3;
    const TextStampStyle before = stamp;
    std::unique_ptr<Canvas> page1, page2, page3;
    Draw(stamp, 1100, 200, &page1);
    Draw(stamp, 1100, 200, &page2);
    Draw(stamp, 550, 100, &page3);  // a smaller page in between
    std::unique_ptr<Canvas> page4;
    Draw(stamp, 1100, 200, &page4);
    EXPECT_EQ(page1->image(), page2->image());
    EXPECT_EQ(page1->image(), page4->image());
    EXPECT_EQ(stamp.x, before.x);
    EXPECT_EQ(stamp.y, before.y);
    EXPECT_EQ(stamp.shadowOffsetX, before.shadowOffsetX);
    EXPECT_EQ(stamp.shadowOffsetY, before.shadowOffsetY);
}

TEST_F(TextStamps, UseTheirColourAlphaAndDrawingMode) {
    TextStampStyle stamp = CornerStamp();
    stamp.fontSize = 60;
    stamp.x = 20, stamp.y = 20, stamp.endX = 300, stamp.endY = 80;
    stamp.referenceWidth = 550, stamp.referenceHeight = 550;
    stamp.color = Color::deviceRGB(1, 0, 0);
    std::unique_ptr<Canvas> canvas;
    const Box filled = Draw(stamp, 550, 550, &canvas);
    ASSERT_FALSE(filled.empty());
    const QImage image = canvas->image().convertToFormat(QImage::Format_ARGB32);
    int red = 0, other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 255, 255)) continue;
            (qRed(p) == 255 && qGreen(p) == qBlue(p) ? red : other)++;
        }
    EXPECT_GT(red, 100);
    EXPECT_EQ(other, 0) << "every touched pixel is a blend of red and white";

    // Any other mode strokes the outlines: far less ink, and never the fill colour's interior.
    stamp.drawingMode = 2;
    stamp.lineWidth = 1;
    const Box stroked = Draw(stamp, 550, 550);
    EXPECT_GT(stroked.count, 0);
    EXPECT_LT(stroked.count, filled.count * 6 / 10);
    EXPECT_NEAR(stroked.left, filled.left, 2);

    // Half alpha: the darkest pixel is mid grey.
    stamp.drawingMode = 0;
    stamp.color = Color::deviceGray(0);
    stamp.alpha = 0.5;
    Draw(stamp, 550, 550, &canvas);
    const QImage half = canvas->image().convertToFormat(QImage::Format_ARGB32);
    int darkest = 255;
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x) darkest = std::min(darkest, qRed(half.pixel(x, y)));
    EXPECT_NEAR(darkest, 128, 2);
}

TEST_F(TextStamps, FontSelectsTheTypefaceAndUnknownFontsFallBack) {
    TextStampStyle stamp = CornerStamp();
    std::unique_ptr<Canvas> sans, serif, unknown, general;
    Draw(stamp, 550, 100, &sans);
    stamp.font = QFont("DejaVu Serif");
    Draw(stamp, 550, 100, &serif);
    EXPECT_NE(sans->image(), serif->image());

    stamp.font = QFont("No Such Font Family 42");
    const Box fallback = Draw(stamp, 550, 100, &unknown);
    EXPECT_GT(fallback.count, 0) << "drawn in the general font";
    stamp.font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Draw(stamp, 550, 100, &general);
    EXPECT_EQ(unknown->image(), general->image());
}

TEST_F(TextStamps, EmptyTextDrawsNothingAndStateIsRestored) {
    TextStampStyle stamp = CornerStamp();
    stamp.text.clear();
    stamp.hasShadow = true;
    stamp.shadowColor = Color::deviceRGB(0, 0, 1);
    stamp.alpha = 0.3;
    auto canvas = WhiteCanvas(550, 100);
    DrawTextStamp(*canvas, stamp, 550, 100, 550, 100);
    EXPECT_TRUE(Ink(*canvas, 255).empty());
    EXPECT_DOUBLE_EQ(canvas->alpha(), 1.0);
    canvas->fillPath([] { QPainterPath p; p.addRect(0, 0, 5, 5); return p; }(), Qt::black);
    EXPECT_TRUE(Ink(*canvas).right < 6) << "no shadow left behind";
}

TEST_F(TextStamps, AngleTurnsCounterClockwiseAboutTheBaselineStart) {
    TextStampStyle stamp = CornerStamp();
    stamp.text = "HHHH";
    stamp.x = 200, stamp.y = 200, stamp.endX = 300, stamp.endY = 230;
    stamp.referenceWidth = 550, stamp.referenceHeight = 550;
    stamp.angle = 90;
    const Box up = Draw(stamp, 550, 550);
    // Turned a quarter counter-clockwise: the text runs upwards from (200, 200), its glyphs to the left.
    EXPECT_GE(up.bottom, 198);
    EXPECT_LE(up.right, 202);
    EXPECT_GT(up.top - up.bottom, 3 * (up.right - up.left));

    stamp.angle = 45;
    const Box diagonal = Draw(stamp, 550, 550);
    EXPECT_GT(diagonal.top, 240) << "rises to the upper right";
    EXPECT_GT(diagonal.right, 240);
    EXPECT_NEAR(diagonal.right - diagonal.left, diagonal.top - diagonal.bottom, 15);
}

TEST_F(TextStamps, ShadowFollowsTheScaledOffset) {
    TextStampStyle stamp = CornerStamp();
    stamp.text = "H";
    stamp.fontSize = 40;
    stamp.x = 100, stamp.y = 20, stamp.endX = 140, stamp.endY = 60;
    stamp.color = Color::deviceRGB(1, 0, 0);
    stamp.hasShadow = true;
    stamp.shadowColor = Color::deviceRGB(0, 0, 1);
    stamp.shadowOffsetX = 5, stamp.shadowOffsetY = -5;  // right and down at scale 1
    std::unique_ptr<Canvas> canvas;
    Draw(stamp, 1100, 200, &canvas);  // s = 2: the shadow is 10 right, 10 down
    const QImage image = canvas->image().convertToFormat(QImage::Format_ARGB32);
    double rx = 0, ry = 0, bx = 0, by = 0;
    int reds = 0, blues = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) rx += x, ry += y, ++reds;
            if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) bx += x, by += y, ++blues;
        }
    ASSERT_GT(reds, 50);
    ASSERT_GT(blues, 20);
    // Memory rows grow downwards: a shadow below the text has larger row numbers.
    EXPECT_GT(bx / blues - rx / reds, 5);
    EXPECT_GT(by / blues - ry / reds, 5);
}

TEST_F(TextStamps, DrawTheSameOnWorkerThreads) {
    // Pages may be rendered in parallel: stamps drawn on several threads at once match the main thread's.
    TextStampStyle stamp = CornerStamp();
    stamp.hasShadow = true;
    stamp.shadowColor = Color::deviceRGB(0, 0, 1);
    stamp.shadowBlur = 2;
    stamp.angle = 10;
    std::unique_ptr<Canvas> reference;
    Draw(stamp, 1100, 200, &reference);
    const QImage expected = reference->image();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                auto canvas = WhiteCanvas(1100, 200);
                DrawTextStamp(*canvas, stamp, 550, 100, 1100, 200);
                if (canvas->image() != expected) ++mismatches;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Drawing overlays

TEST(ImageStamps, OverlayIsDrawnAtItsPlaceWithItsOpacityOnEveryPage) {
    Image overlay;
    overlay.addRepresentation(std::make_shared<BitmapImageRep>(SolidImage(100, 50, Qt::red)));
    ImageStampStyle stamp;
    stamp.x = 440, stamp.y = 40, stamp.endX = 540, stamp.endY = 90;  // near the right and top edges
    stamp.image = &overlay;
    stamp.alpha = 0.5;
    stamp.scale = 1.0;

    for (const QSize size : {QSize(550, 100), QSize(1100, 200)}) {
        SCOPED_TRACE(size.width());
        const double s = size.width() / 550.0;
        auto page1 = WhiteCanvas(size.width(), size.height());
        auto page2 = WhiteCanvas(size.width(), size.height());
        DrawImageStamp(*page1, stamp, 550, 100, unsigned(size.width()), unsigned(size.height()));
        DrawImageStamp(*page2, stamp, 550, 100, unsigned(size.width()), unsigned(size.height()));
        EXPECT_EQ(page1->image(), page2->image()) << "the same place on the next page";
        const Box box = Ink(*page1, 250);
        EXPECT_EQ(box.left, int(440 * s));
        EXPECT_EQ(box.right, int(540 * s) - 1);
        EXPECT_EQ(box.top, size.height() - 1 - int(10 * s));
        EXPECT_EQ(box.bottom, size.height() - int(60 * s));
        const QRgb inside = page1->image().convertToFormat(QImage::Format_ARGB32).pixel(
            int(490 * s), size.height() - int(65 * s));
        EXPECT_EQ(qRed(inside), 255);
        EXPECT_NEAR(qGreen(inside), 128, 2) << "half opacity over white";
        EXPECT_DOUBLE_EQ(page1->alpha(), 1.0);
    }
    EXPECT_EQ(stamp.x, 440) << "the stamp keeps its reference box";

    // No overlay: nothing drawn.
    stamp.image = nullptr;
    auto canvas = WhiteCanvas(550, 100);
    DrawImageStamp(*canvas, stamp, 550, 100, 550, 100);
    EXPECT_TRUE(Ink(*canvas, 255).empty());
}

}  // namespace
