// List numbers as the documents state them: ODT start values on an item and on a list level, DOCX level
// starts, start overrides of a numbering instance that share the count of their abstract numbering, and the
// text around the number ("a)"). Checked as the numbers Qt draws for the shown items.

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "DocumentReaders.h"
#include "XmlPackageFixtures.h"

using namespace xmlfixtures;

namespace {

// "text: marker" of every shown list item, in order.
QStringList ShownItems(const QTextDocument& document) {
    // Walks every block in document order and keeps only visible blocks that belong to a
    // QTextList. itemText asks Qt for the marker it draws, which comes from the list's format and
    // the block's position in that list. For example, the first item of a list that starts at 5
    // with suffix "." becomes "fifth: 5.".
    QStringList items;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.isVisible() && block.textList())
            items << block.text() + QStringLiteral(": ") + block.textList()->itemText(block);
    return items;
}

// The first item's start-value of 5 sets the count, so "sixth" and "seventh" carry on from it as 6
// and 7. The nested list inside "sixth" counts separately at level 2, with letters and ")". The
// "between" paragraph ends the first list. The From3 style's level start-value of 3 then makes
// "third" and "fourth" read 3 and 4.
const QByteArray kOdtContent = R"x(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:automatic-styles>
 <text:list-style style:name="Num">
  <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"/>
  <text:list-level-style-number text:level="2" style:num-suffix=")" style:num-format="a"/>
 </text:list-style>
 <text:list-style style:name="From3">
  <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1" text:start-value="3"/>
 </text:list-style>
</office:automatic-styles>
<office:body><office:text>
 <text:list text:style-name="Num">
  <text:list-item text:start-value="5"><text:p>fifth</text:p></text:list-item>
  <text:list-item><text:p>sixth</text:p>
   <text:list><text:list-item><text:p>sub a</text:p></text:list-item><text:list-item><text:p>sub b</text:p></text:list-item></text:list>
  </text:list-item>
  <text:list-item><text:p>seventh</text:p></text:list-item>
 </text:list>
 <text:p>between</text:p>
 <text:list text:style-name="From3"><text:list-item><text:p>third</text:p></text:list-item><text:list-item><text:p>fourth</text:p></text:list-item></text:list>
</office:text></office:body></office:document-content>)x";

// Builds one w:p paragraph whose numPr points at numbering instance numId and level level, where
// level 0 is the top level. The text is spliced in as is, so it must contain no XML markup
// characters.
QByteArray DocxItem(const char* text, int numId, int level = 0) {
    return QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"") + QByteArray::number(level) +
           "\"/><w:numId w:val=\"" + QByteArray::number(numId) + "\"/></w:numPr></w:pPr><w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
}

}  // namespace

TEST(ListNumbers, ODTItemsAndLevelsStartWhereTheyAsk) {
    QTemporaryDir dir;
    const QString file = dir.filePath("lists.odt");
    // The package holds only the mimetype and content.xml. Both list styles therefore come from
    // the automatic styles in kOdtContent.
    ASSERT_TRUE(writeZip(file, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", kOdtContent}}));
    QString error;
    const std::unique_ptr<QTextDocument> document = ReadODTDocument(file, &error);
    ASSERT_TRUE(document) << error.toStdString();
    // The items appear in document order, with the nested "sub a" and "sub b" between "sixth" and
    // "seventh".
    EXPECT_EQ(ShownItems(*document), (QStringList{"fifth: 5.", "sixth: 6.", "sub a: a)", "sub b: b)", "seventh: 7.",
                                                  "third: 3.", "fourth: 4."}));
}

TEST(ListNumbers, DOCXInstancesShareTheirAbstractCountAndOverridesRestartIt) {
    // Instance 4 starts abstract 2 at 5, instance 2 goes on counting it; instance 5 starts it again at 1.
    const QByteArray numbering = R"(<?xml version="1.0"?><w:numbering)" + kDocxNamespaces + R"x(>
<w:abstractNum w:abstractNumId="2">
 <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
 <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="(%2)"/></w:lvl>
</w:abstractNum>
<w:abstractNum w:abstractNumId="3"><w:lvl w:ilvl="0"><w:start w:val="10"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1:"/></w:lvl></w:abstractNum>
<w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>
<w:num w:numId="3"><w:abstractNumId w:val="3"/></w:num>
<w:num w:numId="4"><w:abstractNumId w:val="2"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>
<w:num w:numId="5"><w:abstractNumId w:val="2"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>
</w:numbering>)x";
    // Traced against the numbering above: "fifth" uses instance 4, whose override starts abstract
    // 2 at 5. "sixth" uses instance 2 and continues the same abstract count, giving 6. "sub a" is
    // level 1, giving "(a)". "seventh" continues level 0, giving 7. "tenth" uses abstract 3, which
    // starts at 10 in upper Roman, giving "X:". Instance 5 restarts abstract 2 at 1, so its items
    // read 1 and 2.
    const QByteArray body = DocxItem("fifth", 4) + DocxItem("sixth", 2) + DocxItem("sub a", 2, 1) +
                            DocxItem("seventh", 2) + DocxItem("tenth", 3) + DocxItem("again one", 5) +
                            DocxItem("again two", 5);
    const QByteArray document = R"(<?xml version="1.0"?><w:document)" + kDocxNamespaces + "><w:body>" + body +
                                "<w:sectPr/></w:body></w:document>";
    // The document part's relationships name numbering.xml as its numbering part. The target is
    // relative to word/.
    const QByteArray relationships =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rIdNum" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"
        R"(</Relationships>)";
    QTemporaryDir dir;
    const QString file = dir.filePath("lists.docx");
    // Only three parts are written, and the test expects the reader to succeed with just these.
    ASSERT_TRUE(writeZip(file, {{"word/document.xml", document},
                                {"word/_rels/document.xml.rels", relationships},
                                {"word/numbering.xml", numbering}}));
    QString error;
    const std::unique_ptr<QTextDocument> read = ReadDOCXDocument(file, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(ShownItems(*read), (QStringList{"fifth: 5.", "sixth: 6.", "sub a: (a)", "seventh: 7.", "tenth: X:",
                                              "again one: 1.", "again two: 2."}));
}
