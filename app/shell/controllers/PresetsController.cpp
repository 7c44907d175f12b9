// PresetsController: the page-size popup and the user's page-size presets — applying a row, and the preset dialog
// that saves, replaces and removes presets in the preset file. Main thread.
//
// The preset file is the reference: every operation reads it afresh, and the popup's preset rows (17 and
// on) follow it. Rows are found by title among the preset rows only, so a preset named like a built-in size
// never touches the built-in rows.
#include "PresetsController.h"

#include "CustomAlert.h"
#include "NumberText.h"
#include "OptionsController.h"
#include "PageSizes.h"
#include "PreferenceFiles.h"
#include "TextFormatting.h"
#include "ui_AddPresetDialog.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace {

QString PresetFileFormat() { return QLatin1String(kPresetPrefFileFormat); }

// The entry keys of the six page-setup pairs, in the order width, height, left, top, right, bottom.
const std::array<QString, 6>& PairKeys() {
    static const std::array<QString, 6> keys{PresetKey::Width, PresetKey::Height, PresetKey::Left,
                                             PresetKey::Top,   PresetKey::Right,  PresetKey::Bottom};
    return keys;
}

// An application-modal question about a preset: the text is the title, the message is empty. Answers 1 for
// the default button and 0 for the alternate one. Escape gives the harmless answer: the alternate ("No") when
// there is one, since the default button replaces or removes a preset; otherwise OK.
qint64 RunPresetAlert(const QString& text, const QString& defaultButton, const QString& alternateButton = QString()) {
    CustomAlert alert(text, QStringLiteral(""), defaultButton, alternateButton, QString());
    if (!alternateButton.isNull()) alert.setEscapeAnswer(0);
    alert.showModalAlert();
    return alert.responseCode();
}

QString OkButtonTitle() {
    //% "OK"
    return qtTrId("OkButtonString");
}

QString NoButtonTitle() {
    //% "No"
    return qtTrId("NoTitle");
}

}  // namespace

PresetsController::PresetsController(QWidget* window, Ui::MainWindow* ui, OptionsController* options)
    : m_ui(ui), m_options(options), m_addPresetUi(std::make_unique<Ui::AddPresetDialog>()) {
    m_addPresetDialog = new QDialog(window);
    m_addPresetUi->setupUi(m_addPresetDialog);
    m_addPresetDialog->setWindowModality(Qt::WindowModal);
}

PresetsController::~PresetsController() = default;

void PresetsController::connectPresetActions() {
    connect(m_ui->PageSizePopupOutlet, &QComboBox::activated, this, [this] { ChangePageSizePresetPopup(); });
    connect(m_ui->savePresetButtonOutlet, &QPushButton::clicked, this, [this] { AddPresetAction(); });
    connect(m_addPresetUi->savePresetButton, &QPushButton::clicked, this, [this] { SavePresetAction(); });
    connect(m_addPresetUi->removePresetButton, &QPushButton::clicked, this, [this] { RemovePresetAction(); });
    connect(m_addPresetUi->cancelPresetButton, &QPushButton::clicked, this, [this] { CancelPresetButtonAction(); });
}

int PresetsController::presetRowForTitle(const QString& title) const {
    const QComboBox* popup = m_ui->PageSizePopupOutlet;
    for (int row = kFirstPresetRow; row < popup->count(); ++row)
        if (popup->itemText(row) == title) return row;
    return -1;
}

void PresetsController::LoadPresetsIntoPopup() {
    QVariantMap presets;
    if (!ReadPreferencePlist(&presets, PresetFileFormat()) || presets.isEmpty()) return;
    // Ordered by "PresetIndex"; entries without one go last, ties by name (the map's order), so the order is
    // a strict weak one whatever the file holds. Values that are no preset entry are skipped.
    struct Named {
        QString name;
        std::optional<qint64> index;
    };
    std::vector<Named> named;
    for (auto it = presets.cbegin(); it != presets.cend(); ++it) {
        if (it.key().isEmpty() || it.value().typeId() != QMetaType::QVariantMap) continue;
        named.push_back({it.key(), PrefInteger(it.value().toMap(), PresetKey::PresetIndex)});
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        if (a.index.has_value() != b.index.has_value()) return a.index.has_value();
        return a.index.value_or(0) < b.index.value_or(0);
    });
    QStringList names;
    for (const Named& preset : named) names << preset.name;
    m_ui->PageSizePopupOutlet->addItems(names);
}

