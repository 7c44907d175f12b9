// AppDelegate: the options panel while the user edits it — the six page-setup fields with their steppers,
// the size unit and its conversion, the JPEG quality label, and the controls that follow a check box or a
// radio choice. Main thread.
#include "AppDelegate.h"

#include "NumberField.h"
#include "NumberText.h"
#include "PageSizes.h"
#include "Stepper.h"
#include "ui_AddPresetDialog.h"
#include "ui_MainWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <array>
#include <cmath>

namespace {

// The six page-setup pairs, in the order width, height, left, top, right, bottom.
constexpr int kPagePairCount = 6;

std::array<NumberField*, kPagePairCount> PageFields(const Ui::MainWindow* ui) {
    return {ui->widthEditFieldOutlet, ui->heightEditFieldOutlet, ui->leftEditFieldOutlet,
            ui->topEditFieldOutlet,   ui->rightEditFieldOutlet,  ui->bottomEditFieldOutlet};
}

std::array<Stepper*, kPagePairCount> PageSteppers(const Ui::MainWindow* ui) {
    return {ui->widthStepperOutlet, ui->heightStepperOutlet, ui->leftStepperOutlet,
            ui->topStepperOutlet,   ui->rightStepperOutlet,  ui->bottomStepperOutlet};
}

template <typename T, size_t N>
int PairOf(const std::array<T*, N>& members, const QObject* object) {
    for (size_t i = 0; i < N; ++i)
        if (members[i] == object) return static_cast<int>(i);
    return -1;
}

// The slider moves in thousandths of the quality.
constexpr int kQualitySliderSteps = 1000;

}  // namespace

void AppDelegate::initOptionsPanel() {
    // Page-size popup: the custom row, the built-in sizes between real separator rows, then (at start-up)
    // the user presets.
    QComboBox* sizes = m_ui->PageSizePopupOutlet;
    sizes->clear();
    //% "Custom"
    sizes->addItem(qtTrId("CustomPageSizeTitle"));
    sizes->insertSeparator(kFirstSeparatorRow);
    for (const BuiltInPageSize& size : BuiltInPageSizes()) sizes->addItem(QString::fromUtf8(size.title));
    sizes->insertSeparator(kSecondSeparatorRow);

    // The unit rows come from the one table that the preset file's unit titles are matched against.
    QComboBox* units = m_ui->inSizeTypePopupOutlet;
    units->clear();
    for (const SizeUnitRow& unit : SizeUnitRows()) units->addItem(QLatin1String(unit.title), unit.code);

    QComboBox* colorModels = m_ui->colorModelPopUpOutlet;
    for (int row = 0; row < colorModels->count(); ++row) colorModels->setItemData(row, row + 1);

    QSlider* quality = m_ui->imageCompressionQuaitySliderOutlet;
    quality->setRange(0, kQualitySliderSteps);
    m_imageCompressionQuality = double(quality->value()) / kQualitySliderSteps;

    for (Stepper* stepper : PageSteppers(m_ui.get())) {
        stepper->setMinimum(0);
        stepper->setMaximum(kPageLengthLimit);
        stepper->setIncrement(1);
    }
    changeImageSizeType();
}

void AppDelegate::connectOptionsActions() {
    for (NumberField* field : PageFields(m_ui.get()))
        connect(field, &NumberFilterLineEdit::controlTextDidChange, this, [this, field] { controlTextDidChange(field); });
    for (Stepper* stepper : PageSteppers(m_ui.get()))
        connect(stepper, &Stepper::clicked, this, [this, stepper] { StepperControlDidChange(stepper); });
    connect(m_ui->inSizeTypePopupOutlet, &QComboBox::activated, this, [this] { ChangeSizeInTypePopup(); });
    connect(m_ui->PageSizePopupOutlet, &QComboBox::activated, this, [this] { ChangePageSizePresetPopup(); });

    QSlider* quality = m_ui->imageCompressionQuaitySliderOutlet;
    // actionTriggered comes before the value moves: the new position is already the slider position.
    connect(quality, &QSlider::actionTriggered, this, [this, quality] {
        m_imageCompressionQuality = double(quality->sliderPosition()) / kQualitySliderSteps;
        ImageQualitySliderAction();
    });
    connect(quality, &QSlider::sliderMoved, this, [this](int position) {
        m_imageCompressionQuality = double(position) / kQualitySliderSteps;
        ImageQualitySliderAction();
    });

    connect(m_ui->pageSizeOptionRadioOutlet, &QButtonGroup::idClicked, this, [this] { changeImageSizeType(); });
    connect(m_ui->openPasswordCheckBox, &QCheckBox::clicked, this, [this] { ChangeOpenPasswordState(); });
    connect(m_ui->restrictPasswordCheckBox, &QCheckBox::clicked, this, [this] { ChangeRestrictPasswordState(); });
    connect(m_ui->downsampleImageCheckBoxOutlet, &QCheckBox::clicked, this, [this] { ChangeDownSampleCheckBox(); });

    connect(m_ui->savePresetButtonOutlet, &QPushButton::clicked, this, [this] { AddPresetAction(); });
    connect(m_addPresetUi->savePresetButton, &QPushButton::clicked, this, [this] { SavePresetAction(); });
    connect(m_addPresetUi->removePresetButton, &QPushButton::clicked, this, [this] { RemovePresetAction(); });
    connect(m_addPresetUi->cancelPresetButton, &QPushButton::clicked, this, [this] { CancelPresetButtonAction(); });

    connect(m_ui->fontPopUpButtonOutlet, &QComboBox::activated, this, [this] { ChangeSelectedFont(); });
    connect(m_ui->showFontPanelButtonOutlet, &QPushButton::clicked, this, [this] { ShowFontPanel(); });
    connect(m_ui->textColorWellOutlet, &QPushButton::clicked, this, [this] { showTextColorPanel(); });
}

