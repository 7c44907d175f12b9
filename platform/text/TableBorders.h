#pragma once
// Borders of table cells as the document readers find them, and their transfer onto Qt's cell formats.
// Widths are points; a side without a value keeps what the table gives it, a width of 0 draws no line.
// Threads: no shared state.

#include <QColor>
#include <QString>
#include <QTextTableCellFormat>
#include <optional>

namespace textread {

struct CellBorder {
    qreal width = 0;  // points; 0: no line
    QColor color = Qt::black;
};

struct CellBorders {
    std::optional<CellBorder> top, left, bottom, right;
    bool any() const { return top || left || bottom || right; }
    // Sides given in other override these.
    void merge(const CellBorders& other) {
        if (other.top) top = other.top;
        if (other.left) left = other.left;
        if (other.bottom) bottom = other.bottom;
        if (other.right) right = other.right;
    }
};

// Sets the cell's sides that borders gives (a side of width 0 gets no line).
inline void ApplyCellBorders(QTextTableCellFormat& format, const CellBorders& borders) {
    const auto side = [](const std::optional<CellBorder>& border, auto setWidth, auto setStyle, auto setBrush) {
        if (!border) return;
        setWidth(border->width);
        setStyle(border->width > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
        setBrush(QBrush(border->color));
    };
    side(borders.top, [&](qreal w) { format.setTopBorder(w); },
         [&](QTextFrameFormat::BorderStyle s) { format.setTopBorderStyle(s); },
         [&](const QBrush& b) { format.setTopBorderBrush(b); });
    side(borders.left, [&](qreal w) { format.setLeftBorder(w); },
         [&](QTextFrameFormat::BorderStyle s) { format.setLeftBorderStyle(s); },
         [&](const QBrush& b) { format.setLeftBorderBrush(b); });
    side(borders.bottom, [&](qreal w) { format.setBottomBorder(w); },
         [&](QTextFrameFormat::BorderStyle s) { format.setBottomBorderStyle(s); },
         [&](const QBrush& b) { format.setBottomBorderBrush(b); });
    side(borders.right, [&](qreal w) { format.setRightBorder(w); },
         [&](QTextFrameFormat::BorderStyle s) { format.setRightBorderStyle(s); },
         [&](const QBrush& b) { format.setRightBorderBrush(b); });
}

}  // namespace textread
