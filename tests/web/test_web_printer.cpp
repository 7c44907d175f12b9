// Loading local documents into the web printer and printing them to PDF: paper, margins, orientation,
// text, images, pagination, backgrounds and the document kinds the converter takes.

#include <QDir>
#include <QPointF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WebPrinter.h"
#include "WebTestSupport.h"

using testsupport::WriteFile;

namespace {

class WebPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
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
    EXPECT_TRUE(text.contains(QStringLiteral("Row 1\n")) || text.contains(QStringLiteral("Row 1 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Row 150")));
    EXPECT_TRUE(webtest::PDFImageSizes(pdf).contains(QStringLiteral("40x30")));
    // The body has no margin of its own, so the first word starts at the page margins.
    const QPointF topLeft = webtest::FirstWordTopLeft(pdf);
    EXPECT_NEAR(topLeft.x(), 40, 1.5);
    EXPECT_GE(topLeft.y(), 50 - 1);
    EXPECT_LT(topLeft.y(), 50 + 12);
}

TEST_F(WebPrinterTest, LandscapeTurnsThePaper) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("a.html")), "<p>Landscape page</p>"));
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
    const webtest::LoadAndPrint run = printFile(path(QStringLiteral("bg.html")), WebPageLayout(612, 792, 0, 0, 0, 0, false));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString pdf = savePDF(run.pdf);
    EXPECT_EQ(webtest::PixelAt(pdf, 0.5, 0.5), 0xFFFFFFu);
    EXPECT_EQ(webtest::PixelAt(pdf, 0.05, 0.95), 0xFFFFFFu);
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
    [](const ::testing::TestParamInfo<DocumentKind>& info) {
        return QString::fromLatin1(info.param.fileName).replace(u'.', u'_').toStdString();
    });

TEST_F(WebPrinterTest, HTMLDataResolvesRelativeReferencesAgainstItsBase) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("dot.png")), webtest::MakePNG(24, 18)));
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
