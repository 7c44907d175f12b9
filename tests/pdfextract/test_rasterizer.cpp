// The PDF page rasterizer: names, ranges, sizes, pixels against pdftoppm, colour models, the multi-page
// TIFF (checked with tiffinfo), failures, hostile pages, cancel, parallel pages and the harness entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "ImageConversionOptions.h"
#include "ImageRenderJob.h"
#include "ImageTypeCodes.h"
#include "PDFDocument.h"
#include "PDFImageSizeScan.h"
#include "PDFPageRasterizer.h"
#include "PDFPageRenderer.h"
#include "PageDeadline.h"
#include "PopplerInput.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

using testsupport::ListFolder;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

// Page description for MakePDF. Width and height are in points. rotate 0 writes no /Rotate entry,
// and an empty cropBox writes no crop box.
struct PageSpec {
    double width = 200;
    double height = 200;
    int rotate = 0;
    std::optional<QRectF> cropBox;
    bool hugeImage = false;   // draws an image declaring 2,000,000 x 2,000,000 pixels
    bool hugeInlineImage = false;  // draws a form holding an inline image of 3,000,000 x 3,000,000 pixels
    std::string content;      // drawn after the rest
    std::string formContent;  // when not empty, drawn as a form after the rest
};

// Each page fills a red rectangle, a rectangle of pure black ink (0 0 0 1 k) and a line of Helvetica text.
QByteArray MakePDF(const QList<PageSpec>& pages) {
    // The font and both hostile XObjects are created once and shared by every page that uses them.
    testsupport::TestPDFBuilder builder;
    const QPDFObjectHandle helvetica = builder.font("Helvetica");
    // Declares 2,000,000 x 2,000,000 RGB pixels but carries only 4 bytes of data. Only the
    // declared size matters to the tests.
    const QPDFObjectHandle hugeImage = builder.image(
        "<< /Width 2000000 /Height 2000000 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", std::string(4, '\0'));
    const QPDFObjectHandle hugeInlineImage =
        builder.form("BI /W 3000000 /H 3000000 /BPC 8 /CS /G ID 0000 EI\n", QRectF(0, 0, 10, 10));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PageSpec& spec = pages[i];
        testsupport::TestPDFPage page;
        page.media = QRectF(0, 0, spec.width, spec.height);
        if (spec.rotate) page.rotate = spec.rotate;
        page.crop = spec.cropBox;
        page.fonts = {{"/F1", helvetica}};
        // Text starts 30 pt below the top of the page. The page number in the text is 1-based, so
        // the i = 0 page reads "Page 1".
        page.content = "1 0 0 rg 10 10 60 40 re f 0 0 0 1 k 100 100 50 50 re f 0 g BT /F1 14 Tf 20 " +
                       QByteArray::number(spec.height - 30).toStdString() + " Td (Page " + std::to_string(i + 1) +
                       ") Tj ET\n";
        // Drawn at 50 x 50 pt. The extra content comes after the standard drawing, so every page
        // still has the red rectangle, the ink rectangle and the text.
        if (spec.hugeImage) {
            page.content += "q 50 0 0 50 0 0 cm /Im9 Do Q\n";
            page.xobjects["/Im9"] = hugeImage;
        }
        if (spec.hugeInlineImage) {
            page.content += "/Fm9 Do\n";
            page.xobjects["/Fm9"] = hugeInlineImage;
        }
        page.content += spec.content;
        if (!spec.formContent.empty()) {
            page.content += "/Fm8 Do\n";
            page.xobjects["/Fm8"] = builder.form(spec.formContent, QRectF(0, 0, spec.width, spec.height));
        }
        builder.addPage(page);
    }
    return builder.bytes();
}

// A path of segments straight lines between pseudo-random points of a width x height page, painted with
// paint (f, S, ...), in one colour.
std::string RandomPath(int segments, double width, double height, const std::string& paint) {
    // Fill and stroke colours and a 0.5 pt line width are set, and the path starts with one moveto
    // at the origin before the segments.
    std::string path = "0 0.4 0.8 rg 0.8 0.2 0 RG 0.5 w 0 0 m\n";
    // A linear congruential generator with a fixed seed, so equal arguments always give the same
    // path. The shift drops its weakest low bits. Coordinates fall in [0, width) and [0, height).
    std::uint32_t state = 12345;
    const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < segments; ++i)
        path += std::to_string(next() % int(width)) + " " + std::to_string(next() % int(height)) + " l\n";
    return path + paint + "\n";
}

PageSpec Page(double width, double height, int rotate = 0, const std::optional<QRectF>& cropBox = {}) {
    PageSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rotate = rotate;
    spec.cropBox = cropBox;
    return spec;
}

// Returns count copies of one spec. MakePDF still gives each page its own number in the text.
QList<PageSpec> Pages(int count, PageSpec spec = PageSpec()) { return QList<PageSpec>(count, spec); }

