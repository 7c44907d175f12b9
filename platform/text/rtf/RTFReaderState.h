#pragma once
// The RTF reader's state records: group state (character and paragraph properties) and its translation into
// Qt formats, and the font table entry, picture, shape, attachment and table cell being read. Lengths in the
// state are twips, as RTF gives them; the formats are in points. Plain values, no threads.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextOption>
#include <QVector>
#include <unordered_map>

#include "RTFDocumentBuilder.h"

struct RTFCharState {
    int font = -1;  // font number; -1 means the document's default font (\deff)
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    int foreground = -1;  // colour table index; -1 automatic
    int background = -1;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
    QFont::Capitalization caps = QFont::MixedCase;
};

struct RTFParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
    int lineTwips = 0;
    bool lineMultiple = false;
    bool inTable = false;
    bool pageBreakBefore = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
};

struct RTFFontInfo {
    QString name;
    QFont::StyleHint hint = QFont::AnyStyle;
    int codePage = 0;
};

// The character format of chr, with its font looked up in fonts (defaultFont when chr names none) and its
// colours in colors (indexes out of range or invalid colours mean automatic).
QTextCharFormat RTFCharFormat(const RTFCharState& chr, const std::unordered_map<int, RTFFontInfo>& fonts,
                              int defaultFont, const QVector<QColor>& colors);
QTextBlockFormat RTFBlockFormat(const RTFParaState& para);

// Properties of the table cell whose \cellx has not come yet; colours are colour table indexes (-1: none).
struct RTFCellState {
    RTFCellDefinition cell;
    int background = -1;  // \clcbpat
    int pattern = -1;     // \clcfpat
    int shading = 0;      // \clshdng: hundredths of a percent of the pattern colour over the background
};

// The cell's shading colour from the colour table; invalid when the cell has none.
QColor RTFCellShading(const RTFCellState& cell, const QVector<QColor>& colors);

struct RTFFontEntry {
    int number = -1;
    QFont::StyleHint hint = QFont::AnyStyle;
    int charsetCodePage = 0;
    int explicitCodePage = 0;
    QString name;
    QByteArray nameBytes;
};

struct RTFPictureState {
    enum class Kind { Unknown, PNG, JPEG, Other } kind = Kind::Unknown;
    int goalWidth = 0;  // twips
    int goalHeight = 0;
    int scaleX = 100;  // percent
    int scaleY = 100;
    QByteArray data;
    int pendingNibble = -1;
};

// A shape holding a picture: its frame in twips and the property whose value is being read.
struct RTFShapeState {
    int left = 0, top = 0, right = 0, bottom = 0;
    QByteArray propertyName;
    bool pictureTaken = false;
};

struct RTFAttachmentState {
    QByteArray nameBytes;
    int widthTwips = 0;
    int heightTwips = 0;
};
