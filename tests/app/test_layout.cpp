// The window's layout: a taller window gives the list the extra height, number fields keep sensible widths,
// and the window's size and the split between list and options come back at the next start.
#include "NumberField.h"
#include "test_options_support.h"

#include <QSplitter>
#include <QTest>

class LayoutTest : public OptionsWindowTest {};

TEST_F(LayoutTest, ATallerWindowGivesTheListTheExtraHeightAndFieldsStayNarrow) {
    open();
    window->resize(900, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* list = ui()->listTableView;
    QWidget* options = ui()->exportOptionTabViewOutlet;
    const int listBefore = list->height();
    const int optionsBefore = options->height();
    window->resize(900, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->height() > listBefore; }, 5000));
    EXPECT_GE(list->height() - listBefore, 200);
    EXPECT_EQ(options->height(), optionsBefore);
    window->resize(1400, 1000);
    QTest::qWait(50);
    for (NumberField* field : window->findChildren<NumberField*>())
        EXPECT_LE(field->width(), 160) << field->objectName().toStdString();
}

TEST_F(LayoutTest, TheWindowsSizeAndTheSplitComeBackAtTheNextStart) {
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(1010, 830);
    QTest::qWait(20);
    ui()->mainSplitter->setSizes({520, 240});
    const QList<int> sizes = ui()->mainSplitter->sizes();
    window->close();

    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->size(), QSize(1010, 830));
    EXPECT_EQ(ui()->mainSplitter->sizes(), sizes);
}