// Collects progress numbers (queued to this thread) and answers cancel questions.
class Receiver : public ProgressReceiver {
    Q_OBJECT
public:
    explicit Receiver(int cancelFrom = 0) : m_cancelFrom(cancelFrom) {}
    QList<int> numbers;
    // Appends without a lock. Tests call QCoreApplication::sendPostedEvents on the receiver before
    // reading numbers, so queued progress calls are delivered first.
    void reportProgress(int number) override { numbers << number; }
    // Called from worker threads during parallel runs, so the thread set is guarded by the mutex
    // and the counter is atomic.
    bool isConversionCancelled() override {
        {
            QMutexLocker lock(&m_mutex);
            m_threads.insert(QThread::currentThread());
        }
        // cancelFrom 0 never cancels. Otherwise the cancelFrom-th question and every later one
        // answer true: Receiver(5) answers false four times, then true.
        return m_cancelFrom > 0 && ++m_queries >= m_cancelFrom;
    }
    // The threads that asked the cancel question.
    QSet<QThread*> threads() {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    const int m_cancelFrom;
    std::atomic<int> m_queries{0};
    QMutex m_mutex;
    QSet<QThread*> m_threads;
};

class RasterizerTest : public ::testing::Test {
protected:
    // ASSERT in SetUp aborts the test before its body runs if the temporary folder or its out
    // subfolder cannot be made.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("out")));
    }

    // Every call writes to doc.pdf unless given another name, replacing the previous source.
    QString Source(const QList<PageSpec>& pages, const QString& name = QStringLiteral("doc.pdf")) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, MakePDF(pages)));
        return path;
    }
    QString Out() const { return m_dir.filePath(QStringLiteral("out")); }
    QString OutFile(const QString& name) const { return Out() + QLatin1Char('/') + name; }

    // Points the conversion at the out subfolder. The quality of 0.9 is a fixed default that
    // individual tests change when they need to.
    ImageConversionOptions Options(const QString& source, std::int32_t type = ImageTypePNG) const {
        ImageConversionOptions options;
        options.sourceURL = QUrl::fromLocalFile(source);
        options.destinationURL = QUrl::fromLocalFile(Out());
        options.outputType = type;
        options.compressionQuality = 0.9;
        return options;
    }

    QTemporaryDir m_dir;
};

TEST_F(RasterizerTest, NamesArePaddedToThePageCountDigits) {
    struct Case {
        int pages;
        QString first, last;
    };
    // Page numbers are padded to the digits of the page count: 120 pages give three digits, 9
    // pages one. A single page gets no number at all.
    for (const Case& c : {Case{120, "doc-001.png", "doc-120.png"}, Case{9, "doc-1.png", "doc-9.png"},
                          Case{1, "doc.png", "doc.png"}}) {
        SCOPED_TRACE(c.pages);
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        ImageConversionOptions options = Options(Source(Pages(c.pages, Page(20, 20))));
        options.concurrentPages = 1;
        ASSERT_TRUE(RasterizePDFPages(&options));
        const QStringList files = ListFolder(Out());
        ASSERT_EQ(files.size(), c.pages);
        EXPECT_EQ(files.first(), c.first);
        EXPECT_EQ(files.last(), c.last);
    }
}

TEST_F(RasterizerTest, PageRangesClampAsDocumented) {
    struct Case {
        std::int32_t mode;
        std::int64_t first, last;
        bool offset;
        bool result;
        QStringList files;
        QList<int> reported;
        std::int64_t lastAfter;
    };
    // Outcomes on a 12-page document. A reversed span 5..3 draws only page 3. A last of 0 in span
    // mode draws up to page 1, while a last beyond the end keeps 40 in lastPage but draws only 11
    // and 12. A single page past the end falls back to page 1, while single page 0 fails, writes
    // nothing and reports 0. Names have two digits because of the 12 pages.
    const QList<Case> cases = {
        {PageRangeSpan, 5, 3, false, true, {"doc-03.png"}, {3}, 3},
        {PageRangeSpan, 2, 0, false, true, {"doc-01.png"}, {1}, 1},
        {PageRangeSpan, 0, 2, false, true, {"doc-01.png", "doc-02.png"}, {1, 2}, 2},
        {PageRangeSpan, 11, 40, false, true, {"doc-11.png", "doc-12.png"}, {11, 12}, 40},
        {PageRangeSingle, 40, 0, false, true, {"doc-01.png"}, {1}, 0},
        {PageRangeSingle, 0, 0, false, false, {}, {0}, 0},
        {PageRangeSingle, 4, 0, false, true, {"doc-04.png"}, {4}, 0},
        {PageRangeAll, 11, 0, true, true, {}, {}, 0},  // files and numbers 11..22 checked below
    };
    const QString source = Source(Pages(12, Page(20, 20)));
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 first %2 last %3").arg(c.mode).arg(c.first).arg(c.last).toStdString());
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        Receiver receiver;
        ImageRenderJob job;
        ASSERT_TRUE(job.OpenPDFDocument(QUrl::fromLocalFile(source)));
        // The second argument turns on offset naming. In the All case, first = 11 then numbers
        // page 1 as 11, so names and progress run 11..22.
        job.SetOutputNaming(QStringLiteral("doc"), c.offset, false);
        job.SetPageRange(c.first, c.last, c.mode);
        job.SetProgressCallback(&receiver, &ProgressReceiver::reportProgress);
        job.SetOutputSettings(ImageTypePNG, QUrl::fromLocalFile(Out()), 0.9);
        EXPECT_EQ(RasterizeJobPages(&job, false, {}), c.result);
        QCoreApplication::sendPostedEvents(&receiver);
        EXPECT_EQ(job.lastPage, c.lastAfter);
        // With no DPI set the job records 72.
        EXPECT_EQ(job.horizontalDPI, 72);
        if (c.offset) {
            QStringList expected;
            QList<int> numbers;
            for (int n = 11; n <= 22; ++n) {
                expected << QStringLiteral("doc-%1.png").arg(n);
                numbers << n;
            }
            EXPECT_EQ(ListFolder(Out()), expected);
            EXPECT_EQ(receiver.numbers, numbers);
        } else {
            EXPECT_EQ(ListFolder(Out()), c.files);
            EXPECT_EQ(receiver.numbers, c.reported);
        }
    }
}

