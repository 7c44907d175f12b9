// What image pages come out as: a multi-page source whose page cannot be decoded keeps the pages made and
// fails, naming the page (composer, export driver through its render queue, ConvertImageFile); every page encoding gives a
// page that shows the entry's turn, lossless encodings as Flate images, or is refused with a reason; and a
// transparent picture under the CMYK colour model becomes a CMYK page flattened onto white.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QtEndian>

#include "CombineAllIntoPDF.h"
#include "ConversionOptions.h"
#include "EngineFixtures.h"
#include "Failure.h"
#include "ImageConversionOptions.h"
#include "ImagePageComposer.h"
#include "ImagePageFixtures.h"
#include "OutputFiles.h"
#include "PDFDocument.h"
#include "TestSupport.h"

using namespace imagepagetest;
using testsupport::RunTool;

namespace {

// Shared by three tests, whose expectations all treat this file as three pages with an undecodable
// second one, so each reason starts "page 2 of 3".
const char* const kDamagedTIFF = "tiff/second-page-damaged.tif";

// Every source and destination reaches the engine as a local file URL.
QUrl Url(const QString& path) { return QUrl::fromLocalFile(path); }

// The composer's pages for one file, written as a PDF at out; the failure reason when it gave none.
struct ComposedFile {
    // The pages the composer added for this one file. A fresh document per call keeps earlier
    // cases out of the count.
    int pages = 0;
    // Stays empty when the scope caught no reason, which is what the good-file cases compare
    // against.
    QString reason;
};
// The angle is passed as a qint64 QVariant. The default 0 leaves the pages unturned.
ComposedFile Compose(ImagePageComposer& composer, const QString& file, const QString& out, std::int64_t angle = 0) {
    // Opened before AddImageFile, so any reason set while the file is composed lands in this scope
    // and not in a caller's.
    FailureScope scope;
    PDFDocument document;
    int index = 0;
    composer.AddImageFile(Url(file), &document, &index, QVariant::fromValue<qint64>(angle));
    // The reason is read while the scope is still open.
    ComposedFile result{document.pageCount(), scope.hasReason() ? scope.reason() : QString()};
    // A file that gave no pages writes nothing, so out keeps whatever an earlier case wrote there.
    // Callers check pages before reading it.
    if (result.pages > 0) {
        EXPECT_TRUE(WritePDFDocumentToURL(document, Url(out), nullptr));
    }
    return result;
}

// The first page of a PDF rendered at 72 dpi.
QImage RenderFirstPage(const QString& pdf, const QString& scratch) {
    // At 72 dpi pdftoppm draws one pixel per point, so an 80 x 120 pt page comes back as 80 x 120
    // pixels. With -singlefile the result is named scratch.png, with no page number.
    const testsupport::ToolResult result =
        RunTool("pdftoppm", {"-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", pdf, scratch});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // A failed render leaves no file and so gives a null image; the exit-code check above is where
    // that failure shows.
    return QImage(scratch + ".png");
}

// An icon file of PNG entries; the second entry's image data are overwritten when damaged.
QByteArray MakeIcon(bool damageSecond) {
    // Two entries, 32 and then 16 pixels square. Only the second is damaged, so a reader taking
    // entries in directory order makes one page and fails on "page 2 of 2".
    QList<QByteArray> pngs;
    for (const int side : {32, 16}) {
        QImage image(side, side, QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) image.setPixel(x, y, qRgba(x * 8, y * 8, 90, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        pngs << png;
    }
    if (damageSecond) {
        // IDAT marks the chunk type, and its data begin four bytes later with the two-byte zlib
        // header. Starting at +6 keeps that header and garbles up to 24 bytes of the compressed
        // stream, never past the PNG's end.
        const qsizetype idat = pngs[1].indexOf("IDAT");
        for (qsizetype i = idat + 6; i < idat + 30 && i < pngs[1].size(); ++i) pngs[1][i] = char(0xA5);
    }
    // The ICO header is 6 bytes (reserved, type, count), followed by one 16-byte directory entry
    // per image; all bytes start at zero.
    QByteArray ico(6 + 16 * 2, '\0');
    qToLittleEndian<quint16>(1, ico.data() + 2);
    qToLittleEndian<quint16>(2, ico.data() + 4);
    // The first image starts right after the directory: 6 + 16 x 2 = 38.
    quint32 offset = quint32(ico.size());
    for (int i = 0; i < 2; ++i) {
        char* entry = ico.data() + 6 + 16 * i;
        // The entry holds width and height bytes, then planes, bit count, byte size and offset,
        // all little-endian.
        entry[0] = entry[1] = char(i == 0 ? 32 : 16);
        qToLittleEndian<quint16>(1, entry + 4);
        qToLittleEndian<quint16>(32, entry + 6);
        qToLittleEndian<quint32>(quint32(pngs[i].size()), entry + 8);
        qToLittleEndian<quint32>(offset, entry + 12);
        // Each next entry's offset follows the previous PNG, e.g. 38 + the size of the 32-pixel
        // PNG for the second entry.
        offset += quint32(pngs[i].size());
    }
    // The PNGs are appended in directory order, so the offsets just written point at them.
    return ico + pngs[0] + pngs[1];
}

}  // namespace

// ---- A page that cannot be decoded --------------------------------------------------------------------

TEST_F(ImagePageComposerTest, AnUndecodablePageFailsItsFileAndIsNamed) {
    // One composer serves all three files. The good icon runs last, so a reason left over from the
    // failed files would show up in its scope.
    ImagePageComposer composer;
    LetterSettings(&composer);
    // The same icon is written with and without the damaged second entry, so only that entry
    // differs between their outcomes.
    const QString icon = Write("damaged.ico", MakeIcon(true));
    const QString goodIcon = Write("good.ico", MakeIcon(false));
    // pages counts what was kept before and after the bad page. An empty reasonStart means the
    // file must compose with no reason at all.
    struct Case {
        QString file;
        int pages;
        QString reasonStart;
    } cases[] = {
        {testsupport::DataPath(kDamagedTIFF), 2, "page 2 of 3 cannot be decoded: "},
        {icon, 1, "page 2 of 2 cannot be decoded: "},
        {goodIcon, 2, QString()},
    };
    for (const Case& c : cases) {
        // Each case overwrites out.pdf; only the page count and the reason are checked.
        const ComposedFile composed = Compose(composer, c.file, Path("out.pdf"));
        EXPECT_EQ(composed.pages, c.pages) << c.file.toStdString();
        if (c.reasonStart.isEmpty()) {
            EXPECT_TRUE(composed.reason.isEmpty()) << composed.reason.toStdString();
        } else {
            // Only the start is fixed; whatever follows the colon is the decoder's own message.
            EXPECT_TRUE(composed.reason.startsWith(c.reasonStart)) << composed.reason.toStdString();
        }
    }
}

TEST_F(ImagePageComposerTest, FilesThatCannotBeOpenedSayWhy) {
    // A BMP whose pixels are an embedded PNG stream: a kind the reader refuses by name.
    QByteArray bmp("BM", 2);
    // A fixed 20-byte header block in hex, 20 more zero bytes, then 4 bytes of pixel data: 2 + 12
    // + 20 + 20 = 54 bytes come before the pixels.
    bmp += QByteArray(12, '\0') + QByteArray::fromHex("28000000" "01000000" "01000000" "0100" "2000" "05000000") +
           QByteArray(20, '\0') + QByteArray(4, '\0');
    // The pixel-data offset field at byte 10 points past the headers, at the trailing 4 bytes.
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    // Each file must give no pages at all and a reason equal to the listed text, not merely
    // starting with it.
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {Write("png-inside.bmp", bmp), "BMP with embedded PNG data is not supported"},
        {Path("missing.jpg"), "no such file"},
        {Write("notes.png", "plain words, no picture\n"), "not an image file of a known type"},
        {Write("empty.jpg", QByteArray()), "the file is empty"},
    };
    // Made after the cases, so every file they name already exists when composing starts.
    ImagePageComposer composer;
    LetterSettings(&composer);
    for (const auto& c : cases) {
        const ComposedFile composed = Compose(composer, c.file, Path("out.pdf"));
        EXPECT_EQ(composed.pages, 0) << c.file.toStdString();
        EXPECT_EQ(composed.reason, c.reason) << c.file.toStdString();
    }
}

TEST_F(ImagePageComposerTest, TheExportReportsTheDamagedPageFromItsRenderThreads) {
    // The good image comes first, so the damaged TIFF is entry 1 and the report must carry that
    // index.
    const QString good = Write("good.jpg", MakeJPEG(120, 80, 72, 40));
    const QList<SourceEntryMap> entries = {enginetest::MakeEntry(SourceFileTypeImage, good),
                                           enginetest::MakeEntry(SourceFileTypeImage, testsupport::DataPath(kDamagedTIFF))};
    // CombineAllIntoPDF records per-entry failures here and keeps going past the first one.
    ConversionFailures failures;
    AllToPDFConversionOptions options;
    // Holds a pointer to entries, so the list must outlive the call.
    options.sourceURLs = &entries;
    options.destinationURL = Url(Path("merged.pdf"));
    options.saveAsSinglePDF = 1;
    options.pageWidth = 612;
    options.pageHeight = 792;
    options.compressionQuality = 0.8;
    options.imageEncodingType = 4;
    options.colorModel = ColorModelRGB;
    options.pageSizeOption = PageSizeFixed;
    options.scalePercent = 100;
    options.failures = &failures;
    // Returns false because one entry failed, yet the merged PDF is still written with the pages
    // that were made.
    EXPECT_FALSE(CombineAllIntoPDF(options));
    // One failure for the whole TIFF, not one per page.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].index, 1);
    EXPECT_TRUE(failures[0].reason.startsWith("page 2 of 3 cannot be decoded: ")) << failures[0].reason.toStdString();
    // The pages that could be made are kept: the JPEG's, and the TIFF's first and third.
    EXPECT_EQ(enginetest::PdfInfoField(Path("merged.pdf"), "Pages"), "3");
}

TEST_F(ImagePageComposerTest, ConvertImageFileAnswersForEveryPage) {
    // The same damaged source is converted once per output type; this test gives 7 a PNG
    // destination and 8 a PDF one.
    for (const int type : {7, 8}) {
        // A new scope per pass, so the second output type cannot inherit the first one's reason.
        FailureScope scope;
        ImageConversionOptions options;
        options.sourceURL = Url(testsupport::DataPath(kDamagedTIFF));
        const QString out = Path(type == 7 ? "pages.png" : "pages.pdf");
        options.destinationURL = Url(out);
        options.outputType = type;
        options.compressionQuality = 0.8;
        EXPECT_FALSE(ConvertImageFile(&options)) << type;
        EXPECT_TRUE(scope.reason().startsWith("page 2 of 3 cannot be decoded: ")) << scope.reason().toStdString();
        // The pages that could be made, before and after the damaged one, are kept.
        if (type == 7) {
            // The PNG pages go into a folder named after the destination's base name, one file per
            // page that could be made.
            EXPECT_EQ(testsupport::ListFolder(Path("pages")), (QStringList{"pages 1.png", "pages.png"}));
        } else {
            // Two pages in one PDF: the source's first and third.
            EXPECT_EQ(enginetest::PdfInfoField(out, "Pages"), "2");
        }
    }
}

// ---- Page encodings -----------------------------------------------------------------------------------

TEST_F(ImagePageComposerTest, EveryPageEncodingShowsTheTurnOrIsRefused) {
    // 120 × 80, red in the top-left quarter, the rest blue: turned a quarter clockwise, the red lands top right.
    QImage source(120, 80, QImage::Format_RGB32);
    source.setDotsPerMeterX(2835);  // 72 dpi: a point per pixel
    source.setDotsPerMeterY(2835);
    // Blue everywhere, then the 60 x 40 top-left quarter painted red.
    source.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) source.setPixel(x, y, qRgb(255, 0, 0));
    // At 72 dpi a pixel is a point, so with PageSizeImage at 100 % the page has the image's size.
    const QString png = Path("corner.png");
    ASSERT_TRUE(source.save(png));

