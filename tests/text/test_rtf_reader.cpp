// RTF reader: text, code pages, Unicode escapes, character and paragraph formats, page breaks, tables,
// pictures, and malformed input.
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <gtest/gtest.h>

#include "DocumentLookups.h"
#include "DocumentReaders.h"
#include "TestSupport.h"

using doclookups::cellText;
using doclookups::firstTable;
using doclookups::imageFormats;

namespace {

// Reads RTF from bytes with an empty QString as ReadRTFDocument's second argument; the error
// out-parameter is optional, and tests that pass it either print it on failure or check whether it
// was filled.
std::unique_ptr<QTextDocument> readRTF(const QByteArray& rtf, QString* error = nullptr) {
    return ReadRTFDocument(rtf, QString(), error);
}

// The character format of the first character of the first occurrence of word.
QTextCharFormat formatOf(QTextDocument& document, const QString& word) {
    // QTextDocument::find returns a cursor selecting the first match, or a null cursor when the
    // word is absent; EXPECT_FALSE only records the failure, so the steps below still run.
    const QTextCursor found = document.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor cursor(&document);
    // QTextCursor::charFormat reports the format of the character before the cursor, so the cursor
    // goes one past the match's start to read the word's first character rather than whatever
    // precedes it.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// Returns the paragraph format of the block holding the first match; paragraph properties such as
// alignment, margins, line height and tabs live there, not in the character format.
QTextBlockFormat blockFormatOf(QTextDocument& document, const QString& word) {
    const QTextCursor found = document.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    return found.block().blockFormat();
}

// One table-driven case: a label printed with each failure, the RTF bytes to read, and the plain
// text expected back.
struct TextCase {
    const char* name;
    QByteArray rtf;
    QString text;
};

}  // namespace

TEST(RTFReader, ReadsTextEscapesCodePagesAndUnicode) {
    // toPlainText joins blocks with '\n'. For example, "A\par\par B" gives the blocks "A", "" and
    // "B", which read back as "A\n\nB". The control-character case passes an explicit length of 13
    // because its literal holds a NUL that would end a C string. It splits the literal before "C}"
    // so the \x0c escape cannot swallow the hex digit C.
    const TextCase cases[] = {
        {"plain", "{\\rtf1\\ansi Hello World}", QStringLiteral("Hello World")},
        {"white space before the header", " \r\n{\\rtf1 A}", QStringLiteral("A")},
        {"control characters dropped",
         QByteArray("{\\rtf1 A\0B\x0c"
                    "C}",
                    13),
         QStringLiteral("ABC")},
        {"paragraphs", "{\\rtf1 A\\par B\\par}", QStringLiteral("A\nB")},
        {"empty paragraph kept", "{\\rtf1 A\\par\\par B}", QStringLiteral("A\n\nB")},
        {"final empty paragraph", "{\\rtf1 A\\par\\par}", QStringLiteral("A\n")},
        {"backslash newline is a paragraph", "{\\rtf1 A\\\nB}", QStringLiteral("A\nB")},
        {"source line ends are not text", "{\\rtf1 A\r\nB\nC}", QStringLiteral("ABC")},
        {"tab", "{\\rtf1 A\\tab B}", QStringLiteral("A\tB")},
        {"literal braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", QStringLiteral("a{b}c\\d")},
        {"1252 by default", "{\\rtf1 caf\\'e9 \\'80 \\'93q\\'94}", QStringLiteral(u"café € “q”")},
        {"ansicpg 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", QStringLiteral(u"Привет")},
        {"ansicpg 932 double byte", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}", QStringLiteral(u"あい")},
        {"fcharset 128 font",
         "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset128 Mincho;}{\\f1 Arial;}}\\f0 \\'82\\'a0\\f1 \\'e9}",
         QStringLiteral(u"あé")},
        {"fcharset 204 font", "{\\rtf1{\\fonttbl{\\f3\\fcharset204 Arial Cyr;}}\\f3 \\'c4\\'e0}",
         QStringLiteral(u"Да")},
        {"u with default skip", "{\\rtf1 \\u233?t\\u233?}", QStringLiteral(u"été")},
        {"uc2 skips hex bytes", "{\\rtf1\\uc2\\u26085\\'93\\'fa!}", QStringLiteral(u"日!")},
        {"uc2 skips text", "{\\rtf1\\uc2\\u26085 ab c}", QStringLiteral(u"日 c")},
        {"uc0", "{\\rtf1\\uc0\\u233 x}", QStringLiteral(u"éx")},
        {"negative u and surrogates", "{\\rtf1 \\u-10179?\\u-8704?}", QStringLiteral(u"😀")},
        {"uc is scoped to its group", "{\\rtf1{\\uc0 \\u233}\\u233?x}", QStringLiteral(u"ééx")},
        {"skip ends at a group", "{\\rtf1\\uc3\\u233{x}y}", QStringLiteral(u"éxy")},
        {"skipped destinations",
         "{\\rtf1{\\info{\\title T}}{\\*\\generator G;}{\\stylesheet{\\s0 Normal;}}{\\header H}Body"
         "{\\*\\unknown X}{\\footnote F}{\\footer Z}}",
         QStringLiteral("Body")},
        {"unknown words ignored", "{\\rtf1\\foo\\bar12 A\\baz-3 B}", QStringLiteral("AB")},
        {"hidden text", "{\\rtf1 A{\\v hidden}B}", QStringLiteral("AB")},
        {"field result", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", QStringLiteral("link")},
        {"object result", "{\\rtf1{\\object{\\*\\objdata 0102}{\\result shown}}}", QStringLiteral("shown")},
        {"upr alternative", "{\\rtf1{\\upr{ansi}{\\*\\ud{uni}}}}", QStringLiteral("uni")},
        {"special characters", "{\\rtf1\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         QStringLiteral(u"—–•‘’“”")},
        {"text after the document", "{\\rtf1 A}B", QStringLiteral("A")},
        {"font table text is not body", "{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\\f1 Times;}{\\colortbl;\\red1;}X}",
         QStringLiteral("X")},
    };
    // ASSERT_NE ends this test at the first case the reader refuses and prints that case's error;
    // a wrong text only fails its own EXPECT and the loop goes on.
    for (const auto& c : cases) {
        QString error;
        const auto document = readRTF(c.rtf, &error);
        ASSERT_NE(document, nullptr) << c.name << ": " << error.toStdString();
        EXPECT_EQ(document->toPlainText(), c.text) << c.name;
    }
}

// \uN gives one UTF-16 unit: two of them may form one character above U+FFFF, and a half pair without its
// partner must not leave an unpaired surrogate in the document (text that no font, search or PDF can carry).
TEST(RTFReader, SurrogatePairsJoinAndLoneHalvesBecomeReplacementCharacters) {
    const TextCase cases[] = {
        {"pair with uc0", "{\\rtf1\\uc0\\u55357\\u56832 x}", QStringLiteral(u"😀x")},
        {"pair with a formatting word between", "{\\rtf1 \\u-10179?\\b\\u-8704?}", QStringLiteral(u"😀")},
        {"two pairs in a row", "{\\rtf1 \\u-10179?\\u-8704?\\u-10179?\\u-8703?}", QStringLiteral(u"😀😁")},
        {"high then text", "{\\rtf1 a\\u-10179?b}", QStringLiteral(u"a\uFFFDb")},
        {"high then a BMP character", "{\\rtf1 \\u-10179?\\u233?}", QStringLiteral(u"\uFFFDé")},
        {"two highs then a low", "{\\rtf1 \\u-10179?\\u-10179?\\u-8704?}", QStringLiteral(u"\uFFFD😀")},
        {"lone low", "{\\rtf1 a\\u-8704?b}", QStringLiteral(u"a\uFFFDb")},
        {"low before high", "{\\rtf1 \\u-8704?\\u-10179?}", QStringLiteral(u"\uFFFD\uFFFD")},
        {"high at a paragraph end", "{\\rtf1 a\\u-10179?\\par b}", QStringLiteral(u"a\uFFFD\nb")},
        {"high at the document end", "{\\rtf1 a\\u-10179?}", QStringLiteral(u"a\uFFFD")},
        {"high in hidden text", "{\\rtf1 a{\\v\\u-10179?}b}", QStringLiteral(u"ab")},
    };
    for (const auto& c : cases) {
        QString error;
        const auto document = readRTF(c.rtf, &error);
        ASSERT_NE(document, nullptr) << c.name << ": " << error.toStdString();
        const QString text = document->toPlainText();
        EXPECT_EQ(text, c.text) << c.name;
        // Comparing texts alone would not catch a stray surrogate that the expected string
        // happened to share; isValidUtf16 rejects any unpaired half in the whole result.
        EXPECT_TRUE(QStringView(text).isValidUtf16()) << c.name;
    }
    // A pair is one character even when its halves carry different formats.
    const auto document = readRTF("{\\rtf1 x\\u-10179?{\\b\\u-8704?}y}", nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->toPlainText(), QStringLiteral(u"x😀y"));
}

// \listtext holds the label a list item shows; one with no number or bullet (a heading's outline level
// without numbering, which LibreOffice writes as a lone tab) puts nothing before the text.
TEST(RTFReader, ListLabelsAreTextUnlessEmpty) {
    // A \listtext or old-style \pntext group becomes text in front of the item, tab included. A
    // label holding only a tab or blanks adds nothing at all, so "Heading" keeps no leading tab.
    const TextCase cases[] = {
        {"number", "{\\rtf1{\\listtext\\pard\\plain 5.\\tab}Item}", QStringLiteral("5.\tItem")},
        {"bullet", "{\\rtf1{\\listtext\\pard\\plain \\u8226\\'95\\tab}Item}", QStringLiteral(u"\u2022\tItem")},
        {"old-style pntext", "{\\rtf1{\\pntext\\f0 a)\\tab}Item}", QStringLiteral("a)\tItem")},
        {"empty label", "{\\rtf1{\\listtext\\pard\\plain \\tab}Heading\\par Body}", QStringLiteral("Heading\nBody")},
        {"blank label", "{\\rtf1{\\listtext  }Heading}", QStringLiteral("Heading")},
        {"nested group", "{\\rtf1{\\listtext{\\b 1}.\\tab}Item}", QStringLiteral("1.\tItem")},
    };
    // Same check as the first text table: ASSERT on a refused read, then compare the plain text.
    for (const auto& c : cases) {
        QString error;
        const auto document = readRTF(c.rtf, &error);
        ASSERT_NE(document, nullptr) << c.name << ": " << error.toStdString();
        EXPECT_EQ(document->toPlainText(), c.text) << c.name;
    }
}

// A label is drawn in its item's size, and in its item's font unless the label names a font of its own (a
// Symbol bullet), as word processors draw labels from the list table; \listtext's \plain would make it the
// default 12 pt.
TEST(RTFReader, ListLabelsTakeTheirItemsSizeAndFont) {
    // \fs counts half-points, so \fs22 is 11 pt, \fs18 is 9 pt and \fs30 is 15 pt. Each \listtext
    // starts with \pard\plain. The item's own \f1 and size only follow the label, yet the expected
    // values show the label taking them. The second label names \f2, so it keeps the Symbol family
    // while still taking 9 pt.
    const auto document = readRTF(
        "{\\rtf1\\deff0{\\fonttbl{\\f0 DejaVu Serif;}{\\f1 DejaVu Sans;}{\\f2 Symbol;}}"
        "{\\listtext\\pard\\plain 5.\\tab}\\f1\\fs22 Numbered\\par"
        "\\pard\\plain{\\listtext\\pard\\plain\\f2\\'b7\\tab}\\f1\\fs18 Symbolic\\par"
        "\\pard\\plain{\\listtext\\pard\\plain 6.\\tab}\\f1\\fs30\\par}");
    ASSERT_NE(document, nullptr);
    // Places a cursor at the start of the given block and moves it one character right, so
    // charFormat reads the label's first character.
    const auto labelOf = [&](int blockNumber) {
        QTextCursor cursor(document->findBlockByNumber(blockNumber));
        cursor.movePosition(QTextCursor::Right);
        return cursor.charFormat();
    };
    EXPECT_EQ(labelOf(0).fontPointSize(), 11);
    EXPECT_EQ(labelOf(0).fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Sans")});
    EXPECT_EQ(labelOf(1).fontPointSize(), 9);
    EXPECT_EQ(labelOf(1).fontFamilies().toStringList().value(0), QStringLiteral("Symbol"));
    // An item without text: the label takes its paragraph mark's size.
    EXPECT_EQ(document->findBlockByNumber(2).text(), QStringLiteral("6.\t"));
    EXPECT_EQ(labelOf(2).fontPointSize(), 15);
}

TEST(RTFReader, LineBreaksAndNonBreakingCharactersStayInTheirParagraph) {
    // \line, \~ and \_ become U+2028, U+00A0 and U+2011 inside the same block; only \par-like
    // words start a new block, so blockCount stays 1.
    const auto document = readRTF("{\\rtf1 A\\line B\\~C\\_D}");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->blockCount(), 1);
    EXPECT_EQ(document->begin().text(), QStringLiteral(u"A\u2028B\u00A0C\u2011D"));
}

TEST(RTFReader, CharacterFormats) {
    // Sizes come from \fs in half-points, so \fs24 is 12 pt and \fs36 is 18 pt. Colour indices
    // point into \colortbl, where entry 1 is red and entry 2 blue. \plain at the end resets bold
    // and italic, but the family returns to Times New Roman through \deff0's font 0.
    const auto document = readRTF(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss\\fcharset0 Helvetica;}"
        "{\\f2\\fmodern Courier New;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\f0\\fs24 plain {\\b bold} {\\i italic} {\\ul under} {\\ul x\\ulnone nounder} {\\strike struck} "
        "{\\f1\\fs36 big} {\\cf1 red} {\\cb2 onblue} {\\highlight1 marked} {\\f2 mono} {\\super up} "
        "\\b\\i both\\b0 notbold\\plain reset}");
    ASSERT_NE(document, nullptr);

    // The text runs before any \cf, so no foreground brush is set at all, rather than an explicit
    // black.
    const QTextCharFormat plain = formatOf(*document, "plain");
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_EQ(plain.fontStyleHint(), QFont::Serif);
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 12);
    EXPECT_EQ(plain.fontWeight(), QFont::Normal);
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));

    EXPECT_EQ(formatOf(*document, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(*document, "italic").fontItalic());
    EXPECT_TRUE(formatOf(*document, "under").fontUnderline());
    EXPECT_FALSE(formatOf(*document, "nounder").fontUnderline());
    EXPECT_TRUE(formatOf(*document, "struck").fontStrikeOut());

    const QTextCharFormat big = formatOf(*document, "big");
    EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{"Helvetica"});
    EXPECT_EQ(big.fontStyleHint(), QFont::SansSerif);
    EXPECT_DOUBLE_EQ(big.fontPointSize(), 18);

    EXPECT_EQ(formatOf(*document, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatOf(*document, "onblue").background().color(), QColor(0, 0, 255));
    // \highlight1 takes colour-table entry 1 as a background, so "marked" gets red behind it.
    EXPECT_EQ(formatOf(*document, "marked").background().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatOf(*document, "mono").fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(formatOf(*document, "up").verticalAlignment(), QTextCharFormat::AlignSuperScript);

    const QTextCharFormat both = formatOf(*document, "both");
    EXPECT_EQ(both.fontWeight(), QFont::Bold);
    EXPECT_TRUE(both.fontItalic());
    // \b0 clears only bold; the italic set by the preceding \i carries on into "notbold".
    const QTextCharFormat notBold = formatOf(*document, "notbold");
    EXPECT_EQ(notBold.fontWeight(), QFont::Normal);
    EXPECT_TRUE(notBold.fontItalic());
    const QTextCharFormat reset = formatOf(*document, "reset");
    EXPECT_EQ(reset.fontWeight(), QFont::Normal);
    EXPECT_FALSE(reset.fontItalic());
    EXPECT_EQ(reset.fontFamilies().toStringList(), QStringList{"Times New Roman"});
}

TEST(RTFReader, ColourZeroIsAutomaticOnlyWhenTheTableLeavesItEmpty) {
    // A table starting with ";" leaves entry 0 empty, so \cf0 sets no foreground and the text
    // keeps the automatic colour.
    const auto automatic = readRTF("{\\rtf1{\\colortbl;\\red9\\green9\\blue9;}\\cf0 auto}");
    ASSERT_NE(automatic, nullptr);
    EXPECT_FALSE(formatOf(*automatic, "auto").hasProperty(QTextFormat::ForegroundBrush));
    // Here entry 0 is defined as black, so \cf0 gives black. \cf7 points past the two defined
    // entries and sets no foreground, instead of reusing the previous colour.
    const auto black = readRTF("{\\rtf1{\\colortbl\\red0\\green0\\blue0;\\red0\\green128\\blue0;}\\cf0 zero\\cf1 one"
                               "\\cf7 missing}");
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(formatOf(*black, "zero").foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(formatOf(*black, "one").foreground().color(), QColor(0, 128, 0));
    EXPECT_FALSE(formatOf(*black, "missing").hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RTFReader, ParagraphFormats) {
    // Paragraph lengths are twips, 20 per point, so \li720 is 36, \ri360 is 18, \fi-360 is -18,
    // \sb240 is 12 and \sa120 is 6. \sl480\slmult1 is 480/240 = 2 lines, which is 200 %
    // proportional. A negative \sl with \slmult0 is an exact 300/20 = 15 pt. \tqr marks the next
    // \tx as a right tab, so \tx2880 is a right stop at 144.
    const auto document = readRTF(
        "{\\rtf1\\pard\\qc Center\\par\\pard\\qr Right\\par\\pard\\qj Just\\par"
        "\\pard\\li720\\ri360\\fi-360\\sb240\\sa120 Indented\\par\\pard\\sl480\\slmult1 Double\\par"
        "\\pard\\sl-300\\slmult0 Exact\\par\\pard\\tx1440\\tqr\\tx2880 Tabs\\par{\\qc Grouped\\par}Left}");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(blockFormatOf(*document, "Center").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(blockFormatOf(*document, "Right").alignment(), Qt::AlignRight);
    EXPECT_EQ(blockFormatOf(*document, "Just").alignment(), Qt::AlignJustify);

    const QTextBlockFormat indented = blockFormatOf(*document, "Indented");
    EXPECT_EQ(indented.alignment(), Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(indented.leftMargin(), 36);
    EXPECT_DOUBLE_EQ(indented.rightMargin(), 18);
    EXPECT_DOUBLE_EQ(indented.textIndent(), -18);
    EXPECT_DOUBLE_EQ(indented.topMargin(), 12);
    EXPECT_DOUBLE_EQ(indented.bottomMargin(), 6);

    const QTextBlockFormat doubled = blockFormatOf(*document, "Double");
    EXPECT_EQ(doubled.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_DOUBLE_EQ(doubled.lineHeight(), 200);
    const QTextBlockFormat exact = blockFormatOf(*document, "Exact");
    EXPECT_EQ(exact.lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_DOUBLE_EQ(exact.lineHeight(), 15);

    const QList<QTextOption::Tab> tabs = blockFormatOf(*document, "Tabs").tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_DOUBLE_EQ(tabs[0].position, 72);
    EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
    EXPECT_DOUBLE_EQ(tabs[1].position, 144);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);

    // Paragraph properties belong to their group; the last paragraph is left aligned again.
    EXPECT_EQ(blockFormatOf(*document, "Grouped").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(blockFormatOf(*document, "Left").alignment(), Qt::AlignLeft);
}

TEST(RTFReader, PageBreaksEndTheirParagraph) {
    // \page ends its paragraph and marks it AlwaysAfter, so two \page in a row leave an empty
    // AlwaysAfter block between "Two" and "Three". \pagebb instead marks its own paragraph "Four"
    // AlwaysBefore. The expected blocks are One, Two, "", Three and Four.
    const auto document = readRTF("{\\rtf1 One\\page Two\\page\\page Three\\par\\pagebb Four}");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("One\nTwo\n\nThree\nFour"));
    std::vector<QTextFormat::PageBreakFlags> policies;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        policies.push_back(block.blockFormat().pageBreakPolicy());
    const std::vector<QTextFormat::PageBreakFlags> expected = {
        QTextFormat::PageBreak_AlwaysAfter, QTextFormat::PageBreak_AlwaysAfter, QTextFormat::PageBreak_AlwaysAfter,
        QTextFormat::PageBreak_Auto, QTextFormat::PageBreak_AlwaysBefore};
    EXPECT_EQ(policies, expected);
}

TEST(RTFReader, TablesBecomeTextTables) {
    // \cellx gives each cell's right edge in twips from the row's left. So 1440 is a first column
    // 72 pt wide, and 4320 - 1440 = 2880 a second column of 144 pt. A \par inside a cell splits it
    // into paragraphs, which cellText joins with U+2029. The \clbrdrt\brdrs border is what makes
    // border() exceed 0.
    const auto document = readRTF(
        "{\\rtf1 Before\\par"
        "\\trowd\\clbrdrt\\brdrs\\cellx1440\\cellx4320\\pard\\intbl A1\\cell {\\b B1}\\cell\\row"
        "\\trowd\\cellx1440\\cellx4320\\pard\\intbl A2\\par second\\cell\\cell\\row"
        "\\pard After\\par}");
    ASSERT_NE(document, nullptr);
    QTextTable* table = firstTable(*document);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(cellText(table, 0, 0), QStringLiteral("A1"));
    EXPECT_EQ(cellText(table, 0, 1), QStringLiteral("B1"));
    EXPECT_EQ(cellText(table, 1, 0), QStringLiteral(u"A2\u2029second"));
    EXPECT_EQ(cellText(table, 1, 1), QString());
    EXPECT_EQ(formatOf(*document, "B1").fontWeight(), QFont::Bold);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_DOUBLE_EQ(widths[0].rawValue(), 72);
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 144);
    EXPECT_GT(table->format().border(), 0);

    // The text around the table stays outside it.
    EXPECT_EQ(document->find("Before").currentTable(), nullptr);
    EXPECT_EQ(document->find("After").currentTable(), nullptr);
    EXPECT_TRUE(document->toPlainText().startsWith("Before\n"));
    EXPECT_TRUE(document->toPlainText().endsWith("\nAfter"));
}

// Merged cells come two ways: a cell whose edges take in several of the first row's columns (as LibreOffice
// writes them), or \clmgf/\clmrg; \clvmgf/\clvmrg merge down a column. Shading is a colour or a percentage.
TEST(RTFReader, MergedAndShadedCells) {
    // The first row's right edges at 1000, 2000, 3000 and 4000 define four columns. Row 2's first
    // cell ends at 2000 and so spans columns 0 and 1. \clvmgf starts a vertical merge that row 3's
    // \clvmrg at the same edge continues, making "Tall" two rows high. \clmgf plus two \clmrg
    // joins three cells across.
    const auto document = readRTF(
        "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red198\\green217\\blue241;\\red255\\green0\\blue0;}"
        "\\trowd\\clcbpat2\\cellx1000\\clcbpat2\\cellx2000\\clcbpat2\\cellx3000\\cellx4000"
        "\\pard\\intbl H1\\cell H2\\cell H3\\cell H4\\cell\\row"
        "\\trowd\\cellx2000\\clvmgf\\cellx3000\\cellx4000\\pard\\intbl Wide\\cell Tall\\cell R2C4\\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\cellx4000"
        "\\pard\\intbl R3C1\\cell R3C2\\cell\\cell R3C4\\cell\\row"
        "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\clmrg\\cellx3000\\clshdng2500\\cellx4000"
        "\\pard\\intbl Joined\\cell\\cell\\cell Grey\\cell\\row"
        "\\trowd\\clshdng5000\\clcfpat3\\clcbpat2\\cellx1000\\cellx2000\\cellx3000\\cellx4000"
        "\\pard\\intbl Mixed\\cell b\\cell c\\cell d\\cell\\row}");
    ASSERT_NE(document, nullptr);
    QTextTable* table = firstTable(*document);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 5);
    EXPECT_EQ(table->columns(), 4);

    struct Span {
        int row, column, rows, columns;
        const char* text;
    };
    const Span spans[] = {
        {0, 3, 1, 1, "H4"},   {1, 0, 1, 2, "Wide"},   {1, 2, 2, 1, "Tall"}, {1, 3, 1, 1, "R2C4"},
        {2, 0, 1, 1, "R3C1"}, {2, 1, 1, 1, "R3C2"},   {2, 3, 1, 1, "R3C4"}, {3, 0, 1, 3, "Joined"},
        {3, 3, 1, 1, "Grey"}, {4, 0, 1, 1, "Mixed"},
    };
    for (const Span& s : spans) {
        const QTextTableCell cell = table->cellAt(s.row, s.column);
        EXPECT_EQ(cell.row(), s.row) << s.text;
        EXPECT_EQ(cell.column(), s.column) << s.text;
        EXPECT_EQ(cell.rowSpan(), s.rows) << s.text;
        EXPECT_EQ(cell.columnSpan(), s.columns) << s.text;
        EXPECT_EQ(cellText(table, s.row, s.column), QString::fromLatin1(s.text)) << s.text;
    }
    // Under a merge, every covered position answers the merged cell.
    EXPECT_EQ(table->cellAt(2, 2).row(), 1);
    EXPECT_EQ(table->cellAt(3, 2).column(), 0);

    const auto background = [&](int row, int column) { return table->cellAt(row, column).format().background(); };
    EXPECT_EQ(background(0, 0).color(), QColor(198, 217, 241));
    EXPECT_EQ(background(0, 2).color(), QColor(198, 217, 241));
    // Row 0's fourth cell has no \clcbpat before its \cellx, so no brush is set and background()
    // has Qt::NoBrush.
    EXPECT_EQ(background(0, 3).style(), Qt::NoBrush);
    // 2500 is 25 %; with no \clcfpat the pattern colour is black over white, so each channel is
    // 255 × 0.75 = 191.25, read as 191.
    EXPECT_EQ(background(3, 3).color().rgb(), qRgb(191, 191, 191));  // 25 % black over white
    const QColor mixed = background(4, 0).color();               // 50 % red over light blue
    // 50 % of the red pattern over light blue (198, 217, 241): red (255 + 198) / 2 = 226.5, green
    // (0 + 217) / 2 = 108.5 and blue (0 + 241) / 2 = 120.5, hence the tolerance of 1.
    EXPECT_NEAR(mixed.red(), 227, 1);
    EXPECT_NEAR(mixed.green(), 108, 1);
    EXPECT_NEAR(mixed.blue(), 120, 1);
}

// Cell padding, side by side: the cell's own (\clpad*, where Word and LibreOffice write the top as \clpadl and
// the left as \clpadt), else the row's (\trpadd*), else \trgaph on the left and right, else 2 pt. A unit word
// of 0 means "ignore this side". The laid-out text moves with the padding.
TEST(RTFReader, CellPaddingFromTheCellTheRowOrTheGap) {
    // Twips become points by dividing by 20. Row 1's \trgaph108 is 5.4 pt on the left and right.
    // Cell (2, 0): \clpadl567 is the top, 28.35; \clpadt113 the left, 5.65; \clpadr283 the right,
    // 14.15; \clpadb28 the bottom, 1.4. Cell (2, 1): \clpadfl0 drops its top, so the row's
    // \trpaddt60 gives 3. \clpadt500 gives its left of 25. The row's zero right and bottom give 0.
    const auto document = readRTF(
        "{\\rtf1"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Plain\\cell Plain2\\cell\\row"
        "\\trowd\\trgaph108\\cellx2000\\cellx4000\\pard\\intbl Gap\\cell Gap2\\cell\\row"
        "\\trowd\\trgaph108\\trpaddl40\\trpaddfl3\\trpaddt60\\trpaddft3\\trpaddb0\\trpaddfb3\\trpaddr0\\trpaddfr3"
        "\\clpadfl3\\clpadl567\\clpadft3\\clpadt113\\clpadfr3\\clpadr283\\clpadfb3\\clpadb28\\cellx2000"
        "\\clpadfl0\\clpadl300\\clpadt500\\cellx4000\\pard\\intbl Own\\cell Row\\cell\\row}");
    ASSERT_NE(document, nullptr);
    QTextTable* table = firstTable(*document);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 3);

    struct Padding {
        int row, column;
        double left, top, right, bottom;
    };
    const Padding cases[] = {
        {0, 0, 2, 2, 2, 2},          {0, 1, 2, 2, 2, 2},
        {1, 0, 5.4, 2, 5.4, 2},      {1, 1, 5.4, 2, 5.4, 2},
        {2, 0, 5.65, 28.35, 14.15, 1.4},
        {2, 1, 25, 3, 0, 0},  // its top is ignored (unit 0): the row's 3 pt; its own left; the row's right
    };
    for (const Padding& c : cases) {
        const QTextTableCellFormat format = table->cellAt(c.row, c.column).format().toTableCellFormat();
        const auto side = [&](int property) {
            // A side without its own property falls back to the table's cellPadding, so the
            // expected values hold whether the reader stores a default per cell or only on the
            // table.
            return format.hasProperty(property) ? format.doubleProperty(property) : table->format().cellPadding();
        };
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_NEAR(side(QTextFormat::TableCellLeftPadding), c.left, 0.01);
        EXPECT_NEAR(side(QTextFormat::TableCellTopPadding), c.top, 0.01);
        EXPECT_NEAR(side(QTextFormat::TableCellRightPadding), c.right, 0.01);
        EXPECT_NEAR(side(QTextFormat::TableCellBottomPadding), c.bottom, 0.01);
    }

    // Qt lays the text out inside that padding: "Own" starts 3.65 pt further right than "Plain", and lower.
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QRectF plain = layout->blockBoundingRect(document->find(QStringLiteral("Plain")).block());
    const QRectF own = layout->blockBoundingRect(document->find(QStringLiteral("Own")).block());
    // The two first cells differ only in left padding, 5.65 against 2 pt, so the laid-out block
    // starts 5.65 - 2 = 3.65 pt further right.
    EXPECT_NEAR(own.left() - plain.left(), 3.65, 0.1);
}

TEST(RTFReader, MalformedTablesStillRead) {
    // Each input breaks table structure a different way, yet each still yields a table.
    const QByteArray cases[] = {
        "{\\rtf1\\trowd\\cellx100\\intbl a\\cell b\\cell c\\cell\\row}",  // more cells than \cellx
        "{\\rtf1\\cell\\cell\\row\\row x}",                                // cells without \intbl or \trowd
        "{\\rtf1\\trowd\\intbl a\\cell b}",                                // no \row at the end
        "{\\rtf1\\intbl a\\cell\\row\\intbl b\\page c\\cell\\row}",        // a page break inside a cell
    };
    for (const QByteArray& rtf : cases) {
        const auto document = readRTF(rtf);
        ASSERT_NE(document, nullptr) << rtf.constData();
        EXPECT_NE(firstTable(*document), nullptr) << rtf.constData();
    }
    // One \cellx with three \cell words still gives three columns, the third holding "c".
    const auto wide = readRTF("{\\rtf1\\trowd\\cellx100\\intbl a\\cell b\\cell c\\cell\\row}");
    EXPECT_EQ(firstTable(*wide)->columns(), 3);
    EXPECT_EQ(cellText(firstTable(*wide), 0, 2), QStringLiteral("c"));
}

TEST(RTFReader, RowsBeyondTheTableLimitBecomeTabbedParagraphs) {
    // Every row added to a QTextTable rescans the document; a few thousand rows stay a table, the rest flat.
    QByteArray rtf = "{\\rtf1 ";
    // 5002 rows: the first 5000 fill the table and the last two fall past the limit.
    for (int i = 0; i < 5002; ++i)
        rtf += "\\trowd\\cellx100\\cellx200\\pard\\intbl a" + QByteArray::number(i) + "\\cell b\\cell\\row";
    rtf += "\\pard End}";
    const auto document = readRTF(rtf);
    ASSERT_NE(document, nullptr);
    QTextTable* table = firstTable(*document);
    ASSERT_NE(table, nullptr);
    // Rows past the limit become ordinary paragraphs where each cell's text is followed by a tab.
    // So row 5000 reads "a5000\tb\t" and the paragraph after the rows, "End", follows.
    EXPECT_EQ(table->rows(), 5000);
    EXPECT_EQ(cellText(table, 4999, 0), QStringLiteral("a4999"));
    EXPECT_TRUE(document->toPlainText().endsWith(QStringLiteral("a5000\tb\t\na5001\tb\t\nEnd")));
}

TEST(RTFReader, PicturesBecomeImageResources) {
    // \picwgoal1440 and \pichgoal720 set the goal size in twips, giving 72 × 36 pt whatever the 4
    // × 3 pixel size. The binary form gives its byte count after \bin and the raw PNG follows.
    // \shppict is kept and the \nonshppict alternative is left out, so exactly one image results.
    // Each picture becomes one U+FFFC in the text.
    const QByteArray png = testsupport::SolidPNG(4, 3, Qt::red);
    const QByteArray hex = "{\\rtf1 X{\\pict\\pngblip\\picw4\\pich3\\picwgoal1440\\pichgoal720\n" +
                           png.toHex() + "\n}Y}";
    const QByteArray binary = "{\\rtf1 X{\\*\\shppict{\\pict\\pngblip\\picscalex50\\picscaley200\\bin" +
                              QByteArray::number(png.size()) + " " + png + "}}{\\nonshppict{\\pict\\wmetafile8 00}}Y}";
    for (const QByteArray& rtf : {hex, binary}) {
        const auto document = readRTF(rtf);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->toPlainText(), QStringLiteral(u"X\uFFFCY"));
        const auto found = imageFormats(*document);
        ASSERT_EQ(found.size(), 1u);
        const QImage image =
            document->resource(QTextDocument::ImageResource, QUrl(found[0].name())).value<QImage>();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(4, 3));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
        // Only the hex form states a goal size; the binary form is sized from the image itself.
        if (rtf == hex) {
            EXPECT_DOUBLE_EQ(found[0].width(), 72);
            EXPECT_DOUBLE_EQ(found[0].height(), 36);
        } else {
            // No goal size: the picture's own size (72 dpi without resolution), scaled.
            EXPECT_NEAR(found[0].width(), image.width() * 72.0 / (image.dotsPerMeterX() * 0.0254) * 0.5, 0.01);
            EXPECT_NEAR(found[0].height(), image.height() * 72.0 / (image.dotsPerMeterY() * 0.0254) * 2, 0.01);
        }
    }
}

TEST(RTFReader, BrokenPicturesAreLeftOut) {
    // Each picture here is dropped entirely, with no U+FFFC placeholder left behind, so only "AB"
    // remains.
    const QByteArray cases[] = {
        "{\\rtf1 A{\\pict\\pngblip 89504e47deadbeef}B}",  // not a whole PNG
        "{\\rtf1 A{\\pict\\emfblip 0102030405}B}",         // a format we do not draw
        "{\\rtf1 A{\\pict\\pngblip}B}",                    // no data
        "{\\rtf1 A{\\pict\\pngblip zz-not-hex}B}",
    };
    for (const QByteArray& rtf : cases) {
        const auto document = readRTF(rtf);
        ASSERT_NE(document, nullptr) << rtf.constData();
        EXPECT_EQ(document->toPlainText(), QStringLiteral("AB")) << rtf.constData();
    }
}

TEST(RTFReader, RefusesWhatIsNotRTFAndTooDeepNesting) {
    // 100000 nested groups exceed the nesting limit, while the 500 below are accepted. The other
    // inputs are empty, lack the "{\rtf" header, are cut inside it, miss the opening brace, or
    // begin with a ZIP signature.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
    const QByteArray cases[] = {"", "hello", "{\\rt", "\\rtf1 {}", "PK\x03\x04", deep};
    for (const QByteArray& rtf : cases) {
        QString error;
        // A refused read returns nullptr and fills the error text, unlike the damaged inputs
        // below, which read as far as they can with no error.
        EXPECT_EQ(readRTF(rtf, &error), nullptr) << rtf.left(20).constData();
        EXPECT_FALSE(error.isEmpty());
    }
    // Nesting up to the limit is fine.
    const QByteArray nested = "{\\rtf1 " + QByteArray(500, '{') + "x" + QByteArray(500, '}') + "}";
    const auto document = readRTF(nested);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("x"));
}

