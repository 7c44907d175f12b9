#pragma once
// AppDelegate: the application's one window, and the facade that the menus, the toolbar, main() and the tests
// talk to. The work is done by controllers with one job each (app/shell/controllers/):
//   OptionsController (with TextFontControls)  the options panel, its check and the record filled from it;
//   PresetsController, PreferencesController   the page-size presets and the general preference file;
//   FileListController                         the file list's commands, selection and sorting;
//   AddFilesController (with PasswordSheetController)  the add-files batches and the password sheet;
//   ExportController                           the export commands, the export thread and its progress sheet;
//   HelpController                             the Help menu and the rating command.
// This class builds the window from its forms, holds the toolbar and the enabling of the window's commands,
// and forwards every action below to the controller that owns it.
//
// Threads: the object lives on the main thread and every widget and the list are touched only there.
// Add-files batches and the export run on worker threads owned by their controllers; they hand every change
// of the window to the main thread and wait. The destructor and the window's close release and join every
// worker before the widgets go away.
//
// Widget object names equal the outlet names used throughout the code, so tests find controls by name.

#include "ConversionOptions.h"
#include "SourceEntryBuilder.h"
#include "SourceFileEntry.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}

class QAction;
class QDialog;
class ProgressHUDView;
class SourceListModel;
class MacAppStoreRating;

class AppDelegate : public QMainWindow {
    Q_OBJECT
public:
    explicit AppDelegate(QWidget* parent = nullptr);
    ~AppDelegate() override;

    // Start-up work that waits for the window to be shown (the launch-finished handler); called once by main
    // after show(): builds the file-kind tables (also built on first use, so an early batch never waits) and
    // starts the store lookup in the background.
    void applicationDidFinishLaunching();

    // Files handed to the program by the system (command-line arguments, the file manager's open action):
    // appended to the list in the order given, folders walked recursively, on a worker thread.
    void applicationOpenFiles(const QStringList& paths);

    // --- accessors --------------------------------------------------------------------------------------
    QMainWindow* window() { return this; }
    QDialog* exportProgressSheet() const;
    bool isConversionCancelled() const;
    void setIsConversionCancelled(bool value);
    QWidget* mMaintainDirAccessoryView() const;
    ProgressHUDView* addSpinView() const;

    // The listed entries, in list order (main thread).
    const QList<SourceFileEntry>& imageArray() const;
    SourceListModel* listModel() const;
    bool sortedBywidthFlag() const;

    // Window variants of related products built from the same code; this application never calls them.
    void SetupTessalyApplicationControls();
    void SetupOrvinetApplicationControls();
    void SetupApplicationControls();

