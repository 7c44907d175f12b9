/*
 * Sets each cell's vertical text alignment before painting. It measures the text with the cell's
 * font at the width of the style's text area, wrapping words when the view wraps, then centres the
 * text if it fits or aligns it to the top if not.
 */
#include "VerticallyCenteredTextFieldCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <climits>

VerticallyCenteredTextFieldCell::VerticallyCenteredTextFieldCell(QObject* parent) : QStyledItemDelegate(parent) {}

void VerticallyCenteredTextFieldCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->features & QStyleOptionViewItem::HasDisplay)) return;

    // The area the style gives the text, and the height the text needs in it.
    const QWidget* widget = option->widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (option->features & QStyleOptionViewItem::WrapText) flags |= Qt::TextWordWrap;
    const QFontMetrics metrics(option->font);
    // Width at least 1 and a near-unbounded height, so the measured height is the text's full
    // height.
    const QRect room(0, 0, std::max(textRect.width(), 1), INT_MAX / 2);
    const int needed = metrics.boundingRect(room, flags, option->text).height();

    const Qt::Alignment horizontal = option->displayAlignment & Qt::AlignHorizontal_Mask;
    // Text needing 30 pixels in a 20-pixel area gets AlignTop; the horizontal part is kept as it
    // was.
    option->displayAlignment = horizontal | (needed <= textRect.height() ? Qt::AlignVCenter : Qt::AlignTop);
}
