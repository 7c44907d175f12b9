// The source list's model on its own: what each cell shows, row drags and drops called as a view calls them,
// drops of files from outside, and rearranging without a reset.
#include "SourceListModel.h"

#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

SourceFileEntry Entry(const QString& name) {
    SourceFileEntry entry;
    entry.kind = name;
    entry.filePath = QUrl::fromLocalFile(QStringLiteral("/in/") + name);
    return entry;
}

void Fill(SourceListModel& model, const QStringList& names) {
    for (const QString& name : names) model.insertEntry(model.rowCount(), Entry(name));
}

QStringList Names(const SourceListModel& model) {
    QStringList names;
    for (const SourceFileEntry& entry : model.entries()) names << entry.kind;
    return names;
}

QString Cell(const SourceListModel& model, int row, const char* identifier) {
    return model.data(model.index(row, SourceListModel::columnForIdentifier(QLatin1String(identifier))),
                      Qt::DisplayRole).toString();
}

QModelIndexList RowIndexes(const SourceListModel& model, const QList<int>& rows) {
    QModelIndexList indexes;
    // Every cell of each row, as a view hands over a row selection.
    for (int row : rows)
        for (int column = 0; column < model.columnCount(); ++column) indexes << model.index(row, column);
    return indexes;
}

}  // namespace

TEST(ListModelTest, CellsShowEachKindOfEntry) {
    SourceListModel model;
    SourceFileEntry image = Entry(QStringLiteral("photo.png"));
    image.kind = QStringLiteral("PNG image");
    image.angle = 90;
    image.width = 1024.5f;  // shown without decimals, ties to even
    image.height = 768;
    SourceFileEntry pdf = Entry(QStringLiteral("book.pdf"));
    pdf.angle = 270;
    pdf.width = 595;
    pdf.height = 842;
    pdf.pageCount = 5;
    SourceFileEntry text = Entry(QStringLiteral("notes.txt"));
    text.kind = QStringLiteral("Plain text document");
    SourceFileEntry odd = Entry(QStringLiteral("odd.png"));
    odd.angle = 450;  // outside -359..359: shown as 0
    odd.width = 10;   // no height: no size
    for (const SourceFileEntry& entry : {image, pdf, text, odd}) model.insertEntry(model.rowCount(), entry);

    const struct {
        int row;
        const char* identifier;
        QString text;
    } cells[] = {
        {0, "Index", "1"}, {3, "Index", "4"},
        {0, "FilePath", "/in/photo.png"}, {0, "Kind", "PNG image"},
        {0, "Angle", QStringLiteral("90") + QChar(0x02DA)}, {0, "Size", "1024 x 768"}, {0, "Page Count", ""},
        {1, "Angle", QStringLiteral("270") + QChar(0x02DA)}, {1, "Page Count", "5"}, {1, "Size", "595 x 842"},
        {2, "Angle", "-"}, {2, "Size", "-"}, {2, "Page Count", ""},
        {3, "Angle", QStringLiteral("0") + QChar(0x02DA)}, {3, "Size", "-"},
    };
    for (const auto& cell : cells)
        EXPECT_EQ(Cell(model, cell.row, cell.identifier), cell.text) << cell.row << " " << cell.identifier;
    // The angle's sign is RING ABOVE (UTF-8 CB 9A), not the degree sign.
    EXPECT_TRUE(Cell(model, 1, "Angle").toUtf8().endsWith("\xCB\x9A"));
    // Nothing is editable; each column names itself.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.headerData(SourceListModel::AngleColumn, Qt::Horizontal, Qt::UserRole).toString(), "Angle");
}

TEST(ListModelTest, RowDragsMoveTheDraggedEntriesAsABlock) {
    struct Case {
        const char* what;
        QStringList before;
        QList<int> dragged;
        int row;             // the view's drop row (-1 with no parent: below the last row)
        QStringList after;
        int first, count;    // the block reported for selection
    } cases[] = {
        {"rows 0 and 1 in front of row 4", {"a", "b", "c", "d", "e"}, {0, 1}, 4, {"c", "d", "a", "b", "e"}, 2, 2},
        {"row 3 to the top", {"a", "b", "c", "d"}, {3}, 0, {"d", "a", "b", "c"}, 0, 1},
        {"below the last row", {"a", "b", "c"}, {0}, -1, {"b", "c", "a"}, 2, 1},
    };
    for (const Case& c : cases) {
        SourceListModel model;
        Fill(model, c.before);
        QSignalSpy dropped(&model, &SourceListModel::rowsDropped);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        std::unique_ptr<QMimeData> data(model.mimeData(RowIndexes(model, c.dragged)));
        ASSERT_TRUE(data) << c.what;
        EXPECT_EQ(model.dragedImageArray().size(), c.dragged.size()) << c.what;
        EXPECT_TRUE(model.canDropMimeData(data.get(), Qt::MoveAction, c.row, 0, {})) << c.what;
        ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, c.row, 0, {})) << c.what;
        EXPECT_EQ(Names(model), c.after) << c.what;
        // The list keeps its length (nothing for a view to remove afterwards) and was not reset.
        EXPECT_EQ(model.rowCount(), c.before.size()) << c.what;
        EXPECT_EQ(resets.count(), 0) << c.what;
        ASSERT_EQ(dropped.count(), 1) << c.what;
        EXPECT_EQ(dropped.at(0).at(0).toInt(), c.first) << c.what;
        EXPECT_EQ(dropped.at(0).at(1).toInt(), c.count) << c.what;
        EXPECT_TRUE(model.dragedImageArray().isEmpty()) << c.what;
    }
}

