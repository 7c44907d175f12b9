// The text print job: per-file and hand-over printing of documents, blank-page removal, the write options,
// scratch files, and the job's own per-file and merge loops.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "Failure.h"
#include "TestSupport.h"
#include "TextPrintJob.h"

using namespace enginetest;
using testsupport::ListFolder;
using testsupport::RunOffMainThread;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

// Text that fills three Letter pages (one-inch margins, 12 pt) whose middle page holds only empty lines.
QByteArray BlankMiddlePageText() { return "Alpha\n" + QByteArray(120, '\n') + "Omega"; }

// Tests a text print job that turns plain text, RTF and other documents into PDF, either one file
// per source or as pages handed over to a later merge. The fixture makes in, out and tmp folders
// under a temporary directory and points TMPDIR at tmp, so a scratch file left behind fails
// TearDown. Each job gets Letter size with one-inch margins, red 12 pt DejaVu Sans text and write
// options that the tests fill in. Results are read back through pdftotext, pdftoppm, pdffonts,
// pdfinfo fields and qpdf. Per-file printing drops blank pages and applies the write options;
// hand-over mode, chosen by saveAsSinglePDF, keeps every page and applies none. ExportEachDocument
// and CombineAllDocuments run off the main thread with a recording receiver, and the tests check
// their results, progress reports, outputs and cancel points.
QByteArray NumberedLines(int count) {
    QByteArray text;
    for (int i = 1; i <= count; ++i) text += "Line " + QByteArray::number(i) + '\n';
    return text;
}

QStringList TextLines(const QString& pdf) {
    const testsupport::ToolResult result = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(result.exitCode, 0) << pdf.toStdString();
    QStringList lines;
    for (QString line : QString::fromUtf8(result.out).split(u'\n')) {
        line.remove(u'\f');
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    }
    return lines;
}

// toInt yields 0 when pdfinfo has no Pages field or prints something that is not a number.
int PageCount(const QString& pdf) { return PdfInfoField(pdf, QStringLiteral("Pages")).toInt(); }

// How many pixels of the first page, rendered at 72 dpi, are strongly red and strongly blue.
std::pair<int, int> RedAndBluePixels(const QString& pdf, const QString& prefix) {
    // With -singlefile, pdftoppm writes prefix.png with no page-number suffix, which is why the
    // image loaded below is the first page.
    const testsupport::ToolResult render = RunTool(
        QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), pdf, prefix});
    EXPECT_EQ(render.exitCode, 0);
    const QImage page(prefix + QStringLiteral(".png"));
    EXPECT_FALSE(page.isNull());
    int red = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Anti-aliased edges and grey pixels count as neither colour; callers only compare the
            // counts against 20, so edge noise does not decide a case.
            if (c.red() > 180 && c.green() < 100 && c.blue() < 100) ++red;
            if (c.blue() > 180 && c.red() < 100 && c.green() < 100) ++blue;
        }
    QFile::remove(prefix + QStringLiteral(".png"));
    return {red, blue};
}

QString Fonts(const QString& pdf) {
    return QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {pdf}).out);
}

class TextPrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        in = m_dir.filePath(QStringLiteral("in"));
        out = m_dir.filePath(QStringLiteral("out"));
        tmp = m_dir.filePath(QStringLiteral("tmp"));
        for (const QString& folder : {in, out, tmp}) ASSERT_TRUE(QDir().mkpath(folder));
        // Scratch files go to a folder of the test's own, so that leftovers show.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        // The red colour and the DejaVu face are what the look test probes: red pixels and a
        // DejaVuSans entry in pdffonts show that these attributes were applied.
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12);
        attributes.font = font;
        attributes.color = QColor(Qt::red);
    }
    void TearDown() override {
        EXPECT_TRUE(ListFolder(tmp).isEmpty()) << ListFolder(tmp).join(u' ').toStdString();
        // qgetenv returns a null array when TMPDIR was unset, so the variable is unset again
        // rather than set to an empty value.
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }

    QString input(const QString& name, const QByteArray& bytes) {
        const QString path = in + u'/' + name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    QString output(const QString& name) const { return out + u'/' + name; }

    // A job on Letter with one-inch margins.
    void Configure(TextPrintJob& job, quint64 orientation = 0, bool overrideRichText = false) {
        // 612 x 792 pt is the Letter sheet and 72 pt is one inch; orientation 1 turns the sheet,
        // and overrideRichText makes the attributes apply to rich text as well.
        job.Configure(612, 792, 72, 72, 72, 72, orientation, &writeOptions, &attributes, overrideRichText);
    }

    bool Print(const QString& source, const QString& target, bool handOver = false) {
        TextPrintJob job;
        Configure(job);
        // A nonzero saveAsSinglePDF selects hand-over mode, in which pages are kept for a merge
        // instead of being finished as a file of their own.
        job.saveAsSinglePDF = handOver ? 1 : 0;
        return job.PrintDocument(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target));
    }

    QTemporaryDir m_dir;
    QString in, out, tmp;
    QFont font;
    TextAttributes attributes;
    PDFWriteOptions writeOptions;