// Pixel sizes for DPI, rotation, crop box and output-size requests; every page is compared with pdftoppm.
TEST_F(RasterizerTest, SizesFollowDpiRotationCropAndOutputSize) {
    struct Case {
        PageSpec page;
        std::int64_t dpi;
        bool useOutputSize;
        ResizeSpec size;
        int width, height;
    };
    ResizeSpec px800x0;
    px800x0.width = 800;
    px800x0.unit = SizeUnitPixels;
    ResizeSpec px800x600 = px800x0;
    px800x600.height = 600;
    ResizeSpec inch2x0;
    inch2x0.width = 2;
    inch2x0.unit = SizeUnitInches;
    // A DPI of 0 means 72. 144 dpi doubles 200 x 300 pt to 400 x 600. Rotations of 90 and 270 swap
    // the sides. A 100 x 150 crop at 144 dpi gives 200 x 300. 800 px wide with height 0 keeps the
    // aspect ratio, 800 * 300 / 200 = 1200 high. An 800 x 600 box fits 200 x 300 as 400 x 600.
    const QList<Case> cases = {
        {Page(200, 300), 0, false, {}, 200, 300},
        {Page(200, 300), 144, false, {}, 400, 600},
        {Page(300, 200, 90), 72, false, {}, 200, 300},
        {Page(300, 200, 270), 144, false, {}, 400, 600},
        {Page(200, 200, 0, QRectF(20, 40, 100, 150)), 144, false, {}, 200, 300},
        {Page(200, 300), 300, true, px800x0, 800, 1200},
        {Page(200, 300), 72, true, px800x600, 400, 600},
        {Page(200, 300), 144, true, inch2x0, 288, 432},  // 2 in = 144 pt wide, at 144 dpi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 rotate %3 dpi %4").arg(c.page.width).arg(c.page.height)
                         .arg(c.page.rotate).arg(c.dpi).toStdString());
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        const QString source = Source({c.page});
        ImageConversionOptions options = Options(source);
        options.dpi = c.dpi;
        options.useOutputSize = c.useOutputSize;
        options.resize = c.size;
        ASSERT_TRUE(RasterizePDFPages(&options));
        const QImage ours(OutFile(QStringLiteral("doc.png")));
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.size(), QSize(c.width, c.height));
        // Output-size cases only check the size. The pdftoppm comparison below draws at a DPI and
        // cannot reproduce those scaled images.
        if (c.useOutputSize) continue;
        // Mirrors the rasterizer's default, so the reference is drawn at the same resolution.
        const double resolution = c.dpi ? double(c.dpi) : 72.0;
        const QString reference = m_dir.filePath(QStringLiteral("ref"));
        ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-cropbox"), QStringLiteral("-r"),
                                                      QString::number(resolution), QStringLiteral("-png"),
                                                      QStringLiteral("-singlefile"), source, reference})
                      .exitCode,
                  0);
        const QImage theirs(reference + QStringLiteral(".png"));
        ASSERT_EQ(theirs.size(), ours.size());
        // Both images are converted to RGB888 so that only pixel values are compared, exactly, and
        // not the PNG formats.
        EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB888), theirs.convertToFormat(QImage::Format_RGB888));
    }
}

// Grey is the luma of poppler's RGB drawing: checked against pdftoppm's RGB rendering of the same page.
TEST_F(RasterizerTest, GrayOutputIsTheLumaOfTheDrawnPage) {
    const QString source = Source({Page(200, 200)});
    ImageConversionOptions options = Options(source);
    options.colorModel = ColorModelGray;
    options.dpi = 144;
    ASSERT_TRUE(RasterizePDFPages(&options));
    const QImage ours(OutFile(QStringLiteral("doc.png")));
    ASSERT_EQ(ours.format(), QImage::Format_Grayscale8);
    const QString reference = m_dir.filePath(QStringLiteral("ref"));
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-cropbox"), QStringLiteral("-r"),
                                                  QStringLiteral("144"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), source, reference})
                  .exitCode,
              0);
    const QImage rgb = QImage(reference + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(rgb.size(), ours.size());
    int worst = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar* p = rgb.constScanLine(y) + 3 * x;
            // Rec. 601 weights, rounded by adding 0.5. Rounding of the tool's own conversion may
            // differ by one level, hence the limit of 1 below.
            const int luma = int(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5);
            worst = std::max(worst, std::abs(luma - int(ours.constScanLine(y)[x])));
        }
    EXPECT_LE(worst, 1);
}

