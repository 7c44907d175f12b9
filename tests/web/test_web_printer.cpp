// Loading local documents into the web printer and printing them to PDF: paper, margins, orientation,
// text, images, pagination, backgrounds and the document kinds the converter takes.

#include <QDir>
#include <QPointF>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#include "TestSupport.h"
#include "WebPrinter.h"
#include "WebTestSupport.h"

using testsupport::WriteFile;

namespace {

// m_dir comes before m_printer, so the printer is destroyed first.
class WebPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Returns the path even when writing failed. The EXPECT only marks the test as failed.
    QString savePDF(const QByteArray& pdf, const QString& name = QStringLiteral("out.pdf")) {
        EXPECT_TRUE(WriteFile(path(name), pdf));
        return path(name);
    }
    webtest::LoadAndPrint printFile(const QString& file, const QPageLayout& layout) {
        return webtest::Run(m_printer, [&] { m_printer.loadURL(QUrl::fromLocalFile(file)); }, layout);
    }

    QTemporaryDir m_dir;
    WebPrinter m_printer;
};

// 150 bordered rows of 12 pt text run to at least three 700 pt pages. The meta charset declares
// the UTF-8 heading bytes. The picture is drawn at 80x60 CSS pixels, but pdfimages lists its own
// 40x30 pixels.
QByteArray LongTablePage() {
    QByteArray rows;
    for (int i = 1; i <= 150; ++i) rows += "<tr><td>Row " + QByteArray::number(i) + "</td><td>cell</td></tr>\n";
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
           "body { margin: 0; font: 12pt serif; } h1 { color: #202080; margin: 0; font-size: 16pt; }"
           "td { border: 1px solid #888; padding: 2px; }</style></head><body>"
           "<h1>Quarterly gr\xc3\xbc\xc3\x9f" "e</h1><p><img src='pics/chart.png' width='80' height='60'></p>"
           "<table>" + rows + "</table></body></html>";
}

TEST_F(WebPrinterTest, PrintsStyledPageWithImageAndLongTableOnTheAskedPaper) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("pics")));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("pics/chart.png")), webtest::MakePNG(40, 30)));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("report.html")), LongTablePage()));

    // The asserts below read the third argument as the left margin and the fifth as the top one.
    // The last argument is landscape.
    const QPageLayout layout = WebPageLayout(500, 700, 40, 30, 50, 60, false);
    const webtest::LoadAndPrint run = printFile(path(QStringLiteral("report.html")), layout);
    ASSERT_TRUE(run.loaded) << run.failure.toStdString();
    EXPECT_EQ(run.settledEvents, 1);
    ASSERT_TRUE(run.printed);

    const QString pdf = savePDF(run.pdf);
    const QSizeF size = webtest::MediaBoxSize(pdf);
    EXPECT_NEAR(size.width(), 500, 1);
    EXPECT_NEAR(size.height(), 700, 1);
    EXPECT_GE(webtest::PageCount(pdf), 3);
    const QString text = webtest::PDFText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Quarterly grüße")));
    // A space or line break must follow "Row 1", so the check cannot be met by "Row 10" or "Row
    // 150".
    EXPECT_TRUE(text.contains(QStringLiteral("Row 1\n")) || text.contains(QStringLiteral("Row 1 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Row 150")));
    EXPECT_TRUE(webtest::PDFImageSizes(pdf).contains(QStringLiteral("40x30")));
    // The body has no margin of its own, so the first word starts at the page margins.
    const QPointF topLeft = webtest::FirstWordTopLeft(pdf);
    EXPECT_NEAR(topLeft.x(), 40, 1.5);
    EXPECT_GE(topLeft.y(), 50 - 1);
    // The word's top may lie up to 12 pt below the 50 pt margin, leaving room for the heading's
    // line box.
    EXPECT_LT(topLeft.y(), 50 + 12);
}

TEST_F(WebPrinterTest, LandscapeTurnsThePaper) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("a.html")), "<p>Landscape page</p>"));
    // A 400 x 600 sheet with landscape set gives a media box 600 pt wide and 400 pt high.
    const webtest::LoadAndPrint run = printFile(path(QStringLiteral("a.html")), WebPageLayout(400, 600, 20, 20, 20, 20, true));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QSizeF size = webtest::MediaBoxSize(savePDF(run.pdf));
    EXPECT_NEAR(size.width(), 600, 1);
    EXPECT_NEAR(size.height(), 400, 1);
}