private:
    QByteArray m_oldTmp;
};

}  // namespace

// Two hundred lines span several pages, so comparing every line proves that none is lost or
// doubled at a page break; the title contains non-ASCII characters to check how it is stored.
TEST_F(TextPrintJobTest, PerFileOutputCarriesEveryLineAndTheWriteOptions) {
    writeOptions.Title = QStringLiteral("Numbered – Zeilen");
    const QString source = input(QStringLiteral("lines.txt"), NumberedLines(200));
    ASSERT_TRUE(Print(source, output(QStringLiteral("lines.pdf"))));

    QStringList expected;
    for (int i = 1; i <= 200; ++i) expected << QStringLiteral("Line %1").arg(i);
    EXPECT_EQ(TextLines(output(QStringLiteral("lines.pdf"))), expected);
    EXPECT_EQ(PdfInfoField(output(QStringLiteral("lines.pdf")), QStringLiteral("Title")), writeOptions.Title);
    // Status 2 is what an unprotected file gives here, and 0 a file that needs a password, as the
    // locked case below shows.
    EXPECT_EQ(IsEncryptedStatus(output(QStringLiteral("lines.pdf"))), 2);

    writeOptions.UserPassword = QStringLiteral("u1");
    ASSERT_TRUE(Print(source, output(QStringLiteral("locked.pdf"))));
    EXPECT_EQ(IsEncryptedStatus(output(QStringLiteral("locked.pdf"))), 0);
    // The locked file, opened with the user password, has as many pages as the unlocked one.
    EXPECT_EQ(PdfInfoField(output(QStringLiteral("locked.pdf")), QStringLiteral("Pages"), QStringLiteral("u1")).toInt(),
              PageCount(output(QStringLiteral("lines.pdf"))));
    // Only the two targets exist, so printing leaves no side file next to them.
    EXPECT_EQ(ListFolder(out), (QStringList{QStringLiteral("lines.pdf"), QStringLiteral("locked.pdf")}));
}

// Latin-1 without a byte-order mark and UTF-16LE with one must both read back as the same accented
// words.
TEST_F(TextPrintJobTest, ReadsTheEncodingsAndTurnsTheSheet) {
    const QString word = QStringLiteral("café naïve");
    QStringEncoder latin1(QStringEncoder::Latin1);
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QString latin = input(QStringLiteral("latin1.txt"), latin1.encode(word));
    const QString wide = input(QStringLiteral("utf16.txt"), utf16.encode(word));
    ASSERT_TRUE(Print(latin, output(QStringLiteral("latin1.pdf"))));
    ASSERT_TRUE(Print(wide, output(QStringLiteral("utf16.pdf"))));
    EXPECT_EQ(TextLines(output(QStringLiteral("latin1.pdf"))), QStringList{word});
    EXPECT_EQ(TextLines(output(QStringLiteral("utf16.pdf"))), QStringList{word});

    TextPrintJob job;
    Configure(job, 1);
    // Orientation 1 swaps the sheet's sides, so pdfinfo reports 792 x 612 instead of 612 x 792.
    ASSERT_TRUE(job.PrintDocument(QUrl::fromLocalFile(latin), QUrl::fromLocalFile(output(QStringLiteral("wide.pdf")))));
    EXPECT_TRUE(PdfInfoField(output(QStringLiteral("wide.pdf")), QStringLiteral("Page size"))
                    .startsWith(QStringLiteral("792 x 612 pts")));
}

