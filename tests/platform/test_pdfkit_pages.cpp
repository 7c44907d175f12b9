// Pages: rotation, boxes, and moving pages between documents.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>

#include "PDFDocument.h"
#include "PDFKitFixtures.h"
#include "TestSupport.h"

using namespace pdfkit_fixtures;

namespace {

// Writes the bytes under the given name in the scratch folder and opens that file. Tests that loop
// reuse one name, so each pass overwrites the file read by the pass before, whose document is gone
// by then. The result may be null, and every caller asserts against that.
std::unique_ptr<PDFDocument> Open(const Scratch& scratch, const QString& name, const QByteArray& bytes) {
    scratch.write(name, bytes);
    return PDFDocument::initWithURL(scratch.url(name));
}

// "Page n rot: r" lines of pdfinfo for every page.
QList<int> PdfInfoRotations(const QString& path) {
    // Asking pdfinfo for pages 1 to 999 makes it print lines for each page in page order, not just
    // the summary of the first page.
    const testsupport::ToolResult result = testsupport::RunTool("pdfinfo", {"-f", "1", "-l", "999", path});
    QList<int> rotations;
    for (const QString& line : QString::fromUtf8(result.out).split('\n')) {
        // Only the per-page lines carry "rot:". The text after the first colon is read as the
        // angle, so the list holds one rotation per page.
        if (line.startsWith("Page") && line.contains("rot:")) rotations << line.section(':', 1).trimmed().toInt();
    }
    return rotations;
}

// pdftotext ends every page with a form feed, so splitting on it leaves one empty piece at the
// end, which is dropped here. A blank page in the middle stays as an empty entry, and each page is
// trimmed so tests compare bare words.
QStringList PageTexts(const QString& path) {
    const testsupport::ToolResult result = testsupport::RunTool("pdftotext", {"-layout", path, "-"});
    QStringList pages = QString::fromUtf8(result.out).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString& page : pages) page = page.trimmed();
    return pages;
}

// Rotation is the page's own /Rotate, else the one inherited from the page tree root, reduced to
// 0, 90, 180 or 270. For example, -90 gives 270, 450 gives 90, 720 gives 0 and an inherited -270
// gives 90. An angle of 45, which is not a quarter turn, reads as 0. An own value wins over an
// inherited one: 180 over 90.
TEST(PDFKitPages, RotationIsReadInheritedAndNormalised) {
    Scratch scratch;
    struct Case {
        std::optional<long long> own;
        std::optional<long long> inherited;
        int expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0}, {90, std::nullopt, 90},   {-90, std::nullopt, 270},
        {450, std::nullopt, 90},         {-180, std::nullopt, 180}, {720, std::nullopt, 0},
        {45, std::nullopt, 0},           {std::nullopt, 90, 90},    {180, 90, 180},
        {std::nullopt, -270, 90},
    };
    for (const Case& c : cases) {
        // value_or(-1) only marks an absent value in the failure message; -1 is not among the
        // tested angles.
        SCOPED_TRACE(testing::Message() << "own " << c.own.value_or(-1) << " inherited " << c.inherited.value_or(-1));
        PageSpec spec;
        spec.rotate = c.own;
        const QByteArray bytes = BuildPDF({spec}, [&c](QPDF& qpdf) {
            // Setting /Rotate on the /Pages root, not on the page, is what makes the page inherit
            // it.
            if (c.inherited)
                qpdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(*c.inherited));
        });
        auto document = Open(scratch, "rot.pdf", bytes);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->pageAtIndex(0).rotation(), c.expected);
    }
}

// All four pages inherit 90 from the root. Accepted angles are reduced like read ones: -90 to 270,
// 360 to 0 and 540 to 180. An angle of 45 is refused, and that page keeps its inherited 90, which
// pdfinfo still reports after writing.
TEST(PDFKitPages, SetRotationTakesQuarterTurnsOnlyAndIsWritten) {
    Scratch scratch;
    PageSpec inherited;
    auto document = Open(scratch, "in.pdf", BuildPDF({inherited, inherited, inherited, inherited}, [](QPDF& qpdf) {
        qpdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    }));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->pageAtIndex(0).setRotation(-90));
    EXPECT_TRUE(document->pageAtIndex(1).setRotation(360));
    EXPECT_FALSE(document->pageAtIndex(2).setRotation(45));
    EXPECT_TRUE(document->pageAtIndex(3).setRotation(540));
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 270);
    EXPECT_EQ(document->pageAtIndex(1).rotation(), 0);
    EXPECT_EQ(document->pageAtIndex(2).rotation(), 90);  // unchanged, still inherited
    EXPECT_EQ(document->pageAtIndex(3).rotation(), 180);
    // A default-constructed page refuses any rotation.
    EXPECT_FALSE(PDFPage().setRotation(90));

    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf")));
    EXPECT_EQ(PdfInfoRotations(scratch.path("out.pdf")), (QList<int>{270, 0, 90, 180}));
}

