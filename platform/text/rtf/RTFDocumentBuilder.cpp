#include "RTFDocumentBuilder.h"

#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <QUrl>

namespace {
constexpr int kMaxTableColumns = 64;
// Each table row that QTextDocument gains costs a scan of the whole document (its frames are re-read), so
// rows beyond this many in one document are laid out as paragraphs with tab-separated cells instead.
constexpr int kMaxTableRows = 5000;

const QMarginsF kDefaultPadding = RTFCellDefinition().padding;

QTextTableFormat tableFormatFor(const RTFRowDefinition& row, int columns) {
    QTextTableFormat format;
    format.setCellPadding(kDefaultPadding.top());
    format.setCellSpacing(0);
    format.setBorder(row.borders ? 0.75 : 0);
    format.setBorderBrush(QBrush(Qt::black));
    format.setBorderStyle(row.borders ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    format.setBorderCollapse(true);
    format.setAlignment(Qt::AlignLeft);
    if (row.cells.size() == columns) {
        QVector<QTextLength> widths;
        double left = 0;
        for (const RTFCellDefinition& cell : row.cells) {
            widths.append(QTextLength(QTextLength::FixedLength, std::max(cell.rightEdge - left, 1.0)));
            left = cell.rightEdge;
        }
        format.setColumnWidthConstraints(widths);
    }
    return format;
}

// Edges closer than this (points) are the same column boundary.
constexpr double kEdgeTolerance = 1.0;
}  // namespace

RTFDocumentBuilder::RTFDocumentBuilder(QTextDocument* document, const RTFRowDefinition* row)
    : document_(document), cursor_(document), rowDefinition_(row) {}

void RTFDocumentBuilder::flush() {
    if (runText_.isEmpty()) return;
    cursor_.insertText(runText_, runFormat_);
    runText_.clear();
}

void RTFDocumentBuilder::openPendingBlock() {
    if (!blockPending_) return;
    flush();
    blockPending_ = false;
    cursor_.insertBlock(pendingBlockFormat_, pendingMarkFormat_);
}

// A paragraph mark that closes a cell's last paragraph opens no block of its own.
void RTFDocumentBuilder::dropPendingCellBlock() {
    if (blockPending_ && pendingInTable_) blockPending_ = false;
}

void RTFDocumentBuilder::leaveTable() {
    if (!table_) return;
    flush();
    dropPendingCellBlock();
    finishTable();
    cursor_.setPosition(table_->lastPosition() + 1);
    table_ = nullptr;
    inRow_ = false;
    cellAdvancePending_ = false;
}

void RTFDocumentBuilder::openRow() {
    flush();
    dropPendingCellBlock();
    const int columns = std::clamp(int(rowDefinition_->cells.size()), 1, kMaxTableColumns);
    if (!table_) {
        // The table itself separates it from the paragraph before: no empty block between them.
        blockPending_ = false;
        table_ = cursor_.insertTable(1, columns, tableFormatFor(*rowDefinition_, columns));
        row_ = 0;
        gridEdges_.clear();
        for (int i = 0; i < columns && i < rowDefinition_->cells.size(); ++i)
            gridEdges_.append(rowDefinition_->cells[i].rightEdge);
    } else {
        table_->appendRows(1);
        row_ = table_->rows() - 1;
    }
    ++tableRows_;
    inRow_ = true;
    cellAdvancePending_ = false;
    column_ = 0;
    layOutRow();
    enterCell();
}

// Places the row's cells on the table's columns, then merges what the row definition merges and shades cells.
void RTFDocumentBuilder::layOutRow() {
    const QVector<RTFCellDefinition>& cells = rowDefinition_->cells;
    cellColumns_.clear();
    struct Group {
        int cell, column, span;
    };
    QVector<Group> groups;
    int next = 0;
    double left = 0;
    for (int i = 0; i < cells.size() && next < kMaxTableColumns; ++i) {
        // The first row's columns whose right edges lie within this cell; one column at least.
        int span = 0;
        for (int c = next; c < gridEdges_.size(); ++c) {
            if (gridEdges_[c] > cells[i].rightEdge + kEdgeTolerance) break;
            if (gridEdges_[c] > left + kEdgeTolerance) ++span;
        }
        span = std::clamp(span, 1, kMaxTableColumns - next);
        left = std::max(left, cells[i].rightEdge);
        cellColumns_.append(next);
        if (cells[i].mergesLeft && !groups.isEmpty())
            groups.back().span += span;
        else
            groups.append(Group{i, next, span});
        next += span;
    }
    rowColumns_ = next;
    if (table_->columns() < rowColumns_) table_->appendColumns(rowColumns_ - table_->columns());
    if (columnMerge_.size() < table_->columns()) columnMerge_.resize(table_->columns(), -1);

    QVector<int> columnMerge(columnMerge_.size(), -1);
    for (const Group& group : groups) {
        const RTFCellDefinition& cell = cells[group.cell];
        const int running = columnMerge_[group.column];
        if (cell.mergesUp && running >= 0 && merges_[running].columns == group.span) {
            ++merges_[running].rows;
            columnMerge[group.column] = running;
            continue;
        }
        if (cell.startsColumn || group.span > 1) {
            merges_.append(CellMerge{row_, group.column, 1, group.span});
            if (cell.startsColumn) columnMerge[group.column] = int(merges_.size()) - 1;
        }
        if (cell.background.isValid() || cell.padding != kDefaultPadding)
            cellLooks_.append(CellLook{row_, group.column, cell.background, cell.padding});
    }
    columnMerge_ = columnMerge;
}

// Merges, shadings and paddings are made once the table is whole: Qt's tables do not take rows and text well
// into merged cells, and a cell's format is its first paragraph mark's, which the cell's text sets.
void RTFDocumentBuilder::finishTable() {
    // Every cell is found before any format is set: setting one makes Qt find the table's cells again.
    std::vector<QTextTableCell> cells;
    cells.reserve(size_t(cellLooks_.size()));
    for (const CellLook& look : cellLooks_) cells.push_back(table_->cellAt(look.row, look.column));
    for (qsizetype i = 0; i < cellLooks_.size(); ++i) {
        const CellLook& look = cellLooks_[i];
        QTextTableCell& cell = cells[size_t(i)];
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        if (look.color.isValid()) format.setBackground(look.color);
        if (look.padding != kDefaultPadding) {
            format.setLeftPadding(look.padding.left());
            format.setTopPadding(look.padding.top());
            format.setRightPadding(look.padding.right());
            format.setBottomPadding(look.padding.bottom());
        }
        cell.setFormat(format);
    }
    for (const CellMerge& merge : merges_)
        if (merge.rows > 1 || merge.columns > 1) table_->mergeCells(merge.row, merge.column, merge.rows, merge.columns);
    merges_.clear();
    columnMerge_.clear();
    cellLooks_.clear();
}

// The table column of the row's cell; cells past the definition follow its last one.
int RTFDocumentBuilder::gridColumn(int cell) const {
    if (cell < cellColumns_.size()) return cellColumns_[cell];
    return rowColumns_ + cell - int(cellColumns_.size());
}

void RTFDocumentBuilder::enterCell() { cursor_ = table_->cellAt(row_, gridColumn(column_)).firstCursorPosition(); }

void RTFDocumentBuilder::advanceCell() {
    flush();
    dropPendingCellBlock();
    cellAdvancePending_ = false;
    const int column = gridColumn(column_ + 1);
    if (column >= table_->columns()) {
        if (column >= kMaxTableColumns) {
            // More cells than a row may hold: the rest stays in the last cell.
            cursor_ = table_->cellAt(row_, table_->columns() - 1).lastCursorPosition();
            return;
        }
        table_->appendColumns(column + 1 - table_->columns());
    }
    ++column_;
    enterCell();
}

bool RTFDocumentBuilder::useTable(bool inTable) {
    if (!inTable) return false;
    if (!flatTables_ && !inRow_ && tableRows_ >= kMaxTableRows) {
        flush();
        leaveTable();
        flatTables_ = true;
    }
    return !flatTables_;
}

void RTFDocumentBuilder::prepareFor(bool inTable, bool openPending) {
    if (inTable) {
        if (!inRow_) openRow();
        if (cellAdvancePending_) advanceCell();
    } else if (table_) {
        leaveTable();
    }
    if (openPending) openPendingBlock();
}

void RTFDocumentBuilder::appendText(const QString& text, const QTextCharFormat& format, bool inTable) {
    if (text.isEmpty()) return;
    if (!runText_.isEmpty() && format != runFormat_) flush();
    inTable = useTable(inTable);
    prepareFor(inTable);
    if (runText_.isEmpty()) runFormat_ = format;
    runText_ += text;
}

void RTFDocumentBuilder::appendImage(const QImage& image, QSizeF sizePoints, const QTextCharFormat& format,
                                     bool inTable) {
    if (image.isNull()) return;
    flush();
    inTable = useTable(inTable);
    prepareFor(inTable);
    const QUrl name(QStringLiteral("rtf-image:%1").arg(++imageCount_));
    document_->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat imageFormat;
    imageFormat.merge(format);
    imageFormat.setName(name.toString());
    imageFormat.setWidth(sizePoints.width());
    imageFormat.setHeight(sizePoints.height());
    cursor_.insertImage(imageFormat);
}

void RTFDocumentBuilder::endParagraph(const QTextBlockFormat& format, const QTextCharFormat& markFormat,
                                      bool inTable, bool pageBreak) {
    flush();
    inTable = useTable(inTable);
    prepareFor(inTable);
    QTextBlockFormat blockFormat = format;
    if (pageBreak && !inTable)
        blockFormat.setPageBreakPolicy(blockFormat.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysAfter);
    cursor_.setBlockFormat(blockFormat);
    cursor_.setBlockCharFormat(markFormat);
    blockPending_ = true;
    pendingInTable_ = inTable;
    pendingBlockFormat_ = format;
    pendingMarkFormat_ = markFormat;
}

void RTFDocumentBuilder::endCell(const QTextBlockFormat& format, const QTextCharFormat& markFormat) {
    if (!useTable(true)) {
        appendText(QStringLiteral("\t"), markFormat, false);
        return;
    }
    flush();
    if (blockPending_ && pendingInTable_) {
        // "text\par\cell": the paragraph already has its format.
        dropPendingCellBlock();
    } else {
        prepareFor(true, false);
        cursor_.setBlockFormat(format);
        cursor_.setBlockCharFormat(markFormat);
    }
    cellAdvancePending_ = true;
}

void RTFDocumentBuilder::endRow(const QTextBlockFormat& format, const QTextCharFormat& markFormat) {
    if (flatTables_) {
        endParagraph(format, markFormat, false, false);
        return;
    }
    flush();
    dropPendingCellBlock();
    if (!inRow_) return;
    if (rowColumns_ > table_->columns()) table_->appendColumns(rowColumns_ - table_->columns());
    inRow_ = false;
    cellAdvancePending_ = false;
    // The table stays open for a following row; the cursor waits after it.
    cursor_.setPosition(table_->lastPosition() + 1);
}

void RTFDocumentBuilder::finish(const QTextBlockFormat& format, const QTextCharFormat& markFormat) {
    flush();
    if (inRow_) endRow(format, markFormat);
    if (table_) finishTable();
    if (!blockPending_ && !table_) {
        cursor_.setBlockFormat(format);
        cursor_.setBlockCharFormat(markFormat);
    }
}