TEST_F(TextPrintJobTest, BlankPagesAreDroppedPerFileAndHandedOverOtherwise) {
    writeOptions.Title = QStringLiteral("Not handed over");
    writeOptions.UserPassword = QStringLiteral("u1");
    const QString source = input(QStringLiteral("gap.txt"), BlankMiddlePageText());

    // Per file, the empty middle page is dropped, leaving 2 pages; the page count is read with the
    // password because the user password applies here.
    ASSERT_TRUE(Print(source, output(QStringLiteral("dropped.pdf"))));
    EXPECT_EQ(PdfInfoField(output(QStringLiteral("dropped.pdf")), QStringLiteral("Pages"), QStringLiteral("u1")),
              QStringLiteral("2"));

    // Hand-over: every printed page, without the run's options (the merged document gets them).
    const QString scratch = tmp + QStringLiteral("/handed-over.pdf");
    // Hand-over keeps all 3 pages and applies neither the password nor the title.
    ASSERT_TRUE(Print(source, scratch, true));
    EXPECT_EQ(PageCount(scratch), 3);
    EXPECT_EQ(IsEncryptedStatus(scratch), 2);
    EXPECT_TRUE(PdfInfoField(scratch, QStringLiteral("Title")).isEmpty());
    EXPECT_EQ(TextLines(scratch), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Omega")}));
    QFile::remove(scratch);

    // The same with the document's own page breaks: an empty page between two RTF page breaks.
    const QString rtf = input(QStringLiteral("breaks.rtf"), "{\\rtf1\\ansi First\\page\\page Last\\par}");
    // An empty page made by two consecutive RTF page breaks is dropped in the same way: 2 pages
    // per file, 3 when handed over.
    ASSERT_TRUE(Print(rtf, output(QStringLiteral("breaks.pdf"))));
    EXPECT_EQ(PdfInfoField(output(QStringLiteral("breaks.pdf")), QStringLiteral("Pages"), QStringLiteral("u1")),
              QStringLiteral("2"));
    ASSERT_TRUE(Print(rtf, scratch, true));
    EXPECT_EQ(PageCount(scratch), 3);
    QFile::remove(scratch);
}

TEST_F(TextPrintJobTest, RichTextKeepsItsLookUnlessOverridden) {
    const QString rtf = input(QStringLiteral("blue.rtf"),
                              "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}}{\\colortbl;\\red0\\green0\\blue255;}"
                              "\\f0\\fs48\\cf1 Blue text in a serif face\\par}");
    const QString plain = input(QStringLiteral("plain.txt"), "Plain text in the chosen face");
    struct Case {
        const char* name;
        QString source;
        bool overrideRichText;
        bool red;
    };
    // Rich text keeps its blue serif look unless overridden; plain text always takes the red
    // DejaVu attributes.
    const Case cases[] = {
        {"rich text as it is", rtf, false, false},
        {"rich text overridden", rtf, true, true},
        {"plain text", plain, false, true},
    };
    for (const Case& c : cases) {
        TextPrintJob job;
        Configure(job, 0, c.overrideRichText);
        const QString target = output(QStringLiteral("look.pdf"));
        ASSERT_TRUE(job.PrintDocument(QUrl::fromLocalFile(c.source), QUrl::fromLocalFile(target))) << c.name;
        const auto [red, blue] = RedAndBluePixels(target, m_dir.filePath(QStringLiteral("look")));
        EXPECT_EQ(red > 20, c.red) << c.name << " red " << red;
        // Blue is expected exactly when red is not, so each case shows which look won and not
        // merely that some colour appeared.
        EXPECT_EQ(blue > 20, !c.red) << c.name << " blue " << blue;
        EXPECT_EQ(Fonts(target).contains(QStringLiteral("DejaVuSans")), c.red) << c.name;
        QFile::remove(target);
    }
}

TEST_F(TextPrintJobTest, AnAllBlankDocumentKeepsOnePage) {
    // An empty file, a file of newlines only and a file of whitespace only must each still give
    // one page that qpdf accepts, not a document with zero pages.
    for (const QByteArray& text : {QByteArray(), QByteArray(100, '\n'), QByteArray("   \n\t\n")}) {
        const QString target = output(QStringLiteral("blank.pdf"));
        ASSERT_TRUE(Print(input(QStringLiteral("blank.txt"), text), target)) << text.size();
        EXPECT_EQ(PageCount(target), 1) << text.size();
        EXPECT_EQ(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), target}).exitCode, 0);
        QFile::remove(target);
    }
}