// The crop box falls back to the media box when absent and is otherwise cut down to the media box.
// For example, (-50, 100, 800, 100) inside (0, 0, 612, 792) keeps x 0 to 612 and y 100 to 200,
// giving (0, 100, 612, 100). A crop box with no overlap at all falls back to the whole media box,
// not to an empty rectangle.
TEST(PDFKitPages, BoxesFallBackAndAreClippedToTheMediaBox) {
    Scratch scratch;
    struct Case {
        const char* name;
        QRectF media;
        std::optional<QRectF> crop;
        QRectF expectedMedia;
        QRectF expectedCrop;
    };
    const Case cases[] = {
        {"no crop box", QRectF(0, 0, 612, 792), std::nullopt, QRectF(0, 0, 612, 792), QRectF(0, 0, 612, 792)},
        {"crop inside", QRectF(0, 0, 852, 1212), QRectF(240, 0, 612, 792), QRectF(0, 0, 852, 1212),
         QRectF(240, 0, 612, 792)},
        {"crop reaching outside", QRectF(0, 0, 612, 792), QRectF(-50, 100, 800, 100), QRectF(0, 0, 612, 792),
         QRectF(0, 100, 612, 100)},
        {"crop wholly outside", QRectF(0, 0, 612, 792), QRectF(1000, 1000, 10, 10), QRectF(0, 0, 612, 792),
         QRectF(0, 0, 612, 792)},
        {"origin not at zero", QRectF(10, 20, 300, 400), std::nullopt, QRectF(10, 20, 300, 400),
         QRectF(10, 20, 300, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec spec;
        spec.media = c.media;
        spec.crop = c.crop;
        auto document = Open(scratch, "boxes.pdf", BuildPDF({spec}));
        ASSERT_NE(document, nullptr);
        const PDFPage page = document->pageAtIndex(0);
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxMediaBox), c.expectedMedia);
        EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxCropBox), c.expectedCrop);
    }
}

// The page has no /MediaBox of its own and takes the root's. Its crop box lists the far corner
// first: [500 700 100 50] spans x 100 to 500 and y 50 to 700, read as (100, 50, 400, 650).
TEST(PDFKitPages, ReversedAndInheritedBoxesAreNormalised) {
    Scratch scratch;
    PageSpec spec;
    auto document = Open(scratch, "boxes.pdf", BuildPDF({spec}, [](QPDF& qpdf) {
        QPDFObjectHandle page = qpdf.getAllPages().front();
        page.removeKey("/MediaBox");
        page.replaceKey("/CropBox", QPDFObjectHandle::parse("[500 700 100 50]"));
        qpdf.getRoot().getKey("/Pages").replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 595 842]"));
    }));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageAtIndex(0).boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 595, 842));
    EXPECT_EQ(document->pageAtIndex(0).boundsForBox(kPDFDisplayBoxCropBox), QRectF(100, 50, 400, 650));
}

// setBounds normalises a rectangle of negative size. Origin (400, 500) with size (-300, -400)
// covers x 100 to 400 and y 100 to 500, stored as (100, 100, 300, 400), and it survives writing
// and reading back.
TEST(PDFKitPages, SetBoundsIsWritten) {
    Scratch scratch;
    auto document = Open(scratch, "in.pdf", NumberedPDF(1));
    ASSERT_NE(document, nullptr);
    PDFPage page = document->pageAtIndex(0);
    page.setBounds(QRectF(0, 0, 800, 1000), kPDFDisplayBoxMediaBox);
    page.setBounds(QRectF(400, 500, -300, -400), kPDFDisplayBoxCropBox);  // given reversed
    EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 800, 1000));
    EXPECT_EQ(page.boundsForBox(kPDFDisplayBoxCropBox), QRectF(100, 100, 300, 400));
    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf")));
    auto reread = PDFDocument::initWithURL(scratch.url("out.pdf"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->pageAtIndex(0).boundsForBox(kPDFDisplayBoxCropBox), QRectF(100, 100, 300, 400));
    // pdfinfo's page size follows the crop box here, so it shows 300 x 400 rather than the 800 x
    // 1000 media box.
    EXPECT_EQ(PdfInfoField(scratch.path("out.pdf"), "Page size"), "300 x 400 pts");
}

