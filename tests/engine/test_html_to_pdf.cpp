// HTMLToPDF: documents loaded and printed on the main thread while the converter waits on a worker.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

#include "EngineFixtures.h"
#include "Failure.h"
#include "HTMLToPDF.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "WebEngineSetup.h"

using testsupport::RunOffMainThread;
using testsupport::WriteFile;

#if defined(__SANITIZE_ADDRESS__)
// QtWebEngine 6.4 frees some of its own objects with a sized delete of the wrong size when a page is
// destroyed; that is the library's, not ours, and would abort every web test under AddressSanitizer.
// Only this check is turned off, and only for this test binary (ASAN_OPTIONS still overrides it).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

// OpenGL context sharing must be asked for before the application object exists, which the shared test
// main makes: this binary's static initialisation runs first. The web module itself is loaded by the first
// converter.
[[maybe_unused]] const bool kWebEnginePrepared = [] {
    // When running as root, the web engine's sandbox is turned off unless the variable already has
    // a value. A non-empty value from the environment is left unchanged.
    PrepareWebEngineBeforeApplication();
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The value exists only to run the initialiser, and [[maybe_unused]] keeps the unused constant
    // from drawing a warning.
    return true;
}();

// The title becomes an h1, followed by count numbered paragraphs starting at 1. With 120 the last
// one reads "Paragraph 120 of the document.", and the first test searches for it to show that
// later pages were printed too.
QByteArray Paragraphs(const QByteArray& title, int count) {
    QByteArray html = "<!DOCTYPE html><meta charset='utf-8'><h1>" + title + "</h1>";
    for (int i = 1; i <= count; ++i) html += "<p>Paragraph " + QByteArray::number(i) + " of the document.</p>";
    return html;
}

// Splits pdfinfo's "Page size" value on spaces and takes words 0 and 2, so "612 x 792 pts" gives
// 612 by 792. With fewer than three words it returns QSizeF(), which is -1 x -1 and fails the
// EXPECT_NEAR checks.
QSizeF PageSize(const QString& path, const QString& password = QString()) {
    const QStringList parts = enginetest::PdfInfoField(path, QStringLiteral("Page size"), password).split(u' ');
    if (parts.size() < 3) return {};
    return QSizeF(parts[0].toDouble(), parts[2].toDouble());
}

// The defaults are a 612 x 792 page with a margin of 36 on every side, orientation 0, no write
// options, no hand-over and a 120 s limit.
struct Settings {
    double width = 612, height = 792, margin = 36;
    quint64 orientation = 0;
    const PDFWriteOptions* writeOptions = nullptr;
    unsigned char handOver = 0;
    int loadLimitMs = 120000;
};

// Makes, uses and destroys a converter on a worker thread, as the export drivers do; the reason of a
// failure recorded on that thread goes to *reason.
bool ConvertOnWorker(const QUrl& source, const QUrl& output, const Settings& settings = {}, QString* reason = nullptr) {
    // result is written on the worker and read here only after RunOffMainThread has returned, once
    // the lambda has run.
    bool result = false;
    RunOffMainThread([&] {
        // Created first inside the lambda, so it stays in scope while the converter runs and until
        // the reason is read. If no reason was recorded, *reason is set to an empty string.
        FailureScope scope;
        HTMLToPDF converter;
        converter.Init(settings.width, settings.height, settings.margin, settings.margin, settings.margin,
                       settings.margin, settings.orientation, settings.writeOptions);
        converter.SetTempDestinationURL(output);
        converter.SetSaveAsSinglePDF(settings.handOver);
        // The one limit is used for both time limits the converter takes.
        // FailuresAnswerNoAndWriteNothing lowers it to 1500 ms.
        converter.SetTimeLimits(settings.loadLimitMs, settings.loadLimitMs);
        result = converter.SaveAsPDF(source);
        if (reason) *reason = scope.hasReason() ? scope.reason() : QString();
    });
    return result;
}

// Each test gets its own temporary folder, which is removed with the fixture.
class HTMLToPDFTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Uses EXPECT, because ASSERT cannot be used in a function that returns a value. The URL is
    // returned even if writing failed, and the test then fails later.
    QUrl write(const QString& name, const QByteArray& bytes) {
        EXPECT_TRUE(WriteFile(path(name), bytes));
        return QUrl::fromLocalFile(path(name));
    }
    QTemporaryDir m_dir;
};

