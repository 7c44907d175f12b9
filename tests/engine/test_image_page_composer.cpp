// The image page composer on its own: the paper and margin settings, the page boxes and where the image lands
// on the sheet for every paper, centring and orientation, insertion at a running index, the JPEG bytes
// embedded as they are, and the render job's configuration (downsampling, fitting, orientation tags).
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>

#include "EngineFixtures.h"
#include "ImagePageComposer.h"
#include "ImagePageFixtures.h"
#include "PDFDocument.h"
#include "TestSupport.h"

using namespace enginetest;
using namespace imagepagetest;

namespace {

// Compares the four parts of a rectangle within 0.01 points, so fractional page sizes do not fail
// on rounding. The two labels say which box and case went wrong.
void ExpectRect(const QRectF& actual, const QRectF& expected, const char* what, const char* name) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what << " x: " << name;
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what << " y: " << name;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what << " width: " << name;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what << " height: " << name;
}

// ---- Settings ---------------------------------------------------------------------------------------------

TEST(ImagePageComposerSettings, ConstructionAndConversionSettings) {
    // A new composer targets code 8 and inserts at index 0 with angle 0, and no page has been
    // added yet.
    ImagePageComposer composer;
    EXPECT_EQ(composer.outputType, 8);
    EXPECT_EQ(composer.insertIndex, 0);
    EXPECT_EQ(composer.angle, 0);
    EXPECT_FALSE(composer.pageAdded);

    const PDFWriteOptions writeOptions;
    RecordingReceiver receiver;
    // The callback pairs a receiver object with a member-function pointer, and both parts are
    // checked after SetProgressCallback.
    const ProgressCallbackInfo callback{&receiver, &ProgressReceiver::reportProgress};
    const QList<SourceEntryMap> entries;
    AllToPDFConversionOptions options;
    options.pageWidth = 595.28;
    options.pageHeight = 841.89;
    options.leftMargin = 10.5;
    options.rightMargin = 20.25;
    options.topMargin = 30.75;
    options.bottomMargin = 40.125;
    options.orientation = 1;
    options.compressionQuality = 0.7;
    options.imageEncodingType = 4;
    options.colorModel = ColorModelGray;
    options.pageSizeOption = PageSizeFixed;
    options.downsampleDPI = 150;
    options.scalePercent = 80;
    options.centerHorizontally = 1;
    options.pdfWriteOptions = &writeOptions;
    composer.sourceList = &entries;
    composer.destinationURL = QUrl::fromLocalFile("/somewhere");
    // Integer flags become bools: centerHorizontally 1 is true, while centerVertically, never set
    // in the options, stays false.
    composer.SetConversionSettings(options);
    composer.SetProgressCallback(callback);

    // The paper is kept in whole points; the margins keep their fractions.
    EXPECT_EQ(composer.pageWidth, 595u);
    EXPECT_EQ(composer.pageHeight, 841u);
    EXPECT_EQ(composer.leftMargin, 10.5);
    EXPECT_EQ(composer.rightMargin, 20.25);
    EXPECT_EQ(composer.topMargin, 30.75);
    EXPECT_EQ(composer.bottomMargin, 40.125);
    EXPECT_EQ(composer.orientation, 1u);
    EXPECT_EQ(composer.compressionQuality, 0.7);
    EXPECT_EQ(composer.imageEncodingType, 4);
    EXPECT_EQ(composer.colorModel, ColorModelGray);
    EXPECT_EQ(composer.pageSizeOption, PageSizeFixed);
    EXPECT_EQ(composer.downsampleDPI, 150);
    EXPECT_EQ(composer.scalePercent, 80);
    EXPECT_TRUE(composer.centerHorizontally);
    EXPECT_FALSE(composer.centerVertically);
    EXPECT_EQ(composer.pdfWriteOptions, &writeOptions);
    EXPECT_EQ(composer.progressCallback.object, &receiver);
    EXPECT_EQ(composer.progressCallback.selector, &ProgressReceiver::reportProgress);
    // The export gives the composer no list and no destination of its own.
    EXPECT_EQ(composer.sourceList, nullptr);
    EXPECT_TRUE(composer.destinationURL.isEmpty());
}

