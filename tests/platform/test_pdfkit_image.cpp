// Pages made from images: JPEG data embedded as they are, other formats losslessly, sized by resolution and
// turned upright by the EXIF orientation.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "JPEGHeader.h"
#include "PDFDocument.h"
#include "PDFKitFixtures.h"
#include "TestSupport.h"

using namespace pdfkit_fixtures;

namespace {

// Rows of `pdfimages -list` after its two header lines, as their columns.
QList<QStringList> PdfImagesList(const QString& path) {
    const testsupport::ToolResult result = testsupport::RunTool("pdfimages", {"-list", path});
    QList<QStringList> rows;
    const QStringList lines = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) rows << lines[i].split(' ', Qt::SkipEmptyParts);
    return rows;
}

// The colour at a fraction of a rendered page, as one letter: r, g, b, w(hite) or ? for anything else.
char ColourAt(const QImage& image, double fx, double fy) {
    const QColor c = image.pixelColor(int(fx * image.width()), int(fy * image.height()));
    const auto near = [&c](int r, int g, int b) {
        return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
    };
    if (near(255, 0, 0)) return 'r';
    if (near(0, 255, 0)) return 'g';
    if (near(0, 0, 255)) return 'b';
    if (near(255, 255, 255)) return 'w';
    return '?';
}

// The four quadrants of a rendered page: top left, top right, bottom left, bottom right.
std::string Quadrants(const QImage& image) {
    return {ColourAt(image, 0.25, 0.25), ColourAt(image, 0.75, 0.25), ColourAt(image, 0.25, 0.75),
            ColourAt(image, 0.75, 0.75)};
}

// Writes a one-page document holding the image page and answers its path.
QString WritePage(const Scratch& scratch, const PDFPage& page, const QString& name) {
    PDFDocument document;
    if (document.insertPage(page, 0).isNull()) return {};
    return document.writeToURL(scratch.url(name)) ? scratch.path(name) : QString();
}

// The quadrant image (top left green, bottom left red, right half blue) is 200 x 100 pixels, so its stored
// quadrants read "gbrb".
TEST(PDFKitImage, JPEGPagesAreSizedAndTurnedUpright) {
    Scratch scratch;
    const QByteArray plain = WithoutJFIF(EncodeImage(QuadrantImage(200, 100), "jpg", 95));
    struct Case {
        int orientation;
        QSizeF size;
        const char* quadrants;
    };
    const Case cases[] = {
        {1, QSizeF(200, 100), "gbrb"}, {2, QSizeF(200, 100), "bgbr"}, {3, QSizeF(200, 100), "brbg"},
        {4, QSizeF(200, 100), "rbgb"},
        // Quarter turns swap the page's sides. 6 = turn clockwise to view: the stored top row becomes the
        // right column.
        {5, QSizeF(100, 200), "grbb"}, {6, QSizeF(100, 200), "rgbb"}, {7, QSizeF(100, 200), "bbrg"},
        {8, QSizeF(100, 200), "bbgr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QByteArray jpeg = c.orientation == 1 ? plain : WithExifOrientation(plain, c.orientation);
        const PDFPage page = PDFPage::initWithImage(jpeg);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxMediaBox), QRectF(QPointF(0, 0), c.size));
        EXPECT_EQ(page.rotation(), 0);
        const QImage rendered = page.renderToImage(72, 72);
        EXPECT_EQ(rendered.size(), c.size.toSize());
        EXPECT_EQ(Quadrants(rendered), c.quadrants);
    }
}

