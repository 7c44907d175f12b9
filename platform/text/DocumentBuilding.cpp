#include "DocumentBuilding.h"

#include "DocumentReaders.h"

#include <QFont>
#include <QTextDocument>
#include <QTextOption>
#include <QTextTable>

namespace textread {

std::unique_ptr<QTextDocument> NewBuiltDocument() {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setIndentWidth(kListLevelIndent);
    SetDefaultTabStops(*document, kDefaultTabStop);
    return document;
}

namespace {
constexpr char kCollapsingSpacingProperty[] = "pagloomCollapsingParagraphSpacing";
}  // namespace

void MarkCollapsingParagraphSpacing(QTextDocument& document) { document.setProperty(kCollapsingSpacingProperty, true); }

void SetDefaultTabStops(QTextDocument& document, qreal points) {
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(points);
    document.setDefaultTextOption(option);
}

std::unique_ptr<QTextDocument> NoDocument(QString* error, const QString& why) {
    if (error) *error = why;
    return nullptr;
}

void SetDefaultFont(QTextDocument& document, const QTextCharFormat& defaultChar) {
    QFont font = document.defaultFont();
    const QStringList families = defaultChar.fontFamilies().toStringList();
    if (!families.isEmpty()) font.setFamilies(families);
    font.setPointSizeF(defaultChar.fontPointSize());
    document.setDefaultFont(font);
}

void BlockCursor::beginBlock(const QTextBlockFormat& block, const QTextCharFormat& chr) {
    if (fresh) {
        cursor.setBlockFormat(block);
        // Merged, not set: in a table cell the first block's character format carries the cell's spans.
        cursor.mergeBlockCharFormat(chr);
        fresh = false;
    } else {
        cursor.insertBlock(block, chr);
    }
}

void BlockCursor::enterCell(const QTextTableCell& cell) {
    cursor = cell.firstCursorPosition();
    fresh = true;
}

void BlockCursor::leaveTable(const QTextTable& table) {
    cursor = table.lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    fresh = true;
}

QTextTableFormat CellLinedTableFormat() {
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBorderCollapse(true);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    return format;
}

}  // namespace textread

bool HasCollapsingParagraphSpacing(const QTextDocument& document) {
    return document.property(textread::kCollapsingSpacingProperty).toBool();
}