TEST(ListModelTest, RowDragsThatCannotBeTaken) {
    SourceListModel model;
    Fill(model, {"a", "b", "c"});
    // Every row at once: no drag starts.
    EXPECT_EQ(model.mimeData(RowIndexes(model, {0, 1, 2})), nullptr);
    EXPECT_TRUE(model.dragedImageArray().isEmpty());

    // Onto a row rather than between rows: refused, nothing moves, and the drag is over.
    std::unique_ptr<QMimeData> data(model.mimeData(RowIndexes(model, {0})));
    ASSERT_TRUE(data);
    const QModelIndex onRow = model.index(2, 0);
    EXPECT_EQ(model.dropActionFor(data.get(), -1, onRow), Qt::IgnoreAction);
    EXPECT_EQ(model.dropActionFor(data.get(), 2, {}), Qt::MoveAction);
    EXPECT_FALSE(model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, onRow));
    EXPECT_FALSE(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, onRow));
    EXPECT_EQ(Names(model), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(model.dragedImageArray().isEmpty());
    // The same data dropped again finds no dragged rows.
    EXPECT_FALSE(model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));

    // Another table's row drag (another window or process) is not ours.
    SourceListModel other;
    Fill(other, {"x", "y"});
    std::unique_ptr<QMimeData> foreign(other.mimeData(RowIndexes(other, {0})));
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(model.isOwnRowDrag(foreign.get()));
    EXPECT_EQ(model.dropActionFor(foreign.get(), 0, {}), Qt::CopyAction);
    EXPECT_FALSE(model.dropMimeData(foreign.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(Names(model), QStringList({"a", "b", "c"}));
}

TEST(ListModelTest, DroppedFilesAreHandedOnWithTheirRow) {
    SourceListModel model;
    Fill(model, {"a", "b", "c"});
    QSignalSpy files(&model, &SourceListModel::filesDropped);
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/one.png")), QUrl(QStringLiteral("https://x.org/y.png")),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/two dir"))};
    QMimeData data;
    data.setUrls(urls);
    EXPECT_EQ(model.dropActionFor(&data, -1, model.index(1, 0)), Qt::CopyAction);
    EXPECT_TRUE(model.canDropMimeData(&data, Qt::CopyAction, -1, -1, model.index(1, 0)));
    // Onto row 1, between rows 2 and 3, and below the last row.
    ASSERT_TRUE(model.dropMimeData(&data, Qt::CopyAction, -1, -1, model.index(1, 0)));
    ASSERT_TRUE(model.dropMimeData(&data, Qt::CopyAction, 3, 0, {}));
    ASSERT_TRUE(model.dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    ASSERT_EQ(files.count(), 3);
    const QList<QUrl> local = {urls.at(0), urls.at(2)};  // remote addresses are left out
    EXPECT_EQ(files.at(0).at(0).value<QList<QUrl>>(), local);
    EXPECT_EQ(files.at(0).at(1).toLongLong(), 1);
    EXPECT_EQ(files.at(1).at(1).toLongLong(), 3);
    EXPECT_EQ(files.at(2).at(1).toLongLong(), 3);
    // The list itself is left to the batch that adds the files.
    EXPECT_EQ(model.rowCount(), 3);

    // Nothing usable: refused.
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://x.org/y.png"))});
    EXPECT_FALSE(model.canDropMimeData(&remote, Qt::CopyAction, 0, 0, {}));
    EXPECT_FALSE(model.dropMimeData(&remote, Qt::CopyAction, 0, 0, {}));
    QMimeData text;
    text.setText(QStringLiteral("/tmp/one.png"));
    EXPECT_FALSE(model.dropMimeData(&text, Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(files.count(), 3);
}

TEST(ListModelTest, RemovingRowsRenumbersTheRowsBelow) {
    SourceListModel model;
    Fill(model, {"a", "b", "c", "d", "e"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.removeRowsAt({3, 1, 1, 9});
    EXPECT_EQ(Names(model), QStringList({"a", "c", "e"}));
    EXPECT_EQ(Cell(model, 2, "Index"), "3");
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);  // from the first removed position down
}