// CMYK outputs carry ink amounts: the red rectangle is magenta and yellow ink, the paper no ink at all.
TEST_F(RasterizerTest, CmykOutputsHoldInkAmounts) {
    for (const std::int32_t type : {std::int32_t(ImageTypeCMYKTIFF), std::int32_t(ImageTypeJPEG)}) {
        SCOPED_TRACE(type);
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        ImageConversionOptions options = Options(Source({Page(200, 200)}), type);
        options.colorModel = ColorModelCMYK;
        options.compressionQuality = 1;
        ASSERT_TRUE(RasterizePDFPages(&options));
        const QStringList files = ListFolder(Out());
        ASSERT_EQ(files.size(), 1);
        std::optional<RasterImage> image;
        ASSERT_TRUE(DecodeImageData(testsupport::ReadFile(OutFile(files.first())), &image) && image);
        ASSERT_EQ(image->model, PixelModel::CMYK);
        ASSERT_EQ(image->sampleType, SampleType::UInt8);
        // JPEG is lossy even at quality 1, so its ink amounts may stray by up to 8. The CMYK TIFF
        // must be exact.
        const int tolerance = type == ImageTypeJPEG ? 8 : 0;
        // Inside the red rectangle (10..70 x 10..50 pt, y up), then blank paper.
        const uchar* red = image->row(170) + 40 * image->bytesPerPixel();
        EXPECT_LE(red[0], tolerance);
        EXPECT_GE(red[1], 255 - tolerance);
        EXPECT_GE(red[2], 255 - tolerance);
        EXPECT_LE(red[3], tolerance);
        // Row 100, column 190 lies right of both rectangles and below the text, so all four inks
        // must be near zero.
        const uchar* paper = image->row(100) + 190 * image->bytesPerPixel();
        for (int c = 0; c < 4; ++c) EXPECT_LE(paper[c], tolerance) << c;
    }
}

// Returns tiffinfo's stdout. A non-zero exit is recorded as a test failure, but the text is still
// returned.
QString TiffInfo(const QString& path) {
    const auto info = RunTool(QStringLiteral("tiffinfo"), {path});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    return QString::fromUtf8(info.out);
}

TEST_F(RasterizerTest, MultiPageTiffHoldsOneDirectoryPerPage) {
    struct Case {
        std::int32_t colorModel;
        QString photometric;
        int samples;
    };
    const QString source = Source(Pages(6, Page(100, 150)));
    for (const Case& c : {Case{ColorModelRGB, "RGB color", 3}, Case{ColorModelGray, "min-is-black", 1},
                          Case{ColorModelCMYK, "separated", 4}}) {
        SCOPED_TRACE(c.colorModel);
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        ImageConversionOptions options = Options(source, ImageTypeMultiPageTIFF);
        options.colorModel = c.colorModel;
        options.pageRangeMode = PageRangeSpan;
        options.firstPage = 2;
        options.lastPage = 4;
        options.dpi = 144;
        // concurrentPages is 1 here, yet the directories must still come in page order, which the
        // Page Number check verifies.
        options.concurrentPages = 1;  // the multi-page TIFF is written in order regardless
        ASSERT_TRUE(RasterizePDFPages(&options));
        ASSERT_EQ(ListFolder(Out()), QStringList{"doc.tiff"});
        const QString info = TiffInfo(OutFile(QStringLiteral("doc.tiff")));
        EXPECT_EQ(info.count(QStringLiteral("TIFF Directory")), 3);
        // Page-number tags are zero-based index and total: pages 2..4 give 0-3, 1-3 and 2-3.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(info.contains(QStringLiteral("Page Number: %1-3").arg(i))) << i;
        EXPECT_EQ(info.count(QStringLiteral("Subfile Type: multi-page document")), 3);
        EXPECT_EQ(info.count(QStringLiteral("Compression Scheme: LZW")), 3);
        // Pages of 100 x 150 pt at 144 dpi come out 200 x 300 pixels.
        EXPECT_EQ(info.count(QStringLiteral("Image Width: 200 Image Length: 300")), 3);
        EXPECT_EQ(info.count(QStringLiteral("Resolution: 144, 144 pixels/inch")), 3);
        EXPECT_EQ(info.count(QStringLiteral("Photometric Interpretation: ") + c.photometric), 3);
        EXPECT_EQ(info.count(QStringLiteral("Samples/Pixel: %1").arg(c.samples)), 3);
        if (c.colorModel != ColorModelRGB) continue;
        // The second directory holds page 3 as pdftoppm draws it.
        QImageReader reader(OutFile(QStringLiteral("doc.tiff")));
        // Directory 1 is the second page of the range 2..4, so it is compared with pdftoppm's page
        // 3.
        ASSERT_TRUE(reader.jumpToImage(1));
        const QImage stored = reader.read();
        const QString reference = m_dir.filePath(QStringLiteral("ref"));
        ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {"-cropbox", "-r", "144", "-f", "3", "-l", "3", "-png",
                                                      "-singlefile", source, reference})
                      .exitCode,
                  0);
        const QImage theirs(reference + QStringLiteral(".png"));
        EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB888), theirs.convertToFormat(QImage::Format_RGB888));
    }
}

