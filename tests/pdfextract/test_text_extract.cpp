// The PDF text extractor: page ranges, file names, the content rule, cancel, failures and the harness entry.
// Page texts are compared with pdftotext's; outputs in the rich formats are opened with unzip.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <memory>

#include "PDFTextExtractor.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

using testsupport::ListFolder;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

// A PDF of 400 x 400 pages from raw content streams. Resources: /F1 Helvetica, /F2 Helvetica-Bold,
// /F3 Times-Italic and /Im1, a 2 x 2 grey image.
QByteArray MakePDF(const QList<QByteArray>& contents, const QList<int>& rotations = {}) {
    // One page template is reused: each pass overwrites its content and rotation before addPage,
    // so every page shares the same media box, fonts and image resource.
    testsupport::TestPDFBuilder builder;
    testsupport::TestPDFPage page;
    page.media = QRectF(0, 0, 400, 400);
    page.fonts = {{"/F1", builder.font("Helvetica")},
                  {"/F2", builder.font("Helvetica-Bold")},
                  {"/F3", builder.font("Times-Italic")}};
    // The sample string is four bytes long, one 8-bit grey sample for each pixel of the 2 x 2
    // image.
    page.xobjects = {{"/Im1", builder.image("<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                                            "\x10\x80\xC0\xF0")}};
    for (qsizetype i = 0; i < contents.size(); ++i) {
        page.content = contents[i].toStdString();
        // Pages past the end of rotations get no rotation value at all, so the default empty list
        // leaves every page unrotated.
        page.rotate = i < rotations.size() ? std::optional<long long>(rotations[i]) : std::nullopt;
        builder.addPage(page);
    }
    return builder.bytes();
}

// Draws one line in the named font at 14 points, starting at x 40 and the given y. The text goes
// into a PDF literal string unescaped, so callers pass only plain words.
QByteArray TextLine(const QByteArray& font, int y, const QByteArray& text) {
    return "BT /" + font + " 14 Tf 40 " + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
}

// Paints Im1 scaled to 100 x 100 at (50, 50) inside q/Q and uses no text operators, so a page with
// only this content gives no text.
const QByteArray kImageOnly = "q 100 0 0 100 50 50 cm /Im1 Do Q";

// Whitespace runs collapsed to one space, ends trimmed: layouts differ between extractors, words do not.
QString Normalised(const QString& text) {
    return text.simplified();
}

// Extracts a single page by giving the same number to -f and -l, writes UTF-8 to standard output
// through "-", and returns the output even when the exit code check has already failed the test.
QString PdfToText(const QString& pdf, int page) {
    const auto result = RunTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                 QString::number(page), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                 QStringLiteral("-")});
    EXPECT_EQ(result.exitCode, 0);
    return QString::fromUtf8(result.out);
}

QString ReadUTF8(const QString& path) { return QString::fromUtf8(ReadFile(path)); }

// Answers the cancel question and records the page numbers reported; cancels from the given query on.
class PageReceiver : public ProgressReceiver {
    Q_OBJECT
public:
    // A cancelFrom of 0 never cancels. A positive value N answers yes from the Nth query on.
    explicit PageReceiver(int cancelFrom = 0) : m_cancelFrom(cancelFrom) {}
    void reportProgress(int page) override { pages.append(page); }
    // Queries are counted only when cancelling is enabled. With cancelFrom 3, queries one and two
    // answer false and the third and later answer true.
    bool isConversionCancelled() override { return m_cancelFrom > 0 && ++m_queries >= m_cancelFrom; }
    QList<int> pages;

private:
    int m_cancelFrom;
    int m_queries = 0;
};

// A 250-page document: page p shows "Page p of 250" and "Words on page p."; pages 10 and 200 hold only an
// image.
class BookTest : public ::testing::Test {
protected:
    // Built once for every test in the suite, since writing 250 pages is costly. The source name
    // holds a space, and the default base name test expects "book source-003" to come from it.
    static void SetUpTestSuite() {
        s_folder = std::make_unique<QTemporaryDir>();
        QList<QByteArray> pages;
        for (int p = 1; p <= 250; ++p) {
            if (p == 10 || p == 200) {
                pages << kImageOnly;
                continue;
            }
            pages << TextLine("F1", 300, "Page " + QByteArray::number(p) + " of 250") +
                         TextLine("F1", 200, "Words on page " + QByteArray::number(p) + ".");
        }
        // ASSERT_TRUE inside a static void function only returns from this function. Tests that
        // follow would then run against a missing book.
        ASSERT_TRUE(WriteFile(s_folder->filePath(QStringLiteral("book source.pdf")), MakePDF(pages)));
    }
    // Resetting the pointer destroys the temporary folder together with the shared PDF.
    static void TearDownTestSuite() { s_folder.reset(); }

    // Each test gets its own empty output folder. The defaults are plain UTF-8 and one file per
    // page, with the page range mode left at the options' own default.
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        options.sourceURL = QUrl::fromLocalFile(BookPath());
        options.destinationURL = QUrl::fromLocalFile(out.path());
        options.outputBaseName = QStringLiteral("book");
        options.fileExtension = QStringLiteral("txt");
        options.textFormat = TextOutputPlainUTF8;
        options.onePerPage = 1;
    }

    static QString BookPath() { return s_folder->filePath(QStringLiteral("book source.pdf")); }
    QString Out(const QString& name) const { return out.filePath(name); }

    static std::unique_ptr<QTemporaryDir> s_folder;
    QTemporaryDir out;
    PDFTextExtractionOptions options;
};

