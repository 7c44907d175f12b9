#include "RTFDocumentBuilder.h"

#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

namespace {
constexpr int kMaxTableColumns = 64;
// Each table row that QTextDocument gains costs a scan of the whole document (its frames are re-read), so
// rows beyond this many in one document are laid out as paragraphs with tab-separated cells instead.
constexpr int kMaxTableRows = 5000;

QTextTableFormat tableFormatFor(const RTFRowDefinition& row, int columns) {
    QTextTableFormat format;
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(row.borders ? 0.75 : 0);
    format.setBorderBrush(QBrush(Qt::black));
    format.setBorderStyle(row.borders ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    format.setAlignment(Qt::AlignLeft);
    if (row.cellRightEdges.size() == columns) {
        QVector<QTextLength> widths;
        double left = 0;
        for (const double right : row.cellRightEdges) {
            widths.append(QTextLength(QTextLength::FixedLength, std::max(right - left, 1.0)));
            left = right;
        }
        format.setColumnWidthConstraints(widths);
    }
    return format;
}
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
    cursor_.setPosition(table_->lastPosition() + 1);
    table_ = nullptr;
    inRow_ = false;
    cellAdvancePending_ = false;
}

void RTFDocumentBuilder::openRow() {
    flush();
    dropPendingCellBlock();
    const int columns = std::clamp(int(rowDefinition_->cellRightEdges.size()), 1, kMaxTableColumns);
    if (!table_) {
        // The table itself separates it from the paragraph before: no empty block between them.
        blockPending_ = false;
        table_ = cursor_.insertTable(1, columns, tableFormatFor(*rowDefinition_, columns));
        row_ = 0;
    } else {
        if (table_->columns() < columns) table_->appendColumns(columns - table_->columns());
        table_->appendRows(1);
        row_ = table_->rows() - 1;
    }
    ++tableRows_;
    inRow_ = true;
    cellAdvancePending_ = false;
    column_ = 0;
    cursor_ = table_->cellAt(row_, 0).firstCursorPosition();
}

void RTFDocumentBuilder::advanceCell() {
    flush();
    dropPendingCellBlock();
    cellAdvancePending_ = false;
    if (column_ + 1 >= table_->columns()) {
        if (table_->columns() >= kMaxTableColumns) {
            // More cells than a row may hold: the rest stays in the last cell.
            cursor_ = table_->cellAt(row_, column_).lastCursorPosition();
            return;
        }
        table_->appendColumns(1);
    }
    ++column_;
    cursor_ = table_->cellAt(row_, column_).firstCursorPosition();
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
    const int wanted = std::min(int(rowDefinition_->cellRightEdges.size()), kMaxTableColumns);
    if (wanted > table_->columns()) table_->appendColumns(wanted - table_->columns());
    inRow_ = false;
    cellAdvancePending_ = false;
    // The table stays open for a following row; the cursor waits after it.
    cursor_.setPosition(table_->lastPosition() + 1);
}

void RTFDocumentBuilder::finish(const QTextBlockFormat& format, const QTextCharFormat& markFormat) {
    flush();
    if (inRow_) endRow(format, markFormat);
    if (!blockPending_ && !table_) {
        cursor_.setBlockFormat(format);
        cursor_.setBlockCharFormat(markFormat);
    }
}
