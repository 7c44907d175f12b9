#pragma once
// HelpController: the Help menu's commands — the user manual, the support page, the About box — and the
// rating command with its store lookup.
//
// Owns: the rating object and the Contact Support menu item (children of the window, so tests and the
// window find them by name), and the folders searched for the user manual.
// Threads: main thread only; the rating object runs its own store lookup.
// Lifetime: made by the window once its form and toolbar exist; destroyed before the window's widgets.

#include <QObject>
#include <QStringList>

namespace Ui {
class MainWindow;
}

class QAction;
class QWidget;
class MacAppStoreRating;

class HelpController : public QObject {
public:
    HelpController(QWidget* window, Ui::MainWindow* ui);

    // Start-up: the rating object, the Contact Support item, and the Help menu's connections. The rating
    // command (and ratingToolbarItem, its toolbar entry when there is one) is shown only with a store.
    void setupHelpActions(QAction* ratingToolbarItem);

    void RateApplicationAction();
    void ContactSupportAction();
    void UserManualHelpAction();
    MacAppStoreRating* rateApplicationObject() const { return m_rateApplicationObject; }

    // The folders searched for the user manual (by default beside the program and in its installed data
    // folder).
    void setUserManualFolders(const QStringList& folders) { m_userManualFolders = folders; }
    static QStringList DefaultUserManualFolders();

private:
    QWidget* m_window;
    Ui::MainWindow* m_ui;
    QStringList m_userManualFolders;
    MacAppStoreRating* m_rateApplicationObject = nullptr;
    QAction* m_contactSupportMenuItem = nullptr;
};
