#pragma once
// The text runs of a rich text document, as the file writers need them: paragraphs of runs, each run with
// one font family, size, style and colour. Runs without a family or size get the defaults below, so every
// writer states a font for every run; black text states no colour.

#include <QColor>
#include <QList>
#include <QString>

class QTextDocument;

namespace textfiles {

inline constexpr double kDefaultPointSize = 12.0;
inline const QString kDefaultFamily = QStringLiteral("Helvetica");
inline constexpr QRgb kDefaultColor = 0xFF000000;  // black

struct TextRun {
    QString text;  // may hold U+2028 (line separator) where a line breaks inside the paragraph
    QString family;
    double pointSize = kDefaultPointSize;
    bool bold = false;
    bool italic = false;
    QRgb color = kDefaultColor;
};

using TextParagraph = QList<TextRun>;

QList<TextParagraph> TextParagraphs(const QTextDocument& text);

}  // namespace textfiles