TEST_F(RasterizerTest, MultiPageTiffOfOnePageIsAPlainTiff) {
    ImageConversionOptions options = Options(Source(Pages(5)), ImageTypeMultiPageTIFF);
    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 2;
    ASSERT_TRUE(RasterizePDFPages(&options));
    // A multi-page TIFF of one page gets the "-2" page suffix like any single page, and tiffinfo
    // shows one directory with no Page Number tag.
    ASSERT_EQ(ListFolder(Out()), QStringList{"doc-2.tiff"});
    const QString info = TiffInfo(OutFile(QStringLiteral("doc-2.tiff")));
    EXPECT_EQ(info.count(QStringLiteral("TIFF Directory")), 1);
    EXPECT_FALSE(info.contains(QStringLiteral("Page Number")));
}

TEST_F(RasterizerTest, ExistingFilesAreNumberedOrReplaced) {
    const QString source = Source(Pages(12, Page(20, 20)));
    // A file is planted under the name page 1 would get. The first run must keep its content and
    // write "doc-01 1.png" beside it instead.
    ASSERT_TRUE(WriteFile(OutFile(QStringLiteral("doc-01.png")), "old"));
    ImageConversionOptions options = Options(source);
    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 1;
    ASSERT_TRUE(RasterizePDFPages(&options));
    EXPECT_EQ(ListFolder(Out()), (QStringList{"doc-01 1.png", "doc-01.png"}));
    EXPECT_EQ(testsupport::ReadFile(OutFile(QStringLiteral("doc-01.png"))), "old");

    // With replaceExisting the same name is overwritten with a real image, and no third file
    // appears.
    options.replaceExisting = 1;
    ASSERT_TRUE(RasterizePDFPages(&options));
    EXPECT_EQ(ListFolder(Out()), (QStringList{"doc-01 1.png", "doc-01.png"}));
    EXPECT_FALSE(QImage(OutFile(QStringLiteral("doc-01.png"))).isNull());
}