// The sources live only in the inner block, so the merged document must keep what it needs from
// them to write after they are destroyed. Traced order: three appends give 1 2 3, inserting Other
// at 1 gives 1 Other 2 3, and inserting page 3 at 0 gives 3 1 Other 2 3.
TEST(PDFKitPages, PagesInsertedFromReleasedSourcesAreWritten) {
    Scratch scratch;
    PDFDocument merged;
    {
        auto first = Open(scratch, "a.pdf", NumberedPDF(3));
        // A small turned page; its text has to lie on the page for pdftotext to see it.
        const PageSpec small{"BT /F1 24 Tf 20 150 Td (Other) Tj ET", 90, QRectF(0, 0, 300, 300), std::nullopt};
        auto second = Open(scratch, "b.pdf", BuildPDF({small}));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Inserting at pageCount() appends. Valid positions run from 0 to the page count, so 99
        // and -1 fail below, as does a null page, and the count stays at five.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(merged.insertPage(first->pageAtIndex(i), merged.pageCount()).isNull());
        // In the middle, and before the first.
        const PDFPage inserted = merged.insertPage(second->pageAtIndex(0), 1);
        ASSERT_FALSE(inserted.isNull());
        EXPECT_EQ(inserted.index(), 1);
        // The inserted copy keeps the small source page's quarter turn and its 300 x 300 media
        // box.
        EXPECT_EQ(inserted.rotation(), 90);
        EXPECT_EQ(inserted.boundsForBox(kPDFDisplayBoxMediaBox), QRectF(0, 0, 300, 300));
        EXPECT_FALSE(merged.insertPage(first->pageAtIndex(2), 0).isNull());
        // Out of range, or no page at all.
        EXPECT_TRUE(merged.insertPage(first->pageAtIndex(0), 99).isNull());
        EXPECT_TRUE(merged.insertPage(first->pageAtIndex(0), -1).isNull());
        EXPECT_TRUE(merged.insertPage(PDFPage(), 0).isNull());
    }
    ASSERT_EQ(merged.pageCount(), 5);
    ASSERT_TRUE(merged.writeToURL(scratch.url("merged.pdf")));
    EXPECT_EQ(PageTexts(scratch.path("merged.pdf")), (QStringList{"Page 3", "Page 1", "Other", "Page 2", "Page 3"}));
    EXPECT_EQ(Qpdf({"--check", scratch.path("merged.pdf")}), 0);
}

// insertPage copies the page as it is at that moment, and copies do not follow later changes to
// the source or to each other. The third page is a copy of merged page 0, which was never turned,
// so pdfinfo reads 0, 180, 0. The source is dropped before writing.
TEST(PDFKitPages, SamePageInsertedTwiceGivesTwoIndependentPages) {
    Scratch scratch;
    auto source = Open(scratch, "a.pdf", NumberedPDF(2));
    ASSERT_NE(source, nullptr);
    PDFDocument merged;
    const PDFPage first = merged.insertPage(source->pageAtIndex(0), 0);
    // The source page is turned after the first copy was made: the second copy shows the turn, the first not.
    ASSERT_TRUE(source->pageAtIndex(0).setRotation(90));
    PDFPage second = merged.insertPage(source->pageAtIndex(0), 1);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(merged.pageCount(), 2);
    EXPECT_EQ(first.rotation(), 0);
    EXPECT_EQ(second.rotation(), 90);
    ASSERT_TRUE(second.setRotation(180));
    EXPECT_EQ(first.rotation(), 0);
    // A page of the document itself inserted again is duplicated.
    ASSERT_FALSE(merged.insertPage(merged.pageAtIndex(0), 2).isNull());
    EXPECT_EQ(merged.pageCount(), 3);
    source.reset();
    ASSERT_TRUE(merged.writeToURL(scratch.url("twice.pdf")));
    EXPECT_EQ(PageTexts(scratch.path("twice.pdf")), (QStringList{"Page 1", "Page 1", "Page 1"}));
    EXPECT_EQ(PdfInfoRotations(scratch.path("twice.pdf")), (QList<int>{0, 180, 0}));
}

