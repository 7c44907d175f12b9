#include <QFile>
#include <QFont>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "DocumentReaders.h"
#include "TestSupport.h"
#include "TextDocumentPrinter.h"

namespace {

using testsupport::RunTool;

// Letter with one-inch margins: a 468 x 648 pt text area.
PageSetup Letter(bool landscape = false) {
    PageSetup setup;
    setup.paperWidth = 612;
    setup.paperHeight = 792;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 72;
    setup.landscape = landscape;
    return setup;
}

// "Line 1" ... "Line n" in DejaVu Sans 12 pt red, read as plain text.
std::unique_ptr<QTextDocument> NumberedLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("Line %1").arg(i);
    std::unique_ptr<QTextDocument> document = ReadPlainTextDocument(lines.join(u'\n').toUtf8());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    ApplyTextAttributes(*document, font, QColor(Qt::red));
    return document;
}

QStringList NonEmptyTextLines(const QString& pdf) {
    const testsupport::ToolResult text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(text.exitCode, 0);
    QStringList lines;
    for (QString line : QString::fromUtf8(text.out).split(u'\n')) {
        line.remove(u'\f');
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    }
    return lines;
}

struct Word {
    QString text;
    QRectF box;  // y down, points
};

QList<Word> WordBoxes(const QString& pdf) {
    const testsupport::ToolResult bbox =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_EQ(bbox.exitCode, 0);
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromUtf8(bbox.out))) {
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({m.captured(5), QRectF(topLeft, bottomRight)});
    }
    return words;
}

QString PdfInfo(const QString& pdf, const QString& field) {
    const testsupport::ToolResult info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : QString::fromUtf8(info.out).split(u'\n'))
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    return QString();
}

QImage RenderFirstPage(const QString& pdf, const QString& prefix) {
    const testsupport::ToolResult render = RunTool(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-cropbox"), QStringLiteral("-singlefile"),
         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
         QStringLiteral("-png"), pdf, prefix});
    EXPECT_EQ(render.exitCode, 0);
    return QImage(prefix + QStringLiteral(".png"));
}


// The numbered lines of a printed PDF as pdftotext finds them: for each "Line n", the page it is on and the
// box of its number, and each page's size.
struct PrintedNumber {
    int page;
    int number;
    QRectF box;  // y down, points
};
struct PrintedPages {
    QList<QSizeF> sizes;
    std::vector<PrintedNumber> numbers;
};

