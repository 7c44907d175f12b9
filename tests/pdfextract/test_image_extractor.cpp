/*
 * Tests ExtractPDFImages against a three-page PDF that qpdf builds in a fresh temporary folder for
 * each test. SetUp writes report.pdf and an empty out folder, Options points a conversion at them,
 * and each test reads back the files written into out. The fixture covers colour-space names
 * resolved per resource dictionary, a form that contains itself, an image that cannot be decoded,
 * an image that is never drawn, an inline image and an image shared by two pages. NumberReceiver
 * records progress numbers and can report cancellation from its Nth query. Other tests cover page
 * ranges, PDF output, refused inputs and the same extraction run through the separate harness
 * reading a JSON job.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ImageConversionOptions.h"
#include "Failure.h"
#include "ImageTypeCodes.h"
#include "PDFImageExtractor.h"
#include "TestSupport.h"

namespace {

// Records each progress number it is given and answers cancellation queries by counting them. With
// cancelFrom 2, the first query counts 1 and returns false, and the second counts 2 and returns
// true, as does every later one. The default 0 never cancels. Q_OBJECT needs moc, whose output the
// .moc include at the end of the file pulls in.
class NumberReceiver : public ProgressReceiver {
    Q_OBJECT
public:
    explicit NumberReceiver(int cancelFrom = 0) : m_cancelFrom(cancelFrom) {}
    QList<int> numbers;
    void reportProgress(int number) override { numbers << number; }
    bool isConversionCancelled() override { return m_cancelFrom > 0 && ++m_queries >= m_cancelFrom; }

private:
    const int m_cancelFrom;
    int m_queries = 0;
};

// Concatenates the given byte values times times. For example, Repeat({0x10, 0x20, 0x30}, 4)
// yields 12 bytes, three 8-bit components for each of 2×2 pixels.
std::string Repeat(std::initializer_list<int> bytes, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        for (int b : bytes) out += char(b);
    return out;
}

// Page 1: the page names /CS0 as RGB; a form that names its own /CS0 as gray holds a 4×4 image in /CS0 and
// a reference to itself; a 2×2 RGB image in /CS0 is drawn twice; a 3×1 gray image is never drawn; an image
// with 7 bits per component cannot be decoded; one 2×1 inline image. Page 2 shares the 2×2 image. Page 3
// has no resources.
QString WriteFixture(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    // Makes a stream from the sample bytes, replaces its whole dictionary with the parsed one, and
    // makes it indirect so that one image can be listed in more than one resource dictionary, as
    // rgb is on pages 1 and 2.
    auto image = [&](const std::string& dictionary, const std::string& data) {
        QPDFObjectHandle stream = pdf.newStream(data);
        stream.replaceDict(QPDFObjectHandle::parse(&pdf, dictionary));
        return pdf.makeIndirectObject(stream);
    };
    // 12 bytes fit 2×2 pixels only because the page's /CS0 is RGB; the first pixel is expected
    // back as 0x10, 0x20, 0x30.
    QPDFObjectHandle rgb = image("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /CS0 "
                                 "/BitsPerComponent 8 >>",
                                 Repeat({0x10, 0x20, 0x30}, 4));
    QPDFObjectHandle unused = image("<< /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8 >>",
                                    Repeat({0x80}, 3));
    QPDFObjectHandle bad = image("<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 7 >>",
                                 Repeat({0}, 4));
    // 16 bytes fit 4×4 pixels only as one gray component each, which is how the form's own /CS0
    // resolves; read as RGB, the image would need 48 bytes. Its first pixel is expected as gray
    // 0x10.
    QPDFObjectHandle inner = image("<< /Subtype /Image /Width 4 /Height 4 /ColorSpace /CS0 "
                                   "/BitsPerComponent 8 >>",
                                   Repeat({0x10, 0x20, 0x30, 0x40}, 4));
    // The form is made indirect before its resources are set, so its own resource dictionary can
    // list it under /Self and form a cycle that the extractor has to stop at.
    QPDFObjectHandle form = pdf.makeIndirectObject(pdf.newStream("q 4 0 0 4 0 0 cm /In Do Q"));
    form.replaceDict(QPDFObjectHandle::parse(&pdf, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
    QPDFObjectHandle formResources = QPDFObjectHandle::parse("<< /ColorSpace << /CS0 /DeviceGray >> >>");
    formResources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/In", inner}, {"/Self", form}}));
    form.getDict().replaceKey("/Resources", formResources);

    // Appends a page (false places it last) with a 100×100 media box. A null resources handle
    // leaves out the /Resources key, which is how page 3 ends up with none.
    auto page = [&](const std::string& content, QPDFObjectHandle resources) {
        QPDFObjectHandle dictionary = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>");
        dictionary.replaceKey("/Contents", pdf.makeIndirectObject(pdf.newStream(content)));
        if (!resources.isNull()) dictionary.replaceKey("/Resources", resources);
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dictionary)), false);
    };
    QPDFObjectHandle resources1 = QPDFObjectHandle::parse("<< /ColorSpace << /CS0 /DeviceRGB >> >>");
    resources1.replaceKey("/XObject", QPDFObjectHandle::newDictionary(
                                          {{"/Bad", bad}, {"/Fm1", form}, {"/Im1", rgb}, {"/Im2", unused}}));
    // The inline image is 2×1 gray at 8 bits per component, so its data is exactly two bytes; the
    // first, 0x40, is expected at the first pixel of report_Page1_4.png.
    page("q 10 0 0 10 0 0 cm /Im1 Do Q q /Im1 Do Q /Fm1 Do /Bad Do\n"
         "q 2 0 0 1 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x40\x90 EI Q\n",
         resources1);
    QPDFObjectHandle resources2 = QPDFObjectHandle::parse("<< /ColorSpace << /CS0 /DeviceRGB >> >>");
    resources2.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im1", rgb}}));
    page("q 10 0 0 10 0 0 cm /Im1 Do Q", resources2);
    // An empty content stream and no resources, so page 3 yields no files.
    page("", QPDFObjectHandle::newNull());

    // The writer keeps the file name until it writes, so the bytes must outlive it.
    const QByteArray fileName = QFile::encodeName(path);
    QPDFWriter writer(pdf, fileName.constData());
    writer.write();
    return path;
}

// Each test gets its own temporary folder, removed with the fixture, holding a freshly written
// report.pdf and an empty out folder for the extractor to write into.
class ImageExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops SetUp, and googletest then skips the test body.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("out")));
        m_source = WriteFixture(m_dir.filePath(QStringLiteral("report.pdf")));
    }
    QString InDir(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString Out() const { return m_dir.filePath(QStringLiteral("out")); }
    // Builds options for the whole document as file URLs. Without outputBaseName, the tests expect
    // names that start with report_, taken from the source file's name.
    ImageConversionOptions Options(std::int32_t type = ImageTypePNG) const {
        ImageConversionOptions options;
        options.sourceURL = QUrl::fromLocalFile(m_source);
        options.destinationURL = QUrl::fromLocalFile(Out());
        options.outputType = type;
        options.compressionQuality = 0.9;
        return options;
    }
    // Returns file names only, sorted by name, so the list comparisons depend on that order:
    // report_Page1_1 to _4 sort ahead of report_Page2_1.
    QStringList Files() const { return QDir(Out()).entryList(QDir::Files, QDir::Name); }
    // A missing or unreadable file gives a null QImage, which the callers check.
    QImage Load(const QString& name) const { return QImage(QDir(Out()).filePath(name)); }

    QTemporaryDir m_dir;
    QString m_source;
};

TEST_F(ImageExtractorTest, NumbersXObjectsThenInlineImagesPerPage) {
    // A file from an earlier run is replaced, not avoided.
    ASSERT_TRUE(testsupport::WriteFile(QDir(Out()).filePath(QStringLiteral("report_Page1_2.png")), "old"));
    // The file written just above holds three text bytes. The loop below must still load
    // report_Page1_2.png as a 2×2 image, which shows that the file was overwritten.
    ImageConversionOptions options = Options();
    // The image with 7 bits per component cannot be decoded: the run says so, and writes the others.
    {
        FailureScope scope;
        // One image that cannot be decoded makes the whole run return false, yet the other images
        // are still written, as the file list after this block shows.
        EXPECT_FALSE(ExtractPDFImages(&options));
        // The reason is read while the scope is still alive, inside this block.
        EXPECT_TRUE(scope.reason().startsWith(QLatin1String("an image on page 1 cannot be decoded")))
            << qPrintable(scope.reason());
    }
    EXPECT_EQ(Files(), QStringList({"report_Page1_1.png", "report_Page1_2.png", "report_Page1_3.png",
                                    "report_Page1_4.png", "report_Page2_1.png"}));
    // Sorted keys: /Bad (not decodable, takes no number), /Fm1 → its image, /Im1, /Im2 (never drawn), then
    // the inline image; the form met again inside itself is not entered a second time.
    struct Expected {
        const char* name;
        QSize size;
        QRgb first;
    };
    // Each entry checks the size and the first pixel. The gray entries show a one-component sample
    // copied into all three channels; for example, 0x80 comes back as 0x80, 0x80, 0x80.
    const Expected expected[] = {
        {"report_Page1_1.png", {4, 4}, qRgb(0x10, 0x10, 0x10)},  // the form's own /CS0 (gray)
        {"report_Page1_2.png", {2, 2}, qRgb(0x10, 0x20, 0x30)},  // the page's /CS0 (RGB)
        {"report_Page1_3.png", {3, 1}, qRgb(0x80, 0x80, 0x80)},
        {"report_Page1_4.png", {2, 1}, qRgb(0x40, 0x40, 0x40)},
        {"report_Page2_1.png", {2, 2}, qRgb(0x10, 0x20, 0x30)},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const QImage image = Load(QString::fromLatin1(e.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), e.size);
        // Masking with 0xFFFFFF drops the alpha byte, so only the colour is compared, whatever
        // alpha the saved format carries.
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, e.first & 0xFFFFFF);
    }
    // A second run over the same folder writes the same names again.
    EXPECT_FALSE(ExtractPDFImages(&options));
    EXPECT_EQ(Files().size(), 5);
}

// A span from 3 to 2. The test expects only page 2 to be processed, its file to be named Page2,
// and a single progress report of 2, so the first page is brought down to the last and page
// numbers count from 1.
TEST_F(ImageExtractorTest, SpanClampsFirstPageAndReportsPagesFromOne) {
    NumberReceiver receiver;
    ImageConversionOptions options = Options(ImageTypeJPEG);
    options.pageRangeMode = PageRangeSpan;
    options.firstPage = 3;
    options.lastPage = 2;
    options.outputBaseName = QStringLiteral("scan");
    options.offsetPageNumbers = 1;
    // Pairs the receiver with its reportProgress member, through which the extractor reports.
    options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    ASSERT_TRUE(ExtractPDFImages(&options));
    // The extension comes from ImageExtensionForType, so the test does not depend on the exact
    // JPEG suffix.
    EXPECT_EQ(Files(), QStringList({"scan_Page2_1." + ImageExtensionForType(ImageTypeJPEG)}));
    EXPECT_EQ(receiver.numbers, QList<int>({2}));
}

TEST_F(ImageExtractorTest, CancelStopsBeforeTheNextPage) {
    // The receiver answers cancelled from its second query. The test expects the run to return
    // false with page 1 finished, its four files written and its number reported, and nothing from
    // page 2.
    NumberReceiver receiver(2);
    ImageConversionOptions options = Options();
    options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    EXPECT_FALSE(ExtractPDFImages(&options));
    EXPECT_EQ(receiver.numbers, QList<int>({1}));
    EXPECT_EQ(Files().size(), 4);
}

TEST_F(ImageExtractorTest, PDFOutputGivesOnePagePDFs) {
    ImageConversionOptions options = Options(ImageTypePDF);
    // Single mode reads only firstPage; page 2 holds one image, so one file is expected.
    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 2;
    ASSERT_TRUE(ExtractPDFImages(&options));
    ASSERT_EQ(Files(), QStringList({"report_Page2_1." + ImageExtensionForType(ImageTypePDF)}));
    QPDF written;
    // QFile::encodeName gives the local 8-bit file name that processFile's char pointer needs.
    // qpdf throws if the file cannot be read or parsed, which fails the test.
    written.processFile(QFile::encodeName(QDir(Out()).filePath(Files().first())).constData());
    // Each extracted image becomes its own PDF with exactly one page.
    EXPECT_EQ(QPDFPageDocumentHelper(written).getAllPages().size(), 1u);
}

TEST_F(ImageExtractorTest, RefusesMissingOrUnreadableInput) {
    // Written beside report.pdf, not into out, so it cannot affect Files().
    ASSERT_TRUE(testsupport::WriteFile(m_dir.filePath(QStringLiteral("junk.pdf")), "not a PDF at all"));
    struct Case {
        const char* name;
        std::function<void(ImageConversionOptions&)> change;
    };
    // Each case changes one field of otherwise valid options, and every case must make the call
    // return false.
    const Case cases[] = {
        {"no source", [](ImageConversionOptions& o) { o.sourceURL = QUrl(); }},
        {"no destination", [](ImageConversionOptions& o) { o.destinationURL = QUrl(); }},
        {"missing file", [&](ImageConversionOptions& o) { o.sourceURL = QUrl::fromLocalFile(InDir("none.pdf")); }},
        {"not a PDF", [&](ImageConversionOptions& o) { o.sourceURL = QUrl::fromLocalFile(InDir("junk.pdf")); }},
        {"no image type", [](ImageConversionOptions& o) { o.outputType = 0; }},
        {"multi-page TIFF", [](ImageConversionOptions& o) { o.outputType = ImageTypeMultiPageTIFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageConversionOptions options = Options();
        c.change(options);
        EXPECT_FALSE(ExtractPDFImages(&options));
    }
    // A null options pointer is refused as well.
    EXPECT_FALSE(ExtractPDFImages(nullptr));
    // No refused call may leave anything in out.
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(ImageExtractorTest, HarnessEntryExtractsAndReportsPages) {
    // Runs the same extraction as a separate process: the harness reads the entry name and options
    // from this JSON file and prints progress and result lines.
    const QString job = m_dir.filePath(QStringLiteral("job.json"));
    ASSERT_TRUE(testsupport::WriteFile(job, QStringLiteral(R"({"entry": "ExtractPDFImages", "options": {
        "sourceURL": "%1", "destinationURL": "%2", "outputType": 7, "outputBaseName": "doc"}})")
                                                .arg(m_source, Out())
                                                .toUtf8()));
    const auto run = testsupport::RunTool(testsupport::HarnessPath(), {job});
    // Exit code 1 and result NO follow from the image on page 1 that cannot be decoded; its reason
    // goes to standard error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("result NO"));
    EXPECT_TRUE(run.err.contains("an image on page 1 cannot be decoded")) << run.err.toStdString();
    // Three progress lines for a three-page document, although page 3 has no images. The same five
    // files are written, named from the outputBaseName doc.
    EXPECT_EQ(run.out.count("progress "), 3);
    EXPECT_EQ(Files().size(), 5);
    // doc_Page1_4 is the inline image, so its 2×1 size shows that inline images are numbered after
    // XObjects here too.
    EXPECT_EQ(Load(QStringLiteral("doc_Page1_4.png")).size(), QSize(2, 1));
}

}  // namespace

#include "test_image_extractor.moc"