TEST_F(HTMLToPDFTest, PerFileOutputCarriesTheRunsOptionsAndTheMainThreadKeepsRunning) {
    const QUrl source = write(QStringLiteral("hello.html"), Paragraphs("Hello HTML", 120));
    const QUrl output = QUrl::fromLocalFile(path(QStringLiteral("hello.pdf")));
    PDFWriteOptions options;
    options.Title = QStringLiteral("Run title");
    options.Author = QStringLiteral("Run author");
    options.UserPassword = QStringLiteral("open");

    // Atomic, because the worker reads the count while the main thread's timer increments it.
    std::atomic<int> ticks{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 0 ms timer fires on every pass of the main event loop, so ticks grows only while that loop
    // is running.
    ticker.start(0);
    int ticksBefore = -1;
    int ticksAfter = -1;
    bool result = false;
    RunOffMainThread([&] {
        HTMLToPDF converter;
        converter.Init(612, 792, 36, 36, 36, 36, 0, &options);
        converter.SetTempDestinationURL(output);
        ticksBefore = ticks;
        result = converter.SaveAsPDF(source);
        ticksAfter = ticks;
    });
    ticker.stop();

    ASSERT_TRUE(result);
    EXPECT_GT(ticksAfter, ticksBefore);  // the main thread served its timers while the worker waited
    const QString pdf = output.toLocalFile();
    // Every read of this file passes the user password "open", because per-file output carries the
    // run's write options, including that password.
    EXPECT_EQ(enginetest::IsEncryptedStatus(pdf), 0);
    EXPECT_EQ(enginetest::PdfInfoField(pdf, QStringLiteral("Title"), QStringLiteral("open")), QStringLiteral("Run title"));
    EXPECT_EQ(enginetest::PdfInfoField(pdf, QStringLiteral("Author"), QStringLiteral("open")), QStringLiteral("Run author"));
    const QSizeF size = PageSize(pdf, QStringLiteral("open"));
    EXPECT_NEAR(size.width(), 612, 1);
    EXPECT_NEAR(size.height(), 792, 1);
    // 120 paragraphs on a printable height of 792 - 72 = 720 points are expected to spill onto a
    // second page.
    EXPECT_GE(enginetest::PdfInfoField(pdf, QStringLiteral("Pages"), QStringLiteral("open")).toInt(), 2);
    // -upw gives pdftotext the user password, and "-" sends the text to stdout.
    const auto text = testsupport::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-upw"), QStringLiteral("open"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains("Hello HTML"));
    EXPECT_TRUE(text.out.contains("Paragraph 120 of the document."));
}

TEST_F(HTMLToPDFTest, HandOverModeWritesThePlainPrintedDocumentInTheAskedOrientation) {
    const QUrl source = write(QStringLiteral("wide.htm"), Paragraphs("Hand over", 3));
    const QUrl output = QUrl::fromLocalFile(path(QStringLiteral("scratch.pdf")));
    PDFWriteOptions options;
    options.Title = QStringLiteral("Not for scratch files");
    options.UserPassword = QStringLiteral("secret");
    Settings settings;
    settings.width = 500;
    settings.height = 700;
    // Orientation 1 swaps the sides, so the page asked for as 500 x 700 comes back 700 wide and
    // 500 high.
    settings.orientation = 1;
    settings.writeOptions = &options;
    settings.handOver = 1;
    ASSERT_TRUE(ConvertOnWorker(source, output, settings));

    const QString pdf = output.toLocalFile();
    // The encryption status expected here differs from the per-file test's, although a user
    // password is given in the options.
    EXPECT_EQ(enginetest::IsEncryptedStatus(pdf), 2);
    // The title is read without any password, and it must not be the one in the options.
    EXPECT_NE(enginetest::PdfInfoField(pdf, QStringLiteral("Title")), options.Title);
    const QSizeF size = PageSize(pdf);
    EXPECT_NEAR(size.width(), 700, 1);
    EXPECT_NEAR(size.height(), 500, 1);
}

// The web engine rounds the paper to its own units; the pages written have the size asked for, every box.
TEST_F(HTMLToPDFTest, PagesHaveExactlyThePaperSizeAskedFor) {
    const QUrl source = write(QStringLiteral("sized.html"), Paragraphs("Sized", 60));
    struct Case {
        double width, height;
        quint64 orientation;
        double pageWidth, pageHeight;
    } cases[] = {{595.28, 841.89, 0, 595.28, 841.89}, {595.28, 841.89, 1, 841.89, 595.28}, {612, 792, 0, 612, 792},
                 {419.53, 595.28, 0, 419.53, 595.28}};
    for (const Case& c : cases) {
        const QUrl output = QUrl::fromLocalFile(path(QStringLiteral("sized.pdf")));
        Settings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.orientation = c.orientation;
        ASSERT_TRUE(ConvertOnWorker(source, output, settings)) << c.width << "x" << c.height;
        // Asks pdfinfo for the boxes of pages 1 and 2. With 60 paragraphs the document has both
        // pages, so the ten expected boxes can be counted.
        const QString boxes = QString::fromUtf8(
            testsupport::RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("2"), output.toLocalFile()}).out);
        // Captures the box name and its four numbers x0 y0 x1 y1. The width is x1 - x0 and the
        // height y1 - y0, each allowed to be off by 0.01 points.
        const QRegularExpression box(QStringLiteral(R"((\w+Box):\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+))"));
        int seen = 0;
        for (const QRegularExpressionMatch& match : box.globalMatch(boxes)) {
            ++seen;
            EXPECT_NEAR(match.captured(4).toDouble() - match.captured(2).toDouble(), c.pageWidth, 0.01) << match.captured(0).toStdString();
            EXPECT_NEAR(match.captured(5).toDouble() - match.captured(3).toDouble(), c.pageHeight, 0.01) << match.captured(0).toStdString();
        }
        EXPECT_EQ(seen, 10) << boxes.toStdString();  // media, crop, bleed, trim and art box of two pages
    }
}