// Pages taken from an encrypted source unlocked with its user password are written after the
// source is destroyed. The output carries no encryption: qpdf's --requires-password exits 2 for a
// file that is not encrypted.
TEST(PDFKitPages, PagesOfAnUnlockedEncryptedSourceAreWrittenAfterItIsGone) {
    Scratch scratch;
    scratch.write("plain.pdf", NumberedPDF(2));
    ASSERT_TRUE(Encrypt(scratch.path("plain.pdf"), scratch.path("enc.pdf"), {"user1", "owner1", "256"}));
    PDFDocument merged;
    {
        auto source = PDFDocument::initWithURL(scratch.url("enc.pdf"));
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->unlockWithPassword("user1"));
        merged.insertPage(source->pageAtIndex(1), 0);
        merged.insertPage(source->pageAtIndex(0), 1);
    }
    ASSERT_TRUE(merged.writeToURL(scratch.url("out.pdf")));
    EXPECT_EQ(Qpdf({"--requires-password", scratch.path("out.pdf")}), 2);
    EXPECT_EQ(PageTexts(scratch.path("out.pdf")), (QStringList{"Page 2", "Page 1"}));
}

// Indexes outside 0 to pageCount()-1 are refused. A handle to the removed page then reports index
// -1, and the page now at 1, formerly page 3, reports its new place.
TEST(PDFKitPages, RemovePageAtIndex) {
    Scratch scratch;
    auto document = Open(scratch, "a.pdf", NumberedPDF(3));
    ASSERT_NE(document, nullptr);
    const PDFPage second = document->pageAtIndex(1);
    EXPECT_FALSE(document->removePageAtIndex(3));
    EXPECT_FALSE(document->removePageAtIndex(-1));
    EXPECT_TRUE(document->removePageAtIndex(1));
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(second.index(), -1);
    EXPECT_EQ(document->pageAtIndex(1).index(), 1);
    ASSERT_TRUE(document->writeToURL(scratch.url("out.pdf")));
    EXPECT_EQ(PageTexts(scratch.path("out.pdf")), (QStringList{"Page 1", "Page 3"}));
}

// A default-constructed page answers every query with an empty value rather than failing.
TEST(PDFKitPages, NullPageAnswersNothing) {
    const PDFPage page;
    EXPECT_TRUE(page.isNull());
    EXPECT_FALSE(page);
    EXPECT_EQ(page.rotation(), 0);
    EXPECT_EQ(page.index(), -1);
    EXPECT_TRUE(page.boundsForBox(kPDFDisplayBoxCropBox).isNull());
    EXPECT_TRUE(page.string().isEmpty());
    EXPECT_EQ(page.attributedString(), nullptr);
    EXPECT_TRUE(page.renderToImage(72, 72).isNull());
}

// Builds a page spec with the given text and, when given, its own /Rotate.
PageSpec Text(const QByteArray& text, std::optional<long long> rotate = std::nullopt) {
    PageSpec spec;
    spec.text = text;
    spec.rotate = rotate;
    return spec;
}

// Converting to RGB32 gives one QRgb per pixel whatever format the render used. A pixel counts as
// drawn when any channel falls below 250, so faint near-white values still count as white.
bool AllWhite(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(row[x]) < 250 || qGreen(row[x]) < 250 || qBlue(row[x]) < 250) return false;
    }
    return true;
}

// Turned text is still read. An empty page gives an empty string and no rich text at all: a null
// pointer rather than an empty document.
TEST(PDFKitPages, TextOfPlainTurnedAndEmptyPages) {
    Scratch scratch;
    auto document = Open(scratch, "text.pdf", BuildPDF({Text("Hello"), Text("Turned", 90), Text("")}));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageAtIndex(0).string().trimmed(), "Hello");
    EXPECT_EQ(document->pageAtIndex(1).string().trimmed(), "Turned");
    EXPECT_TRUE(document->pageAtIndex(2).string().trimmed().isEmpty());
    EXPECT_EQ(document->pageAtIndex(2).attributedString(), nullptr);
}

