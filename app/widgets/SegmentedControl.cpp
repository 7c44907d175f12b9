/*
 * Keeps its segments as ToolbarButtons in a margin-less, gap-less horizontal row. Buttons are
 * added and deleted at the end, and new ones take the stored button style and icon size. Each
 * count or action change emits segmentsChanged. Index lookups outside the range give null, so
 * setImage and segmentAction do nothing for them.
 */
#include "SegmentedControl.h"

#include "ToolbarButton.h"

#include <QAction>
#include <QHBoxLayout>

#include <algorithm>

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::setSegmentCount(int count) {
    // A negative count counts as 0; an unchanged count returns without emitting.
    count = std::max(count, 0);
    if (count == segmentCount()) return;
    while (segmentCount() > count) delete m_segments.takeLast();
    while (segmentCount() < count) {
        auto* button = new ToolbarButton(this);
        // Named from the index the button is about to take: segment0, segment1, and so on.
        button->setObjectName(QStringLiteral("segment%1").arg(segmentCount()));
        button->setToolButtonStyle(m_style);
        // A default-constructed, invalid size leaves the button's own icon size.
        if (m_iconSize.isValid()) button->setIconSize(m_iconSize);
        button->setFocusPolicy(Qt::NoFocus);
        m_layout->addWidget(button);
        m_segments.append(button);
    }
    emit segmentsChanged();
}

void SegmentedControl::setSegmentAction(int segment, QAction* action) {
    if (segment < 0) return;
    // With two segments, setSegmentAction(4, a) grows the row to five, so segmentsChanged is
    // emitted twice: once here and once below.
    if (segment >= segmentCount()) setSegmentCount(segment + 1);
    ToolbarButton* button = m_segments[segment];
    // setDefaultAction does not remove the previous action from the button's action list, so this
    // keeps only the current one. A null action leaves the segment empty, and segmentActions skips
    // it.
    if (QAction* old = button->defaultAction(); old && old != action) button->removeAction(old);
    button->setDefaultAction(action);
    emit segmentsChanged();
}

QAction* SegmentedControl::segmentAction(int segment) const {
    ToolbarButton* button = segmentButton(segment);
    return button ? button->defaultAction() : nullptr;
}

QList<QAction*> SegmentedControl::segmentActions() const {
    QList<QAction*> actions;
    for (ToolbarButton* button : m_segments)
        if (QAction* action = button->defaultAction()) actions.append(action);
    return actions;
}

void SegmentedControl::setImage(const QIcon& image, int segment) {
    if (ToolbarButton* button = segmentButton(segment)) button->setImage(image);
}

ToolbarButton* SegmentedControl::segmentButton(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments[segment] : nullptr;
}

void SegmentedControl::setToolButtonStyle(Qt::ToolButtonStyle style) {
    m_style = style;
    // The style is stored so segments created later take it too.
    for (ToolbarButton* button : m_segments) button->setToolButtonStyle(style);
}

void SegmentedControl::setIconSize(const QSize& size) {
    m_iconSize = size;
    for (ToolbarButton* button : m_segments) button->setIconSize(size);
}
