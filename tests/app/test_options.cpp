// The options panel while the user edits it: the 32000 limit of the page fields, the steppers, the unit
// conversion with exact factors, the quality label, and the controls that follow their check boxes.
#include "NumberField.h"
#include "PageSizes.h"
#include "Stepper.h"
#include "test_options_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

class OptionsPanelTest : public OptionsWindowTest {};

TEST_F(OptionsPanelTest, TypedPageValuesAreTakenUpTo32000AndAnyEditSelectsTheCustomRow) {
    struct Case {
        const char* typed;
        const char* fieldAfter;
        double stepperAfter;
    };
    // The stepper starts at the width of the default size, 210 (millimetres).
    const Case cases[] = {
        {"32000", "32000", 32000},
        {"32000.01", "210", 210},  // refused: the field shows the last accepted value again
        {"", "", 210},             // an emptied field leaves the stepper alone
        {"12.5", "12.5", 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        ASSERT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kDefaultPageSizeRow);
        NumberField* width = ui()->widthEditFieldOutlet;
        // Emptying the field, then pasting the whole number at once.
        width->selectAll();
        QTest::keyClick(width, Qt::Key_Backspace);
        if (*c.typed != 0) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.typed));
            QTest::keyClick(width, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(width->text(), QLatin1String(c.fieldAfter));
        EXPECT_DOUBLE_EQ(ui()->widthStepperOutlet->value(), c.stepperAfter);
        EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kCustomPageSizeRow);
        // The other fields keep the size's values.
        EXPECT_EQ(ui()->heightEditFieldOutlet->text(), QStringLiteral("297"));
    }
}

TEST_F(OptionsPanelTest, StepperClickShowsTwoDecimalsAndSelectsTheCustomRow) {
    open();
    ui()->leftStepperOutlet->stepUp();  // 27.2 -> 28.2
    EXPECT_EQ(ui()->leftEditFieldOutlet->text(), QStringLiteral("28.20"));
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kCustomPageSizeRow);
    // Fields that are not edited through a page pair do not react.
    choosePageSizeRow(kDefaultPageSizeRow);
    window->controlTextDidChange(ui()->mTitleEditFieldOutlet);
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kDefaultPageSizeRow);
}

TEST_F(OptionsPanelTest, UnitConversionUsesExactFactorsAndRoundsToHundredths) {
    struct Case {
        int from;
        const char* value;
        int to;
        const char* shown;
    };
    const Case cases[] = {
        {SizeUnitMillimeter, "210", SizeUnitInch, "8.27"},
        {SizeUnitInch, "8.27", SizeUnitMillimeter, "210.06"},  // the rounding of the first step stays
        {SizeUnitMillimeter, "210", SizeUnitPoint, "595.28"},   // 72/25.4 points per millimetre, not 2.83
        {SizeUnitMillimeter, "297", SizeUnitPoint, "841.89"},
        {SizeUnitInch, "1", SizeUnitPoint, "72.00"},
        {SizeUnitPoint, "72", SizeUnitInch, "1.00"},
        {SizeUnitMillimeter, "210", SizeUnitCentimeter, "21.00"},
        {SizeUnitMillimeter, "297", SizeUnitCentimeter, "29.70"},
        {SizeUnitCentimeter, "2.54", SizeUnitInch, "1.00"},
        {SizeUnitInch, "32000", SizeUnitPoint, "2304000.00"},  // the 32000 limit is for typed values only
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " -> " + c.shown);
        chooseUnit(c.from);
        ASSERT_EQ(window->currentSizeFormatType(), c.from);
        ui()->widthEditFieldOutlet->setText(QLatin1String(c.value));
        chooseUnit(c.to);
        EXPECT_EQ(window->currentSizeFormatType(), c.to);
        EXPECT_EQ(ui()->widthEditFieldOutlet->text(), QLatin1String(c.shown));
        EXPECT_DOUBLE_EQ(window->GetSizeTypeFactor(), PointsPerUnit(c.to));
    }
}

TEST_F(OptionsPanelTest, ConvertingConvertsAllSixFieldsAndTheirSteppers) {
    open();  // A4 in millimetres: 210, 297, 27.2, 25.4, 27.2, 31.7
    chooseUnit(SizeUnitCentimeter);
    EXPECT_EQ(pageTexts(), (QStringList{"21.00", "29.70", "2.72", "2.54", "2.72", "3.17"}));
    EXPECT_DOUBLE_EQ(ui()->bottomStepperOutlet->value(), 3.17);
    // Choosing the unit already shown changes nothing, not even the decimals.
    ui()->widthEditFieldOutlet->setText(QStringLiteral("21"));
    chooseUnit(SizeUnitCentimeter);
    EXPECT_EQ(ui()->widthEditFieldOutlet->text(), QStringLiteral("21"));
    // Converting does not make the size a custom one.
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kDefaultPageSizeRow);
}

