#pragma once
// Lines of text with their font runs, built from the words poppler's text device finds (PDFTextWord).
//
// poppler gives words in reading order with their boxes, fonts and sizes, and marks a space after a word
// only where the content had one between words of one line. Words that are separate boxes on one line
// (table cells, a page number after a title, a form field's value beside its label) carry no such mark, so
// the separator is chosen from the horizontal gap between the boxes: a space once the gap exceeds
// kSpaceGapEm of the font size, a tab once it exceeds kColumnGapEm (a table column or a tab stop).
//
// Units: boxes are in points. Threads: pure functions; any thread.

#include <QColor>
#include <QString>
#include <string>
#include <vector>

class QTextCursor;
class QTextDocument;

struct PDFTextRun {
    QString text;
    QString family;          // empty when poppler gave no font
    double pointSize = 0;    // 0 when unknown
    bool bold = false;
    bool italic = false;
    QRgb color = 0xFF000000; // the text's fill colour; black when unknown
};

using PDFTextLine = std::vector<PDFTextRun>;

// One word as poppler's text device gives it, in reading order. Units: points, page space with y down.
struct PDFTextWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // the word's box
    int rotation = 0;                               // writing direction in quarter turns (0..3)
    std::string fontName;                           // as the PDF names it ("ABCDEF+Times-Bold"); empty when unknown
    double fontSize = 0;                            // 0 when unknown
    bool spaceAfter = false;                        // poppler's mark of a space after the word
    QRgb color = 0xFF000000;                        // fill colour; black when unknown
};

inline constexpr double kSpaceGapEm = 0.15;
inline constexpr double kColumnGapEm = 1.5;

enum class PDFWordSeparator { None, Space, Tab };

// The separator between two words of one line whose boxes are gap points apart (negative when they
// overlap), in a font of fontSize points; spaceAfter is poppler's own mark.
PDFWordSeparator SeparatorForGap(double gap, double fontSize, bool spaceAfter);

// Joins the words (in poppler's reading order) into lines; consecutive words of one font and colour become
// one run.
std::vector<PDFTextLine> JoinTextWords(const std::vector<PDFTextWord>& words);

// Appends the lines at the cursor, one block per line, the first into the cursor's current block.
void InsertTextLines(QTextCursor& cursor, const std::vector<PDFTextLine>& lines);

// The lines' plain text, lines ended by "\n".
QString PlainTextOfLines(const std::vector<PDFTextLine>& lines);
