// OptionsController: the options panel while the user edits it — the six page-setup fields with their
// steppers, the size unit and its conversion, the JPEG quality label, and the controls that follow a check box
// or a radio choice — then the check of the panel before an export and the record filled from it. Main thread.
#include "OptionsController.h"

#include "AlertControl.h"
#include "CustomAlert.h"
#include "NumberField.h"
#include "NumberText.h"
#include "PageSizes.h"
#include "Stepper.h"
#include "TextFontControls.h"
#include "TextFormatting.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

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

float FieldValue(const QLineEdit* field) { return NumberText::floatValue(field->text()); }

// "The provided width value "0" is not proper." for the field's name (a translated text) and its text.
QString ValueNotProperTitle(const QString& what, const QLineEdit* field) {
    //% "The provided %1 value \"%2\" is not proper."
    return FormatText(qtTrId("ValueNotProperTitle"), {what, field->text()});
}

// The label of a control as the window shows it (without its keyboard mnemonic), so that an alert names the
// option the user can find.
QString ShownLabel(const QAbstractButton* button) {
    QString text = button->text();
    text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}


// The slider moves in thousandths of the quality.
constexpr int kQualitySliderSteps = 1000;

}  // namespace

OptionsController::OptionsController(QWidget* window, Ui::MainWindow* ui)
    : m_window(window), m_ui(ui), m_fonts(std::make_unique<TextFontControls>(window, ui)) {}

OptionsController::~OptionsController() = default;

void OptionsController::initOptionsPanel() {
    // Page-size popup: the custom row, the built-in sizes between real separator rows, then (at start-up)
    // the user presets.
    QComboBox* sizes = m_ui->PageSizePopupOutlet;
    sizes->clear();
    //% "Custom"
    sizes->addItem(qtTrId("CustomPageSizeTitle"));
    sizes->insertSeparator(kFirstSeparatorRow);
    for (const BuiltInPageSize& size : BuiltInPageSizes()) sizes->addItem(BuiltInPageSizeTitle(size));
    sizes->insertSeparator(kSecondSeparatorRow);

    // The unit rows show translated titles and carry their unit codes, which is all the code compares.
    QComboBox* units = m_ui->inSizeTypePopupOutlet;
    units->clear();
    for (const SizeUnitRow& unit : SizeUnitRows()) units->addItem(SizeUnitTitle(unit.code), unit.code);

    // The colour-model rows carry their model codes (1 RGB, 2 CMYK, 3 greyscale); their titles are the
    // window description's, translated.
    QComboBox* colorModels = m_ui->colorModelPopUpOutlet;
    for (int row = 0; row < colorModels->count(); ++row) colorModels->setItemData(row, row + 1);

    QSlider* quality = m_ui->imageCompressionQuaitySliderOutlet;
    quality->setRange(0, kQualitySliderSteps);
    m_imageCompressionQuality = double(quality->value()) / kQualitySliderSteps;
    ImageQualitySliderAction();

    for (Stepper* stepper : PageSteppers(m_ui)) {
        stepper->setMinimum(0);
        stepper->setMaximum(kPageLengthLimit);
        stepper->setIncrement(1);
    }
    changeImageSizeType();
}

void OptionsController::connectOptionsActions() {
    for (NumberField* field : PageFields(m_ui))
        connect(field, &NumberFilterLineEdit::controlTextDidChange, this, [this, field] { controlTextDidChange(field); });
    for (Stepper* stepper : PageSteppers(m_ui))
        connect(stepper, &Stepper::clicked, this, [this, stepper] { StepperControlDidChange(stepper); });
    connect(m_ui->inSizeTypePopupOutlet, &QComboBox::activated, this, [this] { ChangeSizeInTypePopup(); });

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
}

void OptionsController::setPageField(int pair, const QString& text) {
    if (pair < 0 || pair >= kPagePairCount) return;
    PageFields(m_ui)[static_cast<size_t>(pair)]->setText(text);
    PageSteppers(m_ui)[static_cast<size_t>(pair)]->setValue(NumberText::doubleValue(text));
}