TEST_F(HTMLToPDFTest, AWebArchiveConverts) {
    // The main resource holds the page bytes, the URL, the MIME type and the text encoding. The
    // property list is saved as XML under a .webarchive name.
    const QVariantMap archive{
        {QStringLiteral("WebMainResource"),
         QVariantMap{{QStringLiteral("WebResourceData"), QByteArray("<h1>Archived page</h1>")},
                     {QStringLiteral("WebResourceURL"), QStringLiteral("https://example.org/index.html")},
                     {QStringLiteral("WebResourceMIMEType"), QStringLiteral("text/html")},
                     {QStringLiteral("WebResourceTextEncodingName"), QStringLiteral("UTF-8")}}}};
    const QUrl source = write(QStringLiteral("saved.webarchive"), SerializePropertyListXML(archive));
    const QUrl output = QUrl::fromLocalFile(path(QStringLiteral("saved.pdf")));
    // Uses the default settings: a 612 x 792 page and no write options.
    ASSERT_TRUE(ConvertOnWorker(source, output));
    const auto text = testsupport::RunTool(QStringLiteral("pdftotext"), {output.toLocalFile(), QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains("Archived page"));
}

TEST_F(HTMLToPDFTest, FailuresAnswerNoAndWriteNothing) {
    // A folder with an HTML name. Its path exists but cannot be read as a file, so its reason
    // differs from "no such file".
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.html")));
    // The script never yields, so the page never finishes loading. With the 1500 ms limit, the
    // reason reports the limit as 2 s.
    const QUrl endless = write(QStringLiteral("endless.html"), "<p>Start</p><script>while (true) {}</script>");
    const QUrl good = write(QStringLiteral("good.html"), "<p>Good</p>");
    struct Case {
        const char* name;
        QUrl source;
        QString output;
        QString reason;  // the start of the reason recorded
    } cases[] = {
        {"missing file", QUrl::fromLocalFile(path(QStringLiteral("missing.html"))), path(QStringLiteral("a.pdf")),
         QStringLiteral("no such file")},
        {"folder", QUrl::fromLocalFile(path(QStringLiteral("folder.html"))), path(QStringLiteral("b.pdf")),
         QStringLiteral("the file does not exist or cannot be read")},
        {"load never ends", endless, path(QStringLiteral("c.pdf")), QStringLiteral("the page did not finish loading within 2 s")},
        {"output folder missing", good, path(QStringLiteral("no/such/folder/d.pdf")),
         QStringLiteral("cannot write ") + path(QStringLiteral("no/such/folder/d.pdf"))},
        {"no output named", good, QString(), QStringLiteral("no destination was given")},
    };
    Settings settings;
    // Kept well below the 120 s default, so that the load that never ends gives up quickly.
    settings.loadLimitMs = 1500;
    for (const Case& c : cases) {
        // An empty output string stands for no destination, passed as an empty QUrl.
        const QUrl output = c.output.isEmpty() ? QUrl() : QUrl::fromLocalFile(c.output);
        QString reason;
        EXPECT_FALSE(ConvertOnWorker(c.source, output, settings, &reason)) << c.name;
        // Only the start of the reason is checked, because a reason may continue, for example with
        // the system's error after the path that cannot be written.
        EXPECT_TRUE(reason.startsWith(c.reason)) << c.name << ": " << reason.toStdString();
        // Only cases with a named output can check that no file was written.
        if (!c.output.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.output)) << c.name;
        }
    }
    // No paper: the print fails at once rather than at its time limit.
    Settings noPaper;
    // The margins stay at 36 on a page of 0 x 0, so there is no room to print.
    noPaper.width = noPaper.height = 0;
    QString reason;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ConvertOnWorker(good, QUrl::fromLocalFile(path(QStringLiteral("e.pdf"))), noPaper, &reason));
    EXPECT_EQ(reason, QStringLiteral("the paper size or its margins leave no room to print"));
    // Far below the 120 s limit that noPaper keeps, so a print that waited out its limit would
    // fail this check.
    EXPECT_LT(clock.elapsed(), 20000);
    // Listing only the three inputs proves that no case left a PDF behind, including e.pdf, which
    // was not checked above.
    EXPECT_EQ(testsupport::ListFolder(m_dir.path()),
              (QStringList{QStringLiteral("endless.html"), QStringLiteral("folder.html"), QStringLiteral("good.html")}));
}

