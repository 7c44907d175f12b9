// PreferencesController: the general preference file — the option controls written when the window closes
// and taken back at start-up. Main thread.
//
// Start-up takes each stored value back only when it is of the right kind and in range; anything else
// leaves its control as the window description made it, key by key.
#include "PreferencesController.h"

#include "NumberField.h"
#include "NumberText.h"
#include "OptionsController.h"
#include "PageSizes.h"
#include "PreferenceFiles.h"
#include "PresetsController.h"
#include "ResolutionComboBox.h"
#include "TextFontControls.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSplitter>

namespace {

QString GeneralFileFormat() { return QLatin1String(kGeneralPrefFileFormat); }

// A check box that is partly checked counts as on; any other button counts by isChecked alone.
bool IsOn(const QAbstractButton* box) {
    const auto* check = qobject_cast<const QCheckBox*>(box);
    return check != nullptr ? check->checkState() != Qt::Unchecked : box->isChecked();
}

// The box changes only when PrefBool finds a value under key; otherwise it keeps the state the
// form gave it.
void SetBox(QAbstractButton* box, const QVariantMap& prefs, const QString& key) {
    if (const std::optional<bool> on = PrefBool(prefs, key)) box->setChecked(*on);
}

// tag is a button id in the group; when no button has that id, the group keeps its current choice.
// The callers pass only 0 or 1, so narrowing to int loses nothing.
void SelectTag(QButtonGroup* group, qint64 tag) {
    if (QAbstractButton* button = group->button(static_cast<int>(tag))) button->setChecked(true);
}

}  // namespace

PreferencesController::PreferencesController(QMainWindow* window, Ui::MainWindow* ui, OptionsController* options,
                                             PresetsController* presets)
    : m_window(window), m_ui(ui), m_options(options), m_presets(presets) {}

// The whole file is rebuilt from the controls on every write, so a key left out here is absent on
// the next start-up.
void PreferencesController::WriteGeneralPrefOptions() {
    const Ui::MainWindow* ui = m_ui;
    TextFontControls* fonts = m_options->fonts();
    QVariantMap prefs;
    prefs.insert(PrefKey::ColorSpaceModel, qint64(m_options->selectedColorModel()));
    prefs.insert(PrefKey::JPEGQuality, m_options->imageCompressionQuality());
    prefs.insert(PrefKey::ImagePageSizeOption, qint64(ui->pageSizeOptionRadioOutlet->checkedId()));
    prefs.insert(PrefKey::CenterAlignHorizontally, IsOn(ui->centerAlignHorizontallyCheckButton));
    prefs.insert(PrefKey::CenterAlignVertically, IsOn(ui->centerAlignVerticallyCheckButton));
    // The down-sample state is stored as the number 1 or 0, not as a bool.
    prefs.insert(PrefKey::DownSampleState, qint64(IsOn(ui->downsampleImageCheckBoxOutlet) ? 1 : 0));
    prefs.insert(PrefKey::DownSampleValue, NumberText::integerValue(ui->downsampleImageComboBoxOutlet->currentText()));
    prefs.insert(PrefKey::MergeFlag, IsOn(ui->mergeFilesToSinglePDF));
    // The raw row index is stored; start-up restores it only when it is a built-in or preset row.
    prefs.insert(PrefKey::PageSizeRow, qint64(ui->PageSizePopupOutlet->currentIndex()));
    prefs.insert(PrefKey::Orientation, qint64(ui->orientationRadioButtonOutlet->checkedId()));

    prefs.insert(PrefKey::TextFont, EncodeTextFont(fonts->GetTextFontFromControl()));
    const QColor wellColor = fonts->textColorWellColor();
    // With no valid colour in the well, black is stored, which is also the colour start-up falls
    // back to.
    prefs.insert(PrefKey::TextFontColor, EncodeTextColor(wellColor.isValid() ? wellColor : QColor(Qt::black)));
    prefs.insert(PrefKey::OverrideRichText, IsOn(ui->overrideRichTextCheckBox));

    prefs.insert(PrefKey::Title, ui->mTitleEditFieldOutlet->text());
    prefs.insert(PrefKey::Author, ui->mAuthorEditFieldOutlet->text());
    prefs.insert(PrefKey::Subject, ui->mSubjectEditFieldOutlet->text());
    prefs.insert(PrefKey::Keywords, ui->mKeywordsEditFieldOutlet->text());
    // A password is kept only while its box is on.
    if (IsOn(ui->openPasswordCheckBox)) prefs.insert(PrefKey::UserPassword, ui->openPasswordTextField->text());
    prefs.insert(PrefKey::AllowsPrinting, IsOn(ui->allowPrintingCheckBox));
    prefs.insert(PrefKey::AllowsCopying, IsOn(ui->allowCopyingCheckBox));
    if (IsOn(ui->restrictPasswordCheckBox))
        prefs.insert(PrefKey::OwnerPassword, ui->restrictPasswordTextField->text());

    // Geometry and splitter state are Qt's own byte arrays, given back unchanged to
    // restoreGeometry and restoreState.
    prefs.insert(PrefKey::WindowGeometry, m_window->saveGeometry());
    prefs.insert(PrefKey::SplitterState, ui->mainSplitter->saveState());

    WritePreferencePlist(prefs, GeneralFileFormat());  // a failed write loses only this run's settings
}

