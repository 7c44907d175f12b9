#pragma once
// How the list's path column draws a path: the file's name first and in full, then its folder, shortened in
// the middle when the cell is too narrow ("photo.jpg — /home/me/…/2024/trip"), on one line. The cell's
// text (what is sorted, copied and read out by screen readers) and its tooltip stay the full path.
//
// Main thread only (painting).

#include <QStyledItemDelegate>

class SourcePathDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text drawn for path in a cell of the given width with the font's metrics.
    static QString ShownText(const QString& path, const QFontMetrics& metrics, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
