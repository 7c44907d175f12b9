/*
 * Turns poppler's words into lines of formatted runs, and those lines into rich or plain text.
 * JoinTextWords walks the words once. It opens a new line when a word no longer overlaps the
 * previous one across the writing direction; otherwise it appends a separator to the previous run.
 * A word is merged into the last run when its font style, size and colour match. InsertTextLines
 * and PlainTextOfLines then consume those lines.
 */
#include "PDFTextLines.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {

struct FontStyle {
    QString family;
    bool bold = false;
    bool italic = false;
};

// "ABCDEF+Times-BoldItalic" → family "Times", bold, italic. Embedded subsets carry a random six-letter
// tag; PostScript names put the style after a hyphen or comma ("Arial,Bold").
FontStyle StyleOfFontName(const std::string& raw) {
    QString name = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    // A subset tag is stripped only when exactly six capital letters precede the '+':
    // "ABCDEF+Times-BoldItalic" becomes "Times-BoldItalic".
    if (name.size() > 7 && name.at(6) == QLatin1Char('+') &&
        std::all_of(name.cbegin(), name.cbegin() + 6,
                    [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }))
        name.remove(0, 7);
    FontStyle style;
    if (name.isEmpty()) return style;
    qsizetype cut = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char('-') || name.at(i) == QLatin1Char(',')) {
            cut = i;
            break;
        }
    }
    // A name that starts with a separator keeps the whole name as its family. The style words are
    // searched in the full name, family included.
    style.family = cut > 0 ? name.left(cut) : name;
    const QString lower = name.toLower();
    style.bold = lower.contains(QLatin1String("bold")) || lower.contains(QLatin1String("black")) ||
                 lower.contains(QLatin1String("heavy")) || lower.contains(QLatin1String("demi"));
    style.italic = lower.contains(QLatin1String("italic")) || lower.contains(QLatin1String("oblique"));
    return style;
}

// Extents along and across the writing direction of poppler's rotation (0..3, quarter turns).
struct Extent {
    double along0, along1, across0, across1;
};

Extent ExtentOf(const PDFTextWord& word) {
    // Rotations 2 and 3 negate a coordinate, so along0 < along1 still runs in reading direction
    // and gaps between successive words come out positive.
    switch (word.rotation) {
    case 1: return {word.yMin, word.yMax, word.xMin, word.xMax};
    case 2: return {-word.xMax, -word.xMin, word.yMin, word.yMax};
    case 3: return {-word.yMax, -word.yMin, word.xMin, word.xMax};
    default: return {word.xMin, word.xMax, word.yMin, word.yMax};
    }
}

// Whether two words in reading order lie on different lines: their extents across the writing direction
// overlap by less than half of the smaller one.
bool StartsNewLine(const Extent& previous, const Extent& next) {
    const double overlap = std::min(previous.across1, next.across1) - std::max(previous.across0, next.across0);
    const double smaller = std::min(previous.across1 - previous.across0, next.across1 - next.across0);
    // Across extents 100..110 and 106..116 overlap by 4, less than half of 10, so a new line
    // starts; 103..113 overlaps by 7 and stays on the line.
    return overlap < 0.5 * smaller;
}

bool SameFormat(const PDFTextRun& run, const FontStyle& style, double size, QRgb color) {
    // Sizes compare exactly, so words whose sizes differ at all start a new run.
    return run.family == style.family && run.pointSize == size && run.bold == style.bold &&
           run.italic == style.italic && run.color == color;
}

}  // namespace

PDFWordSeparator SeparatorForGap(double gap, double fontSize, bool spaceAfter) {
    // With a 10-point font, a gap of 16 gives a tab (over 15), 2 gives a space (over 1.5), and 1
    // gives nothing unless poppler marked a space. The tab test comes first, so a wide gap yields
    // a tab even after a marked space.
    const double em = std::isfinite(fontSize) && fontSize > 0 ? fontSize : 10.0;
    if (std::isfinite(gap) && gap > kColumnGapEm * em) return PDFWordSeparator::Tab;
    if (spaceAfter || (std::isfinite(gap) && gap > kSpaceGapEm * em)) return PDFWordSeparator::Space;
    return PDFWordSeparator::None;
}

std::vector<PDFTextLine> JoinTextWords(const std::vector<PDFTextWord>& words) {
    std::vector<PDFTextLine> lines;
    std::unordered_map<std::string, FontStyle> styles;  // font names repeat on every word: parse each once
    const PDFTextWord* previous = nullptr;
    Extent previousExtent{};
    double previousSize = 0;
    for (const PDFTextWord& word : words) {
        // Empty words are skipped altogether and do not become the previous word.
        if (word.text.isEmpty()) continue;
        FontStyle style;
        if (!word.fontName.empty()) {
            auto found = styles.find(word.fontName);
            if (found == styles.end()) found = styles.emplace(word.fontName, StyleOfFontName(word.fontName)).first;
            style = found->second;
        }
        double size = word.fontSize;
        if (!std::isfinite(size) || size <= 0) size = 0;
        const Extent extent = ExtentOf(word);

        if (!previous || StartsNewLine(previousExtent, extent)) {
            lines.emplace_back();
        } else {
            // When the previous word's size is unknown, its height across the line stands in for
            // the em.
            const double em = previousSize > 0 ? previousSize : previousExtent.across1 - previousExtent.across0;
            switch (SeparatorForGap(extent.along0 - previousExtent.along1, em, previous->spaceAfter)) {
            // The separator goes onto the end of the previous word's run, so it takes that run's
            // format and still lets the next word merge into that run.
            case PDFWordSeparator::Space: lines.back().back().text += QLatin1Char(' '); break;
            case PDFWordSeparator::Tab: lines.back().back().text += QLatin1Char('\t'); break;
            case PDFWordSeparator::None: break;
            }
        }
        PDFTextLine& line = lines.back();
        if (!line.empty() && SameFormat(line.back(), style, size, word.color)) {
            line.back().text += word.text;
        } else {
            line.push_back(PDFTextRun{word.text, style.family, size, style.bold, style.italic, word.color});
        }
        previous = &word;
        previousExtent = extent;
        previousSize = size;
    }
    return lines;
}

void InsertTextLines(QTextCursor& cursor, const std::vector<PDFTextLine>& lines) {
    bool first = true;
    for (const PDFTextLine& line : lines) {
        if (!first) cursor.insertBlock();
        first = false;
        for (const PDFTextRun& run : line) {
            QTextCharFormat format;
            // Family, weight and italic are set only for runs with a known font; otherwise the
            // document's default font applies.
            if (!run.family.isEmpty()) {
                format.setFontFamilies({run.family});
                format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
                format.setFontItalic(run.italic);
            }
            if (run.pointSize > 0) format.setFontPointSize(run.pointSize);
            if (run.color != PDFTextRun().color) format.setForeground(QColor::fromRgba(run.color));
            cursor.insertText(run.text, format);
        }
    }
}

QString PlainTextOfLines(const std::vector<PDFTextLine>& lines) {
    QString text;
    for (const PDFTextLine& line : lines) {
        for (const PDFTextRun& run : line) text += run.text;
        // Each line, the last one too, ends in a newline; no lines give an empty string.
        text += QLatin1Char('\n');
    }
    return text;
}