// Definition of the static folder pointer that SetUpTestSuite fills and TearDownTestSuite clears.
std::unique_ptr<QTemporaryDir> BookTest::s_folder;

// U+FFFC, the object replacement character, is treated as not visible. The cases show that a
// string of 20 or more characters counts regardless of its content, while a shorter one needs at
// least one character that is neither whitespace nor U+FFFC.
TEST(PDFTextContentRule, CountsLongStringsAndVisibleCharacters) {
    const QChar object(0xFFFC);
    const struct {
        QString text;
        bool content;
    } cases[] = {
        {QString(), false},
        {QString(19, QLatin1Char(' ')), false},
        {QString(20, QLatin1Char(' ')), true},  // long strings count without trimming
        {QString(25, object), true},
        {QString(object) + QStringLiteral(" \n\t ") + object, false},
        {QStringLiteral("\n\u00A0\u2028 "), false},
        {QStringLiteral("  a  "), true},
        {QString(object) + QStringLiteral("x"), true},
    };
    // The failure message streams the length rather than the text, because most of these strings
    // print as blanks.
    for (const auto& c : cases) EXPECT_EQ(PDFTextExtractor::HasContent(c.text), c.content) << c.text.size();
}

// Padding follows the digit count of the page count. 250 has three digits, so page 7 becomes 007.
// 9 has one digit, so no padding. 10 has two, giving 03. 1000 has four, giving 0012.
TEST(PDFTextFileNames, PadPageNumbersToTheDigitsOfThePageCount) {
    const struct {
        std::int64_t page, count;
        const char* name;
    } cases[] = {{7, 250, "book-007"}, {250, 250, "book-250"}, {1, 9, "book-1"}, {3, 10, "book-03"}, {12, 1000, "book-0012"}};
    for (const auto& c : cases)
        EXPECT_EQ(PDFTextExtractor::PageFileName(QStringLiteral("book"), c.page, c.count), QLatin1String(c.name));
}

