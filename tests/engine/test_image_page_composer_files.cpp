// Whole image files through the image page composer and its render job: every representation at the running
// index, page images fitted to the page or kept at their own size, images that give no page, and the tool
// loops with their outputs, reports and cancel.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "EngineFixtures.h"
#include "ImagePageComposer.h"
#include "ImagePageFixtures.h"
#include "ImageSource.h"
#include "PDFDocument.h"
#include "TestSupport.h"

using namespace enginetest;
using namespace imagepagetest;

namespace {

// ---- Whole image files through the render job ---------------------------------------------------------

// Image files of every kind the tests need, written into a folder.
class ImageFiles : public ImagePageComposerTest {
protected:
    void SetUp() override {
        ImagePageComposerTest::SetUp();
        // 300 × 300 pixels at 72 dpi: 300 points square.
        small = Write("small.jpg", MakeJPEG(300, 300, 72));
        // 1500 × 1000 at 300 dpi: 360 × 240 points.
        big = Write("big.jpg", MakeJPEG(1500, 1000, 300, 60));
        // 1200 × 600 at 72 dpi: far wider than a Letter page.
        wide = Write("wide.jpg", MakeJPEG(1200, 600, 72));
        QImage png(200, 100, QImage::Format_ARGB32);
        png.fill(QColor(0, 0, 255, 128));
        png.setDotsPerMeterX(5906);  // 150 dpi
        png.setDotsPerMeterY(5906);
        pngPath = Path("half.png");
        ASSERT_TRUE(png.save(pngPath));
        // A two-page TIFF: 100 × 80 and 60 × 40 pixels.
        std::unique_ptr<ImageDestination> tiff = ImageDestination::create(QStringLiteral("public.tiff"));
        ASSERT_TRUE(tiff);
        for (const QSize size : {QSize(100, 80), QSize(60, 40)}) {
            QImage frame(size, QImage::Format_RGB32);
            frame.fill(Qt::darkGreen);
            ASSERT_TRUE(tiff->addImage(RasterImage::fromQImage(frame), {}));
        }
        QByteArray tiffBytes;
        ASSERT_TRUE(tiff->finalize(&tiffBytes));
        twoPages = Write("two.tif", tiffBytes);
        broken = Write("broken.jpg", MakeJPEG(300, 300, 72).left(60));
        text = Write("notes.jpg", "just some text\n");
    }

    static QUrl Url(const QString& path) { return QUrl::fromLocalFile(path); }