TEST(PDFKitImage, JPEGDataAreEmbeddedUnchanged) {
    Scratch scratch;
    const QByteArray jpeg = WithExifOrientation(WithoutJFIF(EncodeImage(QuadrantImage(300, 200), "jpg", 80)), 6);
    const QString out = WritePage(scratch, PDFPage::initWithImage(jpeg), "page.pdf");
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(Qpdf({"--check", out}), 0);
    EXPECT_EQ(PdfInfoField(out, "Page size"), "200 x 300 pts");
    const QList<QStringList> images = PdfImagesList(out);
    ASSERT_EQ(images.size(), 1);
    // page num type width height color comp bpc enc ...
    EXPECT_EQ(images[0].value(2), "image");
    EXPECT_EQ(images[0].value(3), "300");
    EXPECT_EQ(images[0].value(4), "200");
    EXPECT_EQ(images[0].value(5), "rgb");
    EXPECT_EQ(images[0].value(8), "jpeg");
    // pdfimages -j writes DCT streams out as they are stored: byte for byte the input.
    ASSERT_EQ(testsupport::RunTool("pdfimages", {"-j", out, scratch.path("x")}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(scratch.path("x-000.jpg")), jpeg);
}

TEST(PDFKitImage, ResolutionSetsThePageSize) {
    QImage image = QuadrantImage(300, 150);
    image.setDotsPerMeterX(5906);  // 150 dpi
    image.setDotsPerMeterY(5906);
    const QByteArray jfif = EncodeImage(image, "jpg");
    const QByteArray png = EncodeImage(image, "png");
    // 300 x 150 pixels at 150 dpi = 2 x 1 inches.
    EXPECT_EQ(PDFPage::initWithImage(jfif).boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 144, 72));
    EXPECT_EQ(PDFPage::initWithImage(png).boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 144, 72));
    // None stated: 72 dpi.
    EXPECT_EQ(PDFPage::initWithImage(WithoutJFIF(jfif)).boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 300, 150));
    // Grey JPEG.
    const QByteArray grey = EncodeImage(image.convertToFormat(QImage::Format_Grayscale8), "jpg");
    Scratch scratch;
    const QString out = WritePage(scratch, PDFPage::initWithImage(grey), "grey.pdf");
    ASSERT_FALSE(out.isEmpty());
    ASSERT_EQ(PdfImagesList(out).size(), 1);
    EXPECT_EQ(PdfImagesList(out)[0].value(5), "gray");
    EXPECT_EQ(PdfImagesList(out)[0].value(8), "jpeg");
}

TEST(PDFKitImage, OtherFormatsAreEmbeddedLosslessly) {
    Scratch scratch;
    QImage image = QuadrantImage(40, 20).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 40; ++x) image.setPixelColor(x, 19, QColor(0, 0, 0, 0));  // a transparent bottom row
    const QString out = WritePage(scratch, PDFPage::initWithImage(EncodeImage(image, "png")), "png.pdf");
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(Qpdf({"--check", out}), 0);
    const QList<QStringList> images = PdfImagesList(out);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].value(2), "image");
    EXPECT_EQ(images[0].value(8), "image");  // Flate, not JPEG
    EXPECT_EQ(images[1].value(2), "smask");
    // Lossless: the samples come back exactly.
    ASSERT_EQ(testsupport::RunTool("pdfimages", {"-png", out, scratch.path("x")}).exitCode, 0);
    const QImage back(scratch.path("x-000.png"));
    ASSERT_EQ(back.size(), QSize(40, 20));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));

    // An opaque grey image needs neither a mask nor colour.
    const QImage grey = QuadrantImage(16, 16).convertToFormat(QImage::Format_Grayscale8);
    const QString greyOut = WritePage(scratch, PDFPage::initWithImage(EncodeImage(grey, "bmp")), "grey.pdf");
    ASSERT_FALSE(greyOut.isEmpty());
    ASSERT_EQ(PdfImagesList(greyOut).size(), 1);
    EXPECT_EQ(PdfImagesList(greyOut)[0].value(5), "gray");
}

TEST(PDFKitImage, UnreadableDataGiveNoPage) {
    const QByteArray jpeg = EncodeImage(QuadrantImage(20, 20), "jpg");
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not an image at all"),
        jpeg.left(2),   // start marker only
        jpeg.left(40),  // cut before the frame header
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.size());
        EXPECT_TRUE(PDFPage::initWithImage(data).isNull());
    }
}

TEST(PDFKitImage, JPEGHeaderReading) {
    // Adobe CMYK (stored inverted), grey and colour frame headers.
    const auto cmyk = ReadJPEGHeader(SyntheticJPEGHeader(640, 480, 4, true));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->width, 640);
    EXPECT_EQ(cmyk->height, 480);
    EXPECT_EQ(cmyk->components, 4);
    EXPECT_TRUE(cmyk->adobe);
    EXPECT_EQ(cmyk->orientation, 1);
    const auto grey = ReadJPEGHeader(SyntheticJPEGHeader(1, 65535, 1, false));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->height, 65535);
    EXPECT_FALSE(grey->adobe);
    EXPECT_EQ(grey->xDPI, 0);
    // An EXIF segment that claims entries beyond its end is read no further.
    QByteArray broken = WithExifOrientation(SyntheticJPEGHeader(10, 10, 3, false), 6);
    broken[2 + 4 + 6 + 8 + 1] = char(0x7F);  // IFD entry count 0x017F
    const auto header = ReadJPEGHeader(broken);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 10);
}

}  // namespace
