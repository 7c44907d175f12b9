// The list commands in the window: the menu actions (which the toolbar shares) moving, removing, selecting
// and rotating entries, the states of every command and menu item, sorting by header clicks, drags and drops
// through the table itself, revealing a file, and refreshing a PDF entry.
#include "AppDelegate.h"
#include "FileReveal.h"
#include "SegmentedControl.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Entries named by their file names; the kind text repeats the name so that lists read back easily.
SourceFileEntry Entry(const QString& name, std::optional<int> angle = 0) {
    SourceFileEntry entry;
    entry.kind = name;
    entry.filePath = QUrl::fromLocalFile(QStringLiteral("/in/") + name);
    entry.angle = angle;
    return entry;
}

void Fill(AppDelegate& window, const QStringList& names) {
    for (const QString& name : names) window.listModel()->insertEntry(window.listModel()->rowCount(), Entry(name));
    window.ResetUIControls();
}

QStringList Names(const AppDelegate& window) {
    QStringList names;
    for (const SourceFileEntry& entry : window.imageArray()) names << entry.kind;
    return names;
}

void Select(AppDelegate& window, const QList<int>& rows) {
    QItemSelection selection;
    SourceListModel* model = window.listModel();
    for (int row : rows) selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    window.ui()->imageListTable->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool WaitForBatches(AppDelegate& window) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.isAddingFiles()) loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return !window.isAddingFiles();
}

}  // namespace

// Records the URLs the desktop was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    explicit OpenedUrls(const QString& scheme) : m_scheme(scheme) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }

private:
    QString m_scheme;
};

