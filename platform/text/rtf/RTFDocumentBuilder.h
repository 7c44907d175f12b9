#pragma once
// The document side of the RTF reader: appends runs of text, paragraphs, page breaks, table cells and rows and
// pictures to a QTextDocument through one QTextCursor.
//
// Runs with equal character formats are joined before insertion. A paragraph mark does not open the next block
// at once: the block appears with the next content, so that a final \par leaves no empty block behind.
// Tables: the first content of a row (or a \cell) opens a row of a QTextTable, created at the first row and
// extended by later rows until a paragraph outside the table ends it; past a few thousand rows in a document,
// rows become paragraphs with tab-separated cells (see kMaxTableRows). The table's columns are the first row's
// cells: a later cell whose edges take in several of them spans them, as do cells merged by \clmrg, and
// \clvmgf/\clvmrg cells become one cell down their column. Sizes are in points. Owned by one
// reader, on its thread.

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVector>

class QTextDocument;
class QTextTable;

// One cell of a row definition (the properties before its \cellx).
struct RTFCellDefinition {
    double rightEdge = 0;        // points from the row's left edge (\cellx)
    bool mergesLeft = false;     // \clmrg: joins the cell before it
    bool startsColumn = false;   // \clvmgf: first of cells merged down the column
    bool mergesUp = false;       // \clvmrg: joins the cell above it
    QColor background;           // invalid: no shading
    QMarginsF padding{2, 2, 2, 2};  // points; the default is the table's own
};

struct RTFRowDefinition {
    QVector<RTFCellDefinition> cells;
    bool borders = false;  // any cell border was given
};

class RTFDocumentBuilder {
public:
    // row: the reader's current row definition, read whenever a table row opens; must outlive the builder.
    RTFDocumentBuilder(QTextDocument* document, const RTFRowDefinition* row);

    void appendText(const QString& text, const QTextCharFormat& format, bool inTable);
    void appendImage(const QImage& image, QSizeF sizePoints, const QTextCharFormat& format, bool inTable);
    // Ends the current paragraph with its block format; pageBreak puts a page break after it.
    void endParagraph(const QTextBlockFormat& format, const QTextCharFormat& markFormat, bool inTable,
                      bool pageBreak);
    void endCell(const QTextBlockFormat& format, const QTextCharFormat& markFormat);
    void endRow(const QTextBlockFormat& format, const QTextCharFormat& markFormat);
    // Gives the last paragraph its format; call once at the end.
    void finish(const QTextBlockFormat& format, const QTextCharFormat& markFormat);

private:
    void flush();
    bool useTable(bool inTable);
    void prepareFor(bool inTable, bool openPending = true);
    void openPendingBlock();
    void dropPendingCellBlock();
    void openRow();
    void layOutRow();
    void finishTable();
    int gridColumn(int cell) const;
    void enterCell();
    void advanceCell();
    void leaveTable();

    QTextDocument* document_;
    QTextCursor cursor_;
    QString runText_;
    QTextCharFormat runFormat_;
    const RTFRowDefinition* rowDefinition_;
    bool blockPending_ = false;
    bool pendingInTable_ = false;
    QTextBlockFormat pendingBlockFormat_;
    QTextCharFormat pendingMarkFormat_;
    int imageCount_ = 0;

    QTextTable* table_ = nullptr;
    bool inRow_ = false;
    bool cellAdvancePending_ = false;
    int row_ = -1;
    int column_ = 0;  // the row's cell (index into its definition), not the table's column
    QVector<double> gridEdges_;    // right edges of the table's columns, points
    QVector<int> cellColumns_;  // per cell of the current row: its first table column
    int rowColumns_ = 0;        // table columns the current row's cells take
    struct CellMerge {
        int row, column, rows, columns;
    };
    QVector<CellMerge> merges_;  // made when the table ends
    QVector<int> columnMerge_;   // per table column: the merge running down it (index into merges_), or -1
    struct CellLook {
        int row, column;
        QColor color;       // invalid: no shading
        QMarginsF padding;  // the table's when equal to the default
    };
    QVector<CellLook> cellLooks_;  // made when the table ends
    int tableRows_ = 0;
    bool flatTables_ = false;
};
