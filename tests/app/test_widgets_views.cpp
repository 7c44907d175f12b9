// The stepper, the progress overlay, the vertically centred cell, the validated toolbar with its segmented
// control, and the toolbar images.
#include "ProgressHUDView.h"
#include "ProgressSpinner.h"
#include "QNWValidatedViewToolbar.h"
#include "SegmentedControl.h"
#include "Stepper.h"
#include "ToolbarButton.h"
#include "VerticallyCenteredTextFieldCell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionToolButton>
#include <QStyleOptionViewItem>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// ---- stepper -----------------------------------------------------------------------------------------------

TEST(StepperTest, StepsClampToTheRangeAndReportEveryClick) {
    // The spy counts clicked, which each press of an arrow emits whether or not the value moves;
    // setValue emits nothing, so only the four presses below are counted.
    Stepper stepper;
    EXPECT_EQ(stepper.minimum(), 0.0);
    EXPECT_EQ(stepper.maximum(), 32000.0);
    EXPECT_EQ(stepper.increment(), 1.0);
    QSignalSpy clicked(&stepper, &Stepper::clicked);

    // One step up from 27.2 gives 28.2; EXPECT_DOUBLE_EQ allows the rounding that 27.2 + 1 carries
    // in binary.
    stepper.setValue(27.2);
    QTest::mouseClick(stepper.upButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(stepper.value(), 28.2);

    // 31999.5 + 1 = 32000.5 passes the maximum and is clamped to 32000, neither refused nor
    // wrapped to the minimum.
    stepper.setValue(31999.5);
    QTest::mouseClick(stepper.upButton(), Qt::LeftButton);
    EXPECT_EQ(stepper.value(), 32000.0);
    QTest::mouseClick(stepper.upButton(), Qt::LeftButton);  // at the end: no wrap, still a click
    EXPECT_EQ(stepper.value(), 32000.0);

    stepper.setValue(0.5);
    QTest::mouseClick(stepper.downButton(), Qt::LeftButton);
    EXPECT_EQ(stepper.value(), 0.0);
    // Three presses up and one down, each counted, including the press at 32000 that left the
    // value unchanged.
    EXPECT_EQ(clicked.count(), 4);
}

TEST(StepperTest, ValuesFromCodeAreClampedWithoutAClick) {
    Stepper stepper;
    QSignalSpy clicked(&stepper, &Stepper::clicked);
    // 40000 lies above the default maximum 32000 and -5 below the minimum 0; each is replaced by
    // the nearer bound.
    stepper.setValue(40000);
    EXPECT_EQ(stepper.value(), 32000.0);
    stepper.setValue(-5);
    EXPECT_EQ(stepper.value(), 0.0);
    // NaN fails every comparison with the bounds, so it cannot be clamped by order; the stepper
    // must settle on the minimum 0.
    stepper.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(stepper.value(), 0.0);
    stepper.setValue(100);
    // Lowering the maximum to 50, below the current 100, pulls the value down in the same call.
    stepper.setMaximum(50);
    EXPECT_EQ(stepper.value(), 50.0);
    EXPECT_EQ(clicked.count(), 0);
}

// ---- progress overlay --------------------------------------------------------------------------------------

QImage renderShade(int width, int height) {
    // Renders a fresh overlay that is never shown into a transparent image, so each pixel's alpha
    // is exactly the shade painted there.
    ProgressHUDView hud;
    hud.resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background and child widgets, so the spinner and
    // label add nothing to the shade.
    hud.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST(ProgressHUDViewTest, ShadeDarkensFromTheCentreToTheEdges) {
    // Expected alphas are the commented fractions of 255: 0.53 × 255 ≈ 135, 0.375 × 255 ≈ 96,
    // 0.1875 × 255 ≈ 48; the tolerance of 3 absorbs rounding.
    const QImage square = renderShade(100, 100);
    EXPECT_LE(qAlpha(square.pixel(50, 50)), 2);
    EXPECT_NEAR(qAlpha(square.pixel(0, 0)), 135, 3);     // corner, about 70.7 from the centre: 0.53
    EXPECT_NEAR(qAlpha(square.pixel(99, 99)), 135, 3);
    EXPECT_NEAR(qAlpha(square.pixel(50, 0)), 96, 3);     // edge midpoint, 50 from the centre: 0.375
    // A red channel of 0 along the whole top row shows the shade is black at every alpha.
    for (int x = 0; x < 100; ++x) EXPECT_EQ(qRed(square.pixel(x, 0)), 0) << x;  // black only

    // The radius is the longer side: a wide overlay is lighter at its top edge than a square one.
    const QImage wide = renderShade(200, 100);
    // The centre is (100, 50). (100, 0) lies 50 away, a quarter of the radius 200, giving half the
    // square's edge value; (0, 50) lies 100 away, half the radius, as (50, 0) did in the square.
    EXPECT_NEAR(qAlpha(wide.pixel(100, 0)), 48, 3);      // 50 of 200: 0.1875
    EXPECT_NEAR(qAlpha(wide.pixel(0, 50)), 96, 3);       // 100 of 200: 0.375
}

TEST(ProgressHUDViewTest, ShowsAndHidesItsParts) {
    QWidget window;
    window.resize(300, 200);
    QWidget list(&window);
    list.setGeometry(10, 20, 200, 150);
    // The window parents the overlay and deletes it; list shares that parent, so the two
    // geometries compare directly.
    auto* hud = new ProgressHUDView(&window);
    hud->setCoveredWidget(&list);
    window.show();
    ProgressSpinner* spinner = hud->spinProgressIndicator();
    QLabel* message = hud->messageTextField();
    ASSERT_TRUE(spinner && message);
    EXPECT_FALSE(hud->isVisible());
    // isVisibleTo(hud) tells whether a part would show once the overlay shows, apart from the
    // overlay being hidden.
    EXPECT_FALSE(spinner->isVisibleTo(hud));
    EXPECT_FALSE(message->isVisibleTo(hud));

    hud->StartAddSpinning();
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->geometry(), list.geometry());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(message->isVisible());

    // Stopping hides the overlay and spinner but leaves the label's own visibility set; only
    // removeMessageString clears it.
    hud->StopAddSpinning();
    EXPECT_FALSE(hud->isVisible());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isVisibleTo(hud));
    EXPECT_TRUE(message->isVisibleTo(hud));

    hud->SetMessageString("No files");
    EXPECT_TRUE(hud->isVisible());
    EXPECT_FALSE(spinner->isVisibleTo(hud));
    EXPECT_EQ(message->text(), "No files");
    EXPECT_TRUE(message->isVisible());

    hud->removeMessageString();
    EXPECT_FALSE(hud->isVisible());
    EXPECT_FALSE(message->isVisibleTo(hud));

    // Resizing the covered widget afterwards carries the overlay along: origin 10, 20 kept, size
    // now 250 × 100.
    list.resize(250, 100);
    EXPECT_EQ(hud->geometry(), QRect(10, 20, 250, 100));

    // A replaced part is deleted and the new one takes its place and its states.
    QPointer<QLabel> old = message;
    hud->setMessageTextField(new QLabel);
    EXPECT_TRUE(old.isNull());
    hud->SetMessageString("Again");
    EXPECT_EQ(hud->messageTextField()->text(), "Again");
    EXPECT_TRUE(hud->messageTextField()->isVisible());
}

