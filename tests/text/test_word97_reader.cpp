/*
 * Tests the Word 97 binary reader on files built by the fixture writer, on one stored copy and on
 * one file a word processor wrote. Most tests build a Document of paragraphs and runs that carry
 * raw property operands. WriteWordFile packs it into a compound file, ReadWord97Document reads it
 * back, and the test compares block texts, character formats, block formats or tables. The failure
 * tests change a written file or its streams before packing, then expect a null document together
 * with a non-empty reason. The helpers find text by block and fragment, so each check names its
 * text rather than a position.
 */
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

#include "DocumentLookups.h"
#include "DocumentReaders.h"
#include "TestSupport.h"
#include "Word97FixtureWriter.h"

using namespace word97fixture;

namespace {

// Reports the reader's error as a non-fatal failure and still returns the result, which may be
// null, because a fatal assertion cannot return a value; each caller asserts on the pointer before
// using it.
std::unique_ptr<QTextDocument> Read(const QByteArray& bytes) {
    QString error;
    auto doc = ReadWord97Document(bytes, &error);
    EXPECT_TRUE(doc) << error.toStdString();
    return doc;
}

// Block texts, one a line, for readable failures.
std::string BlockTexts(const QTextDocument& doc) {
    QStringList out;
    // Every block becomes one line, and that includes each table cell's block, so a table's cells
    // appear in cell order between the paragraphs around it.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out << b.text();
    return out.join(QLatin1Char('\n')).toStdString();
}

// The character format at the first occurrence of needle.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& needle) {
    // Only the first block that holds the needle is searched. Within it, the fragment holding the
    // needle's first character decides, so a needle spanning two runs reports the first run's
    // format only.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const qsizetype at = b.text().indexOf(needle);
        if (at < 0) continue;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment's position counts from the start of the document; subtracting the block's
            // position makes it comparable with the index found in the block text.
            const int start = f.position() - b.position();
            if (start <= at && at < start + f.length()) return f.charFormat();
        }
    }
    // Records the failure and goes on, so the default format makes each later check fail with its
    // own message.
    ADD_FAILURE() << "no text " << needle.toStdString();
    return {};
}

// The blocks SampleDocument should read as: the title, three body paragraphs, four table cells one
// per block, and the paragraph after the page break. The line separator, tab, non-breaking hyphen
// and soft hyphen must survive as those characters.
const QStringList kSampleBlocks = {
    QStringLiteral("Pagloom sample"),
    QStringLiteral("Plain, bold, italic, large, red, blue, underlined, struck in Arial \u201Cquoted\u201D \u2014 "
                   "done\u2026"),
    QStringLiteral("\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u20AC Page 7 of text"),
    QStringLiteral("one\u2028two\tthree co\u2011op\u00ADerate link"),
    QStringLiteral("A1"),
    QStringLiteral("B1"),
    QStringLiteral("A2"),
    QStringLiteral("B2"),
    QStringLiteral("Second page"),
};

}  // namespace