// Of 250 pages, the two image-only pages produce no file, leaving 248 files. Progress is still
// reported once for each of the 250 pages.
TEST_F(BookTest, OneFilePerPageSkipsPagesWithoutTextAndMatchesPdfToText) {
    PageReceiver receiver;
    options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    ASSERT_TRUE(ExtractPDFText(&options));

    const QStringList files = ListFolder(out.path());
    EXPECT_EQ(files.size(), 248);
    // These checks expect the listing in name order, so the zero padding is what puts 001 first
    // and 250 last.
    EXPECT_EQ(files.first(), QStringLiteral("book-001.txt"));
    EXPECT_EQ(files.last(), QStringLiteral("book-250.txt"));
    EXPECT_FALSE(files.contains(QStringLiteral("book-010.txt")));
    EXPECT_FALSE(files.contains(QStringLiteral("book-200.txt")));
    EXPECT_EQ(receiver.pages.size(), 250);
    EXPECT_EQ(receiver.pages.first(), 1);
    EXPECT_EQ(receiver.pages.last(), 250);
    // The sampled pages sit on both sides of the skipped page 10 and at both ends of the document.
    // The file name is rebuilt with PageFileName, so the padding rule is exercised here too.
    for (int page : {1, 9, 11, 123, 250}) {
        const QString name = PDFTextExtractor::PageFileName(QStringLiteral("book"), page, 250) + QStringLiteral(".txt");
        EXPECT_EQ(Normalised(ReadUTF8(Out(name))), Normalised(PdfToText(BookPath(), page))) << page;
    }
}

// The first page must lie within 1..250. For a span, a last page of 0 or one past the end runs to
// page 250, and a last page before the first page fails. PageRangeAll ignores firstPage and
// lastPage, as the 77 and 3 in its case show.
TEST_F(BookTest, RangesNameFilesAndRefuseFirstPagesOutsideTheDocument) {
    const struct {
        const char* label;
        std::int32_t mode;
        std::int64_t first, last, onePerPage;
        bool result;
        QStringList files;
    } cases[] = {
        {"single first page has no number", PageRangeSingle, 1, 0, 1, true, {"book.txt"}},
        {"single later page", PageRangeSingle, 2, 0, 1, true, {"book-002.txt"}},
        {"single image-only page", PageRangeSingle, 10, 0, 1, false, {}},
        {"single page 0", PageRangeSingle, 0, 0, 1, false, {}},
        {"single page beyond the end", PageRangeSingle, 251, 0, 1, false, {}},
        {"span to last page 0 runs to the end", PageRangeSpan, 248, 0, 1, true,
         {"book-248.txt", "book-249.txt", "book-250.txt"}},
        {"span beyond the end runs to the end", PageRangeSpan, 249, 999, 1, true, {"book-249.txt", "book-250.txt"}},
        {"span of page 1 only", PageRangeSpan, 1, 1, 1, true, {"book.txt"}},
        {"span ending before it starts", PageRangeSpan, 5, 3, 1, false, {}},
        {"span with first page 0", PageRangeSpan, 0, 3, 1, false, {}},
        {"span in one file", PageRangeSpan, 3, 5, 0, true, {"book.txt"}},
        {"all pages in one file", PageRangeAll, 77, 3, 0, true, {"book.txt"}},
    };
    // Each case writes to a fresh folder, so the listing holds only that case's files. Every other
    // option keeps the fixture's setting except the four assigned here.
    for (const auto& c : cases) {
        QTemporaryDir folder;
        options.destinationURL = QUrl::fromLocalFile(folder.path());
        options.pageRangeMode = c.mode;
        options.firstPage = c.first;
        options.lastPage = c.last;
        options.onePerPage = c.onePerPage;
        EXPECT_EQ(ExtractPDFText(&options), c.result) << c.label;
        EXPECT_EQ(ListFolder(folder.path()), c.files) << c.label;
    }
}