// Controls are set first and their OptionsController handler is called afterwards, so the controls
// that depend on them follow the restored values.
void PreferencesController::ReadGeneralPrefOptions() {
    Ui::MainWindow* ui = m_ui;
    TextFontControls* fonts = m_options->fonts();
    QVariantMap prefs;  // a missing or damaged file: every key counts as missing
    ReadPreferencePlist(&prefs, GeneralFileFormat());

    SetBox(ui->mergeFilesToSinglePDF, prefs, PrefKey::MergeFlag);

    // The page-size row: a built-in size or a preset; the custom row and the separators are never
    // restored, so the page fields always start from a known size.
    QComboBox* sizes = ui->PageSizePopupOutlet;
    int row = kDefaultPageSizeRow;
    const std::optional<qint32> storedRow = PrefInt32(prefs, PrefKey::PageSizeRow);
    // A stored row below the first built-in row, one at or past the popup's end (such as a preset
    // removed since), or the second separator falls back to kDefaultPageSizeRow.
    if (storedRow && *storedRow >= kFirstBuiltInPageSizeRow && *storedRow < sizes->count() &&
        *storedRow != kSecondSeparatorRow)
        row = *storedRow;
    const std::optional<qint64> orientation = PrefInteger(prefs, PrefKey::Orientation);
    // Only the button ids 0 and 1 are accepted; any other stored number leaves the orientation as
    // the form made it.
    if (orientation && (*orientation == 0 || *orientation == 1)) SelectTag(ui->orientationRadioButtonOutlet, *orientation);
    sizes->setCurrentIndex(row);
    // setCurrentIndex does not emit QComboBox::activated, so the row is applied to the page fields
    // by this explicit call: a built-in size in millimetres, or a preset from the preset file.
    m_presets->ChangePageSizePresetPopup();

    const std::optional<qint64> colorModel = PrefInteger(prefs, PrefKey::ColorSpaceModel);
    // Models 1 to 3 are looked up by item data; if no item carries the number, findData gives -1
    // and the popup is left with no current item.
    if (colorModel && *colorModel >= 1 && *colorModel <= 3)
        ui->colorModelPopUpOutlet->setCurrentIndex(ui->colorModelPopUpOutlet->findData(int(*colorModel)));

    const std::optional<double> quality = PrefReal(prefs, PrefKey::JPEGQuality);
    // Zero is excluded, so a stored quality of 0 keeps the form's value, while 1 is taken. The
    // slider action then passes the new value on to its dependants.
    if (quality && *quality > 0 && *quality <= 1) {
        m_options->setImageCompressionQuality(*quality);
        m_options->ImageQualitySliderAction();
    }

    SetBox(ui->centerAlignHorizontallyCheckButton, prefs, PrefKey::CenterAlignHorizontally);
    SetBox(ui->centerAlignVerticallyCheckButton, prefs, PrefKey::CenterAlignVertically);

    const std::optional<qint64> pageSizeOption = PrefInteger(prefs, PrefKey::ImagePageSizeOption);
    // changeImageSizeType runs only when a valid option was selected.
    if (pageSizeOption && (*pageSizeOption == 0 || *pageSizeOption == 1)) {
        SelectTag(ui->pageSizeOptionRadioOutlet, *pageSizeOption);
        m_options->changeImageSizeType();
    }

    SetBox(ui->downsampleImageCheckBoxOutlet, prefs, PrefKey::DownSampleState);
    // The stored resolution is put into the combo box as text without a range check, and
    // ChangeDownSampleCheckBox runs even when nothing was stored, so the combo's enabled state
    // always follows the box.
    if (const std::optional<qint64> dpi = PrefInteger(prefs, PrefKey::DownSampleValue))
        ui->downsampleImageComboBoxOutlet->setEditText(NumberText::integerText(*dpi));
    m_options->ChangeDownSampleCheckBox();

    // Data that is no stored font or colour counts as missing.
    std::optional<QFont> font;
    if (const std::optional<QByteArray> stored = PrefData(prefs, PrefKey::TextFont)) font = DecodeTextFont(*stored);
    // With no decodable font stored, the controls get a 12-point fixed-pitch font.
    const QFont shown = font.value_or(TextFontControls::UserFixedPitchFont(12));
    fonts->setFontToControls(shown);
    fonts->setFontSizeToControl(shown);
    std::optional<QColor> color;
    if (const std::optional<QByteArray> stored = PrefData(prefs, PrefKey::TextFontColor))
        color = DecodeTextColor(*stored);
    fonts->setTextColorToControl(color.value_or(QColor(Qt::black)));
    SetBox(ui->overrideRichTextCheckBox, prefs, PrefKey::OverrideRichText);

    const std::pair<QLineEdit*, QString> metadata[] = {
        {ui->mTitleEditFieldOutlet, PrefKey::Title},
        {ui->mAuthorEditFieldOutlet, PrefKey::Author},
        {ui->mSubjectEditFieldOutlet, PrefKey::Subject},
        {ui->mKeywordsEditFieldOutlet, PrefKey::Keywords},
    };
    // Each metadata field takes its text only when a string is stored under its key.
    for (const auto& [field, key] : metadata)
        if (const std::optional<QString> text = PrefString(prefs, key)) field->setText(*text);

    const std::optional<QString> userPassword = PrefString(prefs, PrefKey::UserPassword);
    // The box follows the presence of the key, not its text: a stored empty password still turns
    // the box on with an empty field, while a missing key turns it off.
    ui->openPasswordCheckBox->setChecked(userPassword.has_value());
    if (userPassword) ui->openPasswordTextField->setText(*userPassword);
    // ChangeOpenPasswordState is called in every case, so the field's enabled state matches the
    // box.
    m_options->ChangeOpenPasswordState();

    SetBox(ui->allowPrintingCheckBox, prefs, PrefKey::AllowsPrinting);
    SetBox(ui->allowCopyingCheckBox, prefs, PrefKey::AllowsCopying);

    const std::optional<QString> ownerPassword = PrefString(prefs, PrefKey::OwnerPassword);
    // As with the open password, the key's presence alone decides the box.
    ui->restrictPasswordCheckBox->setChecked(ownerPassword.has_value());
    if (ownerPassword) ui->restrictPasswordTextField->setText(*ownerPassword);
    m_options->ChangeRestrictPasswordState();

    // Data that is no saved geometry or state is ignored by Qt, leaving the window as it was made.
    if (const std::optional<QByteArray> geometry = PrefData(prefs, PrefKey::WindowGeometry))
        m_window->restoreGeometry(*geometry);
    // A damaged byte array makes restoreState do nothing, leaving the splitter as the form made
    // it.
    if (const std::optional<QByteArray> split = PrefData(prefs, PrefKey::SplitterState))
        ui->mainSplitter->restoreState(*split);
}
