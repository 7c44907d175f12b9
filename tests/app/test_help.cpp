// The Help menu's commands and the rating button: the support page, the user manual when it exists, and no
// store page while the store identifier is unknown.
#include "MacAppStoreRating.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"
#include "test_export_support.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

using namespace testsupport;

TEST_F(ExportWindowTest, SupportOpensTheSupportPage) {
    UrlRecorder opened;
    auto* support = window->findChild<QAction*>(QStringLiteral("contactSupportMenuItem"));
    ASSERT_NE(support, nullptr);
    EXPECT_TRUE(ui->helpMenu->actions().contains(support));
    support->trigger();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(opened.urls.first().path().endsWith(QLatin1String("/support.html")));
}

TEST_F(ExportWindowTest, ManualOpensOnlyWhenItExists) {
    UrlRecorder opened;
    const QString first = Path(QStringLiteral("first"));
    const QString second = Path(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    window->setUserManualFolders({first, second});
    ui->helpMenuItemOutlet->trigger();
    EXPECT_TRUE(opened.urls.isEmpty());

    const QString manual = QDir(second).filePath(QStringLiteral("Pagloom User Manual.pdf"));
    ASSERT_TRUE(WriteFile(manual, MakeSimplePDF(1)));
    ui->helpMenuItemOutlet->trigger();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(manual));
    EXPECT_TRUE(opened.urls.first().toString(QUrl::FullyEncoded).endsWith(QLatin1String("Pagloom%20User%20Manual.pdf")));
}

TEST_F(ExportWindowTest, TheBuiltManualIsFoundBesideTheProgram) {
    // The build prints the manual beside the program, where its default folders look first.
    UrlRecorder opened;
    window->setUserManualFolders({QFileInfo(QStringLiteral(PAGLOOM_APP)).absolutePath()});
    ui->helpMenuItemOutlet->trigger();
    ASSERT_EQ(opened.urls.size(), 1);
    const ToolResult info = RunTool(QStringLiteral("pdfinfo"), {opened.urls.first().toLocalFile()});
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.out.contains("Pagloom User Manual"));
}

TEST_F(ExportWindowTest, RatingButtonOpensNothingWithoutAStoreIdentifier) {
    UrlRecorder opened;
    ASSERT_NE(window->rateApplicationObject(), nullptr);
    EXPECT_TRUE(window->rateApplicationObject()->lookupURL().isEmpty());
    // No store is configured, so neither the menu item nor the toolbar button is offered.
    EXPECT_FALSE(window->rateApplicationObject()->hasStoreAddress());
    EXPECT_FALSE(ui->ratingMenuItem->isVisible());
    auto* toolbarItem = window->findChild<QAction*>(QStringLiteral("ratingToolbarItemMain"));
    ASSERT_NE(toolbarItem, nullptr);
    EXPECT_FALSE(toolbarItem->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("ratingToolbarItem"))->isVisible());
    ui->ratingMenuItem->trigger();
    QCoreApplication::processEvents();
    window->rateApplicationObject()->setAppStoreID(987);
    ui->ratingMenuItem->trigger();
    QCoreApplication::processEvents();
    // The program has no store address, so there is no page to open even with an identifier.
    EXPECT_TRUE(opened.urls.isEmpty());
}