    QString small, big, wide, pngPath, twoPages, broken, text;
};

TEST_F(ImageFiles, EveryRepresentationGoesInAtTheRunningIndex) {
    const QString base = Write("base.pdf", testsupport::MakeSimplePDF(2));
    std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(Url(base));
    ASSERT_TRUE(document);
    ImagePageComposer composer;  // image-sized pages
    composer.scalePercent = 100;
    composer.imageEncodingType = 4;
    composer.compressionQuality = 0.8;
    composer.colorModel = ColorModelRGB;
    int index = 1;
    EXPECT_TRUE(composer.AddImageFile(Url(twoPages), document.get(), &index, QVariant()));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(composer.AddImageFile(Url(small), document.get(), &index, 0));
    EXPECT_EQ(index, 4);
    ASSERT_EQ(document->pageCount(), 5);
    const QSizeF sizes[] = {{612, 792}, {100, 80}, {60, 40}, {300, 300}, {612, 792}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(document->pageAtIndex(i).boundsForBox(kPDFDisplayBoxCropBox).size(), sizes[i]) << i;
    // The composer leaves the document to its owner once the call is over.
    EXPECT_EQ(composer.targetDocument, nullptr);
}

TEST_F(ImageFiles, PageImagesFitTheirPageOrKeepTheirOwnSize) {
    const struct {
        const char* name;
        QString file;
        std::int32_t sizeOption;
        std::int64_t downsampleDPI;
        std::int32_t colorModel;
        QVariant angle;
        QSizeF visible;      // the crop box
        QRectF imageOnSheet; // where the image is drawn, in points from the sheet's top left
        QStringList list;    // pdfimages -list: width height color enc x-ppi
    } cases[] = {
        // A small image on a fixed page keeps its size: pages never enlarge.
        {"small on Letter", small, PageSizeFixed, 0, ColorModelRGB, 0, {612, 792}, {36, 36, 300, 300},
         {"300", "300", "rgb", "jpeg", "72"}},
        // A wide image keeps its pixels; a finer resolution fits it into the printable width.
        {"wide on Letter", wide, PageSizeFixed, 0, ColorModelRGB, 0, {612, 792}, {36, 36, 540, 270},
         {"1200", "600", "rgb", "jpeg", "160"}},
        // Downsampled to 150 dpi over the printable area: 75 % of the pixels.
        {"downsampled", big, PageSizeFixed, 150, ColorModelGray, 0, {612, 792}, {36, 36, 540, 360},
         {"1125", "750", "gray", "jpeg", "150"}},
        {"own size", big, PageSizeImage, 0, ColorModelCMYK, 0, {360, 240}, {0, 0, 360, 240},
         {"1500", "1000", "cmyk", "jpeg", "300"}},
        // Turned by a quarter through the page image's orientation tag: the pixels stay as they are.
        {"own size, turned", big, PageSizeImage, 0, ColorModelRGB, 90, {240, 360}, {0, 0, 240, 360},
         {"1500", "1000", "rgb", "jpeg", "300"}},
        // Turned on a fixed page, the image fits with its sides exchanged.
        {"wide on Letter, turned", wide, PageSizeFixed, 0, ColorModelRGB, -90, {612, 792}, {36, 36, 360, 720},
         {"1200", "600", "rgb", "jpeg", "120"}},
    };
    for (const auto& c : cases) {
        ImagePageComposer composer;
        LetterSettings(&composer);
        composer.pageSizeOption = c.sizeOption;
        composer.downsampleDPI = c.downsampleDPI;
        composer.colorModel = c.colorModel;
        PDFDocument document;
        int index = 0;
        ASSERT_TRUE(composer.AddImageFile(Url(c.file), &document, &index, c.angle)) << c.name;
        ASSERT_EQ(document.pageCount(), 1) << c.name;
        const PDFPage page = document.pageAtIndex(0);
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxCropBox).size(), c.visible) << c.name;

        const QImage sheet = page.renderToImage(72, 72);
        const QRect dark = DarkArea(sheet);
        EXPECT_NEAR(dark.x(), c.imageOnSheet.x(), 1) << c.name;
        EXPECT_NEAR(dark.y(), c.imageOnSheet.y(), 1) << c.name;
        EXPECT_NEAR(dark.width(), c.imageOnSheet.width(), 1) << c.name;
        EXPECT_NEAR(dark.height(), c.imageOnSheet.height(), 1) << c.name;

        const QString pdf = Path("page.pdf");
        ASSERT_TRUE(document.writeToURL(Url(pdf))) << c.name;
        const QList<QStringList> rows = ListImages(pdf);
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ((QStringList{rows[0][3], rows[0][4], rows[0][5], rows[0][8], rows[0][12]}), c.list) << c.name;
    }
}

