// The window's controllers on a bare form, without the window that normally holds them: each does its job
// with only the form and what its constructor is given, and tells the window through its callbacks.
#include "FileListController.h"
#include "OptionsController.h"
#include "PageSizes.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

SourceFileEntry Entry(const QString& name) {
    SourceFileEntry entry;
    entry.kind = name;
    entry.filePath = QUrl::fromLocalFile(QStringLiteral("/in/") + name);
    entry.angle = 0;
    return entry;
}

QStringList Names(const FileListController& list) {
    QStringList names;
    for (const SourceFileEntry& entry : list.entries()) names << entry.kind;
    return names;
}

}  // namespace

TEST(ControllersOnABareForm, TheListCommandsRearrangeSelectAndAskForTheCommandStates) {
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    int resets = 0;
    FileListController list(&window, &ui, [&resets] { ++resets; });
    list.initTable();
    list.connectListCommands();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        list.listModel()->insertEntry(list.listModel()->rowCount(), Entry(QLatin1String(name)));

    // The menu's action reaches the controller: the selected block goes to the top and stays selected.
    list.SelectRowStartingAtRow(2, 2);
    ui.moveTopMenuItem->setEnabled(true);
    ui.moveTopMenuItem->trigger();
    EXPECT_EQ(Names(list), (QStringList{"c.png", "d.png", "a.png", "b.png"}));
    EXPECT_EQ(list.selectedListRows(), (QList<int>{0, 1}));
    EXPECT_EQ(resets, 1);

    // Removing selects the row now at the first removed position.
    list.Remove();
    EXPECT_EQ(Names(list), (QStringList{"a.png", "b.png"}));
    EXPECT_EQ(list.selectedListRows(), QList<int>{0});
    EXPECT_EQ(resets, 2);

    // A descending sort by path: the selection follows its file, not its row.
    list.sortDescriptorsDidChange(QStringLiteral("FilePath"), false);
    EXPECT_EQ(Names(list), (QStringList{"b.png", "a.png"}));
    EXPECT_EQ(list.GetSelectedItems().size(), 1);
    EXPECT_EQ(list.GetSelectedItems().first().kind, QStringLiteral("a.png"));
}

TEST(ControllersOnABareForm, TheOptionsFillTheRecordIntoTheStorageTheCallerGives) {
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    OptionsController options(&window, &ui);
    options.initOptionsPanel();
    const char* texts[] = {"8.5", "11", "0.5", "1", "0.25", "0"};
    for (int pair = 0; pair < 6; ++pair) options.setPageField(pair, QLatin1String(texts[pair]));
    options.setCurrentSizeFormatType(SizeUnitInch);
    ui.mTitleEditFieldOutlet->setText(QStringLiteral("Quarterly"));
    ui.restrictPasswordCheckBox->setChecked(true);
    ui.restrictPasswordTextField->setText(QStringLiteral("owner"));
    ui.allowCopyingCheckBox->setChecked(false);

    AllToPDFConversionOptions record;
    PDFWriteOptions write;
    TextAttributes text;
    options.fillConversionRecord(&record, &write, &text);

    // Lengths in points from the unit the fields are shown in.
    EXPECT_DOUBLE_EQ(record.pageWidth, 8.5 * 72);
    EXPECT_DOUBLE_EQ(record.pageHeight, 11 * 72);
    EXPECT_DOUBLE_EQ(record.leftMargin, 0.5 * 72);
    EXPECT_DOUBLE_EQ(record.topMargin, 72);
    EXPECT_DOUBLE_EQ(record.rightMargin, 0.25 * 72);
    EXPECT_DOUBLE_EQ(record.bottomMargin, 0);
    // The record points at the caller's storage, which holds the panel's write options and text font.
    ASSERT_EQ(record.pdfWriteOptions, &write);
    ASSERT_EQ(record.textAttributes, &text);
    EXPECT_EQ(write.Title, QStringLiteral("Quarterly"));
    EXPECT_EQ(write.OwnerPassword, QStringLiteral("owner"));
    EXPECT_TRUE(write.UserPassword.isEmpty());
    EXPECT_FALSE(write.AllowsCopying);
    EXPECT_TRUE(text.font.has_value());
    EXPECT_EQ(text.color, QColor(Qt::black));
    // What the run itself decides is left to the export.
    EXPECT_EQ(record.sourceURLs, nullptr);
    EXPECT_EQ(record.progressCallback.object, nullptr);
}
