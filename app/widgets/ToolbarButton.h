#pragma once
// ToolbarButton: a tool button driven by a shared QAction (setDefaultAction) that can show an image of its
// own.
//
// A plain QToolButton takes its icon from its default action every time that action changes (each enable or
// disable), so an icon set on the button alone would be replaced. The image set here is drawn instead of
// the action's icon and survives action changes, which lets toolbar buttons carry toolbar images while the
// menu items that share their actions show none. Without an image, the action's icon is shown.
//
// Main thread only.

#include <QIcon>
#include <QToolButton>

class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolbarButton(QWidget* parent = nullptr);

    void setImage(const QIcon& image);
    QIcon image() const { return m_image; }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;

private:
    QIcon m_image;
};