TEST(ListCommandsTest, MenuCommandsRearrangeTheListAndItsSelection) {
    struct Case {
        const char* what;
        QStringList before;
        QList<int> selected;
        QAction* Ui::MainWindow::*action;
        QStringList after;
        QList<int> selectedAfter;
    } cases[] = {
        {"move up, two runs", {"a", "b", "c", "d"}, {1, 3}, &Ui::MainWindow::moveUpMenuItem, {"b", "a", "d", "c"}, {0, 2}},
        {"move down", {"a", "b", "c"}, {0, 1}, &Ui::MainWindow::moveDownMenuItem, {"c", "a", "b"}, {1, 2}},
        {"move to top", {"a", "b", "c", "d"}, {1, 2}, &Ui::MainWindow::moveTopMenuItem, {"b", "c", "a", "d"}, {0, 1}},
        {"move to bottom", {"a", "b", "c", "d"}, {1, 2}, &Ui::MainWindow::moveBottomMenuItem, {"a", "d", "b", "c"}, {2, 3}},
        {"move to top, a duplicate", {"a", "a", "b"}, {1}, &Ui::MainWindow::moveTopMenuItem, {"a", "a", "b"}, {0}},
        {"remove the last two", {"a", "b", "c", "d", "e"}, {3, 4}, &Ui::MainWindow::removeMenuItem, {"a", "b", "c"}, {2}},
        {"remove from the middle", {"a", "b", "c", "d"}, {1, 2}, &Ui::MainWindow::removeMenuItem, {"a", "d"}, {1}},
        {"remove every row", {"a", "b"}, {0, 1}, &Ui::MainWindow::removeMenuItem, {}, {}},
        {"remove with nothing selected", {"a", "b", "c"}, {}, &Ui::MainWindow::removeMenuItem, {"a", "b", "c"}, {2}},
        {"remove all", {"a", "b", "c"}, {1}, &Ui::MainWindow::removeAllMenuItem, {}, {}},
        {"select all", {"a", "b", "c"}, {1}, &Ui::MainWindow::selectAllMenuItem, {"a", "b", "c"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        AppDelegate window;
        Fill(window, c.before);
        Select(window, c.selected);
        const QList<SourceFileEntry> before = window.imageArray();
        QAction* action = window.ui()->*c.action;
        ASSERT_TRUE(action->isEnabled()) << c.what;
        action->trigger();
        EXPECT_EQ(Names(window), c.after) << c.what;
        EXPECT_EQ(window.selectedListRows(), c.selectedAfter) << c.what;
        if (QLatin1String(c.what) == QLatin1String("move to top, a duplicate")) {
            EXPECT_EQ(window.imageArray().first().entryId, before.at(1).entryId);  // the selected one of the two
        }
    }
}

TEST(ListCommandsTest, RotatingTurnsSelectedImagesAndRedrawsOnlyTheirAngles) {
    AppDelegate window;
    window.listModel()->insertEntry(0, Entry(QStringLiteral("photo.png")));
    window.listModel()->insertEntry(1, Entry(QStringLiteral("notes.txt"), std::nullopt));
    window.listModel()->insertEntry(2, Entry(QStringLiteral("other.png")));
    window.ResetUIControls();
    Select(window, {0, 1});
    QSignalSpy changed(window.listModel(), &QAbstractItemModel::dataChanged);
    Ui::MainWindow* ui = window.ui();
    QList<int> angles;
    for (int i = 0; i < 4; ++i) {
        ui->rotateLeftMenuItem->trigger();
        angles << *window.imageArray().at(0).angle;
    }
    EXPECT_EQ(angles, QList<int>({-90, -180, -270, 0}));
    EXPECT_FALSE(window.imageArray().at(1).angle.has_value());  // a document has no angle to turn
    EXPECT_EQ(*window.imageArray().at(2).angle, 0);             // not selected
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex().column(), SourceListModel::AngleColumn);
        EXPECT_EQ(signal.at(1).toModelIndex().column(), SourceListModel::AngleColumn);
        EXPECT_EQ(signal.at(0).toModelIndex().row(), 0);
    }
    // The rotate control's segments share the menu actions: right, then left, is 90 then 0.
    auto* rotate = window.findChild<SegmentedControl*>(QStringLiteral("rotateToolbarItem"));
    rotate->segmentButton(1)->click();
    EXPECT_EQ(*window.imageArray().at(0).angle, 90);
    EXPECT_EQ(window.listModel()->data(window.listModel()->index(0, SourceListModel::AngleColumn), Qt::DisplayRole),
              QStringLiteral("90") + QChar(0x02DA));
    rotate->segmentButton(0)->click();
    EXPECT_EQ(*window.imageArray().at(0).angle, 0);
    // With nothing selected nothing turns.
    Select(window, {});
    ui->rotateRightMenuItem->trigger();
    EXPECT_EQ(*window.imageArray().at(0).angle, 0);
}