PrintedPages ReadPrintedLines(const QString& pdf) {
    const testsupport::ToolResult bbox =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_EQ(bbox.exitCode, 0);
    static const QRegularExpression item(QStringLiteral(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    PrintedPages printed;
    for (const QRegularExpressionMatch& m : item.globalMatch(QString::fromUtf8(bbox.out))) {
        if (m.capturedLength(1) > 0) {
            printed.sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
            continue;
        }
        bool isNumber = false;
        const int number = m.captured(7).toInt(&isNumber);
        if (!isNumber) continue;
        const QRectF box(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                         QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
        printed.numbers.push_back({int(printed.sizes.size()), number, box});
    }
    return printed;
}

// "Line 1" ... "Line n" in DejaVu Serif 11 pt.
std::unique_ptr<QTextDocument> SerifLines(int count) {
    QByteArray text;
    for (int i = 1; i <= count; ++i) text += "Line " + QByteArray::number(i) + '\n';
    std::unique_ptr<QTextDocument> document = ReadPlainTextDocument(text);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(11);
    ApplyTextAttributes(*document, font, std::nullopt);
    return document;
}

// The numbers 1 ... count as words, in paragraphs of perParagraph words that wrap over many lines.
std::unique_ptr<QTextDocument> NumberedParagraphs(int count, int perParagraph) {
    QByteArray text;
    for (int i = 1; i <= count; ++i) text += QByteArray::number(i) + (i % perParagraph == 0 ? '\n' : ' ');
    std::unique_ptr<QTextDocument> document = ReadPlainTextDocument(text);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(11);
    ApplyTextAttributes(*document, font, std::nullopt);
    return document;
}

// Prints the document, whose words are the numbers 1 ... count, on the sheet and checks that every number
// is on exactly one page, in order, whole inside that page's text area, and that every page has the
// sheet's exact size (two decimals).
void ExpectEveryLineOnceAndWhole(const PageSetup& setup, int count, const QString& pdf, const char* name,
                                 std::unique_ptr<QTextDocument> document = nullptr) {
    if (!document) document = SerifLines(count);
    ASSERT_TRUE(PrintTextDocumentToPDFFile(*document, setup, pdf)) << name;
    const double width = std::round(setup.sheetWidth() * 100) / 100;
    const double height = std::round(setup.sheetHeight() * 100) / 100;

    const PrintedPages printed = ReadPrintedLines(pdf);
    ASSERT_FALSE(printed.sizes.isEmpty()) << name;
    EXPECT_EQ(QString::number(printed.sizes.size()), PdfInfo(pdf, QStringLiteral("Pages"))) << name;
    for (const QSizeF& size : printed.sizes) {
        EXPECT_NEAR(size.width(), width, 1e-6) << name;
        EXPECT_NEAR(size.height(), height, 1e-6) << name;
    }
    const QStringList infoSize = PdfInfo(pdf, QStringLiteral("Page size")).split(u' ');
    ASSERT_GE(infoSize.size(), 3) << name;
    EXPECT_NEAR(infoSize[0].toDouble(), width, 1e-6) << name;
    EXPECT_NEAR(infoSize[2].toDouble(), height, 1e-6) << name;

    std::vector<int> seen(size_t(count) + 1, 0);
    int lastNumber = 0;
    int lastPage = 0;
    int lines = 0;
    for (const PrintedNumber& line : printed.numbers) {
        ASSERT_TRUE(line.number >= 1 && line.number <= count) << name << " line " << line.number;
        ++seen[size_t(line.number)];
        ++lines;
        EXPECT_GT(line.number, lastNumber) << name << " line " << line.number << " after " << lastNumber << " on page "
                                           << line.page << " at " << line.box.top() << ".." << line.box.bottom();
        EXPECT_GE(line.page, lastPage) << name << " line " << line.number;
        lastNumber = line.number;
        lastPage = line.page;
        // Whole: the glyphs lie inside the text area (pdftotext's boxes are the font's ascent to descent).
        EXPECT_GE(line.box.top(), setup.topMargin - 0.5) << name << " line " << line.number;
        EXPECT_LE(line.box.bottom(), height - setup.bottomMargin + 0.5) << name << " line " << line.number;
        EXPECT_GE(line.box.left(), setup.leftMargin - 0.5) << name << " line " << line.number;
    }
    EXPECT_EQ(lines, count) << name;
    for (int n = 1; n <= count; ++n)
        if (seen[size_t(n)] != 1) ADD_FAILURE() << name << ": line " << n << " printed " << seen[size_t(n)] << " times";
}

class TextPrinter : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(TextPrinter, PrintsEveryLineOnceAtTheMargins) {
    const std::unique_ptr<QTextDocument> document = NumberedLines(200);
    const QString pdf = path(QStringLiteral("lines.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(*document, Letter(), pdf));

    EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Page size")), QStringLiteral("612 x 792 pts (letter)"));
    // Every line exactly once, in order, and nothing else: no page numbers, no repeated boundary lines.
    QStringList expected;
    for (int i = 1; i <= 200; ++i) expected << QStringLiteral("Line %1").arg(i);
    EXPECT_EQ(NonEmptyTextLines(pdf), expected);
    EXPECT_GT(PdfInfo(pdf, QStringLiteral("Pages")).toInt(), 1);

    const QList<Word> words = WordBoxes(pdf);
    ASSERT_FALSE(words.isEmpty());
    EXPECT_NEAR(words.first().box.left(), 72.0, 1.0);
    for (const Word& word : words) {
        EXPECT_GE(word.box.left(), 71.0) << word.text.toStdString();
        EXPECT_GE(word.box.top(), 71.0) << word.text.toStdString();
        EXPECT_LE(word.box.bottom(), 721.0) << word.text.toStdString();
    }

    const QImage page = RenderFirstPage(pdf, path(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90) ++red;
        }
    EXPECT_GT(red, 100);
}

// Sheets whose sizes are not whole points, and long documents whose page boundaries fall at many fractions:
// no line may be printed on two pages, cut at a page's edge, or lost.
TEST_F(TextPrinter, EveryLineIsPrintedWholeOnExactlyOnePageOfAnySheet) {
    constexpr double mm = 72 / 25.4;
    struct Case {
        const char* name;
        double width, height, left, right, top, bottom;
        bool landscape;
    };
    const Case cases[] = {
        {"A4 from millimetres", 210 * mm, 297 * mm, 50, 50, 50, 50, false},
        {"A4 landscape", 210 * mm, 297 * mm, 50, 50, 50, 50, true},
        {"280 mm high", 210 * mm, 280 * mm, 36, 36, 36, 36, false},
        {"280 mm high, landscape", 210 * mm, 280 * mm, 36, 36, 36, 36, true},
        {"Letter", 612, 792, 72, 72, 72, 72, false},
        {"Letter landscape", 612, 792, 72, 72, 72, 72, true},
        {"fractional sheet and margins", 500.37, 700.61, 33.3, 41.7, 27.45, 38.15, false},
        {"fractional sheet, landscape", 431.13, 613.77, 20.5, 20.5, 31.25, 18.75, true},
    };
    for (const Case& c : cases) {
        const PageSetup setup{c.width, c.height, c.left, c.right, c.top, c.bottom, c.landscape};
        ExpectEveryLineOnceAndWhole(setup, 3000, path(QStringLiteral("sheet.pdf")), c.name);
        QFile::remove(path(QStringLiteral("sheet.pdf")));
        // Paragraphs of many lines, which go on from one page to the next.
        ExpectEveryLineOnceAndWhole(setup, 20000, path(QStringLiteral("sheet.pdf")), c.name,
                                    NumberedParagraphs(20000, 700));
        QFile::remove(path(QStringLiteral("sheet.pdf")));
    }
}

TEST_F(TextPrinter, ASixtyThousandLineDocumentPrintsEveryLineOnce) {
    constexpr double mm = 72 / 25.4;
    const PageSetup a4{210 * mm, 297 * mm, 50, 50, 50, 50, false};
    ExpectEveryLineOnceAndWhole(a4, 60000, path(QStringLiteral("long.pdf")), "60,000 lines on A4");
}

TEST_F(TextPrinter, LandscapeTurnsTheSheet) {
    const std::unique_ptr<QTextDocument> document = NumberedLines(60);
    const QString pdf = path(QStringLiteral("landscape.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(*document, Letter(true), pdf));

    EXPECT_TRUE(PdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("792 x 612 pts")));
    EXPECT_EQ(NonEmptyTextLines(pdf).size(), 60);
    const QList<Word> words = WordBoxes(pdf);
    ASSERT_FALSE(words.isEmpty());
    EXPECT_NEAR(words.first().box.left(), 72.0, 1.0);
    for (const Word& word : words) {
        EXPECT_GE(word.box.left(), 71.0);
        EXPECT_LE(word.box.right(), 721.0);
        EXPECT_GE(word.box.top(), 71.0);
        EXPECT_LE(word.box.bottom(), 541.0);
    }
}

TEST_F(TextPrinter, PagesFollowTheDocumentsBreaksAndAnEmptyDocumentGivesOneBlankPage) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("first"));
    QTextBlockFormat breakBefore;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(breakBefore);
    cursor.insertText(QStringLiteral("second"));
    const QString broken = path(QStringLiteral("broken.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), broken));
    EXPECT_EQ(PdfInfo(broken, QStringLiteral("Pages")), QStringLiteral("2"));

    const std::unique_ptr<QTextDocument> empty = ReadPlainTextDocument(QByteArray());
    const QString blank = path(QStringLiteral("empty.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(*empty, Letter(), blank));
    EXPECT_EQ(PdfInfo(blank, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_TRUE(NonEmptyTextLines(blank).isEmpty());
}

// The counts of visible characters per printed page match the pages written, so that pages known to carry
// text need no look at their pixels.
TEST_F(TextPrinter, CountsTheVisibleCharactersOfEveryPrintedPage) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("first page"));  // 9 visible characters
    QTextBlockFormat breakBefore;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(breakBefore);
    cursor.insertText(QStringLiteral("   \t "));      // a page of white space only
    cursor.insertBlock(breakBefore);
    cursor.insertText(QStringLiteral("a b c"));      // 3
    std::vector<int> counts;
    const QString pdf = path(QStringLiteral("counted.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf, &counts));
    EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(counts, (std::vector<int>{9, 0, 3}));

    const std::unique_ptr<QTextDocument> lines = NumberedLines(200);
    ASSERT_TRUE(PrintTextDocumentToPDFFile(*lines, Letter(), path(QStringLiteral("lines.pdf")), &counts));
    EXPECT_EQ(QString::number(counts.size()), PdfInfo(path(QStringLiteral("lines.pdf")), QStringLiteral("Pages")));
    int total = 0;
    for (int count : counts) total += count;
    qsizetype expected = 0;
    for (int n = 1; n <= 200; ++n) expected += QStringLiteral("Line %1").arg(n).remove(u' ').size();
    EXPECT_EQ(total, expected);
}

TEST_F(TextPrinter, RefusesASheetWithoutATextArea) {
    struct Case {
        const char* name;
        double width, height, left, right, top, bottom;
        bool landscape;
    };
    const Case cases[] = {
        {"margins as wide as the paper", 612, 792, 306, 306, 72, 72, false},
        {"margins taller than the paper", 612, 792, 72, 72, 400, 400, false},
        // Fits in portrait, but in landscape the top and bottom margins take the whole short side.
        {"landscape leaves no height", 612, 792, 72, 72, 306, 306, true},
        {"no paper", 0, 0, 0, 0, 0, 0, false},
        {"negative margin", 612, 792, -10, 72, 72, 72, false},
    };
    const std::unique_ptr<QTextDocument> document = NumberedLines(3);
    for (const Case& c : cases) {
        const PageSetup setup{c.width, c.height, c.left, c.right, c.top, c.bottom, c.landscape};
        const QString pdf = path(QStringLiteral("none.pdf"));
        EXPECT_FALSE(PrintTextDocumentToPDFFile(*document, setup, pdf)) << c.name;
        EXPECT_FALSE(QFile::exists(pdf)) << c.name;
        EXPECT_TRUE(PrintTextDocumentToPDFData(*document, setup).isEmpty()) << c.name;
    }
}

TEST_F(TextPrinter, WritesBytesAndNeverOverwritesAFile) {
    const std::unique_ptr<QTextDocument> document = NumberedLines(5);
    EXPECT_TRUE(PrintTextDocumentToPDFData(*document, Letter()).startsWith("%PDF-"));

    const QString existing = path(QStringLiteral("existing.pdf"));
    ASSERT_TRUE(testsupport::WriteFile(existing, "keep"));
    EXPECT_FALSE(PrintTextDocumentToPDFFile(*document, Letter(), existing));
    EXPECT_EQ(testsupport::ReadFile(existing), QByteArray("keep"));
}

TEST(TextAttributes, ReplaceTheFaceAndColourButKeepTheRest) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    QTextCharFormat rich;
    rich.setFontFamilies({QStringLiteral("DejaVu Serif")});
    rich.setFontPointSize(20);
    rich.setFontWeight(QFont::Bold);
    rich.setFontUnderline(true);
    rich.setForeground(QColor(Qt::blue));
    cursor.insertText(QStringLiteral("Bold"), rich);
    cursor.insertText(QStringLiteral(" plain"), QTextCharFormat());
    cursor.insertBlock();  // an empty last line

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    ApplyTextAttributes(document, font, QColor(Qt::red));

    const QTextBlock first = document.begin();
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    int runs = 0;
    for (QTextBlock::iterator it = first.begin(); !it.atEnd(); ++it, ++runs) {
        const QTextCharFormat format = it.fragment().charFormat();
        const bool wasRich = it.fragment().text() == QStringLiteral("Bold");
        EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Sans")});
        EXPECT_DOUBLE_EQ(format.fontPointSize(), 12);
        EXPECT_EQ(format.fontWeight(), QFont::Normal);
        EXPECT_EQ(format.fontUnderline(), wasRich);
        EXPECT_EQ(format.foreground().color(), QColor(Qt::red));
    }
    EXPECT_EQ(runs, 2);
    EXPECT_DOUBLE_EQ(first.next().charFormat().fontPointSize(), 12);
    EXPECT_EQ(document.defaultFont().family(), QStringLiteral("DejaVu Sans"));

    // Only a colour: the face stays.
    ApplyTextAttributes(document, std::nullopt, QColor(Qt::green));
    const QTextCharFormat recoloured = document.begin().begin().fragment().charFormat();
    EXPECT_DOUBLE_EQ(recoloured.fontPointSize(), 12);
    EXPECT_EQ(recoloured.foreground().color(), QColor(Qt::green));
}

// Bullets are printed as characters, so that they are in the PDF's text like the rest: each item's bullet
// once, on its item's line and page, across page breaks; the document's lists are as they were afterwards.
TEST_F(TextPrinter, ListBulletsArePrintedAsTextBesideTheirItems) {
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Before"));
    QTextListFormat outer;
    outer.setStyle(QTextListFormat::ListDisc);
    outer.setIndent(1);
    QTextListFormat inner;
    inner.setStyle(QTextListFormat::ListCircle);
    inner.setIndent(2);
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    QTextList* outerList = nullptr;
    QTextList* innerList = nullptr;
    QStringList expected{QStringLiteral("Before")};
    // Enough items for three pages of Letter, so that lists go on across page boundaries.
    for (int i = 1; i <= 140; ++i) {
        cursor.insertBlock();
        const bool nested = i % 3 == 0;
        QTextList*& list = nested ? innerList : outerList;
        if (list) list->add(cursor.block());
        else list = cursor.createList(nested ? inner : outer);
        cursor.insertText(QStringLiteral("Item %1").arg(i));
        expected << (nested ? QStringLiteral(u"\u25E6 Item %1") : QStringLiteral(u"\u2022 Item %1")).arg(i);
    }
    cursor.insertBlock(QTextBlockFormat());
    cursor.createList(numbered);
    cursor.insertText(QStringLiteral("Counted"));
    expected << QStringLiteral("1. Counted");

    const QString pdf = path(QStringLiteral("bullets.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf));
    EXPECT_GE(PdfInfo(pdf, QStringLiteral("Pages")).toInt(), 3);
    EXPECT_EQ(NonEmptyTextLines(pdf), expected);

    // A bullet sits just before its item's text, not over it.
    const QList<Word> words = WordBoxes(pdf);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words[i].text != QStringLiteral(u"\u2022") && words[i].text != QStringLiteral(u"\u25E6")) continue;
        EXPECT_EQ(words[i + 1].text, QStringLiteral("Item"));
        EXPECT_NEAR(words[i].box.center().y(), words[i + 1].box.center().y(), 2.0);
        const double gap = words[i + 1].box.left() - words[i].box.right();
        EXPECT_GT(gap, 1.0);
        EXPECT_LT(gap, 6.0);
    }
    EXPECT_EQ(outerList->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(innerList->format().style(), QTextListFormat::ListCircle);
}

// The space above the first paragraph is printed as word processors print it (Qt's layout alone would start
// the paragraph at the top of the text area), on the first page only; the space below the last paragraph
// before a page break stays behind; the document is as it was afterwards, its first paragraph still the
// first item of its list.
TEST_F(TextPrinter, TheSpaceAboveTheFirstParagraphIsKept) {
    struct Printed {
        double first, nextPage;  // tops of the first word and of the word that begins page 2
    };
    const auto print = [&](double above, const QString& name) {
        QTextDocument document;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12);
        document.setDefaultFont(font);
        QTextCursor cursor(&document);
        QTextBlockFormat format;
        format.setTopMargin(above);
        cursor.setBlockFormat(format);
        QTextListFormat listFormat;
        listFormat.setStyle(QTextListFormat::ListDecimal);
        QTextList* list = cursor.createList(listFormat);
        cursor.insertText(QStringLiteral("First"));
        QTextBlockFormat second = format;
        second.setBottomMargin(30);  // stays on the first page
        cursor.insertBlock(second);
        list->add(cursor.block());
        cursor.insertText(QStringLiteral("Second"));
        QTextBlockFormat broken;
        broken.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.insertBlock(broken);
        cursor.insertText(QStringLiteral("Third"));
        const QString text = document.toPlainText();

        const QString pdf = path(name);
        EXPECT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf));
        EXPECT_EQ(document.toPlainText(), text);
        EXPECT_EQ(document.rootFrame()->frameFormat().topMargin(), 0.0);
        EXPECT_EQ(document.begin().blockFormat().topMargin(), above);
        EXPECT_EQ(document.begin().textList(), list);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemNumber(document.begin()), 0);
        const QList<Word> words = WordBoxes(pdf);
        const auto top = [&](const QString& word) {
            for (const Word& w : words)
                if (w.text == word) return w.box.top();
            ADD_FAILURE() << word.toStdString();
            return 0.0;
        };
        return Printed{top(QStringLiteral("First")), top(QStringLiteral("Third"))};
    };
    const Printed flush = print(0, QStringLiteral("flush.pdf"));
    EXPECT_NEAR(flush.first, 72.0, 1.0);
    EXPECT_NEAR(flush.nextPage, 72.0, 1.0);
    const Printed spaced = print(24, QStringLiteral("spaced.pdf"));
    EXPECT_NEAR(spaced.first - flush.first, 24.0, 0.1);
    EXPECT_NEAR(spaced.nextPage, flush.nextPage, 0.1);  // not repeated at the top of the next page
}

// A table cell's height counts the space above its first paragraph and below its last, added to its padding,
// as word processors lay rows out (Qt's layout alone leaves both out); the formats are as they were afterwards.
TEST_F(TextPrinter, TableCellsCountTheSpaceAroundTheirParagraphs) {
    struct Printed {
        double first, second;  // tops of the words in the first and the second row
    };
    const auto print = [&](double above, double below, double ownPadding, const QString& name) {
        QTextDocument document;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        document.setDefaultFont(font);
        QTextCursor cursor(&document);
        QTextTableFormat tableFormat;
        tableFormat.setCellPadding(2);
        tableFormat.setBorder(0);
        QTextTable* table = cursor.insertTable(2, 1, tableFormat);
        QTextTableCell cell = table->cellAt(0, 0);
        if (ownPadding >= 0) {
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setTopPadding(ownPadding);
            cellFormat.setBottomPadding(ownPadding);
            cell.setFormat(cellFormat);
        }
        QTextCursor inCell = cell.firstCursorPosition();
        QTextBlockFormat spaced;
        spaced.setTopMargin(above);
        spaced.setBottomMargin(below);
        inCell.setBlockFormat(spaced);
        inCell.insertText(QStringLiteral("Upper"));
        table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Lower"));
        const QTextCharFormat cellBefore = table->cellAt(0, 0).format();

        const QString pdf = path(name);
        EXPECT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf));
        EXPECT_EQ(table->cellAt(0, 0).format().properties(), cellBefore.properties());
        EXPECT_EQ(table->format().cellPadding(), 2.0);
        EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().blockFormat().bottomMargin(), below);
        const QList<Word> words = WordBoxes(pdf);
        EXPECT_EQ(words.size(), 2);
        return words.size() == 2 ? Printed{words[0].box.top(), words[1].box.top()} : Printed{0, 0};
    };
    const Printed plain = print(0, 0, -1, QStringLiteral("plain.pdf"));
    const Printed spaced = print(10, 20, -1, QStringLiteral("spaced.pdf"));
    EXPECT_NEAR(spaced.first - plain.first, 10, 0.2);
    EXPECT_NEAR(spaced.second - plain.second, 30, 0.2);
    // A cell's own padding (6 pt above and below, 4 pt more than the table's) and the spacing add up.
    const Printed padded = print(10, 20, 6, QStringLiteral("padded.pdf"));
    EXPECT_NEAR(padded.first - plain.first, 14, 0.2);
    EXPECT_NEAR(padded.second - plain.second, 38, 0.2);
}

// Tab stops print where RTF puts them: measured from the margin (Qt measures from where the line starts),
// a hanging first line stopping at the left indent, the default stops every \deftab (half an inch unless
// given), all in points.
TEST_F(TextPrinter, RTFTabStopsPrintWhereTheyAreSet) {
    const struct {
        const char* name;
        QByteArray rtf;
        QList<std::pair<const char*, double>> lefts;  // words and their left edges, points from the sheet
    } cases[] = {
        {"stop", "{\\rtf1\\pard\\tx1440 Aa\\tab Bb\\par}", {{"Aa", 72}, {"Bb", 144}}},
        {"hanging label", "{\\rtf1\\pard\\li720\\fi-360 5.\\tab Ee\\par}", {{"5.", 90}, {"Ee", 108}}},
        {"hanging stop before a set one", "{\\rtf1\\pard\\li720\\fi-360\\tx2880 Cc\\tab Dd\\tab Ff\\par}",
         {{"Cc", 90}, {"Dd", 108}, {"Ff", 216}}},
        {"indented stop", "{\\rtf1\\pard\\li1440\\tx2880 Gg\\tab Hh\\par}", {{"Gg", 144}, {"Hh", 216}}},
        {"default stops", "{\\rtf1 Ii\\tab Jj\\par}", {{"Ii", 72}, {"Jj", 108}}},
        {"deftab", "{\\rtf1\\deftab360 Kk\\tab Ll\\par}", {{"Kk", 72}, {"Ll", 90}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::unique_ptr<QTextDocument> document = ReadRTFDocument(c.rtf, QString(), &error);
        ASSERT_NE(document, nullptr) << error.toStdString();
        const QString pdf = path(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        ASSERT_TRUE(PrintTextDocumentToPDFFile(*document, Letter(), pdf));
        const QList<Word> words = WordBoxes(pdf);
        for (const auto& [text, left] : c.lefts) {
            const auto found = std::find_if(words.begin(), words.end(),
                                            [&](const Word& w) { return w.text == QLatin1String(text); });
            ASSERT_NE(found, words.end()) << text;
            EXPECT_NEAR(found->box.left(), left, 0.5) << text;
        }
    }
}

// Lines of single spacing are as tall as their font (ascent and descent, 12.80 pt for 11-point DejaVu Sans), as
// word processors set them; Qt alone rounds each line up to a whole point (13), a line more every 64.
TEST_F(TextPrinter, LinesAreAsTallAsTheirFont) {
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    for (int line = 1; line <= 40; ++line) {
        if (line > 1) cursor.insertBlock();
        cursor.insertText(QStringLiteral("Line%1").arg(line));
    }
    const QString pdf = path(QStringLiteral("lines.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf));
    EXPECT_EQ(document.begin().blockFormat().lineHeightType(), int(QTextBlockFormat::SingleHeight));
    const QList<Word> words = WordBoxes(pdf);
    ASSERT_EQ(words.size(), 40);
    EXPECT_NEAR((words.last().box.top() - words.first().box.top()) / 39, 12.80, 0.02);
}

// The space below the paragraph before a table and above the one after it is printed (Qt's layout alone
// leaves both out); the document's formats are as they were afterwards.
TEST_F(TextPrinter, TablesKeepTheSpaceOfTheParagraphsAroundThem) {
    struct Printed {
        double cell, after;  // tops of the words in the table and after it
    };
    const auto print = [&](double below, double above, const QString& name) {
        QTextDocument document;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        document.setDefaultFont(font);
        QTextCursor cursor(&document);
        QTextBlockFormat before;
        before.setBottomMargin(below);
        cursor.setBlockFormat(before);
        cursor.insertText(QStringLiteral("Before"));
        QTextTableFormat tableFormat;
        tableFormat.setBorder(0);
        QTextTable* table = cursor.insertTable(1, 1, tableFormat);
        table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Inside"));
        QTextCursor after(&document);
        after.setPosition(table->lastPosition() + 1);
        QTextBlockFormat afterFormat;
        afterFormat.setTopMargin(above);
        after.setBlockFormat(afterFormat);
        after.insertText(QStringLiteral("After"));

        const QString pdf = path(name);
        EXPECT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf));
        EXPECT_EQ(table->format().topMargin(), 0.0);
        EXPECT_EQ(table->format().bottomMargin(), 0.0);
        EXPECT_EQ(document.begin().blockFormat().bottomMargin(), below);
        const QList<Word> words = WordBoxes(pdf);
        EXPECT_EQ(words.size(), 3);
        return words.size() == 3 ? Printed{words[1].box.top(), words[2].box.top()} : Printed{0, 0};
    };
    const Printed plain = print(0, 0, QStringLiteral("plain.pdf"));
    const Printed spaced = print(20, 30, QStringLiteral("spaced.pdf"));
    EXPECT_NEAR(spaced.cell - plain.cell, 20, 0.2);
    EXPECT_NEAR(spaced.after - plain.after, 50, 0.2);
}

// A document whose first paragraph is hidden (it holds a list's numbers back, as the readers make lists that
// start above 1) prints without it, whatever space the paragraphs have above them.
TEST_F(TextPrinter, AHiddenFirstParagraphStaysHidden) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat spaced;
    spaced.setTopMargin(12);
    cursor.setBlockFormat(spaced);
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDecimal);
    QTextList* list = cursor.createList(listFormat);
    cursor.insertText(QStringLiteral("Hidden"));
    cursor.block().setVisible(false);
    cursor.insertBlock(spaced);
    list->add(cursor.block());
    cursor.insertText(QStringLiteral("Shown"));
    const QString pdf = path(QStringLiteral("hidden.pdf"));
    ASSERT_TRUE(PrintTextDocumentToPDFFile(document, Letter(), pdf));
    EXPECT_EQ(NonEmptyTextLines(pdf), QStringList{QStringLiteral("2. Shown")});
    EXPECT_FALSE(document.begin().isVisible());
    EXPECT_EQ(document.blockCount(), 2);
}