TEST(ImagePageComposerSettings, PaperLengthsAreTruncatedToWholePoints) {
    const struct {
        double length;
        std::uint64_t whole;
    } cases[] = {{612.9, 612}, {595.28, 595}, {841.89, 841}, {792, 792}, {0.5, 0}, {-612, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        ImagePageComposer composer;
        AllToPDFConversionOptions options;
        options.pageWidth = c.length;
        options.pageHeight = c.length;
        composer.SetConversionSettings(options);
        EXPECT_EQ(composer.pageWidth, c.whole) << c.length;
        EXPECT_EQ(composer.pageHeight, c.whole) << c.length;
    }
}

TEST(ImagePageComposerSettings, ToolOptionsAreCopiedWhole) {
    const QList<SourceEntryMap> entries;
    const PDFWriteOptions writeOptions;
    ImagePageConversionOptions options;
    options.saveAsSinglePDF = 1;
    options.centerVertically = 1;
    options.compressionQuality = 0.5;
    options.imageEncodingType = 7;
    options.colorModel = ColorModelCMYK;
    options.pageSizeOption = PageSizeFixed;
    options.downsampleDPI = 300;
    options.pageWidth = 612;
    options.pageHeight = 1008;
    options.leftMargin = 1;
    options.rightMargin = 2;
    options.topMargin = 3;
    options.bottomMargin = 4;
    options.orientation = 1;
    options.scalePercent = 50;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile("/out.pdf");
    options.progressCallback.selector = &ProgressReceiver::reportProgress;
    options.pdfWriteOptions = &writeOptions;

    ImagePageComposer composer;
    // SetOptions copies the tool's options whole. Unlike SetConversionSettings, it keeps
    // sourceURLs, the destination and the callback.
    composer.SetOptions(options);
    EXPECT_FALSE(composer.centerHorizontally);
    EXPECT_TRUE(composer.centerVertically);
    EXPECT_EQ(composer.compressionQuality, 0.5);
    EXPECT_EQ(composer.imageEncodingType, 7);
    EXPECT_EQ(composer.colorModel, ColorModelCMYK);
    EXPECT_EQ(composer.downsampleDPI, 300);
    EXPECT_EQ(composer.pageWidth, 612u);
    EXPECT_EQ(composer.pageHeight, 1008u);
    EXPECT_EQ(composer.bottomMargin, 4);
    EXPECT_EQ(composer.scalePercent, 50);
    EXPECT_EQ(composer.sourceList, &entries);
    EXPECT_EQ(composer.destinationURL, QUrl::fromLocalFile("/out.pdf"));
    EXPECT_EQ(composer.progressCallback.selector, &ProgressReceiver::reportProgress);
    EXPECT_EQ(composer.pdfWriteOptions, &writeOptions);
    // Landscape turns the page before anything else is computed from it.
    EXPECT_EQ(composer.GetPageRect(), QRectF(0, 0, 1008, 612));
}

// An image-sized page gives an empty rect, because its size comes from each image. Any other size
// option gives the paper, swapped only when orientation is exactly 1.
TEST(ImagePageComposerSettings, PageRectFollowsSizeOptionAndOrientation) {
    const struct {
        std::int32_t sizeOption;
        std::uint64_t orientation;
        QRectF rect;
    } cases[] = {
        {PageSizeImage, 0, QRectF()},  {PageSizeImage, 1, QRectF()},
        {PageSizeFixed, 0, QRectF(0, 0, 612, 792)}, {PageSizeFixed, 1, QRectF(0, 0, 792, 612)},
        // Only exactly 1 is landscape; any non-zero size option is a fixed page.
        {PageSizeFixed, 2, QRectF(0, 0, 612, 792)}, {3, 0, QRectF(0, 0, 612, 792)},
    };
    for (const auto& c : cases) {
        ImagePageComposer composer;
        composer.pageWidth = 612;
        composer.pageHeight = 792;
        composer.pageSizeOption = c.sizeOption;
        composer.orientation = c.orientation;
        EXPECT_EQ(composer.GetPageRect(), c.rect) << c.sizeOption << " / " << c.orientation;
    }
}

// ---- Page boxes and where the image lands --------------------------------------------------------------

TEST_F(ImagePageComposerTest, PageBoxesAndImagePlacementOnTheSheet) {
    // With a fixed page that is not centred, the media box grows by the spare printable space. For
    // letter with 36-point margins, the printable area is 540 × 720; a 300-point image leaves 240
    // and 420 spare, so the media box is 852 × 1212. The crop box shows a paper-sized window at x
    // = 240, with the image 36 points in from its left and top. Centring drops the growth on that
    // axis: (612 - 300) / 2 = 156.
    const struct {
        const char* name;
        std::int32_t sizeOption;
        std::uint64_t orientation;
        double left, right, top, bottom;
        bool centerH, centerV;
        uint32_t pixelsWide, pixelsHigh;
        double dpi;
        QRectF media, crop;
        QRect onSheet;  // the image on the visible page, in points from its top-left corner
        QSize paper = {612, 792};
    } cases[] = {
        {"not centred", PageSizeFixed, 0, 36, 36, 36, 36, false, false, 300, 300, 72,
         QRectF(0, 0, 852, 1212), QRectF(240, 0, 612, 792), QRect(36, 36, 300, 300)},
        {"centred", PageSizeFixed, 0, 36, 36, 36, 36, true, true, 300, 300, 72,
         QRectF(0, 0, 612, 792), QRectF(0, 0, 612, 792), QRect(156, 246, 300, 300)},
        {"centred horizontally only", PageSizeFixed, 0, 36, 36, 36, 36, true, false, 300, 300, 72,
         QRectF(0, 0, 612, 1212), QRectF(0, 0, 612, 792), QRect(156, 36, 300, 300)},
        {"centred vertically only", PageSizeFixed, 0, 36, 36, 36, 36, false, true, 300, 300, 72,
         QRectF(0, 0, 852, 792), QRectF(240, 0, 612, 792), QRect(36, 246, 300, 300)},
        {"landscape", PageSizeFixed, 1, 36, 36, 36, 36, false, false, 300, 300, 72,
         QRectF(0, 0, 1212, 852), QRectF(420, 0, 792, 612), QRect(36, 36, 300, 300)},
        {"landscape, centred", PageSizeFixed, 1, 36, 36, 36, 36, true, true, 300, 300, 72,
         QRectF(0, 0, 792, 612), QRectF(0, 0, 792, 612), QRect(246, 156, 300, 300)},
        // Unequal margins: the image sits half the two margins in from the left and top edges.
        {"unequal margins", PageSizeFixed, 0, 10, 50, 20, 60, false, false, 300, 300, 72,
         QRectF(0, 0, 864, 1204), QRectF(252, 0, 612, 792), QRect(30, 40, 300, 300)},
        // An image as wide as the printable area does not move across.
        {"fills the printable width", PageSizeFixed, 0, 36, 36, 36, 36, false, false, 540, 200, 72,
         QRectF(0, 0, 612, 1312), QRectF(0, 0, 612, 792), QRect(36, 36, 540, 200)},
        // The page image's resolution gives its size in points: 600 px at 200 dpi are 216 points.
        {"200 dpi, not centred", PageSizeFixed, 0, 36, 36, 36, 36, false, false, 600, 300, 200,
         QRectF(0, 0, 936, 1404), QRectF(324, 0, 612, 792), QRect(36, 36, 216, 108)},
        // A4 as the export gives it: 595.28 × 841.89 points kept as 595 × 841.
        {"A4", PageSizeFixed, 0, 36, 36, 36, 36, false, false, 300, 300, 72,
         QRectF(0, 0, 818, 1310), QRectF(223, 0, 595, 841), QRect(36, 36, 300, 300), {595, 841}},
        {"A4 landscape, centred", PageSizeFixed, 1, 36, 36, 36, 36, true, true, 300, 300, 72,
         QRectF(0, 0, 841, 595), QRectF(0, 0, 841, 595), QRect(270, 147, 300, 300), {595, 841}},
        // Image-sized pages: exactly the image's size in points, no margins, the options do not matter.
        {"own size", PageSizeImage, 1, 36, 36, 36, 36, false, false, 600, 400, 200,
         QRectF(0, 0, 216, 144), QRectF(0, 0, 216, 144), QRect(0, 0, 216, 144)},
    };
    // A fresh composer and document for each case, so insertIndex and pageAdded do not carry over
    // between cases.
    for (const auto& c : cases) {
        ImagePageComposer composer;
        composer.pageWidth = std::uint64_t(c.paper.width());
        composer.pageHeight = std::uint64_t(c.paper.height());
        composer.pageSizeOption = c.sizeOption;
        composer.orientation = c.orientation;
        composer.leftMargin = c.left;
        composer.rightMargin = c.right;
        composer.topMargin = c.top;
        composer.bottomMargin = c.bottom;
        composer.centerHorizontally = c.centerH;
        composer.centerVertically = c.centerV;
        PDFDocument document;
        composer.targetDocument = &document;
        composer.InsertImagePage(MakeJPEG(c.pixelsWide, c.pixelsHigh, c.dpi));
        ASSERT_EQ(document.pageCount(), 1) << c.name;
        const PDFPage page = document.pageAtIndex(0);
        ExpectRect(page.boundsForBox(kPDFDisplayBoxMediaBox), c.media, "media box", c.name);
        ExpectRect(page.boundsForBox(kPDFDisplayBoxCropBox), c.crop, "crop box", c.name);
        // The visible page at 72 dpi: one pixel per point.
        const QImage sheet = page.renderToImage(72, 72);
        EXPECT_EQ(sheet.size(), c.crop.size().toSize()) << c.name;
        const QRect dark = DarkArea(sheet);
        EXPECT_NEAR(dark.x(), c.onSheet.x(), 1) << c.name;
        EXPECT_NEAR(dark.y(), c.onSheet.y(), 1) << c.name;
        EXPECT_NEAR(dark.width(), c.onSheet.width(), 1) << c.name;
        EXPECT_NEAR(dark.height(), c.onSheet.height(), 1) << c.name;
    }
}

TEST_F(ImagePageComposerTest, ViewersSeeTheBoxesAndTheSheet) {
    ImagePageComposer composer;
    LetterSettings(&composer);
    PDFDocument document;
    composer.targetDocument = &document;
    composer.InsertImagePage(MakeJPEG(300, 300, 72));
    const QString pdf = Path("boxes.pdf");
    ASSERT_TRUE(document.writeToURL(QUrl::fromLocalFile(pdf)));
    EXPECT_EQ(testsupport::RunTool("qpdf", {"--check", pdf}).exitCode, 0);
    // -box makes pdfinfo print the MediaBox and CropBox lines beside the page size.
    const QByteArray info = testsupport::RunTool("pdfinfo", {"-box", pdf}).out;
    // Takes the first line that starts with the name, skips the name and the colon after it, and
    // collapses the spacing. It returns an empty array when no line matches.
    const auto box = [&info](const char* name) {
        for (const QByteArray& line : info.split('\n'))
            if (line.startsWith(name)) return line.mid(qsizetype(strlen(name)) + 1).simplified();
        return QByteArray();
    };
    // The page size reported is the crop box, letter, even though the media box is larger.
    EXPECT_EQ(box("Page size"), "612 x 792 pts (letter)");
    EXPECT_EQ(box("MediaBox"), "0.00 0.00 852.00 1212.00");
    EXPECT_EQ(box("CropBox"), "240.00 0.00 852.00 792.00");
    // The crop box rendered by poppler's own tool: the image 36 points from the left and top edges.
    ASSERT_EQ(testsupport::RunTool("pdftoppm", {"-cropbox", "-r", "72", "-png", "-singlefile", pdf, Path("sheet")})
                  .exitCode,
              0);
    const QImage sheet(Path("sheet.png"));
    EXPECT_EQ(sheet.size(), QSize(612, 792));
    const QRect dark = DarkArea(sheet);
    EXPECT_NEAR(dark.left(), 36, 1);
    EXPECT_NEAR(dark.top(), 36, 1);
    EXPECT_NEAR(dark.width(), 300, 1);
}

// ---- Insertion and embedding ---------------------------------------------------------------------------

TEST_F(ImagePageComposerTest, PagesGoInAtTheRunningIndex) {
    const QString base = Write("base.pdf", testsupport::MakeSimplePDF(2));
    std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(QUrl::fromLocalFile(base));
    ASSERT_TRUE(document);
    ImagePageComposer composer;  // image-sized pages, so each page tells which image it came from
    composer.targetDocument = document.get();
    // Index 1 puts the two images between the base's two pages. Each insertion moves the index on,
    // from 1 to 3.
    composer.insertIndex = 1;
    composer.InsertImagePage(MakeJPEG(100, 50, 72));
    composer.InsertImagePage(MakeJPEG(200, 80, 72));
    EXPECT_EQ(composer.insertIndex, 3);
    EXPECT_TRUE(composer.pageAdded);
    ASSERT_EQ(document->pageCount(), 4);
    // At 72 dpi, 100 × 50 pixels make a 100 × 50 point page. The base's second page has moved to
    // index 3, and its text confirms it.
    const QSizeF sizes[] = {{612, 792}, {100, 50}, {200, 80}, {612, 792}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(document->pageAtIndex(i).boundsForBox(kPDFDisplayBoxCropBox).size(), sizes[i]) << i;
    EXPECT_EQ(document->pageAtIndex(3).string().trimmed(), QStringLiteral("Page 2"));
}

TEST_F(ImagePageComposerTest, DataThatAreNoImageAddNothing) {
    PDFDocument document;
    ImagePageComposer composer;
    LetterSettings(&composer);
    // Without a target document nothing happens at all.
    composer.InsertImagePage(MakeJPEG(10, 10, 72));
    EXPECT_EQ(composer.insertIndex, 0);
    EXPECT_FALSE(composer.pageAdded);

    composer.targetDocument = &document;
    const QByteArray jpeg = MakeJPEG(40, 40, 72);
    // Empty data, text, and a JPEG cut to 20 bytes are all refused without a page, an index change
    // or pageAdded.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not an image"), jpeg.left(20)})
        composer.InsertImagePage(bytes);
    EXPECT_EQ(document.pageCount(), 0);
    EXPECT_EQ(composer.insertIndex, 0);
    EXPECT_FALSE(composer.pageAdded);
    // An index past the end of the document inserts nothing either.
    composer.insertIndex = 5;
    composer.InsertImagePage(jpeg);
    EXPECT_EQ(document.pageCount(), 0);
    EXPECT_EQ(composer.insertIndex, 5);
}

TEST_F(ImagePageComposerTest, PageImagesAreEmbeddedAsTheirJPEGBytes) {
    const struct {
        const char* name;
        int components;
        const char* color;
    } cases[] = {{"rgb", 3, "rgb"}, {"gray", 1, "gray"}};
    for (const auto& c : cases) {
        const QByteArray jpeg = MakeJPEG(320, 240, 150, 90, c.components);
        ImagePageComposer composer;
        LetterSettings(&composer);
        PDFDocument document;
        composer.targetDocument = &document;
        composer.InsertImagePage(jpeg);
        const QString pdf = Path(QStringLiteral("%1.pdf").arg(c.name));
        ASSERT_TRUE(document.writeToURL(QUrl::fromLocalFile(pdf))) << c.name;

        const QList<QStringList> rows = ListImages(pdf);
        ASSERT_EQ(rows.size(), 1) << c.name;
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        EXPECT_EQ(rows[0][3], "320") << c.name;
        EXPECT_EQ(rows[0][4], "240") << c.name;
        EXPECT_EQ(rows[0][5], c.color) << c.name;
        EXPECT_EQ(rows[0][8], "jpeg") << c.name;
        EXPECT_EQ(rows[0][12], "150") << c.name;
        // pdfimages -j writes DCT streams out as they are stored: the page image's bytes, unchanged.
        const QString prefix = Path(QStringLiteral("%1-img").arg(c.name));
        ASSERT_EQ(testsupport::RunTool("pdfimages", {"-j", pdf, prefix}).exitCode, 0) << c.name;
        // The extracted stream equals the input bytes, so the JPEG was embedded without decoding
        // or re-encoding.
        EXPECT_EQ(testsupport::ReadFile(prefix + "-000.jpg"), jpeg) << c.name;
    }
}

// ---- Configuring the render job ------------------------------------------------------------------------

// A job whose current representation is pixelsWide × pixelsHigh at dpi.
void SetRepresentation(ImageRenderJob* job, int pixelsWide, int pixelsHigh, double dpi) {
    // The representation's size in points is pixels × 72 / dpi: 1500 pixels at 300 dpi give 360
    // points.
    QImage pixels(pixelsWide, pixelsHigh, QImage::Format_RGB32);
    job->currentImageRep =
        std::make_shared<BitmapImageRep>(pixels, QSizeF(pixelsWide * 72.0 / dpi, pixelsHigh * 72.0 / dpi));
}

TEST(ImagePageComposerPrepare, JobAndSpecForAPageImage) {
    ImagePageComposer composer;
    LetterSettings(&composer);
    composer.compressionQuality = 0.6;
    composer.colorModel = ColorModelCMYK;
    ImageRenderJob job;
    job.destinationURL = QUrl::fromLocalFile("/left/over");
    SetRepresentation(&job, 1200, 800, 72);
    ResizeSpec spec;
    spec.dpi = 300;
    spec.height = 5;
    spec.sharpen = true;
    spec.allowEnlarge = true;
    // The spec's earlier dpi, height, sharpen and enlarge values are overwritten, and the job's
    // destination is cleared. The result comes back as encoded JPEG data instead of a file.
    composer.PrepareConverter(&job, &spec);

    EXPECT_EQ(job.outputType, 4);
    EXPECT_TRUE(job.destinationURL.isEmpty());
    EXPECT_EQ(job.compressionQuality, 0.6);
    EXPECT_EQ(job.colorModel, ColorModelCMYK);
    EXPECT_TRUE(job.keepEncodedData);
    EXPECT_EQ(job.exifOrientation, 1);
    // 540 × 720 is letter less the 36-point margins, the box the image is fitted into.
    EXPECT_EQ(job.maxWidth, 540);
    EXPECT_EQ(job.maxHeight, 720);
    EXPECT_EQ(job.targetDPI, 0);
    EXPECT_TRUE(spec.keepAspectRatio);
    EXPECT_EQ(spec.resize, 1);
    EXPECT_FALSE(spec.allowEnlarge);
    EXPECT_FALSE(spec.sharpen);
    EXPECT_EQ(spec.dpi, 0);
    EXPECT_EQ(spec.height, 0);
    EXPECT_EQ(spec.unit, SizeUnitPercent);
    EXPECT_EQ(spec.fitMode, 0);
    EXPECT_EQ(spec.width, 100);

    // Image-sized pages set no box to fit into.
    ImagePageComposer own;
    own.scalePercent = 100;
    ImageRenderJob ownJob;
    ResizeSpec ownSpec;
    // An image-sized page sets no box to fit into, so maxWidth and maxHeight stay 0.
    own.PrepareConverter(&ownJob, &ownSpec);
    EXPECT_EQ(ownJob.maxWidth, 0);
    EXPECT_EQ(ownJob.maxHeight, 0);
}

// Downsampling happens only when the on-page resolution is strictly finer than downsampleDPI. It
// then replaces scalePercent with downsampleDPI × 100 / resolution and sets targetDPI; otherwise
// width is scalePercent (80) and targetDPI stays 0. A turned image at exactly 150 asked 150 is not
// downsampled. Zero or negative values switch downsampling off.
TEST(ImagePageComposerPrepare, DownsamplingDecision) {
    const struct {
        const char* name;
        std::int32_t sizeOption;
        std::int64_t downsampleDPI;
        std::int64_t angle;
        int pixelsWide, pixelsHigh;
        double nativeDPI;
        double width, targetDPI;
    } cases[] = {
        // Stretched over the 540 × 720 printable area: 200 × 100 dpi, so 150 × 100 / 200 = 75 %.
        {"fixed page, finer than asked", PageSizeFixed, 150, 0, 1500, 1000, 300, 75, 150},
        {"fixed page, coarser than asked", PageSizeFixed, 300, 0, 1500, 1000, 300, 80, 0},
        // Turned by a quarter the image's width lies along the page's height: 150 × 133 dpi.
        {"fixed page, turned", PageSizeFixed, 150, 90, 1500, 1000, 300, 80, 0},
        {"fixed page, turned, finer", PageSizeFixed, 100, -90, 1500, 1000, 300, 100.0 * 100 / 150, 100},
        // Image-sized pages compare the native resolution.
        {"own size, 72 dpi image", PageSizeImage, 300, 0, 600, 400, 72, 80, 0},
        {"own size, 300 dpi image", PageSizeImage, 150, 0, 600, 400, 300, 50, 150},
        {"off", PageSizeFixed, 0, 0, 15000, 10000, 1200, 80, 0},
        {"negative is off", PageSizeImage, -5, 0, 600, 400, 300, 80, 0},
    };
    for (const auto& c : cases) {
        ImagePageComposer composer;
        LetterSettings(&composer);
        composer.scalePercent = 80;
        composer.pageSizeOption = c.sizeOption;
        composer.downsampleDPI = c.downsampleDPI;
        composer.angle = c.angle;
        ImageRenderJob job;
        SetRepresentation(&job, c.pixelsWide, c.pixelsHigh, c.nativeDPI);
        ResizeSpec spec;
        composer.PrepareConverter(&job, &spec);
        EXPECT_DOUBLE_EQ(spec.width, c.width) << c.name;
        EXPECT_EQ(job.targetDPI, c.targetDPI) << c.name;
    }

    // A later representation that needs no downsampling does not keep the earlier one's target.
    ImagePageComposer composer;
    LetterSettings(&composer);
    composer.downsampleDPI = 150;
    ImageRenderJob job;
    SetRepresentation(&job, 1500, 1000, 300);
    ResizeSpec spec;
    composer.PrepareConverter(&job, &spec);
    ASSERT_EQ(job.targetDPI, 150);
    SetRepresentation(&job, 300, 200, 72);
    // The second image is 300 pixels over 540 points, about 40 dpi, so no downsampling: targetDPI
    // goes back to 0 and width from 75 to 100.
    composer.PrepareConverter(&job, &spec);
    EXPECT_EQ(job.targetDPI, 0);
    EXPECT_EQ(spec.width, 100);
}

TEST(ImagePageComposerPrepare, EntryAnglesBecomeOrientationTags) {
    const struct {
        QVariant angle;
        std::int64_t kept;
        std::int32_t tag;  // on a job whose tag was 3
    } cases[] = {
        {0, 0, 1},     {90, 90, 6},   {-270, -270, 6}, {180, 180, 3}, {-180, -180, 3},
        {270, 270, 8}, {-90, -90, 8}, {45, 45, 3},     {400, 0, 1},   {-300, 0, 1},
        {QStringLiteral("90"), 90, 6},  {90.0, 90, 6},
    };
    for (const auto& c : cases) {
        ImagePageComposer composer;
        // Starting from 180 shows that a result of 0 means the angle was replaced, not left as it
        // was.
        composer.angle = 180;
        int index = 0;
        PDFDocument document;
        // No file: nothing is rendered, but the angle is taken.
        EXPECT_FALSE(composer.AddImageFile(QUrl(), &document, &index, c.angle));
        EXPECT_EQ(composer.angle, c.kept) << c.angle.toString().toStdString();
        ImageRenderJob job;
        job.exifOrientation = 3;
        ResizeSpec spec;
        composer.PrepareConverter(&job, &spec);
        EXPECT_EQ(job.exifOrientation, c.tag) << c.angle.toString().toStdString();
    }
    // Without an angle the composer keeps the one it had.
    ImagePageComposer composer;
    composer.angle = 90;
    int index = 0;
    // A null document is accepted too; the angle is left at 90.
    composer.AddImageFile(QUrl(), nullptr, &index, QVariant());
    EXPECT_EQ(composer.angle, 90);
}

TEST(ImagePageComposerPrepare, CallbacksReachTheComposerGivenAsUserData) {
    ImagePageComposer composer;
    LetterSettings(&composer);
    PDFDocument document;
    composer.targetDocument = &document;
    // The user data is the composer. With it the JPEG becomes a page; with null user data nothing
    // is inserted.
    ImagePageDataCallback(MakeJPEG(20, 20, 72), &composer);
    EXPECT_EQ(document.pageCount(), 1);
    ImagePageDataCallback(MakeJPEG(20, 20, 72), nullptr);
    EXPECT_EQ(document.pageCount(), 1);

    ImageRenderJob job;
    ResizeSpec spec;
    // With null user data the job is left alone; with the composer, it gets keepEncodedData and
    // the percent unit, as PrepareConverter sets them.
    ImagePageConfigCallback(&job, &spec, nullptr);
    EXPECT_FALSE(job.keepEncodedData);
    ImagePageConfigCallback(&job, &spec, &composer);
    EXPECT_TRUE(job.keepEncodedData);
    EXPECT_EQ(spec.unit, SizeUnitPercent);
}

}  // namespace