TEST_F(WebPrinterTest, CSSBackgroundsAreNotPrinted) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("bg.html")),
                          "<html><body style='background: #ff0000'><div style='background: #00ff00; height: 2000px'>"
                          "Coloured</div></body></html>"));
    // Zero margins and a 2000 px green block under a red body. Both sample points would be
    // coloured if backgrounds were printed.
    const webtest::LoadAndPrint run = printFile(path(QStringLiteral("bg.html")), WebPageLayout(612, 792, 0, 0, 0, 0, false));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString pdf = savePDF(run.pdf);
    EXPECT_EQ(webtest::PixelAt(pdf, 0.5, 0.5), 0xFFFFFFu);
    EXPECT_EQ(webtest::PixelAt(pdf, 0.05, 0.95), 0xFFFFFFu);
}

// The printable width of Letter with half-inch margins is 540 pt, 720 CSS pixels.
const QPageLayout kLetterHalfInch = WebPageLayout(612, 792, 36, 36, 36, 36, false);

// Returns the first word whose text is exactly the one asked for.
std::optional<webtest::WordBox> FindWord(const QList<webtest::WordBox>& words, const QString& text) {
    for (const webtest::WordBox& word : words)
        if (word.text == text) return word;
    return std::nullopt;
}

TEST_F(WebPrinterTest, ContentWiderThanThePaperIsScaledToThePrintableWidth) {
    // A flex row of 2,400 CSS pixels (1,800 pt), in standards and in quirks mode; both ends on page 1.
    const QByteArray row = "<body style='margin: 0'><div style='display: flex; width: 2400px'>"
                           "<div style='flex: 1'>LEFTEND</div><div style='flex: 1; text-align: right'>RIGHTEND</div>"
                           "</div><p>Below the row</p></body>";
    // Both ends must fit 2400 CSS pixels into 720. That scales the row by 0.3, so LEFTEND starts
    // at 36 pt and RIGHTEND ends at 576 pt. The check runs with the doctype and again without it.
    for (const QByteArray& page : {"<!DOCTYPE html>" + row, row}) {
        ASSERT_TRUE(WriteFile(path(QStringLiteral("wide.html")), page));
        const webtest::LoadAndPrint run = printFile(path(QStringLiteral("wide.html")), kLetterHalfInch);
        ASSERT_TRUE(run.printed) << run.failure.toStdString();
        const QString pdf = savePDF(run.pdf);
        EXPECT_EQ(webtest::PageCount(pdf), 1);
        const QList<webtest::WordBox> words = webtest::WordBoxes(pdf);
        const auto left = FindWord(words, QStringLiteral("LEFTEND"));
        const auto right = FindWord(words, QStringLiteral("RIGHTEND"));
        ASSERT_TRUE(left && right) << page.left(20).toStdString();
        EXPECT_NEAR(left->box.left(), 36, 1);
        EXPECT_NEAR(right->box.right(), 612 - 36, 1.5);
        EXPECT_TRUE(FindWord(words, QStringLiteral("Below")));
    }
}

TEST_F(WebPrinterTest, ContentThatFitsStaysAtFullSize) {
    // 600 CSS pixels fit in 720: the box ends at 36 + 600 x 0.75 = 486 pt, its 16 px text is 12 pt high.
    ASSERT_TRUE(WriteFile(path(QStringLiteral("fits.html")),
                          "<!DOCTYPE html><body style='margin: 0; font: 16px sans-serif'>"
                          "<div style='width: 600px; text-align: right'>BOXEND</div></body>"));
    const webtest::LoadAndPrint run = printFile(path(QStringLiteral("fits.html")), kLetterHalfInch);
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const auto word = FindWord(webtest::WordBoxes(savePDF(run.pdf)), QStringLiteral("BOXEND"));
    ASSERT_TRUE(word);
    EXPECT_NEAR(word->box.right(), 486, 1.5);
    // 16 px is 12 pt. pdftotext's box is taller than the font size, about 13.8 pt, with 2.5 pt
    // allowed either way.
    EXPECT_NEAR(word->box.height(), 12 * 1.15, 2.5);
}

