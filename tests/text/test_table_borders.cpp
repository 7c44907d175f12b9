// Table lines as documents state them: DOCX tables take the outer and inside lines of their own
// w:tblBorders or of their table style, cells override them with w:tcBorders, and a table without any says
// no lines; ODT cells take fo:border from their cell style and have no lines without one.

#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include "DocumentReaders.h"
#include "XmlPackageFixtures.h"

using namespace xmlfixtures;

namespace {

// Border widths in points in the order top, left, bottom, right; operator<< prints them in that
// order so that failure messages show the sides.
struct Sides {
    double top, left, bottom, right;
    bool operator==(const Sides&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sides& s) {
    return out << s.top << ' ' << s.left << ' ' << s.bottom << ' ' << s.right;
}

// The line widths a cell is drawn with (a side of style none counts as 0).
Sides CellSides(QTextTable* table, int row, int column) {
    // A side the cell does not set falls back to the table frame's border width, and a side whose
    // style is None counts as 0 even when a width is stored.
    const QTextTableCellFormat f = table->cellAt(row, column).format().toTableCellFormat();
    const auto width = [&](int widthProperty, int styleProperty) {
        if (!f.hasProperty(widthProperty)) return table->format().border();
        return f.intProperty(styleProperty) == QTextFrameFormat::BorderStyle_None ? 0.0 : f.doubleProperty(widthProperty);
    };
    return {width(QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle),
            width(QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle),
            width(QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle),
            width(QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle)};
}

// The leading space lets this namespace attribute be appended straight after an element name.
const QByteArray kW = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

QByteArray Row(const QByteArray& cells) { return "<w:tr>" + cells + "</w:tr>"; }
// The w:tcPr element is written only when properties are given, so plain cells carry no cell
// properties at all.
QByteArray Cell(const char* text, const QByteArray& tcPr = {}) {
    return "<w:tc>" + (tcPr.isEmpty() ? QByteArray() : "<w:tcPr>" + tcPr + "</w:tcPr>") + "<w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
}

// Builds the smallest package the reader is given here: document.xml, a relationship naming
// styles.xml, and styles.xml itself; EXPECT is used because an ASSERT cannot return from a
// function that returns a value.
std::unique_ptr<QTextDocument> ReadDocx(const QString& file, const QByteArray& body, const QByteArray& styles) {
    const QByteArray document = R"(<?xml version="1.0"?><w:document)" + kW + "><w:body>" + body + "<w:sectPr/></w:body></w:document>";
    const QByteArray relationships =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)";
    EXPECT_TRUE(writeZip(file, {{"word/document.xml", document},
                                {"word/_rels/document.xml.rels", relationships},
                                {"word/styles.xml", R"(<?xml version="1.0"?><w:styles)" + kW + ">" + styles + "</w:styles>"}}));
    return ReadDOCXDocument(file);
}

}  // namespace