TEST(ListCommandsTest, CommandStatesFollowTheListAndEveryMenuItemAgreesWithItsControl) {
    struct Case {
        const char* what;
        int count;
        QList<int> selected;
        bool busy;
        bool removeGroup, up, down;
    } cases[] = {
        {"empty list", 0, {}, false, false, false, false},
        {"one entry, selected", 1, {0}, false, true, false, false},
        {"first row of several", 3, {0}, false, true, false, true},
        {"last row of several", 3, {2}, false, true, true, false},
        {"middle row", 3, {1}, false, true, true, true},
        {"first and last rows", 3, {0, 2}, false, true, false, false},
        {"nothing selected", 3, {}, false, true, false, false},
        {"adding files", 3, {1}, true, false, false, false},
    };
    for (const Case& c : cases) {
        AppDelegate window;
        Ui::MainWindow* ui = window.ui();
        for (int i = 0; i < c.count; ++i) window.listModel()->insertEntry(i, Entry(QString::number(i)));
        window.ResetUIControls();
        Select(window, c.selected);
        if (c.busy) {
            window.SetEnabledDisabledRemoveOrRemoveAllItems(true);
            window.SetEnabledDisabledMoveUpDownItems(true);
        }
        for (QAction* action : {ui->removeMenuItem, ui->removeAllMenuItem, ui->selectAllMenuItem,
                                ui->rotateLeftMenuItem, ui->rotateRightMenuItem})
            EXPECT_EQ(action->isEnabled(), c.removeGroup) << c.what << " " << action->objectName().toStdString();
        EXPECT_EQ(ui->moveUpMenuItem->isEnabled(), c.up) << c.what;
        EXPECT_EQ(ui->moveTopMenuItem->isEnabled(), c.up) << c.what;
        EXPECT_EQ(ui->moveDownMenuItem->isEnabled(), c.down) << c.what;
        EXPECT_EQ(ui->moveBottomMenuItem->isEnabled(), c.down) << c.what;
        EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("moveSegmentedToolbarItem1"))->isEnabled(), c.up || c.down)
            << c.what;
        EXPECT_EQ(ui->exportMenuItem->isEnabled(), c.count > 0) << c.what;
        EXPECT_EQ(ui->exportAllButton->isEnabled(), c.count > 0) << c.what;
        EXPECT_TRUE(ui->addImageMenuItem->isEnabled()) << c.what;

        // Every item of every menu: the validation agrees with the item's own state, and items without a
        // control of their own are always valid.
        QList<QAction*> items;
        for (QAction* menu : ui->menuBar->actions())
            if (menu->menu()) items.append(menu->menu()->actions());
        for (QAction* item : items) {
            if (item->isSeparator()) continue;
            EXPECT_EQ(window.validateMenuItem(item), item->isEnabled()) << c.what << " " << item->objectName().toStdString();
        }
        EXPECT_TRUE(window.validateMenuItem(ui->aboutMenuItemOutlet));
        EXPECT_TRUE(window.validateMenuItem(ui->quitMenuItemOutlet));
    }
}

TEST(ListCommandsTest, ExportStatesWhileARunIsShown) {
    AppDelegate window;
    Fill(window, {"a"});
    window.SetEnabledDisabledExportItems(true, 3);
    EXPECT_FALSE(window.ui()->exportMenuItem->isEnabled());
    EXPECT_FALSE(window.ui()->exportButton->isEnabled());
    EXPECT_FALSE(window.validateMenuItem(window.ui()->exportAllMenuItem));
    window.SetEnabledDisabledExportItems(true, 5);
    EXPECT_TRUE(window.ui()->exportAllMenuItem->isEnabled());
    EXPECT_TRUE(window.validateMenuItem(window.ui()->exportMenuItem));
}

TEST(ListCommandsTest, EntriesHandedOutAreCopiesInRowOrder) {
    AppDelegate window;
    EXPECT_TRUE(window.GetAllItems().isEmpty());
    EXPECT_TRUE(window.GetSelectedItems().isEmpty());
    Fill(window, {"a", "b", "c"});
    EXPECT_TRUE(window.GetSelectedItems().isEmpty());
    Select(window, {2, 0});
    const QList<SourceFileEntry> selected = window.GetSelectedItems();
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.at(0).kind, "a");
    EXPECT_EQ(selected.at(1).kind, "c");
    // Turning the listed entries afterwards leaves the copies as they were taken.
    window.ui()->rotateRightMenuItem->trigger();
    EXPECT_EQ(*selected.at(0).angle, 0);
    EXPECT_EQ(*window.imageArray().at(0).angle, 90);
    EXPECT_EQ(window.GetAllItems().size(), 3);
    EXPECT_EQ(window.GetPathAtIndexImageList(1), QUrl::fromLocalFile(QStringLiteral("/in/b")));
    EXPECT_TRUE(window.GetPathAtIndexImageList(3).isEmpty());
    EXPECT_TRUE(window.GetPathAtIndexImageList(-1).isEmpty());
}