TEST_F(TextPrintJobTest, FailuresWriteNothingAndLeaveNoScratchFile) {
    const QString text = input(QStringLiteral("ok.txt"), "Some text");
    const QString binary = input(QStringLiteral("blob.bin"), QByteArray("\x01\x00\x00\x02\x00\x01", 6));
    struct Case {
        const char* name;
        QString source;
        QString target;
        double topAndBottom;
        quint64 orientation;
    };
    // Each case must fail in both modes without writing a target or leaving a scratch file.
    const Case cases[] = {
        {"missing source", in + QStringLiteral("/missing.txt"), output(QStringLiteral("a.pdf")), 72, 0},
        {"no reader", binary, output(QStringLiteral("a.pdf")), 72, 0},
        {"target folder missing", text, out + QStringLiteral("/none/a.pdf"), 72, 0},
        // Valid for the portrait sheet, but in landscape the margins take the whole 612 pt height.
        {"no text area in landscape", text, output(QStringLiteral("a.pdf")), 306, 1},
    };
    for (const Case& c : cases) {
        TextPrintJob job;
        // In the last case the top and bottom margins are 306 pt each, 612 pt together, which
        // equals the landscape sheet's height and leaves no room for text.
        job.Configure(612, 792, 72, 72, c.topAndBottom, c.topAndBottom, c.orientation, &writeOptions, &attributes,
                      false);
        // One configured job is reused for both modes, so only saveAsSinglePDF changes between the
        // two attempts.
        for (qint8 handOver : {qint8(0), qint8(1)}) {
            job.saveAsSinglePDF = handOver;
            EXPECT_FALSE(job.PrintDocument(QUrl::fromLocalFile(c.source), QUrl::fromLocalFile(c.target)))
                << c.name << " hand-over " << int(handOver);
        }
        EXPECT_TRUE(ListFolder(out).isEmpty()) << c.name;
        EXPECT_TRUE(ListFolder(tmp).isEmpty()) << c.name;
    }
}

// Documents that are empty or not what their name says fail with their reader's reason, in both modes; an
// empty plain text is a blank page, not a failure.
TEST_F(TextPrintJobTest, DamagedRichDocumentsFailWithAReason) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.docx", QByteArray(), "the file is empty"},
        {"empty.odt", QByteArray(), "the file is empty"},
        {"empty.rtf", QByteArray(), "the file is empty"},
        {"text.docx", "Just some words, no package", "not a readable zip package"},
        {"text.odt", "Just some words, no package", "not a readable zip package"},
        {"text.rtf", "Just some words, not RTF", "not an RTF document"},
    };
    for (const Case& c : cases) {
        const QString source = input(QString::fromLatin1(c.name), c.bytes);
        for (qint8 handOver : {qint8(0), qint8(1)}) {
            TextPrintJob job;
            Configure(job);
            job.saveAsSinglePDF = handOver;
            // The scope collects the reason recorded by the failing call; only its start is
            // compared, so the reader may add detail after it.
            FailureScope scope;
            EXPECT_FALSE(job.PrintDocument(QUrl::fromLocalFile(source), QUrl::fromLocalFile(output("a.pdf"))))
                << c.name;
            EXPECT_TRUE(scope.reason().startsWith(QLatin1StringView(c.reason)))
                << c.name << ": " << scope.reason().toStdString();
        }
        EXPECT_TRUE(ListFolder(out).isEmpty()) << c.name;
    }
    // An empty .txt file must succeed without recording any reason.
    FailureScope scope;
    ASSERT_TRUE(Print(input(QStringLiteral("empty.txt"), QByteArray()), output(QStringLiteral("empty.pdf"))));
    EXPECT_EQ(PageCount(output(QStringLiteral("empty.pdf"))), 1);
    EXPECT_FALSE(scope.hasReason());
}