// ---- vertically centred cell -------------------------------------------------------------------------------

// The rows of a painted cell that hold ink (pixels darker than the white background).
struct InkRows {
    // -1 in both fields means no row held ink; callers check first before using either.
    int first = -1;
    int last = -1;
};

// The model asks for top-left alignment, so any vertical offset in the result comes from the
// delegate itself.
InkRows paintCell(QAbstractItemDelegate& delegate, const QString& text, QSize size) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), int(Qt::AlignLeft | Qt::AlignTop), Qt::TextAlignmentRole);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.state = QStyle::State_Enabled;
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so painting ends before the pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    InkRows rows;
    // Each row is scanned to its first dark pixel and the break leaves only the inner loop; gray
    // below 128 counts as ink, so pale antialiasing is ignored.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (rows.first < 0) rows.first = y;
                rows.last = y;
                break;
            }
        }
    }
    return rows;
}

// In an 80-pixel cell the ink's midpoint must lie within 4 of row 40; Hxg reaches cap height and
// descender, so that midpoint sits near the line's middle.
TEST(VerticallyCenteredTextFieldCellTest, OneLineSitsInTheMiddleOfATallCell) {
    VerticallyCenteredTextFieldCell centred;
    const InkRows rows = paintCell(centred, "Hxg", QSize(200, 80));
    ASSERT_GE(rows.first, 0);
    EXPECT_NEAR((rows.first + rows.last) / 2.0, 40.0, 4.0);

    QStyledItemDelegate plain;  // the model asks for the top, which the plain delegate obeys
    // A plain delegate on the same model puts ink above row 15, so the centring comes from the
    // cell class.
    EXPECT_LT(paintCell(plain, "Hxg", QSize(200, 80)).first, 15);
}