// Each colour model draws the colours a viewer shows: stripes of red, green, blue and a mid grey, put on a
// page in RGB, CMYK and grey and rendered back by poppler.
TEST_F(ImageFiles, ColourModelsShowTheirColoursInAViewer) {
    const QColor stripes[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 210), QColor(128, 128, 128)};
    QImage picture(400, 100, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 100; ++y)
            for (int x = i * 100; x < (i + 1) * 100; ++x) picture.setPixelColor(x, y, stripes[i]);
    picture.setDotsPerMeterX(2835);
    picture.setDotsPerMeterY(2835);
    const QString path = Path("stripes.png");
    ASSERT_TRUE(picture.save(path));
    for (std::int32_t model : {ColorModelRGB, ColorModelCMYK, ColorModelGray}) {
        SCOPED_TRACE(model);
        ImagePageComposer composer;
        LetterSettings(&composer);
        composer.pageSizeOption = PageSizeImage;
        composer.colorModel = model;
        composer.compressionQuality = 0.9;
        PDFDocument document;
        int index = 0;
        ASSERT_TRUE(composer.AddImageFile(Url(path), &document, &index, 0));
        const QImage sheet = document.pageAtIndex(0).renderToImage(72, 72).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(sheet.size(), QSize(400, 100));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const QColor shown = sheet.pixelColor(i * 100 + 50, 50);
            const QColor& source = stripes[i];
            if (model == ColorModelCMYK) {
                // Viewers turn device CMYK into RGB their own way (poppler's is duller than the inverse of
                // ours), so the test is what a reader sees: the stripe keeps its hue and the grey stays neutral.
                const int channels[3] = {shown.red(), shown.green(), shown.blue()};
                const int* strongest = std::max_element(channels, channels + 3);
                if (i < 3) {
                    EXPECT_EQ(strongest - channels, i);
                    EXPECT_GT(*strongest - *std::min_element(channels, channels + 3), 50);
                } else {
                    EXPECT_LT(*strongest - *std::min_element(channels, channels + 3), 20);
                    EXPECT_NEAR(shown.red(), 128, 40);
                }
                continue;
            }
            QColor expected = source;
            if (model == ColorModelGray) {
                const int grey = qRound(0.299 * source.red() + 0.587 * source.green() + 0.114 * source.blue());
                expected = QColor(grey, grey, grey);
            }
            EXPECT_NEAR(shown.red(), expected.red(), 12);
            EXPECT_NEAR(shown.green(), expected.green(), 12);
            EXPECT_NEAR(shown.blue(), expected.blue(), 12);
        }
    }
}

TEST_F(ImageFiles, AnImageThatYieldsNoPage) {
    const QString base = Write("base.pdf", testsupport::MakeSimplePDF(1));
    std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(Url(base));
    ASSERT_TRUE(document);
    ImagePageComposer composer;
    LetterSettings(&composer);
    int index = 1;
    // A page from a good image first: later failures still answer NO.
    ASSERT_TRUE(composer.AddImageFile(Url(small), document.get(), &index, 0));
    ASSERT_EQ(index, 2);
    for (const QString& file : {broken, text, Path("missing.jpg"), QString()}) {
        EXPECT_FALSE(composer.AddImageFile(file.isEmpty() ? QUrl() : Url(file), document.get(), &index, 0)) << file.toStdString();
        EXPECT_EQ(index, 2) << file.toStdString();
    }
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_TRUE(composer.pageAdded);

    // Margins that fit the portrait sheet can leave nothing in landscape: the top and bottom margins come
    // off the short side, 612 - 2 × 396 points.
    composer.orientation = 1;
    composer.topMargin = composer.bottomMargin = 396;
    EXPECT_FALSE(composer.AddImageFile(Url(small), document.get(), &index, 0));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(document->pageCount(), 2);
}

// ---- The tool loops --------------------------------------------------------------------------------------

class ImageLoops : public ImageFiles {
protected:
    void SetUp() override {
        ImageFiles::SetUp();
        out = Path("out");
        ASSERT_TRUE(QDir().mkpath(out));
    }
    SourceEntryMap Entry(const QString& path, const QVariant& angle = 0) {
        SourceEntryMap entry;
        entry.insert(kSourceFilePathKey, Url(path));
        entry.insert(kSourceAngleKey, angle);
        return entry;
    }
    bool Run(const QList<SourceEntryMap>& entries, bool single, const QString& destination, int cancelAfter = 0,
             const PDFWriteOptions* writeOptions = nullptr) {
        receiver = std::make_unique<RecordingReceiver>(cancelAfter);
        ImagePageConversionOptions options;
        options.saveAsSinglePDF = single ? 1 : 0;
        options.compressionQuality = 0.8;
        options.imageEncodingType = 4;
        options.colorModel = ColorModelRGB;
        options.pageSizeOption = PageSizeFixed;
        options.pageWidth = 612;
        options.pageHeight = 792;
        options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 36;
        options.scalePercent = 100;
        options.sourceURLs = &entries;
        options.destinationURL = Url(destination);
        options.progressCallback = {receiver.get(), &ProgressReceiver::reportProgress};
        options.pdfWriteOptions = writeOptions;
        ImagePageComposer composer;
        composer.SetOptions(options);
        return single ? composer.CombineAllImages() : composer.ExportEachImage();
    }
    static int Pages(const QString& pdf) { return PdfInfoField(pdf, "Pages").toInt(); }

    QString out;
    std::unique_ptr<RecordingReceiver> receiver;
};

