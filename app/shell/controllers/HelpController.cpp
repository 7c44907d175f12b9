// HelpController: the Help menu's commands — the user manual, the support page, the About box — and the rating
// button.
#include "HelpController.h"

#include "AboutBox.h"
#include "MacAppStoreRating.h"
#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QMenu>

namespace {

// The maker's web site; the support page lies under it.
const QString kSupportSiteAddress = QStringLiteral("https://pagloom.org");
const QString kUserManualFileName = QStringLiteral("Pagloom User Manual.pdf");

}  // namespace

HelpController::HelpController(QWidget* window, Ui::MainWindow* ui) : m_window(window), m_ui(ui) {}

void HelpController::setupHelpActions(QAction* ratingToolbarItem) {
    m_rateApplicationObject = new MacAppStoreRating(m_window);
    m_rateApplicationObject->setObjectName(QStringLiteral("rateApplicationObject"));
    m_userManualFolders = DefaultUserManualFolders();
    // Without a store address the rating command could never do anything: it is not offered (the code
    // stays for a build that sets one).
    const bool rating = m_rateApplicationObject->hasStoreAddress();
    m_ui->ratingMenuItem->setVisible(rating);
    if (ratingToolbarItem) ratingToolbarItem->setVisible(rating);

    m_contactSupportMenuItem = new QAction(m_window);
    m_contactSupportMenuItem->setObjectName(QStringLiteral("contactSupportMenuItem"));
    //% "Contact Support…"
    m_contactSupportMenuItem->setText(qtTrId("ContactSupportMenuTitle"));
    const QList<QAction*> helpItems = m_ui->helpMenu->actions();
    const qsizetype manual = helpItems.indexOf(m_ui->helpMenuItemOutlet);
    m_ui->helpMenu->insertAction(manual >= 0 && manual + 1 < helpItems.size() ? helpItems.at(manual + 1) : nullptr,
                                 m_contactSupportMenuItem);

    connect(m_ui->helpMenuItemOutlet, &QAction::triggered, this, [this] { UserManualHelpAction(); });
    connect(m_contactSupportMenuItem, &QAction::triggered, this, [this] { ContactSupportAction(); });
    connect(m_ui->ratingMenuItem, &QAction::triggered, this, [this] { RateApplicationAction(); });
    connect(m_ui->aboutMenuItemOutlet, &QAction::triggered, this, [this] { ShowAboutBox(m_window); });
}

void HelpController::RateApplicationAction() {
    QMetaObject::invokeMethod(m_rateApplicationObject, &MacAppStoreRating::RateApplicationAction,
                              Qt::QueuedConnection);
}

void HelpController::ContactSupportAction() {
    QDesktopServices::openUrl(QUrl(kSupportSiteAddress + QLatin1String("/support.html")));
}

QStringList HelpController::DefaultUserManualFolders() {
    const QDir program(QCoreApplication::applicationDirPath());
    // Beside the program in the build tree, and the installed data folder of a bin/ program.
    return {program.absolutePath(), program.absoluteFilePath(QStringLiteral("../share/pagloom"))};
}

void HelpController::UserManualHelpAction() {
    for (const QString& folder : m_userManualFolders) {
        const QFileInfo manual(QDir(folder).absoluteFilePath(kUserManualFileName));
        if (manual.isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(manual.absoluteFilePath()));
            return;
        }
    }
}
