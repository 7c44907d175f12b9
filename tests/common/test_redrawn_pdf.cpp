// CreateRedrawnPDFData: pages drawn upright in boxes the size of their visible area, vectors kept.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>

#include "PDFDocument.h"
#include "PDFPage.h"
#include "QNWUtil.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

// Renders every page as viewers show it (crop box, rotation applied) with pdftoppm.
QList<QImage> Render(const QString& pdf, const QString& prefix) {
    const testsupport::ToolResult result = testsupport::RunTool(
        QStringLiteral("pdftoppm"), {QStringLiteral("-cropbox"), QStringLiteral("-r"), QStringLiteral("72"),
                                     QStringLiteral("-gray"), pdf, prefix});
    QList<QImage> pages;
    if (result.exitCode != 0) return pages;
    for (int i = 1;; ++i) {
        QImage page(prefix + QStringLiteral("-%1.pgm").arg(i));
        if (page.isNull()) break;
        pages << page;
    }
    return pages;
}

// Pixels that differ clearly between the two renders, as a share of the inked pixels of the first: a page
// drawn turned, moved or clipped wrongly puts its text elsewhere and differs in about twice its ink.
double DifferenceToInk(const QImage& a, const QImage& b) {
    int different = 0;
    int ink = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(a.pixel(x, y)) < 128) ++ink;
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64) ++different;
        }
    }
    return ink == 0 ? 1.0 : double(different) / ink;
}

}  // namespace

TEST(RedrawnPDF, RotatedAndCroppedPagesBecomeUprightPagesOfTheirVisibleSize) {
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("source.pdf"));
    ASSERT_TRUE(testsupport::WriteFile(sourcePath, testsupport::MakeSimplePDF(4)));
    std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(QUrl::fromLocalFile(sourcePath));
    ASSERT_TRUE(document);
    // Page 1 turned, page 2 cropped around its text, page 3 both, page 4 upside down. The text in the
    // upper left corner shows whether a page came out the right way round.
    ASSERT_TRUE(document->pageAtIndex(0).setRotation(90));
    document->pageAtIndex(1).setBounds(QRectF(50, 400, 300, 350), kPDFDisplayBoxCropBox);
    document->pageAtIndex(2).setBounds(QRectF(50, 400, 300, 350), kPDFDisplayBoxCropBox);
    ASSERT_TRUE(document->pageAtIndex(2).setRotation(270));
    ASSERT_TRUE(document->pageAtIndex(3).setRotation(180));
    const QString editedPath = dir.filePath(QStringLiteral("edited.pdf"));
    ASSERT_TRUE(document->writeToURL(QUrl::fromLocalFile(editedPath)));

    const QByteArray redrawn = CreateRedrawnPDFData(*document);
    ASSERT_FALSE(redrawn.isEmpty());
    const QString redrawnPath = dir.filePath(QStringLiteral("redrawn.pdf"));
    ASSERT_TRUE(testsupport::WriteFile(redrawnPath, redrawn));

    EXPECT_EQ(testsupport::RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), redrawnPath}).exitCode, 0);
    const testsupport::ToolResult info = testsupport::RunTool(
        QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                    QStringLiteral("4"), redrawnPath});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QString text = QString::fromUtf8(info.out);
    const char* expectedSizes[] = {"792 x 612", "300 x 350", "350 x 300", "612 x 792"};
    for (int page = 1; page <= 4; ++page) {
        const QRegularExpression size(QStringLiteral("Page +%1 size: +%2 pts").arg(page).arg(expectedSizes[page - 1]));
        EXPECT_TRUE(size.match(text).hasMatch()) << "page " << page << "\n" << text.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Page +%1 rot: +0\\b").arg(page)).match(text).hasMatch())
            << "page " << page;
    }

    // Vectors and text are kept: the text layer is there and no page became an image.
    const testsupport::ToolResult words =
        testsupport::RunTool(QStringLiteral("pdftotext"), {redrawnPath, QStringLiteral("-")});
    for (int page = 1; page <= 4; ++page)
        EXPECT_TRUE(words.out.contains("Page " + QByteArray::number(page))) << words.out.toStdString();
    const testsupport::ToolResult images =
        testsupport::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), redrawnPath});
    EXPECT_EQ(images.out.count('\n'), 2) << images.out.toStdString();  // the header lines only

    // Each page looks as the source page looks in a viewer.
    const QList<QImage> before = Render(editedPath, dir.filePath(QStringLiteral("before")));
    const QList<QImage> after = Render(redrawnPath, dir.filePath(QStringLiteral("after")));
    ASSERT_EQ(before.size(), 4);
    ASSERT_EQ(after.size(), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(before[i].size(), after[i].size()) << "page " << i + 1;
        EXPECT_LT(DifferenceToInk(before[i], after[i]), 0.05) << "page " << i + 1;
    }
}

TEST(RedrawnPDF, EmptyDocumentGivesNoData) {
    PDFDocument empty;
    EXPECT_TRUE(CreateRedrawnPDFData(empty).isEmpty());
}
