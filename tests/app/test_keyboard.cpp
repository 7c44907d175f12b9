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

#include "AddFilesPanel.h"
#include "AlertControl.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Serves events until done() or the limit (a guard against hangs).
bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

// Presses Tab until the focus is on target; false when it never gets there.
bool TabTo(QWidget* target) {
    for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i) {
        if (QApplication::focusWidget() == nullptr) return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

}  // namespace

TEST(KeyboardTest, AWholeExportByKeyboardAlone) {
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("photo.png")), "PNG"));
    QStringList alerts;
    ScopedAlertHook hook([&](const AlertRequest& request) {
        alerts << request.title;
        return qint64(1);  // OK
    });

    AppDelegate window;
    window.setUserNotificationFunction([](const QString&, const QString&) {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Ui::MainWindow* ui = window.ui();

    // Add Files (Ctrl+O), the file's name typed into the panel, Return.
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    AddFilesPanel* panel = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (panel = window.findChild<AddFilesPanel*>()) && panel->isVisible(); }));
    // The panel shows the test's folder (where a user would have gone; panels remember the last folder).
    panel->setDirectory(dir.path());
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == name; }));
    // (A name the panel cannot find would open its own message box and wait there.)
    ASSERT_TRUE(QFileInfo::exists(QDir(panel->directory()).filePath(QStringLiteral("photo.png"))));
    QTest::keyClicks(name, QStringLiteral("photo.png"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return window.imageArray().size() == 1 && !window.isAddingFiles(); }));

    // The options: millimetres are the unit shown; the page made 100 wide, its margins 0.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ui->imageListTable->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == ui->imageListTable; }));
    ASSERT_TRUE(TabTo(ui->inSizeTypePopupOutlet));
    for (int i = 0; i < 4; ++i) QTest::keyClick(ui->inSizeTypePopupOutlet, Qt::Key_Up);
    QTest::keyClick(ui->inSizeTypePopupOutlet, Qt::Key_Down);
    QTest::keyClick(ui->inSizeTypePopupOutlet, Qt::Key_Down);  // Millimeters
    ASSERT_EQ(ui->inSizeTypePopupOutlet->currentText(), QStringLiteral("Millimeters"));
    for (QLineEdit* field : {static_cast<QLineEdit*>(ui->widthEditFieldOutlet), static_cast<QLineEdit*>(ui->leftEditFieldOutlet),
                             static_cast<QLineEdit*>(ui->topEditFieldOutlet), static_cast<QLineEdit*>(ui->rightEditFieldOutlet),
                             static_cast<QLineEdit*>(ui->bottomEditFieldOutlet)}) {
        ASSERT_TRUE(TabTo(field)) << field->objectName().toStdString();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, field == ui->widthEditFieldOutlet ? QStringLiteral("100") : QStringLiteral("0"));
    }

    // Export All with the keyboard, a name typed into the save panel.
    ASSERT_TRUE(TabTo(ui->exportAllButton));
    QTest::keyClick(ui->exportAllButton, Qt::Key_Space);
    QFileDialog* save = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QFileDialog* candidate : window.findChildren<QFileDialog*>(QStringLiteral("exportPanel")))
            if (candidate->isVisible()) save = candidate;
        return save != nullptr;
    }));
    save->setDirectory(dir.path());
    auto* saveName = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(saveName, nullptr);
    QTest::keyClick(saveName, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(saveName, QStringLiteral("out.pdf"));
    QTest::keyClick(saveName, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !window.isExportRunning() && !alerts.isEmpty(); }));

    EXPECT_EQ(alerts, QStringList{qtTrId("SuccessfullConvertMsg")});
    const testsupport::ToolResult info = testsupport::RunTool(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("out.pdf"))});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // 100 mm = 283.46 points wide (image pages take whole points); the A4 height as it was.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Page size:\\s+283(\\.\\d+)? x 841(\\.\\d+)? pts"))
                    .match(QString::fromUtf8(info.out))
                    .hasMatch())
        << info.out.toStdString();
}
