#pragma once
// PresetsController: the page-size popup and the user's page-size presets — applying a row to the page
// fields, and the preset dialog that saves, replaces and removes presets in the preset file.
//
// Owns: the preset dialog and its form (a window-modal child of the window). The popup belongs to the
// window's form; its preset rows follow the preset file, which every operation reads afresh.
// Threads: main thread only.
// Lifetime: made by the window after the OptionsController it applies sizes through; destroyed before the
// window's widgets.

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace Ui {
class MainWindow;
class AddPresetDialog;
}

class QDialog;
class QWidget;
class OptionsController;

class PresetsController : public QObject {
public:
    PresetsController(QWidget* window, Ui::MainWindow* ui, OptionsController* options);
    ~PresetsController() override;

    void connectPresetActions();
    // Start-up: the user presets after the built-in rows.
    void LoadPresetsIntoPopup();

    void ChangePageSizePresetPopup();
    void ChangeAndSetPrefOptions(const QString& presetName);
    void AddPresetAction();  // runs the preset dialog application-modal until Save or Cancel closes it
    void SavePresetAction();
    void RemovePresetAction();
    void CancelPresetButtonAction();
    QDialog* AddPresetDialogOutlet() const { return m_addPresetDialog; }

    // One preset entry ("InputType" and the six field texts) from the page-setup controls.
    void GetPreferenceValue(QVariantMap* entry) const;

private:
    int presetRowForTitle(const QString& title) const;

    Ui::MainWindow* m_ui;
    OptionsController* m_options;
    std::unique_ptr<Ui::AddPresetDialog> m_addPresetUi;
    QDialog* m_addPresetDialog = nullptr;
};