TEST_F(RasterizerTest, ParallelAndOrderedRunsWriteTheSameFiles) {
    const QString source = Source(Pages(8, Page(150, 120)));
    QList<QByteArray> runs[2];
    for (int concurrent = 0; concurrent < 2; ++concurrent) {
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        Receiver receiver;
        ImageConversionOptions options = Options(source);
        options.dpi = 150;
        options.concurrentPages = qint8(concurrent);
        options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
        ASSERT_TRUE(RasterizePDFPages(&options));
        QCoreApplication::sendPostedEvents(&receiver);
        // Parallel pages may report in any order, so the numbers are sorted before comparing.
        std::sort(receiver.numbers.begin(), receiver.numbers.end());
        EXPECT_EQ(receiver.numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        // ListFolder's order is the same in both runs, so byte-for-byte equal lists mean each page
        // file is identical whether drawn in parallel or in order.
        for (const QString& name : ListFolder(Out())) runs[concurrent] << testsupport::ReadFile(OutFile(name));
    }
    ASSERT_EQ(runs[0].size(), 8);
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(RasterizerTest, RunsThatCannotStartWriteNothing) {
    const QString source = Source(Pages(2));
    const QString notPDF = m_dir.filePath(QStringLiteral("notpdf.pdf"));
    ASSERT_TRUE(WriteFile(notPDF, "not a pdf at all"));
    // A null options pointer must be refused.
    EXPECT_FALSE(RasterizePDFPages(nullptr));
    struct Case {
        const char* what;
        QString source;
        bool destination;
        std::int32_t type;
    };
    // Each case must fail before anything is written. The cases are: no source, no destination, a
    // non-PDF, a missing file, the keep-type and WebP output types, and the number 99 past the
    // table of types.
    for (const Case& c : {Case{"no source", QString(), true, ImageTypePNG}, Case{"no destination", source, false, ImageTypePNG},
                          Case{"not a PDF", notPDF, true, ImageTypePNG}, Case{"missing file", source + "x", true, ImageTypePNG},
                          Case{"keep-type output", source, true, ImageTypeNone}, Case{"WebP", source, true, ImageTypeWebP},
                          Case{"past the table", source, true, 99}}) {
        SCOPED_TRACE(c.what);
        ImageConversionOptions options = Options(c.source, c.type);
        if (c.source.isEmpty()) options.sourceURL = QUrl();
        if (!c.destination) options.destinationURL = QUrl();
        EXPECT_FALSE(RasterizePDFPages(&options));
        EXPECT_TRUE(ListFolder(Out()).isEmpty());
    }
}

TEST_F(RasterizerTest, EncryptedDocumentsNeedTheirPasswordOnlyWhenLocked) {
    const QString plain = Source(Pages(2));
    const QString userLocked = m_dir.filePath(QStringLiteral("user.pdf"));
    const QString ownerOnly = m_dir.filePath(QStringLiteral("owner.pdf"));
    // User password "sesame" and owner password "boss", with 256-bit AES.
    ASSERT_EQ(RunTool(QStringLiteral("qpdf"), {"--encrypt", "sesame", "boss", "256", "--", plain, userLocked}).exitCode, 0);
    ASSERT_EQ(RunTool(QStringLiteral("qpdf"), {"--encrypt", "", "boss", "256", "--", plain, ownerOnly}).exitCode, 0);
    struct Case {
        QString source;
        QString password;
        bool result;
    };
    // A user-locked document opens with either password but not without one. A document with an
    // empty user password opens with none.
    for (const Case& c : {Case{userLocked, QString(), false}, Case{userLocked, "wrong", false},
                          Case{userLocked, "sesame", true}, Case{userLocked, "boss", true},
                          Case{ownerOnly, QString(), true}}) {
        SCOPED_TRACE((c.source + " / " + c.password).toStdString());
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        ImageConversionOptions options = Options(c.source);
        options.password = c.password;
        options.concurrentPages = 1;
        EXPECT_EQ(RasterizePDFPages(&options), c.result);
        // Two pages when it opens, nothing otherwise.
        EXPECT_EQ(ListFolder(Out()).size(), c.result ? 2 : 0);
    }
}

// poppler would spend minutes on the declared images: the page fails at once, the run goes on to its end.
TEST_F(RasterizerTest, PageWithAbsurdImageFailsWithoutHanging) {
    PageSpec xobject;
    xobject.hugeImage = true;
    PageSpec inlineInForm;
    inlineInForm.hugeInlineImage = true;
    for (const PageSpec& hostile : {xobject, inlineInForm}) {
        for (const qint8 concurrent : {qint8(0), qint8(1)}) {
            SCOPED_TRACE(QStringLiteral("inline %1 concurrent %2").arg(hostile.hugeInlineImage).arg(concurrent).toStdString());
            QDir(Out()).removeRecursively();
            QDir().mkpath(Out());
            // The hostile page sits between two ordinary ones, so the run proves that it moves
            // past it.
            ImageConversionOptions options = Options(Source({PageSpec{}, hostile, PageSpec{}}));
            options.concurrentPages = concurrent;
            EXPECT_FALSE(RasterizePDFPages(&options));
            const QStringList files = ListFolder(Out());
            // In order, page 1 is done before page 2 fails; in parallel it may be stopped by that failure.
            if (!concurrent) {
                // In order, the listing must be exactly doc-1.png.
                EXPECT_EQ(files, QStringList{"doc-1.png"});
            }
            EXPECT_FALSE(files.contains(QStringLiteral("doc-2.png")));
        }
    }
}

TEST_F(RasterizerTest, SizeScanFindsDeclaredImagesInPagesAndForms) {
    PageSpec xobject;
    xobject.hugeImage = true;
    PageSpec inlineInForm;
    inlineInForm.hugeInlineImage = true;
    const PDFImageSizeScan scan(Source({PageSpec{}, xobject, inlineInForm}), QString());
    using Verdict = PDFImageSizeScan::Verdict;
    // A deadline an hour ahead never runs out during the scan. The 0 ms deadline below is spent
    // before the scan starts.
    const PageDeadline ahead(std::chrono::hours(1));
    EXPECT_EQ(scan.ScanPage(0, ahead), Verdict::Accepted);
    EXPECT_EQ(scan.ScanPage(1, ahead), Verdict::Oversized);
    EXPECT_EQ(scan.ScanPage(2, ahead), Verdict::Oversized);
    // Index 3 is past the three pages and is still expected to be Accepted.
    EXPECT_EQ(scan.ScanPage(3, ahead), Verdict::Accepted);
    // A look that starts out of time gives no verdict on the images, whether they are image XObjects or
    // inline images in a form.
    const PageDeadline spent(std::chrono::milliseconds(0));
    EXPECT_EQ(scan.ScanPage(1, spent), Verdict::TimedOut);
    EXPECT_EQ(scan.ScanPage(2, spent), Verdict::TimedOut);
}

// The look before drawing counts the segments of the longest path, in the page and in its forms: lines,
// curves and the four sides of a rectangle, up to the operator that paints (or discards) the path.
TEST_F(RasterizerTest, SizeScanMeasuresTheLongestPath) {
    struct Case {
        const char* name;
        std::string content;
        std::string formContent;
        std::int64_t longest;
    } cases[] = {
        {"rectangles only", "", "", 4},
        {"one path of lines", RandomPath(1000, 200, 200, "S"), "", 1001},
        {"the longer of two paths", RandomPath(300, 200, 200, "f") + RandomPath(500, 200, 200, "B*"), "", 501},
        {"curves", "0 0 m 1 2 3 4 5 6 c 1 2 3 4 v 5 6 7 8 y h 10 10 20 20 re n", "", 8},
        {"in a form", RandomPath(10, 200, 200, "f"), RandomPath(700, 200, 200, "f"), 701},
        {"left unpainted at the end", "0 0 m 1 1 l 2 2 l 3 3 l 4 4 l 5 5 l", "", 6},
    };
    QList<PageSpec> pages;
    for (const Case& c : cases) {
        PageSpec spec;
        spec.content = c.content;
        spec.formContent = c.formContent;
        pages << spec;
    }
    const PDFImageSizeScan scan(Source(pages), QString());
    const PageDeadline ahead(std::chrono::hours(1));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Starts at -1, so a scan that never writes the count fails the comparison.
        std::int64_t longest = -1;
        EXPECT_EQ(scan.ScanPage(i, ahead, &longest), PDFImageSizeScan::Verdict::Accepted) << cases[i].name;
        EXPECT_EQ(longest, cases[i].longest) << cases[i].name;
    }
}

// How far two drawings of one size differ: the share of sample values that differ, and the largest
// difference.
struct Difference {
    // The defaults are the worst possible values. Compare returns them for inputs of different
    // size or empty inputs, so every threshold check fails.
    double share = 1;
    int largest = 255;
};
Difference Compare(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return {};
    Difference d{0, 0};
    qsizetype differing = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int delta = std::abs(int(uchar(a[i])) - int(uchar(b[i])));
        // One count per differing byte, so share is per sample value, not per pixel. For example
        // {0, 10} against {0, 20} gives share 0.5 and largest 10.
        differing += delta != 0;
        d.largest = std::max(d.largest, delta);
    }
    d.share = double(differing) / double(a.size());
    return d;
}

