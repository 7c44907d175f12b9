// Word 2003 XML reader: one file with styles, lists (w:listDef / w:list), a table and a base64 picture.

#include "DocumentReaders.h"
#include "TestSupport.h"
#include "XmlPackageFixtures.h"

#include <QTextList>
#include <gtest/gtest.h>

using namespace xmlfixtures;

namespace {

// Wraps a body in a complete document. Normal sets 12 pt (sz counts half points, 24), and Heading2
// is based on it and sets bold and 14 pt. List instances 1 and 2 point at list definitions 0 and
// 1. The section properties and closing tags follow the body.
QByteArray wordXml(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<?mso-application progid="Word.Document"?>
<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml"
  xmlns:wx="http://schemas.microsoft.com/office/word/2003/auxHint" xmlns:v="urn:schemas-microsoft-com:vml"
  xmlns:o="urn:schemas-microsoft-com:office:office">
<o:DocumentProperties><o:Title>ignored</o:Title></o:DocumentProperties>
<w:fonts><w:defaultFonts w:ascii="Times New Roman"/></w:fonts>
<w:lists>
  <w:listDef w:listDefId="0"><w:lvl w:ilvl="0"><w:nfc w:val="23"/><w:lvlText w:val="&#xB7;"/></w:lvl></w:listDef>
  <w:listDef w:listDefId="1"><w:lvl w:ilvl="0"><w:nfc w:val="4"/><w:lvlText w:val="%1."/></w:lvl></w:listDef>
  <w:list w:ilfo="1"><w:ilst w:val="0"/></w:list>
  <w:list w:ilfo="2"><w:ilst w:val="1"/></w:list>
</w:lists>
<w:styles>
  <w:style w:type="paragraph" w:default="on" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:sz w:val="24"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:rPr><w:b/><w:sz w:val="28"/></w:rPr></w:style>
</w:styles>
<w:body><wx:sect>)" +
           body + "<w:sectPr/></wx:sect></w:body></w:wordDocument>";
}

// Ends inside an open binData, so on its own it is not well-formed; the test appends the base64
// picture and the closing markup.
const QByteArray kBody = R"(
<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>Heading</w:t></w:r></w:p>
<w:p><w:pPr><w:jc w:val="right"/><w:ind w:left="1440" w:hanging="720"/></w:pPr>
  <w:r><w:t>Start </w:t></w:r>
  <w:r><w:rPr><w:b w:val="on"/><w:i/></w:rPr><w:t>strong</w:t></w:r>
  <w:r><w:rPr><w:color w:val="0000FF"/><w:sz w:val="16"/><w:shd w:val="clear" w:fill="C0C0C0"/></w:rPr><w:t> blue</w:t></w:r>
  <w:hlink w:dest="https://example.org/a"><w:r><w:t> here</w:t></w:r></w:hlink>
  <w:r><w:rPr><w:b w:val="off"/></w:rPr><w:t> end</w:t></w:r>
</w:p>
<w:p><w:pPr><w:listPr><w:ilvl w:val="0"/><w:ilfo w:val="1"/></w:listPr></w:pPr><w:r><w:t>bullet one</w:t></w:r></w:p>
<w:p><w:pPr><w:listPr><w:ilvl w:val="0"/><w:ilfo w:val="1"/></w:listPr></w:pPr><w:r><w:t>bullet two</w:t></w:r></w:p>
<w:p><w:pPr><w:listPr><w:ilvl w:val="0"/><w:ilfo w:val="2"/></w:listPr></w:pPr><w:r><w:t>letter</w:t></w:r></w:p>
<w:tbl><w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="1000"/></w:tblGrid>
  <w:tr><w:tc><w:p><w:r><w:t>c11</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>c12</w:t></w:r></w:p></w:tc></w:tr>
  <w:tr><w:tc><w:p><w:r><w:t>c21</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>c22</w:t></w:r></w:p></w:tc></w:tr>
</w:tbl>
<w:p><w:r><w:pict><w:binData w:name="wordml://01000001.png">)";

} // namespace

