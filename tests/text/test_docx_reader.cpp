// DOCX reader: a package written here (heading, formatted runs, list, 2x2 table, picture) read back, and
// damaged packages that must fail cleanly.

#include "DocumentReaders.h"
#include "TestSupport.h"
#include "XmlPackageFixtures.h"
#include "ZipArchive.h"

#include <QTemporaryDir>
#include <QTextList>
#include <gtest/gtest.h>

using namespace xmlfixtures;

namespace {

// Wraps body in a complete main part: XML declaration, the shared namespace declarations and a
// trailing sectPr, so tests supply only paragraphs and tables.
QByteArray documentXml(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document)" + kDocxNamespaces + "><w:body>" + body +
           "<w:sectPr/></w:body></w:document>";
}

// One paragraph for each feature the tests check. Spacing and indents are in twentieths of a
// point: 120 and 240 give 6 and 12 pt, 720 and 360 give 36 and 18 pt. The complex field PAGE and
// the simple field NUMPAGES add only their results 7 and 9; the instruction text and the deleted
// run add nothing. The drawing extent is in EMU, 12700 per point, so 254000 by 190500 is 20 by 15
// pt.
const QByteArray kBody = R"(
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>
<w:p><w:pPr><w:jc w:val="center"/><w:spacing w:before="120" w:after="240"/><w:ind w:left="720" w:firstLine="360"/></w:pPr>
  <w:r><w:t xml:space="preserve">Plain </w:t></w:r>
  <w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r>
  <w:r><w:rPr><w:i/><w:color w:val="FF0000"/><w:u w:val="single"/></w:rPr><w:t xml:space="preserve"> red</w:t></w:r>
  <w:r><w:rPr><w:sz w:val="36"/><w:rFonts w:ascii="Courier New"/><w:strike/><w:highlight w:val="yellow"/></w:rPr><w:t xml:space="preserve"> big</w:t></w:r>
  <w:r><w:rPr><w:rStyle w:val="Emph"/></w:rPr><w:t xml:space="preserve"> styled</w:t></w:r>
  <w:r><w:tab/><w:t>tabbed</w:t><w:br/><w:t>line</w:t></w:r>
  <w:hyperlink r:id="rIdLink"><w:r><w:t xml:space="preserve"> link</w:t></w:r></w:hyperlink>
  <w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>
  <w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>
  <w:fldSimple w:instr=" NUMPAGES "><w:r><w:t>9</w:t></w:r></w:fldSimple>
  <w:del><w:r><w:delText>gone</w:delText></w:r></w:del>
</w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>two</w:t></w:r></w:p>
<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="3000"/></w:tblGrid>
  <w:tr><w:tc><w:p><w:r><w:t>A1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>B1</w:t></w:r></w:p></w:tc></w:tr>
  <w:tr><w:tc><w:p><w:r><w:t>A2</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>B2</w:t></w:r></w:p></w:tc></w:tr>
</w:tbl>
<w:p><w:r><w:t>before</w:t><w:br w:type="page"/><w:t>after</w:t></w:r></w:p>
<w:p><w:r><w:drawing><wp:inline><wp:extent cx="254000" cy="190500"/><a:graphic><a:graphicData>
  <pic:pic><pic:blipFill><a:blip r:embed="rIdImg"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>
)";

// Document defaults give Calibri at 22 half-points, 11 pt; Heading1 adds bold at 32 half-points,
// 16 pt, and 480 twentieths, 24 pt, before. Loop1 and Loop2 are based on each other while no
// paragraph uses them, so reading the sheet must get past the cycle.
const QByteArray kStyles = R"(<?xml version="1.0"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri"/><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>
  <w:pPr><w:spacing w:before="480"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>
