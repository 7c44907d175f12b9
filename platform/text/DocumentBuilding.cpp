/*
 * Holds the shared helpers the document builders use while making a QTextDocument. Two values ride
 * on Qt objects for the printer to read back later: the collapsing spacing flag as a dynamic
 * property of the document, and a list's label hanging as a user property of its list format.
 * BlockCursor lets the first paragraph claim an empty block before any new block is inserted.
 */
#include "DocumentBuilding.h"

#include "DocumentReaders.h"

#include <QFont>
#include <QTextDocument>
#include <QTextListFormat>
#include <QTextOption>
#include <QTextTable>
#include <algorithm>

namespace textread {

std::unique_ptr<QTextDocument> NewBuiltDocument() {
    auto document = std::make_unique<QTextDocument>();
    // A builder never undoes, and an enabled stack would record every insert.
    document->setUndoRedoEnabled(false);
    document->setIndentWidth(kListLevelIndent);
    SetDefaultTabStops(*document, kDefaultTabStop);
    return document;
}

namespace {
// Stored as a dynamic QObject property; an unmarked document reads an invalid QVariant, whose
// toBool() is false.
constexpr char kCollapsingSpacingProperty[] = "pagloomCollapsingParagraphSpacing";
}  // namespace

void MarkCollapsingParagraphSpacing(QTextDocument& document) { document.setProperty(kCollapsingSpacingProperty, true); }

QList<QTextOption::Tab> FirstLineTabStops(const QList<QTextOption::Tab>& fromEdge, qreal left, qreal firstLine) {
    const qreal lineStart = left + firstLine;
    QList<QTextOption::Tab> tabs;
    for (const QTextOption::Tab& tab : fromEdge)
        if (tab.position > lineStart) tabs.append(QTextOption::Tab(tab.position - lineStart, tab.type, tab.delimiter));
    std::sort(tabs.begin(), tabs.end(),
              [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
    if (firstLine < 0) {
        const QTextOption::Tab hanging(-firstLine, QTextOption::LeftTab);
        const auto at = std::find_if(tabs.begin(), tabs.end(),
                                     [&](const QTextOption::Tab& tab) { return tab.position >= hanging.position; });
        // In that example the hanging stop lands at 18, before 36; an existing stop at exactly 18
        // is kept instead of adding a duplicate.
        if (at == tabs.end() || at->position != hanging.position) tabs.insert(at, hanging);
    }
    return tabs;
}

void SetDefaultTabStops(QTextDocument& document, qreal points) {
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(points);
    document.setDefaultTextOption(option);
}

std::unique_ptr<QTextDocument> NoDocument(QString* error, const QString& why) {
    // error may be null when the caller wants no reason.
    if (error) *error = why;
    return nullptr;
}

void SetDefaultFont(QTextDocument& document, const QTextCharFormat& defaultChar) {
    QFont font = document.defaultFont();
    const QStringList families = defaultChar.fontFamilies().toStringList();
    if (!families.isEmpty()) font.setFamilies(families);
    // fontPointSize() is 0 when the format sets no size, and QFont ignores a size not above zero,
    // so the default size then stays.
    font.setPointSizeF(defaultChar.fontPointSize());
    document.setDefaultFont(font);
}

void BlockCursor::beginBlock(const QTextBlockFormat& block, const QTextCharFormat& chr) {
    // The fresh block already exists and is empty, so it takes the formats instead of leaving an
    // empty paragraph before the new one.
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
    // lastCursorPosition lies inside the last cell; NextBlock steps out to the block after the
    // table's frame.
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

namespace {
// An offset above UserProperty keeps the value apart from Qt's own format properties;
// doubleProperty answers 0 when it was never set.
constexpr int kListLabelHangingProperty = QTextFormat::UserProperty + 0x100;
}  // namespace

qreal ListLabelHanging(const QTextListFormat& format) { return format.doubleProperty(kListLabelHangingProperty); }

void SetListLabelHanging(QTextListFormat& format, qreal points) {
    // A value not above 0 or from 1584 points on is dropped, leaving the format as it was and the
    // hanging unknown.
    if (points > 0 && points < 1584) format.setProperty(kListLabelHangingProperty, points);
}