TEST(VerticallyCenteredTextFieldCellTest, TextTallerThanTheCellStartsAtTheTop) {
    VerticallyCenteredTextFieldCell centred;
    QStyledItemDelegate plain;
    const QString text = "H\nH\nH\nH\nH";
    // Room for two lines and most of a third, so that centring would move the lines by almost half a line.
    const int lineSpacing = QFontMetrics(QApplication::font()).lineSpacing();
    // Integer division: with a line spacing of 16, 16 × 9 / 10 is 14 and the cell 46 pixels tall,
    // short of five lines.
    const QSize cell(200, lineSpacing * 2 + lineSpacing * 9 / 10);
    const InkRows centredRows = paintCell(centred, text, cell);
    const InkRows topRows = paintCell(plain, text, cell);
    ASSERT_GE(topRows.first, 0);
    // Matching the first and the last inked row shows no shift at all.
    EXPECT_EQ(centredRows.first, topRows.first);
    EXPECT_EQ(centredRows.last, topRows.last);
}

// ---- validated toolbar ---------------------------------------------------------------------------------------

struct ToolbarFixture : ::testing::Test {
    // Each test gets a fresh toolbar: a button driven by remove and a control whose segments 0 and
    // 1 follow moveUp and moveDown.
    QNWValidatedViewToolbar toolbar;
    QAction remove{"Remove"};
    QAction moveUp{"Move Up"};
    QAction moveDown{"Move Down"};
    ToolbarButton* removeButton = new ToolbarButton;
    SegmentedControl* moveControl = new SegmentedControl;
    QNWValidatedViewToolbarItem* removeItem = nullptr;
    QNWValidatedViewToolbarItem* moveItem = nullptr;

    // Actions are attached before the controls are added; the toolbar is shown so
    // validateVisibleItems has visible items.
    void SetUp() override {
        removeButton->setDefaultAction(&remove);
        moveControl->setSegmentAction(0, &moveUp);
        moveControl->setSegmentAction(1, &moveDown);
        removeItem = toolbar.addControlItem(removeButton);
        moveItem = toolbar.addControlItem(moveControl);
        toolbar.show();
    }
};

