#pragma once
// SegmentedControl: a row of adjacent buttons, one per segment, each driven by a QAction that the window
// shares with a menu item (segment i is a ToolbarButton whose default action is setSegmentAction(i, ...)).
//
// A segment is enabled exactly when its action is, shows the action's text and tool tip, and triggers the
// action when clicked; its image is set on the segment (setImage) so the menu item needs none. Segments are
// numbered from 0, left to right. setSegmentAction on a segment beyond the count adds segments up to it.
// segmentsChanged() is emitted whenever the segments or their actions change, so a toolbar item can watch
// the actions.
//
// Main thread only.

#include <QIcon>
#include <QList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class ToolbarButton;

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return int(m_segments.size()); }
    // Adds or removes segments at the end (removed segments are deleted; their actions are not).
    void setSegmentCount(int count);

    void setSegmentAction(int segment, QAction* action);
    QAction* segmentAction(int segment) const;
    QList<QAction*> segmentActions() const;  // the segments' actions in order, without empty segments

    void setImage(const QIcon& image, int segment);
    ToolbarButton* segmentButton(int segment) const;

    void setToolButtonStyle(Qt::ToolButtonStyle style);
    void setIconSize(const QSize& size);

signals:
    void segmentsChanged();

private:
    QHBoxLayout* m_layout = nullptr;
    QList<ToolbarButton*> m_segments;
    Qt::ToolButtonStyle m_style = Qt::ToolButtonIconOnly;
    QSize m_iconSize;
};