    // lossless says whether the page image must be listed as Flate-encoded ("image") or as "jpeg".
    struct Case {
        std::int32_t type;
        bool lossless;
    } cases[] = {{4, false}, {0, false}, {7, true},  {2, true},  {11, true}, {10, true}, {13, true}, {23, true},
                 {1, true},  {9, true},  {12, true}, {18, true}, {5, true},  {6, true},  {8, true}};
    // A fresh composer per encoding, so no setting carries over between cases.
    for (const Case& c : cases) {
        ImagePageComposer composer;
        composer.pageSizeOption = PageSizeImage;
        composer.scalePercent = 100;
        composer.compressionQuality = 0.8;
        composer.colorModel = ColorModelRGB;
        composer.imageEncodingType = c.type;
        const QString out = Path(QStringLiteral("type%1.pdf").arg(c.type));
        // Turned by 90, a quarter clockwise for the composer: the 120 x 80 image gives an 80 x 120
        // point page.
        const ComposedFile composed = Compose(composer, png, out, 90);
        ASSERT_EQ(composed.pages, 1) << c.type << ": " << composed.reason.toStdString();
        EXPECT_EQ(enginetest::PdfInfoField(out, "Page size"), "80 x 120 pts") << c.type;
        const QList<QStringList> images = ListImages(out);
        ASSERT_EQ(images.size(), 1) << c.type;
        // Column 8 of each listed image holds its encoding. value() gives an empty string for a
        // short row, which then fails the comparison.
        EXPECT_EQ(images[0].value(8), c.lossless ? "image" : "jpeg") << c.type;
        const QImage page = RenderFirstPage(out, Path("render"));
        // At 72 dpi an 80 x 120 point page renders as 80 x 120 pixels.
        ASSERT_EQ(page.size(), QSize(80, 120)) << c.type;
        // After the clockwise turn, source (x, y) lands at (79 − y, x). Red then fills x 40..79, y
        // 0..59, so (60, 20) is red, while (20, 100) comes from source (100, 59) and is blue.
        const QColor topRight = page.pixelColor(60, 20), bottomLeft = page.pixelColor(20, 100);
        // Loose limits leave room for JPEG artefacts in the lossy encodings.
        EXPECT_GT(topRight.red(), 200) << c.type;
        EXPECT_LT(topRight.blue(), 60) << c.type;
        EXPECT_GT(bottomLeft.blue(), 200) << c.type;
        EXPECT_LT(bottomLeft.red(), 60) << c.type;
    }

