// The list's path column: one line per file, the file's name first and whole, its folder shortened in the
// middle when the column is narrow, and the full path as the cell's text and tooltip.
#include "AppDelegate.h"
#include "SourceListModel.h"
#include "SourcePathDelegate.h"
#include "ui_MainWindow.h"

#include <QFontMetrics>
#include <QTableView>
#include <gtest/gtest.h>

TEST(ListPathTest, TheNameComesFirstAndTheFolderIsShortenedInTheMiddle) {
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString path = QStringLiteral("/home/someone/Documents/Projects/2024/Quarterly reports/March/final scan.png");
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("final scan.png"));

    // Wide enough: name, then the whole folder.
    EXPECT_EQ(SourcePathDelegate::ShownText(path, metrics, 5000),
              QStringLiteral("final scan.png — /home/someone/Documents/Projects/2024/Quarterly reports/March"));
    // Narrow: the name whole, the folder keeps its start and its end.
    const QString narrow = SourcePathDelegate::ShownText(path, metrics, nameWidth + 200);
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("final scan.png — /home"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.contains(QChar(0x2026))) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("March"))) << narrow.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(narrow), nameWidth + 200);
    // Narrower than the name: the name alone, cut at its end.
    const QString tiny = SourcePathDelegate::ShownText(path, metrics, nameWidth / 2);
    EXPECT_TRUE(tiny.startsWith(QStringLiteral("final"))) << tiny.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(tiny), nameWidth / 2);
}

TEST(ListPathTest, TheTableKeepsOneLinePerFileWithTheFullPathAsTextAndTooltip) {
    AppDelegate window;
    QTableView* table = window.ui()->imageListTable;
    EXPECT_FALSE(table->wordWrap());
    EXPECT_NE(qobject_cast<SourcePathDelegate*>(table->itemDelegateForColumn(SourceListModel::FilePathColumn)), nullptr);
    SourceFileEntry entry;
    entry.fileType = 1;
    entry.filePath = QUrl::fromLocalFile(QStringLiteral("/a/very/long/folder/name/photo.jpg"));
    window.listModel()->insertEntry(0, entry);
    const QModelIndex cell = window.listModel()->index(0, SourceListModel::FilePathColumn);
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("/a/very/long/folder/name/photo.jpg"));
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("/a/very/long/folder/name/photo.jpg"));
}