void OptionsController::controlTextDidChange(QObject* field) {
    const auto fields = PageFields(m_ui);
    const int pair = PairOf(fields, field);
    if (pair < 0) return;
    NumberField* edited = fields[static_cast<size_t>(pair)];
    Stepper* stepper = PageSteppers(m_ui)[static_cast<size_t>(pair)];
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

void OptionsController::StepperControlDidChange(QObject* sender) {
    const auto steppers = PageSteppers(m_ui);
    const int pair = PairOf(steppers, sender);
    if (pair >= 0)
        PageFields(m_ui)[static_cast<size_t>(pair)]->setText(
            NumberText::fixedText(steppers[static_cast<size_t>(pair)]->value(), 2));
    m_ui->PageSizePopupOutlet->setCurrentIndex(kCustomPageSizeRow);
}

double OptionsController::GetSizeTypeFactor() const { return PointsPerUnit(m_currentSizeFormatType); }

void OptionsController::ChangeSizeInTypePopup() {
    const int newUnit = m_ui->inSizeTypePopupOutlet->currentData().toInt();
    if (newUnit == m_currentSizeFormatType) return;
    if (GetSizeTypeFactor() < 1) return;  // the fields are in no known unit
    const std::optional<double> ratio = UnitConversionRatio(m_currentSizeFormatType, newUnit);
    if (!ratio) return;

    const auto fields = PageFields(m_ui);
    const auto steppers = PageSteppers(m_ui);
    std::array<double, kPagePairCount> converted{};
    for (size_t i = 0; i < converted.size(); ++i)
        converted[i] = ConvertToHundredths(NumberText::doubleValue(fields[i]->text()), *ratio);
    for (size_t i = 0; i < converted.size(); ++i) {
        fields[i]->setText(NumberText::fixedText(converted[i], 2));
        steppers[i]->setValue(NumberText::doubleValue(fields[i]->text()));
    }
    m_currentSizeFormatType = newUnit;
}

void OptionsController::setImageCompressionQuality(double quality) {
    m_imageCompressionQuality = quality;
    m_ui->imageCompressionQuaitySliderOutlet->setValue(static_cast<int>(std::lround(quality * kQualitySliderSteps)));
}

void OptionsController::ImageQualitySliderAction() {
    // The percentage is truncated, not rounded: 0.999 shows 99.
    const int percent = static_cast<int>(m_imageCompressionQuality * 100);
    //% "JPEG Compression Quality (%1%):"
    m_ui->imageCompressionQuaityLabelOutlet->setText(FormatText(qtTrId("ImageQualityLabel"), {QString::number(percent)}));
    m_ui->imageCompressionQuaityLabelOutlet->update();
}

void OptionsController::changeImageSizeType() {
    // Centring only means something on a fixed page; the boxes keep their states while disabled.
    const bool fixedPage = m_ui->pageSizeOptionRadioOutlet->checkedId() == 1;
    m_ui->centerAlignHorizontallyCheckButton->setEnabled(fixedPage);
    m_ui->centerAlignVerticallyCheckButton->setEnabled(fixedPage);
}

void OptionsController::EnableDisableImageCompressionType(bool enable) {
    m_ui->imageCompressionQuaityLabelOutlet->setEnabled(enable);
    m_ui->imageCompressionQuaitySliderOutlet->setEnabled(enable);
}

// Disabled controls keep their contents: a password typed before its box was turned off stays in the field.
// Labels grey out with their controls through the disabled palette.
void OptionsController::ChangeOpenPasswordState() {
    const bool on = m_ui->openPasswordCheckBox->checkState() != Qt::Unchecked;
    m_ui->openPasswordTextField->setEnabled(on);
    m_ui->openPasswordLabel->setEnabled(on);
}

void OptionsController::ChangeRestrictPasswordState() {
    const bool on = m_ui->restrictPasswordCheckBox->checkState() != Qt::Unchecked;
    m_ui->restrictPasswordTextField->setEnabled(on);
    m_ui->allowPrintingCheckBox->setEnabled(on);
    m_ui->allowCopyingCheckBox->setEnabled(on);
    m_ui->restrictPasswordLabel->setEnabled(on);
}

void OptionsController::ChangeDownSampleCheckBox() {
    const bool on = m_ui->downsampleImageCheckBoxOutlet->checkState() != Qt::Unchecked;
    m_ui->downsampleImageComboBoxOutlet->setEnabled(on);
    m_ui->dpiLabel->setEnabled(on);
}

int OptionsController::selectedColorModel() const { return m_ui->colorModelPopUpOutlet->currentData().toInt(); }

// --- the option check -----------------------------------------------------------------------------------

bool OptionsController::ISExportOptionValid() {
    Ui::MainWindow& ui = *m_ui;
    const float w = FieldValue(ui.widthEditFieldOutlet);
    const float h = FieldValue(ui.heightEditFieldOutlet);
    const float l = FieldValue(ui.leftEditFieldOutlet);
    const float t = FieldValue(ui.topEditFieldOutlet);
    const float r = FieldValue(ui.rightEditFieldOutlet);
    const float b = FieldValue(ui.bottomEditFieldOutlet);
    //% "Please enter proper value"
    const QString properValue = qtTrId("ProperValueMsg");
    //% "Invalid Security Option"
    const QString securityTitle = qtTrId("InvalidSecurityOptionTitle");
    //% "width"
    const QString widthName = qtTrId("WidthValueName");
    //% "height"
    const QString heightName = qtTrId("HeightValueName");
    //% "left margin"
    const QString leftName = qtTrId("LeftMarginValueName");
    //% "top margin"
    const QString topName = qtTrId("TopMarginValueName");
    //% "right margin"
    const QString rightName = qtTrId("RightMarginValueName");
    //% "bottom margin"
    const QString bottomName = qtTrId("BottomMarginValueName");
    //% "Please either deselect the '%1' option or enter the password."
    const QString passwordMissing = qtTrId("PasswordMissingMsg");

    struct Rule {
        bool fails;
        QString title;
        QString message;
        QLineEdit* discardField;  // set when the alert offers "Discard Value"
        Stepper* discardStepper;
        int tab;                  // -1: the selected tab stays
        QWidget* control;
    };
    // Evaluated lazily in order: the first failing rule decides, later ones are not looked at.
    const std::function<Rule()> rules[] = {
        [&] { return Rule{w <= 0, ValueNotProperTitle(widthName, ui.widthEditFieldOutlet), properValue,
                          ui.widthEditFieldOutlet, ui.widthStepperOutlet, 0, ui.widthEditFieldOutlet}; },
        [&] { return Rule{h <= 0, ValueNotProperTitle(heightName, ui.heightEditFieldOutlet), properValue,
                          ui.heightEditFieldOutlet, ui.heightStepperOutlet, -1, ui.heightEditFieldOutlet}; },
        [&] { return Rule{l < 0 || l > w, ValueNotProperTitle(leftName, ui.leftEditFieldOutlet), properValue,
                          ui.leftEditFieldOutlet, ui.leftStepperOutlet, 0, ui.leftEditFieldOutlet}; },
        [&] { return Rule{t < 0 || t > h, ValueNotProperTitle(topName, ui.topEditFieldOutlet), properValue,
                          ui.topEditFieldOutlet, ui.topStepperOutlet, -1, ui.topEditFieldOutlet}; },
        [&] { return Rule{r < 0 || r > w, ValueNotProperTitle(rightName, ui.rightEditFieldOutlet),
                          properValue, ui.rightEditFieldOutlet, ui.rightStepperOutlet, 0, ui.rightEditFieldOutlet}; },
        [&] { return Rule{b < 0 || b > h, ValueNotProperTitle(bottomName, ui.bottomEditFieldOutlet),
                          properValue, ui.bottomEditFieldOutlet, ui.bottomStepperOutlet, -1,
                          ui.bottomEditFieldOutlet}; },
        [&] {
            return Rule{double(l) + double(r) > double(w),
                        //% "The provided total of left(\"%1\") and right(\"%2\") margin values are exceeding provided page width."
                        FormatText(qtTrId("HorizontalMarginsTooWideTitle"),
                                   {ui.leftEditFieldOutlet->text(), ui.rightEditFieldOutlet->text()}),
                        properValue, nullptr, nullptr, 0, ui.leftEditFieldOutlet};
        },
        [&] {
            return Rule{double(t) + double(b) > double(h),
                        //% "The provided total of top(\"%1\") and bottom(\"%2\") margin values are exceeding provided page height."
                        FormatText(qtTrId("VerticalMarginsTooTallTitle"),
                                   {ui.topEditFieldOutlet->text(), ui.bottomEditFieldOutlet->text()}),
                        properValue, nullptr, nullptr, 0, ui.topEditFieldOutlet};
        },
        [&] {
            return Rule{ui.openPasswordCheckBox->isChecked() && ui.openPasswordTextField->text().isEmpty(),
                        securityTitle,
                        FormatText(passwordMissing, {ShownLabel(ui.openPasswordCheckBox)}),
                        nullptr, nullptr, 4, ui.openPasswordTextField};
        },
        [&] {
            return Rule{ui.restrictPasswordCheckBox->isChecked() && ui.restrictPasswordTextField->text().isEmpty(),
                        securityTitle,
                        FormatText(passwordMissing, {ShownLabel(ui.restrictPasswordCheckBox)}),
                        nullptr, nullptr, 4, ui.restrictPasswordTextField};
        },
        [&] {
            return Rule{ui.downsampleImageCheckBoxOutlet->isChecked() &&
                            NumberText::intValue(ui.downsampleImageComboBoxOutlet->currentText()) <= 0,
                        //% "Invalid Image Option"
                        qtTrId("InvalidImageOptionTitle"),
                        //% "Downsampling images value should be greater than 0 dpi. Please enter proper downsampling dpi value"
                        qtTrId("DownsampleValueMsg"),
                        nullptr, nullptr, 1, ui.downsampleImageComboBoxOutlet};
        },
        [&] {
            return Rule{NumberText::intValue(ui.fontSizeComboBoxOutlet->currentText()) <= 0,
                        //% "Invalid Plain Text Option"
                        qtTrId("InvalidPlainTextOptionTitle"),
                        //% "Text Font Size value should be greater than 0. Please enter proper Font Size"
                        qtTrId("FontSizeValueMsg"),
                        nullptr, nullptr, 2, ui.fontSizeComboBoxOutlet};
        },
    };

    for (const auto& make : rules) {
        const Rule rule = make();
        if (!rule.fails) continue;
        //% "Discard Value"
        const QString discard = rule.discardField ? qtTrId("DiscardValueButton") : QString();
        //% "OK"
        const QString ok = qtTrId("OkButtonString");
        const qint64 answer = RunAlertSheet(rule.title, rule.message, ok, discard, QString(), m_window);
        if (rule.discardField && answer == 0) {
            rule.discardField->setText(QString());
            rule.discardStepper->setValue(0);
        }
        if (rule.tab >= 0) ui.exportOptionTabViewOutlet->setCurrentIndex(rule.tab);
        m_window->raise();
        m_window->activateWindow();
        rule.control->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// --- the record --------------------------------------------------------------------------------------------

void OptionsController::fillConversionRecord(AllToPDFConversionOptions* options, PDFWriteOptions* writeOptions,
                                             TextAttributes* textAttributes) {
    Ui::MainWindow& ui = *m_ui;

    // Lengths: the typed numbers in the unit the fields are shown in; an unknown unit counts as points.
    const double factor = std::max(1.0, GetSizeTypeFactor());
    options->pageWidth = double(FieldValue(ui.widthEditFieldOutlet)) * factor;
    options->pageHeight = double(FieldValue(ui.heightEditFieldOutlet)) * factor;
    options->leftMargin = double(FieldValue(ui.leftEditFieldOutlet)) * factor;
    options->rightMargin = double(FieldValue(ui.rightEditFieldOutlet)) * factor;
    options->topMargin = double(FieldValue(ui.topEditFieldOutlet)) * factor;
    options->bottomMargin = double(FieldValue(ui.bottomEditFieldOutlet)) * factor;
    options->orientation = quint64(std::max(0, ui.orientationRadioButtonOutlet->checkedId()));
    options->addFileBookmarks = 1;
    options->imageEncodingType = 4;
    options->colorModel = selectedColorModel();
    options->compressionQuality = imageCompressionQuality();
    options->scalePercent = 100;
    options->pageSizeOption = std::max(0, ui.pageSizeOptionRadioOutlet->checkedId());
    options->centerHorizontally = ui.centerAlignHorizontallyCheckButton->isChecked() ? 1 : 0;
    options->centerVertically = ui.centerAlignVerticallyCheckButton->isChecked() ? 1 : 0;
    if (ui.downsampleImageCheckBoxOutlet->isChecked())
        options->downsampleDPI = std::max<qint64>(0, NumberText::integerValue(ui.downsampleImageComboBoxOutlet->currentText()));

    // The write options: metadata texts that are not empty, then the protection.
    PDFWriteOptions& write = *writeOptions;
    write = PDFWriteOptions();
    write.Title = ui.mTitleEditFieldOutlet->text();
    write.Author = ui.mAuthorEditFieldOutlet->text();
    write.Subject = ui.mSubjectEditFieldOutlet->text();
    write.Keywords = ui.mKeywordsEditFieldOutlet->text();
    const bool openBox = ui.openPasswordCheckBox->isChecked();
    const bool restrictBox = ui.restrictPasswordCheckBox->isChecked();
    const QString openPassword = openBox ? ui.openPasswordTextField->text() : QString();
    const QString restrictPassword = restrictBox ? ui.restrictPasswordTextField->text() : QString();
    const QString ownerPassword = !restrictPassword.isEmpty() ? restrictPassword : openPassword;
    if (!ownerPassword.isEmpty()) {
        write.AllowsPrinting = restrictBox ? ui.allowPrintingCheckBox->isChecked() : true;
        write.AllowsCopying = restrictBox ? ui.allowCopyingCheckBox->isChecked() : true;
        write.OwnerPassword = ownerPassword;
        write.EncryptionKeyLength = 128;
        if (openBox) write.UserPassword = openPassword;
    }
    options->pdfWriteOptions = writeOptions;

    // The plain-text font and colour, rebuilt from their controls.
    m_fonts->GetTextAttributesFromControl();
    *textAttributes = m_fonts->textStringAttributes();
    options->textAttributes = textAttributes;
    options->overrideRichText = ui.overrideRichTextCheckBox->isChecked() ? 1 : 0;
}