TEST_F(OptionsPanelTest, ExactFactorsPerUnit) {
    EXPECT_DOUBLE_EQ(PointsPerUnit(SizeUnitInch), 72.0);
    EXPECT_DOUBLE_EQ(PointsPerUnit(SizeUnitCentimeter), 72.0 / 2.54);
    EXPECT_DOUBLE_EQ(PointsPerUnit(SizeUnitMillimeter), 72.0 / 25.4);
    EXPECT_DOUBLE_EQ(PointsPerUnit(SizeUnitPoint), 1.0);
    EXPECT_DOUBLE_EQ(PointsPerUnit(0), -1.0);
    EXPECT_DOUBLE_EQ(PointsPerUnit(7), -1.0);
    EXPECT_FALSE(UnitConversionRatio(0, SizeUnitInch).has_value());
}

TEST_F(OptionsPanelTest, QualityLabelTruncatesThePercentageOfTheExactValue) {
    struct Case {
        double quality;
        const char* label;
    };
    const Case cases[] = {
        {0.999, "JPEG Compression Quality (99%):"},
        {1.0, "JPEG Compression Quality (100%):"},
        {0.57, "JPEG Compression Quality (56%):"},  // 0.57 x 100 is just below 57 in double precision
        {0.755, "JPEG Compression Quality (75%):"},
    };
    open();
    for (const Case& c : cases) {
        window->setImageCompressionQuality(c.quality);
        window->ImageQualitySliderAction();
        EXPECT_EQ(ui()->imageCompressionQuaityLabelOutlet->text(), QLatin1String(c.label));
        EXPECT_DOUBLE_EQ(window->imageCompressionQuality(), c.quality);  // not quantised by the slider
    }
    // A user's move takes the slider's position.
    QSlider* slider = ui()->imageCompressionQuaitySliderOutlet;
    slider->setValue(500);
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(window->imageCompressionQuality(), 0.501);
    EXPECT_EQ(ui()->imageCompressionQuaityLabelOutlet->text(), QStringLiteral("JPEG Compression Quality (50%):"));
}

TEST_F(OptionsPanelTest, DependentControlsFollowTheirBoxesAndKeepTheirContents) {
    open();
    ui()->openPasswordCheckBox->click();
    ASSERT_TRUE(ui()->openPasswordTextField->isEnabled());
    ui()->openPasswordTextField->setText(QStringLiteral("secret"));
    ui()->openPasswordCheckBox->click();
    EXPECT_FALSE(ui()->openPasswordTextField->isEnabled());
    EXPECT_FALSE(ui()->openPasswordLabel->isEnabled());
    EXPECT_EQ(ui()->openPasswordTextField->text(), QStringLiteral("secret"));

    ui()->restrictPasswordCheckBox->click();
    for (QWidget* control : {static_cast<QWidget*>(ui()->restrictPasswordTextField),
                             static_cast<QWidget*>(ui()->allowPrintingCheckBox),
                             static_cast<QWidget*>(ui()->allowCopyingCheckBox),
                             static_cast<QWidget*>(ui()->restrictPasswordLabel)})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    ui()->downsampleImageCheckBoxOutlet->click();
    EXPECT_TRUE(ui()->downsampleImageComboBoxOutlet->isEnabled());
    EXPECT_TRUE(ui()->dpiLabel->isEnabled());

    // Page size from the image: the centring boxes are disabled but keep their states.
    ui()->centerAlignVerticallyCheckButton->setChecked(true);
    ui()->pageSizeFromImageRadio->click();
    EXPECT_FALSE(ui()->centerAlignHorizontallyCheckButton->isEnabled());
    EXPECT_FALSE(ui()->centerAlignVerticallyCheckButton->isEnabled());
    EXPECT_TRUE(ui()->centerAlignVerticallyCheckButton->isChecked());
    ui()->pageSizeFitImageRadio->click();
    EXPECT_TRUE(ui()->centerAlignVerticallyCheckButton->isEnabled());

    window->EnableDisableImageCompressionType(false);
    EXPECT_FALSE(ui()->imageCompressionQuaitySliderOutlet->isEnabled());
    EXPECT_FALSE(ui()->imageCompressionQuaityLabelOutlet->isEnabled());
}

}  // namespace