// With w:sz counted in eighths of a point, sz 8 gives 1, sz 4 gives 0.5 and sz 12 gives 1.5; cells
// on the table edge take the outer lines, inner sides take insideV 0.5 and insideH nil gives 0.
TEST(TableBorders, DOCXTablesTakeTheirOwnOrTheirStylesLinesAndCellsOverrideThem) {
    QTemporaryDir dir;
    // A table style with 1 pt outer lines, 0.5 pt lines between columns, none between rows, and shading.
    const QByteArray styles = R"x(<w:style w:type="table" w:styleId="Grid"><w:name w:val="Grid"/><w:tblPr><w:tblBorders>
<w:top w:val="single" w:sz="8"/><w:left w:val="single" w:sz="8"/><w:bottom w:val="single" w:sz="8"/><w:right w:val="single" w:sz="8"/>
<w:insideH w:val="nil"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>
<w:tcPr><w:shd w:val="clear" w:fill="DDEEFF"/></w:tcPr></w:style>)x";
    const QByteArray styled =
        R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)" +
        Row(Cell("A1") + Cell("B1", R"(<w:tcBorders><w:bottom w:val="double" w:sz="12" w:color="FF0000"/></w:tcBorders>)")) +
        Row(Cell("A2") + Cell("B2")) + "</w:tbl>";
    // The empty paragraph between the two w:tbl elements keeps them as two separate tables, and
    // this one has neither w:tblBorders nor a style.
    const QByteArray plain = "<w:p/><w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>" + Row(Cell("alone")) + "</w:tbl>";
    const std::unique_ptr<QTextDocument> document = ReadDocx(dir.filePath("t.docx"), styled + plain, styles);
    ASSERT_TRUE(document);
    QList<QTextTable*> tables;
    // Only direct children of the root frame are collected, which is enough because neither table
    // is nested.
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables << table;
    ASSERT_EQ(tables.size(), 2);
    // A1 takes top 1 and left 1 from the outer lines, bottom 0 from insideH nil and right 0.5 from
    // insideV.
    EXPECT_EQ(CellSides(tables[0], 0, 0), (Sides{1, 1, 0, 0.5}));
    // B1 takes left 0.5 from insideV and right 1 from the outer line; its own w:tcBorders bottom,
    // double sz 12 in FF0000, replaces the style's 0 with 1.5 in red.
    EXPECT_EQ(CellSides(tables[0], 0, 1), (Sides{1, 0.5, 1.5, 1}));
    EXPECT_EQ(tables[0]->cellAt(0, 1).format().toTableCellFormat().bottomBorderBrush().color(), QColor(Qt::red));
    // A2 reverses A1 vertically: top 0 from insideH, and bottom 1 because it sits on the table's
    // bottom edge.
    EXPECT_EQ(CellSides(tables[0], 1, 0), (Sides{0, 1, 1, 0.5}));
    // The shading in the style's w:tcPr reaches a cell that sets none of its own.
    EXPECT_EQ(tables[0]->cellAt(1, 1).format().background().color(), QColor(0xDD, 0xEE, 0xFF));
    // A table without any border source says no lines, so every side is 0 rather than a default
    // width.
    EXPECT_EQ(CellSides(tables[1], 0, 0), (Sides{0, 0, 0, 0}));
}

// The Boxed style sets a 0.5 pt solid red border on every side and then removes the bottom one
// with fo:border-bottom none, so the more specific attribute must win.
TEST(TableBorders, ODTCellsTakeTheLinesOfTheirStyle) {
    const QByteArray content = R"x(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0">
<office:automatic-styles>
 <style:style style:name="Boxed" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #ff0000" fo:border-bottom="none"/></style:style>
</office:automatic-styles>
<office:body><office:text><table:table><table:table-column table:number-columns-repeated="2"/>
 <table:table-row><table:table-cell table:style-name="Boxed" table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell><table:covered-table-cell/></table:table-row>
 <table:table-row><table:table-cell><text:p>bare</text:p></table:table-cell><table:table-cell table:style-name="Boxed"><text:p>boxed</text:p></table:table-cell></table:table-row>
</table:table></office:text></office:body></office:document-content>)x";
    QTemporaryDir dir;
    const QString file = dir.filePath("t.odt");
    ASSERT_TRUE(writeZip(file, {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}}));
    const std::unique_ptr<QTextDocument> document = ReadODTDocument(file);
    ASSERT_TRUE(document);
    // The spanned first cell and its covered neighbour must collapse into one cell spanning two
    // columns.
    QTextTable* table = firstTable(*document);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(CellSides(table, 0, 0), (Sides{0.5, 0.5, 0, 0.5}));
    EXPECT_EQ(table->cellAt(0, 0).format().toTableCellFormat().topBorderBrush().color(), QColor(Qt::red));
    // A cell with no style gets no lines on any side, even beside a boxed cell.
    EXPECT_EQ(CellSides(table, 1, 0), (Sides{0, 0, 0, 0}));
    // The second-row boxed cell shows the same widths as the spanned cell, so the style is applied
    // to each cell that names it, whatever its span.
    EXPECT_EQ(CellSides(table, 1, 1), (Sides{0.5, 0.5, 0, 0.5}));
}