void PresetsController::ChangePageSizePresetPopup() {
    QComboBox* popup = m_ui->PageSizePopupOutlet;
    const int row = popup->currentIndex();
    if (row == kCustomPageSizeRow || row == kFirstSeparatorRow || row == kSecondSeparatorRow) return;
    if (row >= kFirstPresetRow) {
        ChangeAndSetPrefOptions(popup->itemText(row));
        popup->setCurrentIndex(row);
        return;
    }
    const BuiltInPageSize* size = BuiltInPageSizeForRow(row);
    const BuiltInPageSize none{nullptr, 0, 0, kBuiltInTopMargin};
    if (size == nullptr && row != -1) return;
    if (size == nullptr) size = &none;

    m_ui->inSizeTypePopupOutlet->setCurrentIndex(m_ui->inSizeTypePopupOutlet->findData(int(SizeUnitMillimeter)));
    m_options->setCurrentSizeFormatType(SizeUnitMillimeter);
    const std::array<double, 6> values{size->width,        size->height,       kBuiltInSideMargin,
                                       kBuiltInTopMargin,  kBuiltInSideMargin, size->bottomMargin};
    for (size_t pair = 0; pair < values.size(); ++pair)
        m_options->setPageField(static_cast<int>(pair), NumberText::doubleText(values[pair]));
    if (row >= 0) popup->setCurrentIndex(row);
}

void PresetsController::ChangeAndSetPrefOptions(const QString& presetName) {
    QVariantMap presets;
    if (!ReadPreferencePlist(&presets, PresetFileFormat())) return;
    const std::optional<QVariantMap> entry = PrefDictionary(presets, presetName);
    if (!entry) return;
    // The values are shown in the preset's own unit; with a unit that is not known they would be shown in
    // the wrong one, so such a preset changes nothing. The unit is stored by its code name, or in older
    // files by its English title.
    const std::optional<QString> storedUnit = PrefString(*entry, PresetKey::InputType);
    const std::optional<int> unit = storedUnit ? SizeUnitForStoredName(*storedUnit) : std::nullopt;
    if (!unit) return;
    m_ui->inSizeTypePopupOutlet->setCurrentIndex(m_ui->inSizeTypePopupOutlet->findData(*unit));
    m_options->setCurrentSizeFormatType(m_ui->inSizeTypePopupOutlet->currentData().toInt());
    for (size_t pair = 0; pair < PairKeys().size(); ++pair)
        if (const std::optional<QString> text = PrefString(*entry, PairKeys()[pair]))
            m_options->setPageField(static_cast<int>(pair), *text);
}

void PresetsController::AddPresetAction() {
    QComboBox* popup = m_ui->PageSizePopupOutlet;
    QComboBox* names = m_addPresetUi->PresetNameComboboxOutlet;
    names->clear();
    for (int row = kFirstPresetRow; row < popup->count(); ++row) names->addItem(popup->itemText(row));

    const int selected = popup->currentIndex();
    if (selected >= kFirstPresetRow) {
        // Saving then replaces the preset that is shown.
        names->setCurrentIndex(selected - kFirstPresetRow);
    } else {
        //% "Page Size Preset"
        const QString base = qtTrId("NewPresetName");
        QString name = base;
        for (qint64 n = 1; popup->findText(name) >= 0; ++n) name = base + QStringLiteral(" %1").arg(n);
        names->setEditText(name);
    }
    m_addPresetDialog->setWindowModality(Qt::ApplicationModal);
    m_addPresetDialog->exec();
}