    // Encodings the composer refuses outright: it makes no page, and the reason names the format.
    for (const auto& [type, name] : {std::pair{3, "JPEG 2000"}, std::pair{24, "WebP"}, std::pair{14, "PICT"}}) {
        ImagePageComposer composer;
        composer.pageSizeOption = PageSizeImage;
        composer.scalePercent = 100;
        composer.imageEncodingType = type;
        // With no pages Compose writes nothing, so refused.pdf is never created.
        const ComposedFile composed = Compose(composer, png, Path("refused.pdf"), 90);
        EXPECT_EQ(composed.pages, 0) << type;
        EXPECT_EQ(composed.reason, QStringLiteral("page images cannot be encoded as %1").arg(name));
    }
}

// ---- The CMYK colour model ----------------------------------------------------------------------------

TEST_F(ImagePageComposerTest, TransparentPicturesBecomeCMYKPagesOnWhite) {
    // Red on the left half, fully transparent on the right.
    QImage source(100, 60, QImage::Format_ARGB32);
    source.setDotsPerMeterX(2835);
    source.setDotsPerMeterY(2835);
    // Transparent everywhere first; the loop then makes the left 50 columns opaque red.
    source.fill(Qt::transparent);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 50; ++x) source.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QString png = Path("half.png");
    ASSERT_TRUE(source.save(png));
    // One encoding from each group of the encoding test: 4 from the lossy cases, 7 from the
    // lossless ones.
    for (const std::int32_t type : {4, 7}) {
        ImagePageComposer composer;
        composer.pageSizeOption = PageSizeImage;
        composer.scalePercent = 100;
        composer.compressionQuality = 0.9;
        composer.colorModel = ColorModelCMYK;
        composer.imageEncodingType = type;
        const QString out = Path(QStringLiteral("cmyk%1.pdf").arg(type));
        // No angle here, so the 100 x 60 image gives a 100 x 60 point page.
        ASSERT_EQ(Compose(composer, png, out).pages, 1) << type;
        const QList<QStringList> images = ListImages(out);
        ASSERT_EQ(images.size(), 1) << type;  // no soft mask: flattened
        // Column 5 of the listing holds the colour space.
        EXPECT_EQ(images[0].value(5), "cmyk") << type;
        const QImage page = RenderFirstPage(out, Path("render"));
        // (20, 30) lies in the red half. (80, 30) lies in the half that was transparent, which
        // must now be near white.
        const QColor red = page.pixelColor(20, 30), white = page.pixelColor(80, 30);
        EXPECT_GT(red.red(), 200) << type;
        EXPECT_LT(red.green(), 60) << type;
        EXPECT_GT(white.red(), 245) << type;
        EXPECT_GT(white.green(), 245) << type;
        EXPECT_GT(white.blue(), 245) << type;
    }
}