TEST_F(ToolbarFixture, ControlsFollowTheirActions) {
    // Disabling an action disables its control at once, with no validation call; the segmented
    // item stays enabled while moveDown keeps a segment enabled.
    remove.setEnabled(false);
    moveUp.setEnabled(false);
    EXPECT_FALSE(removeButton->isEnabled());
    EXPECT_FALSE(removeItem->isEnabled());
    EXPECT_FALSE(moveControl->segmentButton(0)->isEnabled());
    EXPECT_TRUE(moveControl->segmentButton(1)->isEnabled());
    EXPECT_TRUE(moveItem->isEnabled());

    // Something enables the controls behind the actions' back; validation puts the actions' state back.
    removeButton->setEnabled(true);
    // Enabled directly, the button, item and segment are out of step with their actions until
    // validation resets them.
    removeItem->setEnabled(true);
    moveControl->segmentButton(0)->setEnabled(true);
    toolbar.validateVisibleItems();
    EXPECT_FALSE(removeButton->isEnabled());
    EXPECT_FALSE(removeItem->isEnabled());
    EXPECT_FALSE(moveControl->segmentButton(0)->isEnabled());
    EXPECT_TRUE(moveControl->segmentButton(1)->isEnabled());

    // The segmented item disables only once both segment actions are disabled; re-enabling moveUp
    // enables it again.
    moveDown.setEnabled(false);
    EXPECT_FALSE(moveItem->isEnabled());
    moveUp.setEnabled(true);
    remove.setEnabled(true);
    EXPECT_TRUE(moveItem->isEnabled());
    EXPECT_TRUE(moveControl->segmentButton(0)->isEnabled());
    EXPECT_FALSE(moveControl->segmentButton(1)->isEnabled());
    EXPECT_TRUE(removeButton->isEnabled());

    QSignalSpy triggered(&moveUp, &QAction::triggered);
    QTest::mouseClick(moveControl->segmentButton(0), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
}

// The toolbar's style and icon size reach the button; segments take the size but stay icon-only.
TEST_F(ToolbarFixture, ControlsTakeTheToolbarsLook) {
    toolbar.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar.setIconSize(QSize(32, 32));
    EXPECT_EQ(removeButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(removeButton->iconSize(), QSize(32, 32));
    EXPECT_EQ(moveControl->segmentButton(1)->iconSize(), QSize(32, 32));
    EXPECT_EQ(moveControl->segmentButton(1)->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// With no action to copy from, validation of the toolbar or the single item leaves the enabled
// state as set.
TEST_F(ToolbarFixture, ControlWithoutActionKeepsItsState) {
    auto* loose = new QToolButton;
    loose->setEnabled(false);
    QNWValidatedViewToolbarItem* item = toolbar.addControlItem(loose);
    toolbar.validateVisibleItems();
    EXPECT_FALSE(loose->isEnabled());
    loose->setEnabled(true);
    item->validate();
    EXPECT_TRUE(loose->isEnabled());
}

// Makes the protected initStyleOption callable so the test can read what the button paints with.
struct ImageProbe : ToolbarButton {
    using ToolbarButton::initStyleOption;
};

// Each setEnabled makes the action emit changed, which a tool button with a default action answers
// by reloading the action's icon; the image from setImage must still be in the option afterwards.
TEST(ToolbarButtonTest, ImageSurvivesChangesOfTheSharedAction) {
    QAction action("Remove");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon image(red);
    ImageProbe button;
    button.setDefaultAction(&action);
    button.setImage(image);
    action.setEnabled(false);
    action.setEnabled(true);
    QStyleOptionToolButton option;
    button.initStyleOption(&option);
    EXPECT_EQ(option.icon.cacheKey(), image.cacheKey());
    EXPECT_TRUE(action.icon().isNull());  // the menu item's action carries no image

    // The image counts as an icon: the button keeps its style instead of falling back to text only.
    for (Qt::ToolButtonStyle style : {Qt::ToolButtonIconOnly, Qt::ToolButtonTextUnderIcon}) {
        button.setToolButtonStyle(style);
        button.initStyleOption(&option);
        EXPECT_EQ(option.toolButtonStyle, style);
    }
}

// ---- toolbar images ------------------------------------------------------------------------------------------

TEST(ToolbarImagesTest, EveryImageIsAValidDrawing) {
    const QDir icons(QStringLiteral(PAGLOOM_TEST_DATA_DIR "/../../app/resources/icons"));
    for (const char* name : {"Add", "Remove", "RemoveAll", "First", "Previous", "Next", "Last", "Convert",
                             "ConvertAll", "RotateLeft", "RotateRight", "Rating", "Help"}) {
        SCOPED_TRACE(name);
        // An ASSERT here ends the whole test at the first invalid file; SCOPED_TRACE names the
        // file.
        QSvgRenderer renderer(icons.filePath(QString::fromLatin1(name) + ".svg"));
        ASSERT_TRUE(renderer.isValid());
        // A 24 × 24 view box rendered into 48 × 48 pixels, twice its size.
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int inked = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) inked += qAlpha(image.pixel(x, y)) > 128;
        // 2304 / 40 truncates to 57, so over 57 of 2304 pixels, about 2.5 percent, must be more
        // than half opaque.
        EXPECT_GT(inked, 48 * 48 / 40);  // a visible drawing, not an empty or stray mark
    }
}

}  // namespace