TEST(WordXMLReaderTest, ReadsTextFormatsListsTableAndPicture) {
    // The picture is 5 by 2 pixels while the shape's style asks for 30 by 12 pt. The checks expect
    // the pixel size on the image and the style size on the format.
    const QByteArray picture = kBody + testsupport::SolidPNG(5, 2, Qt::blue).toBase64() +
                               R"(</w:binData><v:shape style="width:30pt;height:12pt"><v:imagedata src="wordml://01000001.png"/></v:shape></w:pict></w:r></w:p>)";
    QString error;
    auto doc = ReadWordXMLDocument(wordXml(picture), &error);
    ASSERT_TRUE(doc) << error.toStdString();

    // Empty blocks, such as those QTextDocument keeps around a table, are dropped. The picture
    // reads as one object replacement character in a block of its own.
    QStringList nonEmpty;
    for (const QString& b : blockTexts(*doc))
        if (!b.isEmpty()) nonEmpty << b;
    EXPECT_EQ(nonEmpty, (QStringList{"Heading", "Start strong blue here end", "bullet one", "bullet two", "letter",
                                     "c11", "c12", "c21", "c22", QString(QChar::ObjectReplacementCharacter)}));

    const QTextBlock heading = blockWithText(*doc, "Heading");
    // The style gives the block heading level 2, and gives its text bold and 28 half points, which
    // is 14 pt.
    EXPECT_EQ(heading.blockFormat().headingLevel(), 2);
    EXPECT_EQ(formatOf(*doc, "Heading")->fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(formatOf(*doc, "Heading")->fontPointSize(), 14.0);

    const QTextBlockFormat para = blockWithText(*doc, "Start strong blue here end").blockFormat();
    EXPECT_EQ(para.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // A left indent of 1440 twips is 72 pt, and hanging 720 twips is a first-line indent of -36
    // pt.
    EXPECT_DOUBLE_EQ(para.leftMargin(), 72.0);
    EXPECT_DOUBLE_EQ(para.textIndent(), -36.0);
    const auto start = formatOf(*doc, "Start");
    // Start has no run properties, so it takes Normal's 12 pt and the default font.
    EXPECT_DOUBLE_EQ(start->fontPointSize(), 12.0);
    EXPECT_EQ(start->fontFamilies().toStringList(), QStringList{"Times New Roman"});
    const auto strong = formatOf(*doc, "strong");
    EXPECT_EQ(strong->fontWeight(), QFont::Bold);
    EXPECT_TRUE(strong->fontItalic());
    const auto blue = formatOf(*doc, " blue");
    EXPECT_EQ(blue->foreground().color(), QColor(0, 0, 255));
    // The shading fill becomes the background, and sz 16 half points gives 8 pt.
    EXPECT_EQ(blue->background().color(), QColor(0xc0, 0xc0, 0xc0));
    EXPECT_DOUBLE_EQ(blue->fontPointSize(), 8.0);
    // The hyperlink's destination lands on the run it wraps.
    EXPECT_EQ(formatOf(*doc, " here")->anchorHref(), "https://example.org/a");
    // An explicit off must leave the run not bold.
    EXPECT_NE(formatOf(*doc, " end")->fontWeight(), QFont::Bold);

    const QTextBlock one = blockWithText(*doc, "bullet one");
    ASSERT_TRUE(one.textList());
    // Paragraphs with the same ilfo share one list. letter, with ilfo 2, gets its own list, styled
    // by its definition's number format.
    EXPECT_EQ(one.textList(), blockWithText(*doc, "bullet two").textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    const QTextBlock letter = blockWithText(*doc, "letter");
    ASSERT_TRUE(letter.textList());
    EXPECT_NE(letter.textList(), one.textList());
    EXPECT_EQ(letter.textList()->format().style(), QTextListFormat::ListLowerAlpha);

    QTextTable* table = firstTable(*doc);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(cellText(table, 1, 0), "c21");
    EXPECT_EQ(cellText(table, 1, 1), "c22");

    const auto image = firstImage(*doc);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.size(), QSize(5, 2));
    EXPECT_DOUBLE_EQ(image->format.width(), 30.0);
    EXPECT_DOUBLE_EQ(image->format.height(), 12.0);
}

TEST(WordXMLReaderTest, MalformedInputFailsCleanly) {
    // Each case pairs bad input with a fragment its error must contain: empty input, input cut off
    // inside an open paragraph, another root element, a root with no body, and 100000 nested
    // paragraphs.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {QByteArray(), "XML"},
        {"<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body><w:p>", "malformed"},
        {"<html><body>not word</body></html>", "not a Word XML"},
        {"<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"/>", "body"},
        {deeplyNested("<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>",
                      "w:p", 100000, "</w:body></w:wordDocument>"),
         "deeply"},
    };
    for (const auto& [bytes, reason] : cases) {
        QString error;
        EXPECT_EQ(ReadWordXMLDocument(bytes, &error), nullptr);
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
    }
    // A picture whose data is not an image is left out; the text stays.
    auto doc = ReadWordXMLDocument(wordXml(R"(<w:p><w:r><w:t>text</w:t><w:pict><w:binData w:name="wordml://x.png">AAAA</w:binData>
        <v:shape><v:imagedata src="wordml://x.png"/></v:shape></w:pict></w:r></w:p>)"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->toPlainText(), "text");
    EXPECT_FALSE(firstImage(*doc));
}