void PresetsController::SavePresetAction() {
    QComboBox* popup = m_ui->PageSizePopupOutlet;
    const QString name = m_addPresetUi->PresetNameComboboxOutlet->currentText();
    if (name.isEmpty()) {
        //% "Please enter a name for the preset."
        RunPresetAlert(qtTrId("EmptyPresetAlertTitle"), OkButtonTitle());
        return;
    }
    for (int row = 0; row < kFirstPresetRow && row < popup->count(); ++row) {
        if (popup->itemText(row) == name) {
            //% "“%1” is a built-in page size. Please choose another name."
            RunPresetAlert(FormatText(qtTrId("DefaultPresetAlertTitle"), {name}), OkButtonTitle());
            return;
        }
    }

    QVariantMap presets;
    ReadPreferencePlist(&presets, PresetFileFormat());  // a missing or damaged file starts empty
    qint64 presetIndex = presets.size();
    const bool replacing = presets.contains(name);
    if (replacing) {
        //% "A preset named “%1” already exists. Do you want to replace it?"
        const QString question = FormatText(qtTrId("PresetExistAlertMsg"), {name});
        //% "Replace"
        if (RunPresetAlert(question, qtTrId("ReplaceButtonTitle"), NoButtonTitle()) != 1) return;
        // The replaced preset keeps its place.
        const std::optional<QVariantMap> old = PrefDictionary(presets, name);
        const std::optional<qint64> oldIndex = old ? PrefInteger(*old, PresetKey::PresetIndex) : std::nullopt;
        presetIndex = oldIndex.value_or(presets.size() - 1);
    }

    QVariantMap entry;
    GetPreferenceValue(&entry);
    entry.insert(PresetKey::PresetIndex, presetIndex);
    presets.insert(name, entry);
    if (WritePreferencePlist(presets, PresetFileFormat())) {
        int row = presetRowForTitle(name);
        if (row < 0) {
            popup->addItem(name);
            row = popup->count() - 1;
        }
        // The fields already hold the preset's values: select the row without applying it.
        popup->setCurrentIndex(row);
    }
    m_addPresetDialog->done(QDialog::Accepted);
}

void PresetsController::RemovePresetAction() {
    QComboBox* names = m_addPresetUi->PresetNameComboboxOutlet;
    const QString name = names->currentText();
    if (name.isEmpty()) return;

    QVariantMap presets;
    if (!ReadPreferencePlist(&presets, PresetFileFormat()) || presets.isEmpty() || !presets.contains(name)) {
        //% "There is no preset named “%1”."
        RunPresetAlert(FormatText(qtTrId("PresetNotExistAlertMsg"), {name}), OkButtonTitle());
        return;
    }
    //% "Do you want to remove the preset “%1”?"
    const QString question = FormatText(qtTrId("RemoveExistPresetAlertMsg"), {name});
    //% "Remove"
    if (RunPresetAlert(question, qtTrId("RemoveButtonTitle"), NoButtonTitle()) != 1) return;

    // The presets after the removed one move up by one, so the indices stay 0 to n - 1.
    const std::optional<QVariantMap> removed = PrefDictionary(presets, name);
    const std::optional<qint32> removedIndex = removed ? PrefInt32(*removed, PresetKey::PresetIndex) : std::nullopt;
    if (presets.size() >= 2 && removedIndex) {
        for (auto it = presets.begin(); it != presets.end(); ++it) {
            if (it.key() == name || it.value().typeId() != QMetaType::QVariantMap) continue;
            QVariantMap other = it.value().toMap();
            const std::optional<qint64> index = PrefInteger(other, PresetKey::PresetIndex);
            if (!index || *index <= *removedIndex) continue;
            other.insert(PresetKey::PresetIndex, *index - 1);
            it.value() = other;
        }
    }
    presets.remove(name);
    // The popup follows the file: when the file cannot be written the preset is still there.
    if (!WritePreferencePlist(presets, PresetFileFormat())) return;

    const int item = names->findText(name);
    if (item >= 0) names->removeItem(item);
    QComboBox* popup = m_ui->PageSizePopupOutlet;
    const int row = presetRowForTitle(name);
    if (row >= 0) {
        const bool wasSelected = popup->currentIndex() == row;
        popup->removeItem(row);
        // The removed size is no longer offered; the fields keep their values as a custom size.
        if (wasSelected) popup->setCurrentIndex(kCustomPageSizeRow);
    }
}

void PresetsController::GetPreferenceValue(QVariantMap* entry) const {
    if (entry == nullptr) return;
    entry->insert(PresetKey::InputType, SizeUnitStoredName(m_ui->inSizeTypePopupOutlet->currentData().toInt()));
    entry->insert(PresetKey::Width, m_ui->widthEditFieldOutlet->text());
    entry->insert(PresetKey::Height, m_ui->heightEditFieldOutlet->text());
    entry->insert(PresetKey::Left, m_ui->leftEditFieldOutlet->text());
    entry->insert(PresetKey::Top, m_ui->topEditFieldOutlet->text());
    entry->insert(PresetKey::Right, m_ui->rightEditFieldOutlet->text());
    entry->insert(PresetKey::Bottom, m_ui->bottomEditFieldOutlet->text());
}

void PresetsController::CancelPresetButtonAction() { m_addPresetDialog->done(QDialog::Rejected); }