TEST(ListCommandsTest, HeaderClicksSortSortableColumnsAndTheSelectionFollowsTheFiles) {
    AppDelegate window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* name;
        float width, height;
    } sizes[] = {{"a", 300, 100}, {"b", 100, 400}, {"c", 200, 300}, {"d", 400, 200}};
    for (const auto& size : sizes) {
        SourceFileEntry entry = Entry(QLatin1String(size.name));
        entry.width = size.width;
        entry.height = size.height;
        window.listModel()->insertEntry(window.listModel()->rowCount(), entry);
    }
    window.ResetUIControls();
    Select(window, {1});
    SourceListView* table = window.ui()->imageListTable;
    QHeaderView* header = table->horizontalHeader();
    auto click = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // Width up, width down, height up, height down, and width up again.
    const QStringList expected[] = {{"b", "c", "a", "d"}, {"d", "a", "c", "b"}, {"a", "d", "c", "b"},
                                    {"b", "c", "d", "a"}, {"b", "c", "a", "d"}};
    const bool flagAfter[] = {true, false, false, true, true};
    for (int i = 0; i < 5; ++i) {
        click(SourceListModel::SizeColumn);
        EXPECT_EQ(Names(window), expected[i]) << "click " << i + 1;
        EXPECT_EQ(window.sortedBywidthFlag(), flagAfter[i]) << "click " << i + 1;
        EXPECT_EQ(header->sortIndicatorSection(), int(SourceListModel::SizeColumn));
        EXPECT_EQ(header->sortIndicatorOrder(), i % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        // The selected file stays selected wherever the sort put it, so an edit command acts on it.
        EXPECT_EQ(window.selectedListRows(), QList<int>({int(expected[i].indexOf("b"))})) << "click " << i + 1;
        ASSERT_EQ(window.GetSelectedItems().size(), 1);
        EXPECT_EQ(window.GetSelectedItems().first().kind, QStringLiteral("b"));
    }
    // Columns without a sort: the indicator stays where it was and the list as it is.
    for (int section : {int(SourceListModel::IndexColumn), int(SourceListModel::PageCountColumn)}) {
        click(section);
        EXPECT_EQ(header->sortIndicatorSection(), int(SourceListModel::SizeColumn));
        EXPECT_EQ(Names(window), expected[4]);
    }
    click(SourceListModel::FilePathColumn);
    EXPECT_EQ(Names(window), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(header->sortIndicatorSection(), int(SourceListModel::FilePathColumn));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Two files selected: both stay selected through a sort, and Remove removes exactly them.
    Select(window, {1, 3});  // b and d
    click(SourceListModel::FilePathColumn);  // now descending by name
    EXPECT_EQ(Names(window), QStringList({"d", "c", "b", "a"}));
    EXPECT_EQ(window.selectedListRows(), QList<int>({0, 2}));
    window.ui()->removeMenuItem->trigger();
    EXPECT_EQ(Names(window), QStringList({"c", "a"}));
}

namespace {

// Sends a drag over the table's viewport and drops it at pos, proposing a move (what a plain drag of rows
// proposes; with Shift held a file manager proposes one too). Answers the action the drop was taken with
// (IgnoreAction when refused).
Qt::DropAction DragAndDrop(QAbstractItemView* view, QMimeData* data, const QPoint& pos,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* viewport = view->viewport();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, offered, data, Qt::LeftButton, modifiers);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(pos, offered, data, Qt::LeftButton, modifiers);
    move.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(pos, offered, data, Qt::LeftButton, modifiers);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// The point just inside the top edge of a row: a drop there goes between it and the row above.
QPoint AboveRow(QAbstractItemView* view, int row) {
    const QRect rect = view->visualRect(view->model()->index(row, SourceListModel::FilePathColumn));
    return QPoint(rect.center().x(), rect.top() + 1);
}

QPoint OnRow(QAbstractItemView* view, int row) {
    return view->visualRect(view->model()->index(row, SourceListModel::FilePathColumn)).center();
}

}  // namespace

TEST(ListCommandsTest, RowsDraggedInTheTableMoveAndStaySelected) {
    AppDelegate window;
    window.resize(900, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Fill(window, {"a", "b", "c", "d", "e"});
    SourceListView* table = window.ui()->imageListTable;
    SourceListModel* model = window.listModel();
    auto startDrag = [&](const QList<int>& rows) {
        Select(window, rows);
        return std::unique_ptr<QMimeData>(model->mimeData(table->selectionModel()->selectedIndexes()));
    };

    // Rows 0 and 1 between rows 3 and 4; the pointer rests on the upper edge of row 4.
    std::unique_ptr<QMimeData> drag = startDrag({0, 1});
    ASSERT_TRUE(drag);
    EXPECT_EQ(DragAndDrop(table, drag.get(), AboveRow(table, 4)), Qt::MoveAction);
    EXPECT_EQ(Names(window), QStringList({"c", "d", "a", "b", "e"}));
    EXPECT_EQ(window.selectedListRows(), QList<int>({2, 3}));
    EXPECT_TRUE(model->dragedImageArray().isEmpty());

    // The edge of a selected row is still a place to drop: rows 1 and 3 ("d" and "b") gathered in front of
    // row 3, which is one of them.
    drag = startDrag({1, 3});
    EXPECT_EQ(DragAndDrop(table, drag.get(), AboveRow(table, 3)), Qt::MoveAction);
    EXPECT_EQ(Names(window), QStringList({"c", "a", "d", "b", "e"}));
    EXPECT_EQ(window.selectedListRows(), QList<int>({2, 3}));

    // Onto the middle of a row: refused, nothing moves.
    drag = startDrag({0});
    EXPECT_EQ(DragAndDrop(table, drag.get(), OnRow(table, 2)), Qt::IgnoreAction);
    EXPECT_EQ(Names(window), QStringList({"c", "a", "d", "b", "e"}));

    // Every row selected: no drag at all.
    table->selectAll();
    EXPECT_EQ(model->mimeData(table->selectionModel()->selectedIndexes()), nullptr);
}

TEST(ListCommandsTest, FilesDroppedFromOutsideAreAddedWhereTheyFall) {
    QTemporaryDir dir;
    for (const char* name : {"x.png", "y.png"}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(dir.filePath(QLatin1String(name))));
    }
    AppDelegate window;
    window.resize(900, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Fill(window, {"a", "b", "c"});
    SourceListView* table = window.ui()->imageListTable;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.png"))),
                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("y.png")))});
    // Dropped onto row 1 with Shift held: still taken as a copy, so the file manager keeps its files.
    EXPECT_EQ(DragAndDrop(table, &data, OnRow(table, 1), Qt::ShiftModifier), Qt::CopyAction);
    ASSERT_TRUE(WaitForBatches(window));
    QStringList files;
    for (const SourceFileEntry& entry : window.imageArray()) files << entry.filePath.fileName();
    EXPECT_EQ(files, QStringList({"a", "x.png", "y.png", "b", "c"}));
}