<w:style w:type="character" w:styleId="Emph"><w:name w:val="Emph"/><w:rPr><w:i/><w:color w:val="00FF00"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Loop1"><w:basedOn w:val="Loop2"/></w:style>
<w:style w:type="paragraph" w:styleId="Loop2"><w:basedOn w:val="Loop1"/></w:style>
</w:styles>)";

// Numbering id 1 maps to abstract list 0: decimal at level 0, starting at 1, with the text "%1.".
const QByteArray kNumbering = R"(<?xml version="1.0"?><w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
</w:numbering>)";

// The root relationship names word/document.xml as the office document.
const QByteArray kRootRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)";

// The ids match those kBody uses: rIdImg for both picture forms, rIdLink for the external
// hyperlink target, plus the styles and numbering parts.
const QByteArray kDocumentRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rIdNum" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
<Relationship Id="rIdImg" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>
<Relationship Id="rIdLink" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/" TargetMode="External"/>
</Relationships>)";

// A full package around body; the 4 by 3 red PNG is the picture that rIdImg resolves to.
Entries docxEntries(const QByteArray& body = kBody) {
    return {{"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
            {"_rels/.rels", kRootRels},
            {"word/document.xml", documentXml(body)},
            {"word/styles.xml", kStyles},
            {"word/numbering.xml", kNumbering},
            {"word/_rels/document.xml.rels", kDocumentRels},
            {"word/media/image1.png", testsupport::SolidPNG(4, 3, Qt::red)}};
}

// Each test gets its own temporary directory. readEntries writes the entries as doc.docx there,
// replacing any earlier file, and reads it with the DOCX reader; a failed write is recorded as a
// failure, but the read still runs.
class DOCXReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    std::unique_ptr<QTextDocument> readEntries(const Entries& entries, QString* error = nullptr, bool store = false) {
        const QString file = path(QStringLiteral("doc.docx"));
        EXPECT_TRUE(writeZip(file, entries, store));
        return ReadDOCXDocument(file, error);
    }
};

} // namespace

TEST_F(DOCXReaderTest, ReadsTextInOrderWithFieldsLinksAndBreaks) {
    QString error;
    auto doc = readEntries(docxEntries(), &error);
    ASSERT_TRUE(doc) << error.toStdString();
    const QStringList blocks = blockTexts(*doc);
    // The line break becomes a line separator and the tab stays; the field results 7 and 9 follow
    // the link text, and the picture is one object replacement character in the last block.
    const QString line = QStringLiteral("Plain bold red big styled\ttabbed") + QChar::LineSeparator +
                         QStringLiteral("line link79");
    const QStringList expected{"Title", line, "one", "two", "A1", "B1", "A2", "B2", "before", "after",
                               QString(QChar::ObjectReplacementCharacter)};
    // The block after the table is where the next paragraph goes; nothing else appears between them.
    QStringList nonEmpty;
    // Only blocks with text are compared, so empty blocks do not change the expected list.
    for (const QString& b : blocks)
        if (!b.isEmpty()) nonEmpty << b;
    EXPECT_EQ(nonEmpty, expected);
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("PAGE")));
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("gone")));
    // The page-type break splits the paragraph, and the block after it must have a page break
    // before it.
    EXPECT_EQ(blockWithText(*doc, "after").blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore,
              QTextFormat::PageBreak_AlwaysBefore);
    // The hyperlink run becomes an anchor whose href is the target of relationship rIdLink.
    const auto link = formatOf(*doc, " link");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isAnchor());
    EXPECT_EQ(link->anchorHref(), "https://example.org/");
}

