#include "ToolbarButton.h"

#include <QAction>
#include <QStyle>
#include <QStyleOptionToolButton>

ToolbarButton::ToolbarButton(QWidget* parent) : QToolButton(parent) {}

void ToolbarButton::setImage(const QIcon& image) {
    m_image = image;
    // Re-setting the button's own icon drops its cached size hint and repaints it.
    setIcon(icon());
}

void ToolbarButton::initStyleOption(QStyleOptionToolButton* option) const {
    QToolButton::initStyleOption(option);
    if (m_image.isNull()) return;
    option->icon = m_image;
    // The base class falls back to text only when the button's own icon is null; the image counts as an
    // icon, so take the button style as the base class resolves it for a button with an icon.
    Qt::ToolButtonStyle buttonStyle = toolButtonStyle();
    if (buttonStyle == Qt::ToolButtonFollowStyle)
        buttonStyle = Qt::ToolButtonStyle(style()->styleHint(QStyle::SH_ToolButtonStyle, option, this));
    if (buttonStyle == Qt::ToolButtonTextBesideIcon && defaultAction() &&
        defaultAction()->priority() < QAction::NormalPriority)
        buttonStyle = Qt::ToolButtonIconOnly;
    option->toolButtonStyle = buttonStyle;
}
