#pragma once
// WordprocessingML property elements read onto Qt's text formats, for the WordprocessingML builder: run
// properties (w:rPr), paragraph properties (w:pPr), borders, picture sizes and the attribute values they are
// made of. Both the 2006 and the Word 2003 spellings are read ("w:hAnsi" and "w:h-ansi", "w:numPr" and
// "w:listPr"). Only what an element sets is touched on the format.
//
// Units: twips (1/20 pt) and eighths of a point become points. Threads: no shared state.

#include <QColor>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <optional>

#include "TableBorders.h"
#include "XmlTree.h"

namespace textread::wordml {

// A character format property: true on text that w:vanish hides.
constexpr int kHiddenProperty = QTextFormat::UserProperty + 1;

struct NumberingRef {
    QString numId; // empty: none; "0" switches numbering off
    int level = 0;
    bool set = false;
};

struct ParagraphExtras {
    int outlineLevel = -1; // 0-based outline level, -1 none
    NumberingRef numbering;
};

// The w:val attribute; empty for a missing element.
QString val(const XmlNode* n);
// Twips (1/20 pt) from an attribute; nullopt when missing or not a number.
std::optional<qreal> twips(const XmlNode* n, QLatin1StringView key);
// A colour written as hex digits with or without '#'; nullopt for "auto", empty or invalid values.
std::optional<QColor> hexColor(const QString& v);

// Run properties (w:rPr) onto a character format.
void applyRunProperties(const XmlNode* rPr, QTextCharFormat& f);
// Paragraph properties (w:pPr) onto a block format; outline level and numbering into extras.
void applyParagraphProperties(const XmlNode* pPr, QTextBlockFormat& f, ParagraphExtras& extras);

// Picture size in points from a VML style ("width:120pt;height:80.5pt").
QSizeF vmlSize(const QString& style);
// First descendant element with the given name (iterative, the tree is depth-bounded anyway).
const XmlNode* findDescendant(const XmlNode* root, QLatin1StringView name);
// The sides a w:tblBorders or w:tcBorders element gives, by name ("start" and "end" as "left" and "right").
QHash<QString, CellBorder> wordBorders(const XmlNode* borders);

}  // namespace textread::wordml