TEST(Word97Reader, SampleTextThroughBothPieceKinds) {
    // The whole sample must come back block for block, joined the same way BlockTexts joins it.
    auto doc = Read(WriteWordFile(SampleDocument()).bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(BlockTexts(*doc), kSampleBlocks.join(QLatin1Char('\n')).toStdString());
}

// The same text must come out whether it sits in compressed or UTF-16 pieces, wherever the split falls.
TEST(Word97Reader, PieceSplitDoesNotChangeTheText) {
    Document d;
    Paragraph p;
    // The run is sixteen characters, five of them outside ASCII, and bold throughout; with both
    // paragraph marks the text is 34 characters long.
    p.runs = {{QStringLiteral("Caf\u00E9 \u201Cs\u201D \u2013 \u0152uvre"), Sprm8(0x0835, 1)}};
    d.paragraphs = {p, p};
    // compressedChars is the number of leading characters the writer puts in the compressed piece.
    // The splits fall at the very start (0, 1), inside the quotes (7), just before and after the
    // final e of the first paragraph (15, 16) and inside the second paragraph (30); -1 is passed
    // as well.
    for (int split : {-1, 0, 1, 7, 15, 16, 30}) {
        SCOPED_TRACE(split);
        d.compressedChars = split;
        auto doc = Read(WriteWordFile(d).bytes);
        ASSERT_TRUE(doc);
        EXPECT_EQ(BlockTexts(*doc), (p.runs[0].text + QLatin1Char('\n') + p.runs[0].text).toStdString());
        // Bold must survive on whichever side of the split the run's text lands.
        EXPECT_EQ(FormatOf(*doc, QStringLiteral("uvre")).fontWeight(), QFont::Bold);
    }
}

TEST(Word97Reader, CharacterRuns) {
    auto doc = Read(WriteWordFile(SampleDocument()).bytes);
    ASSERT_TRUE(doc);
    const struct {
        const char* text;
        bool bold, italic, underline, strike;
        double points;
        QColor color;  // invalid: automatic
        const char* family;
    } cases[] = {
        // The title takes bold from its Heading style (based on Normal) and its size from its own run.
        {"Pagloom", true, false, false, false, 18, QColor(), "Times New Roman"},
        {"Plain", false, false, false, false, 12, QColor(), "Times New Roman"},  // Normal's 12 pt
        {"bold", true, false, false, false, 12, QColor(), "Times New Roman"},
        {"italic", false, true, false, false, 12, QColor(), "Times New Roman"},
        {"large", false, false, false, false, 16, QColor(), "Times New Roman"},
        {"red", false, false, false, false, 12, QColor(255, 0, 0), "Times New Roman"},
        {"blue", false, false, false, false, 12, QColor(0, 0, 255), "Times New Roman"},
        {"underlined", false, false, true, false, 12, QColor(), "Times New Roman"},
        {"struck", false, false, false, true, 12, QColor(), "Times New Roman"},
        {"Arial", false, false, false, false, 12, QColor(), "Arial"},
        {"quoted", false, false, false, false, 12, QColor(), "Times New Roman"},
        {"\u20AC", true, true, false, false, 12, QColor(), "Times New Roman"},
        {"Page", false, false, false, false, 12, QColor(), "Times New Roman"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const QTextCharFormat f = FormatOf(*doc, text);
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold);
        EXPECT_EQ(f.fontItalic(), c.italic);
        EXPECT_EQ(f.fontUnderline(), c.underline);
        EXPECT_EQ(f.fontStrikeOut(), c.strike);
        EXPECT_DOUBLE_EQ(f.fontPointSize(), c.points);
        // An automatic colour must leave the foreground unset rather than set it to black, so the
        // default text colour applies.
        if (c.color.isValid())
            EXPECT_EQ(f.foreground().color(), c.color);
        else
            EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));
        // The family list must hold exactly one name, with no fallbacks added.
        EXPECT_EQ(f.fontFamilies().toStringList(), QStringList(QString::fromUtf8(c.family)));
    }
}

TEST(Word97Reader, SmallAndAllCapitals) {
    Document document;
    Paragraph paragraph;
    // Going by the checks below, the first two operands turn on small capitals and all capitals.
    // The last run has no properties and must stay mixed case, which shows neither setting leaks
    // past its run.
    paragraph.runs = {{QStringLiteral("small "), Sprm8(0x083A, 1)},
                      {QStringLiteral("capitals "), Sprm8(0x083B, 1)},
                      {QStringLiteral("plain"), QByteArray()}};
    document.paragraphs = {paragraph};
    auto doc = Read(WriteWordFile(document).bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("small")).fontCapitalization(), QFont::SmallCaps);
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("capitals")).fontCapitalization(), QFont::AllUppercase);
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("plain")).fontCapitalization(), QFont::MixedCase);
}