TEST(ListCommandsTest, DoubleClickShowsTheFileWhereTheFileManagerIsMissing) {
    // A file manager nobody provides: the reveal falls back to opening the file's folder.
    const QString service = FileManagerServiceName();
    SetFileManagerServiceName(QStringLiteral("org.pagloom.test.NoFileManager"));
    OpenedUrls opened(QStringLiteral("file"));
    AppDelegate window;
    Fill(window, {"a", "b"});
    window.ImageListViewDoubleClick();  // nothing selected: nothing shown
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.urls.isEmpty());
    Select(window, {1});
    emit window.ui()->imageListTable->doubleClicked(window.listModel()->index(1, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 30000));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl::fromLocalFile(QStringLiteral("/in")));
    SetFileManagerServiceName(service);
}

TEST(ListCommandsTest, RefreshingAPDFEntryRereadsItAndKeepsOnlyAPasswordThatOpensIt) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ASSERT_TRUE(WriteFile(plain, MakeSimplePDF(3)));
    ToolResult encrypted = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"),
                                                           QStringLiteral("o"), QStringLiteral("256"),
                                                           QStringLiteral("--"), plain, locked});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err.toStdString();

    struct Case {
        const char* what;
        QString file;
        bool openOn;
        QString openText;
        bool restrictOn;
        QString restrictText;
        QString passwordAfter;
        int pagesAfter;
    } cases[] = {
        {"plain, no protection", plain, false, {}, false, {}, "", 3},
        {"locked, the open password", locked, true, "u", true, "o", "u", 3},
        {"locked, the restrict password", locked, false, "x", true, "o", "o", 3},
        {"locked, a wrong password is not kept", locked, true, "x", false, {}, "", 0},
    };
    for (const Case& c : cases) {
        AppDelegate window;
        Ui::MainWindow* ui = window.ui();
        SourceFileEntry pdf = Entry(QStringLiteral("book.pdf"), 180);
        pdf.filePath = QUrl::fromLocalFile(c.file);
        pdf.password = QString();
        pdf.pageCount = 1;
        window.listModel()->insertEntry(0, Entry(QStringLiteral("other.png")));
        window.listModel()->insertEntry(1, pdf);
        window.listModel()->insertEntry(2, pdf);  // the same file listed twice: both refreshed
        ui->openPasswordCheckBox->setChecked(c.openOn);
        ui->openPasswordTextField->setText(c.openText);
        ui->restrictPasswordCheckBox->setChecked(c.restrictOn);
        ui->restrictPasswordTextField->setText(c.restrictText);
        EXPECT_TRUE(window.resetPDFFileDataForURL(QUrl::fromLocalFile(c.file))) << c.what;
        for (int row : {1, 2}) {
            const SourceFileEntry& entry = window.imageArray().at(row);
            EXPECT_EQ(entry.password.value_or(QStringLiteral("none")), c.passwordAfter) << c.what;
            EXPECT_EQ(entry.pageCount.value_or(-1), c.pagesAfter) << c.what;
            EXPECT_EQ(entry.angle.value_or(-1), 0) << c.what;
        }
        EXPECT_EQ(window.imageArray().at(0).angle.value_or(-1), 0);
        EXPECT_FALSE(window.imageArray().at(0).pageCount.has_value());
        EXPECT_FALSE(window.resetPDFFileDataForURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.pdf")))));
    }
}