// The converter is used directly on the test's main thread. SaveAsPDF must answer false without
// writing the output.
TEST_F(HTMLToPDFTest, OnTheMainThreadItAnswersNoAtOnce) {
    const QUrl source = write(QStringLiteral("main.html"), "<p>Main</p>");
    const QString output = path(QStringLiteral("main.pdf"));
    HTMLToPDF converter;
    converter.Init(612, 792, 36, 36, 36, 36, 0, nullptr);
    converter.SetTempDestinationURL(QUrl::fromLocalFile(output));
    EXPECT_FALSE(converter.SaveAsPDF(source));
    EXPECT_FALSE(QFileInfo::exists(output));
}

// Drives the converter from the list form of the options: entries, a folder destination, the page
// and margins, a progress callback and shared write options.
class HTMLToPDFListTest : public HTMLToPDFTest {
protected:
    void SetUp() override {
        HTMLToPDFTest::SetUp();
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("out")));
        m_options.destinationURL = QUrl::fromLocalFile(path(QStringLiteral("out")));
        m_options.pageWidth = 612;
        m_options.pageHeight = 792;
        m_options.leftMargin = m_options.rightMargin = m_options.topMargin = m_options.bottomMargin = 36;
        // Progress goes to m_receiver, whose reports() the tests compare with the statuses they
        // expect.
        m_options.progressCallback = {&m_receiver, &ProgressReceiver::reportProgress};
        m_writeOptions.Title = QStringLiteral("Merged title");
        // The options point at a member, so they are valid only while the fixture lives.
        m_options.pdfWriteOptions = &m_writeOptions;
    }
    void add(const QString& name, const QByteArray& html) {
        // A null QByteArray means no file is written, which gives a missing entry. An empty but
        // non-null array would still create the file.
        const QUrl url = html.isNull() ? QUrl::fromLocalFile(path(name)) : write(name, html);
        m_entries << enginetest::MakeEntry(SourceFileTypeHTML, url.toLocalFile());
    }
    bool run(bool single) {
        // Set at run time, so entries added after SetUp are included.
        m_options.sourceURLs = &m_entries;
        bool result = false;
        RunOffMainThread([&] {
            HTMLToPDF converter;
            converter.Init(&m_options);
            converter.SetProgressCallbackInfo(m_options.progressCallback);
            converter.SetSaveAsSinglePDF(single);
            // single chooses both the mode and the method: a merge into destinationURL, or one PDF
            // per entry in the destination folder.
            result = single ? converter.SaveAsTextToSinglePDF() : converter.SaveAsPDF();
        });
        return result;
    }

    QList<SourceEntryMap> m_entries;
    OrvinetConversionOptions m_options;
    PDFWriteOptions m_writeOptions;
    enginetest::RecordingReceiver m_receiver;
};