TEST(Word97Reader, ParagraphFormats) {
    auto doc = Read(WriteWordFile(SampleDocument()).bytes);
    ASSERT_TRUE(doc);
    const struct {
        int block;
        Qt::Alignment alignment;
        double left, right, indent, top, bottom;
        bool pageBreak;
    } cases[] = {
        {0, Qt::AlignHCenter, 36, 0, 0, 12, 0, false},  // centred, 720 twips in; 12 pt before from the style
        {1, Qt::AlignLeft, 0, 0, 0, 0, 0, false},
        {2, Qt::AlignRight, 0, 18, -18, 6, 12, false},
        {4, Qt::AlignLeft, 0, 0, 0, 0, 0, false},  // first table cell
        {8, Qt::AlignLeft, 0, 0, 0, 0, 0, true},   // after the table, following the page break
    };
    // Block numbers follow kSampleBlocks, so 4 is the first table cell and 8 the paragraph after
    // the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const QTextBlockFormat f = doc->findBlockByNumber(c.block).blockFormat();
        // Alignment also carries vertical bits; masking compares only the horizontal part.
        EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, c.alignment);
        EXPECT_DOUBLE_EQ(f.leftMargin(), c.left);
        EXPECT_DOUBLE_EQ(f.rightMargin(), c.right);
        EXPECT_DOUBLE_EQ(f.textIndent(), c.indent);
        EXPECT_DOUBLE_EQ(f.topMargin(), c.top);
        EXPECT_DOUBLE_EQ(f.bottomMargin(), c.bottom);
        EXPECT_EQ(f.pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore, c.pageBreak);
    }
}

// Tab stops (sprmPChgTabsPapx) are measured from the margin; Qt's from where the first line starts. A later
// change takes stops away by position; bar tabs stop nothing; a hanging first line stops at the left indent.
TEST(Word97Reader, TabStopsCountFromTheFirstLine) {
    // The operand is a count byte and the positions of stops to remove, then a count byte, the
    // positions to add, and one kind byte for each added stop. The two opcode bytes and a length
    // byte go in front.
    const auto changeTabs = [](const std::vector<qint16>& removed, const std::vector<std::pair<qint16, quint8>>& added) {
        QByteArray operand;
        operand.append(char(removed.size()));
        // Each position is written as two bytes, low byte first.
        for (qint16 position : removed) operand.append(char(position & 0xFF)).append(char((position >> 8) & 0xFF));
        operand.append(char(added.size()));
        for (const auto& [position, kind] : added)
            operand.append(char(position & 0xFF)).append(char((position >> 8) & 0xFF));
        for (const auto& [position, kind] : added) operand.append(char(kind));
        return QByteArray("\x0D\xC6", 2) + char(operand.size()) + operand;
    };
    Document document;
    // Builds a paragraph with one unformatted run and the given paragraph properties.
    const auto paragraph = [](const QString& text, const QByteArray& papx) {
        Paragraph p;
        p.runs = {word97fixture::Run{text, {}}};
        p.papx = papx;
        return p;
    };
    document.paragraphs = {
        // 720 twips in, stops at 2880 (left) and 5760 (right), and a bar at 4320.
        paragraph(QStringLiteral("a\tb"), Sprm16(0x840F, 720) + changeTabs({}, {{2880, 0}, {5760, 2}, {4320, 4}})),
        // A stop set, then taken away and another set.
        paragraph(QStringLiteral("c\td"), changeTabs({}, {{2880, 0}}) + changeTabs({2880}, {{4320, 1}})),
        // Hanging: 720 in, the first line 360 out, no stops of its own.
        paragraph(QStringLiteral("e\tf"), Sprm16(0x840F, 720) + Sprm16(0x8411, quint16(-360))),
    };
    auto doc = Read(WriteWordFile(document).bytes);
    ASSERT_TRUE(doc);
    const auto tabs = [&](int block) {
        QList<std::pair<double, QTextOption::TabType>> out;
        for (const QTextOption::Tab& tab : doc->findBlockByNumber(block).blockFormat().tabPositions())
            out.append({tab.position, tab.type});
        return out;
    };
    using Tabs = QList<std::pair<double, QTextOption::TabType>>;
    // The left indent is 720 twips, or 36 pt. The stop at 2880 twips (144 pt from the margin)
    // therefore lands at 144 - 36 = 108 pt, and 5760 (288 pt) at 252. The bar at 4320 adds no
    // stop.
    EXPECT_EQ(tabs(0), (Tabs{{108, QTextOption::LeftTab}, {252, QTextOption::RightTab}}));
    // The second change removes the stop at 2880 by its position, so only 4320 twips (216 pt)
    // remains, read as centre from kind 1. With no indent there is no shift.
    EXPECT_EQ(tabs(1), (Tabs{{216, QTextOption::CenterTab}}));
    // The first line starts at 720 - 360 = 360 twips, or 18 pt. The implicit stop at the left
    // indent (36 pt) lies 36 - 18 = 18 pt from there.
    EXPECT_EQ(tabs(2), (Tabs{{18, QTextOption::LeftTab}}));
}