// A real drag with the mouse, which only a windowing system with drag and drop carries out (run under Xvfb;
// the offscreen platform ends every drag at once). After the table moved the rows, nothing may remove the
// dragged rows again, and the edge of a selected row is a place to drop.
TEST(AppWindowTest, RowsDraggedWithTheMouseMoveOnce) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    AppDelegate window;
    window.resize(900, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Fill(window, {"a", "b", "c", "d", "e"});
    SourceListView* table = window.ui()->imageListTable;
    Select(window, {1, 3});
    QWidget* viewport = table->viewport();
    QWindow* handle = window.windowHandle();
    const QPoint from = viewport->mapTo(&window, OnRow(table, 1));
    const QPoint to = viewport->mapTo(&window, AboveRow(table, 3));
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // The drag runs its own event loop from the first move on; the rest of the gesture arrives inside it.
    QTimer::singleShot(50, [&] {
        QTest::mouseMove(handle, to + QPoint(0, 1));
        QTest::mouseMove(handle, to);
        QTimer::singleShot(50, [&] { QTest::mouseRelease(handle, Qt::LeftButton, {}, to); });
    });
    QTest::mouseMove(handle, from + QPoint(0, 20));
    QTest::mouseMove(handle, from + QPoint(0, 30));
    QTest::qWait(300);
    EXPECT_EQ(Names(window), QStringList({"a", "c", "b", "d", "e"}));
    EXPECT_EQ(window.selectedListRows(), QList<int>({2, 3}));
}

#include "test_list_commands.moc"