TEST_F(TextPrintJobTest, ExportEachDocumentWritesOneFilePerEntry) {
    const QString notes = input(QStringLiteral("notes.txt"), "Notes");
    const QString log = input(QStringLiteral("notes.log"), "Log line");
    // The empty entry has no file and is skipped without a report; the missing file fails the run,
    // but the files after it are still tried.
    const QList<SourceEntryMap> entries{
        MakeEntry(2, notes),
        SourceEntryMap{},  // no file: skipped without a report
        MakeEntry(2, in + QStringLiteral("/missing.txt")),
        MakeEntry(2, log),
    };
    OrvinetConversionOptions options;
    options.sourceURLs = &entries;
    options.destinationURL = QUrl::fromLocalFile(out);
    options.pageWidth = 612;
    options.pageHeight = 792;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 72;
    options.textAttributes = &attributes;

    struct Case {
        int cancelAfter;
        QList<int> reports;
        QStringList outputs;
    };
    // notes.log and notes.txt both map to notes.pdf, so the second one written gets the counter
    // name "notes 1.pdf"; with cancelAfter 1 the run stops after the first report and writes only
    // notes.pdf.
    const Case cases[] = {
        // The missing file makes the run NO; the others are still written, the second under a counter.
        {0, {3, 3, 3}, {QStringLiteral("notes 1.pdf"), QStringLiteral("notes.pdf")}},
        {1, {3}, {QStringLiteral("notes.pdf")}},
    };
    for (const Case& c : cases) {
        RecordingReceiver receiver(c.cancelAfter);
        TextPrintJob job;
        job.SetOptions(options);
        job.SetProgressCallback({&receiver, &ProgressReceiver::reportProgress});
        bool result = true;
        // The run goes on a worker thread while the test thread serves events, so reports to the
        // receiver are delivered to it as they would be during a real export.
        RunOffMainThread([&] { result = job.ExportEachDocument(); });
        EXPECT_FALSE(result) << c.cancelAfter;
        EXPECT_EQ(receiver.reports(), c.reports) << c.cancelAfter;
        EXPECT_EQ(ListFolder(out), c.outputs) << c.cancelAfter;
        // notes.pdf holds "Notes", so it came from the first entry and the log is the one that got
        // the counter.
        EXPECT_EQ(TextLines(output(QStringLiteral("notes.pdf"))), QStringList{QStringLiteral("Notes")});
        // The output folder is emptied between cases because ListFolder is compared exactly.
        for (const QString& name : ListFolder(out)) QFile::remove(output(name));
    }

    // A list of good entries alone returns true, which shows that the false above came from the
    // missing file.
    const QList<SourceEntryMap> good{MakeEntry(2, notes)};
    options.sourceURLs = &good;
    TextPrintJob job;
    job.SetOptions(options);
    bool result = false;
    RunOffMainThread([&] { result = job.ExportEachDocument(); });
    EXPECT_TRUE(result);
}

TEST_F(TextPrintJobTest, CombineAllDocumentsMergesEveryPageOnce) {
    writeOptions.Title = QStringLiteral("Merged");
    const QString first = input(QStringLiteral("first.txt"), "First");
    const QString gap = input(QStringLiteral("gap.txt"), BlankMiddlePageText());
    const QString merged = output(QStringLiteral("merged.pdf"));
    OrvinetConversionOptions options;
    options.destinationURL = QUrl::fromLocalFile(merged);
    options.pageWidth = 612;
    options.pageHeight = 792;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 72;
    options.pdfWriteOptions = &writeOptions;
    options.textAttributes = &attributes;

    struct Case {
        const char* name;
        QList<SourceEntryMap> entries;
        int cancelAfter;
        bool result;
        QList<int> reports;
        int pages;  // 0: nothing written
    };
    const QString missing = in + QStringLiteral("/missing.txt");
    // The merge keeps the printed blank page: 1 page from the first document plus 3 from the gap
    // document gives 4. A failed entry still lets the others merge, but the run returns false.
    const Case cases[] = {
        // The blank page of the second document is kept: the job merges what it printed.
        {"two documents", {MakeEntry(2, first), MakeEntry(2, gap)}, 0, true, {3, 3, 6, 7}, 4},
        {"one of them fails", {MakeEntry(2, missing), MakeEntry(2, first)}, 0, false, {3, 3, 6, 7}, 1},
        {"cancelled after the first", {MakeEntry(2, first), MakeEntry(2, gap)}, 1, false, {3}, 0},
        {"nothing printed", {MakeEntry(2, missing), MakeEntry(2, missing)}, 0, false, {3, 3}, 0},
    };
    for (const Case& c : cases) {
        RecordingReceiver receiver(c.cancelAfter);
        // The options keep a pointer to the case's entry list, which stays alive for the whole
        // iteration.
        options.sourceURLs = &c.entries;
        TextPrintJob job;
        job.SetOptions(options);
        job.SetProgressCallback({&receiver, &ProgressReceiver::reportProgress});
        // The result starts as the opposite of the expected value, so a run that never assigns it
        // fails the check.
        bool result = !c.result;
        RunOffMainThread([&] { result = job.CombineAllDocuments(); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(receiver.reports(), c.reports) << c.name;
        if (c.pages == 0) {
            EXPECT_TRUE(ListFolder(out).isEmpty()) << c.name;
        } else {
            EXPECT_EQ(ListFolder(out), QStringList{QStringLiteral("merged.pdf")}) << c.name;
            EXPECT_EQ(PageCount(merged), c.pages) << c.name;
            // The title is applied to the merged file; this is where the write options reach the
            // output in merge mode.
            EXPECT_EQ(PdfInfoField(merged, QStringLiteral("Title")), QStringLiteral("Merged")) << c.name;
        }
        QFile::remove(merged);
        // Each case, even a cancelled or failed one, must leave no scratch pages in tmp.
        EXPECT_TRUE(ListFolder(tmp).isEmpty()) << c.name;
    }
}
