#pragma once
// AppDelegate::Private: what the window holds — its main form, the toolbar's controls, the quitting flag the
// workers watch, and the controllers that do the work. Only the window's own files include this header.
//
// Lifetime: made by the window's constructor; the controllers go (in reverse order of the members below)
// after the window has released every worker and before the window's widgets.

#include "AppDelegate.h"

#include <atomic>
#include <memory>

class QAction;
class QMainWindow;
class QPalette;
class SegmentedControl;
class ToolbarButton;
class OptionsController;
class PresetsController;
class PreferencesController;
class FileListController;
class AddFilesController;
class ExportController;
class HelpController;

struct AppDelegate::Private {
    Private();
    ~Private();

    // The toolbar's controls, made once with the window; their images follow the palette.
    void buildToolbar();
    void setToolbarImages(const QPalette& colours);
    // Tab order, buddies and accessible names of the window's controls.
    void setupKeyboardAndAccessibility(QMainWindow* window);

    std::unique_ptr<Ui::MainWindow> ui;
    // Set when the window closes: batches stop, questions are answered Cancel, a run ends without alerts.
    std::atomic<bool> quitting{false};

    // Toolbar controls and the toolbar entries holding them.
    ToolbarButton* addToolbarItem = nullptr;
    ToolbarButton* removeToolbarItem = nullptr;
    ToolbarButton* removeAllToolbarItem = nullptr;
    SegmentedControl* moveSegmentedToolbarItem = nullptr;
    ToolbarButton* exportToolbarItem = nullptr;
    ToolbarButton* exportAllToolbarItem = nullptr;
    SegmentedControl* rotateToolbarItem = nullptr;
    ToolbarButton* ratingToolbarItem = nullptr;
    ToolbarButton* helpToolbarItem = nullptr;
    QAction* removeToolbarItem1 = nullptr;
    QAction* removeAllToolbarItem1 = nullptr;
    QAction* moveSegmentedToolbarItem1 = nullptr;
    QAction* exportToolbarItem1 = nullptr;
    QAction* exportAllToolbarItem1 = nullptr;
    QAction* rotateToolbarItem1 = nullptr;
    QAction* ratingToolbarItemMain = nullptr;
    QAction* helpToolbarItemMain = nullptr;

    std::unique_ptr<OptionsController> options;
    std::unique_ptr<PresetsController> presets;
    std::unique_ptr<PreferencesController> preferences;
    std::unique_ptr<FileListController> list;
    std::unique_ptr<AddFilesController> adding;
    std::unique_ptr<ExportController> exporter;
    std::unique_ptr<HelpController> help;
};