void AppDelegate::setPageField(int pair, const QString& text) {
    if (pair < 0 || pair >= kPagePairCount) return;
    PageFields(m_ui.get())[static_cast<size_t>(pair)]->setText(text);
    PageSteppers(m_ui.get())[static_cast<size_t>(pair)]->setValue(NumberText::doubleValue(text));
}

void AppDelegate::controlTextDidChange(QObject* field) {
    const auto fields = PageFields(m_ui.get());
    const int pair = PairOf(fields, field);
    if (pair < 0) return;
    NumberField* edited = fields[static_cast<size_t>(pair)];
    Stepper* stepper = PageSteppers(m_ui.get())[static_cast<size_t>(pair)];
    const QString text = edited->text();
    const double value = NumberText::doubleValue(text);
    if (!text.isEmpty()) {
        // A number beyond the limit is not taken: the field shows the last accepted value again.
        if (value > kPageLengthLimit)
            edited->setText(NumberText::doubleText(stepper->value()));
        else
            stepper->setValue(value);
    }
    // Any edit makes the size a custom one; selecting the row does not apply it.
    m_ui->PageSizePopupOutlet->setCurrentIndex(kCustomPageSizeRow);
}

void AppDelegate::StepperControlDidChange(QObject* sender) {
    const auto steppers = PageSteppers(m_ui.get());
    const int pair = PairOf(steppers, sender);
    if (pair >= 0)
        PageFields(m_ui.get())[static_cast<size_t>(pair)]->setText(
            NumberText::fixedText(steppers[static_cast<size_t>(pair)]->value(), 2));
    m_ui->PageSizePopupOutlet->setCurrentIndex(kCustomPageSizeRow);
}

double AppDelegate::GetSizeTypeFactor() const { return PointsPerUnit(m_currentSizeFormatType); }

void AppDelegate::ChangeSizeInTypePopup() {
    const int newUnit = m_ui->inSizeTypePopupOutlet->currentData().toInt();
    if (newUnit == m_currentSizeFormatType) return;
    if (GetSizeTypeFactor() < 1) return;  // the fields are in no known unit
    const std::optional<double> ratio = UnitConversionRatio(m_currentSizeFormatType, newUnit);
    if (!ratio) return;

    const auto fields = PageFields(m_ui.get());
    const auto steppers = PageSteppers(m_ui.get());
    std::array<double, kPagePairCount> converted{};
    for (size_t i = 0; i < converted.size(); ++i)
        converted[i] = ConvertToHundredths(NumberText::doubleValue(fields[i]->text()), *ratio);
    for (size_t i = 0; i < converted.size(); ++i) {
        fields[i]->setText(NumberText::fixedText(converted[i], 2));
        steppers[i]->setValue(NumberText::doubleValue(fields[i]->text()));
    }
    m_currentSizeFormatType = newUnit;
}

void AppDelegate::setImageCompressionQuality(double quality) {
    m_imageCompressionQuality = quality;
    m_ui->imageCompressionQuaitySliderOutlet->setValue(static_cast<int>(std::lround(quality * kQualitySliderSteps)));
}

void AppDelegate::ImageQualitySliderAction() {
    // The percentage is truncated, not rounded: 0.999 shows 99.
    const int percent = static_cast<int>(m_imageCompressionQuality * 100);
    m_ui->imageCompressionQuaityLabelOutlet->setText(
        QStringLiteral("JPEG Compression Quality (%1%):").arg(percent));
    m_ui->imageCompressionQuaityLabelOutlet->update();
}

void AppDelegate::changeImageSizeType() {
    // Centring only means something on a fixed page; the boxes keep their states while disabled.
    const bool fixedPage = m_ui->pageSizeOptionRadioOutlet->checkedId() == 1;
    m_ui->centerAlignHorizontallyCheckButton->setEnabled(fixedPage);
    m_ui->centerAlignVerticallyCheckButton->setEnabled(fixedPage);
}

void AppDelegate::EnableDisableImageCompressionType(bool enable) {
    m_ui->imageCompressionQuaityLabelOutlet->setEnabled(enable);
    m_ui->imageCompressionQuaitySliderOutlet->setEnabled(enable);
}

// Disabled controls keep their contents: a password typed before its box was turned off stays in the field.
// Labels grey out with their controls through the disabled palette.
void AppDelegate::ChangeOpenPasswordState() {
    const bool on = m_ui->openPasswordCheckBox->checkState() != Qt::Unchecked;
    m_ui->openPasswordTextField->setEnabled(on);
    m_ui->openPasswordLabel->setEnabled(on);
}

void AppDelegate::ChangeRestrictPasswordState() {
    const bool on = m_ui->restrictPasswordCheckBox->checkState() != Qt::Unchecked;
    m_ui->restrictPasswordTextField->setEnabled(on);
    m_ui->allowPrintingCheckBox->setEnabled(on);
    m_ui->allowCopyingCheckBox->setEnabled(on);
    m_ui->restrictPasswordLabel->setEnabled(on);
}

void AppDelegate::ChangeDownSampleCheckBox() {
    const bool on = m_ui->downsampleImageCheckBoxOutlet->checkState() != Qt::Unchecked;
    m_ui->downsampleImageComboBoxOutlet->setEnabled(on);
    m_ui->dpiLabel->setEnabled(on);
}

int AppDelegate::selectedColorModel() const { return m_ui->colorModelPopUpOutlet->currentData().toInt(); }