TEST_F(DOCXReaderTest, ReadsRunAndParagraphFormats) {
    auto doc = readEntries(docxEntries());
    ASSERT_TRUE(doc);
    const auto plain = formatOf(*doc, "Plain");
    ASSERT_TRUE(plain);
    // The plain run takes the document defaults: 22 half-points, 11 pt, in Calibri.
    EXPECT_DOUBLE_EQ(plain->fontPointSize(), 11.0);
    EXPECT_EQ(plain->fontFamilies().toStringList(), QStringList{"Calibri"});
    EXPECT_NE(plain->fontWeight(), QFont::Bold);

    const auto bold = formatOf(*doc, "bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->fontWeight(), QFont::Bold);
    const auto red = formatOf(*doc, " red");
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->fontItalic());
    EXPECT_TRUE(red->fontUnderline());
    EXPECT_EQ(red->foreground().color(), QColor(255, 0, 0));
    const auto big = formatOf(*doc, " big");
    ASSERT_TRUE(big);
    // sz 36 half-points is 18 pt, and the yellow highlight becomes the background.
    EXPECT_DOUBLE_EQ(big->fontPointSize(), 18.0);
    EXPECT_EQ(big->fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_TRUE(big->fontStrikeOut());
    EXPECT_EQ(big->background().color(), QColor(255, 255, 0));
    const auto styled = formatOf(*doc, " styled");
    ASSERT_TRUE(styled);
    // The character style Emph alone supplies italic and the green colour for this run.
    EXPECT_TRUE(styled->fontItalic());
    EXPECT_EQ(styled->foreground().color(), QColor(0, 255, 0));

    const QTextBlock heading = blockWithText(*doc, "Title");
    EXPECT_EQ(heading.blockFormat().headingLevel(), 1);
    // Heading1's 480 twentieths before become a 24 pt top margin; its bold and 16 pt reach the run
    // through the paragraph style.
    EXPECT_DOUBLE_EQ(heading.blockFormat().topMargin(), 24.0);
    const auto title = formatOf(*doc, "Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(title->fontPointSize(), 16.0);

    // The block after the heading is the formatted paragraph; if "Plain" is not found, a default
    // block format is used and the checks below fail.
    const QTextBlockFormat para = formatOf(*doc, "Plain") ? doc->begin().next().blockFormat() : QTextBlockFormat();
    EXPECT_EQ(para.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(para.topMargin(), 6.0);
    EXPECT_DOUBLE_EQ(para.bottomMargin(), 12.0);
    EXPECT_DOUBLE_EQ(para.leftMargin(), 36.0);
    EXPECT_DOUBLE_EQ(para.textIndent(), 18.0);
}

TEST_F(DOCXReaderTest, ReadsListTableAndPicture) {
    auto doc = readEntries(docxEntries());
    ASSERT_TRUE(doc);
    const QTextBlock one = blockWithText(*doc, "one");
    const QTextBlock two = blockWithText(*doc, "two");
    ASSERT_TRUE(one.textList());
    // Both items share one list, and "two" is item number 1, counted from zero.
    EXPECT_EQ(one.textList(), two.textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(one.textList()->itemNumber(two), 1);
    EXPECT_EQ(blockWithText(*doc, "Title").textList(), nullptr);

    QTextTable* table = firstTable(*doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    // Cells are listed row by row.
    EXPECT_EQ(cellTexts(table), (QStringList{"A1", "B1", "A2", "B2"}));
    // The table follows the list directly, with no empty paragraph between them.
    EXPECT_EQ(table->firstCursorPosition().block().previous().text(), "two");

    const auto image = firstImage(*doc);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.size(), QSize(4, 3));
    EXPECT_EQ(image->image.pixelColor(0, 0), QColor(Qt::red));
    // Sizes in points come from the EMU extent: 254000 / 12700 = 20 and 190500 / 12700 = 15.
    EXPECT_DOUBLE_EQ(image->format.width(), 20.0);
    EXPECT_DOUBLE_EQ(image->format.height(), 15.0);
}

TEST_F(DOCXReaderTest, MergesSpannedCellsAndReadsVML) {
    // Three grid columns: the first cell spans two, and the third starts a vertical merge that the
    // empty continuation cell of the second row extends. The VML picture states its size in its
    // style attribute.
    const QByteArray body = R"(
<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>
  <w:tr><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>wide</w:t></w:r></w:p></w:tc>
        <w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>tall</w:t></w:r></w:p></w:tc></w:tr>
  <w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>y</w:t></w:r></w:p></w:tc>
        <w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr>
</w:tbl>
<w:p><w:r><w:pict xmlns:v="urn:schemas-microsoft-com:vml"><v:shape style="width:40pt;height:30pt"><v:imagedata r:id="rIdImg"/></v:shape></w:pict></w:r></w:p>)";
    auto doc = readEntries(docxEntries(body));
    ASSERT_TRUE(doc);
    QTextTable* table = firstTable(*doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    // gridSpan 2 becomes a column span at (0,0), the restart and its continuation a row span of 2
    // at (0,2), which leaves "y" at (1,1).
    EXPECT_EQ(table->cellAt(0, 2).rowSpan(), 2);
    EXPECT_EQ(cellText(table, 0, 0), "wide");
    EXPECT_EQ(cellText(table, 0, 2), "tall");
    EXPECT_EQ(cellText(table, 1, 1), "y");
    const auto image = firstImage(*doc);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.size(), QSize(4, 3));
    // The width comes from the VML style's 40pt, not from the PNG's 4 pixels.
    EXPECT_DOUBLE_EQ(image->format.width(), 40.0);
}

TEST_F(DOCXReaderTest, SharesRepeatedPicturesAndKeepsBrokenListItemsWhole) {
    // Two drawings with the same r:embed, each 12700 EMU, that is 1 pt, square.
    const QByteArray drawing = R"(<w:r><w:drawing><wp:inline><wp:extent cx="12700" cy="12700"/><a:blip r:embed="rIdImg"/></wp:inline></w:drawing></w:r>)";
    const QByteArray body = "<w:p>" + drawing + drawing + "</w:p>" + R"(
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>item</w:t><w:br w:type="page"/><w:t>rest</w:t></w:r></w:p>)";
    auto doc = readEntries(docxEntries(body));
    ASSERT_TRUE(doc);
    QStringList names;
    // Each image character adds its fragment's image name, so both pictures are counted even when
    // one fragment holds both.
    for (auto it = doc->begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            for (int i = 0; i < it.fragment().length(); ++i) names << it.fragment().charFormat().toImageFormat().name();
    ASSERT_EQ(names.size(), 2);
    // Both pictures carry the same image name, so the same image data serves both.
    EXPECT_EQ(names[0], names[1]);
    // A page break inside a list item starts a new block; the text after it is not a second list
    // item and carries the page break instead.
    EXPECT_TRUE(blockWithText(*doc, "item").textList());
    const QTextBlock rest = blockWithText(*doc, "rest");
    EXPECT_EQ(rest.textList(), nullptr);
    EXPECT_TRUE(rest.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

TEST_F(DOCXReaderTest, ReadsWithoutOptionalPartsOrRootRelationships) {
    // Only the main part: default formatting, same text.
    auto doc = readEntries({{"word/document.xml", documentXml("<w:p><w:r><w:t>alone</w:t></w:r></w:p>")}});
    ASSERT_TRUE(doc);
    // The text is read even with no content types, relationships, styles or numbering in the
    // package.
    EXPECT_EQ(doc->toPlainText(), "alone");
}

TEST_F(DOCXReaderTest, MalformedPackagesFailCleanly) {
    const QString good = path("good.docx");
    ASSERT_TRUE(writeZip(good, docxEntries()));
    // Kept so that the truncated case can be cut from a valid package's bytes.
    const QByteArray goodBytes = ReadFile(good);

    // A huge declared size: the stored document.xml claims 1 GiB in the central directory and local header.
    const QString huge = path("huge.docx");
    // Stored, not deflated, so the entry's real size stays small while the patched headers claim
    // 0x40000000 bytes.
    ASSERT_TRUE(writeZip(huge, {{"word/document.xml", documentXml("<w:p><w:r><w:t>x</w:t></w:r></w:p>")}}, true));
    const QByteArray hugeBytes = withDeclaredSize(ReadFile(huge), 0x40000000);
    ASSERT_TRUE(WriteFile(huge, hugeBytes));

    const QString truncated = path("truncated.docx");
    // Keeping half of the bytes cuts off the central directory at the end of the zip.
    ASSERT_TRUE(WriteFile(truncated, goodBytes.left(goodBytes.size() / 2)));
    const QString notZip = path("text.docx");
    ASSERT_TRUE(WriteFile(notZip, "This is plain text, not a package.\n"));
    const QString empty = path("empty.docx");
    ASSERT_TRUE(WriteFile(empty, QByteArray()));
    const QString noMain = path("nomain.docx");
    ASSERT_TRUE(writeZip(noMain, {{"word/styles.xml", kStyles}}));
    const QString deep = path("deep.docx");
    // 100000 runs nested inside one paragraph, a depth the reader has to refuse with a "deeply"
    // error.
    ASSERT_TRUE(writeZip(deep, {{"word/document.xml",
                                 deeplyNested("<w:document" + kDocxNamespaces + "><w:body><w:p>", "w:r", 100000,
                                              "</w:p></w:body></w:document>")}}));
    const QString badXml = path("badxml.docx");
    // The elements are never closed, so the XML is malformed.
    ASSERT_TRUE(writeZip(badXml, {{"word/document.xml", "<w:document" + kDocxNamespaces + "><w:body><w:p>"}}));
    const QString noBody = path("nobody.docx");
    // A root element with no body.
    ASSERT_TRUE(writeZip(noBody, {{"word/document.xml", "<w:document" + kDocxNamespaces + "/>"}}));

    // Each error must contain the given word, so the reason is checked as well as the failure; a
    // missing file reports a zip error like an unreadable package.
    const std::vector<std::pair<QString, QString>> cases{
        {huge, "too large"},       {truncated, "zip"}, {notZip, "zip"},           {empty, "zip"},
        {noMain, "missing part"},  {deep, "deeply"},   {badXml, "malformed XML"}, {noBody, "body"},
        {path("missing.docx"), "zip"}};
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file.toStdString());
        QString error;
        EXPECT_EQ(ReadDOCXDocument(file, &error), nullptr);
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }
}

TEST(ZipArchiveTest, EntriesAreCappedByActualBytesNotOnlyDeclaredSize) {
    QTemporaryDir dir;
    const QString file = dir.filePath("bomb.zip");
    // 1 MiB of zeros deflates to far fewer bytes than it inflates to.
    const QByteArray zeros(1024 * 1024, '\0');
    ASSERT_TRUE(writeZip(file, {{"zeros", zeros}}));
    // Declare a tiny uncompressed size so only the bytes actually inflated can reveal the entry's size.
    const QByteArray bytes = withDeclaredSize(ReadFile(file), 16);
    // Checks that the patch changed the bytes, so the lying archive really differs from the honest
    // one.
    ASSERT_NE(bytes, ReadFile(file));
    const QString bomb = dir.filePath("lying.zip");
    ASSERT_TRUE(WriteFile(bomb, bytes));

    auto honest = textread::ZipArchive::openFile(file);
    ASSERT_TRUE(honest);
    // The default limit reads all 1 MiB; a 64 KiB cap refuses the entry, and an absent name gives
    // nothing.
    EXPECT_EQ(honest->read("zeros").value_or(QByteArray()).size(), zeros.size());
    EXPECT_FALSE(honest->read("zeros", 64 * 1024));
    EXPECT_FALSE(honest->read("absent"));

    auto lying = textread::ZipArchive::openFile(bomb);
    // The lying archive may be refused at open; if it opens, a read must still fail once the
    // inflated bytes pass the 64 KiB cap, though the headers claim 16.
    if (lying) {
        EXPECT_FALSE(lying->read("zeros", 64 * 1024));
    }

    // openBytes reads the same archive from memory and refuses bytes that are not a zip.
    auto fromMemory = textread::ZipArchive::openBytes(ReadFile(file));
    ASSERT_TRUE(fromMemory);
    EXPECT_TRUE(fromMemory->contains("zeros"));
    EXPECT_FALSE(textread::ZipArchive::openBytes("not a zip"));
}

// A table style's conditional formats (header row, first column, banded rows, corner cell) reach the cells
// they name, as far as the table's look switches them on; a style based on another overrides its formats,
// and a cell's own shading wins over the style's.
TEST_F(DOCXReaderTest, TableStyleConditionalFormatsReachTheirCells) {
    // Grid sets a band size of one row and conditional formats for the header row, last row, first
    // column, first horizontal band and top-left corner; Derived is based on Grid and replaces
    // only the header fill.
    const QByteArray styles = R"(<?xml version="1.0"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="table" w:styleId="Grid"><w:name w:val="Grid"/>
  <w:tblPr><w:tblStyleRowBandSize w:val="1"/></w:tblPr>
  <w:tblStylePr w:type="firstRow"><w:rPr><w:b/><w:color w:val="FFFFFF"/></w:rPr><w:tcPr><w:shd w:val="clear" w:fill="1F4E79"/></w:tcPr></w:tblStylePr>
  <w:tblStylePr w:type="lastRow"><w:rPr><w:i/></w:rPr><w:tcPr><w:tcBorders><w:top w:val="double" w:sz="16" w:color="FF0000"/></w:tcBorders></w:tcPr></w:tblStylePr>
  <w:tblStylePr w:type="firstCol"><w:tcPr><w:shd w:val="clear" w:fill="DDDDDD"/></w:tcPr></w:tblStylePr>
  <w:tblStylePr w:type="band1Horz"><w:tcPr><w:shd w:val="clear" w:fill="D9E2F3"/></w:tcPr></w:tblStylePr>
  <w:tblStylePr w:type="nwCell"><w:tcPr><w:shd w:val="clear" w:fill="000000"/></w:tcPr></w:tblStylePr>
</w:style>
<w:style w:type="table" w:styleId="Derived"><w:name w:val="Derived"/><w:basedOn w:val="Grid"/>
  <w:tblStylePr w:type="firstRow"><w:tcPr><w:shd w:val="clear" w:fill="C00000"/></w:tcPr></w:tblStylePr>
</w:style>
</w:styles>)";
    // Builds a 4 by 3 table with the given style and look whose cells hold their own names, r0c0
    // to r3c2, with the optional shading on r2c2 only; an empty paragraph follows each table.
    const auto table = [](const char* style, const char* look, const char* ownShading = "") {
        QByteArray t = QByteArray("<w:tbl><w:tblPr><w:tblStyle w:val=\"") + style + "\"/>" + look +
                       "</w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>";
        for (int r = 0; r < 4; ++r) {
            t += "<w:tr>";
            for (int c = 0; c < 3; ++c) {
                const QByteArray name = "r" + QByteArray::number(r) + "c" + QByteArray::number(c);
                const bool own = r == 2 && c == 2 && *ownShading;
                t += "<w:tc>" + (own ? QByteArray("<w:tcPr>") + ownShading + "</w:tcPr>" : QByteArray()) +
                     "<w:p><w:r><w:t>" + name + "</w:t></w:r></w:p></w:tc>";
            }
            t += "</w:tr>";
        }
        return t + "</w:tbl><w:p/>";
    };
    // Table 0 switches on header row, last row, first column and horizontal bands. The hex looks
    // use the standard bits 0x0020 first row, 0x0080 first column, 0x0200 no horizontal bands and
    // 0x0400 no vertical bands, so 0600 drops the header and all bands, while 04A0 keeps the
    // header, the first column and horizontal bands, with no last row.
    const QByteArray body =
        table("Grid", R"(<w:tblLook w:firstRow="1" w:lastRow="1" w:firstColumn="1" w:lastColumn="0" w:noHBand="0" w:noVBand="1"/>)",
              R"(<w:shd w:val="clear" w:fill="00FF00"/>)") +
        table("Grid", R"(<w:tblLook w:val="0600"/>)") + table("Derived", R"(<w:tblLook w:val="04A0"/>)");
    Entries entries = docxEntries(body);
    // Swaps the sample styles part for the table styles; the other entries stay as they are.
    for (auto& [name, data] : entries)
        if (name == u"word/styles.xml") data = styles;
    auto doc = readEntries(entries);
    ASSERT_TRUE(doc);
    std::vector<QTextTable*> tables;
    // Only direct children of the root frame are taken, in document order, so the indexes follow
    // the order the tables were written in.
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame)) tables.push_back(t);
    ASSERT_EQ(tables.size(), 3u);

    struct Expect {
        int table, row, column;
        const char* fill;  // "" for none
        bool bold, italic;
    };
    // Expected fills are lowercase because QColor::name() gives lowercase hex. With a band size of
    // 1, row 1 is band 1 and row 2 band 2; in table 2, with no last row, row 3 is band 1 again.
    const Expect cases[] = {
        {0, 0, 0, "#000000", true, false},  // the corner beats the header row and the first column
        {0, 0, 1, "#1f4e79", true, false},  // header row
        {0, 1, 0, "#dddddd", false, false}, // first column beats the band
        {0, 1, 1, "#d9e2f3", false, false}, // first band after the header
        {0, 2, 1, "", false, false},        // second band: nothing
        {0, 2, 2, "#00ff00", false, false}, // the cell's own fill wins
        {0, 3, 1, "", false, true},         // last row
        {1, 0, 1, "", false, false},        // look 0600: no header row, no bands
        {1, 1, 1, "", false, false},
        {2, 0, 1, "#c00000", true, false},  // the derived style's header fill, the base's bold
        {2, 1, 1, "#d9e2f3", false, false}, // 04A0: bands on
        {2, 3, 1, "#d9e2f3", false, false}, // 04A0: no last row; the third band is band 1
    };
    for (const Expect& e : cases) {
        const QString at = QStringLiteral("table %1 r%2c%3").arg(e.table).arg(e.row).arg(e.column);
        const QTextTableCell cell = tables[size_t(e.table)]->cellAt(e.row, e.column);
        const QBrush fill = cell.format().background();
        // A fill compares the background's colour; no fill means the cell has no brush at all.
        if (*e.fill) EXPECT_EQ(fill.color().name(), QLatin1StringView(e.fill)) << at.toStdString();
        else EXPECT_EQ(fill.style(), Qt::NoBrush) << at.toStdString();
        // Bold and italic come from the first fragment of the cell's first block, the run that
        // holds the cell's name.
        const QTextCharFormat text = cell.firstCursorPosition().block().begin().fragment().charFormat();
        EXPECT_EQ(text.fontWeight() == QFont::Bold, e.bold) << at.toStdString();
        EXPECT_EQ(text.fontItalic(), e.italic) << at.toStdString();
    }
    // The header row's conditional format also makes its text white.
    EXPECT_EQ(formatOf(*doc, "r0c1")->foreground().color(), QColor(Qt::white));
    // The last row's own top line comes from its conditional format.
    const QTextTableCellFormat lastRow = tables[0]->cellAt(3, 1).format().toTableCellFormat();
    EXPECT_EQ(lastRow.topBorderBrush().color(), QColor(Qt::red));
    // Border sz is in eighths of a point, so 16 is 2 pt, above the 1.5 checked here.
    EXPECT_GT(lastRow.topBorder(), 1.5);
}
