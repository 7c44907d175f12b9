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

// Padding as a cell or a row states it, in twips, by side (RTFPadding::Side). A side counts when it was
// given and its unit word (\clpadf*, \trpaddf*) is not 0, which means "ignore".
struct RTFPadding {
    enum Side { Top, Left, Bottom, Right };
    int twips[4] = {-1, -1, -1, -1};
    int unit[4] = {3, 3, 3, 3};  // 3: twips
    bool has(Side side) const { return twips[side] >= 0 && unit[side] != 0; }
};

// What a row definition (\trowd) says of its cells' padding: per side (\trpadd*), and \trgaph, half the
// space between cells, which pads their left and right when \trpadd does not.
struct RTFRowPaddingState {
    RTFPadding padding;
    int gapTwips = -1;
};

// Properties of the table cell whose \cellx has not come yet; colours are colour table indexes (-1: none).
struct RTFCellState {
    RTFCellDefinition cell;
    RTFPadding padding;   // \clpad*
    int background = -1;  // \clcbpat
    int pattern = -1;     // \clcfpat
    int shading = 0;      // \clshdng: hundredths of a percent of the pattern colour over the background
};

// The cell's shading colour from the colour table; invalid when the cell has none.
QColor RTFCellShading(const RTFCellState& cell, const QVector<QColor>& colors);

// The cell's padding in points, side by side: the cell's own, else its row's, else for the left and right
// the row's gap, else RTFCellDefinition's default.
QMarginsF RTFCellPadding(const RTFPadding& cell, const RTFRowPaddingState& row);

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