    // --- adding files -----------------------------------------------------------------------------------
    void AddFilesOrFolder();
    // Worker entries of a batch (run on a batch thread).
    void AddUrlsIntoImageListViewViaOpenFiles(const QVariantMap& record);
    void AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive);
    void AddUrlsIntoImageListView(const QList<QUrl>& urls, bool recursive, qint64 fromIndex);
    void AddUrlsObjIntoArray(const QList<QUrl>& urls, bool recursive, qint64* index);
    // One candidate file: classified, opened for its size or password, and inserted at *index (advanced per
    // inserted entry). Worker thread.
    void InsertObjectIntoArray(const QUrl& url, bool isDir, qint64* index);
    void StartAddSpinning();
    void StopAddSpinning();
    void InitialiseUIControls();
    void ResetUIControls();
    void SelectRowStartingAtRow(qint64 row, qint64 count);
    // Starts a batch on its own thread: the record holds "FileURLs" and optionally "Index".
    void StartAddFilesBatch(const QVariantMap& record);
    // True while a batch is running or waiting for its turn.
    bool isAddingFiles() const;

    // --- password sheet (main thread unless said) ---------------------------------------------------------
    // Asks the user for the password of fileName, blocking the calling worker until the sheet is answered.
    PasswordSheetAnswer AskForPassword(const QString& fileName, const QString& fieldText);
    void beginPasswordSheet();
    void EndPasswordSheet();
    void PasswordButtonAction(QObject* sender);
    void passwordSheetDidEnd();
    QDialog* passwordDialogOutlet() const;

    // --- enabling of commands -------------------------------------------------------------------------
    void SetEnabledDisabledExportItems(bool busy, int status);
    void SetEnabledDisabledRemoveOrRemoveAllItems(bool busy);
    void SetEnabledDisabledMoveUpDownItems(bool busy);

    // The window's forms, for code that works on the controls (options, export) and for tests.
    Ui::MainWindow* ui() const;

    // --- export, progress, help and rating ------------------------------------------------------------
    // The export commands (main thread): check the options, take the selected (Export) or all (ExportAll)
    // entries and ask for the destination. Refused silently while an export runs.
    void Export(QObject* sender);
    void ExportAll(QObject* sender);
    // Shows the destination panel for the taken entries; its confirmation starts the export.
    void Export();
    // Checks the options panel's values; shows the first failing rule's alert and answers false.
    bool ISExportOptionValid();
    // Enables the window's commands by a run's ProgressStatus (5: as the list allows; else all disabled).
    void SetEnableDisableControlWhileConversion(int status);
    // Fills a zeroed record from the options panel: lengths in points, codes, write options, text
    // attributes. The record points into this object's run state, valid until the next call. Main thread.
    bool GetConversionSettings(AllToPDFConversionOptions* options);
    // Opens the progress sheet and runs the export of the taken entries on the export thread.
    void ExportToPDF();
    // The progress sheet (main thread).
    void BeginProgressSheet();
    void ChangeProgressStatus(int status);
    void EndProgressSheet();
    void cancelConversion();
    // The end of a run, on any thread (the export thread waits for the answers): the success notification
    // and alert offering to open the result, or the alert naming every file that failed with its reason (a
    // failure of the run itself, index -1, is the merged PDF that could not be written).
    void AlertOnSuccessConversion(bool singleFile);
    void AlertOnFailedConversion(const ConversionFailures& failures);
    // The end of a cancelled run: how many of the run's files were written (none for a merged PDF).
    void AlertOnCancelledConversion(qint64 written, qint64 total, bool singleFile);
    // Help menu and rating (main thread).
    void RateApplicationAction();
    void ContactSupportAction();
    void UserManualHelpAction();

    bool isExportRunning() const;
    QList<QVariantMap> sourceURLs() const;
    QUrl destinationURL() const;
    qint64 numOfFilesForConversion() const;
    qint64 fileProcessingIndex() const;
    MacAppStoreRating* rateApplicationObject() const;
    QObject* progressReceiver() const;

    // Seams: the engine entry an export calls, the desktop notification it posts, and the folders searched
    // for the user manual (by default beside the program and in its installed data folder).
    using ConvertAllToPDFFunction = std::function<bool(const AllToPDFConversionOptions*)>;
    void setConvertAllToPDFFunction(ConvertAllToPDFFunction function);
    using UserNotificationFunction = std::function<void(const QString& title, const QString& text)>;
    void setUserNotificationFunction(UserNotificationFunction function);
    void setUserManualFolders(const QStringList& folders);
    static QStringList DefaultUserManualFolders();

    // --- options, presets, preferences, fonts ------------------------------------------------------------
    // Main thread. The options panel's actions, callable from code as the panel calls them.
    void controlTextDidChange(QObject* field);  // one of the six page fields was edited
    void StepperControlDidChange(QObject* sender);
    void ChangeSizeInTypePopup();
    // Points per unit of the unit the page fields are shown in (exact; -1 before a unit is known). The
    // export multiplies each page field's value by max(1, this).
    double GetSizeTypeFactor() const;
    int currentSizeFormatType() const;
    void ImageQualitySliderAction();
    // The JPEG quality 0..1 exactly as set (the slider itself moves in steps of 0.001).
    double imageCompressionQuality() const;
    void setImageCompressionQuality(double quality);
    void changeImageSizeType();
    void EnableDisableImageCompressionType(bool enable);
    void ChangeOpenPasswordState();
    void ChangeRestrictPasswordState();
    void ChangeDownSampleCheckBox();
    // The tag of a tagged popup's selected row (0 when none): colour model 1..3, unit 3..6.
    int selectedColorModel() const;

    // Page-size popup and presets.
    void ChangePageSizePresetPopup();
    void ChangeAndSetPrefOptions(const QString& presetName);
    void AddPresetAction();  // runs the preset dialog application-modal until Save or Cancel closes it
    void SavePresetAction();
    void RemovePresetAction();
    void CancelPresetButtonAction();
    QDialog* AddPresetDialogOutlet() const;

    // Preference files: the general file written from the controls (when the window closes, by Quit too),
    // and one preset entry ("InputType" and the six field texts) from the page-setup controls.
    void WriteGeneralPrefOptions();
    void GetPreferenceValue(QVariantMap* entry) const;

    // Text font and colour of plain-text documents.
    void initFontPopUpControl();
    void ChangeSelectedFont();
    // Rebuilds the text font from the font controls (the fixed-pitch font when they name no existing face).
    QFont GetTextFontFromControl();
    // Rebuilds the font and the attributes (font and colour, black when the well has none).
    void GetTextAttributesFromControl();
    void ShowFontPanel();
    void changeFont(const QFont& font);  // a font picked in the font dialog
    void setFontToControls(const QFont& font);
    void setFontSizeToControl(const QFont& font);
    void setTextColorToControl(const QColor& color);  // an invalid colour empties the well
    // The well's colour; invalid when it has none.
    QColor textColorWellColor() const;
    // What the last rebuild made; unset before the first one.
    std::optional<QFont> textFont() const;
    TextAttributes textStringAttributes() const;
    // The user's fixed-pitch font at a size, resolved to a real family and face.
    static QFont UserFixedPitchFont(int pointSize);

    // --- list commands, the table's data source, drag and drop, sorting -------------------------------------
    // Main thread. The commands of the Edit and Tools menus (the toolbar shares their actions).
    void Remove();
    void RemoveAll();
    void SelectAll();
    // The move control's segments 0..3 (top, up, down, bottom) and the rotate control's 0..1 (left, right);
    // other segments do nothing.
    void Move(int segment);
    void Rotate(int segment);
    void MoveTop();
    void MoveUp();
    void MoveDown();
    void MoveBottom();
    void RotateLeft();
    void RotateRight();
    // Shows the selected entry's file in the file manager.
    void ImageListViewDoubleClick();
    // Copies for the caller (an export keeps them while the list goes on changing): the selected entries in
    // row order, or every entry in list order; empty for none.
    QList<SourceFileEntry> GetSelectedItems() const;
    QList<SourceFileEntry> GetAllItems() const;
    // The file URL of the entry at index; empty when there is none.
    QUrl GetPathAtIndexImageList(qint64 index) const;
    // The selected rows, ascending.
    QList<int> selectedListRows() const;
    // A header click asked for a sort by the column with this identifier.
    void sortDescriptorsDidChange(const QString& key, bool ascending);
    // Makes the path, kind, angle and size columns sortable from their headers; run once at start-up.
    void initSortDescriptor();
    // Re-reads every listed PDF at this URL (page count, password from the security options; angle back to
    // 0) and redraws its rows; true when any entry matched.
    bool resetPDFFileDataForURL(const QUrl& url);
    void reloadTableListOnMainThread(const QList<int>& rows);
    // A menu item is enabled exactly when the toolbar control doing the same is; other items always are.
    bool validateMenuItem(const QAction* item) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A new palette or style (a dark theme): the toolbar images are drawn again in its colours.
    void changeEvent(QEvent* event) override;

private:
    // Stops the add-files batches and the export thread, answering whatever they wait for.
    void releaseWorkers();

    struct Private;
    std::unique_ptr<Private> d;
};
