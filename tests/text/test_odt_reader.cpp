// OpenDocument text readers: a package written here (ODF 1.2 and OpenOffice 1.x namespaces), a flat .fodt with
// an inline picture, and damaged inputs that must fail cleanly.

#include "DocumentReaders.h"
#include "TestSupport.h"
#include "XmlPackageFixtures.h"

#include <QTemporaryDir>
#include <QTextList>
#include <gtest/gtest.h>

using namespace xmlfixtures;

namespace {

// ODF 1.2 namespace declarations. Each begins with a space so the string can be appended right
// after an element name.
const QByteArray kOdfNs =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
    R"( xmlns:xlink="http://www.w3.org/1999/xlink")";

// Binds the same prefixes as kOdfNs to the OpenOffice 1.x URIs, so markup of the older format can
// be read with the familiar prefixes.
const QByteArray kOO1Ns =
    R"( xmlns:office="http://openoffice.org/2000/office" xmlns:style="http://openoffice.org/2000/style")"
    R"( xmlns:text="http://openoffice.org/2000/text" xmlns:table="http://openoffice.org/2000/table")"
    R"( xmlns:draw="http://openoffice.org/2000/drawing" xmlns:fo="http://www.w3.org/1999/XSL/Format")"
    R"( xmlns:svg="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")";

// Heading_20_1 inherits from Heading, which inherits from Standard and then the paragraph default
// style. "Loop" names itself as its parent, so the reader must stop on this cycle and still read
// the paragraph "after". The Numbers list is decimal at level 1 and letters at level 2.
const QByteArray kStyles = R"(<office:styles>
  <style:default-style style:family="paragraph"><style:text-properties style:font-name="Serif" fo:font-size="12pt"/></style:default-style>
  <style:style style:name="Standard" style:family="paragraph"/>
  <style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard">
    <style:paragraph-properties fo:margin-top="0.5cm"/><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="Heading_20_1" style:family="paragraph" style:parent-style-name="Heading">
    <style:text-properties fo:font-size="150%"/></style:style>
  <style:style style:name="Loop" style:family="paragraph" style:parent-style-name="Loop"/>
  <text:list-style style:name="Numbers"><text:list-level-style-number text:level="1" style:num-format="1"/>
    <text:list-level-style-number text:level="2" style:num-format="a"/></text:list-style>
</office:styles>)";

// Whitespace here follows ODF rules. The newline and indent before "Plain" are dropped, and the
// runs of spaces collapse to one space. text:s with c="2" adds exactly two spaces, text:tab adds
// "\t", and text:line-break adds a line separator. The result is the paragraph "Plain bold  red
// \ttabbed", then a separator, then "line link". The frame gives the picture a size of 2cm by
// 1.5cm.
const QByteArray kContentBody = R"(
<text:h text:style-name="Heading_20_1" text:outline-level="1">Title</text:h>
<text:p text:style-name="P1">
   Plain   <text:span text:style-name="T1">bold</text:span><text:s text:c="2"/><text:span text:style-name="T2">red</text:span>
   <text:tab/>tabbed<text:line-break/>line <text:a xlink:href="https://example.org/">link</text:a>
</text:p>
<text:list text:style-name="Numbers">
  <text:list-item><text:p>one</text:p></text:list-item>
  <text:list-item><text:p>two</text:p><text:list><text:list-item><text:p>nested</text:p></text:list-item></text:list></text:list-item>
</text:list>
<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
  <table:table-row><table:table-cell table:style-name="C1"><text:p>A1</text:p></table:table-cell><table:table-cell><text:p>B1</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell><text:p>A2</text:p></table:table-cell><table:table-cell><text:p>B2</text:p></table:table-cell></table:table-row>
</table:table>
<text:p text:style-name="Loop">after<draw:frame svg:width="2cm" svg:height="1.5cm"><draw:image xlink:href="Pictures/img.png"/></draw:frame></text:p>
)";

// Wraps a body in a content.xml document that defines the automatic styles the body refers to: P1,
// T1, T2 and C1. The font face "Serif" maps to the family DejaVu Serif. The flat-document test
// passes an edited copy of kContentBody here.
QByteArray content(const QByteArray& body = kContentBody) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)" + kOdfNs + R"( office:version="1.2">
<office:font-face-decls><style:font-face style:name="Serif" svg:font-family="'DejaVu Serif'"/></office:font-face-decls>
<office:automatic-styles>
  <style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard">
    <style:paragraph-properties fo:text-align="center" fo:margin-left="1in" fo:text-indent="-18pt" fo:break-before="page"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#ff0000" fo:font-size="18pt" style:text-underline-style="solid"/></style:style>
  <style:style style:name="C1" style:family="table-cell"><style:table-cell-properties fo:background-color="#00ff00"/></style:style>
</office:automatic-styles>
<office:body><office:text>)" + body + "</office:text></office:body></office:document-content>";
}