// Each font change starts a run with its own format, and the Td move down splits the words into
// two blocks, joined by a newline in the plain text. /F2 is expected as bold Helvetica at 18
// points and /F3 as italic Times at 12.
TEST(PDFKitPages, AttributedStringKeepsFontRuns) {
    Scratch scratch;
    auto document = Open(scratch, "fonts.pdf",
                         BuildPDF({Text("BT /F2 18 Tf 72 700 Td (Bold words) Tj /F3 12 Tf 0 -40 Td (Slanted) Tj ET")}));
    ASSERT_NE(document, nullptr);
    const std::unique_ptr<QTextDocument> text = document->pageAtIndex(0).attributedString();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "Bold words\nSlanted");
    const QTextBlock first = text->begin();
    const QTextCharFormat bold = first.begin().fragment().charFormat();
    EXPECT_EQ(bold.fontFamilies().toStringList(), QStringList{"Helvetica"});  // subset tag dropped
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(bold.fontPointSize(), 18);
    const QTextCharFormat slanted = first.next().begin().fragment().charFormat();
    EXPECT_EQ(slanted.fontFamilies().toStringList(), QStringList{"Times"});
    EXPECT_TRUE(slanted.fontItalic());
    EXPECT_EQ(slanted.fontWeight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(slanted.fontPointSize(), 12);
}

// Bitmap size is the visible box times the resolution over 72: letter at 612 x 792 and 36 dpi
// gives 306 x 396. Every read reflects the current structure, including removals, rotations, crop
// changes and insertions made since opening.
TEST(PDFKitPages, TextAndRenderingFollowEdits) {
    Scratch scratch;
    auto document = Open(scratch, "doc.pdf", BuildPDF({Text("Page 1"), Text("Page 2"), Text("")}));
    auto other = Open(scratch, "other.pdf", BuildPDF({Text("Elsewhere")}));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(other, nullptr);
    PDFPage second = document->pageAtIndex(1);
    // The first reads come from the file as it is.
    EXPECT_EQ(document->pageAtIndex(0).string().trimmed(), "Page 1");
    const QImage letter = document->pageAtIndex(0).renderToImage(36, 36);
    EXPECT_EQ(letter.size(), QSize(306, 396));
    EXPECT_FALSE(AllWhite(letter));
    EXPECT_TRUE(AllWhite(document->pageAtIndex(2).renderToImage(36, 36)));

    // Every change of the structure is seen by the next read.
    ASSERT_TRUE(document->removePageAtIndex(0));
    EXPECT_EQ(second.string().trimmed(), "Page 2");
    ASSERT_TRUE(second.setRotation(90));
    // A quarter turn swaps the bitmap's sides, giving 396 x 306.
    EXPECT_EQ(second.renderToImage(36, 36).size(), QSize(396, 306));
    second.setBounds(QRectF(0, 392, 300, 400), kPDFDisplayBoxCropBox);
    // After the turn, the 400-point crop height lies across, so the first (x) resolution applies
    // to it. That gives 400 x 72/72 = 400 wide and 300 x 36/72 = 150 high.
    EXPECT_EQ(second.renderToImage(72, 36).size(), QSize(400, 150));
    const PDFPage inserted = document->insertPage(other->pageAtIndex(0), 0);
    EXPECT_EQ(inserted.string().trimmed(), "Elsewhere");
    // Inserting before it moves the handle from index 0 to 1, and the page still reads its own
    // text.
    EXPECT_EQ(second.index(), 1);
    EXPECT_EQ(second.string().trimmed(), "Page 2");
    // Absurd resolutions give no bitmap.
    EXPECT_TRUE(second.renderToImage(1e6, 1e6).isNull());
    EXPECT_TRUE(second.renderToImage(0, 72).isNull());
}

// user.pdf needs a password and is opened here with the owner one. owner.pdf opens without a
// password and forbids extraction, yet its text is still returned, so string() does not apply the
// copying permission.
TEST(PDFKitPages, TextOfProtectedDocuments) {
    Scratch scratch;
    scratch.write("plain.pdf", NumberedPDF(2));
    ASSERT_TRUE(Encrypt(scratch.path("plain.pdf"), scratch.path("user.pdf"), {"user1", "owner1", "128", "--use-aes=y"}));
    ASSERT_TRUE(Encrypt(scratch.path("plain.pdf"), scratch.path("owner.pdf"), {"", "owner1", "256", "--extract=n"}));
    auto user = PDFDocument::initWithURL(scratch.url("user.pdf"));
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(user->unlockWithPassword("owner1"));
    EXPECT_EQ(user->pageAtIndex(1).string().trimmed(), "Page 2");
    EXPECT_EQ(user->pageAtIndex(0).renderToImage(36, 36).size(), QSize(306, 396));
    auto owner = PDFDocument::initWithURL(scratch.url("owner.pdf"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->pageAtIndex(0).string().trimmed(), "Page 1");
}

}  // namespace