// Fast-saved documents carry edits as property modifiers on pieces, applied over the pages' properties.
TEST(Word97Reader, PieceModifiersApply) {
    Document d;
    // The fields are the runs, the paragraph properties, a zero field and the paragraph's end
    // mark.
    d.paragraphs = {{{{QStringLiteral("first"), {}}}, {}, 0, 0x0D}, {{{QStringLiteral("second"), {}}}, {}, 0, 0x0D}};
    d.compressedChars = 6;  // "first" and its mark
    // Only the second piece has a modifier. It sets italic and, going by the last check, right
    // alignment, so the first paragraph must stay upright and left-aligned.
    d.secondPieceModifier = Sprm8(0x0836, 1) + Sprm8(0x2403, 2);
    auto doc = Read(WriteWordFile(d).bytes);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(FormatOf(*doc, QStringLiteral("first")).fontItalic());
    EXPECT_TRUE(FormatOf(*doc, QStringLiteral("second")).fontItalic());
    EXPECT_EQ(doc->findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(doc->findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(Word97Reader, TablesBecomeTextTables) {
    auto doc = Read(WriteWordFile(SampleDocument()).bytes);
    ASSERT_TRUE(doc);
    // A cursor in block 4, the first cell, reports the table around it.
    QTextTable* table = QTextCursor(doc->findBlockByNumber(4)).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    const char* cells[2][2] = {{"A1", "B1"}, {"A2", "B2"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
            EXPECT_EQ(cell.block().text(), QLatin1String(cells[r][c]));
        }
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("B2")).fontWeight(), QFont::Bold);
    // The paragraph after the last row must sit outside the table, so the table closes there.
    EXPECT_EQ(QTextCursor(doc->findBlockByNumber(8)).currentTable(), nullptr);

    // Ragged rows, a cell with two paragraphs, and a row left open at the end of the text.
    const QByteArray inTable = Sprm8(0x2416, 1);
    const QByteArray rowEnd = inTable + Sprm8(0x2417, 1);
    Document d;
    // End mark 0x07 closes a cell and 0x0D closes a paragraph inside one. The rows are therefore
    // [x], [p and q in one cell, r, s] and [open], and the last row has no row end.
    d.paragraphs = {
        {{{QStringLiteral("x"), {}}}, inTable, 0, 0x07},
        {{}, rowEnd, 0, 0x07},
        {{{QStringLiteral("p"), {}}}, inTable, 0, 0x0D},
        {{{QStringLiteral("q"), {}}}, inTable, 0, 0x07},
        {{{QStringLiteral("r"), {}}}, inTable, 0, 0x07},
        {{{QStringLiteral("s"), {}}}, inTable, 0, 0x07},
        {{}, rowEnd, 0, 0x07},
        {{{QStringLiteral("open"), {}}}, inTable, 0, 0x07},
    };
    doc = Read(WriteWordFile(d).bytes);
    ASSERT_TRUE(doc);
    // QTextDocument keeps an empty block ahead of a table that opens the document.
    table = QTextCursor(doc->findBlockByNumber(1)).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    // The widest row has three cells, so the table has three columns and shorter rows fill out to
    // that width.
    EXPECT_EQ(table->columns(), 3);
    const QTextTableCell pq = table->cellAt(1, 0);
    EXPECT_EQ(QTextCursor(pq.firstCursorPosition()).block().text(), QStringLiteral("p"));
    EXPECT_EQ(QTextCursor(pq.lastCursorPosition()).block().text(), QStringLiteral("q"));
    // The row left open at the end still becomes row 2 rather than being dropped.
    EXPECT_EQ(table->cellAt(2, 0).firstCursorPosition().block().text(), QStringLiteral("open"));
}

TEST(Word97Reader, TemplatesAndTheZeroTableRead) {
    Document d = SampleDocument();
    // With table1 off, the same sample must read back to exactly the same blocks.
    d.table1 = false;
    auto doc = Read(WriteWordFile(d).bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(BlockTexts(*doc), kSampleBlocks.join(QLatin1Char('\n')).toStdString());
}

TEST(Word97Reader, BadInputFailsWithAReason) {
    const struct {
        const char* what;
        std::function<QByteArray()> make;
    } cases[] = {
        {"empty", [] { return QByteArray(); }},
        {"plain text", [] { return QByteArray("Hello, this is not a Word file at all"); }},
        {"encrypted",
         [] {
             Document d = SampleDocument();
             d.encrypted = true;
             return WriteWordFile(d).bytes;
         }},
        {"Word 95",
         [] {
             Document d = SampleDocument();
             d.nFib = 0x0068;
             return WriteWordFile(d).bytes;
         }},
        {"piece past the end",
         [] {
             Document d = SampleDocument();
             // Moves the second piece's file offset far past the end of the WordDocument stream.
             d.secondPieceFcOffset = 0x100000;
             return WriteWordFile(d).bytes;
         }},
        {"table stream missing",
         [] {
             const WordStreams s = WriteWordStreams(SampleDocument());
             // Only the WordDocument stream is packed, so the table stream the FIB needs is
             // absent.
             return WriteCompoundFile({{QStringLiteral("WordDocument"), s.wordDocument}}).bytes;
         }},
        {"no WordDocument stream",
         [] { return WriteCompoundFile({{QStringLiteral("Other"), QByteArray(5000, 'x')}}).bytes; }},
        {"truncated",
         [] { return WriteWordFile(SampleDocument()).bytes.left(3000); }},
        {"FAT loop in WordDocument",
         [] {
             CompoundLayout l = WriteWordFile(SampleDocument());
             const quint32 first = l.firstSector["WordDocument"];
             // Sets the FAT entry of sector first + 3 to first, so a chain running through that
             // sector cycles back to its start.
             qToLittleEndian<quint32>(first, l.bytes.data() + l.fatOffset + 4 * (first + 3));
             return l.bytes;
         }},
        {"text length past the stream",
         [] {
             WordStreams s = WriteWordStreams(SampleDocument());
             // The text length becomes far larger than the stream.
             qToLittleEndian<quint32>(0x7FFFFFFF, s.wordDocument.data() + kFibCcpTextOffset);
             return WriteCompoundFile({{QStringLiteral("WordDocument"), s.wordDocument},
                                       {QStringLiteral("1Table"), s.table}})
                 .bytes;
         }},
        {"piece table past the table stream",
         [] {
             WordStreams s = WriteWordStreams(SampleDocument());
             // Pairs are eight bytes each. This overwrites the word at the start of pair 33 with
             // 0x10000, which by the case name moves the piece table past the table stream.
             qToLittleEndian<quint32>(0x10000, s.wordDocument.data() + kFibPairsOffset + 8 * 33);
             return WriteCompoundFile({{QStringLiteral("WordDocument"), s.wordDocument},
                                       {QStringLiteral("1Table"), s.table}})
                 .bytes;
         }},
        {"property page past the stream",
         [] {
             WordStreams s = WriteWordStreams(SampleDocument());
             // Reads the table-stream offset held in pair 12, then writes a large value eight
             // bytes past it, which by the case name points at a property page beyond the stream.
             const quint32 fc = qFromLittleEndian<quint32>(s.wordDocument.constData() + kFibPairsOffset + 8 * 12);
             qToLittleEndian<quint32>(0x3FFFFF, s.table.data() + fc + 8);
             return WriteCompoundFile({{QStringLiteral("WordDocument"), s.wordDocument},
                                       {QStringLiteral("1Table"), s.table}})
                 .bytes;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_EQ(ReadWord97Document(c.make(), &error), nullptr);
        // A null result without a reason would pass the first check only.
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    Document encrypted = SampleDocument();
    encrypted.encrypted = true;
    ReadWord97Document(WriteWordFile(encrypted).bytes, &error);
    // Besides refusing, the message must say which kind of file was refused.
    EXPECT_TRUE(error.contains(QStringLiteral("encrypted"))) << error.toStdString();
    Document old = SampleDocument();
    old.nFib = 0x0065;
    ReadWord97Document(WriteWordFile(old).bytes, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("Word 6/95"))) << error.toStdString();
}

// Every prefix and a run of seeded byte changes answer without crashing (the sanitiser builds and the fuzz
// target look further): a file cut short is refused, and whatever is refused says why.
TEST(Word97Reader, DamagedBytesAnswerADocumentOrAReason) {
    const QByteArray bytes = WriteWordFile(SampleDocument()).bytes;
    const auto answersOrSaysWhy = [](const QByteArray& damaged) {
        QString error;
        const auto document = ReadWord97Document(damaged, &error);
        // The rule is that the result is null exactly when the error is non-empty; the lambda
        // returns whether a document came back.
        EXPECT_EQ(document == nullptr, !error.isEmpty()) << error.toStdString();
        return document != nullptr;
    };
    // Takes prefixes every 97 bytes starting from empty; none is the whole file, so each must be
    // refused.
    for (qsizetype n = 0; n < bytes.size(); n += 97) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(answersOrSaysWhy(bytes.left(n)));
    }
    // The fixed seed makes every round repeat exactly from run to run.
    QRandomGenerator random(1997);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QByteArray damaged = bytes;
        for (int k = 0; k < 8; ++k) damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        // Eight random bytes change at random offsets; either outcome passes as long as the rule
        // holds.
        answersOrSaysWhy(damaged);
    }
}

// A document a word processor wrote, not our fixture writer, so that the two cannot agree on a misreading of
// the format: LibreOffice's "MS Word 97" export of an HTML page (soffice --headless --convert-to
// 'doc:MS Word 97' page.html) with a heading, character formats, Greek text and a 2 x 2 table.
TEST(Word97Reader, ReadsADocumentAWordProcessorWrote) {
    const QString path = testsupport::DataPath(QStringLiteral("text/word97-written-by-libreoffice.doc"));
    auto doc = Read(testsupport::ReadFile(path));
    ASSERT_TRUE(doc);
    const QString text = doc->toPlainText();
    for (const QString& words : {QStringLiteral("Quarterly memo"), QStringLiteral("The last paragraph."),
                                 QStringLiteral(u"Ελληνικά € “quoted”")})
        EXPECT_TRUE(text.contains(words)) << words.toStdString() << " in " << text.toStdString();
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(*doc, QStringLiteral("italic")).fontItalic());
    EXPECT_TRUE(FormatOf(*doc, QStringLiteral("underlined")).fontUnderline());
    EXPECT_NE(FormatOf(*doc, QStringLiteral("Plain")).fontWeight(), QFont::Bold);
    QTextTable* table = doclookups::firstTable(*doc);
    ASSERT_NE(table, nullptr);
    // Cell texts come in row order.
    EXPECT_EQ(doclookups::cellTexts(table), (QStringList{"A1", "B1", "A2", "B2"}));
}

TEST(Word97Reader, StoredSampleMatchesTheWriter) {
    const QByteArray written = WriteWordFile(SampleDocument()).bytes;
    const QString path = testsupport::DataPath(QStringLiteral("text/word97-formatted-text-with-table.doc"));
    // With the variable set, the stored file is first rewritten from the writer, so the comparison
    // below passes by construction.
    if (qEnvironmentVariableIsSet("PAGLOOM_WRITE_FIXTURES")) {
        ASSERT_TRUE(testsupport::WriteFile(path, written));
    }
    const QByteArray stored = testsupport::ReadFile(path);
    ASSERT_FALSE(stored.isEmpty()) << "missing " << path.toStdString();
    // Any change in the writer's output shows up here, byte for byte.
    EXPECT_EQ(stored, written) << "regenerate with PAGLOOM_WRITE_FIXTURES=1";
    auto doc = Read(stored);
    ASSERT_TRUE(doc);
    EXPECT_EQ(BlockTexts(*doc), kSampleBlocks.join(QLatin1Char('\n')).toStdString());

    // If the file tool is missing, only the container check is skipped; the checks above have
    // already run.
    if (QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty()) GTEST_SKIP() << "no file(1)";
    const auto result = testsupport::RunTool(QStringLiteral("file"), {QStringLiteral("-b"), path});
    // file(1) names the container ("CDFV2" or "Composite Document File V2"), and Word when it knows the class.
    EXPECT_TRUE(result.out.contains("CDFV2") || result.out.contains("Composite Document File V2"))
        << result.out.toStdString();
}