// A span of 9 to 11 goes into one file, and the image-only page 10 adds nothing. The "9.\n" check
// shows that page 9's last line ends in a line break, so its "page 9." does not run into page 11's
// first word.
TEST_F(BookTest, OneFileHoldsThePagesInOrderWithoutJoiningWords) {
    options.pageRangeMode = PageRangeSpan;
    options.firstPage = 9;
    options.lastPage = 11;  // page 10 holds only an image
    options.onePerPage = 0;
    ASSERT_TRUE(ExtractPDFText(&options));
    const QString text = ReadUTF8(Out(QStringLiteral("book.txt")));
    // The joining space only matters after Normalised, which collapses whatever separates the two
    // pdftotext outputs.
    EXPECT_EQ(Normalised(text), Normalised(PdfToText(BookPath(), 9) + QLatin1Char(' ') + PdfToText(BookPath(), 11)));
    EXPECT_TRUE(text.contains(QStringLiteral("9.\n"))) << qPrintable(text);
}

// Both an existing file and an existing directory count as taken names. The extractor then inserts
// " 1" before the extension and leaves the taken entry untouched.
TEST_F(BookTest, ExistingNamesAreNumberedAndLeftAlone) {
    ASSERT_TRUE(WriteFile(Out(QStringLiteral("book-001.txt")), "mine"));
    ASSERT_TRUE(QDir(out.path()).mkdir(QStringLiteral("book-002.txt")));
    options.pageRangeMode = PageRangeSpan;
    options.firstPage = 1;
    options.lastPage = 2;
    ASSERT_TRUE(ExtractPDFText(&options));
    EXPECT_EQ(ReadFile(Out(QStringLiteral("book-001.txt"))), QByteArray("mine"));
    EXPECT_TRUE(ReadUTF8(Out(QStringLiteral("book-001 1.txt"))).contains(QStringLiteral("Page 1 of 250")));
    EXPECT_TRUE(ReadUTF8(Out(QStringLiteral("book-002 1.txt"))).contains(QStringLiteral("Page 2 of 250")));
}

// With both cleared, the base name comes from the source file name without ".pdf", and the output
// gets no extension. Page 3 of 250 still carries its padded number.
TEST_F(BookTest, BaseNameAndExtensionDefaults) {
    options.outputBaseName.clear();
    options.fileExtension.clear();
    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 3;
    ASSERT_TRUE(ExtractPDFText(&options));
    EXPECT_EQ(ListFolder(out.path()), QStringList{QStringLiteral("book source-003")});
}

// The receiver cancels at its third query, so pages 1 and 2 are processed and reported. Gathered
// text is still written and the call succeeds in both modes. In one-file mode, page 3's text must
// be absent.
TEST_F(BookTest, CancelStopsBeforeTheNextPageAndKeepsWhatWasGathered) {
    for (const std::int64_t onePerPage : {0, 1}) {
        QTemporaryDir folder;
        options.destinationURL = QUrl::fromLocalFile(folder.path());
        options.onePerPage = onePerPage;
        PageReceiver receiver(3);
        options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
        EXPECT_TRUE(ExtractPDFText(&options));
        EXPECT_EQ(receiver.pages, (QList<int>{1, 2}));
        if (onePerPage) {
            EXPECT_EQ(ListFolder(folder.path()), (QStringList{"book-001.txt", "book-002.txt"}));
        } else {
            const QString text = ReadUTF8(QDir(folder.path()).filePath(QStringLiteral("book.txt")));
            EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 250")));
            EXPECT_FALSE(text.contains(QStringLiteral("Page 3 of 250")));
        }
    }
    // Cancelling at the first query gathers nothing. The call then answers false and writes no
    // file.
    PageReceiver atOnce(1);
    options.progressCallback = {&atOnce, &ProgressReceiver::reportProgress};
    QTemporaryDir empty;
    options.destinationURL = QUrl::fromLocalFile(empty.path());
    EXPECT_FALSE(ExtractPDFText(&options));
    EXPECT_TRUE(ListFolder(empty.path()).isEmpty());
}

