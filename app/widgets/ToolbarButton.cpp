#include "ToolbarButton.h"

#include <QStyleOptionToolButton>

ToolbarButton::ToolbarButton(QWidget* parent) : QToolButton(parent) {}

void ToolbarButton::setImage(const QIcon& image) {
    m_image = image;
    // Re-setting the button's own icon drops its cached size hint and repaints it.
    setIcon(icon());
}

void ToolbarButton::initStyleOption(QStyleOptionToolButton* option) const {
    QToolButton::initStyleOption(option);
    if (!m_image.isNull()) option->icon = m_image;
}
