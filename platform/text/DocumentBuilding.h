#pragma once
// What the XML document builders (WordprocessingML, OpenDocument) and their readers share as they make a
// QTextDocument: the limits that keep a hostile file's tables, lists and style chains bounded, the new document and its default
// font, the failure answer, the cursor that writes paragraphs, and the format of tables whose lines are drawn cell by cell.
//
// Units: points. Threads: no shared state; a cursor belongs to the builder writing its document.

#include <QList>
#include <QTextCharFormat>
#include <QTextOption>
#include <QTextCursor>
#include <QTextTableFormat>
#include <memory>

class QTextDocument;
class QTextTable;
class QTextTableCell;

namespace textread {

constexpr int kMaxTableRows = 10000;
constexpr int kMaxTableColumns = 512;
constexpr int kMaxStyleChain = 32;
// List numbers a document may start at, and the hidden items that make them, over the whole document.
constexpr int kMaxListStart = 10000;
constexpr int kMaxHiddenListItems = 100000;
constexpr qint64 kMaxDocumentCells = 1000000;  // table cells over the whole document
// A list level is indented half an inch, as word processors indent lists unless told otherwise.
constexpr qreal kListLevelIndent = 36;

// Default tab stops of word processing documents that state none: every half inch.
constexpr qreal kDefaultTabStop = 36;

// An empty document without undo history, lists indented by kListLevelIndent per level, default tab stops
// every kDefaultTabStop.
std::unique_ptr<QTextDocument> NewBuiltDocument();

// Tab stops as word processors give them, measured from the paragraph's left edge (the margin, or a table cell's
// edge), made Qt's, which measures them from where the first line starts (left + firstLine, points): stops that
// do not lie past that start are left out, and a hanging first line (firstLine < 0) gets a stop at the left
// indent, where word processors stop the text after a hanging label. Sorted by position; points.
QList<QTextOption::Tab> FirstLineTabStops(const QList<QTextOption::Tab>& fromEdge, qreal left, qreal firstLine);

// Marks the document as laid out with Word's paragraph spacing (HasCollapsingParagraphSpacing).
void MarkCollapsingParagraphSpacing(QTextDocument& document);

// Gives the document default tab stops every points (its default text option's tab stop distance, which the
// printer reads as points).
void SetDefaultTabStops(QTextDocument& document, qreal points);

// Makes the families and point size of defaultChar the document's default font.
void SetDefaultFont(QTextDocument& document, const QTextCharFormat& defaultChar);

// No document, with why in *error when the caller asked for a reason.
std::unique_ptr<QTextDocument> NoDocument(QString* error, const QString& why);

// Where a builder writes. The block under a fresh cursor (a new document's first block, a table cell's first
// block, the block after a table) is empty and not yet claimed by a paragraph: the next paragraph takes it
// over instead of adding a block after it.
struct BlockCursor {
    QTextCursor cursor;
    bool fresh = true;

    // Starts a paragraph with these formats.
    void beginBlock(const QTextBlockFormat& block, const QTextCharFormat& chr);
    // Moves into the first block of a cell.
    void enterCell(const QTextTableCell& cell);
    // Moves to the block after a table.
    void leaveTable(const QTextTable& table);
};

// A table without borders of its own: its lines are drawn cell by cell, collapsed, with 3 points of
// padding and no spacing.
QTextTableFormat CellLinedTableFormat();

}  // namespace textread