TEST_F(WebPrinterTest, BeforePrintHandlersRunOnceBeforeThePageIsPrinted) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("handlers.html")),
                          "<p id='state'>Not prepared</p><script>let calls = 0;"
                          "addEventListener('beforeprint', () => {"
                          "  ++calls; document.getElementById('state').textContent = 'Prepared ' + calls + ' time(s)'; });"
                          "</script>"));
    const webtest::LoadAndPrint run = printFile(path(QStringLiteral("handlers.html")), kLetterHalfInch);
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString text = webtest::PDFText(savePDF(run.pdf));
    // The text reads "1 time(s)" only if the handler ran exactly once before the page was
    // captured.
    EXPECT_TRUE(text.contains(QStringLiteral("Prepared 1 time(s)"))) << text.toStdString();
}

struct DocumentKind {
    const char* fileName;
    const char* content;
    const char* expectedText;
};

class WebDocumentKindTest : public WebPrinterTest, public ::testing::WithParamInterface<DocumentKind> {};

TEST_P(WebDocumentKindTest, PrintsTheDocumentsText) {
    const DocumentKind& kind = GetParam();
    const QString file = path(QString::fromLatin1(kind.fileName));
    ASSERT_TRUE(WriteFile(file, kind.content));
    const webtest::LoadAndPrint run = printFile(file, WebPageLayout(612, 792, 36, 36, 36, 36, false));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    EXPECT_EQ(run.settledEvents, 1);  // subframes, missing or not, neither end nor repeat the page's load
    EXPECT_TRUE(webtest::PDFText(savePDF(run.pdf)).contains(QString::fromUtf8(kind.expectedText)));
}

// XHTML and SVG are recognised by their extensions. One frame is missing and one comes from a data
// URL. The .HTM case checks that the extension is matched regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WebDocumentKindTest,
    ::testing::Values(
        DocumentKind{"page.xhtml",
                     "<?xml version='1.0' encoding='UTF-8'?>\n<html xmlns='http://www.w3.org/1999/xhtml'>"
                     "<head><title>x</title></head><body><p>Strict XHTML body</p></body></html>",
                     "Strict XHTML body"},
        DocumentKind{"drawing.svg",
                     "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                     "<rect x='10' y='10' width='100' height='50' fill='blue'/>"
                     "<text x='20' y='120' font-size='20'>Vector label</text></svg>",
                     "Vector label"},
        DocumentKind{"frames.html",
                     "<p>Outer page</p><iframe src='missing-frame.html'></iframe>"
                     "<iframe src='data:text/html,<p>Inner frame</p>'></iframe>",
                     "Outer page"},
        DocumentKind{"UPPER.HTM", "<p>Upper-case extension</p>", "Upper-case extension"}),
    [](const ::testing::TestParamInfo<DocumentKind>& caseInfo) {
        // "page.xhtml" becomes "page_xhtml", because test names may hold only letters, digits and
        // underscores.
        return QString::fromLatin1(caseInfo.param.fileName).replace(u'.', u'_').toStdString();
    });

TEST_F(WebPrinterTest, HTMLDataResolvesRelativeReferencesAgainstItsBase) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("dot.png")), webtest::MakePNG(24, 18)));
    // The trailing slash makes "dot.png" resolve inside the folder. Without it, the folder's last
    // path segment would be replaced and the image looked for in the parent folder.
    const QUrl base = QUrl::fromLocalFile(m_dir.path() + u'/');
    const webtest::LoadAndPrint run = webtest::Run(
        m_printer, [&] { m_printer.loadHTML("<p>From memory</p><img src='dot.png'>", base); },
        WebPageLayout(612, 792, 36, 36, 36, 36, false));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString pdf = savePDF(run.pdf);
    EXPECT_TRUE(webtest::PDFText(pdf).contains(QStringLiteral("From memory")));
    EXPECT_TRUE(webtest::PDFImageSizes(pdf).contains(QStringLiteral("24x18")));
}

TEST_F(WebPrinterTest, OnePrinterLoadsDocumentsOneAfterAnother) {
    // One printer prints three documents in turn. Each print must show its own number and settle
    // exactly once.
    for (int i = 0; i < 3; ++i) {
        const QString file = path(QStringLiteral("doc%1.html").arg(i));
        ASSERT_TRUE(WriteFile(file, "<p>Document number " + QByteArray::number(i) + "</p>"));
        const webtest::LoadAndPrint run = printFile(file, WebPageLayout(612, 792, 36, 36, 36, 36, false));
        ASSERT_TRUE(run.printed) << run.failure.toStdString();
        EXPECT_EQ(run.settledEvents, 1);
        EXPECT_TRUE(webtest::PDFText(savePDF(run.pdf)).contains(QStringLiteral("Document number %1").arg(i)));
    }
}

}  // namespace
