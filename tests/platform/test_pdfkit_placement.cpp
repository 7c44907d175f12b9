// Moving what a page draws inside a new media box: the drawing lands in the given rectangle, scaled when its
// size differs, and a page that cannot be placed is left as it was.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <limits>
#include <utility>

#include "PDFDocument.h"
#include "PDFImagePlacement.h"

namespace {

// A page showing a black image of width × height points (PNG data at 72 dpi).
PDFPage BlackImagePage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setDotsPerMeterX(2835);  // 72 dpi
    image.setDotsPerMeterY(2835);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return PDFPage::initWithImage(png);
}

// Where the dark pixels of the rendered page lie, in points from its top left.
QRect DarkArea(const PDFPage& page) {
    const QImage sheet = page.renderToImage(72, 72).convertToFormat(QImage::Format_Grayscale8);
    QRect area;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            if (sheet.constScanLine(y)[x] < 128) area |= QRect(x, y, 1, 1);
    return area;
}

TEST(PDFImagePlacement, DrawingLandsInTheRectangle) {
    const struct {
        const char* name;
        QRectF content, media;
        QRect dark;  // y-down, from the top of the media box
    } cases[] = {
        {"moved", QRectF(10, 20, 100, 50), QRectF(0, 0, 300, 200), QRect(10, 130, 100, 50)},
        {"scaled", QRectF(0, 0, 200, 150), QRectF(0, 0, 300, 200), QRect(0, 50, 200, 150)},
        {"media box off the origin", QRectF(60, 60, 100, 50), QRectF(50, 50, 200, 100), QRect(10, 40, 100, 50)},
    };
    for (const auto& c : cases) {
        PDFDocument document;
        PDFPage page = document.insertPage(BlackImagePage(100, 50), 0);
        ASSERT_FALSE(page.isNull()) << c.name;
        page.setBounds(QRectF(0, 0, 50, 50), kPDFDisplayBoxCropBox);
        ASSERT_TRUE(PlacePageContent(page, c.content, c.media)) << c.name;
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxMediaBox), c.media) << c.name;
        // The earlier crop box is gone: the whole media box shows.
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxCropBox), c.media) << c.name;
        const QRect dark = DarkArea(page);
        EXPECT_NEAR(dark.x(), c.dark.x(), 1) << c.name;
        EXPECT_NEAR(dark.y(), c.dark.y(), 1) << c.name;
        EXPECT_NEAR(dark.width(), c.dark.width(), 1) << c.name;
        EXPECT_NEAR(dark.height(), c.dark.height(), 1) << c.name;
    }
}

TEST(PDFImagePlacement, UnusableRequestsLeaveThePageAsItWas) {
    PDFPage none;
    EXPECT_FALSE(PlacePageContent(none, QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)));

    PDFPage page = BlackImagePage(100, 50);
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [content, media] : {std::pair{QRectF(), QRectF(0, 0, 10, 10)},
                                         std::pair{QRectF(0, 0, 10, 10), QRectF(0, 0, 0, 10)},
                                         std::pair{QRectF(0, 0, inf, 10), QRectF(0, 0, 10, 10)}})
        EXPECT_FALSE(PlacePageContent(page, content, media));
    EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 100, 50));
    EXPECT_EQ(DarkArea(page), QRect(0, 0, 100, 50));
}

}  // namespace
