/*
 * Draws list markers itself while a document prints. The constructor picks each list that is
 * bulleted, or that has a positive label hanging and a defined style, and whose items all lie in
 * the root frame. For each such list it records every item's marker text and hanging, then sets
 * the list's style to undefined so that Qt draws no marker of its own. draw paints the markers of
 * items whose first line begins within a vertical band, once the document is laid out. The
 * destructor puts the list formats back.
 */
#include "PrintedListBullets.h"

#include "DocumentReaders.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <algorithm>

namespace {

// Empty for any style but disc, circle and square; the constructor takes an empty string to mean a
// numbered list.
QString BulletFor(int style) {
    switch (style) {
    case QTextListFormat::ListDisc: return QStringLiteral(u"\u2022");
    case QTextListFormat::ListCircle: return QStringLiteral(u"\u25E6");
    case QTextListFormat::ListSquare: return QStringLiteral(u"\u25AA");
    default: return QString();
    }
}

}  // namespace

PrintedListBullets::PrintedListBullets(QTextDocument& document) : m_document(document) {
    // The lists printed here (bulleted ones, and any whose labels have a place of their own), and whether any
    // item of theirs lies outside the document's own flow.
    QHash<QTextList*, bool> inFlow;
    std::vector<QTextList*> order;
    const QTextFrame* root = document.rootFrame();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (!list) continue;
        const QTextListFormat listFormat = list->format();
        // A list with no bullet is skipped unless it has a positive hanging and a defined style.
        if (BulletFor(listFormat.style()).isEmpty() &&
            (ListLabelHanging(listFormat) <= 0 || listFormat.style() == QTextListFormat::ListStyleUndefined))
            continue;
        const bool flow = QTextCursor(block).currentFrame() == root;
        // A list stays in flow only while every item seen so far is in the root frame; one item in
        // another frame, such as a table cell, leaves the whole list to Qt.
        const auto found = inFlow.find(list);
        if (found == inFlow.end()) {
            inFlow.insert(list, flow);
            order.push_back(list);
        } else {
            *found = *found && flow;
        }
    }
    for (QTextList* list : order) {
        if (!inFlow.value(list)) continue;
        const QTextListFormat format = list->format();
        const QString bullet = BulletFor(format.style());
        const qreal hanging = ListLabelHanging(format);
        // A number is the list's own text for the item (prefix, number, suffix), taken while Qt still numbers.
        for (int i = 0; i < list->count(); ++i) {
            const QTextBlock item = list->item(i);
            m_items.push_back({item, bullet.isEmpty() ? list->itemText(item) : bullet, hanging});
        }
        m_saved.emplace_back(list, format);
        QTextListFormat unmarked = format;
        unmarked.setStyle(QTextListFormat::ListStyleUndefined);
        // This must come after the itemText loop above, since the style change stops Qt's
        // numbering.
        list->setFormat(unmarked);
    }
    // Sorting by document position puts the items in reading order whatever order the lists came
    // in.
    std::sort(m_items.begin(), m_items.end(),
              [](const Item& a, const Item& b) { return a.block.position() < b.block.position(); });
}

PrintedListBullets::~PrintedListBullets() {
    if (m_saved.empty()) return;
    // Clearing the page size first keeps the restored formats from laying the document out again.
    m_document.setPageSize(QSizeF(0, 0));
    for (const auto& [list, format] : m_saved) list->setFormat(format);
}

void PrintedListBullets::draw(QPainter& painter, double top, double bottom) const {
    QPaintDevice* device = m_document.documentLayout()->paintDevice();
    for (const Item& item : m_items) {
        const QTextLayout* lines = item.block.layout();
        if (!lines || lines->lineCount() == 0 || !item.block.isVisible()) continue;
        const QTextLine first = lines->lineAt(0);
        const QPointF position = lines->position();
        const double lineTop = position.y() + first.y();
        // Only items whose first line starts in [top, bottom) are drawn, so an item split across
        // pages gets its marker once, where it begins.
        if (lineTop < top || lineTop >= bottom) continue;

        // The item's font as Qt sizes its marker: the paragraph mark's, on the writer.
        const QTextCharFormat mark = item.block.charFormat();
        const QFont font = device ? QFont(mark.font(), device) : mark.font();
        const QFontMetricsF metrics(font);
        const QRectF text = first.naturalTextRect().translated(position);
        const double space = metrics.horizontalAdvance(QLatin1Char(' '));
        const double width = metrics.horizontalAdvance(item.bullet);
        // Left to right, with text.left() 100, a space of 3 and a bullet 5 wide, x is 100 - 3 - 5
        // = 92 without hanging, and 100 - 18 = 82 with hanging 18.
        const bool rightToLeft = item.block.textDirection() == Qt::RightToLeft;
        // At the list's label position when it has one, else a space before the text, where Qt draws.
        const double x = item.hanging > 0 ? (rightToLeft ? text.right() + item.hanging - width : text.left() - item.hanging)
                                          : (rightToLeft ? text.right() + space : text.left() - space - width);
        painter.save();
        painter.setFont(font);
        // Without a foreground brush on the paragraph mark, the marker is black.
        painter.setPen(mark.hasProperty(QTextFormat::ForegroundBrush) ? mark.foreground().color() : QColor(Qt::black));
        // The baseline is the first line's top plus its ascent.
        painter.drawText(QPointF(x, lineTop + first.ascent()), item.bullet);
        painter.restore();
    }
}