TEST(RTFReader, TruncatedAndDamagedInputReadsWhatIsThere) {
    const TextCase cases[] = {
        {"truncated", "{\\rtf1 Hello", QStringLiteral("Hello")},
        {"truncated in a group", "{\\rtf1 A{\\b B", QStringLiteral("AB")},
        {"extra closing braces", "{\\rtf1 A}}}}", QStringLiteral("A")},
        {"huge bin", "{\\rtf1 Hello \\bin999999999 x}", QStringLiteral("Hello ")},
        {"negative bin", "{\\rtf1 A\\bin-5 B}", QStringLiteral("AB")},
        {"bin in text", "{\\rtf1 A\\bin3 xyzB}", QStringLiteral("AB")},
        {"trailing backslash", "{\\rtf1 A\\", QStringLiteral("A")},
        {"broken hex escape", "{\\rtf1 A\\'zB\\'4", QStringLiteral("AzB4")},
        {"huge parameters", "{\\rtf1\\fs99999999999999\\u99999999999\\uc-7\\cf-1\\f-9\\li-999999999 A}",
         QStringLiteral(u"\uFFFDA")},
        {"truncated picture", "{\\rtf1 A{\\pict\\pngblip 8950", QStringLiteral("A")},
        {"truncated font table", "{\\rtf1{\\fonttbl{\\f0 Ari", QString()},
        {"long control word", "{\\rtf1 \\" + QByteArray(1000, 'a') + " B}", QStringLiteral("B")},
    };
    for (const auto& c : cases) {
        QString error;
        const auto document = readRTF(c.rtf, &error);
        ASSERT_NE(document, nullptr) << c.name << ": " << error.toStdString();
        EXPECT_EQ(document->toPlainText(), c.text) << c.name;
    }
}

