// The window by keyboard and for screen readers: Tab leaves the file list and goes through the options to
// the export buttons; fields are named by their labels; icon-only controls have names.
#include "AppDelegate.h"
#include "SegmentedControl.h"
#include "SourceListModel.h"
#include "Stepper.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace

TEST(KeyboardTest, TabLeavesTheListAndReachesTheExportButtonsThroughTheOptions) {
    AppDelegate window;
    for (const char* name : {"a.png", "b.png"}) {
        SourceFileEntry entry;
        entry.fileType = 1;
        entry.filePath = QUrl::fromLocalFile(QStringLiteral("/in/") + QLatin1String(name));
        window.listModel()->insertEntry(window.listModel()->rowCount(), entry);
    }
    window.ResetUIControls();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Ui::MainWindow* ui = window.ui();
    EXPECT_FALSE(ui->imageListTable->tabKeyNavigation());
    ui->imageListTable->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), ui->imageListTable);

    QList<QWidget*> visited;
    for (int i = 0; i < 80 && QApplication::focusWidget() != ui->exportAllButton; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    ASSERT_FALSE(visited.isEmpty());
    EXPECT_NE(visited.first(), ui->imageListTable);
    EXPECT_FALSE(visited.contains(ui->imageListTable));
    // The options come first (the tab bar, then the page's fields), then the merge box and Export.
    EXPECT_TRUE(visited.contains(ui->widthEditFieldOutlet));
    const qsizetype width = visited.indexOf(ui->widthEditFieldOutlet);
    const qsizetype merge = visited.indexOf(ui->mergeFilesToSinglePDF);
    const qsizetype exportOne = visited.indexOf(ui->exportButton);
    ASSERT_GE(merge, 0);
    ASSERT_GE(exportOne, 0);
    EXPECT_LT(width, merge);
    EXPECT_LT(merge, exportOne);
    EXPECT_EQ(QApplication::focusWidget(), ui->exportAllButton);
    // The steppers are not stops of their own: the next stop after the width field is the height field.
    EXPECT_EQ(visited.value(width + 1), ui->heightEditFieldOutlet);
}

TEST(KeyboardTest, FieldsAndIconOnlyControlsHaveNames) {
    AppDelegate window;
    Ui::MainWindow* ui = window.ui();
    const std::pair<QWidget*, const char*> named[] = {
        {ui->widthEditFieldOutlet, "Width"},      {ui->bottomEditFieldOutlet, "Bottom"},
        {ui->mTitleEditFieldOutlet, "Title"},     {ui->openPasswordTextField, "Password"},
        {ui->textColorWellOutlet, "Text color"},  {ui->widthStepperOutlet, "Change Width"},
        {ui->imageListTable, "Files to convert"},
    };
    for (const auto& [widget, name] : named)
        EXPECT_EQ(AccessibleName(widget), QString::fromUtf8(name)) << widget->objectName().toStdString();
    for (ToolbarButton* button : window.findChildren<ToolbarButton*>())
        EXPECT_FALSE(AccessibleName(button).isEmpty()) << button->objectName().toStdString();
    auto* move = window.findChild<SegmentedControl*>(QStringLiteral("moveSegmentedToolbarItem"));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(AccessibleName(move->segmentButton(0)), QStringLiteral("Move to Top"));
    EXPECT_EQ(ui->widthLabel->buddy(), ui->widthEditFieldOutlet);
    // An editable combo box reads out its value; its name is its own property.
    EXPECT_EQ(ui->fontSizeComboBoxOutlet->accessibleName(), QStringLiteral("Font size"));
}
