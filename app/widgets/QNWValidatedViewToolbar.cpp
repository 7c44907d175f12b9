/*
 * An item subscribes to the changed signal of each action of its control, and of a segmented
 * control also to segmentsChanged, which renews those subscriptions. Each signal runs validate,
 * which copies the actions' enabled states onto the segment buttons, the item and the control. The
 * toolbar applies its look to a control before wrapping it in an item. validateVisibleItems walks
 * the toolbar's actions and validates each item or plain button that has been placed.
 */
#include "QNWValidatedViewToolbar.h"

#include "SegmentedControl.h"
#include "ToolbarButton.h"

#include <QAction>
#include <QToolButton>

#include <algorithm>

// ---- item -----------------------------------------------------------------------------------------------

QNWValidatedViewToolbarItem::QNWValidatedViewToolbarItem(QObject* parent) : QWidgetAction(parent) {}

QNWValidatedViewToolbarItem::QNWValidatedViewToolbarItem(QWidget* control, QObject* parent)
    : QWidgetAction(parent) {
    setControl(control);
}

void QNWValidatedViewToolbarItem::setControl(QWidget* control) {
    // Drops the link to a previous segmented control so it no longer triggers this item once
    // replaced.
    disconnect(m_segmentsWatch);
    setDefaultWidget(control);
    if (auto* segmented = qobject_cast<SegmentedControl*>(control)) {
        // New segments or new segment actions need fresh subscriptions before the state is
        // recomputed.
        m_segmentsWatch = connect(segmented, &SegmentedControl::segmentsChanged, this, [this] {
            watchActions();
            validate();
        });
    }
    watchActions();
    validate();
}

QList<QAction*> QNWValidatedViewToolbarItem::controlActions() const {
    QWidget* widget = control();
    if (auto* segmented = qobject_cast<SegmentedControl*>(widget)) return segmented->segmentActions();
    if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction())
        return {button->defaultAction()};
    return {};
}

void QNWValidatedViewToolbarItem::watchActions() {
    // Old connections go first; otherwise repeated calls would stack them and run validate several
    // times per change.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches)) disconnect(watch);
    m_watches.clear();
    for (QAction* action : controlActions())
        m_watches.append(connect(action, &QAction::changed, this, &QNWValidatedViewToolbarItem::validate));
}

void QNWValidatedViewToolbarItem::validate() {
    QWidget* widget = control();
    const QList<QAction*> actions = controlActions();
    if (!widget || actions.isEmpty()) return;  // nothing to take the state from: leave it as it is

    // Each button from its own action first, so that enabling the item below cannot enable a button whose
    // action is disabled.
    if (auto* segmented = qobject_cast<SegmentedControl*>(widget)) {
        for (int i = 0; i < segmented->segmentCount(); ++i)
            if (QAction* action = segmented->segmentAction(i))
                segmented->segmentButton(i)->setEnabled(action->isEnabled());
    }
    // Segments whose actions are [enabled, disabled] give true; the item stays enabled while the
    // second button keeps the disabled state set above.
    const bool enabled = std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isEnabled(); });
    setEnabled(enabled);          // the item; QWidgetAction passes it on to its widget
    widget->setEnabled(enabled);  // and directly, for a control not (yet) placed in a toolbar
    if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction())
        button->setEnabled(button->defaultAction()->isEnabled());
}

// ---- toolbar --------------------------------------------------------------------------------------------

QNWValidatedViewToolbar::QNWValidatedViewToolbar(QWidget* parent) : QToolBar(parent) {}

QNWValidatedViewToolbar::QNWValidatedViewToolbar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

QNWValidatedViewToolbarItem* QNWValidatedViewToolbar::addControlItem(QWidget* control) {
    // The toolbar styles only the buttons it makes itself; give the control the same look and keep it.
    if (auto* button = qobject_cast<QToolButton*>(control)) {
        button->setToolButtonStyle(toolButtonStyle());
        button->setIconSize(iconSize());
        button->setAutoRaise(true);
        // The button is the connection's context, so these links end when the button is destroyed.
        connect(this, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
        connect(this, &QToolBar::iconSizeChanged, button, &QToolButton::setIconSize);
    } else if (auto* segmented = qobject_cast<SegmentedControl*>(control)) {
        segmented->setIconSize(iconSize());
        connect(this, &QToolBar::iconSizeChanged, segmented, &SegmentedControl::setIconSize);
    }
    // The item is a child of the toolbar and holds the control as its default widget.
    auto* item = new QNWValidatedViewToolbarItem(control, this);
    addAction(item);
    return item;
}

void QNWValidatedViewToolbar::validateVisibleItems() {
    for (QAction* action : actions()) {
        // Hidden actions are skipped and keep whatever state they had.
        if (!action->isVisible()) continue;
        QWidget* widget = widgetForAction(action);
        // Actions without a widget made by the toolbar, or whose widget has no parent yet, are not
        // placed and are skipped.
        if (!widget || !widget->parentWidget()) continue;
        if (auto* item = qobject_cast<QNWValidatedViewToolbarItem*>(action)) {
            item->validate();
        } else if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction() == action) {
            button->setEnabled(action->isEnabled());
        }
    }
}