TEST_F(ImageLoops, ExportEachImageWritesOnePDFPerImage) {
    PDFWriteOptions writeOptions;
    writeOptions.Title = QStringLiteral("Pictures");
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    const QString other = Path("sub/small.png");
    ASSERT_TRUE(QImage(small).save(other));
    const QList<SourceEntryMap> entries = {Entry(small), Entry(twoPages, 90), Entry(other), SourceEntryMap()};
    EXPECT_TRUE(Run(entries, false, out, 0, &writeOptions));
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3}));
    // Outputs are named after their images; a name already taken gets a number.
    EXPECT_EQ(testsupport::ListFolder(out), (QStringList{"small 1.pdf", "small.pdf", "two.pdf"}));
    EXPECT_EQ(Pages(out + "/small.pdf"), 1);
    EXPECT_EQ(Pages(out + "/two.pdf"), 2);
    EXPECT_EQ(PdfInfoField(out + "/two.pdf", "Title"), "Pictures");
    EXPECT_EQ(testsupport::RunTool("qpdf", {"--check", out + "/two.pdf"}).exitCode, 0);
}

TEST_F(ImageLoops, ExportEachImageFailuresAndCancel) {
    // An image that gives no page gets no file, and the run answers NO; the others are still written.
    EXPECT_FALSE(Run({Entry(broken), Entry(small), Entry(text)}, false, out));
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3}));
    EXPECT_EQ(testsupport::ListFolder(out), QStringList{"small.pdf"});

    // A cancel lets the image under way finish and starts no other.
    const QString cancelled = Path("cancelled");
    ASSERT_TRUE(QDir().mkpath(cancelled));
    EXPECT_FALSE(Run({Entry(small), Entry(big), Entry(wide)}, false, cancelled, 1));
    EXPECT_EQ(receiver->reports(), QList<int>{3});
    EXPECT_EQ(testsupport::ListFolder(cancelled), QStringList{"small.pdf"});

    // An empty list succeeds without a report.
    EXPECT_TRUE(Run({}, false, out));
    EXPECT_TRUE(receiver->reports().isEmpty());
}

TEST_F(ImageLoops, CombineAllImagesWritesOneDocument) {
    const QString merged = out + "/all.pdf";
    EXPECT_TRUE(Run({Entry(small), Entry(twoPages), Entry(pngPath)}, true, merged));
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 3, 6, 7}));
    EXPECT_EQ(Pages(merged), 4);
    EXPECT_EQ(testsupport::RunTool("qpdf", {"--check", merged}).exitCode, 0);
    const QList<QStringList> rows = ListImages(merged);
    ASSERT_EQ(rows.size(), 4);
    for (const QStringList& row : rows) EXPECT_EQ(row[8], "jpeg");
    // Every page is the Letter sheet.
    const QByteArray info = testsupport::RunTool("pdfinfo", {"-f", "1", "-l", "4", merged}).out;
    EXPECT_EQ(info.count("612 x 792 pts"), 4) << info.constData();

    // A broken image among good ones: the others are merged, the run answers NO.
    EXPECT_FALSE(Run({Entry(broken), Entry(small)}, true, merged));
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3, 6, 7}));
    EXPECT_EQ(Pages(merged), 1);
}

TEST_F(ImageLoops, CombineAllImagesWritesNothingWithoutPagesOrAfterACancel) {
    const QString merged = out + "/all.pdf";
    ASSERT_TRUE(testsupport::WriteFile(merged, "earlier content"));
    // No image gives a page: nothing is written and there is no saving report.
    EXPECT_FALSE(Run({Entry(broken), Entry(text)}, true, merged));
    EXPECT_EQ(receiver->reports(), (QList<int>{3, 3}));
    // Cancelled after the first image: the document is not written.
    EXPECT_FALSE(Run({Entry(small), Entry(big)}, true, merged, 1));
    EXPECT_EQ(receiver->reports(), QList<int>{3});
    EXPECT_FALSE(Run({}, true, merged));
    EXPECT_TRUE(receiver->reports().isEmpty());
    EXPECT_EQ(testsupport::ReadFile(merged), "earlier content");
    EXPECT_EQ(testsupport::ListFolder(out), QStringList{"all.pdf"});
}

}  // namespace
