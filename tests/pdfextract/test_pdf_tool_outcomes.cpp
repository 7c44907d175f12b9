// The PDF tools answer NO with a reason whenever something asked for was not written, state "nothing of
// the kind" outcomes apart from failures, read page trees and form trees that mislead poppler, and keep
// words apart that are separate boxes on a line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>

#include "ImageTypeCodes.h"
#include "PDFDocument.h"
#include "PDFStructureChecks.h"
#include "PDFTextLines.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

using testsupport::DataPath;
using testsupport::ListFolder;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

// Resolves a fixture name such as "no-text.pdf" to the file of that name under the pdf/ folder of
// the test data.
QString Fixture(const char* name) { return DataPath(QStringLiteral("pdf/") + QLatin1String(name)); }

// Outcome of one harness process. When finished is false, exitCode stays -1 and out and err stay
// empty, because RunJob returns before reading them.
struct HarnessRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs one harness job; finished is false when it did not end within limitSeconds (it is then killed).
// fileSizeLimit > 0 runs it with RLIMIT_FSIZE and SIGXFSZ ignored, so that writes beyond it fail with EFBIG
// as on a full disk.
HarnessRun RunJob(const QString& folder, const QString& json, int limitSeconds = 60, rlim_t fileSizeLimit = 0) {
    // The job file lands in the given folder. When that folder is also the destination, job.json
    // shows up in the listing, which is why NothingToExtractIsAStatedOutcome expects exactly
    // {"job.json"}.
    const QString job = QDir(folder).filePath(QStringLiteral("job.json"));
    EXPECT_TRUE(WriteFile(job, json.toUtf8()));
    QProcess process;
    if (fileSizeLimit > 0) {
        // The modifier runs in the child between fork and exec, so only the harness gets the limit
        // and the test process keeps writing freely. SIGXFSZ would otherwise end the child when it
        // writes past the limit, so it is ignored and the write returns EFBIG instead.
        process.setChildProcessModifier([fileSizeLimit] {
            signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are the same, so the child cannot raise its own limit
            // again.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(testsupport::HarnessPath(), {job});
    HarnessRun run;
    // A harness that never starts also counts as not finished. The wait is given in milliseconds:
    // the default 60 seconds becomes 60000.
    run.finished = process.waitForStarted() && process.waitForFinished(limitSeconds * 1000);
    if (!run.finished) {
        // The process is killed and then waited for, so it is reaped before the QProcess goes out
        // of scope.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Builds the harness job JSON. source and destination are put in as given. A non-empty extra is
// appended after ", " inside the options object, so ToolJob("E", "/a.pdf", "/o", "\"dpi\": 72")
// gives {"entry": "E", "options": {"sourceURL": "/a.pdf", "destinationURL": "/o", "dpi": 72}}. The
// multi-argument arg() fills %1..%4 in one pass, so a "%2" inside a path is not substituted again.
QString ToolJob(const char* entry, const QString& source, const QString& destination, const QString& extra) {
    return QStringLiteral(R"({"entry": "%1", "options": {"sourceURL": "%2", "destinationURL": "%3"%4}})")
        .arg(QLatin1String(entry), source, destination, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}

// -f and -l both set to page draw just that page. -singlefile makes pdftoppm write prefix.png with
// no page-number suffix, which is the file read back. The conversion to RGB32 makes pixel()
// comparable with the tool's PNGs.
QImage RenderWithPdftoppm(const QString& pdf, const QString& folder, int dpi, int page = 1) {
    const QString prefix = QDir(folder).filePath(QStringLiteral("ref"));
    const auto result = RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi),
                                                             QStringLiteral("-f"), QString::number(page),
                                                             QStringLiteral("-l"), QString::number(page),
                                                             QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                                             pdf, prefix});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Each page of the fixture is 200 pt square, so at 72 dpi it must come out 200 x 200 pixels. The
// pixel at (40, 40) gives that page's fill colour. The alpha byte is masked off before comparing.
TEST(PDFToolOutcomes, PagesWrittenInsideKidsRenderAndExtract) {
    QTemporaryDir out;
    const QString pdf = Fixture("direct-page-objects.pdf");
    const HarnessRun run = RunJob(out.path(), ToolJob("RasterizePDFPages", pdf, out.path(),
                                                      QStringLiteral(R"("outputType": 7, "dpi": 72)")));
    // Stops here if the harness hung. Otherwise the file checks below would only report missing
    // images.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // Exit code 0 alone is not enough: no per-page "failed:" line may appear on stderr either.
    EXPECT_FALSE(run.err.contains("failed:")) << run.err.constData();
    const struct {
        const char* name;
        QRgb centre;
    } pages[] = {{"direct-page-objects-1.png", qRgb(255, 0, 0)}, {"direct-page-objects-2.png", qRgb(0, 0, 255)}};
    for (const auto& page : pages) {
        const QImage image(out.filePath(QLatin1String(page.name)));
        ASSERT_EQ(image.size(), QSize(200, 200)) << page.name;
        EXPECT_EQ(image.pixel(40, 40) & 0xFFFFFF, page.centre & 0xFFFFFF) << page.name;
    }

    // A second folder keeps the text run's files apart from the PNGs. onePerPage writes one file
    // per page, named like the images but with the given extension.
    QTemporaryDir text;
    const HarnessRun extracted = RunJob(text.path(), ToolJob("ExtractPDFText", pdf, text.path(),
                                                             QStringLiteral(R"("textFormat": 1, "onePerPage": 1,
                                                                 "fileExtension": "txt")")));
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err.constData();
    EXPECT_EQ(QString::fromUtf8(ReadFile(text.filePath(QStringLiteral("direct-page-objects-2.txt")))),
              QStringLiteral("Two"));
}

// Page 1 of the fixture fails. That single failed page makes the whole run exit 1 and print
// "result NO", and its reason appears on stderr.
TEST(PDFToolOutcomes, EmptyCropBoxFailsThatPageWithItsReason) {
    QTemporaryDir out;
    const HarnessRun run = RunJob(out.path(), ToolJob("RasterizePDFPages", Fixture("zero-crop-box.pdf"), out.path(),
                                                      QStringLiteral(R"("outputType": 7, "dpi": 36)")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("result NO"));
    EXPECT_TRUE(run.err.contains("page 1 has an empty crop box")) << run.err.constData();
    // A crop box of [0 0 0 0] is no box at all: poppler, like pdftoppm, shows the media box.
    QTemporaryDir second;
    // A fresh folder and a range that starts at page 2 keep page 1's failure out of this run, so
    // exit code 0 is expected.
    const HarnessRun page2 = RunJob(second.path(), ToolJob("RasterizePDFPages", Fixture("zero-crop-box.pdf"),
                                                           second.path(), QStringLiteral(R"("outputType": 7,
                                                               "dpi": 36, "pageRangeMode": 1, "firstPage": 2)")));
    EXPECT_EQ(page2.exitCode, 0) << page2.err.constData();
    // At 36 dpi a 100-pixel side is 200 pt, the size the comment above says poppler shows as the
    // media box.
    EXPECT_EQ(QImage(second.filePath(QStringLiteral("zero-crop-box-2.png"))).size(), QSize(100, 100));
}

TEST(PDFToolOutcomes, RepeatedFormKidsAreReadWithoutTheFormInBoundedTime) {
    const QString pdf = Fixture("repeated-form-kids.pdf");
    {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.processFile(QFile::encodeName(pdf).constData());
        EXPECT_TRUE(FieldTreeIsHostile(qpdf));
        QPDF sound;
        sound.setSuppressWarnings(true);
        sound.processFile(QFile::encodeName(Fixture("form-fields-beside-labels.pdf")).constData());
        EXPECT_FALSE(FieldTreeIsHostile(sound));
        EXPECT_FALSE(PageTreeHasDirectKids(sound));
    }
    // Every tool entry is run on the hostile fixture: rasterizing, plain and RTF text, and image
    // extraction.
    const struct {
        const char* entry;
        const char* options;
    } entries[] = {
        {"RasterizePDFPages", R"("outputType": 7, "dpi": 72)"},
        {"ExtractPDFText", R"("textFormat": 1, "fileExtension": "txt")"},
        {"ExtractPDFText", R"("textFormat": 3, "fileExtension": "rtf")"},
        {"ExtractPDFImages", R"("outputType": 7)"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.entry);
        QTemporaryDir out;
        // poppler alone walks the 2^40 paths of this tree for ever.
        const HarnessRun run = RunJob(out.path(), ToolJob(entry.entry, pdf, out.path(), QLatin1String(entry.options)),
                                      30);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    }
    QTemporaryDir out;
    // With no fileExtension the text file carries the bare base name, "repeated-form-kids". Its
    // whole content must be "Form".
    ASSERT_TRUE(RunJob(out.path(), ToolJob("ExtractPDFText", pdf, out.path(), QStringLiteral(R"("textFormat": 1)")), 30)
                    .finished);
    EXPECT_EQ(QString::fromUtf8(ReadFile(out.filePath(QStringLiteral("repeated-form-kids")))), QStringLiteral("Form"));
}

// The documents of the conversion engine read their page text and pixels through poppler too.
TEST(PDFToolOutcomes, DocumentPagesReadMisleadingStructuresThroughACopy) {
    // initWithURL returns an owning pointer, which is null when the document cannot be opened,
    // hence the ASSERT before any page access.
    const std::unique_ptr<PDFDocument> form =
        PDFDocument::initWithURL(QUrl::fromLocalFile(Fixture("repeated-form-kids.pdf")));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->pageAtIndex(0).string().trimmed(), QStringLiteral("Form"));
    // attributedString() is asserted non-null before it is dereferenced on the next line.
    ASSERT_TRUE(form->pageAtIndex(0).attributedString());
    EXPECT_EQ(form->pageAtIndex(0).attributedString()->toPlainText(), QStringLiteral("Form"));

    const std::unique_ptr<PDFDocument> direct =
        PDFDocument::initWithURL(QUrl::fromLocalFile(Fixture("direct-page-objects.pdf")));
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->pageCount(), 2);
    // Page indexes are zero-based here, so index 1 is the second, blue page checked through the
    // harness above. The 72, 72 arguments give the same 200 x 200 size.
    const QImage page = direct->pageAtIndex(1).renderToImage(72, 72);
    ASSERT_EQ(page.size(), QSize(200, 200));
    EXPECT_EQ(page.pixel(40, 40) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(direct->pageAtIndex(0).string().trimmed(), QStringLiteral("One"));
}

TEST(PDFToolOutcomes, NothingToExtractIsAStatedOutcome) {
    QTemporaryDir out;
    const QString pdf = Fixture("no-text.pdf");
    const HarnessRun text =
        RunJob(out.path(), ToolJob("ExtractPDFText", pdf, out.path(), QStringLiteral(R"("textFormat": 1)")));
    // An empty result is still exit code 1. It differs from a failure only in the text: an
    // "outcome:" line naming the source on stdout, a final "result NO" line, and no "failed:" line
    // on stderr.
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.out.contains("outcome: " + pdf.toUtf8() + ": the document has no text\n")) << text.out.constData();
    EXPECT_TRUE(text.out.endsWith("result NO\n"));
    EXPECT_FALSE(text.err.contains("failed:")) << text.err.constData();

    // The same folder is reused: job.json is overwritten, and the text run above left no file, as
    // the final listing check shows.
    const HarnessRun images = RunJob(out.path(), ToolJob("ExtractPDFImages", Fixture("table-cells.pdf"), out.path(),
                                                         QStringLiteral(R"("outputType": 7)")));
    EXPECT_EQ(images.exitCode, 0) << images.err.constData();
    EXPECT_TRUE(images.out.contains(": no images in this document\n")) << images.out.constData();
    // Finding no images is a YES with a stated outcome. The listing then proves that no file other
    // than job.json was written.
    EXPECT_TRUE(images.out.endsWith("result YES\n"));
    EXPECT_EQ(ListFolder(out.path()), QStringList{QStringLiteral("job.json")});
}

TEST(PDFToolOutcomes, ImagesThatWereNotWrittenAnswerNo) {
    QTemporaryDir folder;
    const QString pdf = Fixture("cmyk-image.pdf");
    const struct {
        const char* what;
        QString destination;
        const char* reason;
    } cases[] = {
        {"missing folder", folder.filePath(QStringLiteral("missing")), "no such folder"},
        {"a file, not a folder", pdf, "no such folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HarnessRun run =
            RunJob(folder.path(), ToolJob("ExtractPDFImages", pdf, c.destination, QStringLiteral(R"("outputType": 7)")));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.constData();
    }
    // A read-only folder (root writes anyway, so only as another user).
    if (geteuid() != 0) {
        QTemporaryDir locked;
        // Owner read and execute only: the folder can be listed and entered but not written into.
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
        const HarnessRun run =
            RunJob(folder.path(), ToolJob("ExtractPDFImages", pdf, locked.path(), QStringLiteral(R"("outputType": 7)")));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("cannot write into")) << run.err.constData();
        // Write permission is restored before the QTemporaryDir goes out of scope and removes the
        // folder.
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A document with three images: a DCT image whose data are no JPEG, then two good ones.
QString WriteImagesWithOneBroken(const QString& path) {
    // All three images go into the page's XObject resources, but the content stream draws only /B,
    // scaled to 10 x 10 pt. /A claims DCTDecode, yet its 64 bytes are all 'x', so it cannot be
    // decoded. /B and /C hold plain uncompressed grey samples.
    testsupport::TestPDFBuilder builder;
    testsupport::TestPDFPage page;
    page.media = QRectF(0, 0, 100, 100);
    page.content = "q 10 0 0 10 0 0 cm /B Do Q";
    page.xobjects = {
        {"/A", builder.image("<< /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>",
                             std::string(64, 'x'))},
        {"/B", builder.image("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                             std::string("\x10\xF0", 2))},
        {"/C", builder.image("<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                             std::string("\x80", 1))},
    };
    builder.addPage(page);
    EXPECT_TRUE(builder.write(path));
    return path;
}

TEST(PDFToolOutcomes, UndecodableImagesFailTheEntryButTheOthersAreWritten) {
    QTemporaryDir folder;
    const QString pdf = WriteImagesWithOneBroken(folder.filePath(QStringLiteral("broken.pdf")));
    QTemporaryDir out;
    const HarnessRun run =
        RunJob(folder.path(), ToolJob("ExtractPDFImages", pdf, out.path(), QStringLiteral(R"("outputType": 7)")));
    // One undecodable image makes the entry answer 1 and name the page. The listing shows that the
    // two decodable images are still written, numbered 1 and 2 after the base name and page.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("an image on page 1 cannot be decoded")) << run.err.constData();
    EXPECT_EQ(ListFolder(out.path()), (QStringList{"broken_Page1_1.png", "broken_Page1_2.png"}));
}

TEST(PDFToolOutcomes, AFullDiskFailsImageExtractionWithItsReason) {
    QTemporaryDir folder;
    QTemporaryDir out;
    // Each PNG of the CMYK fixture is far beyond 1 byte.
    const HarnessRun run = RunJob(folder.path(), ToolJob("ExtractPDFImages", Fixture("cmyk-image.pdf"), out.path(),
                                                         QStringLiteral(R"("outputType": 7)")),
                                  60, 1);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.endsWith("result NO\n"));
    EXPECT_TRUE(run.err.contains("failed: ")) << run.err.constData();
    // No .png may remain in the destination, not even a truncated one.
    for (const QString& name : ListFolder(out.path()))
        EXPECT_FALSE(name.endsWith(QLatin1String(".png"))) << qPrintable(name);
}

TEST(PDFTextSeparators, GapsBetweenBoxesChooseTheSeparator) {
    const struct {
        double gap;
        double size;
        bool spaceAfter;
        PDFWordSeparator expected;
    } cases[] = {
        {0.0, 10, false, PDFWordSeparator::None},    // letters of one word split into boxes
        {1.0, 10, false, PDFWordSeparator::None},    // kerning
        {2.0, 10, false, PDFWordSeparator::Space},   // 0.2 em
        {0.0, 10, true, PDFWordSeparator::Space},    // poppler saw a space
        {14.0, 10, false, PDFWordSeparator::Space},  // a wide word space in justified text
        {16.0, 10, false, PDFWordSeparator::Tab},    // a table column
        {200.0, 10, true, PDFWordSeparator::Tab},    // a page number at the right margin
        {-3.0, 10, false, PDFWordSeparator::None},   // overlapping boxes
        {2.0, 0, false, PDFWordSeparator::Space},    // unknown size: 10 pt assumed
    };
    // With size 10 the cases bound the thresholds. A gap of 1 (0.1 em) is None and 2 (0.2 em) is
    // Space. A gap of 14 (1.4 em) is still Space and 16 (1.6 em) is Tab. spaceAfter raises None to
    // Space but does not stop a wide gap becoming a Tab.
    for (const auto& c : cases)
        EXPECT_EQ(SeparatorForGap(c.gap, c.size, c.spaceAfter), c.expected) << c.gap << " " << c.size;
}

QString ExtractText(const QString& pdf, const QString& folder, int format) {
    // outputBaseName "t" with no fileExtension makes the tool write a file named just "t" into the
    // same folder that holds job.json.
    const HarnessRun run = RunJob(folder, ToolJob("ExtractPDFText", pdf, folder,
                                                  QStringLiteral(R"("textFormat": %1, "outputBaseName": "t")").arg(format)));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return QString::fromUtf8(ReadFile(QDir(folder).filePath(QStringLiteral("t"))));
}

// The text of our RTF: paragraphs as lines, \tab as a tab, control words and groups dropped.
QString TextOfRTF(QString rtf) {
    // The font table is removed first. Its body ends in "}}", and the generic brace removal below
    // would otherwise leave the font names in the text.
    rtf.remove(QRegularExpression(QStringLiteral("\\{\\\\fonttbl[^}]*\\}\\}")));
    // \tab and \par are turned into characters before the generic control-word removal, which
    // would otherwise delete them. The lookahead keeps longer words such as \pard from matching,
    // and the optional space is the word's delimiter: "Name:\tab Jane\par " becomes
    // "Name:\tJane\n".
    rtf.replace(QRegularExpression(QStringLiteral("\\\\tab(?![a-z]) ?")), QStringLiteral("\t"));
    rtf.replace(QRegularExpression(QStringLiteral("\\\\par(?![a-z]) ?")), QStringLiteral("\n"));
    // Every remaining control word goes, with an optional signed number and one delimiting space,
    // and so do all braces. What is left is the plain text.
    rtf.remove(QRegularExpression(QStringLiteral("\\\\[a-z]+-?\\d* ?|[{}]")));
    return rtf;
}

TEST(PDFTextSeparators, TablesContentsAndFormsKeepTheirWordsApart) {
    const struct {
        const char* fixture;
        QStringList lines;     // lines of the plain text, whitespace runs collapsed
        QStringList richLines; // lines of the RTF (poppler's word order runs down table columns)
    } cases[] = {
        {"table-cells.pdf",
         {"City Population Area Code", "Berlin 3,645,000 891.8 BE", "83,190,55 68,935,112 7 X", "Berlin Vienna Paris"},
         {"83,190,55", "68,935,112", "Berlin Vienna Paris"}},
        {"table-of-contents.pdf",
         {"1 Introduction 3", "2 Getting started 12", "Index 131"},
         {"1 Introduction\t3", "2 Getting started\t12", "Index\t131"}},
        {"form-fields-beside-labels.pdf",
         {"Name: Jane Example", "City: Vienna", "Amount: 1,250.00"},
         {"Name:\tJane Example", "City:\tVienna", "Amount: 1,250.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        QTemporaryDir plain;
        const QString text = ExtractText(Fixture(c.fixture), plain.path(), 1);
        QStringList lines;
        // simplified() trims each line and collapses whitespace runs, tabs included, to one space.
        // Expected plain lines are therefore written with single spaces, and each must match a
        // whole line.
        for (const QString& line : text.split(QLatin1Char('\n'))) lines << line.simplified();
        for (const QString& expected : c.lines)
            EXPECT_TRUE(lines.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(text);

        QTemporaryDir rich;
        const QString rtf = TextOfRTF(ExtractText(Fixture(c.fixture), rich.path(), 3));
        // RTF lines are compared unsimplified, so the tabs that TextOfRTF put in place of \tab
        // must appear exactly.
        const QStringList richLines = rtf.split(QLatin1Char('\n'));
        for (const QString& expected : c.richLines)
            EXPECT_TRUE(richLines.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(rtf);
    }
}

TEST(PDFImageColours, CMYKImagesTakeTheRenderedColours) {
    QTemporaryDir out;
    const QString pdf = Fixture("cmyk-image.pdf");
    const HarnessRun run = RunJob(out.path(), ToolJob("ExtractPDFImages", pdf, out.path(),
                                                      QStringLiteral(R"("outputType": 7, "outputBaseName": "x")")));
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The extracted image keeps its sample size: 6 x 1 pixels, one per sample.
    const QImage extracted = QImage(out.filePath(QStringLiteral("x_Page1_1.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(extracted.size(), QSize(6, 1));
    // The page shows each sample as a 10 × 10 square at 72 dpi.
    const QImage rendered = RenderWithPdftoppm(pdf, out.path(), 72);
    ASSERT_EQ(rendered.size(), QSize(60, 10));
    // Sample x is compared with the centre of its 10 x 10 square in the drawing. Sample 2, for
    // example, is read at (25, 5).
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(extracted.pixel(x, 0), rendered.pixel(x * 10 + 5, 5)) << x;
    // Ink colours, not the saturated primaries of the naive inverse.
    EXPECT_NE(extracted.pixel(1, 0) & 0xFFFFFF, 0x00FFFFu);
}

}  // namespace
