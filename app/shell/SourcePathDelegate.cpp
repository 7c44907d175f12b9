/*
 * Draws a path cell as the file name followed by a shortened folder. ShownText decides the text
 * from font metrics and a pixel width, and paint makes the style draw the cell without text before
 * drawing that string inside the text rectangle. ShownText is static and uses no view state, so it
 * can be called on its own with any metrics and width.
 */
#include "SourcePathDelegate.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

QString SourcePathDelegate::ShownText(const QString& path, const QFontMetrics& metrics, int width) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = info.path();
    // A path with no file name part, such as one ending in a separator, is shortened as a whole in
    // the middle.
    if (name.isEmpty()) return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString separator = QStringLiteral(" — ");
    const int nameWidth = metrics.horizontalAdvance(name);
    // Too narrow for the name itself: the name alone, cut at its end.
    if (nameWidth >= width) return metrics.elidedText(name, Qt::ElideRight, width);
    const int rest = width - nameWidth - metrics.horizontalAdvance(separator);
    const QString shownFolder = metrics.elidedText(folder, Qt::ElideMiddle, rest);
    // A folder shortened to nothing but the ellipsis says nothing: the name alone.
    if (rest <= 0 || shownFolder.isEmpty() || shownFolder == QStringLiteral("…")) return name;
    return name + separator + shownFolder;
}

void SourcePathDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString path = opt.text;
    // With the text cleared, the style draws the background, selection, focus and icon but no
    // text, so the shortened path can be drawn over it.
    opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // The text area is narrowed by the focus frame margin plus one pixel on each side, and
    // ShownText gets this narrowed width so it shortens to what is actually drawn.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect area = textRect.adjusted(margin, 0, -margin, 0);
    const QString shown = ShownText(path, opt.fontMetrics, area.width());
    painter->save();
    painter->setFont(opt.font);
    // Because the text is drawn by hand and not by the style, the colour is taken from the
    // palette: disabled or normal by state, and highlighted text when the row is selected.
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}