// All four formats target page 5. The outputs differ by extension, so each run writes its own file
// beside the earlier ones.
TEST_F(BookTest, FormatsWriteTheirOwnFiles) {
    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 5;
    const QString words = QStringLiteral("Words on page 5.");

    options.textFormat = TextOutputPlainUTF16;
    ASSERT_TRUE(ExtractPDFText(&options));
    const QByteArray utf16 = ReadFile(Out(QStringLiteral("book-005.txt")));
    // UTF-16 output starts with the little-endian byte order mark FF FE. The decoder skips those
    // two bytes before searching for the words.
    ASSERT_TRUE(utf16.startsWith("\xFF\xFE"));
    QStringDecoder decoder(QStringConverter::Utf16LE);
    EXPECT_TRUE(QString(decoder(utf16.mid(2))).contains(words));

    const struct {
        std::int32_t format;
        const char* extension;
        const char* part;  // the zip entry holding the text
    } packages[] = {{TextOutputOfficeOpenXML, "docx", "word/document.xml"}, {TextOutputOpenDocument, "odt", "content.xml"}};
    for (const auto& p : packages) {
        options.textFormat = p.format;
        options.fileExtension = QLatin1String(p.extension);
        ASSERT_TRUE(ExtractPDFText(&options)) << p.extension;
        const QString file = Out(QStringLiteral("book-005.") + QLatin1String(p.extension));
        // unzip -tq tests the archive's integrity quietly. -p then prints the named entry to
        // standard output, so its XML can be searched for the words.
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), file}).exitCode, 0) << p.extension;
        const auto part = RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QLatin1String(p.part)});
        EXPECT_TRUE(QString::fromUtf8(part.out).contains(words)) << p.extension;
    }

    options.textFormat = TextOutputRTFD;
    options.fileExtension = QStringLiteral("rtfd");
    ASSERT_TRUE(ExtractPDFText(&options));
    // RTFD output is a directory named with the extension, and its RTF text sits in TXT.rtf inside
    // it.
    const QByteArray rtf = ReadFile(Out(QStringLiteral("book-005.rtfd/TXT.rtf")));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The words are ASCII, so their Latin-1 bytes appear unchanged in the RTF.
    EXPECT_TRUE(rtf.contains(words.toLatin1()));
}

TEST_F(BookTest, UnsupportedFormatsAnswerNoAndWriteNothing) {
    // Each rejected format must answer false. The single listing check after the loop shows that
    // none of the four left anything behind.
    for (const std::int32_t format : {0, 5, 8, -1}) {
        options.textFormat = format;
        EXPECT_FALSE(ExtractPDFText(&options)) << format;
    }
    EXPECT_TRUE(ListFolder(out.path()).isEmpty());
}

TEST_F(BookTest, FailuresAnswerNo) {
    // A null options pointer answers false.
    EXPECT_FALSE(ExtractPDFText(nullptr));

    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 1;
    // A copy of the working single-page options, restored before each failure case so that only
    // one setting is broken at a time.
    const PDFTextExtractionOptions good = options;

    // No readable PDF: the extractor's exception stays inside the entry point.
    ASSERT_TRUE(WriteFile(Out(QStringLiteral("text.pdf")), "just words, not a PDF\n"));
    // Three unreadable sources: a text file that is not a PDF, a path that does not exist, and a
    // directory.
    const QString sources[] = {Out(QStringLiteral("text.pdf")), Out(QStringLiteral("missing.pdf")), out.path()};
    for (const QString& source : sources) {
        options.sourceURL = QUrl::fromLocalFile(source);
        EXPECT_FALSE(ExtractPDFText(&options)) << qPrintable(source);
        // Constructing the extractor directly throws an int for these sources, while the entry
        // point above turns the same failure into false.
        EXPECT_THROW(PDFTextExtractor extractor(options), int) << qPrintable(source);
    }

    options = good;
    options.sourceURL = QUrl();
    EXPECT_FALSE(ExtractPDFText(&options));
    options = good;
    options.destinationURL = QUrl();
    EXPECT_FALSE(ExtractPDFText(&options));

    // A destination that cannot be written: the page had text, but the file could not be made.
    for (const std::int32_t format : {TextOutputPlainUTF8, TextOutputRTFD, TextOutputOfficeOpenXML}) {
        options = good;
        options.textFormat = format;
        // The destination folder does not exist. Page 1 has text, so the failure can only come
        // from creating the output, in each of the three formats.
        options.destinationURL = QUrl::fromLocalFile(Out(QStringLiteral("no such folder")));
        EXPECT_FALSE(ExtractPDFText(&options)) << format;
    }
    // Only the planted text.pdf remains, so no failing call created the missing folder or any
    // partial output.
    EXPECT_EQ(ListFolder(out.path()), QStringList{QStringLiteral("text.pdf")});
}

