/*
 * Flattens a QTextDocument into the paragraphs of runs the file writers consume. Each block
 * becomes one paragraph, and each non-empty fragment becomes one run carrying its first font
 * family, point size, bold, italic and foreground colour. A property the format lacks or holds as
 * an unusable value keeps the TextRun default, so a run always names a family and a positive size.
 */
#include "TextRuns.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>

namespace textfiles {

QList<TextParagraph> TextParagraphs(const QTextDocument& text) {
    QList<TextParagraph> paragraphs;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        TextParagraph paragraph;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().isEmpty()) continue;
            const QTextCharFormat format = fragment.charFormat();
            TextRun run;
            run.text = fragment.text();
            run.family = format.fontFamilies().toStringList().value(0);
            if (run.family.isEmpty()) run.family = kDefaultFamily;
            const double size = format.fontPointSize();
            // fontPointSize() is 0 when the format sets no size, so only finite positive sizes
            // replace the 12-point default.
            if (std::isfinite(size) && size > 0) run.pointSize = size;
            // Bold means a weight of DemiBold (600) or heavier.
            run.bold = format.fontWeight() >= QFont::DemiBold;
            run.italic = format.fontItalic();
            // Only an explicitly set foreground brush counts; otherwise the run stays at the black
            // default.
            if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor color = format.foreground().color();
                if (color.isValid()) run.color = color.rgb();
            }
            paragraph.append(run);
        }
        // Empty blocks are kept as empty paragraphs, so blank lines survive.
        paragraphs.append(paragraph);
    }
    return paragraphs;
}

}  // namespace textfiles