// Wraps kStyles as the document-styles root of a styles.xml part.
QByteArray stylesXml() {
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)" + kOdfNs + ">" + kStyles +
           "</office:document-styles>";
}

// Holds the checks shared by the ODF 1.2 package, the OpenOffice 1.x package and the flat
// document. nestedList is false only for the 1.x package, which has no nested list.
void expectCommonDocument(const QTextDocument& doc, bool nestedList) {
    QStringList nonEmpty;
    // Drops empty blocks, so any empty blocks the reader places around lists and tables don't
    // affect the text comparison.
    for (const QString& b : blockTexts(doc))
        if (!b.isEmpty()) nonEmpty << b;
    QStringList expected{"Title", QStringLiteral("Plain bold  red \ttabbed") + QChar::LineSeparator + "line link",
                         "one", "two"};
    if (nestedList) expected << "nested";
    // The picture is an inline object, so it shows up as an object replacement character right
    // after "after".
    expected << QStringList{"A1", "B1", "A2", "B2", QStringLiteral("after") + QChar::ObjectReplacementCharacter};
    EXPECT_EQ(nonEmpty, expected);

    const auto bold = formatOf(doc, "bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->fontWeight(), QFont::Bold);
    const auto red = formatOf(doc, "red");
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->fontItalic());
    EXPECT_TRUE(red->fontUnderline());
    EXPECT_EQ(red->foreground().color(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(red->fontPointSize(), 18.0);
    const auto plain = formatOf(doc, "Plain");
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->fontWeight(), QFont::Bold);
    // The 12pt size comes from the default paragraph style in styles.xml, because "Plain" itself
    // sets no size.
    EXPECT_DOUBLE_EQ(plain->fontPointSize(), 12.0);

    const QTextBlock one = blockWithText(doc, "one");
    ASSERT_TRUE(one.textList());
    // Both items must share a single QTextList object, not merely two lists with equal formats.
    EXPECT_EQ(one.textList(), blockWithText(doc, "two").textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDecimal);

    QTextTable* table = firstTable(doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(cellTexts(table), (QStringList{"A1", "B1", "A2", "B2"}));

    const auto image = firstImage(doc);
    ASSERT_TRUE(image);
    // The picture's pixel size of 4 by 3 comes from the PNG data. Its display size in points comes
    // from the frame: 2cm is 72 / 2.54 × 2 ≈ 56.69pt and 1.5cm ≈ 42.52pt.
    EXPECT_EQ(image->image.size(), QSize(4, 3));
    EXPECT_NEAR(image->format.width(), 72 / 2.54 * 2, 1e-6);
    EXPECT_NEAR(image->format.height(), 72 / 2.54 * 1.5, 1e-6);
}

// Each test gets a fresh temporary directory, and path() places a file name inside it.
class ODTReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(ODTReaderTest, ReadsPackageWithStylesListTableAndPicture) {
    const QString file = path("doc.odt");
    // The mimetype and styles.xml parts are written here, along with a 4×3 red PNG at the path the
    // frame's href names.
    ASSERT_TRUE(writeZip(file, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                {"content.xml", content()},
                                {"styles.xml", stylesXml()},
                                {"Pictures/img.png", testsupport::SolidPNG(4, 3, Qt::red)}}));
    QString error;
    auto doc = ReadODTDocument(file, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    expectCommonDocument(*doc, true);

    // Inheritance: Heading_20_1 → Heading (bold, 14pt, margin) → Standard → default; 150% of the parent's size.
    const QTextBlock title = blockWithText(*doc, "Title");
    EXPECT_EQ(title.blockFormat().headingLevel(), 1);
    // The 0.5cm top margin is inherited from Heading and equals about 14.17pt.
    EXPECT_NEAR(title.blockFormat().topMargin(), 72 / 2.54 * 0.5, 1e-6);
    EXPECT_EQ(formatOf(*doc, "Title")->fontWeight(), QFont::Bold);
    // 150% of Heading's 14pt gives 21pt, which shows the percentage is resolved against the parent
    // style's size.
    EXPECT_DOUBLE_EQ(formatOf(*doc, "Title")->fontPointSize(), 21.0);
    // The font name "Serif" must be resolved through the font-face declaration in content.xml to
    // its family.
    EXPECT_EQ(formatOf(*doc, "Plain")->fontFamilies().toStringList(), QStringList{"DejaVu Serif"});

    const QTextBlockFormat para = blockWithText(*doc, QStringLiteral("Plain bold  red \ttabbed") +
                                                          QChar::LineSeparator + "line link").blockFormat();
    // The alignment is masked to its horizontal part, so any vertical flags in the alignment don't
    // make the comparison fail.
    EXPECT_EQ(para.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 1in is 72pt. The −18pt text indent gives a hanging first line.
    EXPECT_DOUBLE_EQ(para.leftMargin(), 72.0);
    EXPECT_DOUBLE_EQ(para.textIndent(), -18.0);
    EXPECT_EQ(para.pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_EQ(formatOf(*doc, "link")->anchorHref(), "https://example.org/");

    const QTextBlock nested = blockWithText(*doc, "nested");
    ASSERT_TRUE(nested.textList());
    // The level-2 list is a separate QTextList with letter markers and indent 2, so it is not the
    // outer decimal list.
    EXPECT_NE(nested.textList(), blockWithText(*doc, "one").textList());
    EXPECT_EQ(nested.textList()->format().style(), QTextListFormat::ListLowerAlpha);
    EXPECT_EQ(nested.textList()->format().indent(), 2);

    QTextTable* table = firstTable(*doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(0, 255, 0));
    // The block just before the table's first cell must be "nested", so no stray paragraph sits
    // between the list and the table.
    EXPECT_EQ(table->firstCursorPosition().block().previous().text(), "nested");
}

TEST_F(ODTReaderTest, ReadsOpenOffice1Package) {
    // This is the OpenOffice 1.x dialect. office:body holds the text directly, lists are
    // text:ordered-list, and properties sit in style:properties. The heading level is text:level,
    // and the image href starts with "#". A lone space is placed before text:tab-stop, so the same
    // "red \ttabbed" text is expected.
    QByteArray body = R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)" + kOO1Ns + R"( office:version="1.0">
<office:font-decls><style:font-decl style:name="Serif" fo:font-family="'DejaVu Serif'"/></office:font-decls>
<office:automatic-styles>
  <style:style style:name="P1" style:family="paragraph"><style:properties fo:text-align="center"/></style:style>
  <style:style style:name="T1" style:family="text"><style:properties fo:font-weight="bold"/></style:style>
  <style:style style:name="T2" style:family="text"><style:properties fo:font-style="italic" fo:color="#ff0000" fo:font-size="18pt" style:text-underline="single"/></style:style>
</office:automatic-styles>
<office:body>
<text:h text:level="1">Title</text:h>
<text:p text:style-name="P1">Plain <text:span text:style-name="T1">bold</text:span><text:s text:c="2"/><text:span text:style-name="T2">red</text:span> <text:tab-stop/>tabbed<text:line-break/>line <text:a xlink:href="https://example.org/">link</text:a></text:p>
<text:ordered-list text:style-name="Numbers"><text:list-item><text:p>one</text:p></text:list-item><text:list-item><text:p>two</text:p></text:list-item></text:ordered-list>
<table:table><table:table-column table:number-columns-repeated="2"/>
  <table:table-row><table:table-cell><text:p>A1</text:p></table:table-cell><table:table-cell><text:p>B1</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell><text:p>A2</text:p></table:table-cell><table:table-cell><text:p>B2</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>after<draw:image xlink:href="#Pictures/img.png" svg:width="2cm" svg:height="1.5cm"/></text:p>
</office:body></office:document-content>)";
    // The 1.x styles set the 12pt default and a level-1-only Numbers list, which is enough for the
    // shared checks when nestedList is false.
    QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)" + kOO1Ns + R"(><office:styles>
  <style:default-style style:family="paragraph"><style:properties style:font-name="Serif" fo:font-size="12pt"/></style:default-style>
  <text:list-style style:name="Numbers"><text:list-level-style-number text:level="1" style:num-format="1"/></text:list-style>
</office:styles></office:document-styles>)";
    const QString file = path("doc.sxw");
    ASSERT_TRUE(writeZip(file, {{"mimetype", "application/vnd.sun.xml.writer"},
                                {"content.xml", body},
                                {"styles.xml", styles},
                                {"Pictures/img.png", testsupport::SolidPNG(4, 3, Qt::red)}}));
    QString error;
    auto doc = ReadODTDocument(file, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    // The shared checks also need a 4×3 red PNG and a decimal Numbers list from this 1.x package.
    expectCommonDocument(*doc, false);
    EXPECT_EQ(blockWithText(*doc, "Title").blockFormat().headingLevel(), 1);
}

TEST_F(ODTReaderTest, ReadsFlatDocumentWithInlinePicture) {
    QByteArray body = kContentBody;
    // In the flat form the picture travels inside the XML as base64 in office:binary-data, since
    // there is no package to hold Pictures/img.png.
    body.replace(R"(<draw:image xlink:href="Pictures/img.png"/>)",
                 "<draw:image><office:binary-data>" + testsupport::SolidPNG(4, 3, Qt::red).toBase64() + "</office:binary-data></draw:image>");
    QByteArray flat = content(body);
    // Renaming the root turns the content document into a single-file office:document. Putting
    // kStyles before the automatic styles keeps the shared styles in the same file, so the 21pt
    // heading still resolves through inheritance.
    flat.replace("office:document-content", "office:document");
    flat.replace("<office:automatic-styles>", kStyles + "<office:automatic-styles>");
    QString error;
    auto doc = ReadFlatODTDocument(flat, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    expectCommonDocument(*doc, true);
    EXPECT_DOUBLE_EQ(formatOf(*doc, "Title")->fontPointSize(), 21.0);
}

TEST_F(ODTReaderTest, MalformedInputFailsCleanly) {
    const QString good = path("good.odt");
    // This package has no mimetype part. It serves as the source of bytes for the truncated copy.
    ASSERT_TRUE(writeZip(good, {{"content.xml", content()}, {"styles.xml", stylesXml()}}));
    const QByteArray goodBytes = ReadFile(good);
    const QString truncated = path("truncated.odt");
    // Dropping the last 30 bytes removes the zip's end of central directory record, which takes
    // the final 22 bytes of an archive that has no comment.
    ASSERT_TRUE(WriteFile(truncated, goodBytes.left(goodBytes.size() - 30)));
    const QString notZip = path("text.odt");
    ASSERT_TRUE(WriteFile(notZip, "plain text"));
    const QString noContent = path("nocontent.odt");
    ASSERT_TRUE(writeZip(noContent, {{"styles.xml", stylesXml()}}));
    const QString deep = path("deep.odt");
    // content.xml wraps 100000 nested text:span levels inside one paragraph. The reader must
    // refuse it with a "deeply" message and not recurse that far.
    ASSERT_TRUE(writeZip(deep, {{"content.xml", deeplyNested("<office:document-content" + kOdfNs +
                                                                 "><office:body><office:text><text:p>",
                                                             "text:span", 100000,
                                                             "</text:p></office:text></office:body></office:document-content>")}}));
    const QString huge = path("huge.odt");
    ASSERT_TRUE(writeZip(huge, {{"content.xml", content()}}, true));
    // Declares a content size of 0x40000000 bytes, which is 1 GiB. The reader must reject it as
    // "too large" by its declared size.
    const QByteArray hugeBytes = withDeclaredSize(ReadFile(huge), 0x40000000);
    ASSERT_TRUE(WriteFile(huge, hugeBytes));
    const std::vector<std::pair<QString, QString>> cases{
        {truncated, "zip"}, {notZip, "zip"}, {noContent, "missing part"}, {deep, "deeply"}, {huge, "too large"}};
    // Each damaged file must give a null document and an error message that contains its expected
    // reason.
    for (const auto& [file, reason] : cases) {
        QString error;
        EXPECT_EQ(ReadODTDocument(file, &error), nullptr) << file.toStdString();
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }

    // In order, these cases are: empty input fails as XML, an unclosed body is malformed, a
    // document-content root is not a flat document, an office:document without a body fails on
    // "body", and 100000 nested sections are refused as too deep.
    const std::vector<std::pair<QByteArray, QString>> flatCases{
        {QByteArray(), "XML"},
        {"<office:document" + kOdfNs + "><office:body>", "malformed"},
        {"<office:document-content" + kOdfNs + "/>", "not a flat"},
        {"<office:document" + kOdfNs + "/>", "body"},
        {deeplyNested("<office:document" + kOdfNs + "><office:body><office:text>", "text:section", 100000,
                      "</office:text></office:body></office:document>"),
         "deeply"},
    };
    for (const auto& [bytes, reason] : flatCases) {
        QString error;
        EXPECT_EQ(ReadFlatODTDocument(bytes, &error), nullptr);
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }
}

// Column widths come from the columns' styles (absolute, else shares of the table), the table's width from
// its style, and cell padding side by side from the cell's style.
TEST_F(ODTReaderTest, TableColumnWidthsAndCellPadding) {
    // Builds a flat document whose table style T is 5in wide. The given column styles are inserted
    // next to the Pad cell style. Only the first cell of the single row uses Pad.
    const auto document = [](const QByteArray& columnStyles, const QByteArray& columns) {
        return R"(<?xml version="1.0" encoding="UTF-8"?><office:document)" + kOdfNs + R"( office:version="1.2">
<office:automatic-styles>
  <style:style style:name="T" style:family="table"><style:table-properties style:width="5in"/></style:style>
  )" + columnStyles + R"(
  <style:style style:name="Pad" style:family="table-cell"><style:table-cell-properties fo:padding="0.1in" fo:padding-left="2mm" fo:border="0.5pt solid #000000"/></style:style>
</office:automatic-styles>
<office:body><office:text><table:table table:style-name="T">)" + columns + R"(
  <table:table-row><table:table-cell table:style-name="Pad"><text:p>a</text:p></table:table-cell>
    <table:table-cell><text:p>b</text:p></table:table-cell><table:table-cell><text:p>c</text:p></table:table-cell></table:table-row>
</table:table></office:text></office:body></office:document>)";
    };
    // Each case pairs column markup with the width type and the values expected for every column.
    // An empty widths list means the table gets no column constraints.
    struct Case {
        const char* name;
        QByteArray columnStyles, columns;
        QTextLength::Type type;
        std::vector<qreal> widths;
    };
    // Case one: style A has both widths, and the absolute 1in (72pt) wins. Its repeat gives two
    // columns, and B's 3cm is about 85.04pt. Case two: the shares 1000, 1000 and 3000 add up to
    // 5000, which gives 20%, 20% and 60%. Case three: columns without styles set no constraints.
    const Case cases[] = {
        {"absolute widths, one style repeated",
         R"(<style:style style:name="A" style:family="table-column"><style:table-column-properties style:column-width="1in" style:rel-column-width="1000*"/></style:style>
            <style:style style:name="B" style:family="table-column"><style:table-column-properties style:column-width="3cm"/></style:style>)",
         R"(<table:table-column table:style-name="A" table:number-columns-repeated="2"/><table:table-column table:style-name="B"/>)",
         QTextLength::FixedLength, {72, 72, 72 / 2.54 * 3}},
        {"relative widths only",
         R"(<style:style style:name="A" style:family="table-column"><style:table-column-properties style:rel-column-width="1000*"/></style:style>
            <style:style style:name="B" style:family="table-column"><style:table-column-properties style:rel-column-width="3000*"/></style:style>)",
         R"(<table:table-column table:style-name="A"/><table:table-column table:style-name="A"/><table:table-column table:style-name="B"/>)",
         QTextLength::PercentageLength, {20, 20, 60}},
        {"a column without a width", "",
         R"(<table:table-column table:number-columns-repeated="3"/>)", QTextLength::VariableLength, {}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto doc = ReadFlatODTDocument(document(c.columnStyles, c.columns), &error);
        ASSERT_TRUE(doc) << c.name << ": " << error.toStdString();
        QTextTable* table = firstTable(*doc);
        ASSERT_TRUE(table) << c.name;
        // The table width comes from style T: 5in × 72 = 360pt, as a fixed length.
        EXPECT_EQ(table->format().width(), QTextLength(QTextLength::FixedLength, 360)) << c.name;
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        ASSERT_EQ(size_t(widths.size()), c.widths.size()) << c.name;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(widths[qsizetype(i)].type(), c.type) << c.name;
            EXPECT_NEAR(widths[qsizetype(i)].rawValue(), c.widths[i], 1e-6) << c.name << " column " << i;
        }
        const QTextTableCellFormat padded = table->cellAt(0, 0).format().toTableCellFormat();
        // fo:padding gives 0.1in, which is 7.2pt, on every side. fo:padding-left then replaces
        // only the left side with 2mm = 72 / 25.4 × 2 ≈ 5.67pt.
        EXPECT_NEAR(padded.topPadding(), 7.2, 1e-6) << c.name;
        EXPECT_NEAR(padded.bottomPadding(), 7.2, 1e-6) << c.name;
        EXPECT_NEAR(padded.rightPadding(), 7.2, 1e-6) << c.name;
        EXPECT_NEAR(padded.leftPadding(), 72 / 25.4 * 2, 1e-6) << c.name;
        // The cell without a style must carry no padding property at all, not a padding of zero.
        EXPECT_FALSE(table->cellAt(0, 1).format().hasProperty(QTextFormat::TableCellTopPadding)) << c.name;
    }
}