TEST(PDFTextExtraction, RotatedPagesAndFontRunsKeepTheirWords) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("runs.pdf"));
    // Page 1 mixes three fonts, and its last line is drawn after a fill colour is set. Page 2 is
    // rotated by 90 degrees.
    ASSERT_TRUE(WriteFile(pdf, MakePDF({TextLine("F1", 300, "Plain words") + TextLine("F2", 260, "Bold words") +
                                            TextLine("F3", 220, "Italic words") + "0 0.5 1 rg\n" +
                                            TextLine("F1", 180, "Blue words"),
                                        TextLine("F1", 300, "Turned page text")},
                                       {0, 90})));
    PDFTextExtractionOptions options;
    options.sourceURL = QUrl::fromLocalFile(pdf);
    options.destinationURL = QUrl::fromLocalFile(folder.path());
    options.fileExtension = QStringLiteral("txt");
    options.textFormat = TextOutputPlainUTF8;
    options.onePerPage = 1;
    ASSERT_TRUE(ExtractPDFText(&options));
    for (int page : {1, 2}) {
        // With a page count of 2, page numbers take one digit and get no padding.
        const QString name = QStringLiteral("runs-%1.txt").arg(page);
        EXPECT_EQ(Normalised(ReadUTF8(folder.filePath(name))), Normalised(PdfToText(pdf, page))) << page;
    }
    // The exact match shows that plain output for this page has no trailing newline and that
    // rotation keeps the line's words intact.
    EXPECT_EQ(ReadUTF8(folder.filePath(QStringLiteral("runs-2.txt"))), QStringLiteral("Turned page text"));

    options.textFormat = TextOutputRTF;
    options.fileExtension = QStringLiteral("rtf");
    options.pageRangeMode = PageRangeSingle;
    options.firstPage = 1;
    // With a single first page the RTF file takes the bare base name, runs.rtf.
    ASSERT_TRUE(ExtractPDFText(&options));
    const QByteArray rtf = ReadFile(folder.filePath(QStringLiteral("runs.rtf")));
    EXPECT_TRUE(rtf.contains("Helvetica;")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("Times;")) << rtf.constData();
    // \fs28 gives the size in half-points, 14 points times 2. The Bold and Italic fonts show up as
    // \b and \i on their runs.
    EXPECT_TRUE(rtf.contains("\\fs28\\b Bold words")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\fs28\\i Italic words")) << rtf.constData();
    // The text's colour: a colour table with the blue, used by the blue line only.
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red0\\green128\\blue255;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\plain\\f0\\fs28\\cf1 Blue words")) << rtf.constData();
    // Exactly one \cf appears, so the text drawn in the default colour makes no colour reference
    // at all.
    EXPECT_EQ(rtf.count("\\cf"), 1) << rtf.constData();
}