// A page with a very long path is drawn in bands, each band a drawing of its own. Ordinary content (text,
// rectangles, a form of stroked lines, a turned page) comes out the same as the page drawn whole; a filled
// path of thousands of crossing lines differs only in a few anti-aliased edge pixels where bands meet.
TEST_F(RasterizerTest, PagesDrawnInBandsMatchThePageDrawnWhole) {
    PageSpec longPath = Page(216, 144);
    // 21,000 segments is a very long path. The form on the second page strokes 3,000 segments, and
    // the third page is turned by 90.
    longPath.content = RandomPath(21000, 216, 144, "f");
    PageSpec stroked = Page(216, 144);
    stroked.formContent = RandomPath(3000, 216, 144, "S");
    const QString source = Source({longPath, stroked, Page(216, 144, 90)});
    const std::optional<PopplerInput> input = PopplerInput::Prepare(source, QString());
    ASSERT_TRUE(input);
    const std::unique_ptr<PDFPageRenderer> renderer = PDFPageRenderer::Open(*input);
    ASSERT_TRUE(renderer);
    const PageDeadline ahead(std::chrono::hours(1));
    // 150 dpi. A 216 x 144 pt page becomes ceil(450) x ceil(300) = 450 x 300 pixels.
    const double scale = 150.0 / 72.0;
    for (int index = 0; index < 3; ++index) {
        const QSizeF size = renderer->pageSize(index);
        const int width = int(std::ceil(size.width() * scale)), height = int(std::ceil(size.height() * scale));
        const std::optional<RasterImage> whole = renderer->render(index, scale, width, height, ahead);
        ASSERT_TRUE(whole) << index;
        // A band of 37 rows does not divide the height, so the last band is short. height - 1
        // leaves a last band of a single row.
        for (const int band : {37, height - 1}) {
            const std::optional<RasterImage> banded = renderer->render(index, scale, width, height, ahead, band);
            ASSERT_TRUE(banded) << index << " band " << band;
            const Difference d = Compare(banded->pixels, whole->pixels);
            // Only the long filled path may differ: in under 0.1 % of samples, by less than 64.
            // The other two pages must match the whole drawing exactly.
            if (index == 0) {
                EXPECT_LT(d.share, 0.001) << "band " << band;
                EXPECT_LT(d.largest, 64) << "band " << band;
            } else {
                EXPECT_EQ(d.largest, 0) << index << " band " << band;
            }
        }
    }
    // Through the rasterizer, the long path's page (drawn in bands) is pdftoppm's drawing of it but for those
    // edge pixels.
    ImageConversionOptions options = Options(source);
    options.dpi = 150;
    // Mode 2 with first and last both 1 draws just page 1, named doc-1.png because the document
    // has three pages.
    options.pageRangeMode = 2;
    options.firstPage = options.lastPage = 1;
    ASSERT_TRUE(RasterizePDFPages(&options));
    const QString reference = m_dir.filePath(QStringLiteral("ref"));
    ASSERT_EQ(RunTool(QStringLiteral("pdftoppm"), {"-cropbox", "-r", "150", "-f", "1", "-l", "1", "-png", "-singlefile",
                                                  source, reference})
                  .exitCode,
              0);
    const QImage ours = QImage(OutFile(QStringLiteral("doc-1.png"))).convertToFormat(QImage::Format_RGB888);
    const QImage theirs = QImage(reference + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(ours.size(), theirs.size());
    // Copies only width * 3 bytes of each row. RGB888 rows are padded to 4 bytes, so at 450 pixels
    // each row has 1350 bytes of data and 2 padding bytes that must not be compared.
    const auto bytes = [](const QImage& image) {
        QByteArray all;
        for (int y = 0; y < image.height(); ++y)
            all.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 3);
        return all;
    };
    const Difference d = Compare(bytes(ours), bytes(theirs));
    EXPECT_LT(d.share, 0.001);
    EXPECT_LT(d.largest, 64);
}

