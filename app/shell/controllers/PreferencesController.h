#pragma once
// PreferencesController: the general preference file — the option controls and the window's geometry,
// written when the window closes and taken back at start-up.
//
// Owns: nothing but the file's format; the controls belong to the window's form and are changed through
// the OptionsController, so that every control's dependants follow.
// Threads: main thread only.
// Lifetime: made by the window after the OptionsController and the PresetsController it reads through.

class QMainWindow;
class OptionsController;
class PresetsController;

namespace Ui {
class MainWindow;
}

class PreferencesController {
public:
    PreferencesController(QMainWindow* window, Ui::MainWindow* ui, OptionsController* options,
                          PresetsController* presets);

    // Start-up: the general preference file into the controls. A value is taken back only when it is of the
    // right kind and in range; anything else leaves its control as the form made it.
    void ReadGeneralPrefOptions();
    // The controls into the general preference file (a failed write loses only this run's settings).
    void WriteGeneralPrefOptions();

private:
    QMainWindow* m_window;
    Ui::MainWindow* m_ui;
    OptionsController* m_options;
    PresetsController* m_presets;
};