// Random mixtures of RTF syntax and bytes behind a valid header. The reader is lenient: short of nesting
// deeper than its limit, every mix answers a document, and what it holds is well-formed text even where a
// hex escape is cut short or a double-byte code page meets a lone lead byte.
TEST(RTFReader, GarbageAfterTheHeaderStillAnswersWellFormedText) {
    // "\xff\x00" converts through the const char* constructor, which stops at the NUL, so that
    // piece holds one byte. At most 60 pieces are "{", which stays under the 500 levels the
    // nesting test accepts; that is why every round must read with an empty error.
    const QByteArray pieces[] = {"{", "}", "\\par ", "\\b", "\\u-3", "\\uc5", "\\'", "\\'8", "\\bin4 ", "\\pict",
                                 "\\pngblip", "\\cell", "\\row", "\\intbl", "\\trowd", "\\cellx-5", "\\*", "\\fonttbl",
                                 "\\colortbl", "\\red300;", "\\f", "\\page", "\\NeXTGraphic ", "ab", "\xff\x00",
                                 ";", "\\", "\\upr", "\\ud", "\\object", "\\result", "\\v", "\\ansicpg932 ", "\\'82"};
    // A fixed seed for this linear congruential generator makes every run build the same 300
    // inputs. The upper bits, state >> 16, choose each piece, and SCOPED_TRACE prints the whole
    // input of any failing round.
    quint32 state = 12345;
    for (int round = 0; round < 300; ++round) {
        QByteArray rtf = "{\\rtf1 ";
        for (int i = 0; i < 60; ++i) {
            state = state * 1664525u + 1013904223u;
            rtf += pieces[(state >> 16) % std::size(pieces)];
        }
        SCOPED_TRACE(rtf.toStdString());
        QString error;
        const auto document = readRTF(rtf, &error);
        ASSERT_NE(document, nullptr) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(document->toPlainText().isValidUtf16());
    }
}