// Pages run on the calling thread unless asked, and then on at most one thread fewer than the processors.
TEST_F(RasterizerTest, ParallelPagesUseAtMostAllButOneProcessor) {
    const QString source = Source(Pages(24, Page(60, 60)));
    // Workers allowed: the ideal thread count less one, but at least one.
    const int allowed = std::max(QThread::idealThreadCount() - 1, 1);
    for (const qint8 concurrent : {qint8(0), qint8(1)}) {
        SCOPED_TRACE(int(concurrent));
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        Receiver receiver;
        ImageConversionOptions options = Options(source);
        options.concurrentPages = concurrent;
        options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
        ASSERT_TRUE(RasterizePDFPages(&options));
        EXPECT_EQ(ListFolder(Out()).size(), 24);
        QSet<QThread*> workers = receiver.threads();
        // The main thread is removed, so the set holds only the worker threads that asked about
        // cancelling.
        workers.remove(QThread::currentThread());
        // On a machine where allowed is 1, even a parallel run must ask only from the calling
        // thread, so no workers are expected.
        if (concurrent && allowed > 1) {
            EXPECT_GE(workers.size(), 1);
            EXPECT_LE(workers.size(), allowed);
        } else {
            EXPECT_TRUE(workers.isEmpty());
        }
    }
}

TEST_F(RasterizerTest, FailedOrCancelledMultiPageTiffLeavesNoFile) {
    PageSpec hostile;
    hostile.hugeImage = true;
    // The third page is the hostile one. Pages 1 and 2 are drawn first, but the failed TIFF must
    // not remain.
    ImageConversionOptions options = Options(Source({PageSpec{}, PageSpec{}, hostile}), ImageTypeMultiPageTIFF);
    EXPECT_FALSE(RasterizePDFPages(&options));
    EXPECT_TRUE(ListFolder(Out()).isEmpty());

    // The third cancel question answers true, and the partly written TIFF must be gone.
    Receiver receiver(3);  // cancelled while the first page is being drawn
    ImageConversionOptions cancelled = Options(Source(Pages(4)), ImageTypeMultiPageTIFF);
    cancelled.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    EXPECT_FALSE(RasterizePDFPages(&cancelled));
    EXPECT_TRUE(ListFolder(Out()).isEmpty());
}

TEST_F(RasterizerTest, CancelStopsFurtherPagesAndKeepsEarlierFiles) {
    // Page 1 asks four times (scheduling, start, before and after drawing); page 2 is never scheduled.
    Receiver receiver(5);
    ImageConversionOptions options = Options(Source(Pages(4)));
    options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    EXPECT_FALSE(RasterizePDFPages(&options));
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(ListFolder(Out()), QStringList{"doc-1.png"});
    // Only page 1 was reported, matching the single file.
    EXPECT_EQ(receiver.numbers, QList<int>{1});
}

TEST_F(RasterizerTest, HarnessEntryRendersAndReportsPages) {
    const QString source = Source(Pages(3));
    const QString job = m_dir.filePath(QStringLiteral("job.json"));
    // outputType 4 yields .jpg files here. 144 dpi doubles the default 200-pt page to 400 pixels,
    // and outputBaseName replaces "doc" with "scan".
    ASSERT_TRUE(WriteFile(job, QStringLiteral(R"({"entry": "RasterizePDFPages", "options": {
        "sourceURL": "%1", "destinationURL": "%2", "outputType": 4, "compressionQuality": 0.8, "dpi": 144,
        "outputBaseName": "scan", "concurrentPages": 1}})").arg(source, Out()).toUtf8()));
    const auto run = RunTool(testsupport::HarnessPath(), {job});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("result YES"));
    // One "progress " line on stdout per page.
    EXPECT_EQ(run.out.count("progress "), 3);
    EXPECT_EQ(ListFolder(Out()), (QStringList{"scan-1.jpg", "scan-2.jpg", "scan-3.jpg"}));
    EXPECT_EQ(QImage(OutFile(QStringLiteral("scan-2.jpg"))).size(), QSize(400, 400));
}

}  // namespace

#include "test_rasterizer.moc"