TEST_F(HTMLToPDFListTest, OnePDFPerEntryStoppingAtTheFirstFailure) {
    add(QStringLiteral("first.html"), Paragraphs("First", 2));
    add(QStringLiteral("missing.html"), QByteArray());
    add(QStringLiteral("third.html"), Paragraphs("Third", 2));
    // The list stops at missing.html. first.pdf stays, third.html is never reached, and the two
    // NextFile reports are one for each entry reached.
    EXPECT_FALSE(run(false));
    EXPECT_EQ(testsupport::ListFolder(path(QStringLiteral("out"))), QStringList{QStringLiteral("first.pdf")});
    EXPECT_EQ(m_receiver.reports(), (QList<int>{ProgressStatusNextFile, ProgressStatusNextFile}));
    // Per-file output also carries the title from the shared write options.
    EXPECT_EQ(enginetest::PdfInfoField(path(QStringLiteral("out/first.pdf")), QStringLiteral("Title")),
              QStringLiteral("Merged title"));
}

TEST_F(HTMLToPDFListTest, AllEntriesIntoOneFile) {
    add(QStringLiteral("one.html"), Paragraphs("One", 2));
    add(QStringLiteral("two.html"), Paragraphs("Two", 150));
    const QString merged = path(QStringLiteral("out/all.pdf"));
    m_options.destinationURL = QUrl::fromLocalFile(merged);
    ASSERT_TRUE(run(true));
    // NextFile is reported for each entry, then Saving and Saved once for the merged file.
    EXPECT_EQ(m_receiver.reports(), (QList<int>{ProgressStatusNextFile, ProgressStatusNextFile, ProgressStatusSaving,
                                                ProgressStatusSaved}));
    // At least three pages, because the 150-paragraph second entry fills more than one page after
    // the first entry's page.
    EXPECT_GE(enginetest::PdfInfoField(merged, QStringLiteral("Pages")).toInt(), 3);
    EXPECT_EQ(enginetest::PdfInfoField(merged, QStringLiteral("Title")), QStringLiteral("Merged title"));
    const auto text = testsupport::RunTool(QStringLiteral("pdftotext"), {merged, QStringLiteral("-")});
    // The entries appear in the merged text in the order they were added.
    EXPECT_LT(text.out.indexOf("One"), text.out.indexOf("Two"));
    // Merging leaves no per-entry PDFs beside the merged file.
    EXPECT_EQ(testsupport::ListFolder(path(QStringLiteral("out"))), QStringList{QStringLiteral("all.pdf")});
}

TEST_F(HTMLToPDFListTest, AllIntoOneFileWritesNothingAfterAFailure) {
    add(QStringLiteral("one.html"), Paragraphs("One", 2));
    add(QStringLiteral("missing.html"), QByteArray());
    m_options.destinationURL = QUrl::fromLocalFile(path(QStringLiteral("out/all.pdf")));
    // The missing second entry means the merged file is not written at all, although the first
    // entry loaded.
    EXPECT_FALSE(run(true));
    EXPECT_TRUE(testsupport::ListFolder(path(QStringLiteral("out"))).isEmpty());
}

// Paths that do not exist are judged by exact extension spelling only. .HTM matches, but .Html,
// .SVG and a bare "html" with no dot do not.
TEST(IsHTMLFileTest, ByTypeIdentifierOrExactExtension) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("Existing.Html"));
    ASSERT_TRUE(WriteFile(existing, "<p>x</p>"));
    struct Case {
        QString path;
        bool expected;
    } cases[] = {
        {QStringLiteral("/nowhere/a.html"), true},  {QStringLiteral("/nowhere/a.HTM"), true},
        {QStringLiteral("/nowhere/a.xhtml"), true}, {QStringLiteral("/nowhere/a.svg"), true},
        {QStringLiteral("/nowhere/a.jsp"), true},   {QStringLiteral("/nowhere/a.aspx"), true},
        {QStringLiteral("/nowhere/a.Html"), false}, {QStringLiteral("/nowhere/a.SVG"), false},
        {QStringLiteral("/nowhere/a.txt"), false},  {QStringLiteral("/nowhere/html"), false},
        {existing, true},  // the type identifier of an existing file is HTML whatever the case
    };
    for (const Case& c : cases) EXPECT_EQ(IsHTMLFile(QUrl::fromLocalFile(c.path)), c.expected) << c.path.toStdString();
}

}  // namespace
