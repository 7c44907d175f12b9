// The time bound on a page's text and drawing in the page model: a page whose drawing never ends in any
// useful time gives no text and no bitmap once its time is up, and the pages beside it are read as usual.
//
// The slow page draws a form that draws the next one ten times, eight deep: 10^8 glyphs from a file of a
// few KB. The bound is read once per process from PAGLOOM_PAGE_SECONDS; ctest runs every test in a process
// of its own, so the test sets it before anything reads it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextDocument>
#include <chrono>

#include "PDFDocument.h"
#include "PDFPage.h"
#include "PageDeadline.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

QByteArray SlowSecondPage() {
    testsupport::TestPDFBuilder builder;
    const QRectF box(0, 0, 200, 200);
    const QPDFObjectHandle font = builder.font("Helvetica");
    const QPDFObjectHandle resources = QPDFObjectHandle::newDictionary(
        {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}});
    const QPDFObjectHandle form = builder.nestedForms(8, "BT /F1 1 Tf 10 10 Td (x) Tj ET", resources, box, true);
    for (int page = 1; page <= 2; ++page) {
        testsupport::TestPDFPage spec;
        spec.media = box;
        spec.fonts = {{"/F1", font}};
        if (page == 2) {
            spec.xobjects = {{"/X", form}};
            spec.content = "/X Do";
        } else {
            spec.content = "BT /F1 14 Tf 20 150 Td (First page) Tj ET";
        }
        builder.addPage(spec);
    }
    return builder.bytes();
}

TEST(PDFKitPageBound, SlowPageGivesNoTextAndNoBitmapOnceItsTimeIsUp) {
    qputenv("PAGLOOM_PAGE_SECONDS", "0.3");
    if (PageTimeLimit() != std::chrono::milliseconds(300))
        GTEST_SKIP() << "the bound was read before this test set it (run the test on its own)";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("slow.pdf"));
    ASSERT_TRUE(testsupport::WriteFile(path, SlowSecondPage()));
    const std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(document);

    const PDFPage first = document->pageAtIndex(0);
    EXPECT_EQ(first.string().trimmed(), QStringLiteral("First page"));
    const std::unique_ptr<QTextDocument> rich = first.attributedString();
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->toPlainText().trimmed(), QStringLiteral("First page"));
    EXPECT_EQ(first.renderToImage(72, 72).size(), QSize(200, 200));

    const PDFPage slow = document->pageAtIndex(1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(slow.string().isEmpty());
    EXPECT_EQ(slow.attributedString(), nullptr);
    EXPECT_TRUE(slow.renderToImage(72, 72).isNull());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