TEST(PDFTextExtraction, PasswordUnlocksAndAWrongOneYieldsNoText) {
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    const QString locked = folder.filePath(QStringLiteral("locked.pdf"));
    ASSERT_TRUE(WriteFile(plain, MakePDF({TextLine("F1", 300, "Secret words")})));
    // qpdf encrypts with user password user1, owner password owner1 and a 256-bit key. "--" ends
    // the encryption options before the input and output paths.
    ASSERT_EQ(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user1"),
                                               QStringLiteral("owner1"), QStringLiteral("256"), QStringLiteral("--"),
                                               plain, locked})
                  .exitCode,
              0);
    const struct {
        const char* password;
        bool result;
    } cases[] = {{"user1", true}, {"owner1", true}, {"wrong", false}, {"", false}};
    for (const auto& c : cases) {
        QTemporaryDir out;
        PDFTextExtractionOptions options;
        options.sourceURL = QUrl::fromLocalFile(locked);
        options.destinationURL = QUrl::fromLocalFile(out.path());
        options.password = QLatin1String(c.password);
        options.textFormat = TextOutputPlainUTF8;
        EXPECT_EQ(ExtractPDFText(&options), c.result) << c.password;
        EXPECT_EQ(ListFolder(out.path()).size(), c.result ? 1 : 0) << c.password;
        if (c.result) {
            // With no extension set, the output is the bare base name taken from the source. The
            // text matches exactly, with no trailing newline.
            EXPECT_EQ(ReadUTF8(out.filePath(QStringLiteral("locked"))), QStringLiteral("Secret words")) << c.password;
        }
    }
}

TEST(PDFTextExtraction, HarnessEntryReportsPagesAndWritesFiles) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("three.pdf"));
    ASSERT_TRUE(WriteFile(pdf, MakePDF({TextLine("F1", 300, "One"), kImageOnly, TextLine("F1", 300, "Three")})));
    const QString job = folder.filePath(QStringLiteral("job.json"));
    // The job's source and destination are absolute paths filled in with arg. The base name t and
    // one file per page decide the output names.
    ASSERT_TRUE(WriteFile(job, QStringLiteral(R"({"entry": "ExtractPDFText", "options": {
        "sourceURL": "%1", "destinationURL": "%2", "outputBaseName": "t", "fileExtension": "txt",
        "textFormat": 1, "onePerPage": 1}})")
                                   .arg(pdf, folder.path())
                                   .toUtf8()));
    const auto run = RunTool(testsupport::HarnessPath(), {job});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // Progress is printed for all three pages, including the image-only page 2. The final line
    // carries the entry point's answer.
    EXPECT_EQ(run.out, QByteArray("progress 1\nprogress 2\nprogress 3\nresult YES\n"));
    // A page count of 3 gives unpadded names, and page 2 has no text, so t-2.txt must not exist.
    EXPECT_EQ(ReadUTF8(folder.filePath(QStringLiteral("t-1.txt"))), QStringLiteral("One"));
    EXPECT_EQ(ReadUTF8(folder.filePath(QStringLiteral("t-3.txt"))), QStringLiteral("Three"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("t-2.txt"))));

    ASSERT_TRUE(WriteFile(job, R"({"entry": "ExtractPDFText", "options": {"sourceURL": "relative.pdf"}})"));
    // A relative source path ends the run with exit code 2. That is distinct from exit code 1,
    // which goes with a printed "result NO".
    EXPECT_EQ(RunTool(testsupport::HarnessPath(), {job}).exitCode, 2);
    ASSERT_TRUE(WriteFile(job, QStringLiteral(R"({"entry": "ExtractPDFText", "options": {"sourceURL": "%1",
        "destinationURL": "%2", "textFormat": 5}})").arg(pdf, folder.path()).toUtf8()));
    const auto refused = RunTool(testsupport::HarnessPath(), {job});
    // Format 5 is among those refused in UnsupportedFormatsAnswerNoAndWriteNothing. Here the
    // harness prints "result NO" and exits with 1.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, QByteArray("result NO\n"));
}

}  // namespace

#include "test_text_extract.moc"
