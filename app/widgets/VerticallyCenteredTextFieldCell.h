#pragma once
// VerticallyCenteredTextFieldCell: an item delegate that draws a cell's text centred vertically in the cell.
//
// A text that fits the cell's text area is centred vertically; a text taller than the area (several lines,
// or wrapped lines when the view wraps text) starts at the top of the area and is clipped at its bottom,
// as a plain top-aligned cell would draw it. The horizontal alignment is the model's (left by default).
// Everything else (selection, icons, check boxes, editing) is QStyledItemDelegate's.
//
// Main thread only (painting).

#include <QStyledItemDelegate>

class VerticallyCenteredTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VerticallyCenteredTextFieldCell(QObject* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
