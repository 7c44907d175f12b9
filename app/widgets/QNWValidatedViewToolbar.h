#pragma once
// A toolbar whose items carry their own controls (a tool button, a segmented control), enabled from the
// QActions those controls trigger.
//
// The QActions shared by the menus, the toolbar and the window's buttons are the one place where a command
// is enabled or disabled. A toolbar item holding a control is enabled exactly when at least one of its
// control's actions is, and each button of the control exactly when its own action is; nothing here ever
// enables a control whose action is disabled.
//
// QNWValidatedViewToolbarItem (a QWidgetAction) holds one control as its default widget: a QToolButton with
// a default action, a SegmentedControl with segment actions, or any other widget (which has no actions, so
// validation leaves its enabled state alone). The item re-validates itself whenever one of those actions
// changes, so it never shows a stale state; validate() and validateVisibleItems() re-sync on demand.
//
// QNWValidatedViewToolbar::validateVisibleItems() validates every visible item that sits in the toolbar,
// in order; buttons the toolbar made for plain actions are re-synced from their actions as well.
//
// Usable as a promoted widget in Designer forms (the toolbar). Main thread only.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QToolBar>
#include <QWidgetAction>

class QNWValidatedViewToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit QNWValidatedViewToolbarItem(QObject* parent = nullptr);
    QNWValidatedViewToolbarItem(QWidget* control, QObject* parent);

    // The item takes ownership of the control (QWidgetAction's default widget).
    void setControl(QWidget* control);
    QWidget* control() const { return defaultWidget(); }

    // The actions the control triggers: a tool button's default action, a segmented control's segment
    // actions; none for other widgets.
    QList<QAction*> controlActions() const;

    // Sets the control's buttons and the item (with its control) from the control's actions. A control
    // without actions keeps its enabled state.
    void validate();

private:
    void watchActions();

    QList<QMetaObject::Connection> m_watches;
    QMetaObject::Connection m_segmentsWatch;
};

class QNWValidatedViewToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit QNWValidatedViewToolbar(QWidget* parent = nullptr);
    explicit QNWValidatedViewToolbar(const QString& title, QWidget* parent = nullptr);

    // Appends an item holding control (the toolbar's items own their controls) and returns it. A tool
    // button takes and keeps following the toolbar's button style and icon size, as the toolbar's own
    // buttons do; a segmented control follows the icon size and keeps its own button style (icons only
    // unless set otherwise).
    QNWValidatedViewToolbarItem* addControlItem(QWidget* control);

    void validateVisibleItems();
};
